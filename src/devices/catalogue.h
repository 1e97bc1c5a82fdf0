#pragma once
// The fixed set of supported devices: which HID collections belong to them,
// which panel and device object each gets, and what the update check asks
// about. Built once, never changed; the device watcher keeps its own copy of
// the interface rows to record bindings.
#include <array>
#include <cstdint>
#include <string>

#include "device_link/interface_entry.h"

namespace korvath {

// How a device is attached.
enum DeviceKind : uint16_t {
  kKindKeyboard = 1,
  kKindMouse = 2,
  kKindMousePad = 3,
  kKindMouseReceiver = 6,
  kKindHeadset = 7,
  kKindKeyboardReceiver = 9,
};

// What a kind of device is to the program: one row per kind code, so that
// no other code decides by switching over kind codes.
enum class DeviceFamily : uint8_t { kMouse, kKeyboard, kMousePad, kHeadset };
struct KindTraits {
  uint16_t kindCode;
  DeviceFamily family;          // its device class, strip list and synchronised-lighting list
  bool viaReceiver;             // reached through a 2.4 GHz receiver
  bool switchesLink;            // has a cable and a receiver form; the strip moves it between them
  bool takesPcLightingCommand;  // gets 0x1C when PC lighting starts (by cable)
  bool reportsPresence;         // its strip entry reports presence to the main window
  int8_t modeFourPage;          // function mode 4: this page of "device_function_switch" (-1: key-function page 2)
  uint8_t effectCount;          // lighting effects a game effect may pick from
  const char* elementName;      // the layout element name of its device class
};
constexpr int kKindCount = 6;
const std::array<KindTraits, kKindCount>& KindTraitsTable();
// The row of `kindCode`; null for an unknown kind.
const KindTraits* TraitsOfKind(uint32_t kindCode);
// The family of `kindCode`, or `unknown` for a kind the catalogue does not have.
DeviceFamily FamilyOfKind(uint32_t kindCode, DeviceFamily unknown);

constexpr uint16_t kRoleCommand = 0;
constexpr uint16_t kRoleCompanion = 0xFF;

struct DeviceTypeEntry {
  const char* optionLayout;
  const char* optionGroup;
  const char* powerLayoutName;
  const char* typeName;
  int32_t panelKind;
  uint32_t vendorId;
  uint32_t productId;
  uint32_t kindCode;
  uint32_t subCode;
};

struct DeviceLayoutEntry {
  int32_t ledCount;
  int32_t keyCount;
  int32_t showsPower;
  int32_t reserved;
  const char* deviceLayout;
  const char* lightConfigName;
};

struct UpdateItem {
  int32_t itemKind;
  int32_t itemFlag;
  int32_t currentVersion;
  std::string vendor;
  std::string modelCode;
  std::string productCode;
  std::string shortType;
  std::string baseVersion;
};

constexpr int kInterfaceRowCount = 11;
constexpr int kDeviceTypeRowCount = 4;
constexpr int kDeviceLayoutRowCount = 4;
constexpr int kUpdateRowCount = 4;

// Device-type (and device-layout) rows.
constexpr int kMouseRow = 0;
constexpr int kKeyboardRow = 1;
constexpr int kMousePadRow = 2;
constexpr int kHeadsetRow = 3;

const std::array<InterfaceEntry, kInterfaceRowCount>& InterfaceTable();
const std::array<DeviceTypeEntry, kDeviceTypeRowCount>& DeviceTypeTable();
const std::array<DeviceLayoutEntry, kDeviceLayoutRowCount>& DeviceLayoutTable();
const std::array<UpdateItem, kUpdateRowCount>& UpdateCatalogue();

// First device-type row matching all four values, or -1.
int FindDeviceTypeRow(uint32_t vendor, uint32_t product, uint32_t kind, uint32_t sub);

// First interface row matching all four values, or -1.
int FindInterfaceRow(uint16_t vendor, uint16_t product, uint16_t kind, uint16_t role);

// The device-type row (same index as the device-layout row) that builds the
// panel of the command interface at `interfaceRow`, or -1. A mouse reached
// only through its receiver gets the mouse panel; the keyboard receiver gets
// none (it attaches to the keyboard panel built at start-up).
int PanelRowForInterface(int interfaceRow);

}  // namespace korvath
