#pragma once
// CSetWnd: the settings window (layout "setwnd.xml", 630 x 500 at 96 DPI,
// modal, one at a time). It offers the language ("Language_combox_info":
// a choice is sent to the main window as 0x0C11 with the index, even the
// language already shown; the main window applies it and has every open
// window reload its texts) and lists the update check's rows
// ("device_update_list_info", one CUpdateInfoListItemUI per item asked).
//
// The check runs on an update::UpdateCheckWorker started when the window
// opens. The worker never touches the window: each row and the final status
// are posted to the UI thread, and a post that arrives after the window
// stopped the check (it closed) finds the window gone and does nothing.
//
// Ticking a row's "check_name_select" shows and enables "update_fw_and_ap"
// (hidden and disabled while no row is ticked), which turns to the
// confirmation page of "get_update_tab_layout"; there "update_OK_btn" marks
// the ticked rows that offer an update (state 3) and clears the others.
// Nothing is downloaded: the page says where the versions come from.
//
// Placement: from the main window's settings button, the window's right
// edge 30 and its top 60 scaled units inside the main window's top right
// corner; from the tray menu or a request (0x0C15), centred.
//
// "closebtn", "laterbtn", Escape and the system's close end the run with 0
// and close only this window, never the program. Closing is refused only
// while a row transfers (states 4 and 6), which nothing starts on Linux.
#include <QPointer>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "devices/catalogue.h"
#include "update/update_check.h"
#include "windows/secondary_wnd.h"

namespace korvath {

class CComboUI;
class CControlUI;
class CListUI;
class CUpdateInfoListItemUI;

class CSetWnd : public CSecondaryWnd {
 public:
  static constexpr int kWidth = 630;
  static constexpr int kHeight = 500;
  // The settings button's placement: insets from the main window's top
  // right corner, 96-DPI units scaled by the main window's DPI.
  static constexpr int kButtonInsetRight = 30;
  static constexpr int kButtonInsetTop = 60;

  enum class Placement { kCentred, kBelowSettingsButton };

  struct Setup {
    // The window that owns this one and receives the language choice (0x0C11).
    WindowImplBase* mainWindow = nullptr;
    int dpi = 96;
    Placement placement = Placement::kCentred;
    // The language list: each language's text id ("Language_text"), in the
    // order of "Language.config", and the index of the language shown.
    std::vector<QString> languageTextIds;
    int languageIndex = -1;
    // What the check asks about (connected devices and the program, in
    // catalogue order) and where.
    std::vector<UpdateItem> items;
    update::UpdateCheckWorker::Options check;
  };

  CSetWnd();
  ~CSetWnd() override;

  QString GetSkinFile() override { return QStringLiteral("setwnd.xml"); }
  QString GetWindowClassName() const override { return QStringLiteral("SetWnd"); }
  void Notify(TNotifyUI& msg) override;
  intptr_t HandleMessage(MessageId message, uintptr_t wParam, intptr_t lParam, bool& handled) override;

  // Opens the window modal as `setup` says unless one is open already (then
  // -1). Returns 0 when it closed.
  static int Open(const Setup& setup);
  static bool IsOpen();
  // The top left of a window of `size` placed from the settings button of a
  // main window whose frame is `mainFrame`, at the main window's `mainDpi`.
  static QPoint PlaceBelowSettingsButton(const QRect& mainFrame, int mainDpi, QSize size);

  // Whether a close is taken now: not while a row transfers.
  bool CanClose() const;
  int GetUpdateStatus() const { return status_; }
  int GetLanguageIndex() const { return languageIndex_; }
  // The rows of the update list, in the order of the items.
  std::vector<CUpdateInfoListItemUI*> Rows() const;

 protected:
  void OnLanguageChanged() override;

 private:
  // The shared flag between the UI thread and the worker's posts: cleared
  // (on the UI thread) when the check stops, read by each post as it runs.
  struct PostGate {
    QPointer<CSetWnd> window;
  };

  void Begin(const Setup& setup);
  void FillLanguageList(const std::vector<QString>& textIds, int index);
  void OnLanguageChosen();
  void StartUpdateCheck(std::vector<UpdateItem> items, update::UpdateCheckWorker::Options options);
  void StopUpdateCheck();
  void OnRow(size_t index, const update::UpdateRow& row);
  void OnFinished(int32_t status, const std::string& lastCheckDate);
  void ShowRow(CUpdateInfoListItemUI* item, const update::UpdateRow& row);
  void ShowStatus();
  // "update_fw_and_ap" shown and enabled while a row is ticked.
  void ShowChosenButton();
  void MarkChosenRows();
  void SelectUpdatePage(int page);
  void CloseWindow();

  WindowImplBase* mainWindow_ = nullptr;
  int languageIndex_ = -1;
  int status_ = update::kStatusChecking;
  std::string lastCheckDate_;
  std::vector<update::UpdateRow> rows_;
  std::unique_ptr<update::UpdateCheckWorker> worker_;
  std::shared_ptr<PostGate> gate_;
};

}  // namespace korvath
