/*
 * Shows the result ranking after a run and browses the online ranking to download replays.
 * TNetRanking enters the finished run into the local score and time tables and shows them as two
 * pages switched with left and right. When AutoUpload is set, a press posts the run and its replay
 * and then shows the two returned network lists; State tracks the page (0 local score, 1 local
 * time, 2 network score, 3 network time, 4 failed upload). TNetRankingReplayViewer steps through
 * pages (episode choice, order choice, list, details) and sends post or get requests whose replies
 * it handles in OnResponse. While a request is pending, Pending blocks input and a connecting
 * gauge is shown.
 */
#include "core/screens/NetRanking.h"

#include <algorithm>
#include <ctime>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Ranking.h"
#include "core/Replay.h"
#include "core/SceneLoad.h"
#include "core/SettingsButtons.h"
#include "core/screens/BrowserParts.h"
#include "core/screens/MenuLines.h"
#include "core/screens/ScreenWidgets.h"
#include "core/screens/Title.h"
#include "engine/audio/MusicPlayer.h"
#include "engine/base/Stream.h"

namespace {

struct TToday {
  int32_t Year = 0, Month = 0, Day = 0;
};

// Local calendar date; tm_year counts from 1900 and tm_mon from 0, hence the offsets.
TToday Today() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

// The record of the world's finished run, with today's date.
RankingRecord RunRecordOf(const TOBJList& W, bool WithTime) {
  RankingRecord r;
  // EnterRankingTable overwrites this rank with the table's row count.
  r.Rank = 10;
  r.Name = PlayerName;
  r.Score = W.Score;
  // Time left is kept only for a cleared stage, so uncleared runs carry 0 in the time column.
  r.TimeLeft = WithTime && W.StageCleared ? W.TimeLeft : 0;
  r.BoostType = BoostType;
  r.WeaponType = W.WeaponType;
  r.FrameSkip = W.FrameSkipPerMille;
  const TToday d = Today();
  r.Year = d.Year;
  r.Month = d.Month;
  r.Day = d.Day;
  return r;
}

// A missing stream gives an empty buffer, which the reply readers then receive with size 0.
std::vector<uint8_t> ReplyBytes(TStream* S) { return S ? StreamBytes(*S) : std::vector<uint8_t>{}; }

}  // namespace

// Inserts Run into a table sorted from best to worst on Key and returns its row, or 99 when it is
// below the last row; the table must hold at least one row. The run overwrites the last row,
// taking that row's ReplayId, then bubbles up while it is not below the row above. On a tie it
// passes the equal row and both end with one rank.
int EnterRankingTable(TRankingTable& Table, const RankingRecord& Run, int32_t RankingRecord::*Key) {
  const int last = int(Table.size()) - 1;
  // A run equal to the last row's key still enters, replacing that row.
  if (Run.*Key < Table[size_t(last)].*Key) return 99;
  RankingRecord r = Run;
  r.Rank = last + 1;
  r.ReplayId = Table[size_t(last)].ReplayId;
  Table[size_t(last)] = r;
  int index = last;
  // Example: keys 900, 800, 700 ranked 1, 2, 3 and a run of 850. The run replaces 700 as rank 3,
  // passes 800 (which becomes rank 3) and stops under 900, so the result is 1 with rank 2. A run
  // of 800 instead also passes the 800, but both stay rank 2, since the passed row is not below
  // it.
  for (int i = last - 1; i >= 0; --i) {
    RankingRecord& above = Table[size_t(i)];
    RankingRecord& mine = Table[size_t(i + 1)];
    if (mine.*Key < above.*Key) break;
    std::swap(above, mine);
    // Now row i is the run, row i + 1 the record it passed.
    Table[size_t(i)].Rank -= 1;
    if (Table[size_t(i + 1)].*Key < Table[size_t(i)].*Key) Table[size_t(i + 1)].Rank += 1;
    index = i;
  }
  return index;
}

// ---------------------------------------------------------------------------
// TNetRanking

