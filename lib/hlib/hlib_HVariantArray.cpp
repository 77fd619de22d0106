/*
 * Keeps a fixed number of equally sized elements packed in one block of memory, with the type and
 * size held once for the whole array. The block is either allocated here or lent by the caller,
 * and m_owns records which, so that freeOwned deletes no borrowed memory. Element reads and writes
 * go through element(), which checks the index and returns null for an array without memory.
 * setValue and setString convert into the packed form, getValue builds an HVariant from it, and
 * toInt32, toUInt32 and toFloat reach getValue by way of readAs.
 */
#include "hlib_HVariantArray.h"

#include "hlib_HHeapManager.h"
#include "hlib_cfg.h"

#include <cstring>

// Debug breaks and log lines name this file by its path in the source tree.
static constexpr char kSourceFile[] = "lib/hlib/hlib_HVariantArray";

namespace {

char const kMemoryTag[] = "HVariantArray::m_pMemory";

bool typeSizeValid(int type, uint32 size) {
    switch (type) {
        case HVariant::SINT:
        case HVariant::UINT:
            // storeInt and getValue treat a size other than 1 or 2 as 4, and rely on this check
            // for that.
            return size == 1 || size == 2 || size == 4;
        case HVariant::STR:
            return size >= 1 && size <= HVariant::kTextLimit;
        case HVariant::FLT:
            return size == 4;
        case HVariant::BIN:
            return size >= 1 && size < HVariant::kBinaryLimit;
        default:
            return false;
    }
}

// Stores the low size bytes of v in the machine's byte order.
void storeInt(uint8* p, uint32 size, uint32 v) {
    switch (size) {
        case 1: {
            uint8 b = (uint8)v;
            std::memcpy(p, &b, 1);
            break;
        }
        case 2: {
            uint16 h = (uint16)v;
            std::memcpy(p, &h, 2);
            break;
        }
        default:
            std::memcpy(p, &v, 4);
            break;
    }
}

}  // namespace

HVariantArray::HVariantArray(int type, unsigned int size, unsigned int count)
    : m_memory(nullptr), m_type(HVariant::INVALID), m_size(0), m_count(0), m_owns(false) {
    if (!typeSizeValid(type, size) || chkVariantLength(count) != HLIB_OK) {
        return;
    }
    m_type = type;
    m_size = size;
    m_count = count;
    if (!allocateOwned()) {
        makeInvalid();
    }
}

HVariantArray::HVariantArray(void* memory, int type, unsigned int size, unsigned int count)
    : m_memory(nullptr), m_type(HVariant::INVALID), m_size(0), m_count(0), m_owns(false) {
    // The memory stays the caller's: it must hold count times size bytes and outlive the array.
    // count is not held to kMaxOwnedCount here, as nothing is allocated.
    if (memory == nullptr || !typeSizeValid(type, size) || count == 0) {
        return;
    }
    m_memory = static_cast<uint8*>(memory);
    m_type = type;
    m_size = size;
    m_count = count;
}

HVariantArray::HVariantArray(HVariantArray const& other)
    : m_memory(nullptr), m_type(other.m_type), m_size(other.m_size), m_count(other.m_count), m_owns(false) {
    if (!typeSizeValid(m_type, m_size) || chkVariantLength(m_count) != HLIB_OK || other.m_memory == nullptr) {
        return;
    }
    // A copy gets its own block even when the source borrows one. If that fails, type, size and
    // count stay set while m_memory is null, and element() then refuses access.
    if (allocateOwned()) {
        std::memcpy(m_memory, other.m_memory, (size_t)m_count * m_size);
    }
}

HVariantArray::HVariantArray(HVariantArray&& other) noexcept
    : m_memory(other.m_memory), m_type(other.m_type), m_size(other.m_size), m_count(other.m_count),
      m_owns(other.m_owns) {
    other.m_memory = nullptr;
}

