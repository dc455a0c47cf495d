// Vertex and index buffers.
#include "engine/graphics/BXBuffers.h"

#include <algorithm>
#include <cstring>
#include <limits>

using namespace plat::gfx;

namespace {

namespace msg {
  // VertexBufferの解放に失敗しました
  constexpr char kVBReleaseFailed[] = "VertexBuffer\x82\xcc\x89\xf0\x95\xfa\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
  // VertexBufferの生成に失敗しました
  constexpr char kVBCreateFailed[] = "VertexBuffer\x82\xcc\x90\xb6\x90\xac\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
  // VertexBufferのロックに失敗しました
  constexpr char kVBLockFailed[] = "VertexBuffer\x82\xcc\x83\x8d\x83\x62\x83\x4e\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
  // VertexBufferのアンロックに失敗しました
  constexpr char kVBUnlockFailed[] = "VertexBuffer\x82\xcc\x83\x41\x83\x93\x83\x8d\x83\x62\x83\x4e\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
  // IndexBufferの解放に失敗しました
  constexpr char kIBReleaseFailed[] = "IndexBuffer\x82\xcc\x89\xf0\x95\xfa\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
  // IndexBufferの生成に失敗しました
  constexpr char kIBCreateFailed[] = "IndexBuffer\x82\xcc\x90\xb6\x90\xac\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
  // IndexBufferのロックに失敗しました
  constexpr char kIBLockFailed[] = "IndexBuffer\x82\xcc\x83\x8d\x83\x62\x83\x4e\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
  // IndexBufferのアンロックに失敗しました
  constexpr char kIBUnlockFailed[] = "IndexBuffer\x82\xcc\x83\x41\x83\x93\x83\x8d\x83\x62\x83\x4e\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
  // IndexBufferのロックされた範囲の外を読もうとしました
  constexpr char kIBReadOutsideLock[] = "IndexBuffer\x82\xcc\x83\x8d\x83\x62\x83\x4e\x82\xb3\x82\xea\x82\xbd\x94\xcd\x88\xcd\x82\xcc\x8a\x4f\x82\xf0\x93\xc7\x82\xe0\x82\xa4\x82\xc6\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
  // IndexBufferの範囲外を読み込もうとしました
  constexpr char kIBReadOutside[] = "IndexBuffer\x82\xcc\x94\xcd\x88\xcd\x8a\x4f\x82\xf0\x93\xc7\x82\xdd\x8d\x9e\x82\xe0\x82\xa4\x82\xc6\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
  // IndexBufferのロックされた範囲の外へ書こうとしました
  constexpr char kIBWriteOutsideLock[] = "IndexBuffer\x82\xcc\x83\x8d\x83\x62\x83\x4e\x82\xb3\x82\xea\x82\xbd\x94\xcd\x88\xcd\x82\xcc\x8a\x4f\x82\xd6\x8f\x91\x82\xb1\x82\xa4\x82\xc6\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
  // IndexBufferの範囲外へ書き込もうとしました
  constexpr char kIBWriteOutside[] = "IndexBuffer\x82\xcc\x94\xcd\x88\xcd\x8a\x4f\x82\xd6\x8f\x91\x82\xab\x8d\x9e\x82\xe0\x82\xa4\x82\xc6\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
  // VertexBufferの範囲外をロックしようとしました(先頭 %d, 個数 %d, 全体 %d)
  constexpr char kVBLockRange[] = "VertexBuffer\x82\xcc\x94\xcd\x88\xcd\x8a\x4f\x82\xf0\x83\x8d\x83\x62\x83\x4e\x82\xb5\x82\xe6\x82\xa4\x82\xc6\x82\xb5\x82\xdc\x82\xb5\x82\xbd(\x90\xe6\x93\xaa %d, \x8c\xc2\x90\x94 %d, \x91\x53\x91\xcc %d)";
  // IndexBufferの範囲外をロックしようとしました(先頭 %d, 個数 %d, 全体 %d)
  constexpr char kIBLockRange[] = "IndexBuffer\x82\xcc\x94\xcd\x88\xcd\x8a\x4f\x82\xf0\x83\x8d\x83\x62\x83\x4e\x82\xb5\x82\xe6\x82\xa4\x82\xc6\x82\xb5\x82\xdc\x82\xb5\x82\xbd(\x90\xe6\x93\xaa %d, \x8c\xc2\x90\x94 %d, \x91\x53\x91\xcc %d)";
  // VertexBufferの要素数が不正です(%d)
  constexpr char kVBBadCount[] = "VertexBuffer\x82\xcc\x97\x76\x91\x66\x90\x94\x82\xaa\x95\x73\x90\xb3\x82\xc5\x82\xb7(%d)";
  // IndexBufferの要素数が不正です(%d)
  constexpr char kIBBadCount[] = "IndexBuffer\x82\xcc\x97\x76\x91\x66\x90\x94\x82\xaa\x95\x73\x90\xb3\x82\xc5\x82\xb7(%d)";
}  // namespace msg

// Byte size of n elements, or -1 when it does not fit a buffer.
int64_t ByteSize(int32_t n, int32_t elementSize) {
  // The product is formed in 64 bits so two int32 values cannot overflow. For example, 70000
  // elements of stride 65536 give 4,587,520,000 bytes, which is above the uint32 maximum of
  // 4,294,967,295, so the result is -1.
  int64_t bytes = int64_t(n) * int64_t(elementSize);
  // Negative counts or sizes are rejected, and the cap is uint32 because buffer creation takes a
  // uint32 byte size. A count of 0 yields 0 and passes this check.
  if (n < 0 || elementSize < 0 || bytes > int64_t(std::numeric_limits<uint32_t>::max())) return -1;
  return bytes;
}

// A lock range inside a buffer of count elements (count 0: first to the end).
bool RangeInside(int32_t first, int32_t n, int32_t count) {
  // With n == 0 the lock runs from first to the end, so first must name an existing element; a
  // count of 0 therefore rejects every n == 0 lock. With count 10: first 9, n 0 passes; first 8, n
  // 2 gives 10 <= 10 and passes; first 8, n 3 gives 11 and fails.
  if (first < 0 || n < 0) return false;
  if (n == 0) return first < count;
  // The sum is taken in 64 bits so first + n cannot wrap past the int32 range.
  return int64_t(first) + n <= count;
}

}  // namespace