TNetRanking::TNetRanking(TOBJList* Owner_) : TOBJ(Owner_), Input(Owner_) {
  Name = "TNetRanking";
  Group = GroupScreen;
  Owner->Phase = PhaseResult;
  Panels = std::make_unique<TCursorList>(Owner);
  Owner->ComputeFrameSkip();
  // Only a scored, live, rankable run is entered; otherwise the local tables are untouched and no
  // table is built here.
  if (Owner->Score > 0 && !Owner->ReplayPlaying && !Owner->Unrankable) EnterLocal();
  Input.HeldX = true;
  LeftArrow = dynamic_cast<TArrowLink*>(SpawnObject(*Owner, "TArrow", {128, 48, 2}));
  RightArrow = dynamic_cast<TArrowLink*>(SpawnObject(*Owner, "TArrow", {512, 48, 0}));
  if (TArrowLink* a = LeftArrow.Get()) a->Hide();
  if (TArrowLink* a = RightArrow.Get()) a->Show();
  // A button still held from the screen before does nothing here.
  for (int i = 0; i < 8; ++i) ButtonsLatched[i] = 1;
}

TNetRanking::~TNetRanking() = default;

// The gauge is killed too, so a screen torn down during a request leaves none behind.
void TNetRanking::Teardown() {
  Panels.reset();
  if (TArrowLink* a = LeftArrow.Get()) a->Kill();
  if (TArrowLink* a = RightArrow.Get()) a->Kill();
  if (TConnectingGauge* g = Gauge.Get()) g->Kill();
}

int TNetRanking::Episode() const {
  const int e = Owner->Stage;
  // Stages outside the score categories give -1, for which no local table is used.
  return e >= 0 && e < ScoreCategoryCount ? e : -1;
}

void TNetRanking::EnterLocal() {
  // 99 marks "not entered" and stays for any table skipped below.
  NewScoreIndex = 99;
  NewTimeIndex = 99;
  const int e = Episode();
  if (e < 0) return;
  TRankingTable& scores = ScoreRanking[size_t(e)];
  TRankingTable& times = TimeRanking[size_t(e)];
  NewScoreIndex = EnterRankingTable(scores, RunRecordOf(*Owner, true), &RankingRecord::Score);
  LocalScoreCount = 0;
  while (LocalScoreCount < int(scores.size()) && scores[size_t(LocalScoreCount)].Score != 0) LocalScoreCount += 1;
  // Only a cleared run enters the time table; LocalTimeCount is counted either way.
  if (Owner->StageCleared) NewTimeIndex = EnterRankingTable(times, RunRecordOf(*Owner, true), &RankingRecord::TimeLeft);
  LocalTimeCount = 0;
  while (LocalTimeCount < int(times.size()) && times[size_t(LocalTimeCount)].TimeLeft != 0) LocalTimeCount += 1;
  // The score page comes first, with the run's row marked.
  ShowTable(scores.data(), LocalScoreCount, NewScoreIndex);
}

