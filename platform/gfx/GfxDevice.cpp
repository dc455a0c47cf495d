/*
 * Implements the backend-independent half of a Direct3D-style device: surfaces, textures and
 * vertex/index buffers that keep CPU-side byte copies, argument checks for every device call, and
 * the factory's adapter and present-parameter queries. Each resource holds a pointer to its
 * DeviceBase and calls the device's Backend* hooks (create, read, unlock, destroy) so that a
 * concrete backend can mirror or refill those bytes. The device lists plain surfaces, textures and
 * buffers by kind, and TearDown detaches whatever is still listed. Render, sampler and stage
 * states, transforms, lights and material live in st_, and the setters mark bits in dirty_ for the
 * backend to pick up. Binding goes through Rebind, which calls Bind/Unbind on resources so their
 * lifetime follows both outside references and device use. A device made for the null backend also
 * records its calls and its live device and resource counts in the Null() control block.
 */
#include "platform/gfx/GfxDevice.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "platform/app/Window.h"
#include "platform/gfx/GfxPixels.h"

namespace plat::gfx::detail {

namespace {

// Turns a pointer into a 64-bit value so that it can sit in a recorded argument list.
uint64_t P(const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }

// Zero matrix with ones on the diagonal; used for the default transforms and reported for the
// ignored world-matrix indices in GetTransform.
Matrix Identity() {
  Matrix m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

// v & (v - 1) clears the lowest set bit, so the test passes only when exactly one bit is set: 64
// gives 0 and passes, 96 gives 64 and fails. The leading v rules out zero.
bool Pow2(uint32_t v) { return v && !(v & (v - 1)); }

// The rectangle must be non-empty and lie inside a w by h surface, with right and bottom
// exclusive: {0,0,64,64} passes on a 64x64 surface and {0,0,65,64} fails. The unsigned casts run
// only after left >= 0 and left < right, so right and bottom are positive by then.
bool RectValid(const Rect& r, uint32_t w, uint32_t h) {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && uint32_t(r.right) <= w &&
         uint32_t(r.bottom) <= h;
}

// Full-surface rectangle, used wherever a null rectangle means the whole surface.
Rect Whole(const SurfaceImpl* s) { return Rect{0, 0, int32_t(s->Width()), int32_t(s->Height())}; }

// Removes only the first match and does nothing when p is absent.
template <class T>
void Erase(std::vector<T*>& v, T* p) {
  auto it = std::find(v.begin(), v.end(), p);
  if (it != v.end()) v.erase(it);
}

}  // namespace

// Vertices needed for n primitives. Five triangles take 15 vertices as a list but 7 as a strip or
// fan, and a strip of 3 lines takes 4. Unknown types give 0, although CheckDraw rejects them
// before calling this.
uint32_t VertexCount(PrimitiveType type, uint32_t n) {
  switch (type) {
    case PT_POINTLIST:
      return n;
    case PT_LINELIST:
      return n * 2;
    case PT_LINESTRIP:
      return n + 1;
    case PT_TRIANGLELIST:
      return n * 3;
    case PT_TRIANGLESTRIP:
    case PT_TRIANGLEFAN:
      return n + 2;
  }
  return 0;
}

// Masks the position bits of the format word and compares them with FVF_XYZRHW.
bool IsTransformed(uint32_t fvf) { return (fvf & 0xE) == FVF_XYZRHW; }
// Reads the 4-bit field at bit 8 and caps it at 8. A field holding 2 gives 2, and one holding 15
// gives 8.
uint32_t TexCoordCount(uint32_t fvf) { return std::min<uint32_t>((fvf >> 8) & 0xF, 8); }

// ---------------------------------------------------------------------------
// Surfaces

void SurfaceImpl::Allocate(uint32_t w, uint32_t h, Format f) {
  desc.Width = w;
  desc.Height = h;
  desc.Format = f;
  uint32_t bpp = px::BytesPerPixel(f);
  // Each row is padded up to a multiple of 4 bytes. Width 3 at 2 bytes per pixel gives 6, padded
  // to 8; width 5 at 3 bytes gives 15, padded to 16.
  pitch = (w * bpp + 3) & ~3u;
  // The old shadow is freed rather than resized. EnsureShadow reallocates it on the next CPU
  // access, so a surface that is never locked or filled holds no CPU copy.
  data.clear();
  data.shrink_to_fit();
}

// Sizes the shadow to pitch times height, zero-filled, but only when the size differs. Repeated
// calls keep the existing bytes; after Allocate has emptied it, the shadow comes back as zeros.
void SurfaceImpl::EnsureShadow() {
  size_t need = size_t(pitch) * desc.Height;
  if (data.size() != need) data.assign(need, 0);
}

// The back buffer always counts, and so does a texture level whose texture has render-target
// usage. Plain and depth-stencil surfaces never do.
bool SurfaceImpl::IsRenderTarget() const {
  if (kind == SurfaceKind::BackBuffer) return true;
  if (kind == SurfaceKind::Level) return (container->usage & USAGE_RENDERTARGET) != 0;
  return false;
}

HRESULT SurfaceImpl::GetDesc(SurfaceDesc* d) {
  if (!d) return D3DERR_INVALIDCALL;
  *d = desc;
  return D3D_OK;
}

HRESULT SurfaceImpl::LockRect(LockedRect* out, const Rect* rect, uint32_t flags) {
  if (!out || !dev) return D3DERR_INVALIDCALL;
  // The output is cleared before any check, so every failure leaves a null pointer and a zero
  // pitch.
  out->pBits = nullptr;
  out->Pitch = 0;
  // The backend can make locks fail on purpose; this is checked before the surface's own rules.
  if (dev->BackendLockFails()) return D3DERR_INVALIDCALL;
  // Only one lock at a time per surface, and nested locks are refused.
  if (locked) return D3DERR_INVALIDCALL;
  switch (kind) {
    case SurfaceKind::Level:
      // Render-target levels cannot be locked, and neither can default-pool levels unless the
      // texture is dynamic.
      if (container->usage & USAGE_RENDERTARGET) return D3DERR_INVALIDCALL;
      if (container->pool == POOL_DEFAULT && !(container->usage & USAGE_DYNAMIC)) return D3DERR_INVALIDCALL;
      break;
    case SurfaceKind::BackBuffer:
      // The back buffer is lockable only when bit 0 of the present flags was set; see InitImplicit
      // and ResizeImplicit.
      if (!lockable) return D3DERR_INVALIDCALL;
      break;
    case SurfaceKind::DepthStencil:
      // Of the depth formats, only FMT_D16_LOCKABLE can be locked.
      if (desc.Format != FMT_D16_LOCKABLE) return D3DERR_INVALIDCALL;
      break;
    case SurfaceKind::Plain:
      break;
  }
  Rect r = rect ? *rect : Whole(this);
  if (!RectValid(r, desc.Width, desc.Height)) return D3DERR_INVALIDCALL;
  EnsureShadow();
  // Rendering changes the back buffer and depth surface on the backend side, so their shadow is
  // refilled from the backend on every lock.
  if (kind == SurfaceKind::BackBuffer || kind == SurfaceKind::DepthStencil) dev->BackendReadSurface(this);
  // A shadow flagged as living on the device is fetched once and the flag is cleared. The fetches
  // are counted, and from the second one on keepShadow is set.
  if (shadowOnDevice) {
    dev->BackendReadSurface(this);
    shadowOnDevice = false;
    readBacks += 1;
    keepShadow = readBacks >= 2;
  }
  locked = true;
  lockReadOnly = (flags & LOCK_READONLY) != 0;
  lockRect = r;
  out->Pitch = int32_t(pitch);
  // Points at the rectangle's top-left pixel, with the pitch of the whole surface. For left 2, top
  // 3, pitch 256 and 4 bytes per pixel, the offset is 3*256 + 2*4 = 776.
  out->pBits = data.data() + size_t(r.top) * pitch + size_t(r.left) * px::BytesPerPixel(desc.Format);
  return D3D_OK;
}

HRESULT SurfaceImpl::UnlockRect() {
  if (!locked) return D3DERR_INVALIDCALL;
  locked = false;
  // For plain surfaces gpuDirty only ever gets set here, and any lock that could write sets it.
  if (kind == SurfaceKind::Plain) gpuDirty = gpuDirty || !lockReadOnly;
  // A read-only lock changed nothing (the backend is told with an empty
  // rectangle: it may let a texture's shadow go again).
  if (dev && !lockReadOnly) dev->BackendSurfaceUnlocked(this, lockRect);
  else if (dev && kind == SurfaceKind::Level) dev->BackendSurfaceUnlocked(this, Rect{0, 0, 0, 0});
  return D3D_OK;
}

// Keeps exactly one device reference while the resource has outside references. When the count
// drops to zero, the device is returned instead of released, so the caller can release it after a
// possible delete of the resource; otherwise it returns null.
template <class Iface>
DeviceBase* Res<Iface>::SyncDeviceHold() {
  DeviceBase* d = dev;
  bool want = this->RefCount() > 0 && d;
  if (want && !holdsDevice) {
    d->AddRef();
    holdsDevice = true;
  } else if (!want && holdsDevice) {
    holdsDevice = false;
    return d;
  }
  return nullptr;
}

void SurfaceImpl::Touch() {
  // The device reference is collected first and released last, so the device outlives any delete
  // below.
  DeviceBase* releaseDev = SyncDeviceHold();
  switch (kind) {
    case SurfaceKind::Level: {
      // Only a change in liveness reaches the texture, so an outside reference on a level binds
      // its texture once and the level's last release unbinds it once.
      bool alive = Alive();
      if (alive != wasAlive) {
        wasAlive = alive;
        if (alive)
          container->Bind();
        else
          container->Unbind();  // may delete the container and this surface
      }
      break;
    }
    case SurfaceKind::Plain:
      // Plain surfaces belong to no one else, so the last reference deletes them.
      if (!Alive()) delete this;
      break;
    case SurfaceKind::BackBuffer:
    case SurfaceKind::DepthStencil:
      // The device owns its back buffer and depth surface until TearDown marks them orphaned.
      // Before that, dropping the last outside reference leaves them alive.
      if (!Alive() && orphan) delete this;
      break;
  }
  if (releaseDev) releaseDev->Release();
}

SurfaceImpl::~SurfaceImpl() {
  // Only plain surfaces are listed on the device, so only they unregister. Levels reach here with
  // dev cleared by their texture.
  if (dev) {
    dev->BackendDestroySurface(this);
    if (kind == SurfaceKind::Plain) dev->Unregister(this);
  }
}

// ---------------------------------------------------------------------------
// Textures

HRESULT TextureImpl::GetLevelDesc(uint32_t level, SurfaceDesc* d) {
  // Reports the level's own size, which Allocate halved from the top level.
  if (level >= levels.size() || !d) return D3DERR_INVALIDCALL;
  *d = levels[level]->desc;
  return D3D_OK;
}

HRESULT TextureImpl::GetSurfaceLevel(uint32_t level, Surface** out) {
  // The output is cleared first so that an invalid level leaves null behind.
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (level >= levels.size()) return D3DERR_INVALIDCALL;
  // HandOut runs before the pointer is stored, as in GetBackBuffer and GetRenderTarget.
  levels[level]->HandOut();
  *out = levels[level];
  return D3D_OK;
}

// All the level-locking rules live in SurfaceImpl::LockRect; here only the level index is checked.
HRESULT TextureImpl::LockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags) {
  if (level >= levels.size()) return D3DERR_INVALIDCALL;
  return levels[level]->LockRect(locked, rect, flags);
}

HRESULT TextureImpl::UnlockRect(uint32_t level) {
  if (level >= levels.size()) return D3DERR_INVALIDCALL;
  return levels[level]->UnlockRect();
}

// Same pattern as SurfaceImpl::Touch: the device reference is taken before a possible delete and
// released after it.
void TextureImpl::Touch() {
  DeviceBase* releaseDev = SyncDeviceHold();
  if (!Alive()) delete this;
  if (releaseDev) releaseDev->Release();
}

TextureImpl::~TextureImpl() {
  // The backend texture goes first; the levels then skip their own backend call because their dev
  // is cleared.
  if (dev) dev->BackendDestroyTexture(this);
  for (SurfaceImpl* s : levels) {
    s->dev = nullptr;  // levels are not registered; the texture's GL object is gone already
    delete s;
  }
  // Unregistering comes last, after the levels are gone, so the live-resource count drops once per
  // texture.
  if (dev) dev->Unregister(this);
}

// ---------------------------------------------------------------------------
// Buffers

template <class I>
HRESULT BufferImpl<I>::Lock(uint32_t offset, uint32_t size, void** out, uint32_t flags) {
  // The output is cleared first so that every failing path returns null.
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (!this->dev) return D3DERR_INVALIDCALL;
  if (this->dev->BackendLockFails()) return D3DERR_INVALIDCALL;
  // Sixty-four-bit arithmetic keeps offset plus size from wrapping. With a 100-byte buffer, offset
  // 40 and size 0 locks the 60 bytes to the end; offset 100 and size 0 locks nothing, pointing at
  // the end; offset 90 and size 20 is refused.
  uint64_t len = core.data.size();
  if (offset > len) return D3DERR_INVALIDCALL;
  uint64_t n = size ? size : len - offset;
  if (uint64_t(offset) + n > len) return D3DERR_INVALIDCALL;
  // Locks nest. The dirty range is the union of every writing lock since the last flush, and
  // read-only or empty locks do not widen it.
  ++core.lockCount;
  if (!(flags & LOCK_READONLY) && n > 0) {
    core.dirtyBegin = std::min<uint32_t>(core.dirtyBegin, offset);
    core.dirtyEnd = std::max<uint32_t>(core.dirtyEnd, uint32_t(offset + n));
  }
  *out = core.data.data() + offset;
  return D3D_OK;
}

template <class I>
HRESULT BufferImpl<I>::Unlock() {
  // Unlocking without a matching lock fails and changes nothing.
  if (core.lockCount == 0) return D3DERR_INVALIDCALL;
  // Only the last unlock flushes, and only when some writing lock marked bytes.
  if (--core.lockCount == 0 && core.dirtyBegin < core.dirtyEnd) {
    // The cached largest index no longer holds, so the next indexed draw scans the buffer again.
    core.maxValid = false;
    if (this->dev) this->dev->BackendBufferUnlocked(&core, core.dirtyBegin, core.dirtyEnd);
    // UINT32_MAX and 0 mark an empty range, so the next lock's min and max start fresh.
    core.dirtyBegin = UINT32_MAX;
    core.dirtyEnd = 0;
  }
  return D3D_OK;
}

template <class I>
void BufferImpl<I>::Touch() {
  // Same release order as the surface and texture Touch.
  DeviceBase* releaseDev = this->SyncDeviceHold();
  if (!this->Alive()) delete this;
  if (releaseDev) releaseDev->Release();
}

template <class I>
BufferImpl<I>::~BufferImpl() {
  // A buffer detached by TearDown has no dev and skips both calls.
  if (this->dev) {
    this->dev->BackendDestroyBuffer(&core);
    this->dev->Unregister(this);
  }
}

// Explicit instantiations, so that these template member definitions exist for both buffer
// interfaces.
template class BufferImpl<VertexBuffer>;
template class BufferImpl<IndexBuffer>;

// ---------------------------------------------------------------------------
// CPU helpers

void CpuFill(SurfaceImpl* s, const Rect& r, uint32_t argb) {
  // Writes straight into the shadow without checking the rectangle, so callers must pass one
  // inside the surface. The colour is converted to the surface format once, the first row is built
  // pixel by pixel, and later rows are copied from it.
  s->EnsureShadow();
  const uint32_t bpp = px::BytesPerPixel(s->desc.Format);
  if (!bpp) return;
  uint8_t pix[4];
  px::FromArgb(s->desc.Format, argb, pix);
  const size_t rowBytes = size_t(r.right - r.left) * bpp;
  uint8_t* first = s->data.data() + size_t(r.top) * s->pitch + size_t(r.left) * bpp;
  for (int32_t x = r.left; x < r.right; ++x) std::memcpy(first + size_t(x - r.left) * bpp, pix, bpp);
  for (int32_t y = r.top + 1; y < r.bottom; ++y)
    std::memcpy(s->data.data() + size_t(y) * s->pitch + size_t(r.left) * bpp, first, rowBytes);
}

void CpuFillDepth(SurfaceImpl* s, const Rect& r, float z, uint8_t stencil, bool depth, bool stencilToo) {
  s->EnsureShadow();
  const Format f = s->desc.Format;
  const uint32_t bpp = px::BytesPerPixel(f);
  // Also returns on empty rectangles and on formats wider than 4 bytes, because the packed pixel
  // buffer holds 4.
  if (!bpp || bpp > 4 || r.left >= r.right || r.top >= r.bottom) return;
  // The stencil a pixel keeps, where its format has one.
  const bool keepsStencil = !stencilToo && (f == FMT_D24S8 || f == FMT_D24X4S4 || f == FMT_D15S1);
  // Formats for which one packed value can be copied everywhere; any other format takes the
  // per-pixel path.
  const bool known = f == FMT_D16 || f == FMT_D16_LOCKABLE || f == FMT_D15S1 || f == FMT_D32 || f == FMT_D24S8 ||
                     f == FMT_D24X8 || f == FMT_D24X4S4;
  const size_t rowBytes = size_t(r.right - r.left) * bpp;
  auto rowAt = [&](int32_t y) { return s->data.data() + size_t(y) * s->pitch + size_t(r.left) * bpp; };
  // Clearing a D24S8 surface's depth without its stencil sets keepsStencil, so the per-pixel path
  // runs; clearing D16 depth takes this fast path.
  if (depth && known && !keepsStencil) {
    // One value everywhere: packed once, copied along the first row, then
    // row by row.
    uint8_t pix[4] = {};
    px::PackDepth(f, z, stencil, pix);
    uint8_t* first = rowAt(r.top);
    for (size_t k = 0; k < rowBytes; k += bpp) std::memcpy(first + k, pix, bpp);
    for (int32_t y = r.top + 1; y < r.bottom; ++y) std::memcpy(rowAt(y), first, rowBytes);
    return;
  }
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint8_t* row = rowAt(y);
    for (int32_t x = r.left; x < r.right; ++x, row += bpp) {
      // Without a depth write, each pixel's current depth is unpacked and packed back unchanged.
      float zz = depth ? z : px::UnpackDepth(f, row);
      // The stencil kept is the first byte for 4-byte formats and the low bit of the first byte
      // for smaller ones.
      uint8_t st = stencilToo ? stencil : (bpp == 4 ? row[0] : uint8_t(row[0] & 1));
      px::PackDepth(f, zz, st, row);
    }
  }
}

