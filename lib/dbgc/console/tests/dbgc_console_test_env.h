// Shared pieces of the console tests: a scripted byte channel, the product settings every test
// reads the banner and versions from, and checks for death-test children.
#ifndef DBGC_CONSOLE_TEST_ENV_H
#define DBGC_CONSOLE_TEST_ENV_H

#include <gtest/gtest.h>

#include <string>

#include "dbgc_DebugConsole.h"

namespace dbgc_test {

// Hands out scripted input and records everything sent to it.
class ScriptedChannel : public DBGC::IDebugConsoleLowIO {
public:
    uint32 initialize(DBGC::IDebugConsoleLowIOCallback& callback) override;
    uint32 finalize() override;
    uint32 pollChar() override { return 0; }
    uint32 receive(unsigned char* buffer, unsigned int size, unsigned int* received) override;
    uint32 send(const unsigned char* data, unsigned int size, unsigned int* sent) override;
    uint32 flush() override;
    uint32 runCallback() override { return runResult; }

    bool waiting() const { return m_position < input.size(); }
    // Everything sent since the last take.
    std::string take();

    std::string input;
    uint32 initializeResult = 0;
    uint32 runResult = 0;
    bool takeNothing = false;  // sends succeed without taking a byte
    int initializes = 0, finalizes = 0, sends = 0, flushes = 0;
    DBGC::IDebugConsoleLowIOCallback* callback = nullptr;

private:
    size_t m_position = 0;
    std::string m_output;
};

// The owner's side of a console: counts wake-ups.
class CountingOwner : public DBGC::IDebugConsoleCallback {
public:
    uint32 onDebugConsoleWakeup(DBGC::DebugConsole& console) override {
        ++wakeups;
        last = &console;
        return 0;
    }
    int wakeups = 0;
    DBGC::DebugConsole* last = nullptr;
};

// The banner a new peer sees with the product settings of the tests, before the prompt.
extern const char kBanner[];

// Appends the bytes and lets the console read them as notifications would; what it sent.
std::string feed(DBGC::DebugConsole& console, ScriptedChannel& channel, const std::string& bytes);

// Loads settings with this text into the product information (a fresh folder per call).
void loadSettings(const std::string& text);

// Starts the socket layer once per process.
void startSocketLayer();

// In a death-test child: the first failed check is reported on standard error, and the child
// ends with 1 instead of 0.
void childCheck(bool ok, int line, const char* what);
[[noreturn]] void childExit();
#define CHILD_CHECK(cond) ::dbgc_test::childCheck((cond), __LINE__, #cond)

// Ends the child with 2 when it is still running after ms: a deadlock shows as a failure.
void childGuard(int ms);

}  // namespace dbgc_test

#endif  // DBGC_CONSOLE_TEST_ENV_H
