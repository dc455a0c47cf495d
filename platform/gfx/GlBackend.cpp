// The gl backend: OpenGL 3.3 core through libepoxy on the program's SDL window.
//
// Every render target, the back buffer included, is a GL texture stored top
// row first (GL row 0 holds the top row), so read-backs, stretch copies and
// textures sampled from targets need no flipping; Present blits the back
// buffer upside down onto the window, scaled to the drawable. Positions map to
// GL windows coordinates with the original device's pixel-centre convention
// (a pixel's centre lies on integer coordinates). Textures keep a CPU shadow
// for locks and are uploaded on unlock (level 0 only: the engine fills and
// samples only that level). The fixed-function pipeline is emulated by the
// programs of GlShader.cpp; GL state changes go through a cache.
#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "platform/app/Window.h"
#include "platform/gfx/GfxBackends.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxPixels.h"
#include "platform/gfx/GlShader.h"

namespace plat::gfx::detail {

namespace {

using gl::kGlStages;
using gl::ProgramKey;

// Read once on the first call: any value of the variable, even an empty one, turns the checks on
// for the whole run.
bool DebugGl() {
  static const bool on = std::getenv("VL_GL_DEBUG") != nullptr;
  return on;
}

// Drains every pending error and reports each under the given label. With debugging off, errors
// stay queued in GL until something else calls glGetError.
void CheckGl(const char* where) {
  if (!DebugGl()) return;
  for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) std::fprintf(stderr, "gl error 0x%x at %s\n", e, where);
}

// Unknown factors map to GL_ONE.
GLenum BlendFactor(uint32_t b) {
  switch (b) {
    case BLEND_ZERO:
      return GL_ZERO;
    case BLEND_ONE:
      return GL_ONE;
    case BLEND_SRCCOLOR:
      return GL_SRC_COLOR;
    case BLEND_INVSRCCOLOR:
      return GL_ONE_MINUS_SRC_COLOR;
    case BLEND_SRCALPHA:
      return GL_SRC_ALPHA;
    case BLEND_INVSRCALPHA:
      return GL_ONE_MINUS_SRC_ALPHA;
    case BLEND_DESTALPHA:
      return GL_DST_ALPHA;
    case BLEND_INVDESTALPHA:
      return GL_ONE_MINUS_DST_ALPHA;
    case BLEND_DESTCOLOR:
      return GL_DST_COLOR;
    case BLEND_INVDESTCOLOR:
      return GL_ONE_MINUS_DST_COLOR;
    case BLEND_SRCALPHASAT:
      return GL_SRC_ALPHA_SATURATE;
    default:
      return GL_ONE;
  }
}

// The two "both" factors set source and destination together.
void ResolveBoth(uint32_t& src, uint32_t& dst) {
  // Both "both" factors overwrite dst as well, whatever the state held for it.
  if (src == 12) {  // both source alpha
    src = BLEND_SRCALPHA;
    dst = BLEND_INVSRCALPHA;
  } else if (src == 13) {  // both inverse source alpha
    src = BLEND_INVSRCALPHA;
    dst = BLEND_SRCALPHA;
  }
}

// Unknown blend operations fall back to addition.
GLenum BlendEquation(uint32_t op) {
  switch (op) {
    case BLENDOP_SUBTRACT:
      return GL_FUNC_SUBTRACT;
    case BLENDOP_REVSUBTRACT:
      return GL_FUNC_REVERSE_SUBTRACT;
    case BLENDOP_MIN:
      return GL_MIN;
    case BLENDOP_MAX:
      return GL_MAX;
    default:
      return GL_FUNC_ADD;
  }
}

// Any comparison not listed, always included, becomes GL_ALWAYS.
GLenum DepthFunc(uint32_t c) {
  switch (c) {
    case CMP_NEVER:
      return GL_NEVER;
    case CMP_LESS:
      return GL_LESS;
    case CMP_EQUAL:
      return GL_EQUAL;
    case CMP_LESSEQUAL:
      return GL_LEQUAL;
    case CMP_GREATER:
      return GL_GREATER;
    case CMP_NOTEQUAL:
      return GL_NOTEQUAL;
    case CMP_GREATEREQUAL:
      return GL_GEQUAL;
    default:
      return GL_ALWAYS;
  }
}

// The plain wrap mode and any unknown address mode repeat.
GLenum Wrap(uint32_t a) {
  switch (a) {
    case TADDRESS_MIRROR:
      return GL_MIRRORED_REPEAT;
    case TADDRESS_CLAMP:
      return GL_CLAMP_TO_EDGE;
    case TADDRESS_BORDER:
      return GL_CLAMP_TO_BORDER;
    default:
      return GL_REPEAT;
  }
}

// Triangle lists and any unknown type draw as separate triangles.
GLenum PrimMode(PrimitiveType t) {
  switch (t) {
    case PT_POINTLIST:
      return GL_POINTS;
    case PT_LINELIST:
      return GL_LINES;
    case PT_LINESTRIP:
      return GL_LINE_STRIP;
    case PT_TRIANGLESTRIP:
      return GL_TRIANGLE_STRIP;
    case PT_TRIANGLEFAN:
      return GL_TRIANGLE_FAN;
    default:
      return GL_TRIANGLES;
  }
}

// Reorders an ARGB word to RGBA floats: 0x80FF0000 gives (1, 0, 0, 128/255).
void ArgbToFloats(uint32_t c, float out[4]) {
  out[0] = float((c >> 16) & 255) / 255.0f;
  out[1] = float((c >> 8) & 255) / 255.0f;
  out[2] = float(c & 255) / 255.0f;
  out[3] = float(c >> 24) / 255.0f;
}

void CopyColor(const ColorValue& c, float out[4]) {
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
  out[3] = c.a;
}

// Row-major product a·b accumulated in double; with the row vectors this device uses, Mul(world,
// view) applies world first.
Matrix Mul(const Matrix& a, const Matrix& b) {
  Matrix r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += double(a.m[i][k]) * b.m[k][j];
      r.m[i][j] = float(s);
    }
  return r;
}

// Inverse transpose of the upper 3x3 (for normals), as a 4x4 with w = 1.
Matrix NormalMatrix(const Matrix& m) {
  // The cofactors of the upper 3x3 are taken in double; the determinant below is expanded along
  // the first row.
  const double a = m.m[0][0], b = m.m[0][1], c = m.m[0][2];
  const double d = m.m[1][0], e = m.m[1][1], f = m.m[1][2];
  const double g = m.m[2][0], h = m.m[2][1], i = m.m[2][2];
  const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  const double D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
  const double G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
  double det = a * A + b * B + c * C;
  Matrix r{};
  // A determinant closer to zero than 1e-30 is replaced by 1e-30, so a singular matrix yields very
  // large finite entries instead of dividing by zero.
  if (std::fabs(det) < 1e-30) det = 1e-30;
  // inverse = adjugate / det; adjugate = cofactor transposed; we want the
  // inverse transposed, i.e. the cofactor matrix / det.
  const double cof[3][3] = {{A, B, C}, {D, E, F}, {G, H, I}};
  for (int r0 = 0; r0 < 3; ++r0)
    for (int c0 = 0; c0 < 3; ++c0) r.m[r0][c0] = float(cof[r0][c0] / det);
  // The translation row and column stay zero: a normal times this matrix is not moved.
  r.m[3][3] = 1.0f;
  return r;
}

// Depth formats kept as GL_DEPTH24_STENCIL8 (the others have no stencil).
bool DepthHasStencil(Format f) {
  // Has to match AllocateDepth, which stores every format not named here as GL_DEPTH24_STENCIL8;
  // Fbo then attaches those at the combined depth-stencil point.
  return f != FMT_D16 && f != FMT_D16_LOCKABLE && f != FMT_D24X8 && f != FMT_D32;
}

// A program that failed to link stays in the map with ok false, so GetProgram answers null for its
// key without compiling it again.
struct Program {
  GLuint id = 0;
  bool ok = false;
};

// What the GL context currently has, so that unchanged states are not sent.
struct GlCache {
  // ~0u and -1 mean "unknown", so the first request for each state always reaches GL.
  GLuint drawFbo = ~0u, readFbo = ~0u;
  GLuint program = ~0u;
  int blend = -1;
  GLenum bSrc = 0, bDst = 0, bSrcA = 0, bDstA = 0, bEq = 0, bEqA = 0;
  int depthTest = -1, depthWrite = -1;
  GLenum depthFunc = 0;
  int cull = -1;
  GLenum cullFace = 0;
  int colorMask = -1;
  int scissor = -1;
  GLint sx = -1, sy = -1, sw = -1, sh = -1;
  GLint vx = -1, vy = -1, vw = -1, vh = -1;
  int depthClamp = -1;
  GLenum polygon = 0;
  // The texture bound on each stage unit, compared before every bind in BackendDraw.
  GLuint unitTex[kGlStages] = {~0u, ~0u, ~0u};
  // 0 equals no GL_TEXTURE0 + n, so the first unit change always calls glActiveTexture.
  GLenum activeUnit = 0;
  struct Samp {
    // mag = 0 on stage 0 is what BackendDraw reads as "samplers never set up" to force
    // ApplySamplers on the first draw.
    GLenum mag = 0, min = 0, s = 0, t = 0;
    uint32_t border = 1;
  } samp[kGlStages];
  // Vertex setup.
  GLuint vbuf = ~0u;
  // The byte offset of the vertex data in vbuf; with vstride and vfvf it decides whether
  // SetupVertices can keep the attribute pointers.
  uintptr_t vbase = ~uintptr_t(0);
  uint32_t vstride = 0, vfvf = 0;
  // The index buffer bound as element array; it belongs to the single vertex array object, so
  // caching it is sound while vao_ stays bound.
  GLuint ebuf = ~0u;
};

class GlDirect3D;

