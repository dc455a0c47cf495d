/*
 * Shows short-lived popups over play. TEnemyScore floats a number upward half a pixel per step for
 * 50 steps. TMultiple shows a sign with gothic digits of a multiplier, drifting up and flashing.
 * THitCount shows the hit count at its creation and goes when the world's count changes or at age
 * 150. TComBonus slides two right-aligned lines in from the right; they stack through the world's
 * ComBonusRows counter, which it takes on creation and gives back at age 150.
 */
#include "core/screens/ScorePopups.h"

#include <algorithm>
#include <string>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/screens/MenuLines.h"
#include "core/screens/ScreenParts.h"
#include "core/screens/TextSprites.h"
#include "engine/graphics/PolyJoint.h"
#include "engine/graphics/SpriteEX.h"

using screens::MakePart;
using screens::Spr;

namespace {

// Decimal digits of |V|.
std::string Digits(int64_t V) { return std::to_string(V < 0 ? -V : V); }

// A gothic digit part (80 x 64, priority 500) at (X, Y) hung under Root.
void AddDigit(TOBJ* Obj, int Index, float X, float Y, int Digit, TJoint* Root) {
  const TGlyphRect r = GothicDigitRect(Digit);
  // Hung under Root, so moving Root moves the digit with it.
  screens::Hang(Root, MakePart(Obj, Index, X, Y, 80, 64, 500, sbAlpha, TexFontGothic, r.X1, r.Y1, r.X2, r.Y2));
}

}  // namespace

// ---------------------------------------------------------------------------
// TEnemyScore

TEnemyScore::TEnemyScore(TOBJList* Owner_, int32_t X_, int32_t Y_, int32_t Value) : TOBJ(Owner_) {
  Name = "TEnemyScore";
  Group = GroupOverlay;
  X = X_;
  Y = Y_;
  // Without an owner no sentence is made, and Move and Kill find Sentence empty.
  if (!Owner) return;
  const std::string text = std::to_string(Value);
  const int32_t L = int32_t(text.size());
  // The sentence is centred at 18 px per character, so "1500" starts 36 px left of X.
  auto* s = new TSprSentence(Owner, text, X - 18 * L / 2, Y, 0, 1);
  s->SetPriority(500);
  Owner->Add(s);
  Sentence = s;
}

void TEnemyScore::Move() {
  TOBJ::Move();
  if (TSprSentence* s = Sentence.Get()) s->Root()->MoveBy(0, -0.5f);
  if (Age >= 50) Kill();
}

void TEnemyScore::Kill() {
  TOBJ::Kill();
  if (TSprSentence* s = Sentence.Get()) s->Kill();
}

// ---------------------------------------------------------------------------
// TMultiple

TMultiple::TMultiple(TOBJList* Owner_, int32_t Multiplier, int32_t X_, int32_t Y_) : TOBJ(Owner_) {
  Name = "TMultiple";
  Group = GroupOverlay;
  // The clamp keeps the popup's anchor inside 64..576 by 64..448.
  X = std::clamp(X_, 64, 576);
  Y = std::clamp(Y_, 64, 448);
  const std::string d = Digits(Multiplier);
  const int32_t L = int32_t(d.size());
  TJoint* sign = MakePart(this, 0, float(X), float(Y), 48, 64, 500, sbAlpha, TexFontGothic, 401, 1, 448, 64);
  // Digits follow 32 px after the sign, 48 px apart.
  for (int32_t j = 0; j < L; ++j) AddDigit(this, 1 + j, float(X + 32 + 48 * j), float(Y), d[size_t(j)] - '0', sign);
  // This shifts the sign and its hung digits left to centre them: for multiplier 12, L = 2 and the
  // shift is 72.
  sign->MoveBy(float(-(48 * L + 48) / 2), 0);
}

void TMultiple::Move() {
  TOBJ::Move();
  // Moving the sign carries the hung digits up with it.
  Parts[0]->MoveBy(0, -0.5f);
  // Components 2 and 3 are 255 on every fourth step and 0 otherwise, which makes the popup flash.
  const uint8_t gb = Age % 4 == 0 ? 255 : 0;
  for (int i = 0; i < PartCount; ++i)
    if (TSpriteEX* s = Spr(this, i)) {
      s->SetColorComponent(gb, 2);
      s->SetColorComponent(gb, 3);
    }
  if (Age > 49) Kill();
}

