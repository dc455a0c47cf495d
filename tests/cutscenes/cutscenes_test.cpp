// The tutorial, the episode cut scenes, the allied ships and the cut-scene
// actor, stepped on a bare world; the objects the scenes make of other
// parts of the game are recorded by stand-ins, with the age they came at.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "actors/Friend.h"
#include "actors/Jiki.h"
#include "core/Main.h"
#include "core/Settings.h"
#include "core/SettingsButtons.h"
#include "core/WorldLinks.h"
#include "core/screens/Demos.h"
#include "core/screens/MenuLines.h"
#include "core/screens/Tutorial.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "tests/core/world_fixture.h"
#include "core/Definitions.h"
#include "tools/fixtures/Definitions.h"

namespace {

// Each test gets a fresh world from WorldTest with sound and music off and both button arrays
// zeroed. The listed classes are swapped by ScopedStandIns, which records each one made into
// `made`. TearDown puts the globals back, so nothing carries over between tests.
class CutSceneTest : public vltest::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    savedSound = SoundOn;
    savedMusic = MusicOn;
    SoundOn = 0;
    MusicOn = 0;
    // The tutorial and episode 1 tests rely on a shot held from before not counting as a press, so
    // leftover values in ButtonsNow or ButtonsLatched from another test would change when a skip
    // fires.
    for (auto& b : ButtonsNow) b = 0;
    for (auto& b : ButtonsLatched) b = 0;
    // Each creation of a listed class becomes a string in made.Events such as
    // "TMotherShip(-100,250)", which lets the tests compare whole timelines as text.
    standIns = std::make_unique<vltest::ScopedStandIns>(
        std::vector<std::string>{"TBox", "TMotherShip", "TExpSmall", "TExplarge", "TStage2ScrollBlur",
                                 "TStage2Boss2", "TDemoEraser", "TSubmarine", "TBoxContrl", "TResult2",
                                 "TSlashedEffect", "TBLight", "TSRControl", "TParticle2", "TShotFire"},
        &made);
  }
  // The undo runs in reverse order of SetUp: buttons are zeroed, the class swap is dropped, and
  // sound and music are restored from the values saved at the start.
  void TearDown() override {
    for (auto& b : ButtonsNow) b = 0;
    for (auto& b : ButtonsLatched) b = 0;
    standIns.reset();
    SoundOn = savedSound;
    MusicOn = savedMusic;
    WorldTest::TearDown();
  }
  // Puts the player at (320, 240) and makes it world->Player; the episode-opening tests call this
  // before making their demo.
  TJiki* MakeShip() {
    auto* s = new TJiki(world.get(), 320, 240);
    world->Add(s);
    world->Player = s;
    return s;
  }
  // Builds any object whose constructor takes only the world and adds it, so constructor side
  // effects such as setting CutScene or HiScore can be checked right after.
  template <class T>
  T* Make() {
    auto* o = new T(world.get());
    world->Add(o);
    return o;
  }
  // One step of the scene alone: the events it makes are logged with its
  // age; a scene request is logged and taken back, so the world stays.
  void Step(TOBJ* scene, std::vector<std::string>* log) {
    // Only events added during this one Move are looked at. For example, if 3 events existed and
    // Move adds one, only index 3 is considered.
    const size_t before = made.Events.size();
    scene->Move();
    for (size_t i = before; i < made.Events.size(); ++i)
      if (made.Events[i].rfind("TBox(", 0) != 0 && log) log->push_back(std::to_string(scene->Age) + " " + made.Events[i]);
    // A request appears in the log as "<age> request <n>", for example "430 request 8". Resetting
    // it to 0 means each request is logged once, on the step that made it.
    if (world->SceneRequest != 0) {
      if (log) log->push_back(std::to_string(scene->Age) + " request " + std::to_string(world->SceneRequest));
      world->SceneRequest = 0;
    }
  }
  // Objects that are killed but not yet freed are skipped, so a size of 0 means every ally has at
  // least been killed.
  std::vector<TFriend*> Allies() const {
    std::vector<TFriend*> v;
    for (int i = 0; i < world->Count(); ++i)
      if (auto* f = dynamic_cast<TFriend*>(world->GetObject(i)); f && !f->Dead) v.push_back(f);
    return v;
  }
  // An empty vector gives "", which the episode 4 ending test uses to show that a press produced
  // nothing.
  static std::string Join(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& e : v) s += (s.empty() ? "" : " | ") + e;
    return s;
  }

  // Shared by every scene stepped in a test and kept in creation order; tests that need a clean
  // timeline clear it themselves.
  vltest::ProbeLog made;
  std::unique_ptr<vltest::ScopedStandIns> standIns;
  // The SoundOn and MusicOn values found before the test, written back in TearDown.
  uint8_t savedSound = 0, savedMusic = 0;
};

// ---------------------------------------------------------------------------
// Tutorial

