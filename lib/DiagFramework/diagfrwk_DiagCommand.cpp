/*
 * Tracks one diagnostic command through its steps: startSequence() clears the outcome, results are
 * then gathered step by step, and proceedSequence() moves on. The table row, which may be null,
 * supplies name, category and the thread for each step.
 */
#include "diagfrwk_DiagCommand.h"

namespace DiagFramework {

DiagCommand::DiagCommand(const DIAG_COMMAND_INFO* row)
    : m_row(row), m_sequenceNo(kIdle), m_result(DIAG_RESULT_PASS) {}

uint32 DiagCommand::reset() {
    // Result and message are kept, so they can still be read until the next start.
    m_sequenceNo = kIdle;
    return HLIB_OK;
}

uint32 DiagCommand::stopSequence() {
    m_sequenceNo = kIdle;
    return HLIB_OK;
}

uint32 DiagCommand::startSequence() {
    m_sequenceNo = 0;
    m_result = DIAG_RESULT_PASS;
    m_message.clear();
    return HLIB_OK;
}

uint32 DiagCommand::setSequenceResult(DiagResult result, const char* text) {
    if (m_sequenceNo > kLastStep) return HLIB_E_FAIL;
    // A failure sticks: a later pass does not undo it, and "not processed" counts as one.
    if (result != DIAG_RESULT_PASS) m_result = DIAG_RESULT_FAIL;
    if (text != nullptr) {
        if (!m_message.empty()) m_message += ' ';
        m_message += text;
    }
    return HLIB_OK;
}

uint32 DiagCommand::proceedSequence() {
    // The step may move one past the last; from there both this and setSequenceResult() refuse.
    if (m_sequenceNo > kLastStep) return HLIB_E_FAIL;
    ++m_sequenceNo;
    return HLIB_OK;
}

const char* DiagCommand::commandName() const { return m_row != nullptr ? m_row->name : nullptr; }

int32 DiagCommand::commandId() const { return m_row != nullptr ? m_row->commandId : 0; }

uint32 DiagCommand::category() const { return m_row != nullptr ? m_row->category : 0; }

const char* DiagCommand::destThreadId(int step) const {
    if (m_row == nullptr) return nullptr;
    // -1 asks for the current step.
    if (step == -1) step = m_sequenceNo;
    if (step < 0 || step > kLastStep) return nullptr;
    return m_row->destThread[step];
}

bool DiagCommand::isLastSequence() const {
    if (m_row == nullptr) return true;
    const int32 next = m_sequenceNo + 1;
    if (next > kLastStep) return true;
    // An idle command's next step is step 0.
    if (next < 0) return false;
    // For row 62, step 0 is not the last because step 1 names "DSP"; step 1 is, as step 2 is null.
    return m_row->destThread[next] == nullptr;
}

}  // namespace DiagFramework
