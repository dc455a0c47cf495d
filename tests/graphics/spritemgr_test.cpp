// The sprite manager on the null device: list, sort, vertex build and the
// run and draw-call sequence of Render.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/graphics/BXBuffers.h"
#include "engine/graphics/BXTexture.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/SpriteEXM.h"

using namespace plat::gfx;

namespace {

class SpriteManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    SetBackend(Backend::Null);
    ResetNullControl();
    bx = std::make_unique<TBrennox>(nullptr);
    bx->DebugOption = TBXDebugOptions();
    bx->Loaded();
    ASSERT_TRUE(bx->Ready());
    mgr = std::make_unique<TSpriteEXManager>(bx.get(), 0, 0);
    mgr->DrawEnabled = 1;
    mgr->Smoothing = 1;
  }
  void TearDown() override {
    sprites.clear();
    mgr.reset();
    textures.clear();
    bx.reset();
  }

  void Resize(int w, int h) {
    bx->ToWindowMode(w, h, {}, 0, 1, 0, 0);
    ASSERT_TRUE(bx->Ready());
    ASSERT_EQ(bx->BackBufferWidth, uint32_t(w));
  }

  TBXTexture* Tex(uint32_t w = 64, uint32_t h = 64) {
    textures.push_back(std::make_unique<TBXTexture>(bx.get(), FormatsAlpha, 0, POOL_MANAGED, 0));
    textures.back()->SetSize(w, h);
    return textures.back().get();
  }

  // A visible w x h sprite with its top-left corner at (x, y) and one
  // pattern of the texture (none when null and pattern is false).
  TSpriteEX* Spr(uint16_t prio, TBXTexture* tex, uint8_t blend, float x = 0, float y = 0, uint16_t w = 16,
                 uint16_t h = 16, bool pattern = true) {
    TSpriteCreateInfo info;
    info.Device = bx.get();
    info.Width = w;
    info.Height = h;
    info.Priority = prio;
    info.BlendMode = blend;
    sprites.push_back(std::make_unique<TSpriteEX>(info));
    TSpriteEX* s = sprites.back().get();
    s->MoveBy(x, y);
    s->Visible = 1;
    if (pattern) s->AddPattern(tex, 0, 0, 16, 16);
    return s;
  }

  // Names the manager's targets (textures and level surfaces) and the back
  // buffer for Trace.
  void NameTargets() {
    const std::pair<const char*, TBXTexture*> targets[] = {
        {"modulate", mgr->ModulateCapture}, {"distort", mgr->DistortCapture}, {"bloomA", mgr->BloomA},
        {"bloomB", mgr->BloomB},           {"source", mgr->BackdropSource},  {"backdrop", mgr->Backdrop},
        {"alpha", mgr->AlphaLayer},        {"add", mgr->AdditiveLayer}};
    for (auto [name, tex] : targets) {
      if (!tex || !tex->Texture) continue;
      named[name] = tex;
      Surface* s = nullptr;
      ASSERT_EQ(tex->Texture->GetSurfaceLevel(0, &s), D3D_OK);
      namedSurfaces[name] = s;
      s->Release();  // the texture keeps its level surface
    }
    namedSurfaces["bb"] = bx->GetBackBuffer(0);
  }

  // The vertices of the last BuildVertices.
  std::vector<TSpriteVertex> Built() {
    std::vector<TSpriteVertex> out;
    if (!mgr->VertexBuffer) return out;
    auto* p = static_cast<const TSpriteVertex*>(mgr->VertexBuffer->Lock(0, 0, LOCK_READONLY));
    if (!p) return out;
    out.assign(p, p + mgr->VertexBuffer->Count);
    mgr->VertexBuffer->Unlock();
    return out;
  }

  void Frame() {
    mgr->Sort();
    mgr->BuildVertices();
    Null().calls.clear();
    mgr->Render();
  }

  // The recorded calls of Render as short tokens:
  //   D(first,tris)  a draw;  B<mode>  the blend states of a mode;
  //   T<stage>=<name> a texture binding;  F<L|P> the sampler filters;
  //   RT=<name> a render-target switch (+C when cleared);
  //   S(<from>><to>) a stretch copy;  U a draw of a pass (from memory).
  // The manager's targets are named by NameTargets.
  std::string Trace(bool withStates = true) {
    NameTargets();
    std::map<uint64_t, std::string> names;
    for (auto& [name, tex] : named)
      if (tex->Texture) names[uint64_t(uintptr_t(tex->Texture))] = name;
    for (auto& [name, surf] : namedSurfaces) names[uint64_t(uintptr_t(surf))] = name;
    names[0] = "0";
    auto nm = [&](uint64_t p) { return names.count(p) ? names[p] : std::string("?"); };
    std::ostringstream os;
    uint32_t src = 0, dst = 0, op = 0;
    int blendParts = 0;
    for (size_t i = 0; i < Null().calls.size(); ++i) {
      const NullCall& c = Null().calls[i];
      if (c.name == "DrawPrimitive") {
        os << "D(" << c.args[1] << "," << c.args[2] << ") ";
      } else if (c.name == "DrawPrimitiveUP") {
        os << "U ";
      } else if (!withStates) {
        continue;
      } else if (c.name == "StretchRect") {
        os << "S(" << nm(c.args[0]) << ">" << nm(c.args[1]) << ") ";
      } else if (c.name == "SetTexture") {
        os << "T" << c.args[0] << "=" << nm(c.args[1]) << " ";
      } else if (c.name == "SetSamplerState" && c.args[0] == 0 && c.args[1] == SAMP_MAGFILTER) {
        os << "F" << (c.args[2] == TEXF_LINEAR ? "L" : "P") << " ";
      } else if (c.name == "SetRenderTarget") {
        os << "RT=" << nm(c.args[1]);
        if (i + 1 < Null().calls.size() && Null().calls[i + 1].name == "Clear") os << "+C";
        os << " ";
      } else if (c.name == "SetRenderState" &&
                 (c.args[0] == RS_SRCBLEND || c.args[0] == RS_DESTBLEND || c.args[0] == RS_BLENDOP)) {
        if (c.args[0] == RS_SRCBLEND) src = uint32_t(c.args[1]);
        if (c.args[0] == RS_DESTBLEND) dst = uint32_t(c.args[1]);
        if (c.args[0] == RS_BLENDOP) op = uint32_t(c.args[1]);
        if (++blendParts == 3) {
          os << "B(" << op << "," << src << "," << dst << ") ";
          blendParts = 0;
        }
      }
    }
    std::string s = os.str();
    if (!s.empty()) s.pop_back();
    return s;
  }

  std::unique_ptr<TBrennox> bx;
  std::unique_ptr<TSpriteEXManager> mgr;
  std::vector<std::unique_ptr<TBXTexture>> textures;
  std::vector<std::unique_ptr<TSpriteEX>> sprites;
  std::map<std::string, TBXTexture*> named;
  std::map<std::string, Surface*> namedSurfaces;
};

