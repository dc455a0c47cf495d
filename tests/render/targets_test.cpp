// The sprite manager's render targets and screen passes on the null device:
// which targets exist and their sizes, the switches, clears and copies of a
// frame with the world's pass markers, the bloom and backdrop passes, the
// states a pass leaves, device resets and the screenshot.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/graphics/BXTexture.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/SpriteEXM.h"
#include "tools/fixtures/TempDir.h"

using namespace plat::gfx;

namespace {

class RenderTargetsTest : public testing::Test {
 protected:
  void SetUp() override {
    SetBackend(Backend::Null);
    ResetNullControl();
    bx = std::make_unique<TBrennox>(nullptr);
    bx->DebugOption = TBXDebugOptions();
    bx->Loaded();
    ASSERT_TRUE(bx->Ready());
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
  }

  void Make(uint8_t effects, uint8_t bloom) {
    mgr = std::make_unique<TSpriteEXManager>(bx.get(), effects, bloom);
    mgr->DrawEnabled = 1;
    mgr->Smoothing = 1;
  }

  TBXTexture* Tex() {
    textures.push_back(std::make_unique<TBXTexture>(bx.get(), FormatsAlpha, 0, POOL_MANAGED, 0));
    textures.back()->SetSize(64, 64);
    return textures.back().get();
  }

  TSpriteEX* Spr(uint16_t prio, TBXTexture* tex, uint8_t blend, float x = 0, float y = 0) {
    TSpriteCreateInfo info;
    info.Device = bx.get();
    info.Width = 16;
    info.Height = 16;
    info.Priority = prio;
    info.BlendMode = blend;
    sprites.push_back(std::make_unique<TSpriteEX>(info));
    TSpriteEX* s = sprites.back().get();
    s->MoveBy(x, y);
    s->Visible = 1;
    if (tex) s->AddPattern(tex, 0, 0, 16, 16);
    mgr->Add(s);
    return s;
  }

  // The world's markers of one frame (blend mode 0, 16 x 16 at (-16, -16)).
  void Markers(bool effects) {
    TBXTexture* stage = Tex();
    named["stage"] = stage;
    if (effects) {
      Spr(PrioCaptureModulate, stage, sbNone, -16, -16);
      Spr(PrioCaptureDistort, stage, sbNone, -16, -16);
    }
    for (uint16_t p : {PrioBloom, PrioScreenCapture, PrioOffscreenBegin, PrioOffscreenEnd})
      Spr(p, stage, sbNone, -16, -16);
  }

  void Frame() {
    mgr->Sort();
    mgr->BuildVertices();
    bx->Device->BeginScene();
    Null().calls.clear();
    mgr->Render();
    bx->Device->EndScene();
  }

