/*
 * Implements a tagged value: m_type says which member of m_value counts. Numbers sit in the slot
 * itself, while texts and byte strings live in a heap buffer that the variant owns. New text or
 * bytes normally come in through allocText or allocBinary, which build the new buffer, call
 * release() on the old value and then set pointer and tag. Getters test the tag first and report a
 * mismatch through the optional ok flag. A moved-from text or byte string keeps its tag with a
 * null pointer, so code that reads the buffer has to allow for that state.
 */
#include "hlib_HVariant.h"

#include "hlib_cfg.h"
#include "hlib_string.h"

#include <cstring>
#include <new>

// Debug breaks and log lines name this file by its path in the source tree.
static constexpr char kSourceFile[] = "lib/hlib/hlib_HVariant";

namespace {

// code repeats the row's own index so that getTypeString can detect a table that no longer matches
// the enum order.
struct TypeName {
    int code;
    char const* name;
};

constexpr TypeName kTypeNames[6] = {
    {HVariant::SINT, "SINT"}, {HVariant::UINT, "UINT"}, {HVariant::STR, "STR"},
    {HVariant::FLT, "FLT"},   {HVariant::BIN, "BIN"},   {HVariant::INVALID, "???"},
};

uint32 readBE32(uint8 const* p) {
    // The casts come before the shifts because a uint8 promotes to signed int, where a top byte of
    // 0x80 or more would be shifted into the sign bit. Bytes 00 00 01 02 give 258.
    return ((uint32)p[0] << 24) | ((uint32)p[1] << 16) | ((uint32)p[2] << 8) | (uint32)p[3];
}

void writeBE32(uint8* p, uint32 v) {
    p[0] = (uint8)(v >> 24);
    p[1] = (uint8)(v >> 16);
    p[2] = (uint8)(v >> 8);
    p[3] = (uint8)v;
}

uint32 boundedLength(char const* s, uint32 limit) { return hlib_strlen(s, limit); }

}  // namespace

// Delegating to the default constructor gives m_value and m_type defined contents, which release()
// reads inside allocText. After a failed allocation the object is INVALID, since a constructor has
// no status to return.
HVariant::HVariant(char const* s, unsigned int n) : HVariant() {
    if (!allocText(s, boundedLength(s, n))) {
        hlib_cfg_dbgbrk(kSourceFile, __LINE__);
    }
}

HVariant::HVariant(std::string const& s) : HVariant() {
    // strlen stops at the first NUL, so a string with an embedded one is stored up to that point,
    // whereas setString copies size() bytes.
    if (!allocText(s.c_str(), std::strlen(s.c_str()))) {
        hlib_cfg_dbgbrk(kSourceFile, __LINE__);
    }
}

HVariant::HVariant(unsigned char const* p, unsigned int n) : HVariant() {
    if (p == nullptr || n == 0 || n >= kBinaryLimit) {
        hlib_cfg_dbgbrk(kSourceFile, __LINE__);
        return;
    }
    if (!allocBinary(p, n)) {
        hlib_cfg_dbgbrk(kSourceFile, __LINE__);
    }
}

HVariant::HVariant(HVariant const& other) : HVariant() { copyFrom(other); }

HVariant::HVariant(HVariant&& other) noexcept : m_value(other.m_value), m_type(other.m_type) {
    // Clearing the source pointer leaves a single owner; otherwise both destructors would delete
    // the same buffer.
    if (m_type == STR || m_type == BIN) {
        other.m_value.p = nullptr;
    }
}

HVariant::~HVariant() { release(); }

void HVariant::release() {
    if ((m_type == STR || m_type == BIN) && m_value.p != nullptr) {
        delete[] m_value.p;
    }
    m_value.raw = 0;
    m_type = INVALID;
}

void HVariant::setSigned(int32 v) {
    release();
    m_value.i = v;
    m_type = SINT;
}

void HVariant::setUnsigned(uint32 v) {
    release();
    m_value.u = v;
    m_type = UINT;
}

// The new buffer is filled before the old one is released: the source may lie inside it.
bool HVariant::allocText(char const* s, size_t len) {
    uint8* buf = new (std::nothrow) uint8[len + 1];
    // An allocation failure also drops the old value, so the variant ends INVALID and not with
    // stale text.
    if (buf == nullptr) {
        release();
        return false;
    }
    if (len != 0) {
        std::memcpy(buf, s, len);
    }
    buf[len] = 0;
    release();
    m_value.p = buf;
    m_type = STR;
    return true;
}

