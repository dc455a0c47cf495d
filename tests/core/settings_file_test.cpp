// The settings file "Config.BIN": its bytes at their offsets, the readers'
// handling of other versions, short files and out-of-range values, and the
// start-up pre-read of the display settings.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/Settings.h"
#include "tools/fixtures/Settings.h"
#include "tools/fixtures/TempDir.h"

namespace {

using vlfix::Bytes;
using vlfix::ConfigFixture;

// Every field set to a value other than its default, so that a field read
// from the wrong offset or not read at all shows.
ConfigFixture Distinct() {
  // Distinct values also keep each field in its valid range, so the range checks on load leave
  // them as they are.
  ConfigFixture c;
  c.PlayerName = {0, 10, 35, 36, 40, 45, 46, 12};
  c.JoyButtonMap = {15, 9, 4, 11};
  c.BoostType = 1;
  c.CloudsOn = 0;
  c.Smoothing = 0;
  c.FullScreen = 0;
  c.StartupMusicTrack = 12;
  c.InfiniteShield = 1;
  c.InfiniteMotherShip = 1;
  c.CollisionOn = 0;
  c.InfiniteTime = 1;
  c.SlowSpeed = 1;
  c.EffectLevel = 0;
  c.ColorMode = 0;
  c.HitBlinkSetting = 3;
  c.SeVolume = 2;
  c.BgmVolume = 7;
  c.MusicOn = 0;
  c.ResolutionIndex = 3;
  c.SoundOn = 0;
  c.ExEffects = 0;
  c.AutoUpload = 1;
  return c;
}

// Copies a fixture field by field into the snapshot type that DecodeConfig and CaptureSettings
// produce, so a decoded file or the globals can be compared with one EXPECT_EQ.
TConfigValues ValuesOf(const ConfigFixture& c) {
  TConfigValues v;
  for (size_t i = 0; i < 8; ++i) v.PlayerName[i] = c.PlayerName[i];
  for (size_t i = 0; i < 4; ++i) v.JoyButtonMap[i] = c.JoyButtonMap[i];
  v.BoostType = c.BoostType;
  v.CloudsOn = c.CloudsOn;
  v.Smoothing = c.Smoothing;
  v.FullScreen = c.FullScreen;
  v.StartupMusicTrack = c.StartupMusicTrack;
  v.InfiniteShield = c.InfiniteShield;
  v.InfiniteMotherShip = c.InfiniteMotherShip;
  v.CollisionOn = c.CollisionOn;
  v.InfiniteTime = c.InfiniteTime;
  v.SlowSpeed = c.SlowSpeed;
  v.EffectLevel = c.EffectLevel;
  v.ColorMode = c.ColorMode;
  v.HitBlinkSetting = c.HitBlinkSetting;
  v.SeVolume = c.SeVolume;
  v.BgmVolume = c.BgmVolume;
  v.MusicOn = c.MusicOn;
  v.ResolutionIndex = c.ResolutionIndex;
  v.SoundOn = c.SoundOn;
  v.ExEffects = c.ExEffects;
  v.AutoUpload = c.AutoUpload;
  return v;
}

// One stored field: where it sits and how to reach it in a snapshot.
struct Field {
  const char* name;
  // Byte offset in the 93-byte file; offset 0 is the version byte.
  size_t offset;
  // 4 for the 32-bit values, 1 for the flag bytes.
  size_t size;
  std::function<int64_t(const TConfigValues&)> get;
};

// The layout in file order: PlayerName takes 8 × 4 bytes from 1 to 32 (PlayerName[7] at 1 + 28 =
// 29), JoyButtonMap 4 × 4 bytes from 33 to 48, and the rest follow end to end up to AutoUpload at
// 92.
std::vector<Field> Fields() {
  std::vector<Field> f;
  for (int i = 0; i < 8; ++i)
    f.push_back({"PlayerName", 1 + 4 * size_t(i), 4, [i](const TConfigValues& v) { return v.PlayerName[size_t(i)]; }});
  for (int i = 0; i < 4; ++i)
    f.push_back({"JoyButtonMap", 33 + 4 * size_t(i), 4, [i](const TConfigValues& v) { return v.JoyButtonMap[i]; }});
// Stringizes the member's name for messages and widens its value to int64_t so that byte and
// 32-bit fields compare alike.
#define VL_FIELD(n, off, sz) f.push_back({#n, off, sz, [](const TConfigValues& v) { return int64_t(v.n); }})
  VL_FIELD(BoostType, 49, 4);
  VL_FIELD(CloudsOn, 53, 1);
  VL_FIELD(Smoothing, 54, 1);
  VL_FIELD(FullScreen, 55, 1);
  VL_FIELD(StartupMusicTrack, 56, 4);
  VL_FIELD(InfiniteShield, 60, 1);
  VL_FIELD(InfiniteMotherShip, 61, 1);
  VL_FIELD(CollisionOn, 62, 1);
  VL_FIELD(InfiniteTime, 63, 1);
  VL_FIELD(SlowSpeed, 64, 1);
  VL_FIELD(EffectLevel, 65, 4);
  VL_FIELD(ColorMode, 69, 4);
  VL_FIELD(HitBlinkSetting, 73, 4);
  VL_FIELD(SeVolume, 77, 4);
  VL_FIELD(BgmVolume, 81, 4);
  VL_FIELD(MusicOn, 85, 1);
  VL_FIELD(ResolutionIndex, 86, 4);
  VL_FIELD(SoundOn, 90, 1);
  VL_FIELD(ExEffects, 91, 1);
  VL_FIELD(AutoUpload, 92, 1);
#undef VL_FIELD
  return f;
}

class SettingsFile : public ::testing::Test {
 protected:
  // Settings are process globals, so each test starts and ends on the defaults.
  void SetUp() override { ResetSettingsToDefaults(); }
  void TearDown() override { ResetSettingsToDefaults(); }
  // Writes the bytes under the temp directory and returns the full path.
  std::string Write(const Bytes& b, const std::string& name = "Config.BIN") {
    vlfix::WriteFileBytes(dir.File(name), b);
    return dir.File(name);
  }
  vlfix::TempDir dir{"vl-settings"};
};

TEST_F(SettingsFile, FieldsCoverTheFileWithoutGaps) {
  // The table above is the layout: 1 version byte, then fields end to end.
  size_t next = 1;
  for (const Field& f : Fields()) {
    EXPECT_EQ(f.offset, next) << f.name;
    next = f.offset + f.size;
  }
  // The last field ends at 92 + 1 = 93, which must be the whole file size.
  EXPECT_EQ(next, ConfigFileSize);
}

// ConfigBytes is the fixtures' own encoding of the layout; EncodeConfig must produce the same 93
// bytes for the defaults, Distinct and the windowed test config.
TEST_F(SettingsFile, EncodeMatchesTheLayoutByteForByte) {
  for (const ConfigFixture& c : {ConfigFixture{}, Distinct(), vlfix::WindowedTestConfig()}) {
    auto mine = EncodeConfig(ValuesOf(c));
    Bytes expected = vlfix::ConfigBytes(c);
    ASSERT_EQ(expected.size(), 93u);
    EXPECT_EQ(Bytes(mine.begin(), mine.end()), expected);
  }
}

TEST_F(SettingsFile, DecodeReadsEveryFieldFromItsOffset) {
  Bytes b = vlfix::ConfigBytes(Distinct());
  TConfigValues v;
  ASSERT_TRUE(DecodeConfig(b.data(), b.size(), v));
  EXPECT_EQ(v, ValuesOf(Distinct()));
}

// A round trip through the globals: ApplySettings sets them, SaveConfig writes exactly the
// expected bytes, and LoadConfig after a reset brings every value back.
TEST_F(SettingsFile, SaveThenLoadRestoresEveryGlobal) {
  ApplySettings(ValuesOf(Distinct()));
  ASSERT_TRUE(SaveConfig(dir.File("Config.BIN")));
  Bytes written = vlfix::ReadFileBytes(dir.File("Config.BIN"));
  EXPECT_EQ(written, vlfix::ConfigBytes(Distinct()));

  ResetSettingsToDefaults();
  ASSERT_TRUE(LoadConfig(dir.File("Config.BIN")));
  EXPECT_EQ(CaptureSettings(), ValuesOf(Distinct()));
  EXPECT_EQ(FullScreen, 0);
  EXPECT_EQ(ResolutionIndex, 3);
  EXPECT_EQ(JoyButtonMap[0], 15);
  EXPECT_EQ(PlayerName[2], 35);
}

// The file on disk is lower-case: loading by "Config.BIN" finds it, and saving replaces that same
// file with the defaults instead of adding a second one.
TEST_F(SettingsFile, NameIsMatchedWithoutRegardToCaseAndReplacedInPlace) {
  Write(vlfix::ConfigBytes(Distinct()), "config.bin");
  ASSERT_TRUE(LoadConfig(dir.File("Config.BIN")));
  EXPECT_EQ(CaptureSettings(), ValuesOf(Distinct()));
  ResetSettingsToDefaults();
  ASSERT_TRUE(SaveConfig(dir.File("Config.BIN")));
  EXPECT_EQ(vlfix::ReadFileBytes(dir.File("config.bin")), vlfix::ConfigBytes(ConfigFixture{}));
  EXPECT_FALSE(std::filesystem::exists(dir.File("Config.BIN")));
}

// Only version 26 is accepted. Every other version, an empty file and a missing file make
// LoadConfig return false without touching any setting.
TEST_F(SettingsFile, ForeignVersionsEmptyAndMissingFilesLeaveTheSettings) {
  const Bytes good = vlfix::ConfigBytes(Distinct());
  for (int version : {0, 1, 25, 27, 28, 255}) {
    SCOPED_TRACE(version);
    ResetSettingsToDefaults();
    Write(vlfix::WithVersion(good, uint8_t(version)));
    EXPECT_FALSE(LoadConfig(dir.File("Config.BIN")));
    EXPECT_EQ(CaptureSettings(), TConfigValues{});
  }
  Write(Bytes{});
  EXPECT_FALSE(LoadConfig(dir.File("Config.BIN")));
  EXPECT_FALSE(LoadConfig(dir.File("NoSuchFile.BIN")));
  EXPECT_EQ(CaptureSettings(), TConfigValues{});

  // Settings changed in memory survive a failed load too.
  BgmVolume = 3;
  Write(vlfix::WithVersion(good, 25));
  EXPECT_FALSE(LoadConfig(dir.File("Config.BIN")));
  EXPECT_EQ(BgmVolume, 3);
}

// The version-25 load is refused, so the save that follows writes the defaults with version byte
// 26.
TEST_F(SettingsFile, Version25IsOverwrittenInTheCurrentFormat) {
  Write(vlfix::WithVersion(vlfix::ConfigBytes(Distinct()), 25));
  EXPECT_FALSE(LoadConfig(dir.File("Config.BIN")));
  ASSERT_TRUE(SaveConfig(dir.File("Config.BIN")));
  Bytes b = vlfix::ReadFileBytes(dir.File("Config.BIN"));
  ASSERT_EQ(b.size(), 93u);
  EXPECT_EQ(b[0], 26);
  EXPECT_EQ(b, vlfix::ConfigBytes(ConfigFixture{}));
}

// Every length from 1 to 93 loads. A field is taken only if it lies whole in the file: at length
// 52, BoostType (49 + 4 = 53) keeps its default, and at 53 it is read.
TEST_F(SettingsFile, ShortFileIsReadAsFarAsItGoesWholeFieldsOnly) {
  const Bytes full = vlfix::ConfigBytes(Distinct());
  const TConfigValues want = ValuesOf(Distinct());
  const TConfigValues defaults;
  for (size_t len = 1; len <= ConfigFileSize; ++len) {
    SCOPED_TRACE(len);
    ResetSettingsToDefaults();
    Write(vlfix::Truncated(full, len));
    ASSERT_TRUE(LoadConfig(dir.File("Config.BIN")));
    TConfigValues got = CaptureSettings();
    for (const Field& f : Fields()) {
      bool present = f.offset + f.size <= len;
      EXPECT_EQ(f.get(got), present ? f.get(want) : f.get(defaults)) << f.name << " at " << f.offset;
    }
  }
}

// Bytes past offset 92 are ignored, here 307 bytes of 0xEE.
TEST_F(SettingsFile, LongerFileReadsTheFirst93Bytes) {
  Bytes b = vlfix::ConfigBytes(Distinct());
  b.resize(400, 0xEE);
  Write(b);
  ASSERT_TRUE(LoadConfig(dir.File("Config.BIN")));
  EXPECT_EQ(CaptureSettings(), ValuesOf(Distinct()));
}

// A value outside its range is replaced by that field's default, for example name index 48 by 47
// or SE volume 11 by 8.
TEST_F(SettingsFile, OutOfRangeValuesGetTheirDefaultOthersStay) {
  struct Case {
    const char* field;
    std::function<void(ConfigFixture&)> corrupt;
    std::function<int64_t(const TConfigValues&)> get;
    int64_t expected;
  };
  const std::vector<Case> cases = {
      {"name index 48", [](ConfigFixture& c) { c.PlayerName[3] = 48; }, [](const TConfigValues& v) { return v.PlayerName[3]; }, 47},
      {"name index -1", [](ConfigFixture& c) { c.PlayerName[7] = -1; }, [](const TConfigValues& v) { return v.PlayerName[7]; }, 47},
      {"button map 16", [](ConfigFixture& c) { c.JoyButtonMap[2] = 16; }, [](const TConfigValues& v) { return v.JoyButtonMap[2]; }, 2},
      {"button map -1", [](ConfigFixture& c) { c.JoyButtonMap[0] = -1; }, [](const TConfigValues& v) { return v.JoyButtonMap[0]; }, 0},
      {"button map huge", [](ConfigFixture& c) { c.JoyButtonMap[3] = 0x7FFFFFFF; }, [](const TConfigValues& v) { return v.JoyButtonMap[3]; }, 3},
      {"boost type 2", [](ConfigFixture& c) { c.BoostType = 2; }, [](const TConfigValues& v) { return v.BoostType; }, 0},
      {"music track 13", [](ConfigFixture& c) { c.StartupMusicTrack = 13; }, [](const TConfigValues& v) { return v.StartupMusicTrack; }, 0},
      {"music track -5", [](ConfigFixture& c) { c.StartupMusicTrack = -5; }, [](const TConfigValues& v) { return v.StartupMusicTrack; }, 0},
      {"effect level 3", [](ConfigFixture& c) { c.EffectLevel = 3; }, [](const TConfigValues& v) { return v.EffectLevel; }, 2},
      {"effect level -1", [](ConfigFixture& c) { c.EffectLevel = -1; }, [](const TConfigValues& v) { return v.EffectLevel; }, 2},
      {"colour mode 2", [](ConfigFixture& c) { c.ColorMode = 2; }, [](const TConfigValues& v) { return v.ColorMode; }, 1},
      {"colour mode 0x100", [](ConfigFixture& c) { c.ColorMode = 0x100; }, [](const TConfigValues& v) { return v.ColorMode; }, 1},
      {"blink -1", [](ConfigFixture& c) { c.HitBlinkSetting = -1; }, [](const TConfigValues& v) { return v.HitBlinkSetting; }, 0},
      {"blink 256", [](ConfigFixture& c) { c.HitBlinkSetting = 256; }, [](const TConfigValues& v) { return v.HitBlinkSetting; }, 0},
      {"se volume 11", [](ConfigFixture& c) { c.SeVolume = 11; }, [](const TConfigValues& v) { return v.SeVolume; }, 8},
      {"se volume -1", [](ConfigFixture& c) { c.SeVolume = -1; }, [](const TConfigValues& v) { return v.SeVolume; }, 8},
      {"bgm volume 100", [](ConfigFixture& c) { c.BgmVolume = 100; }, [](const TConfigValues& v) { return v.BgmVolume; }, 10},
      {"resolution 4", [](ConfigFixture& c) { c.ResolutionIndex = 4; }, [](const TConfigValues& v) { return v.ResolutionIndex; }, 1},
      {"resolution -1", [](ConfigFixture& c) { c.ResolutionIndex = -1; }, [](const TConfigValues& v) { return v.ResolutionIndex; }, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.field);
    ConfigFixture c = Distinct();
    k.corrupt(c);
    ResetSettingsToDefaults();
    Write(vlfix::ConfigBytes(c));
    ASSERT_TRUE(LoadConfig(dir.File("Config.BIN")));
    TConfigValues got = CaptureSettings();
    EXPECT_EQ(k.get(got), k.expected);
    // Everything else is taken from the file as it stands: at most the
    // corrupted field differs from the file's other values.
    const TConfigValues want = ValuesOf(Distinct());
    // Counts the fields that differ from the file; only the corrupted one may differ, and then it
    // must hold the expected default.
    int differing = 0;
    for (const Field& f : Fields()) {
      if (f.get(got) == f.get(want)) continue;
      ++differing;
      EXPECT_EQ(f.get(got), k.expected) << "unexpected change in " << f.name;
    }
    EXPECT_LE(differing, 1);
  }
}

// Each of the 12 one-byte flags is set to 2 and then to 255: the raw byte is kept on load, no
// other field moves, and a save writes the file back unchanged.
TEST_F(SettingsFile, AFlagByteIsOnWhenNotZeroAndWrittenBackAsRead) {
  // The one-byte flags and their offsets.
  const std::vector<Field> all = Fields();
  std::vector<Field> flags;
  for (const Field& f : all)
    if (f.size == 1) flags.push_back(f);
  ASSERT_EQ(flags.size(), 12u);
  for (const Field& f : flags) {
    for (uint8_t value : {uint8_t(2), uint8_t(255)}) {
      SCOPED_TRACE(std::string(f.name) + " = " + std::to_string(value));
      Bytes b = vlfix::ConfigBytes(Distinct());
      b[f.offset] = value;
      ResetSettingsToDefaults();
      Write(b);
      ASSERT_TRUE(LoadConfig(dir.File("Config.BIN")));
      const TConfigValues got = CaptureSettings();
      // On, with the byte as it was; every other field as in the file.
      EXPECT_EQ(f.get(got), value);
      const TConfigValues want = ValuesOf(Distinct());
      for (const Field& g : all)
        if (g.offset != f.offset) {
          EXPECT_EQ(g.get(got), g.get(want)) << g.name;
        }
      // Written back byte for byte.
      std::filesystem::remove(dir.File("Config.BIN"));
      ASSERT_TRUE(SaveConfig(dir.File("Config.BIN")));
      EXPECT_EQ(vlfix::ReadFileBytes(dir.File("Config.BIN")), b);
    }
  }
}

// The lowest and highest value of each ranged field, 47 for a name index, 15 for a button and
// MaxHitBlinkSetting for the blink, must decode unchanged.
TEST_F(SettingsFile, EveryValueTheConfigurationScreenCanChooseIsKept) {
  // The edges of every range survive a load unchanged.
  ConfigFixture lo;
  lo.PlayerName = {0, 0, 0, 0, 0, 0, 0, 0};
  lo.JoyButtonMap = {0, 0, 0, 0};
  lo.BoostType = 0;
  lo.StartupMusicTrack = 0;
  lo.EffectLevel = 0;
  lo.ColorMode = 0;
  lo.HitBlinkSetting = 0;
  lo.SeVolume = 0;
  lo.BgmVolume = 0;
  lo.ResolutionIndex = 0;
  ConfigFixture hi = Distinct();
  hi.PlayerName = {47, 47, 47, 47, 47, 47, 47, 47};
  hi.JoyButtonMap = {15, 15, 15, 15};
  hi.StartupMusicTrack = 12;
  hi.EffectLevel = 2;
  hi.ColorMode = 1;
  hi.HitBlinkSetting = MaxHitBlinkSetting;
  hi.SeVolume = 10;
  hi.BgmVolume = 10;
  hi.ResolutionIndex = 3;
  for (const ConfigFixture& c : {lo, hi}) {
    TConfigValues v;
    Bytes b = vlfix::ConfigBytes(c);
    ASSERT_TRUE(DecodeConfig(b.data(), b.size(), v));
    EXPECT_EQ(v, ValuesOf(c));
  }
}

TEST_F(SettingsFile, FailedSaveLeavesThePreviousFileWhole) {
  const Bytes previous = vlfix::ConfigBytes(Distinct());
  Write(previous);
  // The temporary file cannot be created: a folder sits in its place.
  std::filesystem::create_directory(dir.File("Config.BIN.tmp"));
  // The inner folder makes Config.BIN.tmp non-empty, so it can be neither written as a file nor
  // removed as an empty folder.
  std::filesystem::create_directory(dir.File("Config.BIN.tmp/x"));
  std::string err;
  // The save reports false with an error text, and the old Config.BIN still holds the previous
  // bytes.
  EXPECT_FALSE(SaveConfig(dir.File("Config.BIN"), &err));
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(vlfix::ReadFileBytes(dir.File("Config.BIN")), previous);
}

// ---- Start-up pre-read ------------------------------------------------------

class SettingsPreRead : public SettingsFile {};

// The pre-read sets only FullScreen, ColorMode, ResolutionIndex and ExEffects; every other global
// keeps its default.
TEST_F(SettingsPreRead, TakesOnlyTheFourDisplaySettings) {
  Write(vlfix::ConfigBytes(Distinct()));
  ASSERT_TRUE(PreReadConfig(dir.File("Config.BIN")));
  EXPECT_EQ(FullScreen, 0);
  EXPECT_EQ(ColorMode, 0);
  EXPECT_EQ(ResolutionIndex, 3);
  EXPECT_EQ(ExEffects, 0);
  // Nothing else is touched.
  TConfigValues got = CaptureSettings();
  TConfigValues want;
  want.FullScreen = 0;
  want.ColorMode = 0;
  want.ResolutionIndex = 3;
  want.ExEffects = 0;
  EXPECT_EQ(got, want);
}

// Like the full read, the pre-read keeps a flag byte as it stands instead of folding it to 1.
TEST_F(SettingsPreRead, FlagBytesAboveOneAreOn) {
  Bytes b = vlfix::ConfigBytes(Distinct());
  b[55] = 2;   // full screen
  b[91] = 7;   // extra effects
  Write(b);
  ASSERT_TRUE(PreReadConfig(dir.File("Config.BIN")));
  EXPECT_EQ(FullScreen, 2);
  EXPECT_EQ(ExEffects, 7);
}

// A foreign version or a missing file makes the pre-read return false and leaves all defaults.
TEST_F(SettingsPreRead, OtherVersionsAndMissingFilesKeepTheDefaults) {
  for (int version : {0, 25, 27, 255}) {
    SCOPED_TRACE(version);
    ResetSettingsToDefaults();
    Write(vlfix::WithVersion(vlfix::ConfigBytes(Distinct()), uint8_t(version)));
    EXPECT_FALSE(PreReadConfig(dir.File("Config.BIN")));
    EXPECT_EQ(CaptureSettings(), TConfigValues{});
  }
  std::filesystem::remove(dir.File("Config.BIN"));
  EXPECT_FALSE(PreReadConfig(dir.File("Config.BIN")));
  EXPECT_EQ(CaptureSettings(), TConfigValues{});
}

// Writes each colour and resolution pair into an otherwise default file and checks what the
// pre-read keeps.
TEST_F(SettingsPreRead, ColorModeTakesOneByteResolutionTakesFour) {
  struct Case {
    int32_t colorInFile;
    int32_t resolutionInFile;
    int32_t colorWant;
    int32_t resolutionWant;
  };
  const Case cases[] = {
      {0, 0, 0, 0},
      {1, 2, 1, 2},
      // Upper bytes of ColorMode are not read: 0x100 reads as 0, 0x201 as 1.
      {0x100, 3, 0, 3},
      {0x201, 3, 1, 3},
      // All four bytes of ResolutionIndex count: 0x102 is out of range.
      {0, 0x102, 0, 1},
      {0, 0x10000, 0, 1},
      // Out-of-range values get the defaults, as in the full read.
      {2, 4, 1, 1},
      {0xFF, -1, 1, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.colorInFile << " " << k.resolutionInFile);
    ResetSettingsToDefaults();
    ConfigFixture c;
    c.ColorMode = k.colorInFile;
    c.ResolutionIndex = k.resolutionInFile;
    Write(vlfix::ConfigBytes(c));
    ASSERT_TRUE(PreReadConfig(dir.File("Config.BIN")));
    EXPECT_EQ(ColorMode, k.colorWant);
    EXPECT_EQ(ResolutionIndex, k.resolutionWant);
  }
}

// In the default file the four display settings are all 1, so the packed check expects 1111;
// clearing a neighbouring byte must leave it there, while writing 2 into byte 86 gives resolution
// 2.
TEST_F(SettingsPreRead, EachOffsetOnItsOwn) {
  // Flip one byte at a time in a default file and see which setting follows.
  const Bytes base = vlfix::ConfigBytes(ConfigFixture{});
  struct Probe {
    size_t offset;
    uint8_t value;
    std::function<int64_t()> read;
    int64_t want;
  };
  const Probe probes[] = {
      {55, 0, [] { return int64_t(FullScreen); }, 0},
      {69, 0, [] { return int64_t(ColorMode); }, 0},
      {86, 2, [] { return int64_t(ResolutionIndex); }, 2},
      {91, 0, [] { return int64_t(ExEffects); }, 0},
      // Neighbouring bytes change nothing the pre-read takes.
      {54, 0, [] { return int64_t(FullScreen) * 1000 + ColorMode * 100 + ResolutionIndex * 10 + ExEffects; }, 1111},
      {85, 0, [] { return int64_t(FullScreen) * 1000 + ColorMode * 100 + ResolutionIndex * 10 + ExEffects; }, 1111},
      {90, 0, [] { return int64_t(FullScreen) * 1000 + ColorMode * 100 + ResolutionIndex * 10 + ExEffects; }, 1111},
      {92, 0, [] { return int64_t(FullScreen) * 1000 + ColorMode * 100 + ResolutionIndex * 10 + ExEffects; }, 1111},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.offset);
    ResetSettingsToDefaults();
    Bytes b = base;
    b[p.offset] = p.value;
    Write(b);
    ASSERT_TRUE(PreReadConfig(dir.File("Config.BIN")));
    EXPECT_EQ(p.read(), p.want);
  }
}

