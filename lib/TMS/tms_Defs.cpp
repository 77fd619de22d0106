#include "tms_Defs.h"

#include "hlib_string.h"

namespace TMS {

bool cmp_str::operator()(const char* a, const char* b) const {
    return hlib_strncmp(a ? a : "", b ? b : "", 0xFFFFFFFFu) == HLIB_CMP_SMALLER;
}

}  // namespace TMS