// The device on one SDL window and its own GL context. Every public backend hook first makes that
// context current, goes through the GlCache for state, and leaves the cache matching what GL
// holds.
class GlDevice final : public DeviceBase {
 public:
  GlDevice(GlDirect3D* d3d, DevType type, const PresentParameters& pp, app::Window* w, SDL_Window* sw);
  ~GlDevice() override;
  HRESULT Init();
  // Waits until the driver has carried out every command given.
  void Finish() {
    // The context must be current, or glFinish would wait on whichever context another device left
    // current.
    MakeCurrent();
    glFinish();
  }

  void BackendReadSurface(SurfaceImpl* s) override;
  void BackendSurfaceUnlocked(SurfaceImpl* s, const Rect& dirty) override;
  void BackendBufferUnlocked(BufferCore* b, uint32_t begin, uint32_t end) override;
  void BackendDestroyTexture(TextureImpl* t) override;
  void BackendDestroySurface(SurfaceImpl* s) override;
  void BackendDestroyBuffer(BufferCore* b) override;

 protected:
  HRESULT BackendCreateTexture(TextureImpl* t) override;
  HRESULT BackendCreateSurface(SurfaceImpl* s) override;
  HRESULT BackendCreateBuffer(BufferCore* b, bool index) override;
  HRESULT BackendClear(SurfaceImpl* target, SurfaceImpl* depth, const std::vector<Rect>& rects, uint32_t flags,
                       uint32_t color, float z, uint32_t stencil) override;
  HRESULT BackendStretchRect(SurfaceImpl* src, const Rect& sr, SurfaceImpl* dst, const Rect& dr,
                             TexFilter filter) override;
  HRESULT BackendGetRenderTargetData(SurfaceImpl* rt, SurfaceImpl* dst) override;
  HRESULT BackendDraw(const DrawCall& dc) override;
  HRESULT BackendPresent() override;
  HRESULT BackendApplyPresent(const PresentParameters& pp) override;
  HRESULT BackendCooperativeLevel() override;
  HRESULT BackendBeforeReset() override;
  // Only a reset clears the lost flag that BackendCooperativeLevel sets when a fullscreen window
  // is minimised.
  void BackendAfterReset() override { lost_ = false; }

 private:
  void MakeCurrent();
  void ApplyWindowMode(const PresentParameters& pp);
  GLuint ColorTex(SurfaceImpl* s);
  GLuint Fbo(GLuint color, SurfaceImpl* depth);
  GLuint TargetFbo(SurfaceImpl* rt);
  void ForgetFbos(GLuint color, GLuint depthRb);
  void BindDrawFbo(GLuint f);
  void BindReadFbo(GLuint f);
  void SetScissor(bool on, GLint x = 0, GLint y = 0, GLint w = 0, GLint h = 0);
  void SetColorMask(int mask);
  void SetDepthWrite(bool on);
  void EditUnit();
  void UploadRect(GLuint tex, SurfaceImpl* s, const Rect& r);
  void AllocateTexture(GLuint tex, uint32_t w, uint32_t h, Format f, bool target);
  void ClearTexture(GLuint tex);
  void AllocateDepth(SurfaceImpl* d);
  void ReadPixels(GLuint fbo, uint32_t w, uint32_t h, std::vector<uint32_t>& out);

  ProgramKey BuildKey(bool transformed) const;
  Program* GetProgram(const ProgramKey& k);
  void UploadUniforms(SurfaceImpl* rt);
  void ApplyFixedState(bool transformed, SurfaceImpl* rt, bool depthAttached);
  void ApplySamplers();
  void SetupVertices(const DrawCall& dc);

  GlDirect3D* gld3d_;
  SDL_Window* win_;
  SDL_GLContext ctx_ = nullptr;
  // True when glClipControl is available; GetProgram passes it to the vertex source, which then
  // need not remap depth itself.
  bool clipControl_ = false;
  // Set by BackendCooperativeLevel on a minimised fullscreen window; only BackendAfterReset clears
  // it.
  bool lost_ = false;
  // One vertex array object stays bound for the context's life; streamBuf_ receives user-pointer
  // vertices each draw, and ubo_ holds the UniformBlock at binding 0.
  GLuint vao_ = 0, streamBuf_ = 0, ubo_ = 0;
  // One sampler object per stage, bound once in Init to units 0..kGlStages-1; ApplySamplers
  // changes only their parameters.
  GLuint samplers_[kGlStages] = {};
  struct FboEntry {
    GLuint color, depth, fbo;
  };
  // Framebuffers keyed by color texture and depth renderbuffer name, searched linearly by Fbo and
  // pruned by ForgetFbos when either attachment is destroyed or reallocated.
  std::vector<FboEntry> fbos_;
  std::unordered_map<ProgramKey, Program, gl::ProgramKeyHash> programs_;
  GlCache c_;
  // The key that lastProgram_ was made for; BackendDraw reuses both until a key-affecting dirty
  // bit is set.
  ProgramKey lastKey_;
  Program* lastProgram_ = nullptr;  // points into programs_ (node-based: stable)
  // The target size the uniform viewport terms were computed for; a draw to a target of another
  // size uploads them again.
  uint32_t uniformTargetW_ = 0, uniformTargetH_ = 0;
  // One bit per stage holding a signed bump texture; UploadUniforms writes these flags, so a
  // change forces an upload.
  uint32_t uniformSignedMask_ = 0;
  // False until the first upload and after every present-parameter change, so the next draw always
  // uploads.
  bool uniformsValid_ = false;
};

class GlDirect3D final : public Direct3DBase {
 public:
  GlDirect3D() : Direct3DBase(Backend::Gl) {}
  // Balances the SDL_InitSubSystem in CreateGlDirect3D; SDL counts subsystem initialisations, so
  // other users of video stay up.
  ~GlDirect3D() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

  // Each display mode is offered in both a 32-bit and a 16-bit format; modes that differ only in
  // SDL pixel format collapse into one entry through add.
  std::vector<DisplayMode> AllModes() override {
    std::vector<DisplayMode> out;
    auto add = [&](DisplayMode m) {
      if (std::find(out.begin(), out.end(), m) == out.end()) out.push_back(m);
    };
    const int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; ++i) {
      SDL_DisplayMode m{};
      if (SDL_GetDisplayMode(0, i, &m) != 0 || m.w <= 0 || m.h <= 0) continue;
      // A refresh rate of 0 means SDL does not know it; it is reported as 60 Hz.
      uint32_t hz = m.refresh_rate > 0 ? uint32_t(m.refresh_rate) : 60;
      add(DisplayMode{uint32_t(m.w), uint32_t(m.h), hz, FMT_X8R8G8B8});
      add(DisplayMode{uint32_t(m.w), uint32_t(m.h), hz, FMT_R5G6B5});
    }
    if (out.empty()) {  // a display without a mode list still has its desktop
      DisplayMode d = Desktop();
      add(DisplayMode{d.Width, d.Height, d.RefreshRate, FMT_X8R8G8B8});
      add(DisplayMode{d.Width, d.Height, d.RefreshRate, FMT_R5G6B5});
    }
    return out;
  }
  DisplayMode Desktop() override {
    SDL_DisplayMode m{};
    // Falls back to 640x480 at 60 Hz in 32 bits when SDL cannot tell the desktop mode.
    if (SDL_GetDesktopDisplayMode(0, &m) != 0 || m.w <= 0 || m.h <= 0) return DisplayMode{640, 480, 60, FMT_X8R8G8B8};
    return DisplayMode{uint32_t(m.w), uint32_t(m.h), m.refresh_rate > 0 ? uint32_t(m.refresh_rate) : 60,
                       SDL_BITSPERPIXEL(m.format) == 16 ? FMT_R5G6B5 : FMT_X8R8G8B8};
  }
  Caps AdapterCaps() override {
    Caps c = DefaultCaps();
    // maxTexture is 8192 until the first device's Init reads the GL limit, so caps asked for
    // before then report 8192.
    c.MaxTextureWidth = c.MaxTextureHeight = maxTexture;
    return c;
  }
  bool HardwareAvailable() override { return true; }
  bool TextureFormatOk(Format f, uint32_t usage) override {
    if (usage & USAGE_RENDERTARGET) return px::IsRenderTargetFormat(f);
    return px::IsTextureFormat(f);
  }
  bool DepthFormatOk(Format f) override { return px::IsDepthFormat(f); }
  // A fixed 512 MiB: GL offers no core query for free video memory.
  uint32_t TextureMemory() override { return 512u << 20; }

  HRESULT GetAdapterIdentifier(uint32_t adapter, AdapterIdentifier* id) override {
    if (adapter != 0 || !id) return D3DERR_INVALIDCALL;
    const char* drv = SDL_GetCurrentVideoDriver();
    *id = AdapterIdentifier{std::string("OpenGL 3.3 on SDL ") + (drv ? drv : "?"),
                            renderer.empty() ? std::string("OpenGL") : renderer, 0, 0, 0, 0};
    return D3D_OK;
  }

  HRESULT CreateDevice(uint32_t adapter, DevType type, app::Window* focusWindow, uint32_t, PresentParameters* params,
                       Device** device) override {
    if (!device || !params) return D3DERR_INVALIDCALL;
    *device = nullptr;
    // Only adapter 0 exists, and the reference type is served by the same GL device.
    if (adapter != 0 || (type != DEVTYPE_HAL && type != DEVTYPE_REF)) return D3DERR_INVALIDCALL;
    app::Window* w = params->DeviceWindow ? params->DeviceWindow : focusWindow;
    if (!w || !w->NativeHandle()) return D3DERR_INVALIDCALL;
    // The parameters are completed on a copy, so the caller's *params changes only when the device
    // is made successfully.
    PresentParameters p = *params;
    HRESULT h = CompletePresent(p, w);
    if (Failed(h)) return h;
    // The window's native handle is the SDL_Window that the context is created on.
    auto* dev = new GlDevice(this, type, p, w, static_cast<SDL_Window*>(w->NativeHandle()));
    h = dev->Init();
    if (Failed(h)) {
      // The device is reference counted: Release runs its destructor, which copes with a missing
      // or partly set-up context.
      dev->Release();
      return h;
    }
    *params = p;
    *device = dev;
    return D3D_OK;
  }

  // Updated by GlDevice::Init from GL_MAX_TEXTURE_SIZE, capped at 16384.
  uint32_t maxTexture = 8192;
  std::string renderer;
};

