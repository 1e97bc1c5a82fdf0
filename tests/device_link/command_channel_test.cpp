// The command channel and the command protocol against a scripted peer.
#include "device_link/command_channel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <numeric>
#include <thread>

#include "common/trace.h"
#include "device_link/fake_hid.h"

namespace korvath {
namespace {

using test::Bytes;
using test::FakeHidTree;

// Paths that expect a reply wait long: a busy machine may take its time.
// Only paths that expect no reply at all use the short time-out, which then
// just ends the wait sooner.
constexpr ChannelTimeouts kReply = {10000, 10000, 0};
// This is also the time-out ResultCodes picks for every case that expects 0.
constexpr ChannelTimeouts kSilent = {150, 150, 0};
// Long enough that a wait which is not cut short fails the test by hanging
// (ctest's time-out), without a timing assertion in the test.
constexpr ChannelTimeouts kForever = {600000, 600000, 0};

// A device whose answers a test can script: by default it echoes the command
// with status 0 and, for reads, returns bytes of `memory` at the requested offset.
struct ScriptedDevice {
  // Guards script and count, because requests from several threads, as in the thread tests, reach
  // Answer at once and SetScript may run between them.
  std::mutex lock;
  // 64 KiB filled with the low byte of i*7+1, so neighbouring bytes differ and a read from the
  // wrong offset shows; offset 0x20, for example, holds 0x20*7+1 = 225.
  Bytes memory = [] {
    Bytes m(0x10000);
    for (size_t i = 0; i < m.size(); ++i) m[i] = static_cast<uint8_t>(i * 7 + 1);
    return m;
  }();
  // Per request (counted from 0): override the replies.
  std::function<std::optional<std::vector<Bytes>>(int index, const Bytes& request)> script;
  // Counts every request this device answered on both plugged nodes, since both share it. It is
  // never reset, so a script's index runs across all the channels one test makes.
  int count = 0;

  void SetScript(decltype(script) s) {
    std::lock_guard<std::mutex> hold(lock);
    script = std::move(s);
  }

  // Takes the index under the lock, then lets the script decide. nullopt falls back to the echo
  // below, an empty vector means no reply at all, and any list of reports is sent as given,
  // foreign commands included.
  std::vector<Bytes> Answer(const Bytes& request) {
    std::lock_guard<std::mutex> hold(lock);
    const int index = count++;
    if (script) {
      if (auto replies = script(index, request)) return *replies;
    }
    // The default reply copies request[4] bytes starting at the little-endian offset in bytes 5
    // and 6, with status 0; the read tests compare exactly this against memory.
    const uint16_t offset = static_cast<uint16_t>(request[5] | (request[6] << 8));
    Bytes payload(memory.begin() + offset, memory.begin() + offset + request[4]);
    return {test::ReplyTo(request, 0, payload)};
  }
};

class Channel : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both nodes answer through the same ScriptedDevice, so one script drives cable and receiver
    // alike.
    auto answer = [this](const Bytes& r) { return device_.Answer(r); };
    tree_.Plug({.number = 1, .product = 0x221C}, answer);
    tree_.Plug({.number = 2, .product = 0x221D, .hidSequence = 2}, answer);
    hid::Enumerator e(tree_.roots());
    std::vector<std::string> paths;
    // Eight paths come back from the two plugged devices; the tests rely on the cable's command
    // collection being the fourth path and the receiver's the eighth.
    ASSERT_TRUE(e.Enumerate(&paths));
    ASSERT_EQ(paths.size(), 8u);
    cablePath_ = paths[3];
    receiverPath_ = paths[7];
  }

