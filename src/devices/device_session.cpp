/*
 * Runs the device family's shared command sequences on the core's command channel, and runs one
 * listener thread per companion collection on its companion channel. Reads fill the kept
 * information block, key table and attributes. Writes go through WriteSequence, WriteKeyTable or
 * UploadMacros: each takes commandLock and hands its payload to Bracketed, which puts it between
 * BeginWrite and EndWrite with link checks around it. The kept table records the collection path
 * it was read from, so WriteKeyTable can tell whether the table belongs to the current connection.
 * Attaching or detaching a companion opens or closes its collection under ioLock, and starts or
 * stops that side's listener.
 */
#include "devices/device_session.h"

#include <algorithm>

#include "common/trace.h"
#include "macros/macro_store.h"
#include "profiles/json_store.h"

namespace korvath {

// Keeps references to the core and to the two channels it hands out, so all of them must outlive
// the session.
DeviceSession::DeviceSession(DeviceCore& core, std::string listenerExitTrace)
    : core_(core),
      channel_(core.Channel()),
      companion_(core.Companion()),
      listenerExitTrace_(std::move(listenerExitTrace)) {}

DeviceSession::~DeviceSession() {
  // The result of stopping is ignored here; the listeners' unique_ptrs are destroyed only after
  // this body returns.
  StopListeners();
}

// ---- link

bool DeviceSession::LinkCheck() {
  // A disconnected channel fails at once, without traffic.
  if (!channel_.IsConnected()) return false;
  // Short-circuit order: with link checks off, or by cable (wireless == 0), the check passes
  // without a query; only a receiver connection with checks on sends QueryLink.
  return !linkChecked_ || channel_.wireless.load() == 0 || channel_.QueryLink();
}

int DeviceSession::IsLinked() {
  // Unlike LinkCheck, this ignores linkChecked_ and queries whenever the core is in receiver mode;
  // in cable mode it gives 0 without traffic.
  return core_.IsReceiverMode() && channel_.QueryLink() ? 1 : 0;
}

std::string DeviceSession::CurrentPath() const {
  // The wireless flag picks the receiver's or the cable's collection; tablePath_ stores this so a
  // table read through the other transport is recognised.
  return channel_.wireless.load() != 0 ? channel_.receiver.path() : channel_.cable.path();
}

// ---- reads

int DeviceSession::ReadKeyTables(bool withAttributes) {
  // Checked before locking, so a disconnected device returns without waiting on commandLock.
  if (!channel_.IsConnected()) return kResultNoReply;
  // Recursive, so Bracketed and the Locked helpers can run under it; it is held until the last
  // step ends.
  std::lock_guard<std::recursive_mutex> command(channel_.commandLock);
  if (!LinkCheck()) return kResultNoReply;
  int result = channel_.BeginWrite();
  if (result != kResultOk) return result;
  DeviceInfoBlock info;
  // Read into a local block, so info_ changes only once the whole sequence succeeds.
  result = channel_.ReadDeviceInfo(info.bytes.data());
  if (result != kResultOk) return result;
  // Three bytes per key slot (100 slots give 300 bytes); the min below caps a large product at
  // 0xFFFF before the narrowing cast.
  const unsigned size = 3u * static_cast<unsigned>(info.KeySlotCount());
  if (!channel_.SetTotalSize(static_cast<uint16_t>(std::min(size, 0xFFFFu)))) {
    Trace("device", "key table size refused: " + std::to_string(size));
    return kResultBadRequest;
  }
  // ReadKeyTable gets only a pointer, so the buffer has the channel's maximum size; it is cut to
  // the slot-derived size afterwards.
  std::vector<uint8_t> table(kMaxTotalSize, 0);
  result = channel_.ReadKeyTable(table.data());
  if (result != kResultOk) return result;
  table.resize(size);
  std::vector<uint8_t> attributes;
  if (withAttributes) {
    // One attribute byte per slot: a third of the table buffer, cut to size / 3 (100 for a
    // 300-byte table).
    attributes.assign(kMaxTotalSize / 3, 0);
    result = channel_.ReadKeyboardKeyTable(attributes.data());
    if (result != kResultOk) return result;
    attributes.resize(size / 3);
  }
  // Nothing is stored before EndWrite succeeds, so any failure above leaves the kept block, table,
  // path and attributes unchanged.
  result = channel_.EndWrite();
  if (result != kResultOk) return result;
  info_ = info;
  table_ = std::move(table);
  tablePath_ = CurrentPath();
  // Without attributes, the previous attributes_ stay as they were.
  if (withAttributes) attributes_ = std::move(attributes);
  return kResultOk;
}

int DeviceSession::RefreshInfoLocked() {
  // The caller holds commandLock; info_ is replaced only on success.
  if (!LinkCheck()) return kResultNoReply;
  DeviceInfoBlock info;
  const int result = channel_.ReadDeviceInfo(info.bytes.data());
  if (result == kResultOk) info_ = info;
  return result;
}

int DeviceSession::ReadTableLocked() {
  // Sizes the read from the kept info_, so callers refresh it first. Unlike ReadKeyTables, no
  // BeginWrite/EndWrite pair surrounds the read.
  const unsigned size = 3u * static_cast<unsigned>(info_.KeySlotCount());
  if (!channel_.SetTotalSize(static_cast<uint16_t>(std::min(size, 0xFFFFu)))) return kResultBadRequest;
  std::vector<uint8_t> table(kMaxTotalSize, 0);
  const int result = channel_.ReadKeyTable(table.data());
  if (result != kResultOk) return result;
  table.resize(size);
  table_ = std::move(table);
  tablePath_ = CurrentPath();
  return kResultOk;
}

// ---- writes

int DeviceSession::Bracketed(const std::function<int()>& write) {
  // Each link check can end the sequence with kResultNoReply. The first failure returns at once,
  // so EndWrite is sent only after a successful write.
  if (!LinkCheck()) return kResultNoReply;
  int result = channel_.BeginWrite();
  if (result != kResultOk) return result;
  if (!LinkCheck()) return kResultNoReply;
  result = write();
  if (result != kResultOk) return result;
  if (!LinkCheck()) return kResultNoReply;
  return channel_.EndWrite();
}

int DeviceSession::WriteSequence(bool refreshInfo, const std::function<int()>& write) {
  if (!channel_.IsConnected()) return kResultNoReply;
  // Taken before the optional refresh, so the refresh and the bracketed write form one
  // uninterrupted sequence.
  std::lock_guard<std::recursive_mutex> command(channel_.commandLock);
  if (refreshInfo) {
    const int result = RefreshInfoLocked();
    if (result != kResultOk) return result;
  }
  return Bracketed(write);
}

int DeviceSession::WriteKeyTable(
    int page, const std::function<std::vector<uint8_t>(const std::vector<uint8_t>& table)>& fill) {
  // Only page 0 is accepted.
  if (page != 0) return kResultBadRequest;
  if (!channel_.IsConnected()) return kResultNoReply;
  std::lock_guard<std::recursive_mutex> command(channel_.commandLock);
  // Refreshed first, so the slot count used in the size check below is current.
  int result = RefreshInfoLocked();
  if (result != kResultOk) return result;
  // Only a table read from this device on this connection may go back to
  // it: anything else would overwrite its slots with stale or empty codes.
  if (table_.empty() || tablePath_ != CurrentPath() ||
      table_.size() != 3u * static_cast<unsigned>(info_.KeySlotCount())) {
    result = ReadTableLocked();
    if (result != kResultOk) return result;
  }
  // totalSize comes from the kept table, 3 x slot count; the length `fill` returns does not change
  // how many bytes are sent.
  if (!channel_.SetTotalSize(static_cast<uint16_t>(table_.size()))) return kResultBadRequest;
  // `fill` gets the kept table and returns a new one; table_ keeps the values read from the
  // device.
  std::vector<uint8_t> table = fill(table_);
  table.resize(kMaxTotalSize, 0);  // the channel sends totalSize bytes of it
  // The lambda captures `table` by reference; this is sound because Bracketed runs it before
  // returning.
  return Bracketed([&] { return channel_.WriteKeyTable(table.data(), page); });
}

int DeviceSession::UploadMacros(const std::filesystem::path& folder, const UsedMacroList& macros) {
  // An empty use list, an empty folder or a store without entries gives 0 without locking or
  // sending anything.
  if (macros.empty()) return 0;
  const std::vector<MacroEntry> entries =
      folder.empty() ? std::vector<MacroEntry>{} : ReadMacroList(folder / "macro.config");
  if (entries.empty()) return 0;
  if (!channel_.IsConnected()) return -1;
  std::lock_guard<std::recursive_mutex> command(channel_.commandLock);
  if (RefreshInfoLocked() != kResultOk) return -1;
  std::vector<std::vector<MacroEvent>> tables;
  std::vector<size_t> counts;
  // One event list per used index, in list order; an index outside the store's entries becomes an
  // empty list, so positions still match `macros`.
  for (int index : macros) {
    const bool known = index >= 0 && static_cast<size_t>(index) < entries.size();
    tables.push_back(known
                         ? ReadEventFile(FileForId(folder, entries[static_cast<size_t>(index)].guid, ".mac"))
                         : std::vector<MacroEvent>{});
    counts.push_back(tables.back().size());
  }
  const size_t size = ImageSize(counts);
  const size_t capacity = info_.MacroCapacity();
  // The overflow is counted in 4-byte events, rounded up: 10 bytes over capacity gives 10 / 4 + 1
  // = 3.
  if (size > capacity) return static_cast<int>((size - capacity) / 4 + 1);
  const std::optional<std::vector<uint8_t>> image = BuildTableImage(tables);
  // A failed image build gives -1 with nothing sent.
  if (!image) return -1;
  // The block was refreshed above under the same lock, so no second refresh is made here.
  const int result = Bracketed(
      [&] { return channel_.WriteMacroImage(image->data(), static_cast<uint16_t>(image->size())); });
  return result == kResultOk ? 0 : -1;
}

int DeviceSession::PollPower(bool suspended) {
  // A suspended session returns without taking the lock or sending anything.
  if (suspended || !channel_.IsConnected()) return kResultNoReply;
  std::lock_guard<std::recursive_mutex> command(channel_.commandLock);
  if (!LinkCheck()) return kResultNoReply;
  PowerReport report{};
  // Reads kPowerReportSize bytes from offset 0 into a zeroed report.
  const int result = channel_.ReadBlock(report.data(), kPowerReportSize, 0);
  if (result != kResultOk) return result;
  // The transport byte is set locally: 1 through the receiver, 0 by cable.
  report[kPowerLinkByte] = channel_.wireless.load() != 0 ? 1 : 0;
  // power_ changes only when the read succeeded.
  power_ = report;
  return kResultOk;
}

// ---- companion

bool DeviceSession::AttachCompanion(const std::string& path, bool receiver, CodeSink sink) {
  // A reference to the side's slot, so the new listener replaces the old one in place.
  std::unique_ptr<CompanionListener>& listener = receiver ? receiverListener_ : cableListener_;
  // The old listener is stopped before its collection is reopened; if opening then fails, it stays
  // in the slot, stopped.
  if (listener) listener->Stop();
  HidCollection& collection = receiver ? companion_.receiver : companion_.cable;
  bool opened = false;
  {
    std::lock_guard<std::recursive_mutex> io(companion_.ioLock);
    // An empty path makes no open attempt.
    opened = !path.empty() && collection.OpenCollection(path, true, false, true, false);
    // Recomputed from both sides, so the flag still counts the other companion.
    companion_.connected = companion_.cable.IsOpen() || companion_.receiver.IsOpen() ? 1 : 0;
  }
  if (!opened) return false;
  // Captured by value: the lambda runs on the listener thread after this call and tags each code
  // with its side.
  const bool cable = !receiver;
  listener = std::make_unique<CompanionListener>(
      collection,
      [sink = std::move(sink), cable](uint16_t code) {
        if (sink) sink(code, cable);
      },
      listenerExitTrace_, core_.ListenerJoinTimeout());
  // Returns the listener's start result; the collection stays open when starting fails.
  return listener->Start();
}

void DeviceSession::DetachCompanion(bool receiver) {
  // Which companion went is told by its row, never guessed from which paths
  // are still there: after a fast replug a closed collection and a present
  // path look alike, and the guess closed the companion still in use.
  std::unique_ptr<CompanionListener>& listener = receiver ? receiverListener_ : cableListener_;
  // The listener is stopped before its collection is closed under ioLock.
  if (listener) listener->Stop();
  std::lock_guard<std::recursive_mutex> io(companion_.ioLock);
  (receiver ? companion_.receiver : companion_.cable).CloseCollection();
  // The other side's collection keeps the flag at 1 while it is open.
  companion_.connected = companion_.cable.IsOpen() || companion_.receiver.IsOpen() ? 1 : 0;
}

bool DeviceSession::StopListeners() {
  bool ended = true;
  for (auto* listener : {&cableListener_, &receiverListener_})
    if (*listener) ended = (*listener)->Stop() && ended;
  return ended;
}

bool DeviceSession::IsListening(bool receiver) const {
  const auto& listener = receiver ? receiverListener_ : cableListener_;
  // False when this side was never attached or its thread has ended.
  return listener && listener->IsRunning();
}

}  // namespace korvath
