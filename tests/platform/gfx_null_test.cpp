// The null graphics backend: what the engine relies on when it runs without a GPU.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gfx/Gfx.h"

using namespace plat::gfx;

namespace {

// Every test runs on the null backend with a freshly reset control block (reached through Null())
// and its own mode list. TearDown requires every device and resource the test made to be released,
// so a test that leaves a reference held fails there even when its own checks pass.
class NullGfx : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBackend(Backend::Null);
    ResetNullControl();
    // The modes are set after the reset, and the formats are mixed because counts and indexes are
    // kept per format. X8R8G8B8 gets three modes: index 0 is 640x480 at 60, index 1 is 640x480 at
    // 75, and index 2 is 800x600 at 60. R5G6B5 gets one mode, at index 0.
    Null().modes = {{640, 480, 60, FMT_X8R8G8B8}, {640, 480, 75, FMT_X8R8G8B8}, {800, 600, 60, FMT_X8R8G8B8},
                    {640, 480, 60, FMT_R5G6B5}};
    // The same call returns null once failCreateDirect3D is set, as the last check of the
    // device-creation test shows.
    d3d_ = Direct3DCreate9(31);
    ASSERT_NE(d3d_, nullptr);
  }
  void TearDown() override {
    // Release returns the count still held, and only 0 is accepted. A resource the test kept would
    // still hold the device, so the count would stay above 0.
    if (dev_) {
      EXPECT_EQ(dev_->Release(), 0u);
    }
    if (d3d_) {
      EXPECT_EQ(d3d_->Release(), 0u);
    }
    // These count objects still alive inside the backend, not references handed out. An object
    // that is bound or held through another object keeps them above zero after its own Release has
    // returned 0.
    EXPECT_EQ(Null().liveDevices, 0);
    EXPECT_EQ(Null().liveResources, 0);
  }
  // A windowed 64x32 device needs no listed mode: 64x32 is not in the mode list, yet creation
  // succeeds. Depth is D24X8 unless turned off.
  PresentParameters Windowed(uint32_t w = 64, uint32_t h = 32, bool depth = true) {
    PresentParameters pp;
    pp.BackBufferWidth = w;
    pp.BackBufferHeight = h;
    pp.BackBufferFormat = FMT_X8R8G8B8;
    pp.Windowed = true;
    pp.EnableAutoDepthStencil = depth;
    pp.AutoDepthStencilFormat = FMT_D24X8;
    return pp;
  }
  // dev_ is filled only on success. When it stays null, TearDown skips it.
  void MakeDevice(PresentParameters pp) {
    ASSERT_EQ(d3d_->CreateDevice(0, DEVTYPE_HAL, nullptr, CREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev_), D3D_OK);
  }
  // The matches come back in recording order, so index 1 is the second recorded call of that name,
  // whether that call was accepted or refused.
  std::vector<const NullCall*> CallsNamed(const std::string& name) {
    std::vector<const NullCall*> r;
    for (const NullCall& c : Null().calls)
      if (c.name == name) r.push_back(&c);
    return r;
  }
  // This reads one 4-byte pixel at y * Pitch + x * 4, so it only suits 32-bit formats. With a
  // pitch of 32, pixel (2,1) is at byte 1*32 + 2*4 = 40. The copy goes through memcpy rather than
  // a cast of the locked pointer.
  uint32_t Pixel(Surface* plainCopy, int x, int y) {
    LockedRect lr{};
    EXPECT_EQ(plainCopy->LockRect(&lr, nullptr, LOCK_READONLY), D3D_OK);
    uint32_t v;
    std::memcpy(&v, static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
    plainCopy->UnlockRect();
    return v;
  }

  // These are raw pointers released in TearDown. A test that releases dev_ itself sets it back to
  // null, as the device-creation test does.
  Direct3D* d3d_ = nullptr;
  Device* dev_ = nullptr;
};

TEST_F(NullGfx, ModesAreListedPerFormatInOrder) {
  EXPECT_EQ(d3d_->GetAdapterCount(), 1u);
  // Only the three X8R8G8B8 entries of the four count for this format.
  ASSERT_EQ(d3d_->GetAdapterModeCount(0, FMT_X8R8G8B8), 3u);
  EXPECT_EQ(d3d_->GetAdapterModeCount(0, FMT_R5G6B5), 1u);
  EXPECT_EQ(d3d_->GetAdapterModeCount(0, FMT_A8R8G8B8), 0u);
  // There is one adapter, so adapter 1 has no modes.
  EXPECT_EQ(d3d_->GetAdapterModeCount(1, FMT_X8R8G8B8), 0u);
  DisplayMode m{};
  ASSERT_EQ(d3d_->EnumAdapterModes(0, FMT_X8R8G8B8, 1, &m), D3D_OK);
  EXPECT_EQ(m, (DisplayMode{640, 480, 75, FMT_X8R8G8B8}));
  // The R5G6B5 mode is the fourth entry of the list, yet it is index 0 within its format.
  ASSERT_EQ(d3d_->EnumAdapterModes(0, FMT_R5G6B5, 0, &m), D3D_OK);
  EXPECT_EQ(m, (DisplayMode{640, 480, 60, FMT_R5G6B5}));
  // Index 3 equals the X8R8G8B8 count, so it is one past the last mode.
  EXPECT_EQ(d3d_->EnumAdapterModes(0, FMT_X8R8G8B8, 3, &m), D3DERR_INVALIDCALL);
  ASSERT_EQ(d3d_->GetAdapterDisplayMode(0, &m), D3D_OK);
  // The current display mode comes from Null().desktop, not from the mode list.
  EXPECT_EQ(m, Null().desktop);
}

