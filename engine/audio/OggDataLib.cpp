/*
 * Binds the vorbisfile functions at run time into a TVorbisFileDLL, held process-wide in a
 * mutex-guarded shared_ptr, and decodes Ogg music for TOggData. LoadFromStream reads an optional
 * loop header, then opens the decoder on the rest of the stream through callbacks whose positions
 * count from the end of that header. Each fill runs FillLocked → DecodeChunk (loop jumps) → Decode
 * (end and loop handling) → ReadPCM (16-bit stereo at 44.1 kHz), then Scale applies the fade and
 * gains. One lock serialises the main thread's loads, starts and fades with the streaming thread's
 * fills. Each open stream keeps its own reference to the binding, so replacing the global binding
 * never unloads the library under a playing stream.
 */
#include "engine/audio/OggDataLib.h"
#include "engine/base/Endian.h"

// Only the records and function types of the decoder are taken from its
// header; the library itself is opened at run time, never linked.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <utility>

#include "engine/base/Numeric.h"
#include "platform/base/Fs.h"
#include "platform/base/Time.h"

// Decoded bytes are reinterpreted directly as int16 samples in Scale and in the mono copy, which
// assumes a little-endian host.
static_assert(std::endian::native == std::endian::little, "PCM is handled as little-endian samples");

