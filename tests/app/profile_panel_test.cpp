// The profile panel end to end: the main window with its real skin against
// the emulated mouse, driven by control name, from the card through the
// handlers to the list file, the profile documents and the mouse's memory.
// Messages and file dialogs are answered through their seams; the expected
// names, files and record bytes are written out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/emulated_window.h"
#include "devices/frame_log.h"
#include "devices/pages/mouse_page.h"
#include "panels/profile_control.h"
#include "panels/profile_handlers.h"
#include "profiles/json_access.h"
#include "profiles/json_store.h"
#include "support/scratch.h"
#include "ui/controls.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"
#include "ui/ui_driver.h"
#include "windows/file_dialog.h"
#include "windows/msg_wnd.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;
using emu::Model;
using emu::Product;
using test::LoggedFrame;

// Stage 2's position in the mouse's settings record: stages start at byte
// 14, nine bytes each, the X position third.
constexpr size_t kStage2Position = 14 + 9 * 2 + 2;

class ProfilePanelTest : public test::EmulatedWindowTest {
 protected:
  void SetUp() override {
    EmulatedWindowTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(emulator.SetLogFile(emulator.Root() / "frames.jsonl"));
    log_ = std::make_unique<test::FrameLog>(emulator.Root() / "frames.jsonl");
    folder_ = emulator.Root() / "data" / "Tarnwell Korvath Q7" / "mouse";
    // Every message is recorded and answered with `answer_`.
    SetMessageBoxAnswer([this](const MessageBoxRequest& request) {
      messages_.push_back(request.textId.isEmpty() ? request.text : request.textId);
      owned_.push_back(request.owner != nullptr);
      return answer_;
    });
    mouse_ = dynamic_cast<CMorvanixMouseDevice*>(strip->Mice().at(0));
    ASSERT_NE(mouse_, nullptr);
    driver_ = std::make_unique<UiDriver>(window.get(), mouse_);
  }
  void TearDown() override {
    SetMessageBoxAnswer({});
    SetFileDialogAnswer({});
    EmulatedWindowTest::TearDown();
  }
  // Plugs the mouse and waits for its connect-time read (0x07, then 0x02)
  // and the page showing its stages.
  void Plug() {
    log_->Mark();
    ASSERT_TRUE(emulator.Plug(Product::kMouse));
    ASSERT_TRUE(WaitFor([&] {
      const std::vector<int> commands = log_->Commands("mouse");
      const auto read = std::find(commands.begin(), commands.end(), 0x07);
      return strip->SelectedDevice() == mouse_ && read != commands.end() &&
             std::find(read, commands.end(), 0x02) != commands.end() && mouse_->GetStageList().size() == 5;
    }));
    panel_ = dynamic_cast<CDeviceProfileUI*>(driver_->Find("DeviceProfileItem"));
    ASSERT_NE(panel_, nullptr);
  }
  CComboUI* Combo() { return driver_->FindAs<CComboUI>("device_profile_combo"); }
  QStringList ComboTexts() {
    QStringList texts;
    for (int i = 0; i < Combo()->GetCount(); ++i) texts << Combo()->itemText(i);
    return texts;
  }
  Json::Value List() { return JsonFileStore().ReadJsonFile(folder_ / "ProfileList.ini"); }
  std::vector<std::string> ListNames() {
    std::vector<std::string> names;
    const Json::Value document = List();
    const Json::Value& list = json::Member(document, "profilelist");
    for (uint32_t i = 0; i < json::ArraySize(list); ++i)
      names.push_back(json::AsString(json::Member(json::Element(list, i), "profilename")));
    return names;
  }
  std::string IdAt(int i) {
    return json::AsString(json::Member(json::Element(json::Member(List(), "profilelist"), i), "profileUUID"));
  }
  int FileSelection() { return static_cast<int>(json::AsInt(json::Member(List(), "profileselect"), -9)); }
  Json::Value Document(const std::string& id) {
    return JsonFileStore().ReadJsonFile(folder_ / (id + ".Json"));
  }
  // Types `text` into the name edit as a user would and clicks the rename button.
  void Rename(const QString& text) {
    driver_->FindAs<CEditUI>("device_profile_name_edit")->clear();
    if (!text.isEmpty()) {
      ASSERT_TRUE(driver_->Type("device_profile_name_edit", text));
    }
    ASSERT_TRUE(driver_->Click("device_profile_edit_save_btn"));
  }
  // Opens the command menu when closed and clicks `command` in it.
  void Command(const char* command) {
    if (!panel_->IsProfileMenuVisible()) {
      ASSERT_TRUE(driver_->Click("profile_fun_spread_btn"));
    }
    ASSERT_TRUE(panel_->IsProfileMenuVisible());
    ASSERT_TRUE(driver_->Click(command)) << command;
  }
  // Sets stage 2's position in profile `id`'s document.
  void SetStoredStage2(const std::string& id, int position) {
    Json::Value document = Document(id);
    document["Device"][0]["DPIStages"]["StageDPIs"][2]["StageDPIX"] = position;
    ASSERT_EQ(JsonFileStore().WriteJsonFile(folder_ / (id + ".Json"), document), 0);
  }
  uint8_t MouseStage2() { return emulator.Memory(Model::kMouse).settings[kStage2Position]; }
  int Count(const std::vector<LoggedFrame>& frames, int command, int offset) {
    return static_cast<int>(std::count_if(frames.begin(), frames.end(), [&](const LoggedFrame& f) {
      return f.command == command && f.offset == offset;
    }));
  }

