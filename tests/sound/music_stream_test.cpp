// The music stream: loop header, decoding in chunks, loops and loop points,
// fixed-point scaling and fades, failures, and fills racing the main thread.
//
// Most cases decode through the stand-in decoder of the fixtures, whose
// output is raw PCM, so every expected sample is exact; the real decoder
// checks lengths, the header offset and the format conversions.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <limits>
#include <thread>

#include "engine/audio/OggDataLib.h"
#include "engine/base/Stream.h"
#include "platform/base/Time.h"
#include "tools/fixtures/Bytes.h"
#include "tools/fixtures/Ogg.h"
#include "tools/fixtures/TempDir.h"
#include "music_test_util.h"

namespace {

using vlfix::AoLoop;
using vlfix::Bytes;
using musictest::Constant;
using musictest::kUnityVolume;
using musictest::ReadGate;

constexpr int kChunk = 44100;        // bytes of one half in the game (0.25 s)
constexpr int kChunkFrames = kChunk / 4;

// LoadFromStream takes the stream as a unique_ptr, so each load gets its own memory stream over a
// copy of the bytes.
std::unique_ptr<TMemoryStream> StreamOf(const Bytes& b) { return std::make_unique<TMemoryStream>(b); }

class MusicStream : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(musictest::InstallFakeDecoder()); }
  void TearDown() override {
    FreeVorbisDLL();
    vlfix::FakeDecoderReset();
    // The real clock is restored here, because EstimatedTimeFollowsTheLastFill installs a fake one
    // that captures a local variable.
    plat::time::SetClockForTesting(nullptr, nullptr);
  }

  static void LoadFake(TOggData& m, const std::vector<int16_t>& pcm, int channels = 2, int rate = 44100,
                       const std::vector<AoLoop>* loops = nullptr, int errorFrame = -1) {
    // The PCM is wrapped in the fake decoder's format. A non-negative errorFrame makes the fake
    // fail when decoding reaches that frame.
    Bytes data = vlfix::FakeDecoderData(pcm, channels, rate, errorFrame);
    // When loops are given, MakeAo puts the loop header in front of the data, and the loader reads
    // that header before decoding.
    Bytes file = loops ? vlfix::MakeAo(data, *loops) : data;
    ASSERT_TRUE(m.LoadFromStream(StreamOf(file)));
  }

  // Fills one chunk and returns its frames (as stereo sample pairs).
  static std::vector<int16_t> FillChunk(TOggData& m, int* result = nullptr, int bytes = kChunk) {
    std::vector<int16_t> s(size_t(bytes) / 2);
    // Fill returns the bytes it produced: 0 when there is nothing to mix and negative on failure.
    // The unused rest of the chunk is left as zeros.
    int r = m.Fill(s.data(), bytes);
    if (result) *result = r;
    return s;
  }

  // The frame numbers of a chunk of FramePcm output played at unity volume.
  static std::vector<int> FramesOf(const std::vector<int16_t>& s, size_t count) {
    std::vector<int> f;
    // Each FramePcm frame encodes its own index in its left and right samples. The index can only
    // be read back when the samples pass unscaled, which is why every caller sets kUnityVolume
    // first.
    for (size_t i = 0; i < count; ++i) f.push_back(vlfix::FrameOf(s[2 * i], s[2 * i + 1]));
    return f;
  }
};

// ---------------------------------------------------------------------------
// Loop header
// ---------------------------------------------------------------------------

TEST(MusicLoopHeader, PresentOnlyWithMagicAndFullSize) {
  // Each entry is {JumpTo, At, MaxCount}. These two entries are a twice-taken jump and an endless
  // one.
  const Bytes header = vlfix::AlphaOggHeader({{1.5f, 3.25f, 2}, {0.0f, 9.0f, -1}});
  ASSERT_EQ(header.size(), kAlphaOggHeaderSize);

  struct Case {
    const char* name;
    Bytes bytes;
    int64_t start;
    bool present;
  };
  Bytes wrongMagic = header;
  // Changing one byte inside the magic has to make the header count as absent.
  wrongMagic[7] = 'h';
  Bytes shortFile(header.begin(), header.begin() + 199);
  Bytes withTail = header;
  withTail.insert(withTail.end(), 50, 0xAB);
  // Ten zero bytes come before the header. Reading from position 10 finds it, but from 11 only 199
  // bytes remain.
  Bytes offset(10, 0);
  offset.insert(offset.end(), header.begin(), header.end());
  Case cases[] = {
      {"exactly 200 bytes", header, 0, true},
      {"header then data", withTail, 0, true},
      {"199 bytes", shortFile, 0, false},
      {"wrong magic", wrongMagic, 0, false},
      {"header after the position", offset, 10, true},
      {"position leaves 199 bytes", offset, 11, false},
      {"empty", {}, 0, false},
  };
  for (const Case& c : cases) {
    TMemoryStream s(c.bytes);
    s.SetPosition(c.start);
    TOggLoopTable t{};
    // A sentinel: a failed read must leave the table exactly as it was.
    t[5].At = 42;  // untouched without a header
    EXPECT_EQ(ReadAlphaOggHeader(s, t), c.present) << c.name;
    if (c.present) {
      // A found header consumes exactly 200 bytes. A failed read restores the position.
      EXPECT_EQ(s.Position(), c.start + 200) << c.name;
      EXPECT_FLOAT_EQ(t[0].JumpTo, 1.5f);
      EXPECT_FLOAT_EQ(t[0].At, 3.25f);
      EXPECT_EQ(t[0].MaxCount, 2);
      EXPECT_EQ(t[1].MaxCount, -1);
      EXPECT_EQ(t[5].At, 0) << "entries past the file's are zero";
    } else {
      EXPECT_EQ(s.Position(), c.start) << c.name;
      EXPECT_EQ(t[5].At, 42) << c.name;
    }
  }
}

