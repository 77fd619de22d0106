/*
 * Holds a filter as an export blob in an MMS heap block and changes its mark bytes through
 * FilterDataModifier. initialize or copy has to supply the block before setAll, clearAll, set or
 * clear can succeed. set and clear share mark, which expands wildcards into concrete instances.
 * Another filter is read only through its virtual filter(), filterSize() and isUsed(), so a
 * NullFilter, answering null and 0, acts as an empty source for copy.
 */
#include "mmsf_AbstractFilter.h"

#include "mms_FilterDataModifier.h"
#include "mms_Function.h"
#include "mms_IField.h"
#include "mms_Result.h"
#include "mmsf_FieldCollection.h"
#include "mmsf_MMSAddress.h"

#include <cstring>

namespace DIVOZAV {

AbstractFilter::AbstractFilter(const AbstractFilter& other) {
    const void* bytes = other.filter();
    const uint32 size = other.filterSize();
    if (bytes == nullptr || size == 0) {
        return;
    }
    m_filter = MMS::mmsMalloc(size);
    if (m_filter == nullptr) {
        return;
    }
    std::memcpy(m_filter, bytes, size);
    m_filterSize = size;
    m_used = other.isUsed();
}

AbstractFilter& AbstractFilter::operator=(const AbstractFilter& other) {
    (void)copy(other);
    return *this;
}

AbstractFilter::~AbstractFilter() {
    release();
}

void AbstractFilter::release() {
    (void)MMS::mmsFree(m_filter);
    // Pointer and size are reset together because copy compares sizes alone: a stale size could
    // make it write into the freed block.
    m_filter = nullptr;
    m_filterSize = 0;
}

uint32 AbstractFilter::initialize(FieldCollection* collection, unsigned int fieldIndex, bool allSet) {
    // An existing block is refused because the assignment below would overwrite its pointer and
    // leak it.
    if (collection == nullptr || m_filter != nullptr) {
        return E_FAIL;
    }
    MMS::IField* field = collection->field(fieldIndex);
    if (field == nullptr) {
        return E_FAIL;
    }
    uint32 size = 0;
    if (MMS::mmsFailed(field->getExportDataSize(&size, nullptr, nullptr, 0, 1)) || size == 0) {
        return E_FAIL;
    }
    // Heap 1, so that the parameter memory's allocation limits and failures reach the filter too.
    void* filter = MMS::mmsMalloc(size);
    if (filter == nullptr) {
        return E_FAIL;
    }
    uint32 written = 0;
    const uint32 rc = field->exportData(filter, &written, size, nullptr, nullptr, 0, nullptr, 0, 1, 1, 0, 0, 1,
                                        nullptr);
    // The whole block is later handed on with its size, so an export that filled only part of it
    // is given up.
    if (MMS::mmsFailed(rc) || written != size) {
        (void)MMS::mmsFree(filter);
        return E_FAIL;
    }
    // The members are set only now, so each failure above leaves the filter empty and initialize
    // can be tried again.
    m_filter = filter;
    m_filterSize = size;
    if (allSet) {
        (void)MMS::FilterDataModifier::allSet(m_filter, m_filterSize, nullptr);
    } else {
        (void)MMS::FilterDataModifier::allClear(m_filter, m_filterSize, nullptr);
    }
    return 0;
}

uint32 AbstractFilter::setAll() {
    if (m_filter == nullptr || MMS::mmsFailed(MMS::FilterDataModifier::allSet(m_filter, m_filterSize, nullptr))) {
        return E_FAIL;
    }
    m_used = true;
    return 0;
}

uint32 AbstractFilter::clearAll() {
    if (m_filter == nullptr ||
        MMS::mmsFailed(MMS::FilterDataModifier::allClear(m_filter, m_filterSize, nullptr))) {
        return E_FAIL;
    }
    m_used = false;
    return 0;
}

uint32 AbstractFilter::set(const MMSAddress& address) {
    if (m_filter == nullptr || address.depth() == 0) {
        return E_FAIL;
    }
    const uint32 rc = mark(address, true, 0);
    if (rc == 0) {
        m_used = true;
    }
    return rc;
}

uint32 AbstractFilter::clear(const MMSAddress& address) {
    if (m_filter == nullptr || address.depth() == 0) {
        return E_FAIL;
    }
    return mark(address, false, 0);
}

// One concrete instance per call at the leaves; a wildcard level fans out over its channels, and
// what the inner walks report is not passed on.
uint32 AbstractFilter::mark(const MMSAddress& address, bool set, unsigned int level) {
    // Levels that already have a concrete channel are skipped; the recursive call starts at level
    // + 1 because nothing above that is a wildcard any more.
    while (level < address.depth() && !address.isAnyCh(level)) {
        ++level;
    }
    if (level >= address.depth()) {
        const uint32 rc =
            set ? MMS::FilterDataModifier::setFast(m_filter, m_filterSize, address.fastAddress(),
                                                   address.channels(), address.depth(), nullptr)
                : MMS::FilterDataModifier::clearFast(m_filter, m_filterSize, address.fastAddress(),
                                                     address.channels(), address.depth(), nullptr);
        return MMS::mmsFailed(rc) ? E_FAIL : 0;
    }
    const uint32 count = address.getChNum(level);
    // Example: depth 3 with wildcards at level 0 (2 channels) and level 2 (3 channels) makes 2
    // copies here, and each inner call makes 3 more, so 6 instances reach setFast or clearFast.
    for (uint32 ch = 0; ch < count; ++ch) {
        // Each channel gets its own copy, since setCh replaces the wildcard that the next channel
        // still has to start from.
        MMSAddress instance(address);
        if (instance.setCh(level, ch) == 0) {
            (void)mark(instance, set, level + 1);
        }
    }
    return 0;
}

uint32 AbstractFilter::merge(const AbstractFilter& other) {
    if (MMS::mmsFailed(
            MMS::FilterDataModifier::orFilters(m_filter, m_filterSize, other.filter(), other.filterSize()))) {
        return E_FAIL;
    }
    // Marks are ORed, so the flag is too: merging an unused filter never resets it.
    m_used = m_used || other.isUsed();
    return 0;
}

uint32 AbstractFilter::copy(const AbstractFilter& other) {
    // Copying onto itself would give memcpy the same block as source and target, which it does not
    // allow.
    if (&other == this) {
        return 0;
    }
    const void* bytes = other.filter();
    const uint32 size = bytes == nullptr ? 0 : other.filterSize();
    // A block of equal size is reused. Going from 120 to 80 bytes frees the old block first and
    // allocates a new one; a source of size 0 only frees. release has already set the size to 0,
    // so a failed allocation leaves null and 0 together.
    if (size != m_filterSize) {
        release();
        if (size != 0) {
            m_filter = MMS::mmsMalloc(size);
            if (m_filter == nullptr) {
                return E_FAIL;
            }
            m_filterSize = size;
        }
    }
    if (size != 0) {
        std::memcpy(m_filter, bytes, size);
    }
    m_used = other.isUsed();
    return 0;
}

uint32 AbstractFilter::import(const void* data, unsigned int size) {
    return data == nullptr || size == 0 ? E_FAIL : 0;
}

const void* AbstractFilter::filter() const {
    return m_filter;
}

unsigned int AbstractFilter::filterSize() const {
    return m_filterSize;
}

uint32 AbstractFilter::refresh() {
    return 0;
}

bool AbstractFilter::isUsed() const {
    return m_used;
}

// ---- NullFilter

NullFilter& NullFilter::getInstance() {
    // C++ builds a function-local static once even when first calls race. It has static storage,
    // so callers must not delete it.
    static NullFilter instance;
    return instance;
}

// The arguments are not looked at, so unlike the base a null collection succeeds, and so does a
// repeated call.
uint32 NullFilter::initialize(FieldCollection*, unsigned int, bool) {
    return 0;
}

uint32 NullFilter::setAll() {
    return 0;
}

uint32 NullFilter::clearAll() {
    return 0;
}

uint32 NullFilter::set(const MMSAddress&) {
    return 0;
}

uint32 NullFilter::clear(const MMSAddress&) {
    return 0;
}

uint32 NullFilter::merge(const AbstractFilter&) {
    return 0;
}

uint32 NullFilter::copy(const AbstractFilter&) {
    return 0;
}

uint32 NullFilter::import(const void*, unsigned int) {
    return 0;
}

const void* NullFilter::filter() const {
    // FieldCache::recall passes this on as a null blob of size 0, exactly as when it gets no
    // filter pointer.
    return nullptr;
}

unsigned int NullFilter::filterSize() const {
    return 0;
}

uint32 NullFilter::refresh() {
    return 0;
}

} // namespace DIVOZAV