  // Render's calls as tokens: D draws of the list, U draws of a pass,
  // S(from>to) copies, RT=name(+C) target switches (cleared), T0=name,
  // B(op,src,dst), F<L|P> (sampler 0), X1 / X2 stage 1 or 2 switched off.
  std::string Trace() {
    std::map<uint64_t, std::string> names;
    const std::pair<const char*, TBXTexture*> targets[] = {
        {"modulate", mgr->ModulateCapture}, {"distort", mgr->DistortCapture}, {"bloomA", mgr->BloomA},
        {"bloomB", mgr->BloomB},           {"source", mgr->BackdropSource},  {"backdrop", mgr->Backdrop},
        {"alpha", mgr->AlphaLayer},        {"add", mgr->AdditiveLayer}};
    for (auto [name, tex] : targets) {
      if (!tex || !tex->Texture) continue;
      names[uint64_t(uintptr_t(tex->Texture))] = name;
      Surface* s = nullptr;
      if (Succeeded(tex->Texture->GetSurfaceLevel(0, &s))) {
        names[uint64_t(uintptr_t(s))] = name;
        s->Release();
      }
    }
    for (auto& [name, tex] : named)
      if (tex->Texture) names[uint64_t(uintptr_t(tex->Texture))] = name;
    names[uint64_t(uintptr_t(bx->GetBackBuffer(0)))] = "bb";
    names[0] = "0";
    auto nm = [&](uint64_t p) { return names.count(p) ? names[p] : std::string("?"); };
    std::ostringstream os;
    uint32_t src = 0, dst = 0, op = 0;
    int blendParts = 0;
    const auto& calls = Null().calls;
    for (size_t i = 0; i < calls.size(); ++i) {
      const NullCall& c = calls[i];
      if (c.name == "DrawPrimitive") {
        os << "D ";
      } else if (c.name == "DrawPrimitiveUP") {
        os << "U ";
      } else if (c.name == "StretchRect") {
        os << "S(" << nm(c.args[0]) << ">" << nm(c.args[1]) << ") ";
      } else if (c.name == "SetTexture" && c.args[0] == 0) {
        os << "T0=" << nm(c.args[1]) << " ";
      } else if (c.name == "SetTextureStageState" && c.args[1] == TSS_COLOROP && c.args[2] == TOP_DISABLE) {
        os << "X" << c.args[0] << " ";
      } else if (c.name == "SetSamplerState" && c.args[0] == 0 && c.args[1] == SAMP_MAGFILTER) {
        os << "F" << (c.args[2] == TEXF_LINEAR ? "L" : "P") << " ";
      } else if (c.name == "SetRenderTarget") {
        os << "RT=" << nm(c.args[1]);
        if (i + 1 < calls.size() && calls[i + 1].name == "Clear") os << "+C";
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

  // Only the tokens of the given kinds ("RT", "S", "U", "D" ...), in order.
  std::string Only(const std::string& trace, std::initializer_list<const char*> kinds) {
    std::istringstream in(trace);
    std::string tok, out;
    while (in >> tok)
      for (const char* k : kinds)
        if (tok.rfind(k, 0) == 0 && (tok.size() == std::strlen(k) || !std::isupper(tok[std::strlen(k)]))) {
          out += (out.empty() ? "" : " ") + tok;
          break;
        }
    return out;
  }

  // The vertices of every pass draw of the last frame.
  std::vector<std::vector<TSpriteVertex>> PassQuads() {
    std::vector<std::vector<TSpriteVertex>> out;
    for (const NullCall& c : Null().calls)
      if (c.name == "DrawPrimitiveUP") {
        std::vector<TSpriteVertex> v(c.vertices.size() / sizeof(TSpriteVertex));
        std::memcpy(v.data(), c.vertices.data(), v.size() * sizeof(TSpriteVertex));
        out.push_back(v);
      }
    return out;
  }

  std::unique_ptr<TBrennox> bx;
  std::unique_ptr<TSpriteEXManager> mgr;
  std::vector<std::unique_ptr<TBXTexture>> textures;
  std::vector<std::unique_ptr<TSpriteEX>> sprites;
  std::map<std::string, TBXTexture*> named;
};

// ---------------------------------------------------------------------------
// The targets

TEST_F(RenderTargetsTest, TargetSideAndSizesAtTheFourResolutions) {
  struct Case {
    int w, h;
    uint32_t side;
  } cases[] = {{320, 240, 128}, {640, 480, 256}, {1024, 768, 512}, {1280, 960, 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    mgr.reset();
    Resize(c.w, c.h);
    Make(1, 1);
    EXPECT_EQ(mgr->TargetSide, c.side);
    for (TBXTexture* t : {mgr->ModulateCapture, mgr->DistortCapture, mgr->BloomA, mgr->BloomB, mgr->BackdropSource,
                          mgr->Backdrop}) {
      ASSERT_NE(t, nullptr);
      ASSERT_NE(t->Texture, nullptr);
      EXPECT_EQ(t->Width, c.side);
      EXPECT_EQ(t->Height, c.side);
      EXPECT_EQ(t->Format, bx->BackBufferFormat);
      EXPECT_EQ(t->Usage, USAGE_RENDERTARGET);
      EXPECT_EQ(t->Pool, POOL_DEFAULT);
    }
    EXPECT_EQ(mgr->AlphaLayer->Width, c.side);
    EXPECT_EQ(mgr->AlphaLayer->Height, c.side / 2);
    EXPECT_EQ(mgr->AlphaLayer->Format, FMT_A8R8G8B8);
    EXPECT_EQ(mgr->AdditiveLayer->Height, c.side / 2);
    EXPECT_EQ(mgr->AdditiveLayer->Format, bx->BackBufferFormat);
  }
  // The rule itself, between the resolutions.
  EXPECT_EQ(TSpriteEXManager::TargetSideFor(512, 384), 128);
  EXPECT_EQ(TSpriteEXManager::TargetSideFor(513, 100), 256);
  EXPECT_EQ(TSpriteEXManager::TargetSideFor(768, 1024), 512);
}

TEST_F(RenderTargetsTest, FlagsDecideWhichTargetsExistAndSetEffectsMakesTheMissingOnes) {
  Make(0, 0);
  EXPECT_EQ(mgr->ModulateCapture, nullptr);
  EXPECT_EQ(mgr->DistortCapture, nullptr);
  EXPECT_EQ(mgr->BloomA, nullptr);
  EXPECT_EQ(mgr->BloomB, nullptr);
  for (TBXTexture* t : {mgr->BackdropSource, mgr->Backdrop, mgr->AlphaLayer, mgr->AdditiveLayer}) {
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t->Texture, nullptr);
  }
  // Bloom alone: only the bloom pair comes.
  mgr->SetEffects(0, 1);
  EXPECT_EQ(mgr->ModulateCapture, nullptr);
  ASSERT_NE(mgr->BloomA, nullptr);
  ASSERT_NE(mgr->BloomB, nullptr);
  TBXTexture* bloomA = mgr->BloomA;
  mgr->SetEffects(1, 1);
  ASSERT_NE(mgr->ModulateCapture, nullptr);
  ASSERT_NE(mgr->DistortCapture, nullptr);
  EXPECT_EQ(mgr->BloomA, bloomA);  // what existed stays
  // Switching off keeps the targets, and no pass runs.
  mgr->SetEffects(0, 0);
  EXPECT_NE(mgr->ModulateCapture, nullptr);
  EXPECT_NE(mgr->BloomB, nullptr);
  Markers(true);
  Spr(100, Tex(), sbAlpha);
  Frame();
  EXPECT_EQ(Only(Trace(), {"S", "U"}), "");
}

TEST_F(RenderTargetsTest, BloomColourSetters) {
  Make(0, 1);
  EXPECT_EQ(mgr->BloomColor, 0xFF080808u);
  EXPECT_EQ(mgr->BloomPasses, 2);
  mgr->SetBloomRed(36);
  mgr->SetBloomGreen(23);
  mgr->SetBloomBlue(20);
  EXPECT_EQ(mgr->BloomColor, 0xFFDBE8EBu);
  mgr->SetBloomRed(255);
  EXPECT_EQ(mgr->BloomColor, 0xFF00E8EBu);
  mgr->SetBloomPasses(5);
  EXPECT_EQ(mgr->BloomPasses, 5);
}

// ---------------------------------------------------------------------------
// Frames

TEST_F(RenderTargetsTest, FrameWithoutEffectsSwitchesAndClearsTheLayers) {
  Make(0, 0);
  Markers(false);
  TBXTexture* t = Tex();
  named["t"] = t;
  Spr(60000, t, sbAlpha);  // alpha layer
  Spr(100, t, sbAlpha);    // back buffer
  Frame();
  // The marker at 51200 switches to the additive layer even with nothing
  // between 51200 and 25602; no copies and no pass draws.
  // The marker at 51200 is drawn alone (it changed the blend mode); the
  // markers after it share a run, drawn into the back buffer.
  EXPECT_EQ(Only(Trace(), {"RT", "S", "U", "D"}), "RT=alpha+C D D RT=add+C RT=bb D D");
}

TEST_F(RenderTargetsTest, FrameWithEffectsBloomAndACaptureRequest) {
  Make(1, 1);
  Null().recordVertices = true;
  Markers(true);
  TBXTexture* t = Tex();
  named["t"] = t;
  Spr(100, t, sbAlpha);
  mgr->RequestScreenCapture();
  Frame();
  // Copies at 17100 and 9100; the bloom at 2100: BloomB cleared to the
  // threshold, BloomA subtracted, then three blurs; the capture at 300: the
  // backdrop copied twice, one half-and-half draw and six blurs.
  EXPECT_EQ(Only(Trace(), {"RT", "S", "U"}),
            "RT=alpha+C RT=add+C RT=bb "
            "S(bb>distort) S(bb>modulate) "
            "S(bb>bloomA) RT=bloomB+C U S(bloomB>bloomA) U S(bloomB>bloomA) U S(bloomB>bloomA) U RT=bb "
            "S(bb>source) S(bb>backdrop) RT=backdrop U "
            "S(backdrop>source) U S(backdrop>source) U S(backdrop>source) U S(backdrop>source) U "
            "S(backdrop>source) U S(backdrop>source) U RT=bb");
  EXPECT_EQ(mgr->CaptureRequest, 0);
  // The clear of BloomB uses the threshold colour.
  bool thresholdClear = false;
  for (size_t i = 0; i + 1 < Null().calls.size(); ++i)
    if (Null().calls[i].name == "SetRenderTarget" && Null().calls[i + 1].name == "Clear")
      thresholdClear = thresholdClear || Null().calls[i + 1].args[2] == mgr->BloomColor;
  EXPECT_TRUE(thresholdClear);
  // The pass quads cover each 256 x 256 target exactly.
  auto quads = PassQuads();
  ASSERT_EQ(quads.size(), 4u + 7u);
  for (const auto& q : quads) {
    ASSERT_EQ(q.size(), 6u);
    EXPECT_EQ(q[0].x, 0.0f);
    EXPECT_EQ(q[0].y, 0.0f);
    EXPECT_EQ(q[5].x, 256.0f);
    EXPECT_EQ(q[5].y, 256.0f);
  }
  // The next frame has no capture; the one-shot passes run again.
  Frame();
  EXPECT_EQ(Only(Trace(), {"S"}), "S(bb>distort) S(bb>modulate) S(bb>bloomA) S(bloomB>bloomA) S(bloomB>bloomA) "
                                  "S(bloomB>bloomA)");
}

TEST_F(RenderTargetsTest, BloomBlurShiftsAndAlphas) {
  Make(0, 1);
  mgr->SetBloomPasses(5);
  Null().recordVertices = true;
  Markers(false);
  Frame();
  auto quads = PassQuads();
  ASSERT_EQ(quads.size(), 7u);  // the subtraction and six blurs
  const float texel = 1.0f / 256.0f;
  // The subtraction: unshifted, opaque.
  EXPECT_EQ(quads[0][0].tu, 0.0f);
  EXPECT_EQ(quads[0][5].tv, 1.0f);
  EXPECT_EQ(quads[0][0].diffuse, 0xFFFFFFFFu);
  const float shift[6] = {1, 1, -2, -2, 4, 4};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const auto& q = quads[size_t(i) + 1];
    const bool u = i % 2 == 0;
    EXPECT_FLOAT_EQ(q[0].tu, u ? shift[i] * texel : 0.0f);
    EXPECT_FLOAT_EQ(q[0].tv, u ? 0.0f : shift[i] * texel);
    EXPECT_FLOAT_EQ(q[5].tu, 1.0f + (u ? shift[i] * texel : 0.0f));
    EXPECT_EQ(q[0].diffuse, i == 0 ? 0xFFFFFFFFu : 0x80FFFFFFu);
  }
}

TEST_F(RenderTargetsTest, CaptureRequestWaitsForASpriteAtOrBelow300) {
  Make(0, 0);
  TBXTexture* t = Tex();
  Spr(1000, t, sbAlpha);
  mgr->RequestScreenCapture();
  Frame();
  EXPECT_EQ(Only(Trace(), {"U"}), "");
  EXPECT_EQ(mgr->CaptureRequest, 1);
  sprites.clear();
  mgr->Clear();
  Spr(300, t, sbAlpha);
  Frame();
  EXPECT_EQ(Only(Trace(), {"U"}), "U U U U U U U");
  EXPECT_EQ(mgr->CaptureRequest, 0);
}

TEST_F(RenderTargetsTest, CaptureQuadTakesTheShakeOffsetOnce) {
  Resize(1280, 960);  // screen scale 2, targets 512
  Make(0, 0);
  Null().recordVertices = true;
  Markers(false);
  mgr->SetScroll(3, -1);
  mgr->RequestScreenCapture();
  Frame();
  auto quads = PassQuads();
  ASSERT_EQ(quads.size(), 7u);
  // As a sprite's vertices: the offset times the scale, scaled again.
  EXPECT_FLOAT_EQ(quads[0][0].x, -3 * 4.0f);
  EXPECT_FLOAT_EQ(quads[0][0].y, 1 * 4.0f);
  EXPECT_FLOAT_EQ(quads[0][5].x, 512 - 3 * 4.0f);
  // The blurs that follow are not offset.
  EXPECT_FLOAT_EQ(quads[1][0].x, 0.0f);
  EXPECT_FLOAT_EQ(quads[6][5].y, 512.0f);
}

// ---------------------------------------------------------------------------
// What a pass leaves

TEST_F(RenderTargetsTest, SmoothedSpriteAfterTheBloomIsDrawnLinear) {
  Make(0, 1);
  TBXTexture* t = Tex();
  named["t"] = t;
  Spr(3000, t, sbAlpha);                     // smoothed: linear
  Spr(PrioBloom, Tex(), sbNone, -16, -16);  // the marker: the bloom ends with the sampler on point
  Spr(1000, t, sbAlpha);                     // smoothed again: must be linear
  Frame();
  std::string tr = Trace();
  const size_t bloomEnd = tr.find("RT=bb", tr.find("RT=bloomB"));
  ASSERT_NE(bloomEnd, std::string::npos);
  std::string after = tr.substr(bloomEnd);
  // The last filter set before the last draw is linear.
  const size_t lastDraw = after.rfind(" D");
  const size_t lastFilter = after.rfind(" F", lastDraw);
  ASSERT_NE(lastFilter, std::string::npos) << after;
  EXPECT_EQ(after.substr(lastFilter + 1, 2), "FL") << after;
  // And the texture and blend states are set again for it.
  EXPECT_NE(after.find("T0=t"), std::string::npos) << after;
  EXPECT_NE(after.find("B(1,5,6)"), std::string::npos) << after;
}

TEST_F(RenderTargetsTest, PassesSwitchOffStagesOneAndTwo) {
  Make(1, 1);
  TBXTexture* t = Tex();
  named["t"] = t;
  TSpriteEX* fx = Spr(3000, t, sbAlpha);
  fx->EffectMode = 2;  // stage 1 modulates with the capture
  Markers(true);
  Frame();
  std::string tr = Trace();
  const size_t pass = tr.find("S(bb>bloomA)");
  const size_t firstDraw = tr.find(" U", pass);
  ASSERT_NE(firstDraw, std::string::npos);
  std::string before = tr.substr(pass, firstDraw - pass);
  EXPECT_NE(before.find("X1"), std::string::npos) << before;
  EXPECT_NE(before.find("X2"), std::string::npos) << before;
}

TEST_F(RenderTargetsTest, RunWaitingAtAPassIsDrawnAfterItWithItsOwnStates) {
  Make(0, 1);
  TBXTexture* t = Tex();
  named["t"] = t;
  // Without markers: the second sprite joins the first one's run and
  // crosses 2100; both are drawn after the bloom, with their own states.
  Spr(3000, t, sbAlpha);
  Spr(2000, t, sbAlpha);
  Frame();
  const std::string tr = Trace();
  const std::string after = tr.substr(tr.find("RT=bb", tr.find("RT=bloomB")));
  EXPECT_EQ(Only(tr, {"D"}), "D");
  EXPECT_LT(after.find("B(1,5,6)"), after.find(" D"));
  EXPECT_LT(after.find("T0=t"), after.find(" D"));
  EXPECT_EQ(mgr->DrawCalls, 1);
}

TEST_F(RenderTargetsTest, NoPassDrawsIntoAMissingTarget) {
  // Both bloom targets fail to be made: the bloom pass does nothing.
  Null().failCreateTexture = 2;
  Make(0, 1);
  EXPECT_EQ(mgr->BloomA->Texture, nullptr);
  EXPECT_EQ(mgr->BloomB->Texture, nullptr);
  Markers(false);
  Frame();
  std::string tr = Trace();
  EXPECT_EQ(Only(tr, {"U", "S"}), "");
  EXPECT_EQ(tr.find("RT=?"), std::string::npos);
  EXPECT_EQ(tr.find("RT=0"), std::string::npos);
  // Asking again makes them.
  mgr->SetEffects(0, 1);
  ASSERT_NE(mgr->BloomB->Texture, nullptr);
  Frame();
  EXPECT_EQ(Only(Trace(), {"U"}), "U U U U");
}

// ---------------------------------------------------------------------------
// Work that changes no pixel (the pixels themselves: idle_work_gl_test.cpp)

// The vertices every list draw of the last frame read.
std::vector<TSpriteVertex> DrawnVertices() {
  std::vector<TSpriteVertex> out;
  for (const NullCall& c : Null().calls)
    if (c.name == "DrawPrimitive") {
      const size_t n = c.vertices.size() / sizeof(TSpriteVertex);
      const size_t at = out.size();
      out.resize(at + n);
      std::memcpy(out.data() + at, c.vertices.data(), n * sizeof(TSpriteVertex));
    }
  return out;
}

// A sprite whose colour alpha is 0 at every corner is built as a quad of no
// area outside every target only where drawing it would write nothing.
TEST_F(RenderTargetsTest, QuadsAtAlphaZeroAreLeftOutOnlyWhereTheyWriteNothing) {
  struct Case {
    const char* what;
    uint8_t blend;
    uint8_t effects, effectMode;
    uint32_t cornerAlpha;  // of vertex 5
    bool skip;
    bool leftOut;
  };
  const Case cases[] = {
      {"alpha blend", sbAlpha, 0, 0, 0, true, true},
      {"additive", sbAdd, 0, 0, 0, true, true},
      {"premultiplied adds its colour", sbPremultiplied, 0, 0, 0, true, false},
      {"destination colour squares the screen", sbDestColor, 0, 0, 0, true, false},
      {"maximum ignores alpha", sbMax, 0, 0, 0, true, false},
      {"multiply scales by the colour", sbMultiply, 0, 0, 0, true, false},
      {"blend mode 0 keeps the blend before", sbNone, 0, 0, 0, true, false},
      {"one corner with alpha", sbAlpha, 0, 0, 1, true, false},
      {"effect stages on", sbAlpha, 1, 1, 0, true, false},
      {"an effect mode without the effects", sbAlpha, 0, 1, 0, true, true},
      {"switched off", sbAlpha, 0, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sprites.clear();
    Make(c.effects, 0);
    mgr->SkipIdleWork = c.skip;
    Null().recordVertices = true;
    Markers(c.effects != 0);
    TSpriteEX* s = Spr(100, Tex(), c.blend, 200, 100);
    s->SetColor(0x00FF8040u);
    s->EffectMode = c.effectMode;
    s->Vertices[5].diffuse |= c.cornerAlpha << 24;
    Frame();
    int nowhere = 0, placed = 0;
    for (const TSpriteVertex& v : DrawnVertices()) {
      nowhere += v.x == -1024.0f && v.y == -1024.0f;
      placed += v.x >= 199.0f;
    }
    EXPECT_EQ(nowhere, c.leftOut ? 6 : 0);
    EXPECT_EQ(placed, c.leftOut ? 0 : 6);
    // The draw calls stay as they were: only the quad changes.
    EXPECT_EQ(mgr->SpritesDrawn, int32_t(sprites.size()));
  }
}

// An effect layer drawn over the back buffer is held by the scissor to the
// screen pixels that read what was drawn into the layer this frame (its
// cleared texels write nothing in these blends); where that cannot be known
// or a cleared texel would write, it is drawn whole.
TEST_F(RenderTargetsTest, LayerCompositeIsHeldToWhatItsLayerHolds) {
  Resize(640, 480);
  struct Case {
    const char* what;
    int layer;          // 0 alpha, 1 additive
    float squareX;      // of a 40 x 40 square in the layer (logical pixels), below 0: none
    uint8_t blend;      // of the composite
    uint8_t effects, effectMode;
    bool beyond;        // the composite's pattern repeats the texture
    bool skip;
    int expect;  // 0 no scissor, 1 around the square, 2 empty, 3 the full width
  };
  const Case cases[] = {
      {"alpha layer", 0, 300, sbAlpha, 0, 0, false, true, 1},
      {"additive layer", 1, 300, sbAdd, 0, 0, false, true, 1},
      {"alpha layer, additive composite", 0, 300, sbAdd, 0, 0, false, true, 1},
      {"nothing in the layer", 0, -1, sbAlpha, 0, 0, false, true, 2},
      {"at the layer's edge: the reads wrap", 0, 2, sbAlpha, 0, 0, false, true, 3},
      {"multiply darkens with a cleared texel", 0, 300, sbMultiply, 0, 0, false, true, 0},
      {"additive layer in the alpha blend: its texels read alpha 1", 1, 300, sbAlpha, 0, 0, false, true, 0},
      {"effect stages on", 0, 300, sbAlpha, 1, 1, false, true, 0},
      {"pattern beyond the texture", 0, 300, sbAlpha, 0, 0, true, true, 0},
      {"switched off", 0, 300, sbAlpha, 0, 0, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sprites.clear();
    Make(c.effects, 0);
    ASSERT_EQ(mgr->TargetSide, 256);
    mgr->SkipIdleWork = c.skip;
    Markers(c.effects != 0);
    TBXTexture* t = Tex();
    if (c.squareX >= 0) {
      TSpriteEX* s = Spr(c.layer == 0 ? 60000 : 30000, t, sbAlpha, c.squareX, 200);
      s->SetScale(2.5f, 2.5f);
    }
    TBXTexture* layer = c.layer == 0 ? mgr->AlphaLayer : mgr->AdditiveLayer;
    TSpriteCreateInfo info;
    info.Device = bx.get();
    info.Width = 640;
    info.Height = 480;
    info.Priority = 19001;
    info.BlendMode = c.blend;
    sprites.push_back(std::make_unique<TSpriteEX>(info));
    TSpriteEX* composite = sprites.back().get();
    if (c.beyond) composite->AddPattern(layer, 0, 0, 512, 256);
    else composite->AddPattern(layer, 1, 1, 255, 127);
    composite->EffectMode = c.effectMode;
    composite->Visible = 1;
    mgr->Add(composite);
    Frame();
    std::vector<Rect> rects;
    int on = 0, off = 0;
    for (const NullCall& call : Null().calls) {
      if (call.name == "SetScissorRect")
        rects.push_back(Rect{int32_t(call.args[0]), int32_t(call.args[1]), int32_t(call.args[2]),
                             int32_t(call.args[3])});
      if (call.name == "SetRenderState" && call.args[0] == RS_SCISSORTESTENABLE) (call.args[1] ? on : off) += 1;
    }
    if (c.expect == 0) {
      EXPECT_TRUE(rects.empty());
      EXPECT_EQ(on, 0);
      continue;
    }
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(off, 1);  // switched off again after the draw
    const Rect r = rects[0];
    if (c.expect == 2) {
      EXPECT_TRUE(r.left >= r.right || r.top >= r.bottom) << r.left << " " << r.top << " " << r.right << " " << r.bottom;
      continue;
    }
    // The square covers (X, 200)-(X + 40, 240) on the screen, as the layer
    // shows it; the filter reaches a texel (2.5 pixels) further.
    const int x0 = int(c.squareX), x1 = int(c.squareX) + 40;
    if (c.expect == 3) {
      EXPECT_EQ(r.left, 0);
      EXPECT_EQ(r.right, 640);
    } else {
      EXPECT_LE(r.left, x0 - 3);
      EXPECT_GE(r.right, x1 + 3);
      EXPECT_GE(r.left, x0 - 20);
      EXPECT_LE(r.right, x1 + 20);
    }
    EXPECT_LE(r.top, 200 - 4);
    EXPECT_GE(r.bottom, 240 + 4);
    EXPECT_GE(r.top, 200 - 25);
    EXPECT_LE(r.bottom, 240 + 25);
  }
}

// ---------------------------------------------------------------------------
// Device changes

TEST_F(RenderTargetsTest, KeptSurfacesLetTheDeviceResetAndComeBack) {
  Make(1, 1);
  Markers(true);
  ASSERT_TRUE(bx->ResetDevice());  // fails while a default-pool surface is held
  for (TBXTexture* t : {mgr->ModulateCapture, mgr->BloomB, mgr->Backdrop, mgr->AlphaLayer})
    EXPECT_NE(t->Texture, nullptr);
  mgr->RequestScreenCapture();
  Frame();
  EXPECT_EQ(Only(Trace(), {"RT"}), "RT=alpha+C RT=add+C RT=bb RT=bloomB+C RT=bb RT=backdrop RT=bb");
  ASSERT_TRUE(bx->ResetDevice());
  // A new device of another size: the targets follow the back buffer.
  Resize(1280, 960);
  EXPECT_EQ(mgr->TargetSide, 512);
  EXPECT_EQ(mgr->AlphaLayer->Width, 512u);
  EXPECT_NE(mgr->BloomB->Texture, nullptr);
  // The world's release before a mode change lets go of everything.
  mgr->ReleaseRenderTargets();
  EXPECT_EQ(mgr->AlphaLayer, nullptr);
  EXPECT_EQ(mgr->Backdrop, nullptr);
  ASSERT_TRUE(bx->ResetDevice());
  mgr->CreateRenderTargets();
  EXPECT_NE(mgr->AlphaLayer, nullptr);
}

TEST_F(RenderTargetsTest, ManagerOutlivedByNothingWhenTheDeviceGoesFirst) {
  Make(1, 1);
  ASSERT_NE(mgr->AlphaLayer, nullptr);
  ASSERT_NE(mgr->AlphaLayer->Texture, nullptr);
  Markers(true);
  Frame();
  ASSERT_GT(mgr->DrawCalls, 0);
  bx.reset();  // the component goes first: the manager forgets it
  EXPECT_EQ(mgr->Device, nullptr);
  // Every device object went with the device, the manager's targets too.
  EXPECT_EQ(Null().liveDevices, 0);
  EXPECT_EQ(Null().liveResources, 0);
  for (TBXTexture* t : {mgr->ModulateCapture, mgr->DistortCapture, mgr->BloomA, mgr->BloomB, mgr->BackdropSource,
                        mgr->Backdrop, mgr->AlphaLayer, mgr->AdditiveLayer})
    if (t) {
      EXPECT_EQ(t->Texture, nullptr);
    }
  // Nothing it does afterwards reaches a device: no call is made.
  Null().calls.clear();
  mgr->CreateRenderTargets();
  mgr->SetEffects(1, 1);
  mgr->BuildVertices();
  mgr->Render();
  mgr->ReleaseRenderTargets();
  mgr.reset();
  EXPECT_TRUE(Null().calls.empty()) << Null().calls.front().name;
}

// ---------------------------------------------------------------------------
// Screenshot

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST_F(RenderTargetsTest, ScreenshotOfA16BitBackBuffer) {
  bx.reset();
  ResetNullControl();
  Null().desktop.Format = FMT_R5G6B5;
  bx = std::make_unique<TBrennox>(nullptr);
  bx->DebugOption = TBXDebugOptions();
  bx->Loaded();
  Resize(3, 2);
  ASSERT_EQ(bx->BackBufferFormat, FMT_R5G6B5);
  Make(0, 0);
  // Six pixels, each filled with a colour whose 5- and 6-bit fields are known.
  const uint32_t colours[6] = {0xFFFFFFFF, 0xFF000000, 0xFFF80000, 0xFF00FC00, 0xFF0000F8, 0xFF808080};
  for (int i = 0; i < 6; ++i) {
    Rect r{i % 3, i / 3, i % 3 + 1, i / 3 + 1};
    ASSERT_EQ(bx->Device->Clear(1, &r, CLEAR_TARGET, colours[i], 1.0f, 0), D3D_OK);
  }
  vlfix::TempDir dir{"vl-shot16"};
  const std::string file = dir.Path() + "/VL000000.BMP";
  mgr->RequestScreenshot(file);
  Frame();
  EXPECT_EQ(mgr->ScreenshotRequest, 0);
  const std::vector<uint8_t> b = ReadAll(file);
  ASSERT_EQ(b.size(), 54u + 2 * 12);  // rows of 9 bytes padded to 12
  EXPECT_EQ(b[28], 24);
  // Widened by v * 255 / (2^n - 1): 31 -> 255, 0x80 -> 16 (5 bits) -> 131,
  // 0x80 -> 32 (6 bits) -> 129. Bottom row first, blue-green-red.
  const uint8_t bottom[9] = {0, 255, 0, 255, 0, 0, 131, 129, 131};
  const uint8_t top[9] = {255, 255, 255, 0, 0, 0, 0, 0, 255};
  EXPECT_EQ(std::memcmp(b.data() + 54, bottom, 9), 0);
  EXPECT_EQ(std::memcmp(b.data() + 66, top, 9), 0);

  // A surface that cannot be locked saves nothing.
  const std::string second = dir.Path() + "/VL000001.BMP";
  mgr->RequestScreenshot(second);
  Null().failLock = 1;
  testing::internal::CaptureStderr();
  Frame();
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(std::filesystem::exists(second));
  EXPECT_EQ(mgr->ScreenshotRequest, 0);
}

}  // namespace
