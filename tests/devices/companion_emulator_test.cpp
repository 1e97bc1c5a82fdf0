// Companion codes from the emulated devices, read by the program's own
// listener on the companion collection, in both companion layouts the
// emulator offers: the listener finds the code where the collection's
// descriptor puts it, never at a fixed position.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "device_link/hid_collection.h"
#include "devices/companion_listener.h"
#include "devices/shared/device_info.h"
#include "emulator/emulator.h"
#include "support/collection_path.h"

namespace korvath {
namespace {

using namespace std::chrono_literals;
using emu::CompanionLayout;
using emu::Emulator;
using emu::Product;

// The codes the listener hands over, in order.
class Codes {
 public:
  // Appends under the lock and wakes every waiter, so a `Next` already blocked on the test thread
  // sees the code at once.
  void Push(uint16_t code) {
    std::lock_guard<std::mutex> hold(lock_);
    codes_.push_back(code);
    arrived_.notify_all();
  }
  // Hands codes back first in, first out, waiting at most 20 s for one; a timeout gives
  // `std::nullopt`, so a code that never comes fails the comparison instead of hanging the test.
  std::optional<uint16_t> Next() {
    std::unique_lock<std::mutex> hold(lock_);
    if (!arrived_.wait_for(hold, 20s, [this] { return !codes_.empty(); })) return std::nullopt;
    const uint16_t code = codes_.front();
    codes_.pop_front();
    return code;
  }

 private:
  // Guards `codes_`, since `Push` is called from the listener's callback and `Next` from the test
  // body.
  std::mutex lock_;
  std::condition_variable arrived_;
  std::deque<uint16_t> codes_;
};

// One action on the emulator, false when the emulator refuses it, and the single code the listener
// must then hand over.
struct Step {
  std::function<bool(Emulator&)> act;
  uint16_t code;
};

// `productId` and `collection` together locate the companion collection's path under the
// emulator's roots; `steps` run in order on one open collection.
struct Case {
  const char* name;
  Product product;
  uint16_t productId;
  const char* collection;  // the companion collection's token in its path
  std::vector<Step> steps;
};

// Built once on first call and shared by every layout pass of the test below.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"mouse by cable",
       Product::kMouse,
       0x221C,
       "&col03#",
       {{[](Emulator& e) { return e.SwitchMouseProfile(2); }, 0x1002},
        {[](Emulator& e) { return e.SwitchMouseStage(3); }, 0x1132},
        {[](Emulator& e) { return e.PressMouseButton(); }, 0x0403},
        {[](Emulator& e) { return e.ReportMouseSettingsChanged(); }, 0x0401}}},
      {"mouse through its receiver",
       Product::kMouseReceiver,
       0x221D,
       "&col03#",
       {{[](Emulator& e) { return e.SwitchMouseProfile(1); }, 0x1001},
        {[](Emulator& e) { return e.SwitchMouseStage(4); }, 0x1141}}},
      {"keyboard by cable",
       Product::kKeyboard,
       0x5089,
       "&col03#",
       {{[](Emulator& e) { return e.SwitchKeyboardProfile(3); }, 0x1003},
        {[](Emulator& e) { return e.SwitchKeyboardEffect(5); }, 0x0401},
        {[](Emulator& e) { return e.ReportKeyboardSettingsChanged(); }, 0x0401},
        {[](Emulator& e) { return e.Notify(Product::kKeyboard, 0xFFFF); }, 0xFFFF}}},
      {"keyboard through its receiver",
       Product::kKeyboardReceiver,
       0x5001,
       "&col03#",
       {{[](Emulator& e) { return e.SwitchKeyboardProfile(2); }, 0x1002},
        {[](Emulator& e) { return e.Notify(Product::kKeyboardReceiver, 0x8001); }, 0x8001}}},
      {"headset, its one collection shared with the command frames",
       Product::kHeadset,
       0x1630,
       "&mi_03&col00#",
       {{[](Emulator& e) { return e.Notify(Product::kHeadset, 0x0401); }, 0x0401},
        {[](Emulator& e) { return e.Notify(Product::kHeadset, 0x1234); }, 0x1234}}},
  };
  return cases;
}

