/*
 * Builds the lines of the ranking and replay browser on a TCursorList: the header bar, column
 * labels, order title, page rows that slide and fade in, and the run-detail lines. Each builder
 * sets the list's entry offset before it adds lines. The page arithmetic and BrowseListKeys move
 * the row and the page. TurnBrowserPage swaps the old rows for new ones that slide in from the
 * side. The portrait pair is spawned hidden and then shown according to the weapon type.
 */
#include "core/screens/BrowserParts.h"

#include <algorithm>

#include "core/ObjectFactory.h"
#include "core/screens/MenuLines.h"
#include "core/screens/Title.h"

void FillRankingRow(TMojiAndGlassCursor* L, const std::string& Place, const TPlayerName& Name, bool ByTime,
                    int32_t Score, int32_t TimeLeft, int32_t Year, int32_t Month, int32_t Day) {
  // A null line is ignored. The name shows only its first eight entries (indices 0..7), and ByTime
  // picks either a right-aligned time at 368 or a padded score at 256.
  if (!L) return;
  L->AddTextRight(Place, 64, 0, 255, 255, 255, 0);
  L->AddText(NameToText(Name, 7), 88, 0, 255, 255, 255, 0);
  if (ByTime) L->AddTextRight(MsToText2(TimeLeft), 368, 0, 255, 255, 255, 0);
  else L->AddText(PadScore(Score), 256, 0, 255, 255, 255, 0);
  L->AddTextRight(DateToText(Year, Month, Day), 592, 0, 255, 255, 255, 0);
}

void AddColumnLabels(TCursorList& P, int32_t Y, bool ByTime) {
  P.SetEntryOffset(-640, 0);
  P.AddLine("name", 120, Y, 4, 48, 0, 1, 0, 0);
  P.AddLine(ByTime ? "time" : "score", 296, Y, 4, 48, ByTime ? 2 : 1, 1, 0, 0);
  P.AddLine("date", 488, Y, 4, 48, 3, 1, 0, 0);
}

void AddTableHeader(TCursorList& P, int32_t OX, int32_t OY, bool ByTime) {
  P.SetEntryOffset(OX, OY);
  // The bar is faded only if AddLine returned a line.
  if (TMojiAndGlassCursor* bar = P.AddLine("", 16, 80, 0, 608, 0, 0, 3, 0)) bar->FadeTo(200, 10, 0);
  AddColumnLabels(P, 56, ByTime);
}

void AddOrderTitle(TCursorList& P, int32_t Y, bool ByTime, int32_t FadeSteps) {
  P.SetEntryOffset(-640, 0);
  if (TMojiAndGlassCursor* t = P.AddLine(ByTime ? "ordered by time" : "ordered by score", 160, Y, 0, 320, 0, 4, 0, 1))
    t->FadeTo(200, FadeSteps, 0);
}

void AddBrowserRows(TCursorList& P, TGlassCursorLink* Cursor, int32_t SlideX, int32_t SlideY, bool Gliding, int Rows,
                    const std::function<void(int, TMojiAndGlassCursor*)>& Fill) {
  P.SetEntryOffset(SlideX, SlideY);
  for (int i = 0; i < Rows; ++i) {
    // Rows are 40 apart starting at y 104, so row 3 sits at 224. Gliding rows start fading 7 steps
    // apart: row 2 starts after 14.
    TMojiAndGlassCursor* l = P.AddLine("", 16, 104 + 40 * i, 0, 576, Gliding ? i : 0, 0, 2, 0);
    if (l) {
      if (Gliding) {
        l->SetGlideDivisors(7, 7);
        l->FadeTo(255, 15, 7 * i);
      } else {
        l->FadeTo(255, 15, 0);
      }
    }
    // Fill is called even when AddLine returned null, so it must accept a null line.
    if (Fill) Fill(i, l);
    // The cursor gets one stop per row, at that row's position.
    if (Cursor) Cursor->AddItem(16, 104 + 40 * i);
  }
}

std::array<std::string, 6> RunDetailValues(const TRunDetails& D) {
  return {PadScore(D.Score),
          MsToText2(D.TimeLeft),
          D.BoostType != 0 ? "momentary" : "alternate",
          D.WeaponType != 0 ? "blade" : "rifle",
          DateToText(D.Year, D.Month, D.Day),
          MsToText3(D.FrameSkip)};
}

void AddRunDetails(TCursorList& P, const TRunDetails& D) {
  P.AddLine(NameToText(D.Name, 7), 384, 112, 4, 48, 0, 1, 0, 0);
  const std::array<std::string, 6> values = RunDetailValues(D);
  // The labels follow the same order as RunDetailValues.
  static const char* const labels[6] = {"score", "time", "boost type", "weapon type", "date", "frameskip"};
  for (int k = 0; k < 6; ++k) {
    TMojiAndGlassCursor* l = P.AddLine("", 16, 168 + 40 * k, 0, 576, -1, 0, 1, 0);
    if (!l) continue;
    // The glide and fade start after 2 * order steps: 2 for the first line and 12 for the sixth.
    const int order = k + 1;
    l->SetGlideDivisors(5, 5);
    l->GlideTo(16, 168 + 40 * k, 2 * order);
    l->SetAlpha(0);
    l->FadeTo(255, 10, 2 * order);
    // The line's texts count from its left edge at x 16.
    l->AddText(labels[k], 32 - 16, 4, 255, 255, 255, 0);
    l->AddTextRight(values[size_t(k)], 576 - 16, 0, 255, 255, 255, 0);
  }
}