TEST_F(CutSceneTest, TheTutorialStartsACutSceneWithItsKeyboardAndShip) {
  // The high score is made nonzero first, so the check below shows the tutorial's constructor
  // reset it to 0.
  world->HiScore = 1234;
  auto* t = Make<TTutorial>();
  EXPECT_TRUE(world->CutScene);
  EXPECT_EQ(world->HiScore, 0);
  EXPECT_EQ(world->Phase, PhasePlaying);
  ASSERT_TRUE(t->KeyBoard);
  EXPECT_EQ(t->KeyBoard->Keys.size(), 7u);
  // The tutorial holds its ship by reference. It must be a TJiki that starts at x -32, left of the
  // screen.
  auto* ship = dynamic_cast<TJiki*>(t->Ship.Get());
  ASSERT_NE(ship, nullptr);
  EXPECT_EQ(ship->X, -32);
  EXPECT_EQ(ship->ActionState[0], 1);  // the intro flight
}

// A press counts only after a release. Holding the shot from creation through five steps does
// nothing, one released step arms it, and the next pressed step kills the tutorial with a
// weapon-select request.
TEST_F(CutSceneTest, AShotHeldAtTheStartDoesNotEndTheTutorialAPressAfterReleaseDoes) {
  ButtonsNow[ButtonShot] = 1;
  auto* t = Make<TTutorial>();
  for (int i = 0; i < 5; ++i) t->Move();
  EXPECT_FALSE(t->Dead);
  ButtonsNow[ButtonShot] = 0;
  t->Move();
  EXPECT_FALSE(t->Dead);
  ButtonsNow[ButtonShot] = 1;
  t->Move();
  EXPECT_TRUE(t->Dead);
  EXPECT_EQ(world->SceneRequest, RequestWeaponSelect);
}

TEST_F(CutSceneTest, TheKeyboardLightsItsKeysAndWritesTheInputRecordUntilItIsGone) {
  auto* t = Make<TTutorial>();
  TKeyBoard* kb = t->KeyBoard.Get();
  ASSERT_NE(kb, nullptr);
  // The record stores the first two arguments swapped: SetKeys(-1, 1, ...) writes 1 then -1, and
  // the three flags go to slots 2 to 4 as 1, 0, 1.
  t->SetKeys(-1, 1, true, false, true);
  const bool lit[7] = {true, false, true, true, false, false, true};  // z, c, left, down
  for (int i = 0; i < 7; ++i) EXPECT_EQ(kb->KeyShown(i), lit[i]) << "key " << i;
  ASSERT_TRUE(world->Replay);
  const auto& in = world->Replay->Input;
  EXPECT_EQ(in[0], 1);
  // Slot 1 holds -1, which reads as 255 once converted to uint8_t.
  EXPECT_EQ(uint8_t(in[1]), 255);
  EXPECT_EQ(in[2], 1);
  EXPECT_EQ(in[3], 0);
  EXPECT_EQ(in[4], 1);
  // Every input is the reverse of the first call, so lit2 is lit with each key flipped: keys lit
  // before go dark and the others light.
  t->SetKeys(1, -1, false, true, false);
  const bool lit2[7] = {false, true, false, false, true, true, false};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(kb->KeyShown(i), lit2[i]) << "key " << i;
  EXPECT_EQ(in[0], -1);
  EXPECT_EQ(in[1], 1);
  // Ending the tutorial takes the keyboard with it and clears the record.
  t->Kill();
  world->FreeDeadObjects();
  world->FreeDeadObjects();
  // `in` still refers into world->Replay, so this reads the live record after the tutorial is
  // gone; all five slots must be back to 0.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(in[size_t(i)], 0) << i;
}

// The third argument of MakeCursor is the delay. A line with delay 0 clears the lines shown so far
// before adding itself, so after "one", "two" and "three" the fourth line leaves a count of 1.
TEST_F(CutSceneTest, ALineWithDelayZeroSendsThePageAway) {
  auto* t = Make<TTutorial>();
  t->MakeCursor("one", 320, 0, 200, 0, 200);
  t->MakeCursor("two", 320, 1, 200, 0, 232);
  t->MakeCursor("three", 320, 2, 200, 0, 264);
  EXPECT_EQ(t->Lines->Count(), 3);
  t->MakeCursor("four", 320, 0, 200, 0, 200);
  EXPECT_EQ(t->Lines->Count(), 1);
}

// ---------------------------------------------------------------------------
// Allies

TEST_F(CutSceneTest, MakingAnAllyLeavesTheShipGlobalsAlone) {
  // The globals get values the constructor could disturb, so the test can show they are left as
  // found. BoostState is set back to 1 at the end because TearDown does not restore it.
  BoostState = 3;
  world->WeaponType = 1;
  for (auto& b : ButtonsLatched) b = 1;
  // The ally takes the next object id at construction, which is checked against this snapshot.
  const int32_t nextId = NextObjectId;
  auto* a = new TFriend(world.get(), 100, 120, 0.75f, 6);
  world->Add(a);
  EXPECT_EQ(BoostState, 3);
  EXPECT_EQ(world->WeaponType, 1);
  for (auto b : ButtonsLatched) EXPECT_EQ(b, 1);
  EXPECT_EQ(a->Id, nextId);
  EXPECT_EQ(a->Group, GroupOverlay);
  EXPECT_EQ(a->Name, "");
  EXPECT_EQ(a->BoostMode, 1);
  EXPECT_EQ(a->FireRequest, -1);
  ASSERT_NE(a->Body(), nullptr);
  // An ally made at (100, 120) has its body sprite at (130, 160), the same +30/+40 offset that the
  // episode 3 and 5 table test uses.
  EXPECT_FLOAT_EQ(a->Body()->Sprite->X, 130.0f);
  EXPECT_FLOAT_EQ(a->Body()->Sprite->Y, 160.0f);
  EXPECT_EQ(a->Parts[16], nullptr);  // the pole is the carrier's alone
  BoostState = 1;
}

