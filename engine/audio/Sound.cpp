/*
 * Drives the sound component: a debug log and result check that every device call goes through, a
 * bounds-checked WAV parser, and the component, channel, wave and notify-thread methods.
 * TVocrin::StartDevice builds the channels and opens the device and primary buffer, and waves then
 * create their own secondary buffers through that device. A channel either shares a wave's buffer
 * (streaming or FX waves) or plays a duplicate of it. A streaming wave's TVocrinNotifyThread polls
 * the buffer cursors and calls the wave's need-data handler through Notify. The only state shared
 * across components is the process-wide flag byte and the log counter.
 */
#include "engine/audio/Sound.h"

#include "engine/base/Format.h"
#include "engine/base/Endian.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/base/ZRArc.h"
#include "platform/base/Fs.h"
#include "platform/base/Text.h"

using namespace plat::audio;

namespace {

// Messages of the component (Shift-JIS).
// チャンネル番号%dは無効です、%d～%dの範囲で指定してください
constexpr const char kMsgBadChannel[] = "\x83`\x83\x83\x83\x93\x83l\x83\x8B\x94\xD4\x8D\x86%d\x82\xCD\x96\xB3\x8C\xF8\x82\xC5\x82\xB7\x81""A%d\x81`%d\x82\xCC\x94\xCD\x88\xCD\x82\xC5\x8Ew\x92\xE8\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2";
// プライマリ・バッファのフォーマットの設定に失敗しました
constexpr const char kMsgPrimaryFormat[] = "\x83v\x83\x89\x83""C\x83}\x83\x8A\x81""E\x83o\x83""b\x83t\x83@\x82\xCC\x83t\x83H\x81[\x83}\x83""b\x83g\x82\xCC\x90\xDD\x92\xE8\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
// 一次バッファの解放に失敗しました
constexpr const char kMsgReleasePrimary[] = "\x88\xEA\x8E\x9F\x83o\x83""b\x83t\x83@\x82\xCC\x89\xF0\x95\xFA\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
// DirectSoundの解放に失敗しました
constexpr const char kMsgReleaseDevice[] = "DirectSound\x82\xCC\x89\xF0\x95\xFA\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
// DirectSoundBufferのロックに失敗しました
constexpr const char kMsgLock[] = "DirectSoundBuffer\x82\xCC\x83\x8D\x83""b\x83N\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
// DirectSoundの協調レベルの設定に失敗しました
constexpr const char kMsgCooperative[] = "DirectSound\x82\xCC\x8B\xA6\x92\xB2\x83\x8C\x83x\x83\x8B\x82\xCC\x90\xDD\x92\xE8\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
// 一次バッファの作成に失敗しました
constexpr const char kMsgCreatePrimary[] = "\x88\xEA\x8E\x9F\x83o\x83""b\x83t\x83@\x82\xCC\x8D\xEC\x90\xAC\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
// DirectSound3D Listenerの作成に失敗しました
constexpr const char kMsgCreateListener[] = "DirectSound3D Listener\x82\xCC\x8D\xEC\x90\xAC\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
// Listenerに指定されたパラメータが不適切です
constexpr const char kMsgListenerParams[] = "Listener\x82\xC9\x8Ew\x92\xE8\x82\xB3\x82\xEA\x82\xBD\x83p\x83\x89\x83\x81\x81[\x83^\x82\xAA\x95s\x93K\x90\xD8\x82\xC5\x82\xB7";
// が、見つかりません
constexpr const char kMsgNotFound[] = "\x82\xAA\x81""A\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
// は、WAVEファイルではありません
constexpr const char kMsgNotWave[] = "\x82\xCD\x81""AWAVE\x83t\x83@\x83""C\x83\x8B\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
// には、fmtチャンクが有りません
constexpr const char kMsgNoFmt[] = "\x82\xC9\x82\xCD\x81""Afmt\x83`\x83\x83\x83\x93\x83N\x82\xAA\x97L\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
// のfmtチャンクが不正です
constexpr const char kMsgBadFmt[] = "\x82\xCC""fmt\x83`\x83\x83\x83\x93\x83N\x82\xAA\x95s\x90\xB3\x82\xC5\x82\xB7";
// には、dataチャンクが有りません
constexpr const char kMsgNoData[] = "\x82\xC9\x82\xCD\x81""Adata\x83`\x83\x83\x83\x93\x83N\x82\xAA\x97L\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
// のdataチャンクが不正です (a data chunk running past the end of the file)
constexpr const char kMsgBadData[] = "\x82\xCC""data\x83`\x83\x83\x83\x93\x83N\x82\xAA\x95s\x90\xB3\x82\xC5\x82\xB7";
// サウンドバッファの作成に失敗しました
constexpr const char kMsgCreateBuffer[] = "\x83T\x83""E\x83\x93\x83h\x83o\x83""b\x83t\x83@\x82\xCC\x8D\xEC\x90\xAC\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
// LoadWAV中に、サウンドバッファのロックが失敗しました
constexpr const char kMsgLoadLock[] = "LoadWAV\x92\x86\x82\xC9\x81""A\x83T\x83""E\x83\x93\x83h\x83o\x83""b\x83t\x83@\x82\xCC\x83\x8D\x83""b\x83N\x82\xAA\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
// LoadWAV中に、サウンドバッファのアンロックが失敗しました
constexpr const char kMsgLoadUnlock[] = "LoadWAV\x92\x86\x82\xC9\x81""A\x83T\x83""E\x83\x93\x83h\x83o\x83""b\x83t\x83@\x82\xCC\x83""A\x83\x93\x83\x8D\x83""b\x83N\x82\xAA\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
// アーカイブファイル %s からの %s のオープンに失敗しました
constexpr const char kMsgArchiveOpen[] = "\x83""A\x81[\x83J\x83""C\x83u\x83t\x83@\x83""C\x83\x8B %s \x82\xA9\x82\xE7\x82\xCC %s \x82\xCC\x83I\x81[\x83v\x83\x93\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
// setWaveData サウンドバッファの複製に失敗しました
constexpr const char kMsgDuplicate[] = "setWaveData \x83T\x83""E\x83\x93\x83h\x83o\x83""b\x83t\x83@\x82\xCC\x95\xA1\x90\xBB\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
// 二次バッファの解放に失敗しました
constexpr const char kMsgReleaseSecondary[] = "\x93\xF1\x8E\x9F\x83o\x83""b\x83t\x83@\x82\xCC\x89\xF0\x95\xFA\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD";

constexpr char kLogName[] = "Vocrin_DebugLog.txt";

// Held for the whole counter increment and file write, so lines from the notify threads and the
// main thread never interleave and file order matches counter order.
std::mutex g_logLock;
int g_logCounter = 0;
// Process-wide and atomic because notify threads read it through VocrinCheck; it starts as bit 0
// only (halt on error) until a component calls SetDebugOption.
std::atomic<uint8_t> g_flags{TVocrinDebugOptions{vroHaltOnError}.Bits()};

// Option n is bit n, so for example vroExceptOnError (2) tests bit 2 of the byte.
bool Flag(TVocrinDebugOption o) { return (g_flags.load() >> o) & 1u; }


constexpr uint16_t kWaveFormatExtensible = 0xFFFE;
// The PCM sub-format of an extensible format record.
constexpr uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Creation flags of a secondary buffer.
uint32_t BufferFlags(bool streaming, bool use3D, bool useFX, bool sticky) {
  // Volume, pan and frequency controls are always requested; FX takes precedence over the
  // streaming notify flags, so an FX streaming buffer gets neither notify nor the second-cursor
  // flag.
  uint32_t f = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY;
  if (useFX)
    f |= DSBCAPS_CTRLFX;
  else if (streaming)
    f |= DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GETCURRENTPOSITION2;
  // For example streaming, no 3D, no FX, sticky gives volume, pan, frequency, position-notify,
  // current-position-2 and sticky focus; asking for 3D replaces the pan bit with the 3D bit.
  if (use3D) f = (f & ~DSBCAPS_CTRLPAN) | DSBCAPS_CTRL3D;
  if (sticky) f |= DSBCAPS_STICKYFOCUS;
  return f;
}

}  // namespace

