/*
 * Builds the whole result in the constructor. It computes the bonuses from the world's boss
 * multiplier, time left, shield and hit count, adds their total to the score once, may raise
 * HiScore, and copies the parts into the run record for upload. Move keeps the lines displayed,
 * starts the looped result music at age 5, and from age 31 lets any press close the screen.
 */
#include "core/screens/Result.h"

#include <string>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SceneLoad.h"
#include "core/SettingsButtons.h"
#include "core/screens/MenuLines.h"
#include "engine/audio/MusicPlayer.h"
#include "engine/base/Define.h"
#include "engine/base/Numeric.h"

TResult2::TBonuses TResult2::Compute(int32_t BossKillMultiplier, int32_t TimeLeft, int32_t Shield, int32_t HitCount) {
  TBonuses b;
  // For example: multiplier 3, TimeLeft 12345, Shield 3500 and 10 hits give 600000, 1234*300 =
  // 370200, 500000, 0 (unless Shield equals FullShield) and 50000, for a total of 1520200.
  // ShieldRatio is 500.
  b.Destruction = BossKillMultiplier * 200000;
  b.Time = (TimeLeft / 10) * 300;
  // In single precision, as the shield is kept.
  b.Shield = RoundToInt(float(Shield) / 7000.0f * 1000000.0f);
  b.NoDamage = Shield == FullShield ? 1000000 : 0;
  b.Hit = HitCount * 5000;
  b.Total = b.Destruction + b.Time + b.Shield + b.NoDamage + b.Hit;
  b.ShieldRatio = RoundToInt(float(Shield) / 7000.0f * 1000.0f);
  return b;
}

TResult2::TResult2(TOBJList* Owner) : TOBJ(Owner), Input(Owner) {
  Name = "TResult2";
  // 1.
  Owner->Phase = PhaseResult;
  Owner->ResultShown = true;
  Group = GroupScreen;
  Lines = std::make_unique<TCursorList>(Owner);
  // 2.
  const TBonuses b = Compute(Owner->BossKillMultiplier, Owner->TimeLeft, Owner->PlayerShield, Owner->HitCount);
  DestructionBonus = b.Destruction;
  TimeBonus = b.Time;
  ShieldBonus = b.Shield;
  NoDamageBonus = b.NoDamage;
  HitBonus = b.Hit;
  TotalBonus = b.Total;
  // 3.
  Owner->Score += TotalBonus;
  // 4.
  const int stage = Owner->Stage;
  // HiScore rises only when the stage indexes ScoreRanking, the new score beats that table's top
  // row, and the run is neither a replay nor unrankable.
  if (stage >= 0 && stage < int(ScoreRanking.size()) && ScoreRanking[size_t(stage)][0].Score < Owner->Score &&
      !Owner->ReplayPlaying && !Owner->Unrankable)
    Owner->HiScore = Owner->Score;
  // 5. A button still held from play does not close the screen.
  for (int i = 0; i < 8; ++i) ButtonsLatched[i] = 1;
  // 6.
  ShieldRatio = b.ShieldRatio;
  // 7.
  TRunRecord& r = Owner->RunRecord;
  // The score before bonuses, recovered by subtracting the total just added.
  r.BaseScore = Owner->Score - TotalBonus;
  r.BossKillMultiplier = Owner->BossKillMultiplier;
  r.ShieldBonus = ShieldBonus;
  r.NoDamageBonus = NoDamageBonus;
  r.HitCount = Owner->HitCount;
  r.BonusTotal = TotalBonus;
  // 8.
  AddLines();
}

TResult2::~TResult2() = default;

void TResult2::Teardown() { Lines.reset(); }

void TResult2::AddLines() {
  struct TAdder {
    TResult2& R;
    void SetEntryOffset(int32_t X, int32_t Y) { R.Lines->SetEntryOffset(X, Y); }
    void AddLine(const std::string& Text, int32_t X, int32_t Y, int32_t Spacing, int32_t Width, int32_t Delay,
                 int32_t Font, int32_t Bar, int32_t Align) {
      // Every line added is also kept in LineTexts, in the same order.
      R.LineTexts.push_back(Text);
      R.Lines->AddLine(Text, X, Y, Spacing, Width, Delay, Font, Bar, Align);
    }
  } l{*this};
  l.SetEntryOffset(-640, 0);
  l.AddLine("result", 176, 12, 16, 240, 0, 0, 2, 1);
  struct TRow {
    const char* Label;
    std::string Detail;
    int32_t Amount;
  };
  const TRow rows[6] = {
      {"destruction bonus", "x" + std::to_string(Owner->BossKillMultiplier), DestructionBonus},
      {"time bonus", MsToSecondsText(Owner->TimeLeft) + "sec", TimeBonus},
      {"shield bonus", "x" + MsToSecondsText(ShieldRatio), ShieldBonus},
      {"no damage bonus", "", NoDamageBonus},
      {"hit bonus", std::to_string(Owner->HitCount) + "hits", HitBonus},
      {"total", "", TotalBonus},
  };
  for (int r = 0; r < 6; ++r) {
    const TRow& row = rows[r];
    // Each row takes 52 px from y 64. The label and the optional detail share a line; the amount
    // sits 24 px lower.
    l.AddLine(row.Label, 0, 64 + 52 * r, -4, 424, r, 4, 0, 0);
    // The "no damage bonus" and "total" rows have no detail line.
    if (!row.Detail.empty()) l.AddLine(row.Detail, 0, 64 + 52 * r, -4, 424, r, 4, 5, 2);
    l.AddLine(std::to_string(row.Amount), 16, 88 + 52 * r, 2, 424, r, 1, 0, 0);
  }
  l.SetEntryOffset(640, 0);
  // The score lines enter from the right with delay 7, after the six rows' delays 0..5.
  l.AddLine("your score", 120, 380, -4, 520, 7, 4, 6, 2);
  l.AddLine(std::to_string(Owner->Score), 48, 406, 8, 640, 7, 2, 0, 2);
}

void TResult2::Move() {
  TOBJ::Move();
  if (Age >= 31) {
    Input.BeginStep();
    // Any button press closes the screen; AnyPress returns a negative value when no button was
    // pressed.
    if (Input.AnyPress() >= 0) {
      Kill();
      // Without the result ranking the run goes on as an unrankable one.
      if (Owner->ReplayPlaying || Owner->Unrankable || !SpawnObject(*Owner, "TNetRanking")) AfterResult(*Owner);
    }
  }
  // The music starts once, at age 5.
  if (Age == 5 && MusicOn && Owner->Music) Owner->Music->PlayLooped(2);
}

static const bool kRegResult = RegisterObjectClass<TResult2>("TResult2");