// Killing an attached ally twice must remove its body from the carrier's list once and make
// exactly one large explosion.
TEST_F(CutSceneTest, ACapturedAllyKilledTwiceLeavesItsCarrierOnce) {
  auto* carrier = new TFriend(world.get(), 300, 200, 1.0f, 0);
  world->Add(carrier);
  // The carrier's body joint serves as the list. Its own child count is kept, so attached allies
  // can be checked as own + n.
  TJoint* list = carrier->Body();
  const int32_t own = list->Count();
  auto* a = new TFriend(world.get(), 200, 200, 0.99f, 4);
  auto* b = new TFriend(world.get(), 200, 260, 0.99f, 4);
  world->Add(a);
  world->Add(b);
  a->AttachToList(list, carrier);
  b->AttachToList(list, carrier);
  ASSERT_EQ(list->Count(), own + 2);
  // The second Kill must change nothing: the count, the list membership and the number of
  // explosions all show a single removal.
  a->Kill();
  a->Kill();
  EXPECT_EQ(list->Count(), own + 1);
  EXPECT_EQ(list->IndexOf(a->Body()), -1);
  EXPECT_GE(list->IndexOf(b->Body()), 0);
  int explosions = 0;
  // Large explosions are counted by event prefix.
  for (const auto& e : made.Events) explosions += e.rfind("TExplarge(", 0) == 0;
  EXPECT_EQ(explosions, 1);
  // Vanish does not detach at once, but the ally's teardown does.
  b->Vanish();
  EXPECT_GE(list->IndexOf(b->Body()), 0);
  // Freeing the vanished ally is what takes b's body off the list, bringing the count back to the
  // carrier's own.
  world->FreeDeadObjects();
  EXPECT_EQ(list->Count(), own);
}

// Type 6 ignores commands 2 and 7 and stays in state 0 with boost 1. Type 5 accepts command 1,
// which sets state 1 and boost 2, and unlike type 6 it has a pole at Parts[16].
TEST_F(CutSceneTest, CommandsStartOnlyWhatTheirTypeAllows) {
  auto* six = new TFriend(world.get(), 0, 0, 0.75f, 6);
  auto* five = new TFriend(world.get(), 0, 0, 0.95f, 5);
  world->Add(six);
  world->Add(five);
  six->Command(2);
  six->Command(7);
  EXPECT_EQ(six->ActionState[0], 0);
  EXPECT_EQ(six->BoostMode, 1);
  five->Command(1);
  EXPECT_EQ(five->ActionState[0], 1);
  EXPECT_EQ(five->BoostMode, 2);
  ASSERT_NE(five->Parts[16], nullptr);
}

// Command 1 sends a type 6 ally right until it kills itself. The cap of 200 steps stops the loop
// if it never does.
TEST_F(CutSceneTest, ASquadronAllyDepartsRightAndRemovesItselfPast700) {
  auto* a = new TFriend(world.get(), 500, 200, 1.0f, 6);
  world->Add(a);
  a->Command(1);
  int steps = 0;
  int32_t lastX = a->X;
  while (!a->Dead && steps < 200) {
    lastX = a->X;
    a->Move();
    ++steps;
  }
  ASSERT_TRUE(a->Dead);
  // The test reads X before the step updates it: X was past 700 already.
  EXPECT_GT(lastX, 700);
}

// Command 2 on a type 5 carrier makes banner flags over 40 steps. Each flag's joint hangs on the
// pole at Parts[16], so the pole's count equals the number of TBeamFlag objects.
TEST_F(CutSceneTest, BannerFlagsLetGoOfThePoleOnlyWhileTheCarrierIsThere) {
  auto* c = new TFriend(world.get(), 300, 200, 0.95f, 5);
  world->Add(c);
  c->Command(2);
  for (int i = 0; i < 40; ++i) c->Move();
  int flags = 0;
  for (int i = 0; i < world->Count(); ++i) flags += world->GetObject(i)->Name == "TBeamFlag";
  ASSERT_GT(flags, 0);
  TJoint* pole = c->Parts[16];
  ASSERT_NE(pole, nullptr);
  EXPECT_EQ(pole->Count(), flags);
  // A flag ends: only its own joint leaves the pole.
  TOBJ* last = nullptr;
  // The last flag in world order is the one killed. The pole must lose one joint, and that joint
  // must be the flag's own Parts[0].
  for (int i = 0; i < world->Count(); ++i)
    if (world->GetObject(i)->Name == "TBeamFlag") last = world->GetObject(i);
  ASSERT_NE(last, nullptr);
  last->Kill();
  EXPECT_EQ(pole->Count(), flags - 1);
  EXPECT_EQ(pole->IndexOf(last->Parts[0]), -1);
  // The scene ends with flags still hanging: carrier and flags go together.
  world->KillAll();
  world->FreeDeadObjects();
  EXPECT_EQ(Allies().size(), 0u);
}