// ---------------------------------------------------------------------------
// Log and check
// ---------------------------------------------------------------------------

void VocrinDebugLog(const std::string& Message) {
  // Logging and raising are independent: with only the except flag set, nothing is written but
  // EVocrin is still thrown.
  if (Flag(vroDebugMessage)) {
    std::lock_guard<std::mutex> g(g_logLock);
    ++g_logCounter;
    // The log is read by a person: the component's Shift-JIS messages are
    // written as UTF-8.
    std::string line =
        FormatString("debug#%.5d ... ", g_logCounter) + plat::text::ShiftJisToUtf8(Message) + "\n";
    // The first line after a start or VocrinDebugLogReset truncates the file; later lines append.
    // The file is opened and closed per line, so each line is on disk even if the program halts
    // right after.
    if (FILE* f = std::fopen(kLogName, g_logCounter == 1 ? "wb" : "ab")) {
      std::fwrite(line.data(), 1, line.size(), f);
      std::fclose(f);
    }
  }
  // Thrown after the lock is released, so a handler catching EVocrin can log again without
  // deadlock.
  if (Flag(vroExceptOnError)) throw EVocrin(Message);
}

int32_t VocrinCheck(int32_t Result, const std::string& Message) {
  if (Result == 0) return Result;
  // When the except flag is set this call throws, so the halt test below is never reached and
  // raising wins over halting.
  VocrinDebugLog(Message + FormatString("(Error Code(%x))", uint32_t(Result)));
  if (Flag(vroHaltOnError)) {
    // Streams are flushed by hand because _Exit skips the normal exit handlers and buffered output
    // would otherwise be lost.
    std::fflush(nullptr);
    std::_Exit(1);
  }
  return Result;
}