  // What the attach code does: open under ioLock, connect, choose the mode.
  void Attach(CommandChannel& channel, bool receiver) {
    // Taken as the attach code takes it, so opening and the mode change do not overlap other I/O
    // on the channel.
    std::lock_guard<std::recursive_mutex> io(channel.ioLock);
    HidCollection& c = receiver ? channel.receiver : channel.cable;
    ASSERT_TRUE(c.OpenCollection(receiver ? receiverPath_ : cablePath_, true, true, true, false));
    // Set by hand, because without it every channel call sends nothing and returns 0, as
    // UnconnectedChannelSendsNothing checks.
    channel.connected = 1;
    // Mode 2 sets the wireless flag and 24-byte chunks; mode 1 gives 56-byte chunks.
    channel.SetMode(receiver ? 2 : 1);
  }

  // Returns everything the peer logged for that node since plugging, across all channels of the
  // test, so counts are compared as differences or by index.
  std::vector<Bytes> Sent(int node = 1) { return tree_.Peer(node)->Requests(); }

  // Shows that nothing else reached the peer: writes a marker report
  // straight through `collection` and waits until the peer logged it. What
  // came before the marker is all the peer ever got.
  std::vector<Bytes> SentBeforeFence(HidCollection& collection, int node = 1) {
    // The marker uses command 0x7E and a counter in byte 8, so each fence differs from earlier
    // fences and from channel traffic, and the last logged report can be matched exactly.
    Bytes marker(64, 0);
    marker[0] = 4;
    marker[3] = 0x7E;
    marker[8] = static_cast<uint8_t>(++fences_);
    // Written straight to the collection, not through the channel, so it goes out even on a
    // channel that is not marked connected.
    EXPECT_EQ(collection.WriteReport(marker.data(), marker.size(), 10000), 1);
    // Thirty seconds bound the poll, so a lost marker fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<Bytes> sent;
    for (;;) {
      sent = Sent(node);
      if (!sent.empty() && sent.back() == marker) break;
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the peer never logged the fence";
        return sent;
      }
      std::this_thread::yield();
    }
    // Drops the marker itself, leaving only what the channel sent before it.
    sent.pop_back();
    return sent;
  }

  int fences_ = 0;

  ScriptedDevice device_;
  FakeHidTree tree_;
  std::string cablePath_, receiverPath_;
};

// ---------------------------------------------------------------- frames

TEST(Frame, ChecksumAndLayout) {
  uint8_t frame[64];
  // The frame layout as checked here: byte 0 is 4, bytes 1 and 2 hold the checksum low byte first,
  // byte 3 the command, byte 4 the length, bytes 5 and 6 the offset low byte first, byte 7 zero,
  // and the payload starts at byte 8. An empty command 1 sums to 1.
  BuildFrame(frame, 0x01, 0, 0, nullptr);
  EXPECT_EQ(frame[0], 0x04);
  EXPECT_EQ(frame[1], 0x01);
  EXPECT_EQ(frame[2], 0x00);
  EXPECT_EQ(frame[3], 0x01);

  uint8_t all[64];
  std::memset(all, 0xFF, sizeof all);
  // The checksum covers 61 bytes, bytes 3 to 63, after the report byte and the checksum itself: 61
  // × 255 = 15555 = 0x3CC3.
  EXPECT_EQ(FrameChecksum(all), 0x3CC3);  // 61 x 255

  const uint8_t payload[3] = {0x10, 0x20, 0x30};
  BuildFrame(frame, 0x06, 3, 0x1234, payload);
  EXPECT_EQ(frame[4], 3);
  EXPECT_EQ(frame[5], 0x34);
  EXPECT_EQ(frame[6], 0x12);
  EXPECT_EQ(frame[7], 0);
  EXPECT_EQ(frame[8], 0x10);
  EXPECT_EQ(frame[10], 0x30);
  EXPECT_EQ(frame[11], 0);
  // 0x06 + 3 + 0x34 + 0x12 + 0x10 + 0x20 + 0x30 = 175, which checks that the length and both
  // offset bytes count along with the payload.
  const unsigned sum = 0x06 + 3 + 0x34 + 0x12 + 0x10 + 0x20 + 0x30;
  EXPECT_EQ(frame[1] | (frame[2] << 8), sum);
}