// Scales a source rectangle of one surface into a destination rectangle, converting through 32-bit
// ARGB. Neither rectangle is checked here; StretchRect validates them before the backend calls
// this.
void CpuStretch(SurfaceImpl* src, const Rect& sr, SurfaceImpl* dst, const Rect& dr, TexFilter filter) {
  src->EnsureShadow();
  dst->EnsureShadow();
  const Format sf = src->desc.Format, df = dst->desc.Format;
  const uint32_t sb = px::BytesPerPixel(sf), db = px::BytesPerPixel(df);
  const int32_t sw = sr.right - sr.left, sh = sr.bottom - sr.top;
  const int32_t dw = dr.right - dr.left, dh = dr.bottom - dr.top;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || !sb || !db) return;
  auto texel = [&](int32_t x, int32_t y) {
    x = std::clamp(x, sr.left, sr.right - 1);
    y = std::clamp(y, sr.top, sr.bottom - 1);
    return px::ToArgb(sf, src->data.data() + size_t(y) * src->pitch + size_t(x) * sb);
  };
  // Copy through a temporary so that a source and destination in the same
  // surface cannot disturb each other.
  std::vector<uint32_t> out(size_t(dw) * dh);
  // Linear filtering runs only when the size changes, since a same-size linear copy would give the
  // same texels as a point copy.
  const bool linear = filter == TEXF_LINEAR && (sw != dw || sh != dh);
  if (!linear) {
    // The nearest texel of each column and row, found once.
    std::vector<int32_t> cols(size_t(dw), 0);
    // Picks the source column under each destination pixel's centre: sr.left + floor((2x + 1) * sw
    // / (2 * dw)). With sw 4 and dw 2, x 0 and 1 give columns 1 and 3; with sw 2 and dw 4, columns
    // 0, 0, 1, 1.
    for (int32_t x = 0; x < dw; ++x) cols[size_t(x)] = sr.left + int32_t((int64_t(x) * sw * 2 + sw) / (int64_t(dw) * 2));
    // 32-bit colour to 32-bit colour needs no conversion (only the unused
    // byte of the X format reads as opaque).
    const bool raw = sb == 4 && (sf == FMT_A8R8G8B8 || sf == FMT_X8R8G8B8);
    // For X8R8G8B8 sources the alpha byte is forced to 0xFF; A8R8G8B8 keeps its own alpha.
    const uint32_t opaque = sf == FMT_X8R8G8B8 ? 0xFF000000u : 0u;
    for (int32_t y = 0; y < dh; ++y) {
      const int32_t sy = sr.top + int32_t((int64_t(y) * sh * 2 + sh) / (int64_t(dh) * 2));
      const uint8_t* srow = src->data.data() + size_t(sy) * src->pitch;
      uint32_t* orow = &out[size_t(y) * dw];
      // When widths match, cols[x] is sr.left + x, so the whole row copies at once.
      if (raw && sw == dw) {
        std::memcpy(orow, srow + size_t(sr.left) * 4, size_t(dw) * 4);
        if (opaque)
          for (int32_t x = 0; x < dw; ++x) orow[x] |= opaque;
      } else if (raw) {
        for (int32_t x = 0; x < dw; ++x) {
          uint32_t v;
          std::memcpy(&v, srow + size_t(cols[size_t(x)]) * 4, 4);
          orow[x] = v | opaque;
        }
      } else {
        for (int32_t x = 0; x < dw; ++x) orow[x] = px::ToArgb(sf, srow + size_t(cols[size_t(x)]) * sb);
      }
    }
  } else {
    for (int32_t y = 0; y < dh; ++y) {
      for (int32_t x = 0; x < dw; ++x) {
        // Centre-aligned sampling. With sw 2 and dw 4, x 0 gives fx -0.25, so x0 is -1 and the
        // weight is 0.75; texel clamps -1 to column 0, and both taps land on the source edge.
        double fx = sr.left + (x + 0.5) * sw / dw - 0.5;
        double fy = sr.top + (y + 0.5) * sh / dh - 0.5;
        int32_t x0 = int32_t(std::floor(fx)), y0 = int32_t(std::floor(fy));
        double ax = fx - x0, ay = fy - y0;
        uint32_t c00 = texel(x0, y0), c10 = texel(x0 + 1, y0), c01 = texel(x0, y0 + 1), c11 = texel(x0 + 1, y0 + 1);
        uint32_t c = 0;
        // Each of the four 8-bit channels is blended separately and rounded to the nearest
        // integer.
        for (int sh8 = 0; sh8 < 32; sh8 += 8) {
          double v = ((c00 >> sh8) & 255) * (1 - ax) * (1 - ay) + ((c10 >> sh8) & 255) * ax * (1 - ay) +
                     ((c01 >> sh8) & 255) * (1 - ax) * ay + ((c11 >> sh8) & 255) * ax * ay;
          c |= uint32_t(std::lround(v)) << sh8;
        }
        out[size_t(y) * dw + x] = c;
      }
    }
  }
  // Converts each finished row into the destination format; the temporary buffer means overlapping
  // source rows were all read before any write.
  for (int32_t y = 0; y < dh; ++y) {
    uint8_t* row = dst->data.data() + size_t(dr.top + y) * dst->pitch + size_t(dr.left) * db;
    px::RowFromArgb(df, &out[size_t(y) * dw], row, uint32_t(dw));
  }
}