// Replacing Panels kills every line of the previous page at once. New lines enter from (SlideX,
// SlideY), which HandleInput sets by slide direction. A Mark of 100 or more means the player's
// place lies past the list: the last six rows show, plus the player's own row; 0 to 99 puts Mark
// fifth where the list allows; below 0 shows from the top.
void TNetRanking::ShowTable(const RankingRecord* Table, int Count_, int Mark) {
  Panels = std::make_unique<TCursorList>(Owner);
  ShownRows.clear();
  ShownMark = -1;
  OwnRowShown = false;
  // States 1 and 3 are the time pages.
  const bool byTime = State == 1 || State == 3;
  const int32_t ox = SlideX, oy = SlideY;
  AddTableHeader(*Panels, ox, oy, byTime);
  AddOrderTitle(*Panels, 32, byTime, 10);
  if (Count_ < 0) Count_ = 0;
  int rows = std::min(Count_, 8);
  int first = 0;
  // Example: 37 rows with place 101 show indices 31 to 36, with the own row, ranked "--", under
  // them.
  if (Mark >= 100) {
    rows = std::min(Count_, 6);
    first = Count_ - rows;
    OwnRowShown = true;
    Panels->SetEntryOffset(ox, oy);
    // The own row and its bar use delay -1 and get an explicit glide and fade, so they arrive late
    // (glide after 40 steps, fade after 49) with divisor 5.
    if (TMojiAndGlassCursor* l = Panels->AddLine("", 16, 384, 0, 576, -1, 0, 4, 0)) {
      l->SetGlideDivisors(5, 5);
      l->GlideTo(16, 384, 40);
      l->SetAlpha(0);
      l->FadeTo(255, 15, 49);
      const TToday d = Today();
      FillRankingRow(l, "--", PlayerName, byTime, Owner->Score, Owner->StageCleared ? Owner->TimeLeft : 0, d.Year, d.Month,
              d.Day);
    }
    if (TMojiAndGlassCursor* b = Panels->AddLine("", 0, 352, 0, 608, -1, 0, 3, 0)) {
      b->SetGlideDivisors(5, 5);
      b->GlideTo(16, 352, 40);
      b->SetAlpha(0);
      b->FadeTo(200, 15, 49);
    }
  } else if (Mark >= 0) {
    // Example: Count 10, 8 rows, Mark 7 gives first 3, which would end at 11, so it is pulled back
    // to 2; Mark 1 gives -3, raised to 0.
    first = Mark - 4;
    if (first + rows > Count_) first = Count_ - rows;
    first = std::max(first, 0);
  }
  // With no table (the time page of an episode outside the categories) only the header and order
  // title remain.
  if (!Table) return;
  for (int i = 0; i < rows; ++i) {
    const RankingRecord& r = Table[first + i];
    int kind = 2;
    // The marked row gets bar kind 4 and a "new!" tag from the left; the entry offset is set back
    // to the slide for the row itself.
    if (first + i == Mark) {
      kind = 4;
      ShownMark = Mark;
      Panels->SetEntryOffset(-640, 0);
      Panels->AddLine("new!", 0, 92 + 40 * i, 0, 48, i, 0, 0, 0);
    }
    Panels->SetEntryOffset(ox, oy);
    TMojiAndGlassCursor* l = Panels->AddLine("", 16, 104 + 40 * i, 0, 576, i, 0, kind, 0);
    // Row i glides with delay i and fades in over 15 steps after 7 * i, so rows cascade top to
    // bottom.
    if (l) l->FadeTo(255, 15, 7 * i);
    FillRankingRow(l, std::to_string(r.Rank), r.Name, byTime, r.Score, r.TimeLeft, r.Year, r.Month, r.Day);
    // ShownRows keeps the table indices of the visible rows, in order.
    ShownRows.push_back(first + i);
  }
}

void TNetRanking::Upload() {
  // The local page is sent away by (0, 0), fading, instead of being killed at once as ShowTable
  // does.
  if (Panels) Panels->LeaveAll(0, 0);
  Panels = std::make_unique<TCursorList>(Owner);
  ShownRows.clear();
  Owner->FillRunRecord();
  // Without a recorded replay an empty track set goes with the run record.
  static const TReplayTracks kBlank;
  const TReplayTracks& tracks = Owner->Replay ? *Owner->Replay : kBlank;
  std::unique_ptr<TMemoryStream> body = BuildReplayUploadStream(tracks, Owner->RunRecord);
  // Pending stops HandleInput in Move until OnResponse clears it.
  Pending = true;
  auto* g = new TConnectingGauge(Owner);
  Owner->Add(g);
  Gauge = g;
  TPostThread::Create(this, *body, RankingBaseUrl() + "rankingup.cgi");
}

void TNetRanking::Leave() {
  Kill();
  // Kill comes first; empty, replayed or unrankable runs skip the replay question.
  if (Owner->Score == 0 || Owner->ReplayPlaying || Owner->Unrankable) AfterResult(*Owner);
  // Without the replay question (a build that lacks it) the game goes on
  // as after an unrankable run rather than stopping on an empty screen.
  else if (!SpawnObject(*Owner, "TReplayAsk2")) AfterResult(*Owner);
}