TEST_F(NullGfx, CapsAndFormatChecksFollowTheControlBlock) {
  Caps c{};
  ASSERT_EQ(d3d_->GetDeviceCaps(0, DEVTYPE_HAL, &c), D3D_OK);
  EXPECT_EQ(c.DeviceType, DEVTYPE_HAL);
  // By default the power-of-two bit is clear, so odd texture sizes are accepted. The texture test
  // later sets this bit to show the refusal.
  EXPECT_EQ(c.TextureCaps & PTEXTURECAPS_POW2, 0u);
  EXPECT_NE(c.PrimitiveMiscCaps & PMISCCAPS_BLENDOP, 0u);
  EXPECT_NE(c.TextureOpCaps & TEXOPCAPS_BUMPENVMAP, 0u);
  EXPECT_GE(c.MaxSimultaneousTextures, 3u);
  ASSERT_EQ(d3d_->GetDeviceCaps(0, DEVTYPE_REF, &c), D3D_OK);
  EXPECT_EQ(c.DeviceType, DEVTYPE_REF);

  // Without hardware only the HAL query fails, and the REF device still answers. The flag is set
  // back so the format checks below run with hardware present.
  Null().hardwareAvailable = false;
  EXPECT_EQ(d3d_->GetDeviceCaps(0, DEVTYPE_HAL, &c), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d_->GetDeviceCaps(0, DEVTYPE_REF, &c), D3D_OK);
  Null().hardwareAvailable = true;

  EXPECT_EQ(d3d_->CheckDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, 0, RTYPE_TEXTURE, FMT_A8R8G8B8), D3D_OK);
  EXPECT_EQ(d3d_->CheckDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, 0, RTYPE_TEXTURE, FMT_DXT1), D3DERR_NOTAVAILABLE);
  // Assigning the list replaces it rather than adding to it, so A8R8G8B8, accepted a moment ago,
  // is now refused.
  Null().textureFormats = {FMT_A4R4G4B4};
  EXPECT_EQ(d3d_->CheckDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, 0, RTYPE_TEXTURE, FMT_A8R8G8B8),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d_->CheckDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, 0, RTYPE_TEXTURE, FMT_A4R4G4B4), D3D_OK);

  // Depth formats: only those listed match, in any order the caller tries them.
  Null().depthFormats = {FMT_D24X8, FMT_D16};
  // Only formats in depthFormats match, so D32 is refused here while D24X8 and D16 pass.
  EXPECT_EQ(d3d_->CheckDepthStencilMatch(0, DEVTYPE_HAL, FMT_X8R8G8B8, FMT_X8R8G8B8, FMT_D32), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d_->CheckDepthStencilMatch(0, DEVTYPE_HAL, FMT_X8R8G8B8, FMT_X8R8G8B8, FMT_D24X8), D3D_OK);
  // A depth-stencil usage is checked against depthFormats and not textureFormats. D16 passes
  // although the texture list now holds only A4R4G4B4.
  EXPECT_EQ(d3d_->CheckDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, USAGE_DEPTHSTENCIL, RTYPE_SURFACE, FMT_D16), D3D_OK);
  EXPECT_EQ(d3d_->CheckDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, USAGE_DEPTHSTENCIL, RTYPE_SURFACE, FMT_D32),
            D3DERR_NOTAVAILABLE);
}

TEST_F(NullGfx, DeviceCreationCompletesParametersAndChecksModes) {
  PresentParameters pp = Windowed();
  pp.BackBufferFormat = FMT_UNKNOWN;  // windowed: the desktop's format
  MakeDevice(pp);
  Surface* bb = nullptr;
  ASSERT_EQ(dev_->GetBackBuffer(0, 0, &bb), D3D_OK);
  SurfaceDesc d{};
  bb->GetDesc(&d);
  EXPECT_EQ(d.Format, Null().desktop.Format);
  EXPECT_EQ(d.Width, 64u);
  EXPECT_EQ(d.Height, 32u);
  // The back buffer stays alive with the device, so a count of 0 here does not free it.
  EXPECT_EQ(bb->Release(), 0u);  // the device's own hold does not count
  EXPECT_EQ(dev_->Release(), 0u);
  // dev_ is nulled because the device is already released, so TearDown does not release it a
  // second time.
  dev_ = nullptr;

  // Full screen needs a listed mode (refresh rate included).
  PresentParameters fs;
  // 640x480 in X8R8G8B8 is listed at 60 Hz and 75 Hz only, so a request for 70 Hz is refused while
  // 75 Hz is accepted.
  fs.BackBufferWidth = 640;
  fs.BackBufferHeight = 480;
  fs.BackBufferFormat = FMT_X8R8G8B8;
  fs.Windowed = false;
  fs.FullScreenRefreshRateInHz = 70;
  EXPECT_EQ(d3d_->CreateDevice(0, DEVTYPE_HAL, nullptr, 0, &fs, &dev_), D3DERR_INVALIDCALL);
  // A refused creation leaves the output pointer null.
  EXPECT_EQ(dev_, nullptr);
  fs.FullScreenRefreshRateInHz = 75;
  ASSERT_EQ(d3d_->CreateDevice(0, DEVTYPE_HAL, nullptr, 0, &fs, &dev_), D3D_OK);
  // Creation writes the completed parameters back into the caller's structure.
  EXPECT_EQ(fs.BackBufferCount, 1u);  // 0 becomes one back buffer
  Surface* ds = nullptr;
  // fs never asks for an auto depth stencil, so the device has no depth surface and the out
  // pointer stays null.
  EXPECT_EQ(dev_->GetDepthStencilSurface(&ds), D3DERR_NOTFOUND);
  EXPECT_EQ(ds, nullptr);

  // Depth format outside the list; scripted failures.
  PresentParameters bad = Windowed();
  // D15S1 is refused as the automatic depth format, and creation fails with INVALIDCALL.
  bad.AutoDepthStencilFormat = FMT_D15S1;
  Device* other = nullptr;
  EXPECT_EQ(d3d_->CreateDevice(0, DEVTYPE_HAL, nullptr, 0, &bad, &other), D3DERR_INVALIDCALL);
  // The fail counters script a number of failures to come. A value of 1 fails the next creation
  // only, so the identical call right after succeeds.
  Null().failCreateDevice = 1;
  PresentParameters ok = Windowed();
  EXPECT_EQ(d3d_->CreateDevice(0, DEVTYPE_HAL, nullptr, 0, &ok, &other), D3DERR_NOTAVAILABLE);
  ASSERT_EQ(d3d_->CreateDevice(0, DEVTYPE_HAL, nullptr, 0, &ok, &other), D3D_OK);
  // Two devices are alive at this point: dev_ from the full-screen creation and other.
  EXPECT_EQ(Null().liveDevices, 2);
  EXPECT_EQ(other->Release(), 0u);

  Null().failCreateDirect3D = true;
  // The failed creation returns no object, so there is nothing to release.
  EXPECT_EQ(Direct3DCreate9(31), nullptr);
}

