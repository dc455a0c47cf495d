// The gl backend's fixed-function emulation: blending, alpha test, depth,
// culling, fog, lighting, texture stages and bump mapping, sampler states.
#include <cmath>

#include "GlFixture.h"

namespace gltest {
namespace {

using GlPipeline = GlTest;

// The channels 0x40, 0x60 and 0x80 differ, so a mix-up between red, green and blue shows in the
// blend expectations.
constexpr uint32_t kBackground = 0xFF406080;

struct BlendCase {
  const char* name;
  uint32_t op, src, dst;
};

// The six sprite blend modes, subtract (bloom threshold) and reverse subtract.
const BlendCase kBlends[] = {
    {"alpha", BLENDOP_ADD, BLEND_SRCALPHA, BLEND_INVSRCALPHA},
    {"premultiplied", BLENDOP_ADD, BLEND_ONE, BLEND_INVSRCALPHA},
    {"add", BLENDOP_ADD, BLEND_SRCALPHA, BLEND_ONE},
    {"destcolour", BLENDOP_ADD, BLEND_SRCALPHA, BLEND_DESTCOLOR},
    {"max", BLENDOP_MAX, BLEND_SRCALPHA, BLEND_ONE},
    {"multiply", BLENDOP_ADD, BLEND_ZERO, BLEND_SRCCOLOR},
    {"subtract", BLENDOP_SUBTRACT, BLEND_ONE, BLEND_ONE},
    {"revsubtract", BLENDOP_REVSUBTRACT, BLEND_ONE, BLEND_ONE},
};

// This is a CPU model of the blend factors that kBlends uses. sc is the source channel, sa the
// source alpha and dc the destination channel. Any other factor yields 0.
double Factor(uint32_t f, double sc, double sa, double dc) {
  switch (f) {
    case BLEND_ZERO:
      return 0;
    case BLEND_ONE:
      return 1;
    case BLEND_SRCALPHA:
      return sa;
    case BLEND_INVSRCALPHA:
      return 1 - sa;
    case BLEND_DESTCOLOR:
      return dc;
    case BLEND_SRCCOLOR:
      return sc;
  }
  return 0;
}

// The blend is computed per channel in doubles, then clamped and rounded. Alpha is fixed at 255
// because the back buffer reads back opaque. Example for "alpha", with src 0x80C020FF over
// kBackground: sa = 128/255 ≈ 0.502, and red = 0.753 * 0.502 + 0.251 * 0.498 ≈ 0.503, which gives
// 128.
uint32_t Expected(const BlendCase& b, uint32_t src, uint32_t dst) {
  const double sa = Channel(src, 24) / 255.0;
  int out[3];
  int i = 0;
  for (int sh : {16, 8, 0}) {
    double s = Channel(src, sh) / 255.0, d = Channel(dst, sh) / 255.0;
    double fs = Factor(b.src, s, sa, d), fd = Factor(b.dst, s, sa, d);
    double r;
    switch (b.op) {
      case BLENDOP_MAX:
        // For max, the model applies no factors and takes the larger channel.
        r = std::max(s, d);
        break;
      case BLENDOP_SUBTRACT:
        // Subtract with ONE, ONE on the same colours gives red 192 - 64 = 128 and blue 255 - 128 =
        // 127, while green 32 - 96 goes negative and clamps to 0 below.
        r = s * fs - d * fd;
        break;
      case BLENDOP_REVSUBTRACT:
        r = d * fd - s * fs;
        break;
      default:
        r = s * fs + d * fd;
    }
    out[i++] = int(std::lround(std::clamp(r, 0.0, 1.0) * 255));
  }
  return Argb(255, out[0], out[1], out[2]);
}

// Each mode draws its own 8x8 quad at x = i * 10, so every blend meets only the cleared
// background. The centre pixel i * 10 + 4 is compared.
TEST_F(GlPipeline, BlendModesOverAKnownBackground) {
  dev_->Clear(0, nullptr, CLEAR_TARGET, kBackground, 1, 0);
  SpriteStates();
  dev_->SetRenderState(RS_ALPHABLENDENABLE, 1);
  const uint32_t src = 0x80C020FF;
  int i = 0;
  for (const BlendCase& b : kBlends) {
    dev_->SetRenderState(RS_BLENDOP, b.op);
    dev_->SetRenderState(RS_SRCBLEND, b.src);
    dev_->SetRenderState(RS_DESTBLEND, b.dst);
    Quad(float(i * 10), 0, float(i * 10 + 8), 8, src);  // no texture: the stage reads white
    ++i;
  }
  auto px = Read();
  i = 0;
  for (const BlendCase& b : kBlends) {
    EXPECT_TRUE(Near(At(px, i * 10 + 4, 4), Expected(b, src, kBackground), 2)) << b.name;
    ++i;
  }
}

// The target is cleared to 0x40102030, an alpha of 0.25. The left half blends alpha with the
// colour factors: 0.5 * 0.5 + 0.25 * 0.5 = 0.375, which is 0x60. The right half adds: 0.5 + 0.25 =
// 0.75, which is 0xC0. The colour is the same on both halves: red (255 + 16) / 2 ≈ 0x88, green
// (255 + 32) / 2 ≈ 0x8F, blue (255 + 48) / 2 ≈ 0x98.
TEST_F(GlPipeline, SeparateAlphaBlendWritesItsOwnAlpha) {
  Texture* rt = nullptr;
  ASSERT_EQ(dev_->CreateTexture(8, 8, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &rt), D3D_OK);
  Surface* level = nullptr;
  rt->GetSurfaceLevel(0, &level);
  dev_->SetRenderTarget(0, level);
  dev_->Clear(0, nullptr, CLEAR_TARGET, 0x40102030, 1, 0);
  SpriteStates();
  dev_->SetRenderState(RS_ALPHABLENDENABLE, 1);
  dev_->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
  dev_->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
  Quad(0, 0, 4, 8, 0x80FFFFFF);  // same factors for alpha: a = .5*.5 + .25*.5
  dev_->SetRenderState(RS_SEPARATEALPHABLENDENABLE, 1);
  dev_->SetRenderState(RS_SRCBLENDALPHA, BLEND_ONE);
  dev_->SetRenderState(RS_DESTBLENDALPHA, BLEND_ONE);
  Quad(4, 0, 8, 8, 0x80FFFFFF);  // alpha adds: .5 + .25
  auto c = ReadTarget(rt);
  EXPECT_TRUE(Near(c[0], 0x60888F98, 2, true));
  EXPECT_TRUE(Near(c[4], 0xC0888F98, 2, true));
  Surface* back = nullptr;
  dev_->GetBackBuffer(0, 0, &back);
  // The back buffer is restored and the surface references are dropped so that the release count
  // checked in Close reaches zero.
  dev_->SetRenderTarget(0, back);
  back->Release();
  level->Release();
  rt->Release();
}

// Each case is a 4-pixel-wide quad at x = i * 4 with the given alpha against the reference 128.
// Pixel (i * 4 + 1, 1) is probed; GREATER with alpha equal to 128 is the boundary that must be
// rejected.
TEST_F(GlPipeline, AlphaTestComparesAgainstTheReference) {
  dev_->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1, 0);
  SpriteStates();
  dev_->SetRenderState(RS_ALPHATESTENABLE, 1);
  dev_->SetRenderState(RS_ALPHAREF, 128);
  struct Case {
    uint32_t func;
    int alpha;
    bool drawn;
  };
  const Case cases[] = {{CMP_GREATER, 128, false}, {CMP_GREATER, 129, true},  {CMP_GREATEREQUAL, 128, true},
                        {CMP_GREATEREQUAL, 127, false}, {CMP_LESS, 127, true}, {CMP_EQUAL, 128, true},
                        {CMP_NEVER, 255, false},        {CMP_ALWAYS, 0, true}};
  int i = 0;
  for (const Case& c : cases) {
    dev_->SetRenderState(RS_ALPHAFUNC, c.func);
    Quad(float(i * 4), 0, float(i * 4 + 4), 4, Argb(c.alpha, 255, 255, 255));
    ++i;
  }
  auto px = Read();
  i = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(At(px, i * 4 + 1, 1), c.drawn ? 0xFFFFFFFFu : 0xFF000000u) << "func " << c.func << " alpha " << c.alpha;
    ++i;
  }
}

