#pragma once
// The headset's audio library: the few calls the headset's audio settings
// are made with, as one small interface with interchangeable backends.
//
//   ConfLibInit       0 on success
//   CreateDeviceList  (re)builds the list of audio devices; called again on
//                     every connect of the headset, so a sound card that
//                     came or went since is seen (hot-plug)
//   GetDeviceCount    flow 0 (playback) or 1 (microphone) -> count
//   GetDeviceById     flow, index -> the 16-byte device record
//   PropertyControl   record, property name, value buffer, parameter buffer
//                     (may be null), set: 0 reads, 1 writes; 0 on success
//
// Buffers are kAudioValueBufferBytes long. A read leaves the value as
// NUL-terminated decimal text ("12", "-3.50") in the value buffer. A write
// takes the value from the buffer's first 32 bits: a signed integer, or a
// 32-bit float for the scalar volumes ("VolumeScalarControl",
// "AAVolumeScalarControl", 0.0-1.0). Parameter buffers hold -1 (32-bit) for
// the volume properties, 0 for the monitor volumes when defaults are
// written, and three 32-bit words {4, -1, 0} for
// "VirtualSurroundEffectControl".
//
// "GetSupportFeature" (read) answers comma-separated integers; items 0, 4
// and 6 are the feature words. Item 0 is the feature mask; its bits below
// say which groups of properties the backend serves, so the panels can show
// what the system cannot do as disabled.
//
// Threads: the UI thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace korvath::audio {

inline constexpr size_t kAudioValueBufferBytes = 1024;

// The two flows the headset uses.
inline constexpr int32_t kFlowPlayback = 0;
inline constexpr int32_t kFlowMicrophone = 1;

// Device types the start sequence chooses by (playback: 1, else 12, 7, 4;
// microphone: 2) and the active state.
inline constexpr int32_t kDeviceStateActive = 1;

// Results of the calls: 0 is success; any other value is a failure, these
// say which (a backend may fail with others, callers test against 0).
inline constexpr int32_t kAudioOk = 0;
inline constexpr int32_t kAudioUnsupported = 1;  // the property (or flow) is not served
inline constexpr int32_t kAudioNoDevice = 2;     // unknown record, or its device went away
inline constexpr int32_t kAudioFailed = 3;       // the system refused the read or write
inline constexpr int32_t kAudioBadArgument = 4;  // null buffer, index out of range

// Feature mask bits (item 0 of "GetSupportFeature").
inline constexpr uint32_t kFeatureVoiceChanger = 0x20000;  // "Enable_MAGICVOICE", "MagicVoice_Selection", "Enable_MICECHO"
inline constexpr uint32_t kFeatureMicVolume = 0x0001;      // "VolumeControl", "VolumeScalarControl", "MuteControl", ranges
inline constexpr uint32_t kFeatureMonitor = 0x0002;        // the "AA" monitor set
inline constexpr uint32_t kFeatureEqualizer = 0x0004;      // "Enable_EQ_GFX", "EQ_Slider1".."EQ_Slider10"
inline constexpr uint32_t kFeatureSurround = 0x0008;       // "VirtualSurroundEffectControl", "Enable_RFX_GFX", "RFX_*"
inline constexpr uint32_t kFeatureNoiseCancel = 0x0010;    // "Enable_ENC_LFX"

// A device record: four 32-bit words, passed by value.
struct AudioDeviceRecord {
  int32_t id = 0;
  int32_t type = 0;
  int32_t opaque = 0;
  int32_t state = 0;
  friend bool operator==(const AudioDeviceRecord&, const AudioDeviceRecord&) = default;
};
static_assert(sizeof(AudioDeviceRecord) == 16);

class AudioLibrary {
 public:
  virtual ~AudioLibrary() = default;
  virtual int32_t ConfLibInit() = 0;
  virtual int32_t CreateDeviceList() = 0;
  virtual int32_t GetDeviceCount(int32_t flow, int32_t* count) = 0;
  virtual int32_t GetDeviceById(int32_t flow, int32_t index, AudioDeviceRecord* record) = 0;
  virtual int32_t PropertyControl(AudioDeviceRecord record, std::string_view property, void* value,
                                  void* parameter, int32_t set) = 0;
  // The backend's name for traces and the README ("alsa", "fake").
  virtual std::string Name() const = 0;
};

// The backend the program uses: "KORVATH_AUDIO_BACKEND" names one ("alsa",
// "none"); unset means ALSA. Null when none can be loaded: the audio
// operations then make no call and do nothing.
std::unique_ptr<AudioLibrary> LoadAudioLibrary();

}  // namespace korvath::audio