TEST(MusicLoopHeader, FieldsOutsideTheirRangeAreMadeInert) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // A NaN JumpTo, an infinite At and a MaxCount of -7 each make their entry inert (MaxCount 0, At
  // 0). The valid fourth entry keeps its count of 3.
  Bytes h = vlfix::AlphaOggHeader({{nan, 1.0f, -1}, {0.5f, inf, -1}, {0.5f, 1.0f, -7}, {0.25f, 2.0f, 3}});
  TMemoryStream s(h);
  TOggLoopTable t{};
  ASSERT_TRUE(ReadAlphaOggHeader(s, t));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(t[i].MaxCount, 0) << i;
  EXPECT_EQ(t[0].At, 0);
  EXPECT_EQ(t[1].At, 0);
  EXPECT_EQ(t[3].MaxCount, 3);
}

// ---------------------------------------------------------------------------
// Decoding, loops and loop points
// ---------------------------------------------------------------------------

TEST_F(MusicStream, FreshStreamState) {
  // The constructor argument is the streaming buffer size in bytes. HalfSize is half of it, 44100.
  TOggData m(88200);
  EXPECT_FALSE(m.Opened());
  EXPECT_FALSE(m.Playing());
  EXPECT_DOUBLE_EQ(m.GetVolume(), 1.0);
  EXPECT_DOUBLE_EQ(m.GetTargetVolume(), 1.0);
  EXPECT_EQ(m.MasterGain(), 255);
  EXPECT_EQ(m.SlotGain(), 255);
  EXPECT_EQ(m.HalfSize(), 44100u);
  for (const auto& e : m.LoopTable()) EXPECT_EQ(e.MaxCount, 0);
  // r starts at 1, so the expected 0 proves that Fill wrote it.
  int r = 1;
  auto s = FillChunk(m, &r);
  EXPECT_EQ(r, 0) << "a closed stream has nothing to mix";
  EXPECT_EQ(s, std::vector<int16_t>(s.size(), 0));
  EXPECT_EQ(m.TimeTell(), 0);
}

TEST_F(MusicStream, DecodesWholeFramesInOrderAtUnity) {
  TOggData m(88200);
  LoadFake(m, vlfix::FramePcm(30000));
  EXPECT_EQ(m.Channels(), 2);
  EXPECT_EQ(m.SampleRate(), 44100);
  EXPECT_FLOAT_EQ(m.TotalTime(), 30000.0f / 44100);
  m.SetVolume(kUnityVolume);
  m.Start(false);
  int r = 0;
  auto s = FillChunk(m, &r);
  EXPECT_EQ(r, kChunk);
  auto f = FramesOf(s, kChunkFrames);
  for (int i = 0; i < kChunkFrames; ++i) ASSERT_EQ(f[i], i);
  // After one chunk the decoder stands at 11025 / 44100 = 0.25 s.
  EXPECT_DOUBLE_EQ(m.TimeTell(), double(kChunkFrames) / 44100);
}

TEST_F(MusicStream, UnloopedEndZeroFillsStopsAndRewinds) {
  TOggData m(88200);
  LoadFake(m, vlfix::FramePcm(10000));
  m.SetVolume(kUnityVolume);
  m.Start(false);
  int r = 0;
  // 10000 frames make 40000 bytes. From sample 20000 (frame 10000) on, the chunk is zero-filled.
  auto s = FillChunk(m, &r);
  EXPECT_EQ(r, 40000);
  auto f = FramesOf(s, 10000);
  EXPECT_EQ(f.back(), 9999);
  EXPECT_TRUE(std::all_of(s.begin() + 20000, s.end(), [](int16_t x) { return x == 0; }));
  EXPECT_FALSE(m.Playing());
  EXPECT_EQ(m.TimeTell(), 0) << "the stream is back at its start";
  FillChunk(m, &r);
  EXPECT_EQ(r, 0) << "the next fill has nothing";
}