// Row-vector, left-handed perspective (the engine's own projection form).
Matrix Perspective(float fovX, float aspectHW, float zn, float zf) {
  Matrix m{};
  // xs is the cotangent of half the horizontal field of view, and ys rescales it by the
  // height/width ratio. q maps view depth zn to 0 and zf to 1 after the divide by w, which m[2][3]
  // = 1 fills with view z. For fovX = pi/2 and 480/640, xs = 1 and ys ≈ 1.333.
  float xs = 1.0f / std::tan(fovX / 2), ys = xs / aspectHW, q = zf / (zf - zn);
  m.m[0][0] = xs;
  m.m[1][1] = ys;
  m.m[2][2] = q;
  m.m[2][3] = 1;
  m.m[3][2] = -q * zn;
  return m;
}

class Gl3D : public GlTest {
 protected:
  void Setup3D() {
    Matrix p = Perspective(1.5707964f, float(kH) / float(kW), 1.0f, 100.0f);
    dev_->SetTransform(TS_PROJECTION, &p);
    dev_->SetRenderState(RS_LIGHTING, 0);
    dev_->SetRenderState(RS_CULLMODE, CULL_NONE);
    dev_->SetRenderState(RS_ZENABLE, 1);
    dev_->SetRenderState(RS_ZWRITEENABLE, 1);
    dev_->SetRenderState(RS_ZFUNC, CMP_LESSEQUAL);
    dev_->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    dev_->SetTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
    dev_->SetTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
    dev_->SetTextureStageState(0, TSS_ALPHAARG1, TA_DIFFUSE);
    // Depth is cleared to 1, the far end, so every draw inside the frustum passes its first depth
    // test.
    dev_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, 0xFF000000, 1.0f, 0);
    // Square does not set the FVF, so Setup3D must run before any Square; Quad or SpriteStates
    // calls in between switch the layout back.
    dev_->SetFVF(kLFvf);
  }
  // An axis-aligned square facing the camera at depth z, covering world x,y in [x0,x1]x[y0,y1].
  void Square(float x0, float y0, float x1, float y1, float z, uint32_t colour, float nz = -1) {
    // The strip runs top-left, top-right, bottom-left, bottom-right in world y-up. The normal (0,
    // 0, nz) defaults to -1, which points back toward the camera at the origin.
    LVertex v[4] = {{x0, y1, z, 0, 0, nz, colour, 0, 0},
                    {x1, y1, z, 0, 0, nz, colour, 1, 0},
                    {x0, y0, z, 0, 0, nz, colour, 0, 1},
                    {x1, y0, z, 0, 0, nz, colour, 1, 1}};
    ASSERT_EQ(dev_->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(LVertex)), D3D_OK);
  }
  // Screen position of a world point (x, y at depth z) under Setup3D's projection.
  static void ToScreen(float x, float y, float z, int& sx, int& sy) {
    // This follows from Setup3D's projection: xs = 1 over a half-width of 320, and ys * 240 = 320.
    // For example, x = -1 at z = 10 gives 320 - 32 = 288.
    sx = int(std::lround(320 + 320 * x / z));
    sy = int(std::lround(240 - 320 * y / z));
  }
};