bool HVariant::allocBinary(uint8 const* p, uint32 len) {
    // The buffer holds a 4-byte big-endian length and then the data: 5 bytes take 9, starting 00
    // 00 00 05. The largest len the callers let through, 0xFFFFFFFB, plus 4 is 0xFFFFFFFF and
    // still fits 32 bits.
    uint8* buf = new (std::nothrow) uint8[(size_t)len + 4];
    if (buf == nullptr) {
        release();
        return false;
    }
    writeBE32(buf, len);
    std::memcpy(buf + 4, p, len);
    release();
    m_value.p = buf;
    m_type = BIN;
    return true;
}

uint32 HVariant::textLength() const {
    return boundedLength(reinterpret_cast<char const*>(m_value.p), kTextLimit);
}

uint32 HVariant::storedBinaryLength() const {
    if (m_value.p == nullptr) {
        return 0;
    }
    uint32 len = readBE32(m_value.p);
    return len >= kBinaryLimit ? 0 : len;
}

// Leaves the variant invalid when the copy needs a buffer it cannot get.
void HVariant::copyFrom(HVariant const& other) {
    // A text into a text buffer that already holds one as long: copied in place, as answers that
    // repeat the same kind of text do on every message.
    if (other.m_type == STR && m_type == STR && other.m_value.p != nullptr && m_value.p != nullptr) {
        uint32 const len = other.textLength();
        // No capacity is stored, so the length of the present text stands in for it. A buffer
        // holding "hello" has at least 6 bytes and can take "abc" with its terminator; afterwards
        // it measures 3, and a later "world" goes the allocating way.
        if (textLength() >= len) {
            std::memcpy(m_value.p, other.m_value.p, len);
            m_value.p[len] = 0;
            return;
        }
    }
    release();
    switch (other.m_type) {
        case SINT:
        case UINT:
        case FLT:
            // Clears the whole 8-byte slot before the 32-bit value goes in; copying through u
            // carries the bits of a float unchanged.
            m_value.raw = 0;
            m_value.u = other.m_value.u;
            m_type = other.m_type;
            break;
        case STR:
            allocText(reinterpret_cast<char const*>(other.m_value.p), other.textLength());
            break;
        case BIN: {
            uint32 len = other.storedBinaryLength();
            if (len != 0) {
                allocBinary(other.m_value.p + 4, len);
            }
            break;
        }
        default:
            break;
    }
}

HVariant& HVariant::operator=(HVariant const& other) {
    // On self-assignment of a number, release() inside copyFrom would reset the tag before the
    // switch reads it, and the value would be lost.
    if (this == &other) {
        return *this;
    }
    copyFrom(other);
    m_type = other.m_type;
    return *this;
}

HVariant& HVariant::operator=(HVariant&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    release();
    if (other.m_type < SINT || other.m_type > BIN) {
        return *this;
    }
    m_value = other.m_value;
    m_type = other.m_type;
    if (m_type == STR || m_type == BIN) {
        other.m_value.p = nullptr;
    }
    return *this;
}

HVariant& HVariant::operator=(int v) { setSigned((int32)v); return *this; }
HVariant& HVariant::operator=(long v) { setSigned((int32)v); return *this; }
HVariant& HVariant::operator=(short v) { setSigned((int32)v); return *this; }
HVariant& HVariant::operator=(signed char v) { setSigned((int32)v); return *this; }
HVariant& HVariant::operator=(unsigned int v) { setUnsigned((uint32)v); return *this; }
HVariant& HVariant::operator=(unsigned long v) { setUnsigned((uint32)v); return *this; }
HVariant& HVariant::operator=(unsigned short v) { setUnsigned((uint32)v); return *this; }
HVariant& HVariant::operator=(unsigned char v) { setUnsigned((uint32)v); return *this; }

HVariant& HVariant::operator=(float v) {
    setFloat(v);
    return *this;
}

HVariant& HVariant::operator=(char const* s) {
    allocText(s, boundedLength(s, kTextLimit));
    return *this;
}

HVariant& HVariant::operator=(std::string const& s) {
    (void)setString(s);
    return *this;
}

uint32 HVariant::setInt32(int v) {
    setSigned((int32)v);
    return HLIB_OK;
}

uint32 HVariant::setUInt32(unsigned int v) {
    setUnsigned((uint32)v);
    return HLIB_OK;
}

uint32 HVariant::setFloat(float v) {
    release();
    m_value.f = v;
    m_type = FLT;
    return HLIB_OK;
}

uint32 HVariant::setString(char const* s, unsigned int n) {
    return allocText(s, boundedLength(s, n)) ? HLIB_OK : HVARIANT_E_NOMEM;
}

uint32 HVariant::setString(std::string const& s) {
    return allocText(s.data(), s.size()) ? HLIB_OK : HVARIANT_E_NOMEM;
}

uint32 HVariant::setBinary(unsigned char const* p, unsigned int n) {
    // Rejected arguments also clear the old value, as a failed allocation does.
    if (p == nullptr || n == 0 || n >= kBinaryLimit) {
        release();
        return HLIB_E_ARG;
    }
    return allocBinary(p, n) ? HLIB_OK : HVARIANT_E_NOMEM;
}

