/*
 * Packs diagnostic requests, results and output lines into user messages and sends them by thread
 * name. Two helpers build the requests and results; the public functions differ in the
 * destination, which is either the console's thread or a named one, and in how the step is given.
 */
#include "diagfrwk_DiagSend.h"

#include "tms_AbstractMessage.h"

namespace DiagFramework {

namespace {

uint32 sendRequest(const char* thread, const char* command, bool signedZero, unsigned int sequenceNo,
                   unsigned int value) {
    if (thread == nullptr || command == nullptr) return HLIB_E_FAIL;
    TMS::AbstractMessage m(TMS::MESSAGE_USER, kDiagRequestMessage);
    (void)m.addData("CommandName", command);
    // Selects the stored type of the step: a signed 0, with sequenceNo ignored, or the unsigned
    // number passed in.
    if (signedZero) {
        (void)m.addData("SequenceNo", static_cast<int32>(0));
    } else {
        (void)m.addData("SequenceNo", static_cast<uint32>(sequenceNo));
    }
    (void)m.addData("Value", static_cast<uint32>(value));
    return m.sendWithWaiting(thread);
}

uint32 sendResult(const char* thread, const char* command, unsigned int sequenceNo, DiagResult result,
                  const char* message) {
    if (thread == nullptr || command == nullptr) return HLIB_E_FAIL;
    TMS::AbstractMessage m(TMS::MESSAGE_USER, kDiagResultMessage);
    (void)m.addData("CommandName", command);
    (void)m.addData("SequenceNo", static_cast<uint32>(sequenceNo));
    (void)m.addData("Result", static_cast<int32>(result));
    (void)m.addData("Message", message != nullptr ? message : "");
    return m.sendWithWaiting(thread);
}

}  // namespace

// Starts a command at the console, so the step is fixed at 0.
uint32 sendDiagRequestMessage(const char* command, unsigned int value) {
    return sendRequest(kDiagThreadName, command, true, 0, value);
}

uint32 sendDiagSeqRequestMessage(const char* thread, const char* command, unsigned int sequenceNo,
                                 unsigned int value) {
    return sendRequest(thread, command, false, sequenceNo, value);
}

// Goes to the console as a thread's answer; sendDiagResultMessage sends the same kind of message
// outward with the final verdict.
uint32 sendDiagSeqReplyMessage(const char* command, unsigned int sequenceNo, DiagResult result, const char* message) {
    return sendResult(kDiagThreadName, command, sequenceNo, result, message);
}

uint32 sendDiagResultMessage(const char* thread, const char* command, unsigned int sequenceNo, DiagResult result,
                             const char* message) {
    return sendResult(thread, command, sequenceNo, result, message);
}

uint32 sendOutputMessage(const char* message) {
    // Unlike in a result, the text is the whole content here, so null is refused.
    if (message == nullptr) return HLIB_E_FAIL;
    TMS::AbstractMessage m(TMS::MESSAGE_USER, kDiagOutputMessage);
    (void)m.addData("Message", message);
    return m.sendWithWaiting(kDiagThreadName);
}

}  // namespace DiagFramework
