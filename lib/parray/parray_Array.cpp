/*
 * Implements three array templates that keep one-, two- or three-dimensional numbers in a single
 * contiguous block, with the last index running fastest. A requested shape is reduced to an
 * element count, and fits() must accept that count before storage is taken. The array then either
 * owns a zero-filled heap block or views memory supplied by the caller; m_owner records which, and
 * release() acts on it. Initialization and assignment drop the old storage and shape before trying
 * the new one, so a failure leaves an empty array. The instantiations at the end generate the code
 * for the supported element types.
 */
#include "parray_Array.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace PARRAY {

namespace {

// Element count of a shape in 64 bits; 0 when a size is 0.
constexpr uint64 kTooBig = 0xFFFFFFFFFFFFFFFFull;

// Returns kTooBig as soon as x * y passes 32 bits, which fits() then refuses. Below that limit the
// product with z stays under 64 bits. For example 65536 x 65536 would wrap to 0 in 32 bits, but
// here it is recognised as too large.
uint64 elementCount(unsigned int x, unsigned int y, unsigned int z) {
    uint64 const xy = static_cast<uint64>(x) * y; // cannot overflow 64 bits
    if (xy > 0xFFFFFFFFull)
        return kTooBig;
    return xy * z;
}

// Whether a nonzero count and its bytes fit the 32-bit counts and sizes of an array.
template <typename T> bool fits(uint64 count) {
    // Dividing the limit avoids a multiplication that could overflow. With 8-byte elements the
    // largest accepted count is 536870911, whose 4294967288 bytes still fit the 32-bit
    // totalSize().
    return count != 0 && count <= 0xFFFFFFFFull / sizeof(T);
}

// The trailing parentheses zero the elements, and nothrow turns a failed allocation into null,
// which callers must test. The block comes from array new, so release() has to use delete[].
template <typename T> T* allocateZeroed(unsigned int count) {
    return new (std::nothrow) T[count]();
}

// The overloads match the element types instantiated at the end, so printRow() finds an exact one
// for each.
void printElement(unsigned int v) {
    std::printf("%d", static_cast<int>(v));
}
void printElement(unsigned short v) {
    std::printf("%d", static_cast<int>(v));
}
void printElement(unsigned char v) {
    std::printf("%d", static_cast<int>(v));
}
void printElement(int v) {
    std::printf("%d", v);
}
void printElement(short v) {
    std::printf("%d", static_cast<int>(v));
}
void printElement(signed char v) {
    std::printf("%d", static_cast<int>(v));
}
void printElement(float v) {
    std::printf("%f", static_cast<double>(v));
}
void printElement(double v) {
    std::printf("%lf", v);
}

// One row: every element followed by "," unless it is the row's last, then a space.
template <typename T> void printRow(const T* row, unsigned int n) {
    // A row of 1, 2, 3 prints as "1, 2, 3 "; the closing space separates it from the brace that
    // the caller writes.
    for (unsigned int i = 0; i < n; ++i) {
        printElement(row[i]);
        std::fputs(i + 1 < n ? ", " : " ", stdout);
    }
}

// Works through IArray, so the two arrays may differ in element type and shape. A target of 4
// floats (16 bytes) and a source of 10 shorts (20 bytes) copy 16 bytes, the bit patterns of the
// first 8 shorts. Target bytes beyond the copied length keep their values.
unsigned int copyBytes(IArray& target, IArray const& source) {
    void* to = target.dataPtr();
    const void* from = source.dataPtr();
    unsigned int const a = target.totalSize();
    unsigned int const b = source.totalSize();
    unsigned int const n = a < b ? a : b;
    // Two arrays can view overlapping parts of the same memory, which memmove allows and memcpy
    // does not.
    if (to != nullptr && from != nullptr && n != 0 && to != from)
        std::memmove(to, from, n);
    // Also the answer when nothing was copied, for instance because one side is empty.
    return HLIB_OK;
}

} // namespace

// ---- Array1D ----

template <typename T> T Array1D<T>::gDummy{};

// This empty state is what the other constructors delegate to first: initialize() and operator=
// begin with release(), which reads m_owner.
template <typename T> Array1D<T>::Array1D() : m_data(nullptr), m_num(0), m_owner(false) {}

