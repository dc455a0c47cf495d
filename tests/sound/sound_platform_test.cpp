// The platform's software-mixed buffers on the null backend (the mix moves
// only when the test pumps it): level mapping, lock with wrap-around,
// cursors, looping, duplicates sharing memory, frequency, the primary format,
// and the SDL backend opening (or not) a device.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/audio/Audio.h"
#include "support/Process.h"

using namespace plat::audio;

namespace {

// Control flags for volume, pan and frequency; buffers created with them accept SetVolume, SetPan
// and SetFrequency, while a buffer created with flags 0 answers those calls with
// DSERR_CONTROLUNAVAIL, as FrequencySetsThePlaybackRate checks.
constexpr uint32_t kAll = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY;

// Creates a null-backend device whose mix advances only inside Pump. It uses EXPECT rather than
// ASSERT because gtest's ASSERT macros need a void function; on failure the pointer comes back
// empty and the calling test fails on first use.
std::shared_ptr<Device> NullDevice() {
  std::shared_ptr<Device> d;
  EXPECT_EQ(Device::Create(Backend::Null, d), DS_OK);
  return d;
}

// Same pattern as NullDevice: a refused creation is recorded as a failure and an empty pointer is
// returned. Flags default to kAll so every level control is available.
std::shared_ptr<Buffer> MakeBuffer(Device& d, uint32_t bytes, WaveFormat f, uint32_t flags = kAll) {
  BufferDesc desc;
  desc.Flags = flags;
  desc.BufferBytes = bytes;
  desc.Format = f;
  std::shared_ptr<Buffer> b;
  EXPECT_EQ(d.CreateSoundBuffer(desc, b), DS_OK);
  return b;
}

// Fills a 16-bit buffer with one constant sample value.
void FillConstant(Buffer& b, int16_t v) {
  void *p1, *p2;
  uint32_t n1, n2;
  // DSBLOCK_ENTIREBUFFER makes the offset and size arguments irrelevant, and the whole buffer
  // comes back in the first region. The loop stops before an odd trailing byte, so only whole
  // 16-bit samples are written; in a stereo buffer both channels get the value.
  ASSERT_EQ(b.Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
  for (uint32_t i = 0; i + 1 < n1; i += 2) std::memcpy(static_cast<uint8_t*>(p1) + i, &v, 2);
  ASSERT_EQ(b.Unlock(p1, n1, p2, n2), DS_OK);
}

// Writes sample value i at frame i of a mono 16-bit buffer.
void FillRamp(Buffer& b, uint32_t frames) {
  void *p1, *p2;
  uint32_t n1, n2;
  ASSERT_EQ(b.Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
  // Frame i holds i * 10, so a mixed frame's value shows which source frame it came from, e.g. 30
  // means frame 3. The caller must pass a buffer of at least 2 * frames bytes, since the region is
  // indexed without a bound check.
  for (uint32_t i = 0; i < frames; ++i) {
    int16_t v = int16_t(i * 10);
    std::memcpy(static_cast<uint8_t*>(p1) + 2 * i, &v, 2);
  }
  ASSERT_EQ(b.Unlock(p1, n1, p2, n2), DS_OK);
}

// Returns the play cursor first and the write cursor second, both in bytes, so tests can compare
// against std::make_pair.
std::pair<uint32_t, uint32_t> Cursors(const Buffer& b) {
  uint32_t p = 0, w = 0;
  EXPECT_EQ(b.GetCurrentPosition(&p, &w), DS_OK);
  return {p, w};
}

}  // namespace

TEST(SoundLevels, VolumeAndPanMapping) {
  struct {
    int32_t volume;
    float gain;
  } vol[] = {{0, 1.0f}, {-2000, 0.1f}, {-4000, 0.01f}, {-600, 0.50119f}, {-10000, 0.0f}, {-20000, 0.0f}, {500, 1.0f}};
  for (auto& v : vol) EXPECT_NEAR(VolumeToGain(v.volume), v.gain, 1e-5) << v.volume;

  struct {
    int32_t pan;
    float left, right;
  } pan[] = {{0, 1, 1}, {-10000, 1, 0}, {10000, 0, 1}, {-2000, 1, 0.1f}, {2000, 0.1f, 1}};
  for (auto& p : pan) {
    float l, r;
    PanToGains(p.pan, l, r);
    EXPECT_NEAR(l, p.left, 1e-6) << p.pan;
    EXPECT_NEAR(r, p.right, 1e-6) << p.pan;
  }
}

TEST(SoundLevels, MixAppliesVolumePanAndClamps) {
  auto d = NullDevice();
  // 400 bytes of mono 16-bit is 200 frames. The output is interleaved stereo, so Pump(10) yields
  // 20 samples, and with full-left pan the right sample is 0.
  auto a = MakeBuffer(*d, 400, MakePcmFormat(44100, 16, 1));
  FillConstant(*a, 16384);  // half scale
  ASSERT_EQ(a->SetVolume(-600), DS_OK);
  ASSERT_EQ(a->SetPan(-10000), DS_OK);  // full left
  a->Play(DSBPLAY_LOOPING);
  std::vector<int16_t> out;
  d->Pump(10, &out);
  ASSERT_EQ(out.size(), 20u);
  EXPECT_NEAR(out[0], 16384 * 0.50119, 1.0);
  EXPECT_EQ(out[1], 0);

  // Two loud buffers sum past full scale and are clamped.
  a->SetVolume(0);
  a->SetPan(0);
  // 16384 at unity plus 24000 sums to 40384, which is clamped to 32767. Two buffers at -30000 sum
  // to -60000, which is clamped to -32768.
  auto b = MakeBuffer(*d, 400, MakePcmFormat(44100, 16, 1));
  FillConstant(*b, 24000);
  b->Play(DSBPLAY_LOOPING);
  out.clear();
  d->Pump(4, &out);
  for (int16_t s : out) EXPECT_EQ(s, 32767);
  FillConstant(*a, -30000);
  FillConstant(*b, -30000);
  out.clear();
  d->Pump(4, &out);
  for (int16_t s : out) EXPECT_EQ(s, -32768);
}

TEST(SoundLevels, EightBitAndStereoSources) {
  auto d = NullDevice();
  auto b = MakeBuffer(*d, 8, MakePcmFormat(44100, 8, 2));
  void *p1, *p2;
  uint32_t n1, n2;
  ASSERT_EQ(b->Lock(0, 8, &p1, &n1, &p2, &n2, 0), DS_OK);
  // Eight-bit samples are unsigned around 128: 0xC0 is +64 and 0x40 is -64, scaled by 256 to
  // ±16384. The 8 bytes hold 4 stereo frames, so Pump(2) produces 4 output samples.
  const uint8_t frames[8] = {0xC0, 0x40, 0xC0, 0x40, 0xC0, 0x40, 0xC0, 0x40};  // left +0.5, right -0.5
  std::memcpy(p1, frames, 8);
  b->Unlock(p1, n1, p2, n2);
  b->Play(DSBPLAY_LOOPING);
  std::vector<int16_t> out;
  d->Pump(2, &out);
  EXPECT_EQ(out, (std::vector<int16_t>{16384, -16384, 16384, -16384}));
}

TEST(SoundBuffers, LockWrapsAroundTheEnd) {
  auto d = NullDevice();
  auto b = MakeBuffer(*d, 16, MakePcmFormat(44100, 16, 1));
  void *p1, *p2;
  uint32_t n1, n2;
  // A 16-byte buffer locked at 12 for 8 bytes splits: 4 bytes up to the end in the first region,
  // and 4 bytes from offset 0 in the second.
  ASSERT_EQ(b->Lock(12, 8, &p1, &n1, &p2, &n2, 0), DS_OK);
  ASSERT_EQ(n1, 4u);
  ASSERT_EQ(n2, 4u);
  ASSERT_NE(p2, nullptr);
  std::memset(p1, 0xAA, n1);
  std::memset(p2, 0xBB, n2);
  ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);

  // A lock that does not wrap has no second region.
  ASSERT_EQ(b->Lock(0, 16, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 16u);
  EXPECT_EQ(p2, nullptr);
  EXPECT_EQ(n2, 0u);
  const uint8_t* m = static_cast<const uint8_t*>(p1);
  std::vector<uint8_t> got(m, m + 16);
  std::vector<uint8_t> want = {0xBB, 0xBB, 0xBB, 0xBB, 0, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(got, want);
  // Unlocking only part of a region writes only that part.
  std::memset(p1, 0x11, 16);
  ASSERT_EQ(b->Unlock(p1, 2, nullptr, 0), DS_OK);
  ASSERT_EQ(b->Lock(0, 4, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(static_cast<uint8_t*>(p1)[1], 0x11);
  EXPECT_EQ(static_cast<uint8_t*>(p1)[2], 0xBB);
  b->Unlock(p1, n1, p2, n2);
}

TEST(SoundBuffers, LockRefusesBadRangesAndUnknownUnlocks) {
  auto d = NullDevice();
  auto b = MakeBuffer(*d, 16, MakePcmFormat(44100, 16, 1));
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  // These are refused: an offset equal to the size, a range past the end, a zero length without
  // DSBLOCK_ENTIREBUFFER, and a null first pointer. An Unlock whose pointer did not come from Lock
  // is refused too.
  EXPECT_EQ(b->Lock(16, 2, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->Lock(0, 17, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->Lock(0, 4, nullptr, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
  uint8_t stray[4];
  EXPECT_EQ(b->Unlock(stray, 4, nullptr, 0), DSERR_INVALIDPARAM);

  // Two locks at once (two writers) are both honoured.
  void *a1, *a2, *c1, *c2;
  uint32_t an1, an2, cn1, cn2;
  // Two disjoint locks are held together and unlocked in reverse order; each keeps its own data,
  // and a second Unlock of the same region is refused.
  ASSERT_EQ(b->Lock(0, 8, &a1, &an1, &a2, &an2, 0), DS_OK);
  ASSERT_EQ(b->Lock(8, 8, &c1, &cn1, &c2, &cn2, 0), DS_OK);
  std::memset(a1, 1, 8);
  std::memset(c1, 2, 8);
  EXPECT_EQ(b->Unlock(c1, cn1, c2, cn2), DS_OK);
  EXPECT_EQ(b->Unlock(a1, an1, a2, an2), DS_OK);
  EXPECT_EQ(b->Unlock(a1, an1, a2, an2), DSERR_INVALIDPARAM);  // already unlocked
  ASSERT_EQ(b->Lock(0, 16, &a1, &an1, &a2, &an2, 0), DS_OK);
  EXPECT_EQ(static_cast<uint8_t*>(a1)[7], 1);
  EXPECT_EQ(static_cast<uint8_t*>(a1)[8], 2);
  b->Unlock(a1, an1, a2, an2);
}

TEST(SoundBuffers, CursorsFollowThePumpedMix) {
  auto d = NullDevice();
  // The lead is 441 frames, 10 ms at 44.1 kHz, which is 882 bytes of mono 16-bit. That is why the
  // write cursor sits 882 bytes ahead of the play cursor while playing.
  ASSERT_EQ(d->WriteLeadFrames(), 441u);
  auto b = MakeBuffer(*d, 2000, MakePcmFormat(44100, 16, 1));  // 1000 frames
  EXPECT_EQ(Cursors(*b), std::make_pair(0u, 0u));
  b->Play(DSBPLAY_LOOPING);
  uint32_t st = 0;
  b->GetStatus(st);
  EXPECT_EQ(st, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  // Playing: the write cursor leads by the mixer's read-ahead.
  EXPECT_EQ(Cursors(*b), std::make_pair(0u, 882u));
  d->Pump(100);
  EXPECT_EQ(Cursors(*b), std::make_pair(200u, 1082u));
  d->Pump(500);  // the write cursor wraps first
  // After 600 frames the play cursor is at 1200 bytes, and the write cursor at 2082 wraps to 82 in
  // the 2000-byte buffer. After 500 more frames the play cursor is at 2200 mod 2000, which is 200.
  EXPECT_EQ(Cursors(*b), std::make_pair(1200u, 82u));
  d->Pump(500);  // and the play cursor follows
  EXPECT_EQ(Cursors(*b), std::make_pair(200u, 1082u));
  // MixedFrames counts the device's total pumped frames: 100 + 500 + 500 = 1100.
  EXPECT_EQ(d->MixedFrames(), 1100u);

  // Stopped: nothing moves, and the write cursor sits on the play cursor.
  b->Stop();
  d->Pump(300);
  EXPECT_EQ(Cursors(*b), std::make_pair(200u, 200u));
  b->GetStatus(st);
  EXPECT_EQ(st, 0u);

  // Positions are block-aligned; out of range is refused.
  EXPECT_EQ(b->SetCurrentPosition(1501), DS_OK);
  EXPECT_EQ(Cursors(*b).first, 1500u);
  EXPECT_EQ(b->SetCurrentPosition(2000), DSERR_INVALIDPARAM);

  // Write-cursor locks start where the write cursor is.
  b->SetCurrentPosition(0);
  b->Play(0);
  void *p1, *p2;
  uint32_t n1, n2;
  ASSERT_EQ(b->Lock(0, 4, &p1, &n1, &p2, &n2, DSBLOCK_FROMWRITECURSOR), DS_OK);
  b->Unlock(p1, 0, p2, 0);
}

TEST(SoundBuffers, PlayOnceStopsAtTheEndAndLoopRestarts) {
  auto d = NullDevice();
  // 20 bytes is 10 mono frames. Playing once yields the 10 ramp values and then silence; the
  // buffer stops, leaves the playing count, and its play cursor returns to 0.
  auto b = MakeBuffer(*d, 20, MakePcmFormat(44100, 16, 1));  // 10 frames
  FillRamp(*b, 10);
  b->Play(0);
  std::vector<int16_t> out;
  d->Pump(14, &out);
  // Frames 0..9 of the ramp, then silence.
  std::vector<int16_t> left;
  for (size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
  EXPECT_EQ(left, (std::vector<int16_t>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 0, 0}));
  uint32_t st = 1;
  b->GetStatus(st);
  EXPECT_EQ(st, 0u);
  EXPECT_EQ(d->PlayingCount(), 0);
  EXPECT_EQ(Cursors(*b).first, 0u);

  out.clear();
  // Looping wraps from frame 9 back to frame 0, so the 11th to 13th output frames repeat 0, 10,
  // 20.
  b->Play(DSBPLAY_LOOPING);
  d->Pump(13, &out);
  left.clear();
  for (size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
  EXPECT_EQ(left, (std::vector<int16_t>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 10, 20}));
}

TEST(SoundBuffers, DuplicatesShareSamplesButNotState) {
  auto d = NullDevice();
  auto a = MakeBuffer(*d, 20, MakePcmFormat(44100, 16, 1));
  a->SetVolume(-1000);
  std::shared_ptr<Buffer> b;
  // The duplicate copies the volume at the moment of duplication; after that, each buffer keeps
  // its own volume and cursors.
  ASSERT_EQ(d->DuplicateSoundBuffer(a, b), DS_OK);
  int32_t v = 0;
  b->GetVolume(v);
  EXPECT_EQ(v, -1000);  // copied at duplication
  b->SetVolume(0);
  a->GetVolume(v);
  EXPECT_EQ(v, -1000);  // then independent

  // The samples are shared: a ramp written through the original after duplicating is what the
  // duplicate plays, and 3 frames move the duplicate's cursor to 6 bytes while the original stays
  // at 0.
  FillRamp(*a, 10);  // written through the original after duplicating
  b->Play(0);
  std::vector<int16_t> out;
  d->Pump(3, &out);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[2], 10);
  EXPECT_EQ(out[4], 20);
  EXPECT_EQ(Cursors(*a).first, 0u);  // the original did not move
  EXPECT_EQ(Cursors(*b).first, 6u);

  // The duplicate keeps the memory alive after the original is gone.
  a.reset();
  out.clear();
  d->Pump(1, &out);
  EXPECT_EQ(out[0], 30);

  // Effects buffers cannot be duplicated.
  auto fx = MakeBuffer(*d, 20, MakePcmFormat(44100, 16, 1), kAll | DSBCAPS_CTRLFX);
  std::shared_ptr<Buffer> c;
  // Duplicating a buffer created with DSBCAPS_CTRLFX fails with DSERR_INVALIDCALL and leaves the
  // output pointer empty.
  EXPECT_EQ(d->DuplicateSoundBuffer(fx, c), DSERR_INVALIDCALL);
  EXPECT_EQ(c, nullptr);
}

TEST(SoundBuffers, FrequencySetsThePlaybackRate) {
  auto d = NullDevice();
  auto b = MakeBuffer(*d, 2000, MakePcmFormat(22050, 16, 1));
  FillRamp(*b, 1000);
  uint32_t hz = 0;
  b->GetFrequency(hz);
  EXPECT_EQ(hz, 22050u);
  b->Play(DSBPLAY_LOOPING);
  std::vector<int16_t> out;
  d->Pump(4, &out);
  // Half rate into a 44.1 kHz mix: every other output frame lies halfway.
  std::vector<int16_t> left = {out[0], out[2], out[4], out[6]};
  EXPECT_EQ(left, (std::vector<int16_t>{0, 5, 10, 15}));
  EXPECT_EQ(Cursors(*b).first, 4u);
  ASSERT_EQ(b->SetFrequency(88200), DS_OK);
  d->Pump(10);
  // At 88200 Hz each output frame consumes 2 source frames, so 10 output frames move the cursor 20
  // frames, or 40 bytes.
  EXPECT_EQ(Cursors(*b).first, 4u + 40);  // 10 frames out, 20 frames in
  ASSERT_EQ(b->SetFrequency(0), DS_OK);  // back to the format's rate
  b->GetFrequency(hz);
  EXPECT_EQ(hz, 22050u);

  // These edge values are refused: 99 and 200001 Hz, volume above 0 or below -10000, and pan above
  // 10000.
  EXPECT_EQ(b->SetFrequency(99), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->SetFrequency(200001), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->SetVolume(-10001), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->SetPan(10001), DSERR_INVALIDPARAM);
  auto plain = MakeBuffer(*d, 20, MakePcmFormat(44100, 16, 1), 0);
  EXPECT_EQ(plain->SetVolume(-100), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(plain->SetPan(0), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(plain->SetFrequency(22050), DSERR_CONTROLUNAVAIL);
}

TEST(SoundBuffers, CreationRefusesWhatTheMixerCannotPlay) {
  auto d = NullDevice();
  struct {
    uint32_t bytes;
    WaveFormat f;
    uint32_t flags;
    Result r;
  } table[] = {
      {3, MakePcmFormat(44100, 16, 1), kAll, DSERR_INVALIDPARAM},
      {DSBSIZE_MAX + 1, MakePcmFormat(44100, 16, 1), kAll, DSERR_INVALIDPARAM},
      {64, MakePcmFormat(44100, 24, 1), kAll, DSERR_BADFORMAT},
      {64, MakePcmFormat(44100, 16, 3), kAll, DSERR_BADFORMAT},
      {64, MakePcmFormat(99, 16, 1), kAll, DSERR_BADFORMAT},
      {64, MakePcmFormat(200001, 16, 1), kAll, DSERR_BADFORMAT},
      {64, [] { auto f = MakePcmFormat(44100, 16, 2); f.BlockAlign = 2; return f; }(), kAll, DSERR_BADFORMAT},
      {64, [] { auto f = MakePcmFormat(44100, 16, 1); f.FormatTag = 3; return f; }(), kAll, DSERR_BADFORMAT},
      // Positioned sound is mono and has no pan control.
      {64, MakePcmFormat(44100, 16, 2), DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME, DSERR_INVALIDPARAM},
      {64, MakePcmFormat(44100, 16, 1), DSBCAPS_CTRL3D | kAll, DSERR_INVALIDPARAM},
      {64, MakePcmFormat(44100, 16, 1), (kAll & ~DSBCAPS_CTRLPAN) | DSBCAPS_CTRL3D, DS_OK},
  };
  // For each row, the result code must match and the buffer must be created exactly when the code
  // is DS_OK. The rows cover a size that is not a whole block, an oversize buffer, a 24-bit depth,
  // 3 channels, rates out of range, an inconsistent BlockAlign, and a non-PCM format tag.
  for (auto& t : table) {
    BufferDesc desc;
    desc.Flags = t.flags;
    desc.BufferBytes = t.bytes;
    desc.Format = t.f;
    std::shared_ptr<Buffer> b;
    EXPECT_EQ(d->CreateSoundBuffer(desc, b), t.r) << t.bytes << " " << t.f.BitsPerSample;
    EXPECT_EQ(b != nullptr, t.r == DS_OK);
  }
}

TEST(SoundBuffers, PrimaryFormatNeedsPriorityAndSetsTheMix) {
  auto d = NullDevice();
  BufferDesc desc;
  desc.Flags = DSBCAPS_PRIMARYBUFFER;
  std::shared_ptr<Buffer> prim;
  // The primary buffer starts at 44100 Hz stereo. SetFormat is refused with DSERR_PRIOLEVELNEEDED
  // until the cooperative level is DSSCL_PRIORITY, and once accepted, the device's output format
  // follows it.
  ASSERT_EQ(d->CreateSoundBuffer(desc, prim), DS_OK);
  EXPECT_TRUE(prim->IsPrimary());
  WaveFormat f;
  prim->GetFormat(f);
  EXPECT_EQ(f.SamplesPerSec, 44100u);
  EXPECT_EQ(f.Channels, 2);

  WaveFormat mono = MakePcmFormat(22050, 8, 1);
  EXPECT_EQ(prim->SetFormat(mono), DSERR_PRIOLEVELNEEDED);
  ASSERT_EQ(d->SetCooperativeLevel(DSSCL_PRIORITY), DS_OK);
  ASSERT_EQ(prim->SetFormat(mono), DS_OK);
  prim->GetFormat(f);
  EXPECT_EQ(f.SamplesPerSec, 22050u);
  EXPECT_EQ(f.BitsPerSample, 8);
  EXPECT_EQ(d->OutputFormat().SamplesPerSec, 22050u);
  EXPECT_EQ(d->OutputFormat().Channels, 1);

  // A 22050 Hz buffer now plays at its own rate, one frame per output frame, mono.
  auto b = MakeBuffer(*d, 20, MakePcmFormat(22050, 16, 1));
  FillRamp(*b, 10);
  b->Play(0);
  std::vector<int16_t> out;
  d->Pump(3, &out);
  // With a mono 22050 Hz output, a 22050 Hz source maps one frame to one output frame, and each
  // output frame is a single sample.
  EXPECT_EQ(out, (std::vector<int16_t>{0, 10, 20}));

  WaveFormat bad = MakePcmFormat(44100, 16, 2);
  // A format whose derived fields are inconsistent (AvgBytesPerSec, BlockAlign) gets
  // DSERR_INVALIDPARAM. A consistent format at an unsupported depth gets DSERR_BADFORMAT. The
  // primary buffer itself can never be locked.
  bad.AvgBytesPerSec = 1;
  EXPECT_EQ(prim->SetFormat(bad), DSERR_INVALIDPARAM);
  bad = MakePcmFormat(44100, 12, 2);  // consistent, but not 8 or 16 bits
  EXPECT_EQ(prim->SetFormat(bad), DSERR_BADFORMAT);
  bad = MakePcmFormat(44100, 16, 2);
  bad.BlockAlign = 3;
  EXPECT_EQ(prim->SetFormat(bad), DSERR_INVALIDPARAM);
  void *p1, *p2;
  uint32_t n1, n2;
  EXPECT_NE(prim->Lock(0, 4, &p1, &n1, &p2, &n2, 0), DS_OK);
}

TEST(SoundBuffers, ListenerNeedsA3DPrimaryAndSaneFactors) {
  auto d = NullDevice();
  Listener3D l;
  // GetListener answers DSERR_NOINTERFACE until a primary buffer with DSBCAPS_CTRL3D exists. After
  // that, a zero distance factor, a rolloff of 11 or a zero front vector is refused.
  EXPECT_EQ(d->GetListener(l), DSERR_NOINTERFACE);
  BufferDesc desc;
  desc.Flags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
  std::shared_ptr<Buffer> prim;
  ASSERT_EQ(d->CreateSoundBuffer(desc, prim), DS_OK);
  EXPECT_EQ(d->SetListener(Listener3D{}), DS_OK);
  Listener3D bad;
  bad.DistanceFactor = 0;
  EXPECT_EQ(d->SetListener(bad), DSERR_INVALIDPARAM);
  bad = Listener3D{};
  bad.RolloffFactor = 11;
  EXPECT_EQ(d->SetListener(bad), DSERR_INVALIDPARAM);
  bad = Listener3D{};
  bad.Front = {0, 0, 0};
  EXPECT_EQ(d->SetListener(bad), DSERR_INVALIDPARAM);
}

TEST(SoundBuffers, MixingIsSafeAgainstWritersOnOtherThreads) {
  auto d = NullDevice();
  auto a = MakeBuffer(*d, 4000, MakePcmFormat(44100, 16, 2));
  std::atomic<bool> stop{false};
  // Three threads run at once: this mixer pumps without pause, a writer locks 1000-byte ranges,
  // and the main loop duplicates, plays and stops buffers. Cursors must stay inside the 4000-byte
  // buffer throughout.
  std::thread mixer([&] {
    std::vector<int16_t> out;
    while (!stop) {
      out.clear();
      d->Pump(64, &out);
    }
  });
  std::thread writer([&] {
    std::vector<uint8_t> data(1000, 0x10);
    for (int i = 0; i < 3000; ++i) {
      void *p1, *p2;
      uint32_t n1, n2;
      // Offsets step by 404 modulo 4000, so many locks wrap past the end and use the second
      // region. A lock that is not DS_OK is skipped rather than treated as a failure.
      if (a->Lock(uint32_t((i * 404) % 4000), 1000, &p1, &n1, &p2, &n2, 0) == DS_OK) {
        std::memcpy(p1, data.data(), n1);
        if (p2) std::memcpy(p2, data.data() + n1, n2);
        a->Unlock(p1, n1, p2, n2);
      }
    }
  });
  for (int i = 0; i < 3000; ++i) {
    std::shared_ptr<Buffer> dup;
    EXPECT_EQ(d->DuplicateSoundBuffer(a, dup), DS_OK);
    if (dup) dup->Play(i & 1 ? DSBPLAY_LOOPING : 0);
    a->Play(DSBPLAY_LOOPING);
    uint32_t p, w;
    a->GetCurrentPosition(&p, &w);
    EXPECT_LT(p, 4000u);
    EXPECT_LT(w, 4000u);
    if (i % 3 == 0) a->Stop();
    // dup is released while it may be playing
  }
  // The writer is joined before the mixer is stopped, so mixing continues for the whole span of
  // the writes.
  writer.join();
  stop = true;
  mixer.join();
}

// Exit code 0 when the dummy driver pulls a playing buffer through the mix.
int RunOnDummyDriver() {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::shared_ptr<Device> d;
  if (Device::Create(Backend::Sdl, d) != DS_OK) return 2;
  if (d->WriteLeadFrames() == 0) return 3;
  BufferDesc desc;
  desc.Flags = kAll;
  desc.BufferBytes = 44100 * 4;
  desc.Format = MakePcmFormat(44100, 16, 2);
  std::shared_ptr<Buffer> b;
  if (d->CreateSoundBuffer(desc, b) != DS_OK) return 4;
  b->Play(DSBPLAY_LOOPING);
  // A real driver mixes on its own thread, so the test polls for over 2048 mixed frames and then
  // for the play cursor to move.
  if (!vltest::WaitFor([&] { return d->MixedFrames() > 2048; }, std::chrono::seconds(5))) return 5;
  uint32_t p = 0, w = 0;
  if (!vltest::WaitFor([&] { return b->GetCurrentPosition(&p, &w) == DS_OK && p > 0; }, std::chrono::seconds(5)))
    return 6;
  d->Pump(100);  // no effect on a real backend
  return 0;
}

TEST(SoundSdlBackend, DummyDriverPullsTheMix) {
  // In a child process, so that the driver choice stays its own.
  EXPECT_EXIT(std::_Exit(RunOnDummyDriver()), ::testing::ExitedWithCode(0), "");
}

TEST(SoundSdlBackend, NoUsableDriverMeansNoDevice) {
  // An unknown driver name must make Create return DSERR_NODRIVER and leave the device pointer
  // empty. This runs in a child process so that the environment change does not reach other tests.
  EXPECT_EXIT(
      {
        setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        std::shared_ptr<Device> d;
        Result r = Device::Create(Backend::Sdl, d);
        std::_Exit(r == DSERR_NODRIVER && !d ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
