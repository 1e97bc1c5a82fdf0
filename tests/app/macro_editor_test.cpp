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
#include "panels/key_set_control.h"
#include "panels/macro_control.h"
#include "panels/macro_handlers.h"
#include "profiles/json_access.h"
#include "profiles/json_store.h"
#include "ui/controls.h"
#include "ui/menu.h"
#include "ui/ui_driver.h"
#include "windows/file_dialog.h"
#include "windows/msg_wnd.h"

namespace korvath {
namespace {

using emu::Product;
using input::FakeInputBackend;
using input::RawInputEvent;

// The recording test expects kEvdevA to be saved as button 4 with type 10 ("down 10 4 50"), so
// these are the codes the fake backend takes and the files hold the usages.
constexpr unsigned kEvdevA = 30, kEvdevB = 48;  // usages 0x04 and 0x05

// Only the code and direction are set; kind stays at its default, which the tests inject as a key
// event, unlike Button below.
RawInputEvent Key(unsigned code, bool down) {
  RawInputEvent event;
  event.code = code;
  event.down = down;
  return event;
}
// The position travels with the event so the recorder can tell whether a click lands on the stop
// button; xButton uses X's numbering, where 1 is left and 3 is right, saved as "down 1 2" for 3.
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
  // Every member is read by name, so the order of fields in the file does not matter; for example
  // {"Action":"down","Type":10,"Button":4,"Delay":"50"} gives "down 10 4 50".
  const Json::Value document = JsonFileStore().ReadJsonFile(file);
  std::vector<std::string> out;
  // Delay is stored as a string and Type and Button as integers, which is why they are read with
  // different accessors.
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

// "<Action> <Type> <Button>" of each event: what a row is, without its delay.
std::vector<std::string> FileKeys(const std::filesystem::path& file) {
  std::vector<std::string> out;
  // rfind(' ') cuts at the last space, so "down 10 4 50" becomes "down 10 4"; tests whose delays
  // depend on timing compare these instead of FileEvents.
  for (const std::string& event : FileEvents(file)) out.push_back(event.substr(0, event.rfind(' ')));
  return out;
}

// Each test starts with the mouse plugged, selected and shown on its macro tab, with a fake input
// backend, canned dialog answers and a frame log of what is sent to the mouse.
class MacroEditorTest : public test::EmulatedWindowTest {
 protected:
  // The program registers its control classes at start-up; the skin names the editor by its class.
  static void SetUpTestSuite() { RegisterControlClasses(); }
  // The order matters: the backend and answers are installed before the mouse arrives, and the
  // editor exists only once its tab has been clicked.
  void SetUp() override {
    EmulatedWindowTest::SetUp();
    // A fatal failure in the base SetUp leaves window and strip unusable, so nothing below may
    // run.
    ASSERT_FALSE(HasFatalFailure());
    // The raw pointer is kept before ownership moves to the window; it stays valid for as long as
    // the window holds the backend.
    auto backend = std::make_unique<FakeInputBackend>(hookLog_);
    fake_ = backend.get();
    window->SetInputBackend(std::move(backend));
    window->SetTrayPresent([] { return true; });
    // Both branches answer 1 and differ only in which list records the text id, so tests can count
    // questions and messages separately.
    SetMessageBoxAnswer([this](const MessageBoxRequest& request) {
      // Every question the macro handlers ask is a two-button one; other
      // messages are recorded apart.
      if (request.buttonMode != 2) {
        told_.push_back(request.textId);
        return 1;
      }
      asked_.push_back(request.textId);
      return 1;
    });
    // The dialog returns whatever path the test has put in chosenFile_, for import and export
    // alike, and records the filter description it was shown.
    SetFileDialogAnswer([this](bool, const QString& description) {
      fileDescriptions_.push_back(description);
      return chosenFile_;
    });
    // at(0) throws when the strip has no mouse; the cast gives null for any other device type,
    // which the assertion below catches.
    mouse_ = dynamic_cast<CMorvanixMouseDevice*>(strip->Mice().at(0));
    ASSERT_NE(mouse_, nullptr);
    // The profile the key assignments are saved in.
    const std::filesystem::path folder = emulator.Root() / "data" / "Tarnwell Korvath Q7" / "mouse";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "ProfileList.ini")
        << R"({"profilelist":[{"profilename":"Road","profileUUID":"road","profileislink":0,)"
        << R"("profilelinkmame":""}],"profileselect":0})";
    // The log file is set before the plug so frames from the mouse's arrival onward are logged;
    // log_ reads the same file.
    ASSERT_TRUE(emulator.SetLogFile(emulator.Root() / "frames.jsonl"));
    log_ = std::make_unique<test::FrameLog>(emulator.Root() / "frames.jsonl");
    ASSERT_TRUE(emulator.Plug(Product::kMouse));
    // The device watcher handles the arrival without blocking, so selection is polled rather than
    // checked at once.
    ASSERT_TRUE(WaitFor([&] { return window->GetStrip()->SelectedDevice() == mouse_; }));
    // Shown, as while the user works (the mouse's arrival may have shown it).
    if (!window->isVisible()) window->SendMessage(kMsgTray, 0, kTrayLeftButtonUp);
    ASSERT_TRUE(window->isVisible());
    driver_ = std::make_unique<UiDriver>(window.get(), mouse_);
    // The editor is looked up only after its tab has been clicked; EditorOf is not called before
    // that point.
    ASSERT_TRUE(driver_->Click("macro_Op_tab"));
    editor_ = CMacroHandler::EditorOf(mouse_);
    ASSERT_NE(editor_, nullptr);
    // The folder that holds macro.config, which ListNames reads.
    folder_ = mouse_->GetUserFolder();
    ASSERT_FALSE(folder_.empty());
  }
  // The answers are reset before the base teardown so no later test runs this fixture's lambdas,
  // which capture this.
  void TearDown() override {
    SetMessageBoxAnswer({});
    SetFileDialogAnswer({});
    EmulatedWindowTest::TearDown();
  }

