// The keyboard's settings controls end to end: the main window with its real
// skin and device watcher against the emulated keyboard, driven by control
// name, from the control through the handler and the profile to the frames
// the keyboard receives.
#include "panels/keyboard_settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>

#include "app/emulated_window.h"
#include "controls/device_picture.h"
#include "devices/frame_log.h"
#include "devices/lighting_engine.h"
#include "devices/pages/keyboard_page.h"
#include "emulator/emulator.h"
#include "profiles/basic_profile.h"
#include "profiles/json_access.h"
#include "profiles/json_store.h"
#include "ui/controls.h"
#include "ui/resource_manager.h"
#include "ui/ui_driver.h"

namespace korvath {
namespace {

using emu::Model;
using emu::Product;
using test::LoggedFrame;

class KeyboardSettingsTest : public test::EmulatedWindowTest {
 protected:
  void SetUp() override {
    EmulatedWindowTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(emulator.SetLogFile(emulator.Root() / "frames.jsonl"));
    log_ = std::make_unique<test::FrameLog>(emulator.Root() / "frames.jsonl");
    // The selected profile of the keyboard's profile list is where changes are saved.
    folder_ = emulator.Root() / "data" / "Tarnwell Korvath Q7" / "keyboard";
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / "ProfileList.ini")
        << R"({"profilelist":[{"profilename":"Keys","profileUUID":"keys","profileislink":0,)"
        << R"("profilelinkmame":""}],"profileselect":0})";
    keyboard_ = dynamic_cast<CMorvanixKeyboardDevice*>(strip->Keyboards().at(0));
    ASSERT_NE(keyboard_, nullptr);
    // The mouse's page has controls of the same names ("polling_rate_option_" n).
    driver_ = std::make_unique<UiDriver>(window.get(), keyboard_);
  }

  static const char* LogName(Product product) {
    return product == Product::kKeyboardReceiver ? "keyboard-receiver" : "keyboard";
  }
  // Plugs the keyboard and waits until the connect-time read is done (its
  // attribute-table read 0x1B and the closing 0x02 reached the keyboard) and
  // the page shows the profile; then opens the page's settings tab.
  void PlugAndWaitForThePage(Product product) {
    log_->Mark();
    ASSERT_TRUE(emulator.Plug(product));
    ASSERT_TRUE(WaitFor([&] {
      const std::vector<int> commands = log_->Commands(LogName(product));
      const auto read = std::find(commands.begin(), commands.end(), 0x1B);
      return window->GetStrip()->SelectedDevice() == keyboard_ && read != commands.end() &&
             std::find(read, commands.end(), 0x02) != commands.end() &&
             std::filesystem::exists(folder_ / "keys.Json") &&
             !driver_->Find("repeat_delay_time_label1")->GetText().isEmpty();
    }));
    // The user opens the page's settings tab.
    ASSERT_TRUE(driver_->Click("system_Op_tab"));
  }
  // The frames of settings writes: without the strip's link watch (0xAA,
  // through the receiver) and power polls (0x1A).
  std::vector<LoggedFrame> SettingsFrames(Product product) {
    std::vector<LoggedFrame> frames = log_->Frames(LogName(product));
    std::erase_if(frames, [](const LoggedFrame& f) { return f.command == 0xAA || f.command == 0x1A; });
    return frames;
  }
  // Waits until the keyboard's own notifications are heard: the companion
  // listener is up and the emulator has taken its connection (command and
  // companion: two).
  void WaitUntilListening(Product product) {
    ASSERT_TRUE(WaitFor([&] {
      return keyboard_->Keyboard().IsListening(product == Product::kKeyboardReceiver) &&
             emulator.Stats(product).connections >= 2;
    }));
  }
  COptionUI* Option(const QString& name) { return driver_->FindAs<COptionUI>(name); }
  // The keyboard's on-board profile 0 record as it holds it.
  std::vector<uint8_t> Record() {
    const emu::MemoryImage m = emulator.Memory(Model::kKeyboard);
    return std::vector<uint8_t>(m.settings.begin(), m.settings.begin() + 26);
  }
  // The factory document with `edit` applied, as the selected profile.
  void StoreProfile(const std::function<void(Json::Value& slot)>& edit) {
    Json::Value document = JsonFileStore().ReadJsonFile(FactoryProfilePath("keyboard"));
    edit(document["Device"][0]);
    ASSERT_EQ(JsonFileStore().WriteJsonFile(folder_ / "keys.Json", document), 0);
  }
  CSliderUI* Slider(const char* name) { return driver_->FindAs<CSliderUI>(name); }
  Json::Value Saved() {
    const Json::Value document = JsonFileStore().ReadJsonFile(folder_ / "keys.Json");
    return json::Element(json::Member(document, "Device"), 0);
  }
  int SavedSystem(const char* key) {
    const Json::Value slot = Saved();
    return static_cast<int>(json::AsInt(json::Member(json::Member(slot, "SystemStages"), key)));
  }
  void StoreSystem(const char* key, int value) {
    StoreProfile([&](Json::Value& slot) { slot["SystemStages"][key] = value; });
  }
  // A language text; a missing one fails the test (the resources would
  // answer with the id itself).
  static QString Text(const char* id) {
    const QString text = CResourceManager::GetInstance().GetText(id);
    EXPECT_NE(text, QString(id)) << "no text " << id;
    return text;
  }

