// Reader of the packed "ZRA0" archives under Data/.
//
// Layout (little-endian):
//   header, 256 bytes: +0 compression flag (1 = every member byte-pair
//     encoded, anything else = stored), +4 "ZRA0", +8 member count (int32),
//     the rest unused;
//   index right behind it: one 268-byte entry per member, searched in order:
//     +0 data offset (from the start of the archive), +4 packed size,
//     +8 unpacked size, +12 the member's name, NUL-terminated, 256 bytes;
//   member data anywhere at the offsets of the index.
//
// Byte-pair encoded data is a run of blocks; each block is a pair table
// (written as runs of entries), a 32-bit code count and the codes.
//
// Every number taken from an archive is checked against the archive itself
// before it is used. A damaged archive raises EZRAError with a plain
// description of what is wrong; no member is ever returned shorter or longer
// than its index entry says.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Stream.h"

// The reader's own messages (Shift-JIS).
// "Zarnel Archiveの扱えるデータではありません"
extern const char kZRAMsgNotArchive[];
// "アーカイブ内には指定されたID '%s' を持つデータが見つかりません"
extern const char kZRAMsgNotFound[];

class EZRAError : public std::runtime_error {
 public:
  enum class TKind {
    NotArchive,  // no "ZRA0" magic
    NotFound,    // no member with the requested ID
    Malformed,   // the archive contradicts itself or its own length
  };

  // message: the Shift-JIS text; detail: plain ASCII description of the
  // damage (empty for NotArchive and NotFound); archive: the archive's name.
  EZRAError(TKind kind, std::string message, std::string detail = {}, std::string archive = {});

  TKind Kind() const { return kind_; }
  // The message text alone (for NotFound exactly the formatted original text).
  const std::string& Message() const { return message_; }
  const std::string& Detail() const { return detail_; }
  const std::string& ArchiveName() const { return archive_; }

 private:
  TKind kind_;
  std::string message_, detail_, archive_;
};

struct TZRAEntry {
  uint32_t Offset = 0;        // absolute position of the member's data
  uint32_t PackedSize = 0;    // encoded bytes (compressed archives only)
  uint32_t UnpackedSize = 0;  // bytes of the member itself
  std::string ID;             // name as stored (bytes up to the NUL)
};

// One open archive: header and index read once, members extracted on demand.
// Holds the archive file open (or the bytes, or a reference to the stream)
// until destroyed.
class TZRArchive {
 public:
  static constexpr size_t kHeaderSize = 256;
  static constexpr size_t kEntrySize = 268;
  static constexpr size_t kIDSize = 256;
  // Largest expansion a compressed member may claim unless changed with
  // SetMaxMemberSize (stored members are bounded by the archive's length).
  static constexpr uint32_t kDefaultMaxMemberSize = 1u << 30;

  // Opens an archive file; the name is matched without regard to case.
  // Throws EStreamError when the file cannot be opened or is not a regular
  // file, EZRAError when it is not a readable archive.
  explicit TZRArchive(const std::string& fileName);
  // An archive held in memory. name only labels error messages.
  TZRArchive(std::vector<uint8_t> bytes, std::string name);
  // An archive whose header starts at the stream's current position; data
  // offsets are absolute stream positions. The stream must outlive this
  // object.
  TZRArchive(TStream& stream, std::string name);

  ~TZRArchive();
  TZRArchive(TZRArchive&&) noexcept;
  TZRArchive& operator=(TZRArchive&&) noexcept;
  TZRArchive(const TZRArchive&) = delete;
  TZRArchive& operator=(const TZRArchive&) = delete;

  const std::string& Name() const { return name_; }
  uint32_t CompressionFlag() const { return flag_; }
  bool Compressed() const { return flag_ == 1; }
  const std::vector<TZRAEntry>& Entries() const { return entries_; }

  // Index of the member with this ID, compared without regard to case; the
  // earliest entry wins. -1 when there is none, and also when the first entry
  // of that name has data offset 0 (such an entry counts as absent).
  int IndexOf(std::string_view id) const;
  bool Contains(std::string_view id) const { return IndexOf(id) >= 0; }

  // The member's bytes. Throws EZRAError (NotFound or Malformed).
  std::vector<uint8_t> ExtractBytes(std::string_view id);
  std::vector<uint8_t> ExtractBytesAt(size_t index);
  // The member as a new memory stream at position 0, owned by the caller.
  std::unique_ptr<TMemoryStream> Extract(std::string_view id);

  void SetMaxMemberSize(uint32_t bytes) { maxMember_ = bytes; }

  // Tests watch which members are read: told the archive's name, the ID
  // asked for and whether it was there, at every ExtractBytes (and so every
  // Extract and ExtractFromArchive). Empty by default.
  using TMemberObserver = std::function<void(const std::string& archive, const std::string& id, bool found)>;
  static TMemberObserver& MemberObserver();

 private:
  class TSource;
  class TFileSource;
  class TBytesSource;
  class TStreamSource;

  void ReadIndex(uint64_t base);
  [[noreturn]] void Fail(std::string detail) const;

  std::unique_ptr<TSource> src_;
  std::string name_;
  uint32_t flag_ = 0;
  std::vector<TZRAEntry> entries_;
  std::vector<std::string> folded_;  // lower-cased IDs, same order
  uint32_t maxMember_ = kDefaultMaxMemberSize;
};

// Reads one member of an archive file. The file is opened for this call and
// closed before it returns or throws. Result: a new stream at position 0.
// A file that cannot be opened raises the file layer's EStreamError; anything
// wrong with the archive raises EZRAError. Both derive from
// std::runtime_error.
std::unique_ptr<TMemoryStream> ExtractFromArchive(const std::string& fileName, std::string_view id);

// As ExtractFromArchive, reading the header at the stream's current position.
std::unique_ptr<TMemoryStream> ExtractFromStream(TStream& stream, std::string_view id);

// True when bytes 4..7 of the header are "ZRA0".
bool IsZRAHeader(std::span<const uint8_t> header);

// Expands byte-pair encoded blocks from the source's position to its end.
// The result must be exactly unpackedSize bytes; anything else raises
// EZRAError (Malformed). Returned at position 0.
std::unique_ptr<TMemoryStream> BPEDecode(TStream& source, uint32_t unpackedSize);
// The same on bytes in memory.
std::vector<uint8_t> BPEDecodeBytes(std::span<const uint8_t> packed, uint32_t unpackedSize);

// Lower-cases a Shift-JIS string the way member names are compared: ASCII
// letters and the full-width Latin, Greek and Cyrillic capitals; the second
// byte of a double-byte character is never touched.
std::string ZRALowerCase(std::string_view s);
