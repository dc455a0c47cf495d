// The 60 sound effects from two generated archives: loading by member name,
// the volume of each effect level, refusing bad ids and channels, sounding
// together on two channels, and leaving the music channel alone.
#include <gtest/gtest.h>

#include <climits>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <string>

#include "engine/audio/SoundEffect.h"
#include "sound_test_util.h"
#include "tools/fixtures/Archive.h"
#include "tools/fixtures/Wave.h"

using namespace soundtest;
using namespace plat::audio;

namespace {

const vlfix::WaveSpec kSpec{44100, 1, 16};

// Effect i is a constant level of 100 * (i + 1), 200 frames long.
vlfix::Bytes EffectWave(int id) {
  return vlfix::MakeWave(kSpec, vlfix::ConstantPcm(kSpec, 200, int16_t(100 * (id + 1))));
}

// Writes Data/sound8.BIN and Data/sound2.BIN; `skip` leaves one member out,
// `broken` stores one member as a file that is not a WAV, `special` replaces
// one member with the given file.
void WriteArchives(int skip = -1, int broken = -1, bool compressed = false, int special = -1,
                   const vlfix::Bytes& specialWave = {}) {
  vlfix::ArchiveWriter a8(compressed), a2(compressed);
  for (int id = 0; id < TSoundEffect::EffectCount; ++id) {
    if (id == skip) continue;
    vlfix::Bytes data = id == broken ? vlfix::ToBytes("RIFF....junk") : id == special ? specialWave : EffectWave(id);
    (id < 38 ? a8 : a2).Add(TSoundEffect::MemberName(id), data);
  }
  std::filesystem::create_directories("Data");
  a8.Write("Data/sound8.BIN");
  a2.Write("Data/sound2.BIN");
}

class SoundEffects : public ::testing::Test {
 protected:
  void SetUp() override {
    VocrinDebugLogReset();
    vocrin = MakeVocrin();
    dev = vocrin->DirectSound();
  }
  void TearDown() override {
    fx.reset();
    vocrin.reset();
  }
  void Load() {
    fx = std::make_unique<TSoundEffect>(vocrin.get(), [this] { return seVolume; });
  }
  int32_t VolumeOf(int channel) {
    int32_t v = 1;
    TVocrinChannel* c = vocrin->GetChannel(channel);
    if (!c->Buffer()) return 1;
    c->Buffer()->GetVolume(v);
    return v;
  }
  bool Playing(int channel) {
    TVocrinChannel* c = vocrin->GetChannel(channel);
    uint32_t st = 0;
    if (c->Buffer()) c->Buffer()->GetStatus(st);
    return st & DSBSTATUS_PLAYING;
  }

  WorkFolder folder;
  std::unique_ptr<TVocrin> vocrin;
  Device* dev = nullptr;
  std::unique_ptr<TSoundEffect> fx;
  int32_t seVolume = 8;
};

}  // namespace

TEST_F(SoundEffects, MemberTable) {
  EXPECT_STREQ(TSoundEffect::MemberName(0), "graze.wav");
  EXPECT_STREQ(TSoundEffect::MemberName(13), "BossExp.wav");
  EXPECT_STREQ(TSoundEffect::MemberName(29), "deside.wav");
  EXPECT_STREQ(TSoundEffect::MemberName(30), "select.wav");
  EXPECT_STREQ(TSoundEffect::MemberName(37), "swing_b.wav");
  EXPECT_STREQ(TSoundEffect::MemberName(38), "alarm.wav");
  EXPECT_STREQ(TSoundEffect::MemberName(59), "ShipDamage.wav");
  EXPECT_EQ(TSoundEffect::MemberName(60), nullptr);
  EXPECT_EQ(TSoundEffect::MemberName(-1), nullptr);
  EXPECT_STREQ(TSoundEffect::ArchiveOf(37), "./Data/sound8.BIN");
  EXPECT_STREQ(TSoundEffect::ArchiveOf(38), "./Data/sound2.BIN");
}

TEST_F(SoundEffects, LoadsAllSixtyFromBothArchives) {
  WriteArchives(-1, -1, /*compressed=*/true);
  Load();
  for (int id = 0; id < TSoundEffect::EffectCount; ++id) {
    ASSERT_NE(fx->Wave(id), nullptr);
    ASSERT_NE(fx->Wave(id)->Buffer(), nullptr) << id;
    EXPECT_EQ(fx->Wave(id)->Size(), 400u);
  }
  // Each id holds its own member: play and measure.
  seVolume = 10;
  for (int id : {0, 37, 38, 59}) {
    fx->Play(id, 4);
    std::vector<int16_t> out;
    dev->Pump(1, &out);
    EXPECT_NEAR(out[0], 100 * (id + 1) * VolumeToGain(-500), 1.0) << id;
  }
}

