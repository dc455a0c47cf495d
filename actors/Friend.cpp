/*
 * Drives scripted allied ships. TFriend builds a jointed ship of 16 or 17 parts from kAllyParts.
 * Each step it runs its Type's script, fires while FireRequest is 0, applies gun recoil, reads X
 * and Y from the body joint, and animates the boost flames and lights. It can hang its body in
 * another object's joint list; Detach removes it again by identity on Kill or Teardown. TBeamFlag
 * is a fading flag hung on the ally's pole, TYarareZako is a craft that glides to a point, and
 * TFriend2 slashes that craft and then spawns two type-8 allies.
 */
#include "actors/Friend.h"

#include <cmath>

#include "actors/PlayerShot.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "core/screens/ScreenParts.h"
#include "engine/audio/SoundEffect.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

namespace {

struct TAllyPart {
  int TexX, TexY, W, H, PivotX, PivotY, Priority, OffX, OffY, Parent;
};
// Texture rectangle, pivot, priority in hundreds, pivot from part 1's pivot,
// parent part (-1 the root).
constexpr TAllyPart kAllyParts[17] = {
    {0, 0, 64, 64, 32, 32, 200, 4, -12, 1},      {2, 1, 46, 79, 30, 40, 207, 0, 0, -1},
    {49, 1, 31, 31, 22, 14, 201, 1, -15, 1},     {129, 1, 15, 31, 5, 11, 214, 7, -14, 1},
    {1, 81, 95, 31, 24, 7, 200, -18, -2, 2},     {81, 1, 31, 31, 17, 15, 202, -5, 4, 1},
    {113, 1, 15, 31, 10, 9, 204, -6, 7, 1},      {49, 33, 63, 47, 38, 9, 203, -12, 22, 6},
    {81, 1, 31, 31, 17, 15, 210, 1, 4, 1},       {113, 1, 15, 31, 10, 9, 212, 0, 7, 1},
    {49, 33, 63, 47, 38, 9, 211, -6, 22, 9},     {113, 33, 30, 30, 20, 24, 205, -9, -25, 1},
    {113, 33, 30, 30, 20, 24, 208, -3, -25, 1},  {113, 81, 47, 15, 11, 4, 213, 13, 0, 3},
    {145, 33, 15, 31, 16, 24, 206, -9, -25, 1},  {145, 33, 15, 31, 16, 24, 209, -3, -25, 1},
    {112, 96, 79, 31, 73, 12, 206, -8, -21, 1},
};
// The short gun of the type-0 ally.
constexpr TAllyPart kShortGun = {161, 33, 63, 31, 24, 7, 200, -18, -2, 2};

// This is the target pose for PoseEase in the cruising phases of types 2 and 5.
constexpr TShipPose kAllyCruisePose{256, 400, 88, 500, 88};

void PlayAllySound(TOBJList* W, int Id, int Channel) {
  // Plays only when sound is on and the world has a sound player.
  if (SoundOn && W && W->SoundEffects) W->SoundEffects->Play(Id, Channel);
}

}  // namespace

// ---------------------------------------------------------------------------
// TFriend

