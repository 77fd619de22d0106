// The typed value of the component interfaces: one fixed-capacity buffer, no conversions.
#ifndef KESTREL_VARIANTTYPE_H
#define KESTREL_VARIANTTYPE_H

#include "hlib_defs.h"

namespace KESTREL {

class VariantType {
public:
    enum Type : uint32 {
        Invalid = 0,
        UInt32 = 1,
        UInt64 = 2,
        Int32 = 3,
        Int64 = 4,
        Float = 5,
        Double = 6,
        String = 7,
        Binary = 8,
    };

    // The buffer for texts and bytes has `size` bytes for the value's whole life; numbers need none.
    explicit VariantType(uint32 size);
    ~VariantType();
    VariantType(VariantType&& other) noexcept;
    VariantType& operator=(VariantType&& other) noexcept;
    VariantType(const VariantType&) = delete;
    VariantType& operator=(const VariantType&) = delete;

    uint32 invalid();
    uint32 setUInt32(uint32 v);
    uint32 setUInt64(uint64 v);
    uint32 setInt32(int32 v);
    uint32 setInt64(int64 v);
    uint32 setFloat(float v);
    uint32 setDouble(double v);
    // A text longer than the buffer is stored cut and still answers a failure.
    uint32 setString(const char* text);
    uint32 setBinary(const uint8* data, uint32 length);

    // Each answers only the type it holds; any other type reads 0, "" or four zero bytes.
    uint32 toUInt32() const;
    uint64 toUInt64() const;
    int32 toInt32() const;
    int64 toInt64() const;
    float toFloat() const;
    double toDouble() const;
    const char* toString() const;
    const uint8* toBinary() const;
    uint32 getBinaryLength() const;

    uint32 getAllocatedMemorySize() const { return m_capacity; }
    uint32 type() const { return m_type; }

private:
    union Value {
        uint32 u32;
        uint64 u64;
        int32 i32;
        int64 i64;
        float f;
        double d;
        void* p;
    };

    bool holds(uint32 type, unsigned int line) const;
    void reset();

    Value m_value;
    uint8* m_buffer;
    uint32 m_type;
    uint32 m_capacity;
    uint32 m_binaryLength;
};

} // namespace KESTREL

#endif // KESTREL_VARIANTTYPE_H
