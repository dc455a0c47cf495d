// Sound output of the platform layer, in the shape of the Windows sound API
// the engine was written against: a device, one primary buffer that stands
// for the output format, and secondary buffers holding PCM data that are
// locked, filled, played once or looping, and mixed in software.
//
// Two backends:
//  - Sdl:  the mix is pulled by SDL's audio thread (SDL_AUDIODRIVER picks the
//          driver; tests use "dummy" or "disk").
//  - Null: no device at all; the mix advances only when Pump() is called, so
//          cursor and mixing logic can be tested step by step.
//
// Every call is safe from any thread: buffer state and sample memory are
// guarded by one lock per device, which the mixer holds while it mixes.
// Locked regions are private copies that Unlock() writes back under that
// lock, so a writer never races the mixer.
//
// Results are 32-bit codes in the usual COM form (0 = success, negative =
// failure), so the engine can log them in hexadecimal.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace plat::audio {

using Result = int32_t;

inline constexpr Result DS_OK = 0;
inline constexpr Result DSERR_GENERIC = int32_t(0x80004005u);
inline constexpr Result DSERR_UNSUPPORTED = int32_t(0x80004001u);
inline constexpr Result DSERR_NOINTERFACE = int32_t(0x80004002u);
inline constexpr Result DSERR_INVALIDPARAM = int32_t(0x80070057u);
inline constexpr Result DSERR_OUTOFMEMORY = int32_t(0x8007000Eu);
inline constexpr Result DSERR_ALLOCATED = int32_t(0x8878000Au);
inline constexpr Result DSERR_CONTROLUNAVAIL = int32_t(0x8878001Eu);
inline constexpr Result DSERR_INVALIDCALL = int32_t(0x88780032u);
inline constexpr Result DSERR_PRIOLEVELNEEDED = int32_t(0x88780046u);
inline constexpr Result DSERR_BADFORMAT = int32_t(0x88780064u);
inline constexpr Result DSERR_NODRIVER = int32_t(0x88780078u);

// Buffer creation flags.
inline constexpr uint32_t DSBCAPS_PRIMARYBUFFER = 0x00000001;
inline constexpr uint32_t DSBCAPS_STATIC = 0x00000002;
inline constexpr uint32_t DSBCAPS_CTRL3D = 0x00000010;
inline constexpr uint32_t DSBCAPS_CTRLFREQUENCY = 0x00000020;
inline constexpr uint32_t DSBCAPS_CTRLPAN = 0x00000040;
inline constexpr uint32_t DSBCAPS_CTRLVOLUME = 0x00000080;
inline constexpr uint32_t DSBCAPS_CTRLPOSITIONNOTIFY = 0x00000100;
inline constexpr uint32_t DSBCAPS_CTRLFX = 0x00000200;
inline constexpr uint32_t DSBCAPS_STICKYFOCUS = 0x00004000;
inline constexpr uint32_t DSBCAPS_GLOBALFOCUS = 0x00008000;
inline constexpr uint32_t DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;

// Play flags, lock flags, status bits.
inline constexpr uint32_t DSBPLAY_LOOPING = 0x00000001;
inline constexpr uint32_t DSBLOCK_FROMWRITECURSOR = 0x00000001;
inline constexpr uint32_t DSBLOCK_ENTIREBUFFER = 0x00000002;
inline constexpr uint32_t DSBSTATUS_PLAYING = 0x00000001;
inline constexpr uint32_t DSBSTATUS_LOOPING = 0x00000004;

// Cooperative levels.
inline constexpr uint32_t DSSCL_NORMAL = 1;
inline constexpr uint32_t DSSCL_PRIORITY = 2;
inline constexpr uint32_t DSSCL_EXCLUSIVE = 3;
inline constexpr uint32_t DSSCL_WRITEPRIMARY = 4;