// The result is dropped, so after a failure the caller can only tell from isValid() being false.
template <typename T> Array1D<T>::Array1D(unsigned int x) : Array1D() {
    (void)initialize(x);
}

template <typename T> Array1D<T>::Array1D(const Array1D& other) : Array1D() {
    *this = other;
}

template <typename T>
Array1D<T>::Array1D(Array1D&& other) noexcept
    : m_data(other.m_data), m_num(other.m_num), m_owner(other.m_owner) {
    // Only one of the two may free the block. The source remains as a view, usable only as long as
    // the new owner keeps the storage.
    other.m_owner = false;
}

// Copies deeply, so assigning from a view gives an array that owns its storage. No move assignment
// is declared, so assigning a temporary also copies.
template <typename T> Array1D<T>& Array1D<T>::operator=(const Array1D& other) {
    // Without this test release() would discard the very data to be copied and leave the array
    // empty.
    if (this == &other)
        return *this;
    release();
    m_num = 0;
    if (other.m_data == nullptr || other.m_num == 0)
        return *this;
    T* data = allocateZeroed<T>(other.m_num);
    // The array is already empty here and stays so; there is no status to return, so isValid() has
    // to be checked.
    if (data == nullptr) {
        (void)hlib_cfg_dbgbrk(kArraySource, __LINE__);
        return *this;
    }
    std::memcpy(data, other.m_data, static_cast<size_t>(other.m_num) * sizeof(T));
    m_data = data;
    m_num = other.m_num;
    m_owner = true;
    return *this;
}

template <typename T> Array1D<T>::~Array1D() {
    release();
}

// Leaves the element count alone, so callers that keep using the object must reset it. Calling it
// twice is harmless, since the pointer and the flag are cleared.
template <typename T> void Array1D<T>::release() {
    if (m_owner)
        delete[] m_data;
    m_data = nullptr;
    m_owner = false;
}

template <typename T> unsigned int Array1D<T>::initialize(unsigned int x) {
    release();
    m_num = 0;
    // A size of 0 is refused too; an empty array comes from the default constructor or clear().
    if (!fits<T>(x)) {
        (void)hlib_cfg_dbgbrk(kArraySource, __LINE__);
        return HLIB_E_FAIL;
    }
    T* data = allocateZeroed<T>(x);
    if (data == nullptr) {
        (void)hlib_cfg_dbgbrk(kArraySource, __LINE__);
        return HLIB_E_FAIL;
    }
    m_data = data;
    m_num = x;
    m_owner = true;
    return HLIB_OK;
}

template <typename T>
unsigned int Array1D<T>::initializeWithExistMemory(void* memory, unsigned int sizeInBytes, unsigned int x) {
    release();
    m_num = 0;
    // The buffer may be larger than needed but not smaller: 10 four-byte elements accept 40 bytes
    // and refuse 39.
    if (memory == nullptr || !fits<T>(x) || static_cast<uint64>(x) * sizeof(T) > sizeInBytes) {
        (void)hlib_cfg_dbgbrk(kArraySource, __LINE__);
        return HLIB_E_FAIL;
    }
    // m_owner is still false from release(), which keeps the destructor from freeing the caller's
    // memory. The address must be suitably aligned for T.
    m_data = static_cast<T*>(memory);
    m_num = x;
    return HLIB_OK;
}

template <typename T> unsigned int Array1D<T>::clear() {
    release();
    m_num = 0;
    return HLIB_OK;
}

template <typename T> unsigned int Array1D<T>::num(unsigned int d) const {
    if (d == 0)
        return m_num;
    (void)hlib_cfg_dbgbrk(kArraySource, __LINE__);
    return 0;
}

// Drops the unused indices and defers to the one-index overload, whose range check depends on the
// build.
template <typename T> unsigned int Array1D<T>::pos(unsigned int x, unsigned int, unsigned int) const {
    return pos(x);
}

template <typename T> unsigned int Array1D<T>::copy(IArray const& source) {
    return copyBytes(*this, source);
}

