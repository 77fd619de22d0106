/*
 * Keeps a list of items in memory, each one vector holding an 8-byte header (identifier, size) and
 * the plain contents, and converts the list to and from one contiguous block. makeBlockData copies
 * every item into the block and scrambles the contents there; readItems undoes this into fresh
 * items. Both walk the block with stepOf, so writer and reader need the same alignment set through
 * initialize.
 */
#include "fcache_BlockDataManager.h"

#include "fcache_BinaryAccessor.h"

#include <cstring>
#include <new>

namespace FILECACHE {

namespace {

constexpr uint64 kMax32 = 0xFFFFFFFFull;

// Worked out in 64 bits so no 32-bit size can wrap it: 5 bytes of contents take 8 + 5 = 13, or 16
// when aligned.
uint64 stepOf(uint64 size, bool align) {
    const uint64 n = BlockDataManager::ITEM_HEADER_SIZE + size;
    return align ? (n + 3) & ~uint64{3} : n;
}

}  // namespace

// The keystream depends on the position alone, not on the data, which is why one routine serves
// both directions; it starts with 0xA5, then 0x19.
void BlockDataManager::scramble(unsigned char* p, unsigned n) {
    unsigned char x = KEYSTREAM_START;
    for (unsigned i = 0; i < n; ++i) {
        p[i] ^= x;
        x ^= static_cast<unsigned char>(x << 3);
        x ^= static_cast<unsigned char>(x >> 5);
        x ^= static_cast<unsigned char>(x << 4);
    }
}

uint32 BlockDataManager::initialize(unsigned char align) {
    m_align = align;
    return HLIB_OK;
}

// Taken from the header, since the vector is padded to a multiple of 4 and may be longer than
// header and contents.
unsigned BlockDataManager::itemSize(const Item& item) {
    return BinaryAccessor::getUInt(item.data() + 4, 4, true);
}

// readItems does not check for repeated identifiers; the first match wins here, and a later
// duplicate shows up once the first is freed.
BlockDataManager::ItemList::iterator BlockDataManager::findItem(int id) {
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (static_cast<int>(BinaryAccessor::getUInt(it->data(), 4, true)) == id) {
            return it;
        }
    }
    return m_items.end();
}

BlockDataManager::ItemList::const_iterator BlockDataManager::findItem(int id) const {
    return const_cast<BlockDataManager*>(this)->findItem(id);
}

uint32 BlockDataManager::addItem(int id, const unsigned char* data, unsigned size) {
    (void)freeItemParam(id);
    if (data == nullptr || size == 0) {
        return E_FAIL;
    }
    // The buffer length is computed wide: a size near 4 GiB must not wrap to a small buffer.
    const uint64 length = stepOf(size, true);
    // The largest size that passes is 0xFFFFFFF4, giving 0xFFFFFFFC; one more byte rounds up to
    // 0x100000000 and is refused.
    if (length > kMax32) {
        return E_FAIL;
    }
    try {
        Item item(static_cast<size_t>(length), 0);
        (void)BinaryAccessor::setInt(item.data(), 4, id, true);
        (void)BinaryAccessor::setUInt(item.data() + 4, 4, size, true);
        std::memcpy(item.data() + ITEM_HEADER_SIZE, data, size);
        m_items.push_back(std::move(item));
    } catch (...) {
        return E_FAIL;
    }
    return HLIB_OK;
}

const unsigned char* BlockDataManager::getItemParam(int id) const {
    auto it = findItem(id);
    return it == m_items.end() ? nullptr : it->data();
}

uint32 BlockDataManager::freeItemParam(int id) {
    auto it = findItem(id);
    if (it != m_items.end()) {
        m_items.erase(it);
    }
    return HLIB_OK;
}

unsigned BlockDataManager::getItemSize(int id) const {
    auto it = findItem(id);
    return it == m_items.end() ? 0 : itemSize(*it);
}

// Points into the stored item, so it is valid until that item is replaced, freed or cleared;
// adding other identifiers does not move it, as list nodes stay put.
const unsigned char* BlockDataManager::getItem(int id) const {
    auto it = findItem(id);
    return it == m_items.end() ? nullptr : it->data() + ITEM_HEADER_SIZE;
}

uint32 BlockDataManager::getItem(int id, unsigned char** out, unsigned* size) const {
    auto it = findItem(id);
    if (it == m_items.end() || out == nullptr || size == nullptr) {
        return E_FAIL;
    }
    const unsigned n = itemSize(*it);
    unsigned char* copy = new (std::nothrow) unsigned char[uint64{n} + 1];
    if (copy == nullptr) {
        return E_FAIL;
    }
    std::memcpy(copy, it->data() + ITEM_HEADER_SIZE, n);
    copy[n] = 0;
    *out = copy;
    *size = n;
    return HLIB_OK;
}

uint32 BlockDataManager::freeBuffer(unsigned char* p) {
    delete[] p;
    return HLIB_OK;
}

uint32 BlockDataManager::clearItems() {
    m_items.clear();
    return HLIB_OK;
}

uint32 BlockDataManager::makeBlockData() {
    if (m_items.empty()) {
        return E_FAIL;
    }
    const bool align = m_align != 0;
    uint64 total = 0;
    for (const Item& item : m_items) {
        total += stepOf(itemSize(item), align);
    }
    if (total > kMax32) {
        return E_FAIL;
    }
    // Built apart and swapped in last; the zero fill also fixes the value of the padding bytes.
    std::vector<unsigned char> data;
    try {
        data.assign(static_cast<size_t>(total), 0);
    } catch (...) {
        return E_FAIL;
    }
    size_t pos = 0;
    for (const Item& item : m_items) {
        const unsigned s = itemSize(item);
        std::memcpy(data.data() + pos, item.data(), ITEM_HEADER_SIZE + size_t{s});
        // The header stays plain because readItems needs the size before it can find the contents.
        scramble(data.data() + pos + ITEM_HEADER_SIZE, s);
        pos += static_cast<size_t>(stepOf(s, align));
    }
    m_blockData.swap(data);
    return HLIB_OK;
}

uint32 BlockDataManager::readItems(const void* data, unsigned len) {
    m_items.clear();
    if (data == nullptr) {
        return E_FAIL;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    const bool align = m_align != 0;
    uint64 pos = 0;
    while (pos < len) {
        const uint64 left = len - pos;
        if (left < ITEM_HEADER_SIZE) {
            m_items.clear();
            return E_FAIL;
        }
        const unsigned s = BinaryAccessor::getUInt(bytes + pos + 4, 4, true);
        const uint64 length = ITEM_HEADER_SIZE + uint64{s};
        const uint64 step = stepOf(s, align);
        // Padding counts too: an aligned 5-byte item needs 16 bytes left, so a block cut off at 13
        // is refused.
        if (step > left) {
            m_items.clear();
            return E_FAIL;
        }
        try {
            // Stored items are padded whatever m_align says; only the block's layout follows that
            // setting.
            Item item(static_cast<size_t>(stepOf(s, true)), 0);
            std::memcpy(item.data(), bytes + pos, static_cast<size_t>(length));
            scramble(item.data() + ITEM_HEADER_SIZE, s);
            m_items.push_back(std::move(item));
        } catch (...) {
            m_items.clear();
            return E_FAIL;
        }
        pos += step;
    }
    return HLIB_OK;
}

}  // namespace FILECACHE
