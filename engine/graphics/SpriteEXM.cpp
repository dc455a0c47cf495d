#include "engine/graphics/SpriteEXM.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "engine/base/Numeric.h"
#include "engine/graphics/BXBuffers.h"
#include "engine/graphics/BXTexture.h"
#include "engine/graphics/Brennox9.h"

using namespace plat::gfx;

uint32_t ScaleColor(uint32_t Color, double Factor) {
  uint32_t out = Color & 0xFF000000u;
  for (int shift = 16; shift >= 0; shift -= 8) {
    int32_t v = RoundEven(double((Color >> shift) & 0xFF) * Factor);
    if (v == kIntIndefinite) v = 0;  // NaN factor
    v = std::clamp(v, 0, 255);
    out |= uint32_t(v) << shift;
  }
  return out;
}

TSpriteEXManager::TSpriteEXManager(TBrennox* Device, uint8_t EffectsOn, uint8_t BloomOn)
    : Device(Device), EffectsOn(EffectsOn), BloomOn(BloomOn) {
  if (Device) {
    // A new device (display-mode change) and a Reset both start from the
    // device's own defaults: put the sprite states back after either. The
    // manager forgets a component that goes before it.
    FResourceID = Device->RegisterResource(
        this, "SpriteManager", {}, [this] { SetDefaultStates(); }, {}, [this] { SetDefaultStates(); },
        [this] { this->Device = nullptr; });
  }
  SetDefaultStates();
  CreateRenderTargets();
}

TSpriteEXManager::~TSpriteEXManager() {
  Sprites.clear();
  if (Device && FResourceID >= 0) Device->UnregisterResource(FResourceID);
  if (plat::gfx::Device* d = Dev()) {
    for (uint32_t stage = 0; stage < 3; ++stage) d->SetTexture(stage, nullptr);
    d->SetStreamSource(0, nullptr, 0, 0);
  }
  ReleaseRenderTargets();
  VertexBuffer.reset();
}

plat::gfx::Device* TSpriteEXManager::Dev() const { return (Device && Device->Ready()) ? Device->Device : nullptr; }

// ---------------------------------------------------------------------------
// The list

void TSpriteEXManager::Add(TSpriteEX* Sprite) {
  if (Sprite == nullptr) return;
  if (Sprite->Visible) {
    Sprites.push_back(Sprite);
    FBuilt = false;  // the vertices no longer match the list
  }
  MaxLayer = std::max(MaxLayer, Sprite->Layer);
}

void TSpriteEXManager::Clear() {
  Sprites.clear();
  MaxLayer = 0;
  FBuilt = false;
  FBuiltCount = 0;
}

void TSpriteEXManager::Sort() {
  // The order of ComparePriority, CompareTexture and CompareBlendMode, kept
  // stable. Each sprite gets one 64-bit key: inverted priority (16 bits), the
  // rank of its texture among this frame's textures in their fixed order (16
  // bits), blend mode (8 bits) and its list position (24 bits). Lists longer
  // than the position field takes fall back to a comparison sort.
  FBuilt = false;  // the vertices no longer match the list
  const size_t n = Sprites.size();
  std::vector<TSpriteEX*>& present = FSortPresent;
  present.clear();
  for (TSpriteEX* s : Sprites)
    if (s) present.push_back(s);
  const size_t empty = n - present.size();
  if (present.empty()) {  // nothing to order (the key scratch may be unallocated)
    std::fill(Sprites.begin(), Sprites.end(), nullptr);
    return;
  }

  // Distinct textures of pattern 0, ranked in their fixed order.
  FSortTextures.clear();
  const TBXTexture* last = reinterpret_cast<const TBXTexture*>(1);
  for (TSpriteEX* s : present) {
    const TBXTexture* t = s->FirstTexture();
    if (t == last) continue;
    last = t;
    if (std::find(FSortTextures.begin(), FSortTextures.end(), t) == FSortTextures.end()) FSortTextures.push_back(t);
  }
  std::sort(FSortTextures.begin(), FSortTextures.end(), std::less<const TBXTexture*>());

  if (present.size() < (size_t(1) << 24) && FSortTextures.size() < (size_t(1) << 16)) {
    FSortKeys.resize(present.size());
    const TBXTexture* lastTex = reinterpret_cast<const TBXTexture*>(1);
    uint64_t lastRank = 0;
    for (size_t i = 0; i < present.size(); ++i) {
      const TSpriteEX* s = present[i];
      const TBXTexture* t = s->FirstTexture();
      if (t != lastTex) {
        lastTex = t;
        lastRank = uint64_t(std::lower_bound(FSortTextures.begin(), FSortTextures.end(), t,
                                             std::less<const TBXTexture*>()) -
                            FSortTextures.begin());
      }
      FSortKeys[i] = (uint64_t(0xFFFFu - s->Priority) << 48) | (lastRank << 32) | (uint64_t(s->BlendMode) << 24) |
                     uint64_t(i);
    }
    // Least-significant-digit radix sort over the bytes above the position
    // (blend mode, texture rank, priority); each pass is stable, and a byte
    // that is the same in every key is skipped.
    FSortSwap.resize(FSortKeys.size());
    for (int shift = 24; shift < 64; shift += 8) {
      uint32_t count[256] = {};
      for (uint64_t k : FSortKeys) ++count[(k >> shift) & 0xFF];
      if (count[(FSortKeys[0] >> shift) & 0xFF] == FSortKeys.size()) continue;
      uint32_t start = 0;
      for (uint32_t& c : count) {
        uint32_t n = c;
        c = start;
        start += n;
      }
      for (uint64_t k : FSortKeys) FSortSwap[count[(k >> shift) & 0xFF]++] = k;
      FSortKeys.swap(FSortSwap);
    }
    for (size_t i = 0; i < FSortKeys.size(); ++i) Sprites[i] = present[FSortKeys[i] & 0xFFFFFFu];
  } else {
    std::stable_sort(present.begin(), present.end(), [](const TSpriteEX* a, const TSpriteEX* b) {
      int c = ComparePriority(a, b);
      if (c == 0) c = CompareTexture(a, b);
      if (c == 0) c = CompareBlendMode(a, b);
      return c < 0;
    });
    std::copy(present.begin(), present.end(), Sprites.begin());
  }
  for (size_t i = present.size(); i < present.size() + empty; ++i) Sprites[i] = nullptr;  // empty entries last
}

void TSpriteEXManager::ScrollBy(float DX, float DY) {
  ScrollX += DX;
  ScrollY += DY;
}

void TSpriteEXManager::SetScroll(float X, float Y) {
  ScrollX = X;
  ScrollY = Y;
}

void TSpriteEXManager::SetScrollInt(int16_t X, int16_t Y) { SetScroll(X, Y); }

void TSpriteEXManager::SetScreenScale(float WX, float WY) {
  ScreenScaleX = WX;
  ScreenScaleY = WY;
}

void TSpriteEXManager::BackBufferScale(float& WX, float& WY) const {
  WX = Device ? float(Device->BackBufferWidth) / 640.0f : ScreenScaleX;
  WY = Device ? float(Device->BackBufferHeight) / 480.0f : ScreenScaleY;
}

void TSpriteEXManager::FirstPassScale(float& WX, float& WY) const {
  if (AlphaLayer && AlphaLayer->Texture) {
    WX = float(AlphaLayer->Width) / 640.0f;
    WY = float(AlphaLayer->Height) / 480.0f;
  } else {
    BackBufferScale(WX, WY);
  }
}

// ---------------------------------------------------------------------------
// Vertex build

