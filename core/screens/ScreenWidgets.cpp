/*
 * Implements the overlay objects that warn, count down, wait or offer an episode choice. Each is a
 * TOBJ that builds its sprite parts in its constructor from the gauge, font or stage textures and
 * animates them in Move. Most animations are driven by the object's Age, the owner's scroll speed
 * or its time left. Several objects add helper objects to the owner's list and keep references to
 * them: the warning gauge adds ring segments and shrinking circles, the attraction cursor adds
 * brackets that it kills in its teardown, and the episode chooser adds title sentences. Each class
 * is registered by name with the object factory at the end.
 */
#include "core/screens/ScreenWidgets.h"

#include <algorithm>

#include "core/Main.h"
#include "core/screens/MenuLines.h"
#include "core/ObjectFactory.h"
#include "core/screens/ScreenParts.h"
#include "core/screens/TextSprites.h"
#include "core/SceneLoad.h"
#include "engine/audio/SoundEffect.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

using screens::MakePart;
using screens::Spr;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Nothing plays when sound is off or when there is no world or player. Any Percent other than 100
// goes through the scaled play.
void PlaySound(TOBJList* W, int Id, int Channel, int Percent = 100) {
  if (!SoundOn || !W || !W->SoundEffects) return;
  if (Percent == 100) W->SoundEffects->Play(Id, Channel);
  else W->SoundEffects->PlayScaled(Id, Channel, Percent);
}

// A W x H part whose pivot is (CX, CY) inside the quad, placed with the
// pivot at (X, Y).
TJoint* PartAt(TOBJ* O, int Index, float X, float Y, int W, int H, float CX, float CY, uint16_t Prio, uint8_t Blend,
               TBXTexture* Tex, int X1, int Y1, int X2, int Y2, uint32_t Color = kWhite, bool Filter = false) {
  // The part is made at the origin so that ShiftCentre moves only its pivot to (CX, CY). Then the
  // whole joint is moved so that the pivot lands on (X, Y).
  TJoint* j = MakePart(O, Index, 0, 0, W, H, Prio, Blend, Tex, X1, Y1, X2, Y2, Color, Filter);
  if (!j) return nullptr;
  screens::ShiftCentre(j->Sprite.get(), CX, CY);
  j->MoveTo(X, Y);
  return j;
}

// Unlike SetPartsVisible, this uses PartCount unclamped; Spr still returns null for indexes
// outside the slots.
void SetPartsRGB(TOBJ* O, int R, int G, int B) {
  for (int i = 0; i < O->PartCount; ++i)
    if (TSpriteEX* s = Spr(O, i)) screens::SetRGB(s, R, G, B);
}

}  // namespace

// ---------------------------------------------------------------------------
// TWarningGauge2 and its ring

TWarningGauge2::TWarningGauge2(TOBJList* Owner_, int32_t X_, int32_t Y_, int32_t Distance, int32_t Side)
    : TOBJ(Owner_) {
  Name = "TWarningGauge2";
  Group = GroupOverlay;
  X = X_;
  Y = Y_;
  // Side pins one coordinate to a screen edge: right x 560, bottom y 400, left x 80, top y 64. Any
  // other Side keeps both X and Y as given.
  switch (Side) {
    case 0: X = 560; break;
    case 1: Y = 400; break;
    case 2: X = 80; break;
    case 3: Y = 64; break;
    default: break;
  }
  const float x = float(X), y = float(Y);
  PartAt(this, 0, x, y, 80, 80, 43, 36, 604, sbAlpha, TexGauge, 1, 257, 80, 336, MakeARGB(196, 255, 255, 255));
  PartAt(this, 1, x, y, 80, 80, 43, 36, 603, sbAdd, TexGauge, 1, 337, 80, 416, MakeARGB(196, 255, 255, 255));
  // The side comes from the event table: the product wraps (a 12-bit angle
  // keeps only its low bits) instead of overflowing.
  PartAt(this, 2, x, y, 48, 48, 24, 24, 602, sbAlpha, TexGauge, 81, 257, 128, 304)
      ->Rotate(int32_t(uint32_t(Side) * 1024u));
  // Part 3 is the additive layer that Move blinks every 5 steps.
  PartAt(this, 3, x, y, 48, 48, 24, 24, 601, sbAdd, TexGauge, 129, 257, 176, 304);
  PartAt(this, 4, x, y, 48, 32, 24, 24, 600, sbAdd, TexGauge, 241, 257, 288, 288, kWhite, true);
  PlaySound(Owner, 10, 6);
  // Remaining falls by the scroll speed each step, and Total is kept to spread the segments over
  // the whole distance.
  Remaining = Total = Distance;
}

