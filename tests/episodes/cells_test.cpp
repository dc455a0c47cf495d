// The drawn-cell check on a small sheet of known texels: which sprites it
// reads, which cells it calls empty in which blend mode, which overlaps it
// reports and which sharings and blank cells it lets pass, and how it reads
// texture coordinates that run over the sheet's edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/Main.h"
#include "engine/graphics/BXTexture.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "platform/gfx/Gfx.h"
#include "platform/input/Input.h"
#include "tests/episodes/CellCheck.h"

namespace {

using vlcheck::BlankCell;
using vlcheck::CellWatch;
using vlcheck::Sharing;
using vlcheck::TexelRect;

// Two classes of their own, so that the check tells their sprites apart.
class TCellA : public TOBJ {
 public:
  using TOBJ::TOBJ;
};
class TCellB : public TOBJ {
 public:
  using TOBJ::TOBJ;
};

// The sheet, 64 x 64, in four quarters:
//   (0, 0)-(32, 32)    opaque grey         (32, 0)-(64, 32)   transparent black
//   (0, 32)-(32, 64)   opaque black        (32, 32)-(64, 64)  transparent white
constexpr uint32_t kGrey = 0xFF808080u, kClear = 0x00000000u, kBlack = 0xFF000000u, kClearWhite = 0x00FFFFFFu;

class CellCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::gfx::SetBackend(plat::gfx::Backend::Null);
    plat::gfx::ResetNullControl();
    plat::input::SetInjectionForTesting(true);
    plat::input::InjectReleaseAllKeys();
    brennox = std::make_unique<TBrennox>(nullptr);
    brennox->Loaded();
    world = std::make_unique<TOBJList>(brennox.get());
    sheet = std::make_unique<TBXTexture>(brennox.get(), FormatsAlpha, 0, plat::gfx::POOL_MANAGED, 1, "sheet.bmp");
    sheet->SetSize(64, 64);
    sheet->FillRect({0, 0, 32, 32}, kGrey, false);
    sheet->FillRect({32, 0, 64, 32}, kClear, false);
    sheet->FillRect({0, 32, 32, 64}, kBlack, false);
    sheet->FillRect({32, 32, 64, 64}, kClearWhite, false);
    watch.Attach(*world);
  }
  void TearDown() override {
    watch.Detach();
    world.reset();
    sheet.reset();
    brennox.reset();
    plat::input::SetInjectionForTesting(false);
  }

  // A part of the object cut from the sheet's (x1, y1)-(x2, y2), drawn at
  // the screen's top-left corner in the blend mode.
  TSpriteEX& Cut(TOBJ& o, int x1, int y1, int x2, int y2, uint8_t blend = sbAlpha) {
    TJoint* j = o.AddBlankPart(o.PartCount, 0, 0, 32, 32, 1000, blend);
    j->Sprite->AddPattern(sheet.get(), uint16_t(x1), uint16_t(y1), uint16_t(x2), uint16_t(y2));
    return *j->Sprite;
  }
  template <class T>
  T& Make() {
    auto* o = new T(world.get());
    world->Add(o);
    return *o;
  }
  // A step of the world and its frame, as the program runs them.
  void Frame(int step) {
    world->Step();
    watch.SetStep(step);
    world->Draw();
  }

  std::unique_ptr<TBrennox> brennox;
  std::unique_ptr<TOBJList> world;
  std::unique_ptr<TBXTexture> sheet;
  CellWatch watch;
};