TEST_F(MusicStream, LoopedStreamRestartsWithoutAGap) {
  TOggData m(88200);
  LoadFake(m, vlfix::FramePcm(10000));
  m.SetVolume(kUnityVolume);
  m.Start(true);
  int r = 0;
  auto f = FramesOf(FillChunk(m, &r), kChunkFrames);
  EXPECT_EQ(r, kChunk);
  // With looping, frame 10000 of the output is frame 0 of the data again.
  for (int i = 0; i < kChunkFrames; ++i) ASSERT_EQ(f[i], i % 10000) << i;
  EXPECT_TRUE(m.Playing());
}

TEST_F(MusicStream, DataWithoutSamplesEndsInsteadOfSpinning) {
  // Empty looped data could restart forever. The read count below 10 shows the stream ends,
  // whether or not the fake can seek.
  for (bool seekable : {true, false}) {
    vlfix::FakeDecoderSetSeekable(seekable);
    TOggData m(88200);
    LoadFake(m, {});
    m.Start(true);
    int r = 1;
    auto s = FillChunk(m, &r);
    EXPECT_EQ(r, 0) << seekable;
    EXPECT_FALSE(m.Playing()) << seekable;
    EXPECT_LT(vlfix::FakeDecoderReads(), 10) << "no endless restarts";
    vlfix::FakeDecoderReset();
  }
}

TEST_F(MusicStream, LoopPointWithMaxCountTwoJumpsTwiceThenPlaysOn) {
  TOggData m(88200);
  // 2 s of frames; at 0.9 s jump back to 0.5 s, twice.
  const std::vector<AoLoop> loops = {{0.5f, 0.9f, 2}};
  LoadFake(m, vlfix::FramePcm(88200), 2, 44100, &loops);
  m.SetVolume(kUnityVolume);
  m.Start(false);

  std::vector<int> expected;
  auto run = [&](int from, int to) {
    for (int i = from; i < to; ++i) expected.push_back(i);
  };
  // at = round(0.9 * 44100) = 39690 and jump = 0.5 * 44100 = 22050. The expected frames total
  // 39690 + 17640 + 66150 = 123480.
  const int at = int(0.9f * 44100 + 0.5f), jump = 22050;
  run(0, at);        // first pass, then jump 1
  run(jump, at);     // jump 2
  run(jump, 88200);  // the counter is spent: on to the end

  std::vector<int> got;
  std::vector<int> counters;
  // The stream is not looped, so it stops at the data's end. The guard of 100 chunks only bounds a
  // failure.
  for (int guard = 0; guard < 100 && m.Playing(); ++guard) {
    int r = 0;
    auto s = FillChunk(m, &r);
    ASSERT_GE(r, 0);
    // The last chunk is short, and r / 4 is the number of frames in it.
    auto f = FramesOf(s, size_t(r) / 4);
    got.insert(got.end(), f.begin(), f.end());
    counters.push_back(m.LoopCounter(0));
  }
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_EQ(got, expected);
  // The counter counts the jumps and returns to 0 once playback is past At.
  EXPECT_EQ(*std::max_element(counters.begin(), counters.end()), 2);
  EXPECT_EQ(counters.back(), 0);
}

TEST_F(MusicStream, LoopPointAtTheStartOfAChunkJumpsAtOnce) {
  TOggData m(88200);
  const std::vector<AoLoop> loops = {{0.0f, 0.5f, 1}};
  LoadFake(m, vlfix::FramePcm(44100), 2, 44100, &loops);
  m.SetVolume(kUnityVolume);
  // Seeking to 0.5 s puts playback exactly on At, frame 22050. The jump happens before any frame
  // is produced, so the chunk holds frames 0 to 11024.
  m.SeekTime(0.5);
  m.Start(true);
  int r = 0;
  auto f = FramesOf(FillChunk(m, &r), kChunkFrames);
  EXPECT_EQ(r, kChunk);
  EXPECT_EQ(f[0], 0) << "h = 0: the whole chunk comes from the jump target";
  EXPECT_EQ(f[kChunkFrames - 1], kChunkFrames - 1);
  EXPECT_EQ(m.LoopCounter(0), 1);
}

