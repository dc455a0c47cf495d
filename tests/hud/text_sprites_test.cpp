// Glyph objects and sentences: lookups, cells, layout, styles and lifetimes.
#include <gtest/gtest.h>

#include "core/screens/TextSprites.h"
#include "tests/hud/hud_fixture.h"

using namespace hudtest;

namespace {

// Each case gives text, font kind and indexes. A character missing from the kind's table takes the
// previous character's index, or 0 when it comes first.
TEST(GlyphTables, LookupsAndRepeatsOfMissingCharacters) {
  struct Case {
    const char* Text;
    int Kind;
    std::vector<int> Indexes;
  };
  const Case cases[] = {
      {"a=b", 0, {10, 10, 11}},      // "=" is not in the small table: repeats "a"
      {"=a", 0, {0, 10}},            // nothing before: the digit 0
      {"AB", 4, {48, 49}},           // capitals in the large table
      {"xA", 1, {33, 33}},           // ... but not in the small one
      {"'\"", 4, {40, 76}},          // the large table has the apostrophe at 40
      {"\"'", 0, {40, 40}},          // the small one the double quote
      {"^~|_{", 0, {48, 49, 50, 51, 52}},
      {"~@\\", 4, {84, 86, 85}},
      {"12t", 2, {1, 2, 29}},
      {" ", 0, {47}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(SentenceGlyphIndexes(c.Text, c.Kind), c.Indexes);
  }
  // The first 48 entries of the glyph table are the name alphabet.
  EXPECT_EQ(GlyphChars.substr(0, 48), std::string_view(NameAlphabet, 48));
}

// Small cells are 16 × 32 from x 1: ten digits on the first row, then rows of 13 from 10, 23 and
// 36. So 35 is column 12 of the third row, at x 1 + 16 × 12 = 193. Icons 48 to 52 are 32 wide from
// (112, 305).
TEST(GlyphTables, Cells) {
  EXPECT_EQ(SmallGlyphRect(0), (TGlyphRect{1, 0, 16, 32}));
  EXPECT_EQ(SmallGlyphRect(9), (TGlyphRect{145, 0, 160, 32}));
  EXPECT_EQ(SmallGlyphRect(10), (TGlyphRect{1, 32, 16, 64}));
  EXPECT_EQ(SmallGlyphRect(35), (TGlyphRect{193, 64, 208, 96}));
  EXPECT_EQ(SmallGlyphRect(47), (TGlyphRect{177, 96, 192, 128}));
  EXPECT_EQ(SmallGlyphRect(48), (TGlyphRect{112, 305, 143, 336}));
  EXPECT_EQ(SmallGlyphRect(52), (TGlyphRect{240, 305, 271, 336}));
  EXPECT_EQ(BrightGlyphRect(23), (TGlyphRect{0, 240, 32, 272}));
  // The bright font has no icons: 48..52 draw the blank.
  for (int i = 48; i <= 52; ++i) EXPECT_EQ(BrightGlyphRect(i), BrightGlyphRect(47));
  // Gothic digits are 80 × 64, five to a row: 7 is column 2 of row 1.
  EXPECT_EQ(GothicDigitRect(7), (TGlyphRect{160, 64, 240, 128}));
  // Orange 0 to 9 run along y 304. From 10 on, the cell comes from index - 10 in rows of 16 below
  // y 336, so 86 gives 76: column 12, row 4, at (384, 464).
  EXPECT_EQ(OrangeGlyphRect(5), (TGlyphRect{160, 304, 191, 335}));
  EXPECT_EQ(OrangeGlyphRect(10 + 17), (TGlyphRect{32, 368, 63, 399}));
  EXPECT_EQ(OrangeGlyphRect(86), (TGlyphRect{384, 464, 415, 495}));
  EXPECT_EQ(CounterRect(11), (TGlyphRect{352, 304, 383, 335}));
}

class TextSprites : public HudTest {};

TEST_F(TextSprites, SmallSentenceRepeatsTheGlyphBeforeAMissingCharacter) {
  // Small-font glyphs step 18 across and are 16 × 32, drawn white at priority 180 with alpha
  // blending.
  auto* s = Add(new TSprSentence(world.get(), "a=b", 100, 50, 2, 0));
  ASSERT_EQ(s->Glyphs.size(), 3u);
  const auto sprites = Drawn();
  ASSERT_EQ(sprites.size(), 3u);  // the root stays invisible
  const Rect a{1, 32, 16, 64}, b{17, 32, 32, 64};
  const Rect want[3] = {a, a, b};
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    const TSpriteEX* g = sprites[size_t(n)];
    EXPECT_EQ(Texels(g), want[n]);
    EXPECT_EQ(g->GetTexture(), TexFont);
    EXPECT_FLOAT_EQ(QuadOf(g).X1, 100.0f + 18.0f * n);
    EXPECT_FLOAT_EQ(QuadOf(g).Y1, 50.0f);
    EXPECT_FLOAT_EQ(QuadOf(g).X2, 116.0f + 18.0f * n);
    EXPECT_FLOAT_EQ(QuadOf(g).Y2, 82.0f);
    EXPECT_EQ(g->Priority, 180);
    EXPECT_EQ(g->BlendMode, sbAlpha);
    EXPECT_EQ(g->Filter, 0);  // 640 x 480: no smoothing
    EXPECT_EQ(g->Color, 0xFFFFFFFFu);
  }
}

// Filter is 1 only from resolution index 2 up, except for style 5, which is filtered at any index
// and scaled to 0.7.
TEST_F(TextSprites, SmoothingOnlyFromResolutionIndexTwo) {
  for (int res : {0, 1, 2, 3}) {
    ResolutionIndex = res;
    TMoji m(world.get(), 3, 0, 0, 0, 0, 9);
    EXPECT_EQ(m.Parts[0]->Sprite->Filter, res >= 2 ? 1 : 0) << res;
  }
  ResolutionIndex = 1;
  TMoji small(world.get(), 3, 0, 0, 0, 0, 5);  // style 5 is smoothed anyway
  EXPECT_EQ(small.Parts[0]->Sprite->Filter, 1);
  EXPECT_FLOAT_EQ(small.Parts[0]->Sprite->ScaleX, 0.7f);
}

// Kind 1 has no capitals, so A repeats x; kind 4 draws A from its own cell.
TEST_F(TextSprites, BrightCapitalsRepeatAndOrangeCapitalsAreTheirOwn) {
  auto* bright = Add(new TSprSentence(world.get(), "xA", 0, 0, 0, 1));
  auto* orange = Add(new TSprSentence(world.get(), "xA", 0, 100, 0, 4));
  const auto b = bright->LiveGlyphs();
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(Texels(b[1]->Parts[0]->Sprite.get()), Texels(b[0]->Parts[0]->Sprite.get()));
  // "x" is 33: cell (32 * (33 - 23), 240).
  EXPECT_EQ(Texels(b[0]->Parts[0]->Sprite.get()), (Rect{320, 240, 352, 272}));
  const auto o = orange->LiveGlyphs();
  ASSERT_EQ(o.size(), 2u);
  // "A" is 48: cell (32 * (38 mod 16), 336 + 32 * (38 div 16)) = (192, 400).
  const TSpriteEX* front = o[1]->Parts[0]->Sprite.get();
  const TSpriteEX* back = o[1]->Parts[1]->Sprite.get();
  EXPECT_EQ(Texels(front), (Rect{192, 400, 223, 431}));
  EXPECT_EQ(front->BlendMode, sbAdd);
  EXPECT_EQ(front->Priority, 141);
  EXPECT_EQ(back->BlendMode, sbAlpha);
  EXPECT_EQ(back->Priority, 142);  // drawn first: behind
  EXPECT_EQ(back->Color, MakeARGB(160, 96, 96, 96));
  // The second glyph starts 18 right of the first.
  EXPECT_FLOAT_EQ(QuadOf(front).X1, 18.0f);
  EXPECT_FLOAT_EQ(QuadOf(back).Y1, 100.0f);  // the back layer follows the root
}

TEST_F(TextSprites, GothicDigitsAndSuffixes) {
  // Kind 2 digits are 80 × 64 cells placed 48 apart, each one priority behind the one before; a
  // suffix letter takes a 96 × 48 cell at priority 141.
  auto* s = Add(new TSprSentence(world.get(), "12t", 100, 200, 0, 2));
  const auto g = s->LiveGlyphs();
  ASSERT_EQ(g.size(), 3u);
  const TSpriteEX* d1 = g[0]->Parts[0]->Sprite.get();
  const TSpriteEX* d2 = g[1]->Parts[0]->Sprite.get();
  const TSpriteEX* th = g[2]->Parts[0]->Sprite.get();
  EXPECT_EQ(Texels(d1), (Rect{80, 0, 160, 64}));
  EXPECT_EQ(Texels(d2), (Rect{160, 0, 240, 64}));
  EXPECT_FLOAT_EQ(QuadOf(d1).X2 - QuadOf(d1).X1, 80.0f);
  EXPECT_FLOAT_EQ(QuadOf(d1).Y2 - QuadOf(d1).Y1, 64.0f);
  EXPECT_EQ(d1->Priority, 141);
  EXPECT_EQ(d2->Priority, 142);  // later digits behind earlier ones
  EXPECT_FLOAT_EQ(QuadOf(d2).X1, 148.0f);
  EXPECT_EQ(Texels(th), (Rect{288, 128, 384, 176}));
  EXPECT_EQ(th->Priority, 141);
  // Slot 3 is at x 100 + 96; the suffix stands 8 right and 16 below it.
  EXPECT_FLOAT_EQ(QuadOf(th).X1, 204.0f);
  EXPECT_FLOAT_EQ(QuadOf(th).Y1, 216.0f);
  EXPECT_FLOAT_EQ(QuadOf(th).X2 - QuadOf(th).X1, 96.0f);

  auto* st = Add(new TSprSentence(world.get(), "1s", 0, 0, 0, 2));
  const TSpriteEX* suffix = st->LiveGlyphs()[1]->Parts[0]->Sprite.get();
  EXPECT_EQ(Texels(suffix), (Rect{0, 128, 96, 176}));
  // In "1s" the suffix follows slot 2 at x 48, so it stands at 48 + 8 = 56 and y 0 + 16.
  EXPECT_FLOAT_EQ(QuadOf(suffix).X1, 56.0f);
  EXPECT_FLOAT_EQ(QuadOf(suffix).Y1, 16.0f);
}

TEST_F(TextSprites, IconGlyphIsA32PixelQuadShiftedLeft) {
  // Index 48 is an icon from the gauge texture. Its 32-wide quad starts at x - 4 - 8 and y - 6,
  // while the sprite's own position stays at (100, 50).
  TMoji m(world.get(), 48, 100, 50, 4, 6, 9);
  const TSpriteEX* s = m.Parts[0]->Sprite.get();
  EXPECT_EQ(s->GetTexture(), TexGauge);
  EXPECT_EQ(Texels(s), (Rect{112, 305, 143, 336}));
  EXPECT_FLOAT_EQ(QuadOf(s).X1, 100.0f - 4 - 8);
  EXPECT_FLOAT_EQ(QuadOf(s).Y1, 50.0f - 6);
  EXPECT_FLOAT_EQ(QuadOf(s).X2 - QuadOf(s).X1, 32.0f);
  EXPECT_FLOAT_EQ(s->X, 100.0f);  // scaled and turned about (X, Y)
  EXPECT_FLOAT_EQ(s->Y, 50.0f);
}

TEST_F(TextSprites, ScaledStylesScaleAboutTheCreationPoint) {
  // Style 6 doubles about (X, Y) once the centre was moved by the offset.
  TMoji m(world.get(), 1, 200, 100, 8, 16, 6);
  const TSpriteEX* s = m.Parts[0]->Sprite.get();
  // After the 8 and 16 offsets, the 16 × 32 glyph spans x 192 to 208 and y 84 to 116. Doubled
  // about (200, 100), it spans 184 to 216 and 68 to 132.
  EXPECT_FLOAT_EQ(QuadOf(s).X1, 200.0f - 16);
  EXPECT_FLOAT_EQ(QuadOf(s).Y1, 100.0f - 32);
  EXPECT_FLOAT_EQ(QuadOf(s).X2, 200.0f + 16);
  // Styles 7 and 4 are drawn red.
  TMoji red(world.get(), 1, 0, 0, 0, 0, 7);
  EXPECT_EQ(red.Parts[0]->Sprite->Color, 0xFFFF0000u);
  TMoji red4(world.get(), 1, 0, 0, 0, 0, 4);
  EXPECT_EQ(red4.Parts[0]->Sprite->Color, 0xFFFF0000u);
}

TEST_F(TextSprites, StyleLifetimes) {
  struct Case {
    int Style;
    uint8_t Group;
    uint16_t Priority;
    int DeadAfterSteps;  // -1: lives on
  };
  // Styles 1, 2 and 8 go to the overlay group at 500 and die after 51 steps; 9 and 10 live on and
  // are checked for 80 steps; the others die at the first step.
  const Case cases[] = {
      {0, GroupScreen, 100, 1}, {1, GroupOverlay, 500, 51}, {2, GroupOverlay, 500, 51}, {3, GroupScreen, 100, 1},
      {4, GroupScreen, 100, 1}, {5, GroupScreen, 100, 1},   {6, GroupScreen, 100, 1},   {7, GroupScreen, 100, 1},
      {8, GroupOverlay, 500, 51}, {9, GroupScreen, 180, -1}, {10, GroupOverlay, 510, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Style);
    auto* m = Add(new TMoji(world.get(), 5, 10, 10, 0, 0, c.Style));
    TObjectRef<> ref(m);
    EXPECT_EQ(m->Group, c.Group);
    EXPECT_EQ(m->Parts[0]->Sprite->Priority, c.Priority);
    const int limit = c.DeadAfterSteps < 0 ? 80 : c.DeadAfterSteps;
    for (int i = 0; i < limit - 1; ++i) {
      Step();
      ASSERT_FALSE(ref->Dead) << "step " << i;
    }
    Step();
    EXPECT_EQ(ref->Dead, c.DeadAfterSteps >= 0);
    // A dead object stays readable through its ref until a step frees it, so Kill followed by one
    // Step must empty the ref.
    ref->Kill();
    Step();
    EXPECT_FALSE(ref);
  }
}

TEST_F(TextSprites, StyleTwoRisesAndBlinksWhiteEveryFourthStep) {
  // It rises 0.5 a step from y 100 and is white when the age is a multiple of 4, red otherwise.
  auto* m = Add(new TMoji(world.get(), 5, 10, 100, 0, 0, 2));
  TObjectRef<> ref(m);
  for (int age = 0; age < 50; ++age) {
    SCOPED_TRACE(age);
    Step();  // the move at this age
    ASSERT_TRUE(ref);
    const TSpriteEX* s = m->Parts[0]->Sprite.get();
    EXPECT_FLOAT_EQ(s->Y, 100.0f - 0.5f * float(age + 1));
    EXPECT_EQ(s->Color, age % 4 == 0 ? 0xFFFFFFFFu : 0xFFFF0000u);
  }
  Step();
  EXPECT_TRUE(!ref || ref->Dead);
}

TEST_F(TextSprites, OneFrameLabelIsDrawnOnceThenDead) {
  // Made during a step (as the world's text helpers do): drawn after that
  // step, dead at the next step's move, gone the step after.
  auto* m = Add(new TMoji(world.get(), 5, 10, 10, 0, 0, 3));
  TObjectRef<> ref(m);
  // Drawn once before any step.
  EXPECT_EQ(Drawn().size(), 1u);
  Step();
  EXPECT_TRUE(ref->Dead);
  Step();
  EXPECT_FALSE(ref);
}

TEST_F(TextSprites, BlinkingBrightFontBlinksOnlyWhilePlaying) {
  // Blinking shows only in PhasePlaying: white in menus, then red at age 2 and white at age 3.
  auto* g = Add(new TMoji_blight(world.get(), 1, 0, 0, 1));
  g->Move();  // age 1, menus
  EXPECT_EQ(g->Parts[0]->Sprite->Color, 0xFFFFFFFFu);
  world->Phase = PhasePlaying;
  g->Move();  // age 2
  EXPECT_EQ(g->Parts[0]->Sprite->Color, 0xFFFF0000u);
  g->Move();  // age 3
  EXPECT_EQ(g->Parts[0]->Sprite->Color, 0xFFFFFFFFu);
}

TEST_F(TextSprites, CounterPatternsAndSetGlyphPattern) {
  // A counter has 12 patterns. SetGlyphPattern switches to one in range, ignores 12, and must get
  // through a null glyph, since the test ends on that call.
  TMoji_counter c(world.get(), 10, 20, 501);
  const TSpriteEX* s = c.Parts[0]->Sprite.get();
  ASSERT_EQ(s->Patterns.size(), 12u);
  EXPECT_EQ(Texels(s), (Rect{0, 304, 31, 335}));
  EXPECT_EQ(s->BlendMode, sbAdd);
  EXPECT_EQ(s->Filter, 0);
  SetGlyphPattern(&c, 10);
  EXPECT_EQ(Texels(s), (Rect{320, 304, 351, 335}));
  SetGlyphPattern(&c, 12);  // none such: kept
  EXPECT_EQ(s->PatternIndex, 10);
  SetGlyphPattern(nullptr, 3);
}

TEST_F(TextSprites, SentenceMovesFadesAndRecoloursAsOne) {
  // Alpha, colour, priority and a move of the root all reach every glyph: y becomes 20 + 7.
  auto* s = Add(new TSprSentence(world.get(), "ab", 10, 20, 0, 1));
  s->SetAlpha(100);
  s->SetRGB(1, 2, 3);
  s->SetPriority(777);
  s->Root()->MoveBy(5, 7);
  for (TOBJ* g : s->LiveGlyphs()) {
    const TSpriteEX* sp = g->Parts[0]->Sprite.get();
    EXPECT_EQ(sp->Color, MakeARGB(100, 1, 2, 3));
    EXPECT_EQ(sp->Priority, 777);
    EXPECT_FLOAT_EQ(sp->Y, 27.0f);
  }
}

TEST_F(TextSprites, KillingASentenceLeavesItsGlyphsUntilItIsFreed) {
  // Killing the sentence leaves its glyphs alive. The first FreeDeadObjects frees the sentence,
  // whose teardown kills them, and the second frees them, which is why text refs elsewhere need
  // extra steps to go empty.
  auto* s = Add(new TSprSentence(world.get(), "abc", 0, 0, 0, 0));
  TObjectRef<> ref(s);
  std::vector<TObjectRef<>> glyphs(s->Glyphs.begin(), s->Glyphs.end());
  s->Kill();
  for (auto& g : glyphs) EXPECT_FALSE(g->Dead);
  world->FreeDeadObjects();  // the sentence goes, its teardown kills the glyphs
  EXPECT_FALSE(ref);
  for (auto& g : glyphs) {
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->Dead);
  }
  world->FreeDeadObjects();
  for (auto& g : glyphs) EXPECT_FALSE(g);
}

