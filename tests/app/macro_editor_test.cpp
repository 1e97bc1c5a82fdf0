// The macro editor on the mouse's page, end to end: the main window with its
// real skin and device watcher against the emulated mouse, driven by control
// name, the input hooks on the fake backend (key and button events injected
// as the platform would deliver them). What the editor shows is checked
// against the macro files it writes.
#include <gtest/gtest.h>

#include <fstream>

#include "app/control_classes.h"
#include "app/emulated_window.h"
#include "devices/frame_log.h"
#include "devices/pages/mouse_page.h"
#include "input/fake_input_backend.h"
#include "panels/macro_control.h"
#include "panels/macro_handlers.h"
#include "profiles/json_access.h"
#include "profiles/json_store.h"
#include "ui/controls.h"
#include "ui/ui_driver.h"

namespace korvath {
namespace {

using emu::Product;
using input::FakeInputBackend;
using input::RawInputEvent;

constexpr unsigned kEvdevA = 30, kEvdevB = 48;  // usages 0x04 and 0x05

RawInputEvent Key(unsigned code, bool down) {
  RawInputEvent event;
  event.code = code;
  event.down = down;
  return event;
}
RawInputEvent Button(unsigned xButton, bool down, QPoint at) {
  RawInputEvent event;
  event.kind = RawInputEvent::Kind::kButton;
  event.code = xButton;
  event.down = down;
  event.x = at.x();
  event.y = at.y();
  return event;
}

// One event of a macro file as "<Action> <Type> <Button> <Delay>".
std::vector<std::string> FileEvents(const std::filesystem::path& file) {
  const Json::Value document = JsonFileStore().ReadJsonFile(file);
  std::vector<std::string> out;
  const Json::Value& events = json::Member(document, "Events");
  for (Json::ArrayIndex i = 0; i < events.size(); ++i) {
    const Json::Value& e = events[i];
    out.push_back(json::AsString(json::Member(e, "Action")) + " " +
                  std::to_string(json::AsInt(json::Member(e, "Type"))) + " " +
                  std::to_string(json::AsInt(json::Member(e, "Button"))) + " " +
                  json::AsString(json::Member(e, "Delay")));
  }
  return out;
}

class MacroEditorTest : public test::EmulatedWindowTest {
 protected:
  // The program registers its control classes at start-up; the skin names the editor by its class.
  static void SetUpTestSuite() { RegisterControlClasses(); }
  void SetUp() override {
    EmulatedWindowTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    auto backend = std::make_unique<FakeInputBackend>(hookLog_);
    fake_ = backend.get();
    window->SetInputBackend(std::move(backend));
    window->SetTrayPresent([] { return true; });
    CMacroHandler::SetConfirm([this](const QString& id) {
      asked_.push_back(id);
      return true;
    });
    CMacroHandler::SetChooseFile([this](bool) { return chosenFile_; });
    mouse_ = dynamic_cast<CMorvanixMouseDevice*>(strip->Mice().at(0));
    ASSERT_NE(mouse_, nullptr);
    // The profile the key assignments are saved in.
    const std::filesystem::path folder = emulator.Root() / "data" / "Tarnwell Korvath Q7" / "mouse";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "ProfileList.ini")
        << R"({"profilelist":[{"profilename":"Road","profileUUID":"road","profileislink":0,)"
        << R"("profilelinkmame":""}],"profileselect":0})";
    ASSERT_TRUE(emulator.SetLogFile(emulator.Root() / "frames.jsonl"));
    log_ = std::make_unique<test::FrameLog>(emulator.Root() / "frames.jsonl");
    ASSERT_TRUE(emulator.Plug(Product::kMouse));
    ASSERT_TRUE(WaitFor([&] { return window->GetStrip()->SelectedDevice() == mouse_; }));
    // Shown, as while the user works (the mouse's arrival may have shown it).
    if (!window->isVisible()) window->SendMessage(kMsgTray, 0, kTrayLeftButtonUp);
    ASSERT_TRUE(window->isVisible());
    driver_ = std::make_unique<UiDriver>(window.get(), mouse_);
    ASSERT_TRUE(driver_->Click("macro_Op_tab"));
    editor_ = CMacroHandler::EditorOf(mouse_);
    ASSERT_NE(editor_, nullptr);
    folder_ = mouse_->GetUserFolder();
    ASSERT_FALSE(folder_.empty());
  }
  void TearDown() override {
    CMacroHandler::SetConfirm({});
    CMacroHandler::SetChooseFile({});
    EmulatedWindowTest::TearDown();
  }

