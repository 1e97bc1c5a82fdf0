// The ALSA backend of the headset's audio library (see the header for the
// records, the elements and the properties).
#include "devices/headset_audio/alsa_audio_library.h"

#include <alsa/asoundlib.h>
#include <dirent.h>

#include <algorithm>
#include <cstdarg>
#include <mutex>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/sysfs_files.h"
#include "common/trace.h"

namespace korvath::audio {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTrace = "audio";

// Element names in the order they are preferred.
constexpr std::string_view kMicrophoneNames[] = {"Mic", "Headset Mic", "Headset", "Microphone",
                                                 "Capture"};
// "Mic" and "Headset Mic" head both lists. The microphone search needs capture volume and the
// monitor search needs playback volume, so one element can serve both sets.
constexpr std::string_view kMonitorNames[] = {"Mic", "Headset Mic", "Sidetone", "Mic Monitor",
                                              "Microphone"};
// What a monitor element's name holds when none of the names above is there.
constexpr std::string_view kMonitorNameParts[] = {"Mic", "Sidetone"};
// Any element whose name contains this is excluded by the monitor fallback search.
constexpr std::string_view kPreamplifierPart = "Boost";

// GetSupportFeature answers this many comma-separated values: the mask, then six zeros.
constexpr int kFeatureItems = 7;

// One side of a simple-mixer element: its capture or its playback controls.
struct Side {
  // Function pointers into alsa-lib, so PropertyControl runs one code path for either side of an
  // element.
  int (*hasVolume)(snd_mixer_elem_t*);
  int (*hasSwitch)(snd_mixer_elem_t*);
  int (*hasChannel)(snd_mixer_elem_t*, snd_mixer_selem_channel_id_t);
  int (*volumeRange)(snd_mixer_elem_t*, long*, long*);
  int (*dbRange)(snd_mixer_elem_t*, long*, long*);
  int (*volume)(snd_mixer_elem_t*, snd_mixer_selem_channel_id_t, long*);
  int (*setVolumeAll)(snd_mixer_elem_t*, long);
  int (*db)(snd_mixer_elem_t*, snd_mixer_selem_channel_id_t, long*);
  int (*askDbToRaw)(snd_mixer_elem_t*, long, int, long*);
  int (*askRawToDb)(snd_mixer_elem_t*, long, long*);
  int (*switchState)(snd_mixer_elem_t*, snd_mixer_selem_channel_id_t, int*);
  int (*setSwitchAll)(snd_mixer_elem_t*, int);
};

// The microphone set uses this side of the microphone element.
constexpr Side kCapture = {
    snd_mixer_selem_has_capture_volume, snd_mixer_selem_has_capture_switch,
    snd_mixer_selem_has_capture_channel, snd_mixer_selem_get_capture_volume_range,
    snd_mixer_selem_get_capture_dB_range, snd_mixer_selem_get_capture_volume,
    snd_mixer_selem_set_capture_volume_all, snd_mixer_selem_get_capture_dB,
    snd_mixer_selem_ask_capture_dB_vol, snd_mixer_selem_ask_capture_vol_dB,
    snd_mixer_selem_get_capture_switch, snd_mixer_selem_set_capture_switch_all,
};
// The monitor set uses this side of the monitor element.
constexpr Side kPlayback = {
    snd_mixer_selem_has_playback_volume, snd_mixer_selem_has_playback_switch,
    snd_mixer_selem_has_playback_channel, snd_mixer_selem_get_playback_volume_range,
    snd_mixer_selem_get_playback_dB_range, snd_mixer_selem_get_playback_volume,
    snd_mixer_selem_set_playback_volume_all, snd_mixer_selem_get_playback_dB,
    snd_mixer_selem_ask_playback_dB_vol, snd_mixer_selem_ask_playback_vol_dB,
    snd_mixer_selem_get_playback_switch, snd_mixer_selem_set_playback_switch_all,
};

enum class Quantity { kMaxDb, kMinDb, kStepDb, kDb, kScalar, kMute };

struct PropertyRow {
  std::string_view name;
  bool monitor;  // the monitor set (playback side of the monitor element)
  Quantity quantity;
};

// Six quantities for each of the two sets, looked up by exact name.
constexpr PropertyRow kProperties[] = {
    {"GetMaxVol", false, Quantity::kMaxDb},
    {"GetMinVol", false, Quantity::kMinDb},
    {"GetVolStep", false, Quantity::kStepDb},
    {"VolumeControl", false, Quantity::kDb},
    {"VolumeScalarControl", false, Quantity::kScalar},
    {"MuteControl", false, Quantity::kMute},
    {"GetAAMaxVol", true, Quantity::kMaxDb},
    {"GetAAMinVol", true, Quantity::kMinDb},
    {"GetAAVolStep", true, Quantity::kStepDb},
    {"AAVolumeControl", true, Quantity::kDb},
    {"AAVolumeScalarControl", true, Quantity::kScalar},
    {"AAMuteControl", true, Quantity::kMute},
};

const PropertyRow* FindProperty(std::string_view name) {
  for (const PropertyRow& row : kProperties)
    if (row.name == name) return &row;
  return nullptr;
}

// The USB device folder of class/sound/<entry>, resolved; empty when the
// card does not sit on a USB interface with these ids.
std::string UsbDeviceOf(const std::string& soundClass, const std::string& entry, uint32_t vendor,
                        uint32_t product) {
  std::error_code ec;
  // canonical resolves the device link to the interface folder, whose parent is the USB device
  // folder holding idVendor and idProduct; the error_code form turns a missing entry into an empty
  // result instead of an exception.
  const fs::path iface = fs::canonical(fs::path(soundClass) / entry / "device", ec);
  if (ec) return {};
  const fs::path usb = iface.parent_path();
  uint32_t v = 0, p = 0;
  // Missing or unreadable id files give an empty result, the same as another device.
  if (!ReadHexFile(usb / "idVendor", &v) || !ReadHexFile(usb / "idProduct", &p)) return {};
  if (v != vendor || p != product) return {};
  return usb.string();
}

// The simple mixer of "hw:N", open for one call.
class Mixer {
 public:
  Mixer() = default;
  // Not copyable, so the handle is closed exactly once.
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;
  ~Mixer() {
    if (handle_) snd_mixer_close(handle_);
  }

