/*
 * Mixes PCM sound buffers in software. Device owns a shared Core that holds the list of playing
 * buffers, the output rate and channel count, and one mutex that guards them. Each Buffer keeps
 * its core, a store of bytes that duplicates may share, and a 32.32 fixed-point play position.
 * With the Sdl backend, SDL's audio thread calls Core::Callback, which mixes under the core lock.
 * With the Null backend nothing is heard, and Pump mixes on the caller's thread. Lock hands out
 * copies of the bytes, and Unlock writes them back into the store.
 */
#include "platform/audio/Audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

namespace plat::audio {

// ---------------------------------------------------------------------------
// Formats and level mapping
// ---------------------------------------------------------------------------

WaveFormat MakePcmFormat(uint32_t rate, uint16_t bits, uint16_t channels) {
  // BlockAlign is the number of bytes per frame. For example, 44100 Hz, 16 bits and 2 channels
  // give BlockAlign 4 and AvgBytesPerSec 176400.
  WaveFormat f;
  f.FormatTag = WAVE_FORMAT_PCM;
  f.Channels = channels;
  f.SamplesPerSec = rate;
  f.BitsPerSample = bits;
  f.BlockAlign = uint16_t(channels * (bits / 8));
  f.AvgBytesPerSec = f.BlockAlign * rate;
  f.ExtraSize = 0;
  return f;
}

// Accepts exactly what ReadSample and ReadFrame can decode: PCM at 8 or 16 bits, mono or stereo, a
// BlockAlign that matches, and a rate within the frequency limits.
bool IsPlayableFormat(const WaveFormat& f) {
  if (f.FormatTag != WAVE_FORMAT_PCM) return false;
  if (f.Channels != 1 && f.Channels != 2) return false;
  if (f.BitsPerSample != 8 && f.BitsPerSample != 16) return false;
  if (f.BlockAlign != f.Channels * (f.BitsPerSample / 8)) return false;
  return f.SamplesPerSec >= DSBFREQUENCY_MIN && f.SamplesPerSec <= DSBFREQUENCY_MAX;
}

float VolumeToGain(int32_t volume) {
  if (volume <= DSBVOLUME_MIN) return 0.0f;
  if (volume >= DSBVOLUME_MAX) return 1.0f;
  return float(std::pow(10.0, double(volume) / 2000.0));
}

// Only the side opposite the pan is lowered, using the pan value as a volume. For example, pan
// 1000 gives left about 0.316 and right 1.0, and pan 0 leaves both sides at 1.
void PanToGains(int32_t pan, float& left, float& right) {
  left = 1.0f;
  right = 1.0f;
  if (pan > 0) left = VolumeToGain(-pan);
  if (pan < 0) right = VolumeToGain(pan);
}

namespace {
Backend g_defaultBackend = Backend::Sdl;
bool g_defaultSet = false;
std::mutex g_defaultLock;
}  // namespace

// A value set with SetDefaultBackend wins. Otherwise the environment is read on every call:
// VL_AUDIO_BACKEND equal to exactly "null" selects Null, and anything else, or nothing, selects
// Sdl.
Backend DefaultBackend() {
  std::lock_guard<std::mutex> g(g_defaultLock);
  if (g_defaultSet) return g_defaultBackend;
  const char* env = std::getenv("VL_AUDIO_BACKEND");
  if (env && std::string(env) == "null") return Backend::Null;
  return Backend::Sdl;
}

void SetDefaultBackend(Backend b) {
  std::lock_guard<std::mutex> g(g_defaultLock);
  g_defaultBackend = b;
  g_defaultSet = true;
}

// ---------------------------------------------------------------------------
// Mixer core
// ---------------------------------------------------------------------------

struct Buffer::Store {
  std::vector<uint8_t> bytes;
};

struct Core {
  std::mutex lock;
  std::vector<Buffer*> playing;
  WaveFormat primaryFormat = MakePcmFormat(44100, 16, 2);
  uint32_t outRate = 44100;
  uint16_t outChannels = 2;
  // This is the number of output frames the write cursor runs ahead of the play cursor.
  // OpenSdlOutput replaces it with the device's buffer size.
  uint32_t writeLead = 441;
  // This counts all output frames ever mixed, across reopens.
  uint64_t mixed = 0;
  uint32_t coopLevel = 0;
  bool primary3D = false;
  bool listenerSet = false;
  Listener3D listener;
  // A float accumulator that every mix resizes to frames times outChannels and reuses between
  // calls.
  std::vector<float> acc;
  SDL_AudioDeviceID sdlDev = 0;
  Backend backend = Backend::Null;
  bool alive = true;          // false once the device object is gone
  std::mutex reopenLock;      // serialises output re-creation

