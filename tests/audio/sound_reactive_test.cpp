// The sound-reactive lighting end to end. The link greets the
// audio-recording program (a fake peer) whenever it comes onto the bus; the
// launcher starts korvath-audio once; korvath-audio, against a private
// PulseAudio server with a tone playing, sends frames that peak at the
// tone's bin and nothing once stopped; the program, with the emulated
// keyboard in its sound-reactive effect, starts korvath-audio itself and
// the keyboard's streamed LEDs follow the tone. Without a sound server
// korvath-audio says so and the keyboard's lighting panel shows it.
#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDir>
#include <QObject>
#include <QProcess>
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/audio_link.h"
#include "app/audio_peer.h"
#include "app/dbus_service.h"
#include "app/dbus_test_support.h"
#include "app/device_option.h"
#include "app/emulated_window.h"
#include "audio/pulse_server.h"
#include "devices/pages/keyboard_page.h"
#include "emulator/emulator.h"
#include "panels/light_control.h"
#include "ui/ui_driver.h"

namespace korvath {

// The audio-recording program as the link sees it.
class FakeAudioPeer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.tarnwell.KorvathQ7.Peer")
 public slots:
  void AudioLightCommand(uint command, int argument) {
    commands.push_back({command, argument});
    events.push_back("command " + std::to_string(command));
  }
  void CopyData(uint identifier, const QByteArray& data) {
    copies.push_back({identifier, data});
    events.push_back("copy " + std::to_string(identifier));
  }

 public:
  std::vector<std::pair<uint, int>> commands;
  std::vector<std::pair<uint, QByteArray>> copies;
  std::vector<std::string> events;  // both, in arrival order
};

