/*
 * Tests CDbusService on a real session bus: FakeHost records what the service passes to the
 * program, FakePeer stands in for the programs the service sends to, and calls come from a second
 * connection so each crosses the bus. The fixture skips when no session bus is reachable, takes
 * its bus names from UniqueName, and starts the service before each test. The tests cover the
 * light-control request and announcement, the device-table query, game, update and data messages,
 * refusal of bad arguments, commands to the audio recorder, a second service on a taken name, and
 * a connection to no bus.
 */
#include "app/dbus_service.h"

#include <gtest/gtest.h>

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QObject>
#include <utility>
#include <vector>

#include "app/dbus_test_support.h"

namespace korvath {
namespace {

using test::BusConnection;
using test::UniqueName;
using test::WaitFor;
using test::WaitUntil;

// Each callback appends its arguments, so tests compare whole sequences in the order the service
// delivered them.
struct FakeHost : IDbusServiceHost {
  void OnUpdateStatus(uint32_t wParam, int32_t lParam) override { updates.push_back({wParam, lParam}); }
  void OnLightControlRequest(bool pcControls) override { requests.push_back(pcControls); }
  void OnGameMessage(MessageId game, uint32_t wParam, int32_t lParam) override {
    games.push_back({game, wParam, lParam});
  }
  void OnCopyData(uint32_t identifier, const std::vector<uint8_t>& data) override {
    copies.push_back({identifier, data});
  }
  // The selected device offers ten effects.
  std::string CheckGameArguments(uint32_t wParam, int32_t lParam) override {
    // Effects 10 and up are refused here before the base check; the GameKill case with 10 in the
    // bad-argument test depends on it.
    if (lParam >= 10) return "no such effect";
    return IDbusServiceHost::CheckGameArguments(wParam, lParam);
  }
  struct Game {
    MessageId id;
    uint32_t wParam;
    int32_t lParam;
    // Defaulted equality lets EXPECT_EQ compare whole vectors of games.
    bool operator==(const Game&) const = default;
  };
  std::vector<std::pair<uint32_t, int32_t>> updates;
  std::vector<bool> requests;
  std::vector<Game> games;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> copies;
};

}  // namespace

// A program we talk to: the audio-recording program or the device-table tool.
class FakePeer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.tarnwell.KorvathQ7.Peer")
 public slots:
  // The service calls these slots through the peer interface; AddPeer exports them with
  // ExportAllSlots.
  void AudioLightCommand(uint command, int argument) { commands.push_back({command, argument}); }
  void CopyData(uint identifier, const QByteArray& data) { copies.push_back({identifier, data}); }

 public:
  std::vector<std::pair<uint, int>> commands;
  std::vector<std::pair<uint, QByteArray>> copies;
};

// Catches the light-control announcement.
class AnnouncementCatcher : public QObject {
  Q_OBJECT
 public slots:
  // Receives the announced state as an int: 1 for true, 0 for false.
  void LightControlChanged(int state) { states.push_back(state); }

 public:
  std::vector<int> states;
};

namespace {

class DbusService : public testing::Test {
 protected:
  void SetUp() override {
    // Without a session bus the test is skipped, not failed.
    if (!serviceBus.connected()) GTEST_SKIP() << "no session bus (the CI runs the tests in dbus-run-session)";
    names.service = UniqueName(kDbusServiceName);
    names.audioRecord = UniqueName(kDbusAudioRecordName);
    names.zuroZeze = UniqueName(kDbusZuroZezeName);
    // The service goes on serviceBus while calls and peers use peerBus, so every message is a real
    // bus message between two clients.
    service = std::make_unique<CDbusService>(host, serviceBus.get(), names);
    ASSERT_TRUE(service->Start()) << service->Error().toStdString();
    ASSERT_TRUE(service->IsAvailable());
  }

  // The call is sent asynchronously on the peer connection and left to the caller to wait for,
  // through WaitFor.
  QDBusPendingCall Call(const QString& member, const QList<QVariant>& arguments = {}) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(names.service, kDbusObjectPath, kDbusInterface, member);
    call.setArguments(arguments);
    return peerBus.get().asyncCall(call);
  }