void TWarningGauge2::Move() {
  if (Owner) Remaining -= Owner->ScrollSpeed;
  const int32_t c = Segments;
  // Segment c appears once Remaining falls to (24 - c) * ((Total - 125) / 24) + 125. With Total
  // 2525 the step is 100, so segment 0 appears at once and segment 24 at 125. At most one segment
  // is added per step, so a scroll faster than the spacing makes the segments lag behind.
  if (c <= 24 && int64_t(24 - c) * ((int64_t(Total) - 125) / 24) + 125 >= Remaining) {
    // Angles advance 341 units per segment, taken mod 4096 and starting 1024 on. Twelve segments
    // make one turn, and segments from 12 on start a second turn, drawn with the other texture
    // rect.
    const int32_t t = (341 * c + 1024) % 4096;
    if (Owner)
      Owner->Add(new TWarningGaugePart(Owner, RoundToInt(double(X) - double(CosTable[t]) * 53.0),
                                       RoundToInt(double(Y) - double(SinTable[t]) * 53.0), c > 11));
    Segments += 1;
  }
  // Circles are added at ages 0, 5 and 10, three in all.
  if (Age % 5 == 0 && Age <= 10 && Owner) Owner->Add(new TWarningGaugeCircle(Owner, X, Y));
  // Age > 0 leaves part 3 as it is on age 0; after that it flips every 5 steps.
  if (Age % 5 == 0 && Age > 0) Spr(this, 3)->Visible ^= 1;
  if (Remaining <= 0) Kill();
  TOBJ::Move();
}

TWarningGaugePart::TWarningGaugePart(TOBJList* Owner_, int32_t X_, int32_t Y_, bool SecondHalf) : TOBJ(Owner_) {
  Name = "TWarningGaugePart";
  Group = GroupOverlay;
  X = X_;
  Y = Y_;
  const int x1 = SecondHalf ? 177 : 209, x2 = SecondHalf ? 208 : 244;
  PartAt(this, 0, float(X), float(Y), 32, 32, 16, 16, 603, sbAlpha, TexGauge, x1, 257, x2, 288, MakeARGB(255, 0, 0, 0));
  PartAt(this, 1, float(X), float(Y), 32, 32, 16, 16, 602, sbAdd, TexGauge, x1, 257, x2, 288);
}

void TWarningGaugePart::Move() {
  TOBJ::Move();
  // A segment fades by twice the scroll speed per step: at speed 4 it loses 8 a step and is killed
  // on step 32 (255 - 256 < 0). Without an owner, s is 0 and the segment never fades.
  const int32_t s = Owner ? 2 * Owner->ScrollSpeed : 0;
  Level -= s;
  if (Level <= 0) {
    Kill();
    return;
  }
  // The alpha of both sprites drops by the same amount as Level; the kill check comes first, so
  // alpha is not lowered on the step that ends the part.
  for (int i = 0; i < 2; ++i) Spr(this, i)->AddColorComponent(-s, 0);
}

TWarningGaugeCircle::TWarningGaugeCircle(TOBJList* Owner_, int32_t X_, int32_t Y_) : TOBJ(Owner_) {
  Name = "TWarningGaugeCircle";
  Group = GroupOverlay;
  X = X_;
  Y = Y_;
  // Both copies start fully transparent; Move raises the alpha of part 0 by 6 a step and of part 1
  // by 12.
  PartAt(this, 0, float(X), float(Y), 80, 80, 40, 40, 61100, sbAlpha, TexGauge, 1, 417, 80, 496, MakeARGB(0, 0, 0, 0));
  PartAt(this, 1, float(X), float(Y), 80, 80, 40, 40, 51000, sbAdd, TexGauge, 1, 417, 80, 496,
         MakeARGB(0, 255, 255, 255));
  // The circle starts at 20 times its size, and Move shrinks it by 0.93 per step until part 0's
  // scale is at most 1. That takes about 42 steps, since 20 × 0.93^42 < 1.
  for (int i = 0; i < 2; ++i) Spr(this, i)->SetScale(20, 20);
}

