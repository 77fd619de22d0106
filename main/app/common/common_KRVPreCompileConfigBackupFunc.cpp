#include "common_KRVPreCompileConfigBackupFunc.h"

namespace KRV {

KRVPreCompileConfigBackupFunc::KRVPreCompileConfigBackupFunc() {}

KRVPreCompileConfigBackupFunc::~KRVPreCompileConfigBackupFunc() {}

uint32 KRVPreCompileConfigBackupFunc::initialize(const std::string& folder, const std::string& fileName) {
    m_folder = folder;
    m_fileName = fileName;
    return 0;
}

}  // namespace KRV
