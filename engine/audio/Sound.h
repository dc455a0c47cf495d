// The sound component TVocrin: the sound device, its primary buffer and a
// fixed array of playback channels; wave objects holding one buffer each,
// loaded from a WAV file, a WAV member of a packed archive, or empty for
// streaming. A streaming wave runs a notify thread that polls its buffer
// every 10 ms and asks its owner for new data whenever both cursors have
// entered one half of the buffer (the other half is then refilled).
//
// Without a sound device the component is not Initialized and every
// operation does nothing, so the game runs silent.
//
// Every device result goes through VocrinCheck, which writes the debug log
// "Vocrin_DebugLog.txt" and can raise (EVocrin) or halt the program,
// depending on the debug options.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/Audio.h"

class TVocrin;
class TVocrinChannel;
class TVocrinGenWave;
class TVocrinWaveData;
class TVocrinNotifyThread;

class EVocrin : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------
// Debug options, log and check
// ---------------------------------------------------------------------------

enum TVocrinDebugOption { vroHaltOnError = 0, vroDebugMessage = 1, vroExceptOnError = 2 };

// A set of TVocrinDebugOption (bit n = option n).
class TVocrinDebugOptions {
 public:
  constexpr TVocrinDebugOptions() = default;
  constexpr TVocrinDebugOptions(std::initializer_list<TVocrinDebugOption> l) {
    for (auto o : l) bits_ |= uint8_t(1u << o);
  }
  static constexpr TVocrinDebugOptions FromBits(uint8_t bits) {
    TVocrinDebugOptions o;
    o.bits_ = uint8_t(bits & 7u);
    return o;
  }
  constexpr bool Contains(TVocrinDebugOption o) const { return (bits_ >> o) & 1u; }
  constexpr uint8_t Bits() const { return bits_; }
  constexpr bool operator==(const TVocrinDebugOptions&) const = default;

 private:
  uint8_t bits_ = 0;
};

// When the debug-message flag is set, appends "debug#%.5d ... %s" (the
// counter is incremented first, so a run's first line is 00001) to
// "Vocrin_DebugLog.txt" in the current folder (the program's folder); the
// first line of a run creates the file afresh. Then, when the except flag is
// set, raises EVocrin with Message.
void VocrinDebugLog(const std::string& Message);

// 0 returns at once. Any other value logs Message + "(Error Code(%x))" (the
// code as unsigned 32-bit hexadecimal) and, when the halt flag is set, ends
// the program at once. Returns Result.
int32_t VocrinCheck(int32_t Result, const std::string& Message);

// The RIFF chunk code with a in the lowest byte.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
         (uint32_t(uint8_t(d)) << 24);
}

// Test hook: restarts the log line counter, so the next line recreates the file.
void VocrinDebugLogReset();
// The unit-wide flags copied by TVocrin::SetDebugOption.
TVocrinDebugOptions VocrinDebugFlags();

// ---------------------------------------------------------------------------
// WAV parsing (RIFF 'WAVE' with 'fmt ' and 'data' chunks)
// ---------------------------------------------------------------------------

enum class TWaveParseError {
  None,
  NotWave,  // no RIFF 'WAVE' header
  NoFmt,    // no complete 'fmt ' chunk
  BadFmt,   // 'fmt ' shorter than 16 bytes, or running past the end
  NoData,   // no 'data' chunk
  BadData,  // 'data' chunk running past the end of the file
};

struct TParsedWave {
  plat::audio::WaveFormat Format;  // an extensible PCM format comes out as plain PCM
  const uint8_t* Data = nullptr;   // points into the parsed bytes
  uint32_t DataSize = 0;
};

// Parses a WAV image. Every chunk size is checked against the RIFF chunk and
// the end of the bytes; chunks are padded to even sizes; 'fmt ' and 'data'
// may come in any order; a 'fmt ' chunk longer than the 18-byte record is
// read only as far as the record goes.
TWaveParseError VocrinParseWave(const uint8_t* Bytes, size_t Size, TParsedWave& Out);

// ---------------------------------------------------------------------------
// Component
// ---------------------------------------------------------------------------

class TVocrinChannel {
 public:
  TVocrinChannel(TVocrin* Owner) : owner_(Owner) {}
  ~TVocrinChannel();
  TVocrinChannel(const TVocrinChannel&) = delete;
  TVocrinChannel& operator=(const TVocrinChannel&) = delete;

  // Attaches a wave: a streaming wave (or one made with UseFX) is played
  // through its own buffer, any other through a fresh duplicate of it, so
  // one loaded effect can sound on several channels at once. Attaching the
  // streaming wave that is already attached does nothing. Nil detaches.
  void SetWaveData(TVocrinGenWave* Wave);
  // Play position 0, then play once / looping.
  void Play();
  void PlayLoop();
  // Stops the buffer (the position stays).
  void Stop();
  // Hundredths of a decibel, -10000..0.
  void SetVolume(int Volume);