namespace {
// Where a quad that writes nothing is put: all six vertices on one point
// left of and above every target, so it has no area and lies outside.
constexpr float kNowhere = -1024.0f;

// Whether a sprite with these built vertices leaves every pixel as it is:
// the colour alpha is 0 at every corner (so the texture's alpha times it is
// 0 everywhere), the effect stages are off (its alpha is stage 0's), and the
// blend mode weighs the source by its alpha and keeps the destination whole
// where that is 0: alpha (src * a + dst * (1 - a)) and additive (src * a +
// dst). The others write something at alpha 0: premultiplied adds the
// colour, the destination-colour mode squares the destination, the maximum
// ignores alpha, the multiply scales the destination by the colour; blend
// mode 0 keeps whatever blend was set before.
bool WritesNothing(const TSpriteEX& S, const TSpriteVertex* Q, uint8_t EffectsOn) {
  if (S.BlendMode != sbAlpha && S.BlendMode != sbAdd) return false;
  if (EffectsOn && S.EffectMode != 0) return false;
  for (int k = 0; k < kSpriteVertexCount; ++k)
    if ((Q[k].diffuse >> 24) != 0) return false;
  return true;
}

// Whether a target of this format keeps an alpha channel.
bool KeepsAlpha(uint32_t F) {
  return F == FMT_A8R8G8B8 || F == FMT_A4R4G4B4 || F == FMT_A1R5G5B5 || F == FMT_A8R3G3B2 || F == FMT_A8;
}

// The area of a sprite's two triangles inside (X0, Y0)-(X1, Y1): each
// triangle clipped to the rectangle, its area by the shoelace formula.
double ClippedArea(const TSpriteVertex* V, float X0, float Y0, float X1, float Y1) {
  double total = 0;
  for (int t = 0; t < 2; ++t) {
    double px[16], py[16];
    int n = 3;
    for (int k = 0; k < 3; ++k) {
      px[k] = V[3 * t + k].x;
      py[k] = V[3 * t + k].y;
    }
    // Clip against x >= 0, x <= W, y >= 0, y <= H in turn.
    for (int edge = 0; edge < 4 && n > 0; ++edge) {
      double qx[16], qy[16];
      int m = 0;
      auto inside = [&](double x, double y) {
        switch (edge) {
          case 0: return x >= X0;
          case 1: return x <= X1;
          case 2: return y >= Y0;
          default: return y <= Y1;
        }
      };
      auto cross = [&](double x0, double y0, double x1, double y1, double& x, double& y) {
        const double bound = edge == 0 ? X0 : edge == 1 ? X1 : edge == 2 ? Y0 : Y1;
        const double a = edge < 2 ? (bound - x0) / (x1 - x0) : (bound - y0) / (y1 - y0);
        x = x0 + a * (x1 - x0);
        y = y0 + a * (y1 - y0);
      };
      for (int k = 0; k < n && m < 14; ++k) {
        const int j = (k + 1) % n;
        const bool in0 = inside(px[k], py[k]), in1 = inside(px[j], py[j]);
        if (in0) {
          qx[m] = px[k];
          qy[m++] = py[k];
        }
        if (in0 != in1) {
          cross(px[k], py[k], px[j], py[j], qx[m], qy[m]);
          ++m;
        }
      }
      n = m;
      for (int k = 0; k < n; ++k) {
        px[k] = qx[k];
        py[k] = qy[k];
      }
    }
    double a = 0;
    for (int k = 0; k < n; ++k) {
      const int j = (k + 1) % n;
      a += px[k] * py[j] - px[j] * py[k];
    }
    total += std::fabs(a) / 2;
  }
  return total;
}
}  // namespace

void TSpriteEXManager::BuildVertices() {
  FBuilt = false;
  FBuiltCount = 0;
  FBuiltSprites = 0;
  if (Sprites.empty()) return;
  Sprites.erase(std::remove(Sprites.begin(), Sprites.end(), nullptr), Sprites.end());
  if (Sprites.empty() || Dev() == nullptr) return;

  // One dynamic buffer, refilled whole every frame; it is made anew only
  // when the frame needs more room than it has.
  const int32_t needed = int32_t(Sprites.size() * kSpriteVertexCount);
  if (!VertexBuffer || VertexBuffer->Count < needed || VertexBuffer->Buffer == nullptr) {
    int32_t room = std::max(needed, VertexBuffer ? VertexBuffer->Count + VertexBuffer->Count / 2 : 0);
    VertexBuffer.reset();
    VertexBuffer = std::make_unique<TBXVertexBuffer>(Device, room, int32_t(sizeof(TSpriteVertex)), USAGE_DYNAMIC,
                                                     SpriteFVF, POOL_DEFAULT);
  }
  auto* out = static_cast<TSpriteVertex*>(VertexBuffer->Lock(0, 0, LOCK_DISCARD));
  if (out == nullptr) return;

  float wx, wy;
  FirstPassScale(wx, wy);
  ScreenScaleX = wx;
  ScreenScaleY = wy;
  bool backBufferPass = !(AlphaLayer && AlphaLayer->Texture);
  uint32_t backFrom = backBufferPass ? 0 : UINT32_MAX;  // the first quad of the back-buffer pass
  const float bbw = Device ? float(Device->BackBufferWidth) : 640.0f;
  const bool camera = CameraAngle != 0 || CameraCentreX != 0 || CameraCentreY != 0 || CameraZoomX != 1.0f ||
                      CameraZoomY != 1.0f;
  const int32_t cameraTurn = Angle12(-int32_t(CameraAngle));
  const float ccx = CameraCentreX, ccy = CameraCentreY;
  const double layerMax = MaxLayer;

  FBuiltVisible.assign(Sprites.size(), 0);
  // One entry per quad (at most one per sprite), cut to the quads at the end.
  FQuadBox.resize(Sprites.size());
  FQuadLayer.resize(Sprites.size());
  FLayerQuads.clear();
  uint32_t quad = 0;
  // After a sprite's six vertices are written: a quad that writes nothing
  // becomes a point outside every target; its bounds, and its corners when
  // it shows an effect layer.
  const bool layers = AlphaLayer || AdditiveLayer;
  const auto finish = [&](const TSpriteEX& s, TSpriteVertex* q) {
    std::array<float, 4>& box = FQuadBox[quad];
    int32_t& layerRef = FQuadLayer[quad];
    ++quad;
    layerRef = -1;
    if (SkipIdleWork && WritesNothing(s, q, EffectsOn)) {
      for (int k = 0; k < kSpriteVertexCount; ++k) q[k].x = q[k].y = kNowhere;
      box = {1, 1, 0, 0};
      return;
    }
    // All six vertices: a sprite may set the two triangles apart.
    float x0 = q[0].x, y0 = q[0].y, x1 = q[0].x, y1 = q[0].y;
    for (int k = 1; k < kSpriteVertexCount; ++k) {
      x0 = q[k].x < x0 ? q[k].x : x0;
      y0 = q[k].y < y0 ? q[k].y : y0;
      x1 = q[k].x > x1 ? q[k].x : x1;
      y1 = q[k].y > y1 ? q[k].y : y1;
    }
    box = {x0, y0, x1, y1};
    if (!layers || s.Patterns.empty()) return;
    const TBXTexture* t = s.GetTexture();
    if (t && (t == AlphaLayer || t == AdditiveLayer)) {
      std::array<float, 24> c{};
      for (int k = 0; k < kSpriteVertexCount; ++k) {
        c[size_t(4 * k)] = q[k].x;
        c[size_t(4 * k + 1)] = q[k].y;
        c[size_t(4 * k + 2)] = q[k].tu;
        c[size_t(4 * k + 3)] = q[k].tv;
      }
      layerRef = int32_t(FLayerQuads.size());
      FLayerQuads.push_back(TLayerQuad{c, t == AlphaLayer ? 0 : 1, s.BlendMode, s.EffectMode});
    }
  };
  TSpriteVertex* v = out;
  for (size_t i = 0; i < Sprites.size(); ++i) {
    const TSpriteEX& s = *Sprites[i];
    if (!s.Visible) continue;
    FBuiltVisible[i] = 1;
    if (!backBufferPass && s.Priority <= PrioOffscreenEnd) {
      // The first sprite of the back-buffer pass (normally the marker at
      // exactly PrioOffscreenEnd) switches to the back buffer's scale.
      backBufferPass = true;
      backFrom = uint32_t((v - out) / kSpriteVertexCount);
      BackBufferScale(wx, wy);
      ScreenScaleX = wx;
      ScreenScaleY = wy;
    }
    if (!s.ScreenTransform) {
      std::memcpy(v, s.Vertices, sizeof(s.Vertices));
      finish(s, v);
      v += kSpriteVertexCount;
      continue;
    }
    const bool effect = EffectsOn && (s.EffectMode == 1 || s.EffectMode == 2);
    const bool squeeze = s.Squeeze && s.SqueezeDivisor != 0.0f;
    const double fade = layerMax > 0 ? double(s.Layer) / layerMax : 1.0;
    if (!effect && !squeeze && !s.LayerFade && !camera) {
      // The common case: offset and scale only.
      for (int k = 0; k < kSpriteVertexCount; ++k, ++v) {
        *v = s.Vertices[k];
        v->x = (v->x - ScrollX * wx) * wx;
        v->y = (v->y - ScrollY * wy) * wy;
      }
      finish(s, v - kSpriteVertexCount);
      continue;
    }
    for (int k = 0; k < kSpriteVertexCount; ++k, ++v) {
      *v = s.Vertices[k];
      // The offset at the pass's scale, scaled again below.
      float x1 = v->x - ScrollX * wx;
      float y1 = v->y - ScrollY * wy;
      if (effect) {
        v->tu2 = std::clamp(static_cast<float>((double(s.X) - (double(s.X) - x1) * s.EffectZoom) / 640.0), 0.0f, 1.0f);
        v->tv2 = std::clamp(static_cast<float>((double(s.Y) - (double(s.Y) - y1) * s.EffectZoom) / 480.0), 0.0f, 1.0f);
      }
      if (squeeze && (k == 0 || k == 1 || k == 3))
        x1 = static_cast<float>(x1 + (double(bbw) / wx / 2.0 - x1) / s.SqueezeDivisor);
      if (s.LayerFade) v->diffuse = ScaleColor(v->diffuse, fade);
      if (camera) {
        RotatePointAbout(cameraTurn, ccx, ccy, x1, y1, x1, y1);
        MapAboutCentre(ccx, ccy, x1, y1, CameraZoomX * wx, CameraZoomY * wy, v->x, v->y);
      } else {
        v->x = x1 * wx;
        v->y = y1 * wy;
      }
    }
    finish(s, v - kSpriteVertexCount);
  }
  FBuiltSprites = uint32_t((v - out) / kSpriteVertexCount);
  FQuadBox.resize(quad);
  FQuadLayer.resize(quad);
  FQuadPixels.clear();
  if (RenderProbeOn()) {
    // The quads before the back-buffer pass are drawn into the layers.
    const float bbh = Device ? float(Device->BackBufferHeight) : 480.0f;
    const float lw = AlphaLayer ? float(AlphaLayer->Width) : bbw, lh = AlphaLayer ? float(AlphaLayer->Height) : bbh;
    FQuadPixels.resize(FBuiltSprites);
    for (uint32_t q = 0; q < FBuiltSprites; ++q) {
      const bool back = q >= backFrom;
      FQuadPixels[q] = float(ClippedArea(out + size_t(q) * kSpriteVertexCount, 0, 0, back ? bbw : lw, back ? bbh : lh));
    }
  }
  VertexBuffer->Unlock();
  FBuiltCount = Sprites.size();
  FBuilt = true;
}

