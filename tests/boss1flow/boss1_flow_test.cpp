// Episode 1 on the synthetic program folder, in the game's own world: from
// the title through the weapon select into the episode, on to the boss at
// the end of the event table, and then either the fight (the ship flies to
// the weak part and shoots until the boss breaks into its second form and
// dies, leading to the dying line and the result) or the boss left alone
// until the limit time runs out and it fires the eraser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "actors/Lasers.h"
#include "bosses/Boss1.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SceneLoad.h"
#include "core/Settings.h"
#include "core/SettingsButtons.h"
#include "core/Unit1.h"
#include "core/WorldLinks.h"
#include "core/screens/Overlays.h"
#include "core/screens/Result.h"
#include "core/screens/ScreenWidgets.h"
#include "core/screens/Title.h"
#include "core/screens/Tutorial.h"
#include "core/screens/WeaponSelect.h"
#include "engine/graphics/BXTexture.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "platform/app/App.h"
#include "platform/base/Fs.h"
#include "platform/gfx/Gfx.h"
#include "platform/input/Input.h"
#include "tools/fixtures/ProgramFolder.h"
#include "tools/fixtures/TempDir.h"
#include "actors/PlayerShip.h"
#include "support/ProgramWorld.h"

namespace {

class Boss1Flow : public vltest::ProgramWorldTest {
 protected:
  void SetUp() override {
    ProgramWorldTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    savedName = PlayerName;
    // The program's own start-up: the main form makes the world with its
    // hooks (the episode-1 events, the scripts) in place.
    StartForm();
    // Draw now and then: the drawing of every object on the way is run.
    AfterStep = [this] {
      if (world->Frame % 16 == 0) world->Draw();
    };
  }
  void TearDown() override {
    ProgramWorldTest::TearDown();
    SetShieldHoldsForTesting(false);
    PlayerName = savedName;
  }

  // Title, menu, the gun ship, episode 1, its opening scene and countdown.
  void PlayEpisodeOne() {
    world->SceneRequest = RequestTitle;
    ASSERT_TRUE(StepUntil([&] { return Find<TTitle2>() != nullptr; }, 600));
    StepWith({}, 3);
    // A player with a name: "Game Start" leads through the tutorial (ended
    // by the shot key) to the weapon select.
    PlayerName = {10, 11, 12, 47, 47, 47, 47, 47};
    StepWith({'Z'});
    StepWith({}, 20);
    StepWith({'Z'});
    ASSERT_TRUE(StepUntil([&] { return Find<TTutorial>() != nullptr; }, 5));
    StepWith({}, 5);
    StepWith({'Z'});
    ASSERT_TRUE(StepUntil([&] { return Find<TWeaponSelect>() != nullptr; }, 600));
    StepWith({});
    StepWith({'Z'});
    ASSERT_EQ(world->WeaponType, 0);
    ASSERT_TRUE(StepUntil([&] { return world->Stage == 0 && !world->SceneLoadPending && world->Player; }, 600));
    // The opening scene asks for the countdown by itself.
    ASSERT_TRUE(StepUntil([&] { return world->Phase == PhasePlaying && !world->CutScene; }, 1200));
    // The ship stays alive: hits leave its shield alone. (The mothership
    // still needs its endless option.)
    SetShieldHoldsForTesting(true);
    InfiniteMotherShip = 1;
  }

  // Flies the ship toward (tx, ty) with the shot held (or not).
  void Steer(int tx, int ty, bool shoot) {
    plat::input::InjectReleaseAllKeys();
    if (shoot) plat::input::InjectKey('Z', true);
    if (TOBJ* p = world->Player.Get()) {
      if (p->X < tx - 6) plat::input::InjectKey(plat::app::VK_RIGHT, true);
      if (p->X > tx + 6) plat::input::InjectKey(plat::app::VK_LEFT, true);
      if (p->Y < ty - 6) plat::input::InjectKey(plat::app::VK_DOWN, true);
      if (p->Y > ty + 6) plat::input::InjectKey(plat::app::VK_UP, true);
    }
    world->Step();
    if (world->Frame % 16 == 0) world->Draw();
  }

