/*
 * Tests for the key vocabulary tables and helpers: how KeyItem values compare, pack and unpack,
 * the rows of the key-code table with their ids and names, how the scan table lines up with the
 * key-code table, and single entries of the small fixed tables. Every table accessor returns the
 * same shared array by reference, so the checks index straight into it. FindKeyCodeRow and
 * FindScanRow are expected to lead back to the rows that the tables themselves list.
 */
#include "profiles/key_vocabulary.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace korvath {
namespace {

TEST(KeyVocabulary, ItemsCompareByTypeAndData) {
  // The first and last members differ here, yet the items are equal, so only the three middle
  // members take part in equality.
  EXPECT_EQ((KeyItem{1, 0x20, 0, 4, 0}), (KeyItem{99, 0x20, 0, 4, 7}));
  EXPECT_NE((KeyItem{1, 0x20, 0, 4, 0}), (KeyItem{1, 0x20, 0, 5, 0}));
  EXPECT_NE((KeyItem{1, 0x20, 1, 4, 0}), (KeyItem{1, 0x20, 0, 4, 0}));
  KeyItem item{0, 0x71, 0x03, 0xFF, 0};
  // Packing puts the three middle members into one integer, first member in the high byte: 0x71,
  // 0x03 and 0xFF give 0x7103FF. The id plays no part.
  EXPECT_EQ(PackKeyItem(item), 0x7103FF);
  EXPECT_EQ(UnpackKeyItem(0x7103FF, 5), item);
  EXPECT_EQ(UnpackKeyItem(0x7103FF, 5).id, 5);
  // Unpacking keeps only the low 24 bits: -1 gives three 0xFF bytes, and 0x12345678 loses its top
  // byte 0x12. The id is 0 unless one is passed, as in the check above.
  EXPECT_EQ(UnpackKeyItem(-1), (KeyItem{0, 0xFF, 0xFF, 0xFF, 0}));
  EXPECT_EQ(UnpackKeyItem(0x12345678), (KeyItem{0, 0x34, 0x56, 0x78, 0}));
}

TEST(KeyVocabulary, KeyCodeTableRows) {
  const auto& codes = KeyCodeTable();
  const auto& names = KeyNameTable();
  struct Row {
    std::size_t row;
    KeyItem item;
    uint16_t id;
    const char* name;
  } rows[] = {
      {0, {0, 0x20, 0x01, 0}, 0xA2, "keyboard_key_LCtrl"},
      {7, {0, 0x20, 0x80, 0}, 0x5C, "keyboard_key_RWin"},
      {8, {0, 0x20, 0, 0x04}, 0x41, "keyboard_key_A"},
      {33, {0, 0x20, 0, 0x1D}, 0x5A, "keyboard_key_Z"},
      {43, {0, 0x20, 0, 0x27}, 0x30, "keyboard_key_0"},
      {44, {0, 0x20, 0, 0x28}, 0x0D, "keyboard_key_Enter"},
      {53, {0, 0x20, 0, 0x31}, 0xDC, "keyboard_key_xiegang"},
      {60, {0, 0x20, 0, 0x39}, 0x14, "keyboard_key_Caplk"},
      {72, {0, 0x20, 0, 0x45}, 0x7B, "keyboard_key_F12"},
      {91, {0, 0x20, 0, 0x58}, 0x0101, "keyboard_key_Num Enter"},
      {103, {0, 0x20, 0, 0x65}, 0x5D, "keyboard_key_App"},
      {113, {0, 0x20, 0, 0x32}, 0xBF, "keyboard_key_K42"},
      {114, {0, 0x30, 0x92, 0x01}, 0xB7, "keyboard_key_Launch App2"},
      {130, {0, 0x30, 0x26, 0x02}, 0xA9, "wed_stop"},
      {134, {0, 0x40, 0x04, 0}, 0x0105, "keyboard_key_Wakeup"},
      {139, {0, 0xD0, 0xA2, 5}, 0, "keyboard_key_M5"},
      {141, {0, 0xA0, 0x1B, 0}, 0, "keyboard_key_GM"},
  };
  // Each listed row is checked four ways: its item, its id, its name, and that looking up the item
  // leads back to the same row.
  for (const Row& r : rows) {
    EXPECT_EQ(codes[r.row], r.item) << r.row;
    EXPECT_EQ(codes[r.row].id, r.id) << r.row;
    EXPECT_STREQ(names[r.row], r.name) << r.row;
    EXPECT_EQ(FindKeyCodeRow(r.item), r.row) << r.row;
  }
  // A set built from every name must be as large as the table, so no two rows share a name.
  std::set<std::string> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), kKeyCodeRowCount);
  EXPECT_EQ(KeyNameOf(KeyItem{0, 0x20, 0x02, 0}), std::string("keyboard_key_LShift"));
  // An item that matches no row has no name and yields null.
  EXPECT_EQ(KeyNameOf(KeyItem{0, 0x70, 0, 0}), nullptr);
}

