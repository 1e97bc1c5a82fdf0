// A device page built from a small fixture layout: which key and light
// buttons it binds, how it colours them, its tab pages and power part.
#include "devices/pages/device_page.h"

#include <gtest/gtest.h>

#include <QFile>
#include <memory>

#include "controls/device_picture.h"
#include "devices/pages/device_classes.h"
#include "devices/pages/mouse_page.h"
#include "ui/dialog_builder.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"

namespace korvath {
namespace {

// Builder callback for the fixture and shipped layouts: each element class name is offered to the
// device-picture factory first and reaches the device-object factory only when that returns null,
// so the picture controls win any name both might accept.
class DeviceLayoutCallback : public IDialogBuilderCallback {
 public:
  CControlUI* CreateControl(const QString& className) override {
    if (CControlUI* control = CreateDevicePictureControl(className)) return control;
    return CreateDeviceObject(className);
  }
};

struct PageDeleter {
  void operator()(CMorvanixUSBDevice* page) const { delete static_cast<QWidget*>(page); }
};
using PagePtr = std::unique_ptr<CMorvanixUSBDevice, PageDeleter>;

PagePtr BuildPage() {
  // The resource manager is one shared instance; releasing it and setting the fixture skin on
  // every build keeps each test from depending on what an earlier test loaded.
  CResourceManager::GetInstance().Release();
  CResourceManager::GetInstance().SetSkinPath(QString(KORVATH_DEVICES_TEST_SKIN));
  DeviceLayoutCallback callback;
  CDialogBuilder builder;
  // The layout path is resolved against the skin path set just above.
  CControlUI* root = builder.Create("XML\\DeviceXml\\testdevice.xml", &callback);
  auto* page = dynamic_cast<CMorvanixUSBDevice*>(root);
  // A root that is not a device page is freed here and a null pointer returned, so the caller's
  // null assertion fails without leaking the built tree; a null root needs nothing freed.
  if (!page && root) delete root->GetWidget();
  return PagePtr(page);
}

QString ParentName(CControlUI* control) {
  // Gives an empty name when the control or its parent is null, so a missing button fails the name
  // comparison instead of crashing.
  return control && control->GetParent() ? control->GetParent()->GetName() : QString();
}

TEST(DevicePage, TheLayoutRootNamesTheDeviceClass) {
  PagePtr page = BuildPage();
  ASSERT_NE(page, nullptr);
  // The fixture root is a mouse page, yet GetClass still reports the base class name checked on
  // the next line.
  EXPECT_NE(dynamic_cast<CMorvanixMouseDevice*>(page.get()), nullptr);
  EXPECT_EQ(page->GetClass(), "MorvanixUSBDevice");
  // The factory accepts the lowercase name with a leading "c" too, while "MorvanixMouse" without
  // "Device" makes nothing.
  for (const char* name :
       {"MorvanixKeyboardDevice", "cmorvanixmousepaddevice", "MorvanixHS6533Device", "MorvanixUSBDevice"}) {
    PagePtr made(CreateDeviceObject(name));
    EXPECT_NE(made, nullptr) << name;
  }
  EXPECT_EQ(CreateDeviceObject("MorvanixMouse"), nullptr);
  // The catalogue names each kind's class by its element name; the factory makes it.
  for (const KindTraits& kind : KindTraitsTable()) {
    PagePtr made(CreateDeviceObject(kind.elementName));
    ASSERT_NE(made, nullptr) << kind.elementName;
    const bool mouse = dynamic_cast<CMorvanixMouseDevice*>(made.get()) != nullptr;
    EXPECT_EQ(mouse, kind.family == DeviceFamily::kMouse) << kind.elementName;
  }
}

TEST(DevicePage, BindsKeyAndLightButtonsByNameAndNumber) {
  PagePtr page = BuildPage();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->ConfigureFromRow(kMouseRow));  // 11 keys, 15 LEDs
  // ConfigureFromRow must come first: the NoLayoutPath test shows InitDevicePanel without a
  // configured row ends with no keys, LEDs or buttons.
  page->InitDevicePanel();

