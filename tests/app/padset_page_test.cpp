// The mouse pad's and the headset's pages end to end: the main window with
// its real skin and device watcher against the emulated devices, driven by
// control name. The pad reads its lighting record back before anything is
// written and never changes the profile for it; each effect chosen on the
// lighting panel reaches the device as the record (expected bytes from the
// shipped effect-code list, the saved "LightInfo" and the device's own
// bytes, read and put together here); the headset's picture lighting
// reaches it as LED output reports in the layout the emulator checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/device_option.h"
#include "app/emulated_window.h"
#include "devices/frame_log.h"
#include "devices/pages/headset_page.h"
#include "devices/pages/mousepad_page.h"
#include "emulator/emulator.h"
#include "panels/light_control.h"
#include "profiles/json_access.h"
#include "profiles/json_store.h"
#include "ui/ui_driver.h"

namespace korvath {
namespace {

using emu::Model;
using emu::Product;
using test::ShippedEffectCodes;

struct Accessory {
  const char* name;
  Product product;
  Model model;
  const char* typeName;  // the user folder
  int panelRow;          // its row of the effect-code list
};
const Accessory kPad = {"pad", Product::kMousePad, Model::kMousePad, "MousePad", 2};
const Accessory kHeadset = {"headset", Product::kHeadset, Model::kHeadset, "HD", 3};

class PadsetPageTest : public test::EmulatedWindowTest, public testing::WithParamInterface<Accessory> {
 protected:
  void SetUp() override {
    EmulatedWindowTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(emulator.SetLogFile(emulator.Root() / "frames.jsonl"));
    log_ = std::make_unique<test::FrameLog>(emulator.Root() / "frames.jsonl");
  }
  const std::vector<CMorvanixUSBDevice*>& ListOf(Product product) {
    return product == Product::kMousePad ? strip->MousePads() : strip->Headsets();
  }
  // Plugs the device and waits for its page to finish the connect-time read
  // (its record read back: the second 0x05 of its chunked record read).
  CLitAccessoryDevice* Plug(const Accessory& a) {
    log_->Mark();
    EXPECT_TRUE(emulator.Plug(a.product));
    CLitAccessoryDevice* device = nullptr;
    const bool read = WaitFor([&] {
      if (ListOf(a.product).empty()) return false;
      device = dynamic_cast<CLitAccessoryDevice*>(ListOf(a.product).front());
      const std::vector<int> commands = log_->Commands(a.name);
      return device && std::count(commands.begin(), commands.end(), 0x05) >= 3 && Panel(device) &&
             Panel(device)->GetModeCount() == 9;
    });
    EXPECT_TRUE(read) << a.name << " connect-time read: " << ListOf(a.product).size() << " pages, "
                      << log_->Commands(a.name).size() << " commands, panel "
                      << (device && Panel(device) ? Panel(device)->GetModeCount() : -1) << " effects";
    return read ? device : nullptr;
  }
  static CLightControlUI* Panel(CMorvanixUSBDevice* device) {
    return dynamic_cast<CLightControlUI*>(device->GetLightPanel());
  }
  std::vector<uint8_t> Record(const Accessory& a) {
    const emu::MemoryImage m = emulator.Memory(a.model);
    return std::vector<uint8_t>(m.settings.begin(), m.settings.begin() + 26);
  }
  Json::Value SavedLight(CLitAccessoryDevice* device) {
    const Json::Value document = JsonFileStore().ReadJsonFile(device->Accessory().Profile().GetProfilePath());
    return json::Member(json::Element(json::Member(document, "Device"), 0), "LightInfo");
  }
  static int Int(const Json::Value& v, const char* key) {
    return static_cast<int>(json::AsInt(json::Member(v, key)));
  }

