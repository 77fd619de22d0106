/*
 * Writes and reads network messages that carry one value, or the export image of a root, addressed
 * by a root name and up to five address positions. Each encoder appends its items at one running
 * position, stops at the first failure and reports the message size only through finish. The two
 * kinds of set message share their first seven items through writeHead and readHead, then add
 * their own payload. The tell message carries two digests of a root, which the receiver compares
 * with digests it computes itself through the same rootDigests. Decoded texts, images and filters
 * are pointers, so the received buffer must outlive their use.
 */
#include "comctrl_MmsSynchronizerProtocol.h"

#include "comctrl_ConsoleNetworkProtocol.h"
#include "comctrl_Defs.h"
#include "comctrl_PdbSynchronizerProtocol.h"
#include "devctrl_IFacade.h"
#include "hlib_md5.h"
#include "mms_ExportDataAnalyzer.h"

#include <cstring>
#include <memory>
#include <new>

namespace ComControl {
namespace MmsSynchronizerProtocol {

namespace {

// These counts are announced in the message header and match the items appended afterwards: the
// seven of writeHead plus the value make 8, plus image and filter make 9. Adding an item to an
// encoder means raising its count too.
constexpr unsigned char kItemsTellParameter = 4;
constexpr unsigned char kItemsSetParameter = 8;
constexpr unsigned char kItemsBlock = 9;
// Returned by rootDigests when the export succeeded but its tag header cannot be read. A failed
// export is treated differently: it gives zero digests and COMCTRL_OK.
constexpr uint32 kHeaderUnreadable = 0x8000000Cu;

const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

// The length includes the terminating zero, so "ab" goes out as three bytes. A null text goes out
// as an empty one, a single zero byte, which keeps the item count right.
uint32 addText(IWriteBuffer& view, unsigned* pos, const char* text) {
    const char* t = orEmpty(text);
    return cnpMakeAddPrmTypeAndData(view, pos, CNP_DATA_PRMTYPE_STRING, t, static_cast<unsigned>(std::strlen(t) + 1),
                                    nullptr);
}

uint32 addU8(IWriteBuffer& view, unsigned* pos, unsigned value) {
    const unsigned char v = static_cast<unsigned char>(value);
    return cnpMakeAddPrmTypeAndData(view, pos, CNP_DATA_PRMTYPE_UINT8, &v, 1, nullptr);
}

// *size is written only on success and may be null, so a caller that sees an error must not use
// it.
uint32 finish(IWriteBuffer& view, unsigned* pos, unsigned* size) {
    const uint32 r = cnpMakeFinish(view, pos);
    if (r == COMCTRL_OK && size != nullptr) *size = *pos;
    return r;
}

// The length is tested before cnpGetResetData, which is not told how many bytes arrived. The end
// it finds must then lie inside those bytes; this makes later checks against cursor->end hold for
// the buffer as well.
uint32 open(const unsigned char* data, unsigned len, cnpGetHndl* cursor) {
    if (data == nullptr) return COMCTRL_E_ARG;
    if (len < CNP_HEADER_SIZE) return COMCTRL_E_MALFORMED;
    const uint32 r = cnpGetResetData(data, cursor);
    if (r != COMCTRL_OK) return r;
    return cursor->end > len ? COMCTRL_E_MALFORMED : COMCTRL_OK;
}

// On failure *text keeps its former value, so callers look at the result before the pointer.
uint32 getText(const unsigned char* data, cnpGetHndl* cursor, const char** text) {
    const void* p = nullptr;
    unsigned count = 0;
    const uint32 r = cnpGetDataPtr(data, cursor, true, &p, &count);
    if (r == COMCTRL_OK) *text = static_cast<const char*>(p);
    return r;
}

// Any other character gives -1, the terminating zero included. That is what stops digestFromHex at
// the end of a text that is too short.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The 16 bytes the header's 32 hexadecimal characters encode; zeros for anything else.
void digestFromHex(const char* text, unsigned char out[kDigestSize]) {
    // Decoding goes into a local array first, so out ends up either complete or all zeros and
    // never half filled.
    unsigned char bytes[kDigestSize] = {};
    for (unsigned i = 0; i < 2 * kDigestSize; ++i) {
        const int v = hexValue(text[i]);
        if (v < 0) {
            std::memset(out, 0, kDigestSize);
            return;
        }
        // The even character of a pair fills the high four bits and the odd one the low four: '3'
        // gives 0x30, a following 'f' makes it 0x3F.
        bytes[i / 2] = static_cast<unsigned char>(bytes[i / 2] | (i % 2 == 0 ? v << 4 : v));
    }
    std::memcpy(out, bytes, kDigestSize);
}

// Items 1 to 7 of SetParameter and SetParameterBlock.
uint32 writeHead(IWriteBuffer& view, unsigned* pos, unsigned command, unsigned char items, const char* name,
                 const char* root, const char* addressText, const unsigned* fast, const unsigned* channels,
                 unsigned depth, unsigned factor) {
    // Depth 0 stands for the whole root and needs neither address nor channels. Any other depth
    // needs channels and one of the two address forms. The test comes before the first write, so a
    // refused call leaves the view untouched.
    if (depth > kMaxDepth || (depth > 0 && ((addressText == nullptr && fast == nullptr) || channels == nullptr)))
        return COMCTRL_E_ARG;
    const unsigned short d = static_cast<unsigned short>(depth);
    uint32 r = cnpMakeHeaderAndCommand(view, pos, command, items);
    // readHead reads this first item only to get past it and does not use its value.
    if (r == COMCTRL_OK) r = addU8(view, pos, 0);
    if (r == COMCTRL_OK) r = addText(view, pos, name);
    if (r == COMCTRL_OK) r = addText(view, pos, root);
    if (r == COMCTRL_OK) r = cnpMakeAddPrmTypeAndData(view, pos, CNP_DATA_PRMTYPE_UINT16, &d, 1, nullptr);
    if (r != COMCTRL_OK) return r;
    // The text form wins when both forms are given. The receiver tells them apart by the type byte
    // of this item, so it must stay the fifth item, right after the depth.
    if (addressText != nullptr) {
        r = addText(view, pos, addressText);
    } else {
        r = cnpMakeAddPrmTypeAndData(view, pos, CNP_DATA_PRMTYPE_UINT32, fast, depth, nullptr);
    }
    if (r == COMCTRL_OK) r = cnpMakeAddPrmTypeAndData(view, pos, CNP_DATA_PRMTYPE_UINT32, channels, depth, nullptr);
    if (r == COMCTRL_OK) r = cnpMakeAddPrmTypeAndData(view, pos, CNP_DATA_PRMTYPE_UINT32, &factor, 1, nullptr);
    return r;
}

// Fills out in the order of the items on the wire. After a failure the fields read before the
// failing item are already set, so out is usable only when the result is COMCTRL_OK.
uint32 readHead(const unsigned char* data, unsigned len, cnpGetHndl* cursor, Received& out) {
    uint32 r = open(data, len, cursor);
    unsigned char option = 0;
    if (r == COMCTRL_OK) r = cnpGetDataValue(data, cursor, CNP_DATA_PRMTYPE_UINT8, &option, 1);
    if (r == COMCTRL_OK) r = getText(data, cursor, &out.name);
    if (r == COMCTRL_OK) r = getText(data, cursor, &out.root);
    if (r == COMCTRL_OK) r = cnpGetDataValue(data, cursor, CNP_DATA_PRMTYPE_UINT32, &out.depth, 1);
    if (r != COMCTRL_OK) return r;
    if (out.depth > kMaxDepth) return COMCTRL_E_MALFORMED;
    // The type byte is looked at before the item is read, so the item's header has to lie inside
    // the message first.
    if (cursor->position + CNP_ITEM_HEADER_SIZE > cursor->end) return COMCTRL_E_MALFORMED;
    out.addressText = nullptr;
    if (data[cursor->position] == CNP_DATA_PRMTYPE_STRING) {
        r = getText(data, cursor, &out.addressText);
        if (r == COMCTRL_OK && out.addressText == nullptr) r = COMCTRL_E_MALFORMED;
    } else {
        // The element count follows the type byte as four bytes, highest first: 00 00 00 02 means
        // 2. It is compared with the depth because the read below is only given the capacity of
        // five, and a shorter array would leave positions at stale values.
        unsigned n = 0;
        if (cursor->position + CNP_ITEM_HEADER_SIZE <= cursor->end) {
            const unsigned char* p = data + cursor->position + 1;
            n = (unsigned(p[0]) << 24) | (unsigned(p[1]) << 16) | (unsigned(p[2]) << 8) | p[3];
        }
        if (n != out.depth) return COMCTRL_E_MALFORMED;
        r = cnpGetDataValue(data, cursor, CNP_DATA_PRMTYPE_UINT32, out.fast, kMaxDepth);
    }
    if (r != COMCTRL_OK) return r;
    const unsigned char* p = data + cursor->position + 1;
    // The bounds test must stay on the left of the ||, as it keeps the four count bytes from being
    // read beyond the message.
    if (cursor->position + CNP_ITEM_HEADER_SIZE > cursor->end ||
        ((unsigned(p[0]) << 24) | (unsigned(p[1]) << 16) | (unsigned(p[2]) << 8) | p[3]) != out.depth)
        return COMCTRL_E_MALFORMED;
    r = cnpGetDataValue(data, cursor, CNP_DATA_PRMTYPE_UINT32, out.channels, kMaxDepth);
    if (r == COMCTRL_OK) r = cnpGetDataValue(data, cursor, CNP_DATA_PRMTYPE_UINT32, &out.factor, 1);
    // Only the name is mandatory; a null root is handed on to the caller.
    if (r == COMCTRL_OK && out.name == nullptr) r = COMCTRL_E_MALFORMED;
    return r;
}

}  // namespace

// A root whose export is empty or fails keeps two zero digests and still returns COMCTRL_OK.
// Errors are left for a failed allocation and an unreadable header.
uint32 rootDigests(DeviceControl::IFacade& facade, const char* root, unsigned char structure[kDigestSize],
                   unsigned char data[kDigestSize]) {
    std::memset(structure, 0, kDigestSize);
    std::memset(data, 0, kDigestSize);
    uint32 size = 0;
    if (facade.getExportDataSizeFast(&size, root, nullptr, 0, 1) != 0 || size == 0) return COMCTRL_OK;
    std::unique_ptr<unsigned char[]> image(new (std::nothrow) unsigned char[size]);
    if (!image) return COMCTRL_E_NOMEM;
    uint32 written = 0;
    // A short export counts as a failed one: the rest of the image would be uninitialized bytes,
    // and the MD5 over them would differ from call to call.
    if (facade.exportDataFast(image.get(), &written, size, root, nullptr, nullptr, 0, 1, 0, 0, 0, nullptr) != 0 ||
        written != size)
        return COMCTRL_OK;
    MMS::T_EXPORT_TAG header{};
    uint8 conversion = 0;
    if (MMS::ExportDataAnalyzer::readExportTagHeader(&header, &conversion, image.get(), size) != 0)
        return kHeaderUnreadable;
    // The structure digest is not computed here but taken from the header's text. The data digest
    // covers the whole image, header included, so a changed header alters it as well.
    digestFromHex(header.uuid, structure);
    T_MD5_CTX ctx;
    hlib_MD5Init(&ctx);
    hlib_MD5Update(&ctx, image.get(), size);
    hlib_MD5Final(data, &ctx);
    return COMCTRL_OK;
}

uint32 Encode_AssociationTellParameter(IWriteBuffer& view, DeviceControl::IFacade& facade, const char* root,
                                       unsigned* size) {
    unsigned char structure[kDigestSize];
    unsigned char digest[kDigestSize];
    // The digests come first, so a failure here returns before anything is written to the view.
    uint32 r = rootDigests(facade, root, structure, digest);
    if (r != COMCTRL_OK) return r;
    unsigned pos = 0;
    r = cnpMakeHeaderAndCommand(view, &pos, PdbSynchronizerProtocol::CMD_ASSOCIATION_TELL_PARAMETER,
                                kItemsTellParameter);
    if (r == COMCTRL_OK) r = addU8(view, &pos, PdbSynchronizerProtocol::CNP_SUBCMD_TELLSTRUCTURE_ASSOCIATION);
    if (r == COMCTRL_OK) r = addText(view, &pos, root);
    if (r == COMCTRL_OK) r = cnpMakeAddPrmTypeAndData(view, &pos, CNP_DATA_PRMTYPE_UINT8, structure, kDigestSize, nullptr);
    if (r == COMCTRL_OK) r = cnpMakeAddPrmTypeAndData(view, &pos, CNP_DATA_PRMTYPE_UINT8, digest, kDigestSize, nullptr);
    return r == COMCTRL_OK ? finish(view, &pos, size) : r;
}

// Reads all items first, then looks the root up among the facade's roots, and only for a known one
// pays for a local export. An absent or unknown root is no error: the result is COMCTRL_OK with
// both flags false.
uint32 Decode_AssociationTellParameter(const unsigned char* data, unsigned len, DeviceControl::IFacade& facade,
                                       const char** root, bool* structureMatched, bool* dataMatched) {
    if (root == nullptr || structureMatched == nullptr || dataMatched == nullptr) return COMCTRL_E_ARG;
    *structureMatched = false;
    *dataMatched = false;
    cnpGetHndl cursor{};
    uint32 r = open(data, len, &cursor);
    unsigned char sub = 0;
    if (r == COMCTRL_OK) r = cnpGetDataValue(data, &cursor, CNP_DATA_PRMTYPE_UINT8, &sub, 1);
    if (r == COMCTRL_OK) r = getText(data, &cursor, root);
    unsigned char structure[kDigestSize] = {};
    unsigned char received[kDigestSize] = {};
    if (r == COMCTRL_OK) r = cnpGetDataValue(data, &cursor, CNP_DATA_PRMTYPE_UINT8, structure, kDigestSize);
    if (r == COMCTRL_OK) r = cnpGetDataValue(data, &cursor, CNP_DATA_PRMTYPE_UINT8, received, kDigestSize);
    if (r != COMCTRL_OK) return r;
    // Reverses what addText does on the sending side, where a null root becomes an empty text.
    if (*root != nullptr && **root == '\0') *root = nullptr;
    if (*root == nullptr) return COMCTRL_OK;
    uint32 count = 0;
    bool present = false;
    char id[64] = {};
    if (facade.getRootNum(&count) == 0) {
        // At most 24 characters are compared, so names that differ only after the 24th count as
        // the same root. The search ends at the first hit.
        for (uint32 i = 0; i < count && !present; ++i)
            present = facade.getRootIdentifier(id, i) == 0 && std::strncmp(id, *root, 24) == 0;
    }
    if (!present) return COMCTRL_OK;
    unsigned char localStructure[kDigestSize];
    unsigned char localData[kDigestSize];
    r = rootDigests(facade, *root, localStructure, localData);
    if (r != COMCTRL_OK) return r;
    *structureMatched = std::memcmp(structure, localStructure, kDigestSize) == 0;
    *dataMatched = std::memcmp(received, localData, kDigestSize) == 0;
    return COMCTRL_OK;
}

uint32 Encode_SetParameter(IWriteBuffer& view, const HVariant& value, unsigned factor, const char* name,
                           const char* root, const char* addressText, const unsigned* fastAddress,
                           const unsigned* channels, unsigned depth, unsigned* size) {
    if (name == nullptr) return COMCTRL_E_ARG;
    // Both must live outside the switch, because bytes points at one of them until the value item
    // is written below.
    int32 s = 0;
    uint32 u = 0;
    unsigned char type = 0;
    const void* bytes = nullptr;
    unsigned count = 1;
    switch (value.getType()) {
        case HVariant::SINT:
            s = value.toInt32();
            type = CNP_DATA_PRMTYPE_INT32;
            bytes = &s;
            break;
        case HVariant::UINT:
            u = value.toUInt32();
            type = CNP_DATA_PRMTYPE_UINT32;
            bytes = &u;
            break;
        case HVariant::STR:
            type = CNP_DATA_PRMTYPE_STRING;
            bytes = value.toString();
            count = value.getStringLength(nullptr, true);
            break;
        default:
            return COMCTRL_E_FAIL;
    }
    unsigned pos = 0;
    uint32 r = writeHead(view, &pos, PdbSynchronizerProtocol::CMD_SET_PARAMETER, kItemsSetParameter, name, root,
                         addressText, fastAddress, channels, depth, factor);
    if (r == COMCTRL_OK) r = cnpMakeAddPrmTypeAndData(view, &pos, type, bytes, count, nullptr);
    return r == COMCTRL_OK ? finish(view, &pos, size) : r;
}

uint32 Encode_AssociationSetParameter(IWriteBuffer& view, DeviceControl::IFacade* facade, const void* filter,
                                      unsigned filterSize, unsigned factor, const char* name, const char* root,
                                      unsigned* size) {
    // No address, no channels and depth 0 select the whole root, the one case in which writeHead
    // accepts null for all three.
    return Encode_SetParameterBlock(view, facade, filter, filterSize, factor, name, root, nullptr, nullptr, nullptr,
                                    0, size, false);
}

// Asks for the image size, writes the head, checks the room and only then exports, so an image
// that cannot fit is never produced. The last parameter has no effect.
uint32 Encode_SetParameterBlock(IWriteBuffer& view, DeviceControl::IFacade* facade, const void* filter,
                                unsigned filterSize, unsigned factor, const char* name, const char* root,
                                const char* addressText, const unsigned* fastAddress, const unsigned* channels,
                                unsigned depth, unsigned* size, bool) {
    if (facade == nullptr || name == nullptr) return COMCTRL_E_ARG;
    uint32 n = 0;
    // The size query and the export below must use the same address form, since n is both the
    // capacity and the exact length expected of the export.
    const uint32 sized = addressText != nullptr
                             ? facade->getExportDataSize(&n, root, addressText, static_cast<uint32>(std::strlen(addressText)), 1)
                             : facade->getExportDataSizeFast(&n, root, fastAddress, depth, 1);
    if (sized != 0) return COMCTRL_E_FAIL;
    unsigned pos = 0;
    uint32 r = writeHead(view, &pos, PdbSynchronizerProtocol::CMD_SET_PARAMETER_BLOCK, kItemsBlock, name, root,
                         addressText, fastAddress, channels, depth, factor);
    if (r != COMCTRL_OK) return r;
    // The sum is made in 64 bits because it could wrap in 32: a position of 100 plus an n of
    // 0xFFFFFFF0 would come out as 84 and seem to fit.
    if (uint64(view.size()) < uint64(pos) + CNP_ITEM_HEADER_SIZE + n) return COMCTRL_E_NOSPACE;
    // An empty image still gets one byte of storage; its export is skipped, and written stays 0,
    // equal to n.
    std::unique_ptr<unsigned char[]> image(new (std::nothrow) unsigned char[n > 0 ? n : 1]);
    if (!image) return COMCTRL_E_NOMEM;
    uint32 written = 0;
    const uint32 exported =
        n == 0 ? 0
        : addressText != nullptr
            ? facade->exportData(image.get(), &written, n, root, addressText,
                                 static_cast<uint32>(std::strlen(addressText)), channels, depth, 1, 0, 0, 0, nullptr)
            : facade->exportDataFast(image.get(), &written, n, root, fastAddress, channels, depth, 1, 0, 0, 0,
                                     nullptr);
    // A message must never announce an image it does not carry.
    if (exported != 0 || written != n) return COMCTRL_E_FAIL;
    r = cnpMakeAddPrmTypeAndData(view, &pos, CNP_DATA_PRMTYPE_UINT8, image.get(), n, nullptr);
    // Without a filter an item of length 0 is written, whatever filterSize says, so the message
    // keeps its nine items.
    const unsigned fn = filter != nullptr ? filterSize : 0;
    if (r == COMCTRL_OK) r = cnpMakeAddPrmTypeAndData(view, &pos, CNP_DATA_PRMTYPE_UINT8, filter, fn, nullptr);
    return r == COMCTRL_OK ? finish(view, &pos, size) : r;
}

uint32 Decode_SetParameter(const unsigned char* data, unsigned len, Received& out) {
    cnpGetHndl cursor{};
    uint32 r = readHead(data, len, &cursor, out);
    if (r == COMCTRL_OK) r = cnpGetDataValueForSetPrm(data, &cursor, &out.value);
    // Every failure, even a null data pointer, reaches the caller as a malformed message.
    return r == COMCTRL_OK ? COMCTRL_OK : COMCTRL_E_MALFORMED;
}

uint32 Decode_SetParameterBlock(const unsigned char* data, unsigned len, Received& out) {
    cnpGetHndl cursor{};
    uint32 r = readHead(data, len, &cursor, out);
    // The image and the filter are not copied; out only receives their addresses and sizes.
    if (r == COMCTRL_OK) r = cnpGetDataPtr(data, &cursor, false, &out.image, &out.imageSize);
    if (r == COMCTRL_OK) r = cnpGetDataPtr(data, &cursor, false, &out.filter, &out.filterSize);
    return r == COMCTRL_OK ? COMCTRL_OK : COMCTRL_E_MALFORMED;
}

// One root that cannot be sized makes the whole result 0, because a maximum over the others could
// be too small for it.
unsigned getMaxBufferSize(DeviceControl::IFacade& facade) {
    uint32 count = 0;
    if (facade.getRootNum(&count) != 0) return 0;
    uint64 largest = 0;
    for (uint32 i = 0; i < count; ++i) {
        char id[64] = {};
        uint32 size = 0;
        if (facade.getRootIdentifier(id, i) != 0 || facade.getExportDataSizeFast(&size, id, nullptr, 0, 1) != 0)
            return 0;
        if (size > largest) largest = size;
    }
    // With a largest export of 1000 bytes the result is 2255. The 64-bit sum keeps large roots
    // from wrapping: 0x80000000 doubled no longer fits 32 bits and gives 0.
    const uint64 total = 2 * largest + kBufferOverhead;
    return total > 0xFFFFFFFFu ? 0 : static_cast<unsigned>(total);
}

}  // namespace MmsSynchronizerProtocol
}  // namespace ComControl