  // Puts a fake peer on the bus under `name`.
  void AddPeer(FakePeer& peer, const QString& name) {
    // The peer object goes at the service's object path on the peer connection, and the name is
    // registered after it, so the object is already exported once the name is on the bus.
    ASSERT_TRUE(peerBus.get().registerObject(kDbusObjectPath, &peer, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(peerBus.get().registerService(name));
  }

  BusConnection serviceBus{"korvath-service"};
  BusConnection peerBus{"korvath-peer"};
  FakeHost host;
  DbusNames names;
  std::unique_ptr<CDbusService> service;
};

TEST_F(DbusService, LightControlRequestReachesTheProgramAndTheAnnouncementGoesOut) {
  AnnouncementCatcher catcher;
  // Listens for LightControlChanged from the service's name only.
  ASSERT_TRUE(peerBus.get().connect(names.service, kDbusObjectPath, kDbusInterface, "LightControlChanged",
                                    &catcher, SLOT(LightControlChanged(int))));

  // States 0 and 1 are valid; the host must see false and then true, in the order sent.
  QDBusPendingCall release = Call("RequestLightControl", {0});
  ASSERT_TRUE(WaitFor(release));
  EXPECT_FALSE(release.isError()) << release.error().message().toStdString();
  QDBusPendingCall take = Call("RequestLightControl", {1});
  ASSERT_TRUE(WaitFor(take));
  EXPECT_EQ(host.requests, (std::vector<bool>{false, true}));

  // State 7 must come back as InvalidArgs, and the host's list must still hold only the two
  // earlier requests.
  QDBusPendingCall bad = Call("RequestLightControl", {7});
  ASSERT_TRUE(WaitFor(bad));
  EXPECT_TRUE(bad.isError());
  EXPECT_EQ(bad.error().type(), QDBusError::InvalidArgs);
  EXPECT_EQ(host.requests.size(), 2u) << "a state other than 0 or 1 is refused";

  // true and false must arrive at the catcher as 1 and 0, in that order.
  ASSERT_TRUE(service->AnnounceLightControl(true));
  ASSERT_TRUE(service->AnnounceLightControl(false));
  ASSERT_TRUE(WaitUntil([&] { return catcher.states.size() >= 2; }));
  EXPECT_EQ(catcher.states, (std::vector<int>{1, 0}));
}

TEST_F(DbusService, DeviceTableQueryDeliversTheExact1024ByteBlock) {
  // Program version 2.3.0.2, four device types, then vendor, product and kind
  // code of the mouse, keyboard, mouse pad and headset, low byte first.
  const std::vector<uint32_t> words = {2,      3, 0,      2,      4, 0x320F, 0x221C, 2, 0x320F,
                                       0x5089, 1, 0x320F, 0x1004, 3, 0x0C76, 0x1630, 7};
  QByteArray expected(1024, '\0');
  // Word i fills bytes 4i to 4i+3, low byte first: 0x320F becomes 0x0F, 0x32, 0, 0. The 17 words
  // fill the first 68 bytes and the rest stays zero.
  for (size_t i = 0; i < words.size(); ++i)
    for (int b = 0; b < 4; ++b)
      expected[static_cast<qsizetype>(i * 4 + b)] = static_cast<char>(words[i] >> (8 * b));

  FakePeer tool;
  // The tool must be on the bus before the query, since the service also sends it the block.
  AddPeer(tool, names.zuroZeze);

  QDBusPendingReply<QByteArray> reply = Call("QueryDeviceTable");
  ASSERT_TRUE(WaitFor(reply));
  ASSERT_FALSE(reply.isError()) << reply.error().message().toStdString();
  EXPECT_EQ(reply.value().size(), 1024);
  EXPECT_EQ(reply.value(), expected);

  // The tool gets the same 1024 bytes as a CopyData with kDeviceTableCopyId.
  ASSERT_TRUE(WaitUntil([&] { return !tool.copies.empty(); })) << "the device-table tool gets the block too";
  ASSERT_EQ(tool.copies.size(), 1u);
  EXPECT_EQ(tool.copies[0].first, kDeviceTableCopyId);
  EXPECT_EQ(tool.copies[0].second, expected);
}

TEST_F(DbusService, GameUpdateAndDataMessagesReachTheProgram) {
  const QByteArray frame("\x01\x02\x03", 3);
  // All six calls are sent before any is waited for, then checked in the order sent.
  std::vector<QDBusPendingCall> calls = {
      Call("GameStart", {1u, 4}), Call("GameEnd", {0u, 0}),       Call("GameKill", {2u, 6}),
      Call("GameDeath", {1u, 9}), Call("UpdateStatus", {7u, -3}), Call("CopyData", {1u, frame}),
  };
  for (QDBusPendingCall& call : calls) {
    ASSERT_TRUE(WaitFor(call));
    EXPECT_FALSE(call.isError()) << call.error().message().toStdString();
  }
  // Each game member must reach the host as its named message id with both arguments unchanged.
  EXPECT_EQ(host.games, (std::vector<FakeHost::Game>{{NamedMessage(msgname::kGameStart), 1, 4},
                                                     {NamedMessage(msgname::kGameEnd), 0, 0},
                                                     {NamedMessage(msgname::kGameKill), 2, 6},
                                                     {NamedMessage(msgname::kGameDeath), 1, 9}}));
  EXPECT_EQ(host.updates, (std::vector<std::pair<uint32_t, int32_t>>{{7, -3}}));
  ASSERT_EQ(host.copies.size(), 1u);
  EXPECT_EQ(host.copies[0].first, 1u);
  EXPECT_EQ(host.copies[0].second, (std::vector<uint8_t>{1, 2, 3}));
}

// Arguments that cannot apply are answered with InvalidArgs and a reason,
// and never reach the program; the valid call after them is the fence.
TEST_F(DbusService, BadArgumentsAreRefusedWithInvalidArgs) {
  struct Case {
    const char* member;
    QList<QVariant> arguments;
  };
  // INT32_MIN is written as -2147483647 - 1 because the literal 2147483648 does not fit in an int;
  // identifiers 0 and 3 and empty data are refused for CopyData, and effect 10 by FakeHost.
  const Case cases[] = {
      {"GameStart", {3u, 1}},
      {"GameEnd", {0u, -1}},
      {"GameKill", {1u, 10}},
      {"GameDeath", {4294967295u, 0}},
      {"GameStart", {2u, -2147483647 - 1}},
      {"CopyData", {3u, QByteArray("abc")}},
      {"CopyData", {0u, QByteArray("abc")}},
      {"CopyData", {1u, QByteArray()}},
      {"RequestLightControl", {-1}},
  };
  for (const Case& c : cases) {
    QDBusPendingCall call = Call(c.member, c.arguments);
    ASSERT_TRUE(WaitFor(call)) << c.member;
    ASSERT_TRUE(call.isError()) << c.member << " was answered as success";
    EXPECT_EQ(call.error().type(), QDBusError::InvalidArgs) << c.member;
    EXPECT_FALSE(call.error().message().isEmpty()) << c.member << ": no reason given";
  }
  // Messages on one connection are handled in order, so once this valid call is answered, any
  // earlier call that wrongly reached the host would already show in its lists.
  QDBusPendingCall fence = Call("GameStart", {1u, 9});
  ASSERT_TRUE(WaitFor(fence));
  EXPECT_FALSE(fence.isError());
  EXPECT_EQ(host.games, (std::vector<FakeHost::Game>{{NamedMessage(msgname::kGameStart), 1, 9}}));
  EXPECT_TRUE(host.copies.empty());
  EXPECT_TRUE(host.requests.empty());
}

TEST(DbusCopyData, CutToTheBufferOfItsIdentifier) {
  const std::vector<uint8_t> big(5000, 7);
  // Identifier 1 cuts to 2000 bytes and identifier 2 to 24; shorter data is kept whole, while an
  // unknown identifier, zero length or a null pointer give nothing.
  EXPECT_EQ(CutCopyData(1, big.data(), big.size())->size(), 2000u);
  EXPECT_EQ(CutCopyData(2, big.data(), big.size())->size(), 24u);
  EXPECT_EQ(CutCopyData(2, big.data(), 3)->size(), 3u);
  EXPECT_FALSE(CutCopyData(3, big.data(), big.size()));
  EXPECT_FALSE(CutCopyData(1, big.data(), 0));
  EXPECT_FALSE(CutCopyData(1, nullptr, 10));
}

TEST_F(DbusService, AudioLightCommandsGoOutOnlyWhileTheRecorderIsOnTheBus) {
  // Before the recorder is on the bus, its presence reads false and sends fail.
  EXPECT_FALSE(service->IsAudioRecordPresent());
  EXPECT_FALSE(service->SendAudioLightCommand(0, 1234));

  FakePeer recorder;
  AddPeer(recorder, names.audioRecord);
  ASSERT_TRUE(service->IsAudioRecordPresent());
  EXPECT_TRUE(service->SendAudioLightCommand(0, 1234));
  // The one-argument form sends 0 as the argument, as the expected {3, 0} and {1, 0} show.
  EXPECT_TRUE(service->SendAudioLightCommand(3));
  EXPECT_TRUE(service->SendAudioLightCommand(1));
  // Forty bytes with byte 4 set to 1: the colour copy's layout, with green 1.
  std::vector<uint8_t> colour(40, 0);
  colour[4] = 1;
  EXPECT_TRUE(service->SendAudioCopyData(10, colour));

  // Waits for all three commands and the one copy; the commands must arrive in the order sent.
  ASSERT_TRUE(WaitUntil([&] { return recorder.commands.size() == 3 && recorder.copies.size() == 1; }));
  EXPECT_EQ(recorder.commands, (std::vector<std::pair<uint, int>>{{0, 1234}, {3, 0}, {1, 0}}))
      << "sent in order";
  EXPECT_EQ(recorder.copies[0].first, 10u);
  EXPECT_EQ(recorder.copies[0].second.size(), 40);
  EXPECT_EQ(recorder.copies[0].second[4], 1);
}

TEST_F(DbusService, ASecondServiceOnTheSameNameIsNotAvailable) {
  FakeHost other;
  // The second service uses the same names on the peer connection; the first already owns them, so
  // Start fails, an error is given and nothing can be announced.
  CDbusService second(other, peerBus.get(), names);
  EXPECT_FALSE(second.Start());
  EXPECT_FALSE(second.IsAvailable());
  EXPECT_FALSE(second.Error().isEmpty());
  EXPECT_FALSE(second.AnnounceLightControl(true));
}

// Runs with and without a session bus.
TEST(DbusServiceWithoutBus, ReportsNotAvailableAndEverySendFails) {
  // A socket path that does not exist gives an unconnected connection, so this test runs the same
  // with or without a session bus.
  QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/korvath-bus"),
                                                       QStringLiteral("korvath-no-bus"));
  ASSERT_FALSE(none.isConnected());
  FakeHost host;
  CDbusService service(host, none);
  EXPECT_FALSE(service.Start());
  EXPECT_FALSE(service.IsAvailable());
  EXPECT_FALSE(service.Error().isEmpty());
  EXPECT_FALSE(service.AnnounceLightControl(true));
  EXPECT_FALSE(service.SendAudioLightCommand(2));
  EXPECT_FALSE(service.IsAudioRecordPresent());
  // Drops the named connection so it does not stay in Qt's list of connections after the test.
  QDBusConnection::disconnectFromBus(QStringLiteral("korvath-no-bus"));
}

}  // namespace
}  // namespace korvath

#include "dbus_service_test.moc"