// Two textures in their fixed sort order (the order of texture objects).
std::pair<TBXTexture*, TBXTexture*> Ordered(TBXTexture* a, TBXTexture* b) {
  return std::less<const TBXTexture*>()(a, b) ? std::make_pair(a, b) : std::make_pair(b, a);
}

}  // namespace

// ---------------------------------------------------------------------------
// List and sort

TEST_F(SpriteManagerTest, AddQueuesVisibleSpritesAndRaisesMaxLayer) {
  TSpriteEX* a = Spr(10, nullptr, 1);
  TSpriteEX* b = Spr(10, nullptr, 1);
  b->Visible = 0;
  b->Layer = 400;
  mgr->Add(a);
  mgr->Add(b);
  mgr->Add(nullptr);
  EXPECT_EQ(mgr->Sprites.size(), 1u);
  EXPECT_EQ(mgr->MaxLayer, 400);
  mgr->Clear();
  EXPECT_TRUE(mgr->Sprites.empty());
  EXPECT_EQ(mgr->MaxLayer, 0);
}

TEST_F(SpriteManagerTest, SortByPriorityTextureBlendAndStable) {
  auto [t1, t2] = Ordered(Tex(), Tex());
  // Added in a scrambled order; the numbers give the expected position.
  struct In {
    int pos;
    uint16_t prio;
    TBXTexture* tex;
    uint8_t blend;
    bool pattern;
  } in[] = {
      {7, 100, t1, 1, true}, {4, 500, t2, 3, true}, {0, 900, t2, 1, true}, {2, 500, t1, 3, true},
      {1, 500, t1, 1, true}, {5, 500, t2, 3, true}, {3, 500, t2, 1, true}, {8, 100, t2, 1, true},
      {6, 100, nullptr, 6, false},  // no pattern: sorts as untextured
  };
  std::vector<TSpriteEX*> want(std::size(in));
  for (const In& i : in) {
    TSpriteEX* s = Spr(i.prio, i.tex, i.blend, 0, 0, 16, 16, i.pattern);
    want[i.pos] = s;
    mgr->Add(s);
  }
  // The sort key is pattern 0, not the current pattern.
  want[8]->AddPattern(t1, 0, 0, 8, 8);
  want[8]->PatternIndex = 1;
  mgr->Sort();
  ASSERT_EQ(mgr->Sprites.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(mgr->Sprites[i], want[i]) << i;
  // Equal in every key: the order of Add (positions 4 and 5 are t2/3 twice).
  // The comparators agree with the sorted order.
  for (size_t i = 0; i + 1 < want.size(); ++i) {
    const TSpriteEX *a = mgr->Sprites[i], *b = mgr->Sprites[i + 1];
    int c = ComparePriority(a, b);
    if (c == 0) c = CompareTexture(a, b);
    if (c == 0) c = CompareBlendMode(a, b);
    EXPECT_LE(c, 0) << i;
  }
}

TEST_F(SpriteManagerTest, EmptyListSortsBuildsAndRendersNothing) {
  // A frame in which no object drew anything (a fresh manager: the sort's
  // scratch has never been filled), and a list of only empty entries.
  Frame();
  EXPECT_TRUE(mgr->Sprites.empty());
  EXPECT_EQ(Trace(false), "");
  mgr->Sprites.assign(3, nullptr);
  mgr->Sort();
  mgr->BuildVertices();
  EXPECT_TRUE(mgr->Sprites.empty());
  // The manager works on afterwards.
  mgr->Add(Spr(10, nullptr, 1));
  Frame();
  EXPECT_EQ(Trace(false), "D(0,2)");
}

TEST_F(SpriteManagerTest, PatternCoordinatesDivideByBitmapSize) {
  TBXTexture* t = Tex(256, 256);
  TSpriteEX* s = Spr(10, t, 1);  // pattern 0: (0, 0)-(16, 16)
  s->AddPattern(t, 0, 0, 256, 256);
  s->AddPattern(t, 0, 0, 255, 255);
  s->AddPattern(t, 64, 32, 128, 96);
  ASSERT_EQ(s->Patterns.size(), 4u);
  EXPECT_EQ(s->Patterns[1].U1, 1.0f);
  EXPECT_EQ(s->Patterns[1].V1, 1.0f);
  EXPECT_EQ(s->Patterns[2].U1, 255.0f / 256.0f);
  EXPECT_EQ(s->Patterns[3].U0, 0.25f);
  EXPECT_EQ(s->Patterns[3].V0, 0.125f);
  EXPECT_EQ(s->Patterns[3].V1, 0.375f);
  EXPECT_EQ(s->GetTexture(), t);
  // Adding applies the current pattern (still 0), not the new one.
  EXPECT_EQ(s->Vertices[5].tu, 16.0f / 256.0f);
  s->PatternIndex = 3;
  s->ApplyPattern();
  const float uv[6][2] = {{0.25f, 0.125f}, {0.5f, 0.125f}, {0.25f, 0.375f},
                          {0.5f, 0.125f},  {0.25f, 0.375f}, {0.5f, 0.375f}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(s->Vertices[i].tu, uv[i][0]) << i;
    EXPECT_EQ(s->Vertices[i].tv, uv[i][1]) << i;
  }
}

TEST_F(SpriteManagerTest, PatternsUseTheBitmapSizeNotTheRoundedTexture) {
  // A device that needs power-of-two textures keeps a 100 x 50 bitmap in a
  // 128 x 64 texture; the pattern still divides by 100 and 50.
  // The manager goes with the component it was made on.
  mgr.reset();
  bx.reset();
  ResetNullControl();
  Null().caps.TextureCaps |= PTEXTURECAPS_POW2;
  bx = std::make_unique<TBrennox>(nullptr);
  bx->DebugOption = TBXDebugOptions();
  bx->Loaded();
  mgr = std::make_unique<TSpriteEXManager>(bx.get(), 0, 0);
  TBXTexture* t = Tex(100, 50);
  EXPECT_EQ(t->TexWidth, 128u);
  TSpriteEX* s = Spr(10, nullptr, 1, 0, 0, 16, 16, false);
  s->AddPattern(t, 0, 0, 100, 50);
  EXPECT_EQ(s->Patterns[0].U1, 1.0f);
  EXPECT_EQ(s->Patterns[0].V1, 1.0f);
  s->AddPattern(t, 50, 25, 100, 50);
  EXPECT_EQ(s->Patterns[1].U0, 0.5f);
  EXPECT_EQ(s->Patterns[1].V0, 0.5f);
}

// ---------------------------------------------------------------------------
// Vertex build

TEST_F(SpriteManagerTest, ScreenScaleAndScrollAtEachResolution) {
  struct Case {
    int w, h;
    float scroll;
    float x, y;  // where logical (320, 240) lands
  } cases[] = {
      // The scroll is taken at the scale and scaled again: at scale 2 a
      // scroll of 3 moves the vertex by 12 (640 - 12).
      {640, 480, 0, 320, 240},  {640, 480, 3, 317, 240},        {1280, 960, 0, 640, 480},
      {1280, 960, 3, 628, 480}, {320, 240, 3, 159.25f, 120}, {1024, 768, -2, 517.12f, 384},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " scroll " << c.scroll);
    Resize(c.w, c.h);
    mgr->Clear();
    mgr->SetScroll(c.scroll, 0);
    mgr->Add(Spr(100, nullptr, 1, 320, 240));
    mgr->Sort();
    mgr->BuildVertices();
    EXPECT_FLOAT_EQ(mgr->ScreenScaleX, c.w / 640.0f);
    auto v = Built();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0].x, c.x);
    EXPECT_FLOAT_EQ(v[0].y, c.y);
    EXPECT_FLOAT_EQ(v[5].x, c.x + 16 * c.w / 640.0f);
  }
  // The vertical offset and the screen shake (which moves the scroll) go the
  // same way: a shake step of (-2, 1) at scale 2 moves by (8, -4).
  Resize(1280, 960);
  mgr->Clear();
  mgr->SetScroll(0, 0);
  mgr->ScrollBy(-2, 1);
  mgr->Add(Spr(100, nullptr, 1, 320, 240));
  mgr->BuildVertices();
  auto v = Built();
  EXPECT_FLOAT_EQ(v[0].x, 648.0f);
  EXPECT_FLOAT_EQ(v[0].y, 476.0f);
}

