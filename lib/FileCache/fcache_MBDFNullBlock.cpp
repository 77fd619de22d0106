/*
 * Keeps the shared block in a function-local static, whose construction is thread-safe.
 */
#include "fcache_MBDFNullBlock.h"

namespace FILECACHE {

MBDFNullBlock& MBDFNullBlock::getInstance() {
    static MBDFNullBlock instance;
    return instance;
}

}  // namespace FILECACHE
