// The key assignment panel end to end: the main window with its real skin,
// device watcher and (fake) input hooks against the emulated mouse and
// keyboard, driven by control name, from the panel through the handlers and
// the device to the key-table frames the device receives and the "KeyList"
// the profile keeps. Expected tables are the device's own table as read
// before the change, with the key's slot (the slot holding its factory
// code) holding the new three bytes.
#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>
#include <fstream>

#include "app/emulated_window.h"
#include "devices/frame_log.h"
#include "devices/pages/keyboard_page.h"
#include "devices/pages/mouse_page.h"
#include "input/fake_input_backend.h"
#include "input/in_window_input_backend.h"
#include "panels/key_set_control.h"
#include "panels/key_set_handlers.h"
#include "profiles/basic_profile.h"
#include "profiles/json_access.h"
#include "profiles/json_store.h"
#include "ui/controls.h"
#include "ui/resource_manager.h"
#include "ui/ui_driver.h"
#include "windows/msg_wnd.h"

namespace korvath {
namespace {

using emu::Model;
using emu::Product;
using input::FakeInputBackend;
using input::RawInputEvent;
using test::LoggedFrame;

constexpr int kCableChunk = 56;  // payload bytes of one frame by cable

// An item as the profile packs it.
int64_t Packed(uint8_t type, uint8_t data1, uint8_t data2) {
  return type * 65536 + data1 * 256 + data2;
}

class KeyPanelTest : public test::EmulatedWindowTest {
 protected:
  void SetUp() override {
    EmulatedWindowTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(emulator.SetLogFile(emulator.Root() / "frames.jsonl"));
    log_ = std::make_unique<test::FrameLog>(emulator.Root() / "frames.jsonl");
    auto backend = std::make_unique<FakeInputBackend>(hookLog_);
    fake_ = backend.get();
    window->SetInputBackend(std::move(backend));
  }

  // The selected profile of the device type's profile list, where changes are saved.
  void UseProfile(const char* type) {
    folder_ = emulator.Root() / "data" / "Tarnwell Korvath Q7" / type;
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / "ProfileList.ini")
        << R"({"profilelist":[{"profilename":"Keys","profileUUID":"keys","profileislink":0,)"
        << R"("profilelinkmame":""}],"profileselect":0})";
  }
  // Plugs the device, waits until its connect-time read is done (the closing
  // 0x02 after the key-table read 0x07) and its page shows; then opens the
  // "Keys" tab.
  void PlugAndOpenTheKeys(Product product, const char* logName, CMorvanixUSBDevice* device) {
    device_ = device;
    driver_ = std::make_unique<UiDriver>(window.get(), device);
    log_->Mark();
    ASSERT_TRUE(emulator.Plug(product));
    ASSERT_TRUE(WaitFor([&] {
      const std::vector<int> commands = log_->Commands(logName);
      const auto read = std::find(commands.begin(), commands.end(), 0x07);
      return strip->SelectedDevice() == device && read != commands.end() &&
             std::find(read, commands.end(), 0x02) != commands.end() &&
             std::filesystem::exists(folder_ / "keys.Json");
    }));
    ASSERT_TRUE(driver_->Click("key_Op_tab"));
    ASSERT_EQ(device->GetFunctionMode(), 2);
    panel_ = dynamic_cast<CKeySetControlUI*>(driver_->Find("KeySetControlItem"));
    ASSERT_NE(panel_, nullptr);
  }
  // Chooses the function whose item opens `page`.
  void ChooseFunction(int page) {
    const int item = panel_->FindPageItem(page);
    ASSERT_GE(item, 0) << "page " << page;
    ASSERT_TRUE(driver_->Select("keyset_function_combo", item)) << "page " << page;
  }
  bool Shown(const char* name) {
    CControlUI* control = driver_->Find(name);
    return control && control->IsVisible();
  }
  // The key-table writes since the last Mark, without link and power polls.
  std::vector<LoggedFrame> KeyFrames(const char* logName) {
    std::vector<LoggedFrame> frames = log_->Frames(logName);
    std::erase_if(frames, [](const LoggedFrame& f) { return f.command == 0xAA || f.command == 0x1A; });
    return frames;
  }
  // The frames one key-table write of `table` sends by cable: information
  // refresh, begin, the table in chunks, end.
  static std::vector<test::FrameShape> WriteShapes(size_t tableSize) {
    // The information block read is 34 bytes.
    std::vector<test::FrameShape> shapes = {{0x03, 0, 34}, {0x01, 0, 0}};
    for (size_t at = 0; at < tableSize; at += kCableChunk)
      shapes.emplace_back(0x09, static_cast<int>(at),
                          static_cast<int>(std::min<size_t>(kCableChunk, tableSize - at)));
    shapes.emplace_back(0x02, 0, 0);
    return shapes;
  }
  // `table` with the slot that holds `factory` (three bytes) holding `item` instead.
  static std::vector<uint8_t> WithSlot(std::vector<uint8_t> table, std::array<uint8_t, 3> factory,
                                       std::array<uint8_t, 3> item) {
    for (size_t slot = 0; slot + 3 <= table.size(); slot += 3)
      if (std::equal(factory.begin(), factory.end(), table.begin() + static_cast<long>(slot))) {
        std::copy(item.begin(), item.end(), table.begin() + static_cast<long>(slot));
        return table;
      }
    ADD_FAILURE() << "no slot holds the factory code";
    return table;
  }
  std::vector<uint8_t> DeviceTable(Model model) {
    const emu::MemoryImage m = emulator.Memory(model);
    return std::vector<uint8_t>(m.keyTable.begin(), m.keyTable.begin() + static_cast<long>(tableSize_));
  }
  // "KeyList" entry `key` of the saved profile: (Assignment, DefaultAssignment).
  std::pair<int64_t, int64_t> SavedKey(int key) {
    const Json::Value document = JsonFileStore().ReadJsonFile(folder_ / "keys.Json");
    const Json::Value entry =
        json::Element(json::Member(json::Element(json::Member(document, "Device"), 0), "KeyList"), key);
    return {json::AsInt(json::Member(entry, "Assignment")),
            json::AsInt(json::Member(entry, "DefaultAssignment"))};
  }
  static QString Text(const char* id) { return CResourceManager::GetInstance().GetText(id); }
  // A key pressed and released on the real keyboard (evdev codes).
  void Press(unsigned code) {
    fake_->Inject(RawInputEvent{RawInputEvent::Kind::kKey, true, code, 0, 0, 0});
    fake_->Inject(RawInputEvent{RawInputEvent::Kind::kKey, false, code, 0, 0, 0});
  }

