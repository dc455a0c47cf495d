/*
 * Beam-like set pieces of the battleship stages and their makers. TBattleShipBeam draws a fan of
 * scrolling ribbon strands whose flares flicker in turn. TStraightBeam grows one ribbon over a
 * window of the stage distance. TStraightBeamControl owns eight straight beams, reparents their
 * ribbons under its own root and arms one per interval in turn. THomingLaserGen launches pairs of
 * TButtleShipHomingLaser objects and lends each one a ribbon by index; a laser steers to a
 * randomised aim, trails the ribbon through a ring of points and leaves a TBattleShipExplosion
 * glow at the aim.
 */
#include "effects/SetPieceBeams.h"

#include <algorithm>

#include "core/Main.h"
#include "effects/EffectCommon.h"
#include "effects/Ribbon3D.h"
#include "effects/SetPieceKit.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/QMScene.h"

using setpiece::Distance;
using setpiece::Scene;

// ---------------------------------------------------------------------------
// TBattleShipBeam

namespace {

// One strand layout per variant: line count, ribbon width, segments per line, texture band,
// initial u stagger and the flare band that Draw uses.
struct TBeamVariant {
  int32_t Lines;
  float Width;
  int32_t Segments;
  TQMUVRect UV;
  float UStep;  // initial u scroll of line i: UStep * i
  TQMUVRect FlareUV;
};

constexpr TQMUVRect kUpperBand{0.0f, 0.0f, 2.0f, 0.25f};
constexpr TQMUVRect kUpperFlare{1.0f / 256.0f, 1.0f / 256.0f, 0.5f, 0.25f};
// Indexed by Type - 512; variant 3 is variant 0 on the lower texture band.
constexpr TBeamVariant kBeamVariants[4] = {
    {6, 1.0f, 20, kUpperBand, 0.16f, kUpperFlare},
    {3, 1.0f, 20, kUpperBand, 0.3f, kUpperFlare},
    {2, 0.6f, 10, kUpperBand, 0.4f, kUpperFlare},
    {6, 1.0f, 20, {0.0f, 0.25f, 2.0f, 0.5f}, 0.16f, {1.0f / 256.0f, 0.2539f, 0.5f, 0.5f}},
};
// Turns about z of lines 1 to 5 of variants 0 and 3: the strands fan out.
constexpr int32_t kFanTurns[5] = {2048, -512, 2560, 512, 1536};
// Variant 3 rests in episode 3 until this distance.
constexpr int32_t kLateBeamDistance = 14820;

}  // namespace

TBattleShipBeam::TBattleShipBeam(TOBJList* Owner, TBXTexture* Texture_, float UScroll_, float Spacing_,
                                 int32_t Variant_)
    : TSetPiece(Owner), UScroll(UScroll_), Spacing(Spacing_), Variant(std::clamp(Variant_, 0, 3)), Texture(Texture_) {
  Name = "TBattleShipBeam";
  Group = GroupOverlay;
  TSceneManager* sm = Scene(Owner);
  FRoot.reset(setpiece::NewNode(sm));
  const TBeamVariant& v = kBeamVariants[Variant];
  // Flicker halves from line to line (1, 0.5, 0.25, ...), so the flicker cycles in Move start out
  // of step.
  float flicker = 1.0f;
  for (int32_t i = 0; i < v.Lines; ++i) {
    auto line = std::make_unique<TPolyLine>(sm, FRoot.get(), v.Segments, v.Width, Texture, v.UV, rmAdditive);
    // Line i starts scrolled by UStep * i, so the strands do not show the same part of the texture
    // at once.
    line->Object->ScrollUV(v.UStep * float(i), 0.0f);
    if ((Variant == 0 || Variant == 3) && i >= 1) line->Object->Rotate(0, 0, kFanTurns[i - 1]);
    if (Variant == 1) line->Object->Rotate(0, -1024, 1024);
    if (Variant == 2) setpiece::SetLocalPosition(line->Object.get(), MakeVector3(i == 0 ? 2.0f : -2.0f, 0, 0.3f));
    Lines.push_back(std::move(line));
    Flicker.push_back(flicker);
    flicker /= 2;
  }
  // Variant 2 starts with curve 2, the others with 1; SetParams lays the lines out again with the
  // entry's values.
  Layout(Variant == 2 ? 2.0f : 1.0f, 1.0f);
}

