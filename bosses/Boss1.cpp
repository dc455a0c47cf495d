/*
 * Builds the episode-1 boss from constant tables and runs it frame by frame. The boss is a tree of
 * 19 sprite joints, plus 16 glow copies when ExEffects is set. Each action owns the State and
 * Timer slot of the same index; State[9]/Timer[9] belong to the phase script, State[11]/Timer[11]
 * to MoveTo, and State[12] to the death run. Move runs the phase script, which starts actions by
 * setting their State slot, then runs every active action in a fixed order. Hit lowers HP and
 * FormCounter: FormCounter below 1 starts the form change, and HP below 1 starts the death run.
 */
#include "bosses/Boss1.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "bosses/BossCommon.h"
#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SceneLoad.h"
#include "core/Settings.h"
#include "core/screens/HudGauges.h"
#include "effects/EffectCommon.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/BXTexture.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"
#include "engine/audio/SoundEffect.h"

namespace {

// One row per part: texture rectangle, draw priority, hit rectangle in sprite-local pixels, pivot,
// offset from the boss position and starting angle (angles wrap at 4096).
struct TBossPart {
  int TexX, TexY, W, H, Priority, HitX, HitY, HitW, HitH, PivotX, PivotY, DX, DY, StartAngle;
};
// -1 hit width: no hit quad.
constexpr std::array<TBossPart, 19> kParts{{
    {1, 1, 142, 239, 16000, 57, 27, 78, 187, 104, 192, 0, 0, 0},
    {145, 1, 111, 79, 15800, 0, 0, -1, 0, 0, 0, 37, -119, 0},
    {145, 80, 48, 80, 15200, 8, 5, 18, 68, 23, 34, -68, -100, 0},
    {304, 1, 79, 175, 14300, 0, 0, -1, 0, 44, 83, 8, -56, 3882},
    {385, 1, 63, 255, 14100, 16, 40, 32, 201, 8, 40, 10, 24, 300},
    {432, 272, 79, 175, 16900, 0, 0, -1, 0, 44, 83, 0, -56, 0},
    {448, 1, 63, 255, 16800, 16, 40, 32, 201, 17, 40, 2, 24, 500},
    {144, 160, 47, 63, 16200, 6, 16, 33, 39, 14, 19, 7, 13, 0},
    {144, 160, 47, 63, 16400, 6, 16, 33, 39, 14, 19, 12, 34, 0},
    {1, 240, 335, 271, 16600, 69, 48, 156, 160, 111, 29, 22, 53, 0},
    {255, 1, 47, 159, 14600, 0, 0, -1, 0, 14, 86, 38, -63, 0},
    {192, 192, 127, 31, 15600, 0, 0, -1, 0, 1, 10, 63, 33, 0},
    {338, 272, 30, 239, 14800, 0, 0, -1, 0, 8, 6, 49, -74, 3600},
    {400, 272, 31, 239, 15200, 0, 0, -1, 0, 11, 6, 49, -74, 3600},
    {400, 272, 31, 239, 15400, 0, 0, -1, 0, 11, 6, 49, -74, 3600},
    {369, 272, 31, 239, 15000, 0, 0, -1, 0, 19, 6, 49, -74, 3600},
    {432, 448, 32, 48, 13900, 0, 0, -1, 0, 16, 24, 16, -92, 0},
    {20, 1, 3, 16, 14100, 0, 0, -1, 0, 2, 0, 16, -108, 0},
    {464, 448, 48, 64, 14500, 0, 0, -1, 0, 4, 59, 35, -91, 0},
}};
// Parent -> children, in the order they are hung.
struct TChildren {
  // Index of the part in kParts that the kids are hung under.
  int Parent;
  // Child part indices; -1 pads the unused slots.
  std::array<int, 6> Kids;
};
// Rows are applied top to bottom. A part is hung under its parent before it gets children of its
// own, for example 17 under 3 before 16 under 17.
constexpr std::array<TChildren, 8> kTree{{
    {0, {1, 3, 5, 2, 7, 10}},
    {10, {12, 13, 14, 15, 18, -1}},
    {3, {4, 17, -1, -1, -1, -1}},
    {5, {6, -1, -1, -1, -1, -1}},
    {17, {16, -1, -1, -1, -1, -1}},
    {7, {8, -1, -1, -1, -1, -1}},
    {8, {9, -1, -1, -1, -1, -1}},
    {9, {11, -1, -1, -1, -1, -1}},
}};
// The parts that have a glow copy (parts 19.. in this order).
constexpr std::array<int, 16> kGlowOf{0, 1, 2, 3, 4, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 18};

// Target / divisor; a divisor of 0: the part does not turn in that pose.
struct TPoseEntry {
  // Both values go to BossTurnStep; PlayPose checks the divisor only for the last three columns.
  int32_t Angle, Divisor;
};
// body, 3 and 17, 4, 5, 6, 7, 8, 9
constexpr std::array<std::array<TPoseEntry, 8>, 12> kPoses{{
    {{{0, 16}, {3882, 8}, {300, 8}, {0, 8}, {500, 8}, {0, 16}, {0, 16}, {0, 16}}},
    {{{3948, 16}, {3576, 16}, {3927, 16}, {3648, 16}, {187, 16}, {3900, 16}, {3772, 16}, {3732, 16}}},
    {{{348, 16}, {3700, 16}, {1000, 16}, {3962, 16}, {683, 16}, {412, 16}, {508, 16}, {524, 16}}},
    {{{110, 16}, {3500, 16}, {160, 16}, {761, 16}, {1061, 16}, {0, 0}, {0, 0}, {0, 0}}},
    {{{3800, 32}, {3000, 32}, {700, 32}, {300, 32}, {600, 32}, {40, 32}, {80, 32}, {120, 32}}},
    {{{4000, 4}, {1124, 8}, {1230, 8}, {3400, 8}, {910, 8}, {3900, 8}, {3772, 8}, {3732, 8}}},
    {{{3800, 32}, {300, 32}, {900, 32}, {3300, 32}, {704, 32}, {40, 32}, {80, 32}, {120, 32}}},
    {{{3900, 4}, {3100, 8}, {300, 8}, {900, 8}, {1200, 8}, {3900, 8}, {3772, 8}, {3732, 8}}},
    {{{3935, 8}, {3786, 8}, {1506, 8}, {335, 8}, {635, 8}, {4016, 8}, {80, 8}, {187, 8}}},
    {{{3898, 32}, {3293, 32}, {402, 32}, {3293, 32}, {294, 32}, {4000, 32}, {54, 32}, {102, 32}}},
    {{{600, 8}, {3900, 8}, {3968, 8}, {3828, 8}, {830, 8}, {428, 8}, {294, 8}, {112, 8}}},
    {{{830, 80}, {187, 80}, {375, 80}, {1430, 80}, {1794, 80}, {883, 80}, {1017, 80}, {991, 80}}},
}};

// Row count of kParts. Glow copies take slots 19 to 34, which is why PartCount is 35 with
// ExEffects.
constexpr int32_t kBossParts = 19;

}  // namespace

