// The result screen: the bonus cases, the score and run record, the lines,
// and the one successor of a button press.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/screens/MenuLines.h"
#include "core/screens/Result.h"
#include "core/screens/TextSprites.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "engine/base/Define.h"
#include "tests/screens/screen_fixture.h"

namespace {

using vlscreens::ScreenTest;

class ResultTest : public ScreenTest {
 protected:
  std::vector<std::string> StandInNames() const override {
    return {"TBox", "TMoji", "TNetRanking", "TSubmarineDemo", "TEndingStarter"};
  }
  void SetUp() override {
    ScreenTest::SetUp();
    world->Stage = 0;
    world->ResetStage();
    world->Phase = PhasePlaying;
    // ScoreRanking is shared between tests, so the top score is saved here and restored in
    // TearDown.
    savedTop = ScoreRanking[0][0].Score;
  }
  void TearDown() override {
    ScoreRanking[0][0].Score = savedTop;
    ScreenTest::TearDown();
  }
  // Constructing the screen already adds the bonuses and switches the phase, as the checks made
  // right after Make show.
  TResult2* Make() {
    auto* r = new TResult2(world.get());
    world->Add(r);
    return r;
  }
  // Only the given object moves, one step per iteration, with the keys held for that step.
  void MoveWith(TOBJ* o, std::initializer_list<int> keys, int n = 1) {
    for (int i = 0; i < n; ++i) {
      Hold(keys);
      o->Move();
    }
  }
  int32_t savedTop = 0;
};

TEST_F(ResultTest, BonusCases) {
  struct Case {
    int32_t Multiplier, TimeLeft, Shield, Hits;
    int32_t Destruction, Time, ShieldBonus, NoDamage, Hit, Ratio;
    const char* TimeText;
    const char* RatioText;
  } cases[] = {
      {4, 61234, 7000, 120, 800000, 6123 * 300, 1000000, 1000000, 600000, 1000, "61.23sec", "x1.00"},
      {1, 0, 3500, 0, 200000, 0, 500000, 0, 0, 500, "0.00sec", "x0.50"},
      {2, 9, 6000, 3, 400000, 0, 857143, 0, 15000, 857, "0.00sec", "x0.85"},
      {1, 180000, 1, 0, 200000, 5400000, 143, 0, 0, 0, "180.00sec", "x0.00"},
      {1, 1000, 0, 0, 200000, 30000, 0, 0, 0, 0, "1.00sec", "x0.00"},
  };
  for (const Case& c : cases) {
    const auto b = TResult2::Compute(c.Multiplier, c.TimeLeft, c.Shield, c.Hits);
    EXPECT_EQ(b.Destruction, c.Destruction) << c.Shield;
    EXPECT_EQ(b.Time, c.Time) << c.TimeLeft;
    EXPECT_EQ(b.Shield, c.ShieldBonus) << c.Shield;
    EXPECT_EQ(b.NoDamage, c.NoDamage) << c.Shield;
    EXPECT_EQ(b.Hit, c.Hit);
    EXPECT_EQ(b.ShieldRatio, c.Ratio) << c.Shield;
    EXPECT_EQ(b.Total, c.Destruction + c.Time + c.ShieldBonus + c.NoDamage + c.Hit);
    EXPECT_EQ(MsToSecondsText(c.TimeLeft) + "sec", c.TimeText);
    EXPECT_EQ("x" + MsToSecondsText(b.ShieldRatio), c.RatioText);
  }
}

TEST_F(ResultTest, TheBonusesAreAddedOnceAndRecordedForTheUpload) {
  world->Score = 12345;
  world->BossKillMultiplier = 4;
  world->TimeLeft = 9;
  world->PlayerShield = 7000;
  world->HitCount = 120;
  // The top ranking score is set below the new score, so the high score follows it up.
  ScoreRanking[0][0].Score = 100;
  TResult2* r = Make();
  // With a multiplier of 4, 9 ms left, a full shield and 120 hits, this is 800000 + 0 + 1000000 +
  // 1000000 + 600000 = 3400000.
  const int32_t total = 800000 + 0 + 1000000 + 1000000 + 600000;
  EXPECT_EQ(r->TotalBonus, total);
  EXPECT_EQ(world->Score, 12345 + total);
  EXPECT_EQ(world->HiScore, world->Score);
  EXPECT_EQ(world->Phase, PhaseResult);
  EXPECT_TRUE(world->ResultShown);
  EXPECT_EQ(world->RunRecord.BaseScore, 12345);
  EXPECT_EQ(world->RunRecord.BossKillMultiplier, 4);
  EXPECT_EQ(world->RunRecord.ShieldBonus, 1000000);
  EXPECT_EQ(world->RunRecord.NoDamageBonus, 1000000);
  EXPECT_EQ(world->RunRecord.HitCount, 120);
  EXPECT_EQ(world->RunRecord.BonusTotal, total);
  EXPECT_EQ(r->LineTexts,
            (std::vector<std::string>{"result", "destruction bonus", "x4", "800000", "time bonus", "0.00sec", "0",
                                      "shield bonus", "x1.00", "1000000", "no damage bonus", "1000000",
                                      "hit bonus", "120hits", "600000", "total", std::to_string(total),
                                      "your score", std::to_string(12345 + total)}));
  EXPECT_EQ(r->Lines->Count(), int(r->LineTexts.size()));
  // Moving on adds nothing more.
  MoveWith(r, {}, 40);
  EXPECT_EQ(world->Score, 12345 + total);
}

TEST_F(ResultTest, AReplayGetsItsBonusesButNotTheHighScoreAndLeavesThroughAfterResult) {
  world->ReplayPlaying = true;
  world->StageCleared = true;
  world->Score = 500;
  world->HiScore = 7;
  world->PlayerShield = 3500;
  ScoreRanking[0][0].Score = 0;
  TResult2* r = Make();
  // A time bonus of 5400000 matches the table's 180000 ms row, the time a reset stage leaves; 3500
  // shield adds 500000.
  EXPECT_EQ(world->Score, 500 + 200000 + 54000000 / 10 + 500000);
  EXPECT_EQ(world->HiScore, 7);
  // Thirty-one idle steps bring the screen to the age at which a press is first taken.
  MoveWith(r, {}, 31);
  MoveWith(r, {'C'});
  EXPECT_TRUE(r->Dead);
  EXPECT_EQ(world->SceneRequest, RequestReplayEnd);
  EXPECT_EQ(Made("TNetRanking"), "");
  world->ReplayPlaying = false;
}

TEST_F(ResultTest, AHeldButtonWaitsAndTwoButtonsMakeOneSuccessor) {
  Hold({'Z'});
  TResult2* r = Make();
  // Before age 31 no press is taken; the held shot does nothing after it.
  MoveWith(r, {'Z'}, 29);
  MoveWith(r, {'X'}, 1);
  MoveWith(r, {'Z'}, 10);
  EXPECT_FALSE(r->Dead);
  MoveWith(r, {});
  // Both buttons go down in the same step, yet only one ranking screen is made.
  MoveWith(r, {'Z', 'X'});
  EXPECT_TRUE(r->Dead);
  EXPECT_EQ(Made("TNetRanking"), "TNetRanking()");
  // The ranking screen takes over, so no scene is requested.
  EXPECT_EQ(world->SceneRequest, 0);
}

TEST_F(ResultTest, WithoutTheRankingScreenTheRunGoesOnThroughAfterResult) {
  vltest::ScopedUnregistered noRanking("TNetRanking");
  TResult2* r = Make();
  MoveWith(r, {}, 31);
  MoveWith(r, {'Z'});
  EXPECT_TRUE(r->Dead);
  EXPECT_EQ(world->SceneRequest, RequestTitle);
}

TEST_F(ResultTest, AnUnrankableRunGoesToTheTitle) {
  // An unrankable run leaves the high score alone and skips the ranking screen even with a top
  // score of 0.
  world->Unrankable = true;
  world->Score = 10;
  ScoreRanking[0][0].Score = 0;
  const int32_t hi = world->HiScore;
  TResult2* r = Make();
  EXPECT_EQ(world->HiScore, hi);
  MoveWith(r, {}, 31);
  MoveWith(r, {'A'});
  EXPECT_EQ(world->SceneRequest, RequestTitle);
  EXPECT_EQ(Made("TNetRanking"), "");
  world->Unrankable = false;
}

// The lines against the screen's table: text, place, width, alignment,
// panel kind, font, spacing, order and the side they come in from; with the
// real glyphs, so the spacing shows in where the letters stand.
class ResultLinesTest : public ResultTest {
 protected:
  // TMoji is left out of this list so the lines are drawn with real glyphs.
  std::vector<std::string> StandInNames() const override {
    return {"TBox", "TNetRanking", "TSubmarineDemo", "TEndingStarter"};
  }
};

TEST_F(ResultLinesTest, EveryLineStandsWhereTheTableSays) {
  world->Score = 1000;
  world->BossKillMultiplier = 2;
  world->TimeLeft = 61234;
  world->PlayerShield = 6000;
  world->HitCount = 37;
  TResult2* r = Make();
  struct TLine {
    std::string Text;
    int X, Y, Width, Align, Kind, Font, Spacing, Order, From;
  };
  const int total = r->TotalBonus;
  std::vector<TLine> want = {{"result", 176, 12, 240, 1, 2, 0, 16, 0, -640}};
  const std::string details[6] = {"x2", "61.23sec", "x0.85", "", "37hits", ""};
  const char* labels[6] = {"destruction bonus", "time bonus", "shield bonus", "no damage bonus", "hit bonus", "total"};
  const int amounts[6] = {r->DestructionBonus, r->TimeBonus, r->ShieldBonus, r->NoDamageBonus, r->HitBonus, total};
  for (int row = 0; row < 6; ++row) {
    // Rows sit 52 px apart from y 64. Each row has a left-aligned label, an optional right-aligned
    // detail (kind 5) on the same line, and the amount 24 px lower at x 16.
    want.push_back({labels[row], 0, 64 + 52 * row, 424, 0, 0, 4, -4, row, -640});
    if (!details[row].empty()) want.push_back({details[row], 0, 64 + 52 * row, 424, 2, 5, 4, -4, row, -640});
    want.push_back({std::to_string(amounts[row]), 16, 88 + 52 * row, 424, 0, 0, 1, 2, row, -640});
  }
  // The two score lines come in from the right at order 7; order 6 is never used.
  want.push_back({"your score", 120, 380, 520, 2, 6, 4, -4, 7, 640});
  want.push_back({std::to_string(1000 + total), 48, 406, 640, 2, 0, 2, 8, 7, 640});
  ASSERT_EQ(r->Lines->Count(), int(want.size()));

  // Advance per font: fonts 1 and 4 are 18 px, font 2 is 48 px, and the rest are 16 px.
  auto advance = [](int font) { return font == 1 || font == 4 ? 18 : font == 2 ? 48 : 16; };
  std::vector<TMojiAndGlassCursor*> lines;
  for (size_t i = 0; i < want.size(); ++i) {
    const TLine& w = want[i];
    SCOPED_TRACE(w.Text);
    TMojiAndGlassCursor* line = r->Lines->Line(int(i));
    ASSERT_NE(line, nullptr);
    lines.push_back(line);
    // Made at its place shifted by the side it comes from, transparent.
    EXPECT_EQ(line->X, w.X + w.From);
    EXPECT_EQ(line->Y, w.Y);
    EXPECT_EQ(line->TargetX, w.X);
    EXPECT_EQ(line->TargetY, w.Y);
    EXPECT_EQ(line->Kind, w.Kind);
    EXPECT_EQ(line->Alpha, 0);
    // The bar: left cap, middle Width wide, right cap.
    EXPECT_FLOAT_EQ(line->Parts[2]->Sprite->X - line->Parts[0]->Sprite->X, float(w.Width + 16));
    // The order: glides 5 and fades 7 steps later per place in it.
    EXPECT_EQ(line->GlideDelay, 5 * w.Order);
    EXPECT_EQ(line->FadeDelay, 7 * w.Order);
    const auto sentences = line->LiveSentences();
    ASSERT_EQ(sentences.size(), 1u);
    TSprSentence* t = sentences[0];
    EXPECT_EQ(t->Text, w.Text);
    EXPECT_EQ(t->Kind, w.Font);
    // Where the text starts: one advance in, centred on x 320, or ending
    // two advances short of the bar's width.
    const int l = advance(w.Font), n = int(w.Text.size());
    // For "result" in font 0 with spacing 16, the width is 16 * 6 + 16 * 5 = 176, so the centred
    // offset is 320 - 88 - 176 = 56.
    const int width = l * n + w.Spacing * (n - 1);
    // For the right-aligned "x2" in font 4, the width is 36 - 4 = 32, so the offset is 424 - 32 -
    // 36 = 356.
    const int offset = w.Align == 0 ? l : w.Align == 1 ? 320 - width / 2 - w.X : w.Width - width - 2 * l;
    EXPECT_FLOAT_EQ(t->Root()->Sprite->X - line->Parts[0]->Sprite->X, float(offset));
    // The letters stand an advance and the spacing apart.
    const auto glyphs = t->LiveGlyphs();
    ASSERT_EQ(glyphs.size(), size_t(n));
    if (n >= 2) {
      EXPECT_FLOAT_EQ(glyphs[1]->Parts[0]->Sprite->X - glyphs[0]->Parts[0]->Sprite->X, float(l + w.Spacing));
    }
  }
  // Every line arrives at its place, opaque, its text with it.
  for (int step = 0; step < 120; ++step)
    for (TMojiAndGlassCursor* line : lines) line->Move();
  // The last order, 7, starts gliding after 35 steps and fading after 49, well within the 120
  // steps.
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].Text);
    EXPECT_EQ(lines[i]->X, want[i].X);
    EXPECT_EQ(lines[i]->Y, want[i].Y);
    EXPECT_EQ(lines[i]->Alpha, 255);
  }
}

}  // namespace
