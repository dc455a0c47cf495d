// Entry points of the two backends (private to platform/gfx).
#pragma once

#include "platform/gfx/Gfx.h"

namespace plat::gfx::detail {

Direct3D* CreateNullDirect3D();
// Null when the video system cannot start.
Direct3D* CreateGlDirect3D();

}  // namespace plat::gfx::detail
