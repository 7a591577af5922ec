/*
 * Counts the processors in the affinity mask, or asks the C++ library when that gives none.
 */
#include "startup/processors.h"

#include <algorithm>
#include <sched.h>
#include <thread>

namespace startup {

unsigned processorsAvailable() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&allowed));
    }
    // hardware_concurrency may return 0 when the number is unknown.
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace startup