  fs::path folder_;
  std::unique_ptr<test::FrameLog> log_;
  std::unique_ptr<UiDriver> driver_;
  CMorvanixMouseDevice* mouse_ = nullptr;
  CDeviceProfileUI* panel_ = nullptr;
  std::vector<QString> messages_;
  std::vector<bool> owned_;
  int answer_ = 1;
};

TEST_F(ProfilePanelTest, AddRenameCopyExportImportAndDeleteOnTheMousePage) {
  Plug();
  ASSERT_FALSE(HasFatalFailure());
  // First start: "profile1", the device on it.
  EXPECT_EQ(ComboTexts(), QStringList{"profile1"});
  EXPECT_EQ(driver_->Find("device_profile_name_edit")->GetText(), "profile1");
  EXPECT_EQ(mouse_->GetProfileId(), IdAt(0));
  EXPECT_FALSE(panel_->IsProfileMenuVisible()) << "the menu opens on demand";

  Command("device_add_btn");
  EXPECT_FALSE(panel_->IsProfileMenuVisible()) << "a command closes the menu";
  EXPECT_EQ(ComboTexts(), (QStringList{"profile1", "profile2"}));
  EXPECT_EQ(Combo()->GetCurSel(), 0) << "adding keeps the selection";
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"profile1", "profile2"}));
  EXPECT_EQ(json::AsString(json::Member(Document(IdAt(1)), "profilename")), "profile2");

  struct RenameCase {
    const char* name;
    QString typed;
    std::vector<QString> messages;  // shown, in order
    QStringList combo;
  };
  const RenameCase renames[] = {
      {"to a new name", "Fast", {}, {"Fast", "profile2"}},
      {"to another entry's name in other case", "PROFILE2", {"message_text_5"}, {"Fast", "profile2"}},
      {"to blanks", "   ", {"message_text_25"}, {"Fast", "profile2"}},
      {"to nothing", "", {}, {"Fast", "profile2"}},
      {"to its own name in other case", "FAST", {}, {"FAST", "profile2"}},
  };
  for (const RenameCase& c : renames) {
    SCOPED_TRACE(c.name);
    messages_.clear();
    owned_.clear();
    Rename(c.typed);
    EXPECT_EQ(messages_, c.messages);
    for (bool owned : owned_) EXPECT_FALSE(owned) << "rename messages stand alone";
    EXPECT_EQ(ComboTexts(), c.combo);
    EXPECT_EQ(QString::fromStdString(ListNames()[0]), c.combo[0]);
  }
  EXPECT_EQ(json::AsString(json::Member(Document(IdAt(0)), "profilename")), "FAST");

  Command("device_copy_btn");
  EXPECT_EQ(ComboTexts(), (QStringList{"FAST", "profile2", "FAST copy"}));

  // Export: the selected profile's document, to the chosen path; a cancel
  // writes nothing.
  test::ScratchDir outside;
  bool askedToSave = false;
  QString description;
  SetFileDialogAnswer([&](bool save, const QString& described) {
    askedToSave = save;
    description = described;
    return QString::fromStdString((outside.path() / "mine.json").string());
  });
  Command("device_export_btn");
  EXPECT_TRUE(askedToSave);
  EXPECT_EQ(description, QStringLiteral("Profile Files(*.json)"));
  EXPECT_EQ(JsonFileStore().ReadJsonFile(outside.path() / "mine.json"), Document(IdAt(0)));
  SetFileDialogAnswer([](bool, const QString&) { return QString(); });
  Command("device_export_btn");
  Command("device_import_btn");
  EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), fs::directory_iterator()), 1);
  EXPECT_EQ(ComboTexts().size(), 3) << "a cancelled import adds nothing";

  // Import: under the file's name; a file that is no profile is ignored
  // without a message.
  const fs::path game = outside.Write("Game.json", R"({"profilename": "x", "profileUUID": "y",
      "Device": [{"DPIStages": {"StageDPIs": [{}, {}, {"StageDPIX": 33}]}}]})");
  const fs::path junk = outside.Write("Junk.json", R"({"profilename": "x"})");
  for (const fs::path& source : {game, junk, game}) {
    SetFileDialogAnswer([&](bool save, const QString&) {
      askedToSave = save;
      return QString::fromStdString(source.string());
    });
    Command("device_import_btn");
    EXPECT_FALSE(askedToSave);
  }
  EXPECT_EQ(ComboTexts(), (QStringList{"FAST", "profile2", "FAST copy", "Game", "Game(1)"}));
  messages_.clear();

  // Deleting the selected profile selects and loads the one before it (here
  // the first: it was the first); its file is gone and stays gone after the
  // mouse's settings are saved again.
  ASSERT_TRUE(driver_->Select("device_profile_combo", 3));  // "Game"
  ASSERT_TRUE(WaitFor([&] { return mouse_->GetProfileId() == IdAt(3); }));
  EXPECT_EQ(driver_->FindAs<CEditUI>("DPI_edit_2")->GetText(), "3500") << "33 shows as 200 + 33 x 100";
  const std::string gameId = IdAt(3);
  Command("device_sub_btn");
  EXPECT_EQ(ComboTexts(), (QStringList{"FAST", "profile2", "FAST copy", "Game(1)"}));
  EXPECT_EQ(Combo()->GetCurSel(), 2);
  EXPECT_EQ(FileSelection(), 2);
  EXPECT_EQ(mouse_->GetProfileId(), IdAt(2)) << "the device loaded the profile now selected";
  EXPECT_FALSE(fs::exists(folder_ / (gameId + ".Json")));
  ASSERT_TRUE(driver_->SetSliderValue("DPI_slider_2", 20));
  EXPECT_FALSE(fs::exists(folder_ / (gameId + ".Json"))) << "no save wrote the deleted profile again";
  EXPECT_EQ(
      json::AsInt(json::Member(
          json::Element(json::Member(json::Member(json::Element(json::Member(Document(IdAt(2)), "Device"), 0),
                                                  "DPIStages"),
                                     "StageDPIs"),
                        2),
          "StageDPIX")),
      20);
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(emulator.Violations().empty());
}

