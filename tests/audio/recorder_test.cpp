// korvath-audio on the bus, with a sound source the test drives and a fake
// program on a second connection: which commands start and stop the
// hearing, what reaches the program, and that nothing is sent while stopped
// (shown with a fence: a parameter block asked for afterwards arrives alone).
#include "recorder.h"

#include <gtest/gtest.h>

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QObject>
#include <string>
#include <vector>

#include "app/dbus_test_support.h"

namespace korvath::audio {

// The program's CopyData, as korvath-audio calls it.
class FakeProgram : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.tarnwell.KorvathQ7")
 public slots:
  void CopyData(uint identifier, const QByteArray& data) { copies.push_back({identifier, data}); }

 public:
  std::vector<std::pair<uint, QByteArray>> copies;
};

namespace {

using test::BusConnection;
using test::UniqueName;
using test::WaitFor;
using test::WaitUntil;

class FakeSource : public ISoundSource {
 public:
  bool Start(FrameCallback onFrame, ErrorCallback onError, std::string* error) override {
    if (refuse) {
      *error = "refused";
      return false;
    }
    frame = std::move(onFrame);
    failed = std::move(onError);
    running = true;
    ++starts;
    return true;
  }
  void Stop() override { running = false; }
  bool Running() const override { return running; }

  FrameCallback frame;
  ErrorCallback failed;
  bool running = false;
  bool refuse = false;
  int starts = 0;
};

QByteArray Wire(const std::vector<int32_t>& values) {
  QByteArray bytes;
  for (int32_t v : values)
    for (int b = 0; b < 4; ++b) bytes.append(static_cast<char>(static_cast<uint32_t>(v) >> (8 * b)));
  return bytes;
}

class Recorder : public testing::Test {
 protected:
  void SetUp() override {
    if (!recorderBus.connected())
      GTEST_SKIP() << "no session bus (the CI runs the tests in dbus-run-session)";
    auto source = std::make_unique<FakeSource>();
    fake = source.get();
    CAudioRecorder::Options options;
    options.busName = name;
    recorder = std::make_unique<CAudioRecorder>(recorderBus.get(), std::move(source), options);
    QObject::connect(recorder.get(), &CAudioRecorder::finished, [this](int status, const QString& message) {
      endings.push_back({status, message});
    });
    QString error;
    ASSERT_TRUE(recorder->Start(&error)) << error.toStdString();
    ASSERT_TRUE(programBus.get().registerObject(kObjectPath, &program, QDBusConnection::ExportAllSlots));
  }
  void TearDown() override {
    recorder.reset();
    if (programBus.connected()) programBus.get().unregisterObject(kObjectPath);
  }

  // A command from the program; the answer's error name (empty: accepted).
  QString Command(uint command, int argument = 0) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(name, kObjectPath, kPeerInterface, "AudioLightCommand");
    call << command << argument;
    QDBusPendingCall pending = programBus.get().asyncCall(call);
    EXPECT_TRUE(WaitFor(pending)) << "command " << command;
    return pending.isError() ? pending.error().name() : QString();
  }
  // A frame from the sound source, from its side (queued to the recorder).
  void Hear(const SoundFrame& frame) {
    ASSERT_TRUE(fake->frame);
    fake->frame(frame);
  }
  // Fence: a parameter block asked for now arrives after everything sent before.
  bool Fence() {
    const size_t before = program.copies.size();
    Command(kCommandParameters);
    return WaitUntil([&] { return program.copies.size() > before && program.copies.back().first == 2; });
  }
  size_t Frames() const {
    size_t n = 0;
    for (const auto& c : program.copies) n += c.first == 1;
    return n;
  }

  BusConnection recorderBus{"recorder"};
  BusConnection programBus{"program"};
  QString name = UniqueName(kAudioRecordBusName);
  FakeProgram program;
  FakeSource* fake = nullptr;
  std::unique_ptr<CAudioRecorder> recorder;
  std::vector<std::pair<int, QString>> endings;
};

TEST_F(Recorder, TheGreetingSendsTheBlockThenFramesWhileStreaming) {
  const QString programName = programBus.get().baseService();
  EXPECT_EQ(Command(kCommandHello, 4242), QString());
  EXPECT_EQ(recorder->Receiver(), programName);
  EXPECT_FALSE(recorder->Hearing()) << "not hearing before the start";
  EXPECT_EQ(Command(kCommandParameters), QString());
  ASSERT_TRUE(WaitUntil([&] { return program.copies.size() == 1; }));
  EXPECT_EQ(program.copies[0].first, 2u);
  EXPECT_EQ(program.copies[0].second, Wire({100, 48000, 1000, 60, 4096, 48000}));
  EXPECT_EQ(Command(kCommandStart), QString());
  EXPECT_TRUE(recorder->Hearing());
  SoundFrame frame{};
  for (size_t k = 0; k < frame.size(); ++k) frame[k] = static_cast<int32_t>(k * 1000) - 7;
  Hear(frame);
  ASSERT_TRUE(WaitUntil([&] { return Frames() == 1; }));
  EXPECT_EQ(program.copies.back().second, Wire(std::vector<int32_t>(frame.begin(), frame.end())));
  EXPECT_EQ(program.copies.back().second.size(), 2000);
}

