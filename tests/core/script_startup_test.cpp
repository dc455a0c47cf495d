// Start-up step of the stage scripts: the main form loads the eight scripts
// of "./Data/script.BIN" into its manager and the world's step reaches them;
// a missing or bad archive ends start-up with a plain message, not a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/ScriptEngine.h"
#include "core/Stage1File.h"
#include "core/Unit1.h"
#include "core/WorldLinks.h"
#include "engine/graphics/Brennox9.h"
#include "platform/app/App.h"
#include "platform/base/Fs.h"
#include "platform/gfx/Gfx.h"
#include "support/ProgramFolderCache.h"
#include "tools/fixtures/ProgramFolder.h"
#include "tools/fixtures/Script.h"
#include "tools/fixtures/TempDir.h"

namespace {

using namespace plat;

class ScriptStartup : public ::testing::Test {
 protected:
  // Saves the working directory and the world hooks for TearDown, selects the null graphics
  // backend, points the program folder at the temp directory and fills it with a program folder
  // that includes Data/script.BIN.
  void SetUp() override {
    char buf[4096];
    // If getcwd fails, "." is kept as the directory to return to.
    oldCwd = getcwd(buf, sizeof buf) ? buf : ".";
    savedHooks = WorldHooks();
    gfx::SetBackend(gfx::Backend::Null);
    gfx::ResetNullControl();
    fs::SetProgramFolderForTesting(dir.Path());
    SetScriptLog([](const std::string&) {});
    SetObjectFactoryLog([](const std::string&) {});
    vltest::MakeProgramFolder(dir.Path());
  }
  void TearDown() override {
    // The form is deleted before the TBrennox it was built with; the hooks that start-up installed
    // are then replaced by the saved ones.
    delete form;
    delete brennox;
    WorldHooks() = savedHooks;
    SetScriptLog(nullptr);
    SetObjectFactoryLog(nullptr);
    fs::SetProgramFolderForTesting("");
    if (chdir(oldCwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldCwd;
  }
  // Order matters: the TBrennox is given default debug options and Loaded before the form is built
  // on it, and FormCreate is the step that loads the scripts and sets StartupError.
  void Start() {
    brennox = new TBrennox(nullptr);
    brennox->DebugOption = TBXDebugOptions{};
    brennox->Loaded();
    form = new TForm1(nullptr, brennox, nullptr);
    form->FormCreate();
  }

  vlfix::TempDir dir{"vl-script-start"};
  std::string oldCwd;
  TWorldHooks savedHooks;
  TBrennox* brennox = nullptr;
  TForm1* form = nullptr;
};

TEST_F(ScriptStartup, LoadsTheEightScriptsAndTheStepRunsThem) {
  Start();
  ASSERT_NE(form->World, nullptr);
  EXPECT_EQ(form->World->StartupError, "");
  ASSERT_NE(form->ScriptManager, nullptr);
  EXPECT_EQ(GameScriptManager, form->ScriptManager.get());
  ASSERT_EQ(form->ScriptManager->Engines.size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(form->ScriptManager->Engine(i)->Member, ScriptMembers[i]);
  // The episode-2 sample moves the scroll distance on to 44700 at 30200.
  ASSERT_TRUE(bool(WorldHooks().RunScript));
  form->World->ScrollDistance = 30200;
  // ScriptStage2 selects the episode-2 engine through the hook that start-up installs.
  WorldHooks().RunScript(*form->World, ScriptStage2);
  EXPECT_EQ(form->World->ScrollDistance, 44700);
  EXPECT_TRUE(bool(WorldHooks().RunStage1Events));
  EXPECT_TRUE(bool(WorldHooks().ClearStage1Events));
  // The manager goes with the form.
  delete form;
  form = nullptr;
  EXPECT_EQ(GameScriptManager, nullptr);
}

TEST_F(ScriptStartup, TheWorldsLoadingClearsTheEpisodeOneTableThroughItsHook) {
  // No hook from an earlier start, and a table that is not the cleared one.
  WorldHooks() = TWorldHooks{};
  const TStage1Events saved = Stage1Events;
  Stage1Events.Last = 7;
  Stage1Events.Type[0] = Stage1EventBoss;
  Stage1Events.Trigger[3] = 900;
  Start();
  ASSERT_NE(form->World, nullptr);
  EXPECT_EQ(form->World->StartupError, "");
  TStage1Events cleared;
  ClearSpawnTable(cleared);
  // Start-up leaves the global table equal to one passed through ClearSpawnTable, and the world's
  // next event index at 0.
  EXPECT_EQ(Stage1Events, cleared);
  EXPECT_EQ(form->World->NextStage1Event, 0);
  // The global table is put back so later tests see it unchanged.
  Stage1Events = saved;
}

// Each case damages a fresh copy of the archive; start-up must still build a world, name the
// archive and the fault in StartupError, and terminate the application.
TEST_F(ScriptStartup, BadScriptArchivesEndStartUpWithAMessage) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> damage;
    const char* message;
  } cases[] = {
      {"missing", [](const std::string& p) { std::filesystem::remove(p); }, "No such file"},
      {"a bad line",
       [](const std::string& p) {
         auto members = vlfix::SampleScripts();
         members[5].second = "0,0,0,Kill,one,\r\n";
         vlfix::WriteFileBytes(p, vlfix::ScriptArchiveBytes(members));
       },
       "stage5.txt line 1"},
      {"a member missing",
       [](const std::string& p) {
         auto members = vlfix::SampleScripts();
         members.pop_back();
         vlfix::WriteFileBytes(p, vlfix::ScriptArchiveBytes(members));
       },
       "'stage5demo.txt' is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The form and TBrennox from the previous case go first, and the program folder is rebuilt so
    // that only this case's damage is present.
    delete form;
    form = nullptr;
    delete brennox;
    brennox = nullptr;
    vltest::MakeProgramFolder(dir.Path());
    c.damage(dir.File("Data/script.BIN"));
    Start();
    ASSERT_NE(form->World, nullptr);
    EXPECT_NE(form->World->StartupError.find("script.BIN"), std::string::npos) << form->World->StartupError;
    EXPECT_NE(form->World->StartupError.find(c.message), std::string::npos) << form->World->StartupError;
    EXPECT_TRUE(app::Application::Instance().Terminated());
    // Nothing is left half loaded; the step's hook does nothing.
    EXPECT_TRUE(form->ScriptManager->Engines.empty());
    // With no engines loaded, the hook must return without effect.
    WorldHooks().RunScript(*form->World, ScriptStage2);
  }
}

}  // namespace