TEST_F(SpriteManagerTest, VertexBuildOptions) {
  Resize(1280, 960);
  // Drawn as stored.
  TSpriteEX* raw = Spr(100, nullptr, 1, 10, 20);
  raw->ScreenTransform = 0;
  // Squeezed: at the back buffer's scale the centre line is logical 320.
  TSpriteEX* sq = Spr(100, nullptr, 1, 100, 50, 100, 20);
  sq->Squeeze = 1;
  sq->SqueezeDivisor = 2.0f;
  // Darkened by its layer.
  TSpriteEX* fade = Spr(100, nullptr, 1);
  fade->SetColor(0xFF80FF40);
  fade->Layer = 50;
  fade->LayerFade = 1;
  TSpriteEX* deep = Spr(100, nullptr, 1);
  deep->Layer = 100;
  TSpriteEX* hidden = Spr(100, nullptr, 1);
  for (TSpriteEX* s : {raw, sq, fade, hidden, deep}) mgr->Add(s);
  hidden->Visible = 0;  // hidden after Add: skipped, its slots stay unused
  mgr->BuildVertices();
  auto v = Built();
  ASSERT_EQ(v.size(), 30u);
  EXPECT_EQ(v[0].x, 10.0f);
  EXPECT_EQ(v[5].y, 36.0f);
  // Top corners half-way to x = 320, then scaled by 2; bottom corners only scaled.
  EXPECT_FLOAT_EQ(v[6 + 0].x, 2 * 210.0f);
  EXPECT_FLOAT_EQ(v[6 + 1].x, 2 * 260.0f);
  EXPECT_FLOAT_EQ(v[6 + 3].x, 2 * 260.0f);
  EXPECT_FLOAT_EQ(v[6 + 2].x, 2 * 100.0f);
  EXPECT_FLOAT_EQ(v[6 + 5].x, 2 * 200.0f);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(v[12 + k].diffuse, 0xFF408020u);
  EXPECT_EQ(fade->Color, 0xFF80FF40u);  // the sprite itself keeps its colour
  EXPECT_EQ(v[18].diffuse, 0xFFFFFFFFu);  // the deep sprite (no fade), packed after the fade
}

