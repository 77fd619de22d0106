// The run state of one diagnostic command: its step, its result so far and the texts collected
// from the replies.
#ifndef DIAGFRWK_DIAGCOMMAND_H
#define DIAGFRWK_DIAGCOMMAND_H

#include "diagfrwk_CommandTable.h"
#include "hlib_defs.h"

#include <string>

namespace DiagFramework {

// Results: 0 success, 0x80000000 failure.
class DiagCommand {
public:
    // Idle, result pass, empty message.
    explicit DiagCommand(const DIAG_COMMAND_INFO* row = nullptr);

    uint32 reset();
    uint32 stopSequence();
    uint32 startSequence();
    // A result other than pass fails the command; a text is appended after a blank.
    uint32 setSequenceResult(DiagResult result, const char* text);
    uint32 proceedSequence();

    [[nodiscard]] const char* commandName() const;
    [[nodiscard]] int32 commandId() const;
    [[nodiscard]] uint32 category() const;
    // The destination of the step (-1: the current one); null for no such step.
    [[nodiscard]] const char* destThreadId(int step = -1) const;
    [[nodiscard]] int32 sequenceNo() const { return m_sequenceNo; }
    [[nodiscard]] DiagResult diagResult() const { return m_result; }
    [[nodiscard]] const char* messageStr() const { return m_message.c_str(); }
    [[nodiscard]] bool isExecuting() const { return m_sequenceNo >= 0; }
    [[nodiscard]] bool isLastSequence() const;

private:
    static constexpr int32 kIdle = -1;
    static constexpr int32 kLastStep = static_cast<int32>(kDiagSteps) - 1;

    const DIAG_COMMAND_INFO* m_row;
    int32 m_sequenceNo;
    DiagResult m_result;
    std::string m_message;
};

}  // namespace DiagFramework

#endif  // DIAGFRWK_DIAGCOMMAND_H
