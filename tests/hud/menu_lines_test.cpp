// Menu lines and cursor lists: easing, fades, kill points, alignment,
// ordinals, the alpha of each part, and the loading screen built on them.
#include <gtest/gtest.h>

#include "core/WorldLinks.h"
#include "core/screens/MenuLines.h"
#include "core/screens/ScreenWidgets.h"
#include "core/screens/TextSprites.h"
#include "tests/hud/hud_fixture.h"

using namespace hudtest;

namespace {

class MenuLines : public HudTest {};

// The text's first glyph sprite of a line.
const TSpriteEX* FirstGlyph(TMojiAndGlassCursor* l) {
  // Returns null when the line has no live sentence or its first sentence has no live glyph;
  // callers assert it is not null.
  auto s = l->LiveSentences();
  if (s.empty() || s[0]->LiveGlyphs().empty()) return nullptr;
  return s[0]->LiveGlyphs()[0]->Parts[0]->Sprite.get();
}

TEST_F(MenuLines, AddLineWithDelayTwoSlidesInFromTheEntryOffsetAndFadesIn) {
  TCursorList list(world.get());
  list.SetEntryOffset(640, 0);
  // Entry offset 640 makes the line start at 100 + 640 = 740 and glide to x 100.
  TMojiAndGlassCursor* l = list.AddLine("abc", 100, 60, 0, 200, 2, 0, 1, 0);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->X, 740);
  // Expected x after each move and alpha after each move.
  std::vector<int> xs, alphas;
  for (int i = 0; i < 40; ++i) {
    l->Move();
    xs.push_back(l->X);
    alphas.push_back(l->Alpha);
  }
  for (int i = 0; i < 10; ++i) EXPECT_EQ(xs[size_t(i)], 740) << i;
  // After ten held moves, each move covers a fifth of the remaining distance, truncated. 640 / 5 =
  // 128, then 512 / 5 = 102, then 410 / 5 = 82, until the line rests at 100.
  EXPECT_EQ(xs[10], 740 - 128);
  EXPECT_EQ(xs[11], 740 - 128 - 102);
  EXPECT_EQ(xs[12], 740 - 128 - 102 - 82);
  EXPECT_EQ(xs.back(), 100);
  for (size_t i = 1; i < xs.size(); ++i) EXPECT_LE(xs[i], xs[i - 1]);
  // Alpha stays 0 for the first 14 moves, then rises by 25 per move and is clamped at 255 after
  // 250. AlphaStep returns to 0 on arrival.
  for (int i = 0; i < 14; ++i) EXPECT_EQ(alphas[size_t(i)], 0) << i;
  const int fade[] = {25, 50, 75, 100, 125, 150, 175, 200, 225, 250, 255, 255};
  for (int k = 0; k < 12; ++k) EXPECT_EQ(alphas[size_t(14 + k)], fade[k]) << k;
  EXPECT_EQ(l->AlphaStep, 0);
  // The bar and the text follow: bar alpha 255 * 128 / 255, text 255.
  EXPECT_EQ(A(l->Parts[0]->Sprite.get()), 128);
  const TSpriteEX* g = FirstGlyph(l);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(A(g), 255);
  EXPECT_FLOAT_EQ(QuadOf(g).X1, 100.0f + 16.0f);  // align 0: one advance in
}

TEST_F(MenuLines, FadeToTheCurrentAlphaChangesNothing) {
  // Kind 1 line starting at alpha 255, so a fade to 255 finds nothing to do.
  auto* l = Add(new TMojiAndGlassCursor(world.get(), 10, 10, 64, 1));
  l->FadeTo(255, 10, 0);
  EXPECT_EQ(l->AlphaStep, 0);
  l->Move();
  EXPECT_EQ(l->Alpha, 255);
  // Zero steps would divide by zero: one step to the target.
  l->FadeTo(100, 0, 0);
  l->Move();
  EXPECT_EQ(l->Alpha, 100);
  // Divisor 0 would divide by zero: the line arrives at once.
  l->SetGlideDivisors(0, 0);
  l->GlideTo(50, 70, 0);
  l->Move();
  EXPECT_EQ(l->X, 50);
  EXPECT_EQ(l->Y, 70);
}

