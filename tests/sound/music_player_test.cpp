// The music player: start-up, tracks, starts and their marks, gains from
// the setting, mute, fades, and the streaming buffer it feeds.
//
// The stand-in decoder plays constant-valued tracks, so every level is
// exact. Most cases run on a sound component without a device (no buffer,
// no notify thread, fully deterministic); the buffer cases use the null
// backend.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "engine/audio/MusicPlayer.h"
#include "music_test_util.h"
#include "tools/fixtures/Bytes.h"
#include "tools/fixtures/TempDir.h"

namespace {

using musictest::Constant;

// A track plays this constant sample on both channels.
int16_t TrackValue(int track) { return int16_t(100 * (track + 1)); }
constexpr int16_t kStartup0 = 1000;  // "MurdDes96.AO"
constexpr int16_t kStartup2 = 2000;  // "FallAp.AO"

// Waits on the mixer's own progress; the guard only stops a hang, however
// busy the machine.
bool WaitFor(const std::function<bool()>& done) {
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < guard) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

class MusicPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(musictest::InstallFakeDecoder());
    WriteFake("MurdDes96.AO", kStartup0);
    WriteFake("FallAp.AO", kStartup2);
    for (int t = 0; t < TMusicPlayer::TrackCount; ++t)
      if (std::string(TMusicPlayer::TrackNames[t]) != "FallAp.AO") WriteFake(TMusicPlayer::TrackNames[t], TrackValue(t));
    silent_.ChannelCount = 16;
    silent_.SetDebugOption({});
  }
  void TearDown() override {
    FreeVorbisDLL();
    vlfix::FakeDecoderReset();
  }

  void WriteFake(const std::string& name, int16_t value) {
    vlfix::WriteFileBytes(dir_.File("bgm/" + name),
                          vlfix::FakeDecoderData(Constant(88200, value, value), 2, 44100));
  }
  // A player on a component without a device; the binding installed by SetUp.
  std::unique_ptr<TMusicPlayer> Make(TVocrin* device = nullptr) {
    return std::make_unique<TMusicPlayer>(device ? device : &silent_, [this] { return bgm_; }, dir_.File("bgm"),
                                          "");
  }
  // A started component on the null backend.
  static std::unique_ptr<TVocrin> NullDevice() {
    auto v = std::make_unique<TVocrin>();
    v->ChannelCount = 16;
    v->DeviceBackend = plat::audio::Backend::Null;
    v->SetDebugOption({});
    v->Loaded();
    return v;
  }
  // Waits until the notify thread has served its first request (made as
  // soon as the buffer plays) and that mix has ended.
  static void Settle(TMusicPlayer& p) {
    ASSERT_TRUE(WaitFor([&] { return p.Mixer().CurrentHalf() == p.Mixer().HalfSize(); }));
    p.Mixer().SetSlot(0, p.Stream(0));  // waits for a running mix
  }
  static std::vector<int16_t> ReadBuffer(TVocrinGenWave* w, uint32_t offset, uint32_t bytes) {
    void *p1, *p2;
    uint32_t n1, n2;
    std::vector<int16_t> out(bytes / 2);
    EXPECT_EQ(w->Buffer()->Lock(offset, bytes, &p1, &n1, &p2, &n2, 0), 0);
    std::memcpy(out.data(), p1, n1);
    w->Buffer()->Unlock(p1, n1, p2, n2);
    return out;
  }

  vlfix::TempDir dir_{"vl-music"};
  TVocrin silent_;
  int32_t bgm_ = 10;
};

TEST_F(MusicPlayerTest, StartUpLoadsTheOpeningMusicAndStaysSilent) {
  auto p = Make();
  EXPECT_TRUE(p->Stream(0)->Opened());
  EXPECT_FALSE(p->Stream(1)->Opened());
  EXPECT_TRUE(p->Stream(2)->Opened());
  EXPECT_FALSE(p->Stream(3)->Opened());
  EXPECT_EQ(p->Mixer().Slot(0), p->Stream(0));
  EXPECT_EQ(p->Mixer().Slot(1), nullptr);
  EXPECT_EQ(p->Mixer().Slot(2), p->Stream(2));
  EXPECT_EQ(p->CurrentTrack(), 0);
  EXPECT_FALSE(p->Muted());
  for (int s = 0; s < 4; ++s) {
    EXPECT_FALSE(p->Playing(s));
    EXPECT_FALSE(p->Stream(s)->Playing());
  }
  ASSERT_NE(p->Wave(), nullptr);
  EXPECT_EQ(p->Wave()->Buffer(), nullptr) << "no device: the streaming wave has no buffer";
}