  // 0, or a negative errno of alsa-lib.
  int Open(int card) {
    const std::string name = "hw:" + std::to_string(card);
    // On failure handle_ is cleared, so the destructor does not close it.
    int err = snd_mixer_open(&handle_, 0);
    if (err < 0) {
      handle_ = nullptr;
      return err;
    }
    // Stops at the first negative result and returns it; handle_ stays set and the destructor
    // closes it.
    if ((err = snd_mixer_attach(handle_, name.c_str())) < 0 ||
        (err = snd_mixer_selem_register(handle_, nullptr, nullptr)) < 0 ||
        (err = snd_mixer_load(handle_)) < 0) {
      Trace(kTrace, "cannot open the mixer of " + name + ": " + snd_strerror(err));
      return err;
    }
    return 0;
  }

  // Each name is tried against every active element with capture volume, in preference order. If
  // none matches, the first active element with capture volume is taken, whatever its name.
  snd_mixer_elem_t* Microphone() const {
    for (std::string_view name : kMicrophoneNames)
      if (snd_mixer_elem_t* e = Find([&](snd_mixer_elem_t* e) {
            return kCapture.hasVolume(e) && ElementName(e) == name;
          }))
        return e;
    return Find([](snd_mixer_elem_t* e) { return kCapture.hasVolume(e) != 0; });
  }

