#pragma once
// Notifications: what a control tells its window about a user action.
#include <QPoint>
#include <QString>
#include <cstdint>

namespace korvath {

class CControlUI;

struct TNotifyUI {
  QString sType;
  CControlUI* pSender = nullptr;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

// Notification type strings.
namespace notify {
inline const QString kWindowInit = QStringLiteral("windowinit");
inline const QString kWindowSize = QStringLiteral("windowsize");
inline const QString kClick = QStringLiteral("click");
inline const QString kSelectChanged = QStringLiteral("selectchanged");
inline const QString kItemSelect = QStringLiteral("itemselect");
inline const QString kItemClick = QStringLiteral("itemclick");
inline const QString kItemActivate = QStringLiteral("itemactivate");
inline const QString kValueChanged = QStringLiteral("valuechanged");
inline const QString kMoveValueChanged = QStringLiteral("movevaluechanged");
inline const QString kTextChanged = QStringLiteral("textchanged");
inline const QString kKillFocus = QStringLiteral("killfocus");
inline const QString kSetFocus = QStringLiteral("setfocus");
inline const QString kMouseEnter = QStringLiteral("msenter");
inline const QString kMouseLeave = QStringLiteral("msleave");
inline const QString kColorChanged = QStringLiteral("colorchanged");
inline const QString kCheckClick = QStringLiteral("checkclick");
inline const QString kTimer = QStringLiteral("timer");
// A context click or the context-menu key on a list row: wParam = the row,
// lParam = where the menu opens on the screen (PackScreenPoint).
inline const QString kMenu = QStringLiteral("menu");
inline const QString kClickSelectEnd = QStringLiteral("click_select_end");
inline const QString kClickWpAdd = QStringLiteral("click_wpadd");
inline const QString kClickWpEdit = QStringLiteral("click_wpedit");
inline const QString kClickWpRemove = QStringLiteral("click_wpremove");
inline const QString kClickWpSelect = QStringLiteral("click_wpselect");
}  // namespace notify

// A screen point in one lParam: x in the low 32 bits, y in the high 32, each
// signed (screens left of or above the primary one have negative points).
inline intptr_t PackScreenPoint(QPoint point) {
  return static_cast<intptr_t>((static_cast<uint64_t>(static_cast<uint32_t>(point.y())) << 32) |
                               static_cast<uint32_t>(point.x()));
}
inline QPoint UnpackScreenPoint(intptr_t packed) {
  const auto bits = static_cast<uint64_t>(packed);
  return {static_cast<int32_t>(static_cast<uint32_t>(bits)),
          static_cast<int32_t>(static_cast<uint32_t>(bits >> 32))};
}

// Receives notifications (a window, or a page's own pump).
class INotifyUI {
 public:
  virtual ~INotifyUI() = default;
  virtual void Notify(TNotifyUI& msg) = 0;
};

}  // namespace korvath
