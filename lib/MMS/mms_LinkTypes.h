// The in-memory structures of link groups: a root's list of links, a link with its members, and
// the per-parameter entries the search tree holds.
#ifndef MMS_LINKTYPES_H
#define MMS_LINKTYPES_H

#include "hlib_defs.h"
#include "mms_CommonFunction.h"

#include <cstring>

namespace MMS {

// The linked field's own subscriber of its engine.
inline constexpr uint32 MMS_LINK_SUBSCRIBER = 0xFFFFFFFFu;
// A build operation without an open edit handle.
inline constexpr uint32 MMS_E_NOHANDLE = 0x8000000Bu;

// Value kinds of a link; 0 until its first member sets one.
inline constexpr uint32 MMS_LINK_KIND_NONE = 0;
inline constexpr uint32 MMS_LINK_KIND_INT = 4;
inline constexpr uint32 MMS_LINK_KIND_FLOAT = 0x304;

// Link types.
inline constexpr uint16 MMS_LINK_RELATIVE = 0;
inline constexpr uint16 MMS_LINK_TOGGLE = 1;

// Change bits of one subscriber slot: 4 per link, 2 per member.
inline constexpr uint32 kLinkBitsPerSlot = 4;
inline constexpr uint32 kItemBitsPerSlot = 2;
inline constexpr uint32 kLinkBitSummary = 0;
inline constexpr uint32 kLinkBitCreated = 1;
inline constexpr uint32 kLinkBitOnOff = 2;
inline constexpr uint32 kLinkBitType = 3;
inline constexpr uint32 kItemBitSummary = 0;
inline constexpr uint32 kItemBitCreated = 1;

// One 32-bit cell: a signed integer for integer links, a float otherwise; kept as its bits so
// either reading is defined.
struct LinkInfoPrivate {
    uint32 bits;

    [[nodiscard]] int32 asInt() const { return int32(bits); }
    [[nodiscard]] float asFloat() const {
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    static LinkInfoPrivate ofInt(int32 v) { return LinkInfoPrivate{uint32(v)}; }
    static LinkInfoPrivate ofFloat(float f) {
        LinkInfoPrivate cell{0};
        std::memcpy(&cell.bits, &f, 4);
        return cell;
    }
};

struct T_LINK_COLLECTION;

// One member: an element (fast address and channel vector) of a parameter.
struct T_LINK_ITEM {
    T_LINK_ITEM* prev;
    T_LINK_ITEM* next;
    uint32 fastAddress[kMaxAddressLevels];
    uint32 channel[kMaxAddressLevels];
    uint32 depth;
    LinkInfoPrivate value; // the reference value later changes are measured from
    uint8* changeArea;
};

struct T_LINK_COLLECTION {
    T_LINK_ITEM* first;
    uint32 linkId;
    uint32 kind;
    LinkInfoPrivate minimum;
    LinkInfoPrivate maximum;
    LinkInfoPrivate step;
    uint16 type;
    uint16 onOff;
    uint8* changeArea;
    // Integer links whose members are unsigned read their cells as unsigned.
    uint8 unsignedValues;
};

// A node of a root's list; the first node is a sentinel without a link.
struct T_LINK_LIST {
    T_LINK_LIST* prev;
    T_LINK_LIST* next;
    T_LINK_COLLECTION* link;
};

// One entry per member, in the list the search tree holds at the member's parameter.
struct T_LINK_TREE_LIST {
    T_LINK_TREE_LIST* prev;
    T_LINK_TREE_LIST* next;
    uint32 channel[kMaxAddressLevels];
    T_LINK_COLLECTION* link;
};

} // namespace MMS

#endif // MMS_LINKTYPES_H
