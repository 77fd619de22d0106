// One memory area of a field: a caller's ISharedMemory, or heap 1 when none is given.
#ifndef MMS_SHAREDMEMWRAPPER_H
#define MMS_SHAREDMEMWRAPPER_H

#include "mms_ISharedMemory.h"

namespace MMS {

class SharedMemWrapper {
public:
    explicit SharedMemWrapper(ISharedMemory* memory = nullptr) : m_memory(memory) {}
    virtual ~SharedMemWrapper() {}

    SharedMemWrapper(SharedMemWrapper const&) = delete;
    SharedMemWrapper& operator=(SharedMemWrapper const&) = delete;

    // The area's allocate (size 0 passed on); without an area a heap-1 block, null for size 0.
    // The block is not cleared.
    [[nodiscard]] void* malloc(uint32 size);
    // A zeroed block of newSize bytes holding the first min(oldSize, newSize) bytes of block, which
    // is then freed; null with block kept when the allocation fails; newSize 0 frees and answers null.
    [[nodiscard]] void* realloc(void* block, uint32 oldSize, uint32 newSize);
    // Always 0; null is passed to an area, ignored on heap 1.
    uint32 free(void* block);

    ISharedMemory* memory() const { return m_memory; }

private:
    ISharedMemory* m_memory;
};

// A wrapper seen as the ISharedMemory that lists kept in an area take; without a wrapper nothing
// is allocated.
class WrappedSharedMemory final : public ISharedMemory {
public:
    explicit WrappedSharedMemory(SharedMemWrapper* wrapper) : m_wrapper(wrapper) {}
    void* allocate(uint32 size) override { return m_wrapper == nullptr ? nullptr : m_wrapper->malloc(size); }
    void free(void* block) override {
        if (m_wrapper != nullptr) {
            (void)m_wrapper->free(block);
        }
    }

private:
    SharedMemWrapper* m_wrapper;
};

} // namespace MMS

#endif // MMS_SHAREDMEMWRAPPER_H