TEST_F(MusicStream, TwoLoopPointsInOneChunkStayInsideTheBuffer) {
  TOggData m(88200);
  // Both loop points are endless: at 0.1 s (frame 4410) and at 0.2 s (frame 8820), each jumping to
  // 0.
  const std::vector<AoLoop> loops = {{0.0f, 0.1f, -1}, {0.0f, 0.2f, -1}};
  LoadFake(m, vlfix::FramePcm(44100), 2, 44100, &loops);
  m.SetVolume(kUnityVolume);
  m.Start(true);
  // The chunk sits in a larger block whose tail must survive.
  std::vector<int16_t> block(kChunk / 2 + 512, 0x5A5A);
  int r = m.Fill(block.data(), kChunk);
  EXPECT_EQ(r, kChunk);
  for (size_t i = kChunk / 2; i < block.size(); ++i) ASSERT_EQ(block[i], 0x5A5A) << "written past the chunk at " << i;
  auto f = FramesOf(block, kChunkFrames);
  EXPECT_EQ(f[4409], 4409);
  EXPECT_EQ(f[4410], 0) << "the first loop point jumps";
  // After the jump at 4410, the remaining 6615 frames run from 0 to 6614. The 0.2 s point is never
  // reached inside this chunk.
  EXPECT_EQ(f[kChunkFrames - 1], kChunkFrames - 1 - 4410);
}

TEST_F(MusicStream, ADataEndBeforeTheLoopPointStopsWithoutJumping) {
  TOggData m(88200);
  const std::vector<AoLoop> loops = {{0.0f, 0.2f, -1}};
  // 4000 frames end before At (0.2 s is frame 8820). Only 16000 bytes come out, and the stream
  // stops without jumping.
  LoadFake(m, vlfix::FramePcm(4000), 2, 44100, &loops);
  m.SetVolume(kUnityVolume);
  m.Start(false);
  int r = 0;
  auto s = FillChunk(m, &r);
  EXPECT_EQ(r, 16000);
  EXPECT_FALSE(m.Playing());
  EXPECT_TRUE(std::all_of(s.begin() + 8000, s.end(), [](int16_t x) { return x == 0; }));
}

TEST_F(MusicStream, LoadingWithoutAHeaderClearsTheLoopTable) {
  TOggData m(88200);
  const std::vector<AoLoop> loops = {{0.0f, 0.1f, -1}};
  LoadFake(m, vlfix::FramePcm(44100), 2, 44100, &loops);
  EXPECT_EQ(m.LoopTable()[0].MaxCount, -1);
  // Reloading a file without a header resets MaxCount to 0. Frame 5000 lies past the old 0.1 s
  // point (4410), so its playing on proves that point is gone.
  LoadFake(m, vlfix::FramePcm(44100));
  EXPECT_EQ(m.LoopTable()[0].MaxCount, 0);
  m.SetVolume(kUnityVolume);
  m.Start(false);
  auto f = FramesOf(FillChunk(m), kChunkFrames);
  EXPECT_EQ(f[5000], 5000) << "the old file's loop point does not fire";
}

// ---------------------------------------------------------------------------
// Formats and failures
// ---------------------------------------------------------------------------

TEST_F(MusicStream, MonoBecomesStereoAndOtherRatesPlaySilence) {
  {
    TOggData m(88200);
    std::vector<int16_t> mono(20000);
    // The values stay below 5000, so at unity volume each mono sample comes out unchanged on both
    // channels.
    for (int i = 0; i < 20000; ++i) mono[i] = int16_t(i % 5000);
    LoadFake(m, mono, 1);
    m.SetVolume(kUnityVolume);
    m.Start(false);
    int r = 0;
    auto s = FillChunk(m, &r);
    EXPECT_EQ(r, kChunk);
    for (int i = 0; i < kChunkFrames; ++i) {
      ASSERT_EQ(s[2 * i], i % 5000);
      ASSERT_EQ(s[2 * i + 1], i % 5000);
    }
  }
  // These sample rates load but are refused at the first fill: the result is negative, the chunk
  // is silent and the stream stops.
  for (int rate : {22050, 22100, 48000}) {
    TOggData m(88200);
    LoadFake(m, vlfix::FramePcm(20000), 2, rate);
    m.Start(true);
    int r = 0;
    auto s = FillChunk(m, &r);
    EXPECT_LT(r, 0) << rate;
    EXPECT_EQ(s, std::vector<int16_t>(s.size(), 0)) << rate;
    EXPECT_FALSE(m.Playing()) << rate;
  }
}

TEST_F(MusicStream, DecodeErrorRewindsAndStops) {
  TOggData m(88200);
  // The first chunk, frames 0 to 11024, decodes cleanly. The second reaches frame 15000 and fails:
  // the whole chunk comes back silent, the stream is rewound and stopped, and its loop counter is
  // cleared.
  LoadFake(m, vlfix::FramePcm(44100), 2, 44100, nullptr, /*errorFrame=*/15000);
  m.SetVolume(kUnityVolume);
  m.Start(true);
  int r = 0;
  FillChunk(m, &r);
  EXPECT_EQ(r, kChunk);
  auto s = FillChunk(m, &r);
  EXPECT_LT(r, 0);
  EXPECT_FALSE(m.Playing());
  EXPECT_EQ(s, std::vector<int16_t>(s.size(), 0));
  EXPECT_EQ(m.TimeTell(), 0);
  EXPECT_EQ(m.LoopCounter(0), 0);
}

