// The sound component: its channels, the debug log and the error check,
// attaching waves to channels (duplicates and the shared streaming buffer),
// writing with wrap-around, the primary format, and running silent without
// a device.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "engine/audio/Sound.h"
#include "sound_test_util.h"
#include "tools/fixtures/Bytes.h"
#include "tools/fixtures/Wave.h"

using namespace soundtest;
using namespace plat::audio;

namespace {

// "チャンネル番号%dは無効です、%d～%dの範囲で指定してください" formatted.
std::string BadChannel(int index, int last) {
  // The pieces are Shift-JIS bytes, the form LogLines and the exception text use. The index and
  // the upper bound are written in decimal, and the lower bound is the literal "0". For example,
  // BadChannel(16, 15) names channel 16 against the range 0 to 15.
  return "\x83`\x83\x83\x83\x93\x83l\x83\x8B\x94\xD4\x8D\x86" + std::to_string(index) +
         "\x82\xCD\x96\xB3\x8C\xF8\x82\xC5\x82\xB7\x81\x41" + "0" + "\x81`" + std::to_string(last) +
         "\x82\xCC\x94\xCD\x88\xCD\x82\xC5\x8Ew\x92\xE8\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2";
}

// Each frame is one 16-bit mono sample at the same level. The default 1000 frames therefore make
// 2000 data bytes, and mixing one frame at volume 0 yields exactly that level.
vlfix::Bytes ToneWave(int16_t level, uint32_t frames = 1000) {
  vlfix::WaveSpec spec{44100, 1, 16};
  return vlfix::MakeWave(spec, vlfix::ConstantPcm(spec, frames, level));
}

// The WorkFolder member is built before SetUp, so every test runs in its own empty folder, and the
// log file written to the current folder lands there. Resetting the log on both sides keeps line
// numbering at debug#00001 for each test.
class Vocrin : public ::testing::Test {
 protected:
  void SetUp() override { VocrinDebugLogReset(); }
  void TearDown() override { VocrinDebugLogReset(); }
  WorkFolder folder;
};

}  // namespace

TEST_F(Vocrin, ConstructorDefaultsAndDebugOptions) {
  TVocrin v;
  EXPECT_EQ(v.ChannelCount, 8);
  EXPECT_TRUE(v.StickyFocus);
  EXPECT_FALSE(v.Use3D);
  // The component's options and the process-wide flags read by VocrinCheck must agree from
  // construction on.
  EXPECT_EQ(v.DebugOption(), TVocrinDebugOptions{vroHaltOnError});
  EXPECT_EQ(VocrinDebugFlags(), TVocrinDebugOptions{vroHaltOnError});
  EXPECT_EQ(v.Initialized, 0);
  v.SetDebugOption({vroDebugMessage, vroExceptOnError});
  EXPECT_EQ(VocrinDebugFlags(), (TVocrinDebugOptions{vroDebugMessage, vroExceptOnError}));
  EXPECT_EQ(TVocrinDebugOptions{vroExceptOnError}.Bits(), 4);
  // The four characters are packed lowest byte first: 'R' (0x52) goes in the low byte and the last
  // 'F' (0x46) in the high byte.
  EXPECT_EQ(MakeFourCC('R', 'I', 'F', 'F'), 0x46464952u);
}

// With 16 channels the valid indices are 0 to 15. Each out-of-range index returns nullptr and adds
// one log line, numbered in call order.
TEST_F(Vocrin, ChannelsByIndex) {
  auto v = MakeVocrin(Backend::Null, 16, {vroDebugMessage});
  ASSERT_EQ(v->Initialized, 1);
  ASSERT_NE(v->GetChannel(0), nullptr);
  ASSERT_NE(v->GetChannel(15), nullptr);
  EXPECT_NE(v->GetChannel(0), v->GetChannel(15));
  EXPECT_EQ(v->GetChannel(16), nullptr);
  EXPECT_EQ(v->GetChannel(-1), nullptr);
  auto lines = LogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "debug#00001 ... " + BadChannel(16, 15));
  EXPECT_EQ(lines[1], "debug#00002 ... " + BadChannel(-1, 15));
  // The file itself holds the message as UTF-8, for a person to read.
  EXPECT_EQ(ReadText("Vocrin_DebugLog.txt").substr(0, 200).find(
                "debug#00001 ... チャンネル番号16は無効です、0～15の範囲で指定してください\n"),
            0u);
}