TEST_F(MusicPlayerTest, MissingOrBrokenStartUpFilesLeaveStreamsClosed) {
  std::filesystem::remove(dir_.File("bgm/MurdDes96.AO"));
  vlfix::WriteFileBytes(dir_.File("bgm/FallAp.AO"), vlfix::NoiseBytes(1000));
  auto p = Make();
  EXPECT_FALSE(p->Stream(0)->Opened());
  EXPECT_FALSE(p->Stream(2)->Opened());
  p->PlayLooped(0);  // a closed stream plays silence
  EXPECT_EQ(p->Mixer().MixNextHalf(), 44100);
}

TEST_F(MusicPlayerTest, MissingDecoderLibraryRaises) {
  EXPECT_THROW(TMusicPlayer(&silent_, [] { return 10; }, dir_.File("bgm"), "/nonexistent/libvl-decoder.so"),
               EOggError);
}

TEST_F(MusicPlayerTest, LoadTrackReplacesTheSlotsMusicAndRemembersTheTrack) {
  auto p = Make();
  p->LoadTrack(1, 5);
  EXPECT_TRUE(p->Stream(1)->Opened());
  EXPECT_EQ(p->Mixer().Slot(1), p->Stream(1));
  EXPECT_EQ(p->CurrentTrack(), 5);

  // A missing file keeps the music the stream had; the track is still noted.
  std::filesystem::remove(dir_.File("bgm/Stage4a.AO"));
  p->LoadTrack(1, 7);
  EXPECT_TRUE(p->Stream(1)->Opened());
  EXPECT_EQ(p->CurrentTrack(), 7);
  p->PlayOnce(1);
  std::vector<int16_t> half(22050);
  p->Stream(1)->SetVolume(musictest::kUnityVolume);
  p->Stream(1)->Fill(half.data(), 44100);
  EXPECT_EQ(half[0], TrackValue(5));

  // Out of range: nothing happens.
  p->LoadTrack(4, 1);
  p->LoadTrack(-1, 1);
  p->LoadTrack(1, 13);
  p->LoadTrack(1, -1);
  EXPECT_EQ(p->CurrentTrack(), 7);

  // Names are matched without regard to case.
  std::filesystem::rename(dir_.File("bgm/ending.AO"), dir_.File("bgm/ENDING.ao"));
  p->LoadTrack(3, 12);
  EXPECT_TRUE(p->Stream(3)->Opened());

  // Music data the decoder refuses raises.
  vlfix::WriteFileBytes(dir_.File("bgm/Stage3.AO"), vlfix::NoiseBytes(500));
  EXPECT_THROW(p->LoadTrack(2, 11), EOggError);
}

TEST_F(MusicPlayerTest, PlayingMarkBlocksRestartsUntilAFadeOut) {
  auto p = Make();
  p->PlayLooped(0);
  EXPECT_TRUE(p->Playing(0));
  EXPECT_TRUE(p->Stream(0)->Playing());
  EXPECT_TRUE(p->Stream(0)->Looped());
  EXPECT_DOUBLE_EQ(p->Stream(0)->GetVolume(), 1.0);

  p->Stream(0)->Stop();  // e.g. the data ended
  p->PlayLooped(0);
  EXPECT_FALSE(p->Stream(0)->Playing()) << "the mark is set: nothing happens";
  p->PlayOnce(0);
  EXPECT_FALSE(p->Stream(0)->Playing());

  p->FadeOut(0, 0.0, 0.5);
  EXPECT_FALSE(p->Playing(0));
  p->PlayLooped(0);
  EXPECT_TRUE(p->Stream(0)->Playing());
  EXPECT_EQ(p->Stream(0)->TimeTell(), 0.0);

  p->PlayOnce(2);
  EXPECT_TRUE(p->Stream(2)->Playing());
  EXPECT_FALSE(p->Stream(2)->Looped());

  p->StopAll();
  for (int s = 0; s < 4; ++s) {
    EXPECT_FALSE(p->Playing(s));
    EXPECT_FALSE(p->Stream(s)->Playing());
  }
}

