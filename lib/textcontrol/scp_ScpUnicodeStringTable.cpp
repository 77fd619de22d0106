/*
 * Stores a fixed number of strings of limited length, each with a number called its value index.
 * Strings and indexes share one heap block, which initialize allocates in full, so append only
 * fills entries that already exist. Entries are found by contained text or by exact key, and the
 * first match wins. Clearing empties the table but keeps the block for refilling.
 */
#include "scp_ScpUnicodeStringTable.h"

#include <new>

namespace SCP {

namespace {

const char kTableTag[] = "ScpUnicodeStringTable::m_pTable";
const char kEntryTag[] = "UnicodeString";

bool isTrimmed(const HLIB::HUnicode& c) {
    const uint32 v = c.get();
    return v == ' ' || v == '\t' || v == '\n' || v == '\r';
}

}  // namespace

ScpUnicodeStringTable::ScpUnicodeStringTable()
    : m_pTable(nullptr), m_capacity(0), m_entryLength(0), m_count(0), m_pValueIndex(nullptr), m_heapId(0) {}

ScpUnicodeStringTable::~ScpUnicodeStringTable() { release(); }

// The entries were built by placement new, so their destructors must run by hand before the block
// is freed. It works on an empty or partly built table too, since m_capacity counts the entries
// constructed.
void ScpUnicodeStringTable::release() {
    if (m_pTable != nullptr) {
        for (unsigned int i = m_capacity; i > 0; --i) {
            m_pTable[i - 1].~UnicodeString();
        }
        HLIB::IHeapManager* manager = HLIB::GetHeapManager(m_heapId);
        if (manager != nullptr) {
            (void)manager->freeMemory(m_pTable, HLIB::GetHeapDebugOutputMode(m_heapId));
        }
    }
    m_pTable = nullptr;
    m_pValueIndex = nullptr;
    m_capacity = 0;
    m_entryLength = 0;
    m_count = 0;
}

uint32 ScpUnicodeStringTable::initialize(unsigned int capacity, unsigned int entryLength) {
    // The old contents go first, so they are lost even when the new sizes are refused.
    release();
    if (capacity == 0) return 0x80000003u;
    if (capacity > HLIB::kHNewMaxCount) return 0x80000001u;
    const HLIB::HeapId heap = getScpHeapId();
    HLIB::IHeapManager* manager = HLIB::GetHeapManager(heap);
    if (manager == nullptr) return 0x80000001u;
    static_assert(alignof(UnicodeString) >= alignof(uint32), "the value indexes follow the entries");
    // Computed in 64 bits, so that a large product is caught by the check below and does not wrap.
    const uint64 bytes = static_cast<uint64>(capacity) * (sizeof(UnicodeString) + sizeof(uint32));
    if (bytes > 0xFFFFFFFFu) return 0x80000001u;
    void* block = manager->allocateMemory(static_cast<uint32>(bytes), HLIB::GetHeapDebugOutputMode(heap), kTableTag);
    if (block == nullptr) return 0x80000001u;
    UnicodeString* entries = static_cast<UnicodeString*>(block);
    bool complete = true;
    unsigned int made = 0;
    for (; made < capacity; ++made) {
        UnicodeString* e = new (entries + made) UnicodeString(heap, kEntryTag, entryLength);
        // A constructor returns no code, so a string that got less room than asked for is how a
        // failed allocation shows.
        if (e->getMaxCount() < entryLength) {
            // The failed entry was constructed as well and must be counted: if entry 3 fails, made
            // becomes 4 and release destroys entries 3 down to 0.
            ++made;
            complete = false;
            break;
        }
    }
    m_pTable = entries;
    m_capacity = made;
    m_heapId = heap;
    if (!complete) {
        release();
        return 0x80000001u;
    }
    // The indexes start right behind the last entry; the static_assert above ensures they are
    // aligned there.
    m_pValueIndex = reinterpret_cast<uint32*>(entries + capacity);
    for (unsigned int i = 0; i < capacity; ++i) m_pValueIndex[i] = kNone;
    m_entryLength = entryLength;
    m_count = 0;
    return HLIB_OK;
}

uint32 ScpUnicodeStringTable::destroy() {
    release();
    return HLIB_OK;
}

uint32 ScpUnicodeStringTable::clear() {
    // The strings keep their text and room until append overwrites them, so pointers from at()
    // then point to reused entries.
    m_count = 0;
    return HLIB_OK;
}

// Cuts what does not fit: with an entry length of 4, "abcdef" is stored as "abcd". A full table
// answers 0x80000002 and stays as it is.
uint32 ScpUnicodeStringTable::append(const UnicodeString& s) {
    if (m_pTable == nullptr || m_count >= m_capacity) return 0x80000002u;
    UnicodeString& e = m_pTable[m_count];
    (void)e.clear();
    const uint32 n = s.size() < m_entryLength ? s.size() : m_entryLength;
    for (uint32 i = 0; i < n; ++i) {
        (void)e.push_back(s[i]);
    }
    // Until setValueIndex changes it, an entry's value index is its own position.
    m_pValueIndex[m_count] = m_count;
    ++m_count;
    return HLIB_OK;
}

UnicodeString* ScpUnicodeStringTable::at(unsigned int i) const {
    if (m_pTable == nullptr || i >= m_count) return nullptr;
    return m_pTable + i;
}

// Looks for the text anywhere inside an entry, unlike findKeyPos. The search text is cut once it
// no longer fits the needle.
uint32 ScpUnicodeStringTable::findPos(const char* text) const {
    if (m_pTable == nullptr || text == nullptr || text[0] == '\0') return kNone;
    UnicodeString needle(m_heapId, kEntryTag, m_entryLength);
    for (uint32 i = 0; text[i] != '\0'; ++i) {
        if (needle.push_back(HLIB::HUnicode(text[i])) != HLIB_OK) break;
    }
    if (needle.empty()) return kNone;
    for (unsigned int i = 0; i < m_count; ++i) {
        const UnicodeString& e = m_pTable[i];
        const uint32 pos = e.findSub(needle);
        // Only a position inside the entry, on a character that is not null, counts as a hit.
        if (pos < e.size() && !e[pos].isNull()) return i;
    }
    return kNone;
}

UnicodeString* ScpUnicodeStringTable::find(const char* text) const {
    const uint32 pos = findPos(text);
    return pos == kNone ? nullptr : m_pTable + pos;
}

// Compares the whole entry after dropping outer white space and one pair of quotes; the key itself
// is not trimmed. For the six characters of ' "ab" ', b and n go from 0 and 6 to 1 and 5, then to
// 2 and 4, which matches the key ab.
uint32 ScpUnicodeStringTable::findKeyPos(const char* key) const {
    if (m_pTable == nullptr || key == nullptr) return kNone;
    for (unsigned int i = 0; i < m_count; ++i) {
        const UnicodeString& e = m_pTable[i];
        uint32 b = 0, n = e.size();
        while (b < n && isTrimmed(e[b])) ++b;
        while (n > b && isTrimmed(e[n - 1])) --n;
        // At least two characters are required, so a lone quote is not taken for both ends of a
        // pair.
        if (n - b >= 2 && e[b].get() == '"' && e[n - 1].get() == '"') {
            ++b;
            --n;
        }
        uint32 k = 0;
        for (; b + k < n && key[k] != '\0'; ++k) {
            // The cast keeps key bytes above 127 from turning negative where char is signed.
            if (e[b + k].get() != static_cast<unsigned char>(key[k])) break;
        }
        // Both must end together: an entry ab matches neither the key a nor the key abc.
        if (b + k == n && key[k] == '\0') return i;
    }
    return kNone;
}

uint32 ScpUnicodeStringTable::getValueIndex(unsigned int i) const {
    if (m_pTable == nullptr || i >= m_count) return kNone;
    return m_pValueIndex[i];
}

void ScpUnicodeStringTable::setValueIndex(unsigned int i, uint32 valueIndex) {
    if (m_pTable != nullptr && i < m_count) m_pValueIndex[i] = valueIndex;
}

uint32 ScpUnicodeStringTable::findValueIndex(const char* key) const {
    const uint32 pos = findKeyPos(key);
    return pos == kNone ? kNone : getValueIndex(pos);
}

}  // namespace SCP