TEST_F(NullGfx, TexturesGetAFullMipChainAndCheckTheirArguments) {
  MakeDevice(Windowed());
  Texture* t = nullptr;
  ASSERT_EQ(dev_->CreateTexture(100, 50, 0, 0, FMT_A8R8G8B8, POOL_MANAGED, &t), D3D_OK);
  // Levels halve with rounding down and stop at 1 in each direction. Width runs 100, 50, 25, 12,
  // 6, 3, 1 and height runs 50, 25, 12, 6, 3, 1, 1, which gives seven levels.
  EXPECT_EQ(t->GetLevelCount(), 7u);  // 100x50 .. 1x1
  SurfaceDesc d{};
  ASSERT_EQ(t->GetLevelDesc(2, &d), D3D_OK);
  EXPECT_EQ(d.Width, 25u);
  EXPECT_EQ(d.Height, 12u);
  ASSERT_EQ(t->GetLevelDesc(6, &d), D3D_OK);
  EXPECT_EQ(d.Width, 1u);
  EXPECT_EQ(d.Height, 1u);
  // Level 7 is one past the last level, 6.
  EXPECT_EQ(t->GetLevelDesc(7, &d), D3DERR_INVALIDCALL);
  EXPECT_EQ(Null().liveResources, 1);
  EXPECT_EQ(t->Release(), 0u);
  EXPECT_EQ(Null().liveResources, 0);

  Texture* u = nullptr;
  struct Case {
    uint32_t w, h, levels, usage;
    Format f;
    Pool pool;
  };
  // The refused cases are: zero width; four levels asked for a 4x4 texture, whose chain is 4, 2,
  // 1; a width of 9000; DXT1, which is not in the default texture list; and a render-target or
  // dynamic usage in the managed pool.
  for (const Case& c : {Case{0, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED}, Case{4, 4, 4, 0, FMT_A8R8G8B8, POOL_MANAGED},
                        Case{9000, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED}, Case{4, 4, 1, 0, FMT_DXT1, POOL_MANAGED},
                        Case{4, 4, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_MANAGED},
                        Case{4, 4, 1, USAGE_DYNAMIC, FMT_A8R8G8B8, POOL_MANAGED}}) {
    EXPECT_EQ(dev_->CreateTexture(c.w, c.h, c.levels, c.usage, c.f, c.pool, &u), D3DERR_INVALIDCALL)
        << c.w << "x" << c.h << " levels " << c.levels;
    // u started null and stays null after each refusal.
    EXPECT_EQ(u, nullptr);
  }
  // A device that wants powers of two refuses other sizes.
  Null().caps.TextureCaps = PTEXTURECAPS_POW2;
  // With the power-of-two cap set, a width of 100 is refused, while 128x64 passes.
  EXPECT_EQ(dev_->CreateTexture(100, 64, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &u), D3DERR_INVALIDCALL);
  ASSERT_EQ(dev_->CreateTexture(128, 64, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &u), D3D_OK);
  u->Release();
  // One scripted failure gives OUTOFVIDEOMEMORY, and the identical call right after succeeds.
  Null().failCreateTexture = 1;
  EXPECT_EQ(dev_->CreateTexture(8, 8, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &u), D3DERR_OUTOFVIDEOMEMORY);
  ASSERT_EQ(dev_->CreateTexture(8, 8, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &u), D3D_OK);
  u->Release();
}