TEST_F(MusicPlayerTest, TrackTwoPlaysAtSevenTenthsWhicheverSlotStarts) {
  auto p = Make();
  p->LoadTrack(1, 5);
  p->LoadTrack(3, 2);  // track 2 is now the last one loaded
  p->PlayLooped(1);
  EXPECT_EQ(p->Stream(1)->SlotGain(), 178);
  p->PlayOnce(3);
  EXPECT_EQ(p->Stream(3)->SlotGain(), 255) << "a single play leaves the slot gain as it was";

  p->LoadTrack(0, 4);
  p->FadeOut(1, 0, 0.5);
  p->PlayLooped(1);
  EXPECT_EQ(p->Stream(1)->SlotGain(), 255);
}

TEST_F(MusicPlayerTest, TheSettingGivesTheMasterGain) {
  auto p = Make();
  bgm_ = 5;
  p->PlayLooped(0);
  EXPECT_EQ(p->Stream(0)->MasterGain(), 128);
  EXPECT_EQ(p->Stream(2)->MasterGain(), 128) << "every filled slot";

  bgm_ = 0;  // no start does anything, and running music keeps its gain
  p->PlayLooped(2);
  p->PlayOnce(2);
  p->FadeIn(2, 1.0, 2.0);
  EXPECT_FALSE(p->Playing(2));
  EXPECT_FALSE(p->Stream(2)->Playing());
  EXPECT_EQ(p->Stream(0)->MasterGain(), 128);
  p->SetVolume(0);
  EXPECT_EQ(p->Stream(0)->MasterGain(), 0);

  struct {
    int32_t setting;
    int gain;
  } cases[] = {{10, 255}, {7, 178}, {1, 26}, {-4, 0}, {99, 255}};
  for (auto c : cases) {
    p->SetVolume(c.setting);
    EXPECT_EQ(p->Stream(2)->MasterGain(), c.gain) << c.setting;
  }
  bgm_ = 42;  // read clamped to 10
  p->FadeOut(0, 0, 0.5);
  p->PlayLooped(0);
  EXPECT_EQ(p->Stream(0)->MasterGain(), 255);
}

TEST_F(MusicPlayerTest, MuteTwiceThenUnmuteOnce) {
  auto p = Make();
  bgm_ = 7;
  p->PlayLooped(0);
  p->SetMute(true);
  p->SetMute(true);
  EXPECT_TRUE(p->Muted());
  EXPECT_EQ(p->Stream(0)->MasterGain(), 0);
  p->SetMute(false);
  EXPECT_FALSE(p->Muted());
  EXPECT_EQ(p->Stream(0)->MasterGain(), 178);
  p->SetVolume(10);
  p->SetMute(false);  // not muted: nothing
  EXPECT_EQ(p->Stream(0)->MasterGain(), 255);
}

TEST_F(MusicPlayerTest, FadeOutNeedsAHeardPosition) {
  auto p = Make();
  p->FadeOut(2, 0.0, 0.5);
  EXPECT_DOUBLE_EQ(p->Stream(2)->GetTargetVolume(), 1.0) << "never played: the volume stays";
  EXPECT_FALSE(p->Playing(2));

  p->PlayLooped(2);
  p->Mixer().MixNextHalf();  // the notify thread's next request
  p->FadeOut(2, 0.0, 0.5);
  EXPECT_FALSE(p->Playing(2));
  EXPECT_DOUBLE_EQ(p->Stream(2)->GetTargetVolume(), 0.0);
  p->Mixer().MixNextHalf();
  p->Mixer().MixNextHalf();
  EXPECT_TRUE(p->Stream(2)->Playing());
  p->Mixer().MixNextHalf();
  EXPECT_FALSE(p->Stream(2)->Playing()) << "faded out to silence, it stops by itself";
}