// ---------------------------------------------------------------------------
// Drawing

void TSpriteEXManager::SetDefaultStates() {
  plat::gfx::Device* d = Dev();
  if (d == nullptr) return;
  d->SetTexture(0, nullptr);
  d->SetRenderState(RS_CULLMODE, CULL_NONE);
  d->SetRenderState(RS_LIGHTING, 0);
  d->SetRenderState(RS_ZENABLE, 0);
  d->SetRenderState(RS_ZWRITEENABLE, 0);
  d->SetRenderState(RS_LOCALVIEWER, 0);
  d->SetRenderState(RS_ALPHABLENDENABLE, 1);
  SetStageDefaults();
}

void TSpriteEXManager::SetStageDefaults() {
  plat::gfx::Device* d = Dev();
  if (d == nullptr) return;
  // Stage 0: colour and alpha each the texture times the vertex colour, so a
  // sprite's colour alpha reaches the blend (untextured too).
  d->SetTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
  d->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
  d->SetTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
  d->SetTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE);
  d->SetTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
  d->SetTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
  d->SetSamplerState(0, SAMP_ADDRESSU, TADDRESS_WRAP);
  d->SetSamplerState(0, SAMP_ADDRESSV, TADDRESS_WRAP);
  if (EffectsOn) {
    d->SetTextureStageState(1, TSS_COLOROP, TOP_BUMPENVMAP);
    d->SetTextureStageState(1, TSS_COLORARG1, TA_CURRENT);
    d->SetTextureStageState(1, TSS_COLORARG2, TA_TEXTURE);
    d->SetTextureStageState(1, TSS_BUMPENVMAT00, FloatBits(-0.6f));
    d->SetTextureStageState(1, TSS_BUMPENVMAT01, FloatBits(0.0f));
    d->SetTextureStageState(1, TSS_BUMPENVMAT10, FloatBits(0.0f));
    d->SetTextureStageState(1, TSS_BUMPENVMAT11, FloatBits(-0.6f));
    d->SetTextureStageState(1, TSS_ALPHAOP, TOP_MODULATE);
    d->SetTextureStageState(1, TSS_ALPHAARG1, TA_TEXTURE);
    d->SetTextureStageState(1, TSS_ALPHAARG2, TA_DIFFUSE);
    d->SetTextureStageState(1, TSS_TEXCOORDINDEX, 0);
    d->SetTextureStageState(2, TSS_COLOROP, TOP_ADDSMOOTH);
    d->SetTextureStageState(2, TSS_COLORARG1, TA_TEXTURE);
    d->SetTextureStageState(2, TSS_COLORARG2, TA_CURRENT);
    d->SetTextureStageState(2, TSS_TEXCOORDINDEX, 1);
    d->SetTextureStageState(2, TSS_ALPHAOP, TOP_DISABLE);
    d->SetSamplerState(2, SAMP_MAGFILTER, TEXF_LINEAR);
    d->SetSamplerState(2, SAMP_MINFILTER, TEXF_LINEAR);
    for (uint32_t sampler = 1; sampler <= 2; ++sampler) {
      d->SetSamplerState(sampler, SAMP_ADDRESSU, TADDRESS_MIRROR);
      d->SetSamplerState(sampler, SAMP_ADDRESSV, TADDRESS_MIRROR);
    }
  } else {
    d->SetTextureStageState(1, TSS_COLOROP, TOP_MODULATE);
    d->SetTextureStageState(1, TSS_COLORARG1, TA_CURRENT);
    d->SetTextureStageState(1, TSS_COLORARG2, TA_TEXTURE);
    d->SetTextureStageState(1, TSS_TEXCOORDINDEX, 1);
    d->SetTextureStageState(1, TSS_ALPHAOP, TOP_DISABLE);
    d->SetTextureStageState(1, TSS_ALPHAARG1, TA_TEXTURE);
    d->SetTextureStageState(1, TSS_ALPHAARG2, TA_DIFFUSE);
  }
}

void TSpriteEXManager::SetFilterStates(bool Linear) {
  plat::gfx::Device* d = Dev();
  const uint32_t f = Linear ? TEXF_LINEAR : TEXF_POINT;
  for (uint32_t sampler = 0; sampler < 2; ++sampler) {
    d->SetSamplerState(sampler, SAMP_MAGFILTER, f);
    d->SetSamplerState(sampler, SAMP_MINFILTER, f);
  }
}

void TSpriteEXManager::SetBlendStates(uint8_t Mode) {
  struct Row {
    uint32_t Op, Src, Dest;
  };
  static constexpr Row kTable[7] = {
      {0, 0, 0},
      {BLENDOP_ADD, BLEND_SRCALPHA, BLEND_INVSRCALPHA},  // sbAlpha
      {BLENDOP_ADD, BLEND_ONE, BLEND_INVSRCALPHA},       // sbPremultiplied
      {BLENDOP_ADD, BLEND_SRCALPHA, BLEND_ONE},          // sbAdd
      {BLENDOP_ADD, BLEND_SRCALPHA, BLEND_DESTCOLOR},    // sbDestColor
      {BLENDOP_MAX, BLEND_SRCALPHA, BLEND_ONE},          // sbMax
      {BLENDOP_ADD, BLEND_ZERO, BLEND_SRCCOLOR},         // sbMultiply
  };
  if (Mode < sbAlpha || Mode > sbMultiply) return;  // 0 and 7..255 set nothing
  plat::gfx::Device* d = Dev();
  d->SetRenderState(RS_BLENDOP, kTable[Mode].Op);
  d->SetRenderState(RS_SRCBLEND, kTable[Mode].Src);
  d->SetRenderState(RS_DESTBLEND, kTable[Mode].Dest);
}