TFriend::TFriend(TOBJList* Owner, int32_t X_, int32_t Y_, float Scale_, int32_t Type_) : TJiki(Owner, TBare{}) {
  // 1. Name stays empty.
  X = X_;
  Y = Y_;
  HP = 0;
  Group = GroupOverlay;
  // 2.
  Speed = 0;
  LastShotAge = 0;
  InvincibleLength = 30;
  HitAge = 0;
  BoostMode = 1;
  BoostStartAge = KnockStart = KnockAngle = BoostDir = 0;
  MissileAge = 0;
  MissileInvincible = false;
  Scale = Scale_;
  Type = Type_;
  MoveDX = MoveDY = 0;
  // A FireRequest of -1 means no fire. Type 2's script sets it to 0, and Move then fires at most
  // once every 5 steps.
  FireRequest = -1;
  AttachList = nullptr;
  Id = NextObjectId++;
  ActionState.fill(0);
  ActionTimer.fill(0);
  // 3. The parts; episode 2 takes the second colour set 128 px lower.
  TBrennox* device = Owner ? Owner->Device : nullptr;
  const int dy = (Owner && Owner->Stage == 1) ? 128 : 0;
  // Only type 5 carries part 16, the pole.
  const int last = Type == 5 ? 16 : 15;
  for (int i = 0; i <= last; ++i) {
    // For type 0, part 4 takes every field from kShortGun in place of the table row.
    const TAllyPart& r = (i == 4 && Type == 0) ? kShortGun : kAllyParts[i];
    int qx = 0, qy = 0, qw = 0, qh = 0;
    if (i == 0) qw = qh = 63;
    if (i == 1) {
      qx = qy = 0;
      qx = 29;
      qy = 39;
      qw = qh = 2;
    }
    TJoint* j = AddPart(device, TexJiki, i, r.TexX, r.TexY + (i == 0 ? 0 : dy), r.W, r.H, r.Priority, qx, qy, qw, qh,
                        r.PivotX, r.PivotY, false);
    if (j) j->MoveTo(float(r.OffX), float(r.OffY));
  }
  PartCount = last + 1;
  SetPartColour(3, 196, 196, 196);
  // Part 0 stays in the tree but is never drawn.
  if (Parts[0]) Parts[0]->Sprite->Visible = 0;
  TJoint* const* P = Parts.data();
  // 4. The banner pole is the body's first child.
  if (Type == 5 && P[16] && P[1]) {
    P[1]->Add(P[16]);
    P[16]->SetAngle(3496);
  }
  // 5. A slightly dim, slightly transparent ship; then the tree.
  for (int i = 0; i <= last; ++i)
    if (P[i]) {
      P[i]->Sprite->SetColorComponent(240, 1);
      P[i]->Sprite->SetColorComponent(240, 2);
      P[i]->Sprite->SetColorComponent(196, 0);
    }
  // Part 1 carries parts 2, 3, 5, 8, 6, 9, 0, 11, 12, 14 and 15. Then 4 hangs on 2, 13 on 3, 7 on
  // 6 and 10 on 9.
  if (P[1])
    for (int c : {2, 3, 5, 8, 6, 9, 0, 11, 12, 14, 15})
      if (P[c]) P[1]->Add(P[c]);
  if (P[2] && P[4]) P[2]->Add(P[4]);
  if (P[3] && P[13]) P[3]->Add(P[13]);
  if (P[6] && P[7]) P[6]->Add(P[7]);
  if (P[9] && P[10]) P[9]->Add(P[10]);
  // 6. The first angles.
  if (P[9]) P[9]->SetAngle(3396);
  if (P[10]) P[10]->Rotate(800);
  for (int i : {11, 12, 14, 15})
    if (P[i]) P[i]->SetAngle(3200);
  for (int i : {14, 15})
    if (P[i]) P[i]->Sprite->SetScale(0.3f, 0.3f);
  if (P[2]) P[2]->SetAngle(128);
  // The escorts' guns point anywhere (looks only: the library generator).
  if (P[4]) P[4]->SetAngle(Type == 3 ? Random(512) + 256 : 768);
  if (P[3]) P[3]->SetAngle(768);
  // 7. The pole keeps its size; the captured ally is drawn over its carrier.
  for (int i = 0; i <= 15; ++i)
    if (P[i]) {
      P[i]->Scale(Scale, Scale);
      // The priority is floored at 0 so the 10000 drop can't wrap the uint16.
      if (Type == 4) P[i]->Sprite->Priority = uint16_t(std::max(0, int(P[i]->Sprite->Priority) - 10000));
    }
  // Move later reads X and Y back from this part's sprite.
  if (P[1]) P[1]->MoveTo(float(X + 30), float(Y + 40));
}

