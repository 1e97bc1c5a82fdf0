/*
 * HeadsetAudio drives the headset's audio settings through an AudioLibrary backend and mirrors
 * them in the profile's headset audio record. Start picks one playback and one microphone record,
 * reads their feature words, writes 0 to each default property the backend cannot read, then reads
 * the current state into record_, bands_ and the volume texts. LoadFromProfile fills record_,
 * names_ and bands_ from the profile. Each operation goes through Read, ReadNumber, WriteInt or
 * WriteFloat, which copy values into zeroed 1024-byte buffers for PropertyControl, then updates
 * record_ and calls Store. Operations return false or their default result until Start has a
 * library and the device they need.
 */
#include "devices/headset_audio/headset_audio_core.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale>

#include "common/trace.h"

namespace korvath::audio {

// One row of ten band gains per preset type; SelectEqType takes row type - kEqTypeFirstPreset,
// writes it to the sliders and copies it into the profile.
const std::array<EqBands, 12> kPresetGains = {{
    {7, 11, 2, -3, -1, 4, 9, 12, 9, 5},
    {7, 11, 6, -3, -11, -1, 6, 13, 6, 13},
    {10, 4, 0, -3, -4, -3, -2, -1, 0, 0},
    {2, 1, -2, -3, -5, -7, 0, 4, 9, 8},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {7, 14, -13, -6, -1, 8, 13, 7, 2, 6},
    {14, 10, 4, 0, -4, -3, -1, 1, 2, 3},
    {2, 1, -2, -3, -5, -1, 7, 11, 15, 13},
    {8, 2, -4, -8, 1, 3, 8, 11, 14, 16},
    {-3, 4, 10, 0, -11, 3, 9, 13, 6, 0},
    {18, 14, 8, 2, -3, -6, -1, 2, 5, 6},
    {2, 1, -2, -4, -8, 4, 12, 16, 18, 15},
}};

namespace {

constexpr std::string_view kTraceCategory = "audio";
// Sent as the single parameter word of the volume reads and of both scalar writes.
constexpr int32_t kVolumeParameter = -1;
// Used only by WriteDefaults for the two monitor volumes.
constexpr int32_t kMonitorDefaultParameter = 0;
constexpr int32_t kPercentMax = 100;
// Items of "GetSupportFeature" the program keeps, and how many it needs.
constexpr size_t kFeatureItemsNeeded = 7;
// Positions of the three kept words; Device::features holds them in this order, so features[0] is
// the mask Supports tests.
constexpr std::array<size_t, 3> kFeatureItems = {0, 4, 6};
// A backend answering an absurd device count is asked about this many at most.
constexpr int32_t kMaxDevicesScanned = 64;
// Playback device types in order of preference; the microphone's type.
constexpr std::array<int32_t, 4> kPlaybackTypes = {1, 12, 7, 4};
// The microphone is chosen by this type alone; unlike playback, its state is not checked.
constexpr int32_t kMicrophoneType = 2;

// A property probed at start; parameterWords says how many words of parameter are copied into the
// parameter buffer.
struct DefaultProperty {
  int32_t flow;
  const char* name;
  std::array<int32_t, 3> parameter;
  size_t parameterWords;  // 0: no parameter buffer
};

// Read at start; each one whose read fails is written as 0.
constexpr DefaultProperty kDefaultProperties[] = {
    {kFlowPlayback, "VirtualSurroundEffectControl", {4, -1, 0}, 3},
    {kFlowMicrophone, "Enable_ENC_LFX", {}, 0},
    {kFlowMicrophone, "VolumeControl", {kVolumeParameter}, 1},
    {kFlowPlayback, "Enable_EQ_GFX", {}, 0},
    {kFlowPlayback, "EQ_Slider1", {}, 0},
    {kFlowPlayback, "EQ_Slider2", {}, 0},
    {kFlowPlayback, "EQ_Slider3", {}, 0},
    {kFlowPlayback, "EQ_Slider4", {}, 0},
    {kFlowPlayback, "EQ_Slider5", {}, 0},
    {kFlowPlayback, "EQ_Slider6", {}, 0},
    {kFlowPlayback, "EQ_Slider7", {}, 0},
    {kFlowPlayback, "EQ_Slider8", {}, 0},
    {kFlowPlayback, "EQ_Slider9", {}, 0},
    {kFlowPlayback, "EQ_Slider10", {}, 0},
    {kFlowPlayback, "Enable_RFX_GFX", {}, 0},
    {kFlowPlayback, "RFX_ENVIRONMENT", {}, 0},
    {kFlowPlayback, "RFX_ROOMSIZE", {}, 0},
    {kFlowMicrophone, "MuteControl", {}, 0},
    {kFlowMicrophone, "VolumeScalarControl", {kVolumeParameter}, 1},
    {kFlowMicrophone, "AAVolumeControl", {kMonitorDefaultParameter}, 1},
    {kFlowMicrophone, "AAMuteControl", {}, 0},
    {kFlowMicrophone, "AAVolumeScalarControl", {kMonitorDefaultParameter}, 1},
    {kFlowMicrophone, "Enable_MAGICVOICE", {}, 0},
    {kFlowMicrophone, "MagicVoice_Selection", {}, 0},
};

using Buffer = std::array<char, kAudioValueBufferBytes>;

// Spaces and tabs go at both ends, and CR or LF only at the end, so a trailing newline from a
// backend does not break parsing.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// A decimal integer or fraction; false for anything else.
bool ParseNumber(std::string_view text, double& value) {
  text = Trim(text);
  // std::from_chars accepts a leading '-' but not a '+', so the '+' is dropped first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // The whole text must be consumed ("12abc" fails), and "inf" or "nan", which from_chars parses,
  // are refused.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

// Converting an out-of-range double to int32_t is undefined, so the value saturates first; in
// range it truncates toward zero (-3.7 -> -3).
int32_t ToInt32(double value) {
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(value);
}

// Two decimals, like the backend's range texts: -12 -> "-12.00".
std::string Fraction2(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// f x 100 rounded to the nearest percent, within 0-100.
int32_t Percent(double fraction) {
  // 0.456 -> 45.6 -> 46; 1.2 -> 120 -> clamped to 100; a negative fraction gives 0.
  const double percent = std::round(fraction * kPercentMax);
  return static_cast<int32_t>(std::clamp(percent, 0.0, static_cast<double>(kPercentMax)));
}

// Letter case folded for comparing custom curve names.
wchar_t Fold(wchar_t c) {
  // Built once on first use; when "C.UTF-8" cannot be made, the classic locale is used instead.
  static const std::locale locale = [] {
    try {
      return std::locale("C.UTF-8");
    } catch (...) {
      return std::locale::classic();
    }
  }();
  // ASCII letters fold without the facet.
  if (c >= L'A' && c <= L'Z') return static_cast<wchar_t>(c - L'A' + L'a');
  return std::use_facet<std::ctype<wchar_t>>(locale).tolower(c);
}

// Lengths are compared first, then each character folded, so names that differ only in case count
// as equal and SaveCustomEq refuses the second.
bool SameNameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

// Bands are 0-based here, the property names 1-based: band 0 -> "EQ_Slider1", band 9 ->
// "EQ_Slider10".
std::string SliderName(int band) {
  return "EQ_Slider" + std::to_string(band + 1);
}

}  // namespace

// The profile is held by reference and must outlive this object.
HeadsetAudio::HeadsetAudio(CHs6533Profiledata& profile, SaveFn save) : profile_(profile), save_(std::move(save)) {}

// Both devices and all volume texts are reset before anything else, so a Start after an unplug
// keeps no record or feature word from the previous device.
bool HeadsetAudio::Start(AudioLibrary* library) {
  library_ = library;
  playback_ = Device{};
  microphone_ = Device{};
  micVolume_ = VolumeTexts{};
  monitorVolume_ = VolumeTexts{};
  if (!library_) return false;
  // A failed ConfLibInit is only traced; the start goes on.
  if (library_->ConfLibInit() != 0) Trace(kTraceCategory, "ConfLibInit called failed!");
  // Rebuilt on each Start so a card that came or went is seen; its result is not checked.
  library_->CreateDeviceList();
  int32_t count = 0;
  // Without at least one playback device the microphone is not looked for either.
  if (library_->GetDeviceCount(kFlowPlayback, &count) != 0 || count < 1) return false;
  ChooseDevices(count);
  if (playback_.chosen) ReadFeatures(playback_);
  if (microphone_.chosen) ReadFeatures(microphone_);
  // Defaults are written before the state is read, so ReadAudioState sees the zeros written for
  // unreadable properties.
  WriteDefaults();
  ReadAudioState();
  return playback_.chosen || microphone_.chosen;
}

void HeadsetAudio::ChooseDevices(int32_t playbackCount) {
  // Asks each index up to the count (capped at 64) and keeps only records whose GetDeviceById
  // succeeded.
  auto records = [this](int32_t flow, int32_t count) {
    std::vector<AudioDeviceRecord> found;
    count = std::min(count, kMaxDevicesScanned);
    for (int32_t i = 0; i < count; ++i) {
      AudioDeviceRecord record;
      if (library_->GetDeviceById(flow, i, &record) == 0) found.push_back(record);
    }
    return found;
  };
  const std::vector<AudioDeviceRecord> playback = records(kFlowPlayback, playbackCount);
  // Types are tried in preference order, each needing the active state: active records of types 4
  // and 12 give 12.
  for (int32_t type : kPlaybackTypes) {
    auto it = std::find_if(playback.begin(), playback.end(), [type](const AudioDeviceRecord& r) {
      return r.type == type && r.state == kDeviceStateActive;
    });
    if (it != playback.end()) {
      playback_.chosen = true;
      playback_.record = *it;
      break;
    }
  }
  int32_t microphoneCount = 0;
  // A failed count is treated as no microphone.
  if (library_->GetDeviceCount(kFlowMicrophone, &microphoneCount) != 0) microphoneCount = 0;
  const std::vector<AudioDeviceRecord> microphone = records(kFlowMicrophone, microphoneCount);
  auto it = std::find_if(microphone.begin(), microphone.end(),
                         [](const AudioDeviceRecord& r) { return r.type == kMicrophoneType; });
  if (it != microphone.end()) {
    microphone_.chosen = true;
    microphone_.record = *it;
  }
}

// The answer is split at every comma: "3,0,0,0,0,0,0" gives seven items; a failed read gives none.
void HeadsetAudio::ReadFeatures(Device& device) {
  std::string text;
  std::vector<std::string_view> items;
  if (Read(device, "GetSupportFeature", text)) {
    std::string_view rest = text;
    while (true) {
      const size_t comma = rest.find(',');
      items.push_back(rest.substr(0, comma));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  // With fewer than seven items the feature words keep the zeros Start reset them to.
  if (items.size() < kFeatureItemsNeeded) {
    Trace(kTraceCategory, "UpdateAPOAvailable failed!");
    return;
  }
  for (size_t i = 0; i < kFeatureItems.size(); ++i) {
    const std::string_view item = Trim(items[kFeatureItems[i]]);
    int64_t value = 0;
    // An item with extra text, such as "3x", becomes 0.
    const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value);
    // The words are 32-bit; a mask above 0x7FFFFFFF keeps its bits.
    device.features[i] =
        (error == std::errc() && end == item.data() + item.size()) ? static_cast<int32_t>(static_cast<uint32_t>(value))
                                                                   : 0;
  }
}

// A flow without a chosen device is skipped; the same parameter words go with the read and the
// write.
void HeadsetAudio::WriteDefaults() {
  for (const DefaultProperty& property : kDefaultProperties) {
    const Device* device = DeviceFor(property.flow);
    if (!device || !device->chosen) continue;
    std::string text;
    const int32_t* parameter = property.parameterWords > 0 ? property.parameter.data() : nullptr;
    if (Read(*device, property.name, text, parameter, property.parameterWords)) continue;
    WriteInt(*device, property.name, 0, parameter, property.parameterWords);
  }
}

// A preset row shorter than kEqBandCount leaves its last bands 0 and a longer one is cut; an
// invalid custom selection or other type leaves all bands 0.
void HeadsetAudio::LoadFromProfile() {
  record_ = profile_.GetHeadsetAudio();
  names_ = profile_.GetCustomEqNames();
  bands_ = EqBands{};
  if (record_.eqType >= kEqTypeFirstPreset && record_.eqType <= kEqTypeLastPreset) {
    const std::vector<int32_t> row = profile_.GetPresetBands(record_.eqType);
    std::copy_n(row.begin(), std::min<size_t>(row.size(), kEqBandCount), bands_.begin());
  } else if (record_.eqType == kEqTypeCustom && CustomSelection() >= 0) {
    bands_ = profile_.GetCustomEqBands(record_.customEqSelect);
  }
}

// Only properties that read and parse change a field; the others keep the profile's values.
void HeadsetAudio::ReadAudioState() {
  if (!library_) return;
  if (microphone_.chosen) {
    const Device& mic = microphone_;
    double value = 0;
    ReadVolumes(mic, false);
    // MuteControl reads "1" while muted, and the select fields are 1 while unmuted: "1" -> 0.
    if (ReadNumber(mic, "MuteControl", value)) record_.micInSelect = ToInt32(value) == 0 ? 1 : 0;
    // The scalar is a fraction: "0.500000" -> 50 percent.
    if (ReadNumber(mic, "VolumeScalarControl", value, kVolumeParameter, true)) record_.micInValue = Percent(value);
    ReadVolumes(mic, true);
    if (ReadNumber(mic, "AAMuteControl", value)) record_.micMonitorSelect = ToInt32(value) == 0 ? 1 : 0;
    if (ReadNumber(mic, "AAVolumeScalarControl", value, kVolumeParameter, true))
      record_.micMonitorValue = Percent(value);
  }
  if (playback_.chosen) {
    for (int band = 0; band < kEqBandCount; ++band) {
      double value = 0;
      if (ReadNumber(playback_, SliderName(band).c_str(), value)) bands_[band] = ToInt32(value);
    }
  }
  if (microphone_.chosen) {
    double value = 0;
    // The switch is read only when the microphone's mask has the voice changer bit; the selection
    // is read in any case.
    if (Supports(kFlowMicrophone, kFeatureVoiceChanger) && ReadNumber(microphone_, "Enable_MAGICVOICE", value))
      record_.magicEnable = ToInt32(value);
    if (ReadNumber(microphone_, "MagicVoice_Selection", value)) {
      const int32_t selection = ToInt32(value);
      // The backend's 0-3 becomes magicType 1-4; any other value leaves magicType as it was.
      if (selection >= 0 && selection <= 3) record_.magicType = selection + 1;
    }
  }
}

// Fills max, min, step and current as two-decimal texts; one that fails to read or parse keeps its
// previous text.
void HeadsetAudio::ReadVolumes(const Device& device, bool monitor) {
  VolumeTexts& texts = monitor ? monitorVolume_ : micVolume_;
  const char* names[4] = {monitor ? "GetAAMaxVol" : "GetMaxVol", monitor ? "GetAAMinVol" : "GetMinVol",
                          monitor ? "GetAAVolStep" : "GetVolStep", monitor ? "AAVolumeControl" : "VolumeControl"};
  std::string* targets[4] = {&texts.max, &texts.min, &texts.step, &texts.current};
  for (int i = 0; i < 4; ++i) {
    double value = 0;
    if (ReadNumber(device, names[i], value)) *targets[i] = Fraction2(value);
  }
}

// ---- operations

bool HeadsetAudio::SetMicLevel(int percent) {
  return SetLevel(false, percent);
}

bool HeadsetAudio::SetMonitorLevel(int percent) {
  return SetLevel(true, percent);
}

bool HeadsetAudio::ToggleMicMute() {
  return ToggleMute(false);
}

bool HeadsetAudio::ToggleMonitorMute() {
  return ToggleMute(true);
}

// 150 -> 100 -> 1.0f. record_ changes only after the write succeeds; the dB text only when it can
// also be read back.
bool HeadsetAudio::SetLevel(bool monitor, int percent) {
  if (!library_ || !microphone_.chosen) return false;
  percent = std::clamp(percent, 0, kPercentMax);
  const float fraction = static_cast<float>(percent) / static_cast<float>(kPercentMax);
  if (!WriteFloat(microphone_, monitor ? "AAVolumeScalarControl" : "VolumeScalarControl", fraction,
                  kVolumeParameter))
    return false;
  double shown = 0;
  if (ReadNumber(microphone_, monitor ? "AAVolumeControl" : "VolumeControl", shown))
    (monitor ? monitorVolume_ : micVolume_).current = Fraction2(shown);
  (monitor ? record_.micMonitorValue : record_.micInValue) = percent;
  Store();
  return true;
}

bool HeadsetAudio::ToggleMute(bool monitor) {
  if (!library_ || !microphone_.chosen) return false;
  int32_t& select = monitor ? record_.micMonitorSelect : record_.micInSelect;
  // select 1 (unmuted) -> write 1 (mute) -> select becomes 0; select 0 -> write 0 -> select 1.
  const int32_t mute = select != 0 ? 1 : 0;  // the flipped mute: on (selected) becomes muted
  if (!WriteInt(microphone_, monitor ? "AAMuteControl" : "MuteControl", mute)) return false;
  select = mute ? 0 : 1;
  Store();
  return true;
}

// True only when this call switched to custom; customEqSelect -1 marks custom bands that match no
// saved entry.
bool HeadsetAudio::BeginCustomBands() {
  if (!library_ || !playback_.chosen || record_.eqType == kEqTypeCustom) return false;
  record_.eqType = kEqTypeCustom;
  record_.customEqSelect = -1;
  Store();
  return true;
}

// The result tells whether the type switched, not whether the write worked; bands_ takes the value
// either way, and the profile is stored only on the switch.
bool HeadsetAudio::SetEqBand(int band, int value) {
  if (!library_ || !playback_.chosen || band < 0 || band >= kEqBandCount) return false;
  const bool becameCustom = BeginCustomBands();
  bands_[band] = value;
  WriteInt(playback_, SliderName(band).c_str(), value);
  return becameCustom;
}

bool HeadsetAudio::SelectEqType(int type) {
  return SelectEqType(type, record_.customEqSelect);
}

// A preset writes its row and also stores it as the profile's bands for that type.
bool HeadsetAudio::SelectEqType(int type, int customSelection) {
  if (!library_ || !playback_.chosen) return false;
  if (type == kEqTypeCustom) return ApplyCustomEq(customSelection);
  if (type < kEqTypeFirstPreset || type > kEqTypeLastPreset) return false;
  const EqBands& gains = kPresetGains[static_cast<size_t>(type - kEqTypeFirstPreset)];
  ApplyBands(playback_, gains);
  record_.eqType = type;
  profile_.SetPresetBands(type, gains);
  Store();
  return true;
}

// The selection is checked against names_, so it must index the list last read from the profile.
bool HeadsetAudio::ApplyCustomEq(int selection) {
  if (!library_ || !playback_.chosen) return false;
  if (selection < 0 || selection >= static_cast<int>(names_.size())) return false;
  ApplyBands(playback_, profile_.GetCustomEqBands(selection));
  record_.customEqSelect = selection;
  record_.eqType = kEqTypeCustom;
  Store();
  return true;
}

// An empty name overwrites the selected entry; otherwise a new entry is added unless the list is
// full or the name exists in another case, the latter setting result 0.
SaveCustomEqResult HeadsetAudio::SaveCustomEq(const std::wstring& name, const EqBands& gains, int selection) {
  SaveCustomEqResult result;
  const bool selected = selection >= 0 && selection < static_cast<int>(names_.size());
  result.selection = selected ? selection : -1;
  if (!library_ || !playback_.chosen) return result;
  if (name.empty()) {
    if (!selected || !profile_.OverwriteCustomEq(selection, gains)) return result;
    bands_ = gains;
    record_.customEqSelect = selection;
    Store();
    result.result = 1;
    return result;
  }
  if (static_cast<int>(names_.size()) >= kMaxCustomEqs) return result;
  for (const std::wstring& existing : names_) {
    if (SameNameIgnoringCase(existing, name)) {
      result.result = 0;
      return result;
    }
  }
  // The profile decides the index, so names_ is read back from it rather than appended to.
  const int32_t index = profile_.AddCustomEq(name, gains);
  if (index < 0) return result;
  names_ = profile_.GetCustomEqNames();
  bands_ = gains;
  record_.customEqSelect = index;
  Store();
  result.result = 1;
  result.selection = index;
  return result;
}

// After a removal the first remaining custom entry is applied, or the first preset when none is
// left; result.bands is bands_ after that.
DeleteCustomEqResult HeadsetAudio::DeleteCustomEq(int selection) {
  DeleteCustomEqResult result;
  if (!library_ || !playback_.chosen) return result;
  if (selection < 0 || selection >= static_cast<int>(names_.size())) return result;
  if (!profile_.RemoveCustomEq(selection)) return result;
  names_ = profile_.GetCustomEqNames();
  result.removed = true;
  if (!names_.empty()) {
    ApplyCustomEq(0);
    result.eqType = kEqTypeCustom;
    result.selection = 0;
    result.customLayoutEnabled = true;
  } else {
    // Cleared before the preset is applied so no index points past the shortened list.
    record_.customEqSelect = -1;
    SelectEqType(kEqTypeFirstPreset);
    result.eqType = kEqTypeFirstPreset;
    result.selection = -1;
    result.customLayoutEnabled = false;
  }
  result.bands = bands_;
  return result;
}

// Enabling also writes 0 to Enable_MICECHO; write results are not checked, and record_ changes in
// any case.
bool HeadsetAudio::ToggleVoiceChanger(bool enabled) {
  if (!library_ || !microphone_.chosen) return false;
  WriteInt(microphone_, "Enable_MAGICVOICE", enabled ? 1 : 0);
  if (enabled) WriteInt(microphone_, "Enable_MICECHO", 0);
  record_.magicEnable = enabled ? 1 : 0;
  Store();
  return true;
}

// k runs 1-4 here and 0-3 at the backend, the inverse of ReadAudioState.
bool HeadsetAudio::SetVoiceChanger(int k) {
  if (!library_ || !microphone_.chosen || k < 1 || k > 4) return false;
  WriteInt(microphone_, "MagicVoice_Selection", k - 1);
  record_.magicType = k;
  Store();
  return true;
}

// ---- state

bool HeadsetAudio::HasDevice(int32_t flow) const {
  const Device* device = DeviceFor(flow);
  return library_ && device && device->chosen;
}

bool HeadsetAudio::Supports(int32_t flow, uint32_t featureBit) const {
  if (!HasDevice(flow)) return false;
  return (static_cast<uint32_t>(DeviceFor(flow)->features[0]) & featureBit) != 0;
}

// Equaliser and surround bits are asked of the playback record, every other bit of the microphone.
bool HeadsetAudio::Supports(uint32_t featureBit) const {
  const bool playback = (featureBit & (kFeatureEqualizer | kFeatureSurround)) != 0;
  return Supports(playback ? kFlowPlayback : kFlowMicrophone, featureBit);
}

// An unknown flow gives zeros; an unchosen device gives its reset words.
std::array<int32_t, 3> HeadsetAudio::Features(int32_t flow) const {
  const Device* device = DeviceFor(flow);
  return device ? device->features : std::array<int32_t, 3>{};
}

// -1 also when the stored index lies past the current list, e.g. after a delete.
int HeadsetAudio::CustomSelection() const {
  const int selection = record_.customEqSelect;
  return selection >= 0 && selection < static_cast<int>(names_.size()) ? selection : -1;
}

// ---- library calls

HeadsetAudio::Device* HeadsetAudio::DeviceFor(int32_t flow) {
  // Any flow other than 0 or 1 gives null.
  return flow == kFlowPlayback ? &playback_ : flow == kFlowMicrophone ? &microphone_ : nullptr;
}

const HeadsetAudio::Device* HeadsetAudio::DeviceFor(int32_t flow) const {
  return flow == kFlowPlayback ? &playback_ : flow == kFlowMicrophone ? &microphone_ : nullptr;
}

// Both buffers start zeroed, so words past parameterWords are 0, and a null parameter reaches the
// backend as null: the surround default sends {4, -1, 0}.
bool HeadsetAudio::Read(const Device& device, const char* property, std::string& text, const int32_t* parameter,
                        size_t parameterWords) {
  Buffer value{};
  Buffer parameterBuffer{};
  if (parameter) std::memcpy(parameterBuffer.data(), parameter, parameterWords * sizeof(int32_t));
  if (library_->PropertyControl(device.record, property, value.data(), parameter ? parameterBuffer.data() : nullptr,
                                0) != 0)
    return false;
  value.back() = '\0';  // a backend that filled the whole buffer is cut, never overrun
  text.assign(value.data(), std::strlen(value.data()));
  return true;
}

bool HeadsetAudio::ReadNumber(const Device& device, const char* property, double& value, int32_t parameter,
                              bool withParameter) {
  std::string text;
  // One parameter word goes with the read only when withParameter is set; otherwise the parameter
  // buffer is null.
  return Read(device, property, text, withParameter ? &parameter : nullptr, 1) && ParseNumber(text, value);
}

bool HeadsetAudio::WriteInt(const Device& device, const char* property, int32_t value, const int32_t* parameter,
                            size_t parameterWords) {
  Buffer valueBuffer{};
  Buffer parameterBuffer{};
  // The value's bytes fill the first 32 bits, the layout the interface reads writes from.
  std::memcpy(valueBuffer.data(), &value, sizeof value);
  if (parameter) std::memcpy(parameterBuffer.data(), parameter, parameterWords * sizeof(int32_t));
  return library_->PropertyControl(device.record, property, valueBuffer.data(),
                                   parameter ? parameterBuffer.data() : nullptr, 1) == 0;
}

// Unlike WriteInt, a parameter buffer is always sent.
bool HeadsetAudio::WriteFloat(const Device& device, const char* property, float value, int32_t parameter) {
  Buffer valueBuffer{};
  Buffer parameterBuffer{};
  std::memcpy(valueBuffer.data(), &value, sizeof value);
  std::memcpy(parameterBuffer.data(), &parameter, sizeof parameter);
  return library_->PropertyControl(device.record, property, valueBuffer.data(), parameterBuffer.data(), 1) == 0;
}

// The equaliser is enabled before the ten sliders; write results are not checked, and bands_
// follows gains either way.
void HeadsetAudio::ApplyBands(const Device& playback, const EqBands& gains) {
  WriteInt(playback, "Enable_EQ_GFX", 1);
  bands_ = gains;
  for (int band = 0; band < kEqBandCount; ++band) WriteInt(playback, SliderName(band).c_str(), gains[band]);
}

// record_ reaches the profile first; false when no save function was given.
bool HeadsetAudio::Store() {
  profile_.SetHeadsetAudio(record_);
  return save_ ? save_() : false;
}

}  // namespace korvath::audio
