// The local screens in the game's own world on the synthetic program
// folder: from the title menu, "Ranking" shows the sample tables and "Replay"
// lists the folder's replays and plays them, each in its episode with its
// ship; when a replay ends the viewer comes back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Replay.h"
#include "core/SettingsButtons.h"
#include "core/screens/LocalRanking.h"
#include "core/screens/LocalReplayViewer.h"
#include "core/screens/Title.h"
#include "engine/graphics/Brennox9.h"
#include "platform/app/App.h"
#include "platform/base/Fs.h"
#include "platform/gfx/Gfx.h"
#include "platform/input/Input.h"
#include "tests/localrank/local_fixture.h"
#include "tools/fixtures/ProgramFolder.h"
#include "tools/fixtures/Replays.h"
#include "tools/fixtures/TempDir.h"

namespace {

using plat::app::VK_DOWN;

class LocalFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    oldCwd = getcwd(buf, sizeof buf) ? buf : ".";
    plat::gfx::SetBackend(plat::gfx::Backend::Null);
    plat::gfx::ResetNullControl();
    plat::input::SetInjectionForTesting(true);
    plat::input::InjectReleaseAllKeys();
    plat::app::Application::Instance().SetActiveOverride(true);
    vlfix::MakeProgramFolder(dir.Path());
    plat::fs::SetProgramFolderForTesting(dir.Path());
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    SetObjectFactoryLog([](const std::string&) {});
    ResetObjectFactoryLog();
    ResetButtons();
    savedMusic = MusicOn;
    savedSound = SoundOn;
    savedScores = Rankings;
    MusicOn = 0;
    SoundOn = 0;
    brennox = std::make_unique<TBrennox>(nullptr);
    brennox->Loaded();
    world = std::make_unique<TOBJList>(brennox.get(), TOBJList::LoadAll);
    ASSERT_TRUE(world->StartupError.empty()) << world->StartupError;
  }
  void TearDown() override {
    world.reset();
    brennox.reset();
    MusicOn = savedMusic;
    SoundOn = savedSound;
    Rankings = savedScores;
    SetObjectFactoryLog(nullptr);
    plat::app::Application::Instance().ClearActiveOverride();
    plat::input::InjectReleaseAllKeys();
    plat::input::SetInjectionForTesting(false);
    plat::fs::SetProgramFolderForTesting("");
    if (chdir(oldCwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldCwd;
  }
  void StepWith(std::initializer_list<int> keys, int n = 1) {
    for (int i = 0; i < n; ++i) {
      plat::input::InjectReleaseAllKeys();
      for (int k : keys) plat::input::InjectKey(k, true);
      world->Step();
    }
  }
  // A press and a release.
  void Tap(int key) {
    StepWith({key});
    StepWith({});
  }
  template <class T>
  T* Find() const {
    for (int i = 0; i < world->Count(); ++i)
      if (auto* o = dynamic_cast<T*>(world->GetObject(i)); o && !o->Dead) return o;
    return nullptr;
  }
  bool StepUntil(const std::function<bool()>& done, int max = 600) {
    for (int i = 0; i < max; ++i) {
      if (done()) return true;
      StepWith({});
    }
    return done();
  }
  // From the title screen to the menu, then line Line chosen.
  void ChooseMenuLine(int Line) {
    ASSERT_TRUE(StepUntil([&] { return Find<TTitle2>() != nullptr; }));
    StepWith({}, 3);
    StepWith({'Z'});
    ASSERT_EQ(Find<TTitle2>()->State[0], TTitle2::StateMenu);
    StepWith({}, 20);
    for (int i = 0; i < Line; ++i) Tap(VK_DOWN);
    ASSERT_EQ(Find<TTitle2>()->Index, Line);
    StepWith({'Z'});
  }
  // On the viewer's list: row Row's details, then confirm; the episode
  // loads and its ship appears.
  void PlayRow(int Row, int Episode, const char* Ship) {
    TLocalReplayViewer* v = Find<TLocalReplayViewer>();
    ASSERT_NE(v, nullptr);
    // The leaving title still takes the shot button until it is gone.
    ASSERT_TRUE(StepUntil([&] { return Find<TTitle2>() == nullptr; }));
    StepWith({}, 3);
    for (int i = 0; i < Row; ++i) Tap(VK_DOWN);
    Tap('Z');
    ASSERT_EQ(v->Page, 3);
    Tap('Z');
    ASSERT_TRUE(world->ReplayPlaying) << v->LoadError;
    ASSERT_TRUE(StepUntil([&] { return world->Stage == Episode && !world->SceneLoadPending && world->Player; }, 600));
    EXPECT_TRUE(world->ReplayPlaying);
    EXPECT_EQ(world->Player->Name, Ship);
  }

  vlfix::TempDir dir{"vl-local-flow"};
  std::string oldCwd;
  std::unique_ptr<TBrennox> brennox;
  std::unique_ptr<TOBJList> world;
  uint8_t savedMusic = 1, savedSound = 1;
  TScoreTables savedScores;
};

TEST_F(LocalFlow, RankingShowsTheSampleTablesAndLeavesToTheTitle) {
  world->SceneRequest = RequestTitle;
  ChooseMenuLine(3);
  TLocalRanking* r = Find<TLocalRanking>();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(vllocal::RowPlaces(r->Panels.get()),
            (std::vector<std::string>{"1", "2", "3", "3", "5", "6", "7", "8", "9", "10"}));
  StepWith({});
  StepWith({'X'});
  EXPECT_TRUE(r->Dead);
  ASSERT_TRUE(StepUntil([&] { return Find<TTitle2>() != nullptr && world->Stage == SceneMenu; }));
}

TEST_F(LocalFlow, ReplayListsAndPlaysTheSyntheticReplaysAndComesBack) {
  world->SceneRequest = RequestTitle;
  ChooseMenuLine(1);
  TLocalReplayViewer* v = Find<TLocalReplayViewer>();
  ASSERT_NE(v, nullptr);
  const auto fixtures = vlfix::ProgramReplays();
  ASSERT_EQ(v->Count, int(fixtures.size()));
  for (size_t i = 0; i < fixtures.size(); ++i) {
    EXPECT_EQ(v->List[i].FileName, fixtures[i].FileName);
    EXPECT_EQ(v->List[i].Score, fixtures[i].Score);
  }
  // The gun ship's run of episode 1.
  PlayRow(0, 0, "TJiki");
  // Its end (as the pause menu's "quit" asks) brings the viewer back.
  world->SceneRequest = RequestReplayEnd;
  ASSERT_TRUE(StepUntil([&] { return Find<TLocalReplayViewer>() != nullptr; }));
  EXPECT_FALSE(world->ReplayPlaying);
  EXPECT_EQ(world->Stage, SceneMenu);
  EXPECT_EQ(Find<TLocalReplayViewer>()->Count, int(fixtures.size()));
  // The blade ship's run of episode 2.
  PlayRow(1, 1, "TJiki2");
  EXPECT_EQ(WorldReplay(world.get())->WeaponType, 1);
}

}  // namespace