void TFriend::Command(int32_t Order) {
  // Order 1 starts the action and a boost at once. Order 2 only restarts the action, and only for
  // type 5, which raises the pole. Any other order does nothing.
  if (Order == 1) {
    ActionState[0] = 1;
    ActionTimer[0] = 0;
    BoostMode = 2;
    BoostStartAge = Age;
  } else if (Order == 2 && Type == 5) {
    ActionState[0] = 1;
    ActionTimer[0] = 0;
  }
}

// Unlike Kill, no explosion is spawned.
void TFriend::Vanish() { Dead = true; }

void TFriend::AttachToList(TJoint* List, TOBJ* ListOwner) {
  // Any earlier attachment is undone first. HasAttachOwner marks whether an owner was given, so
  // Detach can tell a freed carrier from having none.
  if (!List || !Parts[1]) return;
  Detach();
  AttachIndex = List->Add(Parts[1]);
  AttachList = List;
  AttachOwner = ListOwner;
  HasAttachOwner = ListOwner != nullptr;
}

void TFriend::Detach() {
  // By identity: entries before ours may have left the list meanwhile. A
  // carrier that is already freed took its joints with it.
  if (!AttachList) return;
  // When a carrier was given, the body is removed only while the reference still resolves.
  if (Parts[1] && (!HasAttachOwner || AttachOwner.Get())) {
    const int32_t i = AttachList->IndexOf(Parts[1]);
    if (i >= 0) AttachList->Delete(i);
  }
  AttachList = nullptr;
}

void TFriend::Kill() {
  // A second Kill neither explodes again nor removes another child.
  if (Dead) return;
  if (Owner) SpawnObject(*Owner, "TExplarge", {X, Y, 0, 1});
  Dead = true;
  Detach();
}

void TFriend::Teardown() {
  // An attached ally that goes any other way (Vanish, the end of the scene)
  // must not leave its body in the carrier's tree.
  Detach();
  TPlayerShip::Teardown();
}

void TFriend::MoveBy(float DX, float DY) {
  // Moves are scaled: MoveBy(10, 0) at Scale 0.5 moves the body 5 px.
  if (Parts[1]) Parts[1]->MoveBy(DX * Scale, DY * Scale);
}

void TFriend::SetBoostPose(bool) {
  BoostMode = 3;
  // Parts 2 and 4 snap to 0, part 3 to body + 480 and part 13 to body + 208, all reduced into
  // 0..4095.
  const int32_t body = PartAngle(1);
  if (Parts[2]) Parts[2]->SetAngle(0);
  if (Parts[4]) Parts[4]->SetAngle(0);
  if (Parts[3]) Parts[3]->SetAngle(Mod(body + 480, 4096));
  if (Parts[13]) Parts[13]->SetAngle(Mod(body + 208, 4096));
}

void TFriend::FireShot() {
  // The shot starts 8 scaled px behind part 4's sprite point. The muzzle flash sits 64 ahead and 3
  // up, turned a further 1024. Both are rotated by the gun angle, and Owner is used without a
  // check.
  if (!Parts[4]) return;
  const TSpriteEX* g = Parts[4]->Sprite.get();
  const float px = g->X, py = g->Y;
  const int32_t a = Parts[4]->Angle;
  float x = px - 8.0f * Scale, y = py;
  RotateAround(x, y, a, px, py);
  Owner->Add(new TShot(Owner, Trunc(x), Trunc(y), a, Scale));
  x = px + 64.0f * Scale;
  y = py - 3.0f * Scale;
  RotateAround(x, y, a, px, py);
  SpawnObject(*Owner, "TShotFire", {Trunc(x), Trunc(y), a + 1024, double(Scale)});
  LastShotAge = Age;
  PlayAllySound(Owner, 3, 2);
}

void TFriend::ArmEase() {
  // Parts 2 and 4 ease toward fixed angles; parts 3 and 13 ease toward offsets from the body
  // angle.
  EasePartAngle(2, 256, 16);
  EasePartAngle(4, 512, 16);
  EasePartAngle(3, PartAngle(1) + 480, 8);
  EasePartAngle(13, PartAngle(1) + 208, 8);
}

