// The mouse's settings controls end to end: the main window with its real
// skin and device watcher against the emulated mouse, driven by control
// name. Each change goes from the control through the handler and the
// profile to the frames the mouse receives (the road of one change).
#include "panels/mouse_settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <fstream>

#include "app/device_option.h"
#include "app/emulated_window.h"
#include "devices/frame_log.h"
#include "devices/pages/mouse_page.h"
#include "emulator/emulator.h"
#include "profiles/basic_profile.h"
#include "profiles/json_access.h"
#include "profiles/json_store.h"
#include "ui/controls.h"
#include "ui/resource_manager.h"
#include "ui/ui_driver.h"
#include "windows/color_select_wnd.h"

namespace korvath {
namespace {

using namespace std::chrono_literals;
using emu::Model;
using emu::Product;
using test::LoggedFrame;

class MouseSettingsTest : public test::EmulatedWindowTest {
 protected:
  void SetUp() override {
    EmulatedWindowTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(emulator.SetLogFile(emulator.Root() / "frames.jsonl"));
    log_ = std::make_unique<test::FrameLog>(emulator.Root() / "frames.jsonl");
    // The selected profile of the mouse's profile list is where changes are saved.
    folder_ = emulator.Root() / "data" / "Tarnwell Korvath Q7" / "mouse";
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / "ProfileList.ini")
        << R"({"profilelist":[{"profilename":"Road","profileUUID":"road","profileislink":0,)"
        << R"("profilelinkmame":""}],"profileselect":0})";
    driver_ = std::make_unique<UiDriver>(window.get());
    mouse_ = dynamic_cast<CMorvanixMouseDevice*>(strip->Mice().at(0));
    ASSERT_NE(mouse_, nullptr);
  }

  // Plugs the mouse and waits until the page shows what it read.
  void PlugAndWaitForThePage(Product product) {
    ASSERT_TRUE(emulator.Plug(product));
    ASSERT_TRUE(WaitFor([&] {
      return window->GetStrip()->SelectedDevice() == mouse_ && mouse_->Mouse().Info().DpiStep() == 100 &&
             Slider("DPI_slider_2")->GetMaxValue() == 148 && mouse_->GetStageList().size() == 5;
    }));
    // The companion listener is up and the emulator has taken its connection
    // (command and companion: two), so device-side notifications are heard:
    // a report sent before the emulator accepts a connection never reaches it.
    ASSERT_TRUE(WaitFor([&] {
      return mouse_->Mouse().IsListening(product == Product::kMouseReceiver) && emulator.Stats(product).connections >= 2;
    }));
  }
  CSliderUI* Slider(const char* name) { return driver_->FindAs<CSliderUI>(name); }
  CEditUI* Edit(const char* name) { return driver_->FindAs<CEditUI>(name); }
  COptionUI* Option(const char* name) { return driver_->FindAs<COptionUI>(name); }
  // The settings frames: without the lighting stream and the power polls.
  std::vector<LoggedFrame> SettingsFrames(const char* product) {
    std::vector<LoggedFrame> frames = log_->Frames(product);
    std::erase_if(frames, [](const LoggedFrame& f) { return f.command == 0x1A; });
    return frames;
  }
  Json::Value Saved() {
    const Json::Value document = JsonFileStore().ReadJsonFile(folder_ / "road.Json");
    return json::Element(json::Member(document, "Device"), 0);
  }
  int SavedStageX(int stage) {
    return static_cast<int>(json::AsInt(json::Member(
        json::Element(json::Member(json::Member(Saved(), "DPIStages"), "StageDPIs"), stage), "StageDPIX")));
  }
  std::vector<uint8_t> Record() {
    const emu::MemoryImage m = emulator.Memory(Model::kMouse);
    return std::vector<uint8_t>(m.settings.begin(), m.settings.begin() + 66);
  }