  CListUI* List(const char* name) { return driver_->FindAs<CListUI>(name); }
  // The path is asked of the store by index, so it names whichever macro is at that place now, not
  // the one that was there earlier.
  std::filesystem::path MacroFile(int index) { return editor_->Store().MacroFilePath(index); }
  std::vector<std::string> ListNames() {
    // The store's own order of names, read from disk, so each check sees what was really saved
    // rather than what the editor holds.
    const Json::Value document = JsonFileStore().ReadJsonFile(folder_ / "macro.config");
    std::vector<std::string> names;
    const Json::Value& info = json::Member(document, "MacroInfo");
    for (Json::ArrayIndex i = 0; i < info.size(); ++i)
      names.push_back(json::AsString(json::Member(info[i], "MacroName")));
    return names;
  }
  // What the name list on screen shows, compared against ListNames to prove the two agree.
  std::vector<QString> ShownNames() {
    std::vector<QString> names;
    for (int i = 0; i < List("macro_name_list")->GetCount(); ++i)
      names.push_back(List("macro_name_list")->GetItemAt(i)->GetText());
    return names;
  }
  // A full press: down then up, each delivered as a separate hook event.
  void Press(unsigned code) {
    fake_->Inject(Key(code, true));
    fake_->Inject(Key(code, false));
  }
  // Converted to global coordinates because Button events carry screen positions, not positions
  // inside the stop button.
  QPoint StopButtonCentre() {
    QWidget* stop = driver_->Find("macro_btn_stopredio")->GetWidget();
    return stop->mapToGlobal(stop->rect().center());
  }
  // The shown rows once the list has caught up with the recording.
  bool RowsShown(int count) {
    // The list builds at most kRowsShown rows, so a longer recording is complete once that many
    // are shown; with count below the limit it waits for exactly count.
    return WaitFor([&] { return editor_->ShownRowCount() == std::min(count, CMacroControlUI::kRowsShown); });
  }