TEST_F(SpriteManagerTest, SqueezeWithDivisorOneMakesATriangle) {
  TSpriteEX* s = Spr(100, nullptr, 1, 40, 100, 200, 50);
  s->Squeeze = 1;
  mgr->Add(s);
  mgr->BuildVertices();
  auto v = Built();
  EXPECT_EQ(v[0].x, 320.0f);
  EXPECT_EQ(v[1].x, 320.0f);
  EXPECT_EQ(v[5].x, 240.0f);
}

TEST_F(SpriteManagerTest, ScaleColorAndLayerFadeGuard) {
  EXPECT_EQ(ScaleColor(0xFF80FF40, 0.5), 0xFF408020u);  // 127.5 rounds to 128
  EXPECT_EQ(ScaleColor(0x12030507, 0.5), 0x12020204u);  // 1.5 -> 2, 2.5 -> 2, 3.5 -> 4
  EXPECT_EQ(ScaleColor(0x80808080, 3.0), 0x80FFFFFFu);
  EXPECT_EQ(ScaleColor(0x80808080, -1.0), 0x80000000u);
  // Every layer at 0: the largest layer is 0 and the colour stays.
  TSpriteEX* s = Spr(100, nullptr, 1);
  s->SetColor(0xFF336699);
  s->Layer = 0;
  s->LayerFade = 1;
  mgr->Add(s);
  EXPECT_EQ(mgr->MaxLayer, 0);
  mgr->BuildVertices();
  EXPECT_EQ(Built()[0].diffuse, 0xFF336699u);
}

TEST_F(SpriteManagerTest, EffectCoordinatesShowTheScreenBehind) {
  auto make = [&](uint8_t mode) {
    TSpriteEX* s = Spr(100, nullptr, 1, 300, 200, 40, 40);
    s->X += 20;  // pivot at the centre (320, 220)
    s->Y += 20;
    s->EffectMode = mode;
    s->EffectZoom = 0.5f;
    s->SetSecondUV(0.25f, 0.25f, 0.75f, 0.75f);
    return s;
  };
  for (uint8_t effects : {0, 1}) {
    SCOPED_TRACE(int(effects));
    mgr = std::make_unique<TSpriteEXManager>(bx.get(), effects, 0);
    mgr->Add(make(2));
    mgr->Add(make(3));
    TSpriteEX* edge = make(1);
    edge->MoveBy(-330, 0);  // far left: clamped at 0
    edge->EffectZoom = 2.0f;
    mgr->Add(edge);
    mgr->BuildVertices();
    auto v = Built();
    if (effects) {
      // Half-way between the pivot and the corner: (320 - 10) / 640.
      EXPECT_FLOAT_EQ(v[0].tu2, 310.0f / 640.0f);
      EXPECT_FLOAT_EQ(v[0].tv2, 210.0f / 480.0f);
      EXPECT_FLOAT_EQ(v[5].tu2, 330.0f / 640.0f);
      EXPECT_EQ(v[6].tu2, 0.25f);  // mode 3 keeps its own coordinates
      EXPECT_EQ(v[12].tu2, 0.0f);
    } else {
      EXPECT_EQ(v[0].tu2, 0.25f);
      EXPECT_EQ(v[5].tv2, 0.75f);
    }
  }
}