namespace {

using test::BusConnection;
using test::HaveProgram;
using test::PulseServer;
using test::UniqueName;
using test::WaitOn;

// The program's side of the bus for these tests: data copies collected.
struct CopyHost : IDbusServiceHost {
  void OnUpdateStatus(uint32_t, int32_t) override {}
  void OnLightControlRequest(bool) override {}
  void OnGameMessage(MessageId, uint32_t, int32_t) override {}
  void OnCopyData(uint32_t identifier, const std::vector<uint8_t>& data) override {
    copies.push_back({identifier, data});
  }
  size_t Count(uint32_t identifier) const {
    return static_cast<size_t>(
        std::count_if(copies.begin(), copies.end(), [&](const auto& c) { return c.first == identifier; }));
  }
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> copies;
};

std::vector<int32_t> Values(const std::vector<uint8_t>& bytes) {
  std::vector<int32_t> values(bytes.size() / 4);
  for (size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<int32_t>(uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 |
                                     uint32_t(bytes[4 * i + 2]) << 16 | uint32_t(bytes[4 * i + 3]) << 24);
  return values;
}

// Built beside the test programs.
QString AudioProgram() {
  return QCoreApplication::applicationDirPath() + "/korvath-audio";
}

// ---- the link: GUID message 5's greeting whenever the peer appears

class AudioLink : public testing::Test {
 protected:
  void SetUp() override {
    if (!programBus.connected()) GTEST_SKIP() << "no session bus (the CI runs the tests in dbus-run-session)";
    names.service = UniqueName(kDbusServiceName);
    names.audioRecord = UniqueName(kDbusAudioRecordName);
    service = std::make_unique<CDbusService>(host, programBus.get(), names);
    ASSERT_TRUE(service->Start()) << service->Error().toStdString();
    // After the greeting the program sends the style colour (identifier 10).
    link = std::make_unique<CAudioRecordLink>(*service, programBus.get(), names.audioRecord, [this] {
      service->SendAudioCopyData(10, std::vector<uint8_t>(40, 0));
    });
    ASSERT_TRUE(peerBus.get().registerObject(kDbusObjectPath, &peer, QDBusConnection::ExportAllSlots));
  }
  void TearDown() override {
    link.reset();
    service.reset();
    if (peerBus.connected()) {
      peerBus.get().unregisterService(names.audioRecord);
      peerBus.get().unregisterObject(kDbusObjectPath);
    }
  }
  bool PeerAppears() { return peerBus.get().registerService(names.audioRecord); }

  BusConnection programBus{"program"};
  BusConnection peerBus{"peer"};
  DbusNames names;
  CopyHost host;
  FakeAudioPeer peer;
  std::unique_ptr<CDbusService> service;
  std::unique_ptr<CAudioRecordLink> link;
};

TEST_F(AudioLink, ThePeerIsGreetedWithZeroThreeOneEachTimeItAppears) {
  const int pid = static_cast<int>(QCoreApplication::applicationPid());
  const std::vector<std::pair<uint, int>> greeting = {{0, pid}, {3, 0}, {1, 0}};
  link->Start();
  EXPECT_EQ(link->Greetings(), 0) << "nobody to greet yet";
  ASSERT_TRUE(PeerAppears());
  ASSERT_TRUE(WaitOn([&] { return peer.events.size() >= 4; }));
  EXPECT_EQ(peer.commands, greeting);
  EXPECT_EQ(peer.events, (std::vector<std::string>{"command 0", "command 3", "command 1", "copy 10"}))
      << "the colour follows the three commands";
  // It goes and comes back: greeted again.
  ASSERT_TRUE(peerBus.get().unregisterService(names.audioRecord));
  ASSERT_TRUE(PeerAppears());
  ASSERT_TRUE(WaitOn([&] { return peer.commands.size() >= 6; }));
  const std::vector<std::pair<uint, int>> again(peer.commands.begin() + 3, peer.commands.end());
  EXPECT_EQ(again, greeting);
  EXPECT_EQ(link->Greetings(), 2);
}

TEST_F(AudioLink, APeerAlreadyThereIsGreetedAtStart) {
  ASSERT_TRUE(PeerAppears());
  ASSERT_TRUE(WaitOn([&] { return service->IsAudioRecordPresent(); }));
  link->Start();
  EXPECT_EQ(link->Greetings(), 1);
  ASSERT_TRUE(WaitOn([&] { return peer.commands.size() >= 3; }));
  const int pid = static_cast<int>(QCoreApplication::applicationPid());
  EXPECT_EQ(peer.commands, (std::vector<std::pair<uint, int>>{{0, pid}, {3, 0}, {1, 0}}));
}

// ---- the launcher

TEST(AudioLauncher, StartsTheRecorderOnceAndSaysWhyItEnded) {
  if (!getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
  // No sound server: korvath-audio ends at once with status 3.
  setenv("PULSE_SERVER", "unix:/nonexistent/korvath-test-socket", 1);
  std::vector<std::pair<QString, QString>> problems;
  bool present = false;
  CAudioRecorderLauncher launcher(
      UniqueName(kDbusAudioRecordName), [&] { return present; },
      [&](const QString& id, const QString& detail) {
        problems.push_back({id, detail});
      });
  EXPECT_EQ(CAudioRecorderLauncher::FindProgram(), QFileInfo(AudioProgram()).absoluteFilePath())
      << "found beside the running program";
  EXPECT_EQ(launcher.EnsureRunning(), CAudioRecorderLauncher::Outcome::kStarted);
  EXPECT_EQ(launcher.EnsureRunning(), CAudioRecorderLauncher::Outcome::kAlreadyThere) << "never twice";
  EXPECT_EQ(launcher.Starts(), 1);
  ASSERT_TRUE(WaitOn([&] { return !problems.empty(); }));
  EXPECT_EQ(problems[0].first, QString(kAudioNoServerText));
  EXPECT_TRUE(problems[0].second.startsWith("korvath-audio: no sound server"))
      << problems[0].second.toStdString();
  // On the bus already (someone started it): not started.
  present = true;
  EXPECT_EQ(launcher.EnsureRunning(), CAudioRecorderLauncher::Outcome::kAlreadyThere);
  EXPECT_EQ(launcher.Starts(), 1);
  // A program that cannot be run.
  present = false;
  launcher.SetProgram("/nonexistent/korvath-audio");
  EXPECT_EQ(launcher.EnsureRunning(), CAudioRecorderLauncher::Outcome::kCannotStart);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[1].first, QString(kAudioFailedText));
  unsetenv("PULSE_SERVER");
}

// ---- korvath-audio against a sound server

class RecorderProcess : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("pulseaudio")) GTEST_SKIP() << "the pulseaudio program is not installed";
    ASSERT_TRUE(programBus.connected()) << "the tests run in dbus-run-session";
    ASSERT_TRUE(QFileInfo(AudioProgram()).isExecutable()) << AudioProgram().toStdString();
    names.service = UniqueName(kDbusServiceName);
    names.audioRecord = UniqueName(kDbusAudioRecordName);
    service = std::make_unique<CDbusService>(host, programBus.get(), names);
    ASSERT_TRUE(service->Start()) << service->Error().toStdString();
  }
  void TearDown() override {
    if (recorder.state() != QProcess::NotRunning) {
      recorder.terminate();
      if (!recorder.waitForFinished(10000)) recorder.kill();
      recorder.waitForFinished(10000);
    }
    server.Stop();
  }
  bool StartRecorder() {
    recorder.start(AudioProgram(), {"--bus-name", names.audioRecord});
    return recorder.waitForStarted(20000) && WaitOn([&] {
             return service->IsAudioRecordPresent() || recorder.state() == QProcess::NotRunning;
           }) &&
           service->IsAudioRecordPresent();
  }
  // Fence: a parameter block asked for now arrives after every frame sent before.
  bool Fence() {
    const size_t blocks = host.Count(2);
    service->SendAudioLightCommand(3);
    return WaitOn([&] { return host.Count(2) > blocks; });
  }

  BusConnection programBus{"program"};
  DbusNames names;
  CopyHost host;
  std::unique_ptr<CDbusService> service;
  PulseServer server;
  QProcess recorder;
};