  int Volume() const { return volume_; }
  uint32_t Frequency() const { return frequency_; }
  TVocrinGenWave* WaveData() const { return wave_; }
  bool Shared() const { return shared_ != 0; }
  // The buffer that plays, null when none.
  plat::audio::Buffer* Buffer() const { return buffer_.get(); }

 private:
  friend class TVocrin;
  friend class TVocrinGenWave;
  TVocrin* owner_;
  std::shared_ptr<plat::audio::Buffer> buffer_;
  uint32_t frequency_ = 0;
  int volume_ = 0;
  TVocrinGenWave* wave_ = nullptr;
  uint8_t shared_ = 0;
};

class TVocrin {
 public:
  // ChannelCount 8, StickyFocus true, Use3D false, DebugOption {vroHaltOnError}.
  TVocrin();
  ~TVocrin();
  TVocrin(const TVocrin&) = delete;
  TVocrin& operator=(const TVocrin&) = delete;

  // Stored properties, read by StartDevice.
  int ChannelCount = 8;
  bool StickyFocus = true;
  bool Use3D = false;
  // The platform backend StartDevice opens.
  plat::audio::Backend DeviceBackend = plat::audio::DefaultBackend();

  // Set once the device exists and is initialised; 0 = silent.
  std::atomic<uint8_t> Initialized{0};

  // After the stored properties are set: applies DebugOption again and starts the device.
  void Loaded();
  // Recreates the channels and opens the device; false (silently) when
  // there is no sound device.
  bool StartDevice();
  // The channel for 0 <= Index <= ChannelCount - 1; anything else logs
  // "チャンネル番号%dは無効です…", halts when the halt flag is set, and gives null.
  TVocrinChannel* GetChannel(int Index);
  // Sets the primary format (PCM, 2 channels when Stereo, else 1).
  void SetPrimaryFormat(int Frequency, int Bits, bool Stereo);
  // Stores the set and copies it into the unit-wide flags.
  void SetDebugOption(TVocrinDebugOptions Options);
  TVocrinDebugOptions DebugOption() const { return debugOption_; }

  // The platform device and primary buffer (null while not Initialized).
  plat::audio::Device* DirectSound() const { return device_.get(); }
  plat::audio::Buffer* PrimaryBuffer() const { return primary_.get(); }

 private:
  friend class TVocrinChannel;
  friend class TVocrinGenWave;
  void FreeChannels();
  void Register(TVocrinGenWave* w);
  void Unregister(TVocrinGenWave* w);

  std::shared_ptr<plat::audio::Device> device_;
  std::shared_ptr<plat::audio::Buffer> primary_;
  std::vector<std::unique_ptr<TVocrinChannel>> channels_;
  bool listener_ = false;
  TVocrinDebugOptions debugOption_;
  std::vector<TVocrinGenWave*> waves_;  // live waves of this component
};

// Need-data handler of a streaming wave: called on the wave's notify thread
// with the wave, the channel that shares its buffer (may be null) and the
// byte range to refill: (HalfSize, Size - HalfSize) once both cursors are in
// the first half, (0, HalfSize) once both are in the second half.
using TVocrinNeedData =
    std::function<void(TVocrinGenWave* Sender, TVocrinChannel* Channel, uint32_t Offset, uint32_t Length)>;

class TVocrinGenWave {
 public:
  virtual ~TVocrinGenWave();
  TVocrinGenWave(const TVocrinGenWave&) = delete;
  TVocrinGenWave& operator=(const TVocrinGenWave&) = delete;

  // Loads a WAV file. Missing or malformed pieces are logged and leave the
  // wave without a buffer.
  static std::unique_ptr<TVocrinGenWave> CreateFromFile(TVocrin* Owner, const std::string& FileName,
                                                        bool Use3D, bool UseFX);
  // Loads a WAV member of a packed archive (parsed from memory). A member
  // that cannot be extracted raises EVocrin("アーカイブファイル %s からの %s
  // のオープンに失敗しました").
  static std::unique_ptr<TVocrinGenWave> CreateFromArchive(TVocrin* Owner, const std::string& ArchiveName,
                                                           const std::string& ID, bool Use3D, bool UseFX);
  // Loads a WAV image held in memory; Name stands for the file in log messages.
  static std::unique_ptr<TVocrinGenWave> CreateFromMemory(TVocrin* Owner, const std::string& Name,
                                                          const uint8_t* Bytes, size_t Size, bool Use3D,
                                                          bool UseFX);
  // An empty buffer of Size bytes of PCM; a streaming one starts its notify thread.
  static std::unique_ptr<TVocrinGenWave> CreateBuffer(TVocrin* Owner, int Frequency, int Bits, bool Stereo,
                                                      uint32_t Size, bool Use3D, bool UseFX, bool Streaming);

