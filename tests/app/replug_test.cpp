// Fast replugs and cable/receiver switches through the whole main window:
// afterwards the mouse's own notifications must still reach its page (the
// companion collection is open and listened to on the link in use), and no
// switch is ever attempted to a collection that is not there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "app/emulated_window.h"
#include "common/trace.h"
#include "devices/frame_log.h"
#include "devices/pages/mouse_page.h"
#include "emulator/emulator.h"
#include "ui/controls.h"
#include "ui/ui_driver.h"

namespace korvath {
namespace {

using emu::MouseLink;
using emu::Product;

class ReplugTest : public test::EmulatedWindowTest {
 protected:
  void SetUp() override {
    EmulatedWindowTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    previousSink_ = SetTraceSink([this](std::string_view category, std::string_view line) {
      std::lock_guard<std::mutex> hold(traceLock_);
      traces_.push_back(std::string(category) + ": " + std::string(line));
    });
    ASSERT_TRUE(emulator.SetLogFile(emulator.Root() / "frames.jsonl"));
    log_ = std::make_unique<test::FrameLog>(emulator.Root() / "frames.jsonl");
    driver_ = std::make_unique<UiDriver>(window.get());
    mouse_ = dynamic_cast<CMorvanixMouseDevice*>(strip->Mice().at(0));
    ASSERT_NE(mouse_, nullptr);
  }
  void TearDown() override {
    SetTraceSink(previousSink_);
    if (HasFailure())
      for (const std::string& line : Traces()) std::fprintf(stderr, "trace %s\n", line.c_str());
    EmulatedWindowTest::TearDown();
  }

  // The page is up on `product` and the emulator has taken both connections
  // of that product (command and companion): a report sent before the
  // emulator accepts a connection never reaches it. The power report read
  // since the mark is the fence: it comes after the connect-time read, which
  // would otherwise show the profile over a notification heard before it.
  bool ConnectedOn(Product product) {
    const bool receiver = product == Product::kMouseReceiver;
    const std::string name = emu::ProductName(product);
    return WaitFor(
        [&] {
          const std::vector<int> commands = log_->Commands(name);
          return std::find(commands.begin(), commands.end(), 0x1A) != commands.end() &&
                 strip->SelectedDevice() == mouse_ && mouse_->GetCommandChannel().IsConnected() &&
                 (mouse_->GetCommandChannel().wireless.load() != 0) == receiver &&
                 mouse_->Mouse().IsListening(receiver) && emulator.IsPlugged(product) &&
                 emulator.Stats(product).connections >= 2;
        },
        30000);
  }
  // The mouse's DPI button, heard on the page: the companion works.
  void ExpectStageSwitchHeard(int stage, const std::string& where) {
    ASSERT_TRUE(emulator.SwitchMouseStage(stage)) << where;
    const std::string name = "DPI_select_check_" + std::to_string(stage);
    EXPECT_TRUE(WaitFor([&] { return driver_->FindAs<COptionUI>(name.c_str())->IsSelected(); }, 30000))
        << where << ": stage " << stage << " switched on the mouse never reached the page";
  }
  std::vector<std::string> Traces() {
    std::lock_guard<std::mutex> hold(traceLock_);
    return traces_;
  }

  std::unique_ptr<test::FrameLog> log_;
  std::unique_ptr<UiDriver> driver_;
  CMorvanixMouseDevice* mouse_ = nullptr;
  TraceSink previousSink_;
  std::mutex traceLock_;
  std::vector<std::string> traces_;
};

TEST_F(ReplugTest, CompanionHeardAfterFastReplugsAndSwitches) {
  log_->Mark();
  ASSERT_TRUE(emulator.Plug(Product::kMouse));
  ASSERT_TRUE(ConnectedOn(Product::kMouse));
  ExpectStageSwitchHeard(2, "first plug");

  struct Step {
    const char* name;
    std::function<bool()> act;
    Product expected;
  };
  const std::vector<Step> steps = {
      {"fast replug of the cable",
       [&] {
         for (int i = 0; i < 8; ++i)
           if (!emulator.Unplug(Product::kMouse) || !emulator.Plug(Product::kMouse)) return false;
         return true;
       },
       Product::kMouse},
      {"switch to the receiver", [&] { return emulator.SwitchMouse(MouseLink::kReceiver); },
       Product::kMouseReceiver},
      {"fast replug of the receiver",
       [&] {
         for (int i = 0; i < 8; ++i)
           if (!emulator.Unplug(Product::kMouseReceiver) || !emulator.Plug(Product::kMouseReceiver))
             return false;
         return true;
       },
       Product::kMouseReceiver},
      {"fast switches ending on the cable",
       [&] {
         for (int i = 0; i < 6; ++i)
           if (!emulator.SwitchMouse(MouseLink::kCable) || !emulator.SwitchMouse(MouseLink::kReceiver))
             return false;
         return emulator.SwitchMouse(MouseLink::kCable);
       },
       Product::kMouse},
      {"cable pulled while the receiver stays", [&] { return emulator.Unplug(Product::kMouse); },
       Product::kMouseReceiver},
      {"fast switches ending on the receiver",
       [&] {
         for (int i = 0; i < 6; ++i)
           if (!emulator.SwitchMouse(MouseLink::kCable) || !emulator.SwitchMouse(MouseLink::kReceiver))
             return false;
         return true;
       },
       Product::kMouseReceiver},
  };
  int stage = 3;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    log_->Mark();
    ASSERT_TRUE(step.act()) << step.name;
    ASSERT_TRUE(ConnectedOn(step.expected)) << step.name << ": the page never came back on the expected link";
    ExpectStageSwitchHeard(stage, step.name);
    stage = stage == 4 ? 1 : stage + 1;
  }

  for (const std::string& line : Traces()) {
    // The target's path comes right after the words: none means an empty path.
    EXPECT_EQ(line.find("switch to  ("), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace korvath