  std::filesystem::path folder_;
  std::unique_ptr<test::FrameLog> log_;
  std::unique_ptr<UiDriver> driver_;
  CMorvanixMouseDevice* mouse_ = nullptr;
};

TEST_F(MouseSettingsTest, TheRoadOfOneChangeByCable) {
  PlugAndWaitForThePage(Product::kMouse);
  EXPECT_EQ(SavedStageX(2), 14) << "the factory profile became the selected profile's document";
  EXPECT_EQ(Edit("DPI_edit_2")->GetText(), "1600") << "position 14 shows as 200 + 14 x 100";

  log_->Mark();
  ASSERT_TRUE(driver_->SetSliderValue("DPI_slider_2", 49));
  const std::vector<LoggedFrame> frames = SettingsFrames("mouse");
  ASSERT_EQ(test::Shapes(frames),
            (std::vector<test::FrameShape>{{0x01, 0, 0}, {0x06, 0, 56}, {0x06, 56, 10}, {0x02, 0, 0}}));
  std::vector<uint8_t> record = frames[1].payload;
  record.insert(record.end(), frames[2].payload.begin(), frames[2].payload.end());
  EXPECT_EQ(record, Record()) << "the mouse holds the record sent";
  EXPECT_EQ(record[14 + 9 * 2 + 2], 49) << "stage 2's position";
  EXPECT_EQ(record[59], 1);

  EXPECT_EQ(SavedStageX(2), 49);
  EXPECT_EQ(Edit("DPI_edit_2")->GetText(), "5200");
  EXPECT_TRUE(emulator.Violations().empty());
}

// The lighting preview starts after the connect-time read, follows the light
// record, and sleeps while the page is hidden or the mouse is gone.
TEST_F(MouseSettingsTest, ThePreviewRunsWhileThePageIsSeenAndTheMouseConnected) {
  PlugAndWaitForThePage(Product::kMouse);
  MousePreview& preview = mouse_->Mouse().Preview();
  const PreviewWorker& worker = preview.Worker();
  ASSERT_TRUE(WaitFor([&] { return preview.IsRunning() && worker.IsConnected(); }));
  EXPECT_EQ(preview.Light().mode, mouse_->Core().GetLightRecord().mode) << "the on-board state's effect";

  // A wave at full speed: frames come while the page is seen.
  LightRecord light = mouse_->Core().GetLightRecord();
  light.mode = 0;
  light.speed = 4;
  light.brightness = 4;
  light.multicolour = 1;
  mouse_->Mouse().SetLightRecord(light);
  mouse_->Mouse().SyncPreview();
  EXPECT_EQ(preview.Light().speed, 4);
  window->show();
  ASSERT_TRUE(WaitFor([&] { return !worker.IsPaused(); })) << "the page is seen";
  const uint64_t frames = preview.FramesRendered();
  ASSERT_TRUE(WaitFor([&] { return preview.FramesRendered() > frames + 2; })) << "no frames while seen";
  EXPECT_NE(mouse_->Core().GetLedValue(0), 0u);

  window->hide();
  ASSERT_TRUE(WaitFor([&] { return worker.IsPaused(); })) << "the preview goes on hidden";
  window->show();
  ASSERT_TRUE(WaitFor([&] { return !worker.IsPaused(); })) << "shown again";

  ASSERT_TRUE(emulator.Unplug(Product::kMouse));
  ASSERT_TRUE(WaitFor([&] { return !worker.IsConnected(); })) << "the mouse went away";
}

TEST_F(MouseSettingsTest, TheRoadOfOneChangeThroughTheReceiver) {
  PlugAndWaitForThePage(Product::kMouseReceiver);
  log_->Mark();
  ASSERT_TRUE(driver_->SetSliderValue("DPI_slider_0", 60));
  std::vector<int> shape;
  for (const LoggedFrame& f : SettingsFrames("mouse-receiver"))
    shape.push_back(f.command == 0x06 ? f.length : -f.command);
  EXPECT_EQ(shape, (std::vector<int>{-0xAA, -0x01, -0xAA, 24, 24, 18, -0xAA, -0x02}));
  EXPECT_EQ(Record()[14 + 2], 60);
  EXPECT_EQ(SavedStageX(0), 60);
  EXPECT_EQ(Edit("DPI_edit_0")->GetText(), "7400") << "above position 48 the split scale counts 200 a step";
}

TEST_F(MouseSettingsTest, DraggingOnlyMovesTheEditAndTypingTakesTheNearestLowerPosition) {
  PlugAndWaitForThePage(Product::kMouse);
  // The thumb held and moved, as Qt does it under the pointer.
  CSliderUI* slider = Slider("DPI_slider_1");
  log_->Mark();
  slider->setSliderDown(true);
  slider->setSliderPosition(60);
  EXPECT_EQ(Edit("DPI_edit_1")->GetText(), "7400");
  EXPECT_TRUE(SettingsFrames("mouse").empty()) << "nothing is written while the thumb moves";
  EXPECT_EQ(SavedStageX(1), 6) << "nor stored";
  // Dropped: stored and written.
  slider->setSliderDown(false);
  EXPECT_EQ(SavedStageX(1), 60);
  EXPECT_EQ(Record()[14 + 9 + 2], 60);

  Edit("DPI_edit_3")->SetText("");
  ASSERT_TRUE(driver_->Type("DPI_edit_3", "5399"));
  ASSERT_TRUE(driver_->Leave("DPI_edit_3"));
  EXPECT_EQ(Edit("DPI_edit_3")->GetText(), "5200");
  EXPECT_EQ(Slider("DPI_slider_3")->GetValue(), 49);
  EXPECT_EQ(SavedStageX(3), 49);
  EXPECT_EQ(Record()[14 + 9 * 3 + 2], 49);

  // Far beyond the sensor: the highest position; nothing at all: the lowest.
  Edit("DPI_edit_3")->SetText("");
  ASSERT_TRUE(driver_->Type("DPI_edit_3", "99999"));
  ASSERT_TRUE(driver_->Leave("DPI_edit_3"));
  EXPECT_EQ(Slider("DPI_slider_3")->GetValue(), 148);
  EXPECT_EQ(Edit("DPI_edit_3")->GetText(), "25000");
  Edit("DPI_edit_3")->SetText("");
  ASSERT_TRUE(driver_->Leave("DPI_edit_3"));
  EXPECT_EQ(Slider("DPI_slider_3")->GetValue(), 0);
  EXPECT_EQ(Edit("DPI_edit_3")->GetText(), "200");
}

TEST_F(MouseSettingsTest, StageChecksReportRateAndColourCommit) {
  PlugAndWaitForThePage(Product::kMouse);
  // Selecting stage 3 stores every slider's position and makes 3 active.
  Slider("DPI_slider_4")->SetValue(70);  // moved without a notification
  ASSERT_TRUE(driver_->Click("DPI_select_check_3"));
  EXPECT_EQ(Record()[12], 3);
  EXPECT_EQ(Record()[14 + 9 * 4 + 2], 70);
  EXPECT_EQ(json::AsInt(json::Member(json::Member(Saved(), "DPIStages"), "StageActive")), 3);
  EXPECT_FALSE(Option("DPI_enable_check_3")->IsEnabled()) << "the active stage cannot be switched off";

  ASSERT_TRUE(driver_->Click("DPI_enable_check_4"));
  EXPECT_EQ(Record()[14 + 9 * 4], 0);
  EXPECT_FALSE(driver_->Find("DPI_layout_4")->IsEnabled());
  ASSERT_TRUE(driver_->Click("DPI_enable_check_4"));
  EXPECT_EQ(Record()[14 + 9 * 4], 1);

  ASSERT_TRUE(driver_->Click("polling_rate_option_1"));
  EXPECT_EQ(Record()[11], 1);
  EXPECT_EQ(json::AsInt(json::Member(json::Member(Saved(), "ReportStages"), "StageActive")), 1);
}

// A stage's swatch opens the palette dialog with the stage's colour and
// without the seven-colour cycle; the colour confirmed there goes to the
// swatch, the profile and the mouse's settings record. Closing the dialog
// changes nothing.
TEST_F(MouseSettingsTest, AStageColourChosenInThePaletteReachesTheProfileAndTheMouse) {
  PlugAndWaitForThePage(Product::kMouse);
  struct Case {
    const char* how;
    int stage;
    std::function<void(UiDriver&)> answer;
    uint8_t rgb[3];
  } cases[] = {
      {"palette",
       2,
       [](UiDriver& d) {
         ASSERT_TRUE(d.PickColor("Pallet", 0x3080C0));
         ASSERT_TRUE(d.Click("okbtn"));
       },
       {0x30, 0x80, 0xC0}},
      {"preset",
       0,
       [](UiDriver& d) {
         ASSERT_TRUE(d.Click("color_option_8"));  // the layout's blue
         ASSERT_TRUE(d.Click("okbtn"));
       },
       {0x00, 0x00, 0xFF}},
      {"edits",
       4,
       [](UiDriver& d) {
         d.FindAs<CEditUI>("color_edit_r")->setText("");
         ASSERT_TRUE(d.Type("color_edit_r", "300"));
         ASSERT_TRUE(d.Leave("color_edit_r"));
         ASSERT_TRUE(d.Click("okbtn"));
       },
       {0xFF, 0, 0}},  // the stage's green and blue are set below
  };
  for (Case& c : cases) {
    const uint32_t before = mouse_->GetStageColour(c.stage);
    if (std::string(c.how) == "edits") {
      c.rgb[1] = static_cast<uint8_t>(before >> 8);
      c.rgb[2] = static_cast<uint8_t>(before);
    }
    uint32_t shown = 0;
    bool sevenColourOffered = true;
    CColorSelectWnd::SetShownHook([&](CColorSelectWnd& dialog) {
      shown = dialog.GetColour();
      sevenColourOffered = dialog.FindControl("7color_layout")->IsVisible();
      UiDriver driver(&dialog);
      c.answer(driver);
    });
    log_->Mark();
    ASSERT_TRUE(driver_->Click("DPI_color_option_" + QString::number(c.stage))) << c.how;
    CColorSelectWnd::SetShownHook({});
    EXPECT_EQ(shown, 0xFF000000u | before) << c.how << ": the dialog opens with the stage's colour";
    EXPECT_FALSE(sevenColourOffered) << c.how;
    EXPECT_FALSE(CColorSelectWnd::IsOpen()) << c.how;

    const uint32_t chosen = uint32_t(c.rgb[0]) << 16 | uint32_t(c.rgb[1]) << 8 | c.rgb[2];
    EXPECT_EQ(mouse_->GetStageColour(c.stage), chosen) << c.how << ": the swatch";
    const Json::Value stage =
        json::Element(json::Member(json::Member(Saved(), "DPIStages"), "StageDPIs"), c.stage);
    EXPECT_EQ(json::AsInt(json::Member(stage, "StageColorR")), c.rgb[0]) << c.how;
    EXPECT_EQ(json::AsInt(json::Member(stage, "StageColorG")), c.rgb[1]) << c.how;
    EXPECT_EQ(json::AsInt(json::Member(stage, "StageColorB")), c.rgb[2]) << c.how;
    // One settings write; a stage record is 9 bytes from offset 14, its
    // colour at 6-8.
    const std::vector<LoggedFrame> frames = SettingsFrames("mouse");
    ASSERT_EQ(test::Shapes(frames),
              (std::vector<test::FrameShape>{{0x01, 0, 0}, {0x06, 0, 56}, {0x06, 56, 10}, {0x02, 0, 0}}))
        << c.how;
    std::vector<uint8_t> written = frames[1].payload;
    written.insert(written.end(), frames[2].payload.begin(), frames[2].payload.end());
    const size_t at = 14 + 9 * static_cast<size_t>(c.stage) + 6;
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + at, written.begin() + at + 3),
              std::vector<uint8_t>(c.rgb, c.rgb + 3))
        << c.how << ": the bytes written";
    EXPECT_EQ(written, Record()) << c.how << ": the mouse holds the record sent";
  }

  // Closed without a choice: nothing is saved or written. The report-rate
  // click after it is the fence: its write is the only one.
  const Json::Value savedBefore = Saved();
  const uint32_t colourBefore = mouse_->GetStageColour(1);
  CColorSelectWnd::SetShownHook([](CColorSelectWnd& dialog) {
    UiDriver driver(&dialog);
    ASSERT_TRUE(driver.PickColor("Pallet", 0x00FF00));
    ASSERT_TRUE(driver.Click("closebtn"));
  });
  log_->Mark();
  ASSERT_TRUE(driver_->Click("DPI_color_option_1"));
  CColorSelectWnd::SetShownHook({});
  EXPECT_EQ(mouse_->GetStageColour(1), colourBefore);
  EXPECT_EQ(Saved(), savedBefore);
  ASSERT_TRUE(driver_->Click("polling_rate_option_2"));
  EXPECT_EQ(test::Shapes(SettingsFrames("mouse")),
            (std::vector<test::FrameShape>{{0x01, 0, 0}, {0x06, 0, 56}, {0x06, 56, 10}, {0x02, 0, 0}}))
      << "only the fence's write";
  EXPECT_TRUE(emulator.Violations().empty());
}

