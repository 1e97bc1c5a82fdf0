#pragma once
// The device emulator: firmware models of our devices behind a fake sysfs
// tree, so the production HID code runs unchanged without hardware.
//
// Layout under the root R (kept short: socket paths are limited to 107 bytes):
//   R/sys/class/hidraw/hidrawN  relative link to the kernel-style hidraw dir
//       ../../devices/pci0000:00/0000:00:14.0/usb1/1-P/1-P:1.I/0003:VVVV:PPPP.NNNN/hidraw/hidrawN
//       (dev, uevent, `device` -> ../..), the HID device dir holding uevent and
//       report_descriptor, the interface dir holding bInterfaceNumber and the
//       USB device dir holding idVendor, idProduct, bcdDevice, bNumInterfaces.
//   R/dev/hidrawN               a listening SOCK_SEQPACKET socket; one message
//                               is one report, first byte the report ID.
//   R/sys/class/sound/cardN     (headset only) its USB sound card, N =
//       kEmulatedSoundCardBase + unit: relative link to
//       ../../devices/.../usb1/1-P/1-P:1.0/sound/cardN (number, id, `device`
//       -> ../../../1-P:1.0); every USB device folder also has "devnum",
//       counted up on every plug as the kernel does.
// Point the program at it with KORVATH_SYSFS_ROOT=SysfsRoot() and
// KORVATH_DEV_ROOT=DevRoot().
//
// The sound card has no mixer of its own here: its number lies beyond the
// kernel's 32 cards, so on a real ALSA configuration "hw:N" never opens
// anything (no real card is ever touched) and the program shows the
// headset's audio controls as not available. The tests' ALSA configuration
// (built as <build>/tests/audio_card/asound.conf) routes every "hw:N" to a
// small control plugin with headset-like mixer controls whose values live in
// a state file. By hand:
//   export ALSA_CONFIG_PATH=$PWD/build-test/tests/audio_card/asound.conf
//   build-test/bin/korvath --emulate        # plug the headset, open its page
//   amixer -D hw:70 sget Mic                # in another shell, same
//                                           # ALSA_CONFIG_PATH and XDG_RUNTIME_DIR
// Moving the headset page's microphone slider changes "Mic Capture Volume"
// that amixer shows; the state file is $XDG_RUNTIME_DIR/korvath-card70.state
// (KORVATH_TEST_CARD_DIR replaces the folder).
//
// Reports of our own descriptors:
//   interface 1 of the vendor's 0x320F products, four top-level collections:
//     1 generic desktop / system control  input  ID 1, 1 data byte
//     2 generic desktop / keyboard        input  ID 2, 7 data bytes
//     3 consumer / consumer control       input  ID 3, 2 data bytes: the companion
//                                         code, little-endian (3 bytes in all);
//                                         in the shifted layout ID 7, 4 data bytes
//     4 vendor 0xFF1C / 0x92              input and output ID 4, 63 data bytes
//   interface 0 of those products: a boot mouse or boot keyboard without
//   report IDs that the program must ignore.
//   headset (0x0C76:0x1630), interface 3, one consumer-control collection:
//     ID 4 (63 bytes in and out, the command frames), ID 3 (companion code,
//     input; ID 7 in the shifted layout), ID 0xFF (16 bytes out: the LED
//     output report: zone 0x22 or 0x44, plane 0xAA-0xAF, 0, seven values
//     (LEDs 0-6 on planes AA-AC) or six and a 0 (LEDs 7-12 on AD-AF), six 0;
//     any other layout is a violation "led-report: <reason>").
//
// Threads: Start() runs one server thread that serves every socket. The
// actions below may be called from any thread: each takes the emulator's one
// lock, does its work and wakes the server; none waits on a client.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/battery.h"

