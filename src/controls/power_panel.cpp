#include "controls/power_panel.h"

#include <algorithm>
#include <cstring>

#include "ui/controls.h"
#include "ui/notify.h"
#include "ui/paint_manager.h"

namespace korvath {
namespace {

// A background image set only when it differs: the panel is shown a report
// every few seconds, mostly the same one, and an unchanged picture repaints nothing.
void SetImage(CControlUI* control, const QString& image) {
  if (control->GetBkImage() != image) control->SetBkImage(image);
}

void SetShown(CControlUI* control, bool shown) {
  if (control->IsVisible() != shown) control->SetVisible(shown);
}

}  // namespace

CMpDevicePowerUI::CMpDevicePowerUI(QWidget* parent) : CHorizontalLayoutUI(parent) {}

void CMpDevicePowerUI::SetPowerDeviceType(int type, int value) {
  type_ = type;
  value_ = value;
}

void CMpDevicePowerUI::ShowPowerLayout(bool show) {
  if (CControlUI* layout = Part(layout_, QStringLiteral("device_power_Layout"))) SetShown(layout, show);
}

CControlUI* CMpDevicePowerUI::Part(CControlUI*& cache, const QString& name) {
  if (!cache) cache = CPaintManagerUI::FindSubControlByName(this, name);
  return cache;
}

bool CMpDevicePowerUI::BindParts() {
  Part(valueText_, QStringLiteral("device_power_value"));
  Part(wirelessLogo_, QStringLiteral("device_wuxian_logo"));
  Part(statusPicture_, QStringLiteral("device_power_status"));
  Part(phone_, QStringLiteral("device_phone_type"));
  if (!bar_) bar_ = dynamic_cast<CProgressUI*>(Part(barControl_, QStringLiteral("device_Power_progress")));
  return valueText_ && wirelessLogo_ && statusPicture_ && phone_ && bar_;
}

QString CMpDevicePowerUI::StateImage(uint8_t state, bool wireless) {
  switch (state) {
    case kStateFull:
      return QStringLiteral("file='power/powered.png'");
    case kStateCharging:
      return wireless ? QStringLiteral("file='power/wuxian_powering.png'")
                      : QStringLiteral("file='power/powering.png'");
    case kStateBattery:
      return QStringLiteral("file='power/power.png'");
    default:
      return {};
  }
}

QString CMpDevicePowerUI::PhoneTextId(uint8_t phone) {
  switch (phone) {
    case kPhoneIphone:
      return QStringLiteral("Phone_type_iphone");
    case kPhoneSamsung:
      return QStringLiteral("Phone_type_samsung");
    case kPhoneOther:
      return QStringLiteral("Phone_type_other");
    default:
      return QStringLiteral("Phone_type_no_device");
  }
}

QString CMpDevicePowerUI::PhoneImage(uint8_t phone) {
  return QStringLiteral("file='power/%1.png'").arg(PhoneTextId(phone));
}

bool CMpDevicePowerUI::ShowPowerReport(const uint8_t* bytes, size_t length) {
  report_.fill(0);
  if (bytes) std::memcpy(report_.data(), bytes, std::min(length, report_.size()));
  if (!BindParts()) return false;

  // A level beyond 100 is no charge a battery has: it reads as full, in the
  // text as on the bar (the bar takes the spent part, so it never goes negative).
  const int level = std::min<int>(report_[kLevelByte], kFullPercent);
  bar_->SetValue(kFullPercent - level);
  valueText_->SetText(QStringLiteral("%1%").arg(level));

  const bool wireless = report_[kWirelessByte] != 0;
  if (type_ == kMouseKind) SetShown(wirelessLogo_, wireless);

  const uint8_t state = report_[kStateByte];
  const QString picture = StateImage(state, wireless);
  if (!picture.isEmpty()) {
    // Charging over the air has its own picture in place of the bar.
    SetShown(barControl_, !(state == kStateCharging && wireless));
    SetImage(statusPicture_, picture);
  }

  if (type_ == kMousePadKind) {
    const uint8_t phone = report_[kPhoneByte];
    if (phone_->GetTextId() != PhoneTextId(phone)) phone_->SetTextId(PhoneTextId(phone));
    SetImage(phone_, PhoneImage(phone));
  }
  return true;
}

bool CMpDevicePowerUI::Activate() {
  if (!IsVisible() || !IsEnabled()) return false;
  SendNotify(notify::kSelectChanged);
  return true;
}

}  // namespace korvath