TEST_F(SoundEffects, VolumePerLevel) {
  WriteArchives();
  Load();
  constexpr int kPlain = INT32_MIN;  // Play instead of PlayScaled
  struct {
    int se, percent;
    int32_t volume;
  } table[] = {
      {10, kPlain, -500}, {8, kPlain, -900},  {1, kPlain, -2300}, {5, kPlain, -1500},
      {8, 150, -100},     {10, 150, 0},       {10, 125, 0},       {10, 124, -100},
      {8, 50, -1700},     {3, 50, -2100},  // 1.5 rounds away from zero to 2
      {1, 40, -2500},     {5, 100, -1500},    {8, -1000, -10000},  // kept at silence
      // Settings outside 0..10 are clamped before use.
      {25, kPlain, -500}, {11, 150, 0},       {1000000, 100, -500},
  };
  for (auto& t : table) {
    seVolume = t.se;
    if (t.percent == kPlain)
      fx->Play(5, 3);
    else
      fx->PlayScaled(5, 3, t.percent);
    EXPECT_EQ(VolumeOf(3), t.volume) << t.se << " " << t.percent;
    EXPECT_TRUE(Playing(3));
  }
  EXPECT_EQ(TSoundEffect::LevelVolume(10), -500);
  EXPECT_EQ(TSoundEffect::LevelVolume(-100), -10000);
}

TEST_F(SoundEffects, NoSoundAtVolumeZeroAndThePreviousSoundGoesOn) {
  WriteArchives();
  Load();
  seVolume = 8;
  fx->Play(2, 6);
  plat::audio::Buffer* before = vocrin->GetChannel(6)->Buffer();
  for (int32_t off : {0, -3}) {
    seVolume = off;
    fx->Play(9, 6);
    fx->PlayScaled(9, 6, 150);
    EXPECT_EQ(vocrin->GetChannel(6)->Buffer(), before);
    EXPECT_EQ(vocrin->GetChannel(6)->WaveData(), fx->Wave(2));
    EXPECT_TRUE(Playing(6));
  }
}

TEST_F(SoundEffects, SameEffectOnTwoChannelsSoundsTogether) {
  WriteArchives();
  Load();
  seVolume = 10;
  fx->Play(5, 2);
  dev->Pump(50);
  fx->Play(5, 3);
  EXPECT_EQ(dev->PlayingCount(), 2);
  std::vector<int16_t> out;
  dev->Pump(1, &out);
  EXPECT_NEAR(out[0], 2 * 600 * VolumeToGain(-500), 1.0);
  // A new play on a busy channel cuts its sound and starts over.
  fx->Play(7, 2);
  EXPECT_EQ(dev->PlayingCount(), 2);
  uint32_t p, w;
  vocrin->GetChannel(2)->Buffer()->GetCurrentPosition(&p, &w);
  EXPECT_EQ(p, 0u);
  // Effects play once and end by themselves.
  dev->Pump(300);
  EXPECT_EQ(dev->PlayingCount(), 0);
}

TEST_F(SoundEffects, BadIdsAndChannelsAreRefusedAndMusicIsLeftAlone) {
  WriteArchives();
  Load();
  auto music = TVocrinWaveData::CreateStream(vocrin.get(), 44100, 16, true, 88200, false);
  TVocrinChannel* c15 = vocrin->GetChannel(15);
  c15->SetWaveData(music.get());
  c15->PlayLoop();
  vocrin->SetDebugOption({vroHaltOnError});  // a bad channel must not even reach the component
  for (auto [id, ch] : {std::pair{60, 0}, {-1, 0}, {1000, 1}, {0, 15}, {0, -1}, {0, 16}, {3, 99}}) {
    fx->Play(id, ch);
    fx->PlayScaled(id, ch, 100);
    fx->StopChannel(ch);
  }
  EXPECT_EQ(dev->PlayingCount(), 1);
  EXPECT_EQ(c15->Buffer(), music->Buffer());
  EXPECT_TRUE(Playing(15));
  for (int c = 0; c < 15; ++c) EXPECT_EQ(vocrin->GetChannel(c)->Buffer(), nullptr);

  fx->Play(1, 0);
  fx->Play(2, 14);
  EXPECT_EQ(dev->PlayingCount(), 3);
  fx->StopChannel(14);
  EXPECT_FALSE(Playing(14));
  fx->Play(2, 14);
  fx->StopAll();
  EXPECT_EQ(dev->PlayingCount(), 1);
  EXPECT_TRUE(Playing(15));
  vocrin->SetDebugOption({});
}