void VocrinDebugLogReset() {
  std::lock_guard<std::mutex> g(g_logLock);
  g_logCounter = 0;
}

TVocrinDebugOptions VocrinDebugFlags() { return TVocrinDebugOptions::FromBits(g_flags.load()); }

// ---------------------------------------------------------------------------
// WAV parsing
// ---------------------------------------------------------------------------

TWaveParseError VocrinParseWave(const uint8_t* Bytes, size_t Size, TParsedWave& Out) {
  Out = TParsedWave{};
  // Twelve bytes cover the RIFF tag, its size and the WAVE tag.
  if (!Bytes || Size < 12) return TWaveParseError::NotWave;
  if (std::memcmp(Bytes, "RIFF", 4) != 0 || std::memcmp(Bytes + 8, "WAVE", 4) != 0)
    return TWaveParseError::NotWave;
  uint32_t riff = LoadLE32(Bytes + 4);
  // The RIFF size includes the 4-byte WAVE tag, so anything smaller cannot be a valid WAVE.
  if (riff < 4) return TWaveParseError::NotWave;
  // The chunks end where the RIFF chunk says, or at the end of the bytes
  // when it claims more than there is.
  const uint64_t end = std::min<uint64_t>(8 + uint64_t(riff), Size);

  bool haveFmt = false, badFmt = false, haveData = false, badData = false;
  uint64_t pos = 12;
  // A chunk is read only when its whole 8-byte header lies before end.
  while (pos + 8 <= end) {
    const uint8_t* h = Bytes + pos;
    uint32_t id = LoadLE32(h);
    uint32_t sz = LoadLE32(h + 4);
    uint64_t body = pos + 8;
    // The arithmetic is 64-bit, so a size near 4 GiB cannot wrap and look as if it fits.
    bool fits = body + sz <= end;
    // Only the first fmt chunk counts; once one is accepted or rejected as too short, later fmt
    // chunks are skipped.
    if (id == MakeFourCC('f', 'm', 't', ' ') && !haveFmt && !badFmt) {
      if (!fits || sz < 16) {
        badFmt = true;
      } else {
        const uint8_t* f = Bytes + body;
        WaveFormat w;
        w.FormatTag = LoadLE16(f);
        w.Channels = LoadLE16(f + 2);
        w.SamplesPerSec = LoadLE32(f + 4);
        w.AvgBytesPerSec = LoadLE32(f + 8);
        w.BlockAlign = LoadLE16(f + 12);
        w.BitsPerSample = LoadLE16(f + 14);
        // The extra-size word is read only when the chunk is at least 18 bytes; a 16-byte chunk
        // gives 0.
        w.ExtraSize = sz >= 18 ? LoadLE16(f + 16) : 0;
        // An extensible record becomes plain PCM only when it is long enough to hold the
        // sub-format GUID at offset 24 and that GUID matches; any other extensible record keeps
        // tag 0xFFFE.
        if (w.FormatTag == kWaveFormatExtensible && sz >= 40 && w.ExtraSize >= 22 &&
            std::memcmp(f + 24, kPcmSubFormat, 16) == 0)
          w.FormatTag = WAVE_FORMAT_PCM;
        // PCM never carries extra bytes, so the buffer is created with a bare PCM format.
        if (w.FormatTag == WAVE_FORMAT_PCM) w.ExtraSize = 0;
        Out.Format = w;
        haveFmt = true;
      }
    } else if (id == MakeFourCC('d', 'a', 't', 'a') && !haveData && !badData) {
      if (!fits) {
        badData = true;
      } else {
        Out.Data = Bytes + body;
        Out.DataSize = sz;
        haveData = true;
      }
    }
    // A chunk that runs past end stops the scan, because its size cannot locate the next chunk.
    if (!fits) break;
    // For example a 3-byte chunk whose body starts at 20 moves pos to 24, skipping one pad byte.
    pos = body + sz + (sz & 1u);  // chunks are padded to even sizes
  }
  TWaveParseError e = TWaveParseError::None;
  // A fmt problem is reported before any data problem; an overrunning fmt chunk gives BadFmt, an
  // absent one NoFmt.
  if (!haveFmt)
    e = badFmt ? TWaveParseError::BadFmt : TWaveParseError::NoFmt;
  else if (!haveData)
    e = badData ? TWaveParseError::BadData : TWaveParseError::NoData;
  // On any error Out is reset, so callers never see a format without data or a pointer into
  // rejected bytes.
  if (e != TWaveParseError::None) Out = TParsedWave{};
  return e;
}