TEST_F(MusicStream, RefusedDataRaisesAndLeavesTheStreamReset) {
  TOggData m(88200);
  LoadFake(m, vlfix::FramePcm(1000));
  // The count before the failing load lets the check below attribute exactly one release to it.
  const int closedBefore = vlfix::FakeDecoderClosedSources();
  try {
    m.LoadFromStream(StreamOf(vlfix::NoiseBytes(300)));
    FAIL() << "no error raised";
  } catch (const EOggError& e) {
    // "ファイルの読み込みに失敗"
    EXPECT_STREQ(e.what(), "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcc\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82\xc9\x8e\xb8\x94\x73");
  }
  EXPECT_FALSE(m.Opened());
  EXPECT_EQ(vlfix::FakeDecoderOpenStates(), 0);
  EXPECT_EQ(vlfix::FakeDecoderClosedSources(), closedBefore + 1) << "the earlier file was released by the reset";
  // A null stream is refused with false instead of raising.
  EXPECT_FALSE(m.LoadFromStream(nullptr));

  // With the library unbound, even valid data raises.
  FreeVorbisDLL();
  EXPECT_THROW(m.LoadFromStream(StreamOf(vlfix::FakeDecoderData(vlfix::FramePcm(10), 2, 44100))), EOggError)
      << "without a binding every file is refused";
}

TEST_F(MusicStream, MissingFileKeepsTheMusicItHad) {
  vlfix::TempDir dir("vl-music");
  TOggData m(88200);
  vlfix::WriteFileBytes(dir.File("bgm/One.AO"), vlfix::FakeDecoderData(vlfix::FramePcm(20000), 2, 44100));
  ASSERT_TRUE(m.LoadFromFile(dir.File("BGM/one.ao"))) << "names are matched without regard to case";
  // The missing file returns false. The file loaded before stays open with its 20000 frames and
  // still fills a whole chunk.
  EXPECT_FALSE(m.LoadFromFile(dir.File("bgm/Two.AO")));
  EXPECT_TRUE(m.Opened());
  EXPECT_FLOAT_EQ(m.TotalTime(), 20000.0f / 44100);
  m.Start(false);
  int r = 0;
  FillChunk(m, &r);
  EXPECT_EQ(r, kChunk);
}

TEST_F(MusicStream, ResetAndDestructionReleaseTheFile) {
  {
    TOggData m(88200);
    LoadFake(m, vlfix::FramePcm(100));
    // OpenStates counts live decoder states and ClosedSources counts released sources. Reset must
    // bring the first to 0 and add 1 to the second.
    EXPECT_EQ(vlfix::FakeDecoderOpenStates(), 1);
    m.Reset();
    EXPECT_EQ(vlfix::FakeDecoderOpenStates(), 0);
    EXPECT_EQ(vlfix::FakeDecoderClosedSources(), 1);
    LoadFake(m, vlfix::FramePcm(100));
  }
  EXPECT_EQ(vlfix::FakeDecoderOpenStates(), 0);
  // The destructor released the second load, so two sources have been closed in all.
  EXPECT_EQ(vlfix::FakeDecoderClosedSources(), 2);
}

// ---------------------------------------------------------------------------
// Scaling and fades
// ---------------------------------------------------------------------------

TEST_F(MusicStream, VolumeAndGainsScaleInFixedPoint) {
  // Each out is in times the case's factor over 256, truncated toward zero. For example 25600 *
  // 254 / 256 = 25400, -1001 * 254 / 256 = -993.18 becomes -993, and 1000 * 127 / 256 = 496.
  struct Case {
    const char* name;
    double volume, master, slot;
    int16_t in;
    int16_t out;
  } cases[] = {
      {"defaults: v = 254", 1.0, 1.0, 1.0, 25600, 25400},
      {"negative truncates toward zero", 1.0, 1.0, 1.0, -1001, -993},
      {"volume 2.0: v = 508", 2.0, 1.0, 1.0, 100, 198},
      {"volume 2.0 clamps high", 2.0, 1.0, 1.0, 20000, 32766},
      {"volume 2.0 clamps low", 2.0, 1.0, 1.0, -20000, -32766},
      {"volume above 2 is 2", 7.0, 1.0, 1.0, 100, 198},
      {"master 0.5 -> 128, g = 127", 1.0, 0.5, 1.0, 1000, 496},
      {"slot 0.7 -> 178, g = 177", 1.0, 1.0, 0.7, 1000, 691},
      {"gain 0", 1.0, 0.0, 1.0, 30000, 0},
      {"negative volume is 0", -1.0, 1.0, 1.0, 30000, 0},
  };
  for (const Case& c : cases) {
    TOggData m(88200);
    LoadFake(m, Constant(20000, c.in, c.in));
    m.SetVolume(c.volume);
    m.SetMasterGain(c.master);
    m.SetSlotGain(c.slot);
    m.Start(false);
    auto s = FillChunk(m);
    // A volume of 0 stops the stream before it decodes.
    int16_t expect = c.out;
    EXPECT_EQ(s[0], expect) << c.name;
    EXPECT_EQ(s[kChunk / 2 - 1], expect) << c.name;
  }
}

