#include "KTMemory.h"

#include <QtGlobal>

#include <algorithm>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void LimitAllocatorArenas()
{
#if defined(__GLIBC__)
    // A value the user set for the allocator wins.
    if (qEnvironmentVariableIsSet("MALLOC_ARENA_MAX"))
        return;
    mallopt(M_ARENA_MAX, int(std::max(2u, std::thread::hardware_concurrency())));
#endif
}

void ReturnFreedMemory()
{
    malloc_trim(0);
}
