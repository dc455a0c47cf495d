#include "actors/VaporLink.h"

#include "core/GameObject.h"

// TODO(ships): calls TVaporControl::AddPoint / ClearTrails once the effects land.
void VaporAddPoint(TOBJ*, int32_t, int32_t, int32_t) {}
void VaporClearTrails(TOBJ*) {}
