#include "engine/base/ZRArc.h"
#include "engine/base/Endian.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/base/Fs.h"

// "Zarnel Archiveの扱えるデータではありません"
const char kZRAMsgNotArchive[] =
    "Zarnel Archive"
    "\x82\xcc\x88\xb5\x82\xa6\x82\xe9\x83\x66\x81\x5b\x83\x5e\x82\xc5\x82\xcd"
    "\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1";
// "アーカイブ内には指定されたID '%s' を持つデータが見つかりません"
const char kZRAMsgNotFound[] =
    "\x83\x41\x81\x5b\x83\x4a\x83\x43\x83\x75\x93\xe0\x82\xc9\x82\xcd\x8e\x77"
    "\x92\xe8\x82\xb3\x82\xea\x82\xbd"
    "ID '%s' "
    "\x82\xf0\x8e\x9d\x82\xc2\x83\x66\x81\x5b\x83\x5e\x82\xaa\x8c\xa9\x82\xc2"
    "\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1";

namespace {

std::string ComposeWhat(const std::string& message, const std::string& detail) {
  return detail.empty() ? message : message + ": " + detail;
}

// Printable form of a name for error details (Shift-JIS bytes become \xNN).
std::string Printable(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += char(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

std::string NotFoundMessage(std::string_view id) {
  std::string msg = kZRAMsgNotFound;
  auto at = msg.find("%s");
  msg.replace(at, 2, std::string(id));
  return msg;
}

[[noreturn]] void Malformed(std::string detail) {
  throw EZRAError(EZRAError::TKind::Malformed, kZRAMsgNotArchive, std::move(detail));
}

// ---------------------------------------------------------------------------
// Byte-pair expansion.
//
// The expanded length of every code a block uses is worked out from its pair
// table the first time the code appears (a code that refers back to itself
// never ends, and would overrun any expansion stack); a code is expanded only
// when its whole expansion fits in what is left of the stated size, so the
// output can never outgrow it. Codes that expand to at most 16 bytes are
// expanded once per block into a small cache and copied from there with one
// fixed-size copy; longer ones are walked with a stack.
class TBpeDecoder {
 public:
  TBpeDecoder(std::span<const uint8_t> packed, uint32_t unpackedSize)
      : in_(packed), want_(unpackedSize) {
    // Every code starts as a literal: length 1, cached as itself.
    std::memset(open_, 0, sizeof open_);
    std::memset(cache_, 0, sizeof cache_);
    for (int c = 0; c < 256; ++c) MakeLiteral(uint8_t(c));
  }

  std::vector<uint8_t> Run() {
    // Room for what the data can plausibly need; hostile sizes grow on demand.
    uint64_t guess = std::max<uint64_t>(uint64_t(in_.size()) * 8, 1u << 16);
    out_.resize(size_t(std::min<uint64_t>(want_, guess)) + kSlack);
    size_t written = 0;
    while (pos_ < in_.size()) {
      ReadTable();
      if (in_.size() - pos_ < 4)
        Malformed("block " + std::to_string(block_) + ": code count cut off at packed byte " +
                  std::to_string(pos_));
      uint32_t count = LoadLE32(in_.data() + pos_);
      pos_ += 4;
      if (count > in_.size() - pos_)
        Malformed("block " + std::to_string(block_) + " claims " + std::to_string(count) +
                  " codes but only " + std::to_string(in_.size() - pos_) + " packed bytes remain");
      const uint8_t* codes = in_.data() + pos_;
      pos_ += count;
      written = ExpandBlock(codes, count, written);
      ++block_;
    }
    if (written != want_)
      Malformed("expands to " + std::to_string(written) + " bytes, not the stated " +
                std::to_string(want_));
    out_.resize(written);
    return std::move(out_);
  }

 private:
  static constexpr size_t kSlack = 16;
  static constexpr uint32_t kSmall = 16;               // cached expansion length
  static constexpr uint64_t kHuge = uint64_t(1) << 40;  // saturation of lengths
  static constexpr uint64_t kCyclic = ~uint64_t(0);

  uint8_t Next(const char* what) {
    if (pos_ >= in_.size())
      Malformed("block " + std::to_string(block_) + ": pair table cut off (" + what + ")");
    return in_[pos_++];
  }

  void MakeLiteral(uint8_t c) {
    left_[c] = c;
    right_[c] = 0;
    len_[c] = 1;
    fast_[c] = 1;
    cache_[c][0] = c;
  }

  void ReadTable() {
    // Back to all literals: only the previous block's pair codes differ.
    for (int i = 0; i < pairCount_; ++i) MakeLiteral(pairs_[i]);
    pairCount_ = 0;
    unsigned c = 0;
    unsigned count = Next("count byte");
    for (;;) {
      if (count > 127) {
        c += count - 127;
        count = 0;
      }
      if (c == 256) break;
      if (c > 256)
        Malformed("block " + std::to_string(block_) + ": pair table skips past code 255");
      for (unsigned k = 0; k <= count && c < 256; ++k, ++c) {
        uint8_t l = Next("left byte");
        if (l != c) {
          left_[c] = l;
          right_[c] = Next("right byte");
          len_[c] = 0;  // worked out on first use
          fast_[c] = 0;
          pairs_[pairCount_++] = uint8_t(c);
        }
      }
      if (c == 256) break;
      count = Next("count byte");
    }
  }

  // Expanded length of code b (kCyclic when it never ends), memoised in len_.
  uint64_t Resolve(uint8_t b) {
    if (len_[b]) return len_[b];
    // open_ marks the codes on the current path; every code opened here is
    // closed again before the stack empties, so it is clear between calls.
    uint8_t stack[3 * 256 + 4];
    bool* open = open_;
    int sp = 0;
    stack[sp++] = b;
    while (sp) {
      uint8_t c = stack[sp - 1];
      if (len_[c]) {
        --sp;
        continue;
      }
      if (left_[c] == c) {
        len_[c] = 1;
        --sp;
        continue;
      }
      uint8_t l = left_[c], r = right_[c];
      if (!open[c]) {
        open[c] = true;
        bool cyclic = false;
        for (uint8_t k : {r, l}) {
          if (len_[k]) continue;
          if (open[k]) cyclic = true;
          else stack[sp++] = k;
        }
        if (cyclic) {
          len_[c] = kCyclic;
          open[c] = false;
          // Children pushed above stay on the stack and resolve on their own.
        }
        continue;
      }
      uint64_t a = len_[l], z = len_[r];
      len_[c] = (a == kCyclic || z == kCyclic) ? kCyclic : std::min(a + z, kHuge);
      open[c] = false;
      --sp;
    }
    return len_[b];
  }

  // Makes room for n more bytes after written, or explains why there is none.
  uint8_t* Grow(size_t written, uint64_t n, uint8_t code) {
    if (n == kCyclic)
      Malformed("block " + std::to_string(block_) + ": pair table entry " + std::to_string(code) +
                " refers back to itself; its expansion would never end");
    if (n > want_ - written)
      Malformed("block " + std::to_string(block_) + " expands past the stated size of " +
                std::to_string(want_) + " bytes");
    size_t room = std::max<size_t>(out_.size() * 2, written + size_t(n) + kSlack);
    out_.resize(std::min<size_t>(room, size_t(want_) + kSlack));
    return out_.data() + written;
  }

  size_t ExpandBlock(const uint8_t* codes, uint32_t count, size_t written) {
    uint8_t* o = out_.data() + written;
    uint8_t* lim = out_.data() + (out_.size() - kSlack);
    const uint8_t* c = codes;
    const uint8_t* const end = codes + count;
    while (c < end) {
      // Fast run: codes whose short expansion is cached, for as many codes as
      // the room left holds at 16 bytes each, so no code needs a check.
      size_t safe = std::min<size_t>(size_t(end - c), size_t(lim - o) / kSmall);
      const uint8_t* stop = c + safe;
      while (c < stop) {
        uint8_t b = *c;
        uint8_t n = fast_[b];
        if (!n) break;
        std::memcpy(o, cache_[b], kSmall);
        o += n;
        ++c;
      }
      if (c == end) break;
      // One code the slow way: first use in this block, a long expansion, or
      // little room left.
      uint8_t b = *c++;
      uint64_t n = len_[b];
      if (n == 0) n = Resolve(b);
      if (n > uint64_t(lim - o)) {
        o = Grow(size_t(o - out_.data()), n, b);
        lim = out_.data() + (out_.size() - kSlack);
      }
      if (n <= kSmall) {
        if (!fast_[b]) Cache(b);
        std::memcpy(o, cache_[b], kSmall);
        o += n;
      } else {
        o = ExpandLong(b, o);
      }
    }
    return size_t(o - out_.data());
  }

  // Expands a short code into its cache row; fast_[b] then holds its length.
  void Cache(uint8_t b) {
    uint8_t* dst = cache_[b];
    if (left_[b] == b) {
      dst[0] = b;
    } else {
      uint8_t l = left_[b], r = right_[b];
      if (!fast_[l]) Cache(l);
      if (!fast_[r]) Cache(r);
      std::memcpy(dst, cache_[l], kSmall);
      std::memcpy(dst + fast_[l], cache_[r], kSmall);
    }
    fast_[b] = uint8_t(len_[b]);
  }

  uint8_t* ExpandLong(uint8_t b, uint8_t* o) {
    // The table is known to be free of cycles here, so no path is longer
    // than 256 codes and the stack below cannot overflow.
    uint8_t stack[2 * 256 + 4];
    int sp = 0;
    stack[sp++] = b;
    while (sp) {
      uint8_t c = stack[--sp];
      uint64_t n = len_[c];
      if (n <= kSmall) {
        if (!fast_[c]) Cache(c);
        std::memcpy(o, cache_[c], kSmall);
        o += n;
      } else {
        stack[sp++] = right_[c];
        stack[sp++] = left_[c];
      }
    }
    return o;
  }

  std::span<const uint8_t> in_;
  uint32_t want_;
  std::vector<uint8_t> out_;
  size_t pos_ = 0;
  size_t block_ = 0;
  uint8_t left_[256], right_[256];
  uint64_t len_[256];
  uint8_t fast_[256];  // length of a cached short expansion, 0 = not cached
  uint8_t pairs_[256];  // the pair codes of the current block
  int pairCount_ = 0;
  bool open_[256];
  uint8_t cache_[256][2 * kSmall];
};

// Shift-JIS lead bytes.
bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace

EZRAError::EZRAError(TKind kind, std::string message, std::string detail, std::string archive)
    : std::runtime_error(ComposeWhat(message, detail)),
      kind_(kind),
      message_(std::move(message)),
      detail_(std::move(detail)),
      archive_(std::move(archive)) {}

std::string ZRALowerCase(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = (unsigned char)out[i];
    if (c >= 'A' && c <= 'Z') {
      out[i] = char(c + 0x20);
    } else if (IsLead(c) && i + 1 < out.size()) {
      unsigned t = (unsigned char)out[i + 1];
      unsigned code = unsigned(c) << 8 | t;
      unsigned low = code;
      if (code >= 0x8260 && code <= 0x8279) low = code + 0x21;  // full-width A..Z
      else if (code >= 0x839F && code <= 0x83B6) low = code + 0x20;  // Greek
      else if (code >= 0x8440 && code <= 0x8460) {  // Cyrillic (0x847F is no character)
        unsigned k = code - 0x8440;
        low = k < 15 ? 0x8470 + k : 0x8480 + (k - 15);
      }
      out[i] = char(low >> 8);
      out[i + 1] = char(low & 0xFF);
      ++i;
    }
  }
  return out;
}

bool IsZRAHeader(std::span<const uint8_t> header) {
  return header.size() >= 8 && header[4] == 'Z' && header[5] == 'R' && header[6] == 'A' &&
         header[7] == '0';
}

std::vector<uint8_t> BPEDecodeBytes(std::span<const uint8_t> packed, uint32_t unpackedSize) {
  return TBpeDecoder(packed, unpackedSize).Run();
}

std::unique_ptr<TMemoryStream> BPEDecode(TStream& source, uint32_t unpackedSize) {
  int64_t pos = source.Position(), size = source.Size();
  std::vector<uint8_t> packed(size_t(std::max<int64_t>(0, size - pos)));
  if (!packed.empty() && source.Read(packed.data(), packed.size()) != packed.size())
    Malformed("packed data could not be read whole");
  return std::make_unique<TMemoryStream>(BPEDecodeBytes(packed, unpackedSize));
}

// ---------------------------------------------------------------------------
// Where the archive's bytes come from.

class TZRArchive::TSource {
 public:
  virtual ~TSource() = default;
  virtual uint64_t Size() const = 0;
  // Reads exactly n bytes at an absolute position; false on a short read.
  virtual bool ReadAt(uint64_t pos, void* dst, size_t n) = 0;
  // The bytes in place when the source holds them in memory, else null.
  virtual const uint8_t* View(uint64_t pos, size_t n) const { return nullptr; }
};

class TZRArchive::TFileSource : public TSource {
 public:
  TFileSource(std::FILE* f, uint64_t size) : f_(f), size_(size) {}
  ~TFileSource() override { std::fclose(f_); }
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t pos, void* dst, size_t n) override {
    if (n == 0) return true;
    if (fseeko(f_, off_t(pos), SEEK_SET) != 0) return false;
    return std::fread(dst, 1, n, f_) == n;
  }

 private:
  std::FILE* f_;
  uint64_t size_;
};

class TZRArchive::TBytesSource : public TSource {
 public:
  explicit TBytesSource(std::vector<uint8_t> b) : b_(std::move(b)) {}
  uint64_t Size() const override { return b_.size(); }
  bool ReadAt(uint64_t pos, void* dst, size_t n) override {
    if (pos > b_.size() || n > b_.size() - pos) return false;
    if (n) std::memcpy(dst, b_.data() + pos, n);
    return true;
  }
  const uint8_t* View(uint64_t pos, size_t n) const override {
    if (pos > b_.size() || n > b_.size() - pos) return nullptr;
    return b_.data() + pos;
  }

