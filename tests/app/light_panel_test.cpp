// The lighting panel end to end: the main window with its real skin and
// device watcher against the emulated mouse and keyboard, driven by control
// name. Each change goes from the control through the handler and the
// profile to the settings record the device holds. Expected record bytes
// come from the shipped effect-code list and the record layout (byte 1
// effect code, 2 brightness, 3 four minus speed, 4 direction, 5 seven-colour,
// 6-8 red, green, blue), read and computed here.
#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>
#include <fstream>
#include <tuple>

#include "app/device_option.h"
#include "app/emulated_window.h"
#include "common/trace.h"
#include "controls/device_picture.h"
#include "devices/frame_log.h"
#include "devices/pages/keyboard_page.h"
#include "devices/pages/mouse_page.h"
#include "emulator/emulator.h"
#include "panels/light_control.h"
#include "panels/light_handlers.h"
#include "profiles/basic_profile.h"
#include "profiles/json_access.h"
#include "profiles/json_store.h"
#include "ui/controls.h"
#include "ui/ui_driver.h"

namespace korvath {
namespace {

using emu::Model;
using emu::Product;
using test::ShippedEffectCodes;
using test::LoggedFrame;

// Builds on the emulated-window fixture, whose window, strip, emulator, WaitFor and SelectDevice
// it uses. It adds a frame log, a one-profile list for each device, typed device pointers and one
// UI driver per device.
class LightPanelTest : public test::EmulatedWindowTest {
 protected:
  void SetUp() override {
    EmulatedWindowTest::SetUp();
    // A fatal failure in the base SetUp does not stop this SetUp on its own, so it is checked
    // before the base's members are used.
    ASSERT_FALSE(HasFatalFailure());
    // The emulator logs its frames to this file and FrameLog reads the same file; Mark sets where
    // later queries start.
    ASSERT_TRUE(emulator.SetLogFile(emulator.Root() / "frames.jsonl"));
    log_ = std::make_unique<test::FrameLog>(emulator.Root() / "frames.jsonl");
    const std::filesystem::path data = emulator.Root() / "data" / "Tarnwell Korvath Q7";
    mouseFolder_ = data / "mouse";
    keyboardFolder_ = data / "keyboard";
    // Each device gets a ProfileList.ini naming one profile. Its UUID becomes the profile file
    // name (glow.Json, keys.Json), and PlugMouse and PlugKeyboard wait for that file to appear.
    for (const auto& [folder, id] : {std::pair{mouseFolder_, "glow"}, std::pair{keyboardFolder_, "keys"}}) {
      std::filesystem::create_directories(folder);
      std::ofstream(folder / "ProfileList.ini")
          << R"({"profilelist":[{"profilename":"Light","profileUUID":")" << id
          << R"(","profileislink":0,"profilelinkmame":""}],"profileselect":0})";
    }
    // dynamic_cast yields null if the strip's first mouse or keyboard has another type, hence the
    // asserts.
    mouse_ = dynamic_cast<CMorvanixMouseDevice*>(strip->Mice().at(0));
    keyboard_ = dynamic_cast<CMorvanixKeyboardDevice*>(strip->Keyboards().at(0));
    ASSERT_NE(mouse_, nullptr);
    ASSERT_NE(keyboard_, nullptr);
    // Both pages carry controls of the same names: each driver looks in its own.
    mouseDriver_ = std::make_unique<UiDriver>(window.get(), mouse_);
    keyboardDriver_ = std::make_unique<UiDriver>(window.get(), keyboard_);
  }

  // The plug counts as finished only when the device's DPI step and stage list have been read, the
  // profile file is written and the panel lists ten effects.
  void PlugMouse() {
    ASSERT_TRUE(emulator.Plug(Product::kMouse));
    ASSERT_TRUE(WaitFor([&] {
      return mouse_->Mouse().Info().DpiStep() == 100 && mouse_->GetStageList().size() == 5 &&
             std::filesystem::exists(mouseFolder_ / "glow.Json") && MousePanel()->GetModeCount() == 10;
    }));
  }
  void PlugKeyboard() {
    // Marked before plugging, so only the frames of this plug are searched.
    log_->Mark();
    ASSERT_TRUE(emulator.Plug(Product::kKeyboard));
    ASSERT_TRUE(WaitFor([&] {
      const std::vector<int> commands = log_->Commands("keyboard");
      // The 0x02 command is searched only after the first 0x1B, so the wait also checks their
      // order.
      const auto read = std::find(commands.begin(), commands.end(), 0x1B);
      return read != commands.end() && std::find(read, commands.end(), 0x02) != commands.end() &&
             std::filesystem::exists(keyboardFolder_ / "keys.Json") && KeyboardPanel()->GetModeCount() == 31;
    }));
  }
  // Null if the device's light panel is not a CLightControlUI.
  CLightControlUI* MousePanel() { return dynamic_cast<CLightControlUI*>(mouse_->GetLightPanel()); }
  CLightControlUI* KeyboardPanel() { return dynamic_cast<CLightControlUI*>(keyboard_->GetLightPanel()); }

  std::vector<uint8_t> MouseRecord() {
    // Bytes 0 to 8 of the emulated settings memory: byte 0 plus the eight bytes the record layout
    // names.
    const emu::MemoryImage m = emulator.Memory(Model::kMouse);
    return std::vector<uint8_t>(m.settings.begin(), m.settings.begin() + 9);
  }
  std::vector<uint8_t> KeyboardRecord() {
    // The keyboard's record is 26 bytes; besides bytes 1 to 8 the tests check byte 18 against
    // ZZCCLedMode and byte 25 against CustomGroup.
    const emu::MemoryImage m = emulator.Memory(Model::kKeyboard);
    return std::vector<uint8_t>(m.settings.begin(), m.settings.begin() + 26);
  }
  static Json::Value SavedSlot(const std::filesystem::path& file) {
    // The first element of the saved profile's Device array.
    return json::Element(json::Member(JsonFileStore().ReadJsonFile(file), "Device"), 0);
  }
  Json::Value MouseLight() { return json::Member(SavedSlot(mouseFolder_ / "glow.Json"), "LightInfo"); }
  Json::Value KeyboardLight() { return json::Member(SavedSlot(keyboardFolder_ / "keys.Json"), "LightInfo"); }
  static int Int(const Json::Value& v, const char* key) {
    return static_cast<int>(json::AsInt(json::Member(v, key)));
  }

  // Record bytes 1-8 as the saved "LightInfo" and the code list say they must be.
  static std::vector<uint8_t> Expected(const Json::Value& light, const std::vector<int>& codes) {
    // A mode past the end of the code list falls back to the mode number itself. Example with ten
    // codes: SelectItem 3 gives codes[3], Speed 1 gives 4 - 1 = 3, and MultiColor true gives 1.
    const int mode = Int(light, "SelectItem");
    return {
        static_cast<uint8_t>(mode < static_cast<int>(codes.size()) ? codes[static_cast<size_t>(mode)] : mode),
        static_cast<uint8_t>(Int(light, "Light")),
        static_cast<uint8_t>(4 - Int(light, "Speed")),
        static_cast<uint8_t>(Int(light, "Fx")),
        static_cast<uint8_t>(json::AsFlag(json::Member(light, "MultiColor")) ? 1 : 0),
        static_cast<uint8_t>(Int(light, "Red")),
        static_cast<uint8_t>(Int(light, "Green")),
        static_cast<uint8_t>(Int(light, "Blue"))};
  }
  static std::vector<uint8_t> Bytes1To8(const std::vector<uint8_t>& record) {
    // Drops byte 0, which Expected does not model.
    return std::vector<uint8_t>(record.begin() + 1, record.begin() + 9);
  }
  // Settings writes (command 0x06 frames) since the last mark.
  int Writes(const char* product) {
    int writes = 0;
    // The comparison adds 1 for each frame with command 0x06.
    for (const LoggedFrame& f : log_->Frames(product)) writes += f.command == 0x06;
    return writes;
  }
  bool Enabled(CLightControlUI* panel, const char* name) {
    // False for a missing control as well as for a disabled one.
    CControlUI* c = panel->Control(name);
    return c && c->IsEnabled();
  }

  std::filesystem::path mouseFolder_, keyboardFolder_;
  std::unique_ptr<test::FrameLog> log_;
  std::unique_ptr<UiDriver> mouseDriver_, keyboardDriver_;
  CMorvanixMouseDevice* mouse_ = nullptr;
  CMorvanixKeyboardDevice* keyboard_ = nullptr;
};

