// The graphics device of the platform layer.
//
// The engine was designed around a fixed-function, Direct3D-9-style device:
// COM-like reference-counted objects, numeric result codes, render, sampler
// and texture-stage states, pools, lockable textures and buffers, transforms,
// one directional light, vertex fog and pre-transformed sprite vertices. This
// header offers exactly that shape, with the same numeric values for formats,
// states and results (so the constants that the game stores and logs keep
// their meaning), and two backends behind it:
//   - gl:   OpenGL 3.3 core through libepoxy on an SDL window; a small shader
//           set emulates the fixed-function subset;
//   - null: no GPU; records calls, keeps CPU shadows of every texture, surface
//           and buffer so locks, clears and copies work; for tests. Its
//           control block (NullControl) scripts adapters, caps, lost devices
//           and failures.
// Nothing above platform/ includes SDL or GL; they use this header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat::app {
class Window;
}

namespace plat::gfx {

using HRESULT = int32_t;

// Result codes (the values of the Direct3D 9 codes, so logs name them).
constexpr HRESULT D3D_OK = 0;
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = HRESULT(0x8876017Cu);
constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = HRESULT(0x88760818u);
constexpr HRESULT D3DERR_NOTFOUND = HRESULT(0x88760866u);
constexpr HRESULT D3DERR_DEVICELOST = HRESULT(0x88760868u);
constexpr HRESULT D3DERR_DEVICENOTRESET = HRESULT(0x88760869u);
constexpr HRESULT D3DERR_NOTAVAILABLE = HRESULT(0x8876086Au);
constexpr HRESULT D3DERR_INVALIDDEVICE = HRESULT(0x8876086Bu);
constexpr HRESULT D3DERR_INVALIDCALL = HRESULT(0x8876086Cu);
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = HRESULT(0x88760827u);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
inline bool Failed(HRESULT r) { return r < 0; }
inline bool Succeeded(HRESULT r) { return r >= 0; }

// Pixel formats (Direct3D 9 numbering).
enum Format : uint32_t {
  FMT_UNKNOWN = 0,
  FMT_R8G8B8 = 20,
  FMT_A8R8G8B8 = 21,
  FMT_X8R8G8B8 = 22,
  FMT_R5G6B5 = 23,
  FMT_X1R5G5B5 = 24,
  FMT_A1R5G5B5 = 25,
  FMT_A4R4G4B4 = 26,
  FMT_R3G3B2 = 27,
  FMT_A8 = 28,
  FMT_A8R3G3B2 = 29,
  FMT_X4R4G4B4 = 30,
  FMT_A8P8 = 40,
  FMT_P8 = 41,
  FMT_L8 = 50,
  FMT_A8L8 = 51,
  FMT_A4L4 = 52,
  FMT_V8U8 = 60,
  FMT_L6V5U5 = 61,
  FMT_X8L8V8U8 = 62,
  FMT_Q8W8V8U8 = 63,
  FMT_V16U16 = 64,
  FMT_D16_LOCKABLE = 70,
  FMT_D32 = 71,
  FMT_D15S1 = 73,
  FMT_D24S8 = 75,
  FMT_D24X8 = 77,
  FMT_D24X4S4 = 79,
  FMT_D16 = 80,
  FMT_VERTEXDATA = 100,
  FMT_INDEX16 = 101,
  FMT_INDEX32 = 102,
  FMT_DXT1 = 0x31545844,  // 'DXT1'
  FMT_DXT2 = 0x32545844,
  FMT_DXT3 = 0x33545844,
  FMT_DXT4 = 0x34545844,
  FMT_DXT5 = 0x35545844,
  FMT_YUY2 = 0x32595559,
  FMT_UYVY = 0x59565955,
};

enum Pool : uint32_t { POOL_DEFAULT = 0, POOL_MANAGED = 1, POOL_SYSTEMMEM = 2, POOL_SCRATCH = 3 };

// Usage flags.
constexpr uint32_t USAGE_RENDERTARGET = 0x1;
constexpr uint32_t USAGE_DEPTHSTENCIL = 0x2;
constexpr uint32_t USAGE_WRITEONLY = 0x8;
constexpr uint32_t USAGE_DYNAMIC = 0x200;

// Lock flags.
constexpr uint32_t LOCK_READONLY = 0x10;
constexpr uint32_t LOCK_DISCARD = 0x2000;
constexpr uint32_t LOCK_NOOVERWRITE = 0x1000;

enum DevType : uint32_t { DEVTYPE_HAL = 1, DEVTYPE_REF = 2 };
enum ResourceType : uint32_t { RTYPE_SURFACE = 1, RTYPE_TEXTURE = 3, RTYPE_VERTEXBUFFER = 6, RTYPE_INDEXBUFFER = 7 };

// Behaviour flags of CreateDevice.
constexpr uint32_t CREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr uint32_t CREATE_HARDWARE_VERTEXPROCESSING = 0x40;

enum SwapEffect : uint32_t { SWAPEFFECT_DISCARD = 1, SWAPEFFECT_FLIP = 2, SWAPEFFECT_COPY = 3 };
constexpr uint32_t PRESENT_INTERVAL_DEFAULT = 0;
constexpr uint32_t PRESENT_INTERVAL_ONE = 1;
constexpr uint32_t PRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

// Flexible vertex format bits.
constexpr uint32_t FVF_XYZ = 0x002;
constexpr uint32_t FVF_XYZRHW = 0x004;
constexpr uint32_t FVF_NORMAL = 0x010;
constexpr uint32_t FVF_DIFFUSE = 0x040;
constexpr uint32_t FVF_SPECULAR = 0x080;
constexpr uint32_t FVF_TEX1 = 0x100;
constexpr uint32_t FVF_TEX2 = 0x200;
// Byte size of one vertex of the given format (positions, normal, colours, 2D texcoords).
uint32_t FvfStride(uint32_t fvf);

enum PrimitiveType : uint32_t {
  PT_POINTLIST = 1,
  PT_LINELIST = 2,
  PT_LINESTRIP = 3,
  PT_TRIANGLELIST = 4,
  PT_TRIANGLESTRIP = 5,
  PT_TRIANGLEFAN = 6,
};

// Clear flags.
constexpr uint32_t CLEAR_TARGET = 1;
constexpr uint32_t CLEAR_ZBUFFER = 2;
constexpr uint32_t CLEAR_STENCIL = 4;

// Render states (Direct3D 9 numbering; only these are honoured).
enum RenderState : uint32_t {
  RS_ZENABLE = 7,
  RS_FILLMODE = 8,
  RS_SHADEMODE = 9,
  RS_ZWRITEENABLE = 14,
  RS_ALPHATESTENABLE = 15,
  RS_SRCBLEND = 19,
  RS_DESTBLEND = 20,
  RS_CULLMODE = 22,
  RS_ZFUNC = 23,
  RS_ALPHAREF = 24,
  RS_ALPHAFUNC = 25,
  RS_DITHERENABLE = 26,
  RS_ALPHABLENDENABLE = 27,
  RS_FOGENABLE = 28,
  RS_SPECULARENABLE = 29,
  RS_FOGCOLOR = 34,
  RS_FOGTABLEMODE = 35,
  RS_FOGSTART = 36,  // float bits
  RS_FOGEND = 37,    // float bits
  RS_FOGDENSITY = 38,
  RS_RANGEFOGENABLE = 48,
  RS_TEXTUREFACTOR = 60,
  RS_LIGHTING = 137,
  RS_AMBIENT = 139,
  RS_FOGVERTEXMODE = 140,
  RS_COLORVERTEX = 141,
  RS_LOCALVIEWER = 142,
  RS_NORMALIZENORMALS = 143,
  RS_DIFFUSEMATERIALSOURCE = 145,
  RS_SPECULARMATERIALSOURCE = 146,
  RS_AMBIENTMATERIALSOURCE = 147,
  RS_EMISSIVEMATERIALSOURCE = 148,
  RS_COLORWRITEENABLE = 168,
  RS_BLENDOP = 171,
  RS_SCISSORTESTENABLE = 174,
  RS_SEPARATEALPHABLENDENABLE = 206,
  RS_SRCBLENDALPHA = 207,
  RS_DESTBLENDALPHA = 208,
  RS_BLENDOPALPHA = 209,
  RS_MAX_ = 256,
};
inline uint32_t FloatBits(float f) {
  uint32_t u;
  __builtin_memcpy(&u, &f, 4);
  return u;
}
inline float BitsFloat(uint32_t u) {
  float f;
  __builtin_memcpy(&f, &u, 4);
  return f;
}

enum Blend : uint32_t {
  BLEND_ZERO = 1,
  BLEND_ONE = 2,
  BLEND_SRCCOLOR = 3,
  BLEND_INVSRCCOLOR = 4,
  BLEND_SRCALPHA = 5,
  BLEND_INVSRCALPHA = 6,
  BLEND_DESTALPHA = 7,
  BLEND_INVDESTALPHA = 8,
  BLEND_DESTCOLOR = 9,
  BLEND_INVDESTCOLOR = 10,
  BLEND_SRCALPHASAT = 11,
};
enum BlendOp : uint32_t { BLENDOP_ADD = 1, BLENDOP_SUBTRACT = 2, BLENDOP_REVSUBTRACT = 3, BLENDOP_MIN = 4, BLENDOP_MAX = 5 };
enum Cull : uint32_t { CULL_NONE = 1, CULL_CW = 2, CULL_CCW = 3 };
enum Cmp : uint32_t {
  CMP_NEVER = 1,
  CMP_LESS = 2,
  CMP_EQUAL = 3,
  CMP_LESSEQUAL = 4,
  CMP_GREATER = 5,
  CMP_NOTEQUAL = 6,
  CMP_GREATEREQUAL = 7,
  CMP_ALWAYS = 8,
};
enum FogMode : uint32_t { FOG_NONE = 0, FOG_EXP = 1, FOG_EXP2 = 2, FOG_LINEAR = 3 };
enum MaterialSource : uint32_t { MCS_MATERIAL = 0, MCS_COLOR1 = 1, MCS_COLOR2 = 2 };

// Texture-stage states (three stages are honoured).
enum TextureStageState : uint32_t {
  TSS_COLOROP = 1,
  TSS_COLORARG1 = 2,
  TSS_COLORARG2 = 3,
  TSS_ALPHAOP = 4,
  TSS_ALPHAARG1 = 5,
  TSS_ALPHAARG2 = 6,
  TSS_BUMPENVMAT00 = 7,  // float bits
  TSS_BUMPENVMAT01 = 8,
  TSS_BUMPENVMAT10 = 9,
  TSS_BUMPENVMAT11 = 10,
  TSS_TEXCOORDINDEX = 11,
  TSS_BUMPENVLSCALE = 22,
  TSS_BUMPENVLOFFSET = 23,
  TSS_TEXTURETRANSFORMFLAGS = 24,
  TSS_COLORARG0 = 26,
  TSS_ALPHAARG0 = 27,
  TSS_RESULTARG = 28,
  TSS_MAX_ = 33,
};
enum TextureOp : uint32_t {
  TOP_DISABLE = 1,
  TOP_SELECTARG1 = 2,
  TOP_SELECTARG2 = 3,
  TOP_MODULATE = 4,
  TOP_MODULATE2X = 5,
  TOP_MODULATE4X = 6,
  TOP_ADD = 7,
  TOP_ADDSIGNED = 8,
  TOP_ADDSIGNED2X = 9,
  TOP_SUBTRACT = 10,
  TOP_ADDSMOOTH = 11,
  TOP_BLENDDIFFUSEALPHA = 12,
  TOP_BLENDTEXTUREALPHA = 13,
  TOP_BLENDFACTORALPHA = 14,
  TOP_BLENDCURRENTALPHA = 16,
  TOP_BUMPENVMAP = 22,
  TOP_BUMPENVMAPLUMINANCE = 23,
  TOP_DOTPRODUCT3 = 24,
};
// Texture arguments.
constexpr uint32_t TA_DIFFUSE = 0;
constexpr uint32_t TA_CURRENT = 1;
constexpr uint32_t TA_TEXTURE = 2;
constexpr uint32_t TA_TFACTOR = 3;
constexpr uint32_t TA_SPECULAR = 4;
constexpr uint32_t TA_COMPLEMENT = 0x10;
constexpr uint32_t TA_ALPHAREPLICATE = 0x20;

enum SamplerState : uint32_t {
  SAMP_ADDRESSU = 1,
  SAMP_ADDRESSV = 2,
  SAMP_ADDRESSW = 3,
  SAMP_BORDERCOLOR = 4,
  SAMP_MAGFILTER = 5,
  SAMP_MINFILTER = 6,
  SAMP_MIPFILTER = 7,
  SAMP_MAX_ = 14,
};
enum TexFilter : uint32_t { TEXF_NONE = 0, TEXF_POINT = 1, TEXF_LINEAR = 2 };
enum TexAddress : uint32_t { TADDRESS_WRAP = 1, TADDRESS_MIRROR = 2, TADDRESS_CLAMP = 3, TADDRESS_BORDER = 4 };

enum TransformType : uint32_t { TS_VIEW = 2, TS_PROJECTION = 3, TS_TEXTURE0 = 16, TS_WORLD = 256 };

constexpr int kMaxTextureStages = 3;
constexpr int kMaxSamplers = 3;

struct Rect {
  int32_t left, top, right, bottom;
};
struct LockedRect {
  int32_t Pitch;
  void* pBits;
};
struct SurfaceDesc {
  gfx::Format Format;
  ResourceType Type;
  uint32_t Usage;
  gfx::Pool Pool;
  uint32_t MultiSampleType;
  uint32_t MultiSampleQuality;
  uint32_t Width;
  uint32_t Height;
};
struct BufferDesc {
  gfx::Format Format;
  ResourceType Type;
  uint32_t Usage;
  gfx::Pool Pool;
  uint32_t Size;
  uint32_t FVF;
};
struct DisplayMode {
  uint32_t Width, Height, RefreshRate;
  gfx::Format Format;
  bool operator==(const DisplayMode&) const = default;
};
struct Viewport {
  uint32_t X, Y, Width, Height;
  float MinZ, MaxZ;
};
struct ColorValue {
  float r, g, b, a;
};
struct Vector3 {
  float x, y, z;
};
// Row-major 4x4 matrix, row vectors multiplied from the right (v' = v * M).
struct Matrix {
  float m[4][4];
};
enum LightType : uint32_t { LIGHT_POINT = 1, LIGHT_SPOT = 2, LIGHT_DIRECTIONAL = 3 };
struct Light {
  LightType Type;
  ColorValue Diffuse, Specular, Ambient;
  Vector3 Position, Direction;
  float Range, Falloff, Attenuation0, Attenuation1, Attenuation2, Theta, Phi;
};
struct Material {
  ColorValue Diffuse, Ambient, Specular, Emissive;
  float Power;
};

struct PresentParameters {
  uint32_t BackBufferWidth = 0;
  uint32_t BackBufferHeight = 0;
  Format BackBufferFormat = FMT_UNKNOWN;
  uint32_t BackBufferCount = 0;
  uint32_t MultiSampleType = 0;
  uint32_t MultiSampleQuality = 0;
  gfx::SwapEffect SwapEffect = SWAPEFFECT_DISCARD;
  app::Window* DeviceWindow = nullptr;
  bool Windowed = true;
  bool EnableAutoDepthStencil = false;
  Format AutoDepthStencilFormat = FMT_UNKNOWN;
  uint32_t Flags = 0;
  uint32_t FullScreenRefreshRateInHz = 0;
  uint32_t PresentationInterval = 0;
};

// Capability bits used by the engine.
constexpr uint32_t PTEXTURECAPS_POW2 = 0x2;
constexpr uint32_t PTEXTURECAPS_SQUAREONLY = 0x20;
constexpr uint32_t PTEXTURECAPS_NONPOW2CONDITIONAL = 0x100;
constexpr uint32_t DEVCAPS_HWTRANSFORMANDLIGHT = 0x10000;
constexpr uint32_t PMISCCAPS_SEPARATEALPHABLEND = 0x20000;
constexpr uint32_t PMISCCAPS_BLENDOP = 0x800;
// Texture-operation capability bits (Caps::TextureOpCaps).
constexpr uint32_t TEXOPCAPS_DISABLE = 0x1;
constexpr uint32_t TEXOPCAPS_SELECTARG1 = 0x2;
constexpr uint32_t TEXOPCAPS_SELECTARG2 = 0x4;
constexpr uint32_t TEXOPCAPS_MODULATE = 0x8;
constexpr uint32_t TEXOPCAPS_MODULATE2X = 0x10;
constexpr uint32_t TEXOPCAPS_MODULATE4X = 0x20;
constexpr uint32_t TEXOPCAPS_ADD = 0x40;
constexpr uint32_t TEXOPCAPS_ADDSIGNED = 0x80;
constexpr uint32_t TEXOPCAPS_ADDSIGNED2X = 0x100;
constexpr uint32_t TEXOPCAPS_SUBTRACT = 0x200;
constexpr uint32_t TEXOPCAPS_ADDSMOOTH = 0x400;
constexpr uint32_t TEXOPCAPS_BLENDDIFFUSEALPHA = 0x800;
constexpr uint32_t TEXOPCAPS_BLENDTEXTUREALPHA = 0x1000;
constexpr uint32_t TEXOPCAPS_BLENDFACTORALPHA = 0x2000;
constexpr uint32_t TEXOPCAPS_BLENDCURRENTALPHA = 0x8000;
constexpr uint32_t TEXOPCAPS_BUMPENVMAP = 0x200000;
constexpr uint32_t TEXOPCAPS_BUMPENVMAPLUMINANCE = 0x400000;
constexpr uint32_t TEXOPCAPS_DOTPRODUCT3 = 0x800000;
struct Caps {
  DevType DeviceType;
  uint32_t DevCaps;
  uint32_t TextureCaps;
  uint32_t PrimitiveMiscCaps;
  uint32_t MaxTextureWidth, MaxTextureHeight;
  uint32_t MaxPrimitiveCount;
  uint32_t MaxVertexIndex;
  uint32_t MaxTextureBlendStages;
  uint32_t MaxSimultaneousTextures;
  uint32_t MaxActiveLights;
  uint32_t TextureOpCaps;  // TEXOPCAPS_* bits
};
// What both backends report unless told otherwise: no power-of-two or square
// restriction, hardware T&L, separate alpha blending, three texture stages
// with every operation of TextureOp (bump mapping included).
Caps DefaultCaps();
struct AdapterIdentifier {
  std::string Driver;
  std::string Description;
  uint32_t VendorId, DeviceId, SubSysId, Revision;
};

// Reference counting as the engine expects: AddRef/Release return the new
// count; the object is destroyed when it reaches 0. Getters that hand out an
// object (GetSurfaceLevel, GetBackBuffer, ...) add a reference.
// Further rules of both backends:
//  - what the device keeps bound (SetTexture, SetRenderTarget, SetStreamSource,
//    SetIndices) does not show in the count: releasing a bound texture returns
//    0, and the texture lives on until it is unbound (or the device resets);
//  - a texture, surface or buffer that the program holds keeps its device
//    alive (so a device's Release reports what is still held);
//  - a held level surface keeps its texture alive;
//  - the back buffer and the depth surface belong to the device: their count
//    is only what the program holds;
//  - Reset fails with D3DERR_INVALIDCALL while the program holds any
//    default-pool object (the back buffer and depth surface included).
class Unknown {
 public:
  uint32_t AddRef() { return ++refs_; }
  // A Release of an object without references does nothing (returns 0).
  uint32_t Release() {
    if (refs_ == 0) return 0;
    uint32_t r = --refs_;
    if (r == 0) FinalRelease();
    return r;
  }
  uint32_t RefCount() const { return refs_; }

