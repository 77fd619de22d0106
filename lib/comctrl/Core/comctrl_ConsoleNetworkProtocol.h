// The message codec: encoders that write one message into a write view, decoders that walk the
// items of a received payload, and the mapping of local results to answer codes.
#ifndef COMCTRL_CONSOLENETWORKPROTOCOL_H
#define COMCTRL_CONSOLENETWORKPROTOCOL_H

#include "comctrl_Defs.h"
#include "comctrl_IWriteBuffer.h"
#include "hlib_HVariant.h"
#include "hlib_defs.h"

#include <cstring>

namespace ComControl {

// Message: version 0x11, a big-endian length (total size - 5), a 24-bit command 0xSSMMDD and an
// item count, then the items. Item: type (high nibble the kind, low nibble the element width),
// a big-endian element count, the elements big-endian.
inline constexpr unsigned char CNP_VERSION = 0x11;
inline constexpr unsigned CNP_HEADER_SIZE = 9;
inline constexpr unsigned CNP_ITEM_HEADER_SIZE = 5;

inline constexpr unsigned char CNP_DATA_PRMTYPE_UINT8 = 0x11;
inline constexpr unsigned char CNP_DATA_PRMTYPE_UINT16 = 0x12;
inline constexpr unsigned char CNP_DATA_PRMTYPE_UINT32 = 0x14;
inline constexpr unsigned char CNP_DATA_PRMTYPE_INT8 = 0x21;
inline constexpr unsigned char CNP_DATA_PRMTYPE_INT16 = 0x22;
inline constexpr unsigned char CNP_DATA_PRMTYPE_INT32 = 0x24;
inline constexpr unsigned char CNP_DATA_PRMTYPE_STRING = 0x31;  // the count includes the final 0x00
inline constexpr unsigned char CNP_DATA_PRMTYPE_FLOAT = 0x44;
inline constexpr unsigned char CNP_DATA_PRMTYPE_BINARY = 0x51;

// Read cursor over one received message.
struct cnpGetHndl {
    unsigned char index;  // of the next item
    unsigned char count;  // items in the message
    uint32 position;      // offset of the next item from the message start
    uint32 end;           // offset just after the message: length field + 5
};

// Supplies the type nibble a service puts on the wire in place of an item's own width.
class IPacketDataConverter {
public:
    virtual uint32 encodedSize() const = 0;
    virtual uint32 encode(unsigned value) const = 0;
    virtual uint32 decode(unsigned value) const = 0;

protected:
    ~IPacketDataConverter() = default;
};

namespace cnp_detail {

constexpr bool isIntegerType(unsigned char type) {
    switch (type) {
        case CNP_DATA_PRMTYPE_UINT8:
        case CNP_DATA_PRMTYPE_UINT16:
        case CNP_DATA_PRMTYPE_UINT32:
        case CNP_DATA_PRMTYPE_INT8:
        case CNP_DATA_PRMTYPE_INT16:
        case CNP_DATA_PRMTYPE_INT32:
            return true;
        default:
            return false;
    }
}

constexpr bool isItemType(unsigned char type) {
    return isIntegerType(type) || type == CNP_DATA_PRMTYPE_STRING || type == CNP_DATA_PRMTYPE_FLOAT ||
           type == CNP_DATA_PRMTYPE_BINARY;
}

inline uint32 loadBE32(const unsigned char* p) {
    return (uint32(p[0]) << 24) | (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | uint32(p[3]);
}

inline void storeBE32(unsigned char* p, uint32 v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// count elements of width 1, 2 or 4 from machine order into big-endian bytes.
inline void storeElements(unsigned char* out, const void* data, unsigned count, unsigned width) {
    const unsigned char* in = static_cast<const unsigned char*>(data);
    if (count == 0) return;
    if (width == 1) {
        std::memcpy(out, in, count);
    } else if (width == 2) {
        for (unsigned i = 0; i < count; ++i) {
            uint16 v;
            std::memcpy(&v, in + 2 * i, 2);
            out[2 * i] = static_cast<unsigned char>(v >> 8);
            out[2 * i + 1] = static_cast<unsigned char>(v);
        }
    } else {
        for (unsigned i = 0; i < count; ++i) {
            uint32 v;
            std::memcpy(&v, in + 4 * i, 4);
            storeBE32(out + 4 * i, v);
        }
    }
}

// count big-endian elements of width 1, 2 or 4 into machine order, same width.
inline void loadElements(unsigned char* out, const unsigned char* in, uint32 count, unsigned width) {
    if (width == 1) {
        if (count > 0) std::memcpy(out, in, count);
    } else if (width == 2) {
        for (uint32 i = 0; i < count; ++i) {
            const uint16 v = static_cast<uint16>((in[2 * i] << 8) | in[2 * i + 1]);
            std::memcpy(out + 2 * i, &v, 2);
        }
    } else {
        for (uint32 i = 0; i < count; ++i) {
            const uint32 v = loadBE32(in + 4 * i);
            std::memcpy(out + 4 * i, &v, 4);
        }
    }
}

// The complete encoders and readers, with every check, refusal and log line. The inline entry
// points below take only the common case, a whole item in one run or a well-formed item of the
// wanted width, decide it before they touch anything, and hand every other case to these.
uint32 makeHeaderAndCommand(IWriteBuffer& view, unsigned* pos, unsigned command, unsigned char itemCount);
uint32 addPrmTypeAndData(IWriteBuffer& view, unsigned* pos, unsigned char type, const void* data, unsigned count,
                         const IPacketDataConverter* converter);
uint32 makeFinish(IWriteBuffer& view, const unsigned* pos);
uint32 getCommand(const unsigned char* data, unsigned length, unsigned char version, unsigned* command,
                  unsigned char* versionOut);
uint32 getDataValue(const unsigned char* data, cnpGetHndl* cursor, unsigned char toType, void* out,
                    unsigned maxCount);
uint32 getDataPtr(const unsigned char* data, cnpGetHndl* cursor, bool text, const void** elements, unsigned* count);

}  // namespace cnp_detail

// Encoders. pos is the offset of the next byte of the message from the view's write pointer;
// nothing becomes part of the frame before cnpMakeFinish or cnpMakeSimpleCommand. Every size
// check is made in 64 bits: a count whose bytes do not fit is refused before anything of it is
// written. A message is a dozen calls on a hot path: the common case is inline.
inline uint32 cnpMakeHeaderAndCommand(IWriteBuffer& view, unsigned* pos, unsigned command, unsigned char itemCount) {
    if (pos != nullptr) {
        // The length (bytes 1-4) is known only at cnpMakeFinish, which writes it.
        if (unsigned char* direct = view.exportableArea(0, CNP_HEADER_SIZE)) {
            direct[0] = CNP_VERSION;
            direct[5] = static_cast<unsigned char>(command >> 16);
            direct[6] = static_cast<unsigned char>(command >> 8);
            direct[7] = static_cast<unsigned char>(command);
            direct[8] = itemCount;
            *pos = CNP_HEADER_SIZE;
            return COMCTRL_OK;
        }
    }
    return cnp_detail::makeHeaderAndCommand(view, pos, command, itemCount);
}

// count elements in the machine's own representation of type (a text's count includes its 0x00).
inline uint32 cnpMakeAddPrmTypeAndData(IWriteBuffer& view, unsigned* pos, unsigned char type, const void* data,
                                       unsigned count, const IPacketDataConverter* converter) {
    if (converter == nullptr && pos != nullptr && cnp_detail::isItemType(type) && (count == 0 || data != nullptr)) {
        const unsigned width = type & 0x0Fu;
        const uint64 itemBytes = CNP_ITEM_HEADER_SIZE + uint64(count) * width;
        // The position is read before the byte stores and written after them: they may alias
        // it, and a reload after them would chain every item of a message through memory.
        const unsigned at = *pos;
        if (itemBytes <= 0xFFFFFFFFu) {
            if (unsigned char* direct = view.exportableArea(at, static_cast<unsigned>(itemBytes))) {
                direct[0] = type;
                cnp_detail::storeBE32(direct + 1, count);
                cnp_detail::storeElements(direct + CNP_ITEM_HEADER_SIZE, data, count, width);
                *pos = at + static_cast<unsigned>(itemBytes);
                return COMCTRL_OK;
            }
        }
    }
    return cnp_detail::addPrmTypeAndData(view, pos, type, data, count, converter);
}

// Raw big-endian elements without type or count, for a service's fixed fields.
uint32 cnpMakeAddData(IWriteBuffer& view, unsigned* pos, const unsigned char* data, unsigned count);
uint32 cnpMakeAddData(IWriteBuffer& view, unsigned* pos, const unsigned short* data, unsigned count);
uint32 cnpMakeAddData(IWriteBuffer& view, unsigned* pos, const unsigned int* data, unsigned count);
uint32 cnpMakeAddData(IWriteBuffer& view, unsigned* pos, const float* data, unsigned count);

// A text item with its terminator (a null text as ""), and a one-element UINT32 item.
inline uint32 cnpMakeAddText(IWriteBuffer& view, unsigned* pos, const char* text) {
    if (text == nullptr) text = "";
    const size_t n = std::strlen(text) + 1;
    return cnpMakeAddPrmTypeAndData(view, pos, CNP_DATA_PRMTYPE_STRING, text, static_cast<unsigned>(n), nullptr);
}
inline uint32 cnpMakeAddU32(IWriteBuffer& view, unsigned* pos, unsigned value) {
    return cnpMakeAddPrmTypeAndData(view, pos, CNP_DATA_PRMTYPE_UINT32, &value, 1, nullptr);
}

// Writes the length and finishes pos bytes; the caller reports pos as the frame's payload size.
inline uint32 cnpMakeFinish(IWriteBuffer& view, const unsigned* pos) {
    if (pos != nullptr) {
        const unsigned size = *pos;
        if (unsigned char* direct = view.exportableArea(1, 4)) {
            cnp_detail::storeBE32(direct, size - 5);
            (void)view.finish(size);
            return COMCTRL_OK;
        }
    }
    return cnp_detail::makeFinish(view, pos);
}

uint32 cnpMakeSimpleCommand(IWriteBuffer& view, unsigned* pos, unsigned command);

// Decoders over a payload whose length the caller knows. Every refusal of a received message
// is 0x80000007 with one error line in the device log.
// Checks the version and that the length field matches length (at least 9 bytes).
inline uint32 cnpGetCommand(const unsigned char* data, unsigned length, unsigned char version, unsigned* command,
                            unsigned char* versionOut = nullptr) {
    if (data != nullptr && command != nullptr && length >= CNP_HEADER_SIZE && data[0] == version &&
        uint64(cnp_detail::loadBE32(data + 1)) + 5 == length) {
        if (versionOut != nullptr) *versionOut = data[0];
        *command = cnp_detail::loadBE32(data + 4) & 0x00FFFFFFu;
        return COMCTRL_OK;
    }
    return cnp_detail::getCommand(data, length, version, command, versionOut);
}

// Trusts the length field: call cnpGetCommand (or compare end with the payload length) first.
inline uint32 cnpGetResetData(const unsigned char* data, cnpGetHndl* cursor) {
    if (data == nullptr || cursor == nullptr) return COMCTRL_E_ARG;
    cursor->index = 0;
    cursor->count = data[8];
    cursor->position = CNP_HEADER_SIZE;
    cursor->end = cnp_detail::loadBE32(data + 1) + 5;
    return COMCTRL_OK;
}

// The next integer item into out, converted to toType's width; at most maxCount elements.
inline uint32 cnpGetDataValue(const unsigned char* data, cnpGetHndl* cursor, unsigned char toType, void* out,
                              unsigned maxCount) {
    if (data != nullptr && cursor != nullptr && out != nullptr && cnp_detail::isIntegerType(toType)) {
        // The cursor is read before the element stores and written after them: they may alias
        // it, and a reload after them would chain every item of a message through memory.
        const unsigned char index = cursor->index;
        const uint32 position = cursor->position;
        const uint32 limit = cursor->end;
        if (index < cursor->count && uint64(position) + CNP_ITEM_HEADER_SIZE <= limit) {
            const unsigned char* item = data + position;
            const uint32 count = cnp_detail::loadBE32(item + 1);
            const unsigned width = item[0] & 0x0Fu;
            const uint64 end = uint64(position) + CNP_ITEM_HEADER_SIZE + uint64(width) * count;
            // An item of the wanted width needs no conversion.
            if (end <= limit && count <= maxCount &&
                (count == 0 || (cnp_detail::isIntegerType(item[0]) && width == (toType & 0x0Fu)))) {
                cnp_detail::loadElements(static_cast<unsigned char*>(out), item + CNP_ITEM_HEADER_SIZE, count,
                                         toType & 0x0Fu);
                cursor->position = static_cast<uint32>(end);
                cursor->index = static_cast<unsigned char>(index + 1);
                return COMCTRL_OK;
            }
        }
    }
    return cnp_detail::getDataValue(data, cursor, toType, out, maxCount);
}

// The next item in place: elements (null for a count of 0) and its element count.
inline uint32 cnpGetDataPtr(const unsigned char* data, cnpGetHndl* cursor, bool text, const void** elements,
                            unsigned* count) {
    if (data != nullptr && cursor != nullptr && cursor->index < cursor->count &&
        uint64(cursor->position) + CNP_ITEM_HEADER_SIZE <= cursor->end) {
        const unsigned char* item = data + cursor->position;
        const uint32 n = cnp_detail::loadBE32(item + 1);
        const uint64 end = uint64(cursor->position) + CNP_ITEM_HEADER_SIZE + uint64(item[0] & 0x0Fu) * n;
        // A text item is taken as a C string: it must end in a 0x00 byte.
        if (end <= cursor->end &&
            ((item[0] >> 4 != 3 && !text) || (item[0] == CNP_DATA_PRMTYPE_STRING && (n == 0 || data[end - 1] == 0)))) {
            cursor->position = static_cast<uint32>(end);
            ++cursor->index;
            if (elements != nullptr) *elements = n > 0 ? item + CNP_ITEM_HEADER_SIZE : nullptr;
            if (count != nullptr) *count = n;
            return COMCTRL_OK;
        }
    }
    return cnp_detail::getDataPtr(data, cursor, text, elements, count);
}

// The next item as one number, a text or binary data.
uint32 cnpGetDataValueForSetPrm(const unsigned char* data, cnpGetHndl* cursor, HVariant* value);

// The answer code that carries a local result on the wire.
[[nodiscard]] uint32 cnpGetAnswer(unsigned code);

// The operating system's millisecond tick.
[[nodiscard]] unsigned get1msCount();

}  // namespace ComControl

#endif  // COMCTRL_CONSOLENETWORKPROTOCOL_H
