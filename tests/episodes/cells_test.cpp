// The drawn-cell check on small sheets of known texels: which sprites and
// billboards it reads, which cells it calls empty in which blend mode (judged
// on the texels a class does not share with others), which textures it
// cannot judge and says so, which overlaps it reports, which sharings, blank
// cells and hidden parts it applies, and how it reads texture coordinates
// that run over the sheet's edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actors/HomingShots.h"
#include "core/Main.h"
#include "engine/graphics/BXTexture.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/QMScene.h"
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
// An object that queues a billboard of the 3D pass when drawn.
class TCellGlow : public TOBJ {
 public:
  using TOBJ::TOBJ;
  // Queues the billboard before handing on to the base Draw, so one object can give both a
  // billboard and its sprite parts in the same frame; the last test relies on that.
  int Draw() override {
    TSceneManager* sm = Owner->SceneManager.get();
    sm->AddBillboard(sm->RootFrame, UV, 0, 0, 10, Size, Size, Alpha, Texture, RenderMode, true, false);
    return TOBJ::Draw();
  }
  // Left null by default; every test sets it before the first Draw.
  TBXTexture* Texture = nullptr;
  TQMUVRect UV;
  // Additive by default; the billboard rows set their own mode, and the expected lines print
  // rmAdditive as 3D render mode 1.
  int32_t RenderMode = rmAdditive;
  uint8_t Alpha = 255;
  float Size = 16;
};
// A 3D background that queues one billboard after the objects are drawn.
class TCellBackground : public TBG3DManagerBase {
 public:
  // Holds the world by reference, so the world must outlive the background; the test releases the
  // background through Background3D.reset before the world goes.
  explicit TCellBackground(TOBJList& world) : World(world) {}
  void Update(int32_t) override {}
  void ApplyMeshScroll() override {}
  // One 32 x 32 alpha-blended billboard per frame; the check names it "billboard of the 3D
  // background" rather than after any object's class.
  void DrawBillboards() override {
    TSceneManager* sm = World.SceneManager.get();
    sm->AddBillboard(sm->RootFrame, UV, 0, 0, 10, 32, 32, 255, Texture, rmAlphaBlend, true, false);
  }
  void SetCameraOffset(float, float, float) override {}
  void Reset() override {}
  void Clear() override {}
  TOBJList& World;
  TBXTexture* Texture = nullptr;
  TQMUVRect UV;
};

// The sheet, 64 x 64, in four quarters:
//   (0, 0)-(32, 32)    opaque grey         (32, 0)-(64, 32)   transparent black
//   (0, 32)-(32, 64)   opaque black        (32, 32)-(64, 64)  transparent white
constexpr uint32_t kGrey = 0xFF808080u, kClear = 0x00000000u, kBlack = 0xFF000000u, kClearWhite = 0x00FFFFFFu;

class CellCheckTest : public ::testing::Test {
 protected:
  // The null backend draws nothing to a device, yet textures keep their texels, so the check can
  // read what each cell would show.
  void SetUp() override {
    plat::gfx::SetBackend(plat::gfx::Backend::Null);
    // Clears the null device's failure switches (failCreateTexture, failLock), which some rows
    // turn on.
    plat::gfx::ResetNullControl();
    plat::input::SetInjectionForTesting(true);
    plat::input::InjectReleaseAllKeys();
    brennox = std::make_unique<TBrennox>(nullptr);
    // A texture that fails to load neither ends the test nor writes a log.
    brennox->DebugOption = TBXDebugOptions();
    brennox->Loaded();
    world = std::make_unique<TOBJList>(brennox.get());
    // Its name "sheet.bmp" is what every expected line names; the managed pool keeps it readable.
    sheet = std::make_unique<TBXTexture>(brennox.get(), FormatsAlpha, 0, plat::gfx::POOL_MANAGED, 1, "sheet.bmp");
    // Sized before it is filled; the four fills then lay out the quarters described above.
    sheet->SetSize(64, 64);
    sheet->FillRect({0, 0, 32, 32}, kGrey, false);
    sheet->FillRect({32, 0, 64, 32}, kClear, false);
    sheet->FillRect({0, 32, 32, 64}, kBlack, false);
    sheet->FillRect({32, 32, 64, 64}, kClearWhite, false);
    // Attached last, once the world exists, so that it sees every draw of the test.
    watch.Attach(*world);
  }
  // Detaches before the world goes so the watch holds no reference to a freed world; the world is
  // released before the sheet its sprites cut from, and the engine object last, since the textures
  // and the world were both built on it.
  void TearDown() override {
    watch.Detach();
    plat::gfx::ResetNullControl();
    world.reset();
    sheet.reset();
    brennox.reset();
    plat::input::SetInjectionForTesting(false);
  }