TEST_F(NullGfx, LockRulesFollowPoolAndUsage) {
  MakeDevice(Windowed());
  Texture* managed = nullptr;
  Texture* target = nullptr;
  Texture* plainDefault = nullptr;
  Texture* dynamic = nullptr;
  ASSERT_EQ(dev_->CreateTexture(8, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &managed), D3D_OK);
  ASSERT_EQ(dev_->CreateTexture(8, 4, 1, USAGE_RENDERTARGET, FMT_X8R8G8B8, POOL_DEFAULT, &target), D3D_OK);
  ASSERT_EQ(dev_->CreateTexture(8, 4, 1, 0, FMT_A8R8G8B8, POOL_DEFAULT, &plainDefault), D3D_OK);
  ASSERT_EQ(dev_->CreateTexture(8, 4, 1, USAGE_DYNAMIC, FMT_A8R8G8B8, POOL_DEFAULT, &dynamic), D3D_OK);
  LockedRect lr{};
  // A default-pool texture can be locked only when it is dynamic. The render target and the plain
  // default texture are refused, while the dynamic one locks with DISCARD.
  EXPECT_EQ(target->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(plainDefault->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
  ASSERT_EQ(dynamic->LockRect(0, &lr, nullptr, LOCK_DISCARD), D3D_OK);
  EXPECT_EQ(dynamic->UnlockRect(0), D3D_OK);

  // A sub-rectangle lock points at its corner; a second lock of the same
  // level is refused until the first is undone.
  Rect r{2, 1, 6, 3};
  // The rectangle runs left, top, right, bottom, so pBits points at texel (2,1).
  ASSERT_EQ(managed->LockRect(0, &lr, &r, 0), D3D_OK);
  // The pitch stays a full row, 8 texels * 4 bytes = 32, even for a sub-rectangle.
  EXPECT_EQ(lr.Pitch, 32);
  std::memset(lr.pBits, 0xAB, 4);
  LockedRect again{};
  EXPECT_EQ(managed->LockRect(0, &again, nullptr, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(managed->UnlockRect(0), D3D_OK);
  // Unlocking without a lock is refused, so locks and unlocks must pair.
  EXPECT_EQ(managed->UnlockRect(0), D3DERR_INVALIDCALL);
  ASSERT_EQ(managed->LockRect(0, &lr, nullptr, LOCK_READONLY), D3D_OK);
  // The 4 bytes written at the corner sit at row 1 * 32 + column 2 * 4 = byte 40 of the whole
  // level. Byte 39, the last byte of texel (1,1), still reads 0 because a new managed texture
  // starts zeroed.
  EXPECT_EQ(static_cast<uint8_t*>(lr.pBits)[1 * 32 + 2 * 4], 0xAB);
  EXPECT_EQ(static_cast<uint8_t*>(lr.pBits)[1 * 32 + 2 * 4 - 1], 0);
  managed->UnlockRect(0);
  // The refused rectangles are: a right edge of 9 past the width of 8; a negative left; and a
  // rectangle with zero width.
  for (Rect bad : {Rect{0, 0, 9, 4}, Rect{-1, 0, 2, 2}, Rect{3, 3, 3, 4}}) {
    EXPECT_EQ(managed->LockRect(0, &lr, &bad, 0), D3DERR_INVALIDCALL);
  }
  // One lock failure is scripted, and it comes back as INVALIDCALL.
  Null().failLock = 1;
  EXPECT_EQ(managed->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(managed->LockRect(0, &lr, nullptr, 0), D3D_OK);
  managed->UnlockRect(0);

  Surface* back = nullptr;
  dev_->GetBackBuffer(0, 0, &back);
  EXPECT_EQ(back->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL);  // not lockable unless asked for
  back->Release();
  // Each texture's count drops to 0 because no other reference or binding remains.
  for (Texture* t : {managed, target, plainDefault, dynamic}) EXPECT_EQ(t->Release(), 0u);
}

TEST_F(NullGfx, BufferLocksNestAndNeedAsManyUnlocks) {
  MakeDevice(Windowed());
  VertexBuffer* vb = nullptr;
  // The buffer is 96 * 40 = 3840 bytes, and the FVF given is stored as passed.
  ASSERT_EQ(dev_->CreateVertexBuffer(96 * 40, USAGE_DYNAMIC | USAGE_WRITEONLY, 0x2C4, POOL_DEFAULT, &vb), D3D_OK);
  BufferDesc bd{};
  vb->GetDesc(&bd);
  EXPECT_EQ(bd.Size, 96u * 40);
  EXPECT_EQ(bd.FVF, 0x2C4u);
  void* whole = nullptr;
  void* part = nullptr;
  // A size of 0 locks from the offset to the end. The second lock nests inside the first and
  // points into the same memory at offset 40.
  ASSERT_EQ(vb->Lock(0, 0, &whole, LOCK_NOOVERWRITE), D3D_OK);
  ASSERT_EQ(vb->Lock(40, 40, &part, 0), D3D_OK);
  EXPECT_EQ(static_cast<uint8_t*>(part), static_cast<uint8_t*>(whole) + 40);
  // An offset of 3832 plus 16 bytes reaches byte 3848, past the 3840-byte size.
  EXPECT_EQ(vb->Lock(96 * 40 - 8, 16, &part, 0), D3DERR_INVALIDCALL);  // past the end
  EXPECT_EQ(vb->Unlock(), D3D_OK);
  EXPECT_EQ(vb->Unlock(), D3D_OK);
  // The two nested locks took two unlocks, so a third unlock is refused.
  EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);

  IndexBuffer* ib = nullptr;
  ASSERT_EQ(dev_->CreateIndexBuffer(20, 0, FMT_INDEX16, POOL_MANAGED, &ib), D3D_OK);
  uint16_t* idx = nullptr;
  ASSERT_EQ(ib->Lock(0, 0, reinterpret_cast<void**>(&idx), 0), D3D_OK);
  uint16_t* one = nullptr;
  // Offset 4 with size 2 is 16-bit index 2. The write through the inner lock shows through the
  // outer pointer as idx[2].
  ASSERT_EQ(ib->Lock(4, 2, reinterpret_cast<void**>(&one), 0), D3D_OK);
  *one = 7;
  ib->Unlock();
  EXPECT_EQ(idx[2], 7);
  ib->Unlock();
  EXPECT_EQ(ib->Release(), 0u);
  // An index buffer must be given an index format, so A8R8G8B8 is refused.
  EXPECT_EQ(dev_->CreateIndexBuffer(20, 0, FMT_A8R8G8B8, POOL_MANAGED, &ib), D3DERR_INVALIDCALL);
  Null().failCreateBuffer = 1;
  VertexBuffer* none = nullptr;
  EXPECT_EQ(dev_->CreateVertexBuffer(64, 0, 0, POOL_MANAGED, &none), D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(none, nullptr);
  // A buffer beyond the whole video memory is refused rather than allocated.
  EXPECT_EQ(dev_->CreateVertexBuffer(Null().availableTextureMem + 1, 0, 0, POOL_MANAGED, &none),
            D3DERR_OUTOFVIDEOMEMORY);
  // A size this large is refused as out of video memory rather than allocated, so noIndices stays
  // unset and nothing needs releasing.
  IndexBuffer* noIndices = nullptr;
  EXPECT_EQ(dev_->CreateIndexBuffer(0x7FFFFFD0, 0, FMT_INDEX16, POOL_MANAGED, &noIndices), D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(vb->Release(), 0u);
}

TEST_F(NullGfx, ReferencesKeepWhatIsStillHeld) {
  MakeDevice(Windowed());
  Texture* t = nullptr;
  ASSERT_EQ(dev_->CreateTexture(16, 16, 0, USAGE_RENDERTARGET, FMT_X8R8G8B8, POOL_DEFAULT, &t), D3D_OK);
  // A held level surface keeps its texture alive after the texture's release.
  Surface* level0 = nullptr;
  // The level surface's count shows only the reference this call handed out, so it reads 1.
  ASSERT_EQ(t->GetSurfaceLevel(0, &level0), D3D_OK);
  EXPECT_EQ(level0->RefCount(), 1u);
  // The texture's own count reaches 0, but the held surface keeps one resource alive.
  EXPECT_EQ(t->Release(), 0u);
  EXPECT_EQ(Null().liveResources, 1);
  SurfaceDesc d{};
  EXPECT_EQ(level0->GetDesc(&d), D3D_OK);
  EXPECT_EQ(d.Width, 16u);
  // Releasing the surface frees the last live resource.
  EXPECT_EQ(level0->Release(), 0u);
  EXPECT_EQ(Null().liveResources, 0);

  // A bound texture survives its release (the count says 0) until unbound.
  ASSERT_EQ(dev_->CreateTexture(16, 16, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &t), D3D_OK);
  // The binding keeps the texture alive without showing in its count. After Release returns 0, one
  // resource is still live until SetTexture(0, nullptr) drops it.
  ASSERT_EQ(dev_->SetTexture(0, t), D3D_OK);
  EXPECT_EQ(t->Release(), 0u);
  EXPECT_EQ(Null().liveResources, 1);
  ASSERT_EQ(dev_->SetTexture(0, nullptr), D3D_OK);
  EXPECT_EQ(Null().liveResources, 0);

  // Resources hold their device: its release reports them.
  VertexBuffer* vb = nullptr;
  ASSERT_EQ(dev_->CreateVertexBuffer(64, 0, 0, POOL_MANAGED, &vb), D3D_OK);
  dev_->AddRef();
  // Release returns the count left. The 2 is the test's reference plus the one the vertex buffer
  // holds, and it falls to 1 once the buffer is gone.
  EXPECT_EQ(dev_->Release(), 2u);  // ours + the buffer's
  EXPECT_EQ(vb->Release(), 0u);
  dev_->AddRef();
  EXPECT_EQ(dev_->Release(), 1u);
}

TEST_F(NullGfx, ResetRefusesWhileDefaultPoolResourcesAreHeld) {
  MakeDevice(Windowed(64, 32));
  Texture* rt = nullptr;
  Texture* managed = nullptr;
  ASSERT_EQ(dev_->CreateTexture(16, 16, 1, USAGE_RENDERTARGET, FMT_X8R8G8B8, POOL_DEFAULT, &rt), D3D_OK);
  ASSERT_EQ(dev_->CreateTexture(16, 16, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &managed), D3D_OK);
  Surface* level = nullptr;
  rt->GetSurfaceLevel(0, &level);
  ASSERT_EQ(dev_->SetRenderTarget(0, level), D3D_OK);
  ASSERT_EQ(dev_->SetTexture(1, rt), D3D_OK);
  // The scripted level is reported by TestCooperativeLevel, while Present answers DEVICELOST.
  Null().cooperativeLevel = D3DERR_DEVICENOTRESET;
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(dev_->Present(), D3DERR_DEVICELOST);

  PresentParameters pp = Windowed(128, 64);
  // Held default-pool objects block a reset, and each held one blocks it alone. Here these are the
  // render-target texture, then its level surface, then the back buffer fetched at GetBackBuffer.
  // The managed texture does not block.
  EXPECT_EQ(dev_->Reset(&pp), D3DERR_INVALIDCALL);  // texture and its surface held
  EXPECT_EQ(rt->Release(), 0u);
  EXPECT_EQ(dev_->Reset(&pp), D3DERR_INVALIDCALL);  // the surface still is
  EXPECT_EQ(level->Release(), 0u);
  Surface* back = nullptr;
  dev_->GetBackBuffer(0, 0, &back);
  EXPECT_EQ(dev_->Reset(&pp), D3DERR_INVALIDCALL);  // so is the back buffer
  back->Release();

  Null().failReset = 1;
  // One scripted reset failure returns DEVICELOST, and the next reset runs.
  EXPECT_EQ(dev_->Reset(&pp), D3DERR_DEVICELOST);
  // Bindings do not count: the render target and stage 1 are dropped by Reset.
  ASSERT_EQ(dev_->Reset(&pp), D3D_OK);
  // After a successful reset the scripted level no longer reports DEVICENOTRESET.
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3D_OK);
  // The render-target texture was only bound by then, and Reset dropped the binding, so only the
  // managed texture is left.
  EXPECT_EQ(Null().liveResources, 1);  // only the managed texture
  dev_->GetBackBuffer(0, 0, &back);
  SurfaceDesc d{};
  back->GetDesc(&d);
  // The back buffer takes the new 128x64 size. Render target 0 becomes that back buffer and the
  // viewport spans it.
  EXPECT_EQ(d.Width, 128u);
  EXPECT_EQ(d.Height, 64u);
  Surface* cur = nullptr;
  ASSERT_EQ(dev_->GetRenderTarget(0, &cur), D3D_OK);
  EXPECT_EQ(cur, back);
  Viewport vp{};
  dev_->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 128u);
  // The returned target holds a reference, so it is released alongside the back buffer.
  cur->Release();
  back->Release();
  uint32_t v = 0;
  dev_->GetRenderState(RS_CULLMODE, &v);
  EXPECT_EQ(v, uint32_t(CULL_CCW));  // states back at their defaults
  EXPECT_EQ(managed->Release(), 0u);

  // A device that is truly lost, rather than waiting for a reset, refuses Reset with DEVICELOST.
  // The level is set back to OK afterwards.
  Null().cooperativeLevel = D3DERR_DEVICELOST;
  EXPECT_EQ(dev_->Reset(&pp), D3DERR_DEVICELOST);
  Null().cooperativeLevel = D3D_OK;
}

TEST_F(NullGfx, ClearsWorkOnTheShadowsInsideTheViewport) {
  MakeDevice(Windowed(8, 4));
  Surface* back = nullptr;
  Surface* copy = nullptr;
  dev_->GetBackBuffer(0, 0, &back);
  ASSERT_EQ(dev_->CreateOffscreenPlainSurface(8, 4, FMT_X8R8G8B8, POOL_SYSTEMMEM, &copy), D3D_OK);
  ASSERT_EQ(dev_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF102030, 1.0f, 0), D3D_OK);
  // The viewport's fields are X, Y, width, height, min Z and max Z. It covers x 2 to 4 and y 1 to
  // 2.
  Viewport vp{2, 1, 3, 2, 0, 1};
  ASSERT_EQ(dev_->SetViewport(&vp), D3D_OK);
  Rect r{0, 0, 3, 3};  // clipped to the viewport: (2,1)-(3,3)
  ASSERT_EQ(dev_->Clear(1, &r, CLEAR_TARGET, 0x00FF0000, 1.0f, 0), D3D_OK);
  ASSERT_EQ(dev_->GetRenderTargetData(back, copy), D3D_OK);
  EXPECT_EQ(Pixel(copy, 0, 0), 0xFF102030u);
  EXPECT_EQ(Pixel(copy, 2, 1), 0xFFFF0000u);  // X8: the alpha byte reads 0xFF
  EXPECT_EQ(Pixel(copy, 2, 2), 0xFFFF0000u);
  // Pixel (3,1) lies inside the viewport but outside the rectangle, and (2,3) lies below the
  // viewport, so both keep the first clear's colour.
  EXPECT_EQ(Pixel(copy, 3, 1), 0xFF102030u);
  EXPECT_EQ(Pixel(copy, 2, 3), 0xFF102030u);
  Viewport tooBig{0, 0, 9, 4, 0, 1};
  // A width of 9 does not fit the 8-pixel back buffer.
  EXPECT_EQ(dev_->SetViewport(&tooBig), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->Clear(0, nullptr, CLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL);  // D24X8 has no stencil

  std::vector<uint32_t> pixels;
  uint32_t w = 0, h = 0;
  // The pixels come back row by row, w to a row, so pixels[1 * 8 + 2] is pixel (2,1).
  ASSERT_TRUE(ReadBackBuffer(dev_, pixels, w, h));
  EXPECT_EQ(w, 8u);
  EXPECT_EQ(h, 4u);
  EXPECT_EQ(pixels[1 * 8 + 2], 0xFFFF0000u);
  EXPECT_EQ(pixels[0], 0xFF102030u);
  copy->Release();
  back->Release();
}

TEST_F(NullGfx, StretchRectAndReadBackFollowTheRules) {
  MakeDevice(Windowed(8, 8));
  Texture* tex = nullptr;
  ASSERT_EQ(dev_->CreateTexture(4, 4, 1, USAGE_RENDERTARGET, FMT_X8R8G8B8, POOL_DEFAULT, &tex), D3D_OK);
  Surface* level = nullptr;
  Surface* back = nullptr;
  Surface* copy = nullptr;
  tex->GetSurfaceLevel(0, &level);
  dev_->GetBackBuffer(0, 0, &back);
  // Four quadrants of different colours on the back buffer.
  const uint32_t colours[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
  // q % 2 picks the left or right half and q / 2 the top or bottom half. For example, q = 1 clears
  // (4,0)-(8,4).
  for (int q = 0; q < 4; ++q) {
    Rect r{(q % 2) * 4, (q / 2) * 4, (q % 2) * 4 + 4, (q / 2) * 4 + 4};
    dev_->Clear(1, &r, CLEAR_TARGET, colours[q], 1.0f, 0);
  }
  // Point-filtered 2:1 shrink keeps one texel per quadrant block.
  ASSERT_EQ(dev_->StretchRect(back, nullptr, level, nullptr, TEXF_POINT), D3D_OK);
  // The shrunken texture's corners each fall inside a different source quadrant. Destination (3,0)
  // comes from the top-right block.
  ASSERT_EQ(dev_->CreateOffscreenPlainSurface(4, 4, FMT_X8R8G8B8, POOL_SYSTEMMEM, &copy), D3D_OK);
  ASSERT_EQ(dev_->GetRenderTargetData(level, copy), D3D_OK);
  EXPECT_EQ(Pixel(copy, 0, 0), colours[0]);
  EXPECT_EQ(Pixel(copy, 3, 0), colours[1]);
  EXPECT_EQ(Pixel(copy, 0, 3), colours[2]);
  EXPECT_EQ(Pixel(copy, 3, 3), colours[3]);
  // Back onto the back buffer, magnified into one corner.
  Rect dst{4, 4, 8, 8};
  // The level's top-left 2x2 holds only colours[0], so the destination quadrant (4,4)-(8,8) turns
  // wholly colours[0]. Pixel (0,0) and pixel (7,3) keep their own quadrants' colours.
  Rect src{0, 0, 2, 2};
  ASSERT_EQ(dev_->StretchRect(level, &src, back, &dst, TEXF_POINT), D3D_OK);
  std::vector<uint32_t> px;
  uint32_t w, h;
  ASSERT_TRUE(ReadBackBuffer(dev_, px, w, h));
  EXPECT_EQ(px[4 * 8 + 4], colours[0]);
  EXPECT_EQ(px[7 * 8 + 7], colours[0]);
  EXPECT_EQ(px[0], colours[0]);
  EXPECT_EQ(px[3 * 8 + 7], colours[1]);

  // Refused: system-memory source, a rectangle outside, overlapping self copy,
  // a read-back into the wrong size or pool.
  EXPECT_EQ(dev_->StretchRect(copy, nullptr, level, nullptr, TEXF_POINT), D3DERR_INVALIDCALL);
  // A source right edge of 9 lies past the 8-pixel surface.
  Rect outside{0, 0, 9, 2};
  EXPECT_EQ(dev_->StretchRect(back, &outside, level, nullptr, TEXF_POINT), D3DERR_INVALIDCALL);
  Rect a{0, 0, 4, 4}, b{2, 2, 6, 6};
  // Copying a surface onto itself is refused when the two rectangles overlap, and here (0,0)-(4,4)
  // and (2,2)-(6,6) share (2,2)-(4,4).
  EXPECT_EQ(dev_->StretchRect(back, &a, back, &b, TEXF_POINT), D3DERR_INVALIDCALL);
  // Read-back needs equal sizes, and here the 8x8 back buffer does not match the 4x4 copy.
  EXPECT_EQ(dev_->GetRenderTargetData(back, copy), D3DERR_INVALIDCALL);
  Surface* defaultPlain = nullptr;
  ASSERT_EQ(dev_->CreateOffscreenPlainSurface(4, 4, FMT_X8R8G8B8, POOL_DEFAULT, &defaultPlain), D3D_OK);
  // A read-back target must be in the system-memory pool. A plain default-pool surface is also no
  // render target, so binding it is refused.
  EXPECT_EQ(dev_->GetRenderTargetData(level, defaultPlain), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->SetRenderTarget(0, defaultPlain), D3DERR_INVALIDCALL);
  defaultPlain->Release();
  copy->Release();
  level->Release();
  back->Release();
  tex->Release();
}

// Point copies between the colour formats: the alpha of an A8 source is
// kept in an A8 target and reads opaque through an X8 one, an X8 source
// reads opaque everywhere, and a 16-bit target gets the colour converted.
TEST_F(NullGfx, PointStretchConvertsBetweenColourFormats) {
  MakeDevice(Windowed(4, 2));
  struct Target {
    Format format;
    Texture* tex = nullptr;
    Surface* level = nullptr;
  };
  Target a8{FMT_A8R8G8B8}, x8{FMT_X8R8G8B8}, a4{FMT_A4R4G4B4};
  for (Target* t : {&a8, &x8, &a4}) {
    ASSERT_EQ(dev_->CreateTexture(4, 2, 1, USAGE_RENDERTARGET, t->format, POOL_DEFAULT, &t->tex), D3D_OK);
    t->tex->GetSurfaceLevel(0, &t->level);
  }
  Surface* back = nullptr;
  dev_->GetBackBuffer(0, 0, &back);
  // The A8 target holds a half-transparent colour on its left half.
  ASSERT_EQ(dev_->SetRenderTarget(0, a8.level), D3D_OK);
  // The A8 target's left half gets alpha 0x40 and its right half is opaque. The back buffer is
  // X8R8G8B8 and is cleared with alpha 0x00.
  Rect left{0, 0, 2, 2}, right{2, 0, 4, 2};
  dev_->Clear(1, &left, CLEAR_TARGET, 0x40336699, 1.0f, 0);
  dev_->Clear(1, &right, CLEAR_TARGET, 0xFF102030, 1.0f, 0);
  ASSERT_EQ(dev_->SetRenderTarget(0, back), D3D_OK);
  dev_->Clear(0, nullptr, CLEAR_TARGET, 0x00C08040, 1.0f, 0);
  // This copies t into a system-memory surface of the same format, then reads 2 bytes for A4R4G4B4
  // and 4 bytes otherwise.
  auto read = [&](Target& t, int x, int y) {
    Surface* copy = nullptr;
    EXPECT_EQ(dev_->CreateOffscreenPlainSurface(4, 2, t.format, POOL_SYSTEMMEM, &copy), D3D_OK);
    EXPECT_EQ(dev_->GetRenderTargetData(t.level, copy), D3D_OK);
    LockedRect lr{};
    EXPECT_EQ(copy->LockRect(&lr, nullptr, LOCK_READONLY), D3D_OK);
    uint32_t v = 0;
    const uint32_t bytes = t.format == FMT_A4R4G4B4 ? 2 : 4;
    std::memcpy(&v, static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * int(bytes), bytes);
    copy->UnlockRect();
    copy->Release();
    return v;
  };
  ASSERT_EQ(dev_->StretchRect(a8.level, nullptr, x8.level, nullptr, TEXF_POINT), D3D_OK);
  // Through an X8 target the alpha reads 0xFF, while the colour bytes 33 66 99 are kept.
  EXPECT_EQ(read(x8, 0, 0), 0xFF336699u);
  EXPECT_EQ(read(x8, 3, 1), 0xFF102030u);
  ASSERT_EQ(dev_->StretchRect(a8.level, nullptr, a4.level, nullptr, TEXF_POINT), D3D_OK);
  // Each 8-bit channel becomes 4 bits. Alpha, red, green and blue of 0x40, 0x33, 0x66 and 0x99
  // give 4, 3, 6 and 9, and those of 0xFF102030 give F, 1, 2 and 3.
  EXPECT_EQ(read(a4, 1, 1), 0x4369u);
  EXPECT_EQ(read(a4, 2, 0), 0xF123u);
  ASSERT_EQ(dev_->StretchRect(back, nullptr, a8.level, nullptr, TEXF_POINT), D3D_OK);
  // The X8 back buffer was cleared with alpha 0x00, yet it reads opaque once copied into an A8
  // target.
  EXPECT_EQ(read(a8, 0, 0), 0xFFC08040u);
  EXPECT_EQ(read(a8, 3, 1), 0xFFC08040u);
  for (Target* t : {&a8, &x8, &a4}) {
    t->level->Release();
    t->tex->Release();
  }
  back->Release();
}

TEST_F(NullGfx, WithoutPixelWorkClearsAndCopiesCheckTheirArgumentsButLeaveThePixels) {
  MakeDevice(Windowed(8, 8));
  Surface* back = nullptr;
  dev_->GetBackBuffer(0, 0, &back);
  Texture* tex = nullptr;
  ASSERT_EQ(dev_->CreateTexture(8, 8, 1, USAGE_RENDERTARGET, FMT_X8R8G8B8, POOL_DEFAULT, &tex), D3D_OK);
  Surface* level = nullptr;
  tex->GetSurfaceLevel(0, &level);
  ASSERT_EQ(dev_->Clear(0, nullptr, CLEAR_TARGET, 0xFF102030, 1.0f, 0), D3D_OK);
  // With pixelWork off, clears and copies still check their arguments and answer as usual, but
  // they change no pixel. The back buffer therefore keeps 0xFF102030 from the first clear.
  Null().pixelWork = false;
  EXPECT_EQ(dev_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
  EXPECT_EQ(dev_->StretchRect(back, nullptr, level, nullptr, TEXF_POINT), D3D_OK);
  Rect outside{0, 0, 9, 2};
  EXPECT_EQ(dev_->StretchRect(back, &outside, level, nullptr, TEXF_POINT), D3DERR_INVALIDCALL);
  std::vector<uint32_t> px;
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(ReadBackBuffer(dev_, px, w, h));
  EXPECT_EQ(px[0], 0xFF102030u) << "the clear left the pixels";
  // Back on: the next clear paints again.
  Null().pixelWork = true;
  ASSERT_EQ(dev_->Clear(0, nullptr, CLEAR_TARGET, 0xFF405060, 1.0f, 0), D3D_OK);
  ASSERT_TRUE(ReadBackBuffer(dev_, px, w, h));
  EXPECT_EQ(px[0], 0xFF405060u);
  level->Release();
  tex->Release();
  back->Release();
}

TEST_F(NullGfx, LinearStretchAveragesNeighbours) {
  MakeDevice(Windowed(2, 1, false));
  Rect left{0, 0, 1, 1}, right{1, 0, 2, 1};
  // The 2x1 back buffer is black on the left and 0xC8 = 200 per channel on the right.
  dev_->Clear(1, &left, CLEAR_TARGET, 0xFF000000, 1, 0);
  dev_->Clear(1, &right, CLEAR_TARGET, 0xFFC8C8C8, 1, 0);
  Texture* tex = nullptr;
  ASSERT_EQ(dev_->CreateTexture(1, 1, 1, USAGE_RENDERTARGET, FMT_X8R8G8B8, POOL_DEFAULT, &tex), D3D_OK);
  Surface* level = nullptr;
  Surface* back = nullptr;
  Surface* copy = nullptr;
  tex->GetSurfaceLevel(0, &level);
  dev_->GetBackBuffer(0, 0, &back);
  // A linear 2:1 shrink to one pixel averages the two neighbours, so (0 + 200) / 2 = 100 = 0x64
  // per channel.
  ASSERT_EQ(dev_->StretchRect(back, nullptr, level, nullptr, TEXF_LINEAR), D3D_OK);
  dev_->CreateOffscreenPlainSurface(1, 1, FMT_X8R8G8B8, POOL_SYSTEMMEM, &copy);
  dev_->GetRenderTargetData(level, copy);
  EXPECT_EQ(Pixel(copy, 0, 0), 0xFF646464u);
  // Halfway between two levels rounds up: 0.5, 1.5 and 2.5 become 1, 2, 3.
  dev_->Clear(1, &right, CLEAR_TARGET, 0xFF010305, 1, 0);
  // The right pixel is now 01, 03 and 05, and averaging each with 0 gives 0.5, 1.5 and 2.5.
  ASSERT_EQ(dev_->StretchRect(back, nullptr, level, nullptr, TEXF_LINEAR), D3D_OK);
  dev_->GetRenderTargetData(level, copy);
  EXPECT_EQ(Pixel(copy, 0, 0), 0xFF010203u);
  copy->Release();
  level->Release();
  back->Release();
  tex->Release();
}

TEST_F(NullGfx, CallsAreRecordedWithTheirArguments) {
  MakeDevice(Windowed(64, 32));
  // The calls made during device creation are cleared, so the indexes below start at the first
  // draw.
  Null().calls.clear();
  // This makes draws from user memory keep a byte copy of their vertices.
  Null().recordVertices = true;
  struct V {
    float x, y, z, rhw;
    uint32_t c;
  };
  V quad[3] = {{0, 0, 0, 1, 0xFFFFFFFF}, {10, 0, 0, 1, 0xFFFFFFFF}, {0, 10, 0, 1, 0xFF00FF00}};
  // The refused draw is still recorded and opens the name list, but DrawCallCount ignores it.
  EXPECT_EQ(dev_->DrawPrimitiveUP(PT_TRIANGLELIST, 1, quad, sizeof(V)), D3DERR_INVALIDCALL);  // outside a scene
  EXPECT_EQ(DrawCallCount(dev_), 0u) << "a refused draw is not counted";
  dev_->BeginScene();
  dev_->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1.0f, 0);
  dev_->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
  dev_->SetSamplerState(0, SAMP_MAGFILTER, TEXF_LINEAR);
  dev_->SetTextureStageState(1, TSS_COLOROP, TOP_BUMPENVMAP);
  dev_->SetFVF(FVF_XYZRHW | FVF_DIFFUSE);
  ASSERT_EQ(dev_->DrawPrimitiveUP(PT_TRIANGLELIST, 1, quad, sizeof(V)), D3D_OK);
  dev_->EndScene();
  dev_->Present();

  std::vector<std::string> names;
  for (const NullCall& c : Null().calls) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"DrawPrimitiveUP", "BeginScene", "Clear", "SetRenderState",
                                             "SetSamplerState", "SetTextureStageState", "SetFVF", "DrawPrimitiveUP",
                                             "EndScene", "Present"}));
  // Clear's arguments are recorded in order: count, flags, colour, Z and stencil. The float Z is
  // kept by its bits through FloatBits.
  EXPECT_EQ(Null().calls[2].args, (std::vector<uint64_t>{0, CLEAR_TARGET, 0xFF000000, FloatBits(1.0f), 0}));
  EXPECT_EQ(Null().calls[3].args, (std::vector<uint64_t>{RS_SRCBLEND, BLEND_SRCALPHA}));
  EXPECT_EQ(Null().calls[4].args, (std::vector<uint64_t>{0, SAMP_MAGFILTER, TEXF_LINEAR}));
  EXPECT_EQ(Null().calls[5].args, (std::vector<uint64_t>{1, TSS_COLOROP, TOP_BUMPENVMAP}));
  const NullCall& draw = Null().calls[7];
  // The record keeps the type, the primitive count and the stride, but not the pointer. The vertex
  // bytes are copied instead, three vertices of sizeof(V) each.
  EXPECT_EQ(draw.args, (std::vector<uint64_t>{PT_TRIANGLELIST, 1, sizeof(V)}));
  ASSERT_EQ(draw.vertices.size(), sizeof(quad));
  EXPECT_EQ(std::memcmp(draw.vertices.data(), quad, sizeof(quad)), 0);

  // Indexed draws check every index against the stream.
  VertexBuffer* vb = nullptr;
  IndexBuffer* ib = nullptr;
  ASSERT_EQ(dev_->CreateVertexBuffer(sizeof(quad), 0, 0, POOL_MANAGED, &vb), D3D_OK);
  // Six bytes hold three 16-bit indices.
  ASSERT_EQ(dev_->CreateIndexBuffer(6, 0, FMT_INDEX16, POOL_MANAGED, &ib), D3D_OK);
  void* p = nullptr;
  vb->Lock(0, 0, &p, 0);
  std::memcpy(p, quad, sizeof(quad));
  vb->Unlock();
  uint16_t* idx = nullptr;
  ib->Lock(0, 0, reinterpret_cast<void**>(&idx), 0);
  idx[0] = 0;
  idx[1] = 1;
  idx[2] = 3;  // one past the last vertex
  ib->Unlock();
  dev_->SetStreamSource(0, vb, 0, sizeof(V));
  dev_->SetIndices(ib);
  dev_->BeginScene();
  // With index 2 set to 3, the draw reaches past the three vertices in the stream, so it is
  // refused.
  EXPECT_EQ(dev_->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL);
  // Offset 4 with size 2 rewrites index 2 alone, to 2.
  ib->Lock(4, 2, reinterpret_cast<void**>(&idx), 0);
  idx[0] = 2;
  ib->Unlock();
  EXPECT_EQ(dev_->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, 3, 0, 1), D3D_OK);
  // With 1 as the second argument, the same indices reach past the three vertices in the stream
  // again.
  EXPECT_EQ(dev_->DrawIndexedPrimitive(PT_TRIANGLELIST, 1, 0, 3, 0, 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->DrawPrimitive(PT_TRIANGLELIST, 1, 1), D3DERR_INVALIDCALL);  // vertices 1..3 of 3
  EXPECT_EQ(dev_->DrawPrimitive(PT_TRIANGLELIST, 0, 1), D3D_OK);
  // The accepted draws are the DrawPrimitiveUP inside the scene, the second indexed draw and the
  // last DrawPrimitive. The three refused draws in between are not counted.
  EXPECT_EQ(DrawCallCount(dev_), 3u) << "the accepted draws of every kind";
  EXPECT_EQ(DrawCallCount(nullptr), 0u);
  auto draws = CallsNamed("DrawIndexedPrimitive");
  // Both refused indexed draws are recorded too, so the accepted one is draws[1].
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[1]->args, (std::vector<uint64_t>{PT_TRIANGLELIST, 0, 0, 3, 0, 1}));
  dev_->EndScene();
  // A bound texture stays alive until it is unbound, so the stream and indices are unbound before
  // the releases. This lets the counts reach zero in TearDown.
  dev_->SetStreamSource(0, nullptr, 0, 0);
  dev_->SetIndices(nullptr);
  vb->Release();
  ib->Release();

  // Recording can be switched off.
  size_t n = Null().calls.size();
  // With recording off, Present leaves the call list at its earlier size.
  Null().recordCalls = false;
  dev_->Present();
  EXPECT_EQ(Null().calls.size(), n);
}

TEST_F(NullGfx, StatesStartAtTheDeviceDefaults) {
  MakeDevice(Windowed());
  struct Case {
    RenderState s;
    uint32_t v;
  };
  for (const Case& c : {Case{RS_ZENABLE, 1}, Case{RS_ZWRITEENABLE, 1}, Case{RS_LIGHTING, 1},
                        Case{RS_SRCBLEND, BLEND_ONE}, Case{RS_DESTBLEND, BLEND_ZERO}, Case{RS_ALPHAFUNC, CMP_ALWAYS},
                        Case{RS_ZFUNC, CMP_LESSEQUAL}, Case{RS_FOGEND, FloatBits(1.0f)},
                        Case{RS_COLORWRITEENABLE, 0xF}, Case{RS_DIFFUSEMATERIALSOURCE, MCS_COLOR1}}) {
    // 12345 is a sentinel, so a Get that writes nothing fails the check.
    uint32_t v = 12345;
    ASSERT_EQ(dev_->GetRenderState(c.s, &v), D3D_OK);
    EXPECT_EQ(v, c.v) << "state " << c.s;
  }
  Matrix m{};
  ASSERT_EQ(dev_->GetTransform(TS_WORLD, &m), D3D_OK);
  // The world matrix starts as identity, with 1 on the diagonal and a zero translation row.
  EXPECT_EQ(m.m[0][0], 1.0f);
  EXPECT_EQ(m.m[3][0], 0.0f);
  // State 300 is not a known state, and stage 8 is past the last stage accepted.
  EXPECT_EQ(dev_->SetRenderState(RenderState(300), 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->SetTextureStageState(8, TSS_COLOROP, TOP_DISABLE), D3DERR_INVALIDCALL);
}

TEST(NullGfxHelpers, FvfStrideCountsEveryElement) {
  EXPECT_EQ(FvfStride(0x2C4), 40u);  // XYZRHW, diffuse, specular, two texture sets
  // Position takes 12 bytes, the normal 12 and one texture pair 8, giving 32. Position and diffuse
  // give 12 + 4 = 16, and all four together give 36.
  EXPECT_EQ(FvfStride(FVF_XYZ | FVF_NORMAL | FVF_TEX1), 32u);
  EXPECT_EQ(FvfStride(FVF_XYZ | FVF_DIFFUSE), 16u);
  EXPECT_EQ(FvfStride(FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE | FVF_TEX1), 36u);
}

}  // namespace