TEST(KeyVocabulary, ScanCodes) {
  const auto& scans = KeyScanTable();
  const auto& codes = KeyCodeTable();
  for (std::size_t i = 0; i < kKeyScanRowCount; ++i) {
    // Scan row i carries the same virtual key as key-code row i, so the scan table follows the
    // leading part of the key-code table in the same order. Every one of those rows has a non-zero
    // scan code.
    EXPECT_EQ(scans[i].virtualKey, codes[i].id) << i;
    EXPECT_NE(scans[i].scanCode, 0) << i;
  }
  // Set-1 codes (equal to evdev codes 1-88): Esc 1, A 30, Z 44, F11 87, Num 7 71.
  EXPECT_EQ(FindScanRow(1, false), 45u);
  // These rows agree with the key-code test: row 8 is keyboard_key_A and row 33 is keyboard_key_Z.
  EXPECT_EQ(FindScanRow(30, false), 8u);
  EXPECT_EQ(FindScanRow(44, false), 33u);
  EXPECT_EQ(FindScanRow(87, false), 71u);
  EXPECT_EQ(FindScanRow(71, false), 98u);
  EXPECT_EQ(FindScanRow(0x1D, true), 4u);   // right Ctrl
  EXPECT_EQ(FindScanRow(0x48, true), 85u);  // cursor up
  // K42 has no scan row, so a captured key never maps to it.
  for (std::size_t i = 0; i < kKeyScanRowCount; ++i) EXPECT_STRNE(KeyNameTable()[i], "keyboard_key_K42");
}

TEST(KeyVocabulary, SmallTables) {
  // Single entries are pinned in each small table. IsMacroItem accepts type 0x71 and rejects 0x72.
  EXPECT_EQ(MouseButtonTable()[1], (KeyItem{0, 0x10, 0x04, 0}));
  EXPECT_EQ(MouseButtonTable()[4].id, 4);
  EXPECT_EQ(DpiFunctionTable()[2], (KeyItem{0, 0x13, 3, 0}));
  EXPECT_EQ(SystemKeyTable()[1], (KeyItem{0, 0x40, 0x02, 0}));
  EXPECT_EQ(MediaKeyTable()[0], (KeyItem{0, 0x30, 0x83, 0x01}));
  EXPECT_EQ(MediaKeyTable()[17], (KeyItem{0, 0x30, 0x8A, 0x01}));
  EXPECT_EQ(ComboKeyTable()[0], (KeyItem{0, 0x20, 0x01, 0x12}));
  EXPECT_EQ(ComboKeyTable()[10], (KeyItem{0, 0x20, 0x01, 0x2E}));
  EXPECT_TRUE(IsMacroItem(KeyItem{0, 0x71, 0, 0}));
  EXPECT_FALSE(IsMacroItem(KeyItem{0, 0x72, 0, 0}));
}

}  // namespace
}  // namespace korvath
