// Helpers of the array tests: debug-break counts by source.
#ifndef PARRAY_TESTUTIL_H
#define PARRAY_TESTUTIL_H

#include "hlib_TestHooks.h"

#include <cstddef>
#include <string>

namespace parray_test {

// Each comparison adds 1 or 0, so the sum covers the matching breaks gathered since the hooks were
// last reset.
inline size_t breaks(const std::string& source) {
    size_t n = 0;
    for (const auto& b : hlib_test::debugBreaks())
        n += b.file == source;
    return n;
}

// Compared whole, without a file extension; a misspelt name would simply count 0.
inline const char* const kArray = "lib/parray/parray_Array";
inline const char* const kFactory = "lib/parray/parray_ArrayFactory";
inline const char* const kServer = "lib/parray/parray_ArrayAccessorForServer";
inline const char* const kClient = "lib/parray/parray_ArrayAccessorForClient";

} // namespace parray_test

#endif // PARRAY_TESTUTIL_H