  std::filesystem::path folder_;
  std::unique_ptr<test::FrameLog> log_;
  std::unique_ptr<UiDriver> driver_;
  FakeInputBackend::Log hookLog_;
  FakeInputBackend* fake_ = nullptr;
  CMorvanixUSBDevice* device_ = nullptr;
  CKeySetControlUI* panel_ = nullptr;
  size_t tableSize_ = 0;
};

TEST_F(KeyPanelTest, AMediaKeyOnAMouseButtonThenItsFactoryAssignment) {
  UseProfile("mouse");
  auto* mouse = dynamic_cast<CMorvanixMouseDevice*>(strip->Mice().at(0));
  ASSERT_NE(mouse, nullptr);
  PlugAndOpenTheKeys(Product::kMouse, "mouse", mouse);
  ASSERT_FALSE(HasFatalFailure());
  tableSize_ = mouse->Mouse().KeyTable().size();
  ASSERT_GT(tableSize_, 0u);
  const std::vector<uint8_t> factoryTable = DeviceTable(Model::kMouse);
  auto* idle = dynamic_cast<IKeySetHost*>(window.get());
  ASSERT_NE(idle, nullptr);
  EXPECT_TRUE(idle->IsIdle());
  EXPECT_FALSE(Shown("keyset_layout")) << "no key picked yet";

  // Key 2, the middle button (factory 0x10 0x04 0x00), shows its factory function.
  ASSERT_TRUE(driver_->Click("key_2"));
  ASSERT_TRUE(Shown("keyset_layout"));
  EXPECT_EQ(mouse->GetLinkValue(), 2);
  EXPECT_EQ(panel_->SelectedPage(), 0);

  // Media key, play/pause (row 1 of the media keys: usage 0x00CD).
  ChooseFunction(7);
  ASSERT_FALSE(HasFatalFailure());
  log_->Mark();
  ASSERT_TRUE(driver_->Select("keyset_media_combo", 1));
  const std::vector<LoggedFrame> frames = KeyFrames("mouse");
  EXPECT_EQ(test::Shapes(frames), WriteShapes(tableSize_));
  const std::vector<uint8_t> expected = WithSlot(factoryTable, {0x10, 0x04, 0x00}, {0x30, 0xCD, 0x00});
  EXPECT_EQ(test::Payload(frames, 0x09), expected);
  EXPECT_EQ(DeviceTable(Model::kMouse), expected) << "the mouse holds the table sent";
  EXPECT_EQ(PackKeyItem(mouse->GetKeyList()[2].current), Packed(0x30, 0xCD, 0x00));
  EXPECT_FALSE(idle->IsIdle()) << "a change waits to be saved";
  EXPECT_TRUE(driver_->Find("key_butt_prosave")->IsEnabled());

  // Saved to the device: the profile keeps the assignment and the factory one.
  ASSERT_TRUE(driver_->Click("key_butt_prosave"));
  EXPECT_EQ(SavedKey(2), std::make_pair(Packed(0x30, 0xCD, 0x00), Packed(0x10, 0x04, 0x00)));
  EXPECT_TRUE(idle->IsIdle());
  EXPECT_FALSE(driver_->Find("key_butt_prosave")->IsEnabled());
  EXPECT_EQ(panel_->GetNotice(), QString()) << "nothing went wrong";

  // Factory: shown only; the next apply writes the factory assignment.
  log_->Mark();
  ASSERT_TRUE(driver_->Click("key_butt_keydefalut"));
  EXPECT_EQ(panel_->SelectedPage(), 0);
  EXPECT_TRUE(KeyFrames("mouse").empty()) << "nothing is written before the apply";
  ASSERT_TRUE(driver_->Click("key_butt_keysave"));
  const std::vector<LoggedFrame> restore = KeyFrames("mouse");
  EXPECT_EQ(test::Shapes(restore), WriteShapes(tableSize_));
  EXPECT_EQ(test::Payload(restore, 0x09), factoryTable);
  ASSERT_TRUE(driver_->Click("key_butt_prosave"));
  EXPECT_EQ(SavedKey(2), std::make_pair(Packed(0x10, 0x04, 0x00), Packed(0x10, 0x04, 0x00)));
}

TEST_F(KeyPanelTest, AWriteTheMouseRefusesIsShown) {
  UseProfile("mouse");
  auto* mouse = dynamic_cast<CMorvanixMouseDevice*>(strip->Mice().at(0));
  ASSERT_NE(mouse, nullptr);
  PlugAndOpenTheKeys(Product::kMouse, "mouse", mouse);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(driver_->Click("key_2"));
  ChooseFunction(7);
  ASSERT_FALSE(HasFatalFailure());
  // Every frame answers with an error from now on (the lighting stream's
  // frames may come in between, so no one frame is picked).
  emulator.InjectFault(Product::kMouse, {emu::FaultKind::kStatusFF, 1, 1000});
  ASSERT_TRUE(driver_->Select("keyset_media_combo", 2));
  const QString expected = Text("keyset_write_failed").replace("%d", QString::number(kResultStatusFF));
  EXPECT_EQ(panel_->GetNotice(), expected);
  EXPECT_TRUE(Shown("keyset_notice_text"));
  emulator.ClearFaults(Product::kMouse);
  // The next write goes through and the notice goes.
  ASSERT_TRUE(driver_->Select("keyset_media_combo", 3));
  EXPECT_EQ(panel_->GetNotice(), QString());
  EXPECT_FALSE(Shown("keyset_notice_text"));
}

TEST_F(KeyPanelTest, TheLastLeftButtonIsRefusedUntilAnotherKeyHasIt) {
  UseProfile("mouse");
  auto* mouse = dynamic_cast<CMorvanixMouseDevice*>(strip->Mice().at(0));
  ASSERT_NE(mouse, nullptr);
  PlugAndOpenTheKeys(Product::kMouse, "mouse", mouse);
  ASSERT_FALSE(HasFatalFailure());

  // Key 0 is the only left button: the message says so.
  std::vector<MessageBoxRequest> told;
  SetMessageBoxAnswer([&](const MessageBoxRequest& request) {
    told.push_back(request);
    return 1;
  });
  ASSERT_TRUE(driver_->Click("key_0"));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].textId, "message_text_6");
  EXPECT_EQ(told[0].text, Text("message_text_6"));
  EXPECT_EQ(told[0].buttonMode, 1);
  EXPECT_EQ(told[0].owner, window.get());
  EXPECT_NE(Text("message_text_6"), "message_text_6");
  EXPECT_FALSE(Shown("keyset_layout"));
  EXPECT_EQ(mouse->GetLinkValue(), -1) << "the key was not opened";

  // Key 1 becomes a second left button (mouse button row 0).
  ASSERT_TRUE(driver_->Click("key_1"));
  ChooseFunction(1);
  ASSERT_TRUE(driver_->Select("keyset_mousekey_combo", 0));
  EXPECT_EQ(PackKeyItem(mouse->GetKeyList()[1].current), Packed(0x10, 0x01, 0x00));
  // Now key 0 opens, showing its left button on the mouse-button page.
  ASSERT_TRUE(driver_->Click("key_0"));
  EXPECT_EQ(told.size(), 1u) << "no second message";
  SetMessageBoxAnswer({});
  EXPECT_EQ(panel_->GetNotice(), QString());
  EXPECT_EQ(mouse->GetLinkValue(), 0);
  EXPECT_TRUE(Shown("keyset_layout"));
  EXPECT_EQ(panel_->SelectedPage(), 0) << "its factory item";

  // Outside the "Keys" tab a click on the picture opens nothing.
  ASSERT_TRUE(driver_->Click("deng_Op_tab"));
  ASSERT_TRUE(driver_->Click("key_2"));
  EXPECT_EQ(mouse->GetLinkValue(), 0);
}

