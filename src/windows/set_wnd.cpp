/*
 * Runs the modal settings window: it fills the language list, starts an update check for the given
 * items, and shows each posted row and the final status in the list, the status line and the
 * chosen-rows button. Open creates, places and runs one window at a time, tracked by a guarded
 * pointer that empties itself when the window is destroyed. The worker thread reaches the window
 * only through a shared PostGate, and StopUpdateCheck clears the gate's pointer before it stops
 * the worker, so posts queued earlier do nothing. rows_ holds the latest data per item, and the
 * list rows are matched to it by position.
 */
#include "windows/set_wnd.h"

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "common/messages.h"
#include "controls/update_info_item.h"
#include "ui/containers.h"
#include "ui/controls.h"
#include "ui/resource_manager.h"

namespace korvath {
namespace {

// The one open window, held in a function-local static. Being a QPointer, it reads null again as
// soon as that window is destroyed, by whatever path.
QPointer<CSetWnd>& OpenWindow() {
  static QPointer<CSetWnd> open;
  return open;
}

// What a row says when it holds no answer to show: the state's text only
// fits a row that was answered.
QString OutcomeTextId(const update::UpdateRow& row) {
  switch (row.outcome) {
    case update::RowOutcome::kPending:
      return QStringLiteral("UpdateRowCheckingText");
    case update::RowOutcome::kNotSent:
      return QStringLiteral("UpdateNotSentText");
    case update::RowOutcome::kFailed:
      return QStringLiteral("UpdateNoAnswerText");
    case update::RowOutcome::kNotConfigured:
      return QStringLiteral("UpdateRowNotConfiguredText");
    case update::RowOutcome::kAnswered:
      break;
  }
  return {};
}

}  // namespace

CSetWnd::CSetWnd() : CSecondaryWnd(QSize(kWidth, kHeight), "SET_WND DPI SET ERROR") {}

CSetWnd::~CSetWnd() { StopUpdateCheck(); }

QPoint CSetWnd::PlaceBelowSettingsButton(const QRect& mainFrame, int mainDpi, QSize size) {
  // A non-positive DPI counts as 96, giving a scale of 1.0. Example: at 144 DPI the scale is 1.5
  // and the insets become lround(45) = 45 and lround(90) = 90; a 945-wide window over a frame at x
  // 100, y 50, width 1000 lands at (100 + 1000 - 45 - 945, 50 + 90) = (110, 140).
  const double scale = (mainDpi > 0 ? mainDpi : 96) / 96.0;
  const int right = static_cast<int>(std::lround(kButtonInsetRight * scale));
  const int top = static_cast<int>(std::lround(kButtonInsetTop * scale));
  return {mainFrame.x() + mainFrame.width() - right - size.width(), mainFrame.y() + top};
}

int CSetWnd::Open(const Setup& setup) {
  // A second request while a window is open is refused with -1 and creates nothing.
  if (IsOpen()) return -1;
  auto* window = new CSetWnd;
  // Watches the window through the modal run, which may delete it from elsewhere; in that case
  // Open returns 0 and does no cleanup of its own.
  QPointer<CSetWnd> alive(window);
  QWidget* owner = setup.mainWindow;
  if (!window->CreateOver(owner, QStringLiteral("  "), setup.dpi)) {
    delete window;
    return -1;
  }
  // The window is marked open only after creation succeeds, so a failed create leaves IsOpen
  // false.
  OpenWindow() = window;
  // The settings-button placement needs a visible owner to measure; otherwise, or for any other
  // placement, the window is centred on the owner.
  if (setup.placement == Placement::kBelowSettingsButton && owner && owner->isVisible())
    window->move(PlaceBelowSettingsButton(owner->frameGeometry(), setup.dpi, window->size()));
  else
    window->CenterOnOwner(owner);
  // Begin runs before ShowModal, so the list and the check are already in place when the window
  // appears.
  window->Begin(setup);
  const int result = window->ShowModal();
  if (!alive) return 0;
  // However the run ended (a button, Escape, the system's close, the main
  // window closing all its windows), the check ends before anything else
  // runs: a row still queued for the window finds it gone.
  window->StopUpdateCheck();
  OpenWindow() = nullptr;
  delete window;
  // Only a run result of 1 is passed on as 1; every other result, negative ones included, becomes
  // 0.
  return result == 1 ? 1 : 0;
}

bool CSetWnd::IsOpen() { return !OpenWindow().isNull(); }

void CSetWnd::Begin(const Setup& setup) {
  mainWindow_ = setup.mainWindow;
  FillLanguageList(setup.languageTextIds, setup.languageIndex);
  StartUpdateCheck(setup.items, setup.check);
}

void CSetWnd::FillLanguageList(const std::vector<QString>& textIds, int index) {
  // The index is kept even when the combo box is missing.
  languageIndex_ = index;
  auto* combo = dynamic_cast<CComboUI*>(FindControl(QStringLiteral("Language_combox_info")));
  if (!combo) return;
  combo->RemoveAll();
  // Each item gets an empty text and its text id; ReloadText then resolves the ids in the current
  // language. An out-of-range index, such as 5 with three languages, selects nothing.
  for (const QString& textId : textIds) combo->AddItem(QString(), textId);
  combo->ReloadText();
  // Shown without a notification: nothing was chosen yet.
  combo->SelectItem(index >= 0 && index < combo->GetCount() ? index : -1);
}

void CSetWnd::OnLanguageChosen() {
  auto* combo = dynamic_cast<CComboUI*>(FindControl(QStringLiteral("Language_combox_info")));
  if (!combo || !mainWindow_) return;
  const int index = combo->GetCurSel();
  // With no selection (-1), nothing is sent and the stored index is kept.
  if (index < 0) return;
  languageIndex_ = index;
  // Sent even for the language already shown: the main window ignores an
  // unchanged index. It applies the language and has this window reload.
  mainWindow_->SendMessage(kMsgLanguage, static_cast<uintptr_t>(index), 0);
}

void CSetWnd::OnLanguageChanged() {
  // The base class reloads the texts. ShowStatus then rebuilds the status line, whose latest-check
  // form is plain text joined with the date rather than a text id.
  CSecondaryWnd::OnLanguageChanged();
  ShowStatus();
}

std::vector<CUpdateInfoListItemUI*> CSetWnd::Rows() const {
  std::vector<CUpdateInfoListItemUI*> rows;
  auto* list = dynamic_cast<CListUI*>(FindControl(QStringLiteral("device_update_list_info")));
  // Items that are not update rows are skipped, and a missing list gives an empty vector.
  for (int i = 0; list && i < list->GetCount(); ++i)
    if (auto* row = dynamic_cast<CUpdateInfoListItemUI*>(list->GetItemAt(i))) rows.push_back(row);
  return rows;
}

void CSetWnd::StartUpdateCheck(std::vector<UpdateItem> items, update::UpdateCheckWorker::Options options) {
  // Any earlier check is stopped first, so its posts cannot reach the new rows.
  StopUpdateCheck();
  // InitialRows reads items before they are moved into the worker below, so this order must be
  // kept.
  rows_ = update::InitialRows(items);
  auto* list = dynamic_cast<CListUI*>(FindControl(QStringLiteral("device_update_list_info")));
  if (list) {
    list->RemoveAll();
    for (const update::UpdateRow& row : rows_) {
      auto* item = new CUpdateInfoListItemUI;
      // A row that cannot be added or built is taken out again and gets no list row, though its
      // entry stays in rows_.
      if (!list->Add(item) || !item->BuildContent(&GetManager())) {
        list->Remove(item);
        continue;
      }
      ShowRow(item, row);
    }
  }
  status_ = update::kStatusChecking;
  ShowStatus();
  ShowChosenButton();
  // With no items, no worker starts: the check finishes at once with the status OverallStatusOf
  // gives for an empty set.
  if (rows_.empty()) {
    OnFinished(update::OverallStatusOf(rows_), std::string());
    return;
  }
  // Each check gets a fresh gate. The old one, still held by earlier posts, stays cleared.
  gate_ = std::make_shared<PostGate>();
  gate_->window = this;
  // The callbacks run on the worker's thread: they hold only the gate and
  // copies of the results, and post to the UI thread.
  update::UpdateCheckWorker::Callbacks callbacks;
  callbacks.onRow = [gate = gate_](size_t index, const update::UpdateRow& row) {
    QMetaObject::invokeMethod(
        qApp, [gate, index, row] { if (gate->window) gate->window->OnRow(index, row); }, Qt::QueuedConnection);
  };
  callbacks.onFinished = [gate = gate_](int32_t status, const std::string& date) {
    QMetaObject::invokeMethod(
        qApp, [gate, status, date] { if (gate->window) gate->window->OnFinished(status, date); },
        Qt::QueuedConnection);
  };
  worker_ = std::make_unique<update::UpdateCheckWorker>();
  // If the worker fails to start, the gate is cleared and the check ends as no info, so the status
  // line does not stay on checking.
  if (!worker_->Start(std::move(items), std::move(options), std::move(callbacks))) {
    worker_.reset();
    gate_->window = nullptr;
    gate_.reset();
    OnFinished(update::kStatusNoInfo, std::string());
  }
}

void CSetWnd::StopUpdateCheck() {
  // The gate first: whatever the worker posted before it stopped is dropped.
  if (gate_) gate_->window = nullptr;
  gate_.reset();
  // The worker stops only after the gate is cleared. With nothing running the calls do nothing,
  // which is why the destructor, Open and CloseWindow can all call this.
  if (worker_) worker_->Stop();
  worker_.reset();
}

void CSetWnd::OnRow(size_t index, const update::UpdateRow& row) {
  // An index past rows_ is ignored.
  if (index >= rows_.size()) return;
  rows_[index] = row;
  const std::vector<CUpdateInfoListItemUI*> items = Rows();
  // The list row at the same position is updated only if it exists.
  if (index < items.size()) ShowRow(items[index], row);
}

void CSetWnd::ShowRow(CUpdateInfoListItemUI* item, const update::UpdateRow& row) {
  // Up-to-date rows are shown without an offered version.
  const bool offers = row.state != update::kRowUpToDate;
  item->ShowRow(row.name, row.installedText, offers ? row.offeredText : std::string(), row.state);
  item->SetStatusTextId(OutcomeTextId(row));
}

void CSetWnd::OnFinished(int32_t status, const std::string& lastCheckDate) {
  status_ = status;
  lastCheckDate_ = lastCheckDate;
  // The rows that offer something are ticked for the user; the others not.
  bool anyOffered = false;
  for (CUpdateInfoListItemUI* item : Rows()) {
    // Rows in the up-to-date or kRowLess state are unticked; every other state is ticked.
    const bool offered = item->GetState() != update::kRowUpToDate && item->GetState() != update::kRowLess;
    item->SetChecked(offered);
    anyOffered = anyOffered || item->IsChecked();
  }
  // The hint layout shows only when at least one row ended up ticked.
  if (CControlUI* hint = FindControl(QStringLiteral("update_tishi_layout"))) hint->SetVisible(anyOffered);
  ShowChosenButton();
  ShowStatus();
}

void CSetWnd::ShowStatus() {
  CControlUI* text = FindControl(QStringLiteral("Update_Status_text"));
  // For kStatusLatest the text is resolved now with the date appended, so it must be rebuilt on
  // every language change. An empty id clears the line.
  const QString textId = QLatin1String(update::OverallStatusTextId(status_));
  if (text) {
    if (status_ == update::kStatusLatest)
      text->SetText(CResourceManager::GetInstance().GetText(textId) + QString::fromStdString(lastCheckDate_));
    else if (!textId.isEmpty())
      text->SetTextId(textId);
    else
      text->SetText(QString());
  }
  if (CControlUI* ring = FindControl(QStringLiteral("update_status_ring")))
    ring->SetVisible(status_ == update::kStatusChecking);
  if (CControlUI* image = FindControl(QStringLiteral("update_status_image")))
    image->SetVisible(status_ == update::kStatusHaveUpdate || status_ == update::kStatusLatest);
}

void CSetWnd::ShowChosenButton() {
  bool ticked = false;
  for (CUpdateInfoListItemUI* item : Rows()) ticked = ticked || item->IsChecked();
  if (CControlUI* button = FindControl(QStringLiteral("update_fw_and_ap"))) {
    // Enabled and visible together, both tied to whether any row is ticked.
    button->SetEnabled(ticked);
    button->SetVisible(ticked);
  }
}

void CSetWnd::SelectUpdatePage(int page) {
  if (auto* tabs = dynamic_cast<CTabLayoutUI*>(FindControl(QStringLiteral("get_update_tab_layout"))))
    tabs->SelectItem(page);
}

void CSetWnd::MarkChosenRows() {
  const std::vector<CUpdateInfoListItemUI*> items = Rows();
  for (size_t i = 0; i < items.size(); ++i) {
    CUpdateInfoListItemUI* item = items[i];
    const int state = item->GetState();
    // Only rows needing an update, of either kind, are considered; all others keep their tick and
    // state.
    if (state != update::kRowNeedUpdate && state != update::kRowNeedUpdateToo) continue;
    if (item->IsChecked()) {
      // The list row and the stored row both move to kRowDownloadWait, so the display and rows_
      // agree.
      item->SetState(update::kRowDownloadWait);
      if (i < rows_.size()) rows_[i].state = update::kRowDownloadWait;
    } else {
      item->SetChecked(false);
    }
  }
  // Rows now waiting stay ticked, so the button stays while any of them is; page 0 is then shown
  // again.
  ShowChosenButton();
  SelectUpdatePage(0);
}

bool CSetWnd::CanClose() const {
  for (CUpdateInfoListItemUI* item : Rows())
    if (item->GetState() == update::kRowDownloading || item->GetState() == update::kRowUpdating) return false;
  return true;
}

void CSetWnd::CloseWindow() {
  StopUpdateCheck();
  // The check stops before Close(0), so no post lands during teardown.
  Close(0);
}

intptr_t CSetWnd::HandleMessage(MessageId message, uintptr_t wParam, intptr_t lParam, bool& handled) {
  if (message == kMsgClose) {
    // The system's close is the close button's: this window only, never the
    // program; not taken while a row transfers.
    handled = true;
    // A refused close is still marked handled, so the base class never sees it.
    if (CanClose()) CloseWindow();
    return 0;
  }
  return CSecondaryWnd::HandleMessage(message, wParam, lParam, handled);
}

void CSetWnd::Notify(TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  if (!sender) return;
  const QString name = sender->GetName();
  if (msg.sType == notify::kClick) {
    if (name == QLatin1String("closebtn") || name == QLatin1String("laterbtn")) {
      CloseWindow();
    } else if (OnWindowButton(name)) {
      // minimised, maximised or restored
    } else if (name == QLatin1String("set_in_update_wnd_btn")) {
      if (CControlUI* hint = FindControl(QStringLiteral("update_tishi_layout"))) hint->SetVisible(false);
      const double scale = GetManager().GetScale();
      // Back to the base size at the current scale, rounded by adding 0.5 and truncating: at 1.25,
      // 630 * 1.25 + 0.5 = 788 and 500 * 1.25 + 0.5 = 625.5, which becomes 625.
      resize(static_cast<int>(kWidth * scale + 0.5), static_cast<int>(kHeight * scale + 0.5));
    } else if (name == QLatin1String("update_fw_and_ap")) {
      SelectUpdatePage(1);
    } else if (name == QLatin1String("update_OK_btn")) {
      MarkChosenRows();
    }
    // "menubtn" and "homepage_btn" do nothing.
  } else if (msg.sType == notify::kSelectChanged && name == QLatin1String("check_name_select")) {
    // A tick change re-evaluates the chosen-rows button.
    ShowChosenButton();
  } else if (msg.sType == notify::kItemSelect && name == QLatin1String("Language_combox_info")) {
    OnLanguageChosen();
  }
}

}  // namespace korvath