// Index 4 with four channels is one past the end, so the message names the range 0 to 3.
TEST_F(Vocrin, BadChannelRaisesWithTheExceptOption) {
  auto v = MakeVocrin(Backend::Null, 4, {vroExceptOnError});
  try {
    v->GetChannel(4);
    FAIL() << "no exception";
  } catch (const EVocrin& e) {
    EXPECT_EQ(std::string(e.what()), BadChannel(4, 3));
  }
  // Nothing logged without the message option.
  EXPECT_FALSE(std::filesystem::exists("Vocrin_DebugLog.txt"));
}

TEST_F(Vocrin, BadChannelHaltsWithTheHaltOption) {
  // EXPECT_EXIT runs the block in a child process. The halt must end it with code 1, while
  // reaching _Exit(0) would end it with 0 and fail.
  EXPECT_EXIT(
      {
        auto v = MakeVocrin(Backend::Null, 16, {vroHaltOnError, vroDebugMessage});
        v->GetChannel(99);
        std::_Exit(0);  // not reached
      },
      ::testing::ExitedWithCode(1), "");
  // The line was written before the program ended.
  auto lines = LogLines();
  // The parent reads the log the child wrote, so the line must have reached the file before the
  // child exited.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "debug#00001 ... " + BadChannel(99, 15));
}

TEST_F(Vocrin, LogStartsAfreshEachRunAndCountsLines) {
  vlfix::WriteFileBytes(folder.File("Vocrin_DebugLog.txt"), vlfix::ToBytes("old run\nold run\n"));
  auto v = MakeVocrin(Backend::Null, 16, {vroDebugMessage});
  EXPECT_EQ(VocrinCheck(0, "never logged"), 0);
  EXPECT_EQ(VocrinCheck(int32_t(0x88780032u), "first"), int32_t(0x88780032u));
  // A positive non-zero code such as 0x1F is logged too, in lowercase hex without leading zeros.
  VocrinCheck(0x1F, "second");
  VocrinDebugLog("third");
  EXPECT_EQ(ReadText("Vocrin_DebugLog.txt"),
            "debug#00001 ... first(Error Code(88780032))\n"
            "debug#00002 ... second(Error Code(1f))\n"
            "debug#00003 ... third\n");
  // Without the message option nothing is written and the counter stays.
  v->SetDebugOption({});
  // No line is written here and the counter does not move, so the next logged line is number 4.
  VocrinCheck(-1, "quiet");
  v->SetDebugOption({vroDebugMessage});
  VocrinDebugLog("fourth");
  auto lines = LogLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3], "debug#00004 ... fourth");
}

TEST_F(Vocrin, CheckHaltsOnlyOnFailure) {
  // The zero code must pass so the block reaches the failing check, which ends the child with code
  // 1.
  EXPECT_EXIT(
      {
        auto v = MakeVocrin(Backend::Null, 16, {vroHaltOnError});
        VocrinCheck(0, "fine");
        VocrinCheck(int32_t(0x80004005u), "fatal");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1), "");
}

