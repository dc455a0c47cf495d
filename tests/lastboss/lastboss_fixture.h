// Helpers of the last boss's tests: the enemies' bare world holding the
// program folder's sprite and motion definitions, attackers that meet the
// boss through the world's own collision pass, and the boss made by name as
// the stage script makes it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "bosses/Stage5Boss3.h"
#include "core/ObjectFactory.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "tests/enemies/enemies_fixture.h"
#include "tests/lastboss/lastboss_data.h"

namespace lbtest {

// Something of the player's side with one collidable box in part slot Slot
// (17 for the blade), centred at (X, Y).
class TStrike : public TOBJ {
 public:
  TStrike(TOBJList* Owner, uint8_t Group_, int X_, int Y_, int Damage_, int Slot = 0, int Serial = 0)
      : TOBJ(Owner) {
    Name = "TStrike";
    Group = Group_;
    Damage = Damage_;
    AttackSerial = Serial;
    X = X_;
    Y = Y_;
    TJoint* j = AddBlankPart(Slot, X_ - 2, Y_ - 2, 4, 4, 1000, 1);
    j->Sprite->AddHitArea({0, 0}, {0, 4}, {4, 4}, {4, 0}, 1);
    j->Sprite->Collidable = 1;
    PartCount = Slot + 1;
  }
  void Move() override { TOBJ::Move(); }
};

class LastBossTest : public entest::EnemyTest {
 protected:
  void SetUp() override {
    EnemyTest::SetUp();
    world->Stage = 4;
    LoadProgramDefinitions(*world);
  }

  // A new empty world as SetUp leaves it (for tables of cases).
  void FreshWorld() {
    world = std::make_unique<TOBJList>(nullptr);
    world->ScrollSpeed = 5;
    world->MotherShipHP = FullMotherShipHP;
    world->TimeLeft = LimitTimeMs;
    world->PlayerX = 320;
    world->PlayerY = 240;
    world->Stage = 4;
    LoadProgramDefinitions(*world);
  }

  // The boss made by name, as "BossGene" 7 makes it.
  TStage5Boss3* MakeBoss(int x = 450, int y = 230) {
    auto* b = dynamic_cast<TStage5Boss3*>(SpawnObject(*world, "TStage5Boss3", {x, y}));
    EXPECT_NE(b, nullptr);
    return b;
  }
  // A missile meets only the target its slot locked.
  void LockOn(TOBJ* Missile, TOBJ* Target) {
    Missile->LockSlot = 0;
    world->LockTargetId[0] = Target->Id;
  }
  // Centre of a part's sprite.
  static int CX(TOBJ* o, int part) { return int(std::lround(o->Parts[size_t(part)]->Sprite->X)); }
  static int CY(TOBJ* o, int part) { return int(std::lround(o->Parts[size_t(part)]->Sprite->Y)); }

  // Steps the boss alone until Done or Limit steps; returns the steps run.
  template <class F>
  int RunUntil(TOBJ* boss, F Done, int Limit) {
    for (int i = 0; i < Limit; ++i) {
      if (Done()) return i;
      boss->Move();
    }
    return Limit;
  }
};

}  // namespace lbtest
