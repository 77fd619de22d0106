/*
 * Captures pieces of live databases into a container of blocks, moves that container to and from
 * files and memory images, and recalls it. initialize comes first, since it builds the private
 * info database that store needs. store fills the container from the live databases; load and
 * importBinary fill it from outside and rebuild the item and link-group lists from its blocks.
 * Saving writes what is cached and calls store only when nothing is, while both recalls insist on
 * a cached container. store puts the info block at index 0, then contents, then link groups.
 */
#include "pdb_SnapshotFile.h"

#include "fcache_FileAccessor.h"
#include "fsw_fileUtil.h"
#include "hlib_cfg.h"
#include "linkgroup_LinkGroupAPI.h"
#include "ossupport_DateTime.h"
#include "pdb_Defs.h"
#include "pdb_LinkGroupContentsItem.h"
#include "pdb_MBDFPDBBlock.h"
#include "pdb_MBDFPDBSSBlock.h"
#include "pdb_MBDFSSLINKGROUPBlock.h"
#include "pdb_ParameterDBCollection.h"

#include <cstring>
#include <new>

namespace PDB {

namespace {

const char kSrc[] = "lib/PDB/pdb_SnapshotFile";
const char kFileType[] = "Snapshot";
const char kInfoDB[] = "SnapshotInfo";
const char kLinkGroupSubTag[] = "LinkGroup";
const char kSaveExtension[] = "pst";
const char kHexChar[] = "0123456789ABCDEF";
constexpr uint8 kInfoImportAttr = ImportAttr::NON_RECALLABLE;
constexpr uint8 kFactor = 255;

// The order is fixed by the InfoAddress positions below. The six time entries must stay together
// from index 7, because store writes the year at 7, the month at 8 and so on up to the second at
// 12.
char const* const kInfoAddressNames[SnapshotData::kInfoAddressNum] = {
    "Info/ProductName",     "Info/ProductSubName",   "Info/DataType",         "Info/Protect",
    "Info/Title",           "Info/Comment",          "Info/OwnerName",        "Info/TimeStamp/Year",
    "Info/TimeStamp/Month", "Info/TimeStamp/Day",    "Info/TimeStamp/Hour",   "Info/TimeStamp/Minute",
    "Info/TimeStamp/Second",
};
enum InfoAddress : uint32 { INFO_PRODUCTNAME = 0, INFO_PROTECT = 3, INFO_YEAR = 7 };

// The format must hold exactly one conversion for an int, since n is its only argument.
void logLine(unsigned line, char const* format, int n) {
    hlib_cfg_devicelog_head(kSrc, line);
    hlib_cfg_devicelog_msg(format, n);
}

// An element of component 0 of an info database, by name: any info database, whatever its
// instance, resolves the name itself.
bool infoBool(IParameterDB const& db, char const* address) {
    UniqId const uid(0);
    return db.getBool(db.getComponentIndex(uid), db.getAddressIndex(uid, address), 0, 0, nullptr, 0, nullptr);
}

uint32 setInfoUInt(IParameterDB& db, char const* address, uint32 value) {
    UniqId const uid(0);
    return db.setUInt32(db.getComponentIndex(uid), db.getAddressIndex(uid, address), 0, 0, value, kFactor);
}

// Builds the name from a fresh uuid, two hex digits a byte with the high half first, so 0x3F
// becomes "3F". The extension is given without its dot. On every failure out is left empty, never
// half built.
uint32 makeFileName(std::string& out, std::string const& extension) {
    out.clear();
    unsigned char uuid[FILE_UUID_SIZE] = {};
    if (HLIB_FAILED(file_getUuid(uuid, sizeof uuid))) {
        return PDB_E_FAIL;
    }
    for (unsigned char b : uuid) {
        out += kHexChar[b >> 4];
        out += kHexChar[b & 0x0F];
    }
    if (!extension.empty()) {
        out += "." + extension;
    }
    if (!FILECACHE::FileAccessor::isFileNameValid(out.c_str())) {
        out.clear();
        return PDB_E_FAIL;
    }
    return PDB_OK;
}

// A tag shorter than the prefix compares as unequal, so no length check is needed.
bool hasTagPrefix(std::string const& tag, char const* prefix) {
    return tag.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

// Keeps a name inside the snapshot directory: it is later joined to m_directory, so both kinds of
// slash and the two dot names are refused before the file layer checks the rest.
bool isPlainFileName(char const* name) {
    if (name == nullptr || *name == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
        return false;
    }
    if (std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr) {
        return false;
    }
    return FILECACHE::FileAccessor::isFileNameValid(name);
}

uint32 makeUuidFileName(std::string& out, std::string const& extension) {
    return makeFileName(out, extension);
}

SnapshotData::SnapshotData() : m_version(0), m_dataVersion(0), m_importAttr(0), m_infoBuilt(false) {
    (void)FILECACHE::MBDFTopBlock::useThisBlock();
    (void)FILECACHE::MBDFEndBlock::useThisBlock();
    (void)MBDFPDBBlock::useThisBlock();
    (void)MBDFPDBSSBlock::useThisBlock();
    (void)MBDFSSLINKGROUPBlock::useThisBlock();
}

SnapshotData::~SnapshotData() {
    (void)clear();
}

// Only a null product name is an error. If the SnapshotInfo database is missing or its private
// copy cannot be made, the result is still PDB_OK but m_infoBuilt stays false; store and
// applySnapshotInfo then answer PDB_E_STATE and isProtected answers false.
uint32 SnapshotData::initialize(char const* productName, unsigned int version, unsigned int dataVersion,
                                SnapshotContentsList const& contents, ImportAttr const& attr, char const* directory,
                                IMutex* lock) {
    if (productName == nullptr) {
        return PDB_E_ARG;
    }
    m_productName = productName;
    m_version = version;
    m_dataVersion = dataVersion;
    m_contents = contents;
    m_importAttr = attr;
    m_directory = directory != nullptr ? directory : "";
    if (!m_directory.empty()) {
        (void)FILECACHE::FileAccessor::makeDir(m_directory.c_str());
    }
    // getPDB returns a reference even for an unknown name, so a missing database shows only
    // through isValid.
    IParameterDB& source = getPDB(kInfoDB);
    if (!source.isValid()) {
        return PDB_OK;
    }
    UniqId const uid(0);
    for (uint32 i = 0; i < kInfoAddressNum; ++i) {
        m_infoAddresses[i] = source.getAddressId(uid, kInfoAddressNames[i]);
        // An index at or past the number of addresses means that the name was not found. That
        // stops in the debugger but does not end the loop.
        if (source.getAddressIndex(uid, kInfoAddressNames[i]) >= source.addressNum(source.getComponentIndex(uid))) {
            hlib_cfg_dbgbrk(kSrc, __LINE__);
        }
    }
    // The private copy takes the source's own name. store and applySnapshotInfo compare names to
    // accept an info database, and infoBlock finds the info block by the same name.
    if (HLIB_FAILED(m_info.initialize(0, source.name().c_str(), lock))) {
        return PDB_OK;
    }
    if (HLIB_FAILED(m_info.addComponent(uid, source.componentInfo(source.getComponentIndex(uid))))) {
        return PDB_OK;
    }
    m_infoBuilt = true;
    {
        // The copy is written and the source read under their locks for the whole loop, so no
        // other writer can change the source halfway. Both are released at the end of this scope,
        // before the size is taken.
        MutexWriteLocker own(m_info);
        MutexReadLocker from(source);
        uint32 const sc = source.getComponentIndex(uid);
        // c counts components of the copy and sc is the component's index in the source, as the
        // two may differ. The address index a serves both, because the copy's component was made
        // from the source's component info.
        for (uint32 c = 0; c < m_info.componentIndexNum(); ++c) {
            for (uint32 a = 0; a < m_info.addressNum(c); ++a) {
                ParameterInfo const& p = m_info.paramInfo(c, a);
                for (uint32 x = 0; x < p.xSize(); ++x) {
                    for (uint32 y = 0; y < p.ySize(); ++y) {
                        // Elements start from the source's defaults, not its current values. A
                        // fresh variant for each element keeps one element's value from reaching
                        // the next.
                        HVariant def;
                        (void)source.getDefault(def, sc, a, x, y);
                        (void)m_info.setVariant(c, a, x, y, def, kFactor);
                    }
                }
            }
        }
        (void)m_info.setString(m_info.getComponentIndex(uid), m_info.getAddressIndex(uid, kInfoAddressNames[0]), 0, 0,
                               m_productName.c_str(), kFactor);
    }
    // The buffer for copySnapshotInfo is allocated once, here. A size of 0 or a failed allocation
    // leaves it empty, which makes copySnapshotInfo return PDB_E_FAIL and does not fail
    // initialize.
    uint32 const size = m_info.exportBinarySize();
    if (size != 0) {
        try {
            m_infoBuffer.assign(size, 0);
        } catch (...) {
            m_infoBuffer.clear();
        }
    }
    return PDB_OK;
}

uint32 SnapshotData::setLinkGroupList(std::vector<unsigned int> const& list) {
    m_linkGroupList = list;
    return PDB_OK;
}

uint32 SnapshotData::clear() {
    m_productName.clear();
    m_version = 0;
    m_dataVersion = 0;
    m_directory.clear();
    (void)m_contents.clear();
    (void)m_container.clear();
    m_infoBuffer.clear();
    for (AddressId& id : m_infoAddresses) {
        (void)id.clear();
    }
    m_linkGroupList.clear();
    (void)m_linkGroupContents.clear();
    // m_info is cleared only if it was fully built, and the flag drops with it, so a second clear,
    // such as the destructor's, skips it.
    if (m_infoBuilt) {
        (void)m_info.clear();
        m_infoBuilt = false;
    }
    return PDB_OK;
}

// Tells whether there is something to capture, not whether anything has been captured; isCached
// answers that.
bool SnapshotData::isValid() const {
    return m_contents.itemNum() != 0 || !m_linkGroupList.empty();
}

bool SnapshotData::isCached() const {
    return m_container.isDataCached();
}

// Drops the blocks but keeps the item and link-group lists, so the next save captures the same
// pieces afresh through store.
uint32 SnapshotData::unCache() {
    return m_container.clear();
}

bool SnapshotData::isProtected() const {
    return m_infoBuilt && infoBool(m_info, kInfoAddressNames[INFO_PROTECT]);
}

// Returns a copy, so the stored list stays as it was. m_linkGroupContents is filled when a
// container is read, so after a plain initialize and store the result equals m_contents.
SnapshotContentsList SnapshotData::contentsListWithLinkGroup() const {
    SnapshotContentsList out = m_contents;
    for (uint32 i = 0; i < m_linkGroupContents.itemNum(); ++i) {
        (void)out.addItem(m_linkGroupContents.item(i));
    }
    return out;
}

// An unknown name yields the collection's entry at kMaxSlots, so callers always get a reference
// and must test it with isValid.
IParameterDB& SnapshotData::getPDB(std::string const& name) {
    IParameterDB* db = findPDB(name, gPDBCollection);
    return db != nullptr ? *db : gPDBCollection[ParameterDBCollection::kMaxSlots];
}

IParameterDB const& SnapshotData::getPDB(std::string const& name) const {
    IParameterDB const* db = findPDB(name, gPDBCollection);
    return db != nullptr ? *db : gPDBCollection[ParameterDBCollection::kMaxSlots];
}

// ---- capturing and editing

bool SnapshotData::itemPresent(SnapshotContentsItem const& item) {
    // The checks run from coarse to fine (database, component, address, position) and stop with
    // true as soon as the item's kind asks for nothing finer.
    IParameterDB const* db = findPDB(item.pdbName(), gPDBCollection);
    if (db == nullptr) {
        return false;
    }
    // Kinds above 3 are valid items but name nothing to capture, so store skips them.
    if (item.kind() > SnapshotContentsItem::KIND_PARAMETER) {
        return false;
    }
    if (item.kind() == SnapshotContentsItem::KIND_PARAMETERDB) {
        return true;
    }
    // The component and address indices found below are used under this one lock, so they cannot
    // go stale between lookup and use.
    MutexReadLocker lock(*db);
    uint32 const c = db->getComponentIndex(item.uniqId());
    if (!db->_getComponent(c).isValid()) {
        return false;
    }
    if (item.kind() == SnapshotContentsItem::KIND_COMPONENT) {
        return true;
    }
    ParameterInfo const& info = db->paramInfo(c, db->getAddressIndex(item.uniqId(), item.address().c_str()));
    if (!info.isValid()) {
        return false;
    }
    if (item.kind() == SnapshotContentsItem::KIND_PARAMETER_ARRAY) {
        return true;
    }
    // With a size of 4, positions 0 to 3 pass, and so does kAllPositions, which no plain range
    // test would let through.
    auto inside = [](uint32 v, uint32 size) { return v == SnapshotContentsItem::kAllPositions || v < size; };
    return inside(item.x(), info.xSize()) && inside(item.y(), info.ySize());
}

bool SnapshotData::linkGroupPresent(uint32 g) {
    KRV::LinkGroupAPI& api = KRV::LinkGroupAPI::getInstance();
    if (!api.isValid()) {
        return false;
    }
    // The group number g is the position along x in the link-group arrays, with y fixed at 0. Both
    // the flag and the type are read under one lock, so they belong to the same state.
    IParameterDB const& db = gPDBCollection[KRV::LinkGroupAPI::kComponentDBInstance];
    MutexReadLocker lock(db);
    if (!db.getBool(api.addressRef(KRV::LINKGROUP_VALID), g, 0, nullptr, 0, nullptr)) {
        return false;
    }
    HVariant type;
    (void)db.getVariant(type, api.addressRef(KRV::LINKGROUP_TYPE), g, 0, nullptr, 0);
    return KRV::LinkGroupAPI::typeCode(type.toStdString()) != KRV::LinkGroupAPI::TYPE_OTHER;
}

void SnapshotData::dropContainer() {
    (void)m_container.clear();
}

// Captures everything anew. The contents must not be empty and info must carry the name of the
// private info database. The old container is dropped only after these checks and the protection
// check, so a refused store leaves the cached snapshot as it was.
uint32 SnapshotData::store(IParameterDB const& info) {
    if (!isValid()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_STATE;
    }
    if (!info.isValid() || !m_infoBuilt || info.name() != m_info.name()) {
        return PDB_E_STATE;
    }
    // Refused only when the stored and the incoming info are both protected, so an info that
    // clears the flag gets through. update passes m_info itself and is therefore refused whenever
    // the snapshot is protected.
    if (infoBool(m_info, kInfoAddressNames[INFO_PROTECT]) && infoBool(info, kInfoAddressNames[INFO_PROTECT])) {
        return PDB_E_PROTECTED;
    }
    // update and _save pass m_info itself, for which there is nothing to copy.
    if (&info != &m_info) {
        (void)copySnapshotInfo(info);
    }
    unsigned int now[6] = {};
    (void)OSSUPPORT::GetUTCDateTime(&now[0], &now[1], &now[2], nullptr, &now[3], &now[4], &now[5]);
    // The array order follows the name table: now[0] goes to index 7, the year, and now[3] to
    // index 10, the hour. The stamp is in UTC and must be set before the info block is made from
    // m_info below.
    for (uint32 i = 0; i < 6; ++i) {
        (void)setInfoUInt(m_info, kInfoAddressNames[INFO_YEAR + i], now[i]);
    }

    (void)m_container.clear();
    // Each capture gets its own uuid, even when the contents are unchanged.
    unsigned char uuid[FILE_UUID_SIZE] = {};
    uint32 status = file_getUuid(uuid, sizeof uuid);
    status |= m_container.initialize(kFileType, m_productName.c_str(), m_version, uuid, sizeof uuid);
    if (HLIB_FAILED(status)) {
        dropContainer();
        return status;
    }
    // Every block is made in full or the store fails: a container missing what exists must never
    // be cached, saved or recalled as if complete.
    {
        MBDFPDBBlock block;
        uint32 r = block.initialize(m_info.name().c_str(), m_info, m_dataVersion);
        if (HLIB_SUCCEEDED(r)) {
            r = m_container.addBlock(0, block);
        }
        if (HLIB_FAILED(r)) {
            hlib_cfg_devicelog_head(kSrc, __LINE__);
            hlib_cfg_devicelog_msg("[E] SnapshotData::store - cannot add ssinfo block!\n");
            dropContainer();
            return r;
        }
    }
    // Counts only blocks really added, after the info block at 0. With three items of which the
    // second is absent, the first gets index 1 and the third index 2, so no gap is left. Link
    // groups continue the same count.
    uint32 next = 1;
    for (uint32 i = 0; i < m_contents.itemNum(); ++i) {
        SnapshotContentsItem const& item = m_contents.item(i);
        // The system's own lists may name components that have since been removed.
        if (!itemPresent(item)) {
            logLine(__LINE__, "[E] SnapshotData::store - cannot add #%d block!\n", static_cast<int>(i));
            continue;
        }
        MBDFPDBSSBlock block;
        uint32 r = block.initialize("", item, m_dataVersion, true);
        if (HLIB_SUCCEEDED(r)) {
            r = m_container.addBlock(next++, block);
        }
        if (HLIB_FAILED(r)) {
            logLine(__LINE__, "[E] SnapshotData::store - cannot add #%d block!\n", static_cast<int>(i));
            dropContainer();
            return r;
        }
    }
    for (uint32 j = 0; j < m_linkGroupList.size(); ++j) {
        // A group that is missing or of type TYPE_OTHER is logged and skipped like an absent item;
        // a group that is present but cannot be stored fails the whole store below.
        if (!linkGroupPresent(m_linkGroupList[j])) {
            logLine(__LINE__, "[E] SnapshotData::store - cannot add linkgroup #%d block!\n", static_cast<int>(j));
            continue;
        }
        MBDFSSLINKGROUPBlock block;
        uint32 r = block.initialize(kLinkGroupSubTag, m_linkGroupList[j], m_dataVersion);
        if (HLIB_SUCCEEDED(r)) {
            r = m_container.addBlock(next++, block);
        }
        if (HLIB_FAILED(r)) {
            logLine(__LINE__, "[E] SnapshotData::store - cannot add linkgroup #%d block!\n", static_cast<int>(j));
            dropContainer();
            return r;
        }
    }
    return PDB_OK;
}

// Captures the same lists again from the live databases, with a new time stamp and uuid.
uint32 SnapshotData::update() {
    return store(m_info);
}

// Moves the info through its binary image, using the buffer made by initialize. The buffer is not
// grown here, so an info that needs more room than it has is refused before m_info is touched.
uint32 SnapshotData::copySnapshotInfo(IParameterDB const& info) {
    uint32 const need = info.exportBinarySize();
    if (m_infoBuffer.empty() || m_infoBuffer.size() < need) {
        return PDB_E_FAIL;
    }
    uint32 r = info.exportBinary(m_infoBuffer.data(), static_cast<uint32>(m_infoBuffer.size()), info.componentVersion(0));
    if (HLIB_FAILED(r)) {
        return r;
    }
    r = m_info.importBinary(m_infoBuffer.data(), static_cast<uint32>(m_infoBuffer.size()), ImportAttr(kInfoImportAttr),
                            kFactor);
    return HLIB_FAILED(r) ? r : PDB_OK;
}

// Returns end() when the container has no info block, so the result must be compared before use.
FILECACHE::MBDF::iterator SnapshotData::infoBlock() {
    return m_container.find<MBDFPDBBlock>(m_container.begin(), m_info.name().c_str());
}

// Gives a changed container a new identity by setting up its top block again with the same type,
// product and version. If no uuid can be had, the old top block stays.
uint32 SnapshotData::renewUuid() {
    unsigned char uuid[FILE_UUID_SIZE] = {};
    uint32 const r = file_getUuid(uuid, sizeof uuid);
    if (HLIB_FAILED(r)) {
        return r;
    }
    return m_container.topBlock().initialize(kFileType, m_productName.c_str(), m_version, uuid, sizeof uuid);
}

// Replaces the info alone: captured values are not read again and no new time stamp is set.
// Without a cached container only m_info changes, and the next store writes it out.
uint32 SnapshotData::applySnapshotInfo(IParameterDB const& info) {
    if (!info.isValid() || !m_infoBuilt || info.name() != m_info.name()) {
        return PDB_E_STATE;
    }
    if (&info != &m_info) {
        (void)copySnapshotInfo(info);
    }
    if (!isCached()) {
        return PDB_OK;
    }
    // The new block exists before the old one goes: a failure leaves the stored snapshot whole.
    MBDFPDBBlock block;
    uint32 r = block.initialize(m_info.name().c_str(), m_info, m_dataVersion);
    if (HLIB_FAILED(r)) {
        hlib_cfg_devicelog_head(kSrc, __LINE__);
        hlib_cfg_devicelog_msg("[E] SnapshotData::applySnapshotInfo - cannot add ssinfo block!\n");
        return r;
    }
    // Counts the blocks in front of the old one, so the new block takes its place; an info block
    // at the head gives 0, and so does a missing one. The iterator is used again after the
    // insertion, so addBlock must leave it usable.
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

// Drops the blocks of pieces that the new lists no longer name. It captures nothing: an entry that
// is new in the lists has no block until the next store. Without a cached container it fails and
// leaves the lists as they were.
uint32 SnapshotData::clean(SnapshotContentsList const& contents, std::vector<unsigned int> const& linkGroups,
                           bool* changed) {
    if (changed != nullptr) {
        *changed = false;
    }
    if (!isCached()) {
        return PDB_E_FAIL;
    }
    bool dropped = false;
    for (uint32 i = 0; i < m_contents.itemNum(); ++i) {
        SnapshotContentsItem const& old = m_contents.item(i);
        bool kept = false;
        for (uint32 n = 0; n < contents.itemNum() && !kept; ++n) {
            kept = contents.item(n) == old;
        }
        if (kept) {
            continue;
        }
        // Each stored record is read back without its values and compared whole with the old
        // entry. One block goes for each dropped entry, and the loop must stop there because the
        // iterator's block no longer exists.
        for (FILECACHE::MBDF::iterator it = m_container.begin(); it != m_container.end(); ++it) {
            MBDFPDBSSBlock const* block = m_container.blockPtr<MBDFPDBSSBlock>(it);
            if (block == nullptr) {
                continue;
            }
            SnapshotContentsItem item;
            (void)item.importBinary(block->data(), block->dataSize(false), false, ImportAttr(0));
            if (item == old) {
                (void)m_container.removeBlock(it);
                dropped = true;
                break;
            }
        }
    }
    // Replaced only after the loop, which needs the old list to know what was dropped. The
    // link-group list below follows the same order.
    m_contents = contents;
    for (unsigned int g : m_linkGroupList) {
        bool kept = false;
        for (unsigned int n : linkGroups) {
            kept = kept || n == g;
        }
        if (kept) {
            continue;
        }
        for (FILECACHE::MBDF::iterator it = m_container.begin(); it != m_container.end(); ++it) {
            MBDFSSLINKGROUPBlock const* block = m_container.blockPtr<MBDFSSLINKGROUPBlock>(it);
            uint32 index = 0;
            // exportIndex is tried only on a link-group block, and its index counts only when the
            // call succeeded; otherwise the initial 0 could be taken for group 0.
            if (block != nullptr && HLIB_SUCCEEDED(block->exportIndex(kLinkGroupSubTag, &index)) && index == g) {
                (void)m_container.removeBlock(it);
                dropped = true;
                break;
            }
        }
    }
    m_linkGroupList = linkGroups;
    // The uuid changes only when a block was removed, so a clean that drops nothing leaves the
    // container as it was.
    if (dropped) {
        (void)renewUuid();
    }
    if (changed != nullptr) {
        *changed = dropped;
    }
    return PDB_OK;
}

// ---- recalling

uint32 SnapshotData::importInfo() {
    // A container without an info block is accepted, and m_info then keeps its present values.
    FILECACHE::MBDF::iterator const it = infoBlock();
    if (it == m_container.end()) {
        return PDB_OK;
    }
    MBDFPDBBlock const* block = m_container.blockPtr<MBDFPDBBlock>(it);
    return m_info.importBinary(block->data(), block->dataSize(false), ImportAttr(kInfoImportAttr), kFactor);
}

// Writes the stored values straight into the live databases, the info first and then block by
// block in container order. For a recall that spares chosen parameters, see the overload below.
uint32 SnapshotData::recall() {
    if (!isCached()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_STATE;
    }
    uint32 status = importInfo();
    for (FILECACHE::MBDF::iterator it = m_container.begin(); it != m_container.end(); ++it) {
        if (MBDFPDBSSBlock const* block = m_container.blockPtr<MBDFPDBSSBlock>(it)) {
            SnapshotContentsItem item;
            // The codes are or-ed together and the loop goes on, so one bad block does not keep
            // the later ones from being recalled. The mixed value means nothing by itself and is
            // turned into PDB_E_BADDATA at the end.
            status |= item.importBinary(block->data(), block->dataSize(false), true, m_importAttr);
        } else if (MBDFSSLINKGROUPBlock const* lg = m_container.blockPtr<MBDFSSLINKGROUPBlock>(it)) {
            status |= LinkGroupContentsItem().importBinary(lg->data(), lg->dataSize(false), m_importAttr);
        }
    }
    return HLIB_FAILED(status) ? PDB_E_BADDATA : PDB_OK;
}

// Recalls while the items in recallSafe keep their live values. The stored values go into a
// scratch collection, the live values of the safe items are laid over them, and the merged
// contents are copied to the live databases. A parameter stored as 10 and now at 25 becomes 10 and
// then 25 in scratch, so it stays 25. Link-group blocks are passed over here.
uint32 SnapshotData::recall(SnapshotContentsList const& recallSafe) {
    if (!isCached()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_STATE;
    }
    ParameterDBCollection scratch(gPDBCollection);
    for (FILECACHE::MBDF::iterator it = m_container.begin(); it != m_container.end(); ++it) {
        if (MBDFPDBSSBlock const* block = m_container.blockPtr<MBDFPDBSSBlock>(it)) {
            SnapshotContentsItem item;
            // An unreadable record ends the recall here, before the pass that writes to
            // gPDBCollection.
            if (HLIB_FAILED(item.importBinary(block->data(), block->dataSize(false), true, ImportAttr(0), scratch))) {
                return PDB_E_BADDATA;
            }
        }
    }
    // Must come after the stored records, or those would overwrite the safe values. An item that
    // cannot be exported is logged and skipped, and the snapshot's value then stands for it.
    for (uint32 i = 0; i < recallSafe.itemNum(); ++i) {
        MBDFPDBSSBlock block;
        if (HLIB_FAILED(block.initialize("", recallSafe.item(i), m_dataVersion, true, gPDBCollection))) {
            logLine(__LINE__, "[E] SnapshotData::recall(recallSafe) - cannot import #%d recallsafe!\n",
                    static_cast<int>(i));
            continue;
        }
        SnapshotContentsItem item;
        (void)item.importBinary(block.data(), block.dataSize(false), true, ImportAttr(0), scratch);
    }
    if (HLIB_FAILED(importInfo())) {
        return PDB_E_BADDATA;
    }
    // This pass runs over the contents list, not the blocks, since the merged values exist only in
    // scratch. Only here is m_importAttr used; the scratch passes use 0. A failed import stops at
    // once, with the earlier items already written.
    for (uint32 i = 0; i < m_contents.itemNum(); ++i) {
        MBDFPDBSSBlock block;
        if (HLIB_FAILED(block.initialize("", m_contents.item(i), m_dataVersion, true, scratch))) {
            logLine(__LINE__, "[E] SnapshotData::recall(recallSafe) - cannot import #%d content!\n",
                    static_cast<int>(i));
            continue;
        }
        SnapshotContentsItem item;
        if (HLIB_FAILED(item.importBinary(block.data(), block.dataSize(false), true, m_importAttr, gPDBCollection))) {
            return PDB_E_BADDATA;
        }
    }
    return PDB_OK;
}

// ---- files

uint32 SnapshotData::readContainer(bool withInfo) {
    // Type and product are compared before validity, so a container of another kind gives
    // PDB_E_TYPE and a damaged one of the right kind PDB_E_BADDATA. Either way nothing stays
    // cached.
    if (!m_container.isSameFileType(kFileType) || !m_container.isSameProductName(m_productName.c_str())) {
        dropContainer();
        return PDB_E_TYPE;
    }
    if (!m_container.isValid()) {
        dropContainer();
        return PDB_E_BADDATA;
    }
    uint32 status = withInfo ? importInfo() : PDB_OK;
    // Only appends to the lists, so the caller must have emptied them, as load and importBinary
    // do. The records are read without values: no live database is changed until recall.
    for (FILECACHE::MBDF::iterator it = m_container.begin(); it != m_container.end(); ++it) {
        if (MBDFPDBSSBlock const* block = m_container.blockPtr<MBDFPDBSSBlock>(it)) {
            SnapshotContentsItem item;
            (void)item.importBinary(block->data(), block->dataSize(false), false, ImportAttr(0));
            if (item.isValid()) {
                (void)m_contents.addItem(item);
            }
        } else if (MBDFSSLINKGROUPBlock const* lg = m_container.blockPtr<MBDFSSLINKGROUPBlock>(it)) {
            uint32 g = 0;
            if (HLIB_SUCCEEDED(lg->exportIndex(kLinkGroupSubTag, &g))) {
                m_linkGroupList.push_back(g);
                (void)lg->exportContentsList(kLinkGroupSubTag, m_linkGroupContents);
            }
        }
    }
    return HLIB_FAILED(status) ? PDB_E_BADDATA : PDB_OK;
}

// A bad name is refused with the current snapshot intact. Past that point the old blocks and lists
// are gone even if the read fails, but m_fileName changes only on success.
uint32 SnapshotData::load(char const* fileName) {
    if (!isPlainFileName(fileName)) {
        return PDB_E_ARG;
    }
    (void)m_container.clear();
    (void)m_contents.clear();
    m_linkGroupList.clear();
    (void)m_linkGroupContents.clear();
    std::string const path = FILECACHE::MBDF::makeFullPath(m_directory.c_str(), fileName);
    if (HLIB_FAILED(m_container.readAll(path.c_str(), true, nullptr, nullptr, 0))) {
        dropContainer();
        return PDB_E_FAIL;
    }
    uint32 const r = readContainer(true);
    if (HLIB_FAILED(r)) {
        return r;
    }
    m_fileName = fileName;
    return PDB_OK;
}

// Adopts the new name only after a successful write, so remove then deletes this file. copyTo
// writes in the same way but leaves m_fileName alone.
uint32 SnapshotData::saveAs(char const* fileName) {
    if (!isPlainFileName(fileName)) {
        return PDB_E_STATE;
    }
    uint32 const r = _save(fileName);
    if (HLIB_SUCCEEDED(r)) {
        m_fileName = fileName;
    }
    return r;
}

uint32 SnapshotData::copyTo(char const* fileName) {
    return _save(fileName);
}

// Takes a new uuid name at each call instead of writing over the previous file. If no name can be
// made, m_fileName is emptied, and remove then refuses to act.
uint32 SnapshotData::save() {
    std::string name;
    if (HLIB_FAILED(makeFileName(name, kSaveExtension))) {
        m_fileName.clear();
        return PDB_E_FAIL;
    }
    m_fileName = name;
    return _save(m_fileName.c_str());
}

uint32 SnapshotData::_save(char const* fileName) {
    if (!isPlainFileName(fileName)) {
        return PDB_E_ARG;
    }
    if (!isValid()) {
        return PDB_E_STATE;
    }
    // A cached container is written as it is, so changes in the live databases since the last
    // store are not included. Any failure of store, a refusal for protection too, is reported as
    // PDB_E_WRITEFILE.
    if (!isCached() && HLIB_FAILED(store(m_info))) {
        return PDB_E_WRITEFILE;
    }
    std::string const path = FILECACHE::MBDF::makeFullPath(m_directory.c_str(), fileName);
    if (HLIB_FAILED(m_container.writeAll(path.c_str(), nullptr, nullptr, false))) {
        return PDB_E_WRITEFILE;
    }
    return PDB_OK;
}

// Deletes the file of the last load, save or saveAs and leaves the snapshot in memory untouched.
// The name is checked again because it is empty until one of those has set it.
uint32 SnapshotData::remove() const {
    if (!isPlainFileName(m_fileName.c_str())) {
        return PDB_E_FAIL;
    }
    std::string const path = FILECACHE::MBDF::makeFullPath(m_directory.c_str(), m_fileName.c_str());
    return HLIB_FAILED(FILECACHE::FileAccessor::remove(path.c_str(), false)) ? PDB_E_FAIL : PDB_OK;
}

// ---- memory images

uint32 SnapshotData::exportBinarySize() const {
    // A container too large for 32 bits is reported as 0 and not as a truncated size.
    uint64 const n = m_container.size();
    return n > 0xFFFFFFFFu ? 0u : static_cast<uint32>(n);
}

uint32 SnapshotData::exportBinary(void* buffer, unsigned int size) const {
    if (buffer == nullptr || m_container.size() > size) {
        return PDB_E_ARG;
    }
    if (!isValid() || !isCached()) {
        return PDB_E_STATE;
    }
    uint8* out = static_cast<uint8*>(buffer);
    uint64 pos = 0;
    // Appends one block as header, option and data. pos grows only by lengths that passed the
    // test, so it never exceeds size and the subtraction cannot wrap.
    auto put = [&](FILECACHE::MBDFAbstractBlock const& b) {
        uint64 const length = b.size();
        if (!b.isValid() || length > size - pos) {
            return false;
        }
        unsigned const option = b.optionSize(false);
        unsigned const data = b.dataSize(false);
        std::memcpy(out + pos, b.fixedHeader().bytes, FILECACHE::MBDFAbstractBlock::HEADER_SIZE);
        if (option != 0) {
            std::memcpy(out + pos + FILECACHE::MBDFAbstractBlock::HEADER_SIZE, b.option(), option);
        }
        if (data != 0) {
            // The data starts after optionSize(true), not after the option bytes just copied. If
            // an option of 5 bytes took up 8 in the image, 5 would be copied and the data would
            // start 8 bytes past the header.
            std::memcpy(out + pos + FILECACHE::MBDFAbstractBlock::HEADER_SIZE + b.optionSize(true), b.data(), data);
        }
        pos += length;
        return true;
    };
    if (!put(m_container.topBlock())) {
        return PDB_E_FAIL;
    }
    for (FILECACHE::MBDF::const_iterator it = m_container.begin(); it != m_container.end(); ++it) {
        // Blocks of other classes are left out, so the image can be shorter than exportBinarySize
        // says. The top block must be first and the end block last, since importBinary rejects an
        // image without an end.
        bool const wanted = m_container.blockPtr<MBDFPDBBlock>(it) != nullptr ||
                            m_container.blockPtr<MBDFPDBSSBlock>(it) != nullptr ||
                            m_container.blockPtr<MBDFSSLINKGROUPBlock>(it) != nullptr;
        if (wanted && !put(m_container.block(it))) {
            return PDB_E_FAIL;
        }
    }
    return put(m_container.endBlock()) ? PDB_OK : PDB_E_FAIL;
}

// Parses the bytes into a temporary container and moves its blocks into m_container one by one.
// The cached snapshot and its lists are cleared before parsing, so a bad image leaves nothing
// cached.
uint32 SnapshotData::importBinary(void const* data, unsigned int size) {
    if (data == nullptr) {
        return PDB_E_ARG;
    }
    (void)m_container.clear();
    (void)m_contents.clear();
    m_linkGroupList.clear();
    (void)m_linkGroupContents.clear();
    // Every block made through the factory of its tag, as a file read makes it: only then is it
    // found again as an info, contents or link-group block.
    FILECACHE::MBDF image;
    if (HLIB_FAILED(image.readBynaryData(static_cast<unsigned char const*>(data), size))) {
        return PDB_E_FAIL;
    }
    unsigned char const* bytes = static_cast<unsigned char const*>(data);
    // Offset of the current block in the raw bytes. The top and end blocks are read again from
    // there, because m_container keeps them apart from its other blocks. If the first block took
    // 64 bytes, the next would be read from offset 64.
    uint64 pos = 0;
    bool ended = false;
    bool topSeen = false;
    for (FILECACHE::MBDF::const_iterator it = image.begin(); it != image.end() && !ended; ++it) {
        FILECACHE::MBDFAbstractBlock const& b = image.block(it);
        std::string const tag = b.blockTag();
        uint32 r = PDB_OK;
        unsigned used = 0;
        // Only the first block with this tag prefix fills the top block; a later one is handled by
        // the branches below.
        if (hasTagPrefix(tag, FILECACHE::MBDFTopBlock::TAG) && !topSeen) {
            r = m_container.topBlock().importData(bytes + pos, static_cast<unsigned>(size - pos), used);
            topSeen = true;
        } else if (tag == FILECACHE::MBDFEndBlock::TAG) {
            r = m_container.endBlock().importData(bytes + pos, static_cast<unsigned>(size - pos), used);
            // Ends the loop, so blocks after the end block are ignored.
            ended = true;
        } else if (MBDFPDBBlock const* info = image.blockPtr<MBDFPDBBlock>(it)) {
            // Adding through the typed pointer hands addBlock the block's own class, which the
            // blockPtr lookups in recall and readContainer depend on. Appending at the tail keeps
            // the order of the image.
            r = m_container.addBlock(FILECACHE::MBDF::BLOCKINDEX_TAIL, *info);
        } else if (MBDFPDBSSBlock const* ss = image.blockPtr<MBDFPDBSSBlock>(it)) {
            r = m_container.addBlock(FILECACHE::MBDF::BLOCKINDEX_TAIL, *ss);
        } else if (MBDFSSLINKGROUPBlock const* lg = image.blockPtr<MBDFSSLINKGROUPBlock>(it)) {
            r = m_container.addBlock(FILECACHE::MBDF::BLOCKINDEX_TAIL, *lg);
        } else {
            r = m_container.addBlock(FILECACHE::MBDF::BLOCKINDEX_TAIL, b);
        }
        if (HLIB_FAILED(r)) {
            dropContainer();
            return PDB_E_FAIL;
        }
        pos += b.size();
    }
    // An image that runs out before its end block is treated as cut short, even if every block so
    // far was good.
    if (!ended) {
        dropContainer();
        return PDB_E_FAIL;
    }
    // Passing false leaves m_info as it is; the image's info reaches it only when recall runs
    // importInfo.
    return readContainer(false);
}

}  // namespace PDB
