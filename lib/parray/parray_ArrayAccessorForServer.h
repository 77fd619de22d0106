// The filling side of an array table: builds it, writes elements and tracks which arrays changed.
#ifndef PARRAY_ARRAYACCESSORFORSERVER_H
#define PARRAY_ARRAYACCESSORFORSERVER_H

#include "hlib_cfg.h"
#include "hlib_defs.h"
#include "parray_Array.h"
#include "parray_ArrayFactory.h"

#include <vector>

namespace PARRAY {

class ArrayAccessorForServer {
public:
    struct ArrayInfoCache {
        unsigned int type;
        unsigned int dimension;
        unsigned int x;
        unsigned int y;
        unsigned int z;
        IArray* array;
        bool dirty;
    };

    ArrayAccessorForServer();
    virtual ~ArrayAccessorForServer();
    ArrayAccessorForServer(const ArrayAccessorForServer&) = delete;
    ArrayAccessorForServer& operator=(const ArrayAccessorForServer&) = delete;

    // The list is kept by address and must outlive the table. A refused list keeps the current
    // table; a failed build leaves the accessor empty.
    HLIB_NODISCARD unsigned int initialize(const ArrayInfo* list, unsigned int count, unsigned int numX,
                                           unsigned int numY);
    unsigned int finalize();

    unsigned int arrayIDNum() const { return static_cast<unsigned int>(m_cache.size()); }
    // Storage and byte size of an array; reading or writing through it marks nothing dirty.
    HLIB_NODISCARD unsigned int getArrayPointer(void*& data, unsigned int& size, unsigned int id) const;

    // Neither checks T against the array's type nor the indices against its shape: callers use
    // the descriptor's type and indices inside the shape. A bad array number reads a zero.
    template <typename T>
    const T& getParam(unsigned int id, unsigned int x, unsigned int y, unsigned int z) const {
        const IArray* array = id < m_cache.size() ? m_cache[id].array : nullptr;
        if (array == nullptr) {
            (void)hlib_cfg_dbgbrk(kSource, __LINE__);
            return gDummy<T>;
        }
        return static_cast<const T*>(array->dataPtr())[array->pos(x, y, z)];
    }

    template <typename T>
    void setParam(unsigned int id, unsigned int x, unsigned int y, unsigned int z, T value) {
        ArrayInfoCache* entry = id < m_cache.size() ? &m_cache[id] : nullptr;
        if (entry == nullptr || entry->array == nullptr) {
            (void)hlib_cfg_dbgbrk(kSource, __LINE__);
            return;
        }
        static_cast<T*>(entry->array->dataPtr())[entry->array->pos(x, y, z)] = value;
        if (!entry->dirty) {
            entry->dirty = true;
            ++m_dirtyNum;
        }
    }

    bool hasDirty() const { return m_dirtyNum != 0; }
    unsigned int dirtyNum() const { return m_dirtyNum; }
    // Test and clear one array's flag.
    bool hasArrayDirty(unsigned int id);
    // Clears and names the first flagged array at or after id; id is the array count when none is.
    HLIB_NODISCARD unsigned int checkNextDirty(unsigned int& id);

private:
    static constexpr const char* kSource = "lib/parray/parray_ArrayAccessorForServer";

    template <typename T> static inline const T gDummy{};

    void* m_table;
    const ArrayInfo* m_list;
    std::vector<ArrayInfoCache> m_cache;
    unsigned int m_dirtyNum;
};

} // namespace PARRAY

#endif // PARRAY_ARRAYACCESSORFORSERVER_H