TEST_F(MusicStream, GainsRoundHalvesToEven) {
  TOggData m(1024);
  struct {
    double gain;
    int stored;
  } cases[] = {{1.0, 255}, {0.5, 128}, {0.7, 178}, {0.1, 26}, {0.0, 0}, {1.5, 255}, {-0.2, 0}};
  for (auto c : cases) {
    m.SetMasterGain(c.gain);
    m.SetSlotGain(c.gain);
    EXPECT_EQ(m.MasterGain(), c.stored) << c.gain;
    EXPECT_EQ(m.SlotGain(), c.stored) << c.gain;
  }
  // 0.5 * 255 = 127.5 and 1.5 / 255 ... : an exact half rounds to even.
  m.SetMasterGain(127.5 / 255.0);
  EXPECT_EQ(m.MasterGain(), 128);
  m.SetMasterGain(126.5 / 255.0);
  EXPECT_EQ(m.MasterGain(), 126);
}

TEST_F(MusicStream, FadeToSilenceReachesZeroAfter22050FramesThenStops) {
  TOggData m(88200);
  LoadFake(m, Constant(88200, 16384, -16384), 2, 44100);
  m.Start(true);
  m.FadeVolume(0.0, 0.5);
  EXPECT_DOUBLE_EQ(m.GetTargetVolume(), 0.0);
  std::vector<int16_t> all;
  // Two fills cover 2 * 11025 = 22050 frames, exactly the 0.5 s fade length. The step is 722534400
  // / 22050 = 32768.
  for (int i = 0; i < 2; ++i) {
    auto s = FillChunk(m);
    all.insert(all.end(), s.begin(), s.end());
  }
  // Frame k (1-based) is scaled at current = 722534400 - 32768 k.
  for (int k = 1; k <= 22050; ++k) {
    // For frame 1: 722501632 / 2822400 = 255, 255 * 254 / 256 = 253, and 16384 * 253 / 256 =
    // 16192.
    int64_t cur = 722534400 - int64_t(32768) * k;
    int64_t v = ((cur / 2822400) * 254) / 256;
    ASSERT_EQ(all[2 * (k - 1)], int16_t((16384 * v) / 256)) << "frame " << k;
    ASSERT_EQ(all[2 * (k - 1) + 1], int16_t((-16384 * v) / 256)) << "frame " << k;
  }
  EXPECT_EQ(all[2 * 22049], 0);
  EXPECT_DOUBLE_EQ(m.GetVolume(), 0.0);
  EXPECT_TRUE(m.Playing());
  // r starts at 1, so the 0 shows the fill reported that there was nothing to mix.
  int r = 1;
  FillChunk(m, &r);
  EXPECT_EQ(r, 0);
  EXPECT_FALSE(m.Playing()) << "a finished fade to silence stops the stream at its next fill";
}

TEST_F(MusicStream, FadeInStepsPerFrameAndSettlesOnTheTarget) {
  TOggData m(88200);
  LoadFake(m, Constant(88200, 10000, 10000));
  m.SetVolume(0.0);
  m.FadeVolume(1.0, 0.1);  // step = Trunc(722534400 / 4410) = 163840
  m.Start(true);
  auto s = FillChunk(m);
  // 163840 / 2822400 is 0, so the first frame of the fade-in is silent.
  EXPECT_EQ(s[0], int16_t(((163840 / 2822400) * 254 / 256) * 10000 / 256));
  // After 4410 frames the volume sits at the target: v = 254.
  EXPECT_EQ(s[2 * 5000], 9921);
  EXPECT_DOUBLE_EQ(m.GetVolume(), 1.0);
  // A fade shorter than 0.01 s is immediate.
  m.FadeVolume(0.5, 0.005);
  EXPECT_DOUBLE_EQ(m.GetVolume(), 0.5);
}

