// The result screen of a cleared episode: the five bonuses, added to the
// score once and kept in the run record for the upload, shown line by line
// with the result music; a button hands over to the result ranking, or for
// a replay or an unrankable run to the world's after-result step.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/GameObject.h"
#include "core/screens/ScreenInput.h"

class TCursorList;

class TResult2 : public TOBJ {
 public:
  explicit TResult2(TOBJList* Owner);
  ~TResult2() override;
  void Move() override;
  void Teardown() override;

  // The bonuses of a world's run (no side effects).
  struct TBonuses {
    int32_t Destruction = 0, Time = 0, Shield = 0, NoDamage = 0, Hit = 0, Total = 0, ShieldRatio = 0;
  };
  static TBonuses Compute(int32_t BossKillMultiplier, int32_t TimeLeft, int32_t Shield, int32_t HitCount);

  int32_t DestructionBonus = 0;
  int32_t TimeBonus = 0;
  int32_t ShieldBonus = 0;
  int32_t NoDamageBonus = 0;
  int32_t HitBonus = 0;
  int32_t TotalBonus = 0;
  int32_t ShieldRatio = 0;
  std::unique_ptr<TCursorList> Lines;
  // The texts of the lines, in the order they were added.
  std::vector<std::string> LineTexts;
  TScreenInput Input;

 private:
  void AddLines();
};
