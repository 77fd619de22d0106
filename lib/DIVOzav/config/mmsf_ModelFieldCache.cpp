/*
 * Fetches a model's fields from the device-control broker by name, caches them under a semaphore
 * and gives them back. initialize creates the semaphore once and fills the cache, field hands out
 * the cached pointers, and finalize returns them to the broker. The row table decides which ids
 * take part; it is constant, so it is read without the semaphore. A semaphore id of 0 means none
 * was created, and field and finalize then stop before waiting on it.
 */
#include "mmsf_ModelFieldCache.h"

#include "devctrl_MMSInstanceBroker.h"
#include "hlib_cfg.h"
#include "oswrap.h"

namespace DIVOZAV {

namespace {
constexpr uint32 kFail = 0x80000000u;
// Passed to the debug break to tell a failed creation from a row out of place.
constexpr unsigned kLineCreate = 58;
constexpr unsigned kLineRowId = 71;
} // namespace

// The caller keeps id below kModelFieldNum. A missing name marks an id the model lacks.
const T_FIELD_INFO* ModelFieldCache::row(unsigned int id) const {
    const T_FIELD_INFO& r = m_rows[id];
    if (r.name == nullptr) {
        return nullptr;
    }
    if (r.id != id) {
        hlib_cfg_dbgbrk(m_source, kLineRowId);
    }
    return &r;
}

uint32 ModelFieldCache::initialize() {
    DeviceControl::MMSInstanceBroker& broker = DeviceControl::MMSInstanceBroker::getInstance();
    // Two first callers must not both create a semaphore: one of them would leak, and each would
    // guard the cache with a lock of its own.
    std::call_once(m_created, [this] {
        T_OSW_CSEM csem{};
        csem.isemcnt = 1;
        csem.name = m_semaphoreName;
        uint16 id = 0;
        // Returning normally counts as done for call_once, so a failed creation is not tried
        // again.
        if (oswrap_AcreSem(&id, &csem) != OSWRAP_E_OK || id == 0) {
            hlib_cfg_dbgbrk(m_source, kLineCreate);
            return;
        }
        m_semaphoreId.store(id, std::memory_order_release);
    });
    // Without the semaphore no field could be read or given back: fetching them would only pin
    // the broker's references for ever.
    if (beginMutex() != OSWRAP_E_OK) {
        return 0;
    }
    for (unsigned int id = 0; id < kModelFieldNum; ++id) {
        const T_FIELD_INFO* r = row(id);
        if (r == nullptr) {
            continue;
        }
        MMS::IField* f = nullptr;
        // A field the broker refuses is stored as null, which field() then reports as absent.
        m_fields[id] = broker.getField(&f, r->name) == 0 ? f : nullptr;
    }
    (void)endMutex();
    return 0;
}

uint32 ModelFieldCache::finalize() {
    DeviceControl::MMSInstanceBroker& broker = DeviceControl::MMSInstanceBroker::getInstance();
    if (m_semaphoreId.load(std::memory_order_acquire) == 0 || beginMutex() != OSWRAP_E_OK) {
        return kFail;
    }
    for (unsigned int id = 0; id < kModelFieldNum; ++id) {
        const T_FIELD_INFO* r = row(id);
        if (r != nullptr && m_fields[id] != nullptr) {
            (void)broker.releaseField(&m_fields[id], r->name);
        }
    }
    (void)endMutex();
    return 0;
}

MMS::IField* ModelFieldCache::field(unsigned int id) {
    if (id >= kModelFieldNum || m_semaphoreId.load(std::memory_order_acquire) == 0) {
        return nullptr;
    }
    if (beginMutex() != OSWRAP_E_OK) {
        return nullptr;
    }
    // The semaphore covers the read of the slot and is given back before the caller uses the
    // field.
    MMS::IField* f = m_fields[id];
    (void)endMutex();
    return f;
}

const T_FIELD_INFO& ModelFieldCache::fieldInfo(unsigned int id) const {
    if (id >= kModelFieldNum) {
        return FieldCollection::m_NullInfo;
    }
    const T_FIELD_INFO* r = row(id);
    return r != nullptr ? *r : FieldCollection::m_NullInfo;
}

uint32 ModelFieldCache::beginMutex() const { return oswrap_WaiSem(m_semaphoreId.load(std::memory_order_acquire)); }

uint32 ModelFieldCache::endMutex() const { return oswrap_SigSem(m_semaphoreId.load(std::memory_order_acquire)); }

} // namespace DIVOZAV