  // Copies Length bytes into the buffer at Offset, wrapping at the buffer's
  // end. Nothing is copied when the lock fails (for example Length larger
  // than the buffer). Safe from the notify thread.
  void WriteData(uint32_t Offset, const void* Data, uint32_t Length);

  // Sets the need-data handler (thread-safe). The handler runs on the notify
  // thread with the wave's handler lock held: it must not call SetOnNeedData.
  // Once SetOnNeedData returns, no call of the previous handler is running.
  void SetOnNeedData(TVocrinNeedData Handler);

  // Moves the buffer's play position (does nothing without a buffer).
  void SetPlayPosition(uint32_t Offset);
  // Play and write cursors of the buffer; false without a buffer.
  bool GetCursors(uint32_t& Play, uint32_t& Write) const;

  // Runs one poll of the notify thread's half-buffer rule now, serialised
  // with the thread's own polls (for tests that drive the null backend).
  void PollNotify();

  plat::audio::Buffer* Buffer() const { return buffer_.get(); }
  const plat::audio::WaveFormat& Format() const { return format_; }
  uint32_t Size() const { return size_; }
  uint32_t HalfSize() const { return halfSize_; }
  bool Streaming() const { return streaming_ != 0; }
  bool UseFX() const { return useFX_ != 0; }
  // 1 = the second half is the next to refill (streaming only).
  uint8_t NextHalf() const;
  TVocrin* Owner() const { return owner_; }
  TVocrinChannel* SharingChannel() const { return channel_.load(); }

 protected:
  TVocrinGenWave(TVocrin* Owner);
  bool Active() const;
  void LoadImage(const std::string& Name, const uint8_t* Bytes, size_t Size, bool Use3D, bool UseFX);
  void LoadFile(const std::string& FileName, bool Use3D, bool UseFX);
  void LoadArchiveMember(const std::string& ArchiveName, const std::string& ID, bool Use3D, bool UseFX);
  void LoadMemory(const std::string& Name, const uint8_t* Bytes, size_t Size, bool Use3D, bool UseFX);
  void InitBuffer(int Frequency, int Bits, bool Stereo, uint32_t Size, bool Use3D, bool UseFX, bool Streaming);
  void StopNotifyThread();

 private:
  friend class TVocrin;
  friend class TVocrinChannel;
  friend class TVocrinNotifyThread;
  void Notify(uint8_t nextHalf);

  std::shared_ptr<plat::audio::Buffer> buffer_;
  plat::audio::WaveFormat format_;
  uint32_t size_ = 0;
  TVocrin* owner_;
  uint8_t streaming_ = 0;
  uint8_t useFX_ = 0;
  uint32_t halfSize_ = 0;
  std::unique_ptr<TVocrinNotifyThread> thread_;
  std::mutex handlerLock_;
  TVocrinNeedData onNeedData_;
  std::atomic<TVocrinChannel*> channel_{nullptr};
};

class TVocrinWaveData : public TVocrinGenWave {
 public:
  // An archive member without 3D.
  static std::unique_ptr<TVocrinWaveData> CreateFromArchive(TVocrin* Owner, const std::string& ArchiveName,
                                                            const std::string& ID, bool UseFX);
  // A streaming buffer without 3D.
  static std::unique_ptr<TVocrinWaveData> CreateStream(TVocrin* Owner, int Frequency, int Bits, bool Stereo,
                                                       uint32_t Size, bool UseFX);
  // A WAV image in memory without 3D.
  static std::unique_ptr<TVocrinWaveData> CreateFromMemory(TVocrin* Owner, const std::string& Name,
                                                           const uint8_t* Bytes, size_t Size, bool UseFX);

 private:
  using TVocrinGenWave::TVocrinGenWave;
};

// Polls a streaming wave every 10 ms (see TVocrinGenWave::PollNotify).
class TVocrinNotifyThread {
 public:
  explicit TVocrinNotifyThread(TVocrinGenWave* Wave);
  ~TVocrinNotifyThread();  // terminates and waits
  void Terminate();
  void Poll();
  uint8_t NextHalf() const { return nextHalf_.load(); }

 private:
  void Run();
  TVocrinGenWave* wave_;
  std::mutex pollLock_;
  int state_ = 0;
  std::atomic<uint8_t> nextHalf_{0};
  std::mutex waitLock_;
  std::condition_variable wake_;
  bool terminated_ = false;
  std::thread thread_;
};

// The main form's sound component (16 channels), set at start-up; null
// before and when no component exists.
extern TVocrin* SoundDevice;
