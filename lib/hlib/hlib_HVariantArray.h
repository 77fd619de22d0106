// HVariantArray: element-wise HVariant access to a flat array of fixed-size elements of one type.
#ifndef HLIB_HVARIANTARRAY_H
#define HLIB_HVARIANTARRAY_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"

class HVariantArray {
public:
    // Owned arrays hold 1 to this many elements, and at most kMaxOwnedBytes in all.
    static constexpr uint32 kMaxOwnedCount = 2048;
    static constexpr uint32 kMaxOwnedBytes = 0xFFFFFF;

    // Owns a zero-filled block on heap 0.
    HVariantArray(int type, unsigned int size, unsigned int count);
    // Lays itself over caller memory, which must outlive the array; nothing is cleared.
    HVariantArray(void* memory, int type, unsigned int size, unsigned int count);
    HVariantArray(HVariantArray const& other);
    HVariantArray(HVariantArray&& other) noexcept;
    HVariantArray& operator=(HVariantArray const& other);
    HVariantArray& operator=(HVariantArray&& other) noexcept;
    virtual ~HVariantArray();

    HLIB_NODISCARD uint32 chkVariantType(int type, unsigned int size) const;
    HLIB_NODISCARD uint32 chkVariantLength(unsigned int count) const;

    int getType() const { return m_type; }
    uint32 getSize() const { return m_size; }
    uint32 getLength() const { return m_count; }

    HLIB_NODISCARD uint32 setValue(unsigned int i, HVariant const& v);
    HLIB_NODISCARD uint32 setPrimitiveValue(unsigned int i, signed char value) {
        return setValue(i, HVariant(value));
    }
    HLIB_NODISCARD uint32 setPrimitiveValue(unsigned int i, short value) {
        return setValue(i, HVariant(value));
    }
    HLIB_NODISCARD uint32 setPrimitiveValue(unsigned int i, int value) {
        return setValue(i, HVariant(value));
    }
    HLIB_NODISCARD uint32 setPrimitiveValue(unsigned int i, unsigned char value) {
        return setValue(i, HVariant(value));
    }
    HLIB_NODISCARD uint32 setPrimitiveValue(unsigned int i, unsigned short value) {
        return setValue(i, HVariant(value));
    }
    HLIB_NODISCARD uint32 setPrimitiveValue(unsigned int i, unsigned int value) {
        return setValue(i, HVariant(value));
    }
    HLIB_NODISCARD uint32 setPrimitiveValue(unsigned int i, float value) {
        return setValue(i, HVariant(value));
    }
    HLIB_NODISCARD uint32 setString(unsigned int i, char const* s, unsigned int n);
    HLIB_NODISCARD uint32 getValue(HVariant* out, unsigned int i) const;

    int32 toInt32(unsigned int i, bool* ok = nullptr) const;
    uint32 toUInt32(unsigned int i, bool* ok = nullptr) const;
    float toFloat(unsigned int i, bool* ok = nullptr) const;

private:
    bool allocateOwned();
    void freeOwned();
    void makeInvalid();
    // Address of element i, or null when the array has no memory or i is out of range.
    uint8* element(unsigned int i) const;
    // Element i read into a variant and converted by read; 0 with ok false when unreadable.
    template <typename T, typename Read>
    T readAs(unsigned int i, bool* ok, Read read) const;

    uint8* m_memory;
    int m_type;
    uint32 m_size;
    uint32 m_count;
    bool m_owns;
};

#endif // HLIB_HVARIANTARRAY_H
