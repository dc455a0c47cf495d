// Every script command's effect: the objects it asks the creation table for
// (class and constructor arguments), what it changes in the world, and the
// operations it calls on the script's own object.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/ScriptCommands.h"
#include "core/ScriptEngine.h"
#include "engine/graphics/Brennox9.h"
#include "engine/graphics/QMScene.h"
#include "platform/gfx/Gfx.h"
#include "script_test_support.h"
#include "tools/fixtures/Script.h"
#include "tools/fixtures/TempDir.h"

namespace {

using scrtest::TProbe;
using scrtest::TRecordingFactory;
using vlfix::ScriptLine;

// Joins parts with one space between them, giving recorded calls the form 'SprMove 2 1.5 -2'.
std::string Join(std::initializer_list<std::string> parts) {
  std::string s;
  for (const std::string& p : parts) s += (s.empty() ? "" : " ") + p;
  return s;
}
// Default stream formatting prints no trailing zeros, so 1.5f gives '1.5', -2.0f gives '-2' and
// 1.01f gives '1.01', the forms the expected call strings use.
std::string F(float v) {
  std::ostringstream o;
  o << v;
  return o.str();
}

// A cut-scene manager that records the operations it is asked for.
class TFakeDemo : public TOBJ, public TDemoSpriteLink {
 public:
  explicit TFakeDemo(TOBJList* w) : TOBJ(w) {}
  // Records all fourteen arguments in declaration order, so two arguments swapped on the way
  // through show as a changed string.
  void MakeSprite(int32_t Slot, int32_t Texture, int32_t X, int32_t Y, int32_t Priority, int32_t Width, int32_t Height,
                  int32_t SrcX, int32_t SrcY, int32_t SrcW, int32_t SrcH, int32_t PivotX, int32_t PivotY,
                  int32_t Blend) override {
    std::ostringstream o;
    o << "MakeSprite";
    for (int32_t v : {Slot, Texture, X, Y, Priority, Width, Height, SrcX, SrcY, SrcW, SrcH, PivotX, PivotY, Blend})
      o << " " << v;
    Calls.push_back(o.str());
  }
  void SprMove(int32_t s, float x, float y) override { Real("SprMove", s, x, y); }
  void SprMoveR(int32_t s, float x, float y) override { Real("SprMoveR", s, x, y); }
  void SprSlideMoveR(int32_t s, float x, float y) override { Real("SprSlideMoveR", s, x, y); }
  void SprZoom(int32_t s, float x, float y) override { Real("SprZoom", s, x, y); }
  void SprZoomR(int32_t s, float x, float y) override { Real("SprZoomR", s, x, y); }
  void SprRotate(int32_t s, int32_t v) override { Int("SprRotate", s, v); }
  void SprRotateR(int32_t s, int32_t v) override { Int("SprRotateR", s, v); }
  void SprColor(int32_t s, int32_t v) override { Int("SprColor", s, v); }
  void SprColorR(int32_t s, int32_t v) override { Int("SprColorR", s, v); }
  void SprAlpha(int32_t s, int32_t v) override { Int("SprAlpha", s, v); }
  void SprAlphaR(int32_t s, int32_t v) override { Int("SprAlphaR", s, v); }
  void SprRelease(int32_t s) override { Calls.push_back("SprRelease " + std::to_string(s)); }
  std::vector<std::string> Calls;