TEST_F(SpriteManagerTest, EffectCoordinatesFollowTheScroll) {
  // At scale 2 a scroll of 3 is taken as 6 before the scale: the capture is
  // read where the sprite is drawn.
  Resize(1280, 960);
  mgr = std::make_unique<TSpriteEXManager>(bx.get(), 1, 0);
  mgr->SetScroll(3, -1);
  for (uint8_t mode : {1, 2}) {
    TSpriteEX* s = Spr(100, nullptr, 1, 300, 200, 40, 40);
    s->X += 20;  // pivot (320, 220)
    s->Y += 20;
    s->EffectMode = mode;
    s->EffectZoom = 0.5f;
    mgr->Add(s);
  }
  mgr->BuildVertices();
  auto v = Built();
  for (int i : {0, 6}) {
    EXPECT_FLOAT_EQ(v[i].x, 2 * 294.0f);
    EXPECT_FLOAT_EQ(v[i].y, 2 * 202.0f);
    EXPECT_FLOAT_EQ(v[i].tu2, (320.0f - 26.0f * 0.5f) / 640.0f);
    EXPECT_FLOAT_EQ(v[i].tv2, (220.0f - 18.0f * 0.5f) / 480.0f);
  }
}

TEST_F(SpriteManagerTest, CameraTurnsAndZoomsAboutItsCentre) {
  mgr->CameraCentreX = 320;
  mgr->CameraCentreY = 240;
  mgr->CameraAngle = 1024;  // the screen turns by -1024
  mgr->CameraZoomX = 2.0f;
  mgr->CameraZoomY = 2.0f;
  mgr->Add(Spr(100, nullptr, 1, 330, 240));
  mgr->BuildVertices();
  auto v = Built();
  // (+10, 0) from the centre turns to (0, -10), then doubles.
  EXPECT_NEAR(v[0].x, 320.0f, 1e-3);
  EXPECT_NEAR(v[0].y, 220.0f, 1e-3);
}

// ---------------------------------------------------------------------------
// Render: runs and draw calls

TEST_F(SpriteManagerTest, MixedFrameBatchesByState) {
  auto [t1, t2] = Ordered(Tex(), Tex());
  named = {{"t1", t1}, {"t2", t2}};
  TSpriteEX* a1 = Spr(3000, t1, 1);
  TSpriteEX* a2 = Spr(3000, t1, 1);
  TSpriteEX* a3 = Spr(3000, t2, 1);
  TSpriteEX* a4 = Spr(3000, t2, 3);
  TSpriteEX* a5 = Spr(3000, t2, 3);
  TSpriteEX* b1 = Spr(2000, t1, 1);
  TSpriteEX* b2 = Spr(2000, t1, 1);
  b1->Filter = b2->Filter = 0;
  for (TSpriteEX* s : {b2, a4, a1, b1, a3, a5, a2}) mgr->Add(s);
  Frame();
  EXPECT_EQ(Trace(false), "D(0,4) D(12,2) D(18,4) D(30,4)");
  EXPECT_EQ(mgr->DrawCalls, 4);
  EXPECT_EQ(mgr->SpritesDrawn, 7);
  // The states between the draws: filter, blend and texture as they change.
  EXPECT_EQ(Trace(),
            "B(1,5,6) RT=alpha+C FP T0=0 "         // Render's defaults, alpha layer, point, no texture
            "FL B(1,5,6) T0=t1 T1=0 T2=0 "         // effect 0 unbinds stages 1 and 2
            "RT=add+C RT=bb D(0,4) "               // the first sprite crosses both lines
            "T0=t2 D(12,2) "
            "B(1,5,2) D(18,4) "
            "FP B(1,5,6) T0=t1 D(30,4)");
}

TEST_F(SpriteManagerTest, RunEdgeCases) {
  TBXTexture* t = Tex();
  named = {{"t", t}};
  {
    SCOPED_TRACE("one sprite");
    mgr->Add(Spr(10, t, 1));
    Frame();
    EXPECT_EQ(Trace(false), "D(0,2)");
  }
  {
    SCOPED_TRACE("last entry invisible");
    mgr->Clear();
    mgr->Add(Spr(30, t, 1));
    mgr->Add(Spr(20, t, 1));
    TSpriteEX* last = Spr(10, t, 1);
    mgr->Add(last);
    last->Visible = 0;
    Frame();
    EXPECT_EQ(Trace(false), "D(0,4)");
    EXPECT_EQ(mgr->SpritesDrawn, 2);
  }
  {
    SCOPED_TRACE("first entry invisible");
    mgr->Clear();
    TSpriteEX* first = Spr(30, t, 1);
    mgr->Add(first);
    mgr->Add(Spr(20, t, 3));
    mgr->Add(Spr(10, t, 1));
    first->Visible = 0;
    Frame();
    EXPECT_EQ(Trace(false), "D(0,2) D(6,2)");
  }
  {
    SCOPED_TRACE("effect amount alone breaks the run");
    mgr->Clear();
    TSpriteEX* a = Spr(20, t, 1);
    TSpriteEX* b = Spr(20, t, 1);
    TSpriteEX* c = Spr(20, t, 1);
    b->EffectAmount = c->EffectAmount = 0.5f;
    for (TSpriteEX* s : {a, b, c}) mgr->Add(s);
    Frame();
    EXPECT_EQ(Trace(false), "D(0,2) D(6,4)");
  }
  {
    SCOPED_TRACE("drawing not yet enabled");
    mgr->DrawEnabled = 0;
    Frame();
    EXPECT_EQ(Trace(false), "");
    mgr->DrawEnabled = 1;
  }
}