void TFriend::AddFlag(float FlagScale) {
  // Each flag hangs on the pole joint, so nothing is made without a pole.
  if (!Parts[16]) return;
  Owner->Add(new TBeamFlag(Owner, X, Y, FlagScale, Parts[16], this));
}

void TFriend::Behaviour() {
  TOBJList& w = *Owner;
  // ActionState[0] is the phase and ActionTimer[0] counts steps within it. Command sets both, and
  // the phases set them too.
  int32_t& st = ActionState[0];
  int32_t& n = ActionTimer[0];
  const double s = Scale, S = Speed, scroll = w.ScrollSpeed;
  TJoint* body = Parts[1];
  auto bodyMove = [body](double DX, double DY) {
    if (body) body->MoveBy(float(DX), float(DY));
  };
  auto setAngle = [this](int Part, int32_t A) {
    if (Parts[size_t(Part)]) Parts[size_t(Part)]->SetAngle(A);
  };
  switch (Type) {
    case 0:
      PoseEase({128, 400, 88, 500, 88});
      // Type 0 drifts at scroll × (s / 1.5 - 1) per step. With scroll 6 and Scale 0.75 that is -3
      // px.
      bodyMove(scroll * s / 1.5 - scroll, 0);
      break;
    case 1:
      if (Age == 0) {
        setAngle(1, 256);
        setAngle(2, 256);
        setAngle(9, 400);
        setAngle(10, 88);
        setAngle(6, 500);
        setAngle(7, 88);
        setAngle(4, 512);
      }
      BoostMode = 3;
      // Speed grows with age: at Age 20 and Scale 1 the body moves 20 px.
      bodyMove((double(Age) / 2 + 10) * s, 0);
      break;
    case 2:
      switch (st) {
        case 0:
          setAngle(1, 3840);
          setAngle(9, 3188);
          setAngle(10, 3132);
          setAngle(6, 3368);
          setAngle(7, 3272);
          setAngle(2, 0);
          setAngle(4, 0);
          setAngle(1, 3300);
          st = 1;
          FireRequest = 0;
          break;
        case 1: {
          // The body moves left and down by the same v, which shrinks as n grows. It goes negative
          // at n = 33, and then firing stops and the beam control appears.
          const double v = (16 - double(n) / 2) * double(CosTable[512]);
          bodyMove(-v, v);
          n += 1;
          if (v < 5) PoseEase(kAllyCruisePose);
          if (v < 0) {
            n = 0;
            st = 2;
            FireRequest = -1;
            SpawnObject(w, "TBeamControl", {440, -60, 0});
          }
          break;
        }
        case 2:
          PoseEase(kAllyCruisePose);
          ArmEase();
          // The test comes before the increment, so phase 2 lasts three steps.
          if (n > 1) {
            n = 0;
            st = 3;
            BoostMode = 2;
            BoostStartAge = Age;
          }
          n += 1;
          break;
        case 3:
          PoseEase(kAllyCruisePose);
          ArmEase();
          // From n 6 the body speeds up by n / 2. At n 14 a small explosion starts the knock-back.
          if (n > 5) bodyMove((S + 3 + double(n) / 2) * s, 0);
          if (n >= 14) {
            KnockStart = Age;
            KnockAngle = 3072;
            n = 0;
            st = 4;
            BoostMode = 1;
            SpawnObject(w, "TExpSmall", {X, Y, 0, 0, 0});
          }
          n += 1;
          break;
        case 4:
          bodyMove(S * s, 0);
          KnockBackStep();
          // The knock-back ends after n passes 15, with Kill and its large explosion.
          if (n > 15) Kill();
          n += 1;
          break;
        default:
          break;
      }
      break;
    case 3:
      PoseEase({256, 3652, 356, 4248, 4248});
      // Type 3 keeps pace against the scroll and adds a creep of 0.3 × Scale.
      bodyMove((S - scroll) * s, 0);
      bodyMove(0.3 * s, 0);
      break;
    case 4:
      PoseEase(kKnockPose);
      break;
    case 5:
      switch (st) {
        // Type 5 waits here until Command 1 or 2 moves it to phase 1.
        case 0: bodyMove((S - scroll) * s, 0); break;
        case 1:
          if (Parts[16]) Parts[16]->Rotate(64);
          if (n == 20) {
            st = 2;
            n = 0;
          }
          break;
        case 2:
          // A flag appears every 3 steps, larger while n is below 10.
          if (Mod(Age, 3) == 0) AddFlag(n < 10 ? 1.5f : 1.0f);
          if (n == 60) {
            st = 3;
            n = 0;
            BoostMode = 2;
            BoostStartAge = Age;
          }
          break;
        case 3:
          PoseEase(kAllyCruisePose);
          ArmEase();
          if (Mod(Age, 3) == 0) AddFlag(1.0f);
          if (n > 4) bodyMove((S + double(n) / 2) * s, 0);
          // After X passes 700 the ally vanishes once the counter reaches 60.
          if (X > 700) {
            st = 4;
            n = 0;
          }
          break;
        case 4:
          if (n == 60) Vanish();
          break;
        default:
          break;
      }
      // The counter advances even on the step that reset it, so each new phase first sees n = 1.
      n += 1;
      break;
    case 6:
      if (st == 0) bodyMove((S - scroll) * s, 0);
      else if (st == 1 && n > 4) {
        bodyMove((S + n) * s, 0);
        if (X > 700) Vanish();
      }
      n += 1;
      break;
    case 7:
      if (st == 1 && n > 4) {
        // Type 7 climbs diagonally, up and right by equal amounts.
        const double v = (S / 2 + n) * s;
        bodyMove(v, -v);
      }
      n += 1;
      break;
    case 8:
      // Type 8 gives itself Command 1 on its first step; type 6 waits for one.
      if (st == 0) Command(1);
      else if (st == 1 && n > 4) {
        bodyMove((S + n) * s, 0);
        if (X > 700) Vanish();
      }
      n += 1;
      break;
    default:
      break;
  }
}