  CListUI* List(const char* name) { return driver_->FindAs<CListUI>(name); }
  std::filesystem::path MacroFile(int index) { return editor_->Store().MacroFilePath(index); }
  std::vector<std::string> ListNames() {
    const Json::Value document = JsonFileStore().ReadJsonFile(folder_ / "macro.config");
    std::vector<std::string> names;
    const Json::Value& info = json::Member(document, "MacroInfo");
    for (Json::ArrayIndex i = 0; i < info.size(); ++i)
      names.push_back(json::AsString(json::Member(info[i], "MacroName")));
    return names;
  }
  std::vector<QString> ShownNames() {
    std::vector<QString> names;
    for (int i = 0; i < List("macro_name_list")->GetCount(); ++i)
      names.push_back(List("macro_name_list")->GetItemAt(i)->GetText());
    return names;
  }
  void Press(unsigned code) {
    fake_->Inject(Key(code, true));
    fake_->Inject(Key(code, false));
  }
  QPoint StopButtonCentre() {
    QWidget* stop = driver_->Find("macro_btn_stopredio")->GetWidget();
    return stop->mapToGlobal(stop->rect().center());
  }
  // The shown rows once the list has caught up with the recording.
  bool RowsShown(int count) {
    return WaitFor([&] { return editor_->ShownRowCount() == std::min(count, CMacroControlUI::kRowsShown); });
  }

  FakeInputBackend::Log hookLog_;
  FakeInputBackend* fake_ = nullptr;
  CMorvanixMouseDevice* mouse_ = nullptr;
  std::unique_ptr<UiDriver> driver_;
  CMacroControlUI* editor_ = nullptr;
  std::filesystem::path folder_;
  std::vector<QString> asked_;
  QString chosenFile_;
  std::unique_ptr<test::FrameLog> log_;
};

TEST_F(MacroEditorTest, TheNameListMirrorsTheStoreAndEveryEditIsSavedAtOnce) {
  ASSERT_TRUE(driver_->Click("macro_btn_name_add"));
  ASSERT_TRUE(driver_->Click("macro_btn_name_add"));
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"macro_1", "macro_2"}));
  EXPECT_EQ(ShownNames(), (std::vector<QString>{"macro_1", "macro_2"}));
  EXPECT_EQ(editor_->GetSelectedMacro(), 1) << "the new macro is selected";
  EXPECT_FALSE(std::filesystem::exists(MacroFile(1))) << "a new macro has no file until it is saved";

  // Cursor moves: 300 keeps its low 8 bits (44), with the fixed delay (50).
  driver_->FindAs<CEditUI>("mouse_x_left_edit")->setText("");
  ASSERT_TRUE(driver_->Type("mouse_x_left_edit", "300"));
  ASSERT_TRUE(driver_->Click("macro_inset_moveleftkey_btn"));
  ASSERT_TRUE(driver_->Click("macro_inset_movedownkey_btn"));
  EXPECT_EQ(FileEvents(MacroFile(1)), (std::vector<std::string>{"down 4 44 50", "up 5 10 50"}));

  // A typed delay is saved when its edit loses the focus; 70000 cannot be
  // typed (six characters, up to 65535), a file's 70000 shows as 65535.
  ASSERT_TRUE(driver_->Select("macro_action_list", 0));
  CEditUI* delay = driver_->FindAs<CEditUI>("macro_delay");
  ASSERT_NE(delay, nullptr);
  delay->setText("");
  ASSERT_TRUE(driver_->Type("macro_delay", "123"));
  ASSERT_TRUE(driver_->Leave("macro_delay"));
  EXPECT_EQ(FileEvents(MacroFile(1)), (std::vector<std::string>{"down 4 44 123", "up 5 10 50"}));

  ASSERT_TRUE(driver_->Select("macro_action_list", 1));
  ASSERT_TRUE(driver_->Click("macro_btn_up"));
  EXPECT_EQ(FileEvents(MacroFile(1)), (std::vector<std::string>{"up 5 10 50", "down 4 44 123"}));
  ASSERT_TRUE(driver_->Click("macro_btn_up")) << "row 0 moves no further";
  EXPECT_EQ(FileEvents(MacroFile(1)), (std::vector<std::string>{"up 5 10 50", "down 4 44 123"}));

  // Rename: a name in use (in other letter case) is refused with a notice.
  ASSERT_TRUE(driver_->Type("macro_edit_macroname", "MACRO_1"));
  ASSERT_TRUE(driver_->Click("macro_btn_name_edit"));
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"macro_1", "macro_2"}));
  EXPECT_TRUE(driver_->Find("macro_notice")->IsVisible());
  driver_->FindAs<CEditUI>("macro_edit_macroname")->setText("");
  ASSERT_TRUE(driver_->Type("macro_edit_macroname", "Jump"));
  ASSERT_TRUE(driver_->Click("macro_btn_name_edit"));
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"macro_1", "Jump"}));
  EXPECT_EQ(ShownNames(), (std::vector<QString>{"macro_1", "Jump"}));

  // Delete: asked, file and entry gone, the list follows.
  const std::filesystem::path file = MacroFile(1);
  ASSERT_TRUE(driver_->Click("macro_btn_name_sub"));
  EXPECT_EQ(asked_, (std::vector<QString>{"message_text_4"})) << "no key uses it: one question";
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"macro_1"}));
  EXPECT_EQ(ShownNames(), (std::vector<QString>{"macro_1"}));
}

