// The tests' headset sound card as a test uses it.
#include "audio_card/test_sound_card.h"

#include <alsa/asoundlib.h>

#include <sstream>

namespace korvath::test {
namespace {

// One control of "hw:N", opened for one read or write.
class Control {
 public:
  // Opens "hw:N" and looks the control up by mixer name; ok_ turns true only when the handle, both
  // buffers and the lookup all succeed, so any failure here makes every later Read and Write fail
  // instead of touching a null handle.
  Control(int card, const std::string& name) {
    const std::string device = "hw:" + std::to_string(card);
    if (snd_ctl_open(&ctl_, device.c_str(), 0) < 0) ctl_ = nullptr;
    if (snd_ctl_elem_value_malloc(&value_) < 0) value_ = nullptr;
    if (snd_ctl_elem_info_malloc(&info_) < 0) info_ = nullptr;
    if (!ctl_ || !value_ || !info_) return;
    snd_ctl_elem_value_set_interface(value_, SND_CTL_ELEM_IFACE_MIXER);
    snd_ctl_elem_value_set_name(value_, name.c_str());
    snd_ctl_elem_info_set_interface(info_, SND_CTL_ELEM_IFACE_MIXER);
    snd_ctl_elem_info_set_name(info_, name.c_str());
    ok_ = snd_ctl_elem_info(ctl_, info_) >= 0;
  }
  // Each handle is released only if it was obtained, which covers a constructor that stopped part
  // way.
  ~Control() {
    if (ctl_) snd_ctl_close(ctl_);
    if (value_) snd_ctl_elem_value_free(value_);
    if (info_) snd_ctl_elem_info_free(info_);
  }
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // The channel is checked against the element's channel count before the element is read whole;
  // for example, channel 1 of a mono control gives nullopt.
  std::optional<long> Read(int channel) {
    if (!ok_ || channel < 0 || static_cast<unsigned>(channel) >= snd_ctl_elem_info_get_count(info_) ||
        snd_ctl_elem_read(ctl_, value_) < 0)
      return std::nullopt;
    return snd_ctl_elem_value_get_integer(value_, static_cast<unsigned>(channel));
  }
  // The same value goes to every channel; the card's write rejects a value outside the control's
  // range, so this then returns false.
  bool Write(long v) {
    if (!ok_) return false;
    for (unsigned c = 0; c < snd_ctl_elem_info_get_count(info_); ++c) snd_ctl_elem_value_set_integer(value_, c, v);
    return snd_ctl_elem_write(ctl_, value_) >= 0;
  }

 private:
  snd_ctl_t* ctl_ = nullptr;
  snd_ctl_elem_value_t* value_ = nullptr;
  snd_ctl_elem_info_t* info_ = nullptr;
  bool ok_ = false;
};

}  // namespace

TestSoundCard::TestSoundCard(const std::filesystem::path& stateDir, const std::optional<std::string>& layout)
    : stateDir_(stateDir),
      config_("ALSA_CONFIG_PATH", std::string(kConfigFile)),
      dir_("KORVATH_TEST_CARD_DIR", stateDir.string()),
      layout_("KORVATH_TEST_CARD_LAYOUT", layout) {}

// Each call opens its own handle, so it sees values written by the program or by amixer in
// between.
std::optional<long> TestSoundCard::Value(int card, const std::string& control, int channel) const {
  return Control(card, control).Read(channel);
}

bool TestSoundCard::SetValue(int card, const std::string& control, long value) const {
  return Control(card, control).Write(value);
}

// For card 70 this gives "<stateDir>/korvath-card70.state".
std::filesystem::path TestSoundCard::StateFile(int card) const {
  return stateDir_ / ("korvath-card" + std::to_string(card) + ".state");
}

std::map<std::string, std::string> TestSoundCard::State(int card) const {
  std::map<std::string, std::string> values;
  std::istringstream in(ReadFile(StateFile(card)));
  std::string line;
  // Each line is split at its first '=' and lines without one are skipped; a repeated name keeps
  // its last value.
  while (std::getline(in, line))
    if (size_t eq = line.find('='); eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  return values;
}

}  // namespace korvath::test