  // A part of the object cut from the sheet's (x1, y1)-(x2, y2), drawn at
  // the screen's top-left corner in the blend mode.
  TSpriteEX& Cut(TOBJ& o, int x1, int y1, int x2, int y2, uint8_t blend = sbAlpha) {
    // The default sbAlpha shows up in the expected lines as "blend mode 1".
    return CutFrom(sheet.get(), o, x1, y1, x2, y2, blend);
  }
  TSpriteEX& CutFrom(TBXTexture* t, TOBJ& o, int x1, int y1, int x2, int y2, uint8_t blend = sbAlpha) {
    // A new part at index PartCount, so each call adds to the object's parts rather than replacing
    // one.
    TJoint* j = o.AddBlankPart(o.PartCount, 0, 0, 32, 32, 1000, blend);
    // Corners go in unchanged, even mirrored (x1 > x2) or past the sheet's edge; the wrap test
    // depends on that.
    j->Sprite->AddPattern(t, uint16_t(x1), uint16_t(y1), uint16_t(x2), uint16_t(y2));
    return *j->Sprite;
  }
  std::unique_ptr<TBXTexture> Texture(const std::string& name, uint32_t usage = 0) {
    // A nonzero usage, such as a render target, takes the default pool; plain textures use the
    // managed one, like the sheet.
    return std::make_unique<TBXTexture>(brennox.get(), FormatsAlpha, usage,
                                        usage ? plat::gfx::POOL_DEFAULT : plat::gfx::POOL_MANAGED, 1, name);
  }
  // Every fault the check reports under the shipped rules.
  static std::vector<std::string> Faults(const CellWatch& w) {
    // Unreadable textures first, then empty cells under the blank rules, cells drawn over other
    // classes' cells under the allowed sharings, and hidden parts shown under the hidden rules,
    // each group in the order its call gives.
    std::vector<std::string> out = w.UnreadCells();
    for (const std::vector<std::string>& more :
         {w.EmptyCells(vlcheck::BlankByRule()), w.ForeignCells(vlcheck::AllowedSharings()),
          w.ShownHidden(vlcheck::HiddenByRule())})
      out.insert(out.end(), more.begin(), more.end());
    return out;
  }
  template <class T>
  T& Make() {
    // Handed to the world with Add and never deleted here; rows end an object with Kill and a
    // later Step.
    auto* o = new T(world.get());
    world->Add(o);
    return *o;
  }
  // A step of the world and its frame, as the program runs them.
  void Frame(int step) {
    world->Step();
    // Set between Step and Draw, so everything drawn in this frame is stamped with this step,
    // which the "from step N" lines report.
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
  // sbAlpha judges by alpha alone, so transparent white is empty but opaque black draws.
  // Premultiplied adds colour even at alpha 0, so transparent white draws. Additive draws neither
  // black nor zero-alpha white. Max ignores black, and multiply ignores pure white. sbNone draws
  // nothing in this table.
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
  // The render modes of the 3D pass.
  struct Row3D {
    int32_t mode;
    uint32_t argb;
    bool draws;
  };
  // rmOpaque writes even a fully clear texel. rmAlphaTest draws at alpha 0x81 but not at 0x80.
  // Darken ignores opaque black yet counts transparent white, and multiply ignores pure white as
  // in 2D.
  const Row3D rows3D[] = {
      {rmOpaque, kClear, true},          {rmAdditive, kBlack, false},     {rmAdditive, kClearWhite, false},
      {rmAdditive, kGrey, true},         {rmAlphaBlend, kClearWhite, false}, {rmAlphaBlend, kBlack, true},
      {rmDarken, kBlack, false},         {rmDarken, kClearWhite, true},   {rmMultiply, 0xFFFFFFFFu, false},
      {rmMultiply, kGrey, true},         {rmAlphaTest, 0x80FFFFFFu, false}, {rmAlphaTest, 0x81FFFFFFu, true},
  };
  for (const Row3D& r : rows3D)
    EXPECT_EQ(vlcheck::TexelDrawsIn3D(r.argb, r.mode), r.draws) << "render mode " << r.mode << ", texel " << std::hex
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
  // A cell counts as empty only when it is drawn and none of its texels would change the screen. A
  // colour of alpha 0, a black tint on additive, an invisible sprite, a zero-area quad or one off
  // the screen draw nothing at all, so their cells are not judged. Columns 16 to 32 of (16,
  // 0)-(64, 32) lie in the grey quarter, so that cell draws.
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
    // A watch of the row's own, so that only this row's cell is reported.
    CellWatch fresh;
    fresh.Attach(*world);
    TCellA& a = Make<TCellA>();
    TSpriteEX& s = Cut(a, r.x1, r.y1, r.x2, r.y2, r.blend);
    s.SetColor(r.colour);
    s.Visible = r.visible ? 1 : 0;
    if (r.collapsed)
      for (int c = 0; c < 4; ++c) s.SetCornerPos(c, 10, 10);
    // Far enough past the top-left that no part of the 32 x 32 quad reaches the screen.
    if (r.offScreen) s.MoveTo(-200, -200);
    world->Step();
    fresh.SetStep(7);
    world->Draw();
    // No blank-cell rules, so every empty cell is reported.
    const std::vector<std::string> empty = fresh.EmptyCells({});
    if (r.empty) {
      ASSERT_EQ(empty.size(), 1u);
      EXPECT_EQ(empty[0], "TCellA draws nothing from sheet.bmp " + vlcheck::ToString({r.x1, r.y1, r.x2, r.y2}) +
                              " (blend mode " + std::to_string(r.blend) + ", from step 7)");
    } else {
      EXPECT_EQ(empty, std::vector<std::string>{});
    }
    // Ends the row's object so that the next row's Step removes it and the next draw holds only
    // the next row's cell.
    a.Kill();
  }
}