// ---------------------------------------------------------------------------

GlDevice::GlDevice(GlDirect3D* d3d, DevType type, const PresentParameters& pp, app::Window* w, SDL_Window* sw)
    : DeviceBase(d3d, type, pp, w, false), gld3d_(d3d), win_(sw) {}

// GL objects are deleted only while their own context is current, and the context itself goes
// last. Without a context, TearDown still runs; the destroy hooks return early when ctx_ is null.
GlDevice::~GlDevice() {
  if (ctx_) {
    MakeCurrent();
    TearDown();
    for (const FboEntry& f : fbos_) glDeleteFramebuffers(1, &f.fbo);
    for (auto& [k, p] : programs_)
      if (p.id) glDeleteProgram(p.id);
    glDeleteSamplers(kGlStages, samplers_);
    glDeleteBuffers(1, &streamBuf_);
    glDeleteBuffers(1, &ubo_);
    glDeleteVertexArrays(1, &vao_);
    SDL_GL_MakeCurrent(win_, nullptr);
    SDL_GL_DeleteContext(ctx_);
  } else {
    TearDown();
  }
}

void GlDevice::MakeCurrent() {
  // Switching only when another context is current makes this cheap enough to call at the start of
  // every hook.
  if (ctx_ && SDL_GL_GetCurrentContext() != ctx_) {
    SDL_GL_MakeCurrent(win_, ctx_);
    // Another device may have used the context in between: nothing cached is
    // shared between contexts, so the cache stays valid.
  }
}

HRESULT GlDevice::Init() {
  // The fullscreen mode is set before the context is made, so the context is created on the window
  // in its final mode.
  ApplyWindowMode(pp_);
  // The attributes take effect only for contexts created after them, so they come before
  // SDL_GL_CreateContext.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  ctx_ = SDL_GL_CreateContext(win_);
  if (!ctx_) {
    std::fprintf(stderr, "gfx: no OpenGL 3.3 core context: %s\n", SDL_GetError());
    return D3DERR_NOTAVAILABLE;
  }
  SDL_GL_MakeCurrent(win_, ctx_);
  // epoxy reports major·10 + minor, so 3.3 is 33 and 4.6 is 46.
  if (epoxy_gl_version() < 33) {
    std::fprintf(stderr, "gfx: OpenGL %d.%d is below 3.3\n", epoxy_gl_version() / 10, epoxy_gl_version() % 10);
    return D3DERR_NOTAVAILABLE;
  }
  GLint maxTex = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
  if (maxTex > 0) gld3d_->maxTexture = uint32_t(std::min(maxTex, 16384));
  if (const GLubyte* r = glGetString(GL_RENDERER)) gld3d_->renderer = reinterpret_cast<const char*>(r);
  // clip control is core from 4.5 on and otherwise needs the extension.
  clipControl_ = epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control");
  // Lower-left origin keeps GL's usual window orientation, and zero-to-one makes clip z run from 0
  // to 1 as on the original device.
  if (clipControl_) glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
  // Flat shading then takes each primitive's colour from its first vertex, as the original device
  // does.
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  glFrontFace(GL_CCW);
  // All uploads and read-backs use four-byte BGRA pixels, so every row is already a multiple of
  // four bytes.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glGenVertexArrays(1, &vao_);
  glBindVertexArray(vao_);
  glGenBuffers(1, &streamBuf_);
  glGenBuffers(1, &ubo_);
  glBindBuffer(GL_UNIFORM_BUFFER, ubo_);
  // Storage is sized once for the whole UniformBlock; UploadUniforms replaces its contents, and
  // GetProgram ties each program's "State" block to binding 0.
  glBufferData(GL_UNIFORM_BUFFER, sizeof(gl::UniformBlock), nullptr, GL_DYNAMIC_DRAW);
  glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo_);
  glGenSamplers(kGlStages, samplers_);
  for (int s = 0; s < kGlStages; ++s) glBindSampler(GLuint(s), samplers_[s]);
  // Immediate presentation turns vsync off; every other interval waits for one vertical blank.
  SDL_GL_SetSwapInterval(pp_.PresentationInterval == PRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
  CheckGl("init");
  return InitImplicit();
}

void GlDevice::ApplyWindowMode(const PresentParameters& pp) {
  // In fullscreen the display gets the closest mode to the back buffer, asking for 565 pixels when
  // the back-buffer format has two bytes per pixel.
  if (!pp.Windowed) {
    SDL_DisplayMode want{};
    want.w = int(pp.BackBufferWidth);
    want.h = int(pp.BackBufferHeight);
    want.refresh_rate = int(pp.FullScreenRefreshRateInHz);
    want.format = px::BytesPerPixel(pp.BackBufferFormat) == 2 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
    SDL_DisplayMode got{};
    int display = SDL_GetWindowDisplayIndex(win_);
    if (display < 0) display = 0;
    // SDL_GetClosestDisplayMode returns null when no mode fits; the requested mode is then used as
    // it stands.
    if (!SDL_GetClosestDisplayMode(display, &want, &got)) got = want;
    SDL_SetWindowDisplayMode(win_, &got);
    SDL_SetWindowFullscreen(win_, SDL_WINDOW_FULLSCREEN);
  } else if (SDL_GetWindowFlags(win_) & SDL_WINDOW_FULLSCREEN) {
    SDL_SetWindowFullscreen(win_, 0);
  }
}

HRESULT GlDevice::BackendCooperativeLevel() {
  // A windowed device is never lost. In fullscreen, minimising reports DEVICELOST; after the
  // window comes back, DEVICENOTRESET is reported until a reset clears lost_.
  if (!pp_.Windowed) {
    const bool minimised = (SDL_GetWindowFlags(win_) & SDL_WINDOW_MINIMIZED) != 0;
    if (minimised) lost_ = true;
    if (lost_) return minimised ? D3DERR_DEVICELOST : D3DERR_DEVICENOTRESET;
  }
  return D3D_OK;
}

HRESULT GlDevice::BackendBeforeReset() {
  // A reset is refused only while the window is still minimised; a lost but restored device may
  // reset.
  return BackendCooperativeLevel() == D3DERR_DEVICELOST ? D3DERR_DEVICELOST : D3D_OK;
}

