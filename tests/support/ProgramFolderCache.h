// Generating a synthetic program folder takes seconds (every archive, the
// music and the movie are encoded anew), and a great many tests start from
// one. The first test process to need a folder with given options writes it
// into the build's cache; later ones, in this process or another, copy it.
// The cache is keyed by the options and by the stamp of the code that writes
// the folder, linked into every test binary (tests/CMakeLists.txt), so a
// change to that code gives fresh folders. Without a stamp (a program that
// is not a test binary, or one run outside its build) the folder is written
// directly, as vlfix::MakeProgramFolder does.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tools/fixtures/ProgramFolder.h"

// Defined in the test binaries only (a generated source); null elsewhere.
extern const char* const kProgramFolderStamp __attribute__((weak));

namespace vltest {

namespace program_cache {

namespace fs = std::filesystem;

inline std::string Hex(size_t v) {
  std::ostringstream s;
  s << std::hex << v;
  return s.str();
}

// Everything but the executable (placed in each copy) decides the contents.
inline std::string OptionsKey(const vlfix::ProgramOptions& o) {
  return "c" + std::to_string(o.compressArchives) + "-cfg" + std::to_string(int(o.config)) + "-mov" +
         std::to_string(int(o.movie)) + "-name" + Hex(std::hash<std::string>{}("n:" + o.playerName));
}

}  // namespace program_cache

// The folder that vlfix::MakeProgramFolder (dir, options) writes, taken from
// the cache when it can be. Throws std::runtime_error on failure.
inline void MakeProgramFolder(const std::string& dir, const vlfix::ProgramOptions& options = {}) {
  namespace fs = std::filesystem;
  const char* bin = std::getenv("VL_TEST_BIN");
  const char* const* stampAt = &kProgramFolderStamp;
  const std::string stamp = stampAt && *stampAt ? *stampAt : "";
  if (!bin || stamp.empty()) {
    vlfix::MakeProgramFolder(dir, options);
    return;
  }
  vlfix::ProgramOptions data = options;
  data.executable.clear();
  const fs::path root = fs::path(bin) / "program-cache";
  const fs::path generation = root / ("g" + stamp.substr(0, 16));
  const fs::path cached = generation / program_cache::OptionsKey(data);
  std::error_code ec;
  fs::create_directories(root, ec);
  // One process writes a folder while the others that need it wait for it.
  const std::string lockPath = (root / (program_cache::OptionsKey(data) + ".lock")).string();
  const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock >= 0) ::flock(lock, LOCK_EX);
  struct Unlock {
    int fd;
    ~Unlock() {
      if (fd >= 0) ::close(fd);
    }
  } unlock{lock};
  if (!fs::exists(cached / ".complete", ec)) {
    if (!fs::exists(generation, ec)) {
      // A new stamp: the folders of earlier builds are of no more use once
      // no test of theirs can still be running.
      const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
      for (const auto& e : fs::directory_iterator(root, ec))
        if (e.is_directory() && e.path().filename().string().rfind('g', 0) == 0 &&
            fs::last_write_time(e.path(), ec) < hourAgo)
          fs::remove_all(e.path(), ec);
    }
    // Written aside and renamed into place whole, so that a process that
    // could not take the lock sees either no folder or a complete one.
    fs::path tmp = cached;
    tmp += ".tmp" + std::to_string(getpid());
    fs::remove_all(tmp, ec);
    vlfix::MakeProgramFolder(tmp.string(), data);
    std::ofstream(tmp / ".complete") << "complete\n";
    fs::create_directories(generation, ec);
    fs::rename(tmp, cached, ec);
    if (ec) fs::remove_all(tmp, ec);  // another process was first: use its folder
  }
  fs::create_directories(dir, ec);
  fs::copy(cached, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  if (ec) throw std::runtime_error("cannot copy the program folder " + cached.string() + " to " + dir + ": " + ec.message());
  fs::remove(fs::path(dir) / ".complete", ec);
  if (!options.executable.empty()) vlfix::PlaceExecutable(options.executable, dir);
}

}  // namespace vltest
