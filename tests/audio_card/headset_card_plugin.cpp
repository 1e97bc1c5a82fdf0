// A sound card for the tests: an ALSA external control plugin (type
// "korvath_headset") with the mixer controls of a USB headset, so the
// program's ALSA backend runs its real alsa-lib calls against controls the
// test can read back. Loaded through the tests' ALSA configuration
// (asound.conf.in beside this file); built without sanitizers because amixer
// loads it too.
//
// Configuration fields:
//   card    the card number ("70"), as the card's index
//   state   the state file (required)
//   layout  which controls the card has (default "mic"):
//     mic      "Mic Capture Volume" 0..120 (-12.00 dB + 0.25 dB a step, mono),
//              "Mic Capture Switch", "Mic Playback Volume" 0..31 (-23.00 dB +
//              1.00 dB a step, mono), "Mic Playback Switch", "Speaker Playback
//              Volume" 0..151 (-37.00 dB + 0.25 dB, stereo), "Speaker Playback
//              Switch" (stereo), "Auto Gain Control"
//     headset  "Line Capture Volume" 0..31 (-10.00 dB + 1.00 dB), "Line Capture
//              Switch", "Headset Capture Volume" 0..16 (-6.00 dB + 1.50 dB),
//              "Headset Capture Switch", "PCM Playback Volume" 0..63 (-40.00 dB +
//              0.50 dB, stereo), "Sidetone Playback Volume" 0..15 (-15.00 dB +
//              1.00 dB), no sidetone switch
//     speaker  "Speaker Playback Volume", "Speaker Playback Switch", "PCM
//              Playback Volume": no microphone at all
//     boost    "Mic Boost Volume" 0..3 (+10.00 dB a step, a preamplifier, no
//              monitor), "Mic Capture Volume" 0..120 as in "mic"
//     frontmic "Front Mic Playback Volume" 0..31 (-23.00 dB + 1.00 dB), "Front
//              Mic Playback Switch", "Mic Capture Volume" 0..120 as in "mic":
//              a monitor with no name of its own
//     nodb     "Mic Capture Volume" 0..200 without dB information, no switch
//
// State file: one line per control that has been set, "<name>=<v>[,<v>]"
// (one value per channel); a control without a line has its default. A write
// replaces the file whole (temporary file + rename). The folder of the state
// file must exist, else the card cannot be opened (ENODEV), like a card that
// is gone.
#include <alsa/asoundlib.h>
#include <alsa/control_external.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxStateBytes = 65536;
constexpr int kMaxChannels = 2;

struct Control {
  const char* name;
  bool boolean;
  int channels;
  long min, max;
  bool hasDb;
  int dbMin;   // 1/100 dB at min
  int dbStep;  // 1/100 dB per step
  long initial;
};

// clang-format off
constexpr Control kMicLayout[] = {
    {"Mic Playback Switch",     true,  1, 0, 1,   false, 0,     0,   0},
    {"Mic Playback Volume",     false, 1, 0, 31,  true,  -2300, 100, 16},
    {"Mic Capture Switch",      true,  1, 0, 1,   false, 0,     0,   1},
    {"Mic Capture Volume",      false, 1, 0, 120, true,  -1200, 25,  48},
    {"Speaker Playback Switch", true,  2, 0, 1,   false, 0,     0,   1},
    {"Speaker Playback Volume", false, 2, 0, 151, true,  -3700, 25,  120},
    {"Auto Gain Control",       true,  1, 0, 1,   false, 0,     0,   1},
};
constexpr Control kHeadsetLayout[] = {
    {"Line Capture Switch",      true,  1, 0, 1,  false, 0,     0,   1},
    {"Line Capture Volume",      false, 1, 0, 31, true,  -1000, 100, 10},
    {"Headset Capture Switch",   true,  1, 0, 1,  false, 0,     0,   1},
    {"Headset Capture Volume",   false, 1, 0, 16, true,  -600,  150, 8},
    {"PCM Playback Volume",      false, 2, 0, 63, true,  -4000, 50,  40},
    {"Sidetone Playback Volume", false, 1, 0, 15, true,  -1500, 100, 5},
};
constexpr Control kSpeakerLayout[] = {
    {"Speaker Playback Switch", true,  2, 0, 1,   false, 0,     0,  1},
    {"Speaker Playback Volume", false, 2, 0, 151, true,  -3700, 25, 120},
    {"PCM Playback Volume",     false, 2, 0, 63,  true,  -4000, 50, 40},
};
constexpr Control kBoostLayout[] = {
    {"Mic Boost Volume",   false, 1, 0, 3,   true,  0,     1000, 0},
    {"Mic Capture Volume", false, 1, 0, 120, true,  -1200, 25,   48},
};
constexpr Control kFrontMicLayout[] = {
    {"Front Mic Playback Volume", false, 1, 0, 31,  true,  -2300, 100, 0},
    {"Front Mic Playback Switch", true,  1, 0, 1,   false, 0,     0,   0},
    {"Mic Capture Volume",        false, 1, 0, 120, true,  -1200, 25,  48},
};
constexpr Control kNoDbLayout[] = {
    {"Mic Capture Volume", false, 1, 0, 200, false, 0, 0, 100},
};
// clang-format on

