// The name entry stepped with scripted keys: where the name cursor starts,
// typing, delete, the eighth letter, the grid's wraps, the way on 91 steps
// after the confirmation, and a world that goes away while it is open.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/screens/MenuLines.h"
#include "core/screens/NameEntry.h"
#include "core/screens/TextSprites.h"
#include "effects/Filters.h"
#include "tests/config/config_fixture.h"

namespace {

using plat::app::VK_DOWN;
using plat::app::VK_LEFT;
using plat::app::VK_RIGHT;
using plat::app::VK_UP;
using vlconfig::TFakeCursor;

// A name from text ("" and spaces are blanks).
TPlayerName NameOf(const std::string& Text) {
  // The name starts all blank, so any letter past the end of Text stays blank.
  TPlayerName n;
  n.fill(NameBlankIndex);
  // Text longer than the name is cut at the name's length.
  for (size_t i = 0; i < Text.size() && i < n.size(); ++i) {
    const int g = FindGlyph(Text[i]);
    // A character with no glyph, or whose glyph index is NameBlankIndex or above, is stored as the
    // blank, so a space becomes a blank letter.
    n[i] = g >= 0 && g < NameBlankIndex ? g : NameBlankIndex;
  }
  return n;
}

class NameEntry : public vlconfig::ConfigScreenTest {
 protected:
  // The tests below read Made("TTutorial") to learn whether the entry asked for a tutorial.
  std::vector<std::string> StandInNames() const override { return {"TBox", "TMoji", "TTutorial"}; }
  TNameEntry2* OpenEntry(int32_t Mode, const std::string& Name) {
    // PlayerName is set before the screen is built, and one empty step follows so its cursors and
    // lines exist before a test reads them.
    PlayerName = NameOf(Name);
    TNameEntry2* e = Open<TNameEntry2>(Mode);
    StepKeys(e, {});
    return e;
  }
  // Moves the key cursor from key 0 to key P and presses it.
  void TypeKey(TNameEntry2* e, int P) {
    const int from = e->KeyPos;
    // Adding 5 and 10 keeps the counts non-negative by using the grid's wraps; from key 0 to key
    // 33 this is (3 - 0 + 5) % 5 = 3 downs, then (3 - 0 + 10) % 10 = 3 rights.
    Taps(e, VK_DOWN, (P / 10 - from / 10 + 5) % 5);
    Taps(e, VK_RIGHT, (P % 10 - from % 10 + 10) % 10);
    ASSERT_EQ(e->KeyPos, P);
    Tap(e, 'Z');
  }
  TFakeCursor* KeyCursor(const TNameEntry2* e) const { return static_cast<TFakeCursor*>(e->KeyCursor.Get()); }
  TFakeCursor* NameCursor(const TNameEntry2* e) const { return static_cast<TFakeCursor*>(e->NameCursor.Get()); }
  // The text of the name line on screen.
  std::string ShownName(const TNameEntry2* e) const {
    // The name text is the last line of NameLine; "?" makes a missing or empty line fail the
    // comparison readably.
    TMojiAndGlassCursor* l = e->NameLine->Line(e->NameLine->Count() - 1);
    if (!l || l->LiveSentences().empty()) return "?";
    return l->LiveSentences()[0]->Text;
  }
};

TEST_F(NameEntry, TheNameCursorStartsOnTheLastLetter) {
  struct Case {
    const char* Name;
    int Start;
  } cases[] = {{"", 0}, {"a", 0}, {"abc", 2}, {"a  b", 3}, {"abcdefgh", 7}, {" b", 1}};
  for (const Case& c : cases) {
    TNameEntry2* e = OpenEntry(TNameEntry2::ModeMenu, c.Name);
    EXPECT_EQ(e->NamePos, c.Start) << '"' << c.Name << '"';
    EXPECT_EQ(NameCursor(e)->Idx, c.Start) << c.Name;
    // Letters stand 24 pixels apart from x 208, so start 3 is at x 280.
    EXPECT_EQ(NameCursor(e)->At(), std::make_pair(208 + 24 * c.Start, 96)) << c.Name;
    // Each entry is freed before the next opens, so the world never holds two.
    e->Kill();
    world->FreeDeadObjects();
  }
}

TEST_F(NameEntry, TheGridHasFiftyKeysAtTheirPlaces) {
  TNameEntry2* e = OpenEntry(TNameEntry2::ModeMenu, "");
  const TFakeCursor* k = KeyCursor(e);
  ASSERT_EQ(k->Items.size(), 50u);
  EXPECT_EQ(k->Items[0], std::make_pair(80, 184));
  // Keys run in rows of ten at a 48-pixel pitch from (80, 184); key 19 is row 1, column 9, at
  // (512, 232).
  EXPECT_EQ(k->Items[19], std::make_pair(80 + 48 * 9, 184 + 48));
  EXPECT_EQ(k->Items[46], std::make_pair(80 + 48 * 6, 184 + 48 * 4));
  EXPECT_EQ(k->Items[47], std::make_pair(416, 376));
  EXPECT_EQ(k->Items[49], std::make_pair(512, 376));
  // The name box, the bar and one line a key.
  EXPECT_EQ(e->Keys->Count(), 52);
  std::string glyphs;
  for (int p = 45; p < 50; ++p) glyphs += e->Keys->Line(2 + p)->LiveSentences()[0]->Text;
  EXPECT_EQ(glyphs, "!?^~|");
  EXPECT_EQ(world->Phase, PhaseMenu);
}

TEST_F(NameEntry, TypingReplacesTheLetterAndMovesOn) {
  TNameEntry2* e = OpenEntry(TNameEntry2::ModeMenu, "abc");
  EXPECT_EQ(ShownName(e), "abc     ");
  TypeKey(e, 33);  // x
  EXPECT_EQ(e->NameEdit, NameOf("abx"));
  EXPECT_EQ(e->NamePos, 3);
  EXPECT_EQ(NameCursor(e)->Idx, 3);
  EXPECT_EQ(ShownName(e), "abx     ");
  EXPECT_EQ(PlayerName, NameOf("abc")) << "the name is taken only when confirmed";
  // Advance skips a letter; delete blanks the letter under the cursor and
  // steps back.
  TypeKey(e, TNameEntry2::KeyAdvance);
  EXPECT_EQ(e->NamePos, 4);
  TypeKey(e, 11);  // b
  EXPECT_EQ(e->NameEdit, NameOf("abx b"));
  // The cursor is on the blank at 5: delete blanks it again and steps back to 4; the next delete
  // blanks the "b" there and steps back to 3.
  Tap(e, 'X');
  EXPECT_EQ(e->NameEdit, NameOf("abx b"));
  EXPECT_EQ(e->NamePos, 4);
  Tap(e, 'X');
  EXPECT_EQ(e->NameEdit, NameOf("abx"));
  EXPECT_EQ(e->NamePos, 3);
  // At 3 the letter is already blank, so only the step back to 2 shows.
  TypeKey(e, TNameEntry2::KeyDelete);
  EXPECT_EQ(e->NameEdit, NameOf("abx"));
  EXPECT_EQ(e->NamePos, 2);
  EXPECT_FALSE(e->Confirmed());
}

TEST_F(NameEntry, DeleteOnTheFirstLetterBlanksItAndStays) {
  TNameEntry2* e = OpenEntry(TNameEntry2::ModeMenu, "a");
  // On letter 0 delete blanks the "a" but has nowhere to step back to.
  Tap(e, 'X');
  EXPECT_EQ(e->NameEdit, NameOf(""));
  EXPECT_EQ(e->NamePos, 0);
  Tap(e, 'X');
  EXPECT_EQ(e->NamePos, 0);
  EXPECT_FALSE(e->Confirmed());
}

TEST_F(NameEntry, TheEighthLetterAndTheEndKeyConfirm) {
  {
    TNameEntry2* e = OpenEntry(TNameEntry2::ModeMenu, "abcdefg");
    EXPECT_EQ(e->NamePos, 6);
    // Key 7 replaces the "g" at 6 and moves the cursor to 7; key 8 then fills the last letter,
    // which confirms at once.
    TypeKey(e, 7);
    EXPECT_FALSE(e->Confirmed());
    TypeKey(e, 8);
    EXPECT_TRUE(e->Confirmed());
    EXPECT_EQ(PlayerName, NameOf("abcdef78"));
    EXPECT_FALSE(NameCursor(e)->Shown);
    TMojiAndGlassCursor* l = e->NameLine->Line(e->NameLine->Count() - 1);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->LiveSentences()[0]->Kind, 5) << "the confirmed name is in font 5";
    // Nothing is typed any more.
    Tap(e, VK_RIGHT);
    Tap(e, 'Z');
    Tap(e, 'X');
    EXPECT_EQ(e->NameEdit, NameOf("abcdef78"));
    EXPECT_EQ(PlayerName, NameOf("abcdef78"));
    e->Kill();
    world->FreeDeadObjects();
  }
  TNameEntry2* e = OpenEntry(TNameEntry2::ModeMenu, "ab");
  TypeKey(e, TNameEntry2::KeyEnd);
  EXPECT_TRUE(e->Confirmed());
  EXPECT_EQ(PlayerName, NameOf("ab"));
}