uint32 HVariant::clear() {
    release();
    return HLIB_OK;
}

char const* HVariant::getTypeString() const {
    // The range test must come first, because m_type indexes the table in the last test.
    if (m_type < SINT || m_type > INVALID || kTypeNames[m_type].code != m_type) {
        hlib_cfg_dbgbrk(kSourceFile, __LINE__);
        return "";
    }
    return kTypeNames[m_type].name;
}

namespace {
inline void setOk(bool* ok, bool v) {
    if (ok != nullptr) {
        *ok = v;
    }
}
}  // namespace

float HVariant::toFloat(bool* ok) const {
    switch (m_type) {
        case FLT:
            setOk(ok, true);
            return m_value.f;
        case UINT:
            setOk(ok, true);
            return (float)m_value.u;
        case SINT:
            setOk(ok, true);
            return (float)m_value.i;
        default:
            setOk(ok, false);
            return 0.0f;
    }
}

double HVariant::toDouble(bool* ok) const { return (double)toFloat(ok); }

char const* HVariant::toString(bool* ok) const {
    if (m_type != STR) {
        setOk(ok, false);
        return nullptr;
    }
    setOk(ok, true);
    // The pointer refers to the variant's own buffer and is good until the variant is changed or
    // destroyed. For a moved-from text it is null although ok is true.
    return reinterpret_cast<char const*>(m_value.p);
}

std::string HVariant::toStdString(bool* ok) const {
    if (m_type != STR) {
        setOk(ok, false);
        return std::string();
    }
    setOk(ok, true);
    // Building a std::string from a null pointer is undefined, and a moved-from text has one.
    return m_value.p == nullptr ? std::string() : std::string(reinterpret_cast<char const*>(m_value.p));
}

uint32 HVariant::getStringLength(bool* ok, bool withTerminator) const {
    if (m_type != STR) {
        setOk(ok, false);
        return 0;
    }
    setOk(ok, true);
    return textLength() + (withTerminator ? 1u : 0u);
}

unsigned char const* HVariant::toBinary(bool* ok) const {
    if (m_type != BIN || m_value.p == nullptr) {
        setOk(ok, false);
        return nullptr;
    }
    setOk(ok, true);
    return m_value.p + 4;
}

uint32 HVariant::getBinaryLength(bool* ok) const {
    if (m_type != BIN) {
        setOk(ok, false);
        return 0;
    }
    setOk(ok, true);
    return storedBinaryLength();
}

bool HVariant::equal(HVariant const& other) const {
    switch (m_type) {
        case SINT:
        case UINT:
            // Integers are compared as 32-bit patterns, so SINT -1 equals UINT 4294967295.
            return (other.m_type == SINT || other.m_type == UINT) && m_value.u == other.m_value.u;
        case FLT: {
            bool ok = false;
            // toFloat also accepts integers, so FLT 2.0 equals SINT 2; a text or byte string
            // clears ok and yields false.
            float rhs = other.toFloat(&ok);
            return ok && m_value.f == rhs;
        }
        case STR: {
            if (other.m_type != STR || m_value.p == nullptr || other.m_value.p == nullptr) {
                return false;
            }
            uint32 len = textLength();
            return len == other.textLength() && hlib_memcmp(m_value.p, other.m_value.p, len) == HLIB_CMP_EQUAL;
        }
        case BIN: {
            if (other.m_type != BIN || m_value.p == nullptr || other.m_value.p == nullptr) {
                return false;
            }
            uint32 len = storedBinaryLength();
            return len == other.storedBinaryLength() &&
                   hlib_memcmp(m_value.p + 4, other.m_value.p + 4, len) == HLIB_CMP_EQUAL;
        }
        default:
            // INVALID equals nothing, not even another INVALID.
            return false;
    }
}

bool HVariant::operator==(HVariant const& other) const { return equal(other); }
bool HVariant::operator!=(HVariant const& other) const { return !equal(other); }

bool HVariant::textEquals(char const* s) const {
    if (m_type != STR || m_value.p == nullptr || s == nullptr) {
        return false;
    }
    // Passes the largest count, so unlike equal() this comparison is not cut at kTextLimit.
    return hlib_strncmp(reinterpret_cast<char const*>(m_value.p), s, 0xFFFFFFFFu) == HLIB_CMP_EQUAL;
}

bool HVariant::operator==(char const* s) const { return textEquals(s); }

bool HVariant::operator!=(char const* s) const { return !(*this == s); }

bool HVariant::operator==(std::string const& s) const { return textEquals(s.c_str()); }

bool HVariant::operator!=(std::string const& s) const { return !(*this == s); }
