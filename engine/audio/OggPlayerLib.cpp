/*
 * Implements the music mixer. Each mix takes the lock, lets every stream in a slot fill its own
 * next half, adds the samples of those that produced something into a 32-bit sum, then clamps the
 * sum back to 16 bits. The slot controls read the slot pointer atomically, without the lock, and
 * forward to the stream.
 */
#include "engine/audio/OggPlayerLib.h"

#include <algorithm>
#include <cstring>

TOggPlayer::TOggPlayer(size_t bufferSize, int slotCount)
    : buffer_(bufferSize, 0), slotCount_(std::clamp(slotCount, 0, kMaxSlots)) {
  // Rounded down to whole 4-byte stereo frames: a 1030-byte buffer gives 515, then 512.
  halfSize_ = (bufferSize / 2) & ~size_t(3);
  for (auto& s : slots_) s = nullptr;
}

TOggPlayer::~TOggPlayer() { Clear(); }

void TOggPlayer::Clear() {
  std::lock_guard g(mixLock_);
  for (auto& s : slots_) s = nullptr;
  std::fill(buffer_.begin(), buffer_.end(), 0);
}

void TOggPlayer::SetSlot(int slot, TOggData* stream) {
  if (!Valid(slot)) return;
  std::lock_guard g(mixLock_);  // a slot changes only between two mixes
  // Clearing the stream from any other slot first means one mix never fills the same stream twice.
  if (stream)
    for (int i = 0; i < slotCount_; ++i)
      if (slots_[i] == stream) slots_[i] = nullptr;
  slots_[slot] = stream;
}

TOggData* TOggPlayer::Slot(int slot) const { return Valid(slot) ? slots_[slot].load() : nullptr; }

void TOggPlayer::SetSlotGain(int slot, double gain) {
  if (TOggData* s = Slot(slot)) s->SetSlotGain(gain);
}

void TOggPlayer::SetMasterGain(double gain) {
  for (int i = 0; i < slotCount_; ++i)
    if (TOggData* s = slots_[i].load()) s->SetMasterGain(gain);
}

void TOggPlayer::SetSlotVolume(int slot, double volume) {
  if (TOggData* s = Slot(slot)) s->SetVolume(volume);
}

void TOggPlayer::FadeSlotVolume(int slot, double volume, double seconds) {
  if (TOggData* s = Slot(slot)) s->FadeVolume(volume, seconds);
}

void TOggPlayer::StartSlot(int slot, bool looped) {
  if (TOggData* s = Slot(slot)) s->Start(looped);
}

void TOggPlayer::RewindSlot(int slot) {
  if (TOggData* s = Slot(slot)) s->Rewind();
}

void TOggPlayer::RewindAll() {
  for (int i = 0; i < slotCount_; ++i) RewindSlot(i);
}

double TOggPlayer::SlotEstimatedTime(int slot) {
  TOggData* s = Slot(slot);
  return s ? s->EstimatedTime() : 0.0;
}

int TOggPlayer::Mix(void* buffer, int length) {
  std::lock_guard g(mixLock_);
  return MixLocked(static_cast<uint8_t*>(buffer), length);
}

int TOggPlayer::MixNextHalf() {
  std::lock_guard g(mixLock_);
  return MixNextHalfLocked();
}

int TOggPlayer::MixNextHalfInto(void* dst, size_t capacity) {
  std::lock_guard g(mixLock_);
  MixNextHalfLocked();
  size_t n = std::min(capacity, halfSize_);
  // The copy happens under the lock, so a mix on another thread cannot overwrite this half first.
  if (dst && n) std::memcpy(dst, buffer_.data() + currentHalf_.load(), n);
  return int(n);
}

int TOggPlayer::MixNextHalfLocked() {
  // Alternates between offsets 0 and halfSize_.
  size_t next = currentHalf_.load() == 0 ? halfSize_ : 0;
  currentHalf_ = next;
  return MixLocked(buffer_.data() + next, int(halfSize_));
}

int TOggPlayer::MixLocked(uint8_t* buffer, int length) {
  // A null buffer returns length unchanged; a negative length returns 0.
  if (!buffer || length <= 0) return length < 0 ? 0 : length;
  busy_ = 1;
  // A length of 1030 gives whole 1028 and 514 samples; the 2 leftover bytes are zeroed below.
  const int whole = length & ~3;
  const size_t samples = size_t(whole) / 2;
  sum_.assign(samples, 0);
  for (int i = 0; i < slotCount_; ++i) {
    TOggData* s = slots_[i].load();
    if (!s) continue;
    if (s->FillNextHalf() <= 0) continue;  // stopped, closed or failed: nothing to add
    s->ReadCurrentHalf([&](const int16_t* src, size_t count) {
      // A stream with shorter halves adds silence for the rest.
      const size_t n = std::min(count, samples);
      for (size_t k = 0; k < n; ++k) sum_[k] += src[k];
    });
  }
  for (size_t k = 0; k < samples; ++k) {
    // Two streams at 30000 sum to 60000, which is clamped to 32767.
    const int16_t v = int16_t(std::clamp<int32_t>(sum_[k], -32767, 32767));
    std::memcpy(buffer + 2 * k, &v, 2);
  }
  if (whole < length) std::memset(buffer + whole, 0, size_t(length - whole));
  busy_ = 0;
  return length;
}
