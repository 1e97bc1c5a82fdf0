/*
 * Turns device commands into 64-byte request frames and runs them as request-and-reply exchanges
 * on the cable or receiver collection. BuildFrame fills and checksums a frame. SendReport frames
 * one report, runs Exchange under the lock the command names and maps the reply's status byte.
 * ChunkedRead and ChunkedWrite split a transfer into reports with rising offsets, and each command
 * method picks its code, size, chunk and lock. Exchange holds ioLock from the drain through the
 * write and reads, so replies cannot cross between threads, and it sets `gone` when the device
 * vanished. The lighting stream goes through QuietExchange and gives way while `busy` shows a
 * logged exchange.
 */
#include "device_link/command_channel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "common/trace.h"

namespace korvath {
namespace {

constexpr const char* kTrace = "command";

// Keeps `busy` up for the life of one logged exchange, on every path out.
class BusyScope {
 public:
  // A counter rather than a flag: exchanges on several threads, or nested ones, each add and
  // remove their own share, so WriteLedFrame sees it non-zero while any of them runs.
  explicit BusyScope(std::atomic<uint8_t>& busy) : busy_(busy) { busy_.fetch_add(1); }
  ~BusyScope() { busy_.fetch_sub(1); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  std::atomic<uint8_t>& busy_;
};

// The two lines cover all 64 bytes of the report, 32 each.
void TraceReport(const char* title, const uint8_t* report) {
  Trace(kTrace, title);
  Trace(kTrace, FormatReportLine(report));
  Trace(kTrace, FormatReportLine(report + 32));
}

}  // namespace

// Bytes 0-2 (the report ID and the checksum itself) stay out of the sum, so it can be taken before
// bytes 1-2 are filled; the 32-bit total is cut to its low 16 bits. Example: command 0x03, length
// 24, offset 0 and no payload give 3 + 24 = 27, stored as 0x1B, 0x00.
uint16_t FrameChecksum(const uint8_t* frame) {
  uint32_t sum = 0;
  for (size_t i = 3; i < kReportSize; ++i) sum += frame[i];
  return static_cast<uint16_t>(sum);
}

void BuildFrame(uint8_t* frame, uint8_t command, uint8_t length, uint16_t offset,
                const uint8_t* payload) {
  // Zeroing first keeps byte 7 and the unused payload bytes at zero, both in the frame and in the
  // sum.
  std::memset(frame, 0, kReportSize);
  frame[0] = kCommandReportId;
  frame[3] = command;
  frame[4] = length;
  frame[5] = static_cast<uint8_t>(offset & 0xFF);
  frame[6] = static_cast<uint8_t>(offset >> 8);
  frame[7] = 0;
  // Bytes 8..63 hold 56 bytes, so a longer payload is cut while byte 4 still carries the length as
  // given.
  if (payload && length > 0) std::memcpy(frame + 8, payload, std::min<size_t>(length, 56));
  // Taken only after every other byte is in place.
  const uint16_t sum = FrameChecksum(frame);
  frame[1] = static_cast<uint8_t>(sum & 0xFF);
  frame[2] = static_cast<uint8_t>(sum >> 8);
}

// Eight groups of four bytes take 88 characters, and the separators take 3 x 3 + 4 x 2 = 17 more.
// That makes 105 in all, well inside the 160-byte buffer.
std::string FormatReportLine(const uint8_t* b) {
  char line[160];
  int n = 0;
  for (int group = 0; group < 8; ++group) {
    const uint8_t* g = b + group * 4;
    if (group > 0) n += std::snprintf(line + n, sizeof line - n, group < 4 ? "   " : "  ");
    n += std::snprintf(line + n, sizeof line - n, "%02x %02x %02x %02x", g[0], g[1], g[2], g[3]);
  }
  return std::string(line, static_cast<size_t>(n));
}

// Both collections start from the same device roots; the timeouts go through SetTimeouts into the
// atomics that other threads read.
CommandChannel::CommandChannel(hid::Roots roots, ChannelTimeouts timeouts)
    : cable(roots), receiver(roots) {
  SetTimeouts(timeouts);
}

CommandChannel::~CommandChannel() {
  // Closing cancels whatever another thread still waits on.
  cable.CloseCollection();
  receiver.CloseCollection();
}

void CommandChannel::SetTimeouts(const ChannelTimeouts& timeouts) {
  cableTimeoutMs_ = timeouts.cableMs;
  receiverTimeoutMs_ = timeouts.receiverMs;
  endWriteDelayMs_ = timeouts.endWriteDelayMs;
}

// Mode 2 is the receiver with 24-byte chunks; every other value, unknown ones included, selects
// the cable with 56-byte chunks.
void CommandChannel::SetMode(int mode) {
  if (mode == 2) {
    wireless = 1;
    chunkSize = kReceiverChunk;
  } else {
    wireless = 0;
    chunkSize = kCableChunk;
  }
}

bool CommandChannel::SetTotalSize(uint16_t size) {
  if (size > kMaxTotalSize) return false;
  totalSize = size;
  return true;
}

int CommandChannel::Timeout(bool receiverMode) const {
  return receiverMode ? receiverTimeoutMs_.load() : cableTimeoutMs_.load();
}

int CommandChannel::Exchange(const uint8_t* request, size_t requestLength, uint8_t* reply,
                             size_t replyLength) {
  // Held from here to every return, so WriteLedFrame holds back even while this exchange still
  // waits for ioLock.
  BusyScope busyScope(busy);
  // The reply is zeroed first, so every failure path, including not being connected, leaves zeros
  // for the caller.
  if (reply && replyLength) std::memset(reply, 0, replyLength);
  if (!IsConnected()) return kResultNoReply;

  uint8_t out[kReportSize] = {};
  // A short request is zero-padded and a long one cut to one 64-byte report.
  if (request) std::memcpy(out, request, std::min(requestLength, kReportSize));
  TraceReport("命令", out);

  uint8_t in[kReportSize] = {};
  int result = kResultNoReply;
  {
    // One lock across write and read: another exchange cannot take our reply.
    std::lock_guard<std::recursive_mutex> io(ioLock);
    // The transport is read once, under the lock, so the collection and the time-out stay matched
    // for the whole exchange even if SetMode runs meanwhile.
    const bool receiverMode = wireless.load() != 0;
    HidCollection& collection = receiverMode ? receiver : cable;
    const int timeout = Timeout(receiverMode);
    // Companion notifications share the node; stale ones would otherwise
    // fill the kernel's queue and push the reply out.
    collection.DrainInput();
    if (const hid::IoStatus written = collection.Write(out, kReportSize, timeout); written != hid::IoStatus::kOk) {
      if (written == hid::IoStatus::kGone) gone = true;
      result = kResultWriteFailed;
    } else {
      // At most two reads are made: a timed-out or failed read, or a reply to some other command,
      // gets one more try. After the second the result stays kResultNoReply.
      for (int attempt = 0; attempt < 2; ++attempt) {
        std::memset(in, 0, sizeof in);
        if (const hid::IoStatus read = collection.Read(in, kReportSize, timeout); read != hid::IoStatus::kOk) {
          if (read == hid::IoStatus::kGone) gone = true;
          result = kResultNoReply;
          // A vanished device answers no second time.
          if (read == hid::IoStatus::kGone || read == hid::IoStatus::kCancelled) break;
          continue;
        }
        // Our own answer first: through the receiver the link query itself
        // is command 0xAA.
        if (in[3] == out[3]) {
          result = kResultOk;
          break;
        }
        // Through the receiver, a 0xAA reply to any other command means the device beyond the
        // receiver did not answer; that reply is still handed back.
        if (receiverMode && in[3] == 0xAA) {
          result = kResultUnreachable;
          break;
        }
        // The answer to some other request is not ours to take.
        result = kResultNoReply;
      }
    }
  }
  // Traces whatever the last read left in `in`.
  if (result != kResultWriteFailed) TraceReport("返回", in);
  // Only an accepted answer is copied; every other result leaves the zeroed reply.
  if (reply && (result == kResultOk || result == kResultUnreachable))
    std::memcpy(reply, in, std::min(replyLength, kReportSize));
  return result;
}

int CommandChannel::QuietExchange(const uint8_t* request, size_t requestLength, uint8_t* reply,
                                  size_t replyLength) {
  if (reply && replyLength) std::memset(reply, 0, replyLength);
  if (!IsConnected()) return kResultNoReply;
  uint8_t out[kReportSize] = {};
  if (request) std::memcpy(out, request, std::min(requestLength, kReportSize));
  uint8_t in[kReportSize] = {};
  // ioLock is held from the drain through the single read, so no logged exchange can write between
  // them.
  std::lock_guard<std::recursive_mutex> io(ioLock);
  const int timeout = Timeout(false);
  cable.DrainInput();
  if (const hid::IoStatus written = cable.Write(out, kReportSize, timeout); written != hid::IoStatus::kOk) {
    if (written == hid::IoStatus::kGone) gone = true;
    return kResultWriteFailed;
  }
  if (const hid::IoStatus read = cable.Read(in, kReportSize, timeout); read != hid::IoStatus::kOk) {
    if (read == hid::IoStatus::kGone) gone = true;
    return kResultNoReply;
  }
  if (reply) std::memcpy(reply, in, std::min(replyLength, kReportSize));
  return kResultOk;
}

int CommandChannel::SendReport(uint8_t command, uint8_t length, uint16_t offset,
                               const uint8_t* payload, uint8_t* destination, Lock lock) {
  uint8_t frame[kReportSize];
  BuildFrame(frame, command, length, offset, payload);
  uint8_t reply[kReportSize];
  int result;
  // kStream serialises with paged writes and the lighting stream, and kNone leaves serialising to
  // the caller; in every case Exchange still takes ioLock inside.
  if (lock == Lock::kCommand) {
    std::lock_guard<std::recursive_mutex> hold(commandLock);
    result = Exchange(frame, sizeof frame, reply, sizeof reply);
  } else if (lock == Lock::kStream) {
    std::lock_guard<std::recursive_mutex> hold(streamLock);
    result = Exchange(frame, sizeof frame, reply, sizeof reply);
  } else {
    result = Exchange(frame, sizeof frame, reply, sizeof reply);
  }
  // kResultUnreachable and the other failures pass through untouched; only a matched reply has its
  // status byte checked.
  if (result != kResultOk) return result;
  if (reply[7] == 0xFF) return kResultStatusFF;
  if (reply[7] == 0xFE) return kResultStatusFE;
  // A read copies at most 56 bytes; a write passes no destination and copies nothing.
  if (destination && length) std::memcpy(destination, reply + 8, std::min<size_t>(length, 56));
  return kResultOk;
}

int CommandChannel::ChunkedRead(uint8_t command, uint8_t* destination, uint32_t total,
                                uint16_t baseOffset, uint8_t chunk, Lock lock) {
  // A chunk of 0 would never advance the loop, so it falls back to 24.
  if (chunk == 0) chunk = kReceiverChunk;
  // Each report asks for min(chunk, remaining) bytes at baseOffset + at. Example: 34 bytes in
  // 24-byte chunks go as 24 at offset 0 and 10 at offset 24. A total of 0 sends nothing and
  // returns kResultOk, and the first failure stops the loop with the earlier chunks already
  // copied.
  for (uint32_t at = 0; at < total; at += chunk) {
    const uint8_t length = static_cast<uint8_t>(std::min<uint32_t>(chunk, total - at));
    const int r = SendReport(command, length, static_cast<uint16_t>(baseOffset + at), nullptr,
                             destination + at, lock);
    if (r != kResultOk) return r;
  }
  return kResultOk;
}

int CommandChannel::ChunkedWrite(uint8_t command, const uint8_t* source, uint32_t total,
                                 uint16_t baseOffset, uint8_t chunk, Lock lock) {
  if (chunk == 0) chunk = kReceiverChunk;
  // Splits the data as reads do; a failure part-way leaves the earlier chunks already written on
  // the device.
  for (uint32_t at = 0; at < total; at += chunk) {
    const uint8_t length = static_cast<uint8_t>(std::min<uint32_t>(chunk, total - at));
    const int r = SendReport(command, length, static_cast<uint16_t>(baseOffset + at), source + at,
                             nullptr, lock);
    if (r != kResultOk) return r;
  }
  return kResultOk;
}

int CommandChannel::BeginWrite() {
  return SendReport(kCmdBeginWrite, 0, 0, nullptr, nullptr, Lock::kCommand);
}

int CommandChannel::EndWrite() {
  // The pause comes before commandLock is taken here; a caller holding commandLock around the
  // whole 0x01 ... 0x02 sequence keeps it through the pause.
  std::this_thread::sleep_for(std::chrono::milliseconds(endWriteDelayMs_.load()));
  return SendReport(kCmdEndWrite, 0, 0, nullptr, nullptr, Lock::kCommand);
}

int CommandChannel::ReadDeviceInfo(uint8_t* destination) {
  // 34 bytes go as one report by cable, or as 24 + 10 through the receiver.
  return ChunkedRead(kCmdReadDeviceInfo, destination, kDeviceInfoSize, 0, chunkSize,
                     Lock::kCommand);
}

int CommandChannel::ReadMemory(uint8_t* destination, uint16_t length, uint16_t offset) {
  return ChunkedRead(kCmdReadMemory, destination, length, offset, chunkSize, Lock::kCommand);
}

int CommandChannel::WriteMemory(const uint8_t* source, uint16_t length, uint16_t offset) {
  return ChunkedWrite(kCmdWriteMemory, source, length, offset, chunkSize, Lock::kCommand);
}

int CommandChannel::ReadKeyTable(uint8_t* destination) {
  // `destination` must hold totalSize bytes, up to 512; by cable, 512 bytes take ten reports, nine
  // of 56 and one of 8.
  return ChunkedRead(kCmdReadKeyTable, destination, totalSize, 0, chunkSize, Lock::kCommand);
}

int CommandChannel::WriteKeyTable(const uint8_t* source, int page) {
  // Only page 0 is accepted; any other page is refused without sending.
  if (page != 0) return kResultBadRequest;
  return ChunkedWrite(kCmdWriteKeyTable, source, totalSize, 0, chunkSize, Lock::kCommand);
}

int CommandChannel::WriteKeyboardTablePage(const uint8_t* source, uint16_t length, uint16_t page,
                                           uint16_t pageSize) {
  // The offset field has 16 bits: a page reaching past it would wrap onto
  // the start of the table.
  const uint32_t offset = static_cast<uint32_t>(page) * pageSize;
  // Example: page 4 with pageSize 0x4000 gives offset 0x10000 and is refused, while page 2 with
  // 0x100 bytes gives 0x8000 + 0x100 and goes through.
  if (offset + length > 0xFFFF) return kResultBadRequest;
  return ChunkedWrite(kCmdWriteKeyboardTablePage, source, length, static_cast<uint16_t>(offset),
                      chunkSize, Lock::kStream);
}

int CommandChannel::WriteLedFrame(const uint8_t* source, uint16_t length) {
  if (wireless.load()) return kResultOk;  // the receiver does not carry the lighting stream
  // A chunkSize of 0 falls back to 24, keeping the loop moving.
  const uint8_t chunk = chunkSize ? chunkSize.load() : kReceiverChunk;
  for (uint32_t at = 0; at < length; at += chunk) {
    const uint8_t n = static_cast<uint8_t>(std::min<uint32_t>(chunk, length - at));
    // streamLock is taken per chunk and released between chunks, so other stream users can slip in
    // between the chunks of one frame.
    std::lock_guard<std::recursive_mutex> hold(streamLock);
    // Only this chunk is skipped; the loop goes on with the later ones, so the device can receive
    // part of a frame.
    if (busy.load()) {
      // Never delay a command for a lighting frame; the next frame follows soon.
      Trace(kTrace, "放弃灯光数据");
      continue;
    }
    uint8_t frame[kReportSize];
    BuildFrame(frame, kCmdLedFrame, n, static_cast<uint16_t>(at), source + at);
    uint8_t reply[kReportSize];
    const int r = QuietExchange(frame, sizeof frame, reply, sizeof reply);
    if (r != kResultOk) return r;
    // Maps the status byte as SendReport does, on a reply whose command byte was not checked.
    if (reply[7] == 0xFF) return kResultStatusFF;
    if (reply[7] == 0xFE) return kResultStatusFE;
  }
  return kResultOk;
}

int CommandChannel::WriteOutputReport(const uint8_t* report, size_t length) {
  // Writes a raw output report with no frame, checksum, drain or reply; the length is written as
  // given.
  if (!IsConnected() || wireless.load()) return kResultNoReply;
  // streamLock is taken before ioLock, the order every other path keeps.
  std::lock_guard<std::recursive_mutex> stream(streamLock);
  std::lock_guard<std::recursive_mutex> io(ioLock);
  const hid::IoStatus written = cable.Write(report, length, Timeout(false));
  if (written == hid::IoStatus::kOk) return kResultOk;
  if (written == hid::IoStatus::kGone) gone = true;
  return kResultWriteFailed;
}

int CommandChannel::WriteMacroImage(const uint8_t* source, uint16_t length) {
  return ChunkedWrite(kCmdWriteMacroImage, source, length, 0, chunkSize, Lock::kCommand);
}

int CommandChannel::WriteShootImage(const uint8_t* source, uint16_t length) {
  // Up to 56 bytes a report on either transport; the caller serialises.
  return ChunkedWrite(kCmdWriteShootImage, source, length, 0, kCableChunk, Lock::kNone);
}

int CommandChannel::ReadBlock(uint8_t* destination, uint8_t length, uint16_t offset) {
  if (length > kCableChunk) return kResultBadRequest;  // one report holds at most 56 bytes
  return SendReport(kCmdReadBlock, length, offset, nullptr, destination, Lock::kCommand);
}

int CommandChannel::ReadKeyboardKeyTable(uint8_t* destination) {
  // totalSize / 3 rounds down: 512 gives 170 bytes.
  return ChunkedRead(kCmdReadKeyboardKeyTable, destination, totalSize / 3, 0, chunkSize,
                     Lock::kCommand);
}

int CommandChannel::StartPcLighting() {
  return SendReport(kCmdStartPcLighting, 0, 0, nullptr, nullptr, Lock::kCommand);
}

bool CommandChannel::QueryLink() {
  if (!wireless.load()) return true;  // by cable the device is always there
  uint8_t frame[kReportSize];
  BuildFrame(frame, kCmdLinkQuery, 0, 0, nullptr);
  uint8_t reply[kReportSize];
  int result;
  {
    std::lock_guard<std::recursive_mutex> hold(commandLock);
    // The query's own command byte is 0xAA, so Exchange matches its reply as kResultOk.
    result = Exchange(frame, sizeof frame, reply, sizeof reply);
  }
  // The link counts only when the reply status is not an error and byte 8 is 0xFF; any failed
  // exchange reads as no link.
  return result == kResultOk && reply[7] != 0xFF && reply[7] != 0xFE && reply[8] == 0xFF;
}

}  // namespace korvath
