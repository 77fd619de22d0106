// The fixed tables of the diagnostics: the commands with their destination threads, and the
// preset commands the console handles itself.
#ifndef DIAGFRWK_COMMANDTABLE_H
#define DIAGFRWK_COMMANDTABLE_H

#include "hlib_defs.h"

namespace DiagFramework {

// 0 fail, 1 pass, 2 not processed.
enum DiagResult : int32 {
    DIAG_RESULT_FAIL = 0,
    DIAG_RESULT_PASS = 1,
    DIAG_RESULT_NOT_PROCESSED = 2,
};

constexpr uint32 kDiagSteps = 4;

struct DIAG_COMMAND_INFO {
    int32 commandId;  // the row's index; negative ends the table
    uint32 category;
    const char* name;
    const char* destThread[kDiagSteps];  // null: no such step
};

struct DIAG_PRESET_COMMAND {
    const char* name;
    uint32 id;
};

constexpr uint32 kDiagCommandNum = 106;
constexpr uint32 kPresetCommandNum = 4;

constexpr uint32 kPresetDiagInit = 0x7FFFFFFFu;
constexpr uint32 kPresetDiagStart = 0x7FFFFFFEu;
constexpr uint32 kPresetAbort = 0x7FFFFFFDu;
constexpr uint32 kPresetDiagEnd = 0x7FFFFFFBu;

// The message ids of the diagnostics.
constexpr uint32 kDiagRequestMessage = 0x10000000u;
constexpr uint32 kDiagOutputMessage = 0x10000001u;
constexpr uint32 kDiagResultMessage = 0x10000002u;
// A result's sequence number for "the command's current step".
constexpr uint32 kCurrentSequence = 0xFFFFFFFFu;

// kDiagCommandNum rows and the end row.
extern const DIAG_COMMAND_INFO gDiagCommandInfoTable[kDiagCommandNum + 1];
extern const DIAG_PRESET_COMMAND gPresetCommandTable[kPresetCommandNum];

[[nodiscard]] const DIAG_COMMAND_INFO* getDiagCommandInfoTable();

// The preset of that name (case-blind) or id; null when none.
[[nodiscard]] const DIAG_PRESET_COMMAND* findPresetByName(const char* name);
[[nodiscard]] const DIAG_PRESET_COMMAND* findPresetById(uint32 id);

}  // namespace DiagFramework

#endif  // DIAGFRWK_COMMANDTABLE_H
