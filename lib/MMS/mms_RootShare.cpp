// Describing a root to another field, building roots from such a description (restore, joint,
// recovery) and copying values between roots of the same structure.
#include "mms_DirtyFlagHolder.h"
#include "mms_Function.h"
#include "mms_Result.h"
#include "mms_Root.h"

#include <cstring>

namespace MMS {

namespace {

// Counts the occupied slots in one root's range: first 5 and count 3 look at slots 5, 6 and 7.
uint32 countPlugins(ProcessOption const* slots, uint32 first, uint32 count) {
    uint32 n = 0;
    for (uint32 i = first; i < first + count; ++i) {
        n += slots[i].plugin != nullptr ? 1 : 0;
    }
    return n;
}

} // namespace

// Fills in pointers to this root's live areas, not copies of them, so the description is usable
// only as long as those areas exist. Clearing the struct first leaves fields that are not set here
// at zero.
void Root::setSharedInfoDef(sharedRootInfo* info) const {
    std::memset(info, 0, sizeof *info);
    info->size = sizeof *info;
    info->nodeTable = m_nodes.getNodeListPointer();
    info->nodeTableSize = m_nodes.getNodeListSize();
    info->stringPool = m_strings.getPoolPointer();
    info->stringPoolSize = m_strings.getPoolSize();
    info->tagTable = m_tags.getTagInfoPointer();
    info->tagTableSize = m_tags.getTagInfoSize();
    info->dataPool = m_dataPool;
    info->dataPoolSize = m_dataSize;
    info->taskListOrigin = m_tasks.getListOrigin();
    info->dirtySize = m_tasks.getDirtyMemSize();
    info->factorArea = m_factors;
    info->factorSize = m_factorSize;
    info->pluginSlots = m_plugins;
    (void)m_tags.getProjectName(info->descName);
    (void)m_tags.getProjectVersion(info->descVersion);
    info->importSize = m_tasks.getImportFlagMemSize();
}

// Describes the whole root at depth 0, or the single channel reached through depth pairs of index
// and channel. The address is resolved before info is written, so a failure leaves info as it was.
uint32 Root::shareRootFast(sharedRootInfo* info, uint32 const* indexes, uint32 const* channels, uint32 depth) {
    if (info == nullptr || (depth > 0 && (indexes == nullptr || channels == nullptr))) {
        return MMS_E_BADARG;
    }
    if (mmsFailed(readyCheck())) {
        return MMS_E_STATE;
    }
    // Only a root that owns a node-table area can hand it out.
    if ((m_memoryFlags & (MMS_MEM_NODE_AREA | MMS_MEM_TREE_BORROWED)) != MMS_MEM_NODE_AREA ||
        (m_memoryFlags & MMS_MEM_NODES_WALKED) != 0) {
        return MMS_E_BADARG;
    }
    if (depth > kMaxAddressLevels) {
        return MMS_E_NOTFOUND;
    }
    T_SHARED_COLLECTION part{};
    if (depth > 0) {
        T_FAST_ADDRESS const address{const_cast<uint32*>(indexes), const_cast<uint32*>(channels), depth};
        // The search starts from an all-zero position, so the offsets in part count from the start
        // of the root's areas and can be added to their base pointers below.
        uint32 const rc = m_top->shareRoot(&part, &address, 0, T_NODE_POSITION{0, 0, 0, 0});
        if (mmsFailed(rc)) {
            return rc;
        }
    }
    setSharedInfoDef(info);
    if (depth == 0) {
        return MMS_OK;
    }
    // One channel as a root of its own: its node, tag subtree and its channel's part of the pools.
    // The string pool and the plug-in slots stay whole (nodes refer to them by absolute numbers);
    // the subscriber records hold whole-root bitmaps and are not handed out.
    info->nodeTable = const_cast<Collection*>(part.node);
    info->nodeTableSize = TreeNodeCollector::kCollectionRecord;
    info->tagTable = m_tags.getTagInfoPointer() + part.tagOffset;
    info->tagTableSize = part.tagSize;
    info->dataPool = m_dataPool + part.dataOffset;
    info->dataPoolSize = part.blockSize;
    info->taskListOrigin = nullptr;
    info->dirtySize = part.dirtyBytes;
    // The factor area holds one byte per dirty bit, so a bit offset serves as a byte offset here.
    // A channel with dirtyOffset 40 and dirtyBits 12 gets bytes 40 to 51.
    info->factorArea = m_factors + part.dirtyOffset;
    info->factorSize = part.dirtyBits;
    // importBits is a number of bits and needs converting to a memory size, whereas dirtyBytes
    // above is used as it is.
    info->importSize = mmsLinkDirtyMemorySize(part.importBits);
    return MMS_OK;
}

// The source half of a copy between roots: the description it yields is what copyDstPrm of the
// destination root takes.
uint32 Root::copySrcPrm(sharedRootInfo* info) {
    if (info == nullptr) {
        return MMS_E_BADARG;
    }
    if (mmsFailed(readyCheck())) {
        return MMS_E_STATE;
    }
    setSharedInfoDef(info);
    return MMS_OK;
}

// Bit 0x01 of mode imports the values through the tree instead of copying the pool as one block,
// bit 0x02 also copies the factors, and bit 0x04 raises the dirty flags set in dirtyBitmap.
uint32 Root::copyDstPrm(sharedRootInfo const& info, uint8 mode, uint32 notifyMode, uint8 const* dirtyBitmap) {
    if (mmsFailed(readyCheck())) {
        return MMS_E_STATE;
    }
    uint8 const* const tags = m_tags.getTagInfoPointer();
    // Two roots count as having the same structure when their tag tables are equal byte for byte.
    // Pointers and sizes are tested first so that memcmp stays within both tables. The source pool
    // may be larger than this one, since the block copy takes only m_dataSize bytes.
    if (info.tagTable == nullptr || tags == nullptr || info.tagTableSize != m_tags.getTagInfoSize() ||
        std::memcmp(info.tagTable, tags, info.tagTableSize) != 0 || info.dataPool == nullptr ||
        info.dataPoolSize < m_dataSize) {
        return MMS_E_BADARG;
    }
    if ((mode & 0x02u) != 0 && (info.factorArea == nullptr || info.factorSize < m_factorSize)) {
        return MMS_E_BADARG;
    }
    if ((mode & 0x01u) != 0) {
        // The holder ties the import to this root's task list and notifyMode; the block copy in
        // the other branch raises no dirty flags itself.
        DirtyFlagHolder holder(&m_tasks, notifyMode, 1, 0);
        Collection::ImportContext const in{0,       nullptr, m_dataPool, nullptr, FILTER_STRUCTURE_LOCAL,
                                           nullptr, &holder, m_factors,  tags,    m_tags.getTagInfoSize()};
        // Depth 0 with no index or channel arrays addresses the top collection, so the import
        // covers the entire tree.
        T_FAST_ADDRESS const whole{nullptr, nullptr, 0};
        uint32 const rc = m_top->importData(true, &whole, 0, tags, m_tags.getTagInfoSize(),
                                            static_cast<uint8 const*>(info.dataPool), info.dataPoolSize, in,
                                            T_NODE_POSITION{0, 0, 0, 0}, 0);
        // A failed import returns before the factor copy and the flag loop below are reached.
        if (mmsFailed(rc)) {
            return rc;
        }
    } else if (info.dataPool != m_dataPool) {
        // The surrounding test skips a root described by itself, because memcpy must not be given
        // overlapping areas.
        std::memcpy(m_dataPool, info.dataPool, m_dataSize);
    }
    if ((mode & 0x02u) != 0 && info.factorArea != m_factors) {
        std::memcpy(m_factors, info.factorArea, m_factorSize);
    }
    // Flags are raised last, after the values and factors are in place. A null bitmap or a zero
    // dirtySize skips this step without an error.
    if ((mode & 0x04u) != 0 && dirtyBitmap != nullptr && info.dirtySize != 0) {
        // The bit count is kept in 64 bits because a dirtySize of 0x20000000 bytes already gives
        // 2^32 bits, which would wrap to 0 in 32.
        uint64_t const bits = uint64_t(info.dirtySize) * 8;
        for (uint64_t bit = 0; bit < bits; ++bit) {
            if (CommonFunction::isDirty(dirtyBitmap, uint32(bit))) {
                (void)m_tasks.setDirtyFlag(notifyMode, uint32(bit), 0, 1, 0);
            }
        }
    }
    return MMS_OK;
}

// Builds a root by restoring. The outcome is reported through result only, so a caller that passes
// null cannot tell a failed root from a finished one.
Root::Root(uint32* result, SharedMemWrapper* treeMemory, SharedMemWrapper* dataMemory, SharedMemWrapper* taskMemory,
           sharedRootInfo const& info)
    : m_treeMemory(treeMemory), m_dataMemory(dataMemory), m_taskMemory(taskMemory), m_taskArea(taskMemory) {
    uint32 const rc = (treeMemory == nullptr || dataMemory == nullptr || taskMemory == nullptr) ? MMS_E_MISSING
                                                                                               : restoreRoot(info);
    if (result != nullptr) {
        *result = rc;
    }
}

// Builds a root by joining the areas in info; sharedTree makes the root take over the tree as
// well.
Root::Root(uint32* result, SharedMemWrapper* treeMemory, SharedMemWrapper* dataMemory, SharedMemWrapper* taskMemory,
           sharedRootInfo const& info, uint8 mode, bool sharedTree)
    : m_treeMemory(treeMemory), m_dataMemory(dataMemory), m_taskMemory(taskMemory), m_taskArea(taskMemory) {
    uint32 const rc = (treeMemory == nullptr || dataMemory == nullptr || taskMemory == nullptr)
                          ? MMS_E_MISSING
                          : jointRoot(info, mode, sharedTree);
    if (result != nullptr) {
        *result = rc;
    }
}

// Takes the node, tag and string tables from info but creates its own pools. Only the sizes of the
// data, dirty, import and factor areas are used; the source's values, task list and plug-in slots
// are not read. Each failure returns at once and leaves the parts made so far in the object.
uint32 Root::restoreRoot(sharedRootInfo const& info) {
    // The walked flag makes shareRootFast refuse a root that was built this way.
    m_memoryFlags = MMS_MEM_NODE_AREA | MMS_MEM_NODES_WALKED;
    if (info.dataPoolSize == 0 || info.dirtySize == 0 || info.importSize == 0 || info.factorSize == 0) {
        return MMS_E_BADARG;
    }
    uint32 rc = m_nodes.restore(m_treeMemory, info.nodeTable, info.nodeTableSize);
    if (mmsFailed(rc)) {
        return rc;
    }
    if (info.nodeTable == nullptr) {
        return MMS_E_MISSING;
    }
    // The top collection is the first record of the node table, so the root works directly on the
    // block in info.
    m_top = static_cast<Collection*>(info.nodeTable);
    rc = m_tags.restore(m_treeMemory, info.tagTable, info.tagTableSize);
    if (mmsFailed(rc)) {
        return rc;
    }
    rc = m_strings.restore(m_treeMemory, info.stringPool, info.stringPoolSize);
    if (mmsFailed(rc)) {
        return rc;
    }
    rc = m_tasks.createMemoryArea(&m_taskArea);
    if (mmsFailed(rc)) {
        return rc;
    }
    rc = createMainMemoryPool(info.dataPoolSize, info.dirtySize, info.importSize, info.factorSize);
    if (mmsFailed(rc)) {
        return rc;
    }
    uint32 collections = 0, parameters = 0, number = 0;
    if (mmsFailed(m_top->getCollNodeNum(&collections, &parameters, &number, false))) {
        return MMS_E_MISSING;
    }
    // Slot numbers are those of the tree the nodes were built in.
    rc = createPluginList(m_top->pluginInfo().offset + collections);
    if (mmsFailed(rc)) {
        return MMS_E_NOMEM;
    }
    m_depth = m_top->getDepth();
    m_tags.setProjectName(info.descName);
    m_tags.setProjectVersion(info.descVersion);
    // The state changes only after every step above has succeeded.
    m_state = MMS_ROOT_LINKED;
    return MMS_OK;
}

// Attaches to a tree that already exists. Depending on mode the root borrows the values only,
// borrows values, task list and factors together, or creates all of these itself. The borrowed
// flags record which parts belong to someone else.
uint32 Root::jointRoot(sharedRootInfo const& info, uint8 mode, bool sharedTree) {
    m_memoryFlags = sharedTree ? MMS_MEM_NODE_AREA : MMS_MEM_TREE_BORROWED;
    // Each failure from here on has to leave through this function, which uses the borrowed flags
    // to decide which pointers to drop. For that reason a flag must be set as soon as its part is
    // attached, before the next step that can fail.
    auto fail = [this](uint32 rc) {
        // An empty shell: borrowed parts forgotten, own parts left to the destructor.
        m_top = nullptr;
        if ((m_memoryFlags & MMS_MEM_DATA_BORROWED) != 0) {
            m_dataPool = nullptr;
        }
        if ((m_memoryFlags & MMS_MEM_TASK_BORROWED) != 0) {
            m_factors = nullptr;
            (void)m_tasks.clear(nullptr);
        }
        if ((m_memoryFlags & MMS_MEM_PLUGINS_BORROWED) != 0) {
            m_plugins = nullptr;
        }
        m_memoryFlags = uint8(m_memoryFlags & ~(MMS_MEM_DATA_BORROWED | MMS_MEM_PLUGINS_BORROWED |
                                                MMS_MEM_TREE_BORROWED | MMS_MEM_TASK_BORROWED));
        // The tree parts are not this root's: only forgotten.
        m_memoryFlags |= MMS_MEM_TREE_BORROWED;
        return rc;
    };
    if (info.nodeTable == nullptr || mmsFailed(m_nodes.joint(info.nodeTable, info.nodeTableSize)) ||
        mmsFailed(m_tags.joint(info.tagTable, info.tagTableSize)) ||
        mmsFailed(m_strings.joint(info.stringPool, info.stringPoolSize))) {
        return fail(MMS_E_BADARG);
    }
    m_top = static_cast<Collection*>(info.nodeTable);
    // Only a whole tree can be taken over: a top collection is the only node whose own dirty bit
    // starts its tree's bitmap.
    if (sharedTree && m_top->dirtyInfo().offset != 0) {
        return fail(MMS_E_BADARG);
    }
    uint32 rc = MMS_OK;
    // This bit is tested first, so it wins when MMS_JOINT_ALL_VALUES is set too. The data pool is
    // borrowed, while the task area and the factors are this root's own.
    if ((mode & MMS_JOINT_DATA_ONLY) != 0) {
        rc = m_tasks.createMemoryArea(&m_taskArea);
        if (mmsFailed(rc)) {
            return fail(rc);
        }
        if (info.dataPool == nullptr || info.dataPoolSize == 0 || info.dirtySize == 0 || info.importSize == 0 ||
            info.factorSize == 0) {
            return fail(MMS_E_BADARG);
        }
        m_dataPool = static_cast<uint8*>(info.dataPool);
        m_dataSize = info.dataPoolSize;
        m_memoryFlags |= MMS_MEM_DATA_BORROWED;
        if (mmsFailed(m_tasks.setDirtySize(info.dirtySize)) || mmsFailed(m_tasks.setImportFlagSize(info.importSize))) {
            return fail(MMS_E_NOMEM);
        }
        m_factors = static_cast<uint8*>(m_taskMemory->malloc(info.factorSize));
        if (m_factors == nullptr) {
            return fail(MMS_E_NOMEM);
        }
        // The factors do not come from the source in this mode; they start at zero.
        std::memset(m_factors, 0, info.factorSize);
        m_factorSize = info.factorSize;
    } else if ((mode & MMS_JOINT_ALL_VALUES) != 0) {
        // Everything is borrowed here, so the task list and factor area must be present in
        // addition to the data pool. A single-channel description from shareRootFast has a null
        // taskListOrigin and is refused.
        if (info.dataPool == nullptr || info.taskListOrigin == nullptr || info.dirtySize == 0 ||
            info.importSize == 0 || info.factorArea == nullptr || info.factorSize == 0) {
            return fail(MMS_E_BADARG);
        }
        m_dataPool = static_cast<uint8*>(info.dataPool);
        m_dataSize = info.dataPoolSize;
        m_memoryFlags |= MMS_MEM_DATA_BORROWED;
        rc = m_tasks.joint(info.taskListOrigin);
        if (mmsFailed(rc)) {
            return fail(rc);
        }
        // Set right after the join, so that a failure in the size calls below makes fail detach
        // the task list instead of leaving it to the destructor.
        m_memoryFlags |= MMS_MEM_TASK_BORROWED;
        if (mmsFailed(m_tasks.setDirtySize(info.dirtySize)) || mmsFailed(m_tasks.setImportFlagSize(info.importSize))) {
            return fail(MMS_E_NOMEM);
        }
        m_factors = static_cast<uint8*>(info.factorArea);
        m_factorSize = info.factorSize;
    } else {
        // With neither bit set only the tree is shared, and the pools are created from the sizes
        // in info.
        rc = m_tasks.createMemoryArea(&m_taskArea);
        if (mmsFailed(rc)) {
            return fail(rc);
        }
        rc = createMainMemoryPool(info.dataPoolSize, info.dirtySize, info.importSize, info.factorSize);
        if (mmsFailed(rc)) {
            return fail(rc);
        }
    }
    uint32 collections = 0, parameters = 0, number = 0;
    if (mmsFailed(m_top->getCollNodeNum(&collections, &parameters, &number, false))) {
        return fail(MMS_E_MISSING);
    }
    // Nodes refer to plug-in slots by their number in the original tree, so the list has to reach
    // the end of this part's range. A top collection at offset 5 with 3 collections needs 8 slots,
    // of which 5 to 7 are its own.
    uint32 const firstSlot = m_top->pluginInfo().offset;
    // A root with its own task area also gets its own plug-in list, even if the source offers one.
    if ((mode & (MMS_JOINT_OWN_PLUGINS | MMS_JOINT_DATA_ONLY)) != 0 || info.pluginSlots == nullptr) {
        if (mmsFailed(createPluginList(firstSlot + collections))) {
            return fail(MMS_E_NOMEM);
        }
    } else {
        m_plugins = info.pluginSlots;
        m_pluginSlots = firstSlot + collections;
        m_pluginCount = countPlugins(m_plugins, firstSlot, collections);
        m_memoryFlags |= MMS_MEM_PLUGINS_BORROWED;
    }
    // Ownership moves only after the last step that can fail, so a failed recovery has not taken
    // the tree from its previous owner.
    if (sharedTree) {
        // Recovery: the tree is this root's from now on.
        m_nodes.adopt();
        m_tags.adopt();
        m_strings.adopt();
    }
    m_depth = m_top->getDepth();
    m_tags.setProjectName(info.descName);
    m_tags.setProjectVersion(info.descVersion);
    m_state = MMS_ROOT_LINKED;
    return MMS_OK;
}

} // namespace MMS
