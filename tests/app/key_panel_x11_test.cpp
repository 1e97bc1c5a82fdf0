// Key capture for the key panel through the real X11 hooks: under the test
// command's Xvfb, keys typed with XTest (as a person would press them) are
// captured for a keyboard key of the emulated keyboard, saved, and the
// keyboard receives the key table. The X server's keyboard is shared: these
// tests run one at a time with the other X11 input tests.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <array>
#include <fstream>

#include "app/emulated_window.h"
#include "app/xtest_keys.h"
#include "devices/frame_log.h"
#include "devices/pages/keyboard_page.h"
#include "input/x11_input_backend.h"
#include "panels/key_set_control.h"
#include "panels/key_set_handlers.h"
#include "profiles/json_access.h"
#include "profiles/json_store.h"
#include "ui/resource_manager.h"
#include "ui/ui_driver.h"

namespace korvath {
namespace {

using emu::Model;
using emu::Product;

// X keycodes: the evdev code + 8.
constexpr unsigned kKeycodeLeftCtrl = 29 + 8;
constexpr unsigned kKeycodeC = 46 + 8;

class KeyPanelX11Test : public test::EmulatedWindowTest {
 protected:
  void SetUp() override {
    keys_ = std::make_unique<test::XTestKeys>();
    if (!keys_->IsOpen()) GTEST_SKIP() << "no X display";
    EmulatedWindowTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    auto backend = input::X11InputBackend::Create([](std::function<void()> task) {
      QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
    });
    if (!backend) GTEST_SKIP() << "no XInput2 on this display";
    window->SetInputBackend(std::move(backend));
    ASSERT_TRUE(emulator.SetLogFile(emulator.Root() / "frames.jsonl"));
    log_ = std::make_unique<test::FrameLog>(emulator.Root() / "frames.jsonl");
    folder_ = emulator.Root() / "data" / "Tarnwell Korvath Q7" / "keyboard";
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / "ProfileList.ini")
        << R"({"profilelist":[{"profilename":"Keys","profileUUID":"keys","profileislink":0,)"
        << R"("profilelinkmame":""}],"profileselect":0})";
  }
  void TearDown() override {
    if (keys_ && keys_->IsOpen()) {
      // Never leave a key held on the shared server.
      keys_->Key(kKeycodeLeftCtrl, false);
      keys_->Key(kKeycodeC, false);
    }
    if (window) EmulatedWindowTest::TearDown();
  }
  void Key(unsigned keycode, bool down) { keys_->Key(keycode, down); }

  std::unique_ptr<test::XTestKeys> keys_;
  std::filesystem::path folder_;
  std::unique_ptr<test::FrameLog> log_;
};

TEST_F(KeyPanelX11Test, CtrlCTypedOnTheKeyboardIsCapturedSavedAndWritten) {
  auto* keyboard = dynamic_cast<CMorvanixKeyboardDevice*>(strip->Keyboards().at(0));
  ASSERT_NE(keyboard, nullptr);
  UiDriver driver(window.get(), keyboard);
  ASSERT_TRUE(emulator.Plug(Product::kKeyboard));
  ASSERT_TRUE(WaitFor([&] {
    return strip->SelectedDevice() == keyboard && keyboard->Keyboard().HasKeyTables() &&
           std::filesystem::exists(folder_ / "keys.Json");
  }));
  ASSERT_TRUE(driver.Click("key_Op_tab"));
  ASSERT_TRUE(driver.Click("key_64"));
  auto* panel = dynamic_cast<CKeySetControlUI*>(driver.Find("KeySetControlItem"));
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(driver.Select("keyset_function_combo", panel->FindPageItem(6)));
  ASSERT_TRUE(driver.Focus("keyset_keyboard_text_edit"));
  ASSERT_TRUE(window->KeyCaptureRunning()) << "the keyboard is grabbed";

  log_->Mark();
  Key(kKeycodeLeftCtrl, true);
  Key(kKeycodeC, true);
  Key(kKeycodeC, false);
  Key(kKeycodeLeftCtrl, false);
  const int64_t ctrlC = 0x20 * 65536 + 0x01 * 256 + 0x06;
  ASSERT_TRUE(WaitFor([&] {
    return PackKeyItem(keyboard->Keyboard().Binding().GetKeyList()[64].current) == ctrlC;
  })) << "the keys reached the panel";
  // The table write that Ctrl+C made has reached the keyboard: slot of "A" (0x20 0x00 0x04) now Ctrl+C.
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<int> commands = log_->Commands("keyboard");
    return std::find(commands.begin(), commands.end(), 0x09) != commands.end() && commands.back() == 0x02;
  }));
  const emu::MemoryImage memory = emulator.Memory(Model::kKeyboard);
  const std::array<uint8_t, 3> ctrlCBytes = {0x20, 0x01, 0x06};
  EXPECT_TRUE(std::search(memory.keyTable.begin(), memory.keyTable.end(), ctrlCBytes.begin(),
                          ctrlCBytes.end()) != memory.keyTable.end());

  ASSERT_TRUE(driver.Leave("keyset_keyboard_text_edit"));
  EXPECT_FALSE(window->KeyCaptureRunning()) << "the keyboard is given back";
  ASSERT_TRUE(driver.Click("key_butt_prosave"));
  const Json::Value document = JsonFileStore().ReadJsonFile(folder_ / "keys.Json");
  const Json::Value entry =
      json::Element(json::Member(json::Element(json::Member(document, "Device"), 0), "KeyList"), 64);
  EXPECT_EQ(json::AsInt(json::Member(entry, "Assignment")), ctrlC);
}

}  // namespace
}  // namespace korvath
