// The two questions: the automatic upload asked on the first game, and the
// replay saved after a result (numbers in turn, a folder that refuses the
// file, the back button taken for "no").
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/Replay.h"
#include "core/screens/NameEntry.h"
#include "tests/config/config_fixture.h"
#include "tools/fixtures/Bytes.h"

namespace {

using plat::app::VK_DOWN;
using plat::app::VK_UP;
using vlconfig::TFakeCursor;

class Questions : public vlconfig::ConfigScreenTest {
 protected:
  std::vector<std::string> StandInNames() const override {
    return {"TBox", "TMoji", "TNameEntry2", "TSubmarineDemo"};
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::permissions(dir.File("Replay"), std::filesystem::perms::owner_all, ec);
    ConfigScreenTest::TearDown();
  }
  // A finished run of episode 1 in the world.
  void FinishedRun() {
    world->Stage = 0;
    world->Score = 123456;
    world->StageCleared = true;
    world->TimeLeft = 45000;
    world->WeaponType = 1;
    world->FrameSkipPerMille = 12;
    world->Phase = PhaseResult;
    PlayerName = {10, 11, 12, 47, 47, 47, 47, 47};
    BoostType = 1;
    world->Replay->Clear();
    world->Replay->Tracks[2][100] = 1;
  }
  TFakeCursor* Cursor(const TQuestion* q) const { return static_cast<TFakeCursor*>(q->Cursor.Get()); }
};

TEST_F(Questions, ConnectAskSetsTheUploadAndOpensTheFirstNameEntry) {
  struct Case {
    int Downs;
    uint8_t Upload;
  } cases[] = {{0, 0}, {1, 1}, {2, 0}, {3, 1}};
  for (const Case& c : cases) {
    made.Events.clear();
    AutoUpload = 1 - c.Upload;
    auto* q = Open<TConnectAsk>();
    EXPECT_EQ(world->Phase, PhaseMenu);
    EXPECT_EQ(Cursor(q)->At(), std::make_pair(224, 256)) << "the cursor starts on \"no\"";
    // The question starts with the vertical held flag clear: a direction
    // already held moves it at once.
    for (int i = 0; i < c.Downs; ++i) Tap(q, VK_DOWN);
    EXPECT_EQ(Cursor(q)->At().second, c.Downs % 2 ? 192 : 256);
    vlscreens::SoundLog().clear();
    Tap(q, 'Z');
    EXPECT_TRUE(q->Dead);
    EXPECT_EQ(AutoUpload, c.Upload) << c.Downs;
    EXPECT_EQ(Made("TNameEntry2"), "TNameEntry2(1)");
    EXPECT_EQ(Sounds(), "29/1");
    world->FreeDeadObjects();
  }
}

TEST_F(Questions, ConnectAskBackReturnsToTheTitle) {
  auto* q = Open<TConnectAsk>();
  Tap(q, VK_UP);
  Tap(q, 'X');
  EXPECT_TRUE(q->Dead);
  EXPECT_EQ(world->SceneRequest, RequestTitle);
  EXPECT_EQ(Made("TNameEntry2"), "");
  EXPECT_EQ(AutoUpload, 0);
}

TEST_F(Questions, SavingWritesTheNextNumberWithTheRunsValues) {
  FinishedRun();
  for (const char* expected : {"VLRep00.vlr", "VLRep01.vlr"}) {
    world->SceneRequest = 0;
    auto* q = Open<TReplayAsk2>();
    EXPECT_EQ(world->Phase, PhaseResult);
    EXPECT_EQ(Cursor(q)->At(), std::make_pair(224, 192)) << "the cursor starts on \"yes\"";
    StepKeys(q, {});
    Tap(q, 'Z');
    EXPECT_TRUE(q->Dead);
    EXPECT_EQ(q->SavedName, expected);
    EXPECT_EQ(world->SceneRequest, RequestTitle) << "then as after any result";
    world->FreeDeadObjects();
  }
  TReplay r;
  std::string err;
  ASSERT_TRUE(r.LoadFromFile("VLRep01.vlr", &err)) << err;
  ASSERT_EQ(r.ScanReplayFolder(), 2);
  const TReplayEntry& e = r.Entries[1];
  EXPECT_EQ(e.Name, PlayerName);
  EXPECT_EQ(e.Score, 123456);
  EXPECT_EQ(e.TimeLeft, 45000);
  EXPECT_EQ(e.BoostType, 1);
  EXPECT_EQ(e.WeaponType, 1);
  EXPECT_EQ(e.FrameSkip, 12);
  EXPECT_EQ(e.Episode, 0);
  EXPECT_EQ(r.Tracks[2][100], 1);
  // A run that did not clear its episode is saved with no time left.
  world->StageCleared = false;
  auto* q = Open<TReplayAsk2>();
  Tap(q, 'Z');
  ASSERT_TRUE(r.LoadFromFile("VLRep02.vlr", &err)) << err;
  r.ScanReplayFolder();
  EXPECT_EQ(r.Entries[2].TimeLeft, 0);
}

TEST_F(Questions, NoAndBackSaveNothing) {
  FinishedRun();
  for (bool back : {false, true}) {
    world->SceneRequest = 0;
    auto* q = Open<TReplayAsk2>();
    if (back) {
      Tap(q, 'X');
    } else {
      Tap(q, VK_DOWN);
      Tap(q, 'Z');
    }
    EXPECT_TRUE(q->Dead) << back;
    EXPECT_EQ(world->SceneRequest, RequestTitle) << back;
    world->FreeDeadObjects();
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("Replay")));
}