void TSpriteEXManager::SetEffectStates(const TSpriteEX& S) {
  plat::gfx::Device* d = Dev();
  auto tex = [](TBXTexture* t) -> Texture* { return t ? t->Texture : nullptr; };
  if (EffectsOn && S.EffectMode == 1) {
    d->SetTexture(1, tex(S.BumpTexture));
    d->SetTexture(2, tex(DistortCapture));
    d->SetTextureStageState(1, TSS_BUMPENVMAT00, FloatBits(S.EffectAmount));
    d->SetTextureStageState(1, TSS_BUMPENVMAT11, FloatBits(S.EffectAmount));
    d->SetTextureStageState(1, TSS_COLOROP, TOP_BUMPENVMAP);
    d->SetTextureStageState(1, TSS_TEXCOORDINDEX, 0);
    d->SetTextureStageState(1, TSS_ALPHAOP, TOP_DISABLE);
    d->SetTextureStageState(2, TSS_COLOROP, TOP_MODULATE2X);
    d->SetTextureStageState(2, TSS_ALPHAOP, TOP_DISABLE);
  } else if (EffectsOn && (S.EffectMode == 2 || S.EffectMode == 3)) {
    d->SetTexture(1, tex(ModulateCapture));
    d->SetTexture(2, nullptr);
    d->SetTextureStageState(1, TSS_COLOROP, TOP_MODULATE);
    d->SetTextureStageState(1, TSS_TEXCOORDINDEX, 1);
    d->SetTextureStageState(1, TSS_ALPHAOP, TOP_DISABLE);
    d->SetTextureStageState(2, TSS_COLOROP, TOP_DISABLE);
  } else if (EffectsOn && S.EffectMode >= 4) {
    // no state change
  } else {
    d->SetTextureStageState(1, TSS_COLOROP, TOP_DISABLE);
    d->SetTextureStageState(2, TSS_COLOROP, TOP_DISABLE);
    d->SetTexture(1, nullptr);
    d->SetTexture(2, nullptr);
  }
}

void TSpriteEXManager::EnterPass(TRenderPass Pass) {
  if (!RenderProbeOn() || Pass == FProbePass) return;
  FProbePass = Pass;
  RenderProbeEnter(Pass);
}

TRenderPass TSpriteEXManager::RunPass() const {
  if (FOnLayer) return FOnAdditive ? TRenderPass::AdditiveLayer : TRenderPass::AlphaLayer;
  if (CurTexture && (CurTexture == AlphaLayer || CurTexture == AdditiveLayer)) return TRenderPass::Composites;
  return TRenderPass::BackSprites;
}

void TSpriteEXManager::CountQuads(uint32_t N) {
  if (FQuadPixels.empty()) return;
  const TRenderPass pass = RunPass();
  const uint32_t first = FCursor / kSpriteVertexCount;
  for (uint32_t q = first; q < first + N && q < FQuadPixels.size(); ++q) PassPixels[size_t(pass)] += FQuadPixels[q];
}

bool TSpriteEXManager::CompositeScissor(uint32_t First, uint32_t N, Rect& Out) const {
  // The run's quads all show one effect layer with one blend mode and
  // effect mode (a run shares its states).
  if (N == 0 || First >= FQuadLayer.size() || FQuadLayer[First] < 0) return false;
  const TLayerQuad& head = FLayerQuads[size_t(FQuadLayer[First])];
  const int layer = head.Layer;
  const TBXTexture* tex = layer == 0 ? AlphaLayer : AdditiveLayer;
  if (!tex || !tex->Texture || !FLayerContent[layer].Known) return false;
  // Its cleared texels are 0 in colour, and in alpha where it keeps alpha
  // (else they read alpha 1 or what the sprites left there). The effect
  // stages off, the source is such a texel times the vertex colour: 0, or 0
  // in colour with some alpha a. Blends where that leaves the destination:
  //   source 0:         alpha, premultiplied, additive, maximum;
  //   source (0, a):    additive (dst + 0 * a) and maximum (max(0, dst)),
  //                     in colour only: the target must keep no alpha.
  if (EffectsOn && head.EffectMode != 0) return false;
  const bool clearAlpha = KeepsAlpha(tex->Format);
  const bool targetAlpha = Device && KeepsAlpha(Device->BackBufferFormat);
  const uint8_t b = head.BlendMode;
  const bool silent = clearAlpha ? (b == sbAlpha || b == sbPremultiplied || b == sbAdd || b == sbMax)
                                 : (!targetAlpha && (b == sbAdd || b == sbMax));
  if (!silent) return false;
  const float tw = float(tex->Width), th = float(tex->Height);
  if (!(tw > 0 && th > 0)) return false;
  // The sample positions (in texels) that can reach a drawn texel: the
  // drawn quads' bounds widened by a texel for the rasterizer's rounding, by
  // the filter's reach (half a texel) and by a texel more. Near an edge the
  // wrapping addressing reaches the other edge: that axis is taken whole.
  const TLayerContent& c = FLayerContent[layer];
  constexpr float kWhole = 1e30f;
  float u0 = kWhole, u1 = -kWhole, v0 = kWhole, v1 = -kWhole;  // empty
  if (!c.Empty) {
    u0 = std::floor(c.X0) - 3;
    u1 = std::ceil(c.X1) + 3;
    v0 = std::floor(c.Y0) - 3;
    v1 = std::ceil(c.Y1) + 3;
    if (u0 <= 0 || u1 >= tw) u0 = -kWhole, u1 = kWhole;
    if (v0 <= 0 || v1 >= th) v0 = -kWhole, v1 = kWhole;
  }
  const float bw = Device ? float(Device->BackBufferWidth) : 640.0f;
  const float bh = Device ? float(Device->BackBufferHeight) : 480.0f;
  float x0 = kWhole, y0 = kWhole, x1 = -kWhole, y1 = -kWhole;
  for (uint32_t q = First; q < First + N; ++q) {
    if (q >= FQuadLayer.size()) return false;
    if (FQuadBox[q][0] > FQuadBox[q][2]) continue;  // left out
    const int32_t at = FQuadLayer[q];
    if (at < 0) return false;
    const TLayerQuad& lq = FLayerQuads[size_t(at)];
    if (lq.Layer != layer || lq.BlendMode != b || lq.EffectMode != head.EffectMode) return false;
    const std::array<float, 24>& k = lq.Corners;
    // Texture coordinates outside the texture repeat it: not bounded here.
    for (int i = 0; i < kSpriteVertexCount; ++i) {
      const float u = k[size_t(4 * i + 2)], v = k[size_t(4 * i + 3)];
      if (!(u >= 0 && u <= 1 && v >= 0 && v <= 1)) return false;
    }
    if (c.Empty) continue;
    // Each triangle clipped to where its texture position (in texels, which
    // the rasterizer interpolates linearly) lies in the window above; the
    // bounds of what is left.
    for (int t = 0; t < 2; ++t) {
      double px[12], py[12], pu[12], pv[12];
      int n = 3;
      for (int i = 0; i < 3; ++i) {
        const size_t at4 = size_t(4 * (3 * t + i));
        px[i] = k[at4];
        py[i] = k[at4 + 1];
        pu[i] = double(k[at4 + 2]) * tw;
        pv[i] = double(k[at4 + 3]) * th;
      }
      for (int edge = 0; edge < 4 && n > 0; ++edge) {
        const double bound = edge == 0 ? u0 : edge == 1 ? u1 : edge == 2 ? v0 : v1;
        auto side = [&](int i) {
          const double a = edge < 2 ? pu[i] : pv[i];
          return (edge == 0 || edge == 2) ? a - bound : bound - a;  // >= 0 inside
        };
        double qx[12], qy[12], qu[12], qv[12];
        int m = 0;
        for (int i = 0; i < n && m < 10; ++i) {
          const int j = (i + 1) % n;
          const double si = side(i), sj = side(j);
          if (si >= 0) {
            qx[m] = px[i], qy[m] = py[i], qu[m] = pu[i], qv[m] = pv[i];
            ++m;
          }
          if ((si >= 0) != (sj >= 0)) {
            const double a = si / (si - sj);
            qx[m] = px[i] + a * (px[j] - px[i]);
            qy[m] = py[i] + a * (py[j] - py[i]);
            qu[m] = pu[i] + a * (pu[j] - pu[i]);
            qv[m] = pv[i] + a * (pv[j] - pv[i]);
            ++m;
          }
        }
        n = m;
        for (int i = 0; i < n; ++i) px[i] = qx[i], py[i] = qy[i], pu[i] = qu[i], pv[i] = qv[i];
      }
      for (int i = 0; i < n; ++i) {
        x0 = std::min(x0, float(px[i]));
        y0 = std::min(y0, float(py[i]));
        x1 = std::max(x1, float(px[i]));
        y1 = std::max(y1, float(py[i]));
      }
    }
  }
  if (x0 > x1 || y0 > y1) {
    Out = Rect{0, 0, 0, 0};  // nothing drawn into the layer reaches the screen
    return true;
  }
  // Two pixels more on every side for the rasterizer's rounding.
  Out.left = int32_t(std::clamp(std::floor(x0) - 2, 0.0f, bw));
  Out.top = int32_t(std::clamp(std::floor(y0) - 2, 0.0f, bh));
  Out.right = int32_t(std::clamp(std::ceil(x1) + 2, 0.0f, bw));
  Out.bottom = int32_t(std::clamp(std::ceil(y1) + 2, 0.0f, bh));
  if (Out.right < Out.left) Out.right = Out.left;
  if (Out.bottom < Out.top) Out.bottom = Out.top;
  return true;
}

