/*
 * Passes caller-owned messages between threads through a linked list threaded through the messages
 * themselves, so sending allocates and copies nothing. The module lock guards the list and the
 * existence of a box; the box mutex guards the signalled flag and the incarnation that receivers
 * sleep on. A sender links its message and then signals; a receiver sleeps holding neither lock,
 * then retakes the module lock to pop. Where both locks are held, the module lock is taken first.
 */
#include <chrono>

#include "oswrap.h"
#include "oswrap_private.h"

using namespace oswrap_detail;

namespace {

bool mbxIdValid(uint16 id) { return id >= 1 && id <= OSWRAP_MAX_MBX; }

// Fails on a box that already exists. The incarnation is not reset, so a receiver still waiting on
// a deleted box notices the deletion even if the id is in use again.
uint32 createMbxLocked(uint16 id, T_OSW_CMBX const* cmbx) {
    MbxEntry& m = tables().mbx[id];
    if (m.created != 0) return OSWRAP_E_OBJ;
    m.head.store(nullptr);
    m.tail = nullptr;
    {
        std::lock_guard<std::mutex> g(m.mutex);
        m.signalled = false;
    }
    copyName(m.name, cmbx->name);
    m.created = 1;
    return OSWRAP_E_OK;
}

// Takes the first message; caller holds the module lock for writing.
T_OSW_MSG* popLocked(MbxEntry& m) {
    T_OSW_MSG* msg = m.head.load();
    if (msg == nullptr) return nullptr;
    m.head.store(msg->next);
    // oswrap_SndMsg takes a null tail to mean an empty queue, so the tail must not keep pointing
    // at a message that has left.
    if (msg->next == nullptr) m.tail = nullptr;
    msg->next = nullptr;
    return msg;
}

}  // namespace

extern "C" uint32 oswrap_CreMbx(uint16 id, T_OSW_CMBX const* cmbx) {
    return createFixed(id, OSWRAP_MAX_FIXED_MBX, cmbx, [&](uint16 i) { return createMbxLocked(i, cmbx); });
}

extern "C" uint32 oswrap_AcreMbx(uint16* id, T_OSW_CMBX const* cmbx) {
    return createAutomatic(
        id, cmbx, OSWRAP_MAX_MBX, OSWRAP_MAX_FIXED_MBX, [](uint16 i) { return tables().mbx[i].created == 0; },
        [&](uint16 i) { return createMbxLocked(i, cmbx); });
}

extern "C" uint32 oswrap_DelMbx(uint16 id) {
    if (!mbxIdValid(id)) return OSWRAP_E_PAR;
    Tables& t = tables();
    std::unique_lock<std::shared_mutex> lock(t.moduleLock);
    MbxEntry& m = t.mbx[id];
    if (m.created == 0) return OSWRAP_E_OBJ;
    // Queued messages stay their senders'; every waiting receiver wakes and sees the box gone.
    m.created = 0;
    m.head.store(nullptr);
    m.tail = nullptr;
    m.name[0] = '\0';
    std::lock_guard<std::mutex> g(m.mutex);
    m.signalled = false;
    // Changed under the box mutex, so a receiver either sees the new count before it sleeps or is
    // woken by the notification.
    ++m.incarnation;
    m.cv.notify_all();
    return OSWRAP_E_OK;
}

// The box keeps only the pointer: the message must stay valid until it is received or the box is
// deleted. It must not be queued already, as resetting its link would cut off the messages behind
// it.
extern "C" uint32 oswrap_SndMsg(uint16 id, T_OSW_MSG* message) {
    if (!mbxIdValid(id)) return OSWRAP_E_ID;
    if (message == nullptr) return OSWRAP_E_PAR;
    Tables& t = tables();
    std::unique_lock<std::shared_mutex> lock(t.moduleLock);
    MbxEntry& m = t.mbx[id];
    if (m.created == 0) return OSWRAP_E_NOEXS;
    message->next = nullptr;
    if (m.tail == nullptr) {
        m.head.store(message);
    } else {
        m.tail->next = message;
    }
    m.tail = message;
    std::lock_guard<std::mutex> g(m.mutex);
    // If the flag is already set, no notification is needed: a receiver tests the flag before it
    // sleeps.
    if (!m.signalled) {
        m.signalled = true;
        m.cv.notify_all();
    }
    return OSWRAP_E_OK;
}

