// The weapon select stepped with scripted input: the wraps of weapon and
// episode, the confirmation and the load 121 steps later, the way back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/screens/ScreenWidgets.h"
#include "core/screens/Title.h"
#include "core/screens/WeaponSelect.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "platform/app/App.h"
#include "tests/screens/screen_fixture.h"

namespace {

using vlscreens::ScreenTest;
using vltest::ProbeLog;
using vltest::ScopedRegistration;

// Portraits and the episode marker that log what the screen asks of them.
class TFakeBustShot : public TBustShotLink {
 public:
  // The portrait logs only its type requests and turns Hide and Show into the Shown flag; its
  // single blank part gives the screen a Parts[0] sprite whose X the tests read.
  TFakeBustShot(TOBJList* w, ProbeLog* log, int portrait) : TBustShotLink(w), Log(log), Portrait(portrait) {
    Name = "TBustShot";
    AddBlankPart(0, 640, 0, 480, 448, 10001, 1);
    PartCount = 1;
  }
  // Logged as "type<portrait>=<type>", so moving to episode 4 logs type0=4 and then type1=4.
  void SetType(int32_t t) override { Log->Add("type" + std::to_string(Portrait) + "=" + std::to_string(t)); }
  void Hide() override { Shown = false; }
  void Show() override { Shown = true; }
  ProbeLog* Log;
  int Portrait;
  bool Shown = false;
};
class WeaponSelectTest : public ScreenTest {
 protected:
  // TBustShot is left out here because SetUp registers its own maker for that name.
  std::vector<std::string> StandInNames() const override { return {"TBox", "TMoji", "TBoxContrl", "TEyeLight"}; }
  void SetUp() override {
    ScreenTest::SetUp();
    // The maker records the first, third and fifth arguments in made and builds a TFakeBustShot
    // whose portrait number is the fifth, logging its type requests into asked.
    bust = std::make_unique<ScopedRegistration>(
        "TBustShot", [this](TOBJList& w, const TObjectArgs& a) -> TOBJ* {
          made.Add("TBustShot(" + std::to_string(a.Int(0)) + "," + std::to_string(a.Int(2)) + "," +
                   std::to_string(a.Int(4)) + ")");
          return new TFakeBustShot(&w, &asked, a.Int(4));
        });
    // The backdrop is made and set as world->StageSelect before the screen exists, and the tests
    // check the chosen episode through its GetSelected.
    backdrop = new TStageSelectScreenMng(world.get());
    world->Add(backdrop);
    world->StageSelect = backdrop;
    world->WeaponType = 0;
    // Z is already down when the screen is made, which is the held-over press the confirmation
    // test expects to be ignored.
    Hold({'Z'});  // the confirming press of the screen before, still held
    ws = new TWeaponSelect(world.get());
    world->Add(ws);
  }
  void TearDown() override {
    world->KillAll();
    world->FreeDeadObjects();
    bust.reset();
    ScreenTest::TearDown();
  }
  // Only the screen's Move runs, not a whole world step, so the other objects do not advance.
  void MoveWith(std::initializer_list<int> keys) {
    Hold(keys);
    ws->Move();
  }
  // Portraits holds object references; Get gives the raw pointer, cast to the TFakeBustShot the
  // registered maker built.
  TFakeBustShot* Portrait(int p) { return static_cast<TFakeBustShot*>(ws->Portraits[size_t(p)].Get()); }