HRESULT GlDevice::BackendApplyPresent(const PresentParameters& pp) {
  MakeCurrent();
  ApplyWindowMode(pp);
  SDL_GL_SetSwapInterval(pp.PresentationInterval == PRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
  SurfaceImpl* back = BackBufferSurface();
  // The back buffer keeps its GL texture name but gets new storage at the new size, then starts
  // cleared to transparent black.
  AllocateTexture(back->glTex, back->Width(), back->Height(), back->desc.Format, true);
  ClearTexture(back->glTex);
  if (SurfaceImpl* d = DepthSurface()) {
    // Framebuffers holding the old depth renderbuffer are dropped before its storage changes size.
    if (d->glTex) ForgetFbos(0, d->glTex);
    AllocateDepth(d);
  }
  // The back buffer changed size: every framebuffer made with it is remade.
  ForgetFbos(back->glTex, 0);
  // The viewport terms depend on the target size, so the next draw must upload the uniforms again.
  uniformsValid_ = false;
  CheckGl("reset");
  return D3D_OK;
}

// --- textures, surfaces and buffers ---------------------------------------

void GlDevice::EditUnit() {
  // Unit 7 is the unit for creating and uploading textures, so binding there leaves the stage
  // bindings cached in c_.unitTex in place.
  if (c_.activeUnit != GL_TEXTURE0 + 7) {
    glActiveTexture(GL_TEXTURE0 + 7);
    c_.activeUnit = GL_TEXTURE0 + 7;
  }
}

// Every format is stored as 8 bits per channel, and UploadRect widens other formats to ARGB.
// Opaque render targets use RGB8; opaque textures stay RGBA8, with alpha read as 1 through the
// swizzle. Called again on an existing texture, it replaces the storage.
void GlDevice::AllocateTexture(GLuint tex, uint32_t w, uint32_t h, Format f, bool target) {
  EditUnit();
  glBindTexture(GL_TEXTURE_2D, tex);
  const bool opaque = px::IsOpaqueFormat(f);
  const GLint internal = target && opaque ? GL_RGB8 : GL_RGBA8;
  // One level, said before the storage is made: told later, the driver
  // would already have made room for a whole chain of smaller levels.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, opaque ? GL_ONE : GL_ALPHA);
  // No data is given, so the contents are undefined until a clear or upload; the callers do one
  // straight after.
  glTexImage2D(GL_TEXTURE_2D, 0, internal, GLsizei(w), GLsizei(h), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
}

// Goes through the cached framebuffer, scissor and mask setters so that the GlCache still matches
// GL afterwards; the target ends cleared to transparent black.
void GlDevice::ClearTexture(GLuint tex) {
  BindDrawFbo(Fbo(tex, nullptr));
  SetScissor(false);
  SetColorMask(0xF);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
}

void GlDevice::AllocateDepth(SurfaceImpl* d) {
  // The renderbuffer name lives in glTex, and an existing one is reused, so a resize keeps the
  // same name.
  if (!d->glTex) glGenRenderbuffers(1, &d->glTex);
  glBindRenderbuffer(GL_RENDERBUFFER, d->glTex);
  GLenum f;
  switch (d->desc.Format) {
    case FMT_D16:
    case FMT_D16_LOCKABLE:
      f = GL_DEPTH_COMPONENT16;
      break;
    case FMT_D24X8:
      f = GL_DEPTH_COMPONENT24;
      break;
    case FMT_D32:
      f = GL_DEPTH_COMPONENT32F;
      break;
    default:
      f = GL_DEPTH24_STENCIL8;
      break;
  }
  glRenderbufferStorage(GL_RENDERBUFFER, f, GLsizei(d->Width()), GLsizei(d->Height()));
}

HRESULT GlDevice::BackendCreateTexture(TextureImpl* t) {
  MakeCurrent();
  // Drains up to 16 stale errors first, so the out-of-memory check below sees only errors from
  // this allocation.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
  glGenTextures(1, &t->glTex);
  const bool target = (t->usage & USAGE_RENDERTARGET) != 0;
  AllocateTexture(t->glTex, t->width, t->height, t->format, target);
  if (glGetError() == GL_OUT_OF_MEMORY) return D3DERR_OUTOFVIDEOMEMORY;
  if (target) {
    ClearTexture(t->glTex);
  } else {
    // Non-target textures start as zeros, or as black with alpha 255 for opaque formats, since GL
    // leaves new storage undefined.
    std::vector<uint8_t> zeros(size_t(t->width) * t->height * 4, 0);
    if (px::IsOpaqueFormat(t->format))
      for (size_t i = 3; i < zeros.size(); i += 4) zeros[i] = 255;
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(t->width), GLsizei(t->height), GL_BGRA, GL_UNSIGNED_BYTE,
                    zeros.data());
  }
  CheckGl("create texture");
  return D3D_OK;
}

HRESULT GlDevice::BackendCreateSurface(SurfaceImpl* s) {
  MakeCurrent();
  // The back buffer is a texture like any render target, so it can be attached, sampled and
  // blitted with the same code.
  if (s->kind == SurfaceKind::BackBuffer) {
    glGenTextures(1, &s->glTex);
    AllocateTexture(s->glTex, s->Width(), s->Height(), s->desc.Format, true);
    ClearTexture(s->glTex);
  } else if (s->kind == SurfaceKind::DepthStencil) {
    AllocateDepth(s);
  }
  // Plain surfaces get a GL copy only when a copy to a target reads them.
  CheckGl("create surface");
  return D3D_OK;
}

HRESULT GlDevice::BackendCreateBuffer(BufferCore* b, bool) {
  MakeCurrent();
  glGenBuffers(1, &b->glBuf);
  // The copy-write binding point is used so that the vertex and index bindings cached in c_.vbuf
  // and c_.ebuf stay as they are.
  glBindBuffer(GL_COPY_WRITE_BUFFER, b->glBuf);
  glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(b->data.size()), b->data.data(),
               (b->usage & USAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  CheckGl("create buffer");
  return D3D_OK;
}

void GlDevice::BackendBufferUnlocked(BufferCore* b, uint32_t begin, uint32_t end) {
  // A buffer without a GL name has nothing to update.
  if (!b->glBuf) return;
  MakeCurrent();
  glBindBuffer(GL_COPY_WRITE_BUFFER, b->glBuf);
  // A whole-range unlock respecifies the storage, which lets the driver drop the old contents
  // instead of waiting on draws that still use them; a partial range is written in place.
  if (begin == 0 && end == b->data.size())
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(end), b->data.data(),
                 (b->usage & USAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  else
    glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(begin), GLsizeiptr(end - begin), b->data.data() + begin);
}

// r is in surface pixels with the top row first, which is also GL's row order in these textures,
// so it goes to glTexSubImage2D unchanged.
void GlDevice::UploadRect(GLuint tex, SurfaceImpl* s, const Rect& r) {
  const uint32_t w = uint32_t(r.right - r.left), h = uint32_t(r.bottom - r.top);
  const uint32_t bpp = px::BytesPerPixel(s->desc.Format);
  EditUnit();
  glBindTexture(GL_TEXTURE_2D, tex);
  // Four-byte pixels go as they are (an opaque texture reads alpha 1
  // whatever its fourth byte holds: its alpha is swizzled to one).
  const bool raw = s->desc.Format == FMT_A8R8G8B8 || (s->desc.Format == FMT_X8R8G8B8 && s->kind == SurfaceKind::Level);
  // The row length is given in pixels, so a pitch that is not a whole number of pixels has to
  // convert.
  if (raw && s->pitch % 4 == 0) {
    // The row length lets GL skip the padding: a pitch of 1024 bytes is 256 pixels per row.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(s->pitch / 4));
    glTexSubImage2D(GL_TEXTURE_2D, 0, r.left, r.top, GLsizei(w), GLsizei(h), GL_BGRA, GL_UNSIGNED_BYTE,
                    s->data.data() + size_t(r.top) * s->pitch + size_t(r.left) * 4);
    // Reset at once, because every other upload expects tightly packed rows.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return;
  }
  // Converted rows are packed tightly, w pixels each, matching the row length of 0.
  std::vector<uint32_t> rows(size_t(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    px::RowToArgb(s->desc.Format, s->data.data() + size_t(r.top + y) * s->pitch + size_t(r.left) * bpp,
                  &rows[size_t(y) * w], w);
  glTexSubImage2D(GL_TEXTURE_2D, 0, r.left, r.top, GLsizei(w), GLsizei(h), GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
}

void GlDevice::BackendSurfaceUnlocked(SurfaceImpl* s, const Rect& dirty) {
  MakeCurrent();
  if (s->kind == SurfaceKind::Level) {
    // Only level 0 has GL storage, so unlocks of other levels stay on the CPU.
    if (s->level == 0 && s->container->glTex) {
      if (dirty.right > dirty.left && dirty.bottom > dirty.top) UploadRect(s->container->glTex, s, dirty);
      // A managed texture of a format GL keeps byte for byte (the others
      // are widened) holds all of its level on the device now: the shadow
      // goes until a lock needs it (read back then, and kept from then on).
      const TextureImpl* t = s->container;
      const bool exact = s->desc.Format == FMT_A8R8G8B8 || s->desc.Format == FMT_X8R8G8B8;
      // Dropping the shadow needs a byte-exact format, no later writes from the GPU or dynamic
      // use, and a pitch with no padding, so that glGetTexImage in BackendReadSurface can rebuild
      // it in the same layout.
      if (exact && !s->keepShadow && t->pool == POOL_MANAGED && !(t->usage & (USAGE_RENDERTARGET | USAGE_DYNAMIC)) &&
          s->pitch == s->Width() * 4) {
        // Swapping with an empty vector releases the memory; clear would keep the capacity.
        std::vector<uint8_t>().swap(s->data);
        s->shadowOnDevice = true;
      }
    }
  } else if (s->kind == SurfaceKind::BackBuffer) {
    UploadRect(s->glTex, s, dirty);
  }
  CheckGl("unlock");
}

// Reads from GL row 0, which is the top row in these targets, so out comes top-down like the
// surfaces' shadows.
void GlDevice::ReadPixels(GLuint fbo, uint32_t w, uint32_t h, std::vector<uint32_t>& out) {
  BindReadFbo(fbo);
  out.resize(size_t(w) * h);
  glReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_BGRA, GL_UNSIGNED_BYTE, out.data());
}

void GlDevice::BackendReadSurface(SurfaceImpl* s) {
  MakeCurrent();
  if (s->kind == SurfaceKind::BackBuffer) {
    std::vector<uint32_t> px;
    // Reads the whole back buffer and converts each row into the surface's own format and pitch.
    ReadPixels(Fbo(s->glTex, nullptr), s->Width(), s->Height(), px);
    for (uint32_t y = 0; y < s->Height(); ++y)
      px::RowFromArgb(s->desc.Format, &px[size_t(y) * s->Width()], s->data.data() + size_t(y) * s->pitch,
                      s->Width());
  } else if (s->kind == SurfaceKind::Level && s->shadowOnDevice && s->level == 0 && s->container->glTex) {
    // The level as the device holds it (uploaded from a shadow of the same
    // bytes).
    EditUnit();
    glBindTexture(GL_TEXTURE_2D, s->container->glTex);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, s->data.data());
  } else if (s->kind == SurfaceKind::DepthStencil && s->glTex) {
    // A framebuffer with only this depth buffer.
    GLuint f = 0;
    // This temporary framebuffer is not cached; it is deleted straight after the read.
    glGenFramebuffers(1, &f);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, f);
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, s->glTex);
    glReadBuffer(GL_NONE);
    std::vector<float> z(size_t(s->Width()) * s->Height());
    glReadPixels(0, 0, GLsizei(s->Width()), GLsizei(s->Height()), GL_DEPTH_COMPONENT, GL_FLOAT, z.data());
    glDeleteFramebuffers(1, &f);
    // Binding and deleting the temporary framebuffer changed GL's read binding, so the cache is
    // marked unknown.
    c_.readFbo = ~0u;
    const uint32_t bpp = px::BytesPerPixel(s->desc.Format);
    for (uint32_t y = 0; y < s->Height(); ++y)
      for (uint32_t x = 0; x < s->Width(); ++x)
        px::PackDepth(s->desc.Format, z[size_t(y) * s->Width() + x], 0,
                      s->data.data() + size_t(y) * s->pitch + size_t(x) * bpp);
  }
  CheckGl("read surface");
}

void GlDevice::ForgetFbos(GLuint color, GLuint depthRb) {
  // Removal moves the last entry into slot i and does not advance i, so the moved entry is checked
  // too; an argument of 0 matches nothing.
  for (size_t i = 0; i < fbos_.size();) {
    if ((color && fbos_[i].color == color) || (depthRb && fbos_[i].depth == depthRb)) {
      // A deleted framebuffer falls back to 0 in GL, so the cache must not claim it is still
      // bound.
      if (c_.drawFbo == fbos_[i].fbo) c_.drawFbo = ~0u;
      if (c_.readFbo == fbos_[i].fbo) c_.readFbo = ~0u;
      glDeleteFramebuffers(1, &fbos_[i].fbo);
      fbos_[i] = fbos_.back();
      fbos_.pop_back();
    } else {
      ++i;
    }
  }
}

void GlDevice::BackendDestroyTexture(TextureImpl* t) {
  if (!t->glTex || !ctx_) return;
  MakeCurrent();
  ForgetFbos(t->glTex, 0);
  // GL may give a deleted name to a new texture, so a cached binding of the old name would wrongly
  // skip binding the new one.
  for (GLuint& u : c_.unitTex)
    if (u == t->glTex) u = ~0u;
  glDeleteTextures(1, &t->glTex);
  t->glTex = 0;
}

void GlDevice::BackendDestroySurface(SurfaceImpl* s) {
  if (!s->glTex || !ctx_) return;
  MakeCurrent();
  if (s->kind == SurfaceKind::DepthStencil) {
    ForgetFbos(0, s->glTex);
    glDeleteRenderbuffers(1, &s->glTex);
  } else {
    ForgetFbos(s->glTex, 0);
    for (GLuint& u : c_.unitTex)
      if (u == s->glTex) u = ~0u;
    glDeleteTextures(1, &s->glTex);
  }
  s->glTex = 0;
}

void GlDevice::BackendDestroyBuffer(BufferCore* b) {
  if (!b->glBuf || !ctx_) return;
  MakeCurrent();
  // Same reason as for textures: a recycled buffer name must not look already bound.
  if (c_.vbuf == b->glBuf) c_.vbuf = ~0u;
  if (c_.ebuf == b->glBuf) c_.ebuf = ~0u;
  glDeleteBuffers(1, &b->glBuf);
  b->glBuf = 0;
}

// --- framebuffers -----------------------------------------------------------

GLuint GlDevice::ColorTex(SurfaceImpl* s) {
  // Gives the GL texture that a surface draws into or is copied from, or 0 when it has none:
  // levels above 0 never have GL storage.
  switch (s->kind) {
    case SurfaceKind::BackBuffer:
      return s->glTex;
    case SurfaceKind::Level:
      return s->level == 0 ? s->container->glTex : 0;
    case SurfaceKind::Plain:
      // Plain surfaces get a texture on first use and re-upload their whole shadow whenever
      // gpuDirty says the CPU copy is newer.
      if (!s->glTex) {
        glGenTextures(1, &s->glTex);
        AllocateTexture(s->glTex, s->Width(), s->Height(), s->desc.Format, false);
        s->gpuDirty = true;
      }
      if (s->gpuDirty) {
        s->EnsureShadow();
        UploadRect(s->glTex, s, Rect{0, 0, int32_t(s->Width()), int32_t(s->Height())});
        s->gpuDirty = false;
      }
      return s->glTex;
    default:
      return 0;
  }
}

GLuint GlDevice::Fbo(GLuint color, SurfaceImpl* depth) {
  const GLuint rb = depth ? depth->glTex : 0;
  for (const FboEntry& f : fbos_)
    if (f.color == color && f.depth == rb) return f.fbo;
  GLuint f = 0;
  glGenFramebuffers(1, &f);
  // The new framebuffer is bound to both draw and read points, and the cache records both.
  glBindFramebuffer(GL_FRAMEBUFFER, f);
  c_.drawFbo = c_.readFbo = f;
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
  if (rb)
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, DepthHasStencil(depth->desc.Format) ? GL_DEPTH_STENCIL_ATTACHMENT
                                                                                 : GL_DEPTH_ATTACHMENT,
                              GL_RENDERBUFFER, rb);
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  // An incomplete framebuffer is still cached and returned; only the debug switch reports it.
  if (status != GL_FRAMEBUFFER_COMPLETE && DebugGl()) std::fprintf(stderr, "gfx: framebuffer incomplete 0x%x\n", status);
  fbos_.push_back(FboEntry{color, rb, f});
  return f;
}