TEST_F(SpriteManagerTest, BlendStatesOfEveryMode) {
  TBXTexture* t = Tex();
  named = {{"t", t}};
  const char* want[] = {
      "",           "B(1,5,6)", "B(1,2,6)", "B(1,5,2)", "B(1,5,9)", "B(5,5,2)", "B(1,1,3)", "",
  };
  for (uint8_t mode = 0; mode <= 7; ++mode) {
    SCOPED_TRACE(int(mode));
    mgr->Clear();
    mgr->Add(Spr(10, t, mode));
    Frame();
    std::string tr = Trace();
    // Drop Render's own defaults (the first blend triple).
    tr = tr.substr(tr.find(' ') + 1);
    std::string blends;
    for (size_t p = tr.find("B("); p != std::string::npos; p = tr.find("B(", p + 1))
      blends += tr.substr(p, tr.find(')', p) - p + 1);
    EXPECT_EQ(blends, want[mode]);
  }
}

TEST_F(SpriteManagerTest, AdditiveStatesAreSetAgainNextFrame) {
  TBXTexture* t = Tex();
  named = {{"t", t}};
  TSpriteEX* s = Spr(10, t, 3);
  mgr->Add(s);
  Frame();
  EXPECT_NE(Trace().find("B(1,5,2)"), std::string::npos);
  Frame();  // the remembered blend mode was forgotten: set again
  EXPECT_NE(Trace().find("B(1,5,2)"), std::string::npos);
}

TEST_F(SpriteManagerTest, FilterNeedsSpriteAndSmoothing) {
  TBXTexture* t = Tex();
  named = {{"t", t}};
  mgr->Add(Spr(10, t, 1));
  mgr->Smoothing = 0;
  Frame();
  EXPECT_EQ(Trace().find("FL"), std::string::npos);
  mgr->Smoothing = 1;
  Frame();
  EXPECT_NE(Trace().find("FL"), std::string::npos);
  // Point-filtered sprites start from point: the previous frame's last
  // linear setting does not leak into the next frame.
  mgr->Clear();
  TSpriteEX* p = Spr(20, t, 1);
  p->Filter = 0;
  mgr->Add(p);
  mgr->Add(Spr(10, t, 1));
  Frame();
  EXPECT_EQ(Trace(), "B(1,5,6) RT=alpha+C FP T0=0 B(1,5,6) T0=t T1=0 T2=0 RT=add+C RT=bb D(0,2) FL D(6,2)");
}

TEST_F(SpriteManagerTest, SpritesWithoutPatternDrawUntextured) {
  TBXTexture* t = Tex();
  named = {{"t", t}};
  TSpriteEX* bare = Spr(20, nullptr, 1, 0, 0, 16, 16, false);
  mgr->Add(Spr(30, t, 1));
  mgr->Add(bare);
  mgr->Add(Spr(10, t, 1));
  Frame();
  EXPECT_EQ(Trace(), "B(1,5,6) RT=alpha+C FP T0=0 FL B(1,5,6) T0=t T1=0 T2=0 RT=add+C RT=bb D(0,2) T0=0 T1=0 T2=0 D(6,2) "
            "T0=t D(12,2)");
}

TEST_F(SpriteManagerTest, PatternChangeShowsTextureAtOnceCoordinatesNextFrame) {
  TBXTexture* a = Tex(64, 64);
  TBXTexture* b = Tex(32, 32);
  named = {{"a", a}, {"b", b}};
  TSpriteEX* s = Spr(10, a, 1);  // pattern 0: (0,0)-(16,16) of a: u1 0.25
  s->AddPattern(b, 0, 0, 16, 16);  // pattern 1: u1 0.5
  mgr->Add(s);
  Frame();
  EXPECT_EQ(Built()[5].tu, 0.25f);
  s->PatternIndex = 1;
  Frame();
  EXPECT_NE(Trace().find("T0=b"), std::string::npos);
  EXPECT_EQ(Built()[5].tu, 0.25f);  // this frame's buffer: the old coordinates
  EXPECT_EQ(s->Vertices[5].tu, 0.5f);
  Frame();
  EXPECT_EQ(Built()[5].tu, 0.5f);
}

TEST_F(SpriteManagerTest, EffectStatesWithEffectsOn) {
  // The effect modes read the manager's own captures.
  mgr = std::make_unique<TSpriteEXManager>(bx.get(), 1, 0);
  mgr->DrawEnabled = 1;
  TBXTexture* t = Tex();
  TBXTexture* bump = Tex();
  named = {{"t", t}, {"bump", bump}};
  TSpriteEX* d = Spr(30000, t, 1);
  d->EffectMode = 1;
  d->BumpTexture = bump;
  d->EffectAmount = 0.25f;
  TSpriteEX* m = Spr(20000, t, 1);
  m->EffectMode = 2;
  mgr->Add(d);
  mgr->Add(m);
  Frame();
  EXPECT_EQ(Trace(), "B(1,5,6) RT=alpha+C FP T0=0 FP B(1,5,6) T0=t T1=bump T2=distort RT=add+C D(0,2) "
                     "T1=modulate T2=0 D(6,2) RT=bb");
  bool bumpMatrix = false;
  for (const NullCall& c : Null().calls)
    if (c.name == "SetTextureStageState" && c.args[0] == 1 && c.args[1] == TSS_BUMPENVMAT00)
      bumpMatrix = c.args[2] == FloatBits(0.25f);
  EXPECT_TRUE(bumpMatrix);
}

