// The title screen and main menu, stepped with scripted input, and the menu
// scene's backdrop manager.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/screens/MenuLines.h"
#include "core/screens/TextSprites.h"
#include "core/screens/Title.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/QMScene.h"
#include "engine/graphics/SpriteEX.h"
#include "platform/app/App.h"
#include "tests/screens/screen_fixture.h"

namespace {

using vlscreens::ScreenTest;

class TitleTest : public ScreenTest {
 protected:
  std::vector<std::string> StandInNames() const override {
    return {"TBox",          "TMoji",          "TBoxContrl",          "TConnectAsk", "TTutorial",
            "TLocalReplayViewer", "TConfig2", "TLocalRanking", "TNetRankingReplayViewer", "TNameEntry2"};
  }
  void SetUp() override {
    ScreenTest::SetUp();
    title = new TTitle2(world.get());
    world->Add(title);
  }
  // One world step with these keys down.
  void StepWith(std::initializer_list<int> keys) {
    plat::input::InjectReleaseAllKeys();
    for (int k : keys) plat::input::InjectKey(k, true);
    world->Step();
  }
  // The title state after opening the menu with a shot press.
  void OpenMenu() {
    StepWith({'Z'});
    ASSERT_EQ(title->State[0], TTitle2::StateMenu);
    StepWith({});
  }
  TTitle2* title = nullptr;
};

TEST_F(TitleTest, TheReleaseLineAndTheFadeIn) {
  EXPECT_EQ(TTitle2::ReleaseText(), "release no.28b");
  EXPECT_EQ(Made("TBoxContrl"), "TBoxContrl(3)");
  ASSERT_TRUE(title->ReleaseLine);
  EXPECT_EQ(title->ReleaseLine->LiveGlyphs().size(), 14u);
}

TEST_F(TitleTest, TheFirstShotOpensTheMenuOfSevenLines) {
  StepWith({});
  EXPECT_EQ(title->State[0], TTitle2::StateTitle);
  StepWith({'Z'});
  EXPECT_EQ(title->State[0], TTitle2::StateMenu);
  ASSERT_EQ(title->Menu->Count(), 7);
  EXPECT_EQ(title->Menu->Line(6)->TargetY, 224 + 28 * 6);
  // The bands draw back, the text lines leave the screen.
  EXPECT_FLOAT_EQ(title->ReleaseLine->Root()->Sprite->X, 700.0f);
  // Holding the shot does not choose "Game Start".
  for (int i = 0; i < 5; ++i) StepWith({'Z'});
  EXPECT_EQ(title->State[0], TTitle2::StateMenu);
  // The panel unfolds by 0.08 a step: open in 13 steps.
  for (int i = 0; i < 13; ++i) StepWith({});
  EXPECT_GE(title->PanelScale, 1.0f);
  EXPECT_GE(title->HighlightScale, 1.0f);
  // The bands close in on their targets by a sixteenth of the rest a step.
  for (int i = 0; i < 100; ++i) StepWith({});
  EXPECT_NEAR(title->Parts[TTitle2::PartUpperBand]->Sprite->Y, -48.0f, 1.0f);
  EXPECT_NEAR(title->Parts[TTitle2::PartLowerBand]->Sprite->Y, 448.0f, 1.0f);
}

// The panel is turned a quarter turn clockwise about its top-left corner
// (189, 245) and unfolds downwards from there: it ends up left of that
// corner, 320 wide and 370 tall times its final scale, behind the menu lines
// (x -16 .. 208, from y 224). It hangs under the upper band and moves with it.
TEST_F(TitleTest, ThePanelUnfoldsDownwardsBehindTheMenuLinesFromItsTopLeftCorner) {
  TSpriteEX* panel = title->Parts[TTitle2::PartPanel]->Sprite.get();
  const TSpriteEX* band = title->Parts[TTitle2::PartUpperBand]->Sprite.get();
  // Folded flat: a line along y 245 from x -131 to 189.
  for (int v : {0, 1}) EXPECT_NEAR(panel->Vertices[v].x, 189.0f, 0.01f) << v;
  for (int v : {2, 5}) EXPECT_NEAR(panel->Vertices[v].x, -131.0f, 0.01f) << v;
  for (int v : {0, 1, 2, 5}) EXPECT_NEAR(panel->Vertices[v].y, 245.0f, 3.8f) << v;
  EXPECT_FLOAT_EQ(panel->X, 189.0f);
  EXPECT_FLOAT_EQ(panel->Y, 245.0f);
  OpenMenu();
  for (int i = 0; i < 20; ++i) StepWith({});
  ASSERT_GE(title->PanelScale, 1.0f);
  const float dy = band->Y;  // the band's way back so far
  const float bottom = 245.0f + 370.0f * title->PanelScale;
  struct Corner {
    int Vertex;
    float X, Y;
  };
  const Corner corners[] = {{0, 189, 245}, {1, 189, bottom}, {2, -131, 245}, {5, -131, bottom}};
  for (const Corner& c : corners) {
    EXPECT_NEAR(panel->Vertices[c.Vertex].x, c.X, 0.05f) << c.Vertex;
    EXPECT_NEAR(panel->Vertices[c.Vertex].y, c.Y + dy, 0.05f) << c.Vertex;
  }
  EXPECT_EQ(panel->Angle, 1024);
}

TEST_F(TitleTest, HoldingDownRepeatsAtTheFirstThirtyFirstAndEverySixthStepAndWraps) {
  OpenMenu();
  std::vector<int> indexes;
  for (int step = 1; step <= 43; ++step) {
    StepWith({plat::app::VK_DOWN});
    indexes.push_back(title->Index);
  }
  EXPECT_EQ(indexes[0], 1);
  EXPECT_EQ(indexes[29], 1);
  EXPECT_EQ(indexes[30], 2);   // 31st step
  EXPECT_EQ(indexes[35], 2);
  EXPECT_EQ(indexes[36], 3);   // 37th
  EXPECT_EQ(indexes[42], 4);   // 43rd
  EXPECT_EQ(Sounds(), "30/0 30/0 30/0 30/0");
  // From "Quit" down wraps to "Game Start"; up from it back to "Quit".
  title->Index = 6;
  StepWith({});
  StepWith({plat::app::VK_DOWN});
  EXPECT_EQ(title->Index, 0);
  StepWith({});
  StepWith({plat::app::VK_UP});
  EXPECT_EQ(title->Index, 6);
  // The highlight goes to the line and grows again from the left (0.01,
  // and its first 0.08 in the same step).
  EXPECT_FLOAT_EQ(title->Parts[TTitle2::PartHighlight]->Sprite->Y, 224.0f + 28 * 6);
  EXPECT_NEAR(title->HighlightScale, 0.09f, 1e-6);
}

TEST_F(TitleTest, DownStraightToUpWaitsThirtySteps) {
  OpenMenu();
  StepWith({plat::app::VK_DOWN});
  ASSERT_EQ(title->Index, 1);
  int steps = 0;
  while (title->Index == 1 && steps < 40) {
    StepWith({plat::app::VK_UP});
    ++steps;
  }
  EXPECT_EQ(steps, 31);
  EXPECT_EQ(title->Index, 0);
}

TEST_F(TitleTest, GameStartWithABlankNameAsksAboutTheNetwork) {
  PlayerName.fill(NameBlankIndex);
  OpenMenu();
  StepWith({'Z'});
  EXPECT_EQ(Made("TConnectAsk"), "TConnectAsk()");
  EXPECT_EQ(Made("TTutorial"), "");
  EXPECT_EQ(Sounds(), "29/1");
  EXPECT_EQ(title->State[0], TTitle2::StateLeaving);
}

TEST_F(TitleTest, GameStartWithANameOpensTheTutorial) {
  PlayerName.fill(NameBlankIndex);
  PlayerName[0] = 10;
  // The letters add up to 376 as eight blanks do, but the name is not blank.
  PlayerName[1] = 84;
  OpenMenu();
  StepWith({'Z'});
  EXPECT_EQ(Made("TTutorial"), "TTutorial()");
  EXPECT_EQ(Made("TConnectAsk"), "");
  PlayerName.fill(NameBlankIndex);
}

TEST_F(TitleTest, EachLineOpensItsScreen) {
  const char* expected[6] = {"", "TLocalReplayViewer()", "TConfig2()", "TLocalRanking()",
                             "TNetRankingReplayViewer()", "TNameEntry2(0)"};
  for (int line = 1; line < 6; ++line) {
    made.Events.clear();
    title->Kill();
    auto* t = new TTitle2(world.get());
    world->Add(t);
    title = t;
    // The latch of the choosing press is cleared once the new title sees it
    // released.
    StepWith({});
    OpenMenu();
    t->Index = line;
    StepWith({'Z'});
    EXPECT_NE(made.Joined().find(expected[line]), std::string::npos) << line << ": " << made.Joined();
  }
}

TEST_F(TitleTest, QuitEndsTheProgramWithoutAScreenOrSound) {
  OpenMenu();
  title->Index = 6;
  StepWith({'Z'});
  EXPECT_TRUE(plat::app::Application::Instance().Terminated());
  EXPECT_EQ(Sounds(), "");
  for (const char* n : {"TConnectAsk", "TTutorial", "TLocalReplayViewer", "TConfig2", "TLocalRanking",
                        "TNetRankingReplayViewer", "TNameEntry2"})
    EXPECT_EQ(Made(n), "") << n;
  // The menu slides away and the title leaves 31 steps later.
  EXPECT_EQ(title->State[0], TTitle2::StateLeaving);
  EXPECT_EQ(title->Menu->Count(), 0);
  EXPECT_EQ(title->Parts[TTitle2::PartHighlight]->Sprite->Visible, 0);
  TObjectRef<TTitle2> ref(title);
  TObjectRef<TSprSentence> release = title->ReleaseLine;
  for (int i = 0; i < 30; ++i) StepWith({});
  ASSERT_TRUE(ref);
  EXPECT_FALSE(ref->Dead);
  StepWith({});
  EXPECT_TRUE(!ref || ref->Dead);
  StepWith({});
  EXPECT_FALSE(ref);
  EXPECT_FALSE(release) << "the release line goes with the title";
}

// The backdrop manager on a world with a (null) device, so that it has a
// scene manager.
class BackdropTest : public ScreenTest {
 protected:
  std::vector<std::string> StandInNames() const override { return {"TSea", "TUnderSea", "TDawncloud"}; }
  void SetUp() override {
    ScreenTest::SetUp();
    brennox = std::make_unique<TBrennox>(nullptr);
    brennox->Loaded();
    world = std::make_unique<TOBJList>(brennox.get());
  }
  void TearDown() override {
    world.reset();
    brennox.reset();
    ScreenTest::TearDown();
  }
  TStageSelectScreenMng* Make() {
    auto* m = new TStageSelectScreenMng(world.get());
    world->Add(m);
    return m;
  }
  std::unique_ptr<TBrennox> brennox;
};

TEST_F(BackdropTest, TheSeaIsMadeOnceAndGoesWithTheEpisode) {
  TStageSelectScreenMng* m = Make();
  m->SetEpisode(1);
  m->SetEpisode(1);
  EXPECT_EQ(made.Joined(), "TSea(0,3) TUnderSea() TDawncloud()");
  TObjectRef<> sea = m->Sea;
  ASSERT_TRUE(sea);
  m->SetEpisode(2);
  EXPECT_TRUE(sea->Dead);
  EXPECT_EQ(m->GetSelected(), 2);
  // Killing the manager while episode index 1 is shown kills the sea too.
  m->SetEpisode(1);
  TObjectRef<> sea2 = m->Sea;
  m->Kill();
  world->FreeDeadObjects();
  ASSERT_TRUE(sea2);
  EXPECT_TRUE(sea2->Dead);
}

TEST_F(BackdropTest, CameraAndFieldOfViewPerEpisode) {
  TStageSelectScreenMng* m = Make();
  TSceneManager* sm = world->SceneManager.get();
  ASSERT_NE(sm, nullptr);
  EXPECT_FLOAT_EQ(sm->GetCameraPosition().X, -20000.0f);
  m->SetEpisode(3);
  EXPECT_FLOAT_EQ(sm->GetCameraPosition().Y, -5.0f);
  EXPECT_NEAR(sm->FieldOfView, 45.0 / 180.0 * M_PI, 1e-5);
  m->SetEpisode(1);
  EXPECT_EQ(sm->CameraAngleX, 3968);
  EXPECT_EQ(sm->FogColour, 0xEE3390u);
  EXPECT_FLOAT_EQ(sm->FogEnd, 20.0f);
}

TEST_F(BackdropTest, TheRippleRestartsOnlyForANewEpisode) {
  ExEffects = 1;
  TStageSelectScreenMng* m = Make();
  TSpriteEX* s = m->Overlay();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->EffectMode, 1);
  for (int i = 0; i < 10; ++i) m->Move();
  EXPECT_NEAR(s->EffectAmount, 1.0 - 10 * 0.033, 1e-4);
  EXPECT_EQ(s->GetColorComponent(0), 255 - 60);
  EXPECT_FLOAT_EQ(s->X, -10.0f);
  m->SetEpisode(0);
  EXPECT_EQ(s->GetColorComponent(0), 255 - 60) << "the same episode does not ripple again";
  m->SetEpisode(2);
  EXPECT_FLOAT_EQ(s->EffectAmount, 1.0f);
  EXPECT_EQ(s->GetColorComponent(0), 255);
  EXPECT_FLOAT_EQ(s->X, 0.0f);
  // The alpha stops at 0, the distortion fades out.
  for (int i = 0; i < 60; ++i) m->Move();
  EXPECT_EQ(s->GetColorComponent(0), 0);
  EXPECT_LE(s->EffectAmount, 0.0f);
}

