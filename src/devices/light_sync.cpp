/*
 * Runs synchronised lighting, where every taking-part device shows one shared colour. A locked,
 * sanitised setting feeds SyncFrameMaker, which turns it into one packed LED value per call for
 * breathing, static, blinking or colour wheel and keeps its counters between calls. The worker
 * thread copies the device lists under the lock only when their generation changes. With the lock
 * released, it gives each due frame to every LED of every connected, synchronised device, at
 * intervals of the speed value times the tick period. When no device takes part, it sleeps for
 * idleSleep.
 */
#include "devices/light_sync.h"

#include <algorithm>

#include "common/trace.h"
#include "devices/catalogue.h"
#include "devices/device_core.h"

namespace korvath {

using namespace lighting;

namespace {

constexpr const char* kTrace = "lighting";
constexpr int kWheelLimit = kWheelSize - 1;  // 192: wheel counters stay below it

// Advances a wheel index by `by`; 192 and beyond start again at 0.
uint8_t AdvanceWheelIndex(uint8_t index, int by) {
  // Example: index 180 advanced by 16 gives 196, which is at least 192, so the result is 0, not 4.
  const int next = index + by;
  return static_cast<uint8_t>(next >= kWheelLimit ? 0 : next);
}

uint32_t PackRgb(const Rgb& c, uint8_t alpha) {
  return PackLed(c.r, c.g, c.b, alpha);
}

}  // namespace

// ---- setting

SyncLight SanitiseSyncLight(const SyncLight& light) {
  SyncLight out = light;
  out.brightness = std::clamp(light.brightness, 0, kLevelCount - 1);
  out.speed = std::clamp(light.speed, 0, kLevelCount - 1);
  // An effect out of range becomes kSyncOff, and Next's default case turns that into 0, all dark.
  if (light.effect < kSyncBreathing || light.effect > kSyncOff) out.effect = kSyncOff;
  return out;
}

void SyncLightSetting::Set(const SyncLight& light) {
  // Sanitised before the lock, so the lock guards only the copy.
  const SyncLight clean = SanitiseSyncLight(light);
  std::lock_guard hold(lock_);
  light_ = clean;
}

SyncLight SyncLightSetting::Get() const {
  std::lock_guard hold(lock_);
  return light_;
}

SyncLightSetting& SynchronisedLight() {
  // A function-local static: one setting for the whole program, built on first use, with
  // initialisation the language makes thread-safe.
  static SyncLightSetting setting;
  return setting;
}

// ---- frames

SyncFrameMaker::SyncFrameMaker(Clock clock) : clock_(clock ? std::move(clock) : Clock(SteadyTickMs)) {}

uint32_t SyncFrameMaker::Next(const SyncLight& raw) {
  const SyncLight light = SanitiseSyncLight(raw);
  // Counters set from outside are brought back into their ranges.
  state_.step %= kCurveSize;
  state_.wheel %= kWheelLimit;
  state_.colourIndex %= kWheelLimit;
  switch (light.effect) {
    case kSyncBreathing:
      return Breathing(light);
    case kSyncStatic:
      return PackLed(light.red, light.green, light.blue, BrightnessValue(light.brightness));
    case kSyncBlinking:
      return Blinking(light);
    case kSyncColourWheel:
      return ColourWheel(light);
    default:
      return 0;
  }
}

uint32_t SyncFrameMaker::Breathing(const SyncLight& light) {
  // A non-zero direction walks the breath curve forward, otherwise backward, and both wrap at
  // kCurveSize.
  if (light.direction)
    state_.step = static_cast<uint8_t>(state_.step + 1 >= kCurveSize ? 0 : state_.step + 1);
  else
    state_.step = static_cast<uint8_t>(state_.step == 0 ? kCurveSize - 1 : state_.step - 1);
  // The curve scales the brightness in 1/256ths; brightness 200 with a curve value of 128 gives
  // alpha 100.
  const uint8_t alpha =
      static_cast<uint8_t>(BrightnessValue(light.brightness) * kBreathCurve[state_.step] >> 8);
  if (!light.multicolour) return PackLed(light.red, light.green, light.blue, alpha);
  // Steps 0 and 1 both come round once per breath in either direction, so the colour advances 32
  // entries per breath.
  if (state_.step < 2) state_.colourIndex = AdvanceWheelIndex(state_.colourIndex, 16);
  return PackRgb(kColourWheel[state_.colourIndex], alpha);
}

uint32_t SyncFrameMaker::Blinking(const SyncLight& light) {
  const uint32_t now = clock_();
  // Unsigned difference: right across the wrap of the 32-bit tick.
  if (now - state_.lastToggle >= uint32_t(SpeedValue(light.speed)) * kBlinkUnitMs) {
    state_.blinkPhase = state_.blinkPhase ? 0 : 1;
    state_.lastToggle = now;
    // The colour moves on at every toggle, off ones included, so consecutive lit phases are 28
    // entries apart.
    state_.colourIndex = AdvanceWheelIndex(state_.colourIndex, 14);
  }
  if (!state_.blinkPhase) return 0;
  const uint8_t alpha = BrightnessValue(light.brightness);
  if (light.multicolour) return PackRgb(kColourWheel[state_.colourIndex], alpha);
  return PackLed(light.red, light.green, light.blue, alpha);
}

uint32_t SyncFrameMaker::ColourWheel(const SyncLight& light) {
  // One wheel entry per frame; the brightness alone sets the alpha.
  state_.wheel = static_cast<uint8_t>(state_.wheel + 1 >= kWheelLimit ? 0 : state_.wheel + 1);
  return PackRgb(kColourWheel[state_.wheel], BrightnessValue(light.brightness));
}

int SyncThreshold(int speedLevel) {
  return SpeedValue(speedLevel);
}

// ---- devices

bool SyncClassForKind(uint32_t kindCode, SyncClass* cls) {
  const KindTraits* traits = TraitsOfKind(kindCode);
  if (!traits) return false;
  // `cls` may be null when only the kind's validity is wanted.
  if (cls) *cls = traits->family;
  return true;
}

bool TakesPart(DeviceCore& device) {
  // Checked again on every round, so a device that disconnects or leaves synchronisation stops
  // receiving frames without being removed.
  return device.Channel().IsConnected() && device.IsSynchronised();
}

bool AnyTakesPart(const SyncDevices& devices) {
  for (const auto* list : {&devices.mice, &devices.keyboards, &devices.pads, &devices.headsets})
    for (DeviceCore* device : *list)
      if (device && TakesPart(*device)) return true;
  return false;
}

std::vector<DeviceCore*> FrameOrder(const SyncDevices& devices) {
  std::vector<DeviceCore*> order;
  // Keyboards come last here, unlike AnyTakesPart, whose order does not matter because it only
  // asks whether any device takes part.
  for (const auto* list : {&devices.mice, &devices.pads, &devices.headsets, &devices.keyboards})
    for (DeviceCore* device : *list)
      if (device && TakesPart(*device)) order.push_back(device);
  return order;
}

void GiveFrame(const SyncDevices& devices, uint32_t value) {
  for (DeviceCore* device : FrameOrder(devices)) {
    const int count = device->GetLedCount();
    // Every LED gets the same packed value.
    for (int i = 0; i < count; ++i) device->SetLedValue(i, value);
  }
}

// ---- ticks

int TickCounter::Observe(uint32_t now) {
  if (now != last_) {
    // A repeated tick counts nothing and a step of exactly 1 counts nothing; any jump does, so
    // last 10 then now 13 adds one.
    if (now - last_ != 1) ++count_;
    last_ = now;
  }
  return count_;
}

uint32_t CoarseTickMs() {
  using namespace std::chrono;
  const auto us = duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
  // 15625 us = 15.625 ms; the tick is the millisecond at which the current step began.
  const uint64_t steps = static_cast<uint64_t>(us) / 15625u;
  // Example: 40000 us makes 2 steps, and 2 x 15625 / 1000 gives tick 31.
  return static_cast<uint32_t>(steps * 15625u / 1000u);
}

// ---- worker

struct LightSyncThread::Shared {
  explicit Shared(LightSyncOptions o)
      : options(std::move(o)), setting(options.setting ? options.setting : &SynchronisedLight()) {
    if (!options.clock) options.clock = CoarseTickMs;
  }