 private:
  // Float operations record the slot and both values through F; integer ones record the slot and
  // the value as decimals.
  void Real(const char* n, int32_t s, float x, float y) { Calls.push_back(Join({n, std::to_string(s), F(x), F(y)})); }
  void Int(const char* n, int32_t s, int32_t v) { Calls.push_back(Join({n, std::to_string(s), std::to_string(v)})); }
};

class TFakeTutorial : public TOBJ, public TTutorialLink {
 public:
  explicit TFakeTutorial(TOBJList* w) : TOBJ(w) {}
  // The three flags print as 0 or 1 with no spaces between them, so true, false, true reads '101'.
  void SetKeys(int32_t h, int32_t v, bool b0, bool b1, bool b2) override {
    std::ostringstream o;
    o << "SetKeys " << h << " " << v << " " << b0 << b1 << b2;
    Calls.push_back(o.str());
  }
  void MakeCursor(const std::string& text, int32_t x, int32_t delay, int32_t width, int32_t spacing,
                  int32_t y) override {
    std::ostringstream o;
    o << "MakeCursor [" << text << "] " << x << " " << delay << " " << width << " " << spacing << " " << y;
    Calls.push_back(o.str());
  }
  std::vector<std::string> Calls;
};

class TFakeNightVision : public TOBJ, public TNightVisionLink {
 public:
  explicit TFakeNightVision(TOBJList* w) : TOBJ(w) {}
  // Only the flag is recorded, so 'Fade off' means the command passed false.
  void Fade(bool on) override { Calls.push_back(on ? "Fade on" : "Fade off"); }
  void WhiteFlash() override { Calls.push_back("WhiteFlash"); }
  std::vector<std::string> Calls;
};

class TFakeBloom : public TOBJ, public TBloomLink {
 public:
  explicit TFakeBloom(TOBJList* w) : TOBJ(w) {}
  void SetTarget(int32_t l, int32_t a, int32_t r, int32_t g, int32_t b) override {
    std::ostringstream o;
    o << "SetTarget " << l << " " << a << " " << r << " " << g << " " << b;
    Calls.push_back(o.str());
  }
  // Records only the name; the bloom test expects no such entry, so any immediate set shows up as
  // a mismatch.
  void SetTargetNow(int32_t, int32_t, int32_t, int32_t, int32_t) override { Calls.push_back("SetTargetNow"); }
  std::vector<std::string> Calls;
};

class ScriptCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // Script log lines go into log so tests can count skips and reports; TearDown removes the hook
    // so later tests do not write into a destroyed fixture.
    SetScriptLog([this](const std::string& l) { log.push_back(l); });
  }
  void TearDown() override { SetScriptLog(nullptr); }

  // Runs one command line once with the object (on the scroll clock, from
  // the lowest start, so that it runs wherever the world stands).
  void RunLine(const std::string& command, std::initializer_list<std::string> args, TOBJ* obj = nullptr) {
    // Each line gets a fresh engine, but the fixture's world is shared, so effects on it add up
    // across RunLine calls within a test.
    TScriptEngine e(&world);
    // Header fields in order: anchor 0, start INT32_MIN, duration 0, the command, time base 1,
    // then the arguments.
    e.LoadFromText(ScriptLine(0, INT32_MIN, 0, command, 1, args), "cmd.txt");
    ASSERT_EQ(e.Entries.size(), 1u);
    // An unknown name loads without a handler, as the parse tests show, so the test stops here
    // rather than check a command that never ran.
    ASSERT_TRUE(bool(e.Entries[0].Handler)) << command;
    e.Run(obj);
  }

  TOBJList world{nullptr};
  std::vector<std::string> log;
};

