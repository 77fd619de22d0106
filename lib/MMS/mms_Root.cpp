/*
 * Builds a tree of collections and parameters, allocates the memory behind it and answers queries
 * about it. m_state orders the work: nodes are added in MMS_ROOT_BUILDING, linkBuild lays out the
 * memory and admits plug-ins, and finishBuild makes the tree MMS_ROOT_READY for queries. Text
 * addresses pass through resolve into index paths, which the Fast variants check and hand to the
 * top collection, m_top. Units, name formats and string defaults lie in the string pool, and the
 * parameters are given offsets into it.
 */
#include "mms_Root.h"

#include "hlib_HVariant.h"
#include "mms_CollectionWrapper.h"
#include "mms_Function.h"
#include "mms_Parameter.h"
#include "mms_Result.h"
#include "mms_StringConverter.h"
#include "mms_Utility.h"

#include <cstring>

namespace MMS {

namespace {

// A fast address of indexes only; the queries read no channels.
T_FAST_ADDRESS indexesOnly(uint32 const* indexes, uint32 depth) {
    // The address borrows the caller's array, so it must not outlive it. The cast is needed
    // because T_FAST_ADDRESS holds pointers to non-const.
    return {const_cast<uint32*>(indexes), nullptr, depth};
}

// Depth 0 means the top collection and needs no array. A path deeper than kMaxAddressLevels is
// answered as not found rather than as a bad argument.
uint32 checkIndexes(uint32 const* indexes, uint32 depth) {
    if (depth > 0 && indexes == nullptr) {
        return MMS_E_BADARG;
    }
    return depth > kMaxAddressLevels ? MMS_E_NOTFOUND : MMS_OK;
}

// Visits a node before its children, depth first. The callable is passed down by reference, so one
// object serves the whole walk.
template <class F>
void eachCollection(Collection* node, F&& f) {
    f(*node);
    for (uint32 k = 0; k < node->collCount(); ++k) {
        eachCollection(node->collAt(k), f);
    }
}

} // namespace

// A constructor cannot return a code, so the outcome goes to *result. The steps run in a fixed
// order: subscriber area, node area, string pool, top collection. The first failure ends the
// construction, and what was set up by then is left to the destructor.
Root::Root(uint32* result, SharedMemWrapper* treeMemory, SharedMemWrapper* dataMemory, SharedMemWrapper* taskMemory,
           char const* topName, uint32 maxCollections, uint32 maxParameters, uint32 stringPoolSize)
    : m_treeMemory(treeMemory), m_dataMemory(dataMemory), m_taskMemory(taskMemory), m_taskArea(taskMemory) {
    uint32 ignored = 0;
    // With a null result the code is written to a local, which spares each step a null check.
    uint32* rc = result != nullptr ? result : &ignored;
    *rc = MMS_E_MISSING;
    if (treeMemory == nullptr || dataMemory == nullptr || taskMemory == nullptr) {
        return;
    }
    uint32 step = m_tasks.createMemoryArea(&m_taskArea);
    if (mmsFailed(step)) {
        *rc = step;
        return;
    }
    bool inArea = false;
    step = m_nodes.createMemoryArea(&inArea, treeMemory, maxCollections, maxParameters);
    if (mmsFailed(step)) {
        *rc = step;
        return;
    }
    // Remembers where the nodes live, because the destructor must release nodes inside a shared
    // area differently from nodes allocated one by one.
    m_memoryFlags = inArea ? MMS_MEM_NODE_AREA : 0;
    step = m_strings.createMemoryArea(treeMemory, stringPoolSize);
    if (mmsFailed(step)) {
        *rc = step;
        return;
    }
    step = createTopCollection(topName);
    if (mmsFailed(step)) {
        *rc = step;
        return;
    }
    // Set last, when all steps have succeeded: addCollectionFast and addPrmFast accept nodes only
    // in this state.
    m_state = MMS_ROOT_BUILDING;
    *rc = MMS_OK;
}

// Tears down in order of dependence: plug-ins, tree, data pool, subscribers. A part whose BORROWED
// flag is set belongs to someone else, so its memory is not given back and only the pointer to it
// is dropped.
Root::~Root() {
    if ((m_memoryFlags & MMS_MEM_PLUGINS_BORROWED) == 0) {
        // Plug-ins are detached while both the nodes and the table exist, since removePlugin is
        // called on each collection with the table as its argument. The table is freed only
        // afterwards.
        if (m_plugins != nullptr && m_top != nullptr) {
            eachCollection(m_top, [this](Collection& c) { (void)c.removePlugin(m_plugins); });
        }
        (void)mmsFree(m_plugins);
    }
    m_plugins = nullptr;
    if ((m_memoryFlags & MMS_MEM_TREE_BORROWED) == 0) {
        if (m_top != nullptr && (m_memoryFlags & MMS_MEM_NODES_WALKED) == 0) {
            // For nodes in a common area only what they hold is released, as m_nodes.destroy deals
            // with the area itself. Otherwise the release starts at the top node.
            if ((m_memoryFlags & MMS_MEM_NODE_AREA) != 0) {
                (void)m_top->releaseItems(m_treeMemory);
            } else {
                (void)Collection::release(m_top, m_treeMemory);
            }
        }
        (void)m_nodes.destroy(m_treeMemory);
        (void)m_tags.destroy(m_treeMemory);
        (void)m_strings.destroy(m_treeMemory);
    }
    m_top = nullptr;
    if ((m_memoryFlags & MMS_MEM_DATA_BORROWED) == 0 && m_dataPool != nullptr) {
        (void)m_dataMemory->free(m_dataPool);
    }
    m_dataPool = nullptr;
    // The factors come from the task memory and share its ownership flag. For borrowed memory the
    // subscriber list is cleared without an area to free into.
    if ((m_memoryFlags & MMS_MEM_TASK_BORROWED) == 0) {
        if (m_factors != nullptr) {
            (void)m_taskMemory->free(m_factors);
        }
        (void)m_tasks.clear(&m_taskArea);
    } else {
        (void)m_tasks.clear(nullptr);
    }
    m_factors = nullptr;
}

uint32 Root::createTopCollection(char const* name) {
    if (m_top != nullptr) {
        return MMS_E_EXISTS;
    }
    // The copy is made only to test the name; the slot is not used afterwards, and the node is
    // created from the original text.
    char slot[kNodeNameSize];
    if (mmsFailed(StringConverter::nodeNameCopy(slot, name))) {
        return MMS_E_BADARG;
    }
    // The top collection has exactly one channel. It is not added to any parent, as all index
    // paths start below it.
    m_top = m_nodes.create(name, 1);
    return m_top == nullptr ? MMS_E_NOMEM : MMS_OK;
}

// Shared gate of the queries: they need the finished layout, so neither a building nor a merely
// linked tree passes.
uint32 Root::readyCheck() const {
    return (m_state == MMS_ROOT_READY && m_top != nullptr) ? MMS_OK : MMS_E_STATE;
}

uint32 Root::getStatus(uint8* state) const {
    if (state == nullptr) {
        return MMS_E_BADARG;
    }
    *state = m_state;
    return MMS_OK;
}

// ---- building ---------------------------------------------------------------------------------

uint32 Root::placeFailed(uint32 rc, void* node, bool collection) {
    // Undoes the creation of a node the tree refused. It must run before another node is created,
    // because m_nodes can only drop its last item. The node is released here only when the removal
    // answers MMS_S_FOUND. The original failure code is handed back, so that callers can return it
    // directly.
    if (m_nodes.removeLastItem(m_treeMemory) == MMS_S_FOUND) {
        if (collection) {
            (void)Collection::release(static_cast<Collection*>(node), m_treeMemory);
        } else {
            (void)Parameter::release(static_cast<Parameter*>(node));
        }
    }
    return rc;
}

// The node is created first and then placed below the parent that the indexes name; depth 0 places
// it directly below the top collection. If the placing fails, placeFailed removes the node again.
uint32 Root::addCollectionFast(uint32* newIndex, uint32 const* parentIndexes, uint32 depth, char const* name,
                               uint32 channels) {
    if (depth > 0 && parentIndexes == nullptr) {
        return MMS_E_BADARG;
    }
    if (m_state != MMS_ROOT_BUILDING || m_top == nullptr) {
        return MMS_E_STATE;
    }
    Collection* node = m_nodes.create(name, channels);
    if (node == nullptr) {
        return MMS_E_NOMEM;
    }
    T_FAST_ADDRESS const address = indexesOnly(parentIndexes, depth);
    uint32 const rc = m_top->addCollection(newIndex, m_treeMemory, node, &address, 0);
    return mmsFailed(rc) ? placeFailed(rc, node, true) : rc;
}

uint32 Root::addCollection(uint32* newIndex, char const* parentAddress, uint32 length, char const* name,
                           uint32 channels) {
    // resolve may write up to kMaxAddressLevels indexes, so each caller provides an array of that
    // size.
    uint32 indexes[kMaxAddressLevels] = {};
    uint32 depth = 0;
    uint32 const rc = resolve(indexes, &depth, parentAddress, length);
    return mmsFailed(rc) ? rc : addCollectionFast(newIndex, indexes, depth, name, channels);
}

// Stores the texts in the string pool first, then creates the parameter with their offsets, then
// places it below its parent. The arguments and the state are checked before anything is written
// to the pool.
uint32 Root::addPrmFast(uint32* newIndex, uint32 const* parentIndexes, uint32 depth, char const* name, uint32 count,
                        uint32 type, HVariant const* min, HVariant const* max, HVariant const* def,
                        HVariant const* step, HVariant const* nominal, char const* unitText, uint32 unitLength,
                        uint32 scaling, uint32 kind, char const* nameFormatText, uint32 nameFormatLength) {
    if (depth > 0 && parentIndexes == nullptr) {
        return MMS_E_BADARG;
    }
    if (m_state != MMS_ROOT_BUILDING || m_top == nullptr) {
        return MMS_E_STATE;
    }
    // A text into the pool with its terminator; the caller's text is read within its length only.
    auto storeText = [this](uint32* offset, uint32* size, char const* text, uint32 length) -> uint32 {
        *offset = 0;
        *size = 0;
        // A null or empty text takes no pool space and is described by offset 0 and size 0, so the
        // size tells whether there is a text.
        uint32 const n = text == nullptr ? 0 : mmsStrnlen(text, length);
        if (n == 0) {
            return MMS_OK;
        }
        // Here n + 1 would wrap to 0 and reserve no space for the text about to be copied.
        if (n == 0xFFFFFFFFu) {
            return MMS_E_NOMEM;
        }
        uint32 entry = 0;
        if (mmsFailed(m_strings.createStringPool(offset, &entry, nullptr, n + 1, false))) {
            return MMS_E_NOMEM;
        }
        // The pool was asked only for space, with no source text, because the caller's text may
        // lack a terminator within its length. The recorded size leaves the terminator out: "mm"
        // reserves 3 bytes and reports 2.
        std::memcpy(m_strings.getPoolPointer() + *offset, text, n);
        *size = n;
        return MMS_OK;
    };
    uint32 unitOffset = 0, unitSize = 0, formatOffset = 0, formatSize = 0;
    if (mmsFailed(storeText(&unitOffset, &unitSize, unitText, unitLength)) ||
        mmsFailed(storeText(&formatOffset, &formatSize, nameFormatText, nameFormatLength))) {
        return MMS_E_NOMEM;
    }
    // Declared outside the block below because def and nominal may point to them until the
    // parameter has been created.
    HVariant defOffset;
    HVariant nominalOffset;
    if (type == MMS_TYPE_STRING) {
        // String defaults live in the pool as slots of the parameter's capacity.
        bool ok = false;
        uint32 const capacity = max == nullptr ? 0 : max->toUInt32(&ok);
        // For a string parameter max is the capacity in bytes. It counts only if it is given,
        // converts to an unsigned number and is not a negative signed value.
        bool const haveCapacity = max != nullptr && ok && !(max->getType() == HVariant::SINT && max->toInt32() < 0);
        // Reserves a slot of the full capacity, whatever the length of the text, and answers its
        // offset as an unsigned number. A value that is not text is refused, and a failed
        // reservation is reported as MMS_E_BADARG too.
        auto storeSlot = [&](HVariant* out, HVariant const* text) -> uint32 {
            bool isText = false;
            char const* s = text->toString(&isText);
            if (!isText || s == nullptr) {
                return MMS_E_BADARG;
            }
            uint32 offset = 0, entry = 0;
            if (mmsFailed(m_strings.createStringPool(&offset, &entry, nullptr, capacity, false))) {
                return MMS_E_BADARG;
            }
            // The copy is bounded by the slot and by HVariant::kTextLimit. With a capacity of 16,
            // a text of 20 characters is cut to 16 and fills the slot without a terminator.
            uint32 const n = mmsStrnlen(s, capacity < HVariant::kTextLimit ? capacity : HVariant::kTextLimit);
            if (n != 0) {
                std::memcpy(m_strings.getPoolPointer() + offset, s, n);
            }
            *out = static_cast<unsigned int>(offset);
            return MMS_OK;
        };
        if (haveCapacity && def != nullptr && mmsFailed(storeSlot(&defOffset, def))) {
            return MMS_E_BADARG;
        }
        if (haveCapacity && nominal != nullptr && mmsFailed(storeSlot(&nominalOffset, nominal))) {
            return MMS_E_BADARG;
        }
        // From here on the parameter sees pool offsets instead of texts. Without a usable capacity
        // both values are dropped, and the parameter is still created.
        def = haveCapacity && def != nullptr ? &defOffset : nullptr;
        nominal = haveCapacity && nominal != nullptr ? &nominalOffset : nullptr;
    }
    Parameter* node = m_nodes.create(name, count, type, min, max, def, step, nominal, unitOffset, unitSize, scaling,
                                     kind, formatOffset, formatSize);
    if (node == nullptr) {
        return MMS_E_NOMEM;
    }
    T_FAST_ADDRESS const address = indexesOnly(parentIndexes, depth);
    uint32 const rc = m_top->addPrm(newIndex, m_treeMemory, node, &address, 0);
    return mmsFailed(rc) ? placeFailed(rc, node, false) : rc;
}

// Differs from addPrmFast only in naming the parent by text. An address that does not resolve ends
// the call before the pool or the node list is touched.
uint32 Root::addPrm(uint32* newIndex, char const* parentAddress, uint32 length, char const* name, uint32 count,
                    uint32 type, HVariant const* min, HVariant const* max, HVariant const* def, HVariant const* step,
                    HVariant const* nominal, char const* unitText, uint32 unitLength, uint32 scaling, uint32 kind,
                    char const* nameFormatText, uint32 nameFormatLength) {
    uint32 indexes[kMaxAddressLevels] = {};
    uint32 depth = 0;
    uint32 const rc = resolve(indexes, &depth, parentAddress, length);
    return mmsFailed(rc) ? rc
                         : addPrmFast(newIndex, indexes, depth, name, count, type, min, max, def, step, nominal,
                                      unitText, unitLength, scaling, kind, nameFormatText, nameFormatLength);
}

// Nodes cannot be taken out of the tree. The indexes are not read; the answer only tells a
// building tree, with MMS_E_UNSUPPORTED, from one in the wrong state.
uint32 Root::delCollectionFast(uint32 const*, uint32) {
    return (m_state == MMS_ROOT_BUILDING && m_top != nullptr) ? MMS_E_UNSUPPORTED : MMS_E_STATE;
}

uint32 Root::delCollection(char const* address, uint32 length) {
    uint32 indexes[kMaxAddressLevels] = {};
    uint32 depth = 0;
    uint32 const rc = resolve(indexes, &depth, address, length);
    return mmsFailed(rc) ? rc : delCollectionFast(indexes, depth);
}

uint32 Root::delPrmFast(uint32 const*, uint32) {
    return (m_state == MMS_ROOT_BUILDING && m_top != nullptr) ? MMS_E_UNSUPPORTED : MMS_E_STATE;
}

uint32 Root::delPrm(char const* address, uint32 length) {
    uint32 indexes[kMaxAddressLevels] = {};
    uint32 depth = 0;
    uint32 const rc = resolve(indexes, &depth, address, length);
    return mmsFailed(rc) ? rc : delPrmFast(indexes, depth);
}

// The project name and version can be set only while building, whereas their getters need a ready
// tree. In the linked state neither works.
uint32 Root::setDescName(char const* name) {
    if (m_state != MMS_ROOT_BUILDING) {
        return MMS_E_STATE;
    }
    m_tags.setProjectName(name);
    return MMS_OK;
}

uint32 Root::getDescName(char* name) const {
    uint32 const rc = readyCheck();
    return mmsFailed(rc) ? rc : m_tags.getProjectName(name);
}

uint32 Root::setDescVersion(char const* version) {
    if (m_state != MMS_ROOT_BUILDING) {
        return MMS_E_STATE;
    }
    m_tags.setProjectVersion(version);
    return MMS_OK;
}

uint32 Root::getDescVersion(char* version) const {
    uint32 const rc = readyCheck();
    return mmsFailed(rc) ? rc : m_tags.getProjectVersion(version);
}

// Allocates the zero-filled data pool and factor bytes and sets the sizes of the subscribers'
// dirty and import areas. After a failure the parts made so far stay in the members, where the
// next run or the destructor frees them.
uint32 Root::createMainMemoryPool(uint32 dataBytes, uint32 dirtyBytes, uint32 importBytes, uint32 factorBytes) {
    if (m_treeMemory == nullptr || m_dataMemory == nullptr || m_taskMemory == nullptr) {
        return MMS_E_MISSING;
    }
    // A size of 0 means a tree with nothing to store in that area, and such a build is refused
    // before the existing pools are touched.
    if (dataBytes == 0 || dirtyBytes == 0 || importBytes == 0 || factorBytes == 0) {
        return MMS_E_BADARG;
    }
    // A repeated build starts over. Pointer and size are reset together, so that a failing
    // allocation below leaves no stale pointer to be freed twice.
    if (m_dataPool != nullptr) {
        (void)m_dataMemory->free(m_dataPool);
        m_dataPool = nullptr;
        m_dataSize = 0;
    }
    if (m_factors != nullptr) {
        (void)m_taskMemory->free(m_factors);
        m_factors = nullptr;
        m_factorSize = 0;
    }
    m_dataPool = static_cast<uint8*>(m_dataMemory->malloc(dataBytes));
    if (m_dataPool == nullptr) {
        return MMS_E_NOMEM;
    }
    std::memset(m_dataPool, 0, dataBytes);
    m_dataSize = dataBytes;
    // A build that failed later may run again: the sizes it set stand.
    uint32 rc = m_tasks.setDirtySize(dirtyBytes);
    // MMS_E_BADARG is accepted only if the size in force already equals the wanted one, as after
    // an earlier run with the same tree. A different size remains a failure.
    if (mmsFailed(rc) && !(rc == MMS_E_BADARG && m_tasks.getDirtyMemSize() == dirtyBytes)) {
        return rc;
    }
    rc = m_tasks.setImportFlagSize(importBytes);
    if (mmsFailed(rc) && !(rc == MMS_E_BADARG && m_tasks.getImportFlagMemSize() == importBytes)) {
        return rc;
    }
    m_factors = static_cast<uint8*>(m_taskMemory->malloc(factorBytes));
    if (m_factors == nullptr) {
        return MMS_E_NOMEM;
    }
    std::memset(m_factors, 0, factorBytes);
    m_factorSize = factorBytes;
    return MMS_OK;
}

// Lays out the finished tree. The order matters: the first walk yields the sizes for the pools and
// the tag area, the checksum needs the filled tags, and the defaults need the data pool. Defaults
// come last, so when they fail everything else is already in place.
uint32 Root::memoryBuilder(uint8 setDefaults) {
    // Running totals that setMemAddrInfo fills while it walks the tree; all of them start at 0.
    uint32 data = 0, dirty = 0, import = 0, index = 0, tag = 0, scalar = 0;
    if (m_top == nullptr || mmsFailed(m_top->setMemAddrInfo(&data, &dirty, &import, &index, &tag, &scalar))) {
        return MMS_E_MISSING;
    }
    m_depth = m_top->getDepth();
    // The dirty and import totals are converted to area sizes by mmsLinkDirtyMemorySize. The
    // factors use the plain dirty total, which gives one byte for each unit counted there.
    // Whatever goes wrong inside is reported as MMS_E_MISSING.
    if (mmsFailed(createMainMemoryPool(data, mmsLinkDirtyMemorySize(dirty), mmsLinkDirtyMemorySize(import), dirty))) {
        return MMS_E_MISSING;
    }
    uint32 rc = m_tags.createMemoryArea(m_treeMemory, tag);
    if (mmsFailed(rc)) {
        return rc;
    }
    // The tag area must exist with its exact size before the tree writes its tags into it, and
    // createMD5 follows because it works on the filled tags.
    if (mmsFailed(m_top->setImportTags(m_tags.getTagInfoPointer(), tag))) {
        return MMS_E_MISSING;
    }
    (void)m_tags.createMD5();
    uint32 collections = 0, parameters = 0, number = 0;
    // Only the number of collections is used further: it becomes the number of slots in the
    // plug-in table.
    if (mmsFailed(m_top->getCollNodeNum(&collections, &parameters, &number, true))) {
        return MMS_E_MISSING;
    }
    rc = createPluginList(collections);
    if (mmsFailed(rc)) {
        return rc;
    }
    // Defaults are written to the data pool on request only; otherwise the pool stays zero-filled.
    // String defaults are read from the string pool through their offsets.
    if (setDefaults != 0 &&
        mmsFailed(m_top->setDefaultPrms(m_dataPool, reinterpret_cast<char const*>(m_strings.getPoolPointer()), 0,
                                        nullptr, nullptr, T_NODE_POSITION{}))) {
        return MMS_E_NODEFAULT;
    }
    return MMS_OK;
}

// Lays out the memory but stops short of ready, so that plug-ins can be attached before
// finishBuild. Calling it again on a linked tree does nothing and succeeds.
uint32 Root::linkBuild(uint8 setDefaults) {
    if (m_state == MMS_ROOT_LINKED) {
        return MMS_OK;
    }
    if (m_state != MMS_ROOT_BUILDING) {
        return MMS_E_STATE;
    }
    uint32 const rc = memoryBuilder(setDefaults);
    // A low byte of 5 is that of MMS_E_NODEFAULT, 0x80000005: the layout stands and only the
    // defaults failed. The state moves on although the caller still receives the failure, so a
    // failing result does not by itself mean that the tree is unusable.
    if (!mmsFailed(rc) || (rc & 0xFFu) == 5) {
        m_state = MMS_ROOT_LINKED;
    }
    return rc;
}

// Has two ways to ready: from linked it merely changes the state, from building it does the whole
// layout itself. On a ready tree it answers MMS_S_FOUND, which mmsFailed does not count as a
// failure.
uint32 Root::finishBuild(uint8 setDefaults) {
    if (m_state == MMS_ROOT_READY) {
        return MMS_S_FOUND;
    }
    // The layout was done by linkBuild, so setDefaults has no effect on this path; the value
    // passed to linkBuild decided.
    if (m_state == MMS_ROOT_LINKED) {
        m_state = MMS_ROOT_READY;
        return MMS_OK;
    }
    if (m_state != MMS_ROOT_BUILDING) {
        return MMS_E_STATE;
    }
    uint32 const rc = memoryBuilder(setDefaults);
    // As in linkBuild, missing defaults do not hold the tree back.
    if (!mmsFailed(rc) || (rc & 0xFFu) == 5) {
        m_state = MMS_ROOT_READY;
    }
    return rc;
}

uint32 Root::attachOrderedNotify(OrderedNotify::ISetOrderedNotify* notify) {
    if (m_state != MMS_ROOT_READY) {
        return MMS_E_STATE;
    }
    // A refused attachment is answered with 2, which lacks the top bit. Callers have to compare
    // with MMS_OK, since mmsFailed does not notice it.
    return mmsFailed(m_orderNotify.attach(notify)) ? 2u : MMS_OK;
}

// ---- subscribers ------------------------------------------------------------------------------

uint32 Root::subscribe(uint32 ignoreMask, uint32 subscriber, uint32 ringCount, uint32 settingIndex,
                       uint32 gettingIndex) {
    // Subscribers can come and go in every state, as nothing here looks at m_state. The list takes
    // its memory from m_taskArea, so erase must be given the same area.
    return m_tasks.append(&m_taskArea, ignoreMask, subscriber, ringCount, settingIndex, gettingIndex);
}

uint32 Root::unsubscribe(uint32 subscriber) {
    return m_tasks.erase(&m_taskArea, subscriber);
}

uint32 Root::setAdditionFlag(uint8 flag, uint32 subscriber) {
    return m_tasks.setRootAdditionFlag(flag, subscriber);
}

uint32 Root::getAdditionFlag(uint32 subscriber) const {
    return m_tasks.getRootAdditionFlag(subscriber);
}

// Hands out the origin of the list and its front item separately, so that the caller can walk the
// list itself.
uint32 Root::getTaskList(T_TASK_LIST* out) const {
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    out->origin = m_tasks.getListOrigin();
    out->offset = m_tasks.getFrontTaskItem();
    return MMS_OK;
}

uint8* Root::getTaskDirtyMem(uint32 subscriber) const {
    return m_tasks.getTaskDirtyMem(subscriber);
}

uint32 Root::setSettingDirtyArea(uint32 subscriber, uint32 area) {
    return m_tasks.setSettingDirtyArea(subscriber, area);
}

// Switches the subscriber to another area and carries over the marks still pending in the old one.
// The old pointer is fetched before the switch, because afterwards getTaskDirtyMem answers the new
// area.
uint32 Root::setGettingDirtyArea(uint32 subscriber, uint32 area) {
    uint8* const previous = m_tasks.getTaskDirtyMem(subscriber);
    uint32 const rc = m_tasks.setGettingDirtyArea(subscriber, area);
    if (mmsFailed(rc)) {
        return rc;
    }
    uint8* const next = m_tasks.getTaskDirtyMem(subscriber);
    // Marks made while the reader held the old area are never lost.
    if (previous != nullptr && next != nullptr && previous != next && CommonFunction::isDirty(previous, 0)) {
        uint32 const size = m_tasks.getDirtyMemSize();
        // The marks are OR-ed in, so those already set in the new area survive: 0x05 onto 0x02
        // gives 0x07. Clearing the old byte keeps the same marks from being carried over again at
        // a later switch.
        for (uint32 i = 0; i < size; ++i) {
            next[i] |= previous[i];
            previous[i] = 0;
        }
    }
    return rc;
}

// ---- plug-ins ---------------------------------------------------------------------------------

uint32 Root::createPluginList(uint32 count) {
    // A repeated build may count a different number of collections, so the old table goes first.
    if (m_plugins != nullptr) {
        (void)mmsFree(m_plugins);
        m_plugins = nullptr;
        m_pluginSlots = 0;
    }
    if (count == 0) {
        return MMS_OK;
    }
    // The product is formed in 64 bits because mmsMalloc takes a 32-bit size; a wrapped product
    // would yield a table too small for count entries.
    if (uint64_t(count) * sizeof(ProcessOption) > 0xFFFFFFFFu) {
        return MMS_E_NOMEM;
    }
    m_plugins = static_cast<ProcessOption*>(mmsMalloc(uint32(count * sizeof(ProcessOption))));
    if (m_plugins == nullptr) {
        return MMS_E_NOMEM;
    }
    // All slots start zeroed. The cast to void* states that the objects are deliberately filled as
    // raw bytes.
    std::memset(static_cast<void*>(m_plugins), 0, count * sizeof(ProcessOption));
    m_pluginSlots = count;
    return MMS_OK;
}

// Plug-ins can be attached only between linkBuild and finishBuild: before that the table does not
// exist, and afterwards the tree is in use. A build that goes straight to ready therefore leaves
// no chance to attach any.
uint32 Root::appendPluginFast(ILinkPlugin* plugin, uint32 const* indexes, uint32 depth) {
    uint32 rc = checkIndexes(indexes, depth);
    if (mmsFailed(rc)) {
        return rc;
    }
    if (m_state != MMS_ROOT_LINKED || m_top == nullptr) {
        return MMS_E_STATE;
    }
    T_FAST_ADDRESS const address = indexesOnly(indexes, depth);
    rc = m_top->appendPlugin(plugin, &address, 0, reinterpret_cast<char const*>(m_strings.getPoolPointer()),
                             m_plugins);
    if (!mmsFailed(rc)) {
        // Counts successful attachments only; removePluginFast is the counterpart.
        ++m_pluginCount;
    }
    return rc;
}

uint32 Root::appendPlugin(ILinkPlugin* plugin, char const* address, uint32 length) {
    uint32 indexes[kMaxAddressLevels] = {};
    uint32 depth = 0;
    uint32 const rc = resolve(indexes, &depth, address, length);
    return mmsFailed(rc) ? rc : appendPluginFast(plugin, indexes, depth);
}

uint32 Root::removePluginFast(uint32 const* indexes, uint32 depth) {
    uint32 rc = checkIndexes(indexes, depth);
    if (mmsFailed(rc)) {
        return rc;
    }
    if (m_state != MMS_ROOT_LINKED || m_top == nullptr) {
        return MMS_E_STATE;
    }
    T_FAST_ADDRESS const address = indexesOnly(indexes, depth);
    // The plug-in is looked up before the removal because afterwards the slot could not tell
    // whether one was there. The count drops only where one was attached, and it never goes below
    // 0.
    ILinkPlugin* present = nullptr;
    rc = m_top->getPlugin(&present, &address, 0, m_plugins);
    if (mmsFailed(rc)) {
        return rc;
    }
    rc = m_top->removePlugin(&address, 0, m_plugins);
    if (present != nullptr && m_pluginCount > 0) {
        --m_pluginCount;
    }
    return rc;
}

uint32 Root::removePlugin(char const* address, uint32 length) {
    uint32 indexes[kMaxAddressLevels] = {};
    uint32 depth = 0;
    uint32 const rc = resolve(indexes, &depth, address, length);
    return mmsFailed(rc) ? rc : removePluginFast(indexes, depth);
}

uint32 Root::getPluginFast(ILinkPlugin** out, uint32 const* indexes, uint32 depth) const {
    uint32 const rc = checkIndexes(indexes, depth);
    if (mmsFailed(rc)) {
        return rc;
    }
    // Looking up is allowed in the ready state as well, unlike attaching and removing.
    if ((m_state != MMS_ROOT_LINKED && m_state != MMS_ROOT_READY) || m_top == nullptr) {
        return MMS_E_STATE;
    }
    T_FAST_ADDRESS const address = indexesOnly(indexes, depth);
    return m_top->getPlugin(out, &address, 0, m_plugins);
}

uint32 Root::getPlugin(ILinkPlugin** out, char const* address, uint32 length) const {
    uint32 indexes[kMaxAddressLevels] = {};
    uint32 depth = 0;
    uint32 const rc = resolve(indexes, &depth, address, length);
    return mmsFailed(rc) ? rc : getPluginFast(out, indexes, depth);
}

// ---- addresses --------------------------------------------------------------------------------

uint32 Root::isSameRootName(char const* name, uint32 length) const {
    if (m_top == nullptr || name == nullptr) {
        return MMS_E_NOTFOUND;
    }
    // Both lengths are bounded by kNodeNameSize and must agree before the bytes are compared. Thus
    // "Roo" does not match a top collection named "Root", although its three characters are equal.
    uint32 const own = mmsStrnlen(m_top->name(), kNodeNameSize);
    uint32 const given = mmsStrnlen(name, length < kNodeNameSize ? length : kNodeNameSize);
    return (own == given && std::memcmp(m_top->name(), name, own) == 0) ? MMS_OK : MMS_E_NOTFOUND;
}

// Turns a text address into an index path below the top collection. It needs only the top node and
// not a ready tree, which is why the building methods can use it. In the text variants it runs
// ahead of the state check, so a bad address is reported before a wrong state.
uint32 Root::resolve(uint32* indexes, uint32* depth, char const* address, uint32 length) const {
    if (m_top == nullptr) {
        return MMS_E_STATE;
    }
    char const* rootName = nullptr;
    char const* rest = nullptr;
    uint32 rootLength = 0;
    uint32 restLength = 0;
    uint32 const rc = StringConverter::getRootName(&rootName, &rootLength, &rest, &restLength, address, length);
    if (mmsFailed(rc)) {
        return rc;
    }
    // The root name is optional in an address; if present it must be that of this tree.
    if (rootName != nullptr && mmsFailed(isSameRootName(rootName, rootLength))) {
        return MMS_E_NOTFOUND;
    }
    *depth = 0;
    // An address that names the root alone, or nothing, stands for the top collection: depth 0,
    // with the index array untouched.
    if (rest == nullptr || restLength == 0) {
        return MMS_OK;
    }
    return m_top->cnvStrToFastAddr(indexes, depth, kMaxAddressLevels, rest, restLength);
}

uint32 Root::convertAddress(uint32* outIndexes, uint32* outDepth, char const* address, uint32 length) const {
    return convertAddress(outIndexes, outDepth, kMaxAddressLevels, address, length);
}

uint32 Root::convertAddress(uint32* outIndexes, uint32* outDepth, uint32 maxDepth, char const* address,
                            uint32 length) const {
    if (outIndexes == nullptr || outDepth == nullptr) {
        return MMS_E_BADARG;
    }
    // Resolving into a local array of full size lets the depth be compared with maxDepth before
    // the caller's array is written. On failure both outputs keep their old contents.
    uint32 indexes[kMaxAddressLevels] = {};
    uint32 depth = 0;
    uint32 const rc = resolve(indexes, &depth, address, length);
    if (mmsFailed(rc)) {
        return rc;
    }
    if (depth > maxDepth) {
        return MMS_E_BADARG;
    }
    std::memcpy(outIndexes, indexes, depth * sizeof(uint32));
    *outDepth = depth;
    return MMS_OK;
}

// The same conversion as convertAddress, but for ready trees only.
uint32 Root::cnvStrToFastAddr(uint32* outIndexes, uint32* outDepth, uint32 maxDepth, char const* address,
                              uint32 length) const {
    uint32 const rc = readyCheck();
    return mmsFailed(rc) ? rc : convertAddress(outIndexes, outDepth, maxDepth, address, length);
}

uint32 Root::cnvFastToStrAddr(char* out, uint32 size, uint32 const* indexes, uint32 depth, uint8 withRoot) const {
    uint32 rc = readyCheck();
    // Both checks share rc. The second one runs only if the state check passed, so rc holds the
    // first failure in either case. The other index-based queries use the same pattern.
    if (mmsFailed(rc) || mmsFailed(rc = checkIndexes(indexes, depth))) {
        return rc;
    }
    T_FAST_ADDRESS const address = indexesOnly(indexes, depth);
    return m_top->cnvFastToStrAddr(out, size, &address, 0, withRoot != 0);
}

uint32 Root::cnvFastToScalarAddr(uint32* outScalar, uint32 const* indexes, uint32 depth) const {
    uint32 rc = readyCheck();
    if (mmsFailed(rc) || mmsFailed(rc = checkIndexes(indexes, depth))) {
        return rc;
    }
    T_FAST_ADDRESS const address = indexesOnly(indexes, depth);
    return m_top->cnvFastToScalarAddr(outScalar, 0, &address, 0);
}

uint32 Root::cnvScalarToFastAddr(uint32* outIndexes, uint32* outDepth, uint32 maxDepth, uint32 scalar) const {
    // The state check also guarantees that m_top is not null, so it may be used right away.
    uint32 const rc = readyCheck();
    return mmsFailed(rc) ? rc : m_top->cnvScalarToFastAddr(outIndexes, outDepth, maxDepth, scalar, 0);
}

uint32 Root::cnvPrmIndexToFastAddr(uint32* outIndexes, uint32* outChannels, uint32* outDepth, uint32 maxDepth,
                                   uint32 prmIndex) const {
    uint32 const rc = readyCheck();
    return mmsFailed(rc) ? rc
                         : m_top->cnvPrmIndexToFastAddr(outIndexes, outChannels, outDepth, maxDepth, prmIndex, 0);
}

// Goes in two steps, from the parameter index to an index path and from there to text. The
// channels found in the first step are handed to the caller, as the text is built from indexes
// alone.
uint32 Root::cnvPrmIndexToStrAddr(char* out, uint32 size, uint32* outChannels, uint32* outDepth, uint32 maxDepth,
                                  uint32 prmIndex, uint8 withRoot) const {
    uint32 indexes[kMaxAddressLevels] = {};
    uint32 depth = 0;
    uint32 rc = cnvPrmIndexToFastAddr(indexes, outChannels, &depth, maxDepth, prmIndex);
    if (mmsFailed(rc)) {
        return rc;
    }
    rc = cnvFastToStrAddr(out, size, indexes, depth, withRoot);
    // The depth is reported only when the text was written as well; a caller not interested in it
    // may pass null.
    if (!mmsFailed(rc) && outDepth != nullptr) {
        *outDepth = depth;
    }
    return rc;
}

// Gives a buffer size for any address in the tree, from the depth that memoryBuilder measured: one
// name slot per level, plus a slot and one byte for the root. At depth 3 this is three slots, or
// four slots and a byte with the root.
uint32 Root::getStrAddrMaxSize(uint32* size, uint8 withRoot) const {
    uint32 const rc = readyCheck();
    if (mmsFailed(rc)) {
        return rc;
    }
    if (size == nullptr) {
        return MMS_E_BADARG;
    }
    *size = m_depth * kNodeNameSize + (withRoot != 0 ? kNodeNameSize + 1 : 0);
    return MMS_OK;
}

uint32 Root::getStrAddrSize(uint32* size, uint32 const* indexes, uint32 depth, uint8 withRoot) const {
    uint32 rc = readyCheck();
    if (mmsFailed(rc) || mmsFailed(rc = checkIndexes(indexes, depth))) {
        return rc;
    }
    if (size == nullptr) {
        return MMS_E_BADARG;
    }
    T_FAST_ADDRESS const address = indexesOnly(indexes, depth);
    uint32 n = 0;
    rc = m_top->getStrAddrSize(&n, &address, 0, withRoot != 0);
    // One byte is added for the terminator, so the result can be used directly as a buffer size.
    // After a failure *size is left alone.
    if (!mmsFailed(rc)) {
        *size = n + 1;
    }
    return rc;
}

// ---- queries ----------------------------------------------------------------------------------

uint32 Root::getNodeAddrNum(uint32* collections, uint32* parameters) const {
    uint32 const state = readyCheck();
    if (mmsFailed(state)) {
        return state;
    }
    if (collections == nullptr || parameters == nullptr) {
        return MMS_E_BADARG;
    }
    // The counts come from walking the tag area and not the tree. Each tag starts with its letters
    // and then its own length: at byte 3 after "COL", at byte 2 after "PR". One collection tag
    // followed by two parameter tags gives 1 and 2.
    uint8 const* tags = m_tags.getTagInfoPointer();
    uint32 const size = m_tags.getTagInfoSize();
    uint32 c = 0, p = 0, offset = 0;
    uint32 rc = MMS_OK;
    while (offset < size) {
        uint8 const* tag = tags + offset;
        uint32 const left = size - offset;
        uint32 length = 0;
        // A length below the tag's own size would step nowhere or into the middle of a tag.
        if (left >= 4 && std::memcmp(tag, "COL", 3) == 0 && tag[3] >= kCollectionTagSize && tag[3] <= left) {
            length = tag[3];
            ++c;
        } else if (left >= 3 && std::memcmp(tag, "PR", 2) == 0 && tag[2] >= kParameterTagSize && tag[2] <= left) {
            length = tag[2];
            ++p;
        } else {
            // An unknown or damaged tag ends the walk, as its length cannot be used to find the
            // next one. The counts up to that point are still written, together with the failure
            // code.
            rc = MMS_E_NOTFOUND;
            break;
        }
        offset += length;
    }
    *collections = c;
    *parameters = p;
    return rc;
}

uint32 Root::getDepth(uint32* depth) const {
    uint32 const rc = readyCheck();
    if (mmsFailed(rc)) {
        return rc;
    }
    if (depth == nullptr) {
        return MMS_E_BADARG;
    }
    *depth = m_depth;
    return MMS_OK;
}

uint32 Root::getUuid(char* text) const {
    uint32 const rc = readyCheck();
    return mmsFailed(rc) ? rc : m_tags.getUuid(text);
}

// Has three kinds of answer: 1 for the same uuid, 0 for a different one, and a code with the top
// bit set if the state or the header is wrong. Note that 0 equals MMS_OK, so a plain success test
// does not mean a match.
uint32 Root::isSameUuid(void const* blob, uint32 size) const {
    uint32 rc = readyCheck();
    if (mmsFailed(rc)) {
        return rc;
    }
    // Only the header of the export is read, and the byte order it reports is not needed for the
    // comparison.
    T_EXPORT_TAG header{};
    uint8 order = 0;
    rc = CollectionTagInfo::readExportTagHeader(&header, &order, blob, size);
    if (mmsFailed(rc)) {
        return rc;
    }
    return m_tags.isSameUuid(header.uuid) ? 1u : 0u;
}

uint32 Root::getPrmNum(uint32* count) const {
    uint32 const rc = readyCheck();
    if (mmsFailed(rc)) {
        return rc;
    }
    if (count == nullptr) {
        return MMS_E_BADARG;
    }
    *count = m_top->channels() * m_top->indexInfo().size;
    // createTopCollection gives the top node a single channel, so the index size of the top node
    // covers the whole tree.
    return MMS_OK;
}

// Defines the index variant of a query. The call argument is pasted into the body and therefore
// has to use the local names out and address.
#define MMS_ROOT_FAST(fn, type, call)                                                        \
    uint32 Root::fn##Fast(type* out, uint32 const* indexes, uint32 depth) const {           \
        uint32 rc = readyCheck();                                                            \
        if (mmsFailed(rc) || mmsFailed(rc = checkIndexes(indexes, depth))) {                 \
            return rc;                                                                       \
        }                                                                                    \
        T_FAST_ADDRESS const address = indexesOnly(indexes, depth);                          \
        return call;                                                                         \
    }