// ---------------------------------------------------------------------------
// Device

DeviceBase::DeviceBase(Direct3DBase* d3d, DevType type, const PresentParameters& pp, app::Window* window,
                       bool nullBackend)
    : d3d_(d3d), window_(window), pp_(pp), recording_(nullBackend), devType_(type) {
  // The factory stays referenced for the device's whole life; its Release is the last step of the
  // destructor.
  d3d_->AddRef();
  // Only null-backend devices are counted in the control block.
  if (recording_) ++Null().liveDevices;
}

DeviceBase::~DeviceBase() {
  if (!tornDown_) TearDown();  // backends call it earlier, while their hooks still work
  if (recording_) --Null().liveDevices;
  d3d_->Release();
}

HRESULT DeviceBase::InitImplicit() {
  // The back buffer is always made. If a backend call fails below, the surfaces already made stay
  // in back_ and depth_, where TearDown finds them.
  back_ = new SurfaceImpl();
  back_->dev = this;
  back_->kind = SurfaceKind::BackBuffer;
  back_->desc = SurfaceDesc{pp_.BackBufferFormat, RTYPE_SURFACE, USAGE_RENDERTARGET, POOL_DEFAULT, 0, 0, 0, 0};
  back_->Allocate(pp_.BackBufferWidth, pp_.BackBufferHeight, pp_.BackBufferFormat);
  // Bit 0 of the present flags decides whether LockRect accepts the back buffer.
  back_->lockable = (pp_.Flags & 1) != 0;
  back_->StartUnreferenced();
  HRESULT h = BackendCreateSurface(back_);
  if (Failed(h)) return h;
  if (pp_.EnableAutoDepthStencil) {
    depth_ = new SurfaceImpl();
    depth_->dev = this;
    depth_->kind = SurfaceKind::DepthStencil;
    depth_->desc =
        SurfaceDesc{pp_.AutoDepthStencilFormat, RTYPE_SURFACE, USAGE_DEPTHSTENCIL, POOL_DEFAULT, 0, 0, 0, 0};
    depth_->Allocate(pp_.BackBufferWidth, pp_.BackBufferHeight, pp_.AutoDepthStencilFormat);
    depth_->StartUnreferenced();
    h = BackendCreateSurface(depth_);
    if (Failed(h)) return h;
  }
  // Defaults come first, and then BindTarget sets the viewport and scissor to the back buffer's
  // full size.
  SetDefaults();
  BindTarget(back_);
  return D3D_OK;
}

void DeviceBase::TearDown() {
  // TearDown can be reached from a backend and again from the destructor; the flag makes the
  // second call a no-op.
  if (tornDown_) return;
  tornDown_ = true;
  // Bindings are dropped first, so the Unbind calls run while the resources still point at this
  // device.
  UnbindAll();
  for (SurfaceImpl** sp : {&back_, &depth_}) {
    SurfaceImpl* s = *sp;
    if (!s) continue;
    *sp = nullptr;
    // A surface still referenced from outside loses its backend object and is marked orphaned; its
    // own Touch deletes it after the last release. An unreferenced one is deleted at once.
    if (s->Alive()) {
      BackendDestroySurface(s);
      s->dev = nullptr;
      s->orphan = true;
    } else {
      delete s;
    }
  }
  // Anything still registered here has lost its last reference to the device
  // without being released (cannot happen through the public rules, which
  // keep the device alive); detach it so that it never reaches a dead device.
  for (TextureImpl* t : std::vector<TextureImpl*>(textures_)) {
    BackendDestroyTexture(t);
    Unregister(t);
    t->dev = nullptr;
  }
  for (SurfaceImpl* s : std::vector<SurfaceImpl*>(plains_)) {
    BackendDestroySurface(s);
    Unregister(s);
    s->dev = nullptr;
  }
  for (auto* b : std::vector<VertexBufferImpl*>(vbs_)) {
    BackendDestroyBuffer(&b->core);
    Unregister(b);
    b->dev = nullptr;
  }
  for (auto* b : std::vector<IndexBufferImpl*>(ibs_)) {
    BackendDestroyBuffer(&b->core);
    Unregister(b);
    b->dev = nullptr;
  }
}

// Every live resource is listed by kind; the null backend's control block
// counts them for tests.
template <class T>
void DeviceBase::Track(std::vector<T*>& list, T* r) {
  // Track and Untrack keep each list and the null backend's live count in step; every Register has
  // its Unregister in a destructor or in TearDown.
  list.push_back(r);
  if (recording_) ++Null().liveResources;
}
template <class T>
void DeviceBase::Untrack(std::vector<T*>& list, T* r) {
  Erase(list, r);
  if (recording_) --Null().liveResources;
}
void DeviceBase::Register(TextureImpl* r) { Track(textures_, r); }
void DeviceBase::Register(SurfaceImpl* r) { Track(plains_, r); }
void DeviceBase::Register(VertexBufferImpl* r) { Track(vbs_, r); }
void DeviceBase::Register(IndexBufferImpl* r) { Track(ibs_, r); }
void DeviceBase::Unregister(TextureImpl* r) { Untrack(textures_, r); }
void DeviceBase::Unregister(SurfaceImpl* r) { Untrack(plains_, r); }
void DeviceBase::Unregister(VertexBufferImpl* r) { Untrack(vbs_, r); }
void DeviceBase::Unregister(IndexBufferImpl* r) { Untrack(ibs_, r); }

// Returns the appended record so that a caller can add arguments or vertex bytes to it. The result
// is null whenever recording is off, so every caller checks it.
NullCall* DeviceBase::RecCall(const char* name, std::initializer_list<uint64_t> args) {
  if (!recording_ || !Null().recordCalls) return nullptr;
  Null().calls.push_back(NullCall{name, std::vector<uint64_t>(args), {}});
  return &Null().calls.back();
}
// Recording without keeping the record.
void DeviceBase::Rec(const char* name, std::initializer_list<uint64_t> args) { RecCall(name, args); }