 private:
  std::vector<uint8_t> b_;
};

class TZRArchive::TStreamSource : public TSource {
 public:
  explicit TStreamSource(TStream& s) : s_(s) {}
  uint64_t Size() const override { return uint64_t(std::max<int64_t>(0, s_.Size())); }
  bool ReadAt(uint64_t pos, void* dst, size_t n) override {
    if (n == 0) return true;
    if (s_.Seek(int64_t(pos), TSeekOrigin::Beginning) != int64_t(pos)) return false;
    return s_.Read(dst, n) == n;
  }

 private:
  TStream& s_;
};

// ---------------------------------------------------------------------------

TZRArchive::TMemberObserver& TZRArchive::MemberObserver() {
  static TMemberObserver o;
  return o;
}

TZRArchive::TZRArchive(const std::string& fileName) : name_(fileName) {
  auto real = plat::fs::FindPath(fileName);
  plat::fs::NoteOpen(fileName, real.has_value());
  if (!real) throw EStreamError("cannot open \"" + fileName + "\": No such file or directory");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(*real, ec))
    throw EStreamError("cannot open \"" + fileName + "\": not a regular file");
  std::FILE* f = std::fopen(real->c_str(), "rb");
  if (!f) throw EStreamError("cannot open \"" + fileName + "\": " + std::strerror(errno));
  uint64_t size = 0;
  if (fseeko(f, 0, SEEK_END) == 0) {
    off_t end = ftello(f);
    if (end > 0) size = uint64_t(end);
  }
  src_ = std::make_unique<TFileSource>(f, size);
  ReadIndex(0);
}