// ---------------------------------------------------------------------------
// Component
// ---------------------------------------------------------------------------

TVocrin::TVocrin() { SetDebugOption({vroHaltOnError}); }

// Streaming waves are stopped first so no need-data handler runs during teardown; the loop walks a
// copy of waves_ because it is cleared afterwards.
TVocrin::~TVocrin() {
  // Waves normally go first; any still alive are cut loose from the component.
  for (TVocrinGenWave* w : std::vector<TVocrinGenWave*>(waves_)) {
    w->StopNotifyThread();
    // With owner_ cleared, a wave destroyed later skips touching this component's channels and
    // list.
    w->owner_ = nullptr;
  }
  waves_.clear();
  // Channels go before the primary buffer and device so their buffer references are dropped first.
  FreeChannels();
  if (listener_) listener_ = false;
  if (primary_) {
    // The count of other holders of the primary buffer is passed to VocrinCheck as if it were a
    // result code, so any outside holder is logged with that count.
    long left = primary_.use_count() - 1;
    primary_.reset();
    if (Initialized) VocrinCheck(int32_t(left), kMsgReleasePrimary);
  }
  if (device_) {
    long left = device_.use_count() - 1;
    device_.reset();
    if (Initialized) VocrinCheck(int32_t(left), kMsgReleaseDevice);
  }
  Initialized = 0;
}

void TVocrin::Loaded() {
  // Copies this component's stored options into the process-wide flags again, since another
  // component may have changed them.
  SetDebugOption(debugOption_);
  StartDevice();
}

void TVocrin::FreeChannels() { channels_.clear(); }

bool TVocrin::StartDevice() {
  // Channels are rebuilt before the device is opened, so GetChannel works even when the device
  // cannot be created; their methods then do nothing because Initialized is 0.
  FreeChannels();
  int n = std::max(ChannelCount, 0);
  channels_.reserve(size_t(n));
  for (int i = 0; i < n; ++i) channels_.push_back(std::make_unique<TVocrinChannel>(this));

  // Clearing everything first lets StartDevice be called again on a running component.
  Initialized = 0;
  listener_ = false;
  primary_.reset();
  device_.reset();
  std::shared_ptr<Device> dev;
  // No device is not an error: it returns false without logging, and the component stays silent.
  if (Device::Create(DeviceBackend, dev) != DS_OK || !dev) return false;
  device_ = dev;
  // Initialized is set as soon as the device exists, so a later failure returns false with
  // Initialized still 1 and device_ set, and waves can still create buffers.
  Initialized = 1;
  if (VocrinCheck(dev->SetCooperativeLevel(DSSCL_PRIORITY), kMsgCooperative) != 0) return false;
  BufferDesc desc;
  desc.Flags = DSBCAPS_PRIMARYBUFFER | (Use3D ? DSBCAPS_CTRL3D : 0);
  desc.BufferBytes = 0;
  std::shared_ptr<plat::audio::Buffer> prim;
  if (VocrinCheck(dev->CreateSoundBuffer(desc, prim), kMsgCreatePrimary) != 0) return false;
  primary_ = prim;
  if (Use3D) {
    Listener3D l;
    if (VocrinCheck(dev->GetListener(l), kMsgCreateListener) != 0) return false;
    // Writes a default-constructed listener, putting the listener's parameters back to their
    // defaults.
    if (VocrinCheck(dev->SetListener(Listener3D{}), kMsgListenerParams) != 0) return false;
    listener_ = true;
  }
  return true;
}

TVocrinChannel* TVocrin::GetChannel(int Index) {
  // Both ChannelCount and the built array are checked because ChannelCount may have been changed
  // after StartDevice.
  if (Index >= 0 && Index < ChannelCount && size_t(Index) < channels_.size()) return channels_[size_t(Index)].get();
  VocrinDebugLog(FormatString(kMsgBadChannel, Index, 0, ChannelCount - 1));
  if (Flag(vroHaltOnError)) {
    std::fflush(nullptr);
    std::_Exit(1);
  }
  // Only reached when halting is off; callers must check for null.
  return nullptr;
}

void TVocrin::SetPrimaryFormat(int Frequency, int Bits, bool Stereo) {
  if (!Initialized || !primary_) return;
  WaveFormat f;
  f.FormatTag = WAVE_FORMAT_PCM;
  f.Channels = Stereo ? 2 : 1;
  f.SamplesPerSec = uint32_t(Frequency);
  f.BitsPerSample = uint16_t(Bits);
  // For example 44100 Hz, 16 bits, stereo gives BlockAlign 2 * 2 = 4 and AvgBytesPerSec 176400.
  f.BlockAlign = uint16_t((Bits / 8) * f.Channels);
  f.AvgBytesPerSec = uint32_t(f.BlockAlign) * uint32_t(Frequency);
  f.ExtraSize = 0;
  VocrinCheck(primary_->SetFormat(f), kMsgPrimaryFormat);
}

