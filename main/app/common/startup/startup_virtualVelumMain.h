// The program's start-up and shutdown, callable in-process: main only forwards to it.
#ifndef STARTUP_VIRTUALVELUMMAIN_H
#define STARTUP_VIRTUALVELUMMAIN_H

namespace BASALT {

class BasaltClientSystemThread;

// 0 after a normal stop (a "Close" message, a release of "System", SIGTERM or SIGINT); 1 when
// the uid option is refused or the System thread cannot start.
int virtualVelumMain(int argc, char** argv);

// Runs on the main thread just before it waits for the release; for tests. Null: none.
typedef void (*BeforeWaitHook)(BasaltClientSystemThread& system);
void setBeforeWaitHook(BeforeWaitHook hook);

}  // namespace BASALT

#endif  // STARTUP_VIRTUALVELUMMAIN_H