TEST_F(SoundEffects, AMissingMemberRaisesWithTheArchiveAndName) {
  WriteArchives(/*skip=*/44);
  try {
    Load();
    FAIL() << "no exception";
  } catch (const EVocrin& e) {
    // "アーカイブファイル %s からの %s のオープンに失敗しました"
    EXPECT_EQ(std::string(e.what()),
              "\x83\x41\x81[\x83J\x83\x43\x83u\x83t\x83@\x83\x43\x83\x8B ./Data/sound2.BIN \x82\xA9\x82\xE7\x82\xCC "
              "shutter_open.wav \x82\xCC\x83I\x81[\x83v\x83\x93\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD");
  }
  std::filesystem::remove_all("Data");
  EXPECT_THROW(Load(), EVocrin);  // no archive at all
}

TEST_F(SoundEffects, ABrokenMemberPlaysNothing) {
  WriteArchives(-1, /*broken=*/12);
  vocrin->SetDebugOption({vroDebugMessage});
  Load();
  EXPECT_EQ(fx->Wave(12)->Buffer(), nullptr);
  seVolume = 10;
  fx->Play(12, 1);
  EXPECT_EQ(dev->PlayingCount(), 0);
  auto lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "debug#00001 ... ./Data/sound8.BIN:zako5appear.wav" + kNotWave);
  vocrin->SetDebugOption({});
}

TEST_F(SoundEffects, WithoutADeviceNothingIsLoadedOrPlayed) {
  auto silent = std::make_unique<TVocrin>();
  silent->SetDebugOption({});
  // No archives exist and none are needed.
  TSoundEffect quiet(silent.get(), [] { return 10; });
  quiet.Play(0, 0);
  quiet.PlayScaled(1, 1, 100);
  quiet.StopAll();
  EXPECT_EQ(quiet.Wave(0)->Buffer(), nullptr);
}

// End to end through SDL's disk driver: an effect played at SeVolume 10 must
// appear in the written output stream at its level times -5 dB, for exactly
// its length, with silence around it.
TEST(SoundEffectsOnDisk, EffectReachesTheOutputStreamAtItsLevel) {
  WorkFolder folder;
  const uint32_t kFrames = 11025;  // a quarter of a second
  const int16_t kLevel = 16000;
  vlfix::WaveSpec stereo{44100, 2, 16};
  WriteArchives(-1, -1, false, 5, vlfix::MakeWave(stereo, vlfix::ConstantPcm(stereo, kFrames, kLevel)));
  const std::string raw = folder.File("out.raw");
  EXPECT_EXIT(
      {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
        auto v = MakeVocrin(Backend::Sdl);
        if (!v->Initialized) std::_Exit(3);
        v->SetPrimaryFormat(44100, 16, true);
        {
          TSoundEffect fx(v.get(), [] { return 10; });
          // Wait until well past the effect's end, counted from the frames
          // already mixed when it starts (the disk driver runs in real time,
          // and a loaded machine may reach the play late).
          const uint64_t before = v->DirectSound()->MixedFrames();
          fx.Play(5, 0);
          auto start = std::chrono::steady_clock::now();
          while (v->DirectSound()->MixedFrames() < before + 2 * kFrames + 8192) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) std::_Exit(4);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }
        v.reset();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  vlfix::Bytes bytes = vlfix::ReadFileBytes(raw);
  ASSERT_GE(bytes.size(), size_t(kFrames) * 4 * 2);
  const int expect = int(std::lround(kLevel * VolumeToGain(-500)));  // 8997
  size_t loud = 0, silent = 0, other = 0;
  for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
    int16_t l = int16_t(bytes[i] | bytes[i + 1] << 8);
    int16_t r = int16_t(bytes[i + 2] | bytes[i + 3] << 8);
    if (std::abs(l - expect) <= 1 && std::abs(r - expect) <= 1)
      ++loud;
    else if (l == 0 && r == 0)
      ++silent;
    else
      ++other;
  }
  EXPECT_EQ(loud, kFrames);
  EXPECT_EQ(other, 0u);
  EXPECT_GT(silent, 0u);
}
