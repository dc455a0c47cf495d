// The set pieces as the 3D background manager makes them from a stage: the
// class and the constructor arguments of each type, the synthetic third
// episode run through from start to end, and a scripted run of it played
// twice through the world's step.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "bg3d/bg3d_fixture.h"
#include "core/SettingsButtons.h"
#include "effects/Landscape.h"
#include "effects/Missile3D.h"
#include "effects/Ribbon3D.h"
#include "effects/SetPieceBeams.h"
#include "platform/app/App.h"
#include "platform/input/Input.h"
#include "tests/core/determinism_game.h"

namespace {

using bg3dtest::BG3DTest;

// Runs the set pieces through the 3D background manager with EffectLevel set to 2, restoring the
// previous value after each test.
class ThroughTheManager : public BG3DTest {
 protected:
  void SetUp() override {
    BG3DTest::SetUp();
    saved_ = EffectLevel;
    EffectLevel = 2;
  }
  void TearDown() override {
    EffectLevel = saved_;
    BG3DTest::TearDown();
  }
  // Moves a copy of the item list, so objects added during a Move are not moved in the same pass;
  // dead ones are skipped.
  void MoveAll() {
    const std::vector<TOBJ*> items = world->Items;
    for (TOBJ* o : items)
      if (!o->Dead) o->Move();
  }

