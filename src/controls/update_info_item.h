#pragma once
// CUpdateInfoListItemUI: one row of the settings window's update list (a
// list row, class name "UpdateInfoListItemUI", 50 units high), its children
// built from "XML\CustomControlXML\device_Update_list_item.xml":
//   "check_name_select"      check box carrying the row's name; offered
//                            (enabled) only in states 1, 2 and 8
//   "OldRev"                 installed version ("V0123", "V20010")
//   "updateRev"              offered version; hidden while empty
//   "update_status_text"     the state's text (language text id below)
//   "update_status_ing"      progress bar  } shown together in states 4 and 6;
//   "update_progress_value"  "57%"         } the percentage as "%d%"
//   "update_status_ok"       done mark, shown in state 5
// A double click sends "itemactivate", a context click "menu" (the list's);
// a one-pixel frame is drawn while the pointer is over the row.
//
// Row states and their texts:
//   0 "LessUpdateText"   greyed row (text 0xFF666666)
//   1, 2 "NeedUpdateText"  8 "UpdateFailText"   check box offered
//   3 "DownloadWaitText" 4 "DownloadIngText"  5 "DownloadOkText"
//   6 "UpdateIngText"    7 "UpdateOkText" (grey text)
// A row may instead show a text of its own (a row that could not be asked:
// "UpdateNoServerText", "UpdateNotSentText"), with the state kept.
//
// Texts that come from the update service (name, versions) are shown as
// plain text only, whatever markup they hold, cut to kMaxTextChars
// characters, control characters dropped.
#include <QColor>
#include <QString>
#include <string_view>

#include "ui/controls.h"
#include "update/update_check.h"

namespace korvath {

class CPaintManagerUI;
class CProgressUI;

class CUpdateInfoListItemUI : public CListContainerElementUI {
 public:
  static constexpr int kRowHeight = 50;        // 96-DPI units
  static constexpr int kMaxTextChars = 48;     // a service text longer than this is cut
  static constexpr QRgb kGreyText = 0xFF666666;
  static const char* const kLayout;

  explicit CUpdateInfoListItemUI(QWidget* parent = nullptr);
  QString GetClass() const override { return QStringLiteral("UpdateInfoListItemUI"); }

  // Builds the row's children from kLayout (fonts from `manager`'s window).
  // False when the layout cannot be built or lacks a child named above.
  bool BuildContent(CPaintManagerUI* manager);

  // The row's name, installed and offered versions (service texts: shown as
  // plain, capped text) and its state.
  void ShowRow(std::string_view name, std::string_view installed, std::string_view offered, int state);
  // The state (0-8; others show no text) and what it shows; the check box is
  // cleared when the state does not offer it.
  void SetState(int state);
  int GetState() const { return state_; }
  // A text id shown instead of the state's text (empty: the state's own).
  void SetStatusTextId(const QString& textId);
  // The progress of states 4 and 6, 0-100.
  void SetProgress(int percent);
  int GetProgress() const { return progress_; }

  // Whether the state offers the check box (1, 2, 8).
  static bool OffersCheck(int state) {
    return state == update::kRowNeedUpdate || state == update::kRowNeedUpdateToo || state == update::kRowUpdateFailed;
  }
  // The language text id of a state's status text (the update check's), empty for none.
  static QString StatusTextId(int state);
  // `text` as the row shows it: UTF-8 read leniently, control characters
  // dropped, at most kMaxTextChars characters.
  static QString PlainText(std::string_view text);

  bool IsChecked() const;
  // Ticks or clears the check box from code (no notification); a check box
  // that is not offered stays clear.
  void SetChecked(bool checked);
  CCheckBoxUI* CheckBox() const { return check_; }
  CControlUI* Part(const char* name) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void ShowStateParts();

  CCheckBoxUI* check_ = nullptr;
  CControlUI* oldRev_ = nullptr;
  CControlUI* newRev_ = nullptr;
  CControlUI* statusText_ = nullptr;
  CProgressUI* progressBar_ = nullptr;
  CControlUI* progressValue_ = nullptr;
  CControlUI* doneMark_ = nullptr;
  // The layout's colours of the texts, restored when a row stops being grey.
  QColor nameColor_, oldColor_, newColor_, statusColor_;
  int state_ = update::kRowUpToDate;
  int progress_ = 0;
  QString statusTextId_;
  bool hovered_ = false;
};

}  // namespace korvath
