// Ogg Vorbis music: the binding to the decoder library and one playable
// piece of music.
//
// The decoder is the system's vorbisfile library, opened at run time. The
// game binds it under the names of its own decoder build ("wu_ov_read" ...);
// each of those is looked up as the library's matching "ov_" export.
//
// TOggData holds a whole ".AO" music file in memory (an optional 200-byte
// "ALPHAOGG" loop header, then an Ogg Vorbis stream), decodes it into an
// output buffer half by half as 44.1 kHz 16-bit stereo, applies the loop
// points, loops or stops at the end, and scales the samples by a fading
// volume and two gains. Halves are filled on the streaming thread while the
// main thread loads, starts, fades and stops; one lock per stream covers the
// decoder and every piece of state a fill reads.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/Stream.h"
#include "platform/dynlib/DynLib.h"

// Records of the decoder library (vorbisfile's layouts); only the decoder
// binding and the stream look inside them.
struct OggVorbis_File;
struct vorbis_info;
struct vorbis_comment;

class EOggError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The decoder library of this system.
inline constexpr const char* kVorbisLibraryName = "libvorbisfile.so.3";

// Decoder result codes the binding gives for a call through an export that
// did not resolve (vorbisfile's OV_EFAULT) and for a refused argument.
inline constexpr int kOvFault = -129;
inline constexpr int kOvInvalid = -131;

// ---------------------------------------------------------------------------
// Decoder state records
// ---------------------------------------------------------------------------

struct TOvStateDeleter {
  void operator()(OggVorbis_File* p) const;
};
// A zeroed decoder state record of the library's real size.
using TOvState = std::unique_ptr<OggVorbis_File, TOvStateDeleter>;
TOvState NewOvState();

// ---------------------------------------------------------------------------
// Decoder library binding
// ---------------------------------------------------------------------------

class TVorbisFileDLL {
 public:
  static constexpr int kExportCount = 33;
  // The names the game binds, in binding order.
  static const char* const kExportNames[kExportCount];
  // The library's name for one of them: "wu_ov_read" -> "ov_read". The three
  // processor-selection entries ("wu_SetCPUType", "wu_DetectCPU",
  // "wu_ScaleOutput") have no counterpart in vorbisfile, which has a single
  // code path; they bind to built-in entries that do nothing, and the
  // function gives an empty text for them.
  static std::string LibraryExportName(const std::string& gameName);

  // Looks up one export of a decoder by its library name; nullptr when missing.
  using TExportResolver = std::function<void*(const char* libraryName)>;

  TVorbisFileDLL();
  ~TVorbisFileDLL();
  TVorbisFileDLL(const TVorbisFileDLL&) = delete;
  TVorbisFileDLL& operator=(const TVorbisFileDLL&) = delete;

  // When set, Load selects the processor-specific code path.
  uint8_t DetectCPU = 0;

  // Loads the library (a path with "/" is made absolute; a bare name is
  // looked up the way the system loader does) and binds every export.
  // A library that cannot be loaded raises EOggError with
  // "wuvorbis.dllが存在しません。\r\n(<path>)" (Shift-JIS). A missing export
  // gives false; the entries from the missing one on stay unresolved and
  // calls through them return kOvFault (or nullptr / a negative time).
  bool Load(const std::string& path);

  // Binds the exports through a resolver instead of a loaded library (a
  // decoder linked into the program, or a test double). Same result rules
  // as Load, without the library step.
  bool LoadFromResolver(const std::string& moduleName, const TExportResolver& resolve);

  // The file the system reports for the loaded module (the path given when
  // it reports none).
  const std::string& ModuleFileName() const { return moduleFileName_; }
  // The message of the last failed bind (Shift-JIS), empty after a good one.
  const std::string& LastError() const { return lastError_; }
  // True once every export resolved.
  bool Complete() const { return complete_; }
  // The bound address of export i (binding order), nullptr when unresolved.
  void* Export(int i) const { return (i >= 0 && i < kExportCount) ? exports_[i] : nullptr; }

  // Calls made by the music streams. Each takes the decoder state record
  // the stream owns.