// The body's centre moves by (dx per step) over steps `from`..`to` of an ally
// (counted by its Age before the step), past the recoil of its first steps.
std::vector<float> BodySteps(TFriend* a, int From, int To) {
  std::vector<float> d;
  while (a->Age < From) a->Move();
  // One x change is recorded per age from From to To inclusive, so BodySteps(a, 3, 8) returns six
  // values. Starting at age 3 skips the recoil of the first steps.
  for (int age = From; age <= To; ++age) {
    const float x0 = a->Body()->Sprite->X;
    a->Move();
    d.push_back(a->Body()->Sprite->X - x0);
  }
  return d;
}

TEST_F(CutSceneTest, BackgroundAndFlyByAlliesMoveByTheirScale) {
  world->ScrollSpeed = 5;
  // Type 0: a parallax drift of ScrollSpeed x (scale / 1.5 - 1) per step.
  auto* still = new TFriend(world.get(), 300, 200, 1.5f, 0);
  auto* drift = new TFriend(world.get(), 300, 300, 0.75f, 0);
  world->Add(still);
  world->Add(drift);
  // At scale 1.5 the drift is 5 x (1.5 / 1.5 - 1) = 0 per step.
  for (float dx : BodySteps(still, 3, 8)) EXPECT_NEAR(dx, 0.0f, 1e-3f);
  // At scale 0.75 the drift is 5 x (0.75 / 1.5 - 1) = 5 x -0.5 = -2.5 per step.
  for (float dx : BodySteps(drift, 3, 8)) EXPECT_NEAR(dx, -2.5f, 1e-3f);
  // Type 1: snaps to its pose at once and flies right ever faster, boosting.
  auto* fly = new TFriend(world.get(), 0, 200, 1.0f, 1);
  world->Add(fly);
  // A single Move is enough to set the body angle to 256, Parts[4] to 512 and boost mode 3.
  fly->Move();
  EXPECT_EQ(fly->Body()->Angle, 256);
  EXPECT_EQ(fly->Parts[4]->Angle, 512);
  EXPECT_EQ(fly->BoostMode, 3);
  // From age 3 to age 6 the step grows by 0.5 each time, from 11.5 to 13.0.
  const std::vector<float> d = BodySteps(fly, 3, 6);
  const float want[] = {11.5f, 12.0f, 12.5f, 13.0f};
  for (size_t i = 0; i < d.size(); ++i) EXPECT_NEAR(d[i], want[i], 1e-3f) << i;
  // A squadron ally of type 7 climbs away and never removes itself.
  auto* seven = new TFriend(world.get(), 600, 100, 1.0f, 7);
  world->Add(seven);
  seven->Command(1);
  // After 300 steps it is far off screen (x past 2000, y below -2000) and Dead is still false.
  for (int i = 0; i < 300; ++i) seven->Move();
  EXPECT_FALSE(seven->Dead);
  EXPECT_GT(seven->X, 2000);
  EXPECT_LT(seven->Y, -2000);
}

// A type 2 ally at scale 0.8 runs a fixed script. The test logs its explosions and beam controls
// by age and counts its shots.
TEST_F(CutSceneTest, AShotDownAllyDivesFiresBoostsAndIsHit) {
  // The fixture's class swap is dropped first, so only this set, which also records TBeamControl,
  // is active.
  standIns.reset();
  standIns = std::make_unique<vltest::ScopedStandIns>(
      std::vector<std::string>{"TExpSmall", "TExplarge", "TBeamControl", "TShotFire", "TSRControl", "TBLight",
                               "TParticle2", "TBoxContrl"},
      &made);
  auto* a = new TFriend(world.get(), 400, 100, 0.8f, 2);
  world->Add(a);
  std::vector<std::string> log;
  int shots = 0;
  for (int step = 0; step < 100 && !a->Dead; ++step) {
    // Age, event count and object count are taken before Move, so each entry carries the age the
    // step began with.
    const int age = a->Age;
    const size_t before = made.Events.size();
    const int count = world->Count();
    a->Move();
    for (size_t i = before; i < made.Events.size(); ++i) {
      const std::string& e = made.Events[i];
      if (e.rfind("TShotFire(", 0) == 0) continue;
      if (e.rfind("TExp", 0) == 0 || e.rfind("TBeamControl", 0) == 0)
        log.push_back(std::to_string(age) + " " + e.substr(0, e.find('(')));
    }
    // Objects past the old count were made during this step; only those named TShot are checked.
    for (int i = count; i < world->Count(); ++i) {
      TOBJ* o = world->GetObject(i);
      if (o->Name != "TShot") continue;
      ++shots;
      // An ally below scale 1 fires shots that are only pictures: they hit nothing.
      EXPECT_NE(o->Group, GroupPlayerShot);
      EXPECT_EQ(o->Parts[0]->Sprite->Visible, 0);
    }
  }
  ASSERT_TRUE(a->Dead);
  // The dive lasts 34 steps (ages 1..34) and ends with the beam volley from
  // above; two steps on it boosts away; 14 steps later it is hit, drops, and
  // 16 steps after that it explodes.
  EXPECT_EQ(Join(log), "34 TBeamControl | 51 TExpSmall | 67 TExplarge");
  // The explosion came on the step that began at age 67, its last step, so Age reads 68 once it is
  // dead.
  EXPECT_EQ(a->Age, 68);
  // It fires every fifth step of the dive only (ages 5 to 30).
  EXPECT_EQ(shots, 6);
}