// An array without storage prints "{ }", whereas the two- and three-dimensional versions print
// "null".
template <typename T> unsigned int Array1D<T>::print() const {
    std::fputs("{ ", stdout);
    if (m_data != nullptr)
        printRow(m_data, m_num);
    std::fputs("}\n", stdout);
    return HLIB_OK;
}

// ---- Array2D ----

template <typename T> T Array2D<T>::gDummy{};

// The x size is not stored but derived: a 3 x 4 array holds m_total 12 and m_numY 4, and num(0)
// divides them to get 3.
template <typename T> Array2D<T>::Array2D() : m_data(nullptr), m_total(0), m_numY(0), m_owner(false) {}

template <typename T> Array2D<T>::Array2D(unsigned int x, unsigned int y) : Array2D() {
    (void)initialize(x, y);
}

template <typename T> Array2D<T>::Array2D(const Array2D& other) : Array2D() {
    *this = other;
}

template <typename T>
Array2D<T>::Array2D(Array2D&& other) noexcept
    : m_data(other.m_data), m_total(other.m_total), m_numY(other.m_numY), m_owner(other.m_owner) {
    other.m_owner = false;
}

template <typename T> Array2D<T>& Array2D<T>::operator=(const Array2D& other) {
    if (this == &other)
        return *this;
    release();
    m_total = 0;
    m_numY = 0;
    if (other.m_data == nullptr || other.m_total == 0)
        return *this;
    T* data = allocateZeroed<T>(other.m_total);
    if (data == nullptr) {
        (void)hlib_cfg_dbgbrk(kArraySource, __LINE__);
        return *this;
    }
    std::memcpy(data, other.m_data, static_cast<size_t>(other.m_total) * sizeof(T));
    m_data = data;
    m_total = other.m_total;
    m_numY = other.m_numY;
    m_owner = true;
    return *this;
}

template <typename T> Array2D<T>::~Array2D() {
    release();
}

// Does not touch m_total or m_numY; initialization and assignment reset both, clear() only
// m_total.
template <typename T> void Array2D<T>::release() {
    if (m_owner)
        delete[] m_data;
    m_data = nullptr;
    m_owner = false;
}

template <typename T> unsigned int Array2D<T>::initialize(unsigned int x, unsigned int y) {
    release();
    m_total = 0;
    m_numY = 0;
    // The z size of 1 lets the three-dimensional count serve two dimensions.
    uint64 const count = elementCount(x, y, 1);
    if (!fits<T>(count)) {
        (void)hlib_cfg_dbgbrk(kArraySource, __LINE__);
        return HLIB_E_FAIL;
    }
    T* data = allocateZeroed<T>(static_cast<unsigned int>(count));
    if (data == nullptr) {
        (void)hlib_cfg_dbgbrk(kArraySource, __LINE__);
        return HLIB_E_FAIL;
    }
    m_data = data;
    m_total = static_cast<unsigned int>(count);
    m_numY = y;
    m_owner = true;
    return HLIB_OK;
}

template <typename T>
unsigned int Array2D<T>::initializeWithExistMemory(void* memory, unsigned int sizeInBytes, unsigned int x,
                                                   unsigned int y) {
    release();
    m_total = 0;
    m_numY = 0;
    uint64 const count = elementCount(x, y, 1);
    if (memory == nullptr || !fits<T>(count) || count * sizeof(T) > sizeInBytes) {
        (void)hlib_cfg_dbgbrk(kArraySource, __LINE__);
        return HLIB_E_FAIL;
    }
    m_data = static_cast<T*>(memory);
    m_total = static_cast<unsigned int>(count);
    m_numY = y;
    return HLIB_OK;
}

template <typename T> unsigned int Array2D<T>::clear() {
    release();
    m_total = 0;
    return HLIB_OK;
}

template <typename T> unsigned int Array2D<T>::num(unsigned int d) const {
    switch (d) {
    case 0:
        return m_total == 0 || m_numY == 0 ? 0 : m_total / m_numY;
    case 1:
        // m_numY survives clear(), so m_total decides: a cleared 3 x 4 array still holds 4 there
        // but must answer 0.
        return m_total == 0 ? 0 : m_numY;
    default:
        (void)hlib_cfg_dbgbrk(kArraySource, __LINE__);
        return 0;
    }
}

