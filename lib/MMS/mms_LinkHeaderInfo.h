// Link data: the records a linked field appends behind a whole root's export blob ("MLH" header,
// then per link one "MLC" record followed by one "MLI" record per member), their writers and
// readers, and the conversion of a stored fast address into a string address of the old blob.
//
// Every multi-byte number stands in the byte order of the blob the data follow. A reader looks at
// no byte beyond the length it is given and does its size arithmetic in 64 bits.
#ifndef MMS_LINKHEADERINFO_H
#define MMS_LINKHEADERINFO_H

#include "hlib_defs.h"
#include "mms_ExportFormat.h"
#include "mms_LinkTypes.h"

#include <cstddef>

namespace MMS {

struct T_LINK_INFO_HEADER {
    char tag[3];          // "MLH"
    uint8 headSize;       // 12
    uint32 payloadLength; // bytes of link and member records behind the header
    uint32 addressSlots;  // per member record; this system writes 5
};
static_assert(sizeof(T_LINK_INFO_HEADER) == 12, "MLH layout");

struct T_LINK_COLL_TAG {
    char tag[3];    // "MLC"
    uint8 headSize; // 16
    uint32 linkId;
    uint16 type;
    uint16 onOff;
    uint32 bodyLength; // the member records that follow
};
static_assert(sizeof(T_LINK_COLL_TAG) == 16, "MLC layout");

struct T_LINK_ITEM_TAG {
    char tag[3];    // "MLI"
    uint8 headSize; // 52
    uint32 depth;
    uint32 value; // two's-complement integer or IEEE single, by the link's kind
    uint32 fastAddress[kMaxAddressLevels];
    uint32 channel[kMaxAddressLevels];
};
static_assert(sizeof(T_LINK_ITEM_TAG) == 52 && offsetof(T_LINK_ITEM_TAG, channel) == 32, "MLI layout");

inline constexpr uint32 kLinkHeaderSize = sizeof(T_LINK_INFO_HEADER);
inline constexpr uint32 kLinkCollTagSize = sizeof(T_LINK_COLL_TAG);
inline constexpr uint32 kLinkItemTagSize = sizeof(T_LINK_ITEM_TAG);
// The output room of a rebuilt string address in the link layer.
inline constexpr uint32 kLinkAddressSize = 120;

class LinkHeaderInfo {
public:
    virtual ~LinkHeaderInfo() = default;

    // Each writes its whole record (12, 16 or 52 bytes) in the order asked for (1 little-endian,
    // 2 big-endian, else the host's); MMS_E_BADARG for a null argument.
    static uint32 writeLinkHeaderData(uint8* destination, uint32 payloadLength, uint8 byteOrder);
    static uint32 writeLinkCollectionData(uint8* destination, T_LINK_COLLECTION const* link,
                                          uint32 bodyLength, uint8 byteOrder);
    static uint32 writeLinkItemData(uint8* destination, T_LINK_ITEM const* member, uint32 valueKind,
                                    uint8 byteOrder);

    // The link data behind an export blob: a null pointer and length 0 when there are none (also
    // for a blob the export-blob check refuses). sameStructure: the blob's structure id equals the
    // 36 bytes of structureId; swap: the blob's order is not the host's. MMS_E_BADARG for a null
    // output, MMS_E_MISSING when the blob's header cannot be read.
    [[nodiscard]] static uint32 getLinkData(uint8 const** linkData, uint32* linkLength, uint8* sameStructure,
                                            uint8* swap, uint8 const* blob, uint32 blobLength,
                                            char const* structureId);
    // The "MLH" record, stepping over foreign records before it: its payload, payload length and
    // address-slot count. 0 with a null payload when there is no header; MMS_E_BADARG for null
    // arguments, length 0, a foreign record whose step is below 8 bytes or runs past the data, or
    // a payload longer than the bytes behind the header.
    [[nodiscard]] static uint32 linkHeaderCheck(uint8 const** payload, uint32* payloadLength,
                                                uint32* addressSlots, uint8 const* linkData,
                                                uint32 linkLength, uint8 swap);
    // One "MLC" record: id, type and on/off into link; its head size and body length.
    // MMS_E_BADARG for null arguments, another tag, a head size below 4 or above length, or a body
    // longer than the bytes behind the head.
    [[nodiscard]] static uint32 readLinkCollectionData(T_LINK_COLLECTION* link, uint32* headSize,
                                                       uint32* bodyLength, uint8 const* record, uint32 length,
                                                       uint8 swap);
    // One "MLI" record written with addressSlots slots: depth, reference value and the used
    // entries of both arrays into member; the record length is its head size. MMS_E_BADARG for
    // null arguments, fewer than 12 bytes, another tag, or a head size below 12 + 8 x slots or
    // above length; MMS_E_NOTFOUND for a depth above 5 or above the slots.
    [[nodiscard]] static uint32 readLinkItemData(T_LINK_ITEM* member, uint32* recordLength,
                                                 uint8 const* record, uint32 length, uint32 addressSlots,
                                                 uint8 swap);

    // The string address a stored fast address names in an old export blob: collection names
    // joined by "/" from the root collection's children, then "/" and the parameter's name (named
    // 1), or nothing for a parameter without a name (named 0). out must be zero-filled and hold
    // outSize bytes; nothing is written past it (MMS_E_BADARG when the names do not fit, or for a
    // name that fills its 24 bytes). MMS_E_NOTFOUND for null or empty input, an index beyond the
    // nodes of its level or a depth of 0 or above 5; MMS_E_BADARG for an index that names the
    // wrong kind of node or a blob the export-blob check refuses.
    [[nodiscard]] static uint32 cnvLinkPrmAddrRoot(char* out, uint32 outSize, uint8* named,
                                                   uint32 const* fastAddress, uint32 depth, uint8 const* blob,
                                                   uint32 blobLength);
    // One level of that walk, inside the child area (parameter tags, then child collection tags)
    // of collection.
    [[nodiscard]] static uint32 cnvLinkPrmAddrCollection(char* out, uint32 outSize, uint8* named,
                                                         T_COLLECTION_TAG const* collection,
                                                         uint8 const* area, uint32 areaLength,
                                                         uint32 const* fastAddress, uint32 depth,
                                                         uint32 level, bool swap);

    // Whether writing in that order swaps on this host.
    [[nodiscard]] static bool isEndianConvert(uint8 byteOrder);
    // In-place swaps of every multi-byte field (a member record: its depth, value and the first
    // slots entries of both arrays); MMS_E_BADARG for a null record, MMS_E_MISSING for more than
    // 5 slots. The link layer does not use them.
    static uint32 endianCnvLinkHeaderTag(T_LINK_INFO_HEADER* record);
    static uint32 endianCnvLinkCllTag(T_LINK_COLL_TAG* record);
    static uint32 endianCnvLinkItemTag(T_LINK_ITEM_TAG* record, uint32 slots);
};

} // namespace MMS

#endif // MMS_LINKHEADERINFO_H