TBattleShipBeam::~TBattleShipBeam() = default;

void TBattleShipBeam::Layout(float Curve, float Amplitude) {
  for (size_t i = 0; i < Lines.size(); ++i) {
    TPolyLine& line = *Lines[i];
    const int32_t n = line.SegmentCount;
    // Point j of n sits at z = Curve * j * j and, outside variant 2, at x = 20 * Amplitude * Sin(j
    // * step); with 20 segments the step is 51, so the last point uses 1020.
    const int32_t step = 1024 / n;
    for (int32_t j = 0; j <= n; ++j) {
      const float bend = Variant == 2 ? 0.0f : 20.0f * Amplitude * fx::Sin(j * step);
      line.SetPoint(j, MakeVector3(bend, 0, Curve * float(j * j)));
    }
    // The other variants space their lines back along z by Spacing; variant 2 keeps the x
    // placement the constructor gave it.
    if (Variant != 2) setpiece::SetLocalPosition(line.Object.get(), MakeVector3(0, 0, -Spacing * float(i)));
  }
}

void TBattleShipBeam::SetParams(std::span<const float> P) {
  // p0 is an absolute u phase, and only its change from the last applied phase is scrolled,
  // rounded to 1/10000: UPhase 0 and p0 0.25 scroll once by 0.25. p1 is the scroll per step, p2
  // and p3 the curve and amplitude, p4 the spacing.
  const float phase = ParamAt(P, 0);
  const int32_t d = RoundToInt((double(phase) - double(UPhase)) * 10000.0);
  if (d != 0)
    for (auto& line : Lines) line->Object->ScrollUV(float(d) / 10000.0f, 0.0f);
  UScroll = ParamAt(P, 1);
  UPhase = phase;
  Spacing = ParamAt(P, 4);
  Layout(ParamAt(P, 2), ParamAt(P, 3));
}

bool TBattleShipBeam::Resting() const {
  // Move and Draw both skip a resting beam: one whose root is hidden, or variant 3 on stage 2
  // before kLateBeamDistance.
  if (IsHidden(FRoot.get())) return true;
  return Variant == 3 && Owner && Owner->Stage == 2 && Distance(Owner) < kLateBeamDistance;
}

void TBattleShipBeam::Move() {
  TOBJ::Move();
  if (Resting()) return;
  for (size_t i = 0; i < Lines.size(); ++i) {
    // Each flicker decays by 0.9 a step and restarts at 1 once below 0.05, 29 steps after starting
    // from 1. The flare shows while it is above 0.5, which covers the first seven values of each
    // cycle.
    Flicker[i] *= 0.9f;
    if (Flicker[i] < 0.05f) Flicker[i] = 1.0f;
    Lines[i]->Object->ScrollUV(UScroll, 0.0f);
  }
}

int TBattleShipBeam::Draw() {
  if (Resting()) return 0;
  const TQMUVRect& uv = kBeamVariants[Variant].FlareUV;
  for (size_t i = 0; i < Lines.size(); ++i) {
    TPolyLine& line = *Lines[i];
    const float f = Flicker[i];
    // A flare is drawn only for a strong flicker, and only when the strand has a frame to read its
    // rotation from.
    if (f > 0.5f && line.Object->Frame) {
      // The flare sits at the strand's foot, a little off its axis.
      const TVector3 origin = setpiece::WorldPosition(line.Object.get());
      // The offset (1.5, 0, 0.5) is turned by the strand's world rotation, and the flare is kept
      // at the foot's height; its size follows the flicker, 20 by 10 at full.
      const TVector3 q =
          Vec3Add(origin, TransformNormal(MakeVector3(1.5f, 0, 0.5f), line.Object->Frame->GetWorldRotation()));
      setpiece::QueueGlow(Owner, MakeVector3(q.X, origin.Y, q.Z), 20.0f * f, 10.0f * f, uv, 255, Texture);
    }
    // The ribbon is rebuilt on every draw, with or without a flare.
    line.Update();
  }
  return 1;
}