TEST_F(SettingsPreRead, ShortFileTakesWhatItHolds) {
  ConfigFixture c;
  c.FullScreen = 0;
  c.ColorMode = 0;
  c.ResolutionIndex = 2;
  c.ExEffects = 0;
  const Bytes full = vlfix::ConfigBytes(c);
  struct Case {
    size_t len;
    uint8_t full;
    int32_t color;
    int32_t res;
    uint8_t ex;
  };
  // A value is taken only when its bytes fit: FullScreen needs length 56 (byte 55), ColorMode 70
  // (byte 69 only), ResolutionIndex 90 (bytes 86 to 89) and ExEffects 92 (byte 91). At length 89
  // the resolution therefore stays at its default 1.
  const Case cases[] = {
      {1, 1, 1, 1, 1}, {55, 1, 1, 1, 1}, {56, 0, 1, 1, 1}, {70, 0, 0, 1, 1},
      {89, 0, 0, 1, 1}, {90, 0, 0, 2, 1}, {92, 0, 0, 2, 0}, {93, 0, 0, 2, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.len);
    ResetSettingsToDefaults();
    Write(vlfix::Truncated(full, k.len));
    ASSERT_TRUE(PreReadConfig(dir.File("Config.BIN")));
    EXPECT_EQ(FullScreen, k.full);
    EXPECT_EQ(ColorMode, k.color);
    EXPECT_EQ(ResolutionIndex, k.res);
    EXPECT_EQ(ExEffects, k.ex);
  }
}

}  // namespace