void TNetRanking::OnResponse(TStream* Response) {
  if (TConnectingGauge* g = Gauge.Get()) g->Kill();
  Gauge = nullptr;
  Pending = false;
  NetScorePlace = -1;
  NetTimePlace = -1;
  NetScoreList.clear();
  NetTimeList.clear();
  NetScoreCount = NetTimeCount = 0;
  const std::vector<uint8_t> bytes = ReplyBytes(Response);
  TUploadReply u = ReadUploadReply(bytes.data(), bytes.size());
  // On rejection, State 4 hides both arrows and Failed makes Move show the failure band;
  // HandleInput can then only leave, since State 4 is neither local page.
  if (!u.Accepted) {
    State = 4;
    Failed = -1;
    if (TArrowLink* a = LeftArrow.Get()) a->Hide();
    if (TArrowLink* a = RightArrow.Get()) a->Hide();
    return;
  }
  Failed = 0;
  NetScoreList = std::move(u.ScoreList);
  NetTimeList = std::move(u.TimeList);
  NetScoreCount = CountRanked(NetScoreList);
  NetTimeCount = CountRanked(NetTimeList);
  // The counts never exceed the lists (places above 100 are counted out,
  // and a list of places out of order still has this many rows).
  NetScorePlace = u.ScorePlace < 0 ? std::max(NetScoreCount, 100) + 1 : u.ScorePlace;
  // A place below 0 means the run is outside the list. It becomes at least 101 (37 ranked rows
  // give 101, 150 give 151), so ShowTable takes its own-row branch.
  NetTimePlace = u.TimePlace < 0 ? std::max(NetTimeCount, 100) + 1 : u.TimePlace;
  // The score list is preferred; with both lists empty, State and the empty panels left by Upload
  // stay as they are.
  if (NetScoreCount >= 1) {
    State = 2;
    ShowTable(NetScoreList.data(), NetScoreCount, NetScorePlace);
  } else if (NetTimeCount >= 1) {
    State = 3;
    ShowTable(NetTimeList.data(), NetTimeCount, NetTimePlace);
  }
}

void TNetRanking::HandleInput() {
  Input.BeginStep();
  const int e = Episode();
  // Right turns to the time page of the same source (0 to 1, 2 to 3); in other states the page
  // stays, but the slide is still set and the sound plays.
  const int sx = Input.SingleX();
  if (sx > 0) {
    // New lines enter from the right when moving right and from the left when moving left.
    SlideX = 640;
    SlideY = 0;
    if (State == 0) {
      State = 1;
      ShowTable(e >= 0 ? TimeRanking[size_t(e)].data() : nullptr, LocalTimeCount, NewTimeIndex);
    } else if (State == 2) {
      State = 3;
      ShowTable(NetTimeList.data(), NetTimeCount, NetTimePlace);
    }
    // After a failed upload both arrows stay hidden.
    if (State != 4) {
      if (TArrowLink* a = RightArrow.Get()) a->Hide();
      if (TArrowLink* a = LeftArrow.Get()) a->Show();
    }
    PlayCursorSound(Owner);
  } else if (sx < 0) {
    SlideX = -640;
    SlideY = 0;
    if (State == 1) {
      State = 0;
      ShowTable(e >= 0 ? ScoreRanking[size_t(e)].data() : nullptr, LocalScoreCount, NewScoreIndex);
    } else if (State == 3) {
      State = 2;
      ShowTable(NetScoreList.data(), NetScoreCount, NetScorePlace);
    }
    if (State != 4) {
      if (TArrowLink* a = RightArrow.Get()) a->Show();
      if (TArrowLink* a = LeftArrow.Get()) a->Hide();
    }
    PlayCursorSound(Owner);
  }
  // On a local page with AutoUpload on, a press uploads; in any other case it leaves the screen.
  if (Input.AnyPress() >= 0) {
    if ((State == 0 || State == 1) && AutoUpload) Upload();
    else Leave();
  }
}

void TNetRanking::Move() {
  TOBJ::Move();
  // Input is skipped while a request is pending; bands and title are still drawn every step.
  if (!Pending) HandleInput();
  AddBands(Owner);
  if (Failed) {
    AddMessageBand(Owner, "connection failed");
  } else {
    // States 0 and 1 are titled local, 2 and 3 network; State 4 comes with Failed set and so shows
    // the band instead.
    DrawScreenTitle(Owner, State <= 1 ? "local ranking" : "network ranking", 8);
  }
}

static const bool kRegNetRanking = RegisterObjectClass<TNetRanking>("TNetRanking");

// ---------------------------------------------------------------------------
// TNetRankingReplayViewer

namespace {
const char* const kEpisodeOptions[5] = {"episode 1", "episode 2", "episode 3", "episode 4", "episode 5"};
const char* const kOrderOptions[2] = {"ordered by score", "ordered by time"};

// Turns OrdinalSuffix's letter into a two-letter suffix; 's' gives "st", and any unmatched letter
// gives "th".
std::string Ordinal(int32_t N) {
  const char s = OrdinalSuffix(N);
  const char* suffix = s == 's' ? "st" : s == 'n' ? "nd" : s == 'r' ? "rd" : "th";
  return std::to_string(N) + suffix;
}
}  // namespace

