// Set pieces that own other objects or lend them frames: freeing them in
// any order leaves no object, frame or ribbon behind and touches nothing
// freed (run under AddressSanitizer in the sanitizer build).
#include <gtest/gtest.h>

#include <algorithm>

#include "effects/Missile3D.h"
#include "effects/SetPieceBeams.h"
#include "playfield_fixture.h"

namespace {

using namespace playtest;

class Teardown : public PlayfieldTest {
 protected:
  int32_t SceneFrames() const { return Scene()->RootFrame->Children.Count(); }
  int Index(const TOBJ* o) const {
    return int(std::find(world->Items.begin(), world->Items.end(), o) - world->Items.begin());
  }
  // A busy stretch of stage: missiles of both kinds in flight with their
  // trails, a straight-beam control with a beam out, a volley of lasers.
  void Busy() {
    MakeShip();
    Place(521, {10, 100000, 0.05f, 320, 240});
    Place(520, {10, 100000, 0.05f, 100, 300});
    Place(542, {10, 5000, 1, 400, 0, 0, 100}, MakeVector3(0, 0, 30));
    Place(544, {10, 0.05f, 0, 0, 50, 0.5f, 2, 1}, MakeVector3(0, 0, 20));
    Place(512, {0, 0.01f, 1, 1, 3}, MakeVector3(0, 0, 40));
    world->ScrollDistance = 10;
    for (int i = 0; i < 25; ++i) {
      MoveAll();
      DrawAll();
    }
  }
};

TEST_F(Teardown, KillAllFreesEverythingWhateverTheListOrder) {
  const int32_t frames = SceneFrames();
  for (bool ownersFirst : {false, true}) {
    SCOPED_TRACE(ownersFirst ? "owners listed first" : "owned objects listed first");
    const size_t strays = AllocatedObjectCount() - world->Items.size();
    Busy();
    const auto missiles = All<TMissile3D>("TMissile3D");
    ASSERT_EQ(missiles.size(), 3u);
    for (TMissile3D* m : missiles) ASSERT_LT(Index(m->Smoke.Get()), Index(m));
    const auto control = All<TStraightBeamControl>("TStraightBeamControl").at(0);
    for (auto& b : control->Beams) ASSERT_LT(Index(b.Get()), Index(control));
    ASSERT_EQ(All<TButtleShipHomingLaser>("TButtleShipHomingLaser").size(), 6u);
    if (ownersFirst) std::reverse(world->Items.begin(), world->Items.end());
    world->KillAll();
    world->FreeDeadObjects();
    EXPECT_TRUE(world->Items.empty());
    EXPECT_EQ(AllocatedObjectCount(), strays);
    EXPECT_EQ(SceneFrames(), frames) << "every set piece's frames went with it";
  }
}

TEST_F(Teardown, ACommanderGoingAloneLeavesItsPartsWorking) {
  Busy();
  // The control goes first: its beams follow in the next pass, each taking
  // its own ribbon.
  auto* control = All<TStraightBeamControl>("TStraightBeamControl").at(0);
  control->Kill();
  world->FreeDeadObjects();
  EXPECT_EQ(All<TStraightBeam>("TStraightBeam").size(), 0u);
  // The generator goes while its lasers fly: they fly on without a ribbon.
  auto* gen = All<THomingLaserGen>("THomingLaserGen").at(0);
  gen->Kill();
  // A missile goes: its trail fades out on its own.
  auto* missile = All<TMissile3D>("TMissile3D").at(0);
  TMissileSmoke3D* smoke = missile->Smoke.Get();
  missile->Kill();
  world->FreeDeadObjects();
  const auto lasers = All<TButtleShipHomingLaser>("TButtleShipHomingLaser");
  ASSERT_FALSE(lasers.empty());
  for (auto* l : lasers) EXPECT_EQ(l->Ribbon(), nullptr);
  EXPECT_TRUE(smoke->Fading);
  for (int i = 0; i < 400; ++i) {
    MoveAll();
    DrawAll();
    world->FreeDeadObjects();
  }
  EXPECT_TRUE(All<TButtleShipHomingLaser>("TButtleShipHomingLaser").empty());
  EXPECT_TRUE(All<TStraightBeam>("TStraightBeam").empty());
  EXPECT_EQ(All<TMissileSmoke3D>("TMissileSmoke3D").size(), 2u) << "only the trails of the flying missiles";
}

}  // namespace
