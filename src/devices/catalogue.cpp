/*
 * Holds the fixed catalogue tables as function-local statics and offers linear lookups over them.
 * TraitsOfKind and FamilyOfKind search the kind rows. FindInterfaceRow and FindDeviceTypeRow each
 * return the first row that matches all four values. PanelRowForInterface chains the tables: it
 * takes vendor, product and kind from an interface row, moves a mouse receiver onto the mouse kind
 * and its partner row's IDs, and then looks up the device-type row.
 */
#include "devices/catalogue.h"

namespace korvath {

// The table is built on the first call, and every later call returns the same rows.
const std::array<KindTraits, kKindCount>& KindTraitsTable() {
  // Only the keyboard by cable takes 0x1C; the keyboard reached through its
  // receiver is bound with the receiver's kind. The pad's and the headset's
  // effect lists come with their lighting panels; until then the five
  // engine effects.
  static const std::array<KindTraits, kKindCount> rows = {{
      {kKindKeyboard, DeviceFamily::kKeyboard, false, true, true, true, 3, 31, "MorvanixKeyboardDevice"},
      {kKindMouse, DeviceFamily::kMouse, false, true, false, true, 3, 10, "MorvanixMouseDevice"},
      {kKindMousePad, DeviceFamily::kMousePad, false, false, false, false, -1, 5, "MorvanixMousePadDevice"},
      {kKindMouseReceiver, DeviceFamily::kMouse, true, true, false, true, -1, 10, "MorvanixMouseDevice"},
      {kKindHeadset, DeviceFamily::kHeadset, false, false, false, false, -1, 5, "MorvanixHS6533Device"},
      {kKindKeyboardReceiver, DeviceFamily::kKeyboard, true, true, false, true, -1, 31,
       "MorvanixKeyboardDevice"},
  }};
  return rows;
}

const KindTraits* TraitsOfKind(uint32_t kindCode) {
  // This is a linear scan over the kind rows, and the first row with the code wins.
  for (const KindTraits& row : KindTraitsTable())
    if (row.kindCode == kindCode) return &row;
  // A code that no row has, such as 4 or 8, gives null.
  return nullptr;
}

DeviceFamily FamilyOfKind(uint32_t kindCode, DeviceFamily unknown) {
  const KindTraits* traits = TraitsOfKind(kindCode);
  // For example, kKindMouseReceiver gives DeviceFamily::kMouse, and a code absent from the table
  // gives the caller's `unknown`.
  return traits ? traits->family : unknown;
}

const std::array<InterfaceEntry, kInterfaceRowCount>& InterfaceTable() {
  // Keyboard, mouse and pad carry commands on collection 4 (vendor page
  // 0xFF1C, usage 0x92) and notifications on collection 3 (consumer page) of
  // interface 1. The headset's command collection is interface 3's only one.
  static const std::array<InterfaceEntry, kInterfaceRowCount> rows = {{
      {0x320F, 0x5089, 1, 4, kKindKeyboard, kRoleCommand, 0, 0xFF1C, 0x92, 1, 2, {}},
      {0x320F, 0x5089, 1, 3, kKindKeyboard, kRoleCompanion, 0, 0x000C, 0x01, 1, 3, {}},
      {0x320F, 0x5001, 1, 4, kKindKeyboardReceiver, kRoleCommand, 0, 0xFF1C, 0x92, 1, 0, {}},
      {0x320F, 0x5001, 1, 3, kKindKeyboardReceiver, kRoleCompanion, 0, 0x000C, 0x01, 1, 1, {}},
      {0x320F, 0x221C, 1, 4, kKindMouse, kRoleCommand, 0, 0xFF1C, 0x92, 1, 6, {}},
      {0x320F, 0x221C, 1, 3, kKindMouse, kRoleCompanion, 0, 0x000C, 0x01, 1, 7, {}},
      {0x320F, 0x221D, 1, 4, kKindMouseReceiver, kRoleCommand, 0, 0xFF1C, 0x92, 1, 4, {}},
      {0x320F, 0x221D, 1, 3, kKindMouseReceiver, kRoleCompanion, 0, 0x000C, 0x01, 1, 5, {}},
      {0x320F, 0x1004, 1, 4, kKindMousePad, kRoleCommand, 0, 0xFF1C, 0x92, 0, 0, {}},
      {0x320F, 0x1004, 1, 3, kKindMousePad, kRoleCompanion, 0, 0x000C, 0x01, 0, 0, {}},
      {0x0C76, 0x1630, 3, 0, kKindHeadset, kRoleCommand, 0, 0x000C, 0x01, 0, 0, {}},
  }};
  return rows;
}

const std::array<DeviceTypeEntry, kDeviceTypeRowCount>& DeviceTypeTable() {
  static constexpr const char* kOption = "XML\\CustomControlXML\\DeviceOption.xml";
  static constexpr const char* kGroup = "tab_header_device";
  static constexpr const char* kPower = "device_power_switch";
  // The row order must stay mouse, keyboard, pad, headset, because kMouseRow through kHeadsetRow
  // index these rows and the device-layout rows at the same positions.
  static const std::array<DeviceTypeEntry, kDeviceTypeRowCount> rows = {{
      {kOption, kGroup, kPower, "mouse", 1, 0x320F, 0x221C, kKindMouse, 0},
      {kOption, kGroup, kPower, "keyboard", 0, 0x320F, 0x5089, kKindKeyboard, 0},
      {kOption, kGroup, kPower, "MousePad", 2, 0x320F, 0x1004, kKindMousePad, 0},
      {kOption, kGroup, kPower, "HD", 3, 0x0C76, 0x1630, kKindHeadset, 0},
  }};
  return rows;
}

const std::array<DeviceLayoutEntry, kDeviceLayoutRowCount>& DeviceLayoutTable() {
  // These rows are in the same order as the device-type rows. Their first field is the LED count:
  // 15 for the mouse and the pad, 170 for the keyboard and 13 for the headset.
  static const std::array<DeviceLayoutEntry, kDeviceLayoutRowCount> rows = {{
      {15, 11, 1, -1, "XML\\DeviceXml\\mousedevice.xml", "pelin_light"},
      {170, 170, 0, -1, "XML\\DeviceXml\\keyboarddevice.xml", "pelin_light"},
      {15, 0, 0, -1, "XML\\DeviceXml\\mousepaddevice.xml", "pelin_light"},
      {13, 0, 0, -1, "XML\\DeviceXml\\hs6533device.xml", "pelin_light"},
  }};
  return rows;
}

const std::array<UpdateItem, kUpdateRowCount>& UpdateCatalogue() {
  static const std::array<UpdateItem, kUpdateRowCount> rows = {{
      {1, 1, 0, "PELIN", "PN73Q21C", "MS", "MS", ""},
      {1, 1, 0, "PELIN", "PN73Q22C", "KB", "KB", ""},
      {2, 1, 0, "PELIN", "PN73Q05C_1", "R48", "R48", ""},
      {0, 1, 0, "PELIN", "ALL", "R48_TB2_TB1", "AP", "V0.1.0.0"},
  }};
  return rows;
}

int FindDeviceTypeRow(uint32_t vendor, uint32_t product, uint32_t kind, uint32_t sub) {
  const auto& rows = DeviceTypeTable();
  // The first match is returned, and -1 when none matches.
  for (int i = 0; i < kDeviceTypeRowCount; ++i) {
    const DeviceTypeEntry& r = rows[i];
    if (r.vendorId == vendor && r.productId == product && r.kindCode == kind && r.subCode == sub) return i;
  }
  return -1;
}

int FindInterfaceRow(uint16_t vendor, uint16_t product, uint16_t kind, uint16_t role) {
  const auto& rows = InterfaceTable();
  for (int i = 0; i < kInterfaceRowCount; ++i) {
    const InterfaceEntry& r = rows[i];
    if (r.vendorId == vendor && r.productId == product && r.kindCode == kind && r.role == role) return i;
  }
  return -1;
}

int PanelRowForInterface(int interfaceRow) {
  // An index outside the interface table gives -1 without touching the rows.
  if (interfaceRow < 0 || interfaceRow >= kInterfaceRowCount) return -1;
  const auto& rows = InterfaceTable();
  const InterfaceEntry& row = rows[interfaceRow];
  uint32_t vendor = row.vendorId;
  uint32_t product = row.productId;
  uint32_t kind = row.kindCode;
  // A mouse receiver is looked up as a mouse, so it gets the mouse panel row rather than none.
  if (kind == kKindMouseReceiver) {
    kind = kKindMouse;
    // The partner's IDs replace the receiver's only when a partner row is set and in range.
    // Otherwise the receiver's own IDs are used.
    if (row.hasPartner && row.partnerRow < kInterfaceRowCount) {
      vendor = rows[row.partnerRow].vendorId;
      product = rows[row.partnerRow].productId;
    }
  }
  // The role is passed as the sub code. Command rows have role 0 and match sub code 0. Companion
  // rows have role 0xFF and match nothing, so they give -1. The keyboard receiver (kind 9) also
  // has no device-type row and gives -1. The headset row (0x0C76, 0x1630, kind 7, role 0) gives
  // row 3.
  return FindDeviceTypeRow(vendor, product, kind, row.role);
}

}  // namespace korvath