  // The action rows' menu once it is open; null when none is.
  CMenuWnd* RowMenu() { return window->findChild<CMenuWnd*>("macro_action_menu"); }
  bool RowMenuGone() {
    return WaitFor([&] { return RowMenu() == nullptr; });
  }
  // A new macro of two cursor moves, saved: its rows as the file holds them.
  std::vector<std::string> MacroOfTwoRows() {
    EXPECT_TRUE(driver_->Click("macro_btn_name_add"));
    EXPECT_TRUE(driver_->Click("macro_inset_moveupkey_btn"));
    EXPECT_TRUE(driver_->Click("macro_inset_movedownkey_btn"));
    return FileKeys(MacroFile(editor_->GetSelectedMacro()));
  }
  std::vector<QString> KeyPanelMacros() {
    std::vector<QString> names;
    // When the key panel has no macro combo, the loop does not run and the result is empty.
    auto* combo = driver_->FindAs<CComboUI>("keyset_macro_combo");
    for (int i = 0; combo && i < combo->count(); ++i) names.push_back(combo->itemText(i));
    return names;
  }

  // Handed to the fake backend at set-up; the fixture keeps it so its lifetime covers the
  // backend's.
  FakeInputBackend::Log hookLog_;
  FakeInputBackend* fake_ = nullptr;
  CMorvanixMouseDevice* mouse_ = nullptr;
  std::unique_ptr<UiDriver> driver_;
  CMacroControlUI* editor_ = nullptr;
  std::filesystem::path folder_;
  // Text ids of two-button questions, in the order they were asked.
  std::vector<QString> asked_;
  // Text ids of every other message box.
  std::vector<QString> told_;
  // Filter descriptions of each file dialog, in the order the dialogs were opened.
  std::vector<QString> fileDescriptions_;
  // Path the next file dialog returns; an empty string until a test sets it.
  QString chosenFile_;
  std::unique_ptr<test::FrameLog> log_;
};

TEST_F(MacroEditorTest, TheNameListMirrorsTheStoreAndEveryEditIsSavedAtOnce) {
  ASSERT_TRUE(driver_->Click("macro_btn_name_add"));
  ASSERT_TRUE(driver_->Click("macro_btn_name_add"));
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"macro_1", "macro_2"}));
  EXPECT_EQ(ShownNames(), (std::vector<QString>{"macro_1", "macro_2"}));
  EXPECT_EQ(editor_->GetSelectedMacro(), 1) << "the new macro is selected";
  // The path is known for index 1 even though no file exists there yet.
  EXPECT_FALSE(std::filesystem::exists(MacroFile(1))) << "a new macro has no file until it is saved";

  // Cursor moves: 300 keeps its low 8 bits (44), with the fixed delay (50).
  driver_->FindAs<CEditUI>("mouse_x_left_edit")->setText("");
  // The edit is cleared first so only "300" is in it; 300 is 256 + 44, hence the 44 in the saved
  // row.
  ASSERT_TRUE(driver_->Type("mouse_x_left_edit", "300"));
  ASSERT_TRUE(driver_->Click("macro_inset_moveleftkey_btn"));
  ASSERT_TRUE(driver_->Click("macro_inset_movedownkey_btn"));
  // Move-left saves as "down 4 44" and move-down as "up 5 10", each with the fixed delay of 50.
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

  // Row 1 moves above row 0, so the two events swap places in the file.
  ASSERT_TRUE(driver_->Select("macro_action_list", 1));
  ASSERT_TRUE(driver_->Click("macro_btn_up"));
  EXPECT_EQ(FileEvents(MacroFile(1)), (std::vector<std::string>{"up 5 10 50", "down 4 44 123"}));
  ASSERT_TRUE(driver_->Click("macro_btn_up")) << "row 0 moves no further";
  EXPECT_EQ(FileEvents(MacroFile(1)), (std::vector<std::string>{"up 5 10 50", "down 4 44 123"}));

  // Rename: a name in use (in other letter case) is refused with a message.
  ASSERT_TRUE(driver_->Type("macro_edit_macroname", "MACRO_1"));
  ASSERT_TRUE(driver_->Click("macro_btn_name_edit"));
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"macro_1", "macro_2"}));
  EXPECT_EQ(told_, (std::vector<QString>{"message_text_5"})) << "the taken name is told";
  // Cleared so that only "Jump" is in the edit when the rename is made.
  driver_->FindAs<CEditUI>("macro_edit_macroname")->setText("");
  ASSERT_TRUE(driver_->Type("macro_edit_macroname", "Jump"));
  ASSERT_TRUE(driver_->Click("macro_btn_name_edit"));
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"macro_1", "Jump"}));
  EXPECT_EQ(ShownNames(), (std::vector<QString>{"macro_1", "Jump"}));

  // Delete: asked, file and entry gone, the list follows.
  const std::filesystem::path file = MacroFile(1);
  ASSERT_TRUE(driver_->Click("macro_btn_name_sub"));
  // Answer 1 to this question lets the delete go ahead.
  EXPECT_EQ(asked_, (std::vector<QString>{"message_text_4"})) << "no key uses it: one question";
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"macro_1"}));
  EXPECT_EQ(ShownNames(), (std::vector<QString>{"macro_1"}));
}

