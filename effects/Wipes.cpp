/*
 * Overlay effects that each run a scripted timeline from Move, keyed on Age or on their own
 * counter T, and end themselves with Kill. TDemoEraser builds a band as part 0 and sixteen strips
 * as parts 1..16 once in its constructor; TBossExpWind keeps those parts and swaps in a shorter
 * timeline. TBossShadow follows one part of another object through a TObjectRef, which goes null
 * when that object is gone. TWarp2D adds TWarp2DPart streaks while it runs and one TWarp2DCircle
 * when it bursts. Every class is registered with the object factory by name when the file's
 * statics are initialised.
 */
#include "effects/Wipes.h"

#include <algorithm>

#include "core/Fades.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SceneLoad.h"
#include "effects/EffectCommon.h"
#include "effects/Particles.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

// ---------------------------------------------------------------------------
// The wipes

TDemoEraser::TDemoEraser(TOBJList* Owner) : TOBJ(Owner) {
  Name = "TDemoEraser";
  Group = GroupOverlay;
  // The band starts with colour component 0 at zero, so it appears only as Move raises it.
  TJoint* band = AddBlankPart(0, 0, 0, 640, 480, 12000, sbAdd);
  TSpriteEX& b = *band->Sprite;
  b.AddPattern(TexStage1Bitmap6, 48, 0, 79, 128);
  b.SetColorComponent(0, 0);
  b.Y += 240;  // pivot: the middle of the left edge
  // Starts as a thin line; Move multiplies its height by 1.05 for ages 1..59, then by 0.95 for
  // ages 182..300.
  b.Scale(1.0f, 0.1f);
  for (int k = 0; k < 8; ++k) {
    // Fast strips, parts 1..8: eight 160 px strips at x = 0..1120, which covers 1280 px, twice the
    // screen width, so a strip wrapped by ScrollStrips joins the row seamlessly.
    TJoint* j = AddBlankPart(1 + k, 160 * k, 0, 160, 480, 52000, sbAlpha);
    j->Sprite->AddPattern(TexStage1Bitmap6, uint16_t(144 + 12 * k), 144, uint16_t(156 + 12 * k), 255);
    j->Sprite->Visible = 0;
  }
  for (int k = 0; k < 8; ++k) {
    // Slow strips, parts 9..16: eight 96 px strips covering 768 px, with the same wrapping scheme.
    TJoint* j = AddBlankPart(9 + k, 96 * k, 0, 96, 480, 52001, sbAlpha);
    j->Sprite->AddPattern(TexStage1Bitmap6, uint16_t(144 + 12 * k), 128, uint16_t(156 + 12 * k), 195);
    j->Sprite->Visible = 0;
  }
}

void TDemoEraser::ShowStrips(bool Visible) {
  for (int i = 1; i <= 16; ++i)
    if (TJoint* j = Parts[size_t(i)]) j->Sprite->Visible = Visible ? 1 : 0;
}

// Parts 1..8 are the fast strips, 9..16 the slow ones; any missing part is skipped.
void TDemoEraser::ScrollStrips() {
  for (int i = 1; i <= 16; ++i) {
    TJoint* j = Parts[size_t(i)];
    if (!j) continue;
    const bool fast = i <= 8;
    j->MoveBy(fast ? -64.0f : -16.0f, 0);
    // A strip whose left edge has passed its own width off screen jumps right by the row's total
    // width. For example, a fast strip at -128 moves to -192, which is below -160, so it jumps to
    // 1088 and stays hidden until it scrolls back to 640.
    if (j->Sprite->X < (fast ? -160.0f : -96.0f)) j->MoveBy(fast ? 1280.0f : 768.0f, 0);
    j->Sprite->Visible = j->Sprite->X <= 640.0f ? 1 : 0;
  }
}