TEST_F(RecorderProcess, FramesPeakAtTheTonesBinAndStopWhenTold) {
  ASSERT_TRUE(server.Start()) << server.Error().toStdString();
  ASSERT_TRUE(StartRecorder()) << recorder.readAllStandardError().toStdString();
  ASSERT_TRUE(server.PlayTone(1008, 0.5, 60)) << server.Error().toStdString();
  service->SendAudioLightCommand(0, static_cast<int32_t>(QCoreApplication::applicationPid()));
  service->SendAudioLightCommand(3);
  service->SendAudioLightCommand(1);
  // 1008 Hz at 48000 Hz over 1000 samples: bin 1008 / 48 = 21.
  constexpr size_t kToneBin = 21;
  auto peaked = [&] {
    size_t n = 0;
    for (const auto& [id, bytes] : host.copies) {
      if (id != 1) continue;
      const std::vector<int32_t> v = Values(bytes);
      n += v.size() == 500 && size_t(std::max_element(v.begin(), v.end()) - v.begin()) == kToneBin &&
           v[kToneBin] > 500;  // at least an eighth of full scale: the tone, not noise
    }
    return n;
  };
  ASSERT_TRUE(WaitOn([&] { return peaked() >= 20; }, 30000))
      << host.Count(1) << " frames, " << peaked() << " peaked at bin 21; " << server.Log().toStdString();
  ASSERT_GE(host.copies.size(), 1u);
  EXPECT_EQ(host.copies[0].first, 2u) << "the parameter block comes first";
  EXPECT_EQ(Values(host.copies[0].second), (std::vector<int32_t>{100, 48000, 1000, 60, 4096, 48000}));
  // Stopped: after the fence no frame arrives, up to a second fence.
  service->SendAudioLightCommand(2);
  ASSERT_TRUE(Fence());
  const size_t frames = host.Count(1);
  ASSERT_TRUE(server.PlayTone(1500, 0.5, 60));  // sound goes on
  ASSERT_TRUE(WaitOn([&] { return recorder.state() == QProcess::Running; }));
  ASSERT_TRUE(Fence());
  EXPECT_EQ(host.Count(1), frames) << "nothing is sent while stopped";
  // Command 5 ends it with status 0.
  service->SendAudioLightCommand(5);
  ASSERT_TRUE(WaitOn([&] { return recorder.state() == QProcess::NotRunning; }));
  EXPECT_EQ(recorder.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(recorder.exitCode(), 0) << recorder.readAllStandardError().toStdString();
}

TEST_F(RecorderProcess, WithoutASoundServerItSaysSoAndEndsWithStatusThree) {
  setenv("PULSE_SERVER", "unix:/nonexistent/korvath-test-socket", 1);
  recorder.start(AudioProgram(), {"--bus-name", names.audioRecord});
  ASSERT_TRUE(recorder.waitForFinished(30000));
  unsetenv("PULSE_SERVER");
  EXPECT_EQ(recorder.exitCode(), 3);
  const QString said = QString::fromLocal8Bit(recorder.readAllStandardError());
  EXPECT_TRUE(said.startsWith("korvath-audio: no sound server (PulseAudio or PipeWire): "))
      << said.toStdString();
  EXPECT_FALSE(service->IsAudioRecordPresent());
}

// ---- the program with the emulated keyboard

class SoundReactiveKeyboard : public test::EmulatedWindowTest {
 protected:
  void SetUp() override {
    if (!HaveProgram("pulseaudio")) GTEST_SKIP() << "the pulseaudio program is not installed";
    EmulatedWindowTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    keyboard = dynamic_cast<CMorvanixKeyboardDevice*>(strip->Keyboards().at(0));
    ASSERT_NE(keyboard, nullptr);
  }
  void TearDown() override {
    if (window) window.reset();  // ends the recorder it started
    server.Stop();
    EmulatedWindowTest::TearDown();
  }
  CLightControlUI* Panel() { return dynamic_cast<CLightControlUI*>(keyboard->GetLightPanel()); }
  // Plugs the keyboard, selects it and chooses its sound-reactive effect.
  void ChooseSoundReactiveEffect() {
    ASSERT_TRUE(emulator.Plug(emu::Product::kKeyboard));
    // Connected, and the connect-time reads done: the profile is saved.
    const std::filesystem::path folder = emulator.Root() / "data" / "Tarnwell Korvath Q7" / "keyboard";
    auto profileSaved = [&] {
      std::error_code error;
      for (const auto& file : std::filesystem::directory_iterator(folder, error))
        if (file.path().extension() == ".Json") return true;
      return false;
    };
    ASSERT_TRUE(WaitFor(
        [&] {
          return keyboard->Core().IsCableMode() && Panel() && Panel()->GetModeCount() == 31 && profileSaved();
        },
        30000));
    auto* entry = dynamic_cast<CDeviceOptionUI*>(keyboard->GetOptionEntry());
    ASSERT_NE(entry, nullptr);
    if (strip->SelectedDevice() != keyboard) {
      ASSERT_TRUE(UiDriver(window.get(), entry).Click("device_select"));
    }
    ASSERT_TRUE(WaitFor([&] { return strip->SelectedDevice() == keyboard; }));
    ASSERT_TRUE(UiDriver(window.get(), keyboard).Select("light_combo_modeSelect", 29));
    ASSERT_EQ(keyboard->Core().GetLightRecord().mode, 29);
    ASSERT_TRUE(WaitFor([&] { return keyboard->Keyboard().StreamsFrames(); }));
  }

  CMorvanixKeyboardDevice* keyboard = nullptr;
  PulseServer server;
};

TEST_F(SoundReactiveKeyboard, TheKeyboardsLightsFollowTheTone) {
  ASSERT_TRUE(server.Start()) << server.Error().toStdString();
  ASSERT_TRUE(server.PlayTone(1008, 0.5, 60)) << server.Error().toStdString();
  ChooseSoundReactiveEffect();
  ASSERT_FALSE(HasFatalFailure());
  CAudioRecorderLauncher* launcher = window->GetAudioLauncher();
  ASSERT_NE(launcher, nullptr);
  EXPECT_EQ(launcher->Starts(), 1);
  // Chosen again (another audio style): not started twice.
  ASSERT_TRUE(UiDriver(window.get(), keyboard).Select("light_combo_audiomodeSelect", 1));
  ASSERT_TRUE(UiDriver(window.get(), keyboard).Select("light_combo_audiomodeSelect", 0));
  EXPECT_EQ(launcher->Starts(), 1);
  ASSERT_TRUE(WaitFor([&] { return window->GetAudioLink()->Greetings() >= 1; }, 30000))
      << "korvath-audio came onto the bus";
  // The tone's bin, 21, lies in group 4 (bins 20-24): that group leads.
  ASSERT_TRUE(WaitFor(
      [&] {
        const auto& levels = window->GetSoundFrames().Levels();
        return levels[4] > 0 && std::max_element(levels.begin(), levels.end()) - levels.begin() == 4;
      },
      30000));
  // The keyboard's streamed LEDs move: several different frames arrive.
  std::set<std::vector<uint8_t>> seen;
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::vector<uint8_t> frame = emulator.Memory(emu::Model::kKeyboard).ledFrame;
        if (std::any_of(frame.begin(), frame.end(), [](uint8_t b) { return b != 0; })) seen.insert(frame);
        return seen.size() >= 5;
      },
      30000))
      << seen.size() << " lit frames";
  EXPECT_TRUE(Panel()->GetAudioNotice().isEmpty());

  // Another effect: korvath-audio stops streaming. Fence: a parameter block
  // asked for arrives after every frame sent before it.
  const CSoundFrameLink& frames = window->GetSoundFrames();
  auto fence = [&] {
    const uint64_t blocks = frames.BlocksTaken();
    window->GetDbusService()->SendAudioLightCommand(3);
    return WaitFor([&] { return frames.BlocksTaken() > blocks; }, 30000);
  };
  ASSERT_TRUE(UiDriver(window.get(), keyboard).Select("light_combo_modeSelect", 1));
  ASSERT_TRUE(fence());
  const uint64_t taken = frames.FramesTaken();
  ASSERT_TRUE(fence());
  EXPECT_EQ(frames.FramesTaken(), taken) << "frames after leaving the sound-reactive effect";
  // Back to it: frames again, from the same recorder.
  ASSERT_TRUE(UiDriver(window.get(), keyboard).Select("light_combo_modeSelect", 29));
  EXPECT_TRUE(WaitFor([&] { return frames.FramesTaken() > taken + 10; }, 30000));
  EXPECT_EQ(launcher->Starts(), 1);
}