// Creates the boss texture once per scene and fills it from Stage1Bitmap4. With no usable bitmap,
// or a failed lock, the texture is still handed over, just unfilled.
void EnsureStage1BossTexture(TOBJList& World) {
  if (TexStage1Boss) return;
  // 32-bit ARGB first and 16-bit ARGB4444 as the alternative; the copy loop writes both pixel
  // sizes.
  static const TBXFormatList kFormats{plat::gfx::FMT_A8R8G8B8, plat::gfx::FMT_A4R4G4B4};
  auto tex = std::make_unique<TBXTexture>(World.Device, kFormats, 0, plat::gfx::POOL_MANAGED, 1, "episode-1 boss");
  const TBitmap32* bmp = Stage1Bitmap4;
  // The pixel vector is indexed row-major by y*Width+x, so it must hold at least Width*Height
  // entries.
  if (bmp && bmp->Width > 0 && bmp->Height > 0 &&
      bmp->Pixels.size() >= size_t(bmp->Width) * size_t(bmp->Height)) {
    tex->SetSize(uint32_t(bmp->Width), uint32_t(bmp->Height));
    int32_t pitch = 0;
    void* bits = nullptr;
    if (tex->Texture && tex->LockRect(0, nullptr, 0, pitch, bits)) {
      // Only the overlap of the bitmap and the texture is copied, in case TexWidth/TexHeight
      // differ from the bitmap.
      const int32_t w = std::min<int32_t>(bmp->Width, int32_t(tex->TexWidth));
      const int32_t h = std::min<int32_t>(bmp->Height, int32_t(tex->TexHeight));
      for (int32_t y = 0; y < h; ++y) {
        // Rows advance by the locked pitch in bytes, which can be wider than the pixel row.
        auto* row = static_cast<uint8_t*>(bits) + size_t(y) * size_t(pitch);
        for (int32_t x = 0; x < w; ++x) {
          const uint32_t p = bmp->Pixels[size_t(y) * size_t(bmp->Width) + size_t(x)];
          if (tex->BytesPerPixel == 4) {
            std::memcpy(row + size_t(x) * 4, &p, 4);
          } else if (tex->BytesPerPixel == 2) {
            // Keeps the top four bits of each 8-bit channel. For example, 0xFF804020 becomes A=F,
            // R=8, G=4, B=2, which is 0xF842.
            const uint16_t q = uint16_t(((p >> 28) & 0xF) << 12 | ((p >> 20) & 0xF) << 8 | ((p >> 12) & 0xF) << 4 |
                                        ((p >> 4) & 0xF));
            std::memcpy(row + size_t(x) * 2, &q, 2);
          }
        }
      }
      tex->Unlock();
    }
  }
  // Hands the texture over even when no pixels were copied.
  AdoptSceneTexture(TexStage1Boss, std::move(tex));
}

// ---------------------------------------------------------------------------

TBoss::TBoss(TOBJList* Owner, int32_t X_, int32_t Y_) : TOBJ(Owner) {
  Name = "TBoss";
  X = X_;
  Y = Y_;
  // LockHP only ever falls from here, because Hit keeps it at the lowest HP seen.
  MaxHP = HP = LockHP = 3000;
  Damage = 100;
  Armour = 10;
  Group = GroupEnemy;
  ScoreValue = 0;
  Id = NextObjectId;
  NextObjectId = WrapAdd(NextObjectId, 1);
  // The form change starts after 1500 points of damage that count toward FormCounter (weak-point
  // hits and missiles; ordinary hits on other parts do not count).
  FormCounter = MaxHP / 2;
  // The texture must exist before build reads TexStage1Boss.
  if (Owner) EnsureStage1BossTexture(*Owner);

  // Adds one pivoted joint at Slot, placed at the boss position plus the part offset, with one
  // pattern cut from Tex. It adds a hit quad only when asked and the row has a hit width. It
  // returns null when the joint could not be added, and callers skip that part.
  auto build = [&](int Slot, const TBossPart& p, uint16_t Priority, bool WithHit, TBXTexture* Tex) {
    TJoint* j = fx::AddPivotPart(*this, Slot, p.W, p.H, float(p.PivotX), float(p.PivotY), float(X + p.DX),
                                 float(Y + p.DY), Priority, 1);
    if (!j) return j;
    j->Sprite->AddPattern(Tex, uint16_t(p.TexX), uint16_t(p.TexY), uint16_t(p.TexX + p.W), uint16_t(p.TexY + p.H));
    if (WithHit && p.HitW >= 0) {
      // Corners run top-left, bottom-left, bottom-right, top-right; for part 0 these are (57,27),
      // (57,214), (135,214), (135,27).
      j->Sprite->AddHitArea({p.HitX, p.HitY}, {p.HitX, p.HitY + p.HitH}, {p.HitX + p.HitW, p.HitY + p.HitH},
                            {p.HitX + p.HitW, p.HitY}, 1);
      j->Sprite->Collidable = 1;
    }
    return j;
  };
  for (int i = 0; i < kBossParts; ++i)
    build(i, kParts[size_t(i)], uint16_t(kParts[size_t(i)].Priority), true, i == 17 ? TexEffects1 : TexStage1Boss);
  // Skips -1 padding and any part whose build returned null.
  for (const TChildren& c : kTree)
    for (int k : c.Kids)
      if (k >= 0 && Parts[size_t(c.Parent)] && Parts[size_t(k)]) Parts[size_t(c.Parent)]->Add(Parts[size_t(k)]);
  // Glow copy g takes slot 19+g, is drawn 100 priority below its source, and hangs under it. Only
  // the copy of part 9 gets a hit quad.
  if (ExEffects) {
    for (size_t g = 0; g < kGlowOf.size(); ++g) {
      const int of = kGlowOf[g];
      const int slot = kBossParts + int(g);
      const TBossPart& p = kParts[size_t(of)];
      TJoint* j = build(slot, p, uint16_t(p.Priority - 100), of == 9, of == 17 ? TexEffects1 : TexStage1Boss);
      if (!j) continue;
      // The source index lets TurnPartKeepChildren leave this copy turning with its source.
      j->PartIndex = of;
      TSpriteEX& s = *j->Sprite;
      s.SetColorComponent(120, 0);
      s.EffectMode = 1;
      s.EffectZoom = 2.0f;
      s.EffectAmount = 2.0f;
      s.BumpTexture = TexStage1Boss;
      if (Parts[size_t(of)]) Parts[size_t(of)]->Add(j);
    }
  }
  for (int i = 0; i < kBossParts; ++i) {
    TJoint* j = Parts[size_t(i)];
    if (!j) continue;
    // Joint tags: only the glow copies carry one.
    j->PartIndex = -1;
    // Parts 3, 4, 6 and 12 to 15 start turned; parts 3, 4 and 6 match the first row of kPoses.
    if (kParts[size_t(i)].StartAngle != 0) j->SetAngle(kParts[size_t(i)].StartAngle);
  }
  // Arms 4 and 6 have hit quads but stay non-collidable; RunCharge enables each one only during
  // its dash.
  Parts[4]->Sprite->Collidable = 0;
  Parts[6]->Sprite->Collidable = 0;
  PartCount = ExEffects ? 35 : 19;
  // The gauge is owned by the world list; Gauge is read through Get() and hidden or killed from
  // here.
  if (Owner) {
    auto* g = new TBossGauge2(Owner, this, -100, 128);
    Owner->Add(g);
    Gauge = g;
  }
}

