// The local ranking (TLocalRanking): the best-score and best-time tables of
// "Score.BIN" episode by episode. Up and down change the episode (the menu
// scene follows), left and right switch between the score table and the
// time table, any button goes back to the title. Both axes act once per
// press; the screen draws no bands.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/GameObject.h"
#include "core/ScoreFile.h"
#include "core/ScreenLinks.h"
#include "core/screens/ScreenInput.h"

class TCursorList;

class TLocalRanking : public TOBJ {
 public:
  explicit TLocalRanking(TOBJList* Owner);
  ~TLocalRanking() override;
  void Move() override;
  // Kills the table's panels and both arrows.
  void Teardown() override;

  // Replaces the table shown by Count rows of Table (the places as stored).
  void ShowTable(const TRankingTable& Table, int Count);

  int32_t Episode = 0;
  // 0 the score table, 1 the time table.
  int32_t Page = 0;
  // Per category, the leading records with a score (a time) other than 0,
  // counted when the screen opens.
  std::array<int32_t, ScoreCategoryCount> ScoreCount{};
  std::array<int32_t, ScoreCategoryCount> TimeCount{};
  int32_t SlideX = 0, SlideY = 480;
  std::unique_ptr<TCursorList> Panels;
  TObjectRef<TArrowLink> LeftArrow, RightArrow;
  TScreenInput Input;

 private:
  void HandleInput();
  void ShowCurrent();
};
