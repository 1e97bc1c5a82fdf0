/*
 * A row of the update list. BuildContent loads the row layout into the item once, finds its seven
 * parts and remembers their text colours. ShowRow and the setters store values and call
 * ShowStateParts, which derives from the row state the status text, whether the check box may be
 * used, the progress and done-mark visibility, and greying. check_ doubles as the built flag:
 * until a build succeeds, the display methods skip the parts. Hovering adds a one-pixel frame over
 * the list element's own painting.
 */
#include "controls/update_info_item.h"

#include <QPainter>
#include <algorithm>

#include "ui/dialog_builder.h"
#include "ui/paint_manager.h"
#include "update/update_check.h"

namespace korvath {
namespace {

void SetShown(CControlUI* control, bool shown) {
  if (control && control->IsVisible() != shown) control->SetVisible(shown);
}

}  // namespace

const char* const CUpdateInfoListItemUI::kLayout = "XML\\CustomControlXML\\device_Update_list_item.xml";

CUpdateInfoListItemUI::CUpdateInfoListItemUI(QWidget* parent) : CListContainerElementUI(parent) {
  SetFixedHeight(kRowHeight);
}

CControlUI* CUpdateInfoListItemUI::Part(const char* name) const {
  return CPaintManagerUI::FindSubControlByName(const_cast<CUpdateInfoListItemUI*>(this), QLatin1String(name));
}

bool CUpdateInfoListItemUI::BuildContent(CPaintManagerUI* manager) {
  // A second call after a successful build adds no second copy of the layout.
  if (check_) return true;
  CControlUI* content = CDialogBuilder().Create(QLatin1String(kLayout), nullptr, manager);
  if (!content) return false;
  // The content is added before the lookups because Part searches the item's children.
  Add(content);
  check_ = dynamic_cast<CCheckBoxUI*>(Part("check_name_select"));
  oldRev_ = Part("OldRev");
  newRev_ = Part("updateRev");
  statusText_ = Part("update_status_text");
  progressBar_ = dynamic_cast<CProgressUI*>(Part("update_status_ing"));
  progressValue_ = Part("update_progress_value");
  doneMark_ = Part("update_status_ok");
  // When any part is missing, check_ is reset, so the row counts as unbuilt.
  if (!check_ || !oldRev_ || !newRev_ || !statusText_ || !progressBar_ || !progressValue_ || !doneMark_) {
    check_ = nullptr;
    return false;
  }
  // The layout's colours are kept so that greying can be undone when the state changes.
  nameColor_ = check_->GetTextColor();
  oldColor_ = oldRev_->GetTextColor();
  newColor_ = newRev_->GetTextColor();
  statusColor_ = statusText_->GetTextColor();
  ShowStateParts();
  return true;
}

// Decodes UTF-8, drops control and format characters, and keeps at most kMaxTextChars UTF-16
// units.
QString CUpdateInfoListItemUI::PlainText(std::string_view text) {
  const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  QString plain;
  plain.reserve(std::min<qsizetype>(decoded.size(), kMaxTextChars));
  for (const QChar c : decoded) {
    if (plain.size() >= kMaxTextChars) break;
    // Line breaks, tabs and other control characters would break the row's
    // one line; a half surrogate pair cut by the cap would draw as garbage.
    if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) continue;
    plain.append(c);
  }
  if (!plain.isEmpty() && plain.back().isHighSurrogate()) plain.chop(1);
  return plain;
}

QString CUpdateInfoListItemUI::StatusTextId(int state) { return QLatin1String(update::RowStateTextId(state)); }

void CUpdateInfoListItemUI::ShowRow(std::string_view name, std::string_view installed, std::string_view offered,
                                    int state) {
  if (check_) check_->SetText(PlainText(name));
  if (oldRev_) oldRev_->SetText(PlainText(installed));
  if (newRev_) {
    newRev_->SetText(PlainText(offered));
    // An empty offered revision hides its text.
    SetShown(newRev_, !newRev_->GetText().isEmpty());
  }
  SetState(state);
}

void CUpdateInfoListItemUI::SetState(int state) {
  state_ = state;
  ShowStateParts();
}

void CUpdateInfoListItemUI::SetStatusTextId(const QString& textId) {
  statusTextId_ = textId;
  ShowStateParts();
}

void CUpdateInfoListItemUI::SetProgress(int percent) {
  progress_ = std::clamp(percent, 0, 100);
  if (progressBar_) progressBar_->SetValue(progress_);
  // Example: 150 is clamped to 100 and shown as "100%".
  if (progressValue_) progressValue_->SetText(QString::asprintf("%d%s", progress_, "%"));
}

void CUpdateInfoListItemUI::ShowStateParts() {
  if (!check_) return;
  // An explicit text id overrides the state's id. When both are empty, the status text is cleared
  // instead of being set to an id.
  const QString textId = statusTextId_.isEmpty() ? StatusTextId(state_) : statusTextId_;
  if (textId.isEmpty())
    statusText_->SetText(QString());
  else
    statusText_->SetTextId(textId);
  const bool offered = OffersCheck(state_);
  // A row whose state offers no update is unchecked and disabled, so IsChecked reports false for
  // it.
  if (!offered) check_->Selected(false);
  check_->SetEnabled(offered);
  const bool progress = state_ == update::kRowDownloading || state_ == update::kRowUpdating;
  SetShown(progressBar_, progress);
  SetShown(progressValue_, progress);
  // The stored progress is applied again so the bar shows it once it becomes visible.
  if (progress) SetProgress(progress_);
  SetShown(doneMark_, state_ == update::kRowDownloadOk);
  // A row without information is greyed whole; an up-to-date row has grey
  // texts but its name stays readable.
  const QColor grey = QColor::fromRgba(kGreyText);
  const bool greyTexts = state_ == update::kRowLess || state_ == update::kRowUpToDate;
  // Only the "less" state greys the name; "up to date" greys the other three texts.
  check_->SetTextColor(state_ == update::kRowLess ? grey : nameColor_);
  oldRev_->SetTextColor(greyTexts ? grey : oldColor_);
  newRev_->SetTextColor(greyTexts ? grey : newColor_);
  statusText_->SetTextColor(greyTexts ? grey : statusColor_);
}

bool CUpdateInfoListItemUI::IsChecked() const { return check_ && check_->IsSelected(); }

void CUpdateInfoListItemUI::SetChecked(bool checked) {
  // Checking a row whose state offers nothing leaves it unchecked.
  if (check_) check_->Selected(checked && OffersCheck(state_));
}

void CUpdateInfoListItemUI::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  CListContainerElementUI::enterEvent(event);
}

void CUpdateInfoListItemUI::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  CListContainerElementUI::leaveEvent(event);
}

void CUpdateInfoListItemUI::paintEvent(QPaintEvent* event) {
  CListContainerElementUI::paintEvent(event);
  if (!hovered_) return;
  ui::PaintScope scope;
  QPainter painter(this);
  // The frame uses the element's text colour, or a fixed colour when none is set.
  painter.setPen(QPen(GetTextColor().isValid() ? GetTextColor() : QColor(0xFF, 0x5A, 0x1F), 1));
  // Shrinking by one pixel keeps the right and bottom lines of the one-pixel pen inside the
  // widget.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace korvath
