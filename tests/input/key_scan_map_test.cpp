// The evdev -> set-1 key table and the X button -> mouse message table. The
// evdev codes come from the kernel's header, the expected virtual keys and
// scan codes from the key vocabulary's own list, so neither side is derived
// from the code under test.
#include "input/key_scan_map.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <string>
#include <vector>

namespace korvath::input {
namespace {

struct KeyCase {
  const char* name;
  unsigned evdev;
  uint16_t vk;
  uint8_t scan;
  bool extended;
};

TEST(KeyScanMapTest, EvdevCodesGiveTheVirtualKeyScanCodeAndExtendedFlag) {
  const std::vector<KeyCase> cases = {
      {"LCtrl", KEY_LEFTCTRL, 0xA2, 0x1D, false},
      {"LShift", KEY_LEFTSHIFT, 0xA0, 0x2A, false},
      {"LAlt", KEY_LEFTALT, 0xA4, 0x38, false},
      {"LWin", KEY_LEFTMETA, 0x5B, 0x5B, true},
      {"RCtrl", KEY_RIGHTCTRL, 0xA3, 0x1D, true},
      {"RShift", KEY_RIGHTSHIFT, 0xA1, 0x36, false},
      {"RAlt", KEY_RIGHTALT, 0xA5, 0x38, true},
      {"RWin", KEY_RIGHTMETA, 0x5C, 0x5C, true},
      {"A", KEY_A, 0x41, 0x1E, false},
      {"B", KEY_B, 0x42, 0x30, false},
      {"C", KEY_C, 0x43, 0x2E, false},
      {"D", KEY_D, 0x44, 0x20, false},
      {"E", KEY_E, 0x45, 0x12, false},
      {"F", KEY_F, 0x46, 0x21, false},
      {"G", KEY_G, 0x47, 0x22, false},
      {"H", KEY_H, 0x48, 0x23, false},
      {"I", KEY_I, 0x49, 0x17, false},
      {"J", KEY_J, 0x4A, 0x24, false},
      {"K", KEY_K, 0x4B, 0x25, false},
      {"L", KEY_L, 0x4C, 0x26, false},
      {"M", KEY_M, 0x4D, 0x32, false},
      {"N", KEY_N, 0x4E, 0x31, false},
      {"O", KEY_O, 0x4F, 0x18, false},
      {"P", KEY_P, 0x50, 0x19, false},
      {"Q", KEY_Q, 0x51, 0x10, false},
      {"R", KEY_R, 0x52, 0x13, false},
      {"S", KEY_S, 0x53, 0x1F, false},
      {"T", KEY_T, 0x54, 0x14, false},
      {"U", KEY_U, 0x55, 0x16, false},
      {"V", KEY_V, 0x56, 0x2F, false},
      {"W", KEY_W, 0x57, 0x11, false},
      {"X", KEY_X, 0x58, 0x2D, false},
      {"Y", KEY_Y, 0x59, 0x15, false},
      {"Z", KEY_Z, 0x5A, 0x2C, false},
      {"1", KEY_1, 0x31, 0x02, false},
      {"5", KEY_5, 0x35, 0x06, false},
      {"9", KEY_9, 0x39, 0x0A, false},
      {"0", KEY_0, 0x30, 0x0B, false},
      {"Enter", KEY_ENTER, 0x0D, 0x1C, false},
      {"Esc", KEY_ESC, 0x1B, 0x01, false},
      {"BackSpace", KEY_BACKSPACE, 0x08, 0x0E, false},
      {"Tab", KEY_TAB, 0x09, 0x0F, false},
      {"Space", KEY_SPACE, 0x20, 0x39, false},
      {"minus", KEY_MINUS, 0xBD, 0x0C, false},
      {"equals", KEY_EQUAL, 0xBB, 0x0D, false},
      {"[", KEY_LEFTBRACE, 0xDB, 0x1A, false},
      {"]", KEY_RIGHTBRACE, 0xDD, 0x1B, false},
      {"backslash", KEY_BACKSLASH, 0xDC, 0x2B, false},
      {";", KEY_SEMICOLON, 0xBA, 0x27, false},
      {"'", KEY_APOSTROPHE, 0xDE, 0x28, false},
      {"`", KEY_GRAVE, 0xC0, 0x29, false},
      {"comma", KEY_COMMA, 0xBC, 0x33, false},
      {".", KEY_DOT, 0xBE, 0x34, false},
      {"/", KEY_SLASH, 0xBF, 0x35, false},
      {"Caps Lock", KEY_CAPSLOCK, 0x14, 0x3A, false},
      {"F1", KEY_F1, 0x70, 0x3B, false},
      {"F10", KEY_F10, 0x79, 0x44, false},
      {"F11", KEY_F11, 0x7A, 0x57, false},
      {"F12", KEY_F12, 0x7B, 0x58, false},
      {"Print Scr", KEY_SYSRQ, 0x2C, 0x37, true},
      {"Scroll Lock", KEY_SCROLLLOCK, 0x91, 0x46, false},
      {"Pause", KEY_PAUSE, 0x13, 0x45, false},
      {"Insert", KEY_INSERT, 0x2D, 0x52, true},
      {"Home", KEY_HOME, 0x24, 0x47, true},
      {"Page Up", KEY_PAGEUP, 0x21, 0x49, true},
      {"Delete", KEY_DELETE, 0x2E, 0x53, true},
      {"End", KEY_END, 0x23, 0x4F, true},
      {"Page Down", KEY_PAGEDOWN, 0x22, 0x51, true},
      {"Right", KEY_RIGHT, 0x27, 0x4D, true},
      {"Left", KEY_LEFT, 0x25, 0x4B, true},
      {"Down", KEY_DOWN, 0x28, 0x50, true},
      {"Up", KEY_UP, 0x26, 0x48, true},
      {"Num Lock", KEY_NUMLOCK, 0x90, 0x45, true},
      {"Num /", KEY_KPSLASH, 0x6F, 0x35, true},
      {"Num *", KEY_KPASTERISK, 0x6A, 0x37, false},
      {"Num -", KEY_KPMINUS, 0x6D, 0x4A, false},
      {"Num +", KEY_KPPLUS, 0x6B, 0x4E, false},
      {"Num Enter", KEY_KPENTER, 0x0D, 0x1C, true},
      {"Num 1", KEY_KP1, 0x61, 0x4F, false},
      {"Num 2", KEY_KP2, 0x62, 0x50, false},
      {"Num 3", KEY_KP3, 0x63, 0x51, false},
      {"Num 4", KEY_KP4, 0x64, 0x4B, false},
      {"Num 5", KEY_KP5, 0x65, 0x4C, false},
      {"Num 6", KEY_KP6, 0x66, 0x4D, false},
      {"Num 7", KEY_KP7, 0x67, 0x47, false},
      {"Num 8", KEY_KP8, 0x68, 0x48, false},
      {"Num 9", KEY_KP9, 0x69, 0x49, false},
      {"Num 0", KEY_KP0, 0x60, 0x52, false},
      {"Decimal", KEY_KPDOT, 0x6E, 0x53, false},
      {"App", KEY_COMPOSE, 0x5D, 0x5D, true},
      {"K45", KEY_102ND, 0xE2, 0x56, false},
      {"K56", KEY_RO, 0xC1, 0x73, false},
      {"K14", KEY_YEN, 0xFF, 0x7D, false},
      {"K107", KEY_KPCOMMA, 0xC2, 0x7E, false},
      {"K131", KEY_MUHENKAN, 0xEB, 0x7B, false},
      {"K132", KEY_HENKAN, 0xFF, 0x79, false},
      {"K133", KEY_KATAKANAHIRAGANA, 0xFF, 0x70, false},
      {"K150", KEY_HANJA, 0xE9, 0x71, false},
      {"K151", KEY_HANGEUL, 0xFF, 0x72, false},
  };
  for (const KeyCase& c : cases) {
    std::optional<ScanKey> key = ScanKeyFromEvdev(c.evdev);
    ASSERT_TRUE(key.has_value()) << c.name;
    EXPECT_EQ(key->virtualKey, c.vk) << c.name;
    EXPECT_EQ(key->scanCode, c.scan) << c.name;
    EXPECT_EQ(key->extended, c.extended) << c.name;
  }
}

TEST(KeyScanMapTest, CodesWithoutAKeyOfTheTablesGiveNothing) {
  for (unsigned code : {0u, 84u, 85u, 101u, 113u /* mute: a consumer key, never a scan row */, 240u, 1000u})
    EXPECT_FALSE(ScanKeyFromEvdev(code).has_value()) << "evdev " << code;
}

TEST(KeyScanMapTest, TwoKeysNeverShareScanCodeAndExtendedFlag) {
  // The capture handlers find a key by scan code and extended flag alone.
  std::vector<std::pair<unsigned, ScanKey>> seen;
  for (unsigned code = 0; code < 256; ++code) {
    std::optional<ScanKey> key = ScanKeyFromEvdev(code);
    if (!key) continue;
    for (const auto& [other, otherKey] : seen)
      EXPECT_FALSE(otherKey.scanCode == key->scanCode && otherKey.extended == key->extended)
          << "evdev " << other << " and " << code;
    seen.emplace_back(code, *key);
  }
}

struct ButtonCase {
  const char* name;
  unsigned button;
  bool down;
  std::optional<ButtonMessage> expected;
};

TEST(KeyScanMapTest, XButtonsGiveMouseMessagesWithTheExtraButtonInTheHighWord) {
  const std::vector<ButtonCase> cases = {
      {"left down", 1, true, ButtonMessage{0x0201, 0}},
      {"left up", 1, false, ButtonMessage{0x0202, 0}},
      {"middle down", 2, true, ButtonMessage{0x0207, 0}},
      {"middle up", 2, false, ButtonMessage{0x0208, 0}},
      {"right down", 3, true, ButtonMessage{0x0204, 0}},
      {"right up", 3, false, ButtonMessage{0x0205, 0}},
      {"back down", 8, true, ButtonMessage{0x020B, 0x00010000}},
      {"back up", 8, false, ButtonMessage{0x020C, 0x00010000}},
      {"forward down", 9, true, ButtonMessage{0x020B, 0x00020000}},
      {"forward up", 9, false, ButtonMessage{0x020C, 0x00020000}},
      {"wheel up", 4, true, std::nullopt},
      {"wheel down", 5, true, std::nullopt},
      {"wheel left", 6, true, std::nullopt},
      {"wheel right", 7, false, std::nullopt},
      {"button 10", 10, true, std::nullopt},
      {"button 0", 0, true, std::nullopt},
  };
  for (const ButtonCase& c : cases) EXPECT_EQ(ButtonMessageFromX(c.button, c.down), c.expected) << c.name;
}

}  // namespace
}  // namespace korvath::input