TEST_F(MacroEditorTest, RecordingThroughTheHooksEndsWithTheStopButtonAndIsSaved) {
  ASSERT_TRUE(driver_->Click("macro_btn_name_add"));
  // With the box checked, each recorded row gets the fixed delay rather than the measured one, so
  // the file can be compared exactly.
  ASSERT_TRUE(driver_->Click("macro_check_time"));  // fixed delays: 50 ms each
  ASSERT_TRUE(driver_->Click("macro_btn_starredio"));
  EXPECT_TRUE(fake_->keyboardHeld());
  EXPECT_TRUE(fake_->mouseWatched());
  // The editor hands the device hook a mode number; the test only checks the value the append
  // recording uses.
  EXPECT_EQ(window->DeviceHook().Mode(), 4u) << "append";
  EXPECT_FALSE(window->FindControl("device_select_layout")->IsEnabled())
      << "no device change while recording";
  EXPECT_TRUE(driver_->Find("macro_btn_stopredio")->IsVisible());
  EXPECT_FALSE(driver_->Find("macro_btn_starredio")->IsVisible()) << "hidden while recording";

  fake_->Inject(Key(kEvdevA, true));
  // A second down without an up is a repeat: the file shows one "down 10 4", not two.
  fake_->Inject(Key(kEvdevA, true));  // auto-repeat
  fake_->Inject(Key(kEvdevA, false));
  Press(kEvdevB);
  const QPoint stop = StopButtonCentre();
  // The right button on the stop button is recorded like any click, as "down 1 2" and "up 1 2".
  fake_->Inject(Button(3, true, stop));  // a right click on the stop button is recorded
  fake_->Inject(Button(3, false, stop));
  fake_->Inject(Button(1, true, stop));  // the left click that stops is not
  // All six hook events must be rows before the stop click, or the file could miss some of them.
  ASSERT_TRUE(RowsShown(6));
  ASSERT_TRUE(driver_->Click("macro_btn_stopredio"));
  // The matching up arrives after the recording has ended, so nothing is added for it.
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
  // A driver made for the window alone finds the close button, which is not part of the mouse's
  // page.
  ASSERT_TRUE(UiDriver(window.get()).Click("closebtn"));
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(fake_->keyboardHeld());
  EXPECT_FALSE(editor_->IsRecording());
  EXPECT_TRUE(window->FindControl("device_select_layout")->IsEnabled());
  // The two rows are A's down and up.
  EXPECT_EQ(FileEvents(MacroFile(0)).size(), 2u);
}

TEST_F(MacroEditorTest, TheMouseGoingAwayWhileRecordingEndsTheRecordingAndSavesIt) {
  ASSERT_TRUE(driver_->Click("macro_btn_name_add"));
  ASSERT_TRUE(driver_->Click("macro_btn_starredio"));
  Press(kEvdevA);
  ASSERT_TRUE(emulator.Unplug(Product::kMouse));
  // Unplugging is handled without blocking, so the release of the keyboard is polled.
  ASSERT_TRUE(WaitFor([&] { return !fake_->keyboardHeld(); })) << "the keyboard is given back";
  EXPECT_FALSE(editor_->IsRecording());
  EXPECT_FALSE(fake_->mouseWatched());
  EXPECT_EQ(FileEvents(MacroFile(0)).size(), 2u) << "what was recorded is saved";
  // With the recording ended, a further press reaches no recorder and the row count stays at 2.
  Press(kEvdevB);
  EXPECT_EQ(editor_->Editor().RowCount(), 2) << "nothing more is recorded";
}

