/*
 * Builds an accessory's device work from its traits and runs reads, profile loads and lighting
 * writes through the session, the profile binding and the lighting state. Each load ends in
 * SyncPreview, which hands the preview thread the new on-board state and effect steps.
 */
#include "devices/accessory/accessory_core.h"

namespace korvath {

AccessoryTraits PadTraits() {
  return {15, "MP 设备同步线程设定退出"};
}

AccessoryTraits HeadsetTraits() {
  return {13, "HS 设备同步线程设定退出",
          []() -> std::unique_ptr<CBasicProfiledata> { return std::make_unique<CHs6533Profiledata>(); }};
}

namespace {

std::unique_ptr<CBasicProfiledata> MakeProfile(const AccessoryTraits& traits) {
  // A null factory, or one that returns null, falls back to the common profile class, so profile_
  // is never null.
  std::unique_ptr<CBasicProfiledata> profile = traits.makeProfile ? traits.makeProfile() : nullptr;
  return profile ? std::move(profile) : std::make_unique<CBasicProfiledata>();
}

}  // namespace

AccessoryCore::AccessoryCore(DeviceCore& core, const AccessoryTraits& traits)
    : core_(core),
      profile_(MakeProfile(traits)),
      session_(core, traits.listenerExitTrace),
      preview_(core, traits.ledCount, accessory::PairsWithin(traits.ledCount)) {}

AccessoryCore::~AccessoryCore() {
  // The preview thread stops before the listeners.
  preview_.Stop();
  session_.StopListeners();
}

int AccessoryCore::ReadDevice() {
  if (!core_.Channel().IsConnected()) return kResultNoReply;
  // The information block is read inside a bracket and kept, not used.
  const int info = session_.WriteSequence(false, [this] { return session_.RefreshInfoLocked(); });
  // The read-back brings the firmware's bytes that every write carries back;
  // the effect codes must be known to read its effect.
  binding_.LoadNameLists();
  const int readBack = ReadOnboardState();
  ReloadProfile();
  // The read-back runs even when the information bracket failed; its failure is returned only if
  // the bracket succeeded.
  return info != kResultOk ? info : readBack;
}

int AccessoryCore::ReadOnboardState() {
  const int result = light_.ReadBack(binding_.EffectCodes());
  SyncPreview();
  return result;
}

void AccessoryCore::ReloadProfile() {
  binding_.Reload();
  // The state takes the record the binding has just loaded, and only then is the preview resynced.
  light_.TakeLight(core_.GetLightRecord());
  SyncPreview();
}

void AccessoryCore::LoadFactoryProfile() {
  binding_.LoadFactory();
  light_.TakeLight(core_.GetLightRecord());
  SyncPreview();
}

void AccessoryCore::LoadLightState() {
  binding_.LoadLightState();
  light_.TakeLight(core_.GetLightRecord());
  SyncPreview();
}

int AccessoryCore::WriteSettings(int profile) {
  return light_.Write(profile, binding_.EffectCodes(), core_.GetLightRecord());
}

CompanionCode AccessoryCore::ApplyCompanionCode(uint16_t code, bool /*cable*/) {
  CompanionCode what;
  if (code == kCodeSettingsChanged) {
    what.kind = CompanionKind::kSettingsChanged;
  } else if (code == kCodeCounted) {
    // The count wraps at kCountedWrap: after 3, the next counted report gives 0.
    counted_ = (counted_ + 1) % kCountedWrap;
  }
  // Any other code returns the CompanionCode as default-constructed.
  return what;
}

void AccessoryCore::SyncPreview() {
  preview_.SetLight(accessory::PreviewLight(light_.State()));
  preview_.SetEffectSteps(binding_.EffectSteps());
}

}  // namespace korvath
