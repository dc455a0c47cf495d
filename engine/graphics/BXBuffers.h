// Vertex and 16-bit index buffers as registered device resources.
//
// A buffer outside the default pool keeps a copy of its content while the
// device is re-created and writes it back afterwards; a default-pool
// (dynamic) buffer comes back empty, since its owner refills it.
//
// Locks nest (each Lock needs its Unlock). Lock(first, 0) locks from first
// to the end; a range that starts below 0 or runs past the end is refused.
// The index buffer checks single-index access (GetIndex / SetIndex) against
// the open range lock, or against the buffer when none is open.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/graphics/Brennox9.h"
#include "platform/gfx/Gfx.h"

class TBXVertexBuffer {
 public:
  TBXVertexBuffer(TBrennox* Device, int32_t Count, int32_t Stride, uint32_t Usage, uint32_t FVF, uint32_t Pool,
                  const std::string& Name = {});
  ~TBXVertexBuffer();
  TBXVertexBuffer(const TBXVertexBuffer&) = delete;
  TBXVertexBuffer& operator=(const TBXVertexBuffer&) = delete;

  // Releases the buffer and creates one of n vertices; the kept copy goes
  // when n differs from Count. Returns the device's result (1 when refused).
  int32_t Recreate(int32_t n);
  // Locks vertices first .. first + count - 1 (count 0: to the end). Null
  // on failure.
  void* Lock(int32_t First, int32_t Count, uint32_t Flags);
  void Unlock();

  void OnRelease();
  void OnRebuild();
  void OnLost();
  void OnReset();

  TBrennox* Device = nullptr;
  plat::gfx::VertexBuffer* Buffer = nullptr;
  void* Data = nullptr;  // address returned by the last open Lock
  int32_t Stride = 0;
  int32_t Count = 0;
  int32_t LockFirst = 0, LockLast = -1;
  int32_t ID = -1;
  std::string Name;
  std::optional<std::vector<uint8_t>> Copy;
  uint32_t Pool = plat::gfx::POOL_MANAGED;
  uint32_t Usage = 0;
  uint32_t FVF = 0;

 private:
  struct TLockState {
    void* Data;
    int32_t First, Last;
  };
  void ReleaseBuffer(bool keepCopy);
  void Detach();
  std::vector<TLockState> FLocks;  // open locks, innermost last
};

class TBXIndexBuffer {
 public:
  TBXIndexBuffer(TBrennox* Device, int32_t Count, uint32_t Usage, uint32_t Pool, const std::string& Name = {});
  ~TBXIndexBuffer();
  TBXIndexBuffer(const TBXIndexBuffer&) = delete;
  TBXIndexBuffer& operator=(const TBXIndexBuffer&) = delete;

  int32_t Recreate(int32_t n);
  // Locks indices first .. first + count - 1 (count 0: to the end, and no
  // range lock). Null on failure.
  uint16_t* Lock(int32_t First, int32_t Count, uint32_t Flags);
  void Unlock();
  // Checked single-index access; out of range gives a logged failure, 0 and
  // no write.
  uint16_t GetIndex(int32_t i);
  void SetIndex(int32_t i, uint16_t Value);

  void OnRelease();
  void OnRebuild();
  void OnLost();
  void OnReset();

  TBrennox* Device = nullptr;
  plat::gfx::IndexBuffer* Buffer = nullptr;
  uint16_t* Data = nullptr;
  int32_t Count = 0;
  int32_t LockFirst = 0, LockLast = -1;
  int32_t ID = -1;
  std::string Name;
  std::optional<std::vector<uint8_t>> Copy;
  uint32_t Pool = plat::gfx::POOL_MANAGED;
  uint32_t Usage = 0;
  uint8_t RangeLocked = 0;

 private:
  struct TLockState {
    uint16_t* Data;
    int32_t First, Last;
    uint8_t Range;
  };
  void ReleaseBuffer(bool keepCopy);
  void Detach();
  std::vector<TLockState> FLocks;
};
