/*
 * Checks the registered message names: each listed name maps to an identifier in 0xC000 to 0xFFFF.
 * It gets the same identifier from a string_view as from a std::string, and NamedMessageName maps
 * it back to the name. No two listed names share an identifier. A second test counts which
 * identifiers other programs may deliver.
 */
#include "common/messages.h"

#include <gtest/gtest.h>

#include <set>

namespace korvath {
namespace {

TEST(NamedMessages, OneIdentifierPerNameInTheRegisteredRange) {
  std::set<MessageId> seen;
  for (std::string_view name : {msgname::kGamingDevice, msgname::kGuid1UpdateStatus, msgname::kGuid5AudioLight,
                                msgname::kHookKeySingleKey, msgname::kMouseRButtonDown, msgname::kGameDeath}) {
    MessageId id = NamedMessage(name);
    EXPECT_GE(id, 0xC000u) << name;
    EXPECT_LE(id, 0xFFFFu) << name;
    EXPECT_EQ(NamedMessage(std::string(name)), id) << "same name, same identifier";
    EXPECT_EQ(NamedMessageName(id), name);
    // insert().second is false for a repeat, so two listed names sharing one identifier fail here.
    EXPECT_TRUE(seen.insert(id).second) << name;
  }
  // A string that is not a registered name gives 0, even when it closely resembles one.
  EXPECT_EQ(NamedMessage("{4695579F-999A-41d4-9FAF-EFFCE93EBF19}"), 0u) << "GUID 5 ends in EBE19";
  EXPECT_EQ(NamedMessage(""), 0u);
  EXPECT_EQ(NamedMessageName(0x0C12), "");
}

TEST(NamedMessages, OtherProgramsMayDeliverTheGuardGuidsOneTwoFourAndTheHookMessages) {
  int accepted = 0;
  // Every identifier from 0xC000 to 0xC0FF is asked, so the total also catches an accepted
  // identifier that no listed name produced.
  for (MessageId id = 0xC000; id < 0xC100; ++id)
    if (IsAcceptedFromOtherPrograms(id)) ++accepted;
  // "Gaming device", GUIDs 1, 2, 4 and the nineteen distinct hook names (one is
  // registered twice, so twenty registrations share nineteen identifiers).
  EXPECT_EQ(accepted, 4 + 19);
  // Both of these are registered names that the filter refuses, while a mouse move is let through.
  EXPECT_FALSE(IsAcceptedFromOtherPrograms(NamedMessage(msgname::kGuid3LightControlRequest)));
  EXPECT_FALSE(IsAcceptedFromOtherPrograms(NamedMessage(msgname::kGameStart)));
  EXPECT_TRUE(IsAcceptedFromOtherPrograms(NamedMessage(msgname::kMouseMove)));
}

}  // namespace
}  // namespace korvath