void DeviceBase::SetDefaults() {
  DeviceState& s = st_;
  // Every state is zeroed first, so any state not named below starts at 0.
  s.rs.fill(0);
  // Depth testing starts on only when the device has an automatic depth surface.
  s.rs[RS_ZENABLE] = pp_.EnableAutoDepthStencil ? 1 : 0;
  s.rs[RS_FILLMODE] = 3;
  s.rs[RS_SHADEMODE] = 2;
  s.rs[RS_ZWRITEENABLE] = 1;
  s.rs[RS_SRCBLEND] = BLEND_ONE;
  s.rs[RS_DESTBLEND] = BLEND_ZERO;
  s.rs[RS_CULLMODE] = CULL_CCW;
  s.rs[RS_ZFUNC] = CMP_LESSEQUAL;
  s.rs[RS_ALPHAFUNC] = CMP_ALWAYS;
  s.rs[RS_FOGEND] = FloatBits(1.0f);
  s.rs[RS_FOGDENSITY] = FloatBits(1.0f);
  s.rs[RS_TEXTUREFACTOR] = 0xFFFFFFFFu;
  s.rs[RS_LIGHTING] = 1;
  s.rs[RS_COLORVERTEX] = 1;
  s.rs[RS_LOCALVIEWER] = 1;
  s.rs[RS_DIFFUSEMATERIALSOURCE] = MCS_COLOR1;
  s.rs[RS_SPECULARMATERIALSOURCE] = MCS_COLOR2;
  s.rs[RS_AMBIENTMATERIALSOURCE] = MCS_MATERIAL;
  s.rs[RS_EMISSIVEMATERIALSOURCE] = MCS_MATERIAL;
  s.rs[RS_COLORWRITEENABLE] = 0xF;
  s.rs[RS_BLENDOP] = BLENDOP_ADD;
  s.rs[RS_SRCBLENDALPHA] = BLEND_ONE;
  s.rs[RS_DESTBLENDALPHA] = BLEND_ZERO;
  s.rs[RS_BLENDOPALPHA] = BLENDOP_ADD;
  for (auto& smp : s.samp) {
    smp.fill(0);
    smp[SAMP_ADDRESSU] = smp[SAMP_ADDRESSV] = smp[SAMP_ADDRESSW] = TADDRESS_WRAP;
    smp[SAMP_MAGFILTER] = smp[SAMP_MINFILTER] = TEXF_POINT;
    smp[SAMP_MIPFILTER] = TEXF_NONE;
  }
  // Stage 0 modulates the texture with the current colour and selects the texture alpha; the other
  // stages start disabled. Stage i reads texture coordinate set i.
  for (int i = 0; i < kStages; ++i) {
    auto& t = s.tss[i];
    t.fill(0);
    t[TSS_COLOROP] = i == 0 ? TOP_MODULATE : TOP_DISABLE;
    t[TSS_ALPHAOP] = i == 0 ? TOP_SELECTARG1 : TOP_DISABLE;
    t[TSS_COLORARG1] = t[TSS_ALPHAARG1] = TA_TEXTURE;
    t[TSS_COLORARG2] = t[TSS_ALPHAARG2] = TA_CURRENT;
    t[TSS_COLORARG0] = t[TSS_ALPHAARG0] = t[TSS_RESULTARG] = TA_CURRENT;
    t[TSS_TEXCOORDINDEX] = uint32_t(i);
  }
  s.world = s.view = s.proj = Identity();
  for (auto& m : s.texTransform) m = Identity();
  // Every light slot holds a white directional light along +z, but none is marked set or enabled.
  for (auto& l : s.lights) {
    l = Light{};
    l.Type = LIGHT_DIRECTIONAL;
    l.Diffuse = ColorValue{1, 1, 1, 0};
    l.Direction = Vector3{0, 0, 1};
  }
  s.lightSet.fill(false);
  s.lightOn.fill(false);
  s.material = Material{};
  s.fvf = 0;
  // Everything is marked dirty, so the backend resends the full state after a reset.
  dirty_ = kDirtyAll;
}

template <class T>
void DeviceBase::Rebind(T*& slot, T* v) {
  // Binding the same value is a no-op, so no Bind/Unbind pair runs for nothing.
  if (slot == v) return;
  T* old = slot;
  slot = v;
  // The new value is bound before the old one is unbound, and the old Unbind runs last because it
  // may free the old resource.
  if (v) v->Bind();
  if (old) old->Unbind();
}

void DeviceBase::BindTexture(int stage, TextureImpl* t) { Rebind(tex_[stage], t); }

// Binding a target always resets viewport and scissor to its full size: a 256x128 target gives
// viewport 0,0,256,128 with depth 0 to 1, and scissor {0,0,256,128}.
void DeviceBase::BindTarget(SurfaceImpl* s) {
  Rebind(rt_, s);
  st_.viewport = Viewport{0, 0, s->Width(), s->Height(), 0.0f, 1.0f};
  st_.scissor = Rect{0, 0, int32_t(s->Width()), int32_t(s->Height())};
  dirty_ |= kDirtyTarget | kDirtyViewport;
}

void DeviceBase::UnbindAll() {
  // The casts pick the template's T for each slot.
  for (int i = 0; i < kStages; ++i) Rebind(tex_[i], static_cast<TextureImpl*>(nullptr));
  Rebind(vb_, static_cast<VertexBufferImpl*>(nullptr));
  Rebind(ib_, static_cast<IndexBufferImpl*>(nullptr));
  Rebind(rt_, static_cast<SurfaceImpl*>(nullptr));
  dirty_ = kDirtyAll;
}

// Reset is refused while any default-pool object has outside references. This covers the implicit
// surfaces and the levels of default-pool textures even when the texture itself is unreferenced.
bool DeviceBase::DefaultPoolHeld() const {
  if (back_ && back_->RefCount() > 0) return true;
  if (depth_ && depth_->RefCount() > 0) return true;
  for (TextureImpl* t : textures_) {
    if (t->pool != POOL_DEFAULT) continue;
    if (t->RefCount() > 0) return true;
    for (SurfaceImpl* s : t->levels)
      if (s->RefCount() > 0) return true;
  }
  for (SurfaceImpl* s : plains_)
    if (s->desc.Pool == POOL_DEFAULT && s->RefCount() > 0) return true;
  for (auto* b : vbs_)
    if (b->core.pool == POOL_DEFAULT && b->RefCount() > 0) return true;
  for (auto* b : ibs_)
    if (b->core.pool == POOL_DEFAULT && b->RefCount() > 0) return true;
  return false;
}

// The factory's capabilities, with only the device type changed.
Caps DeviceBase::DeviceCaps() const {
  Caps c = d3d_->AdapterCaps();
  c.DeviceType = devType_;
  return c;
}

HRESULT DeviceBase::TestCooperativeLevel() {
  Rec("TestCooperativeLevel", {});
  // Recorded before the backend answers, so the call is logged whatever it returns.
  return BackendCooperativeLevel();
}

void DeviceBase::ResizeImplicit(const PresentParameters& p) {
  // The back buffer is reallocated in place, so surface pointers already handed out stay valid. No
  // backend object is made here; Reset calls BackendApplyPresent afterwards.
  back_->Allocate(p.BackBufferWidth, p.BackBufferHeight, p.BackBufferFormat);
  back_->lockable = (p.Flags & 1) != 0;
  // A depth surface is made when newly requested, resized when it exists, and deleted when no
  // longer requested.
  if (p.EnableAutoDepthStencil) {
    if (!depth_) {
      depth_ = new SurfaceImpl();
      depth_->dev = this;
      depth_->kind = SurfaceKind::DepthStencil;
      depth_->desc = SurfaceDesc{p.AutoDepthStencilFormat, RTYPE_SURFACE, USAGE_DEPTHSTENCIL, POOL_DEFAULT, 0, 0, 0, 0};
      depth_->StartUnreferenced();
    }
    depth_->Allocate(p.BackBufferWidth, p.BackBufferHeight, p.AutoDepthStencilFormat);
  } else if (depth_) {
    SurfaceImpl* d = depth_;
    depth_ = nullptr;
    delete d;
  }
}

HRESULT DeviceBase::Reset(PresentParameters* params) {
  // Recorded before any check, so failing resets also show up in the log.
  if (params)
    Rec("Reset", {params->BackBufferWidth, params->BackBufferHeight, params->BackBufferFormat,
                  params->Windowed ? 1u : 0u, params->EnableAutoDepthStencil ? 1u : 0u,
                  params->AutoDepthStencilFormat, params->FullScreenRefreshRateInHz, params->PresentationInterval});
  else
    Rec("Reset", {});
  if (!params) return D3DERR_INVALIDCALL;
  HRESULT h = BackendBeforeReset();
  if (Failed(h)) return h;
  // Held default-pool objects block the reset before the parameters are even checked.
  if (DefaultPoolHeld()) return D3DERR_INVALIDCALL;
  // The parameters are completed on a copy, so a failing check leaves the caller's struct and the
  // device as they were.
  PresentParameters p = *params;
  // window_ is passed as the fallback, and CompletePresent still prefers the parameters' own
  // DeviceWindow.
  h = d3d_->CompletePresent(p, window_ ? window_ : p.DeviceWindow);
  if (Failed(h)) return h;
  // A reset ends any open scene and drops every binding before the surfaces change size.
  inScene_ = false;
  UnbindAll();
  ResizeImplicit(p);
  pp_ = p;
  h = BackendApplyPresent(p);
  if (Failed(h)) return h;
  *params = p;
  SetDefaults();
  BindTarget(back_);
  BackendAfterReset();
  return D3D_OK;
}

HRESULT DeviceBase::Present() {
  Rec("Present", {});
  HRESULT c = BackendCooperativeLevel();
  // Both the lost and the not-reset state are reported to the caller as lost, and nothing is
  // presented.
  if (c == D3DERR_DEVICELOST || c == D3DERR_DEVICENOTRESET) return D3DERR_DEVICELOST;
  return BackendPresent();
}

