/*
 * Builds, reads and destroys array tables: one zeroed block holding a four-byte tag, a 32-bit
 * count and then one IArray pointer per descriptor. createArrayTable decodes each descriptor's
 * size codes and lets the accessor row for its element type create the array in its slot;
 * destroyArrayTable walks the same list to undo this. The table stores neither types nor
 * dimensions, so destruction needs the descriptors in the order used for building. The lookup
 * functions return slot addresses, not the arrays themselves.
 */
#include "parray_ArrayFactory.h"

#include "hlib_cfg.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace PARRAY {

namespace {

constexpr const char* kSrc = "lib/parray/parray_ArrayFactory";
// Four bytes of tag and four of count. With 8-byte pointers slot 0 is therefore aligned, and a
// table of 3 arrays takes 8 + 3 * 8 = 32 bytes.
constexpr unsigned int kHeaderSize = 8;

bool hasTag(const void* table) {
    return table != nullptr && std::memcmp(table, gPArrayDataHeaderV1, sizeof gPArrayDataHeaderV1) == 0;
}

// Does not look at the tag; callers that may be handed something other than a table must use
// hasTag first.
unsigned int readCount(const void* table) {
    unsigned int n;
    std::memcpy(&n, static_cast<const char*>(table) + 4, sizeof n);
    return n;
}

void** slotsOf(void* table) {
    return reinterpret_cast<void**>(static_cast<char*>(table) + kHeaderSize);
}

void* const* slotsOf(const void* table) {
    return reinterpret_cast<void* const*>(static_cast<const char*>(table) + kHeaderSize);
}

// Destroys the arrays in the first `made` slots of a table that could not be finished.
void destroyMade(void* table, const ArrayInfo* list, unsigned int made) {
    void** slots = slotsOf(table);
    for (unsigned int i = 0; i < made; ++i) {
        // Empty slots are skipped because destroy refuses a null slot.
        if (slots[i] != nullptr)
            (void)gAccessorTable[list[i].type].accessor.destroy(slots[i], _decodeArrayDimension(list[i]));
    }
}

} // namespace

const char gPArrayDataHeaderV1[4] = {'#', 'A', 'r', '1'};

// A dimension outside 1 to 3 reaches the same failure as a refused allocation: the slot is set to
// null and the call reports. The nothrow form of new is what turns a lack of memory for the object
// into that null.
template <class A1, class A2, class A3>
unsigned int TypeAccessor<A1, A2, A3>::create(void*& slot, unsigned int dimension, unsigned int x,
                                              unsigned int y, unsigned int z) {
    IArray* array = nullptr;
    switch (dimension) {
    case 1:
        array = new (std::nothrow) A1(x);
        break;
    case 2:
        array = new (std::nothrow) A2(x, y);
        break;
    case 3:
        array = new (std::nothrow) A3(x, y, z);
        break;
    default:
        break;
    }
    slot = array;
    if (array == nullptr) {
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        return HLIB_E_FAIL;
    }
    return HLIB_OK;
}

template <class A1, class A2, class A3>
unsigned int TypeAccessor<A1, A2, A3>::destroy(void*& slot, unsigned int dimension) {
    if (slot == nullptr || dimension < 1 || dimension > 3)
        return HLIB_E_FAIL;
    // Deletion goes through IArray for every dimension, so the dimension is only checked for its
    // range and does not select a class.
    delete static_cast<IArray*>(slot);
    slot = nullptr;
    return HLIB_OK;
}

TypeAccessorOf<unsigned int> gAccessorUINT32;
TypeAccessorOf<unsigned short> gAccessorUINT16;
TypeAccessorOf<unsigned char> gAccessorUINT8;
TypeAccessorOf<int> gAccessorSINT32;
TypeAccessorOf<short> gAccessorSINT16;
TypeAccessorOf<signed char> gAccessorSINT8;
TypeAccessorOf<float> gAccessorFLOAT;
TypeAccessorOf<double> gAccessorDOUBLE;

// The rows must stay in the order of the type codes: callers index with the code and do not search
// the type field.
const AccessorRow gAccessorTable[kTypeCount] = {
    {kTypeUINT32, gAccessorUINT32}, {kTypeUINT16, gAccessorUINT16}, {kTypeUINT8, gAccessorUINT8},
    {kTypeSINT32, gAccessorSINT32}, {kTypeSINT16, gAccessorSINT16}, {kTypeSINT8, gAccessorSINT8},
    {kTypeFLOAT, gAccessorFLOAT},   {kTypeDOUBLE, gAccessorDOUBLE},
};