TEST_F(CellCheckTest, ACellIsNotedOnceWithTheFirstStepItWasDrawnAndBlankCellsByRulePassForTheirClassOnly) {
  TCellA& a = Make<TCellA>();
  TCellB& b = Make<TCellB>();
  Cut(a, 32, 0, 64, 32);
  // B's copy of the same transparent cell is hidden at step 3 and shown from step 4, so its line
  // must say step 4.
  Cut(b, 32, 0, 64, 32).Visible = 0;
  Frame(3);
  b.Parts[0]->Sprite->Visible = 1;
  Frame(4);
  // Step 5 draws both cells again, yet each class-cell pair is noted only once, with its first
  // step, so Uses stays at 2.
  Frame(5);
  // The rule names only TCellA, so B's identical cell is still reported.
  const std::vector<BlankCell> blank = {{"sheet.bmp", {32, 0, 64, 32}, {"TCellA"}, "a blank glyph"}};
  const std::string onlyB = "TCellB draws nothing from sheet.bmp (32, 0)-(64, 32) (blend mode 1, from step 4)";
  EXPECT_EQ(watch.EmptyCells(blank), std::vector<std::string>{onlyB});
  EXPECT_EQ(watch.EmptyCells({}).size(), 2u);
  EXPECT_EQ(watch.Uses().size(), 2u);
}

