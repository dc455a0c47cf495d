// Helpers of the local ranking and replay viewer tests: a bare world whose
// working folder is a temporary program folder, recording stand-ins for the
// arrows, the selection bar and the portraits, the menu scene's episode
// display, and readers of the texts the screens put on their panels.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/Main.h"
#include "core/ScoreFile.h"
#include "core/screens/MenuLines.h"
#include "core/screens/TextSprites.h"
#include "core/screens/Title.h"
#include "platform/base/Fs.h"
#include "tests/ranking/ranking_fixture.h"
#include "tests/screens/screen_fixture.h"
#include "tools/fixtures/Replays.h"
#include "tools/fixtures/Settings.h"
#include "tools/fixtures/TempDir.h"

namespace vllocal {

using vlrank::TFakeArrow;
using vlrank::TFakeCursor;
using vlrank::TFakePortrait;

// The texts of a panel, joined by "|" in the order they were added.
inline std::string LineText(const TMojiAndGlassCursor* L) {
  std::string s;
  if (!L) return s;
  for (TSprSentence* t : L->LiveSentences()) s += (s.empty() ? "" : "|") + t->Text;
  return s;
}

// The texts of every panel of a list, one entry a panel.
inline std::vector<std::string> ListTexts(const TCursorList* P) {
  std::vector<std::string> out;
  if (!P) return out;
  for (int i = 0; i < P->Count(); ++i) out.push_back(LineText(P->Line(i)));
  return out;
}

// The first field (the place or the list number) of the panels that hold
// a whole row (four texts: place, name, score or time, date).
inline std::vector<std::string> RowPlaces(const TCursorList* P) {
  std::vector<std::string> out;
  if (!P) return out;
  for (int i = 0; i < P->Count(); ++i) {
    const TMojiAndGlassCursor* l = P->Line(i);
    if (l && l->LiveSentences().size() == 4) out.push_back(l->LiveSentences()[0]->Text);
  }
  return out;
}

// The score tables of the synthetic program folder, read by the game.
inline TScoreTables SampleTables() {
  const vlfix::Bytes b = vlfix::ScoreBytes(vlfix::SampleScores());
  TScoreTables t;
  EXPECT_TRUE(DecodeScoreFile(b.data(), b.size(), t));
  return t;
}

class LocalScreenTest : public vlscreens::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    char buf[4096];
    oldCwd = getcwd(buf, sizeof buf) ? buf : ".";
    plat::fs::SetProgramFolderForTesting(dir.Path());
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    using vltest::ScopedRegistration;
    regs.push_back(std::make_unique<ScopedRegistration>("TArrow", [](TOBJList& w, const TObjectArgs& a) -> TOBJ* {
      return new TFakeArrow(&w, a.Int(2));
    }));
    regs.push_back(std::make_unique<ScopedRegistration>(
        "TGlassCursor", [](TOBJList& w, const TObjectArgs&) -> TOBJ* { return new TFakeCursor(&w); }));
    regs.push_back(std::make_unique<ScopedRegistration>("TBustShot", [](TOBJList& w, const TObjectArgs& a) -> TOBJ* {
      return new TFakePortrait(&w, a.Int(4));
    }));
    savedScores = Rankings;
    world->NetReplayEntry = -1;
    world->Phase = PhaseMenu;
  }
  void TearDown() override {
    Rankings = savedScores;
    regs.clear();
    ScreenTest::TearDown();
    plat::fs::SetProgramFolderForTesting("");
    if (chdir(oldCwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldCwd;
  }
  std::vector<std::string> StandInNames() const override { return {"TBox", "TMoji", "TSea", "TUnderSea", "TDawncloud"}; }

  // The menu scene's episode display, as the title scene has it.
  TStageSelectScreenMng* AddMenuScene() {
    auto* m = new TStageSelectScreenMng(world.get());
    world->Add(m);
    world->StageSelect = m;
    return m;
  }
  // One step of a screen with these keys down.
  void Step(TOBJ* o, std::initializer_list<int> keys) {
    Hold(keys);
    o->Move();
  }
  // A press and release of one key.
  void Press(TOBJ* o, int key) {
    Step(o, {key});
    Step(o, {});
  }
  // The portrait shown (0 rifle, 1 blade), -1 none.
  int ShownPortrait() const {
    for (int i = 0; i < world->Count(); ++i)
      if (auto* p = dynamic_cast<TFakePortrait*>(world->GetObject(i)); p && !p->Dead && p->Shown) return p->Portrait;
    return -1;
  }

  vlfix::TempDir dir{"vl-local"};
  std::string oldCwd;
  std::vector<std::unique_ptr<vltest::ScopedRegistration>> regs;
  TScoreTables savedScores;
};

}  // namespace vllocal