TEST_F(SoundReactiveKeyboard, TheEffectFromAnywhereButThePanelStartsTheRecorderToo) {
  ASSERT_TRUE(server.Start()) << server.Error().toStdString();
  ASSERT_TRUE(emulator.Plug(emu::Product::kKeyboard));
  ASSERT_TRUE(WaitFor(
      [&] { return keyboard->Core().IsCableMode() && Panel() && Panel()->GetModeCount() == 31; }, 30000));
  CAudioRecorderLauncher* launcher = window->GetAudioLauncher();
  ASSERT_NE(launcher, nullptr);
  const int before = launcher->Starts();
  // The record takes effect 29 as a profile's lighting would (no panel, no
  // selection of the keyboard).
  LightRecord record = keyboard->Core().GetLightRecord();
  record.mode = 29;
  const LightSlot slot = LightRecordToSlot(record);
  uint32_t words[4] = {};
  for (int i = 0; i < 16; ++i) words[i / 4] |= uint32_t(slot[size_t(i)]) << (8 * (i % 4));
  keyboard->SetLightParams(words[0], words[1], words[2], words[3]);
  ASSERT_TRUE(WaitFor([&] { return window->GetAudioLink()->Greetings() >= 1; }, 30000));
  EXPECT_EQ(launcher->Starts(), before + 1);
}

