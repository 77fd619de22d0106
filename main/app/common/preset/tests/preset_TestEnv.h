// Test helpers shared by the preset and object-audio tests: a named thread that records the
// messages posted to it and runs jobs on its own task, a temporary working directory, and the
// application type of the product settings.
#ifndef PRESET_TESTENV_H
#define PRESET_TESTENV_H

#include "hlib_defs.h"
#include "info_BasaltProductInfo.h"
#include "tms_AbstractMessage.h"
#include "tms_AbstractThread.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace preset_test {

// Messages of user id kJob run a job on the thread's own task; every other user message is
// recorded and answered with answer (never queued).
class CaptureThread : public TMS::AbstractThread {
public:
    static constexpr uint32 kJob = 0x7E57;

    CaptureThread() : TMS::AbstractThread(16) {}
    ~CaptureThread() override { (void)release(); }

    // Starts the thread under name; false when it did not start.
    bool begin(char const* name);
    void end();
    // Runs job on the thread's task and waits for it.
    bool run(std::function<void()> const& job);

    uint32 sendMessage(TMS::AbstractMessage const& message) override;
    uint32 onReceiveMessage(TMS::AbstractMessage const& message) override;

    std::vector<TMS::AbstractMessage> messages() const;
    void forget();

    std::atomic<uint32> answer{0};

private:
    mutable std::mutex m_mutex;
    std::vector<TMS::AbstractMessage> m_messages;
    std::function<void()> m_job;
    std::atomic<bool> m_done{false};
};

// A fresh directory that is the working directory until the object goes.
class WorkingDirectory {
public:
    WorkingDirectory();
    ~WorkingDirectory();
    std::filesystem::path const& path() const { return m_path; }

private:
    std::filesystem::path m_previous;
    std::filesystem::path m_path;
};

// Loads a settings file with this ApplicationType into the process's product information.
void setApplicationType(char const* type);

}  // namespace preset_test

#endif  // PRESET_TESTENV_H
