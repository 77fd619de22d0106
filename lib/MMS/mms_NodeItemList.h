// A relocatable list of child nodes: the item array and every item are offsets from the list itself.
#ifndef MMS_NODEITEMLIST_H
#define MMS_NODEITEMLIST_H

#include "hlib_defs.h"
#include "mms_SharedMemWrapper.h"

#include <cstdint>
#include <type_traits>

namespace MMS {

// Plain data that lives inside a node record. A copy of the record points elsewhere, so a node is
// copied while its lists are empty and its lists are filled in place.
class NodeItemList {
public:
    // Grows the array by one item in memory; MMS_E_MISSING without memory, MMS_E_BADARG without a
    // node, MMS_E_NOMEM when the array cannot grow (the list is unchanged then).
    [[nodiscard]] uint32 append(SharedMemWrapper* memory, void const* node);
    // Null for an empty list or i at or beyond the count. Inline: every walk of the tree passes here.
    [[nodiscard]] void* get(uint32 i) const {
        if (i >= m_count) {
            return nullptr;
        }
        auto const* list = reinterpret_cast<int64_t const*>(uintptr_t(this) + uintptr_t(m_items));
        return reinterpret_cast<void*>(uintptr_t(this) + uintptr_t(list[i]));
    }
    [[nodiscard]] uint32 getNum() const { return m_count; }
    // Frees the array in memory (nothing freed without memory) and empties the list.
    uint32 clear(SharedMemWrapper* memory);

    template <class T>
    [[nodiscard]] T* at(uint32 i) const {
        return static_cast<T*>(get(i));
    }

private:
    [[nodiscard]] int64_t* items() const;

    uint32 m_count;
    int64_t m_items;
};

static_assert(std::is_trivially_copyable_v<NodeItemList>, "node records are copied by byte image");
static_assert(std::is_standard_layout_v<NodeItemList>, "node records are copied by byte image");

} // namespace MMS

#endif // MMS_NODEITEMLIST_H