TEST_F(MenuLines, LeaveAllFadesOutAndKillsOnArrival) {
  TCursorList list(world.get());
  // Delay -1 places the line at once, at full alpha.
  TMojiAndGlassCursor* l = list.AddLine("ab", 16, 100, 0, 100, -1, 0, 1, 0);
  TObjectRef<TMojiAndGlassCursor> ref(l);
  list.LeaveAll(-640, 0);
  EXPECT_EQ(list.Count(), 0);
  // LeaveAll empties the list at once. 255 / 17 = 15, so the fade reaches 0 in 15 steps: 238, 221
  // and so on.
  EXPECT_EQ(l->AlphaStep, -17);
  int steps = 0;
  std::vector<int> alphas;
  while (ref && !ref->Dead && steps < 100) {
    Step();
    ++steps;
    if (ref) alphas.push_back(ref->Alpha);
  }
  ASSERT_GE(alphas.size(), 15u);
  for (int k = 0; k < 15; ++k) EXPECT_EQ(alphas[size_t(k)], 255 - 17 * (k + 1)) << k;
  ASSERT_TRUE(ref);
  EXPECT_TRUE(ref->Dead);
  // The line dies on arrival at 16 - 640 = -624, with y unchanged because dy is 0.
  EXPECT_EQ(ref->X, -624);
  EXPECT_EQ(ref->Y, 100);
  // The line's sentence goes with it.
  auto sentences = ref->LiveSentences();
  ASSERT_EQ(sentences.size(), 1u);
  TObjectRef<> sentence(sentences[0]);
  // The line is freed at the next free pass. Its sentence has been killed by then, but it still
  // exists.
  Step();
  EXPECT_FALSE(ref);
  EXPECT_TRUE(sentence->Dead);
}

TEST_F(MenuLines, ALineAtTheOriginKillsItselfUntilAKillPointIsSet) {
  auto* l = Add(new TMojiAndGlassCursor(world.get(), 0, 0, 10, 0));
  l->Move();
  // A line at (0,0) with no kill point set dies at its first move. SetKillPoint(-1,-1) moves the
  // kill point off the origin.
  EXPECT_TRUE(l->Dead);
  auto* kept = Add(new TMojiAndGlassCursor(world.get(), 0, 0, 10, 0));
  kept->SetKillPoint(-1, -1);
  kept->Move();
  EXPECT_FALSE(kept->Dead);
}

TEST_F(MenuLines, CentredTextSpansItsMiddleOnceTheLineHasArrived) {
  TCursorList list(world.get());
  list.SetEntryOffset(0, 40);
  TMojiAndGlassCursor* l = list.AddLine("pause", 50, 200, 0, 100, 0, 0, 0, 1);
  for (int i = 0; i < 30; ++i) l->Move();
  EXPECT_EQ(l->X, 50);
  EXPECT_EQ(l->Y, 200);
  const auto g = l->LiveSentences()[0]->LiveGlyphs();
  ASSERT_EQ(g.size(), 5u);
  // The five glyphs, 16 px apart, span 280 to 360, about x 320, while the line itself rests at x
  // 50 with width 100.
  EXPECT_FLOAT_EQ(QuadOf(g.front()->Parts[0]->Sprite.get()).X1, 280.0f);
  EXPECT_FLOAT_EQ(QuadOf(g.back()->Parts[0]->Sprite.get()).X2, 360.0f);
}

