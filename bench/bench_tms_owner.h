// A thread of the thread system for the loopback benchmarks: it runs jobs handed to it, and on
// its socket event and its 10 ms timer the hooks set for them.
#ifndef BENCH_TMS_OWNER_H
#define BENCH_TMS_OWNER_H

#include "VComDefs.h"
#include "tms_AbstractThread.h"
#include "tms_ThreadRepository.h"

#include <condition_variable>
#include <functional>
#include <mutex>

namespace bench_owner {

constexpr uint32 kSocketEvent = 16;
constexpr uint32 kJob = 0x5C2;

// Wakes a socket's owner: event 16 on the owner's thread.
class Wakeup : public VCOM::IVComWakeupFunction {
public:
    uint32 wakeup(unsigned short ownerTaskId, VCOM::IVCom&) override {
        return TMS::getThreadByTaskId(ownerTaskId).sendEvent(kSocketEvent);
    }
};

class Owner : public TMS::AbstractThread {
public:
    Owner() : TMS::AbstractThread(8) {}
    ~Owner() override { (void)release(); }
    bool up(const char* name) {
        const TMS::DataMap& none = TMS::AbstractMessage::getNullDataMap();
        return initialize(name, 0, 0, 0x4000, 0x10000, 10, 10, none) == 0 && waitStatus(TMS::STOP) == 0 &&
               start(none) == 0;
    }
    void run(std::function<void()> job) {
        {
            std::lock_guard<std::mutex> l(m_mutex);
            m_job = std::move(job);
            m_done = false;
        }
        TMS::AbstractMessage m(kJob);
        // A thread that never started takes no message: nothing would ever run the job.
        if (sendMessageWithWaiting(m) != 0) return;
        std::unique_lock<std::mutex> l(m_mutex);
        m_cv.wait(l, [this] { return m_done; });
    }
    uint32 onReceiveMessage(const TMS::AbstractMessage& m) override {
        if (m.messageType() != TMS::MESSAGE_USER || m.messageId() != kJob) return 0;
        std::function<void()> job;
        {
            std::lock_guard<std::mutex> l(m_mutex);
            job.swap(m_job);
        }
        if (job) job();
        std::lock_guard<std::mutex> l(m_mutex);
        m_done = true;
        m_cv.notify_all();
        return 0;
    }
    uint32 onReceiveEvent(uint32 bit) override {
        if (bit == kSocketEvent && onSocket) onSocket();
        if (bit != kSocketEvent && onOther) onOther(bit);
        return 0;
    }
    uint32 onTimer(uint32 id, uint32) override {
        if (id == 1 && onTick) onTick();
        return 0;
    }
    std::function<void()> onSocket;
    std::function<void(uint32)> onOther;
    std::function<void()> onTick;

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::function<void()> m_job;
    bool m_done = false;
};

}  // namespace bench_owner

#endif  // BENCH_TMS_OWNER_H