TEST_F(BackdropTest, WithoutExtraEffectsThereIsNoRippleButTheCameraMoves) {
  ExEffects = 0;
  TStageSelectScreenMng* m = Make();
  EXPECT_EQ(m->PartCount, 0);
  EXPECT_EQ(m->Overlay(), nullptr);
  m->SetEpisode(2);
  m->Move();
  EXPECT_FLOAT_EQ(world->SceneManager->GetCameraPosition().X, 20000.0f);
  ExEffects = 1;
}

TEST_F(BackdropTest, TheLastEpisodesCameraCreepsAndJumpsBack) {
  TStageSelectScreenMng* m = Make();
  m->SetEpisode(4);
  TSceneManager* sm = world->SceneManager.get();
  std::vector<int> jumps;
  float last = sm->GetCameraPosition().X;
  for (int step = 1; step <= 420; ++step) {
    m->Move();
    float x = sm->GetCameraPosition().X;
    if (x < last) jumps.push_back(step);
    last = x;
  }
  ASSERT_EQ(jumps.size(), 2u);
  EXPECT_NEAR(jumps[0], 200, 1);
  EXPECT_NEAR(jumps[1] - jumps[0], 200, 1);
  EXPECT_NEAR(sm->GetCameraPosition().X, 40000.0f + 20 * 0.05f, 0.5f);
}

}  // namespace

namespace {

class TitleMissingScreens : public TitleTest {};

TEST_F(TitleMissingScreens, ALineWhoseScreenCannotBeMadeLeavesTheMenuStanding) {
  vltest::ScopedUnregistered noConfig("TConfig2");
  OpenMenu();
  title->Index = 2;
  StepWith({'Z'});
  EXPECT_EQ(title->State[0], TTitle2::StateMenu);
  EXPECT_EQ(title->Menu->Count(), 7);
  EXPECT_EQ(Sounds(), "");
}

TEST_F(TitleMissingScreens, GameStartWithoutTheFirstGameScreensGoesToTheWeaponSelect) {
  vltest::ScopedUnregistered noAsk("TConnectAsk");
  PlayerName.fill(NameBlankIndex);
  OpenMenu();
  plat::input::InjectReleaseAllKeys();
  plat::input::InjectKey('Z', true);
  world->PollInput();
  title->Move();
  EXPECT_EQ(world->SceneRequest, RequestWeaponSelect);
  EXPECT_EQ(title->State[0], TTitle2::StateLeaving);
}

}  // namespace