// Defines the text variant, which resolves the address and then calls the Fast variant of the same
// name; that one has to be declared too.
#define MMS_ROOT_STRING(fn, type)                                                            \
    uint32 Root::fn(type* out, char const* address, uint32 length) const {                   \
        uint32 indexes[kMaxAddressLevels] = {};                                              \
        uint32 depth = 0;                                                                    \
        uint32 const rc = resolve(indexes, &depth, address, length);                         \
        return mmsFailed(rc) ? rc : fn##Fast(out, indexes, depth);                           \
    }
// For example, getPrmType becomes getPrmTypeFast with indexes and depth, and getPrmType with text
// and length.
#define MMS_ROOT_PAIR(fn, type, call) MMS_ROOT_FAST(fn, type, call) MMS_ROOT_STRING(fn, type)

// The start of the string pool, against which the offsets held by the parameters are read. It
// outlives the other macros because getPrmDefFast needs it too.
#define MMS_POOL reinterpret_cast<char const*>(m_strings.getPoolPointer())

// The queries that can yield text or a string value are given MMS_POOL; the others need no pool.
// getNodeName is generated for indexes only.
MMS_ROOT_PAIR(getNumOfChildNodes, uint32, m_top->getNumOfChildNodes(out, &address, 0))
MMS_ROOT_FAST(getNodeName, char, m_top->getNodeNameFast(out, &address, 0))
MMS_ROOT_PAIR(getNodePrmNum, uint32, m_top->getNodePrmNum(out, &address, 0))
MMS_ROOT_PAIR(getNodeDirtyBitNum, uint32, m_top->getNodeDirtyBitNum(out, &address, 0))
MMS_ROOT_PAIR(getPrmAttrib, T_PRM_ATTRIB, m_top->getPrmAttrib(out, &address, 0, MMS_POOL))
MMS_ROOT_PAIR(getPrmType, uint32, m_top->getPrmType(out, &address, 0))
MMS_ROOT_PAIR(getPrmMin, HVariant, m_top->getPrmMin(out, &address, 0))
MMS_ROOT_PAIR(getPrmMax, HVariant, m_top->getPrmMax(out, &address, 0))
MMS_ROOT_PAIR(getPrmStep, HVariant, m_top->getPrmStep(out, &address, 0))
MMS_ROOT_PAIR(getPrmNominal, HVariant, m_top->getPrmNominal(out, &address, 0, MMS_POOL))
MMS_ROOT_PAIR(getPrmUnitSize, uint32, m_top->getPrmUnitSize(out, &address, 0))
MMS_ROOT_PAIR(getPrmUnit, char, m_top->getPrmUnit(out, &address, 0, MMS_POOL))
MMS_ROOT_PAIR(getPrmScaling, uint32, m_top->getPrmScaling(out, &address, 0))
MMS_ROOT_PAIR(getPrmKind, uint32, m_top->getPrmKind(out, &address, 0))
MMS_ROOT_PAIR(getPrmNameFormatSize, uint32, m_top->getPrmNameFormatSize(out, &address, 0))
MMS_ROOT_PAIR(getPrmNameFormat, char, m_top->getPrmNameFormat(out, &address, 0, MMS_POOL))