TEST_F(NameEntry, TheKeyCursorWrapsWithinRowsAndColumns) {
  TNameEntry2* e = OpenEntry(TNameEntry2::ModeMenu, "");
  struct Move {
    int Key;
    int From, To;
  } moves[] = {{VK_LEFT, 0, 9}, {VK_RIGHT, 9, 0},  {VK_UP, 0, 40},   {VK_DOWN, 40, 0},
               {VK_DOWN, 0, 10}, {VK_RIGHT, 10, 11}, {VK_UP, 11, 1}, {VK_UP, 1, 41}, {VK_RIGHT, 41, 42}};
  for (const Move& m : moves) {
    ASSERT_EQ(e->KeyPos, m.From);
    Tap(e, m.Key);
    EXPECT_EQ(e->KeyPos, m.To) << m.From;
    EXPECT_EQ(KeyCursor(e)->Idx, m.To) << m.From;
  }
  // 42 plus seven rights is 49, and one more wraps to 40, the start of that row.
  Taps(e, VK_RIGHT, 7);
  EXPECT_EQ(e->KeyPos, 49);
  Tap(e, VK_RIGHT);
  EXPECT_EQ(e->KeyPos, 40) << "right from the last key stays in its row";
  // A held direction repeats at its 1st, 31st and 37th step.
  Hold({VK_DOWN});
  for (int i = 1; i <= 37; ++i) e->Move();
  EXPECT_EQ(e->KeyPos, 20);
}

