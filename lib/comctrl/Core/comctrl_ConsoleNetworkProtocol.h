// The message codec: encoders that write one message into a write view, decoders that walk the
// items of a received payload, and the mapping of local results to answer codes.
#ifndef COMCTRL_CONSOLENETWORKPROTOCOL_H
#define COMCTRL_CONSOLENETWORKPROTOCOL_H

#include "comctrl_IWriteBuffer.h"
#include "hlib_HVariant.h"
#include "hlib_defs.h"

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

// Encoders. pos is the offset of the next byte of the message from the view's write pointer;
// nothing becomes part of the frame before cnpMakeFinish or cnpMakeSimpleCommand. Every size
// check is made in 64 bits: a count whose bytes do not fit is refused before anything of it is
// written.
uint32 cnpMakeHeaderAndCommand(IWriteBuffer& view, unsigned* pos, unsigned command, unsigned char itemCount);
// count elements in the machine's own representation of type (a text's count includes its 0x00).
uint32 cnpMakeAddPrmTypeAndData(IWriteBuffer& view, unsigned* pos, unsigned char type, const void* data,
                                unsigned count, const IPacketDataConverter* converter);
// Raw big-endian elements without type or count, for a service's fixed fields.
uint32 cnpMakeAddData(IWriteBuffer& view, unsigned* pos, const unsigned char* data, unsigned count);
uint32 cnpMakeAddData(IWriteBuffer& view, unsigned* pos, const unsigned short* data, unsigned count);
uint32 cnpMakeAddData(IWriteBuffer& view, unsigned* pos, const unsigned int* data, unsigned count);
uint32 cnpMakeAddData(IWriteBuffer& view, unsigned* pos, const float* data, unsigned count);
// Writes the length and finishes pos bytes; the caller reports pos as the frame's payload size.
uint32 cnpMakeFinish(IWriteBuffer& view, const unsigned* pos);
uint32 cnpMakeSimpleCommand(IWriteBuffer& view, unsigned* pos, unsigned command);

// Decoders over a payload whose length the caller knows. Every refusal of a received message
// is 0x80000007 with one error line in the device log.
// Checks the version and that the length field matches length (at least 9 bytes).
uint32 cnpGetCommand(const unsigned char* data, unsigned length, unsigned char version, unsigned* command,
                     unsigned char* versionOut = nullptr);
// Trusts the length field: call cnpGetCommand (or compare end with the payload length) first.
uint32 cnpGetResetData(const unsigned char* data, cnpGetHndl* cursor);
// The next integer item into out, converted to toType's width; at most maxCount elements.
uint32 cnpGetDataValue(const unsigned char* data, cnpGetHndl* cursor, unsigned char toType, void* out,
                       unsigned maxCount);
// The next item in place: elements (null for a count of 0) and its element count.
uint32 cnpGetDataPtr(const unsigned char* data, cnpGetHndl* cursor, bool text, const void** elements,
                     unsigned* count);
// The next item as one number, a text or binary data.
uint32 cnpGetDataValueForSetPrm(const unsigned char* data, cnpGetHndl* cursor, HVariant* value);

// The answer code that carries a local result on the wire.
[[nodiscard]] uint32 cnpGetAnswer(unsigned code);

// The operating system's millisecond tick.
[[nodiscard]] unsigned get1msCount();

}  // namespace ComControl

#endif  // COMCTRL_CONSOLENETWORKPROTOCOL_H