// Limits.
inline constexpr int32_t DSBVOLUME_MIN = -10000;  // hundredths of a decibel: silence
inline constexpr int32_t DSBVOLUME_MAX = 0;
inline constexpr int32_t DSBPAN_LEFT = -10000;
inline constexpr int32_t DSBPAN_RIGHT = 10000;
inline constexpr uint32_t DSBFREQUENCY_ORIGINAL = 0;
inline constexpr uint32_t DSBFREQUENCY_MIN = 100;
inline constexpr uint32_t DSBFREQUENCY_MAX = 200000;
inline constexpr uint32_t DSBSIZE_MIN = 4;
inline constexpr uint32_t DSBSIZE_MAX = 0x0FFFFFFF;

inline constexpr uint16_t WAVE_FORMAT_PCM = 1;

// The 18-byte PCM wave format record.
struct WaveFormat {
  uint16_t FormatTag = WAVE_FORMAT_PCM;
  uint16_t Channels = 2;
  uint32_t SamplesPerSec = 44100;
  uint32_t AvgBytesPerSec = 176400;
  uint16_t BlockAlign = 4;
  uint16_t BitsPerSample = 16;
  uint16_t ExtraSize = 0;
};

// A PCM format with consistent derived fields.
WaveFormat MakePcmFormat(uint32_t rate, uint16_t bits, uint16_t channels);

// True for what the mixer plays: PCM, 1 or 2 channels, 8 or 16 bits, a block
// alignment of channels * bits / 8 and a rate within the frequency limits.
bool IsPlayableFormat(const WaveFormat& f);

struct BufferDesc {
  uint32_t Flags = 0;
  uint32_t BufferBytes = 0;  // 0 for the primary buffer
  WaveFormat Format;          // ignored for the primary buffer
};

struct Vector3 {
  float X = 0, Y = 0, Z = 0;
};

// Parameters of the 3D listener.
struct Listener3D {
  Vector3 Position;
  Vector3 Velocity;
  Vector3 Front{0, 0, 1};
  Vector3 Top{0, 1, 0};
  float DistanceFactor = 1.0f;
  float RolloffFactor = 1.0f;
  float DopplerFactor = 1.0f;
};

// Output level of a volume in hundredths of a decibel: 10^(v / 2000),
// exactly 0 at -10000 and below, 1 at 0 and above.
float VolumeToGain(int32_t volume);
// Left and right levels of a pan: the far side is attenuated by |pan|
// hundredths of a decibel, the near side stays at 1.
void PanToGains(int32_t pan, float& left, float& right);

enum class Backend { Sdl, Null };

// The backend TVocrin and other users pick when they are not told otherwise:
// Sdl, unless changed by SetDefaultBackend or the environment variable
// VL_AUDIO_BACKEND=null.
Backend DefaultBackend();
void SetDefaultBackend(Backend b);

class Buffer;
struct Core;

class Device {
 public:
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // Opens a device. Sdl: DSERR_NODRIVER when SDL has no usable audio
  // device; the output starts at 44100 Hz, 16-bit stereo.
  static Result Create(Backend backend, std::shared_ptr<Device>& out);

  Backend GetBackend() const { return backend_; }

  // Stored; the primary buffer's SetFormat needs DSSCL_PRIORITY or above.
  Result SetCooperativeLevel(uint32_t level);

  // Creates a primary buffer (DSBCAPS_PRIMARYBUFFER; every primary buffer
  // object stands for the one output) or a secondary buffer.
  Result CreateSoundBuffer(const BufferDesc& desc, std::shared_ptr<Buffer>& out);
  // A new buffer sharing the source's sample memory, with its own position,
  // state, volume, pan and frequency (copied from the source). Buffers with
  // DSBCAPS_CTRLFX cannot be duplicated (DSERR_INVALIDCALL).
  Result DuplicateSoundBuffer(const std::shared_ptr<Buffer>& source, std::shared_ptr<Buffer>& out);

  // The 3D listener; needs a primary buffer created with DSBCAPS_CTRL3D.
  Result SetListener(const Listener3D& l);
  Result GetListener(Listener3D& l) const;