// A flag of scale 1.5 starts with a sprite 1.5 wide by 3.0 tall and colour component 128, and ends
// itself after exactly 16 Moves. The cap of 100 stops the loop if it never does.
TEST_F(CutSceneTest, ABannerFlagStartsAtItsScaleTwiceAsTallAndFadesIn16Steps) {
  auto* c = new TFriend(world.get(), 300, 200, 0.95f, 5);
  world->Add(c);
  ASSERT_NE(c->Parts[16], nullptr);
  // The flag is made at the carrier's position and hung on the carrier's pole, with the carrier
  // passed as its owner.
  auto* flag = new TBeamFlag(world.get(), c->X, c->Y, 1.5f, c->Parts[16], c);
  world->Add(flag);
  EXPECT_EQ(flag->Group, GroupEffect);
  EXPECT_FLOAT_EQ(flag->Parts[0]->Sprite->ScaleX, 1.5f);
  EXPECT_FLOAT_EQ(flag->Parts[0]->Sprite->ScaleY, 3.0f);
  EXPECT_EQ(flag->Parts[0]->Sprite->GetColorComponent(0), 128);
  int steps = 0;
  while (!flag->Dead && steps < 100) {
    flag->Move();
    ++steps;
  }
  EXPECT_EQ(steps, 16);
}

TEST_F(CutSceneTest, ABannerCarrierOutlivesItsFlags) {
  world->ScrollSpeed = 5;
  auto* c = new TFriend(world.get(), 300, 200, 0.95f, 5);
  world->Add(c);
  c->Command(2);
  int lastFlagAge = -1;
  // The world is never stepped: the carrier and every live flag are moved by hand each step, so
  // the flags can fade and die.
  for (int step = 0; step < 600 && !c->Dead; ++step) {
    const int count = world->Count();
    const int age = c->Age;
    c->Move();
    // A flag made during this step is stamped with the carrier's age from before the step.
    for (int i = count; i < world->Count(); ++i)
      if (world->GetObject(i)->Name == "TBeamFlag") lastFlagAge = age;
    for (int i = 0; i < world->Count(); ++i)
      if (TOBJ* o = world->GetObject(i); o->Name == "TBeamFlag" && !o->Dead) o->Move();
  }
  ASSERT_TRUE(c->Dead);
  ASSERT_GE(lastFlagAge, 0);
  // c->Age - 1 is the age at the start of the carrier's last step. At least 60 steps must separate
  // it from the last flag.
  EXPECT_GE(c->Age - 1 - lastFlagAge, 60);
  int live = 0;
  for (int i = 0; i < world->Count(); ++i) live += world->GetObject(i)->Name == "TBeamFlag" && !world->GetObject(i)->Dead;
  EXPECT_EQ(live, 0);
}

// ---------------------------------------------------------------------------
// The cut-scene actor

TEST_F(CutSceneTest, TheActorPlaysTheSameSceneForTypes9And20) {
  std::string scenes[2];
  const int types[2] = {9, 20};
  for (int k = 0; k < 2; ++k) {
    standIns.reset();
    standIns = std::make_unique<vltest::ScopedStandIns>(
        std::vector<std::string>{"TExplarge", "TSlashedEffect", "TFriend"}, &made);
    made.Events.clear();
    auto* actor = new TFriend2(world.get(), 100 * k, 50, 0.5f, types[k]);
    world->Add(actor);
    TYarareZako* zako = actor->YarareZako.Get();
    ASSERT_NE(zako, nullptr);
    std::vector<std::string> log;
    for (int step = 1; step <= 200 && !actor->Dead; ++step) {
      const size_t before = made.Events.size();
      // The YarareZako is moved by hand before the actor on each step, but only while it is alive.
      if (TYarareZako* z = actor->YarareZako.Get(); z && !z->Dead) z->Move();
      actor->Move();
      for (size_t i = before; i < made.Events.size(); ++i) log.push_back(std::to_string(step) + " " + made.Events[i]);
      // "end" is logged on the step the actor dies, which closes the timeline.
      if (actor->Dead) log.push_back(std::to_string(step) + " end");
    }
    scenes[k] = Join(log);
    // Dead objects are freed so the second round starts without the first round's leftovers.
    world->FreeDeadObjects();
  }
  EXPECT_EQ(scenes[0], scenes[1]);
  // The craft explodes at its truncated position after 114 glides from 700
  // toward 450 by a 32nd of the rest.
  const std::string prefix =
      "63 TSlashedEffect(450,200,-512,1) | 104 TSlashedEffect(450,200,512,1) | 115 TExplarge(";
  EXPECT_EQ(scenes[0].rfind(prefix, 0), 0u) << scenes[0];
  // Two type 8 TFriend objects appear at (-100,150) and (-100,300) at steps 167 and 197, and the
  // actor ends one step later.
  EXPECT_NE(scenes[0].find("167 TFriend(-100,150,0,8) | 197 TFriend(-100,300,0,8) | 198 end"), std::string::npos)
      << scenes[0];
}

