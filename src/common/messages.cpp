/*
 * Gives each known message name a fixed identifier, 0xC000 plus its position in one table, and
 * maps identifiers back to names. It also decides which of these names other programs may send.
 */
#include "common/messages.h"

#include <array>

namespace korvath {
namespace {

using namespace msgname;

// Order fixes the identifiers: entry i is 0xC000 + i.
constexpr std::array<std::string_view, 29> kNames = {
    kGamingDevice,        kGuid1UpdateStatus,     kGuid2LightControlAnnounce, kGuid3LightControlRequest,
    kGuid4DeviceTableQuery, kGuid5AudioLight,     kHookKeySingleKey,          kHookKeyHitKey,
    kHookKeyKbMacro,      kHookKeyKbMacroSingle,  kHookKeyKbMacroPrevious,    kHookKeyKbMacroLater,
    kHookKeyMsMacro,      kHookKeyMsMacroSingle,  kHookKeyMsMacroPrevious,    kHookKeyMsMacroLater,
    kHookMouSingleKey,    kHookMouHitKey,         kHookMouKbMacro,            kHookMouMsMacro,
    kMouseLButtonDown,    kMouseLButtonUp,        kMouseRButtonDown,          kMouseRButtonUp,
    kMouseMove,           kGameStart,             kGameEnd,                   kGameKill,
    kGameDeath,
};
// For example, kGamingDevice at index 0 is 0xC000 and kGuid4DeviceTableQuery at index 4 is 0xC004.
constexpr MessageId kFirstNamed = 0xC000;

}  // namespace

MessageId NamedMessage(std::string_view name) {
  for (size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == name) return kFirstNamed + static_cast<MessageId>(i);
  // 0 lies below 0xC000, so it never collides with a named identifier.
  return 0;
}

std::string_view NamedMessageName(MessageId id) {
  // The lower-bound test comes first because the subtraction is unsigned: 0x0010 minus 0xC000
  // would wrap to a huge index. 0xC01D, one past the 29 entries, also yields empty.
  if (id < kFirstNamed || id - kFirstNamed >= kNames.size()) return {};
  return kNames[id - kFirstNamed];
}

bool IsAcceptedFromOtherPrograms(MessageId id) {
  std::string_view name = NamedMessageName(id);
  if (name.empty()) return false;
  // The game events and GUIDs 3 and 5 match neither these names nor the prefixes below, so they
  // are refused.
  if (name == kGamingDevice || name == kGuid1UpdateStatus || name == kGuid2LightControlAnnounce ||
      name == kGuid4DeviceTableQuery)
    return true;
  // The twenty hook messages: every name but the GUIDs 3 and 5 and the game events.
  return name.starts_with("WM_HOOK_") || name.starts_with("UWM_MOUSE");
}

}  // namespace korvath