TNetRankingReplayViewer::TNetRankingReplayViewer(TOBJList* Owner_) : TOBJ(Owner_), Input(Owner_) {
  Name = "TNetRankingReplayViewer";
  Group = GroupScreen;
  Owner->Phase = PhaseMenu;
  PagePanels = std::make_unique<TCursorList>(Owner);
  HeaderPanels = std::make_unique<TCursorList>(Owner);
  // The menu music fades out when music is on and a player exists.
  if (MusicOn && Owner->Music) Owner->Music->FadeOut(2, 0, 0.5);
  Portraits = MakePortraits(Owner);
  // NetReplayEntry holds episode * 2 + order of the list last requested (see RequestList). When
  // set, the viewer opens that list directly; for example, 7 is episode 3 ordered by time.
  if (Owner->NetReplayEntry < 0) {
    SetPage(0);
  } else {
    SetPage(2);
    Episode = Owner->NetReplayEntry / 2;
    ShowEpisodeInMenuScene(Owner, Episode);
    SetPortraitsType(Portraits, Episode);
  }
  // Buttons still held on arrival are latched so they do nothing here.
  for (int i = 0; i < 8; ++i) ButtonsLatched[i] = 1;
}

TNetRankingReplayViewer::~TNetRankingReplayViewer() = default;

void TNetRankingReplayViewer::Teardown() {
  PagePanels.reset();
  HeaderPanels.reset();
  if (TGlassCursorLink* c = Cursor.Get()) c->Kill();
  KillPortraits(Portraits);
  if (TConnectingGauge* g = Gauge.Get()) g->Kill();
}

// Pending blocks HandleInput until StopGauge clears it.
void TNetRankingReplayViewer::StartGauge() {
  Pending = true;
  auto* g = new TConnectingGauge(Owner);
  Owner->Add(g);
  Gauge = g;
}

void TNetRankingReplayViewer::StopGauge() {
  if (TConnectingGauge* g = Gauge.Get()) g->Kill();
  Gauge = nullptr;
  Pending = false;
}

// Page still holds the old page during the switch, so the leave direction and header checks read
// where the viewer comes from. The details page sends its lines left, the other pages send theirs
// right. Page is set at the end, with 4 (back from details to the list) stored as 2.
void TNetRankingReplayViewer::SetPage(int N) {
  if (TGlassCursorLink* c = Cursor.Get()) c->Kill();
  Cursor = nullptr;
  if (PagePanels) PagePanels->LeaveAll(Page == 3 ? -624 - 16 : 656 - 16, 0);
  DetailIndex = -1;
  // Builds a choice page: a title, a bar and Count_ option lines cascading in from the left, each
  // also added as a cursor item; Rows becomes the option count.
  auto choice = [&](const char* Title, const char* const* Options, int Count_) {
    SlideX = -640;
    SlideY = 0;
    PagePanels->SetEntryOffset(-640, 0);
    PagePanels->AddLine(Title, 0, 80, 4, 48, 0, 1, 0, 0);
    PagePanels->SetEntryOffset(-640, 0);
    if (TMojiAndGlassCursor* bar = PagePanels->AddLine("", 16, 104, 0, 608, 0, 0, 3, 0)) bar->FadeTo(200, 10, 0);
    Cursor = dynamic_cast<TGlassCursorLink*>(SpawnObject(*Owner, "TGlassCursor", {16, 128, 576}));
    PagePanels->SetEntryOffset(-320, 0);
    for (int b = 0; b < Count_; ++b) {
      if (TMojiAndGlassCursor* l = PagePanels->AddLine("", 16, 128 + 40 * b, 0, 576, b, 0, 2, 0))
        l->AddText(Options[b], 64, 0, 255, 255, 255, 0);
      if (TGlassCursorLink* c = Cursor.Get()) c->AddItem(16, 128 + 40 * b);
    }
    Rows = Count_;
  };
  switch (N) {
    case 0:
      if (Page == 1 && HeaderPanels) HeaderPanels->LeaveAll(-640, 0);
      Row = Episode;
      choice("select an episode", kEpisodeOptions, 5);
      // The cursor starts on item 0, so MoveBy(Episode) puts it on the episode that Row also
      // holds.
      if (TGlassCursorLink* c = Cursor.Get()) c->MoveBy(Episode);
      break;
    case 1:
      if (Page == 2 && HeaderPanels) HeaderPanels->LeaveAll(-640, 0);
      Row = 0;
      choice("select sorting order", kOrderOptions, 2);
      break;
    case 2:
      // The list cursor starts hidden until OnResponse shows it. Age is reset so ShowRows passes
      // true for Age == 0, and the rows rise from below (SlideY 480).
      Cursor = dynamic_cast<TGlassCursorLink*>(SpawnObject(*Owner, "TGlassCursor", {16, 104, 576}));
      if (TGlassCursorLink* c = Cursor.Get()) c->Hide();
      Row = 0;
      Age = 0;
      SlideX = 0;
      SlideY = 480;
      // Page is 2 before RequestList, so OnResponse reads the reply as a list.
      Page = 2;
      RequestList();
      break;
    case 3:
      // ShowDetails replaces this slide with (-640, 0) when the record exists.
      SlideX = 16;
      SlideY = 128;
      if (HeaderPanels) HeaderPanels->LeaveAll(-640, 0);
      Page = 3;
      ShowDetails();
      break;
    case 4:
      // Back from details, the cursor is spawned at the row's height and the list is rebuilt from
      // the right, and the header that case 3 sent away is rebuilt too.
      Cursor = dynamic_cast<TGlassCursorLink*>(SpawnObject(*Owner, "TGlassCursor", {16, 104 + 40 * Row, 576}));
      SlideX = 656;
      SlideY = 0;
      Page = 2;
      ShowRows();
      if (TGlassCursorLink* c = Cursor.Get()) c->MoveBy(Row);
      ListHeader();
      break;
    default:
      // Other page numbers change nothing beyond the cursor kill and the page leave above.
      return;
  }
  Page = N == 4 ? 2 : N;
}

