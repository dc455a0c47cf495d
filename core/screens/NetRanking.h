// The online ranking screens: the result ranking (TNetRanking) after a
// rankable run, which enters the run into the local tables, shows them,
// uploads the run when automatic upload is on and shows the server's tables;
// and the ranking browser (TNetRankingReplayViewer), which pages through the
// server's lists, shows an entry's details and plays its replay.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/GameObject.h"
#include "core/ScoreFile.h"
#include "core/ScoreRecord.h"
#include "core/ScreenLinks.h"
#include "core/screens/ScreenInput.h"

class TCursorList;
class TConnectingGauge;

// Enters a run into a local table by Key (Score or TimeLeft): when Value is
// at least the last row's, the run replaces the last row and climbs above
// every row whose value is not higher; equal values share a place. Returns
// the run's row, or 99 when it did not enter.
int EnterRankingTable(TRankingTable& Table, const RankingRecord& Run, int32_t RankingRecord::*Key);

class TNetRanking : public TOBJ {
 public:
  explicit TNetRanking(TOBJList* Owner);
  ~TNetRanking() override;
  void Move() override;
  void OnResponse(TStream* Response) override;
  // Kills the panels, both arrows and the indicator.
  void Teardown() override;

  void EnterLocal();
  void Upload();
  void Leave();
  void ShowTable(const RankingRecord* Table, int Count, int Mark);

  int32_t State = 0;
  int32_t NewScoreIndex = 99, NewTimeIndex = 99;
  int32_t LocalScoreCount = 0, LocalTimeCount = 0;
  std::vector<RankingRecord> NetScoreList, NetTimeList;
  int32_t NetScoreCount = 0, NetTimeCount = 0;
  int32_t NetScorePlace = -1, NetTimePlace = -1;
  int32_t Failed = 0;
  bool Pending = false;
  int32_t SlideX = 0, SlideY = 480;
  std::unique_ptr<TCursorList> Panels;
  TObjectRef<TArrowLink> LeftArrow, RightArrow;
  TObjectRef<TConnectingGauge> Gauge;
  TScreenInput Input;
  // For tests: the rows of the table shown (indexes into it, in order), the
  // highlighted index (-1 none) and whether the run's own "--" row is shown.
  std::vector<int> ShownRows;
  int ShownMark = -1;
  bool OwnRowShown = false;

 private:
  void HandleInput();
  int Episode() const;
};

class TNetRankingReplayViewer : public TOBJ {
 public:
  explicit TNetRankingReplayViewer(TOBJList* Owner);
  ~TNetRankingReplayViewer() override;
  void Move() override;
  void OnResponse(TStream* Response) override;
  // Kills the page and header panels, the cursor, both portraits and the
  // indicator.
  void Teardown() override;

  void SetPage(int N);
  void RequestList();
  void ShowRows();
  void ShowDetails();
  void NextPage();
  void PreviousPage();
  void DownloadReplay(int Index);

  int32_t Page = 0;
  int32_t Row = 0;
  int32_t Episode = 0;
  int32_t Order = 0;
  // The list received. Only its records placed at most 100 are browsed
  // (rows, details and replays), in list order, wherever they stand in it;
  // Count is their number.
  std::vector<RankingRecord> List;
  int32_t Count = 0;
  int32_t PageStart = 0;
  int32_t Rows = 0;
  int32_t Error = 0;  // 0, -1 "connection failed", -2 "file not found"
  bool Pending = false;
  int32_t SlideX = 0, SlideY = 480;
  TObjectRef<TGlassCursorLink> Cursor;
  std::unique_ptr<TCursorList> PagePanels, HeaderPanels;
  std::array<TObjectRef<TBustShotLink>, 2> Portraits;
  TObjectRef<TConnectingGauge> Gauge;
  TScreenInput Input;
  // For tests: the record shown on the details page (-1 none) and its
  // place as text.
  int DetailIndex = -1;
  std::string DetailPlace;

 private:
  void HandleInput();
  void ListHeader();
  void UpdatePortraits();
  void StartGauge();
  void StopGauge();
  void MoveRow(int Delta);
  void ShowNewRows();
};
