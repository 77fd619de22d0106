// The device's local file lists (project files and recorder/player files per medium).
// Stand-in: creating and destroying the lists does nothing yet; the lists over their folders,
// with their facades, replace it here.
#ifndef COMMON_BASALTLOCALFILELISTS_H
#define COMMON_BASALTLOCALFILELISTS_H

#include "hlib_defs.h"

namespace DIVOZAV {
class ILibraryListObserver;
}

namespace BASALT {

// root: the folder the lists start in (null means "."). Returns 0.
uint32 initializeFileLists(const char* root, DIVOZAV::ILibraryListObserver* observer);
uint32 finalizeFileLists();

}  // namespace BASALT

#endif  // COMMON_BASALTLOCALFILELISTS_H
