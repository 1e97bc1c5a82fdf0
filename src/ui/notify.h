#pragma once
// Notifications: what a control tells its window about a user action.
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
inline const QString kClickSelectEnd = QStringLiteral("click_select_end");
inline const QString kClickWpAdd = QStringLiteral("click_wpadd");
inline const QString kClickWpEdit = QStringLiteral("click_wpedit");
inline const QString kClickWpRemove = QStringLiteral("click_wpremove");
inline const QString kClickWpSelect = QStringLiteral("click_wpselect");
}  // namespace notify

// Receives notifications (a window, or a page's own pump).
class INotifyUI {
 public:
  virtual ~INotifyUI() = default;
  virtual void Notify(TNotifyUI& msg) = 0;
};

}  // namespace korvath
