/*
 * Reads the millisecond clock and orders DataMap keys by text.
 */
#include "tms_Defs.h"

#include "hlib_string.h"
#include "oswrap.h"

namespace TMS {

uint32 nowMs() {
    uint32 now = 0;
    (void)oswrap_Get1msCount(&now);
    return now;
}

bool cmp_str::operator()(const char* a, const char* b) const {
    // Equal texts give false both ways, so they share one key.
    return hlib_strncmp(a ? a : "", b ? b : "", 0xFFFFFFFFu) == HLIB_CMP_SMALLER;
}

}  // namespace TMS