// The edges at 288 and 352 fall exactly on pixel centres. The left and top edges are kept, and the
// right and bottom edges are excluded.
TEST_F(Gl3D, ProjectionPlacesPointsWhereTheOriginalDevicePutsThem) {
  Setup3D();
  // A square of half-size 1 at depth 10 spans 32 pixels either side of the centre.
  Square(-1, -1, 1, 1, 10, 0xFFFFFFFF);
  auto px = Read();
  EXPECT_EQ(At(px, 320, 240), 0xFFFFFFFFu);
  EXPECT_EQ(At(px, 288, 240), 0xFFFFFFFFu);
  EXPECT_EQ(At(px, 287, 240), 0xFF000000u);
  EXPECT_EQ(At(px, 351, 240), 0xFFFFFFFFu);
  EXPECT_EQ(At(px, 352, 240), 0xFF000000u);
  EXPECT_EQ(At(px, 320, 208), 0xFFFFFFFFu);  // +y is up on screen
  EXPECT_EQ(At(px, 320, 207), 0xFF000000u);
  // Edges a quarter pixel off the grid: pixel centres sit on integer
  // coordinates, so the square spans 287.75..352.25 and 207.75..272.25.
  dev_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1, 0);
  // s is 1 + 1/128, so 320 * s / 10 = 32.25, which places the edges a quarter pixel outside the
  // integer centres.
  const float s = 1.0078125f;
  Square(-s, -s, s, s, 10, 0xFFFFFFFF);
  px = Read();
  EXPECT_EQ(At(px, 287, 240), 0xFF000000u);
  EXPECT_EQ(At(px, 288, 240), 0xFFFFFFFFu);
  EXPECT_EQ(At(px, 352, 240), 0xFFFFFFFFu);
  EXPECT_EQ(At(px, 353, 240), 0xFF000000u);
  EXPECT_EQ(At(px, 320, 207), 0xFF000000u);
  EXPECT_EQ(At(px, 320, 208), 0xFFFFFFFFu);
  EXPECT_EQ(At(px, 320, 272), 0xFFFFFFFFu);
  EXPECT_EQ(At(px, 320, 273), 0xFF000000u);
}

// The red square at z 50 with half-size 2 spans 320 ± 12.8. The near plane is at 1 and the far
// plane at 100, so the yellow square at 0.5 and the magenta square at 150 must leave no pixel at
// all; the loop below checks every pixel.
TEST_F(Gl3D, DepthKeepsTheNearestAndClipsOutsideZeroToOne) {
  Setup3D();
  // On screen: red (307..333, 227..253), green (320..368, 192..240), blue (296..316, 244..264).
  Square(-2, -2, 2, 2, 50, 0xFFFF0000);  // far, first
  Square(0, 0, 3, 3, 20, 0xFF00FF00);    // nearer, overlapping
  // Blue is drawn after red but lies farther back, so the depth test rejects it wherever red has
  // already written a nearer depth.
  Square(-6, -6, -1, -1, 80, 0xFF0000FF);  // farther again: loses where it overlaps
  Square(-0.1f, -0.1f, 0.1f, 0.1f, 0.5f, 0xFFFFFF00);  // in front of the near plane: clipped
  Square(-10, 5, -8, 7, 150, 0xFFFF00FF);  // past the far plane: clipped
  auto px = Read();
  EXPECT_EQ(At(px, 325, 235), 0xFF00FF00u);  // green over red
  EXPECT_EQ(At(px, 310, 250), 0xFFFF0000u);  // red over blue
  EXPECT_EQ(At(px, 300, 260), 0xFF0000FFu);  // blue alone
  EXPECT_EQ(At(px, 345, 210), 0xFF00FF00u);
  for (uint32_t c : px) {
    ASSERT_NE(c, 0xFFFFFF00u);
    ASSERT_NE(c, 0xFFFF00FFu);
  }
}

// The triangles are pre-transformed and drawn with SpriteStates, so the winding is judged directly
// in screen space. Each cull mode gets a clockwise triangle at i * 60 and a counter-clockwise one
// 30 pixels to the right. The probe at (x + 3, 13) lies inside both shapes.
TEST_F(Gl3D, CullingFollowsScreenWinding) {
  dev_->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1, 0);
  SpriteStates();
  auto tri = [&](float x, bool clockwise, uint32_t c) {
    // Clockwise on screen (y down): top-left, top-right, bottom-left.
    TLVertex a{x, 10, 0.5f, 1, c, 0, 0, 0, 0, 0}, b{x + 20, 10, 0.5f, 1, c, 0, 0, 0, 0, 0},
        d{x, 30, 0.5f, 1, c, 0, 0, 0, 0, 0};
    // Swapping the second and third vertices reverses the winding while the covered area stays the
    // same.
    TLVertex v[3] = {a, clockwise ? b : d, clockwise ? d : b};
    dev_->SetFVF(kTLFvf);
    dev_->DrawPrimitiveUP(PT_TRIANGLELIST, 1, v, sizeof(TLVertex));
  };
  struct Case {
    uint32_t cull;
    bool cwDrawn, ccwDrawn;
  };
  const Case cases[] = {{CULL_CCW, true, false}, {CULL_CW, false, true}, {CULL_NONE, true, true}};
  int i = 0;
  for (const Case& c : cases) {
    dev_->SetRenderState(RS_CULLMODE, c.cull);
    tri(float(i * 60), true, 0xFFFFFFFF);
    tri(float(i * 60 + 30), false, 0xFFFFFFFF);
    ++i;
  }
  auto px = Read();
  i = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(At(px, i * 60 + 3, 13) == 0xFFFFFFFFu, c.cwDrawn) << "cull " << c.cull;
    EXPECT_EQ(At(px, i * 60 + 33, 13) == 0xFFFFFFFFu, c.ccwDrawn) << "cull " << c.cull;
    ++i;
  }
}