 protected:
  virtual ~Unknown() = default;
  // Runs when the count reaches 0. Objects owned by a container (the back
  // buffer, the depth surface, a texture's level surfaces) override it: their
  // container decides when they are destroyed.
  virtual void FinalRelease() { delete this; }
  void SetRefCount(uint32_t n) { refs_ = n; }

 private:
  uint32_t refs_ = 1;
};

class Surface : public Unknown {
 public:
  virtual HRESULT GetDesc(SurfaceDesc* desc) = 0;
  // rect may be null for the whole surface.
  virtual HRESULT LockRect(LockedRect* locked, const Rect* rect, uint32_t flags) = 0;
  virtual HRESULT UnlockRect() = 0;
};

class Texture : public Unknown {
 public:
  virtual uint32_t GetLevelCount() = 0;
  virtual HRESULT GetLevelDesc(uint32_t level, SurfaceDesc* desc) = 0;
  virtual HRESULT GetSurfaceLevel(uint32_t level, Surface** surface) = 0;
  virtual HRESULT LockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags) = 0;
  virtual HRESULT UnlockRect(uint32_t level) = 0;
};

class VertexBuffer : public Unknown {
 public:
  // size 0 locks from offset to the end. Locks nest (each needs an Unlock).
  virtual HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(BufferDesc* desc) = 0;
};