TEST_F(MacroEditorTest, RecordingThroughTheHooksEndsWithTheStopButtonAndIsSaved) {
  ASSERT_TRUE(driver_->Click("macro_btn_name_add"));
  ASSERT_TRUE(driver_->Click("macro_check_time"));  // fixed delays: 50 ms each
  ASSERT_TRUE(driver_->Click("macro_btn_starredio"));
  EXPECT_TRUE(fake_->keyboardHeld());
  EXPECT_TRUE(fake_->mouseWatched());
  EXPECT_EQ(window->DeviceHook().Mode(), 4u) << "append";
  EXPECT_FALSE(window->FindControl("device_select_layout")->IsEnabled())
      << "no device change while recording";
  EXPECT_TRUE(driver_->Find("macro_btn_stopredio")->IsVisible());
  EXPECT_FALSE(driver_->Find("macro_btn_starredio")->IsVisible()) << "hidden while recording";

  fake_->Inject(Key(kEvdevA, true));
  fake_->Inject(Key(kEvdevA, true));  // auto-repeat
  fake_->Inject(Key(kEvdevA, false));
  Press(kEvdevB);
  const QPoint stop = StopButtonCentre();
  fake_->Inject(Button(3, true, stop));  // a right click on the stop button is recorded
  fake_->Inject(Button(3, false, stop));
  fake_->Inject(Button(1, true, stop));  // the left click that stops is not
  ASSERT_TRUE(RowsShown(6));
  ASSERT_TRUE(driver_->Click("macro_btn_stopredio"));
  fake_->Inject(Button(1, false, stop));

  EXPECT_FALSE(fake_->keyboardHeld());
  EXPECT_FALSE(fake_->mouseWatched());
  EXPECT_TRUE(window->FindControl("device_select_layout")->IsEnabled());
  EXPECT_TRUE(driver_->Find("macro_btn_starredio")->IsVisible());
  EXPECT_FALSE(driver_->Find("macro_btn_stopredio")->IsVisible());
  EXPECT_EQ(FileEvents(MacroFile(0)), (std::vector<std::string>{"down 10 4 50", "up 10 4 50", "down 10 5 50",
                                                                "up 10 5 50", "down 1 2 50", "up 1 2 50"}));
}