TEST_F(NameEntry, TheWayOnIsTaken91StepsAfterTheConfirmation) {
  struct Case {
    int32_t Mode;
    const char* Tutorial;
    int Request;
  } cases[] = {{TNameEntry2::ModeFirstTime, "TTutorial()", 0}, {TNameEntry2::ModeMenu, "", RequestTitle}};
  for (const Case& c : cases) {
    made.Events.clear();
    world->SceneRequest = 0;
    TNameEntry2* e = OpenEntry(c.Mode, "abc");
    TypeKey(e, TNameEntry2::KeyEnd);
    ASSERT_TRUE(e->Confirmed());
    const int32_t at = e->ConfirmedAge;
    while (e->Age < at + 90) StepKeys(e, {});
    EXPECT_FALSE(e->Dead);
    EXPECT_EQ(Made("TTutorial"), "");
    EXPECT_EQ(world->SceneRequest, 0);
    StepKeys(e, {});
    EXPECT_TRUE(e->Dead) << c.Mode;
    EXPECT_EQ(Made("TTutorial"), c.Tutorial) << c.Mode;
    EXPECT_EQ(world->SceneRequest, c.Request) << c.Mode;
    world->FreeDeadObjects();
    // Freeing the dead entry makes nothing further.
    EXPECT_EQ(Made("TTutorial"), c.Tutorial) << "the teardown leads nowhere";
  }
}

TEST_F(NameEntry, WithoutTheTutorialTheFirstGameGoesToTheWeaponSelect) {
  // With no TTutorial registered, the first-time mode asks for the weapon select instead.
  vltest::ScopedUnregistered noTutorial("TTutorial");
  TNameEntry2* e = OpenEntry(TNameEntry2::ModeFirstTime, "abc");
  TypeKey(e, TNameEntry2::KeyEnd);
  while (!e->Dead) StepKeys(e, {});
  EXPECT_EQ(world->SceneRequest, RequestWeaponSelect);
}

TEST_F(NameEntry, TheBackdropFadesOutOnConfirming) {
  TNameEntry2* e = OpenEntry(TNameEntry2::ModeMenu, "abc");
  auto* f = dynamic_cast<TGlassCubeFilter*>(e->Filter.Get());
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->Closing);
  TypeKey(e, TNameEntry2::KeyEnd);
  EXPECT_TRUE(f->Closing);
}

TEST_F(NameEntry, AWorldGoingAwayWhileTheEntryIsOpenMakesNothing) {
  for (bool confirmed : {false, true}) {
    made.Events.clear();
    TNameEntry2* e = OpenEntry(TNameEntry2::ModeFirstTime, "abc");
    if (confirmed) TypeKey(e, TNameEntry2::KeyEnd);
    StepKeys(e, {});
    // Destroying the world destroys the entry in it; a new, empty world is made for the next round
    // and for TearDown.
    world.reset();
    EXPECT_EQ(Made("TTutorial"), "") << confirmed;
    world = std::make_unique<TOBJList>(nullptr);
  }
}

}  // namespace