TEST_F(KeyPanelTest, CtrlCCapturedForAKeyboardKey) {
  UseProfile("keyboard");
  auto* keyboard = dynamic_cast<CMorvanixKeyboardDevice*>(strip->Keyboards().at(0));
  ASSERT_NE(keyboard, nullptr);
  PlugAndOpenTheKeys(Product::kKeyboard, "keyboard", keyboard);
  ASSERT_FALSE(HasFatalFailure());
  tableSize_ = keyboard->Keyboard().KeyTable().size();
  ASSERT_GT(tableSize_, 0u);
  const std::vector<uint8_t> factoryTable = DeviceTable(Model::kKeyboard);

  // The keyboard offers no DPI and no gun-key function.
  for (int page : {4, 10}) EXPECT_EQ(panel_->FindPageItem(page), -1) << "page " << page;

  // Logical key 64 ("A", factory 0x20 0x00 0x04), then the keyboard-key function.
  ASSERT_TRUE(driver_->Click("key_64"));
  ASSERT_TRUE(Shown("keyset_layout"));
  ChooseFunction(6);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(driver_->Focus("keyset_keyboard_text_edit"));
  ASSERT_TRUE(WaitFor([&] { return fake_->keyboardHeld(); })) << "the capture holds the keyboard";
  EXPECT_FALSE(Shown("keyset_capture_hint")) << "this backend catches keys everywhere";

  // Left Ctrl alone selects its option and no key; then C.
  Press(29);
  auto* ctrl = driver_->FindAs<COptionUI>("key_ComBox_check_1");
  ASSERT_NE(ctrl, nullptr);
  EXPECT_TRUE(ctrl->IsSelected());
  EXPECT_EQ(driver_->Find("keyset_keyboard_text_edit")->GetText(), QString());
  // Volume up is no keyboard key: nothing changes, nothing is written.
  log_->Mark();
  Press(115);
  EXPECT_TRUE(KeyFrames("keyboard").empty());
  Press(46);
  const std::vector<LoggedFrame> frames = KeyFrames("keyboard");
  EXPECT_EQ(test::Shapes(frames), WriteShapes(tableSize_));
  const std::vector<uint8_t> expected = WithSlot(factoryTable, {0x20, 0x00, 0x04}, {0x20, 0x01, 0x06});
  EXPECT_EQ(test::Payload(frames, 0x09), expected);
  EXPECT_EQ(DeviceTable(Model::kKeyboard), expected) << "the keyboard holds the table sent";
  EXPECT_EQ(driver_->Find("keyset_keyboard_text_edit")->GetText(), Text("keyboard_key_C"));

  ASSERT_TRUE(driver_->Leave("keyset_keyboard_text_edit"));
  ASSERT_TRUE(WaitFor([&] { return !fake_->keyboardHeld(); })) << "leaving the edit ends the capture";
  ASSERT_TRUE(driver_->Click("key_butt_prosave"));
  EXPECT_EQ(SavedKey(64), std::make_pair(Packed(0x20, 0x01, 0x06), Packed(0x20, 0x00, 0x04)));

  // Opened again, the key shows Ctrl + C on the keyboard-key page.
  ASSERT_TRUE(driver_->Click("key_65"));
  ASSERT_TRUE(driver_->Click("key_64"));
  EXPECT_EQ(panel_->SelectedPage(), 6);
  EXPECT_TRUE(ctrl->IsSelected());
  EXPECT_EQ(driver_->Find("keyset_keyboard_text_edit")->GetText(), Text("keyboard_key_C"));
}

