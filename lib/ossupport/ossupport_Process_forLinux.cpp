/*
 * Answers process control calls with result codes alone: start() judges its arguments, restart()
 * the stored state, and neither launches anything.
 */
#include "hlib_cfg.h"
#include "oswrap.h"
#include "ossupport_Process.h"

namespace OSSUPPORT {

namespace {
// Names the source location that start() passes to the debug break.
char const kThisFile[] = "lib/ossupport/ossupport_Process_forLinux";
}

Process::Process() : m_priority(PROC_PRIORITY_NORMAL), m_running(0), m_taskId(0) {}

Process::~Process() {}

uint32 Process::start(char const* path, char const* arguments, PROC_PRIORITY priority) {
    (void)arguments;
    (void)priority;
    // The running test comes first, so a null path is an error only while nothing runs.
    if (isRunning() || path != nullptr) return HLIB_OK;
    hlib_cfg_dbgbrk(kThisFile, 38);
    return HLIB_E_FAIL;
}

uint32 Process::restart() {
    // A running process counts as success before the stored path is looked at.
    if (isRunning()) return HLIB_OK;
    return m_path.empty() ? HLIB_E_FAIL : HLIB_OK;
}

uint32 Process::stop() { return HLIB_OK; }

void Process::launchWaitLoop(void* self) {
    (void)self;
    (void)oswrap_ExtTsk();
}

uint32 Process::waitLoop() { return HLIB_OK; }

}  // namespace OSSUPPORT
