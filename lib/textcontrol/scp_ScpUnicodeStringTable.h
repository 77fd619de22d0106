// A fixed table of code-point strings: the decoders hand command words, JSON keys and event
// arguments to the commands through it. Entries are cut to the table's entry length.
#ifndef SCP_SCPUNICODESTRINGTABLE_H
#define SCP_SCPUNICODESTRINGTABLE_H

#include "hlib_HHeapManager.h"
#include "hlib_defs.h"
#include "scp_ScpUtil.h"

namespace SCP {

class ScpUnicodeStringTable {
public:
    // An entry or a key with no value paired to it.
    static constexpr uint32 kNone = 0xFFFFFFFFu;

    ScpUnicodeStringTable();
    ScpUnicodeStringTable(const ScpUnicodeStringTable&) = delete;
    ScpUnicodeStringTable& operator=(const ScpUnicodeStringTable&) = delete;
    virtual ~ScpUnicodeStringTable();

    // Frees old entries first. 0x80000003 for capacity 0; 0x80000001 above 0xFFFFFF, without
    // heap or memory; the table then has no storage.
    HLIB_NODISCARD uint32 initialize(unsigned int capacity, unsigned int entryLength);
    uint32 destroy();
    // Count 0; entries keep their characters until overwritten.
    uint32 clear();
    // 0x80000002 (count unchanged) when full; else the next entry takes s up to the entry length.
    HLIB_NODISCARD uint32 append(const UnicodeString& s);

    UnicodeString* operator[](unsigned int i) const { return at(i); }
    // Null without storage or for i not below the count.
    UnicodeString* at(unsigned int i) const;
    unsigned int size() const { return m_count; }
    unsigned int capacity() const { return m_capacity; }
    unsigned int entryLength() const { return m_entryLength; }
    UnicodeString* begin() const { return m_pTable; }
    UnicodeString* end() const { return m_pTable != nullptr ? m_pTable + m_count : nullptr; }

    // The first entry that contains text (read as ASCII, cut to the entry length); an empty text
    // matches nothing.
    UnicodeString* find(const char* text) const;
    uint32 findPos(const char* text) const;

    // The entry equal to key once blanks and line ends around it and one pair of double quotes
    // are removed; kNone when none is.
    uint32 findKeyPos(const char* key) const;
    // The index of the value token paired with entry i (by default i itself); kNone when the
    // entry has none or does not exist.
    uint32 getValueIndex(unsigned int i) const;
    void setValueIndex(unsigned int i, uint32 valueIndex);
    // findKeyPos then getValueIndex.
    uint32 findValueIndex(const char* key) const;

private:
    void release();

    UnicodeString* m_pTable;
    unsigned int m_capacity;
    unsigned int m_entryLength;
    unsigned int m_count;
    uint32* m_pValueIndex;  // in the same block, after the entries
    HLIB::HeapId m_heapId;
};

}  // namespace SCP

#endif  // SCP_SCPUNICODESTRINGTABLE_H
