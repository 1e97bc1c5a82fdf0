// CKeySetControlUI on the shipped skin's key card: what an item shows in the
// named controls, what the controls build, and the pages each device kind
// offers. Expected bytes are written out by hand.
#include "panels/key_set_control.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "controls/device_picture.h"
#include "ui/controls.h"
#include "ui/dialog_builder.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"

namespace korvath {
namespace {

// Builds a KeyItem from the type and two data bytes, with every other field zero.
KeyItem Item(uint8_t type, uint8_t data1, uint8_t data2) {
  return KeyItem{0, type, data1, data2, 0};
}

// The page's own classes: the key card for real, the device object as a plain layout.
class PageClasses : public IDialogBuilderCallback {
 public:
  // The first match wins: device picture controls, then the key card itself by class name ignoring
  // case. Any class starting with Morvanix becomes an empty horizontal layout, and any other name
  // gets nullptr.
  CControlUI* CreateControl(const QString& name) override {
    if (CControlUI* control = CreateDevicePictureControl(name)) return control;
    if (name.compare(QLatin1String("CKeySetControlUI"), Qt::CaseInsensitive) == 0)
      return new CKeySetControlUI;
    if (name.startsWith(QLatin1String("Morvanix"))) return new CHorizontalLayoutUI;
    return nullptr;
  }
};

class KeySetControl : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    auto& resources = CResourceManager::GetInstance();
    // The skin path comes from KORVATH_DATA_DIR, so that variable must name the data folder.
    resources.SetSkinPath(QString(getenv("KORVATH_DATA_DIR")) + "/skin/");
    ASSERT_TRUE(resources.LoadResource("res.xml"));
    ASSERT_TRUE(resources.LoadLanguage("language/en.xml"));
    CControlUI* root = CDialogBuilder().Create(GetParam(), &classes_, nullptr);
    ASSERT_NE(root, nullptr);
    // page_ owns the root widget, so each test's page is deleted at teardown. panel_ points inside
    // it and is not owned.
    page_.reset(root->GetWidget());
    panel_ =
        dynamic_cast<CKeySetControlUI*>(CPaintManagerUI::FindSubControlByName(root, "KeySetControlItem"));
    ASSERT_NE(panel_, nullptr);
    // The panel is bound to its named controls before any test calls it.
    panel_->BindControls();
  }
  template <typename T = CControlUI>
  T* Find(const char* name) {
    auto* control = dynamic_cast<T*>(CPaintManagerUI::FindSubControlByName(panel_, name));
    // EXPECT rather than ASSERT, so a missing control is reported by name and nullptr is returned.
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  // isHidden reads the widget's own hidden flag, so it works although the page is never shown on
  // screen.
  bool Shown(const char* name) { return !Find(name)->GetWidget()->isHidden(); }
  int Selection(const char* name) { return Find<CComboUI>(name)->GetCurSel(); }
  QString TextOf(const char* name) { return Find(name)->GetText(); }
  void Type(const char* name, const char* text) { Find<CEditUI>(name)->SetText(text); }
  // Chooses the function item of `page` as the user would see it selected.
  void OnPage(int page) {
    // Maps the page to its combo item with FindPageItem instead of assuming the two numbers are
    // equal.
    const int item = panel_->FindPageItem(page);
    ASSERT_GE(item, 0) << page;
    Find<CComboUI>("keyset_function_combo")->SelectItem(item);
  }

  PageClasses classes_;
  std::unique_ptr<QWidget> page_;
  CKeySetControlUI* panel_ = nullptr;
};

TEST_P(KeySetControl, EveryPageHasOneFunctionItemAndTheKeyboardHidesDpiAndGun) {
  // Kind 2 offers the DPI page 4 and the gun page 10, and kind 1 does not.
  panel_->SetDeviceKind(2);
  for (int page = 0; page < kKeySetPageCount; ++page) {
    const int item = panel_->FindPageItem(page);
    ASSERT_GE(item, 0) << "page " << page;
    EXPECT_EQ(panel_->PageOfItem(item), page);
  }
  EXPECT_EQ(Find<CComboUI>("keyset_function_combo")->GetCount(), kKeySetPageCount);
  // These item indexes are taken while kind 2 offers them, then reused after the switch to show
  // the combo refuses them to the user as well.
  const int dpiItem = panel_->FindPageItem(4), gunItem = panel_->FindPageItem(10);
  panel_->SetDeviceKind(1);
  EXPECT_EQ(panel_->FindPageItem(4), -1);
  EXPECT_EQ(panel_->FindPageItem(10), -1);
  EXPECT_GE(panel_->FindPageItem(6), 0);
  // The user cannot choose them either.
  EXPECT_FALSE(Find<CComboUI>("keyset_function_combo")->UserSelect(dpiItem));
  EXPECT_FALSE(Find<CComboUI>("keyset_function_combo")->UserSelect(gunItem));
}

TEST_P(KeySetControl, AnItemShowsOnItsPage) {
  panel_->FillMacroList({L"one", L"two"});
  EXPECT_EQ(Selection("keyset_macro_combo"), -1) << "filled without a selection";
  const KeyItem middle = Item(0x10, 0x04, 0);
  struct Case {
    const char* name;
    int kind;
    KeyItem item;
    int page;  // -1: the editor is hidden
    std::function<void()> check;
  };
  // Wheel data 0x25 shows delay 2 from the high nibble and speed 5 from the low nibble. 0xFD,
  // which is -3 as a signed byte, shows count 3 in direction 1. Swing 0x83 is 0x80 plus count 3,
  // in direction 1. Type 0x70 shows its second data byte as the repeat mode, while 0x71 selects
  // mode 4 and shows the count in the cycle edit.
  const std::vector<Case> cases = {
      {"the default", 2, middle, 0, [] {}},
      {"a DPI item on the mouse", 2, Item(0x13, 2, 0), 4,
       [&] { EXPECT_EQ(Selection("keyset_mousedpi_combo"), 1); }},
      {"a DPI item on the keyboard hides the editor", 1, Item(0x13, 2, 0), -1, [] {}},
      {"a gun item on the keyboard hides the editor", 1, Item(0x72, 1, 0), -1, [] {}},
      {"a gun item on the mouse", 2, Item(0x72, 1, 0), 10,
       [&] { EXPECT_EQ(Selection("keyset_gunkey_combo"), 1); }},
      {"wheel 3 in direction 1", 2, Item(0x12, 0x25, 0xFD), 3,
       [&] {
         EXPECT_EQ(TextOf("keyset_mousewheel_num_edit"), "3");
         EXPECT_EQ(TextOf("keyset_mousewheel_delay_edit"), "2");
         EXPECT_EQ(TextOf("keyset_mousewheel_speed_edit"), "5");
         EXPECT_EQ(Selection("keyset_mousewheel_combo"), 1);
       }},
      {"swing 3 in direction 1", 2, Item(0x11, 0x00, 0x83), 2,
       [&] {
         EXPECT_EQ(TextOf("keyset_mouseswing_num_edit"), "3");
         EXPECT_EQ(Selection("keyset_mouseswing_combo"), 1);
       }},
      {"macro 1, repeat mode 3", 2, Item(0x70, 1, 3), 9,
       [&] {
         EXPECT_EQ(Selection("keyset_macro_combo"), 1);
         EXPECT_EQ(Selection("keyset_macro_over_combo"), 3);
         EXPECT_FALSE(Shown("keyset_macro_cycle_layout"));
       }},
      {"a macro index equal to the list's length selects nothing", 2, Item(0x70, 2, 1), 9,
       [&] {
         // Index 2 in a two-entry list is past the end, so neither macro combo is selected.
         EXPECT_EQ(Selection("keyset_macro_combo"), -1);
         EXPECT_EQ(Selection("keyset_macro_over_combo"), -1);
       }},
      {"macro 1 nine times", 1, Item(0x71, 1, 9), 9,
       [&] {
         EXPECT_EQ(Selection("keyset_macro_combo"), 1);
         EXPECT_EQ(Selection("keyset_macro_over_combo"), 4);
         EXPECT_TRUE(Shown("keyset_macro_cycle_layout"));
         EXPECT_EQ(TextOf("keyset_macro_cycle_edit"), "9");
       }},
      {"Ctrl+C shows Ctrl and C", 1, Item(0x20, 0x01, 0x06), 6,
       [&] {
         EXPECT_EQ(panel_->GetModifierOption(), 1);
         EXPECT_EQ(TextOf("keyset_keyboard_text_edit"),
                   CResourceManager::GetInstance().GetText("keyboard_key_C"));
       }},
      {"two modifiers show none and the key", 1, Item(0x20, 0x03, 0x04), 6,
       [&] {
         // Two modifier bits at once select no modifier option; only the key is shown.
         EXPECT_EQ(panel_->GetModifierOption(), 0);
         EXPECT_EQ(TextOf("keyset_keyboard_text_edit"),
                   CResourceManager::GetInstance().GetText("keyboard_key_A"));
       }},
      {"a special key has no page", 1, Item(0xA0, 0x01, 0), -1, [] {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panel_->SetDeviceKind(c.kind);
    // Setting the opposite first makes the check below prove that ShowKeyItems itself shows or
    // hides the editor.
    panel_->ShowEditor(c.page < 0);  // the opposite of what is expected
    panel_->ShowKeyItems(c.item, middle);
    EXPECT_EQ(Shown("keyset_layout"), c.page >= 0);
    if (c.page >= 0) {
      EXPECT_EQ(panel_->SelectedPage(), c.page);
      // The tab layout must show the same page the panel reports.
      EXPECT_EQ(Find<CTabLayoutUI>("function_switch_tablayout")->GetCurSel(), c.page);
    }
    c.check();
  }
}

TEST_P(KeySetControl, TheControlsBuildTheItem) {
  panel_->SetDeviceKind(2);
  panel_->FillMacroList({L"one", L"two", L"three"});
  const KeyItem middle = Item(0x10, 0x04, 0);
  struct Case {
    const char* name;
    int page;
    std::function<void()> fill;
    KeyItem expected;
  };
  // Entered numbers keep only their low byte or nibble: interval 300 becomes 44 and count 257
  // becomes 1. Wheel delay 18 keeps 2 in the high nibble beside speed 5, and a downward count of 3
  // is stored as 0xFD. Swing count 0 is raised to 1, and unparsable delay and speed give 0.
  const std::vector<Case> cases = {
      {"fire 300 and 257 keep their low bytes", 5,
       [&] { Type("keyset_mousefire_interval_edit", "300"), Type("keyset_mousefire_num_edit", "257"); },
       Item(0x14, 44, 1)},
      {"wheel 3 down, delay 18 and speed 5", 3,
       [&] {
         Type("keyset_mousewheel_num_edit", "3"), Type("keyset_mousewheel_delay_edit", "18");
         Type("keyset_mousewheel_speed_edit", "5"), Find<CComboUI>("keyset_mousewheel_combo")->SelectItem(1);
       },
       Item(0x12, 0x25, 0xFD)},
      {"swing count 0 is held to 1", 2,
       [&] {
         Type("keyset_mouseswing_num_edit", "0"), Type("keyset_mouseswing_delay_edit", "x");
         Type("keyset_mouseswing_speed_edit", ""), Find<CComboUI>("keyset_mouseswing_combo")->SelectItem(1);
       },
       Item(0x11, 0, 0x81)},
      {"macro 2 repeated 5 times", 9,
       [&] {
         // Repeat item 4 with a cycle count builds type 0x71, with the macro index and count as
         // the data bytes.
         Find<CComboUI>("keyset_macro_combo")->SelectItem(2),
             Find<CComboUI>("keyset_macro_over_combo")->SelectItem(4);
         Type("keyset_macro_cycle_edit", "5");
       },
       Item(0x71, 2, 5)},
      {"a media key without selection gives the default", 7,
       [&] { Find<CComboUI>("keyset_media_combo")->SelectItem(-1); }, middle},
      {"play/pause", 7, [&] { Find<CComboUI>("keyset_media_combo")->SelectItem(1); }, Item(0x30, 0xCD, 0)},
      {"Ctrl+minus", 11, [&] { Find<CComboUI>("keyset_combokey_combo")->SelectItem(9); },
       Item(0x20, 0x01, 0x2D)},
      {"Alt with the shown key", 6, [&] { panel_->SetModifierOption(3); }, Item(0x20, 0x04, 0x06)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from the same current item, key 0x06 with no modifier. The Alt case keeps
    // that key and adds modifier 0x04 for option 3.
    panel_->ShowKeyItems(Item(0x20, 0, 0x06), middle);  // "C" as the current item
    OnPage(c.page);
    c.fill();
    // BuildKeyItem returns the built item together with the defaults it was shown with, and it
    // also stores the built item as the panel's current item.
    const auto [current, defaults] = panel_->BuildKeyItem();
    EXPECT_EQ(PackKeyItem(current), PackKeyItem(c.expected));
    EXPECT_EQ(PackKeyItem(panel_->CurrentItem()), PackKeyItem(c.expected)) << "stored as the current item";
    EXPECT_EQ(PackKeyItem(defaults), PackKeyItem(middle));
  }
}

TEST_P(KeySetControl, MacroEntriesAndKeyButtons) {
  panel_->FillMacroList({L"one"});
  panel_->AppendMacroName("two");
  // Renaming changes an entry's text in place. An empty name is ignored, and removing index -1 is
  // ignored, so the count stays 2.
  panel_->RenameMacroAt(0, "first");
  panel_->RenameMacroAt(1, "");  // ignored
  panel_->RemoveMacroAt(-1);     // ignored
  auto* macros = Find<CComboUI>("keyset_macro_combo");
  ASSERT_EQ(macros->GetCount(), 2);
  EXPECT_EQ(macros->itemText(0), "first");
  EXPECT_EQ(macros->itemText(1), "two");
  // Removing an entry moves later ones up, so "two" becomes item 0.
  panel_->RemoveMacroAt(0);
  ASSERT_EQ(macros->GetCount(), 1);
  EXPECT_EQ(macros->itemText(0), "two");

  // Turning the buttons back on after off checks that they re-enable; the default button stays
  // enabled throughout.
  for (bool on : {true, false, true}) {
    panel_->SetKeyButtonsEnabled(on);
    for (const char* name : {"key_butt_keysave", "key_butt_keycancel", "key_butt_prosave"})
      EXPECT_EQ(Find(name)->IsEnabled(), on) << name;
    EXPECT_TRUE(Find("key_butt_keydefalut")->IsEnabled());
  }
}

// Every test runs once on each card. The paths go to the builder with their backslashes as
// written.
INSTANTIATE_TEST_SUITE_P(MouseAndKeyboardCards, KeySetControl,
                         testing::Values("XML\\DeviceXml\\mousedevice.xml",
                                         "XML\\DeviceXml\\keyboarddevice.xml"));

}  // namespace
}  // namespace korvath