TEST_F(SoundReactiveKeyboard, WithoutASoundServerThePanelSaysSo) {
  setenv("PULSE_SERVER", "unix:/nonexistent/korvath-test-socket", 1);
  ChooseSoundReactiveEffect();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(WaitFor([&] { return !Panel()->GetAudioNotice().isEmpty(); }, 30000));
  EXPECT_EQ(Panel()->GetAudioNotice(), QString(kAudioNoServerText));
  unsetenv("PULSE_SERVER");
  // With KORVATH_SKIN_SHOTS=<folder>: a picture of the panel with the notice.
  if (const QString folder = qEnvironmentVariable("KORVATH_SKIN_SHOTS"); !folder.isEmpty()) {
    QDir().mkpath(folder);
    window->show();
    window->resize(1000, 640);
    keyboard->SetFunctionMode(1);
    UiDriver::ProcessEvents(300);
    EXPECT_TRUE(window->grab().save(folder + "/lighting_keyboard_no_sound_server.png"));
  }
  // Another effect takes the notice away.
  ASSERT_TRUE(UiDriver(window.get(), keyboard).Select("light_combo_modeSelect", 1));
  EXPECT_TRUE(WaitFor([&] { return Panel()->GetAudioNotice().isEmpty(); }));
}

}  // namespace
}  // namespace korvath

#include "sound_reactive_test.moc"
