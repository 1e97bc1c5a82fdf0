/*
 * Keeps one mouse's view of its on-board state in step with its profile file, its preview lighting
 * and the device itself. Reads go through the device's command channel: key tables rebuild the
 * slot map, and the settings block of the active profile feeds the light record, the active stage
 * and the preview. Writes build a settings block, key table, macro set or shooting-table image
 * from the profile and run it as a session write sequence. Companion codes from the device update
 * the cached profile and stage, or start the reactive preview effect.
 */
#include "devices/mouse/mouse_core.h"

#include <algorithm>

#include "common/paths.h"
#include "common/trace.h"
#include "devices/lighting_engine.h"
#include "profiles/json_access.h"
#include "profiles/json_store.h"
#include "profiles/profile_list.h"

namespace korvath {
namespace {

constexpr const char* kListenerExit = "MS 设备同步线程设定退出";

}  // namespace

// Every key slot starts as kNoSlot until a key table has been read.
MouseCore::MouseCore(DeviceCore& core) : core_(core), session_(core, kListenerExit) {
  slots_.fill(kNoSlot);
}

MouseCore::~MouseCore() {
  StopListeners();
}

// ---- reads

int MouseCore::ReadDevice() {
  // The slot map is rebuilt only on success. On failure the previous map stays.
  const int result = session_.ReadKeyTables(false);
  if (result == kResultOk) slots_ = BuildKeySlotMap(session_.KeyTable(), session_.Info().KeySlotCount());
  return result;
}

// With no connected channel, the cached block and active profile are reused, and the light record,
// stage, profile file and preview are still refreshed from them.
int MouseCore::ReadOnboardState() {
  previousOnboard_ = onboard_;
  MouseSettingsBlock block = onboard_;
  int active = activeProfile_;
  CommandChannel& channel = core_.Channel();
  if (channel.IsConnected()) {
    // The command lock is held across the link check and both reads, so no other command runs
    // between reading the profile number and reading its block.
    std::lock_guard<std::recursive_mutex> command(channel.commandLock);
    if (!session_.LinkCheck()) return kResultNoReply;
    uint8_t profile = 0;
    // The single byte at address 0 gives the active profile, which selects the block address
    // active × kProfileStride.
    int result = channel.ReadMemory(&profile, 1, 0);
    if (result != kResultOk) return result;
    active = profile;
    result = channel.ReadMemory(block.data(), static_cast<uint16_t>(block.size()),
                                static_cast<uint16_t>(active * kProfileStride));
    if (result != kResultOk) return result;
    // Byte 1 arrives as the device's effect code and is stored as an index into the binding's
    // effect codes.
    block[1] = EffectIndexOf(block[1], binding_.EffectCodes());
    block[9] = 0;
  }
  // Byte 0 always carries the active profile, whether it was read or cached.
  block[0] = static_cast<uint8_t>(active);
  onboard_ = block;
  activeProfile_ = active;
  const LightRecord light = LightFromSettingsBlock(block, core_.GetLightRecord());
  core_.SetLightRecord(light);
  // A stage byte at or above kStageCount leaves the profile's active stage unchanged.
  if (block[12] < kStageCount) profile_.SetActiveStage(block[12]);
  profile_.SetLightInfo(light);
  profile_.Save();
  SyncPreview();
  return kResultOk;
}

// ---- the profile

void MouseCore::ReloadProfile() {
  // The preview is restarted only when the reload reports true, but it always takes the current
  // light record.
  if (binding_.Reload()) ClearPreview();
  SyncPreview();
  stages_ = profile_.GetDpiStages();
  if (stages_.size() > static_cast<size_t>(kStageCount)) stages_.resize(kStageCount);
  system_ = profile_.GetMouseSystemSettings();
  // Values out of range were clamped as they were read (positions also to
  // this mouse's highest, once known): the file gets what the page shows.
  if (json::Member(profile_.profile(), "DPIStages").isNull()) return;
  const int highest = Info().HighestPosition();
  // A highest position of 0 or less means the limit is not yet known, so stages keep their values.
  if (highest > 0)
    for (DpiStage& stage : stages_) {
      stage.dpiX = static_cast<uint16_t>(std::min<int>(stage.dpiX, highest));
      stage.dpiY = static_cast<uint16_t>(std::min<int>(stage.dpiY, highest));
    }
  const Json::Value before = profile_.profile();
  profile_.SetDpiStages(stages_);
  profile_.SetActiveStage(profile_.GetActiveStage());
  // Compared as text: a parsed 3 and a written 3 differ in jsoncpp's type.
  if (StyledJsonText(profile_.profile()) != StyledJsonText(before)) profile_.Save();
}

void MouseCore::LoadFactoryProfile() {
  // An empty path loads the factory slot and writes nothing; the save then
  // makes the factory values the current profile's.
  if (binding_.LoadFactory()) ClearPreview();
  SyncPreview();
  stages_ = profile_.GetDpiStages();
  if (stages_.size() > static_cast<size_t>(kStageCount)) stages_.resize(kStageCount);
  system_ = profile_.GetMouseSystemSettings();
}

void MouseCore::LoadLightState() {
  if (binding_.LoadLightState()) ClearPreview();
  SyncPreview();
}

void MouseCore::ClearPreview() {
  preview_.Restart();
}

void MouseCore::SyncPreview() {
  const LightRecord light = core_.GetLightRecord();
  preview_.SetLight(EngineLight{light.mode, light.brightness, light.speed, light.direction, light.multicolour,
                                light.red, light.green, light.blue});
  preview_.SetEffectSteps(binding_.EffectSteps());
}

void MouseCore::SetStageList(std::vector<DpiStage> stages) {
  if (stages.size() > static_cast<size_t>(kStageCount)) stages.resize(kStageCount);
  stages_ = stages;
  profile_.SetDpiStages(stages_);
}

void MouseCore::SetActiveStage(int stage) {
  profile_.SetActiveStage(stage);
}

void MouseCore::SetSystemSettings(const MouseSystemSettings& settings) {
  system_ = settings;
  profile_.SetMouseSystemSettings(settings);
}

// ---- writes

MouseSettingsBlock MouseCore::BuildSettings(int byte0, int byte59, int screenWidth, int screenHeight) {
  SettingsSource source;
  source.stages = profile_.GetDpiStages();
  source.system = profile_.GetMouseSystemSettings();
  source.activeStage = profile_.GetActiveStage();
  source.light = profile_.GetLightInfo();
  source.corrections = profile_.GetCorrections();
  source.effectCodes = binding_.EffectCodes();
  source.byte0 = static_cast<uint8_t>(byte0);
  source.byte59 = static_cast<uint8_t>(byte59);
  // Clamping before narrowing keeps large sizes at 65535 instead of wrapping them. For example,
  // 70000 becomes 65535.
  source.screenWidth = static_cast<uint16_t>(std::clamp(screenWidth, 0, 0xFFFF));
  source.screenHeight = static_cast<uint16_t>(std::clamp(screenHeight, 0, 0xFFFF));
  return BuildSettingsBlock(source);
}

int MouseCore::WriteSettings(int profile, int byte0, int byte59, int screenWidth, int screenHeight) {
  CommandChannel& channel = core_.Channel();
  // The write address is 16-bit, so a profile whose block would end beyond 0xFFFF is refused, with
  // the same result as a disconnected channel.
  if (!channel.IsConnected() || profile < 0 || profile * kProfileStride + kSettingsWriteSize > 0xFFFF)
    return kResultNoReply;
  const MouseSettingsBlock block = BuildSettings(byte0, byte59, screenWidth, screenHeight);
  return session_.WriteSequence(false, [&] {
    return channel.WriteMemory(block.data(), kSettingsWriteSize,
                               static_cast<uint16_t>(profile * kProfileStride));
  });
}

// Collects the macros that the key list uses, given the current slot map and the binding's macro
// count.
UsedMacroList MouseCore::CollectUsedMacros() {
  return UsedMacros(binding_.GetKeyList(), slots_, binding_.MacroCount());
}

int MouseCore::WriteKeyTable(int page, const std::vector<KeyListEntry>& keys) {
  // The slot map is rebuilt from the table the session passes in, before that table is merged with
  // the key list.
  return session_.WriteKeyTable(page, [&](const std::vector<uint8_t>& table) {
    // The map follows the table that goes back (read again when stale).
    slots_ = BuildKeySlotMap(table, session_.Info().KeySlotCount());
    return KeyTableForWrite(table, keys, slots_, binding_.MacroCount());
  });
}

int MouseCore::UploadMacros(const UsedMacroList& macros) {
  return session_.UploadMacros(UserFolder(), macros);
}

int MouseCore::UploadShootTables() {
  CommandChannel& channel = core_.Channel();
  if (!channel.IsConnected()) return kResultNoReply;
  std::vector<std::vector<MacroEvent>> tables;
  const std::filesystem::path folder = UserFolder();
  // Each of the kShootTableCount tables is read from its own file. Without a user folder every
  // table is empty.
  for (int k = 0; k < static_cast<int>(kShootTableCount); ++k)
    tables.push_back(folder.empty() ? std::vector<MacroEvent>{} : ReadEventFile(ShootFilePath(folder, k)));
  const std::optional<std::vector<uint8_t>> image = BuildTableImage(tables);
  // When no image can be built, nothing is sent and the call fails with kResultBadRequest.
  if (!image) {
    Trace("device", "shooting tables beyond 65535 bytes, not written");
    return kResultBadRequest;
  }
  // 0x17 takes no lock of its own: the whole sequence runs under the session's.
  return session_.WriteSequence(
      true, [&] { return channel.WriteShootImage(image->data(), static_cast<uint16_t>(image->size())); });
}

CompanionCode MouseCore::ApplyCompanionCode(uint16_t code, bool cable) {
  CompanionCode what = ClassifyCompanionCode(code, cable);
  const bool connected = core_.Channel().IsConnected();
  switch (what.kind) {
    // Handled even without a connected channel, because it only drives the preview.
    case CompanionKind::kButtonPressed:
      // Every LED of the reactive effect starts rising (other effects ignore it).
      SyncPreview();
      preview_.ButtonPressed();
      break;
    case CompanionKind::kProfileSwitched:
      // When disconnected, profile and stage codes change nothing and a default result is
      // returned.
      if (!connected) return {};
      activeProfile_ = what.profile;
      onboard_[0] = static_cast<uint8_t>(what.profile);
      break;
    case CompanionKind::kStageSwitched:
      if (!connected) return {};
      activeProfile_ = what.profile;
      onboard_[0] = static_cast<uint8_t>(what.profile);
      onboard_[12] = static_cast<uint8_t>(what.stage);
      // Bytes 0 and 12 of the cached block always follow the code, but the profile file is updated
      // and saved only for a stage below kStageCount.
      if (what.stage < kStageCount) {
        profile_.SetActiveStage(what.stage);
        profile_.Save();
      }
      break;
    case CompanionKind::kSettingsChanged:
    case CompanionKind::kIgnored:
      break;
  }
  return what;
}

}  // namespace korvath