TZRArchive::TZRArchive(std::vector<uint8_t> bytes, std::string name)
    : src_(std::make_unique<TBytesSource>(std::move(bytes))), name_(std::move(name)) {
  ReadIndex(0);
}

TZRArchive::TZRArchive(TStream& stream, std::string name)
    : src_(std::make_unique<TStreamSource>(stream)), name_(std::move(name)) {
  ReadIndex(uint64_t(std::max<int64_t>(0, stream.Position())));
}

TZRArchive::~TZRArchive() = default;
TZRArchive::TZRArchive(TZRArchive&&) noexcept = default;
TZRArchive& TZRArchive::operator=(TZRArchive&&) noexcept = default;

void TZRArchive::Fail(std::string detail) const {
  throw EZRAError(EZRAError::TKind::Malformed, kZRAMsgNotArchive, name_ + ": " + detail, name_);
}

void TZRArchive::ReadIndex(uint64_t base) {
  const uint64_t size = src_->Size();
  uint8_t header[kHeaderSize];
  uint64_t avail = size > base ? size - base : 0;
  if (avail < 8) Fail("only " + std::to_string(avail) + " bytes, too short for an archive header");
  if (!src_->ReadAt(base, header, 8)) Fail("header could not be read");
  if (!IsZRAHeader(std::span<const uint8_t>(header, 8)))
    throw EZRAError(EZRAError::TKind::NotArchive, kZRAMsgNotArchive, {}, name_);
  if (avail < kHeaderSize)
    Fail("header cut off after " + std::to_string(avail) + " of 256 bytes");
  if (!src_->ReadAt(base, header, kHeaderSize)) Fail("header could not be read");
  flag_ = LoadLE32(header);
  int32_t n = int32_t(LoadLE32(header + 8));
  if (n <= 0) return;  // an archive without members: every lookup fails
  uint64_t need = uint64_t(n) * kEntrySize;
  if (need > avail - kHeaderSize)
    Fail("member count " + std::to_string(n) + " needs an index of " + std::to_string(need) +
         " bytes, but only " + std::to_string(avail - kHeaderSize) + " follow the header");
  std::vector<uint8_t> index(static_cast<size_t>(need));
  if (!src_->ReadAt(base + kHeaderSize, index.data(), index.size())) Fail("index could not be read");
  entries_.resize(size_t(n));
  folded_.resize(size_t(n));
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* e = index.data() + size_t(i) * kEntrySize;
    TZRAEntry& t = entries_[size_t(i)];
    t.Offset = LoadLE32(e);
    t.PackedSize = LoadLE32(e + 4);
    t.UnpackedSize = LoadLE32(e + 8);
    const char* id = reinterpret_cast<const char*>(e + 12);
    const void* nul = std::memchr(id, 0, kIDSize);
    if (!nul) Fail("index entry " + std::to_string(i) + ": name has no terminating NUL");
    t.ID.assign(id, static_cast<const char*>(nul));
    folded_[size_t(i)] = ZRALowerCase(t.ID);
  }
}

