#pragma once
// DeviceSession: the command sequences every device class of the family
// runs alike, on the device's command channel and its companion channel.
// A device class (the mouse's MouseCore, the keyboard) adds only its own
// memory layout: which table it reads, what a write puts where.
//
//   link check       through the receiver the device must answer 0xAA; by
//                    cable the check passes without traffic
//   bracketed write  link check, 0x01, link check, the write, link check,
//                    0x02; the first failing result ends it (a failed link
//                    check gives kResultNoReply) and 0x02 is then not sent
//   info refresh     link check, 0x03 into the kept information block
//   key-table read   link check, 0x01, 0x03, total size := 3 x slot count,
//                    0x07 (and the keyboard's 0x1B), 0x02; each result is
//                    checked as in a write, and a failure keeps what was
//                    read before
//   macro image      the used macros as one 0x15 image, inside the block's
//                    macro memory
//   power poll       0x1A, 6 bytes from offset 0
//   companion        one listener thread per companion collection (cable,
//                    receiver), handing codes to the device class
//
// Threads: the UI thread calls everything here; each sequence holds the
// channel's commandLock from its first command to its last, so no other
// thread's command falls between 0x01 and 0x02. Listener threads only hand
// codes to the sink given at attach time.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device_link/command_channel.h"
#include "devices/companion_listener.h"
#include "devices/device_core.h"
#include "devices/shared/device_info.h"
#include "devices/shared/upload_images.h"

namespace korvath {

class DeviceSession {
 public:
  // Called on a listener thread with each companion code and whether it
  // came from the cable's companion (true) or the receiver's.
  using CodeSink = std::function<void(uint16_t code, bool cable)>;

  // The session runs on `core`'s channels; the listeners trace
  // `listenerExitTrace` when they end.
  DeviceSession(DeviceCore& core, std::string listenerExitTrace);
  // Stops both listeners.
  ~DeviceSession();
  DeviceSession(const DeviceSession&) = delete;
  DeviceSession& operator=(const DeviceSession&) = delete;

  CommandChannel& Channel() { return channel_; }

  // ---- link
  // False when not connected; through the receiver the device must answer
  // (unless link checks are off).
  bool LinkCheck();
  // Off: no link query before a sequence's steps; a device that does not
  // answer through its receiver is reported by the channel itself (-101).
  // The keyboard's firmware is reached that way. UI thread, before use.
  void SetLinkChecked(bool on) { linkChecked_ = on; }
  // 1 when connected through the receiver and the device answers the link query.
  int IsLinked();
  // The collection the command channel uses now.
  std::string CurrentPath() const;

  // ---- reads
  // The connect-time read (see above): link check, 0x01, 0x03, 0x07 and,
  // with `withAttributes`, 0x1B, then 0x02. Not connected or not linked:
  // kResultNoReply and nothing sent. A failure keeps the previous block and
  // tables and returns its result (kResultBadRequest for a refused size).
  int ReadKeyTables(bool withAttributes);
  const DeviceInfoBlock& Info() const { return info_; }
  const std::vector<uint8_t>& KeyTable() const { return table_; }
  const std::vector<uint8_t>& KeyAttributes() const { return attributes_; }
  // Link check, then 0x03 into the kept block. Under commandLock.
  int RefreshInfoLocked();

  // ---- writes (each takes commandLock itself)
  // `write` between 0x01 and 0x02 with the link checks; with `refreshInfo`
  // the information block is read again first. Not connected: kResultNoReply.
  int WriteSequence(bool refreshInfo, const std::function<int()>& write);
  // Refreshes the block, makes sure the kept key table was read from this
  // device on this connection at its current size (reading it again when
  // not; nothing is written when that fails), lets `fill` put the keys into
  // a copy of it, and writes the copy with 0x09 as a bracketed write.
  int WriteKeyTable(int page,
                    const std::function<std::vector<uint8_t>(const std::vector<uint8_t>& table)>& fill);
  // The used macros of `folder`'s store as one 0x15 image: 0 when written or
  // nothing to write, -1 on any failure, n > 0 when n events too many do not
  // fit the block's macro memory (nothing written).
  int UploadMacros(const std::filesystem::path& folder, const UsedMacroList& macros);
  // 0x1A, 6 bytes, byte 3 set to the transport. kResultNoReply when
  // suspended, not connected or not linked.
  int PollPower(bool suspended);
  const PowerReport& Power() const { return power_; }

  // ---- companion (UI thread)
  // Opens the companion collection of the cable or the receiver read-only and
  // starts its listener.
  bool AttachCompanion(const std::string& path, bool receiver, CodeSink sink);
  // Stops the listener of the receiver's or the cable's companion and closes
  // its collection; the other one goes on.
  void DetachCompanion(bool receiver);
  // Stops both listeners and closes their collections. True when both ended.
  bool StopListeners();
  bool IsListening(bool receiver) const;

 private:
  // Link check, 0x01, link check, `write`, link check, 0x02. Under commandLock.
  int Bracketed(const std::function<int()>& write);
  // 0x07 into the kept table at 3 x the block's slot count. Under commandLock.
  int ReadTableLocked();

  DeviceCore& core_;
  CommandChannel& channel_;
  CommandChannel& companion_;
  const std::string listenerExitTrace_;
  DeviceInfoBlock info_;
  std::vector<uint8_t> table_;
  std::string tablePath_;  // the collection the table was read from
  std::vector<uint8_t> attributes_;
  PowerReport power_{};
  bool linkChecked_ = true;
  std::unique_ptr<CompanionListener> cableListener_;
  std::unique_ptr<CompanionListener> receiverListener_;
};

}  // namespace korvath