void TFriend::Move() {
  // 1.
  Behaviour();
  // 2.
  if (FireRequest == 0 && WrapSub(Age, LastShotAge) > 4) FireShot();
  // 3. Recoil.
  if (Age == LastShotAge) {
    // On the firing step the gun kicks back 3 px along its axis, and parts 2 and 1 move 1 px left.
    // Two steps later they all return.
    if (Parts[4]) Parts[4]->MoveLocal(-3, 0);
    if (Parts[2]) Parts[2]->MoveBy(-1, 0);
    if (Parts[1]) Parts[1]->MoveBy(-1, 0);
  } else if (Age == WrapAdd(LastShotAge, 2)) {
    if (Parts[4]) Parts[4]->MoveLocal(3, 0);
    if (Parts[2]) Parts[2]->MoveBy(1, 0);
    if (Parts[1]) Parts[1]->MoveBy(1, 0);
  }
  // 4.
  if (Parts[1]) {
    X = Trunc(Parts[1]->Sprite->X);
    Y = Trunc(Parts[1]->Sprite->Y);
  }
  // 5., 6.
  UpdateBoost();
  Age = WrapAdd(Age, 1);
}

void TFriend::AllyLight(float LX, float LY) {
  // Each light uses the ally's Scale and priority 18000.
  SpawnObject(*Owner, "TBLight", {double(LX), double(LY), double(Scale), 18000});
}

void TFriend::AllyFlame(float FX, float FY, int32_t Angle) {
  Owner->Add(new TBFire(Owner, Trunc(FX), Trunc(FY), Angle, BoostMode, Scale, this));
}

