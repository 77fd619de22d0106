/*
 * Returns the millisecond count from an installed source function when one is set, otherwise from
 * the operating system wrapper.
 */
#include "fadetime_Clock.h"

#include "fadetime_testclock.h"
#include "oswrap.h"

namespace fadetime_detail {
std::atomic<uint32 (*)()> clock{nullptr};
}

namespace FADETIME {

uint32 now() {
    if (auto source = fadetime_detail::clock.load(std::memory_order_relaxed)) return source();
    uint32 count = 0;
    (void)oswrap_Get1msCount(&count);
    return count;
}

}  // namespace FADETIME
