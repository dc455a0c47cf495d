#include "platform/gfx/GfxBackends.h"

namespace plat::gfx::detail {
Direct3D* CreateGlDirect3D() { return nullptr; }
}  // namespace plat::gfx::detail
