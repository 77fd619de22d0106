// Backup of the configuration the editor compiles from: the pre-compile document in a container
// whose UUID is the document's digest.
#ifndef COMMON_KRVPRECOMPILECONFIGBACKUPFUNC_H
#define COMMON_KRVPRECOMPILECONFIGBACKUPFUNC_H

#include "hlib_defs.h"

#include <string>

namespace KRV {

class KRVPreCompileConfigBackupFunc {
public:
    KRVPreCompileConfigBackupFunc();
    virtual ~KRVPreCompileConfigBackupFunc();

    // 0x80000000 and no change for a null name; a null folder counts as empty.
    uint32 initialize(const char* dir, const char* name);
    uint32 initialize(const std::string& dir, const char* name) { return initialize(dir.c_str(), name); }
    // Writes the container beside the name given, with ".bin" for its extension. 0x80000000 when
    // not initialised or when the container could not be written.
    uint32 backup();

    const std::string& folder() const { return m_directory; }
    const std::string& fileName() const { return m_fileName; }

private:
    std::string m_directory;
    std::string m_fileName;
};

} // namespace KRV

#endif // COMMON_KRVPRECOMPILECONFIGBACKUPFUNC_H