// The mode scales the value first and the alignment is applied last. Code 0x12000003 has mode 1,
// exponent 2 and value 3: with numX 5 it gives 15, rounded up to 16.
unsigned int _decodeArraySize(unsigned int code, unsigned int numX, unsigned int numY) {
    unsigned int const value = code & 0x00FFFFFFu;
    unsigned int const align = (code >> 24) & 0xFu;
    unsigned int const mode = code >> 28;
    unsigned int size = value;
    switch (mode) {
    case 0:
        break;
    case 1:
        size = value * numX;
        break;
    case 2:
        size = value * numY;
        break;
    case 3:
    case 4: {
        // A divisor of 0 gives an array without storage rather than a fault.
        if (value == 0) {
            (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
            size = 0;
            break;
        }
        unsigned int const n = mode == 3 ? numX : numY;
        // Division rounds up so that a partial group still gets an element: n 10 with value 4
        // gives 13 / 4 = 3.
        size = (n + value - 1) / value;
        break;
    }
    default:
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        break;
    }
    // An exponent above 6 is reported and the size stays unaligned; 0 means no alignment.
    if (align > 6) {
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
    } else if (align > 0) {
        // Rounds up to a multiple of 2 to the power align: exponent 4 gives mask 15 and turns 17
        // into 32.
        unsigned int const mask = (1u << align) - 1u;
        size = (size + mask) & ~mask;
    }
    return size;
}

// Judges the raw codes, not the decoded sizes, so a nonzero code that decodes to 0 still counts as
// a dimension. The first zero code ends the count: with y 0, a nonzero z is ignored.
unsigned int _decodeArrayDimension(const ArrayInfo& info) {
    if (info.x == 0)
        return 0;
    if (info.y == 0)
        return 1;
    if (info.z == 0)
        return 2;
    return 3;
}

unsigned int createArrayTable(void*& table, unsigned int& size, const ArrayInfo* list, unsigned int count,
                              unsigned int numX, unsigned int numY) {
    table = nullptr;
    size = 0;
    if (list == nullptr || count == 0 || numX == 0 || numY == 0) {
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        return HLIB_E_FAIL;
    }
    // Computed in 64 bits because size is returned as 32 bits; a count whose table would not fit
    // is refused before anything is allocated.
    uint64 const bytes = kHeaderSize + static_cast<uint64>(count) * sizeof(void*);
    if (bytes > 0xFFFFFFFFull) {
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        return HLIB_E_FAIL;
    }
    // Zeroed memory makes each slot null until its array is created.
    void* block = std::calloc(1, static_cast<size_t>(bytes));
    if (block == nullptr) {
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        return HLIB_E_FAIL;
    }
    std::memcpy(block, gPArrayDataHeaderV1, sizeof gPArrayDataHeaderV1);
    std::memcpy(static_cast<char*>(block) + 4, &count, sizeof count);
    void** slots = slotsOf(block);
    for (unsigned int i = 0; i < count; ++i) {
        const ArrayInfo& info = list[i];
        bool made = false;
        if (info.type >= kTypeCount) {
            (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        } else {
            unsigned int const x = _decodeArraySize(info.x, numX, numY);
            unsigned int const y = _decodeArraySize(info.y, numX, numY);
            unsigned int const z = _decodeArraySize(info.z, numX, numY);
            // The dimension comes from the codes, and an x code of 0 gives dimension 0, which
            // create refuses; such a descriptor fails the whole table.
            made = gAccessorTable[info.type].accessor.create(slots[i], _decodeArrayDimension(info), x, y,
                                                             z) == HLIB_OK;
            if (!made)
                (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        }
        if (!made) {
            // A half-built table is taken apart again, so that a failure leaves nothing behind.
            destroyMade(block, list, i);
            std::free(block);
            return HLIB_E_FAIL;
        }
    }
    // The outputs are set only once every slot is filled, so a caller cannot pick up a partial
    // table.
    table = block;
    size = static_cast<unsigned int>(bytes);
    return HLIB_OK;
}

unsigned int destroyArrayTable(void* table, const ArrayInfo* list, unsigned int count) {
    if (table == nullptr || list == nullptr || count == 0) {
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        return HLIB_E_FAIL;
    }
    if (!hasTag(table)) {
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        return HLIB_E_FAIL;
    }
    // The count stored in the table drives the loop. A longer list is accepted and its extra
    // descriptors are not used.
    unsigned int const n = readCount(table);
    // The list must describe every array; reading past its end would take a stranger's descriptor.
    if (n > count) {
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        return HLIB_E_FAIL;
    }
    void** slots = slotsOf(table);
    for (unsigned int i = 0; i < n; ++i) {
        if (list[i].type >= kTypeCount) {
            (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
            return HLIB_E_FAIL;
        }
        // destroy sets the slot to null, so if a later array stops the loop, the slots already
        // passed hold no dangling pointers.
        if (gAccessorTable[list[i].type].accessor.destroy(slots[i], _decodeArrayDimension(list[i])) !=
            HLIB_OK) {
            (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
            return HLIB_E_FAIL;
        }
    }
    std::memset(table, 0, kHeaderSize);
    std::free(table);
    return HLIB_OK;
}

void* const* _getArrayPointer(const void* table, unsigned int id) {
    // The tag is tested first, so the count is read only from a block that carries a table header.
    if (!hasTag(table) || id >= readCount(table)) {
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        return nullptr;
    }
    return slotsOf(table) + id;
}

void** _getArrayPointer(void* table, unsigned int id) {
    return const_cast<void**>(_getArrayPointer(static_cast<const void*>(table), id));
}

#ifdef PARRAY_COMPONENT_BUILD

void* const* _getArrayTablePointer(const void* table) {
    if (!hasTag(table)) {
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        return nullptr;
    }
    return slotsOf(table);
}

unsigned int _getArrayIDNum(const void* table) {
    if (!hasTag(table)) {
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        return 0;
    }
    return readCount(table);
}

#else

// This variant checks nothing and needs a real table from its caller;
// ArrayAccessorForServer::initialize meets that by calling it right after a successful
// createArrayTable.
void* const* _getArrayTablePointer(const void* table) {
    return slotsOf(table);
}
unsigned int _getArrayIDNum(const void* table) {
    return readCount(table);
}

#endif

void** _getArrayTablePointer(void* table) {
    return const_cast<void**>(_getArrayTablePointer(static_cast<const void*>(table)));
}

} // namespace PARRAY