void TSpriteEXManager::DrawQuads(uint32_t N) {
  plat::gfx::Device* d = Dev();
  EnterPass(RunPass());
  const uint32_t first = FCursor / kSpriteVertexCount;
  Rect scissor{};
  bool scissored = false;
  if (FOnLayer) {
    // What the layer holds grows by the quads' bounds inside it; a quad
    // wholly outside (the pass markers) covers no pixel of it.
    const int layer = FOnAdditive ? 1 : 0;
    TLayerContent& c = FLayerContent[layer];
    const TBXTexture* tex = layer == 0 ? AlphaLayer : AdditiveLayer;
    const float lw = tex ? float(tex->Width) : 0.0f, lh = tex ? float(tex->Height) : 0.0f;
    for (uint32_t q = first; q < first + N && q < FQuadBox.size(); ++q) {
      std::array<float, 4> b = FQuadBox[q];
      if (b[0] > b[2] || b[2] <= 0 || b[3] <= 0 || b[0] >= lw || b[1] >= lh) continue;
      b[0] = std::max(b[0], 0.0f);
      b[1] = std::max(b[1], 0.0f);
      b[2] = std::min(b[2], lw);
      b[3] = std::min(b[3], lh);
      if (c.Empty) {
        c.X0 = b[0], c.Y0 = b[1], c.X1 = b[2], c.Y1 = b[3];
        c.Empty = false;
      } else {
        c.X0 = std::min(c.X0, b[0]);
        c.Y0 = std::min(c.Y0, b[1]);
        c.X1 = std::max(c.X1, b[2]);
        c.Y1 = std::max(c.Y1, b[3]);
      }
    }
  } else if (SkipIdleWork && CompositeScissor(first, N, scissor)) {
    scissored = true;
    d->SetScissorRect(&scissor);
    d->SetRenderState(RS_SCISSORTESTENABLE, 1);
  }
  if (!scissored) {
    CountQuads(N);
  } else if (!FQuadPixels.empty()) {
    // The pixels inside the scissor.
    for (uint32_t q = first; q < first + N && q < FQuadLayer.size(); ++q) {
      if (FQuadLayer[q] < 0) continue;
      const std::array<float, 24>& c = FLayerQuads[size_t(FQuadLayer[q])].Corners;
      TSpriteVertex v[kSpriteVertexCount];
      for (int k = 0; k < kSpriteVertexCount; ++k) {
        v[k].x = c[size_t(4 * k)];
        v[k].y = c[size_t(4 * k + 1)];
      }
      PassPixels[size_t(TRenderPass::Composites)] +=
          ClippedArea(v, float(scissor.left), float(scissor.top), float(scissor.right), float(scissor.bottom));
    }
  }
  d->DrawPrimitive(PT_TRIANGLELIST, FCursor, 2 * N);
  if (scissored) d->SetRenderState(RS_SCISSORTESTENABLE, 0);
  FCursor += kSpriteVertexCount * N;
  ++DrawCalls;
}

void TSpriteEXManager::DrawPending() {
  if (FPending == 0) return;
  DrawQuads(FPending);
  FPending = 0;
  FBreakerPending = false;
}

void TSpriteEXManager::SettleBreaker() {
  if (!FBreakerPending || FPending == 0) return;
  DrawQuads(1);
  --FPending;
  FBreakerPending = false;
}

void TSpriteEXManager::SetTarget(Surface* Target, bool ClearIt) {
  plat::gfx::Device* d = Dev();
  d->SetRenderTarget(0, Target);
  FOnLayer = Target != nullptr && Target != Device->GetBackBuffer(0);
  FOnAdditive = FOnLayer && Target == FSurfaces[kAdditiveLayer];
  if (ClearIt) {
    if (FOnLayer && (Target == FSurfaces[kAdditiveLayer] || Target == FSurfaces[kAlphaLayer]))
      FLayerContent[FOnAdditive ? 1 : 0] = TLayerContent{true, true, 0, 0, 0, 0};
    if (FOnLayer && (Target == FSurfaces[kAdditiveLayer] || Target == FSurfaces[kAlphaLayer])) {
      EnterPass(RunPass());
      SurfaceDesc desc{};
      if (RenderProbeOn() && Succeeded(Target->GetDesc(&desc))) PassPixels[size_t(RunPass())] += double(desc.Width) * desc.Height;
    }
    d->Clear(0, nullptr, CLEAR_TARGET, 0x00000000u, 1.0f, 0);
  }
}

void TSpriteEXManager::CheckThresholds(const TSpriteEX& S) {
  // A pass finds every sprite before the current run drawn; sprites already
  // waiting in the run are drawn after it (into the target that follows).
  const uint16_t p = S.Priority;
  if (EffectsOn) {
    if (!Captured9100 && p <= PrioCaptureModulate) {
      SettleBreaker();
      CopyBackBuffer(kModulateCapture);
      Captured9100 = 1;
    }
    if (!Captured17100 && p <= PrioCaptureDistort) {
      SettleBreaker();
      CopyBackBuffer(kDistortCapture);
      Captured17100 = 1;
    }
  }
  if (BloomOn && !BloomDone && p <= PrioBloom) {
    SettleBreaker();
    BloomPass(&S);
    BloomDone = 1;
  }
  if (CaptureRequest && p <= PrioScreenCapture) {
    SettleBreaker();
    CapturePass(&S);
    CaptureRequest = 0;
  }
  if (!FSwitchedAdditive && p <= PrioOffscreenBegin) {
    FSwitchedAdditive = true;
    if (Surface* add = TargetSurface(kAdditiveLayer)) {
      SettleBreaker();
      SetTarget(add, true);
    }
  }
  if (!FSwitchedBack && p <= PrioOffscreenEnd) {
    FSwitchedBack = true;
    if (FOnLayer) {
      SettleBreaker();
      SetTarget(Device->GetBackBuffer(0), false);
    }
  }
}