  ASSERT_NE(page->GetSelectPanel(), nullptr);
  EXPECT_EQ(page->GetSelectPanel()->GetName(), "device_key_light");  // the page's own child
  // The page's picture panel first; a second panel further down adds what it alone has.
  ASSERT_NE(page->GetKeyButton(0), nullptr);
  // Buttons are sought in the page's own picture panel first; light 3 below sits in "inner_panel",
  // a second panel found further down.
  EXPECT_EQ(ParentName(page->GetKeyButton(0)), "device_key_light");
  ASSERT_NE(page->GetKeyButton(2), nullptr);
  EXPECT_EQ(page->GetKeyButton(2)->GetName(), "KEY_2");  // letter case does not matter
  EXPECT_NE(page->GetKeyButton(10), nullptr);
  EXPECT_EQ(page->GetKeyButton(1), nullptr);   // a plain button is no key button
  EXPECT_EQ(page->GetKeyButton(11), nullptr);  // beyond the key count
  ASSERT_NE(page->GetLightButton(3), nullptr);
  EXPECT_EQ(ParentName(page->GetLightButton(3)), "inner_panel");
  EXPECT_NE(page->GetLightButton(0), nullptr);
  EXPECT_NE(page->GetLightButton(14), nullptr);
  EXPECT_EQ(page->GetLightButton(1), nullptr);   // not a direct child of a panel
  EXPECT_EQ(page->GetLightButton(15), nullptr);  // beyond the LED count
  // The fixture has light buttons only for LEDs 0, 3 and 14, so every index between them stays
  // null.
  for (int i = 4; i < 14; ++i) EXPECT_EQ(page->GetLightButton(i), nullptr) << i;

