// Memory the program freed, handed back to the system.
#pragma once

namespace plat::memory {

// Gives the pages of freed heap memory back to the system (the allocator
// keeps them otherwise, and they count as the program's own): called after
// a large piece of work freed much (a scene's load, the opening movie).
void ReturnFreeMemory();

}  // namespace plat::memory
