/*
 * Shows the about window modally. Open creates it over its owner and records it in a
 * function-local guarded pointer, so a second Open returns -1 while one is showing. It fills both
 * version labels and then waits in ShowModal. ShowTexts rebuilds both labels from the stored
 * texts, so setting either version or changing the language redraws them.
 */
#include "windows/about_wnd.h"

#include <QCoreApplication>

#include "ui/control.h"
#include "ui/resource_manager.h"
#include "ui/text_fill.h"

namespace korvath {
namespace {

// The guarded pointer turns null when the window is destroyed, so IsOpen stays correct even if the
// window goes away by another route.
QPointer<CAboutWnd>& OpenWindow() {
  static QPointer<CAboutWnd> open;
  return open;
}

}  // namespace

CAboutWnd::CAboutWnd() : CSecondaryWnd(QSize(kWidth, kHeight), "SET_WND DPI SET ERROR") {}

void CAboutWnd::Notify(TNotifyUI& msg) {
  if (msg.sType != notify::kClick || !msg.pSender) return;
  const QString name = msg.pSender->GetName();
  if (name == QLatin1String("closebtn"))
    Close(0);
  else
    OnWindowButton(name);
  // "homepage_btn" and "menubtn" do nothing.
}

void CAboutWnd::SetVersionText(const QString& version) {
  version_ = version;
  ShowTexts();
}

void CAboutWnd::SetProgramVersion(const QString& version) {
  programVersion_ = version;
  ShowTexts();
}

void CAboutWnd::ShowTexts() {
  auto& resources = CResourceManager::GetInstance();
  if (CControlUI* label = FindControl("software_ver_label"))
    label->SetText(resources.GetText(QStringLiteral("software_rev_text")) + version_);
  if (CControlUI* label = FindControl("about_build_label"))
    label->SetText(programVersion_.isEmpty() ? QString()
                                             : TextWithValue(QStringLiteral("about_build"), programVersion_));
}

void CAboutWnd::OnLanguageChanged() {
  CSecondaryWnd::OnLanguageChanged();
  ShowTexts();
}

int CAboutWnd::Open(QWidget* owner, int dpi, const QString& version) {
  if (IsOpen()) return -1;
  auto* window = new CAboutWnd;
  // If the window is destroyed while modal, `alive` turns null, and Open then skips the delete and
  // returns 0.
  QPointer<CAboutWnd> alive(window);
  if (!window->CreateOver(owner, QStringLiteral("  "), dpi)) {
    delete window;
    return -1;
  }
  OpenWindow() = window;
  window->SetVersionText(version);
  window->SetProgramVersion(QCoreApplication::applicationVersion());
  window->CenterOnOwner(owner);
  const int result = window->ShowModal();
  if (!alive) return 0;
  OpenWindow() = nullptr;
  delete window;
  return result == 1 ? 1 : 0;
}

bool CAboutWnd::IsOpen() {
  return !OpenWindow().isNull();
}

}  // namespace korvath
