// The power panel built from the shipped layout: how a power report shows
// (level, bar, charging picture, wireless logo, phone), what it leaves
// alone, and the device page handing a report over to it and the main window.
#include "controls/power_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <optional>
#include <vector>

#include "common/messages.h"
#include "devices/pages/device_page.h"
#include "ui/dialog_builder.h"
#include "ui/paint_manager.h"
#include "ui/recording_window.h"
#include "ui/ui_driver.h"

namespace korvath {
namespace {

// Resources for every test are read from the skin folder under the directory named by
// KORVATH_DATA_DIR, so that variable must point at the shipped data; the returned path already
// ends in a slash.
QString ShippedSkin() {
  return QString(qgetenv("KORVATH_DATA_DIR")) + "/skin/";
}

// Builder callback that turns only the class name CMpDevicePowerUI, matched without regard to
// case, into a new panel; every other name yields null here, and this is how SetUp gets the
// layout's root as the real panel class.
class PanelClasses : public IDialogBuilderCallback {
 public:
  CControlUI* CreateControl(const QString& name) override {
    if (name.compare(QLatin1String("CMpDevicePowerUI"), Qt::CaseInsensitive) == 0)
      return new CMpDevicePowerUI;
    return nullptr;
  }
};

// Window made from power_host.xml in the test skin; SetUp requires it to contain a container named
// "host", and the activation and device-page tests read the notes and messages it records.
class HostWindow : public test::RecordingWindow {
 public:
  HostWindow() : RecordingWindow(QString(KORVATH_TEST_SKIN) + "XML/power_host.xml") {}
};

// What a case expects of one control that a report may leave alone.
enum class Shown { kShown, kHidden, kUntouched };

// Values that no report ever writes: if a control still holds one after ShowPowerReport, the
// report left that control alone.
const QString kSentinelImage = QStringLiteral("file='sentinel.png'");
const QString kSentinelText = QStringLiteral("sentinel_text");

class PowerPanel : public testing::Test {
 protected:
  // Order matters here. The shared resource manager is released and reloaded first, so a language
  // loaded by an earlier test (zh_CN in PhoneTextsAreLanguageTexts) does not leak in. Only then
  // are the window and the panel built, because both resolve resources and texts while loading.
  void SetUp() override {
    auto& resources = CResourceManager::GetInstance();
    resources.Release();
    resources.SetSkinPath(ShippedSkin());
    ASSERT_TRUE(resources.LoadResource("res.xml"));
    ASSERT_TRUE(resources.LoadLanguage("language/en.xml"));
    ASSERT_TRUE(window.Create(nullptr, "power"));
    host = dynamic_cast<CContainerUI*>(window.FindControl("host"));
    ASSERT_NE(host, nullptr);
    // The builder gets the window's paint manager and the class callback above; without the
    // callback the root would not be a CMpDevicePowerUI and the dynamic_cast would give null.
    panel = dynamic_cast<CMpDevicePowerUI*>(
        CDialogBuilder().Create("XML\\CustomControlXML\\MpDevicePower.xml", &classes, &window.GetManager()));
    ASSERT_NE(panel, nullptr) << "the layout's root is the panel class";
    host->Add(panel);
    window.ShowWindow(true, false);
    // Lets the shown window settle before the sub-controls are looked up and changed.
    UiDriver::ProcessEvents();
    layout = Find("device_power_Layout");
    value = Find("device_power_value");
    logo = Find("device_wuxian_logo");
    status = Find("device_power_status");
    phone = Find("device_phone_type");
    bar = dynamic_cast<CProgressUI*>(Find("device_Power_progress"));
    ASSERT_TRUE(layout && value && logo && status && phone && bar);
    // Each test starts with the battery part shown, since PowerLayoutShowsAndHides and the
    // device-page test check it both ways.
    panel->ShowPowerLayout(true);
  }
  // Searches only beneath the panel, so each name resolves to the panel's own control.
  CControlUI* Find(const char* name) { return CPaintManagerUI::FindSubControlByName(panel, name); }