void TBoss::Sound(int Id, int Channel) { fx::PlaySound(Owner, Id, Channel); }

// The boss moves only by moving Parts[0], so X/Y are stale until this copies the rounded root
// sprite position back.
void TBoss::ReadRoot() {
  X = RoundToInt(Parts[0]->Sprite->X);
  Y = RoundToInt(Parts[0]->Sprite->Y);
}

// Rounded sprite position of one part; Index must name a built joint.
int32_t TBoss::PartCentreX(int32_t Index) const { return RoundToInt(Parts[size_t(Index)]->Sprite->X); }
int32_t TBoss::PartCentreY(int32_t Index) const { return RoundToInt(Parts[size_t(Index)]->Sprite->Y); }

void TBoss::Kill() {
  // The gauge is killed first so it does not outlive the boss.
  if (TBossGauge2* g = Gauge.Get()) g->Kill();
  TOBJ::Kill();
}

void TBoss::ShowGauge() {
  if (TBossGauge2* g = Gauge.Get()) g->Show();
  // Move hides the gauge once 120 frames pass after this frame.
  LastHitFrame = Age;
}

void TBoss::Flash() {
  // Only the 19 main parts darken; Move puts channel 1 back to 255 two frames after FlashFrame.
  for (int i = 0; i < kBossParts; ++i)
    if (Parts[size_t(i)]) Parts[size_t(i)]->Sprite->SetColorComponent(0, 1);
  FlashFrame = Age;
}

// ---------------------------------------------------------------------------
// Step

void TBoss::Move() {
  // One world step of the boss: the phase script, the active actions, death, and the timed resets
  // of flash, gauge and contact cooldown.
  TOBJList* w = Owner;
  TOBJ::Move();
  // Reads the root position after the base move, so the script and actions see where the boss now
  // is.
  ReadRoot();
  // Once State[12] is set, the boss is dying and nothing below runs except RunDeath.
  if (State[12] == 0) {
    // During the time-out the phase script and its timer are frozen.
    if (State[8] == 0) {
      RunPhase();
      Timer[9] = WrapAdd(Timer[9], 1);
    }
    // Counters the scroll. At ScrollSpeed 5 the root does not shift; at 7 it moves 2 px right per
    // step.
    if (w) Parts[0]->MoveBy(float(w->ScrollSpeed - 5), 0);
    if (State[8] == 0 && w && w->TimeLeft < 4000) State[8] = 1;
    // Actions run after the script in this fixed order, so an action the script starts this step
    // also runs this step.
    if (State[1] > 0) RunCharge();
    if (State[0] > 0) RunFins();
    if (State[2] > 0) RunTurret();
    if (State[3] > 0) RunMissilePods();
    if (State[4] > 0) RunFunnelLaunch();
    if (State[5] > 0) RunGuardPose();
    if (State[6] > 0) RunFormChange();
    if (State[7] > 0) RunHomingVolley();
    if (State[8] > 0) RunTimeOut();
    // HP was lowered by Hit calls made since the last step.
    if (HP < 1) State[12] = 1;
  }
  if (Age == 120 && w) SpawnObject(*w, "TWeakPoint2", {static_cast<TOBJ*>(this), 2});
  if (State[12] > 0) RunDeath();
  ReadRoot();
  // While the boss is past x 640 it drifts back left 0.4 px per step.
  if (State[12] == 0 && X > 640) Parts[0]->MoveBy(-0.4f, 0);
  // The graze bonus can be paid again 40 frames after the last contact.
  if (WrapSub(Age, ContactFrame) >= 40) ContactCooldown = false;
  // State[6] never returns to 0 in this code, so the form change starts only once.
  if (State[6] == 0 && FormCounter < 1) State[6] = 1;
  // Signal 3 from the world starts the four-shot straight homing volley and is then cleared.
  if (w && w->Stage1BossSignal == 3) {
    State[7] = 2;
    w->Stage1BossSignal = 0;
  }
  if (WrapSub(Age, LastHitFrame) > 120)
    if (TBossGauge2* g = Gauge.Get()) g->Hide();
  // Runs exactly two frames after a flash. It restores the colours, resets the rod's RGB and moves
  // the root 1 px back left.
  if (WrapSub(Age, FlashFrame) == 2) {
    for (int i = 0; i < kBossParts; ++i)
      if (Parts[size_t(i)]) Parts[size_t(i)]->Sprite->SetColorComponent(255, 1);
    fx::SetRGB(*Parts[17]->Sprite, 1, 1, 1);
    Parts[0]->MoveBy(-1, 0);
  }
}

