// Mutexes for locking fields in tests and benchmarks: three plain mutexes, and one that records
// every call it gets.
#ifndef MMS_TESTMUTEX_H
#define MMS_TESTMUTEX_H

#include "mms_IMutex.h"

#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace MMS_test {

// One std::mutex per lock; a try-lock that does not get it answers MMS_E_FAIL.
class StdMutex : public MMS::IMutex {
public:
    uint32 getPrmLock() override;
    uint32 getPrmUnlock() override;
    uint32 getPrmTryLock() override;
    uint32 setPrmLock() override;
    uint32 setPrmUnlock() override;
    uint32 setPrmTryLock() override;
    uint32 ctrlLock() override;
    uint32 ctrlUnlock() override;
    uint32 ctrlTryLock() override;

private:
    std::mutex m_get;
    std::mutex m_set;
    std::mutex m_ctrl;
};

// Records each call by its name ("ctrlLock", "getPrmUnlock", ...) in calls, and, when a log is
// given, as "<name>.<call>" there too, so that several mutexes can share one log. Calls named in
// failing answer MMS_E_FAIL, all others 0. For one thread.
class RecordingMutex : public MMS::IMutex {
public:
    RecordingMutex() = default;
    RecordingMutex(std::vector<std::string>* log, std::string name) : m_log(log), m_name(std::move(name)) {}

    uint32 getPrmLock() override { return record("getPrmLock"); }
    uint32 getPrmUnlock() override { return record("getPrmUnlock"); }
    uint32 getPrmTryLock() override { return record("getPrmTryLock"); }
    uint32 setPrmLock() override { return record("setPrmLock"); }
    uint32 setPrmUnlock() override { return record("setPrmUnlock"); }
    uint32 setPrmTryLock() override { return record("setPrmTryLock"); }
    uint32 ctrlLock() override { return record("ctrlLock"); }
    uint32 ctrlUnlock() override { return record("ctrlUnlock"); }
    uint32 ctrlTryLock() override { return record("ctrlTryLock"); }

    std::vector<std::string> calls;
    std::set<std::string> failing;

private:
    uint32 record(char const* call);

    std::vector<std::string>* m_log = nullptr;
    std::string m_name;
};

} // namespace MMS_test

#endif // MMS_TESTMUTEX_H