TEST_F(LightPanelTest, EachMouseEffectWritesTheCodeOfTheList) {
  PlugMouse();
  const std::vector<int> codes = ShippedEffectCodes(1);
  ASSERT_EQ(codes.size(), 10u);
  // Starting one past the shown mode makes every Select a real change, and step 10 ends on the
  // starting mode.
  const int start = MousePanel()->GetMode();
  ASSERT_GE(start, 0);
  for (int step = 1; step <= 10; ++step) {
    const int mode = (start + step) % 10;  // every effect, the one shown last
    ASSERT_TRUE(mouseDriver_->Select("light_combo_modeSelect", mode)) << mode;
    const Json::Value light = MouseLight();
    EXPECT_EQ(Int(light, "SelectItem"), mode);
    EXPECT_EQ(Bytes1To8(MouseRecord()), Expected(light, codes)) << "mode " << mode;
    EXPECT_EQ(MouseRecord()[1], codes[static_cast<size_t>(mode)]) << "mode " << mode;
    // The device picture's preview state must follow the chosen mode too.
    EXPECT_EQ(mouse_->Mouse().Preview().Light().mode, mode) << "the picture follows, mode " << mode;
  }
  // The emulator records no protocol violations for the whole run.
  EXPECT_TRUE(emulator.Violations().empty());
}

