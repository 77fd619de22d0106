// Backup of the configuration the editor compiles from, with its hash.
// Stand-in: it keeps the folder and file name it was initialised with and writes nothing; the
// backup that writes the configuration file replaces it here.
#ifndef COMMON_KRVPRECOMPILECONFIGBACKUPFUNC_H
#define COMMON_KRVPRECOMPILECONFIGBACKUPFUNC_H

#include "hlib_defs.h"

#include <string>

namespace KRV {

class KRVPreCompileConfigBackupFunc {
public:
    KRVPreCompileConfigBackupFunc();
    virtual ~KRVPreCompileConfigBackupFunc();

    uint32 initialize(const std::string& folder, const std::string& fileName);

    const std::string& folder() const { return m_folder; }
    const std::string& fileName() const { return m_fileName; }

private:
    std::string m_folder;
    std::string m_fileName;
};

}  // namespace KRV

#endif  // COMMON_KRVPRECOMPILECONFIGBACKUPFUNC_H