namespace korvath::emu {

// What can be plugged: one USB device each.
enum class Product {
  kMouse,             // 0x320F:0x221C, the mouse by cable
  kMouseReceiver,     // 0x320F:0x221D, the mouse's 2.4 GHz receiver
  kKeyboard,          // 0x320F:0x5089
  kKeyboardReceiver,  // 0x320F:0x5001
  kMousePad,          // 0x320F:0x1004
  kHeadset,           // 0x0C76:0x1630
};
inline constexpr int kProductCount = 6;

// The card number of the headset's sound card (unit 0; unit u gets base + u).
inline constexpr int kEmulatedSoundCardBase = 70;

// The firmware behind a product; the mouse and its receiver share one model
// (one memory image), as do the keyboard and its receiver.
enum class Model { kMouse, kKeyboard, kMousePad, kHeadset };
inline constexpr int kModelCount = 4;

// "mouse", "mouse-receiver", "keyboard", "keyboard-receiver", "pad", "headset".
const char* ProductName(Product product);
std::optional<Product> ProductFromName(std::string_view name);
Model ModelOf(Product product);
uint16_t VendorOf(Product product);
uint16_t ProductIdOf(Product product);
bool IsReceiver(Product product);

// Where a product's companion report carries its code: kStandard is report
// 3 with the code in bytes 1 and 2, low byte first; kShifted is report 7 with
// a leading byte and the code at data bits 12-27 between four constant bits
// each side (5 bytes in all). The descriptor says which, as real firmware's does.
enum class CompanionLayout { kStandard, kShifted };
const char* CompanionLayoutName(CompanionLayout layout);  // "standard", "shifted"
std::optional<CompanionLayout> CompanionLayoutFromName(std::string_view name);
// One companion report carrying `code`; `leading` fills the shifted layout's leading byte.
std::vector<uint8_t> CompanionReport(CompanionLayout layout, uint16_t code, uint8_t leading = 0);

// The report descriptor of one HID interface of a product (empty when the
// product has no such HID interface). Interface numbers: 0 and 1 for the
// 0x320F products, 3 for the headset.
std::vector<uint8_t> ReportDescriptor(Product product, int interfaceNumber,
                                      CompanionLayout layout = CompanionLayout::kStandard);
// The HID interfaces of a product in plugging order (e.g. {0, 1} or {3}).
std::vector<int> HidInterfaces(Product product);
// The interface that carries the command collection and the companion reports.
int CommandInterface(Product product);

// Report IDs and sizes (report ID byte included).
inline constexpr uint8_t kCommandReportId = 0x04;
inline constexpr size_t kCommandReportSize = 64;
inline constexpr uint8_t kCompanionReportId = 0x03;
inline constexpr size_t kCompanionReportSize = 3;
inline constexpr uint8_t kShiftedCompanionReportId = 0x07;
inline constexpr size_t kShiftedCompanionReportSize = 5;
inline constexpr uint8_t kHeadsetLedReportId = 0xFF;
inline constexpr size_t kHeadsetLedReportSize = 17;

// The command frame: checksum over bytes 3..63, the sum truncated to 16 bits.
uint16_t FrameChecksum(const uint8_t* frame64);
// Builds a request frame (zeroed, payload at byte 8, checksum filled in).
std::array<uint8_t, 64> BuildFrame(uint8_t command, uint8_t length, uint16_t offset,
                                   const uint8_t* payload = nullptr, size_t payloadSize = 0);

// One model's memory. Every region is addressed by the offset field of the
// frames of its commands; an access beyond a region's end is answered with
// status 0xFF and changes nothing.
struct MemoryImage {
  std::array<uint8_t, 34> info{};     // 0x03: the information block (byte 5 key slots,
                                      // byte 6 macro memory in units of 128 bytes)
  std::vector<uint8_t> settings;      // 0x05 read, 0x06 write: on-board settings memory
  std::vector<uint8_t> keyTable;      // 0x07 read, 0x09 write (512 bytes)
  std::vector<uint8_t> keyAttributes; // 0x1B read: one byte per key slot
  std::vector<uint8_t> tablePages;    // 0x0B write: keyboard pages (16-bit offsets)
  std::vector<uint8_t> macro;         // 0x15 write; usable size info[6] * 128
  std::vector<uint8_t> shoot;         // 0x17 write
  std::vector<uint8_t> ledFrame;      // 0x12 write: host-driven LED frame
  std::vector<uint8_t> block;         // 0x1A read: the power report at offset 0 (6 bytes)
  Battery battery;                    // what the power report tells; written into `block`
                                      // when it is set and when its level moves
  // The headset's LED output reports: [zone 0x22 / 0x44][plane 0xAA..0xAF][7 values].
  std::array<std::array<std::array<uint8_t, 7>, 6>, 2> headsetLeds{};
  int ledReports = 0;         // well-formed headset LED output reports stored
  bool sequenceOpen = false;  // between 0x01 and 0x02
  int beginCount = 0;         // 0x01 frames received
  int endCount = 0;           // 0x02 frames received
  int pcLightingCount = 0;    // 0x1C frames received
};

// The factory image of a model.
MemoryImage FactoryImage(Model model);

// The mouse's memory layout: on-board profile p's settings record lives at
// p x 128 of the settings memory (byte 0 of profile 0's record is the active
// profile, byte 12 of a record its active DPI stage); the shooting memory.
inline constexpr int kMouseOnboardProfiles = 4;
inline constexpr size_t kMouseProfileStride = 128;
inline constexpr size_t kMouseShootMemory = 8192;

// The keyboard's memory layout: on-board profile p's 26-byte settings record
// starts at p x 25 of the settings memory, so byte 25 of one record is byte 0
// of the next; byte 0 of the memory is the active profile, byte 1 of a record
// its effect code.
inline constexpr int kKeyboardOnboardProfiles = 4;
inline constexpr size_t kKeyboardProfileStride = 25;
inline constexpr size_t kKeyboardRecordSize = 26;
inline constexpr size_t kKeyboardEffectByte = 1;

// The mouse pad's and the headset's memory layout: byte 0 of the settings
// memory is the active on-board profile; profile p's 26-byte lighting
// record is read at p x 25 and written at p x 64 (for profile 0 both are 0):
// byte 1 the effect code, 2 brightness, 3 4 - speed, 4 direction, 5
// multicolour, 6-8 the colour, 9-20 the firmware's own bytes, 21-25 read only.
// The factory record's effect code is one no effect-code list of the
// program holds (codes 0-8 are the effects).
inline constexpr size_t kAccessoryReadStride = 25;
inline constexpr size_t kAccessoryWriteStride = 64;
inline constexpr size_t kAccessoryRecordSize = 26;
inline constexpr uint8_t kAccessoryFactoryEffectCode = 0x0B;

enum class FaultKind {
  kNoReply,           // the frame is taken but never answered
  kLateReply,         // the reply goes out after `delay`
  kWrongCommand,      // the reply carries another command byte (command ^ 0x80)
  kStatusFF,          // the reply has status 0xFF
  kStatusFE,          // the reply has status 0xFE
  kDisconnect,        // the product is unplugged instead of answering
  kCompanionFlood,    // `count` companion reports go out right before the reply
  kTruncatedDescriptor,  // the next plug writes a command-interface descriptor cut inside an item
};
const char* FaultName(FaultKind kind);  // "no-reply", "late-reply", "wrong-command",
                                         // "status-ff", "status-fe", "disconnect",
                                         // "flood", "truncated-descriptor"
std::optional<FaultKind> FaultFromName(std::string_view name);

struct Fault {
  FaultKind kind = FaultKind::kNoReply;
  int frame = 1;  // applies from the frame-th command frame on this product after injection (1 = next)
  int count = 1;  // number of consecutive frames it applies to; for kCompanionFlood the reports per frame
  std::chrono::milliseconds delay{200};  // kLateReply only
  uint16_t code = 0x0401;                // kCompanionFlood only: the companion code
};

// Counters of one plugged product unit.
struct ProductStats {
  int framesIn = 0;      // reports received on its nodes
  int repliesOut = 0;    // command replies sent
  int companionOut = 0;  // companion reports sent
  int violations = 0;    // frames that failed validation
  int dropped = 0;       // reports not delivered to a connection because its queue was full
  int connections = 0;   // open connections right now
};

enum class MouseLink { kCable, kReceiver };

struct Options {
  // The folder that gets sys/ and dev/. Empty: a fresh /tmp/kemu-XXXXXX,
  // removed again by Stop(). A given root keeps the folder itself; sys/ and
  // dev/ of an earlier run of the emulator are replaced, foreign ones refused.
  std::filesystem::path root;
  // JSON-lines log of every report; empty: no log.
  std::filesystem::path logFile;
  // Delay before each reply (0: answer at once).
  std::chrono::milliseconds replyLatency{0};
  // How long the headset takes an LED output report: the connection it came
  // on is not read again before then (0: at once), so a writer meets the
  // pace of a real link once the socket's queue is full. Reports that queue
  // up are taken back to back, one per latency.
  std::chrono::microseconds outputReportLatency{0};
  // The companion layout of every unit that was given none of its own.
  CompanionLayout companionLayout = CompanionLayout::kStandard;
};

class Emulator {
 public:
  Emulator();
  ~Emulator();  // Stop()
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // Creates the tree and starts the server thread. False with Error() set on
  // failure (root too long, not writable, foreign content).
  bool Start(const Options& options = {});
  // Unplugs everything, stops the server thread (bounded wait) and removes
  // the tree. Safe to call twice.
  void Stop();
  bool IsRunning() const;
  std::string Error() const;