TEST_F(MenuLines, AlignmentOffsets) {
  struct Case {
    int FontKind, Align, Spacing;
    const char* Text;
    float FirstX;  // of a line at x 10, width 300
  };
  // Align 0 starts one advance in: 16 for font 0, 18 for font 1, 48 for font 2. Align 7 starts at
  // the line's x. The right-aligned case ends 198 + 36 short of the line's right edge.
  const Case cases[] = {
      {0, 0, 0, "ab", 10 + 16},
      {1, 0, 0, "ab", 10 + 18},
      {2, 0, 0, "12", 10 + 48},
      {1, 2, 2, "loading...", 10 + 300 - 198 - 36},
      {0, 7, 0, "ab", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    TCursorList list(world.get());
    TMojiAndGlassCursor* l = list.AddLine(c.Text, 10, 20, c.Spacing, 300, -1, c.FontKind, 0, c.Align);
    const TSpriteEX* g = FirstGlyph(l);
    ASSERT_NE(g, nullptr);
    EXPECT_FLOAT_EQ(QuadOf(g).X1, c.FirstX);
  }
}

TEST_F(MenuLines, Ordinals) {
  struct Case {
    int N;
    const char* Digits;
    int SuffixU;
  };
  // The suffix column depends on the last digit, except that 11 to 13 and 112 use the same column
  // as 4. Thus 21 and 101 use column 0, and 23 uses 192.
  const Case cases[] = {{1, "1", 0},   {2, "2", 96},   {3, "3", 192},  {4, "4", 288},   {11, "11", 288},
                        {12, "12", 288}, {13, "13", 288}, {21, "21", 0}, {101, "101", 0}, {112, "112", 288},
                        {23, "23", 192}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.N);
    auto* l = Add(new TMojiAndGlassCursor(world.get(), 40, 80, 100, 0));
    TSprSentence* s = l->AddOrdinal(c.N);
    ASSERT_NE(s, nullptr);
    const auto g = s->LiveGlyphs();
    const size_t n = std::string(c.Digits).size();
    ASSERT_EQ(g.size(), n + 1);
    for (size_t i = 0; i < n; ++i)
      EXPECT_EQ(Texels(g[i]->Parts[0]->Sprite.get()), (Rect{80 * ((c.Digits[i] - '0') % 5), 64 * ((c.Digits[i] - '0') / 5),
                                                             80 * ((c.Digits[i] - '0') % 5) + 80,
                                                             64 * ((c.Digits[i] - '0') / 5) + 64}));
    const TSpriteEX* suffix = g[n]->Parts[0]->Sprite.get();
    EXPECT_EQ(Texels(suffix), (Rect{c.SuffixU, 128, c.SuffixU + 96, 176}));
    // The suffix follows the digits 48 px apart, with 8 px more, and sits 16 px below the line.
    EXPECT_FLOAT_EQ(QuadOf(suffix).X1, 40.0f + 48.0f * float(n) + 8.0f);
    EXPECT_FLOAT_EQ(QuadOf(suffix).Y1, 96.0f);
  }
}

TEST_F(MenuLines, AddTextRightCountsSixteenPixelsWhateverTheFont) {
  auto* l = Add(new TMojiAndGlassCursor(world.get(), 1280, 128, 32, 0));
  TSprSentence* s = l->AddTextRight("1234", 16, 0, 255, 255, 255, 3);
  // 16 - 4 * 16 = -48 from the line; bright glyphs 18 apart.
  const auto g = s->LiveGlyphs();
  EXPECT_FLOAT_EQ(QuadOf(g[0]->Parts[0]->Sprite.get()).X1, 1280.0f - 48.0f);
  EXPECT_FLOAT_EQ(QuadOf(g[3]->Parts[0]->Sprite.get()).X1, 1280.0f - 48.0f + 54.0f);
}

