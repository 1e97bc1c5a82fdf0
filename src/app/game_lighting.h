#pragma once
// Game lighting: another program reports game events ("Game_Start",
// "Game_End", "Game_Kill", "Game_Death", one handler for all four) and the
// selected device shows a lighting effect for a while; five seconds after
// the last event (timer 1066, once) the user's own effect comes back.
//
// wParam 0 only shows effect lParam on the lighting panel; wParam 1 or 2 also
// makes lParam the device's effect. The user's effect is kept in the light
// record's oldMode before the first game effect replaces it, so the restore
// brings it back even after several events in a row.
//
// Events come from other programs and may come in floods (one per kill in a
// busy game): an event while the same effect is already showing on the
// device only restarts the restore timer; the profile write and the device
// write happen once per change of what is shown.
//
// Plain logic: the device and the timer come from the host (the main window),
// so tests drive it with fakes.
#include <cstdint>
#include <vector>

#include "common/messages.h"
#include "profiles/basic_profile.h"

namespace korvath {

// The selected device as game lighting sees it.
class IGameLightingDevice {
 public:
  virtual ~IGameLightingDevice() = default;
  // Effects are numbered 0 .. EffectCount() - 1 on this device.
  virtual int EffectCount() const = 0;
  // Leaves the synchronised effect (the device's synchronisation flag off).
  virtual void ClearSyncFlag() = 0;
  // The lighting panel shows this effect as selected.
  virtual void SelectPanelEffect(int mode) = 0;
  virtual LightRecord ReadLightRecord() = 0;
  // Stores the record (SetLightParams) and applies it: SaveProfile,
  // LoadLightState, WriteSettings(0, 0, 1, screen width, screen height).
  virtual void StoreAndApplyLight(const LightRecord& record) = 0;
};

class IGameLightingHost {
 public:
  virtual ~IGameLightingHost() = default;
  // The device of the selected strip entry, or null.
  virtual IGameLightingDevice* SelectedDevice() = 0;
  // Starts timer `id` to fire once after `milliseconds` (restarting it when
  // it runs); its firing calls CGameLighting::OnRestoreTimer().
  virtual void StartRestoreTimer(unsigned id, unsigned milliseconds) = 0;
};

class CGameLighting {
 public:
  static constexpr unsigned kTimerRestore = 1066;
  static constexpr unsigned kRestoreDelayMs = 5000;

  enum class Result {
    kApplied,
    kRestarted,  // the same effect already shows: only the restore timer restarted
    kNoDevice,   // no device selected: nothing happens
    kBadAction,  // wParam other than 0, 1, 2
    kBadMode,    // lParam is no effect of the device
  };

  explicit CGameLighting(IGameLightingHost& host, unsigned restoreDelayMs = kRestoreDelayMs)
      : host_(host), restoreDelayMs_(restoreDelayMs) {}

  // One of the four game messages (`game` is its identifier; all four are
  // handled alike).
  Result OnGameMessage(MessageId game, uint32_t wParam, int32_t lParam);
  // What OnGameMessage would answer about the arguments (kApplied when they
  // are valid for the selected device), without doing anything.
  Result Check(uint32_t wParam, int32_t lParam);
  // Timer 1066 fired: every device that showed a game effect gets its user's
  // effect back (or, when only the panel changed, its own effect shown again).
  void OnRestoreTimer();
  bool IsRestorePending() const { return !pending_.empty(); }
  // A device that goes away before the restore is left out of it.
  void ForgetDevice(IGameLightingDevice* device);

 private:
  struct Pending {
    IGameLightingDevice* device;
    bool modeReplaced;   // oldMode holds the user's effect
    int shownMode;       // the game effect showing now
    bool shownOnDevice;  // it is the device's effect (wParam 1 or 2), not only the panel's
  };
  Pending* FindPending(IGameLightingDevice* device);

  IGameLightingHost& host_;
  unsigned restoreDelayMs_;
  std::vector<Pending> pending_;
};

}  // namespace korvath