// If the YarareZako is killed and freed before the actor acts, the actor's reference reads false
// and 120 steps make no large explosion.
TEST_F(CutSceneTest, TheActorKeepsItsHandsOffACraftRemovedBeforeItsStroke) {
  auto* actor = new TFriend2(world.get(), 0, 0, 1.0f, 9);
  world->Add(actor);
  TYarareZako* zako = actor->YarareZako.Get();
  ASSERT_NE(zako, nullptr);
  zako->Kill();
  world->FreeDeadObjects();
  EXPECT_FALSE(actor->YarareZako);
  made.Events.clear();
  for (int step = 1; step <= 120; ++step) actor->Move();
  for (const auto& e : made.Events) EXPECT_NE(e.rfind("TExplarge(", 0), 0u) << e;
}

TEST_F(CutSceneTest, TheProgramFoldersDefinitionsGiveTheActorItsFigureAndPoses) {
  // Members ending in ".spr" are parsed as sprite definitions. Every other member is parsed as
  // motion definitions, and one member may yield several.
  for (auto& [name, bytes] : vlfix::SpritesArchiveMembers()) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (name.ends_with(".spr")) world->SpriteDefs.push_back(ParseSpriteDefinition(text, name));
    else
      for (auto& m : ParseMotionDefinition(text, name)) world->MotionDefs.push_back(std::move(m));
  }
  // These minimums keep the indexes 11 and 66 used below in range.
  ASSERT_GT(world->SpriteDefs.size(), 11u);
  ASSERT_GT(world->MotionDefs.size(), 68u);
  // Motion 66 has one row per part of sprite definition 11, which is the figure the actor is built
  // from.
  EXPECT_EQ(world->MotionDefs[66].Rows.size(), size_t(world->SpriteDefs[11].Count));
  auto* actor = new TFriend2(world.get(), 200, 100, 0.5f, 9);
  world->Add(actor);
  EXPECT_EQ(actor->PartCount, world->SpriteDefs[11].Count);
  ASSERT_NE(actor->Parts[0], nullptr);
  EXPECT_FLOAT_EQ(actor->Parts[0]->Sprite->ScaleX, 0.5f);
  // The figure takes the actor's scale of 0.5 and starts with colour component 196.
  EXPECT_EQ(actor->Parts[0]->Sprite->GetColorComponent(0), 196);
  // The craft keeps its own size whatever the actor's scale.
  EXPECT_FLOAT_EQ(actor->YarareZako->Parts[0]->Sprite->ScaleX, 0.85f);
  // The figure glides toward (450, 160) from its own start, whatever it was.
  for (int i = 0; i < 104; ++i) actor->Move();
  // By step 104 the target has moved on to (640, -100). A tolerance of 0 demands these exact
  // values.
  EXPECT_NEAR(actor->Parts[0]->TargetX, 640, 0);
  EXPECT_NEAR(actor->Parts[0]->TargetY, -100, 0);
}

// ---------------------------------------------------------------------------
// Cut scenes by age

TEST_F(CutSceneTest, AllyLaunchDelays) {
  // The four cases fit (640 - x) / 8 truncated: 640 gives 0, 0 gives 80, 90 / 8 = 11.25 gives 11,
  // and 505 / 8 = 63.125 gives 63.
  EXPECT_EQ(AllyLaunchDelay(640), 0);
  EXPECT_EQ(AllyLaunchDelay(0), 80);
  EXPECT_EQ(AllyLaunchDelay(550), 11);
  EXPECT_EQ(AllyLaunchDelay(135), 63);  // 63.125
}

TEST_F(CutSceneTest, TheEpisode1OpeningTimeline) {
  MakeShip();
  auto* d = Make<TStage1StartingDemo>();
  // The constructor alone starts the cut scene, turns automatic scrolling off and fixes the scroll
  // speed at -20.
  EXPECT_TRUE(world->CutScene);
  EXPECT_FALSE(world->AutoScrollSpeed);
  EXPECT_EQ(world->FixedScrollSpeed, -20);
  std::vector<std::string> log;
  while (!d->Dead) Step(d, &log);
  const std::string s = Join(log);
  // The timeline must open with the mother ship at age 40, the eraser at 150 and a small explosion
  // at 240; the explosion's arguments are left open.
  EXPECT_EQ(s.rfind("40 TMotherShip(-100,250) | 150 TDemoEraser() | 240 TExpSmall(", 0), 0u) << s;
  EXPECT_NE(s.find("430 request 8"), std::string::npos) << s;
  EXPECT_EQ(d->Age, 430);
  EXPECT_EQ(world->Replay->Input[4], 1);
  // Automatic scrolling comes back only once the finished demo is freed, and no ally may remain.
  world->FreeDeadObjects();
  EXPECT_TRUE(world->AutoScrollSpeed);
  EXPECT_EQ(Allies().size(), 0u);
}