void TFriend::AllyNozzlePoint(float& OutX, float& OutY) const {
  // The point lies 23 px back and 16 px up (scaled) from the body sprite, rotated by the body
  // angle around (X, Y). It is (0, 0) when there is no body.
  OutX = OutY = 0;
  if (!Parts[1]) return;
  const TSpriteEX* s = Parts[1]->Sprite.get();
  float x = s->X - 23.0f * Scale, y = s->Y - 16.0f * Scale;
  RotateAround(x, y, Parts[1]->Angle, float(X), float(Y));
  OutX = x;
  OutY = y;
}

void TFriend::AllyNozzleFlames() {
  // Three flames come from part 14, fanned at +412, +200 and +0 from its angle.
  const int32_t a = PartAngle(14);
  float x, y;
  PartPoint(14, -9, -8, x, y);
  AllyFlame(x, y, Mod(a + 412, 4096));
  PartPoint(14, -7, -4, x, y);
  AllyFlame(x, y, Mod(a + 200, 4096));
  PartPoint(14, -5, 2, x, y);
  AllyFlame(x, y, Mod(a, 4096));
}

void TFriend::UpdateBoost() {
  TOBJList& w = *Owner;
  // t counts steps since BoostStartAge. Flames appear only on every 4th Age.
  const int32_t t = WrapSub(Age, BoostStartAge);
  const int32_t body = PartAngle(1);
  const bool flameStep = Mod(Age, 4) == 0;
  switch (BoostMode) {
    case 1:
      ThrusterEase(body + 3200, 0.3f);
      Speed = 5;
      break;
    case 2: {
      Speed = 10;
      ThrusterEase(body, 1.0f);
      // At t 5 the SR control and its sound start. From t 6 to 21 the ally is pushed 15 down to 0
      // scaled px with two particles per step, and after t 21 mode 3 takes over.
      if (t == 5) {
        float nx, ny;
        AllyNozzlePoint(nx, ny);
        SpawnObject(w, "TSRControl", {Trunc(nx) + 32, Trunc(ny) - 32, BoostDir});
        PlayAllySound(&w, 14, 1);
      }
      if (t > 5) {
        float px, py;
        if (t <= 21) {
          MoveBy(float(21 - t), 0);
          PartPoint(14, -9, 6, px, py, true);
          for (int i = 0; i < 2; ++i)
            SpawnObject(w, "TParticle2", {Trunc(px), Trunc(py) - 32, 0, 1748 + Random(600), 5 + Random(10),
                                          5 + Random(10)});
        }
        PartPoint(14, -9, -4, px, py, true);
        AllyLight(float(Trunc(px)), float(Trunc(py)));
        if (flameStep) AllyNozzleFlames();
      }
      if (t > 21) BoostMode = 3;
      break;
    }
    case 3: {
      Speed = 10;
      ThrusterEase(body, 1.0f);
      float px, py;
      PartPoint(14, -9, -4, px, py);
      AllyLight(float(Trunc(px)), float(Trunc(py)));
      if (flameStep) AllyNozzleFlames();
      break;
    }
    case 4: {
      Speed = 5;
      ThrusterEase(body + 3200, 0.3f);
      // Flames from parts 7 and 10 start after t 10, and mode 1 returns after t 30.
      if (t > 10) {
        float px, py;
        PartPoint(7, -27, 25, px, py, true);
        AllyFlame(px, py, PartAngle(7) - 400);
        AllyLight(px, py);
        PartPoint(10, -27, 25, px, py, true);
        AllyFlame(px, py, PartAngle(10) - 400);
        AllyLight(px, py);
      }
      if (t > 30) BoostMode = 1;
      break;
    }
    default:
      break;
  }
  // Every mode, unknown ones included, ends with the body nozzle's light and, on every 4th step,
  // its flame.
  float nx, ny;
  AllyNozzlePoint(nx, ny);
  AllyLight(nx, ny);
  if (flameStep) AllyFlame(nx, ny, PartAngle(1) - 384);
}

