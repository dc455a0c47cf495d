// The WAV reader on a table of well-formed and broken files, and what the
// component makes of them: a buffer holding exactly the data, or no buffer
// and one log line naming the file and the fault.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/audio/Sound.h"
#include "sound_test_util.h"
#include "tools/fixtures/Wave.h"

using namespace soundtest;
using plat::audio::WaveFormat;
using vlfix::Bytes;
using vlfix::RiffChunk;
using vlfix::WaveSpec;

namespace {

const WaveSpec kMono16{22050, 1, 16};
const WaveSpec kStereo8{11025, 2, 8};

Bytes Pcm(size_t n, uint8_t seed = 1) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7);
  return b;
}

struct Case {
  const char* name;
  Bytes file;
  TWaveParseError expect;
  WaveSpec spec{};       // expected format when well-formed
  size_t dataOffset = 0;  // expected position of the data in the file
  size_t dataSize = 0;
};

std::vector<Case> Cases() {
  std::vector<Case> c;
  const Bytes pcm = Pcm(40);
  const Bytes odd = Pcm(41);

  // Well-formed.
  c.push_back({"mono16", vlfix::MakeWave(kMono16, pcm), TWaveParseError::None, kMono16, 44, 40});
  c.push_back({"stereo8", vlfix::MakeWave(kStereo8, pcm), TWaveParseError::None, kStereo8, 44, 40});
  {
    RiffChunk ch[] = {{"fmt ", vlfix::FmtPayload(kMono16, 1, 2)}, {"data", pcm}};
    c.push_back({"fmt18", vlfix::BuildRiff(ch), TWaveParseError::None, kMono16, 46, 40});
  }
  {
    // A long 'fmt ' chunk (extensible PCM): read only as far as the record goes.
    RiffChunk ch[] = {{"fmt ", vlfix::ExtensibleFmtPayload(kMono16, true)}, {"data", pcm}};
    c.push_back({"extensible-pcm", vlfix::BuildRiff(ch), TWaveParseError::None, kMono16, 68, 40});
  }
  {
    RiffChunk ch[] = {{"data", pcm}, {"fmt ", vlfix::FmtPayload(kMono16)}};
    c.push_back({"data-before-fmt", vlfix::BuildRiff(ch), TWaveParseError::None, kMono16, 20, 40});
  }
  {
    // An odd-sized chunk is followed by its pad byte.
    RiffChunk ch[] = {{"fmt ", vlfix::FmtPayload(kMono16)}, {"LIST", Pcm(3)}, {"data", odd}};
    c.push_back({"odd-chunk-padded", vlfix::BuildRiff(ch), TWaveParseError::None, kMono16, 56, 41});
  }
  {
    // A RIFF size beyond the end of the file is tolerated: the chunks inside are whole.
    RiffChunk ch[] = {{"fmt ", vlfix::FmtPayload(kMono16)}, {"data", pcm}};
    c.push_back({"riff-size-too-large", vlfix::BuildRiff(ch, "WAVE", 100000), TWaveParseError::None, kMono16, 44,
                 40});
  }
  {
    Bytes f = vlfix::MakeWave(kMono16, pcm);
    f.insert(f.end(), 13, 0xEE);  // trailing junk outside the RIFF chunk
    c.push_back({"trailing-junk", f, TWaveParseError::None, kMono16, 44, 40});
  }

  // Broken.
  c.push_back({"empty", Bytes{}, TWaveParseError::NotWave});
  c.push_back({"short", vlfix::ToBytes("RIFF\x04\0\0\0WAV"), TWaveParseError::NotWave});
  {
    RiffChunk ch[] = {{"fmt ", vlfix::FmtPayload(kMono16)}, {"data", pcm}};
    c.push_back({"rifx", vlfix::BuildRiff(ch, "WAVE", std::nullopt, "RIFX"), TWaveParseError::NotWave});
    c.push_back({"avi", vlfix::BuildRiff(ch, "AVI "), TWaveParseError::NotWave});
    c.push_back({"riff-size-2", vlfix::BuildRiff(ch, "WAVE", 2), TWaveParseError::NotWave});
  }
  {
    RiffChunk ch[] = {{"data", pcm}};
    c.push_back({"no-fmt", vlfix::BuildRiff(ch), TWaveParseError::NoFmt});
  }
  {
    RiffChunk ch[] = {{"fmt ", Bytes(14, 1)}, {"data", pcm}};
    c.push_back({"fmt-too-short", vlfix::BuildRiff(ch), TWaveParseError::BadFmt});
  }
  {
    RiffChunk ch[] = {{"fmt ", vlfix::FmtPayload(kMono16), 0xFFFFFFF0u}};
    c.push_back({"fmt-past-end", vlfix::BuildRiff(ch), TWaveParseError::BadFmt});
  }
  {
    // The RIFF chunk ends inside 'fmt ': the chunk does not fit in its parent.
    RiffChunk ch[] = {{"fmt ", vlfix::FmtPayload(kMono16)}, {"data", pcm}};
    c.push_back({"riff-ends-in-fmt", vlfix::BuildRiff(ch, "WAVE", 4 + 8 + 10), TWaveParseError::BadFmt});
  }
  {
    RiffChunk ch[] = {{"fmt ", vlfix::FmtPayload(kMono16)}};
    c.push_back({"no-data", vlfix::BuildRiff(ch), TWaveParseError::NoData});
  }
  {
    RiffChunk ch[] = {{"fmt ", vlfix::FmtPayload(kMono16)}, {"data", pcm, 41}};
    c.push_back({"data-one-past-end", vlfix::BuildRiff(ch), TWaveParseError::BadData});
  }
  {
    RiffChunk ch[] = {{"fmt ", vlfix::FmtPayload(kMono16)}, {"data", pcm, 0xFFFFFFFFu}};
    c.push_back({"data-size-max", vlfix::BuildRiff(ch), TWaveParseError::BadData});
  }
  {
    // An unknown chunk whose size runs past the end hides everything behind it.
    RiffChunk ch[] = {{"junk", Pcm(4), 0xFFFFFFF8u}, {"fmt ", vlfix::FmtPayload(kMono16)}, {"data", pcm}};
    c.push_back({"huge-chunk-first", vlfix::BuildRiff(ch), TWaveParseError::NoFmt});
  }
  {
    // An odd chunk written without its pad byte throws the walk off.
    RiffChunk ch[] = {{"fmt ", vlfix::FmtPayload(kMono16)}, {"LIST", Pcm(3), std::nullopt, false}, {"data", pcm}};
    c.push_back({"odd-chunk-unpadded", vlfix::BuildRiff(ch), TWaveParseError::NoData});
  }
  return c;
}

}  // namespace