// The front triangle is clockwise as seen from the camera, so CULL_CCW keeps it. The copy with its
// last two vertices swapped is counter-clockwise and is culled. The probe at (2.5, 0.5, 5) lies
// inside the shifted copy and maps to screen (480, 208).
TEST_F(Gl3D, DefaultCullingKeepsWorldTrianglesThatFaceALeftHandedCamera) {
  Setup3D();
  dev_->SetRenderState(RS_CULLMODE, CULL_CCW);
  // Clockwise as seen from the camera at the origin looking along +z.
  LVertex front[3] = {{-1, 1, 5, 0, 0, -1, 0xFFFFFFFF, 0, 0},
                      {1, 1, 5, 0, 0, -1, 0xFFFFFFFF, 0, 0},
                      {-1, -1, 5, 0, 0, -1, 0xFFFFFFFF, 0, 0}};
  LVertex back[3] = {front[0], front[2], front[1]};
  for (LVertex& v : back) v.x += 3;
  dev_->DrawPrimitiveUP(PT_TRIANGLELIST, 1, front, sizeof(LVertex));
  dev_->DrawPrimitiveUP(PT_TRIANGLELIST, 1, back, sizeof(LVertex));
  auto px = Read();
  int sx, sy;
  ToScreen(-0.5f, 0.5f, 5, sx, sy);
  EXPECT_EQ(At(px, sx, sy), 0xFFFFFFFFu);
  ToScreen(2.5f, 0.5f, 5, sx, sy);
  EXPECT_EQ(At(px, sx, sy), 0xFF000000u);
}

TEST_F(Gl3D, LinearVertexFogAtKnownDistances) {
  Setup3D();
  dev_->SetRenderState(RS_FOGENABLE, 1);
  dev_->SetRenderState(RS_FOGVERTEXMODE, FOG_LINEAR);
  dev_->SetRenderState(RS_FOGCOLOR, 0xFFFF0000);
  // The fog start and end are passed as the bit pattern of a float in the render-state value.
  dev_->SetRenderState(RS_FOGSTART, FloatBits(10.0f));
  dev_->SetRenderState(RS_FOGEND, FloatBits(30.0f));
  struct Case {
    float z;
    double f;  // share of the object's own colour
  };
  // The factor is (end - z) / (end - start), clamped to 0..1. At z = 15 this is (30 - 15) / 20 =
  // 0.75, so blue is about 191 and the red fog supplies about 64. Depths before 10 and past 30
  // stay at 1 and 0.
  const Case cases[] = {{5, 1.0}, {10, 1.0}, {15, 0.75}, {20, 0.5}, {25, 0.25}, {30, 0.0}, {40, 0.0}};
  for (const Case& c : cases) {
    dev_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1, 0);
    Square(-1, -1, 1, 1, c.z, 0xFF0000FF);
    auto px = Read();
    int v = int(std::lround(255 * c.f));
    EXPECT_TRUE(Near(At(px, 320, 240), Argb(255, 255 - v, 0, v), 2)) << "depth " << c.z;
  }
  // Pre-transformed vertices take the factor from the specular alpha.
  dev_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1, 0);
  SpriteStates();
  dev_->SetRenderState(RS_FOGVERTEXMODE, FOG_NONE);
  // The specular alpha 0x40 ≈ 0.251 is the factor: blue 0.251 * 255 ≈ 64, and red fog 255 - 64 =
  // 191.
  Quad(0, 0, 4, 4, 0xFF0000FF, 0, 0, 1, 1, 0.5f, 0x40000000);
  auto px = Read();
  EXPECT_TRUE(Near(At(px, 1, 1), Argb(255, 191, 0, 64), 2));
  dev_->SetRenderState(RS_FOGENABLE, 0);
}

TEST_F(Gl3D, DirectionalLightOnAFlatQuad) {
  Setup3D();
  dev_->SetRenderState(RS_LIGHTING, 1);
  dev_->SetRenderState(RS_AMBIENT, 0xFF202020);
  dev_->SetRenderState(RS_COLORVERTEX, 1);
  dev_->SetRenderState(RS_DIFFUSEMATERIALSOURCE, MCS_COLOR1);
  Material m{};
  m.Ambient = ColorValue{1, 1, 1, 1};
  m.Diffuse = ColorValue{0, 0, 0, 1};  // replaced by the vertex colour
  dev_->SetMaterial(&m);
  Light l{};
  l.Type = LIGHT_DIRECTIONAL;
  l.Diffuse = ColorValue{1, 0.5f, 1, 1};
  struct Case {
    Vector3 dir;
    double nl;  // cosine between the quad's normal and the way to the light
  };
  const float s60 = std::sqrt(3.0f) / 2;
  // The normal is (0, 0, -1) and the light travels along dir, so the cosine toward the light is
  // dir.z, clamped at 0. A light shining from behind, or from the side, leaves only the ambient
  // term.
  const Case cases[] = {{{0, 0, 1}, 1.0}, {{s60, 0, 0.5f}, 0.5}, {{0, 0, -1}, 0.0}, {{1, 0, 0}, 0.0}};
  for (const Case& c : cases) {
    l.Direction = c.dir;
    dev_->SetLight(0, &l);
    dev_->LightEnable(0, true);
    dev_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1, 0);
    // Vertex colour (0.5, 0.25, 1.0) is the diffuse material; the normal faces the camera.
    Square(-1, -1, 1, 1, 10, 0xFF8040FF);
    auto px = Read();
    auto ch = [&](double mat, double light) {
      // The ambient term 0x20 / 255 comes from RS_AMBIENT times the material ambient of 1. The sum
      // saturates at 1. For nl = 1: red 32 + 128 = 160, green 32 + 64 * 0.5 = 64, and blue clamps
      // to 255.
      return int(std::lround(std::min(1.0, 0x20 / 255.0 + mat * light * c.nl) * 255));
    };
    EXPECT_TRUE(Near(At(px, 320, 240), Argb(255, ch(128 / 255.0, 1), ch(64 / 255.0, 0.5), ch(1.0, 1)), 2))
        << "direction " << c.dir.x << "," << c.dir.y << "," << c.dir.z;
  }
  // Without vertex colours as source the material's own diffuse is used.
  dev_->SetRenderState(RS_COLORVERTEX, 0);
  m.Diffuse = ColorValue{0, 1, 0, 1};
  dev_->SetMaterial(&m);
  l.Direction = Vector3{0, 0, 1};
  dev_->SetLight(0, &l);
  dev_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1, 0);
  Square(-1, -1, 1, 1, 10, 0xFF8040FF);
  auto px = Read();
  // With vertex colours off, the material diffuse (0, 1, 0) times the light's green of 0.5 adds
  // about 128 to the ambient 0x20 in green only.
  EXPECT_TRUE(Near(At(px, 320, 240), Argb(255, 0x20, 0x20 + 128, 0x20), 2));
}

