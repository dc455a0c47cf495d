// The object base: defaults, parts from numbers and definitions, the motion
// player, the score award and the weak references.
#include <gtest/gtest.h>

#include <cmath>

#include "core/Definitions.h"
#include "tests/core/world_fixture.h"
#include "tools/fixtures/Definitions.h"

namespace {

using vltest::ProbeLog;
using vltest::ScopedStandIns;
using vltest::TProbe;

class ObjBase : public vltest::WorldTest {};

TEST_F(ObjBase, ANewObjectHasItsDefaultsAndIsNotInTheWorld) {
  TOBJ o(world.get());
  EXPECT_EQ(o.Id, -1);
  EXPECT_EQ(o.ScoreMultiplier, 1);
  EXPECT_EQ(o.Age, 0);
  EXPECT_FALSE(o.Dead);
  EXPECT_EQ(o.PartCount, 0);
  EXPECT_EQ(o.Owner, world.get());
  EXPECT_EQ(world->Count(), 0);
  EXPECT_EQ(o.Draw(), 0);  // no parts
  EXPECT_EQ(o.Draw3D(), 0);
  o.Move();
  EXPECT_EQ(o.GetAge(), 1);
  o.Kill();
  EXPECT_TRUE(o.Dead);
}

TEST_F(ObjBase, AwardScoreClampsThePositionAndCreatesThePopUps) {
  ProbeLog made;
  ScopedStandIns popups({"TEnemyScore", "TMultiple", "THitCount", "TComBonus"}, &made);
  TOBJ o(world.get());
  o.ScoreValue = 300;
  o.ScoreMultiplier = 4;
  o.X = 700;
  o.Y = 10;
  world->Score = 1000;
  o.AwardScore();
  EXPECT_EQ(o.X, 576);
  EXPECT_EQ(o.Y, 64);
  EXPECT_EQ(world->Score, 1000 + 1200);
  EXPECT_EQ(world->HitCount, 1);
  EXPECT_EQ(made.Joined(), "TEnemyScore(576,64,1200) TMultiple(4,576,16) THitCount(640,64)");
  EXPECT_EQ(world->Count(), 3);
}

TEST_F(ObjBase, ACommanderPaysTheBonusDoubledByAMultiplier) {
  ProbeLog made;
  ScopedStandIns popups({"TEnemyScore", "TMultiple", "THitCount", "TComBonus"}, &made);
  world->HitCount = 9;
  TOBJ o(world.get());
  o.ScoreValue = 100;
  o.ScoreMultiplier = 4;
  o.IsCommander = true;
  o.CommanderBonus = 50;
  o.X = o.Y = 100;
  o.Defeated();
  // 100 x 4, plus 2 x HitCount (10, counted first) x 50.
  EXPECT_EQ(world->Score, 400 + 2 * 10 * 50);
  EXPECT_TRUE(o.Dead);
  EXPECT_EQ(made.Events.back(), "TComBonus(1000)");
  // Without a multiplier the bonus is not doubled and no TMultiple appears.
  made.Events.clear();
  TOBJ p(world.get());
  p.ScoreValue = 10;
  p.IsCommander = true;
  p.CommanderBonus = 3;
  p.AwardScore();
  EXPECT_EQ(made.Joined(), "TEnemyScore(64,64,10) THitCount(640,64) TComBonus(33)");
}

TEST_F(ObjBase, AwardScoreStillCountsWhenThePopUpsAreNotAvailable) {
  vltest::ScopedUnregistered a("TEnemyScore"), b("THitCount"), c("TMultiple"), d("TComBonus");
  TOBJ o(world.get());
  o.ScoreValue = 5;
  o.AwardScore();
  EXPECT_EQ(world->Score, 5);
  EXPECT_EQ(world->HitCount, 1);
  EXPECT_EQ(world->Count(), 0);
  ASSERT_FALSE(factoryLog.empty());
  EXPECT_NE(factoryLog[0].find("TEnemyScore"), std::string::npos);
}

TEST_F(ObjBase, PartsFromNumbers) {
  TOBJ o(world.get());
  TJoint* a = o.AddPart(nullptr, nullptr, 0, 16, 32, 20, 10, 7, 2, 3, 4, 5, 6, 8, true);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(o.PartCount, 1);
  EXPECT_EQ(a->Sprite->Priority, 700);
  EXPECT_EQ(a->Sprite->BlendMode, 1);
  EXPECT_EQ(a->Sprite->Color, 0xFFFF4040u);
  EXPECT_EQ(a->Sprite->Collidable, 1);
  ASSERT_EQ(a->Sprite->HitAreas.size(), 1u);
  EXPECT_EQ(a->Sprite->HitAreas[0].P3.X, 6.0f);
  EXPECT_EQ(a->Sprite->HitAreas[0].P3.Y, 8.0f);
  EXPECT_EQ(a->Sprite->LayerFade, 1);
  // The centre moves by the offset; the quad stays.
  EXPECT_EQ(a->Sprite->X, 6.0f);
  EXPECT_EQ(a->Sprite->Y, 8.0f);
  EXPECT_EQ(a->Sprite->Vertices[0].x, 0.0f);
  // No hit quad when HitW + HitH is 0.
  TJoint* b = o.AddPart(nullptr, nullptr, 1, 0, 0, 8, 8, 1, 0, 0, 0, 0, 0, 0, false);
  EXPECT_EQ(b->Sprite->Collidable, 0);
  // A blank part with a negative size takes its magnitude.
  TJoint* c = o.AddBlankPart(2, 10, 20, -30, 40, 1234, 3);
  EXPECT_EQ(c->Sprite->Vertices[5].x - c->Sprite->Vertices[0].x, 30.0f);
  EXPECT_EQ(c->Sprite->Priority, 1234);
  EXPECT_EQ(c->Sprite->X, 10.0f);
  EXPECT_EQ(o.PartCount, 3);
  EXPECT_EQ(o.Draw(), 3);
  // Outside the 49 slots nothing is written.
  EXPECT_EQ(o.AddBlankPart(49, 0, 0, 1, 1, 0, 1), nullptr);
  EXPECT_EQ(o.AddBlankPart(-1, 0, 0, 1, 1, 0, 1), nullptr);
  EXPECT_EQ(o.AddPart(nullptr, nullptr, 60, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, false), nullptr);
  EXPECT_EQ(o.PartCount, 3);
}

class ObjDefs : public ObjBase {
 protected:
  void SetUp() override {
    ObjBase::SetUp();
    // Definition 0: a body (part 0) carrying an arm (part 1) whose pivot
    // sits 10 px right of its top-left corner.
    vlfix::SpritePartFixture body;
    body.Right = 32, body.Bottom = 32;
    body.WithHitBox(32, 32);
    body.PriorityStep = 2;
    vlfix::SpritePartFixture arm;
    arm.Parent = 0;
    arm.Left = 32, arm.Right = 48, arm.Bottom = 8;
    arm.PivotX = 10;
    arm.OffsetX = 40;
    arm.Angle = 1024;
    std::string t;
    for (uint8_t b : vlfix::SpriteDefinitionText({body, arm})) t += char(b);
    world->SpriteDefs.push_back(ParseSpriteDefinition(t, "two.spr"));
    world->SpriteDefs.push_back(ParseSpriteDefinition("0", "empty.spr"));
    world->SpriteDefs.push_back(ParseSpriteDefinition(
        [] {
          std::string s;
          for (uint8_t b : vlfix::SpriteDefinitionText(vlfix::SampleSpriteParts(25, 0))) s += char(b);
          return s;
        }(),
        "big.spr"));
  }
};

TEST_F(ObjDefs, AddSpritePartsBuildsTheTreeAtTheObject) {
  TOBJ o(world.get());
  o.X = 100;
  o.Y = 50;
  ASSERT_TRUE(o.AddSpriteParts(0, nullptr, 1000, false));
  ASSERT_EQ(o.PartCount, 2);
  TJoint* body = o.Parts[0];
  TJoint* arm = o.Parts[1];
  EXPECT_EQ(body->Sprite->Priority, 1004);
  EXPECT_EQ(body->Sprite->Collidable, 1);
  EXPECT_EQ(arm->Sprite->Collidable, 0);  // P1x == P4x
  EXPECT_EQ(body->IndexOf(arm), 0);
  EXPECT_EQ(arm->Count(), 0);
  // The arm's pivot lies at the object's position plus its offset.
  EXPECT_FLOAT_EQ(arm->Sprite->X, 140.0f);
  EXPECT_FLOAT_EQ(arm->Sprite->Y, 50.0f);
  EXPECT_EQ(arm->Angle, 1024);
  // Moving the body carries the arm.
  body->MoveBy(5, 7);
  EXPECT_FLOAT_EQ(arm->Sprite->X, 145.0f);
  EXPECT_FLOAT_EQ(arm->Sprite->Y, 57.0f);
  // The definition's rows are left as they were.
  EXPECT_EQ(world->SpriteDefs[0].Parts[0].Joint, nullptr);
}

TEST_F(ObjDefs, HazeCopiesFollowTheirPart) {
  TOBJ o(world.get());
  ASSERT_TRUE(o.AddSpriteParts(0, nullptr, 1000, true));
  ASSERT_EQ(o.PartCount, 4);
  TJoint* haze = o.Parts[2];
  EXPECT_EQ(haze->Sprite->Priority, 1003);
  EXPECT_EQ(haze->FollowParentAngle, 1);
  EXPECT_EQ(haze->Sprite->GetColorComponent(0), 160);
  EXPECT_EQ(haze->Sprite->EffectMode, 1);
  EXPECT_FLOAT_EQ(haze->Sprite->EffectZoom, 2.9f);
  EXPECT_FLOAT_EQ(haze->Sprite->EffectAmount, 2.0f);
  EXPECT_NE(o.Parts[0]->IndexOf(haze), -1);
  EXPECT_NE(o.Parts[1]->IndexOf(o.Parts[3]), -1);
}

TEST_F(ObjDefs, APartHungOnPartZeroOrbitsItWhenAMotionTurnsIt) {
  // Motion 0 turns the body a quarter turn and the arm a quarter turn.
  TMotionData m;
  m.PartCount = 2;
  m.Rows.resize(2);
  m.Rows[0].Angle = 1024;
  m.Rows[1].Angle = 1024;
  world->MotionDefs.push_back(m);
  TOBJ o(world.get());
  o.X = 100;
  o.Y = 50;
  ASSERT_TRUE(o.AddSpriteParts(0, nullptr, 1000, true));
  TJoint* body = o.Parts[0];
  TJoint* arm = o.Parts[1];
  TJoint* bodyHaze = o.Parts[2];
  TJoint* armHaze = o.Parts[3];
  ASSERT_EQ(armHaze->Angle, 1024);
  o.SetMotion(0);
  EXPECT_EQ(body->Angle, 1024);
  EXPECT_EQ(bodyHaze->Angle, 1024);  // a haze copy turns with its part
  // The arm, 40 px right of the body's pivot, is carried a quarter turn
  // round it (down the screen); its own turn comes from its own row.
  EXPECT_NEAR(arm->Sprite->X, 100.0f, 1e-3);
  EXPECT_NEAR(arm->Sprite->Y, 90.0f, 1e-3);
  EXPECT_EQ(arm->Angle, 2048);
  EXPECT_EQ(armHaze->Angle, 2048);
  EXPECT_NEAR(armHaze->Sprite->X, arm->Sprite->X, 1e-3);
  EXPECT_NEAR(armHaze->Sprite->Y, arm->Sprite->Y, 1e-3);
}

TEST_F(ObjDefs, EmptyOrOversizedDefinitionsAddNoParts) {
  TOBJ o(world.get());
  EXPECT_TRUE(o.AddSpriteParts(1, nullptr, 0, false));
  EXPECT_EQ(o.PartCount, 0);
  // 25 parts fit; with their haze copies (50) they would not.
  EXPECT_FALSE(o.AddSpriteParts(2, nullptr, 0, true));
  EXPECT_EQ(o.PartCount, 0);
  EXPECT_TRUE(o.AddSpriteParts(2, nullptr, 0, false));
  EXPECT_EQ(o.PartCount, 25);
  EXPECT_FALSE(o.AddSpriteParts(2, nullptr, 0, false));  // 50 > 49
  EXPECT_FALSE(o.AddSpriteParts(7, nullptr, 0, false));  // no such definition
  EXPECT_EQ(o.PartCount, 25);
}

TEST_F(ObjBase, PlayMotionTurnsByTheModesRule) {
  struct Case {
    int32_t start, target, speed, mode, expected;  // expected angle after one step
  } cases[] = {
      {0, 10, 4, 0, 4},            // Ceil(10 / 4) + 1
      {10, 0, 4, 0, 7},            // Ceil(-10 / 4) - 1 = -3
      {100, 100, 4, 0, 100},       // already there
      {0, 2048, 4, 0, 513},        // diff -2048: -s * Ceil(2047 / 4) - s
      {0, 100, 3, 1, 34},          // Trunc(100 / 3) + 1
      {0, 100, 3, -1, 4096 - 32},  // -Trunc(100 / 3) + 1
      {0, 100, 3, 5, 0},           // other modes do not move
      {0, 100, 0, 0, 1},           // speed 0: the turn is one step of the sign
      {4000, 10, 2, 0, 4000 + 54}, // the short way across 0: diff 106 -> Ceil(53) + 1
  };
  for (const auto& c : cases) {
    world->MotionDefs.clear();
    TMotionData m;
    m.PartCount = 1;
    TPartsMotionData row;
    row.Angle = c.target;
    row.Speed = c.speed;
    row.Mode = c.mode;
    m.Rows.push_back(row);
    world->MotionDefs.push_back(m);
    TOBJ o(world.get());
    o.AddBlankPart(0, 0, 0, 8, 8, 0, 1);
    o.Parts[0]->Rotate(c.start);
    o.PlayMotion(0);
    EXPECT_EQ(o.Parts[0]->Angle, Angle12(c.expected))
        << c.start << "->" << c.target << " speed " << c.speed << " mode " << c.mode;
  }
}

TEST_F(ObjBase, SetMotionPutsEveryPartAtItsAngleAndOrbitsChildren) {
  TMotionData m;
  m.PartCount = 2;
  m.Rows.resize(2);
  m.Rows[0].Angle = 1024;
  m.Rows[1].Angle = 0;
  world->MotionDefs.push_back(m);
  TOBJ o(world.get());
  TJoint* a = o.AddBlankPart(0, 0, 0, 8, 8, 0, 1);
  TJoint* b = o.AddBlankPart(1, 100, 0, 8, 8, 0, 1);
  a->Add(b);
  o.SetMotion(0);
  EXPECT_EQ(a->Angle, 1024);
  // The child orbits the parent's pivot by a quarter turn (down the screen)
  // and keeps its own orientation.
  EXPECT_NEAR(b->Sprite->X, 0.0f, 1e-3);
  EXPECT_NEAR(b->Sprite->Y, 100.0f, 1e-3);
  EXPECT_EQ(b->Angle, 0);
  // Rows for parts the object lacks, and unknown motions, are ignored.
  o.PlayMotion(5);
  o.SetMotion(-1);
}

TEST_F(ObjBase, SteerAndSortKey) {
  TOBJ o(world.get());
  SteerDirection(&o, 3, 4);
  EXPECT_FLOAT_EQ(o.DirX, 0.6f);
  EXPECT_FLOAT_EQ(o.DirY, 0.8f);
  SteerDirection(&o, -0.6f, -0.8f);
  EXPECT_EQ(o.DirX, 0.0f);  // a zero sum stays zero
  EXPECT_EQ(o.DirY, 0.0f);
  TOBJ a(world.get()), b(world.get());
  a.SortKey = 1;
  b.SortKey = 2;
  EXPECT_EQ(CompareBySortKey(&a, &b), -1);
  EXPECT_EQ(CompareBySortKey(&b, &a), 1);
  EXPECT_EQ(CompareBySortKey(&a, &a), 0);
}

TEST_F(ObjBase, WeakReferencesReadNullOnceTheObjectIsFreed) {
  auto* o = new TOBJ(world.get());
  TObjectRef<> r = o;
  TObjectRef<> copy = r;
  EXPECT_EQ(r.Get(), o);
  delete o;
  EXPECT_EQ(r.Get(), nullptr);
  EXPECT_FALSE(copy);
  // A new object in the freed slot is not mistaken for the old one.
  TOBJ n(world.get());
  EXPECT_EQ(r.Get(), nullptr);
  EXPECT_EQ(n.Serial().Slot, r.Serial().Slot);
}

}  // namespace
