#pragma once
// Window messages of the program: the fixed numbers its windows and threads
// exchange, and the named messages that other programs, the input hooks and
// the single-instance guard share. A named message gets one identifier per
// name for the whole process (in 0xC000..0xFFFF, like a registered message),
// so every part of the program that asks for a name gets the same value.
#include <cstdint>
#include <string_view>

namespace korvath {

using MessageId = uint32_t;

// Window-system messages, with the numbers the program's handlers have
// always used for them.
constexpr MessageId kMsgDestroy = 0x0002;
constexpr MessageId kMsgActivate = 0x0006;
constexpr MessageId kMsgClose = 0x0010;
constexpr MessageId kMsgCopyData = 0x004A;
constexpr MessageId kMsgDisplayChange = 0x007E;
constexpr MessageId kMsgTimer = 0x0113;
constexpr MessageId kMsgPowerBroadcast = 0x0218;
constexpr MessageId kMsgMouseHover = 0x02A1;
constexpr MessageId kMsgMouseLeave = 0x02A3;
constexpr MessageId kMsgDpiChanged = 0x02E0;
constexpr uintptr_t kPowerSuspend = 4;
constexpr uintptr_t kPowerResume = 18;

// The program's own messages.
constexpr MessageId kMsgTray = 0x0401;             // tray callback, lParam = mouse message
constexpr MessageId kMsgHookSwitch = 0x041E;       // wParam 0 removes, 1 installs the keyboard hook
constexpr MessageId kMsgMenuItem = 0x0479;         // a menu item was chosen, carries its name
constexpr MessageId kMsgTrace04C8 = 0x04C8;        // traced only
constexpr MessageId kMsgShowSettingProgress = 0x0C00;
constexpr MessageId kMsgLanguage = 0x0C11;         // wParam = language index
constexpr MessageId kMsgDeviceArrival = 0x0C12;    // wParam = watch-list index
constexpr MessageId kMsgDeviceRemoval = 0x0C13;    // wParam = watch-list index
constexpr MessageId kMsgOpenSettings = 0x0C15;
constexpr MessageId kMsgUpdateBadgeOff = 0x0C16;
constexpr MessageId kMsgOnboardReadBack = 0x0D00;
constexpr MessageId kMsgPowerReport = 0x0D01;
constexpr MessageId kMsgNoAction0D02 = 0x0D02;
constexpr MessageId kMsgDevicePresence = 0x0D03;   // wParam = strip position, lParam 0 hide / 1 show

// Mouse messages carried in lParam of kMsgTray.
constexpr intptr_t kTrayLeftButtonUp = 0x0202;
constexpr intptr_t kTrayRightButtonUp = 0x0205;

// Names of the named messages.
namespace msgname {
constexpr std::string_view kGamingDevice = "Gaming device";
constexpr std::string_view kGuid1UpdateStatus = "{4695579F-999A-41d4-9FAF-EFFCE93EBF15}";
constexpr std::string_view kGuid2LightControlAnnounce = "{4695579F-999A-41d4-9FAF-EFFCE93EBF16}";
constexpr std::string_view kGuid3LightControlRequest = "{4695579F-999A-41d4-9FAF-EFFCE93EBF17}";
constexpr std::string_view kGuid4DeviceTableQuery = "{4695579F-999A-41d4-9FAF-EFFCE93EBF18}";
// The last group reads EBE19, not EBF19: the name is used exactly so.
constexpr std::string_view kGuid5AudioLight = "{4695579F-999A-41d4-9FAF-EFFCE93EBE19}";
constexpr std::string_view kHookKeySingleKey = "WM_HOOK_KEY_SINGLEKEY_MSG";
constexpr std::string_view kHookKeyHitKey = "WM_HOOK_KEY_HITKEY_MSG";
constexpr std::string_view kHookKeyKbMacro = "WM_HOOK_KEY_KBMACRO_MSG";
constexpr std::string_view kHookKeyKbMacroSingle = "WM_HOOK_KEY_KBMACROSINGLE_MSG";
constexpr std::string_view kHookKeyKbMacroPrevious = "WM_HOOK_KEY_KBMACROPREVIOUS_MSG";
constexpr std::string_view kHookKeyKbMacroLater = "WM_HOOK_KEY_KBMACROLATER_MSG";
constexpr std::string_view kHookKeyMsMacro = "WM_HOOK_KEY_MSMACRO_MSG";
constexpr std::string_view kHookKeyMsMacroSingle = "WM_HOOK_KEY_MSMACROSINGLE_MSG";
constexpr std::string_view kHookKeyMsMacroPrevious = "WM_HOOK_KEY_MSMACROPREVIOUS_MSG";
constexpr std::string_view kHookKeyMsMacroLater = "WM_HOOK_KEY_MSMACROLATER_MSG";
constexpr std::string_view kHookMouSingleKey = "WM_HOOK_MOU_SINGLEKEY_MSG";
constexpr std::string_view kHookMouHitKey = "WM_HOOK_MOU_HITKEY_MSG";
constexpr std::string_view kHookMouKbMacro = "WM_HOOK_MOU_KBMACRO_MSG";
constexpr std::string_view kHookMouMsMacro = "WM_HOOK_MOU_MSMACRO_MSG";
constexpr std::string_view kMouseLButtonDown = "UWM_MOUSELBUTTONDOWN_USER_MSG";
constexpr std::string_view kMouseLButtonUp = "UWM_MOUSELBUTTONUP_USER_MSG";
constexpr std::string_view kMouseRButtonDown = "UWM_MOUSERBUTTONDOWN_USER_MSG";
constexpr std::string_view kMouseRButtonUp = "UWM_MOUSERBUTTONUP_USER_MSG";
constexpr std::string_view kMouseMove = "UWM_MOUSEMOVE_USER_MSG";
constexpr std::string_view kGameStart = "Game_Start";
constexpr std::string_view kGameEnd = "Game_End";
constexpr std::string_view kGameKill = "Game_Kill";
constexpr std::string_view kGameDeath = "Game_Death";
}  // namespace msgname

// The identifier of a named message; 0 for a name the program does not know.
MessageId NamedMessage(std::string_view name);

// The name of a named message identifier, empty when it is none.
std::string_view NamedMessageName(MessageId id);

// The names that other programs may deliver to the main window: "Gaming
// device", GUID messages 1, 2 and 4 and the twenty hook messages.
bool IsAcceptedFromOtherPrograms(MessageId id);

}  // namespace korvath