GLuint GlDevice::TargetFbo(SurfaceImpl* rt) {
  GLuint color = ColorTex(rt);
  if (!color) return 0;
  SurfaceImpl* d = DepthSurface();
  // Depth is attached only when it covers the whole target, the same test that depthAttached makes
  // in BackendClear and BackendDraw.
  if (d && d->glTex && d->Width() >= rt->Width() && d->Height() >= rt->Height()) return Fbo(color, d);
  return Fbo(color, nullptr);
}

void GlDevice::BindDrawFbo(GLuint f) {
  if (c_.drawFbo != f) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, f);
    c_.drawFbo = f;
  }
}
void GlDevice::BindReadFbo(GLuint f) {
  if (c_.readFbo != f) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, f);
    c_.readFbo = f;
  }
}

void GlDevice::SetScissor(bool on, GLint x, GLint y, GLint w, GLint h) {
  if (c_.scissor != int(on)) {
    if (on)
      glEnable(GL_SCISSOR_TEST);
    else
      glDisable(GL_SCISSOR_TEST);
    c_.scissor = on;
  }
  // The rectangle is sent only while scissoring is on; turning it off keeps the cached rectangle,
  // which stays right because GL keeps it too.
  if (on && (c_.sx != x || c_.sy != y || c_.sw != w || c_.sh != h)) {
    glScissor(x, y, w, h);
    c_.sx = x;
    c_.sy = y;
    c_.sw = w;
    c_.sh = h;
  }
}

