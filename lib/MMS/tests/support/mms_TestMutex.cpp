/*
 * Maps the three IMutex locks onto separate std::mutex objects, and logs calls for the recording
 * variant.
 */
#include "mms_TestMutex.h"

#include "mms_Result.h"

namespace MMS_test {

namespace {

uint32 tryLock(std::mutex& m) {
    return m.try_lock() ? MMS::MMS_OK : MMS::MMS_E_FAIL;
}

} // namespace

// std::mutex is not recursive, and the thread that locked must also unlock.
uint32 StdMutex::getPrmLock() {
    m_get.lock();
    return MMS::MMS_OK;
}

uint32 StdMutex::getPrmUnlock() {
    m_get.unlock();
    return MMS::MMS_OK;
}

uint32 StdMutex::getPrmTryLock() {
    return tryLock(m_get);
}

uint32 StdMutex::setPrmLock() {
    m_set.lock();
    return MMS::MMS_OK;
}

uint32 StdMutex::setPrmUnlock() {
    m_set.unlock();
    return MMS::MMS_OK;
}

uint32 StdMutex::setPrmTryLock() {
    return tryLock(m_set);
}

uint32 StdMutex::ctrlLock() {
    m_ctrl.lock();
    return MMS::MMS_OK;
}

uint32 StdMutex::ctrlUnlock() {
    m_ctrl.unlock();
    return MMS::MMS_OK;
}

uint32 StdMutex::ctrlTryLock() {
    return tryLock(m_ctrl);
}

// Logs before choosing the answer, so calls made to fail are recorded too. failing is consulted on
// each call and can be changed midway.
uint32 RecordingMutex::record(char const* call) {
    calls.emplace_back(call);
    if (m_log != nullptr) {
        m_log->push_back(m_name + "." + call);
    }
    return failing.count(call) != 0 ? MMS::MMS_E_FAIL : MMS::MMS_OK;
}

} // namespace MMS_test