void TNetRankingReplayViewer::RequestList() {
  if (PagePanels) PagePanels->LeaveAll(0, 0);
  PagePanels = std::make_unique<TCursorList>(Owner);
  List.clear();
  Count = 0;
  Rows = 0;
  PageStart = 0;
  int episode = Episode;
  // A remembered entry overrides Order and the episode requested, so reopening asks for the same
  // list.
  if (Owner->NetReplayEntry >= 0) {
    Order = Owner->NetReplayEntry % 2;
    episode = Owner->NetReplayEntry / 2;
  }
  const std::string url = RankingBaseUrl() + (Order == 0 ? "returnscore.cgi" : "returntime.cgi");
  StartGauge();
  // Stored as episode * 2 + Order: episode 2 by time gives 5, which the constructor splits back
  // with / 2 and % 2.
  Owner->NetReplayEntry = episode * 2 + Order;
  const int32_t e = episode;
  // The episode is sent as four bytes, least significant first.
  const uint8_t body[4] = {uint8_t(e), uint8_t(e >> 8), uint8_t(e >> 16), uint8_t(e >> 24)};
  TPostThread::Create(this, std::vector<uint8_t>(body, body + 4), url);
}

void TNetRankingReplayViewer::ListHeader() {
  HeaderPanels = std::make_unique<TCursorList>(Owner);
  // Time columns when Order is 1; the header enters from the left.
  AddTableHeader(*HeaderPanels, -640, 0, Order == 1);
}

void TNetRankingReplayViewer::ShowRows() {
  // Nothing is rebuilt for an empty list.
  if (Count <= 0) return;
  if (PagePanels) PagePanels->LeaveAll(0, 0);
  PagePanels = std::make_unique<TCursorList>(Owner);
  if (TGlassCursorLink* c = Cursor.Get()) c->ClearItems();
  // Rows is the size of the page that starts at PageStart.
  Rows = PageRowCount(PageStart, Count);
  AddBrowserRows(*PagePanels, Cursor.Get(), SlideX, SlideY, Age == 0, Rows, [&](int i, TMojiAndGlassCursor* l) {
    // Records are picked with NthRanked, the same ranked count as Count; a missing record leaves
    // its line empty.
    const RankingRecord* r = NthRanked(List, PageStart + i);
    if (!r) return;
    FillRankingRow(l, std::to_string(r->Rank), r->Name, Order == 1, r->Score, r->TimeLeft, r->Year, r->Month, r->Day);
  });
}

