// Report descriptors of the emulated products. Each one is written item by
// item with the item's meaning beside it; the host parses them with its own
// parser, so they use what real firmware uses: report IDs, several top-level
// collections on one interface, push/pop and global state that carries over
// from one collection to the next.
#include <vector>

#include "emulator/emulator.h"

namespace korvath::emu {
namespace {

using Bytes = std::vector<uint8_t>;

void Append(Bytes& out, std::initializer_list<uint8_t> items) {
  // One byte at a time: GCC 12 warns (falsely) about the range insert at -O3.
  out.reserve(out.size() + items.size());
  for (uint8_t b : items) out.push_back(b);
}

// The companion report in the shifted layout, report 7: a leading byte, four
// constant bits, the 16-bit code, four constant bits (4 data bytes). Push and
// Pop leave the global state around it as it was.
void AppendShiftedCompanion(Bytes& d) {
  Append(d, {0x85, 0x07,          //   Report ID 7
             0xA4,                //   Push
             0x15, 0x00,          //   Logical Minimum 0
             0x26, 0xFF, 0x00,    //   Logical Maximum 255
             0x75, 0x08,          //   Report Size 8
             0x95, 0x01,          //   Report Count 1
             0x09, 0x01,          //   Usage (Consumer Control)
             0x81, 0x02,          //   Input (Data, Variable, Absolute): the leading byte
             0x75, 0x04,          //   Report Size 4
             0x81, 0x03,          //   Input (Constant, Variable): four bits
             0x27, 0xFF, 0xFF, 0x00, 0x00,  // Logical Maximum 65535
             0x75, 0x10,          //   Report Size 16
             0x09, 0x01,          //   Usage (Consumer Control)
             0x81, 0x02,          //   Input (Data, Variable, Absolute): the code
             0x75, 0x04,          //   Report Size 4
             0x81, 0x03,          //   Input (Constant, Variable): four bits
             0xB4});              //   Pop
}

// Interface 1 of the vendor's products: four top-level collections.
Bytes CommandInterfaceDescriptor(CompanionLayout layout) {
  Bytes d;
  // Collection 1: system control keys (power down, sleep, wake), report 1.
  Append(d, {0x05, 0x01,          // Usage Page (Generic Desktop)
             0x09, 0x80,          // Usage (System Control)
             0xA1, 0x01,          // Collection (Application)
             0x85, 0x01,          //   Report ID 1
             0x19, 0x81,          //   Usage Minimum (System Power Down)
             0x29, 0x83,          //   Usage Maximum (System Wake Up)
             0x15, 0x00,          //   Logical Minimum 0
             0x25, 0x01,          //   Logical Maximum 1
             0x75, 0x01,          //   Report Size 1
             0x95, 0x03,          //   Report Count 3
             0x81, 0x02,          //   Input (Data, Variable, Absolute): three bits
             0x95, 0x05,          //   Report Count 5
             0x81, 0x01,          //   Input (Constant): pad to one byte
             0xC0});              // End Collection
  // Collection 2: extra keyboard keys, report 2: modifier bits and six key codes.
  Append(d, {0x05, 0x01,          // Usage Page (Generic Desktop)
             0x09, 0x06,          // Usage (Keyboard)
             0xA1, 0x01,          // Collection (Application)
             0x85, 0x02,          //   Report ID 2
             0x05, 0x07,          //   Usage Page (Keyboard)
             0x19, 0xE0,          //   Usage Minimum (Left Control)
             0x29, 0xE7,          //   Usage Maximum (Right GUI)
             0x15, 0x00,          //   Logical Minimum 0
             0x25, 0x01,          //   Logical Maximum 1
             0x75, 0x01,          //   Report Size 1
             0x95, 0x08,          //   Report Count 8
             0x81, 0x02,          //   Input (Data, Variable, Absolute): modifiers
             0x19, 0x00,          //   Usage Minimum 0
             0x2A, 0xFF, 0x00,    //   Usage Maximum 0x00FF (two data bytes)
             0x26, 0xFF, 0x00,    //   Logical Maximum 255
             0x75, 0x08,          //   Report Size 8
             0x95, 0x06,          //   Report Count 6
             0x81, 0x00,          //   Input (Data, Array): six key codes
             0xC0});              // End Collection
  // Collection 3: consumer control, report 3: the 16-bit companion code
  // (or report 7 in the shifted layout). Push/Pop keep the 8-bit sizes of
  // collection 2 for collection 4.
  Append(d, {0x05, 0x0C,          // Usage Page (Consumer)
             0x09, 0x01,          // Usage (Consumer Control)
             0xA1, 0x01});        // Collection (Application)
  if (layout == CompanionLayout::kShifted) {
    AppendShiftedCompanion(d);
    Append(d, {0xC0});            // End Collection
  } else {
    Append(d, {0x85, 0x03,        //   Report ID 3
               0xA4,              //   Push
               0x27, 0xFF, 0xFF, 0x00, 0x00,  // Logical Maximum 65535 (four data bytes)
               0x75, 0x10,        //   Report Size 16
               0x95, 0x01,        //   Report Count 1
               0x09, 0x01,        //   Usage (Consumer Control)
               0x81, 0x02,        //   Input (Data, Variable, Absolute): the code
               0xB4,              //   Pop: size 8, count 6, maximum 255 again
               0xC0});            // End Collection
  }
  // Collection 4: the command frames, report 4, 63 bytes each way. Logical
  // minimum, maximum and the report size of 8 bits carry over from above.
  Append(d, {0x06, 0x1C, 0xFF,    // Usage Page (Vendor 0xFF1C)
             0x09, 0x92,          // Usage (0x92)
             0xA1, 0x01,          // Collection (Application)
             0x85, 0x04,          //   Report ID 4
             0x95, 0x3F,          //   Report Count 63
             0x09, 0x01,          //   Usage (0x01)
             0x81, 0x02,          //   Input (Data, Variable, Absolute): the reply
             0x09, 0x02,          //   Usage (0x02)
             0x91, 0x02,          //   Output (Data, Variable, Absolute): the request
             0xC0});              // End Collection
  return d;
}

// Interface 0 of the mouse and its receiver: a boot mouse without report IDs.
Bytes BootMouseDescriptor() {
  Bytes d;
  Append(d, {0x05, 0x01,          // Usage Page (Generic Desktop)
             0x09, 0x02,          // Usage (Mouse)
             0xA1, 0x01,          // Collection (Application)
             0x09, 0x01,          //   Usage (Pointer)
             0xA1, 0x00,          //   Collection (Physical)
             0x05, 0x09,          //     Usage Page (Button)
             0x19, 0x01,          //     Usage Minimum (Button 1)
             0x29, 0x03,          //     Usage Maximum (Button 3)
             0x15, 0x00,          //     Logical Minimum 0
             0x25, 0x01,          //     Logical Maximum 1
             0x95, 0x03,          //     Report Count 3
             0x75, 0x01,          //     Report Size 1
             0x81, 0x02,          //     Input (Data, Variable, Absolute): buttons
             0x95, 0x01,          //     Report Count 1
             0x75, 0x05,          //     Report Size 5
             0x81, 0x01,          //     Input (Constant): padding
             0x05, 0x01,          //     Usage Page (Generic Desktop)
             0x09, 0x30,          //     Usage (X)
             0x09, 0x31,          //     Usage (Y)
             0x09, 0x38,          //     Usage (Wheel)
             0x15, 0x81,          //     Logical Minimum -127
             0x25, 0x7F,          //     Logical Maximum 127
             0x75, 0x08,          //     Report Size 8
             0x95, 0x03,          //     Report Count 3
             0x81, 0x06,          //     Input (Data, Variable, Relative): movement
             0xC0,                //   End Collection
             0xC0});              // End Collection
  return d;
}

// Interface 0 of the keyboard, its receiver and the pad: a boot keyboard.
Bytes BootKeyboardDescriptor() {
  Bytes d;
  Append(d, {0x05, 0x01,          // Usage Page (Generic Desktop)
             0x09, 0x06,          // Usage (Keyboard)
             0xA1, 0x01,          // Collection (Application)
             0x05, 0x07,          //   Usage Page (Keyboard)
             0x19, 0xE0,          //   Usage Minimum (Left Control)
             0x29, 0xE7,          //   Usage Maximum (Right GUI)
             0x15, 0x00,          //   Logical Minimum 0
             0x25, 0x01,          //   Logical Maximum 1
             0x75, 0x01,          //   Report Size 1
             0x95, 0x08,          //   Report Count 8
             0x81, 0x02,          //   Input (Data, Variable, Absolute): modifiers
             0x95, 0x01,          //   Report Count 1
             0x75, 0x08,          //   Report Size 8
             0x81, 0x01,          //   Input (Constant): reserved byte
             0x05, 0x08,          //   Usage Page (LEDs)
             0x19, 0x01,          //   Usage Minimum (Num Lock)
             0x29, 0x05,          //   Usage Maximum (Kana)
             0x95, 0x05,          //   Report Count 5
             0x75, 0x01,          //   Report Size 1
             0x91, 0x02,          //   Output (Data, Variable, Absolute): LED bits
             0x95, 0x01,          //   Report Count 1
             0x75, 0x03,          //   Report Size 3
             0x91, 0x01,          //   Output (Constant): padding
             0x05, 0x07,          //   Usage Page (Keyboard)
             0x19, 0x00,          //   Usage Minimum 0
             0x29, 0x65,          //   Usage Maximum (Application)
             0x25, 0x65,          //   Logical Maximum 101
             0x75, 0x08,          //   Report Size 8
             0x95, 0x06,          //   Report Count 6
             0x81, 0x00,          //   Input (Data, Array): six key codes
             0xC0});              // End Collection
  return d;
}

// Interface 3 of the headset: one consumer-control collection carrying the
// command frames, the companion code and the 17-byte LED output report.
Bytes HeadsetDescriptor(CompanionLayout layout) {
  Bytes d;
  Append(d, {0x05, 0x0C,          // Usage Page (Consumer)
             0x09, 0x01,          // Usage (Consumer Control)
             0xA1, 0x01,          // Collection (Application)
             0x85, 0x04,          //   Report ID 4: command frames
             0x15, 0x00,          //   Logical Minimum 0
             0x26, 0xFF, 0x00,    //   Logical Maximum 255
             0x75, 0x08,          //   Report Size 8
             0x95, 0x3F,          //   Report Count 63
             0x09, 0x01,          //   Usage (Consumer Control)
             0x81, 0x02,          //   Input (Data, Variable, Absolute): the reply
             0x09, 0x01,          //   Usage (Consumer Control)
             0x91, 0x02});        //   Output (Data, Variable, Absolute): the request
  if (layout == CompanionLayout::kShifted) {
    AppendShiftedCompanion(d);
  } else {
    Append(d, {0x85, 0x03,        //   Report ID 3: companion code
               0x27, 0xFF, 0xFF, 0x00, 0x00,  // Logical Maximum 65535
               0x75, 0x10,        //   Report Size 16
               0x95, 0x01,        //   Report Count 1
               0x09, 0x01,        //   Usage (Consumer Control)
               0x81, 0x02});      //   Input (Data, Variable, Absolute): the code
  }
  Append(d, {0x85, 0xFF,          //   Report ID 0xFF: LED planes
             0x26, 0xFF, 0x00,    //   Logical Maximum 255
             0x75, 0x08,          //   Report Size 8
             0x95, 0x10,          //   Report Count 16
             0x09, 0x01,          //   Usage (Consumer Control)
             0x91, 0x02,          //   Output (Data, Variable, Absolute): zone, plane, values
             0xC0});              // End Collection
  return d;
}

}  // namespace

std::vector<int> HidInterfaces(Product product) {
  if (product == Product::kHeadset) return {3};
  return {0, 1};
}

int CommandInterface(Product product) { return product == Product::kHeadset ? 3 : 1; }

std::vector<uint8_t> ReportDescriptor(Product product, int interfaceNumber, CompanionLayout layout) {
  if (product == Product::kHeadset) return interfaceNumber == 3 ? HeadsetDescriptor(layout) : Bytes{};
  if (interfaceNumber == 1) return CommandInterfaceDescriptor(layout);
  if (interfaceNumber != 0) return {};
  if (product == Product::kMouse || product == Product::kMouseReceiver)
    return BootMouseDescriptor();
  return BootKeyboardDescriptor();
}

const char* CompanionLayoutName(CompanionLayout layout) {
  return layout == CompanionLayout::kShifted ? "shifted" : "standard";
}

std::optional<CompanionLayout> CompanionLayoutFromName(std::string_view name) {
  if (name == "standard") return CompanionLayout::kStandard;
  if (name == "shifted") return CompanionLayout::kShifted;
  return std::nullopt;
}

std::vector<uint8_t> CompanionReport(CompanionLayout layout, uint16_t code, uint8_t leading) {
  if (layout == CompanionLayout::kShifted) {
    // Data bits 0-7 the leading byte, 8-11 constant (sent as ones, which a
    // reader must skip), 12-27 the code, 28-31 constant ones.
    return {kShiftedCompanionReportId, leading, static_cast<uint8_t>(0x0F | (code & 0x0F) << 4),
            static_cast<uint8_t>(code >> 4), static_cast<uint8_t>(0xF0 | code >> 12)};
  }
  return {kCompanionReportId, static_cast<uint8_t>(code & 0xFF), static_cast<uint8_t>(code >> 8)};
}

// Cuts a descriptor inside the first item with at least two data bytes that
// starts in its second half, so that the item's data runs past the end.
std::vector<uint8_t> TruncateDescriptor(const std::vector<uint8_t>& descriptor) {
  static constexpr size_t kDataSize[4] = {0, 1, 2, 4};
  size_t pos = 0;
  while (pos < descriptor.size()) {
    size_t size = kDataSize[descriptor[pos] & 0x03];
    if (pos >= descriptor.size() / 2 && size >= 2 && pos + 2 < descriptor.size())
      return std::vector<uint8_t>(descriptor.begin(), descriptor.begin() + pos + 2);
    pos += 1 + size;
  }
  return std::vector<uint8_t>(descriptor.begin(), descriptor.begin() + descriptor.size() / 2);
}

}  // namespace korvath::emu