TEST_F(MacroEditorTest, AKeyboardThatCannotBeWatchedStartsNoRecording) {
  ASSERT_TRUE(driver_->Click("macro_btn_name_add"));
  // The fake backend is told to fail the keyboard hold, so start is refused; the notice shows and
  // device selection stays enabled.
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
  // Written straight through the store, which bypasses the delay edit's limit and puts 70000 in
  // the file.
  Json::Value& events = document["Events"] = Json::Value(Json::arrayValue);
  // Even indexes are downs and odd ones ups; the saved "down 10 4 65535" shows kMacroKey is saved
  // as type 10.
  for (int i = 0; i < 4000; ++i) events.append(MacroEvent::Make(i % 2 == 0, kMacroKey, 4, 70000).json());
  ASSERT_EQ(JsonFileStore().WriteJsonFile(MacroFile(0), document), 0);
  // Selecting the macro loads its file into the editor.
  ASSERT_TRUE(driver_->Select("macro_name_list", 0));
  EXPECT_EQ(editor_->Editor().RowCount(), 4000);
  // Rows are built for the visible window only, not for all 4000 events.
  EXPECT_EQ(List("macro_action_list")->GetCount(), CMacroControlUI::kRowsShown)
      << "rows are built for the window only";
  EXPECT_EQ(driver_->FindAs<CEditUI>("macro_delay")->GetText(), "65535") << "70000 shows as 65535";

  ASSERT_TRUE(driver_->Click("macro_btn_starredio"));
  // At 4000 events the macro is full, so this press adds no row.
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
    // Written by hand in the store's format: each event is 51 bytes with its comma, so the file is
    // about 51 MB.
    out << "{\"Events\":[";
    for (int i = 0; i < 1000000; ++i)
      out << (i ? "," : "") << "{\"Action\":\"down\",\"Button\":4,\"Delay\":\"1\",\"Type\":10}";
    out << "]}";
  }
  ASSERT_TRUE(driver_->Select("macro_name_list", 0));
  // The editor opens empty instead of loading the events.
  EXPECT_EQ(editor_->Editor().RowCount(), 0);
  EXPECT_TRUE(driver_->Find("macro_notice")->IsVisible()) << "the user is told";
  EXPECT_FALSE(std::filesystem::exists(MacroFile(0))) << "the file was kept aside, not overwritten later";
}

TEST_F(MacroEditorTest, ImportRefusesAFileThatIsNoMacroAndLeavesTheStoreAlone) {
  ASSERT_TRUE(driver_->Click("macro_btn_name_add"));
  const std::filesystem::path bad = emulator.Root() / "bad.mac";
  // Plain text, so the file fails to parse as JSON.
  std::ofstream(bad) << "this is not JSON";
  chosenFile_ = QString::fromStdString(bad.string());
  // The refused import leaves the store with one name and shows the notice.
  ASSERT_TRUE(driver_->Click("macro_btn_import"));
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"macro_1"}));
  EXPECT_TRUE(driver_->Find("macro_notice")->IsVisible());

  // A good one: exported, then imported as a new macro with the same events.
  ASSERT_TRUE(driver_->Click("macro_inset_moveupkey_btn"));
  const std::filesystem::path good = emulator.Root() / "good.mac";
  chosenFile_ = QString::fromStdString(good.string());
  // The same chosenFile_ serves the export and the following import, so the macro goes out and
  // comes back.
  ASSERT_TRUE(driver_->Click("macro_btn_export"));
  ASSERT_TRUE(driver_->Click("macro_btn_import"));
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"macro_1", "macro_2"}));
  // Compared with delays included, so the import keeps every field of each event.
  EXPECT_EQ(FileEvents(MacroFile(1)), FileEvents(MacroFile(0)));
  EXPECT_EQ(editor_->Editor().RowCount(), 1) << "the imported macro is shown";
  // Three dialogs were opened: the refused import, the export and the second import.
  EXPECT_EQ(fileDescriptions_, std::vector<QString>(3, QStringLiteral("Macro Files(*.mac)")))
      << "import, export, import: each dialog offers macro files";
}

