// The pause menu stepped with scripted input: continue (by choice or by the
// pause button), restart, title and "returen", and an inactive window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Fades.h"
#include "core/screens/MenuLines.h"
#include "core/screens/Pause.h"
#include "effects/Markers.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "platform/app/App.h"
#include "tests/screens/screen_fixture.h"

namespace {

using vlscreens::ScreenTest;
using vltest::ScopedRegistration;

class TFakeGlassCursor : public TGlassCursorLink {
 public:
  explicit TFakeGlassCursor(TOBJList* w) : TGlassCursorLink(w) { Name = "TGlassCursor"; }
  void AddItem(int32_t, int32_t Y) override { Items.push_back(Y); }
  void ClearItems() override { Items.clear(); }
  void MoveBy(int32_t d) override {
    const int n = int(Items.size());
    Idx = n ? ((Idx + d) % n + n) % n : 0;
  }
  int32_t Index() const override { return Idx; }
  void Hide() override {}
  void Show() override {}
  std::vector<int32_t> Items;
  int32_t Idx = 0;
};

class PauseTest : public ScreenTest {
 protected:
  std::vector<std::string> StandInNames() const override { return {"TBox", "TMoji"}; }
  // The menu's cursor: a stand-in that records its moves, or the game's own.
  virtual bool FakeCursor() const { return true; }
  void SetUp() override {
    ScreenTest::SetUp();
    if (FakeCursor())
      cursor = std::make_unique<ScopedRegistration>(
          "TGlassCursor", [](TOBJList& w, const TObjectArgs&) -> TOBJ* { return new TFakeGlassCursor(&w); });
    plat::app::Application::Instance().SetActiveOverride(true);
    world->Stage = 0;
    world->ResetStage();
    world->Phase = PhasePlaying;
  }
  void TearDown() override {
    plat::app::Application::Instance().ClearActiveOverride();
    world->KillAll();
    world->FreeDeadObjects();
    cursor.reset();
    ScreenTest::TearDown();
  }
  // The pause the world opens for the pause button (held in this step).
  TPause2* OpenByPauseButton() {
    StepWith({'A'});
    for (int i = 0; i < world->Count(); ++i)
      if (auto* p = dynamic_cast<TPause2*>(world->GetObject(i))) return p;
    return nullptr;
  }
  void StepWith(std::initializer_list<int> keys, int n = 1) {
    for (int i = 0; i < n; ++i) {
      plat::input::InjectReleaseAllKeys();
      for (int k : keys) plat::input::InjectKey(k, true);
      world->Step();
    }
  }
  std::unique_ptr<ScopedRegistration> cursor;
};

TEST_F(PauseTest, ThePauseButtonClosesTheMenuOnlyOnceReleasedAndPressedAgain) {
  TPause2* p = OpenByPauseButton();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(world->Phase, PhasePaused);
  EXPECT_TRUE(world->Paused);
  ASSERT_EQ(p->Panels->Count(), 3);
  TObjectRef<TBlur> blur = p->Blur;
  StepWith({'A'}, 20);
  EXPECT_FALSE(p->Dead) << "the held pause button does nothing";
  StepWith({});
  StepWith({'A'});
  EXPECT_TRUE(!blur || blur->Closing);
  // Play resumes once the backdrop has faded out.
  int steps = 0;
  while (world->Paused && steps < 200) {
    StepWith({});
    ++steps;
  }
  EXPECT_FALSE(world->Paused);
  EXPECT_EQ(world->Phase, PhasePlaying);
  EXPECT_GT(steps, 5);
  EXPECT_EQ(Sounds(), "");
}

TEST_F(PauseTest, ContinueRestartAndTitle) {
  struct Case {
    int Row;
    bool Replay;
    int Request;
  } cases[] = {{1, false, RequestRestart}, {1, true, RequestRestart}, {2, false, RequestTitle},
               {2, true, RequestReplayEnd}};
  for (const Case& c : cases) {
    vlscreens::SoundLog().clear();
    world->ReplayPlaying = c.Replay;
    world->Replay->Clear();
    world->Replay->Tracks[2][10] = 1;
    auto* p = new TPause2(world.get());
    world->Add(p);
    EXPECT_EQ(std::string(TPause2::RowText(2, c.Replay)), c.Replay ? "returen" : "title");
    Hold({});
    p->Move();
    for (int k = 0; k < c.Row; ++k) {
      Hold({plat::app::VK_DOWN});
      p->Move();
      Hold({});
      p->Move();
    }
    EXPECT_EQ(p->Row, c.Row);
    EXPECT_EQ(static_cast<TFakeGlassCursor*>(p->Cursor.Get())->Idx, c.Row);
    Hold({'Z'});
    p->Move();
    EXPECT_TRUE(p->Dead);
    EXPECT_EQ(world->SceneRequest, c.Request) << c.Row << c.Replay;
    // A restart outside a replay records from scratch; a replay keeps its tracks.
    const bool keeps = c.Row != 1 || c.Replay;
    EXPECT_EQ(world->Replay->Tracks[2][10], keeps ? 1 : 0) << c.Row << c.Replay;
    std::string want;
    for (int k = 0; k < c.Row; ++k) want += "30/0 ";
    EXPECT_EQ(Sounds(), want + "29/1");
    world->SceneRequest = 0;
    world->FreeDeadObjects();
  }
  world->ReplayPlaying = false;
}

TEST_F(PauseTest, TheCursorWrapsAndTheMenuLeavesToTheRight) {
  auto* p = new TPause2(world.get());
  world->Add(p);
  Hold({});
  p->Move();
  Hold({plat::app::VK_UP});
  p->Move();
  EXPECT_EQ(p->Row, 2);
  TObjectRef<TMojiAndGlassCursor> line = p->Panels->Line(0);
  TObjectRef<> c = p->Cursor.Get();
  Hold({});
  p->Move();
  Hold({plat::app::VK_DOWN});
  p->Move();
  EXPECT_EQ(p->Row, 0);
  Hold({});
  p->Move();
  Hold({'Z'});
  p->Move();
  world->FreeDeadObjects();
  ASSERT_TRUE(line);
  EXPECT_EQ(line->TargetX, 540);
  EXPECT_FALSE(line->Dead) << "the option glides away and dies on arrival";
  EXPECT_TRUE(!c || c->Dead);
}

TEST_F(PauseTest, AnInactiveWindowIgnoresAllInput) {
  TPause2* p = OpenByPauseButton();
  ASSERT_NE(p, nullptr);
  StepWith({});
  plat::app::Application::Instance().SetActiveOverride(false);
  StepWith({plat::app::VK_DOWN});
  StepWith({'Z'});
  StepWith({});
  StepWith({'A'});
  EXPECT_FALSE(p->Dead);
  EXPECT_EQ(p->Row, 0);
  EXPECT_EQ(Sounds(), "");
  plat::app::Application::Instance().SetActiveOverride(true);
  StepWith({'Z'});
  EXPECT_TRUE(p->Dead || !world->Paused);
}

// The menu with the real glass cursor (no stand-in): the cursor holds the
// three option places, follows the row through both wraps and glides to the
// chosen option, a third of the rest a step, arriving exactly.
class PauseGlassCursorTest : public PauseTest {
 protected:
  bool FakeCursor() const override { return false; }
};

TEST_F(PauseGlassCursorTest, TheRealCursorWrapsWithTheRowAndGlidesToTheOption) {
  auto* p = new TPause2(world.get());
  world->Add(p);
  auto* c = dynamic_cast<TGlassCursor*>(p->Cursor.Get());
  ASSERT_NE(c, nullptr) << "the pause menu has no glass cursor";
  EXPECT_EQ(c->Items, (std::vector<std::pair<int32_t, int32_t>>{{136, 160}, {136, 200}, {136, 240}}));
  EXPECT_EQ(c->CurX, 136);
  EXPECT_EQ(c->CurY, 160);
  EXPECT_EQ(c->Index(), 0);
  // The bar's right cap stands Width + 16 right of its left cap.
  EXPECT_FLOAT_EQ(c->Parts[2]->Sprite->X - c->Parts[0]->Sprite->X, 336 + 16);
  const float barY = c->Parts[0]->Sprite->Y;
  Hold({});
  p->Move();
  // One press of a direction, then its release; the cursor glides to rest.
  auto press = [&](int key, int row, std::vector<int32_t> glide) {
    SCOPED_TRACE(row);
    Hold({key});
    p->Move();
    EXPECT_EQ(p->Row, row);
    EXPECT_EQ(c->Index(), row);
    EXPECT_EQ(c->TargetX, 136);
    EXPECT_EQ(c->TargetY, 160 + 40 * row);
    Hold({});
    p->Move();
    std::vector<int32_t> ys;
    for (int i = 0; i < 40 && c->CurY != c->TargetY; ++i) {
      c->Move();
      ys.push_back(c->CurY);
    }
    EXPECT_EQ(ys, glide);
    EXPECT_EQ(c->CurX, 136);
    EXPECT_FLOAT_EQ(c->Parts[0]->Sprite->Y - barY, float(c->CurY - 160));
  };
  // Up from the first option wraps to the last: 80 px, (rest div 3) a step
  // and at least 1.
  press(plat::app::VK_UP, 2, {186, 204, 216, 224, 229, 232, 234, 236, 237, 238, 239, 240});
  // Down from the last wraps to the first.
  press(plat::app::VK_DOWN, 0, {214, 196, 184, 176, 171, 168, 166, 164, 163, 162, 161, 160});
  press(plat::app::VK_DOWN, 1, {173, 182, 188, 192, 194, 196, 197, 198, 199, 200});
  press(plat::app::VK_UP, 0, {187, 178, 172, 168, 166, 164, 163, 162, 161, 160});
  EXPECT_EQ(Sounds(), "30/0 30/0 30/0 30/0");
}

}  // namespace
