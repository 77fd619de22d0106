#include "common_KRVBackupFunc.h"

namespace KRV {

KRVBackupFunc::KRVBackupFunc() : m_initialized(false), m_version(0), m_delayMs(0) {}

KRVBackupFunc::~KRVBackupFunc() {}

uint32 KRVBackupFunc::initialize(const std::string& folder, const std::string& fileName, const char* productName,
                                 uint32 version, const std::vector<PDB::PDBTableItem>& list, uint32 delayMs) {
    m_folder = folder;
    m_fileName = fileName;
    m_productName = productName ? productName : "";
    m_version = version;
    m_list = list;
    m_delayMs = delayMs;
    m_initialized = true;
    return 0;
}

uint32 KRVBackupFunc::restore(bool) { return E_NOT_BUILT; }
uint32 KRVBackupFunc::backup() { return E_NOT_BUILT; }
uint32 KRVBackupFunc::backupForcely() { return E_NOT_BUILT; }
uint32 KRVBackupFunc::requestBackup() { return E_NOT_BUILT; }
uint32 KRVBackupFunc::checkPendedBackup() { return E_NOT_BUILT; }

}  // namespace KRV