// ---------------------------------------------------------------------------
// TBXVertexBuffer

TBXVertexBuffer::TBXVertexBuffer(TBrennox* Device, int32_t Count, int32_t Stride, uint32_t Usage, uint32_t FVF,
                                 uint32_t Pool, const std::string& Name)
    : Device(Device), Stride(Stride), Count(Count), Name(Name), Pool(Pool), Usage(Usage), FVF(FVF) {
  // Runs before registration; with no device it only records Count and leaves Buffer null.
  Recreate(Count);
  // The five callbacks capture this and stay with the device until the destructor unregisters by
  // ID.
  if (Device)
    ID = Device->RegisterResource(
        this, Name, [this] { OnRelease(); }, [this] { OnRebuild(); }, [this] { OnLost(); }, [this] { OnReset(); },
        [this] { Detach(); });
}

TBXVertexBuffer::~TBXVertexBuffer() {
  // Any saved contents are dropped before the buffer itself is released.
  Copy.reset();
  if (Buffer) BrennoxCheck(int32_t(Buffer->Release()), msg::kVBReleaseFailed);
  Buffer = nullptr;
  // Skipped after Detach, which clears Device.
  if (Device) Device->UnregisterResource(ID);
}

void TBXVertexBuffer::Detach() {
  // Called when the device goes away: the buffer is released without reporting, locks are
  // forgotten, and the cleared Device makes later Recreate calls return D3DERR_INVALIDCALL.
  if (Buffer) Buffer->Release();
  Buffer = nullptr;
  FLocks.clear();
  Data = nullptr;
  Device = nullptr;
}

