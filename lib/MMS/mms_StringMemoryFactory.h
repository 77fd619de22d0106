// The string pool of a root: default texts, units and name formats, referred to by offset.
#ifndef MMS_STRINGMEMORYFACTORY_H
#define MMS_STRINGMEMORYFACTORY_H

#include "hlib_defs.h"
#include "mms_SharedMemWrapper.h"

namespace MMS {

class StringMemoryFactory {
public:
    StringMemoryFactory() : m_owned(false), m_pool(nullptr), m_capacity(0), m_used(0) {}
    ~StringMemoryFactory() {}

    StringMemoryFactory(StringMemoryFactory const&) = delete;
    StringMemoryFactory& operator=(StringMemoryFactory const&) = delete;

    // A zeroed pool of size bytes, owned; 0 and no pool for size 0. MMS_E_BADARG when a pool
    // exists, MMS_E_MISSING without memory object, MMS_E_NOMEM when the allocation fails.
    [[nodiscard]] uint32 createMemoryArea(SharedMemWrapper* memory, uint32 size);
    [[nodiscard]] uint32 allocMemoryPool(SharedMemWrapper* memory, uint32 size) {
        return createMemoryArea(memory, size);
    }
    // An owned copy of data, all of it in use; 0 and nothing done for no data or size 0.
    [[nodiscard]] uint32 restore(SharedMemWrapper* memory, void const* data, uint32 size);
    // Uses another root's pool without owning it; MMS_E_MISSING when this object owns a pool.
    [[nodiscard]] uint32 joint(void* pool, uint32 size);
    // Reserves an entry behind the used bytes. With a text: its length within size plus the
    // terminator, or exactly size bytes when the text fills size; with skipEmpty an empty text
    // reserves nothing. Without a text: size zero bytes. Size 0 answers offset 0 and size 0.
    // MMS_E_BADARG for a null output or an entry that does not fit.
    [[nodiscard]] uint32 createStringPool(uint32* outOffset, uint32* outSize, char const* text, uint32 size,
                                          bool skipEmpty);
    // Frees an owned pool (MMS_E_MISSING when an owned pool has no memory object) and forgets it.
    uint32 releaseMemoryPool(SharedMemWrapper* memory);
    // The same, but 0 when the memory object is missing.
    uint32 destroy(SharedMemWrapper* memory);

    uint8* getPoolPointer() const { return m_pool; }
    uint32 getPoolSize() const { return m_capacity; }
    uint32 getUsedSize() const { return m_used; }

    // A joined area taken over: released with this object from now on.
    void adopt() { m_owned = true; }

private:
    void forget();

    bool m_owned;
    uint8* m_pool;
    uint32 m_capacity;
    uint32 m_used;
};

} // namespace MMS

#endif // MMS_STRINGMEMORYFACTORY_H
