/*
 * Builds the game-screen gauges from sprite parts made with MakePart: shield, mothership and
 * missile bars, limit time, a plate behind text, a frame counter, and enemy and boss health bars.
 * Constructors create all parts at fixed part indexes. Move then only toggles visibility, rescales
 * the fill and glow parts, recolours them, or sets digit patterns, reading values from the owner
 * world or from the target object. The limit time, frame counter and missile gauge add separate
 * counter or part objects to the owner's list. The limit time and frame counter keep references to
 * their counters so their Kill can remove them too. Every class is registered by name with the
 * argument types it is spawned with.
 */
#include "core/screens/HudGauges.h"

#include <algorithm>
#include <string>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Unit1.h"
#include "core/screens/ScreenParts.h"
#include "core/screens/TextSprites.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

using screens::MakePart;
using screens::SetPartsVisible;
using screens::Spr;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;

// False without an owner world.
bool Playing(const TOBJ* O) { return O->Owner && O->Owner->Phase == PhasePlaying; }

// Source rectangles and draw priorities for one bar. GlowY2 is the bottom source row of the glow,
// and the Label fields give the label's width and source rectangle.
struct TBarLook {
  uint16_t Prio[5];  // frame, fill, back, glow, label
  uint32_t FillColor;
  int GlowY2;
  uint32_t GlowColor;
  int LabelW;
  int LabelY1, LabelX2, LabelY2;
};

// Frame, fill (centre 24 px in), back, glow (centre (24, 12) in, twice as
// high) and label of the shield and mothership bars.
void BuildBar(TOBJ* O, int32_t X, int32_t Y, const TBarLook& L) {
  const float x = float(X), y = float(Y);
  // Part indexes matter: UpdateBar rescales part 1 (fill) and part 3 (glow).
  MakePart(O, 0, x, y, 224, 32, L.Prio[0], sbAlpha, TexGauge, 1, 1, 224, 32);
  TJoint* fill = MakePart(O, 1, x, y, 224, 16, L.Prio[1], sbAdd, TexGauge, 1, 49, 224, 64, L.FillColor);
  screens::ShiftCentre(fill->Sprite.get(), 24, 0);
  MakePart(O, 2, x, y, 224, 16, L.Prio[2], sbAlpha, TexGauge, 1, 33, 224, 48);
  TJoint* glow = MakePart(O, 3, x, y, 224, 32, L.Prio[3], sbAdd, TexGauge, 1, 65, 224, L.GlowY2, L.GlowColor, true);
  screens::ShiftCentre(glow->Sprite.get(), 24, 12);
  glow->Sprite->Scale(1, 2);
  // The label sits 8 px left of and 12 px above the bar.
  MakePart(O, 4, x - 8, y - 12, L.LabelW, 32, L.Prio[4], sbAlpha, TexGauge, 1, L.LabelY1, L.LabelX2, L.LabelY2);
}

// Shows the bar while playing and scales its fill and glow to S.
void UpdateBar(TOBJ* O, float S) {
  SetPartsVisible(O, Playing(O));
  Spr(O, 1)->SetScale(S, 1);
  // The glow keeps the height scale of 2 set in BuildBar.
  Spr(O, 3)->SetScale(S, 2);
}