TEST_F(Gl3D, WorldAndViewTransformsUseRowVectors) {
  Setup3D();
  Matrix world{};
  for (int i = 0; i < 4; ++i) world.m[i][i] = 1;
  // With row vectors, the translation sits in row 3. The square at z 5 therefore moves to x = 2,
  // and the view row below pushes it to depth 10.
  world.m[3][0] = 2;  // move +2 in x (translation in row 3)
  Matrix view = world;
  view.m[3][0] = 0;
  view.m[3][2] = 5;  // camera 5 units back: everything 5 further away
  dev_->SetTransform(TS_WORLD, &world);
  dev_->SetTransform(TS_VIEW, &view);
  Square(-0.5f, -0.5f, 0.5f, 0.5f, 5, 0xFFFFFFFF);
  auto px = Read();
  int sx, sy;
  // At depth 10 the unit square spans 384 ± 16 horizontally. The centre of the screen, 320, lies
  // outside it.
  ToScreen(2, 0, 10, sx, sy);
  EXPECT_EQ(At(px, sx, sy), 0xFFFFFFFFu);
  ToScreen(0, 0, 10, sx, sy);
  EXPECT_EQ(At(px, sx, sy), 0xFF000000u);
}

// Texture-stage operations on a texel T and a diffuse D.
TEST_F(GlPipeline, TextureStageOperations) {
  // The quad's coordinates are all 0.5, so every pixel samples the single texel T. Example:
  // MODULATE2X red is 2 * (128/255) * (96/255) ≈ 0.378, which is 96.
  const uint32_t T = 0xFF8040C0, D = 0xFF60A020;
  Texture* t = MakeTexture(1, 1, {T});
  dev_->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1, 0);
  SpriteStates();
  dev_->SetRenderState(RS_ALPHABLENDENABLE, 0);
  dev_->SetTexture(0, t);
  auto f = [](uint32_t c, int s) { return Channel(c, s) / 255.0; };
  struct Case {
    uint32_t op;
    double (*fn)(double, double);
  };
  const Case cases[] = {
      {TOP_SELECTARG1, [](double a, double) { return a; }},
      {TOP_SELECTARG2, [](double, double b) { return b; }},
      {TOP_MODULATE, [](double a, double b) { return a * b; }},
      {TOP_MODULATE2X, [](double a, double b) { return 2 * a * b; }},
      {TOP_ADD, [](double a, double b) { return a + b; }},
      {TOP_SUBTRACT, [](double a, double b) { return a - b; }},
      {TOP_ADDSMOOTH, [](double a, double b) { return a + b - a * b; }},
      {TOP_ADDSIGNED, [](double a, double b) { return a + b - 0.5; }},
  };
  int i = 0;
  for (const Case& c : cases) {
    dev_->SetTextureStageState(0, TSS_COLOROP, c.op);
    // The color operation changes per quad while its arguments stay texture and diffuse from
    // SpriteStates. Quad i covers pixels i * 4 to i * 4 + 3.
    Quad(float(i * 4), 0, float(i * 4 + 4), 4, D, 0.5f, 0.5f, 0.5f, 0.5f);
    ++i;
  }
  auto px = Read();
  i = 0;
  for (const Case& c : cases) {
    int ch[3], k = 0;
    for (int s : {16, 8, 0}) ch[k++] = int(std::lround(std::clamp(c.fn(f(T, s), f(D, s)), 0.0, 1.0) * 255));
    EXPECT_TRUE(Near(At(px, i * 4 + 1, 1), Argb(255, ch[0], ch[1], ch[2]), 2)) << "op " << c.op;
    ++i;
  }
  // Texture factor, complement and alpha replicate arguments.
  dev_->SetRenderState(RS_TEXTUREFACTOR, 0x80FF0000);
  // The operation is reset here because the loop left the last case's operation, ADDSIGNED, in
  // place.
  dev_->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
  dev_->SetTextureStageState(0, TSS_COLORARG1, TA_TFACTOR);
  Quad(0, 10, 4, 14, D);
  dev_->SetTextureStageState(0, TSS_COLORARG1, TA_TFACTOR | TA_COMPLEMENT);
  Quad(4, 10, 8, 14, D);
  dev_->SetTextureStageState(0, TSS_COLORARG1, TA_TFACTOR | TA_ALPHAREPLICATE);
  Quad(8, 10, 12, 14, D);
  px = Read();
  EXPECT_TRUE(Near(At(px, 1, 11), 0xFFFF0000));
  EXPECT_TRUE(Near(At(px, 5, 11), 0xFF00FFFF));
  EXPECT_TRUE(Near(At(px, 9, 11), 0xFF808080));
  dev_->SetTexture(0, nullptr);
  t->Release();
}

