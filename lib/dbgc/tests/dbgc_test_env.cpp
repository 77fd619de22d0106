/*
 * Provides what the log tests share: channels that record what is sent to them, a reader for the
 * newest record, and the fixture. The two channels are attached once per process, while rings,
 * debug mode and channel contents are set afresh before each test. A mutex in each channel guards
 * its text and counters, as tests may print from several threads.
 */
#include "dbgc_test_env.h"

#include <algorithm>

#include "oswrap.h"

namespace dbgc_test {

uint32 RecordingChannel::send(unsigned char const* data, unsigned int size, unsigned int* sent) {
    std::lock_guard<std::mutex> g(m_mutex);
    ++m_sends;
    *sent = 0;
    if (m_failSend) return HLIB_E_FAIL;
    // With a limit of 10, a send of 25 bytes takes 10 and reports that in sent, so the caller has
    // to send the rest.
    unsigned int const n = m_maxPerSend == 0 ? size : std::min(size, m_maxPerSend);
    m_text.append(reinterpret_cast<char const*>(data), n);
    *sent = n;
    return HLIB_OK;
}

uint32 RecordingChannel::flush() {
    std::lock_guard<std::mutex> g(m_mutex);
    ++m_flushes;
    return HLIB_OK;
}

void RecordingChannel::reset(unsigned int maxPerSend, bool failSend) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_text.clear();
    m_maxPerSend = maxPerSend;
    m_failSend = failSend;
    m_sends = 0;
    m_flushes = 0;
}

std::string RecordingChannel::text() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_text;
}

int RecordingChannel::sendCalls() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_sends;
}

int RecordingChannel::flushCalls() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_flushes;
}

RecordingChannel& channel(int index) {
    static RecordingChannel channels[2];
    return channels[index];
}

DBGC::LogRecord lastRecord() {
    DBGC::DataLogger& log = DBGC::DataLogger::getInstance();
    DBGC::LogRecord r;
    uint32 const n = log.size(DBGC::kLogCategoryDevice);
    EXPECT_GT(n, 0u);
    // With no record, n - 1 would wrap round; an empty record is returned.
    if (n != 0) {
        EXPECT_EQ(log.at(DBGC::kLogCategoryDevice, n - 1, r), HLIB_OK);
    }
    return r;
}

void LogTest::SetUp() {
    // Once per process, and only in processes that run these tests: the tests that check a
    // first print run in processes of their own, where nothing was printed yet.
    static bool const ready = [] {
        return oswrap_init() == OSWRAP_E_OK && dbgAddLowIO(channel(0)) == HLIB_OK && dbgAddLowIO(channel(1)) == HLIB_OK;
    }();
    ASSERT_TRUE(ready);
    ASSERT_EQ(DBGC::DataLogger::getInstance().initialize(0, 300, 1000), HLIB_OK);
    ASSERT_EQ(dbgSetDbgMode(1), HLIB_OK);
    channel(0).reset();
    channel(1).reset();
}

// Puts printing back on after a test that switched it off.
void LogTest::TearDown() { ASSERT_EQ(dbgSetDbgMode(1), HLIB_OK); }

}  // namespace dbgc_test