TEST_F(MusicStream, EstimatedTimeFollowsTheLastFill) {
  uint32_t now = 100000;
  // The fake clock counts milliseconds. Its sleep advances the same counter, so elapsed time is
  // exactly what the test adds.
  plat::time::SetClockForTesting([&] { return now; }, [&](uint32_t ms) { now += ms; });
  TOggData m(88200);
  LoadFake(m, vlfix::FramePcm(88200));
  EXPECT_DOUBLE_EQ(m.EstimatedTime(), 0.0) << "never filled: the decoder time";
  m.Start(false);
  FillChunk(m);
  // The estimate is the decoder time minus the 0.5 s buffer, plus the time since the last fill,
  // capped at 0.5 s. After 200 ms that is 0.5 - 0.5 + 0.2 = 0.2.
  FillChunk(m);  // decoder at 0.5 s
  EXPECT_NEAR(m.EstimatedTime(), 0.0, 1e-9) << "just filled: half a second is still in the buffer";
  now += 200;
  EXPECT_NEAR(m.EstimatedTime(), 0.2, 1e-9);
  now += 2000;
  EXPECT_NEAR(m.EstimatedTime(), 0.5, 1e-9) << "at most the buffer's length is added back";
  m.Rewind();
  EXPECT_DOUBLE_EQ(m.EstimatedTime(), 0.0);
  // 88200 frames at 44100 Hz make a 2.0 s total, so the seek to 99 s stops there.
  m.SeekTime(99.0);
  EXPECT_FLOAT_EQ(float(m.TimeTell()), 2.0f) << "seeks clamp to the total time";
}

// ---------------------------------------------------------------------------
// The real decoder
// ---------------------------------------------------------------------------

class MusicStreamReal : public ::testing::Test {
 protected:
  // These cases need the system's decoder library and fail in SetUp if it cannot be loaded.
  void SetUp() override { ASSERT_TRUE(LoadVorbisDLL(kVorbisLibraryName)); }
  void TearDown() override { FreeVorbisDLL(); }

  // Total bytes produced until the stream stops (bounded).
  static int64_t PlayOut(TOggData& m, std::vector<int16_t>* out = nullptr) {
    int64_t total = 0;
    // A guard of 400 chunks (100 s) bounds a stream that never stops. Only the r / 2 samples
    // actually produced are kept.
    for (int guard = 0; guard < 400 && m.Playing(); ++guard) {
      std::vector<int16_t> s(kChunk / 2);
      int r = m.Fill(s.data(), kChunk);
      if (r <= 0) break;
      total += r;
      if (out) out->insert(out->end(), s.begin(), s.begin() + r / 2);
    }
    return total;
  }
};

TEST_F(MusicStreamReal, KnownLengthWithAndWithoutHeaderDecodesAlike) {
  vlfix::TempDir dir("vl-music");
  const auto pcm = vlfix::SinePcm(44100, 2, 330, 9000);
  // One second is 44100 frames, or 176400 bytes. The headed file's 200-byte header is skipped
  // before decoding, so both files give the same samples.
  vlfix::WriteAo(dir.File("plain.AO"), pcm, 2, 44100, {}, false);
  vlfix::WriteAo(dir.File("header.AO"), pcm, 2, 44100, {}, true);

  std::vector<int16_t> a, b;
  TOggData m(88200);
  ASSERT_TRUE(m.LoadFromFile(dir.File("plain.AO")));
  EXPECT_FLOAT_EQ(m.TotalTime(), 1.0f);
  m.Start(false);
  EXPECT_EQ(PlayOut(m, &a), 176400);
  EXPECT_FALSE(m.Playing());

  ASSERT_TRUE(m.LoadFromFile(dir.File("header.AO")));
  m.Start(false);
  EXPECT_EQ(PlayOut(m, &b), 176400);
  EXPECT_EQ(a, b);
}

TEST_F(MusicStreamReal, LoopPointLengthensThePlayByTheJump) {
  vlfix::TempDir dir("vl-music");
  vlfix::WriteAo(dir.File("loop.AO"), vlfix::SinePcm(44100, 2, 330, 9000), 2, 44100, {{0.25f, 0.5f, 1}});
  // 22050 frames, then 33075 frames, make 55125 frames, or 220500 bytes.
  TOggData m(88200);
  ASSERT_TRUE(m.LoadFromFile(dir.File("loop.AO")));
  m.Start(false);
  // 0 .. 0.5 s, then 0.25 s .. 1 s once.
  EXPECT_EQ(PlayOut(m), (22050 + 33075) * 4);
}

TEST_F(MusicStreamReal, LoopedRealStreamFillsEveryChunk) {
  TOggData m(88200);
  // 5000 frames are shorter than a chunk's 11025, so each looped fill wraps at least once and must
  // still return a full 44100 bytes.
  ASSERT_TRUE(m.LoadFromStream(StreamOf(vlfix::EncodeOggVorbis(vlfix::SinePcm(5000, 2, 330, 9000), 2, 44100))));
  m.Start(true);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m.FillNextHalf(), kChunk) << i;
  EXPECT_TRUE(m.Playing());
}