struct Card {
  snd_ctl_ext_t ext{};
  std::string state;
  const Control* controls = nullptr;
  int count = 0;
};

Card* CardOf(snd_ctl_ext_t* ext) { return static_cast<Card*>(ext->private_data); }

bool FolderExists(const std::string& file) {
  const size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash);
  return access(folder.c_str(), F_OK) == 0;
}

// name -> values; false when the card is gone (no folder).
bool LoadState(const Card& card, std::map<std::string, std::vector<long>>* values) {
  if (!FolderExists(card.state)) return false;
  std::ifstream in(card.state);
  std::string line;
  size_t total = 0;
  while (in && std::getline(in, line)) {
    total += line.size() + 1;
    if (total > kMaxStateBytes) break;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::vector<long> v;
    std::stringstream list(line.substr(eq + 1));
    std::string item;
    while (std::getline(list, item, ',') && v.size() < kMaxChannels) v.push_back(std::atol(item.c_str()));
    (*values)[line.substr(0, eq)] = v;
  }
  return true;
}

bool SaveState(const Card& card, const std::map<std::string, std::vector<long>>& values) {
  const std::string temp = card.state + ".tmp" + std::to_string(getpid());
  {
    std::ofstream out(temp, std::ios::trunc);
    for (const auto& [name, v] : values) {
      out << name << '=';
      for (size_t i = 0; i < v.size(); ++i) out << (i ? "," : "") << v[i];
      out << '\n';
    }
    if (!out.flush()) return false;
  }
  return std::rename(temp.c_str(), card.state.c_str()) == 0;
}

void Close(snd_ctl_ext_t* ext) {
  Card* card = CardOf(ext);
  if (ext->poll_fd >= 0) close(ext->poll_fd);
  delete card;
}

int ElemCount(snd_ctl_ext_t* ext) { return CardOf(ext)->count; }

int ElemList(snd_ctl_ext_t* ext, unsigned int offset, snd_ctl_elem_id_t* id) {
  const Card* card = CardOf(ext);
  if (offset >= static_cast<unsigned>(card->count)) return -EINVAL;
  snd_ctl_elem_id_set_interface(id, SND_CTL_ELEM_IFACE_MIXER);
  snd_ctl_elem_id_set_name(id, card->controls[offset].name);
  return 0;
}

snd_ctl_ext_key_t FindElem(snd_ctl_ext_t* ext, const snd_ctl_elem_id_t* id) {
  const Card* card = CardOf(ext);
  const unsigned numid = snd_ctl_elem_id_get_numid(id);
  if (numid > 0) {
    if (numid <= static_cast<unsigned>(card->count)) return numid - 1;
    return SND_CTL_EXT_KEY_NOT_FOUND;
  }
  const char* name = snd_ctl_elem_id_get_name(id);
  for (int i = 0; i < card->count; ++i)
    if (name && std::strcmp(name, card->controls[i].name) == 0) return static_cast<snd_ctl_ext_key_t>(i);
  return SND_CTL_EXT_KEY_NOT_FOUND;
}

const Control* ControlOf(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key) {
  const Card* card = CardOf(ext);
  return key < static_cast<snd_ctl_ext_key_t>(card->count) ? &card->controls[key] : nullptr;
}

int GetAttribute(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, int* type, unsigned int* acc,
                 unsigned int* count) {
  const Control* c = ControlOf(ext, key);
  if (!c) return -EINVAL;
  *type = c->boolean ? SND_CTL_ELEM_TYPE_BOOLEAN : SND_CTL_ELEM_TYPE_INTEGER;
  *acc = SND_CTL_EXT_ACCESS_READWRITE;
  if (c->hasDb) *acc |= SND_CTL_EXT_ACCESS_TLV_READ | SND_CTL_EXT_ACCESS_TLV_CALLBACK;
  *count = static_cast<unsigned>(c->channels);
  return 0;
}

int GetIntegerInfo(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* imin, long* imax, long* istep) {
  const Control* c = ControlOf(ext, key);
  if (!c) return -EINVAL;
  *imin = c->min;
  *imax = c->max;
  *istep = 1;
  return 0;
}

int ReadInteger(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* value) {
  const Control* c = ControlOf(ext, key);
  if (!c) return -EINVAL;
  std::map<std::string, std::vector<long>> values;
  if (!LoadState(*CardOf(ext), &values)) return -ENODEV;
  const auto it = values.find(c->name);
  for (int ch = 0; ch < c->channels; ++ch)
    value[ch] = it != values.end() && static_cast<size_t>(ch) < it->second.size() ? it->second[ch]
                                                                                 : c->initial;
  return 0;
}

int WriteInteger(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* value) {
  const Control* c = ControlOf(ext, key);
  if (!c) return -EINVAL;
  const Card& card = *CardOf(ext);
  std::map<std::string, std::vector<long>> values;
  if (!LoadState(card, &values)) return -ENODEV;
  std::vector<long> v;
  for (int ch = 0; ch < c->channels; ++ch) {
    if (value[ch] < c->min || value[ch] > c->max) return -EINVAL;
    v.push_back(value[ch]);
  }
  const bool changed = values[c->name] != v;
  values[c->name] = v;
  if (!SaveState(card, values)) return -EIO;
  return changed ? 1 : 0;
}