void TNetRankingReplayViewer::ShowDetails() {
  // Row is relative to the page, so PageStart is added; an index without a record leaves the
  // current details in place.
  const int index = Row + PageStart;
  const RankingRecord* found = index < Count ? NthRanked(List, index) : nullptr;
  if (!found) return;
  if (PagePanels) PagePanels->LeaveAll(0, 0);
  PagePanels = std::make_unique<TCursorList>(Owner);
  SlideX = -640;
  SlideY = 0;
  DetailIndex = index;
  const RankingRecord& r = *found;
  PagePanels->SetEntryOffset(SlideX, SlideY);
  TRunDetails d;
  d.Name = r.Name;
  d.Score = r.Score;
  d.TimeLeft = r.TimeLeft;
  d.BoostType = r.BoostType;
  d.WeaponType = r.WeaponType;
  d.Year = r.Year;
  d.Month = r.Month;
  d.Day = r.Day;
  d.FrameSkip = r.FrameSkip;
  AddRunDetails(*PagePanels, d);
  // DetailPlace keeps the place as text; rank 1 gives "1st".
  DetailPlace = Ordinal(r.Rank);
  if (TMojiAndGlassCursor* l = PagePanels->AddLine("", 16, 64, 0, 48, 0, 0, 0, 0)) l->AddOrdinal(r.Rank);
  AddDetailsBar(*PagePanels);
}

void TNetRankingReplayViewer::NextPage() {
  if (Count <= 0) return;
  // PageStart moves before TurnBrowserPage, so the rows it asks for start on the new page.
  PageStart = NextPageStart(PageStart, Count);
  TurnBrowserPage(true, Page, PageStart, Count, Rows, SlideX, SlideY, PagePanels.get(), [this] { ShowNewRows(); });
}

void TNetRankingReplayViewer::PreviousPage() {
  if (Count <= 0) return;
  PageStart = PreviousPageStart(PageStart, Count);
  // (The details page browses records too: its row count follows the page;
  // left stale, the details would read past the list.)
  TurnBrowserPage(false, Page, PageStart, Count, Rows, SlideX, SlideY, PagePanels.get(), [this] { ShowNewRows(); });
}

void TNetRankingReplayViewer::ShowNewRows() {
  // The leaving rows keep their way out: the new ones go on a list of their
  // own.
  PagePanels = std::make_unique<TCursorList>(Owner);
  ShowRows();
}

void TNetRankingReplayViewer::DownloadReplay(int Index) {
  // ReplayId names the file under data/; an index without a ranked record does nothing.
  const RankingRecord* r = NthRanked(List, Index);
  if (!r) return;
  if (TGlassCursorLink* c = Cursor.Get()) c->Kill();
  Cursor = nullptr;
  if (PagePanels) PagePanels->LeaveAll(-624 - 16, 0);
  PagePanels = std::make_unique<TCursorList>(Owner);
  StartGauge();
  // Page stays 3, so OnResponse reads the reply as a replay file.
  TGetThread::Create(this, RankingBaseUrl() + "data/" + std::to_string(r->ReplayId));
}

void TNetRankingReplayViewer::UpdatePortraits() {
  const int index = Row + PageStart;
  // Portraits show only on the list and details pages with a record under the cursor; otherwise
  // they are hidden.
  const RankingRecord* r = (Page == 2 || Page == 3) && Count > 0 ? NthRanked(List, index) : nullptr;
  ShowPortraitFor(Portraits, r != nullptr, r ? r->WeaponType : 0);
}