  // Found light buttons and their LEDs start white at full intensity.
  for (int i : {0, 3, 14}) {
    CDeviceKeyButtonUI* light = page->GetLightButton(i);
    EXPECT_TRUE(light->IsLightShown()) << i;
    EXPECT_EQ(light->GetLightColour(), 0xFFFFFFu) << i;
    EXPECT_EQ(light->GetLightIntensity(), 255u) << i;
    // 0xFFFFFFFF in the 0xAABBGGRR layout is white (0xFFFFFF) with alpha 255, matching the
    // button's colour and intensity above.
    EXPECT_EQ(page->GetLedValue(i), 0xFFFFFFFFu) << i;
  }
  // LED 1 has no button and stays 0, so only LEDs that found a button start white.
  EXPECT_EQ(page->GetLedValue(1), 0u);
  // "light_0_1" belongs to another family: the key buttons stay as built.
  EXPECT_FALSE(page->GetKeyButton(0)->IsLightShown());
}

TEST(DevicePage, NoLayoutPathMeansNoButtons) {
  PagePtr page = BuildPage();
  ASSERT_NE(page, nullptr);
  // These counts are reset to 0 by InitDevicePanel when no row gave the page a layout path.
  page->SetKeyCount(11);
  page->SetLedCount(15);
  page->InitDevicePanel();
  EXPECT_EQ(page->GetKeyCount(), 0);
  EXPECT_EQ(page->GetLedCount(), 0);
  EXPECT_EQ(page->GetKeyButton(0), nullptr);
  EXPECT_EQ(page->GetLightButton(0), nullptr);
}

TEST(DevicePage, PushLedFrameColoursTheLightButtons) {
  PagePtr page = BuildPage();
  ASSERT_NE(page, nullptr);
  page->ConfigureFromRow(kMouseRow);
  page->InitDevicePanel();
  // PackLed(r, g, b, a): r 0, g 255, b 0 gives colour 0x00FF00 with intensity 128.
  page->SetLedValue(0, lighting::PackLed(0, 255, 0, 128));
  // r 1, g 2, b 3 packs as 0x030201, red in the low byte; an alpha of 0 still reaches the button
  // as intensity 0.
  page->SetLedValue(14, lighting::PackLed(1, 2, 3, 0));
  page->PushLedFrame();
  EXPECT_EQ(page->GetLightButton(0)->GetLightColour(), 0x00FF00u);
  EXPECT_EQ(page->GetLightButton(0)->GetLightIntensity(), 128u);
  EXPECT_EQ(page->GetLightButton(14)->GetLightColour(), 0x030201u);
  EXPECT_EQ(page->GetLightButton(14)->GetLightIntensity(), 0u);

  // While another program drives the lighting the buttons keep their colours.
  page->SetPcLighting(0);
  // With PC lighting set to 0, this red value is stored but PushLedFrame leaves the button at its
  // earlier green.
  page->SetLedValue(0, lighting::PackLed(255, 0, 0, 255));
  page->PushLedFrame();
  EXPECT_EQ(page->GetLightButton(0)->GetLightColour(), 0x00FF00u);
}

TEST(DevicePage, TheMousePaintsItsSecondLightsAndLogoFromTheLedValues) {
  PagePtr page = BuildPage();
  ASSERT_NE(page, nullptr);
  auto* mouse = dynamic_cast<CMorvanixMouseDevice*>(page.get());
  ASSERT_NE(mouse, nullptr);
  mouse->ConfigureFromRow(kMouseRow);  // 15 LEDs
  mouse->InitDevicePanel();
  // Looks the name up anywhere under the mouse page; the result is null when nothing matches or
  // the control is not a key button.
  const auto button = [&](const char* name) {
    return dynamic_cast<CDeviceKeyButtonUI*>(CPaintManagerUI::FindSubControlByName(mouse, name));
  };
  CDeviceKeyButtonUI* second1 = button("light_0_1");
  CDeviceKeyButtonUI* hidden2 = button("light_0_2");
  // Uppercase still finds "light_0_14", as lookup ignores letter case.
  CDeviceKeyButtonUI* second14 = button("LIGHT_0_14");
  CDeviceKeyButtonUI* beyond = button("light_0_15");
  CDeviceKeyButtonUI* logo = button("logo");
  ASSERT_TRUE(second1 && hidden2 && second14 && beyond && logo);
  // With no logo LED chosen otherwise, the logo mirrors LED 14.
  EXPECT_EQ(mouse->GetLogoLed(), 14) << "the logo shows the back LED";

  // LED words are 0xAABBGGRR; a button shows colour 0x00BBGGRR and the alpha as intensity.
  struct Led {
    int index;
    uint8_t r, g, b, a;
  } leds[] = {{1, 10, 20, 30, 40}, {2, 1, 1, 1, 1}, {14, 200, 100, 50, 250}};
  for (const Led& l : leds) mouse->SetLedValue(l.index, lighting::PackLed(l.r, l.g, l.b, l.a));
  // PushLedFrame and ShowLedValues must both paint the second lights and the logo identically.
  for (auto push : {&CMorvanixMouseDevice::PushLedFrame, &CMorvanixMouseDevice::ShowLedValues}) {
    (mouse->*push)();
    struct Case {
      const char* name;
      CDeviceKeyButtonUI* button;
      bool shown;
      uint32_t colour, intensity;
    } cases[] = {
        {"light_0_1", second1, true, 0x1E140Au, 40},    {"light_0_2 (hidden)", hidden2, false, 0, 0},
        {"light_0_14", second14, true, 0x3264C8u, 250}, {"light_0_15 (beyond the LEDs)", beyond, false, 0, 0},
        {"logo (LED 14)", logo, true, 0x3264C8u, 250},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(c.button->IsLightShown(), c.shown) << c.name;
      // Hidden buttons and those past the LED count are checked only for not being shown.
      if (!c.shown) continue;
      EXPECT_EQ(c.button->GetLightColour(), c.colour) << c.name;
      EXPECT_EQ(c.button->GetLightIntensity(), c.intensity) << c.name;
    }
  }
  // The logo follows the LED chosen for it; with none it keeps what it shows.
  mouse->SetLogoLed(1);
  mouse->ShowLedValues();
  EXPECT_EQ(logo->GetLightColour(), 0x1E140Au);
  EXPECT_EQ(logo->GetLightIntensity(), 40u);
  // A logo LED of -1 means none: the logo keeps LED 1's earlier colour while light_0_1 takes the
  // new 0x090909.
  mouse->SetLogoLed(-1);
  mouse->SetLedValue(1, lighting::PackLed(9, 9, 9, 9));
  mouse->ShowLedValues();
  EXPECT_EQ(logo->GetLightColour(), 0x1E140Au) << "no LED chosen: left alone";
  EXPECT_EQ(second1->GetLightColour(), 0x090909u) << "the second light still follows";
}

TEST(DevicePage, FunctionModeSelectsThePagesOfBothTabs) {
  PagePtr page = BuildPage();
  ASSERT_NE(page, nullptr);
  auto tab = [&](const char* name) {
    return dynamic_cast<CTabLayoutUI*>(CPaintManagerUI::FindSubControlByName(page.get(), name));
  };
  CTabLayoutUI* function = tab("device_function_switch");
  CTabLayoutUI* keyFunction = tab("device_key_function_switch");
  ASSERT_TRUE(function && keyFunction);

  // The function-mode-to-tab mapping comes from the bound interface, so BindInterface precedes
  // SetFunctionMode.
  InterfaceEntry mouse = InterfaceTable()[4];
  page->BindInterface(mouse);
  page->SetFunctionMode(4);  // the mouse's own page
  EXPECT_EQ(page->GetFunctionMode(), 4);
  EXPECT_EQ(function->GetCurSel(), 3);
  EXPECT_EQ(keyFunction->GetCurSel(), 0);
  // Mode 7 selects key page 2 and resets the function tab to 0; mode 5 then moves only the
  // function tab.
  page->SetFunctionMode(7);
  EXPECT_EQ(function->GetCurSel(), 0);
  EXPECT_EQ(keyFunction->GetCurSel(), 2);
  page->SetFunctionMode(5);  // function page only: the key page stays
  EXPECT_EQ(function->GetCurSel(), 2);
  EXPECT_EQ(keyFunction->GetCurSel(), 2);

  // The same mode 4 lands on key page 2 once the pad's interface is bound instead of the mouse's.
  page->BindInterface(InterfaceTable()[8]);  // the pad: mode 4 is a key page
  page->SetFunctionMode(4);
  EXPECT_EQ(function->GetCurSel(), 0);
  EXPECT_EQ(keyFunction->GetCurSel(), 2);
}

TEST(DevicePage, PowerPartFollowsTheShowsPowerFlag) {
  PagePtr page = BuildPage();
  ASSERT_NE(page, nullptr);
  auto* power = new CVerticalLayoutUI;
  auto* part = new CHorizontalLayoutUI;
  part->SetName("device_power_Layout");
  power->Add(part);
  // After Add the page owns the power panel, so the test never deletes it.
  page->Add(power);  // the page owns it from here

  page->ConfigureFromRow(kMousePadRow);
  // The pad row's flag is applied as the panel is set, hiding the part straight away.
  page->SetPowerPanel(power);
  EXPECT_TRUE(part->isHidden());
  page->SetShowsPower(true);
  EXPECT_FALSE(part->isHidden());
  page->SetShowsPower(false);
  EXPECT_TRUE(part->isHidden());
  // Reconfiguring applies the new row's flag to the panel already set, without calling
  // SetPowerPanel again.
  page->ConfigureFromRow(kMouseRow);  // the mouse shows its power
  EXPECT_FALSE(part->isHidden());
}

// The shipped page layouts give every device all its buttons.
TEST(DevicePage, ShippedLayoutsBindEveryKeyAndLight) {
  const QString skin = QString(KORVATH_SOURCE_SKIN);
  DeviceLayoutCallback callback;
  for (int row = 0; row < kDeviceLayoutRowCount; ++row) {
    const DeviceLayoutEntry& layout = DeviceLayoutTable()[static_cast<size_t>(row)];
    CResourceManager::GetInstance().Release();
    CResourceManager::GetInstance().SetSkinPath(skin);
    // GTEST_SKIP returns from the whole test, so a missing layout also leaves every later row
    // unchecked.
    if (!QFile::exists(CResourceManager::GetInstance().ResolvePath(layout.deviceLayout)))
      GTEST_SKIP() << "no shipped layout " << layout.deviceLayout;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(layout.deviceLayout, &callback);
    auto* made = dynamic_cast<CMorvanixUSBDevice*>(root);
    // Same cleanup as BuildPage for a root that is not a device page.
    if (!made && root) delete root->GetWidget();
    PagePtr page(made);
    ASSERT_NE(page, nullptr) << layout.deviceLayout;
    page->ConfigureFromRow(row);
    page->InitDevicePanel();
    EXPECT_NE(page->GetSelectPanel(), nullptr) << layout.deviceLayout;
    // Every key index below the row's key count, and every LED index below its LED count, must
    // bind a button.
    for (int i = 0; i < layout.keyCount; ++i)
      EXPECT_NE(page->GetKeyButton(i), nullptr) << layout.deviceLayout << " key " << i;
    for (int i = 0; i < layout.ledCount; ++i)
      EXPECT_NE(page->GetLightButton(i), nullptr) << layout.deviceLayout << " light " << i;
  }
}

}  // namespace
}  // namespace korvath
