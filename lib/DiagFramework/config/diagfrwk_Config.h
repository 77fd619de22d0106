// What the diagnostics leave to the product: the log's mutex and the hooks the console calls on
// its hosting thread when diagnostics start or finish and when a command changes or ends.
#ifndef DIAGFRWK_CONFIG_H
#define DIAGFRWK_CONFIG_H

#include "hlib_defs.h"

namespace DiagFramework {

class DiagCommand;

// Results: 0 success, 0x80000000 failure.
//
// The "DiagLog" mutex object lives as long as the log, since readers on any thread may hold it
// while the hosting thread goes away: create and destroy only mark it present or absent. While
// absent every lock and unlock gives its debug break and 0x80000000, and still takes the mutex.
uint32 createDiagLogMutex();
uint32 destroyDiagLogMutex();
uint32 beginDiagLogMutex();
uint32 endDiagLogMutex();

// "RunMode" 2, flushed, then the output line "PASS: DIAG_START" to "Diag"; that send's status.
uint32 onDiagStarted();
// "RunMode" 0, flushed.
uint32 onDiagFinished();
// Mirror the command into the "Diagnostics" root of field 16; 0x80000000 for a negative id or
// category. The writes' results are not checked.
uint32 onCurrentDiagCommandChanged(const DiagCommand& command);
uint32 onDiagCommandFinished(const DiagCommand& command);

}  // namespace DiagFramework

#endif  // DIAGFRWK_CONFIG_H