  Result Reopen(uint32_t rate, uint16_t channels);
  // Mixes `frames` output frames into out (interleaved, outChannels). Lock held.
  void MixLocked(int16_t* out, uint32_t frames);
  void MixBuffer(Buffer* b, uint32_t frames);
  void RemovePlaying(Buffer* b) {
    playing.erase(std::remove(playing.begin(), playing.end(), b), playing.end());
  }
  uint32_t LeadFrames(const Buffer* b) const;
  static void SDLCALL Callback(void* ud, Uint8* stream, int len);
};

namespace {

// 8-bit samples are unsigned and centred on 128, and 16-bit samples are signed; both come out in
// [-1, 1). The memcpy avoids an unaligned 16-bit read.
inline float ReadSample(const uint8_t* p, uint16_t bits) {
  if (bits == 8) return (float(p[0]) - 128.0f) / 128.0f;
  int16_t s;
  std::memcpy(&s, p, 2);
  return float(s) / 32768.0f;
}

// A mono frame is copied to both sides, so the mixer always works in stereo.
inline void ReadFrame(const uint8_t* data, uint32_t index, const WaveFormat& f, float& l, float& r) {
  const uint8_t* p = data + size_t(index) * f.BlockAlign;
  l = ReadSample(p, f.BitsPerSample);
  r = f.Channels == 2 ? ReadSample(p + f.BitsPerSample / 8, f.BitsPerSample) : l;
}

}  // namespace

// Converts writeLead from output-rate frames to buffer-rate frames, rounding up. For example, a
// lead of 441 at 44100 Hz with a buffer played at 22050 Hz gives (9724050 + 44099) / 44100 = 221.
// A frequency_ of 0 means the format's own rate.
uint32_t Core::LeadFrames(const Buffer* b) const {
  uint32_t rate = b->frequency_ ? b->frequency_ : b->format_.SamplesPerSec;
  uint64_t lead = (uint64_t(writeLead) * rate + outRate - 1) / std::max<uint32_t>(outRate, 1);
  return uint32_t(std::min<uint64_t>(lead, 0xFFFFFFFFu));
}

// The position's upper 32 bits are the frame and its lower 32 bits the fraction. The step is the
// ratio of the buffer's rate to the output rate in the same form. For example, 22050 into 44100
// gives a step of 0x80000000, so each source frame serves two output frames, the second
// interpolated halfway.
void Core::MixBuffer(Buffer* b, uint32_t frames) {
  // A buffer with no frames or no store is stopped and rewound instead of mixed.
  if (b->frames_ == 0 || !b->store_) {
    b->playing_ = false;
    b->pos_ = 0;
    return;
  }
  const WaveFormat& f = b->format_;
  const uint8_t* data = b->store_->bytes.data();
  const uint32_t total = b->frames_;
  const uint64_t end = uint64_t(total) << 32;
  const uint32_t rate = b->frequency_ ? b->frequency_ : f.SamplesPerSec;
  const uint64_t step = (uint64_t(rate) << 32) / std::max<uint32_t>(outRate, 1);
  float gl, gr;
  PanToGains(b->pan_, gl, gr);
  const float g = VolumeToGain(b->volume_);
  gl *= g;
  gr *= g;
  float* a = acc.data();
  for (uint32_t i = 0; i < frames; ++i) {
    uint32_t fi = uint32_t(b->pos_ >> 32);
    float frac = float(uint32_t(b->pos_)) * (1.0f / 4294967296.0f);
    float l, r;
    ReadFrame(data, fi, f, l, r);
    // Interpolates linearly toward the next frame. Past the last frame, the next frame is frame 0
    // when looping and zero otherwise, so a one-shot sound ramps toward silence.
    if (frac != 0.0f) {
      float l1 = 0, r1 = 0;
      if (fi + 1 < total)
        ReadFrame(data, fi + 1, f, l1, r1);
      else if (b->looping_)
        ReadFrame(data, 0, f, l1, r1);
      l += (l1 - l) * frac;
      r += (r1 - r) * frac;
    }
    // Stereo output applies each side's gain. Mono output averages the two gained sides.
    if (outChannels == 2) {
      a[2 * i] += l * gl;
      a[2 * i + 1] += r * gr;
    } else {
      a[i] += 0.5f * (l * gl + r * gr);
    }
    b->pos_ += step;
    // Looping wraps with a modulo that keeps the fraction. A one-shot buffer stops, rewinds and
    // leaves the rest of this block untouched.
    if (b->pos_ >= end) {
      if (b->looping_) {
        b->pos_ %= end;
      } else {
        b->playing_ = false;
        b->pos_ = 0;
        return;
      }
    }
  }
}

void Core::MixLocked(int16_t* out, uint32_t frames) {
  const size_t n = size_t(frames) * outChannels;
  acc.assign(n, 0.0f);
  // MixBuffer only clears flags; the list itself changes after the loop.
  for (Buffer* b : playing) MixBuffer(b, frames);
  playing.erase(std::remove_if(playing.begin(), playing.end(), [](Buffer* b) { return !b->playing_; }),
                playing.end());
  for (size_t i = 0; i < n; ++i) {
    float v = std::nearbyint(acc[i] * 32768.0f);
    v = std::clamp(v, -32768.0f, 32767.0f);
    out[i] = int16_t(v);
  }
  mixed += frames;
}

// Runs on SDL's audio thread and holds the core lock, so buffers cannot change in the middle of a
// block. The stream is zeroed first, so any bytes beyond the last whole frame stay silent.
void SDLCALL Core::Callback(void* ud, Uint8* stream, int len) {
  Core* c = static_cast<Core*>(ud);
  std::lock_guard<std::mutex> g(c->lock);
  uint32_t frameBytes = 2u * c->outChannels;
  uint32_t frames = uint32_t(len) / frameBytes;
  std::memset(stream, 0, size_t(len));
  c->MixLocked(reinterpret_cast<int16_t*>(stream), frames);
}

// ---------------------------------------------------------------------------
// Device
// ---------------------------------------------------------------------------

Device::Device(Backend b) : backend_(b), core_(std::make_shared<Core>()) { core_->backend = b; }

// Takes reopenLock first so that a concurrent Reopen finishes before the core is marked dead. The
// SDL device is closed outside the core lock because closing waits for the callback, which takes
// that lock. Only the Sdl backend quits the audio subsystem, matching the SDL_InitSubSystem in
// Create.
Device::~Device() {
  std::lock_guard<std::mutex> r(core_->reopenLock);
  SDL_AudioDeviceID dev;
  {
    std::lock_guard<std::mutex> g(core_->lock);
    core_->alive = false;
    dev = core_->sdlDev;
    core_->sdlDev = 0;
  }
  if (backend_ == Backend::Sdl) {
    if (dev) SDL_CloseAudioDevice(dev);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

namespace {

// Requests signed 16-bit samples in native byte order and 1024-sample blocks. The lead becomes the
// block size actually obtained. The device starts playing only after its id, rate and channel
// count are stored under the lock.
Result OpenSdlOutput(Core& c, uint32_t rate, uint16_t channels) {
  SDL_AudioSpec want{};
  SDL_AudioSpec have{};
  want.freq = int(rate);
  want.format = AUDIO_S16SYS;
  want.channels = uint8_t(channels);
  want.samples = 1024;
  want.callback = &Core::Callback;
  want.userdata = &c;
  // No allowed changes: SDL converts to whatever the hardware takes.
  SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (dev == 0) return DSERR_NODRIVER;
  {
    std::lock_guard<std::mutex> g(c.lock);
    c.sdlDev = dev;
    c.outRate = rate;
    c.outChannels = channels;
    c.writeLead = have.samples ? have.samples : 1024;
  }
  SDL_PauseAudioDevice(dev, 0);
  return DS_OK;
}

}  // namespace

// On any failure, out stays empty and the partly built device is released.
Result Device::Create(Backend backend, std::shared_ptr<Device>& out) {
  out.reset();
  std::shared_ptr<Device> d(new (std::nothrow) Device(backend));
  if (!d) return DSERR_OUTOFMEMORY;
  if (backend == Backend::Sdl) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      d->backend_ = Backend::Null;  // nothing to quit in the destructor
      d->core_->backend = Backend::Null;
      return DSERR_NODRIVER;
    }
    Result r = OpenSdlOutput(*d->core_, 44100, 2);
    if (r != DS_OK) return r;  // the destructor quits the subsystem
  }
  out = std::move(d);
  return DS_OK;
}

// Under the Null backend, only the rate and channel count are recorded, and Pump then mixes with
// them. Under Sdl, the old device is detached under the lock, closed outside it, and a new one
// opened. If that fails, the old rate and channels are opened again, and the failure is still
// returned.
Result Core::Reopen(uint32_t rate, uint16_t channels) {
  std::lock_guard<std::mutex> r(reopenLock);
  SDL_AudioDeviceID old;
  uint32_t oldRate;
  uint16_t oldChannels;
  {
    std::lock_guard<std::mutex> g(lock);
    if (!alive) return DSERR_NODRIVER;
    if (backend == Backend::Null) {
      outRate = rate;
      outChannels = channels;
      return DS_OK;
    }
    oldRate = outRate;
    oldChannels = outChannels;
    old = sdlDev;
    sdlDev = 0;
  }
  // Closing waits for a running callback; the core lock must not be held.
  if (old) SDL_CloseAudioDevice(old);
  Result res = OpenSdlOutput(*this, rate, channels);
  if (res != DS_OK) OpenSdlOutput(*this, oldRate, oldChannels);
  return res;
}

Result Device::SetCooperativeLevel(uint32_t level) {
  if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> g(core_->lock);
  core_->coopLevel = level;
  return DS_OK;
}

// A primary buffer has no bytes of its own and reports the core's primaryFormat. Creating it with
// CTRL3D enables the listener calls.
Result Device::CreateSoundBuffer(const BufferDesc& desc, std::shared_ptr<Buffer>& out) {
  out.reset();
  std::shared_ptr<Buffer> b(new (std::nothrow) Buffer());
  if (!b) return DSERR_OUTOFMEMORY;
  b->core_ = core_;
  b->flags_ = desc.Flags;
  if (desc.Flags & DSBCAPS_PRIMARYBUFFER) {
    if (desc.BufferBytes != 0) return DSERR_INVALIDPARAM;
    if (desc.Flags & (DSBCAPS_CTRLFX | DSBCAPS_CTRLPOSITIONNOTIFY)) return DSERR_INVALIDPARAM;
    b->primary_ = true;
    std::lock_guard<std::mutex> g(core_->lock);
    b->format_ = core_->primaryFormat;
    if (desc.Flags & DSBCAPS_CTRL3D) core_->primary3D = true;
    out = std::move(b);
    return DS_OK;
  }
  if (desc.BufferBytes < DSBSIZE_MIN || desc.BufferBytes > DSBSIZE_MAX) return DSERR_INVALIDPARAM;
  if (!IsPlayableFormat(desc.Format)) return DSERR_BADFORMAT;
  if (desc.Flags & DSBCAPS_CTRL3D) {
    // Positioned sound is mono, and 3D buffers have no pan control.
    if (desc.Format.Channels != 1 || (desc.Flags & DSBCAPS_CTRLPAN)) return DSERR_INVALIDPARAM;
  }
  try {
    b->store_ = std::make_shared<Buffer::Store>();
    // New bytes start as silence: 0x80 for unsigned 8-bit samples and 0 for 16-bit samples.
    b->store_->bytes.assign(desc.BufferBytes, desc.Format.BitsPerSample == 8 ? 0x80 : 0x00);
  } catch (const std::bad_alloc&) {
    return DSERR_OUTOFMEMORY;
  }
  b->format_ = desc.Format;
  b->format_.AvgBytesPerSec = b->format_.BlockAlign * b->format_.SamplesPerSec;
  b->format_.ExtraSize = 0;
  b->size_ = desc.BufferBytes;
  // Any trailing partial frame is never played. For example, 1001 bytes at BlockAlign 4 give 250
  // frames.
  b->frames_ = desc.BufferBytes / desc.Format.BlockAlign;
  out = std::move(b);
  return DS_OK;
}

// The copy shares the source's bytes, so data written through either buffer's Unlock is heard in
// both. It copies volume, pan and frequency, but starts stopped at position 0 and not looping.
Result Device::DuplicateSoundBuffer(const std::shared_ptr<Buffer>& source, std::shared_ptr<Buffer>& out) {
  out.reset();
  if (!source || source->primary_ || source->core_ != core_) return DSERR_INVALIDPARAM;
  if (source->flags_ & DSBCAPS_CTRLFX) return DSERR_INVALIDCALL;
  std::shared_ptr<Buffer> b(new (std::nothrow) Buffer());
  if (!b) return DSERR_OUTOFMEMORY;
  std::lock_guard<std::mutex> g(core_->lock);
  b->core_ = core_;
  b->store_ = source->store_;
  b->flags_ = source->flags_;
  b->format_ = source->format_;
  b->size_ = source->size_;
  b->frames_ = source->frames_;
  b->volume_ = source->volume_;
  b->pan_ = source->pan_;
  b->frequency_ = source->frequency_;
  out = std::move(b);
  return DS_OK;
}

namespace {
bool Finite(const Vector3& v) { return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z); }
bool NonZero(const Vector3& v) { return v.X != 0 || v.Y != 0 || v.Z != 0; }
}  // namespace

