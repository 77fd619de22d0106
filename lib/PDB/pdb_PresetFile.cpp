/*
 * Captures pieces of parameter databases into a block container and brings them back, from memory,
 * from a file or from a memory image. initialize sets the product, the contents list and the info
 * database m_info; store then fills m_container with an info block and one block per piece that is
 * present, and recall writes those values into a database. Saving and exporting work on
 * m_container, which _save fills by itself when nothing is cached, while load and importBinary
 * rebuild both m_container and m_contents. The two must describe the same pieces, since the recall
 * that keeps values walks m_contents after staging the blocks.
 */
#include "pdb_PresetFile.h"

#include "fcache_FileAccessor.h"
#include "fcache_MBDFEndBlock.h"
#include "fcache_MBDFTopBlock.h"
#include "fsw_fileUtil.h"
#include "hlib_HVariant.h"
#include "hlib_cfg.h"
#include "ossupport_DateTime.h"
#include "pdb_Defs.h"
#include "pdb_MBDFPDBBlock.h"
#include "pdb_MBDFPDBPSBlock.h"
#include "pdb_ParameterDBCollection.h"
#include "pdb_ParameterInfo.h"

namespace PDB {

namespace {

const char kSrc[] = "lib/PDB/pdb_PresetFile";
const char kFileType[] = "Preset";
const char kInfoDB[] = "PresetInfo";
constexpr uint8 kInfoImportAttr = ImportAttr::NON_RECALLABLE;
constexpr uint8 kFactor = 255;
// The instance id m_info carries while no info database is set; isProtected, store and
// applyPresetInfo test for it.
constexpr uint32 kNoInstance = 0xFFFFFFFFu;

char const* const kInfoAddressNames[PresetData::kInfoAddressNum] = {
    "Info/ProductName",     "Info/ProductSubName", "Info/PresetType",     "Info/Protect",
    "Info/Title",           "Info/Comment",        "Info/OwnerName",      "Info/TimeStamp/Year",
    "Info/TimeStamp/Month", "Info/TimeStamp/Day",  "Info/TimeStamp/Hour", "Info/TimeStamp/Minute",
    "Info/TimeStamp/Second",
};
// Indexes into kInfoAddressNames, so both must change together. The six timestamp names have to
// stay consecutive from INFO_YEAR: store writes now[i] to entry 7 + i, which puts the seconds,
// now[5], at entry 12.
enum InfoAddress : uint32 { INFO_PRODUCTNAME = 0, INFO_PRESETTYPE = 2, INFO_PROTECT = 3, INFO_YEAR = 7 };

void logLine(unsigned line, char const* format, int n) {
    hlib_cfg_devicelog_head(kSrc, line);
    hlib_cfg_devicelog_msg(format, n);
}

void logText(unsigned line, char const* text) {
    hlib_cfg_devicelog_head(kSrc, line);
    hlib_cfg_devicelog_msg("%s", text);
}

// "Info/Protect" of component 0, whatever its type: any non-zero value protects.
bool infoProtected(IParameterDB const& db) {
    UniqId const uid(0);
    HVariant v;
    if (HLIB_FAILED(db.getVariant(v, db.getComponentIndex(uid), db.getAddressIndex(uid, kInfoAddressNames[INFO_PROTECT]),
                                  0, 0, nullptr, 0))) {
        return false;
    }
    return v.toUInt32() != 0;
}

uint32 setInfoUInt(IParameterDB& db, char const* address, uint32 value) {
    UniqId const uid(0);
    return db.setUInt32(db.getComponentIndex(uid), db.getAddressIndex(uid, address), 0, 0, value, kFactor);
}

uint32 setInfoText(IParameterDB& db, char const* address, char const* text) {
    UniqId const uid(0);
    return db.setString(db.getComponentIndex(uid), db.getAddressIndex(uid, address), 0, 0, text, kFactor);
}

}  // namespace

PresetData::PresetData() : m_version(0), m_dataVersion(0), m_importAttr(0) {
    (void)FILECACHE::MBDFTopBlock::useThisBlock();
    (void)FILECACHE::MBDFEndBlock::useThisBlock();
    (void)MBDFPDBPSBlock::useThisBlock();
    // The info block is read back by its class as well.
    (void)MBDFPDBBlock::useThisBlock();
    (void)m_info.initialize(kNoInstance, "");
}

PresetData::~PresetData() = default;

uint32 PresetData::initialize(char const* productName, uint32 version, uint32 dataVersion, char const* presetType,
                              PresetContentsList const& contents, ImportAttr const& attr, char const* directory) {
    if (productName == nullptr) {
        return PDB_E_ARG;
    }
    m_productName = productName;
    m_version = version;
    m_dataVersion = dataVersion;
    m_directory = directory != nullptr ? directory : "";
    if (!m_directory.empty()) {
        (void)FILECACHE::FileAccessor::makeDir(m_directory.c_str());
    }
    m_contents = contents;
    m_importAttr = attr;
    IParameterDB const* source = findPDB(kInfoDB, gPDBCollection);
    // Without a usable info database the call still succeeds, but a fresh object keeps kNoInstance
    // in m_info, and store will answer PDB_E_STATE.
    if (source == nullptr || !source->isValid()) {
        return PDB_OK;
    }
    UniqId const uid(0);
    for (uint32 i = 0; i < kInfoAddressNum; ++i) {
        m_infoAddresses[i] = source->getAddressId(uid, kInfoAddressNames[i]);
        if (source->getAddressIndex(uid, kInfoAddressNames[i]) >= source->addressNum(source->getComponentIndex(uid))) {
            hlib_cfg_dbgbrk(kSrc, __LINE__);
        }
    }
    (void)m_info.initialize(*source);
    // The loop writes the source's default into each element, so the preset starts from defaults
    // and not from the values the source holds now. The product name and preset type have to
    // follow it, as it would overwrite them.
    for (uint32 c = 0; c < m_info.componentIndexNum(); ++c) {
        for (uint32 a = 0; a < m_info.addressNum(c); ++a) {
            ParameterInfo const& p = m_info.paramInfo(c, a);
            for (uint32 x = 0; x < p.xSize(); ++x) {
                for (uint32 y = 0; y < p.ySize(); ++y) {
                    HVariant def;
                    (void)source->getDefault(def, c, a, x, y);
                    (void)m_info.setVariant(c, a, x, y, def, kFactor);
                }
            }
        }
    }
    (void)setInfoText(m_info, kInfoAddressNames[INFO_PRODUCTNAME], m_productName.c_str());
    if (presetType != nullptr) {
        (void)setInfoText(m_info, kInfoAddressNames[INFO_PRESETTYPE], presetType);
    }
    return PDB_OK;
}

uint32 PresetData::clear() {
    m_productName.clear();
    m_directory.clear();
    (void)m_contents.clear();
    (void)m_container.clear();
    m_version = 0;
    m_dataVersion = 0;
    (void)m_info.initialize(kNoInstance, "");
    for (AddressId& id : m_infoAddresses) {
        (void)id.clear();
    }
    return PDB_OK;
}

bool PresetData::isValid() const {
    return m_contents.itemNum() != 0;
}

bool PresetData::isCached() const {
    return m_container.isDataCached();
}

uint32 PresetData::unCache() {
    // The contents list stays, so a later _save captures the listed pieces afresh.
    return m_container.clear();
}

bool PresetData::isProtected() const {
    return m_info.instanceId() != kNoInstance && infoProtected(m_info);
}

// ---- capturing

uint32 PresetData::store(IParameterDB const& info) {
    // Nothing is captured without a contents list, and the given info must bear the name m_info
    // was set up with, because infoBlock later finds the block by that name.
    if (!isValid()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_STATE;
    }
    if (!info.isValid() || m_info.instanceId() == kNoInstance || info.name() != m_info.name()) {
        return PDB_E_STATE;
    }
    // The store is refused only when both sides are protected: an info database with the flag
    // cleared may replace a protected preset. update passes m_info for both, so a protected preset
    // cannot be updated that way.
    if (isProtected() && infoProtected(info)) {
        return PDB_E_PROTECTED;
    }
    if (&info != &m_info) {
        (void)m_info.initialize(info);
    }
    // The time goes into m_info before the info block is built from it, or the captured block
    // would carry the previous time.
    unsigned int now[6] = {};
    (void)OSSUPPORT::GetUTCDateTime(&now[0], &now[1], &now[2], nullptr, &now[3], &now[4], &now[5]);
    for (uint32 i = 0; i < 6; ++i) {
        (void)setInfoUInt(m_info, kInfoAddressNames[INFO_YEAR + i], now[i]);
    }

    (void)m_container.clear();
    unsigned char uuid[FILE_UUID_SIZE] = {};
    uint32 status = file_getUuid(uuid, sizeof uuid);
    status |= m_container.initialize(kFileType, m_productName.c_str(), m_version, uuid, sizeof uuid);
    if (HLIB_FAILED(status)) {
        (void)m_container.clear();
        return status;
    }
    // Every block that can exist is made, or the store fails: a partial container must never be
    // cached, saved or recalled as if complete.
    {
        MBDFPDBBlock block;
        uint32 r = block.initialize(m_info.name().c_str(), m_info, m_dataVersion);
        if (HLIB_SUCCEEDED(r)) {
            r = m_container.addBlock(0, block);
        }
        if (HLIB_FAILED(r)) {
            logText(__LINE__, "[E] PresetData::store - cannot add ssinfo block!\n");
            (void)m_container.clear();
            return r;
        }
    }
    // Index 0 belongs to the info block. next advances only for pieces that are present, so the
    // blocks stay gapless: with items 0 and 2 present and 1 gone, they get indexes 1 and 2.
    uint32 next = 1;
    for (uint32 i = 0; i < m_contents.itemNum(); ++i) {
        PresetContentsItem const& item = m_contents.item(i);
        // Lists may name components that have since been removed.
        if (!contentsPiecePresent(item.kind(), item.pdbName(), item.uniqId(), item.address(), item.x(), item.y())) {
            logLine(__LINE__, "[E] PresetData::store - cannot add #%d block!\n", static_cast<int>(i));
            continue;
        }
        MBDFPDBPSBlock block;
        uint32 r = block.initialize("", item, m_dataVersion, true);
        if (HLIB_SUCCEEDED(r)) {
            r = m_container.addBlock(next++, block);
        }
        if (HLIB_FAILED(r)) {
            logLine(__LINE__, "[E] PresetData::store - cannot add #%d block!\n", static_cast<int>(i));
            (void)m_container.clear();
            return r;
        }
    }
    return PDB_OK;
}

uint32 PresetData::update() {
    return store(m_info);
}

FILECACHE::MBDF::iterator PresetData::infoBlock() {
    // Gives end() when no info block bears the name; importInfo and applyPresetInfo test for that.
    return m_container.find<MBDFPDBBlock>(m_container.begin(), m_info.name().c_str());
}

uint32 PresetData::renewUuid() {
    unsigned char uuid[FILE_UUID_SIZE] = {};
    uint32 const r = file_getUuid(uuid, sizeof uuid);
    if (HLIB_FAILED(r)) {
        return r;
    }
    return m_container.topBlock().initialize(kFileType, m_productName.c_str(), m_version, uuid, sizeof uuid);
}

uint32 PresetData::applyPresetInfo(IParameterDB const& info) {
    // Replaces the info without capturing the parameter values again: m_info takes the new info
    // and, if a container is cached, only its info block and uuid change.
    if (!info.isValid() || m_info.instanceId() == kNoInstance || info.name() != m_info.name()) {
        return PDB_E_STATE;
    }
    if (&info != &m_info) {
        (void)m_info.initialize(info);
    }
    if (!isCached()) {
        return PDB_OK;
    }
    // The new block exists before the old one goes: a failure leaves the stored preset whole.
    MBDFPDBBlock block;
    uint32 r = block.initialize(m_info.name().c_str(), m_info, m_dataVersion);
    if (HLIB_FAILED(r)) {
        logText(__LINE__, "[E] PresetData::applyPresetInfo - cannot add ssinfo block!\n");
        return r;
    }
    // The new block takes the old one's place in the order. position counts the blocks ahead of
    // it, so two blocks before it give 2; without an old info block the new one goes to index 0,
    // as in store.
    FILECACHE::MBDF::iterator const old = infoBlock();
    unsigned position = 0;
    for (FILECACHE::MBDF::iterator it = m_container.begin(); it != old; ++it) {
        ++position;
    }
    r = m_container.addBlock(old == m_container.end() ? 0 : position, block);
    if (HLIB_FAILED(r)) {
        return r;
    }
    if (old != m_container.end()) {
        (void)m_container.removeBlock(old);
    }
    (void)renewUuid();
    return PDB_OK;
}

// ---- recalling

uint32 PresetData::importInfo() {
    FILECACHE::MBDF::iterator const it = infoBlock();
    if (it == m_container.end()) {
        return PDB_OK;
    }
    MBDFPDBBlock const* block = m_container.blockPtr<MBDFPDBBlock>(it);
    return m_info.importBinary(block->data(), block->dataSize(false), ImportAttr(kInfoImportAttr), kFactor);
}

uint32 PresetData::recall(IParameterDB& db, UniqId const& uid, bool noRecallBracket) {
    if (!isCached()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_STATE;
    }
    // Results are joined instead of returned at once, so one failing block does not hold back the
    // ones after it; a failure still turns the final answer into PDB_E_BADDATA.
    uint32 status = importInfo();
    for (FILECACHE::MBDF::iterator it = m_container.begin(); it != m_container.end(); ++it) {
        if (MBDFPDBPSBlock const* block = m_container.blockPtr<MBDFPDBPSBlock>(it)) {
            PresetContentsItem item;
            status |= item.importBinary(db, uid, block->data(), block->dataSize(false), true, m_importAttr,
                                        noRecallBracket);
        }
    }
    return HLIB_FAILED(status) ? PDB_E_BADDATA : PDB_OK;
}

// Recalls the preset except for the pieces in keep. The preset's values go into a staging database
// first, the kept pieces are then overlaid with the values db holds now, and only the merged
// result is written to db. If the preset sets an element to 5 and db holds 7, db ends with 7 when
// that element is listed in keep and with 5 otherwise.
uint32 PresetData::recall(IParameterDB& db, UniqId const& uid, PresetContentsList const& keep, bool noRecallBracket) {
    if (keep.itemNum() == 0) {
        return recall(db, uid, noRecallBracket);
    }
    if (!isCached()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_STATE;
    }
    LocalParameterDB staging(db);
    for (FILECACHE::MBDF::iterator it = m_container.begin(); it != m_container.end(); ++it) {
        if (MBDFPDBPSBlock const* block = m_container.blockPtr<MBDFPDBPSBlock>(it)) {
            PresetContentsItem item;
            // Nothing has been written to db yet, so a bad block can still end the recall without
            // leaving db half changed.
            if (HLIB_FAILED(
                    item.importBinary(staging, uid, block->data(), block->dataSize(false), true, ImportAttr(0), true))) {
                return PDB_E_BADDATA;
            }
        }
    }
    // Must follow the loop above, or the preset's values would overwrite the kept ones. A keep
    // item that cannot be read from db is logged and skipped, so the preset's value stands for it.
    for (uint32 i = 0; i < keep.itemNum(); ++i) {
        MBDFPDBPSBlock block;
        if (HLIB_FAILED(block.initialize("", keep.item(i), m_dataVersion, true, db, uid))) {
            logLine(__LINE__, "[E] PresetData::recall(recallSafe) - cannot import #%d recallsafe!\n",
                    static_cast<int>(i));
            continue;
        }
        PresetContentsItem item;
        (void)item.importBinary(staging, uid, block.data(), block.dataSize(false), true, ImportAttr(0), true);
    }
    if (HLIB_FAILED(importInfo())) {
        return PDB_E_BADDATA;
    }
    // Walks the contents list, not the container's blocks, so a piece missing from m_contents
    // would not be written. A piece staging cannot supply is skipped, while a failed import ends
    // the recall with the earlier pieces already written.
    for (uint32 i = 0; i < m_contents.itemNum(); ++i) {
        MBDFPDBPSBlock block;
        if (HLIB_FAILED(block.initialize("", m_contents.item(i), m_dataVersion, true, staging, uid))) {
            logLine(__LINE__, "[E] PresetData::recall(recallSafe) - cannot import #%d content!\n",
                    static_cast<int>(i));
            continue;
        }
        PresetContentsItem item;
        if (HLIB_FAILED(item.importBinary(db, uid, block.data(), block.dataSize(false), true, m_importAttr,
                                          noRecallBracket))) {
            return PDB_E_BADDATA;
        }
    }
    return PDB_OK;
}

// ---- files

uint32 PresetData::_save(char const* name) {
    if (name == nullptr) {
        return PDB_E_ARG;
    }
    if (!isPlainFileName(name)) {
        return PDB_E_ARG;
    }
    if (!isValid()) {
        return PDB_E_STATE;
    }
    // A container already cached is written as it is, so changes made to the databases since the
    // last store do not reach the file.
    if (!isCached()) {
        uint32 const r = store(m_info);
        if (HLIB_FAILED(r)) {
            return r;
        }
    }
    std::string const path = FILECACHE::MBDF::makeFullPath(m_directory.c_str(), name);
    if (HLIB_FAILED(m_container.writeAll(path.c_str(), nullptr, nullptr, false))) {
        return PDB_E_WRITEFILE;
    }
    return PDB_OK;
}

uint32 PresetData::saveAs(char const* name) {
    if (name == nullptr || !isPlainFileName(name)) {
        return PDB_E_STATE;
    }
    uint32 const r = _save(name);
    // The name is adopted only once the file is written, so remove keeps pointing at the previous
    // file after a failure.
    if (HLIB_SUCCEEDED(r)) {
        m_fileName = name;
    }
    return r;
}

uint32 PresetData::copyTo(char const* name) {
    return _save(name);
}

uint32 PresetData::makeFileName(std::string& name) {
    return makeUuidFileName(name, "dat");
}

uint32 PresetData::save() {
    if (HLIB_FAILED(makeFileName(m_fileName))) {
        return PDB_E_FAIL;
    }
    return _save(m_fileName.c_str());
}

uint32 PresetData::readContainer(bool withInfo) {
    // A foreign file type or product is told apart from a damaged container by PDB_E_TYPE, and
    // both leave the container empty, so isCached cannot report data that was refused.
    if (!m_container.isSameFileType(kFileType) || !m_container.isSameProductName(m_productName.c_str())) {
        (void)m_container.clear();
        return PDB_E_TYPE;
    }
    if (!m_container.isValid()) {
        (void)m_container.clear();
        return PDB_E_BADDATA;
    }
    uint32 const info = withInfo ? importInfo() : PDB_OK;
    for (FILECACHE::MBDF::iterator it = m_container.begin(); it != m_container.end(); ++it) {
        if (MBDFPDBPSBlock const* block = m_container.blockPtr<MBDFPDBPSBlock>(it)) {
            // With withValues false only the head of the record is read, so m_info merely fills
            // the parameter and receives no values.
            PresetContentsItem item;
            (void)item.importBinary(m_info, UniqId(0), block->data(), block->dataSize(false), false, ImportAttr(0),
                                    true);
            if (item.isValid()) {
                (void)m_contents.addItem(item);
            }
        }
    }
    return HLIB_FAILED(info) ? PDB_E_BADDATA : PDB_OK;
}

uint32 PresetData::load(char const* name) {
    if (name == nullptr || !isPlainFileName(name)) {
        return PDB_E_ARG;
    }
    (void)m_container.clear();
    (void)m_contents.clear();
    std::string const path = FILECACHE::MBDF::makeFullPath(m_directory.c_str(), name);
    if (HLIB_FAILED(m_container.readAll(path.c_str(), true, nullptr, nullptr, 0))) {
        (void)m_container.clear();
        return PDB_E_FAIL;
    }
    uint32 const r = readContainer(true);
    if (HLIB_FAILED(r)) {
        return r;
    }
    m_fileName = name;
    return PDB_OK;
}

uint32 PresetData::remove() {
    if (!isPlainFileName(m_fileName.c_str())) {
        return PDB_E_FAIL;
    }
    std::string const path = FILECACHE::MBDF::makeFullPath(m_directory.c_str(), m_fileName.c_str());
    return HLIB_FAILED(FILECACHE::FileAccessor::remove(path.c_str(), false)) ? PDB_E_FAIL : PDB_OK;
}

// ---- memory images

uint32 PresetData::exportBinarySize() const {
    uint64 const n = m_container.size();
    // Without the check a container of 0x100000005 bytes would be cut to 5 by the cast; 0 marks it
    // as too large.
    return n > 0xFFFFFFFFu ? 0u : static_cast<uint32>(n);
}

uint32 PresetData::exportBinary(void* buffer, uint32 size) const {
    if (buffer == nullptr || m_container.size() > size) {
        return PDB_E_ARG;
    }
    if (!isValid() || !isCached()) {
        return PDB_E_STATE;
    }
    // The filter takes all preset blocks but just the first info block named like m_info; infoSeen
    // turns down further ones.
    bool infoSeen = false;
    std::string const infoName = m_info.name();
    return exportContainerImage(m_container, buffer, size,
                                [&](FILECACHE::MBDF const& c, FILECACHE::MBDF::const_iterator it) {
                                    if (c.blockPtr<MBDFPDBPSBlock>(it) != nullptr) {
                                        return true;
                                    }
                                    if (infoSeen || c.blockPtr<MBDFPDBBlock>(it) == nullptr ||
                                        c.block(it).blockSubTag() != infoName) {
                                        return false;
                                    }
                                    infoSeen = true;
                                    return true;
                                });
}

uint32 PresetData::importBinary(void const* data, uint32 size) {
    if (data == nullptr) {
        return PDB_E_ARG;
    }
    (void)m_contents.clear();
    // Info and preset blocks are appended in the image's order; for other blocks the filter
    // answers false. The result of addBlock goes out through r.
    uint32 const r = importContainerImage(
        m_container, data, size,
        [](FILECACHE::MBDF& to, FILECACHE::MBDF const& image, FILECACHE::MBDF::const_iterator it, uint32& r) {
            if (MBDFPDBBlock const* info = image.blockPtr<MBDFPDBBlock>(it)) {
                r = to.addBlock(FILECACHE::MBDF::BLOCKINDEX_TAIL, *info);
            } else if (MBDFPDBPSBlock const* ps = image.blockPtr<MBDFPDBPSBlock>(it)) {
                r = to.addBlock(FILECACHE::MBDF::BLOCKINDEX_TAIL, *ps);
            } else {
                return false;
            }
            return true;
        });
    if (HLIB_FAILED(r)) {
        return PDB_E_FAIL;
    }
    // The info block stays in the container without touching m_info here; recall imports it.
    return readContainer(false);
}

}  // namespace PDB