HVariantArray& HVariantArray::operator=(HVariantArray const& other) {
    if (this == &other) {
        return *this;
    }
    freeOwned();
    m_type = other.m_type;
    m_size = other.m_size;
    m_count = other.m_count;
    if (!typeSizeValid(m_type, m_size) || chkVariantLength(m_count) != HLIB_OK || other.m_memory == nullptr) {
        return *this;
    }
    if (allocateOwned()) {
        std::memcpy(m_memory, other.m_memory, (size_t)m_count * m_size);
    }
    return *this;
}

HVariantArray& HVariantArray::operator=(HVariantArray&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    freeOwned();
    m_memory = other.m_memory;
    m_type = other.m_type;
    m_size = other.m_size;
    m_count = other.m_count;
    // Taking over m_owns means that a borrowed block stays borrowed, and the lender's memory must
    // now outlive this array.
    m_owns = other.m_owns;
    other.m_memory = nullptr;
    return *this;
}

HVariantArray::~HVariantArray() { freeOwned(); }

bool HVariantArray::allocateOwned() {
    // The product is formed in 64 bits: 65536 elements of 65536 bytes would wrap to 0 in 32 bits.
    // The limit is checked before bytes is narrowed for HNew.
    uint64 bytes = (uint64)m_count * m_size;
    if (bytes == 0 || bytes > kMaxOwnedBytes) {
        return false;
    }
    m_memory = HLIB::HNew<uint8>(0, kMemoryTag, (uint32)bytes);
    m_owns = m_memory != nullptr;
    return m_owns;
}

void HVariantArray::freeOwned() {
    if (m_owns && m_memory != nullptr) {
        (void)HLIB::HDelete(m_memory);
    }
    m_memory = nullptr;
    m_owns = false;
}

void HVariantArray::makeInvalid() {
    freeOwned();
    m_type = HVariant::INVALID;
    m_size = 0;
    m_count = 0;
}

uint8* HVariantArray::element(unsigned int i) const {
    if (m_memory == nullptr || i >= m_count || !typeSizeValid(m_type, m_size)) {
        return nullptr;
    }
    return m_memory + (size_t)i * m_size;
}

uint32 HVariantArray::chkVariantType(int type, unsigned int size) const {
    return typeSizeValid(type, size) ? HLIB_OK : HLIB_E_ARG;
}

uint32 HVariantArray::chkVariantLength(unsigned int count) const {
    if (count >= 1 && count <= kMaxOwnedCount) {
        return HLIB_OK;
    }
    hlib_cfg_dbgbrk(kSourceFile, __LINE__);
    return HLIB_E_ARG;
}

uint32 HVariantArray::setValue(unsigned int i, HVariant const& v) {
    uint8* p = element(i);
    if (p == nullptr) {
        return HLIB_E_ARG;
    }
    int vt = v.getType();
    switch (m_type) {
        case HVariant::SINT:
            if (vt == HVariant::SINT || vt == HVariant::UINT) {
                // The low bytes are kept, so 300 in a 1-byte element is stored as 44. A value of
                // another type leaves the element as it was and still returns HLIB_OK.
                storeInt(p, m_size, v.toUInt32());
            }
            return HLIB_OK;
        case HVariant::UINT:
            if (vt == HVariant::UINT || (vt == HVariant::SINT && v.toInt32() >= 0)) {
                storeInt(p, m_size, v.toUInt32());
            }
            return HLIB_OK;
        case HVariant::FLT:
            if (vt == HVariant::FLT) {
                float f = v.toFloat();
                std::memcpy(p, &f, sizeof f);
            }
            return HLIB_OK;
        case HVariant::STR: {
            if (vt != HVariant::STR) {
                return HLIB_E_ARG;
            }
            char const* text = v.toString();
            uint32 len = v.getStringLength();
            if (len < m_size) {
                if (len != 0) {
                    std::memcpy(p, text, len);
                }
                std::memset(p + len, 0, m_size - len);
            } else {
                // A text of m_size or more bytes fills the element with no terminator: with size
                // 4, "abcd" takes all four bytes while "ab" is followed by two zeros. Readers must
                // bound the text by m_size.
                std::memcpy(p, text, m_size);
            }
            return HLIB_OK;
        }
        case HVariant::BIN: {
            unsigned char const* bytes = vt == HVariant::BIN ? v.toBinary() : nullptr;
            if (bytes == nullptr) {
                return HLIB_E_ARG;
            }
            uint32 len = v.getBinaryLength();
            // Shorter data is padded with zeros and its length is not kept, so 2 bytes in a 4-byte
            // element read back as 4.
            std::memset(p, 0, m_size);
            std::memcpy(p, bytes, len < m_size ? len : m_size);
            return HLIB_OK;
        }
        default:
            return HLIB_E_ARG;
    }
}

