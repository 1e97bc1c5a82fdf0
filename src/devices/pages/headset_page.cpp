/*
 * Binds the headset's audio core (HeadsetAudio) to the voice and magic panels and to the surround
 * card, on top of the lit-accessory page. The constructor installs the LED stream and builds the
 * core over the headset profile, with a save callback into the accessory's profile store. Binding
 * the page, and each connected ReadDevice, runs RestartAudio (the library is loaded on first need
 * and then kept) and then ShowSound. The panel operations read the panels, have the core act, and
 * put back what the core ended with, so the panels follow the core rather than the reverse.
 */
#include "devices/pages/headset_page.h"

#include <QString>
#include <algorithm>

#include "devices/accessory/headset_leds.h"
#include "devices/headset_audio/headset_audio_core.h"
#include "devices/pages/voice_panel.h"
#include "profiles/headset_profile.h"
#include "ui/controls.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"

namespace korvath {
namespace {

using audio::kFlowMicrophone;
using audio::kFlowPlayback;

// A function-local static: one factory shared by every headset page, empty until a test sets one.
CMorvanixHS6533Device::AudioLibraryFactory& Factory() {
  static CMorvanixHS6533Device::AudioLibraryFactory factory;
  return factory;
}

QString FromStd(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

// The current factory is moved out before the new one is stored, so the caller gets it back to
// restore later. Pages that already hold a library keep it, since RestartAudio asks the factory
// only while library_ is null.
CMorvanixHS6533Device::AudioLibraryFactory CMorvanixHS6533Device::SetAudioLibraryFactory(
    AudioLibraryFactory factory) {
  AudioLibraryFactory previous = std::move(Factory());
  Factory() = std::move(factory);
  return previous;
}

// The save lambda captures this, so the core must not outlive the page; the destructor resets it.
CMorvanixHS6533Device::CMorvanixHS6533Device(const DeviceCoreOptions& options)
    : CLitAccessoryDevice(options, HeadsetTraits(), kLightPanelKind) {
  headset::InstallLedStream(Core(), this);
  // A failed save is told to the user by the store's file notices.
  audio_ =
      std::make_unique<audio::HeadsetAudio>(HeadsetProfile(), [this] { return Accessory().SaveProfile(); });
}

// Removes the LED stream first, the reverse of the constructor's order.
CMorvanixHS6533Device::~CMorvanixHS6533Device() {
  headset::RemoveLedStream(Core(), this);
  audio_.reset();  // before the library it calls
}

CHs6533Profiledata& CMorvanixHS6533Device::HeadsetProfile() {
  // The headset's traits make its core hold the headset profile.
  return *Accessory().HeadsetProfile();
}

IVoicePanel* CMorvanixHS6533Device::VoicePanel() {
  return FindVoicePanel(this);
}

IMagicPanel* CMorvanixHS6533Device::MagicPanel() {
  return FindMagicPanel(this);
}

void CMorvanixHS6533Device::InitDevicePanel() {
  CLitAccessoryDevice::InitDevicePanel();
  StartAudio();
}

void CMorvanixHS6533Device::StartAudio() {
  RestartAudio();
  ShowSound();
}

void CMorvanixHS6533Device::RestartAudio() {
  // An empty std::function tests false, so with no test factory the program's backend is used.
  // Once loaded, the library is reused by every later restart.
  if (!library_) library_ = Factory() ? Factory()() : audio::LoadAudioLibrary();
  audio_->Start(library_.get());
}

int CMorvanixHS6533Device::ReadDevice() {
  const int result = CLitAccessoryDevice::ReadDevice();  // the profile is loaded again there
  // Not connected: the base's result passes through, and the core keeps its old settings with no
  // restart.
  if (!Core().Channel().IsConnected()) return result;
  audio_->LoadFromProfile();
  RestartAudio();
  ShowSound();
  return result;
}

// Returns 1 whatever the base returned.
int CMorvanixHS6533Device::ReloadProfile() {
  CLitAccessoryDevice::ReloadProfile();
  audio_->LoadFromProfile();
  // What the driver holds wins over the profile, as at connect: the panels
  // never show a level the sound card does not have.
  audio_->ReadAudioState();
  return 1;
}

int CMorvanixHS6533Device::RefreshPanel() {
  CLitAccessoryDevice::RefreshPanel();
  ShowSound();
  return 1;
}

int CMorvanixHS6533Device::LoadFactoryProfile() {
  Accessory().LoadFactoryProfile();
  audio_->LoadFromProfile();
  // RefreshPanel is virtual, so an override in a derived class also runs; it ends in ShowSound.
  RefreshPanel();
  return 1;
}

// ---- showing

void CMorvanixHS6533Device::ShowSound() {
  // The magic panel is filled first, then the voice panel, then bands, volumes and availability.
  // Each panel is skipped when the page lacks it.
  const HeadsetAudioSettings& record = audio_->Record();
  if (IMagicPanel* magic = MagicPanel()) {
    magic->SetVoiceEnabled(record.magicEnable != 0);
    magic->SelectVoice(record.magicType);
  }
  if (IVoicePanel* voice = VoicePanel()) {
    voice->SetMicIn(record.micInSelect != 0);
    voice->SetMicInLevel(record.micInValue);
    voice->SetMicMonitor(record.micMonitorSelect != 0);
    voice->SetMicMonitorLevel(record.micMonitorValue);
    voice->SelectEqPreset(record.eqType);
    // The custom list is rebuilt from empty so entries never pile up. The selection is set only
    // after filling, so its index is valid.
    voice->RemoveAllEq();
    for (const std::wstring& name : audio_->CustomNames()) voice->AddEqName(QString::fromStdWString(name));
    voice->SelectEq(audio_->CustomSelection());
    voice->EnableCustomEqLayout(record.eqType == kEqTypeCustom);
  }
  ShowBands();
  ShowVolumes();
  ShowAvailability();
}

void CMorvanixHS6533Device::ShowBands() {
  IVoicePanel* voice = VoicePanel();
  if (!voice) return;
  for (int band = 0; band < kEqBandCount; ++band)
    voice->SetBand(band, audio_->Bands()[static_cast<size_t>(band)]);
}

void CMorvanixHS6533Device::ShowVolumes() {
  IVoicePanel* voice = VoicePanel();
  if (!voice) return;
  // Two passes: microphone (false), then monitor (true).
  for (bool monitor : {false, true}) {
    const audio::VolumeTexts& texts = monitor ? audio_->MonitorVolume() : audio_->MicVolume();
    voice->ShowVolume(monitor, FromStd(texts.current), FromStd(texts.min), FromStd(texts.max),
                      FromStd(texts.step));
  }
}

void CMorvanixHS6533Device::ShowAvailability() {
  // Why a group cannot be used: no library, no sound card for its flow, or
  // a driver that does not serve it; empty when it can.
  auto reason = [this](int32_t flow, uint32_t feature) -> QString {
    if (!audio_->Loaded()) return QStringLiteral("voice_reason_no_driver");
    if (!audio_->HasDevice(flow)) return QStringLiteral("voice_reason_no_card");
    if (!audio_->Supports(flow, feature)) return QStringLiteral("voice_reason_not_supported");
    return {};
  };
  if (IVoicePanel* voice = VoicePanel()) {
    voice->SetAvailability(SoundGroup::kEqualizer, reason(kFlowPlayback, audio::kFeatureEqualizer));
    voice->SetAvailability(SoundGroup::kMicrophone, reason(kFlowMicrophone, audio::kFeatureMicVolume));
    voice->SetAvailability(SoundGroup::kMonitor, reason(kFlowMicrophone, audio::kFeatureMonitor));
  }
  if (IMagicPanel* magic = MagicPanel())
    magic->SetAvailability(reason(kFlowMicrophone, audio::kFeatureVoiceChanger));
  // The surround card: this program sets no surround of its own, so its
  // switch is never offered; the notice says why.
  QString surround = reason(kFlowPlayback, audio::kFeatureSurround);
  // The surround option ends disabled in every case. With nothing missing, the tip is
  // "virtual_reason_driver".
  if (surround.isEmpty()) surround = QStringLiteral("virtual_reason_driver");
  const QString tip = CResourceManager::GetInstance().GetText(surround);
  if (CControlUI* option =
          CPaintManagerUI::FindSubControlByName(this, QStringLiteral("virtual_surround_option"))) {
    option->SetEnabled(false);
    option->SetToolTip(tip);
  }
  if (CControlUI* notice =
          CPaintManagerUI::FindSubControlByName(this, QStringLiteral("virtual_notice_text"))) {
    notice->SetText(tip);
    notice->SetVisible(true);
  }
}

// ---- the sound panels' operations

void CMorvanixHS6533Device::ToggleVoiceChanger() {
  IMagicPanel* magic = MagicPanel();
  if (!magic) return;
  // The switch already shows the user's click, so its state is read and both the layout and the
  // core follow it.
  const bool enabled = magic->IsVoiceEnabled();
  magic->EnableVoiceLayout(enabled);
  audio_->ToggleVoiceChanger(enabled);
}

void CMorvanixHS6533Device::SetVoiceChanger(int voice) {
  if (IMagicPanel* magic = MagicPanel()) magic->SelectVoice(voice);
  audio_->SetVoiceChanger(voice);
}

void CMorvanixHS6533Device::SelectEqType(int type) {
  IVoicePanel* voice = VoicePanel();
  // A type outside the first-preset..custom range changes nothing. The panel's custom selection
  // goes along, so type 13 can apply that curve. ShowBands then shows the gains the core set.
  if (!voice || type < kEqTypeFirstPreset || type > kEqTypeCustom) return;
  voice->SelectEqPreset(type);
  voice->EnableCustomEqLayout(type == kEqTypeCustom);
  audio_->SelectEqType(type, voice->GetEqSelection());
  ShowBands();
}

void CMorvanixHS6533Device::SetEqBand(int band) {
  IVoicePanel* voice = VoicePanel();
  if (!voice || band < 0 || band >= kEqBandCount) return;
  const int value = voice->GetBand(band);
  // The panel turns to the user's own curve, with none of the stored ones
  // chosen, before the band reaches the headset.
  const bool turned = audio_->BeginCustomBands();
  if (turned || voice->GetEqPreset() != kEqTypeCustom) {
    voice->SelectEqPreset(kEqTypeCustom);
    voice->SelectEq(-1);
    voice->EnableCustomEqLayout(true);
  }
  audio_->SetEqBand(band, value);
}

void CMorvanixHS6533Device::SetMicLevel() {
  IVoicePanel* voice = VoicePanel();
  if (!voice) return;
  // A refused write sets the slider back to the record's stored level. ShowVolumes refreshes the
  // texts either way.
  if (!audio_->SetMicLevel(voice->GetMicInLevel())) voice->SetMicInLevel(audio_->Record().micInValue);
  ShowVolumes();
}

void CMorvanixHS6533Device::SetMonitorLevel() {
  IVoicePanel* voice = VoicePanel();
  if (!voice) return;
  if (!audio_->SetMonitorLevel(voice->GetMicMonitorLevel()))
    voice->SetMicMonitorLevel(audio_->Record().micMonitorValue);
  ShowVolumes();
}

void CMorvanixHS6533Device::ToggleMicMute() {
  audio_->ToggleMicMute();
  // The switch shows the inverse of the core's mute state after the toggle, so a refused toggle
  // leaves it as it was.
  if (IVoicePanel* voice = VoicePanel()) voice->SetMicIn(!audio_->MicMuted());
}

void CMorvanixHS6533Device::ToggleMonitorMute() {
  audio_->ToggleMonitorMute();
  if (IVoicePanel* voice = VoicePanel()) voice->SetMicMonitor(!audio_->MonitorMuted());
}

void CMorvanixHS6533Device::ApplyCustomEq() {
  IVoicePanel* voice = VoicePanel();
  if (!voice) return;
  if (audio_->ApplyCustomEq(voice->GetEqSelection())) ShowBands();
}

int CMorvanixHS6533Device::SaveCustomEq() {
  IVoicePanel* voice = VoicePanel();
  if (!voice) return -1;
  // Spaces alone are no name.
  const QString name = voice->GetEqName().trimmed();
  EqBands gains{};
  for (int band = 0; band < kEqBandCount; ++band) gains[static_cast<size_t>(band)] = voice->GetBand(band);
  const audio::SaveCustomEqResult saved =
      audio_->SaveCustomEq(name.toStdWString(), gains, voice->GetEqSelection());
  // Only a result of 1 with a new name adds a list entry. Saving over the chosen curve adds
  // nothing, and 0 or -1 leave the panel as it was.
  if (saved.result == 1 && !name.isEmpty()) {
    voice->AddEqName(name);
    voice->SelectEq(saved.selection);  // which empties the name edit
  }
  return saved.result;
}

void CMorvanixHS6533Device::DeleteCustomEq() {
  IVoicePanel* voice = VoicePanel();
  if (!voice) return;
  const int selection = voice->GetEqSelection();
  // A selection of -1 means no curve is chosen, so nothing is deleted.
  if (selection < 0) return;
  const audio::DeleteCustomEqResult deleted = audio_->DeleteCustomEq(selection);
  if (!deleted.removed) return;
  // The entry leaves the panel only after the core removed it. The panel then shows the preset,
  // selection, layout and bands the core returned.
  voice->RemoveEqAt(selection);
  voice->SelectEqPreset(deleted.eqType);
  voice->SelectEq(deleted.selection);
  voice->EnableCustomEqLayout(deleted.customLayoutEnabled);
  for (int band = 0; band < kEqBandCount; ++band)
    voice->SetBand(band, deleted.bands[static_cast<size_t>(band)]);
}

}  // namespace korvath
