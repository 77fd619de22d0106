/*
 * Builds and reads the messages that keep two parameter databases equal: the association
 * handshake, the whole-database block, single values, value arrays and the flip command. A message
 * is a header that announces a command and an item count, followed by typed, counted items.
 * Encoders append the items at a running position and report the size once the message is
 * finished; decoders open a cursor and take the items in the same order, so each encoder and its
 * decoder must change together. Single values and blocks share one writer, and the messages that
 * carry positions share one layout for their first six items. No state is kept between calls.
 */
#include "comctrl_PdbSynchronizerProtocol.h"

#include "comctrl_Defs.h"
#include "comctrl_Utility.h"
#include "hlib_md5.h"
#include "pdb_Attributes.h"

#include <cstring>
#include <memory>
#include <new>

namespace ComControl {
namespace PdbSynchronizerProtocol {

namespace {

// These counts go into the header before the items are written, so each must equal the number of
// items its encoder adds. A single value has 8: option, name, peer name, position count, address,
// coordinates, factor and value. A block replaces the value by image and extra bytes, which gives
// 9, and two id lists make it 11.
constexpr unsigned char kItemsBeginRequest = 2;
constexpr unsigned char kItemsTellParameter = 4;
constexpr unsigned char kItemsSetParameter = 8;
constexpr unsigned char kItemsBlock = 9;
constexpr unsigned char kItemsBlockWithLists = 11;
constexpr unsigned char kItemsArray = 9;
constexpr unsigned char kItemsFlip = 3;
constexpr unsigned char kImportAttributes = PDB::ImportAttr::WRITE_PATH | PDB::ImportAttr::NON_RECALLABLE;

const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

// Counts the terminating zero, so an empty text has count 1. That leaves count 0 free to mean that
// no text was given, which getText turns back into null.
unsigned textCount(const char* text) { return static_cast<unsigned>(std::strlen(text) + 1); }

// A text item; null is written as count 0 when absentAsNothing, else as the empty text.
uint32 addText(IWriteBuffer& view, unsigned* pos, const char* text, bool absentAsNothing) {
    // With count 0 the literal only supplies a pointer that is not null; none of its characters
    // belong to the item.
    if (text == nullptr && absentAsNothing) return cnpMakeAddPrmTypeAndData(view, pos, CNP_DATA_PRMTYPE_STRING, "", 0, nullptr);
    const char* t = orEmpty(text);
    return cnpMakeAddPrmTypeAndData(view, pos, CNP_DATA_PRMTYPE_STRING, t, textCount(t), nullptr);
}

// Keeps the low 16 bits of the value. It carries the option and the position count, which readHead
// fetches through getU32 into 32-bit variables.
uint32 addU16(IWriteBuffer& view, unsigned* pos, unsigned value) {
    const unsigned short v = static_cast<unsigned short>(value);
    return cnpMakeAddPrmTypeAndData(view, pos, CNP_DATA_PRMTYPE_UINT16, &v, 1, nullptr);
}

uint32 addU8(IWriteBuffer& view, unsigned* pos, unsigned value) {
    const unsigned char v = static_cast<unsigned char>(value);
    return cnpMakeAddPrmTypeAndData(view, pos, CNP_DATA_PRMTYPE_UINT8, &v, 1, nullptr);
}

// The size is handed out after the message could be closed, so a failed encode leaves the caller's
// size as it was. The position counts from the start of the message and therefore is the total
// length.
uint32 finish(IWriteBuffer& view, unsigned* pos, unsigned* size) {
    const uint32 r = cnpMakeFinish(view, pos);
    if (r == COMCTRL_OK && size != nullptr) *size = *pos;
    return r;
}

uint32 simple(IWriteBuffer& view, unsigned* size, unsigned command) {
    unsigned pos = 0;
    const uint32 r = cnpMakeSimpleCommand(view, &pos, command);
    if (r == COMCTRL_OK && size != nullptr) *size = pos;
    return r;
}

// A cursor over a received message whose whole length lies within len.
uint32 open(const unsigned char* data, unsigned len, cnpGetHndl* cursor) {
    // The order matters: the length must cover a full header before cnpGetResetData may look at
    // it. Afterwards the end stated by the message is held against the bytes received. A buffer
    // longer than the message is accepted, and what follows the end is not part of the cursor's
    // range.
    if (data == nullptr) return COMCTRL_E_ARG;
    if (len < CNP_HEADER_SIZE) return COMCTRL_E_MALFORMED;
    const uint32 r = cnpGetResetData(data, cursor);
    if (r != COMCTRL_OK) return r;
    return cursor->end > len ? COMCTRL_E_MALFORMED : COMCTRL_OK;
}

// The type and count of the next item, when its head lies within the message.
bool peek(const unsigned char* data, const cnpGetHndl& cursor, unsigned char* type, unsigned* count) {
    // The sum is taken in 64 bits so that a position near the 32-bit limit cannot wrap and pass
    // the test. Only the five head bytes are covered here, not the item's content, and the cursor
    // stays where it is, so the item can still be fetched afterwards.
    if (cursor.index >= cursor.count || uint64(cursor.position) + CNP_ITEM_HEADER_SIZE > cursor.end) return false;
    const unsigned char* p = data + cursor.position;
    *type = p[0];
    *count = Utility::toUint(p + 1, 4);
    return true;
}

// A text item: null for count 0.
uint32 getText(const unsigned char* data, cnpGetHndl* cursor, const char** text) {
    const void* p = nullptr;
    unsigned count = 0;
    // No copy is made on this side, and the decoders pass the pointer on as it is. Callers must
    // not free the text and should use it while the received message is still in place.
    const uint32 r = cnpGetDataPtr(data, cursor, true, &p, &count);
    if (r == COMCTRL_OK) *text = static_cast<const char*>(p);
    return r;
}

uint32 getU32(const unsigned char* data, cnpGetHndl* cursor, unsigned* out) {
    return cnpGetDataValue(data, cursor, CNP_DATA_PRMTYPE_UINT32, out, 1);
}

// Up to capacity 32-bit numbers; count gets how many came.
uint32 getNumbers(const unsigned char* data, cnpGetHndl* cursor, unsigned* out, unsigned capacity, unsigned* count) {
    unsigned char type = 0;
    unsigned n = 0;
    // The count is read before the item is fetched, because the caller needs to know how many
    // numbers came and the fetch is given only the capacity. It is reported after the fetch has
    // succeeded.
    if (!peek(data, *cursor, &type, &n)) return COMCTRL_E_MALFORMED;
    if (out == nullptr && n > 0) return COMCTRL_E_MALFORMED;
    unsigned scratch = 0;
    // With no output array an empty item is still fetched, so the cursor moves past it; the
    // scratch variable gives the call a valid place to point at.
    const uint32 r = cnpGetDataValue(data, cursor, CNP_DATA_PRMTYPE_UINT32, out != nullptr ? out : &scratch, capacity);
    if (r == COMCTRL_OK) *count = n;
    return r;
}

// Items 1 to 6 of the position-bearing messages.
struct Head {
    // The lowest bit says that a block is followed by the two id lists; the encoders here set no
    // other bit.
    unsigned option = 0;
    const char* name = nullptr;
    const char* peerName = nullptr;
    // The count as announced by the sender. The decoders report idCount, the number of ids that
    // really arrived, instead of this one.
    unsigned positionCount = 0;
    const char* addressText = nullptr;
    // Stays 0 when the address came as text. A decoder then returns n as 0 together with an
    // address text, and the caller has to test the text to tell this from a message without
    // positions.
    unsigned idCount = 0;
    unsigned xyCount = 0;
};

// Leaves the cursor on item 7, where the message kinds begin to differ. The same capacity limits
// both ids and xy, because the writers send one 32-bit coordinate number for each id: three
// positions give three ids and three coordinate numbers.
uint32 readHead(const unsigned char* data, cnpGetHndl* cursor, unsigned* ids, unsigned* xy, unsigned capacity,
                Head& head) {
    uint32 r = getU32(data, cursor, &head.option);
    if (r == COMCTRL_OK) r = getText(data, cursor, &head.name);
    if (r == COMCTRL_OK) r = getText(data, cursor, &head.peerName);
    if (r == COMCTRL_OK) r = getU32(data, cursor, &head.positionCount);
    if (r != COMCTRL_OK) return r;
    unsigned char type = 0;
    unsigned count = 0;
    if (!peek(data, *cursor, &type, &count)) return COMCTRL_E_MALFORMED;
    // Item 5 has two forms, one address text or a list of numeric ids. Its own type tells them
    // apart; no option bit is involved.
    if (type == CNP_DATA_PRMTYPE_STRING) {
        r = getText(data, cursor, &head.addressText);
    } else {
        r = getNumbers(data, cursor, ids, capacity, &head.idCount);
    }
    if (r == COMCTRL_OK) r = getNumbers(data, cursor, xy, capacity, &head.xyCount);
    return r;
}

// Writes the header and items 1 to 5; the coordinates, item 6, are left to the caller. The caller
// must add exactly items minus 5 more: for a plain block 9 - 5 = 4, namely coordinates, factor,
// image and extra bytes.
uint32 writeHead(IWriteBuffer& view, unsigned* pos, unsigned command, unsigned char items, unsigned option,
                 const char* name, const char* peerName, unsigned n, const char* addressText, const unsigned* ids) {
    uint32 r = cnpMakeHeaderAndCommand(view, pos, command, items);
    if (r == COMCTRL_OK) r = addU16(view, pos, option);
    if (r == COMCTRL_OK) r = addText(view, pos, name, false);
    if (r == COMCTRL_OK) r = addText(view, pos, peerName, true);
    if (r == COMCTRL_OK) r = addU16(view, pos, n);
    if (r != COMCTRL_OK) return r;
    // When both forms of the address are given, the text wins and the ids are not sent. With n = 0
    // and no text, an empty number item still takes the place, so the item count holds.
    if (addressText != nullptr) return addText(view, pos, addressText, false);
    return cnpMakeAddPrmTypeAndData(view, pos, CNP_DATA_PRMTYPE_UINT32, ids, n, nullptr);
}

// Id lists travel as plain bytes, so their byte order is fixed here and in loadLE32: 0x01020304
// becomes 04 03 02 01. Item counts are written the other way round, highest byte first, so the two
// must not be mixed.
void putLE32(unsigned char* p, unsigned v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

unsigned loadLE32(const unsigned char* p) {
    return unsigned(p[0]) | (unsigned(p[1]) << 8) | (unsigned(p[2]) << 16) | (unsigned(p[3]) << 24);
}

// An item of type 0x11 whose bytes are copied as given.
uint32 addRawItem(IWriteBuffer& view, unsigned* pos, unsigned char type, const void* bytes, unsigned count,
                  uint64 byteCount) {
    // The room for head and content is tested before the first write, which is why the results of
    // the writes can be ignored. The 64-bit sum keeps a huge byte count from wrapping into a small
    // one. On refusal neither the view nor the position has changed.
    if (uint64(view.size()) < uint64(*pos) + CNP_ITEM_HEADER_SIZE + byteCount) return COMCTRL_E_NOSPACE;
    unsigned char head[CNP_ITEM_HEADER_SIZE] = {type, static_cast<unsigned char>(count >> 24),
                                                 static_cast<unsigned char>(count >> 16),
                                                 static_cast<unsigned char>(count >> 8), static_cast<unsigned char>(count)};
    (void)view.write(*pos, head, CNP_ITEM_HEADER_SIZE, nullptr);
    // The content gets no conversion, so array values leave in the byte order the caller holds
    // them in. Count and byte count are separate because an array counts elements: 10 values of 4
    // bytes have count 10 and 40 bytes.
    if (byteCount > 0) (void)view.write(*pos + CNP_ITEM_HEADER_SIZE, bytes, static_cast<unsigned>(byteCount), nullptr);
    *pos += CNP_ITEM_HEADER_SIZE + static_cast<unsigned>(byteCount);
    return COMCTRL_OK;
}

// The item counts bytes, not ids: three ids give count 12, and the block decoder divides by 4
// again. List order is kept, because the sender and receiver lists are matched by position.
uint32 addIdList(IWriteBuffer& view, unsigned* pos, const std::list<PDB::UniqId>& ids) {
    std::vector<unsigned char> bytes(ids.size() * 4);
    size_t i = 0;
    for (const PDB::UniqId& id : ids) putLE32(&bytes[4 * i++], id.value());
    return addRawItem(view, pos, CNP_DATA_PRMTYPE_UINT8, bytes.data(), static_cast<unsigned>(bytes.size()),
                      bytes.size());
}

// The image item: written straight into the view when it offers the room in one piece.
uint32 addImage(IWriteBuffer& view, unsigned* pos, const PDB::IParameterDB& db, const std::list<PDB::UniqId>& ids) {
    // The size is asked first because the head must announce it and the room must be known before
    // anything is exported. The same id list has to go to the size query and the export, or the
    // two would not describe the same image.
    const unsigned n = db.exportBinarySize(ids);
    if (uint64(view.size()) < uint64(*pos) + CNP_ITEM_HEADER_SIZE + n) return COMCTRL_E_NOSPACE;
    // The area begins behind the place kept for the item head. If the view cannot offer it in one
    // piece, the image goes through a temporary buffer instead, at the cost of a second copy.
    unsigned char* direct = n > 0 ? view.exportableArea(*pos + CNP_ITEM_HEADER_SIZE, n) : nullptr;
    std::unique_ptr<unsigned char[]> temporary;
    unsigned char* target = direct;
    if (target == nullptr && n > 0) {
        temporary.reset(new (std::nothrow) unsigned char[n]);
        // Nothing is finished: a message must never announce an image it does not carry.
        if (!temporary) return COMCTRL_E_NOMEM;
        target = temporary.get();
    }
    // The head is written after the export has succeeded and the position moves last, so a failed
    // export leaves no item counted in the message.
    if (n > 0 && HLIB_FAILED(db.exportBinary(target, n, 0, ids))) return COMCTRL_E_NOTREADY;
    unsigned char head[CNP_ITEM_HEADER_SIZE] = {CNP_DATA_PRMTYPE_UINT8, static_cast<unsigned char>(n >> 24),
                                                 static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 8),
                                                 static_cast<unsigned char>(n)};
    (void)view.write(*pos, head, CNP_ITEM_HEADER_SIZE, nullptr);
    if (temporary) (void)view.write(*pos + CNP_ITEM_HEADER_SIZE, temporary.get(), n, nullptr);
    *pos += CNP_ITEM_HEADER_SIZE + n;
    return COMCTRL_OK;
}

// The shared parameter-command writer.
uint32 writeParameterCommand(IWriteBuffer& view, const T_DATA& d, const TargetList* lists, unsigned factor,
                             const char* name, const char* peerName, const char* addressText, const unsigned* ids,
                             const unsigned* xy, unsigned n, unsigned* size, const PdbDirectory& dbs) {
    const bool block = d.command == CMD_SET_PARAMETER_BLOCK;
    // A name is required here, while a null peer name is allowed and goes out as count 0. The
    // address and coordinates may be null only when n is 0, which is how a block is sent.
    if ((d.command != CMD_SET_PARAMETER && !block) || name == nullptr) return COMCTRL_E_ARG;
    if (n > 0 && ((addressText == nullptr && ids == nullptr) || xy == nullptr)) return COMCTRL_E_ARG;
    if (!block && d.value == nullptr) return COMCTRL_E_ARG;
    if (block && lists == nullptr) return COMCTRL_E_ARG;
    // Lists change three things together: option bit 0 is set, the item count becomes 11, and the
    // image comes from a copy whose components carry the receiver's ids. All three follow this one
    // flag so that they cannot disagree.
    const bool withLists = block && needToSendTargetList(*lists);
    const unsigned char items = !block ? kItemsSetParameter : withLists ? kItemsBlockWithLists : kItemsBlock;

    // Everything that can refuse without writing is settled first.
    unsigned char valueType = 0;
    const void* valueData = nullptr;
    unsigned valueCount = 1;
    // These variables stand outside the switch because valueData keeps pointing at one of them
    // until the value item is written, long after the switch has ended.
    int32 sValue = 0;
    uint32 uValue = 0;
    float fValue = 0;
    if (!block) {
        switch (d.value->getType()) {
            case HVariant::SINT:
                sValue = d.value->toInt32();
                valueType = CNP_DATA_PRMTYPE_INT32;
                valueData = &sValue;
                break;
            case HVariant::UINT:
                uValue = d.value->toUInt32();
                valueType = CNP_DATA_PRMTYPE_UINT32;
                valueData = &uValue;
                break;
            case HVariant::FLT:
                fValue = d.value->toFloat();
                valueType = CNP_DATA_PRMTYPE_FLOAT;
                valueData = &fValue;
                break;
            case HVariant::STR:
                valueType = CNP_DATA_PRMTYPE_STRING;
                valueData = d.value->toString();
                valueCount = d.value->getStringLength(nullptr, true);
                break;
            case HVariant::BIN:
                valueType = CNP_DATA_PRMTYPE_BINARY;
                valueData = d.value->toBinary();
                valueCount = d.value->getBinaryLength();
                break;
            default:
                // A value of any other type has no item form. It is refused here, while the view
                // is still untouched.
                return COMCTRL_E_FAIL;
        }
    }
    const PDB::IParameterDB* db = nullptr;
    PDB::LocalParameterDB copy;
    if (block) {
        db = &dbs[d.pdbIndex];
        // An index without a usable database is recognised by isValid on the object the directory
        // returns, so the object must be tested before it is exported or copied.
        if (!db->isValid()) return COMCTRL_E_ARG;
        if (withLists) {
            (void)copy.initialize(db->instanceId(), db->name().c_str());
            // Puts the components named by the first list into the copy under the ids of the
            // second. Doing it before the header is written means that an unknown id or unequal
            // lists produce no partial message.
            const uint32 r = changeComponentId(*db, copy, lists->first, lists->second, 0);
            if (HLIB_FAILED(r)) return r;
        }
    }

    unsigned pos = 0;
    uint32 r = writeHead(view, &pos, d.command, items, withLists ? 1 : 0, name, peerName, n, addressText, ids);
    if (r == COMCTRL_OK) r = cnpMakeAddPrmTypeAndData(view, &pos, CNP_DATA_PRMTYPE_UINT32, xy, n, nullptr);
    if (r == COMCTRL_OK) r = cnpMakeAddPrmTypeAndData(view, &pos, CNP_DATA_PRMTYPE_UINT32, &factor, 1, nullptr);
    if (r != COMCTRL_OK) return r;
    if (!block) {
        r = cnpMakeAddPrmTypeAndData(view, &pos, valueType, valueData, valueCount, nullptr);
    } else {
        // The copy knows its components by the new ids, so it is exported with the second list.
        // The database itself still uses its own ids and is exported with the first.
        r = withLists ? addImage(view, &pos, copy, lists->second) : addImage(view, &pos, *db, lists->first);
        // The extra item is written even when there are no extra bytes, then with count 0. The
        // item count stays the same and the decoder finds the id lists at a fixed place.
        if (r == COMCTRL_OK)
            r = addRawItem(view, &pos, CNP_DATA_PRMTYPE_UINT8, d.extra, d.extra != nullptr ? d.extraSize : 0,
                           d.extra != nullptr ? d.extraSize : 0);
        // The sender's ids go first and the receiver's second. Decode_SetParameterBlock fills its
        // two vectors in this order, and the items carry nothing else that tells them apart.
        if (r == COMCTRL_OK && withLists) r = addIdList(view, &pos, lists->first);
        if (r == COMCTRL_OK && withLists) r = addIdList(view, &pos, lists->second);
    }
    if (r != COMCTRL_OK) return r;
    return finish(view, &pos, size);
}

// Accepts the number types whose low four bits are used as the element size in bytes. The array
// decoder builds its capacity test and its copy on that size, so a type may be added only if its
// code follows the same scheme.
bool isArrayValueType(unsigned char type) {
    switch (type) {
        case CNP_DATA_PRMTYPE_UINT8:
        case CNP_DATA_PRMTYPE_UINT16:
        case CNP_DATA_PRMTYPE_UINT32:
        case CNP_DATA_PRMTYPE_INT8:
        case CNP_DATA_PRMTYPE_INT16:
        case CNP_DATA_PRMTYPE_INT32:
        case CNP_DATA_PRMTYPE_FLOAT:
            return true;
        default:
            return false;
    }
}

}  // namespace

// The direction travels as one byte, 0x80 for from-target and 0x00 otherwise. A null name is sent
// as the empty text, not as an absent one.
uint32 Encode_AssociationBeginRequest(IWriteBuffer& view, const char* name, bool fromTarget, unsigned* size) {
    unsigned pos = 0;
    uint32 r = cnpMakeHeaderAndCommand(view, &pos, CMD_ASSOCIATION_BEGIN_REQUEST, kItemsBeginRequest);
    if (r == COMCTRL_OK) r = addText(view, &pos, name, false);
    if (r == COMCTRL_OK) r = addU8(view, &pos, fromTarget ? 0x80 : 0x00);
    return r == COMCTRL_OK ? finish(view, &pos, size) : r;
}

uint32 Decode_AssociationBeginRequest(const unsigned char* data, unsigned len, const char** name, bool* fromTarget) {
    if (name == nullptr || fromTarget == nullptr) return COMCTRL_E_ARG;
    cnpGetHndl cursor{};
    uint32 r = open(data, len, &cursor);
    if (r == COMCTRL_OK) r = getText(data, &cursor, name);
    // The start value is neither of the two accepted codes, so a flag that was not filled in is
    // refused by the test below.
    unsigned char flag = 0xFF;
    unsigned char type = 0;
    unsigned count = 0;
    // Exactly one byte must be there; the count is checked before the fetch because the fetch has
    // room for a single value.
    if (r == COMCTRL_OK && (!peek(data, cursor, &type, &count) || count != 1)) r = COMCTRL_E_MALFORMED;
    if (r == COMCTRL_OK) r = cnpGetDataValue(data, &cursor, CNP_DATA_PRMTYPE_UINT8, &flag, 1);
    if (r != COMCTRL_OK) return r;
    if (flag != 0x00 && flag != 0x80) return COMCTRL_E_MALFORMED;
    *fromTarget = flag == 0x80;
    return COMCTRL_OK;
}

// Takes the MD5 of the whole exported image, so it costs a full export and a buffer of that size
// on each call. The digest is cleared first: if the export fails it stays all zeros and the result
// is still COMCTRL_OK. An invalid index or lack of memory returns an error instead.
uint32 computeDataDigest(unsigned pdbIndex, unsigned char digest[kDigestSize], const PdbDirectory& dbs) {
    const PDB::IParameterDB& db = dbs[pdbIndex];
    if (!db.isValid()) return COMCTRL_E_ARG;
    std::memset(digest, 0, kDigestSize);
    const unsigned n = db.exportBinarySize();
    // An empty image still gets a one-byte buffer, so the pointer is valid; the digest is then
    // taken over zero bytes.
    std::unique_ptr<unsigned char[]> image(new (std::nothrow) unsigned char[n > 0 ? n : 1]);
    if (!image) return COMCTRL_E_NOMEM;
    if (HLIB_SUCCEEDED(db.exportBinary(image.get(), n, 0))) {
        T_MD5_CTX ctx;
        hlib_MD5Init(&ctx);
        hlib_MD5Update(&ctx, image.get(), n);
        hlib_MD5Final(digest, &ctx);
    }
    return COMCTRL_OK;
}

uint32 Encode_AssociationTellParameter(IWriteBuffer& view, unsigned pdbIndex, const char* name, unsigned* size,
                                       const PdbDirectory& dbs) {
    unsigned char dataDigest[kDigestSize];
    const unsigned char structureDigest[kDigestSize] = {};
    // The digest is computed before the header, so an invalid database or lack of memory leaves
    // the view untouched.
    uint32 r = computeDataDigest(pdbIndex, dataDigest, dbs);
    if (r != COMCTRL_OK) return r;
    unsigned pos = 0;
    r = cnpMakeHeaderAndCommand(view, &pos, CMD_ASSOCIATION_TELL_PARAMETER, kItemsTellParameter);
    if (r == COMCTRL_OK) r = addU8(view, &pos, CNP_SUBCMD_TELLSTRUCTURE_ASSOCIATION);
    if (r == COMCTRL_OK) r = addText(view, &pos, name, false);
    if (r == COMCTRL_OK)
        r = cnpMakeAddPrmTypeAndData(view, &pos, CNP_DATA_PRMTYPE_UINT8, structureDigest, kDigestSize, nullptr);
    if (r == COMCTRL_OK) r = cnpMakeAddPrmTypeAndData(view, &pos, CNP_DATA_PRMTYPE_UINT8, dataDigest, kDigestSize, nullptr);
    return r == COMCTRL_OK ? finish(view, &pos, size) : r;
}

// Compares the peer's view of the data with the local database. Both flags start as false and are
// set only after both digests were read and the local one was computed, so an early return never
// reports a match.
uint32 Decode_AssociationTellParameter(const unsigned char* data, unsigned len, unsigned pdbIndex, const char** name,
                                       bool* structureMatched, bool* dataMatched, const PdbDirectory& dbs) {
    if (name == nullptr || structureMatched == nullptr || dataMatched == nullptr) return COMCTRL_E_ARG;
    *structureMatched = false;
    *dataMatched = false;
    cnpGetHndl cursor{};
    uint32 r = open(data, len, &cursor);
    unsigned char sub = 0;
    if (r == COMCTRL_OK) r = cnpGetDataValue(data, &cursor, CNP_DATA_PRMTYPE_UINT8, &sub, 1);
    if (r == COMCTRL_OK) r = getText(data, &cursor, name);
    if (r != COMCTRL_OK) return r;
    // Without a name the digests are not read. The call succeeds with both flags false, so the
    // caller has to look at the name as well as the result.
    if (*name == nullptr) return COMCTRL_OK;
    unsigned char structure[kDigestSize] = {};
    unsigned char received[kDigestSize] = {};
    r = cnpGetDataValue(data, &cursor, CNP_DATA_PRMTYPE_UINT8, structure, kDigestSize);
    if (r == COMCTRL_OK) r = cnpGetDataValue(data, &cursor, CNP_DATA_PRMTYPE_UINT8, received, kDigestSize);
    if (r != COMCTRL_OK) return r;
    unsigned char local[kDigestSize];
    // The local digest is taken anew for each message, so the answer reflects the database at this
    // moment, at the price of one full export.
    r = computeDataDigest(pdbIndex, local, dbs);
    if (r != COMCTRL_OK) return r;
    // The structure digest is held against zeros, which is what the encoder sends, and not against
    // a locally computed value. Only the data digest depends on the content of the databases.
    const unsigned char zero[kDigestSize] = {};
    *structureMatched = std::memcmp(structure, zero, kDigestSize) == 0;
    *dataMatched = std::memcmp(received, local, kDigestSize) == 0;
    return COMCTRL_OK;
}

// The two flags are inverted on the wire: 0 says matched and 1 says different. The leading result
// is sent as 0 here, even when the data differ, so the flags alone carry the comparison.
uint32 Encode_AssociationTellParameterAnswer(IWriteBuffer& view, const char* name, bool structureMatched,
                                             bool dataMatched, unsigned* size) {
    unsigned pos = 0;
    const unsigned result = 0;
    uint32 r = cnpMakeHeaderAndCommand(view, &pos, CMD_ASSOCIATION_TELL_PARAMETER_ANSWER, kItemsTellParameter);
    if (r == COMCTRL_OK) r = cnpMakeAddPrmTypeAndData(view, &pos, CNP_DATA_PRMTYPE_UINT32, &result, 1, nullptr);
    if (r == COMCTRL_OK) r = addText(view, &pos, name, false);
    if (r == COMCTRL_OK) r = addU8(view, &pos, structureMatched ? 0 : 1);
    if (r == COMCTRL_OK) r = addU8(view, &pos, dataMatched ? 0 : 1);
    return r == COMCTRL_OK ? finish(view, &pos, size) : r;
}

uint32 Decode_AssociationTellParameterAnswer(const unsigned char* data, unsigned len, unsigned* result,
                                             const char** name, bool* structureMatched, bool* dataMatched) {
    if (result == nullptr || name == nullptr || structureMatched == nullptr || dataMatched == nullptr)
        return COMCTRL_E_ARG;
    cnpGetHndl cursor{};
    uint32 r = open(data, len, &cursor);
    // Both start as different, and any value other than 0 counts as different. The result and the
    // name go straight into the caller's variables and may be set although a later item fails; the
    // two flags are set only on success.
    unsigned char structure = 1;
    unsigned char dataDiffers = 1;
    if (r == COMCTRL_OK) r = getU32(data, &cursor, result);
    if (r == COMCTRL_OK) r = getText(data, &cursor, name);
    if (r == COMCTRL_OK) r = cnpGetDataValue(data, &cursor, CNP_DATA_PRMTYPE_UINT8, &structure, 1);
    if (r == COMCTRL_OK) r = cnpGetDataValue(data, &cursor, CNP_DATA_PRMTYPE_UINT8, &dataDiffers, 1);
    if (r != COMCTRL_OK) return r;
    *structureMatched = structure == 0;
    *dataMatched = dataDiffers == 0;
    return COMCTRL_OK;
}

// The complete and end messages, with their answers, consist of the command alone. Their decoders
// have nothing to extract and refuse only a null pointer, so the command must already have been
// recognised by the caller.
uint32 Encode_AssociationTellComplete(IWriteBuffer& view, unsigned* size) {
    return simple(view, size, CMD_ASSOCIATION_TELL_COMPLETE);
}
uint32 Encode_AssociationTellCompleteAnswer(IWriteBuffer& view, unsigned* size) {
    return simple(view, size, CMD_ASSOCIATION_TELL_COMPLETE_ANSWER);
}
uint32 Encode_AssociationEnd(IWriteBuffer& view, unsigned* size) { return simple(view, size, CMD_ASSOCIATION_END); }
uint32 Encode_AssociationEndAnswer(IWriteBuffer& view, unsigned* size) {
    return simple(view, size, CMD_ASSOCIATION_END_ANSWER);
}
uint32 Decode_AssociationTellComplete(const unsigned char* data, unsigned) {
    return data != nullptr ? COMCTRL_OK : COMCTRL_E_ARG;
}
uint32 Decode_AssociationTellCompleteAnswer(const unsigned char* data, unsigned) {
    return data != nullptr ? COMCTRL_OK : COMCTRL_E_ARG;
}
uint32 Decode_AssociationEnd(const unsigned char* data, unsigned) { return data != nullptr ? COMCTRL_OK : COMCTRL_E_ARG; }
uint32 Decode_AssociationEndAnswer(const unsigned char* data, unsigned) {
    return data != nullptr ? COMCTRL_OK : COMCTRL_E_ARG;
}

uint32 Encode_SetParameter(IWriteBuffer& view, const HVariant& value, unsigned factor, const char* name,
                           const char* peerName, const char* addressText, const unsigned* ids, const unsigned* xy,
                           unsigned n, unsigned* size) {
    // Only the block branch of the shared writer looks into the directory or the target lists. For
    // a single value the collection is passed just to fill the parameter, and null lists are
    // accepted.
    T_DATA d;
    d.command = CMD_SET_PARAMETER;
    d.value = &value;
    return writeParameterCommand(view, d, nullptr, factor, name, peerName, addressText, ids, xy, n, size,
                                 PDB::gPDBCollection);
}

uint32 Decode_SetParameter(const unsigned char* data, unsigned len, HVariant* value, unsigned* factor,
                           const char** name, const char** peerName, const char** addressText, unsigned* ids,
                           unsigned* xy, unsigned* n, unsigned capacity, unsigned* xyCount) {
    // The coordinate count is optional, the other outputs are not. The factor is reset to 0 even
    // when decoding fails, while the name, address and count are set only on success.
    if (value == nullptr || factor == nullptr || name == nullptr || peerName == nullptr || addressText == nullptr ||
        ids == nullptr || xy == nullptr || n == nullptr)
        return COMCTRL_E_ARG;
    cnpGetHndl cursor{};
    uint32 r = open(data, len, &cursor);
    Head head;
    if (r == COMCTRL_OK) r = readHead(data, &cursor, ids, xy, capacity, head);
    *factor = 0;
    if (r == COMCTRL_OK) r = getU32(data, &cursor, factor);
    if (r == COMCTRL_OK) r = cnpGetDataValueForSetPrm(data, &cursor, value);
    if (r != COMCTRL_OK) return r;
    *name = head.name;
    *peerName = head.peerName;
    *addressText = head.addressText;
    *n = head.idCount;
    // Ids and coordinates are separate items and their counts are not compared here. A caller that
    // reads xy for each of the n ids needs this count to know that enough coordinates came.
    if (xyCount != nullptr) *xyCount = head.xyCount;
    return COMCTRL_OK;
}

uint32 Encode_AssociationSetParameter(IWriteBuffer& view, unsigned pdbIndex, const TargetList& lists, unsigned factor,
                                      const char* name, const char* peerName, unsigned* size, const PdbDirectory& dbs) {
    // A block carries no positions: n is 0 with null address, ids and coordinates, which the
    // shared writer permits. The two empty items are still sent, so readHead serves blocks as
    // well.
    T_DATA d;
    d.command = CMD_SET_PARAMETER_BLOCK;
    d.pdbIndex = pdbIndex;
    return writeParameterCommand(view, d, &lists, factor, name, peerName, nullptr, nullptr, nullptr, 0, size, dbs);
}

uint32 Decode_SetParameterBlock(const unsigned char* data, unsigned len, const void** image, unsigned* imageSize,
                                const void** extra, unsigned* extraSize, unsigned* factor, const char** name,
                                const char** peerName, const char** addressText, unsigned* ids, unsigned* xy,
                                unsigned* n, unsigned capacity, std::vector<unsigned>& receiverIds,
                                std::vector<unsigned>& senderIds, unsigned* xyCount) {
    if (image == nullptr || imageSize == nullptr || extra == nullptr || extraSize == nullptr || factor == nullptr ||
        name == nullptr || peerName == nullptr || addressText == nullptr || ids == nullptr || xy == nullptr ||
        n == nullptr)
        return COMCTRL_E_ARG;
    // Cleared before anything can fail, so a reused vector never shows the ids of an earlier
    // message.
    receiverIds.clear();
    senderIds.clear();
    cnpGetHndl cursor{};
    uint32 r = open(data, len, &cursor);
    Head head;
    if (r == COMCTRL_OK) r = readHead(data, &cursor, ids, xy, capacity, head);
    *factor = 0;
    if (r == COMCTRL_OK) r = getU32(data, &cursor, factor);
    unsigned char type = 0;
    unsigned count = 0;
    const void* p = nullptr;
    // The type is tested beforehand because the fetch is not told which type to expect. With byte
    // items the count equals the size in bytes, which is what imageSize and extraSize promise.
    if (r == COMCTRL_OK && (!peek(data, cursor, &type, &count) || type != CNP_DATA_PRMTYPE_UINT8)) r = COMCTRL_E_MALFORMED;
    if (r == COMCTRL_OK) r = cnpGetDataPtr(data, &cursor, false, &p, imageSize);
    if (r == COMCTRL_OK) *image = p;
    if (r == COMCTRL_OK && (!peek(data, cursor, &type, &count) || type != CNP_DATA_PRMTYPE_UINT8)) r = COMCTRL_E_MALFORMED;
    if (r == COMCTRL_OK) r = cnpGetDataPtr(data, &cursor, false, &p, extraSize);
    if (r == COMCTRL_OK) *extra = p;
    if (r != COMCTRL_OK) return r;
    // The lists are read only when the option announces them. If one is absent or has another
    // type, reading stops and the call still succeeds with that list empty, so the caller must
    // check the lists before relying on them.
    if ((head.option & 1u) != 0) {
        for (std::vector<unsigned>* out : {&senderIds, &receiverIds}) {
            if (!peek(data, cursor, &type, &count) || type != CNP_DATA_PRMTYPE_UINT8) break;
            if (cnpGetDataPtr(data, &cursor, false, &p, &count) != COMCTRL_OK) break;
            const unsigned char* bytes = static_cast<const unsigned char*>(p);
            // Four bytes make one id and a remainder is dropped: 10 bytes give 10 / 4 = 2 ids.
            // Both lists use the low-byte-first order that addIdList writes.
            for (unsigned i = 0; i < count / 4; ++i) out->push_back(loadLE32(bytes + 4 * i));
        }
    }
    *name = head.name;
    *peerName = head.peerName;
    *addressText = head.addressText;
    *n = head.idCount;
    if (xyCount != nullptr) *xyCount = head.xyCount;
    return COMCTRL_OK;
}

uint32 Encode_SetParameterArray(IWriteBuffer& view, unsigned char type, const void* values, unsigned count,
                                const unsigned* factors, unsigned factorCount, const IPacketDataConverter& converter,
                                const char* name, const char* peerName, const char* addressText, const unsigned* ids,
                                const unsigned* firstXY, const unsigned* lastXY, unsigned n, unsigned* size) {
    // Texts have no fixed element size, yet the byte count of the value item is computed from one.
    // Empty arrays pass here, but the decoder accepts only 1 to kMaxArrayElements values.
    if ((values == nullptr && count > 0) || name == nullptr || type == CNP_DATA_PRMTYPE_STRING) return COMCTRL_E_ARG;
    if (n > 0 && ((addressText == nullptr && ids == nullptr) || firstXY == nullptr || lastXY == nullptr))
        return COMCTRL_E_ARG;
    if (factorCount > 0 && factors == nullptr) return COMCTRL_E_ARG;
    // The factors are encoded into a copy, so the caller's array is not changed. There may be
    // fewer factors than values; the decoder fills the gap with the first one.
    std::vector<unsigned> encoded(factorCount);
    for (unsigned i = 0; i < factorCount; ++i) encoded[i] = converter.encode(factors[i]);
    unsigned pos = 0;
    uint32 r = writeHead(view, &pos, CMD_SET_PARAMETER_ARRAY, kItemsArray, 0, name, peerName, n, addressText, ids);
    if (r == COMCTRL_OK) r = cnpMakeAddPrmTypeAndData(view, &pos, CNP_DATA_PRMTYPE_UINT32, firstXY, n, nullptr);
    if (r == COMCTRL_OK) r = cnpMakeAddPrmTypeAndData(view, &pos, CNP_DATA_PRMTYPE_UINT32, lastXY, n, nullptr);
    if (r == COMCTRL_OK)
        r = cnpMakeAddPrmTypeAndData(view, &pos, CNP_DATA_PRMTYPE_UINT32, encoded.data(), factorCount, &converter);
    // The low four bits of the type give the element size: 100 values of a 4-byte type take 400
    // bytes. Widening before the multiplication keeps a large count from overflowing, so the room
    // test in addRawItem sees the true size.
    if (r == COMCTRL_OK) r = addRawItem(view, &pos, type, values, count, uint64(type & 0x0Fu) * count);
    return r == COMCTRL_OK ? finish(view, &pos, size) : r;
}

uint32 Decode_SetParameterArray(const unsigned char* data, unsigned len, unsigned char* type, void* values,
                                unsigned* count, unsigned valueBytesCapacity, unsigned* factors,
                                unsigned factorCapacity, const IPacketDataConverter& converter, const char** name,
                                const char** peerName, const char** addressText, unsigned* ids, unsigned* firstXY,
                                unsigned* lastXY, unsigned* n, unsigned capacity, unsigned* xyCount) {
    if (type == nullptr || values == nullptr || count == nullptr || factors == nullptr || name == nullptr ||
        peerName == nullptr || addressText == nullptr || ids == nullptr || firstXY == nullptr || lastXY == nullptr ||
        n == nullptr)
        return COMCTRL_E_ARG;
    cnpGetHndl cursor{};
    uint32 r = open(data, len, &cursor);
    Head head;
    // The first corners stand where the other messages have their coordinates, so readHead can
    // fetch them. The last corners follow as item 7 and share the same capacity.
    if (r == COMCTRL_OK) r = readHead(data, &cursor, ids, firstXY, capacity, head);
    unsigned lastCount = 0;
    if (r == COMCTRL_OK) r = getNumbers(data, &cursor, lastXY, capacity, &lastCount);
    unsigned char factorType = 0;
    unsigned factorCount = 0;
    const void* factorBytes = nullptr;
    // Any type with 4-byte elements will do, since the factors are read four bytes at a time
    // below. At least one is required because the first serves as the fallback.
    if (r == COMCTRL_OK && (!peek(data, cursor, &factorType, &factorCount) || (factorType & 0x0Fu) != 4 ||
                            factorCount == 0))
        r = COMCTRL_E_MALFORMED;
    if (r == COMCTRL_OK) r = cnpGetDataPtr(data, &cursor, false, &factorBytes, &factorCount);
    unsigned char valueType = 0;
    unsigned valueCount = 0;
    const void* valueBytes = nullptr;
    if (r == COMCTRL_OK && (!peek(data, cursor, &valueType, &valueCount) || !isArrayValueType(valueType) ||
                            valueCount == 0 || valueCount > kMaxArrayElements))
        r = COMCTRL_E_MALFORMED;
    // The capacity is in bytes, not elements: three 4-byte values need 12, so a capacity of 8
    // refuses them. This has to come before the copy, which relies on it alone for the size of the
    // output buffer.
    if (r == COMCTRL_OK && uint64(valueType & 0x0Fu) * valueCount > valueBytesCapacity) r = COMCTRL_E_MALFORMED;
    if (r == COMCTRL_OK) r = cnpGetDataPtr(data, &cursor, false, &valueBytes, &valueCount);
    if (r != COMCTRL_OK) return r;
    std::memcpy(values, valueBytes, size_t(valueType & 0x0Fu) * valueCount);
    const unsigned char* f = static_cast<const unsigned char*>(factorBytes);
    // Factors are written for at most factorCapacity elements, even if more values were delivered.
    // With a capacity below the value count, the caller must not read a factor for the elements
    // beyond it.
    const unsigned m = valueCount < factorCapacity ? valueCount : factorCapacity;
    // An element without a factor of its own takes the first one. With 2 factors and 4 values the
    // result is f0, f1, f0, f0; a single factor thus covers the whole array.
    for (unsigned i = 0; i < m; ++i) factors[i] = converter.decode(Utility::toUint(f + 4 * (i < factorCount ? i : 0), 4));
    *type = valueType;
    *count = valueCount;
    *name = head.name;
    *peerName = head.peerName;
    *addressText = head.addressText;
    *n = head.idCount;
    // A range needs both corners, so the smaller count is reported: 4 first and 3 last corners
    // give 3 usable ranges.
    if (xyCount != nullptr) *xyCount = head.xyCount < lastCount ? head.xyCount : lastCount;
    return COMCTRL_OK;
}

uint32 Encode_ParameterFlip(IWriteBuffer& view, const char* name, const char* peerName, unsigned* size) {
    // The name must be given here, whereas a null peer name is sent as an absent text with count
    // 0.
    if (name == nullptr) return COMCTRL_E_ARG;
    unsigned pos = 0;
    uint32 r = cnpMakeHeaderAndCommand(view, &pos, CMD_PARAMETER_FLIP, kItemsFlip);
    if (r == COMCTRL_OK) r = addU16(view, &pos, 0);
    if (r == COMCTRL_OK) r = addText(view, &pos, name, false);
    if (r == COMCTRL_OK) r = addText(view, &pos, peerName, true);
    return r == COMCTRL_OK ? finish(view, &pos, size) : r;
}

uint32 Decode_ParameterFlip(const unsigned char* data, unsigned len, const char** name, const char** peerName) {
    if (name == nullptr || peerName == nullptr) return COMCTRL_E_ARG;
    cnpGetHndl cursor{};
    unsigned option = 0;
    // The option is fetched only to move the cursor on to the names. On failure the name may
    // already be set although the peer name is not, so neither should be used unless the call
    // succeeds.
    uint32 r = open(data, len, &cursor);
    if (r == COMCTRL_OK) r = getU32(data, &cursor, &option);
    if (r == COMCTRL_OK) r = getText(data, &cursor, name);
    if (r == COMCTRL_OK) r = getText(data, &cursor, peerName);
    return r;
}

// The size of the full image plus a fixed allowance for the items around it. It is computed from
// the present database on each call, and 0 means that there is no valid database at this index.
unsigned getMaxBufferSize(unsigned pdbIndex, const PdbDirectory& dbs) {
    const PDB::IParameterDB& db = dbs[pdbIndex];
    if (!db.isValid()) return 0;
    return db.exportBinarySize() + kMessageOverhead;
}

// The second list alone decides. A first list without a second merely selects which components are
// exported, under their own ids, and then no id lists are sent.
bool needToSendTargetList(const TargetList& lists) { return !lists.second.empty(); }
bool getOption(const TargetList& lists) { return !lists.second.empty(); }

std::vector<unsigned> toVector(const std::list<PDB::UniqId>& ids) {
    std::vector<unsigned> out;
    out.reserve(ids.size());
    for (const PDB::UniqId& id : ids) out.push_back(id.value());
    return out;
}

// Pairs the lists by position: with from {3, 7} and to {12, 9}, component 3 is stored as 12 and 7
// as 9. The target must already be initialized. A failure partway leaves the components added so
// far in the target, so a caller should discard it then.
uint32 changeComponentId(const PDB::IParameterDB& source, PDB::LocalParameterDB& target,
                         const std::list<PDB::UniqId>& from, const std::list<PDB::UniqId>& to, unsigned char factor) {
    if (from.size() != to.size()) return COMCTRL_E_FAIL;
    auto t = to.begin();
    for (auto f = from.begin(); f != from.end(); ++f, ++t) {
        const uint32 c = source.getComponentIndex(*f);
        const PDB::IComponent& component = source._getComponent(c);
        // 0xFFFFFFFF stands for an id the source does not know. It is tested first, so the
        // component's info is consulted only for an index that was found.
        if (c == 0xFFFFFFFFu || !component.componentInfo().isValid()) return COMCTRL_E_FAIL;
        const unsigned n = component.exportSize();
        std::unique_ptr<unsigned char[]> image(new (std::nothrow) unsigned char[n > 0 ? n : 1]);
        if (!image) return COMCTRL_E_NOMEM;
        uint32 r = component.exportBinary(image.get(), n);
        if (HLIB_FAILED(r)) return r;
        // The component must exist in the target before its values can be imported, so it is first
        // created from the source's component info under the new id.
        r = target.addComponent(*t, component.componentInfo());
        if (HLIB_FAILED(r)) return r;
        // The position in the target need not equal the one in the source, since only the listed
        // components are added. The index is therefore looked up again by the new id.
        const uint32 tc = target.getComponentIndex(*t);
        r = target._getComponent(tc).importBinary(target, tc, image.get(), n, PDB::ImportAttr(kImportAttributes), factor,
                                                   0);
        if (HLIB_FAILED(r)) return r;
    }
    return COMCTRL_OK;
}

}  // namespace PdbSynchronizerProtocol
}  // namespace ComControl