  // Puts every control a report may leave alone into a state no report gives.
  void MarkUntouched(bool logoShown) {
    // The logo is set from the argument rather than to a sentinel because it has only two states;
    // the main test runs every case with both, so a logo the report leaves alone keeps whichever
    // it was given.
    logo->SetVisible(logoShown);
    phone->SetTextId(kSentinelText);
    phone->SetBkImage(kSentinelImage);
    status->SetBkImage(kSentinelImage);
  }

  PanelClasses classes;
  HostWindow window;
  CContainerUI* host = nullptr;
  CMpDevicePowerUI* panel = nullptr;
  CControlUI *layout = nullptr, *value = nullptr, *logo = nullptr, *status = nullptr, *phone = nullptr;
  CProgressUI* bar = nullptr;
};

// One report and what the panel must show for it. As the table reads, byte 0 is the level and byte
// 1 the state (0 full, 1 charging, 2 on battery, anything else changes no picture). Byte 2 is the
// phone (1, 2 and 3 named, all others no phone) and byte 3 the wireless flag.
struct ReportCase {
  const char* name;
  int type;                    // catalogue kind: 2 mouse, 3 mouse pad, 7 headset
  std::vector<uint8_t> bytes;  // the buffer handed over
  size_t length;               // how many of them count
  // Expected bar value is 100 minus the level, after any level over 100 is taken as 100: 57 gives
  // 43, 0 gives 100, and 150 or 255 give 0.
  int barValue;
  // Expected level text, with the level capped at 100 here too, so 150 reads "100%".
  const char* text;
  Shown logoShown;
  // False only where byte 1 is 1 and byte 3 is 1, that is charging through the receiver, when the
  // charging picture replaces the bar. A pad whose 3-byte report cuts byte 3 off reads it as 0 and
  // keeps its bar.
  bool barShown;
  const char* statusImage;  // null: left alone
  const char* phoneText;    // null: left alone
  const char* phoneImage;
};

// Bytes past `length` are set in several cases: they must read as zero.
const ReportCase kReports[] = {
    {"mouse, level 100, full, by cable",
     2,
     {100, 0, 0, 0, 0, 0},
     6,
     0,
     "100%",
     Shown::kHidden,
     true,
     "file='power/powered.png'",
     nullptr,
     nullptr},
    {"mouse, level 57, on battery, through the receiver",
     2,
     {57, 2, 0, 1, 0, 0},
     6,
     43,
     "57%",
     Shown::kShown,
     true,
     "file='power/power.png'",
     nullptr,
     nullptr},
    {"mouse, level 0, on battery",
     2,
     {0, 2, 0, 1, 0, 0},
     6,
     100,
     "0%",
     Shown::kShown,
     true,
     "file='power/power.png'",
     nullptr,
     nullptr},
    {"mouse, charging through the receiver: the bar gives way to the picture",
     2,
     {40, 1, 0, 1, 0, 0},
     6,
     60,
     "40%",
     Shown::kShown,
     false,
     "file='power/wuxian_powering.png'",
     nullptr,
     nullptr},
    {"mouse, charging by cable",
     2,
     {40, 1, 0, 0, 0, 0},
     6,
     60,
     "40%",
     Shown::kHidden,
     true,
     "file='power/powering.png'",
     nullptr,
     nullptr},
    {"mouse never shows the phone",
     2,
     {90, 2, 1, 1, 0, 0},
     6,
     10,
     "90%",
     Shown::kShown,
     true,
     "file='power/power.png'",
     nullptr,
     nullptr},
    {"mouse, level over 100 reads as full",
     2,
     {150, 0, 0, 0, 0, 0},
     6,
     0,
     "100%",
     Shown::kHidden,
     true,
     "file='power/powered.png'",
     nullptr,
     nullptr},
    {"mouse, level 255 reads as full",
     2,
     {255, 2, 0, 0, 0, 0},
     6,
     0,
     "100%",
     Shown::kHidden,
     true,
     "file='power/power.png'",
     nullptr,
     nullptr},
    {"mouse, unknown state changes neither picture nor bar",
     2,
     {30, 7, 0, 1, 0, 0},
     6,
     70,
     "30%",
     Shown::kShown,
     true,
     nullptr,
     nullptr,
     nullptr},
    {"mouse, a 3-byte report reads the wireless flag as 0",
     2,
     {64, 2, 0, 1, 1, 1},
     3,
     36,
     "64%",
     Shown::kHidden,
     true,
     "file='power/power.png'",
     nullptr,
     nullptr},
    {"pad never the wireless logo",
     3,
     {50, 2, 2, 1, 0, 0},
     6,
     50,
     "50%",
     Shown::kUntouched,
     true,
     "file='power/power.png'",
     "Phone_type_samsung",
     "file='power/Phone_type_samsung.png'"},
    {"pad, iPhone, charging by cable",
     3,
     {20, 1, 1, 0, 0, 0},
     6,
     80,
     "20%",
     Shown::kUntouched,
     true,
     "file='power/powering.png'",
     "Phone_type_iphone",
     "file='power/Phone_type_iphone.png'"},
    {"pad, another phone",
     3,
     {20, 0, 3, 0, 0, 0},
     6,
     80,
     "20%",
     Shown::kUntouched,
     true,
     "file='power/powered.png'",
     "Phone_type_other",
     "file='power/Phone_type_other.png'"},
    {"pad, phone byte 0: no phone",
     3,
     {20, 0, 0, 0, 0, 0},
     6,
     80,
     "20%",
     Shown::kUntouched,
     true,
     "file='power/powered.png'",
     "Phone_type_no_device",
     "file='power/Phone_type_no_device.png'"},
    {"pad, phone byte 4: no phone",
     3,
     {20, 0, 4, 0, 0, 0},
     6,
     80,
     "20%",
     Shown::kUntouched,
     true,
     "file='power/powered.png'",
     "Phone_type_no_device",
     "file='power/Phone_type_no_device.png'"},
    {"pad, phone byte 255: no phone",
     3,
     {20, 0, 255, 0, 0, 0},
     6,
     80,
     "20%",
     Shown::kUntouched,
     true,
     "file='power/powered.png'",
     "Phone_type_no_device",
     "file='power/Phone_type_no_device.png'"},
    {"pad, a 1-byte report reads full and no phone",
     3,
     {70, 2, 1, 1, 1, 1},
     1,
     30,
     "70%",
     Shown::kUntouched,
     true,
     "file='power/powered.png'",
     "Phone_type_no_device",
     "file='power/Phone_type_no_device.png'"},
    {"pad, a 3-byte report keeps its phone, the rest reads zero",
     3,
     {70, 1, 1, 1, 1, 1},
     3,
     30,
     "70%",
     Shown::kUntouched,
     true,
     "file='power/powering.png'",
     "Phone_type_iphone",
     "file='power/Phone_type_iphone.png'"},
    {"pad, an empty report: level 0, full, no phone",
     3,
     {9, 9, 9, 9, 9, 9},
     0,
     100,
     "0%",
     Shown::kUntouched,
     true,
     "file='power/powered.png'",
     "Phone_type_no_device",
     "file='power/Phone_type_no_device.png'"},
    {"headset: neither logo nor phone",
     7,
     {33, 1, 2, 1, 0, 0},
     6,
     67,
     "33%",
     Shown::kUntouched,
     false,
     "file='power/wuxian_powering.png'",
     nullptr,
     nullptr},
};

// Every case runs twice, once with the logo hidden and once with it shown before the report, so a
// logo the report should leave alone is caught whichever way it starts.
TEST_F(PowerPanel, ShowsEachReportAndLeavesAloneWhatItsDeviceDoesNotHave) {
  for (const ReportCase& c : kReports) {
    for (bool logoBefore : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (logoBefore ? " (logo shown before)" : " (logo hidden before)"));
      panel->SetPowerDeviceType(c.type, 0);
      // The bar is made visible and set to -1, a value no case expects, so a hidden bar or a
      // matching value afterwards can only come from this report.
      bar->SetVisible(true);
      bar->SetValue(-1);
      MarkUntouched(logoBefore);
      ASSERT_TRUE(panel->ShowPowerReport(c.bytes.data(), c.length));
      EXPECT_EQ(bar->GetValue(), c.barValue);
      EXPECT_EQ(value->GetText().toStdString(), c.text);
      // For kUntouched the logo must keep its starting state: a pad case run with logoBefore true
      // must still show the logo. Otherwise kShown means visible and kHidden means hidden.
      const bool logoExpected = c.logoShown == Shown::kUntouched ? logoBefore : c.logoShown == Shown::kShown;
      EXPECT_EQ(logo->IsVisible(), logoExpected);
      EXPECT_EQ(bar->IsVisible(), c.barShown);
      // A null expectation in the case means the sentinel set by MarkUntouched must still be
      // there.
      EXPECT_EQ(status->GetBkImage(), c.statusImage ? QString(c.statusImage) : kSentinelImage);
      EXPECT_EQ(phone->GetTextId(), c.phoneText ? QString(c.phoneText) : kSentinelText);
      EXPECT_EQ(phone->GetBkImage(), c.phoneImage ? QString(c.phoneImage) : kSentinelImage);
    }
  }
}

// Phone names are set as text ids and resolved through the loaded language. That is why GetText
// gives English wording here while GetTextId in the main test gives the id.
TEST_F(PowerPanel, PhoneTextsAreLanguageTexts) {
  struct Case {
    uint8_t phone;
    const char* english;
  } const cases[] = {{1, "iPhone"}, {2, "Samsung"}, {3, "Other phone"}, {0, "No phone"}};
  // Type 3 is used because, in the table, only pad cases write the phone control.
  panel->SetPowerDeviceType(3, 0);
  for (const Case& c : cases) {
    // Level 50 and state 0 stay fixed and only byte 2 varies; byte 0 comes last so the language
    // switch below works on the no-phone id.
    const uint8_t report[6] = {50, 0, c.phone, 0, 0, 0};
    ASSERT_TRUE(panel->ShowPowerReport(report, sizeof report));
    EXPECT_EQ(phone->GetText().toStdString(), c.english) << "phone byte " << int(c.phone);
  }
  // After zh_CN.xml is loaded, ReloadText resolves again the id the last report left,
  // Phone_type_no_device, with no new report; SetUp's Release keeps this language out of later
  // tests.
  ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage("language/zh_CN.xml"));
  phone->ReloadText();
  EXPECT_EQ(phone->GetText().toStdString(), "无手机") << "the text follows the language";
}

