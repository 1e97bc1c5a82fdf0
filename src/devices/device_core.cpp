/*
 * Opens and closes the command and companion HID collections under each channel's ioLock,
 * configures counts and names from catalogue rows, and keeps the light list, the 16-byte light
 * record and the PC-lighting path. LED changes flow from the engine's change hook into
 * OnLedsChanged, which wakes the frame sender and, once per pending change, calls the LED
 * observer. The sender calls StreamFrame, PackStreamFrame and the gate lambda from its worker.
 * Those read the stream hooks under hooksLock_ while SetStreamHooks and ClearStreamHooks replace
 * them and make the next frame go out afresh.
 */
#include "devices/device_core.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/trace.h"
#include "profiles/json_store.h"

namespace korvath {

// Mode 4 asks the kind's traits: a kind with a non-negative modeFourPage selects only that
// function page, otherwise mode 4 acts like mode 7. Unknown modes select page 0 of both layouts;
// mode 3 gives {1, -1}.
FunctionModePages PagesForFunctionMode(int mode, uint32_t kindCode) {
  // A key-function page always puts the function layout back to page 0.
  switch (mode) {
    case 2:
    case 6:
      return {0, 1};
    case 3:
    case 8:
      return {1, -1};
    case 4: {
      const KindTraits* traits = TraitsOfKind(kindCode);
      if (traits && traits->modeFourPage >= 0) return {traits->modeFourPage, -1};
      return {0, 2};
    }
    case 7:
      return {0, 2};
    case 5:
      return {2, -1};
    default:
      return {0, 0};
  }
}

// The fields fill slot bytes 0 to 13 in the order LightSlotToRecord reads them back; changing one
// order without the other breaks the GetLightParams and SetLightParams round trip.
LightSlot LightRecordToSlot(const LightRecord& r) {
  return {r.mode,   r.brightness, r.speed,  r.direction, r.multicolour, r.red,         r.green,   r.blue,
          r.spare1, r.spare2,     r.valid,  r.zzccMode,  r.customGroup, r.oldMode,     0,         0};
}

// Bytes 14 and 15 are not read, so they come back as zero after a round trip through a record.
LightRecord LightSlotToRecord(const LightSlot& s) {
  LightRecord r;
  r.mode = s[0];
  r.brightness = s[1];
  r.speed = s[2];
  r.direction = s[3];
  r.multicolour = s[4];
  r.red = s[5];
  r.green = s[6];
  r.blue = s[7];
  r.spare1 = s[8];
  r.spare2 = s[9];
  r.valid = s[10];
  r.zzccMode = s[11];
  r.customGroup = s[12];
  r.oldMode = s[13];
  return r;
}

DeviceCore::DeviceCore() : DeviceCore(DeviceCoreOptions{}) {}

// The sender's lambdas capture this and run on its worker. The gate lets frames out only with PC
// lighting on, the channel on its cable, and the hooks' gate open.
DeviceCore::DeviceCore(const DeviceCoreOptions& options)
    : channel_(options.roots, options.timeouts),
      companion_(options.roots, options.timeouts),
      engine_(options.clock),
      sender_([this](const uint8_t* data, size_t length) { return StreamFrame(data, length); },
              options.sender, [this](uint8_t* out) { return PackStreamFrame(out); },
              [this] { return GetPcLighting() != 0 && IsCableMode() && StreamGateOpen(); }),
      listenerJoinTimeout_(options.listenerJoinTimeout) {
  // Registered once every member is built; from then on every LED value change goes through
  // OnLedsChanged.
  engine_.SetChangeHook([this] { OnLedsChanged(); });
}

DeviceCore::~DeviceCore() {
  // The sender stops first so its worker no longer writes on the channels closed next.
  sender_.Stop();
  DetachCompanion();
  DetachCommand();
}

// ---- attaching

bool DeviceCore::OpenOn(HidCollection& collection, const std::string& path, bool read, bool write,
                        int* error) {
  // errno is cleared first so that an empty path, which skips the open, reports 0.
  errno = 0;
  const bool opened = !path.empty() && collection.OpenCollection(path, read, write, true, false);
  if (error) *error = opened ? 0 : errno;
  return opened;
}

bool DeviceCore::AttachCommand(const std::string& path, bool viaReceiver, bool setMode, int* error) {
  std::lock_guard<std::recursive_mutex> io(channel_.ioLock);
  HidCollection& collection = viaReceiver ? channel_.receiver : channel_.cable;
  if (!OpenOn(collection, path, true, true, error)) {
    // A failed attach leaves the channel marked disconnected, even if it was connected before.
    channel_.connected = 0;
    return false;
  }
  channel_.connected = 1;
  channel_.gone = false;
  if (setMode) channel_.SetMode(viaReceiver ? 2 : 1);
  return true;
}

void DeviceCore::DetachCommand() {
  std::lock_guard<std::recursive_mutex> io(channel_.ioLock);
  channel_.connected = 0;
  channel_.cable.CloseCollection();
  channel_.receiver.CloseCollection();
}

bool DeviceCore::SwitchCommand(const std::string& path, bool toReceiver, int* error) {
  std::lock_guard<std::recursive_mutex> io(channel_.ioLock);
  // connected is cleared before anything closes, so the channel reads as down for the whole switch
  // and stays down if the open fails.
  channel_.connected = 0;
  // The collection being left belongs to a path that is gone or no longer
  // used; the next switch opens it afresh.
  (toReceiver ? channel_.cable : channel_.receiver).CloseCollection();
  HidCollection& target = toReceiver ? channel_.receiver : channel_.cable;
  if (!OpenOn(target, path, true, true, error)) return false;
  channel_.connected = 1;
  channel_.gone = false;
  channel_.SetMode(toReceiver ? 2 : 1);
  return true;
}

bool DeviceCore::AttachCompanion(const std::string& path, int* error) {
  std::lock_guard<std::recursive_mutex> io(companion_.ioLock);
  if (!OpenOn(companion_.cable, path, true, false, error)) {
    companion_.connected = 0;
    return false;
  }
  companion_.connected = 1;
  return true;
}

void DeviceCore::DetachCompanion() {
  std::lock_guard<std::recursive_mutex> io(companion_.ioLock);
  companion_.connected = 0;
  companion_.cable.CloseCollection();
  companion_.receiver.CloseCollection();
}

// ---- identity and counts

void DeviceCore::BindInterface(const InterfaceEntry& entry) {
  interface_ = entry;
  kindCode_ = entry.kindCode;
  role_ = entry.role;
}

bool DeviceCore::ConfigureFromRow(int row) {
  // The row must exist in both catalogue tables; nothing is changed when it does not.
  if (row < 0 || row >= kDeviceTypeRowCount || row >= kDeviceLayoutRowCount) return false;
  const DeviceTypeEntry& type = DeviceTypeTable()[row];
  const DeviceLayoutEntry& layout = DeviceLayoutTable()[row];
  SetDeviceTypeIndex(row);
  SetKeyCount(layout.keyCount);
  SetLedCount(layout.ledCount);
  SetShowsPower(layout.showsPower != 0);
  SetDeviceLayoutPath(layout.deviceLayout);
  SetTypeName(type.typeName);
  SetPanelKind(type.panelKind);
  SetLightConfigName(layout.lightConfigName);
  return true;
}

void DeviceCore::SetKeyCount(int count) { keyCount_ = std::max(0, count); }

void DeviceCore::SetLedCount(int count) {
  // Clamped to 0..kMaxLedCount. The light list is resized to match with default records, and the
  // generation bump makes a preview copy it again.
  count = std::clamp(count, 0, lighting::kMaxLedCount);
  engine_.SetLedCount(count);  // clears every value
  {
    std::lock_guard<std::recursive_mutex> hold(lightListLock);
    lightList_.assign(static_cast<size_t>(count), LightRecord{});
    lightListGeneration_.fetch_add(1);
  }
  // The observer is told after the list lock is released, so it never runs under lightListLock.
  NotifyLightList();
}

std::vector<LightRecord> DeviceCore::GetLightList() const {
  std::lock_guard<std::recursive_mutex> hold(lightListLock);
  return lightList_;
}

void DeviceCore::SetLightList(std::vector<LightRecord> list) {
  {
    std::lock_guard<std::recursive_mutex> hold(lightListLock);
    // Pads with default records or cuts to the LED count, so there is one record per LED.
    list.resize(static_cast<size_t>(GetLedCount()));
    lightList_ = std::move(list);
    lightListGeneration_.fetch_add(1);
  }
  NotifyLightList();
}

void DeviceCore::SetLightListObserver(std::function<void()> observer) {
  std::lock_guard lock(observerLock_);
  lightListObserver_ = std::move(observer);
}

void DeviceCore::NotifyLightList() {
  std::lock_guard lock(observerLock_);
  // Runs under observerLock_, so setting a new observer waits until a running call returns.
  if (lightListObserver_) lightListObserver_();
}

std::filesystem::path DeviceCore::DefaultProfilePath() const { return FactoryProfilePath(typeName_); }

std::filesystem::path DeviceCore::UserFolder() const { return UserTypeFolder(typeName_); }

int DeviceCore::SetPcLighting(int32_t flag) {
  // exchange returns the previous flag, so the resend happens only on a change from clear to set.
  const int32_t was = pcLighting_.exchange(flag);
  if (flag && !was) {
    // The device showed another program's lighting: ours goes out again and
    // the picture shows it again.
    sender_.ResendNext();
    OnLedsChanged();
  }
  // Only a keyboard by cable takes the command; one reached through its
  // receiver carries the keyboard's kind code too.
  const KindTraits* traits = TraitsOfKind(GetKindCode());
  if (flag && traits && traits->takesPcLightingCommand && IsCableMode()) return channel_.StartPcLighting();
  return kResultOk;
}

// ---- light record

void DeviceCore::SetLightParams(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
  const uint32_t words[4] = {w0, w1, w2, w3};
  // Slot byte i is byte i % 4 of word i / 4: slot byte 5 (red) comes from bits 8 to 15 of w1.
  // GetLightParams reverses this.
  for (int i = 0; i < 16; ++i) lightSlot_[i] = static_cast<uint8_t>(words[i / 4] >> (8 * (i % 4)));
}

std::array<uint32_t, 4> DeviceCore::GetLightParams() const {
  std::array<uint32_t, 4> words{};
  for (int i = 0; i < 16; ++i) words[i / 4] |= uint32_t(lightSlot_[i]) << (8 * (i % 4));
  return words;
}

void DeviceCore::SetLightColour(uint8_t red, uint8_t green, uint8_t blue) {
  lightSlot_[5] = red;
  lightSlot_[6] = green;
  lightSlot_[7] = blue;
}

// ---- lighting

void DeviceCore::SyncEngineLight() {
  // The engine gets only the first eight fields; each Frame method below syncs first so the frame
  // follows the latest record, except FrameOff, which needs none.
  const LightRecord r = GetLightRecord();
  EngineLight light;
  light.mode = r.mode;
  light.brightness = r.brightness;
  light.speed = r.speed;
  light.direction = r.direction;
  light.multicolour = r.multicolour;
  light.red = r.red;
  light.green = r.green;
  light.blue = r.blue;
  engine_.SetLight(light);
}

void DeviceCore::FrameBreathCycle() {
  SyncEngineLight();
  engine_.FrameBreathCycle();
}

void DeviceCore::FrameBreathFixed() {
  SyncEngineLight();
  engine_.FrameBreathFixed();
}

void DeviceCore::FrameStatic() {
  SyncEngineLight();
  engine_.FrameStatic();
}

void DeviceCore::FrameSpectrum() {
  SyncEngineLight();
  engine_.FrameSpectrum();
}

void DeviceCore::FrameBlink() {
  SyncEngineLight();
  engine_.FrameBlink();
}

void DeviceCore::FrameBlinkFixed() {
  SyncEngineLight();
  engine_.FrameBlinkFixed();
}

void DeviceCore::FrameOff() { engine_.FrameOff(); }

size_t DeviceCore::PushLedFrame(const std::function<void(int, uint32_t)>& show) {
  if (!GetPcLighting()) return 0;
  const bool cable = IsCableMode();
  bool ownPacker = false;
  {
    std::lock_guard hold(hooksLock_);
    // The packer is only tested under the lock; the lock is not held while the engine pushes.
    ownPacker = static_cast<bool>(packer_);
  }
  if (!ownPacker) {
    // On the cable with the gate closed, the engine shows the values but gets no sender.
    if (cable && !StreamGateOpen()) return engine_.PushLedFrame(false, nullptr, show);
    // The sender's worker starts lazily, on the first frame that could go out.
    if (cable && !sender_.IsRunning()) sender_.Start();
    return engine_.PushLedFrame(cable, &sender_, show);
  }
  // With a device packer the engine only shows. The frame is packed here through the same
  // PackStreamFrame the worker uses, then submitted.
  engine_.PushLedFrame(false, nullptr, show);  // shows only
  if (!cable || !StreamGateOpen()) return 0;
  if (!sender_.IsRunning()) sender_.Start();
  std::array<uint8_t, LedFrameSender::kMaxFrameBytes> frame{};
  const size_t length = PackStreamFrame(frame.data());
  sender_.Submit(frame.data(), length);
  return length;
}

void DeviceCore::SetStreamHooks(const void* owner, FramePacker packer, StreamGate gate, FrameStream stream) {
  {
    std::lock_guard hold(hooksLock_);
    hooksOwner_ = owner;
    packer_ = std::move(packer);
    gate_ = std::move(gate);
    // Held through a shared pointer so StreamFrame can copy it under the lock and call it after
    // releasing the lock.
    stream_ = stream ? std::make_shared<const FrameStream>(std::move(stream)) : nullptr;
  }
  // The next frame goes out even if unchanged, since the packing or destination may differ now.
  sender_.ResendNext();
}

void DeviceCore::ClearStreamHooks(const void* owner) {
  {
    std::lock_guard hold(hooksLock_);
    // Hooks set by another owner are left in place.
    if (hooksOwner_ != owner) return;
    hooksOwner_ = nullptr;
    packer_ = {};
    gate_ = {};
    stream_ = nullptr;
  }
  sender_.ResendNext();
}

int DeviceCore::StreamFrame(const uint8_t* frame, size_t length) {
  std::shared_ptr<const FrameStream> stream;
  {
    std::lock_guard hold(hooksLock_);
    stream = stream_;
  }
  // The local copy keeps the callable alive even if the hooks are cleared during the call.
  if (stream) return (*stream)(frame, length);
  // Without a stream hook the frame goes on the command channel, its length narrowed to 16 bits.
  return channel_.WriteLedFrame(frame, static_cast<uint16_t>(length));
}

bool DeviceCore::StreamGateOpen() const {
  std::lock_guard hold(hooksLock_);
  return !gate_ || gate_();
}

size_t DeviceCore::PackStreamFrame(uint8_t* out) const {
  std::lock_guard hold(hooksLock_);
  // The packer's returned length is capped at kMaxFrameBytes.
  if (packer_) return std::min(packer_(out), LedFrameSender::kMaxFrameBytes);
  lighting::Frame frame;
  // The engine packs into a local frame, which is copied out up to the same cap.
  const size_t length = std::min(engine_.PackFrame(frame), LedFrameSender::kMaxFrameBytes);
  std::memcpy(out, frame.data(), length);
  return length;
}

bool DeviceCore::StopLighting() { return sender_.Stop(); }

void DeviceCore::SetLedObserver(std::function<void()> observer) {
  std::lock_guard lock(observerLock_);
  ledObserver_ = std::move(observer);
}

void DeviceCore::OnLedsChanged() {
  sender_.Wake();
  // The sender is woken on every change, but exchange(true) returns true while a change is still
  // untaken, so the observer is called only once until TakeLedChange clears it.
  if (ledChangePending_.exchange(true)) return;
  std::lock_guard lock(observerLock_);
  if (ledObserver_) ledObserver_();
}

void DeviceCore::ShowLedValues(const std::function<void(int, uint32_t)>& show) const {
  if (!GetPcLighting() || !show) return;
  const int count = engine_.GetLedCount();
  for (int i = 0; i < count; ++i) show(i, engine_.GetLedValue(i));
}

}  // namespace korvath
