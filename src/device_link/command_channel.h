#pragma once
// A device's link (`CommandChannel`): the cable and receiver collections, the
// request-and-reply exchange of 64-byte reports, and every command of the
// command protocol with its chunking, locks and result codes.
//
// Frame: byte 0 report ID 0x04; bytes 1-2 the 16-bit sum of bytes 3..63, low
// byte first; byte 3 command; byte 4 payload length; bytes 5-6 offset, low
// byte first; byte 7 zero; bytes 8.. payload. The reply answers in byte 3,
// its status is byte 7 (0xFF and 0xFE are errors), data from byte 8.
//
// Locks: `commandLock` around each command's exchange, `streamLock` around
// paged writes and the lighting stream, `ioLock` around one exchange and
// around opening, closing or switching a collection. All three are
// re-entrant; command or stream lock is always taken before `ioLock`.
// A caller that must keep another thread's command out of a whole sequence
// (0x01 ... 0x02) holds `commandLock` around it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "device_link/hid_collection.h"

namespace korvath {

// The result of every command and command sequence, with the numbers the
// device layer and the pages have always used. Functions keep returning int
// so that the pages' 1/0 results and these share one type; compare against
// the names, never against bare numbers.
enum Result : int {
  kResultOk = 1,
  kResultNoReply = 0,         // not connected, or the read failed or timed out
  kResultWriteFailed = -1,    // the request could not be written (a vanished device fails at once)
  kResultUnreachable = -101,  // through the receiver: the device does not answer
  kResultStatusFF = -102,
  kResultStatusFE = -103,
  kResultBadRequest = -201,   // refused before sending: bad page or length
};

constexpr size_t kReportSize = 64;
constexpr uint8_t kCommandReportId = 0x04;
constexpr uint8_t kCableChunk = 56;
constexpr uint8_t kReceiverChunk = 24;
constexpr uint16_t kMaxTotalSize = 512;

// Command codes.
enum CommandCode : uint8_t {
  kCmdBeginWrite = 0x01,
  kCmdEndWrite = 0x02,
  kCmdReadDeviceInfo = 0x03,
  kCmdReadMemory = 0x05,
  kCmdWriteMemory = 0x06,
  kCmdReadKeyTable = 0x07,
  kCmdWriteKeyTable = 0x09,
  kCmdWriteKeyboardTablePage = 0x0B,
  kCmdLedFrame = 0x12,
  kCmdWriteMacroImage = 0x15,
  kCmdWriteShootImage = 0x17,
  kCmdReadBlock = 0x1A,
  kCmdReadKeyboardKeyTable = 0x1B,
  kCmdStartPcLighting = 0x1C,
  kCmdLinkQuery = 0xAA,
};

constexpr size_t kDeviceInfoSize = 34;

// The 16-bit sum of bytes 3..63 of a frame.
uint16_t FrameChecksum(const uint8_t* frame);
// Builds a request frame: command, payload length, offset, payload, checksum.
void BuildFrame(uint8_t* frame, uint8_t command, uint8_t length, uint16_t offset,
                const uint8_t* payload);
// One trace line of 32 bytes: groups of four, three blanks between the first
// four groups, two between the later ones.
std::string FormatReportLine(const uint8_t* bytes32);

// Time-outs of the link; tests shorten them.
struct ChannelTimeouts {
  int cableMs = 1000;
  int receiverMs = 5000;
  int endWriteDelayMs = 10;  // the pause before an end-write
};

class CommandChannel {
 public:
  explicit CommandChannel(hid::Roots roots = hid::Roots::FromEnvironment(),
                          ChannelTimeouts timeouts = {});
  ~CommandChannel();
  CommandChannel(const CommandChannel&) = delete;
  CommandChannel& operator=(const CommandChannel&) = delete;

