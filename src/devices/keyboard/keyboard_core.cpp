/*
 * Carries out the keyboard's device work. It reads the key tables and builds the slot and LED
 * maps, reads the on-board settings back into the light record and profile, and sends settings
 * blocks, key tables and per-key colour pages inside the session's bracketed write sequences. It
 * also classifies companion codes and packs the PC-driven LED stream. The constructor gives the
 * core's frame sender PackFrame and a stream gate, and the destructor takes them back before the
 * listeners stop. The UI thread's maps are copied under mapLock_ for the sender's worker, and
 * streamEffect_ is atomic because that worker reads the gate.
 */
#include "devices/keyboard/keyboard_core.h"

#include <algorithm>

#include "common/trace.h"
#include "devices/lighting_engine.h"

namespace korvath {
namespace {

constexpr const char* kListenerExit = "KB 设备同步线程设定退出";
// Narrowed once so that the 16-bit offset check and the page write use the same stride.
constexpr uint16_t kColourPageStride = static_cast<uint16_t>(kKeyColourPageStrideBytes);

}  // namespace

KeyboardCore::KeyboardCore(DeviceCore& core) : core_(core), session_(core, kListenerExit) {
  // Until a read succeeds, every logical key is unmapped, so packing and key writes place nothing.
  slots_.fill(kKeyboardNoSlot);
  leds_.fill(kNoLed);
  streamLeds_.fill(kNoLed);
  session_.SetLinkChecked(false);
  // The hooks are registered under this pointer, so the destructor can remove only its own.
  core_.SetStreamHooks(
      this, [this](uint8_t* frame) { return PackFrame(frame); },
      [this] { return IsStreamedEffect(streamEffect_.load()); });
}

KeyboardCore::~KeyboardCore() {
  // After this no worker calls into this object.
  core_.ClearStreamHooks(this);
  // Runs after the hooks are cleared, so no frame is packed while the listeners shut down.
  StopListeners();
}

// ---- reads

int KeyboardCore::ReadDevice() {
  const int result = session_.ReadKeyTables(true);
  if (result != kResultOk) {
    // Nothing of this read is kept (the session keeps it only whole); and
    // with the table unconfirmed no key write may start from it.
    tablesRead_ = false;
    return result;
  }
  const int slotCount = session_.Info().KeySlotCount();
  // The maps are rebuilt only from a complete read, and the LED map is derived from the new slot
  // map.
  slots_ = BuildKeyboardSlotMap(session_.KeyTable(), slotCount);
  leds_ = BuildLedMap(slots_, session_.KeyAttributes(), slotCount);
  tablesRead_ = true;
  {
    // The LED map and slot count are swapped together, so PackFrame never pairs a new map with an
    // old count.
    std::lock_guard hold(mapLock_);
    streamLeds_ = leds_;
    streamSlots_ = std::min(slotCount, kKeyboardMaxSlots);
  }
  // Makes the next frame go out with the new maps instead of waiting for a change in the LED
  // values.
  core_.Sender().ResendNext();
  return kResultOk;
}

int KeyboardCore::ReadOnboardState() {
  // Starts from the kept state, so when disconnected the kept block and profile are simply applied
  // again.
  KeyboardSettingsBlock block = onboard_;
  int active = activeProfile_;
  CommandChannel& channel = core_.Channel();
  if (channel.IsConnected()) {
    // Holds the command lock across both reads, so no other command falls between the profile byte
    // and its block.
    std::lock_guard<std::recursive_mutex> command(channel.commandLock);
    uint8_t profile = 0;
    int result = channel.ReadMemory(&profile, 1, 0);
    // Both failure returns come before any member or the profile changes.
    if (result != kResultOk) return result;
    KeyboardSettingsBlock read{};
    // The block of profile p starts at p times the stride, so profile 2 at a stride of 25 reads
    // from offset 50.
    result = channel.ReadMemory(read.data(), static_cast<uint16_t>(read.size()),
                                static_cast<uint16_t>(profile * kKeyboardProfileStride));
    if (result != kResultOk) return result;
    active = profile;
    block = DecodeReadBack(read, binding_.EffectCodes());
  }
  block[kb::kActiveProfile] = static_cast<uint8_t>(active);
  previousOnboard_ = onboard_;
  // Worked out before onboard_ is replaced; the first read-back always counts as a change.
  const bool changed = !onboardRead_ || block[kb::kEffect] != onboard_[kb::kEffect];
  onboard_ = block;
  onboardRead_ = true;
  activeProfile_ = active;
  SetStreamEffect(block[kb::kEffect]);

  const LightRecord light = LightFromKeyboardSettings(block, core_.GetLightRecord());
  core_.SetLightRecord(light);
  system_ = SystemFromKeyboardSettings(block, profile_.GetKeyboardSystemSettings());
  profile_.SetKeyboardSystemSettings(system_);
  profile_.SetLightInfo(light);
  profile_.Save();
  // The hook fires only after the record and profile are saved, so it sees the new state.
  if (changed && effectChanged_) effectChanged_(block[kb::kEffect]);
  return kResultOk;
}

// ---- the profile

void KeyboardCore::ReloadProfile() {
  binding_.Reload();
  system_ = profile_.GetKeyboardSystemSettings();
}

void KeyboardCore::LoadFactoryProfile() {
  binding_.LoadFactory();
  system_ = profile_.GetKeyboardSystemSettings();
}

void KeyboardCore::SetSystemSettings(const KeyboardSystemSettings& settings) {
  system_ = settings;
  profile_.SetKeyboardSystemSettings(settings);
}

// ---- writes

KeyboardSettingsBlock KeyboardCore::BuildSettings(int byte0) {
  KeyboardSettingsSource source;
  source.light = profile_.GetLightInfo();
  source.system = profile_.GetKeyboardSystemSettings();
  source.effectCodes = binding_.EffectCodes();
  source.byte0 = static_cast<uint8_t>(byte0);
  return BuildKeyboardSettings(source);
}

int KeyboardCore::WriteSettings(int profile, int byte0) {
  CommandChannel& channel = core_.Channel();
  // Refuses a record that would end past the 16-bit offset; with a stride of 25 and 26 bytes,
  // profile 2620 ends at 65526 and is written, but 2621 would end at 65551 and is refused.
  if (!channel.IsConnected() || profile < 0 ||
      profile * kKeyboardProfileStride + static_cast<int>(kKeyboardSettingsSize) > 0xFFFF)
    return kResultNoReply;
  // Taken from the profile before the write, so the gate follows the effect that was sent.
  const uint8_t effect = profile_.GetLightInfo().mode;
  const KeyboardSettingsBlock block = BuildSettings(byte0);
  const int result = session_.WriteSequence(false, [&] {
    return channel.WriteMemory(block.data(), static_cast<uint16_t>(block.size()),
                               static_cast<uint16_t>(profile * kKeyboardProfileStride));
  });
  // The keyboard runs the effect now; the stream follows it.
  if (result == kResultOk) SetStreamEffect(effect);
  return result;
}

UsedMacroList KeyboardCore::CollectUsedMacros() {
  return UsedMacros(binding_.GetKeyList(), slots_, binding_.MacroCount(), kKeyboardNoSlot);
}

int KeyboardCore::WriteKeyTable(int page, const std::vector<KeyListEntry>& keys) {
  // Only page 0 is written, and only from a table confirmed by ReadDevice.
  if (page != 0 || !tablesRead_) return kResultBadRequest;
  return session_.WriteKeyTable(page, [&](const std::vector<uint8_t>& table) {
    // The map follows the table that goes back (read again when stale).
    slots_ = BuildKeyboardSlotMap(table, session_.Info().KeySlotCount());
    return KeyTableForWrite(table, keys, slots_, binding_.MacroCount(), kKeyboardNoSlot);
  });
}

// ---- per-key colours

std::vector<uint8_t> KeyboardCore::BuildColourPage(const std::vector<KeyColour>& perKey) const {
  std::vector<uint8_t> page(KeyboardPageSize(session_.Info().KeySlotCount()), 0);
  PackKeyColours(leds_, perKey, page);
  return page;
}

int KeyboardCore::WriteKeyColours(int group, const std::vector<KeyColour>& perKey) {
  const std::vector<uint8_t> page = BuildColourPage(perKey);
  // The page offset travels in 16 bits: a page past it would wrap onto group 0.
  if (group < 0 || page.empty() ||
      static_cast<long>(group) * kColourPageStride + static_cast<long>(page.size()) > 0xFFFF) {
    Trace("device", "colour group " + std::to_string(group) + " not written: no page or past 0xFFFF");
    return kResultBadRequest;
  }
  CommandChannel& channel = core_.Channel();
  if (!channel.IsConnected()) return kResultNoReply;
  return session_.WriteSequence(false, [&] {
    return channel.WriteKeyboardTablePage(page.data(), static_cast<uint16_t>(page.size()),
                                          static_cast<uint16_t>(group), kColourPageStride);
  });
}

// ---- companion

CompanionCode KeyboardCore::ApplyCompanionCode(uint16_t code, bool cable) {
  CompanionCode what = ClassifyCompanionCode(code, cable);
  const bool connected = core_.Channel().IsConnected();
  switch (what.kind) {
    case CompanionKind::kProfileSwitched:
      // Returns an empty code, so the caller treats a switch arriving while disconnected as
      // nothing.
      if (!connected) return {};
      activeProfile_ = what.profile;
      onboard_[kb::kActiveProfile] = static_cast<uint8_t>(what.profile);
      break;
    case CompanionKind::kStageSwitched:
      if (!connected) return {};
      activeProfile_ = what.profile;
      onboard_[kb::kActiveProfile] = static_cast<uint8_t>(what.profile);
      onboard_[kb::kStage] = static_cast<uint8_t>(what.stage);
      break;
    case CompanionKind::kButtonPressed:  // not the keyboard's
      return {};
    case CompanionKind::kSettingsChanged:
    case CompanionKind::kIgnored:
      break;
  }
  return what;
}

// ---- the stream

void KeyboardCore::SetStreamEffect(int effect) {
  const int before = streamEffect_.exchange(effect);
  // Asks for a resend only when moving into a streamed effect from one that is not streamed.
  if (IsStreamedEffect(effect) && !IsStreamedEffect(before)) core_.Sender().ResendNext();
}

bool KeyboardCore::StreamsFrames() const {
  return core_.GetPcLighting() != 0 && core_.IsCableMode() && IsStreamedEffect(streamEffect_.load());
}

size_t KeyboardCore::PackFrame(uint8_t* frame) const {
  KeyboardLedMap leds;
  int slots = 0;
  {
    // Copies the map under the lock and packs outside it, so the UI thread is held only for the
    // copy.
    std::lock_guard hold(mapLock_);
    leds = streamLeds_;
    slots = streamSlots_;
  }
  std::vector<KeyColour> colours(kKeyboardKeys);
  for (int key = 0; key < kKeyboardKeys; ++key) {
    const uint32_t v = core_.GetLedValue(key);
    colours[static_cast<size_t>(key)] = {lighting::LedRed(v), lighting::LedGreen(v), lighting::LedBlue(v),
                                         lighting::LedAlpha(v)};
  }
  std::vector<uint8_t> page(KeyboardPageSize(slots), 0);
  PackKeyColours(leds, colours, page);
  // The caller's frame must hold the slot count times 3 bytes, the size returned here.
  std::copy(page.begin(), page.end(), frame);
  return page.size();
}

}  // namespace korvath