TEST_F(LightPanelTest, EachKeyboardEffectWritesTheCodeOfTheList) {
  PlugKeyboard();
  const std::vector<int> codes = ShippedEffectCodes(0);
  ASSERT_EQ(codes.size(), 31u);
  const int start = KeyboardPanel()->GetMode();
  ASSERT_GE(start, 0);
  for (int step = 1; step <= 31; ++step) {
    const int mode = (start + step) % 31;
    // Mode 19 is hidden in the list, so the driver's Select fails and nothing is checked for it.
    if (mode == 19) {
      // Hidden by the list: the user cannot choose it.
      EXPECT_FALSE(keyboardDriver_->Select("light_combo_modeSelect", mode));
      continue;
    }
    ASSERT_TRUE(keyboardDriver_->Select("light_combo_modeSelect", mode)) << mode;
    const Json::Value light = KeyboardLight();
    EXPECT_EQ(Int(light, "SelectItem"), mode);
    const std::vector<uint8_t> record = KeyboardRecord();
    EXPECT_EQ(Bytes1To8(record), Expected(light, codes)) << "mode " << mode;
    EXPECT_EQ(record[1], codes[static_cast<size_t>(mode)]) << "mode " << mode;
    // Bytes 18 and 25 hold the saved ZZCCLedMode and CustomGroup values.
    EXPECT_EQ(record[18], Int(light, "ZZCCLedMode")) << "mode " << mode;
    EXPECT_EQ(record[25], Int(light, "CustomGroup")) << "mode " << mode;
  }
  EXPECT_TRUE(emulator.Violations().empty());
}

TEST_F(LightPanelTest, ColourEditsClampAndAColourChoiceEndsSevenColour) {
  PlugMouse();
  ASSERT_TRUE(mouseDriver_->Select("light_combo_modeSelect", 0));  // the wave uses every group
  // The check is clicked only when it is off, so seven colours end up on.
  if (!MousePanel()->GetSevenColour()) {
    ASSERT_TRUE(mouseDriver_->Click("deng_7color_check"));
  }
  EXPECT_EQ(MouseRecord()[5], 1) << "seven colours on";

  CEditUI* green = mouseDriver_->FindAs<CEditUI>("deng_edit_G");
  ASSERT_NE(green, nullptr);
  // Cleared first, so the typed text is the whole value.
  green->SetText("");
  ASSERT_TRUE(mouseDriver_->Type("deng_edit_G", "300"));
  // Leaving the edit commits it: 300 is clamped to 255 and written to byte 7, the green byte.
  ASSERT_TRUE(mouseDriver_->Leave("deng_edit_G"));
  EXPECT_EQ(green->GetText(), "255") << "300 shows as 255";
  EXPECT_EQ(MouseRecord()[7], 255);
  EXPECT_EQ(MouseRecord()[5], 0) << "a colour choice turns seven colours off";
  EXPECT_FALSE(MousePanel()->GetSevenColour());
  EXPECT_EQ(Int(MouseLight(), "Green"), 255);

  // An empty edit commits as 0.
  green->SetText("");
  ASSERT_TRUE(mouseDriver_->Leave("deng_edit_G"));
  EXPECT_EQ(green->GetText(), "0") << "empty shows as 0";
  EXPECT_EQ(MouseRecord()[7], 0);
  EXPECT_EQ(Int(MouseLight(), "Green"), 0);

  // The palette: edits and preview follow, seven colours off again.
  ASSERT_TRUE(mouseDriver_->Click("deng_7color_check"));
  EXPECT_EQ(MouseRecord()[5], 1);
  // 0x12AB34 splits into red 0x12 = 18, green 0xAB = 171 and blue 0x34 = 52. With seven colours
  // off, bytes 5 to 8 become 0, 0x12, 0xAB, 0x34.
  ASSERT_TRUE(mouseDriver_->PickColor("deng_Color_Pallet", 0x12AB34));
  EXPECT_EQ(Bytes1To8(MouseRecord()), Expected(MouseLight(), ShippedEffectCodes(1)));
  std::vector<uint8_t> record = MouseRecord();
  EXPECT_EQ(std::vector<uint8_t>(record.begin() + 5, record.end()),
            (std::vector<uint8_t>{0, 0x12, 0xAB, 0x34}));
  EXPECT_EQ(mouseDriver_->Find("deng_edit_R")->GetText(), "18");
  EXPECT_EQ(mouseDriver_->Find("deng_edit_G")->GetText(), "171");
  // The mask drops the alpha byte that rgb() carries.
  EXPECT_EQ(mouseDriver_->Find("deng_colordp_btn")->GetBkColor().rgb() & 0xFFFFFFu, 0x12AB34u);

  // A preset: its own colour.
  ASSERT_TRUE(mouseDriver_->Click("deng_7color_check"));
  // The expected colour is read from the preset control's background, not fixed in the test.
  const QColor preset = mouseDriver_->Find("color_option_2")->GetBkColor();
  ASSERT_TRUE(mouseDriver_->Click("color_option_2"));
  record = MouseRecord();
  EXPECT_EQ(std::vector<uint8_t>(record.begin() + 5, record.end()),
            (std::vector<uint8_t>{0, static_cast<uint8_t>(preset.red()), static_cast<uint8_t>(preset.green()),
                                  static_cast<uint8_t>(preset.blue())}));
  EXPECT_EQ(MousePanel()->GetPaletteColour() & 0xFFFFFFu, preset.rgb() & 0xFFFFFFu);
}

