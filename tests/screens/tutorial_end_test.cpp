// From the tutorial to the weapon select in the program's own world (the
// main form's, with the tutorial's script flying the ship): the shot button
// that ends the tutorial, or that is down when the tutorial's script ends
// it, and is still held when the weapon select opens does not confirm
// there; only a press that begins after the weapon select exists does, in
// the very step it begins.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "core/Main.h"
#include "core/SettingsButtons.h"
#include "core/screens/NameEntry.h"
#include "core/screens/Title.h"
#include "core/screens/Tutorial.h"
#include "core/screens/WeaponSelect.h"
#include "platform/app/App.h"
#include "support/ProgramWorld.h"

namespace {

using plat::app::VK_LEFT;
using plat::app::VK_UP;

// The tutorial's script: it holds the ship's shot key from age 61 for 30
// steps, and ends the tutorial itself at age 600.
constexpr int kScriptShotFrom = 61, kScriptShotTo = 90, kScriptEnd = 600;

class TutorialToWeaponSelect : public vltest::ProgramWorldTest {
 protected:
  void SetUp() override {
    ProgramWorldTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    StartForm();
  }

  // From the title, "Game Start" (for a new user through the network
  // question and the name entry) up to the tutorial's first steps; the
  // shot key is up then, or still held from the press that opened it.
  void OpenTutorial(bool NewUser, bool HeldOn) {
    world->SceneRequest = RequestTitle;
    ASSERT_TRUE(StepUntil([&] { return Find<TTitle2>() != nullptr && Find<TWeaponSelect>() == nullptr; }));
    StepWith({}, 3);
    if (NewUser) {
      PlayerName.fill(NameBlankIndex);
      Tap('Z');
      StepWith({}, 10);
      Tap('Z');
      ASSERT_TRUE(StepUntil([&] { return Find<TTitle2>() == nullptr; }, 40));
      Tap('Z');  // the network question's first answer
      ASSERT_NE(Find<TNameEntry2>(), nullptr);
      StepWith({}, 10);
      Tap('Z');  // "0"
      Tap(VK_LEFT);
      Tap(VK_UP);
    } else {
      PlayerName = {10, 11, 12, 47, 47, 47, 47, 47};
      Tap('Z');
      StepWith({}, 20);
    }
    // The name entry's end key, or "Game Start".
    StepWith({'Z'});
    ASSERT_TRUE(StepUntil([&] { return Find<TTutorial>() != nullptr; }, 120,
                          HeldOn ? std::initializer_list<int>{'Z'} : std::initializer_list<int>{}));
  }
  // Steps with the shot key up (Down false) or down until the tutorial's age
  // is Age.
  void TutorialUntilAge(int Age, bool Down) {
    ASSERT_TRUE(StepUntil([&] { return Find<TTutorial>() && Find<TTutorial>()->Age >= Age; }, kScriptEnd + 10,
                          Down ? std::initializer_list<int>{'Z'} : std::initializer_list<int>{}));
    ASSERT_EQ(Find<TTutorial>()->Age, Age);
  }
};

TEST_F(TutorialToWeaponSelect, OnlyAShotPressBegunAfterTheWeaponSelectOpensConfirms) {
  // How the tutorial ends, in step C at its age A: the shot key goes down
  // in C (Z pressed on a page, as the script's own shot key goes down,
  // while it is down, as it comes up), or the script ends the tutorial at
  // age 600 with the key held since the press that opened the tutorial
  // (which therefore never ended it) or going down in that very step (the
  // tutorial no longer sees it then).
  struct Ending {
    const char* What;
    int Age;
    bool HeldOn;  // the key held since the tutorial opened
    bool NewUser;
  };
  const Ending endings[] = {
      {"a press at age 30", 30, false, false},
      {"a press as the script's shot begins", kScriptShotFrom, false, false},
      {"a press while the script shoots", 75, false, false},
      {"a press as the script's shot ends", kScriptShotTo + 1, false, false},
      {"a press at age 300", 300, false, false},
      {"a new user's press at age 75", 75, false, true},
      {"the script's end, held since the tutorial opened", kScriptEnd, true, false},
      {"the script's end, a new user's key held since the name", kScriptEnd, true, true},
      {"the script's end, pressed in its step", kScriptEnd, false, false},
  };
  // After C: the key stays down Hold steps more, is up Up steps, then goes
  // down again and stays.
  const int holds[] = {0, 1, 2, 30};
  const int ups[] = {1, 2, 5};
  for (const Ending& e : endings) {
    for (int hold : holds) {
      for (int up : ups) {
        SCOPED_TRACE(std::string(e.What) + ", held " + std::to_string(hold) + " more, up " + std::to_string(up));
        OpenTutorial(e.NewUser, e.HeldOn);
        ASSERT_FALSE(HasFatalFailure());
        TutorialUntilAge(e.Age - 1, e.HeldOn);
        ASSERT_FALSE(HasFatalFailure());
        // Step C.
        StepWith({'Z'});
        ASSERT_EQ(Find<TTutorial>(), nullptr) << "the tutorial goes in this step";
        TWeaponSelect* ws = Find<TWeaponSelect>();
        ASSERT_NE(ws, nullptr);
        // The carried press and the release confirm nothing.
        for (int i = 0; i < hold; ++i) StepWith({'Z'});
        StepWith({}, up);
        ASSERT_EQ(Find<TWeaponSelect>(), ws);
        EXPECT_EQ(ws->ChosenAge, -1) << "confirmed by the press the tutorial's end carried over";
        // The new press confirms in its first step, the rifle and the first
        // episode.
        StepWith({'Z'});
        EXPECT_EQ(ws->ChosenAge, ws->Age);
        EXPECT_EQ(world->WeaponType, 0);
        EXPECT_EQ(ws->Episode, 0);
      }
    }
  }
}

}  // namespace