TEST_F(KeyPanelTest, TheCtrlShortcutPageStoresWhatThePlainKeyPageShows) {
  UseProfile("keyboard");
  auto* keyboard = dynamic_cast<CMorvanixKeyboardDevice*>(strip->Keyboards().at(0));
  ASSERT_NE(keyboard, nullptr);
  PlugAndOpenTheKeys(Product::kKeyboard, "keyboard", keyboard);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(driver_->Click("key_65"));
  ChooseFunction(11);
  ASSERT_TRUE(driver_->Select("keyset_combokey_combo", 4));  // Ctrl+C
  EXPECT_EQ(PackKeyItem(keyboard->Keyboard().Binding().GetKeyList()[65].current), Packed(0x20, 0x01, 0x06));
  ASSERT_TRUE(driver_->Click("key_64"));
  ASSERT_TRUE(driver_->Click("key_65"));
  EXPECT_EQ(panel_->SelectedPage(), 6);
  EXPECT_TRUE(driver_->FindAs<COptionUI>("key_ComBox_check_1")->IsSelected());
  EXPECT_EQ(driver_->Find("keyset_keyboard_text_edit")->GetText(), Text("keyboard_key_C"));
}

TEST_F(KeyPanelTest, ACaptureThatCannotStartIsShown) {
  UseProfile("keyboard");
  auto* keyboard = dynamic_cast<CMorvanixKeyboardDevice*>(strip->Keyboards().at(0));
  ASSERT_NE(keyboard, nullptr);
  PlugAndOpenTheKeys(Product::kKeyboard, "keyboard", keyboard);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(driver_->Click("key_64"));
  ChooseFunction(6);
  EXPECT_EQ(panel_->GetNotice(), QString());
  // Another program holds the keyboard.
  fake_->FailKeyboard(true);
  ASSERT_TRUE(driver_->Focus("keyset_keyboard_text_edit"));
  EXPECT_EQ(panel_->GetNotice(), Text("keyset_capture_failed"));
  EXPECT_NE(Text("keyset_capture_failed"), "keyset_capture_failed");
  EXPECT_EQ(hookLog_.keyboardInstalls, 0);
  // Free again: the next focus captures, and the notice goes with the next key.
  fake_->FailKeyboard(false);
  ASSERT_TRUE(driver_->Leave("keyset_keyboard_text_edit"));
  ASSERT_TRUE(driver_->Focus("keyset_keyboard_text_edit"));
  ASSERT_TRUE(WaitFor([&] { return fake_->keyboardHeld(); }));
  Press(46);
  EXPECT_EQ(panel_->GetNotice(), QString());
  EXPECT_EQ(PackKeyItem(keyboard->Keyboard().Binding().GetKeyList()[64].current), Packed(0x20, 0, 0x06));
}

