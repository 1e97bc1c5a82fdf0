#pragma once
// CDeviceOptionUI: one entry of the device strip. It stands for a device
// object, shows the device's icon and name, selects the device's page when
// clicked, and runs the device's periodic work on its timers:
//   1001 connect     once the channel is open: link check, ReadDevice, then
//                    the device's lighting stream and the other timers
//   1000 picture     once, to show changed LED values on the device picture
//                    at most every 33 ms (the stream itself runs on the
//                    device's frame sender, woken by each change: no tick)
//   1002             ReadOnboardState once; 1003 and 1004 the reserved hooks once
//   1005             PollPowerStatus, every 5000 ms while the device reports
//                    power, its link is open, its entry and the main window
//                    are shown and polling is not suspended; not armed otherwise
//                    (the read itself runs on the device's power worker)
//   1007 link watch  through the receiver: shows or hides the entry as the
//                    device goes in and out of reach
// Timer notifications reach the main window, which hands those of an entry
// to OnTimer.
#include <QElapsedTimer>
#include <QString>
#include <cstdint>
#include <functional>

#include "ui/containers.h"

namespace korvath {

class COptionUI;
class CLabelUI;
class CMorvanixUSBDevice;

class CDeviceOptionUI : public CHorizontalLayoutUI {
 public:
  static constexpr unsigned kTimerTick = 1000;
  static constexpr unsigned kTimerConnect = 1001;
  static constexpr unsigned kTimerOnboard = 1002;
  static constexpr unsigned kTimerReserved1003 = 1003;
  static constexpr unsigned kTimerReserved1004 = 1004;
  static constexpr unsigned kTimerPower = 1005;
  static constexpr unsigned kTimerLinkWatch = 1007;
  static constexpr int kRetryLimit = 20;
  static constexpr unsigned kPowerPollMs = 5000;
  // The device picture at most about 30 times a second: an animated keyboard
  // preview changes all 170 keys every frame, and painting them 60 times a
  // second cost the UI thread about twice as much for no visible gain.
  static constexpr qint64 kRepaintIntervalMs = 33;

  CDeviceOptionUI() = default;
  QString GetClass() const override { return QStringLiteral("DeviceOption"); }

  // The icon file prefix of a kind and sub code ("kb", "ms", "hard_mp",
  // "soft_mp", "hd", "hub", "unknow"); empty for a mouse pad with another sub
  // code, whose icons are left as they are.
  static QString IconPrefix(uint32_t kindCode, uint32_t subCode);

  // Finds the entry's own controls once its layout is built into it:
  // "synchro_device_select", "device_select", "device_select_name".
  void BindChildren();

  // Shown means the device is present; the entry's visibility follows it.
  void Show(bool show);
  bool IsShown() const { return shown_; }
  void Select();
  bool IsSelected() const;
  void SetSynchronised(bool on);
  bool IsSynchronised() const;
  void BindTabLayout(const QString& name, int index);
  int GetBoundIndex() const { return boundIndex_; }
  QString GetBoundName() const { return boundName_; }
  void SetPowerLayout(const QString& name, int index);
  QString GetPowerLayoutName() const { return powerLayout_; }
  int GetPowerIndex() const { return powerIndex_; }
  void SetGroup(const QString& group);
  void SetNameText(const QString& text);
  void SetIcons(uint32_t kindCode, uint32_t subCode);
  QString GetIcon(bool synchronised, bool selected) const;
  // Binds the device object (and tells the device its entry).
  void BindDevice(CMorvanixUSBDevice* device);
  CMorvanixUSBDevice* GetDevice() const { return device_; }
  int GetRetryCount() const { return retries_; }

  // The connect timer: 1001 after 500 ms.
  void StartConnectTimer();
  // The link watch: 1007 after `ms`, only while the device's channel is connected.
  void StartLinkWatch(unsigned ms);
  // Asked on each link watch while the device is reached through its
  // receiver: true when it moved the device to a plugged cable (the watch
  // then ends). The strip sets it; events lost in fast replugs can leave a
  // device on its receiver with the cable plugged, and this mends that.
  void SetCableCheck(std::function<bool()> check) { cableCheck_ = std::move(check); }
  // Stops every timer of the entry (the device went away).
  void StopTimers();
  // Whether the power timer should run now (see 1005 above).
  bool PowerPollingWanted() const;
  // Arms the power timer (its first poll after `firstMs`) when it should
  // run and is not armed; disarms it when it should not run. Called when
  // any of its conditions may have changed.
  void UpdatePowerPolling(unsigned firstMs = 50);
  bool IsPowerTimerArmed() const;
  void OnTimer(unsigned id);
  // Sends the device's presence (0x0D03) to the main window; only mice and
  // keyboards report, and their device-type row equals their strip position.
  void ReportPresence(bool present);

 private:
  void Arm(unsigned id, unsigned ms);
  void Disarm(unsigned id);
  void ApplyIcons();
  void OnConnectTimer();
  void OnLinkWatch();
  // The device's LED values changed (posted from the thread that changed
  // them): shown now, or by the picture timer when the last showing was less
  // than kRepaintIntervalMs ago. Left pending while nobody can see the picture.
  void OnLedsChanged();
  bool PictureShown() const;
  void ShowPicture();

  CMorvanixUSBDevice* device_ = nullptr;
  CControlUI* selectPanel_ = nullptr;
  COptionUI* synchroOption_ = nullptr;
  COptionUI* deviceOption_ = nullptr;
  CControlUI* nameLabel_ = nullptr;
  uint32_t kindCode_ = 0;
  uint32_t subCode_ = 0;
  QString normalImage_, selectedImage_, synchroNormalImage_, synchroSelectedImage_;
  QString boundName_;
  int boundIndex_ = -1;
  QString powerLayout_;
  int powerIndex_ = -1;
  bool shown_ = false;
  int retries_ = 0;
  bool powerStarted_ = false;  // the connect timer's work is done: power may be polled
  QElapsedTimer repaintClock_;  // since the LED values were last shown on the picture
  std::function<bool()> cableCheck_;
};

}  // namespace korvath
