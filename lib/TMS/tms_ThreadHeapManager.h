// Private heap of one thread: a heap manager over a fixed-capacity arena.
#ifndef TMS_THREADHEAPMANAGER_H
#define TMS_THREADHEAPMANAGER_H

#include "hlib_HHeapManager.h"
#include "hlib_defs.h"
#include "tms_ThreadArena.h"

namespace TMS {

// Owns one arena; when the arena cannot be made it hands out nothing.
class ThreadHeapManagerImpl : public HLIB::IHeapManager {
public:
    ThreadHeapManagerImpl(const char* name, uint32 capacity);
    const char* getName() const override;
    uint32 getMaxBlock() const override;
    void* allocateMemory(uint32 size, bool trace, const char* tag) override;
    uint32 freeMemory(void* block, bool trace) override;
    ~ThreadHeapManagerImpl() override;

    bool hasArena() const { return m_arena != nullptr; }

private:
    const char* m_name;
    ThreadArena* m_arena;
};

class ThreadHeapManager : public HLIB::IHeapManager {
public:
    ThreadHeapManager() : m_impl(nullptr) {}
    // Replaces an earlier arena; TMS_E_FAIL only when the manager object cannot be allocated.
    uint32 initialize(const char* name, uint32 size);
    uint32 release();
    const char* getName() const override;
    uint32 getMaxBlock() const override;
    void* allocateMemory(uint32 size, bool trace, const char* tag) override;
    uint32 freeMemory(void* block, bool trace) override;
    ~ThreadHeapManager() override;

    ThreadHeapManager(const ThreadHeapManager&) = delete;
    ThreadHeapManager& operator=(const ThreadHeapManager&) = delete;

    bool hasArena() const { return m_impl && m_impl->hasArena(); }

private:
    ThreadHeapManagerImpl* m_impl;
};

}  // namespace TMS

#endif  // TMS_THREADHEAPMANAGER_H