TEST(TexelDraws, EachBlendModeWritesWhatItsDeviceStatesLetThrough) {
  struct Row {
    uint8_t blend;
    uint32_t argb;
    bool draws;
  };
  const Row rows[] = {
      {sbAlpha, kClear, false},         {sbAlpha, kClearWhite, false},      {sbAlpha, kBlack, true},
      {sbPremultiplied, kClear, false}, {sbPremultiplied, kClearWhite, true}, {sbAdd, kBlack, false},
      {sbAdd, kClearWhite, false},      {sbAdd, kGrey, true},               {sbDestColor, kClear, false},
      {sbMax, kBlack, false},           {sbMax, kClearWhite, true},         {sbMultiply, 0xFFFFFFFFu, false},
      {sbMultiply, kGrey, true},        {sbNone, kGrey, false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(vlcheck::TexelDraws(r.argb, r.blend), r.draws) << "blend " << int(r.blend) << ", texel " << std::hex
                                                              << r.argb;
}

TEST_F(CellCheckTest, AnEmptyCellIsNamedByClassSheetRectangleAndFirstStepWhatDrawsNothingIsNotChecked) {
  struct Row {
    const char* what;
    int x1, y1, x2, y2;
    uint8_t blend;
    uint32_t colour;
    bool visible, collapsed, offScreen;
    bool empty;
  };
  const Row rows[] = {
      {"a painted cell", 0, 0, 32, 32, sbAlpha, 0xFFFFFFFFu, true, false, false, false},
      {"a transparent cell", 32, 0, 64, 32, sbAlpha, 0xFFFFFFFFu, true, false, false, true},
      {"black drawn additively", 0, 32, 32, 64, sbAdd, 0xFFFFFFFFu, true, false, false, true},
      {"a transparent white cell drawn additively", 32, 32, 64, 64, sbAdd, 0xFFFFFFFFu, true, false, false, true},
      {"a transparent white cell drawn premultiplied", 32, 32, 64, 64, sbPremultiplied, 0xFFFFFFFFu, true, false,
       false, false},
      {"a cell reaching into the paint", 16, 0, 64, 32, sbAlpha, 0xFFFFFFFFu, true, false, false, false},
      {"a transparent cell at colour alpha 0", 32, 0, 64, 32, sbAlpha, 0x00FFFFFFu, true, false, false, false},
      {"black drawn additively in black", 0, 32, 32, 64, sbAdd, 0xFF000000u, true, false, false, false},
      {"an invisible sprite", 32, 0, 64, 32, sbAlpha, 0xFFFFFFFFu, false, false, false, false},
      {"a quad of no area", 32, 0, 64, 32, sbAlpha, 0xFFFFFFFFu, true, true, false, false},
      {"a quad off the screen", 32, 0, 64, 32, sbAlpha, 0xFFFFFFFFu, true, false, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CellWatch fresh;
    fresh.Attach(*world);
    TCellA& a = Make<TCellA>();
    TSpriteEX& s = Cut(a, r.x1, r.y1, r.x2, r.y2, r.blend);
    s.SetColor(r.colour);
    s.Visible = r.visible ? 1 : 0;
    if (r.collapsed)
      for (int c = 0; c < 4; ++c) s.SetCornerPos(c, 10, 10);
    if (r.offScreen) s.MoveTo(-200, -200);
    world->Step();
    fresh.SetStep(7);
    world->Draw();
    const std::vector<std::string> empty = fresh.EmptyCells({});
    if (r.empty) {
      ASSERT_EQ(empty.size(), 1u);
      EXPECT_EQ(empty[0], "TCellA draws nothing from sheet.bmp " + vlcheck::ToString({r.x1, r.y1, r.x2, r.y2}) +
                              " (blend mode " + std::to_string(r.blend) + ", from step 7)");
    } else {
      EXPECT_EQ(empty, std::vector<std::string>{});
    }
    a.Kill();
  }
}

TEST_F(CellCheckTest, ACellIsNotedOnceWithTheFirstStepItWasDrawnAndBlankCellsByRulePassForTheirClassOnly) {
  TCellA& a = Make<TCellA>();
  TCellB& b = Make<TCellB>();
  Cut(a, 32, 0, 64, 32);
  Cut(b, 32, 0, 64, 32).Visible = 0;
  Frame(3);
  b.Parts[0]->Sprite->Visible = 1;
  Frame(4);
  Frame(5);
  const std::vector<BlankCell> blank = {{"sheet.bmp", {32, 0, 64, 32}, {"TCellA"}, "a blank glyph"}};
  const std::string onlyB = "TCellB draws nothing from sheet.bmp (32, 0)-(64, 32) (blend mode 1, from step 4)";
  EXPECT_EQ(watch.EmptyCells(blank), std::vector<std::string>{onlyB});
  EXPECT_EQ(watch.EmptyCells({}).size(), 2u);
  EXPECT_EQ(watch.Uses().size(), 2u);
}

TEST_F(CellCheckTest, OverlapsOfTwoClassesAreReportedUnlessASharingCoversWhereTheyMeetOnThatSheet) {
  TCellA& a = Make<TCellA>();
  TCellB& b = Make<TCellB>();
  Cut(a, 0, 0, 32, 32);
  Cut(a, 16, 16, 48, 48);  // a class over its own cells: its business
  Cut(b, 24, 24, 40, 40);
  TCellB& c = Make<TCellB>();
  Cut(c, 48, 0, 64, 16);  // meets nothing
  Cut(c, 32, 0, 48, 16);  // touches a's (0, 0)-(32, 32) along an edge only
  Frame(9);
  const std::vector<std::string> all = watch.ForeignCells({});
  EXPECT_EQ(all, (std::vector<std::string>{
                     "TCellA draws sheet.bmp (0, 0)-(32, 32) (from step 9), over the cells of TCellB",
                     "TCellA draws sheet.bmp (16, 16)-(48, 48) (from step 9), over the cells of TCellB",
                     "TCellB draws sheet.bmp (24, 24)-(40, 40) (from step 9), over the cells of TCellA",
                 }));
  // A sharing lets the pair meet inside its region, on its sheets.
  EXPECT_EQ(watch.ForeignCells({{{"sheet.bmp"}, {16, 16, 48, 48}, {"TCellA", "TCellB"}, "both"}}),
            std::vector<std::string>{});
  EXPECT_EQ(watch.ForeignCells({{{}, {16, 16, 48, 48}, {"TCellB", "TCellA"}, "on every sheet"}}),
            std::vector<std::string>{});
  EXPECT_EQ(watch.ForeignCells({{{"other.bmp"}, {0, 0, 64, 64}, {"TCellA", "TCellB"}, "another sheet"}}), all);
  EXPECT_EQ(watch.ForeignCells({{{"sheet.bmp"}, {0, 0, 64, 64}, {"TCellA", "TCellC"}, "another pair"}}), all);
  // A region that holds only part of where the pair meets lets only the
  // meetings inside it pass.
  EXPECT_EQ(watch.ForeignCells({{{"sheet.bmp"}, {24, 24, 32, 32}, {"TCellA", "TCellB"}, "too small"}}).size(), 2u);
}

TEST_F(CellCheckTest, CoordinatesOverTheSheetsEdgeWrapIntoTwoPiecesAndAMirroredCellIsTheSameCell) {
  TCellA& a = Make<TCellA>();
  Cut(a, 48, 8, 80, 24);   // runs 16 texels over the right edge
  Cut(a, 31, 0, 1, 32);    // mirrored: (1, 0)-(31, 32)
  Frame(2);
  std::vector<TexelRect> rects;
  for (const CellWatch::Use& u : watch.Uses()) rects.push_back(u.Rect);
  std::sort(rects.begin(), rects.end());
  EXPECT_EQ(rects, (std::vector<TexelRect>{{0, 8, 16, 24}, {1, 0, 31, 32}, {48, 8, 64, 24}}));
  // The piece on the left draws grey; the one on the right is transparent.
  const std::string right = "TCellA draws nothing from sheet.bmp (48, 8)-(64, 24) (blend mode 1, from step 2)";
  EXPECT_EQ(watch.EmptyCells({}), std::vector<std::string>{right});
}

}  // namespace
