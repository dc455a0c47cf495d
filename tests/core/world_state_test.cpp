// The world's state: construction defaults, the stage and attempt resets,
// the player ship, the run record, the free pass, and the loading world on
// a generated program folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "core/Definitions.h"
#include "core/Unit1.h"
#include "engine/audio/SoundEffect.h"
#include "engine/base/Define.h"
#include "engine/graphics/BXTexture.h"
#include "engine/graphics/SpriteEXM.h"
#include "platform/app/App.h"
#include "platform/base/Fs.h"
#include "tests/core/world_fixture.h"
#include "tools/fixtures/Archive.h"
#include "tools/fixtures/Definitions.h"
#include "support/ProgramFolderCache.h"
#include "tools/fixtures/ProgramFolder.h"
#include "tools/fixtures/Settings.h"
#include "tools/fixtures/TempDir.h"
#include "tools/fixtures/Wave.h"

namespace {

using vltest::ProbeLog;
using vltest::ScopedStandIns;
using vltest::TProbe;
using vltest::TProbeShip;

class WorldState : public vltest::WorldTest {};

TEST_F(WorldState, ABareWorldHasTheConstructorsDefaults) {
  // Globals are pushed away from their defaults before a second world is built, so the checks
  // below show the constructor resetting them rather than finding them untouched.
  SeVolume = 3;
  CollisionOn = 0;
  PlayerName[0] = 5;
  Rankings.ScoreRanking[0][0].Score = 99;
  // The new world is fully built before the assignment destroys the fixture's world, so the values
  // checked are the ones this constructor left.
  world = std::make_unique<TOBJList>(nullptr);
  EXPECT_EQ(world->Frame, 0);
  EXPECT_EQ(world->Phase, PhaseMenu);
  EXPECT_EQ(world->Stage, SceneMenu);
  EXPECT_FALSE(world->Paused);
  EXPECT_EQ(world->SpeedMode, 1);
  EXPECT_EQ(world->RandomSeed, 1u);
  EXPECT_EQ(world->NetReplayEntry, -1);
  EXPECT_EQ(world->WeaponType, 0);
  EXPECT_FALSE(world->Player);
  EXPECT_NE(world->Replay, nullptr);
  EXPECT_NE(world->JoyPad, nullptr);
  EXPECT_EQ(world->Count(), 0);
  // A bare world has not yet loaded any scene.
  for (bool b : world->SceneLoaded) EXPECT_FALSE(b);
  // Settings back to their defaults, the name blank, the tables cleared.
  EXPECT_EQ(SeVolume, 8);
  EXPECT_EQ(BgmVolume, 10);
  EXPECT_EQ(CollisionOn, 1);
  EXPECT_EQ(EffectLevel, 2);
  EXPECT_EQ(JoyButtonMap[3], 3);
  EXPECT_EQ(PlayerName[0], 47);
  EXPECT_EQ(ScoreRanking[0][0].Score, 0);
  EXPECT_EQ(ScoreRanking[0][0].Rank, 1);
  // A bare world loads nothing: no definitions, no textures.
  EXPECT_TRUE(world->SpriteDefs.empty());
  EXPECT_EQ(TexJiki, nullptr);
}

TEST_F(WorldState, ResetStageFreesTheLockSlotsAndSetsTheStageValues) {
  ProbeLog made;
  ScopedStandIns filters({"TBloomingBasic", "TAlphaEffectFilter", "TAddEffectFilter", "TCountDown"}, &made);
  // ResetStage takes the high score from the first row of the current stage's ranking: with Stage
  // 2 and 123456 there, HiScore becomes 123456.
  ScoreRanking[2][0].Score = 123456;
  world->Stage = 2;
  world->LockTargetId[5] = 7;
  world->LockLost[5] = false;
  world->Score = 50;
  world->Frame = 300;
  NextObjectId = 40;
  // Infinite time counts as a cheat, so this alone makes the reset mark the run unrankable, which
  // is checked below.
  InfiniteTime = 1;
  world->ResetStage();
  // Every slot is cleared, not only slot 5 that was set: no target id (-1) and marked lost.
  for (int i = 0; i < LockSlotCount; ++i) {
    EXPECT_EQ(world->LockTargetId[size_t(i)], -1);
    EXPECT_TRUE(world->LockLost[size_t(i)]);
  }
  EXPECT_EQ(NextObjectId, 0);
  EXPECT_EQ(world->Frame, 0);
  EXPECT_EQ(world->Score, 0);
  EXPECT_EQ(world->TimeLeft, 180000);
  EXPECT_EQ(world->MissileStock, 8);
  EXPECT_EQ(world->MotherShipHP, 12000);
  EXPECT_EQ(world->PlayerShield, 7000);
  EXPECT_EQ(world->ScrollSpeed, 5);
  EXPECT_TRUE(world->ShootingEnabled);
  EXPECT_EQ(world->HiScore, 123456);
  EXPECT_EQ(world->BossKillMultiplier, 1);
  EXPECT_EQ(world->SkyFlag, 1);
  EXPECT_TRUE(world->AutoScrollSpeed);
  EXPECT_EQ(HazePriorityCounter, 5000);
  EXPECT_EQ(SplashPriorityCounter, 18000);
  EXPECT_TRUE(world->Unrankable);
  // The standing filters of every scene (bloom only with the extra effects).
  EXPECT_EQ(made.Joined(),
            "TBloomingBasic(0,0,640,480,1100) TAlphaEffectFilter() TAddEffectFilter() TCountDown(-50,100,0) "
            "TCountDown(-50,100,1) TCountDown(-50,100,2)");
  EXPECT_TRUE(world->Bloom);
  EXPECT_TRUE(world->SkipDraw);
  // The menus show no score line: their high score is 0.
  world->Stage = SceneMenu;
  world->ResetStage();
  EXPECT_EQ(world->HiScore, 0);
}

// The tutorial raises the cut-scene flag and the weapon select that follows
// it resets the stage: the next attempt starts without the flag, as its
// replay (started from the viewer) does, so the first playing step runs the
// stage's events in both.
TEST_F(WorldState, AStageResetDropsACutSceneFlagLeftOver) {
  ProbeLog made;
  ScopedStandIns filters({"TBloomingBasic", "TAlphaEffectFilter", "TAddEffectFilter", "TCountDown"}, &made);
  // The menu scene and two stages, so the flag is dropped whatever the stage.
  for (int stage : {SceneMenu, 2, 3}) {
    world->Stage = stage;
    world->CutScene = true;
    world->ResetStage();
    EXPECT_FALSE(world->CutScene) << "scene " << stage;
  }
}

TEST_F(WorldState, UnrankableFollowsEveryCheat) {
  // Each case names a cheat setting and the value that turns it on; CollisionOn counts as a cheat
  // when it is 0.
  struct Case {
    const char* name;
    uint8_t* setting;
    uint8_t value;
  } cases[] = {{"InfiniteShield", &InfiniteShield, 1}, {"InfiniteMotherShip", &InfiniteMotherShip, 1},
               {"CollisionOn", &CollisionOn, 0},       {"InfiniteTime", &InfiniteTime, 1},
               {"SlowSpeed", &SlowSpeed, 1}};
  // With the defaults the first world's constructor restored, no cheat is on and the run stays
  // rankable.
  world->ResetStage();
  EXPECT_FALSE(world->Unrankable);
  for (const auto& c : cases) {
    // The old value is restored after each case, so every reset sees exactly one cheat.
    uint8_t old = *c.setting;
    *c.setting = c.value;
    world->ResetStage();
    EXPECT_TRUE(world->Unrankable) << c.name;
    *c.setting = old;
  }
}

class WorldShips : public WorldState {
 protected:
  void SetUp() override {
    WorldState::SetUp();
    for (const char* n : {"TJiki", "TJiki2"})
      ships.push_back(std::make_unique<vltest::ScopedRegistration>(
          n, [n](TOBJList& w, const TObjectArgs& a) -> TOBJ* { return new TProbeShip(&w, n, a.Int(0), a.Int(1)); }));
  }
  // The ship registrations are put back before the base teardown destroys the world.
  void TearDown() override {
    ships.clear();
    WorldState::TearDown();
  }
  std::vector<std::unique_ptr<vltest::ScopedRegistration>> ships;
};

TEST_F(WorldShips, SpawnPlayerMakesTheChosenShipOrTheReplays) {
  // Cleared so the check below shows SpawnPlayer latching button 0.
  ButtonsLatched[0] = 0;
  // Weapon type 1 selects the second ship class; 0 selects the first.
  world->WeaponType = 1;
  world->SpawnPlayer();
  ASSERT_TRUE(world->Player);
  EXPECT_EQ(world->Player->Name, "TJiki2");
  EXPECT_EQ(world->Player->X, 320);
  EXPECT_EQ(world->Player->Y, 240);
  EXPECT_EQ(world->Phase, PhasePlaying);
  EXPECT_EQ(ButtonsLatched[0], 1);
  // The ship is the first object in the list and the world's player reference points at it.
  EXPECT_EQ(world->GetObject(0), world->Player.Get());
  // During playback the replay's ship type wins.
  world->ReplayPlaying = true;
  world->Replay->WeaponType = 0;
  world->WeaponType = 1;
  world->SpawnPlayer();
  EXPECT_EQ(world->Player->Name, "TJiki");
  EXPECT_EQ(world->WeaponType, 0);
}

TEST_F(WorldShips, StartReadyResetsTheAttemptAndTheShip) {
  world->SpawnPlayer();
  world->Frame = 50;
  world->CutScene = true;
  world->TimeLeft = 3;
  // StartReady puts the scroll distance back to StartDistance (777), not to 0, so an attempt
  // restarts from its start point.
  world->StartDistance = 777;
  world->ScrollDistance = 5;
  world->RandomSeed = 999;
  world->StepsPlaying = 9;
  world->StartReady();
  EXPECT_EQ(world->Frame, 0);
  EXPECT_FALSE(world->CutScene);
  EXPECT_EQ(world->TimeLeft, 180000);
  EXPECT_EQ(world->ScrollDistance, 777);
  EXPECT_EQ(world->RandomSeed, 1u);
  EXPECT_EQ(world->StepsPlaying, 0);
  // The ship is kept and Reset once rather than spawned again.
  EXPECT_EQ(static_cast<TProbeShip*>(world->Player.Get())->Resets, 1);
}

TEST_F(WorldState, FrameSkipAndRunRecord) {
  world->FrameSkipPerMille = 42;
  // With zero playing steps there is nothing to divide by, so the previous value stays.
  world->ComputeFrameSkip();  // no playing steps: unchanged
  EXPECT_EQ(world->FrameSkipPerMille, 42);
  world->StepsPlaying = 1000;
  world->FramesDrawnPlaying = 899;
  world->ComputeFrameSkip();
  // Per mille of playing steps not drawn: (1000 - 899) * 1000 / 1000 = 101.
  EXPECT_EQ(world->FrameSkipPerMille, 101);

  world->Score = 5000;
  world->TimeLeft = 60000;
  world->Stage = 3;
  world->WeaponType = 1;
  world->FillRunRecord();
  // The remaining time is copied only when the stage was cleared, and the record still holds its
  // initial 0.
  EXPECT_EQ(world->RunRecord.TimeLeft, 0);  // not cleared
  EXPECT_EQ(world->RunRecord.BaseScore, 5000);
  EXPECT_EQ(world->RunRecord.Episode, 3);
  // The record takes the frame skip computed just above.
  EXPECT_EQ(world->RunRecord.FrameSkip, 101);
  world->StageCleared = true;
  world->RunRecord.BaseScore = 7;
  // Once cleared, the remaining time is copied but the base score already in the record is kept.
  world->FillRunRecord();
  EXPECT_EQ(world->RunRecord.TimeLeft, 60000);
  EXPECT_EQ(world->RunRecord.BaseScore, 7);  // the result screen's
}

TEST_F(WorldState, ForceTimeOverPausesAndShowsTheTimeOver) {
  ProbeLog made;
  ScopedStandIns over({"TGameOver"}, &made);
  world->Phase = PhasePlaying;
  // The same reason value 2 is passed to TGameOver that the step uses when the clock runs out.
  world->ForceTimeOver();
  EXPECT_TRUE(world->Paused);
  EXPECT_EQ(world->Phase, PhaseGameOver);
  EXPECT_EQ(made.Joined(), "TGameOver(2)");
}

TEST_F(WorldState, AddHudCreatesTheGaugesInOrder) {
  ProbeLog made;
  ScopedStandIns hud({"THPGauge2", "TMSGauge2", "TMiSGauge2", "TLimitTime", "TMojiBack", "TFPSIndicator"}, &made);
  world->AddHud();
  EXPECT_EQ(made.Joined(),
            "THPGauge2(8,8) TMSGauge2(8,32,0) TMiSGauge2(8,56) TLimitTime(216,450) TMojiBack(344,18,296) "
            "TMojiBack(376,42,296) TFPSIndicator(0,454)");
  EXPECT_EQ(world->Count(), 7);
}

// ---------------------------------------------------------------------------
// The free pass

TEST_F(WorldState, TeardownMayKillAnotherThatGoesInTheNextPass) {
  // All three are effects, so no group-specific handling changes the free pass.
  TProbe& a = Probe("a", GroupEffect);
  TProbe& b = Probe("b", GroupEffect);
  TProbe& c = Probe("c", GroupEffect);
  // The references turn false once their object has been freed, which is how the test tells freed
  // from only dead.
  TObjectRef<> ra = &a, rb = &b, rc = &c;
  // A teardown runs while the pass is under way; b, killed here, is not freed in this pass.
  a.OnTeardown = [&](TProbe&) {
    // Both others are still allocated while the teardowns run.
    EXPECT_EQ(rc.Get(), &c);
    b.Kill();
  };
  // c's teardown still finds a allocated: all teardowns of a pass run before any object is freed.
  c.OnTeardown = [&](TProbe&) { EXPECT_EQ(ra.Get(), &a); };
  a.Kill();
  c.Kill();
  // FreeDeadObjects returns how many objects it freed: a and c, not b.
  EXPECT_EQ(world->FreeDeadObjects(), 2);
  EXPECT_EQ(log.Joined(), "T:a T:c");
  EXPECT_FALSE(ra);
  EXPECT_FALSE(rc);
  ASSERT_TRUE(rb);
  EXPECT_TRUE(rb->Dead);
  EXPECT_EQ(world->Count(), 1);
  // b, dead since the previous pass, goes in this one.
  EXPECT_EQ(world->FreeDeadObjects(), 1);
  EXPECT_FALSE(rb);
  EXPECT_EQ(world->Count(), 0);
}

TEST_F(WorldState, FreeingKeepsTheOrderAndClearsThePlayer) {
  TProbe& a = Probe("a", GroupEffect);
  TProbe& ship = Probe("ship", GroupPlayer);
  Probe("c", GroupEffect);
  // A teardown that adds an object: it is appended and survives the pass.
  a.OnTeardown = [&](TProbe&) { Probe("late", GroupEffect); };
  // The player reference must be cleared when the ship is freed, or it would point at freed
  // memory.
  world->Player = &ship;
  a.Kill();
  ship.Kill();
  world->FreeDeadObjects();
  ASSERT_EQ(world->Count(), 2);
  EXPECT_EQ(world->GetObject(0)->Name, "c");
  EXPECT_EQ(world->GetObject(1)->Name, "late");
  EXPECT_FALSE(world->Player);
  // An index past the end gives nullptr rather than failing.
  EXPECT_EQ(world->GetObject(5), nullptr);
}

TEST_F(WorldState, ShutDownFreesEveryObjectEvenThoseTeardownsAdd) {
  // Counting allocations before and after shows every object, including the ones teardowns add,
  // was freed.
  size_t before = AllocatedObjectCount();
  TProbe& a = Probe("a", GroupEffect);
  // The raw pointer is captured because unique_ptr::reset clears the stored pointer before
  // deleting, so world.get() is null while the teardowns run.
  TOBJList* w = world.get();
  int spawned = 0;
  // A teardown that keeps adding: each round of the shut-down frees the
  // last one's additions.
  a.OnTeardown = [&, w](TProbe&) {
    // a's teardown adds a child whose own teardown adds a grandchild, so the shut-down must free
    // objects added two levels deep.
    auto* child = new TProbe(w, "child", GroupEffect);
    child->OnTeardown = [&, w](TProbe&) {
      if (spawned++ < 3) w->Add(new TProbe(w, "grandchild", GroupEffect));
    };
    w->Add(child);
  };
  Probe("b", GroupScreen);
  world.reset();
  EXPECT_EQ(AllocatedObjectCount(), before);
}

TEST_F(WorldState, TheIdTableMapsIdsToListIndexes) {
  Probe("x", GroupEnemy).Id = 10;
  // An id beyond the table's size is skipped rather than written out of range.
  Probe("y", GroupEnemy).Id = 4096;  // out of the table
  Probe("z", GroupEnemy).Id = 3;
  // A stale entry, set before the rebuild, to show the rebuild only writes ids that are present.
  world->IdTable[77] = 5;
  world->RebuildIdTable();
  // Entries hold list indexes: x is at index 0 and z at index 2.
  EXPECT_EQ(world->IdTable[10], 0);
  EXPECT_EQ(world->IdTable[3], 2);
  EXPECT_EQ(world->IdTable[77], 5);  // ids no longer present keep their entry
}

// ---------------------------------------------------------------------------
// The loading world on a generated program folder

class WorldLoading : public ::testing::Test {
 protected:
  // Each test works in its own temporary folder, set as the program folder and as the working
  // directory, so relative paths such as ./Data resolve inside it.
  void SetUp() override {
    char buf[4096];
    // If the current directory cannot be read, "." is kept as the place to return to.
    oldCwd = getcwd(buf, sizeof buf) ? buf : ".";
    plat::gfx::SetBackend(plat::gfx::Backend::Null);
    plat::gfx::ResetNullControl();
    plat::fs::SetProgramFolderForTesting(dir.Path());
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    // A graphics component on the null backend gives the world a device to build its sprites and
    // targets on.
    brennox = std::make_unique<TBrennox>(nullptr);
    brennox->Loaded();
    SetObjectFactoryLog([this](const std::string& s) { factoryLog.push_back(s); });
    ResetObjectFactoryLog();
  }
  void TearDown() override {
    world.reset();
    brennox.reset();
    SetObjectFactoryLog(nullptr);
    plat::fs::SetProgramFolderForTesting("");
    // A failed return is reported without stopping the remaining teardown.
    if (chdir(oldCwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldCwd;
  }
  void Load() {
    // Music and sound off, so the load does not touch the audio archives; the sound test sets them
    // itself.
    MusicOn = 0;
    SoundOn = 0;
    world = std::make_unique<TOBJList>(brennox.get(), TOBJList::LoadAll);
  }

  // Built before SetUp runs, so its path is ready for the program folder.
  vlfix::TempDir dir{"vl-world"};
  std::string oldCwd;
  std::unique_ptr<TBrennox> brennox;
  std::unique_ptr<TOBJList> world;
  std::vector<std::string> factoryLog;
};

TEST_F(WorldLoading, LoadsTheSharedTexturesDefinitionsAndScoresThenAsksForTheTitle) {
  // Generates the data files, archives, scores and settings the loading world reads.
  vltest::MakeProgramFolder(dir.Path());
  ProbeLog made;
  ScopedStandIns loading({"TLoadingScreen"}, &made);
  Load();
  EXPECT_TRUE(world->StartupError.empty()) << world->StartupError;
  // Twelve sprite definitions in member order; motions numbered across files.
  ASSERT_EQ(world->SpriteDefs.size(), 12u);
  EXPECT_EQ(world->SpriteDefs[0].Count, 21);   // stage2boss1
  EXPECT_EQ(world->SpriteDefs[4].Count, 7);    // Spider
  EXPECT_EQ(world->SpriteDefs[6].Count, 18);   // stage4boss2
  EXPECT_EQ(world->SpriteDefs[11].Count, 7);   // friend
  // 13 + 9 + 5 + 6 + 7 + 4 + 3 + 6 + 16 = 69 rows, index 0 to 68, numbered on across the motion
  // files.
  EXPECT_EQ(world->MotionDefs.size(), size_t(13 + 9 + 5 + 6 + 7 + 4 + 3 + 6 + 16));  // friend.mot reaches row 68
  // Row 13 follows the first file's 13 rows, row 22 follows 13 + 9 and row 33 follows 13 + 9 + 5 +
  // 6.
  EXPECT_EQ(world->MotionDefs[13].PartCount, 13);  // the first of stage2guard.mot
  EXPECT_EQ(world->MotionDefs[22].PartCount, 7);  // the first of Spider.mot
  EXPECT_EQ(world->MotionDefs[33].PartCount, 18);  // the first of stage4boss2.mot
  // The shared textures are filled.
  ASSERT_NE(TexFont, nullptr);
  EXPECT_EQ(TexFont->Width, 256u);
  EXPECT_EQ(TexFontGothic->Width, 512u);
  EXPECT_NE(TexGauge->Texture, nullptr);
  // The sample scores were read.
  EXPECT_EQ(ScoreRanking[1][0].Score, 100000 * 10 + 1);
  // The first scene change: the title scene loads with the opening movie next.
  EXPECT_EQ(made.Joined(), "TLoadingScreen()");
  EXPECT_TRUE(world->LoadingScreen);
  EXPECT_EQ(world->PendingAction, RequestOpeningMovie);
  EXPECT_TRUE(world->SceneLoaded[SceneMenu]);
  EXPECT_TRUE(world->SkipDraw);
  // Finishing the load runs the movie action and drops the loading screen.
  world->LoadSceneResources();
  // Passes whether the loading screen is gone from the world or only killed.
  EXPECT_FALSE(world->LoadingScreen.Get() && !world->LoadingScreen->Dead);
  EXPECT_EQ(world->PendingAction, 0);
}

TEST_F(WorldLoading, ShutDownWritesScoresAndSettings) {
  vltest::MakeProgramFolder(dir.Path());
  Load();
  ScoreRanking[0][0].Score = 4242;
  SeVolume = 4;
  world.reset();
  TScoreTables t;
  // Reading the written file back proves the shut-down saved the score changed after loading.
  ASSERT_TRUE(LoadScoreFile(t, dir.Path() + "/Score.BIN"));
  EXPECT_EQ(t.ScoreRanking[0][0].Score, 4242);
  // Put back to the default first, so the 4 read below can only come from the saved file.
  SeVolume = 8;
  ASSERT_TRUE(::LoadConfig(dir.Path() + "/Config.BIN"));
  EXPECT_EQ(SeVolume, 4);
}

TEST_F(WorldLoading, AScoreFileThatCannotBeWrittenDoesNotStopTheSettings) {
  vltest::MakeProgramFolder(dir.Path());
  Load();
  std::filesystem::remove(dir.Path() + "/Score.BIN");
  // A directory in the score file's place makes that write fail.
  std::filesystem::create_directory(dir.Path() + "/Score.BIN");  // cannot be replaced
  // Removed so that finding it after the shut-down proves the settings were written although the
  // scores were not.
  std::filesystem::remove(dir.Path() + "/Config.BIN");
  world.reset();
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.Path() + "/Config.BIN"));
}

TEST_F(WorldLoading, MissingOrDamagedDataIsReportedNotCrashedOn) {
  struct Case {
    const char* what;
    // Each case damages a fresh folder and gives a phrase the startup error must contain.
    std::function<void(const std::string&)> damage;
    const char* phrase;
  } cases[] = {
      {"no Ich.BIN", [](const std::string& d) { std::filesystem::remove(d + "/Data/Ich.BIN"); }, "Ich.BIN"},
      {"Ich.BIN without a member",
       [](const std::string& d) {
         // The image archive rebuilt with every member but one, so it is present yet incomplete.
         vlfix::ArchiveWriter w(false);
         for (auto& [n, b] : vlfix::IchMembers())
           if (n != "gauge.bmp") w.Add(n, b);
         w.Write(d + "/Data/Ich.BIN");
       },
       "incomplete"},
      {"no sprites.BIN", [](const std::string& d) { std::filesystem::remove(d + "/Data/sprites.BIN"); },
       "sprites.BIN"},
      {"a broken definition",
       [](const std::string& d) {
         vlfix::ArchiveWriter w(false);
         for (auto& [n, b] : vlfix::SpritesArchiveMembers()) {
           if (n == "Spider.mot") w.Add(n, vlfix::ToBytes("x\r\n1\r\n1\r\nwalk\r\nleg\r\n0\r\n0\r\nninety\r\n"));
           else w.Add(n, b);
         }
         w.Write(d + "/Data/sprites.BIN");
       },
       "Spider.mot, line 8"},
  };
  for (const auto& c : cases) {
    // Each case starts from a newly generated folder so one case's damage does not carry into the
    // next.
    std::filesystem::remove_all(dir.Path() + "/Data");
    vltest::MakeProgramFolder(dir.Path());
    c.damage(dir.Path());
    // The termination state is cleared so each case shows its own exit code 1.
    plat::app::Application::Instance().ResetTerminationForTesting();
    Load();
    EXPECT_NE(world->StartupError.find(c.phrase), std::string::npos) << c.what << ": " << world->StartupError;
    EXPECT_TRUE(plat::app::Application::Instance().Terminated()) << c.what;
    EXPECT_EQ(plat::app::Application::Instance().ExitCode(), 1) << c.what;
    // The world still steps and draws without its data.
    world->Step();
    world->Draw();
    // The scores were read all the same, so the shut-down keeps them.
    EXPECT_EQ(ScoreRanking[1][0].Score, 100000 * 10 + 1) << c.what;
    world.reset();
  }
}

TEST_F(WorldLoading, AFailedSoundArchiveIsNamedAndItsMessageIsReadable) {
  vltest::MakeProgramFolder(dir.Path());
  // Both effect archives, the second without its first member.
  const vlfix::WaveSpec spec{22050, 1, 16};
  // A 22050 Hz mono 16-bit wave of constant samples, used for every member.
  const vlfix::Bytes wave = vlfix::MakeWave(spec, vlfix::ConstantPcm(spec, 100, 500));
  vlfix::ArchiveWriter first(false), second(false);
  for (int id = 0; id < TSoundEffect::EffectCount; ++id) {
    // Ids below FirstArchiveCount go in the first archive; the id equal to it is left out, so the
    // second archive lacks its first member.
    if (id < TSoundEffect::FirstArchiveCount) first.Add(TSoundEffect::MemberName(id), wave);
    else if (id > TSoundEffect::FirstArchiveCount) second.Add(TSoundEffect::MemberName(id), wave);
  }
  first.Write(dir.File("Data/sound8.BIN"));
  second.Write(dir.File("Data/sound2.BIN"));
  vlfix::ConfigFixture config;
  config.SoundOn = 1;
  config.MusicOn = 0;
  vlfix::WriteConfigFile(dir.Path(), config);
  // A sound component on the null audio backend is swapped in as the global device and put back at
  // the end.
  std::unique_ptr<TVocrin> sound = CreateSoundComponent(plat::audio::Backend::Null);
  TVocrin* savedDevice = SoundDevice;
  SoundDevice = sound.get();
  auto& app = plat::app::Application::Instance();
  app.ResetTerminationForTesting();
  MusicOn = 0;
  SoundOn = 1;
  ::testing::internal::CaptureStderr();
  world = std::make_unique<TOBJList>(brennox.get(), TOBJList::LoadAll);
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string& text = world->StartupError;
  EXPECT_NE(text.find("sound2.BIN"), std::string::npos) << text;
  // Only the archive that failed is named.
  EXPECT_EQ(text.find("sound8.BIN"), std::string::npos) << text;
  // The sound component's message, converted for a person to read.
  EXPECT_NE(text.find("アーカイブファイル ./Data/sound2.BIN からの alarm.wav のオープンに失敗しました"),
            std::string::npos)
      << text;
  // No effects are kept when one archive fails.
  EXPECT_EQ(world->SoundEffects, nullptr);
  EXPECT_EQ(app.ExitCode(), 1);
  // Said once on standard error.
  const size_t at = err.find(text);
  EXPECT_NE(at, std::string::npos) << err;
  EXPECT_EQ(err.find(text, at + 1), std::string::npos) << err;
  world.reset();
  SoundDevice = savedDevice;
  SoundOn = 0;
  app.ResetTerminationForTesting();
}

// The extra effects need a device that can bump-map and draw three textures
// at once; on any other the world starts with them off, whatever was chosen.
TEST_F(WorldLoading, ExtraEffectsNeedBumpMappingAndThreeTextureStages) {
  using namespace plat::gfx;
  // Both bump-mapping operations; the cases drop one, both or neither.
  const uint32_t bumpOps = TEXOPCAPS_BUMPENVMAP | TEXOPCAPS_BUMPENVMAPLUMINANCE;
  struct Case {
    const char* what;
    uint32_t dropOps;
    uint32_t stages;
    uint8_t active;
  } cases[] = {
      {"full device", 0, 8, 1},
      {"no bump mapping", bumpOps, 8, 0},
      {"luminance bump mapping only", TEXOPCAPS_BUMPENVMAP, 8, 1},
      {"plain bump mapping only", TEXOPCAPS_BUMPENVMAPLUMINANCE, 8, 1},
      {"three stages", 0, 3, 1},
      {"two stages", 0, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world.reset();
    brennox.reset();
    ResetNullControl();
    // The null device reports the capabilities before the graphics component is built, so the
    // component reads the changed ones.
    Null().caps.TextureOpCaps &= ~c.dropOps;
    Null().caps.MaxSimultaneousTextures = c.stages;
    brennox = std::make_unique<TBrennox>(nullptr);
    brennox->Loaded();
    ASSERT_TRUE(brennox->HasDevice());
    // The extra effects are asked for before every world, so any 0 read below comes from the
    // device check.
    ExEffects = 1;
    ExEffectsActive = 1;
    world = std::make_unique<TOBJList>(brennox.get());
    ASSERT_TRUE(world->Sprites);
    // On a weak device the chosen setting is overwritten as well as the active flag.
    EXPECT_EQ(ExEffects, c.active);
    EXPECT_EQ(ExEffectsActive, c.active);
    EXPECT_EQ(world->Sprites->EffectsOn, c.active);
    EXPECT_EQ(world->Sprites->BloomOn, c.active);
  }
  // Chosen off stays off on a capable device.
  world.reset();
  ExEffects = 0;
  world = std::make_unique<TOBJList>(brennox.get());
  EXPECT_EQ(ExEffectsActive, 0);
  EXPECT_EQ(world->Sprites->EffectsOn, 0);
  // Both flags are set back on for the tests that follow.
  ExEffects = 1;
  ExEffectsActive = 1;
}

// A device reset: every live object lets go of its resources while the
// render targets and the scene texture still exist, and builds them again
// once the new ones are there; objects already dead are left out.
TEST_F(WorldLoading, DevicePassesBracketTheTargetsAndSkipTheDead) {
  // Logs L or R, its tag, and + when all three layers exist during the call or - when any is
  // missing.
  class TDeviceProbe : public TOBJ {
   public:
    TDeviceProbe(TOBJList* owner, std::string* log, char tag) : TOBJ(owner), Log(log), Tag(tag) {}
    void DeviceLost() override {
      *Log += std::string("L") + Tag + (HasTargets() ? "+" : "-");
    }
    void DeviceRestored() override {
      *Log += std::string("R") + Tag + (HasTargets() ? "+" : "-");
    }
    bool HasTargets() const {
      return Owner->TextureAdditiveLayer() && Owner->TextureAlphaLayer() && Owner->TextureSceneLayer();
    }
    std::string* Log;
    char Tag;
  };
  // Even without LoadAll the world builds its render layers on the device.
  world = std::make_unique<TOBJList>(brennox.get());
  ASSERT_TRUE(world->TextureAdditiveLayer());
  ASSERT_TRUE(world->TextureSceneLayer());
  std::string log;
  world->Add(new TDeviceProbe(world.get(), &log, 'a'));
  auto* dead = new TDeviceProbe(world.get(), &log, 'd');
  world->Add(dead);
  world->Add(new TDeviceProbe(world.get(), &log, 'b'));
  // Killed but still listed: the passes must skip it.
  dead->Kill();
  world->ReleaseDevice();
  // Both lost calls ran while the layers still existed, and the layers were released only
  // afterwards.
  EXPECT_EQ(log, "La+Lb+");
  EXPECT_FALSE(world->TextureAdditiveLayer());
  EXPECT_FALSE(world->TextureSceneLayer());
  log.clear();
  world->RestoreDevice();
  // The restore calls come after the layers are rebuilt, so each object finds them in place.
  EXPECT_EQ(log, "Ra+Rb+");
}

}  // namespace
