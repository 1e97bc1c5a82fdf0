#pragma once
// CMorvanixHS6533Device: the headset's page and device object (kind 7):
// lighting and power as the mouse pad (accessory_page.h) over 13 LEDs, and
// its own LED frames, twelve 17-byte output reports a frame streamed by the
// device's frame sender (headset_leds.h). It registers for no device
// changes.
//
// Its sound settings (microphone and monitoring level and mute, equaliser,
// voice changer) live in the headset's audio core (HeadsetAudio, Qt-free),
// which talks to the audio library; this page binds the core to the two
// sound panels (voice_panel.h) and to the "7.1" card:
//   StartAudio (on binding the page)  loads the library (the program's
//                                     backend, or the tests' factory) and
//                                     runs the core's start sequence
//   ReadDevice (each connect)         the profile's settings, then the start
//                                     sequence again (a sound card that came
//                                     or went with the headset is followed),
//                                     then RefreshPanel
//   ReloadProfile (profile switch)    the profile's settings, then the
//                                     driver's state read over them
//   RefreshPanel                      the panels show the settings, the
//                                     custom curves and what the driver serves
// A group of controls the driver cannot serve (no library, no sound card,
// or the feature missing from "GetSupportFeature") is disabled with the
// reason; the settings are still kept in the profile.
//
// The operations below are the main window's handlers' (voice_handlers.h):
// each reads what it needs from the panels, has the core do it, and shows
// the outcome: a write the driver refused puts the control back.
//
// UI thread only.
#include <functional>
#include <memory>

#include "devices/headset_audio/audio_library.h"
#include "devices/pages/accessory_page.h"

namespace korvath {

namespace audio {
class HeadsetAudio;
}
class CHs6533Profiledata;
class IMagicPanel;
class IVoicePanel;

class CMorvanixHS6533Device : public CLitAccessoryDevice {
 public:
  static constexpr int kLightPanelKind = 7;
  CMorvanixHS6533Device() : CMorvanixHS6533Device(DeviceCoreOptions{}) {}
  explicit CMorvanixHS6533Device(const DeviceCoreOptions& options);
  // Takes the LED stream off the core before the page goes.
  ~CMorvanixHS6533Device() override;

  // Where the pages get their audio library: the program's backend
  // (audio::LoadAudioLibrary) unless a test sets its own. Returns the
  // previous one; an empty function restores the program's.
  using AudioLibraryFactory = std::function<std::unique_ptr<audio::AudioLibrary>()>;
  static AudioLibraryFactory SetAudioLibraryFactory(AudioLibraryFactory factory);

  // Binds the page, then starts the audio side.
  void InitDevicePanel() override;
  int ReadDevice() override;
  int ReloadProfile() override;
  int RefreshPanel() override;
  int LoadFactoryProfile() override;

  // ---- the sound panels' operations
  // The voice changer follows the panel's switch ("Enable_MAGICVOICE";
  // switching on also turns the microphone echo off).
  void ToggleVoiceChanger();
  // Voice 1-4 ("MagicVoice_Selection" := voice - 1); others select none.
  void SetVoiceChanger(int voice);
  // Preset 1-12 (its gains to the sliders and the headset), or 13: the
  // selected custom curve.
  void SelectEqType(int type);
  // Band 0-9 takes its slider's value; a preset other than 13 becomes 13
  // with no custom curve selected first.
  void SetEqBand(int band);
  // The level sliders' values; a refused write puts the slider back.
  void SetMicLevel();
  void SetMonitorLevel();
  // The mutes flip; the switches show what the driver took (a refused
  // write leaves them as they were).
  void ToggleMicMute();
  void ToggleMonitorMute();
  // The custom curve chosen in the list.
  void ApplyCustomEq();
  // Stores the sliders under the typed name (or over the chosen curve when
  // none is typed): 1 stored, 0 the name is in use (any letter case), -1
  // refused (no name and no curve chosen, or 20 curves already).
  int SaveCustomEq();
  // Deletes the chosen curve; the panel then shows curve 0, or preset 1
  // when none is left, and so does the headset.
  void DeleteCustomEq();

  // The audio core; null only while the page is being built.
  audio::HeadsetAudio* Audio() { return audio_.get(); }

 protected:
  // Loads the library and runs the start sequence.
  virtual void StartAudio();

 private:
  CHs6533Profiledata& HeadsetProfile();
  // The core's start sequence on the page's library (loaded again when
  // there was none).
  void RestartAudio();
  // The panels show the core's settings and what the driver serves.
  void ShowSound();
  void ShowAvailability();
  void ShowBands();
  void ShowVolumes();
  IVoicePanel* VoicePanel();
  IMagicPanel* MagicPanel();

  std::unique_ptr<audio::AudioLibrary> library_;
  std::unique_ptr<audio::HeadsetAudio> audio_;
};

}  // namespace korvath