  snd_mixer_elem_t* Monitor() const {
    for (std::string_view name : kMonitorNames)
      if (snd_mixer_elem_t* e = Find([&](snd_mixer_elem_t* e) {
            return kPlayback.hasVolume(e) && ElementName(e) == name;
          }))
        return e;
    // Fallback: a playback-volume element whose name contains "Mic" or "Sidetone" but not "Boost",
    // so "Front Mic" qualifies and "Mic Boost" does not.
    return Find([](snd_mixer_elem_t* e) {
      if (!kPlayback.hasVolume(e)) return false;
      const std::string_view name = ElementName(e);
      // "Mic Boost" is the microphone's preamplifier, not what the user hears.
      if (name.find(kPreamplifierPart) != name.npos) return false;
      return std::any_of(std::begin(kMonitorNameParts), std::end(kMonitorNameParts),
                         [&](std::string_view part) { return name.find(part) != name.npos; });
    });
  }

 private:
  static std::string_view ElementName(snd_mixer_elem_t* e) {
    const char* name = snd_mixer_selem_get_name(e);
    // A null name becomes an empty view, so the comparisons stay defined.
    return name ? std::string_view(name) : std::string_view();
  }

  template <typename Pred>
  snd_mixer_elem_t* Find(Pred pred) const {
    // Inactive elements are skipped; the first match in the mixer's own order wins.
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(handle_); e; e = snd_mixer_elem_next(e))
      if (snd_mixer_selem_is_active(e) && pred(e)) return e;
    return nullptr;
  }

  snd_mixer_t* handle_ = nullptr;
};

// The first channel the side has (a mono microphone has only "front left").
bool FirstChannel(const Side& side, snd_mixer_elem_t* e, snd_mixer_selem_channel_id_t* channel) {
  // Scans ids upwards from front left and returns the lowest one the side has.
  for (int c = SND_MIXER_SCHN_FRONT_LEFT; c <= SND_MIXER_SCHN_LAST; ++c) {
    const auto id = static_cast<snd_mixer_selem_channel_id_t>(c);
    if (side.hasChannel(e, id)) {
      *channel = id;
      return true;
    }
  }
  // An element with no channel on this side gives false, which the caller reports as unsupported.
  return false;
}

void WriteText(void* value, const char* format, double number) {
  // Writes at most kAudioValueBufferBytes including the terminator, so the caller's buffer must be
  // at least that large.
  std::snprintf(static_cast<char*>(value), kAudioValueBufferBytes, format, number);
}

// alsa-lib's own complaints (a card it cannot open, say) go to the trace,
// not to the terminal: the start sequence asks for some forty properties,
// and a card without a mixer would print a line for each.
void AlsaLibMessage(const char* file, int line, const char* function, int err, const char* format, ...) {
  // Messages longer than 511 characters are cut.
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Null file or function names are replaced, so the concatenation never reads a null pointer.
  Trace("alsa-lib", std::string(file ? file : "?") + ":" + std::to_string(line) + " " +
                        (function ? function : "") + ": " + text +
                        (err ? std::string(" (") + snd_strerror(err) + ")" : std::string()));
}

int32_t Int32Of(const void* value) {
  int32_t v;
  // memcpy reads the caller's bytes with no alignment or aliasing requirement on `value`.
  std::memcpy(&v, value, sizeof v);
  return v;
}

float FloatOf(const void* value) {
  float v;
  std::memcpy(&v, value, sizeof v);
  return v;
}

}  // namespace