TEST_F(TextSprites, AGlyphFreedFirstLeavesNoJointBehindInTheSentence) {
  // When a glyph is freed before its sentence, the sentence drops both the glyph and its joint,
  // and the two survivors still move and fade with the root.
  auto* s = Add(new TSprSentence(world.get(), "abc", 0, 0, 0, 0));
  TOBJ* middle = s->LiveGlyphs()[1];
  TJoint* joint = middle->Parts[0];
  middle->Kill();
  world->FreeDeadObjects();
  EXPECT_EQ(s->LiveGlyphs().size(), 2u);
  EXPECT_EQ(s->Root()->IndexOf(joint), -1);
  s->Root()->MoveBy(10, 0);  // walks the tree: must not reach the freed joint
  s->SetAlpha(5);
  EXPECT_FLOAT_EQ(s->LiveGlyphs()[1]->Parts[0]->Sprite->X, 42.0f);
}

TEST_F(TextSprites, MojiIsMadeByNameWithTheWorldsArgumentOrder) {
  // Index, X, Y, OffsetX, OffsetY, Style as the world's text helpers ask.
  TOBJ* o = SpawnObject(*world, "TMoji", {11, 300, 40, 8, 16, 3});
  ASSERT_NE(o, nullptr);
  auto* m = dynamic_cast<TMoji*>(o);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Style, 3);
  // Index 11 is column 1 of the row from 10, at (17, 32); the quad starts at 300 - 8 and 40 - 16.
  EXPECT_EQ(Texels(m->Parts[0]->Sprite.get()), (Rect{17, 32, 32, 64}));
  EXPECT_FLOAT_EQ(QuadOf(m->Parts[0]->Sprite.get()).X1, 292.0f);
  EXPECT_FLOAT_EQ(QuadOf(m->Parts[0]->Sprite.get()).Y1, 24.0f);
}

}  // namespace