  // Fields. Flags read by several threads are atomic.
  std::atomic<uint16_t> totalSize{kMaxTotalSize};
  std::atomic<uint8_t> busy{0};          // non-zero while a logged exchange runs
  std::atomic<uint32_t> connected{0};    // set and cleared by the attach code
  // Set when a transfer found the device gone (not a time-out): results stay
  // the design's numbers, this says why. Cleared by the attach code.
  std::atomic<bool> gone{false};
  HidCollection cable;
  HidCollection receiver;
  std::recursive_mutex ioLock;
  std::recursive_mutex commandLock;
  std::recursive_mutex streamLock;
  std::atomic<uint32_t> wireless{0};
  std::atomic<uint8_t> chunkSize{kReceiverChunk};

  // Mode 2 selects the receiver, anything else the cable.
  void SetMode(int mode);
  // False (and the old size kept) for sizes above 512.
  bool SetTotalSize(uint16_t size);
  bool IsConnected() const { return connected.load() != 0; }
  bool IsGone() const { return gone.load(); }
  void SetTimeouts(const ChannelTimeouts& timeouts);

  // One logged request-and-reply exchange. The request is cut or zero-padded
  // to 64 bytes; the reply buffer gets the reply (zeros when there is none).
  int Exchange(const uint8_t* request, size_t requestLength, uint8_t* reply, size_t replyLength);
  // The unlogged variant for the lighting stream: cable only, one read, no
  // command-byte check, `busy` untouched.
  int QuietExchange(const uint8_t* request, size_t requestLength, uint8_t* reply,
                    size_t replyLength);

  // Commands. Every one returns a result code, except the link query.
  int BeginWrite();                                                       // 0x01
  int EndWrite();                                                         // 0x02
  int ReadDeviceInfo(uint8_t* destination);                               // 0x03, 34 bytes
  int ReadMemory(uint8_t* destination, uint16_t length, uint16_t offset); // 0x05
  int WriteMemory(const uint8_t* source, uint16_t length, uint16_t offset);  // 0x06
  int ReadKeyTable(uint8_t* destination);                                 // 0x07, totalSize bytes
  int WriteKeyTable(const uint8_t* source, int page);                     // 0x09, totalSize bytes
  int WriteKeyboardTablePage(const uint8_t* source, uint16_t length, uint16_t page,
                             uint16_t pageSize);                          // 0x0B
  int WriteLedFrame(const uint8_t* source, uint16_t length);              // 0x12
  int WriteMacroImage(const uint8_t* source, uint16_t length);            // 0x15
  int WriteShootImage(const uint8_t* source, uint16_t length);            // 0x17
  int ReadBlock(uint8_t* destination, uint8_t length, uint16_t offset);   // 0x1A, at most 56
  int ReadKeyboardKeyTable(uint8_t* destination);                         // 0x1B, totalSize / 3
  int StartPcLighting();                                                  // 0x1C
  bool QueryLink();                                                       // 0xAA
  // One output report as it is (byte 0 its report ID) on the cable
  // collection, under streamLock and ioLock; no reply is read. 1, 0 when not
  // connected or through the receiver, kResultWriteFailed when the write failed.
  int WriteOutputReport(const uint8_t* report, size_t length);

 private:
  enum class Lock { kCommand, kStream, kNone };
  // One report of a command: frame, exchange under `lock`, status test, and
  // for reads the copy of `length` bytes from reply offset 8 to `destination`.
  int SendReport(uint8_t command, uint8_t length, uint16_t offset, const uint8_t* payload,
                 uint8_t* destination, Lock lock);
  int ChunkedRead(uint8_t command, uint8_t* destination, uint32_t total, uint16_t baseOffset,
                  uint8_t chunk, Lock lock);
  int ChunkedWrite(uint8_t command, const uint8_t* source, uint32_t total, uint16_t baseOffset,
                   uint8_t chunk, Lock lock);
  int Timeout(bool receiverMode) const;

  std::atomic<int> cableTimeoutMs_;
  std::atomic<int> receiverTimeoutMs_;
  std::atomic<int> endWriteDelayMs_;
};

}  // namespace korvath
