#pragma once
// CMsgWnd and ShowMessageBox: every message and question of the program goes
// through one modal message window (layout "XML_MSG"): an optional caption
// ("MessageTitle"), one text ("MessageText", a literal or a language text id
// that follows language changes) and one or two buttons ("confirm_btn",
// "cancel_btn"). "confirm_btn" ends it with 1; "cancel_btn", its close button
// ("closebtn"), Escape and the system's close request with 0 (the latter
// closes this window only, never the program).
//
// Tests answer instead of a person through SetMessageBoxAnswer: while an
// answer is set no window opens and the answer is returned.
#include <QString>
#include <functional>

#include "windows/secondary_wnd.h"

class QWidget;

namespace korvath {

class CMsgWnd : public CSecondaryWnd {
 public:
  // The window's size in 96-DPI units.
  static constexpr int kWidth = 420;
  static constexpr int kHeight = 220;

  CMsgWnd();

  QString GetSkinFile() override { return QStringLiteral("XML_MSG"); }
  QString GetWindowClassName() const override { return QStringLiteral("MsgWnd"); }
  void Notify(TNotifyUI& msg) override;

  // An empty caption leaves the layout's title.
  void SetTitle(const QString& caption);
  // An empty text leaves the layout's text; `isId`: `text` is a language text id.
  void SetMessageText(const QString& text, bool isId);
  // 1 (or 0): "confirm_btn" only; 2: both; any other mode leaves the layout's choice.
  void SetButtons(int mode);
};

// 1 when the user confirms ("OK"), 0 otherwise (Cancel, the close button, Escape, the system close).
// buttonMode 1: one button (OK); 2: two buttons (OK, Cancel). textIsId: `text` is a language text id.
int ShowMessageBox(QWidget* owner, const QString& caption, const QString& text, int dpi, bool textIsId,
                   int buttonMode);

struct MessageBoxRequest {
  QWidget* owner;
  QString caption;
  QString text;  // resolved text
  QString textId;
  int buttonMode;
};
// Tests answer instead of a person: while set, no window opens and the answer is returned. Returns the
// previous one.
using MessageBoxAnswer = std::function<int(const MessageBoxRequest&)>;
MessageBoxAnswer SetMessageBoxAnswer(MessageBoxAnswer answer);

}  // namespace korvath
