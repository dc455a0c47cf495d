// A start that fails is not a success: the real program, started in a
// program folder whose data is broken, ends with a non-zero exit status and
// says why once, in UTF-8 (the game's own Japanese messages included).
//
// The program runs on SDL's offscreen video driver: these starts end before
// anything is shown, so no X server is needed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/audio/SoundEffect.h"
#include "support/GameRun.h"
#include "support/Process.h"
#include "tools/fixtures/Archive.h"
#include "support/ProgramFolderCache.h"
#include "tools/fixtures/ProgramFolder.h"
#include "tools/fixtures/Settings.h"
#include "tools/fixtures/Wave.h"

namespace fsys = std::filesystem;

namespace {

struct FailedStartFolder {
  fsys::path dir;
  FailedStartFolder() {
    dir = fsys::temp_directory_path() /
          ("vl-e2e-fail-" + std::to_string(getpid()) + "-" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    vlfix::ProgramOptions options;
    options.executable = (fsys::path(vltest::BuildDir()) / "varnolith").string();
    vltest::MakeProgramFolder(dir.string(), options);
    // A window, no music: only what each case breaks can stop the start.
    vlfix::ConfigFixture config;
    config.FullScreen = 0;
    config.MusicOn = 0;
    config.SoundOn = 0;
    vlfix::WriteConfigFile(dir.string(), config);
  }
  ~FailedStartFolder() {
    std::error_code ec;
    fsys::remove_all(dir, ec);
  }
};

struct Outcome {
  int status = -1;
  std::string err;
};

// Runs the program from another folder (it moves into its own) and waits
// for it to end by itself (a program still running after the hang guard is
// ended, with status 124).
Outcome RunProgram(const fsys::path& dir) {
  const fsys::path errFile = dir / "stderr.txt";
  const std::string cmd = "cd " + fsys::temp_directory_path().string() +
                          " && SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy "
                          "VL_NO_MESSAGEBOX=1 timeout " +
                          std::to_string(std::chrono::duration_cast<std::chrono::seconds>(vltest::HangGuard).count()) +
                          " '" +
                          (dir / "varnolith").string() + "' >/dev/null 2>'" + errFile.string() + "'";
  Outcome o;
  vltest::RunCapture(cmd, &o.status);
  std::ifstream f(errFile, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  o.err = ss.str();
  return o;
}

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// True when every byte sequence of the text is well-formed UTF-8.
bool IsUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || (n == 2 && c < 0xC2) || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

}  // namespace

TEST(FailedStart, ASoundArchiveThatFailsIsNamedInUtf8AndTheExitStatusSaysSo) {
  FailedStartFolder folder;
  vlfix::ConfigFixture config;
  config.FullScreen = 0;
  config.MusicOn = 0;
  config.SoundOn = 1;
  vlfix::WriteConfigFile(folder.dir.string(), config);
  // The effect archives, the second without its first member.
  const vlfix::WaveSpec spec{22050, 1, 16};
  const vlfix::Bytes wave = vlfix::MakeWave(spec, vlfix::ConstantPcm(spec, 100, 500));
  vlfix::ArchiveWriter first(false), second(false);
  for (int id = 0; id < TSoundEffect::EffectCount; ++id) {
    if (id < TSoundEffect::FirstArchiveCount) first.Add(TSoundEffect::MemberName(id), wave);
    else if (id > TSoundEffect::FirstArchiveCount) second.Add(TSoundEffect::MemberName(id), wave);
  }
  first.Write((folder.dir / "Data/sound8.BIN").string());
  second.Write((folder.dir / "Data/sound2.BIN").string());

  const Outcome o = RunProgram(folder.dir);
  EXPECT_NE(o.status, 0) << o.err;
  EXPECT_NE(o.status, 124) << "the program did not end by itself";
  EXPECT_TRUE(IsUtf8(o.err)) << o.err;
  EXPECT_EQ(Occurrences(o.err, "varnolith cannot start"), 1u) << o.err;
  EXPECT_EQ(Occurrences(o.err, "アーカイブファイル ./Data/sound2.BIN からの alarm.wav のオープンに失敗しました"), 1u)
      << o.err;
  EXPECT_EQ(Occurrences(o.err, "sound8.BIN"), 0u) << o.err;
}

TEST(FailedStart, MissingDataEndsWithAFailureStatusAndOneMessage) {
  FailedStartFolder folder;
  fsys::remove(folder.dir / "Data/Ich.BIN");
  const Outcome o = RunProgram(folder.dir);
  EXPECT_NE(o.status, 0) << o.err;
  EXPECT_NE(o.status, 124) << "the program did not end by itself";
  EXPECT_TRUE(IsUtf8(o.err)) << o.err;
  EXPECT_EQ(Occurrences(o.err, "varnolith cannot start"), 1u) << o.err;
  EXPECT_NE(o.err.find("Ich.BIN"), std::string::npos) << o.err;
}

TEST(FailedStart, ATitleSceneThatCannotLoadEndsWithAFailureStatusAndOneMessage) {
  FailedStartFolder folder;
  std::ofstream(folder.dir / "Data/Stage100.BIN", std::ios::binary) << "this is not an archive at all";
  const Outcome o = RunProgram(folder.dir);
  EXPECT_NE(o.status, 0) << o.err;
  EXPECT_NE(o.status, 124) << "the program did not end by itself";
  EXPECT_TRUE(IsUtf8(o.err)) << o.err;
  EXPECT_EQ(Occurrences(o.err, "the title scene could not be loaded"), 1u) << o.err;
  EXPECT_NE(o.err.find("Stage100.BIN"), std::string::npos) << o.err;
  EXPECT_EQ(Occurrences(o.err, "The program ends."), 1u) << o.err;
}
