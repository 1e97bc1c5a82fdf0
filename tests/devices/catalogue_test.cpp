#include "devices/catalogue.h"

#include <gtest/gtest.h>

namespace korvath {
namespace {

TEST(Catalogue, PartnerRowsPointAtEachOther) {
  const auto& rows = InterfaceTable();
  for (int i = 0; i < kInterfaceRowCount; ++i) {
    if (!rows[i].hasPartner) continue;
    const InterfaceEntry& partner = rows[rows[i].partnerRow];
    EXPECT_EQ(partner.partnerRow, i) << "row " << i;
    EXPECT_EQ(partner.role, rows[i].role) << "row " << i;
    EXPECT_NE(partner.productId, rows[i].productId) << "row " << i;
  }
}

TEST(Catalogue, FindDeviceTypeRow) {
  struct Case {
    uint32_t vendor, product, kind, sub;
    int row;
  } cases[] = {
      {0x320F, 0x221C, 2, 0, 0},    {0x320F, 0x5089, 1, 0, 1},   {0x320F, 0x1004, 3, 0, 2},
      {0x0C76, 0x1630, 7, 0, 3},    {0x320F, 0x221C, 2, 0xFF, -1},  // companion role never matches
      {0x320F, 0x221D, 6, 0, -1},   // receiver products have no row of their own
      {0x320F, 0x5001, 9, 0, -1},   {0x320F, 0x221C, 1, 0, -1},  // wrong kind
      {0x320E, 0x221C, 2, 0, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindDeviceTypeRow(c.vendor, c.product, c.kind, c.sub), c.row)
        << std::hex << c.vendor << ":" << c.product << " kind " << c.kind << " sub " << c.sub;
}

TEST(Catalogue, FindInterfaceRow) {
  EXPECT_EQ(FindInterfaceRow(0x320F, 0x5089, 1, 0), 0);
  EXPECT_EQ(FindInterfaceRow(0x320F, 0x5089, 1, 0xFF), 1);
  EXPECT_EQ(FindInterfaceRow(0x320F, 0x221D, 6, 0xFF), 7);
  EXPECT_EQ(FindInterfaceRow(0x0C76, 0x1630, 7, 0), 10);
  EXPECT_EQ(FindInterfaceRow(0x0C76, 0x1630, 7, 0xFF), -1);
  EXPECT_EQ(FindInterfaceRow(0x320F, 0x221C, 6, 0), -1);
}

TEST(Catalogue, MatchingAFoundCollection) {
  const auto& rows = InterfaceTable();
  struct Case {
    uint16_t vendor, product, iface, col, page, usage;
    int row;  // first row that matches both stages, -1 for none
  } cases[] = {
      {0x320F, 0x221C, 1, 4, 0xFF1C, 0x92, 4},
      {0x320F, 0x221C, 1, 3, 0x000C, 0x01, 5},
      {0x320F, 0x221C, 2, 4, 0xFF1C, 0x92, -1},  // unexpected interface
      {0x320F, 0x221C, 1, 5, 0xFF1C, 0x92, -1},  // unexpected collection
      {0x320F, 0x221C, 1, 4, 0xFF00, 0x92, -1},  // other usage page
      {0x320F, 0x221C, 1, 4, 0xFF1C, 0x01, -1},  // other usage
      {0x0C76, 0x1630, 3, 0, 0x000C, 0x01, 10},  // no "&col" in the path: collection 0
      {0x0C76, 0x1630, 3, 1, 0x000C, 0x01, -1},
  };
  for (const Case& c : cases) {
    int found = -1;
    for (int i = 0; i < kInterfaceRowCount && found < 0; ++i)
      if (MatchesPathIdentity(rows[i], c.vendor, c.product, c.iface, c.col) &&
          MatchesCollection(rows[i], c.vendor, c.product, c.iface, c.col, c.page, c.usage))
        found = i;
    EXPECT_EQ(found, c.row) << std::hex << c.product << " mi " << c.iface << " col " << c.col
                            << " page " << c.page << " usage " << c.usage;
  }
  // Stage one alone ignores the usages.
  EXPECT_TRUE(MatchesPathIdentity(rows[4], 0x320F, 0x221C, 1, 4));
  EXPECT_FALSE(MatchesCollection(rows[4], 0x320F, 0x221C, 1, 4, 0x000C, 0x01));
}

TEST(Catalogue, PanelRowForInterface) {
  struct Case {
    int interfaceRow, panelRow;
  } cases[] = {
      {0, kKeyboardRow}, {1, -1},  // companion
      {2, -1},                     // keyboard receiver: attaches to the keyboard panel built at start
      {4, kMouseRow},    {6, kMouseRow},  // mouse through its receiver gets the mouse panel
      {7, -1},           {8, kMousePadRow}, {10, kHeadsetRow}, {-1, -1}, {11, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(PanelRowForInterface(c.interfaceRow), c.panelRow) << c.interfaceRow;
}

TEST(Catalogue, LayoutRowsFollowTypeRows) {
  EXPECT_STREQ(DeviceTypeTable()[kMouseRow].typeName, "mouse");
  EXPECT_STREQ(DeviceLayoutTable()[kMouseRow].deviceLayout, "XML\\DeviceXml\\mousedevice.xml");
  EXPECT_EQ(DeviceLayoutTable()[kMouseRow].showsPower, 1);
  EXPECT_EQ(DeviceLayoutTable()[kKeyboardRow].ledCount, 170);
  EXPECT_STREQ(DeviceLayoutTable()[kHeadsetRow].deviceLayout, "XML\\DeviceXml\\hs6533device.xml");
  EXPECT_EQ(UpdateCatalogue()[3].baseVersion, "V0.1.0.0");
}

// Every kind the catalogue's rows use has one traits row, and the traits
// agree with the rows: a receiver pairs with a cable form of its family, a
// device-type row's kind is a cable kind of that row's family.
TEST(Catalogue, EveryKindHasOneTraitsRowThatAgreesWithTheRows) {
  for (const InterfaceEntry& row : InterfaceTable()) {
    const KindTraits* traits = TraitsOfKind(row.kindCode);
    ASSERT_NE(traits, nullptr) << "kind " << row.kindCode;
    EXPECT_EQ(traits->kindCode, row.kindCode);
    if (!traits->viaReceiver || !row.hasPartner) continue;
    const KindTraits* partner = TraitsOfKind(InterfaceTable()[row.partnerRow].kindCode);
    ASSERT_NE(partner, nullptr) << "partner of kind " << row.kindCode;
    EXPECT_FALSE(partner->viaReceiver) << "kind " << row.kindCode;
    EXPECT_EQ(partner->family, traits->family) << "kind " << row.kindCode;
    EXPECT_STREQ(partner->elementName, traits->elementName) << "kind " << row.kindCode;
  }
  const DeviceFamily families[] = {DeviceFamily::kMouse, DeviceFamily::kKeyboard, DeviceFamily::kMousePad,
                                   DeviceFamily::kHeadset};
  for (int row = 0; row < kDeviceTypeRowCount; ++row) {
    const KindTraits* traits = TraitsOfKind(DeviceTypeTable()[row].kindCode);
    ASSERT_NE(traits, nullptr) << "type row " << row;
    EXPECT_FALSE(traits->viaReceiver) << "type row " << row;
    EXPECT_EQ(traits->family, families[row]) << "type row " << row;
  }
  for (const KindTraits& a : KindTraitsTable()) {
    for (const KindTraits& b : KindTraitsTable()) {
      if (&a != &b) {
        EXPECT_NE(a.kindCode, b.kindCode) << "kind " << a.kindCode << " twice";
      }
    }
  }
  EXPECT_EQ(TraitsOfKind(0), nullptr);
  EXPECT_EQ(TraitsOfKind(8), nullptr);
  EXPECT_EQ(FamilyOfKind(8, DeviceFamily::kHeadset), DeviceFamily::kHeadset);
}

// What the program does by kind: only the keyboard by cable takes 0x1C; the
// mouse and keyboard (either form) switch links and report presence.
TEST(Catalogue, KindTraitsTable) {
  const struct {
    uint16_t kind;
    bool receiver, switches, pcLighting, presence;
  } cases[] = {
      {kKindKeyboard, false, true, true, true},        {kKindMouse, false, true, false, true},
      {kKindMousePad, false, false, false, false},     {kKindMouseReceiver, true, true, false, true},
      {kKindHeadset, false, false, false, false},      {kKindKeyboardReceiver, true, true, false, true},
  };
  for (const auto& c : cases) {
    const KindTraits* traits = TraitsOfKind(c.kind);
    ASSERT_NE(traits, nullptr) << c.kind;
    EXPECT_EQ(traits->viaReceiver, c.receiver) << c.kind;
    EXPECT_EQ(traits->switchesLink, c.switches) << c.kind;
    EXPECT_EQ(traits->takesPcLightingCommand, c.pcLighting) << c.kind;
    EXPECT_EQ(traits->reportsPresence, c.presence) << c.kind;
  }
}

}  // namespace
}  // namespace korvath
