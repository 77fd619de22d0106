// Stands in for the diagnostics framework's accessor, replaced by it: command ids by name and
// a record of the replies.
#ifndef COMMON_DIAGACCESSOR_H
#define COMMON_DIAGACCESSOR_H

#include "hlib_defs.h"

#include <string>
#include <vector>

namespace DiagFramework {

class DiagAccessor {
public:
    static constexpr uint32 kUnknownCommand = 0xFFFFFFFFu;

    struct Reply {
        uint32 commandId;
        uint32 sequenceNo;
        uint32 result;
        std::string message;
        bool hasMessage;
    };

    // The id of a diagnostic command name; 0xFFFFFFFF when unknown.
    [[nodiscard]] static uint32 getCommandId(const char* name);
    // Recorded in order; the diagnostics thread that would carry them does not exist here.
    static uint32 replyDiagResult(uint32 commandId, uint32 sequenceNo, uint32 result, const char* message);

    [[nodiscard]] static std::vector<Reply> replies();
    static void clearReplies();
};

}  // namespace DiagFramework

#endif  // COMMON_DIAGACCESSOR_H