TEST_F(KeyPanelTest, UnpluggedWhileCapturingTheKeyboardIsGivenBack) {
  UseProfile("keyboard");
  auto* keyboard = dynamic_cast<CMorvanixKeyboardDevice*>(strip->Keyboards().at(0));
  ASSERT_NE(keyboard, nullptr);
  PlugAndOpenTheKeys(Product::kKeyboard, "keyboard", keyboard);
  ASSERT_FALSE(HasFatalFailure());
  auto* host = dynamic_cast<IKeySetHost*>(window.get());
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(driver_->Click("key_64"));
  ChooseFunction(6);
  ASSERT_TRUE(driver_->Focus("keyset_keyboard_text_edit"));
  ASSERT_TRUE(WaitFor([&] { return fake_->keyboardHeld(); }));
  Press(46);
  ASSERT_FALSE(host->IsIdle()) << "a change waits to be saved";
  ASSERT_TRUE(emulator.Unplug(Product::kKeyboard));
  ASSERT_TRUE(WaitFor([&] { return strip->SelectedDevice() == nullptr; }));
  EXPECT_FALSE(fake_->keyboardHeld()) << "the capture ended with the page";
  EXPECT_TRUE(host->IsIdle());
  EXPECT_FALSE(driver_->Find("key_butt_prosave")->IsEnabled());

  // Plugged again and capturing with nothing changed yet: unplugged, the
  // keyboard is given back all the same.
  PlugAndOpenTheKeys(Product::kKeyboard, "keyboard", keyboard);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(driver_->Click("key_64"));
  ASSERT_TRUE(driver_->Focus("keyset_keyboard_text_edit"));
  ASSERT_TRUE(WaitFor([&] { return fake_->keyboardHeld(); }));
  ASSERT_TRUE(host->IsIdle());
  ASSERT_TRUE(emulator.Unplug(Product::kKeyboard));
  ASSERT_TRUE(WaitFor([&] { return strip->SelectedDevice() == nullptr; }));
  EXPECT_FALSE(fake_->keyboardHeld()) << "the capture ended with the page";
}

