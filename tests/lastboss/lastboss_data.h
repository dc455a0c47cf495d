// The program folder's definitions loaded for the last boss's tests.
#pragma once

#include "tests/support/ProgramDefinitions.h"
#include "tools/fixtures/LastBossDefinitions.h"

namespace lbtest {

// The members before the last boss's may still hold fewer motions than the
// finished folder gives them; its poses are read from row 60 on, so any
// shortfall before its member is filled with empty motions.
inline void LoadProgramDefinitions(TOBJList& World) {
  vltest::LoadProgramDefinitions(World, "stage5boss3.mot", vlfix::LastBossFirstMotion);
}

}  // namespace lbtest