  LightSyncOptions options;
  SyncLightSetting* const setting;

  std::mutex lock;                         // guards everything below but the counts
  std::condition_variable wake;            // stop, or a device added
  std::condition_variable finishedSignal;  // the worker ended
  bool stop = false;
  // Starts true so that the first Start is allowed.
  bool finished = true;
  SyncDevices devices;
  uint64_t generation = 0;  // changes whenever `devices` does

  std::atomic<uint64_t> frames{0};
  std::atomic<uint64_t> rounds{0};
};

LightSyncThread::LightSyncThread(LightSyncOptions options)
    : shared_(std::make_shared<Shared>(std::move(options))) {}

LightSyncThread::~LightSyncThread() {
  // Stop timed out with the thread still inside a round; the thread holds its own shared_ptr, so
  // Shared outlives this object after the detach.
  if (!Stop() && worker_.joinable()) {
    Trace(kTrace, "light synchronisation thread did not stop in time; abandoned");
    worker_.detach();
  }
}

void LightSyncThread::AddDevice(SyncClass cls, DeviceCore* device) {
  if (!device) return;
  std::lock_guard hold(shared_->lock);
  std::vector<DeviceCore*>* list = nullptr;
  switch (cls) {
    case SyncClass::kMouse:
      list = &shared_->devices.mice;
      break;
    case SyncClass::kKeyboard:
      list = &shared_->devices.keyboards;
      break;
    case SyncClass::kMousePad:
      list = &shared_->devices.pads;
      break;
    case SyncClass::kHeadset:
      list = &shared_->devices.headsets;
      break;
  }
  // A class matching no case leaves the list null; a device already in its list is not added
  // twice, and the generation stays unchanged.
  if (!list || std::find(list->begin(), list->end(), device) != list->end()) return;
  list->push_back(device);
  ++shared_->generation;
  shared_->wake.notify_all();
}

SyncDevices LightSyncThread::Devices() const {
  std::lock_guard hold(shared_->lock);
  return shared_->devices;
}

bool LightSyncThread::Start() {
  std::unique_lock hold(shared_->lock);
  if (!shared_->finished) return false;
  if (worker_.joinable()) {
    hold.unlock();
    // The lock is released for the join so the ending thread can still take it.
    worker_.join();  // an earlier run that has ended
    hold.lock();
  }
  shared_->stop = false;
  shared_->finished = false;
  worker_ = std::thread(Run, shared_);
  return true;
}

bool LightSyncThread::Stop() {
  // Never started, or already joined.
  if (!worker_.joinable()) return true;
  {
    std::unique_lock hold(shared_->lock);
    shared_->stop = true;
    shared_->wake.notify_all();
    // On time-out the thread stays joinable, and the destructor then detaches it.
    if (!shared_->finishedSignal.wait_for(hold, shared_->options.joinTimeout,
                                          [this] { return shared_->finished; }))
      return false;
  }
  worker_.join();
  return true;
}

bool LightSyncThread::IsRunning() const {
  std::lock_guard hold(shared_->lock);
  return !shared_->finished;
}

uint64_t LightSyncThread::FrameCount() const {
  return shared_->frames.load();
}

uint64_t LightSyncThread::RoundCount() const {
  return shared_->rounds.load();
}

// Takes the shared_ptr by value, so the shared state stays alive even when the object is destroyed
// after a detach.
void LightSyncThread::Run(std::shared_ptr<Shared> shared) {
  using Steady = std::chrono::steady_clock;
  Shared& s = *shared;
  SyncFrameMaker maker(s.options.clock);
  SyncDevices devices;
  uint64_t seen = 0;
  bool takingPart = false;  // some device took part in the last round
  Steady::time_point due;   // of the next frame, while some device takes part

  std::unique_lock hold(s.lock);
  while (!s.stop) {
    s.rounds.fetch_add(1);
    // Copies the lists only after AddDevice changed them, so frames go out from a private copy
    // without holding the lock.
    if (s.generation != seen) {
      devices = s.devices;
      seen = s.generation;
    }
    hold.unlock();
    Steady::time_point wakeAt;
    const Steady::time_point now = Steady::now();
    if (!AnyTakesPart(devices)) {
      takingPart = false;
      wakeAt = now + s.options.idleSleep;
    } else {
      // Devices that come to take part get a frame at once.
      if (!takingPart) due = now;
      takingPart = true;
      const SyncLight light = s.setting->Get();
      if (now >= due) {
        GiveFrame(devices, maker.Next(light));
        s.frames.fetch_add(1);
        // The cadence holds across a late wake-up, without frames to catch up.
        const auto interval = SyncThreshold(light.speed) * s.options.tickPeriod;
        // Example: a speed value of 10 and a 2 ms tick period give a 20 ms interval; with due at
        // 100 and now at 130, due becomes 120, which is not after now, so it becomes 150.
        due += interval;
        if (due <= now) due = now + interval;
      }
      wakeAt = due;
    }
    hold.lock();
    // Asleep until the frame is due (or the idle look), a stop or a new device.
    s.wake.wait_until(hold, wakeAt, [&] { return s.stop || s.generation != seen; });
  }
  // Trace runs without the lock; `finished` is set under it so Stop's wait sees the change.
  hold.unlock();
  Trace(kTrace, "同步灯光线程设定退出");
  hold.lock();
  s.finished = true;
  s.finishedSignal.notify_all();
}

}  // namespace korvath
