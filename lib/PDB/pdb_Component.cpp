/*
 * Holds the values of one component, one record per address, and tracks for each subscriber which
 * elements changed. A write in an array comes back through onNeedToSetDirty, which marks the
 * element in the subscriber's live flags; captureDirtyFlag swaps live and captured flags, and
 * checkNextDirty then takes the captured marks out singly while new writes gather on the other
 * side. m_dirtyRecords sums up those flags per record and must be kept in step with them.
 * initialize builds the records, and resizeDirtyFlag must follow before a subscriber can be
 * marked.
 */
#include "pdb_Component.h"

#include "hlib_cfg.h"
#include "pdb_Defs.h"
#include "pdb_IParameterDB.h"
#include "pdb_ParameterArrayNULL.h"

#include <new>
#include <utility>

namespace PDB {

namespace {

const char kSrc[] = "lib/PDB/pdb_Component";

uint32 minOf(uint32 a, uint32 b) {
    return a < b ? a : b;
}

// The flag position of (x, y) in an address of Y columns; false when it lies beyond count.
bool flagPosition(uint32 x, uint32 y, uint32 Y, uint32 count, uint32& pos) {
    // The product is taken in 64 bits: x = 0x10000 with 0x10000 columns would wrap to 0 in 32 bits
    // and pass for the first flag.
    uint64 const p = uint64(x) * Y + y;
    if (p >= count) {
        return false;
    }
    pos = static_cast<uint32>(p);
    return true;
}

}  // namespace

// ---- DirtyFlagSet

Component::DirtyFlagSet& Component::DirtyFlagSet::getNULLObject() {
    static DirtyFlagSet* const instance = new DirtyFlagSet();
    return *instance;
}

uint32 Component::DirtyFlagSet::initialize(uint32 n) {
    if (n == 0) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_FAIL;
    }
    bool const ok0 = !HLIB_FAILED(m_flags[0].initialize(n));
    bool const ok1 = !HLIB_FAILED(m_flags[1].initialize(n));
    return ok0 && ok1 ? PDB_OK : PDB_E_FAIL;
}

// ---- ParameterRecord

Component::ParameterRecord& Component::ParameterRecord::getNULLObject() {
    static ParameterRecord* const instance = new ParameterRecord();
    return *instance;
}

Component::ParameterRecord::ParameterRecord() : m_generation(-1), m_array(nullptr) {}

Component::ParameterRecord::~ParameterRecord() {
    clear();
}

IParameterArray& Component::ParameterRecord::nullArray() {
    return ParameterArrayNULL::getNullObject();
}

void Component::ParameterRecord::freeDirtyFlagSets(uint32 from) {
    for (uint32 s = from; s < m_dirty.size(); ++s) {
        delete m_dirty[s];
    }
    // The test keeps resize from growing the list: with two sets and from = 4 it would append two
    // null pointers.
    if (from < m_dirty.size()) {
        m_dirty.resize(from);
    }
}

uint32 Component::ParameterRecord::clear() {
    freeDirtyFlagSets(0);
    delete m_array;
    m_array = nullptr;
    m_generation = -1;
    (void)m_importSafe.finalize();
    (void)m_addressId.clear();
    return PDB_OK;
}

uint32 Component::ParameterRecord::initialize(IParameterDB& db, uint32 componentIndex, uint32 addressIndex,
                                              ParameterInfo const& info, IParameterArrayCallback* callback,
                                              ParameterStrategy const* strategy, HLIB::HeapId heap) {
    // The new array is built aside, so a failed allocation or initialisation leaves the record
    // with its old array, flags and generation.
    ParameterArray* fresh = new (std::nothrow) ParameterArray();
    if (fresh == nullptr) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_NOMEM;
    }
    uint32 const r = fresh->initialize(db, componentIndex, addressIndex, info, callback, strategy, heap);
    if (HLIB_FAILED(r)) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        delete fresh;
        return r;
    }
    // A replaced array hands its image entry on.
    detail::ImageSlot* const slot = m_array != nullptr ? m_array->imageSlot() : nullptr;
    delete m_array;
    m_array = fresh;
    if (slot != nullptr) {
        m_array->attachImageSlot(slot);
    }
    // Starts at -1, so the first array gets generation 0; AddressId::isCached needs a generation
    // that is not negative. A replacement raises it by one.
    ++m_generation;
    ParameterInfo const& own = m_array->paramInfo();
    (void)m_addressId.set(db.name().c_str(), db.uniqId(componentIndex), own.name().c_str());
    (void)m_addressId.updateCache(db.instanceId(), componentIndex, m_generation, addressIndex);
    freeDirtyFlagSets(0);
    return m_importSafe.initialize(own.totalNum());
}