#undef MMS_ROOT_PAIR
#undef MMS_ROOT_STRING
#undef MMS_ROOT_FAST

uint32 Root::getChildNodeNameFast(char* out, uint32 const* indexes, uint32 depth, uint32 childIndex) const {
    uint32 rc = readyCheck();
    if (mmsFailed(rc) || mmsFailed(rc = checkIndexes(indexes, depth))) {
        return rc;
    }
    T_FAST_ADDRESS const address = indexesOnly(indexes, depth);
    // The address names the parent, and childIndex selects among its children.
    return m_top->getChildNodeName(out, &address, 0, childIndex);
}

uint32 Root::getChildNodeName(char* out, char const* address, uint32 length, uint32 childIndex) const {
    uint32 indexes[kMaxAddressLevels] = {};
    uint32 depth = 0;
    uint32 const rc = resolve(indexes, &depth, address, length);
    return mmsFailed(rc) ? rc : getChildNodeNameFast(out, indexes, depth, childIndex);
}

uint32 Root::getPrmDefFast(HVariant* out, uint32 const* indexes, uint32 const* channels, uint32 depth) const {
    uint32 rc = readyCheck();
    if (mmsFailed(rc) || mmsFailed(rc = checkIndexes(indexes, depth))) {
        return rc;
    }
    // Built by hand because, unlike the other queries, this one passes channels on. They may be
    // null.
    T_FAST_ADDRESS const address{const_cast<uint32*>(indexes), const_cast<uint32*>(channels), depth};
    // The plug-in table goes along only if channels are given. Without them the query gets a null
    // table and no plug-in can take part in it.
    return m_top->getPrmDef(nullptr, out, &address, 0, MMS_POOL, channels != nullptr ? m_plugins : nullptr);
}