// A 200-byte report keeps only its first 64 bytes: LastReport has size 64, and its last byte is
// still 0xEE, so the copy reached that far. Bytes 0 and 1 give level 12 on battery.
TEST_F(PowerPanel, CopiesAtMostSixtyFourBytes) {
  std::vector<uint8_t> big(200, 0xEE);
  big[0] = 12;
  big[1] = 2;
  panel->SetPowerDeviceType(2, 0);
  ASSERT_TRUE(panel->ShowPowerReport(big.data(), big.size()));
  EXPECT_EQ(value->GetText(), "12%");
  const auto& kept = panel->LastReport();
  EXPECT_EQ(kept.size(), 64u);
  EXPECT_EQ(kept[63], 0xEE);
  // A null buffer with a non-zero length is taken as an empty report and still returns true; the
  // level is 0, so the text reads "0%".
  ASSERT_TRUE(panel->ShowPowerReport(nullptr, 6));
  EXPECT_EQ(value->GetText(), "0%") << "no bytes read as an empty report";
}

// A panel built by hand with four of the five named controls refuses a report and writes nothing.
// Adding the fifth later is enough for the next report, because the controls are looked up on each
// call.
TEST_F(PowerPanel, ShowsNothingWithoutAllFiveDisplayControls) {
  // A panel whose layout lacks the charging picture.
  auto* partial = new CMpDevicePowerUI;
  auto* text = new CLabelUI;
  text->SetName("device_power_value");
  auto* progress = new CProgressUI;
  progress->SetName("device_Power_progress");
  auto* logoLabel = new CLabelUI;
  logoLabel->SetName("device_wuxian_logo");
  auto* phoneLabel = new CLabelUI;
  phoneLabel->SetName("device_phone_type");
  for (CControlUI* child : std::initializer_list<CControlUI*>{text, progress, logoLabel, phoneLabel})
    partial->Add(child);
  // Hosted in the window like the real panel, so it differs from it only by the missing status
  // label.
  host->Add(partial);
  partial->SetPowerDeviceType(3, 0);
  // -1 again marks the bar, so an unchanged value proves nothing was written.
  progress->SetValue(-1);
  const uint8_t report[6] = {10, 2, 1, 1, 0, 0};
  // Level 10, on battery, phone 1, wireless: with the status label absent, no field changes, not
  // even the phone's text id.
  EXPECT_FALSE(partial->ShowPowerReport(report, sizeof report));
  EXPECT_EQ(progress->GetValue(), -1);
  EXPECT_EQ(text->GetText(), "");
  EXPECT_EQ(phoneLabel->GetTextId(), "");
  // Once the missing one is there (looked for again), the report shows.
  auto* statusLabel = new CLabelUI;
  statusLabel->SetName("device_power_status");
  partial->Add(statusLabel);
  EXPECT_TRUE(partial->ShowPowerReport(report, sizeof report));
  // 100 − 10 gives 90, and state 2 gives power.png.
  EXPECT_EQ(progress->GetValue(), 90);
  EXPECT_EQ(statusLabel->GetBkImage(), "file='power/power.png'");
}