 private:
  int32_t saved_ = 2;
};

TEST_F(ThroughTheManager, EachTypeMakesItsClassWithTheTablesArguments) {
  using Check = std::function<void(TSetPiece*, const std::vector<float>&)>;
  const float d = 1000;
  // A std::map iterates by ascending type, and the entries are pushed in that same order, so entry
  // i and SetPieceOf(i) refer to the same type.
  const std::map<int, Check> checks = {
      {513,
       [](TSetPiece* p, const std::vector<float>& a) {
         auto* b = dynamic_cast<TBattleShipBeam*>(p);
         ASSERT_NE(b, nullptr);
         EXPECT_EQ(b->Variant, 1);
         EXPECT_EQ(b->Lines.size(), 3u);
         EXPECT_FLOAT_EQ(b->UScroll, a[1]);
         EXPECT_FLOAT_EQ(b->Spacing, a[4]);
       }},
      {520,
       [](TSetPiece* p, const std::vector<float>& a) {
         auto* g = dynamic_cast<TMissile3DGen*>(p);
         ASSERT_NE(g, nullptr);
         EXPECT_EQ(g->Mode, 1);
         // Type 520's smoke has 48 points, type 548's 128.
         EXPECT_EQ(g->SmokePair[1]->PointCount, 48);
         EXPECT_EQ(g->LaunchDistance, RoundToInt(a[0]));
         EXPECT_EQ(g->X, RoundToInt(a[3]));
       }},
      {521,
       [](TSetPiece* p, const std::vector<float>&) {
         auto* g = dynamic_cast<TMissile3DGen*>(p);
         ASSERT_NE(g, nullptr);
         EXPECT_EQ(g->Mode, 0);
       }},
      {548,
       [](TSetPiece* p, const std::vector<float>&) {
         auto* g = dynamic_cast<TMissile3DGen*>(p);
         ASSERT_NE(g, nullptr);
         EXPECT_EQ(g->Mode, 1);
         EXPECT_EQ(g->SmokePair[0]->PointCount, 128);
       }},
      {525,
       [](TSetPiece* p, const std::vector<float>& a) {
         auto* b = dynamic_cast<TStraightBeam*>(p);
         ASSERT_NE(b, nullptr);
         EXPECT_EQ(b->Start, RoundToInt(a[0]));
         EXPECT_FLOAT_EQ(b->Speed, a[1]);
         EXPECT_EQ(b->Duration, RoundToInt(a[2]));
         EXPECT_FLOAT_EQ(b->Ribbon->UVRect.Top, 0.25f);
       }},
      {528,
       [](TSetPiece* p, const std::vector<float>& a) {
         auto* s = dynamic_cast<TShutter*>(p);
         ASSERT_NE(s, nullptr);
         EXPECT_NE(s->MeshObject->Frame->Mesh, nullptr);
         EXPECT_EQ(s->Trigger, RoundToInt(a[0]));
         EXPECT_FLOAT_EQ(s->StepY, a[1]);
       }},
      {530,
       [](TSetPiece* p, const std::vector<float>&) {
         auto* l = dynamic_cast<TLandscape*>(p);
         ASSERT_NE(l, nullptr);
         EXPECT_EQ(l->Shape, 2);
         EXPECT_NE(l->MeshObject->Frame->Mesh, nullptr);
       }},
      {536,
       [](TSetPiece* p, const std::vector<float>&) {
         auto* l = dynamic_cast<TLandscape*>(p);
         ASSERT_NE(l, nullptr);
         EXPECT_EQ(l->Shape, 1);
       }},
      {537,
       [](TSetPiece* p, const std::vector<float>& a) {
         auto* e = dynamic_cast<TElevator*>(p);
         ASSERT_NE(e, nullptr);
         // The trigger truncates its parameter, where the other types round.
         EXPECT_EQ(e->Trigger, Trunc(a[4]));
         EXPECT_FLOAT_EQ(e->HoldY, a[6]);
       }},
      {543,
       [](TSetPiece* p, const std::vector<float>& a) {
         auto* c = dynamic_cast<TStraightBeamControl*>(p);
         ASSERT_NE(c, nullptr);
         EXPECT_EQ(c->Start, RoundToInt(a[0]));
         EXPECT_EQ(c->Interval, RoundToInt(a[6]));
         // Placed at scale 2 after its parameters: the beams kept 1.
         EXPECT_FLOAT_EQ(c->Root()->ScaleX, 2.0f);
         for (auto& b : c->Beams) {
           EXPECT_FLOAT_EQ(b->FRoot->ScaleX, 1.0f);
           EXPECT_FLOAT_EQ(b->Ribbon->UVRect.Top, 0.25f);
         }
       }},
      {544,
       [](TSetPiece* p, const std::vector<float>& a) {
         auto* g = dynamic_cast<THomingLaserGen*>(p);
         ASSERT_NE(g, nullptr);
         EXPECT_EQ(g->Start, RoundToInt(a[0]));
         EXPECT_FLOAT_EQ(g->Target.Z, a[4]);
         EXPECT_FLOAT_EQ(g->RowStep, a[7]);
       }},
  };
  vlfix::StageSpec s = bg3dtest::EmptyStage();
  // 61 identical materials for the stage.
  s.materials.assign(61, {1, 1, 1, 0, 10, 0, 0});
  for (const auto& [type, check] : checks) {
    vlfix::StageEntry e = bg3dtest::Entry(type, 0);
    e.params = vlfix::MapSetPieceParams(type, int(d));
    e.x = float(type - 512);
    e.z = 10;
    // Scale 2 on every entry, which 543 checks against its beams' scale of 1.
    e.scaleX = e.scaleY = e.scaleZ = 2;
    s.entries.push_back(e);
  }
  Load(s);
  // Update(1) makes all the pieces, since every entry is at distance 0.
  Manager().Update(1);
  size_t i = 0;
  for (const auto& [type, check] : checks) {
    SCOPED_TRACE(type);
    TSetPiece* piece = Manager().SetPieceOf(i);
    ASSERT_NE(piece, nullptr);
    check(piece, s.entries[i].params);
    EXPECT_NEAR(piece->Root()->Frame->GetPosition(Scene().RootFrame).X, float(type - 512), 1e-5f);
    ++i;
  }
}

TEST_F(ThroughTheManager, TheThirdEpisodesStageRunsEverySetPieceToItsEnd) {
  WriteMap();
  Manager().LoadStage(2);
  std::set<std::string> seen;
  // Steps the distance by 10 from 0 to 20600, updating, moving and recording every class name
  // seen; dead objects are freed every 100.
  for (int32_t d = 0; d <= 20600; d += 10) {
    world->ScrollDistance = d;
    Manager().Update(d);
    MoveAll();
    for (const TOBJ* o : world->Items) seen.insert(o->Name);
    if (d % 100 == 0) world->FreeDeadObjects();
  }
  for (const char* name :
       {"TBattleShipBeam", "TMissile3DGen", "TMissile3D", "TMissileSmoke3D", "TFireBall", "TEnergyBallBurst",
        "TStraightBeam", "TStraightBeamControl", "TShutter", "TLandscape", "TElevator", "THomingLaserGen",
        "TButtleShipHomingLaser", "TBattleShipExplosion"})
    EXPECT_TRUE(seen.count(name)) << name;
  // The scene ends: everything goes at once, the manager touches none of it
  // afterwards.
  world->KillAll();
  world->FreeDeadObjects();
  // After everything is freed, the next Update adds nothing.
  Manager().Update(20610);
  EXPECT_TRUE(world->Items.empty());
}

// The third episode played from scripted input through the world's step and
// drawn every step, twice: the same world at every step.
class EpisodeThreeRun : public ThroughTheManager {
 protected:
  // Z is released for steps 0 to 6 of every 21 and held otherwise; up is held in the second 40
  // steps of each 160, down in the fourth, and right in every other 90.
  static void ApplyInput(int step) {
    using plat::input::InjectKey;
    InjectKey('Z', (step / 7) % 3 != 0);
    InjectKey(plat::app::VK_UP, (step / 40) % 4 == 1);
    InjectKey(plat::app::VK_DOWN, (step / 40) % 4 == 3);
    InjectKey(plat::app::VK_RIGHT, (step / 90) % 2 == 1);
  }
  // Rebuilds the world and manager from scratch, resets input and buttons, then runs Step and Draw
  // each step from distance 3800 at fixed scroll speed 12, capturing a snapshot after each.
  std::vector<vlgame::Snapshot> Run(int steps, uint32_t visualSeed) {
    plat::input::SetInjectionForTesting(true);
    plat::input::InjectReleaseAllKeys();
    ResetButtons();
    manager = nullptr;
    world.reset();
    world = std::make_unique<TOBJList>(brennox.get());
    Manager().LoadStage(2);
    BoostState = BoostNormal;
    world->Stage = 2;
    world->ResetStage();
    world->KillAll();
    world->FreeDeadObjects();
    // The two runs pass different seeds, so FirstMismatch returning empty requires the captured
    // state not to depend on RandSeed.
    RandSeed = visualSeed;
    // Object ids restart at 0 so both runs number their objects alike.
    NextObjectId = 0;
    world->Phase = PhasePlaying;
    world->AutoScrollSpeed = false;
    world->FixedScrollSpeed = 12;
    world->ScrollDistance = 3800;
    vlgame::Game g(*world);
    g.Setup();
    std::vector<vlgame::Snapshot> out;
    for (int i = 0; i < steps; ++i) {
      ApplyInput(i);
      world->Step();
      world->Draw();
      out.push_back(vlgame::Capture(*world));
      for (const TOBJ* o : world->Items) seen.insert(o->Name);
    }
    // Keys released and injection switched off so later tests read real input.
    plat::input::InjectReleaseAllKeys();
    plat::input::SetInjectionForTesting(false);
    return out;
  }
  std::set<std::string> seen;
};

TEST_F(EpisodeThreeRun, TheSameInputGivesTheSameWorldAtEveryStep) {
  WriteMap();
  const auto a = Run(1500, 99);
  const auto b = Run(1500, 12345);
  // FirstMismatch returns an empty string when every pair of snapshots agrees.
  EXPECT_EQ(vlgame::FirstMismatch(a, b), "");
  // The run met the set pieces that steer gameplay.
  for (const char* name : {"TMissile3D", "TLandscape", "TShutter", "TElevator", "TButtleShipHomingLaser"})
    EXPECT_TRUE(seen.count(name)) << name;
}

}  // namespace
