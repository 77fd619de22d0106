/*
 * Keeps the nodes of a tree either as records packed into one pre-sized block or as separate heap
 * objects, and a null area pointer is what selects the heap. An owned table with an area grows by
 * building each node on the stack and copying it to the first free place, which follows from the
 * two node counters. One step of undo is remembered for the area. A table can also start from
 * another table's image, copied into its own block or used in place; in the second case creation
 * is refused and release leaves the block alone.
 */
#include "mms_TreeNodeCollector.h"

#include "mms_Collection.h"
#include "mms_Function.h"
#include "mms_Parameter.h"
#include "mms_Result.h"

#include <cstring>
#include <new>

namespace MMS {

namespace {

// Rounds up to a multiple of 8: 20 becomes 27 and is masked to 24, while 24 becomes 31 and is
// masked back to 24.
constexpr uint32 padded(uint32 size) {
    return (size + 7u) & ~7u;
}

} // namespace

uint32 const TreeNodeCollector::kCollectionRecord = padded(sizeof(Collection));
uint32 const TreeNodeCollector::kParameterRecord = padded(sizeof(Parameter));

uint32 TreeNodeCollector::createMemoryArea(bool* inArea, SharedMemWrapper* memory, uint32 maxCollections,
                                           uint32 maxParameters) {
    // The flag is cleared before anything can fail, so after an error a caller that passed a valid
    // pointer reads false.
    if (inArea == nullptr) {
        return MMS_E_BADARG;
    }
    *inArea = false;
    m_maxCollections = maxCollections;
    m_maxParameters = maxParameters;
    // Heap mode is settled before memory is looked at, so a null memory is no error here.
    if (maxCollections == 0 && maxParameters == 0) {
        return MMS_OK;
    }
    // The maxima come from definitions: the size is decided in 64 bits before anything is asked.
    uint64_t const size =
        uint64_t(maxCollections) * kCollectionRecord + uint64_t(maxParameters) * kParameterRecord;
    // With records of 100 bytes, 50,000,000 of them need 5,000,000,000 bytes; cut to 32 bits that
    // would ask for only 705,032,704, and later records would run past the block.
    if (size > 0xFFFFFFFFu) {
        return MMS_E_NOMEM;
    }
    uint32 const rc = allocMemoryPool(memory, uint32(size));
    if (mmsFailed(rc)) {
        return rc;
    }
    *inArea = true;
    return MMS_OK;
}

uint32 TreeNodeCollector::allocMemoryPool(SharedMemWrapper* memory, uint32 size) {
    if (memory == nullptr) {
        return MMS_E_MISSING;
    }
    void* block = memory->malloc(size);
    if (block == nullptr) {
        return MMS_E_NOMEM;
    }
    // Places not yet used read as zero, the state that removeLastItem also restores.
    std::memset(block, 0, size);
    m_area = static_cast<uint8*>(block);
    m_owned = true;
    return MMS_OK;
}

uint32 TreeNodeCollector::getNodeListSize() const {
    if (!m_owned) {
        return m_jointSize;
    }
    // This is the reserved capacity, not the part in use. For an area made by createMemoryArea the
    // 32-bit sum cannot wrap, because larger totals were refused there.
    return m_maxCollections * kCollectionRecord + m_maxParameters * kParameterRecord;
}

// Records of both kinds lie back to back in order of creation, so the counters alone give the
// first free byte: after two collections and one parameter it is 2 * kCollectionRecord +
// kParameterRecord, whichever came first. The place stays inside the area because each create
// checks its own maximum first.
uint8* TreeNodeCollector::nextPlace() const {
    return m_area + uint64_t(m_collections) * kCollectionRecord + uint64_t(m_parameters) * kParameterRecord;
}

Collection* TreeNodeCollector::create(char const* name, uint32 channels) {
    if (!m_owned) {
        return nullptr;
    }
    // Starts as an error, so the constructor has to report success through the pointer before the
    // node is accepted.
    uint32 rc = MMS_E_MISSING;
    // Heap nodes are neither counted nor remembered in m_last, so the maxima and removeLastItem do
    // not apply to them.
    if (m_area == nullptr) {
        void* block = mmsMalloc(sizeof(Collection));
        if (block == nullptr) {
            return nullptr;
        }
        auto* node = new (block) Collection(&rc, name, channels);
        if (mmsFailed(rc)) {
            // The object was built in a raw block by placement new, so its destructor must be
            // called by hand before the block is given back.
            node->~Collection();
            (void)mmsFree(block);
            return nullptr;
        }
        return node;
    }
    if (m_collections >= m_maxCollections) {
        return nullptr;
    }
    // Built outside the area first: a refused construction leaves the block and the counters
    // untouched.
    Collection const image(&rc, name, channels);
    if (mmsFailed(rc)) {
        return nullptr;
    }
    uint8* place = nextPlace();
    std::memcpy(static_cast<void*>(place), &image, sizeof image);
    ++m_collections;
    m_last = place;
    // Tells removeLastItem which record size to wipe and which counter to lower.
    m_lastKind = 0;
    return reinterpret_cast<Collection*>(place);
}

// Follows the same two paths as the collection overload, but counts against the parameter maximum.
Parameter* TreeNodeCollector::create(char const* name, uint32 count, uint32 type, HVariant const* min,
                                     HVariant const* max, HVariant const* def, HVariant const* step,
                                     HVariant const* nominal, uint32 unitOffset, uint32 unitSize, uint32 scaling,
                                     uint32 kind, uint32 nameFormatOffset, uint32 nameFormatSize) {
    if (!m_owned) {
        return nullptr;
    }
    uint32 rc = MMS_E_MISSING;
    if (m_area == nullptr) {
        void* block = mmsMalloc(sizeof(Parameter));
        if (block == nullptr) {
            return nullptr;
        }
        auto* node = new (block) Parameter(&rc, name, count, type, min, max, def, step, nominal, unitOffset, unitSize,
                                           scaling, kind, nameFormatOffset, nameFormatSize);
        if (mmsFailed(rc)) {
            (void)Parameter::release(node);
            return nullptr;
        }
        return node;
    }
    if (m_parameters >= m_maxParameters) {
        return nullptr;
    }
    Parameter const image(&rc, name, count, type, min, max, def, step, nominal, unitOffset, unitSize, scaling, kind,
                          nameFormatOffset, nameFormatSize);
    if (mmsFailed(rc)) {
        return nullptr;
    }
    // The place must be taken before the counter goes up, or it would point one record too far.
    uint8* place = nextPlace();
    std::memcpy(static_cast<void*>(place), &image, sizeof image);
    ++m_parameters;
    m_last = place;
    m_lastKind = 1;
    return reinterpret_cast<Parameter*>(place);
}

uint32 TreeNodeCollector::removeLastItem(SharedMemWrapper* memory) {
    if (m_last == nullptr) {
        return MMS_S_FOUND;
    }
    // The collection releases its items while its record is still intact; zeroing comes after.
    if (m_lastKind == 0) {
        (void)static_cast<Collection*>(m_last)->releaseItems(memory);
        std::memset(m_last, 0, kCollectionRecord);
        // With the counter lowered, nextPlace yields this same place again for the next node.
        --m_collections;
    } else if (m_lastKind == 1) {
        std::memset(m_last, 0, kParameterRecord);
        --m_parameters;
    } else {
        return MMS_E_MISSING;
    }
    // Only one creation can be undone: a second call in a row finds nothing until another node is
    // made.
    m_last = nullptr;
    return MMS_OK;
}

uint32 TreeNodeCollector::restore(SharedMemWrapper* memory, void const* image, uint32 size) {
    if (image == nullptr || size == 0) {
        return MMS_E_BADARG;
    }
    // Nothing in the object changes until the block has been obtained, so a failed allocation
    // leaves the table as it was.
    uint32 const rc = allocMemoryPool(memory, size);
    if (mmsFailed(rc)) {
        return rc;
    }
    std::memcpy(m_area, image, size);
    m_jointSize = size;
    return MMS_OK;
}

uint32 TreeNodeCollector::joint(void* image, uint32 size) {
    if (image == nullptr || size == 0) {
        return MMS_E_BADARG;
    }
    // Replacing an owned area would lose the pointer needed to free it. Joining again over an
    // image that is not owned is allowed.
    if (m_owned && m_area != nullptr) {
        return MMS_E_MISSING;
    }
    m_area = static_cast<uint8*>(image);
    m_jointSize = size;
    m_owned = false;
    return MMS_OK;
}

uint32 TreeNodeCollector::releaseMemoryArea(SharedMemWrapper* memory) {
    if (m_owned && m_area != nullptr) {
        // The pointer is kept on this error, so a later call with memory can still free the area.
        if (memory == nullptr) {
            return MMS_E_MISSING;
        }
        (void)memory->free(m_area);
    }
    m_area = nullptr;
    m_last = nullptr;
    m_collections = 0;
    m_parameters = 0;
    return MMS_OK;
}

uint32 TreeNodeCollector::destroy(SharedMemWrapper* memory) {
    if (memory == nullptr) {
        m_area = nullptr;
        return MMS_OK;
    }
    return releaseMemoryArea(memory);
}

} // namespace MMS