uint32 Component::ParameterRecord::resizeComponent(uint32 numX, uint32 numY, bool keep, uint8 factor) {
    if (m_array == nullptr) {
        return PDB_E_NULLOBJECT;
    }
    uint32 const oldX = m_array->paramInfo().xSize();
    uint32 const oldY = m_array->paramInfo().ySize();
    FlagArray const oldSafe(m_importSafe);
    uint32 const r = m_array->resize(numX, numY, keep, factor);
    if (HLIB_FAILED(r)) {
        return r;
    }
    uint32 const count = m_array->paramInfo().totalNum();
    (void)m_importSafe.resize(count);
    if (keep && numX != 0 && numY != 0 && oldSafe.hasFlag()) {
        // Carried by element: an address whose sizes follow a pattern need not be numX by numY.
        uint32 const nx = minOf(oldX, m_array->paramInfo().xSize());
        uint32 const ny = minOf(oldY, m_array->paramInfo().ySize());
        for (uint32 x = 0; x < nx; ++x) {
            for (uint32 y = 0; y < ny; ++y) {
                // x * oldY + y is the position in the old layout: in a 2 by 3 array flag 5 is
                // element (1, 2), which is then set at the place the new layout gives that
                // element.
                if (oldSafe.getFlag(x * oldY + y)) {
                    (void)m_importSafe.setFlag(m_array->XYToPos(x, y));
                }
            }
        }
    }
    for (DirtyFlagSet* set : m_dirty) {
        // Pending marks of the old layout name other elements now.
        if (HLIB_FAILED(set->initialize(count))) {
            hlib_cfg_dbgbrk(kSrc, __LINE__);
        }
    }
    return PDB_OK;
}

void Component::ParameterRecord::attachImageSlot(detail::ImageSlot* slot) {
    if (m_array != nullptr) {
        m_array->attachImageSlot(slot);
    }
}

uint32 Component::ParameterRecord::resizeDirtyFlag(uint32 n) {
    freeDirtyFlagSets(n);
    uint32 const count = array().paramInfo().totalNum();
    while (m_dirty.size() < n) {
        DirtyFlagSet* set = new (std::nothrow) DirtyFlagSet();
        if (set == nullptr) {
            hlib_cfg_dbgbrk(kSrc, __LINE__);
            return PDB_E_NOMEM;
        }
        // DirtyFlagSet::initialize refuses zero flags, so an array without elements is turned down
        // here as well. The set is deleted by hand since it is not in m_dirty yet; sets added
        // before it stay.
        if (count == 0 || HLIB_FAILED(set->initialize(count))) {
            hlib_cfg_dbgbrk(kSrc, __LINE__);
            delete set;
            return PDB_E_NOMEM;
        }
        m_dirty.push_back(set);
    }
    return PDB_OK;
}

// ---- Component

Component::Component() : m_callback(nullptr) {}

Component::~Component() {
    (void)clear();
}

void Component::freeRecords() {
    for (ParameterRecord* record : m_records) {
        delete record;
    }
    m_records.clear();
    m_slots.clear();
    m_dirtyRecords.clear();
}

void Component::rebuildDirtySummary() {
    uint32 const words = recordWords();
    // Two rows of words per subscriber, one for each flag array: 70 records need 2 words per row,
    // so 3 subscribers take 12 words and the row of subscriber 1, array 1 starts at word (1 * 2 +
    // 1) * 2 = 6.
    m_dirtyRecords.assign(m_selectors.size() * 2 * words, 0);
    for (uint32 s = 0; s < m_selectors.size(); ++s) {
        for (uint32 k = 0; k < 2; ++k) {
            uint64* const marked = dirtyRecords(s, k);
            for (uint32 a = 0; a < m_records.size(); ++a) {
                DirtyFlagSet const* set = m_records[a]->dirtyFlagSet(s);
                if (set != nullptr && set->flags(k).hasFlag()) {
                    marked[a / 64] |= uint64(1) << (a % 64);
                }
            }
        }
    }
}

uint32 Component::nextMarkedRecord(uint64 const* words, uint32 a) const {
    uint32 const records = static_cast<uint32>(m_records.size());
    if (a >= records) {
        return records;
    }
    uint32 w = a / 64;
    // Bits below a are masked off in the first word: a = 67 starts in word 1 with bits 0 to 2
    // removed. The loop leaves with bits not zero, which __builtin_ctzll requires.
    uint64 bits = words[w] & (~uint64(0) << (a % 64));
    while (bits == 0) {
        if (++w >= recordWords()) {
            return records;
        }
        bits = words[w];
    }
    return minOf(w * 64 + static_cast<uint32>(__builtin_ctzll(bits)), records);
}