void TWarningGaugeCircle::Move() {
  TOBJ::Move();
  if (Spr(this, 0)->ScaleX > 1.0f) {
    for (int i = 0; i < 2; ++i) Parts[size_t(i)]->Scale(0.93f, 0.93f);
    Spr(this, 0)->AddColorComponent(6, 0);
    Spr(this, 1)->AddColorComponent(12, 0);
  } else {
    Kill();
  }
}

// ---------------------------------------------------------------------------
// TAttractionCursor

TAttractionCursor::TAttractionCursor(TOBJList* Owner_, int32_t X_, int32_t Y_, int32_t Width_, int32_t Duration_)
    : TOBJ(Owner_) {
  Name = "TAttractionCursor";
  Group = GroupOverlay;
  X = X_;
  Y = Y_;
  Width = Width_;
  Duration = Duration_;
  PlaySound(Owner, 10, 6);
}

void TAttractionCursor::Move() {
  TOBJ::Move();
  // A bracket is added at ages 0, 5, 10, 15 and 20, so the brackets overlap while they shrink.
  if (Age % 5 == 0 && Age <= 20 && Owner) {
    auto* p = new TAttractionCursorPart(Owner, X, Y, Width);
    Owner->Add(p);
    Brackets.emplace_back(p);
  }
  for (auto& b : Brackets) {
    TAttractionCursorPart* p = b.Get();
    // References to brackets that no longer exist are skipped. Only brackets that have finished
    // shrinking blink: green on two steps of three, cyan on every third.
    if (!p || Spr(p, 0)->ScaleY > 1.0f) continue;
    if (Age % 3 != 0) SetPartsRGB(p, 0, 128, 0);
    else SetPartsRGB(p, 0, 255, 255);
  }
  // Only the cursor is killed here; its teardown kills the brackets.
  if (Age >= Duration) Kill();
}

// Brackets that are already gone read as null and are skipped.
void TAttractionCursor::Teardown() {
  for (auto& b : Brackets)
    if (TOBJ* p = b.Get()) p->Kill();
}

TAttractionCursorPart::TAttractionCursorPart(TOBJList* Owner_, int32_t X_, int32_t Y_, int32_t Width)
    : TOBJ(Owner_) {
  Name = "TAttractionCursorPart";
  Group = GroupOverlay;
  X = X_;
  Y = Y_;
  const uint32_t colour = MakeARGB(0, 0, 255, 128);
  TJoint* left = MakePart(this, 0, 0, 0, 16, 64, 100, sbAdd, TexGauge, 80, 336, 95, 383, colour);
  TJoint* mid = MakePart(this, 1, 0, 0, 16, 64, 100, sbAdd, TexGauge, 96, 336, 111, 383, colour);
  TJoint* right = MakePart(this, 2, 0, 0, 16, 64, 100, sbAdd, TexGauge, 112, 336, 127, 383, colour);
  // The middle slice is stretched from 16 px to Width and starts right of the 16-px left slice,
  // and the right slice follows at Width + 16, so the bracket spans Width + 32.
  mid->Sprite->SetScale(float(Width) / 16.0f, 1);
  mid->MoveBy(16, 0);
  right->MoveBy(float(Width) + 16.0f, 0);
  const float half = float(Width) / 2.0f;
  // The left slice's pivot is the bracket's middle, 16 + Width / 2, so scaling the bracket shrinks
  // it about its centre. A pivot y of 32 is mid-height of the 64-px quads.
  left->Sprite->X = 16 + half;
  mid->Sprite->X = 16 + half;
  right->Sprite->X = 8 + half;
  for (TJoint* j : {left, mid, right}) j->Sprite->Y = 32;
  // The middle and right slices hang under the left one, so moving the left slice places the whole
  // bracket.
  screens::Hang(left, mid);
  screens::Hang(left, right);
  left->MoveTo(float(X), float(Y));
  // The bracket starts at 16 times its size. Move shrinks it by 0.93 per step while the left
  // slice's scale is above 1, which takes about 39 steps, and raises the alpha of each slice by 12
  // a step from 0.
  for (TJoint* j : {left, mid, right}) j->Scale(16, 16);
}

