// The diagnostics' thread messages: requests, results and output lines, sent and waited for while
// the receiver's queue is full.
#ifndef DIAGFRWK_DIAGSEND_H
#define DIAGFRWK_DIAGSEND_H

#include "diagfrwk_CommandTable.h"
#include "hlib_defs.h"

namespace DiagFramework {

// Each returns 0x80000000 and sends nothing for a null thread, command or message; otherwise the
// send's status (a name no thread has takes the message and drops it).
uint32 sendDiagRequestMessage(const char* command, unsigned int value);
uint32 sendDiagSeqRequestMessage(const char* thread, const char* command, unsigned int sequenceNo,
                                 unsigned int value);
uint32 sendDiagSeqReplyMessage(const char* command, unsigned int sequenceNo, DiagResult result, const char* message);
uint32 sendDiagResultMessage(const char* thread, const char* command, unsigned int sequenceNo, DiagResult result,
                             const char* message);
uint32 sendOutputMessage(const char* message);

// The hosting thread's name.
inline constexpr const char kDiagThreadName[] = "Diag";

}  // namespace DiagFramework

#endif  // DIAGFRWK_DIAGSEND_H