// Requires a primary buffer created with CTRL3D. NaN fails every check because comparisons with
// NaN are false.
Result Device::SetListener(const Listener3D& l) {
  std::lock_guard<std::mutex> g(core_->lock);
  if (!core_->primary3D) return DSERR_NOINTERFACE;
  if (!Finite(l.Position) || !Finite(l.Velocity) || !Finite(l.Front) || !Finite(l.Top)) return DSERR_INVALIDPARAM;
  if (!NonZero(l.Front) || !NonZero(l.Top)) return DSERR_INVALIDPARAM;
  if (!(l.DistanceFactor > 0.0f) || !std::isfinite(l.DistanceFactor)) return DSERR_INVALIDPARAM;
  if (!(l.RolloffFactor >= 0.0f && l.RolloffFactor <= 10.0f)) return DSERR_INVALIDPARAM;
  if (!(l.DopplerFactor >= 0.0f && l.DopplerFactor <= 10.0f)) return DSERR_INVALIDPARAM;
  core_->listener = l;
  core_->listenerSet = true;
  return DS_OK;
}

Result Device::GetListener(Listener3D& l) const {
  std::lock_guard<std::mutex> g(core_->lock);
  if (!core_->primary3D) return DSERR_NOINTERFACE;
  l = core_->listener;
  return DS_OK;
}

