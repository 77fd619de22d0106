// A thread of the thread system that hosts one unit (or listening service) the way the unit's
// owner does: socket wake-ups raise thread event 16 and run the unit's callbacks on the
// thread's own loop, a 50 ms timer drives its periodic work, and the connect-observer calls
// are recorded.
#ifndef COMCTRL_UNITHOSTTHREAD_H
#define COMCTRL_UNITHOSTTHREAD_H

#include "VComDefs.h"
#include "comctrl_UnitComponent.h"
#include "pdb_ParameterDBCollection.h"
#include "tms_TestThread.h"

#include <functional>
#include <mutex>
#include <vector>

namespace comctrl_test {

class UnitHostThread : public tms_test::TestThread,
                       public VCOM::IVComWakeupFunction,
                       public ComControl::IUnitConnectObserver {
public:
    static constexpr uint32 kUnitEvent = 16;
    static constexpr uint32 kPeriodicTimer = 0;
    static constexpr uint32 kPeriodMs = 50;

    enum class Seen { Connected, ConnectFailed, Disconnected, StateChanged };
    struct Record {
        Seen what;
        int unitId;
    };

    // What the thread calls on the hosted object: its runCallback and its periodicHandle. Starts
    // the thread (call from another thread once it is initialised): a stopped thread defers its
    // events and timers.
    void host(std::function<uint32()> runCallback, std::function<uint32(unsigned)> periodic) {
        if (status() != TMS::RUN) {
            ASSERT_EQ(start(TMS::AbstractMessage::getNullDataMap()), 0u);
        }
        runOnThread([&] {
            m_runCallback = std::move(runCallback);
            m_periodic = std::move(periodic);
            (void)timers().addTimer(kPeriodicTimer, kPeriodMs, false, *this);
            (void)timers().getTimer(kPeriodicTimer).start();
        });
    }
    // Stops the timer and forgets the hosted object; call before destroying it.
    void unhost() {
        runOnThread([&] {
            (void)timers().getTimer(kPeriodicTimer).stop();
            m_runCallback = nullptr;
            m_periodic = nullptr;
        });
    }

    std::vector<Record> seen() const {
        std::lock_guard<std::mutex> lock(m_seenMutex);
        return m_seen;
    }
    std::vector<Seen> kinds() const {
        std::vector<Seen> out;
        for (const Record& r : seen()) out.push_back(r.what);
        return out;
    }
    void clearSeen() {
        std::lock_guard<std::mutex> lock(m_seenMutex);
        m_seen.clear();
    }
    // What the observer saw, waited for (bounded) until it has at least n entries.
    bool waitSeen(size_t n) const {
        return tms_test::eventually([&] { return seen().size() >= n; });
    }
    // The databases of this end, which a hosted unit is given in place of the process-wide
    // collection, so that both ends of a pair can live in one process.
    PDB::ParameterDBCollection& databases() { return m_databases; }

    // Called on the thread after every connect-observer call.
    std::function<void(Seen, int)> onSeen;

    // Runs on the socket layer's polling task with socket locks held: it only posts.
    uint32 wakeup(unsigned short, VCOM::IVCom&) override { return sendEvent(kUnitEvent); }

    uint32 onReceiveEvent(uint32 bit) override {
        if (bit == kUnitEvent && m_runCallback) (void)m_runCallback();
        return 0;
    }
    uint32 onTimer(uint32 id, uint32) override {
        if (id == kPeriodicTimer && m_periodic) (void)m_periodic(kPeriodMs);
        return 0;
    }

    uint32 connected(int unitId) override { return record(Seen::Connected, unitId); }
    uint32 connectFailed(int unitId) override { return record(Seen::ConnectFailed, unitId); }
    uint32 disconnected(int unitId) override { return record(Seen::Disconnected, unitId); }
    uint32 unitStateChanged(int unitId) override { return record(Seen::StateChanged, unitId); }

private:
    uint32 record(Seen what, int unitId) {
        {
            std::lock_guard<std::mutex> lock(m_seenMutex);
            m_seen.push_back({what, unitId});
        }
        if (onSeen) onSeen(what, unitId);
        return 0;
    }

    std::function<uint32()> m_runCallback;
    std::function<uint32(unsigned)> m_periodic;
    mutable std::mutex m_seenMutex;
    std::vector<Record> m_seen;
    PDB::ParameterDBCollection m_databases;
};

}  // namespace comctrl_test

#endif  // COMCTRL_UNITHOSTTHREAD_H