void TVocrin::SetDebugOption(TVocrinDebugOptions Options) {
  debugOption_ = Options;
  g_flags = Options.Bits();
}

void TVocrin::Register(TVocrinGenWave* w) { waves_.push_back(w); }

void TVocrin::Unregister(TVocrinGenWave* w) { waves_.erase(std::remove(waves_.begin(), waves_.end(), w), waves_.end()); }

// ---------------------------------------------------------------------------
// Channel
// ---------------------------------------------------------------------------

TVocrinChannel::~TVocrinChannel() {
  if (wave_) {
    TVocrinChannel* self = this;
    // Cleared only when the wave still names this channel, so a wave since attached elsewhere
    // keeps its newer channel.
    wave_->channel_.compare_exchange_strong(self, nullptr);
  }
}

void TVocrinChannel::SetWaveData(TVocrinGenWave* Wave) {
  if (!owner_ || !owner_->Initialized) return;
  // 1. Let go of what plays now.
  if (shared_) {
    // Only a shared (streaming) attachment short-circuits; re-attaching the same non-streaming
    // wave makes a fresh duplicate.
    if (Wave == wave_ && Wave) return;
    // A shared buffer belongs to the wave, so it is stopped explicitly; a duplicate is simply
    // released below.
    if (buffer_) buffer_->Stop();
  }
  if (wave_) {
    TVocrinChannel* self = this;
    wave_->channel_.compare_exchange_strong(self, nullptr);
  }
  buffer_.reset();
  wave_ = nullptr;
  // 2. Nothing more to attach.
  if (!Wave) {
    shared_ = 0;
    return;
  }
  // 3. The wave's own buffer, or a duplicate of it.
  if (Wave->streaming_ || Wave->useFX_) {
    buffer_ = Wave->buffer_;
    // Recording the channel in the wave lets the need-data handler know which channel plays the
    // stream.
    Wave->channel_ = this;
  } else if (Wave->buffer_) {
    std::shared_ptr<plat::audio::Buffer> dup;
    Device* dev = owner_->DirectSound();
    // Without a device the call fails and VocrinCheck logs kMsgDuplicate like any other failure.
    Result r = dev ? dev->DuplicateSoundBuffer(Wave->buffer_, dup) : DSERR_INVALIDCALL;
    // On failure the channel stays detached: buffer_ and wave_ are both already null.
    if (VocrinCheck(r, kMsgDuplicate) != 0) return;
    buffer_ = dup;
  }
  // 4.
  shared_ = Wave->streaming_;
  frequency_ = Wave->format_.SamplesPerSec;
  wave_ = Wave;
}

void TVocrinChannel::Play() {
  if (!buffer_) return;
  // Rewinding first makes Play restart a sound that is already playing instead of continuing it.
  buffer_->SetCurrentPosition(0);
  buffer_->Play(0);
}

void TVocrinChannel::PlayLoop() {
  if (!buffer_) return;
  buffer_->SetCurrentPosition(0);
  buffer_->Play(DSBPLAY_LOOPING);
}

void TVocrinChannel::Stop() {
  if (buffer_) buffer_->Stop();
}

void TVocrinChannel::SetVolume(int Volume) {
  if (!buffer_) return;
  // The volume is remembered only when a buffer exists, so Volume() keeps the previous value on an
  // empty channel.
  volume_ = Volume;
  buffer_->SetVolume(Volume);  // the result is not tested
}

// ---------------------------------------------------------------------------
// Waves
// ---------------------------------------------------------------------------

TVocrinGenWave::TVocrinGenWave(TVocrin* Owner) : owner_(Owner) {
  // Registration lets the component's destructor stop this wave's thread and cut it loose if the
  // wave outlives it.
  if (owner_) owner_->Register(this);
}

TVocrinGenWave::~TVocrinGenWave() {
  // The thread is stopped before anything is torn down, so no handler runs against a
  // half-destroyed wave.
  StopNotifyThread();
  if (owner_) {
    for (auto& ch : owner_->channels_)
      if (ch->wave_ == this) ch->wave_ = nullptr;  // the channel keeps its buffer reference
    owner_->Unregister(this);
  }
  if (buffer_) {
    // The release can only leave references (a channel's); it never fails here.
    long left = buffer_.use_count() - 1;
    buffer_.reset();
    if (left < 0) VocrinCheck(int32_t(left), kMsgReleaseSecondary);
  }
}