TEST_F(MouseSettingsTest, PointerAndWheelStayInTheProfile) {
  PlugAndWaitForThePage(Product::kMouse);
  log_->Mark();
  ASSERT_TRUE(driver_->SetSliderValue("pointer_speed_slider", 15));
  ASSERT_TRUE(driver_->SetSliderValue("double_click_slider", 700));
  ASSERT_TRUE(driver_->Click("pointer_precision_check"));
  ASSERT_TRUE(driver_->SetSliderValue("scroll_speed_slider", 7));
  ASSERT_TRUE(driver_->Click("scrolls_page_check"));
  EXPECT_TRUE(SettingsFrames("mouse").empty()) << "nothing goes to the mouse";
  const Json::Value saved = Saved();
  const Json::Value& system = json::Member(saved, "SystemStages");
  EXPECT_EQ(json::AsInt(json::Member(system, "MouseSpeed")), 15);
  EXPECT_EQ(json::AsInt(json::Member(system, "DoubleClickTime")), 700);
  EXPECT_EQ(json::AsInt(json::Member(system, "PointerPrecision")), 0) << "the factory profile had it on";
  EXPECT_EQ(json::AsInt(json::Member(system, "WheelScorlllinse")), 7);
  EXPECT_EQ(json::AsInt(json::Member(system, "ScorllPage")), 1);
  // Moving the wheel slider again leaves page scrolling.
  ASSERT_TRUE(driver_->SetSliderValue("scroll_speed_slider", 5));
  EXPECT_FALSE(Option("scrolls_page_check")->IsSelected());
  EXPECT_EQ(json::AsInt(json::Member(json::Member(Saved(), "SystemStages"), "ScorllPage")), 0);
}

