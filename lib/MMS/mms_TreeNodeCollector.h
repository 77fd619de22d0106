// The node table of a root: collection and parameter records in one area of the tree memory, or
// nodes of their own on heap 1 when the root was given no maxima.
#ifndef MMS_TREENODECOLLECTOR_H
#define MMS_TREENODECOLLECTOR_H

#include "hlib_defs.h"
#include "mms_SharedMemWrapper.h"

class HVariant;

namespace MMS {

class Collection;
class Parameter;

class TreeNodeCollector {
public:
    // Records are padded to 8 bytes so that every record in the area stays aligned.
    static uint32 const kCollectionRecord;
    static uint32 const kParameterRecord;

    TreeNodeCollector() = default;
    virtual ~TreeNodeCollector() = default;
    TreeNodeCollector(TreeNodeCollector const&) = delete;
    TreeNodeCollector& operator=(TreeNodeCollector const&) = delete;

    // An area for the maxima (*inArea true), or heap mode when both are 0. MMS_E_NOMEM when the
    // area cannot be had, its size beyond 32 bits included (nothing is asked for then).
    [[nodiscard]] uint32 createMemoryArea(bool* inArea, SharedMemWrapper* memory, uint32 maxCollections,
                                          uint32 maxParameters);
    // A zeroed, owned area of size bytes; MMS_E_MISSING without memory, MMS_E_NOMEM when it fails.
    [[nodiscard]] uint32 allocMemoryPool(SharedMemWrapper* memory, uint32 size);

    // A new node, or null (table full, not owned, construction refused, no memory).
    [[nodiscard]] Collection* create(char const* name, uint32 channels);
    [[nodiscard]] Parameter* create(char const* name, uint32 count, uint32 type, HVariant const* min,
                                    HVariant const* max, HVariant const* def, HVariant const* step,
                                    HVariant const* nominal, uint32 unitOffset, uint32 unitSize, uint32 scaling,
                                    uint32 kind, uint32 nameFormatOffset, uint32 nameFormatSize);
    // Undoes the last creation in the area: MMS_S_FOUND when there is none to undo (heap mode).
    uint32 removeLastItem(SharedMemWrapper* memory);

    // An owned copy of another table's image.
    [[nodiscard]] uint32 restore(SharedMemWrapper* memory, void const* image, uint32 size);
    // Another table's image, used in place and not owned.
    [[nodiscard]] uint32 joint(void* image, uint32 size);
    // Releases an owned area (0 also without memory).
    uint32 destroy(SharedMemWrapper* memory);
    uint32 releaseMemoryArea(SharedMemWrapper* memory);

    [[nodiscard]] uint8* getNodeListPointer() const { return m_area; }
    [[nodiscard]] uint32 getNodeListSize() const;
    [[nodiscard]] uint32 getMaxCollNodeNum() const { return m_maxCollections; }
    [[nodiscard]] uint32 getMaxPrmNodeNum() const { return m_maxParameters; }
    [[nodiscard]] uint32 getCollNodeNum() const { return m_collections; }
    [[nodiscard]] uint32 getPrmNodeNum() const { return m_parameters; }
    [[nodiscard]] bool isOwned() const { return m_owned; }

    // A joined area taken over: released with this object from now on.
    void adopt() { m_owned = true; }

private:
    [[nodiscard]] uint8* nextPlace() const;

    bool m_owned = true;
    uint32 m_maxCollections = 0;
    uint32 m_maxParameters = 0;
    uint32 m_collections = 0;
    uint32 m_parameters = 0;
    void* m_last = nullptr;
    uint32 m_lastKind = 0;  // 0 collection, 1 parameter
    uint8* m_area = nullptr;
    uint32 m_jointSize = 0;
};

} // namespace MMS

#endif // MMS_TREENODECOLLECTOR_H