void GlDevice::SetColorMask(int m) {
  if (c_.colorMask != m) {
    glColorMask((m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
    c_.colorMask = m;
  }
}

void GlDevice::SetDepthWrite(bool on) {
  if (c_.depthWrite != int(on)) {
    glDepthMask(on ? GL_TRUE : GL_FALSE);
    c_.depthWrite = on;
  }
}

// --- clears and copies ------------------------------------------------------

HRESULT GlDevice::BackendClear(SurfaceImpl* target, SurfaceImpl* depth, const std::vector<Rect>& rects,
                               uint32_t flags, uint32_t color, float z, uint32_t stencil) {
  MakeCurrent();
  // A target without GL storage, such as a level above 0, is skipped without an error.
  GLuint f = TargetFbo(target);
  if (!f) return D3D_OK;
  BindDrawFbo(f);
  GLbitfield bits = 0;
  if (flags & CLEAR_TARGET) {
    float c[4];
    ArgbToFloats(color, c);
    glClearColor(c[0], c[1], c[2], c[3]);
    // glClear obeys the color, depth and stencil write masks, so all three are opened for the
    // channels being cleared.
    SetColorMask(0xF);
    bits |= GL_COLOR_BUFFER_BIT;
  }
  const bool depthAttached = depth && depth->Width() >= target->Width() && depth->Height() >= target->Height();
  if ((flags & CLEAR_ZBUFFER) && depthAttached) {
    glClearDepth(std::clamp(double(z), 0.0, 1.0));
    SetDepthWrite(true);
    bits |= GL_DEPTH_BUFFER_BIT;
  }
  if ((flags & CLEAR_STENCIL) && depthAttached) {
    glClearStencil(GLint(stencil & 0xFF));
    // The stencil mask is not cached; it is left at 0xFF.
    glStencilMask(0xFF);
    bits |= GL_STENCIL_BUFFER_BIT;
  }
  if (!bits) return D3D_OK;
  // GL's clear obeys the scissor, which clips each rectangle; the rectangle is used unflipped
  // because targets are stored top row first: {10, 20, 110, 70} becomes scissor (10, 20, 100, 50).
  // An empty list clears nothing.
  for (const Rect& r : rects) {
    SetScissor(true, r.left, r.top, r.right - r.left, r.bottom - r.top);
    glClear(bits);
  }
  CheckGl("clear");
  return D3D_OK;
}

HRESULT GlDevice::BackendStretchRect(SurfaceImpl* src, const Rect& sr, SurfaceImpl* dst, const Rect& dr,
                                     TexFilter filter) {
  // Two plain surfaces are stretched on the CPU; marking the destination gpuDirty makes ColorTex
  // upload it before any GL use.
  if (src->kind == SurfaceKind::Plain && dst->kind == SurfaceKind::Plain) {
    CpuStretch(src, sr, dst, dr, filter);
    dst->gpuDirty = true;
    return D3D_OK;
  }
  MakeCurrent();
  GLuint sc = ColorTex(src), dc = ColorTex(dst);
  // A level above 0 has no GL texture to blit from or to.
  if (!sc || !dc) return D3DERR_INVALIDCALL;
  GLuint readF = Fbo(sc, nullptr);
  GLuint drawF = Fbo(dc, nullptr);
  BindReadFbo(readF);
  BindDrawFbo(drawF);
  SetScissor(false);
  SetColorMask(0xF);
  // Linear filtering applies only when the size changes; a same-size copy stays exact.
  const bool same = (sr.right - sr.left) == (dr.right - dr.left) && (sr.bottom - sr.top) == (dr.bottom - dr.top);
  glBlitFramebuffer(sr.left, sr.top, sr.right, sr.bottom, dr.left, dr.top, dr.right, dr.bottom, GL_COLOR_BUFFER_BIT,
                    filter == TEXF_LINEAR && !same ? GL_LINEAR : GL_NEAREST);
  CheckGl("stretch");
  return D3D_OK;
}

HRESULT GlDevice::BackendGetRenderTargetData(SurfaceImpl* rt, SurfaceImpl* dst) {
  MakeCurrent();
  GLuint c = ColorTex(rt);
  if (!c) return D3DERR_INVALIDCALL;
  std::vector<uint32_t> px;
  // The whole target is read, top row first, and converted row by row into dst's format and pitch.
  ReadPixels(Fbo(c, nullptr), rt->Width(), rt->Height(), px);
  dst->EnsureShadow();
  for (uint32_t y = 0; y < rt->Height(); ++y)
    px::RowFromArgb(dst->desc.Format, &px[size_t(y) * rt->Width()], dst->data.data() + size_t(y) * dst->pitch,
                    rt->Width());
  // The shadow is now newer than any GL copy of dst, so ColorTex re-uploads it when dst is next
  // used on the GPU.
  dst->gpuDirty = true;
  CheckGl("read back");
  return D3D_OK;
}

HRESULT GlDevice::BackendPresent() {
  MakeCurrent();
  SurfaceImpl* back = BackBufferSurface();
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(win_, &dw, &dh);
  // A zero-size drawable, such as a minimised window, skips both blit and swap.
  if (dw > 0 && dh > 0) {
    BindReadFbo(Fbo(back->glTex, nullptr));
    BindDrawFbo(0);
    SetScissor(false);
    SetColorMask(0xF);
    const int w = int(back->Width()), h = int(back->Height());
    // Stored top row first: the window wants it the other way up.
    glBlitFramebuffer(0, 0, w, h, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT, (w == dw && h == dh) ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(win_);
  }
  CheckGl("present");
  return D3D_OK;
}

// --- drawing ----------------------------------------------------------------

ProgramKey GlDevice::BuildKey(bool transformed) const {
  // Collects every state that changes the generated shaders; two draws with equal keys share one
  // program.
  const DeviceState& s = State();
  const auto& rs = s.rs;
  ProgramKey k;
  k.transformed = transformed;
  k.texCoordSets = uint8_t(TexCoordCount(s.fvf));
  k.flat = rs[RS_SHADEMODE] == 1;
  if (!transformed && rs[RS_LIGHTING]) {
    k.lighting = 1;
    int n = 0;
    // Only enabled directional lights count, capped at kGlLights; other light types are left out
    // of the program.
    for (int i = 0; i < kLights; ++i)
      if (s.lightOn[i] && s.lights[i].Type == LIGHT_DIRECTIONAL) ++n;
    k.lights = uint8_t(std::min(n, gl::kGlLights));
    k.hasNormal = (s.fvf & FVF_NORMAL) != 0;
    k.hasDiffuse = (s.fvf & FVF_DIFFUSE) != 0;
    k.hasSpecular = (s.fvf & FVF_SPECULAR) != 0;
    if (rs[RS_COLORVERTEX]) {
      // Material sources above 2 are clamped to 2.
      k.diffuseSrc = uint8_t(std::min<uint32_t>(rs[RS_DIFFUSEMATERIALSOURCE], 2));
      k.ambientSrc = uint8_t(std::min<uint32_t>(rs[RS_AMBIENTMATERIALSOURCE], 2));
      k.specularSrc = uint8_t(std::min<uint32_t>(rs[RS_SPECULARMATERIALSOURCE], 2));
      k.emissiveSrc = uint8_t(std::min<uint32_t>(rs[RS_EMISSIVEMATERIALSOURCE], 2));
    }
    k.localViewer = rs[RS_LOCALVIEWER] != 0;
    k.normalize = rs[RS_NORMALIZENORMALS] != 0;
  }
  k.specularEnable = rs[RS_SPECULARENABLE] != 0;
  if (rs[RS_FOGENABLE]) {
    const uint32_t table = rs[RS_FOGTABLEMODE], vert = rs[RS_FOGVERTEXMODE];
    // Table fog wins over vertex fog; linear maps to 1, FOG_EXP to 2, and the remaining mode in
    // range to 3.
    if (table >= FOG_EXP && table <= FOG_LINEAR) {
      k.fogMode = uint8_t(table == FOG_LINEAR ? 1 : table == FOG_EXP ? 2 : 3);
      k.fogTable = 1;
    } else if (!transformed && vert >= FOG_EXP && vert <= FOG_LINEAR) {
      k.fogMode = uint8_t(vert == FOG_LINEAR ? 1 : vert == FOG_EXP ? 2 : 3);
      k.rangeFog = rs[RS_RANGEFOGENABLE] != 0;
    } else {
      k.fogFromSpecular = 1;  // the program supplied the factor in the specular alpha
    }
  }
  // The alpha test goes into the program only with a real comparison; CMP_ALWAYS or a value out of
  // range leaves it out.
  if (rs[RS_ALPHATESTENABLE] && rs[RS_ALPHAFUNC] != CMP_ALWAYS && rs[RS_ALPHAFUNC] >= CMP_NEVER &&
      rs[RS_ALPHAFUNC] <= CMP_GREATEREQUAL)
    k.alphaFunc = uint8_t(rs[RS_ALPHAFUNC]);
  for (int i = 0; i < kGlStages; ++i) {
    const auto& t = s.tss[i];
    // The first disabled stage ends the chain; the stages after it keep default keys.
    if (t[TSS_COLOROP] == TOP_DISABLE || t[TSS_COLOROP] == 0) break;
    gl::StageKey& st = k.stages[i];
    st.colorOp = uint8_t(t[TSS_COLOROP]);
    // Arguments are masked to six bits, so larger flag values do not make different keys.
    st.colorArg1 = uint8_t(t[TSS_COLORARG1] & 0x3F);
    st.colorArg2 = uint8_t(t[TSS_COLORARG2] & 0x3F);
    st.alphaOp = uint8_t(t[TSS_ALPHAOP]);
    st.alphaArg1 = uint8_t(t[TSS_ALPHAARG1] & 0x3F);
    st.alphaArg2 = uint8_t(t[TSS_ALPHAARG2] & 0x3F);
    st.texCoord = uint8_t(t[TSS_TEXCOORDINDEX] & 7);
    TextureImpl* tex = StageTexture(i);
    // A texture without GL storage counts as no texture, so the program never samples an unbound
    // unit.
    st.hasTexture = tex && tex->glTex;
  }
  return k;
}

Program* GlDevice::GetProgram(const ProgramKey& k) {
  auto it = programs_.find(k);
  // A failed program is found too and answers null, without compiling again.
  if (it != programs_.end()) return it->second.ok ? &it->second : nullptr;
  Program p;
  auto compile = [](GLenum type, const std::string& src) {
    GLuint sh = glCreateShader(type);
    const char* s = src.c_str();
    glShaderSource(sh, 1, &s, nullptr);
    glCompileShader(sh);
    GLint ok = 0;
    glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char log[2048];
      glGetShaderInfoLog(sh, sizeof log, nullptr, log);
      std::fprintf(stderr, "gfx: shader compile failed: %s\n%s\n", log, src.c_str());
    }
    return sh;
  };
  GLuint vs = compile(GL_VERTEX_SHADER, gl::VertexSource(k, clipControl_));
  GLuint fs = compile(GL_FRAGMENT_SHADER, gl::FragmentSource(k));
  p.id = glCreateProgram();
  glAttachShader(p.id, vs);
  glAttachShader(p.id, fs);
  glLinkProgram(p.id);
  // Detached, the shader objects (their source and compiled form) go now;
  // the linked program keeps what it needs.
  glDetachShader(p.id, vs);
  glDetachShader(p.id, fs);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetProgramInfoLog(p.id, sizeof log, nullptr, log);
    std::fprintf(stderr, "gfx: program link failed: %s\n", log);
  } else {
    p.ok = true;
    GLuint block = glGetUniformBlockIndex(p.id, "State");
    if (block != GL_INVALID_INDEX) glUniformBlockBinding(p.id, block, 0);
    // glUniform1i works on the program in use, so it is made current here and the cache records
    // it.
    glUseProgram(p.id);
    c_.program = p.id;
    for (int s = 0; s < kGlStages; ++s) {
      // Each sampler uniform uTex<n> is pointed at unit n, where BackendDraw binds stage n's
      // texture.
      char name[8] = {'u', 'T', 'e', 'x', char('0' + s), 0};
      GLint loc = glGetUniformLocation(p.id, name);
      if (loc >= 0) glUniform1i(loc, s);
    }
  }
  // Failed programs are stored as well; map nodes are stable, so the returned pointer outlives
  // later insertions.
  auto [pos, inserted] = programs_.emplace(k, p);
  return pos->second.ok ? &pos->second : nullptr;
}

void GlDevice::UploadUniforms(SurfaceImpl* rt) {
  const DeviceState& s = State();
  gl::UniformBlock u{};
  // The shaders get world·view as one matrix, and normals get its inverse transpose.
  const Matrix wv = Mul(s.world, s.view);
  std::memcpy(u.worldView, &wv, 64);
  std::memcpy(u.proj, &s.proj, 64);
  const Matrix nm = NormalMatrix(wv);
  std::memcpy(u.normalMat, &nm, 64);
  const float tw = float(rt->Width()), th = float(rt->Height());
  const Viewport& vp = s.viewport;
  // The viewport becomes a scale (vpA) and an offset (vpB) against the target size. For a full
  // 640x480 viewport, vpA = (1, -1, MinZ, MaxZ - MinZ) and vpB[0] = 320.5·2/640 - 1 = 1/640: the
  // added 0.5 is the half-pixel shift of the pixel-centre convention, and the negative y scale
  // follows from the top-first rows.
  u.vpA[0] = float(vp.Width) / tw;
  u.vpA[1] = -float(vp.Height) / th;
  u.vpA[2] = vp.MinZ;
  u.vpA[3] = vp.MaxZ - vp.MinZ;
  u.vpB[0] = (float(vp.X) + float(vp.Width) * 0.5f + 0.5f) * 2.0f / tw - 1.0f;
  u.vpB[1] = (float(vp.Y) + float(vp.Height) * 0.5f + 0.5f) * 2.0f / th - 1.0f;
  u.vpB[2] = 1.0f / tw;
  u.vpB[3] = 1.0f / th;
  CopyColor(s.material.Diffuse, u.matDiffuse);
  CopyColor(s.material.Ambient, u.matAmbient);
  CopyColor(s.material.Specular, u.matSpecular);
  CopyColor(s.material.Emissive, u.matEmissive);
  ArgbToFloats(s.rs[RS_AMBIENT], u.ambient);
  u.misc[0] = s.material.Power;
  int n = 0;
  for (int i = 0; i < kLights && n < gl::kGlLights; ++i) {
    const Light& l = s.lights[i];
    if (!s.lightOn[i] || l.Type != LIGHT_DIRECTIONAL) continue;
    // Direction into eye space (row vector times the view's 3x3), pointing to the light.
    double d[3];
    for (int c = 0; c < 3; ++c)
      d[c] = double(l.Direction.x) * s.view.m[0][c] + double(l.Direction.y) * s.view.m[1][c] +
             double(l.Direction.z) * s.view.m[2][c];
    double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // A zero-length direction is left as zero instead of dividing by zero.
    if (len < 1e-20) len = 1;
    for (int c = 0; c < 3; ++c) u.lightDir[n][c] = float(-d[c] / len);
    CopyColor(l.Diffuse, u.lightDiffuse[n]);
    CopyColor(l.Specular, u.lightSpecular[n]);
    CopyColor(l.Ambient, u.lightAmbient[n]);
    ++n;
  }
  // These render states hold float bit patterns, which BitsFloat reinterprets.
  u.fog[0] = BitsFloat(s.rs[RS_FOGSTART]);
  u.fog[1] = BitsFloat(s.rs[RS_FOGEND]);
  u.fog[2] = BitsFloat(s.rs[RS_FOGDENSITY]);
  ArgbToFloats(s.rs[RS_FOGCOLOR], u.fogColor);
  ArgbToFloats(s.rs[RS_TEXTUREFACTOR], u.tfactor);
  // The reference stays on the 0..255 scale of its render state.
  u.alphaRef[0] = float(s.rs[RS_ALPHAREF] & 0xFF);
  for (int i = 0; i < kGlStages; ++i) {
    const auto& t = s.tss[i];
    u.bump[i][0] = BitsFloat(t[TSS_BUMPENVMAT00]);
    u.bump[i][1] = BitsFloat(t[TSS_BUMPENVMAT01]);
    u.bump[i][2] = BitsFloat(t[TSS_BUMPENVMAT10]);
    u.bump[i][3] = BitsFloat(t[TSS_BUMPENVMAT11]);
    u.bumpL[i][0] = BitsFloat(t[TSS_BUMPENVLSCALE]);
    u.bumpL[i][1] = BitsFloat(t[TSS_BUMPENVLOFFSET]);
    TextureImpl* tex = StageTexture(i);
    // The signed flag lets the shader treat the sampled components as biased around 0x80.
    u.bumpL[i][2] = tex && px::IsSignedFormat(tex->format) ? 1.0f : 0.0f;
  }
  glBindBuffer(GL_UNIFORM_BUFFER, ubo_);
  // The whole block is replaced on every upload.
  glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof u, &u);
  uniformTargetW_ = rt->Width();
  uniformTargetH_ = rt->Height();
  uniformsValid_ = true;
}

