// Numbered binary items packed into one byte string (identifier, size, scrambled contents) and back.
#ifndef FCACHE_BLOCKDATAMANAGER_H
#define FCACHE_BLOCKDATAMANAGER_H

#include "hlib_defs.h"

#include <list>
#include <vector>

namespace FILECACHE {

class BlockDataManager {
public:
    static constexpr uint32 E_FAIL = 0x80000000u;
    // Identifier and size in front of every item's contents.
    static constexpr unsigned ITEM_HEADER_SIZE = 8;
    // First byte of the keystream that every item's contents are XORed with.
    static constexpr unsigned char KEYSTREAM_START = 0xA5;

    BlockDataManager() = default;
    BlockDataManager(const BlockDataManager&) = delete;
    BlockDataManager& operator=(const BlockDataManager&) = delete;
    virtual ~BlockDataManager() = default;

    // align 1 pads every item of the block data to a multiple of 4 bytes; 0 does not.
    uint32 initialize(unsigned char align);
    static unsigned calcItemSize(unsigned size) { return size + ITEM_HEADER_SIZE; }

    // Replaces the first item with this id; the old one is gone even when the new one is refused.
    HLIB_NODISCARD uint32 addItem(int id, const unsigned char* data, unsigned size);
    // The item as stored: identifier, size, plain contents; null when there is none.
    const unsigned char* getItemParam(int id) const;
    uint32 freeItemParam(int id);
    unsigned getItemSize(int id) const;
    const unsigned char* getItem(int id) const;
    // A zero-terminated copy of the contents, to be freed with freeBuffer.
    HLIB_NODISCARD uint32 getItem(int id, unsigned char** out, unsigned* size) const;
    static uint32 freeBuffer(unsigned char* p);
    uint32 clearItems();
    unsigned itemNum() const { return static_cast<unsigned>(m_items.size()); }

    // Refused without items, or when the block data would not fit in 32 bits; the previous block
    // data stays then.
    HLIB_NODISCARD uint32 makeBlockData();
    const unsigned char* getData() const { return m_blockData.empty() ? nullptr : m_blockData.data(); }
    unsigned getDataSize() const { return static_cast<unsigned>(m_blockData.size()); }
    // Replaces the items with those of a block data; a failure leaves no items.
    HLIB_NODISCARD uint32 readItems(const void* data, unsigned len);

    // XORs n bytes with the keystream from its first byte: applying it twice restores them.
    static void scramble(unsigned char* p, unsigned n);

private:
    typedef std::vector<unsigned char> Item;
    typedef std::list<Item> ItemList;

    ItemList::iterator findItem(int id);
    ItemList::const_iterator findItem(int id) const;
    static unsigned itemSize(const Item& item);

    unsigned char m_align = 1;
    ItemList m_items;
    std::vector<unsigned char> m_blockData;
};

}  // namespace FILECACHE

#endif  // FCACHE_BLOCKDATAMANAGER_H
