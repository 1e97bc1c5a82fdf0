/*
 * Builds, fills and runs the modal message window, or hands the request to a test answer when one
 * is set. The answer is kept in one function-local static, and SetMessageBoxAnswer swaps it and
 * returns the one it replaces.
 */
#include "windows/msg_wnd.h"

#include <QPointer>

#include "ui/control.h"
#include "ui/resource_manager.h"

namespace korvath {
namespace {

MessageBoxAnswer& Answer() {
  static MessageBoxAnswer answer;
  return answer;
}

}  // namespace

CMsgWnd::CMsgWnd() : CSecondaryWnd(QSize(kWidth, kHeight), "MSG_WND DPI SET ERROR") {}

void CMsgWnd::Notify(TNotifyUI& msg) {
  // Only clicks matter, and any other button name, including one a layout adds, leaves the window
  // open.
  if (msg.sType != notify::kClick || !msg.pSender) return;
  const QString name = msg.pSender->GetName();
  if (name == QLatin1String("confirm_btn"))
    Close(1);
  else if (name == QLatin1String("cancel_btn") || name == QLatin1String("closebtn"))
    Close(0);
}

void CMsgWnd::SetTitle(const QString& caption) {
  if (caption.isEmpty()) return;
  if (CControlUI* title = FindControl("MessageTitle")) title->SetText(caption);
}

void CMsgWnd::SetMessageText(const QString& text, bool isId) {
  if (text.isEmpty()) return;
  CControlUI* label = FindControl("MessageText");
  if (!label) return;
  if (isId)
    label->SetTextId(text);
  else
    label->SetText(text);
}

void CMsgWnd::SetButtons(int mode) {
  CControlUI* confirm = FindControl("confirm_btn");
  CControlUI* cancel = FindControl("cancel_btn");
  if (!confirm || !cancel) return;  // a layout that cannot follow the mode keeps its own
  if (mode == 0 || mode == 1) {     // 0: the one-button mode as older callers name it
    cancel->SetVisible(false);
    confirm->SetVisible(true);
  } else if (mode == 2) {
    cancel->SetVisible(true);
    confirm->SetVisible(true);
  }
}

int ShowMessageBox(QWidget* owner, const QString& caption, const QString& text, int dpi, bool textIsId,
                   int buttonMode) {
  if (Answer()) {
    // A text id is resolved here so the test answer sees the text a person would, with the id kept
    // beside it; a literal text gets an empty id.
    const QString resolved = textIsId ? CResourceManager::GetInstance().GetText(text) : text;
    return Answer()(MessageBoxRequest{owner, caption, resolved, textIsId ? text : QString(), buttonMode});
  }
  auto* window = new CMsgWnd;
  QPointer<CMsgWnd> alive(window);
  // A layout that cannot be built counts as not confirmed.
  if (!window->CreateOver(owner, QStringLiteral("msgwnd"), dpi)) {
    delete window;
    return 0;
  }
  // These run after creation because each setter looks its controls up in the built layout.
  window->SetTitle(caption);
  window->SetMessageText(text, textIsId);
  window->SetButtons(buttonMode);
  window->CenterOnOwner(owner);
  const int result = window->ShowModal();
  if (!alive) return 0;  // its owner went away with it
  delete window;
  // Any end code other than 1 is reported as 0, so callers see only confirmed or not.
  return result == 1 ? 1 : 0;
}

MessageBoxAnswer SetMessageBoxAnswer(MessageBoxAnswer answer) {
  MessageBoxAnswer previous = std::move(Answer());
  Answer() = std::move(answer);
  return previous;
}

}  // namespace korvath
