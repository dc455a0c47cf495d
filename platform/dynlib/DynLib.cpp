#include "platform/dynlib/DynLib.h"

#include <dlfcn.h>
#include <link.h>

#include <utility>

namespace plat::dynlib {
namespace {

// dlerror() returns the last error of the calling thread and clears it.
std::string TakeLoaderError(const char* fallback) {
  const char* e = dlerror();
  return e ? std::string(e) : std::string(fallback);
}

}  // namespace

Library::~Library() { Close(); }

Library::Library(Library&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

Library& Library::operator=(Library&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
    error_ = std::move(other.error_);
  }
  return *this;
}

bool Library::Open(const std::string& path) {
  Close();
  error_.clear();
  if (path.empty()) {
    error_ = "empty library name";
    return false;
  }
  dlerror();
  // RTLD_LOCAL keeps the library's symbols out of the global namespace, so
  // two libraries exporting the same names cannot shadow each other.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    error_ = TakeLoaderError("the library could not be loaded");
    return false;
  }
  return true;
}

void* Library::Symbol(const char* name) const {
  if (!handle_) {
    error_ = "no library is open";
    return nullptr;
  }
  if (!name || !*name) {
    error_ = "empty symbol name";
    return nullptr;
  }
  dlerror();
  void* p = dlsym(handle_, name);
  if (!p) {
    // A symbol may legitimately have the address 0; dlerror tells the two apart.
    const char* e = dlerror();
    if (e) {
      error_ = e;
      return nullptr;
    }
    error_ = std::string("symbol ") + name + " has no address";
  }
  return p;
}

bool Library::Close() {
  if (!handle_) return true;
  void* h = std::exchange(handle_, nullptr);
  dlerror();
  if (dlclose(h) != 0) {
    error_ = TakeLoaderError("the library could not be unloaded");
    return false;
  }
  return true;
}

std::string Library::FileName() const {
  if (!handle_) return {};
  link_map* map = nullptr;
  if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return {};
  return map->l_name;
}

}  // namespace plat::dynlib