namespace {

// "libvorbisfileが存在しません。\n(%s)" in Shift-JIS, split around the path:
// the decoder is the system's libvorbisfile (the Debian package
// libvorbisfile3), which is what a user without it has to install.
constexpr char kMsgNoLibraryHead[] =
    "libvorbisfile\x82\xaa\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x81\x42\n(";
constexpr char kMsgNoLibraryTail[] = ")";
// "関数(%s)の所得に失敗しました", split around the export name.
constexpr char kMsgExportHead[] = "\x8a\xd6\x90\x94(";
constexpr char kMsgExportTail[] = ")\x82\xcc\x8f\x8a\x93\xbe\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
// "ファイルの読み込みに失敗"
constexpr char kMsgLoadFailed[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcc\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82\xc9\x8e\xb8\x94\x73";

// Binding order of the exports (indexes into TVorbisFileDLL::kExportNames).
enum ExportIndex {
  // The order must match kExportNames: each value indexes both that table and exports_.
  kSetCPUType, kDetectCPU, kScaleOutput, kInfo, kClear, kOpenCallbacks, kTestCallbacks, kTestOpen,
  kBitrate, kBitrateInstant, kStreams, kSerialnumber, kSeekable, kRawTotal, kTimeTotal, kPcmTotal,
  kRawSeek, kPcmSeek, kPcmSeekPage, kTimeSeek, kTimeSeekPage, kRawSeekLap, kPcmSeekLap,
  kPcmSeekPageLap, kTimeSeekLap, kTimeSeekPageLap, kRawTell, kPcmTell, kTimeTell, kComment,
  kReadFloat, kRead, kCrosslap,
};

// vorbisfile has one code path; the processor-selection entries do nothing.
int BuiltinDetectCPU() { return 0; }
// These three are bound in place of library lookups and do nothing.
void BuiltinSetCPUType(int) {}
void BuiltinScaleOutput(int) {}
using SetCPUTypeFn = void (*)(int);
using DetectCPUFn = int (*)();

template <typename F>
F As(void* p) {
  // Turns a bound export back into its typed function pointer.
  return reinterpret_cast<F>(p);
}

// ---- The data source the decoder reads: a stream whose bytes from `base` on
// are the Ogg data. Positions the decoder sees are relative to base.
struct TOggSource {
  std::unique_ptr<TStream> stream;
  // The stream offset where the Ogg data starts, after any loop header.
  int64_t base = 0;
};

size_t SourceRead(void* ptr, size_t size, size_t count, void* ds) {
  if (!ds || !ptr || size == 0 || count == 0) return 0;
  auto* src = static_cast<TOggSource*>(ds);
  // Caps count so size * count cannot overflow. The result counts whole elements only: 10 bytes
  // read with size 4 returns 2.
  if (count > std::numeric_limits<size_t>::max() / size) count = std::numeric_limits<size_t>::max() / size;
  size_t bytes = src->stream->Read(ptr, size * count);
  return bytes / size;
}

int SourceSeek(void* ds, ogg_int64_t offset, int whence) {
  if (!ds) return -1;
  auto* src = static_cast<TOggSource*>(ds);
  int64_t origin;
  switch (whence) {
    // SEEK_SET counts from base; SEEK_CUR and SEEK_END start from absolute stream positions.
    case SEEK_SET: origin = src->base; break;
    case SEEK_CUR: origin = src->stream->Position(); break;
    case SEEK_END: origin = src->stream->Size(); break;
    default: return -1;
  }
  int64_t target;
  // A target that overflows or falls before the Ogg data is refused.
  if (__builtin_add_overflow(origin, int64_t(offset), &target) || target < src->base) return -1;
  // Returns the new position relative to base, capped to INT_MAX.
  int64_t p = src->stream->Seek(target, TSeekOrigin::Beginning) - src->base;
  if (p < 0) return -1;
  return int(std::min<int64_t>(p, std::numeric_limits<int>::max()));
}

int SourceClose(void* ds) {
  // Frees the source together with the stream it owns; the decoder calls this when it is cleared.
  delete static_cast<TOggSource*>(ds);
  return 0;
}

long SourceTell(void* ds) {
  if (!ds) return -1;
  auto* src = static_cast<TOggSource*>(ds);
  return long(src->stream->Position() - src->base);
}

const ov_callbacks kSourceCallbacks = {SourceRead, SourceSeek, SourceClose, SourceTell};

std::mutex g_dllLock;
std::shared_ptr<TVorbisFileDLL> g_dll;

float ReadLeFloat(const uint8_t* p) {
  return std::bit_cast<float>(LoadLE32(p));
}
int32_t ReadLeInt(const uint8_t* p) {
  return LoadLEI32(p);
}

TOggLoopEntry SanitizeEntry(TOggLoopEntry e) {
  // A non-finite position yields a default-constructed entry. MaxCount of -1 means unlimited
  // jumps, and anything below that becomes 0.
  if (!std::isfinite(e.JumpTo) || !std::isfinite(e.At)) return TOggLoopEntry{};
  if (e.MaxCount < -1) e.MaxCount = 0;
  return e;
}

}  // namespace

// ---------------------------------------------------------------------------
// Decoder state records
// ---------------------------------------------------------------------------

void TOvStateDeleter::operator()(OggVorbis_File* p) const { delete p; }

TOvState NewOvState() {
  // Zeroed so that a fresh decoder record never looks like an open one.
  auto* p = new OggVorbis_File;
  std::memset(p, 0, sizeof *p);
  return TOvState(p);
}

// ---------------------------------------------------------------------------
// Binding
// ---------------------------------------------------------------------------

const char* const TVorbisFileDLL::kExportNames[kExportCount] = {
    "wu_SetCPUType",         "wu_DetectCPU",         "wu_ScaleOutput",
    "wu_ov_info",            "wu_ov_clear",          "wu_ov_open_callbacks",
    "wu_ov_test_callbacks",  "wu_ov_test_open",      "wu_ov_bitrate",
    "wu_ov_bitrate_instant", "wu_ov_streams",        "wu_ov_serialnumber",
    "wu_ov_seekable",        "wu_ov_raw_total",      "wu_ov_time_total",
    "wu_ov_pcm_total",       "wu_ov_raw_seek",       "wu_ov_pcm_seek",
    "wu_ov_pcm_seek_page",   "wu_ov_time_seek",      "wu_ov_time_seek_page",
    "wu_ov_raw_seek_lap",    "wu_ov_pcm_seek_lap",   "wu_ov_pcm_seek_page_lap",
    "wu_ov_time_seek_lap",   "wu_ov_time_seek_page_lap", "wu_ov_raw_tell",
    "wu_ov_pcm_tell",        "wu_ov_time_tell",      "wu_ov_comment",
    "wu_ov_read_float",      "wu_ov_read",           "wu_ov_crosslap",
};

// Turns, for example, "wu_ov_info" into "ov_info". Names without the "wu_ov_" prefix give an empty
// string; Bind never resolves the three names of that kind.
std::string TVorbisFileDLL::LibraryExportName(const std::string& gameName) {
  static const std::string prefix = "wu_ov_";
  if (gameName.compare(0, prefix.size(), prefix) != 0) return {};
  return gameName.substr(3);  // drop "wu_"
}

TVorbisFileDLL::TVorbisFileDLL() = default;

TVorbisFileDLL::~TVorbisFileDLL() { library_.Close(); }

bool TVorbisFileDLL::Load(const std::string& path) {
  complete_ = false;
  std::fill(std::begin(exports_), std::end(exports_), nullptr);
  std::string full = path;
  // Only a path with a slash is made absolute and normalised; a bare name goes to Open unchanged.
  if (path.find('/') != std::string::npos) {
    std::error_code ec;
    auto abs = std::filesystem::absolute(path, ec);
    if (!ec) full = abs.lexically_normal().string();
  }
  // A library that cannot be opened throws rather than returning false.
  if (!library_.Open(full)) {
    lastError_ = std::string(kMsgNoLibraryHead) + full + kMsgNoLibraryTail;
    throw EOggError(lastError_);
  }
  moduleFileName_ = library_.FileName();
  if (moduleFileName_.empty()) moduleFileName_ = full;
  return Bind([this](const char* name) { return library_.Symbol(name); });
}

bool TVorbisFileDLL::LoadFromResolver(const std::string& moduleName, const TExportResolver& resolve) {
  // Drops any opened library and binds through the caller's resolver instead.
  library_.Close();
  moduleFileName_ = moduleName;
  return Bind(resolve);
}

bool TVorbisFileDLL::Bind(const TExportResolver& resolve) {
  complete_ = false;
  lastError_.clear();
  std::fill(std::begin(exports_), std::end(exports_), nullptr);
  // The first missing export ends binding. Entries bound before it keep their pointers, later ones
  // stay null, and complete_ stays false.
  try {
    for (int i = 0; i < kExportCount; ++i) {
      void* p = nullptr;
      switch (i) {
        case kSetCPUType: p = reinterpret_cast<void*>(&BuiltinSetCPUType); break;
        case kDetectCPU: p = reinterpret_cast<void*>(&BuiltinDetectCPU); break;
        case kScaleOutput: p = reinterpret_cast<void*>(&BuiltinScaleOutput); break;
        default: {
          std::string name = LibraryExportName(kExportNames[i]);
          p = resolve ? resolve(name.c_str()) : nullptr;
        }
      }
      if (!p) throw EOggError(std::string(kMsgExportHead) + kExportNames[i] + kMsgExportTail);
      exports_[i] = p;
    }
  } catch (const EOggError& e) {
    lastError_ = e.what();
    return false;
  }
  complete_ = true;
  // Runs the built-in detect and set entries, which do nothing.
  if (DetectCPU) As<SetCPUTypeFn>(exports_[kSetCPUType])(As<DetectCPUFn>(exports_[kDetectCPU])());
  return true;
}

// Returns kOvFault when ov_open_callbacks is not bound and kOvInvalid for bad arguments. On
// success the stream belongs to the decoder.
int TVorbisFileDLL::OvOpenCallbacks(std::unique_ptr<TStream>& stream, int64_t dataStart, OggVorbis_File* state) {
  auto f = As<decltype(&ov_open_callbacks)>(exports_[kOpenCallbacks]);
  if (!f) return kOvFault;
  if (!state || !stream || dataStart < 0) return kOvInvalid;
  auto src = std::make_unique<TOggSource>();
  src->base = dataStart;
  src->stream = std::move(stream);
  // Positions the stream at the start of the Ogg data before the decoder's first read.
  src->stream->Seek(dataStart, TSeekOrigin::Beginning);
  int r = f(src.get(), state, nullptr, 0, kSourceCallbacks);
  if (r < 0) {
    // vorbisfile leaves a refused source to the caller.
    stream = std::move(src->stream);
    return r;
  }
  src.release();  // owned by the decoder, freed by the close callback
  return r;
}

vorbis_info* TVorbisFileDLL::OvInfo(OggVorbis_File* state, int link) {
  auto f = As<decltype(&ov_info)>(exports_[kInfo]);
  return f && state ? f(state, link) : nullptr;
}

vorbis_comment* TVorbisFileDLL::OvComment(OggVorbis_File* state, int link) {
  auto f = As<decltype(&ov_comment)>(exports_[kComment]);
  return f && state ? f(state, link) : nullptr;
}

double TVorbisFileDLL::OvTimeTotal(OggVorbis_File* state, int link) {
  auto f = As<decltype(&ov_time_total)>(exports_[kTimeTotal]);
  return f && state ? f(state, link) : double(kOvFault);
}

int64_t TVorbisFileDLL::OvPcmTotal(OggVorbis_File* state, int link) {
  auto f = As<decltype(&ov_pcm_total)>(exports_[kPcmTotal]);
  return f && state ? f(state, link) : kOvFault;
}

long TVorbisFileDLL::OvRead(OggVorbis_File* state, void* buffer, int length) {
  auto f = As<decltype(&ov_read)>(exports_[kRead]);
  if (!f) return kOvFault;
  if (!state || !buffer || length < 0) return kOvInvalid;
  int link = 0;
  // Asks ov_read for little-endian, 16-bit, signed samples. The link number it reports is
  // discarded.
  return f(state, static_cast<char*>(buffer), length, 0, 2, 1, &link);
}

double TVorbisFileDLL::OvTimeTell(OggVorbis_File* state) {
  auto f = As<decltype(&ov_time_tell)>(exports_[kTimeTell]);
  return f && state ? f(state) : double(kOvFault);
}

int TVorbisFileDLL::OvTimeSeek(OggVorbis_File* state, double seconds) {
  auto f = As<decltype(&ov_time_seek)>(exports_[kTimeSeek]);
  if (!f) return kOvFault;
  // NaN and infinite times are refused before they reach the decoder.
  if (!state || !std::isfinite(seconds)) return kOvInvalid;
  return f(state, seconds);
}

long TVorbisFileDLL::OvSeekable(OggVorbis_File* state) {
  auto f = As<decltype(&ov_seekable)>(exports_[kSeekable]);
  return f && state ? f(state) : 0;
}

int TVorbisFileDLL::OvClear(OggVorbis_File* state) {
  auto f = As<decltype(&ov_clear)>(exports_[kClear]);
  return f && state ? f(state) : kOvFault;
}

std::shared_ptr<TVorbisFileDLL> VorbisDLL() {
  // Hands back a copy under the lock, so the caller holds its own reference.
  std::lock_guard g(g_dllLock);
  return g_dll;
}

bool LoadVorbisDLL(const std::string& path) {
  // The old binding is released first. If Load throws, nothing is installed; if some export is
  // missing, the partly bound object is installed anyway and false is returned.
  FreeVorbisDLL();
  auto dll = std::make_shared<TVorbisFileDLL>();
  dll->DetectCPU = 1;
  bool ok = dll->Load(path);  // a library that cannot be loaded raises here
  InstallVorbisDLL(std::move(dll));
  return ok;
}

void FreeVorbisDLL() { InstallVorbisDLL(nullptr); }

void InstallVorbisDLL(std::shared_ptr<TVorbisFileDLL> dll) {
  std::shared_ptr<TVorbisFileDLL> old;
  {
    std::lock_guard g(g_dllLock);
    old = std::exchange(g_dll, std::move(dll));
  }
  // `old` is released outside the lock; its library unloads once no stream holds it.
}

// ---------------------------------------------------------------------------
// Loop header
// ---------------------------------------------------------------------------

bool ReadAlphaOggHeader(TStream& stream, TOggLoopTable& table) {
  const int64_t pos = stream.Position();
  const int64_t size = stream.Size();
  // Needs a whole header's bytes past the current position; otherwise it returns false with the
  // position untouched.
  if (pos < 0 || size < pos || size - pos < int64_t(kAlphaOggHeaderSize)) return false;
  uint8_t h[kAlphaOggHeaderSize];
  size_t got = stream.Read(h, sizeof h);
  // Without the "ALPHAOGG" mark, the stream goes back to where it was so the decoder starts at the
  // same byte.
  if (got != sizeof h || std::memcmp(h, "ALPHAOGG", 8) != 0) {
    stream.Seek(pos, TSeekOrigin::Beginning);
    return false;
  }
  // Each of the kOggLoopCount entries takes 12 bytes after the 8-byte mark: two little-endian
  // floats, then a 32-bit integer, in the entry's field order. On success the stream is left just
  // past the header.
  for (int i = 0; i < kOggLoopCount; ++i) {
    const uint8_t* e = h + 8 + 12 * i;
    table[i] = SanitizeEntry(TOggLoopEntry{ReadLeFloat(e), ReadLeFloat(e + 4), ReadLeInt(e + 8)});
  }
  return true;
}

// ---------------------------------------------------------------------------
// Music stream
// ---------------------------------------------------------------------------

TOggData::TOggData(size_t bufferSize) : state_(NewOvState()), buffer_(bufferSize, 0) {
  // Half the buffer, rounded down to whole 4-byte stereo frames: 88200 gives 44100, and 10 would
  // give 4.
  halfSize_ = (bufferSize / 2) & ~size_t(3);
  Reset();
  std::lock_guard g(lock_);
  // Starts at full volume, with no fade, and with both gains at their maximum.
  volume_ = target_ = kVolumeOne;
  step_ = 0;
  masterGain_ = 255;
  slotGain_ = 255;
}

TOggData::~TOggData() { Reset(); }

bool TOggData::LoadFromFile(const std::string& fileName) {
  // A missing or unreadable file returns false before the lock is taken, so the loaded music is
  // untouched.
  if (!plat::fs::FileExists(fileName)) {
    plat::fs::NoteOpen(fileName, false);
    return false;
  }
  std::vector<uint8_t> bytes;
  if (!plat::fs::ReadFile(fileName, bytes)) return false;
  return LoadFromStream(std::make_unique<TMemoryStream>(std::move(bytes)));
}

bool TOggData::LoadFromStream(std::unique_ptr<TStream> stream) {
  if (!stream) return false;
  // The whole load runs under the lock, so a fill on the streaming thread
  // sees either the old stream or the new one, never a half-opened decoder.
  std::lock_guard g(lock_);
  ResetLocked();
  // The table belongs to the file: one without a header has no loop points
  // (it must not keep the jumps of the music loaded before it).
  TOggLoopTable table{};
  // The result is ignored: the table stays zeroed when there is no header.
  ReadAlphaOggHeader(*stream, table);
  loops_ = table;
  loopCounters_.fill(0);

  std::shared_ptr<TVorbisFileDLL> dll = VorbisDLL();
  // dataStart is the position after the header, or the original position when there is none.
  int r = dll ? dll->OvOpenCallbacks(stream, stream->Position(), state_.get()) : kOvFault;
  // A refusal comes after ResetLocked, so the previous music is already gone and the stream is
  // left closed.
  if (r < 0) {
    stream.reset();
    std::memset(state_.get(), 0, sizeof(OggVorbis_File));
    throw EOggError(kMsgLoadFailed);
  }
  // The stream keeps this reference for as long as it is open.
  dll_ = std::move(dll);
  if (vorbis_info* vi = dll_->OvInfo(state_.get(), -1)) {
    channels_ = vi->channels;
    rate_ = int(std::clamp<long>(vi->rate, 0, std::numeric_limits<int>::max()));
  }
  double total = dll_->OvTimeTotal(state_.get(), -1);
  // A non-finite or non-positive total becomes 0, which also makes every later seek go to 0.
  totalTime_ = (std::isfinite(total) && total > 0) ? float(total) : 0.0f;
  opened_ = 1;
  return true;
}

void TOggData::Reset() {
  std::lock_guard g(lock_);
  ResetLocked();
}

void TOggData::ResetLocked() {
  StopLocked();
  channels_ = 0;
  rate_ = 0;
  totalTime_ = 0.0f;
  if (opened_ && dll_) {
    try {
      dll_->OvClear(state_.get());  // the close callback frees the file's bytes
    } catch (...) {
    }
  }
  dll_.reset();
  // Zeroed so that a later load starts from a blank record.
  std::memset(state_.get(), 0, sizeof(OggVorbis_File));
  std::fill(buffer_.begin(), buffer_.end(), 0);
  opened_ = 0;
}

void TOggData::Start(bool looped) {
  std::lock_guard g(lock_);
  playing_ = 1;
  looped_ = looped ? 1 : 0;
}

void TOggData::Stop() {
  std::lock_guard g(lock_);
  StopLocked();
}

void TOggData::StopLocked() {
  playing_ = 0;
  looped_ = 0;
}

void TOggData::Rewind() {
  std::lock_guard g(lock_);
  RewindLocked();
}

// Stops, returns to 0, lets every loop point fire again from scratch and silences the buffer.
void TOggData::RewindLocked() {
  StopLocked();
  SeekLocked(0);
  loopCounters_.fill(0);
  std::fill(buffer_.begin(), buffer_.end(), 0);
}

void TOggData::SeekTime(double seconds) {
  std::lock_guard g(lock_);
  SeekLocked(seconds);
}

void TOggData::SeekLocked(double seconds) {
  if (!opened_ || !dll_) return;
  // Clamps the time into 0..totalTime_. A stream that cannot seek is left where it is.
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  const double total = totalTime_;
  if (seconds > total) seconds = total;
  try {
    if (dll_->OvSeekable(state_.get()) != 0) dll_->OvTimeSeek(state_.get(), seconds);
  } catch (...) {
  }
}

double TOggData::TimeTell() {
  std::lock_guard g(lock_);
  return TimeTellLocked();
}

double TOggData::TimeTellLocked() {
  if (!opened_ || !dll_) return 0;
  double t = dll_->OvTimeTell(state_.get());
  return (std::isfinite(t) && t > 0) ? t : 0;
}

void TOggData::FadeVolume(double volume, double seconds) {
  if (!(volume >= 0)) volume = 0;  // NaN too
  if (volume > 2) volume = 2;
  // The volume is clamped to 0..2 and kept in kVolumeOne fixed point.
  const int64_t target = Trunc64(volume * double(kVolumeOne));
  std::lock_guard g(lock_);
  target_ = target;
  // A duration under 0.01 s, or a NaN duration, applies the target at once.
  if (!(seconds >= 0.01)) {
    volume_ = target;
    step_ = 0;
  } else {
    // The step is per stereo frame: fading by one kVolumeOne over 2 s steps by kVolumeOne / 88200
    // per frame.
    int64_t step = Trunc64(double(target - volume_) / (seconds * 44100.0));
    // A result equal to kInt64Indefinite gives a zero step.
    step_ = step == kInt64Indefinite ? 0 : step;
  }
}

double TOggData::GetVolume() const {
  std::lock_guard g(lock_);
  return double(volume_) / double(kVolumeOne);
}

double TOggData::GetTargetVolume() const {
  std::lock_guard g(lock_);
  return double(target_) / double(kVolumeOne);
}

namespace {
int GainToByte(double gain) {
  if (!(gain >= 0)) gain = 0;
  if (gain > 1) gain = 1;
  // Rounds half to even: a gain of 0.7 gives 178.5, which becomes 178, and 0.5 gives 127.5, which
  // becomes 128.
  return std::clamp(RoundEven(gain * 255.0), 0, 255);
}
}  // namespace

void TOggData::SetMasterGain(double gain) { masterGain_ = GainToByte(gain); }
void TOggData::SetSlotGain(double gain) { slotGain_ = GainToByte(gain); }

int TOggData::FillNextHalf() {
  std::lock_guard g(lock_);
  // The halves alternate: after the first half, the second half at halfSize_ is filled, and the
  // reverse.
  size_t next = currentHalf_.load() == 0 ? halfSize_ : 0;
  currentHalf_ = next;
  return FillLocked(buffer_.data() + next, int(halfSize_));
}

int TOggData::Fill(void* buffer, int length) {
  std::lock_guard g(lock_);
  return FillLocked(static_cast<uint8_t*>(buffer), length);
}

void TOggData::ReadCurrentHalf(const std::function<void(const int16_t*, size_t)>& reader) {
  std::lock_guard g(lock_);
  // The count passed on is in int16 samples, which is half the byte count.
  reader(reinterpret_cast<const int16_t*>(buffer_.data() + currentHalf_.load()), halfSize_ / 2);
}

int TOggData::FillLocked(uint8_t* buffer, int length) {
  if (!buffer || length <= 0) return 0;
  // Trailing bytes that do not make a whole frame are zeroed: a length of 10 decodes 8 bytes and
  // zeroes the last 2.
  const int whole = length & ~3;
  if (whole < length) std::memset(buffer + whole, 0, size_t(length - whole));
  length = whole;

  // The flags and the volume are read under the lock: a start, fade, reset
  // or reload on the main thread happens wholly before or after this fill.
  if (double(volume_) / double(kVolumeOne) < 0.01 && double(target_) / double(kVolumeOne) < 0.01) StopLocked();
  // A stream that the volume check has just stopped, because both its volume and its target are
  // below 0.01, falls through here too: it outputs silence and returns 0.
  if (!opened_ || !playing_ || length == 0) {
    std::memset(buffer, 0, size_t(length));
    return 0;
  }
  // Marks the time of the fill for EstimatedTime.
  lastFillMs_ = plat::time::NowMs();
  filledWhilePlaying_ = true;

  int result = 0;
  // An exception is swallowed and the fill returns 0, possibly with part of the buffer already
  // decoded.
  try {
    result = DecodeChunk(buffer, length);
    Scale(buffer, length);
  } catch (...) {
  }
  return result;
}

int TOggData::DecodeChunk(uint8_t* buffer, int length) {
  // now is the decoder's position, and chunkSeconds is how much this fill covers.
  const double now = TimeTellLocked();
  const double chunkSeconds = double(length) / kBytesPerSecond;
  bool fired = false;
  int result = 0;
  for (int i = 0; i < kOggLoopCount; ++i) {
    const TOggLoopEntry& e = loops_[i];
    const double at = e.At;
    // Only the first loop point inside a chunk jumps: the jump fills the
    // rest of the chunk, so a second one would write past its end.
    if (!fired && now <= at && at <= now + chunkSeconds &&
        (e.MaxCount == -1 || loopCounters_[i] < e.MaxCount)) {
      fired = true;
      if (e.MaxCount != -1) ++loopCounters_[i];
      // The byte offset of the loop point inside the chunk, clamped to the chunk and cut to whole
      // frames.
      int64_t h = RoundEven64((at - now) * kBytesPerSecond);
      h = std::clamp<int64_t>(h, 0, length) & ~int64_t(3);
      int a = Decode(buffer, int(h));
      if (a < 0) {
        result = a;
      } else if (!playing_) {
        // The data ended before the loop point; the rest of the chunk is silence.
        std::memset(buffer + h, 0, size_t(length - h));
        // The result counts only the bytes decoded before the stream ended.
        result = a;
      } else {
        // Jumps to the loop target, then fills the rest of the chunk from there.
        SeekLocked(e.JumpTo);
        int b = Decode(buffer + h, length - int(h));
        result = b < 0 ? b : a + b;
      }
    }
    // A point the decoder has already passed gets its count reset. With MaxCount 2, the point
    // jumps twice, is then played through once, and counts again from zero the next time it is
    // reached.
    if (at < now) loopCounters_[i] = 0;
  }
  if (!fired) result = Decode(buffer, length);
  // Any decoder error leaves the whole chunk silent.
  if (result < 0) std::memset(buffer, 0, size_t(length));
  return result;
}

int TOggData::Decode(uint8_t* p, int count) {
  int remaining = count;
  // Protects against a looped stream that yields nothing even from its start.
  bool restarted = false;  // looped back to the start and got nothing since
  while (remaining >= 1) {
    long n = ReadPCM(p, remaining);
    if (n < 0) {
      // A decoder error stops the stream, returns it to 0 and is passed up as the result.
      RewindLocked();
      return int(n);
    }
    if (n == 0) {
      if (looped_ && !restarted) {
        SeekLocked(0);
        restarted = true;
        continue;
      }
      // End of the data, or a looped stream that yields nothing even from
      // its start: it ends here instead of seeking back forever.
      StopLocked();
      // Returns to 0 so that a later Start plays from the beginning, and zeroes the part of the
      // chunk that was not decoded.
      SeekLocked(0);
      std::memset(p, 0, size_t(remaining));
      return count - remaining;
    }
    restarted = false;
    // Caps a read that reports more than was asked for.
    if (n > remaining) n = remaining;
    p += n;
    remaining -= int(n);
  }
  return count - remaining;
}

long TOggData::ReadPCM(uint8_t* p, int count) {
  if (!dll_) return -1;
  // The layout of the link being decoded decides the conversion, so a
  // chained file whose links differ never misaligns the frames.
  vorbis_info* vi = dll_->OvInfo(state_.get(), -1);
  // Only 44.1 kHz links are accepted; any other rate counts as an error, which rewinds the stream
  // in Decode.
  if (!vi || vi->rate != 44100) return -1;
  // Stereo is read straight into the output, in whole frames.
  if (vi->channels == 2) return dll_->OvRead(state_.get(), p, count & ~3);
  if (vi->channels == 1) {
    // Mono is read at half the byte count, because each sample is written twice: a count of 400
    // reads up to 200 bytes (100 samples) and writes 400.
    int want = std::min(count / 2, kScratchSize) & ~1;
    if (want <= 0) return -1;
    long n = dll_->OvRead(state_.get(), scratch_.data(), want);
    if (n <= 0) return n;
    n = std::min<long>(n, want) & ~1L;
    const long samples = n / 2;
    for (long i = 0; i < samples; ++i) {
      std::memcpy(p + 4 * i, scratch_.data() + 2 * i, 2);
      std::memcpy(p + 4 * i + 2, scratch_.data() + 2 * i, 2);
    }
    // Returns the bytes written to the output, which is twice the bytes read.
    return n * 2;
  }
  return -1;
}

void TOggData::Scale(uint8_t* buffer, int length) {
  // The combined gain is out of 256: 255 × 255 / 256 gives 254, and 255 × 178 / 256 gives 177.
  const int64_t g = (int64_t(masterGain_.load()) * slotGain_.load()) / 256;
  int64_t cur = volume_;
  int64_t step = step_;
  const int64_t target = target_;
  for (int i = 0; i + 4 <= length; i += 4) {
    if (step != 0) {
      // When the target is less than one step away, the volume snaps to it and the fade ends.
      if (std::llabs(target - cur) < std::llabs(step)) {
        cur = target;
        step = 0;
      }
      cur += step;
    }
    // The per-frame factor out of 256 combines the fading volume and the gains. Above 255 the
    // samples are amplified, so only then are they clamped to ±32766.
    const int64_t v = ((cur / kVolumeFrameDiv) * g) / 256;
    int16_t s[2];
    std::memcpy(s, buffer + i, 4);
    for (int16_t& x : s) {
      int64_t y = (int64_t(x) * v) / 256;
      if (v > 255) y = std::clamp<int64_t>(y, -32766, 32766);
      x = int16_t(y);
    }
    std::memcpy(buffer + i, s, 4);
  }
  // The fade's progress is stored so the next fill continues from here.
  volume_ = cur;
  step_ = step;
}

double TOggData::EstimatedTime() {
  // The decoder runs ahead of what is heard by up to one buffer. The estimate subtracts the
  // buffer's length and adds back the time since the last fill, capped at that length: a tell of
  // 10.0 s, a 0.5 s buffer and a fill 0.2 s ago give 9.7 s.
  const double held = double(buffer_.size()) / kBytesPerSecond;
  double since = held;
  // Before any fill while playing, since equals held, so the estimate is just the decoder
  // position.
  if (filledWhilePlaying_) {
    uint32_t d = plat::time::NowMs() - lastFillMs_.load();
    since = std::min(d / 1000.0, held);
  }
  double t = TimeTell() - held + since;
  const double total = totalTime_;
  // The estimate is capped at the total length.
  return t > total ? total : t;
}

TOggLoopTable TOggData::LoopTable() const {
  std::lock_guard g(lock_);
  return loops_;
}

int TOggData::LoopCounter(int i) const {
  // An index out of range reads as 0.
  if (i < 0 || i >= kOggLoopCount) return 0;
  std::lock_guard g(lock_);
  return loopCounters_[i];
}

void TOggData::SetLoopTable(const TOggLoopTable& table) {
  std::lock_guard g(lock_);
  // Entries are sanitised the same way as header entries, and every count starts again.
  for (int i = 0; i < kOggLoopCount; ++i) loops_[i] = SanitizeEntry(table[i]);
  loopCounters_.fill(0);
}
