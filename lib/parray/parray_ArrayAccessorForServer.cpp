/*
 * Owns one array table and keeps a decoded cache entry per array beside it, so that element access
 * goes straight to the IArray without a table lookup. initialize builds the table and fills the
 * cache; finalize takes both down and also runs before a rebuild and on destruction. setParam
 * raises an entry's dirty flag, and hasArrayDirty and checkNextDirty lower it again, with
 * m_dirtyNum following each change.
 */
#include "parray_ArrayAccessorForServer.h"

namespace PARRAY {

ArrayAccessorForServer::ArrayAccessorForServer() : m_table(nullptr), m_list(nullptr), m_dirtyNum(0) {}

ArrayAccessorForServer::~ArrayAccessorForServer() {
    (void)finalize();
}

unsigned int ArrayAccessorForServer::initialize(const ArrayInfo* list, unsigned int count, unsigned int numX,
                                                unsigned int numY) {
    if (list == nullptr || count == 0) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return HLIB_E_FAIL;
    }
    (void)finalize();
    void* table = nullptr;
    unsigned int size = 0;
    unsigned int const rc = createArrayTable(table, size, list, count, numX, numY);
    if (rc != HLIB_OK) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return rc;
    }
    m_table = table;
    // finalize needs the list again, because destroyArrayTable takes each array's type and
    // dimension from it.
    m_list = list;
    m_cache.reserve(count);
    void** slots = _getArrayTablePointer(table);
    // Slot i belongs to descriptor i. The sizes are decoded with the same numX and numY that
    // createArrayTable was given, so the cached shape is the one requested for the array.
    for (unsigned int i = 0; i < count; ++i) {
        m_cache.push_back({list[i].type, _decodeArrayDimension(list[i]),
                           _decodeArraySize(list[i].x, numX, numY), _decodeArraySize(list[i].y, numX, numY),
                           _decodeArraySize(list[i].z, numX, numY), static_cast<IArray*>(slots[i]), false});
    }
    return HLIB_OK;
}

unsigned int ArrayAccessorForServer::finalize() {
    // A table that cannot be taken apart is dropped; it never stays half in use.
    if (m_table != nullptr)
        (void)destroyArrayTable(m_table, m_list, static_cast<unsigned int>(m_cache.size()));
    m_table = nullptr;
    m_list = nullptr;
    m_cache.clear();
    m_dirtyNum = 0;
    return HLIB_OK;
}

unsigned int ArrayAccessorForServer::getArrayPointer(void*& data, unsigned int& size, unsigned int id) const {
    data = nullptr;
    size = 0;
    if (id >= m_cache.size()) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return HLIB_E_FAIL;
    }
    IArray* array = m_cache[id].array;
    if (array == nullptr)
        return HLIB_E_FAIL;
    data = array->dataPtr();
    size = array->totalSize();
    return HLIB_OK;
}

bool ArrayAccessorForServer::hasArrayDirty(unsigned int id) {
    if (id >= m_cache.size()) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return false;
    }
    if (!m_cache[id].dirty)
        return false;
    m_cache[id].dirty = false;
    // setParam counts an entry only when its flag goes up, so lowering the flag must take exactly
    // one off again.
    --m_dirtyNum;
    return true;
}

// With arrays 1 and 4 flagged and id starting at 0, successive calls stop at 1, then 4, then fail
// with id at the array count. The caller need not advance id, since the flag found is cleared and
// the next scan passes over it.
unsigned int ArrayAccessorForServer::checkNextDirty(unsigned int& id) {
    unsigned int const n = arrayIDNum();
    if (id >= n)
        return HLIB_E_FAIL;
    for (; id < n; ++id) {
        if (m_cache[id].dirty) {
            m_cache[id].dirty = false;
            --m_dirtyNum;
            return HLIB_OK;
        }
    }
    return HLIB_E_FAIL;
}

} // namespace PARRAY