TEST(Frame, TraceLineFormat) {
  uint8_t bytes[32];
  std::iota(bytes, bytes + 32, 0);
  // 32 bytes in lowercase hex: the first four groups of four are parted by three spaces and the
  // rest by two.
  EXPECT_EQ(FormatReportLine(bytes),
            "00 01 02 03   04 05 06 07   08 09 0a 0b   0c 0d 0e 0f  10 11 12 13  14 15 16 17  "
            "18 19 1a 1b  1c 1d 1e 1f");
}

TEST(ChannelSettings, ConstructionModeAndTotalSize) {
  // The roots point nowhere, so nothing opens; defaults and mode switching are pure settings.
  CommandChannel channel(hid::Roots{"/nonexistent", "/nonexistent"});
  // Defaults before any SetMode are a total of 512, 24-byte chunks and wireless 0.
  EXPECT_EQ(channel.totalSize, 512);
  EXPECT_EQ(channel.chunkSize, 24);
  EXPECT_EQ(channel.wireless, 0u);
  EXPECT_FALSE(channel.IsConnected());
  const struct {
    int mode;
    uint32_t wireless;
    uint8_t chunk;
  } modes[] = {{2, 1, 24}, {1, 0, 56}, {0, 0, 56}, {2, 1, 24}, {7, 0, 56}};
  // Only mode 2 sets the wireless flag and 24-byte chunks. Every other mode tried, 0 and 7
  // included, gives 56, and going back to 2 restores 24.
  for (const auto& m : modes) {
    channel.SetMode(m.mode);
    EXPECT_EQ(channel.wireless, m.wireless) << m.mode;
    EXPECT_EQ(channel.chunkSize, m.chunk) << m.mode;
  }
  // A size above 512 is refused and the old size stays; 99 is accepted.
  EXPECT_FALSE(channel.SetTotalSize(513));
  EXPECT_EQ(channel.totalSize, 512);
  EXPECT_TRUE(channel.SetTotalSize(99));
  EXPECT_EQ(channel.totalSize, 99);
}

// ---------------------------------------------------------------- exchange

TEST_F(Channel, UnconnectedChannelSendsNothing) {
  CommandChannel channel(tree_.roots(), kReply);
  ASSERT_TRUE(channel.cable.OpenCollection(cablePath_, true, true, true, false));
  channel.SetMode(1);  // open but not marked connected
  uint8_t reply[64];
  // On an open but unconnected channel, Exchange, BeginWrite and ReadDeviceInfo all return 0, busy
  // stays 0, and the fence shows the peer got nothing.
  EXPECT_EQ(channel.Exchange(reinterpret_cast<const uint8_t*>("\x04\0\0\x01"), 4, reply, 64), 0);
  EXPECT_EQ(channel.BeginWrite(), 0);
  uint8_t info[34];
  EXPECT_EQ(channel.ReadDeviceInfo(info), 0);
  EXPECT_EQ(channel.busy, 0);
  EXPECT_TRUE(SentBeforeFence(channel.cable).empty());
}

TEST_F(Channel, ShortRequestIsPaddedAndBothReportsAreTraced) {
  CommandChannel channel(tree_.roots(), kReply);
  Attach(channel, false);
  std::vector<std::string> lines;
  // The previous sink is kept and put back after the exchange, so later tests do not write into
  // this local vector.
  auto old = SetTraceSink([&](std::string_view category, std::string_view line) {
    if (category == "command") lines.emplace_back(line);
  });
  const uint8_t request[4] = {0x04, 0x09, 0x00, 0x09};
  uint8_t reply[64];
  EXPECT_EQ(channel.Exchange(request, sizeof request, reply, sizeof reply), 1);
  SetTraceSink(old);
  // Four bytes go out as one full 64-byte report, zero past the request.
  ASSERT_EQ(Sent().size(), 1u);
  Bytes want(64, 0);
  std::copy(request, request + 4, want.begin());
  EXPECT_EQ(Sent()[0], want);
  EXPECT_EQ(reply[3], 0x09);
  // Six lines: a label and two hex lines for the request, then a label and two lines for the
  // reply, since 64 bytes make two 32-byte lines of FormatReportLine.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "命令");
  EXPECT_EQ(lines[1].substr(0, 16), "04 09 00 09   00");
  EXPECT_EQ(lines[3], "返回");
  EXPECT_EQ(channel.busy, 0);
}

