#include "common_KRVCompilerFunc.h"

namespace KRVCompilerFunc {

HVariant calcConfigHash(const char*) { return HVariant(); }

}  // namespace KRVCompilerFunc