TEST_F(ProfilePanelTest, QuickSelectionsWriteTheMouseOnceWithTheLastChoice) {
  Plug();
  ASSERT_FALSE(HasFatalFailure());
  Command("device_add_btn");
  ASSERT_EQ(ComboTexts(), (QStringList{"profile1", "profile2"}));
  SetStoredStage2(IdAt(0), 10);
  SetStoredStage2(IdAt(1), 49);

  log_->Mark();
  // Three choices in a row, each restarting the 400 ms timer.
  for (int index : {1, 0, 1}) ASSERT_TRUE(driver_->Select("device_profile_combo", index));
  CPaintManagerUI& manager = window->GetManager();
  EXPECT_TRUE(manager.HasTimer(panel_, CProfileHandler::kTimerSelect));
  // The application ends with the shooting tables (0x17) and kills the timer.
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::vector<int> commands = log_->Commands("mouse");
        return !manager.HasTimer(panel_, CProfileHandler::kTimerSelect) &&
               std::find(commands.begin(), commands.end(), 0x17) != commands.end();
      },
      30000));
  // The fence: a read the test asks for after the timer is gone.
  ASSERT_EQ(mouse_->ReadOnboardState(), 1);
  const std::vector<LoggedFrame> frames = log_->Frames("mouse");
  EXPECT_EQ(Count(frames, 0x06, 0), 1) << "the settings record written once";
  EXPECT_EQ(MouseStage2(), 49) << "the last choice's stage 2";
  EXPECT_EQ(driver_->FindAs<CEditUI>("DPI_edit_2")->GetText(), "5200");
  EXPECT_EQ(mouse_->GetProfileId(), IdAt(1));
  EXPECT_EQ(FileSelection(), 1);

  // Back to the first: the page and the mouse follow again.
  log_->Mark();
  ASSERT_TRUE(driver_->Select("device_profile_combo", 0));
  ASSERT_TRUE(WaitFor([&] { return MouseStage2() == 10; }, 30000));
  EXPECT_EQ(driver_->FindAs<CEditUI>("DPI_edit_2")->GetText(), "1200");
  EXPECT_TRUE(emulator.Violations().empty());
}

