// The manager as the world uses it on the program folder: made at the first
// scene load, the title's backdrop, episode 3 with every set piece along its
// path, and damaged data reported through the scene-load failure path.
#include <unistd.h>

#include <set>

#include "bg3d_fixture.h"
#include "core/SceneLoad.h"
#include "core/world_fixture.h"
#include "support/ProgramFolderCache.h"
#include "tools/fixtures/ProgramFolder.h"

namespace bg3dtest {
namespace {

// Runs each test on the null graphics backend inside a fresh program folder that is both the
// program folder and the working directory, with a TBrennox and a TOBJList built on it. Scene-load
// failures are not shown but collected, each text in reports with its fatal flag at the same index
// in fatals. Enter changes scene, sets Stage and runs one world step, which is where the first
// scene load makes the background manager. ReplaceMapMember rewrites Data/map.bin with one
// member's text swapped, so a later Enter meets damaged data. TearDown frees the world before the
// TBrennox it was built on, then clears the hooks and goes back to the old directory.
class BG3DWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    // If getcwd fails, TearDown returns to "." instead.
    oldCwd = getcwd(buf, sizeof buf) ? buf : ".";
    plat::gfx::SetBackend(plat::gfx::Backend::Null);
    plat::gfx::ResetNullControl();
    plat::gfx::Null().recordCalls = false;
    vltest::MakeProgramFolder(dir.Path());
    plat::fs::SetProgramFolderForTesting(dir.Path());
    // Paths relative to the working directory now resolve inside the temporary folder.
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    brennox = std::make_unique<TBrennox>(nullptr);
    brennox->DebugOption = TBXDebugOptions();
    brennox->Loaded();
    SetObjectFactoryLog([](const std::string&) {});
    // The reporter captures this, so TearDown must clear it before the fixture goes away.
    SetSceneFailureReporter([this](const std::string& text, bool fatal) {
      reports.push_back(text);
      fatals.push_back(fatal);
    });
    MusicOn = 0;
    world = std::make_unique<TOBJList>(brennox.get());
  }
  void TearDown() override {
    // The world holds brennox.get(), so it is released first.
    world.reset();
    brennox.reset();
    SetSceneFailureReporter(nullptr);
    SetObjectFactoryLog(nullptr);
    plat::fs::SetProgramFolderForTesting("");
    if (chdir(oldCwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldCwd;
  }
  void ReplaceMapMember(const std::string& name, const std::string& text) {
    vlfix::ArchiveWriter w(true);
    for (const auto& [n, data] : vlfix::MapArchiveMembers()) {
      if (n == name) w.AddText(n, text);
      else w.Add(n, data);
    }
    w.Write(dir.File("Data/map.bin"));
  }
  void Enter(int scene, int action = 0) {
    world->ChangeScene(scene, action);
    world->Stage = scene;
    world->Step();
  }
  // The cast gives null both when no manager was made and when it is of another type.
  TBG3DManager* Manager() { return dynamic_cast<TBG3DManager*>(world->Background3D.get()); }

  vlfix::TempDir dir{"vl-bg3dworld"};
  std::string oldCwd;
  std::unique_ptr<TBrennox> brennox;
  std::unique_ptr<TOBJList> world;
  std::vector<std::string> reports;
  std::vector<bool> fatals;
  vltest::ScopedUnregistered noLoadingScreen{"TLoadingScreen"};
};

TEST_F(BG3DWorld, TheTitleShowsItsBackdrop) {
  Enter(SceneMenu, RequestTitle);
  // The message, and with it reports[0], is only evaluated when the assertion fails, that is when
  // at least one report exists.
  ASSERT_TRUE(reports.empty()) << reports[0];
  ASSERT_NE(Manager(), nullptr);
  world->SetupScene(SceneMenu);
  const auto& placed = Manager()->Placed;
  ASSERT_EQ(placed.size(), vlfix::Stage100Spec().entries.size());
  for (size_t i = 0; i < placed.size(); ++i)
    if (placed[i].Type < 512 || FindSetPiece(placed[i].Type)) {
      EXPECT_NE(placed[i].Object, nullptr) << placed[i].Type;
    }
  world->Draw();
}

TEST_F(BG3DWorld, EpisodeThreeRunsEverySetPieceAlongThePath) {
  Enter(SceneMenu);
  Enter(2);
  ASSERT_TRUE(reports.empty()) << reports[0];
  ASSERT_NE(Manager(), nullptr);
  const auto& placed = Manager()->Placed;
  ASSERT_EQ(placed.size(), vlfix::Stage3Spec().entries.size());
  std::set<int> built;
  for (int t = 512; t <= 551; ++t)
    if (const TSetPieceMaker* m = FindSetPiece(t); m && *m) built.insert(t);
  // The clock as the ready phase passes it (the camera and entries follow
  // it; nothing else of the episode runs).
  world->Phase = PhaseReady;
  std::set<int> made;
  TVector3 last = world->SceneManager->GetCameraPosition();
  float travelled = 0;
  // 1031 steps of 20 units each, drawing every twentieth step.
  for (int d = 0; d <= 20600; d += 20) {
    world->ScrollDistance = d;
    world->Step();
    for (size_t i = 0; i < placed.size(); ++i)
      if (placed[i].Type >= 512 && Manager()->SetPieceOf(i)) made.insert(placed[i].Type);
    if (d % 400 == 0) world->Draw();
    const TVector3 c = world->SceneManager->GetCameraPosition();
    // Absolute steps are summed, so a spline overshoot that runs back still adds to the total,
    // which keeps travelled at or above the final x.
    travelled += std::fabs(c.X - last.X);
    last = c;
  }
  for (const FrameData& e : placed) EXPECT_TRUE(e.Spawned) << e.Type;
  EXPECT_EQ(made, built);
  // Nine segments of 44 units each (the spline ones run a little past their
  // keys before the next segment starts).
  EXPECT_NEAR(last.X, 396.0f, 0.5f);
  EXPECT_GE(travelled, 396.0f);
}

TEST_F(BG3DWorld, ADamagedStageSendsTheGameBackToTheTitle) {
  Enter(SceneMenu);
  ASSERT_TRUE(reports.empty());
  std::vector<std::string> lines = vlfix::StageLines(vlfix::Stage3Spec());
  lines[14] = "900";  // more materials than meshes
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  ReplaceMapMember("stage3.stg", text);
  Enter(2);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_FALSE(fatals[0]);
  EXPECT_NE(reports[0].find("stage3.stg"), std::string::npos) << reports[0];
  EXPECT_NE(reports[0].find("material count"), std::string::npos) << reports[0];
  // A non-fatal failure asks for the title and leaves no placed entries.
  EXPECT_EQ(world->SceneRequest, RequestTitle);
  EXPECT_TRUE(Manager()->Placed.empty());
}

TEST_F(BG3DWorld, ADamagedCatalogueEndsTheProgramAtTheTitle) {
  // A letter where a number belongs makes the catalogue unreadable; that failure is fatal and no
  // manager is kept.
  ReplaceMapMember("effectlist.txt", "beam, 0, 0, 0, 5, a, 1\r\n");
  Enter(SceneMenu);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(fatals[0]);
  EXPECT_NE(reports[0].find("effectlist.txt"), std::string::npos) << reports[0];
  EXPECT_EQ(world->Background3D, nullptr);
}

}  // namespace
}  // namespace bg3dtest
