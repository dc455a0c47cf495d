// The missile salvo: pairs and stock, multipliers, locks by LockHP and
// Armour, homing and the wide-field cull of a lost lock, the smoke chain.
#include <algorithm>
#include <map>
#include <vector>

#include "actors/Missile.h"
#include "tests/actors/ship_fixture.h"

namespace {

using vltest::ShipTest;
using vltest::TProbe;

class Salvo : public ShipTest {
 protected:
  std::vector<TMissile*> Missiles() const {
    std::vector<TMissile*> out;
    for (int i = 0; i < world->Count(); ++i)
      if (auto* m = dynamic_cast<TMissile*>(world->GetObject(i)); m && !m->Dead) out.push_back(m);
    return out;
  }
  TProbe& Enemy(int x, int y, int lockHP, int armour = 0) {
    auto& e = Probe("enemy", GroupEnemy);
    e.WithBox(x, y, 20, 20);
    e.Id = NextObjectId++;
    e.HP = 100;
    e.LockHP = lockHP;
    e.Armour = armour;
    return e;
  }
};

TEST_F(Salvo, FourPairsEightStepsApartThenOneStockLess) {
  world->PlayerX = 100;
  world->PlayerY = 240;
  world->Add(new TMakeMissile2(world.get(), 0));
  EXPECT_TRUE(world->MissileSalvoActive);
  std::map<int, int> launchedAt;  // step -> missiles alive after it
  for (int step = 0; step < 26; ++step) {
    world->Step();
    launchedAt[step] = int(Missiles().size());
    if (step == 23) {
      EXPECT_TRUE(world->MissileSalvoActive);
    }
  }
  // Added before the step, the controller moves in step 0 (Age 0): pairs
  // at Ages 0, 8, 16 and 24, the last in the step in which it ends.
  EXPECT_EQ(launchedAt[0], 2);
  EXPECT_EQ(launchedAt[7], 2);
  EXPECT_EQ(launchedAt[8], 4);
  EXPECT_EQ(launchedAt[16], 6);
  EXPECT_EQ(launchedAt[23], 6);
  EXPECT_EQ(launchedAt[24], 8);
  EXPECT_EQ(world->MissileStock, 7);
  EXPECT_FALSE(world->MissileSalvoActive);
  EXPECT_EQ(Count("TMakeMissile2"), 0);
  // One per lock slot of the block, multipliers growing with the launch order.
  std::vector<int> slots, multipliers;
  auto ms = Missiles();
  std::sort(ms.begin(), ms.end(), [](TMissile* a, TMissile* b) { return a->LockSlot < b->LockSlot; });
  for (TMissile* m : ms) {
    slots.push_back(m->LockSlot);
    multipliers.push_back(m->ScoreMultiplier);
  }
  EXPECT_EQ(slots, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(multipliers, (std::vector<int>{1, 1, 4, 4, 9, 9, 16, 16}));
}

TEST_F(Salvo, ThePressOfTheShipStartsASalvoWithTheNextFreeBlock) {
  TJiki* ship = MakeShip();
  world->MissileStock = 5;
  Input(0, 0, false, true);
  ship->Move();
  TMakeMissile2* salvo = nullptr;
  for (int i = 0; i < world->Count(); ++i)
    if (auto* s = dynamic_cast<TMakeMissile2*>(world->GetObject(i))) salvo = s;
  ASSERT_NE(salvo, nullptr);
  EXPECT_EQ(salvo->SalvoNo, 3);
}

TEST_F(Salvo, LocksGoToTheNearestEnemyWhileItsLockHPLasts) {
  world->PlayerX = 100;
  world->PlayerY = 240;
  auto& a = Enemy(200, 240, 30);       // nearest: draws one missile
  auto& b = Enemy(300, 240, 60);       // draws two
  auto& c = Enemy(400, 240, 10, 30);   // armour 30: every lock leaves its LockHP
  auto* salvo = new TMakeMissile2(world.get(), 2);
  world->Add(salvo);
  for (int step = 0; step < 26; ++step) world->Step();
  std::vector<int> ids;
  for (int slot = 16; slot < 24; ++slot) ids.push_back(world->LockTargetId[size_t(slot)]);
  EXPECT_EQ(ids, (std::vector<int>{a.Id, b.Id, b.Id, c.Id, c.Id, c.Id, c.Id, c.Id}));
  EXPECT_EQ(a.LockHP, 0);
  EXPECT_EQ(c.LockHP, 10);
}

TEST_F(Salvo, WithoutAnEnemyTheSlotStaysLostAndTheMissileFliesOn) {
  world->PlayerX = 320;
  world->PlayerY = 240;
  world->Add(new TMakeMissile2(world.get(), 0));
  world->Step();
  world->Step();
  EXPECT_EQ(world->LockTargetId[0], -1);
  EXPECT_TRUE(world->LockLost[0]);
  EXPECT_EQ(Missiles().size(), 2u);
}

TEST_F(Salvo, ALostLockIsCulledOnlyOutsideTheWideField) {
  // Heading 0 (index 7 of salvo 0), already fast.
  auto* lost = new TMissile(world.get(), 600, 224, 0, 7);
  world->Add(lost);
  world->LockLost[7] = true;
  lost->Age = 40;
  lost->Move();  // the centre 616 + 40 = 656: inside
  EXPECT_FALSE(lost->Dead);
  lost->Move();  // 697: inside (the field reaches 710)
  EXPECT_FALSE(lost->Dead);
  lost->Move();  // 739: culled
  EXPECT_TRUE(lost->Dead);

  // A missile that still homes is never culled, wherever it is.
  auto* homing = new TMissile(world.get(), 800, 224, 0, 6);
  world->Add(homing);
  world->LockLost[6] = false;
  world->LockTargetPos[6] = {2000, 240};
  for (int i = 0; i < 5; ++i) homing->Move();
  EXPECT_FALSE(homing->Dead);
  // ... until the stage is cleared.
  world->StageCleared = true;
  homing->Move();
  EXPECT_TRUE(homing->Dead);
}

TEST_F(Salvo, AMissileTurnsASixthOfTheWayForTwentyOneStepsThenStraightAtTheTarget) {
  auto* m = new TMissile(world.get(), 300, 224, 0, 7);  // heading 0, centre (316, 240)
  world->Add(m);
  world->LockLost[7] = false;
  world->LockTargetPos[7] = {316, 840};  // straight below: 1024
  m->Move();
  // A sixth of 1024 rounded, then the wobble of age 0 (2 * 2).
  EXPECT_EQ(m->Heading, RoundToInt(1024.0 / 6.0) + 4);
  m->Age = 21;
  const int before = m->Heading;
  m->Move();
  const int expected = before + (1024 - before) + 2 * MissileWobble[21 % 16];
  EXPECT_EQ(m->Heading, expected);
}

TEST_F(Salvo, AMissileHitsOnlyItsOwnTargetAndASlotWithoutATargetNothing) {
  auto& target = Enemy(300, 240, 30);
  auto& other = Enemy(300, 240, 30);
  other.Id = -1;  // like an enemy missile: no id
  auto* m = new TMissile(world.get(), 284, 224, 0, 0);  // centre on the enemies
  world->Add(m);
  // No target in the slot: it pairs with nothing, not with the id-less one.
  world->LockTargetId[0] = -1;
  world->Collide();
  EXPECT_FALSE(m->Dead);
  // Locked on the target.
  world->LockTargetId[0] = target.Id;
  world->LockLost[0] = false;
  m->Move();  // age 0: the first puff
  world->Collide();
  EXPECT_TRUE(m->Dead);
  EXPECT_TRUE(world->LockLost[0]);
  EXPECT_EQ(Count("TExpSmall"), 1);
  TSmoke* tail = m->Tail.Get();
  ASSERT_NE(tail, nullptr);
  EXPECT_TRUE(tail->Dying);
  ASSERT_NE(tail->Prev.Get(), nullptr);
  EXPECT_TRUE(tail->Prev.Get()->Dying);
}

TEST_F(Salvo, PuffsPerStepByEffectLevel) {
  struct Case { int level; double dx, dy; int turn; int puffs; };
  const Case cases[] = {
      {2, 40, 0, 200, 4},   // 40 px: 2.5 rounds to 3, and a sharp turn
      {2, 40, 0, 150, 3},   // 150 is not sharp
      {2, 0, 24, -151, 3},
      {2, 7, 0, 0, 0},      // slow: no puff this step
      {2, 5000, 0, 500, MaxPuffsPerStep},  // a missile past a screen per step
      {2, 1e300, 1e300, 0, MaxPuffsPerStep},
      {1, 300, 0, 500, 1},
      {0, 300, 0, 500, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(MissilePuffCount(c.level, c.dx, c.dy, c.turn), c.puffs) << c.level << " " << c.dx;
}

TEST_F(Salvo, SmokeLivesAndFadesByEffectLevel) {
  EXPECT_EQ(SmokeLife(0), 6);
  EXPECT_EQ(SmokeLife(1), 30);
  EXPECT_EQ(SmokeLife(2), 70);
  EXPECT_EQ(SmokeLife(7), 60);
  EXPECT_EQ(SmokeFadeStep(0), 40);
  EXPECT_EQ(SmokeFadeStep(1), 8);
  EXPECT_EQ(SmokeFadeStep(2), 4);
}

TEST_F(Salvo, ALongFlightKeepsItsTrailShortBecausePuffsEndWithTheirLife) {
  EffectLevel = 1;
  auto* m = new TMissile(world.get(), 300, 224, 0, 7);
  world->Add(m);
  world->LockLost[7] = false;
  world->LockTargetPos[7] = {320, 240};
  world->LockTargetId[7] = 12345;  // nothing in the world has it: the missile circles
  size_t most = 0;
  for (int i = 0; i < 400; ++i) {
    world->Step();
    world->LockLost[7] = false;
    most = std::max(most, size_t(Count("TSmoke")));
  }
  EXPECT_FALSE(m->Dead);
  EXPECT_LE(most, size_t(SmokeLife(1) + 2));
  EffectLevel = 2;
}

TEST_F(Salvo, APuffStretchesToItsOlderNeighbourAndAKilledPuffCutsTheLink) {
  auto* first = new TSmoke(world.get(), 100, 100, 0, nullptr);
  world->Add(first);
  auto* second = new TSmoke(world.get(), 140, 100, 0, first);
  world->Add(second);
  first->Next = second;
  first->Move();
  second->Move();
  EXPECT_EQ(second->SortKey, 41);  // 40 px to the older puff's position of this step, plus 1
  EXPECT_EQ(second->Parts[0]->Sprite->Visible, 1);
  EXPECT_EQ(first->Parts[0]->Sprite->Visible, 1);  // shown in its first step
  first->Move();
  EXPECT_EQ(first->Parts[0]->Sprite->Visible, 0);  // no older neighbour: hidden
  first->Kill();
  EXPECT_EQ(second->Prev.Get(), nullptr);
  second->MarkDying();
  EXPECT_TRUE(second->Dying);
}

}  // namespace