static const bool kRegFriend = RegisterObjectClass<TFriend, int32_t, int32_t, float, int32_t>("TFriend");

// ---------------------------------------------------------------------------
// TBeamFlag

TBeamFlag::TBeamFlag(TOBJList* Owner, int32_t X_, int32_t Y_, float Scale, TJoint* Joint_, TOBJ* Carrier_)
    : TOBJ(Owner), Joint(Joint_), Carrier(Carrier_), HasCarrier(Carrier_ != nullptr) {
  X = X_;
  Y = Y_;
  Name = "TBeamFlag";
  Group = GroupEffect;
  if (TJoint* j = AddBlankPart(0, 0, 0, 160, 80, 30000, sbAdd)) {
    PartCount = 1;
    TSpriteEX* s = j->Sprite.get();
    s->AddPattern(TexGauge, 289, 145, 448, 224);
    screens::ShiftCentre(s, 144, 67);
    // The flag is scaled twice as tall as it is wide. Component 0 starts at 128.
    s->SetScale(Scale, 2 * Scale);
    s->MoveTo(float(X - 30), float(Y - 40));
    s->SetColorComponent(128, 0);
    if (Joint) Joint->Add(j);
  }
}

void TBeamFlag::Move() {
  TOBJ::Move();
  if (!Parts[0]) return;
  // Each step the height shrinks to 0.9 and component 0 falls by 8, so from 128 the flag ends
  // after 16 steps.
  Parts[0]->Scale(1.0f, 0.9f);
  Parts[0]->Sprite->AddColorComponent(-8, 0);
  if (Parts[0]->Sprite->GetColorComponent(0) == 0) Kill();
}

void TBeamFlag::Kill() {
  if (Dead) return;
  TOBJ::Kill();
  Detach();
}

void TBeamFlag::Teardown() { Detach(); }

void TBeamFlag::Detach() {
  // The pole belongs to the carrier: touch it only while the carrier is
  // there, and take out this flag's own joint (not whichever comes first).
  if (Joint && Parts[0] && (!HasCarrier || Carrier.Get())) {
    const int32_t i = Joint->IndexOf(Parts[0]);
    if (i >= 0) Joint->Delete(i);
  }
  Joint = nullptr;
}

static const bool kRegBeamFlag = RegisterObjectClass(
    "TBeamFlag", TObjectSignature{{TArgKind::Number, TArgKind::Number, TArgKind::Number, TArgKind::Joint}},
    [](TOBJList& W, const TObjectArgs& A) -> TOBJ* {
      // A flag built through the factory has no carrier, so Detach touches the pole whenever it
      // holds one.
      return new TBeamFlag(&W, A.Int(0), A.Int(1), A.Float(2), A.Joint(3));
    });

// ---------------------------------------------------------------------------
// TYarareZako

TYarareZako::TYarareZako(TOBJList* Owner, int32_t X_, int32_t Y_, float Scale) : TOBJ(Owner) {
  X = X_;
  Y = Y_;
  Group = GroupOverlay;
  TBrennox* device = Owner ? Owner->Device : nullptr;
  if (TJoint* j = AddPart(device, TexStageEnemy, 0, 1, 65, 192, 80, 160, 0, 0, 0, 0, 128, 40, false)) {
    PartCount = 1;
    j->Sprite->MoveTo(float(X), float(Y));
    j->Scale(Scale, Scale);
    // The craft glides from its spawn point toward (450, 200) at rate 32 through Approach.
    j->SetTarget(450, 200, 32);
  }
}

void TYarareZako::Move() {
  TOBJ::Move();
  if (!Parts[0]) return;
  X = Trunc(Parts[0]->Sprite->X);
  Y = Trunc(Parts[0]->Sprite->Y);
  // The position is read before Approach, so X and Y lag the sprite by one step.
  Parts[0]->Approach();
}

