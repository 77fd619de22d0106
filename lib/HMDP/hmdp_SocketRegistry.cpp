/*
 * Maps socket ids to owners and guards the map with a semaphore that is looked up by name and
 * created when the look-up fails.
 */
#include "hmdp_SocketRegistry.h"

#include "oswrap.h"

namespace HMDP {

void SocketRegistry::ensureSemaphore() { (void)semaphore(); }

uint16 SocketRegistry::semaphore() {
    // The mutex covers look-up and creation together. An id of 0 means none yet, so a failed
    // creation is tried again at the next call.
    std::lock_guard<std::mutex> guard(m_create);
    if (m_semaphore == 0) {
        uint16 id = 0;
        if (oswrap_VinqSem(&id, m_name) != OSWRAP_E_OK) {
            T_OSW_CSEM csem = {nullptr, 0, 1, m_name};
            if (oswrap_AcreSem(&id, &csem) != OSWRAP_E_OK) id = 0;
        }
        m_semaphore = id;
    }
    return m_semaphore;
}

void SocketRegistry::lock(uint16 id) {
    if (id != 0) (void)oswrap_WaiSem(id);
}

void SocketRegistry::unlock(uint16 id) {
    if (id != 0) (void)oswrap_SigSem(id);
}

void SocketRegistry::add(int32 sock, void* owner) {
    locked([&] { m_owners.emplace(sock, owner); });
}

bool SocketRegistry::remove(int32 sock, void* owner) {
    bool ours = true;
    locked([&] {
        auto it = m_owners.find(sock);
        // A socket without an entry is no conflict: the result stays true.
        if (it == m_owners.end()) return;
        if (it->second != owner) {
            ours = false;
            return;
        }
        m_owners.erase(it);
    });
    return ours;
}

void* SocketRegistry::find(int32 sock) const {
    auto it = m_owners.find(sock);
    return it == m_owners.end() ? nullptr : it->second;
}

}  // namespace HMDP
