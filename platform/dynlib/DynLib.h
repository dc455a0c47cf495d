// Shared libraries opened at run time (dlopen/dlsym/dlclose), with the
// loader's error text kept for messages.
#pragma once

#include <string>

namespace plat::dynlib {

// One opened library. Closing (or destroying) the object unloads it; the
// object can be moved but not copied, so a handle is closed exactly once.
class Library {
 public:
  Library() = default;
  ~Library();
  Library(Library&& other) noexcept;
  Library& operator=(Library&& other) noexcept;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // Opens a library. A name with a "/" is taken as a path; a bare name
  // ("libvorbisfile.so.3") is looked up the way the system loader does.
  // Closes any library this object held first. On failure returns false and
  // Error() tells why.
  bool Open(const std::string& path);

  // Address of an exported symbol, or nullptr (Error() then tells why).
  void* Symbol(const char* name) const;

  // Unloads the library (nothing when none is open). False when the loader
  // reported an error (Error() tells it).
  bool Close();

  bool IsOpen() const { return handle_ != nullptr; }

  // The file the loader actually mapped (the resolved path of a bare name),
  // or an empty text when it does not tell.
  std::string FileName() const;

  // Text of the last failure of Open, Symbol or Close on this object.
  const std::string& Error() const { return error_; }

 private:
  void* handle_ = nullptr;
  mutable std::string error_;
};

}  // namespace plat::dynlib
