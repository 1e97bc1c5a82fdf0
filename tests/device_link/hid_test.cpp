// The HID layer: report-descriptor parsing, collection paths and identity,
// sysfs enumeration, presence, and timed transfers on an opened collection.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/trace.h"
#include "device_link/fake_hid.h"
#include "device_link/hid/hid.h"
#include "device_link/hid_collection.h"
#include "support/unprivileged.h"

namespace korvath {
namespace {

using test::Bytes;
using test::FakeHidTree;
using test::FakeNodeSpec;
using ::testing::ElementsAre;

// ---------------------------------------------------------------- descriptors

struct DescriptorCase {
  // Test name printed with every failure, since all cases share one loop.
  const char* name;
  Bytes descriptor;
  bool ok;
  // usage page, usage, input, output, feature lengths of each collection
  std::vector<std::array<uint16_t, 5>> collections;
};

// Each case checks both the parser's verdict and the exact collections it produced, so a refused
// descriptor must also leave the output empty, as every failing case expects no collections.
TEST(ReportDescriptor, ParsesCollectionsLengthsAndState) {
  const std::vector<DescriptorCase> cases = {
      {"four collections of the command interface", test::CommandInterfaceDescriptor(), true,
       {{0x01, 0x06, 9, 0, 0}, {0x01, 0x80, 2, 0, 0}, {0x0C, 0x01, 64, 0, 0},
        {0xFF1C, 0x92, 64, 64, 0}}},
      {"single collection without report IDs counts the ID byte",
       test::DecoyDescriptor(), true, {{0xFF00, 0x01, 65, 65, 0}}},
      {"extended usage carries its own page",
       {0x0B, 0x92, 0x00, 0x1C, 0xFF, 0xA1, 0x01, 0x85, 0x04, 0x75, 0x08, 0x95, 0x03, 0xB1, 0x02,
        0xC0},
       true, {{0xFF1C, 0x92, 0, 0, 4}}},
      {"push/pop restores the page across collections",
       {0x05, 0x0C, 0xA4, 0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0xC0, 0xB4, 0x09, 0x01, 0xA1, 0x01,
        0xC0},
       true, {{0x01, 0x02, 0, 0, 0}, {0x0C, 0x01, 0, 0, 0}}},
      {"local usage cleared after each main item",
       {0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0xC0, 0xA1, 0x01, 0xC0}, true,
       {{0x0C, 0x01, 0, 0, 0}, {0x0C, 0x00, 0, 0, 0}}},
      {"long item skipped, nested collections summed per report ID",
       {0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x01, 0xA1, 0x00,
        0x75, 0x01, 0x95, 0x03, 0x81, 0x02, 0x95, 0x05, 0x81, 0x01, 0xC0, 0x85, 0x02, 0x75, 0x08,
        0x95, 0x04, 0x81, 0x02, 0xC0},
       true, {{0x01, 0x02, 5, 0, 0}}},
      {"empty descriptor has no collections", {}, true, {}},
      {"item cut off", {0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x95}, false, {}},
      {"long item cut off", {0xFE, 0x05, 0x10, 0x01}, false, {}},
      {"collection never closed", {0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01}, false, {}},
      {"end collection without collection", {0xC0}, false, {}},
      {"pop without push", {0xB4}, false, {}},
      {"report ID 0", {0x09, 0x01, 0xA1, 0x01, 0x85, 0x00, 0xC0}, false, {}},
  };
  // An ASSERT failure ends the whole test, so cases after a miscounted one are not checked until
  // it passes.
  for (const auto& c : cases) {
    std::vector<hid::TopLevelCollection> out;
    EXPECT_EQ(hid::ParseReportDescriptor(c.descriptor.data(), c.descriptor.size(), &out), c.ok)
        << c.name;
    // The header says report 4 carries 63 bytes; the expected 64 for the fourth command collection
    // counts the report ID byte in front of the data.
    ASSERT_EQ(out.size(), c.collections.size()) << c.name;
    for (size_t i = 0; i < out.size(); ++i) {
      // The five numbers are packed into one array so a single comparison reports every differing
      // length with the case name and collection index.
      std::array<uint16_t, 5> got = {out[i].usagePage, out[i].usage, out[i].inputReportByteLength,
                                     out[i].outputReportByteLength,
                                     out[i].featureReportByteLength};
      EXPECT_EQ(got, c.collections[i]) << c.name << " collection " << i;
    }
  }
}

// Indices 2 and 3 are the third and fourth collections, the consumer and vendor ones from the
// header's description, each listing only its own report ID.
TEST(ReportDescriptor, CollectsReportIdsPerCollection) {
  const Bytes d = test::CommandInterfaceDescriptor();
  std::vector<hid::TopLevelCollection> out;
  ASSERT_TRUE(hid::ParseReportDescriptor(d.data(), d.size(), &out));
  ASSERT_EQ(out.size(), 4u);
  EXPECT_THAT(out[2].inputReportIds, ElementsAre(3));
  EXPECT_THAT(out[3].inputReportIds, ElementsAre(4));
  EXPECT_THAT(out[3].outputReportIds, ElementsAre(4));
  EXPECT_TRUE(out[3].featureReportIds.empty());
}

// Input fields are expected in descriptor order, not grouped by report ID, each with its bit place
// inside its own report.
TEST(ReportDescriptor, InputFieldsWithTheirPlacesPerReportId) {
  // clang-format off
  const Bytes d = {
      0x05, 0x01, 0x09, 0x02, 0xA1, 0x01,  // Generic Desktop, Mouse, Collection
      0x85, 0x01,                          //   Report ID 1
      0x05, 0x09, 0x19, 0x01, 0x29, 0x03,  //   Buttons 1-3
      0x75, 0x01, 0x95, 0x03, 0x81, 0x02,  //   3 x 1 bit, data variable: bits 0-2 of report 1
      0x95, 0x05, 0x81, 0x01,              //   5 x 1 bit constant: bits 3-7
      0x85, 0x02,                          //   Report ID 2
      0x0B, 0x01, 0x00, 0x0C, 0x00,        //   Usage (Consumer 0x01), page in the usage
      0x75, 0x10, 0x95, 0x01, 0x81, 0x02,  //   16 bits at bit 0 of report 2
      0x91, 0x02,                          //   an output field, not listed
      0x85, 0x01,                          //   Report ID 1 again
      0x05, 0x01, 0x09, 0x30,              //   Generic Desktop, X
      0x75, 0x08, 0x95, 0x02, 0x81, 0x06,  //   2 x 8 bits relative: bits 8-23 of report 1
      0xC0,
      0x06, 0x1C, 0xFF, 0x09, 0x92, 0xA1, 0x01,  // a second collection starts its own list
      0x85, 0x04, 0x09, 0x01,                    //   Report ID 4, Usage 1
      0x95, 0x3F, 0x81, 0x02,                    //   63 bytes: the size of 8 bits carries over
      0xC0};
  // clang-format on
  std::vector<hid::TopLevelCollection> out;
  // The second collection must start a new field list rather than append to the first.
  ASSERT_TRUE(hid::ParseReportDescriptor(d.data(), d.size(), &out));
  ASSERT_EQ(out.size(), 2u);
  // reportId, bitOffset, bitSize, count, flags, usagePage, usage
  const std::vector<hid::InputField> first = {
      {1, 0, 1, 3, 0x02, 0x09, 0x01},
      {1, 3, 1, 5, 0x01, 0x09, 0x00},
      {2, 0, 16, 1, 0x02, 0x0C, 0x01},
      {1, 8, 8, 2, 0x06, 0x01, 0x30},
  };
  // Bit offsets are kept per report ID: report 1's X field comes after report 2's field yet starts
  // at bit 8, right after report 1's eight button and padding bits; report 2's field starts at bit
  // 0.
  EXPECT_EQ(out[0].inputFields, first);
  // Report 4 starts at bit 0 in the new collection, and its size of 8 bits is the one set in the
  // first collection.
  EXPECT_EQ(out[1].inputFields, (std::vector<hid::InputField>{{4, 0, 8, 63, 0x02, 0xFF1C, 0x01}}));
}

// Cutting the 4-collection descriptor anywhere must never give a partial collection list that
// claims to be whole.
TEST(ReportDescriptor, EveryTruncationOfARealDescriptorIsSafe) {
  // Each prefix either parses into fewer collections or is refused; never more.
  const Bytes d = test::CommandInterfaceDescriptor();
  // n stops one short of the full size, so the complete descriptor is not parsed here; n = 0 is
  // the empty descriptor, which the table above accepts with no collections.
  for (size_t n = 0; n < d.size(); ++n) {
    std::vector<hid::TopLevelCollection> out;
    // A prefix that parses must yield fewer than 4 collections; a refused prefix must leave the
    // output empty.
    if (hid::ParseReportDescriptor(d.data(), n, &out)) EXPECT_LT(out.size(), 4u) << n;
    else EXPECT_TRUE(out.empty()) << n;
  }
}

// ---------------------------------------------------------------- identity

TEST(PathIdentity, ParsesTokensCaseInsensitively) {
  // Each case pairs a raw path with the four numbers expected from it.
  struct Case {
    const char* path;
    PathIdentity want;
  };
  // Digits are read as hex in either case, a missing or unreadable token gives 0, and the
  // backslash path has no "&col" token, so its collection is 0.
  const Case cases[] = {
      {"hid#vid_320f&pid_221c&mi_01&col04#0003:320F:221C.0005#/dev/hidraw5", {0x320F, 0x221C, 1, 4}},
      {"\\\\?\\HID#VID_0C76&PID_1630&MI_03#7&1&0&0000#{4d1e55b2}", {0x0C76, 0x1630, 3, 0}},
      {"hid#vid_320f&pid_5089&mi_01&col0A#x", {0x320F, 0x5089, 1, 10}},
      {"no tokens at all", {0, 0, 0, 0}},
      {"hid#vid_&pid_zz", {0, 0, 0, 0}},
      {"hid#vid_12345678&pid_1", {0x5678, 1, 0, 0}},  // low 16 bits of a long number
      {"hid#mi_01&col02", {0, 0, 0, 2}},              // "&mi_" needs its ampersand
  };
  // Each path is parsed on its own, so a token missed in one case cannot leak a value into the
  // next.
  for (const auto& c : cases) {
    PathIdentity id = ParsePathIdentity(c.path);
    EXPECT_EQ(id.vendorId, c.want.vendorId) << c.path;
    EXPECT_EQ(id.productId, c.want.productId) << c.path;
    EXPECT_EQ(id.interfaceNumber, c.want.interfaceNumber) << c.path;
    EXPECT_EQ(id.collectionNumber, c.want.collectionNumber) << c.path;
  }
}

// The path joins vendor, product, interface and collection tokens with the HID instance and the
// node, and splitting must recover the last two.
TEST(CollectionPath, CarriesAllFourTokensAndSplitsBack) {
  hid::NodeInfo node;
  node.vendorId = 0x320F;
  node.productId = 0x221C;
  node.interfaceNumber = 1;
  node.instance = "0003:320F:221C.0005";
  node.node = "/dev/hidraw5";
  const std::string path = hid::MakeCollectionPath(node, 4);
  // Vendor and product become lower-case four-digit hex, while the instance keeps its upper case.
  EXPECT_EQ(path, "hid#vid_320f&pid_221c&mi_01&col04#0003:320F:221C.0005#/dev/hidraw5");
  std::string instance, devNode;
  ASSERT_TRUE(hid::SplitCollectionPath(path, &instance, &devNode));
  EXPECT_EQ(instance, "0003:320F:221C.0005");
  EXPECT_EQ(devNode, "/dev/hidraw5");
  // A path with only two '#' separators is expected to be refused.
  EXPECT_FALSE(hid::SplitCollectionPath("hid#vid_1#/dev/x", &instance, &devNode));
  // Three separators are not enough here; a path not beginning with "hid" is expected to be
  // refused.
  EXPECT_FALSE(hid::SplitCollectionPath("usb#a#b#c", &instance, &devNode));
}

// ---------------------------------------------------------------- enumeration

TEST(Enumeration, ListsCollectionsOfEveryNodeInNumericOrder) {
  // Nodes are plugged out of order, and 10 must come after 9 and 2, which a plain string sort of
  // "hidraw10" would not give.
  FakeHidTree tree;
  tree.Plug({.number = 10, .product = 0x221C, .interfaceNumber = 1, .hidSequence = 3});
  tree.Plug({.number = 2, .product = 0x221C, .interfaceNumber = 0,
             .descriptor = test::DecoyDescriptor(), .hidSequence = 2});
  // With no interface file, interface 3 must come from HID_PHYS alone.
  tree.Plug({.number = 9, .vendor = 0x0C76, .product = 0x1630, .interfaceNumber = 3,
             .descriptor = test::HeadsetDescriptor(), .hidSequence = 4,
             .writeInterfaceFile = false});
  // A node with one collection gets col00 (decoy and headset), while the four-collection node
  // numbers its collections col01 to col04.
  hid::Enumerator e(tree.roots());
  std::vector<std::string> paths;
  ASSERT_TRUE(e.Enumerate(&paths));
  // The node part of each path comes from the fake tree's dev root, not from /dev.
  const std::string dev = tree.roots().dev;
  EXPECT_THAT(paths,
              ElementsAre("hid#vid_320f&pid_221c&mi_00&col00#0003:320F:221C.0002#" + dev + "/hidraw2",
                          "hid#vid_0c76&pid_1630&mi_03&col00#0003:0C76:1630.0004#" + dev + "/hidraw9",
                          "hid#vid_320f&pid_221c&mi_01&col01#0003:320F:221C.0003#" + dev + "/hidraw10",
                          "hid#vid_320f&pid_221c&mi_01&col02#0003:320F:221C.0003#" + dev + "/hidraw10",
                          "hid#vid_320f&pid_221c&mi_01&col03#0003:320F:221C.0003#" + dev + "/hidraw10",
                          "hid#vid_320f&pid_221c&mi_01&col04#0003:320F:221C.0003#" + dev + "/hidraw10"));
}

// A missing class folder counts as success with no devices, not as a failure.
TEST(Enumeration, MissingClassFolderIsNoDevicesAndBrokenNodesAreSkipped) {
  test::ScratchDir empty;
  hid::Enumerator none({(empty.path() / "sys").string(), (empty.path() / "dev").string()});
  // Seeded with a stale entry to show that Enumerate clears its output before filling it.
  std::vector<std::string> paths = {"stale"};
  EXPECT_TRUE(none.Enumerate(&paths));
  EXPECT_TRUE(paths.empty());

  FakeHidTree tree;
  Bytes truncated = test::CommandInterfaceDescriptor();
  // Twenty bytes cut the command descriptor mid-way, so node 1 cannot be described and must be
  // left out while listing still succeeds.
  truncated.resize(20);
  tree.Plug({.number = 1, .descriptor = truncated});
  tree.Plug({.number = 3, .interfaceNumber = 0, .descriptor = test::DecoyDescriptor()});
  hid::Enumerator e(tree.roots());
  ASSERT_TRUE(e.Enumerate(&paths));
  ASSERT_EQ(paths.size(), 1u);
  // Only the decoy on node 3 survives.
  EXPECT_NE(paths[0].find("/hidraw3"), std::string::npos);
}

// The path must follow a device through unplug and replug even when the node number is reused.
TEST(Enumeration, FollowsUnplugAndReplugWithAReusedNodeNumber) {
  FakeHidTree tree;
  tree.Plug({.number = 0, .interfaceNumber = 0, .descriptor = test::DecoyDescriptor(),
             .hidSequence = 1});
  hid::Enumerator e(tree.roots());
  std::vector<std::string> first, second;
  ASSERT_TRUE(e.Enumerate(&first));
  ASSERT_EQ(first.size(), 1u);
  // Presence is checked against the tree's roots, not against the enumerator.
  EXPECT_TRUE(hid::PathPresent(tree.roots(), first[0]));

  tree.Unplug(0);
  // Unplugging must make the old path absent at once, before any new listing.
  EXPECT_FALSE(hid::PathPresent(tree.roots(), first[0]));
  ASSERT_TRUE(e.Enumerate(&second));
  EXPECT_TRUE(second.empty());

  // Same node number, new HID instance: the old path stays gone.
  tree.Plug({.number = 0, .product = 0x1004, .interfaceNumber = 0,
             .descriptor = test::DecoyDescriptor(), .hidSequence = 7});
  ASSERT_TRUE(e.Enumerate(&second));
  ASSERT_EQ(second.size(), 1u);
  // The product and the HID sequence both differ, so the instance part of the path changes too.
  EXPECT_NE(second[0], first[0]);
  EXPECT_NE(second[0].find("pid_1004"), std::string::npos);
  // The old path must stay absent even though hidraw0 exists again.
  EXPECT_FALSE(hid::PathPresent(tree.roots(), first[0]));
  EXPECT_TRUE(hid::PathPresent(tree.roots(), second[0]));
}

TEST(Enumeration, ANodeRepluggedBetweenTwoListingsIsDescribedAfresh) {
  // The node's entry (and often its inode number) comes back for the next
  // device without a listing in between: what was cached for the one before
  // (here a description that failed) must not hide the new device.
  FakeHidTree tree;
  hid::Enumerator e(tree.roots());
  Bytes truncated = test::CommandInterfaceDescriptor();
  truncated.resize(20);
  // Each round uses an even sequence for the broken plug and the next odd one for the good plug
  // (round 1: .0002 then .0003), so every plug is a new HID instance on the same node.
  for (int round = 1; round <= 5; ++round) {
    tree.Plug({.number = 2, .interfaceNumber = 0, .descriptor = truncated,
               .hidSequence = 2 * round});
    std::vector<std::string> paths;
    ASSERT_TRUE(e.Enumerate(&paths)) << "round " << round;
    EXPECT_TRUE(paths.empty()) << "round " << round << ": a broken descriptor gives no path";
    tree.Unplug(2);
    tree.Plug({.number = 2, .interfaceNumber = 0, .descriptor = test::DecoyDescriptor(),
               .hidSequence = 2 * round + 1});
    ASSERT_TRUE(e.Enumerate(&paths)) << "round " << round;
    ASSERT_EQ(paths.size(), 1u) << "round " << round << ": the new device behind the same node";
    EXPECT_TRUE(hid::PathPresent(tree.roots(), paths[0])) << "round " << round;
    tree.Unplug(2);
    // Listing after the unplug leaves the enumerator with no node before the next round plugs
    // hidraw2 again.
    ASSERT_TRUE(e.Enumerate(&paths)) << "round " << round;
  }
}

TEST(Enumeration, RefusesPathsOverTheLimit) {
  // A device root deep enough to push the path past 259 characters.
  FakeHidTree tree;
  hid::Roots roots = tree.roots();
  // 240 characters of folder name plus the rest of the path pass the 259-character limit.
  const std::string deep = roots.dev + "/" + std::string(240, 'd');
  std::filesystem::create_directories(deep);
  // The node is plugged into the tree's normal dev folder; only the enumerator below is given the
  // deep root.
  tree.Plug({.number = 4, .interfaceNumber = 0, .descriptor = test::DecoyDescriptor()});
  roots.dev = deep;
  hid::Enumerator e(roots);
  std::vector<std::string> paths;
  ASSERT_TRUE(e.Enumerate(&paths));
  // Listing still succeeds, but the overlong path is left out.
  EXPECT_TRUE(paths.empty());

  // A hand-made path over the limit must also be refused by OpenCollection.
  HidCollection record(tree.roots());
  std::string longPath = "hid#vid_320f&pid_221c&mi_00&col00#0003:320F:221C.0001#" +
                         tree.roots().dev + "/" + std::string(250, 'x');
  EXPECT_FALSE(record.OpenCollection(longPath, true, true, true, false));
}

// ---------------------------------------------------------------- open and transfer

class OpenedCollection : public ::testing::Test {
 protected:
  // The peer answers every request with one reply made by ReplyTo: status 0 and no payload.
  void SetUp() override {
    tree_.Plug({.number = 5, .bcdDevice = 0x0207}, [](const Bytes& request) {
      return std::vector<Bytes>{test::ReplyTo(request)};
    });
    hid::Enumerator e(tree_.roots());
    ASSERT_TRUE(e.Enumerate(&paths_));
    // The default descriptor has four collections, so paths_[2] is col03 (consumer) and paths_[3]
    // is col04 (vendor).
    ASSERT_EQ(paths_.size(), 4u);
  }
  FakeHidTree tree_;
  std::vector<std::string> paths_;
};

// The version number is expected to be taken from bcdDevice, 0x0207 here.
TEST_F(OpenedCollection, DescribesTheCollectionFromSysfs) {
  HidCollection c(tree_.roots());
  ASSERT_TRUE(c.OpenCollection(paths_[3], true, true, true, false));
  EXPECT_TRUE(c.IsOpen());
  EXPECT_EQ(c.attributes().vendorId, 0x320F);
  EXPECT_EQ(c.attributes().productId, 0x221C);
  EXPECT_EQ(c.attributes().versionNumber, 0x0207);
  EXPECT_EQ(c.caps().usagePage, 0xFF1C);
  EXPECT_EQ(c.caps().usage, 0x92);
  EXPECT_EQ(c.caps().inputReportByteLength, 64);
  EXPECT_EQ(c.caps().outputReportByteLength, 64);
  EXPECT_EQ(c.interfaceNumber(), 1);
  EXPECT_EQ(c.collectionNumber(), 4);

  // Described without access: the node is not connected.
  HidCollection probe(tree_.roots());
  // With the first two flags false the record is described from sysfs but does not connect to the
  // node.
  ASSERT_TRUE(probe.OpenCollection(paths_[2], false, false, true, false));
  EXPECT_FALSE(probe.IsOpen());
  EXPECT_EQ(probe.caps().usagePage, 0x0C);
}

TEST_F(OpenedCollection, RefusesStaleUnknownAndMismatchedPaths) {
  HidCollection c(tree_.roots());
  // col05 does not exist on this node.
  std::string wrongCollection = paths_[3];
  wrongCollection.replace(wrongCollection.find("col04"), 5, "col05");
  // The fixture's node uses sequence 1, so the instance ends in .0001; .0009 names an instance
  // that is not there.
  std::string wrongInstance = paths_[3];
  wrongInstance.replace(wrongInstance.find(".0001"), 5, ".0009");
  for (const std::string& bad : {wrongCollection, wrongInstance, std::string("garbage"),
                                 std::string("hid#a#b#") + tree_.roots().dev + "/hidraw77"}) {
    EXPECT_FALSE(c.OpenCollection(bad, true, true, true, false)) << bad;
    // A refused open must leave the record closed.
    EXPECT_FALSE(c.IsOpen());
  }
}

TEST_F(OpenedCollection, ReadsOnlyItsOwnReportsAndSeesTheDeviceGoAtOnce) {
  HidCollection command(tree_.roots());
  HidCollection companion(tree_.roots());
  ASSERT_TRUE(command.OpenCollection(paths_[3], true, true, true, false));
  ASSERT_TRUE(companion.OpenCollection(paths_[2], true, false, true, false));
  while (tree_.Peer(5)->Connections() < 2) std::this_thread::yield();

  // Report 3 belongs to the consumer collection; 64 bytes include the ID byte.
  Bytes notification(64, 0);
  notification[0] = 3;
  notification[1] = 0x42;
  // Broadcast reaches both connections, as an input report reaches every reader of a hidraw node.
  tree_.Peer(5)->Broadcast(notification);
  Bytes request(64, 0);
  request[0] = 4;
  request[3] = 0x01;
  // WriteReport returns 1 once the report has gone out.
  ASSERT_EQ(command.WriteReport(request.data(), 64, 10000), 1);

  uint8_t buffer[64];
  size_t got = 0;
  // The broadcast report 3 arrived first, but the command record must pass over it and return the
  // reply to its own report ID 4.
  ASSERT_EQ(command.ReadReport(buffer, 64, 10000, &got), 1);
  EXPECT_EQ(got, 64u);
  EXPECT_EQ(buffer[0], 4);  // the notification was skipped
  // The companion still gets report 3, so skipping it on the command record did not take it from
  // the other connection.
  ASSERT_EQ(companion.ReadReport(buffer, 64, 10000, &got), 1);
  EXPECT_EQ(buffer[0], 3);
  EXPECT_EQ(buffer[1], 0x42);

  // Nothing more for the companion: time-out.
  EXPECT_EQ(companion.ReadReport(buffer, 64, 20, &got), 0);

  // Unplugged while a read waits: it ends at once, not after the time-out.
  // The time-out is longer than ctest lets the test run, so a read that
  // waited for it would fail the test without a timing assertion.
  std::thread unplug([&] {
    // The read below has started waiting by the time the node goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    tree_.Unplug(5);
  });
  // The read must return 0 at once when the device goes; waiting 600000 ms would outlast the
  // test's time limit.
  EXPECT_EQ(command.ReadReport(buffer, 64, 600000, &got), 0);
  unplug.join();
  // A write to the unplugged node fails with 0 rather than waiting.
  EXPECT_EQ(command.WriteReport(request.data(), 64, 600000), 0);
}

TEST_F(OpenedCollection, CloseCancelsAReadWaitingOnAnotherThread) {
  HidCollection c(tree_.roots());
  ASSERT_TRUE(c.OpenCollection(paths_[3], true, true, true, false));
  // Atomic because the reader thread writes it and the main thread reads it after join.
  std::atomic<int> result{-1};
  std::thread reader([&] {
    uint8_t buffer[64];
    result = c.ReadReport(buffer, 64, 600000);  // longer than ctest lets a test run
  });
  // Gives the reader time to be waiting inside ReadReport before the close.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // Closing from this thread must wake the blocked read, which then returns 0.
  c.CloseCollection();
  reader.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_FALSE(c.IsOpen());
  // The record can be opened again and works.
  ASSERT_TRUE(c.OpenCollection(paths_[3], true, true, true, false));
  Bytes request(64, 0);
  request[0] = 4;
  request[3] = 7;
  // The fake peer echoes this request through ReplyTo, which keeps the command byte.
  ASSERT_EQ(c.WriteReport(request.data(), 64, 10000), 1);
  uint8_t buffer[64];
  ASSERT_EQ(c.ReadReport(buffer, 64, 10000), 1);
  // Byte 3 comes back as sent, showing the reply belongs to this request.
  EXPECT_EQ(buffer[3], 7);
}

// Two failed opens for lack of permission must produce only one "no permission" trace line.
TEST(OpenCollection, ReportsMissingPermissionOnceInTheTrace) {
  FakeHidTree tree;
  tree.Plug({.number = 6, .interfaceNumber = 0, .descriptor = test::DecoyDescriptor()});
  // Group and others get read and search rights on the scratch folder, so the unprivileged user
  // can still reach the sysfs entries and the node.
  std::filesystem::permissions(tree.root(), std::filesystem::perms::owner_all |
                                                std::filesystem::perms::group_read |
                                                std::filesystem::perms::group_exec |
                                                std::filesystem::perms::others_read |
                                                std::filesystem::perms::others_exec);
  // A character-device stand-in the user may not open: a file without rights.
  const std::string node = tree.roots().dev + "/hidraw6";
  // The socket is replaced by a plain empty file with mode 0, which only root could open.
  std::filesystem::remove(node);
  { std::FILE* f = std::fopen(node.c_str(), "w"); std::fclose(f); }
  ::chmod(node.c_str(), 0);
  std::vector<std::string> lines;
  {
    test::AsUnprivilegedUser nobody;  // root is not stopped by permissions
    ASSERT_TRUE(nobody.Ok());
    // Trace lines are collected from here until the sink is reset.
    SetTraceSink([&](std::string_view, std::string_view line) { lines.emplace_back(line); });
    hid::Enumerator e(tree.roots());
    std::vector<std::string> paths;
    const bool listed = e.Enumerate(&paths);
    HidCollection c(tree.roots());
    // The first open is tried only if listing found exactly the one node, so a failed listing
    // cannot index an empty vector.
    const bool first = listed && paths.size() == 1 && c.OpenCollection(paths[0], true, true, true, false);
    const bool second = listed && paths.size() == 1 && c.OpenCollection(paths[0], true, true, true, false);
    // The sink is reset before the ASSERTs below, so an early return cannot leave it writing into
    // lines after the test ends.
    SetTraceSink(nullptr);
    ASSERT_TRUE(listed);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
  }
  // The permission problem is kept as a global flag after the trace sink is gone.
  EXPECT_TRUE(hid::PermissionProblemSeen());
  int mentions = 0;
  for (const auto& l : lines) mentions += l.find("no permission") != std::string::npos;
  // Both opens failed, but the message must appear exactly once.
  EXPECT_EQ(mentions, 1);
}

}  // namespace
}  // namespace korvath