HRESULT DeviceBase::GetDeviceCaps(Caps* caps) {
  Rec("GetDeviceCaps", {});
  if (!caps) return D3DERR_INVALIDCALL;
  *caps = DeviceCaps();
  return D3D_OK;
}

uint32_t DeviceBase::GetAvailableTextureMem() {
  Rec("GetAvailableTextureMem", {});
  return d3d_->TextureMemory();
}

HRESULT DeviceBase::GetBackBuffer(uint32_t swapChain, uint32_t index, Surface** out) {
  Rec("GetBackBuffer", {swapChain, index});
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // Only swap chain 0, back buffer 0 exists.
  if (swapChain != 0 || index != 0 || !back_) return D3DERR_INVALIDCALL;
  back_->HandOut();
  *out = back_;
  return D3D_OK;
}

HRESULT DeviceBase::GetDepthStencilSurface(Surface** out) {
  Rec("GetDepthStencilSurface", {});
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // A device without an automatic depth surface reports not-found rather than an invalid call.
  if (!depth_) return D3DERR_NOTFOUND;
  depth_->HandOut();
  *out = depth_;
  return D3D_OK;
}

HRESULT DeviceBase::GetRenderTarget(uint32_t index, Surface** out) {
  Rec("GetRenderTarget", {index});
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (index != 0) return D3DERR_INVALIDCALL;
  if (!rt_) return D3DERR_NOTFOUND;
  rt_->HandOut();
  *out = rt_;
  return D3D_OK;
}

HRESULT DeviceBase::SetRenderTarget(uint32_t index, Surface* surface) {
  Rec("SetRenderTarget", {index, P(surface)});
  if (index != 0 || !surface) return D3DERR_INVALIDCALL;
  auto* s = static_cast<SurfaceImpl*>(surface);
  // The surface must come from this device and be a render target (the back buffer or a
  // render-target level). BindTarget then resets viewport and scissor.
  if (s->dev != this || !s->IsRenderTarget()) return D3DERR_INVALIDCALL;
  BindTarget(s);
  return D3D_OK;
}

HRESULT DeviceBase::CreateTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, Format format, Pool pool,
                                  Texture** out) {
  Rec("CreateTexture", {w, h, levels, usage, format, pool});
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // Zero sizes and pools past POOL_SCRATCH are refused before the capabilities are read.
  if (w == 0 || h == 0 || pool > POOL_SCRATCH) return D3DERR_INVALIDCALL;
  const Caps caps = DeviceCaps();
  if (w > caps.MaxTextureWidth || h > caps.MaxTextureHeight) return D3DERR_INVALIDCALL;
  if ((caps.TextureCaps & PTEXTURECAPS_SQUAREONLY) && w != h) return D3DERR_INVALIDCALL;
  // Non-power-of-two sizes pass only with the conditional capability and exactly one level. With
  // both capabilities set, 100x100 passes with levels 1 and fails with levels 0.
  if ((caps.TextureCaps & PTEXTURECAPS_POW2) && (!Pow2(w) || !Pow2(h)) &&
      !((caps.TextureCaps & PTEXTURECAPS_NONPOW2CONDITIONAL) && levels == 1))
    return D3DERR_INVALIDCALL;
  // Depth-stencil textures are never made; render targets must be in the default pool, and dynamic
  // textures cannot be managed.
  if (usage & USAGE_DEPTHSTENCIL) return D3DERR_INVALIDCALL;
  if ((usage & USAGE_RENDERTARGET) && pool != POOL_DEFAULT) return D3DERR_INVALIDCALL;
  if ((usage & USAGE_DYNAMIC) && pool == POOL_MANAGED) return D3DERR_INVALIDCALL;
  if (!px::IsTextureFormat(format) || !d3d_->TextureFormatOk(format, usage)) return D3DERR_INVALIDCALL;
  if ((usage & USAGE_RENDERTARGET) && !px::IsRenderTargetFormat(format)) return D3DERR_INVALIDCALL;
  const uint32_t full = px::FullMipCount(w, h);
  // Levels 0 asks for the full chain; an explicit count above the full chain is refused.
  if (levels == 0) levels = full;
  if (levels > full) return D3DERR_INVALIDCALL;
  // The backend can inject a failure here, before anything has been allocated.
  HRESULT fail = BackendCreateFailure(true);
  if (Failed(fail)) return fail;

  auto* t = new TextureImpl();
  t->dev = this;
  t->width = w;
  t->height = h;
  t->usage = usage;
  t->format = format;
  t->pool = pool;
  for (uint32_t i = 0; i < levels; ++i) {
    auto* s = new SurfaceImpl();
    s->dev = this;
    s->kind = SurfaceKind::Level;
    s->container = t;
    s->level = i;
    s->desc = SurfaceDesc{format, RTYPE_SURFACE, usage, pool, 0, 0, 0, 0};
    // Each level halves the size, never below 1. A 256x64 texture's level 7 is 2x1.
    s->Allocate(std::max(1u, w >> i), std::max(1u, h >> i), format);
    s->StartUnreferenced();
    // bytes is the sum of each level's padded row size times its height.
    t->bytes += s->pitch * s->desc.Height;
    t->levels.push_back(s);
  }
  // Registered before the backend call, since the destructor reached through Release unregisters
  // it.
  Register(t);
  HRESULT hr = BackendCreateTexture(t);
  if (Failed(hr)) {
    t->Release();
    return hr;
  }
  t->Touch();  // takes the device reference of a held resource
  *out = t;
  return D3D_OK;
}

// The shared part of making a vertex or an index buffer.
template <class Impl, class Iface>
HRESULT DeviceBase::MakeBuffer(const BufferDesc& desc, bool index, Iface** out) {
  // Dynamic buffers cannot be managed, as with textures.
  if ((desc.Usage & USAGE_DYNAMIC) && desc.Pool == POOL_MANAGED) return D3DERR_INVALIDCALL;
  // Larger than the whole of video memory: the hardware would refuse it too.
  if (desc.Size > d3d_->TextureMemory()) return D3DERR_OUTOFVIDEOMEMORY;
  HRESULT fail = BackendCreateFailure(false);
  if (Failed(fail)) return fail;
  auto* b = new Impl();
  b->dev = this;
  b->desc = desc;
  // The CPU copy starts as desc.Size zero bytes, and locks and draws check against its size.
  b->core.data.assign(desc.Size, 0);
  b->core.usage = desc.Usage;
  b->core.pool = desc.Pool;
  Register(b);
  HRESULT hr = BackendCreateBuffer(&b->core, index);
  if (Failed(hr)) {
    b->Release();
    return hr;
  }
  b->Touch();
  *out = b;
  return D3D_OK;
}

HRESULT DeviceBase::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                                       VertexBuffer** out) {
  Rec("CreateVertexBuffer", {length, usage, fvf, pool});
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // Pools past POOL_SYSTEMMEM are refused for buffers.
  if (length == 0 || pool > POOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
  // With a vertex format given, the buffer must hold at least one vertex of that format.
  if (fvf && length < FvfStride(fvf)) return D3DERR_INVALIDCALL;
  return MakeBuffer<VertexBufferImpl>(BufferDesc{FMT_VERTEXDATA, RTYPE_VERTEXBUFFER, usage, pool, length, fvf},
                                      false, out);
}

HRESULT DeviceBase::CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool,
                                      IndexBuffer** out) {
  Rec("CreateIndexBuffer", {length, usage, format, pool});
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (length == 0 || pool > POOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
  // Only 16-bit and 32-bit index formats are taken; DrawIndexedPrimitive reads 4 bytes per index
  // for FMT_INDEX32 and 2 otherwise.
  if (format != FMT_INDEX16 && format != FMT_INDEX32) return D3DERR_INVALIDCALL;
  return MakeBuffer<IndexBufferImpl>(BufferDesc{format, RTYPE_INDEXBUFFER, usage, pool, length, 0}, true, out);
}

HRESULT DeviceBase::CreateOffscreenPlainSurface(uint32_t w, uint32_t h, Format format, Pool pool, Surface** out) {
  Rec("CreateOffscreenPlainSurface", {w, h, format, pool});
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // Managed plain surfaces are refused.
  if (w == 0 || h == 0 || pool == POOL_MANAGED || pool > POOL_SCRATCH) return D3DERR_INVALIDCALL;
  if (!px::IsTextureFormat(format)) return D3DERR_INVALIDCALL;
  const Caps caps = DeviceCaps();
  // The size limit is the larger of the texture maximum and 16384.
  if (w > std::max(caps.MaxTextureWidth, 16384u) || h > std::max(caps.MaxTextureHeight, 16384u))
    return D3DERR_INVALIDCALL;
  HRESULT fail = BackendCreateFailure(true);
  if (Failed(fail)) return fail;
  auto* s = new SurfaceImpl();
  s->dev = this;
  s->kind = SurfaceKind::Plain;
  // Usage is 0, so IsRenderTarget is false for plain surfaces and they can only be StretchRect
  // destinations from other plain surfaces.
  s->desc = SurfaceDesc{format, RTYPE_SURFACE, 0, pool, 0, 0, 0, 0};
  s->Allocate(w, h, format);
  Register(s);
  HRESULT hr = BackendCreateSurface(s);
  if (Failed(hr)) {
    s->Release();
    return hr;
  }
  s->Touch();
  *out = s;
  return D3D_OK;
}

HRESULT DeviceBase::BeginScene() {
  Rec("BeginScene", {});
  // Scenes do not nest, and EndScene without BeginScene fails; draws need an open scene.
  if (inScene_) return D3DERR_INVALIDCALL;
  inScene_ = true;
  return D3D_OK;
}

HRESULT DeviceBase::EndScene() {
  Rec("EndScene", {});
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  return D3D_OK;
}

HRESULT DeviceBase::Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z,
                          uint32_t stencil) {
  // Each rectangle adds four sign-extended values to the record, after the five fixed arguments.
  if (NullCall* c = RecCall("Clear", {count, flags, color, FloatBits(z), stencil}); c && rects)
    for (uint32_t i = 0; i < count; ++i)
      c->args.insert(c->args.end(), {uint64_t(int64_t(rects[i].left)), uint64_t(int64_t(rects[i].top)),
                                     uint64_t(int64_t(rects[i].right)), uint64_t(int64_t(rects[i].bottom))});
  if (!(flags & (CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL))) return D3DERR_INVALIDCALL;
  // Depth or stencil clears need a depth surface; this check also keeps the next line from reading
  // a null depth_.
  if ((flags & (CLEAR_ZBUFFER | CLEAR_STENCIL)) && !depth_) return D3DERR_INVALIDCALL;
  if ((flags & CLEAR_STENCIL) && !px::HasStencil(depth_->desc.Format)) return D3DERR_INVALIDCALL;
  if (!rt_) return D3DERR_INVALIDCALL;
  const Viewport& vp = st_.viewport;
  // Rectangles are clipped to the viewport, which is clipped to the target. A 640x480 viewport and
  // rectangle {600,400,700,500} give {600,400,640,480}; a rectangle wholly outside is dropped.
  Rect view{int32_t(vp.X), int32_t(vp.Y), int32_t(vp.X + vp.Width), int32_t(vp.Y + vp.Height)};
  view.right = std::min<int32_t>(view.right, int32_t(rt_->Width()));
  view.bottom = std::min<int32_t>(view.bottom, int32_t(rt_->Height()));
  std::vector<Rect> list;
  auto add = [&](Rect r) {
    r.left = std::max(r.left, view.left);
    r.top = std::max(r.top, view.top);
    r.right = std::min(r.right, view.right);
    r.bottom = std::min(r.bottom, view.bottom);
    if (r.left < r.right && r.top < r.bottom) list.push_back(r);
  };
  // A count of 0 or a null array clears the whole viewport.
  if (count > 0 && rects)
    for (uint32_t i = 0; i < count; ++i) add(rects[i]);
  else
    add(view);
  // When clipping leaves nothing, the call succeeds without reaching the backend.
  if (list.empty()) return D3D_OK;
  return BackendClear(rt_, depth_, list, flags, color, z, stencil);
}