void TDemoEraser::Move() {
  TSpriteEX& band = *Parts[0]->Sprite;
  // Timeline: age 0 sound; 1..59 the band swells and gains 4 per step (236 in all); 60 the box
  // control, sounds and quake; 61..180 the strips scroll; 181 they hide; 182..300 the band shrinks
  // and loses 2 per step (238 in all); after that the object is killed.
  if (Age == 0) {
    fx::PlaySound(Owner, 16, 8);
  } else if (Age <= 59) {
    band.Scale(1.0f, 1.05f);
    band.AddColorComponent(4, 0);
  } else if (Age == 60) {
    // With no owner list, the spawn, sounds and quake are skipped, but the timeline still runs.
    if (Owner) {
      Owner->Add(new TBoxContrl(Owner, 5));
      fx::PlaySound(Owner, 21, 10);
      fx::PlaySound(Owner, 13, 11);
      Quake(Owner, 4, 120);
    }
  } else if (Age <= 180) {
    ScrollStrips();
  } else if (Age == 181) {
    ShowStrips(false);
    if (Owner) Quake(Owner, 2, 30);
  } else if (Age <= 300) {
    band.Scale(1.0f, 0.95f);
    band.AddColorComponent(-2, 0);
  } else {
    Kill();
  }
  TOBJ::Move();
}

// Keeps the eraser's band and strips, but its own Move never animates the band, so the band stays
// at the thin, colourless state it was built in.
TBossExpWind::TBossExpWind(TOBJList* Owner) : TDemoEraser(Owner) { Name = "TBossExpWind"; }

void TBossExpWind::Move() {
  // Starts straight in the strip phase: age 0 spawns the box control and the quake, ages 1..120
  // scroll, 121 quakes again.
  if (Age == 0) {
    if (Owner) {
      Owner->Add(new TBoxContrl(Owner, 3));
      fx::PlaySound(Owner, 13, 11);
      Quake(Owner, 4, 120);
    }
  } else if (Age <= 120) {
    ScrollStrips();
  } else if (Age == 121) {
    if (Owner) Quake(Owner, 2, 30);
  } else if (Age <= 300) {
    // From age 122 on, every strip loses 4 per step. Part 1 stands in for all of them when the
    // object checks whether to kill itself.
    for (int i = 1; i <= 16; ++i)
      if (TJoint* j = Parts[size_t(i)]) j->Sprite->AddColorComponent(-4, 0);
    if (Parts[1]->Sprite->GetColorComponent(0) == 0) Kill();
  }
  TOBJ::Move();
}

// ---------------------------------------------------------------------------
// Cut-in and shadow

TBossDyingCutin::TBossDyingCutin(TOBJList* Owner, int32_t Duration_) : TOBJ(Owner) {
  Name = "TBossDyingCutin";
  Group = GroupOverlay;
  Duration = Duration_;
  X = 320;
  Y = 240;
  // The cut-in is centred at (320, 240), the middle of a 640×480 screen.
  TJoint* j = fx::AddPivotPart(*this, 0, 640, 640, 320, 320, 320, 240, 1, sbAlpha);
  j->Sprite->AddPattern(TexStageExtra, 0, 0, 511, 511);
}

void TBossDyingCutin::Move() {
  TOBJ::Move();
  // The age test runs after TOBJ::Move, so a Duration of 0 or less kills the cut-in on its first
  // step.
  if (Age >= Duration) Kill();
}

TBossShadow::TBossShadow(TOBJList* Owner, TOBJ* Target_, int32_t PartIndex, int32_t X_, int32_t Y_, int32_t Near_,
                         int32_t Far_)
    : TOBJ(Owner) {
  Name = "TBossShadow";
  Group = GroupOverlay;
  Target = Target_;
  TargetPart = PartIndex;
  X = X_;
  Y = Y_;
  Near = Near_;
  Far = Far_;
  // The part index is range-checked before Parts is read. OffsetX keeps the shadow's horizontal
  // distance from the part: X_ = 300 with the part at 280 gives 20, and Move adds that 20 back to
  // the part's X.
  TJoint* t = Target_ && PartIndex >= 0 && PartIndex < MaxObjectParts ? Target_->Parts[size_t(PartIndex)] : nullptr;
  OffsetX = t ? RoundToInt(float(X_) - t->Sprite->X) : 0;
  TJoint* j = fx::AddPivotPart(*this, 0, 576, 160, 256, 80, float(X_), float(Y_), 18000, sbAlpha);
  j->Sprite->AddPattern(TexStageBoss, 256, 320, 511, 399);
  j->Sprite->SetColorComponent(0, 0);
}