// ---------------------------------------------------------------------------
// TStraightBeam

TStraightBeam::TStraightBeam(TOBJList* Owner, TBXTexture* Texture, int32_t UVVariant, int32_t Start_, float Speed_,
                             int32_t Duration_)
    : TSetPiece(Owner) {
  Name = "TStraightBeam";
  Group = GroupOverlay;
  TSceneManager* sm = Scene(Owner);
  FRoot.reset(setpiece::NewNode(sm));
  // UVVariant 1 takes the lower texture band; any other value takes the upper one.
  const TQMUVRect uv = UVVariant == 1 ? TQMUVRect{0.0f, 0.25f, 0.5f, 0.5f} : TQMUVRect{0.0f, 0.0f, 0.5f, 0.25f};
  // A one-segment ribbon from the origin to x 5, until Move stretches it.
  Ribbon = std::make_unique<TPolyLine>(sm, FRoot.get(), 1, 1.0f, Texture, uv, rmAdditive);
  Ribbon->SetPoint(0, MakeVector3(0, 0, 0));
  Ribbon->SetPoint(1, MakeVector3(5, 0, 0));
  setpiece::SetLocalPosition(Ribbon->Object.get(), MakeVector3(0, 0, 0));
  // Nothing shows before the first step has looked at the distance.
  SetHidden(FRoot.get(), true);
  SetHidden(Ribbon->Object.get(), true);
  Arm(Start_, Speed_, Duration_);
}

TStraightBeam::~TStraightBeam() = default;

// Only stores the window; Move works out visibility and length from it each step, so arming again
// restarts the beam.
void TStraightBeam::Arm(int32_t Start_, float Speed_, int32_t Duration_) {
  Start = Start_;
  Speed = Speed_;
  Duration = Duration_;
}

void TStraightBeam::SetParams(std::span<const float> P) {
  Arm(RoundToInt(ParamAt(P, 0)), ParamAt(P, 1), RoundToInt(ParamAt(P, 2)));
}

void TStraightBeam::Move() {
  TOBJ::Move();
  // Computed in 64 bits so the distance minus Start cannot overflow. The beam shows while 0 <= d <
  // Duration, so a Duration of 0 or less never shows it.
  const int64_t d = int64_t(Distance(Owner)) - Start;
  const bool on = d >= 0 && d < Duration;
  SetHidden(FRoot.get(), !on);
  // The ribbon may hang under a control's root rather than this beam's:
  // it is shown and hidden with the beam itself.
  SetHidden(Ribbon->Object.get(), !on);
  if (!on) return;
  // The length grows with the distance since Start: d 50, Speed 2 and ScaleX 1 give 50 / 5 * 2 =
  // 20. The root's ScaleY sets the width.
  const double length = double(FRoot->ScaleX) * (double(d) / 5.0 * double(Speed));
  Ribbon->SetPoint(1, MakeVector3(float(length), 0, 0));
  Ribbon->SetWidth(FRoot->ScaleY);
}

int TStraightBeam::Draw() {
  // The ribbons of hidden beams are not rebuilt.
  if (!IsHidden(FRoot.get())) Ribbon->Update();
  return 1;
}

// ---------------------------------------------------------------------------
// TStraightBeamControl

TStraightBeamControl::TStraightBeamControl(TOBJList* Owner, TBXTexture* Texture, int32_t UVVariant)
    : TSetPiece(Owner) {
  Name = "TStraightBeamControl";
  Group = GroupOverlay;
  FRoot.reset(setpiece::NewNode(Scene(Owner)));
  // Each beam is made with the control's defaults, before SetParams, and added to the world; its
  // ribbon is moved under this control's root so it follows the control's placement.
  for (auto& ref : Beams) {
    auto* beam = new TStraightBeam(Owner, Texture, UVVariant, Start, Speed, Duration);
    if (Owner) Owner->Add(beam);
    ref = beam;
    if (TQMFrame* f = beam->Ribbon->Object->Frame) f->SetParent(FRoot->Frame);
  }
}