TEST_F(LightPanelTest, ASliderWritesOncePerCommittedValueAndDirectionFollowsItsOptions) {
  PlugMouse();
  ASSERT_TRUE(mouseDriver_->Select("light_combo_modeSelect", 0));
  auto* slider = mouseDriver_->FindAs<CSliderUI>("deng_speed_slider");
  ASSERT_NE(slider, nullptr);
  const int from = slider->GetValue();
  // The target always differs from the start: 3 if the slider is at 1, else 1.
  const int to = from == 1 ? 3 : 1;
  log_->Mark();
  // Dragged over the range: nothing is written while the thumb moves.
  slider->setSliderDown(true);
  for (int v : {0, 4, 2, to}) slider->setSliderPosition(v);
  EXPECT_EQ(Writes("mouse"), 0) << "written while dragging";
  slider->setSliderDown(false);  // dropped: the committed value
  const int perRecord = 2;       // the 66-byte record goes in two frames
  EXPECT_EQ(Writes("mouse"), perRecord) << "one record for the drop";
  // Byte 3 is 4 minus the speed: a target of 1 gives 3, a target of 3 gives 1.
  EXPECT_EQ(MouseRecord()[3], 4 - to);
  EXPECT_EQ(Int(MouseLight(), "Speed"), to);

  // Set by a click on the track: one record; the same value again: none.
  log_->Mark();
  ASSERT_TRUE(mouseDriver_->SetSliderValue("deng_light_slider", 2));
  // The second set repeats the value and adds no frames, so the count is one record.
  ASSERT_TRUE(mouseDriver_->SetSliderValue("deng_light_slider", 2));
  EXPECT_EQ(Writes("mouse"), perRecord);
  EXPECT_EQ(MouseRecord()[2], 2);

  // The right-hand direction is written as 0, the left-hand one as 1.
  ASSERT_TRUE(mouseDriver_->Click("deng_FXR_check"));
  EXPECT_EQ(MouseRecord()[4], 0);
  ASSERT_TRUE(mouseDriver_->Click("deng_FXL_check"));
  EXPECT_EQ(MouseRecord()[4], 1);
  EXPECT_EQ(Int(MouseLight(), "Fx"), 1);
}