// Every result code, each from a scripted reply, on cable or receiver.
TEST_F(Channel, ResultCodes) {
  using Script = std::function<std::optional<std::vector<Bytes>>(int, const Bytes&)>;
  // Builds a reply with report id 4, the command in byte 3, the status in byte 7 and byte 8 as
  // given.
  auto reply = [](uint8_t command, uint8_t status, uint8_t byte8 = 0) {
    Bytes r(64, 0);
    r[0] = 4;
    r[3] = command;
    r[7] = status;
    r[8] = byte8;
    return r;
  };
  const struct Case {
    const char* name;
    bool receiver;
    Script script;
    int want;
    size_t reads;  // reports the device sees
  } cases[] = {
      {"success", false, nullptr, 1, 1},
      {"status 0xFF", false,
       [&](int, const Bytes& r) { return std::vector<Bytes>{reply(r[3], 0xFF)}; }, -102, 1},
      {"status 0xFE", false,
       [&](int, const Bytes& r) { return std::vector<Bytes>{reply(r[3], 0xFE)}; }, -103, 1},
      {"status 0xFD is success", false,
       [&](int, const Bytes& r) { return std::vector<Bytes>{reply(r[3], 0xFD)}; }, 1, 1},
      {"no reply", false, [](int, const Bytes&) { return std::vector<Bytes>{}; }, 0, 1},
      {"answer to another command, then ours", false,
       [&](int, const Bytes& r) { return std::vector<Bytes>{reply(0x33, 0), reply(r[3], 0)}; }, 1,
       1},
      {"answer to another command twice", false,
       [&](int, const Bytes&) { return std::vector<Bytes>{reply(0x33, 0), reply(0x34, 0)}; }, 0,
       1},
      {"receiver: device unreachable", true,
       [&](int, const Bytes&) { return std::vector<Bytes>{reply(0xAA, 0)}; }, -101, 1},
      {"receiver: unreachable after a foreign reply", true,
       [&](int, const Bytes&) { return std::vector<Bytes>{reply(0x33, 0), reply(0xAA, 0)}; },
       -101, 1},
      {"cable: 0xAA is just another command", false,
       [&](int, const Bytes&) { return std::vector<Bytes>{reply(0xAA, 0), reply(0xAA, 0)}; }, 0,
       1},
  };
  // As the cases show, status 0xFF gives -102, 0xFE gives -103, 0xFD counts as success and no
  // reply gives 0. One foreign reply before ours is skipped, but two give 0. Through the receiver
  // a 0xAA reply gives -101, even after a foreign one, while by cable it is just another command.
  // The request is never sent twice.
  for (const Case& c : cases) {
    device_.SetScript(c.script);
    // Cases expecting 0 wait for nothing, so they take the short time-out.
    CommandChannel channel(tree_.roots(), c.want == 0 ? kSilent : kReply);
    Attach(channel, c.receiver);
    // Sent is cumulative over the loop, so only the requests added by this case are counted.
    const size_t before = Sent(c.receiver ? 2 : 1).size();
    EXPECT_EQ(channel.BeginWrite(), c.want) << c.name;
    EXPECT_EQ(Sent(c.receiver ? 2 : 1).size() - before, c.reads) << c.name;
    EXPECT_EQ(channel.busy, 0) << c.name;
  }
}