  std::filesystem::path folder_;
  std::unique_ptr<test::FrameLog> log_;
  std::unique_ptr<UiDriver> driver_;
  CMorvanixKeyboardDevice* keyboard_ = nullptr;
};

TEST_F(KeyboardSettingsTest, ThePageShowsTheProfile) {
  PlugAndWaitForThePage(Product::kKeyboard);
  // The factory profile: repeat 20, delay option 1, report-rate code 0, no flags.
  EXPECT_EQ(Slider("repeat_rate_slider")->GetValue(), 20);
  EXPECT_TRUE(Option("repeat_delay_check_1")->IsSelected());
  EXPECT_EQ(driver_->Find("repeat_delay_time_label1")->GetText(), Text("Repeat_Delay_Time") + "500" + "ms");
  EXPECT_TRUE(Option("polling_rate_option_0")->IsSelected());
  for (const char* flag : {"winlockflag_option", "wflag_option", "6flag_option"})
    EXPECT_FALSE(Option(flag)->IsSelected()) << flag;
  EXPECT_EQ(driver_->FindAs<CEditUI>("repeat_input_richedit")->GetText(), Text("Repeat_input_text"));
  EXPECT_FALSE(Text("Repeat_input_text").isEmpty());
}

// The record the factory profile gives, byte by byte (each byte's source in
// the profile): a change of one flag sends it whole with that flag set.
std::vector<uint8_t> FactoryRecordWith(size_t byte, uint8_t value) {
  std::vector<uint8_t> record(26, 0);
  record[1] = 2;      // "SelectItem" 2: the wave, code 2 of the keyboard's effect list
  record[2] = 4;      // "Light"
  record[3] = 4 - 2;  // 4 - "Speed"
  record[6] = 0;      // "Red"
  record[7] = 160;    // "Green"
  record[8] = 255;    // "Blue"
  record[byte] = value;
  return record;
}

TEST_F(KeyboardSettingsTest, AFlagChangeWritesTheWholeRecordByCableAndThroughTheReceiver) {
  struct Case {
    const char* name;
    Product product;
    const char* control;
    const char* key;
    size_t byte;
    std::vector<test::FrameShape> frames;
  };
  // By cable in one 56-byte chunk, through the receiver in 24-byte chunks.
  const std::vector<Case> cases = {
      {"cable: Windows-key lock",
       Product::kKeyboard,
       "winlockflag_option",
       "WinFlag",
       21,
       {{0x01, 0, 0}, {0x06, 0, 26}, {0x02, 0, 0}}},
      {"cable: W-key flag",
       Product::kKeyboard,
       "wflag_option",
       "WFlag",
       19,
       {{0x01, 0, 0}, {0x06, 0, 26}, {0x02, 0, 0}}},
      {"receiver: six-key mode",
       Product::kKeyboardReceiver,
       "6flag_option",
       "Key6Flag",
       20,
       {{0x01, 0, 0}, {0x06, 0, 24}, {0x06, 24, 2}, {0x02, 0, 0}}},
      {"receiver: Windows-key lock",
       Product::kKeyboardReceiver,
       "winlockflag_option",
       "WinFlag",
       21,
       {{0x01, 0, 0}, {0x06, 0, 24}, {0x06, 24, 2}, {0x02, 0, 0}}},
  };
  std::optional<Product> plugged;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (plugged != c.product) {
      if (plugged) {
        ASSERT_TRUE(emulator.Unplug(*plugged));
        ASSERT_TRUE(WaitFor([&] { return window->GetStrip()->SelectedDevice() == nullptr; }));
      }
      PlugAndWaitForThePage(c.product);
      ASSERT_FALSE(HasFatalFailure());
      plugged = c.product;
    }
    log_->Mark();
    ASSERT_TRUE(driver_->Click(c.control));
    const std::vector<LoggedFrame> frames = SettingsFrames(c.product);
    ASSERT_EQ(test::Shapes(frames), c.frames);
    std::vector<uint8_t> sent;
    for (const LoggedFrame& f : frames)
      if (f.command == 0x06) sent.insert(sent.end(), f.payload.begin(), f.payload.end());
    EXPECT_EQ(sent, FactoryRecordWith(c.byte, 1));
    EXPECT_EQ(Record(), sent) << "the keyboard holds the record sent";
    EXPECT_EQ(SavedSystem(c.key), 1);
    EXPECT_TRUE(Option(c.control)->IsSelected());
    // Off again: the flag's byte goes back to 0.
    ASSERT_TRUE(driver_->Click(c.control));
    EXPECT_EQ(Record(), FactoryRecordWith(c.byte, 0));
    EXPECT_EQ(SavedSystem(c.key), 0);
    EXPECT_FALSE(Option(c.control)->IsSelected());
  }
  EXPECT_TRUE(emulator.Violations().empty());
}

