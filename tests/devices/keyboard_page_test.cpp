// The keyboard page's accessors on the shipped layout, without a device:
// which control each one sets, how codes outside the options are shown, the
// delay label's text, and that a page without those controls ignores them.
#include "devices/pages/keyboard_page.h"

#include <gtest/gtest.h>

#include <memory>

#include "controls/device_picture.h"
#include "devices/catalogue.h"
#include "devices/pages/device_classes.h"
#include "ui/controls.h"
#include "ui/dialog_builder.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"

namespace korvath {
namespace {

// The builder asks this callback for each layout class name; a device picture control is tried
// first, then a device object.
class DeviceLayoutCallback : public IDialogBuilderCallback {
 public:
  CControlUI* CreateControl(const QString& className) override {
    if (CControlUI* control = CreateDevicePictureControl(className)) return control;
    return CreateDeviceObject(className);
  }
};

struct PageDeleter {
  // The page is deleted through its QWidget base, as SetUp does with GetWidget() for a root of
  // another class.
  void operator()(CMorvanixKeyboardDevice* page) const { delete static_cast<QWidget*>(page); }
};
using PagePtr = std::unique_ptr<CMorvanixKeyboardDevice, PageDeleter>;

class KeyboardPage : public testing::Test {
 protected:
  void SetUp() override {
    CResourceManager& resources = CResourceManager::GetInstance();
    // The resource manager is one shared instance, so its state is released before each test loads
    // the skin and the English texts.
    resources.Release();
    resources.SetSkinPath(QString(KORVATH_SOURCE_SKIN));
    ASSERT_TRUE(resources.LoadResource("res.xml"));
    ASSERT_TRUE(resources.LoadLanguage("language/en.xml"));
    DeviceLayoutCallback callback;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(DeviceLayoutTable()[kKeyboardRow].deviceLayout, &callback);
    auto* made = dynamic_cast<CMorvanixKeyboardDevice*>(root);
    // A root that is not the keyboard page is freed here, before the assertion below ends the
    // setup.
    if (!made && root) delete root->GetWidget();
    page_.reset(made);
    ASSERT_NE(page_, nullptr);
    // The page is configured from the keyboard row before its panel is initialised.
    page_->ConfigureFromRow(kKeyboardRow);
    page_->InitDevicePanel();
  }
  COptionUI* Option(const QString& name) {
    // Null when no sub-control has the name or it is not an option.
    return dynamic_cast<COptionUI*>(CPaintManagerUI::FindSubControlByName(page_.get(), name));
  }
  // The option of a four-option family that is selected; -1 for none, -2 for several.
  int SelectedOf(const char* prefix) {
    int selected = -1;
    // The -2 result shows when more than one option of the family is selected.
    for (int k = 0; k < 4; ++k)
      if (COptionUI* option = Option(QString(prefix) + QString::number(k)); option && option->IsSelected())
        selected = selected == -1 ? k : -2;
    return selected;
  }
  // A language text; a missing one fails the test (the resources would
  // answer with the id itself).
  static QString Text(const char* id) {
    const QString text = CResourceManager::GetInstance().GetText(id);
    // The resources answer a missing id with the id itself, so an equal answer means the text is
    // missing.
    EXPECT_NE(text, QString(id)) << "no text " << id;
    return text;
  }