void TAttractionCursorPart::Move() {
  TOBJ::Move();
  if (Spr(this, 0)->ScaleY <= 1.0f) return;
  for (int i = 0; i < 3; ++i) {
    Parts[size_t(i)]->Scale(0.93f, 0.93f);
    Spr(this, i)->AddColorComponent(12, 0);
  }
}

// ---------------------------------------------------------------------------
// TDangerAlarm, TMotherShipDamaged

TDangerAlarm::TDangerAlarm(TOBJList* Owner_, int32_t X_) : TOBJ(Owner_) {
  Name = "TDangerAlarm";
  Group = GroupOverlay;
  X = X_;
  Y = 72;
  for (int i = 0; i < 4; ++i) {
    // Four banners stand 112 px apart from y 72, 80 px right of X, each with its pivot at its left
    // middle.
    TJoint* j = PartAt(this, i, float(X + 80), float(72 + 112 * i), 80, 80, 0, 40, 1000, sbAlpha, TexGauge, 80, 416,
                       159, 495);
    j->Sprite->Visible = 0;
    // Banners 1..3 hang under banner 0, so SetX moves only part 0 and the rest follow.
    if (i > 0) screens::Hang(Parts[0], j);
  }
}

void TDangerAlarm::Move() {
  TOBJ::Move();
  // Every 10 steps while blinking, each banner's visibility flips. They start hidden and flip
  // together, so all show and hide at once; stopping keeps the state of the last flip.
  if (Age % 10 == 0 && Blinking)
    for (int i = 0; i < PartCount; ++i) Spr(this, i)->Visible ^= 1;
}

void TDangerAlarm::SetX(int32_t NX) {
  X = NX;
  // The current y is kept; only x changes.
  Parts[0]->MoveTo(float(NX + 80), Parts[0]->Sprite->Y);
}

void TDangerAlarm::SetBlinking(bool On) { Blinking = On ? 1 : 0; }

TMotherShipDamaged::TMotherShipDamaged(TOBJList* Owner_, int32_t X_, int32_t Y_) : TOBJ(Owner_) {
  Name = "TMotherShipDamaged";
  Group = GroupOverlay;
  // The edge depends on the enemy's position: above y -70 is the top, below 550 the bottom, and
  // otherwise the left half (x < 321) or the right.
  if (Y_ < -70) Edge = 3;
  else if (Y_ > 550) Edge = 1;
  else if (X_ < 321) Edge = 2;
  else Edge = 0;
  int32_t sx = X_, sy = Y_, tx = X_, ty = Y_;
  // The marker starts off screen on that edge and glides in. For example, edge 0 goes from x 700
  // to 560 and keeps the enemy's y.
  switch (Edge) {
    case 0: sx = 700, tx = 560; break;
    case 1: sy = 540, ty = 400; break;
    case 2: sx = -60, tx = 80; break;
    default: sy = -60, ty = 64; break;
  }
  // The kept coordinate comes from the enemy, so the target is clamped onto the screen: an enemy
  // at y 500 on the right edge targets y 440.
  tx = std::clamp(tx, 56, 584);
  ty = std::clamp(ty, 40, 440);
  X = sx;
  Y = sy;
  TJoint* j = PartAt(this, 0, float(sx), float(sy), 112, 80, 56, 40, uint16_t(18000 + Random(99)), sbAlpha, TexGauge,
                     289, 225, 400, 304);
  j->SetTarget(tx, ty, 4);
  PlaySound(Owner, 59, 1, 110);
}

void TMotherShipDamaged::Move() {
  TOBJ::Move();
  // The glide towards the target runs first and the shake is added on top. The four 2-px offsets
  // sum to zero, so the marker returns to its path every four steps.
  Parts[0]->Approach();
  static constexpr float kShake[4][2] = {{2, 0}, {0, 2}, {-2, 0}, {0, -2}};
  Parts[0]->MoveBy(kShake[Age % 4][0], kShake[Age % 4][1]);
  // The marker is killed once Age passes 120.
  if (Age > 120) Kill();
}

// ---------------------------------------------------------------------------
// TCountDown

