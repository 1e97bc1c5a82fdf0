#pragma once
// CMpDevicePowerUI: a device's power panel, one page of the main window's
// "device_power_switch". It shows the power report a wireless device gives
// (command 0x1A): the charge as a number and a bar, a charging picture, the
// wireless logo of the mouse and the phone lying on the mouse pad's charger.
//
// The power report (6 bytes as the device hands it over; the panel reads 4):
//   0  charge level in percent
//   1  charging state: 0 full, 1 charging, 2 on battery
//   2  phone on the pad: 1 iPhone, 2 Samsung, 3 another phone, else none
//   3  wireless flag, set by the device object (1 through the receiver)
//   4-5 not read here (byte 4 travels to the main window with 0x0D01)
//
// Its children, looked up by name on first use: "device_power_Layout" (the
// battery part), "device_power_value" (text), "device_wuxian_logo",
// "device_power_status" (charging picture), "device_Power_progress" (bar,
// drawn inverted: it takes 100 minus the charge) and "device_phone_type"
// (phone picture and text). Layouts name it "CMpDevicePowerUI"; its class
// name is "MpDevicePower".
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>

#include "ui/containers.h"

namespace korvath {

class CControlUI;
class CProgressUI;

class CMpDevicePowerUI : public CHorizontalLayoutUI {
 public:
  static constexpr size_t kReportBufferBytes = 64;
  static constexpr size_t kLevelByte = 0;
  static constexpr size_t kStateByte = 1;
  static constexpr size_t kPhoneByte = 2;
  static constexpr size_t kWirelessByte = 3;
  static constexpr int kFullPercent = 100;
  // Catalogue kind codes whose parts the panel shows: the mouse's wireless
  // logo, the mouse pad's phone.
  static constexpr int kMouseKind = 2;
  static constexpr int kMousePadKind = 3;

  enum ChargeState : uint8_t { kStateFull = 0, kStateCharging = 1, kStateBattery = 2 };
  enum PhoneKind : uint8_t { kPhoneIphone = 1, kPhoneSamsung = 2, kPhoneOther = 3 };

  explicit CMpDevicePowerUI(QWidget* parent = nullptr);
  QString GetClass() const override { return QStringLiteral("MpDevicePower"); }

  // The device's catalogue kind code (2 mouse, 3 mouse pad, ...) and a
  // second value the panel keeps but does not read.
  void SetPowerDeviceType(int type, int value);
  int GetPowerDeviceType() const { return type_; }
  int GetPowerDeviceValue() const { return value_; }
  // Shows or hides the battery part ("device_power_Layout").
  void ShowPowerLayout(bool show);
  // Shows a power report of `length` bytes (bytes past the end read as 0,
  // at most 64 are taken). Nothing changes unless the five display controls
  // exist. False when they do not.
  bool ShowPowerReport(const uint8_t* bytes, size_t length);
  // The report last shown (64 bytes, zero past what was given).
  const std::array<uint8_t, kReportBufferBytes>& LastReport() const { return report_; }
  // The library's activation: a shown and enabled panel sends
  // "selectchanged" about itself, as a strip entry does. False otherwise.
  bool Activate();

  // The picture of a charging state, or empty for a state that changes nothing.
  static QString StateImage(uint8_t state, bool wireless);
  // The language text id and picture of the phone byte.
  static QString PhoneTextId(uint8_t phone);
  static QString PhoneImage(uint8_t phone);

 private:
  // Finds the named children once; a child not found is looked for again
  // next time (a layout built later).
  bool BindParts();
  CControlUI* Part(CControlUI*& cache, const QString& name);

  int type_ = 0;
  int value_ = 0;
  std::array<uint8_t, kReportBufferBytes> report_{};
  CControlUI* layout_ = nullptr;
  CControlUI* valueText_ = nullptr;
  CControlUI* wirelessLogo_ = nullptr;
  CControlUI* statusPicture_ = nullptr;
  CProgressUI* bar_ = nullptr;
  CControlUI* barControl_ = nullptr;
  CControlUI* phone_ = nullptr;
};

}  // namespace korvath