// The pattern of counter position i of the text T shown right-aligned in
// Width positions with leading zeros: the digit, or 0 before the text.
int RightAligned(const std::string& T, int i, int Width) {
  // With T="123" and Width 5, positions 0 and 1 give 0 and positions 2 to 4 give 1, 2, 3. A text
  // longer than Width keeps only its last Width characters.
  const int L = int(T.size());
  if (i < Width - L) return 0;
  const char c = T[size_t(i + L - Width)];
  return c >= '0' && c <= '9' ? c - '0' : CounterEmpty;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shield, mothership and missiles

THPGauge2::THPGauge2(TOBJList* Owner_, int32_t X_, int32_t Y_) : TOBJ(Owner_) {
  Name = "THPGauge2";
  Group = GroupScreen;
  X = X_;
  Y = Y_;
  BuildBar(this, X, Y,
           {{501, 502, 503, 500, 499}, MakeARGB(255, 128, 0, 0), 96, MakeARGB(255, 255, 60, 0), 96, 97, 96, 128});
}

void THPGauge2::Move() {
  TOBJ::Move();
  // Shield 3500 gives a scale of 0.5, and 7000 gives a full bar.
  UpdateBar(this, Owner ? float(double(Owner->PlayerShield) / 7000.0) : 0.0f);
}

TMSGauge2::TMSGauge2(TOBJList* Owner_, int32_t X_, int32_t Y_, uint8_t Frozen_) : TOBJ(Owner_) {
  Name = "TMSGauge2";
  Group = GroupScreen;
  X = X_;
  Y = Y_;
  Frozen = Frozen_;
  BuildBar(this, X, Y,
           {{101, 102, 103, 100, 99}, MakeARGB(255, 80, 64, 0), 95, MakeARGB(255, 200, 180, 0), 144, 129, 144, 160});
}

void TMSGauge2::Move() {
  TOBJ::Move();
  // A frozen gauge skips the whole update, visibility included, so it keeps its state.
  if (Frozen) return;
  UpdateBar(this, Owner ? float(double(Owner->MotherShipHP) / 12000.0) : 0.0f);
}

TMiSGauge2::TMiSGauge2(TOBJList* Owner_, int32_t X_, int32_t Y_) : TOBJ(Owner_) {
  Name = "TMiSGauge2";
  Group = GroupScreen;
  X = X_;
  Y = Y_;
  // Only the label belongs to this object. The eight missile cells are separate objects at a 26 px
  // pitch.
  MakePart(this, 0, float(X - 8), float(Y - 12), 112, 32, 499, sbAlpha, TexGauge, 1, 161, 112, 192);
  if (!Owner) return;
  for (int i = 0; i < 8; ++i) Owner->Add(new TMiSGaugeParts(Owner, X + 6 + 26 * i, Y - 2, i));
}

void TMiSGauge2::Move() {
  TOBJ::Move();
  Spr(this, 0)->Visible = Playing(this) ? 1 : 0;
}

TMiSGaugeParts::TMiSGaugeParts(TOBJList* Owner_, int32_t X_, int32_t Y_, int32_t Index_) : TOBJ(Owner_) {
  Name = "TMiSGaugeParts";
  Group = GroupScreen;
  X = X_;
  Y = Y_;
  Index = Index_;
  MakePart(this, 0, float(X), float(Y), 32, 32, 502, sbAlpha, TexGauge, 97, 97, 128, 128);
  MakePart(this, 1, float(X), float(Y), 32, 32, 501, sbAdd, TexGauge, 129, 97, 160, 128);
  // The top white layer is the only part that shows whether the cell is stocked.
  MakePart(this, 2, float(X), float(Y), 32, 32, 500, sbAdd, TexGauge, 161, 97, 192, 128, kWhite, true);
}

void TMiSGaugeParts::Move() {
  TOBJ::Move();
  SetPartsVisible(this, Playing(this));
  // Runs after SetPartsVisible, so with MissileStock 3 cells 0 to 2 stay lit and cells 3 to 7 show
  // only their lower layers.
  if (Owner && Index >= Owner->MissileStock) Spr(this, 2)->Visible = 0;
}

// ---------------------------------------------------------------------------
// Limit time, plates, frame counter

TLimitTime::TLimitTime(TOBJList* Owner_, int32_t X_, int32_t Y_) : TOBJ(Owner_) {
  Name = "TLimitTime";
  Group = GroupScreen;
  X = X_;
  Y = Y_;
  MakePart(this, 0, float(X), float(Y), 208, 32, 502, sbAlpha, TexGauge, 0, 224, 207, 255, MakeARGB(172, 196, 196, 196));
  MakePart(this, 1, float(X + 22), float(Y - 7), 64, 32, 501, sbAdd, TexFontGothic, 432, 304, 495, 335);
  if (!Owner) return;
  // Digit i is drawn at slot kSlot[i]. Digits 0 to 2 take slots 0 to 2, digits 3 and 4 take slots
  // 4 and 5, and Digits[5] sits at slot 3 as the point.
  static constexpr int kSlot[6] = {0, 1, 2, 4, 5, 3};
  for (int i = 0; i < 6; ++i) {
    auto* d = new TMoji_counter(Owner, X + 96 + 14 * kSlot[i], Y - 7, 501);
    Owner->Add(d);
    Digits[size_t(i)] = d;
  }
  SetGlyphPattern(Digits[5].Get(), CounterPoint);
}

void TLimitTime::Move() {
  TOBJ::Move();
  if (!Owner) return;
  // TimeLeft 12345 becomes "1234", shown as 012.34. A negative time shows as 000.00.
  const std::string t = std::to_string(std::max(Owner->TimeLeft, 0) / 10);
  for (int i = 0; i < 5; ++i) SetGlyphPattern(Digits[size_t(i)].Get(), uint16_t(RightAligned(t, i, 5)));
  // The gauge leaves once the result screen is shown.
  if (Owner->ResultShown) Kill();
}

void TLimitTime::Kill() {
  TOBJ::Kill();
  // The counters are separate objects in the owner's list, so they are killed here with the gauge.
  for (auto& d : Digits)
    if (TOBJ* o = d.Get()) o->Kill();
}

TMojiBack::TMojiBack(TOBJList* Owner_, int32_t X_, int32_t Y_, int32_t Width) : TOBJ(Owner_) {
  Name = "TMojiBack";
  Group = GroupScreen;
  X = X_;
  Y = Y_;
  MakePart(this, 0, float(X), float(Y), Width, 28, 510, sbAlpha, TexGauge, 1, 193, 112, 224, MakeARGB(196, 0, 0, 0));
}

void TMojiBack::Move() {
  TOBJ::Move();
  // The Owner dereference comes after Playing, which is already false without an owner.
  Spr(this, 0)->Visible = Playing(this) && !Owner->CutScene ? 1 : 0;
}

TFPSIndicator::TFPSIndicator(TOBJList* Owner_, int32_t X_, int32_t Y_) : TOBJ(Owner_) {
  Name = "TFPSIndicator";
  Group = GroupScreen;
  X = X_;
  Y = Y_;
  MakePart(this, 0, float(X), float(Y), 112, 32, 502, sbAlpha, TexGauge, 112, 192, 239, 223, MakeARGB(196, 0, 0, 0));
  MakePart(this, 1, float(X), float(Y - 10), 48, 32, 501, sbAdd, TexFontGothic, 384, 304, 431, 335);
  if (!Owner) return;
  for (int i = 0; i < 3; ++i) {
    auto* d = new TMoji_counter(Owner, X + 40 + 14 * i, Y - 10, 501);
    Owner->Add(d);
    Digits[size_t(i)] = d;
  }
}

void TFPSIndicator::Move() {
  TOBJ::Move();
  const std::string f = std::to_string(FramesPerSecond);
  for (size_t i = 0; i < 3; ++i) {
    // Left-aligned: 60 shows as 6, 0 and an empty third counter, and digits past the third are
    // dropped.
    const char c = i < f.size() ? f[i] : 0;
    SetGlyphPattern(Digits[i].Get(), uint16_t(c >= '0' && c <= '9' ? c - '0' : CounterEmpty));
  }
  if (Owner && Owner->ResultShown) Kill();
}

void TFPSIndicator::Kill() {
  TOBJ::Kill();
  for (auto& d : Digits)
    if (TOBJ* o = d.Get()) o->Kill();
}

// ---------------------------------------------------------------------------
// Enemy and boss bars

TEnemyGauge2::TEnemyGauge2(TOBJList* Owner_, TOBJ* Target_, int32_t OX, int32_t OY)
    : TEnemyGauge2(Owner_, Target_, OX, OY, false) {}

TEnemyGauge2::TEnemyGauge2(TOBJList* Owner_, TOBJ* Target_, int32_t OX, int32_t OY, bool Boss) : TOBJ(Owner_) {
  // One class serves both; Boss widens the fill to 240 px and the glow to 300 px, and changes the
  // marks.
  Name = Boss ? "TBossGauge2" : "TEnemyGauge2";
  Group = GroupOverlay;
  Target = Target_;
  OffsetX = OX;
  OffsetY = OY;
  Build(Boss);
}

void TEnemyGauge2::Build(bool Boss) {
  const TOBJ* t = Target.Get();
  X = t ? t->X : 0;
  Y = t ? t->Y : 0;
  const float x = float(X), y = float(Y);
  const int fillW = Boss ? 240 : 180, glowW = Boss ? 300 : 224;
  // Part 0 is the fill; the glow (1), the back (2) and every mark are hung on it, so moving part 0
  // moves the whole bar.
  TJoint* fill = MakePart(this, 0, x + 24, y, fillW, 16, 502, sbAdd, TexGauge, 25, 49, 203, 64);
  TJoint* glow = MakePart(this, 1, x, y, glowW, 32, 500, sbAdd, TexGauge, 1, 65, 224, 95, kWhite, true);
  screens::ShiftCentre(glow->Sprite.get(), 24, 12);
  glow->Sprite->Scale(1, 2);
  screens::Hang(fill, glow);
  screens::Hang(fill, MakePart(this, 2, x + 24, y, fillW, 16, 503, sbAlpha, TexGauge, 25, 33, 203, 48));
  const int32_t maxHP = t ? t->MaxHP : 0;
  auto mark = [&](float mx) {
    // Marks stop at MaxObjectParts rather than fail.
    if (PartCount >= MaxObjectParts) return;
    screens::Hang(fill, MakePart(this, PartCount, mx, y, 1, 16, 501, sbAlpha, TexGauge, 33, 49, 34, 64,
                                 MakeARGB(128, 78, 78, 78), true));
  };
  if (maxHP > 0) {
    if (Boss) {
      // A single boss mark at a fraction (240 - 8 * Armour) / maxHP of the 240 px fill. For
      // example, Armour 0 with maxHP 480 puts it 120 px in.
      mark(x + 24.0f + float((57600.0 - 1920.0 * double(t->Armour)) / double(maxHP)));
    } else {
      // One mark per 30 HP, spaced 5400 / maxHP px apart, which is 30 HP of the 180 px fill. maxHP
      // 90 gives marks at 60, 120 and 180 px.
      const int32_t marks = maxHP / 30;
      for (int32_t n = 1; n <= marks && PartCount < MaxObjectParts; ++n)
        mark(x + 24.0f + float(double(n) * 5400.0 / double(maxHP)));
    }
  }
  // The bar stays hidden until Show is called.
  SetPartsVisible(this, false);
  fill->MoveTo(float(double(X) + OffsetX), float(double(Y) + OffsetY));
}

void TEnemyGauge2::Move() {
  TOBJ::Move();
  const TOBJ* t = Target.Get();
  if (!t) {
    // The owner let its target go first: nothing left to show.
    Kill();
    return;
  }
  X = t->X;
  Y = t->Y;
  Parts[0]->MoveTo(float(double(X) + OffsetX), float(double(Y) + OffsetY));
  // The fraction is clamped at 0 and is 0 when MaxHP is not positive. The glow's height scale here
  // is 1.5, against 2 at build time.
  const double f = t->MaxHP > 0 ? std::max(0.0, double(t->HP) / double(t->MaxHP)) : 0.0;
  Spr(this, 0)->SetScale(float(f), 1);
  Spr(this, 1)->SetScale(float(f), 1.5f);
  // The bar is green-tinted above half health and yellow-tinted at or below it. At or below the
  // warning level, every third frame turns it red.
  int r = f > 0.5 ? 0 : 80, g = 80;
  if (t->HP <= WarningLevel(*t) && Owner && Owner->Frame % 3 == 0) r = 80, g = 0;
  for (int i = 0; i < 2; ++i) screens::SetRGB(Spr(this, i), r, g, 0);
}

void TEnemyGauge2::Show() { SetPartsVisible(this, true); }
void TEnemyGauge2::Hide() { SetPartsVisible(this, false); }

TBossGauge2::TBossGauge2(TOBJList* Owner_, TOBJ* Target_, int32_t OX, int32_t OY)
    : TEnemyGauge2(Owner_, Target_, OX, OY, true) {}

TEnemyGauge::TEnemyGauge(TOBJList* Owner_, int32_t X_, int32_t Y_, int32_t HP, int32_t MaxHP) : TOBJ(Owner_) {
  Name = "TEnemyGauge";
  Group = GroupOverlay;
  X = X_;
  Y = Y_;
  const float x = float(X), y = float(Y);
  // Built once from the HP snapshot passed in. Move kills the object on its first call, so it
  // shows for a single update.
  const double f = MaxHP > 0 ? std::max(0.0, double(HP) / double(MaxHP)) : 0.0;
  MakePart(this, 0, x, y, 100, 16, 600, sbAlpha, TexEffects1, 32, 1, 192, 15);
  uint32_t c = f > 0.5 ? MakeARGB(255, 0, 255, 0) : MakeARGB(255, 255, 255, 0);
  // At 30 HP or less, every third frame turns the fill red instead of green or yellow.
  if (HP <= 30 && Owner && Owner->Frame % 3 == 0) c = MakeARGB(255, 255, 0, 0);
  MakePart(this, 1, x + 2, y + 4, 100, 16, 700, sbAlpha, TexEffects1, 17, 1, 31, 15, c)
      ->Sprite->Scale(float(0.975 * f), 0.5f);
  MakePart(this, 2, x + 2, y + 4, 100, 16, 800, sbAlpha, TexEffects1, 17, 1, 31, 15, MakeARGB(96, 0, 0, 0))
      ->Sprite->Scale(0.98f, 0.5f);
  // Seven black tick marks 12 px apart, drawn over the bar.
  for (int n = 1; n <= 7; ++n)
    MakePart(this, 2 + n, x + 2 + 12 * n, y + 4, 1, 16, 500, sbAlpha, TexEffects1, 17, 1, 31, 15,
             MakeARGB(255, 0, 0, 0))
        ->Sprite->Scale(1, 0.5f);
}

void TEnemyGauge::Move() {
  TOBJ::Move();
  Kill();
}

// The type list after each class gives the arguments its spawn call must supply.
static const bool kRegHP = RegisterObjectClass<THPGauge2, int32_t, int32_t>("THPGauge2");
static const bool kRegMS = RegisterObjectClass<TMSGauge2, int32_t, int32_t, uint8_t>("TMSGauge2");
static const bool kRegMiS = RegisterObjectClass<TMiSGauge2, int32_t, int32_t>("TMiSGauge2");
static const bool kRegMiSParts = RegisterObjectClass<TMiSGaugeParts, int32_t, int32_t, int32_t>("TMiSGaugeParts");
static const bool kRegLimit = RegisterObjectClass<TLimitTime, int32_t, int32_t>("TLimitTime");
static const bool kRegBack = RegisterObjectClass<TMojiBack, int32_t, int32_t, int32_t>("TMojiBack");
static const bool kRegFPS = RegisterObjectClass<TFPSIndicator, int32_t, int32_t>("TFPSIndicator");
static const bool kRegEnemy2 = RegisterObjectClass<TEnemyGauge2, TOBJ*, int32_t, int32_t>("TEnemyGauge2");
static const bool kRegBoss2 = RegisterObjectClass<TBossGauge2, TOBJ*, int32_t, int32_t>("TBossGauge2");
static const bool kRegEnemy = RegisterObjectClass<TEnemyGauge, int32_t, int32_t, int32_t, int32_t>("TEnemyGauge");