TEST_F(Channel, ForeignReplyIsNeverTakenAsReadData) {
  // Both replies carry command 0x05 instead of the read command, with 56 bytes of 0xEE; ReadBlock
  // must skip them, time out with 0 and leave every byte of the block at 0x11.
  device_.SetScript([](int, const Bytes& r) {
    Bytes other = test::ReplyTo(r, 0, Bytes(56, 0xEE));
    other[3] = 0x05;
    return std::optional<std::vector<Bytes>>({other, other});
  });
  CommandChannel channel(tree_.roots(), kSilent);
  Attach(channel, false);
  uint8_t block[56];
  std::memset(block, 0x11, sizeof block);
  EXPECT_EQ(channel.ReadBlock(block, 56, 0x40), 0);
  for (uint8_t b : block) ASSERT_EQ(b, 0x11);
}

TEST_F(Channel, WriteToAVanishedDeviceFailsAtOnce) {
  // Without a time-out to end it, only failing at once lets the test finish.
  CommandChannel channel(tree_.roots(), kForever);
  Attach(channel, false);
  // A first write succeeds, and the channel does not count as gone yet.
  EXPECT_EQ(channel.BeginWrite(), 1);
  EXPECT_FALSE(channel.IsGone());
  tree_.Unplug(1);
  // After unplugging, the write returns -1 rather than waiting out kForever.
  EXPECT_EQ(channel.BeginWrite(), -1);
  EXPECT_TRUE(channel.IsGone()) << "a vanished device is told apart from a time-out";
}

TEST_F(Channel, StaleInputIsDrainedBeforeEachRequest) {
  // A reply that arrives after its command gave up must not answer the next one.
  device_.SetScript([](int index, const Bytes&) -> std::optional<std::vector<Bytes>> {
    // Only the first request goes unanswered, so the first BeginWrite times out with 0 and later
    // requests get the echo.
    if (index == 0) return std::vector<Bytes>{};
    return std::nullopt;
  });
  CommandChannel channel(tree_.roots(), kSilent);
  Attach(channel, false);
  EXPECT_EQ(channel.BeginWrite(), 0);
  // From here on the long time-out gives the second BeginWrite time to see the stale reply, if
  // that reply were not drained.
  channel.SetTimeouts(kReply);
  Bytes late(64, 0);
  late[0] = 4;
  late[3] = 0x01;
  // Command 0x01 with status 0xFF: taken as the answer to the next BeginWrite it would give -102,
  // so a result of 1 proves it was dropped.
  late[7] = 0xFF;
  tree_.Peer(1)->Broadcast(late);
  // Companion notifications on the shared node are ignored by the command
  // collection. Broadcast queues each report before it returns.
  Bytes notification(64, 0);
  // Report id 3 rather than the 4 that command frames use.
  notification[0] = 3;
  for (int i = 0; i < 100; ++i) tree_.Peer(1)->Broadcast(notification);
  // Passes only if the late reply was drained before sending and none of the hundred notifications
  // was read as the answer.
  EXPECT_EQ(channel.BeginWrite(), 1);
}

// ---------------------------------------------------------------- chunking

struct Report {
  uint8_t command, length;
  uint16_t offset;
  bool operator==(const Report&) const = default;
};
// Decodes command, length and little-endian offset from each sent frame, so sequences can be
// compared as values.
std::vector<Report> Reports(const std::vector<Bytes>& sent) {
  std::vector<Report> out;
  for (const Bytes& b : sent)
    out.push_back({b[3], b[4], static_cast<uint16_t>(b[5] | (b[6] << 8))});
  return out;
}
// Prints a Report in gmock failure messages as {command,length,offset}.
std::ostream& operator<<(std::ostream& os, const Report& r) {
  return os << "{" << int(r.command) << "," << int(r.length) << "," << r.offset << "}";
}