TEST_F(CellCheckTest, OverlapsOfTwoClassesAreReportedUnlessASharingCoversWhereTheyMeetOnThatSheet) {
  TCellA& a = Make<TCellA>();
  TCellB& b = Make<TCellB>();
  // The a parts meet B's (24, 24)-(40, 40) at (24, 24)-(32, 32) and (24, 24)-(40, 40). Each part
  // of either class that meets the other class's cells gives one line, so three lines are
  // expected.
  Cut(a, 0, 0, 32, 32);
  Cut(a, 16, 16, 48, 48);  // a class over its own cells: its business
  Cut(b, 24, 24, 40, 40);
  TCellB& c = Make<TCellB>();
  // Touches a's (16, 16)-(48, 48) only at its corner (48, 16), which is not an overlap.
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
  // The pair's order does not matter, and an empty sheet list stands for every sheet.
  EXPECT_EQ(watch.ForeignCells({{{}, {16, 16, 48, 48}, {"TCellB", "TCellA"}, "on every sheet"}}),
            std::vector<std::string>{});
  // The region and pair match, but the sheet does not, so every overlap stays.
  EXPECT_EQ(watch.ForeignCells({{{"other.bmp"}, {0, 0, 64, 64}, {"TCellA", "TCellB"}, "another sheet"}}), all);
  EXPECT_EQ(watch.ForeignCells({{{"sheet.bmp"}, {0, 0, 64, 64}, {"TCellA", "TCellC"}, "another pair"}}), all);
  // A region that holds only part of where the pair meets lets only the
  // meetings inside it pass.
  EXPECT_EQ(watch.ForeignCells({{{"sheet.bmp"}, {24, 24, 32, 32}, {"TCellA", "TCellB"}, "too small"}}).size(), 2u);
}

TEST_F(CellCheckTest, CoordinatesOverTheSheetsEdgeWrapIntoTwoPiecesAndAMirroredCellIsTheSameCell) {
  TCellA& a = Make<TCellA>();
  // On the 64-wide sheet, 80 wraps to 16, giving the pieces (48, 8)-(64, 24) and (0, 8)-(16, 24).
  Cut(a, 48, 8, 80, 24);   // runs 16 texels over the right edge
  Cut(a, 31, 0, 1, 32);    // mirrored: (1, 0)-(31, 32)
  Frame(2);
  std::vector<TexelRect> rects;
  for (const CellWatch::Use& u : watch.Uses()) rects.push_back(u.Rect);
  // Sorted so that the comparison does not depend on the order in which the watch recorded the
  // uses.
  std::sort(rects.begin(), rects.end());
  EXPECT_EQ(rects, (std::vector<TexelRect>{{0, 8, 16, 24}, {1, 0, 31, 32}, {48, 8, 64, 24}}));
  // The piece on the left draws grey; the one on the right is transparent.
  const std::string right = "TCellA draws nothing from sheet.bmp (48, 8)-(64, 24) (blend mode 1, from step 2)";
  // The mirrored (1, 0)-(31, 32) lies in the grey quarter, so it draws and is not reported.
  EXPECT_EQ(watch.EmptyCells({}), std::vector<std::string>{right});
}

