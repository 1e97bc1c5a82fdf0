#include "devices/mouse/mouse_core.h"

#include <algorithm>
#include <tuple>

#include "common/paths.h"
#include "common/trace.h"
#include "device_link/hid/hid.h"
#include "devices/lighting_engine.h"
#include "profiles/json_access.h"
#include "profiles/json_store.h"
#include "profiles/profile_list.h"

namespace korvath {
namespace {

constexpr const char* kListenerExit = "MS 设备同步线程设定退出";

}  // namespace

MouseCore::MouseCore(DeviceCore& core) : core_(core) {
  slots_.fill(kNoSlot);
}

MouseCore::~MouseCore() {
  StopListeners();
}

std::filesystem::path MouseCore::UserFolder() const {
  // Only named here: reading must not create folders; writers that need
  // the folder (profiles, macros) create it themselves.
  const std::string& type = core_.GetTypeName();
  return IsSafeFileId(type) ? UserDataRoot() / type : std::filesystem::path();
}

// ---- link

bool MouseCore::LinkCheck() {
  CommandChannel& channel = core_.Channel();
  if (!channel.IsConnected()) return false;
  return channel.wireless.load() == 0 || channel.QueryLink();
}

int MouseCore::IsLinked() {
  return core_.IsReceiverMode() && core_.Channel().QueryLink() ? 1 : 0;
}

std::string MouseCore::CurrentPath() const {
  CommandChannel& channel = core_.Channel();
  return channel.wireless.load() != 0 ? channel.receiver.path() : channel.cable.path();
}

// ---- reads

int MouseCore::ReadDevice() {
  CommandChannel& channel = core_.Channel();
  if (!channel.IsConnected()) return kResultNoReply;
  std::lock_guard<std::recursive_mutex> command(channel.commandLock);
  if (!LinkCheck()) return kResultNoReply;
  const int result = core_.ReadKeyTableSequence(false);
  if (result != kResultOk) return result;
  info_.bytes = core_.InfoBlock();
  table_ = core_.KeyTable();
  tablePath_ = CurrentPath();
  slots_ = BuildKeySlotMap(table_, info_.KeySlotCount());
  return kResultOk;
}

int MouseCore::RefreshInfoLocked() {
  if (!LinkCheck()) return kResultNoReply;
  DeviceInfoBlock info;
  const int result = core_.Channel().ReadDeviceInfo(info.bytes.data());
  if (result == kResultOk) info_ = info;
  return result;
}

int MouseCore::ReadTableLocked() {
  CommandChannel& channel = core_.Channel();
  const unsigned size = 3u * static_cast<unsigned>(info_.KeySlotCount());
  if (!channel.SetTotalSize(static_cast<uint16_t>(std::min(size, 0xFFFFu)))) return kResultBadRequest;
  std::vector<uint8_t> table(kMaxTotalSize, 0);
  const int result = channel.ReadKeyTable(table.data());
  if (result != kResultOk) return result;
  table.resize(size);
  table_ = std::move(table);
  tablePath_ = CurrentPath();
  slots_ = BuildKeySlotMap(table_, info_.KeySlotCount());
  return kResultOk;
}

int MouseCore::ReadOnboardState() {
  previousOnboard_ = onboard_;
  MouseSettingsBlock block = onboard_;
  int active = activeProfile_;
  CommandChannel& channel = core_.Channel();
  if (channel.IsConnected()) {
    std::lock_guard<std::recursive_mutex> command(channel.commandLock);
    if (!LinkCheck()) return kResultNoReply;
    uint8_t profile = 0;
    int result = channel.ReadMemory(&profile, 1, 0);
    if (result != kResultOk) return result;
    active = profile;
    result = channel.ReadMemory(block.data(), static_cast<uint16_t>(block.size()),
                                static_cast<uint16_t>(active * kProfileStride));
    if (result != kResultOk) return result;
    block[1] = EffectIndexOf(block[1], effectCodes_);
    block[9] = 0;
  }
  block[0] = static_cast<uint8_t>(active);
  onboard_ = block;
  activeProfile_ = active;
  const LightRecord light = LightFromSettingsBlock(block, core_.GetLightRecord());
  core_.SetLightRecord(light);
  if (block[12] < kStageCount) profile_.SetActiveStage(block[12]);
  profile_.SetLightInfo(light);
  profile_.Save();
  return kResultOk;
}

// ---- the profile

void MouseCore::SetProfilePaths() {
  const std::filesystem::path folder = UserFolder();
  std::string id = core_.GetProfileId();
  // The profile list's selected profile; the list and "profile1" are made on
  // first use, so changes always have a document to be saved in.
  if (id.empty()) id = EnsureProfileList(folder, core_.DefaultProfilePath());
  profile_.SetProfilePath(ProfileDocumentPath(folder, id));
  profile_.SetDefaultPath(core_.DefaultProfilePath());
  profile_.SetLightConfigPath(LightConfigPath(folder, core_.GetLightConfigName()));
}

void MouseCore::ReloadProfile() {
  SetProfilePaths();
  profile_.LoadProfile(profile_.GetProfilePath());
  keys_ = profile_.GetKeyList();
  LoadLightState();
  stages_ = profile_.GetDpiStages();
  if (stages_.size() > static_cast<size_t>(kStageCount)) stages_.resize(kStageCount);
  system_ = profile_.GetMouseSystemSettings();
  // Values out of range were clamped as they were read (positions also to
  // this mouse's highest, once known): the file gets what the page shows.
  if (json::Member(profile_.profile(), "DPIStages").isNull()) return;
  const int highest = info_.HighestPosition();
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
  SetProfilePaths();
  profile_.LoadProfile({});
  keys_ = profile_.GetKeyList();
  LoadLightState();
  stages_ = profile_.GetDpiStages();
  if (stages_.size() > static_cast<size_t>(kStageCount)) stages_.resize(kStageCount);
  system_ = profile_.GetMouseSystemSettings();
  profile_.Save();
}

void MouseCore::LoadNameLists() {
  macroNames_.clear();
  const std::filesystem::path folder = UserFolder();
  if (!folder.empty())
    for (const MacroEntry& entry : ReadMacroList(folder / "macro.config")) macroNames_.push_back(entry.name);
  effectCodes_.clear();
  const Json::Value lights = JsonFileStore().ReadJsonFile(DefaultDataDir() / "default_light.json");
  const Json::Value& row = json::Element(json::Member(lights, "DefaultLightName"), core_.GetPanelKind());
  for (uint32_t i = 0; i < json::ArraySize(row); ++i)
    effectCodes_.push_back(json::AsByte(json::Member(json::Element(row, i), "value")));
}

void MouseCore::LoadLightState() {
  LightRecord light = profile_.GetLightInfo();
  light.brightness = ClampLevel(light.brightness);
  light.speed = ClampLevel(light.speed);
  const LightRecord before = core_.GetLightRecord();
  core_.SetLightRecord(light);
  if (before.mode != light.mode) preview_.assign(preview_.size(), PreviewLed{});
  core_.SetLightList(profile_.GetLightList());
  effectSteps_ = profile_.GetLightEffects();
}

void MouseCore::SetLightRecord(const LightRecord& record) {
  core_.SetLightRecord(record);
  profile_.SetLightInfo(record);
}

void MouseCore::SetKeyList(const std::vector<KeyListEntry>& keys) {
  keys_ = keys;
  profile_.SetKeyList(keys_);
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
  source.effectCodes = effectCodes_;
  source.byte0 = static_cast<uint8_t>(byte0);
  source.byte59 = static_cast<uint8_t>(byte59);
  source.screenWidth = static_cast<uint16_t>(std::clamp(screenWidth, 0, 0xFFFF));
  source.screenHeight = static_cast<uint16_t>(std::clamp(screenHeight, 0, 0xFFFF));
  return BuildSettingsBlock(source);
}

int MouseCore::WriteSettings(int profile, int byte0, int byte59, int screenWidth, int screenHeight) {
  CommandChannel& channel = core_.Channel();
  if (!channel.IsConnected() || profile < 0 || profile * kProfileStride + kSettingsWriteSize > 0xFFFF)
    return kResultNoReply;
  const MouseSettingsBlock block = BuildSettings(byte0, byte59, screenWidth, screenHeight);
  std::lock_guard<std::recursive_mutex> command(channel.commandLock);
  return WriteBracketed([&] {
    return channel.WriteMemory(block.data(), kSettingsWriteSize,
                               static_cast<uint16_t>(profile * kProfileStride));
  });
}

int MouseCore::WriteBracketed(const std::function<int()>& write) {
  CommandChannel& channel = core_.Channel();
  if (!LinkCheck()) return kResultNoReply;
  int result = channel.BeginWrite();
  if (result != kResultOk) return result;
  if (!LinkCheck()) return kResultNoReply;
  result = write();
  if (result != kResultOk) return result;
  if (!LinkCheck()) return kResultNoReply;
  return channel.EndWrite();
}

int MouseCore::MacroCount() const {
  const std::filesystem::path folder = UserFolder();
  return folder.empty() ? 0 : static_cast<int>(ReadMacroList(folder / "macro.config").size());
}

UsedMacroList MouseCore::CollectUsedMacros() {
  return UsedMacros(keys_, slots_, MacroCount());
}

int MouseCore::WriteKeyTable(int page, const std::vector<KeyListEntry>& keys) {
  CommandChannel& channel = core_.Channel();
  if (page != 0) return kResultBadRequest;
  if (!channel.IsConnected()) return kResultNoReply;
  std::lock_guard<std::recursive_mutex> command(channel.commandLock);
  int result = RefreshInfoLocked();
  if (result != kResultOk) return result;
  // Only a table read from this mouse on this connection may go back to it:
  // anything else would overwrite its slots with stale or empty codes.
  if (table_.empty() || tablePath_ != CurrentPath() || table_.size() != 3u * info_.KeySlotCount()) {
    result = ReadTableLocked();
    if (result != kResultOk) return result;
  }
  if (!channel.SetTotalSize(static_cast<uint16_t>(table_.size()))) return kResultBadRequest;
  std::vector<uint8_t> table = KeyTableForWrite(table_, keys, slots_, MacroCount());
  table.resize(kMaxTotalSize, 0);  // the channel sends totalSize bytes of it
  return WriteBracketed([&] { return channel.WriteKeyTable(table.data(), page); });
}

int MouseCore::UploadMacros(const UsedMacroList& macros) {
  if (macros.empty()) return 0;
  const std::filesystem::path folder = UserFolder();
  const std::vector<MacroEntry> entries =
      folder.empty() ? std::vector<MacroEntry>{} : ReadMacroList(folder / "macro.config");
  if (entries.empty()) return 0;
  CommandChannel& channel = core_.Channel();
  if (!channel.IsConnected()) return -1;
  std::lock_guard<std::recursive_mutex> command(channel.commandLock);
  if (RefreshInfoLocked() != kResultOk) return -1;
  std::vector<std::vector<MacroEvent>> tables;
  std::vector<size_t> counts;
  for (int index : macros) {
    const bool known = index >= 0 && static_cast<size_t>(index) < entries.size();
    tables.push_back(known
                         ? ReadEventFile(FileForId(folder, entries[static_cast<size_t>(index)].guid, ".mac"))
                         : std::vector<MacroEvent>{});
    counts.push_back(tables.back().size());
  }
  const size_t size = ImageSize(counts);
  const size_t capacity = info_.MacroCapacity();
  if (size > capacity) return static_cast<int>((size - capacity) / 4 + 1);
  const std::optional<std::vector<uint8_t>> image = BuildTableImage(tables);
  if (!image) return -1;
  const int result = WriteBracketed(
      [&] { return channel.WriteMacroImage(image->data(), static_cast<uint16_t>(image->size())); });
  return result == kResultOk ? 0 : -1;
}

int MouseCore::UploadShootTables() {
  CommandChannel& channel = core_.Channel();
  if (!channel.IsConnected()) return kResultNoReply;
  std::vector<std::vector<MacroEvent>> tables;
  const std::filesystem::path folder = UserFolder();
  for (int k = 0; k < static_cast<int>(kShootTableCount); ++k)
    tables.push_back(folder.empty() ? std::vector<MacroEvent>{} : ReadEventFile(ShootFilePath(folder, k)));
  const std::optional<std::vector<uint8_t>> image = BuildTableImage(tables);
  if (!image || image->size() > kShootCapacity) {
    Trace("device", "shooting tables too large for the mouse, not written");
    return kResultBadRequest;
  }
  // 0x17 takes no lock of its own: the whole sequence runs under ours.
  std::lock_guard<std::recursive_mutex> command(channel.commandLock);
  const int result = RefreshInfoLocked();
  if (result != kResultOk) return result;
  return WriteBracketed(
      [&] { return channel.WriteShootImage(image->data(), static_cast<uint16_t>(image->size())); });
}

bool MouseCore::RepairMacroKeys() {
  LoadNameLists();
  const size_t count = macroNames_.size();
  bool changed = false;
  for (KeyListEntry& key : keys_)
    if (IsMacroItem(key.current) && key.current.data1 >= count) {
      key.current = key.defaults;
      changed = true;
    }
  if (changed) profile_.SetKeyList(keys_);
  return changed;
}

int MouseCore::PollPowerStatus(bool suspended) {
  CommandChannel& channel = core_.Channel();
  if (suspended || !channel.IsConnected()) return kResultNoReply;
  std::lock_guard<std::recursive_mutex> command(channel.commandLock);
  if (!LinkCheck()) return kResultNoReply;
  PowerReport report{};
  const int result = channel.ReadBlock(report.data(), kPowerReportSize, 0);
  if (result != kResultOk) return result;
  report[3] = channel.wireless.load() != 0 ? 1 : 0;
  power_ = report;
  return kResultOk;
}

// ---- companion

bool MouseCore::AttachCompanion(const std::string& path, bool receiver, CodeSink sink) {
  CommandChannel& companion = core_.Companion();
  std::unique_ptr<CompanionListener>& listener = receiver ? receiverListener_ : cableListener_;
  if (listener) listener->Stop();
  HidCollection& collection = receiver ? companion.receiver : companion.cable;
  bool opened = false;
  {
    std::lock_guard<std::recursive_mutex> io(companion.ioLock);
    opened = !path.empty() && collection.OpenCollection(path, true, false, true, false);
    companion.connected = companion.cable.IsOpen() || companion.receiver.IsOpen() ? 1 : 0;
  }
  if (!opened) return false;
  const bool cable = !receiver;
  listener = std::make_unique<CompanionListener>(
      collection,
      [sink = std::move(sink), cable](uint16_t code) {
        if (sink) sink(code, cable);
      },
      kListenerExit);
  return listener->Start();
}

void MouseCore::DetachCompanion() {
  CommandChannel& companion = core_.Companion();
  auto gone = [](const HidCollection& c) { return c.IsOpen() && !hid::PathPresent(c.roots(), c.path()); };
  bool cableGone = gone(companion.cable);
  bool receiverGone = gone(companion.receiver);
  if (!cableGone && !receiverGone) cableGone = receiverGone = true;
  for (auto [is, listener, collection] :
       {std::tuple{cableGone, &cableListener_, &companion.cable},
        std::tuple{receiverGone, &receiverListener_, &companion.receiver}}) {
    if (!is) continue;
    if (*listener) (*listener)->Stop();
    std::lock_guard<std::recursive_mutex> io(companion.ioLock);
    collection->CloseCollection();
  }
  std::lock_guard<std::recursive_mutex> io(companion.ioLock);
  companion.connected = companion.cable.IsOpen() || companion.receiver.IsOpen() ? 1 : 0;
}

bool MouseCore::StopListeners() {
  bool ended = true;
  for (auto* listener : {&cableListener_, &receiverListener_})
    if (*listener) ended = (*listener)->Stop() && ended;
  return ended;
}

bool MouseCore::IsListening(bool receiver) const {
  const auto& listener = receiver ? receiverListener_ : cableListener_;
  return listener && listener->IsRunning();
}

CompanionCode MouseCore::ApplyCompanionCode(uint16_t code, bool cable) {
  CompanionCode what = ClassifyCompanionCode(code, cable);
  const bool connected = core_.Channel().IsConnected();
  switch (what.kind) {
    case CompanionKind::kButtonPressed:
      if (core_.GetLightRecord().mode == kReactiveEffect) {
        preview_.resize(static_cast<size_t>(core_.GetLedCount()));
        for (size_t i = 0; i < preview_.size(); ++i) {
          PreviewLed& led = preview_[i];
          led.intensity = 255;
          led.reactive = 1;
          led.hue = static_cast<uint8_t>(random_() % 192);
          const lighting::Rgb colour = lighting::kColourWheel[led.hue];
          core_.SetLedValue(static_cast<int>(i), lighting::PackLed(colour.r, colour.g, colour.b, 255));
        }
      }
      break;
    case CompanionKind::kProfileSwitched:
      if (!connected) return {};
      activeProfile_ = what.profile;
      onboard_[0] = static_cast<uint8_t>(what.profile);
      break;
    case CompanionKind::kStageSwitched:
      if (!connected) return {};
      activeProfile_ = what.profile;
      onboard_[0] = static_cast<uint8_t>(what.profile);
      onboard_[12] = static_cast<uint8_t>(what.stage);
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