TEST_F(LightPanelTest, KeyboardLayoutsFollowTheEffectAndTheAudioRecordIsStored) {
  PlugKeyboard();
  CLightControlUI* panel = KeyboardPanel();
  // SelectMode is called on the panel directly, bypassing the list that hides mode 19.
  ASSERT_TRUE(panel->SelectMode(19));  // hidden in the list, shown for a record that has it
  // In mode 19 all six groups are disabled.
  for (const char* group : {"deng_7color_check", "deng_color_layout", "colorpallet_layout",
                            "deng_light_layout", "deng_speed_layout", "deng_fx_layout"})
    EXPECT_FALSE(Enabled(panel, group)) << "mode 19: " << group;
  // Mode 18 takes brightness and direction but no speed.
  ASSERT_TRUE(keyboardDriver_->Select("light_combo_modeSelect", 18));
  EXPECT_TRUE(Enabled(panel, "deng_light_layout"));
  EXPECT_TRUE(Enabled(panel, "deng_fx_layout"));
  EXPECT_FALSE(Enabled(panel, "deng_speed_layout"));
  // Mode 20 enables the colour group and shows the colour-set layout.
  ASSERT_TRUE(keyboardDriver_->Select("light_combo_modeSelect", 20));
  EXPECT_TRUE(Enabled(panel, "deng_color_layout"));
  EXPECT_TRUE(panel->Control("lightcustom_layout")->IsVisible());

  // The audio effect: its colour page, its style list.
  ASSERT_TRUE(keyboardDriver_->Select("light_combo_modeSelect", 29));
  // Mode 29 switches the colour tab layout to its page 1.
  EXPECT_EQ(dynamic_cast<CTabLayoutUI*>(panel->Control("light_color_tablayout"))->GetCurSel(), 1);
  // Audio mode 3 disables the audio colour group and is saved in the profile's AudioLightInfo.
  ASSERT_TRUE(keyboardDriver_->Select("light_combo_audiomodeSelect", 3));
  EXPECT_FALSE(Enabled(panel, "light_audiocolor_layout")) << "audio mode 3";
  const Json::Value audio = json::Member(SavedSlot(keyboardFolder_ / "keys.Json"), "AudioLightInfo");
  EXPECT_EQ(json::AsInt(json::Member(audio, "AudioMode")), 3);
  ASSERT_TRUE(keyboardDriver_->Select("light_combo_audiomodeSelect", 1));
  EXPECT_TRUE(Enabled(panel, "light_audiocolor_layout"));

  // The foreground's green typed beyond a byte: 255, seven colours off.
  ASSERT_TRUE(keyboardDriver_->Click("audio_FgColor_check"));
  CEditUI* green = keyboardDriver_->FindAs<CEditUI>("deng_audioedit_G");
  ASSERT_NE(green, nullptr);
  green->SetText("");
  ASSERT_TRUE(keyboardDriver_->Type("deng_audioedit_G", "300"));
  ASSERT_TRUE(keyboardDriver_->Leave("deng_audioedit_G"));
  EXPECT_EQ(green->GetText(), "255");
  // The clamped value lands in fgGreen; colourType reads 1 and sevenColour 0 after the foreground
  // choice.
  EXPECT_EQ(keyboard_->GetAudioLight().fgGreen, 255);
  EXPECT_EQ(keyboard_->GetAudioLight().colourType, 1);
  EXPECT_EQ(keyboard_->GetAudioLight().sevenColour, 0);
}

// The keyboard's colour sets: in the per-key colour effect the chosen set
// goes into the record and its colours are written as a per-key page.
TEST_F(LightPanelTest, AColourSetIsStoredAndItsPageWritten) {
  PlugKeyboard();
  ASSERT_TRUE(keyboardDriver_->Select("light_combo_modeSelect", 20));
  ASSERT_TRUE(KeyboardPanel()->Control("lightcustom_layout")->IsVisible());
  // Marked before the set is chosen, so only the frames it causes are counted.
  log_->Mark();
  ASSERT_TRUE(keyboardDriver_->Select("light_combo_custommodeSelect", 2));
  EXPECT_EQ(KeyboardRecord()[25], 2);
  EXPECT_EQ(Int(KeyboardLight(), "CustomGroup"), 2);
  std::vector<int> pages;
  for (const LoggedFrame& f : log_->Frames("keyboard"))
    if (f.command == 0x0B) pages.push_back(f.offset / 512);
  ASSERT_FALSE(pages.empty()) << "the set's colours were not written";
  EXPECT_EQ(pages.front(), 2) << "page 2 at offset 2 x 512";
}