TCountDown::TCountDown(TOBJList* Owner_, int32_t X_, int32_t Y_, int32_t Layer_) : TOBJ(Owner_) {
  Name = "TCountDown";
  Group = GroupOverlay;
  X = X_;
  Y = Y_;
  Layer = Layer_;
  // Phase starts at Layer so that the three copies are a step apart in the shake cycle. Priority
  // 2200 + Layer keeps them on separate levels.
  Phase = Layer_;
  for (int i = 0; i < 3; ++i) {
    TJoint* j = MakePart(this, i, float(X), float(Y), 80, 64, uint16_t(2200 + Layer), sbAlpha, TexFontGothic, 1, 1, 80,
                         64, MakeARGB(64, 255, 255, 255));
    // Patterns 1..9 are the digits 1..9 from GothicDigitRect, so PatternIndex equals the digit
    // shown. Pattern 0, the first rect, serves both for a 0 digit and for unused leading places.
    for (int d = 1; d < 10; ++d) {
      const TGlyphRect r = GothicDigitRect(d);
      j->Sprite->AddPattern(TexFontGothic, uint16_t(r.X1 + 1), uint16_t(r.Y1 + 1), uint16_t(r.X2), uint16_t(r.Y2));
    }
    j->Sprite->PatternIndex = 0;
    j->Sprite->ApplyPattern();
    j->Sprite->Visible = 0;
  }
  // Part 0 is drawn at 7 times its size. Parts 1 and 2, at 3 times, sit 432 and 608 px right and
  // 200 down, and hang under part 0 so they shake with it.
  Spr(this, 0)->Scale(7, 7);
  for (int i = 1; i < 3; ++i) {
    Spr(this, i)->Scale(3, 3);
    Parts[size_t(i)]->MoveBy(i == 1 ? 432.0f : 608.0f, 200);
    screens::Hang(Parts[0], Parts[size_t(i)]);
  }
}

void TCountDown::Move() {
  TOBJ::Move();
  // Nothing shows until TimeLeft drops below 10000. The parts are made visible once, on the first
  // such step.
  if (!Owner || Owner->TimeLeft >= 10000) return;
  if (!Spr(this, 0)->Visible) screens::SetPartsVisible(this, true);
  // TimeLeft / 10 is shown right-aligned in three places. TimeLeft 9876 gives "987", one digit per
  // part. TimeLeft 456 gives "45", which leaves part 0 at pattern 0.
  const std::string t = std::to_string(std::max(Owner->TimeLeft, 0) / 10);
  const int L = int(t.size());
  for (int i = 0; i < 3; ++i) {
    TSpriteEX* s = Spr(this, i);
    s->PatternIndex = uint16_t(i < 3 - L ? 0 : t[size_t(i + L - 3)] - '0');
    s->ApplyPattern();
  }
  static constexpr float kShake[4][2] = {{8, 0}, {0, 8}, {-8, 0}, {0, -8}};
  // The double modulo keeps p in 0..3 even when Layer is negative.
  const int p = (Phase % 4 + 4) % 4;
  Parts[0]->MoveBy(kShake[p][0], kShake[p][1]);
  Phase = (p + 1) % 4;
  if (Owner->TimeLeft < 1 || Owner->StageCleared) Kill();
}

// ---------------------------------------------------------------------------
// TConnectingGauge

TConnectingGauge::TConnectingGauge(TOBJList* Owner_) : TOBJ(Owner_) {
  Name = "TConnectingGauge";
  Group = GroupScreen;
  for (int i = 0; i < 8; ++i)
    PartAt(this, i, 320, 240, 32, 32, 16, 64, 110, sbAdd, TexGauge, 160, 96, 191, 127)->Rotate(i * 512);
  Lines = std::make_unique<TCursorList>(Owner_);
  Lines->AddLine("connecting...", 0, 224, 2, 640, 0, 1, 0, 1);
}

TConnectingGauge::~TConnectingGauge() = default;

void TConnectingGauge::Move() {
  // The text alpha is set before Level drops by 8, so it runs 255, 247, ..., 7; the next drop
  // gives -1, which wraps back to 255.
  if (Lines)
    for (auto& l : Lines->Items)
      if (TMojiAndGlassCursor* p = l.Get()) p->SetAlpha(Level);
  Level -= 8;
  if (Level <= 0) Level = 255;
  // Each spoke turns a further 16 units every step, one full turn in 256 steps.
  for (int i = 0; i < 8; ++i) Parts[size_t(i)]->Rotate(16);
  TOBJ::Move();
}