void GlDevice::ApplyFixedState(bool transformed, SurfaceImpl* rt, bool depthAttached) {
  const auto& rs = State().rs;
  // Blending.
  const bool blend = rs[RS_ALPHABLENDENABLE] != 0;
  if (c_.blend != int(blend)) {
    if (blend)
      glEnable(GL_BLEND);
    else
      glDisable(GL_BLEND);
    c_.blend = blend;
  }
  if (blend) {
    uint32_t src = rs[RS_SRCBLEND], dst = rs[RS_DESTBLEND];
    ResolveBoth(src, dst);
    // Without separate alpha blending, alpha uses the color factors and operation.
    uint32_t srcA = src, dstA = dst, opA = rs[RS_BLENDOP];
    if (rs[RS_SEPARATEALPHABLENDENABLE]) {
      srcA = rs[RS_SRCBLENDALPHA];
      dstA = rs[RS_DESTBLENDALPHA];
      opA = rs[RS_BLENDOPALPHA];
      ResolveBoth(srcA, dstA);
    }
    GLenum s1 = BlendFactor(src), d1 = BlendFactor(dst), s2 = BlendFactor(srcA), d2 = BlendFactor(dstA);
    if (s1 != c_.bSrc || d1 != c_.bDst || s2 != c_.bSrcA || d2 != c_.bDstA) {
      glBlendFuncSeparate(s1, d1, s2, d2);
      c_.bSrc = s1;
      c_.bDst = d1;
      c_.bSrcA = s2;
      c_.bDstA = d2;
    }
    GLenum e1 = BlendEquation(rs[RS_BLENDOP]), e2 = BlendEquation(opA);
    if (e1 != c_.bEq || e2 != c_.bEqA) {
      glBlendEquationSeparate(e1, e2);
      c_.bEq = e1;
      c_.bEqA = e2;
    }
  }
  // Depth.
  const bool depthTest = rs[RS_ZENABLE] != 0 && depthAttached;
  if (c_.depthTest != int(depthTest)) {
    if (depthTest)
      glEnable(GL_DEPTH_TEST);
    else
      glDisable(GL_DEPTH_TEST);
    c_.depthTest = depthTest;
  }
  if (depthTest) {
    GLenum f = DepthFunc(rs[RS_ZFUNC]);
    if (f != c_.depthFunc) {
      glDepthFunc(f);
      c_.depthFunc = f;
    }
    SetDepthWrite(rs[RS_ZWRITEENABLE] != 0);
  }
  // Culling: positions keep the screen's orientation (y down), so a triangle
  // that runs clockwise on screen has a positive GL area (GL's front face).
  const uint32_t cull = rs[RS_CULLMODE];
  const bool cullOn = cull == CULL_CW || cull == CULL_CCW;
  if (c_.cull != int(cullOn)) {
    if (cullOn)
      glEnable(GL_CULL_FACE);
    else
      glDisable(GL_CULL_FACE);
    c_.cull = cullOn;
  }
  if (cullOn) {
    // CULL_CCW culls GL back faces, which by the note above are counter-clockwise on screen.
    GLenum face = cull == CULL_CCW ? GL_BACK : GL_FRONT;
    if (face != c_.cullFace) {
      glCullFace(face);
      c_.cullFace = face;
    }
  }
  // Bits 0 to 3 of the write mask enable red, green, blue and alpha in that order.
  SetColorMask(int(rs[RS_COLORWRITEENABLE] & 0xF));
  // Fill mode 1 draws points, 2 draws lines, and anything else fills.
  const GLenum poly = rs[RS_FILLMODE] == 1 ? GL_POINT : rs[RS_FILLMODE] == 2 ? GL_LINE : GL_FILL;
  if (poly != c_.polygon) {
    glPolygonMode(GL_FRONT_AND_BACK, poly);
    c_.polygon = poly;
  }
  // Pre-transformed vertices get depth clamping, so GL clamps their depth instead of clipping the
  // primitive at the near and far planes.
  if (c_.depthClamp != int(transformed)) {
    if (transformed)
      glEnable(GL_DEPTH_CLAMP);
    else
      glDisable(GL_DEPTH_CLAMP);
    c_.depthClamp = transformed;
  }
  const GLint tw = GLint(rt->Width()), th = GLint(rt->Height());
  // The GL viewport always covers the whole target; the device viewport is applied through the
  // uniforms and the scissor below.
  if (c_.vx != 0 || c_.vy != 0 || c_.vw != tw || c_.vh != th) {
    glViewport(0, 0, tw, th);
    c_.vx = c_.vy = 0;
    c_.vw = tw;
    c_.vh = th;
  }
  const Viewport& vp = State().viewport;
  // The scissor is the viewport, intersected with the scissor rectangle when that test is on, in
  // top-down coordinates used as they are: viewport (0, 0, 640, 480) with scissor {100, 50, 300,
  // 200} gives (100, 50, 200, 150).
  GLint x0 = GLint(vp.X), y0 = GLint(vp.Y), x1 = x0 + GLint(vp.Width), y1 = y0 + GLint(vp.Height);
  if (rs[RS_SCISSORTESTENABLE]) {
    // The viewport's rectangle and the scissor rectangle both hold.
    const Rect& r = State().scissor;
    x0 = std::max<GLint>(x0, r.left);
    y0 = std::max<GLint>(y0, r.top);
    x1 = std::min<GLint>(x1, r.right);
    y1 = std::min<GLint>(y1, r.bottom);
    // An empty intersection gets zero size, so nothing is drawn.
    if (x1 < x0) x1 = x0;
    if (y1 < y0) y1 = y0;
  }
  SetScissor(true, x0, y0, x1 - x0, y1 - y0);
}

void GlDevice::ApplySamplers() {
  const DeviceState& s = State();
  for (int i = 0; i < kGlStages; ++i) {
    const auto& sm = s.samp[i];
    // Any filter from linear up (anisotropic included) is linear; there is no mipmap filtering
    // because textures have one level.
    GLenum mag = sm[SAMP_MAGFILTER] >= TEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
    GLenum min = sm[SAMP_MINFILTER] >= TEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
    GLenum ws = Wrap(sm[SAMP_ADDRESSU]), wt = Wrap(sm[SAMP_ADDRESSV]);
    GlCache::Samp& c = c_.samp[i];
    if (c.mag != mag) glSamplerParameteri(samplers_[i], GL_TEXTURE_MAG_FILTER, GLint(c.mag = mag));
    if (c.min != min) glSamplerParameteri(samplers_[i], GL_TEXTURE_MIN_FILTER, GLint(c.min = min));
    if (c.s != ws) glSamplerParameteri(samplers_[i], GL_TEXTURE_WRAP_S, GLint(c.s = ws));
    if (c.t != wt) glSamplerParameteri(samplers_[i], GL_TEXTURE_WRAP_T, GLint(c.t = wt));
    // The border colour is sent only when its ARGB state changes.
    if (c.border != sm[SAMP_BORDERCOLOR]) {
      float b[4];
      ArgbToFloats(sm[SAMP_BORDERCOLOR], b);
      glSamplerParameterfv(samplers_[i], GL_TEXTURE_BORDER_COLOR, b);
      c.border = sm[SAMP_BORDERCOLOR];
    }
  }
}