std::vector<UsbSoundCard> FindUsbSoundCards(const std::string& sysfsRoot, uint32_t vendor,
                                            uint32_t product) {
  std::vector<UsbSoundCard> cards;
  const std::string soundClass = sysfsRoot + "/class/sound";
  DIR* dir = ::opendir(soundClass.c_str());
  // A missing sound class folder gives an empty list.
  if (!dir) return cards;
  size_t seen = 0;
  while (const dirent* entry = ::readdir(dir)) {
    // Caps how many entries are looked at; every entry counts, including ones that are skipped.
    if (++seen > kMaxSoundEntries) break;
    // A negative result means the entry is not a numbered card, and it is skipped.
    const long number = NumberedEntry(entry->d_name, "card");
    if (number < 0) continue;
    std::string usb = UsbDeviceOf(soundClass, entry->d_name, vendor, product);
    if (usb.empty()) continue;
    UsbSoundCard card;
    card.number = static_cast<int>(number);
    ReadDecimalFile(usb + "/devnum", &card.devnum);
    card.usbDevice = std::move(usb);
    cards.push_back(std::move(card));
  }
  ::closedir(dir);
  // Sorted by card number because readdir order is unspecified; the indexes GetDeviceById takes
  // follow this order.
  std::sort(cards.begin(), cards.end(),
            [](const UsbSoundCard& a, const UsbSoundCard& b) { return a.number < b.number; });
  return cards;
}

AlsaAudioLibrary::AlsaAudioLibrary(std::string sysfsRoot) : sysfsRoot_(std::move(sysfsRoot)) {
  static std::once_flag once;
  // The handler is installed once per process, on the first construction.
  std::call_once(once, [] { snd_lib_error_set_handler(AlsaLibMessage); });
}

int32_t AlsaAudioLibrary::ConfLibInit() {
  const int err = snd_config_update();
  if (err < 0) {
    Trace(kTrace, std::string("the ALSA configuration cannot be read: ") + snd_strerror(err));
    return kAudioFailed;
  }
  return kAudioOk;
}

int32_t AlsaAudioLibrary::CreateDeviceList() {
  // Replaces the whole list; an older record still resolves only while CardOf finds the same
  // number and devnum.
  cards_ = FindUsbSoundCards(sysfsRoot_, kHeadsetUsbVendor, kHeadsetUsbProduct);
  Trace(kTrace, "headset sound cards: " + std::to_string(cards_.size()));
  return kAudioOk;
}

int32_t AlsaAudioLibrary::GetDeviceCount(int32_t flow, int32_t* count) {
  if (!count) return kAudioBadArgument;
  if (flow != kFlowPlayback && flow != kFlowMicrophone) return kAudioBadArgument;
  *count = static_cast<int32_t>(cards_.size());
  return kAudioOk;
}

int32_t AlsaAudioLibrary::GetDeviceById(int32_t flow, int32_t index, AudioDeviceRecord* record) {
  if (!record || (flow != kFlowPlayback && flow != kFlowMicrophone)) return kAudioBadArgument;
  if (index < 0 || static_cast<size_t>(index) >= cards_.size()) return kAudioBadArgument;
  const UsbSoundCard& card = cards_[static_cast<size_t>(index)];
  // The card number and devnum travel in the record, and CardOf matches both.
  record->id = card.number;
  record->type = flow == kFlowPlayback ? kDeviceTypePlayback : kDeviceTypeMicrophone;
  record->opaque = static_cast<int32_t>(card.devnum);
  record->state = kDeviceStateActive;
  return kAudioOk;
}

const UsbSoundCard* AlsaAudioLibrary::CardOf(const AudioDeviceRecord& record) const {
  // Records that are not active, or have another type, resolve to no card.
  if (record.state != kDeviceStateActive ||
      (record.type != kDeviceTypePlayback && record.type != kDeviceTypeMicrophone))
    return nullptr;
  for (const UsbSoundCard& card : cards_)
    if (card.number == record.id && static_cast<int32_t>(card.devnum) == record.opaque) return &card;
  return nullptr;
}

bool AlsaAudioLibrary::StillPresent(const UsbSoundCard& card) const {
  // The card's entry must still lead to the same USB device, plugged the
  // same time (devnum), so a record never reaches another card that took
  // the number.
  const std::string usb = UsbDeviceOf(sysfsRoot_ + "/class/sound", "card" + std::to_string(card.number),
                                      kHeadsetUsbVendor, kHeadsetUsbProduct);
  // The entry vanished or now leads to another USB device folder.
  if (usb != card.usbDevice) return false;
  uint32_t devnum = 0;
  ReadDecimalFile(usb + "/devnum", &devnum);
  return devnum == card.devnum;
}

