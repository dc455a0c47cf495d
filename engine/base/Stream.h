// Byte streams in the shape the game code expects of them: a position, a
// size, reads that return how much they got, and a memory stream that owns
// its bytes. Reading past the end never reads outside the buffer; it returns
// fewer bytes, and ReadExact turns that into an error.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TSeekOrigin { Beginning, Current, End };

class TStream {
 public:
  virtual ~TStream() = default;
  // Reads up to count bytes; returns the number read.
  virtual size_t Read(void* buffer, size_t count) = 0;
  // Writes count bytes; returns the number written.
  virtual size_t Write(const void* buffer, size_t count) = 0;
  // Moves the position (clamped to 0..Size for reading streams); returns it.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size() const = 0;
  virtual int64_t Position() const = 0;
  void SetPosition(int64_t p) { Seek(p, TSeekOrigin::Beginning); }

  // Reads exactly count bytes or throws EStreamError.
  void ReadExact(void* buffer, size_t count) {
    if (Read(buffer, count) != count) throw EStreamError("stream read past its end");
  }
  template <typename T>
  T ReadValue() {
    T v;
    ReadExact(&v, sizeof v);
    return v;
  }
  template <typename T>
  void WriteValue(const T& v) {
    Write(&v, sizeof v);
  }
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}

  size_t Read(void* buffer, size_t count) override {
    if (pos_ >= data_.size()) return 0;
    size_t n = std::min(count, data_.size() - pos_);
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  size_t Write(const void* buffer, size_t count) override {
    if (pos_ + count > data_.size()) data_.resize(pos_ + count);
    if (count) std::memcpy(data_.data() + pos_, buffer, count);
    pos_ += count;
    return count;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    int64_t base = origin == TSeekOrigin::Beginning ? 0
                   : origin == TSeekOrigin::Current ? int64_t(pos_)
                                                    : int64_t(data_.size());
    int64_t p = base + offset;
    if (p < 0) p = 0;
    pos_ = size_t(p);
    return p;
  }
  int64_t Size() const override { return int64_t(data_.size()); }
  int64_t Position() const override { return int64_t(pos_); }

  void SetSize(size_t n) {
    data_.resize(n);
    if (pos_ > n) pos_ = n;
  }
  void Clear() {
    data_.clear();
    pos_ = 0;
  }
  const uint8_t* Memory() const { return data_.data(); }
  uint8_t* Memory() { return data_.data(); }
  const std::vector<uint8_t>& Bytes() const { return data_; }
  std::vector<uint8_t>& Bytes() { return data_; }

  // Loads a whole file (name matched without regard to case); throws
  // EStreamError with the reason on failure.
  void LoadFromFile(const std::string& path);
  // Writes the whole stream atomically; throws EStreamError on failure.
  void SaveToFile(const std::string& path) const;

 private:
  std::vector<uint8_t> data_;
  size_t pos_ = 0;
};