// In the per-key colour effect the keys dragged over on the picture take the
// effect's colour ("custom_bright_color_btn") or go dark
// ("custom_off_color_btn"): the colour set in the profile holds them and the
// set's page reaches the keyboard (colour x full intensity 255 >> 8 per LED).
TEST_F(LightPanelTest, SelectedKeysTakeTheColourOrGoDarkInTheColourSet) {
  PlugKeyboard();
  ASSERT_TRUE(keyboardDriver_->Select("light_combo_modeSelect", 20));
  ASSERT_TRUE(keyboardDriver_->Select("light_combo_custommodeSelect", 1));
  // Red, green and blue become 200, 100 and 50; each edit is committed when it is left.
  for (const auto& [edit, value] :
       {std::pair{"deng_edit_R", "200"}, {"deng_edit_G", "100"}, {"deng_edit_B", "50"}}) {
    keyboardDriver_->FindAs<CEditUI>(edit)->SetText("");
    ASSERT_TRUE(keyboardDriver_->Type(edit, value));
    ASSERT_TRUE(keyboardDriver_->Leave(edit));
  }
  // The device's own record must show mode 20, set 1 and that colour before any key is touched.
  const LightRecord light = keyboard_->Core().GetLightRecord();
  ASSERT_EQ(light.mode, 20);
  ASSERT_EQ(light.customGroup, 1);
  ASSERT_EQ(std::tuple(light.red, light.green, light.blue), std::tuple(200, 100, 50));

  const std::vector<int> keys = {2, 30, 64};
  // Re-reads the profile on each call, so it sees what the last click saved; element 1 is colour
  // set 1.
  auto colourSet = [&] {
    return json::Element(
        json::Member(json::Member(SavedSlot(keyboardFolder_ / "keys.Json"), "CustomLightMode"),
                     "LightColorInfo"),
        1);
  };
  // Scans page 1 of the emulator's table memory, bytes 512 up to 1023, as RGB triples and counts
  // those equal to the given colour. It stops early if the memory is shorter.
  auto triplesOnPage = [&](uint8_t r, uint8_t g, uint8_t b) {
    const emu::MemoryImage m = emulator.Memory(Model::kKeyboard);
    int found = 0;
    for (size_t at = 512; at + 2 < 1024 && at + 2 < m.tablePages.size(); at += 3)
      found += m.tablePages[at] == r && m.tablePages[at + 1] == g && m.tablePages[at + 2] == b;
    return found;
  };
  // Each channel times 255, shifted right by 8: 200 gives 51000 >> 8 = 199, 100 gives 99, 50 gives
  // 49.
  const uint8_t r = 200 * 255 >> 8, g = 100 * 255 >> 8, b = 50 * 255 >> 8;

  // Nothing selected: no key changes.
  EXPECT_EQ(keyboard_->ColourSelectedKeys(true), 0);

  // The keys are selected on the picture directly, as a drag over them would leave them.
  for (int key : keys) keyboard_->GetKeyButton(key)->SetSelected(true);
  log_->Mark();
  ASSERT_TRUE(keyboardDriver_->Click("custom_bright_color_btn"));
  // Checks all 170 entries of set 1: the three selected keys hold the colour, and no other entry
  // equals it.
  for (int key = 0; key < 170; ++key) {
    const Json::Value entry = json::Element(colourSet(), static_cast<uint32_t>(key));
    const bool selected = std::find(keys.begin(), keys.end(), key) != keys.end();
    const auto rgb = std::tuple(Int(entry, "Red"), Int(entry, "Green"), Int(entry, "Blue"));
    if (selected)
      EXPECT_EQ(rgb, std::tuple(200, 100, 50)) << "key " << key;
    else
      EXPECT_NE(rgb, std::tuple(200, 100, 50)) << "key " << key;
  }
  int pageFrames = 0;
  for (const LoggedFrame& f : log_->Frames("keyboard"))
    pageFrames += f.command == 0x0B && f.offset / 512 == 1;
  EXPECT_GT(pageFrames, 0) << "set 1's page was not written";
  // Only a count range is checked, not where the lit triples lie on the page.
  const int lit = triplesOnPage(r, g, b);
  EXPECT_GE(lit, 1);
  EXPECT_LE(lit, static_cast<int>(keys.size()));

  // The off button turns the selected keys' entries to 0, 0, 0, and no triple of the old colour is
  // left on the page.
  ASSERT_TRUE(keyboardDriver_->Click("custom_off_color_btn"));
  for (int key : keys) {
    const Json::Value entry = json::Element(colourSet(), static_cast<uint32_t>(key));
    EXPECT_EQ(std::tuple(Int(entry, "Red"), Int(entry, "Green"), Int(entry, "Blue")), std::tuple(0, 0, 0))
        << "key " << key;
  }
  EXPECT_EQ(triplesOnPage(r, g, b), 0) << "the keys went dark on the keyboard too";

  // Outside the per-key colour effect the buttons change nothing.
  ASSERT_TRUE(keyboardDriver_->Select("light_combo_modeSelect", 2));
  EXPECT_EQ(keyboard_->ColourSelectedKeys(true), 0);
}