// Key repeat and repeat delay stay in the profile. The fence: a report-rate
// change afterwards, whose record is all the keyboard receives.
TEST_F(KeyboardSettingsTest, RepeatRateAndDelaySaveAndSendNothing) {
  PlugAndWaitForThePage(Product::kKeyboard);
  log_->Mark();
  ASSERT_TRUE(driver_->SetSliderValue("repeat_rate_slider", 7));
  ASSERT_TRUE(driver_->Click("repeat_delay_check_3"));
  ASSERT_TRUE(driver_->Click("polling_rate_option_2"));
  EXPECT_EQ(test::Shapes(SettingsFrames(Product::kKeyboard)),
            (std::vector<test::FrameShape>{{0x01, 0, 0}, {0x06, 0, 26}, {0x02, 0, 0}}));
  EXPECT_EQ(Record(), FactoryRecordWith(22, 2));
  EXPECT_EQ(SavedSystem("Repeat"), 7);
  EXPECT_EQ(SavedSystem("RepeatDelay"), 3);
  EXPECT_EQ(SavedSystem("PollingRate"), 2);
  EXPECT_TRUE(Option("polling_rate_option_2")->IsSelected());
  EXPECT_FALSE(Option("polling_rate_option_0")->IsSelected());
}

// Function mode 2 (the key assignment of the FN layer) leaves the FN key
// itself out; mode 1 gives it back.
TEST_F(KeyboardSettingsTest, TheFnKeyIsUsableOnlyInFunctionModeOne) {
  PlugAndWaitForThePage(Product::kKeyboard);
  CControlUI* fn = driver_->Find("key_110");
  ASSERT_NE(fn, nullptr);
  struct Case {
    int mode;
    bool enabled;
  };
  for (const Case& c : {Case{2, false}, Case{1, true}, Case{2, false}, Case{4, false}, Case{1, true}}) {
    keyboard_->SetFunctionMode(c.mode);
    EXPECT_EQ(fn->IsEnabled(), c.enabled) << "mode " << c.mode;
  }
}