TEST_F(MacroEditorTest, HidingTheWindowEndsARecordingAndSavesIt) {
  ASSERT_TRUE(driver_->Click("macro_btn_name_add"));
  ASSERT_TRUE(driver_->Click("macro_btn_starredio"));
  Press(kEvdevA);
  ASSERT_TRUE(UiDriver(window.get()).Click("closebtn"));
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(fake_->keyboardHeld());
  EXPECT_FALSE(editor_->IsRecording());
  EXPECT_TRUE(window->FindControl("device_select_layout")->IsEnabled());
  EXPECT_EQ(FileEvents(MacroFile(0)).size(), 2u);
}

TEST_F(MacroEditorTest, TheMouseGoingAwayWhileRecordingEndsTheRecordingAndSavesIt) {
  ASSERT_TRUE(driver_->Click("macro_btn_name_add"));
  ASSERT_TRUE(driver_->Click("macro_btn_starredio"));
  Press(kEvdevA);
  ASSERT_TRUE(emulator.Unplug(Product::kMouse));
  ASSERT_TRUE(WaitFor([&] { return !fake_->keyboardHeld(); })) << "the keyboard is given back";
  EXPECT_FALSE(editor_->IsRecording());
  EXPECT_FALSE(fake_->mouseWatched());
  EXPECT_EQ(FileEvents(MacroFile(0)).size(), 2u) << "what was recorded is saved";
  Press(kEvdevB);
  EXPECT_EQ(editor_->Editor().RowCount(), 2) << "nothing more is recorded";
}

TEST_F(MacroEditorTest, AKeyboardThatCannotBeWatchedStartsNoRecording) {
  ASSERT_TRUE(driver_->Click("macro_btn_name_add"));
  fake_->FailKeyboard(true);
  ASSERT_TRUE(driver_->Click("macro_btn_starredio"));
  EXPECT_FALSE(editor_->IsRecording());
  EXPECT_TRUE(driver_->Find("macro_notice")->IsVisible());
  EXPECT_TRUE(window->FindControl("device_select_layout")->IsEnabled());
}

TEST_F(MacroEditorTest, AFullMacroTakesNoMoreEventsAndShowsOnlyAWindowOfRows) {
  ASSERT_TRUE(driver_->Click("macro_btn_name_add"));
  // 4000 events written as a file of the store's own format.
  Json::Value document(Json::objectValue);
  Json::Value& events = document["Events"] = Json::Value(Json::arrayValue);
  for (int i = 0; i < 4000; ++i) events.append(MacroEvent::Make(i % 2 == 0, kMacroKey, 4, 70000).json());
  ASSERT_EQ(JsonFileStore().WriteJsonFile(MacroFile(0), document), 0);
  ASSERT_TRUE(driver_->Select("macro_name_list", 0));
  EXPECT_EQ(editor_->Editor().RowCount(), 4000);
  EXPECT_EQ(List("macro_action_list")->GetCount(), CMacroControlUI::kRowsShown)
      << "rows are built for the window only";
  EXPECT_EQ(driver_->FindAs<CEditUI>("macro_delay")->GetText(), "65535") << "70000 shows as 65535";

  ASSERT_TRUE(driver_->Click("macro_btn_starredio"));
  Press(kEvdevA);
  ASSERT_TRUE(driver_->Click("macro_btn_stopredio"));
  const std::vector<std::string> saved = FileEvents(MacroFile(0));
  ASSERT_EQ(saved.size(), 4000u) << "recording added nothing";
  EXPECT_EQ(saved[0], "down 10 4 65535") << "and 70000 was saved as 65535";
}

TEST_F(MacroEditorTest, AMacroFileTooLargeToUseOpensAtOnceWithANotice) {
  ASSERT_TRUE(driver_->Click("macro_btn_name_add"));
  {
    // A million events: far past what any device holds and past 16 MiB.
    std::ofstream out(MacroFile(0), std::ios::binary);
    out << "{\"Events\":[";
    for (int i = 0; i < 1000000; ++i)
      out << (i ? "," : "") << "{\"Action\":\"down\",\"Button\":4,\"Delay\":\"1\",\"Type\":10}";
    out << "]}";
  }
  ASSERT_TRUE(driver_->Select("macro_name_list", 0));
  EXPECT_EQ(editor_->Editor().RowCount(), 0);
  EXPECT_TRUE(driver_->Find("macro_notice")->IsVisible()) << "the user is told";
  EXPECT_FALSE(std::filesystem::exists(MacroFile(0))) << "the file was kept aside, not overwritten later";
}