TEST_F(ScriptCommands, CreationCommandsAskTheCreationTableWithTheConstructorArguments) {
  // Each case gives the arguments as text and the values the constructor must receive; flags
  // arrive as 1 or 0 ('true', 'TRUE' and '-1' give 1). ZakoGene and BossGene pick the class by
  // their first argument and do not pass it on. Unmapped selectors (ZakoGene 4 and -1, BossGene 8
  // and -1) create nothing. ZakoGene 0 adds a trailing 0, and ZakoGene 3 drops its last argument.
  // ShowFriend picks TFriend2 for a last argument of 9 but TFriend for 8 and -3.
  struct Case {
    std::string command;
    std::vector<std::string> args;
    std::string cls;  // empty: nothing is created
    std::vector<double> want;
  } cases[] = {
      {"ZakoGene", {"0", "672", "48", "3"}, "TZ01Gene", {672, 48, 3, 0}},
      {"ZakoGene", {"1", "600", "200", "1"}, "TZ02Gene", {600, 200, 1}},
      {"ZakoGene", {"2", "500", "100", "4"}, "TZ02_6Gene", {500, 100, 4}},
      {"ZakoGene", {"3", "700", "240", "9"}, "TStage4Guard", {700, 240}},
      {"ZakoGene", {"4", "1", "2", "3"}, "", {}},
      {"ZakoGene", {"-1", "1", "2", "3"}, "", {}},
      {"AttractionCursor", {"320", "240", "64", "120"}, "TAttractionCursor", {320, 240, 64, 120}},
      {"Zako2_01Gene", {"700", "120", "2"}, "TZ02_1Gene", {700, 120, 2}},
      {"Zako2_02Gene", {"1", "2", "3", "4", "5", "6", "7", "true"}, "TZako2_02", {1, 2, 3, 4, 5, 6, 7, 1}},
      {"Zako2_03Gene", {"1", "2", "3", "4", "5", "0"}, "TZako2_03", {1, 2, 3, 4, 5, 0}},
      {"Zako2_04Gene", {"1", "2", "3", "-1"}, "TZako2_04", {1, 2, 3, 1}},
      {"Zako2_05Gene", {"1", "2", "3", "4"}, "TZ02_5Gene", {1, 2, 3, 4}},
      {"Zako2_06Gene", {"1", "2", "3", "4", "5", "false"}, "TZako2_06", {1, 2, 3, 4, 5, 0}},
      {"Zako3_01Gene", {"1", "2", "3", "4", "5", "TRUE"}, "TZako3_01", {1, 2, 3, 4, 5, 1}},
      {"Boss2_1Gene", {"700", "240"}, "TStage2Boss1", {700, 240}},
      {"Boss2_2Gene", {"-100", "240"}, "TStage2Boss2", {-100, 240}},
      {"Boss3_1Gene", {"700", "200"}, "TStage3Boss", {700, 200}},
      {"BossGene", {"0", "1", "2"}, "TStage2Boss1", {1, 2}},
      {"BossGene", {"1", "1", "2"}, "TStage2Boss2", {1, 2}},
      {"BossGene", {"2", "1", "2"}, "TStage3Boss", {1, 2}},
      {"BossGene", {"3", "1", "2"}, "TStage4Boss1", {1, 2}},
      {"BossGene", {"4", "1", "2"}, "TStage4Boss2Gene", {1, 2}},
      {"BossGene", {"5", "1", "2"}, "TStage5Boss1", {1, 2}},
      {"BossGene", {"6", "1", "2"}, "TStage5Boss2", {1, 2}},
      {"BossGene", {"7", "320", "-200"}, "TStage5Boss3", {320, -200}},
      {"BossGene", {"8", "1", "2"}, "", {}},
      {"BossGene", {"-1", "1", "2"}, "", {}},
      {"WarningGauge", {"600", "240", "1325", "3"}, "TWarningGauge2", {600, 240, 1325, 3}},
      {"ShowFriend", {"-100", "300", "0.5", "8"}, "TFriend", {-100, 300, 0.5, 8}},
      {"ShowFriend", {"-100", "300", "1.25", "9"}, "TFriend2", {-100, 300, 1.25, 9}},
      {"ShowFriend", {"0", "0", "2", "-3"}, "TFriend", {0, 0, 2, -3}},
      {"NightVision", {}, "TNightVision", {}},
      {"Fade", {"7"}, "TBoxContrl", {7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + (c.args.empty() ? "" : c.args[0]));
    TRecordingFactory factory;
    // The factory must accept the class before the run; otherwise the case stops rather than
    // report a creation it could not record.
    if (!c.cls.empty()) {
      ASSERT_TRUE(factory.Records(c.cls));
    }
    // Objects from earlier cases stay in the shared world, so each case checks for exactly one
    // addition relative to this count.
    int before = world.Count();
    TScriptEngine e(&world);
    e.LoadFromText(ScriptLine(0, 0, 0, c.command, 1, c.args), "cmd.txt");
    e.Run(nullptr);
    if (c.cls.empty()) {
      EXPECT_TRUE(factory.Created.empty());
      EXPECT_EQ(world.Count(), before);
      continue;
    }
    ASSERT_EQ(factory.Created.size(), 1u);
    EXPECT_EQ(factory.Created[0].Name, c.cls);
    EXPECT_EQ(factory.Created[0].Args, c.want);
    // Added to the world.
    EXPECT_EQ(world.Count(), before + 1);
    // The new object is last in the world's list and is the very pointer the factory handed out.
    EXPECT_EQ(world.GetObject(world.Count() - 1), factory.Created[0].Object);
  }
}

TEST_F(ScriptCommands, MissingClassIsSkippedWithALogLine) {
  // The factory is built with TStage3Boss withheld, so that class is not registered, as the next
  // line checks.
  TRecordingFactory factory({"TStage3Boss"});
  ASSERT_FALSE(IsObjectClassRegistered("TStage3Boss"));
  // Both commands ask for the missing class. Neither adds an object, and the factory logs the
  // missing class once.
  RunLine("Boss3_1Gene", {"1", "2"});
  RunLine("BossGene", {"2", "1", "2"});
  EXPECT_EQ(world.Count(), 0);
  ASSERT_EQ(factory.Log.size(), 1u);
  EXPECT_NE(factory.Log[0].find("TStage3Boss"), std::string::npos);
}

TEST_F(ScriptCommands, WorldCommands) {
  RunLine("SetDistance", {"-250"});
  EXPECT_EQ(world.ScrollDistance, -250);

  // Quake takes its start from the world's current frame, 33 here, and the amplitude and duration
  // from its two arguments.
  world.Frame = 33;
  RunLine("Quake", {"4", "30"});
  EXPECT_TRUE(world.QuakeActive);
  EXPECT_EQ(world.QuakeStart, 33);
  EXPECT_EQ(world.QuakeAmplitude, 4);
  EXPECT_EQ(world.QuakeDuration, 30);

  // No sound object or sound off: nothing, and no failure.
  uint8_t soundOn = SoundOn;
  // SoundOn is global state outside the fixture, hence the save and restore around the two runs.
  SoundOn = 0;
  RunLine("WavPlay", {"10", "6", "80"});
  SoundOn = 1;
  ASSERT_EQ(world.SoundEffects, nullptr);
  RunLine("WavPlay", {"10", "6", "80"});
  SoundOn = soundOn;

  // Without a scene manager the camera commands do nothing.
  ASSERT_EQ(world.SceneManager, nullptr);
  RunLine("CameraMove", {"1", "2", "3"});
  RunLine("CameraRotate", {"1", "2", "3"});
  RunLine("SetClipNear", {"0.5"});
}

TEST_F(ScriptCommands, BloomColourEasesTheWorldsFilterWithTheExtraEffects) {
  // ExEffects is global and is restored before the checks. Of the three runs, only the second
  // reaches the filter: the first has no Bloom yet, and the third has the extra effects off.
  uint8_t ex = ExEffects;
  TFakeBloom bloom(&world);
  ExEffects = 1;
  RunLine("SetBloomColor", {"255", "0", "60", "47", "47"});  // no filter yet: nothing
  world.Bloom = &bloom;
  RunLine("SetBloomColor", {"255", "0", "60", "47", "47"});
  ExEffects = 0;
  RunLine("SetBloomColor", {"1", "2", "3", "4", "5"});
  ExEffects = ex;
  // The command eases through SetTarget with its five arguments in order and never calls
  // SetTargetNow.
  EXPECT_EQ(bloom.Calls, (std::vector<std::string>{"SetTarget 255 0 60 47 47"}));
  // bloom lives on the stack, so the world's pointer is cleared before it is destroyed.
  world.Bloom = nullptr;
}

TEST_F(ScriptCommands, KillMarksTheScriptsObject) {
  TProbe obj(&world, "probe");
  // With the probe as the script's object, Kill sets its Dead flag.
  RunLine("Kill", {}, &obj);
  EXPECT_TRUE(obj.Dead);
  RunLine("Kill", {});  // stage scripts have no object
  // The run without an object produces the only log line.
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(ScriptCommands, KeyboardInputDrivesTheInputRecordAndTheKeys) {
  TFakeTutorial tut(&world);
  // Direction arguments clamp to -1..1, so -5 goes to SetKeys as -1; 'true', 'false' and '1'
  // become flags 1, 0, 1.
  RunLine("TKeyBoard_Imput", {"-5", "0", "true", "false", "1"}, &tut);
  EXPECT_EQ(tut.Calls, (std::vector<std::string>{"SetKeys -1 0 101"}));
  ASSERT_NE(world.Replay, nullptr);
  // The replay input holds the clamped second argument first, then the clamped first, then the
  // three flags. That gives {0, -1, 1, 0, 1} here, {1, -1, 1, 0, 1} after the next run, and {-1,
  // 1, 0, 0, 0} for 7 and -300.
  EXPECT_EQ(world.Replay->Input, (std::array<int8_t, 5>{0, -1, 1, 0, 1}));

  tut.Calls.clear();
  RunLine("TKeyBoard_Imput", {"-1", "1", "true", "false", "true"}, &tut);
  EXPECT_EQ(tut.Calls, (std::vector<std::string>{"SetKeys -1 1 101"}));
  EXPECT_EQ(world.Replay->Input, (std::array<int8_t, 5>{1, -1, 1, 0, 1}));

  RunLine("TKeyBoard_Imput", {"7", "-300", "0", "0", "0"}, &tut);
  EXPECT_EQ(world.Replay->Input, (std::array<int8_t, 5>{-1, 1, 0, 0, 0}));
}

TEST_F(ScriptCommands, TutorialLines) {
  TFakeTutorial tut(&world);
  // ScriptEscape carries the comma and blanks through as one string argument; the cursor gets the
  // text and the five numbers in order.
  RunLine("TTutorial_MakeCursor", {vlfix::ScriptEscape("Press z, then x"), "320", "2", "240", "1", "200"}, &tut);
  EXPECT_EQ(tut.Calls, (std::vector<std::string>{"MakeCursor [Press z, then x] 320 2 240 1 200"}));
}

TEST_F(ScriptCommands, NightVisionOperations) {
  TFakeNightVision nv(&world);
  RunLine("NightVisionWhite", {}, &nv);
  RunLine("NightVisionFade", {}, &nv);
  // NightVisionWhite maps to WhiteFlash, and NightVisionFade maps to Fade with false.
  EXPECT_EQ(nv.Calls, (std::vector<std::string>{"WhiteFlash", "Fade off"}));
}

TEST_F(ScriptCommands, CutSceneSpriteOperations) {
  TFakeDemo demo(&world);
  RunLine("MakeSprite", {"2", "1", "320", "240", "500", "256", "128", "8", "16", "250", "120", "-4", "6", "1"}, &demo);
  RunLine("SprMove", {"2", "1.5", "-2"}, &demo);
  RunLine("SprMoveR", {"2", "0.25", "3"}, &demo);
  RunLine("SprSlideMoveR", {"2", "4", "0"}, &demo);
  RunLine("SprZoom", {"2", "2", "0.5"}, &demo);
  RunLine("SprZoomR", {"2", "1.01", "1.01"}, &demo);
  RunLine("SprRotate", {"2", "1024"}, &demo);
  RunLine("SprRotateR", {"2", "-16"}, &demo);
  RunLine("SprColor", {"2", "128"}, &demo);
  RunLine("SprColorR", {"2", "-3"}, &demo);
  RunLine("SprAlpha", {"2", "200"}, &demo);
  RunLine("SprAlphaR", {"2", "-8"}, &demo);
  RunLine("SprRelease", {"2"}, &demo);
  // Each command forwards its slot and values unchanged to the operation of the same name,
  // fractions and negatives included.
  EXPECT_EQ(demo.Calls, (std::vector<std::string>{
                            "MakeSprite 2 1 320 240 500 256 128 8 16 250 120 -4 6 1",
                            "SprMove 2 1.5 -2",
                            "SprMoveR 2 0.25 3",
                            "SprSlideMoveR 2 4 0",
                            "SprZoom 2 2 0.5",
                            "SprZoomR 2 1.01 1.01",
                            "SprRotate 2 1024",
                            "SprRotateR 2 -16",
                            "SprColor 2 128",
                            "SprColorR 2 -3",
                            "SprAlpha 2 200",
                            "SprAlphaR 2 -8",
                            "SprRelease 2",
                        }));
}

TEST_F(ScriptCommands, ObjectCommandsWithoutTheirKindOfObjectDoNothing) {
  TProbe plain(&world, "plain");
  TFakeDemo demo(&world);
  // Each command runs once with no object and once with a probe that has none of the link
  // interfaces; SprMove appears twice per pass.
  for (TOBJ* obj : {static_cast<TOBJ*>(nullptr), static_cast<TOBJ*>(&plain)}) {
    RunLine("SprMove", {"0", "1", "1"}, obj);
    RunLine("SprMove", {"0", "1", "1"}, obj);
    RunLine("NightVisionFade", {}, obj);
    RunLine("TKeyBoard_Imput", {"1", "1", "1", "1", "1"}, obj);
    RunLine("TTutorial_MakeCursor", {"x", "1", "2", "3", "4", "5"}, obj);
  }
  // The tutorial's keys are not pressed by a script run with another object.
  EXPECT_EQ(world.Replay->Input, (std::array<int8_t, 5>{0, 0, 0, 0, 0}));
  // A night-vision command on the cut-scene manager is no sprite operation.
  RunLine("NightVisionWhite", {}, &demo);
  // The cut-scene manager has sprite operations but is not a night-vision object, so the command
  // is skipped and demo records nothing.
  EXPECT_TRUE(demo.Calls.empty());
  // One log line per command.
  EXPECT_EQ(log.size(), 5u);
  // Eleven skipped runs of five distinct commands are expected to leave five lines, so repeats
  // such as the doubled SprMove add no further line.
  for (const std::string& l : log) EXPECT_NE(l.find("skipped"), std::string::npos) << l;
}

// The camera commands on a scene manager of the null graphics backend.
class ScriptCameraCommands : public ScriptCommands {
 protected:
  // The null backend is chosen and reset before the device exists; the device is loaded and put in
  // a 640x480 window, and only then is the scene manager built on it.
  void SetUp() override {
    ScriptCommands::SetUp();
    plat::gfx::SetBackend(plat::gfx::Backend::Null);
    plat::gfx::ResetNullControl();
    BrennoxSetLogPath(dir.File("Brennox_DebugLog.txt"));
    device = std::make_unique<TBrennox>(nullptr);
    device->Loaded();
    device->ToWindowMode(640, 480, FormatsDepth, 0, 1, 0, 0);
    world.SceneManager = std::make_unique<TSceneManager>(device.get());
  }
  // Teardown runs in reverse: the scene manager holds the raw device pointer, so it is reset
  // before the device.
  void TearDown() override {
    world.SceneManager.reset();
    device.reset();
    BrennoxSetLogPath({});
    plat::gfx::ResetNullControl();
    ScriptCommands::TearDown();
  }
  vlfix::TempDir dir{"vl-script-cam"};
  std::unique_ptr<TBrennox> device;
};

TEST_F(ScriptCameraCommands, MoveTurnAndNearPlane) {
  RunLine("CameraMove", {"1.5", "-2", "30"});
  TVector3 p = world.SceneManager->GetCameraPosition();
  EXPECT_FLOAT_EQ(p.X, 1.5f);
  EXPECT_FLOAT_EQ(p.Y, -2.0f);
  EXPECT_FLOAT_EQ(p.Z, 30.0f);
  RunLine("CameraRotate", {"1024", "-5", "4096"});
  EXPECT_EQ(world.SceneManager->CameraAngleX, 1024);
  // Angles are kept modulo 4096 by masking, so -5 is stored as 4091 and 4096 as 0.
  EXPECT_EQ(world.SceneManager->CameraAngleY, -5 & 4095);
  EXPECT_EQ(world.SceneManager->CameraAngleZ, 0);
  RunLine("SetClipNear", {"0.5"});
  EXPECT_FLOAT_EQ(world.SceneManager->NearPlane, 0.5f);
}

}  // namespace
