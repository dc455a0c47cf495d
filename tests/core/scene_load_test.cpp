// Scene resources on a generated program folder and a null-backend device:
// each scene loads its own pictures and meshes, a change frees the old
// scene's before the loading screen runs, and a scene that cannot be loaded
// is reported and leaves the game in a working state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SceneLoad.h"
#include "core/Stage1File.h"
#include "core/Settings.h"
#include "engine/graphics/BXTexture.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/QMlib9.h"
#include "platform/base/Fs.h"
#include "platform/gfx/Gfx.h"
#include "tests/core/world_fixture.h"
#include "tools/fixtures/Archive.h"
#include "tools/fixtures/Bitmap.h"
#include "support/ProgramFolderCache.h"
#include "tools/fixtures/ProgramFolder.h"
#include "tools/fixtures/Stage1.h"
#include "tools/fixtures/Art.h"
#include "tools/fixtures/TempDir.h"

using namespace vltest;

namespace {

class TSelectorProbe : public TOBJ, public TStageSelectLink {
 public:
  TSelectorProbe(TOBJList* o, int s) : TOBJ(o), Selected(s) {}
  int GetSelected() const override { return Selected; }
  int Selected;
};

class SceneLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    oldCwd = getcwd(buf, sizeof buf) ? buf : ".";
    plat::gfx::SetBackend(plat::gfx::Backend::Null);
    plat::gfx::ResetNullControl();
    vltest::MakeProgramFolder(dir.Path());
    plat::fs::SetProgramFolderForTesting(dir.Path());
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    brennox = std::make_unique<TBrennox>(nullptr);
    brennox->Loaded();
    SetObjectFactoryLog([](const std::string&) {});
    ResetObjectFactoryLog();
    SetSceneFailureReporter([this](const std::string& text, bool fatal) {
      reports.push_back(text);
      fatals.push_back(fatal);
    });
    MusicOn = 0;
    ExEffects = 1;
    world = std::make_unique<TOBJList>(brennox.get());
  }
  void TearDown() override {
    world.reset();
    brennox.reset();
    SetSceneFailureReporter(nullptr);
    SetObjectFactoryLog(nullptr);
    plat::fs::SetProgramFolderForTesting("");
    if (chdir(oldCwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldCwd;
  }
  // The change the menu makes: the chosen episode, through the request.
  void RequestEpisode(int scene) {
    auto* sel = new TSelectorProbe(world.get(), scene);
    world->Add(sel);
    world->StageSelect = sel;
    world->SceneRequest = RequestLoadStage;
  }
  void Probe(const std::string& name) { world->Add(new TProbe(world.get(), name, GroupEffect)); }
  // The title scene loaded, as after start-up.
  void LoadMenu() {
    world->ChangeScene(SceneMenu, 0);
    world->Stage = SceneMenu;
    world->Step();
    ASSERT_FALSE(world->SceneLoadPending);
    ASSERT_TRUE(reports.empty()) << reports[0];
  }

  vlfix::TempDir dir{"vl-scene"};
  std::string oldCwd;
  std::unique_ptr<TBrennox> brennox;
  std::unique_ptr<TOBJList> world;
  std::vector<std::string> reports;
  std::vector<bool> fatals;
  // These tests load at the end of the step, without the loading screen
  // (its own five steps are tested with it).
  ScopedUnregistered noLoadingScreen{"TLoadingScreen"};
};

TBXTexture** const kAllTextureSlots[] = {
    &TexStageEnemy,   &TexStageSky,    &TexStageSky2,   &TexStage1Glow,  &TexStage1Bitmap6,  &TexStageExtra,
    &TexStageCloud,   &TexStageSea,    &TexStageBoss,   &TexStageBoss2,  &TexStageTunnel,    &TexStageWarp,
    &TexStageMissile, &TexStageStorm,  &TexStage1Boss,  &TexWeaponRifle, &TexWeaponBlade,    &TexWeaponRifleBump,
    &TexWeaponBladeBump};
TQMMesh** const kNamedMeshSlots[] = {&MeshSea, &MeshCloud, &MeshUndersea, &MeshUndersea2, &MeshMissile};

struct SceneSlots {
  int Scene;
  std::vector<TBXTexture**> Textures;
  std::vector<TQMMesh**> Meshes;
  bool Cubes;
};

const SceneSlots kSceneSlots[] = {
    {SceneMenu,
     {&TexStageEnemy, &TexStageSky, &TexStageSky2, &TexWeaponRifle, &TexWeaponBlade, &TexWeaponRifleBump,
      &TexWeaponBladeBump, &TexStageCloud, &TexStageSea, &TexStageStorm, &TexStageExtra},
     {&MeshSea, &MeshCloud, &MeshUndersea, &MeshUndersea2},
     true},
    {0, {&TexStageEnemy, &TexStageSky, &TexStageSky2, &TexStage1Glow, &TexStage1Bitmap6, &TexStageExtra}, {}, false},
    {1,
     {&TexStageCloud, &TexStageSea, &TexStageSky2, &TexStageEnemy, &TexStageBoss, &TexStageTunnel, &TexStageExtra,
      &TexStageWarp},
     {&MeshSea, &MeshCloud, &MeshUndersea, &MeshUndersea2},
     false},
    {2, {&TexStageCloud, &TexStageMissile, &TexStageEnemy}, {&MeshMissile}, false},
    {3, {&TexStageWarp, &TexStageEnemy, &TexStageBoss}, {}, false},
    {4, {&TexStageCloud, &TexStageSea, &TexStageEnemy, &TexStageBoss, &TexStageBoss2}, {}, false},
    {SceneEnding, {}, {}, false},
};

template <class T, class C>
bool Contains(const C& c, T v) {
  return std::find(c.begin(), c.end(), v) != c.end();
}

TEST_F(SceneLoading, EverySceneHoldsExactlyItsOwnResources) {
  for (const SceneSlots& s : kSceneSlots) {
    SCOPED_TRACE(::testing::Message() << "scene " << s.Scene);
    world->ChangeScene(s.Scene, 0);
    world->Stage = s.Scene;
    world->Step();  // no loading screen class: the world loads at the end of the step
    ASSERT_TRUE(reports.empty()) << reports[0];
    EXPECT_FALSE(world->SceneLoadPending);
    for (TBXTexture** slot : kAllTextureSlots) {
      if (Contains(s.Textures, slot)) {
        ASSERT_NE(*slot, nullptr);
        EXPECT_NE((*slot)->Texture, nullptr);
        EXPECT_GT((*slot)->Width, 0u);
      } else {
        EXPECT_EQ(*slot, nullptr);
      }
    }
    for (TQMMesh** slot : kNamedMeshSlots) EXPECT_EQ(*slot != nullptr, Contains(s.Meshes, slot));
    for (TQMMesh* cube : MeshCubes) EXPECT_EQ(cube != nullptr, s.Cubes);
    EXPECT_EQ(Stage1Bitmap4 != nullptr, s.Scene == 0);
    EXPECT_EQ(Stage1Bitmap5 != nullptr, s.Scene == 0);
    for (int other = 0; other < 100; ++other) EXPECT_EQ(world->SceneLoaded[size_t(other)], other == s.Scene);
  }
}

TEST_F(SceneLoading, EpisodeOnePicturesAndKinds) {
  world->ChangeScene(0, 0);
  world->Stage = 0;
  world->Step();
  ASSERT_TRUE(reports.empty()) << reports[0];
  const vlfix::Stage1Fixture f = vlfix::SampleStage1();
  // The program folder's bitmap 4: its painted art where there is some.
  const vlfix::Image pic4 = vlfix::HasArt("Stage1.BIN/4") ? vlfix::PaintArt("Stage1.BIN/4")
                                                          : vlfix::DecodeBmp(vlfix::Stage1Picture(4));
  ASSERT_NE(Stage1Bitmap4, nullptr);
  EXPECT_EQ(Stage1Bitmap4->Width, pic4.width);
  EXPECT_EQ(Stage1Bitmap4->Height, pic4.height);
  // Held as 32-bit pixels, top row first, like the picture itself.
  EXPECT_EQ(Stage1Bitmap4->Pixel(0, 0) & 0xFFFFFF, pic4.At(0, 0) & 0xFFFFFF);
  EXPECT_EQ(Stage1Bitmap4->Pixel(pic4.width - 1, pic4.height - 1) & 0xFFFFFF,
            pic4.At(pic4.width - 1, pic4.height - 1) & 0xFFFFFF);
  // Opaque and alpha kinds.
  EXPECT_EQ(TexStageSky->Format, plat::gfx::FMT_X8R8G8B8);
  EXPECT_EQ(TexStageEnemy->Format, plat::gfx::FMT_A8R8G8B8);
  // The episode's tables went into the world.
  EXPECT_EQ(world->StagePopUpPoints[0].X, f.popups[0].x);
  // Without the extra effects the glow picture is not made.
  ExEffects = 0;
  world->ChangeScene(SceneMenu, 0);
  world->Stage = SceneMenu;
  world->Step();
  world->ChangeScene(0, 0);
  world->Stage = 0;
  world->Step();
  EXPECT_EQ(TexStage1Glow, nullptr);
  EXPECT_NE(TexStageSky, nullptr);
  ExEffects = 1;
}

TEST_F(SceneLoading, AChangeFreesTheOldSceneBeforeTheLoadingScreenRuns) {
  world->ChangeScene(1, 0);
  world->Stage = 1;
  world->Step();
  ASSERT_NE(TexStageTunnel, nullptr);
  // The loading screen notes what is held when it appears.
  bool heldWhenShown = true;
  TBXTexture* tunnelWhenShown = reinterpret_cast<TBXTexture*>(1);
  ScopedRegistration loading("TLoadingScreen", [&](TOBJList& w, const TObjectArgs&) -> TOBJ* {
    heldWhenShown = SceneDataHeld();
    tunnelWhenShown = TexStageTunnel;
    return new TProbe(&w, "TLoadingScreen", GroupScreen);
  });
  world->Phase = PhasePlaying;
  world->MotherShipHP = FullMotherShipHP;
  world->SceneRequest = RequestTitle;
  world->Step();
  EXPECT_FALSE(heldWhenShown);
  EXPECT_EQ(tunnelWhenShown, nullptr);
  EXPECT_TRUE(world->SkipDraw);
  EXPECT_TRUE(world->SceneLoadPending);  // the loading screen has not loaded yet
  EXPECT_FALSE(world->SceneLoaded[1]);
  // The loading screen's call loads the title scene and runs the action.
  world->LoadSceneResources();
  EXPECT_NE(TexWeaponRifle, nullptr);
  EXPECT_EQ(TexStageTunnel, nullptr);
  EXPECT_FALSE(world->LoadingScreen.Get() && !world->LoadingScreen->Dead);
}

TEST_F(SceneLoading, SceneSetupFreesTheEpisodeOneBossTextures) {
  world->ChangeScene(0, 0);
  world->Stage = 0;
  world->Step();
  AdoptSceneTexture(TexStage1Boss, std::make_unique<TBXTexture>(brennox.get(), FormatsAlpha, 0,
                                                                  plat::gfx::POOL_MANAGED, 1, "boss"));
  TexStage1Boss->SetSize(8, 8);
  ASSERT_NE(TexStage1Boss, nullptr);
  world->ResetStage();
  EXPECT_EQ(TexStage1Boss, nullptr);
  EXPECT_NE(TexStageEnemy, nullptr);
  // And a scene change frees one made later.
  AdoptSceneTexture(TexStage1Boss, std::make_unique<TBXTexture>(brennox.get(), FormatsAlpha, 0,
                                                                  plat::gfx::POOL_MANAGED, 1, "boss"));
  world->FreeSceneResources();
  EXPECT_EQ(TexStage1Boss, nullptr);
  EXPECT_FALSE(SceneDataHeld());
}

struct Damage {
  const char* Name;
  int Scene;
  std::function<void(const std::string& dir)> Apply;
  const char* Mentions;
};

void RewriteArchive(const std::string& dir, int scene, const std::string& member, vlfix::Bytes bytes) {
  auto members = vlfix::SceneArchiveMembers(scene);
  for (auto& [name, data] : members)
    if (name == member) data = bytes;
  vlfix::ArchiveWriter w(false);
  for (auto& [name, data] : members) w.Add(name, data);
  w.Write(dir + "/" + vlfix::SceneArchiveFile(scene));
}

TEST_F(SceneLoading, AFailedEpisodeLoadIsReportedAndReturnsToTheTitle) {
  const Damage cases[] = {
      {"missing archive", 3, [](const std::string& d) { std::filesystem::remove(d + "/Data/Stage4.BIN"); },
       "Stage4.BIN"},
      {"not an archive", 2,
       [](const std::string& d) {
         std::ofstream(d + "/Data/Stage3.BIN", std::ios::binary) << "this is not an archive at all";
       },
       "Stage3.BIN"},
      {"bad picture member", 4,
       [](const std::string& d) { RewriteArchive(d, 4, "stage5enemy.bmp", vlfix::Bytes{'B', 'M', 1, 2, 3}); },
       "stage5enemy.bmp"},
      {"bad mesh member", 1,
       [](const std::string& d) { RewriteArchive(d, 1, "Undersea.qm", vlfix::Bytes(40, 7)); }, "Undersea.qm"},
      {"damaged episode-1 file", 0,
       [](const std::string& d) {
         vlfix::Stage1Fixture f = vlfix::SampleStage1();
         f.last = 999;
         vlfix::WriteStage1File(d, f);
       },
       "Stage1.BIN"},
  };
  ProbeLog made;
  ScopedStandIns title({"TTitle2"}, &made);
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.Name);
    vltest::MakeProgramFolder(dir.Path());
    reports.clear();
    fatals.clear();
    made.Events.clear();
    LoadMenu();
    c.Apply(dir.Path());
    world->ReplayPlaying = true;
    RequestEpisode(c.Scene);
    world->Step();
    // Reported once, not fatal, naming what is wrong.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(fatals[0]);
    EXPECT_NE(reports[0].find(c.Mentions), std::string::npos) << reports[0];
    // Nothing of the failed scene is held; the title scene is on its way.
    EXPECT_FALSE(SceneDataHeld());
    EXPECT_FALSE(world->SceneLoaded[size_t(c.Scene)]);
    EXPECT_EQ(world->SceneRequest, RequestTitle);
    EXPECT_FALSE(world->SceneLoadPending);
    EXPECT_FALSE(world->ReplayPlaying);
    world->Step();
    EXPECT_EQ(world->Stage, SceneMenu);
    EXPECT_FALSE(world->SceneLoadPending);
    EXPECT_NE(TexWeaponRifle, nullptr);
    EXPECT_EQ(made.Joined(), "TTitle2()");
    EXPECT_EQ(world->SceneRequest, 0);
    EXPECT_EQ(reports.size(), 1u);
  }
}

