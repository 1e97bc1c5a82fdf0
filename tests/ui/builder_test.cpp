/*
 * Checks that the dialog builder turns the test skin's layout into a control tree. The fixture
 * builds a RecordingWindow in SetUp and collects "ui" trace lines, so each test can inspect three
 * things: the built tree, the traces, and the element names the window's CreateControl callback
 * was asked for. UseTestSkin runs before Create so the resource manager points at the test skin
 * when the window loads its layout.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/trace.h"
#include "recording_window.h"
#include "support/scratch.h"
#include "ui/controls.h"
#include "ui/dialog_builder.h"
#include "ui/paint_manager.h"

namespace korvath {
namespace {

class Builder : public testing::Test {
 protected:
  void SetUp() override {
    test::UseTestSkin();
    // Only "ui" lines are kept; that is where the builder reports skipped elements and malformed
    // layouts, which Traced then looks for.
    SetTraceSink([this](std::string_view category, std::string_view line) {
      if (category == "ui") traces.emplace_back(line);
    });
    ASSERT_TRUE(window.Create(nullptr, "test"));
  }
  // An empty sink replaces the lambda, which captures this fixture and must not run after the
  // fixture is gone.
  void TearDown() override { SetTraceSink({}); }
  // True if any collected line contains `part` as a substring.
  bool Traced(const std::string& part) const {
    for (const std::string& line : traces)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> traces;
  test::RecordingWindow window;
};

TEST_F(Builder, BuildsTheTreeAndAsksTheCallbackForUnknownNames) {
  // Both the size and the minimum size come from the test layout, not from the code.
  EXPECT_EQ(window.size(), QSize(400, 300));
  EXPECT_EQ(window.minimumSize(), QSize(200, 150));
  ASSERT_NE(window.GetRoot(), nullptr);
  EXPECT_EQ(window.GetRoot()->GetName(), "root");
  // Unknown element names go to the callback as written; it compares without case.
  EXPECT_TRUE(window.asked.contains("customPanel"));
  // MysteryThing is asked for even though the callback answers null for it.
  EXPECT_TRUE(window.asked.contains("MysteryThing"));
  // The callback answers "customPanel" with a label because it matches "CustomPanel"
  // case-insensitively.
  EXPECT_NE(window.FindControl("custom"), nullptr);
  // An element nobody knows is skipped with its children, and traced.
  EXPECT_EQ(window.FindControl("mystery"), nullptr);
  EXPECT_EQ(window.FindControl("inside_mystery"), nullptr);
  EXPECT_TRUE(Traced("MysteryThing"));
  // Attributes reach the controls.
  auto* slider = dynamic_cast<CSliderUI*>(window.FindControl("slider"));
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->GetMaxValue(), 100);
  EXPECT_EQ(slider->GetValue(), 10);
  auto* edit = dynamic_cast<CEditUI*>(window.FindControl("edit"));
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->IsNumberOnly());
  EXPECT_EQ(edit->GetMaxChar(), 5);
  auto* combo = dynamic_cast<CComboUI*>(window.FindControl("combo"));
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->GetCount(), 2);
  EXPECT_EQ(window.GetRoot()->GetBkColor(), QColor(0x20, 0x20, 0x20));
}

TEST_F(Builder, FindControlIsPreOrderAndFindSubControlIsScoped) {
  // "dup" exists on both tab pages: the first in pre-order wins.
  EXPECT_EQ(window.FindControl("dup")->GetText(), "page0-dup");
  CControlUI* page1 = window.FindControl("page1");
  ASSERT_NE(page1, nullptr);
  EXPECT_EQ(CPaintManagerUI::FindSubControlByName(page1, "dup")->GetText(), "page1-dup");
  EXPECT_EQ(CPaintManagerUI::FindSubControlByName(page1, "slider"), nullptr);
  EXPECT_EQ(CPaintManagerUI::FindSubControlByName(page1, "page1"), nullptr) << "the parent itself is not a match";
  EXPECT_EQ(window.FindControl("nothing"), nullptr);
  EXPECT_EQ(window.FindControl(""), nullptr);
  EXPECT_EQ(CPaintManagerUI::FindSubControlByName(nullptr, "dup"), nullptr);
}

TEST_F(Builder, FactoryClassesAreFoundWithoutRegardToCase) {
  // The class is registered in mixed case, but the layout below writes the element in lower case.
  CControlFactory::GetInstance().RegistControl("CTestFactoryControlUI", [] { return new CLabelUI; });
  test::ScratchDir dir;
  dir.Write("f.xml", "<VerticalLayout><ctestfactorycontrolui name=\"made\"/></VerticalLayout>");
  CDialogBuilder builder;
  // No callback is passed, so only the control factory can supply the element.
  CControlUI* root = builder.Create(QString::fromStdString((dir.path() / "f.xml").string()));
  ASSERT_NE(root, nullptr);
  EXPECT_NE(CPaintManagerUI::FindSubControlByName(root, "made"), nullptr);
  // No window owns this tree, so deleting the root's widget is what frees it.
  delete root->GetWidget();
}

TEST_F(Builder, MissingOrMalformedLayoutsBuildNothing) {
  CDialogBuilder builder;
  EXPECT_EQ(builder.Create("XML/none.xml"), nullptr);
  EXPECT_EQ(builder.Create("XML/broken.xml"), nullptr);
  EXPECT_TRUE(Traced("layout malformed"));
  // A window whose skin file is the broken layout fails Create instead of showing an empty tree.
  test::RecordingWindow broken("XML/broken.xml");
  EXPECT_FALSE(broken.Create(nullptr, "broken"));
}

TEST_F(Builder, ContainersLayOutFixedAndSharedSizes) {
  window.resize(400, 300);
  CControlUI* top = window.FindControl("top");
  EXPECT_EQ(top->GetWidget()->height(), 40);
  EXPECT_EQ(window.FindControl("btn")->GetWidget()->width(), 80);
  // The label starts at x 80, where the 80-pixel button ends.
  EXPECT_EQ(window.FindControl("label")->GetWidget()->x(), 80);
  // Hiding a child gives its room to the others.
  CControlUI* list = window.FindControl("list");
  int listY = list->GetWidget()->y();
  top->SetVisible(false);
  // The list moves up by exactly the hidden bar's 40 pixels.
  EXPECT_EQ(list->GetWidget()->y(), listY - 40);
}

TEST(OptionLook, SelectedColourShowsOverTheBackgroundColour) {
  COptionUI option;
  option.SetAttribute("bkcolor", "#FF102030");
  option.SetAttribute("selectedbkcolor", "#FFFF5A1F");
  option.resize(40, 20);
  // Samples the middle of the 40 x 20 widget, away from any border.
  auto centre = [&] { return option.GetWidget()->grab().toImage().pixelColor(20, 10); };
  EXPECT_EQ(centre(), QColor(0x10, 0x20, 0x30));
  option.Selected(true);
  EXPECT_EQ(centre(), QColor(0xFF, 0x5A, 0x1F));
  option.Selected(false);
  EXPECT_EQ(centre(), QColor(0x10, 0x20, 0x30));
}

TEST_F(Builder, DpiScalesSizesAndFonts) {
  CControlUI* label = window.FindControl("label");
  EXPECT_EQ(label->GetWidget()->width(), 100);
  EXPECT_EQ(label->GetWidget()->font().pixelSize(), 20);
  // 144 / 96 = 1.5, so width 100 becomes 150, font 20 becomes 30 and the 40-pixel bar becomes 60.
  window.GetManager().SetDPI(144);
  EXPECT_EQ(label->GetWidget()->width(), 150);
  EXPECT_EQ(label->GetWidget()->font().pixelSize(), 30);
  EXPECT_EQ(window.FindControl("top")->GetWidget()->height(), 60);
  // Going back to 96 restores 100, so each change scales from the unscaled values instead of
  // compounding.
  window.GetManager().SetDPI(96);
  EXPECT_EQ(label->GetWidget()->width(), 100);
}

TEST_F(Builder, LanguageReloadChangesVisibleTexts) {
  auto& resources = CResourceManager::GetInstance();
  ASSERT_TRUE(resources.LoadLanguage("lang_a.xml"));
  // Loading a language alone does not change the controls; ReloadText pushes its texts to every
  // control that holds a text id.
  resources.ReloadText();
  CControlUI* button = window.FindControl("btn");
  auto* combo = dynamic_cast<CComboUI*>(window.FindControl("combo"));
  EXPECT_EQ(button->GetText(), "Hello");
  EXPECT_EQ(combo->itemText(1), "Two");
  EXPECT_EQ(window.FindControl("label")->GetText(), "plain") << "literal texts stay";

  ASSERT_TRUE(resources.LoadLanguage("lang_b.xml"));
  resources.ReloadText();
  EXPECT_EQ(button->GetText(), "你好");
  EXPECT_EQ(combo->itemText(1), "二");
  // Item 0 keeps its literal text while item 1, which has an id, changes.
  EXPECT_EQ(combo->itemText(0), "one");

  // An id with no text shows the id; a missing file keeps the texts.
  button->SetTextId("txt_unknown");
  EXPECT_EQ(button->GetText(), "txt_unknown");
  // A failed load leaves the lang_b table in place.
  EXPECT_FALSE(resources.LoadLanguage("lang_missing.xml"));
  EXPECT_EQ(resources.GetText("txt_hello"), "你好");
}

}  // namespace
}  // namespace korvath
