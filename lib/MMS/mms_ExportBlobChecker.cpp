/*
 * Decides whether the sizes stored in an export blob or a dump record stay inside the buffer that
 * holds them. checkExportBlob checks the header and hands the tag area to checkExportAreas, which
 * starts checkCollection at depth 1; that recurses through the child collections, while
 * parameterBytes adds up what a collection's own parameters need. Each child reports its extent so
 * that the parent can refuse overlaps. checkDumpRecord works alone on a single record and does not
 * look into its blob.
 */
#include "mms_ExportBlobChecker.h"

#include "mms_CollectionTagInfo.h"
#include "mms_Result.h"

#include <cstring>

namespace MMS {

namespace {

struct TagWalk {
    uint8 const* tags;
    bool swap;
};

struct Extent {
    uint64 offset;  // of the first channel block inside the parent's block
    uint64 bytes;   // all channel blocks
};

// The bytes a collection's parameters take in one channel block, or MMS_E_BADARG in *rc.
uint64 parameterBytes(TagWalk const& walk, uint64 first, uint32 count, uint32* rc) {
    static const uint8 kHead[4] = {'P', 'R', kParameterTagSize, 0};
    // Copying three bytes into zeroed words makes the comparison below work on either byte order,
    // with the type class in byte 3 masked out.
    uint32 head = 0;
    std::memcpy(&head, kHead, 3);
    uint32 mask = 0;
    std::memset(&mask, 0xFF, 3);
    uint64 bytes = 0;
    uint32 bits = 0;
    for (uint32 i = 0; i < count; ++i) {
        uint8 const* tag = walk.tags + first + static_cast<uint64>(i) * kParameterTagSize;
        if ((mmsLoad32(tag, false) & mask) != head) {
            *rc = MMS_E_BADARG;
            return 0;
        }
        const uint8 typeClass = tag[kPrClass];
        const uint16 elementSize = mmsLoad16(tag + kPrElementSize, walk.swap);
        const uint16 elements = mmsLoad16(tag + kPrCount, walk.swap);
        // Bits pack across neighbouring bit parameters: 10 bits give 1 byte with 2 bits left; 7
        // more make 9, so 1 more byte and 1 bit. A 4-byte number after them first closes the run,
        // giving 3 + 4 = 7 bytes.
        if (typeClass == MMS_CLASS_UNSIGNED && elementSize == 0) {
            const uint32 end = bits + elements;
            bytes += end >> 3;
            bits = end & 7u;
            continue;
        }
        // Anything else closes an open bit run.
        if (bits != 0) {
            bytes += 1;
            bits = 0;
        }
        bytes += static_cast<uint64>(elements) * elementSize;
    }
    return bytes + (bits != 0 ? 1 : 0);
}

// One "COL" subtree at offset, which must fill [offset, end) exactly; parentBlock is the size of
// the block it lies in (the data area for the first tag).
uint32 checkCollection(TagWalk const& walk, uint64 offset, uint64 end, uint32 depth, uint64 parentBlock,
                       Extent* extent) {
    // Checked before the tag is read; the depth limit also bounds this function's recursion.
    if (depth > kMaxBlobDepth || offset + kCollectionTagSize > end) {
        return MMS_E_BADARG;
    }
    uint8 const* tag = walk.tags + offset;
    if (std::memcmp(tag, "COL", 3) != 0 || tag[3] != kCollectionTagSize) {
        return MMS_E_BADARG;
    }
    // Widened to 64 bits so that sums and products of the stored sizes cannot wrap.
    const uint64 prmTags = mmsLoad32(tag + kColPrmTags, walk.swap);
    const uint64 childTags = mmsLoad32(tag + kColChildTags, walk.swap);
    const uint64 dataOffset = mmsLoad32(tag + kColDataOffset, walk.swap);
    const uint64 blockSize = mmsLoad32(tag + kColChannelSize, walk.swap);
    const uint64 channels = mmsLoad32(tag + kColChannels, walk.swap);
    // Two parameters and one bare child need 48 + 64 + 48 = 160 bytes, which must be exactly the
    // span from offset to end.
    if (offset + kCollectionTagSize + prmTags + childTags != end || prmTags % kParameterTagSize != 0 ||
        channels > 0xFFFFu) {
        return MMS_E_BADARG;
    }
    if (dataOffset + channels * blockSize > parentBlock) {
        return MMS_E_BADARG;
    }
    uint32 rc = MMS_OK;
    const uint64 used = parameterBytes(walk, offset + kCollectionTagSize,
                                       static_cast<uint32>(prmTags / kParameterTagSize), &rc);
    if (rc != MMS_OK || used > blockSize) {
        return MMS_E_BADARG;
    }
    // Child blocks follow the parameters and each other without overlapping, as the layout places
    // them; so every byte is converted at most once and conversions are their own inverse.
    uint64 next = used;
    uint64 child = offset + kCollectionTagSize + prmTags;
    while (child < end) {
        if (child + kCollectionTagSize > end) {
            return MMS_E_BADARG;
        }
        uint8 const* childTag = walk.tags + child;
        // The child's own sizes give its end; it is bounded here, and the recursive call then
        // demands an exact fill.
        const uint64 subtree = kCollectionTagSize + static_cast<uint64>(mmsLoad32(childTag + kColPrmTags, walk.swap)) +
                               mmsLoad32(childTag + kColChildTags, walk.swap);
        if (subtree > end - child) {
            return MMS_E_BADARG;
        }
        Extent inner = {0, 0};
        // A child's offset counts from one channel block of its parent, so blockSize is its limit,
        // not the size of all channels.
        rc = checkCollection(walk, child, child + subtree, depth + 1, blockSize, &inner);
        if (rc != MMS_OK) {
            return rc;
        }
        if (inner.bytes != 0) {
            // With parameters using 6 bytes, a child at 8 with 2 channels of 4 bytes moves next to
            // 16; a following child at 12 is refused.
            if (inner.offset < next) {
                return MMS_E_BADARG;
            }
            next = inner.offset + inner.bytes;
        }
        child += subtree;
    }
    extent->offset = dataOffset;
    extent->bytes = channels * blockSize;
    return MMS_OK;
}

} // namespace

uint32 checkExportAreas(void const* tags, uint32 tagSize, uint32 dataSize, bool swapped) {
    if (tags == nullptr || tagSize < kCollectionTagSize) {
        return MMS_E_BADARG;
    }
    const TagWalk walk = {static_cast<uint8 const*>(tags), swapped};
    Extent extent = {0, 0};
    return checkCollection(walk, 0, tagSize, 1, dataSize, &extent);
}

uint32 checkExportBlob(void const* blob, uint32 length, ExportBlobView* view) {
    if (blob == nullptr || length < 8) {
        return MMS_E_BADARG;
    }
    uint8 const* bytes = static_cast<uint8 const*>(blob);
    const uint32 headerSize = bytes[3];
    if (headerSize < 8 || headerSize > length) {
        return MMS_E_BADARG;
    }
    T_EXPORT_TAG header;
    uint8 order = 0;
    if (CollectionTagInfo::readExportTagHeader(&header, &order, blob, length) != MMS_OK) {
        return MMS_E_BADARG;
    }
    // The sum is 64-bit: a tagSize of 0xFFFFFFF0 could wrap in 32 bits and pass.
    if (static_cast<uint64>(headerSize) + header.tagSize + header.dataSize > length) {
        return MMS_E_BADARG;
    }
    const uint32 rc = checkExportAreas(bytes + headerSize, header.tagSize, header.dataSize, order != 0);
    if (rc != MMS_OK) {
        return rc;
    }
    // Filled only after all checks; its pointers lead into the blob, which must outlive the view.
    if (view != nullptr) {
        view->header = header;
        view->order = order;
        view->headerSize = headerSize;
        view->tags = bytes + headerSize;
        view->tagSize = header.tagSize;
        view->data = bytes + headerSize + header.tagSize;
        view->dataSize = header.dataSize;
    }
    return MMS_OK;
}

uint32 checkDumpRecord(void const* dump, uint32 length, uint32 offset, bool swapped, T_DUMP_ROOT_HEADER* outHeader,
                       uint32* outBlobOffset, uint32* outBlobSize, uint32* outNext) {
    // offset is compared first because length - offset would wrap for a larger offset.
    if (dump == nullptr || offset > length || length - offset < kDumpRootHeaderSize) {
        return MMS_E_BADARG;
    }
    uint8 const* record = static_cast<uint8 const*>(dump) + offset;
    const uint32 headerSize = record[3];
    if (headerSize < kDumpRootHeaderSize) {
        return MMS_E_BADARG;
    }
    const uint32 blobSize = mmsLoad32(record + 28, swapped);
    const uint64 blobOffset = static_cast<uint64>(offset) + headerSize;
    if (blobOffset + blobSize > length) {
        return MMS_E_BADARG;
    }
    if (outHeader != nullptr) {
        std::memcpy(outHeader, record, kDumpRootHeaderSize);
        outHeader->blobSize = blobSize;
    }
    if (outBlobOffset != nullptr) {
        *outBlobOffset = static_cast<uint32>(blobOffset);
    }
    if (outBlobSize != nullptr) {
        *outBlobSize = blobSize;
    }
    // At offset 48 with size byte 32 and 100 blob bytes, the blob starts at 80 and the next record
    // at 180.
    if (outNext != nullptr) {
        *outNext = static_cast<uint32>(blobOffset + blobSize);
    }
    return MMS_OK;
}

} // namespace MMS
