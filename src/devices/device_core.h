#pragma once
// What every device object keeps and does without a window: its two command
// channels, the identity of the interface it is bound to, counts, flags, the
// current light record, the light list, the PC-driven lighting engine with
// its frame sender, and the link work of attaching, detaching and switching
// between cable and receiver. The device page (CMorvanixUSBDevice) owns one
// and calls it; tests call it directly.
//
// Threads: everything here belongs to the UI thread except
//  - the LED values (atomic 32-bit words in the engine), which the
//    synchronised-lighting and preview threads write;
//  - the flags below that are atomics (read by device worker threads);
//  - the light list, guarded by `lightListLock`;
//  - the channels, which carry their own locks.
// The frame sender streams on its own worker: every change of an LED value
// (from any thread) wakes it, it packs the frame and sends it when it differs
// from the last one sent, at the link's pace, only while the PC-lighting flag
// is set and the device is on its cable. The UI thread learns of changes
// through the LED observer and never waits on USB.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/value.h>

#include "device_link/command_channel.h"
#include "devices/catalogue.h"
#include "devices/led_frame_sender.h"
#include "devices/lighting_engine.h"
#include "profiles/basic_profile.h"

namespace korvath {

// Tab pages a function mode selects on a device page; -1 leaves a layout alone.
// When a key-function page is selected, the function layout goes to page 0 first
// (functionPage is then 0).
struct FunctionModePages {
  int functionPage = -1;     // "device_function_switch"
  int keyFunctionPage = -1;  // "device_key_function_switch"
  friend bool operator==(const FunctionModePages&, const FunctionModePages&) = default;
};
FunctionModePages PagesForFunctionMode(int mode, uint32_t kindCode);

// The light record as its 16-byte slot: the record's fields in order from
// byte 0, bytes 14 and 15 unused. Four 32-bit words, low byte first, cover it.
using LightSlot = std::array<uint8_t, 16>;
LightSlot LightRecordToSlot(const LightRecord& record);
LightRecord LightSlotToRecord(const LightSlot& slot);

struct DeviceCoreOptions {
  hid::Roots roots = hid::Roots::FromEnvironment();
  ChannelTimeouts timeouts;
  LedFrameSenderOptions sender;
  lighting::Clock clock = lighting::SteadyTickMs;
  // How long stopping a companion listener waits for its thread.
  std::chrono::milliseconds listenerJoinTimeout{500};
};

class DeviceCore {
 public:
  DeviceCore();
  explicit DeviceCore(const DeviceCoreOptions& options);
  // Stops the frame sender, then closes both channels.
  ~DeviceCore();
  DeviceCore(const DeviceCore&) = delete;
  DeviceCore& operator=(const DeviceCore&) = delete;

  // ---- channels
  CommandChannel& Channel() { return channel_; }
  CommandChannel& Companion() { return companion_; }
  // Connected and on the cable collection: the lighting stream goes out.
  bool IsCableMode() const { return channel_.IsConnected() && channel_.wireless.load() == 0; }
  bool IsReceiverMode() const { return channel_.IsConnected() && channel_.wireless.load() != 0; }

  // ---- attaching (UI thread; each works under the channel's ioLock)
  // Opens `path` on the receiver collection (viaReceiver) or the cable
  // collection, read and write, shared. On success sets `connected` and, when
  // `setMode`, selects the matching mode (2 receiver, 1 cable); without it the
  // channel keeps its mode and chunk size (the pad and the headset). On
  // failure the channel stays unconnected and *error (when given) gets the
  // errno of the failed open (0 when the path itself was unusable).
  bool AttachCommand(const std::string& path, bool viaReceiver, bool setMode, int* error = nullptr);
  // Clears `connected` and closes both collections of the command channel.
  void DetachCommand();
  // Moves the command channel to the other collection: clears `connected`,
  // closes the collection in use, opens `path` on the other one. On success
  // sets `connected`, flips `wireless` and selects the mode (2 receiver,
  // 1 cable). On failure the channel stays unconnected.
  bool SwitchCommand(const std::string& path, bool toReceiver, int* error = nullptr);
  // The companion interface: opened read-only on the companion channel's cable collection.
  bool AttachCompanion(const std::string& path, int* error = nullptr);
  void DetachCompanion();
  bool IsCompanionOpen() const { return companion_.IsConnected(); }