TEST_F(Questions, AFolderThatRefusesTheFileShowsTheFailureAndKeepsEarlierReplays) {
  FinishedRun();
  const vlfix::Bytes earlier(300, 0x5A);
  vlfix::WriteFileBytes(dir.File("Replay/VLRep00.vlr"), earlier);
  // Read-only, and the temporary file's name taken by a folder so that the
  // write fails for a privileged user too.
  std::filesystem::create_directories(dir.File("Replay/VLRep01.vlr.tmp/x"));
  ASSERT_EQ(chmod(dir.File("Replay").c_str(), 0555), 0);
  auto* q = Open<TReplayAsk2>();
  StepKeys(q, {});
  made.Events.clear();
  testing::internal::CaptureStderr();
  StepKeys(q, {'Z'});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("replay not saved: "), std::string::npos) << err;
  EXPECT_TRUE(q->SaveFailed);
  EXPECT_FALSE(q->Dead);
  EXPECT_EQ(world->SceneRequest, 0);
  EXPECT_EQ(Made("TBox(0,224,640,256,0,200,128)"), "TBox(0,224,640,256,0,200,128)");
  // The band stays while the button is held and after it is released.
  for (int i = 0; i < 5; ++i) StepKeys(q, {'Z'});
  StepKeys(q, {});
  EXPECT_EQ(CountMade("TBox(0,224,640,256,0,200,128)"), 7);
  EXPECT_FALSE(q->Dead);
  // Any button then goes on.
  StepKeys(q, {'C'});
  EXPECT_TRUE(q->Dead);
  EXPECT_EQ(world->SceneRequest, RequestTitle);
  EXPECT_EQ(vlfix::ReadFileBytes(dir.File("Replay/VLRep00.vlr")), earlier);
  EXPECT_FALSE(std::filesystem::exists(dir.File("Replay/VLRep01.vlr")));
}

TEST_F(Questions, TheBackButtonIsTakenAndTheNextScreenDoesNotSeeIt) {
  // Episode 2 cleared: the submarine scene follows the result.
  FinishedRun();
  world->Stage = 1;
  auto* q = Open<TReplayAsk2>();
  StepKeys(q, {});
  StepKeys(q, {'X'});
  ASSERT_TRUE(q->Dead);
  EXPECT_EQ(Made("TSubmarineDemo"), "TSubmarineDemo()");
  // The next screen reads its input in the same step and while the button
  // stays down.
  TScreenInput next(world.get());
  for (int i = 0; i < 3; ++i) {
    next.BeginStep();
    EXPECT_FALSE(next.Press(ButtonMissile)) << i;
    Hold({'X'});
  }
  Hold({});
  next.BeginStep();
  Hold({'X'});
  next.BeginStep();
  EXPECT_TRUE(next.Press(ButtonMissile)) << "a new press is the next screen's";
}

}  // namespace
