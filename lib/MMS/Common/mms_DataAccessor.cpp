/*
 * Finds nodes inside MMS export blobs, or dumps holding several of them, and reads, writes,
 * describes, exports, merges and renames them in the caller's buffer. A request picks a root with
 * selectExport, openBlob checks its header and root tag, and resolve walks the address down the
 * tags to a Position while handing the tags it passes to a visitor. getCore and setCore then act
 * on one element there; runs use the recorded tags to step from element to element. String and
 * fast variants of a public method differ in the Path they build. Blob, Position and visitor refer
 * into the caller's buffer, which must stay in place meanwhile.
 */
#include "mms_DataAccessor.h"

#include "hlib_cfg.h"
#include "mms_CollectionTagInfo.h"
#include "mms_CommonFunction.h"
#include "mms_DumpHeaderInfo.h"
#include "mms_ExportBlobChecker.h"
#include "mms_Function.h"
#include "mms_Result.h"
#include "mms_StringConverter.h"
#include "mms_Utility.h"

#include <cstring>

namespace MMS {

namespace {

constexpr char kSourceFile[] = "lib/MMS/Common/mms_DataAccessor";
// Sizes the index vectors on the stack in walkRun and incrementMemVector, so both must refuse more
// levels before copying into them. A run also needs one visitor record more than it has levels,
// for the root.
constexpr uint32 kMaxRunLevels = 5;

// Answered by the visitors when they have no record to give. Callers recognise it by the null tag.
// The local static lives until the program ends, so the returned reference stays valid.
T_NODE_TAGINFO const& emptyRecord() {
    static const T_NODE_TAGINFO record = {kNodeKindCollection, nullptr};
    return record;
}

// The end mark of GetArrayValueStrategyForDiffValue: setArray stops a run when it is handed a
// value that is not valid.
HVariant const& invalidValue() {
    static const HVariant value;
    return value;
}

// Tag fields, read byte-wise: tags sit at any alignment inside a dump.
uint32 colField(uint8 const* tag, uint32 field) {
    // Loading in host order is enough here, because openBlob refuses a blob in the other byte
    // order before its tags are read through these helpers.
    return mmsLoad32(tag + field, false);
}
uint16 prElementSize(uint8 const* tag) {
    return mmsLoad16(tag + kPrElementSize, false);
}
uint16 prCount(uint8 const* tag) {
    return mmsLoad16(tag + kPrCount, false);
}
// A bit is stored as an unsigned parameter with element size 0. Code that multiplies by the
// element size must ask this first, or the parameter would seem to take no space.
bool prIsBit(uint8 const* tag) {
    return tag[kPrClass] == MMS_CLASS_UNSIGNED && prElementSize(tag) == 0;
}
// The parameter type code of a "PR" tag's class and element size.
uint32 prmTypeCode(uint8 const* tag) {
    // 0 stands for a class or size without a type; getCore and setCore then answer MMS_E_MISSING.
    const uint32 size = prElementSize(tag);
    switch (tag[kPrClass]) {
    case MMS_CLASS_STRING:
        return MMS_TYPE_STRING;
    case MMS_CLASS_SIGNED:
        return size == 1 ? MMS_TYPE_S8 : size == 2 ? MMS_TYPE_S16 : size == 4 ? MMS_TYPE_S32 : 0;
    case MMS_CLASS_UNSIGNED:
        // Sizes 0, 2 and 4 have types of their own and the rest falls to MMS_TYPE_U8. Size 1 is
        // thus a single number, while sizes such as 3 or 16 are byte strings, which getCore and
        // setCore tell apart by the size.
        return size == 0 ? MMS_TYPE_BIT : size == 2 ? MMS_TYPE_U16 : size == 4 ? MMS_TYPE_U32 : MMS_TYPE_U8;
    case MMS_CLASS_FLOAT:
        return size == 4 ? MMS_TYPE_FLOAT : 0;
    default:
        return 0;
    }
}

// The bytes a collection's own tags take behind its 48-byte tag.
uint64 colAreaSize(uint8 const* tag) {
    // Added in 64 bits, since both parts come from the blob: 0xFFFFFFF0 + 0x20 would wrap to 0x10
    // in 32 bits and slip through the area checks.
    return static_cast<uint64>(colField(tag, kColPrmTags)) + colField(tag, kColChildTags);
}

// The length of a zero-padded 24-byte name field.
uint32 fieldNameLength(uint8 const* field) {
    // A name may fill all 24 bytes and then has no terminating zero, so the search must be
    // bounded.
    return mmsStrnlen(reinterpret_cast<char const*>(field), kNodeNameSize);
}

// Reads n bytes without a length check; the caller must know that they are there.
bool hasMagic(uint8 const* p, char const* magic, uint32 n) {
    return std::memcmp(p, magic, n) == 0;
}

// One export blob whose header, areas and root tag passed the checks every path starts with.
struct Blob {
    // Writable even when the caller passed a const blob, because openBlob casts the const away.
    // The reading paths must not write through base, tags or data.
    uint8* base;
    uint32 size;
    uint32 headerSize;
    // Starts with the root's own tag, so tag offset 0 in a Position is the root.
    uint8* tags;
    uint32 tagSize;
    uint8* data;
    uint32 dataSize;
};

// Fills out just on success. Everything that follows relies on the bounds established here: the
// root tag and its area lie inside the tag area, and the data area lies inside the export.
uint32 openBlob(void const* exportBlob, uint32 size, Blob* out) {
    if (exportBlob == nullptr || size < kExportHeaderSize) {
        return MMS_E_BADARG;
    }
    uint8* bytes = static_cast<uint8*>(const_cast<void*>(exportBlob));
    // The header states its own length in byte 3. It may be longer than the fixed part, so the
    // tags are found by this length and not by a constant.
    const uint32 headerSize = bytes[3];
    T_EXPORT_TAG header;
    uint8 order = 0;
    // Tags and values are read as they stand: a blob in the other byte order would read as garbage.
    if (!hasMagic(bytes, "MMS", 3) || headerSize < kExportHeaderSize || headerSize > size ||
        CollectionTagInfo::readExportTagHeader(&header, &order, bytes, size) != MMS_OK ||
        order != MMS_ORDER_HOST) {
        return MMS_E_BADARG;
    }
    // Header, tag area and data area all inside the export; bytes behind the data area may stay.
    if (static_cast<uint64>(headerSize) + header.tagSize + header.dataSize > size ||
        header.tagSize < kCollectionTagSize) {
        return MMS_E_BADARG;
    }
    // The root is the one tag checked here. Deeper tags are checked by findChild when a walk
    // passes them, so opening a blob costs the same however many nodes it has.
    uint8 const* root = bytes + headerSize;
    if (!hasMagic(root, "COL", 3) || root[3] != kCollectionTagSize ||
        kCollectionTagSize + colAreaSize(root) > header.tagSize || colField(root, kColChannels) > 0xFFFFu) {
        return MMS_E_BADARG;
    }
    out->base = bytes;
    out->size = size;
    out->headerSize = headerSize;
    out->tags = bytes + headerSize;
    out->tagSize = header.tagSize;
    // The data area follows the tag area without a gap. A Position's data offset counts from here.
    out->data = bytes + headerSize + header.tagSize;
    out->dataSize = header.dataSize;
    return MMS_OK;
}

// Root `index` of a dump, or the input itself as the one root of a single export blob.
uint32 exportAt(uint8** outBlob, uint32* outSize, char const** outName, void const* input, uint32 size,
                uint32 index) {
    if (input == nullptr || size == 0) {
        return MMS_E_BADARG;
    }
    uint8* bytes = static_cast<uint8*>(const_cast<void*>(input));
    T_DUMP_FIELD_HEADER field;
    uint8 order = 0;
    // An input without a readable field header is taken as one export blob and handed back whole
    // and unchecked; openBlob judges it later. Its root name is null, which tells the caller that
    // there was no dump around it.
    if (DumpHeaderInfo::readFieldHeader(&field, &order, bytes, size) != MMS_OK) {
        if (index != 0) {
            return MMS_E_NOMORE;
        }
        if (outBlob != nullptr) {
            *outBlob = bytes;
        }
        if (outSize != nullptr) {
            *outSize = size;
        }
        if (outName != nullptr) {
            *outName = nullptr;
        }
        return MMS_OK;
    }
    if (index >= field.rootCount) {
        return MMS_E_NOMORE;
    }
    // The field header states its length in byte 3, and the first root record follows it.
    uint32 offset = bytes[3];
    // Needs no end condition: j reaches index, which is below rootCount, or a record fails its
    // check on the way. The records have to be walked because the place of one is known just from
    // the one before.
    for (uint32 j = 0;; ++j) {
        // offset is compared with size first, so that size - offset cannot wrap below zero.
        if (offset > size || size - offset < kDumpRootHeaderSize || bytes[offset + 3] < kDumpRootHeaderSize) {
            return MMS_E_BADARG;
        }
        uint32 blobOffset = 0;
        uint32 blobSize = 0;
        uint32 next = 0;
        if (checkDumpRecord(bytes, size, offset, order != MMS_ORDER_HOST, nullptr, &blobOffset, &blobSize,
                            &next) != MMS_OK) {
            // The codes differ: a record header that is cut off gives MMS_E_BADARG, one whose
            // contents fail checkDumpRecord gives MMS_E_REFUSED.
            return MMS_E_REFUSED;
        }
        if (j == index) {
            if (outBlob != nullptr) {
                *outBlob = bytes + blobOffset;
            }
            if (outSize != nullptr) {
                *outSize = blobSize;
            }
            // The name points into the dump's record and can fill its field without a zero, so it
            // has to be compared with a length limit, as selectExport does.
            if (outName != nullptr) {
                *outName = reinterpret_cast<char const*>(bytes + offset + 4);
            }
            return MMS_OK;
        }
        offset = next;
    }
}

// Tries root after root until exportAt runs out of them and its MMS_E_NOMORE becomes the result.
// exportAt starts at the first record again on each call, so a search for a late root walks the
// early records repeatedly.
uint32 selectExport(uint8** outBlob, uint32* outSize, void const* input, uint32 size, char const* rootName) {
    for (uint32 index = 0;; ++index) {
        uint8* blob = nullptr;
        uint32 blobSize = 0;
        char const* name = nullptr;
        const uint32 rc = exportAt(&blob, &blobSize, &name, input, size, index);
        if (rc != MMS_OK) {
            return rc;
        }
        // Without a wanted name the first root is taken. A single export blob has no root name and
        // therefore matches whatever name is asked for.
        if (rootName == nullptr || name == nullptr || std::strncmp(name, rootName, kNodeNameSize) == 0) {
            *outBlob = blob;
            *outSize = blobSize;
            return MMS_OK;
        }
    }
}

// The usual entry for single requests: choose the root, then check it. A dump can hold a broken
// blob beside a good one, and just the chosen one is judged here.
uint32 selectBlob(Blob* out, void const* input, uint32 size, char const* rootName) {
    uint8* blob = nullptr;
    uint32 blobSize = 0;
    const uint32 rc = selectExport(&blob, &blobSize, input, size, rootName);
    return rc != MMS_OK ? rc : openBlob(blob, blobSize, out);
}

// A node found on a path: its tag (offset in the tag area) and where its data starts.
struct Position {
    uint32 kind;
    // Offset from Blob::tags. It is 64 bits wide, like data, so that sums built from 32-bit fields
    // of the blob cannot wrap before they are checked.
    uint64 tag;
    uint64 data; // byte offset in the data area
    uint32 bit;  // bit within that byte, for a bit parameter
};

// The bytes a node occupies at its position: an element, one byte for a bit, a channel block.
uint64 nodeExtent(uint8 const* tag, uint32 kind) {
    // For a collection this is one channel block and not its whole array, so a check covers the
    // channel a path selected.
    if (kind == kNodeKindCollection) {
        return colField(tag, kColChannelSize);
    }
    return prIsBit(tag) ? 1u : prElementSize(tag);
}

// The end may touch the end of the data area: 4 bytes at 96 pass in an area of 100, 4 bytes at 97
// do not.
uint32 checkExtent(Blob const& blob, Position const& at) {
    return at.data + nodeExtent(blob.tags + at.tag, at.kind) > blob.dataSize ? MMS_E_BADARG : MMS_OK;
}

// What a level looks for: a fast index, or a name.
struct Selector {
    // Looked at just when name is null; for a fast address it counts the parameters first and the
    // child collections behind them.
    uint32 index;
    char const* name;
    // The name is a slice of a longer address and has no terminator of its own, so the length has
    // to travel with it.
    uint32 nameLength;
};

bool nameMatches(uint8 const* field, Selector const& sel) {
    return DataAccessor::tagNameCmp(reinterpret_cast<char const*>(field), sel.name, sel.nameLength) == MMS_OK;
}

// One level below the collection at `at`: the parameter or child it selects, each tag passed
// checked inside the collection's area. The channel is checked and applied by the caller.
// found: 0 nothing, 1 a parameter (out at its first element), 2 a collection (out at its block 0
// relative to the parent block, i.e. offset 36 not yet added).
uint32 findChild(Blob const& blob, Position const& at, Selector const& sel, Position* out) {
    // The area behind a collection's tag holds its parameter tags first, kColPrmTags bytes of
    // them, and then the subtrees of its child collections. A search by name therefore finds a
    // parameter before a child of the same name.
    uint8 const* col = blob.tags + at.tag;
    const uint64 areaStart = at.tag + kCollectionTagSize;
    const uint64 prmBytes = colField(col, kColPrmTags);
    const uint64 areaEnd = areaStart + colAreaSize(col);
    const uint64 prmCount = prmBytes / kParameterTagSize;
    if (sel.name != nullptr || sel.index < prmCount) {
        // Parameter tags do not state where their data lies. The place is the sum of what the
        // parameters before it occupy, which is why the tags have to be passed one by one even for
        // an index.
        uint64 byte = at.data;
        uint32 bits = 0;
        for (uint64 i = 0; i * kParameterTagSize < prmBytes; ++i) {
            const uint64 offset = areaStart + i * kParameterTagSize;
            // A remainder shorter than a whole tag means the area size is wrong; reading on would
            // take the next bytes for a tag.
            if (prmBytes - i * kParameterTagSize < kParameterTagSize) {
                return MMS_E_BADARG;
            }
            uint8 const* tag = blob.tags + offset;
            if (!hasMagic(tag, "PR", 2) || tag[2] != kParameterTagSize) {
                return MMS_E_BADARG;
            }
            const bool bit = prIsBit(tag);
            const bool match = sel.name != nullptr ? nameMatches(tag + 8, sel) : i == sel.index;
            if (match) {
                out->kind = kNodeKindParameter;
                out->tag = offset;
                // Bits in a row are packed, so a bit parameter starts right behind the previous
                // bits. Another parameter starts on the next whole byte when bits are pending.
                out->data = bit || bits == 0 ? byte : byte + 1;
                out->bit = bit ? bits : 0;
                return MMS_OK;
            }
            // Example: a bit parameter with 10 elements at byte 0 leaves byte 1 and bits 2. A
            // following 4-byte element skips the rest of that byte and starts at byte 2, and what
            // comes after it starts at byte 6.
            if (bit) {
                bits += prCount(tag);
                byte += bits >> 3;
                bits &= 7u;
            } else {
                if (bits != 0) {
                    byte += 1;
                    bits = 0;
                }
                byte += static_cast<uint64>(prCount(tag)) * prElementSize(tag);
            }
        }
        if (sel.name == nullptr) {
            return MMS_E_NOTFOUND;
        }
    } else if (prmBytes % kParameterTagSize != 0) {
        // The parameters are jumped over as a block in this branch, so the block must consist of
        // whole tags, or the child tags would be looked for in the wrong place.
        return MMS_E_BADARG;
    }
    // An index beyond the parameters counts on into the children: with 3 parameters, index 3 is
    // the first child and index 4 the second.
    uint64 childIndex = sel.name != nullptr ? 0 : sel.index - prmCount;
    uint64 offset = areaStart + prmBytes;
    for (uint64 k = 0; offset < areaEnd; ++k) {
        if (areaEnd - offset < kCollectionTagSize) {
            return MMS_E_BADARG;
        }
        uint8 const* tag = blob.tags + offset;
        if (!hasMagic(tag, "COL", 3) || tag[3] != kCollectionTagSize ||
            colField(tag, kColChannels) > 0xFFFFu) {
            return MMS_E_BADARG;
        }
        // The child's own tag plus everything below it. Adding this skips the whole subtree, so
        // the loop sees direct children and does not descend.
        const uint64 subtree = kCollectionTagSize + colAreaSize(tag);
        // A subtree must end inside its parent's area, else offset would run past areaEnd and the
        // remaining size would wrap.
        if (subtree > areaEnd - offset) {
            return MMS_E_BADARG;
        }
        const bool match = sel.name != nullptr ? nameMatches(tag + 4, sel) : k == childIndex;
        // A match leaves data at the parent's block. enterChannel adds the child's own offset
        // together with the channel, so a caller must not use the position before that.
        if (match) {
            out->kind = kNodeKindCollection;
            out->tag = offset;
            out->data = at.data;
            out->bit = 0;
            return MMS_OK;
        }
        offset += subtree;
    }
    return MMS_E_NOTFOUND;
}

// Applies the channel of a found node and checks its place in the data area.
uint32 enterChannel(Blob const& blob, Position* node, uint32 channel) {
    // Must run once per node found: it adds to the position, so a second call on the same node
    // would move it again. mergeChannel works on copies for that reason.
    uint8 const* tag = blob.tags + node->tag;
    if (node->kind == kNodeKindParameter) {
        if (channel >= prCount(tag)) {
            return MMS_E_NOTFOUND;
        }
        if (prIsBit(tag)) {
            // Counted in bits from the start of the byte: bit 6 plus channel 5 is 11, which is one
            // byte further, bit 3.
            const uint64 bits = static_cast<uint64>(node->bit) + channel;
            node->data += bits >> 3;
            node->bit = static_cast<uint32>(bits & 7u);
        } else {
            node->data += static_cast<uint64>(channel) * prElementSize(tag);
        }
    } else {
        if (channel >= colField(tag, kColChannels)) {
            return MMS_E_NOTFOUND;
        }
        // The offset says where the collection's first channel starts inside the parent's channel
        // block; the channel blocks follow one another at the stride kColChannelSize.
        node->data +=
            colField(tag, kColDataOffset) + static_cast<uint64>(channel) * colField(tag, kColChannelSize);
    }
    // Offsets and strides come from the blob, so the result is checked here, once, before a caller
    // touches the data.
    return checkExtent(blob, *node);
}

// The cast picks the visitor's overload for the kind. The visitor gets a pointer into the blob
// itself, so what it records is valid as long as the buffer is. A code other than MMS_OK ends the
// walk.
uint32 visit(IGetTagVisitor& visitor, Blob const& blob, Position const& at) {
    uint8 const* tag = blob.tags + at.tag;
    if (at.kind == kNodeKindParameter) {
        return visitor.outputTagInfo(reinterpret_cast<T_PARAMETER_TAG const*>(tag));
    }
    return visitor.outputTagInfo(reinterpret_cast<T_COLLECTION_TAG const*>(tag));
}

// True for a collection with neither parameters nor children, below which a path cannot go on.
bool emptyArea(Blob const& blob, Position const& at) {
    return colAreaSize(blob.tags + at.tag) == 0;
}

uint32 startAtRoot(Blob const& blob, IGetTagVisitor& visitor, Position* at) {
    *at = {kNodeKindCollection, 0, 0, 0};
    // The root stands at data offset 0 with channel 0. Visiting it first makes it record 0, so the
    // node for address level i is record i + 1; levelShape and the run check count on that.
    const uint32 rc = checkExtent(blob, *at);
    return rc != MMS_OK ? rc : visit(visitor, blob, *at);
}

// Walks one address component after another. channels gives an index per component below the root,
// may be shorter than the address, and a failure can leave the visitor with the tags passed so
// far.
uint32 resolveString(Blob const& blob, IGetTagVisitor& visitor, char const* address, uint32 addressLength,
                     uint32 const* channels, uint32 levels, Position* out) {
    if ((address == nullptr && addressLength != 0) || (channels == nullptr && levels != 0)) {
        return MMS_E_BADARG;
    }
    char const* rootPart = nullptr;
    uint32 rootLength = 0;
    char const* rest = nullptr;
    uint32 restLength = 0;
    uint32 rc =
        StringConverter::getRootName(&rootPart, &rootLength, &rest, &restLength, address, addressLength);
    if (rc != MMS_OK) {
        return MMS_E_BADARG;
    }
    // An address may begin with a root part. It is compared with the name in the root's own tag,
    // not with the name under which a dump lists the blob.
    if (rootPart != nullptr && DataAccessor::tagNameCmp(reinterpret_cast<char const*>(blob.tags + 4),
                                                        rootPart, rootLength) != MMS_OK) {
        return MMS_E_BADARG;
    }
    Position at;
    if ((rc = startAtRoot(blob, visitor, &at)) != MMS_OK) {
        return rc;
    }
    // Counts the entries of channels used so far; it stays at levels once they run out.
    uint32 entry = 0;
    for (;;) {
        // Also met when the address ends at a collection without contents, so such a node is not
        // found by a string address.
        if (emptyArea(blob, at)) {
            return MMS_E_BADARG;
        }
        uint32 nameLength = 0;
        uint32 restOffset = 0;
        // The end of the address. The result stands at the last collection entered, or at the root
        // for an empty rest. Channel entries left over mean that the caller expected a deeper
        // path.
        if (rest == nullptr || restLength == 0 ||
            StringConverter::getAddressFirstNameSize(&nameLength, &restOffset, rest, restLength) != MMS_OK ||
            nameLength == 0) {
            if (entry != levels) {
                return MMS_E_NOTFOUND;
            }
            *out = at;
            return MMS_OK;
        }
        // Components without an entry take channel 0, so an address of two names with one entry
        // uses that entry for the first name and 0 for the second.
        const uint32 channel = entry < levels ? channels[entry] : 0;
        Position child;
        if ((rc = findChild(blob, at, Selector{0, rest, nameLength}, &child)) != MMS_OK) {
            return rc;
        }
        const bool last = restOffset >= restLength;
        // Nothing lies below a parameter: it must be the last component, and at most one channel
        // entry may be left, the one for its own element.
        if (child.kind == kNodeKindParameter && (!last || levels - entry > 1)) {
            return MMS_E_NOTFOUND;
        }
        if ((rc = enterChannel(blob, &child, channel)) != MMS_OK ||
            (rc = visit(visitor, blob, child)) != MMS_OK) {
            return rc;
        }
        if (child.kind == kNodeKindParameter) {
            *out = child;
            return MMS_OK;
        }
        at = child;
        entry = entry < levels ? entry + 1 : entry;
        // rest and restLength move together; nameLength stays behind, since restOffset covers the
        // separator too.
        rest += restOffset;
        restLength -= restOffset;
    }
}

// The number of levels alone decides the depth here: 0 levels give the root. A null channels means
// channel 0 throughout; otherwise it must hold levels entries.
uint32 resolveFast(Blob const& blob, IGetTagVisitor& visitor, uint32 const* fastAddress,
                   uint32 const* channels, uint32 levels, Position* out) {
    if (fastAddress == nullptr && levels != 0) {
        return MMS_E_BADARG;
    }
    Position at;
    uint32 rc = startAtRoot(blob, visitor, &at);
    if (rc != MMS_OK) {
        return rc;
    }
    for (uint32 level = 0; level < levels; ++level) {
        if (emptyArea(blob, at)) {
            return MMS_E_BADARG;
        }
        Position child;
        if ((rc = findChild(blob, at, Selector{fastAddress[level], nullptr, 0}, &child)) != MMS_OK) {
            return rc;
        }
        // A parameter can stand just at the last level.
        if (child.kind == kNodeKindParameter && level + 1 != levels) {
            return MMS_E_NOTFOUND;
        }
        if ((rc = enterChannel(blob, &child, channels != nullptr ? channels[level] : 0)) != MMS_OK ||
            (rc = visit(visitor, blob, child)) != MMS_OK) {
            return rc;
        }
        // Checked right after the step, so a collection without contents is refused even as the
        // last level, as with a string address.
        if (child.kind == kNodeKindCollection && emptyArea(blob, child)) {
            return MMS_E_BADARG;
        }
        at = child;
    }
    *out = at;
    return MMS_OK;
}

// A resolution request: a string address when one is given, else a fast address.
struct Path {
    char const* address;
    uint32 addressLength;
    uint32 const* fastAddress;
    // Tells which of the two addresses counts. A null string address is still a string address and
    // leads to the root, so the pointers alone could not decide it.
    bool fast;
};

uint32 resolve(Blob const& blob, IGetTagVisitor& visitor, Path const& path, uint32 const* channels,
               uint32 levels, Position* out) {
    return path.fast ? resolveFast(blob, visitor, path.fastAddress, channels, levels, out)
                     : resolveString(blob, visitor, path.address, path.addressLength, channels, levels, out);
}

// Keeps just the pointer, so the caller's address must outlive the request; the same holds for
// fastPath.
Path stringPath(char const* address, uint32 length) {
    return Path{address, length, nullptr, false};
}
Path fastPath(uint32 const* fastAddress) {
    return Path{nullptr, 0, fastAddress, true};
}

// ---- One element ----

uint32 getCore(HVariant* out, uint8 const* tag, uint8 const* p, uint32 bit) {
    // Bits come first, since their element size is 0 and the byte may be shared with neighbouring
    // bits. Bit 0 is the lowest bit of the byte.
    if (prIsBit(tag)) {
        *out = static_cast<uint32>((p[0] >> bit) & 1u);
        return MMS_OK;
    }
    const uint32 size = prElementSize(tag);
    switch (prmTypeCode(tag)) {
    case MMS_TYPE_S8:
        *out = static_cast<int>(static_cast<int8>(p[0]));
        return MMS_OK;
    case MMS_TYPE_S16:
        *out = static_cast<int>(static_cast<int16>(mmsLoad16(p, false)));
        return MMS_OK;
    case MMS_TYPE_S32:
        *out = static_cast<int>(mmsLoad32(p, false));
        return MMS_OK;
    case MMS_TYPE_U8:
        // One byte is a number; with another size the field is handed over as binary data of its
        // full length.
        if (size == 1) {
            *out = static_cast<uint32>(p[0]);
            return MMS_OK;
        }
        return out->setBinary(p, size) == MMS_OK ? MMS_OK : MMS_E_MISSING;
    case MMS_TYPE_U16:
        *out = static_cast<uint32>(mmsLoad16(p, false));
        return MMS_OK;
    case MMS_TYPE_U32:
        *out = mmsLoad32(p, false);
        return MMS_OK;
    case MMS_TYPE_STRING: {
        const char* text = reinterpret_cast<char const*>(p);
        // The text ends at the first zero or at the end of the field, because a text that fills
        // the field is stored without a terminator.
        uint32 n = 0;
        while (n < size && text[n] != '\0') {
            ++n;
        }
        return out->setString(text, n) == MMS_OK ? MMS_OK : MMS_E_MISSING;
    }
    case MMS_TYPE_FLOAT: {
        float f;
        // Copied byte by byte, since the data may lie at an address a float must not be read from
        // directly.
        std::memcpy(&f, p, 4);
        *out = f;
        return MMS_OK;
    }
    default:
        return MMS_E_MISSING;
    }
}

// Writes one element, or fills one channel block of a collection. The caller has already checked
// that the node's extent fits at p. A value that cannot be converted leaves the data as it was.
uint32 setCore(HVariant const& value, uint32 kind, uint8 const* tag, uint8* p, uint32 bit, uint32 category) {
    if (p == nullptr || kind > kNodeKindParameter || category > CATEGORY_SETTYPE_MASK) {
        return MMS_E_BADARG;
    }
    bool ok = false;
    if (kind == kNodeKindParameter && prIsBit(tag)) {
        // A byte pattern has no meaning for one bit; the other set types both come down to zero or
        // not zero.
        if (category == CATEGORY_SETTYPE_LOW_BYTE) {
            return MMS_E_BADARG;
        }
        const uint32 v = value.toUInt32(&ok);
        if (!ok) {
            return MMS_E_MISSING;
        }
        // Just this bit changes, as its neighbours in the byte belong to other elements: bit 3
        // gives the mask 0x08.
        const uint8 mask = static_cast<uint8>(1u << bit);
        p[0] = v != 0 ? static_cast<uint8>(p[0] | mask) : static_cast<uint8>(p[0] & ~mask);
        return MMS_OK;
    }
    const uint32 size = kind == kNodeKindCollection ? colField(tag, kColChannelSize) : prElementSize(tag);
    // The two filling modes treat the field as plain bytes whatever its type. The low-byte mode
    // repeats the last byte, 0x1234 giving 0x34 throughout; the other writes 0xFF for a value that
    // is not zero and 0 for zero.
    if (category != CATEGORY_SETTYPE_VALUE) {
        if (size == 0) {
            return MMS_E_MISSING;
        }
        const uint32 v = value.toUInt32(&ok);
        if (!ok) {
            return MMS_E_MISSING;
        }
        const int fill =
            category == CATEGORY_SETTYPE_LOW_BYTE ? static_cast<int>(v & 0xFFu) : (v != 0 ? 0xFF : 0);
        std::memset(p, fill, size);
        return MMS_OK;
    }
    // A block of mixed parameters has no value of its own, so a collection can be filled but not
    // assigned.
    if (kind == kNodeKindCollection) {
        return MMS_E_MISSING;
    }
    switch (prmTypeCode(tag)) {
    case MMS_TYPE_S8:
    case MMS_TYPE_S16:
    case MMS_TYPE_S32: {
        const int32 v = value.toInt32(&ok);
        if (!ok) {
            return MMS_E_MISSING;
        }
        // The size is 1, 2 or 4 here, because prmTypeCode gives no signed type for others, so the
        // copy stays inside v. Larger numbers lose their high bytes: 70000 into 2 bytes keeps
        // 4464.
        std::memcpy(p, &v, size); // little-endian hosts keep the low bytes first
        // On a big-endian host the low bytes are the last ones, so a 2-byte field takes them from
        // offset 2 and overwrites the first copy.
        if (CommonFunction::isBigEndian()) {
            std::memcpy(p, reinterpret_cast<uint8 const*>(&v) + (4 - size), size);
        }
        return MMS_OK;
    }
    case MMS_TYPE_U16: {
        const uint32 v = value.toUInt32(&ok);
        if (!ok) {
            return MMS_E_MISSING;
        }
        mmsStore16(p, static_cast<uint16>(v));
        return MMS_OK;
    }
    case MMS_TYPE_U32: {
        const uint32 v = value.toUInt32(&ok);
        if (!ok) {
            return MMS_E_MISSING;
        }
        mmsStore32(p, v);
        return MMS_OK;
    }
    case MMS_TYPE_U8:
        // A one-byte field is a number, but binary data given for it is stored as data. Longer
        // fields accept binary data alone, which setHVariant enforces through its strategy.
        if (size == 1 && value.getType() != HVariant::BIN) {
            const uint32 v = value.toUInt32(&ok);
            if (!ok) {
                return MMS_E_MISSING;
            }
            p[0] = static_cast<uint8>(v);
            return MMS_OK;
        }
        return setHVariant(p, size, value, SetHVariantStrategyForBinary());
    case MMS_TYPE_STRING:
        return setHVariant(p, size, value, SetHVariantStrategyForString());
    case MMS_TYPE_FLOAT: {
        const float f = value.toFloat(&ok);
        if (!ok) {
            return MMS_E_MISSING;
        }
        std::memcpy(p, &f, 4);
        return MMS_OK;
    }
    default:
        return MMS_E_MISSING;
    }
}

// ---- Runs ----

// A level's count and step, from the record below it: elements and element size of a parameter,
// channels and stride of a collection. Step 0 with bits set means one bit.
struct LevelShape {
    // How many positions the level has, not its highest index.
    uint32 count;
    uint64 step;
    bool bits;
};

// Level i of an address is described by record i + 1, since record 0 is the root. This needs
// GetTagVisitorForArray, which keeps the whole path; a record that does not exist has a null tag
// and ends as MMS_E_BADARG.
uint32 levelShape(IGetTagVisitor const& visitor, uint32 level, LevelShape* shape) {
    T_NODE_TAGINFO const& record = visitor.tagInfo(level + 1);
    uint8 const* tag = static_cast<uint8 const*>(record.tag);
    if (tag == nullptr) {
        return MMS_E_BADARG;
    }
    if (record.kind == kNodeKindParameter) {
        *shape = {prCount(tag), prElementSize(tag), prIsBit(tag)};
    } else if (record.kind == kNodeKindCollection) {
        *shape = {colField(tag, kColChannels), colField(tag, kColChannelSize), false};
    } else {
        return MMS_E_BADARG;
    }
    return MMS_OK;
}

// Moves a data position by delta elements of a level (negative: back).
void moveCursor(int64* byte, uint32* bit, LevelShape const& shape, int64 delta) {
    if (shape.bits) {
        // Works on a bit number counted from the start, so that steps cross byte borders in both
        // directions. From byte 0, bit 1, back by 3: the total is -2, the shift gives byte -1 and
        // the mask bit 6, and -8 + 6 is -2 again.
        const int64 total = *byte * 8 + static_cast<int64>(*bit) + delta;
        *byte = total >> 3;
        *bit = static_cast<uint32>(total & 7);
    } else {
        *byte += delta * static_cast<int64>(shape.step);
    }
}

// One odometer step of vector and data position, innermost level last: 0, or MMS_VECTOR_WRAPPED
// once the outermost level passed its limit (the vector and position back at the start).
uint32 stepCursor(int64* byte, uint32* bit, uint32* vector, uint32 const* first, uint32 const* last,
                  uint32 levels, IGetTagVisitor const& visitor) {
    // Counts down from the innermost level; the test before the decrement keeps the unsigned index
    // from wrapping.
    for (uint32 i = levels; i-- > 0;) {
        LevelShape shape;
        const uint32 rc = levelShape(visitor, i, &shape);
        if (rc != MMS_OK) {
            return rc;
        }
        // A last index beyond the level's count is cut to its highest index, so a caller can pass
        // a very large number to mean up to the end.
        const uint32 limit = last[i] < shape.count ? last[i] : (shape.count == 0 ? 0 : shape.count - 1);
        if (vector[i] < limit) {
            ++vector[i];
            moveCursor(byte, bit, shape, 1);
            return MMS_OK;
        }
        // The level is full: go back by what it has advanced since first and let the next outer
        // level step. With elements of 4 bytes, a stride of 20 and an inner range 0 to 2, the step
        // from (0,2) to (1,0) goes back 8 and forward 20.
        const int64 span = vector[i] > first[i] ? static_cast<int64>(vector[i] - first[i]) : 0;
        vector[i] = first[i];
        moveCursor(byte, bit, shape, -span);
    }
    return MMS_VECTOR_WRAPPED;
}

uint32 checkRunArgs(uint32 const* first, uint32 const* last, uint32 levels) {
    // Too many levels is reported to the debug hook as well, unlike the other refusals, and must
    // be caught before walkRun copies the indexes into its fixed vector.
    if (levels > kMaxRunLevels) {
        hlib_cfg_dbgbrk(kSourceFile, __LINE__);
        return MMS_E_BADARG;
    }
    // No levels would revisit one position forever; a last index below its first would walk back.
    if (levels == 0 || first == nullptr || last == nullptr) {
        return MMS_E_BADARG;
    }
    for (uint32 i = 0; i < levels; ++i) {
        if (last[i] < first[i]) {
            return MMS_E_BADARG;
        }
    }
    return MMS_OK;
}

struct RunStart {
    Blob blob;
    // Keeps the tag of every level passed, since stepping needs the count and stride of outer
    // levels too. Its records point into blob's tags.
    GetTagVisitorForArray visitor;
    Position at;
};

// Prepares a run: checks the index ranges, opens the blob and resolves the address with the first
// index of each level, so that at is where the walk begins.
uint32 startRun(RunStart* run, void const* input, uint32 size, char const* rootName, Path const& path,
                uint32 const* first, uint32 const* last, uint32 levels) {
    uint32 rc = checkRunArgs(first, last, levels);
    if (rc != MMS_OK || (rc = selectBlob(&run->blob, input, size, rootName)) != MMS_OK) {
        return rc;
    }
    // A run without a string address goes on as a fast one. The string variants set no fast
    // address, so resolveFast then refuses it: checkRunArgs has already made sure of at least one
    // level.
    Path p = path;
    if (!p.fast && (p.address == nullptr || p.addressLength == 0)) {
        p.fast = true;
    }
    if ((rc = resolve(run->blob, run->visitor, p, first, levels, &run->at)) != MMS_OK) {
        return rc;
    }
    // One first and one last index per level of the address.
    return run->visitor.tagNum() == levels + 1 ? MMS_OK : MMS_E_NOTFOUND;
}

// Visits every position of a run, checking each inside the data area before handing it over.
template <typename Handle>
uint32 walkRun(RunStart& run, uint32 const* first, uint32 const* last, uint32 levels, Handle handle) {
    uint32 vector[kMaxRunLevels];
    // The caller's first indexes are needed unchanged for every wrap of a level, so the walk
    // counts in a copy.
    std::memcpy(vector, first, levels * sizeof(uint32));
    // Signed, because stepCursor also moves back when a level wraps.
    int64 byte = static_cast<int64>(run.at.data);
    uint32 bit = run.at.bit;
    for (;;) {
        Position here = {run.at.kind, run.at.tag, static_cast<uint64>(byte), bit};
        // Checked at each position and not just at both ends, since the strides are taken from the
        // blob and could lead outside in between.
        if (byte < 0 || checkExtent(run.blob, here) != MMS_OK) {
            return MMS_E_BADARG;
        }
        // A code other than MMS_OK from the handler ends the run at once; what it did at earlier
        // positions stays.
        uint32 rc = handle(run.blob.data + byte, bit);
        if (rc != MMS_OK) {
            return rc;
        }
        rc = stepCursor(&byte, &bit, vector, first, last, levels, run.visitor);
        // A wrap of the outermost level is the normal end: the whole range has been visited once,
        // first and last indexes included.
        if (rc == MMS_VECTOR_WRAPPED) {
            return MMS_OK;
        }
        if (rc != MMS_OK) {
            return rc;
        }
    }
}

// Reads a run into values, innermost level fastest. With index ranges 0..1 and 0..2 the six
// elements come in the order (0,0), (0,1), (0,2), (1,0), (1,1), (1,2).
uint32 getArray(HVariantArray* values, void const* input, uint32 size, char const* rootName, Path const& path,
                uint32 const* first, uint32 const* last, uint32 levels) {
    if (values == nullptr) {
        return MMS_E_BADARG;
    }
    RunStart run;
    uint32 rc = startRun(&run, input, size, rootName, path, first, last, levels);
    if (rc != MMS_OK) {
        return rc;
    }
    uint8 const* tag = run.blob.tags + run.at.tag;
    // A run can also cover the channels of a collection; these have no single value, so the
    // elements of the result stay as they were.
    const bool readable = run.at.kind == kNodeKindParameter;
    uint32 index = 0;
    return walkRun(run, first, last, levels, [&](uint8 const* p, uint32 bit) -> uint32 {
        // The array is not enlarged: it must have room for the whole run, or the run stops with
        // the elements read so far in place.
        if (index >= values->getLength()) {
            return MMS_E_REFUSED;
        }
        // A position that cannot be read keeps its element but uses its index.
        HVariant value;
        if (readable && getCore(&value, tag, p, bit) == MMS_OK && values->setValue(index, value) != MMS_OK) {
            return MMS_E_REFUSED;
        }
        ++index;
        return MMS_OK;
    });
}

// Writes a run. With sameValue the first element of values goes to all positions of the run,
// otherwise each position takes the next element.
uint32 setArray(HVariantArray const& values, void* input, uint32 size, char const* rootName, Path const& path,
                uint32 const* first, uint32 const* last, uint32 levels, uint8 sameValue, uint32 category) {
    RunStart run;
    uint32 rc = startRun(&run, input, size, rootName, path, first, last, levels);
    if (rc != MMS_OK) {
        return rc;
    }
    uint8 const* tag = run.blob.tags + run.at.tag;
    GetArrayValueStrategyForSameValue same(values);
    GetArrayValueStrategyForDiffValue diff(values);
    // The cast gives both branches of the conditional one type, the common base, to which the
    // reference then binds.
    IGetArrayValueStrategy& strategy = sameValue != 0 ? static_cast<IGetArrayValueStrategy&>(same) : diff;
    return walkRun(run, first, last, levels, [&](uint8 const* p, uint32 bit) -> uint32 {
        HVariant const& value = strategy.value();
        // The values ran out, or there was none to begin with. Positions written before this stay
        // written.
        if (!value.isValid()) {
            return MMS_E_REFUSED;
        }
        // Element results are not reported: a run writes what it can.
        (void)setCore(value, run.at.kind, tag, const_cast<uint8*>(p), bit, category);
        return MMS_OK;
    });
}

// ---- Single positions ----

uint32 getOne(HVariant* value, void const* input, uint32 size, char const* rootName, Path const& path,
              uint32 const* channels, uint32 levels) {
    // value is written by getCore alone, so a request that does not reach an element leaves it
    // alone.
    if (value == nullptr) {
        return MMS_E_BADARG;
    }
    Blob blob;
    uint32 rc = selectBlob(&blob, input, size, rootName);
    // Just the last tag is of interest here, and this visitor has no depth limit, whereas the
    // array visitor refuses paths that are too long for its records.
    GetTagVisitorFor1Param visitor;
    Position at;
    if (rc != MMS_OK || (rc = resolve(blob, visitor, path, channels, levels, &at)) != MMS_OK) {
        return rc;
    }
    // A path that ends at a collection has no single value to read.
    if (at.kind != kNodeKindParameter) {
        return MMS_E_BADARG;
    }
    return getCore(value, blob.tags + at.tag, blob.data + at.data, at.bit);
}

uint32 setOne(HVariant const& value, void* input, uint32 size, char const* rootName, Path const& path,
              uint32 const* channels, uint32 levels, uint32 category) {
    Blob blob;
    uint32 rc = selectBlob(&blob, input, size, rootName);
    GetTagVisitorFor1Param visitor;
    Position at;
    if (rc != MMS_OK || (rc = resolve(blob, visitor, path, channels, levels, &at)) != MMS_OK) {
        return rc;
    }
    // A collection is allowed here: setCore fills its channel block when the set type is one of
    // the filling modes and refuses it for a plain value.
    return setCore(value, at.kind, blob.tags + at.tag, blob.data + at.data, at.bit, category);
}

struct NodeFacts {
    uint8* category;
    uint32* type;
    uint32* dataSize;
    uint32* arraySize;
    // Receives the highest index per level, outermost first, and must have room for maxIndexCount
    // entries. Like the other pointers it may be null when the fact is not wanted.
    uint32* maxIndexes;
    uint32* depth;
    uint32 maxIndexCount;
};

// Answers from the recorded path alone, without looking at the data. The last record is the node
// asked for, the ones before it its parents.
uint32 infoCore(IGetTagVisitor const& visitor, NodeFacts const& facts) {
    const uint32 records = visitor.tagNum();
    if (records == 0) {
        return MMS_E_MISSING;
    }
    // The root does not count as a level, so an address that ends at the root has depth 0.
    const uint32 depth = records - 1;
    if (facts.maxIndexes != nullptr) {
        // Applies just when the indexes are wanted: the root has none to give, and a path deeper
        // than the caller's array must not be written past its end.
        if (depth < 1 || depth > facts.maxIndexCount) {
            return MMS_E_BADARG;
        }
        for (uint32 i = 0; i < depth; ++i) {
            LevelShape shape;
            const uint32 rc = levelShape(visitor, i, &shape);
            if (rc != MMS_OK) {
                return MMS_E_MISSING;
            }
            // Counts become highest indexes, so 8 channels give 7. A count of 0 gives 0 as well,
            // since 0 - 1 would wrap.
            facts.maxIndexes[i] = shape.count == 0 ? 0 : shape.count - 1;
        }
    }
    T_NODE_TAGINFO const& last = visitor.tagInfo(depth);
    uint8 const* tag = static_cast<uint8 const*>(last.tag);
    if (tag == nullptr) {
        return MMS_E_MISSING;
    }
    // A parameter reports type, element size and element count; a collection reports type 0, its
    // channel stride and its channel count. The size is thus for one element or one channel and
    // not for the whole node.
    const bool prm = last.kind == kNodeKindParameter;
    if (facts.category != nullptr) {
        *facts.category = static_cast<uint8>(last.kind);
    }
    if (facts.type != nullptr) {
        *facts.type = prm ? prmTypeCode(tag) : 0;
    }
    if (facts.dataSize != nullptr) {
        *facts.dataSize = prm ? prElementSize(tag) : colField(tag, kColChannelSize);
    }
    if (facts.arraySize != nullptr) {
        *facts.arraySize = prm ? prCount(tag) : colField(tag, kColChannels);
    }
    if (facts.depth != nullptr) {
        *facts.depth = depth;
    }
    return MMS_OK;
}

uint32 nodeInfo(NodeFacts const& facts, void const* input, uint32 size, char const* rootName,
                Path const& path, uint32 levels) {
    Blob blob;
    uint32 rc = selectBlob(&blob, input, size, rootName);
    GetTagVisitorForArray visitor;
    Position at;
    // No channels are passed, so the path runs through channel 0 at all levels. A string address
    // gets level count 0, because resolveString refuses a count without channel indexes.
    if (rc != MMS_OK || (rc = resolve(blob, visitor, path, nullptr, path.fast ? levels : 0, &at)) != MMS_OK) {
        return rc;
    }
    return infoCore(visitor, facts);
}

// ---- Node export ----

struct ExportPlan {
    Blob blob;
    GetTagVisitorForArray visitor;
    Position at;
    // The number of channels in the copy, which becomes the channel count of the copied tag.
    uint32 channels;
    uint64 size;
};

// Works out what an export needs, without writing, for both the size query and the export itself,
// so that the two cannot disagree on the size.
uint32 planExport(ExportPlan* plan, void const* input, uint32 size, char const* rootName, Path const& path,
                  uint32 const* channels, uint32 levels, uint8 allChannels, uint8 withParents) {
    uint32 rc = selectBlob(&plan->blob, input, size, rootName);
    if (rc != MMS_OK ||
        (rc = resolve(plan->blob, plan->visitor, path, channels, levels, &plan->at)) != MMS_OK) {
        return rc;
    }
    // Parameters cannot be exported alone; the copy needs a collection as its node.
    if (plan->at.kind != kNodeKindCollection) {
        return MMS_E_NOTFOUND;
    }
    uint8 const* tag = plan->blob.tags + plan->at.tag;
    const bool root = plan->visitor.tagNum() == 1;
    // One channel is copied unless all are asked for. The root counts as a single channel even
    // then.
    plan->channels = allChannels != 0 && !root ? colField(tag, kColChannels) : 1;
    // Parents are copied as bare tags, without their other contents. Example with a header of 88:
    // one parent of 48, the node's tag of 48 with 100 bytes below it, and 2 channels of 16 bytes
    // make 88 + 48 + 48 + 100 + 32 = 316.
    const uint32 ancestors = withParents != 0 ? plan->visitor.tagNum() - 1 : 0;
    // Sizes in 64 bits: a wrapped size would pass the capacity check and overrun the output.
    plan->size = plan->blob.headerSize + static_cast<uint64>(ancestors) * kCollectionTagSize +
                 kCollectionTagSize + colAreaSize(tag) +
                 static_cast<uint64>(plan->channels) * colField(tag, kColChannelSize);
    if (plan->size > 0xFFFFFFFFu) {
        return MMS_E_BADARG;
    }
    return MMS_OK;
}

// Writes header, parent tags, the node's subtree and its data, then corrects the sizes in the
// copy. The output must not overlap the source: memcpy does not allow it, and the recorded tags
// still point there.
uint32 extractData(uint8* out, uint32 capacity, ExportPlan const& plan, uint8 withParents) {
    Blob const& blob = plan.blob;
    uint8 const* node = blob.tags + plan.at.tag;
    const uint64 stride = colField(node, kColChannelSize);
    const uint64 dataBytes = plan.channels * stride;
    // Everything is checked before the first byte is written. The path check covered one channel
    // block; here the whole block of exported channels must lie inside the data area.
    if (plan.size > capacity || out == nullptr || plan.at.data + dataBytes > blob.dataSize) {
        return MMS_E_BADARG;
    }
    const uint32 records = plan.visitor.tagNum();
    for (uint32 i = 0; withParents != 0 && i + 1 < records; ++i) {
        if (plan.visitor.tagInfo(i).kind != kNodeKindCollection) {
            return MMS_E_MISSING;
        }
    }
    uint8* w = out;
    std::memcpy(w, blob.base, blob.headerSize);
    w += blob.headerSize;
    uint8* firstTag = w;
    if (withParents != 0) {
        for (uint32 i = 0; i + 1 < records; ++i) {
            std::memcpy(w, plan.visitor.tagInfo(i).tag, kCollectionTagSize);
            w += kCollectionTagSize;
        }
    }
    uint8* nodeCopy = w;
    const uint64 subtree = kCollectionTagSize + colAreaSize(node);
    // Tags below the node can be copied unchanged, since their data offsets count from the
    // parent's channel block and not from the start of the data area.
    std::memcpy(w, node, subtree);
    w += subtree;
    std::memcpy(w, blob.data + plan.at.data, dataBytes);
    // The node's data now stands at the very start of the data area, so the offset it had inside
    // its old parent no longer applies.
    mmsStore32(nodeCopy + kColDataOffset, 0);
    mmsStore32(nodeCopy + kColChannels, plan.channels);
    // Ancestors, innermost first, each holding only the copy below it.
    uint8* child = nodeCopy;
    // Goes from the node outwards, because a parent's sizes are built from the child's finished
    // ones. With a node area of 96 and 2 channels of 16, its parent gets 48 + 96 = 144 child tag
    // bytes and a block of 32, and the next parent 48 + 144 = 192 and again 32.
    for (uint8* tag = nodeCopy; tag != firstTag;) {
        tag -= kCollectionTagSize;
        mmsStore32(tag + kColPrmTags, 0);
        mmsStore32(tag + kColChildTags, static_cast<uint32>(kCollectionTagSize + colAreaSize(child)));
        mmsStore32(tag + kColDataOffset, 0);
        mmsStore32(tag + kColChannelSize, colField(child, kColChannels) * colField(child, kColChannelSize));
        // A parent is copied with the one channel the path went through.
        mmsStore32(tag + kColChannels, 1);
        child = tag;
    }
    // Header bytes 44 to 79 no longer describe the changed contents and are cleared; renameCore
    // and getTopAddrChangedData do the same.
    std::memset(out + 44, 0, 36);
    // Offsets 80 and 84 hold the sizes of the tag area and the data area. Both are set from the
    // outermost tag of the copy, whichever tag that is.
    mmsStore32(out + 80, static_cast<uint32>(kCollectionTagSize + colAreaSize(firstTag)));
    mmsStore32(out + 84, colField(firstTag, kColChannels) * colField(firstTag, kColChannelSize));
    return MMS_OK;
}

uint32 exportCore(void* out, uint32* outSize, uint32 capacity, void const* input, uint32 size,
                  char const* rootName, Path const& path, uint32 const* channels, uint32 levels,
                  uint8 allChannels, uint8 withParents) {
    if (outSize == nullptr) {
        return MMS_E_BADARG;
    }
    ExportPlan plan;
    const uint32 rc =
        planExport(&plan, input, size, rootName, path, channels, levels, allChannels, withParents);
    if (rc != MMS_OK) {
        return rc;
    }
    *outSize = static_cast<uint32>(plan.size);
    // outSize is already set at this point, so a call that fails because the buffer is missing or
    // too small still tells the size needed.
    return extractData(static_cast<uint8*>(out), capacity, plan, withParents);
}

uint32 exportSizeCore(uint32* exportSize, void const* input, uint32 size, char const* rootName,
                      Path const& path, uint32 levels, uint8 allChannels, uint8 withParents) {
    if (exportSize == nullptr) {
        return MMS_E_BADARG;
    }
    ExportPlan plan;
    // The size is the same for each channel, so none is asked for and the path goes through
    // channel 0.
    const uint32 rc = planExport(&plan, input, size, rootName, path, nullptr, path.fast ? levels : 0,
                                 allChannels, withParents);
    if (rc != MMS_OK) {
        return rc;
    }
    *exportSize = static_cast<uint32>(plan.size);
    return MMS_OK;
}

// ---- Merge ----

// A collection channel in one blob: its tag and the data of the channel.
struct ColRef {
    // Refers to a blob owned by the caller of the merge; a ColRef is passed by value and must not
    // outlive it.
    Blob const* blob;
    uint64 tag;
    // Start of the channel's block in the data area, with the offset already added.
    uint64 data;
};

// The sum is in 64 bits and may equal the data size, as in checkExtent.
uint32 blockOk(Blob const& blob, uint64 data, uint64 bytes) {
    return data + bytes <= blob.dataSize ? MMS_OK : MMS_E_BADARG;
}

// Declared ahead because mergeChannel and mergeCollection call each other, one per channel and one
// per child collection.
void mergeCollection(ColRef dst, ColRef src, uint32 channelCount, uint32 depth);

// Merges each child of the source channel into its match in the destination channel.
void mergeChannel(ColRef const& dst, ColRef const& src, uint32 depth) {
    // The source drives the merge: what it has and the destination lacks is passed over, and what
    // just the destination has keeps its value. Tags are not changed.
    uint8 const* srcTag = src.blob->tags + src.tag;
    const uint64 prmCount = colField(srcTag, kColPrmTags) / kParameterTagSize;
    Position srcAt = {kNodeKindCollection, src.tag, src.data, 0};
    Position dstAt = {kNodeKindCollection, dst.tag, dst.data, 0};
    for (uint32 index = 0;; ++index) {
        Position child;
        // The fast index runs through parameters and then children; findChild failing past the
        // last one ends the loop.
        if (findChild(*src.blob, srcAt, Selector{index, nullptr, 0}, &child) != MMS_OK) {
            return;
        }
        uint8 const* childTag = src.blob->tags + child.tag;
        Position match;
        uint32 rc = MMS_E_NOTFOUND;
        if (child.kind == kNodeKindCollection) {
            // Children are matched by name, so their order may differ between the two blobs.
            rc = findChild(
                *dst.blob, dstAt,
                Selector{0, reinterpret_cast<char const*>(childTag + 4), fieldNameLength(childTag + 4)},
                &match);
            // A name search looks at parameters too and may come back with one of the same name;
            // that is no match for a collection.
            if (rc == MMS_OK && match.kind == kNodeKindCollection) {
                uint8 const* dstChild = dst.blob->tags + match.tag;
                // The smaller channel count of the two, so neither side is walked beyond its own
                // blocks: 8 against 2 merges channels 0 and 1.
                const uint32 common = colField(childTag, kColChannels) < colField(dstChild, kColChannels)
                                          ? colField(childTag, kColChannels)
                                          : colField(dstChild, kColChannels);
                // Child offsets count from the block of the current channel, so both sides start
                // from their own block plus their own offset.
                mergeCollection(ColRef{dst.blob, match.tag, dst.data + colField(dstChild, kColDataOffset)},
                                ColRef{src.blob, child.tag, src.data + colField(childTag, kColDataOffset)},
                                common, depth + 1);
            }
            continue;
        }
        // A parameter tag that reaches beyond byte 8, where the name begins, is matched by name, a
        // shorter one by its position.
        rc = childTag[2] >= 9 ? findChild(*dst.blob, dstAt,
                                          Selector{0, reinterpret_cast<char const*>(childTag + 8),
                                                   fieldNameLength(childTag + 8)},
                                          &match)
                              : findChild(*dst.blob, dstAt, Selector{index, nullptr, 0}, &match);
        if (rc != MMS_OK || match.kind != kNodeKindParameter || index >= prmCount) {
            continue;
        }
        uint8 const* dstPrm = dst.blob->tags + match.tag;
        // Surplus elements on either side are left alone.
        const uint32 n = prCount(childTag) < prCount(dstPrm) ? prCount(childTag) : prCount(dstPrm);
        for (uint32 e = 0; e < n; ++e) {
            // Copies, because enterChannel moves the position it is given and the next element
            // must start from the first one again.
            Position from = child;
            Position to = match;
            if (enterChannel(*src.blob, &from, e) != MMS_OK || enterChannel(*dst.blob, &to, e) != MMS_OK) {
                break;
            }
            HVariant value;
            // The value goes through HVariant, so it is converted when the two types differ, for
            // instance from a 16-bit to a 32-bit signed number. An element that cannot be
            // converted keeps the destination's value.
            if (getCore(&value, childTag, src.blob->data + from.data, from.bit) == MMS_OK) {
                (void)setCore(value, kNodeKindParameter, dstPrm, dst.blob->data + to.data, to.bit,
                              CATEGORY_SETTYPE_VALUE);
            }
        }
    }
}

void mergeCollection(ColRef dst, ColRef src, uint32 channelCount, uint32 depth) {
    // Bounds the recursion, whose depth is given by the nesting of the blobs.
    if (depth > kMaxBlobDepth) {
        return;
    }
    uint8 const* dstTag = dst.blob->tags + dst.tag;
    uint8 const* srcTag = src.blob->tags + src.tag;
    const uint64 dstStride = colField(dstTag, kColChannelSize);
    const uint64 srcStride = colField(srcTag, kColChannelSize);
    for (uint32 c = 0; c < channelCount; ++c) {
        // Both blocks are checked before their channel is merged, since the strides are read from
        // the tags.
        if (blockOk(*dst.blob, dst.data, dstStride) != MMS_OK ||
            blockOk(*src.blob, src.data, srcStride) != MMS_OK) {
            return;
        }
        mergeChannel(dst, src, depth);
        // Each side moves by its own stride; the blocks can differ in size when the collections
        // hold different parameters. dst and src are copies, so the caller's references stay put.
        dst.data += dstStride;
        src.data += srcStride;
    }
}

// Puts the root of src onto the node at dstAt, beginning with firstChannel. dstAt already stands
// at that channel's block; firstChannel is needed just to count the channels left.
uint32 insertData(Blob const& dst, Position const& dstAt, uint32 firstChannel, Blob const& src) {
    uint8 const* dstTag = dst.tags + dstAt.tag;
    uint8 const* srcTag = src.tags;
    if (dstAt.kind != kNodeKindCollection) {
        return MMS_E_BADARG;
    }
    const uint32 dstChannels = colField(dstTag, kColChannels);
    const uint32 srcChannels = colField(srcTag, kColChannels);
    // With 8 channels in the destination, first channel 6 and 4 in the source, the room is 2 and
    // two channels are taken. A first channel beyond the end gives no room, and the call ends
    // without a change.
    const uint32 room = firstChannel < dstChannels ? dstChannels - firstChannel : 0;
    const uint32 n = room < srcChannels ? room : srcChannels;
    if (n == 0) {
        return MMS_OK;
    }
    const uint64 stride = colField(dstTag, kColChannelSize);
    const uint64 area = colAreaSize(dstTag);
    // The quick way for equal layouts: same stride, same area size and the same tag bytes below
    // the node mean that the data bytes correspond one to one. The stride is compared apart
    // because it stands in the node's own tag, which the byte comparison leaves out.
    if (stride == colField(srcTag, kColChannelSize) && area == colAreaSize(srcTag) &&
        std::memcmp(dstTag + kCollectionTagSize, srcTag + kCollectionTagSize, area) == 0) {
        if (blockOk(dst, dstAt.data, n * stride) != MMS_OK || blockOk(src, 0, n * stride) != MMS_OK) {
            return MMS_OK;
        }
        // The node export may lie inside the destination blob.
        std::memmove(dst.data + dstAt.data, src.data, n * stride);
        return MMS_OK;
    }
    // The source is the root of its export, hence tag offset 0 and data offset 0.
    mergeCollection(ColRef{&dst, dstAt.tag, dstAt.data}, ColRef{&src, 0, 0}, n, 0);
    return MMS_OK;
}

// Checks both blobs in full, resolves the destination node and merges the export into it. The
// destination keeps its size and tags; just data is written.
uint32 importCore(void* input, uint32 size, void const* nodeExport, uint32 exportSize, char const* rootName,
                  Path const& path, uint32 const* channels, uint32 levels) {
    uint8* selected = nullptr;
    uint32 selectedSize = 0;
    uint32 rc = selectExport(&selected, &selectedSize, input, size, rootName);
    if (rc != MMS_OK) {
        return rc;
    }
    // Both blobs are walked whole by a merge: each passes the full check first.
    if (checkExportBlob(selected, selectedSize, nullptr) != MMS_OK ||
        checkExportBlob(nodeExport, exportSize, nullptr) != MMS_OK) {
        return MMS_E_BADARG;
    }
    Blob dst;
    Blob src;
    if ((rc = openBlob(selected, selectedSize, &dst)) != MMS_OK ||
        (rc = openBlob(nodeExport, exportSize, &src)) != MMS_OK) {
        return rc;
    }
    Position at;
    uint32 found = MMS_OK;
    // The fast path uses the recording visitor, which bounds the depth by its number of records; a
    // string path uses the one that keeps the last tag.
    if (path.fast) {
        GetTagVisitorForArray visitor;
        found = resolve(dst, visitor, path, channels, levels, &at);
    } else {
        GetTagVisitorFor1Param visitor;
        found = resolve(dst, visitor, path, channels, levels, &at);
    }
    if (found != MMS_OK) {
        return found;
    }
    // An export whose root has neither parameters nor children has nothing to offer.
    if (emptyArea(src, Position{kNodeKindCollection, 0, 0, 0})) {
        return MMS_E_BADARG;
    }
    // The last channel entry tells the first channel to write to; the ones before it selected the
    // parents.
    const uint32 firstChannel = channels != nullptr && levels != 0 ? channels[levels - 1] : 0;
    return insertData(dst, at, firstChannel, src);
}

// ---- Rename ----

uint32 renameCore(char const* newName, void* input, uint32 size, char const* rootName, Path const& path,
                  uint32 levels) {
    Blob blob;
    uint32 rc = selectBlob(&blob, input, size, rootName);
    GetTagVisitorForArray visitor;
    Position at;
    // Channels are irrelevant to a name, so the path goes through channel 0. As in nodeInfo, a
    // string address must then come with level count 0.
    if (rc != MMS_OK || (rc = resolve(blob, visitor, path, nullptr, path.fast ? levels : 0, &at)) != MMS_OK) {
        return rc;
    }
    if (newName == nullptr || visitor.tagNum() == 0) {
        return MMS_E_BADARG;
    }
    // The last record is the node the address ends at; for an empty string address that is the
    // root. A root's name in its tag changes then, while a dump's record keeps the name it lists
    // the blob under.
    T_NODE_TAGINFO const& record = visitor.tagInfo(visitor.tagNum() - 1);
    if (record.tag == nullptr) {
        return MMS_E_BADARG;
    }
    uint32 length = 0;
    while (length < kNodeNameSize && newName[length] != '\0') {
        ++length;
    }
    // At most 23 characters, so that a zero is left in the 24-byte field. A longer name is refused
    // and not cut, and the tag is untouched.
    if (length >= kNodeNameSize) {
        return MMS_E_REFUSED;
    }
    // The name stands at byte 8 of a parameter tag and at byte 4 of a collection tag.
    uint8* field =
        static_cast<uint8*>(const_cast<void*>(record.tag)) + (record.kind == kNodeKindParameter ? 8 : 4);
    // The whole field is cleared first: writing Mix over Volume would otherwise leave Mixume.
    std::memset(field, 0, kNodeNameSize);
    std::memcpy(field, newName, length);
    std::memset(blob.base + 44, 0, 36);
    return MMS_OK;
}

// ---- Tag walk ----

uint32 peekRoot(uint8 const* blob, uint32 size, IPeekCommand& command, bool* stop) {
    T_EXPORT_TAG header;
    uint8 order = 0;
    uint32 rc = CollectionTagInfo::readExportTagHeader(&header, &order, blob, size);
    if (rc != MMS_OK) {
        return rc;
    }
    // Checked before the header length is read from the blob; the full sum including the header
    // follows below. A header length beyond the blob gives MMS_E_FAIL, areas beyond it give
    // MMS_E_MISSING.
    if (static_cast<uint64>(header.tagSize) + header.dataSize > size) {
        return MMS_E_MISSING;
    }
    const uint32 headerSize = blob[3];
    if (headerSize > size) {
        return MMS_E_FAIL;
    }
    if (static_cast<uint64>(headerSize) + header.tagSize + header.dataSize > size) {
        return MMS_E_MISSING;
    }
    uint8 const* p = blob + headerSize;
    uint64 left = header.tagSize;
    while (left != 0) {
        // At least 4 bytes must be left, since byte 3 holds the tag's length.
        if (left >= 4 && hasMagic(p, "COL", 3)) {
            // A command that skips a kind is not called for it, but the walk still has to step
            // over the tag.
            if (!command.isCollectionSkippable()) {
                if (left < kCollectionTagSize) {
                    return MMS_E_BADARG;
                }
                // Copied out because a tag may lie at an address its struct must not be read from.
                // The command sees the copy, so it cannot change the blob.
                T_COLLECTION_TAG tag;
                std::memcpy(&tag, p, sizeof tag);
                if (command.peekCollection(tag)) {
                    *stop = true;
                    return MMS_OK;
                }
            }
            // A tag must at least cover its fixed part, or the walk would not move.
            if (p[3] > left) {
                return MMS_E_FAIL;
            }
            if (p[3] < kCollectionTagSize) {
                return MMS_E_BADARG;
            }
            left -= p[3];
            p += p[3];
            continue;
        }
        // For a parameter 3 bytes are enough, as its length is in byte 2. Bytes that begin neither
        // kind of tag end the walk with MMS_E_NOTFOUND.
        if (left < 3 || !hasMagic(p, "PR", 2)) {
            return MMS_E_NOTFOUND;
        }
        if (!command.isParameterSkippable()) {
            if (left < kParameterTagSize) {
                return MMS_E_BADARG;
            }
            T_PARAMETER_TAG tag;
            std::memcpy(&tag, p, sizeof tag);
            if (command.peekParameter(tag)) {
                *stop = true;
                return MMS_OK;
            }
        }
        if (p[2] > left) {
            return MMS_E_FAIL;
        }
        // As above: a length of 0 would keep the loop at the same place.
        if (p[2] < kParameterTagSize) {
            return MMS_E_BADARG;
        }
        left -= p[2];
        p += p[2];
    }
    return MMS_OK;
}

class BitChecker final : public IPeekCommand {
public:
    // Collections are of no interest for the question, so the walk steps over their tags without
    // calling back.
    bool isCollectionSkippable() const override { return true; }
    bool isParameterSkippable() const override { return false; }
    bool peekCollection(T_COLLECTION_TAG const&) override { return false; }
    bool peekParameter(T_PARAMETER_TAG const& tag) override {
        if (DataAccessor::fromImportPrmType(tag) == MMS_TYPE_BIT) {
            m_found = true;
            // The first bit parameter answers the question; true stops the whole walk, over the
            // remaining roots too.
            return true;
        }
        return false;
    }
    bool found() const { return m_found; }

private:
    bool m_found = false;
};

// Counts tags by kind. It answers false throughout so that the walk goes to the end, and since
// peekData uses one command for all roots of a dump, the numbers are totals over the roots.
class TagCounter final : public IPeekCommand {
public:
    bool isCollectionSkippable() const override { return false; }
    bool isParameterSkippable() const override { return false; }
    bool peekCollection(T_COLLECTION_TAG const&) override {
        ++m_collections;
        return false;
    }
    bool peekParameter(T_PARAMETER_TAG const&) override {
        ++m_parameters;
        return false;
    }
    uint32 collections() const { return m_collections; }
    uint32 parameters() const { return m_parameters; }

private:
    uint32 m_collections = 0;
    uint32 m_parameters = 0;
};

// ---- Moving a node export ----

struct TopAddress {
    char const* text;
    uint32 length;
};

// Calls each(name, length) for every non-empty component; the splitter's code on failure.
template <typename Each> uint32 forEachComponent(TopAddress const& top, Each each) {
    char const* rest = top.text;
    uint32 left = top.length;
    // Runs at least once, so even an empty address is given to the splitter, whose verdict on it
    // decides the result.
    do {
        uint32 nameLength = 0;
        uint32 restOffset = 0;
        const uint32 rc = StringConverter::getAddressFirstNameSize(&nameLength, &restOffset, rest, left);
        if (rc != MMS_OK) {
            return rc;
        }
        if (nameLength != 0) {
            const uint32 r = each(rest, nameLength);
            if (r != MMS_OK) {
                return r;
            }
        }
        // Without this an offset of 0 would leave rest where it is and repeat the loop forever.
        if (restOffset == 0) {
            // A leading separator: step over it.
            restOffset = 1;
        }
        rest += restOffset;
        // Cut at 0, because the forced step of 1 or an offset past the end would otherwise wrap
        // the unsigned rest.
        left -= restOffset < left ? restOffset : left;
    } while (left != 0);
    return MMS_OK;
}

uint32 checkNodeExport(void const* nodeExport, uint32 exportSize) {
    // Something that does not begin as an export at all gets a code of its own, MMS_E_UNSUPPORTED;
    // an export that fails the checks gives MMS_E_BADARG.
    if (nodeExport == nullptr || exportSize < 3 ||
        !hasMagic(static_cast<uint8 const*>(nodeExport), "MMS", 3)) {
        return MMS_E_UNSUPPORTED;
    }
    Blob blob;
    if (checkExportBlob(nodeExport, exportSize, nullptr) != MMS_OK ||
        openBlob(nodeExport, exportSize, &blob) != MMS_OK) {
        return MMS_E_BADARG;
    }
    return MMS_OK;
}

} // namespace

// ---- Visitors and strategies ----

uint32 GetTagVisitorFor1Param::outputTagInfo(T_COLLECTION_TAG const* tag) {
    // Overwrites the previous tag, so after a walk the last node is left. That is enough for
    // requests about one node and works at whatever depth.
    m_info = {kNodeKindCollection, tag};
    m_met = true;
    return MMS_OK;
}

uint32 GetTagVisitorFor1Param::outputTagInfo(T_PARAMETER_TAG const* tag) {
    m_info = {kNodeKindParameter, tag};
    m_met = true;
    return MMS_OK;
}

T_NODE_TAGINFO const& GetTagVisitorFor1Param::tagInfo(uint32) const {
    // The index is ignored, as there is one record. Before the first tag the empty record stands
    // in for it.
    return m_met ? m_info : emptyRecord();
}

uint32 GetTagVisitorForArray::add(uint32 kind, void const* tag) {
    // One record per node on the path, the root included. A path that is too deep fails here, and
    // the code ends the walk through visit.
    if (m_count >= kMaxRecords) {
        hlib_cfg_dbgbrk(kSourceFile, __LINE__);
        return MMS_E_FAIL;
    }
    m_info[m_count++] = {kind, tag};
    return MMS_OK;
}

uint32 GetTagVisitorForArray::outputTagInfo(T_COLLECTION_TAG const* tag) {
    return add(kNodeKindCollection, tag);
}

uint32 GetTagVisitorForArray::outputTagInfo(T_PARAMETER_TAG const* tag) {
    return add(kNodeKindParameter, tag);
}

T_NODE_TAGINFO const& GetTagVisitorForArray::tagInfo(uint32 index) const {
    // An index past the recorded path is reported and answered with the empty record, whose null
    // tag callers check for.
    if (index >= m_count) {
        hlib_cfg_dbgbrk(kSourceFile, __LINE__);
        return emptyRecord();
    }
    return m_info[index];
}

GetArrayValueStrategyForSameValue::GetArrayValueStrategyForSameValue(HVariantArray const& values) {
    // Element 0 is read once and handed out again for each position. With an empty array the value
    // stays invalid, and setArray stops at its first position.
    if (values.getValue(&m_value, 0) != MMS_OK) {
        m_value = HVariant();
    }
}

HVariant const& GetArrayValueStrategyForDiffValue::value() {
    // Past the end the invalid value is returned and the index stays. The reference handed out
    // otherwise is to m_value, which the next call overwrites, so it must be used before that.
    if (m_values.getValue(&m_value, m_index) != MMS_OK) {
        return invalidValue();
    }
    ++m_index;
    return m_value;
}

uint32 SetHVariantStrategyForString::length(HVariant const& value) const {
    bool ok = false;
    // A value of another type is not converted to text. It counts as length 0 here, and
    // setHVariant refuses it because bytes gives null for it.
    const uint32 n = value.getType() == HVariant::STR ? value.getStringLength(&ok) : 0;
    return ok ? n : 0;
}

uint8 const* SetHVariantStrategyForString::bytes(HVariant const& value) const {
    bool ok = false;
    char const* text = value.getType() == HVariant::STR ? value.toString(&ok) : nullptr;
    return ok ? reinterpret_cast<uint8 const*>(text) : nullptr;
}

uint32 SetHVariantStrategyForBinary::length(HVariant const& value) const {
    bool ok = false;
    // Mirrors the text strategy for binary data, with the same answers for other types.
    const uint32 n = value.getType() == HVariant::BIN ? value.getBinaryLength(&ok) : 0;
    return ok ? n : 0;
}

uint8 const* SetHVariantStrategyForBinary::bytes(HVariant const& value) const {
    bool ok = false;
    uint8 const* p = value.getType() == HVariant::BIN ? value.toBinary(&ok) : nullptr;
    return ok ? p : nullptr;
}

uint32 setHVariant(uint8* field, uint32 fieldSize, HVariant const& value,
                   ISetHVariantStrategy const& strategy) {
    // The field is written whole or not at all: a value that is too long is refused instead of
    // being cut. One that fits exactly leaves no terminator, which the reading side allows for.
    const uint32 length = strategy.length(value);
    if (length > fieldSize) {
        return MMS_E_MISSING;
    }
    uint8 const* bytes = strategy.bytes(value);
    // This is where a value of the wrong type is caught, since its length of 0 passed the check
    // above.
    if (bytes == nullptr || field == nullptr) {
        return MMS_E_MISSING;
    }
    std::memcpy(field, bytes, length);
    // The rest is filled with zeros, so nothing of a longer former value remains: abc in an 8-byte
    // field is followed by five zeros.
    std::memset(field + length, 0, fieldSize - length);
    return MMS_OK;
}

// ---- DataAccessor ----

uint32 DataAccessor::getPrm(HVariant* value, void const* blob, uint32 size, char const* rootName,
                            char const* address, uint32 addressLength, uint32 const* channels,
                            uint32 levels) {
    return getOne(value, blob, size, rootName, stringPath(address, addressLength), channels, levels);
}

uint32 DataAccessor::getPrmFast(HVariant* value, void const* blob, uint32 size, char const* rootName,
                                uint32 const* fastAddress, uint32 const* channels, uint32 levels) {
    return getOne(value, blob, size, rootName, fastPath(fastAddress), channels, levels);
}

uint32 DataAccessor::getPrmArray(HVariantArray* values, void const* blob, uint32 size, char const* rootName,
                                 char const* address, uint32 addressLength, uint32 const* firstChannels,
                                 uint32 const* lastChannels, uint32 levels) {
    return getArray(values, blob, size, rootName, stringPath(address, addressLength), firstChannels,
                    lastChannels, levels);
}

uint32 DataAccessor::getPrmArrayFast(HVariantArray* values, void const* blob, uint32 size,
                                     char const* rootName, uint32 const* fastAddress,
                                     uint32 const* firstChannels, uint32 const* lastChannels, uint32 levels) {
    return getArray(values, blob, size, rootName, fastPath(fastAddress), firstChannels, lastChannels, levels);
}

// The address may also end at a collection. With a filling set type its channel block is then
// overwritten as a whole; a plain value is refused.
uint32 DataAccessor::setPrm(HVariant const& value, void* blob, uint32 size, char const* rootName,
                            char const* address, uint32 addressLength, uint32 const* channels, uint32 levels,
                            CATEGORY_SETTYPE setType) {
    return setOne(value, blob, size, rootName, stringPath(address, addressLength), channels, levels, setType);
}

uint32 DataAccessor::setPrmFast(HVariant const& value, void* blob, uint32 size, char const* rootName,
                                uint32 const* fastAddress, uint32 const* channels, uint32 levels,
                                CATEGORY_SETTYPE setType) {
    return setOne(value, blob, size, rootName, fastPath(fastAddress), channels, levels, setType);
}

// Resolves the address once and walks from there, so the range is limited to nodes along this
// single address. The result does not tell about single elements that could not be converted.
uint32 DataAccessor::setPrmArray(HVariantArray const& values, void* blob, uint32 size, char const* rootName,
                                 char const* address, uint32 addressLength, uint32 const* firstChannels,
                                 uint32 const* lastChannels, uint32 levels, uint8 sameValue,
                                 CATEGORY_SETTYPE setType) {
    return setArray(values, blob, size, rootName, stringPath(address, addressLength), firstChannels,
                    lastChannels, levels, sameValue, setType);
}

uint32 DataAccessor::setPrmArrayFast(HVariantArray const& values, void* blob, uint32 size,
                                     char const* rootName, uint32 const* fastAddress,
                                     uint32 const* firstChannels, uint32 const* lastChannels, uint32 levels,
                                     uint8 sameValue, CATEGORY_SETTYPE setType) {
    return setArray(values, blob, size, rootName, fastPath(fastAddress), firstChannels, lastChannels, levels,
                    sameValue, setType);
}

// The facts are read from the tags along channel 0. maxIndexCount is the room in maxIndexes and
// matters just when that is given.
uint32 DataAccessor::getNodeInfo(uint8* category, uint32* type, uint32* dataSize, uint32* arraySize,
                                 uint32* maxIndexes, uint32* depth, uint32 maxIndexCount, void const* blob,
                                 uint32 size, char const* rootName, char const* address,
                                 uint32 addressLength) {
    return nodeInfo(NodeFacts{category, type, dataSize, arraySize, maxIndexes, depth, maxIndexCount}, blob,
                    size, rootName, stringPath(address, addressLength), 0);
}

// levels serves twice: as the depth of the fast address and as the room in maxIndexes, which fits
// since the path has exactly that many levels below the root.
uint32 DataAccessor::getNodeInfoFast(uint8* category, uint32* type, uint32* dataSize, uint32* arraySize,
                                     uint32* maxIndexes, uint32* depth, uint32 levels, void const* blob,
                                     uint32 size, char const* rootName, uint32 const* fastAddress) {
    return nodeInfo(NodeFacts{category, type, dataSize, arraySize, maxIndexes, depth, levels}, blob, size,
                    rootName, fastPath(fastAddress), levels);
}

uint32 DataAccessor::getPrmType(uint32* type, void const* blob, uint32 size, char const* rootName,
                                char const* address, uint32 addressLength) {
    if (type == nullptr) {
        return MMS_E_BADARG;
    }
    const uint32 rc = getNodeInfo(nullptr, type, nullptr, nullptr, nullptr, nullptr, 0, blob, size, rootName,
                                  address, addressLength);
    // Type 0 means that the node is a collection or has no known parameter type; both become
    // MMS_E_NOMORE, with type already set to 0.
    return rc == MMS_OK && *type == 0 ? MMS_E_NOMORE : rc;
}

uint32 DataAccessor::getNodeDataSize(uint32* dataSize, void const* blob, uint32 size, char const* rootName,
                                     char const* address, uint32 addressLength) {
    if (dataSize == nullptr) {
        return MMS_E_BADARG;
    }
    // One element of a parameter or one channel block of a collection; the full size needs the
    // array size as a factor. A bit reports 0.
    return getNodeInfo(nullptr, nullptr, dataSize, nullptr, nullptr, nullptr, 0, blob, size, rootName,
                       address, addressLength);
}

uint32 DataAccessor::getNodeCategory(uint8* category, void const* blob, uint32 size, char const* rootName,
                                     char const* address, uint32 addressLength) {
    if (category == nullptr) {
        return MMS_E_BADARG;
    }
    return getNodeInfo(category, nullptr, nullptr, nullptr, nullptr, nullptr, 0, blob, size, rootName,
                       address, addressLength);
}

uint32 DataAccessor::getNodeArraySize(uint32* arraySize, void const* blob, uint32 size, char const* rootName,
                                      char const* address, uint32 addressLength) {
    if (arraySize == nullptr) {
        return MMS_E_BADARG;
    }
    return getNodeInfo(nullptr, nullptr, nullptr, arraySize, nullptr, nullptr, 0, blob, size, rootName,
                       address, addressLength);
}

uint32 DataAccessor::getPrmTypeFast(uint32* type, void const* blob, uint32 size, char const* rootName,
                                    uint32 const* fastAddress, uint32 levels) {
    if (type == nullptr) {
        return MMS_E_BADARG;
    }
    const uint32 rc = getNodeInfoFast(nullptr, type, nullptr, nullptr, nullptr, nullptr, levels, blob, size,
                                      rootName, fastAddress);
    // Same rule as getPrmType: a node without a parameter type is an error here, though not for
    // getNodeInfoFast.
    return rc == MMS_OK && *type == 0 ? MMS_E_NOMORE : rc;
}

uint32 DataAccessor::getNodeDataSizeFast(uint32* dataSize, void const* blob, uint32 size,
                                         char const* rootName, uint32 const* fastAddress, uint32 levels) {
    if (dataSize == nullptr) {
        return MMS_E_BADARG;
    }
    return getNodeInfoFast(nullptr, nullptr, dataSize, nullptr, nullptr, nullptr, levels, blob, size,
                           rootName, fastAddress);
}

uint32 DataAccessor::getNodeCategoryFast(uint8* category, void const* blob, uint32 size, char const* rootName,
                                         uint32 const* fastAddress, uint32 levels) {
    if (category == nullptr) {
        return MMS_E_BADARG;
    }
    return getNodeInfoFast(category, nullptr, nullptr, nullptr, nullptr, nullptr, levels, blob, size,
                           rootName, fastAddress);
}

uint32 DataAccessor::getNodeArraySizeFast(uint32* arraySize, void const* blob, uint32 size,
                                          char const* rootName, uint32 const* fastAddress, uint32 levels) {
    if (arraySize == nullptr) {
        return MMS_E_BADARG;
    }
    return getNodeInfoFast(nullptr, nullptr, nullptr, arraySize, nullptr, nullptr, levels, blob, size,
                           rootName, fastAddress);
}

// Gives the size exportData needs for the same address and flags; both go through planExport.
uint32 DataAccessor::getExportDataSize(uint32* exportSize, void const* blob, uint32 size,
                                       char const* rootName, char const* address, uint32 addressLength,
                                       uint8 allChannels, uint8 withParents) {
    return exportSizeCore(exportSize, blob, size, rootName, stringPath(address, addressLength), 0,
                          allChannels, withParents);
}

uint32 DataAccessor::getExportDataSizeFast(uint32* exportSize, void const* blob, uint32 size,
                                           char const* rootName, uint32 const* fastAddress, uint32 levels,
                                           uint8 allChannels, uint8 withParents) {
    return exportSizeCore(exportSize, blob, size, rootName, fastPath(fastAddress), levels, allChannels,
                          withParents);
}

// Without allChannels the channel selected by the last index is copied. With withParents the copy
// keeps the path from the root down to the node, otherwise the node becomes the root of the new
// export.
uint32 DataAccessor::exportData(void* out, uint32* outSize, uint32 capacity, void const* blob, uint32 size,
                                char const* rootName, char const* address, uint32 addressLength,
                                uint32 const* channels, uint32 levels, uint8 allChannels, uint8 withParents) {
    return exportCore(out, outSize, capacity, blob, size, rootName, stringPath(address, addressLength),
                      channels, levels, allChannels, withParents);
}

uint32 DataAccessor::exportDataFast(void* out, uint32* outSize, uint32 capacity, void const* blob,
                                    uint32 size, char const* rootName, uint32 const* fastAddress,
                                    uint32 const* channels, uint32 levels, uint8 allChannels,
                                    uint8 withParents) {
    return exportCore(out, outSize, capacity, blob, size, rootName, fastPath(fastAddress), channels, levels,
                      allChannels, withParents);
}

// nodeExport is the kind of blob exportData writes. A layout equal to the node's is copied as a
// block, a different one is merged by names.
uint32 DataAccessor::importData(void* blob, uint32 size, void const* nodeExport, uint32 exportSize,
                                char const* rootName, char const* address, uint32 addressLength,
                                uint32 const* channels, uint32 levels) {
    return importCore(blob, size, nodeExport, exportSize, rootName, stringPath(address, addressLength),
                      channels, levels);
}

uint32 DataAccessor::importDataFast(void* blob, uint32 size, void const* nodeExport, uint32 exportSize,
                                    char const* rootName, uint32 const* fastAddress, uint32 const* channels,
                                    uint32 levels) {
    return importCore(blob, size, nodeExport, exportSize, rootName, fastPath(fastAddress), channels, levels);
}

uint32 DataAccessor::getTopAddrChangedSize(uint32* newSize, char const* topAddress, uint32 topAddressLength,
                                           void const* nodeExport, uint32 exportSize) {
    if (newSize == nullptr) {
        return MMS_E_BADARG;
    }
    // Proves the header and both sizes, so the plain loads at 80 and 84 below read checked values.
    uint32 rc = checkNodeExport(nodeExport, exportSize);
    if (rc != MMS_OK) {
        return rc;
    }
    uint8 const* bytes = static_cast<uint8 const*>(nodeExport);
    // Header, tags and data; bytes that follow the data area in the export are not counted, as
    // they are not copied either.
    uint64 total =
        static_cast<uint64>(bytes[3]) + mmsLoad32(bytes + 80, false) + mmsLoad32(bytes + 84, false);
    *newSize = static_cast<uint32>(total);
    rc = forEachComponent(TopAddress{topAddress, topAddressLength}, [&](char const*, uint32) -> uint32 {
        // Each name of the address becomes one collection tag of 48 bytes: an export of 500 bytes
        // below two names needs 596. The sum is kept in 64 bits so that the test for 32 bits can
        // work.
        total += kCollectionTagSize;
        if (total > 0xFFFFFFFFu) {
            return MMS_E_BADARG;
        }
        *newSize = static_cast<uint32>(total);
        return MMS_OK;
    });
    return rc;
}

uint32 DataAccessor::getTopAddrChangedData(void* out, uint32* outSize, uint32 capacity,
                                           char const* topAddress, uint32 topAddressLength,
                                           void const* nodeExport, uint32 exportSize, char const* newName) {
    if (nodeExport == nullptr || out == nullptr || outSize == nullptr) {
        return MMS_E_BADARG;
    }
    uint32 newSize = 0;
    // Also the check of nodeExport: the copying below relies on it having passed.
    uint32 rc = getTopAddrChangedSize(&newSize, topAddress, topAddressLength, nodeExport, exportSize);
    if (rc != MMS_OK) {
        return rc;
    }
    if (newSize > capacity) {
        return MMS_E_BADARG;
    }
    // Names are tested in a pass of their own before anything is written, so that copying them
    // into the 24-byte slot below cannot run over and a bad one leaves the output alone.
    rc = forEachComponent(TopAddress{topAddress, topAddressLength}, [](char const*, uint32 length) -> uint32 {
        return length >= kNodeNameSize ? MMS_E_BADARG : MMS_OK;
    });
    if (rc != MMS_OK) {
        return rc;
    }
    uint8 const* src = static_cast<uint8 const*>(nodeExport);
    const uint32 headerSize = src[3];
    const uint32 tagSize = mmsLoad32(src + 80, false);
    const uint32 dataSize = mmsLoad32(src + 84, false);
    uint8* w = static_cast<uint8*>(out);
    std::memcpy(w, src, headerSize);
    uint8* firstTag = w + headerSize;
    uint8* tag = firstTag;
    rc = forEachComponent(
        TopAddress{topAddress, topAddressLength}, [&](char const* name, uint32 length) -> uint32 {
            // Zeroed for each name, because the slice of the address has no terminator and the
            // tag's field is padded with zeros.
            char slot[kNodeNameSize] = {};
            std::memcpy(slot, name, length);
            // Sizes are not known yet while the tags are written from the outside in; they start
            // at 0 and are filled in once the node stands behind them.
            const uint32 r = CollectionTagInfo::appendCollectionTag(tag, slot, 0, 0, 0, 0, 1);
            tag += kCollectionTagSize;
            return r;
        });
    if (rc != MMS_OK) {
        return rc;
    }
    uint8* node = tag;
    // Tags and data lie next to each other, so one copy moves both. The new tags go in front of
    // the old ones and end up in the tag area, with the data still right behind it.
    std::memcpy(node, src + headerSize, static_cast<size_t>(tagSize) + dataSize);
    if (newName != nullptr) {
        std::memset(node + 4, 0, kNodeNameSize);
        // A new name is cut at 24 bytes here, unlike in changeNodeName, which refuses it.
        std::memcpy(node + 4, newName, mmsStrnlen(newName, kNodeNameSize));
    }
    // From the node outwards, as a new collection's sizes are made from those of the one inside
    // it: its child bytes are that one's tag plus area, its block that one's channels times
    // stride. With an empty address the loop does not run.
    for (uint8* child = node; child != firstTag;) {
        uint8* parent = child - kCollectionTagSize;
        mmsStore32(parent + kColChildTags, static_cast<uint32>(kCollectionTagSize + colAreaSize(child)));
        mmsStore32(parent + kColChannelSize,
                   colField(child, kColChannels) * colField(child, kColChannelSize));
        child = parent;
    }
    uint8* header = static_cast<uint8*>(out);
    // Just the tag area grows, by 48 bytes for each new collection. The data size at 84 came over
    // with the header and still holds.
    mmsStore32(header + 80, tagSize + static_cast<uint32>(node - firstTag));
    std::memset(header + 44, 0, 36);
    *outSize = newSize;
    return MMS_OK;
}

// Changes the name in place, so tag sizes and the positions of other nodes stay valid. An address
// using the old name no longer resolves afterwards.
uint32 DataAccessor::changeNodeName(char const* newName, void* blob, uint32 size, char const* rootName,
                                    char const* address, uint32 addressLength) {
    return renameCore(newName, blob, size, rootName, stringPath(address, addressLength), 0);
}

uint32 DataAccessor::changeNodeNameFast(char const* newName, void* blob, uint32 size, char const* rootName,
                                        uint32 const* fastAddress, uint32 levels) {
    return renameCore(newName, blob, size, rootName, fastPath(fastAddress), levels);
}

// Returns a count and no code: 0 stands for no input as well as for input that is neither a dump
// nor an export blob. A single export blob counts as one root.
uint32 DataAccessor::getRootNum(void const* blob, uint32 size) {
    if (blob == nullptr || size == 0) {
        return 0;
    }
    T_DUMP_FIELD_HEADER field;
    uint8 order = 0;
    if (DumpHeaderInfo::readFieldHeader(&field, &order, blob, size) == MMS_OK) {
        return field.rootCount;
    }
    T_EXPORT_TAG header;
    return CollectionTagInfo::readExportTagHeader(&header, &order, blob, size) == MMS_OK ? 1u : 0u;
}

uint32 DataAccessor::getRootId(char const** rootName, void const* blob, uint32 size, uint32 index) {
    if (rootName == nullptr) {
        return MMS_E_BADARG;
    }
    // The name is the one a dump lists the root under and points into the dump. A single export
    // blob has none and gives null with MMS_OK.
    return exportAt(nullptr, nullptr, rootName, blob, size, index);
}

// Unlike getRootId this gives the name in the root collection's own tag, and it opens and checks
// the blob for that.
uint32 DataAccessor::getRootName(char const** nodeName, void const* blob, uint32 size, char const* rootName) {
    if (nodeName == nullptr) {
        return MMS_E_BADARG;
    }
    Blob selected;
    const uint32 rc = selectBlob(&selected, blob, size, rootName);
    if (rc == MMS_OK) {
        *nodeName = reinterpret_cast<char const*>(selected.tags + 4);
    }
    return rc;
}

// Finds the blob and leaves its contents unjudged; openBlob is not run. Both outputs are optional
// and are written on success alone.
uint32 DataAccessor::searchExportData(uint8 const** exportBlob, uint32* exportSize, void const* blob,
                                      uint32 size, char const* rootName) {
    uint8* found = nullptr;
    uint32 foundSize = 0;
    const uint32 rc = selectExport(&found, &foundSize, blob, size, rootName);
    if (rc == MMS_OK) {
        if (exportBlob != nullptr) {
            *exportBlob = found;
        }
        if (exportSize != nullptr) {
            *exportSize = foundSize;
        }
    }
    return rc;
}

uint32 DataAccessor::searchExportData(uint8** exportBlob, uint32* exportSize, void* blob, uint32 size,
                                      char const* rootName) {
    uint8 const* found = nullptr;
    const uint32 rc = searchExportData(&found, exportSize, static_cast<void const*>(blob), size, rootName);
    // Removing the const is allowed because found points into blob, which this overload received
    // as writable.
    if (rc == MMS_OK && exportBlob != nullptr) {
        *exportBlob = const_cast<uint8*>(found);
    }
    return rc;
}

uint32 DataAccessor::getExportData(uint8 const** exportBlob, uint32* exportSize, char const** rootName,
                                   void const* blob, uint32 size, uint32 index) {
    uint8* found = nullptr;
    uint32 foundSize = 0;
    char const* name = nullptr;
    // Counterpart of searchExportData by position. A caller can raise index until MMS_E_NOMORE to
    // see the roots one after another.
    const uint32 rc = exportAt(&found, &foundSize, &name, blob, size, index);
    if (rc == MMS_OK) {
        if (exportBlob != nullptr) {
            *exportBlob = found;
        }
        if (exportSize != nullptr) {
            *exportSize = foundSize;
        }
        if (rootName != nullptr) {
            *rootName = name;
        }
    }
    return rc;
}

uint32 DataAccessor::getExportData(uint8** exportBlob, uint32* exportSize, char const** rootName, void* blob,
                                   uint32 size, uint32 index) {
    uint8 const* found = nullptr;
    const uint32 rc =
        getExportData(&found, exportSize, rootName, static_cast<void const*>(blob), size, index);
    if (rc == MMS_OK && exportBlob != nullptr) {
        *exportBlob = const_cast<uint8*>(found);
    }
    return rc;
}

// Gives direct access to the root's data block, without resolving an address. The pointers stay in
// the caller's buffer, with rootTag telling the block's size.
uint32 DataAccessor::getPrmArea(uint8 const** dataArea, T_COLLECTION_TAG const** rootTag, void const* blob,
                                uint32 size, char const* rootName) {
    Blob selected;
    const uint32 rc = selectBlob(&selected, blob, size, rootName);
    if (rc != MMS_OK) {
        return rc;
    }
    // The root's one channel block is what filter operations read and write whole.
    if (colField(selected.tags, kColChannelSize) > selected.dataSize) {
        return MMS_E_BADARG;
    }
    if (dataArea != nullptr) {
        *dataArea = selected.data;
    }
    if (rootTag != nullptr) {
        *rootTag = reinterpret_cast<T_COLLECTION_TAG const*>(selected.tags);
    }
    return MMS_OK;
}

uint32 DataAccessor::getPrmArea(uint8** dataArea, T_COLLECTION_TAG const** rootTag, void* blob, uint32 size,
                                char const* rootName) {
    uint8 const* found = nullptr;
    const uint32 rc = getPrmArea(&found, rootTag, static_cast<void const*>(blob), size, rootName);
    if (rc == MMS_OK && dataArea != nullptr) {
        *dataArea = const_cast<uint8*>(found);
    }
    return rc;
}

// Takes one export blob, not a dump. The tag area returned begins behind the root's own tag, with
// its parameters first. flag is set to false before the checks, so it has a value on failure too.
uint32 DataAccessor::prepareReadingCollection(uint8 const** tagArea, T_COLLECTION_TAG const** rootTag,
                                              bool* flag, void const* exportBlob, uint32 size) {
    if (flag != nullptr) {
        *flag = false;
    }
    Blob blob;
    const uint32 rc = openBlob(exportBlob, size, &blob);
    if (rc != MMS_OK) {
        return rc;
    }
    if (tagArea != nullptr) {
        *tagArea = blob.tags + kCollectionTagSize;
    }
    if (rootTag != nullptr) {
        *rootTag = reinterpret_cast<T_COLLECTION_TAG const*>(blob.tags);
    }
    return MMS_OK;
}

// Resolves an address in one export blob and gives the place of the data instead of its value. bit
// matters for bit parameters and is 0 otherwise. The caller's visitor receives the tags passed and
// can describe the node.
uint32 DataAccessor::readRoot(uint8 const** data, uint32* bit, IGetTagVisitor& visitor,
                              void const* exportBlob, uint32 size, char const* address, uint32 addressLength,
                              uint32 const* channels, uint32 levels) {
    Blob blob;
    Position at;
    uint32 rc = openBlob(exportBlob, size, &blob);
    if (rc != MMS_OK ||
        (rc = resolveString(blob, visitor, address, addressLength, channels, levels, &at)) != MMS_OK) {
        return rc;
    }
    if (data != nullptr) {
        *data = blob.data + at.data;
    }
    if (bit != nullptr) {
        *bit = at.bit;
    }
    return MMS_OK;
}

uint32 DataAccessor::readRoot(uint8** data, uint32* bit, IGetTagVisitor& visitor, void* exportBlob,
                              uint32 size, char const* address, uint32 addressLength, uint32 const* channels,
                              uint32 levels) {
    uint8 const* found = nullptr;
    const uint32 rc = readRoot(&found, bit, visitor, static_cast<void const*>(exportBlob), size, address,
                               addressLength, channels, levels);
    if (rc == MMS_OK && data != nullptr) {
        *data = const_cast<uint8*>(found);
    }
    return rc;
}

// Same as readRoot with a fast address. Both work on an export blob, so a caller with a dump has
// to pick the root first, for example with searchExportData.
uint32 DataAccessor::readFastRoot(uint8 const** data, uint32* bit, IGetTagVisitor& visitor,
                                  void const* exportBlob, uint32 size, uint32 const* fastAddress,
                                  uint32 const* channels, uint32 levels) {
    Blob blob;
    Position at;
    uint32 rc = openBlob(exportBlob, size, &blob);
    if (rc != MMS_OK || (rc = resolveFast(blob, visitor, fastAddress, channels, levels, &at)) != MMS_OK) {
        return rc;
    }
    if (data != nullptr) {
        *data = blob.data + at.data;
    }
    if (bit != nullptr) {
        *bit = at.bit;
    }
    return MMS_OK;
}

uint32 DataAccessor::readFastRoot(uint8** data, uint32* bit, IGetTagVisitor& visitor, void* exportBlob,
                                  uint32 size, uint32 const* fastAddress, uint32 const* channels,
                                  uint32 levels) {
    uint8 const* found = nullptr;
    const uint32 rc = readFastRoot(&found, bit, visitor, static_cast<void const*>(exportBlob), size,
                                   fastAddress, channels, levels);
    if (rc == MMS_OK && data != nullptr) {
        *data = const_cast<uint8*>(found);
    }
    return rc;
}

// Shows the tags of all roots to one command, root after root. The command keeps its state between
// roots and can end the walk at a tag.
uint32 DataAccessor::peekData(void const* blob, uint32 size, IPeekCommand& command) {
    for (uint32 index = 0;; ++index) {
        uint8* root = nullptr;
        uint32 rootSize = 0;
        // Running out of roots is the normal end and shows as a failure of exportAt, hence MMS_OK.
        // An input without a root gives MMS_OK too, without a call to the command.
        if (exportAt(&root, &rootSize, nullptr, blob, size, index) != MMS_OK) {
            return MMS_OK;
        }
        bool stop = false;
        const uint32 rc = peekRoot(root, rootSize, command, &stop);
        // A stop leaves with rc at MMS_OK, so the caller learns the reason from the command's own
        // state.
        if (rc != MMS_OK || stop) {
            return rc;
        }
    }
}

uint32 DataAccessor::countNodeTags(uint32* collections, uint32* parameters, void const* blob, uint32 size) {
    TagCounter counter;
    const uint32 rc = peekData(blob, size, counter);
    // The counts are handed out after a complete walk alone, so a caller never sees partial
    // numbers.
    if (rc == MMS_OK) {
        if (collections != nullptr) {
            *collections = counter.collections();
        }
        if (parameters != nullptr) {
            *parameters = counter.parameters();
        }
    }
    return rc;
}

bool DataAccessor::containsBitParameter(void const* blob, uint32 size) {
    BitChecker checker;
    // A walk that fails answers false as well, so false means that no bit parameter was
    // established, not that the tags are in order.
    return peekData(blob, size, checker) == MMS_OK && checker.found();
}

uint32 DataAccessor::incrementVector(uint32* vector, uint32 const* min, uint32 const* max, uint32 levels) {
    const uint32 rc = CommonFunction::incrementVector(vector, min, max, levels);
    // The end of the range is turned into MMS_E_REFUSED here, while incrementMemVector hands on
    // what stepCursor says.
    return rc == MMS_VECTOR_WRAPPED ? MMS_E_REFUSED : rc;
}

uint32 DataAccessor::incrementMemVector(uint8 const** data, uint32* bit, uint32* vector, uint32 const* min,
                                        uint32 const* max, uint32 levels, IGetTagVisitor const& visitor) {
    // More than kMaxRunLevels entries would not fit into next. The visitor must hold the tags of
    // the path, root first, as after readRoot with a recording visitor.
    if (data == nullptr || bit == nullptr || vector == nullptr || min == nullptr || max == nullptr ||
        levels > kMaxRunLevels) {
        return MMS_E_BADARG;
    }
    // Starts at 0 and not at an address, so that stepCursor works out the distance to move, which
    // may be negative when a level wraps.
    int64 byte = 0;
    uint32 newBit = *bit;
    // The step is made on copies, so that a failure leaves the caller's vector, bit and data
    // pointer as they were.
    uint32 next[kMaxRunLevels];
    std::memcpy(next, vector, levels * sizeof(uint32));
    const uint32 rc = stepCursor(&byte, &newBit, next, min, max, levels, visitor);
    if (mmsFailed(rc)) {
        return rc;
    }
    std::memcpy(vector, next, levels * sizeof(uint32));
    // The position is only moved here, never read: the caller's run checks it before touching it.
    *data = reinterpret_cast<uint8 const*>(reinterpret_cast<uintptr_t>(*data) + static_cast<uintptr_t>(byte));
    *bit = newBit;
    return rc;
}

uint32 DataAccessor::incrementMemVector(uint8** data, uint32* bit, uint32* vector, uint32 const* min,
                                        uint32 const* max, uint32 levels, IGetTagVisitor const& visitor) {
    if (data == nullptr) {
        return MMS_E_BADARG;
    }
    uint8 const* position = *data;
    const uint32 rc = incrementMemVector(&position, bit, vector, min, max, levels, visitor);
    *data = const_cast<uint8*>(position);
    return rc;
}

uint32 DataAccessor::incrementMemDigit(uint8 const** data, uint32* bit, uint32* digit, uint32 min, uint32 max,
                                       uint32 elementSize) {
    if (data == nullptr || bit == nullptr || digit == nullptr) {
        return MMS_E_BADARG;
    }
    // min and max are both part of the range. A digit that is outside already is an error, a digit
    // at max is the end.
    if (*digit < min || *digit > max) {
        return MMS_E_NOTFOUND;
    }
    if (*digit == max) {
        // At the end nothing is moved back, unlike in incrementMemVector; the caller has to reset
        // digit and position.
        return MMS_E_REFUSED;
    }
    ++*digit;
    uintptr_t advance = elementSize;
    // Element size 0 means bits: bit 7 goes to 8, which is one byte further and bit 0 again.
    if (elementSize == 0) {
        ++*bit;
        advance = *bit >> 3;
        *bit &= 7u;
    }
    *data = reinterpret_cast<uint8 const*>(reinterpret_cast<uintptr_t>(*data) + advance);
    return MMS_OK;
}

uint32 DataAccessor::incrementMemDigit(uint8** data, uint32* bit, uint32* digit, uint32 min, uint32 max,
                                       uint32 elementSize) {
    if (data == nullptr) {
        return MMS_E_BADARG;
    }
    uint8 const* position = *data;
    const uint32 rc = incrementMemDigit(&position, bit, digit, min, max, elementSize);
    *data = const_cast<uint8*>(position);
    return rc;
}

uint32 DataAccessor::tagNameCmp(char const* tagName, char const* name, uint32 length) {
    if (tagName == nullptr || (name == nullptr && length != 0)) {
        return MMS_E_BADARG;
    }
    const uint32 stored = mmsStrnlen(tagName, kNodeNameSize);
    // The whole name must agree in length and bytes, so Vol does not match Volume. The answer is
    // equal or not equal, without an order, and bad arguments give the same code as a difference.
    return stored == length && std::memcmp(tagName, name, length) == 0 ? MMS_OK : MMS_E_BADARG;
}

// Looks at the leading letters alone; lengths and sizes in the tag are not examined. The same goes
// for the two checks below.
bool DataAccessor::isValidExpTag(T_EXPORT_TAG const& tag) {
    return hasMagic(reinterpret_cast<uint8 const*>(&tag), "MMS", 3);
}

bool DataAccessor::isValidColTag(T_COLLECTION_TAG const& tag) {
    return hasMagic(reinterpret_cast<uint8 const*>(&tag), "COL", 3);
}

bool DataAccessor::isValidPrmTag(T_PARAMETER_TAG const& tag) {
    return hasMagic(reinterpret_cast<uint8 const*>(&tag), "PR", 2);
}

uint32 DataAccessor::fromImportPrmType(T_PARAMETER_TAG const& tag) {
    // Lets callers outside get the same type code the accessors use, from a tag they have copied
    // out, as BitChecker does.
    return prmTypeCode(reinterpret_cast<uint8 const*>(&tag));
}

} // namespace MMS
