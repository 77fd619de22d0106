/*
 * Holds one parameter set in memory and moves it to and from its container file. The info database
 * carries the set's identity: the UUID stored there makes the object valid and yields its handle.
 * Both initialize forms drop the old state, set up the info database and then either fill it for a
 * new set or load it from a file. save stamps the time and hands over to writeFile, which builds
 * the complete container before writing; readFile goes the other way, sorting the blocks by type.
 */
#include "prmset_ParameterSet.h"

#include "fcache_FileAccessor.h"
#include "fsw_fileUtil.h"
#include "hlib_cfg.h"
#include "info_BasaltProductInfo.h"
#include "ossupport_DateTime.h"
#include "pdb_Attributes.h"
#include "pdb_Defs.h"
#include "pdb_MBDFPDBBlock.h"
#include "pdb_SnapshotFile.h"
#include "prmset_MBDFPrmSetContentsBlock.h"
#include "prmset_MBDFPrmSetLinkGroupListBlock.h"
#include "prmset_MBDFPrmSetSSListBlock.h"

namespace PRMSET {

namespace {

const char kSrc[] = "main/app/common/prmset/prmset_ParameterSet";
const char kContentsSubTag[] = "Contents";
const char kSnapshotListSubTag[] = "SnapshotList";
const char kLinkGroupSubTag[] = "LinkGrpList";
constexpr uint32 kInfoVersion = 1;
constexpr uint8 kFactor = 255;
constexpr uint32 kSnapshotReserve = 100;

// Indexed by AddressType, so the order must match that enum: entry 7 is Info/Uuid because UUID is
// 7. setUpInfo turns each path into an address id at the same index.
const char* const kInfoAddresses[ParameterSet::ADDRESS_TYPE_NUM] = {
    "Info/ProductName",     "Info/ProductSubName",  "Info/DataType",         "Info/Protect",
    "Info/Title",           "Info/Comment",         "Info/OwnerName",        "Info/Uuid",
    "Info/Id",              "Info/TimeStamp/Year",  "Info/TimeStamp/Month",  "Info/TimeStamp/Day",
    "Info/TimeStamp/Hour",  "Info/TimeStamp/Minute", "Info/TimeStamp/Second",
};

const char* productName() {
    return BASALT::BasaltProductInfo::getInstance().productName(BASALT::PRODUCT_CURRENT);
}

uint32 productVersion() {
    return BASALT::BasaltProductInfo::getInstance().version(BASALT::BasaltVersionInfo::VERSION_MAIN);
}

// Folds failure codes into the one E_FAIL and success codes into 0, so callers see just two
// results.
uint32 reduce(uint32 r) { return HLIB_FAILED(r) ? ParameterSet::E_FAIL : 0u; }

}  // namespace

// Installs the block kinds that this class writes and looks for when reading, so that they are in
// place before the object handles its first file.
ParameterSet::ParameterSet() : m_dataVersion(paramsetDataVersion()), m_infoReady(false) {
    m_snapshotList.reserve(kSnapshotReserve);
    (void)FILECACHE::MBDFTopBlock::useThisBlock();
    (void)FILECACHE::MBDFEndBlock::useThisBlock();
    (void)MBDFPrmSetContentsBlock::useThisBlock();
    (void)MBDFPrmSetSSListBlock::useThisBlock();
    (void)MBDFPrmSetLinkGroupListBlock::useThisBlock();
    // The info image is read back through its own block kind.
    (void)PDB::MBDFPDBBlock::useThisBlock();
}

ParameterSet::~ParameterSet() {
    (void)finalize();
}

// Takes the folder, starts the info database with one component under id 0, and looks up the
// address ids that the other methods use.
uint32 ParameterSet::setUpInfo(const char* dir, PDB::IMutex* mutex) {
    m_directory = dir != nullptr && *dir != '\0' ? dir : ".";
    if (HLIB_FAILED(m_info.initialize(0, kInfoName, mutex))) {
        return E_FAIL;
    }
    // Set before addComponent, so that finalize, which both callers run on failure, also shuts
    // down a database that got no further than this.
    m_infoReady = true;
    const PDB::UniqId uid(0);
    if (HLIB_FAILED(m_info.addComponent(uid, kInfoName, kInfoVersion, 0, 0, 0))) {
        return E_FAIL;
    }
    for (uint32 i = 0; i < ADDRESS_TYPE_NUM; ++i) {
        m_infoAddresses[i] = m_info.getAddressId(uid, kInfoAddresses[i]);
    }
    return 0;
}

uint32 ParameterSet::initialize(const char* dir, const ParameterSetHandle& handle, uint32 id, const std::string& name,
                                PDB::IMutex* mutex) {
    // Checked before finalize, so an invalid handle leaves the present set untouched.
    if (!handle.isValid()) {
        return E_FAIL;
    }
    (void)finalize();
    if (HLIB_FAILED(setUpInfo(dir, mutex))) {
        (void)finalize();
        return E_FAIL;
    }
    // The handle's UUID text is the base name and krvp the extension.
    m_fileName = handle.uuidString() + "." + kExtension;
    const char* product = productName();
    (void)m_info.setString(m_infoAddresses[PRODUCT_NAME], 0, 0, product != nullptr ? product : "", kFactor);
    (void)m_info.setString(m_infoAddresses[PRODUCT_SUB_NAME], 0, 0, "", kFactor);
    (void)m_info.setString(m_infoAddresses[TITLE], 0, 0, name.c_str(), kFactor);
    (void)m_info.setBinary(m_infoAddresses[UUID], 0, 0, handle.uuid(), handle.uuidSize(), kFactor);
    (void)m_info.setUInt32(m_infoAddresses[ID], 0, 0, id, kFactor);
    return 0;
}

uint32 ParameterSet::initialize(const char* dir, const std::string& fileName, PDB::IMutex* mutex) {
    (void)finalize();
    // The order matters: load needs the folder, and readFile fails unless the info database is
    // ready.
    if (HLIB_FAILED(setUpInfo(dir, mutex)) || HLIB_FAILED(load(fileName))) {
        (void)finalize();
        return E_FAIL;
    }
    return 0;
}

uint32 ParameterSet::load(const std::string& fileName) {
    if (HLIB_FAILED(readFile(FILECACHE::MBDF::makeFullPath(m_directory.c_str(), fileName.c_str())))) {
        return E_FAIL;
    }
    // Taken over after a good read, so a failed load leaves the earlier name in place for save and
    // deleteFile.
    m_fileName = fileName;
    return 0;
}

std::string ParameterSet::filePath() const {
    return FILECACHE::MBDF::makeFullPath(m_directory.c_str(), m_fileName.c_str());
}

uint32 ParameterSet::save() {
    if (!isValid()) {
        return E_FAIL;
    }
    unsigned int t[6] = {};
    (void)OSSUPPORT::GetUTCDateTime(&t[0], &t[1], &t[2], nullptr, &t[3], &t[4], &t[5]);
    // t follows the order of the TIMESTAMP types, so t[4] goes to type 9 + 4 = 13, the minute.
    for (uint32 i = 0; i < 6; ++i) {
        (void)m_info.setUInt32(m_infoAddresses[TIMESTAMP_YEAR + i], 0, 0, t[i], kFactor);
    }
    return reduce(writeFile(m_directory + "/" + m_fileName));
}

// Adds the blocks in a fixed order: the info image, one block per contents item, the snapshot
// list, the link groups.
uint32 ParameterSet::buildContainer(FILECACHE::MBDF& container) {
    uint32 status = 0;
    unsigned index = 0;
    // Each block is built whatever happened before; it is added only while nothing has failed.
    auto place = [&](auto& block, uint32 built, unsigned line, const char* message) {
        // Codes are combined with OR, so that a failure, once in status, stays there for the
        // blocks that follow.
        status |= built;
        if (!HLIB_FAILED(status)) {
            status |= container.addBlock(index, block);
        }
        if (HLIB_FAILED(status)) {
            (void)hlib_cfg_devicelog_head(kSrc, line);
            (void)hlib_cfg_devicelog_msg("%s", message);
            return;
        }
        // Advances after a successful add, so the positions run without gaps: with two contents
        // items the snapshot list lands at 3.
        ++index;
    };

    PDB::MBDFPDBBlock infoBlock;
    place(infoBlock, infoBlock.initialize(m_info.name().c_str(), m_info, m_dataVersion), __LINE__,
          "[E] ParameterSet::save - cannot add prmset info block!\n");
    for (uint32 i = 0; i < m_contents.itemNum(); ++i) {
        MBDFPrmSetContentsBlock block;
        place(block, block.initialize(kContentsSubTag, m_contents.item(i), m_dataVersion), __LINE__,
              "[E] ParameterSet::writeFile - cannot add prmset contents block!\n");
    }
    MBDFPrmSetSSListBlock listBlock;
    place(listBlock, listBlock.initialize(kSnapshotListSubTag, m_snapshotList), __LINE__,
          "[E] ParameterSet::writeFile - cannot add prmset snapshot list block!\n");
    MBDFPrmSetLinkGroupListBlock linkBlock;
    place(linkBlock, linkBlock.initialize(kLinkGroupSubTag, m_linkGroupList), __LINE__,
          "[E] ParameterSet::writeFile - cannot add prmset link group block!\n");
    return status;
}

// The container gets a UUID obtained for this write, not the set's own, which travels inside the
// info block.
uint32 ParameterSet::writeFile(const std::string& path) {
    unsigned char uuid[FILE_UUID_SIZE] = {};
    const char* product = productName();
    FILECACHE::MBDF container;
    if (product == nullptr || HLIB_FAILED(file_getUuid(uuid, sizeof uuid)) ||
        HLIB_FAILED(container.initialize(kFileType, product, productVersion(), uuid, sizeof uuid))) {
        return E_FAIL;
    }
    // A file without some of its blocks would lose the set's contents or lists at the next load.
    if (HLIB_FAILED(buildContainer(container))) {
        return E_FAIL;
    }
    return reduce(container.writeAll(path.c_str(), nullptr, nullptr, false));
}

uint32 ParameterSet::readFile(const std::string& path) {
    FILECACHE::MBDF container;
    const char* product = productName();
    // The checks on the file come before the clears below, so a refused file leaves the set in
    // memory as it was.
    if (HLIB_FAILED(container.readAll(path.c_str(), true, nullptr, nullptr, 0)) ||
        !container.isSameFileType(kFileType) || product == nullptr || !container.isSameProductName(product) ||
        !container.isValid()) {
        return E_FAIL;
    }
    m_contents.clear();
    m_snapshotList.clear();
    m_linkGroupList.clear();
    // Counts the skipped contents records too, so the warning gives a record's place among the
    // file's contents records.
    uint32 record = 0;
    for (FILECACHE::MBDF::iterator it = container.begin(); it != container.end(); ++it) {
        if (const PDB::MBDFPDBBlock* info = container.blockPtr<PDB::MBDFPDBBlock>(it)) {
            if (m_infoReady) {
                (void)m_info.importBinary(info->data(), info->dataSize(false),
                                          PDB::ImportAttr(PDB::ImportAttr::NON_RECALLABLE), kFactor);
            }
        } else if (const MBDFPrmSetContentsBlock* block = container.blockPtr<MBDFPrmSetContentsBlock>(it)) {
            PDB::SnapshotContentsItem item;
            const uint32 r = item.importBinary(block->data(), block->dataSize(false), false, PDB::ImportAttr(0));
            // A half-read item would make the next save refuse its block and every block after it.
            if (r != 0 || !item.isValid() || HLIB_FAILED(m_contents.addItem(item))) {
                (void)hlib_cfg_devicelog_head(kSrc, __LINE__);
                (void)hlib_cfg_devicelog_msg(
                    "[W] ParameterSet::readFile - contents record %u cannot be read, skipped. [%s]\n", record,
                    path.c_str());
            }
            ++record;
        } else if (const MBDFPrmSetSSListBlock* list = container.blockPtr<MBDFPrmSetSSListBlock>(it)) {
            // exportList empties its output and fills it after a successful open, so a list that
            // cannot be opened gives an empty snapshot list.
            std::vector<SnapshotItem> entries;
            (void)list->exportList(kSnapshotListSubTag, entries);
            // Cleared for each list block: should a file hold several, the last one counts rather
            // than their sum.
            m_snapshotList.clear();
            for (const SnapshotItem& entry : entries) {
                // The name is later joined to the snapshot folder: it must not lead out of it.
                if (!PDB::isPlainFileName(entry.fileName.c_str())) {
                    (void)hlib_cfg_devicelog_head(kSrc, __LINE__);
                    (void)hlib_cfg_devicelog_msg(
                        "[W] ParameterSet::readFile - snapshot %u has no plain file name, skipped. [%s]\n",
                        unsigned(entry.number), path.c_str());
                    continue;
                }
                m_snapshotList.push_back(entry);
            }
        } else if (const MBDFPrmSetLinkGroupListBlock* links = container.blockPtr<MBDFPrmSetLinkGroupListBlock>(it)) {
            (void)links->exportList(kLinkGroupSubTag, m_linkGroupList);
        }
    }
    // The lists are read even without the info database, but the set then has no identity, so the
    // call fails.
    return m_infoReady ? 0u : E_FAIL;
}

uint32 ParameterSet::deleteFile() {
    if (!isValid()) {
        return E_FAIL;
    }
    return reduce(FILECACHE::FileAccessor::remove((m_directory + "/" + m_fileName).c_str(), false));
}

// Can run on an empty object: m_infoReady keeps the info database from being finalized twice. The
// destructor and both initialize forms rely on this.
uint32 ParameterSet::finalize() {
    m_directory.clear();
    m_fileName.clear();
    if (m_infoReady) {
        (void)m_info.finalize();
        m_infoReady = false;
    }
    (void)m_contents.clear();
    m_snapshotList.clear();
    m_linkGroupList.clear();
    return 0;
}

// Rests on the info database alone: infoPrm gives an invalid value before setup, and the handle
// built from it decides.
bool ParameterSet::isValid() const {
    return handle().isValid();
}

ParameterSetHandle ParameterSet::handle() const {
    return ParameterSetHandle(infoPrm(UUID, 0, 0));
}

HVariant ParameterSet::infoPrm(AddressType type, uint32 x, uint32 y) const {
    // A failed database read also ends in an empty variant rather than an error code, so callers
    // test the value itself.
    HVariant value;
    if (type >= ADDRESS_TYPE_NUM || !m_infoReady) {
        return value;
    }
    if (HLIB_FAILED(m_info.getVariant(value, m_infoAddresses[type], x, y, nullptr, 0))) {
        return HVariant();
    }
    return value;
}

uint32 ParameterSet::setInfoPrm(AddressType type, uint32 x, uint32 y, const HVariant& value) {
    // m_infoAddresses has 15 entries, filled by setUpInfo: a type of 15 or more would index past
    // it, and before setup there are no ids to use.
    if (type >= ADDRESS_TYPE_NUM || !m_infoReady) {
        return E_FAIL;
    }
    return reduce(m_info.setVariant(m_infoAddresses[type], x, y, value, kFactor));
}

}  // namespace PRMSET
