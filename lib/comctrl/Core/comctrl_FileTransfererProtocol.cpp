/*
 * Builds and parses the messages of a file transfer: start, request, data, cancel and remove, each
 * with its answer. Every message opens with the same four items, so encoders go through
 * beginMessage() and decoders through readCommon(); the larger messages then add or read their
 * extra items in a fixed order and type. An encoder states its item count up front and closes with
 * cnpMakeFinish(). No state is kept between calls, so an encoder and its decoder have to be
 * changed together.
 */
#include "comctrl_ConsoleNetworkProtocol.h"
#include "comctrl_Defs.h"
#include "comctrl_FileTransferer.h"

#include <cstring>

namespace ComControl {

namespace {

// Header and the four items every message starts with: result, tag, transferer name, file name.
uint32 beginMessage(IWriteBuffer& view, unsigned* pos, unsigned command, unsigned char items, unsigned result,
                    unsigned tag, const char* name, const char* fileName) {
    // A null pos is refused before the dereference below. The encoders all come through here, so
    // none of them repeats the check.
    if (pos == nullptr) return COMCTRL_E_ARG;
    *pos = 0;
    // items must equal the number of items the encoder goes on to add, these four included.
    // Encode_Send, for example, passes 7 for 4 common items plus offset, data and last flag.
    uint32 r = cnpMakeHeaderAndCommand(view, pos, command, items);
    // Each step runs only if the one before it succeeded, so the caller gets the first error. *pos
    // is not wound back here on failure; the return code alone tells whether the message counts.
    if (r == COMCTRL_OK) r = cnpMakeAddU32(view, pos, result);
    if (r == COMCTRL_OK) r = cnpMakeAddU32(view, pos, tag);
    if (r == COMCTRL_OK) r = cnpMakeAddText(view, pos, name);
    if (r == COMCTRL_OK) r = cnpMakeAddText(view, pos, fileName);
    return r;
}

// Serves the messages that consist of the four common items and nothing else. Here tag comes
// before result, while beginMessage() takes result first; both are unsigned, so the compiler does
// not notice a swap.
uint32 simpleMessage(IWriteBuffer& view, unsigned* pos, unsigned command, const char* name, const char* fileName,
                     unsigned tag, unsigned result) {
    uint32 r = beginMessage(view, pos, command, 4, result, tag, name, fileName);
    if (r == COMCTRL_OK) r = cnpMakeFinish(view, pos);
    return r;
}

// Checks the command and reads the four common items; the cursor is left at the fifth.
uint32 readCommon(const unsigned char* data, unsigned length, unsigned command, cnpGetHndl& cursor,
                  unsigned* result, unsigned* tag, const char** name, const char** fileName) {
    unsigned got = 0;
    uint32 r = cnpGetCommand(data, length, CNP_VERSION, &got);
    if (r != COMCTRL_OK) return r;
    // Another command gets a code of its own, so a caller can tell a message meant for a different
    // decoder from a damaged one. No output has been touched at this point.
    if (got != command) return COMCTRL_E_NOTMINE;
    r = cnpGetResetData(data, &cursor);
    if (r != COMCTRL_OK) return r;
    // cnpGetResetData() is not given length, so the end it puts into the cursor must be held
    // against the bytes received before an item is read. With end 40 and length 32 the message is
    // refused.
    if (cursor.end > length) return COMCTRL_E_MALFORMED;
    unsigned value = 0;
    r = cnpGetDataValue(data, &cursor, CNP_DATA_PRMTYPE_UINT32, &value, 1);
    if (r != COMCTRL_OK) return r;
    // Outputs are optional, but a null one still has its item read, because the cursor has to pass
    // it to reach the next. Outputs are stored as reading proceeds: an error at the file name
    // leaves result, tag and name already set.
    if (result != nullptr) *result = value;
    r = cnpGetDataValue(data, &cursor, CNP_DATA_PRMTYPE_UINT32, &value, 1);
    if (r != COMCTRL_OK) return r;
    if (tag != nullptr) *tag = value;
    const void* p = nullptr;
    unsigned count = 0;
    // Text items pass true where readBytes() passes false. The pointer is handed on without a copy
    // being made here, and count is not used for text.
    r = cnpGetDataPtr(data, &cursor, true, &p, &count);
    if (r != COMCTRL_OK) return r;
    if (name != nullptr) *name = static_cast<const char*>(p);
    // Cleared so that the transferer name can never be reported as the file name.
    p = nullptr;
    r = cnpGetDataPtr(data, &cursor, true, &p, &count);
    if (r != COMCTRL_OK) return r;
    if (fileName != nullptr) *fileName = static_cast<const char*>(p);
    return COMCTRL_OK;
}

// An item of one-byte elements (identity, data): its count is then its size in bytes. An item
// of wider or zero-width elements would let the count disagree with the bytes present.
uint32 readBytes(const unsigned char* data, cnpGetHndl& cursor, const unsigned char** bytes, unsigned* count) {
    // The type byte is peeked before cnpGetDataPtr() moves the cursor past the item. The two
    // bounds keep the peek inside the items; outside them the type becomes 0, which the width
    // check below refuses.
    const unsigned char type = cursor.index < cursor.count && cursor.position < cursor.end ? data[cursor.position] : 0;
    const void* p = nullptr;
    unsigned n = 0;
    const uint32 r = cnpGetDataPtr(data, &cursor, false, &p, &n);
    if (r != COMCTRL_OK) return r;
    // The low four bits must be exactly 1. A type of 0x12 gives 0x12 & 0x0F = 2 and is refused,
    // although the cursor has already moved on; the outputs stay untouched. An empty item passes
    // and yields a null pointer with count 0.
    if ((type & 0x0Fu) != 1) return COMCTRL_E_MALFORMED;
    *bytes = n > 0 ? static_cast<const unsigned char*>(p) : nullptr;
    *count = n;
    return COMCTRL_OK;
}

// Counterpart of simpleMessage(). The cursor is dropped afterwards, so items beyond the fourth
// would go unnoticed.
uint32 decodeSimple(const unsigned char* data, unsigned length, unsigned command, const char** name,
                    const char** fileName, unsigned* tag, unsigned* result) {
    cnpGetHndl cursor{};
    return readCommon(data, length, command, cursor, result, tag, name, fileName);
}

}  // namespace

// Adds the size and the identity as items five and six. The result slot is filled with 0, because
// a request has no result but keeps the layout shared with the answers.
uint32 FileTransfererProtocol::Encode_StartSend(IWriteBuffer& view, unsigned* pos, const char* name,
                                                const char* fileName, unsigned size, unsigned tag,
                                                const unsigned char* identity, unsigned identityLength) {
    // Without an identity the item is still written, with zero elements, so the announced count of
    // 6 stays true.
    if (identity == nullptr) identityLength = 0;
    uint32 r = beginMessage(view, pos, CNP_COMMAND_FT_STARTSEND, 6, 0, tag, name, fileName);
    if (r == COMCTRL_OK) r = cnpMakeAddU32(view, pos, size);
    if (r == COMCTRL_OK) r = cnpMakeAddPrmTypeAndData(view, pos, CNP_DATA_PRMTYPE_UINT8, identity, identityLength, nullptr);
    if (r == COMCTRL_OK) r = cnpMakeFinish(view, pos);
    return r;
}

// Answers carry the outcome in the result slot and repeat name, file name and tag.
uint32 FileTransfererProtocol::Encode_StartSendAnswer(IWriteBuffer& view, unsigned* pos, const char* name,
                                                      const char* fileName, unsigned tag, unsigned result) {
    return simpleMessage(view, pos, CNP_COMMAND_FT_STARTSEND_ANSWER, name, fileName, tag, result);
}

// Result is sent as 0 and Decode_ReqSend() does not report it; the same holds for the cancel and
// remove requests.
uint32 FileTransfererProtocol::Encode_ReqSend(IWriteBuffer& view, unsigned* pos, const char* name,
                                              const char* fileName, unsigned tag) {
    return simpleMessage(view, pos, CNP_COMMAND_FT_REQSEND, name, fileName, tag, 0);
}

uint32 FileTransfererProtocol::Encode_ReqSendAnswer(IWriteBuffer& view, unsigned* pos, const char* name,
                                                    const char* fileName, unsigned tag, unsigned result) {
    return simpleMessage(view, pos, CNP_COMMAND_FT_REQSEND_ANSWER, name, fileName, tag, result);
}

// Carries one piece of the file. The order offset, data, last flag is what Decode_Send() expects,
// and the flag travels as a 16-bit value, so both sides must keep that type.
uint32 FileTransfererProtocol::Encode_Send(IWriteBuffer& view, unsigned* pos, const char* name,
                                           const char* fileName, unsigned offset, const unsigned char* data,
                                           unsigned length, bool last, unsigned tag) {
    // A null data pointer becomes an empty item. A message with no bytes can therefore still carry
    // the last flag.
    if (data == nullptr) length = 0;
    uint32 r = beginMessage(view, pos, CNP_COMMAND_FT_SEND, 7, 0, tag, name, fileName);
    if (r == COMCTRL_OK) r = cnpMakeAddU32(view, pos, offset);
    if (r == COMCTRL_OK) r = cnpMakeAddPrmTypeAndData(view, pos, CNP_DATA_PRMTYPE_UINT8, data, length, nullptr);
    const unsigned short lastValue = last ? 1 : 0;
    if (r == COMCTRL_OK) r = cnpMakeAddPrmTypeAndData(view, pos, CNP_DATA_PRMTYPE_UINT16, &lastValue, 1, nullptr);
    if (r == COMCTRL_OK) r = cnpMakeFinish(view, pos);
    return r;
}

// Reports on a piece without returning its bytes: offset and length follow as two plain numbers,
// which makes 6 items.
uint32 FileTransfererProtocol::Encode_SendAnswer(IWriteBuffer& view, unsigned* pos, const char* name,
                                                 const char* fileName, unsigned offset, unsigned length,
                                                 unsigned tag, unsigned result) {
    uint32 r = beginMessage(view, pos, CNP_COMMAND_FT_SEND_ANSWER, 6, result, tag, name, fileName);
    if (r == COMCTRL_OK) r = cnpMakeAddU32(view, pos, offset);
    if (r == COMCTRL_OK) r = cnpMakeAddU32(view, pos, length);
    if (r == COMCTRL_OK) r = cnpMakeFinish(view, pos);
    return r;
}

uint32 FileTransfererProtocol::Encode_Cancel(IWriteBuffer& view, unsigned* pos, const char* name,
                                             const char* fileName, unsigned tag) {
    return simpleMessage(view, pos, CNP_COMMAND_FT_CANCEL, name, fileName, tag, 0);
}

uint32 FileTransfererProtocol::Encode_CancelAnswer(IWriteBuffer& view, unsigned* pos, const char* name,
                                                   const char* fileName, unsigned tag, unsigned result) {
    return simpleMessage(view, pos, CNP_COMMAND_FT_CANCEL_ANSWER, name, fileName, tag, result);
}

uint32 FileTransfererProtocol::Encode_Remove(IWriteBuffer& view, unsigned* pos, const char* name,
                                             const char* fileName, unsigned tag) {
    return simpleMessage(view, pos, CNP_COMMAND_FT_REMOVE, name, fileName, tag, 0);
}

uint32 FileTransfererProtocol::Encode_RemoveAnswer(IWriteBuffer& view, unsigned* pos, const char* name,
                                                   const char* fileName, unsigned tag, unsigned result) {
    return simpleMessage(view, pos, CNP_COMMAND_FT_REMOVE_ANSWER, name, fileName, tag, result);
}

// Reads the size after the common items, then the identity if there is one. The result item is
// read but not handed out.
uint32 FileTransfererProtocol::Decode_StartSend(const unsigned char* data, unsigned length, const char** name,
                                                const char** fileName, unsigned* size, unsigned* tag,
                                                const unsigned char** identity, unsigned* identityLength) {
    cnpGetHndl cursor{};
    uint32 r = readCommon(data, length, CNP_COMMAND_FT_STARTSEND, cursor, nullptr, tag, name, fileName);
    if (r != COMCTRL_OK) return r;
    unsigned value = 0;
    r = cnpGetDataValue(data, &cursor, CNP_DATA_PRMTYPE_UINT32, &value, 1);
    if (r != COMCTRL_OK) return r;
    if (size != nullptr) *size = value;
    // The identity is optional on receipt: with five items the call succeeds and leaves identity
    // and identityLength as they were. A caller must set both beforehand, or it cannot tell an
    // absent identity from an old value.
    if (cursor.count < 6) return COMCTRL_OK;
    const unsigned char* p = nullptr;
    unsigned count = 0;
    r = readBytes(data, cursor, &p, &count);
    if (r != COMCTRL_OK) return r;
    if (identity != nullptr) *identity = p;
    if (identityLength != nullptr) *identityLength = count;
    return COMCTRL_OK;
}

uint32 FileTransfererProtocol::Decode_StartSendAnswer(const unsigned char* data, unsigned length, const char** name,
                                                      const char** fileName, unsigned* tag, unsigned* result) {
    return decodeSimple(data, length, CNP_COMMAND_FT_STARTSEND_ANSWER, name, fileName, tag, result);
}

uint32 FileTransfererProtocol::Decode_ReqSend(const unsigned char* data, unsigned length, const char** name,
                                              const char** fileName, unsigned* tag) {
    return decodeSimple(data, length, CNP_COMMAND_FT_REQSEND, name, fileName, tag, nullptr);
}

uint32 FileTransfererProtocol::Decode_ReqSendAnswer(const unsigned char* data, unsigned length, const char** name,
                                                    const char** fileName, unsigned* tag, unsigned* result) {
    return decodeSimple(data, length, CNP_COMMAND_FT_REQSEND_ANSWER, name, fileName, tag, result);
}

// Outputs are filled in item order, so a failure at the last flag returns an error with offset,
// bytes and count already set. An empty data item gives bytes null and count 0.
uint32 FileTransfererProtocol::Decode_Send(const unsigned char* data, unsigned length, const char** name,
                                           const char** fileName, unsigned* offset, const unsigned char** bytes,
                                           unsigned* count, bool* last, unsigned* tag) {
    cnpGetHndl cursor{};
    uint32 r = readCommon(data, length, CNP_COMMAND_FT_SEND, cursor, nullptr, tag, name, fileName);
    if (r != COMCTRL_OK) return r;
    unsigned value = 0;
    r = cnpGetDataValue(data, &cursor, CNP_DATA_PRMTYPE_UINT32, &value, 1);
    if (r != COMCTRL_OK) return r;
    if (offset != nullptr) *offset = value;
    const unsigned char* p = nullptr;
    unsigned n = 0;
    r = readBytes(data, cursor, &p, &n);
    if (r != COMCTRL_OK) return r;
    if (bytes != nullptr) *bytes = p;
    if (count != nullptr) *count = n;
    unsigned short flag = 0;
    r = cnpGetDataValue(data, &cursor, CNP_DATA_PRMTYPE_UINT16, &flag, 1);
    if (r != COMCTRL_OK) return r;
    // Any non-zero value counts as true, not just the 1 that Encode_Send() writes.
    if (last != nullptr) *last = flag != 0;
    return COMCTRL_OK;
}

// Here count is a number sent by the peer, not the size of an item in this message, so nothing in
// the message confirms it.
uint32 FileTransfererProtocol::Decode_SendAnswer(const unsigned char* data, unsigned length, const char** name,
                                                 const char** fileName, unsigned* offset, unsigned* count,
                                                 unsigned* tag, unsigned* result) {
    cnpGetHndl cursor{};
    uint32 r = readCommon(data, length, CNP_COMMAND_FT_SEND_ANSWER, cursor, result, tag, name, fileName);
    if (r != COMCTRL_OK) return r;
    unsigned value = 0;
    r = cnpGetDataValue(data, &cursor, CNP_DATA_PRMTYPE_UINT32, &value, 1);
    if (r != COMCTRL_OK) return r;
    if (offset != nullptr) *offset = value;
    r = cnpGetDataValue(data, &cursor, CNP_DATA_PRMTYPE_UINT32, &value, 1);
    if (r != COMCTRL_OK) return r;
    if (count != nullptr) *count = value;
    return COMCTRL_OK;
}

// Passes null for result, which makes readCommon() step over that item.
uint32 FileTransfererProtocol::Decode_Cancel(const unsigned char* data, unsigned length, const char** name,
                                             const char** fileName, unsigned* tag) {
    return decodeSimple(data, length, CNP_COMMAND_FT_CANCEL, name, fileName, tag, nullptr);
}

uint32 FileTransfererProtocol::Decode_CancelAnswer(const unsigned char* data, unsigned length, const char** name,
                                                   const char** fileName, unsigned* tag, unsigned* result) {
    return decodeSimple(data, length, CNP_COMMAND_FT_CANCEL_ANSWER, name, fileName, tag, result);
}

uint32 FileTransfererProtocol::Decode_Remove(const unsigned char* data, unsigned length, const char** name,
                                             const char** fileName, unsigned* tag) {
    return decodeSimple(data, length, CNP_COMMAND_FT_REMOVE, name, fileName, tag, nullptr);
}

// Both result and tag may be null if the caller does not need them, as in the other decoders.
uint32 FileTransfererProtocol::Decode_RemoveAnswer(const unsigned char* data, unsigned length, const char** name,
                                                   const char** fileName, unsigned* tag, unsigned* result) {
    return decodeSimple(data, length, CNP_COMMAND_FT_REMOVE_ANSWER, name, fileName, tag, result);
}

}  // namespace ComControl
