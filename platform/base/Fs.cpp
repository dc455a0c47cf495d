/*
 * Resolves file names against the disk without regard to ASCII case, and builds the file
 * operations on that. FindPath tries the name as given, then walks it one segment at a time; a
 * segment missing under its exact name is matched through ListDirectory and AsciiLower.
 * FileExists, DirectoryExists, ReadFile and AtomicReplace all resolve through FindPath first.
 * ReadFile also reports each lookup to the test observer. Error texts are built from errno when
 * they are written, so each failure path sets or keeps errno before calling SetErr.
 */
#include "platform/base/Fs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat::fs {

std::string AsciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

namespace {
std::string g_programFolderOverride;
}

void SetProgramFolderForTesting(const std::string& path) { g_programFolderOverride = path; }

std::string ProgramFolder() {
  if (!g_programFolderOverride.empty()) return g_programFolderOverride;
  char buf[PATH_MAX];
  // readlink does not add a terminator, so one byte is kept free for buf[n] = 0; a failed call
  // gives ".".
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = 0;
  std::string p(buf);
  auto slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  // An executable right under the root, such as "/game", gives "/" rather than an empty string.
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

bool EnterProgramFolder() { return chdir(ProgramFolder().c_str()) == 0; }

std::vector<std::string> ListDirectory(const std::string& path) {
  std::vector<std::string> names;
  DIR* d = opendir(path.empty() ? "." : path.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    names.emplace_back(e->d_name);
  }
  closedir(d);
  // readdir returns names in no set order, so sorting is what lets FindPath take the first match
  // in byte order.
  std::sort(names.begin(), names.end());
  return names;
}

static bool Exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

std::optional<std::string> FindPath(const std::string& path) {
  if (path.empty()) return std::nullopt;
  // An exact hit skips the walk, and with it any directory listing.
  if (Exists(path)) return path;
  // Walk segment by segment; "." and ".." and empty segments pass through.
  std::string cur;
  size_t pos = 0;
  if (path[0] == '/') {
    cur = "/";
    pos = 1;
  }
  // With `<=` a trailing slash is handled: for "Data/", "Data" is matched, then the empty last
  // segment reaches the break.
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    std::string seg = path.substr(pos, next - pos);
    pos = next + 1;
    if (seg.empty()) {
      if (next == path.size()) break;
      continue;
    }
    // Joins without doubling the slash after the root "/".
    std::string base = cur.empty() ? std::string() : (cur.back() == '/' ? cur : cur + "/");
    std::string candidate = base + seg;
    // "." and ".." are kept as written, with no directory search.
    if (seg == "." || seg == ".." || Exists(candidate)) {
      cur = candidate;
    } else {
      std::string want = AsciiLower(seg);
      std::string found;
      // For a relative path, the first segment is searched in the current directory.
      for (const auto& n : ListDirectory(cur.empty() ? "." : cur)) {
        if (AsciiLower(n) == want) {
          found = n;
          break;
        }
      }
      // Directory entries are never empty, so an empty name here means no entry matched.
      if (found.empty()) return std::nullopt;
      cur = base + found;
    }
    if (next == path.size()) break;
  }
  if (cur.empty()) return std::nullopt;
  return cur;
}

bool FileExists(const std::string& path) {
  auto p = FindPath(path);
  struct stat st;
  // stat follows symbolic links, so a link to a regular file counts as a file.
  return p && ::stat(p->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  auto p = FindPath(path);
  struct stat st;
  return p && ::stat(p->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

static void SetErr(std::string* err, const std::string& what, const std::string& path) {
  if (err) *err = what + " \"" + path + "\": " + std::strerror(errno);
}

namespace {
OpenObserver& Observer() {
  static OpenObserver o;
  return o;
}
}  // namespace

void SetOpenObserverForTesting(OpenObserver observer) { Observer() = std::move(observer); }

void NoteOpen(const std::string& path, bool found) {
  if (Observer()) Observer()(path, found);
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& out, std::string* err) {
  auto real = FindPath(path);
  NoteOpen(path, real.has_value());
  if (!real) {
    // FindPath sets no errno, so ENOENT is set here for the message.
    errno = ENOENT;
    SetErr(err, "cannot open", path);
    return false;
  }
  int fd = ::open(real->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetErr(err, "cannot open", path);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // For a directory or other non-regular file, EISDIR is used only when errno holds no earlier
    // code.
    if (errno == 0) errno = EISDIR;
    SetErr(err, "not a regular file", path);
    ::close(fd);
    return false;
  }
  // The size comes from fstat; a file that shrinks while it is read ends in a short read and a
  // failure.
  out.resize(size_t(st.st_size));
  size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    // Interrupted reads are retried; end of file or an error ends the loop.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  ::close(fd);
  if (got != out.size()) {
    errno = EIO;
    SetErr(err, "short read from", path);
    out.clear();
    return false;
  }
  return true;
}

bool AtomicReplace(const std::string& path, const void* data, size_t size, std::string* err) {
  // Keep the name an existing file already has on disk.
  std::string target = path;
  // A new file keeps the name as given.
  if (auto real = FindPath(path)) target = *real;
  std::string dir = ".";
  auto slash = target.rfind('/');
  if (slash != std::string::npos) dir = slash == 0 ? "/" : target.substr(0, slash);
  // The temporary file sits in the same folder, so the rename replaces the target in one step.
  std::string tmp = target + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    SetErr(err, "cannot create", tmp);
    return false;
  }
  const uint8_t* p = static_cast<const uint8_t*>(data);
  size_t left = size;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      SetErr(err, "cannot write", tmp);
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    p += n;
    left -= size_t(n);
  }
  // Syncing before the rename keeps the name from ever pointing at unwritten data.
  if (::fsync(fd) != 0) {
    SetErr(err, "cannot sync", tmp);
    ::close(fd);
    ::unlink(tmp.c_str());
    return false;
  }
  ::close(fd);
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    SetErr(err, "cannot rename over", target);
    ::unlink(tmp.c_str());
    return false;
  }
  // The folder is synced so that the rename itself is stored; failing to open or sync it is
  // ignored, as the file is already in place.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

bool MakeDirectory(const std::string& path) {
  if (DirectoryExists(path)) return true;
  // The second check covers a folder that another process created between the first check and
  // mkdir.
  return ::mkdir(path.c_str(), 0755) == 0 || DirectoryExists(path);
}

}  // namespace plat::fs