// ---------------------------------------------------------------------------
// THitCount

THitCount::THitCount(TOBJList* Owner_, int32_t X_, int32_t Y_) : TOBJ(Owner_) {
  Name = "THitCount";
  Group = GroupOverlay;
  X = X_;
  Y = Y_;
  // Count is fixed at creation, so any later change in the world's count ends the popup in Move.
  Count = Owner ? Owner->HitCount : 0;
  const std::string d = Digits(Count);
  const int32_t L = int32_t(d.size());
  // The digits end near X: the label is at left, and the digits start 48 px after it, 56 px apart.
  // For three digits, left = X - 248.
  const int32_t left = X - 56 * L - 80;
  TJoint* label = MakePart(this, 0, float(left), float(Y), 64, 48, 500, sbAlpha, TexFontGothic, 401, 65, 464, 112);
  for (int32_t j = 0; j < L; ++j) AddDigit(this, 1 + j, float(left + 48 + 56 * j), float(Y), d[size_t(j)] - '0', label);
}

void THitCount::Move() {
  TOBJ::Move();
  if (Age > 120) {
    // The fade the display had: 255 - 8 (Age - 90) kept in a byte, so it is
    // 7 at age 121, 255 at 122, then 8 less each step.
    const uint8_t a = uint8_t(255 - 8 * (Age - 90));
    for (int i = 0; i < PartCount; ++i)
      if (TSpriteEX* s = Spr(this, i)) s->SetColorComponent(a, 0);
    // Each step after age 120 the label and its hung digits move 32 px to the right.
    Parts[0]->MoveBy(32, 0);
  }
  if (Owner && Owner->HitCount != Count) Kill();
  if (Age >= 150) Kill();
}

// ---------------------------------------------------------------------------
// TComBonus

TComBonus::TComBonus(TOBJList* Owner_, int32_t Bonus) : TOBJ(Owner_) {
  Name = "TComBonus";
  Group = GroupOverlay;
  if (!Owner) return;
  X = 320;
  // Each live bonus takes a 48 px row from y 128. The counter rises after Y is read and falls at
  // age 150.
  Y = Owner->ComBonusRows * 48 + 128;
  for (int i = 0; i < 2; ++i) {
    // Each line starts at x 1280, glides to 580, and fades in from alpha 0 over 5 steps.
    auto* l = new TMojiAndGlassCursor(Owner, 1280, Y + 24 * i, 32, 0);
    Owner->Add(l);
    l->SetGlideDivisors(5, 5);
    l->GlideTo(580, Y + 24 * i, 0);
    l->SetAlpha(0);
    l->FadeTo(255, 5, 0);
    Lines[size_t(i)] = l;
  }
  Lines[0]->AddTextRight("commander bonus", 0, 0, 255, 255, 255, 1);
  Lines[1]->AddTextRight(std::to_string(Bonus), 16, 0, 255, 255, 255, 3);
  Owner->ComBonusRows += 1;
}

void TComBonus::Move() {
  TOBJ::Move();
  // At age 120 both lines glide back out to 1280.
  if (Age == 120)
    for (auto& l : Lines)
      if (TMojiAndGlassCursor* p = l.Get()) p->GlideTo(1280, p->Y, 0);
  if (Age == 150) {
    Kill();
    if (Owner) Owner->ComBonusRows -= 1;
  }
}

void TComBonus::Teardown() {
  for (auto& l : Lines)
    if (TMojiAndGlassCursor* p = l.Get()) p->Kill();
}

// The type lists follow each constructor's argument order: TEnemyScore takes X, Y, Value, while
// TMultiple takes Multiplier first.
static const bool kRegScore = RegisterObjectClass<TEnemyScore, int32_t, int32_t, int32_t>("TEnemyScore");
static const bool kRegMultiple = RegisterObjectClass<TMultiple, int32_t, int32_t, int32_t>("TMultiple");
static const bool kRegHitCount = RegisterObjectClass<THitCount, int32_t, int32_t>("THitCount");
static const bool kRegComBonus = RegisterObjectClass<TComBonus, int32_t>("TComBonus");
