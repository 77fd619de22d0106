/*
 * Starts a record with zero sizes and both mounted bits set.
 */
#include "common_StorageInfo.h"

namespace BASALT {

StorageInfo::StorageInfo() : freeBytes(0), totalBytes(0), flag(0), status(kInitialStatus), enabled(1) {}

}  // namespace BASALT