TEST_F(Channel, ChunkingByCableAndReceiver) {
  // Device info by cable: one report of 34; through the receiver 24 + 10.
  {
    CommandChannel channel(tree_.roots(), kReply);
    Attach(channel, false);
    uint8_t info[34];
    // 34 bytes fit in one 56-byte cable report, so one frame of command 0x03 goes out at offset 0.
    ASSERT_EQ(channel.ReadDeviceInfo(info), 1);
    EXPECT_THAT(Reports(Sent(1)), ::testing::ElementsAre(Report{0x03, 34, 0}));
    EXPECT_TRUE(std::equal(info, info + 34, device_.memory.begin()));
  }
  {
    CommandChannel channel(tree_.roots(), kReply);
    Attach(channel, true);
    uint8_t info[34];
    ASSERT_EQ(channel.ReadDeviceInfo(info), 1);
    // Through the receiver, 24-byte chunks split the same 34 bytes into 24 at offset 0 and 10 at
    // offset 24, and the data still matches memory from offset 0.
    EXPECT_THAT(Reports(Sent(2)),
                ::testing::ElementsAre(Report{0x03, 24, 0}, Report{0x03, 10, 24}));
    EXPECT_TRUE(std::equal(info, info + 34, device_.memory.begin()));
  }
}

TEST_F(Channel, KeyTableOf512BytesByCableTakesTenReports) {
  CommandChannel channel(tree_.roots(), kReply);
  Attach(channel, false);
  uint8_t table[512];
  // 512 bytes in 56-byte chunks give nine full frames at 56 × i and a last one at 504 with the 8
  // left over.
  ASSERT_EQ(channel.ReadKeyTable(table), 1);
  auto reports = Reports(Sent());
  ASSERT_EQ(reports.size(), 10u);
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(reports[i], (Report{0x07, 56, uint16_t(56 * i)}));
  EXPECT_EQ(reports[9], (Report{0x07, 8, 504}));
  EXPECT_TRUE(std::equal(table, table + 512, device_.memory.begin()));

  // The keyboard's attribute table is a third of it.
  ASSERT_TRUE(channel.SetTotalSize(300));
  uint8_t attributes[100];
  ASSERT_EQ(channel.ReadKeyboardKeyTable(attributes), 1);
  reports = Reports(Sent());
  ASSERT_EQ(reports.size(), 12u);
  EXPECT_EQ(reports[10], (Report{0x1B, 56, 0}));
  EXPECT_EQ(reports[11], (Report{0x1B, 44, 56}));
}

TEST_F(Channel, WritesCarryTheirPayloadAndOffsets) {
  CommandChannel channel(tree_.roots(), kReply);
  Attach(channel, true);  // 24 bytes a report
  Bytes source(60);
  std::iota(source.begin(), source.end(), 100);
  // Through the receiver, 60 bytes become 24, 24 and 12 at 0x100, 0x118 and 0x130.
  ASSERT_EQ(channel.WriteMemory(source.data(), 60, 0x0100), 1);
  // The macro image starts at offset 0 and goes as 24, then 6.
  ASSERT_EQ(channel.WriteMacroImage(source.data(), 30), 1);
  ASSERT_EQ(channel.WriteShootImage(source.data(), 60), 1);  // 56 a report on any transport
  // 30 bytes go as 24 and 6, starting at 0x100, which is 2 × 0x80.
  ASSERT_EQ(channel.WriteKeyboardTablePage(source.data(), 30, 2, 0x80), 1);
  const auto sent = Sent(2);
  EXPECT_THAT(Reports(sent),
              ::testing::ElementsAre(Report{0x06, 24, 0x100}, Report{0x06, 24, 0x118},
                                     Report{0x06, 12, 0x130}, Report{0x15, 24, 0},
                                     Report{0x15, 6, 24}, Report{0x17, 56, 0},
                                     Report{0x17, 4, 56}, Report{0x0B, 24, 0x100},
                                     Report{0x0B, 6, 0x118}));
  // The second frame carries source bytes 24 to 47 from payload byte 8 on.
  EXPECT_TRUE(std::equal(sent[1].begin() + 8, sent[1].begin() + 32, source.begin() + 24));
  EXPECT_EQ(FrameChecksum(sent[1].data()), sent[1][1] | (sent[1][2] << 8));
  // The last frame holds 12 payload bytes, so byte 8 + 12 is the first past them.
  EXPECT_EQ(sent[2][8 + 12], 0);  // zeroed beyond the payload
}