// Each repeat-delay option spells its delay out in the label: the language's
// text, then 250 x (k + 1), then "ms".
TEST_F(KeyboardSettingsTest, RepeatDelayOptionsSaveAndSpellTheDelayOut) {
  PlugAndWaitForThePage(Product::kKeyboard);
  ASSERT_FALSE(Text("Repeat_Delay_Time").isEmpty());
  struct Case {
    int option;
    const char* millis;
  };
  for (const Case& c : {Case{2, "750"}, Case{0, "250"}, Case{3, "1000"}, Case{1, "500"}}) {
    SCOPED_TRACE(testing::Message() << "option " << c.option);
    ASSERT_TRUE(driver_->Click(QString("repeat_delay_check_%1").arg(c.option)));
    EXPECT_EQ(driver_->Find("repeat_delay_time_label1")->GetText(),
              Text("Repeat_Delay_Time") + c.millis + "ms");
    EXPECT_EQ(SavedSystem("RepeatDelay"), c.option);
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(Option(QString("repeat_delay_check_%1").arg(k))->IsSelected(), k == c.option)
          << "option " << k;
  }
}

// A report-rate code the options do not have is shown as option 0 and sent
// unchanged with the next record.
TEST_F(KeyboardSettingsTest, AReportRateCodeOfFourShowsOptionZeroAndIsSentAsFour) {
  StoreSystem("PollingRate", 4);
  PlugAndWaitForThePage(Product::kKeyboard);
  EXPECT_TRUE(Option("polling_rate_option_0")->IsSelected());
  EXPECT_EQ(keyboard_->GetSystemSettings().pollingRate, 4) << "the code itself is kept";
  ASSERT_TRUE(driver_->Click("6flag_option"));
  std::vector<uint8_t> expected = FactoryRecordWith(22, 4);
  expected[20] = 1;
  EXPECT_EQ(Record(), expected);
  EXPECT_EQ(SavedSystem("PollingRate"), 4);
}

TEST_F(KeyboardSettingsTest, WithoutASelectedKeyboardNothingHappens) {
  PlugAndWaitForThePage(Product::kKeyboard);
  ASSERT_TRUE(emulator.Unplug(Product::kKeyboard));
  ASSERT_TRUE(WaitFor([&] { return window->GetStrip()->SelectedDevice() == nullptr; }));
  const int before = SavedSystem("Repeat");
  log_->Mark();
  ASSERT_TRUE(driver_->SetSliderValue("repeat_rate_slider", before + 5));
  ASSERT_TRUE(driver_->Click("winlockflag_option"));
  EXPECT_EQ(SavedSystem("Repeat"), before);
  EXPECT_EQ(SavedSystem("WinFlag"), 0);
  EXPECT_TRUE(SettingsFrames(Product::kKeyboard).empty());
  for (const char* name : {"repeat_rate_slider", "polling_rate_option_2", "6flag_option"}) {
    TNotifyUI msg{QString(name).startsWith("repeat") ? notify::kValueChanged : notify::kSelectChanged,
                  driver_->Find(name)};
    EXPECT_FALSE(CKeyboardSettingsHandler::Handle(msg, nullptr)) << name;
    EXPECT_FALSE(CKeyboardSettingsHandler::Handle(msg, strip->Mice().at(0))) << name << " with the mouse";
  }
}