void TBossShadow::Move() {
  TOBJ::Move();
  TOBJ* o = Target.Get();
  TJoint* t = o && TargetPart >= 0 && TargetPart < MaxObjectParts ? o->Parts[size_t(TargetPart)] : nullptr;
  if (!t) return;  // the boss went away first: the shadow stays until it is killed
  X = RoundToInt(float(OffsetX) + t->Sprite->X);
  Parts[0]->MoveTo(float(X), float(Y));
  // h is at least Near. The darkness is a linear ramp from Near to Far: with Near 100, Far 300 and
  // the part at Y 200, it is 100/200 × 255 = 127.5, rounded by RoundToInt. Any Y past Far gives
  // 255.
  const int32_t h = std::max(RoundToInt(t->Sprite->Y), Near);
  int32_t alpha;
  // When Far is below Near, min picks Far and the ratio is 1, so the shadow is always at 255.
  if (Far == Near) {
    // No band to darken across: the shadow is either off or full.
    alpha = h <= Near ? 0 : 255;
  } else {
    alpha = RoundToInt(double(std::min(h, Far) - Near) / double(Far - Near) * 255.0);
  }
  Parts[0]->Sprite->SetColorComponent(fx::LowByte(std::clamp(alpha, 0, 255)), 0);
}

// ---------------------------------------------------------------------------
// The warp

TWarp2D::TWarp2D(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Mode_) : TOBJ(Owner) {
  Name = "TWarp2D";
  Group = GroupOverlay;
  X = X_;
  Y = Y_;
  Mode = Mode_;
  // Part 0 is the 160 px disc; parts 1 and 2 are the rings, each started at a random angle. All
  // three begin at colour 0.
  TJoint* d = fx::AddPivotPart(*this, 0, 160, 160, 80, 80, float(X_), float(Y_), 6000, sbAdd);
  d->Sprite->AddPattern(TexStageWarp, 1, 1, 128, 128);
  d->Sprite->SetColorComponent(0, 0);
  for (int i = 1; i <= 2; ++i) {
    TJoint* j = fx::AddPivotPart(*this, i, 128, 128, 64, 64, float(X_), float(Y_), 6000, sbAdd);
    j->Sprite->AddPattern(TexStageWarp, 129, 1, 256, 128);
    j->Sprite->SetColorComponent(0, 0);
    j->SetAngle(Random(4096));
  }
  fx::PlaySoundScaled(Owner, 54, 8, 150);
}

void TWarp2D::SpawnSpark() {
  if (!Owner) return;
  const int32_t d = Random(4095);
  // The radius shrinks as T grows: T = 0 gives 240 px, T = 120 gives 120 px. d serves as both the
  // placement angle and the spark's direction argument.
  const float r = float(240 - T);
  Owner->Add(new TParticle2(Owner, X + RoundToInt(r * fx::Cos(d)), Y + RoundToInt(r * fx::Sin(d)), 4, d, -2, 50));
}

void TWarp2D::Turn(int First) {
  for (int i = First; i <= 2; ++i) {
    TJoint* j = Parts[size_t(i)];
    if (!j) continue;
    // Resetting the scale each step makes the squash follow G exactly instead of compounding: 0.7
    // wide and G tall, with ring 1 turning +16 and ring 2 turning −8 per step.
    j->SetScale(1, 1);
    j->Rotate(i == 1 ? 16 : -8);
    j->Scale(0.7f, G);
  }
}

void TWarp2D::AddAlpha(int First, int32_t Delta) {
  for (int i = First; i <= 2; ++i)
    if (TJoint* j = Parts[size_t(i)]) j->Sprite->AddColorComponent(Delta, 0);
}

void TWarp2D::Burst() {
  if (!Owner) return;
  Owner->Add(new TWarp2DCircle(Owner, X, Y));
  Owner->Add(new TBoxContrl(Owner, 5));
  fx::PlaySoundScaled(Owner, 53, 8, 150);
}