TEST_F(Channel, RefusedRequestsSendNothing) {
  CommandChannel channel(tree_.roots(), kReply);
  Attach(channel, false);
  uint8_t buffer[512] = {};
  // Each of these returns -201: WriteKeyTable with 1, a 57-byte block (one more than the 56 read
  // at the end), and two keyboard table pages with these arguments.
  EXPECT_EQ(channel.WriteKeyTable(buffer, 1), -201);
  EXPECT_EQ(channel.ReadBlock(buffer, 57, 0), -201);
  EXPECT_EQ(channel.WriteKeyboardTablePage(buffer, 0x100, 0xFF, 0x100), -201);
  EXPECT_EQ(channel.WriteKeyboardTablePage(buffer, 1, 1, 0xFFFF), -201);
  // By cable the link query answers true without sending anything; the fence below confirms that
  // for all five calls.
  EXPECT_TRUE(channel.QueryLink());  // by cable: no traffic
  EXPECT_TRUE(SentBeforeFence(channel.cable).empty());
  // The same channel still serves a valid read afterwards.
  EXPECT_EQ(channel.ReadBlock(buffer, 56, 0x20), 1);
  EXPECT_TRUE(std::equal(buffer, buffer + 56, device_.memory.begin() + 0x20));
}

TEST_F(Channel, MultiReportCommandStopsAtTheFirstFailure) {
  // Only the second request (index 1) gets status 0xFE, so the key table write must return -103
  // and send no third frame.
  device_.SetScript([](int index, const Bytes& r) -> std::optional<std::vector<Bytes>> {
    if (index == 1) return std::vector<Bytes>{test::ReplyTo(r, 0xFE)};
    return std::nullopt;
  });
  CommandChannel channel(tree_.roots(), kReply);
  Attach(channel, false);
  uint8_t table[512] = {};
  EXPECT_EQ(channel.WriteKeyTable(table, 0), -103);
  EXPECT_EQ(Sent().size(), 2u);
}

TEST_F(Channel, LinkQueryThroughTheReceiver) {
  const struct {
    uint8_t command, status, byte8;
    bool want;
  } cases[] = {
      {0xAA, 0, 0xFF, true}, {0xAA, 0, 0x00, false}, {0xAA, 0xFF, 0xFF, false},
      {0xAA, 0xFE, 0xFF, false}, {0x33, 0, 0xFF, false},
  };
  // Through the receiver only command 0xAA with status 0 and byte 8 of 0xFF gives true; a 0 in
  // byte 8, a failing status or another command gives false.
  for (const auto& c : cases) {
    device_.SetScript([&](int, const Bytes&) {
      Bytes r(64, 0);
      r[0] = 4;
      r[3] = c.command;
      r[7] = c.status;
      r[8] = c.byte8;
      // The same reply is given twice for each request.
      return std::optional<std::vector<Bytes>>({r, r});
    });
    CommandChannel channel(tree_.roots(), kReply);
    Attach(channel, true);
    EXPECT_EQ(channel.QueryLink(), c.want) << int(c.command) << " " << int(c.status) << " "
                                           << int(c.byte8);
  }
  // The query itself is command 0xAA with no payload and offset 0.
  EXPECT_EQ(Reports(Sent(2)).front(), (Report{0xAA, 0, 0}));
}