int TZRArchive::IndexOf(std::string_view id) const {
  // A stored name ends at its NUL, so a requested ID holding one never matches.
  if (id.find('\0') != std::string_view::npos) return -1;
  std::string want = ZRALowerCase(id);
  for (size_t i = 0; i < folded_.size(); ++i) {
    if (folded_[i] == want) return entries_[i].Offset == 0 ? -1 : int(i);
  }
  return -1;
}

std::vector<uint8_t> TZRArchive::ExtractBytes(std::string_view id) {
  int i = IndexOf(id);
  if (MemberObserver()) MemberObserver()(name_, std::string(id), i >= 0);
  if (i < 0) throw EZRAError(EZRAError::TKind::NotFound, NotFoundMessage(id), {}, name_);
  return ExtractBytesAt(size_t(i));
}

std::vector<uint8_t> TZRArchive::ExtractBytesAt(size_t index) {
  if (index >= entries_.size()) Fail("no index entry " + std::to_string(index));
  const TZRAEntry& e = entries_[index];
  const uint64_t size = src_->Size();
  const std::string who = "member '" + Printable(e.ID) + "'";
  const uint32_t span = Compressed() ? e.PackedSize : e.UnpackedSize;
  const char* what = Compressed() ? "packed size" : "size";
  if (uint64_t(e.Offset) + span > size)
    Fail(who + ": data at offset " + std::to_string(e.Offset) + " with " + what + " " +
         std::to_string(span) + " runs past the end of the archive (" + std::to_string(size) +
         " bytes)");
  if (!Compressed()) {
    std::vector<uint8_t> out(e.UnpackedSize);
    if (!src_->ReadAt(e.Offset, out.data(), out.size())) Fail(who + ": data could not be read whole");
    return out;
  }
  if (e.UnpackedSize > maxMember_)
    Fail(who + ": claims " + std::to_string(e.UnpackedSize) + " bytes, more than the " +
         std::to_string(maxMember_) + " this reader accepts");
  std::span<const uint8_t> packed;
  std::unique_ptr<uint8_t[]> buffer;
  if (const uint8_t* p = src_->View(e.Offset, e.PackedSize)) {
    packed = {p, e.PackedSize};
  } else {
    buffer = std::make_unique_for_overwrite<uint8_t[]>(e.PackedSize);
    if (!src_->ReadAt(e.Offset, buffer.get(), e.PackedSize))
      Fail(who + ": packed data could not be read whole");
    packed = {buffer.get(), e.PackedSize};
  }
  try {
    return BPEDecodeBytes(packed, e.UnpackedSize);
  } catch (const EZRAError& err) {
    Fail(who + ": " + err.Detail());
  }
}

std::unique_ptr<TMemoryStream> TZRArchive::Extract(std::string_view id) {
  return std::make_unique<TMemoryStream>(ExtractBytes(id));
}

std::unique_ptr<TMemoryStream> ExtractFromArchive(const std::string& fileName, std::string_view id) {
  TZRArchive archive(fileName);
  return archive.Extract(id);
}

std::unique_ptr<TMemoryStream> ExtractFromStream(TStream& stream, std::string_view id) {
  TZRArchive archive(stream, "(stream)");
  return archive.Extract(id);
}