TStraightBeamControl::~TStraightBeamControl() = default;

void TStraightBeamControl::SetParams(std::span<const float> P) {
  // p0 is the start, p1 the end, p2 the speed, p3 the duration, p4 and p5 the jitter and p6 the
  // interval; the first shot is due at Start.
  Start = RoundToInt(ParamAt(P, 0));
  End = RoundToInt(ParamAt(P, 1));
  Speed = ParamAt(P, 2);
  Duration = RoundToInt(ParamAt(P, 3));
  JitterX = ParamAt(P, 4);
  JitterY = ParamAt(P, 5);
  Interval = RoundToInt(ParamAt(P, 6));
  NextShot = Start;
  // The root's scale as it is now (the manager scales the control only
  // after this call).
  for (auto& ref : Beams)
    if (TStraightBeam* b = ref.Get()) b->FRoot->SetScale(FRoot->ScaleX, FRoot->ScaleY, FRoot->ScaleY);
}

void TStraightBeamControl::Move() {
  TOBJ::Move();
  const int32_t distance = Distance(Owner);
  if (distance < Start) {
    SetHidden(FRoot.get(), true);
  } else {
    SetHidden(FRoot.get(), false);
    // At most one beam is armed per step. It is armed at NextShot rather than at the current
    // distance, so its length counts from the scheduled time.
    if (distance >= NextShot) {
      const TVector3 at = setpiece::WorldPosition(FRoot.get());
      // The jitter is centred on the control: JitterX 2 gives Random(200) - 100, in hundredths.
      const float dx = (float(Random(RoundToInt(JitterX * 100.0f))) - JitterX * 50.0f) / 100.0f;
      const float dy = (float(Random(RoundToInt(JitterY * 100.0f))) - JitterY * 50.0f) / 100.0f;
      if (TStraightBeam* b = Beams[size_t(NextBeam)].Get()) {
        b->Arm(NextShot, Speed, Duration);
        b->Ribbon->Object->SetPosition(at.X + dx, at.Y + dy, at.Z);
      }
      // The next shot comes Interval plus up to 30% more later: Interval 50 adds 50 + Random(15).
      NextShot = WrapAdd(NextShot, WrapAdd(Interval, Random(RoundToInt(double(Interval) * 0.3))));
      // Round-robin over the eight beams, so the oldest is armed again.
      NextBeam = (NextBeam + 1) % 8;
    }
  }
  // From End on, the root is hidden, and with it the ribbons that hang under it.
  if (distance >= End) SetHidden(FRoot.get(), true);
}

void TStraightBeamControl::Teardown() {
  // Each live beam is killed; beams already freed are skipped through their references.
  for (auto& ref : Beams) {
    TStraightBeam* b = ref.Get();
    if (!b) continue;
    b->Kill();
    // Back under the beam's own root, so each ribbon goes with its beam.
    if (TQMFrame* f = b->Ribbon->Object->Frame) f->SetParent(b->FRoot->Frame);
  }
}

// ---------------------------------------------------------------------------
// THomingLaserGen

THomingLaserGen::THomingLaserGen(TOBJList* Owner, TBXTexture* Texture_, float P0, float P1, float P2, float P3,
                                 float P4, float P5, float P6, float P7)
    : TSetPiece(Owner), Texture(Texture_) {
  Name = "THomingLaserGen";
  Group = GroupOverlay;
  // The constructor arguments go through SetParams, so both paths read the parameters in the same
  // order.
  const float p[8] = {P0, P1, P2, P3, P4, P5, P6, P7};
  SetParams(p);
  TSceneManager* sm = Scene(Owner);
  FRoot.reset(setpiece::NewNode(sm));
  // The ribbons have no parent and stay hidden until a laser borrows one.
  for (auto& r : FRibbons) {
    r = std::make_unique<TPolyLine>(sm, nullptr, kSegments, 1.0f, Texture, TQMUVRect{0.0f, 0.5f, 1.0f, 0.75f},
                                    rmAdditive);
    SetHidden(r->Object.get(), true);
  }
}