  // Output format of the mix (rate and channels of the primary format;
  // samples are always signed 16-bit).
  WaveFormat OutputFormat() const;

  // Frames of output the mixer reads ahead of the play cursor: the write
  // cursor of a playing buffer leads its play cursor by this much (scaled
  // to the buffer's rate). Sdl: the device's period; Null: 441 (10 ms).
  uint32_t WriteLeadFrames() const;
  void SetWriteLeadFrames(uint32_t frames);

  // Null backend only: mixes the next `frames` output frames, advancing every
  // playing buffer, and appends the interleaved samples to *out when given.
  // Does nothing on the Sdl backend (SDL pulls the mix itself).
  void Pump(uint32_t frames, std::vector<int16_t>* out = nullptr);

  // Frames mixed so far (both backends).
  uint64_t MixedFrames() const;

  // Number of buffers currently playing.
  int PlayingCount() const;

 private:
  friend class Buffer;
  explicit Device(Backend b);
  Backend backend_;
  std::shared_ptr<Core> core_;
};

class Buffer {
 public:
  ~Buffer();
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  Result GetCaps(uint32_t& flags, uint32_t& bytes) const;
  Result GetFormat(WaveFormat& f) const;
  // Primary buffer only: sets the output format (PCM, 1 or 2 channels, 8 or
  // 16 bits, 100..200000 Hz); the mix follows its rate and channel count.
  Result SetFormat(const WaveFormat& f);

  // Locks `bytes` bytes from `offset` (or from the write cursor, or the whole
  // buffer). When the range passes the end, the second region is the rest
  // from the start (wrap-around); otherwise p2 is null and n2 is 0. The
  // regions are private copies of the buffer's bytes until Unlock.
  Result Lock(uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2, uint32_t* n2,
              uint32_t flags);
  // Writes back n1 bytes at p1's place and n2 bytes at p2's place (at most
  // what was locked) and ends that lock.
  Result Unlock(void* p1, uint32_t n1, void* p2, uint32_t n2);

  Result Play(uint32_t flags);
  Result Stop();
  Result SetCurrentPosition(uint32_t offset);
  // Byte offsets of the play and write cursors (block-aligned). A stopped
  // buffer reports the write cursor at the play cursor.
  Result GetCurrentPosition(uint32_t* play, uint32_t* write) const;
  Result GetStatus(uint32_t& status) const;

  Result SetVolume(int32_t volume);  // -10000..0, needs DSBCAPS_CTRLVOLUME
  Result GetVolume(int32_t& volume) const;
  Result SetPan(int32_t pan);  // -10000..10000, needs DSBCAPS_CTRLPAN
  Result GetPan(int32_t& pan) const;
  // 100..200000 Hz, or 0 for the format's rate; needs DSBCAPS_CTRLFREQUENCY.
  Result SetFrequency(uint32_t hz);
  Result GetFrequency(uint32_t& hz) const;

  bool IsPrimary() const { return primary_; }

 private:
  friend class Device;
  friend struct Core;
  Buffer() = default;
  struct Store;
  struct LockRecord {
    std::vector<uint8_t> a, b;
    uint32_t offA = 0, offB = 0;
  };

  std::shared_ptr<Core> core_;
  std::shared_ptr<Store> store_;  // sample memory, shared by duplicates
  bool primary_ = false;
  uint32_t flags_ = 0;
  WaveFormat format_;
  uint32_t size_ = 0;
  uint32_t frames_ = 0;  // whole frames in the buffer

  // Mixer state (guarded by the core's lock).
  uint64_t pos_ = 0;  // frame position, 32.32 fixed point
  bool playing_ = false;
  bool looping_ = false;
  int32_t volume_ = 0;
  int32_t pan_ = 0;
  uint32_t frequency_ = 0;  // 0 = the format's rate
  std::vector<std::unique_ptr<LockRecord>> locks_;
};

}  // namespace plat::audio
