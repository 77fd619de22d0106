/*
 * Builds, keeps, reads and byte-swaps tag areas: flat runs of "COL" and "PR" tags that describe
 * how numeric data is laid out in channel blocks. An object holds one such area, either copied
 * into pool memory it must give back or borrowed from the caller, and identifies it by an MD5
 * taken when the area is set. For export, a header is written in front of tags already placed in
 * the blob, and data and tags are swapped if the target order differs from the host's. For import,
 * the blob is checked and split into views first, and the order reported there decides whether
 * tags and data are swapped. Tags must be in host order whenever their sizes are used to walk
 * them, which fixes the order of the steps in both conversions.
 */
#include "mms_CollectionTagInfo.h"

#include "mms_CommonFunction.h"
#include "mms_ExportBlobChecker.h"
#include "mms_Function.h"
#include "mms_Result.h"
#include "mms_StringConverter.h"
#include "mms_Utility.h"

#include <cstring>

namespace MMS {

namespace {

bool hostIsBig() {
    return CommonFunction::isBigEndian();
}

char const* hostTag() {
    return hostIsBig() ? STR_ENDIAN_BIG : STR_ENDIAN_LITTLE;
}

// Reverses the bytes of count adjacent elements in place. Loads and stores go through memcpy
// because packed parameters can start at an address that is not aligned for T.
template <typename T> void swapElements(uint8* p, uint32 count) {
    // Two or four elements at a time through one 64-bit word, the rest one by one.
    if constexpr (sizeof(T) == 2) {
        for (; count >= 4; count -= 4, p += 8) {
            uint64 v;
            std::memcpy(&v, p, 8);
            // Exchanges the two bytes inside each 16-bit lane without moving the lanes: bytes 01
            // 02 03 04 become 02 01 04 03.
            v = ((v & 0x00FF00FF00FF00FFull) << 8) | ((v >> 8) & 0x00FF00FF00FF00FFull);
            std::memcpy(p, &v, 8);
        }
    } else if constexpr (sizeof(T) == 4) {
        for (; count >= 2; count -= 2, p += 8) {
            uint64 v;
            std::memcpy(&v, p, 8);
            v = __builtin_bswap64(v);
            // The full reversal has also exchanged the two elements, so the rotation puts them
            // back: 01 02 03 04 05 06 07 08 becomes 08 07 06 05 04 03 02 01, then 04 03 02 01 08
            // 07 06 05.
            v = (v << 32) | (v >> 32);
            std::memcpy(p, &v, 8);
        }
    }
    // Takes up to three leftover 16-bit elements or one leftover 32-bit element, and does all the
    // work for 64-bit elements.
    for (uint32 i = 0; i < count; ++i, p += sizeof(T)) {
        T v;
        std::memcpy(&v, p, sizeof(T));
        if constexpr (sizeof(T) == 2) {
            v = __builtin_bswap16(v);
        } else if constexpr (sizeof(T) == 4) {
            v = __builtin_bswap32(v);
        } else {
            v = __builtin_bswap64(v);
        }
        std::memcpy(p, &v, sizeof(T));
    }
}

// Consecutive elements of one size, the same in every channel block of a collection.
struct SwapRun {
    // Byte offset from the start of a channel block, so the same run can be applied to each
    // channel.
    uint64 position;
    uint64 elements;
    // Element width in bytes: 2, 4 or 8. In the open run of convertCollectionData, 0 means that no
    // run has started.
    uint32 size;
};

// Bounds the stack array in each recursion level, not the number of parameters: a full plan is
// applied and then refilled.
constexpr uint32 kSwapPlanRuns = 64;

// Channel blocks lie back to back, blockSize bytes apart. A size other than 2 or 4 is taken as 8,
// so the plan must hold no other widths.
void applySwapPlan(uint8* first, uint64 blockSize, uint32 channels, SwapRun const* plan, uint32 runs) {
    for (uint32 c = 0; c < channels; ++c) {
        uint8* block = first + blockSize * c;
        for (uint32 r = 0; r < runs; ++r) {
            uint8* at = block + plan[r].position;
            const uint32 elements = static_cast<uint32>(plan[r].elements);
            if (plan[r].size == 2) {
                swapElements<uint16>(at, elements);
            } else if (plan[r].size == 4) {
                swapElements<uint32>(at, elements);
            } else {
                swapElements<uint64>(at, elements);
            }
        }
    }
}

// Swaps every numeric element of a collection's channel blocks and of its children's, reading
// host-order tags. Runs only on checked areas, so every block lies inside the data area and no
// two swapped elements overlap. The parameters are read once per visit into runs of adjacent
// elements of one size, which are then swapped in every channel block.
void convertCollectionData(uint8 const* tags, uint32 offset, uint8* data, uint64 base) {
    uint8 const* tag = tags + offset;
    const uint32 prmTags = mmsLoad32(tag + kColPrmTags, false);
    const uint32 childTags = mmsLoad32(tag + kColChildTags, false);
    const uint64 dataOffset = mmsLoad32(tag + kColDataOffset, false);
    const uint64 blockSize = mmsLoad32(tag + kColChannelSize, false);
    const uint32 channels = mmsLoad32(tag + kColChannels, false);
    // Leaving here also skips the children, because their data offsets are relative to this
    // collection's channel blocks.
    if (channels == 0 || blockSize == 0) {
        return;
    }
    uint8* first = data + base + dataOffset;
    SwapRun plan[kSwapPlanRuns];
    uint32 runs = 0;
    // The open run stays in registers until the next one starts.
    SwapRun open = {0, 0, 0};
    uint64 position = 0;
    uint32 bits = 0;
    for (uint32 p = 0; p < prmTags; p += kParameterTagSize) {
        uint8 const* prm = tag + kCollectionTagSize + p;
        const uint8 typeClass = prm[kPrClass];
        const uint32 elementSize = mmsLoad16(prm + kPrElementSize, false);
        const uint32 elements = mmsLoad16(prm + kPrCount, false);
        // An unsigned parameter with element size 0 is a bit field and its count is a number of
        // bits. Neighbouring bit fields share bytes: with 5 bits pending, 6 more give 11, so the
        // position moves on by 1 byte and 3 bits stay pending.
        if (typeClass == MMS_CLASS_UNSIGNED && elementSize == 0) {
            const uint32 end = bits + elements;
            position += end >> 3;
            bits = end & 7u;
            continue;
        }
        // A parameter that is not a bit field starts on a whole byte, so a partly used byte is
        // closed first. Without this, later elements would be swapped one byte too early.
        position += bits != 0 ? 1 : 0;
        bits = 0;
        // The range test relies on the numeric classes having adjacent values, with strings
        // outside them. Single bytes need no swap, yet they still move the position below.
        const bool swapped = typeClass >= MMS_CLASS_SIGNED && typeClass <= MMS_CLASS_FLOAT && elements != 0 &&
                             (elementSize == 2 || elementSize == 4 || elementSize == 8);
        if (swapped) {
            // Extends the open run when the width is equal and there is no gap. Three 16-bit
            // elements at 0 followed by five at 6 become one run of eight, since 0 + 3 * 2 = 6.
            if (open.size == elementSize && open.position + open.elements * elementSize == position) {
                open.elements += elements;
            } else {
                if (open.size != 0) {
                    // A full plan is applied now to make room. This is allowed in mid-walk because
                    // the swaps touch only data, never the tags being read.
                    if (runs == kSwapPlanRuns) {
                        applySwapPlan(first, blockSize, channels, plan, runs);
                        runs = 0;
                    }
                    plan[runs++] = open;
                }
                open = {position, elements, elementSize};
            }
        }
        // Parameters are packed without alignment padding, so the position moves by exactly count
        // times width, including for elements that were not swapped.
        position += static_cast<uint64>(elements) * elementSize;
    }
    // The last run is still open when the loop ends and would otherwise be left unswapped.
    if (open.size != 0) {
        if (runs == kSwapPlanRuns) {
            applySwapPlan(first, blockSize, channels, plan, runs);
            runs = 0;
        }
        plan[runs++] = open;
    }
    if (runs != 0) {
        applySwapPlan(first, blockSize, channels, plan, runs);
    }
    // Child tags follow directly after this collection's parameter tags.
    uint32 child = offset + kCollectionTagSize + prmTags;
    const uint32 end = child + childTags;
    while (child < end) {
        // A child has its data in each of the parent's channel blocks, so it is visited once per
        // parent channel. A parent with 3 channels and a child with 2 gives 6 child blocks.
        for (uint32 c = 0; c < channels; ++c) {
            convertCollectionData(tags, child, data, base + dataOffset + blockSize * c);
        }
        uint8 const* childTag = tags + child;
        // Steps over the child's whole subtree; its own children were handled by the recursion.
        child += kCollectionTagSize + mmsLoad32(childTag + kColPrmTags, false) +
                 mmsLoad32(childTag + kColChildTags, false);
    }
}

// Swaps the numbers of every tag of a checked tag area: a flat run of "COL" and "PR" tags.
void convertTags(uint8* tags, uint32 tagSize) {
    uint32 at = 0;
    while (at < tagSize) {
        // The first letter is a single byte and the tag sizes are fixed, so this walk works
        // whichever order the numbers are in.
        if (tags[at] == 'C') {
            CollectionTagInfo::endianCnvOfCollTagInfo(tags + at);
            at += kCollectionTagSize;
        } else {
            CollectionTagInfo::endianCnvOfPrmTagInfo(tags + at);
            at += kParameterTagSize;
        }
    }
}

} // namespace

// Starts with no area and nothing to free. The zeroed id counts as "no id", which isSameUuid never
// matches.
CollectionTagInfo::CollectionTagInfo() : m_owned(false), m_tags(nullptr), m_tagSize(0), m_bigEndian(hostIsBig()) {
    std::memset(m_name, 0, sizeof m_name);
    std::memset(m_version, 0, sizeof m_version);
    std::memset(m_uuid, 0, sizeof m_uuid);
}

void CollectionTagInfo::setProjectName(char const* name) {
    mmsSetTextField(m_name, sizeof m_name, name);
}

void CollectionTagInfo::setProjectVersion(char const* version) {
    mmsSetTextField(m_version, sizeof m_version, version);
}

// Copies the whole fixed-size field, not just the text, so out needs room for sizeof m_name bytes.
// The version getter below works the same way with its own field.
uint32 CollectionTagInfo::getProjectName(char* out) const {
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    std::memcpy(out, m_name, sizeof m_name);
    return MMS_OK;
}

uint32 CollectionTagInfo::getProjectVersion(char* out) const {
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    std::memcpy(out, m_version, sizeof m_version);
    return MMS_OK;
}

// Replaces the current area with a zeroed one for the caller to fill. The id is not updated here,
// so createMD5 has to be called once the tags are written. If the allocation fails, the former
// area is already gone.
uint32 CollectionTagInfo::createMemoryArea(SharedMemWrapper* memory, uint32 size) {
    if (size == 0 || memory == nullptr) {
        return MMS_E_MISSING;
    }
    (void)releaseMemoryPool(memory);
    uint8* area = static_cast<uint8*>(memory->malloc(size));
    if (area == nullptr) {
        return MMS_E_NOMEM;
    }
    std::memset(area, 0, size);
    m_tags = area;
    m_tagSize = size;
    m_owned = true;
    return MMS_OK;
}

// Hashes the raw tag bytes, so the id depends on their byte order as well as their content.
// Without tags the id stays zeroed and the call still succeeds.
uint32 CollectionTagInfo::createMD5() {
    std::memset(m_uuid, 0, sizeof m_uuid);
    if (m_tags != nullptr && m_tagSize != 0) {
        (void)mmsCalcMD5(m_uuid, m_tags, m_tagSize);
    }
    return MMS_OK;
}

// Takes a private copy of the tags and renews the id. The source must not lie in the area this
// object owns, because that area is freed before the copy is made.
uint32 CollectionTagInfo::restore(SharedMemWrapper* memory, void const* tags, uint32 size) {
    if (tags == nullptr || size == 0) {
        return MMS_E_BADARG;
    }
    if (memory == nullptr) {
        return MMS_E_MISSING;
    }
    (void)releaseMemoryPool(memory);
    uint8* area = static_cast<uint8*>(memory->malloc(size));
    if (area == nullptr) {
        return MMS_E_NOMEM;
    }
    std::memcpy(area, tags, size);
    m_tags = area;
    m_tagSize = size;
    m_owned = true;
    return createMD5();
}

// Borrows the caller's tags without copying, so they must outlive their use here. It is refused
// while an owned area is held, since overwriting the pointer would lose memory that still has to
// be freed.
uint32 CollectionTagInfo::joint(void* tags, uint32 size) {
    if (tags == nullptr || size == 0) {
        return MMS_E_BADARG;
    }
    if (m_owned) {
        return MMS_E_MISSING;
    }
    m_tags = static_cast<uint8*>(tags);
    m_tagSize = size;
    return createMD5();
}

// Frees an owned area but merely forgets a borrowed one. If there is something to free and no
// memory object, it fails and changes nothing, so the call can be repeated. The id is kept.
uint32 CollectionTagInfo::releaseMemoryPool(SharedMemWrapper* memory) {
    if (m_owned && m_tags != nullptr) {
        if (memory == nullptr) {
            return MMS_E_MISSING;
        }
        (void)memory->free(m_tags);
    }
    m_tags = nullptr;
    m_tagSize = 0;
    m_owned = false;
    return MMS_OK;
}

// Unlike releaseMemoryPool, this clears the object even when memory is null; an owned area is then
// not freed here.
uint32 CollectionTagInfo::destroy(SharedMemWrapper* memory) {
    if (m_owned && m_tags != nullptr && memory != nullptr) {
        (void)memory->free(m_tags);
    }
    m_tags = nullptr;
    m_tagSize = 0;
    m_owned = false;
    return MMS_OK;
}

uint32 CollectionTagInfo::getUuid(char* out) const {
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    std::memcpy(out, m_uuid, sizeof m_uuid);
    return MMS_OK;
}

// An empty id on either side gives false, so two objects without tags do not count as equal. A
// non-empty id must have sizeof m_uuid readable bytes.
bool CollectionTagInfo::isSameUuid(char const* id) const {
    return id != nullptr && id[0] != '\0' && m_uuid[0] != '\0' && std::memcmp(id, m_uuid, sizeof m_uuid) == 0;
}

// Writes one host-order tag of kCollectionTagSize bytes. The two tag sizes are in bytes and cover
// what follows this tag; they are stored as given, so the caller must make them agree with the
// tags it appends.
uint32 CollectionTagInfo::appendCollectionTag(void* tag, char const* name, uint32 prmTagsSize, uint32 childTagsSize,
                                              uint32 dataOffset, uint32 channelSize, uint32 channels) {
    if (tag == nullptr) {
        return MMS_E_MISSING;
    }
    // The name is first copied to a local slot, so a rejected name leaves the destination
    // untouched.
    char slot[kNodeNameSize] = {};
    if (StringConverter::nodeNameCopy(slot, name) != MMS_OK) {
        return MMS_E_BADARG;
    }
    uint8* t = static_cast<uint8*>(tag);
    std::memset(t, 0, kCollectionTagSize);
    std::memcpy(t, "COL", 3);
    // Readers use this length byte to decide how much of the tag to copy.
    t[3] = kCollectionTagSize;
    std::memcpy(t + 4, slot, sizeof slot);
    mmsStore32(t + kColPrmTags, prmTagsSize);
    mmsStore32(t + kColChildTags, childTagsSize);
    mmsStore32(t + kColDataOffset, dataOffset);
    mmsStore32(t + kColChannelSize, channelSize);
    mmsStore32(t + kColChannels, channels);
    return MMS_OK;
}

// Width and class are stored separately: the type supplies only the class, so elementSize must
// carry the width. For a bit field, pass elementSize 0 and the number of bits as count.
uint32 CollectionTagInfo::appendParameterTag(void* tag, char const* name, uint16 elementSize, uint16 count,
                                             uint32 type) {
    if (tag == nullptr) {
        return MMS_E_MISSING;
    }
    char slot[kNodeNameSize] = {};
    if (StringConverter::nodeNameCopy(slot, name) != MMS_OK) {
        return MMS_E_BADARG;
    }
    uint8* t = static_cast<uint8*>(tag);
    std::memset(t, 0, kParameterTagSize);
    t[0] = 'P';
    t[1] = 'R';
    t[2] = kParameterTagSize;
    t[kPrClass] = dataTypeConverter(type);
    mmsStore16(t + kPrElementSize, elementSize);
    mmsStore16(t + kPrCount, count);
    std::memcpy(t + 8, slot, sizeof slot);
    return MMS_OK;
}

// Drops the width, so signed 8, 16 and 32 bit types share one class. Bits count as unsigned and
// are told apart by element size 0. An unknown type becomes a string.
uint8 CollectionTagInfo::dataTypeConverter(uint32 type) {
    switch (type) {
    case MMS_TYPE_S8:
    case MMS_TYPE_S16:
    case MMS_TYPE_S32:
        return MMS_CLASS_SIGNED;
    case MMS_TYPE_BIT:
    case MMS_TYPE_U8:
    case MMS_TYPE_U16:
    case MMS_TYPE_U32:
        return MMS_CLASS_UNSIGNED;
    case MMS_TYPE_FLOAT:
        return MMS_CLASS_FLOAT;
    default:
        return MMS_CLASS_STRING;
    }
}

// Compares classes only, so an unsigned 8 bit type matches a 32 bit tag; the width has to be
// checked separately. The class is a single byte, so the tag may be in either order.
bool CollectionTagInfo::isSameImportDataType(void const* prmTag, uint32 type) {
    return prmTag != nullptr && static_cast<uint8 const*>(prmTag)[kPrClass] == dataTypeConverter(type);
}

uint32 CollectionTagInfo::getCollectionTagSize(uint32* out, void const* tags, uint32 offset) {
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    uint8 const* tag = getCollectionTag(const_cast<void*>(tags), offset);
    if (tag == nullptr) {
        return MMS_E_MISSING;
    }
    // Own tag plus parameter tags plus child tags, summed in 64 bits. Parameter tags of 0xFFFFFFF0
    // bytes and child tags of 0x20 would wrap in 32 bits and look small; here they are refused.
    const uint64 size = kCollectionTagSize + static_cast<uint64>(mmsLoad32(tag + kColPrmTags, false)) +
                        mmsLoad32(tag + kColChildTags, false);
    if (size > 0xFFFFFFFFu) {
        return MMS_E_BADARG;
    }
    *out = static_cast<uint32>(size);
    return MMS_OK;
}

// Checks the mark but knows no area size, so the caller must ensure that offset lies inside the
// tags. The same holds for getParameterTag.
uint8* CollectionTagInfo::getCollectionTag(void* tags, uint32 offset) {
    if (tags == nullptr) {
        return nullptr;
    }
    uint8* tag = static_cast<uint8*>(tags) + offset;
    return std::memcmp(tag, "COL", 3) == 0 ? tag : nullptr;
}

uint8* CollectionTagInfo::getParameterTag(void* tags, uint32 offset) {
    if (tags == nullptr) {
        return nullptr;
    }
    uint8* tag = static_cast<uint8*>(tags) + offset;
    return tag[0] == 'P' && tag[1] == 'R' ? tag : nullptr;
}

// Copies one collection with its subtree so that it can stand as a root of its own. The
// destination must hold the size that getCollectionTagSize reports.
uint32 CollectionTagInfo::getCollectionTags(void* dest, void const* tags, uint32 offset, uint32 channels) {
    if (dest == nullptr) {
        return MMS_E_BADARG;
    }
    uint32 size = 0;
    const uint32 rc = getCollectionTagSize(&size, tags, offset);
    if (rc != MMS_OK) {
        return rc;
    }
    uint8* out = static_cast<uint8*>(dest);
    std::memcpy(out, static_cast<uint8 const*>(tags) + offset, size);
    // A root's block starts at the beginning of its data. Child offsets need no change because
    // they are relative to the parent's channel block. A channels value of 0 keeps the stored
    // count.
    mmsStore32(out + kColDataOffset, 0);
    if (channels != 0) {
        mmsStore32(out + kColChannels, channels);
    }
    return MMS_OK;
}

// The tags must already lie behind the header space, because the id is hashed from them as they
// are at this moment; swapping them before or after this call gives different ids.
uint32 CollectionTagInfo::getExportTagInfo(void* blob, uint32 tagSize, uint32 dataSize, uint8 order) const {
    if (blob == nullptr) {
        return MMS_E_BADARG;
    }
    T_EXPORT_TAG header;
    std::memset(&header, 0, sizeof header);
    std::memcpy(header.magic, "MMS", 3);
    header.headerSize = kExportHeaderSize;
    std::memcpy(header.endian, hostTag(), 4);
    std::memcpy(header.name, m_name, sizeof header.name);
    std::memcpy(header.version, m_version, sizeof header.version);
    (void)mmsCalcMD5(header.uuid, static_cast<uint8 const*>(blob) + kExportHeaderSize, tagSize);
    header.tagSize = tagSize;
    header.dataSize = dataSize;
    if (isEndianConvert(order)) {
        endianCnvOfExportTagInfo(&header);
        // The order text must match the numbers just swapped, as readers rely on it to decide
        // whether to swap.
        std::memcpy(header.endian, hostIsBig() ? STR_ENDIAN_LITTLE : STR_ENDIAN_BIG, 4);
    }
    std::memcpy(blob, &header, sizeof header);
    return MMS_OK;
}

uint32 CollectionTagInfo::readExportTagHeader(T_EXPORT_TAG* out, uint8* outOrder, void const* blob, uint32 length) {
    if (out == nullptr || outOrder == nullptr || blob == nullptr || length < 3) {
        return MMS_E_BADARG;
    }
    std::memset(out, 0, sizeof *out);
    uint8 const* bytes = static_cast<uint8 const*>(blob);
    if (std::memcmp(bytes, "MMS", 3) != 0 || length < 4) {
        return MMS_E_BADARG;
    }
    // Never more than the input holds: the fields it lacks read as zero.
    uint32 copy = bytes[3];
    // A longer header is accepted, but only the part known here is copied.
    if (copy > kExportHeaderSize) {
        copy = kExportHeaderSize;
    }
    if (copy > length) {
        copy = length;
    }
    std::memcpy(out, bytes, copy);
    // A header too short to contain the order text leaves zeros there, matches neither text and is
    // refused.
    const bool big = std::memcmp(out->endian, STR_ENDIAN_BIG, 4) == 0;
    const bool little = std::memcmp(out->endian, STR_ENDIAN_LITTLE, 4) == 0;
    if (!big && !little) {
        std::memset(out, 0, sizeof *out);
        return MMS_E_BADARG;
    }
    if (big == hostIsBig()) {
        *outOrder = MMS_ORDER_HOST;
        return MMS_OK;
    }
    endianCnvOfExportTagInfo(out);
    // The returned header is now fully in host order, so its text says so too. The blob's original
    // order survives only in outOrder.
    std::memcpy(out->endian, hostTag(), 4);
    *outOrder = little ? MMS_ORDER_LITTLE : MMS_ORDER_BIG;
    return MMS_OK;
}

// Hands out pointers into the blob instead of copies, so they last only as long as the blob does.
// Each output may be null. Tags and data still have the order reported in outOrder and need
// endianCnvOfImportData before use.
uint32 CollectionTagInfo::readImportData(bool* outSame, uint8** outTags, uint32* outTagSize, uint8** outData,
                                         uint32* outDataSize, uint8* outOrder, void* blob, uint32 length) const {
    ExportBlobView view;
    const uint32 rc = checkExportBlob(blob, length, &view);
    if (rc != MMS_OK) {
        return rc;
    }
    if (view.order != MMS_ORDER_HOST) {
        // Writes no more than the blob's own header length; with a shorter header, a full-size
        // write would run into the tags behind it.
        const uint32 written = view.headerSize < kExportHeaderSize ? view.headerSize : kExportHeaderSize;
        std::memcpy(blob, &view.header, written);
    }
    uint8* bytes = static_cast<uint8*>(blob);
    if (outSame != nullptr) {
        *outSame = isSameUuid(view.header.uuid);
    }
    if (outTags != nullptr) {
        *outTags = bytes + view.headerSize;
    }
    if (outTagSize != nullptr) {
        *outTagSize = view.tagSize;
    }
    if (outData != nullptr) {
        *outData = bytes + view.headerSize + view.tagSize;
    }
    if (outDataSize != nullptr) {
        *outDataSize = view.dataSize;
    }
    if (outOrder != nullptr) {
        *outOrder = view.order;
    }
    return MMS_OK;
}

// Works on a read-only blob in two ways: a caller that asks for tags or order judges the fit
// itself, while one that asks only for data gets it if the blob matches this object. Outputs are
// cleared first, so they are defined after an error too. A null blob is valid and yields nothing.
uint32 CollectionTagInfo::readImportFilterData(uint8 const** outTags, uint32* outTagSize, uint8 const** outData,
                                               uint32* outDataSize, uint8* outOrder, void const* blob,
                                               uint32 length) const {
    if (outTags != nullptr) {
        *outTags = nullptr;
    }
    if (outTagSize != nullptr) {
        *outTagSize = 0;
    }
    if (outData != nullptr) {
        *outData = nullptr;
    }
    if (outDataSize != nullptr) {
        *outDataSize = 0;
    }
    if (outOrder != nullptr) {
        *outOrder = MMS_ORDER_HOST;
    }
    if (blob == nullptr) {
        return MMS_OK;
    }
    ExportBlobView view;
    const uint32 rc = checkExportBlob(blob, length, &view);
    if (rc != MMS_OK) {
        return rc;
    }
    if (outTags != nullptr || outTagSize != nullptr || outOrder != nullptr) {
        if (outTags != nullptr) {
            *outTags = view.tags;
        }
        if (outTagSize != nullptr) {
            *outTagSize = view.tagSize;
        }
        if (outOrder != nullptr) {
            *outOrder = view.order;
        }
    } else {
        if (view.header.uuid[0] == '\0') {
            return MMS_E_BADARG;
        }
        // With an id of its own the object demands the same id; without one, an equal tag size is
        // enough.
        const bool matches = m_uuid[0] != '\0' ? isSameUuid(view.header.uuid) : view.tagSize == m_tagSize;
        if (!matches) {
            return MMS_E_BADARG;
        }
    }
    if (outData != nullptr) {
        *outData = view.data;
    }
    if (outDataSize != nullptr) {
        *outDataSize = view.dataSize;
    }
    return MMS_OK;
}

// Copies a tag into a local structure, going by the tag's own length byte. A shorter tag leaves
// the remaining fields zero and a longer one is cut, but a tag reaching past length is refused.
// Swapping touches only the copy.
uint32 CollectionTagInfo::readCollTagInfo(T_COLLECTION_TAG* out, void const* tag, uint32 length, bool swap) {
    if (out == nullptr || tag == nullptr || length < 4) {
        return MMS_E_BADARG;
    }
    uint8 const* bytes = static_cast<uint8 const*>(tag);
    if (std::memcmp(bytes, "COL", 3) != 0) {
        return MMS_E_BADARG;
    }
    const uint32 copy = bytes[3] < kCollectionTagSize ? bytes[3] : kCollectionTagSize;
    if (copy > length) {
        return MMS_E_BADARG;
    }
    std::memset(out, 0, sizeof *out);
    std::memcpy(out, bytes, copy);
    if (swap) {
        endianCnvOfCollTagInfo(out);
    }
    return MMS_OK;
}

uint32 CollectionTagInfo::readPrmTagInfo(T_PARAMETER_TAG* out, void const* tag, uint32 length, bool swap) {
    if (out == nullptr || tag == nullptr || length < 3) {
        return MMS_E_BADARG;
    }
    uint8 const* bytes = static_cast<uint8 const*>(tag);
    if (bytes[0] != 'P' || bytes[1] != 'R') {
        return MMS_E_BADARG;
    }
    // Parameter tags keep their length in byte 2, because their mark has two letters, not three.
    const uint32 copy = bytes[2] < kParameterTagSize ? bytes[2] : kParameterTagSize;
    if (copy > length) {
        return MMS_E_BADARG;
    }
    std::memset(out, 0, sizeof *out);
    std::memcpy(out, bytes, copy);
    if (swap) {
        endianCnvOfPrmTagInfo(out);
    }
    return MMS_OK;
}

// Only the two sizes are numbers of more than one byte; the other fields are left alone. Applying
// it twice restores the original.
void CollectionTagInfo::endianCnvOfExportTagInfo(T_EXPORT_TAG* header) {
    header->tagSize = __builtin_bswap32(header->tagSize);
    header->dataSize = __builtin_bswap32(header->dataSize);
}

void CollectionTagInfo::endianCnvOfCollTagInfo(void* tag) {
    uint8* t = static_cast<uint8*>(tag);
    // Relies on the tag holding nothing but 32-bit numbers from kColPrmTags to its end.
    for (uint32 at = kColPrmTags; at < kCollectionTagSize; at += 4) {
        mmsSwap32At(t + at);
    }
}

void CollectionTagInfo::endianCnvOfPrmTagInfo(void* tag) {
    uint8* t = static_cast<uint8*>(tag);
    mmsSwap16At(t + kPrElementSize);
    mmsSwap16At(t + kPrCount);
}

// More lenient than readPrmTagInfo with swap set: it does not check the "PR" mark, and it cuts a
// tag that reaches past length instead of refusing it.
uint32 CollectionTagInfo::endianCnvOfPrmTag(T_PARAMETER_TAG* out, void const* tag, uint32 length) {
    if (out == nullptr || tag == nullptr || length < 3) {
        return MMS_E_BADARG;
    }
    uint32 copy = static_cast<uint8 const*>(tag)[2];
    if (copy > kParameterTagSize) {
        copy = kParameterTagSize;
    }
    if (copy > length) {
        copy = length;
    }
    std::memset(out, 0, sizeof *out);
    std::memcpy(out, tag, copy);
    endianCnvOfPrmTagInfo(out);
    return MMS_OK;
}

// True only when the named order is the opposite of the host's. MMS_ORDER_LITTLE on a
// little-endian host gives false, as does MMS_ORDER_HOST.
bool CollectionTagInfo::isEndianConvert(uint8 order) {
    return (order == MMS_ORDER_LITTLE && hostIsBig()) || (order == MMS_ORDER_BIG && !hostIsBig());
}

// Turns host-order tags and data into the requested order in place. The areas are checked before
// the first write, so an error leaves both unchanged. Afterwards the tags can no longer be walked
// by the functions here that expect host order.
uint32 CollectionTagInfo::endianCnvOfExportData(void* tags, uint32 tagSize, void* data, uint32 dataSize,
                                                uint8 order) {
    if (!isEndianConvert(order)) {
        return MMS_OK;
    }
    if (tags == nullptr || tagSize < kCollectionTagSize) {
        return MMS_E_MISSING;
    }
    if ((data == nullptr && dataSize != 0) || checkExportAreas(tags, tagSize, dataSize, false) != MMS_OK) {
        return MMS_E_BADARG;
    }
    // Data first, while the tags still read in host order.
    if (dataSize != 0) {
        convertCollectionData(static_cast<uint8 const*>(tags), 0, static_cast<uint8*>(data), 0);
    }
    convertTags(static_cast<uint8*>(tags), tagSize);
    return MMS_OK;
}

// The reverse of endianCnvOfExportData. The check is told that the tags are still in foreign
// order. Run it once per blob, since a second run with the same order would treat converted tags
// as foreign.
uint32 CollectionTagInfo::endianCnvOfImportData(void* tags, uint32 tagSize, void* data, uint32 dataSize,
                                                uint8 order) {
    if (!isEndianConvert(order)) {
        return MMS_OK;
    }
    if (tags == nullptr || tagSize < kCollectionTagSize) {
        return MMS_E_MISSING;
    }
    if ((data == nullptr && dataSize != 0) || checkExportAreas(tags, tagSize, dataSize, true) != MMS_OK) {
        return MMS_E_BADARG;
    }
    // Tags first, so the data walk reads them in host order.
    convertTags(static_cast<uint8*>(tags), tagSize);
    if (dataSize != 0) {
        convertCollectionData(static_cast<uint8 const*>(tags), 0, static_cast<uint8*>(data), 0);
    }
    return MMS_OK;
}

// Compares what lies below two collections, parameters and children alike, but not the collection
// tags themselves, so differing names, data offsets or channel counts do not matter. Both sides
// must be in the same byte order, with the local one in host order.
bool CollectionTagInfo::isChildTagMemcmp(void const* localTags, uint32 offset, void const* blobTag,
                                         uint32 blobTagSize) {
    uint32 localSize = 0;
    if (blobTag == nullptr || getCollectionTagSize(&localSize, localTags, offset) != MMS_OK ||
        localSize != blobTagSize || blobTagSize < kCollectionTagSize) {
        return false;
    }
    return std::memcmp(static_cast<uint8 const*>(localTags) + offset + kCollectionTagSize,
                       static_cast<uint8 const*>(blobTag) + kCollectionTagSize,
                       blobTagSize - kCollectionTagSize) == 0;
}

// Compares only the collection's own parameter tags, not its children. blobPrmTags points at the
// first parameter tag, not at a collection tag, and size must equal the local parameter size
// exactly.
bool CollectionTagInfo::isChildPrmTagMemcmp(void const* localTags, uint32 offset, void const* blobPrmTags,
                                            uint32 size) {
    uint8 const* tag = getCollectionTag(const_cast<void*>(localTags), offset);
    if (tag == nullptr || blobPrmTags == nullptr || mmsLoad32(tag + kColPrmTags, false) != size) {
        return false;
    }
    return std::memcmp(tag + kCollectionTagSize, blobPrmTags, size) == 0;
}

} // namespace MMS