uint32 Root::getPrmDef(HVariant* out, char const* address, uint32 length, uint32 const* channels,
                       uint32 channelCount) const {
    uint32 indexes[kMaxAddressLevels] = {};
    uint32 depth = 0;
    uint32 const rc = resolve(indexes, &depth, address, length);
    if (mmsFailed(rc)) {
        return rc;
    }
    // The channels run parallel to the indexes, one per level, so a path of depth 3 needs at least
    // three. Extra entries are accepted.
    if (channels != nullptr && depth > channelCount) {
        return MMS_E_NOTFOUND;
    }
    return getPrmDefFast(out, indexes, channels, depth);
}

#undef MMS_POOL

// Collects several facts in one call, and each output may be null if it is not wanted. A failing
// part does not stop the others; the first failure is returned at the end, so outputs can be
// filled even when the result is a failure.
uint32 Root::getNodeInfoFast(uint32* category, uint32* type, uint32* dataSize, uint32* arraySize,
                             uint32* channelMaxima, uint32* levels, uint32 depth, uint32 const* indexes) const {
    uint32 rc = readyCheck();
    if (mmsFailed(rc) || mmsFailed(rc = checkIndexes(indexes, depth))) {
        return rc;
    }
    T_FAST_ADDRESS const address = indexesOnly(indexes, depth);
    uint32 first = MMS_OK;
    auto note = [&first](uint32 r) {
        if (mmsFailed(r) && !mmsFailed(first)) {
            first = r;
        }
    };
    // The category is always fetched, even if the caller does not want it, because it decides
    // whether the type may be asked for.
    uint32 kind = 0;
    note(m_top->getNodeCategory(&kind, &address, 0));
    if (category != nullptr) {
        *category = kind;
    }
    if (type != nullptr) {
        *type = 0;
        // Only category 1 has a parameter type; for other nodes *type stays 0 and no failure is
        // noted.
        if (kind == 1) {
            note(m_top->getPrmType(type, &address, 0));
        }
    }
    if (dataSize != nullptr) {
        note(m_top->getNodeDataSize(dataSize, &address, 0));
    }
    if (arraySize != nullptr) {
        note(m_top->getNodeArraySize(arraySize, &address, 0));
    }
    if (channelMaxima != nullptr) {
        // Each level is queried by a shorter prefix of the same path: for depth 3 the prefixes
        // have 1, 2 and 3 indexes. The caller's array needs depth entries, and for the top
        // collection nothing is written.
        for (uint32 l = 1; l <= depth; ++l) {
            T_FAST_ADDRESS const prefix = indexesOnly(indexes, l);
            uint32 count = 0;
            // The highest channel number is one below the array size, so 4 channels give 3. A
            // failed query or a size of 0 gives 0 and is not noted in the result.
            channelMaxima[l - 1] = mmsFailed(m_top->getNodeArraySize(&count, &prefix, 0)) || count == 0 ? 0 : count - 1;
        }
    }
    if (levels != nullptr) {
        *levels = depth;
    }
    return first;
}

