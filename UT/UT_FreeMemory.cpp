#include "UT_FreeMemory.h"

#include <cstdlib>

void UTfreeMemory(void* block) noexcept
{
    // free() already ignores a null pointer.
    std::free(block);
}
