// The device picture controls on a small picture layout: drag selection,
// double click, and how a light button paints its zone colour.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "controls/device_picture.h"
#include "support/scratch.h"
#include "ui/recording_window.h"
#include "ui/ui_driver.h"

namespace korvath {
namespace {

// A recording window laid out from XML/picture.xml; device picture names are made by
// CreateDevicePictureControl and all others by the recording window.
class PictureWindow : public test::RecordingWindow {
 public:
  PictureWindow() : RecordingWindow("XML/picture.xml") {}
  CControlUI* CreateControl(const QString& className) override {
    if (CControlUI* control = CreateDevicePictureControl(className)) return control;
    return RecordingWindow::CreateControl(className);
  }
};

void SendMouse(QWidget* widget, QEvent::Type type, QPoint at) {
  // Left is held for press and move and let go on release; moves carry no triggering button, so a
  // move reads as a drag with the button down.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

// A PNG of `size` whose pixels come from `colour` (x, y) -> ARGB.
std::string WriteImage(const test::ScratchDir& dir, const std::string& name, QSize size,
                       const std::function<QRgb(int, int)>& colour) {
  QImage image(size, QImage::Format_ARGB32);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) image.setPixel(x, y, colour(x, y));
  const std::string path = (dir.path() / name).string();
  EXPECT_TRUE(image.save(QString::fromStdString(path)));
  return path;
}

class DevicePicture : public testing::Test {
 protected:
  void SetUp() override {
    // The resource manager is shared across tests, so it is released before the test skin is set
    // and the window created.
    CResourceManager::GetInstance().Release();
    CResourceManager::GetInstance().SetSkinPath(QString(KORVATH_TEST_SKIN));
    ASSERT_TRUE(window.Create(nullptr, "picture"));
    window.ShowWindow(true, false);
    UiDriver::ProcessEvents();
    // The panel is the surface that is dragged over; the four buttons are looked up once and kept
    // by name for Selection().
    panel = dynamic_cast<CSelectPanelUI*>(window.FindControl("device_key_light"));
    ASSERT_NE(panel, nullptr);
    for (const char* name : {"key_0", "key_1", "light_0", "light_1"}) {
      buttons[name] = dynamic_cast<CDeviceKeyButtonUI*>(window.FindControl(name));
      ASSERT_NE(buttons[name], nullptr) << name;
    }
    // Notes from building and showing the window are dropped, so each test sees only its own.
    window.notes.clear();
  }

  // The panel sees a move to the midpoint before the move to the end, then the release at the end
  // point.
  void Drag(QPoint from, QPoint to) {
    SendMouse(panel, QEvent::MouseButtonPress, from);
    SendMouse(panel, QEvent::MouseMove, (from + to) / 2);
    SendMouse(panel, QEvent::MouseMove, to);
    SendMouse(panel, QEvent::MouseButtonRelease, to);
  }
  std::map<std::string, bool> Selection() {
    std::map<std::string, bool> flags;
    for (auto& [name, button] : buttons) flags[name] = button->IsSelected();
    return flags;
  }
  // Grabs the whole window from its root control's widget, so positions are in window coordinates.
  QImage Render() { return window.GetRoot()->GetWidget()->grab().toImage(); }

