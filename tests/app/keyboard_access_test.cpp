// Keyboard use and assistive technology on the mouse page, end to end: the
// main window with its real skin against the emulated mouse, driven by key
// presses sent to the focused control, as a keyboard user drives it.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>

#include "app/emulated_window.h"
#include "devices/pages/mouse_page.h"
#include "emulator/emulator.h"
#include "ui/controls.h"
#include "ui/ui_driver.h"
#include "windows/color_select_wnd.h"

namespace korvath {
namespace {

using emu::Model;
using emu::Product;

class KeyboardAccess : public test::EmulatedWindowTest {
 protected:
  void SetUp() override {
    EmulatedWindowTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    driver_ = std::make_unique<UiDriver>(window.get());
    mouse_ = dynamic_cast<CMorvanixMouseDevice*>(strip->Mice().at(0));
    ASSERT_NE(mouse_, nullptr);
    ASSERT_TRUE(emulator.Plug(Product::kMouse));
    ASSERT_TRUE(WaitFor([&] {
      return strip->SelectedDevice() == mouse_ && mouse_->GetStageList().size() == 5 && window->isVisible();
    }));
  }
  // A key press and release on the control that has the focus (the window
  // when none has it yet).
  void Press(int key) {
    QWidget* target = window->focusWidget() ? window->focusWidget() : window.get();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? " " : "");
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
    UiDriver::ProcessEvents(5);
  }
  QString Focused() const { return window->focusWidget() ? window->focusWidget()->objectName() : QString(); }
  // Presses Tab until the control `name` has the focus; false when a whole
  // round of the focus chain did not reach it.
  bool TabTo(const QString& name) {
    QStringList seen;
    for (int i = 0; i < 500 && Focused() != name; ++i) {
      Press(Qt::Key_Tab);
      if (seen.contains(Focused()) && seen.size() > 1 && Focused() == seen.first()) return false;
      seen << Focused();
    }
    return Focused() == name;
  }
  int ActiveStageInTheMouse() {
    const emu::MemoryImage m = emulator.Memory(Model::kMouse);
    return m.settings[12];
  }
  COptionUI* Option(const char* name) { return driver_->FindAs<COptionUI>(name); }

  std::unique_ptr<UiDriver> driver_;
  CMorvanixMouseDevice* mouse_ = nullptr;
};

TEST_F(KeyboardAccess, TabReachesTheDpiTabSpaceOpensItAndArrowsChangeTheStage) {
  ASSERT_FALSE(Option("cursor_Op_tab")->IsSelected());
  ASSERT_TRUE(TabTo("cursor_Op_tab")) << "the DPI tab is in the focus chain";
  Press(Qt::Key_Space);
  EXPECT_TRUE(Option("cursor_Op_tab")->IsSelected());
  EXPECT_TRUE(driver_->Find("mouse_dpi_layout")->GetWidget()->isVisible()) << "the DPI page opened";

  // The stage options: the selected one, then the arrows.
  int stage = -1;
  for (int i = 0; i < 5; ++i)
    if (Option(("DPI_select_check_" + std::to_string(i)).c_str())->IsSelected()) stage = i;
  ASSERT_GE(stage, 0);
  const QString current = QString("DPI_select_check_%1").arg(stage);
  ASSERT_TRUE(TabTo(current));
  // Enabled stages only; the first stages of the factory profile are on.
  Press(stage == 4 ? Qt::Key_Left : Qt::Key_Right);
  const int next = stage == 4 ? 3 : stage + 1;
  const QString moved = QString("DPI_select_check_%1").arg(next);
  EXPECT_EQ(Focused(), moved) << "the focus moves with the selection";
  EXPECT_TRUE(Option(moved.toUtf8().constData())->IsSelected());
  EXPECT_FALSE(Option(current.toUtf8().constData())->IsSelected());
  EXPECT_TRUE(WaitFor([&] { return ActiveStageInTheMouse() == next; })) << "the mouse got the new stage";

  Press(stage == 4 ? Qt::Key_Down : Qt::Key_Up);
  EXPECT_EQ(Focused(), current);
  EXPECT_TRUE(WaitFor([&] { return ActiveStageInTheMouse() == stage; }));

  // Enter activates a plain button as a click does: the stage's colour
  // swatch opens the palette dialog, whose choice becomes the stage's colour.
  const uint32_t colour = mouse_->GetStageColour(0);
  const uint32_t other = colour == 0x00FFFFu ? 0xFF00FFu : 0x00FFFFu;
  bool opened = false;
  CColorSelectWnd::SetShownHook([&](CColorSelectWnd& dialog) {
    opened = true;
    UiDriver driver(&dialog);
    ASSERT_TRUE(driver.PickColor("Pallet", other));
    ASSERT_TRUE(driver.Click("okbtn"));
  });
  ASSERT_TRUE(TabTo("DPI_color_option_0"));
  Press(Qt::Key_Return);
  CColorSelectWnd::SetShownHook({});
  EXPECT_TRUE(opened);
  EXPECT_EQ(mouse_->GetStageColour(0), other);
}

TEST_F(KeyboardAccess, ASliderMovesWithTheArrowKeys) {
  ASSERT_TRUE(driver_->Click("cursor_Op_tab"));
  auto* slider = driver_->FindAs<CSliderUI>("DPI_slider_1");
  const int before = slider->GetValue();
  ASSERT_TRUE(TabTo("DPI_slider_1"));
  Press(before < slider->GetMaxValue() ? Qt::Key_Right : Qt::Key_Left);
  EXPECT_NE(slider->GetValue(), before);
}

// Every control of the mouse page that takes the focus has a name for
// assistive technology, read through Qt's accessibility interface.
TEST_F(KeyboardAccess, EveryFocusableControlOfTheMousePageHasAnAccessibleName) {
  CControlUI* page = driver_->Find("mouse_device_page");
  ASSERT_NE(page, nullptr);
  int checked = 0;
  QStringList unnamed;
  CPaintManagerUI::FindIf(page, [&](CControlUI* control) {
    QWidget* widget = control->GetWidget();
    if (!(widget->focusPolicy() & Qt::TabFocus)) return false;
    ++checked;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    if (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty())
      unnamed << control->GetName() + " (" + control->GetClass() + ")";
    return false;
  });
  EXPECT_GT(checked, 40) << "the page's buttons, options, sliders and edits";
  EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(", ").toStdString();

  struct Case {
    const char* control;
    const char* name;
  } cases[] = {
      {"cursor_Op_tab", "DPI"},
      {"DPI_select_check_0", "DPI stage 1"},
      {"DPI_slider_2", "DPI of stage 3"},
      {"DPI_edit_4", "DPI value of stage 5"},
      {"DPI_enable_check_1", "Use DPI stage 2"},
      {"DPI_color_option_3", "Colour of DPI stage 4"},
      {"key_0", "Key 1"},
      {"light_14", "Light 15"},
  };
  for (const Case& c : cases) {
    CControlUI* control = driver_->Find(c.control);
    ASSERT_NE(control, nullptr) << c.control;
    EXPECT_EQ(QAccessible::queryAccessibleInterface(control->GetWidget())->text(QAccessible::Name), c.name)
        << c.control;
  }
}

}  // namespace
}  // namespace korvath