class IndexBuffer : public Unknown {
 public:
  virtual HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(BufferDesc* desc) = 0;
};

class Device : public Unknown {
 public:
  // D3D_OK, D3DERR_DEVICELOST or D3DERR_DEVICENOTRESET.
  virtual HRESULT TestCooperativeLevel() = 0;
  virtual HRESULT Reset(PresentParameters* params) = 0;
  virtual HRESULT Present() = 0;
  virtual HRESULT GetDeviceCaps(Caps* caps) = 0;
  virtual uint32_t GetAvailableTextureMem() = 0;

  virtual HRESULT GetBackBuffer(uint32_t swapChain, uint32_t index, Surface** surface) = 0;
  virtual HRESULT GetDepthStencilSurface(Surface** surface) = 0;
  virtual HRESULT GetRenderTarget(uint32_t index, Surface** surface) = 0;
  virtual HRESULT SetRenderTarget(uint32_t index, Surface* surface) = 0;

  virtual HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format,
                                Pool pool, Texture** texture) = 0;
  virtual HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                                     VertexBuffer** buffer) = 0;
  virtual HRESULT CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool,
                                    IndexBuffer** buffer) = 0;
  virtual HRESULT CreateOffscreenPlainSurface(uint32_t width, uint32_t height, Format format, Pool pool,
                                              Surface** surface) = 0;

  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  // rects may be null (whole viewport). color is ARGB.
  virtual HRESULT Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z,
                        uint32_t stencil) = 0;
  virtual HRESULT SetViewport(const Viewport* viewport) = 0;
  virtual HRESULT GetViewport(Viewport* viewport) = 0;
  // The rectangle draws are held to while RS_SCISSORTESTENABLE is on (clears
  // are not); an empty one lets no pixel through. SetRenderTarget sets it
  // to the whole target.
  virtual HRESULT SetScissorRect(const Rect* rect) = 0;
  virtual HRESULT GetScissorRect(Rect* rect) = 0;

  virtual HRESULT SetRenderState(RenderState state, uint32_t value) = 0;
  virtual HRESULT GetRenderState(RenderState state, uint32_t* value) = 0;
  virtual HRESULT SetSamplerState(uint32_t sampler, SamplerState type, uint32_t value) = 0;
  virtual HRESULT GetSamplerState(uint32_t sampler, SamplerState type, uint32_t* value) = 0;
  virtual HRESULT SetTextureStageState(uint32_t stage, TextureStageState type, uint32_t value) = 0;
  virtual HRESULT SetTexture(uint32_t stage, Texture* texture) = 0;

  virtual HRESULT SetTransform(TransformType type, const Matrix* matrix) = 0;
  virtual HRESULT GetTransform(TransformType type, Matrix* matrix) = 0;
  virtual HRESULT SetLight(uint32_t index, const Light* light) = 0;
  virtual HRESULT LightEnable(uint32_t index, bool enable) = 0;
  virtual HRESULT SetMaterial(const Material* material) = 0;

  virtual HRESULT SetFVF(uint32_t fvf) = 0;
  virtual HRESULT SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride) = 0;
  virtual HRESULT SetIndices(IndexBuffer* buffer) = 0;
  virtual HRESULT DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) = 0;
  virtual HRESULT DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertexIndex, uint32_t minIndex,
                                       uint32_t numVertices, uint32_t startIndex, uint32_t primitiveCount) = 0;
  virtual HRESULT DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* data,
                                  uint32_t stride) = 0;

  // Copies (and scales) a rectangle between render targets / the back buffer
  // and render-target textures. filter: TEXF_POINT or TEXF_LINEAR.
  virtual HRESULT StretchRect(Surface* src, const Rect* srcRect, Surface* dst, const Rect* dstRect,
                              TexFilter filter) = 0;
  // Reads a render target back into a system-memory surface of the same size and format.
  virtual HRESULT GetRenderTargetData(Surface* renderTarget, Surface* destSurface) = 0;
};