// Every load and buffer path checks this first, so without a device waves stay empty and nothing
// is logged.
bool TVocrinGenWave::Active() const { return owner_ && owner_->Initialized && owner_->device_; }

void TVocrinGenWave::StopNotifyThread() { thread_.reset(); }

std::unique_ptr<TVocrinGenWave> TVocrinGenWave::CreateFromFile(TVocrin* Owner, const std::string& FileName,
                                                               bool Use3D, bool UseFX) {
  // The wave is returned even when loading fails; callers test Buffer() to see whether it loaded.
  std::unique_ptr<TVocrinGenWave> w(new TVocrinGenWave(Owner));
  w->LoadFile(FileName, Use3D, UseFX);
  return w;
}

std::unique_ptr<TVocrinGenWave> TVocrinGenWave::CreateFromArchive(TVocrin* Owner, const std::string& ArchiveName,
                                                                  const std::string& ID, bool Use3D, bool UseFX) {
  std::unique_ptr<TVocrinGenWave> w(new TVocrinGenWave(Owner));
  w->LoadArchiveMember(ArchiveName, ID, Use3D, UseFX);
  return w;
}

std::unique_ptr<TVocrinGenWave> TVocrinGenWave::CreateFromMemory(TVocrin* Owner, const std::string& Name,
                                                                 const uint8_t* Bytes, size_t Size, bool Use3D,
                                                                 bool UseFX) {
  std::unique_ptr<TVocrinGenWave> w(new TVocrinGenWave(Owner));
  w->LoadMemory(Name, Bytes, Size, Use3D, UseFX);
  return w;
}

void TVocrinGenWave::LoadFile(const std::string& FileName, bool Use3D, bool UseFX) {
  // The FX flag is stored before the device test, so UseFX() reports the request even on a silent
  // component.
  useFX_ = UseFX;
  if (!Active()) return;
  std::vector<uint8_t> bytes;
  if (!plat::fs::ReadFile(FileName, bytes)) {
    VocrinDebugLog(FileName + kMsgNotFound);
    return;
  }
  LoadImage(FileName, bytes.data(), bytes.size(), Use3D, UseFX);
}

void TVocrinGenWave::LoadArchiveMember(const std::string& ArchiveName, const std::string& ID, bool Use3D,
                                       bool UseFX) {
  useFX_ = UseFX;
  if (!Active()) return;
  std::unique_ptr<TMemoryStream> member;
  try {
    member = ExtractFromArchive(ArchiveName, ID);
  } catch (const std::exception&) {
    // Any extraction exception is turned into the same EVocrin below, which is raised whatever the
    // debug options are.
    member.reset();
  }
  if (!member) throw EVocrin(FormatString(kMsgArchiveOpen, ArchiveName.c_str(), ID.c_str()));
  // Parsed straight from memory: no temporary file.
  LoadImage(ArchiveName + ":" + ID, member->Memory(), member->Bytes().size(), Use3D, UseFX);
}

void TVocrinGenWave::LoadMemory(const std::string& Name, const uint8_t* Bytes, size_t Size, bool Use3D,
                                bool UseFX) {
  useFX_ = UseFX;
  // The bytes are copied into the sound buffer, so the caller's image only has to live for this
  // call.
  if (Active()) LoadImage(Name, Bytes, Size, Use3D, UseFX);
}

void TVocrinGenWave::LoadImage(const std::string& Name, const uint8_t* Bytes, size_t Size, bool Use3D, bool UseFX) {
  TParsedWave pw;
  switch (VocrinParseWave(Bytes, Size, pw)) {
    case TWaveParseError::None: break;
    case TWaveParseError::NotWave: VocrinDebugLog(Name + kMsgNotWave); return;
    case TWaveParseError::NoFmt: VocrinDebugLog(Name + kMsgNoFmt); return;
    case TWaveParseError::BadFmt: VocrinDebugLog(Name + kMsgBadFmt); return;
    case TWaveParseError::NoData: VocrinDebugLog(Name + kMsgNoData); return;
    case TWaveParseError::BadData: VocrinDebugLog(Name + kMsgBadData); return;
  }
  // The format is kept even if buffer creation fails, so Format() still describes the file.
  format_ = pw.Format;
  BufferDesc desc;
  // Loaded waves are never created as streaming buffers, so they get no position-notify flags.
  desc.Flags = BufferFlags(false, Use3D, UseFX, owner_->StickyFocus);
  desc.BufferBytes = pw.DataSize;
  desc.Format = pw.Format;
  std::shared_ptr<plat::audio::Buffer> buf;
  if (VocrinCheck(owner_->device_->CreateSoundBuffer(desc, buf), kMsgCreateBuffer) != 0) return;
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  // The whole buffer is locked; since the buffer was created with DataSize bytes, n1 normally
  // covers all the data and n2 is 0.
  if (VocrinCheck(buf->Lock(0, pw.DataSize, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), kMsgLoadLock) != 0) return;
  std::memcpy(p1, pw.Data, n1);
  // The second copy is capped at the bytes left after n1, so it never reads past the parsed data.
  if (n2 && p2) std::memcpy(p2, pw.Data + n1, std::min<uint32_t>(n2, pw.DataSize - n1));
  if (VocrinCheck(buf->Unlock(p1, n1, p2, n2), kMsgLoadUnlock) != 0) return;
  buf->SetFrequency(pw.Format.SamplesPerSec);
  // Size and buffer are set only after a successful unlock, so any failure leaves the wave without
  // a buffer.
  size_ = pw.DataSize;
  buffer_ = buf;
}

