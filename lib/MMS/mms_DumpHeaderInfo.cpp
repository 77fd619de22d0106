/*
 * Fills, converts and reads the two fixed headers of a field dump, and walks the root records to
 * find one by name. A writer prepares a header, fills its fields in host order and calls
 * adjustEndian last, because that swaps the number already stored. A reader gets the numbers back
 * in host order. searchRootHeader relies on readFieldHeader for the byte order and on
 * checkDumpRecord for each step of its walk.
 */
#include "mms_DumpHeaderInfo.h"

#include "mms_CollectionTagInfo.h"
#include "mms_CommonFunction.h"
#include "mms_ExportBlobChecker.h"
#include "mms_Function.h"
#include "mms_Result.h"

#include <cstring>

namespace MMS {

uint32 DumpHeaderInfo::prepareFieldHeader(T_DUMP_FIELD_HEADER* header) {
    if (header == nullptr) {
        return MMS_E_BADARG;
    }
    std::memset(header, 0, sizeof *header);
    // Three characters without a terminator: the next byte is the size field.
    std::memcpy(header->magic, "MDF", 3);
    header->size = kDumpFieldHeaderSize;
    return MMS_OK;
}

uint32 DumpHeaderInfo::prepareRootHeader(T_DUMP_ROOT_HEADER* header) {
    if (header == nullptr) {
        return MMS_E_BADARG;
    }
    std::memset(header, 0, sizeof *header);
    std::memcpy(header->magic, "MDR", 3);
    header->size = kDumpRootHeaderSize;
    return MMS_OK;
}

uint32 DumpHeaderInfo::setProductInfo(T_DUMP_FIELD_HEADER* header, char const* name, char const* version) {
    if (header == nullptr) {
        return MMS_E_BADARG;
    }
    mmsSetTextField(header->productName, sizeof header->productName, name);
    mmsSetTextField(header->productVersion, sizeof header->productVersion, version);
    return MMS_OK;
}

uint32 DumpHeaderInfo::adjustEndian(T_DUMP_FIELD_HEADER* header, uint8 order) {
    if (header == nullptr || order > MMS_ORDER_BIG) {
        return MMS_E_BADARG;
    }
    // A little-endian host asked for order 2 turns a rootCount of 3 from 03 00 00 00 into 00 00 00
    // 03.
    if (CollectionTagInfo::isEndianConvert(order)) {
        swapEndian(header);
    }
    const bool big = order == MMS_ORDER_BIG || (order == MMS_ORDER_HOST && CommonFunction::isBigEndian());
    // Written even after swapEndian, which flips a tag that is already there but leaves a freshly
    // zeroed one alone.
    std::memcpy(header->endian, big ? STR_ENDIAN_BIG : STR_ENDIAN_LITTLE, 4);
    return MMS_OK;
}

uint32 DumpHeaderInfo::adjustEndian(T_DUMP_ROOT_HEADER* header, uint8 order) {
    if (header == nullptr || order > MMS_ORDER_BIG) {
        return MMS_E_BADARG;
    }
    if (CollectionTagInfo::isEndianConvert(order)) {
        swapEndian(header);
    }
    return MMS_OK;
}

uint32 DumpHeaderInfo::readFieldHeader(T_DUMP_FIELD_HEADER* out, uint8* outOrder, void const* data, uint32 length) {
    if (out == nullptr || outOrder == nullptr || data == nullptr || length < 8) {
        return MMS_E_BADARG;
    }
    uint8 const* bytes = static_cast<uint8 const*>(data);
    const bool big = std::memcmp(bytes + 4, STR_ENDIAN_BIG, 4) == 0;
    const bool little = std::memcmp(bytes + 4, STR_ENDIAN_LITTLE, 4) == 0;
    if (std::memcmp(bytes, "MDF", 3) != 0 || (!big && !little) || bytes[3] > length) {
        return MMS_E_BADARG;
    }
    std::memset(out, 0, sizeof *out);
    // A size byte of 44 leaves rootCount zero; one of 60 copies 48 bytes and drops the rest.
    std::memcpy(out, bytes, bytes[3] < kDumpFieldHeaderSize ? bytes[3] : kDumpFieldHeaderSize);
    // The two agree when the data is already in host order, for example "LIT" on a little-endian
    // host, where both are false.
    if (big == CommonFunction::isBigEndian()) {
        *outOrder = MMS_ORDER_HOST;
        return MMS_OK;
    }
    // Flips the copied tag along with rootCount, so out describes itself as host order.
    swapEndian(out);
    *outOrder = little ? MMS_ORDER_LITTLE : MMS_ORDER_BIG;
    return MMS_OK;
}

uint32 DumpHeaderInfo::readRootHeader(T_DUMP_ROOT_HEADER* out, void const* data, uint32 length, uint8 order) {
    if (out == nullptr || data == nullptr || length < 4) {
        return MMS_E_BADARG;
    }
    uint8 const* bytes = static_cast<uint8 const*>(data);
    // With a size byte of 32 but a length of 10, 10 bytes are copied and blobSize stays zero.
    uint32 copy = bytes[3] < kDumpRootHeaderSize ? bytes[3] : kDumpRootHeaderSize;
    if (copy > length) {
        copy = length;
    }
    std::memset(out, 0, sizeof *out);
    std::memcpy(out, bytes, copy);
    if (CollectionTagInfo::isEndianConvert(order)) {
        swapEndian(out);
    }
    return MMS_OK;
}

uint32 DumpHeaderInfo::searchRootHeader(uint8 const** outRecord, T_DUMP_ROOT_HEADER* outHeader, void const* dump,
                                        uint32 length, uint32 rootCount, char const* name, uint8 order) {
    if (outRecord == nullptr || outHeader == nullptr || dump == nullptr || name == nullptr) {
        return MMS_E_BADARG;
    }
    uint8 const* bytes = static_cast<uint8 const*>(dump);
    uint32 position = 0;
    // Host order stands in until a field header supplies another one, so a dump without that
    // header is read in host order.
    uint8 dumpOrder = order < MMS_ORDER_FROM_DUMP ? order : MMS_ORDER_HOST;
    if (length >= 3 && std::memcmp(bytes, "MDF", 3) == 0) {
        T_DUMP_FIELD_HEADER field;
        uint8 fieldOrder = MMS_ORDER_HOST;
        const uint32 rc = readFieldHeader(&field, &fieldOrder, dump, length);
        if (rc != MMS_OK) {
            return rc;
        }
        if (order >= MMS_ORDER_FROM_DUMP) {
            dumpOrder = fieldOrder;
        }
        // Steps by the stored size byte, not by 48, so a longer field header is skipped whole.
        position = bytes[3];
    }
    const bool swapped = CollectionTagInfo::isEndianConvert(dumpOrder);
    for (uint32 passed = 0; rootCount == 0 || passed < rootCount; ++passed) {
        T_DUMP_ROOT_HEADER header;
        uint32 next = 0;
        // Every record moves on by at least its 32-byte header, so the walk ends.
        if (checkDumpRecord(dump, length, position, swapped, &header, nullptr, nullptr, &next) != MMS_OK) {
            return MMS_E_NOMORE;
        }
        // Bounded by the field's 24 bytes, as a name may fill them without a terminator.
        if (mmsStrncmp(name, header.name, sizeof header.name) == 0) {
            *outRecord = bytes + position;
            *outHeader = header;
            return MMS_OK;
        }
        position = next;
    }
    return MMS_OK;
}

void DumpHeaderInfo::swapEndian(T_DUMP_FIELD_HEADER* header) {
    header->rootCount = __builtin_bswap32(header->rootCount);
    if (std::memcmp(header->endian, STR_ENDIAN_BIG, 4) == 0) {
        std::memcpy(header->endian, STR_ENDIAN_LITTLE, 4);
    } else if (std::memcmp(header->endian, STR_ENDIAN_LITTLE, 4) == 0) {
        std::memcpy(header->endian, STR_ENDIAN_BIG, 4);
    }
}

void DumpHeaderInfo::swapEndian(T_DUMP_ROOT_HEADER* header) {
    header->blobSize = __builtin_bswap32(header->blobSize);
}

} // namespace MMS