TEST_F(CutSceneTest, SkippingTheEpisode1OpeningRestartsWithoutIt) {
  MakeShip();
  ButtonsNow[ButtonShot] = 1;  // held from before: no skip
  auto* d = Make<TStage1StartingDemo>();
  std::vector<std::string> log;
  for (int i = 0; i < 20; ++i) Step(d, &log);
  EXPECT_FALSE(d->Dead);
  ButtonsNow[ButtonShot] = 0;
  Step(d, &log);
  ButtonsNow[ButtonShot] = 1;
  Step(d, &log);
  EXPECT_TRUE(d->Dead);
  EXPECT_FALSE(world->CutScene);
  // There are 20 held steps, a release at age 21 and a press at age 22. That single press ends the
  // demo with request 2 and clears CutScene.
  EXPECT_EQ(Join(log), "22 request 2");
}

TEST_F(CutSceneTest, TheEpisode2OpeningLaunchesAlliesByTheirPlaceAfterTheHandOver) {
  MakeShip();
  auto* d = Make<TStage2StartingDemo>();
  // The constructor sets the scroll distance to 2000.
  EXPECT_EQ(world->ScrollDistance, 2000);
  std::vector<std::string> log;
  while (d->Age < 154) Step(d, &log);
  ASSERT_TRUE(d->Carrier);
  // One ally at x 640, the others at x 0.
  for (size_t i = 0; i < d->Allies.size(); ++i) d->Allies[i]->X = i == 0 ? 640 : 0;
  std::map<int, int> launches;
  while (!d->Dead) {
    std::vector<int> before;
    for (auto& a : d->Allies) before.push_back(a->ActionState[0]);
    Step(d, &log);
    for (size_t i = 0; i < d->Allies.size(); ++i)
      if (before[i] == 0 && d->Allies[i]->ActionState[0] == 1) launches[d->Age] += 1;
  }
  const std::string s = Join(log);
  EXPECT_EQ(s, "155 request 8");
  std::string made2;
  for (const auto& e : made.Events)
    if (e.rfind("TStage2", 0) == 0) made2 += e + " ";
  EXPECT_EQ(made2, "TStage2ScrollBlur() TStage2Boss2(-100,240) ");
  EXPECT_EQ(d->Age, 601);
  EXPECT_EQ(world->StartDistance, 2115);
  EXPECT_EQ(world->ScrollSpeed, 5);
  // The ally at 640 (delay 0) launches at 255, and the nine at 0 (delay 80) launch 80 steps later
  // at 335, so each delay is added to a common start of 255.
  EXPECT_EQ((std::map<int, int>{{255, 1}, {335, 9}}), launches);
  EXPECT_EQ(d->Carrier->ActionState[0], 1);
  EXPECT_EQ(d->Carrier->BoostMode, 1);  // the banner starts without a boost
}