void TYarareZako::Kill() {
  // A second Kill neither kills again nor explodes again.
  if (Dead) return;
  TOBJ::Kill();
  if (Owner) SpawnObject(*Owner, "TExplarge", {X, Y, 0, 1});
}

static const bool kRegYarareZako = RegisterObjectClass<TYarareZako, int32_t, int32_t, float>("TYarareZako");

// ---------------------------------------------------------------------------
// TFriend2

TFriend2::TFriend2(TOBJList* Owner, int32_t X_, int32_t Y_, float Scale_, int32_t Type_) : TOBJ(Owner) {
  // 2.
  X = X_;
  Y = Y_;
  HP = 0;
  Group = GroupOverlay;
  Type = Type_;
  Scale = Scale_;
  // 3., 4.
  AddSpriteParts(11, TexJiki, 24000, false);
  SetMotion(66);
  // 5., 6.
  for (int i = 0; i < PartCount; ++i)
    if (TJoint* j = Parts[size_t(i)]) {
      j->Sprite->SetColorComponent(240, 1);
      j->Sprite->SetColorComponent(240, 2);
      j->Sprite->SetColorComponent(196, 0);
    }
  // Every part is scaled after the colouring.
  for (int i = 0; i < PartCount; ++i)
    if (TJoint* j = Parts[size_t(i)]) j->Scale(Scale, Scale);
  // 7.
  State[0] = 1;
  // 8. The craft stands ahead of the actor in the list and moves first.
  if (Owner) {
    // The world owns the craft; this actor keeps only a reference to it.
    auto* z = new TYarareZako(Owner, 700, 200, 0.85f);
    Owner->Add(z);
    YarareZako = z;
  }
}

void TFriend2::Move() {
  TOBJ::Move();
  if (State[0] > 0) PlayScene();
}

void TFriend2::Kill() { TOBJ::Kill(); }

void TFriend2::PlayScene() {
  TOBJList& w = *Owner;
  int32_t& s = State[0];
  int32_t& t = Timer[0];
  TJoint* root = Parts[0];
  // The timer is set to -1 so that, after the closing increment, a new phase starts at t 0.
  auto go = [&](int32_t Phase) {
    s = Phase;
    t = -1;
  };
  // Plays the slash sound and effect at the craft's resting point, (450, 200).
  auto stroke = [&](int32_t Angle) {
    if (SoundOn && w.SoundEffects) w.SoundEffects->PlayScaled(33, 12, 80);
    SpawnObject(w, "TSlashedEffect", {450, 200, Angle, 1});
  };
  switch (s) {
    case 1:
      if (t > 30) {
        go(2);
        if (root) root->SetTarget(450, 160, 16);
      }
      break;
    case 2:
      if (root) root->Approach();
      // Motion 67 plays from t 26. A stroke comes at t 30 and another on leaving at t 71.
      if (t > 25) PlayMotion(67);
      if (t == 30) stroke(-512);
      if (t > 70) {
        go(3);
        if (root) root->SetTarget(640, -100, 16);
        stroke(512);
      }
      break;
    case 3:
      if (root) root->Approach();
      // Phase 3 flies the root toward (640, -100), kills the craft at t 10 and moves on after t
      // 60.
      PlayMotion(68);
      // The craft is the world's: kill it only while it is there and alive.
      if (t == 10)
        if (TYarareZako* z = YarareZako.Get(); z && !z->Dead) z->Kill();
      if (t > 60) go(4);
      break;
    case 4:
      // Two type-8 allies are spawned 30 steps apart, and the actor ends one step after the
      // second.
      if (t == 0) SpawnObject(w, "TFriend", {-100, 150, 0.75, 8});
      if (t == 30) SpawnObject(w, "TFriend", {-100, 300, 0.95, 8});
      if (t == 31) Kill();
      break;
    default:
      break;
  }
  t += 1;
}

static const bool kRegFriend2 = RegisterObjectClass<TFriend2, int32_t, int32_t, float, int32_t>("TFriend2");