uint32 Root::getNodeInfo(uint32* category, uint32* type, uint32* dataSize, uint32* arraySize, uint32* channelMaxima,
                         uint32* levels, char const* address, uint32 length) const {
    uint32 indexes[kMaxAddressLevels] = {};
    uint32 depth = 0;
    uint32 const rc = resolve(indexes, &depth, address, length);
    return mmsFailed(rc) ? rc
                         : getNodeInfoFast(category, type, dataSize, arraySize, channelMaxima, levels, depth, indexes);
}

// ---- operations without a caller ----------------------------------------------------------------

Collection* Root::createCollection(uint32* result, char const* name, uint32 channels) {
    // The node is only created here. It is not placed below any parent, so it does not become part
    // of the tree by this call.
    Collection* node = m_nodes.create(name, channels);
    if (result != nullptr) {
        *result = node == nullptr ? MMS_E_NOMEM : MMS_OK;
    }
    return node;
}

Parameter* Root::createParameter(uint32* result, char const* name, uint32 count, uint32 type, HVariant const* min,
                                 HVariant const* max, HVariant const* def, HVariant const* step,
                                 HVariant const* nominal) {
    // Creates a parameter without unit or name format (offsets and sizes 0), with scaling 1 and
    // kind 0. String values are not moved to the pool as in addPrmFast, so for them def and
    // nominal must already be offsets.
    Parameter* node = m_nodes.create(name, count, type, min, max, def, step, nominal, 0, 0, 1, 0, 0, 0);
    if (result != nullptr) {
        *result = node == nullptr ? MMS_E_NOMEM : MMS_OK;
    }
    return node;
}