TEST_F(MacroEditorTest, DeletingAMacroRepairsTheKeysThatUseItAndWritesThemToTheMouse) {
  // Waits until the mouse has reported its settings and a key list longer than four, since keys 1
  // to 3 are changed below.
  ASSERT_TRUE(WaitFor(
      [&] { return mouse_->Mouse().Info().DpiStep() == 100 && mouse_->Mouse().GetKeyList().size() > 4; }));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(driver_->Click("macro_btn_name_add"));
    ASSERT_TRUE(driver_->Click("macro_inset_moveupkey_btn"));  // one event each, saved
  }
  // Keys 1, 2 and 3 play macros 0, 1 and 2.
  std::vector<KeyListEntry> keys = mouse_->Mouse().GetKeyList();
  // Entries 1 to 3 get the macro function with macro numbers 0, 1 and 2.
  for (uint8_t m = 0; m < 3; ++m) keys[m + 1u].current = KeyItem{0, kKeyFnMacro, m, 0, 0};
  mouse_->Mouse().SetKeyList(keys);
  // Saved so the profile holds these assignments before any macro is deleted.
  ASSERT_TRUE(mouse_->Mouse().SaveProfile());

  // Only frames sent after this mark are read below.
  log_->Mark();
  ASSERT_TRUE(driver_->Select("macro_name_list", 1));
  ASSERT_TRUE(driver_->Click("macro_btn_name_sub"));
  // The second question is asked only because a key plays the macro being deleted.
  EXPECT_EQ(asked_, (std::vector<QString>{"message_text_4", "message_text_2"}))
      << "the macro is in use: asked twice";
  const std::vector<KeyListEntry> after = mouse_->Mouse().GetKeyList();
  EXPECT_EQ(after[1].current, (KeyItem{0, kKeyFnMacro, 0, 0, 0})) << "macro 0 stays";
  EXPECT_EQ(after[2].current, keys[2].defaults) << "the deleted macro's key gets its default";
  // Deleting index 1 moves every later macro down one place, so the key that played macro 2 now
  // plays 1.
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
  // Without a key to repair, no key-table frame is sent.
  EXPECT_EQ(std::find(commands.begin(), commands.end(), 0x09), commands.end());
  // Three macros minus one, plus one, minus one again.
  EXPECT_EQ(ListNames().size(), 2u);
}