TEST_F(CellCheckTest, ATextureThatCannotBeJudgedIsNamedWithItsClassSheetAndWhyAndNeverCountsAsDrawn) {
  struct Row {
    const char* what;
    std::function<std::unique_ptr<TBXTexture>(TOBJ&)> make;
    std::string line;  // empty: nothing to say
  };
  // A folder that does not exist under the test's temp directory, so the load must fail.
  const std::string missing = ::testing::TempDir() + "/no such folder/missing.bmp";
  const Row rows[] = {
      {"a bitmap file that is missing",
       [this, &missing](TOBJ& o) {
         auto t = Texture("missing.bmp");
         t->LoadFromFile(missing);
         CutFrom(t.get(), o, 0, 0, 32, 32);
         return t;
       },
       "TCellA draws from missing.bmp, which cannot be judged: the texture has no size (it did not load) "
       "(from step 3)"},
      {"a texture never loaded",
       [this](TOBJ& o) {
         auto t = Texture("never.bmp");
         CutFrom(t.get(), o, 0, 0, 32, 32, sbAdd);
         return t;
       },
       "TCellA draws from never.bmp, which cannot be judged: the texture has no size (it did not load) "
       "(from step 3)"},
      {"a texture the device could not make",
       [this](TOBJ& o) {
         auto t = Texture("nomemory.bmp");
         // Turned on before SetSize, so the texture is sized without any pixels the check can
         // read.
         plat::gfx::Null().failCreateTexture = 1;
         t->SetSize(64, 64);
         CutFrom(t.get(), o, 0, 0, 32, 32);
         return t;
       },
       "TCellA draws from nomemory.bmp, which cannot be judged: its pixels cannot be read (from step 3)"},
      {"a texture that will not be locked",
       [this](TOBJ& o) {
         auto t = Texture("locked.bmp");
         t->SetSize(64, 64);
         // Painted before the lock failure is turned on, so the texels exist but the check cannot
         // lock them to read.
         t->FillRect({0, 0, 64, 64}, kGrey, false);
         CutFrom(t.get(), o, 0, 0, 32, 32);
         plat::gfx::Null().failLock = 1;
         return t;
       },
       "TCellA draws from locked.bmp, which cannot be judged: its pixels cannot be read (from step 3)"},
      {"a pattern cut before its texture loaded",
       [this](TOBJ& o) {
         auto t = Texture("late.bmp");
         // Cut while the texture still has no size; sizing it afterwards does not fix the pattern,
         // and the expected line calls its coordinates not numbers.
         CutFrom(t.get(), o, 0, 0, 32, 32);
         t->SetSize(64, 64);
         t->FillRect({0, 0, 64, 64}, kGrey, false);
         return t;
       },
       "TCellA draws from late.bmp, which cannot be judged: its texture coordinates are not numbers (from step 3)"},
      {"an invisible part on a texture never loaded",
       [this](TOBJ& o) {
         auto t = Texture("never.bmp");
         // Hidden, so it is never drawn and nothing is said even though the texture never loaded.
         CutFrom(t.get(), o, 0, 0, 32, 32).Visible = 0;
         return t;
       },
       ""},
      {"a render target (no sheet)",
       [this](TOBJ& o) {
         // A render target is not a sheet, so the check passes over it without a line.
         auto t = Texture("layer", plat::gfx::USAGE_RENDERTARGET);
         t->SetSize(64, 64);
         CutFrom(t.get(), o, 0, 0, 32, 32);
         return t;
       },
       ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CellWatch fresh;
    fresh.Attach(*world);
    TCellA& a = Make<TCellA>();
    // Held until the end of the iteration, after the object is killed and stepped away, so the
    // sprite never outlives its texture.
    const std::unique_ptr<TBXTexture> t = r.make(a);
    world->Step();
    fresh.SetStep(3);
    world->Draw();
    EXPECT_EQ(fresh.UnreadCells(), r.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.line});
    // Nothing of it passes as drawn, nor as empty.
    EXPECT_EQ(fresh.EmptyCells({}), std::vector<std::string>{});
    for (const CellWatch::Use& u : fresh.Uses()) EXPECT_FALSE(u.Draws) << vlcheck::ToString(u.Rect);
    // Detached before the object dies, so the removal in the next Step is not seen by this row's
    // watch.
    fresh.Detach();
    a.Kill();
    world->Step();
  }
}