// Freeing the lines here removes the text together with the gauge; the default destructor would
// also free them.
void TConnectingGauge::Teardown() { Lines.reset(); }

// ---------------------------------------------------------------------------
// TStSelCursor

namespace {
// Our own title lines of the five episodes.
const char* const kEpisodeTitles[5] = {"Dawn Patrol", "Under The Waves", "Iron Canyon", "Warp Corridor",
                                       "Eye Of The Storm"};
}  // namespace

TStSelCursor::TStSelCursor(TOBJList* Owner_) : TOBJ(Owner_) {
  Name = "TStSelCursor";
  Group = GroupOverlay;
  X = 96;
  TBXTexture* tex = TexStageExtra;
  PartAt(this, 0, 96, 0, 128, 480, 60, 0, 1010, sbAlpha, tex, 81, 1, 208, 32)->Sprite->Scale(1.5f, 1);
  // Ten pictures cover five episodes: parts k and k+5 share a texture rect, so the column repeats
  // and can loop. Each starts below the screen and glides to 80 * part - 160. Part 6, episode 1
  // again, lands at y 320 under the highlight of part 11.
  for (int part = 1; part <= 10; ++part) {
    const int k = (part - 1) % 5;
    TJoint* j = PartAt(this, part, 96, float(500 + 80 * (part + 1)), 80, 48, 37, 24, 1000, sbAlpha, tex, 1,
                       48 * k + 1, 79, 48 * k + 48);
    j->Sprite->Scale(1.5f, 1.3f);
    j->SetTarget(96, 80 * part - 160, 8);
  }
  PartAt(this, 11, 96, 320, 112, 96, 56, 48, 1001, sbAdd, tex, 81, 33, 192, 128)->Sprite->Scale(1.5f, 1.2f);
  PartAt(this, 12, 0, 320, 528, 128, 0, 44, 1011, sbAlpha, tex, 81, 129, 255, 255)->Sprite->Scale(1.2f, 1);
  static constexpr float kMarks[4][2] = {{616, 80}, {248, 80}, {232, 266}, {232, 374}};
  for (int m = 0; m < 4; ++m)
    PartAt(this, 13 + m, kMarks[m][0], kMarks[m][1], 32, 32, 16, 16, 1000, sbAlpha, tex, 225, 32 * m + 1, 255,
           32 * m + 32, MakeARGB(160, 255, 255, 255));
  // Each episode gets two sentences, its label at y 292 and its title at y 312. Both are made
  // transparent at x 640 and kept as Titles[2e] and Titles[2e + 1].
  if (Owner)
    for (int e = 0; e < 5; ++e) {
      const std::string label = "Episode " + std::to_string(e + 1);
      const char* texts[2] = {label.c_str(), kEpisodeTitles[e]};
      for (int k = 0; k < 2; ++k) {
        auto* s = new TSprSentence(Owner, texts[k], 640, k == 0 ? 292 : 312, -4, 4);
        s->SetAlpha(0);
        Owner->Add(s);
        Titles[size_t(2 * e + k)] = s;
      }
    }
  Selected = 0;
  TitleAlpha = 0;
  // This brings episode 1's pair into view at x 160; Move fades it in.
  ShowTitles(0);
}

void TStSelCursor::Move() {
  TOBJ::Move();
  for (int part = 1; part <= 10; ++part) {
    TJoint* j = Parts[size_t(part)];
    // Pictures wrap around: one that goes below 720 jumps up 800 (ten slots of 80), and one above
    // -240 jumps down 800. Its target moves by the same amount, so the glide carries on.
    j->Approach();
    if (j->Sprite->Y > 720) {
      j->MoveBy(0, -800);
      j->AddTarget(0, -800);
    } else if (j->Sprite->Y < -240) {
      j->MoveBy(0, 800);
      j->AddTarget(0, 800);
    }
  }
  // The shown pair fades in by 8 a step and reaches 255 on the 32nd step, because min caps 248 +
  // 8.
  if (TitleAlpha < 255) {
    TitleAlpha = std::min(TitleAlpha + 8, 255);
    for (int k = 0; k < 2; ++k)
      if (TSprSentence* s = Titles[size_t(2 * Selected + k)].Get()) s->SetAlpha(uint8_t(TitleAlpha));
  }
}