// A save that does not reach the disk is shown on the page as a notice
// naming the file, and the page goes back to what is stored instead of
// showing a change the next start would not have.
TEST_F(MouseSettingsTest, AFailedSaveIsShownAndThePageShowsWhatIsStored) {
  PlugAndWaitForThePage(Product::kMouse);
  const int storedSpeed = Slider("pointer_speed_slider")->GetValue();
  ASSERT_NE(storedSpeed, 15);
  // A folder where the profile document belongs: no save can replace it.
  std::filesystem::remove(folder_ / "road.Json");
  std::filesystem::create_directory(folder_ / "road.Json");
  ASSERT_TRUE(driver_->SetSliderValue("pointer_speed_slider", 15));
  ASSERT_TRUE(WaitFor([&] { return !window->FileNotices().isEmpty(); })) << "the failure was not shown";
  EXPECT_TRUE(window->FileNotices().front().contains("road.Json")) << window->FileNotices().front().toStdString();
  CControlUI* notice = driver_->Find("file_notice");
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->IsVisible());
  EXPECT_EQ(notice->GetText(), window->FileNotices().back());
  EXPECT_EQ(Slider("pointer_speed_slider")->GetValue(), storedSpeed) << "the page shows an unsaved change";
  EXPECT_TRUE(std::filesystem::is_directory(folder_ / "road.Json")) << "what stands there is left alone";
  // The same failure again is not shown twice.
  ASSERT_TRUE(driver_->SetSliderValue("pointer_speed_slider", 16));
  Settle(50);
  EXPECT_EQ(window->FileNotices().size(), 1);
  ASSERT_TRUE(driver_->Click("file_notice"));
  EXPECT_FALSE(notice->IsVisible()) << "a click dismisses the notice";
}