// Puts a text into the string pool and answers its offset as an unsigned number, the form in which
// string defaults are handed to a parameter. If the pool refuses, *out stays unchanged.
uint32 Root::convertStringOffset(HVariant* out, char const* text, uint32 size) {
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    uint32 offset = 0, entry = 0;
    uint32 const rc = m_strings.createStringPool(&offset, &entry, text, size, false);
    if (mmsFailed(rc)) {
        return rc;
    }
    *out = static_cast<unsigned int>(offset);
    return MMS_OK;
}

// Counts the channel combinations in a block whose bounds are both inclusive. First {0, 2} and
// last {3, 4} give 4 times 3, that is 12. With no levels the answer is 1.
uint32 Root::getChannelArrayNum(uint32* out, uint32 const* first, uint32 const* last, uint32 levels) {
    if (out == nullptr || (levels > 0 && (first == nullptr || last == nullptr))) {
        return MMS_E_BADARG;
    }
    uint64_t product = 1;
    for (uint32 l = 0; l < levels; ++l) {
        if (last[l] < first[l]) {
            return MMS_E_NOTFOUND;
        }
        product *= uint64_t(last[l]) - first[l] + 1;
        // Checking after every factor keeps the 64-bit product from wrapping: it is below 2^32
        // before each multiplication, and a factor is at most 2^32.
        if (product > 0xFFFFFFFFu) {
            return MMS_E_BADARG;
        }
    }
    *out = uint32(product);
    return MMS_OK;
}

// Accepts only a byte-for-byte copy of this tree's tags. The size is compared first, so the
// comparison never reads past the own tag area.
uint32 Root::copyInfoCheck(void const* tags, uint32 size) const {
    if (tags == nullptr || size != m_tags.getTagInfoSize() ||
        std::memcmp(tags, m_tags.getTagInfoPointer(), size) != 0) {
        return MMS_E_BADARG;
    }
    return MMS_OK;
}

} // namespace MMS
