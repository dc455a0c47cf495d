// The movie screen with a recording stand-in for the main form, the
// cut-scene manager's texture list, sprite slots, skip and successors, and
// the ending starter.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/Main.h"
#include "core/MovieLink.h"
#include "core/SettingsButtons.h"
#include "core/screens/CutScenes.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "tests/screens/screen_fixture.h"
#include "tools/fixtures/ProgramFolder.h"
#include "tools/fixtures/TempDir.h"

namespace {

// The main form as the movie screen sees it, recording every call.
class RecordingHost : public TMovieHost {
 public:
  // Logs the manager's age at the call so tests can pin when playing starts, and Playing follows
  // PlayWorks so a failed start leaves IsMoviePlaying false.
  bool PlayOpeningMovie() override {
    Log("play@" + std::to_string(Age()));
    Playing = PlayWorks;
    return PlayWorks;
  }
  void StopMovie() override { Log("stop@" + std::to_string(Age())); }
  bool IsMoviePlaying() const override { return Playing; }
  void SetMoviePlaying(bool On) override {
    Log(On ? "playing" : "not playing");
    Playing = On;
  }
  // Entries are joined by single spaces, so a run reads like "playing play@2 stop@3".
  void Log(const std::string& e) { Calls += (Calls.empty() ? "" : " ") + e; }
  // Reads -1 until a manager is tied to the host, as with a host used on its own.
  int Age() const { return Manager ? Manager->Age : -1; }