TEST_F(Vocrin, OneEffectOnTwoChannelsAndReplacingOnOne) {
  auto v = MakeVocrin();
  auto bytes = ToneWave(8000);
  auto w = TVocrinWaveData::CreateFromMemory(v.get(), "tone", bytes.data(), bytes.size(), false);
  ASSERT_NE(w->Buffer(), nullptr);
  TVocrinChannel* a = v->GetChannel(2);
  TVocrinChannel* b = v->GetChannel(3);
  a->SetWaveData(w.get());
  b->SetWaveData(w.get());
  ASSERT_NE(a->Buffer(), nullptr);
  ASSERT_NE(b->Buffer(), nullptr);
  // Each channel plays its own duplicate of the wave's buffer, so the two can be positioned and
  // stopped apart.
  EXPECT_NE(a->Buffer(), b->Buffer());           // two duplicates ...
  EXPECT_NE(a->Buffer(), w->Buffer());           // ... never the wave's own buffer
  EXPECT_FALSE(a->Shared());
  EXPECT_EQ(a->Frequency(), 44100u);
  EXPECT_EQ(a->WaveData(), w.get());
  a->SetVolume(0);
  b->SetVolume(0);
  a->Play();
  b->Play();
  Device* d = v->DirectSound();
  EXPECT_EQ(d->PlayingCount(), 2);
  std::vector<int16_t> out;
  d->Pump(1, &out);
  // Both duplicates are at volume 0 and level 8000, so one mixed frame sums to 8000 + 8000 =
  // 16000.
  EXPECT_EQ(out[0], 16000);  // both sound together

  // A new play on channel 2 replaces its duplicate: still two sounds.
  a->SetWaveData(w.get());
  a->SetVolume(0);
  a->Play();
  EXPECT_EQ(d->PlayingCount(), 2);
  uint32_t p, wr;
  a->Buffer()->GetCurrentPosition(&p, &wr);
  // Channel 2's fresh duplicate starts at 0. Channel 3 has been pumped one frame of 2 bytes, so it
  // stands at 2.
  EXPECT_EQ(p, 0u);
  b->Buffer()->GetCurrentPosition(&p, &wr);
  EXPECT_EQ(p, 2u);

  // Stop keeps the position; Play restarts from 0; PlayLoop loops.
  b->Stop();
  // Only channel 2 is still playing after the stop.
  EXPECT_EQ(d->PlayingCount(), 1);
  b->PlayLoop();
  uint32_t st = 0;
  b->Buffer()->GetStatus(st);
  EXPECT_EQ(st, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  b->Buffer()->GetCurrentPosition(&p, &wr);
  EXPECT_EQ(p, 0u);
  EXPECT_EQ(b->Volume(), 0);
  b->SetVolume(-700);
  int32_t vol = 0;
  b->Buffer()->GetVolume(vol);
  EXPECT_EQ(vol, -700);

  // Detaching releases the duplicate, which stops its sound.
  b->SetWaveData(nullptr);
  EXPECT_EQ(b->Buffer(), nullptr);
  EXPECT_EQ(d->PlayingCount(), 1);
}

// A file with a fmt chunk but no data chunk yields no buffer. The channel then has nothing to
// duplicate, and every call on it must be a quiet no-op.
TEST_F(Vocrin, AWaveWithoutDataPlaysNothing) {
  auto v = MakeVocrin();
  vlfix::WaveSpec spec{44100, 1, 16};
  vlfix::RiffChunk only[] = {{"fmt ", vlfix::FmtPayload(spec)}};
  auto bytes = vlfix::BuildRiff(only);
  auto w = TVocrinWaveData::CreateFromMemory(v.get(), "nodata.wav", bytes.data(), bytes.size(), false);
  EXPECT_EQ(w->Buffer(), nullptr);
  TVocrinChannel* c = v->GetChannel(1);
  c->SetWaveData(w.get());
  EXPECT_EQ(c->Buffer(), nullptr);
  c->SetVolume(-100);  // all quietly ignored
  c->Play();
  c->PlayLoop();
  c->Stop();
  EXPECT_EQ(v->DirectSound()->PlayingCount(), 0);
}

TEST_F(Vocrin, StreamingWaveIsSharedAndReattachingKeepsItPlaying) {
  auto v = MakeVocrin();
  // The stream is 8820 bytes long, and its half, 4410, splits it into two parts for refilling.
  auto s = TVocrinWaveData::CreateStream(v.get(), 44100, 16, true, 8820, false);
  ASSERT_NE(s->Buffer(), nullptr);
  EXPECT_TRUE(s->Streaming());
  EXPECT_EQ(s->HalfSize(), 4410u);
  uint32_t flags, bytes;
  s->Buffer()->GetCaps(flags, bytes);
  EXPECT_EQ(flags, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPOSITIONNOTIFY |
                       DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_STICKYFOCUS);
  TVocrinChannel* c = v->GetChannel(15);
  c->SetWaveData(s.get());
  // A streaming wave is not duplicated. The channel plays the wave's own buffer, and the wave
  // records which channel holds it.
  EXPECT_TRUE(c->Shared());
  EXPECT_EQ(c->Buffer(), s->Buffer());
  EXPECT_EQ(s->SharingChannel(), c);
  c->PlayLoop();
  v->DirectSound()->Pump(100);
  c->SetWaveData(s.get());  // same wave: nothing happens
  uint32_t st = 0, p, w;
  s->Buffer()->GetStatus(st);
  EXPECT_EQ(st, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  s->GetCursors(p, w);
  // The 100 pumped frames take 4 bytes each here, which puts the play cursor at 400. The reattach
  // did not rewind it.
  EXPECT_EQ(p, 400u);

  // Another wave on the shared channel stops the stream and lets it go.
  auto bytesTone = ToneWave(100);
  auto t = TVocrinWaveData::CreateFromMemory(v.get(), "t", bytesTone.data(), bytesTone.size(), false);
  c->SetWaveData(t.get());
  s->Buffer()->GetStatus(st);
  // Status 0 means the stream's buffer is neither playing nor looping.
  EXPECT_EQ(st, 0u);
  EXPECT_FALSE(c->Shared());
  EXPECT_EQ(s->SharingChannel(), nullptr);
}

TEST_F(Vocrin, WriteDataWrapsAndRefusesOversizedWrites) {
  auto v = MakeVocrin(Backend::Null, 16, {vroDebugMessage});
  // The buffer is 16 bytes, small enough to check byte by byte.
  auto s = TVocrinWaveData::CreateStream(v.get(), 44100, 16, false, 16, false);
  ASSERT_NE(s->Buffer(), nullptr);
  const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Offset 12 leaves room for 4 bytes: 1 to 4 go to bytes 12 to 15, and 5 to 8 wrap to bytes 0 to
  // 3.
  s->WriteData(12, data, 8);
  void *p1, *p2;
  uint32_t n1, n2;
  ASSERT_EQ(s->Buffer()->Lock(0, 16, &p1, &n1, &p2, &n2, 0), DS_OK);
  const uint8_t* m = static_cast<const uint8_t*>(p1);
  EXPECT_EQ(std::vector<uint8_t>(m, m + 16),
            (std::vector<uint8_t>{5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}));
  // Zero sizes are passed back because nothing was written through the lock.
  s->Buffer()->Unlock(p1, 0, p2, 0);

  uint8_t big[17] = {};
  // Byte 0 still holds 5 afterwards, so neither refused write touched the buffer. Each refusal
  // adds one log line.
  s->WriteData(0, big, 17);  // longer than the buffer: nothing copied
  s->WriteData(16, data, 1);  // offset past the end
  ASSERT_EQ(s->Buffer()->Lock(0, 16, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(static_cast<const uint8_t*>(p1)[0], 5);
  s->Buffer()->Unlock(p1, 0, p2, 0);
  auto lines = LogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "debug#00001 ... " + kLockFailed + "(Error Code(80070057))");
}

TEST_F(Vocrin, PrimaryFormatFollowsTheRequest) {
  auto v = MakeVocrin(Backend::Null, 16, {vroDebugMessage});
  // With 16 bits and two channels, a block is 2 × 2 = 4 bytes, and 44100 × 4 = 176400 bytes per
  // second.
  v->SetPrimaryFormat(44100, 16, true);
  WaveFormat f;
  v->PrimaryBuffer()->GetFormat(f);
  EXPECT_EQ(f.SamplesPerSec, 44100u);
  EXPECT_EQ(f.Channels, 2);
  EXPECT_EQ(f.BlockAlign, 4);
  EXPECT_EQ(f.AvgBytesPerSec, 176400u);
  v->SetPrimaryFormat(22050, 8, false);
  v->PrimaryBuffer()->GetFormat(f);
  EXPECT_EQ(f.SamplesPerSec, 22050u);
  EXPECT_EQ(f.Channels, 1);
  EXPECT_EQ(v->DirectSound()->OutputFormat().SamplesPerSec, 22050u);
  EXPECT_FALSE(std::filesystem::exists("Vocrin_DebugLog.txt"));
  // A 12-bit sample size is refused. The previous 22050 Hz format stays, and one line is logged.
  v->SetPrimaryFormat(44100, 12, true);  // refused, logged
  auto lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "debug#00001 ... " + kPrimaryFormat + "(Error Code(88780064))");
}

// Use3D must be set before Loaded, because Loaded starts the device and creates the listener.
TEST_F(Vocrin, ThreeDOptionMakesAListenerAndMonoPositionedBuffers) {
  auto v = std::make_unique<TVocrin>();
  v->ChannelCount = 16;
  v->Use3D = true;
  v->DeviceBackend = Backend::Null;
  v->SetDebugOption({vroDebugMessage});
  v->Loaded();
  ASSERT_EQ(v->Initialized, 1);
  Listener3D l;
  ASSERT_EQ(v->DirectSound()->GetListener(l), DS_OK);
  EXPECT_EQ(l.Front.Z, 1.0f);
  EXPECT_EQ(l.Top.Y, 1.0f);
  EXPECT_EQ(l.DopplerFactor, 1.0f);
  auto bytes = ToneWave(10);
  // With the 3D argument set, the buffer is positioned in space rather than panned, so it has
  // CTRL3D and lacks CTRLPAN.
  auto w = TVocrinGenWave::CreateFromMemory(v.get(), "m", bytes.data(), bytes.size(), true, false);
  ASSERT_NE(w->Buffer(), nullptr);
  uint32_t flags, n;
  w->Buffer()->GetCaps(flags, n);
  EXPECT_TRUE(flags & DSBCAPS_CTRL3D);
  EXPECT_FALSE(flags & DSBCAPS_CTRLPAN);
  EXPECT_FALSE(std::filesystem::exists("Vocrin_DebugLog.txt"));
}

TEST_F(Vocrin, WavesAndComponentMayGoInEitherOrder) {
  auto v = MakeVocrin();
  auto bytes = ToneWave(4000);
  auto w = TVocrinWaveData::CreateFromMemory(v.get(), "tone", bytes.data(), bytes.size(), false);
  auto s = TVocrinWaveData::CreateStream(v.get(), 44100, 16, true, 8820, false);
  TVocrinChannel* c = v->GetChannel(0);
  c->SetWaveData(w.get());
  c->SetVolume(0);
  c->PlayLoop();
  v->GetChannel(15)->SetWaveData(s.get());
  v->GetChannel(15)->PlayLoop();
  // The wave goes first: the channel's duplicate keeps sounding.
  w.reset();
  // Releasing the wave clears the channel's link to it, but the duplicate it made keeps playing at
  // level 4000.
  EXPECT_EQ(c->WaveData(), nullptr);
  std::vector<int16_t> out;
  v->DirectSound()->Pump(1, &out);
  EXPECT_EQ(out[0], 4000);
  // The component goes first: the stream's thread ends, the wave stays usable.
  v.reset();
  uint32_t p, wr;
  EXPECT_TRUE(s->GetCursors(p, wr));
  s->WriteData(0, "abcd", 4);  // without its component: ignored
  s.reset();
}

TEST_F(Vocrin, SilentWithoutASoundDevice) {
  // A machine without a sound device: the device cannot be created, the
  // component is not Initialized and everything does nothing.
  EXPECT_EXIT(
      {
        setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        auto v = MakeVocrin(Backend::Sdl, 16, {vroHaltOnError});
        bool ok = v->Initialized == 0 && v->DirectSound() == nullptr && v->GetChannel(15) != nullptr;
        auto s = TVocrinWaveData::CreateStream(v.get(), 44100, 16, true, 88200, false);
        ok = ok && s->Buffer() == nullptr;
        // Not even the archive is opened.
        auto a = TVocrinWaveData::CreateFromArchive(v.get(), "./Data/none.BIN", "x.wav", false);
        ok = ok && a->Buffer() == nullptr;
        TVocrinChannel* c = v->GetChannel(3);
        c->SetWaveData(s.get());
        c->Play();
        c->SetVolume(-100);
        c->Stop();
        s->WriteData(0, "abcd", 4);
        v->SetPrimaryFormat(44100, 16, true);
        ok = ok && c->Buffer() == nullptr && !v->StartDevice();
        std::_Exit(ok ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}
