/*
 * Works on an array table known only by its address: the factory's _getArrayPointer finds the
 * slot, and the work is then done on the IArray held there. Writes are bounded by the array's byte
 * size, a table copy goes slot by slot, and a lookup hands out the array's own storage pointer.
 * Nothing here frees a table or marks an array dirty.
 */
#include "parray_ArrayAccessorForClient.h"

#include "hlib_cfg.h"
#include "hlib_string.h"
#include "parray_Array.h"
#include "parray_ArrayFactory.h"

namespace PARRAY {

namespace {
constexpr const char* kSrc = "lib/parray/parray_ArrayAccessorForClient";

// Null stands both for a failed lookup and for an empty slot, so the caller needs only one test.
const IArray* arrayAt(const void* table, unsigned int id) {
    void* const* slot = _getArrayPointer(table, id);
    return slot == nullptr ? nullptr : static_cast<const IArray*>(*slot);
}
} // namespace

unsigned int importArrayTable(void* table, unsigned int id, unsigned int offset, const void* data,
                              unsigned int size) {
    void** slot = _getArrayPointer(table, id);
    if (slot == nullptr || *slot == nullptr)
        return HLIB_E_FAIL;
    // With offset 0xFFFFFFF0 and size 0x20 the 64-bit sum is 0x100000010 and is refused; in 32
    // bits it would come out as 0x10.
    IArray* array = static_cast<IArray*>(*slot);
    // In 64 bits: an offset near the top of the range must not wrap back inside the array.
    if (static_cast<uint64>(offset) + size > array->totalSize()) {
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        return HLIB_E_FAIL;
    }
    char* storage = static_cast<char*>(array->dataPtr());
    if (storage == nullptr || hlib_memcpy(storage + offset, data, size) != HLIB_OK) {
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        return HLIB_E_FAIL;
    }
    return HLIB_OK;
}

unsigned int copyArrayTable(void* destination, const void* source) {
    if (destination == nullptr || source == nullptr)
        return HLIB_E_FAIL;
    // Looking up slot 0 proves the tag and at least one array on each side before the count is
    // read and from is indexed directly.
    void* const* from = _getArrayPointer(source, 0);
    void** to = _getArrayPointer(destination, 0);
    if (from == nullptr || to == nullptr)
        return HLIB_E_FAIL;
    unsigned int const n = _getArrayIDNum(source);
    for (unsigned int i = 0; i < n; ++i) {
        // A destination with fewer arrays than the source stops the copy rather than overrun.
        void** target = _getArrayPointer(destination, i);
        if (target == nullptr)
            return HLIB_E_FAIL;
        if (*target != nullptr && from[i] != nullptr)
            (void)static_cast<IArray*>(*target)->copy(*static_cast<const IArray*>(from[i]));
    }
    return HLIB_OK;
}

unsigned int getArrayPointer(const void*& data, unsigned int& size, const void* table, unsigned int id) {
    data = nullptr;
    size = 0;
    const IArray* array = arrayAt(table, id);
    if (array == nullptr)
        return HLIB_E_FAIL;
    data = array->dataPtr();
    size = array->totalSize();
    return HLIB_OK;
}

} // namespace PARRAY