  bool PlayWorks = true;
  bool Playing = false;
  std::string Calls;
  TOBJ* Manager = nullptr;
};

// Screens stepped with the keys held in each step.
class CutSceneTest : public vlscreens::ScreenTest {
 protected:
  // Keys are held again before each of the n Move calls, so every step sees the same keys; an
  // empty list steps with nothing held.
  void MoveWith(TOBJ* o, std::initializer_list<int> keys, int n = 1) {
    for (int i = 0; i < n; ++i) {
      Hold(keys);
      o->Move();
    }
  }
};

class MovieManagerTest : public CutSceneTest {
 protected:
  void SetUp() override {
    CutSceneTest::SetUp();
    SetMovieHost(&host);
  }
  // The host is cleared before the base teardown so no screen keeps a pointer to the fixture's
  // host member.
  void TearDown() override {
    SetMovieHost(nullptr);
    CutSceneTest::TearDown();
  }
  // The host is tied to the manager right after construction, so every later log entry carries
  // this manager's current age.
  TMovieManager* Make() {
    auto* m = new TMovieManager(world.get(), 0);
    world->Add(m);
    host.Manager = m;
    return m;
  }
  RecordingHost host;
};

// Trace: construction logs "playing"; steps at ages 1 and 2 ignore Z and X, age 2 starts the
// movie; C at age 3 stops it; later steps, pressed or not, add no second stop.
TEST_F(MovieManagerTest, PlaysAtAgeTwoAndStopsOnceOnAPressFromAgeThree) {
  TMovieManager* m = Make();
  EXPECT_EQ(m->Group, GroupOverlay);
  EXPECT_EQ(host.Calls, "playing");  // the loop draws nothing from now on
  // A press at age 1 and another at age 2 do not stop anything.
  MoveWith(m, {'Z'});
  MoveWith(m, {'X'});
  EXPECT_EQ(host.Calls, "playing play@2");
  // At age 3 a new press stops it, once.
  MoveWith(m, {'C'});
  EXPECT_EQ(host.Calls, "playing play@2 stop@3");
  EXPECT_TRUE(m->Stopped);
  MoveWith(m, {});
  MoveWith(m, {'Z'});
  EXPECT_EQ(host.Calls, "playing play@2 stop@3");
  EXPECT_FALSE(m->Dead);
  EXPECT_EQ(world->SceneRequest, 0);
  // The form tells the end: the title follows.
  host.Playing = false;
  MoveWith(m, {});
  EXPECT_TRUE(m->Dead);
  EXPECT_EQ(world->SceneRequest, RequestTitle);
}

TEST_F(MovieManagerTest, TheEndOfTheMovieLeadsToTheTitle) {
  TMovieManager* m = Make();
  MoveWith(m, {}, 3);
  EXPECT_FALSE(m->Dead);
  host.Playing = false;  // the movie ran out
  MoveWith(m, {});
  EXPECT_TRUE(m->Dead);
  EXPECT_EQ(world->SceneRequest, RequestTitle);
  EXPECT_EQ(host.Calls, "playing play@2");
}

// When the start fails, the same step at age 2 logs "not playing", clears the flag and asks for
// the title, so two steps are enough.
TEST_F(MovieManagerTest, AMovieThatCannotPlayGivesTheTitleAfterTwoSteps) {
  host.PlayWorks = false;
  TMovieManager* m = Make();
  MoveWith(m, {});
  EXPECT_FALSE(m->Dead);
  EXPECT_EQ(world->SceneRequest, 0);
  MoveWith(m, {});
  EXPECT_TRUE(m->Dead);
  EXPECT_EQ(world->SceneRequest, RequestTitle);
  EXPECT_EQ(host.Calls, "playing play@2 not playing");
  EXPECT_FALSE(host.Playing);
}

// With no host installed, the manager still dies after two steps and asks for the title.
TEST_F(MovieManagerTest, WithoutAFormTheTitleFollowsToo) {
  SetMovieHost(nullptr);
  TMovieManager* m = Make();
  MoveWith(m, {}, 2);
  EXPECT_TRUE(m->Dead);
  EXPECT_EQ(world->SceneRequest, RequestTitle);
}

// ---------------------------------------------------------------------------

class DemoManagerTest : public CutSceneTest {
 protected:
  std::vector<std::string> StandInNames() const override { return {"TStage2StartingDemo", "TBoxContrl"}; }
  void SetUp() override {
    CutSceneTest::SetUp();
    // The old directory is saved and the test runs inside the temp folder, where uncompressed
    // scene archives are written under Data; TearDown restores the directory.
    oldDir = std::filesystem::current_path();
    vlfix::ProgramOptions o;
    o.compressArchives = false;
    std::filesystem::create_directories(dir.File("Data"));
    vlfix::WriteSceneArchives(dir.Path(), o);
    std::filesystem::current_path(dir.Path());
  }
  void TearDown() override {
    std::filesystem::current_path(oldDir);
    CutSceneTest::TearDown();
  }
  TDemoManager* Make(int kind) {
    auto* d = new TDemoManager(world.get(), kind);
    world->Add(d);
    return d;
  }
  vlfix::TempDir dir{"vldemo"};
  std::filesystem::path oldDir;
};

TEST_F(DemoManagerTest, TextureListsSplitAtLineEndsWithoutAnEmptyLastEntry) {
  using V = std::vector<std::string>;
  struct Case {
    const char* Text;
    V Lines;
  } cases[] = {
      {"a.bmp\r\nb.bmp\r\n", {"a.bmp", "b.bmp"}},
      {"a.bmp\nb.bmp", {"a.bmp", "b.bmp"}},
      {"a.bmp\rb.bmp\r", {"a.bmp", "b.bmp"}},
      {"a.bmp\r\n\r\nb.bmp", {"a.bmp", "", "b.bmp"}},
      {"", {}},
      {"\r\n", {""}},
  };
  // CR LF, LF and CR all end a line. A final line end adds no entry, but a blank line in the
  // middle stays as "". An empty text gives no entries, and a lone CR LF gives one empty entry.
  for (const Case& c : cases) EXPECT_EQ(TDemoManager::SplitTextureList(c.Text), c.Lines) << c.Text;
}

TEST_F(DemoManagerTest, StartsWithItsTexturesScriptAndLetterbox) {
  struct Case {
    int Kind, Script;
  } cases[] = {{0, 6}, {1, 7}};
  for (const Case& c : cases) {
    // CutScene is cleared first so each case proves construction sets it.
    world->CutScene = false;
    TDemoManager* d = Make(c.Kind);
    EXPECT_EQ(d->ScriptIndex, c.Script);
    EXPECT_EQ(d->Textures.size(), 2u) << "kind " << c.Kind;
    EXPECT_TRUE(d->Started);
    EXPECT_TRUE(world->CutScene);
    EXPECT_EQ(d->Group, GroupOverlay);
    for (int i = 0; i < 2; ++i) {
      TSpriteEX* bar = d->Parts[size_t(i)]->Sprite.get();
      // Only the RGB part is compared, so the bars' alpha is not checked here; with tops at 0 and
      // 420 and a height of 60, the bars cover the top and bottom of a 480-high screen.
      EXPECT_EQ(bar->Color & 0xFFFFFF, 0u);
      EXPECT_EQ(bar->Priority, 10);
      const TSpriteRect b = bar->GetBounds();
      EXPECT_EQ(b.Top, i == 0 ? 0 : 420);
      EXPECT_EQ(b.Bottom - b.Top, 60);
      EXPECT_EQ(b.Right - b.Left, 640);
    }
    // Nothing made: only the bars are drawn.
    EXPECT_EQ(d->Draw(), 0);
  }
}

TEST_F(DemoManagerTest, SpriteSlots) {
  TDemoManager* d = Make(0);
  // Slots outside 0..1023 and textures outside the list make nothing.
  for (auto [slot, tex] : {std::pair{-1, 0}, {1024, 0}, {0, 2}, {0, -1}}) {
    d->MakeSprite(slot, tex, 100, 100, 500, 32, 32, 0, 0, 32, 32, 16, 16, 0);
    EXPECT_TRUE(d->Sprites.empty()) << slot << " " << tex;
  }
  // A sprite about its pivot, centred at (X, Y).
  d->MakeSprite(3, 1, 200, 150, 500, 64, 32, 0, 0, 64, 32, 16, 8, 0);
  // Making slot 3 grows the slot array to at least four entries.
  ASSERT_GE(d->Sprites.size(), 4u);
  TSpriteEX* s = d->Sprite(3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->X, 200.0f);
  EXPECT_EQ(s->Y, 150.0f);
  EXPECT_EQ(s->Priority, 500);
  EXPECT_EQ(s->Visible, 1);
  const TSpriteRect b = s->GetBounds();
  EXPECT_EQ(b.Left, 184);
  EXPECT_EQ(b.Top, 142);
  EXPECT_EQ(d->Draw(), int(d->Sprites.size()));
  // Blend 1 is additive; 0 and anything else draw as alpha.
  for (auto [blend, mode] : {std::pair{0, int(sbAlpha)}, {1, int(sbAdd)}, {2, int(sbAlpha)}, {-5, int(sbAlpha)}}) {
    d->MakeSprite(4, 0, 0, 0, 1, 8, 8, 0, 0, 8, 8, 0, 0, blend);
    EXPECT_EQ(d->Sprite(4)->BlendMode, mode) << blend;
  }
  // A full slot takes the new sprite.
  d->MakeSprite(3, 0, 10, 20, 7, 8, 8, 0, 0, 8, 8, 0, 0, 0);
  EXPECT_EQ(d->Sprite(3)->Priority, 7);
  EXPECT_EQ(d->Sprite(3)->X, 10.0f);

  // Colour and alpha, held to 0..255.
  d->SprColor(3, 300);
  EXPECT_EQ(d->Sprite(3)->Color & 0xFFFFFF, 0xFFFFFFu);
  d->SprColorR(3, -400);
  EXPECT_EQ(d->Sprite(3)->Color & 0xFFFFFF, 0u);
  d->SprAlpha(3, 128);
  // 128 + 200 = 328 is held to 255, and 255 - 300 is held to 0.
  d->SprAlphaR(3, 200);
  EXPECT_EQ(d->Sprite(3)->Color >> 24, 255u);
  d->SprAlphaR(3, -300);
  EXPECT_EQ(d->Sprite(3)->Color >> 24, 0u);
  // Moves, turns and scales.
  d->SprMove(3, 100.0f, 50.0f);
  // The relative move adds to the absolute one: 100 + 5 = 105 and 50 - 5 = 45.
  d->SprMoveR(3, 5.0f, -5.0f);
  EXPECT_EQ(d->Sprite(3)->X, 105.0f);
  EXPECT_EQ(d->Sprite(3)->Y, 45.0f);
  d->SprRotate(3, 1024);
  // 1024 + 5120 = 6144 wraps at 4096 to 2048, half a turn.
  d->SprRotateR(3, 4096 + 1024);
  EXPECT_EQ(d->Sprite(3)->Angle, 2048);
  // At half a turn, 10 along its own angle moves the sprite left: 105 - 10 = 95.
  d->SprSlideMoveR(3, 10.0f, 0.0f);  // along its own angle: to the left
  EXPECT_NEAR(d->Sprite(3)->X, 95.0f, 0.01);
  d->SprZoom(3, 2.0f, 3.0f);
  // The relative zoom multiplies: 2 × 0.5 = 1 and 3 × 2 = 6.
  d->SprZoomR(3, 0.5f, 2.0f);
  EXPECT_NEAR(d->Sprite(3)->ScaleX, 1.0f, 1e-5);
  EXPECT_NEAR(d->Sprite(3)->ScaleY, 6.0f, 1e-5);

  // Released, never made, or beyond the array: nothing happens.
  d->SprRelease(3);
  EXPECT_EQ(d->Sprite(3), nullptr);
  // The slots are released 3, never-made 0, 1023 past the grown array, and 5000 and -1 outside
  // 0..1023. Every call on them must do nothing and leave no sprite.
  for (int slot : {3, 0, 1023, 5000, -1}) {
    d->SprMove(slot, 1, 1);
    d->SprMoveR(slot, 1, 1);
    d->SprSlideMoveR(slot, 1, 1);
    d->SprZoom(slot, 2, 2);
    d->SprZoomR(slot, 2, 2);
    d->SprRotate(slot, 5);
    d->SprRotateR(slot, 5);
    d->SprColor(slot, 5);
    d->SprColorR(slot, 5);
    d->SprAlpha(slot, 5);
    d->SprAlphaR(slot, 5);
    d->SprRelease(slot);
    EXPECT_EQ(d->Sprite(slot), nullptr);
  }
}

TEST_F(DemoManagerTest, ButtonZeroHeldFromTheStartSkipsAtOnce) {
  TDemoManager* d = Make(0);
  // Holding Z on the very first step ends the manager and makes its successor once.
  MoveWith(d, {'Z'});
  EXPECT_TRUE(d->Dead);
  EXPECT_EQ(CountMade("TStage2StartingDemo"), 1);
}

TEST_F(DemoManagerTest, TheSuccessorIsMadeOnceWhenTheScriptAndTheSkipMeet) {
  TDemoManager* d = Make(0);
  MoveWith(d, {});
  EXPECT_FALSE(d->Dead);
  // The script's kill, a skip and a second kill all meet here; still only one successor may be
  // made.
  d->Kill();  // the script's Kill
  MoveWith(d, {'Z'});
  d->Kill();
  EXPECT_EQ(CountMade("TStage2StartingDemo"), 1);

  TDemoManager* ending = Make(1);
  // Kind 1 has the title as its successor instead of another demo, so the demo count stays at 1.
  MoveWith(ending, {'Z'});
  EXPECT_TRUE(ending->Dead);
  EXPECT_EQ(world->SceneRequest, RequestTitle);
  EXPECT_EQ(CountMade("TStage2StartingDemo"), 1);
}

TEST_F(DemoManagerTest, TheShipWaitsOutsideTheScreenAtAgeOne) {
  auto& ship = Probe("TJiki", GroupPlayer);
  ship.AddBlankPart(0, 0, 0, 8, 8, 100, 1);
  ship.AddBlankPart(1, 320, 240, 8, 8, 100, 1);
  world->Player = &ship;
  TDemoManager* d = Make(1);
  MoveWith(d, {});
  // After one step, part 1 of the ship is moved to x = -230, off the left edge, and keeps its y of
  // 240.
  EXPECT_EQ(ship.Parts[1]->Sprite->X, -230.0f);
  EXPECT_EQ(ship.Parts[1]->Sprite->Y, 240.0f);
}

TEST_F(DemoManagerTest, TheEndingStarterFadesThenAsksForTheEnding) {
  // Construction moves the phase from Result to Menu and makes a TBoxContrl with argument 9.
  world->Phase = PhaseResult;
  auto* e = new TEndingStarter(world.get());
  world->Add(e);
  EXPECT_EQ(world->Phase, PhaseMenu);
  EXPECT_EQ(Made("TBoxContrl"), "TBoxContrl(9)");
  // 240 steps leave the starter alive with no request; the 241st ends it and asks for the ending.
  for (int i = 0; i < 240; ++i) e->Move();
  EXPECT_FALSE(e->Dead);
  EXPECT_EQ(world->SceneRequest, 0);
  e->Move();
  EXPECT_TRUE(e->Dead);
  EXPECT_EQ(world->SceneRequest, RequestEnding);
}

}  // namespace