TEST_F(PowerPanel, PowerLayoutShowsAndHides) {
  panel->ShowPowerLayout(false);
  EXPECT_FALSE(layout->IsVisible());
  panel->ShowPowerLayout(true);
  EXPECT_TRUE(layout->IsVisible());
}

// Activate reports selectchanged with the panel's own name; a disabled or hidden panel returns
// false and reports nothing.
TEST_F(PowerPanel, ActivationSendsSelectChangedAboutItself) {
  panel->SetName("power_page");
  // Clearing the notes first makes the selectchanged list hold only what this Activate sent.
  window.notes.clear();
  EXPECT_TRUE(panel->Activate());
  ASSERT_EQ(window.Of("selectchanged"), QStringList{"power_page"});
  panel->SetEnabled(false);
  // The notes are cleared once and checked after both refused calls, so neither call may have sent
  // anything.
  window.notes.clear();
  EXPECT_FALSE(panel->Activate()) << "a disabled panel is not activated";
  panel->SetEnabled(true);
  panel->SetVisible(false);
  EXPECT_FALSE(panel->Activate()) << "a hidden panel is not activated";
  EXPECT_TRUE(window.Of("selectchanged").isEmpty());
}

// The device page hands a report to its panel, then tells the main window
// (0x0D01 with byte 4); the battery part follows the shows-power flag.
TEST_F(PowerPanel, DevicePageHandsTheReportToItsPanelAndTheMainWindow) {
  // The expected wParam is byte 4 of the report as given, and 0 when the report is only four bytes
  // long and has no byte 4.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uintptr_t wParam;
  } const cases[] = {
      {"six bytes", {77, 2, 0, 1, 0x5A, 0}, 0x5A},
      {"byte 4 of 255", {77, 2, 0, 1, 0xFF, 0}, 0xFF},
      {"a short report sends 0", {77, 2, 0, 1}, 0},
  };
  auto* device = new CMorvanixUSBDevice;
  host->Add(device);
  // The panel shows a mouse here, and its level text is the check that the report reached it.
  panel->SetPowerDeviceType(2, 0);
  device->SetPowerPanel(panel);
  device->SetMainWindow(&window);
  // Switching the flag on the device shows or hides the panel's battery part at once, without any
  // report.
  device->SetShowsPower(false);
  EXPECT_FALSE(layout->IsVisible()) << "a device that does not show power hides the battery part";
  device->SetShowsPower(true);
  EXPECT_TRUE(layout->IsVisible());
  for (const Case& c : cases) {
    // Cleared for each case, so each report must send exactly one kMsgPowerReport to the window.
    window.messages.clear();
    device->ShowPowerReport(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(value->GetText(), "77%") << c.name;
    ASSERT_EQ(window.messages.size(), 1u) << c.name;
    EXPECT_EQ(window.messages[0].id, kMsgPowerReport) << c.name;
    EXPECT_EQ(window.messages[0].wParam, c.wParam) << c.name;
  }
}

}  // namespace
}  // namespace korvath