// Values out of range in the stored profile are clamped as they are read:
// the page and the file agree on what the mouse can do.
TEST_F(MouseSettingsTest, OutOfRangeValuesAreClampedAndThePageAndTheFileAgree) {
  Json::Value document = JsonFileStore().ReadJsonFile(FactoryProfilePath("mouse"));
  Json::Value& stages = document["Device"][0]["DPIStages"];
  stages["StageActive"] = 9;
  stages["StageDPIs"][2]["StageDPIX"] = 65535;
  stages["StageDPIs"][2]["StageColorR"] = 300;
  stages["StageDPIs"][3]["StageColorG"] = -4;
  ASSERT_EQ(JsonFileStore().WriteJsonFile(folder_ / "road.Json", document), 0);
  PlugAndWaitForThePage(Product::kMouse);
  EXPECT_EQ(Slider("DPI_slider_2")->GetValue(), 148);
  EXPECT_EQ(SavedStageX(2), 148) << "the file holds what the page shows";
  const Json::Value slot = Saved();
  const Json::Value& saved = json::Member(slot, "DPIStages");
  const Json::Value& list = json::Member(saved, "StageDPIs");
  EXPECT_EQ(json::AsInt(json::Member(json::Element(list, 2), "StageColorR")), 255);
  EXPECT_EQ(json::AsInt(json::Member(json::Element(list, 3), "StageColorG")), 0);
  EXPECT_EQ(json::AsInt(json::Member(saved, "StageActive")), 4);
  EXPECT_EQ(mouse_->GetStageColour(2) >> 16, 255u);
}