// The output is always 16-bit, whatever bit depth SetFormat was given.
WaveFormat Device::OutputFormat() const {
  std::lock_guard<std::mutex> g(core_->lock);
  return MakePcmFormat(core_->outRate, 16, core_->outChannels);
}

uint32_t Device::WriteLeadFrames() const {
  std::lock_guard<std::mutex> g(core_->lock);
  return core_->writeLead;
}

void Device::SetWriteLeadFrames(uint32_t frames) {
  std::lock_guard<std::mutex> g(core_->lock);
  core_->writeLead = frames;
}

// Does anything only under the Null backend, where it mixes synchronously and appends interleaved
// samples to out. Under Sdl, SDL's callback does the mixing.
void Device::Pump(uint32_t frames, std::vector<int16_t>* out) {
  if (backend_ != Backend::Null || frames == 0) return;
  std::lock_guard<std::mutex> g(core_->lock);
  std::vector<int16_t> tmp(size_t(frames) * core_->outChannels);
  core_->MixLocked(tmp.data(), frames);
  if (out) out->insert(out->end(), tmp.begin(), tmp.end());
}

uint64_t Device::MixedFrames() const {
  std::lock_guard<std::mutex> g(core_->lock);
  return core_->mixed;
}

int Device::PlayingCount() const {
  std::lock_guard<std::mutex> g(core_->lock);
  return int(core_->playing.size());
}

