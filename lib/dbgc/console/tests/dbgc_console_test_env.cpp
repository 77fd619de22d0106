/*
 * Supports the console tests with a channel that replays scripted bytes and records what is sent,
 * settings loaded from fresh folders, and checks for death-test children. feed extends the script,
 * parses until it is used up and returns the recorded output. In a child, the first failing line
 * is kept in gFirstFailure, which childExit turns into the exit status.
 */
#include "dbgc_console_test_env.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "hlib_TestFolder.h"
#include "info_BasaltProductInfo.h"
#include "oswrap.h"
#include "vsock_wrappedSocket.h"

namespace dbgc_test {

const char kBanner[] =
    "\n"
    "== ORVELL KRVa Debug Monitor\n"
    "==\n"
    "== Boot Loader Version : V0.00\n"
    "== Kernel Version      : V0.00\n"
    "== Program Version     : R0.58\n"
    "==\n"
    "== [?]  Help Display\n"
    "\n";

uint32 ScriptedChannel::initialize(DBGC::IDebugConsoleLowIOCallback& cb) {
    callback = &cb;
    ++initializes;
    return initializeResult;
}

uint32 ScriptedChannel::finalize() {
    ++finalizes;
    return 0;
}

uint32 ScriptedChannel::receive(unsigned char* buffer, unsigned int size, unsigned int* received) {
    // While tests only append to input, m_position can't pass its size. With 10 bytes scripted, 8
    // already read and size 16, n is 2; a drained script gives 0 and still succeeds.
    size_t n = input.size() - m_position;
    if (n > size) n = size;
    memcpy(buffer, input.data() + m_position, n);
    m_position += n;
    *received = static_cast<unsigned int>(n);
    return 0;
}

uint32 ScriptedChannel::send(const unsigned char* data, unsigned int size, unsigned int* sent) {
    ++sends;
    *sent = 0;
    // The attempt is already counted in sends, but nothing reaches m_output.
    if (takeNothing) return 0;
    m_output.append(reinterpret_cast<const char*>(data), size);
    *sent = size;
    return 0;
}

uint32 ScriptedChannel::flush() {
    ++flushes;
    return 0;
}

std::string ScriptedChannel::take() {
    std::string t;
    t.swap(m_output);
    return t;
}

std::string feed(DBGC::DebugConsole& console, ScriptedChannel& channel, const std::string& bytes) {
    channel.input += bytes;
    // One parse may stop with bytes left, hence the loop; the bound ends it if the console stops
    // reading.
    for (int rounds = 0; channel.waiting() && rounds < 1000; ++rounds) EXPECT_EQ(console.parse(), 0u);
    return channel.take();
}

namespace {

hlib_test::TestFolder& folder() {
    static hlib_test::TestFolder f("/tmp/console_test_XXXXXX");
    return f;
}

// The product information every test reads, from an empty settings file.
class ProductInfoEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_FALSE(folder().path().empty());
        // The kernel layer first: the threads and locks of every test are made on it.
        (void)oswrap_init();
        (void)BASALT::BasaltProductInfo::getInstance().initialize(folder().fresh("info_").c_str());
    }
};

// Registered during static initialisation, before main can run the tests; Google Test owns and
// deletes the object.
[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new ProductInfoEnvironment);

std::atomic<int> gFirstFailure{0};

}  // namespace

void loadSettings(const std::string& text) {
    const std::string dir = folder().fresh("settings_");
    // The temporary stream closes at the end of this statement, so load finds the complete text.
    std::ofstream(dir + "/SystemSetting.ini", std::ios::binary) << text;
    ASSERT_EQ(BASALT::BasaltProductInfo::getInstance().load(dir.c_str()), 0u);
}

void startSocketLayer() {
    static bool started = false;
    if (started) return;
    ASSERT_EQ(vsock_wrappedSocketInitModule(), 0u);
    // Set only after success, so a failed start is tried again on the next call.
    started = true;
}

void childCheck(bool ok, int line, const char* what) {
    if (ok) return;
    fprintf(stderr, "check failed at line %d: %s\n", line, what);
    int none = 0;
    // The exchange succeeds only while the value is 0: failures at 40 and then 52 leave 40.
    gFirstFailure.compare_exchange_strong(none, line);
}

void childExit() {
    // _exit doesn't flush stdio buffers, so pending output would be lost without this.
    fflush(stdout);
    _exit(gFirstFailure.load() == 0 ? 0 : 1);
}

void childGuard(int ms) {
    // Detached because nobody joins it; if the child ends first, the thread goes with the process.
    std::thread([ms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        fprintf(stderr, "still running after %d ms: deadlock\n", ms);
        _exit(2);
    }).detach();
}

}  // namespace dbgc_test
