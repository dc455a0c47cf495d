#include "core/screens/Tutorial.h"

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/ScriptEngine.h"
#include "core/SettingsButtons.h"
#include "core/WorldLinks.h"
#include "core/screens/MenuLines.h"

namespace {

struct TKeyDef {
  const char* Label;
  int32_t X, Y;
};
// z (shot), x (missile), c (boost), left, right, up, down; the four
// direction labels are icon glyphs of the small font.
constexpr TKeyDef kKeys[7] = {{"z", 152, 152}, {"x", 200, 152}, {"c", 248, 152}, {"~", 344, 152},
                              {"^", 440, 152}, {"{", 392, 104}, {"_", 392, 152}};

}  // namespace

// ---------------------------------------------------------------------------
// TKeyBoard

TKeyBoard::TKeyBoard(TOBJList* Owner) : TOBJ(Owner) {
  Name = "TKeyBoard";
  Group = GroupScreen;
  if (Owner->Replay) Owner->Replay->BoostType = 0;
  Labels = std::make_unique<TCursorList>(Owner);
  for (const TKeyDef& k : kKeys) AddKey(k.Label, k.X, k.Y);
}

TKeyBoard::~TKeyBoard() = default;

void TKeyBoard::AddKey(const std::string& Label, int32_t X_, int32_t Y_) {
  if (Labels) Labels->AddLine(Label, X_, Y_, 0, 16, 0, 0, 2, 0);
  auto* c = dynamic_cast<TGlassCursorLink*>(SpawnObject(*Owner, "TGlassCursor", {X_, Y_, 16}));
  if (c) c->Hide();
  Keys.emplace_back(c);
  Shown.push_back(false);
}

void TKeyBoard::ShowKey(size_t Index, bool On) {
  if (Index >= Keys.size()) return;
  Shown[Index] = On;
  if (TGlassCursorLink* c = Keys[Index].Get()) {
    if (On) c->Show();
    else c->Hide();
  }
}

bool TKeyBoard::KeyShown(int Index) const { return Index >= 0 && size_t(Index) < Shown.size() && Shown[size_t(Index)]; }

void TKeyBoard::SetKeys(int32_t Horizontal, int32_t Vertical, bool Button0, bool Button1, bool Button2) {
  std::array<int8_t, 5> none{};
  std::array<int8_t, 5>& in = Owner->Replay ? Owner->Replay->Input : none;
  // 1. The three buttons.
  const bool buttons[3] = {Button0, Button1, Button2};
  for (int i = 0; i < 3; ++i) {
    ShowKey(size_t(i), buttons[i]);
    in[size_t(2 + i)] = buttons[i] ? 1 : 0;
  }
  // 2. Left and right (-1 is the byte 255 of the record).
  ShowKey(3, Horizontal < 0);
  ShowKey(4, Horizontal > 0);
  in[1] = int8_t(Horizontal < 0 ? -1 : Horizontal > 0 ? 1 : 0);
  // 3. Up and down.
  ShowKey(5, Vertical < 0);
  ShowKey(6, Vertical > 0);
  in[0] = int8_t(Vertical < 0 ? -1 : Vertical > 0 ? 1 : 0);
}

void TKeyBoard::Teardown() {
  Labels.reset();
  for (auto& k : Keys)
    if (TGlassCursorLink* c = k.Get()) c->Kill();
  Keys.clear();
  Shown.clear();
  // The next run's ship starts with no keys held.
  if (Owner->Replay) Owner->Replay->Input.fill(0);
}

static const bool kRegKeyBoard = RegisterObjectClass<TKeyBoard>("TKeyBoard");

// ---------------------------------------------------------------------------
// TTutorial

TTutorial::TTutorial(TOBJList* Owner) : TOBJ(Owner) {
  // 1.
  Name = "TTutorial";
  Owner->CutScene = true;
  Owner->HiScore = 0;
  Owner->Phase = PhasePlaying;
  Group = GroupScreen;
  ShotLatch = 1;  // a shot held while the tutorial opens does not end it
  // 2.
  auto* kb = new TKeyBoard(Owner);
  Owner->Add(kb);
  KeyBoard = kb;
  // 3. The ship flies in from the left as the script's keys drive it.
  Lines = std::make_unique<TCursorList>(Owner);
  TOBJ* ship = SpawnObject(*Owner, "TJiki", {-32, 144});
  if (auto* j = dynamic_cast<TJikiBase*>(ship)) j->StartIntro();
  Ship = ship;
  Lines->SetEntryOffset(640, 0);
  // 4.
  Owner->AddHud();
  // 5.
  if (GameScriptManager) GameScriptManager->Rewind(0);
}

TTutorial::~TTutorial() = default;

void TTutorial::Move() {
  TOBJ::Move();
  if (GameScriptManager) GameScriptManager->Run(0, this);
  if (Dead) return;
  if (!ButtonsNow[ButtonShot]) {
    ShotLatch = 0;
  } else if (ShotLatch == 0) {
    ShotLatch = 1;
    Kill();
  }
}

void TTutorial::Kill() {
  TOBJ::Kill();
  Owner->SceneRequest = RequestWeaponSelect;
}

void TTutorial::Teardown() {
  Lines.reset();
  if (TKeyBoard* kb = KeyBoard.Get()) kb->Kill();
}

void TTutorial::SetKeys(int32_t Horizontal, int32_t Vertical, bool Button0, bool Button1, bool Button2) {
  if (TKeyBoard* kb = KeyBoard.Get()) kb->SetKeys(Horizontal, Vertical, Button0, Button1, Button2);
}

void TTutorial::MakeCursor(const std::string& Text, int32_t X_, int32_t Delay, int32_t Width, int32_t Spacing,
                           int32_t Y_) {
  if (!Lines) return;
  // A line with delay 0 starts a new page: the lines shown so far leave.
  if (Delay == 0) Lines->LeaveAll(-640, 0);
  Lines->AddLine(Text, X_, Y_, Spacing, Width, Delay, 4, 7, 1);
}

static const bool kRegTutorial = RegisterObjectClass<TTutorial>("TTutorial");