THomingLaserGen::~THomingLaserGen() = default;

void THomingLaserGen::SetParams(std::span<const float> P) {
  // p0 is the start distance, p1 the homing factor, p2 to p4 the aim, p5 the launch speed, p6 the
  // side offset and p7 the row step.
  Start = RoundToInt(ParamAt(P, 0));
  Homing = ParamAt(P, 1);
  Target = MakeVector3(ParamAt(P, 2), ParamAt(P, 3), ParamAt(P, 4));
  LaunchSpeed = ParamAt(P, 5);
  SideOffset = ParamAt(P, 6);
  RowStep = ParamAt(P, 7);
}

TPolyLine* THomingLaserGen::Ribbon(int32_t I) const {
  return I >= 0 && I < kRibbons ? FRibbons[size_t(I)].get() : nullptr;
}

TButtleShipHomingLaser* THomingLaserGen::Holder(int32_t I) const {
  if (I < 0 || I >= kRibbons) return nullptr;
  TButtleShipHomingLaser* l = FHolders[size_t(I)].Get();
  // A laser that has died no longer holds its ribbon, so the ribbon can be lent again.
  return l && !l->Dead ? l : nullptr;
}

void THomingLaserGen::Move() {
  TOBJ::Move();
  const int32_t distance = Distance(Owner);
  if (distance >= Start) {
    // From Start on, a pair is launched every 10 steps, beginning at once, up to nine pairs; going
    // back below Start resets the count so the volley can fire again.
    if (Ticks % 10 == 0 && Pairs < 9) LaunchPair(Pairs);
    Ticks = WrapAdd(Ticks, 1);
  } else {
    Pairs = 0;
    Ticks = 0;
  }
}

void THomingLaserGen::LaunchPair(int32_t K) {
  // The pair's launch points mirror each other at plus and minus SideOffset across the root, K
  // rows along its local z.
  const TMatrix4 r = FRoot->Frame ? MatrixRotationPart(FRoot->Frame->LocalMatrix) : MatrixIdentity();
  const TVector3 p = setpiece::WorldPosition(FRoot.get());
  const float row = float(K) * RowStep;
  const TVector3 a = Vec3Add(p, TransformNormal(MakeVector3(SideOffset, 0, row), r));
  const TVector3 b = Vec3Add(p, TransformNormal(MakeVector3(-SideOffset, 0, row), r));
  TVector3 aim = Target;
  // Both lasers of a pair share one aim, offset from Target by Random(100) on each axis.
  aim.X += float(Random(100));
  aim.Y += float(Random(100));
  aim.Z += float(Random(100));
  // The two lasers fly off opposite ways with mirrored angles: K 0 gives -800 and 800, K 4 gives 0
  // and 0, K 8 gives 800 and -800.
  const struct {
    int32_t Ribbon;
    TVector3 From;
    float Speed;
    float Angle;
  } lasers[2] = {{2 * K, a, LaunchSpeed, float(200 * K - 800)}, {2 * K + 1, b, -LaunchSpeed, float(800 - 200 * K)}};
  for (const auto& l : lasers) {
    // A ribbon still trailing a laser of an earlier pass is not lent twice.
    if (Holder(l.Ribbon)) continue;
    auto* laser = new TButtleShipHomingLaser(Owner, this, l.Ribbon, FRoot.get(), Texture, l.From, aim, Homing,
                                             l.Speed, l.Angle);
    FHolders[size_t(l.Ribbon)] = laser;
    if (Owner) Owner->Add(laser);
  }
  // The pair is counted even when both ribbons were busy and nothing launched.
  Pairs += 1;
}

