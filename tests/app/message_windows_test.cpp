// The main window's secondary windows and remaining handlers, end to end
// against the emulator: the audio-light settings (the colour copy to a fake
// audio-recording program on a private bus name, the record saved), the
// about window from the menu, the desktop's settings programs found on a
// fake PATH (or a message naming what to install), the light-control
// request while suspended, a language change reaching open windows, and
// hiding the selected device closing the secondary windows and ending a
// key capture.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QObject>
#include <QTimer>
#include <fstream>

#include "app/settings_launcher.h"
#include "dbus_test_support.h"
#include "devices/pages/device_page.h"
#include "emulated_window.h"
#include "input/fake_input_backend.h"
#include "profiles/json_store.h"
#include "support/scratch.h"
#include "ui/controls.h"
#include "windows/about_wnd.h"
#include "windows/msg_wnd.h"
#include "windows/music_wnd.h"

namespace korvath {

// The audio-recording program as the window sees it on the bus.
class FakeRecorder : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.tarnwell.KorvathQ7.Peer")
 public slots:
  void AudioLightCommand(uint command, int argument) { commands.push_back({command, argument}); }
  void CopyData(uint identifier, const QByteArray& data) { copies.push_back({identifier, data}); }

 public:
  std::vector<std::pair<uint, int>> commands;
  std::vector<std::pair<uint, QByteArray>> copies;
};