int Tlv(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, int opFlag, unsigned int /*numid*/, unsigned int* tlv,
        unsigned int tlvSize) {
  const Control* c = ControlOf(ext, key);
  if (!c || !c->hasDb || opFlag != 0) return -ENXIO;
  const unsigned int scale[4] = {SND_CTL_TLVT_DB_SCALE, 2 * sizeof(unsigned int),
                                 static_cast<unsigned int>(c->dbMin), static_cast<unsigned int>(c->dbStep)};
  if (tlvSize < sizeof scale) return -ENOMEM;
  std::memcpy(tlv, scale, sizeof scale);
  return 0;
}

int ReadEvent(snd_ctl_ext_t*, snd_ctl_elem_id_t*, unsigned int*) { return -EAGAIN; }

const snd_ctl_ext_callback_t kCallbacks = [] {
  snd_ctl_ext_callback_t cb{};
  cb.close = Close;
  cb.elem_count = ElemCount;
  cb.elem_list = ElemList;
  cb.find_elem = FindElem;
  cb.get_attribute = GetAttribute;
  cb.get_integer_info = GetIntegerInfo;
  cb.read_integer = ReadInteger;
  cb.write_integer = WriteInteger;
  cb.read_event = ReadEvent;
  return cb;
}();

void CopyName(char* to, size_t size, const std::string& text) { std::snprintf(to, size, "%s", text.c_str()); }

}  // namespace

extern "C" {

SND_CTL_PLUGIN_DEFINE_FUNC(korvath_headset) {
  (void)root;
  const char* state = nullptr;
  std::string layout = "mic";
  long number = 0;
  snd_config_iterator_t i, next;
  snd_config_for_each(i, next, conf) {
    snd_config_t* n = snd_config_iterator_entry(i);
    const char* id;
    if (snd_config_get_id(n, &id) < 0) continue;
    if (!std::strcmp(id, "comment") || !std::strcmp(id, "type") || !std::strcmp(id, "hint")) continue;
    if (!std::strcmp(id, "state")) {
      if (snd_config_get_string(n, &state) < 0) return -EINVAL;
      continue;
    }
    if (!std::strcmp(id, "layout")) {
      const char* text;
      if (snd_config_get_string(n, &text) < 0) return -EINVAL;
      layout = text;
      continue;
    }
    if (!std::strcmp(id, "card")) {
      const char* text;
      if (snd_config_get_integer(n, &number) < 0) {
        if (snd_config_get_string(n, &text) < 0) return -EINVAL;
        number = std::atol(text);
      }
      continue;
    }
    SNDERR("korvath_headset: unknown field %s", id);
    return -EINVAL;
  }
  if (!state || !*state) {
    SNDERR("korvath_headset: no state file");
    return -EINVAL;
  }
  Card* card = new Card;
  card->state = state;
  if (layout == "mic") card->controls = kMicLayout, card->count = std::size(kMicLayout);
  else if (layout == "headset") card->controls = kHeadsetLayout, card->count = std::size(kHeadsetLayout);
  else if (layout == "speaker") card->controls = kSpeakerLayout, card->count = std::size(kSpeakerLayout);
  else if (layout == "boost") card->controls = kBoostLayout, card->count = std::size(kBoostLayout);
  else if (layout == "frontmic") card->controls = kFrontMicLayout, card->count = std::size(kFrontMicLayout);
  else if (layout == "nodb") card->controls = kNoDbLayout, card->count = std::size(kNoDbLayout);
  else {
    SNDERR("korvath_headset: unknown layout %s", layout.c_str());
    delete card;
    return -EINVAL;
  }
  // A card whose folder is gone is a card that was unplugged.
  if (!FolderExists(card->state)) {
    delete card;
    return -ENODEV;
  }
  snd_ctl_ext_t& ext = card->ext;
  ext.version = SND_CTL_EXT_VERSION;
  ext.card_idx = static_cast<int>(number);
  CopyName(ext.id, sizeof ext.id, "Headset");
  CopyName(ext.driver, sizeof ext.driver, "USB-Audio");
  CopyName(ext.name, sizeof ext.name, "Korvath test headset");
  CopyName(ext.longname, sizeof ext.longname, "Korvath test headset card " + std::to_string(number));
  CopyName(ext.mixername, sizeof ext.mixername, "USB Mixer");
  ext.poll_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);  // never signalled: no events
  ext.callback = &kCallbacks;
  ext.private_data = card;
  ext.tlv.c = Tlv;
  const int err = snd_ctl_ext_create(&ext, name, mode);
  if (err < 0) {
    if (ext.poll_fd >= 0) close(ext.poll_fd);
    delete card;
    return err;
  }
  *handlep = ext.handle;
  return 0;
}

SND_CTL_PLUGIN_SYMBOL(korvath_headset)

}  // extern "C"