TEST_F(Channel, LedFrames) {
  CommandChannel channel(tree_.roots(), kReply);
  Attach(channel, true);
  Bytes frame(100, 0x5A);
  EXPECT_EQ(channel.WriteLedFrame(frame.data(), 100), 1);  // through the receiver: nothing sent
  // The fence on node 2 shows the receiver got nothing.
  EXPECT_TRUE(SentBeforeFence(channel.receiver, 2).empty());

  CommandChannel cable(tree_.roots(), kReply);
  Attach(cable, false);
  std::vector<std::string> lines;
  auto old = SetTraceSink([&](std::string_view c, std::string_view l) {
    if (c == "command") lines.emplace_back(l);
  });
  EXPECT_EQ(cable.WriteLedFrame(frame.data(), 100), 1);
  // By cable, 100 bytes go out as command 0x12 in 56 and 44, and no trace line is written for
  // them.
  EXPECT_THAT(Reports(Sent(1)),
              ::testing::ElementsAre(Report{0x12, 56, 0}, Report{0x12, 44, 56}));
  EXPECT_TRUE(lines.empty());  // the stream is not logged
  cable.busy = 1;  // a logged exchange is running: frames are dropped
  EXPECT_EQ(cable.WriteLedFrame(frame.data(), 100), 1);
  cable.busy = 0;
  SetTraceSink(old);
  // The dropped call sends no frame, so node 1 still has only the first two.
  EXPECT_EQ(Sent(1).size(), 2u);
  // The drop line is written twice for the one dropped 100-byte call made while busy was set.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "放弃灯光数据"), 2);
}

// ---------------------------------------------------------------- threads

TEST_F(Channel, CommandsOfSeveralThreadsNeverTakeEachOthersReplies) {
  // Four threads read 25 blocks each at offsets t × 1000 + i × 8, and each block is checked
  // against memory, so a reply handed to the wrong thread shows as a mismatch.
  CommandChannel channel(tree_.roots(), {2000, 2000, 0});
  Attach(channel, false);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        uint8_t block[56];
        const uint16_t offset = static_cast<uint16_t>(t * 1000 + i * 8);
        if (channel.ReadBlock(block, 56, offset) != 1 ||
            !std::equal(block, block + 56, device_.memory.begin() + offset))
          ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  // busy is back to 0 once all threads are done.
  EXPECT_EQ(channel.busy, 0);
}

TEST_F(Channel, HeldCommandLockKeepsOtherCommandsOutOfASequence) {
  CommandChannel channel(tree_.roots(), {2000, 2000, 0});
  Attach(channel, false);
  std::atomic<bool> started{false};
  std::thread other;
  {
    // Holding commandLock across BeginWrite, WriteMemory and EndWrite keeps the other thread's
    // StartPcLighting, frame 0x1C, out of the sequence until the lock is released.
    std::lock_guard<std::recursive_mutex> sequence(channel.commandLock);
    ASSERT_EQ(channel.BeginWrite(), 1);
    other = std::thread([&] {
      started = true;
      EXPECT_EQ(channel.StartPcLighting(), 1);
    });
    while (!started) std::this_thread::yield();
    // Gives the other thread time to reach the channel, so it is already waiting on the lock when
    // the write goes out.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(channel.WriteMemory(data, 8, 0x10), 1);
    ASSERT_EQ(channel.EndWrite(), 1);
  }
  other.join();
  // The 0x1C frame may come only after EndWrite's 0x02.
  EXPECT_THAT(Reports(Sent()),
              ::testing::ElementsAre(Report{0x01, 0, 0}, Report{0x06, 8, 0x10}, Report{0x02, 0, 0},
                                     Report{0x1C, 0, 0}));
}

TEST_F(Channel, ClosingTheCollectionCancelsAWaitingCommand) {
  // The device never answers, so BeginWrite can end only through the cancel.
  device_.SetScript([](int, const Bytes&) { return std::optional<std::vector<Bytes>>(std::vector<Bytes>{}); });
  // Without a time-out to end the wait, only the cancel lets the test finish.
  CommandChannel channel(tree_.roots(), kForever);
  Attach(channel, false);
  std::atomic<int> result{99};
  std::thread waiter([&] { result = channel.BeginWrite(); });
  while (Sent().empty()) std::this_thread::yield();
  channel.cable.CloseCollection();  // from another thread, without ioLock
  waiter.join();
  // A cancelled wait returns 0, the same as a time-out.
  EXPECT_EQ(result.load(), 0);
}

}  // namespace
}  // namespace korvath
