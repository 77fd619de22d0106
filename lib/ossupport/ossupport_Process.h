// Handle of an external process; this platform keeps only the bookkeeping and starts nothing.
#ifndef OSSUPPORT_PROCESS_H
#define OSSUPPORT_PROCESS_H

#include <string>

#include "hlib_defs.h"

namespace OSSUPPORT {

enum PROC_PRIORITY { PROC_PRIORITY_NORMAL = 0, PROC_PRIORITY_HIGH = 1, PROC_PRIORITY_LOW = 2 };

class Process {
public:
    Process();
    virtual ~Process();

    // 0 unless path is null (debug break, 0x80000000); nothing is started or stored.
    uint32 start(char const* path, char const* arguments, PROC_PRIORITY priority);
    // 0 while running or when a program path is stored; else 0x80000000.
    uint32 restart();
    uint32 stop();
    bool isRunning() const { return m_running != 0; }
    // Task entry that ends its task at once.
    static void launchWaitLoop(void* self);
    uint32 waitLoop();

private:
    std::string m_path;
    std::string m_arguments;
    [[maybe_unused]] PROC_PRIORITY m_priority;
    uint8 m_running;
    [[maybe_unused]] uint16 m_taskId;
};

}  // namespace OSSUPPORT

#endif  // OSSUPPORT_PROCESS_H
