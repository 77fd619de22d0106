// Typed one-, two- and three-dimensional number arrays that the host and its components share.
#ifndef PARRAY_ARRAY_H
#define PARRAY_ARRAY_H

#include "hlib_cfg.h"
#include "hlib_defs.h"

// The plug-in's build (PARRAY_COMPONENT_BUILD) range-checks element access; the engine's does
// not. Both builds have the same classes and layouts.

namespace PARRAY {

// Source name of the arrays' debug-break reports.
inline constexpr const char* kArraySource = "lib/parray/parray_Array";

// What the array tables reach every array through, whatever its element type and shape.
class IArray {
public:
    virtual ~IArray() = default;
    // Null when the array has no storage.
    virtual void* dataPtr() = 0;
    virtual const void* dataPtr() const = 0;
    // Element count times element width.
    virtual unsigned int totalSize() const = 0;
    virtual unsigned int totalNum() const = 0;
    virtual unsigned int dimension() const = 0;
    // Elements along dimension d; 0 after a report for a dimension the array lacks.
    virtual unsigned int num(unsigned int d) const = 0;
    virtual bool isValid() const = 0;
    // Linear position; indices beyond the array's dimension are ignored.
    virtual unsigned int pos(unsigned int x, unsigned int y, unsigned int z) const = 0;
    // Raw bytes, the smaller of both sizes, from the start of the other array; no conversion.
    virtual unsigned int copy(IArray const& source) = 0;
    virtual unsigned int print() const = 0;
};

template <typename T> class Array1D : public IArray {
public:
    Array1D();
    explicit Array1D(unsigned int x);
    Array1D(const Array1D& other);
    // The source keeps its pointer and count but no longer frees the storage.
    Array1D(Array1D&& other) noexcept;
    Array1D& operator=(const Array1D& other);
    ~Array1D() override;

    // Owned, zero-filled storage of x elements.
    HLIB_NODISCARD unsigned int initialize(unsigned int x);
    // A view of memory that the caller keeps alive and frees; it is neither cleared nor freed here.
    HLIB_NODISCARD unsigned int initializeWithExistMemory(void* memory, unsigned int sizeInBytes,
                                                          unsigned int x);
    unsigned int clear();

    void* dataPtr() override { return m_data; }
    const void* dataPtr() const override { return m_data; }
    unsigned int totalSize() const override { return m_num * static_cast<unsigned int>(sizeof(T)); }
    unsigned int totalNum() const override { return m_num; }
    unsigned int dimension() const override { return 1; }
    unsigned int num(unsigned int d) const override;
    bool isValid() const override { return m_data != nullptr; }
    unsigned int pos(unsigned int x, unsigned int y, unsigned int z) const override;
    unsigned int copy(IArray const& source) override;
    unsigned int print() const override;

    bool checkRange(unsigned int x) const { return m_data != nullptr && x < m_num; }
#ifdef PARRAY_COMPONENT_BUILD
    unsigned int pos(unsigned int x) const {
        return x < m_num ? x : 0;
    }
    T& at(unsigned int x) {
        if (!checkRange(x))
            return gDummy = T();
        return m_data[x];
    }
    const T& at(unsigned int x) const {
        return checkRange(x) ? m_data[x] : gDummy;
    }
#else
    unsigned int pos(unsigned int x) const {
        return x;
    }
    T& at(unsigned int x) {
        return m_data[x];
    }
    const T& at(unsigned int x) const {
        return m_data[x];
    }
#endif

    // What a checked access answers for an index outside the array.
    static T gDummy;

private:
    void release();

    T* m_data;
    unsigned int m_num;
    bool m_owner;
};

template <typename T> class Array2D : public IArray {
public:
    Array2D();
    Array2D(unsigned int x, unsigned int y);
    Array2D(const Array2D& other);
    Array2D(Array2D&& other) noexcept;
    Array2D& operator=(const Array2D& other);
    ~Array2D() override;

    HLIB_NODISCARD unsigned int initialize(unsigned int x, unsigned int y);
    HLIB_NODISCARD unsigned int initializeWithExistMemory(void* memory, unsigned int sizeInBytes,
                                                          unsigned int x, unsigned int y);
    // Keeps numY.
    unsigned int clear();

    void* dataPtr() override { return m_data; }
    const void* dataPtr() const override { return m_data; }
    unsigned int totalSize() const override { return m_total * static_cast<unsigned int>(sizeof(T)); }
    unsigned int totalNum() const override { return m_total; }
    unsigned int dimension() const override { return 2; }
    unsigned int num(unsigned int d) const override;
    bool isValid() const override { return m_data != nullptr; }
    unsigned int pos(unsigned int x, unsigned int y, unsigned int z) const override;
    unsigned int copy(IArray const& source) override;
    unsigned int print() const override;

    bool checkRange(unsigned int x, unsigned int y) const {
        return m_data != nullptr && m_numY != 0 && y < m_numY && x < m_total / m_numY;
    }
#ifdef PARRAY_COMPONENT_BUILD
    unsigned int pos(unsigned int x, unsigned int y) const {
        if (checkRange(x, y))
            return x * m_numY + y;
        (void)hlib_cfg_dbgbrk(kArraySource, __LINE__);
        return 0;
    }
    T& at(unsigned int x, unsigned int y) {
        if (!checkRange(x, y))
            return gDummy = T();
        return m_data[x * m_numY + y];
    }
    const T& at(unsigned int x, unsigned int y) const {
        return checkRange(x, y) ? m_data[x * m_numY + y] : gDummy;
    }
#else
    unsigned int pos(unsigned int x, unsigned int y) const {
        return x * m_numY + y;
    }
    T& at(unsigned int x, unsigned int y) {
        return m_data[x * m_numY + y];
    }
    const T& at(unsigned int x, unsigned int y) const {
        return m_data[x * m_numY + y];
    }
#endif

    static T gDummy;

private:
    void release();

    T* m_data;
    unsigned int m_total;
    unsigned int m_numY;
    bool m_owner;
};

template <typename T> class Array3D : public IArray {
public:
    Array3D();
    Array3D(unsigned int x, unsigned int y, unsigned int z);
    Array3D(const Array3D& other);
    Array3D(Array3D&& other) noexcept;
    Array3D& operator=(const Array3D& other);
    ~Array3D() override;

    HLIB_NODISCARD unsigned int initialize(unsigned int x, unsigned int y, unsigned int z);
    HLIB_NODISCARD unsigned int initializeWithExistMemory(void* memory, unsigned int sizeInBytes,
                                                          unsigned int x, unsigned int y, unsigned int z);
    // Keeps the x stride.
    unsigned int clear();

    void* dataPtr() override { return m_data; }
    const void* dataPtr() const override { return m_data; }
    unsigned int totalSize() const override { return m_total * static_cast<unsigned int>(sizeof(T)); }
    unsigned int totalNum() const override { return m_total; }
    unsigned int dimension() const override { return 3; }
    unsigned int num(unsigned int d) const override;
    bool isValid() const override { return m_data != nullptr; }
    // Also the element position of the class's own callers.
    unsigned int pos(unsigned int x, unsigned int y, unsigned int z) const override;
    unsigned int copy(IArray const& source) override;
    unsigned int print() const override;

    bool checkRange(unsigned int x, unsigned int y, unsigned int z) const {
        return m_data != nullptr && m_numZ != 0 && m_strideX != 0 && x < m_total / m_strideX &&
               y < m_strideX / m_numZ && z < m_numZ;
    }
#ifdef PARRAY_COMPONENT_BUILD
    T& at(unsigned int x, unsigned int y, unsigned int z) {
        if (!checkRange(x, y, z))
            return gDummy = T();
        return m_data[x * m_strideX + y * m_numZ + z];
    }
    const T& at(unsigned int x, unsigned int y, unsigned int z) const {
        return checkRange(x, y, z) ? m_data[x * m_strideX + y * m_numZ + z] : gDummy;
    }
#else
    T& at(unsigned int x, unsigned int y, unsigned int z) {
        return m_data[x * m_strideX + y * m_numZ + z];
    }
    const T& at(unsigned int x, unsigned int y, unsigned int z) const {
        return m_data[x * m_strideX + y * m_numZ + z];
    }
#endif

    static T gDummy;

private:
    void release();

    T* m_data;
    unsigned int m_total;
    unsigned int m_strideX; // numY times numZ
    unsigned int m_numZ;
    bool m_owner;
};

// Every member is defined once, in the library, for the eight element types.
#define PARRAY_EXTERN_ARRAYS(T)                                                                              \
    extern template class Array1D<T>;                                                                        \
    extern template class Array2D<T>;                                                                        \
    extern template class Array3D<T>;
PARRAY_EXTERN_ARRAYS(unsigned int)
PARRAY_EXTERN_ARRAYS(unsigned short)
PARRAY_EXTERN_ARRAYS(unsigned char)
PARRAY_EXTERN_ARRAYS(int)
PARRAY_EXTERN_ARRAYS(short)
PARRAY_EXTERN_ARRAYS(signed char)
PARRAY_EXTERN_ARRAYS(float)
PARRAY_EXTERN_ARRAYS(double)
#undef PARRAY_EXTERN_ARRAYS

} // namespace PARRAY

#endif // PARRAY_ARRAY_H
