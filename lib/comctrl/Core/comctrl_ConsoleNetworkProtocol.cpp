/*
 * Builds and parses protocol messages: a version byte, a 4-byte length, a 24-bit command and an
 * item count, then items made of a type byte, a 4-byte element count and the elements, with
 * multi-byte numbers big-endian. Writers append to a ring buffer at a position the caller carries
 * from call to call, in place where the area is contiguous and through a copying write where it
 * wraps. The finishing call comes last, since only then is the length known. Readers walk the
 * items with a cursor and compare an item's end with the message end before they touch its
 * elements.
 */
#include "comctrl_ConsoleNetworkProtocol.h"

#include "comctrl_Defs.h"
#include "comctrl_Utility.h"
#include "hlib_cfg.h"
#include "oswrap.h"

#include <cstring>

namespace ComControl {

namespace {

using cnp_detail::isIntegerType;
using cnp_detail::isItemType;
using cnp_detail::loadBE32;
using cnp_detail::storeBE32;
using cnp_detail::storeElements;

constexpr const char* kSourceFile = "lib/comctrl/Core/comctrl_ConsoleNetworkProtocol";

// The do/while makes the two calls one statement, so the macro can stand in an unbraced if/else;
// __LINE__ gives the line of the place that logs.
#define CNP_LOG(...)                                              \
    do {                                                          \
        (void)hlib_cfg_devicelog_head(kSourceFile, __LINE__);     \
        (void)hlib_cfg_devicelog_msg(__VA_ARGS__);                \
    } while (0)

// A type byte holds the element width in bytes in its low four bits and the kind in its high four:
// 0x31 is kind 3, width 1.
inline unsigned widthOf(unsigned char type) { return type & 0x0Fu; }
inline unsigned kindOf(unsigned char type) { return type >> 4; }

// An element of width 1, 2 or 4, zero- or sign-extended to 32 bits.
inline uint32 loadElement(const unsigned char* p, unsigned width, bool isSigned) {
    switch (width) {
        case 1:
            // The cast through int8 copies the sign bit upwards: byte 0xFF becomes 0xFFFFFFFF when
            // signed and 0x000000FF when not.
            return isSigned ? uint32(int32(int8(p[0]))) : p[0];
        case 2: {
            const uint16 v = static_cast<uint16>((p[0] << 8) | p[1]);
            return isSigned ? uint32(int32(int16(v))) : v;
        }
        default:
            return loadBE32(p);
    }
}

// count elements of the given width and kind, big-endian, into out with width To in machine
// order, keeping the low bits.
template <unsigned From, bool Signed, unsigned To>
void convertElements(const unsigned char* in, uint32 count, unsigned char* out) {
    for (uint32 i = 0; i < count; ++i) {
        const uint32 v = loadElement(in + i * From, From, Signed);
        // Narrowing reports no range error: 0x1234 stored at width 1 leaves 0x34. A signed source
        // has already been extended, so INT8 0xFF stored at width 2 gives 0xFFFF, while UINT8 0xFF
        // gives 0x00FF.
        if constexpr (To == 1) {
            out[i] = static_cast<unsigned char>(v);
        } else if constexpr (To == 2) {
            const uint16 narrow = static_cast<uint16>(v);
            // memcpy keeps this valid when the output address is not aligned for the element type.
            std::memcpy(out + 2 * i, &narrow, 2);
        } else {
            std::memcpy(out + 4 * i, &v, 4);
        }
    }
}

// Turns the run-time source type into a template argument once per run, so the element loop has no
// type switch. The default branch reads signed 32-bit elements, so the caller must have ruled out
// non-integer types first.
template <unsigned To>
void convertTo(unsigned char fromType, const unsigned char* in, uint32 count, unsigned char* out) {
    switch (fromType) {
        case CNP_DATA_PRMTYPE_UINT8:
            return convertElements<1, false, To>(in, count, out);
        case CNP_DATA_PRMTYPE_UINT16:
            return convertElements<2, false, To>(in, count, out);
        case CNP_DATA_PRMTYPE_UINT32:
            return convertElements<4, false, To>(in, count, out);
        case CNP_DATA_PRMTYPE_INT8:
            return convertElements<1, true, To>(in, count, out);
        case CNP_DATA_PRMTYPE_INT16:
            return convertElements<2, true, To>(in, count, out);
        default:
            return convertElements<4, true, To>(in, count, out);
    }
}

// Writes count elements big-endian at pos; the caller has checked that they fit.
void putElements(IWriteBuffer& view, unsigned pos, const void* data, unsigned count, unsigned width) {
    const unsigned bytes = count * width;
    // Single bytes have no byte order to change, so the view can take them as they are, wrapped or
    // not.
    if (width == 1) {
        (void)view.write(pos, data, bytes, nullptr);
        return;
    }
    if (unsigned char* direct = view.exportableArea(pos, bytes)) {
        storeElements(direct, data, count, width);
        return;
    }
    // The run wraps at the end of the ring: through a small staging area.
    unsigned char chunk[256];
    // Elements are 2 or 4 bytes wide here; spelt out, the bound is plain to the optimiser too.
    const unsigned perChunk = width == 2 ? sizeof(chunk) / 2 : sizeof(chunk) / 4;
    const unsigned char* in = static_cast<const unsigned char*>(data);
    for (unsigned done = 0; done < count;) {
        // Whole elements only, so none is split between two chunks: 100 elements of width 4 go out
        // as 64 and then 36.
        const unsigned n = count - done < perChunk ? count - done : perChunk;
        storeElements(chunk, in + done * width, n, width);
        (void)view.write(pos + done * width, chunk, n * width, nullptr);
        done += n;
    }
}

// Raw elements with no type or count in front.
uint32 addRaw(IWriteBuffer& view, unsigned* pos, const void* data, unsigned count, unsigned width) {
    // The room is computed in 64 bits, because count * width could wrap in 32 and pass the test;
    // the later 32-bit products rely on this check. An empty run succeeds with null data, but only
    // if the position itself lies within the view. On failure the position does not move.
    if (pos == nullptr) return COMCTRL_E_ARG;
    if (uint64(view.size()) < uint64(*pos) + uint64(count) * width) return COMCTRL_E_NOSPACE;
    if (count == 0) return COMCTRL_OK;
    if (data == nullptr) return COMCTRL_E_ARG;
    if (unsigned char* direct = view.exportableArea(*pos, count * width)) {
        storeElements(direct, data, count, width);
    } else {
        putElements(view, *pos, data, count, width);
    }
    *pos += count * width;
    return COMCTRL_OK;
}

// The item at the cursor, when its type and count lie within the message.
struct ItemView {
    unsigned char type;
    uint32 count;
    uint64 end;  // offset just after its elements
};

// Reads the five item header bytes, so headerBeyondEnd must have been false for this cursor. The
// end is computed in 64 bits: a count of 0x40000000 at width 4 would wrap to 0 in 32 and make a
// huge item look empty. The caller still has to compare the end with the message end.
ItemView itemAt(const unsigned char* data, const cnpGetHndl& cursor) {
    ItemView item;
    item.type = data[cursor.position];
    item.count = loadBE32(data + cursor.position + 1);
    item.end = uint64(cursor.position) + CNP_ITEM_HEADER_SIZE + uint64(widthOf(item.type)) * item.count;
    return item;
}

// Callers compare itemEnd with the cursor's end before this call, so the cursor is not moved
// beyond the message.
inline void consume(cnpGetHndl* cursor, uint64 itemEnd) {
    cursor->position = static_cast<uint32>(itemEnd);
    ++cursor->index;
}

// An offset for a "%d" in a log line; one beyond what the format can show is shown as its limit.
inline int logged(uint64 v) { return v > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(v); }

inline bool headerBeyondEnd(const cnpGetHndl& cursor) {
    // Widened before adding, so a position near the 32-bit limit cannot wrap and seem to be inside
    // the message.
    return uint64(cursor.position) + CNP_ITEM_HEADER_SIZE > cursor.end;
}

}  // namespace

namespace cnp_detail {

// Reached when the inline entry point found no contiguous area for the header.
uint32 makeHeaderAndCommand(IWriteBuffer& view, unsigned* pos, unsigned command, unsigned char itemCount) {
    if (pos == nullptr) return COMCTRL_E_ARG;
    if (view.size() < CNP_HEADER_SIZE) return COMCTRL_E_NOSPACE;
    // The four length bytes stay 0 until makeFinish overwrites them. The command is sent as 24
    // bits, so its top byte is dropped: 0x00123456 goes out as 12 34 56.
    const unsigned char head[CNP_HEADER_SIZE] = {CNP_VERSION,
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 static_cast<unsigned char>(command >> 16),
                                                 static_cast<unsigned char>(command >> 8),
                                                 static_cast<unsigned char>(command),
                                                 itemCount};
    (void)view.write(0, head, CNP_HEADER_SIZE, nullptr);
    *pos = CNP_HEADER_SIZE;
    return COMCTRL_OK;
}

// Appends one typed item, trying three ways in turn: a contiguous area, a write across the ring's
// end, and a partial write when room is short. The first two move the position past the whole
// item. The last returns COMCTRL_E_NOSPACE, yet may still have moved the position past the type
// and count.
uint32 addPrmTypeAndData(IWriteBuffer& view, unsigned* pos, unsigned char type, const void* data, unsigned count,
                         const IPacketDataConverter* converter) {
    if (!isItemType(type) || pos == nullptr) return COMCTRL_E_ARG;
    if (count > 0 && data == nullptr) return COMCTRL_E_ARG;
    unsigned char typeByte = type;
    // The converter replaces only the width bits of the type byte; the kind bits stay those of the
    // given type.
    if (converter != nullptr) typeByte = static_cast<unsigned char>((type & 0xF0u) | (converter->encodedSize() & 0x0Fu));
    const unsigned width = widthOf(type);
    const uint64 elementBytes = uint64(count) * width;
    const uint64 itemBytes = CNP_ITEM_HEADER_SIZE + elementBytes;
    // The whole item fits in one contiguous run: written in place.
    if (itemBytes <= 0xFFFFFFFFu) {
        // The limit tested above makes the narrowing to unsigned exact; a larger item would
        // otherwise ask for an area that is too small.
        if (unsigned char* direct = view.exportableArea(*pos, static_cast<unsigned>(itemBytes))) {
            direct[0] = typeByte;
            storeBE32(direct + 1, count);
            if (count > 0) storeElements(direct + CNP_ITEM_HEADER_SIZE, data, count, width);
            *pos += static_cast<unsigned>(itemBytes);
            return COMCTRL_OK;
        }
    }
    const uint64 room = view.size();
    unsigned char head[CNP_ITEM_HEADER_SIZE] = {typeByte};
    storeBE32(head + 1, count);
    if (room >= uint64(*pos) + itemBytes) {
        // It fits across the end of the ring.
        (void)view.write(*pos, head, CNP_ITEM_HEADER_SIZE, nullptr);
        putElements(view, *pos + CNP_ITEM_HEADER_SIZE, data, count, width);
        *pos += static_cast<unsigned>(itemBytes);
        return COMCTRL_OK;
    }

    // Short of room: type and count go in as far as they fit, the elements not at all.
    uint32 status = COMCTRL_OK;
    // With position 10 and room 13, the type goes in at 10 and the position becomes 11; the count
    // would need room up to 15, so it is left out and the result is COMCTRL_E_NOSPACE.
    if (room >= uint64(*pos) + 1) {
        (void)view.write(*pos, head, 1, nullptr);
        *pos += 1;
    } else {
        status = COMCTRL_E_NOSPACE;
    }
    if (room >= uint64(*pos) + 4) {
        (void)view.write(*pos, head + 1, 4, nullptr);
        *pos += 4;
    } else {
        status = COMCTRL_E_NOSPACE;
    }
    if (count == 0) return status;
    if (room < uint64(*pos) + elementBytes) return COMCTRL_E_NOSPACE;
    putElements(view, *pos, data, count, width);
    *pos += static_cast<unsigned>(elementBytes);
    return status;
}

}  // namespace cnp_detail

uint32 cnpMakeAddData(IWriteBuffer& view, unsigned* pos, const unsigned char* data, unsigned count) {
    // Unlike the wider overloads, an empty byte run returns success before the position is looked
    // at, so a null or out-of-range position is accepted here.
    if (count == 0) return COMCTRL_OK;
    return addRaw(view, pos, data, count, 1);
}

uint32 cnpMakeAddData(IWriteBuffer& view, unsigned* pos, const unsigned short* data, unsigned count) {
    return addRaw(view, pos, data, count, 2);
}

uint32 cnpMakeAddData(IWriteBuffer& view, unsigned* pos, const unsigned int* data, unsigned count) {
    return addRaw(view, pos, data, count, 4);
}

uint32 cnpMakeAddData(IWriteBuffer& view, unsigned* pos, const float* data, unsigned count) {
    return addRaw(view, pos, data, count, 4);
}

// Fills in the length and passes the finished size to the view. The length leaves out the version
// byte and its own four bytes: a position of 18 gives 13. The position must be at least 5, or the
// subtraction wraps.
uint32 cnp_detail::makeFinish(IWriteBuffer& view, const unsigned* pos) {
    if (pos == nullptr) return COMCTRL_E_ARG;
    if (unsigned char* direct = view.exportableArea(1, 4)) {
        storeBE32(direct, *pos - 5);
    } else {
        unsigned char length[4];
        storeBE32(length, *pos - 5);
        (void)view.write(1, length, 4, nullptr);
    }
    (void)view.finish(*pos);
    return COMCTRL_OK;
}

uint32 cnpMakeSimpleCommand(IWriteBuffer& view, unsigned* pos, unsigned command) {
    if (pos == nullptr) return COMCTRL_E_ARG;
    if (view.size() < CNP_HEADER_SIZE) return COMCTRL_E_NOSPACE;
    // With no items the size is known in advance, so the length is written at once and makeFinish
    // is not needed.
    const unsigned char message[CNP_HEADER_SIZE] = {CNP_VERSION,
                                                    0,
                                                    0,
                                                    0,
                                                    CNP_HEADER_SIZE - 5,
                                                    static_cast<unsigned char>(command >> 16),
                                                    static_cast<unsigned char>(command >> 8),
                                                    static_cast<unsigned char>(command),
                                                    0};
    (void)view.write(0, message, CNP_HEADER_SIZE, nullptr);
    *pos = CNP_HEADER_SIZE;
    (void)view.finish(CNP_HEADER_SIZE);
    return COMCTRL_OK;
}

namespace cnp_detail {

// Checks the message head and extracts the command. The received version is handed out before it
// is compared, so a caller can see it after a mismatch; the command is written only on success.
// The command is loaded from offset 4, which takes in the last length byte as well, and the mask
// removes that byte again.
uint32 getCommand(const unsigned char* data, unsigned length, unsigned char version, unsigned* command,
                  unsigned char* versionOut) {
    if (data == nullptr || command == nullptr) return COMCTRL_E_ARG;
    // Shorter than a message without items: its head would be read past the payload.
    if (length < CNP_HEADER_SIZE) {
        CNP_LOG("[E] cnpGetCommand (Error:size)\n");
        return COMCTRL_E_MALFORMED;
    }
    if (versionOut != nullptr) *versionOut = data[0];
    if (data[0] != version) {
        CNP_LOG("[E] cnpGetCommand (Error:command version)\n");
        return COMCTRL_E_MALFORMED;
    }
    // The length field must match the payload exactly: 9 bytes need a field of 4. The 64-bit sum
    // keeps a field near the 32-bit limit from wrapping.
    if (uint64(loadBE32(data + 1)) + 5 != length) {
        CNP_LOG("[E] cnpGetCommand (Error:size)\n");
        return COMCTRL_E_MALFORMED;
    }
    *command = loadBE32(data + 4) & 0x00FFFFFFu;
    return COMCTRL_OK;
}

// Copies the item at the cursor into out, converted to the width of toType. A bad index, bound or
// count leaves the cursor where it was, whereas an unsupported type is found only after the cursor
// has moved on, so that item is skipped.
uint32 getDataValue(const unsigned char* data, cnpGetHndl* cursor, unsigned char toType, void* out,
                    unsigned maxCount) {
    if (data == nullptr || cursor == nullptr || out == nullptr) return COMCTRL_E_ARG;
    if (cursor->index >= cursor->count) {
        CNP_LOG("[E] cnpGetDataValue -> Parse Error パラメータ数(%d) 現在のパラメータ位置(%d)\n", cursor->count,
                cursor->index);
        return COMCTRL_E_MALFORMED;
    }
    if (toType == CNP_DATA_PRMTYPE_STRING) return COMCTRL_E_ARG;
    if (headerBeyondEnd(*cursor)) {
        CNP_LOG("[E] cnpGetDataValue -> Parse Error データがあると思われる位置(%d) バッファサイズ(%d)\n",
                logged(uint64(cursor->position) + CNP_ITEM_HEADER_SIZE), logged(cursor->end));
        return COMCTRL_E_MALFORMED;
    }
    const ItemView item = itemAt(data, *cursor);
    if (item.end > cursor->end) {
        CNP_LOG("[E] cnpGetDataValue (Error:想定サイズ(%d),実サイズ(%d))\n", logged(item.end), logged(cursor->end));
        return COMCTRL_E_MALFORMED;
    }
    // Too many elements is an error, not a cut-off copy, so out is never written beyond maxCount
    // elements.
    if (item.count > maxCount) {
        CNP_LOG("[E] cnpGetDataValue (Parse Error 3)\n");
        return COMCTRL_E_MALFORMED;
    }
    const unsigned char* elements = data + cursor->position + CNP_ITEM_HEADER_SIZE;
    consume(cursor, item.end);
    // An empty item succeeds whatever its type and leaves out untouched, so callers cannot take
    // success as proof that a value was stored.
    if (item.count == 0) return COMCTRL_OK;
    if (!isIntegerType(item.type)) {
        if (item.type == CNP_DATA_PRMTYPE_STRING) {
            CNP_LOG("[E] cnpGetValue (Error:Parameter FromType String)!!!!!!!!!!\n");
        } else {
            CNP_LOG("[E] cnpGetValue (Error:Parameter FromType Unknown)!!!!!!!!!!\n");
        }
        return COMCTRL_E_MALFORMED;
    }
    if (!isIntegerType(toType)) {
        CNP_LOG("[E] cnpGetValue (Error:Parameter ToType Unknown)!!!!!!!!!!\n");
        return COMCTRL_E_MALFORMED;
    }
    unsigned char* dst = static_cast<unsigned char*>(out);
    switch (widthOf(toType)) {
        case 1:
            convertTo<1>(item.type, elements, item.count, dst);
            break;
        case 2:
            convertTo<2>(item.type, elements, item.count, dst);
            break;
        default:
            convertTo<4>(item.type, elements, item.count, dst);
            break;
    }
    return COMCTRL_OK;
}

// Gives the caller a pointer into the message instead of a copy, so it is good only as long as the
// message buffer is. The elements are still big-endian. An error leaves the cursor and both
// outputs unchanged.
uint32 getDataPtr(const unsigned char* data, cnpGetHndl* cursor, bool text, const void** elements, unsigned* count) {
    if (data == nullptr || cursor == nullptr) return COMCTRL_E_ARG;
    if (cursor->index >= cursor->count) {
        CNP_LOG("[E] cnpGetDataPtr (Error:parse 0)\n");
        return COMCTRL_E_MALFORMED;
    }
    if (headerBeyondEnd(*cursor)) {
        CNP_LOG("[E] cnpGetDataPtr (Error:parse 1)\n");
        return COMCTRL_E_MALFORMED;
    }
    const ItemView item = itemAt(data, *cursor);
    if (item.end > cursor->end) {
        CNP_LOG("[E] cnpGetDataPtr (Error:parse 2)\n");
        return COMCTRL_E_MALFORMED;
    }
    const unsigned char* first = data + cursor->position + CNP_ITEM_HEADER_SIZE;
    if (kindOf(item.type) == 3) {
        // Callers take a text item as a C string: a non-empty one must end in a 0x00 element,
        // which a type of width 0 cannot hold.
        const unsigned width = widthOf(item.type);
        bool terminated = item.count == 0 || width > 0;
        if (item.count > 0) {
            // The whole last element must be zero: at width 2 both final bytes are tested, so a
            // text ending in 00 41 is refused.
            for (unsigned i = 0; i < width; ++i) terminated = terminated && data[item.end - 1 - i] == 0;
        }
        if (!terminated) {
            CNP_LOG("[E] cnpGetDataPtr (Error:parse 3)\n");
            return COMCTRL_E_MALFORMED;
        }
    } else if (text) {
        CNP_LOG("[E] cnpGetDataPtr (Error:parse 4)\n");
        return COMCTRL_E_MALFORMED;
    }
    consume(cursor, item.end);
    // An empty item gives a null pointer rather than the address of whatever follows it, so the
    // count has to be checked before use.
    if (elements != nullptr) *elements = item.count > 0 ? first : nullptr;
    if (count != nullptr) *count = item.count;
    return COMCTRL_OK;
}

}  // namespace cnp_detail

// Stores the next item in a variant. Binary and text items may have any count and go through
// cnpGetDataPtr, which checks bounds and the text terminator; numeric items must hold exactly one
// element.
uint32 cnpGetDataValueForSetPrm(const unsigned char* data, cnpGetHndl* cursor, HVariant* value) {
    if (data == nullptr || cursor == nullptr || value == nullptr) return COMCTRL_E_ARG;
    if (cursor->index >= cursor->count) {
        CNP_LOG("[E] cnpGetDataValueForSetPrm (Error:parse 0)\n");
        return COMCTRL_E_MALFORMED;
    }
    // The type byte is looked at only when it lies within the message.
    const unsigned char type = cursor->position < cursor->end ? data[cursor->position] : 0;
    if (type == CNP_DATA_PRMTYPE_BINARY || type == CNP_DATA_PRMTYPE_STRING) {
        const bool text = type == CNP_DATA_PRMTYPE_STRING;
        const void* elements = nullptr;
        unsigned count = 0;
        const uint32 r = cnpGetDataPtr(data, cursor, text, &elements, &count);
        if (HLIB_FAILED(r)) return r;
        const unsigned char* bytes = static_cast<const unsigned char*>(elements);
        // The count passed on includes the text's terminating zero element, and both value and
        // count are empty for an empty item.
        const uint32 set = text ? value->setString(reinterpret_cast<const char*>(bytes), count)
                                : value->setBinary(bytes, count);
        return HLIB_FAILED(set) ? COMCTRL_E_FAIL : COMCTRL_OK;
    }
    if (headerBeyondEnd(*cursor)) {
        CNP_LOG("[E] cnpGetDataValueForSetPrm (Error:parse 1)\n");
        return COMCTRL_E_MALFORMED;
    }
    const ItemView item = itemAt(data, *cursor);
    if (item.count != 1) {
        CNP_LOG("[E] cnpGetDataValueForSetPrm (Error:parse 2)\n");
        return COMCTRL_E_MALFORMED;
    }
    if (item.end > cursor->end) {
        CNP_LOG("[E] cnpGetDataValueForSetPrm (Error:parse 3)\n");
        return COMCTRL_E_MALFORMED;
    }
    const unsigned char* p = data + cursor->position + CNP_ITEM_HEADER_SIZE;
    // The cursor moves before the type is examined, so an unknown type returns an error with its
    // item already passed.
    consume(cursor, item.end);
    switch (item.type) {
        case CNP_DATA_PRMTYPE_UINT8:
        case CNP_DATA_PRMTYPE_UINT16:
        case CNP_DATA_PRMTYPE_UINT32:
            (void)value->setUInt32(Utility::toUint(p, widthOf(item.type)));
            return COMCTRL_OK;
        case CNP_DATA_PRMTYPE_INT8:
        case CNP_DATA_PRMTYPE_INT16:
        case CNP_DATA_PRMTYPE_INT32:
            (void)value->setInt32(Utility::toInt(p, widthOf(item.type)));
            return COMCTRL_OK;
        case CNP_DATA_PRMTYPE_FLOAT:
            (void)value->setFloat(Utility::toFloat(p));
            return COMCTRL_OK;
        default:
            CNP_LOG("[E] cnpGetDataValueForSetPrm (Error:parse 4)\n");
            return COMCTRL_E_MALFORMED;
    }
}

// Maps an internal result to the code used in an answer. Any success becomes COMCTRL_OK. A failure
// with a bit set in 0xF000 keeps its low 16 bits, so 0x80041234 becomes 0x80001234. The rest go
// through the table, where several codes may share one answer, and unlisted ones become
// 0x80000000.
uint32 cnpGetAnswer(unsigned code) {
    if (HLIB_SUCCEEDED(code)) return COMCTRL_OK;
    if ((code & 0xF000u) != 0) return (code & 0xFFFFu) | 0x80000000u;
    switch (code) {
        case 0x80000004u:
            return 0x80000004u;
        // The numbers shift between the two sides: 0x80000006 is answered as 0x80000004, so the
        // input code must not be passed through unchanged.
        case 0x80000006u:
            return 0x80000004u;
        case 0x80000007u:
            return 0x80000001u;
        case 0x80000008u:
            return 0x80000002u;
        case 0x80000009u:
            return 0x80000003u;
        case 0x8000000Au:
            return 0x80000004u;
        default:
            return 0x80000000u;
    }
}

unsigned get1msCount() {
    // Starts at 0 so that the returned value is defined even if the call stores nothing; its
    // result is not checked.
    uint32 ms = 0;
    (void)oswrap_Get1msCount(&ms);
    return ms;
}

}  // namespace ComControl