TEST_F(CellCheckTest, AClassIsJudgedOnTheTexelsOtherClassesDoNotDrawOnItsSheetInAnyScene) {
  // "shared.bmp", 64 x 32: B's cell (0, 0)-(32, 32) painted grey, the texels
  // right of it clear, or painted where A's own art should be.
  struct Row {
    const char* what;
    TexelRect a;
    bool ownPainted;
    bool aEmpty;
  };
  // B draws (0, 0)-(32, 32), so A is judged on the texels outside it. For (16, 0)-(48, 32) those
  // are columns 32 to 48, clear or grey by row. A cell inside B's, or a single column wider, has
  // no texels of its own worth judging, so it is judged whole and draws grey.
  const Row rows[] = {
      {"A's own texels erased beside B's cell", {16, 0, 48, 32}, false, true},
      {"A's own texels painted beside B's cell", {16, 0, 48, 32}, true, false},
      {"A wholly inside B's cell: judged whole", {8, 8, 24, 24}, false, false},
      {"A cut a texel wider than B's cell: the same cell", {0, 0, 33, 32}, false, false},
  };
  // Covers the whole sheet for the pair, so the overlap itself is never a fault and only emptiness
  // is judged.
  const std::vector<Sharing> both = {{{"shared.bmp"}, {0, 0, 64, 32}, {"TCellA", "TCellB"}, "A over B"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // B in one scene, A in the next, each from the sheet that scene loaded
    // (the same picture); both sheets are freed before the verdict.
    CellWatch fresh;
    fresh.Attach(*world);
    // Each scene loads its own texture under the same name; the watch matches the two by that
    // name, not by the texture object.
    for (int scene = 0; scene < 2; ++scene) {
      auto t = Texture("shared.bmp");
      t->SetSize(64, 32);
      t->FillRect({0, 0, 32, 32}, kGrey, false);
      t->FillRect({32, 0, 64, 32}, r.ownPainted ? kGrey : kClear, false);
      // The cast gives both branches of the conditional the same type.
      TOBJ& o = scene == 0 ? static_cast<TOBJ&>(Make<TCellB>()) : Make<TCellA>();
      if (scene == 0) CutFrom(t.get(), o, 0, 0, 32, 32);
      else CutFrom(t.get(), o, r.a.Left, r.a.Top, r.a.Right, r.a.Bottom);
      world->Step();
      // Step 10 for B and step 11 for A, so an empty A reports step 11.
      fresh.SetStep(10 + scene);
      world->Draw();
      o.Kill();
      world->Step();
      // Frees the watch's hold on this scene's texture, so the verdict must rest on what was read
      // while it was drawn.
      fresh.ForgetTextures();
    }
    EXPECT_EQ(fresh.ForeignCells(both), std::vector<std::string>{});
    const std::vector<std::string> empty = fresh.EmptyCells({});
    if (r.aEmpty)
      EXPECT_EQ(empty, std::vector<std::string>{"TCellA draws nothing from shared.bmp " + vlcheck::ToString(r.a) +
                                                " (blend mode 1, from step 11)"});
    else
      EXPECT_EQ(empty, std::vector<std::string>{});
  }
}

TEST_F(CellCheckTest, BillboardsAreJudgedAsTheClassThatQueuedThemOrAsTheBackgroundsInTheirRenderMode) {
  struct Row {
    const char* what;
    TQMUVRect uv;
    int32_t renderMode;
    uint8_t alpha;
    float size;
    std::string empty;  // the rectangle and mode named, or none
  };
  // UVs are fractions of the 64 x 64 sheet, so {0.5, 0, 1, 0.5} is texels (32, 0)-(64, 32). In the
  // clamped row, x runs 48 to 96 and y runs -32 to 16, and clamping gives (48, 0)-(64, 16), which
  // is transparent under alpha blending. Alpha 0 or size 0 draws nothing, so it is not judged.
  const Row rows[] = {
      {"clear texels added", {0.5f, 0, 1, 0.5f}, rmAdditive, 255, 16, "(32, 0)-(64, 32) (3D render mode 1"},
      {"black added", {0, 0.5f, 0.5f, 1}, rmAdditive, 255, 16, "(0, 32)-(32, 64) (3D render mode 1"},
      {"grey added", {0, 0, 0.5f, 0.5f}, rmAdditive, 255, 16, ""},
      {"clear texels cut out", {0.5f, 0.5f, 1, 1}, rmAlphaTest, 255, 16, "(32, 32)-(64, 64) (3D render mode 5"},
      {"clear white written solid", {0.5f, 0.5f, 1, 1}, rmOpaque, 255, 16, ""},
      {"clamped at the sheet's edges", {0.75f, -0.5f, 1.5f, 0.25f}, rmAlphaBlend, 255, 16,
       "(48, 0)-(64, 16) (3D render mode 2"},
      {"clear texels at alpha 0", {0.5f, 0, 1, 0.5f}, rmAdditive, 0, 16, ""},
      {"clear texels at no size", {0.5f, 0, 1, 0.5f}, rmAdditive, 255, 0, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CellWatch fresh;
    fresh.Attach(*world);
    TCellGlow& g = Make<TCellGlow>();
    g.Texture = sheet.get();
    g.UV = r.uv;
    g.RenderMode = r.renderMode;
    g.Alpha = r.alpha;
    g.Size = r.size;
    world->Step();
    fresh.SetStep(4);
    // Each row's expected line prints the additive, alpha-blend and alpha-test modes as 1, 2 and
    // 5.
    world->Draw();
    const std::vector<std::string> empty = fresh.EmptyCells({});
    if (r.empty.empty())
      EXPECT_EQ(empty, std::vector<std::string>{});
    else
      EXPECT_EQ(empty, std::vector<std::string>{"billboard of TCellGlow draws nothing from sheet.bmp " + r.empty +
                                                ", from step 4)"});
    fresh.Detach();
    g.Kill();
    world->Step();
  }

  // The 3D background's billboards are its own, queued after every object
  // is drawn; an object's sprites and billboards are told apart.
  watch.Attach(*world);
  auto* bg = new TCellBackground(*world);
  bg->Texture = sheet.get();
  bg->UV = {0.5f, 0, 1, 0.5f};
  // The world takes the background and drops it at the reset before the verdict; the watch's
  // record is what remains.
  world->Background3D.reset(bg);
  TCellGlow& g = Make<TCellGlow>();
  g.Texture = sheet.get();
  g.UV = {0, 0, 0.5f, 0.5f};
  // Opaque black drawn with sbAlpha draws, and so does the grey billboard added. Only the
  // background's transparent cell is empty.
  Cut(g, 0, 32, 32, 64);
  Frame(6);
  world->Background3D.reset();
  EXPECT_EQ(watch.EmptyCells({}),
            std::vector<std::string>{
                "billboard of the 3D background draws nothing from sheet.bmp (32, 0)-(64, 32) (3D render mode 2, "
                "from step 6)"});
  std::vector<std::string> uses;
  for (const CellWatch::Use& u : watch.Uses()) uses.push_back(u.Class + " " + vlcheck::ToString(u.Rect));
  // Uses come in draw order: the object's sprite, then the billboard it queued, then the
  // background's billboard after all objects.
  EXPECT_EQ(uses, (std::vector<std::string>{"TCellGlow (0, 32)-(32, 64)", "billboard of TCellGlow (0, 0)-(32, 32)",
                                            "billboard of the 3D background (32, 0)-(64, 32)"}));
}

TEST_F(CellCheckTest, TheHomingCoresCarrierJointMustNeverShowWhileItsGlowAndTrailMay) {
  // The shared sheets, painted white so that every cell draws.
  for (TBXTexture* t : {TexEffects1, TexEffects2, TexEffects9, TexGauge, TexFont, TexFontGothic, TexJiki}) {
    t->SetSize(256, 256);
    t->FillRect({0, 0, 256, 256}, 0xFFFFFFFFu, false);
  }
  auto named = [](const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
      if (l.rfind("TZakoHomingCore ", 0) == 0) out.push_back(l);
    return out;
  };
  auto* core = new TZakoHomingCore(world.get(), 100, 240, 500, 240, 0, 1);
  world->Add(core);
  // Three frames with its first part left hidden give no fault for the core.
  for (int step = 1; step <= 3; ++step) Frame(step);
  EXPECT_EQ(named(Faults(watch)), std::vector<std::string>{});
  bool glow = false;
  for (const CellWatch::Use& u : watch.Uses())
    glow = glow ||
           (u.Class == "TZakoHomingCore" && u.Sheet == "Effects9.bmp" && u.Rect == TexelRect{192, 192, 255, 255});
  EXPECT_TRUE(glow) << "the muzzle glow is drawn";

  // Its carrier joint made visible shows the fireball.
  core->Parts[0]->Sprite->Visible = 1;
  Frame(4);
  const std::vector<std::string> shown = named(Faults(watch));
  ASSERT_FALSE(shown.empty());
  for (const std::string& l : shown) EXPECT_NE(l.find("Effects9.bmp (129, 1)-(255, 127)"), std::string::npos) << l;
  // Exactly one of the core's lines comes from the hidden-part rule alone.
  EXPECT_EQ(named(watch.ShownHidden(vlcheck::HiddenByRule())).size(), 1u);
}

}  // namespace
