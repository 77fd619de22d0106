// The compile-result configuration: its hash.
// Stand-in: the hash is not computed yet and comes back invalid; the configuration JSON and
// its hash replace it here.
#ifndef COMMON_KRVCOMPILERFUNC_H
#define COMMON_KRVCOMPILERFUNC_H

#include "hlib_HVariant.h"

namespace KRVCompilerFunc {

// An invalid value.
HVariant calcConfigHash(const char* text);

}  // namespace KRVCompilerFunc

#endif  // COMMON_KRVCOMPILERFUNC_H