  // The pilot of the waves: it keeps at the height of the nearest enemy
  // ahead (the one furthest left), shooting, 200 px behind it, and waits at
  // (160, 240) when none is on screen.
  void Chase() {
    const TOBJ* ship = world->Player.Get();
    const TOBJ* target = nullptr;
    for (int i = 0; i < world->Count(); ++i) {
      const TOBJ* o = world->GetObject(i);
      if (o->Dead || o->Group != GroupEnemy || o->X < 0 || o->X > 660 || o->Y < 0 || o->Y > 480) continue;
      if (ship && o->X < ship->X + 24) continue;
      if (!target || o->X < target->X) target = o;
    }
    if (!target) Steer(160, 240, true);
    else Steer(std::clamp(target->X - 200, 40, 300), std::clamp(target->Y, 32, 448), true);
  }

  // Flies the waves until the boss comes; checks the warning before it and
  // where and when it comes.
  TBoss* ReachTheBoss() {
    bool warned = false;
    int steps = 0;
    while (!Find<TBoss>() && steps < 6000) {
      Chase();
      ++steps;
      if (Find<TWarningGauge2>() && world->ScrollDistance > 20000) warned = true;
    }
    TBoss* boss = Find<TBoss>();
    if (!boss) {
      ADD_FAILURE() << "no boss after " << steps << " steps; phase " << world->Phase << " mothership " << world->MotherShipHP << " shield " << world->PlayerShield << " dist " << world->ScrollDistance;
      return nullptr;
    }
    EXPECT_TRUE(warned) << "no warning before the boss";
    // At the normal scroll speed about 100 s of the limit time are left, and
    // the boss comes in from beyond the right edge.
    EXPECT_GE(world->TimeLeft, 95000);
    EXPECT_LE(world->TimeLeft, 105000);
    EXPECT_GT(boss->X, 640);
    // Its picture is the episode file's bitmap 4: every part cuts an opaque
    // block of its own colour (the weak part red; parts 7 and 8, 13 and 14
    // share a rectangle), and the rod comes from the common effects.
    const TBitmap32* bmp = Stage1Bitmap4;
    if (!TexStage1Boss || !bmp || bmp->Width != 512 || bmp->Height != 512 || bmp->Pixels.size() < 512u * 512u) {
      ADD_FAILURE() << "the boss's picture is missing or not 512 x 512";
      return boss;
    }
    std::set<uint32_t> colours;
    for (int i = 0; i < 19; ++i) {
      const TSpriteEX& sp = *boss->Parts[size_t(i)]->Sprite;
      if (i == 17) {
        EXPECT_EQ(sp.FirstTexture(), TexEffects1);
        continue;
      }
      EXPECT_EQ(sp.FirstTexture(), TexStage1Boss) << "part " << i;
      // Just inside the block's border, away from its number.
      const int x = int(std::lround(std::min(sp.Patterns[0].U0, sp.Patterns[0].U1) * TexStage1Boss->TexWidth)) + 3;
      const int y = int(std::lround(std::min(sp.Patterns[0].V0, sp.Patterns[0].V1) * TexStage1Boss->TexHeight)) + 3;
      const uint32_t p = bmp->Pixels[size_t(y) * 512u + size_t(x)];
      EXPECT_EQ(p >> 24, 0xFFu) << "part " << i;
      if (i == 2) {
        EXPECT_EQ(p & 0xFFFFFFu, 0xFF1010u);
      }
      if (i != 8 && i != 14) colours.insert(p);
    }
    EXPECT_EQ(colours.size(), 16u) << "two parts share a colour";
    return boss;
  }

