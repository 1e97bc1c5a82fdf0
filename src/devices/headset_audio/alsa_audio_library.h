#pragma once
// The ALSA backend of the headset's audio library: the microphone and
// monitor settings of the headset's own USB sound card, through alsa-lib's
// simple mixer.
//
// Finding the card (sysfs only, nothing is opened): every class/sound/cardN
// whose `device` link resolves to a USB interface folder whose parent (the
// USB device) has idVendor 0c76 and idProduct 1630. The card is then opened
// as "hw:N". KORVATH_SYSFS_ROOT replaces /sys, as for the HID layer, so the
// emulator's fake tree can carry a sound card.
//
// Device records, one pair per headset card found by the last
// CreateDeviceList: flow 0 {N, type 1, devnum, state 1} (the playback side,
// which serves nothing but "GetSupportFeature") and flow 1 {N, type 2,
// devnum, state 1} (the microphone). devnum is the USB device's "devnum",
// which the kernel counts up on every plug, so a record from before a replug
// is refused even when the card number comes back.
//
// Mixer elements, chosen by what they are:
//   microphone  the first element with a capture volume named, in this
//               order, "Mic", "Headset Mic", "Headset", "Microphone",
//               "Capture"; else the first element with a capture volume
//   monitor     an element with a playback volume named "Mic", "Headset
//               Mic", "Sidetone", "Mic Monitor", "Microphone"; else the first
//               one with a playback volume whose name holds "Mic" or
//               "Sidetone" but not "Boost" (a preamplifier). A speaker or PCM
//               volume is never taken for it.
// (The simple mixer joins "Mic Capture Volume", "Mic Capture Switch", "Mic
// Playback Volume" and "Mic Playback Switch" into one element "Mic".)
//
// Properties of the microphone record (prefix "AA" and the playback side of
// the monitor element for the monitor set):
//   GetMaxVol, GetMinVol   read: the volume's dB range, "%.2f" ("-12.00")
//   GetVolStep             read: dB per raw step, "%.4f"
//   VolumeControl          read: the current dB, "%.2f"; write: int32 whole
//                          dB, the nearest raw step is set
//   VolumeScalarControl    write: float 0.0-1.0 (clamped), raw = min +
//                          round(f x (max - min)) on every channel; read: the
//                          fraction of the raw range, "%.6f"
//   MuteControl            read: "1" while the switch is off; write: int32,
//                          non-zero mutes (switch off)
// The monitor set: GetAAMaxVol, GetAAMinVol, GetAAVolStep, AAVolumeControl,
// AAVolumeScalarControl, AAMuteControl.
// A card without dB information fails the dB properties; an element without
// a switch fails the mute property. A scalar read right after a scalar write
// of this program gives back the written fraction while the raw value is
// unchanged, so a card with fewer than 100 steps still shows the percent the
// user chose (p -> p / 100 -> raw -> read x 100 rounded == p).
//
// "GetSupportFeature" (read, both records) answers seven comma-separated
// integers: item 0 the mask of the groups the record really serves
// (kFeatureMicVolume when the microphone element is there, kFeatureMonitor
// when the monitor element is; always 0 on the playback record), items 1-6
// zero. Every other property (equaliser, surround, voice changer, echo, noise
// cancelling) fails with kAudioUnsupported and leaves the buffers alone.
//
// The card is opened for each call and closed after it, so a value changed
// by another program (amixer) is always read fresh and a card that went away
// fails the call (kAudioNoDevice) instead of leaving a stale handle.
//
// alsa-lib's error messages are sent to the trace (category "alsa-lib")
// once an AlsaAudioLibrary has been made.
//
// Threads: one thread at a time (the UI thread).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devices/headset_audio/audio_library.h"

namespace korvath::audio {

// The headset's USB ids.
inline constexpr uint32_t kHeadsetUsbVendor = 0x0C76;
inline constexpr uint32_t kHeadsetUsbProduct = 0x1630;

// Device types of the records.
inline constexpr int32_t kDeviceTypePlayback = 1;
inline constexpr int32_t kDeviceTypeMicrophone = 2;

// How many class/sound entries are looked at, at most.
inline constexpr size_t kMaxSoundEntries = 4096;

// One sound card of a USB device, as sysfs describes it.
struct UsbSoundCard {
  int number = -1;         // N of class/sound/cardN and of "hw:N"
  uint32_t devnum = 0;     // the USB device's "devnum" (0 when unreadable)
  std::string usbDevice;   // the USB device's folder, resolved
};

// The sound cards under <sysfsRoot>/class/sound that belong to a USB device
// with these ids, in card number order. A missing class/sound folder means
// none.
std::vector<UsbSoundCard> FindUsbSoundCards(const std::string& sysfsRoot, uint32_t vendor,
                                            uint32_t product);

class AlsaAudioLibrary final : public AudioLibrary {
 public:
  // sysfsRoot: "/sys", or the fake tree of KORVATH_SYSFS_ROOT.
  explicit AlsaAudioLibrary(std::string sysfsRoot);
  int32_t ConfLibInit() override;
  int32_t CreateDeviceList() override;
  int32_t GetDeviceCount(int32_t flow, int32_t* count) override;
  int32_t GetDeviceById(int32_t flow, int32_t index, AudioDeviceRecord* record) override;
  int32_t PropertyControl(AudioDeviceRecord record, std::string_view property, void* value,
                          void* parameter, int32_t set) override;
  std::string Name() const override { return "alsa"; }

  // The cards of the last CreateDeviceList.
  const std::vector<UsbSoundCard>& Cards() const { return cards_; }

 private:
  // What a scalar write left, so that a coarse card reads back the fraction
  // the user chose while nobody has moved the control since.
  struct ScalarMemory {
    bool valid = false;
    int card = -1;
    uint32_t devnum = 0;
    long raw = 0;
    float fraction = 0.0f;
  };
  const UsbSoundCard* CardOf(const AudioDeviceRecord& record) const;
  bool StillPresent(const UsbSoundCard& card) const;

  std::string sysfsRoot_;
  std::vector<UsbSoundCard> cards_;
  ScalarMemory scalar_[2];  // [0] the microphone, [1] the monitor
};

}  // namespace korvath::audio
