// The shooting panel end to end: the main window with its real skin against
// the emulated mouse, driven by control name, from the card through the
// handlers and the mouse's upload to the 0x17 frames the mouse receives.
// The expected image is built here from the gun files, independently of the
// program's image builder: 0xAA 0x55, the total length, the table count 4
// (16-bit, little-endian), 10 zero bytes, four 16-bit offsets, then each
// table as its event count, 2 zero bytes and 4 bytes per event (delay low,
// delay high, type with 0x80 for "down", button).
#include <gtest/gtest.h>
#include <json/reader.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/emulated_window.h"
#include "devices/frame_log.h"
#include "devices/pages/mouse_page.h"
#include "panels/shoot_control.h"
#include "panels/shoot_handlers.h"
#include "support/scratch.h"
#include "ui/controls.h"
#include "ui/resource_manager.h"
#include "ui/ui_driver.h"
#include "windows/file_dialog.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;
using emu::Model;
using emu::Product;
using test::LoggedFrame;

Json::Value ParseFile(const fs::path& file) {
  std::ifstream in(file);
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  if (!Json::parseFromStream(builder, in, &value, &errors)) return Json::Value();
  return value;
}

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Le16(std::vector<uint8_t>& out, size_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

std::vector<uint8_t> ExpectedImage(const fs::path& folder) {
  std::vector<std::vector<uint8_t>> tables;
  for (int gun = 0; gun < 4; ++gun) {
    const Json::Value events = ParseFile(folder / ("ShootData_" + std::to_string(gun) + ".Shoot"))["Events"];
    std::vector<uint8_t> table;
    Le16(table, events.size());
    table.insert(table.end(), {0, 0});
    for (const Json::Value& e : events) {
      const int delay = e["Delay"].asInt();
      table.insert(table.end(),
                   {static_cast<uint8_t>(delay & 0xFF), static_cast<uint8_t>(delay >> 8),
                    static_cast<uint8_t>(e["Type"].asInt() | (e["Action"].asString() == "down" ? 0x80 : 0)),
                    static_cast<uint8_t>(e["Button"].asInt())});
    }
    tables.push_back(table);
  }
  size_t total = 16 + 2 * tables.size();
  for (const auto& t : tables) total += t.size();
  std::vector<uint8_t> image = {0xAA, 0x55};
  Le16(image, total);
  Le16(image, tables.size());
  image.insert(image.end(), 10, 0);
  size_t at = 16 + 2 * tables.size();
  for (const auto& t : tables) {
    Le16(image, at);
    at += t.size();
  }
  for (const auto& t : tables) image.insert(image.end(), t.begin(), t.end());
  return image;
}

class ShootPanelTest : public test::EmulatedWindowTest {
 protected:
  void SetUp() override {
    EmulatedWindowTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(emulator.SetLogFile(emulator.Root() / "frames.jsonl"));
    log_ = std::make_unique<test::FrameLog>(emulator.Root() / "frames.jsonl");
    folder_ = emulator.Root() / "data" / "Tarnwell Korvath Q7" / "mouse";
  }
  void TearDown() override {
    SetFileDialogAnswer({});
    EmulatedWindowTest::TearDown();
  }
  // Plugs the mouse, waits for its connect-time read (0x07, then 0x02) and
  // opens the recoil tab.
  void PlugAndOpenTheCard() {
    mouse_ = dynamic_cast<CMorvanixMouseDevice*>(strip->Mice().at(0));
    ASSERT_NE(mouse_, nullptr);
    driver_ = std::make_unique<UiDriver>(window.get(), mouse_);
    log_->Mark();
    ASSERT_TRUE(emulator.Plug(Product::kMouse));
    ASSERT_TRUE(WaitFor([&] {
      const std::vector<int> commands = log_->Commands("mouse");
      const auto read = std::find(commands.begin(), commands.end(), 0x07);
      return strip->SelectedDevice() == mouse_ && read != commands.end() &&
             std::find(read, commands.end(), 0x02) != commands.end();
    }));
    ASSERT_TRUE(driver_->Click("magic_Op_tab"));
    ASSERT_EQ(mouse_->GetFunctionMode(), 7);
    panel_ = dynamic_cast<CShootControlUI*>(driver_->Find("ShootControlItem"));
    ASSERT_NE(panel_, nullptr);
    ASSERT_TRUE(panel_->IsVisible());
  }
  // Replaces an edit's text as a user would, then leaves it.
  void Enter(const char* edit, const char* text) {
    ASSERT_NE(driver_->FindAs<CEditUI>(edit), nullptr) << edit;
    driver_->FindAs<CEditUI>(edit)->clear();
    ASSERT_TRUE(driver_->Type(edit, text)) << edit;
    ASSERT_TRUE(driver_->Leave(edit)) << edit;
  }
  fs::path Gun(int gun) const { return folder_ / ("ShootData_" + std::to_string(gun) + ".Shoot"); }
  std::vector<LoggedFrame> ShootFrames() {
    std::vector<LoggedFrame> frames = log_->Frames("mouse");
    std::erase_if(frames, [](const LoggedFrame& f) { return f.command != 0x17; });
    return frames;
  }
  static QString Text(const char* id) { return CResourceManager::GetInstance().GetText(id); }

  fs::path folder_;
  std::unique_ptr<test::FrameLog> log_;
  std::unique_ptr<UiDriver> driver_;
  CMorvanixMouseDevice* mouse_ = nullptr;
  CShootControlUI* panel_ = nullptr;
};

TEST_F(ShootPanelTest, AnEditedBulletReachesTheMouseInTheImageOfTheFourFiles) {
  PlugAndOpenTheCard();
  ASSERT_FALSE(HasFatalFailure());
  // The page restored the four gun files from the factory copies.
  const fs::path factory = fs::path(getenv("KORVATH_DATA_DIR")) / "DefaultData";
  for (int gun = 0; gun < 4; ++gun) {
    const std::string name = "ShootData_" + std::to_string(gun) + ".Shoot";
    EXPECT_EQ(Bytes(Gun(gun)), Bytes(factory / name)) << name;
  }

  ASSERT_TRUE(driver_->Click("shoot_gun_op_1"));
  EXPECT_EQ(panel_->CurrentGun(), 1);
  ASSERT_TRUE(driver_->Click("bullet_op_3"));
  EXPECT_EQ(panel_->CurrentBullet(), 3);
  EXPECT_EQ(driver_->Find("bullet_select_index")->GetText(), "4");
  Enter("bullet_x_eidt", "7");
  Enter("bullet_y_eidt", "21");
  Enter("bullet_delay_eidt", "300");
  ASSERT_FALSE(HasFatalFailure());
  const Json::Value events = ParseFile(Gun(1))["Events"];
  EXPECT_EQ(events[20]["Button"].asInt(), 7);
  EXPECT_EQ(events[21]["Button"].asInt(), 21);
  EXPECT_EQ(events[21]["Delay"].asInt(), 300);

  log_->Mark();
  ASSERT_TRUE(driver_->Click("shootdate_save_btn"));
  const std::vector<uint8_t> expected = ExpectedImage(folder_);
  ASSERT_GT(expected.size(), 40u);
  EXPECT_EQ(test::Payload(ShootFrames(), 0x17), expected);
  const emu::MemoryImage memory = emulator.Memory(Model::kMouse);
  EXPECT_EQ(
      std::vector<uint8_t>(memory.shoot.begin(), memory.shoot.begin() + static_cast<long>(expected.size())),
      expected)
      << "the mouse holds the image sent";
  EXPECT_EQ(panel_->GetNotice(), Text("shoot_upload_done"));
}

TEST_F(ShootPanelTest, TablesBeyond16BitLengthsAreRefusedWithoutTraffic) {
  PlugAndOpenTheCard();
  ASSERT_FALSE(HasFatalFailure());
  // 16 + 8 + 4 x 4 + 4 x (16400 + 3 x 180) bytes: more than 65535.
  {
    std::ofstream out(Gun(2));
    out << "{\"Events\":[";
    for (int i = 0; i < 16400; ++i)
      out << (i ? "," : "") << R"({"Action":"down","Button":1,"Delay":1,"Type":1})";
    out << "]}";
  }
  log_->Mark();
  ASSERT_TRUE(driver_->Click("shootdate_save_btn"));
  EXPECT_EQ(panel_->GetNotice(), Text("shoot_upload_too_big"));
  // Fence: the factory table of gun 2 back, the next save goes out; the
  // frames since the mark are that save's alone.
  ASSERT_TRUE(driver_->Click("shoot_gun_op_2"));
  ASSERT_TRUE(driver_->Click("shootdate_reset_btn"));
  ASSERT_TRUE(driver_->Click("shootdate_save_btn"));
  EXPECT_EQ(panel_->GetNotice(), Text("shoot_upload_done"));
  const std::vector<uint8_t> expected = ExpectedImage(folder_);
  EXPECT_EQ(test::Payload(ShootFrames(), 0x17), expected) << "one image, the second save's";
}

TEST_F(ShootPanelTest, ImportAndExportGoThroughTheFileChooser) {
  PlugAndOpenTheCard();
  ASSERT_FALSE(HasFatalFailure());
  test::ScratchDir outside;
  const fs::path source = outside.Write("mine.shoot", "not a table");
  bool askedToSave = true;
  QString description;
  SetFileDialogAnswer([&](bool save, const QString& described) {
    askedToSave = save;
    description = described;
    return QString::fromStdString((save ? outside.path() / "out" : source).string());
  });
  ASSERT_TRUE(driver_->Click("shootdate_export_btn"));
  EXPECT_TRUE(askedToSave);
  EXPECT_EQ(description, QStringLiteral("Shoot Files(*.shoot)"));
  EXPECT_EQ(Bytes(outside.path() / "out.shoot"), Bytes(Gun(0))) << "the extension added";
  ASSERT_TRUE(driver_->Click("shootdate_import_btn"));
  EXPECT_FALSE(askedToSave);
  EXPECT_EQ(Bytes(Gun(0)), "not a table");
  EXPECT_EQ(driver_->Find("bullet_x_eidt")->GetText(), "0");
  // A cancelled dialog changes nothing.
  SetFileDialogAnswer([](bool, const QString&) { return QString(); });
  ASSERT_TRUE(driver_->Click("shootdate_import_btn"));
  EXPECT_EQ(Bytes(Gun(0)), "not a table");
}

}  // namespace
}  // namespace korvath