void AddDetailsBar(TCursorList& P) {
  P.SetEntryOffset(-640, 0);
  if (TMojiAndGlassCursor* bar = P.AddLine("", 16, 136, 0, 608, 0, 0, 3, 0)) bar->FadeTo(200, 10, 0);
}

// The number of rows from PageStart, kept between 0 and BrowserPageRows; it is 0 when PageStart is
// at or past Count.
int PageRowCount(int PageStart, int Count) { return std::max(0, std::min(BrowserPageRows, Count - PageStart)); }

int NextPageStart(int PageStart, int Count) {
  const int next = PageStart + BrowserPageRows;
  // Going past the last entry wraps to the first page.
  return next >= Count ? 0 : next;
}

int PreviousPageStart(int PageStart, int Count) {
  const int previous = PageStart - BrowserPageRows;
  if (previous >= 0) return previous;
  // Going back from the first page jumps to the start of the last page. With a page size of 10 and
  // 23 entries, that is 20; with 0 entries it is 0.
  return Count > 0 ? (Count - 1) / BrowserPageRows * BrowserPageRows : 0;
}

void StepBrowserRow(int32_t& Row, int Delta, const int32_t& Rows, bool Paged, const std::function<void()>& NextPage,
                    const std::function<void()>& PreviousPage) {
  if (Rows <= 0) return;
  Row += Delta;
  if (Row >= Rows) {
    Row = 0;
    if (Paged && NextPage) NextPage();
  } else if (Row < 0) {
    // PreviousPage runs before Row is set, and Rows is a reference. If the callback sets Rows to
    // the new page's size (as TurnBrowserPage does), Row lands on the last row of the new page.
    if (Paged && PreviousPage) PreviousPage();
    Row = Rows - 1;
  }
}

void BrowseListKeys(TScreenInput& Input, TObjectRef<TGlassCursorLink>& Cursor, int32_t Page, int32_t Count,
                    int32_t& Row, const int32_t& Rows, const std::function<void(int Delta)>& MoveRow,
                    const std::function<void()>& NextPage, const std::function<void()>& PreviousPage,
                    const std::function<void()>& AfterTurn) {
  if (const int dy = Input.RepeatY(); dy > 0) {
    if (TGlassCursorLink* c = Cursor.Get()) c->MoveBy(1);
    MoveRow(1);
  } else if (dy < 0) {
    MoveRow(-1);
    if (TGlassCursorLink* c = Cursor.Get()) c->MoveBy(-1);
  }
  // Left and right turn pages only when Page is 2, and only if the entries do not fit on one page.
  // AfterTurn still runs in that case.
  if (Page != 2) return;
  const int dx = Input.SingleX();
  if (dx == 0) return;
  if (Count > BrowserPageRows) {
    if (dx > 0) NextPage();
    else PreviousPage();
    // Keeps Row on the new page: if the new page has 3 rows and Row was 7, Row becomes 2.
    Row = std::min(Row, Rows - 1);
    if (TGlassCursorLink* c = Cursor.Get()) c->MoveBy(Row);
  }
  AfterTurn();
}

void TurnBrowserPage(bool Forward, int32_t Page, int32_t PageStart, int32_t Count, int32_t& Rows, int32_t& SlideX,
                     int32_t& SlideY, TCursorList* OldRows, const std::function<void()>& ShowRows) {
  // Rows is updated for every Page value, but the rows only slide when Page is 2.
  Rows = PageRowCount(PageStart, Count);
  if (Page != 2) return;
  SlideX = Forward ? 640 : -624;
  SlideY = 0;
  // Going forward, new rows enter from x 640 and old rows leave toward -640. Going back, the
  // directions are reversed.
  if (OldRows) OldRows->LeaveAll(Forward ? -624 - 16 : 656 - 16, 0);
  ShowRows();
}

namespace {
constexpr int32_t PortraitHiddenX = 640, PortraitShownX = 400;
}  // namespace

TPortraitPair MakePortraits(TOBJList* World) {
  TPortraitPair p;
  // Without a world, the pair stays empty, and every later portrait call skips those empty
  // entries.
  if (!World) return p;
  for (int k = 0; k < 2; ++k) {
    p[size_t(k)] =
        dynamic_cast<TBustShotLink*>(SpawnObject(*World, "TBustShot", {PortraitHiddenX, 0, PortraitShownX, 0, k, false}));
    if (TBustShotLink* b = p[size_t(k)].Get()) b->Hide();
  }
  return p;
}

void ShowPortraitFor(TPortraitPair& P, bool Any, int32_t WeaponType) {
  // WeaponType 1 shows portrait 1 and any other value shows portrait 0. If Any is false, both are
  // hidden.
  const int shown = WeaponType == 1 ? 1 : 0;
  for (int k = 0; k < 2; ++k)
    if (TBustShotLink* b = P[size_t(k)].Get()) {
      if (Any && k == shown) b->Show();
      else b->Hide();
    }
}

void SetPortraitsType(TPortraitPair& P, int32_t Episode) {
  for (auto& p : P)
    if (TBustShotLink* b = p.Get()) b->SetType(Episode);
}

void KillPortraits(TPortraitPair& P) {
  for (auto& p : P)
    if (TBustShotLink* b = p.Get()) b->Kill();
}

void ShowEpisodeInMenuScene(TOBJList* World, int32_t E) {
  if (!World) return;
  // Nothing happens unless StageSelect is a TStageSelectScreenMng.
  if (auto* sel = dynamic_cast<TStageSelectScreenMng*>(World->StageSelect.Get())) sel->SetEpisode(E);
}