void TWarp2D::Move() {
  TOBJ::Move();
  if (Phase == 0) {
    Turn(0);
    AddAlpha(0, 4);
    // The disc and rings stretch by 0.02 per step. Mode 0 bursts when T reaches 121, after 122
    // increments, so G is then 3.44.
    G += 0.02f;
    SpawnSpark();
    // Streaks start only after T passes 60. Mode 1 streaks get angle 2048, Mode 0 streaks angle 0.
    if (T > 60 && Owner) {
      const int32_t y = Y + Random(128) - 64;
      const float length = 0.5f + float(Random(10)) * 0.1f;
      Owner->Add(new TWarp2DPart(Owner, X, y, length, int16_t(Mode == 1 ? 2048 : 0)));
    }
    if (Mode == 0) {
      if (T > 120) {
        Burst();
        Phase = 1;
        // T is set to -1 because the T += 1 at the end of Move makes the next phase begin at T =
        // 0.
        T = -1;
      }
    } else if (Owner && Owner->StageCleared) {
      // Beaten before the warp opened: it fades without its burst.
      Phase = 1;
      T = -1;
    } else if (T > 180) {
      Burst();
      Phase = 1;
      T = -1;
    }
  } else if (Mode == 0 && Phase == 1) {
    Turn(1);
    if (Owner) {
      const int32_t y = Y + Random(160) - 80;
      const float length = 1.0f + float(Random(20)) * 0.1f;
      Owner->Add(new TWarp2DPart(Owner, X, y, length, 0));
    }
    if (T > 120) {
      Phase = 2;
      T = -1;
    }
  } else {
    // The final fade: every part loses 8 per step, and the object is killed once T passes 120.
    Turn(0);
    AddAlpha(0, -8);
    if (T > 120) Kill();
  }
  T += 1;
}

TWarp2DPart::TWarp2DPart(TOBJList* Owner, int32_t X_, int32_t Y_, float Length, int16_t Angle) : TOBJ(Owner) {
  Name = "TWarp2DPart";
  Group = GroupOverlay;
  X = X_;
  Y = Y_;
  TJoint* j = fx::AddPivotPart(*this, 0, 128, 80, 0, 40, float(X_), float(Y_), 6500, sbAdd);
  TSpriteEX& s = *j->Sprite;
  s.AddPattern(TexStageWarp, 129, 129, 256, 208);
  s.SetScale(Length, 1);
  s.SetColorComponent(160, 0);
  j->SetAngle(Angle);
}

void TWarp2DPart::Move() {
  TOBJ::Move();
  TSpriteEX& s = *Parts[0]->Sprite;
  s.Scale(1.1f, 0.98f);
  // Starting at 160 and losing 8 per step, the streak reaches 0 and is killed on its 20th Move.
  s.AddColorComponent(-8, 0);
  if (s.GetColorComponent(0) == 0) Kill();
}

TWarp2DCircle::TWarp2DCircle(TOBJList* Owner, int32_t X_, int32_t Y_) : TOBJ(Owner) {
  Name = "TWarp2DCircle";
  Group = GroupOverlay;
  X = X_;
  Y = Y_;
  for (int i = 0; i < 2; ++i) {
    TJoint* j = fx::AddPivotPart(*this, i, 128, 128, 64, 64, float(X_), float(Y_), 6000, sbAdd);
    j->Sprite->AddPattern(TexStageWarp, 1, 129, 128, 256);
  }
}

void TWarp2DCircle::Move() {
  TOBJ::Move();
  for (int i = 0; i < 2; ++i) {
    TSpriteEX& s = *Parts[size_t(i)]->Sprite;
    s.Scale(1.1f, 1.1f);
    s.AddColorComponent(-4, 0);
    s.Rotate(i == 0 ? 64 : -64);
    // Both rings fade at the same rate, so they reach 0 on the same step.
    if (s.GetColorComponent(0) == 0) Kill();
  }
}

namespace {
// Each registration lists the constructor's arguments after the owner list, so the factory can
// build the object from its name.
const bool kRegistered =
    RegisterObjectClass<TDemoEraser>("TDemoEraser") && RegisterObjectClass<TBossExpWind>("TBossExpWind") &&
    RegisterObjectClass<TBossDyingCutin, int32_t>("TBossDyingCutin") &&
    RegisterObjectClass<TBossShadow, TOBJ*, int32_t, int32_t, int32_t, int32_t, int32_t>("TBossShadow") &&
    RegisterObjectClass<TWarp2D, int32_t, int32_t, int32_t>("TWarp2D") &&
    RegisterObjectClass<TWarp2DPart, int32_t, int32_t, float, int16_t>("TWarp2DPart") &&
    RegisterObjectClass<TWarp2DCircle, int32_t, int32_t>("TWarp2DCircle");
}  // namespace
