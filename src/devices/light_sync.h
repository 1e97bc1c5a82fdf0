#pragma once
// Synchronised lighting: one common effect computed on a worker thread and
// given to every LED of every device that takes part (command channel
// connected and synchronisation flag set). The worker only sets LED values;
// each device's strip timer then sends them with PushLedFrame.
//
// Pacing: a frame every SyncThreshold(speed) ticks of 15.625 ms (about
// 437 ms at speed level 0, 109 ms at level 4). Between frames the worker
// sleeps until the next one is due; it wakes early only to stop or for a
// device added to its lists. While no device takes part it looks again once
// a second (the flags it reads belong to the devices and signal nobody).
//
// Threads:
//  - the setting is written by the UI thread and read by the worker under
//    its own lock;
//  - the device lists are filled by the UI thread (devices arrive while the
//    worker runs) and read by the worker as a snapshot taken under a lock;
//    devices are never deleted before the worker has stopped;
//  - the effect state belongs to the worker alone.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "devices/catalogue.h"
#include "devices/lighting_engine.h"

namespace korvath {

class DeviceCore;

// ---- the synchronised light setting

enum SyncEffect : int {
  kSyncBreathing = 0,
  kSyncStatic = 1,
  kSyncBlinking = 2,
  kSyncColourWheel = 3,
  kSyncOff = 4,
};

struct SyncLight {
  int effect = kSyncBreathing;  // 0..4
  int brightness = 0;           // level index 0..4
  int speed = 0;                // level index 0..4
  int direction = 0;            // non-zero: the breathing step counts up
  int multicolour = 0;          // non-zero: breathing and blinking walk the colour wheel
  uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const SyncLight&, const SyncLight&) = default;
};

// The setting as the worker uses it: brightness and speed clamped to 0..4,
// an effect outside 0..4 (from a file or another device) turned into off.
SyncLight SanitiseSyncLight(const SyncLight& light);

// The process-wide setting; a copy under a lock, so the UI thread may set it
// while the worker reads it.
class SyncLightSetting {
 public:
  // Stores the sanitised setting.
  void Set(const SyncLight& light);
  SyncLight Get() const;

 private:
  mutable std::mutex lock_;
  SyncLight light_;
};

// The one setting of the program, filled by the lighting handlers when the
// same effect is chosen for all devices.
SyncLightSetting& SynchronisedLight();

// ---- frames of the common effect

// Computes one frame of the common effect per call, as one packed LED value
// (red in the low byte, then green, blue, alpha). Single-threaded.
class SyncFrameMaker {
 public:
  explicit SyncFrameMaker(lighting::Clock clock = lighting::SteadyTickMs);

  // Advances the effect of `light` by one frame and returns its LED value.
  uint32_t Next(const SyncLight& light);

  struct State {
    uint8_t step = 0;         // breathing step counter, 0..127
    uint8_t wheel = 0;        // colour-wheel counter, 0..191
    uint8_t colourIndex = 0;  // wheel index of breathing and blinking, 0..191
    uint8_t blinkPhase = 0;   // non-zero: LEDs on
    uint32_t lastToggle = 0;  // tick of the last blink toggle
    friend bool operator==(const State&, const State&) = default;
  };
  const State& GetState() const { return state_; }
  void SetState(const State& state) { state_ = state; }

 private:
  uint32_t Breathing(const SyncLight& light);
  uint32_t Blinking(const SyncLight& light);
  uint32_t ColourWheel(const SyncLight& light);

  lighting::Clock clock_;
  State state_;
};

// The tick counts a frame needs at a speed level (28, 23, 18, 13, 7 for
// levels 0..4; indices outside are clamped).
int SyncThreshold(int speedLevel);

// ---- the devices

// The synchronised-lighting lists follow the device families of the catalogue.
using SyncClass = DeviceFamily;

// The list a device of kind code `kindCode` belongs to (receiver kinds go
// with their device); false for an unknown kind.
bool SyncClassForKind(uint32_t kindCode, SyncClass* cls);

struct SyncDevices {
  std::vector<DeviceCore*> mice{}, keyboards{}, pads{}, headsets{};
};

// Connected command channel and synchronisation flag set.
bool TakesPart(DeviceCore& device);
// Whether any device takes part (searched mice, keyboards, pads, headsets).
bool AnyTakesPart(const SyncDevices& devices);
// The devices that take part in the order they receive a frame: mice, mouse
// pads, headsets, keyboards.
std::vector<DeviceCore*> FrameOrder(const SyncDevices& devices);
// Gives `value` to every LED of every device that takes part, in frame order.
void GiveFrame(const SyncDevices& devices, uint32_t value);

// Counts changes of a millisecond tick between looks; a change of exactly
// 1 ms is not counted. Differences are taken modulo 2^32, so the wrap of the
// tick is one ordinary change.
class TickCounter {
 public:
  explicit TickCounter(uint32_t start = 0) : last_(start) {}
  // Looks at the tick once; returns the count so far.
  int Observe(uint32_t now);
  void Restart() { count_ = 0; }
  int Count() const { return count_; }

 private:
  uint32_t last_;
  int count_ = 0;
};

// A millisecond tick that moves in steps of 15.625 ms (64 per second), as a
// system tick with a coarse timer does; the blinking effect measures its
// periods on it. Wraps at 2^32.
uint32_t CoarseTickMs();

// ---- the worker

struct LightSyncOptions {
  // The tick the blinking measures.
  lighting::Clock clock = CoarseTickMs;
  // The setting followed; null means SynchronisedLight(). Must outlive the worker.
  SyncLightSetting* setting = nullptr;
  // One tick of the pacing: a frame every SyncThreshold(speed) of them.
  std::chrono::microseconds tickPeriod{15625};
  std::chrono::milliseconds idleSleep{1000};  // pause when no device takes part
  std::chrono::milliseconds joinTimeout{1000};
};

class LightSyncThread {
 public:
  explicit LightSyncThread(LightSyncOptions options = {});
  // Stops the worker. A worker that does not end within the join time-out is
  // abandoned (detached; it keeps its own state alive), never waited on.
  ~LightSyncThread();
  LightSyncThread(const LightSyncThread&) = delete;
  LightSyncThread& operator=(const LightSyncThread&) = delete;

  // UI thread: adds a device to its class list (null and repeats are
  // ignored). The device must outlive the worker.
  void AddDevice(SyncClass cls, DeviceCore* device);
  SyncDevices Devices() const;

  // Starts the worker; false when it already runs.
  bool Start();
  // Signals the stop and waits up to the join time-out. True when the worker
  // has ended (or never ran); false when it has not ended in time (a later
  // Stop may still collect it).
  bool Stop();
  bool IsRunning() const;
  // Frames the worker has given since construction.
  uint64_t FrameCount() const;
  // Times the worker has woken (started, a frame due, a device added, the
  // idle look): for tests, which show with it that the worker slept.
  uint64_t RoundCount() const;

 private:
  struct Shared;
  static void Run(std::shared_ptr<Shared> shared);

  std::shared_ptr<Shared> shared_;
  std::thread worker_;
};

}  // namespace korvath