// ---------------------------------------------------------------------------
// Buffer
// ---------------------------------------------------------------------------

Buffer::~Buffer() {
  // Leaves the playing list so that the mixer never touches a destroyed buffer.
  if (core_) {
    std::lock_guard<std::mutex> g(core_->lock);
    core_->RemovePlaying(this);
  }
}

Result Buffer::GetCaps(uint32_t& flags, uint32_t& bytes) const {
  flags = flags_;
  bytes = size_;
  return DS_OK;
}

Result Buffer::GetFormat(WaveFormat& f) const {
  std::lock_guard<std::mutex> g(core_->lock);
  f = primary_ ? core_->primaryFormat : format_;
  return DS_OK;
}

// Only a primary buffer at PRIORITY level or above accepts a format. The output is reopened only
// when the rate or channel count differs; a change of bit depth alone just updates the stored
// format.
Result Buffer::SetFormat(const WaveFormat& f) {
  if (!primary_) return DSERR_INVALIDCALL;
  uint32_t rate, channels;
  {
    std::lock_guard<std::mutex> g(core_->lock);
    if (core_->coopLevel < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
    if (f.FormatTag != WAVE_FORMAT_PCM) return DSERR_BADFORMAT;
    if (f.BlockAlign != f.Channels * (f.BitsPerSample / 8) || f.AvgBytesPerSec != f.BlockAlign * f.SamplesPerSec)
      return DSERR_INVALIDPARAM;
    if (!IsPlayableFormat(f)) return DSERR_BADFORMAT;
    rate = core_->outRate;
    channels = core_->outChannels;
  }
  if (rate != f.SamplesPerSec || channels != f.Channels) {
    Result r = core_->Reopen(f.SamplesPerSec, f.Channels);
    if (r != DS_OK) return r;
  }
  std::lock_guard<std::mutex> g(core_->lock);
  core_->primaryFormat = f;
  core_->primaryFormat.ExtraSize = 0;
  return DS_OK;
}

// Hands out copies of the bytes, not the store itself. FROMWRITECURSOR replaces offset with the
// write cursor, and ENTIREBUFFER replaces bytes with the whole size. A region that runs past the
// end wraps to the start. For example, with a size of 1000, offset 900 and 300 bytes give 100
// bytes at 900 and 200 at 0. Without p2 or n2, the wrapped part is dropped.
Result Buffer::Lock(uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2, uint32_t* n2,
                    uint32_t flags) {
  if (primary_) return DSERR_PRIOLEVELNEEDED;
  if (!p1 || !n1) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> g(core_->lock);
  if (flags & DSBLOCK_FROMWRITECURSOR) {
    uint32_t fi = uint32_t(pos_ >> 32);
    if (playing_ && frames_) fi = uint32_t((uint64_t(fi) + core_->LeadFrames(this)) % frames_);
    offset = fi * format_.BlockAlign;
  }
  if (flags & DSBLOCK_ENTIREBUFFER) bytes = size_;
  if (offset >= size_ || bytes == 0 || bytes > size_) return DSERR_INVALIDPARAM;
  uint32_t first = std::min(bytes, size_ - offset);
  uint32_t second = bytes - first;
  if (!p2 || !n2) second = 0;
  auto rec = std::make_unique<LockRecord>();
  try {
    rec->a.assign(store_->bytes.begin() + offset, store_->bytes.begin() + offset + first);
    rec->offA = offset;
    if (second) rec->b.assign(store_->bytes.begin(), store_->bytes.begin() + second);
  } catch (const std::bad_alloc&) {
    return DSERR_OUTOFMEMORY;
  }
  *p1 = rec->a.data();
  *n1 = first;
  if (p2) *p2 = second ? rec->b.data() : nullptr;
  if (n2) *n2 = second;
  locks_.push_back(std::move(rec));
  return DS_OK;
}

// The lock is found by its first pointer. Only n1 and n2 bytes are written back, so smaller counts
// leave the rest of the store unchanged.
Result Buffer::Unlock(void* p1, uint32_t n1, void* p2, uint32_t n2) {
  if (primary_) return DSERR_INVALIDCALL;
  std::lock_guard<std::mutex> g(core_->lock);
  auto it = std::find_if(locks_.begin(), locks_.end(),
                         [&](const std::unique_ptr<LockRecord>& r) { return p1 && r->a.data() == p1; });
  if (it == locks_.end()) return DSERR_INVALIDPARAM;
  LockRecord& r = **it;
  if (n1 > r.a.size() || n2 > r.b.size() || (n2 && p2 != r.b.data())) return DSERR_INVALIDPARAM;
  std::memcpy(store_->bytes.data() + r.offA, r.a.data(), n1);
  if (n2) std::memcpy(store_->bytes.data(), r.b.data(), n2);
  locks_.erase(it);
  return DS_OK;
}

// Calling Play on a buffer that is already playing only updates the looping flag and adds no
// second list entry.
Result Buffer::Play(uint32_t flags) {
  std::lock_guard<std::mutex> g(core_->lock);
  if (primary_) return DS_OK;
  looping_ = (flags & DSBPLAY_LOOPING) != 0;
  if (!playing_) {
    playing_ = true;
    core_->playing.push_back(this);
  }
  return DS_OK;
}

// The position is kept, so a later Play resumes where the sound stopped.
Result Buffer::Stop() {
  std::lock_guard<std::mutex> g(core_->lock);
  if (primary_) return DS_OK;
  playing_ = false;
  core_->RemovePlaying(this);
  return DS_OK;
}

// The offset is rounded down to a frame boundary and the fraction is cleared. An offset inside a
// trailing partial frame maps to frame 0.
Result Buffer::SetCurrentPosition(uint32_t offset) {
  if (primary_) return DSERR_INVALIDCALL;
  std::lock_guard<std::mutex> g(core_->lock);
  if (offset >= size_) return DSERR_INVALIDPARAM;
  uint32_t fi = offset / format_.BlockAlign;
  if (fi >= frames_) fi = 0;
  pos_ = uint64_t(fi) << 32;
  return DS_OK;
}

Result Buffer::GetCurrentPosition(uint32_t* play, uint32_t* write) const {
  std::lock_guard<std::mutex> g(core_->lock);
  if (primary_) {
    if (play) *play = 0;
    if (write) *write = 0;
    return DS_OK;
  }
  uint32_t fi = uint32_t(pos_ >> 32);
  uint32_t wi = fi;
  // While playing, the write cursor runs the converted lead ahead of the play cursor, wrapping
  // around the buffer; when stopped, the two are equal.
  if (playing_ && frames_) wi = uint32_t((uint64_t(fi) + core_->LeadFrames(this)) % frames_);
  if (play) *play = fi * format_.BlockAlign;
  if (write) *write = wi * format_.BlockAlign;
  return DS_OK;
}

Result Buffer::GetStatus(uint32_t& status) const {
  std::lock_guard<std::mutex> g(core_->lock);
  status = 0;
  if (primary_) {
    // A primary buffer reports playing and looping whenever any secondary buffer is playing.
    if (!core_->playing.empty()) status = DSBSTATUS_PLAYING | DSBSTATUS_LOOPING;
    return DS_OK;
  }
  if (playing_) status = DSBSTATUS_PLAYING | (looping_ ? DSBSTATUS_LOOPING : 0);
  return DS_OK;
}

Result Buffer::SetVolume(int32_t volume) {
  // Each control works only if its capability flag was given when the buffer was created.
  if (!(flags_ & DSBCAPS_CTRLVOLUME) || primary_) return DSERR_CONTROLUNAVAIL;
  if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> g(core_->lock);
  volume_ = volume;
  return DS_OK;
}

Result Buffer::GetVolume(int32_t& volume) const {
  if (!(flags_ & DSBCAPS_CTRLVOLUME) || primary_) return DSERR_CONTROLUNAVAIL;
  std::lock_guard<std::mutex> g(core_->lock);
  volume = volume_;
  return DS_OK;
}

Result Buffer::SetPan(int32_t pan) {
  if (!(flags_ & DSBCAPS_CTRLPAN) || primary_) return DSERR_CONTROLUNAVAIL;
  if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> g(core_->lock);
  pan_ = pan;
  return DS_OK;
}

Result Buffer::GetPan(int32_t& pan) const {
  if (!(flags_ & DSBCAPS_CTRLPAN) || primary_) return DSERR_CONTROLUNAVAIL;
  std::lock_guard<std::mutex> g(core_->lock);
  pan = pan_;
  return DS_OK;
}

Result Buffer::SetFrequency(uint32_t hz) {
  if (!(flags_ & DSBCAPS_CTRLFREQUENCY) || primary_) return DSERR_CONTROLUNAVAIL;
  if (hz != DSBFREQUENCY_ORIGINAL && (hz < DSBFREQUENCY_MIN || hz > DSBFREQUENCY_MAX)) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> g(core_->lock);
  // Wherever frequency_ is read, a value of 0 stands for the format's own rate.
  frequency_ = hz;
  return DS_OK;
}

Result Buffer::GetFrequency(uint32_t& hz) const {
  if (!(flags_ & DSBCAPS_CTRLFREQUENCY) || primary_) return DSERR_CONTROLUNAVAIL;
  std::lock_guard<std::mutex> g(core_->lock);
  hz = frequency_ ? frequency_ : format_.SamplesPerSec;
  return DS_OK;
}

}  // namespace plat::audio