TEST_F(CutSceneTest, TheEpisode3And5OpeningsPlaceTheirAlliesWhereTheTableSays) {
  // An ally made at (X, Y) has its body's pivot at (X + 30, Y + 40).
  struct TAlly {
    int X, Y;
    float Scale;
  };
  struct TCase {
    const char* Name;
    int Type;
    std::vector<TAlly> Allies;
  };
  const TCase cases[] = {
      {"TStage3StartingDemo", 7,
       {{550, 200, 0.65f}, {200, 380, 0.85f}, {0, 550, 0.75f}, {100, 550, 0.65f}, {-50, 350, 0.75f}}},
      {"TStage5StartingDemo", 6,
       {{550, 120, 0.85f}, {400, 380, 0.85f}, {287, 300, 0.7f}, {150, 150, 0.75f}, {135, 350, 0.75f}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    MakeShip();
    TOBJ* d = nullptr;
    if (std::string(c.Name) == "TStage3StartingDemo") d = Make<TStage3StartingDemo>();
    else d = Make<TStage5StartingDemo>();
    while (Allies().size() < c.Allies.size() && d->Age < 5) Step(d, nullptr);
    std::vector<TFriend*> squadron;
    // Only allies of the squadron type are kept, in world order, and that order must match the
    // table row by row.
    for (TFriend* a : Allies())
      if (a->Type == c.Type) squadron.push_back(a);
    ASSERT_EQ(squadron.size(), c.Allies.size());
    for (size_t i = 0; i < squadron.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_FLOAT_EQ(squadron[i]->Scale, c.Allies[i].Scale);
      EXPECT_FLOAT_EQ(squadron[i]->Body()->Sprite->X, float(c.Allies[i].X + 30));
      EXPECT_FLOAT_EQ(squadron[i]->Body()->Sprite->Y, float(c.Allies[i].Y + 40));
    }
    // Everything is killed and freed before the next case, so Allies() starts empty.
    world->KillAll();
    world->FreeDeadObjects();
    world->FreeDeadObjects();
  }
}

// With Phase set to PhaseReady before creation, one step jumps the age straight to each demo's
// hand-over (155, 520 or 60) and logs request 8 at that age.
TEST_F(CutSceneTest, RetriesJumpToTheHandOverOneStepAfterCreation) {
  struct TCase {
    const char* Name;
    int HandOver;
  };
  for (TCase c : {TCase{"TStage2StartingDemo", 155}, TCase{"TStage3StartingDemo", 520},
                  TCase{"TStage5StartingDemo", 60}}) {
    MakeShip();
    world->Phase = PhaseReady;
    world->SceneRequest = 0;
    TOBJ* d = nullptr;
    if (std::string(c.Name) == "TStage2StartingDemo") d = Make<TStage2StartingDemo>();
    if (std::string(c.Name) == "TStage3StartingDemo") d = Make<TStage3StartingDemo>();
    if (std::string(c.Name) == "TStage5StartingDemo") d = Make<TStage5StartingDemo>();
    std::vector<std::string> log;
    Step(d, &log);
    EXPECT_EQ(d->Age, c.HandOver) << c.Name;
    EXPECT_NE(Join(log).find(std::to_string(c.HandOver) + " request 8"), std::string::npos) << c.Name << Join(log);
    world->KillAll();
    world->FreeDeadObjects();
    world->FreeDeadObjects();
  }
}

TEST_F(CutSceneTest, SkippingEpisodes2To5GoesToTheHandOverOnceOnly) {
  MakeShip();
  auto* d = Make<TStage3StartingDemo>();
  std::vector<std::string> log;
  for (int i = 0; i < 10; ++i) Step(d, &log);
  ButtonsNow[ButtonShot] = 1;
  Step(d, &log);
  // A press at age 10 jumps to 519 in one step. The next step reaches the hand-over at 520 and
  // makes the only request.
  EXPECT_EQ(d->Age, 519);
  ButtonsNow[ButtonShot] = 0;
  Step(d, &log);
  EXPECT_EQ(d->Age, 520);
  world->CutScene = false;  // the get-ready overlay clears it
  // A press while the player plays does not bring the hand-over back.
  ButtonsNow[ButtonShot] = 1;
  // The press after CutScene is cleared only moves the age on by one and adds nothing to the log.
  Step(d, &log);
  EXPECT_EQ(d->Age, 521);
  EXPECT_EQ(Join(log), "520 request 8");
  EXPECT_EQ(Allies().size(), 0u);
}

TEST_F(CutSceneTest, TheEpisode4AndSubmarineScenes) {
  MakeShip();
  auto* d4 = Make<TStage4StartingDemo>();
  EXPECT_EQ(world->ScrollDistance, 520);
  std::vector<std::string> log;
  while (!d4->Dead) Step(d4, &log);
  // The episode 4 opening asks for request 8 at age 1 and ends at age 151.
  EXPECT_EQ(Join(log), "1 request 8");
  EXPECT_EQ(d4->Age, 151);
  // The submarine scene runs twice, first live and then as a replay. The timelines match except
  // for the final request, 3 live and 6 in a replay.
  for (bool replay : {false, true}) {
    world->ReplayPlaying = replay;
    auto* sub = Make<TSubmarineDemo>();
    log.clear();
    while (!sub->Dead) Step(sub, &log);
    EXPECT_EQ(Join(log), std::string("180 TSubmarine(-700,300) | 390 TBoxContrl(0) | 510 request ") +
                             (replay ? "6" : "3"));
    // The expected value, 70000 + 5 x 510 = 72550, matches 5 per step over the 510 steps and is
    // the same in both modes.
    EXPECT_EQ(world->ScrollDistance, 70000 + 5 * 510);
  }
}

TEST_F(CutSceneTest, TheEpisode4EndingOpensTheResultOnlyAfterAClear) {
  MakeShip();
  world->Stage = 3;
  world->ScrollDistance = 64000;
  // With TimeLeft 0 in ranking slot 3, the first pressed step logs nothing at all.
  TimeRanking[3][0].TimeLeft = 0;
  auto* d = Make<TStage4EndingDemo>();
  std::vector<std::string> log;
  ButtonsNow[ButtonShot] = 1;
  Step(d, &log);
  EXPECT_EQ(Join(log), "");  // never cleared: the press does nothing
  // The ending runs until its Step field reaches 3, with ClearFrame equal to the current frame,
  // and still no result has been made.
  for (int i = 0; i < 1000 && d->Step < 3; ++i) Step(d, &log);
  EXPECT_EQ(d->Step, 3);
  EXPECT_EQ(world->ClearFrame, world->Frame);
  EXPECT_EQ(Join(log).find("TResult2"), std::string::npos);
  // With TimeLeft raised to 1000, a release and then two pressed steps make exactly one TResult2;
  // the second pressed step adds none.
  TimeRanking[3][0].TimeLeft = 1000;
  ButtonsNow[ButtonShot] = 0;
  Step(d, &log);
  ButtonsNow[ButtonShot] = 1;
  Step(d, &log);
  Step(d, &log);
  int results = 0;
  for (const auto& e : log) results += e.find("TResult2") != std::string::npos;
  EXPECT_EQ(results, 1);
  // The ranking value is set back to 0 because the fixture does not restore TimeRanking.
  TimeRanking[3][0].TimeLeft = 0;
}

}  // namespace
