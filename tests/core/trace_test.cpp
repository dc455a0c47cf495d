// The trace the program writes on request: scene changes, requests, phase
// changes and each class the first time it is made after a scene change.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/Main.h"
#include "core/ObjectFactory.h"
#include "core/Trace.h"
#include "tests/core/world_fixture.h"
#include "tools/fixtures/TempDir.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class TraceTest : public vltest::WorldTest {};

TEST_F(TraceTest, LinesForScenesRequestsPhasesAndFirstMadeClasses) {
  vlfix::TempDir dir{"vl-trace"};
  const std::string path = dir.File("trace.txt");
  vltest::ScopedStandIns standIns({"TProbeA", "TProbeB"}, nullptr);
  ASSERT_TRUE(OpenTrace(path));
  world->Phase = PhaseMenu;
  SpawnObject(*world, "TProbeA");
  SpawnObject(*world, "TProbeA");
  SpawnObject(*world, "TProbeB");
  world->SceneRequest = RequestResume;  // resumes play: the phase changes
  world->Step();
  TraceScene(3);
  SpawnObject(*world, "TProbeA");
  CloseTrace();
  EXPECT_EQ(ReadAll(path), "made TProbeA\nmade TProbeB\nrequest " + std::to_string(RequestResume) +
                               "\nphase " + std::to_string(PhasePlaying) + "\nscene 3\nmade TProbeA\n");
  // Closed, nothing more is written and nothing fails.
  TraceLine("after");
  SpawnObject(*world, "TProbeB");
  EXPECT_FALSE(TraceOn());
}

}  // namespace
