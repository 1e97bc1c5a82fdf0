/*
 * Shows a game event's lighting effect on the selected device and later puts back the user's
 * effect. OnGameMessage checks the arguments with Check, then keeps one Pending entry per device
 * in pending_, recording what is shown and whether oldMode already holds the user's effect; it
 * writes the record and restarts the restore timer. OnRestoreTimer empties pending_ and rewrites
 * each listed device's record. ForgetDevice drops a device from pending_ so the restore never
 * reaches it.
 */
#include "app/game_lighting.h"

#include <algorithm>
#include <string>

#include "common/trace.h"

namespace korvath {

// Linear search by device pointer; each device has at most one entry because OnGameMessage only
// appends when this returns null.
CGameLighting::Pending* CGameLighting::FindPending(IGameLightingDevice* device) {
  auto it =
      std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.device == device; });
  return it == pending_.end() ? nullptr : &*it;
}

CGameLighting::Result CGameLighting::Check(uint32_t wParam, int32_t lParam) {
  IGameLightingDevice* device = host_.SelectedDevice();
  if (!device) return Result::kNoDevice;
  // Only actions 0, 1 and 2 exist; wParam 3 gives kBadAction before the effect number is looked
  // at.
  if (wParam > 2) return Result::kBadAction;
  // The effect number comes from another program: it must name an effect of
  // this device before it reaches the panel, the profile or the device.
  if (lParam < 0 || lParam >= device->EffectCount()) return Result::kBadMode;
  return Result::kApplied;
}

CGameLighting::Result CGameLighting::OnGameMessage(MessageId game, uint32_t wParam, int32_t lParam) {
  const Result check = Check(wParam, lParam);
  if (check != Result::kApplied) {
    // Indexed by the Result value, so the strings must follow the enum order; kBadMode (4) gives
    // ": no such effect".
    static const char* const kWhy[] = {"", "", ": no device selected", ": unknown action",
                                       ": no such effect"};
    Trace("game", std::string(NamedMessageName(game)) + " " + std::to_string(wParam) + " " +
                      std::to_string(lParam) + kWhy[static_cast<int>(check)]);
    return check;
  }
  IGameLightingDevice* device = host_.SelectedDevice();
  // wParam 0 changes only the panel; wParam 1 or 2 with lParam 3 makes effect 3 the device's own.
  const bool onDevice = wParam == 1 || wParam == 2;
  Pending* pending = FindPending(device);
  // Both the effect and the target must match: panel-only effect 3 followed by device effect 3
  // still writes.
  if (pending && pending->shownMode == lParam && pending->shownOnDevice == onDevice) {
    // Already showing: a flood of the same event costs one timer restart each.
    host_.StartRestoreTimer(kTimerRestore, restoreDelayMs_);
    return Result::kRestarted;
  }
  Trace("game",
        std::string(NamedMessageName(game)) + " " + std::to_string(wParam) + " " + std::to_string(lParam));

  device->ClearSyncFlag();
  device->SelectPanelEffect(lParam);
  LightRecord record = device->ReadLightRecord();
  if (!pending) {
    // The fields other than the device are set again just below.
    pending_.push_back({device, false, lParam, onDevice});
    pending = &pending_.back();
  }
  pending->shownMode = lParam;
  pending->shownOnDevice = onDevice;
  if (onDevice) {
    // Keep the user's effect once; a second game effect must not overwrite it.
    if (!pending->modeReplaced) {
      record.oldMode = record.mode;
      pending->modeReplaced = true;
    }
    record.mode = static_cast<uint8_t>(lParam);
  }
  device->StoreAndApplyLight(record);
  host_.StartRestoreTimer(kTimerRestore, restoreDelayMs_);
  return Result::kApplied;
}

void CGameLighting::OnRestoreTimer() {
  std::vector<Pending> pending;
  // Swapping first empties pending_ before any device call, so each entry is restored once and
  // IsRestorePending is false afterwards.
  pending.swap(pending_);
  for (const Pending& p : pending) {
    p.device->ClearSyncFlag();
    LightRecord record = p.device->ReadLightRecord();
    // A panel-only entry keeps record.mode, which is simply reselected on the panel.
    if (p.modeReplaced) record.mode = record.oldMode;
    p.device->SelectPanelEffect(record.mode);
    p.device->StoreAndApplyLight(record);
  }
}

void CGameLighting::ForgetDevice(IGameLightingDevice* device) {
  // Required because OnRestoreTimer dereferences the stored raw pointers.
  std::erase_if(pending_, [&](const Pending& p) { return p.device == device; });
}

}  // namespace korvath
