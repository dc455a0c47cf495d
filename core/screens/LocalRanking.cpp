/*
 * Runs the local ranking screen. The constructor counts the filled rows of every score and time
 * table once and shows the first episode's score table. Each Move reads one step of input. Left
 * and right flip Page, up and down wrap Episode, and both rebuild through ShowCurrent. ShowTable
 * swaps in a new TCursorList, whose destruction kills the old table's lines. SlideX and SlideY are
 * set before each rebuild, so the new lines glide in from the side the input points to.
 */
#include "core/screens/LocalRanking.h"

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/SceneLoad.h"
#include "core/SettingsButtons.h"
#include "core/screens/BrowserParts.h"
#include "core/screens/MenuLines.h"

namespace {

// The leading records of a table whose Key is not 0.
int LeadingCount(const TRankingTable& T, int32_t RankingRecord::*Key) {
  // Counting stops at the first record whose Key is 0, so scores 500, 300, 0, 200 give 2.
  int n = 0;
  while (n < int(T.size()) && T[size_t(n)].*Key != 0) n += 1;
  return n;
}

}  // namespace

TLocalRanking::TLocalRanking(TOBJList* Owner_) : TOBJ(Owner_), Input(Owner_) {
  Name = "TLocalRanking";
  Group = GroupScreen;
  Owner->Phase = PhaseMenu;
  Panels = std::make_unique<TCursorList>(Owner);
  LeftArrow = dynamic_cast<TArrowLink*>(SpawnObject(*Owner, "TArrow", {128, 16, 2}));
  // The score page comes first, so only the right arrow, toward the time page, starts visible.
  RightArrow = dynamic_cast<TArrowLink*>(SpawnObject(*Owner, "TArrow", {512, 16, 0}));
  if (TArrowLink* a = LeftArrow.Get()) a->Hide();
  if (TArrowLink* a = RightArrow.Get()) a->Show();
  for (int c = 0; c < ScoreCategoryCount; ++c) {
    ScoreCount[size_t(c)] = LeadingCount(ScoreRanking[size_t(c)], &RankingRecord::Score);
    TimeCount[size_t(c)] = LeadingCount(TimeRanking[size_t(c)], &RankingRecord::TimeLeft);
  }
  // With the default SlideX 0 and SlideY 480, the first table's lines start 480 px lower and glide
  // up into place.
  ShowTable(ScoreRanking[0], ScoreCount[0]);
  // A button still held from the menu does nothing here.
  for (int i = 0; i < 8; ++i) ButtonsLatched[i] = 1;
}

TLocalRanking::~TLocalRanking() = default;

void TLocalRanking::Teardown() {
  Panels.reset();
  if (TArrowLink* a = LeftArrow.Get()) a->Kill();
  if (TArrowLink* a = RightArrow.Get()) a->Kill();
}

void TLocalRanking::ShowTable(const TRankingTable& Table, int Count) {
  Panels = std::make_unique<TCursorList>(Owner);
  const bool byTime = Page == 1;
  AddColumnLabels(*Panels, 24, byTime);
  AddOrderTitle(*Panels, 0, byTime, 15);
  // Count is clamped to 0..table size: Count 12 on a 10-record table shows 10 rows, and a negative
  // Count shows none.
  const int rows = Count < 0 ? 0 : Count > int(Table.size()) ? int(Table.size()) : Count;
  Panels->SetEntryOffset(SlideX, SlideY);
  for (int k = 0; k < rows; ++k) {
    const RankingRecord& r = Table[size_t(k)];
    // Row k sits at Y 56 + 40k (row 3 at 176). The FadeTo below replaces the ten-step fade AddLine
    // set with a fifteen-step one, still delayed 7k frames.
    TMojiAndGlassCursor* l = Panels->AddLine("", 16, 56 + 40 * k, 0, 576, k, 0, 2, 0);
    if (l) l->FadeTo(255, 15, 7 * k);
    FillRankingRow(l, std::to_string(r.Rank), r.Name, byTime, r.Score, r.TimeLeft, r.Year, r.Month, r.Day);
  }
}

void TLocalRanking::ShowCurrent() {
  const size_t e = size_t(Episode);
  if (Page == 1) ShowTable(TimeRanking[e], TimeCount[e]);
  else ShowTable(ScoreRanking[e], ScoreCount[e]);
}

void TLocalRanking::HandleInput() {
  Input.BeginStep();
  const int dx = Input.SingleX();
  // Lines enter from 640 px to the right. The sound plays even when the time page is already shown
  // and nothing is rebuilt.
  if (dx > 0) {
    SlideX = 640;
    SlideY = 0;
    if (Page == 0) {
      Page = 1;
      ShowCurrent();
      if (TArrowLink* a = RightArrow.Get()) a->Hide();
      if (TArrowLink* a = LeftArrow.Get()) a->Show();
    }
    PlayCursorSound(Owner);
  } else if (dx < 0) {
    SlideX = -640;
    SlideY = 0;
    if (Page == 1) {
      Page = 0;
      ShowCurrent();
      if (TArrowLink* a = RightArrow.Get()) a->Show();
      if (TArrowLink* a = LeftArrow.Get()) a->Hide();
    }
    PlayCursorSound(Owner);
  }
  const int dy = Input.SingleY();
  // Page is kept, so the same kind of table is shown for the new episode, rising from 480 px
  // below.
  if (dy != 0) {
    SlideX = 0;
    SlideY = 480;
    // The five episodes; the categories behind them are never shown.
    Episode = WrapIndex(Episode, dy, 5);
    ShowEpisodeInMenuScene(Owner, Episode);
    ShowCurrent();
    PlayCursorSound(Owner);
  }
  // This is checked after both axes, so a step that moves and presses rebuilds the table and then
  // leaves for the title.
  if (Input.AnyPress() >= 0) {
    Kill();
    Owner->SceneRequest = RequestTitle;
  }
}

void TLocalRanking::Move() {
  TOBJ::Move();
  HandleInput();
}

static const bool kRegLocalRanking = RegisterObjectClass<TLocalRanking>("TLocalRanking");