  PagePtr page_;
};

TEST_F(KeyboardPage, CodesOutsideTheOptionsShowOptionZero) {
  struct Case {
    int code;
    int option;
    const char* millis;
  };
  // Codes 0 to 3 select their own option, with 250, 500, 750 or 1000 ms in the label. Any other
  // code (4, -1, 255) shows option 0 and 250 ms.
  for (const Case& c : {Case{2, 2, "750"}, Case{0, 0, "250"}, Case{3, 3, "1000"}, Case{4, 0, "250"},
                        Case{-1, 0, "250"}, Case{255, 0, "250"}, Case{1, 1, "500"}}) {
    SCOPED_TRACE(testing::Message() << "code " << c.code);
    page_->SetPollingRate(c.code);
    EXPECT_EQ(SelectedOf("polling_rate_option_"), c.option);
    page_->SetRepeatDelay(c.code);
    EXPECT_EQ(SelectedOf("repeat_delay_check_"), c.option);
    EXPECT_EQ(CPaintManagerUI::FindSubControlByName(page_.get(), "repeat_delay_time_label1")->GetText(),
              Text("Repeat_Delay_Time") + c.millis + "ms");
  }
}

TEST_F(KeyboardPage, FlagsRateAndTestBoxReachTheirControls) {
  struct Case {
    const char* name;
    // Member pointers let one loop run each flag's setter and getter on the same page.
    void (CMorvanixKeyboardDevice::*set)(bool);
    bool (CMorvanixKeyboardDevice::*get)();
  };
  const Case cases[] = {
      {"winlockflag_option", &CMorvanixKeyboardDevice::SetWinLock, &CMorvanixKeyboardDevice::GetWinLock},
      {"wflag_option", &CMorvanixKeyboardDevice::SetWFlag, &CMorvanixKeyboardDevice::GetWFlag},
      {"6flag_option", &CMorvanixKeyboardDevice::SetKey6Flag, &CMorvanixKeyboardDevice::GetKey6Flag},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    COptionUI* option = Option(c.name);
    ASSERT_NE(option, nullptr);
    for (bool on : {true, false}) {
      (page_.get()->*c.set)(on);
      EXPECT_EQ(option->IsSelected(), on);
      EXPECT_EQ((page_.get()->*c.get)(), on);
    }
    // The other flags are left alone.
    (page_.get()->*c.set)(true);
    for (const Case& other : cases) {
      if (&other != &c) {
        // Only the flag just set is selected; its setter must not touch the other two options.
        EXPECT_FALSE(Option(other.name)->IsSelected()) << other.name;
      }
    }
    (page_.get()->*c.set)(false);
  }
  page_->SetRepeatRate(9);
  EXPECT_EQ(page_->GetRepeatRate(), 9);
  auto* box =
      dynamic_cast<CEditUI*>(CPaintManagerUI::FindSubControlByName(page_.get(), "repeat_input_richedit"));
  ASSERT_NE(box, nullptr);
  box->SetText("typed");
  // The reset replaces whatever is in the box with the language's Repeat_input_text.
  page_->ResetRepeatInput();
  EXPECT_EQ(box->GetText(), Text("Repeat_input_text"));
}

// Assistive technology reads a name and a description for each control:
// the language's acc_/accdesc_ texts, or the control's own text.
TEST_F(KeyboardPage, ControlsHaveAccessibleNamesAndDescriptions) {
  struct Case {
    const char* control;
    const char* name;         // text id, or null: the control's own text
    const char* description;  // text id
  };
  const Case cases[] = {
      {"repeat_rate_slider", "acc_repeat_rate_slider", nullptr},
      {"repeat_input_richedit", "acc_repeat_input_richedit", nullptr},
      {"repeat_delay_check_2", nullptr, "accdesc_repeat_delay_check"},
      {"polling_rate_option_3", nullptr, "accdesc_polling_rate_option"},
      {"winlockflag_option", nullptr, "accdesc_winlockflag_option"},
      {"wflag_option", nullptr, "accdesc_wflag_option"},
      {"6flag_option", nullptr, "accdesc_6flag_option"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    CControlUI* control = CPaintManagerUI::FindSubControlByName(page_.get(), c.control);
    ASSERT_NE(control, nullptr);
    const QString name = control->GetWidget()->accessibleName();
    EXPECT_FALSE(name.isEmpty());
    if (c.name) {
      EXPECT_EQ(name, Text(c.name));
    } else if (!dynamic_cast<CEditUI*>(control)) {
      EXPECT_EQ(name, control->GetText());
    }
    if (c.description) {
      EXPECT_EQ(control->GetWidget()->accessibleDescription(), Text(c.description));
    }
  }
}

TEST(KeyboardPageWithoutControls, AccessorsDoNothing) {
  // Built without a layout, the page has none of these controls: every setter must do nothing, and
  // every getter returns 0 or false.
  PagePtr page(new CMorvanixKeyboardDevice);
  page->SetPollingRate(2);
  page->SetRepeatDelay(2);
  page->SetRepeatRate(5);
  page->SetWinLock(true);
  page->SetWFlag(true);
  page->SetKey6Flag(true);
  page->ResetRepeatInput();
  page->SetFunctionMode(2);
  EXPECT_EQ(page->GetRepeatRate(), 0);
  EXPECT_FALSE(page->GetWinLock());
  EXPECT_FALSE(page->GetWFlag());
  EXPECT_FALSE(page->GetKey6Flag());
}

}  // namespace
}  // namespace korvath