TEST_F(MacroEditorTest, ImportRefusesAFileThatIsNoMacroAndLeavesTheStoreAlone) {
  ASSERT_TRUE(driver_->Click("macro_btn_name_add"));
  const std::filesystem::path bad = emulator.Root() / "bad.mac";
  std::ofstream(bad) << "this is not JSON";
  chosenFile_ = QString::fromStdString(bad.string());
  ASSERT_TRUE(driver_->Click("macro_btn_import"));
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"macro_1"}));
  EXPECT_TRUE(driver_->Find("macro_notice")->IsVisible());

  // A good one: exported, then imported as a new macro with the same events.
  ASSERT_TRUE(driver_->Click("macro_inset_moveupkey_btn"));
  const std::filesystem::path good = emulator.Root() / "good.mac";
  chosenFile_ = QString::fromStdString(good.string());
  ASSERT_TRUE(driver_->Click("macro_btn_export"));
  ASSERT_TRUE(driver_->Click("macro_btn_import"));
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"macro_1", "macro_2"}));
  EXPECT_EQ(FileEvents(MacroFile(1)), FileEvents(MacroFile(0)));
  EXPECT_EQ(editor_->Editor().RowCount(), 1) << "the imported macro is shown";
}

TEST_F(MacroEditorTest, DeletingAMacroRepairsTheKeysThatUseItAndWritesThemToTheMouse) {
  ASSERT_TRUE(WaitFor(
      [&] { return mouse_->Mouse().Info().DpiStep() == 100 && mouse_->Mouse().GetKeyList().size() > 4; }));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(driver_->Click("macro_btn_name_add"));
    ASSERT_TRUE(driver_->Click("macro_inset_moveupkey_btn"));  // one event each, saved
  }
  // Keys 1, 2 and 3 play macros 0, 1 and 2.
  std::vector<KeyListEntry> keys = mouse_->Mouse().GetKeyList();
  for (uint8_t m = 0; m < 3; ++m) keys[m + 1u].current = KeyItem{0, kKeyFnMacro, m, 0, 0};
  mouse_->Mouse().SetKeyList(keys);
  ASSERT_TRUE(mouse_->Mouse().SaveProfile());

  log_->Mark();
  ASSERT_TRUE(driver_->Select("macro_name_list", 1));
  ASSERT_TRUE(driver_->Click("macro_btn_name_sub"));
  EXPECT_EQ(asked_, (std::vector<QString>{"message_text_4", "message_text_2"}))
      << "the macro is in use: asked twice";
  const std::vector<KeyListEntry> after = mouse_->Mouse().GetKeyList();
  EXPECT_EQ(after[1].current, (KeyItem{0, kKeyFnMacro, 0, 0, 0})) << "macro 0 stays";
  EXPECT_EQ(after[2].current, keys[2].defaults) << "the deleted macro's key gets its default";
  EXPECT_EQ(after[3].current, (KeyItem{0, kKeyFnMacro, 1, 0, 0})) << "macro 2 is now macro 1";
  std::vector<uint8_t> commands;
  for (const test::LoggedFrame& frame : log_->Frames("mouse")) commands.push_back(frame.command);
  EXPECT_NE(std::find(commands.begin(), commands.end(), 0x09), commands.end())
      << "the repaired key table was written";

  // A macro no key uses: one question, nothing written.
  ASSERT_TRUE(driver_->Click("macro_btn_name_add"));
  asked_.clear();
  log_->Mark();
  ASSERT_TRUE(driver_->Click("macro_btn_name_sub"));
  EXPECT_EQ(asked_, (std::vector<QString>{"message_text_4"}));
  commands.clear();
  for (const test::LoggedFrame& frame : log_->Frames("mouse")) commands.push_back(frame.command);
  EXPECT_EQ(std::find(commands.begin(), commands.end(), 0x09), commands.end());
  EXPECT_EQ(ListNames().size(), 2u);
}

}  // namespace
}  // namespace korvath