// A second stage modulating by a capture read through the second coordinates
// (the sprite effect modes 2 and 3).
TEST_F(GlPipeline, SecondStageModulatesWithItsOwnCoordinates) {
  Texture* base = MakeTexture(1, 1, {0xFFFFFFFF});
  Texture* cap = MakeTexture(2, 1, {0xFF0000FF, 0xFF00FF00});
  dev_->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1, 0);
  SpriteStates();
  dev_->SetRenderState(RS_ALPHABLENDENABLE, 0);
  dev_->SetTexture(0, base);
  dev_->SetTexture(1, cap);
  dev_->SetTextureStageState(1, TSS_COLOROP, TOP_MODULATE);
  dev_->SetTextureStageState(1, TSS_COLORARG1, TA_TEXTURE);
  dev_->SetTextureStageState(1, TSS_COLORARG2, TA_CURRENT);
  dev_->SetTextureStageState(1, TSS_TEXCOORDINDEX, 1);
  dev_->SetTextureStageState(1, TSS_ALPHAOP, TOP_DISABLE);
  // The first set spans 0..1 across the quad, while the second set is fixed at (0.75, 0.5), which
  // hits texel 1. Pixel 3 has u = 3/8 in the first set, which would give blue, so green proves
  // that the second set was used.
  TLVertex v[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0, 0.75f, 0.5f},
                   {8, 0, 0.5f, 1, 0xFFFFFFFF, 0, 1, 0, 0.75f, 0.5f},
                   {0, 8, 0.5f, 1, 0xFFFFFFFF, 0, 0, 1, 0.75f, 0.5f},
                   {8, 8, 0.5f, 1, 0xFFFFFFFF, 0, 1, 1, 0.75f, 0.5f}};
  dev_->SetFVF(kTLFvf);
  dev_->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(TLVertex));
  auto px = Read();
  EXPECT_EQ(At(px, 3, 3), 0xFF00FF00u);  // the second texel, from the second set
  // The stages are turned off and the textures unbound so that nothing still holds the textures
  // when they are released.
  dev_->SetTextureStageState(1, TSS_COLOROP, TOP_DISABLE);
  dev_->SetTexture(0, nullptr);
  dev_->SetTexture(1, nullptr);
  base->Release();
  cap->Release();
}

// Stage 1 bump-maps the coordinates with which stage 2 reads a capture (the
// sprite distortion effect): the capture appears shifted by M * (du, dv).
TEST_F(GlPipeline, BumpEnvironmentMapOffsetsTheCapture) {
  // A capture of 64 columns, each its own colour, made on the GPU.
  Texture* cap = nullptr;
  ASSERT_EQ(dev_->CreateTexture(64, 64, 0, USAGE_RENDERTARGET, FMT_X8R8G8B8, POOL_DEFAULT, &cap), D3D_OK);
  Surface* capLevel = nullptr;
  Surface* back = nullptr;
  cap->GetSurfaceLevel(0, &capLevel);
  dev_->GetBackBuffer(0, 0, &back);
  for (int x = 0; x < 64; ++x) {
    Rect r{x, 0, x + 1, 64};
    // Column x gets red x * 4 and green 255 - x * 4, so a shift of n columns is readable from the
    // colour.
    dev_->Clear(1, &r, CLEAR_TARGET, Argb(255, x * 4, 255 - x * 4, 0), 1, 0);
  }
  Rect src{0, 0, 64, 64};
  ASSERT_EQ(dev_->StretchRect(back, &src, capLevel, nullptr, TEXF_POINT), D3D_OK);
  // The back buffer is cleared so that the columns drawn for the capture do not show behind the
  // later quads.
  dev_->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1, 0);

  // The red channel is du = 128/255 and the green channel is dv = 0. Scaled by BUMPENVMAT00 =
  // 0.25, this is an offset of ≈ 0.1255 of the width: 0.1255 * 64 ≈ 8 columns.
  Texture* bump = MakeTexture(1, 1, {0xFF800000});  // du = 128/255, dv = 0
  SpriteStates();
  dev_->SetRenderState(RS_ALPHABLENDENABLE, 0);
  dev_->SetTexture(0, nullptr);  // stage 0: diffuse (white)
  dev_->SetTexture(1, bump);
  dev_->SetTexture(2, cap);
  dev_->SetTextureStageState(1, TSS_COLOROP, TOP_BUMPENVMAP);
  dev_->SetTextureStageState(1, TSS_COLORARG1, TA_TEXTURE);
  dev_->SetTextureStageState(1, TSS_COLORARG2, TA_CURRENT);
  // Stage 1 reads the bump texel through set 0, and stage 2 reads the capture through set 1 plus
  // the offset. Quad gives both sets the same 0..1 range.
  dev_->SetTextureStageState(1, TSS_TEXCOORDINDEX, 0);
  dev_->SetTextureStageState(1, TSS_ALPHAOP, TOP_DISABLE);
  dev_->SetTextureStageState(1, TSS_BUMPENVMAT00, FloatBits(0.25f));
  dev_->SetTextureStageState(1, TSS_BUMPENVMAT11, FloatBits(0.25f));
  dev_->SetTextureStageState(2, TSS_COLOROP, TOP_SELECTARG1);
  dev_->SetTextureStageState(2, TSS_COLORARG1, TA_TEXTURE);
  dev_->SetTextureStageState(2, TSS_TEXCOORDINDEX, 1);
  dev_->SetTextureStageState(2, TSS_ALPHAOP, TOP_DISABLE);
  for (int s = 1; s <= 2; ++s) {
    dev_->SetSamplerState(s, SAMP_MAGFILTER, TEXF_POINT);
    dev_->SetSamplerState(s, SAMP_MINFILTER, TEXF_POINT);
    // Wrapping in u lets shifted lookups past either edge land back inside the capture.
    dev_->SetSamplerState(s, SAMP_ADDRESSU, TADDRESS_WRAP);
  }
  // The quad shows the capture 1:1 at (100, 100); the offset is 0.1255 of the
  // width, eight columns.
  Quad(100 - 0.5f, 100 - 0.5f, 164 - 0.5f, 164 - 0.5f, 0xFFFFFFFF);
  auto px = Read();
  for (int x : {0, 10, 40, 55})
    EXPECT_EQ(At(px, 100 + x, 120), Argb(255, (x + 8) * 4, 255 - (x + 8) * 4, 0)) << "column " << x;

  // Modulate 2x of the shifted capture with the sprite's colour, as the effect does.
  dev_->SetTextureStageState(2, TSS_COLOROP, TOP_MODULATE2X);
  dev_->SetTextureStageState(2, TSS_COLORARG2, TA_CURRENT);
  Quad(200 - 0.5f, 100 - 0.5f, 264 - 0.5f, 164 - 0.5f, 0xFF404040);
  px = Read();
  const int c = 20 * 4;
  // The pixel at 212 is quad column 12, shifted to capture column 20, so c = 80. The diffuse 0x40
  // doubled is about 0x80 / 255, which gives red 80 * 128 / 255 = 40 and green 175 * 128 / 255 =
  // 87.
  EXPECT_TRUE(Near(At(px, 212, 120), Argb(255, c * 0x80 / 255, (255 - c) * 0x80 / 255, 0), 2));

  // A signed bump map (V8U8) shifts the other way: u = -64 is -0.504.
  Texture* signedBump = nullptr;
  ASSERT_EQ(dev_->CreateTexture(1, 1, 1, 0, FMT_V8U8, POOL_MANAGED, &signedBump), D3D_OK);
  LockedRect lr{};
  ASSERT_EQ(signedBump->LockRect(0, &lr, nullptr, 0), D3D_OK);
  // The low byte is u = 0xC0 = -64 as a signed byte, and the high byte is v = 0. -64 / 127 * 0.25
  // ≈ -0.126 of the width, which is -8 columns, so screen column 8 shows capture column 0.
  const uint16_t uv = 0x00C0;
  std::memcpy(lr.pBits, &uv, 2);
  signedBump->UnlockRect(0);
  dev_->SetTexture(1, signedBump);
  dev_->SetTextureStageState(2, TSS_COLOROP, TOP_SELECTARG1);
  Quad(300 - 0.5f, 100 - 0.5f, 364 - 0.5f, 164 - 0.5f, 0xFFFFFFFF);
  px = Read();
  for (int x : {8, 30, 63})
    EXPECT_EQ(At(px, 300 + x, 120), Argb(255, (x - 8) * 4, 255 - (x - 8) * 4, 0)) << "column " << x;
  signedBump->Release();

  for (int s = 1; s <= 2; ++s) {
    dev_->SetTextureStageState(s, TSS_COLOROP, TOP_DISABLE);
    dev_->SetTexture(s, nullptr);
  }
  capLevel->Release();
  back->Release();
  cap->Release();
  bump->Release();
}

