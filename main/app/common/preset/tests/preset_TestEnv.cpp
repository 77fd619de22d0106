#include "preset_TestEnv.h"

#include "oswrap.h"
#include "tms_ThreadRepository.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

namespace preset_test {

namespace {

class KernelEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(oswrap_init(), 0u);
        ASSERT_EQ(0u, TMS::createThreadRepository());
    }
    void TearDown() override {
        (void)TMS::destroyThreadRepository();
        oswrap_exit();
    }
};

[[maybe_unused]] ::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new KernelEnvironment);

}  // namespace

bool CaptureThread::begin(char const* name) {
    return initialize(name, 0, 0, 0x4000, 0x10000, 20, 0, TMS::AbstractMessage::getNullDataMap()) == 0 &&
           waitStatus(TMS::STOP) == 0 && start(TMS::AbstractMessage::getNullDataMap()) == 0;
}

void CaptureThread::end() {
    (void)release();
    (void)waitForRelease();
}

bool CaptureThread::run(std::function<void()> const& job) {
    {
        std::lock_guard<std::mutex> l(m_mutex);
        m_job = job;
    }
    m_done = false;
    TMS::AbstractMessage m(TMS::MESSAGE_USER, kJob);
    if (TMS::AbstractThread::sendMessageWithWaiting(m) != 0) {
        return false;
    }
    // Bounded by count: the job runs as soon as the task takes its message.
    for (int i = 0; i < 200000 && !m_done.load(); ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return m_done.load();
}

uint32 CaptureThread::sendMessage(TMS::AbstractMessage const& message) {
    if (message.messageType() == TMS::MESSAGE_USER && message.messageId() == kJob) {
        return TMS::AbstractThread::sendMessage(message);
    }
    if (message.messageType() != TMS::MESSAGE_USER) {
        return TMS::AbstractThread::sendMessage(message);
    }
    std::lock_guard<std::mutex> l(m_mutex);
    m_messages.push_back(message);
    return answer.load();
}

uint32 CaptureThread::onReceiveMessage(TMS::AbstractMessage const& message) {
    if (message.messageType() != TMS::MESSAGE_USER || message.messageId() != kJob) {
        return 0;
    }
    std::function<void()> job;
    {
        std::lock_guard<std::mutex> l(m_mutex);
        job.swap(m_job);
    }
    if (job) {
        job();
    }
    m_done = true;
    return 0;
}

std::vector<TMS::AbstractMessage> CaptureThread::messages() const {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_messages;
}

void CaptureThread::forget() {
    std::lock_guard<std::mutex> l(m_mutex);
    m_messages.clear();
}

WorkingDirectory::WorkingDirectory() : m_previous(std::filesystem::current_path()) {
    std::random_device rd;
    m_path = std::filesystem::temp_directory_path() / ("velum_preset_" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(m_path);
    std::filesystem::current_path(m_path);
}

WorkingDirectory::~WorkingDirectory() {
    std::error_code ec;
    std::filesystem::current_path(m_previous, ec);
    std::filesystem::remove_all(m_path, ec);
}

void setApplicationType(char const* type) {
    WorkingDirectory dir;
    {
        std::ofstream out(dir.path() / "SystemSetting.ini");
        out << "[ProductInfo]\nApplicationType=" << type << "\n";
    }
    BASALT::BasaltProductInfo& info = BASALT::BasaltProductInfo::getInstance();
    if (info.initialize(dir.path().c_str()) != 0) {
        ASSERT_EQ(0u, info.load(dir.path().c_str()));
    }
}

}  // namespace preset_test