// ---------------------------------------------------------------------------
// TButtleShipHomingLaser

TButtleShipHomingLaser::TButtleShipHomingLaser(TOBJList* Owner, THomingLaserGen* Generator_, int32_t RibbonIndex_,
                                               TFrameManager* GeneratorRoot, TBXTexture* Texture_,
                                               const TVector3& LaunchPoint_, const TVector3& Target_, float Homing_,
                                               float LaunchSpeed, float Angle)
    : TOBJ(Owner),
      Generator(Generator_),
      RibbonIndex(RibbonIndex_),
      LaunchPoint(LaunchPoint_),
      Target(Target_),
      Texture(Texture_),
      Position(LaunchPoint_),
      Homing(Homing_) {
  Name = "TButtleShipHomingLaser";
  Group = GroupOverlay;
  // One ring entry per ribbon point.
  Points.assign(size_t(THomingLaserGen::kSegments) + 1, LaunchPoint);
  if (const TSceneManager* sm = Scene(Owner)) HeadPoint = sm->ScreenToWorld(0, 0);
  // The borrowed ribbon is reset to the origin, since its points come straight from the laser's
  // positions, and then shown.
  if (TPolyLine* r = Ribbon()) {
    r->Object->SetPosition(0, 0, 0);
    SetHidden(r->Object.get(), false);
  }
  const TMatrix4 turn = GeneratorRoot && GeneratorRoot->Frame ? MatrixRotationPart(GeneratorRoot->Frame->LocalMatrix)
                                                              : MatrixIdentity();
  // The launch speed points along the root's local x and is then turned about z by Angle masked to
  // 0..4095.
  Velocity = Vec3RotateZ(TransformNormal(MakeVector3(LaunchSpeed, 0, 0), turn), Trunc(Angle) & 4095);
}

TPolyLine* TButtleShipHomingLaser::Ribbon() const {
  // Looked up through the generator each time, so a freed generator leaves the laser without a
  // ribbon.
  THomingLaserGen* g = Generator.Get();
  return g ? g->Ribbon(RibbonIndex) : nullptr;
}

void TButtleShipHomingLaser::Move() {
  // 1. Steer towards the aim point; without boost the speed is kept.
  const TVector3 d = Vec3Sub(Target, Position);
  // From age 2 on, the velocity moves a Homing fraction toward the vector to the aim; Homing 0.1
  // closes a tenth of the gap. Below a scroll speed of 10 its length is kept, so only the heading
  // changes.
  if (Age >= 2) {
    const float keep = Vec3Length(Velocity);
    Velocity = Vec3Add(Velocity, Vec3Scale(Vec3Sub(d, Velocity), Homing));
    if (double(Owner->ScrollSpeed) / 5.0 < 2.0) Velocity = Vec3SetLength(Velocity, keep);
  }
  Position = Vec3Add(Position, Velocity);
  HeadPoint = Position;
  // 2.
  if (Age == 30) fx::PlaySound(Owner, 13, 8);
  // 3. The trail: every ribbon point from the ring on even ages, the
  // newest one on odd ages.
  TPolyLine* ribbon = Ribbon();
  const int32_t n = int32_t(Points.size());
  // The newest point goes into the slot before Head. On even ages the ribbon is copied
  // oldest-first from Head, which puts the newest at point n-1, and then Head advances so the next
  // write replaces the oldest.
  Points[size_t(Mod(Head - 1 + n, n))] = HeadPoint;
  if (ribbon) {
    if (Mod(Age, 2) == 0) {
      for (int32_t i = 0; i < n; ++i) ribbon->SetPoint(i, Points[size_t(Mod(Head + i, n))]);
    } else {
      // On odd ages only the last ribbon point follows the head.
      ribbon->SetPoint(n - 1, Points[size_t(Mod(Head + n - 1, n))]);
    }
  }
  if (Mod(Age, 2) == 0) Head = Mod(Head + 1, n);
  // 4. Fade in, or out once fading (the ribbon is left at alpha 0).
  if (Fading) {
    // While fading, alpha drops by 4 a step and the laser ends at 0; otherwise alpha rises by 4 a
    // step up to 255.
    Alpha = std::max(Alpha - 4, 0);
    if (Alpha <= 0) Kill();
  } else {
    Alpha = std::min(Alpha + 4, 255);
  }
  if (ribbon) ribbon->Object->SetVertexColor(fx::LowByte(Alpha), 255, 255, 255);
  // 5.
  if (Age > 300) StartFading();
  // At age 240 an explosion glows at this laser's aim; fading starts after age 300.
  if (Age == 240 && Owner) Owner->Add(new TBattleShipExplosion(Owner, Texture, Target, 40));
  // 6.
  TOBJ::Move();
}