  // Opens a decoder state on `stream`, whose bytes from `dataStart` on are
  // the Ogg data (the decoder sees dataStart as position 0). On success
  // (0) the decoder owns the stream and frees it when the state is cleared;
  // on a negative result the stream stays with the caller.
  int OvOpenCallbacks(std::unique_ptr<TStream>& stream, int64_t dataStart, OggVorbis_File* state);
  vorbis_info* OvInfo(OggVorbis_File* state, int link);
  vorbis_comment* OvComment(OggVorbis_File* state, int link);
  double OvTimeTotal(OggVorbis_File* state, int link);
  int64_t OvPcmTotal(OggVorbis_File* state, int link);
  // Little-endian, 16-bit, signed samples; bytes decoded (whole frames, at
  // most length), 0 at the end of the data, negative on an error.
  long OvRead(OggVorbis_File* state, void* buffer, int length);
  double OvTimeTell(OggVorbis_File* state);
  int OvTimeSeek(OggVorbis_File* state, double seconds);
  long OvSeekable(OggVorbis_File* state);
  int OvClear(OggVorbis_File* state);

 private:
  bool Bind(const TExportResolver& resolve);

  plat::dynlib::Library library_;
  std::string moduleFileName_;
  std::string lastError_;
  bool complete_ = false;
  void* exports_[kExportCount] = {};
};

// The global binding that every music stream calls through. A stream keeps
// the binding it opened its decoder with until it clears that decoder, so
// freeing the global never unloads a library that a stream still uses.
std::shared_ptr<TVorbisFileDLL> VorbisDLL();
// Frees any earlier global binding, creates a new one with DetectCPU set and
// returns its Load(path). A load that raises leaves no global binding.
bool LoadVorbisDLL(const std::string& path);
// Drops the global binding (the library unloads once no stream uses it).
void FreeVorbisDLL();
// Makes `dll` the global binding (a decoder bound through LoadFromResolver).
void InstallVorbisDLL(std::shared_ptr<TVorbisFileDLL> dll);

// ---------------------------------------------------------------------------
// The ".AO" loop header
// ---------------------------------------------------------------------------

struct TOggLoopEntry {
  float JumpTo = 0;      // seconds
  float At = 0;          // seconds
  int32_t MaxCount = 0;  // jumps in a row; -1 = every time, 0 = never
};
inline constexpr int kOggLoopCount = 16;
using TOggLoopTable = std::array<TOggLoopEntry, kOggLoopCount>;

inline constexpr size_t kAlphaOggHeaderSize = 200;

// Reads the loop header at the stream's position. It is there when at least
// 200 bytes remain and the first 8 are "ALPHAOGG": then the table is filled,
// the stream is left right behind the header and the result is true.
// Otherwise the stream stays where it was, the table is untouched and the
// result is false. Entries with a time that is not a finite number are made
// inert, and a MaxCount below -1 reads as 0 (never).
bool ReadAlphaOggHeader(TStream& stream, TOggLoopTable& table);

// ---------------------------------------------------------------------------
// Music stream
// ---------------------------------------------------------------------------

class TOggData {
 public:
  // Fixed-point volume: a factor V (0..2) is held as Trunc(V * kVolumeOne);
  // current / kVolumeFrameDiv is 256 * V.
  static constexpr int64_t kVolumeOne = 722534400;
  static constexpr int64_t kVolumeFrameDiv = 2822400;
  // Bytes of 44.1 kHz 16-bit stereo per second.
  static constexpr int kBytesPerSecond = 176400;
  static constexpr int kScratchSize = 4096;

  // An output buffer of bufferSize bytes (used as two halves), volume 1.0
  // with no fade, both gains 1.0, no loop entries.
  explicit TOggData(size_t bufferSize);
  ~TOggData();
  TOggData(const TOggData&) = delete;
  TOggData& operator=(const TOggData&) = delete;