TEST_F(MouseSettingsTest, TheMousesOwnButtonsShowOnThePage) {
  PlugAndWaitForThePage(Product::kMouse);
  // The DPI button: stage 4 becomes active on the page.
  ASSERT_TRUE(emulator.SwitchMouseStage(4));
  ASSERT_TRUE(WaitFor([&] { return Option("DPI_select_check_4")->IsSelected(); }));
  EXPECT_FALSE(Option("DPI_select_check_1")->IsSelected());
  EXPECT_EQ(Slider("DPI_slider_4")->property("thumbimage").toString(), "Control/SliderBar1_Thumb.png");
  EXPECT_EQ(mouse_->Mouse().OnboardState()[12], 4);
  // The next change keeps the stage chosen on the mouse.
  ASSERT_TRUE(driver_->Click("polling_rate_option_2"));
  EXPECT_EQ(Record()[12], 4);

  // The mouse changed its settings: they are read back into the page.
  emulator.EditMemory(Model::kMouse, [](emu::MemoryImage& m) { m.settings[12] = 2; });
  log_->Mark();
  ASSERT_TRUE(emulator.ReportMouseSettingsChanged());
  ASSERT_TRUE(WaitFor([&] { return Option("DPI_select_check_2")->IsSelected(); }));
  std::vector<int> reads;
  for (const LoggedFrame& f : SettingsFrames("mouse"))
    if (f.command == 0x05) reads.push_back(f.offset);
  EXPECT_EQ(reads, (std::vector<int>{0, 0, 56})) << "the active profile, then its record";
  EXPECT_EQ(json::AsInt(json::Member(json::Member(Saved(), "DPIStages"), "StageActive")), 2);
}

TEST_F(MouseSettingsTest, WithoutASelectedMouseNothingHappens) {
  PlugAndWaitForThePage(Product::kMouse);
  ASSERT_TRUE(emulator.Unplug(Product::kMouse));
  ASSERT_TRUE(WaitFor([&] { return window->GetStrip()->SelectedDevice() == nullptr; }));
  const int before = SavedStageX(2);
  log_->Mark();
  ASSERT_TRUE(driver_->SetSliderValue("DPI_slider_2", before + 10));
  EXPECT_EQ(SavedStageX(2), before);
  TNotifyUI msg{notify::kValueChanged, driver_->Find("DPI_slider_2")};
  EXPECT_FALSE(CMouseSettingsHandler::Handle(msg, nullptr));
}

TEST_F(MouseSettingsTest, Screenshot) {
  const QString folder = qEnvironmentVariable("KORVATH_SKIN_SHOTS");
  if (folder.isEmpty())
    GTEST_SKIP() << "set KORVATH_SKIN_SHOTS=<folder> for pictures of the mouse's settings";
  QDir().mkpath(folder);
  PlugAndWaitForThePage(Product::kMouse);
  window->show();
  window->resize(1000, 640);
  for (int mode : {5, 4}) {
    mouse_->SetFunctionMode(mode);
    UiDriver::ProcessEvents(50);
    EXPECT_TRUE(window->grab().save(folder + QString("/mouse_settings_%1.png").arg(mode)));
  }
}

}  // namespace
}  // namespace korvath
