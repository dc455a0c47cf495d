// The program folder's sea form can be beaten by the gun ship: a shot flying
// in from the left at the weak part's height reaches the weak part before
// any other collidable part stops it (the head's box takes no shot damage).
#include <gtest/gtest.h>

#include "actors/PlayerShot.h"
#include "bosses/Stage5Boss1.h"
#include "core/ObjectFactory.h"
#include "tests/boss5a/sea_form_fixture.h"

namespace {

class SeaFormWeakPart : public boss5atest::SeaFormTest {};

TEST_F(SeaFormWeakPart, ShotsFromTheLeftAtItsHeightEachTakeTheirDamage) {
  TStage5Boss1* b = BossAtRest();
  ASSERT_NE(b, nullptr);
  // Its poses: at rest, aiming either gun, crouching before a leap.
  for (int pose : {40, 41, 42, 44}) {
    SCOPED_TRACE(pose);
    for (int i = 0; i < 40; ++i) b->PlayMotion(pose);
    for (int dy : {-6, 0, 6}) {
      SCOPED_TRACE(dy);
      int wx = 0, wy = 0;
      PartCentre(b, 15, wx, wy);
      const int32_t hp = b->HP;
      auto* made = dynamic_cast<TShot*>(SpawnObject(*world, "TShot", {wx - 330, wy + dy - 10, 0, 1.0f}));
      ASSERT_NE(made, nullptr);
      const int32_t damage = made->Damage;
      // The world frees the shot in the step whose collision pass ends it.
      const TObjectRef<TShot> shot = made;
      int steps = 0;
      while (shot && !shot->Dead && steps++ < 20) WorldStep();
      EXPECT_LT(steps, 20) << "the shot flew through";
      EXPECT_EQ(b->HP, hp - damage) << "the shot stopped short of the weak part at " << wx << ", " << wy;
      WorldStep();
    }
  }
}

}  // namespace