  // False, and nothing changes, when the file cannot be found or read
  // (name matched without regard to case); otherwise LoadFromStream of its bytes.
  bool LoadFromFile(const std::string& fileName);
  // False for no stream. Otherwise resets, reads the loop header (a file
  // without one gets an empty loop table), opens a decoder on the rest and
  // reads channels, rate and total time. Data that the decoder refuses
  // raises EOggError("ファイルの読み込みに失敗") and leaves the stream reset.
  bool LoadFromStream(std::unique_ptr<TStream> stream);
  // Stops, clears the decoder (freeing the file's bytes), zeroes the output
  // buffer and the stream information.
  void Reset();

  void Start(bool looped);
  void Stop();
  // Stops, seeks to 0 seconds, clears the loop counters and zeroes the output buffer.
  void Rewind();
  // Clamped to 0..total time; only when opened and seekable.
  void SeekTime(double seconds);
  // The decoder's position in seconds, 0 when nothing is open.
  double TimeTell();

  // Fades to Volume (0..2) over Seconds (at once below 0.01 s), one step per frame.
  void FadeVolume(double volume, double seconds);
  void SetVolume(double volume) { FadeVolume(volume, 0); }
  double GetVolume() const;
  double GetTargetVolume() const;
  // Gain (0..1) stored as Gain * 255 rounded (halves to even).
  void SetMasterGain(double gain);
  void SetSlotGain(double gain);

  // Switches to the other half and fills it; bytes produced (0 or less:
  // nothing to mix).
  int FillNextHalf();
  // Fills `length` bytes (whole frames) at `buffer`: decode, loop points,
  // scaling. The same as a half fill, into any buffer.
  int Fill(void* buffer, int length);
  // Start of the half filled last. Reading it races a fill on another
  // thread; ReadCurrentHalf reads it under the stream's lock.
  const uint8_t* CurrentHalfData() const { return buffer_.data() + currentHalf_.load(); }
  void ReadCurrentHalf(const std::function<void(const int16_t* samples, size_t count)>& reader);
  size_t CurrentHalf() const { return currentHalf_.load(); }

  // The time of what is being heard: decoder time less what the buffer
  // still holds, at most the total time.
  double EstimatedTime();

  bool Opened() const { return opened_.load() != 0; }
  bool Playing() const { return playing_.load() != 0; }
  bool Looped() const { return looped_.load() != 0; }
  int Channels() const { return channels_.load(); }
  int SampleRate() const { return rate_.load(); }
  float TotalTime() const { return totalTime_.load(); }
  int MasterGain() const { return masterGain_.load(); }
  int SlotGain() const { return slotGain_.load(); }
  size_t BufferSize() const { return buffer_.size(); }
  size_t HalfSize() const { return halfSize_; }
  TOggLoopTable LoopTable() const;
  int LoopCounter(int i) const;
  // Replaces the loop table (the counters restart).
  void SetLoopTable(const TOggLoopTable& table);

 private:
  void StopLocked();
  void ResetLocked();
  void SeekLocked(double seconds);
  void RewindLocked();
  double TimeTellLocked();
  int FillLocked(uint8_t* buffer, int length);
  int DecodeChunk(uint8_t* buffer, int length);
  int Decode(uint8_t* p, int count);
  long ReadPCM(uint8_t* p, int count);
  void Scale(uint8_t* buffer, int length);

  mutable std::mutex lock_;
  std::atomic<uint8_t> opened_{0};
  std::shared_ptr<TVorbisFileDLL> dll_;  // the binding the open decoder belongs to
  TOvState state_;
  std::atomic<uint8_t> looped_{0};
  std::atomic<uint8_t> playing_{0};
  std::vector<uint8_t> buffer_;
  size_t halfSize_ = 0;
  std::atomic<size_t> currentHalf_{0};
  std::atomic<uint32_t> lastFillMs_{0};
  std::atomic<bool> filledWhilePlaying_{false};
  std::array<int32_t, kOggLoopCount> loopCounters_{};
  std::array<uint8_t, kScratchSize> scratch_{};
  int64_t volume_ = 0;  // guarded by lock_
  int64_t target_ = 0;
  int64_t step_ = 0;
  std::atomic<int> masterGain_{255};
  std::atomic<int> slotGain_{255};
  std::atomic<int> channels_{0};
  std::atomic<int> rate_{0};
  std::atomic<float> totalTime_{0};
  TOggLoopTable loops_{};
};