TEST_F(ProfilePanelTest, ResetAndFactorySettingsAskFirst) {
  Plug();
  ASSERT_FALSE(HasFatalFailure());
  SetStoredStage2(IdAt(0), 49);
  ASSERT_EQ(mouse_->ReloadProfile(), 1);
  ASSERT_EQ(mouse_->RefreshPanel(), 1);
  ASSERT_EQ(driver_->FindAs<CEditUI>("DPI_edit_2")->GetText(), "5200");
  const int factory = static_cast<int>(json::AsInt(json::Member(
      json::Element(
          json::Member(json::Member(json::Element(json::Member(JsonFileStore().ReadJsonFile(
                                                                   fs::path(getenv("KORVATH_DATA_DIR")) /
                                                                   "DefaultData" / "mouse.Json"),
                                                               "Device"),
                                                  0),
                                    "DPIStages"),
                       "StageDPIs"),
          2),
      "StageDPIX")));
  ASSERT_NE(factory, 49);

  for (const char* button : {"device_reset_btn", "default_btn"}) {
    SCOPED_TRACE(button);
    // Declined: nothing changes.
    answer_ = 0;
    messages_.clear();
    Command(button);
    EXPECT_EQ(messages_, std::vector<QString>{"message_text_22"});
    EXPECT_EQ(driver_->FindAs<CEditUI>("DPI_edit_2")->GetText(), "5200");
    // Confirmed: the factory stage on the page, in the profile and the mouse.
    answer_ = 1;
    log_->Mark();
    const fs::path audioFile = emulator.Root() / "data" / "Tarnwell Korvath Q7" / "AudioFile.json";
    const std::string changedAudio = R"({"Device":{"AudioLightInfo":{"nAudioStyle":3}}})";
    {
      std::ofstream out(audioFile, std::ios::binary | std::ios::trunc);
      out << changedAudio;
    }
    Command(button);
    // A profile reset also puts the audio-light settings back to the factory
    // copy; the factory settings button leaves them alone.
    const Json::Value audio = JsonFileStore().ReadJsonFile(audioFile);
    const Json::Value factoryAudio =
        JsonFileStore().ReadJsonFile(fs::path(getenv("KORVATH_DATA_DIR")) / "DefaultData" / "AudioFile.json");
    if (std::string(button) == "device_reset_btn")
      EXPECT_EQ(audio, factoryAudio);
    else
      EXPECT_EQ(json::AsInt(json::Member(json::Member(json::Member(audio, "Device"), "AudioLightInfo"),
                                         "nAudioStyle")),
                3);
    EXPECT_EQ(driver_->FindAs<CEditUI>("DPI_edit_2")->GetText(), QString::number(200 + factory * 100));
    EXPECT_EQ(MouseStage2(), factory);
    EXPECT_EQ(json::AsString(json::Member(Document(IdAt(0)), "profilename")), "profile1");
    SetStoredStage2(IdAt(0), 49);
    ASSERT_EQ(mouse_->ReloadProfile(), 1);
    ASSERT_EQ(mouse_->RefreshPanel(), 1);
  }
}

TEST(ProfileUploadResult, TheNumberTakesThePlaceholder) {
  // The language's text, with the number put in; never used as a format.
  struct Case {
    int result;
    QString text16;  // the language's "message_text_16"
    QString expected;
  };
  const Case cases[] = {
      {0, "n %d", ""},
      {-1, "n %d", "*failed*"},
      {3, "Too long: %d events", "Too long: 3 events"},
      {7, "%s %n %d %x", "%s %n 7 %x"},
      {12, "no placeholder", "no placeholder 12"},
  };
  CResourceManager& resources = CResourceManager::GetInstance();
  test::ScratchDir dir;
  for (const Case& c : cases) {
    const fs::path language =
        dir.Write("language.xml", "<Language><Text id=\"message_text_16\">" + c.text16.toStdString() +
                                      "</Text><Text id=\"message_text_7\">*failed*</Text></Language>");
    ASSERT_TRUE(resources.LoadLanguage(QString::fromStdString(language.string())));
    EXPECT_EQ(CProfileHandler::UploadResultText(c.result), c.expected)
        << c.result << " " << c.text16.toStdString();
  }
}

}  // namespace
}  // namespace korvath