TEST(SoundWavParse, TableOfFiles) {
  for (const Case& k : Cases()) {
    SCOPED_TRACE(k.name);
    TParsedWave w;
    TWaveParseError e = VocrinParseWave(k.file.data(), k.file.size(), w);
    EXPECT_EQ(int(e), int(k.expect));
    if (k.expect != TWaveParseError::None) {
      EXPECT_EQ(w.Data, nullptr);
      EXPECT_EQ(w.DataSize, 0u);
      continue;
    }
    EXPECT_EQ(w.Format.FormatTag, plat::audio::WAVE_FORMAT_PCM);
    EXPECT_EQ(w.Format.Channels, k.spec.Channels);
    EXPECT_EQ(w.Format.SamplesPerSec, k.spec.Rate);
    EXPECT_EQ(w.Format.BitsPerSample, k.spec.Bits);
    EXPECT_EQ(w.Format.BlockAlign, k.spec.BlockAlign());
    EXPECT_EQ(w.Format.ExtraSize, 0);
    EXPECT_EQ(w.Data, k.file.data() + k.dataOffset);
    EXPECT_EQ(w.DataSize, k.dataSize);
  }
}

TEST(SoundWavParse, ExtensibleFloatKeepsItsTagAndIsNotPlayable) {
  RiffChunk ch[] = {{"fmt ", vlfix::ExtensibleFmtPayload(kMono16, false)}, {"data", Pcm(8)}};
  Bytes f = vlfix::BuildRiff(ch);
  TParsedWave w;
  ASSERT_EQ(int(VocrinParseWave(f.data(), f.size(), w)), int(TWaveParseError::None));
  EXPECT_EQ(w.Format.FormatTag, 0xFFFE);
  EXPECT_FALSE(plat::audio::IsPlayableFormat(w.Format));
}

TEST(SoundWavParse, EveryTruncationOfAGoodFileIsRefusedWithoutReadingPastIt) {
  Bytes f = vlfix::MakeWave(kStereo8, Pcm(64));
  for (size_t n = 0; n < f.size(); ++n) {
    // A copy of exactly n bytes, so that a read past the end is caught by
    // the sanitizers of the fuzz build.
    std::vector<uint8_t> cut(f.begin(), f.begin() + long(n));
    TParsedWave w;
    EXPECT_NE(int(VocrinParseWave(cut.data(), cut.size(), w)), int(TWaveParseError::None)) << n;
  }
}

// Loading through the component: the buffer holds the data; faults leave no
// buffer and write "<name><message>" to the log.
class SoundWavLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    VocrinDebugLogReset();
    vocrin = MakeVocrin(plat::audio::Backend::Null, 16, {vroDebugMessage});
  }
  void TearDown() override {
    vocrin.reset();
    VocrinDebugLogReset();
  }
  WorkFolder folder;
  std::unique_ptr<TVocrin> vocrin;
};

