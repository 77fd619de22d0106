/*
 * Holds one value at a time, tagged with its type, and hands it back through the getter of that
 * same type. Numbers live in the union m_value; texts and bytes live in m_buffer, with m_value.p
 * pointing at it. Because a number overwrites that pointer, m_buffer is kept apart as the owner,
 * so the same storage serves a later text and the destructor. Moves hand the buffer over, and the
 * getters go through holds, which reports a mismatch.
 */
#include "kestrel_VariantType.h"

#include "hlib_cfg.h"
#include "hlib_string.h"

#include <cstring>
#include <new>

namespace KESTREL {

namespace {
constexpr const char* kSrc = "lib/kestrel/common/kestrel_VariantType";
const uint8 s_nullBinaryData[4] = {0, 0, 0, 0};
} // namespace

VariantType::VariantType(uint32 size)
    : m_value{}, m_buffer(nullptr), m_type(Invalid), m_capacity(0), m_binaryLength(0) {
    // Without a buffer the value still takes numbers, while setString fails.
    if (size == 0)
        return;
    m_buffer = new (std::nothrow) uint8[size];
    if (m_buffer == nullptr) {
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        return;
    }
    m_capacity = size;
}

VariantType::~VariantType() {
    delete[] m_buffer;
}

VariantType::VariantType(VariantType&& other) noexcept
    : m_value(other.m_value), m_buffer(other.m_buffer), m_type(other.m_type), m_capacity(other.m_capacity),
      m_binaryLength(other.m_binaryLength) {
    other.reset();
}

VariantType& VariantType::operator=(VariantType&& other) noexcept {
    if (this == &other)
        return *this;
    // The old buffer goes before the other's is taken; the self-move test above keeps this from
    // freeing the very value being moved.
    delete[] m_buffer;
    m_value = other.m_value;
    m_buffer = other.m_buffer;
    m_type = other.m_type;
    m_capacity = other.m_capacity;
    m_binaryLength = other.m_binaryLength;
    other.reset();
    return *this;
}

// Forgets the buffer without freeing it: the moved-to value owns it now.
void VariantType::reset() {
    m_value = Value{};
    m_buffer = nullptr;
    m_type = Invalid;
    // Capacity 0 and no buffer: a moved-from value refuses texts but still takes numbers.
    m_capacity = 0;
    m_binaryLength = 0;
}

uint32 VariantType::invalid() {
    // Just the tag changes; the buffer stays for the next text or bytes.
    m_type = Invalid;
    return HLIB_OK;
}

uint32 VariantType::setUInt32(uint32 v) {
    m_value.u32 = v;
    m_type = UInt32;
    return HLIB_OK;
}

uint32 VariantType::setUInt64(uint64 v) {
    m_value.u64 = v;
    m_type = UInt64;
    return HLIB_OK;
}

uint32 VariantType::setInt32(int32 v) {
    m_value.i32 = v;
    m_type = Int32;
    return HLIB_OK;
}

uint32 VariantType::setInt64(int64 v) {
    m_value.i64 = v;
    m_type = Int64;
    return HLIB_OK;
}

uint32 VariantType::setFloat(float v) {
    m_value.f = v;
    m_type = Float;
    return HLIB_OK;
}

uint32 VariantType::setDouble(double v) {
    m_value.d = v;
    m_type = Double;
    return HLIB_OK;
}

uint32 VariantType::setString(const char* text) {
    if (text == nullptr || m_buffer == nullptr) {
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        return HLIB_E_FAIL;
    }
    // `text` must not come from this value's own toString(): the clearing would wipe it before the
    // copy.
    std::memset(m_buffer, 0, m_capacity);
    uint32 const rc = hlib_strcpy(reinterpret_cast<char*>(m_buffer), m_capacity, text);
    // Set before the result is checked, so that a cut text can be read back after the failure.
    m_type = String;
    m_value.p = m_buffer;
    if (rc != HLIB_OK) {
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        return HLIB_E_FAIL;
    }
    return HLIB_OK;
}

uint32 VariantType::setBinary(const uint8* data, uint32 length) {
    if (data == nullptr || length > m_capacity) {
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        return HLIB_E_FAIL;
    }
    // With length 0 m_buffer may be null, which memcpy does not allow even for zero bytes.
    if (length != 0)
        std::memcpy(m_buffer, data, length);
    m_type = Binary;
    m_value.p = m_buffer;
    // Stays behind when another type is set later; the type check in getBinaryLength hides it
    // then.
    m_binaryLength = length;
    return HLIB_OK;
}

// The getter passes its own __LINE__, so the report points at the getter rather than here.
bool VariantType::holds(uint32 type, unsigned int line) const {
    if (m_type == type)
        return true;
    (void)hlib_cfg_dbgbrk(kSrc, line);
    return false;
}

uint32 VariantType::toUInt32() const {
    return holds(UInt32, __LINE__) ? m_value.u32 : 0;
}
uint64 VariantType::toUInt64() const {
    return holds(UInt64, __LINE__) ? m_value.u64 : 0;
}
int32 VariantType::toInt32() const {
    return holds(Int32, __LINE__) ? m_value.i32 : 0;
}
int64 VariantType::toInt64() const {
    return holds(Int64, __LINE__) ? m_value.i64 : 0;
}
float VariantType::toFloat() const {
    return holds(Float, __LINE__) ? m_value.f : 0.0f;
}
double VariantType::toDouble() const {
    return holds(Double, __LINE__) ? m_value.d : 0.0;
}

const char* VariantType::toString() const {
    // Points into the value's own buffer, so the next setString or setBinary overwrites it and
    // destruction frees it.
    return holds(String, __LINE__) ? static_cast<const char*>(m_value.p) : "";
}

const uint8* VariantType::toBinary() const {
    return holds(Binary, __LINE__) ? static_cast<const uint8*>(m_value.p) : s_nullBinaryData;
}

uint32 VariantType::getBinaryLength() const {
    return holds(Binary, __LINE__) ? m_binaryLength : 0;
}

} // namespace KESTREL