namespace {

namespace fs = std::filesystem;

// Ten 32-bit values low byte first: red, green, blue, seven zeros.
QByteArray ColourCopy(uint8_t r, uint8_t g, uint8_t b) {
  QByteArray bytes(40, '\0');
  bytes[0] = static_cast<char>(r);
  bytes[4] = static_cast<char>(g);
  bytes[8] = static_cast<char>(b);
  return bytes;
}

class MessageWindowsTest : public test::EmulatedWindowTest {
 protected:
  void TearDown() override {
    SetMessageBoxAnswer({});
    EmulatedWindowTest::TearDown();
  }
  input::FakeInputBackend::Log hookLog_;  // outlives the window, which holds the backend
  fs::path UserAudioFile() const {
    return emulator.Root() / "data" / "Tarnwell Korvath Q7" / "AudioFile.json";
  }
  // A fence: a copy the test sends itself arrives after anything sent before it.
  bool FencedCopies(FakeRecorder& recorder, size_t before) {
    window->GetDbusService()->SendAudioCopyData(99, std::vector<uint8_t>{7});
    return test::WaitUntil(
        [&] { return recorder.copies.size() > before && recorder.copies.back().first == 99u; }, 20000);
  }
};

// The colour goes to the recording program only while it is on the bus,
// with green 0 sent as 1; an edit confirmed in the audio-light window sends
// the new colour and is saved in the user's file.
TEST_F(MessageWindowsTest, TheAudioLightColourAndItsWindow) {
  test::BusConnection peer("audio-peer");
  if (!peer.connected() || !window->GetDbusService() || !window->GetDbusService()->IsAvailable())
    GTEST_SKIP() << "no session bus";
  // Read at start from the factory copy, which became the user's file.
  ASSERT_TRUE(fs::exists(UserAudioFile()));
  const AudioStyleRecord factory = window->GetAudioStyleRecord();
  EXPECT_EQ(factory, ReadAudioStyleRecord(JsonFileStore().ReadJsonFile(UserAudioFile())["Device"]));

  FakeRecorder recorder;
  ASSERT_TRUE(peer.get().registerObject(kDbusObjectPath, &recorder, QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(peer.get().registerService(dbusNames.audioRecord));
  // Greeted as it appears on the bus: the commands, then the colour.
  ASSERT_TRUE(test::WaitUntil([&] { return !recorder.copies.empty(); }, 20000));
  ASSERT_TRUE(FencedCopies(recorder, 0));
  ASSERT_EQ(recorder.copies.size(), 2u);
  const auto& shown = factory.colours[factory.style];
  EXPECT_EQ(recorder.copies[0].first, 10u);
  EXPECT_EQ(recorder.copies[0].second, ColourCopy(shown[0], shown[1] == 0 ? 1 : shown[1], shown[2]));

  // Style 0 made black in the window: sent as 0, 1, 0 and stored as 0, 0, 0.
  recorder.copies.clear();
  bool answered = false;
  UiDriver::AnswerModal(
      [&](WindowImplBase& w) {
        answered = true;
        UiDriver d(&w);
        ASSERT_TRUE(d.Click("audio_select_tab1"));
        for (const char* slider : {"audio_r_slider", "audio_g_slider", "audio_b_slider"})
          ASSERT_TRUE(d.SetSliderValue(slider, 0));
        ASSERT_TRUE(d.Click("okbtn"));
      },
      20000);
  window->OpenAudioLightSettings();
  EXPECT_TRUE(answered);
  ASSERT_TRUE(FencedCopies(recorder, 0));
  ASSERT_EQ(recorder.copies.size(), 2u);
  EXPECT_EQ(recorder.copies[0].second, ColourCopy(0, 1, 0));
  const Json::Value info = JsonFileStore().ReadJsonFile(UserAudioFile())["Device"]["AudioLightInfo"];
  EXPECT_EQ(info["nAudioStyle"].asInt(), 0);
  EXPECT_EQ(info["nStyleR0"].asInt(), 0);
  EXPECT_EQ(info["nStyleG0"].asInt(), 0);
  EXPECT_EQ(info["nStyleB0"].asInt(), 0);
  EXPECT_EQ(info["nStyleName2"].asString(), factory.names[1]) << "the other members stay";

  // Closed without OK: nothing sent, nothing stored.
  recorder.copies.clear();
  const std::string stored = test::ReadFile(UserAudioFile());
  UiDriver::AnswerModal([](WindowImplBase& w) { w.close(); }, 20000);
  window->OpenAudioLightSettings();
  ASSERT_TRUE(FencedCopies(recorder, 0));
  EXPECT_EQ(recorder.copies.size(), 1u) << "only the fence";
  EXPECT_EQ(test::ReadFile(UserAudioFile()), stored);

  // The reset takes the factory copy again and sends nothing.
  recorder.copies.clear();
  window->ResetAudioStyle();
  EXPECT_EQ(window->GetAudioStyleRecord(), factory);
  ASSERT_TRUE(FencedCopies(recorder, 0));
  EXPECT_EQ(recorder.copies.size(), 1u) << "only the fence";
}

// The about window comes from the menu item, once at a time, and shows the
// catalogue's version; the language changed while it is open reaches it.
TEST_F(MessageWindowsTest, TheAboutWindowFromTheMenuFollowsTheLanguage) {
  QString shown, afterLanguage;
  int second = 0;
  UiDriver::AnswerModal(
      [&](WindowImplBase& w) {
        shown = UiDriver(&w).Find("software_ver_label")->GetText();
        const QString again = QStringLiteral("about_menu");
        window->SendMessage(kMsgMenuItem, 0, reinterpret_cast<intptr_t>(&again));
        second = CSecondaryWnd::OpenCount();
        // The other language, chosen while the window is open.
        const int other = window->GetLanguage().CurrentIndex() == 0 ? 1 : 0;
        window->SendMessage(kMsgLanguage, static_cast<uintptr_t>(other), 0);
        afterLanguage = UiDriver(&w).Find("software_ver_label")->GetText();
        w.Close(0);
      },
      20000);
  ASSERT_NE(window->GetTrayMenu(), nullptr);
  ASSERT_TRUE(UiDriver::ChooseMenuItem(*window->GetTrayMenu(), "about_menu"));
  ASSERT_FALSE(shown.isEmpty()) << "the about window opened";
  EXPECT_TRUE(shown.endsWith("V0.1.0.0")) << shown.toStdString();
  EXPECT_EQ(second, 1) << "a second request while it is open does nothing";
  EXPECT_TRUE(afterLanguage.endsWith("V0.1.0.0"));
  EXPECT_NE(afterLanguage, shown) << "the version line is in the other language now";
  EXPECT_EQ(afterLanguage, CResourceManager::GetInstance().GetText("software_rev_text") + "V0.1.0.0");
}

TEST(SettingsLauncher, TheDesktopsOwnProgramFirstThenAnyFromTheTable) {
  struct Case {
    const char* name;
    SettingsKind kind;
    const char* desktop;
    std::vector<QString> installed;
    QString program;
    QStringList arguments;
  } cases[] = {
      {"GNOME mouse",
       SettingsKind::kMouse,
       "GNOME",
       {"gnome-control-center", "systemsettings"},
       "gnome-control-center",
       {"mouse"}},
      {"KDE mouse, GNOME's also installed",
       SettingsKind::kMouse,
       "KDE",
       {"gnome-control-center", "systemsettings"},
       "systemsettings",
       {"kcm_mouse"}},
      {"ubuntu:GNOME sound",
       SettingsKind::kSound,
       "ubuntu:GNOME",
       {"pavucontrol", "gnome-control-center"},
       "gnome-control-center",
       {"sound"}},
      {"XFCE sound falls back to pavucontrol",
       SettingsKind::kSound,
       "XFCE",
       {"pavucontrol"},
       "pavucontrol",
       {}},
      {"unknown desktop takes the table's first",
       SettingsKind::kMouse,
       "Sway",
       {"xfce4-mouse-settings", "lxqt-config-input"},
       "xfce4-mouse-settings",
       {}},
      {"no desktop set", SettingsKind::kSound, "", {"pavucontrol-qt"}, "pavucontrol-qt", {}},
      {"nothing installed", SettingsKind::kMouse, "GNOME", {"pavucontrol"}, QString(), {}},
  };
  for (const Case& c : cases) {
    const auto found = FindSettingsProgram(c.kind, c.desktop, [&](const QString& name) {
      return std::find(c.installed.begin(), c.installed.end(), name) != c.installed.end() ? "/usr/bin/" + name
                                                                                          : QString();
    });
    if (c.program.isEmpty()) {
      EXPECT_FALSE(found) << c.name;
      continue;
    }
    ASSERT_TRUE(found) << c.name;
    EXPECT_EQ(found->program, "/usr/bin/" + c.program) << c.name;
    EXPECT_EQ(found->arguments, c.arguments) << c.name;
  }
}

// "windowdeviceset_0" on the mouse page starts the program found on PATH with
// its arguments; with none on PATH the message names what to install.
TEST_F(MessageWindowsTest, TheSettingsButtonStartsTheDesktopsProgramOrSaysWhatToInstall) {
  test::ScratchDir bin;
  const fs::path said = bin.path() / "arguments";
  const fs::path script = bin.Write("gnome-control-center",
                                    "#!/bin/sh\nPATH=/usr/bin:/bin\nprintf '%s|' \"$@\" > '" + said.string() +
                                        ".tmp' && mv '" + said.string() + ".tmp' '" + said.string() + "'\n");
  fs::permissions(script, fs::perms::owner_all);
  std::vector<MessageBoxRequest> told;
  SetMessageBoxAnswer([&](const MessageBoxRequest& r) {
    told.push_back(r);
    return 1;
  });
  ASSERT_TRUE(emulator.Plug(emu::Product::kMouse));
  ASSERT_TRUE(WaitFor([&] { return strip->SelectedDevice() != nullptr; }));
  if (!window->isVisible()) window->SendMessage(kMsgTray, 0, kTrayLeftButtonUp);
  UiDriver driver(window.get(), strip->SelectedDevice());
  ASSERT_TRUE(driver.Click("system_Op_tab"));
  {
    test::ScopedEnv path("PATH", bin.path().string());
    test::ScopedEnv desktop("XDG_CURRENT_DESKTOP", "GNOME");
    ASSERT_TRUE(driver.Click("windowdeviceset_0"));
  }
  ASSERT_TRUE(WaitFor([&] { return fs::exists(said); }, 20000)) << "the program was started";
  EXPECT_EQ(test::ReadFile(said), "mouse|");
  EXPECT_TRUE(told.empty());

  test::ScratchDir empty;
  {
    test::ScopedEnv path("PATH", empty.path().string());
    ASSERT_TRUE(driver.Click("windowdeviceset_0"));
    window->OpenSystemSettingsFor(1);
  }
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0].buttonMode, 1);
  for (const char* program : {"gnome-control-center", "systemsettings", "xfce4-mouse-settings"})
    EXPECT_TRUE(told[0].text.contains(program)) << told[0].text.toStdString();
  EXPECT_FALSE(told[0].text.contains("%1")) << told[0].text.toStdString();
  EXPECT_TRUE(told[1].text.contains("pavucontrol")) << told[1].text.toStdString();
}

// A light-control request is taken while the program is suspended.
TEST_F(MessageWindowsTest, TheLightControlRequestIsTakenWhileSuspended) {
  window->SendMessage(kMsgPowerBroadcast, kPowerSuspend, 0);
  ASSERT_FALSE(window->IsAwake());
  window->SendMessage(NamedMessage(msgname::kGuid3LightControlRequest), 1, 0);
  EXPECT_FALSE(window->GetPcLightingFlag());
  window->SendMessage(kMsgPowerBroadcast, kPowerResume, 0);
  EXPECT_FALSE(window->GetPcLightingFlag()) << "the other program keeps the lighting after the resume";
  window->SendMessage(NamedMessage(msgname::kGuid3LightControlRequest), 1, 1);
  EXPECT_TRUE(window->GetPcLightingFlag());
}

// The selected device goes away while a secondary window is open and a key
// capture runs: the window ends with 0 (a question is answered "no") and the
// capture ends.
TEST_F(MessageWindowsTest, HidingTheSelectedDeviceClosesSecondaryWindowsAndEndsACapture) {
  auto backend = std::make_unique<input::FakeInputBackend>(hookLog_);
  input::FakeInputBackend* fake = backend.get();
  window->SetInputBackend(std::move(backend));
  ASSERT_TRUE(emulator.Plug(emu::Product::kMouse));
  ASSERT_TRUE(WaitFor([&] { return strip->SelectedDevice() != nullptr; }));
  struct Case {
    const char* name;
    std::function<int()> open;
  } cases[] = {
      {"message", [&] { return ShowMessageBox(window.get(), QString(), "message_text_4", 96, true, 2); }},
      {"about", [&] { return CAboutWnd::Open(window.get(), 96, "V0.1.0.0"); }},
      {"audio light", [&] { return MusicWnd::Edit(window.get(), 96, AudioStyleRecord{}).result; }},
  };
  for (const Case& c : cases) {
    if (!strip->SelectedDevice()) {
      ASSERT_TRUE(emulator.Plug(emu::Product::kMouse)) << c.name;
      ASSERT_TRUE(WaitFor([&] { return strip->SelectedDevice() != nullptr; }, 20000)) << c.name;
    }
    window->SendMessage(kMsgHookSwitch, 1, 0);
    ASSERT_TRUE(fake->keyboardHeld()) << c.name << ": the capture runs";
    bool forced = false;
    UiDriver::AnswerModal(
        [&](WindowImplBase& w) {
          ASSERT_TRUE(emulator.Unplug(emu::Product::kMouse));
          QTimer::singleShot(30000, &w, [&w, &forced] {
            forced = true;
            w.Close(0);
          });
        },
        20000);
    EXPECT_EQ(c.open(), 0) << c.name;
    EXPECT_FALSE(forced) << c.name << ": the window ended when the device went";
    EXPECT_EQ(CSecondaryWnd::OpenCount(), 0) << c.name;
    EXPECT_FALSE(fake->keyboardHeld()) << c.name << ": the capture ended";
  }
}

}  // namespace
}  // namespace korvath

#include "message_windows_test.moc"
