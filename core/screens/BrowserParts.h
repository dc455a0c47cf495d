// What the table and list screens share: a ranking row on a panel, the
// column labels and the "ordered by" title of a table, the details of a run,
// the paging of a list browsed eight rows a page, the two pilot portraits
// and the episode the menu scene shows.
//
// The ranking screens (the result ranking, the ranking browser) and the
// local screens (the local ranking, the replay viewer) build their panels
// from these, so a row or a details page reads the same everywhere.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "core/GameObject.h"
#include "core/Main.h"
#include "core/ScreenLinks.h"
#include "core/screens/ScreenInput.h"

class TCursorList;
class TMojiAndGlassCursor;

inline constexpr int BrowserPageRows = 8;

// A row of a table on its panel: Place right-aligned at 64, the name at 88,
// the score at 256 or (ByTime) the time right-aligned at 368, the date
// right-aligned at 592. Nothing without a panel.
void FillRankingRow(TMojiAndGlassCursor* L, const std::string& Place, const TPlayerName& Name, bool ByTime,
                    int32_t Score, int32_t TimeLeft, int32_t Year, int32_t Month, int32_t Day);

// The labels "name" (x 120), "score" or "time" (x 296) and "date" (x 488)
// at y Y, each on a 48-wide panel sliding in from 640 pixels to its left,
// in the orders 0, 1 (score) or 2 (time), and 3.
void AddColumnLabels(TCursorList& P, int32_t Y, bool ByTime);
// The header of a list: a bar (kind 3, 608 wide) entering at (16, 80) from
// the offset (OX, OY), opacity 200, and the labels at y 56.
void AddTableHeader(TCursorList& P, int32_t OX, int32_t OY, bool ByTime);
// "ordered by score" or "ordered by time" centred on a 320-wide panel that
// comes from x -480 to (160, Y) and fades to 200 over FadeSteps steps.
void AddOrderTitle(TCursorList& P, int32_t Y, bool ByTime, int32_t FadeSteps);

// The rows of a browsed page: Rows panels (kind 2, 576 wide) at
// (16, 104 + 40 i), each entering from (SlideX, SlideY) away, and a cursor
// position per row. Gliding: one after the other (a seventh of the way per
// step after 5 i steps, fading in over 15 steps after 7 i steps); otherwise
// all at once (a fifth per step, fading in over 15 steps). Fill writes the
// texts of row i.
void AddBrowserRows(TCursorList& P, TGlassCursorLink* Cursor, int32_t SlideX, int32_t SlideY, bool Gliding, int Rows,
                    const std::function<void(int Row, TMojiAndGlassCursor* Line)>& Fill);

// What the details page shows of a run.
struct TRunDetails {
  TPlayerName Name{47, 47, 47, 47, 47, 47, 47, 47};
  int32_t Score = 0;
  int32_t TimeLeft = 0;
  int32_t BoostType = 0;
  int32_t WeaponType = 0;
  int32_t Year = 0, Month = 0, Day = 0;
  int32_t FrameSkip = 0;
};
// The six value lines of the details in order: "score", "time", "boost
// type", "weapon type", "date", "frameskip".
std::array<std::string, 6> RunDetailValues(const TRunDetails& D);
// The details of a run entering from the list's offset: the name (at
// (384, 112)) and the six lines at y 168, 208 ... 368, label at 32 and value
// ending at 576, gliding in after 2 x order steps.
void AddRunDetails(TCursorList& P, const TRunDetails& D);
// The bar under the details' title, from (-624, 136) to (16, 136).
void AddDetailsBar(TCursorList& P);

// Paging of a list of Count entries, eight a page. The rows of the page
// that starts at PageStart; the next page's start (back to 0 at or past
// Count); the previous page's start (the last page below 0).
int PageRowCount(int PageStart, int Count);
int NextPageStart(int PageStart, int Count);
int PreviousPageStart(int PageStart, int Count);
// Moves Row by Delta (+1 or -1) on a page of Rows rows. Past the last row it
// goes to row 0 and past the first to the last; with Paged, NextPage or
// PreviousPage turns the page first (Rows then holds the new page's rows).
// Nothing on an empty page.
void StepBrowserRow(int32_t& Row, int Delta, const int32_t& Rows, bool Paged, const std::function<void()>& NextPage,
                    const std::function<void()>& PreviousPage);

// The keys of a browsed list: up and down (repeating) move the row through
// MoveRow, the cursor going along; on the list page (2) left and right turn
// the page (when there is more than one), the row kept within the new page
// and the cursor put on it, then AfterTurn runs.
void BrowseListKeys(TScreenInput& Input, TObjectRef<TGlassCursorLink>& Cursor, int32_t Page, int32_t Count,
                    int32_t& Row, const int32_t& Rows, const std::function<void(int Delta)>& MoveRow,
                    const std::function<void()>& NextPage, const std::function<void()>& PreviousPage,
                    const std::function<void()>& AfterTurn);
// Turns a browsed list to the page PageStart now starts (Rows set to its
// rows); when the list page shows, the old rows leave to the side away from
// the turn (Forward: to the left) and ShowRows brings the new ones in from
// the other side.
void TurnBrowserPage(bool Forward, int32_t Page, int32_t PageStart, int32_t Count, int32_t& Rows, int32_t& SlideX,
                     int32_t& SlideY, TCursorList* OldRows, const std::function<void()>& ShowRows);

// The two pilot portraits of a browsing screen: 0 the rifle pilot, 1 the
// blade pilot, made hidden.
using TPortraitPair = std::array<TObjectRef<TBustShotLink>, 2>;
TPortraitPair MakePortraits(TOBJList* World);
// Shows the blade pilot for weapon type 1, the rifle pilot for any other,
// and hides the other one; with Any false both are hidden.
void ShowPortraitFor(TPortraitPair& P, bool Any, int32_t WeaponType);
// Both portraits take the colour preset of an episode.
void SetPortraitsType(TPortraitPair& P, int32_t Episode);
void KillPortraits(TPortraitPair& P);

// The menu scene shows episode E (nothing outside the menu scene).
void ShowEpisodeInMenuScene(TOBJList* World, int32_t E);
