// Score pop-ups: placing, clamping, blinking, replacement and the commander
// bonus rows, driven through the defeat of an object as the game does it.
#include <gtest/gtest.h>

#include "core/screens/MenuLines.h"
#include "core/screens/ScorePopups.h"
#include "core/screens/TextSprites.h"
#include "tests/hud/hud_fixture.h"

using namespace hudtest;

namespace {

// Fixture whose helpers build defeats the way the game does and fetch the single object of a given
// name.
class ScorePopups : public HudTest {
 protected:
  // A defeated enemy at (x, y).
  void Defeat(int x, int y, int value, int multiplier, bool commander = false, int bonus = 0) {
    // The object lives on the stack for this call only; the pop-ups the tests inspect are spawned
    // into the world by AwardScore, which runs after all six fields are set.
    TOBJ o(world.get());
    o.X = x;
    o.Y = y;
    o.ScoreValue = value;
    o.ScoreMultiplier = multiplier;
    o.IsCommander = commander;
    o.CommanderBonus = bonus;
    o.AwardScore();
  }
  // Records a failure unless exactly one object has the name. Returns null when there is none, and
  // otherwise the last match cast to T, which is also null if that object is not a T.
  template <class T>
  T* Only(const std::string& name) {
    auto v = Named(name);
    EXPECT_EQ(v.size(), 1u) << name;
    return v.empty() ? nullptr : dynamic_cast<T*>(v.back());
  }
};

// A defeat at (700, 10) is pulled in to (576, 64), and the score 100 × 4 = 400 is written centred
// on that point, beside the multiplier.
TEST_F(ScorePopups, MissileKillOutsideTheFieldIsClampedAndCentred) {
  Defeat(700, 10, 100, 4);
  // The streamed entry is evaluated only when the check fails, so element 0 is read only when the
  // log holds something.
  EXPECT_TRUE(factoryLog.empty()) << factoryLog[0];
  auto* score = Only<TEnemyScore>("TEnemyScore");
  ASSERT_NE(score, nullptr);
  const auto glyphs = score->Sentence->LiveGlyphs();
  ASSERT_EQ(glyphs.size(), 3u);  // "400"
  const TSpriteEX* first = glyphs[0]->Parts[0]->Sprite.get();
  EXPECT_FLOAT_EQ(QuadOf(first).X1, 576.0f - 27.0f);
  EXPECT_FLOAT_EQ(QuadOf(first).Y1, 64.0f);
  // Priority 500 is the one the style table in the text tests gives to overlay styles 1, 2 and 8.
  EXPECT_EQ(first->Priority, 500);
  EXPECT_EQ(Texels(first), (Rect{128, 176, 160, 208}));  // bright "4"

  auto* mul = Only<TMultiple>("TMultiple");
  ASSERT_NE(mul, nullptr);
  EXPECT_EQ(mul->X, 576);
  EXPECT_EQ(mul->Y, 64);
  // A single-digit multiplier has one sign and one digit; the next test shows that two digits give
  // three parts.
  ASSERT_EQ(mul->PartCount, 2);
  const TSpriteEX* sign = mul->Parts[0]->Sprite.get();
  const TSpriteEX* digit = mul->Parts[1]->Sprite.get();
  EXPECT_FLOAT_EQ(QuadOf(sign).X1, 576.0f - 48.0f);
  EXPECT_FLOAT_EQ(QuadOf(sign).Y1, 64.0f);
  EXPECT_EQ(Texels(sign), (Rect{401, 1, 448, 64}));
  EXPECT_FLOAT_EQ(QuadOf(digit).X1, 576.0f + 32.0f - 48.0f);
  // The digit uses the gothic digit cells, five to a row of 80-wide cells, so 4 sits at x 320.
  EXPECT_EQ(Texels(digit), (Rect{320, 0, 400, 64}));
  EXPECT_EQ(sign->Filter, 0);
  // Each defeat also puts up one hit count, which the later tests follow.
  EXPECT_EQ(CountNamed("THitCount"), 1);
}

// Going from one digit to two moves the sign from 48 to 72 left of x, and the second digit stands
// 48 after the first: 300 - 72 + 32 + 48 = 308.
TEST_F(ScorePopups, TwoDigitMultiplierShiftsTheSignFurther) {
  auto* m = Add(new TMultiple(world.get(), 12, 300, 200));
  ASSERT_EQ(m->PartCount, 3);
  EXPECT_FLOAT_EQ(QuadOf(m->Parts[0]->Sprite.get()).X1, 300.0f - 72.0f);
  EXPECT_FLOAT_EQ(QuadOf(m->Parts[2]->Sprite.get()).X1, 300.0f - 72.0f + 32.0f + 48.0f);
  EXPECT_EQ(Texels(m->Parts[2]->Sprite.get()), (Rect{160, 0, 240, 64}));
}

TEST_F(ScorePopups, MultipleRisesBlinksAndLivesFiftySteps) {
  auto* m = Add(new TMultiple(world.get(), 3, 300, 200));
  TObjectRef<> ref(m);
  for (int step = 1; step <= 49; ++step) {
    Step();
    ASSERT_TRUE(ref && !ref->Dead) << step;
    // White on every fourth step, red on the others.
    const uint32_t want = step % 4 == 0 ? 0xFFFFFFFFu : 0xFFFF0000u;
    EXPECT_EQ(m->Parts[0]->Sprite->Color, want) << step;
    EXPECT_EQ(m->Parts[1]->Sprite->Color, want) << step;
    EXPECT_FLOAT_EQ(m->Parts[1]->Sprite->Y, 200.0f - 0.5f * float(step));
  }
  // The fiftieth step is the one that kills it.
  Step();
  EXPECT_TRUE(ref->Dead);
}

// The four digits of 1234 start 36 left of x, centring the text, and the glyphs ride up with it at
// 0.5 a step: 100 - 10 × 0.5 = 95 after ten steps.
TEST_F(ScorePopups, EnemyScoreRisesAndTakesItsTextWithIt) {
  auto* s = Add(new TEnemyScore(world.get(), 300, 100, 1234));
  TObjectRef<> sentence(s->Sentence.Get());
  auto glyph = s->Sentence->LiveGlyphs()[0];
  TObjectRef<> glyphRef(glyph);
  EXPECT_FLOAT_EQ(QuadOf(glyph->Parts[0]->Sprite.get()).X1, 300.0f - 36.0f);
  Step(10);
  EXPECT_FLOAT_EQ(QuadOf(glyph->Parts[0]->Sprite.get()).Y1, 95.0f);
  Step(40);
  // The sentence is killed in the same step as the score, not left behind.
  EXPECT_TRUE(s->Dead);
  EXPECT_TRUE(sentence->Dead);
  // Freeing takes further steps: the sentence goes first and its teardown kills the glyphs, which
  // go on a later pass, as the text tests show.
  Step(3);
  EXPECT_FALSE(sentence);
  EXPECT_FALSE(glyphRef);
}

// From 8, the first defeat shows 9. A second defeat one step later spawns a new count, and the old
// one dies only on its own next move, once it sees 10.
TEST_F(ScorePopups, ANewerHitCountReplacesTheShownOne) {
  world->HitCount = 8;
  Defeat(100, 100, 10, 1);  // count 9
  TObjectRef<THitCount> first(Only<THitCount>("THitCount"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Count, 9);
  Step();
  Defeat(100, 100, 10, 1);  // count 10
  EXPECT_FALSE(first->Dead);
  Step();  // the first sees the newer count
  EXPECT_TRUE(first->Dead);
  auto* second = Only<THitCount>("THitCount");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Count, 10);
  // Two digits: the label at 640 - 112 - 80, digits 56 apart after 48.
  EXPECT_FLOAT_EQ(QuadOf(second->Parts[0]->Sprite.get()).X1, 448.0f);
  EXPECT_EQ(Texels(second->Parts[0]->Sprite.get()), (Rect{401, 65, 464, 112}));
  EXPECT_FLOAT_EQ(QuadOf(second->Parts[1]->Sprite.get()).X1, 496.0f);
  EXPECT_FLOAT_EQ(QuadOf(second->Parts[2]->Sprite.get()).X1, 552.0f);
  EXPECT_EQ(Texels(second->Parts[2]->Sprite.get()), (Rect{0, 0, 80, 64}));
}

// A count that no newer defeat replaces holds still and opaque for 120 steps, then slides right 32
// a step while it fades.
TEST_F(ScorePopups, HitCountLeftAloneSlidesOutFromAge121) {
  world->HitCount = 5;
  auto* h = Add(new THitCount(world.get(), 640, 64));
  TObjectRef<> ref(h);
  const float x0 = h->Parts[0]->Sprite->X;
  for (int age = 1; age <= 120; ++age) {
    Step();
    ASSERT_FLOAT_EQ(h->Parts[0]->Sprite->X, x0) << age;
    ASSERT_EQ(A(h->Parts[1]->Sprite.get()), 255) << age;
  }
  // These follow 255 - 8 × (age - 122) kept to its low byte: at age 121 that is 263, which leaves
  // 7.
  const int alphas[] = {7, 255, 247, 239};
  for (int k = 0; k < 4; ++k) {
    Step();
    EXPECT_FLOAT_EQ(h->Parts[0]->Sprite->X, x0 + 32.0f * float(k + 1));
    EXPECT_EQ(A(h->Parts[0]->Sprite.get()), alphas[k]);
    EXPECT_EQ(A(h->Parts[1]->Sprite.get()), alphas[k]);
  }
  // At age 149, 255 - 8 × 27 = 39; the next step gives 31 and kills it at age 150.
  Step(25);  // age 149
  EXPECT_FALSE(ref->Dead);
  EXPECT_EQ(A(h->Parts[0]->Sprite.get()), 39);
  Step();  // age 150
  EXPECT_TRUE(ref->Dead);
  EXPECT_EQ(A(h->Parts[0]->Sprite.get()), 31);
}

// A commander defeat adds a bonus row of 10 × 50 = 500. Rows stack 48 apart from y 128 and
// ComBonusRows counts the rows in use, so a bonus made after all rows are gone takes 128 again.
TEST_F(ScorePopups, CommanderBonusesStackAndFreeTheirRows) {
  world->HitCount = 9;
  Defeat(100, 100, 10, 1, true, 50);  // bonus 10 * 50
  auto* first = Only<TComBonus>("TComBonus");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Y, 128);
  EXPECT_EQ(world->ComBonusRows, 1);
  TMojiAndGlassCursor* line1 = first->Lines[1].Get();
  ASSERT_NE(line1, nullptr);
  const auto bonus = line1->LiveSentences()[0]->LiveGlyphs();
  ASSERT_EQ(bonus.size(), 3u);  // "500", blinking bright font
  EXPECT_EQ(static_cast<TMoji_blight*>(bonus[0])->Blink, 1);
  // The second line sits 24 below its row.
  EXPECT_EQ(line1->Y, 152);
  // The lines glide in from 1280 to 580 and fade in by 51.
  Step();
  EXPECT_EQ(first->Lines[0]->X, 1280 - 140);
  EXPECT_EQ(first->Lines[0]->Alpha, 51);
  Step(29);
  EXPECT_EQ(first->Lines[0]->X, 580);
  // This second defeat comes when the first bonus is 30 steps old.
  Defeat(100, 100, 10, 1, true, 50);
  auto all = Named("TComBonus");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1]->Y, 176);
  EXPECT_EQ(world->ComBonusRows, 2);
  TObjectRef<> l0(first->Lines[0].Get());
  Step(90);  // first at age 120: leaves to the right
  EXPECT_EQ(first->Lines[0]->TargetX, 1280);
  Step(30);  // first at age 150
  // The first bonus gives up its row at age 150; the second, 30 steps younger, does so 30 steps
  // later.
  EXPECT_EQ(world->ComBonusRows, 1);
  Step(30);
  EXPECT_EQ(world->ComBonusRows, 0);
  // Its lines are freed within three more steps, like any killed sentence.
  Step(3);
  EXPECT_FALSE(l0);
  Defeat(100, 100, 10, 1, true, 50);
  EXPECT_EQ(Named("TComBonus").back()->Y, 128);
}

}  // namespace