HRESULT DeviceBase::SetViewport(const Viewport* v) {
  if (v)
    Rec("SetViewport", {v->X, v->Y, v->Width, v->Height, FloatBits(v->MinZ), FloatBits(v->MaxZ)});
  else
    Rec("SetViewport", {});
  if (!v || !rt_) return D3DERR_INVALIDCALL;
  // The sums are taken in 64 bits, so X 0xFFFFFFF0 with width 32 is refused instead of wrapping.
  if (uint64_t(v->X) + v->Width > rt_->Width() || uint64_t(v->Y) + v->Height > rt_->Height()) return D3DERR_INVALIDCALL;
  if (v->Width == 0 || v->Height == 0) return D3DERR_INVALIDCALL;
  // Written as a negated range test, so NaN depths fail too.
  if (!(v->MinZ >= 0.0f && v->MinZ <= 1.0f && v->MaxZ >= 0.0f && v->MaxZ <= 1.0f)) return D3DERR_INVALIDCALL;
  st_.viewport = *v;
  dirty_ |= kDirtyViewport;
  return D3D_OK;
}

HRESULT DeviceBase::SetScissorRect(const Rect* r) {
  if (!r) {
    Rec("SetScissorRect", {});
    return D3DERR_INVALIDCALL;
  }
  Rec("SetScissorRect", {uint64_t(int64_t(r->left)), uint64_t(int64_t(r->top)), uint64_t(int64_t(r->right)),
                         uint64_t(int64_t(r->bottom))});
  // No check or dirty bit is needed; the rectangle is stored as given.
  st_.scissor = *r;  // read by every draw
  return D3D_OK;
}

HRESULT DeviceBase::GetScissorRect(Rect* r) {
  Rec("GetScissorRect", {});
  if (!r) return D3DERR_INVALIDCALL;
  *r = st_.scissor;
  return D3D_OK;
}

HRESULT DeviceBase::GetViewport(Viewport* v) {
  Rec("GetViewport", {});
  if (!v) return D3DERR_INVALIDCALL;
  *v = st_.viewport;
  return D3D_OK;
}

HRESULT DeviceBase::SetRenderState(RenderState state, uint32_t value) {
  Rec("SetRenderState", {state, value});
  if (state >= RS_MAX_) return D3DERR_INVALIDCALL;
  // Setting the current value changes nothing and marks nothing dirty.
  if (st_.rs[state] != value) {
    st_.rs[state] = value;
    dirty_ |= kDirtyRS;
    switch (state) {
      // These states also feed shader constants, so they mark the constants dirty as well.
      case RS_AMBIENT:
      case RS_FOGCOLOR:
      case RS_FOGSTART:
      case RS_FOGEND:
      case RS_FOGDENSITY:
      case RS_TEXTUREFACTOR:
      case RS_ALPHAREF:
        dirty_ |= kDirtyConstants;
        break;
      default:
        break;
    }
  }
  return D3D_OK;
}

HRESULT DeviceBase::GetRenderState(RenderState state, uint32_t* value) {
  Rec("GetRenderState", {state});
  if (state >= RS_MAX_ || !value) return D3DERR_INVALIDCALL;
  *value = st_.rs[state];
  return D3D_OK;
}

HRESULT DeviceBase::SetSamplerState(uint32_t sampler, SamplerState type, uint32_t value) {
  Rec("SetSamplerState", {sampler, type, value});
  if (sampler >= uint32_t(kSamplers) || type >= SAMP_MAX_) return D3DERR_INVALIDCALL;
  // As with render states, only a real change marks the samplers dirty.
  if (st_.samp[sampler][type] != value) {
    st_.samp[sampler][type] = value;
    dirty_ |= kDirtySampler;
  }
  return D3D_OK;
}

HRESULT DeviceBase::GetSamplerState(uint32_t sampler, SamplerState type, uint32_t* value) {
  Rec("GetSamplerState", {sampler, type});
  if (sampler >= uint32_t(kSamplers) || type >= SAMP_MAX_ || !value) return D3DERR_INVALIDCALL;
  *value = st_.samp[sampler][type];
  return D3D_OK;
}

HRESULT DeviceBase::SetTextureStageState(uint32_t stage, TextureStageState type, uint32_t value) {
  Rec("SetTextureStageState", {stage, type, value});
  if (stage >= uint32_t(kStages) || type >= TSS_MAX_) return D3DERR_INVALIDCALL;
  if (st_.tss[stage][type] != value) {
    st_.tss[stage][type] = value;
    dirty_ |= kDirtyTSS;
    // The bump-mapping matrix, scale and offset are constants as well as stage state.
    if ((type >= TSS_BUMPENVMAT00 && type <= TSS_BUMPENVMAT11) || type == TSS_BUMPENVLSCALE ||
        type == TSS_BUMPENVLOFFSET)
      dirty_ |= kDirtyConstants;
  }
  return D3D_OK;
}

HRESULT DeviceBase::SetTexture(uint32_t stage, Texture* texture) {
  Rec("SetTexture", {stage, P(texture)});
  if (stage >= uint32_t(kStages)) return D3DERR_INVALIDCALL;
  auto* t = static_cast<TextureImpl*>(texture);
  // A null texture unbinds the stage. System-memory and scratch textures, and textures of other
  // devices, cannot be bound.
  if (t && (t->dev != this || t->pool == POOL_SYSTEMMEM || t->pool == POOL_SCRATCH)) return D3DERR_INVALIDCALL;
  if (tex_[stage] != t) {
    BindTexture(int(stage), t);
    dirty_ |= kDirtyTexture;
  }
  return D3D_OK;
}

HRESULT DeviceBase::SetTransform(TransformType type, const Matrix* m) {
  // Records the 16 matrix entries row by row as float bit patterns.
  if (NullCall* c = RecCall("SetTransform", {type}); c && m)
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) c->args.push_back(FloatBits(m->m[r][k]));
  if (!m) return D3DERR_INVALIDCALL;
  uint32_t t = type;
  if (t == TS_VIEW)
    st_.view = *m;
  else if (t == TS_PROJECTION)
    st_.proj = *m;
  else if (t == TS_WORLD)
    st_.world = *m;
  else if (t >= TS_TEXTURE0 && t < TS_TEXTURE0 + 8)
    st_.texTransform[t - TS_TEXTURE0] = *m;
  else if (t > TS_WORLD && t < 512)
    return D3D_OK;  // further world matrices (vertex blending) are not used
  else
    return D3DERR_INVALIDCALL;
  dirty_ |= kDirtyTransform;
  return D3D_OK;
}

HRESULT DeviceBase::GetTransform(TransformType type, Matrix* m) {
  Rec("GetTransform", {type});
  if (!m) return D3DERR_INVALIDCALL;
  uint32_t t = type;
  if (t == TS_VIEW)
    *m = st_.view;
  else if (t == TS_PROJECTION)
    *m = st_.proj;
  else if (t == TS_WORLD)
    *m = st_.world;
  else if (t >= TS_TEXTURE0 && t < TS_TEXTURE0 + 8)
    *m = st_.texTransform[t - TS_TEXTURE0];
  else if (t > TS_WORLD && t < 512)
    *m = Identity();
  else
    return D3DERR_INVALIDCALL;
  return D3D_OK;
}

HRESULT DeviceBase::SetLight(uint32_t index, const Light* light) {
  if (light)
    Rec("SetLight", {index, light->Type, FloatBits(light->Direction.x), FloatBits(light->Direction.y),
                     FloatBits(light->Direction.z)});
  else
    Rec("SetLight", {index});
  if (!light) return D3DERR_INVALIDCALL;
  // Light types outside LIGHT_POINT to LIGHT_DIRECTIONAL are refused.
  if (light->Type < LIGHT_POINT || light->Type > LIGHT_DIRECTIONAL) return D3DERR_INVALIDCALL;
  // Indices past kLights are accepted but not stored, so the call still succeeds.
  if (index < uint32_t(kLights)) {
    st_.lights[index] = *light;
    st_.lightSet[index] = true;
    dirty_ |= kDirtyLight;
  }
  return D3D_OK;
}

