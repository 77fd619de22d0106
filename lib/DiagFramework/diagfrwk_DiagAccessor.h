// The entry point of other threads to the diagnostics: command look-ups, requests, replies,
// output lines and the log. Callable from any thread.
#ifndef DIAGFRWK_DIAGACCESSOR_H
#define DIAGFRWK_DIAGACCESSOR_H

#include "diagfrwk_CommandTable.h"
#include "hlib_defs.h"

namespace DiagFramework {

class DiagAccessor {
public:
    static constexpr uint32 kUnknownCategory = 0xFFFFFFFFu;
    static constexpr uint32 kPresetCategory = 0xFFFFFFFEu;

    // Names compare without regard to case. -1 for a null or unknown name.
    [[nodiscard]] static int getCommandId(const char* name);
    // Null for a negative or unknown id.
    [[nodiscard]] static const char* getCommandName(int id);
    [[nodiscard]] static unsigned int getCommandCategory(int id);

    static uint32 sendDiagRequest(const char* name, unsigned int value);
    // Value 0; 0x80000000 for an unknown id.
    static uint32 sendDiagRequest(int id);
    static uint32 replyDiagResult(const char* name, unsigned int sequenceNo, DiagResult result, const char* message);
    // 0x80000000 and nothing sent for an unknown id.
    static uint32 replyDiagResult(int id, unsigned int sequenceNo, DiagResult result, const char* message);
    // For a thread that does not know the step it answers.
    static uint32 replyDiagResultByOtherThread(const char* name, DiagResult result, const char* message);
    static uint32 replyDiagResultByOtherThread(int id, DiagResult result, const char* message);
    static uint32 outputMessage(const char* text);
    // DiagLogger::getAll.
    static unsigned int getDiagLog(char* buffer, unsigned int size);
};

}  // namespace DiagFramework

#endif  // DIAGFRWK_DIAGACCESSOR_H
