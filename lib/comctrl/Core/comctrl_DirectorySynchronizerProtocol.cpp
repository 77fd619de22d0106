/*
 * Translates directory synchronisation calls to and from network messages that share one field
 * layout. The Encode methods hand a command to message(), which writes the fields in a fixed order
 * and finishes the buffer. The Decode methods hand the expected command to read(), which checks it
 * and takes the fields back in that same order, so the two helpers have to change together. No
 * state is kept between calls: output goes to the buffer, the position and the caller's pointers,
 * and a status code is returned.
 */
#include "comctrl_ConsoleNetworkProtocol.h"
#include "comctrl_Defs.h"
#include "comctrl_DirectorySynchronizer.h"

#include <cstring>

namespace ComControl {

namespace {

// Result, tag, directory name and, when fileName is given, the file name.
uint32 message(IWriteBuffer& view, unsigned* pos, unsigned command, const char* name, unsigned tag, unsigned result,
               const char* fileName) {
    if (pos == nullptr) return COMCTRL_E_ARG;
    *pos = 0;
    // The field count announced here has to equal the number of cnpMakeAdd calls that follow:
    // result, tag and directory name make 3, a file name makes 4. Each later step runs only while
    // r is COMCTRL_OK, so the first failure is the one returned and cnpMakeFinish is skipped.
    uint32 r = cnpMakeHeaderAndCommand(view, pos, command, fileName != nullptr ? 4 : 3);
    if (r == COMCTRL_OK) r = cnpMakeAddU32(view, pos, result);
    if (r == COMCTRL_OK) r = cnpMakeAddU32(view, pos, tag);
    if (r == COMCTRL_OK) r = cnpMakeAddText(view, pos, name);
    if (r == COMCTRL_OK && fileName != nullptr) r = cnpMakeAddText(view, pos, fileName);
    if (r == COMCTRL_OK) r = cnpMakeFinish(view, pos);
    return r;
}

// Command, result, tag and directory name; with fileName also compares the directory name and
// reads the file name.
uint32 read(const unsigned char* data, unsigned length, unsigned command, const char* own, unsigned* tag,
            unsigned* result, const char** fileName) {
    unsigned got = 0;
    uint32 r = cnpGetCommand(data, length, CNP_VERSION, &got);
    if (r != COMCTRL_OK) return r;
    // No output pointer has been written up to here, so a caller that gets COMCTRL_E_NOTMINE can
    // offer the same bytes to another Decode method with its variables unchanged.
    if (got != command) return COMCTRL_E_NOTMINE;
    cnpGetHndl cursor{};
    r = cnpGetResetData(data, &cursor);
    if (r != COMCTRL_OK) return r;
    // The calls below get the data and the cursor but no length, so the end that the message
    // states for itself is held against the received length before a field is read.
    if (cursor.end > length) return COMCTRL_E_MALFORMED;
    unsigned value = 0;
    r = cnpGetDataValue(data, &cursor, CNP_DATA_PRMTYPE_UINT32, &value, 1);
    if (r != COMCTRL_OK) return r;
    if (result != nullptr) *result = value;
    r = cnpGetDataValue(data, &cursor, CNP_DATA_PRMTYPE_UINT32, &value, 1);
    if (r != COMCTRL_OK) return r;
    if (tag != nullptr) *tag = value;
    const void* p = nullptr;
    unsigned count = 0;
    r = cnpGetDataPtr(data, &cursor, true, &p, &count);
    // Without a fileName pointer the work ends here: the directory name had to be readable, but
    // own is not looked at.
    if (r != COMCTRL_OK || fileName == nullptr) return r;
    const char* dir = static_cast<const char*>(p);
    // tag and result are already stored when the names differ, so callers have to look at the
    // return code before using them. strcmp needs two valid strings, hence the null tests in front
    // of it.
    if (dir == nullptr || own == nullptr || std::strcmp(dir, own) != 0) return 0x80000009u;
    p = nullptr;
    r = cnpGetDataPtr(data, &cursor, true, &p, &count);
    if (r != COMCTRL_OK) return r;
    *fileName = p != nullptr ? static_cast<const char*>(p) : "";
    return COMCTRL_OK;
}

}  // namespace

// Requests pass 0 in the result field, which keeps their layout the same as that of the answers:
// tag 7 gives the fields 0, 7 and name.
uint32 DirectorySynchronizeProtocol::Encode_StartDirSync(IWriteBuffer& view, unsigned* pos, const char* name,
                                                         unsigned tag) {
    return message(view, pos, CNP_COMMAND_DS_STARTDIRSYNC, name, tag, 0, nullptr);
}
uint32 DirectorySynchronizeProtocol::Encode_ReqDirSync(IWriteBuffer& view, unsigned* pos, const char* name,
                                                       unsigned tag) {
    return message(view, pos, CNP_COMMAND_DS_REQDIRSYNC, name, tag, 0, nullptr);
}
uint32 DirectorySynchronizeProtocol::Encode_FinishDirSync(IWriteBuffer& view, unsigned* pos, const char* name,
                                                          unsigned tag) {
    return message(view, pos, CNP_COMMAND_DS_FINISHDIRSYNC, name, tag, 0, nullptr);
}
uint32 DirectorySynchronizeProtocol::Encode_ComplitedDir(IWriteBuffer& view, unsigned* pos, const char* name,
                                                         unsigned tag) {
    return message(view, pos, CNP_COMMAND_DS_COMPLITEDDIR, name, tag, 0, nullptr);
}
// With tag 7 and result 5 the fields are 5, 7 and name. The separate answer command is what tells
// this message from the request when it is decoded.
uint32 DirectorySynchronizeProtocol::Encode_StartDirSyncAnswer(IWriteBuffer& view, unsigned* pos, const char* name,
                                                               unsigned tag, unsigned result) {
    return message(view, pos, CNP_COMMAND_DS_STARTDIRSYNC_ANSWER, name, tag, result, nullptr);
}
uint32 DirectorySynchronizeProtocol::Encode_ReqDirSyncAnswer(IWriteBuffer& view, unsigned* pos, const char* name,
                                                             unsigned tag, unsigned result) {
    return message(view, pos, CNP_COMMAND_DS_REQDIRSYNC_ANSWER, name, tag, result, nullptr);
}
uint32 DirectorySynchronizeProtocol::Encode_FinishDirSyncAnswer(IWriteBuffer& view, unsigned* pos, const char* name,
                                                                unsigned tag, unsigned result) {
    return message(view, pos, CNP_COMMAND_DS_FINISHDIRSYNC_ANSWER, name, tag, result, nullptr);
}
uint32 DirectorySynchronizeProtocol::Encode_ComplitedDirAnswer(IWriteBuffer& view, unsigned* pos, const char* name,
                                                               unsigned tag, unsigned result) {
    return message(view, pos, CNP_COMMAND_DS_COMPLITEDDIR_ANSWER, name, tag, result, nullptr);
}
uint32 DirectorySynchronizeProtocol::Encode_ExistFile(IWriteBuffer& view, unsigned* pos, const char* name,
                                                      unsigned tag, const char* fileName) {
    // A null pointer would make message() choose the three-field form, while Decode_ExistFile
    // reads a fourth field, so null is replaced before the call.
    return message(view, pos, CNP_COMMAND_DS_EXISTFILE, name, tag, 0, fileName != nullptr ? fileName : "");
}
uint32 DirectorySynchronizeProtocol::Encode_ExistAnswer(IWriteBuffer& view, unsigned* pos, const char* name,
                                                        unsigned tag, const char* fileName, unsigned result) {
    return message(view, pos, CNP_COMMAND_DS_EXISTFILE_ANSWER, name, tag, result, fileName != nullptr ? fileName : "");
}

// The directory name is not compared, as read() gets null for both own and fileName; only the
// command decides whether the message is accepted, and the tag is handed back.
uint32 DirectorySynchronizeProtocol::Decode_StartDirSync(const unsigned char* data, unsigned length, const char*,
                                                         unsigned* tag) {
    return read(data, length, CNP_COMMAND_DS_STARTDIRSYNC, nullptr, tag, nullptr, nullptr);
}
uint32 DirectorySynchronizeProtocol::Decode_ReqDirSync(const unsigned char* data, unsigned length, const char*,
                                                       unsigned* tag) {
    return read(data, length, CNP_COMMAND_DS_REQDIRSYNC, nullptr, tag, nullptr, nullptr);
}
uint32 DirectorySynchronizeProtocol::Decode_FinishDirSync(const unsigned char* data, unsigned length, const char*,
                                                          unsigned* tag) {
    return read(data, length, CNP_COMMAND_DS_FINISHDIRSYNC, nullptr, tag, nullptr, nullptr);
}
uint32 DirectorySynchronizeProtocol::Decode_ComplitedDir(const unsigned char* data, unsigned length, const char*,
                                                         unsigned* tag) {
    return read(data, length, CNP_COMMAND_DS_COMPLITEDDIR, nullptr, tag, nullptr, nullptr);
}
// The return value tells only whether the message could be read. An answer carrying 5 comes back
// as COMCTRL_OK with 5 in result.
uint32 DirectorySynchronizeProtocol::Decode_StartDirSyncAnswer(const unsigned char* data, unsigned length,
                                                               const char*, unsigned* tag, unsigned* result) {
    return read(data, length, CNP_COMMAND_DS_STARTDIRSYNC_ANSWER, nullptr, tag, result, nullptr);
}
uint32 DirectorySynchronizeProtocol::Decode_ReqDirSyncAnswer(const unsigned char* data, unsigned length, const char*,
                                                             unsigned* tag, unsigned* result) {
    return read(data, length, CNP_COMMAND_DS_REQDIRSYNC_ANSWER, nullptr, tag, result, nullptr);
}
uint32 DirectorySynchronizeProtocol::Decode_FinishDirSyncAnswer(const unsigned char* data, unsigned length,
                                                                const char*, unsigned* tag, unsigned* result) {
    return read(data, length, CNP_COMMAND_DS_FINISHDIRSYNC_ANSWER, nullptr, tag, result, nullptr);
}
uint32 DirectorySynchronizeProtocol::Decode_ComplitedDirAnswer(const unsigned char* data, unsigned length,
                                                               const char*, unsigned* tag, unsigned* result) {
    return read(data, length, CNP_COMMAND_DS_COMPLITEDDIR_ANSWER, nullptr, tag, result, nullptr);
}
uint32 DirectorySynchronizeProtocol::Decode_ExistFile(const unsigned char* data, unsigned length, const char* name,
                                                      unsigned* tag, const char** fileName) {
    // The local pointer keeps the caller's fileName unchanged when read() fails before the file
    // name, as on a different directory. What is handed out is the pointer from cnpGetDataPtr; no
    // copy is made here.
    const char* file = nullptr;
    const uint32 r = read(data, length, CNP_COMMAND_DS_EXISTFILE, name, tag, nullptr, &file);
    if (fileName != nullptr && file != nullptr) *fileName = file;
    return r;
}
// Takes apart what Encode_ExistAnswer builds. The directory is compared with name in read(), while
// tag and file name are only handed back, so matching them to a pending question is left to the
// caller.
uint32 DirectorySynchronizeProtocol::Decode_ExistFileAnswer(const unsigned char* data, unsigned length,
                                                            const char* name, unsigned* tag, const char** fileName,
                                                            unsigned* result) {
    const char* file = nullptr;
    const uint32 r = read(data, length, CNP_COMMAND_DS_EXISTFILE_ANSWER, name, tag, result, &file);
    if (fileName != nullptr && file != nullptr) *fileName = file;
    return r;
}

}  // namespace ComControl
