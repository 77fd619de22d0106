/*
 * Encodes and decodes the link records that follow the data in an export blob, and turns numeric
 * parameter addresses into names using the blob's tags. Writers fill a local record in host order,
 * swap it if the wanted byte order differs, then copy it out. For reading, getLinkData comes first
 * and finds the area and the swap flag, linkHeaderCheck then locates the payload and its address
 * slot count, and the collection and item readers decode single records with those values. Nothing
 * is kept between calls, so the caller must carry swap and addressSlots from step to step.
 */
#include "mms_LinkHeaderInfo.h"

#include "mms_CollectionTagInfo.h"
#include "mms_ExportBlobChecker.h"
#include "mms_Function.h"
#include "mms_Result.h"
#include "mms_StringConverter.h"

#include <cstring>

namespace MMS {

namespace {

// Three characters without a terminator, so they are compared and copied by length, never as
// strings. The byte after them in a record is its head size, which the readers fetch as record[3].
constexpr char kHeaderTag[3] = {'M', 'L', 'H'};
constexpr char kCollTag[3] = {'M', 'L', 'C'};
constexpr char kItemTag[3] = {'M', 'L', 'I'};
// A foreign record's tag, head size and 32-bit length.
constexpr uint32 kForeignRecordMinimum = 8;
// A structureId given to getLinkData must have this many readable bytes, since memcmp does not
// stop at a terminator. A null one simply reports a different structure.
constexpr uint32 kUuidSize = sizeof(T_EXPORT_TAG::uuid);

uint32 maybeSwap32(uint32 v, bool swap) {
    return swap ? __builtin_bswap32(v) : v;
}

uint16 maybeSwap16(uint16 v, bool swap) {
    return swap ? __builtin_bswap16(v) : v;
}

// Appends a name held in a 24-byte slot, after "/" when separator is set; the slot need not hold
// a terminator, so one that fills it is refused rather than read past.
uint32 appendSlotName(char* out, uint32 outSize, char const* slot, bool separator) {
    uint32 const nameLength = mmsStrnlen(slot, kNodeNameSize);
    if (nameLength == kNodeNameSize) {
        return MMS_E_BADARG;
    }
    // Appending starts at the terminator already in out, so the buffer must hold a string
    // beforehand. Without a terminator current equals outSize and the size test below refuses the
    // call.
    uint32 const current = mmsStrnlen(out, outSize);
    // The last 1 is the terminator. With "AB" in out, a separator and the name "CD" this gives 2 +
    // 1 + 2 + 1 = 6, so a buffer of 6 is enough and one of 5 is refused with out unchanged.
    uint64 const needed = uint64(current) + (separator ? 1 : 0) + nameLength + 1;
    if (needed > outSize) {
        return MMS_E_BADARG;
    }
    char* end = out + current;
    if (separator) {
        *end++ = '/';
    }
    std::memcpy(end, slot, nameLength);
    end[nameLength] = '\0';
    return MMS_OK;
}

} // namespace

bool LinkHeaderInfo::isEndianConvert(uint8 byteOrder) {
    return CollectionTagInfo::isEndianConvert(byteOrder);
}

// ---- writers ----------------------------------------------------------------------------------

uint32 LinkHeaderInfo::writeLinkHeaderData(uint8* destination, uint32 payloadLength, uint8 byteOrder) {
    // The size of destination is not passed in, so the caller must provide room for a whole
    // record. The other two writers have the same precondition.
    if (destination == nullptr) {
        return MMS_E_BADARG;
    }
    T_LINK_INFO_HEADER record{};
    std::memcpy(record.tag, kHeaderTag, 3);
    record.headSize = kLinkHeaderSize;
    record.payloadLength = payloadLength;
    // Tells a reader how many address slots each item record reserves; readLinkItemData needs it
    // to find where the channels start.
    record.addressSlots = kMaxAddressLevels;
    if (isEndianConvert(byteOrder)) {
        (void)endianCnvLinkHeaderTag(&record);
    }
    // Going through a local record and memcpy means destination may have any alignment within the
    // blob.
    std::memcpy(destination, &record, sizeof record);
    return MMS_OK;
}

uint32 LinkHeaderInfo::writeLinkCollectionData(uint8* destination, T_LINK_COLLECTION const* link,
                                               uint32 bodyLength, uint8 byteOrder) {
    if (destination == nullptr || link == nullptr) {
        return MMS_E_BADARG;
    }
    T_LINK_COLL_TAG record{};
    std::memcpy(record.tag, kCollTag, 3);
    record.headSize = kLinkCollTagSize;
    record.linkId = link->linkId;
    record.type = link->type;
    record.onOff = link->onOff;
    // Counts the bytes after this record's head, not the head itself; readLinkCollectionData tests
    // it against what is left behind the head.
    record.bodyLength = bodyLength;
    if (isEndianConvert(byteOrder)) {
        (void)endianCnvLinkCllTag(&record);
    }
    std::memcpy(destination, &record, sizeof record);
    return MMS_OK;
}

uint32 LinkHeaderInfo::writeLinkItemData(uint8* destination, T_LINK_ITEM const* member, uint32 /*valueKind*/,
                                         uint8 byteOrder) {
    if (destination == nullptr || member == nullptr) {
        return MMS_E_BADARG;
    }
    T_LINK_ITEM_TAG record{};
    std::memcpy(record.tag, kItemTag, 3);
    record.headSize = kLinkItemTagSize;
    record.depth = member->depth;
    // The cell holds the integer or the float's bits already: either kind writes the same bytes.
    record.value = member->value.bits;
    // Slots past depth keep the zero from the initialisation. All slots are written whatever the
    // depth, so the records have a fixed size.
    for (uint32 l = 0; l < kMaxAddressLevels && l < member->depth; ++l) {
        record.fastAddress[l] = member->fastAddress[l];
        record.channel[l] = member->channel[l];
    }
    // Swapping all slots, used or not, does no harm because the unused ones are zero.
    if (isEndianConvert(byteOrder)) {
        (void)endianCnvLinkItemTag(&record, kMaxAddressLevels);
    }
    std::memcpy(destination, &record, sizeof record);
    return MMS_OK;
}

// ---- readers ----------------------------------------------------------------------------------

uint32 LinkHeaderInfo::getLinkData(uint8 const** linkData, uint32* linkLength, uint8* sameStructure,
                                   uint8* swap, uint8 const* blob, uint32 blobLength,
                                   char const* structureId) {
    // The answer alone does not say whether links exist. An unreadable export header gives
    // MMS_E_MISSING, but a blob that fails the full check, or ends right after its data, gives
    // MMS_OK with linkData null and linkLength 0, so callers must test those too. By then swap is
    // already valid.
    if (linkData == nullptr || linkLength == nullptr || sameStructure == nullptr || swap == nullptr) {
        return MMS_E_BADARG;
    }
    *linkData = nullptr;
    *linkLength = 0;
    *sameStructure = 0;
    *swap = 0;
    T_EXPORT_TAG header{};
    uint8 order = MMS_ORDER_HOST;
    if (blob == nullptr ||
        mmsFailed(CollectionTagInfo::readExportTagHeader(&header, &order, blob, blobLength))) {
        return MMS_E_MISSING;
    }
    *swap = order != MMS_ORDER_HOST ? 1 : 0;
    ExportBlobView view{};
    if (mmsFailed(checkExportBlob(blob, blobLength, &view))) {
        return MMS_OK;
    }
    // Link data begins where header, tags and data end: sizes of 100, 200 and 50 give offset 350,
    // and a blob of 400 bytes leaves 50 for links. The sum is 64-bit so that large sizes cannot
    // wrap to a small offset.
    uint64 const offset = uint64(view.headerSize) + view.tagSize + view.dataSize;
    if (offset >= blobLength) {
        return MMS_OK;
    }
    *linkData = blob + offset;
    *linkLength = uint32(blobLength - offset);
    *sameStructure =
        (structureId != nullptr && std::memcmp(view.header.uuid, structureId, kUuidSize) == 0) ? 1 : 0;
    return MMS_OK;
}

// Walks the records from the front until it meets the link header, stepping over other kinds.
// MMS_OK with a null payload means that none was found.
uint32 LinkHeaderInfo::linkHeaderCheck(uint8 const** payload, uint32* payloadLength, uint32* addressSlots,
                                       uint8 const* linkData, uint32 linkLength, uint8 swap) {
    if (payload == nullptr || payloadLength == nullptr || addressSlots == nullptr || linkData == nullptr ||
        linkLength == 0) {
        return MMS_E_BADARG;
    }
    *payload = nullptr;
    *payloadLength = 0;
    *addressSlots = 0;
    uint64 position = 0;
    // position never exceeds linkLength, because a step larger than the remainder is refused
    // below, so this subtraction cannot wrap. A tail of fewer than 8 bytes ends the search without
    // an error.
    while (linkLength - position >= kForeignRecordMinimum) {
        uint8 const* record = linkData + position;
        uint64 const remaining = linkLength - position;
        if (std::memcmp(record, kHeaderTag, 3) == 0) {
            uint32 const head = record[3];
            T_LINK_INFO_HEADER header{};
            // Copies the smallest of the stated head, the known head and the bytes left. Fields
            // that a shorter head lacks stay zero, and the extra bytes of a longer one are skipped
            // because the payload starts at the stated head.
            uint64 copy = head < kLinkHeaderSize ? head : kLinkHeaderSize;
            copy = copy < remaining ? copy : remaining;
            std::memcpy(&header, record, size_t(copy));
            uint32 const length = maybeSwap32(header.payloadLength, swap != 0);
            // Both lengths count from the header's own start, so neither can reach past the data.
            if (head > remaining || length > remaining - head) {
                return MMS_E_BADARG;
            }
            *payload = record + head;
            *payloadLength = length;
            *addressSlots = maybeSwap32(header.addressSlots, swap != 0);
            return MMS_OK;
        }
        // A record of another kind: its own head size and length step over it, and a step that
        // stands still or leaves the data would make the search hang or read past it.
        uint64 const step = uint64(record[3]) + mmsLoad32(record + 4, swap != 0);
        if (step < kForeignRecordMinimum || step > remaining) {
            return MMS_E_BADARG;
        }
        // A head of 12 with a length of 20 moves on by 32 bytes. A step equal to the remainder
        // lands on the end and stops the loop.
        position += step;
    }
    return MMS_OK;
}

// Decodes the one record at the front; the next one starts headSize + bodyLength bytes further on.
// The outputs are written after the last check, so a refused record leaves them as they were.
uint32 LinkHeaderInfo::readLinkCollectionData(T_LINK_COLLECTION* link, uint32* headSize, uint32* bodyLength,
                                              uint8 const* record, uint32 length, uint8 swap) {
    if (link == nullptr || headSize == nullptr || bodyLength == nullptr || record == nullptr || length < 4 ||
        std::memcmp(record, kCollTag, 3) != 0) {
        return MMS_E_BADARG;
    }
    uint32 const head = record[3];
    // A head below the tag itself would let a reader read the same record for ever.
    if (head < 4 || head > length) {
        return MMS_E_BADARG;
    }
    T_LINK_COLL_TAG tag{};
    std::memcpy(&tag, record, head < kLinkCollTagSize ? head : kLinkCollTagSize);
    uint32 const body = maybeSwap32(tag.bodyLength, swap != 0);
    // head is known to be at most length here, so the subtraction cannot wrap. With a length of 40
    // and a head of 20, a body of 20 still fits and 21 is refused.
    if (body > length - head) {
        return MMS_E_BADARG;
    }
    link->linkId = maybeSwap32(tag.linkId, swap != 0);
    link->type = maybeSwap16(tag.type, swap != 0);
    link->onOff = maybeSwap16(tag.onOff, swap != 0);
    *headSize = head;
    *bodyLength = body;
    return MMS_OK;
}

// addressSlots has to be the count from this blob's own link header. Another value would shift the
// channels and yield wrong addresses without an error.
uint32 LinkHeaderInfo::readLinkItemData(T_LINK_ITEM* member, uint32* recordLength, uint8 const* record,
                                        uint32 length, uint32 addressSlots, uint8 swap) {
    if (member == nullptr || recordLength == nullptr || record == nullptr || length < 12 ||
        std::memcmp(record, kItemTag, 3) != 0) {
        return MMS_E_BADARG;
    }
    uint32 const head = record[3];
    // The layout is 4 bytes of tag and head size, 4 of depth, 4 of value, then two arrays of
    // 4-byte slots: 4 slots need 12 + 32 = 44 bytes. As the head size is a single byte, more than
    // 30 slots can never pass, which also keeps the offsets below small.
    if (uint64(head) < 12 + 8 * uint64(addressSlots) || head > length) {
        return MMS_E_BADARG;
    }
    uint32 const depth = mmsLoad32(record + 4, swap != 0);
    // A depth that cannot be held gets a different answer from a malformed record. recordLength is
    // not set on this path.
    if (depth > kMaxAddressLevels || depth > addressSlots) {
        return MMS_E_NOTFOUND;
    }
    // Levels past depth are cleared so that nothing from an earlier use of member survives in
    // them.
    std::memset(member->fastAddress, 0, sizeof member->fastAddress);
    std::memset(member->channel, 0, sizeof member->channel);
    member->depth = depth;
    member->value.bits = mmsLoad32(record + 8, swap != 0);
    uint8 const* fast = record + 12;
    // Channels follow all the reserved slots, not just the used ones: with 4 slots they start at
    // byte 28 even when depth is 2.
    uint8 const* channels = fast + 4 * addressSlots;
    for (uint32 l = 0; l < depth; ++l) {
        member->fastAddress[l] = mmsLoad32(fast + 4 * l, swap != 0);
        member->channel[l] = mmsLoad32(channels + 4 * l, swap != 0);
    }
    *recordLength = head;
    return MMS_OK;
}

// ---- address conversion -----------------------------------------------------------------------

uint32 LinkHeaderInfo::cnvLinkPrmAddrRoot(char* out, uint32 outSize, uint8* named, uint32 const* fastAddress,
                                          uint32 depth, uint8 const* blob, uint32 blobLength) {
    // Names are appended to whatever out holds, so the caller must pass a terminated string,
    // normally an empty one. named is set only when the walk ends at a parameter.
    if (out == nullptr || outSize == 0 || named == nullptr || fastAddress == nullptr || blob == nullptr ||
        blobLength == 0 || depth == 0 || depth > kMaxAddressLevels) {
        return MMS_E_NOTFOUND;
    }
    ExportBlobView view{};
    uint32 rc = checkExportBlob(blob, blobLength, &view);
    if (mmsFailed(rc)) {
        return rc;
    }
    // The first tag is the root collection. Its name is not appended, so the resulting path is
    // relative to the root.
    T_COLLECTION_TAG top{};
    bool const swap = view.order != MMS_ORDER_HOST;
    rc = CollectionTagInfo::readCollTagInfo(&top, view.tags, view.tagSize, swap);
    if (mmsFailed(rc)) {
        return rc;
    }
    return cnvLinkPrmAddrCollection(out, outSize, named, &top, view.tags + kCollectionTagSize,
                                    view.tagSize - kCollectionTagSize, fastAddress, depth, 0, swap);
}

// Resolves one level of the address per call. Indexes count the parameters of a collection first
// and its child collections after them: with 3 parameters, index 2 is the last parameter and index
// 4 the second child. The last level must name a parameter and the earlier ones collections. The
// limit on depth also limits the recursion.
uint32 LinkHeaderInfo::cnvLinkPrmAddrCollection(char* out, uint32 outSize, uint8* named,
                                                T_COLLECTION_TAG const* collection, uint8 const* area,
                                                uint32 areaLength, uint32 const* fastAddress, uint32 depth,
                                                uint32 level, bool swap) {
    if (collection == nullptr || area == nullptr || areaLength == 0 || out == nullptr || named == nullptr ||
        fastAddress == nullptr) {
        return MMS_E_BADARG;
    }
    if (level >= depth || depth > kMaxAddressLevels) {
        return MMS_E_NOTFOUND;
    }
    uint64 const prmBytes = collection->prmTagsSize;
    uint64 const childBytes = collection->childTagsSize;
    // Both stated sizes must lie inside the area before they are used as offsets into it.
    if (prmBytes + childBytes > areaLength) {
        return MMS_E_BADARG;
    }
    uint64 const prmCount = prmBytes / kParameterTagSize;
    uint64 const index = fastAddress[level];
    bool const last = level + 1 == depth;
    if (index < prmCount) {
        if (!last) {
            return MMS_E_BADARG;
        }
        T_PARAMETER_TAG prm{};
        uint64 const at = index * kParameterTagSize;
        uint32 const rc = CollectionTagInfo::readPrmTagInfo(&prm, area + at, uint32(prmBytes - at), swap);
        if (mmsFailed(rc)) {
            return rc;
        }
        // An unnamed parameter still counts as found, but named is 0 and out ends with its
        // collection, so the caller must check named before using out as a full path.
        if (prm.name[0] == '\0') {
            *named = 0;
            return MMS_OK;
        }
        uint32 const appended = appendSlotName(out, outSize, prm.name, true);
        if (!mmsFailed(appended)) {
            *named = 1;
        }
        return appended;
    }
    // The child collections follow the parameter tags, each a whole tag subtree.
    uint8 const* child = area + prmBytes;
    uint64 left = childBytes;
    // k is the number of sibling subtrees still to skip. It cannot run below zero because k == 0
    // returns, and an index past the last child runs out of bytes and ends as MMS_E_NOTFOUND.
    for (uint64 k = index - prmCount;; --k) {
        if (left < kCollectionTagSize) {
            return MMS_E_NOTFOUND;
        }
        T_COLLECTION_TAG tag{};
        uint32 const rc = CollectionTagInfo::readCollTagInfo(&tag, child, uint32(left), swap);
        if (mmsFailed(rc)) {
            return rc;
        }
        // Includes the nested tags, so one addition passes a child with everything beneath it.
        uint64 const subtree = uint64(kCollectionTagSize) + tag.prmTagsSize + tag.childTagsSize;
        if (subtree > left) {
            return MMS_E_BADARG;
        }
        if (k == 0) {
            if (last) {
                return MMS_E_BADARG;
            }
            // The first collection gets no leading slash, while a parameter always gets one.
            // Starting from an empty out, collections A and B with parameter P give "A/B/P", and a
            // parameter directly under the root gives "/P".
            uint32 const appended = appendSlotName(out, outSize, tag.name, level > 0);
            if (mmsFailed(appended)) {
                return appended;
            }
            // An empty child cannot contain the rest of the address. It is answered here because
            // the recursive call would report an empty area as a bad argument.
            uint64 const inner = subtree - kCollectionTagSize;
            if (inner == 0) {
                return MMS_E_NOTFOUND;
            }
            // out already contains the names down to this level, so a failure further down leaves
            // a partial path in it.
            return cnvLinkPrmAddrCollection(out, outSize, named, &tag, child + kCollectionTagSize,
                                            uint32(inner), fastAddress, depth, level + 1, swap);
        }
        child += subtree;
        left -= subtree;
    }
}

// ---- in-place conversion ----------------------------------------------------------------------

uint32 LinkHeaderInfo::endianCnvLinkHeaderTag(T_LINK_INFO_HEADER* record) {
    if (record == nullptr) {
        return MMS_E_BADARG;
    }
    // The tag characters and the head size are single bytes and need no swap. Applying the
    // conversion twice restores the record, so it serves both directions.
    record->payloadLength = __builtin_bswap32(record->payloadLength);
    record->addressSlots = __builtin_bswap32(record->addressSlots);
    return MMS_OK;
}

uint32 LinkHeaderInfo::endianCnvLinkCllTag(T_LINK_COLL_TAG* record) {
    if (record == nullptr) {
        return MMS_E_BADARG;
    }
    record->linkId = __builtin_bswap32(record->linkId);
    // type and onOff are separate 16-bit fields; swapping them as one 32-bit word would also
    // exchange them with each other.
    record->type = __builtin_bswap16(record->type);
    record->onOff = __builtin_bswap16(record->onOff);
    record->bodyLength = __builtin_bswap32(record->bodyLength);
    return MMS_OK;
}

uint32 LinkHeaderInfo::endianCnvLinkItemTag(T_LINK_ITEM_TAG* record, uint32 slots) {
    if (record == nullptr) {
        return MMS_E_BADARG;
    }
    // More slots than the record's arrays hold would write past them, so this is refused before
    // any field changes.
    if (slots > kMaxAddressLevels) {
        return MMS_E_MISSING;
    }
    record->depth = __builtin_bswap32(record->depth);
    record->value = __builtin_bswap32(record->value);
    // Runs over slots and not over record->depth, whose byte order depends on the direction of the
    // conversion.
    for (uint32 l = 0; l < slots; ++l) {
        record->fastAddress[l] = __builtin_bswap32(record->fastAddress[l]);
        record->channel[l] = __builtin_bswap32(record->channel[l]);
    }
    return MMS_OK;
}

} // namespace MMS
