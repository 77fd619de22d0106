// The process-wide map from a socket id to the client or server that owns it, under a named
// semaphore created by its first user.
#ifndef HMDP_SOCKETREGISTRY_H
#define HMDP_SOCKETREGISTRY_H

#include "hlib_defs.h"

#include <map>
#include <mutex>

namespace HMDP {

// Socket events arrive on the socket layer's polling task; the owner's thread adds, removes and
// destroys owners. Every look-up and every use of an owner from an event runs under the lock.
class SocketRegistry {
public:
    explicit SocketRegistry(const char* semaphoreName) : m_name(semaphoreName) {}
    SocketRegistry(const SocketRegistry&) = delete;
    SocketRegistry& operator=(const SocketRegistry&) = delete;

    // Creates the semaphore unless it exists; two threads that ask at once get the same one.
    void ensureSemaphore();

    // Runs f under the semaphore.
    template <typename F> void locked(F&& f) {
        const uint16 id = semaphore();
        lock(id);
        f();
        unlock(id);
    }
    // Enters owner for sock unless the socket already has one; under the lock.
    void add(int32 sock, void* owner);
    // Removes sock's entry when it belongs to owner; false when it belongs to another.
    [[nodiscard]] bool remove(int32 sock, void* owner);
    // The owner of sock, or null; call it under the lock.
    [[nodiscard]] void* find(int32 sock) const;

private:
    uint16 semaphore();
    static void lock(uint16 id);
    static void unlock(uint16 id);

    const char* m_name;
    std::mutex m_create;
    uint16 m_semaphore = 0;
    std::map<int32, void*> m_owners;
};

}  // namespace HMDP

#endif  // HMDP_SOCKETREGISTRY_H
