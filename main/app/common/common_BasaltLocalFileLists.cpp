#include "common_BasaltLocalFileLists.h"

namespace BASALT {

uint32 initializeFileLists(const char*, DIVOZAV::ILibraryListObserver*) { return 0; }

uint32 finalizeFileLists() { return 0; }

}  // namespace BASALT