TEST_F(MenuLines, SetAlphaPerPartAndKind) {
  struct Case {
    int Kind;
    std::vector<std::pair<int, int>> PartAlpha;  // part, alpha after SetAlpha(100)
  };
  // 100 * 128 / 255 = 50, * 140 / 255 = 54, * 180 / 255 = 70.
  const Case cases[] = {
      {1, {{0, 50}, {1, 50}, {2, 50}}},
      {2, {{0, 50}, {3, 54}, {5, 54}, {6, 70}, {8, 70}}},
      {3, {{3, 100}}},
      {4, {{3, 54}, {6, 70}, {9, 255}}},
      {5, {{3, 100}}},
      {6, {{3, 100}}},
      {7, {{3, 196}}},
      {8, {{3, 196}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Kind);
    // Kinds 3, 5 and 6 keep alpha 100 on part 3, while kinds 7 and 8 leave part 3 at 196.
    auto* l = Add(new TMojiAndGlassCursor(world.get(), 20, 40, 64, c.Kind));
    l->SetAlpha(100);
    for (auto [part, alpha] : c.PartAlpha) {
      ASSERT_NE(l->Parts[size_t(part)], nullptr) << part;
      EXPECT_EQ(A(l->Parts[size_t(part)]->Sprite.get()), alpha) << part;
    }
    if (c.Kind == 4) {
      const TSpriteEX* glow = l->Parts[9]->Sprite.get();
      // The kind 4 glow is scaled by alpha on its colour too: red 100 * 190 / 255 = 74 and green
      // 100 * 90 / 255 = 35.
      EXPECT_EQ(R(glow), 100 * 190 / 255);
      EXPECT_EQ(G(glow), 100 * 90 / 255);
    }
  }
}

TEST_F(MenuLines, KindEightPlateKeepsItsAlphaWhenTheLineIsHidden) {
  auto* l = Add(new TMojiAndGlassCursor(world.get(), 20, 40, 175, 8));
  l->AddText("ab", 0, 0, 255, 255, 255, 0);
  // At alpha 0 the bar and the text go fully transparent, while the kind 8 plate keeps 196.
  l->SetAlpha(0);
  EXPECT_EQ(A(l->Parts[0]->Sprite.get()), 0);
  EXPECT_EQ(A(FirstGlyph(l)), 0);
  const TSpriteEX* plate = l->Parts[3]->Sprite.get();
  EXPECT_EQ(A(plate), 196);
  EXPECT_EQ(plate->GetTexture(), TexGauge);
  EXPECT_EQ(Texels(plate), (Rect{161, 449, 336, 480}));
  // The plate sits 2 px below the line and spans the line's full width of 175.
  EXPECT_FLOAT_EQ(QuadOf(plate).Y1, 42.0f);
  EXPECT_FLOAT_EQ(QuadOf(plate).X2 - QuadOf(plate).X1, 175.0f);
}

TEST_F(MenuLines, BarSlicesAndVisibility) {
  auto* shown = Add(new TMojiAndGlassCursor(world.get(), 20, 40, 64, 1));
  auto* hidden = Add(new TMojiAndGlassCursor(world.get(), 20, 40, 64, 0));
  const TSpriteEX* mid = shown->Parts[1]->Sprite.get();
  // Kind 1 is a bar of three slices. The left cap is 16 px from x 20, the middle spans the 64 px
  // width to 100, and the right cap begins at 100. Kind 0 draws nothing.
  EXPECT_FLOAT_EQ(QuadOf(mid).X1, 36.0f);
  EXPECT_FLOAT_EQ(QuadOf(mid).X2, 100.0f);
  EXPECT_FLOAT_EQ(QuadOf(shown->Parts[2]->Sprite.get()).X1, 100.0f);
  EXPECT_EQ(Texels(shown->Parts[2]->Sprite.get()), (Rect{32, 48, 48, 80}));
  EXPECT_EQ(shown->Parts[0]->Sprite->Color, MakeARGB(128, 0, 0, 0));
  EXPECT_EQ(Drawn({shown}).size(), 3u);
  EXPECT_EQ(Drawn({hidden}).size(), 0u);
}

TEST_F(MenuLines, MarkersTakeTheNextPartsAndStopAtTheLastSlot) {
  auto* l = Add(new TMojiAndGlassCursor(world.get(), 20, 40, 64, 4));
  // Kind 4 uses twelve base parts, so the first marker takes part 12.
  EXPECT_EQ(l->BaseParts, 12);
  l->AddMarker(30);
  ASSERT_NE(l->Parts[12], nullptr);
  const TSpriteEX* m = l->Parts[12]->Sprite.get();
  EXPECT_EQ(m->Angle, 1024);
  EXPECT_EQ(m->Priority, 169);
  // The marker stands at line x + 30 and y + 3. At full line alpha it shows 180.
  EXPECT_FLOAT_EQ(m->X, 50.0f);
  EXPECT_FLOAT_EQ(m->Y, 43.0f);
  l->SetAlpha(255);
  EXPECT_EQ(A(m), 180);
  for (int i = 0; i < 60; ++i) l->AddMarker(i);
  // The loop asks for 60 more markers, but the count stops at MaxObjectParts. SetAlpha and Move
  // then walk a full part array.
  EXPECT_EQ(l->PartCount, MaxObjectParts);
  l->SetAlpha(10);
  l->Move();
}

TEST_F(MenuLines, DestroyingACursorListKillsItsLines) {
  TObjectRef<> a, b;
  {
    TCursorList list(world.get());
    a = list.AddLine("a", 0, 10, 0, 10, -1, 0, 0, 0);
    b = list.AddLine("b", 0, 20, 0, 10, -1, 0, 0, 0);
    // Line b is already freed when the list leaves scope. The destructor meets one freed line and
    // one live one, and kills the live one.
    b->Kill();
    world->FreeDeadObjects();
    EXPECT_FALSE(b);
  }
  EXPECT_TRUE(a->Dead);
}

TEST_F(MenuLines, ASentenceFreedBeforeItsLineLeavesNoJointBehind) {
  auto* l = Add(new TMojiAndGlassCursor(world.get(), 20, 40, 64, 1));
  TSprSentence* s = l->AddText("abc", 0, 0, 255, 255, 255, 0);
  TJoint* root = s->Root();
  s->Kill();
  world->FreeDeadObjects();
  // Freeing the sentence removes its root joint from the line's part 0. The glide and SetAlpha
  // that follow run without that joint.
  EXPECT_EQ(l->Parts[0]->IndexOf(root), -1);
  l->GlideTo(60, 40, 0);
  for (int i = 0; i < 20; ++i) l->Move();
  l->SetAlpha(3);
}

// ---------------------------------------------------------------------------

class LoadingScreen : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    // Each scene load is counted, and freeing scene resources is left empty.
    WorldHooks().LoadSceneResources = [this](TOBJList&) { loads += 1; };
    WorldHooks().FreeSceneResources = [](TOBJList&) {};
  }
  void TearDown() override {
    HudTest::TearDown();
    WorldHooks().LoadSceneResources = nullptr;
    WorldHooks().FreeSceneResources = nullptr;
  }
  int loads = 0;
};