void TSpriteEXManager::Render() {
  plat::gfx::Device* d = Dev();
  if (d == nullptr) return;
  d->SetRenderState(RS_CULLMODE, CULL_NONE);
  d->SetRenderState(RS_LIGHTING, 0);
  d->SetRenderState(RS_ZENABLE, 0);
  d->SetRenderState(RS_ZWRITEENABLE, 0);
  d->SetRenderState(RS_LOCALVIEWER, 0);
  d->SetRenderState(RS_ALPHABLENDENABLE, 1);
  d->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
  d->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
  d->SetRenderState(RS_BLENDOP, BLENDOP_ADD);
  d->SetRenderState(RS_ALPHATESTENABLE, 0);
  // The 3D pass before (a scene item, a frame's own drawing) may have left
  // other stage operations behind.
  SetStageDefaults();
  FOnLayer = false;
  FOnAdditive = false;
  Captured9100 = Captured17100 = BloomDone = 0;
  FProbePass = TRenderPass::Done;
  if (RenderProbeOn()) std::fill(std::begin(PassPixels), std::end(PassPixels), 0.0);
  // The first pass draws into the alpha layer; BuildVertices scaled for it
  // when it exists.
  if (AlphaLayer && AlphaLayer->Texture)
    if (Surface* alpha = TargetSurface(kAlphaLayer)) SetTarget(alpha, true);

  const size_t count = std::min(FBuiltCount, Sprites.size());
  if (!DrawEnabled || Sprites.empty() || !FBuilt || count == 0 || !VertexBuffer) {
    if (FOnLayer) SetTarget(Device->GetBackBuffer(0), false);
    TakeScreenshot();
    return;
  }

  DrawCalls = 0;
  SpritesDrawn = 0;
  d->SetStreamSource(0, VertexBuffer->Buffer, 0, sizeof(TSpriteVertex));
  d->SetFVF(SpriteFVF);
  FPending = 0;
  FCursor = 0;
  FBreakerPending = false;
  RunBreak = 0;
  CurTexture = nullptr;
  CurEffectAmount = 99.0f;
  CurFilter = 0;
  CurBlendMode = 255;
  FSwitchedAdditive = false;
  FSwitchedBack = false;
  // Make the device match the remembered values: the 3D pass and the frame
  // before may have left other filters, textures and stage states behind.
  SetFilterStates(false);
  d->SetTexture(0, nullptr);
  CurEffectMode = 255;

  for (size_t i = 0; i < count; ++i) {
    if (!FBuiltVisible[i]) continue;
    TSpriteEX& s = *Sprites[i];
    ++SpritesDrawn;

    if (s.Filter != CurFilter) {
      DrawPending();
      RunBreak = 1;
      CurFilter = s.Filter;
      SetFilterStates(s.Filter != 0 && Smoothing != 0);
    }
    if (s.BlendMode != CurBlendMode) {
      DrawPending();
      RunBreak = 1;
      CurBlendMode = s.BlendMode;
      SetBlendStates(s.BlendMode);
    }
    if (!s.Patterns.empty()) {
      TBXTexture* t = s.GetTexture();
      if (t != CurTexture) {
        DrawPending();
        RunBreak = 1;
        CurTexture = t;
        d->SetTexture(0, t ? t->Texture : nullptr);
      }
      if (s.EffectMode != CurEffectMode || s.EffectAmount != CurEffectAmount) {
        CurEffectMode = s.EffectMode;
        CurEffectAmount = s.EffectAmount;
        DrawPending();
        RunBreak = 1;
        SetEffectStates(s);
      }
      // The buffer already holds this frame's coordinates; a new pattern
      // index shows from the next frame on.
      s.ApplyPattern();
    } else {
      // Drawn untextured, with the effect stages off.
      const bool stagesBusy = CurEffectMode != 0;
      if (CurTexture != nullptr || stagesBusy) {
        DrawPending();
        RunBreak = 1;
        CurTexture = nullptr;
        for (uint32_t stage = 0; stage < 3; ++stage) d->SetTexture(stage, nullptr);
        if (stagesBusy) {
          d->SetTextureStageState(1, TSS_COLOROP, TOP_DISABLE);
          d->SetTextureStageState(2, TSS_COLOROP, TOP_DISABLE);
          CurEffectMode = 0;
        }
      }
    }

    if (!RunBreak) {
      ++FPending;
    } else {
      // A sprite that changed a state starts a new run. It joins the sprites
      // after it in one call unless a pass comes first (SettleBreaker).
      DrawPending();
      FPending = 1;
      FBreakerPending = i != 0;
    }
    RunBreak = 0;
    CheckThresholds(s);
  }
  DrawPending();
  FSwitchedAdditive = false;
  FSwitchedBack = false;
  Captured9100 = Captured17100 = BloomDone = 0;
  if (FOnLayer) SetTarget(Device->GetBackBuffer(0), false);
  TakeScreenshot();
}

// ---------------------------------------------------------------------------
// Render targets

uint16_t TSpriteEXManager::TargetSideFor(uint32_t W, uint32_t H) {
  const uint32_t m = std::max(W, H);
  if (m >= 1024) return 512;
  if (m > 512) return 256;
  return 128;
}

void TSpriteEXManager::SyncTargetPointers() {
  TBXTexture** slots[kTargetCount] = {&ModulateCapture, &DistortCapture, &BloomA,     &BloomB,
                                      &BackdropSource,  &Backdrop,       &AlphaLayer, &AdditiveLayer};
  for (int i = 0; i < kTargetCount; ++i) *slots[i] = FTargets[i].get();
}

Surface* TSpriteEXManager::TargetSurface(int Slot) {
  if (!FSurfaces[Slot] && FTargets[Slot] && FTargets[Slot]->Texture && Dev()) {
    Surface* s = nullptr;
    if (Succeeded(FTargets[Slot]->Texture->GetSurfaceLevel(0, &s))) FSurfaces[Slot] = s;
  }
  return FSurfaces[Slot];
}

void TSpriteEXManager::DropSurfaces() {
  // A reset or a new target leaves the layers' content unknown.
  FLayerContent[0] = FLayerContent[1] = TLayerContent{};
  for (Surface*& s : FSurfaces) {
    if (s) s->Release();
    s = nullptr;
  }
}

void TSpriteEXManager::FetchSurfaces() {
  for (int i = 0; i < kTargetCount; ++i) TargetSurface(i);
}

void TSpriteEXManager::RegisterTargets() {
  // Registered after the targets, so that their textures are back before
  // the surfaces are fetched again; made again whenever a target is added.
  UnregisterTargets();
  if (!Device) return;
  FTargetsID = Device->RegisterResource(
      this, "SpriteEXManager targets", [this] { DropSurfaces(); },
      [this] {
        // A new device may have a new back-buffer size.
        CreateRenderTargets();
      },
      [this] { DropSurfaces(); },
      [this] {
        FetchSurfaces();
        SetDefaultStates();
      },
      [this] {
        DropSurfaces();
        FTargetsID = -1;
        Device = nullptr;
      });
}

void TSpriteEXManager::UnregisterTargets() {
  if (Device && FTargetsID >= 0) Device->UnregisterResource(FTargetsID);
  FTargetsID = -1;
}

void TSpriteEXManager::CreateRenderTargets() {
  if (!Device) return;
  // New targets hold nothing known.
  FLayerContent[0] = FLayerContent[1] = TLayerContent{};
  const uint16_t side = TargetSideFor(Device->BackBufferWidth, Device->BackBufferHeight);
  if (side != TargetSide) {
    bool any = false;
    for (auto& t : FTargets) any = any || t != nullptr;
    if (any) ReleaseRenderTargets();
    TargetSide = side;
  }
  const TBXFormatList screen{Device->BackBufferFormat};
  static const char* const kNames[kTargetCount] = {"ModulateCapture", "DistortCapture", "BloomA",     "BloomB",
                                                   "BackdropSource",  "Backdrop",       "AlphaLayer", "AdditiveLayer"};
  auto make = [&](int slot, const TBXFormatList& formats, uint32_t height) {
    if (!FTargets[slot])
      FTargets[slot] =
          std::make_unique<TBXTexture>(Device, formats, USAGE_RENDERTARGET, POOL_DEFAULT, 0, kNames[slot]);
    // A target whose device texture could not be made is tried again.
    if (!FTargets[slot]->Texture) FTargets[slot]->SetSize(side, height);
  };
  if (EffectsOn) {
    make(kModulateCapture, screen, side);
    make(kDistortCapture, screen, side);
  }
  if (BloomOn) {
    make(kBloomA, screen, side);
    make(kBloomB, screen, side);
  }
  make(kBackdropSource, screen, side);
  make(kBackdrop, screen, side);
  make(kAlphaLayer, FormatsAlpha, side / 2u);
  make(kAdditiveLayer, screen, side / 2u);
  SyncTargetPointers();
  FetchSurfaces();
  RegisterTargets();
  SetDefaultStates();
}

