// The pause menu stepped with scripted input: continue (by choice or by the
// pause button), restart, title and "returen", and an inactive window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Fades.h"
#include "core/screens/MenuLines.h"
#include "core/screens/Pause.h"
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
  void SetUp() override {
    ScreenTest::SetUp();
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

}  // namespace
