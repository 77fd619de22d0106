// The identity of a parameter set: its 16-byte UUID and whether it holds one.
#ifndef PRMSET_PARAMETERSETHANDLE_H
#define PRMSET_PARAMETERSETHANDLE_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"

#include <string>

namespace PRMSET {

class ParameterSetHandle {
public:
    static constexpr uint32 kUuidSize = 16;
    // Characters of a handle's text form: two hexadecimal digits per byte.
    static constexpr uint32 kStringLength = 2 * kUuidSize;

    // All zero and not valid.
    ParameterSetHandle();
    // As the matching set(); input that set() refuses leaves the handle all zero and not valid.
    ParameterSetHandle(const uint8* bytes, uint32 length);
    explicit ParameterSetHandle(const HVariant& value);
    explicit ParameterSetHandle(const std::string& text);
    ParameterSetHandle(const ParameterSetHandle&) = default;
    ParameterSetHandle& operator=(const ParameterSetHandle&) = default;
    virtual ~ParameterSetHandle();

    // Zeroes the bytes and copies the first min(length, 16); 0x80000000 and no change for a null
    // pointer or a length of 0.
    uint32 set(const uint8* bytes, uint32 length);
    // Only a binary value with at least one byte; anything else 0x80000000 and no change.
    uint32 set(const HVariant& value);
    // The first 32 characters, two per byte, read as hexadecimal in either case; characters after
    // them are ignored. A pair is not checked: one that does not start with a digit gives 0, a
    // digit followed by a foreign character that digit alone. Fewer than 32 characters give
    // 0x80000000 and no change.
    uint32 set(const std::string& text);
    uint32 clear();

    // Equal when both flags and all 16 bytes are equal.
    bool operator==(const ParameterSetHandle& other) const;
    bool operator!=(const ParameterSetHandle& other) const { return !(*this == other); }
    // By the bytes alone, as unsigned, from byte 0 on; the flag takes no part.
    bool operator<(const ParameterSetHandle& other) const;
    bool operator>(const ParameterSetHandle& other) const;

    bool isValid() const { return m_valid; }
    const uint8* uuid() const { return m_uuid; }
    uint32 uuidSize() const { return kUuidSize; }
    // Copies min(length, 16) bytes; 0x80000000 for a null buffer or a length of 0.
    uint32 uuid(uint8* buffer, uint32 length) const;
    // 32 upper-case hexadecimal digits, byte 0 first, high nibble first.
    std::string uuidString() const;

private:
    uint8 m_uuid[kUuidSize];
    bool m_valid;
};

}  // namespace PRMSET

#endif  // PRMSET_PARAMETERSETHANDLE_H