TEST_F(SceneLoading, EpisodeOneLoadsWithoutItsFileOrWithAnotherVersion) {
  ProbeLog made;
  ScopedStandIns standIns({"TJiki", "TBoxContrl", "TStage1StartingDemo", "TSky2", "TCloudMaker", "TCloudMaker4",
                           "TTitle2"},
                          &made);
  for (int version : {-1, 1}) {  // -1: no file at all
    SCOPED_TRACE(version);
    vltest::MakeProgramFolder(dir.Path());
    reports.clear();
    LoadMenu();
    // The table of an earlier good load of episode 1.
    TStage1Data good;
    std::string error;
    ASSERT_EQ(LoadStage1Episode(*world, Stage1FileName, good, error), TStage1Status::Loaded);
    ASSERT_NE(Stage1Events.Last, 0);
    if (version < 0) {
      std::filesystem::remove(dir.Path() + "/Data/Stage1.BIN");
    } else {
      vlfix::Stage1Fixture f = vlfix::SampleStage1();
      f.version = uint8_t(version);
      vlfix::WriteStage1File(dir.Path(), f);
    }
    made.Events.clear();
    RequestEpisode(0);
    world->Step();  // the change
    world->Step();  // the start the loaded scene asks for
    EXPECT_TRUE(reports.empty()) << reports[0];
    EXPECT_EQ(world->Stage, 0);
    EXPECT_TRUE(world->SceneLoaded[0]);
    EXPECT_FALSE(world->SceneLoadPending);
    EXPECT_EQ(world->Phase, PhasePlaying);
    EXPECT_NE(made.Joined().find("TJiki(320,240)"), std::string::npos) << made.Joined();
    // The textures exist and are empty; so are the two bitmaps.
    for (TBXTexture** slot : {&TexStageEnemy, &TexStageSky, &TexStageSky2, &TexStage1Glow, &TexStage1Bitmap6,
                              &TexStageExtra}) {
      ASSERT_NE(*slot, nullptr);
      EXPECT_EQ((*slot)->Texture, nullptr);
      EXPECT_EQ((*slot)->Width, 0u);
    }
    ASSERT_NE(Stage1Bitmap4, nullptr);
    ASSERT_NE(Stage1Bitmap5, nullptr);
    EXPECT_EQ(Stage1Bitmap4->Width, 0);
    EXPECT_EQ(Stage1Bitmap5->Pixel(0, 0), 0u);
    // The cleared table: no events fire however far the stage scrolls.
    TStage1Events cleared;
    ClearSpawnTable(cleared);
    EXPECT_EQ(Stage1Events, cleared);
    world->NextStage1Event = 0;
    world->ScrollDistance = 1 << 20;
    const int before = world->Count();
    for (int i = 0; i < 3; ++i) RunStage1Events(*world);
    EXPECT_EQ(world->Count(), before);
    EXPECT_EQ(world->NextStage1Event, 1);
    // And the way back to the title works as ever.
    world->SceneRequest = RequestTitle;
    world->Step();
    world->Step();
    EXPECT_EQ(world->Stage, SceneMenu);
  }
}