// What the mouse changes itself is read back and shown on the panel.
TEST_F(LightPanelTest, AnEffectTheMouseChangedItselfIsShown) {
  PlugMouse();
  // Waits until the mouse is listening and the emulator has counted at least two connections
  // before its memory is changed.
  ASSERT_TRUE(WaitFor([&] {
    return mouse_->Mouse().IsListening(false) && emulator.Stats(Product::kMouse).connections >= 2;
  }));
  ASSERT_TRUE(mouseDriver_->Select("light_combo_modeSelect", 0));
  const std::vector<int> codes = ShippedEffectCodes(1);
  // Changes the emulated memory directly, as the device itself would: the effect code of mode 3
  // and a brightness of 9.
  emulator.EditMemory(Model::kMouse, [&](emu::MemoryImage& m) {
    m.settings[1] = static_cast<uint8_t>(codes[3]);
    m.settings[2] = 9;  // beyond the highest level
  });
  ASSERT_TRUE(emulator.ReportMouseSettingsChanged());
  // The panel maps the code it reads back to mode 3.
  ASSERT_TRUE(WaitFor([&] { return MousePanel()->GetMode() == 3; })) << "the static colour read back";
  EXPECT_EQ(MousePanel()->GetBrightness(), 4) << "a level from the device beyond 4 is 4";
  EXPECT_EQ(mouse_->Core().GetLightRecord().brightness, 4);
  EXPECT_FALSE(Enabled(MousePanel(), "deng_speed_layout")) << "laid out for the effect read";
}

// Levels beyond 4 in a hand-edited profile show and are kept as 4.
TEST_F(LightPanelTest, LevelsFromAFileClampToTheHighest) {
  // The factory profile is edited and saved as keys.Json before plugging, so the plug loads these
  // values.
  Json::Value document = JsonFileStore().ReadJsonFile(FactoryProfilePath("keyboard"));
  document["Device"][0]["LightInfo"]["SelectItem"] = 2;
  document["Device"][0]["LightInfo"]["Light"] = 9;
  document["Device"][0]["LightInfo"]["Speed"] = 200;
  ASSERT_EQ(JsonFileStore().WriteJsonFile(keyboardFolder_ / "keys.Json", document), 0);
  PlugKeyboard();
  EXPECT_EQ(KeyboardPanel()->GetMode(), 2);
  EXPECT_EQ(KeyboardPanel()->GetBrightness(), 4);
  EXPECT_EQ(KeyboardPanel()->GetSpeed(), 4);
  EXPECT_EQ(keyboard_->Core().GetLightRecord().brightness, 4);
  EXPECT_EQ(keyboard_->Core().GetLightRecord().speed, 4);
  // The next change writes the levels as shown.
  const bool left = dynamic_cast<COptionUI*>(KeyboardPanel()->Control("deng_FXL_check"))->IsSelected();
  log_->Mark();
  ASSERT_TRUE(keyboardDriver_->Click(left ? "deng_FXR_check" : "deng_FXL_check"));
  // The keyboard's record takes one frame, whereas the mouse's takes two.
  ASSERT_EQ(Writes("keyboard"), 1) << "the changed direction is written";
  EXPECT_EQ(KeyboardRecord()[2], 4);
  // The speed shown is 4, so byte 3 is 4 - 4 = 0.
  EXPECT_EQ(KeyboardRecord()[3], 0) << "four minus the speed";
}

// A control gone from the page (as in a hand-edited skin without an audio
// edit): the handler traces and returns; nothing is written.
TEST_F(LightPanelTest, AMissingControlIsTracedAndNothingIsWritten) {
  PlugKeyboard();
  ASSERT_TRUE(keyboardDriver_->Select("light_combo_modeSelect", 29));
  std::vector<std::string> traces;
  // Collects the trace lines of the "light" category only.
  SetTraceSink([&](std::string_view category, std::string_view line) {
    if (category == "light") traces.emplace_back(line);
  });
  CControlUI* edit = keyboardDriver_->Find("deng_audioedit_R");
  ASSERT_NE(edit, nullptr);
  // Deleting the red edit's widget makes the audio handler find that control missing when the
  // green edit is committed.
  delete edit->GetWidget();
  // A copy to compare with: the audio record must not change.
  const AudioLightRecord before = keyboard_->GetAudioLight();
  log_->Mark();
  ASSERT_TRUE(keyboardDriver_->Type("deng_audioedit_G", "7"));
  ASSERT_TRUE(keyboardDriver_->Leave("deng_audioedit_G"));
  // The fence: a known write after the edit's, which the emulator logs in order.
  ASSERT_TRUE(keyboardDriver_->Select("light_combo_modeSelect", 2));
  // The sink is cleared before the checks, since its lambda refers to the local vector.
  SetTraceSink({});
  EXPECT_EQ(keyboard_->GetAudioLight(), before);
  // The Select fence writes one record; the failed edit writes none.
  EXPECT_EQ(Writes("keyboard"), 1) << "only the fence's record";
  EXPECT_NE(std::find(traces.begin(), traces.end(), "GetAudioLightInfo control is NULL"), traces.end());
}