TEST_F(LoadingScreen, BlackScreenWithTextLoadsAtAgeFiveAndGoes) {
  // ChangeScene puts up the loading screen at once. The black back is full screen, 640 x 480, at
  // priority 2000.
  world->ChangeScene(3, 0);
  TObjectRef<> screen = world->LoadingScreen;
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->Name, "TLoadingScreen");
  const TSpriteEX* back = screen->Parts[0]->Sprite.get();
  EXPECT_EQ(back->Color, 0xFF000000u);
  EXPECT_EQ(back->Priority, 2000);
  EXPECT_FLOAT_EQ(QuadOf(back).X2, 640.0f);
  EXPECT_FLOAT_EQ(QuadOf(back).Y2, 480.0f);
  EXPECT_EQ(Texels(back), (Rect{17, 1, 31, 15}));
  // "loading..." in the bright font, right-aligned: 640 - 198 - 36 = 406.
  auto lines = Named("TMojiAndGlassCursor");
  ASSERT_EQ(lines.size(), 1u);
  auto* line = static_cast<TMojiAndGlassCursor*>(lines[0]);
  const auto glyphs = line->LiveSentences()[0]->LiveGlyphs();
  ASSERT_EQ(glyphs.size(), 10u);
  EXPECT_EQ(glyphs[0]->Name, "TMoji_blight");
  EXPECT_FLOAT_EQ(QuadOf(glyphs[0]->Parts[0]->Sprite.get()).X1, 406.0f);
  EXPECT_FLOAT_EQ(QuadOf(glyphs[0]->Parts[0]->Sprite.get()).Y1, 448.0f);
  EXPECT_EQ(Texels(glyphs[0]->Parts[0]->Sprite.get()), (Rect{352, 208, 384, 240}));  // "l" is 21
  for (int i = 0; i < 4; ++i) {
    // Nothing loads during the first four steps. Meanwhile the text fades in by 25 per step to
    // alpha 100.
    Step();
    EXPECT_EQ(loads, 0) << i;
  }
  EXPECT_EQ(A(glyphs[0]->Parts[0]->Sprite.get()), 100);  // fading in
  Step();
  // The fifth step loads the scene once and kills the screen and its line in the same step.
  EXPECT_EQ(loads, 1);
  EXPECT_FALSE(world->SceneLoadPending);
  ASSERT_TRUE(screen);
  EXPECT_TRUE(screen->Dead);
  TObjectRef<> lineRef(line);
  EXPECT_TRUE(line->Dead);
  // The line goes at the next free pass, its sentence at the one after,
  // the glyphs at the third.
  Step(3);
  EXPECT_FALSE(screen);
  EXPECT_FALSE(lineRef);
  EXPECT_EQ(CountNamed("TMoji_blight", false), 0);
  EXPECT_EQ(loads, 1);
}

}  // namespace