// A loading screen as the game has it: it loads the scene from its move.
class TLoadingProbe : public TOBJ {
 public:
  explicit TLoadingProbe(TOBJList* o) : TOBJ(o) {
    Name = "TLoadingScreen";
    Group = GroupScreen;
  }
  void Move() override {
    TOBJ::Move();
    if (!Loaded) {
      Loaded = true;
      Owner->LoadSceneResources();
    }
  }
  bool Loaded = false;
};

TEST_F(SceneLoading, TheLoadingScreenLoadsFromItsMoveAndAFailureThereIsSafe) {
  ScopedRegistration loading("TLoadingScreen", [](TOBJList& w, const TObjectArgs&) -> TOBJ* {
    return new TLoadingProbe(&w);
  });
  ProbeLog made;
  ScopedStandIns others({"TTitle2", "TJiki", "TBoxContrl", "TStage4StartingDemo"}, &made);
  LoadMenu();
  // A good episode: loading screen, load in its move, then the start.
  for (int i = 0; i < 3; ++i) Probe("bystander" + std::to_string(i));
  RequestEpisode(3);
  world->Step();  // the change: loading screen shown
  EXPECT_TRUE(world->SceneLoadPending);
  world->Step();  // its move loads; the action asks for the start
  EXPECT_FALSE(world->SceneLoadPending);
  EXPECT_NE(TexStageBoss, nullptr);
  world->Step();
  EXPECT_EQ(made.Joined(), "TJiki(320,240) TBoxContrl(7) TStage4StartingDemo()");
  // A broken one: the failure inside the move leaves the list alone and the
  // title comes back.
  std::filesystem::remove(dir.Path() + "/Data/Stage5.BIN");
  made.Events.clear();
  world->SceneRequest = RequestTitle;
  for (int i = 0; i < 3; ++i) world->Step();
  made.Events.clear();
  for (int i = 0; i < 3; ++i) Probe("bystander" + std::to_string(i));
  RequestEpisode(4);
  for (int i = 0; i < 6 && made.Events.empty(); ++i) world->Step();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("Stage5.BIN"), std::string::npos);
  EXPECT_EQ(made.Joined(), "TTitle2()");
  EXPECT_EQ(world->Stage, SceneMenu);
  EXPECT_NE(TexWeaponRifle, nullptr);
}

