/*
 * Gives a thread its own heap by forwarding calls through a replaceable implementation object to
 * one arena. Without that object or its arena, allocation gives null and freeing fails. Destroying
 * the implementation unmaps the arena, so its blocks must no longer be used after release or a new
 * initialize.
 */
#include "tms_ThreadHeapManager.h"

#include "tms_Defs.h"

#include <new>

namespace TMS {

ThreadHeapManagerImpl::ThreadHeapManagerImpl(const char* name, uint32 capacity)
    : m_name(name), m_arena(arenaCreate(capacity)) {}

ThreadHeapManagerImpl::~ThreadHeapManagerImpl() { arenaDestroy(m_arena); }

const char* ThreadHeapManagerImpl::getName() const { return m_name ? m_name : "(Unknown)"; }

uint32 ThreadHeapManagerImpl::getMaxBlock() const { return 0xFFFFFFFFu; }

void* ThreadHeapManagerImpl::allocateMemory(uint32 size, bool, const char*) {
    return m_arena ? arenaAllocate(m_arena, size) : nullptr;
}

uint32 ThreadHeapManagerImpl::freeMemory(void* block, bool) {
    if (!m_arena) return TMS_E_FAIL;
    // Null is accepted here because arenaFree would refuse it.
    if (!block) return HLIB_OK;
    return arenaFree(block) == HLIB_OK ? HLIB_OK : TMS_E_FAIL;
}

// HLIB_OK does not prove that there is an arena: when arenaCreate fails, hasArena() is false and
// allocations give null. The name pointer is kept, so the string must outlive its use here.
uint32 ThreadHeapManager::initialize(const char* name, uint32 size) {
    delete m_impl;
    m_impl = new (std::nothrow) ThreadHeapManagerImpl(name, size);
    return m_impl ? HLIB_OK : TMS_E_FAIL;
}

uint32 ThreadHeapManager::release() {
    delete m_impl;
    m_impl = nullptr;
    return HLIB_OK;
}

ThreadHeapManager::~ThreadHeapManager() { delete m_impl; }

const char* ThreadHeapManager::getName() const { return m_impl ? m_impl->getName() : ""; }

uint32 ThreadHeapManager::getMaxBlock() const { return m_impl ? m_impl->getMaxBlock() : TMS_E_FAIL; }

void* ThreadHeapManager::allocateMemory(uint32 size, bool trace, const char* tag) {
    return m_impl ? m_impl->allocateMemory(size, trace, tag) : nullptr;
}

uint32 ThreadHeapManager::freeMemory(void* block, bool trace) {
    return m_impl ? m_impl->freeMemory(block, trace) : TMS_E_FAIL;
}

}  // namespace TMS
