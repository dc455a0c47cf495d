// The synthetic program folder holds every file the game opens at start-up
// and at every scene change, under the names the game's own tables use (so a
// name added to a table without its file shows up here), in a form the
// game's readers take: archives with their members, WAV effects, music the
// system's decoder opens, and a settings file of the game's defaults.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/Main.h"
#include "core/SceneLoad.h"
#include "core/ScriptEngine.h"
#include "core/Settings.h"
#include "core/Stage1File.h"
#include "engine/audio/MusicPlayer.h"
#include "engine/audio/OggDataLib.h"
#include "engine/audio/Sound.h"
#include "engine/audio/SoundEffect.h"
#include "engine/base/ZRArc.h"
#include "platform/base/Fs.h"
#include "tools/fixtures/Music.h"
#include "support/ProgramFolderCache.h"
#include "tools/fixtures/ProgramFolder.h"
#include "tools/fixtures/Sounds.h"
#include "tools/fixtures/TempDir.h"

namespace {

class ProgramFolderFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    oldCwd = getcwd(buf, sizeof buf) ? buf : ".";
    vltest::MakeProgramFolder(dir.Path());
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
  }
  void TearDown() override {
    if (chdir(oldCwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldCwd;
  }
  // "" when the archive (relative to the program folder, any case) holds the
  // member; otherwise what is wrong.
  static std::string MemberProblem(const std::string& archive, const std::string& member) {
    if (!plat::fs::FileExists(archive)) return archive + " is missing";
    if (member.empty()) return "";
    try {
      TZRArchive a(archive);
      if (!a.Contains(member)) return archive + " has no member " + member;
      if (a.ExtractBytes(member).empty()) return archive + ", member " + member + " is empty";
    } catch (const std::exception& e) {
      return archive + ": " + e.what();
    }
    return "";
  }
  // The music file as the music player names it, opened by the decoder.
  static std::string MusicProblem(const std::string& file) {
    const std::string path = std::string(TMusicPlayer::DefaultMusicFolder) + "/" + file;
    if (!plat::fs::FileExists(path)) return path + " is missing";
    TOggData stream(TMusicPlayer::BufferSize);
    try {
      if (!stream.LoadFromFile(path)) return path + " cannot be read";
    } catch (const std::exception& e) {
      return path + ": " + e.what();
    }
    if (!(stream.TotalTime() > 0.5f)) return path + " holds no music";
    return "";
  }

  vlfix::TempDir dir{"vl-folder"};
  std::string oldCwd;
};

TEST_F(ProgramFolderFiles, StartUpFindsItsArchivesEffectsAndMusic) {
  std::vector<std::string> problems;
  auto check = [&](const std::string& p) {
    if (!p.empty()) problems.push_back(p);
  };
  check(MemberProblem(SharedTexturesArchiveName, ""));
  for (const char* member : DefinitionMembers) check(MemberProblem(SpritesArchiveName, member));
  check(MemberProblem(ScriptArchiveName, ""));
  // Sound on: all 60 effects, each a WAV the sound component reads.
  for (int id = 0; id < TSoundEffect::EffectCount; ++id) {
    const std::string archive = TSoundEffect::ArchiveOf(id), member = TSoundEffect::MemberName(id);
    std::string p = MemberProblem(archive, member);
    if (p.empty()) {
      TZRArchive a(archive);
      std::vector<uint8_t> bytes = a.ExtractBytes(member);
      TParsedWave wave;
      if (VocrinParseWave(bytes.data(), bytes.size(), wave) != TWaveParseError::None || wave.DataSize == 0)
        p = archive + ", member " + member + " is not a WAV file with sound";
    }
    check(p);
  }
  // Music on: the two files the player loads when it is made, and every
  // track (the settings choose the one loaded at start-up).
  ASSERT_TRUE(LoadVorbisDLL(kVorbisLibraryName)) << "the decoder library " << kVorbisLibraryName;
  check(MusicProblem(TMusicPlayer::StartupFile0));
  check(MusicProblem(TMusicPlayer::StartupFile2));
  for (const char* track : TMusicPlayer::TrackNames) check(MusicProblem(track));
  FreeVorbisDLL();
  for (const std::string& p : problems) ADD_FAILURE() << p;
}

TEST_F(ProgramFolderFiles, EverySceneFindsItsPicturesMeshesAndMusic) {
  std::vector<std::string> problems;
  ASSERT_TRUE(LoadVorbisDLL(kVorbisLibraryName));
  std::set<int> tracks;
  for (int scene : SceneNumbers()) {
    const TSceneFiles files = SceneFiles(scene);
    for (const auto& [archive, member] : files.Members)
      if (std::string p = MemberProblem(archive, member); !p.empty())
        problems.push_back("scene " + std::to_string(scene) + ": " + p);
    for (const auto& [slot, track] : files.Tracks) {
      tracks.insert(track);
      if (track < 0 || track >= TMusicPlayer::TrackCount) {
        problems.push_back("scene " + std::to_string(scene) + ": no track " + std::to_string(track));
      } else if (std::string p = MusicProblem(TMusicPlayer::TrackNames[track]); !p.empty()) {
        problems.push_back("scene " + std::to_string(scene) + ": " + p);
      }
    }
  }
  FreeVorbisDLL();
  for (const std::string& p : problems) ADD_FAILURE() << p;
  // The table is not empty: the title, the five episodes' music and the ending.
  EXPECT_TRUE(SceneFiles(SceneMenu).Members.size() > 1);
  EXPECT_EQ(SceneFiles(0).Members.front().first, Stage1FileName);
  EXPECT_GE(tracks.size(), 8u);
  EXPECT_TRUE(SceneFiles(12345).Members.empty());
}

TEST_F(ProgramFolderFiles, TheSettingsFileHoldsTheGamesDefaults) {
  ResetSettingsToDefaults();
  SoundOn = 0;
  MusicOn = 0;
  FullScreen = 0;
  ASSERT_TRUE(LoadConfig(ConfigFileName));
  EXPECT_EQ(CaptureSettings(), TConfigValues{});
  EXPECT_EQ(SoundOn, 1);
  EXPECT_EQ(MusicOn, 1);
  ResetSettingsToDefaults();
}

TEST(ProgramFolderSounds, EveryEffectHasItsOwnPitchAndMakersAreOnePerEffect) {
  EXPECT_TRUE(vlfix::RefusedSoundRegistrations().empty());
  EXPECT_TRUE(vlfix::RefusedMusicRegistrations().empty());
  std::set<vlfix::Bytes> seen;
  for (int id = 0; id < TSoundEffect::EffectCount; ++id) {
    const vlfix::Bytes wav = vlfix::EffectSound(id);
    TParsedWave wave;
    ASSERT_EQ(VocrinParseWave(wav.data(), wav.size(), wave), TWaveParseError::None) << id;
    EXPECT_TRUE(seen.insert(wav).second) << "effect " << id << " sounds like another";
    if (id > 0) {
      EXPECT_GT(vlfix::DefaultEffectPitch(id), vlfix::DefaultEffectPitch(id - 1) * 1.05);
    }
  }
  // The default tone's pitch is what it plays: count the sign changes.
  for (int id : {0, 30, 59}) {
    const vlfix::Bytes wav = vlfix::DefaultEffectSound(id);
    TParsedWave wave;
    ASSERT_EQ(VocrinParseWave(wav.data(), wav.size(), wave), TWaveParseError::None);
    const size_t n = wave.DataSize / 2;
    std::vector<int16_t> s(n);
    std::memcpy(s.data(), wave.Data, n * 2);
    int crossings = 0;
    for (size_t i = 1; i < n; ++i) crossings += (s[i - 1] < 0) != (s[i] < 0);
    const double seconds = double(n) / wave.Format.SamplesPerSec;
    EXPECT_NEAR(crossings / 2.0 / seconds, vlfix::DefaultEffectPitch(id), vlfix::DefaultEffectPitch(id) * 0.05)
        << "effect " << id;
  }
}

}  // namespace