void GlDevice::SetupVertices(const DrawCall& dc) {
  const uint32_t fvf = State().fvf;
  GLuint buf;
  uintptr_t base;
  // User-pointer vertices are copied into the stream buffer on every draw, which is why it is
  // bound here even when the layout check below returns.
  if (dc.up) {
    buf = streamBuf_;
    base = 0;
    glBindBuffer(GL_ARRAY_BUFFER, streamBuf_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(dc.vertexCount) * dc.stride), dc.up, GL_STREAM_DRAW);
  } else {
    buf = dc.vb->core.glBuf;
    base = dc.vbOffset;
  }
  // The same buffer, offset, stride and vertex format leave the vertex array's pointers valid, so
  // nothing is respecified.
  if (c_.vbuf == buf && c_.vbase == base && c_.vstride == dc.stride && c_.vfvf == fvf) return;
  if (!dc.up) glBindBuffer(GL_ARRAY_BUFFER, buf);
  c_.vbuf = buf;
  c_.vbase = base;
  c_.vstride = dc.stride;
  c_.vfvf = fvf;
  const GLsizei stride = GLsizei(dc.stride);
  uintptr_t off = base;
  // With a buffer bound, attribute "pointers" are byte offsets into it.
  auto ptr = [](uintptr_t o) { return reinterpret_cast<const void*>(o); };
  // Position.
  glEnableVertexAttribArray(0);
  if (IsTransformed(fvf)) {
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, ptr(off));
    off += 16;
  } else {
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, ptr(off));
    off += 12;
    // Blend weights take 4·(p - 4)/2 bytes: p = 0x8 skips 8 bytes, p = 0xE skips 20.
    const uint32_t p = fvf & 0xE;
    if (p >= 0x6) off += 4 * ((p - 0x4) / 2);  // blend weights
  }
  if (fvf & FVF_NORMAL) {
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, ptr(off));
    off += 12;
  } else {
    glDisableVertexAttribArray(1);
    // A disabled array reads the constant set here: normal 0, diffuse white, specular 0, texture
    // coordinates (0, 0, 0, 1).
    glVertexAttrib4f(1, 0, 0, 0, 0);
  }
  if (fvf & 0x20) off += 4;  // point size
  if (fvf & FVF_DIFFUSE) {
    glEnableVertexAttribArray(2);
    // Size GL_BGRA with normalized unsigned bytes reads each little-endian ARGB colour word as
    // RGBA in 0..1.
    glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, ptr(off));
    off += 4;
  } else {
    glDisableVertexAttribArray(2);
    glVertexAttrib4f(2, 1, 1, 1, 1);
  }
  if (fvf & FVF_SPECULAR) {
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, ptr(off));
    off += 4;
  } else {
    glDisableVertexAttribArray(3);
    glVertexAttrib4f(3, 0, 0, 0, 0);
  }
  const uint32_t sets = TexCoordCount(fvf);
  for (uint32_t i = 0; i < 8; ++i) {
    if (i < sets) {
      // Two bits per set, starting at bit 16, give its size: 0 gives 2 floats, 1 gives 3, 2 gives
      // 4, 3 gives 1.
      static const GLint kCount[4] = {2, 3, 4, 1};
      GLint n = kCount[(fvf >> (16 + 2 * i)) & 3];
      glEnableVertexAttribArray(4 + i);
      glVertexAttribPointer(4 + i, n, GL_FLOAT, GL_FALSE, stride, ptr(off));
      off += 4 * uintptr_t(n);
    } else {
      glDisableVertexAttribArray(4 + i);
      glVertexAttrib4f(4 + i, 0, 0, 0, 1);
    }
  }
}

HRESULT GlDevice::BackendDraw(const DrawCall& dc) {
  MakeCurrent();
  SurfaceImpl* rt = CurrentTarget();
  GLuint f = TargetFbo(rt);
  if (!f) return D3D_OK;  // a target level the GPU does not hold: nothing to draw into
  BindDrawFbo(f);
  SurfaceImpl* depth = DepthSurface();
  // Like TargetFbo, this also needs a depth buffer that covers the target, so depth state is only
  // used when depth is really attached.
  const bool depthAttached = depth && depth->glTex && depth->Width() >= rt->Width() && depth->Height() >= rt->Height();
  const bool transformed = IsTransformed(State().fvf);
  // The program depends only on these states; unchanged, the last one serves.
  const uint32_t keyDirty = kDirtyRS | kDirtyTSS | kDirtyTexture | kDirtyStream | kDirtyLight;
  // The key is rebuilt only when state it depends on is dirty, or when no program has been chosen
  // yet.
  if (!lastProgram_ || (dirty_ & keyDirty)) {
    lastKey_ = BuildKey(transformed);
    lastProgram_ = GetProgram(lastKey_);
  }
  Program* p = lastProgram_;
  // A program that failed to compile or link fails the draw.
  if (!p) return D3DERR_DRIVERINTERNALERROR;
  const ProgramKey& key = lastKey_;
  if (c_.program != p->id) {
    glUseProgram(p->id);
    c_.program = p->id;
  }
  const uint32_t uniformDirty =
      kDirtyConstants | kDirtyTransform | kDirtyLight | kDirtyMaterial | kDirtyViewport | kDirtyTarget;
  uint32_t signedMask = 0;  // bump textures with signed components
  for (int s = 0; s < kGlStages; ++s)
    if (TextureImpl* t = StageTexture(s); t && px::IsSignedFormat(t->format)) signedMask |= 1u << s;
  // Besides the dirty bits, a change of target size or of the signed-texture mask also forces an
  // upload, since both feed the block.
  if (!uniformsValid_ || (dirty_ & uniformDirty) || uniformTargetW_ != rt->Width() ||
      uniformTargetH_ != rt->Height() || signedMask != uniformSignedMask_) {
    UploadUniforms(rt);
    uniformSignedMask_ = signedMask;
  }
  ApplyFixedState(transformed, rt, depthAttached);
  // Also runs on the first draw, when the sampler cache still holds its initial zeros.
  if (dirty_ & kDirtySampler || c_.samp[0].mag == 0) ApplySamplers();
  for (int s = 0; s < kGlStages; ++s) {
    // hasTexture was set only for a stage texture with a GL name, so StageTexture is not null
    // here.
    GLuint want = key.stages[s].hasTexture ? StageTexture(s)->glTex : 0;
    if (c_.unitTex[s] != want) {
      if (c_.activeUnit != GL_TEXTURE0 + GLenum(s)) {
        glActiveTexture(GL_TEXTURE0 + GLenum(s));
        c_.activeUnit = GL_TEXTURE0 + GLenum(s);
      }
      glBindTexture(GL_TEXTURE_2D, want);
      c_.unitTex[s] = want;
    }
  }
  // Cleared once every step above has read it; SetupVertices and the draw do not use it.
  dirty_ = 0;
  SetupVertices(dc);
  const GLenum mode = PrimMode(dc.type);
  if (dc.ib) {
    if (c_.ebuf != dc.ib->core.glBuf) {
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, dc.ib->core.glBuf);
      c_.ebuf = dc.ib->core.glBuf;
    }
    // The offset is in bytes: startIndex 30 with 16-bit indices starts 60 bytes in. vertexCount
    // here is the number of indices.
    const bool i32 = dc.ib->desc.Format == FMT_INDEX32;
    glDrawElementsBaseVertex(mode, GLsizei(dc.vertexCount), i32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(uintptr_t(dc.startIndex) * (i32 ? 4 : 2)),
                             dc.baseVertex);
  } else {
    glDrawArrays(mode, GLint(dc.first), GLsizei(dc.vertexCount));
  }
  CheckGl("draw");
  return D3D_OK;
}

}  // namespace

}  // namespace plat::gfx::detail

namespace plat::gfx {

// Probes once with a hidden 1x1 window and a 3.3 core context, then tears everything down; later
// calls return the cached answer, with the reason empty on success.
bool GlContextAvailable(std::string* why) {
  static int known = -1;
  static std::string reason;
  if (known < 0) {
    known = 0;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      reason = std::string("video: ") + SDL_GetError();
    } else {
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
      SDL_Window* w = SDL_CreateWindow("probe", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
      if (!w) {
        reason = std::string("window: ") + SDL_GetError();
      } else {
        SDL_GLContext c = SDL_GL_CreateContext(w);
        if (!c) {
          reason = std::string("context: ") + SDL_GetError();
        } else {
          SDL_GL_MakeCurrent(w, c);
          if (epoxy_gl_version() >= 33)
            known = 1;
          else
            reason = "OpenGL below 3.3";
          SDL_GL_MakeCurrent(w, nullptr);
          SDL_GL_DeleteContext(c);
        }
        SDL_DestroyWindow(w);
      }
      // The probe's video init is balanced here, so a later CreateGlDirect3D starts its own.
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
  }
  if (why) *why = reason;
  return known == 1;
}

void FinishFrame(Device* device) {
  // Only GL devices wait for the driver; any other device returns at once.
  if (auto* gl = dynamic_cast<detail::GlDevice*>(device)) gl->Finish();
}

}  // namespace plat::gfx

namespace plat::gfx::detail {

Direct3D* CreateGlDirect3D() {
  // A video subsystem that fails to start gives no object; on success the GlDirect3D destructor
  // balances this init.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
  return new GlDirect3D();
}

}  // namespace plat::gfx::detail