TEST_F(MusicPlayerTest, FadeInStartsSilentAndRises) {
  auto p = Make();
  p->LoadTrack(3, 9);
  p->FadeIn(3, 1.0, 2.0);
  EXPECT_TRUE(p->Playing(3));
  EXPECT_TRUE(p->Stream(3)->Playing());
  EXPECT_TRUE(p->Stream(3)->Looped());
  EXPECT_DOUBLE_EQ(p->Stream(3)->GetVolume(), 0.0);
  EXPECT_DOUBLE_EQ(p->Stream(3)->GetTargetVolume(), 1.0);
  // The very next mix must not find a silent, unfading stream and stop it.
  p->Mixer().MixNextHalf();
  EXPECT_TRUE(p->Stream(3)->Playing());
  EXPECT_DOUBLE_EQ(p->Stream(3)->GetVolume(), 11025.0 * 8192 / 722534400);
  p->FadeIn(3, 1.0, 2.0);  // marked: nothing
  EXPECT_GT(p->Stream(3)->GetVolume(), 0.1);
}

TEST_F(MusicPlayerTest, StartsWriteTheOtherSlotsMusicAtTheBufferStart) {
  auto dev = NullDevice();
  auto p = Make(dev.get());
  ASSERT_NE(p->Wave(), nullptr);
  ASSERT_NE(p->Wave()->Buffer(), nullptr);
  EXPECT_EQ(dev->GetChannel(15)->WaveData(), p->Wave());
  Settle(*p);

  p->PlayLooped(2);  // its own first half is silent
  EXPECT_EQ(ReadBuffer(p->Wave(), 0, 44100)[0], 0);
  p->PlayLooped(0);  // this half holds slot 2's music only: 2000 * 254 / 256
  auto half = ReadBuffer(p->Wave(), 0, 44100);
  EXPECT_EQ(half[0], 1984);
  EXPECT_EQ(half[22049], 1984);

  p->StopAll();
  auto all = ReadBuffer(p->Wave(), 0, 88200);
  EXPECT_EQ(all, std::vector<int16_t>(all.size(), 0));
}

TEST_F(MusicPlayerTest, TheNotifyThreadFeedsTheMixIntoTheOutput) {
  auto dev = NullDevice();
  auto p = Make(dev.get());
  Settle(*p);
  p->PlayLooped(0);
  std::vector<int16_t> out;
  // Play the buffer on; every request of the thread mixes the next quarter
  // second of slot 0 (1000 * 254 / 256 = 992).
  bool heard = false;
  for (int i = 0; i < 40 && !heard; ++i) {
    out.clear();
    dev->DirectSound()->Pump(2205, &out);
    p->Wave()->PollNotify();
    for (int16_t s : out) heard = heard || s == 992;
  }
  EXPECT_TRUE(heard);
}

TEST_F(MusicPlayerTest, DestructionReleasesChannelStreamsAndBinding) {
  auto dev = NullDevice();
  {
    auto p = Make(dev.get());
    Settle(*p);
    p->PlayLooped(0);
    EXPECT_EQ(vlfix::FakeDecoderOpenStates(), 2);
  }
  EXPECT_EQ(dev->GetChannel(15)->WaveData(), nullptr);
  EXPECT_EQ(vlfix::FakeDecoderOpenStates(), 0);
  EXPECT_FALSE(VorbisDLL());
}

TEST_F(MusicPlayerTest, RealDecoderPlaysRealMusicFiles) {
  FreeVorbisDLL();
  const auto tone = vlfix::SinePcm(44100, 2, 220, 12000);
  vlfix::WriteAo(dir_.File("real/MurdDes96.AO"), tone, 2, 44100, {{0.0f, 0.75f, -1}});
  vlfix::WriteAo(dir_.File("real/MD_surol_mix96.AO"), tone, 2, 44100, {}, false);
  TMusicPlayer p(&silent_, [] { return 10; }, dir_.File("real"));
  ASSERT_TRUE(VorbisDLL());
  EXPECT_TRUE(p.Stream(0)->Opened());
  EXPECT_FALSE(p.Stream(2)->Opened());
  EXPECT_EQ(p.Stream(0)->LoopTable()[0].MaxCount, -1);
  p.LoadTrack(1, 2);
  p.PlayLooped(1);
  EXPECT_EQ(p.Stream(1)->SlotGain(), 178);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(p.Mixer().MixNextHalf(), 44100);
  EXPECT_TRUE(p.Stream(1)->Playing());
}

}  // namespace
