/*
 * Keeps a doubly linked list of records, one per task id, in an ISharedMemory area. Links are
 * stored as offsets from m_origin, a small block holding the offset of the first record, so they
 * do not depend on the address at which the area is seen. A record refers to its identity, a ring
 * of dirty areas and two import blocks, and the identities form a second list in the same order.
 * The sizes and the origin must be set before append; append and erase then count references per
 * id, and clear takes the list down.
 */
#include "mms_TaskItemList.h"

#include "mms_CommonFunction.h"
#include "mms_Function.h"
#include "mms_Result.h"

#include <cstring>

namespace MMS {

// Frees only the local heap block. The list needs an ISharedMemory to be freed, so its owner has
// to call clear before.
TaskItemList::~TaskItemList() {
    deleteDummyMemory();
}

uint64_t TaskItemList::getRelative(void const* p) const {
    if (p == nullptr) {
        return 0;
    }
    // The subtraction may wrap, and getAbsolute wraps back: with the origin at 0x2000, a block at
    // 0x1F00 gets 0xFFFFFFFFFFFFFF00, and adding 0x2000 gives 0x1F00 again.
    return uint64_t(reinterpret_cast<uintptr_t>(p)) - uint64_t(reinterpret_cast<uintptr_t>(m_origin));
}

void* TaskItemList::getAbsolute(uint64_t offset) const {
    // Offset 0 can stand for null because only the origin block itself lies there, and no link
    // refers to that block.
    if (offset == 0 || m_origin == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<void*>(uintptr_t(uint64_t(reinterpret_cast<uintptr_t>(m_origin)) + offset));
}

uint32 TaskItemList::createMemoryArea(ISharedMemory* mem) {
    if (mem == nullptr) {
        return MMS_E_MISSING;
    }
    // An existing list is taken down first, so mem must be the memory its blocks came from.
    if (m_origin != nullptr) {
        uint32 const rc = clear(mem);
        if (mmsFailed(rc)) {
            return rc;
        }
    }
    void* block = mem->allocate(sizeof(uint64_t));
    if (block == nullptr) {
        return MMS_E_NOMEM;
    }
    // A zero in this block is the empty list: front() reads it as no record.
    std::memset(block, 0, sizeof(uint64_t));
    m_origin = block;
    m_owner = true;
    return MMS_OK;
}

uint32 TaskItemList::joint(void* origin) {
    if (origin == nullptr || m_origin != nullptr) {
        return MMS_E_BADARG;
    }
    m_origin = origin;
    m_owner = false;
    return MMS_OK;
}

uint32 TaskItemList::setDirtySize(uint32 size) {
    // The size can be set only once: ring areas are located by multiplying with it, and a change
    // would misplace the areas of rings already allocated.
    if (m_dirtySizeSet) {
        return MMS_E_BADARG;
    }
    if (size != 0) {
        m_localDirty = static_cast<uint8*>(mmsMalloc(size));
        // The flag is still clear here, so the call can be repeated after a failed allocation.
        if (m_localDirty == nullptr) {
            return MMS_E_NOMEM;
        }
        std::memset(m_localDirty, 0, size);
    }
    m_dirtySize = size;
    m_dirtySizeSet = true;
    return MMS_OK;
}

uint32 TaskItemList::setImportFlagSize(uint32 size) {
    // Fixed after the first call, because the bit limit in setImportFlag must match the blocks
    // that records already have.
    if (m_importSizeSet) {
        return MMS_E_BADARG;
    }
    m_importSize = size;
    m_importSizeSet = true;
    return MMS_OK;
}

void TaskItemList::deleteDummyMemory() {
    if (m_localDirty != nullptr) {
        (void)mmsFree(m_localDirty);
        m_localDirty = nullptr;
    }
}

uint32 TaskItemList::append(ISharedMemory* mem, uint32 ignoreMask, uint32 id, uint32 ringCount,
                            uint32 settingIndex, uint32 gettingIndex) {
    _T_APP_INFO* record = find(id);
    // An id already listed only gains a reference; its ring, areas and mask stay as the first
    // append made them, and the other arguments are ignored.
    if (record != nullptr) {
        if (record->refCount == 0xFFFFu) {
            return MMS_E_BADARG;  // the count would wrap and a later erase free a live record
        }
        ++record->refCount;
        return MMS_OK;
    }
    return appendItem(mem, ignoreMask, id, ringCount, settingIndex, gettingIndex);
}

namespace {

// A zeroed block, or null; size 0 asks for nothing.
void* zeroedBlock(ISharedMemory* mem, uint32 size, bool* failed) {
    // A null answer alone is no failure: failed is set only when a non-zero request is not met, so
    // a size of 0 simply leaves that block out.
    if (size == 0) {
        return nullptr;
    }
    void* block = mem->allocate(size);
    if (block == nullptr) {
        *failed = true;
        return nullptr;
    }
    std::memset(block, 0, size);
    return block;
}

void freeBlock(ISharedMemory* mem, void* block) {
    if (block != nullptr) {
        mem->free(block);
    }
}

} // namespace

// Does not look for the id itself; append does that first, which keeps ids unique.
uint32 TaskItemList::appendItem(ISharedMemory* mem, uint32 ignoreMask, uint32 id, uint32 ringCount,
                                uint32 settingIndex, uint32 gettingIndex) {
    if (mem == nullptr) {
        return MMS_E_MISSING;
    }
    if (m_origin == nullptr || ringCount == 0 || settingIndex >= ringCount || gettingIndex >= ringCount) {
        return MMS_E_BADARG;
    }
    // Multiplied in 64 bits: 0x10000 areas of 0x10000 bytes make 0x100000000 and are refused,
    // where 32 bits would wrap to 0.
    uint64_t const ringBytes = uint64_t(ringCount) * m_dirtySize;
    if (ringBytes > 0xFFFFFFFFu) {
        return MMS_E_BADARG;
    }
    // After the first failure the remaining requests are skipped and stay null. Nothing is linked
    // yet, so freeing the blocks obtained leaves the list as it was.
    bool failed = false;
    auto* record = static_cast<_T_APP_INFO*>(zeroedBlock(mem, sizeof(_T_APP_INFO), &failed));
    void* ring = failed ? nullptr : zeroedBlock(mem, uint32(ringBytes), &failed);
    auto* identity = failed ? nullptr : static_cast<_T_TASK_IDENTITY*>(zeroedBlock(mem, sizeof(_T_TASK_IDENTITY), &failed));
    void* importFlags = failed ? nullptr : zeroedBlock(mem, m_importSize, &failed);
    void* searcher = failed ? nullptr : zeroedBlock(mem, m_importSize, &failed);
    if (failed) {
        freeBlock(mem, searcher);
        freeBlock(mem, importFlags);
        freeBlock(mem, identity);
        freeBlock(mem, ring);
        freeBlock(mem, record);
        return MMS_E_NOMEM;
    }
    uint8* const ringBase = static_cast<uint8*>(ring);
    record->ring = getRelative(ring);
    record->ringCount = ringCount;
    // With 16-byte areas and settingIndex 2, the area starts 32 bytes into the ring. Without a
    // ring the offset must stay 0, the value for null.
    record->settingArea = ring == nullptr ? 0 : getRelative(ringBase + uint64_t(settingIndex) * m_dirtySize);
    record->gettingArea = ring == nullptr ? 0 : getRelative(ringBase + uint64_t(gettingIndex) * m_dirtySize);
    identity->id = id;
    record->identity = getRelative(identity);
    record->ignoreMask = ignoreMask;
    record->refCount = 1;
    record->importFlags = getRelative(importFlags);
    record->importSearcher = getRelative(searcher);

    // The record is linked only once it is filled in. It goes to the end, and its next is already
    // 0 from the clearing.
    _T_APP_INFO* last = front();
    while (last != nullptr && last->next != 0) {
        last = static_cast<_T_APP_INFO*>(getAbsolute(last->next));
    }
    if (last == nullptr) {
        *header() = getRelative(record);
    } else {
        last->next = getRelative(record);
        record->prev = getRelative(last);
        // The identity list is kept in step with the record list.
        static_cast<_T_TASK_IDENTITY*>(getAbsolute(last->identity))->next = record->identity;
    }
    return MMS_OK;
}

void TaskItemList::freeRecord(ISharedMemory* mem, _T_APP_INFO* record) {
    _T_APP_INFO* prev = static_cast<_T_APP_INFO*>(getAbsolute(record->prev));
    _T_APP_INFO* next = static_cast<_T_APP_INFO*>(getAbsolute(record->next));
    auto* identity = static_cast<_T_TASK_IDENTITY*>(getAbsolute(record->identity));
    // A record without a predecessor is the first one, so the origin block has to take over its
    // next link; otherwise both the previous record and its identity skip over the removed pair.
    if (prev == nullptr) {
        *header() = record->next;
    } else {
        prev->next = record->next;
        static_cast<_T_TASK_IDENTITY*>(getAbsolute(prev->identity))->next = identity->next;
    }
    if (next != nullptr) {
        next->prev = record->prev;
    }
    if (mem != nullptr) {
        // The record goes last, since the offsets of the other blocks are read from it.
        freeBlock(mem, getAbsolute(record->importSearcher));
        freeBlock(mem, getAbsolute(record->importFlags));
        freeBlock(mem, identity);
        freeBlock(mem, getAbsolute(record->ring));
        mem->free(record);
    }
}

uint32 TaskItemList::erase(ISharedMemory* mem, uint32 id) {
    _T_APP_INFO* record = find(id);
    // An unknown id counts as already erased, and this is decided before mem is looked at.
    if (record == nullptr) {
        return MMS_OK;
    }
    if (mem == nullptr) {
        return MMS_E_MISSING;
    }
    // Only the erase that matches the last append frees the record; the earlier ones just lower
    // the count.
    if (record->refCount > 1) {
        --record->refCount;
        return MMS_OK;
    }
    freeRecord(mem, record);
    return MMS_OK;
}

uint32 TaskItemList::eraseItem(ISharedMemory* mem, uint32 id) {
    _T_APP_INFO* record = find(id);
    if (record == nullptr) {
        return MMS_OK;
    }
    if (mem == nullptr) {
        return MMS_E_MISSING;
    }
    // Removes the record whatever its reference count, unlike erase.
    freeRecord(mem, record);
    return MMS_OK;
}

uint32 TaskItemList::clear(ISharedMemory* mem) {
    if (m_origin == nullptr) {
        return MMS_OK;
    }
    if (mem == nullptr) {
        // Without a memory object a joined list can only be let go; an owner is refused, because
        // dropping the origin would lose its blocks.
        if (m_owner) {
            return MMS_E_MISSING;
        }
        m_origin = nullptr;
        return MMS_OK;
    }
    // freeRecord moves the origin block on to the next record each time, so the loop ends with an
    // empty list. The records of a joined list are freed too; only its origin block is left in
    // place.
    while (_T_APP_INFO* record = front()) {
        freeRecord(mem, record);
    }
    if (m_owner) {
        mem->free(m_origin);
    }
    m_origin = nullptr;
    m_owner = false;
    return MMS_OK;
}

TaskItemList::_T_APP_INFO* TaskItemList::front() const {
    if (m_origin == nullptr) {
        return nullptr;
    }
    return static_cast<_T_APP_INFO*>(getAbsolute(*header()));
}

TaskItemList::_T_APP_INFO* TaskItemList::find(uint32 id) const {
    for (_T_APP_INFO* r = front(); r != nullptr; r = static_cast<_T_APP_INFO*>(getAbsolute(r->next))) {
        // Relies on each record having an identity, which appendItem ensures before linking.
        if (static_cast<_T_TASK_IDENTITY*>(getAbsolute(r->identity))->id == id) {
            return r;
        }
    }
    return nullptr;
}

uint64_t TaskItemList::getFrontTaskItem() const {
    _T_APP_INFO* first = front();
    // This is the offset of the first identity, not an address; 0 means an empty list.
    return first == nullptr ? 0 : first->identity;
}

uint32 TaskItemList::setSettingDirtyArea(uint32 id, uint32 n) {
    _T_APP_INFO* r = find(id);
    if (r == nullptr) {
        return MMS_E_NOMORE;
    }
    // appendItem refuses a ring count of 0; the test keeps the modulo below from dividing by it.
    if (r->ringCount == 0) {
        r->settingArea = r->ring;
        return MMS_E_FAIL;
    }
    uint8* const ring = static_cast<uint8*>(getAbsolute(r->ring));
    // n wraps around the ring: with 3 areas, 7 selects area 1.
    r->settingArea = ring == nullptr ? 0 : getRelative(ring + uint64_t(n % r->ringCount) * m_dirtySize);
    return MMS_OK;
}

uint32 TaskItemList::setGettingDirtyArea(uint32 id, uint32 n) {
    _T_APP_INFO* r = find(id);
    if (r == nullptr) {
        return MMS_E_NOMORE;
    }
    if (r->ringCount == 0) {
        r->gettingArea = r->ring;
        return MMS_E_FAIL;
    }
    uint8* const ring = static_cast<uint8*>(getAbsolute(r->ring));
    // Wraps like the setting area but moves independently of it, so the two may point to different
    // areas or to the same one.
    r->gettingArea = ring == nullptr ? 0 : getRelative(ring + uint64_t(n % r->ringCount) * m_dirtySize);
    return MMS_OK;
}

uint8* TaskItemList::getTaskDirtyMem(uint32 id) const {
    _T_APP_INFO* r = find(id);
    // Answers the getting area, not the setting one; null for an unknown id or a record without a
    // ring.
    return r == nullptr ? nullptr : static_cast<uint8*>(getAbsolute(r->gettingArea));
}

uint8* TaskItemList::getTaskImportFlagMem(uint32 id) const {
    _T_APP_INFO* r = find(id);
    return r == nullptr ? nullptr : static_cast<uint8*>(getAbsolute(r->importFlags));
}

uint8* TaskItemList::getTaskImportSearcherMem(uint32 id) const {
    _T_APP_INFO* r = find(id);
    return r == nullptr ? nullptr : static_cast<uint8*>(getAbsolute(r->importSearcher));
}

uint32 TaskItemList::getReferenceCount(uint32 id) const {
    _T_APP_INFO* r = find(id);
    return r == nullptr ? 0 : r->refCount;
}

uint32 TaskItemList::getTransactionDirty(uint8* out, uint32 id) const {
    _T_APP_INFO* r = find(id);
    if (out == nullptr || r == nullptr) {
        return MMS_E_BADARG;
    }
    auto const* searcher = static_cast<uint8 const*>(getAbsolute(r->importSearcher));
    auto const* flags = static_cast<uint8 const*>(getAbsolute(r->importFlags));
    // Both blocks are absent when the import size was 0 at the time the record was appended.
    if (searcher == nullptr || flags == nullptr) {
        return MMS_E_BADARG;
    }
    bool dirty = CommonFunction::isDirty(searcher, 0);
    // One dirty block is enough, so the flags are looked at only when the searcher block reports
    // nothing.
    if (!dirty) {
        dirty = CommonFunction::isDirty(flags, 0);
    }
    *out = dirty ? 1 : 0;
    return MMS_OK;
}

uint32 TaskItemList::setDirtyFlag(uint32 id) {
    _T_APP_INFO* r = find(id);
    if (r == nullptr) {
        return MMS_E_BADARG;
    }
    if (void* ring = getAbsolute(r->ring)) {
        // Covers m_dirtySize bytes from the start of the ring, which is area 0, wherever the
        // setting and getting areas point.
        std::memset(ring, 0xFF, m_dirtySize);
    }
    return MMS_OK;
}

uint32 TaskItemList::resetDirtyFlag(uint32 id) {
    _T_APP_INFO* r = find(id);
    if (r == nullptr) {
        return MMS_E_BADARG;
    }
    if (void* ring = getAbsolute(r->ring)) {
        std::memset(ring, 0, m_dirtySize);
    }
    return MMS_OK;
}

uint32 TaskItemList::setRootAdditionFlag(uint8 flag, uint32 id) {
    _T_APP_INFO* r = find(id);
    if (r == nullptr) {
        return MMS_E_NOMORE;
    }
    r->rootAddition = flag;
    return MMS_OK;
}

uint32 TaskItemList::getRootAdditionFlag(uint32 id) const {
    _T_APP_INFO* r = find(id);
    return r == nullptr ? MMS_E_NOMORE : r->rootAddition;
}

uint32 TaskItemList::setImportFlag(uint32 notifyMode, uint32 bit, uint32 ownId, uint8 includeOwn) {
    // An import size of 4 allows bits 0 to 31; a higher bit is ignored and still answers MMS_OK.
    // The 64-bit product keeps a large size from wrapping.
    if (uint64_t(bit) >= uint64_t(m_importSize) * 8) {
        return MMS_OK;
    }
    return setTaskFlag(&_T_APP_INFO::importFlags, notifyMode, bit, ownId, includeOwn);
}

uint32 TaskItemList::setImportSearcher(uint32 notifyMode, uint32 bit, uint32 ownId, uint8 includeOwn) {
    if (uint64_t(bit) >= uint64_t(m_importSize) * 8) {
        return MMS_OK;
    }
    // Differs from setImportFlag only in the member pointer, which tells setTaskFlag which block
    // of a record to use.
    return setTaskFlag(&_T_APP_INFO::importSearcher, notifyMode, bit, ownId, includeOwn);
}

} // namespace MMS