  std::filesystem::path Root() const;
  std::filesystem::path SysfsRoot() const;  // R/sys
  std::filesystem::path DevRoot() const;    // R/dev

  // Plugging. `unit` 0 is the product; units 1, 2, ... are further identical
  // devices (own memory image, own USB port). Plug fails when already plugged.
  bool Plug(Product product, int unit = 0);
  bool Unplug(Product product, int unit = 0);
  bool IsPlugged(Product product, int unit = 0) const;
  // hidraw node name ("hidraw3") of one HID interface of a plugged unit.
  std::optional<std::string> NodeName(Product product, int interfaceNumber, int unit = 0) const;

  // Cable: plugs the mouse's cable. Receiver: unplugs the cable, plugs the
  // receiver when absent and links it.
  bool SwitchMouse(MouseLink link);
  // A receiver's radio link to its device. Not linked: every reply has byte 3 = 0xAA.
  // Receivers start linked.
  bool SetLinked(Product receiver, bool linked, int unit = 0);
  bool IsLinked(Product receiver, int unit = 0) const;

  // The companion layout of one product unit, from its next plug on (its
  // descriptor is written when it is plugged; a plugged unit keeps its own
  // until it is replugged). CompanionLayoutOf tells the plugged unit's, or
  // the one it will be plugged with.
  void SetCompanionLayout(Product product, CompanionLayout layout, int unit = 0);
  CompanionLayout CompanionLayoutOf(Product product, int unit = 0) const;