  TPlayerName savedName{};
};

TEST_F(Boss1Flow, TheShipBreaksTheBossIntoItsSecondFormAndKillsItAndTheResultFollows) {
  PlayEpisodeOne();
  TBoss* boss = ReachTheBoss();
  ASSERT_NE(boss, nullptr);
  const int32_t bossId = boss->Id;
  factoryLog.clear();
  // The ship keeps 220 px left of the weak part and shoots.
  std::set<int> variants, actions;
  std::set<std::string> weapons;
  int formChangeHP = -1, formChangeCounter = 1, steps = 0;
  bool dying = false;
  for (; steps < 8000 && !world->StageCleared; ++steps) {
    const int wx = int(boss->Parts[2]->Sprite->X), wy = int(boss->Parts[2]->Sprite->Y);
    Steer(std::max(40, wx - 220), wy, true);
    for (int i = 0; i < world->Count(); ++i) {
      const TOBJ* o = world->GetObject(i);
      if (o->Dead) continue;
      if (o->Name == "TFunnel") variants.insert(world->FunnelVariant);
      if (o->Name == "TZ05Missile" || o->Name == "TBossShot0" || o->Name == "THoming") weapons.insert(o->Name);
    }
    for (int a : {0, 1, 2, 3}) if (boss->State[size_t(a)] > 0) actions.insert(a);
    if (formChangeHP < 0 && boss->State[6] != 0) {
      formChangeHP = boss->HP;
      formChangeCounter = boss->FormCounter;
    }
  }
  ASSERT_TRUE(world->StageCleared) << "the boss still has " << boss->HP << " HP after " << steps << " steps";
  EXPECT_GT(world->TimeLeft, 0);
  // Its attacks: the pod's missiles, the turret, the homing volleys, the
  // fins and the charges, and all three funnel groups.
  EXPECT_EQ(weapons, (std::set<std::string>{"TBossShot0", "THoming", "TZ05Missile"}));
  EXPECT_EQ(actions, (std::set<int>{0, 1, 2, 3}));
  EXPECT_EQ(variants, (std::set<int>{0, 1, 2}));
  // 1500 through the weak part broke it into form 2 with about half its
  // hit points left (shots elsewhere take a little more).
  EXPECT_LT(formChangeCounter, 1);
  EXPECT_GT(formChangeCounter, -20);
  EXPECT_LE(formChangeHP, 1500);
  EXPECT_GT(formChangeHP, 1300);
  // The death: the dying line pauses the world, the funnels explode, the
  // boss sinks away, and the result screen follows.
  for (int i = 0; i < 20 && !dying; ++i) {
    dying = Find<TDying>() != nullptr;
    if (!dying) StepWith({});
  }
  EXPECT_TRUE(dying);
  ASSERT_TRUE(StepUntil([&] { return Find<TResult2>() != nullptr; }, 1500));
  EXPECT_TRUE(world->ResultShown);
  EXPECT_EQ(CountLive("TFunnel"), 0);
  bool bossGone = true;
  for (int i = 0; i < world->Count(); ++i)
    if (!world->GetObject(i)->Dead && world->GetObject(i)->Id == bossId && world->GetObject(i)->Name == "TBoss")
      bossGone = false;
  EXPECT_TRUE(bossGone);
  EXPECT_EQ(factoryLog, std::vector<std::string>{}) << "a class asked for by name was missing";
}

TEST_F(Boss1Flow, LeftAloneTheBossFiresTheEraserWhenTheLimitTimeRunsOut) {
  PlayEpisodeOne();
  TBoss* boss = ReachTheBoss();
  ASSERT_NE(boss, nullptr);
  // The ship waits low on the left without shooting (its last shots in
  // flight land first).
  for (int i = 0; i < 60; ++i) Steer(100, 420, false);
  const int32_t hp = boss->HP;
  bool timeOutStarted = false;
  int steps = 0;
  for (; steps < 7000 && !Find<TEraserCore>(); ++steps) {
    Steer(100, 420, false);
    if (boss->State[8] != 0 && !timeOutStarted) {
      timeOutStarted = true;
      EXPECT_LT(world->TimeLeft, 4000);
      EXPECT_GE(world->TimeLeft, 4000 - 17);
    }
  }
  ASSERT_NE(Find<TEraserCore>(), nullptr) << "no eraser after " << steps << " steps";
  EXPECT_TRUE(timeOutStarted);
  EXPECT_EQ(world->TimeLeft, 0);
  EXPECT_EQ(boss->State[8], 2);
  EXPECT_EQ(boss->HP, hp);
  EXPECT_FALSE(world->StageCleared);
  // The eraser sweeps the screen and ends the attempt.
  EXPECT_TRUE(StepUntil([&] { return world->Phase == PhaseGameOver; }, 600));
}

}  // namespace