  std::unique_ptr<test::FrameLog> log_;
};

TEST_F(PadsetPageTest, PadReadsBackBeforeAnythingIsWrittenAndLeavesTheProfile) {
  CLitAccessoryDevice* pad = Plug(kPad);
  ASSERT_NE(pad, nullptr);
  const std::vector<int> commands = log_->Commands("pad");
  const auto firstRead = std::find(commands.begin(), commands.end(), 0x05);
  ASSERT_NE(firstRead, commands.end());
  EXPECT_EQ(std::find(commands.begin(), firstRead, 0x06), firstRead) << "a write before the read-back";
  EXPECT_EQ(std::count(commands.begin(), commands.end(), 0x06), 0) << "connecting writes nothing";

  // The pad asks for a read-back: its record changed to a code no list holds.
  const std::filesystem::path profile = pad->Accessory().Profile().GetProfilePath();
  const std::string before = JsonFileStore().ReadJsonFile(profile).toStyledString();
  const int shown = Panel(pad)->GetMode();
  emulator.EditMemory(Model::kMousePad, [](emu::MemoryImage& m) { m.settings[1] = 0x0C; });
  log_->Mark();
  ASSERT_TRUE(emulator.Notify(Product::kMousePad, 0x0401));
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<int> after = log_->Commands("pad");
    return std::count(after.begin(), after.end(), 0x05) >= 3 && pad->Accessory().OnboardState()[1] == 0x0C;
  })) << "the read-back after 0x0401";
  EXPECT_EQ(JsonFileStore().ReadJsonFile(profile).toStyledString(), before) << "the profile is untouched";
  EXPECT_EQ(Panel(pad)->GetMode(), shown) << "the panel still shows the profile's effect";
  EXPECT_TRUE(AccessoryPreview::IsCustomEffect(pad->Accessory().Preview().Light().mode))
      << "an unknown code 12 is previewed as a custom effect";
  EXPECT_TRUE(emulator.Violations().empty());
}

TEST_P(PadsetPageTest, EachEffectChosenByNameWritesTheRecord) {
  const Accessory& a = GetParam();
  CLitAccessoryDevice* device = Plug(a);
  ASSERT_NE(device, nullptr);
  SelectDevice(device);
  UiDriver driver(window.get(), device);
  const std::vector<int> codes = ShippedEffectCodes(a.panelRow);
  ASSERT_EQ(codes.size(), 9u);
  const std::vector<uint8_t> firmware = Record(a);  // bytes 4 and 9-25 are the device's own
  const int start = Panel(device)->GetMode();
  ASSERT_GE(start, 0);
  for (int step = 1; step <= 9; ++step) {
    const int mode = (start + step) % 9;  // every effect, the one shown last
    ASSERT_TRUE(driver.Select("light_combo_modeSelect", mode)) << a.name << " mode " << mode;
    const Json::Value light = SavedLight(device);
    ASSERT_EQ(Int(light, "SelectItem"), mode) << a.name;
    std::vector<uint8_t> expected = firmware;
    expected[1] = static_cast<uint8_t>(codes[static_cast<size_t>(mode)]);
    expected[2] = static_cast<uint8_t>(Int(light, "Light"));
    expected[3] = static_cast<uint8_t>(4 - Int(light, "Speed"));
    expected[5] = json::AsFlag(json::Member(light, "MultiColor")) ? 1 : 0;
    expected[6] = static_cast<uint8_t>(Int(light, "Red"));
    expected[7] = static_cast<uint8_t>(Int(light, "Green"));
    expected[8] = static_cast<uint8_t>(Int(light, "Blue"));
    EXPECT_EQ(Record(a), expected) << a.name << " mode " << mode;
    EXPECT_EQ(device->Accessory().OnboardState()[1], mode) << a.name << ": the state keeps the index";
    EXPECT_EQ(device->Accessory().Preview().Light().mode, mode) << a.name << ": the picture follows";
  }
  EXPECT_TRUE(emulator.Violations().empty());
}

INSTANTIATE_TEST_SUITE_P(Accessories, PadsetPageTest, testing::Values(kPad, kHeadset),
                         [](const testing::TestParamInfo<Accessory>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(PadsetPageTest, HeadsetPictureLightingReachesTheHeadsetAsLedReports) {
  CLitAccessoryDevice* headset = Plug(kHeadset);
  ASSERT_NE(headset, nullptr);
  window->show();  // the preview draws only while the page can be seen
  SelectDevice(headset);
  UiDriver driver(window.get(), headset);
  // The colour wheel changes every frame: reports keep coming.
  ASSERT_TRUE(driver.Select("light_combo_modeSelect", 1));
  const int before = emulator.Memory(Model::kHeadset).ledReports;
  ASSERT_TRUE(WaitFor([&] { return emulator.Memory(Model::kHeadset).ledReports >= before + 24; }, 20000));
  EXPECT_TRUE(emulator.Violations().empty());
}

}  // namespace
}  // namespace korvath