TEST_F(GlPipeline, SamplerAddressingAndFiltering) {
  Texture* t = MakeTexture(2, 1, {0xFF000000, 0xFFFFFFFF});
  dev_->Clear(0, nullptr, CLEAR_TARGET, 0xFF0000FF, 1, 0);
  SpriteStates();
  dev_->SetRenderState(RS_ALPHABLENDENABLE, 0);
  dev_->SetTexture(0, t);
  // u from 0 to 2 over 8 pixels: each texel covers two pixels, twice.
  struct Case {
    uint32_t address;
    uint32_t want[8];
  };
  const uint32_t K = 0xFF000000, W = 0xFFFFFFFF;
  // u runs from 0 to 2 over 8 pixels, so pixel x samples u = (x + 0.5) / 4. At x = 4, u = 1.125:
  // wrapping gives 0.125, which is black; mirroring gives 0.875, which is white; clamping gives 1,
  // which is white.
  const Case cases[] = {{TADDRESS_WRAP, {K, K, W, W, K, K, W, W}},
                        {TADDRESS_MIRROR, {K, K, W, W, W, W, K, K}},
                        {TADDRESS_CLAMP, {K, K, W, W, W, W, W, W}}};
  int row = 0;
  for (const Case& c : cases) {
    dev_->SetSamplerState(0, SAMP_ADDRESSU, c.address);
    Quad(-0.5f, float(row) - 0.5f, 7.5f, float(row) + 0.5f, 0xFFFFFFFF, 0, 0, 2, 1);
    ++row;
  }
  // Linear magnification: 2 texels over 8 pixels, clamped at the edges.
  dev_->SetSamplerState(0, SAMP_ADDRESSU, TADDRESS_CLAMP);
  dev_->SetSamplerState(0, SAMP_MAGFILTER, TEXF_LINEAR);
  dev_->SetSamplerState(0, SAMP_MINFILTER, TEXF_LINEAR);
  Quad(-0.5f, 9.5f, 7.5f, 10.5f, 0xFFFFFFFF);
  auto px = Read();
  row = 0;
  for (const Case& c : cases) {
    for (int x = 0; x < 8; ++x) EXPECT_EQ(At(px, x, row), c.want[x]) << "address " << c.address << " x " << x;
    ++row;
  }
  // Pixel centres at u = (x + 0.5) / 8; texel centres at 0.25 and 0.75.
  const int lin[8] = {0, 0, 32, 96, 159, 223, 255, 255};
  for (int x = 0; x < 8; ++x) EXPECT_TRUE(Near(At(px, x, 10), Argb(255, lin[x], lin[x], lin[x]), 2)) << x;
  dev_->SetTexture(0, nullptr);
  t->Release();
}