int32_t AlsaAudioLibrary::PropertyControl(AudioDeviceRecord record, std::string_view property,
                                          void* value, void* /*parameter*/, int32_t set) {
  // The parameter words (-1, 0, {4, -1, 0}) select channels and effect
  // slots in the design's library; a mixer element has no use for them.
  if (!value || (set != 0 && set != 1)) return kAudioBadArgument;
  const bool isFeatureQuery = property == "GetSupportFeature";
  const PropertyRow* row = FindProperty(property);
  // Unknown property names are unsupported, whatever the record.
  if (!isFeatureQuery && !row) return kAudioUnsupported;
  const UsbSoundCard* card = CardOf(record);
  if (!card) return kAudioNoDevice;
  if (isFeatureQuery && set) return kAudioUnsupported;
  // Property rows apply only to microphone records; a playback record can only ask
  // GetSupportFeature, and its mask is 0.
  if (!isFeatureQuery && record.type != kDeviceTypeMicrophone) return kAudioUnsupported;
  // Checked on each call, so a card that was replugged or renumbered since the list was built is
  // refused.
  if (!StillPresent(*card)) {
    Trace(kTrace, "sound card " + std::to_string(card->number) + " is gone");
    return kAudioNoDevice;
  }

  // Opened per call and closed by the destructor on every return path.
  Mixer mixer;
  const int openError = mixer.Open(card->number);
  if (isFeatureQuery) {
    // A card that cannot be opened serves nothing: the panels show the
    // controls disabled rather than pretend.
    uint32_t mask = 0;
    if (record.type == kDeviceTypeMicrophone && openError == 0) {
      if (mixer.Microphone()) mask |= kFeatureMicVolume;
      if (mixer.Monitor()) mask |= kFeatureMonitor;
    }
    // Both elements found give the OR of the two bits as a number, followed by ",0" six times.
    std::string text = std::to_string(mask);
    for (int i = 1; i < kFeatureItems; ++i) text += ",0";
    std::snprintf(static_cast<char*>(value), kAudioValueBufferBytes, "%s", text.c_str());
    return kAudioOk;
  }
  // Missing-device errors map to kAudioNoDevice; any other open error maps to kAudioFailed.
  if (openError < 0) return openError == -ENODEV || openError == -ENOENT ? kAudioNoDevice : kAudioFailed;

  snd_mixer_elem_t* e = row->monitor ? mixer.Monitor() : mixer.Microphone();
  if (!e) return kAudioUnsupported;
  const Side& side = row->monitor ? kPlayback : kCapture;
  snd_mixer_selem_channel_id_t channel;
  if (!FirstChannel(side, e, &channel)) return kAudioUnsupported;
  // One memory per set: index 0 for the microphone, 1 for the monitor.
  ScalarMemory& memory = scalar_[row->monitor ? 1 : 0];

  long rawMin = 0, rawMax = 0;
  // A non-empty raw range is required; it also keeps the divisions below from dividing by zero.
  if (side.volumeRange(e, &rawMin, &rawMax) < 0 || rawMax <= rawMin) return kAudioUnsupported;
  long dbMin = 0, dbMax = 0;  // 1/100 dB
  // dB properties are unsupported unless the range reads back and is not inverted.
  const bool hasDb = side.dbRange(e, &dbMin, &dbMax) == 0 && dbMax >= dbMin;

  switch (row->quantity) {
    case Quantity::kMaxDb:
    case Quantity::kMinDb:
    case Quantity::kStepDb:
      // The range and step properties are read-only.
      if (set) return kAudioUnsupported;
      if (!hasDb) return kAudioUnsupported;
      if (row->quantity == Quantity::kMaxDb) WriteText(value, "%.2f", dbMax / 100.0);
      else if (row->quantity == Quantity::kMinDb) WriteText(value, "%.2f", dbMin / 100.0);
      else WriteText(value, "%.4f", (dbMax - dbMin) / 100.0 / static_cast<double>(rawMax - rawMin));
      return kAudioOk;

    case Quantity::kDb: {
      if (!hasDb) return kAudioUnsupported;
      if (!set) {
        long db = 0;
        if (side.db(e, channel, &db) < 0) return kAudioFailed;
        WriteText(value, "%.2f", db / 100.0);
        return kAudioOk;
      }
      // Whole dB in; the raw step nearest to it, within the range.
      const long wanted = std::clamp(static_cast<long>(Int32Of(value)) * 100, dbMin, dbMax);
      // Example: wanted -650 with raw 11 at -700 and raw 12 at -600 gives equal distances of 50,
      // so raw 11 is taken.
      long below = rawMin, above = rawMax, dbBelow = dbMin, dbAbove = dbMax;
      // Direction -1 asks for the raw value at or below the wanted dB and 1 for the one at or
      // above; a failure falls back to the range end.
      if (side.askDbToRaw(e, wanted, -1, &below) < 0) below = rawMin;
      if (side.askDbToRaw(e, wanted, 1, &above) < 0) above = rawMax;
      if (side.askRawToDb(e, below, &dbBelow) < 0 || side.askRawToDb(e, above, &dbAbove) < 0)
        return kAudioFailed;
      // On a tie the lower raw step wins.
      const long raw = (wanted - dbBelow) <= (dbAbove - wanted) ? below : above;
      if (side.setVolumeAll(e, std::clamp(raw, rawMin, rawMax)) < 0) return kAudioFailed;
      return kAudioOk;
    }

    case Quantity::kScalar: {
      if (set) {
        float fraction = FloatOf(value);
        if (!std::isfinite(fraction)) return kAudioBadArgument;
        fraction = std::clamp(fraction, 0.0f, 1.0f);
        // Linear over the raw range: 0.5 on raw 0..24 gives 12, and 0.3 gives 7.2, rounded to 7.
        const long raw =
            rawMin + std::lround(static_cast<double>(fraction) * static_cast<double>(rawMax - rawMin));
        if (side.setVolumeAll(e, raw) < 0) return kAudioFailed;
        // Remembers the exact fraction set for this card and raw value.
        memory = {true, card->number, card->devnum, raw, fraction};
        return kAudioOk;
      }
      long raw = 0;
      if (side.volume(e, channel, &raw) < 0) return kAudioFailed;
      double fraction = static_cast<double>(raw - rawMin) / static_cast<double>(rawMax - rawMin);
      // A fraction the raw steps cannot represent reads back as set while card, devnum and raw
      // still match: 0.3 stored as raw 7 reads 0.3, not 7/24 ≈ 0.2917.
      if (memory.valid && memory.card == card->number && memory.devnum == card->devnum &&
          memory.raw == raw)
        fraction = memory.fraction;
      WriteText(value, "%.6f", std::clamp(fraction, 0.0, 1.0));
      return kAudioOk;
    }

    case Quantity::kMute: {
      if (!side.hasSwitch(e)) return kAudioUnsupported;
      // Mute is the inverse of the switch: a nonzero value turns the switch off, and a read
      // reports 1 when the switch is off.
      if (set) return side.setSwitchAll(e, Int32Of(value) != 0 ? 0 : 1) < 0 ? kAudioFailed : kAudioOk;
      int on = 0;
      if (side.switchState(e, channel, &on) < 0) return kAudioFailed;
      std::snprintf(static_cast<char*>(value), kAudioValueBufferBytes, "%d", on ? 0 : 1);
      return kAudioOk;
    }
  }
  // Reached only for a quantity outside the enumerators handled above.
  return kAudioUnsupported;
}

}  // namespace korvath::audio