void Component::noteSafeFlags(uint32 a) {
    if (a < m_slots.size() && a < m_records.size()) {
        // Has to be refreshed after each change to a record's import-safe flags, since the slot
        // only holds a copy of whether one is set.
        m_slots[a].safe = m_records[a]->importSafeFlags().hasFlag();
    }
}

detail::ImageSlot const* Component::imageSlots() const {
    // The table is handed out only when it covers every address; while buildRecords still has
    // records to add, the counts differ and the answer is null.
    return !m_slots.empty() && m_slots.size() == m_records.size() && m_slots.size() == m_info.addressNum()
               ? m_slots.data()
               : nullptr;
}

uint32 Component::clear() {
    (void)m_info.clear();
    freeRecords();
    m_selectors.clear();
    m_subscribeAttrs.clear();
    m_callback = nullptr;
    return PDB_OK;
}

uint32 Component::buildRecords(IParameterDB& db, uint32 componentIndex, HLIB::HeapId heap) {
    freeRecords();
    m_records.reserve(m_info.addressNum());
    m_slots.resize(m_info.addressNum());
    for (uint32 a = 0; a < m_info.addressNum(); ++a) {
        ParameterRecord* record = new (std::nothrow) ParameterRecord();
        uint32 r = PDB_E_NOMEM;
        if (record != nullptr) {
            // Listed before it is initialised, so that clear() below also frees a record that
            // failed. A failed allocation takes the same path through the preset PDB_E_NOMEM.
            m_records.push_back(record);
            r = record->initialize(db, componentIndex, a, m_info.paramInfo(a), this,
                                   m_info.parameterStrategy(), heap);
            record->attachImageSlot(&m_slots[a]);
            noteSafeFlags(a);
        }
        if (HLIB_FAILED(r)) {
            hlib_cfg_dbgbrk(kSrc, __LINE__);
            (void)clear();
            return r;
        }
    }
    rebuildDirtySummary();
    return PDB_OK;
}

uint32 Component::initialize(IParameterDB& db, uint32 componentIndex, ComponentInfo const& info,
                             IComponentCallback* callback, HLIB::HeapId heap) {
    // Checked before clear(), so a refused info leaves the present component intact.
    if (!info.isValid()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_ARG;
    }
    (void)clear();
    m_info = info;
    uint32 const r = buildRecords(db, componentIndex, heap);
    if (HLIB_FAILED(r)) {
        return r;
    }
    // Stored last: until the records are built, callbackOnSetParam finds no owner to tell.
    m_callback = callback;
    return PDB_OK;
}

uint32 Component::recreate(IParameterDB& db, uint32 componentIndex, ComponentInfo const& info,
                           HLIB::HeapId heap) {
    IComponentCallback* const callback = m_callback;
    // As many selectors as before but all 0: both flag arrays of a rebuilt record are clear, so
    // either side may become the live one. If the build fails, clear() drops the subscribers too.
    std::vector<uint8> const selectors(m_selectors.size(), 0);
    std::vector<SubscribeAttr> const attrs(m_subscribeAttrs);
    m_info = info;
    uint32 const r = buildRecords(db, componentIndex, heap);
    if (HLIB_FAILED(r)) {
        return r;
    }
    m_callback = callback;
    m_selectors = selectors;
    m_subscribeAttrs = attrs;
    // The subscribers keep their sets: the rebuilt records get clear ones.
    return resizeDirtyFlag(subscriberNum());
}

uint32 Component::resizeComponent(uint32 numX, uint32 numY, bool keep, uint8 factor) {
    if (numX == 0 || numY == 0) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_STATE;
    }
    // A refused count leaves the instance copy and every array as they were.
    ComponentInfo resized(m_info);
    uint32 r = resized.resize(numX, numY, static_cast<int16>(m_info.generation() + 1));
    if (HLIB_FAILED(r)) {
        return r;
    }
    m_info = std::move(resized);
    for (uint32 a = 0; a < m_records.size(); ++a) {
        r |= m_records[a]->resizeComponent(numX, numY, keep, factor);
        noteSafeFlags(a);
    }
    // Each record renewed its dirty sets itself, past the summary, so the summary bits are worked
    // out again from the flags.
    rebuildDirtySummary();
    return r;
}