  PictureWindow window;
  CSelectPanelUI* panel = nullptr;
  std::map<std::string, CDeviceKeyButtonUI*> buttons;
};

TEST_F(DevicePicture, ControlsReportTheirLayoutNames) {
  EXPECT_EQ(panel->GetClass(), "SelectPanel");
  EXPECT_EQ(buttons["key_0"]->GetClass(), "DeviceKeyButton");
  CControlUI* made = CreateDevicePictureControl("CDeviceKeyButtonUI");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetClass(), "DeviceKeyButton");
  delete made->GetWidget();
  EXPECT_EQ(CreateDevicePictureControl("Button"), nullptr);
  // As built: light not shown, key-set image hidden, nothing selected.
  CDeviceKeyButtonUI* key = buttons["key_0"];
  EXPECT_FALSE(key->IsLightShown());
  // As built, the light has colour 255 and intensity 200 even though it is not shown.
  EXPECT_EQ(key->GetLightColour(), 255u);
  EXPECT_EQ(key->GetLightIntensity(), 200u);
  EXPECT_TRUE(key->IsKeysetImageHidden());
  EXPECT_FALSE(key->IsSelected());
  EXPECT_TRUE(key->SetAttribute("gmnametextcolor", "#00FF00"));
  EXPECT_TRUE(key->SetAttribute("lightimage", "a.png"));
  EXPECT_EQ(key->GetLightImage(), "a.png");
}

TEST_F(DevicePicture, DragSelectsTheButtonsItMeetsInEveryDirection) {
  // The rectangle from (5,5) to (160,55) meets both key buttons and the
  // label, not the light buttons below y = 60.
  const std::map<std::string, bool> expected = {
      {"key_0", true}, {"key_1", true}, {"light_0", false}, {"light_1", false}};
  const std::pair<QPoint, QPoint> drags[] = {
      {{5, 5}, {160, 55}}, {{160, 55}, {5, 5}}, {{5, 55}, {160, 5}}, {{160, 5}, {5, 55}}};
  for (const auto& [from, to] : drags) {
    // Only light_1 starts selected, and it must be cleared, because it lies outside the rectangle.
    for (auto& [name, button] : buttons) button->SetSelected(name == "light_1");
    window.notes.clear();
    Drag(from, to);
    EXPECT_EQ(Selection(), expected) << from.x() << "," << from.y();
    // There must be exactly one click_select_end, and it must come from the panel.
    EXPECT_EQ(window.Of("click_select_end"), QStringList{"device_key_light"});
    EXPECT_EQ(panel->GetSelectionRect(), QRect(5, 5, 155, 50));
    EXPECT_FALSE(panel->IsPressed());
    EXPECT_FALSE(panel->IsDragging());
  }
}

TEST_F(DevicePicture, PressAndReleaseWithoutMovingSelectsNothing) {
  buttons["light_0"]->SetSelected(true);
  SendMouse(panel, QEvent::MouseButtonPress, {5, 5});
  SendMouse(panel, QEvent::MouseMove, {5, 5});  // a move that goes nowhere
  SendMouse(panel, QEvent::MouseButtonRelease, {5, 5});
  // Without movement no selection pass runs: there is no click_select_end, the earlier selection
  // is kept and nothing new is selected.
  EXPECT_TRUE(window.Of("click_select_end").isEmpty());
  EXPECT_TRUE(buttons["light_0"]->IsSelected());
  EXPECT_FALSE(buttons["key_0"]->IsSelected());

  // A disabled panel arms no drag.
  panel->SetEnabled(false);
  // The handlers are called directly, with no mouse events, and still select nothing while the
  // panel is disabled.
  panel->ButtonDown({5, 5});
  panel->MouseMove({160, 55});
  panel->ButtonUp({160, 55});
  EXPECT_TRUE(window.Of("click_select_end").isEmpty());
  EXPECT_FALSE(buttons["key_0"]->IsSelected());
}

TEST_F(DevicePicture, ALineThinDragMeetsNothing) {
  for (auto& [name, button] : buttons) button->SetSelected(true);
  // The drag from (5, 30) to (160, 30) has zero height, so its rectangle meets no button; it still
  // ends with one click_select_end and clears every earlier selection.
  Drag({5, 30}, {160, 30});
  EXPECT_EQ(window.Of("click_select_end").size(), 1);
  for (auto& [name, selected] : Selection()) EXPECT_FALSE(selected) << name;
}

TEST_F(DevicePicture, DoubleClickSendsDbclickOnlyInsideAnEnabledButton) {
  UiDriver driver(&window);
  ASSERT_TRUE(driver.DoubleClick("key_1"));
  EXPECT_EQ(window.Of("dbclick"), QStringList{"key_1"});
  // A click still goes the button's usual way.
  ASSERT_TRUE(driver.Click("key_1"));
  EXPECT_EQ(window.Of("click"), QStringList{"key_1"});

  window.notes.clear();
  // DoubleClickAt takes a point in the button's own coordinates; (100, 100) lies outside its 40 x
  // 40, so it returns false.
  EXPECT_FALSE(buttons["key_0"]->DoubleClickAt({100, 100}));  // outside its 40 x 40
  buttons["key_0"]->SetEnabled(false);
  // A point inside is refused too while the button is disabled, and neither call sends dbclick.
  EXPECT_FALSE(buttons["key_0"]->DoubleClickAt({5, 5}));
  EXPECT_TRUE(window.Of("dbclick").isEmpty());
}

TEST_F(DevicePicture, ALightButtonShowsItsZoneColourInTheLightImageShape) {
  test::ScratchDir dir;
  // Opaque white disc of radius 12 in a transparent 40 x 40 square.
  const std::string light = WriteImage(dir, "light.png", {40, 40}, [](int x, int y) {
    const int dx = x - 20, dy = y - 20;
    return dx * dx + dy * dy <= 144 ? qRgba(255, 255, 255, 255) : qRgba(0, 0, 0, 0);
  });
  // A key-set mark: opaque blue over the top-left 10 x 10.
  const std::string keyset = WriteImage(dir, "keyset.png", {40, 40}, [](int x, int y) {
    return x < 10 && y < 10 ? qRgba(0, 0, 255, 255) : qRgba(0, 0, 0, 0);
  });
  // Both light buttons get the disc as their light shape and the square as their key-set mark.
  for (const char* name : {"light_0", "light_1"}) {
    buttons[name]->SetAttribute("lightimage", QString::fromStdString(light));
    buttons[name]->SetAttribute("keysetimage", QString::fromStdString(keyset));
  }
  buttons["light_0"]->SetLightShown(0x00FF00, 255, true);  // green, full intensity
  buttons["light_1"]->SetLightShown(0x0000FF, 128, true);  // red, half intensity

  QImage image = Render();
  // Centres: light_0 at (30,80), light_1 at (80,80); corners stay the black panel.
  EXPECT_EQ(QColor(image.pixel(30, 80)), QColor(0, 255, 0));
  const QColor half(image.pixel(80, 80));
  // 0x0000FF comes out red, so the low byte is red; intensity 128 gives about half of 255,
  // allowing 8 either way.
  EXPECT_NEAR(half.red(), 128, 8);
  EXPECT_EQ(half.green(), 0);
  EXPECT_EQ(half.blue(), 0);
  // (12, 62) is 18 pixels from light_0's centre on each axis, outside the disc, so the black panel
  // shows there.
  EXPECT_EQ(QColor(image.pixel(12, 62)), QColor(0, 0, 0));
  EXPECT_EQ(QColor(image.pixel(14, 64)), QColor(0, 0, 0));  // inside the key-set square, hidden

  // Unhidden, the key-set image goes over the light; a hidden light shows nothing.
  buttons["light_0"]->SetKeysetImageHidden(false);
  buttons["light_1"]->SetLightShown(0x0000FF, 128, false);
  image = Render();
  // Now shown, the blue key-set square covers its corner of light_0.
  EXPECT_EQ(QColor(image.pixel(14, 64)), QColor(0, 0, 255));
  EXPECT_EQ(QColor(image.pixel(30, 80)), QColor(0, 255, 0));
  // With its light hidden, light_1's centre shows the black panel.
  EXPECT_EQ(QColor(image.pixel(80, 80)), QColor(0, 0, 0));
}

}  // namespace
}  // namespace korvath
