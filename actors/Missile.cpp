#include "actors/Missile.h"

#include <algorithm>
#include <cmath>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Settings.h"
#include "engine/audio/SoundEffect.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

namespace {

constexpr double kPi = 3.141592653589793;

int32_t Sign(int32_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// Index into an 8-entry table for any integer.
size_t Wrap8(int32_t v) { return size_t(Angle12(v) & 7); }

void PlaySound(TOBJList* W, int Id, int Channel) {
  if (SoundOn && W && W->SoundEffects) W->SoundEffects->Play(Id, Channel);
}

// Outside the wide field -70..710 x -70..550.
bool OutsideWideField(int32_t X, int32_t Y) { return X > 710 || X < -70 || Y > 550 || Y < -70; }

}  // namespace

int32_t MissilePuffCount(int32_t Level, double DX, double DY, int32_t Turn) {
  if (Level != 2) return 1;
  // A missile that keeps missing its target speeds up without end; past a
  // screen's width per step more puffs show nothing but load the world.
  const double d = std::min(std::sqrt(DX * DX + DY * DY), double(MaxPuffsPerStep * 16));
  int32_t n = RoundToInt(d / 16.0);
  if (std::abs(Turn) > 150) n += 1;
  return std::min(n, MaxPuffsPerStep);
}

int32_t SmokeLife(int32_t Level) {
  switch (Level) {
    case 0: return 6;
    case 1: return 30;
    case 2: return 70;
    default: return 60;
  }
}

int32_t SmokeFadeStep(int32_t Level) {
  switch (Level) {
    case 0: return 40;
    case 1: return 8;
    default: return 4;
  }
}

// ---------------------------------------------------------------------------
// TMakeMissile2

TMakeMissile2::TMakeMissile2(TOBJList* Owner, int32_t SalvoNo_) : TOBJ(Owner) {
  Name = "TMakeMissile2";
  Group = GroupEffect;
  Damage = 0;
  SalvoNo = SalvoNo_;
  Interval = 8;
  Launched = 0;
  if (Owner) Owner->MissileSalvoActive = true;
}

void TMakeMissile2::Move() {
  TOBJList& w = *Owner;
  // 1.
  if (Mod(Age, Interval) == 0) {
    for (int i = 0; i < 2; ++i) {
      w.AcquireLockOn(SalvoNo, Launched);
      w.Add(new TMissile(&w, w.PlayerX, w.PlayerY, SalvoNo, Launched));
      Launched += 1;
    }
    SpawnObject(w, "TMissileFlash", {double(w.PlayerX + 16), double(w.PlayerY + 8)});
    PlaySound(&w, 4, 4);
  }
  // 2. The fourth pair leaves in the step in which the salvo ends.
  if (Age >= 3 * Interval) {
    w.MissileStock -= 1;
    Kill();
    w.MissileSalvoActive = false;
  }
  // 3.
  TOBJ::Move();
}

// ---------------------------------------------------------------------------
// TMissile

TMissile::TMissile(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t SalvoNo_, int32_t Index) : TOBJ(Owner) {
  Name = "TMissile";
  X = X_;
  Y = Y_;
  Group = GroupPlayerMissile;
  Damage = 30;
  SalvoNo = SalvoNo_;
  LockSlot = WrapAdd(WrapMul(SalvoNo, 8), Index);
  const int32_t pairNo = RoundToInt((double(Index) + 1.0) / 2.0);
  ScoreMultiplier = RoundToInt(double(pairNo) * double(pairNo));
  Id = NextObjectId++;
  SideStep = MissileSideStep[Wrap8(Index)];
  Heading = 2 * MissileLaunchAngle[Wrap8(WrapAdd(SalvoNo, Index))];
  // Part 0, the missile: its quad's corner on (X, Y), its centre 16 px in.
  TJoint* body = AddBlankPart(0, 0, 0, 32, 32, 20000, sbAlpha);
  TSpriteEX* s = body->Sprite.get();
  s->MoveTo(float(X), float(Y));
  s->AddPattern(TexJiki, 144, 0, 175, 31);
  s->AddHitArea({0, 0}, {0, 31}, {31, 31}, {31, 0}, 1);
  s->Collidable = 1;
  s->X += 16;
  s->Y += 16;
  // Part 1, the glow, 16 px behind the centre.
  TJoint* glow = AddBlankPart(1, 0, 0, 20, 20, 4000, sbAdd);
  TSpriteEX* g = glow->Sprite.get();
  g->AddPattern(TexEffects1, 1, 193, 63, 255);
  g->X += 10;
  g->Y += 10;
  g->SetScale(1.8f, 0.8f);
  g->MoveTo(float(X), float(Y + 16));
  body->Add(glow);
  body->SetAngle(Heading);
}

bool TMissile::SlotLost() const {
  if (LockSlot < 0 || LockSlot >= LockSlotCount) return true;
  return Owner->LockLost[size_t(LockSlot)];
}

TSmoke* TMissile::AddPuff(int32_t PX, int32_t PY, int32_t PuffHeading, TSmoke* Prev) {
  auto* p = new TSmoke(Owner, PX, PY, PuffHeading, Prev);
  Owner->Add(p);
  return p;
}

void TMissile::Move() {
  TOBJList& w = *Owner;
  TJoint* body = Parts[0];
  // 1.
  Heading = Mod(Heading, 4096);
  PrevHeading = Heading;
  const int32_t divisor = Age <= 20 ? 6 : 1;
  // 2.
  X = RoundToInt(body->Sprite->X);
  Y = RoundToInt(body->Sprite->Y);
  // 3.
  if (!SlotLost() && !w.StageCleared) {
    const TIntPos target = w.LockTargetPos[size_t(LockSlot)];
    const int32_t a = Mod(RoundToInt(std::atan2(double(target.Y) - double(Y), double(target.X) - double(X)) / kPi * 2048.0),
                          4096);
    const int32_t d = WrapSub(Heading, a);
    const int32_t ad = std::abs(d);
    if (ad >= 2048)
      Heading = WrapAdd(Heading, WrapMul(RoundToInt(double(4095 - ad) / double(divisor)), Sign(d)));
    else
      Heading = WrapSub(Heading, RoundToInt(double(d) / double(divisor)));
  }
  // 4.
  Heading = WrapAdd(Heading, 2 * MissileWobble[size_t(Mod(Age, 16))]);
  body->SetAngle(Heading);
  // 5. Age px forward: faster by 1 px every step.
  body->MoveLocal(float(Age), float(SideStep));
  // 6.
  X = RoundToInt(body->Sprite->X);
  Y = RoundToInt(body->Sprite->Y);
  // 7. The trail.
  if (Age == 0) Tail = AddPuff(X, Y, Heading, nullptr);
  TSmoke* tail = Tail.Get();
  if (!tail) {
    // The newest puff has ended on its own: a new chain starts here.
    tail = AddPuff(X, Y, Heading, nullptr);
    Tail = tail;
  }
  tail->Y = WrapAdd(tail->Y, w.ScrollOffsetY);
  const size_t h = size_t(Angle12(Heading));
  tail->X = WrapAdd(tail->X, RoundToInt(-8.0 * double(CosTable[h])));
  tail->Y = WrapAdd(tail->Y, RoundToInt(-8.0 * double(SinTable[h])));
  const int32_t turn = AngleDiff(PrevHeading, Heading);
  const int32_t n =
      MissilePuffCount(EffectLevel, double(X) - double(tail->X), double(Y) - double(tail->Y), turn);
  if (n > 0) {
    const int32_t stepX = RoundToInt((double(X) - double(tail->X)) / double(n));
    const int32_t stepY = RoundToInt((double(Y) - double(tail->Y)) / double(n));
    for (int32_t k = 1; k <= n; ++k) {
      TSmoke* p = AddPuff(WrapAdd(tail->X, stepX), WrapAdd(tail->Y, stepY), PrevHeading + (turn / n) * k, tail);
      tail->Next = p;
      tail = p;
    }
    Tail = tail;
  }
  // 8. A missile that has lost its lock leaves through the wide field.
  if ((SlotLost() || w.StageCleared) && OutsideWideField(X, Y)) Kill();
  // 9.
  TOBJ::Move();
}

void TMissile::Hit(TOBJ* Other) {
  TOBJ::Hit(Other);
  SpawnObject(*Owner, "TExpSmall", {double(X), double(Y), double(Heading), 0, 0});
  if (LockSlot >= 0 && LockSlot < LockSlotCount) Owner->LockLost[size_t(LockSlot)] = true;
  Kill();
}

void TMissile::Kill() {
  TOBJ::Kill();
  if (TSmoke* t = Tail.Get()) t->MarkDying();
}

// ---------------------------------------------------------------------------
// TSmoke

TSmoke::TSmoke(TOBJList* Owner, int32_t X_, int32_t Y_, int32_t Heading, TSmoke* Prev_) : TOBJ(Owner) {
  Name = "TSmoke";
  Group = GroupEffect;
  X = X_;
  Y = Y_;
  // Visual variety only: the library generator.
  Width = 13;
  Size = 0.2 + double(Random(10)) * 0.01;
  Spin = Random(4095);
  SpinSpeed = Random(64) - 32;
  Prev = Prev_;
  Dying = false;
  ScrollAtBirth = Owner ? Owner->ScrollSpeed : 0;
  Angle = WrapAdd(Heading, 2048);
  const uint16_t priority = uint16_t(std::clamp<int32_t>(VaporPriorityCounter, 0, 65535));
  VaporPriorityCounter += 1;
  if (VaporPriorityCounter > 6000) VaporPriorityCounter = 3000;
  TJoint* j = AddBlankPart(0, 0, 0, 32, 32, priority, sbAlpha);
  TSpriteEX* s = j->Sprite.get();
  s->AddPattern(TexEffects9, 33, 129, 64, 160);
  s->X += 16;
  s->Y += 16;
  s->MoveTo(float(X), float(Y));
  s->Visible = 0;
}

void TSmoke::Move() {
  const int32_t life = SmokeLife(EffectLevel);
  const int32_t fade = SmokeFadeStep(EffectLevel);
  TJoint* j = Parts[0];
  TSpriteEX* s = j->Sprite.get();
  // 1.
  X = Trunc(s->X);
  Y = Trunc(s->Y);
  // 2. A puff ends with its life, also while its missile flies on (it is
  // hidden by then), so a long flight does not pile up puffs.
  if (Age >= life) {
    Kill();
    return;
  }
  // 3.
  int32_t m;
  if (TSmoke* prev = Prev.Get()) {
    const double dx = double(X) - double(prev->X), dy = double(Y) - double(prev->Y);
    SortKey = WrapAdd(RoundToInt(std::sqrt(dx * dx + dy * dy)), 1);
    m = Mod(RoundToInt(std::atan2(dy, dx) / kPi * 2048.0), 4096);
  } else {
    s->Visible = 0;
    SortKey = 1;
    m = Angle;
  }
  // 4.
  if (Age > 7 && Age % 2 == 0)
    s->SetColorComponent(uint8_t(std::clamp<int64_t>(255 - int64_t(Age - 7) * fade, 0, 255)), 0);
  // 5.
  if (Age == 0) s->Visible = 1;
  // 6. Stretched toward the older puff in its own frame, the texture spinning.
  s->SetAngle(Spin);
  s->SetScale(1, 1);
  Spin = WrapAdd(Spin, SpinSpeed);
  s->SetAngle(Spin);
  s->SetScale(float(std::max(double(SortKey) / 32.0 * 2.0, 2.0 * Size)), float(Size));
  s->SetAngle(Angle);
  j->MoveLocal(float(Width), 0);
  s->SetAngle(Mod(WrapAdd(Spin, m), 4096));
  // 7.
  if (Age >= 1) {
    uint32_t colour = 0;
    bool shade = true;
    switch (Owner->Stage) {
      case 0: case SceneMenu: colour = 0xAA8800; break;
      case 1: colour = 0x88FF22; break;
      case 2: case 3: colour = 0xFFFDBE; break;
      case 4: colour = 0x95D1D8; break;
      default: shade = false; break;
    }
    if (shade) s->ShadeByAngle(2500, colour, 1.0f);
  }
  // 8. Cancels the scroll shift of the effects group while the speed stays.
  j->MoveBy(float(ScrollAtBirth - 5), 0);
  // 9.
  Size += 0.01 + double(Random(10)) * 0.001;
  if (Age % 3 == 0) Width = std::max(2, Width - 1);
  // 10.
  if (OutsideWideField(X, Y) || Age >= life) s->Visible = 0;
  // 11.
  TOBJ::Move();
}

void TSmoke::Kill() {
  TOBJ::Kill();
  if (TSmoke* n = Next.Get()) n->Prev = nullptr;
}

void TSmoke::MarkDying() {
  // The chain is finite, but a cycle must never hang the game.
  TSmoke* p = this;
  for (size_t guard = 0; p && guard < 1000000; ++guard) {
    p->Dying = true;
    p = p->Prev.Get();
  }
}

static const bool kRegMake = RegisterObjectClass<TMakeMissile2, int32_t>("TMakeMissile2");
static const bool kRegMissile = RegisterObjectClass<TMissile, int32_t, int32_t, int32_t, int32_t>("TMissile");
// The older puff is optional (the first puff of a chain has none).
static const bool kRegSmoke = RegisterObjectClass(
    "TSmoke", TObjectSignature{{TArgKind::Number, TArgKind::Number, TArgKind::Number, TArgKind::Object}, 3},
    [](TOBJList& W, const TObjectArgs& A) -> TOBJ* {
      return new TSmoke(&W, A.Int(0), A.Int(1), A.Int(2), dynamic_cast<TSmoke*>(A.Object(3)));
    });