  // ---- identity
  // Copies the entry and takes its kind code and role.
  void BindInterface(const InterfaceEntry& entry);
  const InterfaceEntry& GetInterface() const { return interface_; }
  uint32_t GetKindCode() const { return kindCode_.load(); }
  uint32_t GetRole() const { return role_.load(); }
  void SetDeviceTypeIndex(int32_t index) { deviceTypeIndex_ = index; }
  int32_t GetDeviceTypeIndex() const { return deviceTypeIndex_.load(); }
  void SetPanelKind(int32_t kind) { panelKind_ = kind; }
  int32_t GetPanelKind() const { return panelKind_.load(); }
  void SetTypeName(const std::string& name) { typeName_ = name; }
  const std::string& GetTypeName() const { return typeName_; }
  void SetDeviceLayoutPath(const std::string& path) { layoutPath_ = path; }
  const std::string& GetDeviceLayoutPath() const { return layoutPath_; }
  void SetLightConfigName(const std::string& name) { lightConfigName_ = name; }
  const std::string& GetLightConfigName() const { return lightConfigName_; }
  void SetProfileId(const std::string& id) { profileId_ = id; }
  const std::string& GetProfileId() const { return profileId_; }
  // Takes from device-type/device-layout row `row` of the catalogue: the
  // device-type index, key and LED counts, shows-power flag, device layout
  // path, type name, panel kind and light configuration name. False (nothing
  // changed) for a row out of range.
  bool ConfigureFromRow(int row);

  // ---- counts and values
  void SetKeyCount(int count);
  int GetKeyCount() const { return keyCount_; }
  // Resizes the LED values and the light list and clears them all.
  void SetLedCount(int count);
  int GetLedCount() const { return engine_.GetLedCount(); }
  void SetLedValue(int index, uint32_t value) { engine_.SetLedValue(index, value); }
  uint32_t GetLedValue(int index) const { return engine_.GetLedValue(index); }
  // One entry per LED; guarded by lightListLock.
  std::vector<LightRecord> GetLightList() const;
  void SetLightList(std::vector<LightRecord> list);
  // Grows with every change of the light list and of the LED count: a
  // preview thread copies the list (and writes every LED again) only when
  // this moved.
  uint64_t LightListGeneration() const { return lightListGeneration_.load(); }
  // Told (on the thread that replaced it) after the light list or the LED
  // count changed, so a preview asleep on a still frame wakes for it instead
  // of looking from time to time. It must only hand over (wake a thread).
  // Null removes it.
  void SetLightListObserver(std::function<void()> observer);

  // ---- folders
  // DefaultData/<type name>.Json (empty when the type name is not a safe file name).
  std::filesystem::path DefaultProfilePath() const;
  // <user data>/<type name>, both levels created when missing (empty on failure).
  std::filesystem::path UserFolder() const;

  // ---- flags
  void SetShowsPower(bool on) { showsPower_ = on ? 1 : 0; }
  bool GetShowsPower() const { return showsPower_.load() != 0; }
  void SetPowerPollingSuspended(bool on) { powerPollingSuspended_ = on ? 1 : 0; }
  bool IsPowerPollingSuspended() const { return powerPollingSuspended_.load() != 0; }
  void SetFunctionModeValue(int32_t mode) { functionMode_ = mode; }
  int32_t GetFunctionMode() const { return functionMode_.load(); }
  // Keeps the flag; when it is set and the device is the keyboard (kind 1)
  // connected by cable, sends command 0x1C. Returns that command's result,
  // or 1 when nothing had to be sent. Clearing it stops the LED stream (the
  // sender withholds every frame); setting it sends the current frame again.
  int SetPcLighting(int32_t flag);
  int32_t GetPcLighting() const { return pcLighting_.load(); }
  void SetWindowActive(int32_t flag) { windowActive_ = flag; }
  int32_t GetWindowActive() const { return windowActive_.load(); }
  void SetSynchronised(bool on) { synchronised_ = on ? 1 : 0; }
  bool IsSynchronised() const { return synchronised_.load() != 0; }
  void SetLinkValue(int32_t value) { linkValue_ = value; }
  int32_t GetLinkValue() const { return linkValue_.load(); }

  // ---- light record (UI thread)
  LightRecord GetLightRecord() const { return LightSlotToRecord(lightSlot_); }
  void SetLightRecord(const LightRecord& record) { lightSlot_ = LightRecordToSlot(record); }
  // The four words stored over the record's 16-byte slot, low byte first.
  void SetLightParams(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3);
  std::array<uint32_t, 4> GetLightParams() const;
  void SetLightColour(uint8_t red, uint8_t green, uint8_t blue);