// The phase script. The first form cycles State[9] through 0 to 6, and the second form uses 7 and
// 8. next sets Timer[9] to -1 because Move increments it after this call, so each phase starts at
// t = 0.
void TBoss::RunPhase() {
  TOBJList* w = Owner;
  const int32_t t = Timer[9];
  auto next = [&](int32_t Phase) {
    State[9] = Phase;
    Timer[9] = -1;
  };
  if (State[6] == 0) {
    switch (State[9]) {
      case 0:
        MoveTo(350, 200, 0.4f);
        // Missile pods open 20 frames into phase 0.
        if (t == 20) State[3] = 1;
        if (Arrived) next(1);
        break;
      case 1:
        MoveTo(450, 180, 0.2f);
        if (Arrived) {
          next(2);
          // The turret starts on arrival; the same call at t 380 of phase 2 retracts it.
          ToggleTurret();
        }
        break;
      case 2:
        if (t < 350) SetPose(BossPoseIdle);
        else MoveTo(400, 240, 0.2f);
        if (t == 380) {
          ToggleTurret();
          State[4] = 1;
          if (w) w->BossMinionCount = 0;
        }
        // Arrived is still true from phase 1 until MoveTo restarts at t 350, so the t check stops
        // the boss from leaving phase 2 at once.
        if (Arrived && t > 350) {
          next(3);
          Arrived = false;
        }
        break;
      case 3:
        // After arriving, MoveTo is no longer called and the boss holds in the guard pose until t
        // 481.
        if (t > 60 && !Arrived) MoveTo(600, 200, 0.2f);
        if (t <= 60) SetPose(BossPoseIdle);
        if (Arrived && t > 60) State[5] = 1;
        if (t >= 481) {
          next(4);
          Arrived = false;
          State[5] = 0;
        }
        break;
      case 4:
        MoveTo(400, 200, 0.2f);
        if (t == 30) State[7] = 3;
        if (Arrived) {
          // With little time left, phase 5 starts at t 271 (270 plus Move's increment). This skips
          // the fins and both charges at t 50 and 170 and goes straight to the funnel launch at t
          // 290.
          if (w && w->TimeLeft < 10001) {
            State[9] = 5;
            Timer[9] = 270;
            Arrived = false;
          } else {
            next(5);
            // Otherwise phase 5 begins at t 0 with the fins spreading.
            StartFins(true);
          }
        }
        break;
      case 5:
        if (t == 50) StartCharge(true);
        if (t == 170) StartCharge(false);
        if (t == 290) {
          State[4] = 2;
          if (w) w->BossMinionCount = 0;
        }
        if (State[1] == 0) SetPose(BossPoseIdle);
        if (t > 270 && !Arrived) MoveTo(550, 200, 0.2f);
        if (Arrived && t > 300) {
          next(6);
          Arrived = false;
        }
        break;
      case 6:
        // The fins fold at t 30 while the guard pose is held; at t 641 the cycle restarts at phase
        // 0.
        if (t == 30) StartFins(false);
        State[5] = 1;
        if (t >= 641) {
          next(0);
          Arrived = false;
          State[5] = 0;
        }
        break;
      default: break;
    }
    return;
  }
  // The script pauses during the form-change steps 1 and 2. At step 3 it runs the second-form
  // phases.
  if (State[6] == 1 || State[6] == 2) return;
  switch (State[9]) {
    case 7:
      if (t > 10) MoveTo(400, 240, 0.2f);
      if (t == 30) State[7] = 3;
      SetPose(BossPoseIdle);
      if (Arrived && t > 10) {
        next(8);
        // Funnel variant 3, which RunFunnelLaunch turns into v 2: four funnels spaced 24 apart.
        State[4] = 3;
        Timer[4] = 0;
        if (w) w->BossMinionCount = 0;
        Arrived = false;
      }
      break;
    case 8:
      // Phase 8 has no exit; the boss keeps returning to (500,200).
      if (t > 60 && !Arrived) MoveTo(500, 200, 0.2f);
      SetPose(BossPoseIdle);
      break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Moves, turns and poses

void TBoss::MoveTo(int32_t TX, int32_t TY, float Accel) {
  TJoint* root = Parts[0];
  // Faces right for headings 0 to 512 and 3072 to 4095, and left for 513 to 3071.
  auto poseAccel = [&]() {
    const int32_t h = MoveHeading;
    if ((h >= 0 && h <= 512) || (h >= 3072 && h <= 4095)) SetPose(BossPoseRight);
    else if (h >= 513 && h <= 3071) SetPose(BossPoseLeft);
  };
  // Three-stage move that must be called every step. Stage 0 plans, stage 1 speeds up until half
  // way, and stage 2 brakes until the speed is 0 or less, then sets Arrived. TX/TY are read only
  // in stage 0, so a new target mid-move is ignored until the move ends.
  switch (State[11]) {
    case 0: {
      MoveTargetX = TX;
      MoveTargetY = TY;
      const double dx = double(TX) - X, dy = double(TY) - Y;
      // For example, from (350,200) to (450,180) the distance is sqrt(100² + 20²) ≈ 101.98,
      // rounded to 102.
      MoveTotal = MoveRemaining = float(RoundToInt(std::sqrt(dx * dx + dy * dy)));
      MoveHeading = BossHeading(X, Y, TX, TY);
      MoveSpeed = 0;
      Arrived = false;
      State[11] = 1;
      if (MoveTotal <= 0) {
        // Already on the target: the move arrives at once (the ratio of the
        // two distances below would be undefined).
        Arrived = true;
        State[11] = 0;
        Timer[11] = -1;
      }
      break;
    }
    case 1: {
      MoveRemaining -= MoveSpeed;
      // A remaining distance at or below 0 is past the half way: braking
      // starts (a short move at a large acceleration overshoots it).
      const bool over = MoveRemaining <= 0;
      // The ratio reaches 2 at half way. With a total of 102, speeding up stops and braking starts
      // once less than 51 remains.
      const double ratio = over ? 0 : double(MoveTotal) / double(MoveRemaining);
      if (!over && ratio < 2) MoveSpeed += Accel;
      // Closer than 50 px, the heading is held rather than re-aimed.
      if (MoveRemaining > 50) MoveHeading = BossHeading(X, Y, MoveTargetX, MoveTargetY);
      if (over || ratio > 2) State[11] = 2;
      poseAccel();
      // X/Y stay at the last ReadRoot values, so the next re-aim uses the position read before
      // this move.
      root->MoveBy(MoveSpeed * fx::Cos(MoveHeading), MoveSpeed * fx::Sin(MoveHeading));
      break;
    }
    case 2: {
      MoveRemaining -= MoveSpeed;
      // Braking uses the same Accel, and the remaining distance may go negative. The move ends
      // wherever the speed reaches 0.
      MoveSpeed -= Accel;
      const int32_t h = MoveHeading;
      if (MoveRemaining > 100) {
        if ((h >= 0 && h <= 1023) || (h >= 3072 && h <= 4095)) SetPose(BossPoseRight);
        else if (h >= 1024 && h <= 3071) SetPose(BossPoseLeft);
      } else {
        SetPose(BossPoseIdle);
      }
      root->MoveBy(MoveSpeed * fx::Cos(MoveHeading), MoveSpeed * fx::Sin(MoveHeading));
      if (MoveSpeed <= 0) {
        Arrived = true;
        State[11] = 0;
        Timer[11] = -1;
      }
      break;
    }
    default: State[11] = 0; break;
  }
  // On arrival the timer was set to -1, so this makes it 0.
  Timer[11] = WrapAdd(Timer[11], 1);
}

void TBoss::TurnPart(int32_t Index, int32_t Angle, int32_t Divisor) {
  TJoint* j = Parts[size_t(Index)];
  if (!j) return;
  // Turns by whatever step BossTurnStep gives toward Angle; a step of 0 leaves the joint
  // untouched.
  const int32_t s = BossTurnStep(j->Angle, Angle, Divisor);
  if (s != 0) j->Rotate(s);
}

void TBoss::TurnPartKeepChildren(int32_t Index, int32_t Angle, int32_t Divisor) {
  TJoint* j = Parts[size_t(Index)];
  if (!j) return;
  const int32_t s = BossTurnStep(j->Angle, Angle, Divisor);
  if (s == 0) return;
  j->Rotate(s);
  // Each direct child turns by the opposite step, except the part's own glow copy, whose PartIndex
  // equals Index.
  for (TJoint* c : j->Items)
    if (c && c->PartIndex != Index) c->Rotate(-s);
}

void TBoss::TiltBody(int32_t Angle, int32_t Divisor) {
  TJoint* j = Parts[0];
  const int32_t s = BossTurnStep(j->Angle, Angle, Divisor);
  if (s == 0) return;
  j->Rotate(s);
  // The body turns, and parts 3, 5 and 7, which hang directly on the body, get the opposite step;
  // parts 1, 2 and 10 do not.
  for (int p : {3, 5, 7})
    if (Parts[size_t(p)]) Parts[size_t(p)]->Rotate(-s);
}

void TBoss::PlayPose(int32_t Kind) {
  // Kinds outside the 12 rows of kPoses are ignored.
  if (Kind < 0 || Kind >= int32_t(kPoses.size())) return;
  const auto& r = kPoses[size_t(Kind)];
  TiltBody(r[0].Angle, r[0].Divisor);
  TurnPartKeepChildren(3, r[1].Angle, r[1].Divisor);
  // In the hover poses the rod follows the arm only while the turret rests.
  if (Kind > BossPoseRight || State[2] == 0) TurnPart(17, r[1].Angle, r[1].Divisor);
  TurnPart(4, r[2].Angle, r[2].Divisor);
  TurnPartKeepChildren(5, r[3].Angle, r[3].Divisor);
  TurnPart(6, r[4].Angle, r[4].Divisor);
  // Only the fourth row has zero divisors here, so that pose leaves parts 7, 8 and 9 where they
  // are.
  if (r[5].Divisor) TurnPartKeepChildren(7, r[5].Angle, r[5].Divisor);
  if (r[6].Divisor) TurnPartKeepChildren(8, r[6].Angle, r[6].Divisor);
  if (r[7].Divisor) TurnPart(9, r[7].Angle, r[7].Divisor);
}

void TBoss::Bob() {
  // Moves the root by 0.6 times the sine of the phase. The phase advances 16 of 4096 per call, so
  // one bob cycle takes 256 calls.
  Parts[0]->MoveBy(0, 0.6f * fx::Sin(Timer[10]));
  Timer[10] = (Timer[10] + 16) % 4096;
}

void TBoss::SetPose(int32_t Kind) {
  // A running charge, guard pose, form change or time-out owns the pose, so the script's poses are
  // dropped.
  if (State[1] != 0 || State[5] != 0 || State[6] == 1 || State[6] == 2 || State[8] != 0) return;
  PlayPose(Kind);
  if (Kind == BossPoseIdle) Bob();
}

void TBoss::RunGuardPose() {
  // Calls PlayPose directly, because SetPose refuses while State[5] is set.
  PlayPose(BossPoseGuard);
  Bob();
  Timer[5] = WrapAdd(Timer[5], 1);
}

// ---------------------------------------------------------------------------
// Hits

void TBoss::Hit(TOBJ* Other) {
  TOBJ::Hit(Other);
  ReadRoot();
  // Hits count as weak-point hits when PartHit[2] is set. They cost full damage and count toward
  // the form change; other hits cost half and do not.
  const bool weak = PartHit[2];
  // Once TimeLeft reaches 0, no damage is taken. Without an owner, time is treated as left.
  const bool timeLeft = Owner ? Owner->TimeLeft > 0 : true;
  switch (Other->Group) {
    case GroupPlayer:
      // The graze bonus is paid at most once per 40 frames, and only when the player's PartHit[0]
      // is set.
      if (!ContactCooldown && Other->PartHit[0]) {
        if (Owner) AwardGrazeBonus(Owner, this);
        ContactCooldown = true;
        ContactFrame = Age;
      }
      // Each body attack damages the boss once: the player's AttackSerial must be newer than the
      // last one recorded.
      if (timeLeft && Other->PartHit[17] && Other->AttackSerial > AttackSerial) {
        if (weak) {
          HP = WrapSub(HP, Other->Damage);
          FormCounter = WrapSub(FormCounter, Other->Damage);
          Flash();
        } else {
          HP = WrapSub(HP, Other->Damage / 2);
          fx::PlaySoundScaled(Owner, 35, 12, 60);
        }
        ShowGauge();
        // Every damaging hit pushes the root 1 px right.
        Parts[0]->MoveBy(1, 0);
        Sound(7, 7);
        AttackSerial = Other->AttackSerial;
      }
      break;
    case GroupPlayerShot:
      if (!timeLeft) break;
      if (weak) {
        HP = WrapSub(HP, Other->Damage);
        FormCounter = WrapSub(FormCounter, Other->Damage);
        Flash();
        Sound(7, 7);
      } else {
        HP = WrapSub(HP, Other->Damage / 2);
        Sound(18, 7);
      }
      // Set on every shot, so two frames later Move restores the colours and moves the root 1 px
      // left even when Flash was not called.
      FlashFrame = Age;
      Parts[0]->MoveBy(1, 0);
      ShowGauge();
      break;
    case GroupPlayerMissile: {
      if (!timeLeft) break;
      // Armour is taken off missile damage; for example, 50 becomes 40. This applies whichever
      // part was hit, and it counts toward FormCounter.
      const int32_t d = WrapSub(Other->Damage, Armour);
      HP = WrapSub(HP, d);
      FormCounter = WrapSub(FormCounter, d);
      Flash();
      Parts[0]->MoveBy(1, 0);
      ShowGauge();
      if (HP < 1) {
        // The killing missile's multiplier is kept; RunDeath shows it when it is above 1.
        ScoreMultiplier = Other->ScoreMultiplier;
        if (Owner) Owner->BossKillMultiplier = Other->ScoreMultiplier;
      }
      break;
    }
    default: break;
  }
  // LockHP records the lowest HP reached.
  LockHP = std::min(LockHP, HP);
}

// ---------------------------------------------------------------------------
// Actions

void TBoss::StartFins(bool Spread) { State[0] = Spread ? 1 : 4; }

void TBoss::StartCharge(bool First) {
  // Steps 1 to 3 are the first charge (arm 4) and steps 4 to 6 the second (arm 6).
  State[1] = First ? 1 : 4;
  Timer[1] = 0;
}

// Fin steps: 1 turns parts 12 to 15 out and launches three TFF, 2 fans them to separate angles, 3
// fires every frame until StartFins(false), and 4 folds them back. All angles are relative to the
// body.
void TBoss::RunFins() {
  const int32_t body = Parts[0]->Angle;
  const int32_t t = Timer[0];
  const int32_t x = PartCentreX(12), y = PartCentreY(12);
  switch (State[0]) {
    case 1:
      if (t == 1) Sound(25, 10);
      for (int p = 12; p <= 15; ++p) TurnPart(p, body + 2350, 4);
      // Moves on once the first fin's angle is at or below body+2400.
      if ((body + 2400) % 4096 >= Parts[12]->Angle) {
        State[0] = 2;
        Timer[0] = 0;
        if (Owner) {
          SpawnObject(*Owner, "TFF", {x, y - 64, 3512});
          SpawnObject(*Owner, "TFF", {x, y - 32, 3820});
          SpawnObject(*Owner, "TFF", {x, y, 4240});
        }
      }
      break;
    case 2:
      TurnPart(12, body + 2488, 6);
      TurnPart(13, body + 2796, 6);
      TurnPart(14, body + 3216, 6);
      TurnPart(15, body + 3528, 6);
      if (Parts[15]->Angle >= (body + 3528) % 4096) {
        State[0] = 3;
        Timer[0] = 0;
      }
      break;
    case 3: {
      const int32_t a = (body + 3900) % 4096;
      // The shot leaves 32 px from part 12 along the fire angle.
      const int32_t px = RoundToInt(double(x) + 32.0 * fx::Cos(a));
      const int32_t py = RoundToInt(double(y) + 32.0 * fx::Sin(a));
      // Intensity ramps 0.05 per frame and reaches 1 at t 20.
      const float l = std::min(0.05f * float(t), 1.0f);
      if (Owner) {
        SpawnObject(*Owner, "TBlightBall", {px, py, a, l});
        if (t % 2 == 0) SpawnObject(*Owner, "TFlare", {px, py, l});
      }
      break;
    }
    case 4:
      for (int p = 12; p <= 15; ++p) TurnPart(p, body + 3600, 8);
      if (Parts[12]->Angle >= (body + 3600) % 4096) {
        State[0] = 0;
        Timer[0] = 0;
      }
      break;
    default: break;
  }
  Timer[0] = WrapAdd(Timer[0], 1);
}

void TBoss::Muzzle(int32_t Arm, int32_t& MX, int32_t& MY) const {
  const TJoint* j = Parts[size_t(Arm)];
  const double x = j->Sprite->X, y = j->Sprite->Y;
  // The arm angle is turned three quarters of 4096, and the muzzle lies 186 px along it and 16 px
  // across.
  const int32_t a = (j->Angle + 3072) % 4096;
  const double c = fx::Cos(a), s = fx::Sin(a);
  MX = RoundToInt(x - 186.0 * c + 16.0 * s);
  MY = RoundToInt(y + 16.0 * c - 186.0 * s);
}

void TBoss::ChargeLight(int32_t MX, int32_t MY, int32_t T) {
  if (!Owner) return;
  // The glow grows faster on even frames, so it flickers: 2.8 at T 10 but 2.44 at T 11.
  const double scale = T % 2 != 0 ? 2.0 + 0.04 * T : 2.0 + 0.08 * T;
  SpawnObject(*Owner, "TBLight", {double(MX), double(MY), scale, 2000});
  if (ExEffects) SpawnObject(*Owner, "TBallKage", {MX, MY, 0, 0, 10, 0, scale});
  if (T % 2 == 0 && T < 80) {
    const int32_t r = Random(4095);
    SpawnObject(*Owner, "TParticle2",
                {RoundToInt(MX + 60.0 * fx::Cos(r)), RoundToInt(MY + 60.0 * fx::Sin(r)), 1, r, -1, 30});
  }
}

void TBoss::DashStart(int32_t Offset, int32_t MX, int32_t MY) {
  if (Owner) {
    SpawnObject(*Owner, "TExplarge", {MX, MY, 0, false});
    Quake(Owner, 8, 30);
  }
  // Contact damage is 1000 for the dash. The move machine resets so the next MoveTo plans afresh.
  Damage = 1000;
  State[11] = 0;
  Timer[11] = 0;
  const int32_t py = Owner ? Owner->PlayerY : 240;
  // Aims from the vertical gap between the boss and the player's Y plus Offset and the boss's X,
  // then turns the result half a turn (2048).
  DashHeading = (RoundToInt(double(fx::ArcAngle(double(py) + Offset - Y, -double(X)))) + 2048) % 4096;
}

void TBoss::TrailExplosion(int32_t MX, int32_t MY) {
  if (!Owner) return;
  const int32_t r1 = Random(32), r2 = Random(32);
  SpawnObject(*Owner, "TExpBasic", {MX + r1 - 16, MY + r2 - 16, 0, 0.0, 3.0, 1});
}

void TBoss::RunCharge() {
  const int32_t t = Timer[1];
  // Trail explosions come every frame at effect level 2 or more, every 2nd frame at 1 and every
  // 3rd frame below.
  const int32_t k = EffectLevel <= 0 ? 3 : (EffectLevel == 1 ? 2 : 1);
  const int32_t px = Owner ? Owner->PlayerX : 0;
  int32_t mx = 0, my = 0;
  auto dashMove = [&]() {
    // The speed along DashHeading is t−28. For the first 28 frames the root moves against the
    // heading while slowing, then forward up to 6 px per frame at t 34.
    Parts[0]->MoveBy(float(t - 28) * fx::Cos(DashHeading), float(t - 28) * fx::Sin(DashHeading));
  };
  switch (State[1]) {
    case 1:
      if (t == 0) Sound(16, 8);
      // If the player is more than 64 px right of the boss at t 20, a four-shot homing fan fires.
      if (t == 20 && px > X + 64) State[7] = 3;
      MoveTo(550, 300, 0.1f);
      PlayPose(BossPoseFirstCharge);
      Muzzle(4, mx, my);
      ChargeLight(mx, my, t);
      if (t >= 60) {
        DashStart(128, mx, my);
        State[1] = 2;
        Timer[1] = 0;
      }
      break;
    case 2:
      // The arm is collidable only during the dash; step 3 turns it off the next frame.
      Parts[4]->Sprite->Collidable = 1;
      PlayPose(BossPoseFirstDash);
      dashMove();
      Muzzle(4, mx, my);
      if (t % k == 0) TrailExplosion(mx, my);
      if (t > 34) {
        State[1] = 3;
        Timer[1] = 0;
        Damage = 100;
      }
      break;
    case 3:
      Parts[4]->Sprite->Collidable = 0;
      State[1] = 0;
      break;
    case 4:
      if (t == 0) Sound(16, 8);
      if (t == 10 && px > X + 64) State[7] = 3;
      MoveTo(550, 200, 0.3f);
      PlayPose(BossPoseSecondCharge);
      Muzzle(6, mx, my);
      ChargeLight(mx, my, t);
      if (t >= 80) {
        DashStart(64, mx, my);
        State[1] = 5;
        Timer[1] = 0;
      }
      break;
    case 5:
      Parts[6]->Sprite->Collidable = 1;
      PlayPose(BossPoseSecondDash);
      dashMove();
      Muzzle(6, mx, my);
      if (t % k == 0) TrailExplosion(mx, my);
      if (t > 34) {
        State[1] = 6;
        Timer[1] = 0;
        Damage = 100;
        // The move machine and Arrived are reset so phase 5's later MoveTo plans a new move
        // instead of reading a stale arrival.
        State[11] = 0;
        Timer[11] = -1;
        Arrived = false;
      }
      break;
    case 6:
      Parts[6]->Sprite->Collidable = 0;
      State[1] = 0;
      Arrived = false;
      break;
    default: break;
  }
  Timer[1] = WrapAdd(Timer[1], 1);
}

void TBoss::TurretSprays() {
  if (!Owner) return;
  const int32_t x = PartCentreX(16), y = PartCentreY(16);
  SpawnObject(*Owner, "TFF", {x, y, 0});
  SpawnObject(*Owner, "TFF", {x, y, 2048});
}

void TBoss::ToggleTurret() {
  // A second call while the turret runs starts the retract.
  if (State[2] != 0) {
    State[2] = 3;
    return;
  }
  State[2] = 1;
  Timer[2] = 0;
  Parts[17]->SetAngle(0);
  TurretSprays();
  Sound(25, 10);
}

void TBoss::ScaleRod(float FY) {
  TJoint* rod = Parts[17];
  const int32_t a = rod->Angle;
  // The rod is scaled with its angle at 0 and then turned back, so the stretch is along its own
  // unturned Y axis.
  rod->SetAngle(0);
  rod->Scale(1.0f, FY);
  rod->SetAngle(a);
}

void TBoss::FireTurretPair() {
  const int32_t c = TurretShotCounter;
  if (Owner) {
    const int32_t x = PartCentreX(16), y = PartCentreY(16);
    // The counter cycles 0 to 15. For c = 5 the shots go at 1664 and 3712, with speeds 4 and 6.
    SpawnObject(*Owner, "TBossShot0", {x, y, (1152 * c) % 4096, 4 + c % 5});
    SpawnObject(*Owner, "TBossShot0", {x, y, (1152 * c + 2048) % 4096, 5 + c % 4});
  }
  TurretShotCounter = c >= 15 ? 0 : c + 1;
}

void TBoss::RunTurret() {
  int32_t t = Timer[2];
  // The rod swings by −20·cos(32t) per frame. When 32t reaches 4065 (t 128), Timer[2] resets and
  // the swing repeats.
  auto swing = [&]() {
    Parts[17]->Rotate(RoundToInt(-20.0 * fx::Cos(32 * t)));
    if (32 * t >= 4065) Timer[2] = 0;
  };
  const int32_t x = PartCentreX(16), y = PartCentreY(16);
  switch (State[2]) {
    case 1:
      // The rod grows 4% per frame until t 60.
      ScaleRod(1.04f);
      swing();
      if (t == 20) Sound(16, 8);
      if (t >= 20 && Owner)
        SpawnObject(*Owner, "TBLight", {double(x), double(y), t % 2 != 0 ? 0.1 * t : 0.12 * t, 2000});
      if (t > 59) {
        State[2] = 2;
        Timer[2] = -1;
      }
      break;
    case 2:
      swing();
      // The turret fires a pair every 2nd frame until ToggleTurret, the form change or the
      // time-out sets step 3.
      if (t % 2 == 0) FireTurretPair();
      if (t % 10 == 0) Sound(24, 9);
      if (t % 6 == 0 && Owner) SpawnObject(*Owner, "TMissileFlash", {x, y});
      break;
    case 3:
      ScaleRod(0.95f);
      swing();
      // The rod shrinks 5% per frame until part 16 is less than 8 px below it. It is then restored
      // to full scale and aligned with arm 3.
      if (Parts[16]->Sprite->Y - Parts[17]->Sprite->Y < 8) {
        State[2] = 0;
        Timer[2] = 0;
        Parts[17]->SetAngle(0);
        Parts[17]->SetScale(1.0f, 1.0f);
        Parts[17]->SetAngle(Parts[3]->Angle);
        Sound(25, 10);
        TurretSprays();
      }
      break;
    default: break;
  }
  Timer[2] = WrapAdd(Timer[2], 1);
}

void TBoss::RunMissilePods() {
  const int32_t t = Timer[3];
  // The pod opens by 20 per frame for 20 frames.
  if (t >= 0 && t <= 19) Parts[18]->Rotate(-20);
  if (t == 20 || t == 30 || t == 40 || t == 50) {
    // The pairs use n = 0, 2, 4, 6 at t 20, 30, 40, 50, and n+1 for the second missile.
    const int32_t n = (t - 20) / 5;
    if (Owner) {
      SpawnObject(*Owner, "TZ05Missile", {X + 57, Y - 128, n});
      SpawnObject(*Owner, "TZ05Missile", {X + 57, Y - 128, n + 1});
      SpawnObject(*Owner, "TMissileFlash", {X + 57, Y - 128});
    }
    Sound(4, 4);
  }
  if (t >= 60 && t <= 79) Parts[18]->Rotate(20);
  if (t == 80) {
    // The pod snaps to the body angle. The form change jumps Timer[3] to 80 to close it at once.
    Parts[18]->SetAngle(Parts[0]->Angle);
    State[3] = 0;
    Timer[3] = 0;
  }
  Timer[3] = WrapAdd(Timer[3], 1);
}

void TBoss::RunFunnelLaunch() {
  // State 1 to 3 gives variant v 0 to 2. Variant 1 launches six funnels 8 apart; the others launch
  // four funnels 24 apart.
  const int32_t v = State[4] - 1;
  const int32_t n = v == 1 ? 6 : 4;
  const int32_t s = v == 1 ? 8 : 24;
  const int32_t t = Timer[4];
  const int32_t hull = Parts[9]->Angle;
  // Hatch 11 opens before t 20 and closes from t 50 to 70.
  if (t < 20) TurnPart(11, hull + 3200, 4);
  if (t == 20) {
    const double x9 = Parts[9]->Sprite->X, y9 = Parts[9]->Sprite->Y;
    const double c = fx::Cos(hull), sn = fx::Sin(hull);
    for (int32_t i = 0; i < n; ++i) {
      // For v 0 the funnels sit 60, 84, 108 and 132 px along the hull angle from part 9.
      const double d = 60 + s * i;
      const int32_t px = RoundToInt(x9 + d * c - 10 * sn);
      const int32_t py = RoundToInt(y9 + d * sn - 10 * c);
      // No funnels spawn while signal 1 (form change) is set.
      if (Owner && Owner->Stage1BossSignal != 1) SpawnObject(*Owner, "TFunnel", {px, py, v, i});
    }
    Sound(20, 5);
    if (Owner) Owner->FunnelVariant = uint8_t(v);
  }
  if (t >= 50 && t < 70) TurnPart(11, hull, 4);
  if (t == 70) {
    Parts[11]->SetAngle(hull);
    State[4] = 0;
    Timer[4] = 0;
  }
  Timer[4] = WrapAdd(Timer[4], 1);
}

void TBoss::RunHomingVolley() {
  const int32_t t = Timer[7];
  auto fire = [&](int32_t Angle) {
    if (Owner) SpawnObject(*Owner, "THoming", {X + 57, Y - 128, Angle});
    Sound(22, 10);
  };
  // Volley 2 is four straight shots at t 0, 30, 120 and 150. Volley 3 is a fan of −128, 0, 128 and
  // 256 at 10-frame steps.
  if (State[7] == 2) {
    if (t == 0 || t == 30 || t == 120 || t == 150) fire(0);
    if (t == 151) {
      State[7] = 0;
      Timer[7] = -1;
    }
  } else if (State[7] == 3) {
    if (t == 0) fire(-128);
    if (t == 10) fire(0);
    if (t == 20) fire(128);
    if (t == 30) fire(256);
    if (t == 31) {
      State[7] = 0;
      Timer[7] = -1;
    }
  }
  Timer[7] = WrapAdd(Timer[7], 1);
}

void TBoss::RunFormChange() {
  const int32_t t = Timer[6];
  TOBJList* w = Owner;
  switch (State[6]) {
    case 1:
      if (t == 0) {
        if (w) {
          SpawnObject(*w, "TExplarge", {PartCentreX(2), PartCentreY(2), 1, true});
          Quake(w, 8, 30);
        }
        // Unless the time-out runs, every action is cancelled: charge off, turret retracting, pods
        // closing, guard off, move replanned and fins folding. Signal 1 also blocks funnel spawns.
        if (State[8] == 0) {
          Damage = 100;
          State[1] = 0;
          State[2] = 3;
          State[3] = 1;
          Timer[3] = 80;
          State[5] = 0;
          State[11] = 0;
          Timer[11] = 0;
          if (w) w->Stage1BossSignal = 1;
          StartFins(false);
        }
      }
      if (t >= 10) {
        if (State[8] != 0) {
          State[6] = 3;
          if (w) w->Stage1BossSignal = 0;
        } else {
          State[6] = 2;
        }
        Timer[6] = 0;
        // The weak part and its glow copy (slot 21, the copy of part 2) vanish.
        Parts[2]->Sprite->Visible = 0;
        if (ExEffects && Parts[21]) Parts[21]->Sprite->Visible = 0;
      }
      break;
    case 2:
      // The division is on integers, so the root drifts down-right by 6, then 5 … then 0 px as t
      // runs from 0 to 30.
      if (t <= 30) Parts[0]->MoveBy(float((30 - t) / 5), float((30 - t) / 5));
      PlayPose(BossPoseFormChange);
      if (t >= 50) {
        State[6] = 3;
        // The script resumes in second-form phase 7.
        State[9] = 7;
        Timer[9] = -1;
        if (w) w->Stage1BossSignal = 0;
      }
      break;
    default: break;
  }
  Timer[6] = WrapAdd(Timer[6], 1);
}

void TBoss::RunTimeOut() {
  TOBJList* w = Owner;
  const int32_t t = Timer[8];
  switch (State[8]) {
    case 1: {
      // Spreads the fins and cancels the charge, turret and guard pose.
      if (t == 0) {
        StartFins(true);
        Sound(25, 10);
        Damage = 100;
        State[1] = 0;
        State[2] = 3;
        State[5] = 0;
        State[11] = 0;
        Timer[11] = 0;
        Arrived = false;
      }
      // Creeps toward (500,147) at a very low acceleration until it arrives.
      if (!Arrived) MoveTo(500, 147, 0.05f);
      const double qx = double(Parts[9]->Sprite->X) - 50, qy = double(Parts[9]->Sprite->Y) + 48;
      if (t == 30) Sound(16, 8);
      // From t 31, a charge glow grows at a point offset from part 9, with particles until t 150.
      if (t > 30) {
        PlayPose(BossPoseTimeOutCharge);
        if (w) {
          SpawnObject(*w, "TBLight", {qx, qy, t % 2 != 0 ? 2 + 0.06 * t : 2 + 0.08 * t, 2000});
          if (t % 2 == 0 && t < 150) {
            const int32_t r = Random(4095);
            SpawnObject(*w, "TParticle2",
                        {RoundToInt(qx + 60.0 * fx::Cos(r)), RoundToInt(qy + 60.0 * fx::Sin(r)), 1, r, -1, 30});
          }
        }
      }
      // When time runs out, the eraser shot and its controls spawn, and the boss moves to the
      // recoil step.
      if (w && w->TimeLeft < 1) {
        State[8] = 2;
        Timer[8] = -1;
        const int32_t ex = RoundToInt(double(Parts[9]->Sprite->X) - 70);
        const int32_t ey = RoundToInt(double(Parts[9]->Sprite->Y) + 40);
        SpawnObject(*w, "TEraserCore", {ex, ey});
        SpawnObject(*w, "TBoxContrl", {5});
        SpawnObject(*w, "TSRControl", {ex, ey, 2048});
        Sound(21, 10);
      }
      break;
    }
    case 2:
      // The recoil moves the root right by 15, 14 … 1 px, 120 px in total.
      if (t < 15) Parts[0]->MoveBy(float(15 - t), 0);
      PlayPose(BossPoseTimeOutFired);
      break;
    default: break;
  }
  Timer[8] = WrapAdd(Timer[8], 1);
}

void TBoss::RunDeath() {
  TOBJList* w = Owner;
  const int32_t t = Timer[12];
  // The gauge stays hidden for the whole death run.
  if (TBossGauge2* g = Gauge.Get()) g->Hide();
  auto sink = [&]() {
    PlayPose(BossPoseDeath);
    Parts[0]->MoveBy(0.5f, 1.0f);
  };
  switch (State[12]) {
    case 1:
      // Marks the stage cleared and stops all music and sound once, at the first death frame.
      if (t == 0 && w) {
        SpawnObject(*w, "TDying");
        w->StageCleared = true;
        fx::MusicStopAll(w);
        if (w->SoundEffects) w->SoundEffects->StopAll();
      }
      if (t > 2) {
        State[12] = 2;
        Timer[12] = -1;
        if (w) {
          SpawnObject(*w, "TBoxContrl", {4});
          w->Stage1BossSignal = 4;
          SpawnObject(*w, "TExplarge", {X, Y, 1, true});
          Quake(w, 8, 30);
          // The multiplier text is placed no further right than x 576.
          if (ScoreMultiplier > 1) SpawnObject(*w, "TMultiple", {ScoreMultiplier, std::min(X, 576), Y});
        }
      }
      break;
    case 2: {
      // Each step the boss takes the death pose and sinks 0.5 px right and 1 px down; step 2 ends
      // once Y passes 600.
      sink();
      if (t > 60 && t % 10 == 0 && Random(2) == 0 && w) {
        const int32_t r = Random(256), r2 = Random(256);
        SpawnObject(*w, "TExpSmall", {X + r - 128, Y + r2 - 128, 0, 0, 1});
      }
      const int32_t a = Random(4095);
      if (w) {
        if (t > 60 && t % 2 == 0) {
          SpawnObject(*w, "TBLight", {double(X), double(Y), 8 + 0.2 * t, 2000});
          if (Y < 600)
            SpawnObject(*w, "TParticle2", {RoundToInt(X + (t + 160) * double(fx::Cos(a))),
                                           RoundToInt(Y + (t + 160) * double(fx::Sin(a))), 2, a, -1, 50});
        } else {
          SpawnObject(*w, "TBLight", {double(X), double(Y), 5 + 0.2 * t, 2000});
        }
      }
      if (Y > 600) {
        State[12] = 3;
        Timer[12] = -1;
      }
      break;
    }
    case 3:
      sink();
      // The light shrinks by 3 per frame from 100.
      if (w) SpawnObject(*w, "TBLight", {double(X), double(Y), 100 - 3.0 * t, 2000});
      if (t > 30) {
        // If the result is already shown, the cut-in is skipped and the boss goes straight to
        // removal.
        if (w && w->ResultShown) {
          State[12] = 5;
        } else {
          if (w) SpawnObject(*w, "TBossDyingCutin", {20});
          State[12] = 4;
        }
        Timer[12] = -1;
      }
      break;
    case 4:
      if (t >= 18) {
        State[12] = 5;
        Timer[12] = -1;
      }
      break;
    // Step 5 runs once: it kills the boss, records the clear frame and moves to step 6, where
    // nothing more happens.
    case 5:
      if (w) SpawnObject(*w, "TBoxContrl", {3});
      Kill();
      if (w) w->ClearFrame = w->Frame;
      Sound(13, 0);
      State[12] = 6;
      break;
    default: break;
  }
  // Called on every death step, not only at the end.
  if (w) BossSkipToResult(*w, 0);
  Timer[12] = WrapAdd(Timer[12], 1);
}

// Registers the class at static initialisation under "TBoss", built from two int32 arguments: the
// start X and Y.
static const bool kRegBoss = RegisterObjectClass<TBoss, int32_t, int32_t>("TBoss");
