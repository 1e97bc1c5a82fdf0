/*
 * Checks which notifications user actions send to a RecordingWindow, and which they do not. The
 * fixture creates and shows the window from the test skin. UiDriver then acts on controls by name
 * and returns whether the action could be carried out. Each test reads window.notes, or
 * window.Of(type) for the senders of one type, after clearing what earlier steps recorded.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>

#include "recording_window.h"
#include "ui/containers.h"
#include "ui/ui_driver.h"

namespace korvath {
namespace {

class Notifications : public testing::Test {
 protected:
  void SetUp() override {
    test::UseTestSkin();
    ASSERT_TRUE(window.Create(nullptr, "test"));
    window.show();
    // Notes from creation and showing, such as "windowinit", are dropped so each test sees only
    // its own.
    window.notes.clear();
  }
  test::RecordingWindow window;
  // Constructed after `window`, which it points at, because members are built in declaration
  // order.
  UiDriver driver{&window};
};

TEST_F(Notifications, EveryTypeComesFromItsUserAction) {
  struct Case {
    const char* action;
    std::function<bool(UiDriver&)> perform;
    QString type;
    QString sender;
  };
  // Each case pairs a described action with the notification type and the sender name it must
  // produce; the action returns the driver's success.
  std::vector<Case> cases = {
      {"click a button", [](UiDriver& d) { return d.Click("btn"); }, "click", "btn"},
      {"click an option", [](UiDriver& d) { return d.Click("opt_b"); }, "selectchanged", "opt_b"},
      {"click a check box", [](UiDriver& d) { return d.Click("check"); }, "checkclick", "check"},
      {"choose a combo item", [](UiDriver& d) { return d.Select("combo", 1); }, "itemselect", "combo"},
      {"click a list row", [](UiDriver& d) { return d.Select("list", 1); }, "itemselect", "list"},
      {"click a list row", [](UiDriver& d) { return d.Click("row0"); }, "itemclick", "row0"},
      {"double-click a row", [](UiDriver& d) { return d.DoubleClick("row1"); }, "itemactivate", "row1"},
      {"set a slider", [](UiDriver& d) { return d.SetSliderValue("slider", 40); }, "valuechanged", "slider"},
      {"drag a slider", [](UiDriver& d) { return d.DragSlider("slider", 60); }, "movevaluechanged", "slider"},
      {"type into an edit", [](UiDriver& d) { return d.Type("edit", "12"); }, "textchanged", "edit"},
      {"focus an edit", [](UiDriver& d) { return d.Focus("edit"); }, "setfocus", "edit"},
      {"leave an edit", [](UiDriver& d) { return d.Leave("edit"); }, "killfocus", "edit"},
      {"pointer enters", [](UiDriver& d) { return d.Hover("btn", true); }, "msenter", "btn"},
      {"pointer leaves", [](UiDriver& d) { return d.Hover("btn", false); }, "msleave", "btn"},
      {"pick a colour", [](UiDriver& d) { return d.PickColor("palette", 0x00FF00); }, "colorchanged", "palette"},
  };
  for (const Case& c : cases) {
    // Cleared per case so a note left by an earlier case cannot satisfy this one.
    window.notes.clear();
    if (c.sender == "palette") dynamic_cast<CTabLayoutUI*>(window.FindControl("tabs"))->SelectItem(1);
    ASSERT_TRUE(c.perform(driver)) << c.action;
    // A membership check rather than equality, because an action may send other notes as well; a
    // click on an option also sends "click".
    EXPECT_TRUE(window.Of(c.type).contains(c.sender)) << c.action << ": no " << c.type.toStdString();
  }
}

TEST_F(Notifications, AContextClickOnARowSelectsItAndAsksForTheMenuThere) {
  auto* list = dynamic_cast<CListUI*>(window.FindControl("list"));
  ASSERT_NE(list, nullptr);
  QWidget* row1 = window.FindControl("row1")->GetWidget();
  // The row's area in screen coordinates, used to check where the menu is asked to open.
  const QRect row1OnScreen(row1->mapToGlobal(QPoint(0, 0)), row1->size());

  ASSERT_TRUE(driver.RightClickRow("list", 1));
  EXPECT_EQ(window.Of("itemselect"), QStringList{"list"}) << "the row is selected as a click selects it";
  EXPECT_EQ(list->GetCurSel(), 1);
  ASSERT_EQ(window.Of("menu"), QStringList{"list"});
  const test::Received& menu = window.notes.back();
  EXPECT_EQ(menu.type, "menu");
  // wParam carries the row index.
  EXPECT_EQ(menu.wParam, 1u) << "the row";
  // lParam carries the screen point packed by PackScreenPoint.
  EXPECT_TRUE(row1OnScreen.contains(UnpackScreenPoint(menu.lParam))) << "the menu opens on the row";

  // A context click on the selected row selects nothing again.
  window.notes.clear();
  ASSERT_TRUE(driver.RightClickRow("list", 1));
  // No "itemselect" this time, because the row was already selected.
  EXPECT_TRUE(window.Of("itemselect").isEmpty());
  EXPECT_EQ(window.Of("menu"), QStringList{"list"});

  // The context-menu key: the menu of the selected row, at that row.
  window.notes.clear();
  // Selecting by code sends no note, so the menu note below comes from the key alone.
  list->SelectItem(0);
  QWidget* row0 = window.FindControl("row0")->GetWidget();
  ASSERT_TRUE(driver.ContextMenuKey("list"));
  ASSERT_EQ(window.Of("menu"), QStringList{"list"});
  EXPECT_EQ(window.notes.back().wParam, 0u);
  EXPECT_TRUE(QRect(row0->mapToGlobal(QPoint(0, 0)), row0->size())
                  .contains(UnpackScreenPoint(window.notes.back().lParam)));

  // ... and nothing with no row selected, or on a disabled list.
  window.notes.clear();
  list->SelectItem(-1);
  // With no row selected the driver still succeeds, but no "menu" note may follow.
  ASSERT_TRUE(driver.ContextMenuKey("list"));
  list->SelectItem(1);
  list->SetEnabled(false);
  // The keyboard context event goes straight to the disabled list, past the driver.
  QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(1, 1), list->mapToGlobal(QPoint(1, 1)));
  QApplication::sendEvent(list, &key);
  list->SetEnabled(true);
  ASSERT_TRUE(driver.Click("btn"));  // the fence: what came after is recorded
  // Checked only after the fence click has been recorded, so any late "menu" note from the two
  // attempts above would already be in the notes.
  EXPECT_TRUE(window.Of("menu").isEmpty());
  EXPECT_EQ(window.Of("click"), QStringList{"btn"});
}

TEST_F(Notifications, ScreenPointsPackIntoOneParameter) {
  // Includes negative coordinates and values above 16 bits, such as 70000, so each half must hold
  // a full 32-bit value.
  const QPoint points[] = {{0, 0}, {1919, 1079}, {-1280, 40}, {300, -1024}, {-1, -1}, {70000, 33000}};
  for (QPoint p : points) {
    const intptr_t packed = PackScreenPoint(p);
    EXPECT_EQ(UnpackScreenPoint(packed), p) << p.x() << "," << p.y();
  }
  // x in the low half, y in the high half.
  EXPECT_EQ(PackScreenPoint({5, 7}), static_cast<intptr_t>((7LL << 32) | 5));
}

TEST_F(Notifications, WindowInitAndWindowSizeComeFromTheWindow) {
  test::RecordingWindow other;
  ASSERT_TRUE(other.Create(nullptr, "other"));
  // "windowinit" is sent during Create, with the root as its sender.
  EXPECT_EQ(other.Of("windowinit"), QStringList{"root"});
  other.show();
  other.notes.clear();
  other.resize(500, 400);
  ASSERT_FALSE(other.notes.empty());
  EXPECT_EQ(other.notes.back().type, "windowsize");
  // "windowsize" carries the new width in wParam and the height in lParam: 500 and 400 here.
  EXPECT_EQ(other.notes.back().wParam, 500u);
  EXPECT_EQ(other.notes.back().lParam, 400);
}

TEST_F(Notifications, NothingFromValuesSetByCode) {
  dynamic_cast<CSliderUI*>(window.FindControl("slider"))->SetValue(77);
  dynamic_cast<CEditUI*>(window.FindControl("edit"))->SetText("123");
  dynamic_cast<CComboUI*>(window.FindControl("combo"))->SelectItem(1);
  dynamic_cast<COptionUI*>(window.FindControl("opt_b"))->Selected(true);
  dynamic_cast<COptionUI*>(window.FindControl("check"))->Selected(true);
  dynamic_cast<CListUI*>(window.FindControl("list"))->SelectItem(0);
  dynamic_cast<CColorPaletteUI*>(window.FindControl("palette"))->SetSelectColor(Qt::blue);
  dynamic_cast<CProgressUI*>(window.FindControl("progress"))->SetValue(3);
  window.FindControl("btn")->SetText("new");
  // Runs pending events so that any notification the setters queued would be recorded before the
  // check.
  UiDriver::ProcessEvents();
  for (const test::Received& r : window.notes)
    // The pointer resting over the shown window may enter a control; that is not a value.
    if (r.type != "msenter" && r.type != "msleave") ADD_FAILURE() << r.type.toStdString() << " from " << r.sender.toStdString();
}

TEST_F(Notifications, DisabledAndHiddenControlsTakeNoUserAction) {
  window.FindControl("btn")->SetEnabled(false);
  EXPECT_FALSE(driver.Click("btn"));
  window.FindControl("slider")->SetVisible(false);
  // A hidden control refuses the action just as a disabled one does, and an unknown name fails
  // too; none of the three records a note.
  EXPECT_FALSE(driver.SetSliderValue("slider", 5));
  EXPECT_FALSE(driver.Click("no_such_control"));
  EXPECT_TRUE(window.notes.empty());
}

TEST_F(Notifications, OptionGroupsAreExclusiveAndSelectTheirTabPage) {
  auto* a = dynamic_cast<COptionUI*>(window.FindControl("opt_a"));
  auto* b = dynamic_cast<COptionUI*>(window.FindControl("opt_b"));
  auto* tabs = dynamic_cast<CTabLayoutUI*>(window.FindControl("tabs"));
  // opt_a starts selected in the test layout.
  EXPECT_TRUE(a->IsSelected());
  ASSERT_TRUE(driver.Click("opt_b"));
  EXPECT_TRUE(b->IsSelected());
  EXPECT_FALSE(a->IsSelected());
  // Selecting opt_b switches "tabs" to page 1, which shows page1 and hides page0.
  EXPECT_EQ(tabs->GetCurSel(), 1);
  EXPECT_TRUE(window.FindControl("page0")->GetWidget()->isHidden());
  EXPECT_FALSE(window.FindControl("page1")->GetWidget()->isHidden());
  // Clicking the selected option of a group keeps it selected and sends no "selectchanged".
  window.notes.clear();
  ASSERT_TRUE(driver.Click("opt_b"));
  EXPECT_TRUE(b->IsSelected());
  EXPECT_EQ(window.Of("click"), QStringList{"opt_b"});
  EXPECT_TRUE(window.Of("selectchanged").isEmpty());
}

TEST_F(Notifications, NumberEditClampsIntoItsRangeOnLeaving) {
  auto* edit = dynamic_cast<CEditUI*>(window.FindControl("edit"));
  ASSERT_TRUE(driver.Type("edit", "99999"));
  ASSERT_TRUE(driver.Leave("edit"));
  // On leaving, 99999 is clamped to the upper limit of 16000.
  EXPECT_EQ(edit->GetText(), "16000");
  edit->SetText("");
  ASSERT_TRUE(driver.Type("edit", "5a"));
  EXPECT_EQ(edit->GetText(), "5") << "letters are refused";
  ASSERT_TRUE(driver.Leave("edit"));
  // "5" is below the lower limit, so leaving raises it to 100.
  EXPECT_EQ(edit->GetText(), "100");
}

}  // namespace
}  // namespace korvath