class Direct3D : public Unknown {
 public:
  virtual uint32_t GetAdapterCount() = 0;
  virtual HRESULT GetAdapterIdentifier(uint32_t adapter, AdapterIdentifier* id) = 0;
  virtual uint32_t GetAdapterModeCount(uint32_t adapter, Format format) = 0;
  virtual HRESULT EnumAdapterModes(uint32_t adapter, Format format, uint32_t mode, DisplayMode* out) = 0;
  // The desktop mode.
  virtual HRESULT GetAdapterDisplayMode(uint32_t adapter, DisplayMode* mode) = 0;
  virtual HRESULT GetDeviceCaps(uint32_t adapter, DevType type, Caps* caps) = 0;
  virtual HRESULT CheckDeviceFormat(uint32_t adapter, DevType type, Format adapterFormat, uint32_t usage,
                                    ResourceType rtype, Format checkFormat) = 0;
  virtual HRESULT CheckDepthStencilMatch(uint32_t adapter, DevType type, Format adapterFormat,
                                         Format renderTargetFormat, Format depthStencilFormat) = 0;
  virtual HRESULT CreateDevice(uint32_t adapter, DevType type, app::Window* focusWindow, uint32_t behaviourFlags,
                               PresentParameters* params, Device** device) = 0;
};