void TSpriteEXManager::ReleaseRenderTargets() {
  DropSurfaces();
  if (plat::gfx::Device* d = Dev()) {
    // Nothing of ours stays bound.
    for (uint32_t stage = 0; stage < 3; ++stage) d->SetTexture(stage, nullptr);
    if (FOnLayer) d->SetRenderTarget(0, Device->GetBackBuffer(0));
  }
  FOnLayer = false;
  CurTexture = nullptr;
  for (auto& t : FTargets) t.reset();
  SyncTargetPointers();
  UnregisterTargets();
}

void TSpriteEXManager::SetEffects(uint8_t NewEffectsOn, uint8_t NewBloomOn) {
  EffectsOn = NewEffectsOn;
  BloomOn = NewBloomOn;
  CreateRenderTargets();
}

void TSpriteEXManager::SetBloomPasses(int32_t N) { BloomPasses = N; }

void TSpriteEXManager::SetBloomRed(uint8_t V) { BloomColor = (BloomColor & 0xFF00FFFFu) | uint32_t(255 - V) << 16; }
void TSpriteEXManager::SetBloomGreen(uint8_t V) { BloomColor = (BloomColor & 0xFFFF00FFu) | uint32_t(255 - V) << 8; }
void TSpriteEXManager::SetBloomBlue(uint8_t V) { BloomColor = (BloomColor & 0xFFFFFF00u) | uint32_t(255 - V); }

void TSpriteEXManager::RequestScreenCapture() { CaptureRequest = 1; }

void TSpriteEXManager::RequestScreenshot(const std::string& FileName) {
  ScreenshotRequest = 1;
  ScreenshotFile = FileName;
}


// ---------------------------------------------------------------------------
// Screen passes

void TSpriteEXManager::BeginPass() {
  plat::gfx::Device* d = Dev();
  // Stage 0 alone: the texture times the vertex colour, read with wrapping
  // addressing; stages 1 and 2 off, whatever the sprites before left there.
  d->SetTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
  d->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
  d->SetTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
  d->SetTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE);
  d->SetTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
  d->SetTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
  d->SetTextureStageState(1, TSS_COLOROP, TOP_DISABLE);
  d->SetTextureStageState(2, TSS_COLOROP, TOP_DISABLE);
  d->SetTexture(1, nullptr);
  d->SetTexture(2, nullptr);
  d->SetSamplerState(0, SAMP_ADDRESSU, TADDRESS_WRAP);
  d->SetSamplerState(0, SAMP_ADDRESSV, TADDRESS_WRAP);
  d->SetRenderState(RS_ALPHABLENDENABLE, 1);
  d->SetFVF(SpriteFVF);
}

void TSpriteEXManager::EndPass(const TSpriteEX* Last, uint8_t BlendAfter, TBXTexture* TextureAfter) {
  plat::gfx::Device* d = Dev();
  // Both samplers point and the effect stages off: what CurFilter 0 and
  // effect mode 0 stand for.
  SetFilterStates(false);
  CurFilter = 0;
  CurEffectMode = 0;
  CurBlendMode = BlendAfter;
  CurTexture = TextureAfter;
  if (VertexBuffer) d->SetStreamSource(0, VertexBuffer->Buffer, 0, sizeof(TSpriteVertex));
  d->SetFVF(SpriteFVF);
  if (FPending == 0 || Last == nullptr) {
    RunBreak = 1;
    return;
  }
  // Sprites still waiting in the run share the states of the last one: put
  // them back so the run is drawn as it was set up.
  const TSpriteEX& s = *Last;
  CurFilter = s.Filter;
  SetFilterStates(s.Filter != 0 && Smoothing != 0);
  CurBlendMode = s.BlendMode;
  SetBlendStates(s.BlendMode);
  if (!s.Patterns.empty()) {
    CurTexture = s.GetTexture();
    d->SetTexture(0, CurTexture ? CurTexture->Texture : nullptr);
    CurEffectMode = s.EffectMode;
    CurEffectAmount = s.EffectAmount;
    SetEffectStates(s);
  } else {
    CurTexture = nullptr;
    d->SetTexture(0, nullptr);
  }
}

void TSpriteEXManager::PassQuad(TSpriteVertex* Quad, float W, float H, uint32_t Diffuse, float ScaleX, float ScaleY,
                                float OffsetX, float OffsetY) const {
  static constexpr float kCorner[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {0, 1}, {1, 1}};
  const bool camera = CameraAngle != 0 || CameraCentreX != 0 || CameraCentreY != 0 || CameraZoomX != 1.0f ||
                      CameraZoomY != 1.0f;
  const float ccx = CameraCentreX, ccy = CameraCentreY;
  for (int k = 0; k < 6; ++k) {
    TSpriteVertex& v = Quad[k];
    v = TSpriteVertex{};
    v.diffuse = Diffuse;
    v.tu = v.tu2 = kCorner[k][0];
    v.tv = v.tv2 = kCorner[k][1];
    // To logical units at the given scale, offset, and mapped back with the
    // camera (the same position with the camera values the game keeps).
    float x1 = kCorner[k][0] * W / ScaleX - OffsetX;
    float y1 = kCorner[k][1] * H / ScaleY - OffsetY;
    if (camera) {
      RotatePointAbout(Angle12(-int32_t(CameraAngle)), ccx, ccy, x1, y1, x1, y1);
      MapAboutCentre(ccx, ccy, x1, y1, CameraZoomX * ScaleX, CameraZoomY * ScaleY, v.x, v.y);
    } else {
      v.x = x1 * ScaleX;
      v.y = y1 * ScaleY;
    }
  }
}

namespace {
// (-2)^(I div 2): 1, 1, -2, -2, 4, 4, -8 ...
float BlurShift(int64_t I) {
  const int64_t k = I / 2;
  const float m = std::ldexp(1.0f, int(std::min<int64_t>(k, 126)));
  return (k & 1) ? -m : m;
}
void ShiftQuad(TSpriteVertex* Quad, bool AlongU, float By) {
  for (int k = 0; k < 6; ++k) (AlongU ? Quad[k].tu : Quad[k].tv) += By;
}
}  // namespace

void TSpriteEXManager::CopyBackBuffer(int Slot) {
  Surface* target = TargetSurface(Slot);
  Surface* bb = Device->GetBackBuffer(0);
  if (!target || !bb) return;
  EnterPass(TRenderPass::Captures);
  if (RenderProbeOn()) PassPixels[size_t(TRenderPass::Captures)] += double(TargetSide) * TargetSide;
  Dev()->StretchRect(bb, nullptr, target, nullptr, TEXF_NONE);
}