HRESULT DeviceBase::LightEnable(uint32_t index, bool enable) {
  Rec("LightEnable", {index, enable ? 1u : 0u});
  // Like SetLight, an index past kLights succeeds without effect.
  if (index < uint32_t(kLights)) {
    st_.lightOn[index] = enable;
    dirty_ |= kDirtyLight;
  }
  return D3D_OK;
}

HRESULT DeviceBase::SetMaterial(const Material* m) {
  if (m)
    Rec("SetMaterial", {FloatBits(m->Diffuse.r), FloatBits(m->Diffuse.g), FloatBits(m->Diffuse.b),
                        FloatBits(m->Diffuse.a)});
  else
    Rec("SetMaterial", {});
  if (!m) return D3DERR_INVALIDCALL;
  st_.material = *m;
  dirty_ |= kDirtyMaterial;
  return D3D_OK;
}

HRESULT DeviceBase::SetFVF(uint32_t fvf) {
  Rec("SetFVF", {fvf});
  // Any format is taken here; a format of 0 makes CheckDraw refuse every draw.
  if (st_.fvf != fvf) {
    st_.fvf = fvf;
    dirty_ |= kDirtyStream;
  }
  return D3D_OK;
}

HRESULT DeviceBase::SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride) {
  Rec("SetStreamSource", {stream, P(buffer), offset, stride});
  if (stream >= 16) return D3DERR_INVALIDCALL;
  // Streams 1 to 15 succeed without binding anything.
  if (stream != 0) return D3D_OK;  // the fixed-function formats read stream 0 only
  auto* b = static_cast<VertexBufferImpl*>(buffer);
  if (b && b->dev != this) return D3DERR_INVALIDCALL;
  Rebind(vb_, b);
  // Offset and stride are checked only at draw time, against the buffer size and vertex format.
  vbOffset_ = offset;
  vbStride_ = stride;
  dirty_ |= kDirtyStream;
  return D3D_OK;
}

HRESULT DeviceBase::SetIndices(IndexBuffer* buffer) {
  Rec("SetIndices", {P(buffer)});
  auto* b = static_cast<IndexBufferImpl*>(buffer);
  // A null buffer unbinds the indices.
  if (b && b->dev != this) return D3DERR_INVALIDCALL;
  Rebind(ib_, b);
  dirty_ |= kDirtyStream;
  return D3D_OK;
}

HRESULT DeviceBase::CheckDraw(PrimitiveType type, uint32_t primitiveCount, uint32_t& vertexCount) {
  if (type < PT_POINTLIST || type > PT_TRIANGLEFAN) return D3DERR_INVALIDCALL;
  // Drawing needs an open scene, a render target and a nonzero vertex format.
  if (!inScene_ || !rt_) return D3DERR_INVALIDCALL;
  if (st_.fvf == 0) return D3DERR_INVALIDCALL;
  // The primitive limit comes from the device capabilities; the vertex count is worked out only
  // after this check passes.
  if (primitiveCount > DeviceCaps().MaxPrimitiveCount) return D3DERR_INVALIDCALL;
  vertexCount = VertexCount(type, primitiveCount);
  return D3D_OK;
}

HRESULT DeviceBase::DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) {
  NullCall* rec = RecCall("DrawPrimitive", {type, startVertex, primitiveCount});
  uint32_t n = 0;
  HRESULT h = CheckDraw(type, primitiveCount, n);
  if (Failed(h)) return h;
  // The stride must be at least one vertex of the current format.
  if (!vb_ || vbStride_ == 0 || vbStride_ < FvfStride(st_.fvf)) return D3DERR_INVALIDCALL;
  // Zero primitives succeed after the checks, without drawing or counting a call.
  if (primitiveCount == 0) return D3D_OK;
  // Only the last vertex needs its format size, not a full stride. With stride 32, format size 24,
  // offset 0, start 2 and one triangle (n 3): first 64, end 64 + 64 + 24 = 152, so the buffer
  // needs 152 bytes.
  uint64_t first = uint64_t(vbOffset_) + uint64_t(startVertex) * vbStride_;
  uint64_t end = first + uint64_t(n - 1) * vbStride_ + FvfStride(st_.fvf);
  if (end > vb_->core.data.size()) return D3DERR_INVALIDCALL;
  // The recording copies n strides from the first vertex, cut off at the buffer's end.
  if (rec && Null().recordVertices)
    rec->vertices.assign(vb_->core.data.begin() + first,
                         vb_->core.data.begin() + std::min<uint64_t>(first + uint64_t(n) * vbStride_, vb_->core.data.size()));
  DrawCall dc{};
  dc.type = type;
  dc.primCount = primitiveCount;
  dc.vertexCount = n;
  dc.vb = vb_;
  dc.vbOffset = vbOffset_;
  dc.first = startVertex;
  dc.stride = vbStride_;
  ++drawCalls_;
  return BackendDraw(dc);
}

HRESULT DeviceBase::DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertexIndex, uint32_t minIndex,
                                         uint32_t numVertices, uint32_t startIndex, uint32_t primitiveCount) {
  NullCall* rec = RecCall("DrawIndexedPrimitive", {type, uint64_t(int64_t(baseVertexIndex)), minIndex, numVertices,
                                                   startIndex, primitiveCount});
  uint32_t n = 0;
  HRESULT h = CheckDraw(type, primitiveCount, n);
  if (Failed(h)) return h;
  if (!vb_ || !ib_ || vbStride_ == 0 || vbStride_ < FvfStride(st_.fvf)) return D3DERR_INVALIDCALL;
  if (primitiveCount == 0) return D3D_OK;
  const uint32_t isz = ib_->desc.Format == FMT_INDEX32 ? 4 : 2;
  const uint64_t ibBytes = ib_->core.data.size();
  // The index range is checked in bytes: start 10 with 6 indices of 2 bytes needs 32 bytes.
  if ((uint64_t(startIndex) + n) * isz > ibBytes) return D3DERR_INVALIDCALL;
  // Every index the draw reads must name a vertex inside the stream.
  const uint64_t vbBytes = vb_->core.data.size();
  if (vbOffset_ >= vbBytes) return D3DERR_INVALIDCALL;
  const uint64_t fvfSize = FvfStride(st_.fvf);
  // The number of whole vertices after the offset. With 100 bytes, offset 4, format size 24 and
  // stride 32: (100 - 4 - 24) / 32 + 1 = 3, the vertices at 4, 36 and 68.
  const int64_t vertsInStream =
      vbBytes - vbOffset_ < fvfSize ? 0 : int64_t((vbBytes - vbOffset_ - fvfSize) / vbStride_) + 1;
  BufferCore& ic = ib_->core;
  const uint8_t* idx = ic.data.data();
  auto indexAt = [&](uint64_t i) -> uint32_t {
    // Sixteen-bit indices are assembled from little-endian bytes.
    if (isz == 2) return uint32_t(idx[i * 2]) | uint32_t(idx[i * 2 + 1]) << 8;
    uint32_t v;
    std::memcpy(&v, idx + i * 4, 4);
    return v;
  };
  // The largest index of the whole buffer is cached on it until the next writing unlock clears
  // maxValid.
  if (!ic.maxValid) {
    uint32_t m = 0;
    for (uint64_t i = 0; i < ibBytes / isz; ++i) m = std::max(m, indexAt(i));
    ic.maxIndex = m;
    ic.maxValid = true;
  }
  // When the base plus the buffer's largest index fits, no index can be out of range and the scan
  // is skipped. Otherwise, and whenever the base is negative, each index in the draw's range is
  // checked.
  if (baseVertexIndex < 0 || int64_t(baseVertexIndex) + ic.maxIndex >= vertsInStream) {
    for (uint64_t i = startIndex; i < uint64_t(startIndex) + n; ++i) {
      int64_t v = int64_t(baseVertexIndex) + indexAt(i);
      if (v < 0 || v >= vertsInStream) return D3DERR_INVALIDCALL;
    }
  }
  if (rec && Null().recordVertices) {
    int64_t a = int64_t(baseVertexIndex) + minIndex;
    // The recording covers numVertices from base plus minIndex, cut off at the stream's end; an
    // empty or negative start records nothing.
    int64_t b = std::min<int64_t>(a + numVertices, vertsInStream);
    if (a >= 0 && b > a)
      rec->vertices.assign(vb_->core.data.begin() + vbOffset_ + a * vbStride_,
                           vb_->core.data.begin() + vbOffset_ + (b - 1) * vbStride_ + fvfSize);
  }
  DrawCall dc{};
  dc.type = type;
  dc.primCount = primitiveCount;
  dc.vertexCount = n;
  dc.vb = vb_;
  dc.vbOffset = vbOffset_;
  dc.stride = vbStride_;
  dc.ib = ib_;
  dc.startIndex = startIndex;
  dc.baseVertex = baseVertexIndex;
  dc.minIndex = minIndex;
  dc.numVertices = numVertices;
  ++drawCalls_;
  return BackendDraw(dc);
}

HRESULT DeviceBase::DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* data, uint32_t stride) {
  NullCall* rec = RecCall("DrawPrimitiveUP", {type, primitiveCount, stride});
  uint32_t n = 0;
  HRESULT h = CheckDraw(type, primitiveCount, n);
  if (Failed(h)) return h;
  if (!data || stride == 0 || stride < FvfStride(st_.fvf)) return D3DERR_INVALIDCALL;
  // As with the original device, a user-pointer draw leaves stream 0 unset.
  Rebind(vb_, static_cast<VertexBufferImpl*>(nullptr));
  // After this, DrawPrimitive and DrawIndexedPrimitive fail until SetStreamSource binds a buffer
  // again.
  vbOffset_ = vbStride_ = 0;
  dirty_ |= kDirtyStream;
  if (primitiveCount == 0) return D3D_OK;
  if (rec && Null().recordVertices) {
    auto* p = static_cast<const uint8_t*>(data);
    // The recording copies n full strides from the caller's memory.
    rec->vertices.assign(p, p + size_t(n) * stride);
  }
  DrawCall dc{};
  dc.type = type;
  dc.primCount = primitiveCount;
  dc.vertexCount = n;
  dc.stride = stride;
  dc.up = data;
  ++drawCalls_;
  return BackendDraw(dc);
}