// The picture previews the keyboard's own lighting, PC lighting or not: in
// effect 20 each key shows its colour of the custom group at the brightness
// level. Nothing is painted while nobody can see the picture (the preview
// sleeps); shown again, it catches up.
TEST_F(KeyboardSettingsTest, ThePreviewShowsOnTheKeysOnlyWhileThePictureIsSeen) {
  Json::Value document = JsonFileStore().ReadJsonFile(FactoryProfilePath("keyboard"));
  Json::Value& slot = document["Device"][0];
  slot["LightInfo"]["SelectItem"] = 20;
  slot["LightInfo"]["Light"] = 3;  // brightness level 3: 195 of 255
  slot["LightInfo"]["CustomGroup"] = 1;
  // No per-LED light list: it would be drawn over every key.
  slot["LightList"] = Json::Value(Json::arrayValue);
  Json::Value& group = slot["CustomLightMode"]["LightColorInfo"][1];
  for (int key = 0; key < 170; ++key)
    for (const char* c : {"Red", "Green", "Blue", "Alpha"}) group[key][c] = 0;
  group[22]["Red"] = 255;
  group[22]["Alpha"] = 255;
  group[23]["Blue"] = 255;
  group[23]["Alpha"] = 128;
  ASSERT_EQ(JsonFileStore().WriteJsonFile(folder_ / "keys.Json", document), 0);
  PlugAndWaitForThePage(Product::kKeyboard);
  ASSERT_EQ(keyboard_->SetPcLighting(0), 1);
  window->show();
  auto* q = driver_->FindAs<CDeviceKeyButtonUI>("light_22");
  auto* w = driver_->FindAs<CDeviceKeyButtonUI>("light_23");
  auto* esc = driver_->FindAs<CDeviceKeyButtonUI>("light_0");
  ASSERT_TRUE(q && w && esc);
  // Colours are shown red in the low byte; intensity = 195 x alpha / 255.
  ASSERT_TRUE(WaitFor([&] {
    return q->GetLightColour() == 0x0000FFu && q->GetLightIntensity() == 195 &&
           w->GetLightColour() == 0xFF0000u && w->GetLightIntensity() == 97 && esc->GetLightIntensity() == 0;
  })) << std::hex
      << q->GetLightColour() << " " << w->GetLightColour() << std::dec << " " << q->GetLightIntensity() << " "
      << w->GetLightIntensity() << " " << esc->GetLightIntensity();

  window->hide();
  ASSERT_TRUE(WaitFor([&] { return keyboard_->Preview().Worker().IsPaused(); }))
      << "the preview goes on hidden";
  keyboard_->Preview().SetKeyColour(22, 0, 255, 0);
  keyboard_->SetLedValue(0, lighting::PackLed(255, 255, 255, 255));
  // Fence: a call queued after the changes runs after the strip entry has
  // been told of them.
  bool fence = false;
  QMetaObject::invokeMethod(
      window.get(), [&] { fence = true; }, Qt::QueuedConnection);
  ASSERT_TRUE(WaitFor([&] { return fence; }));
  EXPECT_EQ(q->GetLightColour(), 0x0000FFu) << "painted while hidden";
  EXPECT_EQ(esc->GetLightIntensity(), 0u) << "painted while hidden";

  window->show();
  EXPECT_TRUE(WaitFor([&] { return q->GetLightColour() == 0x00FF00u && q->GetLightIntensity() == 195; }))
      << "the picture did not catch up: " << std::hex << q->GetLightColour();
}