void TSpriteEXManager::BloomPass(const TSpriteEX* Last) {
  plat::gfx::Device* d = Dev();
  Surface* a = TargetSurface(kBloomA);
  Surface* b = TargetSurface(kBloomB);
  Surface* bb = Device->GetBackBuffer(0);
  if (!a || !b || !bb) return;
  const float w = float(BloomA->Width), h = float(BloomA->Height);
  EnterPass(TRenderPass::Bloom);
  // The copies, the clear and the draws, each over the whole target.
  if (RenderProbeOn()) PassPixels[size_t(TRenderPass::Bloom)] += double(w) * h * double(3 + 2 * (int64_t(BloomPasses) + 1));
  // The quad over the whole target.
  TSpriteVertex quad[6];
  PassQuad(quad, w, h, 0xFFFFFFFFu, w / 640.0f, h / 480.0f, 0, 0);
  d->StretchRect(bb, nullptr, a, nullptr, TEXF_NONE);
  BeginPass();
  // BloomB := BloomA - BloomColor, floored at 0: what is brighter than the
  // threshold.
  d->SetRenderState(RS_BLENDOP, BLENDOP_SUBTRACT);
  d->SetRenderState(RS_SRCBLEND, BLEND_ONE);
  d->SetRenderState(RS_DESTBLEND, BLEND_ONE);
  d->SetSamplerState(0, SAMP_MAGFILTER, TEXF_LINEAR);
  d->SetSamplerState(0, SAMP_MINFILTER, TEXF_LINEAR);
  SetTarget(b, false);
  d->Clear(0, nullptr, CLEAR_TARGET, BloomColor, 1.0f, 0);
  d->SetTexture(0, BloomA->Texture);
  d->DrawPrimitiveUP(PT_TRIANGLELIST, 2, quad, sizeof(TSpriteVertex));
  // BloomB += BloomB shifted, times the vertex alpha.
  d->SetRenderState(RS_BLENDOP, BLENDOP_ADD);
  d->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
  d->SetRenderState(RS_DESTBLEND, BLEND_ONE);
  for (int64_t i = 0; i <= int64_t(BloomPasses); ++i) {
    d->StretchRect(b, nullptr, a, nullptr, TEXF_NONE);
    TSpriteVertex shifted[6];
    std::memcpy(shifted, quad, sizeof quad);
    const bool alongU = (i & 1) == 0;
    ShiftQuad(shifted, alongU, BlurShift(i) / (alongU ? w : h));
    if (i > 0)
      for (TSpriteVertex& v : shifted) v.diffuse = 0x80FFFFFFu;
    d->DrawPrimitiveUP(PT_TRIANGLELIST, 2, shifted, sizeof(TSpriteVertex));
  }
  SetTarget(bb, false);
  // The states of the additive blend and BloomA on stage 0 stay.
  EndPass(Last, sbAdd, BloomA);
}

void TSpriteEXManager::CapturePass(const TSpriteEX* Last) {
  plat::gfx::Device* d = Dev();
  Surface* src = TargetSurface(kBackdropSource);
  Surface* dst = TargetSurface(kBackdrop);
  Surface* bb = Device->GetBackBuffer(0);
  if (!src || !dst || !bb) return;
  const float w = float(BackdropSource->Width), h = float(BackdropSource->Height);
  EnterPass(TRenderPass::Backdrop);
  if (RenderProbeOn()) PassPixels[size_t(TRenderPass::Backdrop)] += double(w) * h * (3 + 2 * 6);
  TSpriteVertex quad[6];
  // The first draw is offset by the screen shake, once, as sprites are; the
  // blur draws after it are not.
  float sx, sy;
  BackBufferScale(sx, sy);
  PassQuad(quad, w, h, 0x80FFFFFFu, sx, sy, ScrollX * sx, ScrollY * sy);
  d->StretchRect(bb, nullptr, src, nullptr, TEXF_NONE);
  d->StretchRect(bb, nullptr, dst, nullptr, TEXF_NONE);
  BeginPass();
  d->SetRenderState(RS_BLENDOP, BLENDOP_ADD);
  d->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
  d->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
  d->SetSamplerState(0, SAMP_MAGFILTER, TEXF_LINEAR);
  d->SetSamplerState(0, SAMP_MINFILTER, TEXF_LINEAR);
  SetTarget(dst, false);
  d->SetTexture(0, BackdropSource->Texture);
  // Backdrop := half BackdropSource plus half Backdrop.
  d->DrawPrimitiveUP(PT_TRIANGLELIST, 2, quad, sizeof(TSpriteVertex));
  TSpriteVertex plain[6];
  PassQuad(plain, w, h, 0x80FFFFFFu, 1.0f, 1.0f, 0, 0);
  for (int64_t i = 0; i < 6; ++i) {
    d->StretchRect(dst, nullptr, src, nullptr, TEXF_NONE);
    TSpriteVertex shifted[6];
    std::memcpy(shifted, plain, sizeof plain);
    const bool alongU = (i & 1) == 0;
    ShiftQuad(shifted, alongU, BlurShift(i) / (alongU ? w : h));
    d->DrawPrimitiveUP(PT_TRIANGLELIST, 2, shifted, sizeof(TSpriteVertex));
  }
  SetTarget(bb, false);
  // The alpha blend and BackdropSource on stage 0 stay.
  EndPass(Last, sbAlpha, BackdropSource);
}

// ---------------------------------------------------------------------------
// Screenshot

void TSpriteEXManager::TakeScreenshot() {
  if (!ScreenshotRequest) return;
  plat::gfx::Device* d = Dev();
  Surface* bb = Device ? Device->GetBackBuffer(0) : nullptr;
  if (!d || !bb) return;  // kept for a frame that has a screen
  ScreenshotRequest = 0;
  SurfaceDesc desc{};
  Surface* copy = nullptr;
  bool saved = false;
  if (Succeeded(bb->GetDesc(&desc)) &&
      Succeeded(d->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, POOL_SYSTEMMEM, &copy)) &&
      Succeeded(d->GetRenderTargetData(bb, copy)))
    saved = SaveScreenshot(copy);
  if (copy) copy->Release();
  if (!saved) std::fprintf(stderr, "screenshot %s not saved: the screen could not be read\n", ScreenshotFile.c_str());
}

bool TSpriteEXManager::SaveScreenshot(Surface* Copy) {
  SurfaceDesc desc{};
  if (!Copy || Failed(Copy->GetDesc(&desc))) return false;
  const int32_t bytes = GetFormatBitsPerPixel(desc.Format) / 8;
  if (bytes <= 0 || desc.Width == 0 || desc.Height == 0) return false;
  LockedRect lr{};
  if (Failed(Copy->LockRect(&lr, nullptr, LOCK_READONLY)) || lr.pBits == nullptr) return false;
  std::vector<uint32_t> px(size_t(desc.Width) * desc.Height);
  for (uint32_t y = 0; y < desc.Height; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(lr.pBits) + ptrdiff_t(y) * lr.Pitch;
    for (uint32_t x = 0; x < desc.Width; ++x) {
      uint32_t v = 0;
      for (int32_t k = 0; k < bytes; ++k) v |= uint32_t(row[size_t(x) * size_t(bytes) + size_t(k)]) << (8 * k);
      px[size_t(y) * desc.Width + x] = UnpackColor(v, desc.Format);
    }
  }
  Copy->UnlockRect();
  std::string err;
  if (!WriteBitmap24(ScreenshotFile, px, desc.Width, desc.Height, &err)) {
    std::fprintf(stderr, "screenshot not saved: %s\n", err.c_str());
    return false;
  }
  return true;
}

bool WriteBitmap24(const std::string& FileName, const std::vector<uint32_t>& Pixels, uint32_t Width,
                   uint32_t Height, std::string* Error) {
  if (Width == 0 || Height == 0 || Width > 65536 || Height > 65536 || Pixels.size() < size_t(Width) * Height) {
    if (Error) *Error = "no picture to write";
    return false;
  }
  const uint32_t stride = (Width * 3 + 3) & ~3u;
  const uint64_t image = uint64_t(stride) * Height;
  std::vector<uint8_t> f(54 + size_t(image), 0);
  auto put16 = [&f](size_t at, uint32_t v) {
    f[at] = uint8_t(v);
    f[at + 1] = uint8_t(v >> 8);
  };
  auto put32 = [&f](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, uint32_t(f.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, Width);
  put32(22, Height);  // bottom-up
  put16(26, 1);
  put16(28, 24);
  put32(34, uint32_t(image));
  put32(38, 2835);  // 72 dpi
  put32(42, 2835);
  for (uint32_t y = 0; y < Height; ++y) {
    const uint32_t* src = Pixels.data() + size_t(Height - 1 - y) * Width;
    uint8_t* dst = f.data() + 54 + size_t(y) * stride;
    for (uint32_t x = 0; x < Width; ++x) {
      dst[3 * x] = uint8_t(src[x]);
      dst[3 * x + 1] = uint8_t(src[x] >> 8);
      dst[3 * x + 2] = uint8_t(src[x] >> 16);
    }
  }
  std::FILE* out = std::fopen(FileName.c_str(), "wb");
  if (!out) {
    if (Error) *Error = "cannot create " + FileName;
    return false;
  }
  const bool ok = std::fwrite(f.data(), 1, f.size(), out) == f.size();
  const bool closed = std::fclose(out) == 0;
  if (!ok || !closed) {
    if (Error) *Error = "cannot write " + FileName;
    std::remove(FileName.c_str());
    return false;
  }
  return true;
}
