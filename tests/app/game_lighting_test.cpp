#include "app/game_lighting.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvath {
namespace {

struct FakeDevice : IGameLightingDevice {
  int EffectCount() const override { return 10; }
  void ClearSyncFlag() override { sync = false; }
  void SelectPanelEffect(int mode) override { panel.push_back(mode); }
  LightRecord ReadLightRecord() override { return record; }
  void StoreAndApplyLight(const LightRecord& r) override {
    record = r;
    stored.push_back(r.mode);
  }
  bool sync = true;
  LightRecord record;
  std::vector<int> panel;
  std::vector<int> stored;  // mode of every record stored and applied
};

// The timer of the host: the test lets it fire when the delay is up.
struct FakeHost : IGameLightingHost {
  IGameLightingDevice* SelectedDevice() override { return selected; }
  void StartRestoreTimer(unsigned id, unsigned milliseconds) override {
    timers.push_back({id, milliseconds});
    running = true;
  }
  void Fire(CGameLighting& lighting) {
    ASSERT_TRUE(running);
    running = false;  // once
    lighting.OnRestoreTimer();
  }
  IGameLightingDevice* selected = nullptr;
  std::vector<std::pair<unsigned, unsigned>> timers;
  bool running = false;
};

const MessageId kStart = NamedMessage(msgname::kGameStart);
const MessageId kKill = NamedMessage(msgname::kGameKill);

class GameLighting : public testing::Test {
 protected:
  void SetUp() override {
    mouse.record.mode = 3;     // the user's effect
    mouse.record.oldMode = 8;  // whatever an earlier session left there
    host.selected = &mouse;
  }
  FakeDevice mouse;
  FakeHost host;
  CGameLighting lighting{host, 20};
};

TEST_F(GameLighting, GameEffectsThenTheRestoreBringTheUsersEffectBack) {
  ASSERT_EQ(lighting.OnGameMessage(kStart, 1, 5), CGameLighting::Result::kApplied);
  EXPECT_FALSE(mouse.sync);
  EXPECT_EQ(mouse.panel, std::vector<int>{5});
  EXPECT_EQ(mouse.record.mode, 5);
  EXPECT_EQ(mouse.record.oldMode, 3) << "the user's effect is kept before the game effect replaces it";
  EXPECT_EQ(host.timers, (std::vector<std::pair<unsigned, unsigned>>{{1066, 20}}));

  // A second event before the restore must not take the game effect for the user's.
  ASSERT_EQ(lighting.OnGameMessage(kKill, 2, 6), CGameLighting::Result::kApplied);
  EXPECT_EQ(mouse.record.mode, 6);
  EXPECT_EQ(mouse.record.oldMode, 3);
  EXPECT_EQ(host.timers.size(), 2u) << "each event restarts the delay";

  mouse.sync = true;
  host.Fire(lighting);
  EXPECT_EQ(mouse.record.mode, 3);
  EXPECT_EQ(mouse.stored, (std::vector<int>{5, 6, 3})) << "the user's effect is stored and applied again";
  EXPECT_EQ(mouse.panel.back(), 3);
  EXPECT_FALSE(mouse.sync);
  EXPECT_FALSE(lighting.IsRestorePending());

  // The next game starts from the user's effect again.
  mouse.record.mode = 4;
  lighting.OnGameMessage(kStart, 1, 7);
  host.Fire(lighting);
  EXPECT_EQ(mouse.record.mode, 4);
}

TEST_F(GameLighting, PanelOnlyEventLeavesTheEffectAndTheRestoreShowsItAgain) {
  ASSERT_EQ(lighting.OnGameMessage(kStart, 0, 5), CGameLighting::Result::kApplied);
  EXPECT_EQ(mouse.panel, std::vector<int>{5});
  EXPECT_EQ(mouse.record.mode, 3);
  host.Fire(lighting);
  EXPECT_EQ(mouse.record.mode, 3) << "a stale oldMode is not taken for the user's effect";
  EXPECT_EQ(mouse.panel.back(), 3);
}

TEST_F(GameLighting, TheRestoreGoesToTheDeviceThatShowedTheGame) {
  FakeDevice keyboard;
  keyboard.record.mode = 1;
  keyboard.record.oldMode = 9;
  lighting.OnGameMessage(kStart, 1, 5);
  host.selected = &keyboard;  // the user picks another device meanwhile
  host.Fire(lighting);
  EXPECT_EQ(mouse.record.mode, 3);
  EXPECT_EQ(keyboard.record.mode, 1);
  EXPECT_TRUE(keyboard.stored.empty());
}

// A flood of the same event: the effect is stored and applied once, every
// event restarts the restore timer, and a different effect applies again.
TEST_F(GameLighting, RepeatedEventsOfTheShowingEffectOnlyRestartTheTimer) {
  ASSERT_EQ(lighting.OnGameMessage(kStart, 1, 5), CGameLighting::Result::kApplied);
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(lighting.OnGameMessage(kKill, 1, 5), CGameLighting::Result::kRestarted) << i;
  EXPECT_EQ(mouse.stored, std::vector<int>{5}) << "one profile and device write for the flood";
  EXPECT_EQ(host.timers.size(), 101u) << "each event restarts the delay";
  // The same effect on the panel only is something else to show.
  EXPECT_EQ(lighting.OnGameMessage(kStart, 0, 5), CGameLighting::Result::kApplied);
  EXPECT_EQ(lighting.OnGameMessage(kStart, 2, 6), CGameLighting::Result::kApplied);
  EXPECT_EQ(lighting.OnGameMessage(kStart, 1, 6), CGameLighting::Result::kRestarted) << "actions 1 and 2 alike";
  EXPECT_EQ(mouse.stored, (std::vector<int>{5, 5, 6}));
  host.Fire(lighting);
  EXPECT_EQ(mouse.record.mode, 3);
  // After the restore the same effect is news again.
  EXPECT_EQ(lighting.OnGameMessage(kStart, 1, 6), CGameLighting::Result::kApplied);
  EXPECT_EQ(mouse.stored.back(), 6);
}

TEST_F(GameLighting, CheckAnswersWithoutDoingAnything) {
  EXPECT_EQ(lighting.Check(1, 9), CGameLighting::Result::kApplied);
  EXPECT_EQ(lighting.Check(3, 1), CGameLighting::Result::kBadAction);
  EXPECT_EQ(lighting.Check(0, 10), CGameLighting::Result::kBadMode);
  host.selected = nullptr;
  EXPECT_EQ(lighting.Check(1, 1), CGameLighting::Result::kNoDevice);
  EXPECT_TRUE(mouse.stored.empty());
  EXPECT_TRUE(host.timers.empty());
}

TEST_F(GameLighting, MessagesThatCannotApplyChangeNothing) {
  struct Case {
    bool device;
    uint32_t wParam;
    int32_t lParam;
    CGameLighting::Result result;
  };
  for (const Case& c : {Case{false, 1, 5, CGameLighting::Result::kNoDevice},
                        Case{true, 3, 5, CGameLighting::Result::kBadAction},
                        Case{true, 1, -1, CGameLighting::Result::kBadMode},
                        Case{true, 2, 10, CGameLighting::Result::kBadMode},
                        Case{true, 0, 1000, CGameLighting::Result::kBadMode}}) {
    host.selected = c.device ? &mouse : nullptr;
    EXPECT_EQ(lighting.OnGameMessage(kStart, c.wParam, c.lParam), c.result) << c.wParam << " " << c.lParam;
  }
  EXPECT_TRUE(mouse.panel.empty());
  EXPECT_TRUE(mouse.stored.empty());
  EXPECT_TRUE(mouse.sync);
  EXPECT_TRUE(host.timers.empty());
  EXPECT_FALSE(lighting.IsRestorePending());
}

}  // namespace
}  // namespace korvath