TEST_F(GlPipeline, IndexedDrawsFromBuffersWithBaseVertex) {
  dev_->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1, 0);
  SpriteStates();
  VertexBuffer* vb = nullptr;
  IndexBuffer* ib = nullptr;
  ASSERT_EQ(dev_->CreateVertexBuffer(8 * sizeof(TLVertex), USAGE_WRITEONLY, kTLFvf, POOL_MANAGED, &vb), D3D_OK);
  // Six 16-bit indices take 12 bytes.
  ASSERT_EQ(dev_->CreateIndexBuffer(6 * 2, USAGE_WRITEONLY, FMT_INDEX16, POOL_MANAGED, &ib), D3D_OK);
  TLVertex* v = nullptr;
  ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void**>(&v), 0), D3D_OK);
  for (int q = 0; q < 2; ++q) {
    float x = float(q * 20);
    uint32_t c = q ? 0xFF00FF00 : 0xFFFF0000;
    v[q * 4 + 0] = {x, 0, 0.5f, 1, c, 0, 0, 0, 0, 0};
    v[q * 4 + 1] = {x + 10, 0, 0.5f, 1, c, 0, 0, 0, 0, 0};
    v[q * 4 + 2] = {x, 10, 0.5f, 1, c, 0, 0, 0, 0, 0};
    v[q * 4 + 3] = {x + 10, 10, 0.5f, 1, c, 0, 0, 0, 0, 0};
  }
  vb->Unlock();
  uint16_t* idx = nullptr;
  ASSERT_EQ(ib->Lock(0, 0, reinterpret_cast<void**>(&idx), 0), D3D_OK);
  // The two triangles (0, 1, 2) and (1, 3, 2) cover one quad from the four corners in the order
  // top-left, top-right, bottom-left, bottom-right.
  const uint16_t quad[6] = {0, 1, 2, 1, 3, 2};
  std::memcpy(idx, quad, sizeof quad);
  ib->Unlock();
  dev_->SetFVF(kTLFvf);
  dev_->SetStreamSource(0, vb, 0, sizeof(TLVertex));
  dev_->SetIndices(ib);
  // The base vertex 4 adds 4 to every index, so the indices 0..3 address the second, green quad at
  // x = 20. The first quad at x = 0 must stay black.
  ASSERT_EQ(dev_->DrawIndexedPrimitive(PT_TRIANGLELIST, 4, 0, 4, 0, 2), D3D_OK);  // the second quad only
  auto px = Read();
  EXPECT_EQ(At(px, 5, 5), 0xFF000000u);
  EXPECT_EQ(At(px, 25, 5), 0xFF00FF00u);
  // Rewriting part of the buffer shows in the next draw.
  ASSERT_EQ(vb->Lock(4 * sizeof(TLVertex), 4 * sizeof(TLVertex), reinterpret_cast<void**>(&v), 0), D3D_OK);
  for (int k = 0; k < 4; ++k) v[k].diffuse = 0xFF0000FF;
  vb->Unlock();
  // Starting at vertex 4, a strip of two triangles draws the second quad again, because its corner
  // order also suits a strip.
  ASSERT_EQ(dev_->DrawPrimitive(PT_TRIANGLESTRIP, 4, 2), D3D_OK);
  px = Read();
  EXPECT_EQ(At(px, 25, 5), 0xFF0000FFu);
  // The stream and index bindings are cleared so that the buffers' last references go with
  // Release.
  dev_->SetStreamSource(0, nullptr, 0, 0);
  dev_->SetIndices(nullptr);
  vb->Release();
  ib->Release();
}

class GlLockableDepth : public GlTest {
 protected:
  // The depth buffer is a 64x32 lockable 16-bit surface, so the test can read stored depth values
  // directly.
  void SetUp() override { Open(64, 32, FMT_D16_LOCKABLE); }
};

TEST_F(GlLockableDepth, PreTransformedDepthIsWrittenAsGiven) {
  dev_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  SpriteStates();
  dev_->SetRenderState(RS_ZENABLE, 1);
  dev_->SetRenderState(RS_ZWRITEENABLE, 1);
  Quad(0, 0, 8, 8, 0xFFFFFFFF, 0, 0, 1, 1, 0.25f);
  // Where this quad overlaps the white quad, its depth of 0.5 is farther than 0.25, so (4, 4)
  // stays white and (12, 4) turns red.
  Quad(0, 0, 16, 8, 0xFFFF0000, 0, 0, 1, 1, 0.5f);  // behind the first where they overlap
  Quad(0, 8, 8, 16, 0xFF00FF00, 0, 0, 1, 1, 0.0f);  // the near and far ends are both drawn
  // Its z of 1.0 equals the cleared depth, so it shows only if the comparison in effect lets equal
  // depth through.
  Quad(8, 8, 16, 16, 0xFF0000FF, 0, 0, 1, 1, 1.0f);
  auto px = Read();
  EXPECT_EQ(At(px, 4, 4), 0xFFFFFFFFu);
  EXPECT_EQ(At(px, 12, 4), 0xFFFF0000u);
  EXPECT_EQ(At(px, 4, 12), 0xFF00FF00u);
  EXPECT_EQ(At(px, 12, 12), 0xFF0000FFu);
  Surface* ds = nullptr;
  ASSERT_EQ(dev_->GetDepthStencilSurface(&ds), D3D_OK);
  LockedRect lr{};
  ASSERT_EQ(ds->LockRect(&lr, nullptr, LOCK_READONLY), D3D_OK);
  // Each 16-bit depth value is read at row y through lPitch. A stored 0.25 reads as about 0.25 *
  // 65535, and the untouched pixel (40, 20) keeps the cleared 1.0, which reads as 65535.
  auto z = [&](int x, int y) { return *reinterpret_cast<const uint16_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 2); };
  EXPECT_NEAR(z(4, 4), 0.25 * 65535, 2);
  EXPECT_NEAR(z(12, 4), 0.5 * 65535, 2);
  EXPECT_NEAR(z(4, 12), 0, 2);
  EXPECT_NEAR(z(40, 20), 65535, 2);
  ds->UnlockRect();
  ds->Release();
}

}  // namespace
}  // namespace gltest