void TNetRankingReplayViewer::OnResponse(TStream* Response) {
  StopGauge();
  const std::vector<uint8_t> bytes = ReplyBytes(Response);
  // Page decides what the reply is: a list on page 2, a replay on page 3. A failed list request is
  // flagged before parsing so it is not mistaken for an empty list.
  if (Page == 2) {
    // A failed request is told apart from an empty list.
    if (RankingReplyFailed()) {
      List.clear();
      Count = 0;
      Rows = 0;
      Error = -1;
      return;
    }
    // Records whose rank is above 100 are kept in List but never reached, since the index stays
    // below Count.
    List = ReadRankingList(bytes.data(), bytes.size());
    // Only the records placed at most 100 are browsed, counted as the result
    // ranking counts them, wherever they stand in the list; the others are
    // never shown.
    Count = CountRanked(List);
    Error = 0;
    if (Count > 0) {
      // The cursor hidden by SetPage(2) appears only now, with Row on the first record.
      if (TGlassCursorLink* c = Cursor.Get()) c->Show();
      Row = 0;
      ShowRows();
      ListHeader();
      UpdatePortraits();
    } else {
      // An empty list still gets its header.
      Rows = 0;
      ListHeader();
    }
  } else if (Page == 3) {
    // An empty body, a missing world replay or a failed load sets Error -2 ("file not found") and
    // keeps the viewer open.
    TReplay* replay = EnsureWorldReplay(Owner);
    bool loaded = false;
    if (!bytes.empty() && replay) {
      TMemoryStream s(bytes);
      loaded = replay->LoadFromStream(s, false);
    }
    if (!loaded) {
      Error = -2;
      return;
    }
    Error = 0;
    Kill();
    // NetReplayEntry stays set, and the constructor reads it to open this list again.
    Owner->ReplayPlaying = true;
    Owner->SceneRequest = RequestLoadStage;
  }
}

void TNetRankingReplayViewer::MoveRow(int Delta) {
  // Paging is only possible on the list and details pages with more records than one page holds.
  const bool paged = (Page == 2 || Page == 3) && Count > BrowserPageRows;
  StepBrowserRow(Row, Delta, Rows, paged, [this] { NextPage(); }, [this] { PreviousPage(); });
  // On the details page each step rebuilds the details; on the episode page it previews the
  // episode.
  if (Page == 3) ShowDetails();
  if (Page == 0) {
    ShowEpisodeInMenuScene(Owner, Row);
    SetPortraitsType(Portraits, Row);
  }
  UpdatePortraits();
  PlayCursorSound(Owner);
}

void TNetRankingReplayViewer::HandleInput() {
  Input.BeginStep();
  if (Input.Press(ButtonShot)) {
    switch (Page) {
      case 0:
        Episode = Row;
        SetPage(1);
        break;
      case 1:
        Order = Row;
        SetPage(2);
        break;
      case 2:
        // After a failed list request, shot goes back to the order choice and forgets the
        // remembered list.
        if (Error != 0) {
          // Back to the order choice; the list is closed.
          Error = 0;
          SetPage(1);
          ShowPortraitFor(Portraits, false, 0);
          Owner->NetReplayEntry = -1;
        } else if (Count > 0) {
          SetPage(3);
        }
        break;
      case 3:
        // After a failed download, shot returns to the list (SetPage(4)) instead of retrying.
        if (Error != 0) {
          Error = 0;
          SetPage(4);
        } else if (Count > 0) {
          DownloadReplay(Row + PageStart);
          PlayConfirmSound(Owner);
        }
        break;
    }
    return;
  }
  if (Input.Press(ButtonMissile)) {
    switch (Page) {
      case 0:
        Kill();
        // Back from the episode choice closes the viewer for the title and forgets the remembered
        // list.
        Owner->NetReplayEntry = -1;
        Owner->SceneRequest = RequestTitle;
        break;
      case 1:
        SetPage(0);
        break;
      case 2:
        Error = 0;
        SetPage(1);
        ShowPortraitFor(Portraits, false, 0);
        Owner->NetReplayEntry = -1;
        break;
      case 3:
        Error = 0;
        SetPage(4);
        break;
    }
    return;
  }
  // While an error band shows, only shot and back act.
  if (Error != 0) return;
  BrowseListKeys(
      Input, Cursor, Page, Count, Row, Rows, [this](int d) { MoveRow(d); }, [this] { NextPage(); },
      [this] { PreviousPage(); },
      [this] {
        UpdatePortraits();
        PlayCursorSound(Owner);
      });
}

void TNetRankingReplayViewer::Move() {
  TOBJ::Move();
  if (!Pending) HandleInput();
  AddBands(Owner);
  DrawScreenTitle(Owner, "network ranking", 16);
  // Error -1 is a failed request, -2 a replay that could not be loaded.
  if (Error != 0) AddMessageBand(Owner, Error == -1 ? "connection failed" : "file not found");
}

static const bool kRegNetRankingViewer = RegisterObjectClass<TNetRankingReplayViewer>("TNetRankingReplayViewer");