template <typename T> unsigned int Array2D<T>::pos(unsigned int x, unsigned int y, unsigned int) const {
    return pos(x, y);
}

template <typename T> unsigned int Array2D<T>::copy(IArray const& source) {
    return copyBytes(*this, source);
}

template <typename T> unsigned int Array2D<T>::print() const {
    if (m_data == nullptr) {
        std::fputs("null\n", stdout);
        return HLIB_OK;
    }
    std::fputs("{\n", stdout);
    unsigned int const rows = num(0);
    for (unsigned int x = 0; x < rows; ++x) {
        std::fputs("\t{ ", stdout);
        // Row x starts x * m_numY elements into the block; widening to size_t first keeps the
        // offset from being computed in 32 bits on 64-bit platforms.
        printRow(m_data + static_cast<size_t>(x) * m_numY, m_numY);
        std::fputs(x + 1 < rows ? "},\n" : "}\n", stdout);
    }
    std::fputs("}\n", stdout);
    return HLIB_OK;
}

// ---- Array3D ----

template <typename T> T Array3D<T>::gDummy{};

// Two strides and the total describe the shape: 2 x 3 x 4 gives m_total 24, m_strideX 12 and
// m_numZ 4.
template <typename T>
Array3D<T>::Array3D() : m_data(nullptr), m_total(0), m_strideX(0), m_numZ(0), m_owner(false) {}

template <typename T> Array3D<T>::Array3D(unsigned int x, unsigned int y, unsigned int z) : Array3D() {
    (void)initialize(x, y, z);
}

template <typename T> Array3D<T>::Array3D(const Array3D& other) : Array3D() {
    *this = other;
}

template <typename T>
Array3D<T>::Array3D(Array3D&& other) noexcept
    : m_data(other.m_data), m_total(other.m_total), m_strideX(other.m_strideX), m_numZ(other.m_numZ),
      m_owner(other.m_owner) {
    other.m_owner = false;
}

template <typename T> Array3D<T>& Array3D<T>::operator=(const Array3D& other) {
    if (this == &other)
        return *this;
    release();
    m_total = 0;
    m_strideX = 0;
    m_numZ = 0;
    if (other.m_data == nullptr || other.m_total == 0)
        return *this;
    T* data = allocateZeroed<T>(other.m_total);
    if (data == nullptr) {
        (void)hlib_cfg_dbgbrk(kArraySource, __LINE__);
        return *this;
    }
    std::memcpy(data, other.m_data, static_cast<size_t>(other.m_total) * sizeof(T));
    m_data = data;
    m_total = other.m_total;
    // The strides must travel with the total, or the copied elements would be addressed under a
    // different shape.
    m_strideX = other.m_strideX;
    m_numZ = other.m_numZ;
    m_owner = true;
    return *this;
}

template <typename T> Array3D<T>::~Array3D() {
    release();
}

template <typename T> void Array3D<T>::release() {
    if (m_owner)
        delete[] m_data;
    m_data = nullptr;
    m_owner = false;
}

template <typename T> unsigned int Array3D<T>::initialize(unsigned int x, unsigned int y, unsigned int z) {
    release();
    m_total = 0;
    m_strideX = 0;
    m_numZ = 0;
    uint64 const count = elementCount(x, y, z);
    if (!fits<T>(count)) {
        (void)hlib_cfg_dbgbrk(kArraySource, __LINE__);
        return HLIB_E_FAIL;
    }
    T* data = allocateZeroed<T>(static_cast<unsigned int>(count));
    if (data == nullptr) {
        (void)hlib_cfg_dbgbrk(kArraySource, __LINE__);
        return HLIB_E_FAIL;
    }
    m_data = data;
    m_total = static_cast<unsigned int>(count);
    m_strideX = y * z; // fits: x·y·z does and x is not 0
    m_numZ = z;
    m_owner = true;
    return HLIB_OK;
}