void TBXVertexBuffer::ReleaseBuffer(bool keepCopy) {
  if (!Buffer) return;
  // Only non-default pools are snapshotted; default-pool buffers are instead recreated empty by
  // OnReset. The snapshot comes from a read-only lock of the whole buffer (offset 0, size 0).
  if (keepCopy && Pool != POOL_DEFAULT && Count > 0) {
    const int64_t bytes = ByteSize(Count, Stride);
    void* p = nullptr;
    if (bytes > 0 && Succeeded(Buffer->Lock(0, 0, &p, LOCK_READONLY)) && p) {
      const uint8_t* b = static_cast<const uint8_t*>(p);
      // Copy holds Count*Stride bytes, e.g. 100 vertices of stride 32 give 3200 bytes. If the lock
      // fails, Copy keeps whatever it held before.
      Copy.emplace(b, b + bytes);
      Buffer->Unlock();
    }
  }
  // Once the buffer is gone, any pointers on the lock stack would dangle, so the stack and Data
  // are cleared.
  BrennoxCheck(int32_t(Buffer->Release()), msg::kVBReleaseFailed);
  Buffer = nullptr;
  FLocks.clear();
  Data = nullptr;
}

int32_t TBXVertexBuffer::Recreate(int32_t n) {
  // The count is validated before anything is released, so an invalid n leaves the old buffer in
  // place.
  const int64_t bytes = ByteSize(n, Stride);
  if (bytes < 0) {
    BrennoxCheck(1, BrennoxFormat(msg::kVBBadCount, n));
    return 1;
  }
  ReleaseBuffer(false);
  // Saved contents only fit the old size; a resize drops them so OnRebuild cannot restore bytes
  // for a different count.
  if (n != Count) Copy.reset();
  Count = n;
  plat::gfx::Device* dev = Device ? Device->Device : nullptr;
  // Count is already updated, so a later OnRebuild or OnReset creates the buffer at the new size.
  if (!dev) return D3DERR_INVALIDCALL;  // no device: made when it comes back
  VertexBuffer* b = nullptr;
  HRESULT hr = dev->CreateVertexBuffer(uint32_t(bytes), Usage, FVF, plat::gfx::Pool(Pool), &b);
  // A failing result and a null out-pointer both leave Buffer null; a D3D_OK without a buffer is
  // turned into E_FAIL so the caller still sees a failure.
  if (BrennoxCheck(hr, msg::kVBCreateFailed) != 0 || !b) {
    if (b) b->Release();
    b = nullptr;
    if (hr == D3D_OK) hr = E_FAIL;
  }
  Buffer = b;
  return hr;
}

void* TBXVertexBuffer::Lock(int32_t First, int32_t N, uint32_t Flags) {
  // The range is checked before the buffer's existence, so a bad range is reported even when no
  // buffer exists.
  if (!RangeInside(First, N, Count)) {
    BrennoxCheck(1, BrennoxFormat(msg::kVBLockRange, First, N, Count));
    return nullptr;
  }
  if (!Buffer) {
    BrennoxCheck(1, msg::kVBLockFailed);
    return nullptr;
  }
  void* p = nullptr;
  // Offsets and sizes are in bytes: First 10, N 4 and Stride 32 give offset 320 and size 128. N 0
  // passes size 0.
  HRESULT hr = Buffer->Lock(uint32_t(First) * uint32_t(Stride), uint32_t(N) * uint32_t(Stride), &p, Flags);
  if (BrennoxCheck(hr, msg::kVBLockFailed) != 0) return nullptr;
  Data = p;
  LockFirst = First;
  // LockLast is inclusive: First 10, N 4 gives 13, and N 0 gives Count - 1.
  LockLast = N == 0 ? Count - 1 : First + N - 1;
  // Each successful Lock pushes one entry and each Unlock pops one, so nested locks restore the
  // outer lock's view; Lock and Unlock must be paired.
  FLocks.push_back({Data, LockFirst, LockLast});
  return p;
}

void TBXVertexBuffer::Unlock() {
  if (!Buffer) return;
  // The buffer is unlocked even when the stack is empty; only the pop is guarded.
  BrennoxCheck(Buffer->Unlock(), msg::kVBUnlockFailed);
  if (!FLocks.empty()) FLocks.pop_back();
  if (FLocks.empty()) {
    Data = nullptr;
  } else {
    Data = FLocks.back().Data;
    LockFirst = FLocks.back().First;
    LockLast = FLocks.back().Last;
  }
}

void TBXVertexBuffer::OnRelease() { ReleaseBuffer(true); }

