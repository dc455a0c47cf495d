/*
 * Returns freed glibc heap pages to the system; otherwise does nothing.
 */
#include "platform/base/Memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace plat::memory {

void ReturnFreeMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace plat::memory
