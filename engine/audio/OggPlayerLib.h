// The music mixer: sums up to eight music streams into one 16-bit stereo
// double buffer, half by half, and forwards the per-slot controls to the
// stream in each slot. It does not own the streams.
//
// Mixes run on the streaming thread and, when a start needs one at once, on
// the main thread; one lock covers each whole mix, so mixes never overlap
// and a slot changes only between two mixes.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/audio/OggDataLib.h"

class TOggPlayer {
 public:
  static constexpr int kMaxSlots = 8;

  // bufferSize bytes used as two halves; slotCount is clamped to 0..8.
  TOggPlayer(size_t bufferSize, int slotCount);
  ~TOggPlayer();
  TOggPlayer(const TOggPlayer&) = delete;
  TOggPlayer& operator=(const TOggPlayer&) = delete;

  // Empties every slot and zeroes the buffer (waits for a running mix).
  void Clear();
  // Waits until no mix runs; a stream already in another slot leaves it
  // first, so a stream is in at most one slot. Slots outside the range are ignored.
  void SetSlot(int slot, TOggData* stream);
  void DetachSlot(int slot) { SetSlot(slot, nullptr); }
  TOggData* Slot(int slot) const;
  int SlotCount() const { return slotCount_; }

  // Forwarded to the stream in the slot; nothing for an empty slot.
  void SetSlotGain(int slot, double gain);
  void SetMasterGain(double gain);  // every filled slot
  void SetSlotVolume(int slot, double volume);
  void FadeSlotVolume(int slot, double volume, double seconds);
  void StartSlot(int slot, bool looped);
  void RewindSlot(int slot);
  void RewindAll();
  double SlotEstimatedTime(int slot);  // 0 for an empty slot

  // Lets every stream in a slot fill its next half and sums those that
  // produced something, frame by frame, clamped to -32767..32767. Returns length.
  int Mix(void* buffer, int length);
  // Switches to the other half and mixes into it (half the buffer's size).
  int MixNextHalf();
  // The half mixed last.
  const uint8_t* CurrentHalfData() const { return buffer_.data() + currentHalf_.load(); }
  // MixNextHalf, then copies the half into dst (up to capacity bytes) before
  // any other mix can run; returns the bytes copied. This is how the half
  // leaves the mixer when two threads mix.
  int MixNextHalfInto(void* dst, size_t capacity);

  bool Busy() const { return busy_.load() != 0; }
  size_t BufferSize() const { return buffer_.size(); }
  size_t HalfSize() const { return halfSize_; }
  size_t CurrentHalf() const { return currentHalf_.load(); }

 private:
  bool Valid(int slot) const { return slot >= 0 && slot < slotCount_; }
  int MixLocked(uint8_t* buffer, int length);
  int MixNextHalfLocked();

  std::atomic<uint8_t> busy_{0};
  std::mutex mixLock_;
  std::vector<uint8_t> buffer_;
  size_t halfSize_ = 0;
  std::atomic<size_t> currentHalf_{0};
  std::array<std::atomic<TOggData*>, kMaxSlots> slots_{};
  int slotCount_ = 0;
  std::vector<int32_t> sum_;
};