  // Sends `count` companion reports with `code` on the command interface.
  bool Notify(Product product, uint16_t code, int count = 1, int unit = 0);

  // What the mouse does on its own, through whichever of its products is
  // plugged (the cable when both are; through an unlinked receiver nothing
  // is heard). False when the mouse cannot be heard or the number is out of range.
  // A button was pressed: companion code 0x0403.
  bool PressMouseButton(int unit = 0);
  // The mouse changed its settings and asks for a read-back: 0x0401.
  bool ReportMouseSettingsChanged(int unit = 0);
  // The mouse's profile button: the active on-board profile becomes
  // `profile` (0..3), then 0x10nn with nn = profile.
  bool SwitchMouseProfile(int profile, int unit = 0);
  // The mouse's DPI button: the active profile's record gets `stage` (0..4)
  // as its active stage, then 0x11nn with nn = stage << 4 | profile.
  bool SwitchMouseStage(int stage, int unit = 0);
  // What the keyboard does on its own, alike through whichever of its
  // products is plugged (the cable when both are; nothing through an
  // unlinked receiver). False when it cannot be heard or a number is out of range.
  // The on-board profile key: the active profile becomes `profile`
  // (0..kKeyboardOnboardProfiles - 1), then 0x10nn with nn = profile.
  bool SwitchKeyboardProfile(int profile, int unit = 0);
  // The effect key: byte 1 of the active profile's record becomes
  // `effectCode` (0..255), then 0x0401 so that the program reads it back.
  bool SwitchKeyboardEffect(int effectCode, int unit = 0);
  // The keyboard changed its settings and asks for a read-back: 0x0401.
  bool ReportKeyboardSettingsChanged(int unit = 0);
  // Sends one raw input report on a HID interface of a plugged unit.
  bool SendInputReport(Product product, int interfaceNumber, const std::vector<uint8_t>& report,
                       int unit = 0);

  void InjectFault(Product product, const Fault& fault, int unit = 0);
  void ClearFaults(Product product, int unit = 0);

  // Replaces the log file (empty path: logging off). Lines:
  //   {"t_us":123,"dir":"in"|"out","product":"mouse","unit":0,"node":"hidraw1",
  //    "iface":1,"len":64,"data":"0401..."}            one per report
  //   {"t_us":...,"event":"plug"|"unplug"|"violation"|"fault"|"link"|...,...}
  // t_us is CLOCK_MONOTONIC in microseconds.
  bool SetLogFile(const std::filesystem::path& file);

  // The battery of a model unit, which its power report tells. Setting it
  // writes the report at once and starts its steps from now; BatteryOf
  // gives it moved on to now (as the next power read will find it).
  void SetBattery(Model model, const Battery& battery, int unit = 0);
  Battery BatteryOf(Model model, int unit = 0) const;

  // The memory image of a model unit (the mouse and its receiver share unit n).
  MemoryImage Memory(Model model, int unit = 0) const;
  // Runs `edit` on the image under the emulator's lock, so between two
  // reports; `edit` must not call back into the emulator.
  void EditMemory(Model model, const std::function<void(MemoryImage&)>& edit, int unit = 0);

  ProductStats Stats(Product product, int unit = 0) const;
  // Frame violations seen so far, as "product: reason" lines.
  std::vector<std::string> Violations() const;

 private:
  // A companion code from the mouse of `unit`, through the product it is heard on.
  bool NotifyFromMouse(uint16_t code, int unit);
  bool NotifyFromKeyboard(uint16_t code, int unit);
  class Server;
  std::unique_ptr<Server> server_;
};

}  // namespace korvath::emu