// While nobody sees the page the preview sleeps, unless its frames are the
// keyboard's: by cable, with PC lighting, in a PC-driven effect.
TEST_F(KeyboardSettingsTest, WhileThePageIsHiddenThePreviewRunsOnlyForTheStream) {
  PlugAndWaitForThePage(Product::kKeyboard);
  window->hide();  // an arriving device brought it to the front
  const PreviewWorker& worker = keyboard_->Preview().Worker();
  auto writeEffect = [&](int effect) {
    LightRecord record = keyboard_->Core().GetLightRecord();
    record.mode = static_cast<uint8_t>(effect);
    keyboard_->Keyboard().SetLightRecord(record);
    return keyboard_->WriteSettings(0, 0, 1, 0, 0);
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    bool paused;
  };
  const std::vector<Step> steps = {
      {"the factory effect, hidden", [] {}, true},
      {"effect 30 written", [&] { ASSERT_EQ(writeEffect(30), kResultOk); }, false},
      {"PC lighting handed away", [&] { keyboard_->SetPcLighting(0); }, true},
      {"PC lighting back", [&] { keyboard_->SetPcLighting(1); }, false},
      {"effect 6 written", [&] { ASSERT_EQ(writeEffect(6), kResultOk); }, true},
      {"effect 29 written", [&] { ASSERT_EQ(writeEffect(29), kResultOk); }, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(worker.IsPaused(), step.paused);
  }
}

// A hidden page's preview runs for the cable's stream only: when the cable
// goes and the keyboard carries on through its receiver, nothing is streamed
// and the preview goes to sleep.
TEST_F(KeyboardSettingsTest, AfterTheMoveToTheReceiverTheHiddenPreviewSleeps) {
  PlugAndWaitForThePage(Product::kKeyboard);
  // As when started in the tray: the receiver's arrival leaves the window hidden.
  window->SetStartHidden(true);
  window->hide();
  ASSERT_TRUE(emulator.Plug(Product::kKeyboardReceiver));
  const PreviewWorker& worker = keyboard_->Preview().Worker();
  LightRecord record = keyboard_->Core().GetLightRecord();
  record.mode = 30;  // the PC-driven per-key colours: streamed by cable
  keyboard_->Keyboard().SetLightRecord(record);
  ASSERT_EQ(keyboard_->WriteSettings(0, 0, 1, 0, 0), kResultOk);
  ASSERT_TRUE(keyboard_->Keyboard().StreamsFrames());
  EXPECT_FALSE(worker.IsPaused()) << "hidden, but its frames stream by cable";

  ASSERT_TRUE(emulator.Unplug(Product::kKeyboard));
  const CommandChannel& channel = keyboard_->GetCommandChannel();
  ASSERT_TRUE(WaitFor([&] { return channel.IsConnected() && channel.wireless.load() != 0; }))
      << "the keyboard did not move to its receiver";
  EXPECT_FALSE(keyboard_->Keyboard().StreamsFrames());
  ASSERT_FALSE(window->isVisible());
  EXPECT_TRUE(WaitFor([&] { return worker.IsPaused(); }))
      << "the hidden preview runs on through the receiver";
}

// The keyboard's own effect key: the keyboard says its settings changed, the
// page reads its record back and the picture previews the new effect.
TEST_F(KeyboardSettingsTest, AnEffectSwitchOnTheKeyboardShowsOnThePicture) {
  StoreProfile([](Json::Value& slot) {
    slot["LightInfo"]["SelectItem"] = 17;  // one fixed colour on every key
    slot["LightList"] = Json::Value(Json::arrayValue);
  });
  PlugAndWaitForThePage(Product::kKeyboard);
  WaitUntilListening(Product::kKeyboard);
  window->show();
  auto* key = driver_->FindAs<CDeviceKeyButtonUI>("light_51");
  ASSERT_NE(key, nullptr);
  ASSERT_TRUE(WaitFor([&] { return key->GetLightIntensity() > 0; })) << "effect 17 lights every key";

  log_->Mark();
  ASSERT_TRUE(emulator.SwitchKeyboardEffect(28));  // off
  ASSERT_TRUE(WaitFor([&] { return keyboard_->Keyboard().CurrentEffect() == 28; }));
  std::vector<std::pair<int, int>> reads;
  for (const LoggedFrame& f : SettingsFrames(Product::kKeyboard))
    if (f.command == 0x05) reads.emplace_back(f.offset, f.length);
  EXPECT_EQ(reads, (std::vector<std::pair<int, int>>{{0, 1}, {0, 26}}))
      << "the active profile, then its record";
  EXPECT_TRUE(WaitFor([&] { return key->GetLightIntensity() == 0; }))
      << "the picture still shows the old effect";
  EXPECT_EQ(json::AsInt(json::Member(json::Member(Saved(), "LightInfo"), "SelectItem")), 28);

  // Per-key colours: the custom group's colours (group 0 of the factory
  // profile: every key white) go to the keyboard's colour page and show on
  // the keys at the record's brightness (the keyboard's level 4: 255).
  log_->Mark();
  ASSERT_TRUE(emulator.SwitchKeyboardEffect(20));
  ASSERT_TRUE(WaitFor([&] { return keyboard_->Keyboard().CurrentEffect() == 20; }));
  int pageBytes = 0;
  int pageStart = -1;
  for (const LoggedFrame& f : SettingsFrames(Product::kKeyboard))
    if (f.command == 0x0B) {
      if (pageStart < 0) pageStart = f.offset;
      pageBytes += f.length;
    }
  EXPECT_EQ(pageStart, 0) << "group 0's page";
  EXPECT_EQ(pageBytes, 3 * emulator.Memory(Model::kKeyboard).info[5]) << "three bytes per key slot";
  EXPECT_TRUE(WaitFor([&] { return key->GetLightColour() == 0xFFFFFFu && key->GetLightIntensity() == 255; }))
      << std::hex << key->GetLightColour() << std::dec << " " << key->GetLightIntensity();
}

// Through the receiver the keyboard's notifications come on the receiver's
// companion; the read-back goes through the receiver in 24-byte chunks.
TEST_F(KeyboardSettingsTest, AnEffectSwitchIsHeardThroughTheReceiver) {
  PlugAndWaitForThePage(Product::kKeyboardReceiver);
  WaitUntilListening(Product::kKeyboardReceiver);
  log_->Mark();
  ASSERT_TRUE(emulator.SwitchKeyboardEffect(17));
  ASSERT_TRUE(WaitFor([&] { return keyboard_->Keyboard().CurrentEffect() == 17; }));
  std::vector<test::FrameShape> reads;
  for (const LoggedFrame& f : SettingsFrames(Product::kKeyboardReceiver))
    if (f.command == 0x05) reads.emplace_back(f.command, f.offset, f.length);
  EXPECT_EQ(reads, (std::vector<test::FrameShape>{{0x05, 0, 1}, {0x05, 0, 24}, {0x05, 24, 2}}));
  EXPECT_EQ(keyboard_->Preview().Setting().effect, 17) << "the preview follows";
  EXPECT_EQ(json::AsInt(json::Member(json::Member(Saved(), "LightInfo"), "SelectItem")), 17);
}

// A save that does not reach the disk: the page goes back to what is stored
// instead of showing a change the next start would not have, and the user
// is told.
TEST_F(KeyboardSettingsTest, AFailedSaveShowsWhatIsStored) {
  PlugAndWaitForThePage(Product::kKeyboard);
  ASSERT_TRUE(Option("repeat_delay_check_1")->IsSelected());
  // A folder where the profile document belongs: no save can replace it.
  std::filesystem::remove(folder_ / "keys.Json");
  std::filesystem::create_directory(folder_ / "keys.Json");
  ASSERT_TRUE(driver_->Click("repeat_delay_check_3"));
  ASSERT_TRUE(WaitFor([&] { return !window->FileNotices().isEmpty(); })) << "the failure was not shown";
  EXPECT_TRUE(Option("repeat_delay_check_1")->IsSelected()) << "the page shows an unsaved change";
  EXPECT_FALSE(Option("repeat_delay_check_3")->IsSelected());
  EXPECT_EQ(driver_->Find("repeat_delay_time_label1")->GetText(), Text("Repeat_Delay_Time") + "500" + "ms");
  EXPECT_EQ(keyboard_->GetSystemSettings().repeatDelay, 1);
}

TEST_F(KeyboardSettingsTest, Screenshot) {
  const QString folder = qEnvironmentVariable("KORVATH_SKIN_SHOTS");
  if (folder.isEmpty())
    GTEST_SKIP() << "set KORVATH_SKIN_SHOTS=<folder> for pictures of the keyboard's settings";
  QDir().mkpath(folder);
  // The factory profile's effect on the keys.
  PlugAndWaitForThePage(Product::kKeyboard);
  window->show();
  window->resize(1000, 640);
  keyboard_->SetFunctionMode(4);
  UiDriver::ProcessEvents(300);
  EXPECT_TRUE(window->grab().save(folder + "/keyboard_settings.png"));
}

}  // namespace
}  // namespace korvath