void TBXVertexBuffer::OnRebuild() {
  // The buffer is recreated at the current Count, then the snapshot taken by OnRelease is written
  // back for non-default pools.
  Recreate(Count);
  if (Copy && Pool != POOL_DEFAULT && Buffer && Count > 0) {
    void* p = nullptr;
    if (Succeeded(Buffer->Lock(0, 0, &p, 0)) && p) {
      const int64_t bytes = ByteSize(Count, Stride);
      // The minimum keeps the copy within both the new buffer and the saved bytes.
      std::memcpy(p, Copy->data(), size_t(std::min<int64_t>(bytes, int64_t(Copy->size()))));
      BrennoxCheck(Buffer->Unlock(), msg::kVBUnlockFailed);
    } else {
      BrennoxCheck(1, msg::kVBLockFailed);
    }
  }
}

void TBXVertexBuffer::OnLost() {
  // Only default-pool buffers respond to lost and reset; they are released without a snapshot and
  // recreated empty, while other pools go through OnRelease and OnRebuild.
  if (Pool == POOL_DEFAULT) ReleaseBuffer(false);
}

void TBXVertexBuffer::OnReset() {
  if (Pool == POOL_DEFAULT) Recreate(Count);
}

// ---------------------------------------------------------------------------
// TBXIndexBuffer

TBXIndexBuffer::TBXIndexBuffer(TBrennox* Device, int32_t Count, uint32_t Usage, uint32_t Pool, const std::string& Name)
    : Device(Device), Count(Count), Name(Name), Pool(Pool), Usage(Usage) {
  Recreate(Count);
  if (Device)
    ID = Device->RegisterResource(
        this, Name, [this] { OnRelease(); }, [this] { OnRebuild(); }, [this] { OnLost(); }, [this] { OnReset(); },
        [this] { Detach(); });
}

TBXIndexBuffer::~TBXIndexBuffer() {
  Copy.reset();
  if (Buffer) BrennoxCheck(int32_t(Buffer->Release()), msg::kIBReleaseFailed);
  Buffer = nullptr;
  if (Device) Device->UnregisterResource(ID);
}

void TBXIndexBuffer::Detach() {
  if (Buffer) Buffer->Release();
  Buffer = nullptr;
  FLocks.clear();
  Data = nullptr;
  // Clears the ranged-lock flag as well, so GetIndex and SetIndex stop using the stale Data.
  RangeLocked = 0;
  Device = nullptr;
}

void TBXIndexBuffer::ReleaseBuffer(bool keepCopy) {
  if (!Buffer) return;
  if (keepCopy && Pool != POOL_DEFAULT && Count > 0) {
    // Indices are 16-bit, so each element takes 2 bytes.
    const int64_t bytes = ByteSize(Count, 2);
    void* p = nullptr;
    if (bytes > 0 && Succeeded(Buffer->Lock(0, 0, &p, LOCK_READONLY)) && p) {
      const uint8_t* b = static_cast<const uint8_t*>(p);
      Copy.emplace(b, b + bytes);
      Buffer->Unlock();
    }
  }
  BrennoxCheck(int32_t(Buffer->Release()), msg::kIBReleaseFailed);
  Buffer = nullptr;
  FLocks.clear();
  Data = nullptr;
  // With no buffer there is no lock, so the ranged-lock flag is cleared too.
  RangeLocked = 0;
}

int32_t TBXIndexBuffer::Recreate(int32_t n) {
  const int64_t bytes = ByteSize(n, 2);
  if (bytes < 0) {
    BrennoxCheck(1, BrennoxFormat(msg::kIBBadCount, n));
    return 1;
  }
  ReleaseBuffer(false);
  if (n != Count) Copy.reset();
  Count = n;
  plat::gfx::Device* dev = Device ? Device->Device : nullptr;
  if (!dev) return D3DERR_INVALIDCALL;
  IndexBuffer* b = nullptr;
  // FMT_INDEX16 matches the 2-byte element size used by ByteSize.
  HRESULT hr = dev->CreateIndexBuffer(uint32_t(bytes), Usage, FMT_INDEX16, plat::gfx::Pool(Pool), &b);
  if (BrennoxCheck(hr, msg::kIBCreateFailed) != 0 || !b) {
    if (b) b->Release();
    b = nullptr;
    if (hr == D3D_OK) hr = E_FAIL;
  }
  Buffer = b;
  return hr;
}