extern "C" uint32 oswrap_RcvMsg(T_OSW_MSG** out, uint16 id) { return oswrap_TrcvMsg(out, id, OSWRAP_TMO_FEVR); }

extern "C" uint32 oswrap_TrcvMsg(T_OSW_MSG** out, uint16 id, uint32 timeout) {
    if (!mbxIdValid(id)) return OSWRAP_E_ID;
    if (out == nullptr) return OSWRAP_E_PAR;
    *out = nullptr;
    Tables& t = tables();
    MbxEntry& m = t.mbx[id];
    std::unique_lock<std::shared_mutex> lock(t.moduleLock);
    if (m.created == 0) return OSWRAP_E_NOEXS;
    if (timeout == OSWRAP_TMO_POL) {
        *out = popLocked(m);
        return *out != nullptr ? OSWRAP_E_OK : OSWRAP_E_TMOUT;
    }
    uint64 incarnation;
    bool signalled;
    {
        // Taken before the module lock is released, so no deletion can slip in between the
        // existence check and the reading of the incarnation. The module lock must then go, or no
        // sender could get in during the wait.
        std::unique_lock<std::mutex> box(m.mutex);
        incarnation = m.incarnation;
        lock.unlock();
        auto const woken = [&] { return m.signalled || m.incarnation != incarnation; };
        if (timeout == OSWRAP_TMO_FEVR) {
            m.cv.wait(box, woken);
            signalled = true;
        } else {
            // Yields the condition's value at the end, so a signal that arrives just as the time
            // runs out still counts.
            signalled = m.cv.wait_for(box, std::chrono::milliseconds(timeout), woken);
        }
        if (m.incarnation != incarnation) return OSWRAP_E_NOEXS;
    }
    // The box mutex was released at the end of the block above; waiting for the module lock while
    // holding it could deadlock with a sender that holds the module lock and wants the box.
    lock.lock();
    if (m.created == 0) return OSWRAP_E_NOEXS;
    if (!signalled) return OSWRAP_E_TMOUT;
    *out = popLocked(m);
    // The flag stays set while messages remain: with two queued, taking the first leaves it set
    // for the next receiver, and taking the second clears it.
    if (m.head.load() == nullptr) {
        std::lock_guard<std::mutex> g(m.mutex);
        m.signalled = false;
    }
    return *out != nullptr ? OSWRAP_E_OK : OSWRAP_E_TMOUT;
}

// Reads the head without a lock, so the answer may be outdated on return. A deleted box counts as
// empty, and an invalid id gives the same code as a box holding messages.
extern "C" uint32 oswrap_IsMsgBoxEmpty(uint16 id) {
    if (!mbxIdValid(id)) return OSWRAP_E_OBJ;
    return tables().mbx[id].head.load() == nullptr ? OSWRAP_E_OK : OSWRAP_E_OBJ;
}

extern "C" uint32 oswrap_VinqMbx(uint16* id, char const* name) {
    return inquire(id, name, OSWRAP_MAX_MBX, [](uint16 i) -> char const* {
        MbxEntry const& m = tables().mbx[i];
        return m.created != 0 ? m.name : nullptr;
    });
}

extern "C" uint32 oswrap_SndMsgFromISR(uint16 id, T_OSW_MSG* message) {
    (void)message;
    if (!mbxIdValid(id)) return OSWRAP_E_ID;
    Tables& t = tables();
    // A shared lock is enough, since nothing is queued and only the existence of the box is read.
    std::shared_lock<std::shared_mutex> lock(t.moduleLock);
    return t.mbx[id].created != 0 ? OSWRAP_E_NOSPT : OSWRAP_E_NOEXS;
}