void TStSelCursor::Choose(int32_t Delta) {
  // Next raises every picture's target by 80 px, so the column scrolls one slot.
  for (int part = 1; part <= 10; ++part) Parts[size_t(part)]->AddTarget(0, -80 * Delta);
  // Selected wraps both ways: Previous from 0 gives ((0 - 1) % 5 + 5) % 5 = 4.
  Selected = ((Selected + Delta) % 5 + 5) % 5;
  // Every sentence is hidden and sent back to x 640 before the new pair is shown, and the fade
  // restarts from 0.
  for (auto& t : Titles)
    if (TSprSentence* s = t.Get()) {
      s->SetAlpha(0);
      s->Root()->MoveTo(640, 0);
    }
  TitleAlpha = 0;
  ShowTitles(Selected);
}

void TStSelCursor::Next() { Choose(1); }
void TStSelCursor::Previous() { Choose(-1); }

void TStSelCursor::ShowTitles(int32_t E) {
  // An episode outside 0..4 is ignored.
  if (E < 0 || E > 4) return;
  if (TSprSentence* s = Titles[size_t(2 * E)].Get()) s->Root()->MoveTo(160, 292);
  if (TSprSentence* s = Titles[size_t(2 * E + 1)].Get()) s->Root()->MoveTo(160, 312);
}

// The title sentences live in the owner's list as separate objects, so they are killed along with
// the chooser.
void TStSelCursor::Kill() {
  TOBJ::Kill();
  for (auto& t : Titles)
    if (TOBJ* s = t.Get()) s->Kill();
}

// ---------------------------------------------------------------------------
// TLoadingScreen

TLoadingScreen::TLoadingScreen(TOBJList* Owner_) : TOBJ(Owner_) {
  Name = "TLoadingScreen";
  Group = GroupScreen;
  // One part covers the whole 640 x 480 screen in opaque black at priority 2000, stretched from a
  // small texel rect.
  MakePart(this, 0, 0, 0, 640, 480, 2000, sbAlpha, TexEffects1, 17, 1, 31, 15, MakeARGB(255, 0, 0, 0));
  Lines = std::make_unique<TCursorList>(Owner_);
  Lines->AddLine("loading...", 0, 448, 2, 640, 0, 1, 0, 2);
}

TLoadingScreen::~TLoadingScreen() = default;

void TLoadingScreen::Move() {
  TOBJ::Move();
  // The test is for age 5 exactly, so the scene load runs once.
  if (Age == 5 && Owner) Owner->LoadSceneResources();
}

// The line is released as soon as the screen is killed. Teardown resets it again, which does
// nothing on an empty pointer.
void TLoadingScreen::Kill() {
  TOBJ::Kill();
  Lines.reset();
}

void TLoadingScreen::Teardown() { Lines.reset(); }

// These registrations run during static initialisation. The types listed match each constructor's
// arguments after Owner, so the factory can build each class by its name.
static const bool kRegWarning =
    RegisterObjectClass<TWarningGauge2, int32_t, int32_t, int32_t, int32_t>("TWarningGauge2");
static const bool kRegWarningPart =
    RegisterObjectClass<TWarningGaugePart, int32_t, int32_t, bool>("TWarningGaugePart");
static const bool kRegWarningCircle = RegisterObjectClass<TWarningGaugeCircle, int32_t, int32_t>("TWarningGaugeCircle");
static const bool kRegAttraction =
    RegisterObjectClass<TAttractionCursor, int32_t, int32_t, int32_t, int32_t>("TAttractionCursor");
static const bool kRegAttractionPart =
    RegisterObjectClass<TAttractionCursorPart, int32_t, int32_t, int32_t>("TAttractionCursorPart");
static const bool kRegDanger = RegisterObjectClass<TDangerAlarm, int32_t>("TDangerAlarm");
static const bool kRegMotherShip = RegisterObjectClass<TMotherShipDamaged, int32_t, int32_t>("TMotherShipDamaged");
static const bool kRegCountDown = RegisterObjectClass<TCountDown, int32_t, int32_t, int32_t>("TCountDown");
static const bool kRegConnecting = RegisterObjectClass<TConnectingGauge>("TConnectingGauge");
static const bool kRegStSel = RegisterObjectClass<TStSelCursor>("TStSelCursor");
static const bool kRegLoading = RegisterObjectClass<TLoadingScreen>("TLoadingScreen");