uint32 HVariantArray::setString(unsigned int i, char const* s, unsigned int n) {
    uint8* p = element(i);
    if (m_type != HVariant::STR || p == nullptr || n > m_size) {
        return HLIB_E_ARG;
    }
    uint32 copied = 0;
    if (s != nullptr) {
        // The count is tested before the byte is read, so s needs no terminator within n. For
        // "abc" with n = 8 the loop stops at 3, and the terminator makes copied 4.
        while (copied < n && s[copied] != 0) {
            ++copied;
        }
        if (copied < n) {
            ++copied;  // the terminator
        }
        std::memcpy(p, s, copied);
    }
    // Clears the rest of the old content; a null s leaves copied at 0 and blanks the whole
    // element.
    std::memset(p + copied, 0, m_size - copied);
    return HLIB_OK;
}

uint32 HVariantArray::getValue(HVariant* out, unsigned int i) const {
    uint8 const* p = element(i);
    if (out == nullptr || p == nullptr) {
        return HLIB_E_ARG;
    }
    switch (m_type) {
        case HVariant::SINT:
        case HVariant::UINT: {
            bool isSigned = m_type == HVariant::SINT;
            if (m_size == 1) {
                uint8 b;
                std::memcpy(&b, p, 1);
                // The cast picks the HVariant assignment and with it the sign: byte 0xFF becomes
                // SINT -1 or UINT 255.
                isSigned ? (void)(*out = (signed char)b) : (void)(*out = (unsigned char)b);
            } else if (m_size == 2) {
                uint16 h;
                std::memcpy(&h, p, 2);
                isSigned ? (void)(*out = (short)h) : (void)(*out = (unsigned short)h);
            } else {
                uint32 w;
                std::memcpy(&w, p, 4);
                isSigned ? (void)(*out = (int)w) : (void)(*out = (unsigned int)w);
            }
            return HLIB_OK;
        }
        case HVariant::FLT: {
            float f;
            std::memcpy(&f, p, sizeof f);
            *out = f;
            return HLIB_OK;
        }
        case HVariant::STR:
            return out->setString(reinterpret_cast<char const*>(p), m_size);
        case HVariant::BIN:
            return out->setBinary(p, m_size);
        default:
            return HLIB_E_ARG;
    }
}

// Reads element i into a temporary variant and lets the callback convert it. ok is false either
// when getValue fails or when the conversion does not suit the type, as with toInt32 on a text. T
// must not point into v, which is destroyed on return.
template <typename T, typename Read>
T HVariantArray::readAs(unsigned int i, bool* ok, Read read) const {
    HVariant v;
    if (getValue(&v, i) != HLIB_OK) {
        if (ok != nullptr) {
            *ok = false;
        }
        return T();
    }
    return read(v, ok);
}

int32 HVariantArray::toInt32(unsigned int i, bool* ok) const {
    return readAs<int32>(i, ok, [](HVariant const& v, bool* k) { return v.toInt32(k); });
}

uint32 HVariantArray::toUInt32(unsigned int i, bool* ok) const {
    return readAs<uint32>(i, ok, [](HVariant const& v, bool* k) { return v.toUInt32(k); });
}

// Integer elements are converted by value here, so an SINT element holding 7 gives 7.0.
float HVariantArray::toFloat(unsigned int i, bool* ok) const {
    return readAs<float>(i, ok, [](HVariant const& v, bool* k) { return v.toFloat(k); });
}