uint32 Component::resizeDirtyFlag(uint32 n) {
    // Added subscribers start with selector 0 and attribute 0, which leaves them out of marks made
    // by recall.
    m_selectors.resize(n, 0);
    m_subscribeAttrs.resize(n);
    bool failed = false;
    for (ParameterRecord* record : m_records) {
        failed |= HLIB_FAILED(record->resizeDirtyFlag(n));
    }
    // After a failure every record goes back to no sets, so records do not differ in their count.
    // The selectors still number n, which is why the scans and getDirty test for a null set and
    // onNeedToSetDirty takes the smaller count.
    if (failed) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        for (ParameterRecord* record : m_records) {
            (void)record->resizeDirtyFlag(0);
        }
    }
    rebuildDirtySummary();
    return failed ? PDB_E_NOMEM : PDB_OK;
}

uint32 Component::setSubscribeAttr(int sub, SubscribeAttr const& attr) {
    if (isSubscriber(sub)) {
        m_subscribeAttrs[static_cast<uint32>(sub)] = attr;
    }
    return PDB_OK;
}

// ---- import-safe flags

uint32 Component::setImportSafeFlag(uint32 a, uint32 x, uint32 y, bool on) {
    if (a >= m_records.size()) {
        return PDB_E_ARG;
    }
    FlagArray& flags = m_records[a]->importSafeFlags();
    uint32 pos = 0;
    if (flagPosition(x, y, m_records[a]->array().paramInfo().ySize(), flags.totalNum(), pos)) {
        (void)(on ? flags.setFlag(pos) : flags.clearFlag(pos));
    }
    noteSafeFlags(a);
    return PDB_OK;
}

uint32 Component::setAllImportSafeFlag(bool on) {
    for (uint32 a = 0; a < m_records.size(); ++a) {
        FlagArray& flags = m_records[a]->importSafeFlags();
        (void)(on ? flags.setAllFlags() : flags.clearAllFlags());
        noteSafeFlags(a);
    }
    return PDB_OK;
}

bool Component::getImportSafeFlag(uint32 a, uint32 x, uint32 y) const {
    if (a >= m_records.size()) {
        return false;
    }
    FlagArray const& flags = m_records[a]->importSafeFlags();
    uint32 pos = 0;
    return flagPosition(x, y, m_records[a]->array().paramInfo().ySize(), flags.totalNum(), pos) &&
           flags.getFlag(pos);
}

IFlagArray const& Component::recallSafeFlags(uint32 a) const {
    if (a >= m_records.size()) {
        return DummyFlagArray::getInstance();
    }
    return m_records[a]->importSafeFlags();
}

// ---- dirty flags

uint32 Component::setDirty(uint32 a, uint32 x, uint32 y, uint8 factor) {
    // The owner is told whatever the array answers, also for an address beyond the list, where
    // params gives the null array.
    uint32 const r = params(a).setDirty(x, y, factor);
    (void)callbackOnSetParam();
    return r;
}

bool Component::getDirty(int sub, uint32 a, uint32 x, uint32 y) const {
    if (!isSubscriber(sub) || a >= m_records.size()) {
        return false;
    }
    uint32 const s = static_cast<uint32>(sub);
    DirtyFlagSet const* set = m_records[a]->dirtyFlagSet(s);
    IParameterArray const& array = m_records[a]->array();
    if (set == nullptr || !array.checkPosRange(x, y)) {
        return false;
    }
    // Reads the captured side, so a mark shows up here only after captureDirtyFlag.
    return set->flags(1u - m_selectors[s]).getFlag(array.XYToPos(x, y));
}

uint32 Component::clearAllDirty(int sub) {
    if (!isSubscriber(sub)) {
        return PDB_E_ARG;
    }
    uint32 const s = static_cast<uint32>(sub);
    uint32 const k = 1u - m_selectors[s];
    uint64* const marked = dirtyRecords(s, k);
    // Only marked records hold flags on this side (the scan passes the others over too): the
    // cost follows what changed, not the component's size.
    uint32 const records = static_cast<uint32>(m_records.size());
    for (uint32 a = nextMarkedRecord(marked, 0); a < records; a = nextMarkedRecord(marked, a + 1)) {
        if (DirtyFlagSet* set = m_records[a]->dirtyFlagSet(s)) {
            (void)set->flags(k).clearAllFlags();
        }
    }
    // The words are zeroed after the walk because nextMarkedRecord reads them to find its way.
    // Marks gathered on the live side since the capture stay.
    for (uint32 w = 0; w < recordWords(); ++w) {
        marked[w] = 0;
    }
    return PDB_OK;
}

