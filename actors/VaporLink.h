// The ships reach their vapour-trail controller (a TOBJ of the effects) only
// through these two calls; a null or foreign object is ignored.
#pragma once

#include <cstdint>

class TOBJ;

// Appends a segment at (X, Y) to trail Trail of the controller.
void VaporAddPoint(TOBJ* Control, int32_t X, int32_t Y, int32_t Trail);
// Forgets every trail's head: the next point starts a new chain.
void VaporClearTrails(TOBJ* Control);