TEST_F(MusicStreamReal, MonoIsDuplicatedAndHalfRateIsSilent) {
  TOggData m(88200);
  ASSERT_TRUE(m.LoadFromStream(StreamOf(vlfix::EncodeOggVorbis(vlfix::SinePcm(22050, 1, 330, 9000), 1, 44100))));
  EXPECT_EQ(m.Channels(), 1);
  m.Start(false);
  std::vector<int16_t> out;
  // 22050 mono frames come out as 22050 stereo frames, or 88200 bytes, with left equal to right in
  // each.
  EXPECT_EQ(PlayOut(m, &out), 22050 * 4);
  for (size_t i = 0; i + 1 < out.size(); i += 2) ASSERT_EQ(out[i], out[i + 1]);

  ASSERT_TRUE(m.LoadFromStream(StreamOf(vlfix::EncodeOggVorbis(vlfix::SinePcm(22050, 2, 330, 9000), 2, 22050))));
  EXPECT_EQ(m.SampleRate(), 22050);
  m.Start(true);
  EXPECT_LT(m.FillNextHalf(), 0);
  EXPECT_FALSE(m.Playing());
}

TEST_F(MusicStreamReal, EmptyStreamLoopedEnds) {
  TOggData m(88200);
  // Encoded data with no samples, looped, must give 0 and stop instead of restarting.
  ASSERT_TRUE(m.LoadFromStream(StreamOf(vlfix::EncodeOggVorbis({}, 2, 44100))));
  m.Start(true);
  EXPECT_EQ(m.FillNextHalf(), 0);
  EXPECT_FALSE(m.Playing());
}

// ---------------------------------------------------------------------------
// Fills on the streaming thread against the main thread
// ---------------------------------------------------------------------------

TEST_F(MusicStream, MainThreadChangesWaitForARunningFill) {
  TOggData m(88200);
  LoadFake(m, Constant(88200, 10000, 10000));
  m.Start(true);
  int result = 0;
  std::vector<int16_t> s(kChunk / 2);
  {
    // The gate holds the filler inside a decoder read. The fade and the reset are issued while the
    // chunk is half done.
    ReadGate gate;
    std::thread filler([&] { result = m.Fill(s.data(), kChunk); });
    gate.WaitEntered();
    // A fade and a reset issued mid-fill must not tear the chunk.
    auto fade = std::async(std::launch::async, [&] { m.FadeVolume(0.0, 0.0); });
    auto reset = std::async(std::launch::async, [&] { m.Reset(); });
    EXPECT_EQ(fade.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // A zero timeout is enough here, because the 50 ms wait on the fade has already passed.
    EXPECT_EQ(reset.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    gate.Open();
    filler.join();
    fade.get();
    reset.get();
  }
  // The fill finished with volume 1: 10000 * 254 / 256 = 9921 at both ends. Only after it did the
  // waiting reset close the stream.
  EXPECT_EQ(result, kChunk);
  // The whole chunk was decoded and scaled with the state it started with.
  EXPECT_EQ(s.front(), 9921);
  EXPECT_EQ(s.back(), 9921);
  EXPECT_FALSE(m.Opened());
}

TEST_F(MusicStream, StressFillsAgainstLoadsStartsAndFades) {
  TOggData m(88200);
  // Capping each fake read at 1024 bytes splits every fill into many reads, widening the window in
  // which main-thread calls can land mid-fill.
  vlfix::FakeDecoderSetMaxRead(1024);
  std::atomic<bool> stop{false};
  std::atomic<int> fills{0};
  std::thread filler([&] {
    while (!stop) {
      int r = m.FillNextHalf();
      EXPECT_LE(r, kChunk);
      ++fills;
    }
  });
  const Bytes a = vlfix::FakeDecoderData(vlfix::FramePcm(30000), 2, 44100);
  // b is 5000 constant frames with an endless loop point at 0.05 s. That gives the filler loop
  // jumps as well as a's plain decoding.
  const Bytes b = vlfix::MakeAo(vlfix::FakeDecoderData(Constant(5000, 7, 7), 2, 44100), {{0.0f, 0.05f, -1}});
  for (int i = 0; i < 300; ++i) {
    // Each round varies the state: looped unless i % 3 is 0, fade targets 0 to 2 over 0 to 0.3 s,
    // master gain 0 to 1.0, plus occasional rewinds and resets.
    ASSERT_TRUE(m.LoadFromStream(StreamOf(i % 2 ? a : b)));
    m.Start(i % 3 != 0);
    m.FadeVolume((i % 5) * 0.5, (i % 4) * 0.1);
    m.SetMasterGain((i % 11) / 10.0);
    if (i % 7 == 0) m.Rewind();
    if (i % 13 == 0) m.Reset();
    (void)m.EstimatedTime();
  }
  stop = true;
  filler.join();
  EXPECT_GT(fills.load(), 0);
  // After the final reset no decoder state may remain open.
  m.Reset();
  EXPECT_EQ(vlfix::FakeDecoderOpenStates(), 0);
}

}  // namespace