  ProbeLog asked;
  std::unique_ptr<ScopedRegistration> bust;
  TStageSelectScreenMng* backdrop = nullptr;
  TWeaponSelect* ws = nullptr;
};

TEST_F(WeaponSelectTest, StartsOnTheRifleWithItsPlateComingIn) {
  EXPECT_EQ(world->Phase, PhaseMenu);
  ASSERT_NE(Portrait(0), nullptr);
  EXPECT_TRUE(Portrait(0)->Shown);
  EXPECT_FALSE(Portrait(1)->Shown);
  for (int i = 0; i < 60; ++i) MoveWith({});
  EXPECT_NEAR(ws->Parts[0]->Sprite->X, 256.0f, 1.0f);
  EXPECT_NEAR(ws->Parts[1]->Sprite->X, 640.0f, 1.0f);
  EXPECT_EQ(ws->Parts[0]->Sprite->Filter, 0);
}

TEST_F(WeaponSelectTest, WeaponAndEpisodeWrap) {
  // Every direction is preceded by an empty step so that it is a new press and moves at once
  // instead of waiting out the repeat.
  MoveWith({});
  MoveWith({plat::app::VK_LEFT});
  EXPECT_EQ(ws->Weapon, 1) << "left on the rifle gives the blade";
  EXPECT_TRUE(Portrait(1)->Shown);
  EXPECT_FALSE(Portrait(0)->Shown);
  MoveWith({});
  MoveWith({plat::app::VK_RIGHT});
  EXPECT_EQ(ws->Weapon, 0);
  MoveWith({});
  MoveWith({plat::app::VK_UP});
  EXPECT_EQ(ws->Episode, 4);
  EXPECT_EQ(backdrop->GetSelected(), 4);
  ASSERT_TRUE(ws->EpisodeCursor);
  EXPECT_EQ(ws->EpisodeCursor->Selected, 4);
  MoveWith({});
  MoveWith({plat::app::VK_DOWN});
  EXPECT_EQ(ws->Episode, 0) << "down on the last episode gives the first";
  EXPECT_EQ(backdrop->GetSelected(), 0);
  // Each episode change sets the type of both portraits, portrait 0 first: up gives 4, down wraps
  // back to 0.
  EXPECT_EQ(asked.Joined(), "type0=4 type1=4 type0=0 type1=0");
  // The episode marker followed: up to the last, down back to the first.
  ASSERT_TRUE(ws->EpisodeCursor);
  EXPECT_EQ(ws->EpisodeCursor->Selected, 0);
  // Four cursor sounds, one for each of the two weapon moves and the two episode moves.
  EXPECT_EQ(Sounds(), "30/0 30/0 30/0 30/0");
}

TEST_F(WeaponSelectTest, ConfirmingStoresTheShipAndLoadsTheEpisode121StepsLater) {
  // The press held over from the screen before does nothing.
  for (int i = 0; i < 3; ++i) MoveWith({'Z'});
  EXPECT_EQ(ws->ChosenAge, -1);
  MoveWith({});
  MoveWith({plat::app::VK_RIGHT});
  MoveWith({});
  MoveWith({plat::app::VK_DOWN});
  MoveWith({});
  // ChosenAge is the Age during the confirming Move, one more than the Age read before it.
  const int confirmAge = ws->Age + 1;
  MoveWith({'Z'});
  EXPECT_EQ(ws->ChosenAge, confirmAge);
  EXPECT_EQ(world->WeaponType, 1);
  EXPECT_EQ(Made("TBoxContrl"), "TBoxContrl(5)");
  EXPECT_EQ(Made("TEyeLight"), "TEyeLight(374,162)");
  // Two cursor sounds for the moves, then 32 on channel 0 for the confirmation.
  EXPECT_EQ(Sounds(), "30/0 30/0 32/0");
  // The chosen portrait and plate stand in place at once.
  EXPECT_FLOAT_EQ(Portrait(1)->Parts[0]->Sprite->X, 160.0f);
  EXPECT_FLOAT_EQ(Portrait(0)->Parts[0]->Sprite->X, 640.0f);
  EXPECT_FLOAT_EQ(ws->Parts[1]->Sprite->X, 256.0f);
  EXPECT_FLOAT_EQ(ws->Parts[0]->Sprite->X, 640.0f);
  // Input is ignored from now on.
  int steps = 0;
  while (world->SceneRequest == 0 && steps < 200) {
    // Left and X alternate so that a weapon change or a step back during the wait would show in
    // the checks after the loop.
    MoveWith({steps % 2 ? plat::app::VK_LEFT : 'X'});
    ++steps;
  }
  // The load is requested and the screen killed in the 121st Move after the confirmation.
  EXPECT_EQ(steps, 121);
  EXPECT_EQ(world->SceneRequest, RequestLoadStage);
  EXPECT_TRUE(ws->Dead);
  EXPECT_EQ(ws->Weapon, 1);
  // One step down from episode 0 gives 1, the episode the backdrop holds when the load is
  // requested.
  EXPECT_EQ(backdrop->GetSelected(), 1) << "the world loads the episode the backdrop shows";
  // The portraits and the marker go with the screen.
  EXPECT_TRUE(Portrait(0)->Dead);
  EXPECT_TRUE(ws->EpisodeCursor->Dead);
}

TEST_F(WeaponSelectTest, ButtonOneGoesBackWithoutChangingTheShip) {
  world->WeaponType = 1;
  MoveWith({});
  MoveWith({plat::app::VK_RIGHT});
  // X (button 1) requests the title; WeaponType keeps the 1 set above because moving right changed
  // only the screen's Weapon.
  MoveWith({'X'});
  EXPECT_EQ(world->SceneRequest, RequestTitle);
  EXPECT_TRUE(ws->Dead);
  EXPECT_EQ(world->WeaponType, 1);
}

}  // namespace