TEST_F(MacroEditorTest, TheRowMenuRecordsBeforeAfterOrInPlaceOfTheRowItOpenedOn) {
  // Pressing A while recording: before row 1 and after row 0 both put A's
  // down and up between the two rows; in place of row 0 makes row 0 the key A
  // (keeping its action) and adds nothing.
  struct Case {
    // Name of the menu item to choose.
    const char* item;
    int row;  // the row the menu opens on
    // The mode the device hook must report once the item is chosen.
    uint32_t hookMode;
    // True when the pressed key takes the place of the row instead of being added.
    bool replaces;
  };
  // Each case has its own two-row macro, so the recordings do not affect one another.
  const Case cases[] = {
      {"redio_previous_record_time", 1, 8, false}, {"redio_previous_constant_time", 1, 8, false},
      {"redio_previous_ignore_time", 1, 8, false}, {"redio_later_record_time", 0, 16, false},
      {"redio_later_constant_time", 0, 16, false}, {"redio_later_ignore_time", 0, 16, false},
      {"macro_action_edit", 0, 32, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    // Macros pile up over the cases; GetSelectedMacro always names the one just made.
    const std::vector<std::string> before = MacroOfTwoRows();
    ASSERT_EQ(before.size(), 2u);
    ASSERT_TRUE(driver_->RightClickRow("macro_action_list", c.row));
    EXPECT_EQ(editor_->Editor().Selected(), c.row) << "the row under the pointer is selected";
    CMenuWnd* menu = RowMenu();
    ASSERT_NE(menu, nullptr) << "the menu is open";
    ASSERT_TRUE(UiDriver::ChooseMenuItem(*menu, c.item));
    ASSERT_TRUE(RowMenuGone()) << "the menu goes once an item is chosen";
    ASSERT_TRUE(editor_->IsRecording());
    EXPECT_EQ(window->DeviceHook().Mode(), c.hookMode);
    EXPECT_TRUE(fake_->keyboardHeld());
    // While recording, the right click is refused and no menu opens.
    EXPECT_FALSE(driver_->RightClickRow("macro_action_list", 0)) << "the rows take no input while recording";
    EXPECT_EQ(RowMenu(), nullptr);

    Press(kEvdevA);
    // In-place editing adds no row, so there is no larger count to wait for.
    if (!c.replaces) {
      ASSERT_TRUE(RowsShown(4));
    }
    ASSERT_TRUE(driver_->Click("macro_btn_stopredio"));
    // A replacing item keeps the row's down action and swaps in key A; the others add A's down and
    // up between the two rows.
    const std::vector<std::string> expected =
        c.replaces ? std::vector<std::string>{"down 10 4", before[1]}
                   : std::vector<std::string>{before[0], "down 10 4", "up 10 4", before[1]};
    EXPECT_EQ(FileKeys(MacroFile(editor_->GetSelectedMacro())), expected);
  }
}

TEST_F(MacroEditorTest, TheRowMenuInsertsMouseButtonEventsAfterTheRowWithTheFixedDelay) {
  // Buttons: left 0x01, right 0x02, middle 0x04, back 0x08, forward 0x10;
  // mouse button events are type 1; the fixed delay is 50 until changed.
  struct Case {
    const char* item;
    std::vector<std::string> inserted;
  };
  // Each item turns into one or two rows: a click gives a down and then an up with the same
  // button.
  const Case cases[] = {
      {"left_down", {"down 1 1 50"}},
      {"right_up", {"up 1 2 50"}},
      {"middle_click", {"down 1 4 50", "up 1 4 50"}},
      {"back_down", {"down 1 8 50"}},
      {"forward_up", {"up 1 16 50"}},
      {"left_click", {"down 1 1 50", "up 1 1 50"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    // The same helper also adds and selects a fresh macro, so every case starts from two known
    // rows.
    MacroOfTwoRows();
    const std::vector<std::string> rows = FileEvents(MacroFile(editor_->GetSelectedMacro()));
    ASSERT_TRUE(driver_->RightClickRow("macro_action_list", 0));
    CMenuWnd* menu = RowMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(UiDriver::ChooseMenuItem(*menu, c.item));
    ASSERT_TRUE(RowMenuGone());
    // The expected file is row 0, then the inserted rows, then row 1.
    std::vector<std::string> expected{rows[0]};
    expected.insert(expected.end(), c.inserted.begin(), c.inserted.end());
    expected.push_back(rows[1]);
    EXPECT_EQ(FileEvents(MacroFile(editor_->GetSelectedMacro())), expected)
        << "inserted after row 0 and saved";
    // Inserting a button event saves at once without starting a recording.
    EXPECT_FALSE(editor_->IsRecording());
  }
}

TEST_F(MacroEditorTest, TheContextMenuKeyOpensTheMenuOfTheSelectedRow) {
  // (Where the menu opens is the list's business: tests/ui/notify_test.cpp.)
  const std::vector<std::string> before = MacroOfTwoRows();
  ASSERT_TRUE(driver_->Select("macro_action_list", 1));
  ASSERT_TRUE(driver_->ContextMenuKey("macro_action_list"));
  CMenuWnd* menu = RowMenu();
  ASSERT_NE(menu, nullptr);
  // Seven recording items, then a down, up and click for each of five buttons: 22 items.
  EXPECT_EQ(menu->ItemNames(), (QStringList{"redio_previous_record_time",
                                            "redio_previous_constant_time",
                                            "redio_previous_ignore_time",
                                            "redio_later_record_time",
                                            "redio_later_constant_time",
                                            "redio_later_ignore_time",
                                            "macro_action_edit",
                                            "left_down",
                                            "left_up",
                                            "left_click",
                                            "right_down",
                                            "right_up",
                                            "right_click",
                                            "middle_down",
                                            "middle_up",
                                            "middle_click",
                                            "forward_down",
                                            "forward_up",
                                            "forward_click",
                                            "back_down",
                                            "back_up",
                                            "back_click"}))
      << "every item the editor acts on, and no other";
  ASSERT_TRUE(UiDriver::ChooseMenuItem(*menu, "right_click"));
  ASSERT_TRUE(RowMenuGone());
  // The selected row was 1, so the right click's two rows follow it at the end.
  EXPECT_EQ(FileKeys(MacroFile(0)), (std::vector<std::string>{before[0], before[1], "down 1 2", "up 1 2"}));

  // No macro selected (the last one deleted): no menu.
  ASSERT_TRUE(driver_->Click("macro_btn_name_sub"));
  ASSERT_EQ(editor_->GetSelectedMacro(), -1);
  // The result is ignored: what matters is that no menu opens.
  driver_->ContextMenuKey("macro_action_list");
  EXPECT_EQ(RowMenu(), nullptr);
}

TEST_F(MacroEditorTest, TheKeyPanelsMacroChoiceFollowsNewRenamedImportedAndDeletedMacros) {
  // Nothing has been created in the store yet, so the combo has no items.
  ASSERT_TRUE(KeyPanelMacros().empty());
  ASSERT_TRUE(driver_->Click("macro_btn_name_add"));
  ASSERT_TRUE(driver_->Click("macro_btn_name_add"));
  EXPECT_EQ(KeyPanelMacros(), (std::vector<QString>{"macro_1", "macro_2"})) << "added";

  ASSERT_TRUE(driver_->Select("macro_name_list", 0));
  ASSERT_TRUE(driver_->Type("macro_edit_macroname", "Jump"));
  ASSERT_TRUE(driver_->Click("macro_btn_name_edit"));
  EXPECT_EQ(KeyPanelMacros(), (std::vector<QString>{"Jump", "macro_2"})) << "renamed";
  // "macro_2" is already taken, so the name is refused.
  ASSERT_TRUE(driver_->Type("macro_edit_macroname", "macro_2"));
  ASSERT_TRUE(driver_->Click("macro_btn_name_edit"));
  EXPECT_EQ(KeyPanelMacros(), (std::vector<QString>{"Jump", "macro_2"})) << "a refused name changes nothing";

  // Imported: appended under its own name.
  ASSERT_TRUE(driver_->Click("macro_inset_moveupkey_btn"));
  const std::filesystem::path file = emulator.Root() / "jump.mac";
  chosenFile_ = QString::fromStdString(file.string());
  ASSERT_TRUE(driver_->Click("macro_btn_export"));
  ASSERT_TRUE(driver_->Click("macro_btn_import"));
  ASSERT_EQ(ListNames().size(), 3u);
  // The store picks the imported macro's name, so the expected list takes it from the store.
  std::vector<QString> expected{"Jump", "macro_2", QString::fromStdString(ListNames()[2])};
  EXPECT_EQ(KeyPanelMacros(), expected) << "imported";

  // Deleted: the first one goes, the others move up, as in the store.
  ASSERT_TRUE(driver_->Select("macro_name_list", 0));
  ASSERT_TRUE(driver_->Click("macro_btn_name_sub"));
  // The first entry goes and the rest move up, as the store does.
  expected.erase(expected.begin());
  EXPECT_EQ(KeyPanelMacros(), expected) << "deleted";
  std::vector<QString> stored;
  for (const std::string& name : ListNames()) stored.push_back(QString::fromStdString(name));
  EXPECT_EQ(stored, expected) << "the key panel and the store agree";

  // A refused import adds nothing.
  const std::filesystem::path bad = emulator.Root() / "bad.mac";
  std::ofstream(bad) << "not JSON";
  chosenFile_ = QString::fromStdString(bad.string());
  // A file that is not JSON is refused, so the combo is unchanged.
  ASSERT_TRUE(driver_->Click("macro_btn_import"));
  EXPECT_EQ(KeyPanelMacros(), expected);
}

}  // namespace
}  // namespace korvath