TEST_F(KeyPanelTest, InWindowCaptureSaysSo) {
  window->SetInputBackend(std::make_unique<input::InWindowInputBackend>());
  fake_ = nullptr;
  UseProfile("keyboard");
  auto* keyboard = dynamic_cast<CMorvanixKeyboardDevice*>(strip->Keyboards().at(0));
  ASSERT_NE(keyboard, nullptr);
  PlugAndOpenTheKeys(Product::kKeyboard, "keyboard", keyboard);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(driver_->Click("key_64"));
  ChooseFunction(6);
  EXPECT_FALSE(Shown("keyset_capture_hint"));
  ASSERT_TRUE(driver_->Focus("keyset_keyboard_text_edit"));
  EXPECT_TRUE(Shown("keyset_capture_hint"));
  EXPECT_EQ(driver_->Find("keyset_capture_hint")->GetText(), Text("keyset_capture_window_only"));
}

TEST_F(KeyPanelTest, Screenshot) {
  const QString folder = qEnvironmentVariable("KORVATH_SKIN_SHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "set KORVATH_SKIN_SHOTS=<folder> for pictures of the key panel";
  QDir().mkpath(folder);
  window->show();
  window->resize(1000, 640);
  UseProfile("keyboard");
  auto* keyboard = dynamic_cast<CMorvanixKeyboardDevice*>(strip->Keyboards().at(0));
  ASSERT_NE(keyboard, nullptr);
  PlugAndOpenTheKeys(Product::kKeyboard, "keyboard", keyboard);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(driver_->Click("key_64"));
  ChooseFunction(6);
  UiDriver::ProcessEvents(300);
  EXPECT_TRUE(window->grab().save(folder + "/key_panel_keyboard.png"));
  ChooseFunction(3);
  UiDriver::ProcessEvents(300);
  EXPECT_TRUE(window->grab().save(folder + "/key_panel_keyboard_wheel.png"));
  ChooseFunction(9);
  UiDriver::ProcessEvents(300);
  EXPECT_TRUE(window->grab().save(folder + "/key_panel_keyboard_macro.png"));
}

TEST_F(KeyPanelTest, ScreenshotMouse) {
  const QString folder = qEnvironmentVariable("KORVATH_SKIN_SHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "set KORVATH_SKIN_SHOTS=<folder> for pictures of the key panel";
  QDir().mkpath(folder);
  window->show();
  window->resize(1000, 640);
  UseProfile("mouse");
  auto* mouse = dynamic_cast<CMorvanixMouseDevice*>(strip->Mice().at(0));
  ASSERT_NE(mouse, nullptr);
  PlugAndOpenTheKeys(Product::kMouse, "mouse", mouse);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(driver_->Click("key_2"));
  ChooseFunction(2);
  UiDriver::ProcessEvents(300);
  EXPECT_TRUE(window->grab().save(folder + "/key_panel_mouse.png"));
}

}  // namespace
}  // namespace korvath