uint16_t* TBXIndexBuffer::Lock(int32_t First, int32_t N, uint32_t Flags) {
  if (!RangeInside(First, N, Count)) {
    BrennoxCheck(1, BrennoxFormat(msg::kIBLockRange, First, N, Count));
    return nullptr;
  }
  if (!Buffer) {
    BrennoxCheck(1, msg::kIBLockFailed);
    return nullptr;
  }
  void* p = nullptr;
  HRESULT hr = Buffer->Lock(uint32_t(First) * 2u, uint32_t(N) * 2u, &p, Flags);
  if (BrennoxCheck(hr, msg::kIBLockFailed) != 0) return nullptr;
  Data = static_cast<uint16_t*>(p);
  LockFirst = First;
  LockLast = N == 0 ? Count - 1 : First + N - 1;
  // Only a lock with an explicit N counts as ranged; a whole-buffer lock (N 0) leaves RangeLocked
  // at 0, so GetIndex and SetIndex then lock each element themselves.
  RangeLocked = N != 0 ? 1 : 0;
  FLocks.push_back({Data, LockFirst, LockLast, RangeLocked});
  return Data;
}

void TBXIndexBuffer::Unlock() {
  if (!Buffer) return;
  BrennoxCheck(Buffer->Unlock(), msg::kIBUnlockFailed);
  if (!FLocks.empty()) FLocks.pop_back();
  if (FLocks.empty()) {
    Data = nullptr;
    RangeLocked = 0;
  } else {
    Data = FLocks.back().Data;
    LockFirst = FLocks.back().First;
    LockLast = FLocks.back().Last;
    // The outer lock's ranged flag is restored along with its pointer and bounds.
    RangeLocked = FLocks.back().Range;
  }
}

uint16_t TBXIndexBuffer::GetIndex(int32_t i) {
  // Inside a ranged lock, reads go through Data relative to LockFirst. With a lock of First 100, N
  // 50, index 120 reads Data[20], while 150 lies outside, is reported, and yields 0.
  if (RangeLocked) {
    if (i >= LockFirst && i <= LockLast && Data) return Data[i - LockFirst];
    BrennoxCheck(1, msg::kIBReadOutsideLock);
    return 0;
  }
  if (i < 0 || i >= Count) {
    BrennoxCheck(1, msg::kIBReadOutside);
    return 0;
  }
  // Otherwise a one-element read-only lock surrounds the read; a failed lock returns 0, which
  // cannot be told apart from a stored 0.
  uint16_t* p = Lock(i, 1, LOCK_READONLY);
  if (!p) return 0;
  uint16_t v = *p;
  Unlock();
  return v;
}

void TBXIndexBuffer::SetIndex(int32_t i, uint16_t Value) {
  // Writes follow the same rule as GetIndex: inside a ranged lock they go through Data, and
  // outside it they are only reported.
  if (RangeLocked) {
    if (i >= LockFirst && i <= LockLast && Data)
      Data[i - LockFirst] = Value;
    else
      BrennoxCheck(1, msg::kIBWriteOutsideLock);
    return;
  }
  if (i < 0 || i >= Count) {
    BrennoxCheck(1, msg::kIBWriteOutside);
    return;
  }
  // A temporary one-element lock with flags 0 is held just for this write.
  uint16_t* p = Lock(i, 1, 0);
  if (!p) return;
  *p = Value;
  Unlock();
}

void TBXIndexBuffer::OnRelease() { ReleaseBuffer(true); }

void TBXIndexBuffer::OnRebuild() {
  Recreate(Count);
  if (Copy && Pool != POOL_DEFAULT && Buffer && Count > 0) {
    void* p = nullptr;
    if (Succeeded(Buffer->Lock(0, 0, &p, 0)) && p) {
      const int64_t bytes = ByteSize(Count, 2);
      std::memcpy(p, Copy->data(), size_t(std::min<int64_t>(bytes, int64_t(Copy->size()))));
      BrennoxCheck(Buffer->Unlock(), msg::kIBUnlockFailed);
    } else {
      BrennoxCheck(1, msg::kIBLockFailed);
    }
  }
}

void TBXIndexBuffer::OnLost() {
  if (Pool == POOL_DEFAULT) ReleaseBuffer(false);
}

void TBXIndexBuffer::OnReset() {
  if (Pool == POOL_DEFAULT) Recreate(Count);
}