template <typename T>
unsigned int Array3D<T>::initializeWithExistMemory(void* memory, unsigned int sizeInBytes, unsigned int x,
                                                   unsigned int y, unsigned int z) {
    release();
    m_total = 0;
    m_strideX = 0;
    m_numZ = 0;
    uint64 const count = elementCount(x, y, z);
    if (memory == nullptr || !fits<T>(count) || count * sizeof(T) > sizeInBytes) {
        (void)hlib_cfg_dbgbrk(kArraySource, __LINE__);
        return HLIB_E_FAIL;
    }
    m_data = static_cast<T*>(memory);
    m_total = static_cast<unsigned int>(count);
    // Cannot wrap, because the whole count passed fits() and x is at least 1.
    m_strideX = y * z;
    m_numZ = z;
    return HLIB_OK;
}

template <typename T> unsigned int Array3D<T>::clear() {
    release();
    m_total = 0;
    m_numZ = 0;
    return HLIB_OK;
}

template <typename T> unsigned int Array3D<T>::num(unsigned int d) const {
    // Tested before emptiness, so a wrong dimension is reported even for an empty array.
    if (d > 2) {
        (void)hlib_cfg_dbgbrk(kArraySource, __LINE__);
        return 0;
    }
    // Covers a cleared array, which keeps m_strideX, and guards the divisions below against zero.
    if (m_total == 0 || m_strideX == 0 || m_numZ == 0)
        return 0;
    if (d == 0)
        return m_total / m_strideX;
    // For 2 x 3 x 4 this is 12 / 4 = 3, while dimension 0 gives 24 / 12 = 2.
    if (d == 1)
        return m_strideX / m_numZ;
    return m_numZ;
}

// In a 2 x 3 x 4 array, (1, 2, 3) maps to 12 + 8 + 3 = 23, the last element. The checked build
// reports a bad index and answers 0, which is also the position of the first element, so the
// result alone does not show the failure. The other build does no check.
template <typename T> unsigned int Array3D<T>::pos(unsigned int x, unsigned int y, unsigned int z) const {
#ifdef PARRAY_COMPONENT_BUILD
    if (checkRange(x, y, z))
        return x * m_strideX + y * m_numZ + z;
    (void)hlib_cfg_dbgbrk(kArraySource, __LINE__);
    return 0;
#else
    return x * m_strideX + y * m_numZ + z;
#endif
}

template <typename T> unsigned int Array3D<T>::copy(IArray const& source) {
    return copyBytes(*this, source);
}

template <typename T> unsigned int Array3D<T>::print() const {
    if (m_data == nullptr) {
        std::fputs("null\n", stdout);
        return HLIB_OK;
    }
    std::fputs("{\n", stdout);
    unsigned int const nx = num(0);
    unsigned int const ny = num(1);
    for (unsigned int x = 0; x < nx; ++x) {
        std::fputs("\t{\n", stdout);
        for (unsigned int y = 0; y < ny; ++y) {
            std::fputs("\t\t{ ", stdout);
            printRow(m_data + static_cast<size_t>(x) * m_strideX + static_cast<size_t>(y) * m_numZ, m_numZ);
            std::fputs(y + 1 < ny ? "},\n" : "}\n", stdout);
        }
        std::fputs(x + 1 < nx ? "\t},\n" : "\t}\n", stdout);
    }
    std::fputs("}\n", stdout);
    return HLIB_OK;
}

// The header declares these instantiations extern, so a new element type needs an entry in both
// lists, and a printElement() overload if its values need their own format.
#define PARRAY_DEFINE_ARRAYS(T)                                                                              \
    template class Array1D<T>;                                                                               \
    template class Array2D<T>;                                                                               \
    template class Array3D<T>;
PARRAY_DEFINE_ARRAYS(unsigned int)
PARRAY_DEFINE_ARRAYS(unsigned short)
PARRAY_DEFINE_ARRAYS(unsigned char)
PARRAY_DEFINE_ARRAYS(int)
PARRAY_DEFINE_ARRAYS(short)
PARRAY_DEFINE_ARRAYS(signed char)
PARRAY_DEFINE_ARRAYS(float)
PARRAY_DEFINE_ARRAYS(double)
#undef PARRAY_DEFINE_ARRAYS

} // namespace PARRAY