  // ---- PC-driven lighting
  LightingEngine& Engine() { return engine_; }
  const LightingEngine& Engine() const { return engine_; }
  LedFrameSender& Sender() { return sender_; }
  // Starts the frame sender's worker (once the command channel is open):
  // from then on the LED values stream without a tick. False when it ran already.
  bool StartLighting() { return sender_.Start(); }
  // Told, on the thread that changed an LED value, that the values changed
  // since the last TakeLedChange; told once until that change is taken. It
  // runs on the writing thread, so it must only hand over (post a queued
  // call). UI thread; null removes it.
  void SetLedObserver(std::function<void()> observer);
  // True when LED values changed since the last call (and clears that).
  bool TakeLedChange() { return ledChangePending_.exchange(false); }
  // Only while the PC-lighting flag is set: shows every LED value through `show`.
  void ShowLedValues(const std::function<void(int index, uint32_t value)>& show) const;
  // The effect frames, following the current light record.
  void FrameBreathCycle();
  void FrameBreathFixed();
  void FrameStatic();
  void FrameSpectrum();
  void FrameBlink();
  void FrameBlinkFixed();
  void FrameOff();
  // Only while the PC-lighting flag is set: shows every LED value through
  // `show` and, in cable mode, packs the frame and hands it to the sender
  // (started on first use), which streams it with command 0x12. Returns the
  // bytes handed over (0 when nothing is sent: flag clear, receiver, not
  // connected).
  size_t PushLedFrame(const std::function<void(int index, uint32_t value)>& show = {});
  // Stops the sender's worker (bounded wait). True when it has ended.
  bool StopLighting();
  // A device class whose LEDs do not sit at frame position = LED index (the
  // keyboard packs through its LED map) gives the sender its own packer, and
  // `gate` adds a condition to the PC-lighting flag and the cable for frames
  // to go out (the keyboard streams only in its host-driven effects). Both
  // are called on the sender's worker and in PushLedFrame, under a lock that
  // setting them takes, so after ClearStreamHooks returns neither is called
  // again: a device class clears them before it goes. They must not
  // block. The packer writes at most LedFrameSender::kMaxFrameBytes bytes and
  // returns how many. Empty: the engine's packing (LED index = position), no
  // extra gate. The next frame goes out afresh either way. `owner` names
  // the device class object that set them: clearing takes them off only
  // while they are still that owner's (a new object may have set its own).
  //
  // `stream` (optional) replaces the 0x12 stream for a device whose frames
  // go out another way (the headset's LED output reports): it gets the
  // packed frame on the sender's worker and returns 1 on success. It runs
  // outside the hooks' lock, so the link never holds up the UI thread, and
  // may run once more after ClearStreamHooks: it must use nothing but this
  // core's channels.
  using FramePacker = std::function<size_t(uint8_t* frame)>;
  using StreamGate = std::function<bool()>;
  using FrameStream = std::function<int(const uint8_t* frame, size_t length)>;
  void SetStreamHooks(const void* owner, FramePacker packer, StreamGate gate, FrameStream stream = {});
  void ClearStreamHooks(const void* owner);
  // The hooks' gate (true without one); the flag and cable are not asked.
  bool StreamGateOpen() const;
  // Packs the current frame as the sender would; returns its length.
  size_t PackStreamFrame(uint8_t* frame) const;

  // ---- audio bars
  void AudioDecayStep(int index, int style) { engine_.AudioDecayStep(index, style); }
  void AudioPeakAll() { engine_.AudioPeakAll(); }
  void AudioRotate(int direction) { engine_.AudioRotate(direction); }
  void ClearAudioBars() { engine_.ClearAudioBars(); }

  std::chrono::milliseconds ListenerJoinTimeout() const { return listenerJoinTimeout_; }

  // ---- profile data of the device classes
  Json::Value documents[3];
  std::map<std::string, std::string> maps[3];
  mutable std::recursive_mutex lightListLock;  // guards the light list
  std::recursive_mutex dataLock;       // for the device classes' own shared data

 private:
  bool OpenOn(HidCollection& collection, const std::string& path, bool read, bool write, int* error);
  // The sender's stream: the hooks' stream when set, else 0x12 on the channel.
  int StreamFrame(const uint8_t* frame, size_t length);
  void SyncEngineLight();
  // The engine's change hook: wakes the sender, tells the observer.
  void OnLedsChanged();
  void NotifyLightList();

  // Channels are declared before the sender so that the sender (whose worker
  // streams on the command channel) is destroyed first.
  CommandChannel channel_;
  CommandChannel companion_;

  InterfaceEntry interface_{};
  std::atomic<uint32_t> kindCode_{0};
  std::atomic<uint32_t> role_{0};
  std::atomic<int32_t> deviceTypeIndex_{-1};
  std::atomic<int32_t> panelKind_{0};
  std::string typeName_;
  std::string layoutPath_;
  std::string lightConfigName_;
  std::string profileId_;

  int keyCount_ = 0;
  std::vector<LightRecord> lightList_;
  std::atomic<uint64_t> lightListGeneration_{0};

  std::atomic<int32_t> showsPower_{0};
  std::atomic<int32_t> powerPollingSuspended_{0};
  std::atomic<int32_t> functionMode_{1};
  std::atomic<int32_t> pcLighting_{1};
  std::atomic<int32_t> windowActive_{1};
  std::atomic<int32_t> synchronised_{0};
  std::atomic<int32_t> linkValue_{-1};

  LightSlot lightSlot_{};
  LightingEngine engine_;
  mutable std::mutex hooksLock_;  // guards packer_ and gate_, held while either runs
  const void* hooksOwner_ = nullptr;
  FramePacker packer_;
  StreamGate gate_;
  std::shared_ptr<const FrameStream> stream_;  // guarded by hooksLock_; called outside it
  LedFrameSender sender_;
  std::atomic<bool> ledChangePending_{false};
  std::mutex observerLock_;  // guards ledObserver_ (set on the UI thread, called on writers)
  std::function<void()> ledObserver_;
  std::function<void()> lightListObserver_;  // guarded by observerLock_ as well
  const std::chrono::milliseconds listenerJoinTimeout_;
};

}  // namespace korvath