TEST_F(SceneLoading, ATitleSceneThatCannotLoadEndsTheProgramCleanly) {
  RewriteArchive(dir.Path(), SceneMenu, "Machines.bmp", vlfix::Bytes(10, 0));
  world->ChangeScene(SceneMenu, RequestOpeningMovie);
  world->Stage = SceneMenu;
  world->Step();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(fatals[0]);
  EXPECT_NE(reports[0].find("Machines.bmp"), std::string::npos) << reports[0];
  EXPECT_TRUE(world->SceneLoadFatal);
  EXPECT_FALSE(world->SceneLoadPending);
  EXPECT_FALSE(SceneDataHeld());
  // Further steps do not try again or report again.
  for (int i = 0; i < 5; ++i) world->Step();
  EXPECT_EQ(reports.size(), 1u);
}

TEST(SceneBitmap, DecodingRefusesDamagedPictures) {
  const vlfix::Image img = vlfix::GradientImage(5, 3, 9);
  for (auto fmt : {vlfix::BmpFormat::Rgb24, vlfix::BmpFormat::Argb32}) {
    const vlfix::Bytes b = vlfix::EncodeBmp(img, vlfix::BmpOptions{fmt, false});
    const TBitmap32 d = DecodeBitmap32(b.data(), b.size());
    ASSERT_EQ(d.Width, 5);
    ASSERT_EQ(d.Height, 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_EQ(d.Pixel(x, y) & 0xFFFFFF, img.At(x, y) & 0xFFFFFF);
    EXPECT_EQ(d.Pixel(5, 0), 0u);  // outside: 0
    // Cut short, or a size that does not fit the file.
    EXPECT_THROW(DecodeBitmap32(b.data(), b.size() - 1), std::runtime_error);
    vlfix::Bytes big = b;
    big[22] = 0xFF;
    big[23] = 0x7F;
    EXPECT_THROW(DecodeBitmap32(big.data(), big.size()), std::runtime_error);
    EXPECT_THROW(DecodeBitmap32(b.data(), 10), std::runtime_error);
  }
}

}  // namespace
