/*
 * Writes the images of a list of databases into one container file and loads them back into live
 * databases. initialize has to come first, since export, import and removal work from the product
 * name, list and directory it stores. Export builds the whole container in memory and writes it
 * only when no step failed. Import and isBackupOf share readBackup, which checks the file before a
 * database is touched; import then matches each block to a database by name.
 */
#include "pdb_BackupFile.h"

#include "fcache_FileAccessor.h"
#include "fcache_MBDF.h"
#include "fsw_fileUtil.h"
#include "hlib_HBuffer.h"
#include "hlib_cfg.h"
#include "pdb_Defs.h"
#include "pdb_IParameterDB.h"
#include "pdb_MBDFPDBBlock.h"
#include "pdb_ParameterDBCollection.h"

#include <utility>

namespace PDB {

namespace {

const char kSrc[] = "lib/PDB/pdb_BackupFile";
const char kFileType[] = "Backup";
// Bits 8 and 16: parameters that are not recallable too, non-volatile parameters only.
constexpr uint8 kImportAttr = ImportAttr::NON_RECALLABLE | ImportAttr::NON_VOLATILE_ONLY;

// The container at path if it is a whole backup file of productName.
uint32 readBackup(char const* path, char const* productName, FILECACHE::MBDF& container) {
    if (HLIB_FAILED(container.readAll(path, true, nullptr, nullptr, 0))) {
        return PDB_E_FAIL;
    }
    // Type and product are checked before validity, so a file of another product answers
    // PDB_E_TYPE even if its content is damaged as well.
    if (!container.isSameFileType(kFileType) || !container.isSameProductName(productName)) {
        return PDB_E_TYPE;
    }
    if (!container.isValid()) {
        return PDB_E_BADDATA;
    }
    return PDB_OK;
}

void logCannotAdd(std::string const& name) {
    hlib_cfg_devicelog_head(kSrc, __LINE__);
    hlib_cfg_devicelog_msg("[E] BackupFile::exportToFile - cannot add [%s] block!\n", name.c_str());
}

}  // namespace

BackupFile::BackupFile() : m_version(0) {
    (void)FILECACHE::MBDFTopBlock::useThisBlock();
    (void)FILECACHE::MBDFEndBlock::useThisBlock();
    (void)MBDFPDBBlock::useThisBlock();
}

BackupFile::~BackupFile() {}

uint32 BackupFile::initialize(char const* productName, uint32 version, std::vector<PDBTableItem> const& list,
                              char const* directory) {
    if (productName == nullptr) {
        return PDB_E_ARG;
    }
    m_productName = productName;
    m_version = version;
    m_list = list;
    m_directory = directory != nullptr ? directory : "";
    if (!m_directory.empty()) {
        (void)FILECACHE::FileAccessor::makeDir(m_directory.c_str());
    }
    return PDB_OK;
}

uint32 BackupFile::exportToFile(char const* fileName) const {
    if (fileName == nullptr) {
        return PDB_E_ARG;
    }
    FILECACHE::MBDF container;
    HLIB::HBuffer<uint8> uuid(0, "BackupFile UUID", FILE_UUID_SIZE);
    if (uuid.data() == nullptr) {
        return PDB_E_WRITEFILE;
    }
    // Status codes are OR-ed together, so a failure here survives the later steps; the loop below
    // then stops at its first test and nothing is written.
    uint32 status = file_getUuid(uuid.data(), uuid.size());
    status |= container.initialize(kFileType, m_productName.c_str(), m_version, uuid.data(), uuid.size());
    // Counts only the blocks that were added: with three entries of which the second is not valid,
    // the blocks get the numbers 0 and 1.
    uint32 next = 0;
    for (PDBTableItem const& entry : m_list) {
        if (HLIB_FAILED(status)) {
            break;
        }
        // A database that was never created has nothing to keep; the others still are.
        if (entry.database == nullptr || !entry.database->isValid()) {
            logCannotAdd(entry.database != nullptr ? entry.database->name() : std::string());
            continue;
        }
        MBDFPDBBlock block;
        status |= block.initialize(entry.database->name().c_str(), *entry.database, entry.imageVersion);
        if (HLIB_FAILED(status)) {
            logCannotAdd(entry.database->name());
            break;
        }
        status |= container.addBlock(next++, std::move(block));
    }
    if (HLIB_FAILED(status)) {
        // A file without some memories would be restored as if complete: the previous one stays.
        return PDB_E_WRITEFILE;
    }
    std::string const path = FILECACHE::MBDF::makeFullPath(m_directory.c_str(), fileName);
    if (HLIB_FAILED(container.writeAll(path.c_str(), nullptr, nullptr, true))) {
        return PDB_E_WRITEFILE;
    }
    return PDB_OK;
}

uint32 BackupFile::importFromFile(char const* fileName) {
    if (fileName == nullptr) {
        return PDB_E_ARG;
    }
    std::string const path = FILECACHE::MBDF::makeFullPath(m_directory.c_str(), fileName);
    FILECACHE::MBDF container;
    uint32 const read = readBackup(path.c_str(), m_productName.c_str(), container);
    if (HLIB_FAILED(read)) {
        return read;
    }
    // From here on databases change. A failed import does not stop the remaining ones and nothing
    // is rolled back; it only turns the final answer into PDB_E_BADDATA.
    uint32 status = PDB_OK;
    for (FILECACHE::MBDF::const_iterator it = container.begin(); it != container.end(); ++it) {
        MBDFPDBBlock const* block = container.blockPtr<MBDFPDBBlock>(it);
        if (block == nullptr) {
            continue;
        }
        std::string const subTag = block->blockSubTag();
        // The search goes on after a match, so every listed live database with this name receives
        // the block.
        for (uint32 i = 0; i < gPDBCollection.size(); ++i) {
            IParameterDB& db = gPDBCollection[i];
            if (db.name() != subTag) {
                continue;
            }
            // The list is matched by name and not by object, so a live database is restored even
            // when the list entry points to another one of the same name.
            bool listed = false;
            for (PDBTableItem const& entry : m_list) {
                listed = listed || (entry.database != nullptr && entry.database->name() == db.name());
            }
            if (listed) {
                status |= db.importBinary(block->data(), block->dataSize(false), ImportAttr(kImportAttr), 255);
            }
        }
    }
    return HLIB_FAILED(status) ? PDB_E_BADDATA : PDB_OK;
}

bool BackupFile::isBackupOf(char const* path, char const* productName) {
    if (path == nullptr || productName == nullptr) {
        return false;
    }
    // The container is local and dropped on return, so the check costs a full read of the file but
    // changes no database.
    FILECACHE::MBDF container;
    return readBackup(path, productName, container) == PDB_OK;
}

uint32 BackupFile::removeFile(char const* fileName) const {
    if (fileName == nullptr) {
        return PDB_E_ARG;
    }
    std::string const path = FILECACHE::MBDF::makeFullPath(m_directory.c_str(), fileName);
    return HLIB_FAILED(FILECACHE::FileAccessor::remove(path.c_str(), false)) ? PDB_E_FAIL : PDB_OK;
}

}  // namespace PDB
