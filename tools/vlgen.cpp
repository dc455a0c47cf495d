// vlgen: writes synthetic data for the game.
//
//   vlgen archive OUT.BIN [--compress] name=file ...
//       packs files into a "ZRA0" archive (members stored, or byte-pair
//       encoded with --compress); a bare "file" is packed under its own name.
//   vlgen program DIR [--stored] [--windowed-test | --no-config] [--name NAME] [--no-movie | --damaged-movie]
//       writes a program folder: DIR/Data with generated archives, the
//       sound-effect archives, DIR/bgm with the music, a settings file of
//       the game's defaults (sound and music on; --windowed-test: a 640x480
//       window with sound and music off; --no-config: none) whose player
//       name is blank, as before the first game (--name: NAME, up to 8 of
//       0-9 a-z . , : ; " + - * / ! ? and blank), a score file,
//       the opening movie (--no-movie: none; --damaged-movie: its packets junk),
//       and the game's executable next to them when it is found at
//       ../varnolith beside this tool's folder.
//   vlgen ranking FILE
//       writes seed runs for the ranking server (vlrankd --seed FILE).
//   vlgen seeds DIR
//       writes the seed inputs of the fuzz targets: DIR/<target>/<file>.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/base/Fs.h"
#include "tools/fixtures/Archive.h"
#include "tools/fixtures/ProgramFolder.h"
#include "tools/fixtures/RankSeed.h"
#include "tools/fixtures/Seeds.h"
#include "tools/fixtures/Settings.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: vlgen archive OUT.BIN [--compress] name=file ...\n"
               "       vlgen program DIR [--stored] [--windowed-test | --no-config] [--name NAME]\n"
               "                         [--no-movie | --damaged-movie]\n"
               "       vlgen ranking FILE\n"
               "       vlgen seeds DIR\n");
  return 2;
}

int PackArchive(int argc, char** argv) {
  if (argc < 1) return Usage();
  std::string out = argv[0];
  bool compress = false;
  std::vector<std::pair<std::string, std::string>> members;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--compress") {
      compress = true;
      continue;
    }
    auto eq = a.find('=');
    if (eq == std::string::npos) {
      members.emplace_back(std::filesystem::path(a).filename().string(), a);
    } else {
      members.emplace_back(a.substr(0, eq), a.substr(eq + 1));
    }
  }
  vlfix::ArchiveWriter w(compress);
  for (auto& [name, file] : members) w.AddFile(name, file);
  w.Write(out);
  std::printf("%s: %zu member(s)%s\n", out.c_str(), w.Count(), compress ? ", compressed" : "");
  return 0;
}

int MakeProgram(int argc, char** argv) {
  if (argc < 1) return Usage();
  vlfix::ProgramOptions opt;
  std::string dir = argv[0];
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--stored")) opt.compressArchives = false;
    else if (!std::strcmp(argv[i], "--windowed-test")) opt.config = vlfix::ProgramConfig::WindowedTest;
    else if (!std::strcmp(argv[i], "--no-config")) opt.config = vlfix::ProgramConfig::None;
    else if (!std::strcmp(argv[i], "--no-movie")) opt.movie = vlfix::ProgramMovie::None;
    else if (!std::strcmp(argv[i], "--damaged-movie")) opt.movie = vlfix::ProgramMovie::Damaged;
    else if (!std::strcmp(argv[i], "--name") && i + 1 < argc) opt.playerName = argv[++i];
    else return Usage();
  }
  if (!opt.playerName.empty() && !vlfix::IsNameText(opt.playerName)) {
    std::fprintf(stderr, "vlgen: the name \"%s\" is not up to 8 characters of the name alphabet\n",
                 opt.playerName.c_str());
    return 2;
  }
  if (!opt.playerName.empty() && opt.config == vlfix::ProgramConfig::None) {
    std::fprintf(stderr, "vlgen: --name needs a settings file (not --no-config)\n");
    return 2;
  }
  std::string exe = plat::fs::ProgramFolder() + "/../varnolith";
  if (std::filesystem::is_regular_file(exe)) opt.executable = exe;
  vlfix::MakeProgramFolder(dir, opt);
  for (const auto& f : vlfix::ProgramDataFiles(opt)) std::printf("%s/%s\n", dir.c_str(), f.c_str());
  if (opt.executable.empty())
    std::printf("note: no varnolith executable found at %s; none placed\n", exe.c_str());
  else
    std::printf("%s/varnolith\n", dir.c_str());
  return 0;
}

int WriteSeeds(int argc, char** argv) {
  if (argc != 1) return Usage();
  const size_t n = vlfix::WriteFuzzSeeds(argv[0]);
  std::printf("%s: %zu seed file(s)\n", argv[0], n);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  try {
    if (!std::strcmp(argv[1], "archive")) return PackArchive(argc - 2, argv + 2);
    if (!std::strcmp(argv[1], "program")) return MakeProgram(argc - 2, argv + 2);
    if (!std::strcmp(argv[1], "ranking") && argc == 3) {
      vlfix::WriteRankSeed(argv[2]);
      return 0;
    }
    if (!std::strcmp(argv[1], "seeds")) return WriteSeeds(argc - 2, argv + 2);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vlgen: %s\n", e.what());
    return 1;
  }
  return Usage();
}