// Same effect: with the mouse and the keyboard shown and both marked for
// synchronisation, the keyboard's spectrum (mode 4) becomes the mouse's
// (mode 1); a mouse effect without a shared one changes nothing.
TEST_F(LightPanelTest, SameEffectReachesTheMarkedDevices) {
  PlugMouse();
  PlugKeyboard();
  SelectDevice(keyboard_);
  // The keyboard is shown and set to mode 4 before sharing.
  ASSERT_TRUE(keyboardDriver_->Select("light_combo_modeSelect", 4));
  ASSERT_TRUE(KeyboardPanel()->IsSameEffectAllowed()) << "two devices shown";
  EXPECT_TRUE(KeyboardPanel()->Control("deng_same_mode")->IsVisible());
  // Both devices are marked through their option entries.
  for (CMorvanixUSBDevice* device :
       {static_cast<CMorvanixUSBDevice*>(mouse_), static_cast<CMorvanixUSBDevice*>(keyboard_)})
    dynamic_cast<CDeviceOptionUI*>(device->GetOptionEntry())->SetSynchronised(true);
  // Brightness 3 is set on the keyboard first, so the check on the mouse shows it was carried
  // over.
  ASSERT_TRUE(keyboardDriver_->SetSliderValue("deng_light_slider", 3));
  ASSERT_TRUE(keyboardDriver_->Click("deng_same_mode"));
  const std::vector<int> mouseCodes = ShippedEffectCodes(1);
  EXPECT_EQ(Int(MouseLight(), "SelectItem"), 1);
  EXPECT_EQ(Int(MouseLight(), "Light"), 3) << "the keyboard's brightness";
  EXPECT_EQ(MouseRecord()[1], mouseCodes[1]);
  EXPECT_EQ(MousePanel()->GetMode(), 1) << "the mouse's panel shows it";
  EXPECT_TRUE(mouse_->IsSynchronised());
  EXPECT_TRUE(keyboard_->IsSynchronised());

  SelectDevice(mouse_);
  // Changing the mouse's own effect ends its synchronisation.
  ASSERT_TRUE(mouseDriver_->Select("light_combo_modeSelect", 6));
  EXPECT_FALSE(mouse_->IsSynchronised()) << "a change of the mouse's own ends its part";
  const int keyboardMode = Int(KeyboardLight(), "SelectItem");
  // Marked before the click, so any keyboard write it caused would be counted.
  log_->Mark();
  ASSERT_TRUE(mouseDriver_->Click("deng_same_mode"));
  EXPECT_EQ(Int(KeyboardLight(), "SelectItem"), keyboardMode) << "mode 6 has no shared effect";
  EXPECT_EQ(Writes("keyboard"), 0);
}

TEST_F(LightPanelTest, Screenshot) {
  const QString folder = qEnvironmentVariable("KORVATH_SKIN_SHOTS");
  // Runs only when the variable names a folder for the pictures.
  if (folder.isEmpty()) GTEST_SKIP() << "set KORVATH_SKIN_SHOTS=<folder> for pictures of the lighting panel";
  QDir().mkpath(folder);
  PlugMouse();
  PlugKeyboard();
  window->show();
  window->resize(1000, 640);
  SelectDevice(mouse_);
  ASSERT_TRUE(mouseDriver_->Select("light_combo_modeSelect", 0));
  ASSERT_TRUE(mouseDriver_->PickColor("deng_Color_Pallet", 0x2F9BFF));
  mouse_->SetFunctionMode(1);
  // Events are processed before each grab, so the picture shows the latest state.
  UiDriver::ProcessEvents(300);
  EXPECT_TRUE(window->grab().save(folder + "/lighting_mouse.png"));
  SelectDevice(keyboard_);
  ASSERT_TRUE(keyboardDriver_->Select("light_combo_modeSelect", 2));
  keyboard_->SetFunctionMode(1);
  UiDriver::ProcessEvents(300);
  EXPECT_TRUE(window->grab().save(folder + "/lighting_keyboard.png"));
}

}  // namespace
}  // namespace korvath
