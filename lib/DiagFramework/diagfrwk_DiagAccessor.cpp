/*
 * Gives other code static calls to look up commands and to pass requests, replies and output lines
 * on to the send functions. Names and ids are resolved against the presets first and the command
 * table second. The calls that take an id turn it into a name and send that, so an unknown id
 * travels on as a null name. No state is kept here; the log text comes from the DiagLogger
 * singleton.
 */
#include "diagfrwk_DiagAccessor.h"

#include "diagfrwk_DiagLogger.h"
#include "diagfrwk_DiagSend.h"

#include <strings.h>

namespace DiagFramework {

int DiagAccessor::getCommandId(const char* name) {
    if (name == nullptr) return -1;
    if (const DIAG_PRESET_COMMAND* p = findPresetByName(name)) return static_cast<int>(p->id);
    // Ends at the row with the negative id, so that row's null name never reaches strcasecmp.
    for (const DIAG_COMMAND_INFO* row = getDiagCommandInfoTable(); row->commandId >= 0; ++row) {
        if (strcasecmp(row->name, name) == 0) return static_cast<int>(row - getDiagCommandInfoTable());
    }
    return -1;
}

const char* DiagAccessor::getCommandName(int id) {
    if (id < 0) return nullptr;
    if (const DIAG_PRESET_COMMAND* p = findPresetById(static_cast<uint32>(id))) return p->name;
    // The bound leaves out the end row: 105 gives "FACTORY_SET", 106 gives null.
    if (static_cast<uint32>(id) < kDiagCommandNum) return getDiagCommandInfoTable()[id].name;
    return nullptr;
}

// Presets have no category of their own and share kPresetCategory, which differs from the value
// for an unknown id.
unsigned int DiagAccessor::getCommandCategory(int id) {
    if (id < 0) return kUnknownCategory;
    if (findPresetById(static_cast<uint32>(id)) != nullptr) return kPresetCategory;
    if (static_cast<uint32>(id) < kDiagCommandNum) return getDiagCommandInfoTable()[id].category;
    return kUnknownCategory;
}

uint32 DiagAccessor::sendDiagRequest(const char* name, unsigned int value) {
    return sendDiagRequestMessage(name, value);
}

uint32 DiagAccessor::sendDiagRequest(int id) { return sendDiagRequestMessage(getCommandName(id), 0); }

uint32 DiagAccessor::replyDiagResult(const char* name, unsigned int sequenceNo, DiagResult result,
                                     const char* message) {
    return sendDiagSeqReplyMessage(name, sequenceNo, result, message);
}

uint32 DiagAccessor::replyDiagResult(int id, unsigned int sequenceNo, DiagResult result, const char* message) {
    return sendDiagSeqReplyMessage(getCommandName(id), sequenceNo, result, message);
}

uint32 DiagAccessor::replyDiagResultByOtherThread(const char* name, DiagResult result, const char* message) {
    // kCurrentSequence stands in for the step number, which this caller does not have.
    return sendDiagSeqReplyMessage(name, kCurrentSequence, result, message);
}

uint32 DiagAccessor::replyDiagResultByOtherThread(int id, DiagResult result, const char* message) {
    return sendDiagSeqReplyMessage(getCommandName(id), kCurrentSequence, result, message);
}

uint32 DiagAccessor::outputMessage(const char* text) { return sendOutputMessage(text); }

unsigned int DiagAccessor::getDiagLog(char* buffer, unsigned int size) {
    return DiagLogger::getInstance().getAll(buffer, size);
}

}  // namespace DiagFramework