TEST_F(SpriteManagerTest, VertexBufferIsReusedAndGrowsAndSurvivesReset) {
  TBXTexture* t = Tex();
  named = {{"t", t}};
  for (int i = 0; i < 3; ++i) mgr->Add(Spr(10, t, 1, float(i)));
  Frame();
  TBXVertexBuffer* first = mgr->VertexBuffer.get();
  EXPECT_EQ(Trace(false), "D(0,6)");
  mgr->Clear();
  mgr->Add(Spr(10, t, 1, 50, 60));
  Frame();
  EXPECT_EQ(mgr->VertexBuffer.get(), first);
  EXPECT_EQ(Trace(false), "D(0,2)");
  EXPECT_EQ(Built()[0].x, 50.0f);
  // A lost device: the default-pool buffer is dropped and made again empty;
  // the next frame fills it.
  ASSERT_TRUE(bx->ResetDevice());
  mgr->Clear();
  for (int i = 0; i < 10; ++i) mgr->Add(Spr(10, t, 1, 7, float(i)));
  Frame();
  EXPECT_GE(mgr->VertexBuffer->Count, 60);
  EXPECT_EQ(Trace(false), "D(0,20)");
  auto v = Built();
  EXPECT_EQ(v[54].y, 9.0f);
}

TEST_F(SpriteManagerTest, RenderWithoutBuildDrawsNothing) {
  TBXTexture* t = Tex();
  mgr->Add(Spr(10, t, 1));
  Frame();
  mgr->Clear();
  mgr->Add(Spr(10, t, 1));
  mgr->Add(Spr(10, t, 1));
  Null().calls.clear();
  mgr->Render();  // the list changed since the last build
  EXPECT_EQ(Trace(false), "");
  mgr->Sort();
  mgr->BuildVertices();
  mgr->Add(Spr(5, t, 1));  // added after the build
  Null().calls.clear();
  mgr->Render();
  EXPECT_EQ(Trace(false), "");
  mgr->BuildVertices();
  mgr->Sort();  // re-sorted after the build
  Null().calls.clear();
  mgr->Render();
  EXPECT_EQ(Trace(false), "");
}

TEST_F(SpriteManagerTest, NoDeviceDrawsNothing) {
  TBrennox none(nullptr);
  TSpriteEXManager m(&none, 0, 0);
  m.DrawEnabled = 1;
  m.Add(Spr(10, nullptr, 1));
  m.Sort();
  m.BuildVertices();
  m.Render();
  EXPECT_EQ(m.VertexBuffer, nullptr);
}

// ---------------------------------------------------------------------------
// Render passes: the layer switches

TEST_F(SpriteManagerTest, LayerSwitchesAtThePassPriorities) {
  Resize(1280, 960);
  mgr = std::make_unique<TSpriteEXManager>(bx.get(), 0, 0);
  mgr->DrawEnabled = 1;
  mgr->Smoothing = 1;
  NameTargets();
  TBXTexture* t = Tex();
  named["t"] = t;

  TSpriteEX* top = Spr(60000, t, 1, 320, 240);
  TSpriteEX* top2 = Spr(60000, t, 3, 320, 240);  // breaks the run: drawn before the switch
  TSpriteEX* marker1 = Spr(PrioOffscreenBegin, t, 0, -16, -16);
  TSpriteEX* mid = Spr(30000, t, 1, 320, 240);
  TSpriteEX* marker2 = Spr(PrioOffscreenEnd, t, 0, -16, -16);
  TSpriteEX* low = Spr(100, t, 1, 320, 240);
  for (TSpriteEX* s : {low, marker2, mid, marker1, top2, top}) mgr->Add(s);
  Frame();
  EXPECT_EQ(Trace(false), "D(0,2) D(6,2) D(12,2) D(18,2) D(24,2) D(30,2)");
  std::string tr = Trace();
  // Alpha layer cleared first; the additive layer after the marker at 51200
  // is drawn; the back buffer after the marker at 25601.
  EXPECT_EQ(tr.find("RT=alpha+C"), tr.find("RT="));
  EXPECT_LT(tr.find("D(12,2)"), tr.find("RT=add+C"));
  EXPECT_LT(tr.find("RT=add+C"), tr.find("D(18,2)"));
  EXPECT_LT(tr.find("D(24,2)"), tr.find("RT=bb"));
  EXPECT_LT(tr.find("RT=bb"), tr.find("D(30,2)"));

  // Layer sprites at the layer's scale (512 / 640), the rest at the back buffer's.
  auto v = Built();
  EXPECT_FLOAT_EQ(v[0].x, 320 * 0.8f);
  EXPECT_FLOAT_EQ(v[18].x, 320 * 0.8f);    // mid, in the additive layer
  EXPECT_FLOAT_EQ(v[24].x, -16 * 2.0f);    // the marker at 25601 switches the scale
  EXPECT_FLOAT_EQ(v[30].x, 640.0f);

  // A frame without a sprite at or below 25601 still ends on the back buffer.
  mgr->Clear();
  mgr->Add(Spr(60000, t, 1));
  Frame();
  tr = Trace();
  EXPECT_EQ(tr.substr(tr.rfind("RT=")), "RT=bb");
}

