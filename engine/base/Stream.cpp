/*
 * Fills or writes a memory stream's whole buffer through the platform file layer, raising
 * EStreamError with the reported reason.
 */
#include "engine/base/Stream.h"

#include "platform/base/Fs.h"

void TMemoryStream::LoadFromFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::string err;
  if (!plat::fs::ReadFile(path, bytes, &err)) throw EStreamError(err);
  // Reached only after a successful read, so a failed load leaves the old bytes and position
  // untouched.
  data_ = std::move(bytes);
  pos_ = 0;
}

void TMemoryStream::SaveToFile(const std::string& path) const {
  std::string err;
  if (!plat::fs::AtomicReplace(path, data_.data(), data_.size(), &err)) throw EStreamError(err);
}
