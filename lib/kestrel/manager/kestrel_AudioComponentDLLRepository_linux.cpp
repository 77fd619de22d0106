/*
 * Supplies the file-name suffix that the folder scan matches on Linux.
 */
#include "kestrel_AudioComponentDLLRepository.h"

namespace KESTREL {

const char* getSuffix() {
    return ".so";
}

} // namespace KESTREL