std::unique_ptr<TVocrinGenWave> TVocrinGenWave::CreateBuffer(TVocrin* Owner, int Frequency, int Bits, bool Stereo,
                                                             uint32_t Size, bool Use3D, bool UseFX, bool Streaming) {
  std::unique_ptr<TVocrinGenWave> w(new TVocrinGenWave(Owner));
  w->InitBuffer(Frequency, Bits, Stereo, Size, Use3D, UseFX, Streaming);
  return w;
}

void TVocrinGenWave::InitBuffer(int Frequency, int Bits, bool Stereo, uint32_t Size, bool Use3D, bool UseFX,
                                bool Streaming) {
  streaming_ = Streaming;
  size_ = Size;
  useFX_ = UseFX;
  // Clears any handler before a new buffer exists, so no handler left from before is called for
  // it.
  SetOnNeedData(nullptr);
  format_.FormatTag = WAVE_FORMAT_PCM;
  format_.Channels = Stereo ? 2 : 1;
  format_.SamplesPerSec = uint32_t(Frequency);
  format_.BitsPerSample = uint16_t(Bits);
  format_.BlockAlign = uint16_t(format_.Channels * (Bits / 8));
  // For example 22050 Hz, 8 bits, mono gives BlockAlign 1 and AvgBytesPerSec 22050.
  format_.AvgBytesPerSec = uint32_t(format_.BlockAlign) * uint32_t(Frequency);
  format_.ExtraSize = 0;
  if (!Active()) return;
  BufferDesc desc;
  desc.Flags = BufferFlags(Streaming, Use3D, UseFX, owner_->StickyFocus);
  desc.BufferBytes = Size;
  desc.Format = format_;
  std::shared_ptr<plat::audio::Buffer> buf;
  if (VocrinCheck(owner_->device_->CreateSoundBuffer(desc, buf), kMsgCreateBuffer) != 0) return;
  buffer_ = buf;
  if (Streaming) {
    // For an odd size such as 8193 the first half is 4096 bytes and the second 4097, matching
    // Notify's ranges.
    halfSize_ = Size / 2;
    // The thread is started only after buffer_ is set, because its first poll reads
    // wave_->buffer_.
    thread_ = std::make_unique<TVocrinNotifyThread>(this);
  }
}

void TVocrinGenWave::WriteData(uint32_t Offset, const void* Data, uint32_t Length) {
  if (!owner_ || !owner_->Initialized || !buffer_ || !Data) return;
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  if (VocrinCheck(buffer_->Lock(Offset, Length, &p1, &n1, &p2, &n2, 0), kMsgLock) != 0) return;
  const uint8_t* src = static_cast<const uint8_t*>(Data);
  std::memcpy(p1, src, n1);
  // A wrapping write is split, for example offset 6144 and length 4096 in an 8192-byte buffer give
  // 2048 bytes at 6144 and 2048 at 0.
  if (n1 < Length && p2) std::memcpy(p2, src + n1, std::min<uint32_t>(n2, Length - n1));
  buffer_->Unlock(p1, n1, p2, n2);
}

void TVocrinGenWave::SetOnNeedData(TVocrinNeedData Handler) {
  // Notify holds the same lock while calling the handler, so this waits for a running call to
  // finish.
  std::lock_guard<std::mutex> g(handlerLock_);
  onNeedData_ = std::move(Handler);
}

void TVocrinGenWave::Notify(uint8_t nextHalf) {
  std::lock_guard<std::mutex> g(handlerLock_);
  if (!onNeedData_) return;
  // Half 1 asks for the second half, from halfSize_ to the end; half 0 asks for the first half,
  // from 0 to halfSize_.
  if (nextHalf == 1)
    onNeedData_(this, channel_.load(), halfSize_, size_ - halfSize_);
  else
    onNeedData_(this, channel_.load(), 0, halfSize_);
}

void TVocrinGenWave::SetPlayPosition(uint32_t Offset) {
  if (buffer_) buffer_->SetCurrentPosition(Offset);
}