TEST_F(SoundWavLoad, GoodFileFillsTheBufferAndSetsItsRate) {
  Bytes pcm = Pcm(41);  // odd size: the last partial frame is kept in the buffer
  vlfix::WriteWave(folder.File("Tone.wav"), kMono16, pcm);
  // The name is matched without regard to case.
  auto w = TVocrinGenWave::CreateFromFile(vocrin.get(), "tone.WAV", false, false);
  ASSERT_NE(w->Buffer(), nullptr);
  EXPECT_EQ(w->Size(), 41u);
  EXPECT_EQ(w->Format().SamplesPerSec, 22050u);
  uint32_t hz = 0;
  ASSERT_EQ(w->Buffer()->GetFrequency(hz), plat::audio::DS_OK);
  EXPECT_EQ(hz, 22050u);
  uint32_t flags = 0, bytes = 0;
  w->Buffer()->GetCaps(flags, bytes);
  EXPECT_EQ(bytes, 41u);
  EXPECT_EQ(flags, plat::audio::DSBCAPS_CTRLVOLUME | plat::audio::DSBCAPS_CTRLPAN |
                       plat::audio::DSBCAPS_CTRLFREQUENCY | plat::audio::DSBCAPS_STICKYFOCUS);
  void *p1, *p2;
  uint32_t n1, n2;
  ASSERT_EQ(w->Buffer()->Lock(0, 0, &p1, &n1, &p2, &n2, plat::audio::DSBLOCK_ENTIREBUFFER), plat::audio::DS_OK);
  ASSERT_EQ(n1, 41u);
  EXPECT_EQ(std::memcmp(p1, pcm.data(), 41), 0);
  w->Buffer()->Unlock(p1, n1, p2, n2);
  EXPECT_FALSE(std::filesystem::exists("Vocrin_DebugLog.txt"));
}

TEST_F(SoundWavLoad, FaultsAreLoggedPerFileAndLeaveNoBuffer) {
  const Bytes pcm = Pcm(40);
  RiffChunk noData[] = {{"fmt ", vlfix::FmtPayload(kMono16)}};
  RiffChunk noFmt[] = {{"data", pcm}};
  RiffChunk shortFmt[] = {{"fmt ", Bytes(12, 0)}, {"data", pcm}};
  RiffChunk longData[] = {{"fmt ", vlfix::FmtPayload(kMono16)}, {"data", pcm, 400}};
  RiffChunk tiny[] = {{"fmt ", vlfix::FmtPayload(kMono16)}, {"data", Pcm(2)}};
  RiffChunk float32[] = {{"fmt ", vlfix::FmtPayload(WaveSpec{44100, 1, 32}, 3)}, {"data", pcm}};
  struct {
    const char* file;
    Bytes bytes;
    std::string message;
  } table[] = {
      {"a.wav", vlfix::ToBytes("not a wave file at all"), kNotWave},
      {"b.wav", vlfix::BuildRiff(noFmt), kNoFmt},
      {"c.wav", vlfix::BuildRiff(shortFmt), kBadFmt},
      {"d.wav", vlfix::BuildRiff(noData), kNoData},
      {"e.wav", vlfix::BuildRiff(longData), kBadData},
      // Structurally fine, but no buffer can hold it: the creation fails.
      {"f.wav", vlfix::BuildRiff(tiny), kCreateBuffer + "(Error Code(80070057))"},
      {"g.wav", vlfix::BuildRiff(float32), kCreateBuffer + "(Error Code(88780064))"},
  };
  for (auto& t : table) vlfix::WriteFileBytes(folder.File(t.file), t.bytes);
  for (auto& t : table) {
    auto w = TVocrinGenWave::CreateFromFile(vocrin.get(), t.file, false, false);
    EXPECT_EQ(w->Buffer(), nullptr) << t.file;
  }
  auto missing = TVocrinGenWave::CreateFromFile(vocrin.get(), "missing.wav", false, false);
  EXPECT_EQ(missing->Buffer(), nullptr);

  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), std::size(table) + 1);
  for (size_t i = 0; i < std::size(table); ++i) {
    char head[32];
    std::snprintf(head, sizeof head, "debug#%05d ... ", int(i + 1));
    std::string name = (i < 5) ? std::string(table[i].file) : std::string();
    EXPECT_EQ(lines[i], head + name + table[i].message) << table[i].file;
  }
  EXPECT_EQ(lines.back(), "debug#00008 ... missing.wav" + kNotFound);
}

TEST_F(SoundWavLoad, FromMemoryWithoutADeviceCreatesNoBuffer) {
  auto silent = std::make_unique<TVocrin>();
  silent->SetDebugOption({});
  // Never started: not Initialized, so nothing is read or parsed.
  Bytes good = vlfix::MakeWave(kMono16, Pcm(40));
  auto w = TVocrinWaveData::CreateFromMemory(silent.get(), "x", good.data(), good.size(), false);
  EXPECT_EQ(w->Buffer(), nullptr);
  auto f = TVocrinGenWave::CreateFromFile(silent.get(), "nothing-here.wav", false, false);
  EXPECT_EQ(f->Buffer(), nullptr);
  EXPECT_FALSE(std::filesystem::exists("Vocrin_DebugLog.txt"));
}
