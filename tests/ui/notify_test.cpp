#include <gtest/gtest.h>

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
    window.notes.clear();
  }
  test::RecordingWindow window;
  UiDriver driver{&window};
};

TEST_F(Notifications, EveryTypeComesFromItsUserAction) {
  struct Case {
    const char* action;
    std::function<bool(UiDriver&)> perform;
    QString type;
    QString sender;
  };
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
    window.notes.clear();
    if (c.sender == "palette") dynamic_cast<CTabLayoutUI*>(window.FindControl("tabs"))->SelectItem(1);
    ASSERT_TRUE(c.perform(driver)) << c.action;
    EXPECT_TRUE(window.Of(c.type).contains(c.sender)) << c.action << ": no " << c.type.toStdString();
  }
}

TEST_F(Notifications, WindowInitAndWindowSizeComeFromTheWindow) {
  test::RecordingWindow other;
  ASSERT_TRUE(other.Create(nullptr, "other"));
  EXPECT_EQ(other.Of("windowinit"), QStringList{"root"});
  other.show();
  other.notes.clear();
  other.resize(500, 400);
  ASSERT_FALSE(other.notes.empty());
  EXPECT_EQ(other.notes.back().type, "windowsize");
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
  UiDriver::ProcessEvents();
  for (const test::Received& r : window.notes)
    // The pointer resting over the shown window may enter a control; that is not a value.
    if (r.type != "msenter" && r.type != "msleave") ADD_FAILURE() << r.type.toStdString() << " from " << r.sender.toStdString();
}

TEST_F(Notifications, DisabledAndHiddenControlsTakeNoUserAction) {
  window.FindControl("btn")->SetEnabled(false);
  EXPECT_FALSE(driver.Click("btn"));
  window.FindControl("slider")->SetVisible(false);
  EXPECT_FALSE(driver.SetSliderValue("slider", 5));
  EXPECT_FALSE(driver.Click("no_such_control"));
  EXPECT_TRUE(window.notes.empty());
}

TEST_F(Notifications, OptionGroupsAreExclusiveAndSelectTheirTabPage) {
  auto* a = dynamic_cast<COptionUI*>(window.FindControl("opt_a"));
  auto* b = dynamic_cast<COptionUI*>(window.FindControl("opt_b"));
  auto* tabs = dynamic_cast<CTabLayoutUI*>(window.FindControl("tabs"));
  EXPECT_TRUE(a->IsSelected());
  ASSERT_TRUE(driver.Click("opt_b"));
  EXPECT_TRUE(b->IsSelected());
  EXPECT_FALSE(a->IsSelected());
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
  EXPECT_EQ(edit->GetText(), "16000");
  edit->SetText("");
  ASSERT_TRUE(driver.Type("edit", "5a"));
  EXPECT_EQ(edit->GetText(), "5") << "letters are refused";
  ASSERT_TRUE(driver.Leave("edit"));
  EXPECT_EQ(edit->GetText(), "100");
}

}  // namespace
}  // namespace korvath