uint32 Component::captureDirtyFlag(int sub) {
    if (!isSubscriber(sub)) {
        return PDB_E_FAIL;
    }
    uint8& selector = m_selectors[static_cast<uint32>(sub)];
    // With selector 0 marks go to array 0; after the swap it is 1, and 1 - 1 = 0 names array 0 as
    // captured. Marks not taken out of array 1 become live again and come up after a later
    // capture.
    selector = static_cast<uint8>(1u - selector);
    return PDB_OK;
}

uint32 Component::checkNextDirty(int sub, uint32& a, uint32& x, uint32& y) {
    if (!isSubscriber(sub)) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_FAIL;
    }
    uint32 const s = static_cast<uint32>(sub);
    uint32 const records = static_cast<uint32>(m_records.size());
    if (a >= records) {
        return PDB_S_NOMORE;
    }
    uint32 const k = 1u - m_selectors[s];
    uint64* const marked = dirtyRecords(s, k);
    // The scan resumes at the element the caller passes: in an array of 4 columns (1, 2) is
    // position 6. A position past the end matches nothing and the scan moves to the next marked
    // record.
    uint64 start = uint64(x) * m_records[a]->array().paramInfo().ySize() + y;
    // Records whose captured array holds nothing are passed over as a search of theirs would.
    uint32 const first = nextMarkedRecord(marked, a);
    // The position belonged to the record asked for; in a later one the search begins at its first
    // element.
    if (first != a) {
        start = 0;
    }
    for (a = first; a < records; a = nextMarkedRecord(marked, a + 1)) {
        ParameterRecord& record = *m_records[a];
        DirtyFlagSet* set = record.dirtyFlagSet(s);
        uint32 const n = record.array().paramInfo().totalNum();
        if (set != nullptr && start < n) {
            FlagArray& captured = set->flags(k);
            uint32 p = static_cast<uint32>(start);
            // The search moves p to the flag it found, and clearing that flag makes the mark come
            // up only once even though the caller starts again at the same place.
            if (captured.findNextFlag(p) == PDB_OK) {
                (void)captured.clearFlag(p);
                if (!captured.hasFlag()) {
                    marked[a / 64] &= ~(uint64(1) << (a % 64));
                }
                (void)record.array().posToXY(x, y, p);
                return PDB_OK;
            }
        }
        // The record keeps its bit when flags remain before the start position, so a scan from its
        // beginning still finds them.
        if (set == nullptr || !set->flags(k).hasFlag()) {
            marked[a / 64] &= ~(uint64(1) << (a % 64));
        }
        start = 0;
    }
    // Left past the last record, so a further call with these values answers PDB_S_NOMORE at once.
    a = records;
    x = 0;
    y = 0;
    return PDB_S_NOMORE;
}

uint32 Component::onNeedToSetDirty(uint32 a, uint32 pos, bool byRecall) {
    if (a >= m_records.size()) {
        return PDB_E_ARG;
    }
    ParameterRecord& record = *m_records[a];
    uint32 const subscribers = minOf(record.dirtyFlagSetNum(), static_cast<uint32>(m_selectors.size()));
    for (uint32 s = 0; s < subscribers; ++s) {
        if (byRecall && !m_subscribeAttrs[s].withRecall()) {
            continue;
        }
        // Marks go to the live side, away from a scan in progress on the captured one. Position
        // 0xFFFFFFFF stands for every element of the address.
        FlagArray& live = record.dirtyFlagSet(s)->flags(m_selectors[s]);
        (void)(pos == 0xFFFFFFFFu ? live.setAllFlags() : live.setFlag(pos));
        if (live.hasFlag()) {
            dirtyRecords(s, m_selectors[s])[a / 64] |= uint64(1) << (a % 64);
        }
    }
    return PDB_OK;
}

// ---- arrays and owner

IParameterArray& Component::params(uint32 a) {
    if (a >= m_records.size()) {
        // An unknown address gives the shared null array, so callers get a usable reference
        // instead of an error.
        return ParameterRecord::getNULLObject().array();
    }
    return m_records[a]->array();
}

IParameterArray const& Component::params(uint32 a) const {
    if (a >= m_records.size()) {
        return ParameterRecord::getNULLObject().array();
    }
    return m_records[a]->array();
}

Component::ParameterRecord const& Component::parameterRecord(uint32 a) const {
    return a < m_records.size() ? *m_records[a] : ParameterRecord::getNULLObject();
}

uint32 Component::callbackOnSetParam() {
    return m_callback != nullptr ? m_callback->rawCallbackSetPDBParameter() : PDB_OK;
}

}  // namespace PDB
