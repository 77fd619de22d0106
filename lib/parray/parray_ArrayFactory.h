// Array descriptors and the array tables built from them: a tagged block of array pointers.
#ifndef PARRAY_ARRAYFACTORY_H
#define PARRAY_ARRAYFACTORY_H

#include "hlib_defs.h"
#include "parray_Array.h"

namespace PARRAY {

// One array of a table: element type code (0..7) and the size codes of x, y and z.
// A size code: bits 0-23 value, 24-27 alignment exponent, 28-31 mode (see _decodeArraySize).
struct ArrayInfo {
    unsigned int type;
    unsigned int x;
    unsigned int y;
    unsigned int z;
};
static_assert(sizeof(ArrayInfo) == 16);

// Element type codes.
enum : unsigned int {
    kTypeUINT32 = 0,
    kTypeUINT16 = 1,
    kTypeUINT8 = 2,
    kTypeSINT32 = 3,
    kTypeSINT16 = 4,
    kTypeSINT8 = 5,
    kTypeFLOAT = 6,
    kTypeDOUBLE = 7,
    kTypeCount = 8,
};

// "#Ar1", the first four bytes of every table; n (u32) follows, then one pointer per array.
extern const char gPArrayDataHeaderV1[4];

// Makes and destroys the arrays of one element type in a table slot.
class ITypeAccessor {
public:
    // The slot gets an array of that dimension even when the array got no storage.
    HLIB_NODISCARD virtual unsigned int create(void*& slot, unsigned int dimension, unsigned int x,
                                               unsigned int y, unsigned int z) = 0;
    HLIB_NODISCARD virtual unsigned int destroy(void*& slot, unsigned int dimension) = 0;

protected:
    ~ITypeAccessor() = default;
};

template <class A1, class A2, class A3> class TypeAccessor final : public ITypeAccessor {
public:
    unsigned int create(void*& slot, unsigned int dimension, unsigned int x, unsigned int y,
                        unsigned int z) override;
    unsigned int destroy(void*& slot, unsigned int dimension) override;
};

template <typename T> using TypeAccessorOf = TypeAccessor<Array1D<T>, Array2D<T>, Array3D<T>>;

extern TypeAccessorOf<unsigned int> gAccessorUINT32;
extern TypeAccessorOf<unsigned short> gAccessorUINT16;
extern TypeAccessorOf<unsigned char> gAccessorUINT8;
extern TypeAccessorOf<int> gAccessorSINT32;
extern TypeAccessorOf<short> gAccessorSINT16;
extern TypeAccessorOf<signed char> gAccessorSINT8;
extern TypeAccessorOf<float> gAccessorFLOAT;
extern TypeAccessorOf<double> gAccessorDOUBLE;

struct AccessorRow {
    unsigned int type;
    ITypeAccessor& accessor;
};
// Indexed by the element type code.
extern const AccessorRow gAccessorTable[kTypeCount];

// Builds a table of `count` arrays. On failure `table` is null and `size` 0, and nothing is left
// allocated.
HLIB_NODISCARD unsigned int createArrayTable(void*& table, unsigned int& size, const ArrayInfo* list,
                                             unsigned int count, unsigned int numX, unsigned int numY);
// Destroys every array and frees the block; stops, leaving the block, at an array it cannot destroy.
HLIB_NODISCARD unsigned int destroyArrayTable(void* table, const ArrayInfo* list, unsigned int count);

unsigned int _decodeArraySize(unsigned int code, unsigned int numX, unsigned int numY);
// 0 when the x code is 0; otherwise the number of leading nonzero codes.
unsigned int _decodeArrayDimension(const ArrayInfo& info);

// Address of slot `id`; null after a report for a null or untagged table or an id not below n.
void** _getArrayPointer(void* table, unsigned int id);
void* const* _getArrayPointer(const void* table, unsigned int id);
// Address of slot 0 and the array count. The plug-in's build checks the tag (null and 0 without it).
void** _getArrayTablePointer(void* table);
void* const* _getArrayTablePointer(const void* table);
unsigned int _getArrayIDNum(const void* table);

} // namespace PARRAY

#endif // PARRAY_ARRAYFACTORY_H