TEST_F(SpriteManagerTest, PendingSpritesFollowTheSwitch) {
  // Sprites that share the run with the sprite that crosses a pass line are
  // drawn into the new target; a sprite that broke the run right before is
  // drawn into the old one.
  NameTargets();
  TBXTexture* t = Tex();
  named["t"] = t;
  TSpriteEX* a = Spr(60000, t, 1);
  TSpriteEX* b = Spr(60000, t, 3);  // breaks: starts a run of b and c
  TSpriteEX* c = Spr(50000, t, 3);  // joins; crosses 51200
  for (TSpriteEX* s : {a, b, c}) mgr->Add(s);
  Frame();
  std::string tr = Trace();
  EXPECT_EQ(Trace(false), "D(0,2) D(6,2) D(12,2)");
  EXPECT_LT(tr.find("D(6,2)"), tr.find("RT=add"));
  EXPECT_LT(tr.find("RT=add"), tr.find("D(12,2)"));
}

// ---------------------------------------------------------------------------
// Default device states

namespace {

// The value last given to a stage state in the recorded calls; ~0 when none.
uint32_t LastStageState(uint32_t stage, TextureStageState type) {
  uint32_t v = ~0u;
  for (const NullCall& c : Null().calls)
    if (c.name == "SetTextureStageState" && c.args[0] == stage && c.args[1] == type) v = uint32_t(c.args[2]);
  return v;
}

// Stage 0 modulates texture and diffuse colour in both colour and alpha.
testing::AssertionResult StageZeroModulates() {
  struct {
    TextureStageState type;
    uint32_t want;
    const char* name;
  } rows[] = {{TSS_COLOROP, TOP_MODULATE, "colour op"}, {TSS_COLORARG1, TA_TEXTURE, "colour arg 1"},
              {TSS_COLORARG2, TA_DIFFUSE, "colour arg 2"}, {TSS_ALPHAOP, TOP_MODULATE, "alpha op"},
              {TSS_ALPHAARG1, TA_TEXTURE, "alpha arg 1"},  {TSS_ALPHAARG2, TA_DIFFUSE, "alpha arg 2"}};
  for (const auto& r : rows)
    if (LastStageState(0, r.type) != r.want)
      return testing::AssertionFailure() << r.name << " is " << LastStageState(0, r.type) << ", want " << r.want;
  return testing::AssertionSuccess();
}

}  // namespace

TEST_F(SpriteManagerTest, DefaultStagesAtCreationRestoreAndEveryRender) {
  Null().calls.clear();
  mgr = std::make_unique<TSpriteEXManager>(bx.get(), 0, 0);
  EXPECT_TRUE(StageZeroModulates()) << "at creation";
  EXPECT_EQ(LastStageState(1, TSS_COLOROP), uint32_t(TOP_MODULATE));
  EXPECT_EQ(LastStageState(1, TSS_TEXCOORDINDEX), 1u);
  EXPECT_EQ(LastStageState(1, TSS_ALPHAOP), uint32_t(TOP_DISABLE));

  Null().calls.clear();
  ASSERT_TRUE(bx->ResetDevice());
  EXPECT_TRUE(StageZeroModulates()) << "after a Reset";
  Null().calls.clear();
  Resize(1024, 768);
  EXPECT_TRUE(StageZeroModulates()) << "on a new device";

  // Every Render starts from them (a pass before it may have changed them),
  // also one with nothing to draw.
  Frame();
  EXPECT_TRUE(StageZeroModulates()) << "empty frame";
  mgr->Add(Spr(10, Tex(), 1));
  Frame();
  EXPECT_TRUE(StageZeroModulates()) << "frame";

  // With the extra effects: the bump and capture stages' defaults.
  Null().calls.clear();
  mgr = std::make_unique<TSpriteEXManager>(bx.get(), 1, 1);
  EXPECT_TRUE(StageZeroModulates());
  EXPECT_EQ(LastStageState(1, TSS_COLOROP), uint32_t(TOP_BUMPENVMAP));
  EXPECT_EQ(LastStageState(1, TSS_BUMPENVMAT00), FloatBits(-0.6f));
  EXPECT_EQ(LastStageState(1, TSS_BUMPENVMAT11), FloatBits(-0.6f));
  EXPECT_EQ(LastStageState(1, TSS_TEXCOORDINDEX), 0u);
  EXPECT_EQ(LastStageState(2, TSS_COLOROP), uint32_t(TOP_ADDSMOOTH));
  EXPECT_EQ(LastStageState(2, TSS_TEXCOORDINDEX), 1u);
  EXPECT_EQ(LastStageState(2, TSS_ALPHAOP), uint32_t(TOP_DISABLE));
}

TEST_F(SpriteManagerTest, ManagerOutlivingItsComponentForgetsIt) {
  // The component goes first (its destructor detaches what is still
  // registered); the manager's own destructor then touches nothing of it.
  auto other = std::make_unique<TBrennox>(nullptr);
  other->DebugOption = TBXDebugOptions();
  other->Loaded();
  auto m = std::make_unique<TSpriteEXManager>(other.get(), 0, 0);
  m->DrawEnabled = 1;
  m->Add(Spr(10, nullptr, 1));
  m->Sort();
  m->BuildVertices();
  ASSERT_NE(m->VertexBuffer, nullptr);
  other.reset();
  EXPECT_EQ(m->Device, nullptr);
  m->Render();  // draws nothing
  m.reset();
}
