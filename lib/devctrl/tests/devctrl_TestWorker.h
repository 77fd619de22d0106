// A thread that runs one posted job at a time, so that a test can act as several tasks and see
// which of them is still waiting.
#ifndef DEVCTRL_TESTWORKER_H
#define DEVCTRL_TESTWORKER_H

#include "hlib_defs.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace devctrl_test {

class Worker {
public:
    Worker() : m_thread([this] { loop(); }) {}
    ~Worker() {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_stop = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }
    Worker(Worker const&) = delete;
    Worker& operator=(Worker const&) = delete;

    // Queues job; returns at once.
    void post(std::function<uint32()> job) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_jobs.push_back(std::move(job));
        m_cv.notify_all();
    }
    // True once every posted job has started and finished, waiting at most bound.
    bool finished(std::chrono::milliseconds bound = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> g(m_mutex);
        return m_cv.wait_for(g, bound, [this] { return m_jobs.empty() && !m_busy; });
    }
    // True once the last posted job has started (it may be waiting inside), waiting at most 20 s.
    bool started() {
        std::unique_lock<std::mutex> g(m_mutex);
        return m_cv.wait_for(g, std::chrono::seconds(20), [this] { return m_jobs.empty(); });
    }
    // Posts job and waits for it; its answer, or ~0 when it did not end within 20 s.
    uint32 run(std::function<uint32()> job) {
        post(std::move(job));
        return finished() ? lastResult() : ~uint32(0);
    }
    uint32 lastResult() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_last;
    }

private:
    void loop() {
        std::unique_lock<std::mutex> g(m_mutex);
        for (;;) {
            m_cv.wait(g, [this] { return m_stop || !m_jobs.empty(); });
            if (m_jobs.empty()) {
                return;
            }
            std::function<uint32()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_busy = true;
            m_cv.notify_all();
            g.unlock();
            uint32 const result = job();
            g.lock();
            m_last = result;
            m_busy = false;
            m_cv.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<uint32()>> m_jobs;
    bool m_busy = false;
    bool m_stop = false;
    uint32 m_last = 0;
    std::thread m_thread;
};

} // namespace devctrl_test

#endif // DEVCTRL_TESTWORKER_H