enum class Backend { Gl, Null };
// Chooses the backend for the next Direct3DCreate9. The default is taken from
// the environment variable VL_GFX ("null" or "gl"), else Gl.
void SetBackend(Backend backend);
Backend CurrentBackend();
// Creates the device factory; null when the backend cannot start.
Direct3D* Direct3DCreate9(uint32_t sdkVersion);
// Whether an OpenGL 3.3 core context can be made on this machine (tries once
// with a hidden window of its own; the answer is kept). For tests that must
// skip rather than fail where no GL exists at all.
bool GlContextAvailable(std::string* why = nullptr);

// ---------------------------------------------------------------------------
// Null backend control: lets tests script what the "hardware" reports and
// observe what the engine asks of it.
struct NullCall {
  std::string name;            // "CreateDevice", "Reset", "Present", "SetRenderState", "DrawPrimitive", ...
  std::vector<uint64_t> args;  // the numeric arguments, in order
  // Draw calls with NullControl::recordVertices: the bytes of the vertices the
  // draw reads (for indexed draws the range minIndex .. minIndex+numVertices-1
  // after the base vertex), stride as set.
  std::vector<uint8_t> vertices;
};
struct NullControl {
  std::vector<DisplayMode> modes;  // adapter 0's mode list (every format)
  DisplayMode desktop{1920, 1080, 60, FMT_X8R8G8B8};
  Caps caps = DefaultCaps();       // reported for both device types
  bool hardwareAvailable = true;   // GetDeviceCaps(HAL) succeeds
  std::vector<Format> depthFormats{FMT_D32, FMT_D24X8, FMT_D16_LOCKABLE, FMT_D16};  // accepted depth formats
  std::vector<Format> textureFormats{FMT_A8R8G8B8, FMT_X8R8G8B8, FMT_R5G6B5, FMT_X1R5G5B5, FMT_A1R5G5B5,
                                     FMT_A4R4G4B4, FMT_R8G8B8, FMT_L8, FMT_A8};
  bool failCreateDirect3D = false;
  int failCreateDevice = 0;   // the next N CreateDevice calls fail with D3DERR_NOTAVAILABLE
  int failReset = 0;          // the next N Reset calls fail with D3DERR_DEVICELOST
  int failCreateTexture = 0;  // the next N CreateTexture / CreateOffscreenPlainSurface fail (D3DERR_OUTOFVIDEOMEMORY)
  int failCreateBuffer = 0;   // the next N CreateVertexBuffer / CreateIndexBuffer fail (D3DERR_OUTOFVIDEOMEMORY)
  int failLock = 0;           // the next N LockRect / Lock calls fail with D3DERR_INVALIDCALL
  bool recordVertices = false;  // draw calls also record their vertex bytes (NullCall::vertices)
  HRESULT cooperativeLevel = D3D_OK;  // what TestCooperativeLevel returns
  uint32_t availableTextureMem = 256u << 20;
  bool recordCalls = true;
  // Clears and stretch copies update the surfaces' CPU pixels; off, they only
  // check their arguments (long runs that never read a pixel back).
  bool pixelWork = true;
  std::vector<NullCall> calls;  // every device call, in order, while recordCalls
  int liveDevices = 0;
  int liveResources = 0;  // textures, surfaces and buffers not yet destroyed
};
// The one control block of the null backend (reset it between tests with ResetNullControl).
NullControl& Null();
void ResetNullControl();

// Reads the pixels of the current back buffer (after the last Present) as
// ARGB, top row first. Works on both backends; for tests and screenshots.
bool ReadBackBuffer(Device* device, std::vector<uint32_t>& pixels, uint32_t& width, uint32_t& height);
// Waits until the device has carried out everything it was given (nothing
// to wait for on the null backend): the end of a frame's cost.
void FinishFrame(Device* device);
// The draw calls the device accepted since it was made (0 for none).
uint64_t DrawCallCount(Device* device);

}  // namespace plat::gfx