TEST_F(Recorder, WhichCommandsHearAndThatNothingIsSentWhileStopped) {
  struct Step {
    std::string name;
    uint command;
    bool hearing;  // afterwards
    bool framesReach;
  } steps[] = {
      {"start before any receiver: nothing to hear for", kCommandStart, false, false},
      {"the receiver is known: hearing", kCommandHello, true, true},
      {"stop", kCommandStop, false, false},
      {"start again", kCommandStart, true, true},
      {"forget the receiver", kCommandForget, false, false},
      {"a receiver again, still started", kCommandHello, true, true},
  };
  for (const Step& s : steps) {
    ASSERT_EQ(Command(s.command), QString()) << s.name;
    EXPECT_EQ(recorder->Hearing(), s.hearing) << s.name;
    if (!fake->frame) continue;
    const size_t before = Frames();
    // Hearing or not, the source's callback is called: a frame of an
    // earlier hearing must not go out after a stop.
    Hear(SoundFrame{});
    if (recorder->Receiver().isEmpty()) {
      Command(kCommandHello);  // the fence needs a receiver...
      ASSERT_TRUE(Fence()) << s.name;
      Command(kCommandForget);  // ...which goes again
    } else {
      ASSERT_TRUE(Fence()) << s.name;
    }
    EXPECT_EQ(Frames() - before, s.framesReach ? 1u : 0u) << s.name;
  }
  // Three starts of the steps and one of the fence's greeting in step 5.
  EXPECT_EQ(fake->starts, 4);
}

TEST_F(Recorder, UnknownCommandsAreRefusedAndFiveEnds) {
  EXPECT_EQ(Command(6), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
  EXPECT_EQ(Command(100), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
  EXPECT_TRUE(endings.empty());
  Command(kCommandHello);
  Command(kCommandStart);
  EXPECT_EQ(Command(kCommandQuit), QString());
  ASSERT_EQ(endings.size(), 1u);
  EXPECT_EQ(endings[0].first, kExitOk);
  EXPECT_FALSE(recorder->Hearing());
}

TEST_F(Recorder, ALostSoundServerEndsWithStatusThreeAndTheReason) {
  Command(kCommandHello);
  Command(kCommandStart);
  ASSERT_TRUE(fake->failed);
  fake->failed("the sound server went away: Connection terminated");
  ASSERT_TRUE(WaitUntil([&] { return !endings.empty(); }));
  EXPECT_EQ(endings[0].first, kExitNoSoundServer);
  EXPECT_EQ(endings[0].second, QStringLiteral("the sound server went away: Connection terminated"));
  EXPECT_FALSE(recorder->Hearing());
  // A source that cannot start at all ends the same way.
  TearDown();
  SetUp();
  fake->refuse = true;
  Command(kCommandHello);
  Command(kCommandStart);
  ASSERT_TRUE(WaitUntil([&] { return !endings.empty(); }));
  EXPECT_EQ(endings.back().first, kExitNoSoundServer);
  EXPECT_EQ(endings.back().second, QStringLiteral("refused"));
}

TEST_F(Recorder, TheProgramLeavingTheBusEndsIt) {
  auto other = std::make_unique<BusConnection>("leaving");
  QDBusMessage call = QDBusMessage::createMethodCall(name, kObjectPath, kPeerInterface, "AudioLightCommand");
  call << uint(kCommandHello) << 1;
  QDBusPendingCall pending = other->get().asyncCall(call);
  ASSERT_TRUE(WaitFor(pending));
  EXPECT_EQ(recorder->Receiver(), other->get().baseService());
  Command(kCommandStart);  // from the test's program: the receiver stays the other one
  EXPECT_TRUE(recorder->Hearing());
  EXPECT_TRUE(endings.empty());
  other.reset();  // its connection closes: its name leaves the bus
  ASSERT_TRUE(WaitUntil([&] { return !endings.empty(); }));
  EXPECT_EQ(endings[0].first, kExitOk);
  EXPECT_FALSE(recorder->Hearing());
}

TEST_F(Recorder, TheBusNameIsOwnedOnce) {
  BusConnection second("second");
  CAudioRecorder::Options options;
  options.busName = name;
  CAudioRecorder again(second.get(), std::make_unique<FakeSource>(), options);
  QString error;
  EXPECT_FALSE(again.Start(&error));
  EXPECT_TRUE(error.contains(name)) << error.toStdString();
}

}  // namespace
}  // namespace korvath::audio

#include "recorder_test.moc"
