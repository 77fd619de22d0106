/*
 * Holds a fixed-size binary identifier with a validity flag, and converts it to and from raw
 * bytes, a binary variant and hex text. The setters check their input before touching any state,
 * so a rejected value leaves the previous identifier in place. Equality, ordering and output all
 * work on the stored bytes.
 */
#include "prmset_ParameterSetHandle.h"

#include "hlib_strntol.h"

#include <algorithm>
#include <cstring>

namespace PRMSET {

ParameterSetHandle::ParameterSetHandle() : m_valid(false) { std::memset(m_uuid, 0, sizeof(m_uuid)); }

// A rejected input is not reported here: the handle stays zeroed and invalid, as the delegated
// default constructor left it.
ParameterSetHandle::ParameterSetHandle(const uint8* bytes, uint32 length) : ParameterSetHandle() {
    (void)set(bytes, length);
}

ParameterSetHandle::ParameterSetHandle(const HVariant& value) : ParameterSetHandle() { (void)set(value); }

ParameterSetHandle::ParameterSetHandle(const std::string& text) : ParameterSetHandle() { (void)set(text); }

ParameterSetHandle::~ParameterSetHandle() = default;

uint32 ParameterSetHandle::set(const uint8* bytes, uint32 length) {
    if (bytes == nullptr || length == 0) return HLIB_E_FAIL;
    // Cleared first so that input shorter than kUuidSize ends in zeros, not in bytes of the old
    // value; longer input is cut.
    std::memset(m_uuid, 0, sizeof(m_uuid));
    std::memcpy(m_uuid, bytes, std::min(length, kUuidSize));
    m_valid = true;
    return HLIB_OK;
}

uint32 ParameterSetHandle::set(const HVariant& value) {
    if (value.getType() != HVariant::BIN) return HLIB_E_FAIL;
    bool ok = false;
    const uint8* data = value.toBinary(&ok);
    uint32 length = value.getBinaryLength();
    if (!ok || data == nullptr || length == 0) return HLIB_E_FAIL;
    return set(data, length);
}

uint32 ParameterSetHandle::set(const std::string& text) {
    // Longer text is accepted and its tail ignored; shorter text would let the loop read past its
    // end.
    if (text.size() < kStringLength) return HLIB_E_FAIL;
    std::memset(m_uuid, 0, sizeof(m_uuid));
    const char* s = text.c_str();
    for (uint32 i = 0; i < kUuidSize; ++i) {
        int32 byte = 0;
        // Each pair is read on its own; what it reads is taken whatever the parse says.
        (void)hlib_strntol(&byte, s + 2 * i, nullptr, 16, 2);
        m_uuid[i] = static_cast<uint8>(byte);
    }
    m_valid = true;
    return HLIB_OK;
}

uint32 ParameterSetHandle::clear() {
    std::memset(m_uuid, 0, sizeof(m_uuid));
    m_valid = false;
    return HLIB_OK;
}

bool ParameterSetHandle::operator==(const ParameterSetHandle& other) const {
    // A cleared handle differs from a valid one whose bytes are all zero.
    return m_valid == other.m_valid && std::memcmp(m_uuid, other.m_uuid, kUuidSize) == 0;
}

bool ParameterSetHandle::operator<(const ParameterSetHandle& other) const {
    // Bytes compare as unsigned from the first on, the same order as the uuidString texts.
    return std::memcmp(m_uuid, other.m_uuid, kUuidSize) < 0;
}

bool ParameterSetHandle::operator>(const ParameterSetHandle& other) const {
    return std::memcmp(m_uuid, other.m_uuid, kUuidSize) > 0;
}

uint32 ParameterSetHandle::uuid(uint8* buffer, uint32 length) const {
    if (buffer == nullptr || length == 0) return HLIB_E_FAIL;
    // Copies at most kUuidSize bytes; the rest of a larger buffer is left untouched.
    std::memcpy(buffer, m_uuid, std::min(length, kUuidSize));
    return HLIB_OK;
}

std::string ParameterSetHandle::uuidString() const {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(kStringLength);
    for (uint8 b : m_uuid) {
        // High half first, as set reads it back: 0xA5 gives "A5".
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
    }
    return out;
}

}  // namespace PRMSET