HRESULT DeviceBase::StretchRect(Surface* src, const Rect* srcRect, Surface* dst, const Rect* dstRect,
                                TexFilter filter) {
  Rec("StretchRect", {P(src), P(dst), filter});
  auto* s = static_cast<SurfaceImpl*>(src);
  auto* d = static_cast<SurfaceImpl*>(dst);
  if (!s || !d || s->dev != this || d->dev != this) return D3DERR_INVALIDCALL;
  // Both surfaces must be in the default pool, and depth surfaces take no part.
  if (s->desc.Pool != POOL_DEFAULT || d->desc.Pool != POOL_DEFAULT) return D3DERR_INVALIDCALL;
  if (s->kind == SurfaceKind::DepthStencil || d->kind == SurfaceKind::DepthStencil) return D3DERR_INVALIDCALL;
  if (s->kind == SurfaceKind::Level && !s->IsRenderTarget()) return D3DERR_INVALIDCALL;
  // The destination must be a render target, unless both surfaces are plain. A texture level can
  // be a source only when it is a render target.
  if (!d->IsRenderTarget() && !(d->kind == SurfaceKind::Plain && s->kind == SurfaceKind::Plain))
    return D3DERR_INVALIDCALL;
  if (s->locked || d->locked) return D3DERR_INVALIDCALL;
  Rect sr = srcRect ? *srcRect : Whole(s);
  Rect dr = dstRect ? *dstRect : Whole(d);
  if (!RectValid(sr, s->Width(), s->Height()) || !RectValid(dr, d->Width(), d->Height())) return D3DERR_INVALIDCALL;
  // Overlap within one surface is refused, with right and bottom exclusive: {0,0,10,10} and
  // {5,5,15,15} clash, while {10,0,20,10} only touches and passes.
  if (s == d && sr.left < dr.right && dr.left < sr.right && sr.top < dr.bottom && dr.top < sr.bottom)
    return D3DERR_INVALIDCALL;
  if (filter != TEXF_NONE && filter != TEXF_POINT && filter != TEXF_LINEAR) return D3DERR_INVALIDCALL;
  // TEXF_NONE reaches the backend as point filtering.
  return BackendStretchRect(s, sr, d, dr, filter == TEXF_LINEAR ? TEXF_LINEAR : TEXF_POINT);
}

HRESULT DeviceBase::GetRenderTargetData(Surface* renderTarget, Surface* destSurface) {
  Rec("GetRenderTargetData", {P(renderTarget), P(destSurface)});
  auto* s = static_cast<SurfaceImpl*>(renderTarget);
  auto* d = static_cast<SurfaceImpl*>(destSurface);
  if (!s || !d || s->dev != this || d->dev != this) return D3DERR_INVALIDCALL;
  if (!s->IsRenderTarget()) return D3DERR_INVALIDCALL;
  // The destination must be a plain system-memory surface of the same size and format as the
  // target, and not locked.
  if (d->desc.Pool != POOL_SYSTEMMEM || d->kind != SurfaceKind::Plain) return D3DERR_INVALIDCALL;
  if (d->Width() != s->Width() || d->Height() != s->Height() || d->desc.Format != s->desc.Format)
    return D3DERR_INVALIDCALL;
  if (d->locked) return D3DERR_INVALIDCALL;
  return BackendGetRenderTargetData(s, d);
}

// ---------------------------------------------------------------------------
// Factory

uint32_t Direct3DBase::GetAdapterModeCount(uint32_t adapter, Format format) {
  // Only adapter 0 exists; other adapters report no modes.
  if (adapter != 0) return 0;
  uint32_t n = 0;
  for (const DisplayMode& m : AllModes())
    if (m.Format == format) ++n;
  return n;
}

HRESULT Direct3DBase::EnumAdapterModes(uint32_t adapter, Format format, uint32_t mode, DisplayMode* out) {
  if (adapter != 0 || !out) return D3DERR_INVALIDCALL;
  uint32_t n = 0;
  for (const DisplayMode& m : AllModes()) {
    if (m.Format != format) continue;
    // The mode index counts only modes of the given format. With modes A (format X), B (format Y)
    // and C (format X), mode 1 of X is C.
    if (n++ == mode) {
      *out = m;
      return D3D_OK;
    }
  }
  return D3DERR_INVALIDCALL;
}

HRESULT Direct3DBase::GetAdapterDisplayMode(uint32_t adapter, DisplayMode* mode) {
  if (adapter != 0 || !mode) return D3DERR_INVALIDCALL;
  *mode = Desktop();
  return D3D_OK;
}

HRESULT Direct3DBase::GetDeviceCaps(uint32_t adapter, DevType type, Caps* caps) {
  if (adapter != 0 || !caps) return D3DERR_INVALIDCALL;
  if (type != DEVTYPE_HAL && type != DEVTYPE_REF) return D3DERR_INVALIDCALL;
  // The reference device is always reported; the hardware device needs HardwareAvailable.
  if (type == DEVTYPE_HAL && !HardwareAvailable()) return D3DERR_NOTAVAILABLE;
  *caps = AdapterCaps();
  caps->DeviceType = type;
  return D3D_OK;
}

HRESULT Direct3DBase::CheckDeviceFormat(uint32_t adapter, DevType type, Format adapterFormat, uint32_t usage,
                                        ResourceType rtype, Format checkFormat) {
  if (adapter != 0) return D3DERR_INVALIDCALL;
  if (type == DEVTYPE_HAL && !HardwareAvailable()) return D3DERR_NOTAVAILABLE;
  // Depth-stencil usage is judged only against the depth formats; every other usage goes through
  // the texture and render-target checks.
  if (usage & USAGE_DEPTHSTENCIL) return DepthFormatOk(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
  if (!TextureFormatOk(checkFormat, usage)) return D3DERR_NOTAVAILABLE;
  if ((usage & USAGE_RENDERTARGET) && !px::IsRenderTargetFormat(checkFormat)) return D3DERR_NOTAVAILABLE;
  return D3D_OK;
}

HRESULT Direct3DBase::CheckDepthStencilMatch(uint32_t adapter, DevType type, Format adapterFormat,
                                             Format renderTargetFormat, Format depthStencilFormat) {
  if (adapter != 0) return D3DERR_INVALIDCALL;
  if (type == DEVTYPE_HAL && !HardwareAvailable()) return D3DERR_NOTAVAILABLE;
  // Only the depth format's support decides the answer.
  return DepthFormatOk(depthStencilFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3DBase::CompletePresent(PresentParameters& pp, app::Window* focus) {
  // The parameters' own window is preferred, and the device's focus window is the fallback.
  app::Window* win = pp.DeviceWindow ? pp.DeviceWindow : focus;
  if (pp.SwapEffect < SWAPEFFECT_DISCARD || pp.SwapEffect > SWAPEFFECT_COPY) return D3DERR_INVALIDCALL;
  if (pp.MultiSampleType != 0) return D3DERR_INVALIDCALL;
  if (pp.Windowed) {
    if (pp.FullScreenRefreshRateInHz != 0) return D3DERR_INVALIDCALL;
    // A zero width or height in windowed mode is taken from the window's current size through
    // SDL_GetWindowSize; with no window or an empty size, the call fails.
    if (pp.BackBufferWidth == 0 || pp.BackBufferHeight == 0) {
      int w = 0, h = 0;
      if (win && win->NativeHandle()) SDL_GetWindowSize(static_cast<SDL_Window*>(win->NativeHandle()), &w, &h);
      if (w <= 0 || h <= 0) return D3DERR_INVALIDCALL;
      if (pp.BackBufferWidth == 0) pp.BackBufferWidth = uint32_t(w);
      if (pp.BackBufferHeight == 0) pp.BackBufferHeight = uint32_t(h);
    }
    // An unknown back-buffer format takes the desktop format, which must then be a render-target
    // format.
    if (pp.BackBufferFormat == FMT_UNKNOWN) pp.BackBufferFormat = Desktop().Format;
    if (!px::IsRenderTargetFormat(pp.BackBufferFormat)) return D3DERR_INVALIDCALL;
  } else {
    bool found = false;
    // Full-screen parameters must match a listed mode exactly in size and format; a refresh rate
    // of 0 matches any rate.
    for (const DisplayMode& m : AllModes())
      if (m.Width == pp.BackBufferWidth && m.Height == pp.BackBufferHeight && m.Format == pp.BackBufferFormat &&
          (pp.FullScreenRefreshRateInHz == 0 || m.RefreshRate == pp.FullScreenRefreshRateInHz))
        found = true;
    if (!found) return D3DERR_INVALIDCALL;
  }
  // Both paths share the 16384 limit, so a window size filled in above can still fail here.
  if (pp.BackBufferWidth > 16384 || pp.BackBufferHeight > 16384) return D3DERR_INVALIDCALL;
  if (pp.EnableAutoDepthStencil && !DepthFormatOk(pp.AutoDepthStencilFormat)) return D3DERR_INVALIDCALL;
  // A back-buffer count of 0 or more than 1 becomes 1, and the completed value is written back to
  // the caller.
  if (pp.BackBufferCount == 0 || pp.BackBufferCount > 1) pp.BackBufferCount = 1;
  return D3D_OK;
}

}  // namespace plat::gfx::detail

namespace plat::gfx {

uint64_t DrawCallCount(Device* device) {
  // A device not built on DeviceBase reports 0 draw calls.
  const auto* d = dynamic_cast<const detail::DeviceBase*>(device);
  return d ? d->DrawCalls() : 0;
}

}  // namespace plat::gfx