int TButtleShipHomingLaser::Draw() {
  if (Dead) return 0;
  // Each draw queues a 4 by 4 glow at the launch point with the laser's alpha.
  setpiece::QueueGlow(Owner, LaunchPoint, 4, 4, TQMUVRect{0.0f, 0.5f, 0.5f, 0.75f}, fx::LowByte(Alpha), Texture);
  if (TPolyLine* r = Ribbon()) r->Update();
  return THomingLaserGen::kSegments;
}

// ---------------------------------------------------------------------------
// TBattleShipExplosion

TBattleShipExplosion::TBattleShipExplosion(TOBJList* Owner, TBXTexture* Texture_, const TVector3& Position_,
                                           float Size_)
    : TOBJ(Owner), Texture(Texture_), Size(Size_), Position(Position_) {
  Name = "TBattleShipExplosion";
  Group = GroupOverlay;
}

void TBattleShipExplosion::Move() {
  TOBJ::Move();
  // Fades by 2 a step and ends at 0; the glow uses the low byte of Alpha.
  Alpha -= 2;
  if (Alpha <= 0) Kill();
}

int TBattleShipExplosion::Draw() {
  if (Dead) return 0;
  setpiece::QueueGlow(Owner, Position, Size, Size, TQMUVRect{0.0f, 0.75f, 0.25f, 1.0f}, fx::LowByte(Alpha), Texture);
  return 1;
}

// ---------------------------------------------------------------------------
// The beams a stage places: 512 to 515 the battleship's strands (variants 0
// to 3), 524 and 525 straight beams, 542 and 543 straight-beam controls
// (texture bands 0 and 1), 544 the homing-laser generator.

namespace {

// Type - 512 picks the variant; p1 and p4 also reach the constructor, ahead of the manager's
// SetParams.
const bool kRegBeams = RegisterSetPiece(512, 515, [](TOBJList& W, const TSetPieceSource& S) -> TSetPiece* {
  return new TBattleShipBeam(&W, S.Texture, ParamAt(S.Params, 1), ParamAt(S.Params, 4), S.Type - 512);
});

const bool kRegStraight = RegisterSetPiece(524, 525, [](TOBJList& W, const TSetPieceSource& S) -> TSetPiece* {
  // Type - 524 picks the texture band, and p0 to p2 arm the beam at once.
  return new TStraightBeam(&W, S.Texture, S.Type - 524, RoundToInt(ParamAt(S.Params, 0)), ParamAt(S.Params, 1),
                           RoundToInt(ParamAt(S.Params, 2)));
});

const bool kRegControl = RegisterSetPiece(542, 543, [](TOBJList& W, const TSetPieceSource& S) -> TSetPiece* {
  return new TStraightBeamControl(&W, S.Texture, S.Type - 542);
});

// The eight parameters go to the constructor, which runs them through SetParams.
const bool kRegLasers = RegisterSetPiece(544, 544, [](TOBJList& W, const TSetPieceSource& S) -> TSetPiece* {
  const auto p = S.Params;
  return new THomingLaserGen(&W, S.Texture, ParamAt(p, 0), ParamAt(p, 1), ParamAt(p, 2), ParamAt(p, 3), ParamAt(p, 4),
                             ParamAt(p, 5), ParamAt(p, 6), ParamAt(p, 7));
});

}  // namespace