bool TVocrinGenWave::GetCursors(uint32_t& Play, uint32_t& Write) const {
  Play = Write = 0;
  if (!buffer_) return false;
  return buffer_->GetCurrentPosition(&Play, &Write) == DS_OK;
}

void TVocrinGenWave::PollNotify() {
  if (thread_) thread_->Poll();
}

uint8_t TVocrinGenWave::NextHalf() const { return thread_ ? thread_->NextHalf() : 0; }

std::unique_ptr<TVocrinWaveData> TVocrinWaveData::CreateFromArchive(TVocrin* Owner, const std::string& ArchiveName,
                                                                    const std::string& ID, bool UseFX) {
  std::unique_ptr<TVocrinWaveData> w(new TVocrinWaveData(Owner));
  w->LoadArchiveMember(ArchiveName, ID, false, UseFX);
  return w;
}

std::unique_ptr<TVocrinWaveData> TVocrinWaveData::CreateStream(TVocrin* Owner, int Frequency, int Bits, bool Stereo,
                                                               uint32_t Size, bool UseFX) {
  std::unique_ptr<TVocrinWaveData> w(new TVocrinWaveData(Owner));
  w->InitBuffer(Frequency, Bits, Stereo, Size, false, UseFX, true);
  return w;
}

std::unique_ptr<TVocrinWaveData> TVocrinWaveData::CreateFromMemory(TVocrin* Owner, const std::string& Name,
                                                                   const uint8_t* Bytes, size_t Size, bool UseFX) {
  std::unique_ptr<TVocrinWaveData> w(new TVocrinWaveData(Owner));
  w->LoadMemory(Name, Bytes, Size, false, UseFX);
  return w;
}

// ---------------------------------------------------------------------------
// Notify thread
// ---------------------------------------------------------------------------

TVocrinNotifyThread::TVocrinNotifyThread(TVocrinGenWave* Wave) : wave_(Wave) {
  thread_ = std::thread([this] { Run(); });
}

TVocrinNotifyThread::~TVocrinNotifyThread() {
  Terminate();
  if (thread_.joinable()) {
    // Comparing thread ids keeps a thread from joining itself, which the standard library reports
    // as an error.
    if (thread_.get_id() == std::this_thread::get_id())
      // Freed from its own need-data handler: the thread is let go rather
      // than joined with itself. It must not touch the wave after the
      // handler returns, so a handler must never free its own streaming wave.
      thread_.detach();
    else
      thread_.join();
  }
}

void TVocrinNotifyThread::Terminate() {
  std::lock_guard<std::mutex> g(waitLock_);
  // The flag is set under the wait lock so Run cannot test it and then sleep past the
  // notification.
  terminated_ = true;
  wake_.notify_all();
}

void TVocrinNotifyThread::Run() {
  for (;;) {
    {
      std::unique_lock<std::mutex> l(waitLock_);
      // Wakes every 10 ms to poll, or at once when Terminate is called.
      wake_.wait_for(l, std::chrono::milliseconds(10), [this] { return terminated_; });
      if (terminated_) return;
    }
    try {
      Poll();
    } catch (...) {
      // A failing handler must not end the stream: the next half is asked for again.
    }
  }
}

void TVocrinNotifyThread::Poll() {
  std::lock_guard<std::mutex> g(pollLock_);
  // Serialised with PollNotify calls from other threads, so state_ changes one poll at a time.
  plat::audio::Buffer* b = wave_->buffer_.get();
  if (!b) return;
  uint32_t p = 0, w = 0;
  if (b->GetCurrentPosition(&p, &w) != DS_OK) return;
  // Both cursors at 0 is treated as a buffer not yet started, and no half is requested.
  if (p == 0 && w == 0) return;
  // Cursor values with the top bit set are rejected as invalid.
  if (int32_t(p) < 0 || int32_t(w) < 0) return;
  const uint32_t half = wave_->halfSize_;
  uint32_t status = 0;
  b->GetStatus(status);
  const bool playing = (status & DSBSTATUS_PLAYING) != 0;
  // The two states alternate, so each half is requested once per pass: for example with halfSize_
  // 4096, both cursors below 4096 in state 0 request the second half, then both above 4096 request
  // the first.
  if (state_ == 0 && p < half && w < half) {
    nextHalf_ = 1;
    // The state still advances when the buffer is not playing; only the handler call is skipped.
    if (playing) wave_->Notify(1);
    // The state changes only after Notify returns, so a handler that throws leaves the state as it
    // was and the same half is requested on the next poll.
    state_ = 1;
  } else if (state_ == 1 && p > half && w > half) {
    nextHalf_ = 0;
    if (playing) wave_->Notify(0);
    state_ = 0;
  }
}
