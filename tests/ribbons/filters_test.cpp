// The full-screen filter layers: what each shows, how they come back after
// display-mode changes, and the glass-cube backdrop's fade.
#include <gtest/gtest.h>

#include "effects/Filters.h"
#include "engine/graphics/QMScene.h"
#include "RibbonsWorld.h"

namespace {

// Fixture that adds a check that a filter part covers the screen with its target texture.
class Filters : public RibbonsWorld {
 protected:
  // Part i shows the whole of Texture less a one-pixel border.
  static void ExpectShows(const TOBJ* o, int Part, const TBXTexture* Texture) {
    SCOPED_TRACE(o->Name + " part " + std::to_string(Part));
    const TJoint* j = o->Parts[size_t(Part)];
    ASSERT_NE(j, nullptr);
    const TSpriteEX& s = *j->Sprite;
    ASSERT_NE(Texture, nullptr);
    // An ASSERT failure here returns only from this helper; the calling test goes on.
    ASSERT_EQ(s.FirstTexture(), Texture);
    EXPECT_EQ(s.Visible, 1);
    // Texture coordinates are inset by one texel. For a 512-wide target, tu runs from 1/512 at
    // vertex 0 to 511/512 at vertex 5.
    const float w = float(Texture->Width), h = float(Texture->Height);
    EXPECT_FLOAT_EQ(s.Vertices[0].tu, 1 / w);
    EXPECT_FLOAT_EQ(s.Vertices[0].tv, 1 / h);
    EXPECT_FLOAT_EQ(s.Vertices[5].tu, (w - 1) / w);
    EXPECT_FLOAT_EQ(s.Vertices[5].tv, (h - 1) / h);
    // 640 x 480 from the screen's corner.
    EXPECT_FLOAT_EQ(s.Vertices[0].x, 0);
    EXPECT_FLOAT_EQ(s.Vertices[0].y, 0);
    EXPECT_FLOAT_EQ(s.Vertices[5].x, 640);
    EXPECT_FLOAT_EQ(s.Vertices[5].y, 480);
  }
};

TEST_F(Filters, EachLayerShowsItsTargetAtItsPrioritiesAndBlend) {
  ASSERT_NE(world->TextureAlphaLayer(), nullptr);
  ASSERT_NE(world->TextureAdditiveLayer(), nullptr);
  ASSERT_NE(world->TextureSceneLayer(), nullptr);
  // The layers are half as high as they are wide: the border is taken from
  // each target's own size.
  EXPECT_NE(world->TextureAlphaLayer()->Width, world->TextureAlphaLayer()->Height);
  TOBJ* alpha = SpawnObject(*world, "TAlphaEffectFilter");
  TOBJ* add = SpawnObject(*world, "TAddEffectFilter");
  TOBJ* rain = SpawnObject(*world, "TRainFilter");
  ASSERT_TRUE(alpha && add && rain);
  // The additive filter is expected to carry the alpha filter's Name, so counting by name does not
  // tell them apart.
  EXPECT_EQ(add->Name, "TAlphaEffectFilter");
  for (TOBJ* o : {alpha, add, rain}) EXPECT_EQ(o->Group, GroupScreen);
  EXPECT_EQ(alpha->PartCount, 2);
  ExpectShows(alpha, 0, world->TextureAlphaLayer());
  ExpectShows(alpha, 1, world->TextureAlphaLayer());
  ExpectShows(add, 0, world->TextureAdditiveLayer());
  ExpectShows(rain, 0, world->TextureSceneLayer());
  EXPECT_EQ(alpha->Parts[0]->Sprite->Priority, 19001);
  EXPECT_EQ(alpha->Parts[1]->Sprite->Priority, 19002);
  EXPECT_EQ(alpha->Parts[0]->Sprite->BlendMode, sbAlpha);
  EXPECT_EQ(add->Parts[0]->Sprite->Priority, 12000);
  EXPECT_EQ(add->Parts[0]->Sprite->BlendMode, sbAdd);
  const TSpriteEX& r = *rain->Parts[0]->Sprite;
  EXPECT_EQ(r.Priority, 249);
  EXPECT_EQ(r.EffectMode, 1);
  EXPECT_FLOAT_EQ(r.EffectZoom, 0.8f);
  EXPECT_FLOAT_EQ(r.EffectAmount, 4.0f);
  EXPECT_EQ(r.BumpTexture, world->TextureSceneLayer());
}

TEST_F(Filters, ThirtyDisplayModeChangesKeepThePartCountAndShowTheNewTargets) {
  TOBJ* alpha = SpawnObject(*world, "TAlphaEffectFilter");
  TOBJ* add = SpawnObject(*world, "TAddEffectFilter");
  TOBJ* rain = SpawnObject(*world, "TRainFilter");
  auto* glass = static_cast<TGlassCubeFilter*>(SpawnObject(*world, "TGlassCubeFilter", {0}));
  ASSERT_TRUE(alpha && add && rain && glass);
  // Ten steps give the backdrop a nonzero alpha, so the reset after each device change can be
  // observed.
  for (int i = 0; i < 10; ++i) glass->Move();
  for (int change = 0; change < 30; ++change) {
    SCOPED_TRACE(change);
    // Targets are released, the back-buffer size is changed, and then the targets are restored, in
    // that order.
    world->ReleaseDevice();
    // A different back-buffer size every other change: targets of a new side.
    brennox->BackBufferWidth = change % 2 ? 640 : 1280;
    brennox->BackBufferHeight = change % 2 ? 480 : 960;
    world->RestoreDevice();
    ASSERT_EQ(alpha->PartCount, 2);
    ASSERT_EQ(add->PartCount, 1);
    ASSERT_EQ(rain->PartCount, 1);
    ASSERT_EQ(glass->PartCount, 1);
    ExpectShows(alpha, 0, world->TextureAlphaLayer());
    ExpectShows(alpha, 1, world->TextureAlphaLayer());
    ExpectShows(add, 0, world->TextureAdditiveLayer());
    ExpectShows(rain, 0, world->TextureSceneLayer());
    ExpectShows(glass, 0, world->TextureSceneLayer());
    EXPECT_EQ(rain->Parts[0]->Sprite->BumpTexture, world->TextureSceneLayer());
    // The backdrop starts its fade again.
    EXPECT_EQ(Alpha(glass), 0);
    EXPECT_FLOAT_EQ(glass->Parts[0]->Sprite->EffectZoom, 1.0f);
  }
  // After thirty restores, each layer still draws exactly one sprite at its priority, so no
  // duplicate parts have piled up.
  EXPECT_EQ(Drawn(19001).size(), 1u);
  EXPECT_EQ(Drawn(12000).size(), 1u);
}

TEST_F(Filters, ALayerWithoutItsTargetStaysHiddenUntilTheTargetComesBack) {
  world->ReleaseDevice();
  ASSERT_EQ(world->TextureSceneLayer(), nullptr);
  ASSERT_EQ(world->TextureAlphaLayer(), nullptr);
  TOBJ* rain = SpawnObject(*world, "TRainFilter");
  TOBJ* alpha = SpawnObject(*world, "TAlphaEffectFilter");
  ASSERT_TRUE(rain && alpha);
  // Filters made while their targets are released are hidden and draw nothing, and they become
  // visible once the device is restored.
  EXPECT_EQ(rain->Parts[0]->Sprite->Visible, 0);
  EXPECT_EQ(alpha->Parts[1]->Sprite->Visible, 0);
  EXPECT_TRUE(Drawn(249).empty());
  world->RestoreDevice();
  ExpectShows(rain, 0, world->TextureSceneLayer());
  ExpectShows(alpha, 1, world->TextureAlphaLayer());
}

TEST_F(Filters, GlassBackdropFadesInWhileItsDistortionGrowsAndOutWhenClosed) {
  auto* glass = Make<TGlassCubeFilter>(0);
  const TSpriteEX& s = *glass->Parts[0]->Sprite;
  EXPECT_EQ(s.Priority, 15000);
  EXPECT_EQ(Alpha(glass), 0);
  for (int i = 1; i <= 43; ++i) {
    glass->Move();
    // Alpha rises by 6 a step and is capped at 255. Step 42 gives 252, and step 43 gives 258,
    // which is clamped to 255.
    ASSERT_EQ(Alpha(glass), std::min(255, 6 * i)) << i;
  }
  for (int i = 0; i < 40; ++i) glass->Move();
  // After 40 more steps the zoom has reached 2.0 from above or at it, and the amount is near 1.3.
  EXPECT_NEAR(s.EffectZoom, 2.0f, 0.051f);
  EXPECT_GE(s.EffectZoom, 2.0f);
  EXPECT_NEAR(s.EffectAmount, 1.3f, 0.051f);
  glass->Close();
  int steps = 0;
  while (!glass->Dead && steps < 100) {
    glass->Move();
    ++steps;
  }
  // Alpha falls by 4 a step from 255. After 63 steps it is 3, so the 64th step reaches 0 and kills
  // the backdrop.
  EXPECT_EQ(steps, 64);  // 255 in steps of 4
  EXPECT_NEAR(s.EffectZoom, 1.0f, 0.051f);
  EXPECT_LE(s.EffectAmount, 0.001f);
}

TEST_F(Filters, GlassBackdropClosedAtOnceDiesInItsFirstClosingStep) {
  auto* glass = Make<TGlassCubeFilter>(1);
  glass->Close();
  EXPECT_TRUE(glass->Closing);
  glass->Move();
  // A backdrop closed while its alpha is still 0 is killed by its first step.
  EXPECT_TRUE(glass->Dead);
  EXPECT_EQ(Alpha(glass), 0);
}

// The cube rings are asked to close with the backdrop.
class CubeMakerProbe : public TOBJ, public TGlassCubeMakerLink {
 public:
  // The probe takes the maker's Name so that Count finds it. It records the Mode it was built with
  // and whether StartClosing was called.
  CubeMakerProbe(TOBJList* Owner, int32_t Mode_) : TOBJ(Owner), Mode(Mode_) { Name = "TGlassCubeMaker"; }
  void StartClosing() override { Closing = true; }
  int32_t Mode;
  bool Closing = false;
};

TEST_F(Filters, GlassBackdropMakesItsCubeRingsAndClosesThem) {
  // The registered maker class is saved and swapped for the probe, then restored before any
  // assertion. A failing ASSERT therefore cannot leave the probe registered for later tests.
  const TObjectClass real = FindObjectClass("TGlassCubeMaker");
  RegisterObjectClass<CubeMakerProbe, int32_t>("TGlassCubeMaker");
  auto* glass = Make<TGlassCubeFilter>(1);
  // dynamic_cast gives null if the backdrop's maker is not the probe.
  auto* maker = dynamic_cast<CubeMakerProbe*>(glass->CubeMaker.Get());
  // The real rings come back for the tests after this one.
  if (real) RegisterObjectClass("TGlassCubeMaker", real);
  else UnregisterObjectClass("TGlassCubeMaker");
  ASSERT_NE(maker, nullptr);
  EXPECT_EQ(maker->Mode, 1);
  EXPECT_EQ(Count("TGlassCubeMaker"), 1);
  glass->Close();
  // Closing the backdrop forwards to StartClosing on its maker.
  EXPECT_TRUE(maker->Closing);
}

}  // namespace
