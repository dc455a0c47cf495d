// The menu music after a replay: the world fades slot 3 in from silence to
// full volume over two seconds (and never beyond full).
#include <gtest/gtest.h>

#include <memory>

#include "engine/audio/MusicPlayer.h"
#include "engine/audio/OggDataLib.h"
#include "engine/audio/Sound.h"
#include "tests/core/world_fixture.h"
#include "tools/fixtures/Bytes.h"
#include "tools/fixtures/Ogg.h"
#include "tools/fixtures/TempDir.h"

namespace {

using vltest::ProbeLog;
using vltest::ScopedStandIns;

class ReplayEndMusic : public vltest::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    vlfix::FakeDecoderReset();
    auto dll = std::make_shared<TVorbisFileDLL>();
    ASSERT_TRUE(dll->LoadFromResolver("fake", vlfix::FakeDecoderExport));
    InstallVorbisDLL(dll);
    // Every track a constant tone of a few seconds.
    std::vector<int16_t> pcm(size_t(44100) * 2 * 4, 1000);
    for (int t = 0; t < TMusicPlayer::TrackCount; ++t)
      vlfix::WriteFileBytes(dir.File(std::string("bgm/") + TMusicPlayer::TrackNames[t]),
                            vlfix::FakeDecoderData(pcm, 2, 44100));
    vlfix::WriteFileBytes(dir.File("bgm/MurdDes96.AO"), vlfix::FakeDecoderData(pcm, 2, 44100));
    silent.ChannelCount = 16;
    silent.SetDebugOption({});
    savedMusicOn = MusicOn;
    savedBgm = BgmVolume;
    MusicOn = 1;
    BgmVolume = 10;
    world->Music = std::make_unique<TMusicPlayer>(&silent, [] { return BgmVolume; }, dir.File("bgm"), "");
    world->Music->LoadTrack(3, 3);
  }
  void TearDown() override {
    world->Music.reset();
    MusicOn = savedMusicOn;
    BgmVolume = savedBgm;
    WorldTest::TearDown();
    FreeVorbisDLL();
    vlfix::FakeDecoderReset();
  }

  vlfix::TempDir dir{"vl-replay-music"};
  TVocrin silent;
  uint8_t savedMusicOn = 1;
  int32_t savedBgm = 10;
};

TEST_F(ReplayEndMusic, SlotThreeFadesInToFullOverTwoSeconds) {
  ProbeLog made;
  ScopedStandIns standIns({"TBoxContrl", "TLocalReplayViewer", "TNetRankingReplayViewer"}, &made);
  world->NetReplayEntry = -1;
  world->PendingAction = 6;
  world->RunPendingAction();
  EXPECT_EQ(made.Joined(), "TBoxContrl(7) TLocalReplayViewer()");

  TOggData* s = world->Music->Stream(3);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(world->Music->Playing(3));
  EXPECT_TRUE(s->Playing());
  EXPECT_DOUBLE_EQ(s->GetVolume(), 0.0);
  EXPECT_DOUBLE_EQ(s->GetTargetVolume(), 1.0);
  // Each mix is a quarter of a second: an eighth of the way per mix.
  const double perMix = 0.25 / 2.0;
  for (int mix = 1; mix <= 8; ++mix) {
    world->Music->Mixer().MixNextHalf();
    EXPECT_NEAR(s->GetVolume(), perMix * mix, 1e-6) << "after mix " << mix;
  }
  // Full volume after two seconds, and it stays there.
  world->Music->Mixer().MixNextHalf();
  EXPECT_NEAR(s->GetVolume(), 1.0, 1e-6);
}

}  // namespace
