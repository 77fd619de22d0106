// Process set-up of the log tests: the kernel layer, the log store and two recording channels.
#ifndef DBGC_TEST_ENV_H
#define DBGC_TEST_ENV_H

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "dbgc_DataLogger.h"
#include "dbgc_stdapi.h"

namespace dbgc_test {

// Records what it is sent; can take a limited number of bytes per call or fail.
class RecordingChannel : public DBGC::IDebugConsoleLowIO {
public:
    uint32 initialize(DBGC::IDebugConsoleLowIOCallback&) override { return HLIB_OK; }
    uint32 finalize() override { return HLIB_OK; }
    uint32 pollChar() override { return 0; }
    uint32 receive(unsigned char*, unsigned int, unsigned int* received) override {
        *received = 0;
        return HLIB_OK;
    }
    uint32 send(unsigned char const* data, unsigned int size, unsigned int* sent) override;
    uint32 flush() override;

    // Forgets what was sent; maxPerSend 0 takes everything; failSend makes every send fail.
    void reset(unsigned int maxPerSend = 0, bool failSend = false);
    std::string text() const;
    int sendCalls() const;
    int flushCalls() const;

private:
    mutable std::mutex m_mutex;
    std::string m_text;
    unsigned int m_maxPerSend = 0;
    bool m_failSend = false;
    int m_sends = 0;
    int m_flushes = 0;
};

RecordingChannel& channel(int index);

// Device-log line through the hooks, as every caller writes one.
#define DBGC_TEST_LOG(file, line, ...)          \
    do {                                        \
        hlib_cfg_devicelog_head((file), (line)); \
        hlib_cfg_devicelog_msg(__VA_ARGS__);    \
    } while (0)

// The newest record of the device-log ring.
DBGC::LogRecord lastRecord();

// Fresh rings of the console's sizes and quiet channels.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace dbgc_test

#endif  // DBGC_TEST_ENV_H
