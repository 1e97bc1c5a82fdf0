/*
 * Drives one device-strip entry. It picks the entry's icons from the device kind, mirrors its
 * synchronised and selected state, and runs the timers that take a device from attached to read
 * and lit. The connect timer checks the link, reads the device and starts lighting. It then opens
 * power polling and, for a receiver link, the link watch, which reports presence to the main
 * window as the device comes and goes. LED changes arrive as queued calls and are painted through
 * the one-shot picture timer, at most every kRepaintIntervalMs.
 */
#include "app/device_option.h"

#include "common/messages.h"
#include "common/trace.h"
#include "controls/device_picture.h"
#include "devices/pages/device_page.h"
#include "ui/controls.h"
#include "ui/paint_manager.h"
#include "ui/window.h"

namespace korvath {
namespace {

void TraceStrip(const std::string& line) { Trace("strip", line); }

}  // namespace

QString CDeviceOptionUI::IconPrefix(uint32_t kindCode, uint32_t subCode) {
  switch (kindCode) {
    case 1:
      return "kb";
    case 2:
      return "ms";
    case 3:
      if (subCode == 0) return "hard_mp";
      if (subCode == 1) return "soft_mp";
      return {};
    case 4:
    case 7:
      return "hd";
    case 5:
      return "hub";
    default:
      return "unknow";
  }
}

void CDeviceOptionUI::BindChildren() {
  // A control that is missing or of another class leaves its pointer null, and every method that
  // uses these pointers checks for that first.
  synchroOption_ = dynamic_cast<COptionUI*>(CPaintManagerUI::FindSubControlByName(this, "synchro_device_select"));
  deviceOption_ = dynamic_cast<COptionUI*>(CPaintManagerUI::FindSubControlByName(this, "device_select"));
  nameLabel_ = CPaintManagerUI::FindSubControlByName(this, "device_select_name");
}

void CDeviceOptionUI::Show(bool show) {
  // shown_ is one of the power-polling conditions, so polling is re-evaluated here: hiding the
  // entry disarms the power timer, and showing it arms the timer when the other conditions hold.
  shown_ = show;
  SetVisible(show);
  UpdatePowerPolling();
}

void CDeviceOptionUI::Select() {
  if (deviceOption_) deviceOption_->Selected(true);
}

bool CDeviceOptionUI::IsSelected() const { return deviceOption_ && deviceOption_->IsSelected(); }

void CDeviceOptionUI::SetSynchronised(bool on) {
  if (synchroOption_) synchroOption_->Selected(on);
  // The icon pair depends on the synchronised state, so it is reapplied at once.
  ApplyIcons();
}

bool CDeviceOptionUI::IsSynchronised() const { return synchroOption_ && synchroOption_->IsSelected(); }

void CDeviceOptionUI::BindTabLayout(const QString& name, int index) {
  boundName_ = name;
  boundIndex_ = index;
  if (deviceOption_) {
    deviceOption_->SetAttribute("bindtablayoutname", name);
    deviceOption_->SetAttribute("bindtabindex", QString::number(index));
  }
}

void CDeviceOptionUI::SetPowerLayout(const QString& name, int index) {
  powerLayout_ = name;
  powerIndex_ = index;
}

void CDeviceOptionUI::SetGroup(const QString& group) {
  if (deviceOption_) deviceOption_->SetGroup(group);
}

void CDeviceOptionUI::SetNameText(const QString& text) {
  // The type name picks a language text ("device_type_mouse"), so the strip
  // shows "Mouse" rather than the raw type name, in the user's language.
  if (nameLabel_) nameLabel_->SetTextId("device_type_" + text);
}

void CDeviceOptionUI::SetIcons(uint32_t kindCode, uint32_t subCode) {
  kindCode_ = kindCode;
  subCode_ = subCode;
  const QString prefix = IconPrefix(kindCode, subCode);
  // An empty prefix (kind 3 with sub code 2, for example) keeps the image paths of the last kind,
  // while kindCode_ and subCode_ already hold the new codes.
  if (prefix.isEmpty()) return;
  const QString base = "common/device_ico/" + prefix;
  normalImage_ = base + "_device_normal.png";
  selectedImage_ = base + "_device_selected.png";
  synchroNormalImage_ = base + "_device_synchro_normal.png";
  synchroSelectedImage_ = base + "_device_synchro_selected.png";
  ApplyIcons();
}

QString CDeviceOptionUI::GetIcon(bool synchronised, bool selected) const {
  if (synchronised) return selected ? synchroSelectedImage_ : synchroNormalImage_;
  return selected ? selectedImage_ : normalImage_;
}

void CDeviceOptionUI::ApplyIcons() {
  if (!deviceOption_) return;
  // Both images follow the synchronised state; e.g. a synchronised, unselected entry shows the
  // synchro normal image. The option itself chooses between the normal and the selected image.
  const bool synchronised = IsSynchronised();
  deviceOption_->SetAttribute("normalimage", GetIcon(synchronised, false));
  deviceOption_->SetAttribute("selectedimage", GetIcon(synchronised, true));
}

void CDeviceOptionUI::BindDevice(CMorvanixUSBDevice* device) {
  device_ = device;
  // selectPanel_ follows the device and is cleared with a null device, which makes PictureShown
  // false and OnLedsChanged return at once.
  selectPanel_ = device ? device->GetSelectPanel() : nullptr;
  if (!device) return;
  // The device keeps a back-pointer to its entry; DeviceStrip reaches the entry through
  // GetOptionEntry.
  device->SetOptionEntry(this);
  // Called on whichever thread changed an LED value: only a queued call to
  // this entry's thread, dropped when the entry is gone.
  device->Core().SetLedObserver([this] {
    QMetaObject::invokeMethod(
        this, [this] { OnLedsChanged(); }, Qt::QueuedConnection);
  });
  // OnLedsChanged drops changes while the picture is hidden, so showing the select panel replays
  // it to draw whatever changed in the meantime.
  if (auto* panel = dynamic_cast<CSelectPanelUI*>(selectPanel_))
    panel->SetOnShown([this] { OnLedsChanged(); });
}

bool CDeviceOptionUI::PictureShown() const {
  if (!selectPanel_) return false;
  const QWidget* panel = selectPanel_->GetWidget();
  // A visible panel inside a minimised window still counts as unseen.
  return panel->isVisible() && !panel->window()->isMinimized();
}

void CDeviceOptionUI::OnLedsChanged() {
  if (!device_ || !PictureShown()) return;
  // A picture never shown counts as a full interval ago. Worked: last shown 20 ms ago gives since
  // 20 < 33, so the tick timer is armed for 13 ms; 40 ms ago paints now.
  const qint64 since = repaintClock_.isValid() ? repaintClock_.elapsed() : kRepaintIntervalMs;
  if (since >= kRepaintIntervalMs)
    ShowPicture();
  else
    Arm(kTimerTick, static_cast<unsigned>(kRepaintIntervalMs - since));
}

void CDeviceOptionUI::ShowPicture() {
  repaintClock_.start();
  // Taken before reading, so a change made while the values are read is
  // told again and shown next time.
  device_->Core().TakeLedChange();
  device_->ShowLedValues();
}

void CDeviceOptionUI::Arm(unsigned id, unsigned ms) {
  if (CPaintManagerUI* manager = GetManager()) manager->SetTimer(this, id, ms);
}

void CDeviceOptionUI::Disarm(unsigned id) {
  if (CPaintManagerUI* manager = GetManager()) manager->KillTimer(this, id);
}

void CDeviceOptionUI::StartConnectTimer() { Arm(kTimerConnect, 500); }

void CDeviceOptionUI::StartLinkWatch(unsigned ms) {
  // No watch is armed on a channel that is not connected; a later connect or link switch starts it
  // again.
  if (device_ && device_->GetCommandChannel().IsConnected()) Arm(kTimerLinkWatch, ms);
}

void CDeviceOptionUI::StopTimers() {
  // Clearing powerStarted_ keeps PowerPollingWanted false until the connect timer runs again, so a
  // later Show or UpdatePowerPolling cannot rearm polling for a removed device.
  powerStarted_ = false;
  for (unsigned id : {kTimerTick, kTimerConnect, kTimerOnboard, kTimerReserved1003, kTimerReserved1004,
                      kTimerPower, kTimerLinkWatch})
    Disarm(id);
}

bool CDeviceOptionUI::PowerPollingWanted() const {
  if (!device_ || !powerStarted_ || !shown_) return false;
  if (!device_->ReportsPower() || device_->IsPowerPollingSuspended()) return false;
  if (!device_->GetCommandChannel().IsConnected()) return false;
  // Nobody sees the panel of a hidden or minimised window: no polls then.
  const WindowImplBase* window = GetWindow();
  return window && window->isVisible() && !window->isMinimized();
}

bool CDeviceOptionUI::IsPowerTimerArmed() const {
  const CPaintManagerUI* manager = GetManager();
  // HasTimer takes a non-const control, hence the const_cast.
  return manager && manager->HasTimer(const_cast<CDeviceOptionUI*>(this), kTimerPower);
}

void CDeviceOptionUI::UpdatePowerPolling(unsigned firstMs) {
  const bool wanted = PowerPollingWanted();
  // An armed timer keeps its schedule rather than being restarted with firstMs.
  if (wanted && !IsPowerTimerArmed()) Arm(kTimerPower, firstMs);
  if (!wanted && IsPowerTimerArmed()) Disarm(kTimerPower);
}

void CDeviceOptionUI::ReportPresence(bool present) {
  if (!device_) return;
  const KindTraits* traits = TraitsOfKind(device_->GetKindCode());
  const bool reports = traits && traits->reportsPresence;
  const int32_t row = device_->GetDeviceTypeIndex();
  // A kind that does not report presence, or a device with a negative type row, sends nothing.
  if (!reports || row < 0) return;
  if (WindowImplBase* window = GetWindow())
    window->SendMessage(kMsgDevicePresence, static_cast<uintptr_t>(row), present ? 1 : 0);
}

void CDeviceOptionUI::OnTimer(unsigned id) {
  // A timer that fires after the device was unbound is disarmed and ignored.
  if (!device_) {
    Disarm(id);
    return;
  }
  switch (id) {
    case kTimerConnect:
      OnConnectTimer();
      break;
    case kTimerTick:
      // Disarmed first so the picture timer stays one-shot; OnLedsChanged arms it again when it is
      // needed.
      Disarm(kTimerTick);
      if (PictureShown()) ShowPicture();
      break;
    case kTimerOnboard:
      Disarm(id);
      device_->ReadOnboardState();
      break;
    case kTimerReserved1003:
      Disarm(id);
      device_->ReservedTimerHook1003();
      break;
    case kTimerReserved1004:
      Disarm(id);
      device_->ReservedTimerHook1004();
      break;
    case kTimerPower:
      device_->PollPowerStatus();
      // Re-armed after each poll is handed over, and stopped when the conditions fail until
      // UpdatePowerPolling arms it again.
      if (PowerPollingWanted())
        Arm(kTimerPower, kPowerPollMs);
      else
        Disarm(kTimerPower);
      break;
    case kTimerLinkWatch:
      OnLinkWatch();
      break;
    default:
      break;
  }
}

void CDeviceOptionUI::OnConnectTimer() {
  // One-shot: disarmed before anything else, and re-armed only on the retry path.
  Disarm(kTimerConnect);
  CommandChannel& channel = device_->GetCommandChannel();
  const bool connected = channel.IsConnected();
  // A non-zero wireless flag means the command channel goes through the receiver.
  const bool viaReceiver = channel.wireless.load() != 0;
  if (viaReceiver && connected) {
    // IsLinked() == 0 means the receiver answers but the device is out of reach. The entry is
    // hidden if shown, and the check repeats every 3000 ms. retries_ counts these repeats,
    // wrapping from 19 back to 0 with kRetryLimit 20.
    if (device_->IsLinked() == 0) {
      retries_ = (retries_ + 1) % kRetryLimit;
      if (shown_) {
        // Hidden through the main window, which also picks another entry.
        ReportPresence(false);
      }
      Arm(kTimerConnect, 3000);
      return;
    }
    ReportPresence(true);
  }
  // Reached with a linked receiver device, a cable link, or a channel that is not connected;
  // retries_ resets once the device is read.
  device_->ReadDevice();
  retries_ = 0;
  device_->Core().StartLighting();
  // Paints the current LED values right away instead of waiting for the first change.
  OnLedsChanged();
  // The first power poll 50 ms from now, then every kPowerPollMs while it is wanted.
  powerStarted_ = true;
  // Disarmed first so UpdatePowerPolling sees no armed timer and schedules the first poll 50 ms
  // out, even if an earlier timer was pending.
  Disarm(kTimerPower);
  UpdatePowerPolling(50);
  if (viaReceiver) StartLinkWatch(2000);
}

void CDeviceOptionUI::OnLinkWatch() {
  CommandChannel& channel = device_->GetCommandChannel();
  const bool viaReceiver = channel.wireless.load() != 0;
  // When the cable check moved the device to its cable, the watch ends here; the switch started
  // the connect timer instead.
  if (viaReceiver && cableCheck_ && cableCheck_()) {
    Disarm(kTimerLinkWatch);
    return;
  }
  if (viaReceiver) {
    const int linked = device_->IsLinked();
    // Only changes are reported: linked while hidden shows the entry, and unlinked while shown
    // hides it. Any other answer just rearms the 3000 ms watch.
    if (linked == 1 && !shown_) {
      ReportPresence(true);
      // A device that shows power gets a poll as soon as it is back in reach.
      if (device_->GetShowsPower()) device_->PollPowerStatus();
      TraceStrip("2.4gcesvdfherhue  12312423 123342341");
    } else if (linked == 0 && shown_) {
      ReportPresence(false);
      TraceStrip("2.4gcesvdfherhue");
    }
    Arm(kTimerLinkWatch, 3000);
  } else {
    if (channel.IsConnected()) TraceStrip("2.4gcesvdfherhue  12312423");
    Disarm(kTimerLinkWatch);
  }
}

}  // namespace korvath