// Each case runs once per layout, so every product is replugged with a standard descriptor (report
// 3) and then a shifted one (report 7), and the same listener code must find the code in both.
TEST(CompanionFromTheEmulator, CodesDecodedInBothLayouts) {
  Emulator emulator;
  ASSERT_TRUE(emulator.Start()) << emulator.Error();
  const hid::Roots roots{emulator.SysfsRoot().string(), emulator.DevRoot().string()};
  struct Layout {
    CompanionLayout layout;
    uint8_t reportId;  // what the collection's descriptor must say
  } layouts[] = {{CompanionLayout::kStandard, 0x03}, {CompanionLayout::kShifted, 0x07}};

  for (const Layout& l : layouts) {
    for (const Case& c : Cases()) {
      const std::string name = std::string(c.name) + ", " + emu::CompanionLayoutName(l.layout) + " layout";
      // Set before `Plug`, because a plugged unit keeps the descriptor it was plugged with (see
      // the last test).
      emulator.SetCompanionLayout(c.product, l.layout);
      ASSERT_TRUE(emulator.Plug(c.product)) << name;
      ASSERT_EQ(emulator.CompanionLayoutOf(c.product), l.layout) << name;

      HidCollection collection(roots);
      ASSERT_TRUE(collection.OpenCollection(test::CollectionPath(roots, c.productId, c.collection), true,
                                            false, true, false))
          << name;
      // Only the parsed descriptor tells which report carries the code: 0x03 in the standard
      // layout, 0x07 in the shifted one.
      EXPECT_EQ(FindCompanionLayout(collection.inputFields()).reportId, l.reportId) << name;
      // Reports go only to connections the emulator has taken.
      const auto deadline = std::chrono::steady_clock::now() + 20s;
      // Polls every 2 ms for up to 20 s; a code sent before the emulator has taken the connection
      // would never reach the listener.
      while (emulator.Stats(c.product).connections == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
      ASSERT_GT(emulator.Stats(c.product).connections, 0) << name;

      // Declared before the listener, so it is destroyed after it and the callback's reference to
      // it stays valid while the listener lives.
      Codes codes;
      CompanionListener listener(
          collection, [&codes](uint16_t code) { codes.Push(code); }, "listener ends");
      ASSERT_TRUE(listener.Start()) << name;
      for (const Step& step : c.steps) {
        ASSERT_TRUE(step.act(emulator)) << name;
        // Steps are strictly paired with codes: one action, then exactly one expected code before
        // the next action.
        EXPECT_EQ(codes.Next(), std::optional<uint16_t>(step.code)) << name;
      }
      // Stopped before `Unplug`, so the listener is not left reading a node that is going away.
      EXPECT_TRUE(listener.Stop()) << name;
      ASSERT_TRUE(emulator.Unplug(c.product)) << name;
    }
  }
}

// One listener and one `HidCollection` across three plugs in alternating layouts; the listener
// must take the layout from each newly opened collection rather than keep the first one.
TEST(CompanionFromTheEmulator, AListenerLearnsTheLayoutAgainAfterAReopen) {
  Emulator emulator;
  ASSERT_TRUE(emulator.Start()) << emulator.Error();
  const hid::Roots roots{emulator.SysfsRoot().string(), emulator.DevRoot().string()};
  HidCollection collection(roots);
  Codes codes;
  CompanionListener listener(
      collection, [&codes](uint16_t code) { codes.Push(code); }, "listener ends");
  // `Start` succeeds with no collection open yet; the listener waits for one.
  ASSERT_TRUE(listener.Start()) << "it waits while nothing is open";

  // The same listener across replugs of the keyboard in alternating layouts.
  const CompanionLayout order[] = {CompanionLayout::kStandard, CompanionLayout::kShifted,
                                   CompanionLayout::kStandard};
  // Incremented before each send, giving 0x1001, 0x1002 and 0x1003, so a code left over from an
  // earlier round cannot pass for the current one.
  uint16_t code = 0x1000;
  for (CompanionLayout layout : order) {
    const std::string name = emu::CompanionLayoutName(layout);
    emulator.SetCompanionLayout(Product::kKeyboard, layout);
    ASSERT_TRUE(emulator.Plug(Product::kKeyboard)) << name;
    ASSERT_TRUE(
        collection.OpenCollection(test::CollectionPath(roots, 0x5089, "&col03#"), true, false, true, false))
        << name;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (emulator.Stats(Product::kKeyboard).connections == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(2ms);
    ASSERT_GT(emulator.Stats(Product::kKeyboard).connections, 0) << name;
    ASSERT_TRUE(emulator.Notify(Product::kKeyboard, ++code)) << name;
    EXPECT_EQ(codes.Next(), std::optional<uint16_t>(code)) << name;
    // Closed before `Unplug`; the next `OpenCollection` on this same object then brings the new
    // descriptor.
    collection.CloseCollection();
    ASSERT_TRUE(emulator.Unplug(Product::kKeyboard)) << name;
  }
  EXPECT_TRUE(listener.Stop());
}

// A layout set while the keyboard is plugged only shows after an unplug, and only on the unit that
// was plugged.
TEST(CompanionFromTheEmulator, ALayoutChangeWaitsForTheNextPlug) {
  Emulator emulator;
  ASSERT_TRUE(emulator.Start()) << emulator.Error();
  ASSERT_TRUE(emulator.Plug(Product::kKeyboard));
  emulator.SetCompanionLayout(Product::kKeyboard, CompanionLayout::kShifted);
  EXPECT_EQ(emulator.CompanionLayoutOf(Product::kKeyboard), CompanionLayout::kStandard)
      << "a plugged unit keeps the descriptor it was plugged with";
  EXPECT_EQ(emulator.CompanionLayoutOf(Product::kKeyboard, 1), CompanionLayout::kStandard)
      << "another unit keeps the default";
  ASSERT_TRUE(emulator.Unplug(Product::kKeyboard));
  // After the unplug the pending layout is reported, and the next plug keeps it.
  EXPECT_EQ(emulator.CompanionLayoutOf(Product::kKeyboard), CompanionLayout::kShifted);
  ASSERT_TRUE(emulator.Plug(Product::kKeyboard));
  EXPECT_EQ(emulator.CompanionLayoutOf(Product::kKeyboard), CompanionLayout::kShifted);
}

}  // namespace
}  // namespace korvath
