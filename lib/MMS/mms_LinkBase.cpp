// The link layer's lifecycle, roots, guards, edit handle, subscribers and change areas, and the
// operations on the link structure and its change bits.
#include "mms_LinkBase.h"

#include "hlib_HVariant.h"
#include "mms_Function.h"
#include "mms_Result.h"
#include "mms_SearchTree.h"
#include "mms_Utility.h"

#include <atomic>
#include <cstring>

namespace MMS {

namespace {

// Shared by each call of localRandom in the process; localRandom moves it on with a
// compare-exchange, so no lock is needed.
std::atomic<uint32> g_localRandomState{1};

// T must be a plain struct that is valid as all-zero bytes, since no constructor runs. Null
// pointers, zero counts and empty lists in the new block come from this clearing. The caller owns
// the block and gives it back with mmsFree.
template <class T> T* zeroedBlock() {
    void* block = mmsMalloc(uint32(sizeof(T)));
    if (block != nullptr) {
        std::memset(block, 0, sizeof(T));
    }
    return static_cast<T*>(block);
}

// A zeroed change area; size 0 needs none.
uint8* zeroedArea(uint32 size, bool* failed) {
    // A null result has two meanings, no area needed or no memory had, so a caller that may ask
    // for size 0 has to look at *failed rather than at the pointer. The flag is only ever raised
    // here, so it must start as false.
    if (size == 0) {
        return nullptr;
    }
    auto* area = static_cast<uint8*>(mmsMalloc(size));
    if (area == nullptr) {
        *failed = true;
        return nullptr;
    }
    std::memset(area, 0, size);
    return area;
}

// Compares the first depth levels only; entries beyond depth play no part. Both arrays must hold
// at least depth values.
bool sameChannels(uint32 const* a, uint32 const* b, uint32 depth) {
    return std::memcmp(a, b, depth * sizeof(uint32)) == 0;
}

// The names of a link address, level by level, and the kinds they stand for.
struct LinkName {
    // Zero-terminated, unlike the piece of an address it is compared with.
    char const* name;
    uint32 kind;
};
constexpr LinkName kLevel1[] = {{"Link", 0}};
constexpr LinkName kLevel2[] = {{"Create", 0}, {"Mode", 1}, {"Type", 2}, {"Prm", 3}};
constexpr LinkName kLevel3[] = {{"Create", 0}};
// The level-2 kind that leads on to a member; the smaller kinds name a bit of the link itself.
constexpr uint32 kKindPrm = 3;

// The name is a piece of a longer address and need not be terminated, so the length is compared
// first and memcmp then stays inside both strings. The match is exact: "Prm" with length 3 gives
// kind 3, while length 2 matches nothing and gives MMS_E_BADARG.
template <size_t N>
uint32 kindOfName(uint32* kind, LinkName const (&names)[N], char const* name, uint32 length) {
    if (kind == nullptr || name == nullptr) {
        return MMS_E_BADARG;
    }
    for (LinkName const& n : names) {
        if (std::strlen(n.name) == length && std::memcmp(n.name, name, length) == 0) {
            *kind = n.kind;
            return MMS_OK;
        }
    }
    return MMS_E_BADARG;
}

} // namespace

// One step of a linear congruential generator, modulo 2^32 by unsigned wrap-around. The handle is
// bits 16 to 30 of the new state, so it lies in 1 to 32767. From state 1 the new state is
// 1103527590, and shifted right by 16 that gives 16838. A result of 0 becomes 1, because a handle
// of 0 stands for "no handle open" in m_handle.
uint32 localRandomStep(uint32* state) {
    *state = *state * 1103515245u + 12345u;
    uint32 const handle = (*state >> 16) & 0x7FFFu;
    return handle == 0 ? 1 : handle;
}

// Steps the shared state without a lock: each caller works out its step on a copy and publishes it
// only if nobody moved the state meanwhile.
uint32 localRandom() {
    uint32 state = g_localRandomState.load(std::memory_order_relaxed);
    uint32 next = 0;
    uint32 handle = 0;
    // When the exchange fails, compare_exchange_weak has loaded the current value into state, so
    // the next pass starts from that and the handle is worked out anew. Relaxed order is enough,
    // as no other data is published through this variable.
    do {
        next = state;
        handle = localRandomStep(&next);
    } while (!g_localRandomState.compare_exchange_weak(state, next, std::memory_order_relaxed));
    return handle;
}

// ---- lifecycle --------------------------------------------------------------------------------

LinkBase::LinkBase(IEventFlagTrigger* fieldTrigger, IEventFlagTrigger* linkTrigger, ISharedMemory* treeMemory,
                   ISharedMemory* dataMemory, ISharedMemory* taskMemory, SearchTree* tree)
    : Base(fieldTrigger, treeMemory, dataMemory, taskMemory), m_linkTrigger(linkTrigger), m_tree(tree),
      m_taskWrapper(taskMemory) {
    // Stays 0 if getStatus fails to write it; only MMS_FIELD_READY leads to the subscription
    // below. That subscription is the one readElement later reads under.
    uint8 status = 0;
    (void)getStatus(&status);
    // A broken engine answers every call itself; only the link layer's own records are ours.
    if (status == MMS_FIELD_READY && mmsFailed(Base::subscribe(0, MMS_LINK_SUBSCRIBER, 1, false))) {
        // Once m_broken is set, the guards, the root-creating calls and the plain getters answer
        // with it instead of doing their work.
        m_broken = MMS_E_NOMEM;
    }
    // The link subscribers live in a task list of their own, separate from the field's. Its memory
    // area must exist before _linkSubscribe can append to it.
    if (mmsFailed(m_linkTasks.createMemoryArea(&m_taskMemory)) || mmsFailed(m_linkTasks.setDirtySize(1))) {
        m_broken = MMS_E_NOMEM;
    }
}

// The links go first, while the roots can still be listed: this body runs before the destructor of
// Base, and clearAllLink asks Base for the root names.
LinkBase::~LinkBase() {
    (void)clearAllLink();
    (void)m_linkTasks.clear(&m_taskMemory);
    (void)mmsFree(m_slots);
    m_slots = nullptr;
}

uint32 LinkBase::localSizeCheck() const {
    return m_broken;
}

// A null root stands for the root at position 0, whose name is written to buffer. The result may
// point into buffer, so the buffer needs kNodeNameSize + 1 bytes and has to live as long as the
// result is used. Null comes back when there is no such root.
char const* LinkBase::rootNameOf(char const* root, char* buffer) {
    if (root != nullptr) {
        return root;
    }
    // The cleared last byte keeps the name terminated even when it fills all kNodeNameSize
    // characters.
    std::memset(buffer, 0, kNodeNameSize + 1);
    return mmsFailed(getRootIdentifier(buffer, 0)) ? nullptr : buffer;
}

// The local buffer is only needed for the lookup; the result is the root's list sentinel, not the
// name. The sentinel carries no link, and the first real link is its next.
T_LINK_LIST* LinkBase::linkListOf(char const* root) {
    char name[kNodeNameSize + 1];
    return m_rootLinks.getLinkList(rootNameOf(root, name));
}

// ---- roots ------------------------------------------------------------------------------------

uint32 LinkBase::listRoot(uint32 rc, char const* name) {
    if (mmsFailed(rc)) {
        return rc;
    }
    // Gives a root the engine has accepted its link list. On success the engine's own result goes
    // back rather than the result of the append, so a non-negative code other than 0 is not lost.
    uint32 const listed = m_rootLinks.append(name);
    return mmsFailed(listed) ? listed : rc;
}

// Checks m_broken first, so that no root is made in the engine when the link layer could not keep
// a list for it. The other two ways to get a root follow the same pattern.
uint32 LinkBase::createRoot(char const* name, char const* topCollectionName, uint32 maxCollectionNodes,
                            uint32 maxParameterNodes, uint32 stringPoolSize) {
    if (m_broken != MMS_OK) {
        return m_broken;
    }
    return listRoot(
        Base::createRoot(name, topCollectionName, maxCollectionNodes, maxParameterNodes, stringPoolSize),
        name);
}

uint32 LinkBase::addRoot(char const* name, sharedRootInfo const& info) {
    if (m_broken != MMS_OK) {
        return m_broken;
    }
    return listRoot(Base::addRoot(name, info), name);
}

uint32 LinkBase::jointRoot(char const* name, sharedRootInfo const& info, uint8 mode) {
    if (m_broken != MMS_OK) {
        return m_broken;
    }
    return listRoot(Base::jointRoot(name, info, mode), name);
}

// Destroys the root in the engine and then drops what the link layer holds for it: links, link
// list and tree image, in that order.
uint32 LinkBase::destroyRoot(char const* name) {
    // The name a null one stands for must be known before the engine forgets the root.
    char buffer[kNodeNameSize + 1];
    char const* resolved = rootNameOf(name, buffer);
    // The resolved name is copied because it is needed after the engine has destroyed the root. At
    // most kNodeNameSize characters are taken from a zeroed buffer, so the copy is always
    // terminated.
    char copy[kNodeNameSize + 1] = {};
    if (resolved != nullptr) {
        std::memcpy(copy, resolved, mmsStrnlen(resolved, kNodeNameSize));
    }
    // The original name is passed on, so a null one is resolved by the engine itself. The tree
    // image has to outlast clearRootLink below, because unlinkTreeEntry looks up the entry of each
    // member in m_tree.
    uint32 const rc = Base::destroyRoot(name);
    if (resolved == nullptr) {
        return rc;
    }
    (void)clearRootLink(copy);
    (void)m_rootLinks.destroy(copy);
    // A root created again under this name may have another structure: its image is built afresh
    // at the next finished build instead of keeping this one.
    if (m_tree != nullptr) {
        (void)m_tree->deleteRoot(copy);
    }
    return rc;
}

// The result tells how listing the roots went: it is that of the last name lookup, or of
// getRootNum when there are no roots. What clearRootLink answers is not passed on.
uint32 LinkBase::clearAllLink() {
    uint32 count = 0;
    uint32 rc = getRootNum(&count);
    for (uint32 i = 0; i < count; ++i) {
        char name[kNodeNameSize + 1] = {};
        rc = getRootIdentifier(name, i);
        if (!mmsFailed(rc)) {
            (void)clearRootLink(name);
        }
    }
    return rc;
}

// Removes the links of one root but keeps the sentinel, so the root can take new links afterwards.
uint32 LinkBase::clearRootLink(char const* root) {
    char name[kNodeNameSize + 1];
    char const* resolved = rootNameOf(root, name);
    T_LINK_LIST* list = m_rootLinks.getLinkList(resolved);
    if (list == nullptr) {
        return MMS_E_BADARG;
    }
    uint32 rc = MMS_OK;
    // removeLinkCollection takes the node out of the list even when it reports a failure, so the
    // first node is a different one on each pass and the loop ends. The last failure is what the
    // caller gets.
    while (list->next != nullptr) {
        uint32 const removed = removeLinkCollection(resolved, list->next);
        if (mmsFailed(removed)) {
            rc = removed;
        }
    }
    return rc;
}

// ---- guards -----------------------------------------------------------------------------------

uint32 LinkBase::isBaseStatus() {
    // The state of the link layer comes before that of the engine, so a failed construction is
    // reported under its own code.
    if (m_broken != MMS_OK) {
        return m_broken;
    }
    return isReady() ? MMS_OK : MMS_E_STATE;
}

// A handle is never 0 (see localRandomStep), so 0 can mean closed.
bool LinkBase::isLinkOpen() const {
    return m_handle != 0;
}

// The guard of calls that change the structure: creating and deleting links, adding and removing
// members, and closing the handle. They need an open handle, and it must be the caller's. No
// handle open gives MMS_E_NOHANDLE, a different one MMS_E_BADARG.
uint32 LinkBase::isBuildLink(uint32 handle) {
    uint32 const rc = isBaseStatus();
    if (mmsFailed(rc)) {
        return rc;
    }
    if (!isLinkOpen()) {
        return MMS_E_NOHANDLE;
    }
    return handle == m_handle ? MMS_OK : MMS_E_BADARG;
}

// The weaker guard, for switching and typing a link. With no handle open the given value is
// ignored and the call may go on; while one is open, only its holder gets through.
uint32 LinkBase::isEditLink(uint32 handle) {
    uint32 const rc = isBaseStatus();
    if (mmsFailed(rc)) {
        return rc;
    }
    return !isLinkOpen() || handle == m_handle ? MMS_OK : MMS_E_BADARG;
}

// ---- public link operations -------------------------------------------------------------------

uint32 LinkBase::linkSubscribe(uint32 subscriber, uint32 reserved, bool notify) {
    uint32 const rc = isBaseStatus();
    return mmsFailed(rc) ? rc : _linkSubscribe(subscriber, reserved, notify);
}

uint32 LinkBase::linkUnsubscribe(uint32 subscriber) {
    uint32 const rc = isBaseStatus();
    return mmsFailed(rc) ? rc : _linkUnsubscribe(subscriber);
}

uint32 LinkBase::linkHndlOpen(uint32* handle) {
    uint32 const rc = isBaseStatus();
    return mmsFailed(rc) ? rc : _linkHndlOpen(handle);
}

uint32 LinkBase::linkHndlClose(uint32 handle) {
    uint32 const rc = isBuildLink(handle);
    return mmsFailed(rc) ? rc : _linkHndlClose(handle);
}

uint32 LinkBase::createLink(uint32* linkId, char const* root, uint32 handle, uint8 includeSelf,
                            uint32 subscriber) {
    uint32 const rc = isBuildLink(handle);
    return mmsFailed(rc) ? rc : _createLink(linkId, root, includeSelf, subscriber);
}

uint32 LinkBase::deleteLink(char const* root, uint32 linkId, uint32 handle, uint8 includeSelf,
                            uint32 subscriber) {
    uint32 const rc = isBuildLink(handle);
    return mmsFailed(rc) ? rc : _deleteLink(root, linkId, includeSelf, subscriber);
}

// This getter and the others like it check m_broken only, not whether the engine is ready, and
// take no handle.
uint32 LinkBase::getNumOfLink(uint32* count, char const* root) {
    return m_broken != MMS_OK ? m_broken : _getNumOfLink(count, root);
}

uint32 LinkBase::cnvIndexToLinkID(uint32* linkId, char const* root, uint32 index) {
    return m_broken != MMS_OK ? m_broken : _cnvIndexToLinkID(linkId, root, index);
}

uint32 LinkBase::setLinkOnOff(char const* root, uint32 linkId, uint16 onOff, uint32 handle, uint8 includeSelf,
                              uint32 subscriber) {
    uint32 const rc = isEditLink(handle);
    return mmsFailed(rc) ? rc : _setLinkOnOff(root, linkId, onOff, includeSelf, subscriber);
}

uint32 LinkBase::getLinkOnOff(uint16* onOff, char const* root, uint32 linkId) {
    return m_broken != MMS_OK ? m_broken : _getLinkOnOff(onOff, root, linkId);
}

uint32 LinkBase::setLinkType(char const* root, uint32 linkId, uint16 type, uint32 handle, uint8 includeSelf,
                             uint32 subscriber) {
    uint32 const rc = isEditLink(handle);
    return mmsFailed(rc) ? rc : _setLinkType(root, linkId, type, includeSelf, subscriber);
}

uint32 LinkBase::getLinkType(uint16* type, char const* root, uint32 linkId) {
    return m_broken != MMS_OK ? m_broken : _getLinkType(type, root, linkId);
}

uint32 LinkBase::addLinkPrm(char const* root, uint32 linkId, uint32 const* fastAddress,
                            uint32 const* channels, uint32 depth, uint32 handle, uint8 includeSelf,
                            uint32 subscriber) {
    uint32 const rc = isBuildLink(handle);
    return mmsFailed(rc) ? rc
                         : _addLinkPrm(root, linkId, fastAddress, channels, depth, includeSelf, subscriber);
}

// The link id is not used: an element is in one link at most, and its tree entry names that link.
uint32 LinkBase::removeLinkPrm(char const* root, uint32 /*linkId*/, uint32 const* fastAddress,
                               uint32 const* channels, uint32 depth, uint32 handle, uint8 includeSelf,
                               uint32 subscriber) {
    uint32 const rc = isBuildLink(handle);
    return mmsFailed(rc) ? rc : _removeLinkPrm(root, fastAddress, channels, depth, includeSelf, subscriber);
}

uint32 LinkBase::getNumOfLinkPrm(uint32* count, char const* root, uint32 linkId) {
    return m_broken != MMS_OK ? m_broken : _getNumOfLinkPrm(count, root, linkId);
}

uint32 LinkBase::getLinkItemInfo(uint32* fastAddress, uint32* channels, uint32* depth, HVariant* value,
                                 uint32 capacity, char const* root, uint32 linkId, uint32 index) {
    return m_broken != MMS_OK
               ? m_broken
               : _getLinkItemInfo(fastAddress, channels, depth, value, capacity, root, linkId, index);
}

uint32 LinkBase::isLinkChanged(uint8* changed, char const* root, char const* linkAddress, uint32 length,
                               uint32 const* indexes, uint32 depth, uint8 clear, uint32 subscriber) {
    uint32 const rc = isBaseStatus();
    return mmsFailed(rc)
               ? rc
               : _isLinkChanged(changed, root, linkAddress, length, indexes, depth, clear, subscriber);
}

uint32 LinkBase::isLinkChangedFast(uint8* changed, char const* root, uint32 const* kinds,
                                   uint32 const* indexes, uint32 depth, uint8 clear, uint32 subscriber) {
    uint32 const rc = isBaseStatus();
    return mmsFailed(rc) ? rc : _isLinkChangedFast(changed, root, kinds, indexes, depth, clear, subscriber);
}

// ---- edit handle ------------------------------------------------------------------------------

uint32 LinkBase::_linkHndlOpen(uint32* handle) {
    if (handle == nullptr) {
        return MMS_E_BADARG;
    }
    *handle = 0;
    // The caller's handle was already set to 0, so a refused open leaves it with a value that no
    // open handle can equal.
    if (isLinkOpen()) {
        return MMS_E_STATE;
    }
    // Only one handle is open at a time, so a repeated value needs no check.
    m_handle = localRandom();
    *handle = m_handle;
    return MMS_OK;
}

// The handle needs no check here, since linkHndlClose has matched it in isBuildLink.
uint32 LinkBase::_linkHndlClose(uint32 /*handle*/) {
    m_handle = 0;
    return MMS_OK;
}

// ---- subscribers and change areas -------------------------------------------------------------

uint32 LinkBase::getCollectionDirtyBitSize(uint32 slots) const {
    // Bits rounded up to whole bytes: 8 bits need (8 + 7) / 8 = 1 byte, 9 bits need 2. The product
    // is taken in 64 bits so that a large slot count does not wrap before the division.
    return uint32((uint64(slots) * kLinkBitsPerSlot + 7) / 8);
}

uint32 LinkBase::getItemDirtyBitSize(uint32 slots) const {
    return uint32((uint64(slots) * kItemBitsPerSlot + 7) / 8);
}

// Answers m_slotCount when the value is not found, so callers compare the result with m_slotCount
// before using it. Asked for 0 it finds a free slot, because 0 marks one; this is why 0 is refused
// as a subscriber number.
uint32 LinkBase::slotOf(uint32 subscriber) const {
    for (uint32 i = 0; i < m_slotCount; ++i) {
        if (m_slots[i] == subscriber) {
            return i;
        }
    }
    return m_slotCount;
}

// Puts the subscriber in the task list, which decides who is woken, and gives it a slot, which
// decides where its change bits lie. The slot is the one it already has, else a free one, else a
// new one at the end.
uint32 LinkBase::_linkSubscribe(uint32 subscriber, uint32 /*reserved*/, bool notify) {
    if (subscriber == 0) {
        return MMS_E_BADARG;
    }
    uint32 rc = m_linkTasks.append(&m_taskMemory, 0, subscriber, 1, 0, 0);
    if (mmsFailed(rc)) {
        return rc;
    }
    uint32 slot = slotOf(subscriber);
    // A subscriber that already has a slot keeps it with its bits as they stand; notify has no
    // effect then.
    if (slot < m_slotCount) {
        return MMS_OK;
    }
    slot = slotOf(0);
    if (slot < m_slotCount) {
        // A reused slot may still hold bits of its former owner, since _linkUnsubscribe leaves
        // them; without this the new subscriber would be told of changes meant for the old one.
        initSubscribeDirtyMemory(slot, false);
    } else {
        // On failure the task list entry is taken back, so no subscriber stays listed without a
        // slot.
        rc = extendDirtyMemory();
        if (mmsFailed(rc)) {
            (void)m_linkTasks.erase(&m_taskMemory, subscriber);
            return rc;
        }
        // extendDirtyMemory has raised m_slotCount by one, so the new slot is the last. Its bits
        // are clear: new bytes are zeroed, and spare bits of an old last byte were never written.
        slot = m_slotCount - 1;
    }
    m_slots[slot] = subscriber;
    // With notify the subscriber starts with each bit set, so its first queries report the
    // existing links and members as changed, and it is woken to make them. The bits are set before
    // the trigger goes out.
    if (notify) {
        initSubscribeDirtyMemory(slot, true);
        (void)sendEventTriggerTo(m_linkTrigger, 1, 0, subscriber);
    }
    return MMS_OK;
}

uint32 LinkBase::_linkUnsubscribe(uint32 subscriber) {
    if (subscriber == 0) {
        return MMS_E_BADARG;
    }
    uint32 const rc = m_linkTasks.erase(&m_taskMemory, subscriber);
    // The slot is given up only when the task list no longer holds the subscriber after the erase.
    // The slot itself stays in the table as a free one, so the slots behind it keep their numbers
    // and bit positions.
    if (m_linkTasks.find(subscriber) == nullptr) {
        uint32 const slot = slotOf(subscriber);
        if (slot < m_slotCount) {
            m_slots[slot] = 0;
        }
    }
    return rc;
}

namespace {

// Every link of every root, in list order.
template <class F> void forEachLink(RootLinkList const& lists, F&& f) {
    // Walks by root position until getLinkIndex has no more. Nodes start after the sentinel, and
    // those without a link are passed over. The callback must not remove the node it is given, as
    // its next pointer is read afterwards. extendDirtyMemory relies on repeated walks visiting the
    // links in the same order.
    for (uint32 i = 0;; ++i) {
        T_LINK_LIST* sentinel = lists.getLinkIndex(i);
        if (sentinel == nullptr) {
            return;
        }
        for (T_LINK_LIST* node = sentinel->next; node != nullptr; node = node->next) {
            if (node->link != nullptr) {
                f(node->link);
            }
        }
    }
}

} // namespace

// Sets or clears the whole bit range of one slot in each link and each member. The range of slot s
// starts at s times the bits per slot, so the bits of other slots are not touched.
void LinkBase::initSubscribeDirtyMemory(uint32 slot, bool on) {
    forEachLink(m_rootLinks, [&](T_LINK_COLLECTION* link) {
        (void)CommonFunction::dirtyFlagRengeController(link->changeArea, slot * kLinkBitsPerSlot,
                                                       kLinkBitsPerSlot, on);
        for (T_LINK_ITEM* m = link->first; m != nullptr; m = m->next) {
            (void)CommonFunction::dirtyFlagRengeController(m->changeArea, slot * kItemBitsPerSlot,
                                                           kItemBitsPerSlot, on);
        }
    });
}

// Makes a copy and leaves the old area to the caller, who can still keep it if a later allocation
// fails. The bits stay valid because a slot's position does not depend on the number of slots;
// whatever lies beyond the old size is zero.
uint8* LinkBase::reallocDirtyMemory(uint8 const* area, uint32 oldSize, uint32 newSize) {
    bool failed = false;
    uint8* grown = zeroedArea(newSize, &failed);
    if (grown != nullptr && area != nullptr) {
        std::memcpy(grown, area, oldSize < newSize ? oldSize : newSize);
    }
    // The size asked for covers at least one slot, so here null can only mean that memory ran out.
    return grown;
}

// Adds one slot to the table and enlarges the change areas where needed, all or nothing. It counts
// the areas, allocates and fills every new one, and only then exchanges them; the members of this
// object change last.
uint32 LinkBase::extendDirtyMemory() {
    if (m_slotCount == 0xFFFFFFFFu) {
        return MMS_E_NOMEM;
    }
    uint32 const count = m_slotCount + 1;
    uint32 const collectionSize = getCollectionDirtyBitSize(count);
    uint32 const itemSize = getItemDirtyBitSize(count);
    // Sizes are rounded to bytes, so another slot often fits into the existing areas. If a slot
    // took 2 bits, slots 1 to 4 would share one byte and the fifth would need a second. Links and
    // members are judged apart, as their slots may differ in width.
    bool const growLinks = collectionSize != m_collectionAreaSize;
    bool const growItems = itemSize != m_itemAreaSize;
    auto* table = static_cast<uint32*>(mmsMalloc(count * uint32(sizeof(uint32))));
    if (table == nullptr) {
        return MMS_E_NOMEM;
    }
    // On the first subscription there is no old table to copy from.
    if (m_slotCount > 0) {
        std::memcpy(table, m_slots, m_slotCount * sizeof(uint32));
    }
    // The new slot starts as free; _linkSubscribe writes the subscriber into it.
    table[m_slotCount] = 0;
    // Every new area is had before any old one goes, so a refusal leaves each area as it was.
    uint64 areas = 0;
    forEachLink(m_rootLinks, [&](T_LINK_COLLECTION* link) {
        areas += growLinks ? 1 : 0;
        for (T_LINK_ITEM* m = link->first; m != nullptr && growItems; m = m->next) {
            ++areas;
        }
    });
    uint8** fresh = nullptr;
    // With no area to enlarge, because there are no links yet or the spare bits suffice, only the
    // slot table is replaced.
    if (areas > 0) {
        // mmsMalloc takes a 32-bit size, so a table of pointers too large for that counts as a
        // refusal instead of being cut short by the cast.
        fresh = areas * sizeof(uint8*) > 0xFFFFFFFFu
                    ? nullptr
                    : static_cast<uint8**>(mmsMalloc(uint32(areas * sizeof(uint8*))));
        bool failed = fresh == nullptr;
        uint64 made = 0;
        forEachLink(m_rootLinks, [&](T_LINK_COLLECTION* link) {
            // After the first refusal the walk goes on without allocating, as the callback cannot
            // end it. The entries land in walk order: a link's own area, then those of its
            // members. When both kinds grow, a link with two members takes fresh[0] to fresh[2]
            // and the next link starts at fresh[3].
            if (growLinks && !failed) {
                fresh[made] = reallocDirtyMemory(link->changeArea, m_collectionAreaSize, collectionSize);
                failed = fresh[made++] == nullptr;
            }
            for (T_LINK_ITEM* m = link->first; m != nullptr && growItems && !failed; m = m->next) {
                fresh[made] = reallocDirtyMemory(m->changeArea, m_itemAreaSize, itemSize);
                failed = fresh[made++] == nullptr;
            }
        });
        // Nothing has been exchanged yet, so giving back the new blocks restores the state before
        // the call.
        if (failed) {
            for (uint64 i = 0; i < made; ++i) {
                (void)mmsFree(fresh[i]);
            }
            (void)mmsFree(fresh);
            (void)mmsFree(table);
            return MMS_E_NOMEM;
        }
        // Hands out the new areas by position, which matches because this walk visits the same
        // links and members under the same conditions as the one that filled the table. Nothing
        // from here on can fail.
        uint64 used = 0;
        forEachLink(m_rootLinks, [&](T_LINK_COLLECTION* link) {
            if (growLinks) {
                (void)mmsFree(link->changeArea);
                link->changeArea = fresh[used++];
            }
            for (T_LINK_ITEM* m = link->first; m != nullptr && growItems; m = m->next) {
                (void)mmsFree(m->changeArea);
                m->changeArea = fresh[used++];
            }
        });
        (void)mmsFree(fresh);
    }
    (void)mmsFree(m_slots);
    m_slots = table;
    // The count and both sizes change together with the areas. Links and members created later
    // allocate by these sizes, and markSlots runs up to this count.
    m_slotCount = count;
    m_collectionAreaSize = collectionSize;
    m_itemAreaSize = itemSize;
    return MMS_OK;
}

// Sets the given bits in each slot that is to learn of a change. With slots {7, 0, 9}, originator
// 7 and includeSelf 0, slot 0 is skipped as the originator's and slot 1 as free, so only slot 2 is
// marked, at 2 * bitsPerSlot plus each offset.
void LinkBase::markSlots(uint8* area, uint32 bitsPerSlot, uint32 const* offsets, uint32 offsetCount,
                         uint8 includeSelf, uint32 subscriber) {
    for (uint32 i = 0; i < m_slotCount; ++i) {
        if (m_slots[i] == 0 || (includeSelf == 0 && m_slots[i] == subscriber)) {
            continue;
        }
        for (uint32 k = 0; k < offsetCount; ++k) {
            (void)CommonFunction::dirtyFlagController(area, i * bitsPerSlot + offsets[k], true);
        }
    }
}

// For a new link: each aspect counts as changed, so a query for any of them reports it.
void LinkBase::initLinkCollectionDirty(T_LINK_COLLECTION* link, uint8 includeSelf, uint32 subscriber) {
    uint32 const all[] = {kLinkBitSummary, kLinkBitCreated, kLinkBitOnOff, kLinkBitType};
    markSlots(link->changeArea, kLinkBitsPerSlot, all, 4, includeSelf, subscriber);
}

// The summary bit goes along with the detail bit, because a query for the link as a whole reads
// only the summary. Callers whose change has no detail bit of its own pass the summary bit itself.
void LinkBase::setLinkCollectionDirty(T_LINK_COLLECTION* link, uint32 bit, uint8 includeSelf,
                                      uint32 subscriber) {
    uint32 const bits[] = {kLinkBitSummary, bit};
    markSlots(link->changeArea, kLinkBitsPerSlot, bits, 2, includeSelf, subscriber);
}

// Marks the member only. The caller marks the link's summary as well, or a query at link level
// would not show the new member.
void LinkBase::setLinkItemDirty(T_LINK_ITEM* member, uint8 includeSelf, uint32 subscriber) {
    uint32 const bits[] = {kItemBitSummary, kItemBitCreated};
    markSlots(member->changeArea, kItemBitsPerSlot, bits, 2, includeSelf, subscriber);
}

// Wakes the tasks in m_linkTasks under the same originator rule as the change bits. Callers set
// the bits first, so that a woken task finds them when it asks.
uint32 LinkBase::sendEventTriggerLocal(uint8 includeSelf, uint32 subscriber) {
    T_TASK_LIST list{m_linkTasks.getListOrigin(), m_linkTasks.getFrontTaskItem()};
    return sendEventTrigger(m_linkTrigger, includeSelf, subscriber, &list);
}

// ---- searches ---------------------------------------------------------------------------------

uint32 LinkBase::getSearchTreeList(T_LINK_TREE_LIST** first, char const* root, uint32 const* fastAddress,
                                   uint32 depth) {
    *first = nullptr;
    // The depth limit matters beyond the lookup: the address arrays in entries and members are
    // filled with depth values later without another check.
    if (m_tree == nullptr || root == nullptr || fastAddress == nullptr || depth == 0 ||
        depth > kMaxAddressLevels) {
        return MMS_E_BADARG;
    }
    void* pointer = nullptr;
    uint8 category = MMS_NODE_COLLECTION;
    // Only a parameter node holds a list of link entries, so the pointer may be cast only after
    // the category check. A parameter with no linked channel gives success and a null list, which
    // callers must tell apart from a failure.
    if (mmsFailed(m_tree->get(&pointer, &category, root, fastAddress, depth)) ||
        category != MMS_NODE_PARAMETER) {
        return MMS_E_BADARG;
    }
    *first = static_cast<T_LINK_TREE_LIST*>(pointer);
    return MMS_OK;
}

uint32 LinkBase::storeTreeEntry(char const* root, uint32 const* fastAddress, uint32 depth,
                                T_LINK_TREE_LIST* first) {
    // With a nonzero m_failTreeStoreIn the calls count down and the one that reaches 0 fails
    // without touching the tree: set to 2, the first store goes through and the second answers
    // MMS_E_NOTFOUND. At 0 every store goes through.
    if (m_failTreeStoreIn != 0 && --m_failTreeStoreIn == 0) {
        return MMS_E_NOTFOUND;
    }
    return m_tree->set(first, root, fastAddress, depth);
}

// The entries of one list share the parameter's fast address, so the channels alone tell them
// apart.
T_LINK_TREE_LIST* LinkBase::srchChannelAddr(T_LINK_TREE_LIST* first, uint32 const* channels, uint32 depth) {
    for (T_LINK_TREE_LIST* e = first; e != nullptr; e = e->next) {
        if (sameChannels(e->channel, channels, depth)) {
            return e;
        }
    }
    return nullptr;
}

// Takes the sentinel, not the first node, and starts behind it. A null list, as linkListOf gives
// for an unknown root, simply finds nothing.
T_LINK_LIST* LinkBase::srchLinkIDList(T_LINK_LIST const* first, uint32 linkId) {
    if (first == nullptr) {
        return nullptr;
    }
    for (T_LINK_LIST* node = first->next; node != nullptr; node = node->next) {
        if (node->link != nullptr && node->link->linkId == linkId) {
            return node;
        }
    }
    return nullptr;
}

T_LINK_COLLECTION* LinkBase::srchLinkCollection(T_LINK_LIST const* first, uint32 linkId) {
    T_LINK_LIST const* node = srchLinkIDList(first, linkId);
    return node == nullptr ? nullptr : node->link;
}

T_LINK_COLLECTION* LinkBase::srchLinkCollection(char const* root, uint32 linkId) {
    return srchLinkCollection(linkListOf(root), linkId);
}

T_LINK_ITEM* LinkBase::srchLinkItem(T_LINK_COLLECTION const* link, uint32 const* fastAddress,
                                    uint32 const* channels, uint32 depth) {
    for (T_LINK_ITEM* m = link->first; m != nullptr; m = m->next) {
        // The depth is compared first, so the arrays are compared only over levels that both
        // addresses have.
        if (m->depth == depth && sameChannels(m->fastAddress, fastAddress, depth) &&
            sameChannels(m->channel, channels, depth)) {
            return m;
        }
    }
    return nullptr;
}

// The order of members within a link: shorter addresses first, then level by level, the fast
// address before the channel. An upper channel thus outweighs a lower index: fast {1, 3} with
// channels {5, 0} comes before fast {1, 2} with channels {6, 0}, because 5 < 6 decides at level 0.
// createLinkItem takes 0 as "the same element".
int LinkBase::addressCompare(uint32 const* fastA, uint32 const* channelsA, uint32 depthA, uint32 const* fastB,
                             uint32 const* channelsB, uint32 depthB) {
    if (depthA != depthB) {
        return depthA < depthB ? -1 : 1;
    }
    for (uint32 l = 0; l < depthA; ++l) {
        if (fastA[l] != fastB[l]) {
            return fastA[l] < fastB[l] ? -1 : 1;
        }
        if (channelsA[l] != channelsB[l]) {
            return channelsA[l] < channelsB[l] ? -1 : 1;
        }
    }
    return 0;
}

// A link without members counts as not found here, since its kind, range and type are only settled
// by its first member.
T_LINK_COLLECTION* LinkBase::isLinkOnOffCheck(char const* root, uint32 linkId) {
    T_LINK_COLLECTION* link = srchLinkCollection(root, linkId);
    return link == nullptr || link->first == nullptr ? nullptr : link;
}

// ---- links ------------------------------------------------------------------------------------

uint32 LinkBase::getNewLinkID(uint32* linkId, T_LINK_LIST const* first) {
    // Finds the lowest free id, relying on the list being in ascending order: k follows the ids as
    // long as they have no gap. With links 1, 2 and 4 the walk stops at 4 with k = 3. An empty
    // list gives 1.
    uint32 k = 1;
    for (T_LINK_LIST const* node = first->next; node != nullptr; node = node->next) {
        if (node->link == nullptr) {
            return MMS_E_MISSING;
        }
        if (node->link->linkId != k) {
            break;
        }
        // Reached only when each id from 1 up to this one is taken. Refusing here keeps 0xFFFFFFFF
        // from being handed out and k from wrapping to 0, which is not a valid id.
        if (k == 0xFFFFFFFEu) {
            return MMS_E_REFUSED;
        }
        ++k;
    }
    *linkId = k;
    return MMS_OK;
}

// Picks the id and leaves the rest to _createLinkFixedLinkID. The caller's id stays 0 unless the
// link was really made.
uint32 LinkBase::_createLink(uint32* linkId, char const* root, uint8 includeSelf, uint32 subscriber) {
    if (linkId == nullptr) {
        return MMS_E_BADARG;
    }
    *linkId = 0;
    T_LINK_LIST const* list = linkListOf(root);
    if (list == nullptr) {
        return MMS_E_BADARG;
    }
    uint32 id = 0;
    uint32 rc = getNewLinkID(&id, list);
    if (mmsFailed(rc)) {
        return rc;
    }
    rc = _createLinkFixedLinkID(root, id, includeSelf, subscriber);
    if (!mmsFailed(rc)) {
        *linkId = id;
    }
    return rc;
}

// Creates a link under a given id and keeps the list in ascending order, which getNewLinkID needs.
// All blocks are allocated before the list is touched, so a failure leaves it as it was.
uint32 LinkBase::_createLinkFixedLinkID(char const* root, uint32 linkId, uint8 includeSelf,
                                        uint32 subscriber) {
    T_LINK_LIST* list = linkListOf(root);
    if (linkId == 0 || list == nullptr) {
        return MMS_E_BADARG;
    }
    bool failed = false;
    auto* node = zeroedBlock<T_LINK_LIST>();
    auto* link = zeroedBlock<T_LINK_COLLECTION>();
    uint8* area = zeroedArea(m_collectionAreaSize, &failed);
    // The area may rightly be null while there are no slots, so failed is asked instead of the
    // pointer.
    if (node == nullptr || link == nullptr || failed) {
        (void)mmsFree(area);
        (void)mmsFree(link);
        (void)mmsFree(node);
        return MMS_E_NOMEM;
    }
    // Stops at the last node with a smaller id, or at the sentinel. For id 3 in a list of 1, 2 and
    // 4, prev ends at 2 and the new node goes between 2 and 4. The sentinel in front means prev is
    // never null.
    T_LINK_LIST* prev = list;
    while (prev->next != nullptr && prev->next->link != nullptr && prev->next->link->linkId < linkId) {
        prev = prev->next;
    }
    if (prev->next != nullptr && prev->next->link != nullptr && prev->next->link->linkId == linkId) {
        (void)mmsFree(area);
        (void)mmsFree(link);
        (void)mmsFree(node);
        return MMS_E_EXISTS;
    }
    // The fields not set here stay zero from the allocation; kind, range and type come with the
    // first member in setLinkCptInfo.
    link->linkId = linkId;
    link->onOff = 1;
    link->changeArea = area;
    node->link = link;
    node->prev = prev;
    node->next = prev->next;
    if (prev->next != nullptr) {
        prev->next->prev = node;
    }
    prev->next = node;
    initLinkCollectionDirty(link, includeSelf, subscriber);
    (void)sendEventTriggerLocal(includeSelf, subscriber);
    return MMS_OK;
}

// Takes a member's entry out of the search tree and frees it, leaving the member itself alone.
// Afterwards a pointer to this entry, or to a list head that was this entry, must not be used.
uint32 LinkBase::unlinkTreeEntry(char const* root, T_LINK_ITEM const* member) {
    T_LINK_TREE_LIST* first = nullptr;
    if (mmsFailed(getSearchTreeList(&first, root, member->fastAddress, member->depth))) {
        return MMS_E_MISSING;
    }
    T_LINK_TREE_LIST* entry = srchChannelAddr(first, member->channel, member->depth);
    if (entry == nullptr) {
        return MMS_E_MISSING;
    }
    uint32 rc = MMS_OK;
    // The tree points at the head of the list only, so it needs a new pointer just when the head
    // goes. For the last entry that pointer is null, and the parameter then counts as unlinked.
    if (entry == first && mmsFailed(storeTreeEntry(root, member->fastAddress, member->depth, entry->next))) {
        rc = MMS_E_MISSING;
    }
    if (entry->prev != nullptr) {
        entry->prev->next = entry->next;
    }
    if (entry->next != nullptr) {
        entry->next->prev = entry->prev;
    }
    (void)mmsFree(entry);
    return rc;
}

// Takes the member out of the link's list and frees it with its change area. The tree entry must
// be gone already: unlinkTreeEntry reads the address from the member, which no longer exists after
// this.
void LinkBase::freeLinkItem(T_LINK_COLLECTION* link, T_LINK_ITEM* member) {
    if (member->prev == nullptr) {
        link->first = member->next;
    } else {
        member->prev->next = member->next;
    }
    if (member->next != nullptr) {
        member->next->prev = member->prev;
    }
    (void)mmsFree(member->changeArea);
    (void)mmsFree(member);
}

// Frees a link with its members, its change area and its node. The node must be a real one, not
// the sentinel. A missing tree entry is reported, but the removal still runs to its end.
uint32 LinkBase::removeLinkCollection(char const* root, T_LINK_LIST* node) {
    uint32 rc = MMS_OK;
    if (T_LINK_COLLECTION* link = node->link) {
        // Every member's entry goes, also after one that failed: an entry left behind would lead
        // the next write of its element to the freed link.
        while (link->first != nullptr) {
            if (mmsFailed(unlinkTreeEntry(root, link->first))) {
                rc = MMS_E_MISSING;
            }
            // freeLinkItem moves link->first on, so the loop always handles the current first
            // member and ends with an empty list.
            freeLinkItem(link, link->first);
        }
        (void)mmsFree(link->changeArea);
        (void)mmsFree(link);
    }
    if (node->prev != nullptr) {
        node->prev->next = node->next;
    }
    if (node->next != nullptr) {
        node->next->prev = node->prev;
    }
    (void)mmsFree(node);
    return rc;
}

uint32 LinkBase::_deleteLink(char const* root, uint32 linkId, uint8 /*includeSelf*/, uint32 /*subscriber*/) {
    char name[kNodeNameSize + 1];
    char const* resolved = rootNameOf(root, name);
    T_LINK_LIST* list = m_rootLinks.getLinkList(resolved);
    if (list == nullptr) {
        return MMS_E_BADARG;
    }
    T_LINK_LIST* node = srchLinkIDList(list, linkId);
    // An id that does not exist counts as already deleted and gives success; only an unknown root
    // is an error.
    return node == nullptr ? MMS_OK : removeLinkCollection(resolved, node);
}

// ---- members ----------------------------------------------------------------------------------

namespace {

// The types whose values fit an integer cell. Together with MMS_TYPE_FLOAT these are all the types
// a link accepts.
bool isIntegerType(uint32 type) {
    switch (type) {
    case MMS_TYPE_S8:
    case MMS_TYPE_S16:
    case MMS_TYPE_S32:
    case MMS_TYPE_BIT:
    case MMS_TYPE_U8:
    case MMS_TYPE_U16:
    case MMS_TYPE_U32:
        return true;
    default:
        return false;
    }
}

// MMS_TYPE_BIT counts as unsigned. The answer does not change how a cell is stored, only how
// _getLinkItemInfo hands its value out.
bool isUnsignedType(uint32 type) {
    return type == MMS_TYPE_BIT || type == MMS_TYPE_U8 || type == MMS_TYPE_U16 || type == MMS_TYPE_U32;
}

// The kind and cells a parameter would give a link; MMS_E_BADARG for a type no link takes.
uint32 describeLinkMember(T_LINK_COLLECTION* out, uint32 type, HVariant const& minimum,
                          HVariant const& maximum, HVariant const& step) {
    // Integer types of each width and sign share one kind with 32-bit cells, so parameters of
    // different types can meet in one link if their ranges agree. On failure out is left
    // unwritten.
    if (isIntegerType(type)) {
        out->kind = MMS_LINK_KIND_INT;
        out->minimum = LinkInfoPrivate::ofInt(minimum.toInt32());
        out->maximum = LinkInfoPrivate::ofInt(maximum.toInt32());
        out->step = LinkInfoPrivate::ofInt(step.toInt32());
        out->unsignedValues = isUnsignedType(type) ? 1 : 0;
        return MMS_OK;
    }
    if (type == MMS_TYPE_FLOAT) {
        out->kind = MMS_LINK_KIND_FLOAT;
        out->minimum = LinkInfoPrivate::ofFloat(minimum.toFloat());
        out->maximum = LinkInfoPrivate::ofFloat(maximum.toFloat());
        out->step = LinkInfoPrivate::ofFloat(step.toFloat());
        out->unsignedValues = 0;
        return MMS_OK;
    }
    return MMS_E_BADARG;
}

// Whether two descriptions have the same kind and range; floats equal only when neither is NaN.
bool sameLinkMember(T_LINK_COLLECTION const& a, T_LINK_COLLECTION const& b) {
    // unsignedValues is not compared, so a signed and an unsigned parameter, both from 0 to 100
    // with step 1, match each other.
    if (a.kind != b.kind) {
        return false;
    }
    // Floats are compared as numbers and not as bits, so 0.0 and -0.0 count as equal.
    if (a.kind == MMS_LINK_KIND_FLOAT) {
        return a.minimum.asFloat() == b.minimum.asFloat() && a.maximum.asFloat() == b.maximum.asFloat() &&
               a.step.asFloat() == b.step.asFloat();
    }
    return a.minimum.bits == b.minimum.bits && a.maximum.bits == b.maximum.bits && a.step.bits == b.step.bits;
}

// The parameter's type, minimum, maximum and step: MMS_E_BADARG for a type no link takes (whose
// range may not even exist), MMS_E_NOTFOUND when any cannot be read.
uint32 readLinkMemberAttributes(Base& field, char const* root, uint32 const* fastAddress, uint32 depth,
                                uint32* type, HVariant* minimum, HVariant* maximum, HVariant* step) {
    if (mmsFailed(field.getPrmTypeFast(type, root, fastAddress, depth))) {
        return MMS_E_NOTFOUND;
    }
    // The type is checked before the range is read, so that an unsuitable parameter gives
    // MMS_E_BADARG and not the failure of a range query.
    if (!isIntegerType(*type) && *type != MMS_TYPE_FLOAT) {
        return MMS_E_BADARG;
    }
    if (mmsFailed(field.getPrmMinFast(minimum, root, fastAddress, depth)) ||
        mmsFailed(field.getPrmMaxFast(maximum, root, fastAddress, depth)) ||
        mmsFailed(field.getPrmStepFast(step, root, fastAddress, depth))) {
        return MMS_E_NOTFOUND;
    }
    return MMS_OK;
}

// The reference cell of a value read from a member.
LinkInfoPrivate linkCellOf(T_LINK_COLLECTION const* link, HVariant const& value) {
    // Follows the link's kind, not the parameter's type, so the kind must be settled before this
    // is called.
    return link->kind == MMS_LINK_KIND_INT ? LinkInfoPrivate::ofInt(value.toInt32())
                                           : LinkInfoPrivate::ofFloat(value.toFloat());
}

} // namespace

// The first member gives an empty link its kind, range, step and type; each later one must match
// them or is refused with MMS_E_BADARG.
uint32 LinkBase::setLinkCptInfo(T_LINK_COLLECTION* link, uint32 type, HVariant const& minimum,
                                HVariant const& maximum, HVariant const& step) {
    // The description is built apart from the link, so an unsuitable type leaves the link
    // unchanged.
    T_LINK_COLLECTION described{};
    uint32 const rc = describeLinkMember(&described, type, minimum, maximum, step);
    if (mmsFailed(rc)) {
        return rc;
    }
    if (link->first != nullptr) {
        return sameLinkMember(*link, described) ? MMS_OK : MMS_E_BADARG;
    }
    link->kind = described.kind;
    link->minimum = described.minimum;
    link->maximum = described.maximum;
    link->step = described.step;
    link->unsignedValues = described.unsignedValues;
    // An integer range of exactly 0 to 1 makes a toggle link; any other range, and any float,
    // makes a relative one. _setLinkType applies the same rule.
    bool const onOffRange =
        link->kind == MMS_LINK_KIND_INT && link->minimum.bits == 0 && link->maximum.bits == 1;
    link->type = onOffRange ? MMS_LINK_TOGGLE : MMS_LINK_RELATIVE;
    link->onOff = 1;
    return MMS_OK;
}

// Reads an element in the name of MMS_LINK_SUBSCRIBER, for which the constructor subscribed, and
// drops the factor. With clear the read also acknowledges the change for that subscriber and not
// for the user's own ones.
uint32 LinkBase::readElement(HVariant* value, char const* root, uint32 const* fastAddress,
                             uint32 const* channels, uint32 depth, uint8 clear) {
    uint8 factor = 0;
    return Base::getPrmFast(value, &factor, root, fastAddress, channels, depth, clear, MMS_LINK_SUBSCRIBER);
}

// Adds a member in two places: the link's ordered member list and the search tree, through which a
// member's address leads back to its link. entries must be the current head of the parameter's
// tree list, or null if it has none. Everything that can fail comes before the member is put into
// the link.
uint32 LinkBase::createLinkItem(T_LINK_COLLECTION* link, char const* root, uint32 const* fastAddress,
                                uint32 const* channels, uint32 depth, LinkInfoPrivate value,
                                T_LINK_TREE_LIST* entries, uint8 includeSelf, uint32 subscriber) {
    bool failed = false;
    auto* member = zeroedBlock<T_LINK_ITEM>();
    auto* entry = zeroedBlock<T_LINK_TREE_LIST>();
    uint8* area = zeroedArea(m_itemAreaSize, &failed);
    if (member == nullptr || entry == nullptr || failed) {
        (void)mmsFree(area);
        (void)mmsFree(entry);
        (void)mmsFree(member);
        return MMS_E_NOMEM;
    }
    T_LINK_ITEM* after = nullptr;
    // Looks for the place that keeps the list in addressCompare order; after ends as the last
    // smaller member, or null if the new one goes first. An equal address is refused, so a link
    // never holds an element twice.
    for (T_LINK_ITEM* m = link->first; m != nullptr; m = m->next) {
        int const order = addressCompare(m->fastAddress, m->channel, m->depth, fastAddress, channels, depth);
        if (order == 0) {
            (void)mmsFree(area);
            (void)mmsFree(entry);
            (void)mmsFree(member);
            return MMS_E_MISSING;
        }
        if (order > 0) {
            break;
        }
        after = m;
    }
    std::memcpy(entry->channel, channels, depth * sizeof(uint32));
    // With no list yet the new entry becomes its head and must be stored in the tree. Otherwise it
    // is appended at the end, which leaves the head and thus the tree's pointer unchanged and
    // cannot fail.
    if (entries == nullptr) {
        if (mmsFailed(storeTreeEntry(root, fastAddress, depth, entry))) {
            (void)mmsFree(area);
            (void)mmsFree(entry);
            (void)mmsFree(member);
            return MMS_E_MISSING;
        }
    } else {
        T_LINK_TREE_LIST* last = entries;
        while (last->next != nullptr) {
            last = last->next;
        }
        last->next = entry;
        entry->prev = last;
    }
    std::memcpy(member->fastAddress, fastAddress, depth * sizeof(uint32));
    std::memcpy(member->channel, channels, depth * sizeof(uint32));
    member->depth = depth;
    member->value = value;
    member->changeArea = area;
    member->prev = after;
    // Linking at the front needs link->first on both sides of the change, hence the two cases on
    // after. For members A and C and a new B, after is A, B takes C as its next, and C and A are
    // then pointed at B.
    member->next = after == nullptr ? link->first : after->next;
    if (member->next != nullptr) {
        member->next->prev = member;
    }
    if (after == nullptr) {
        link->first = member;
    } else {
        after->next = member;
    }
    setLinkItemDirty(member, includeSelf, subscriber);
    // The entry leads to the link, not to the member; srchLinkItem finds the member from there.
    entry->link = link;
    return MMS_OK;
}

// Checks the address, the link and the parameter before changing anything. The reads come before
// setLinkCptInfo, so a parameter that cannot be read leaves the link untouched.
uint32 LinkBase::_addLinkPrm(char const* root, uint32 linkId, uint32 const* fastAddress,
                             uint32 const* channels, uint32 depth, uint8 includeSelf, uint32 subscriber) {
    char name[kNodeNameSize + 1];
    char const* resolved = rootNameOf(root, name);
    if (channels == nullptr) {
        return MMS_E_BADARG;
    }
    T_LINK_TREE_LIST* entries = nullptr;
    uint32 rc = getSearchTreeList(&entries, resolved, fastAddress, depth);
    if (mmsFailed(rc)) {
        return MMS_E_BADARG;
    }
    // An element joins one link only.
    if (srchChannelAddr(entries, channels, depth) != nullptr) {
        return MMS_E_BADARG;
    }
    T_LINK_COLLECTION* link = srchLinkCollection(resolved, linkId);
    if (link == nullptr) {
        return MMS_E_BADARG;
    }
    HVariant value, minimum, maximum, step;
    uint32 type = 0;
    rc = readLinkMemberAttributes(*this, resolved, fastAddress, depth, &type, &minimum, &maximum, &step);
    if (mmsFailed(rc)) {
        return rc;
    }
    if (mmsFailed(readElement(&value, resolved, fastAddress, channels, depth, 0))) {
        return MMS_E_NOTFOUND;
    }
    // If createLinkItem fails after this, an empty link keeps the new description, but without a
    // member it does not bind: the next add overwrites it.
    rc = setLinkCptInfo(link, type, minimum, maximum, step);
    if (mmsFailed(rc)) {
        return rc;
    }
    // The value read from the element becomes the member's reference value. linkCellOf needs the
    // kind that setLinkCptInfo has just settled.
    rc = createLinkItem(link, resolved, fastAddress, channels, depth, linkCellOf(link, value), entries,
                        includeSelf, subscriber);
    if (mmsFailed(rc)) {
        return rc;
    }
    // The new member carries its own bits from createLinkItem; at the link only the summary is
    // marked, as neither its mode nor its type is reported as changed.
    setLinkCollectionDirty(link, kLinkBitSummary, includeSelf, subscriber);
    (void)sendEventTriggerLocal(includeSelf, subscriber);
    return MMS_OK;
}

// Finds the link through the tree entry of the element, so no link id is needed. A failure to
// update the tree is returned, but the member is removed all the same.
uint32 LinkBase::_removeLinkPrm(char const* root, uint32 const* fastAddress, uint32 const* channels,
                                uint32 depth, uint8 includeSelf, uint32 subscriber) {
    char name[kNodeNameSize + 1];
    char const* resolved = rootNameOf(root, name);
    T_LINK_TREE_LIST* entries = nullptr;
    if (channels == nullptr || mmsFailed(getSearchTreeList(&entries, resolved, fastAddress, depth))) {
        return MMS_E_BADARG;
    }
    T_LINK_TREE_LIST const* entry = srchChannelAddr(entries, channels, depth);
    if (entry == nullptr) {
        return MMS_E_BADARG;
    }
    // Taken out of the entry now, because unlinkTreeEntry frees the entry further down.
    T_LINK_COLLECTION* link = entry->link;
    if (link == nullptr) {
        return MMS_E_MISSING;
    }
    T_LINK_ITEM* member = srchLinkItem(link, fastAddress, channels, depth);
    if (member == nullptr) {
        return MMS_E_MISSING;
    }
    uint32 const rc = unlinkTreeEntry(resolved, member);
    freeLinkItem(link, member);
    // An empty link forgets its description, so that the next member may have another type or
    // range. Its id and its place in the list stay.
    if (link->first == nullptr) {
        link->kind = MMS_LINK_KIND_NONE;
        link->minimum = link->maximum = link->step = LinkInfoPrivate{0};
        link->unsignedValues = 0;
        link->type = MMS_LINK_RELATIVE;
        link->onOff = 1;
    }
    setLinkCollectionDirty(link, kLinkBitSummary, includeSelf, subscriber);
    (void)sendEventTriggerLocal(includeSelf, subscriber);
    return rc;
}

// Tells whether a stored member would fit the link, without changing either. *same is true even
// when the call fails, so the result code has to be checked first.
uint32 LinkBase::isSameParamterInfo(bool* same, T_LINK_COLLECTION const* link, char const* root,
                                    T_LINK_ITEM const* stored) {
    *same = true;
    // An empty link takes its description from the first member, so anything fits.
    if (link->first == nullptr) {
        return MMS_OK;
    }
    HVariant minimum, maximum, step;
    uint32 type = 0;
    uint32 const rc = readLinkMemberAttributes(*this, root, stored->fastAddress, stored->depth, &type,
                                               &minimum, &maximum, &step);
    if (mmsFailed(rc)) {
        return rc;
    }
    T_LINK_COLLECTION described{};
    if (mmsFailed(describeLinkMember(&described, type, minimum, maximum, step))) {
        return MMS_E_BADARG;
    }
    *same = sameLinkMember(*link, described);
    return MMS_OK;
}

// Adds a stored member with its stored reference value instead of reading the element. The root
// name must already be resolved, since the tree lookup refuses null.
uint32 LinkBase::importLinkItem(char const* root, T_LINK_COLLECTION* link, T_LINK_ITEM const* stored,
                                uint8 includeSelf, uint32 subscriber) {
    T_LINK_TREE_LIST* entries = nullptr;
    uint32 rc = getSearchTreeList(&entries, root, stored->fastAddress, stored->depth);
    if (mmsFailed(rc)) {
        return rc;
    }
    if (srchChannelAddr(entries, stored->channel, stored->depth) != nullptr) {
        // The stored link wins: the element leaves the link it is in now.
        rc = _removeLinkPrm(root, stored->fastAddress, stored->channel, stored->depth, includeSelf,
                            subscriber);
        // The list is fetched again after the removal: the old head may have been the entry just
        // freed, and createLinkItem would then append to freed memory.
        if (mmsFailed(rc) ||
            mmsFailed(rc = getSearchTreeList(&entries, root, stored->fastAddress, stored->depth))) {
            return rc;
        }
    }
    // Tested after the removal above, which can empty this very link if the element was its only
    // member. For a link that has members no comparison is made here; isSameParamterInfo does
    // that.
    if (link->first == nullptr) {
        HVariant minimum, maximum, step;
        uint32 type = 0;
        rc = readLinkMemberAttributes(*this, root, stored->fastAddress, stored->depth, &type, &minimum,
                                      &maximum, &step);
        if (mmsFailed(rc) || mmsFailed(rc = setLinkCptInfo(link, type, minimum, maximum, step))) {
            return rc;
        }
    }
    return createLinkItem(link, root, stored->fastAddress, stored->channel, stored->depth, stored->value,
                          entries, includeSelf, subscriber);
}

// ---- switching and typing ---------------------------------------------------------------------

uint32 LinkBase::_setLinkOnOff(char const* root, uint32 linkId, uint16 onOff, uint8 includeSelf,
                               uint32 subscriber) {
    char name[kNodeNameSize + 1];
    char const* resolved = rootNameOf(root, name);
    T_LINK_COLLECTION* link = isLinkOnOffCheck(resolved, linkId);
    if (link == nullptr) {
        return MMS_E_BADARG;
    }
    // Setting the state a link already has marks no bits and wakes nobody.
    if (link->onOff == onOff) {
        return MMS_OK;
    }
    // Any nonzero value switches on and is stored as 1, so getLinkOnOff answers 0 or 1.
    link->onOff = onOff != 0 ? 1 : 0;
    if (link->onOff != 0) {
        // Later changes propagate from the values the members have now.
        for (T_LINK_ITEM* m = link->first; m != nullptr; m = m->next) {
            HVariant value;
            // A member that cannot be read keeps its old reference value, and the others are still
            // refreshed. The read clears the change for the link layer's subscriber, as the value
            // has now been taken over.
            if (!mmsFailed(readElement(&value, resolved, m->fastAddress, m->channel, m->depth, 1))) {
                m->value = linkCellOf(link, value);
            }
        }
    }
    setLinkCollectionDirty(link, kLinkBitOnOff, includeSelf, subscriber);
    (void)sendEventTriggerLocal(includeSelf, subscriber);
    return MMS_OK;
}

// The range of the members decides which type is possible: toggle for integers from 0 to 1,
// relative otherwise. A request for the other one is refused.
uint32 LinkBase::_setLinkType(char const* root, uint32 linkId, uint16 type, uint8 includeSelf,
                              uint32 subscriber) {
    T_LINK_COLLECTION* link = isLinkOnOffCheck(root, linkId);
    if (link == nullptr) {
        return MMS_E_BADARG;
    }
    if (link->type == type) {
        return MMS_OK;
    }
    bool const onOffRange =
        link->kind == MMS_LINK_KIND_INT && link->minimum.bits == 0 && link->maximum.bits == 1;
    if (type != (onOffRange ? MMS_LINK_TOGGLE : MMS_LINK_RELATIVE)) {
        return MMS_E_BADARG;
    }
    link->type = type;
    setLinkCollectionDirty(link, kLinkBitType, includeSelf, subscriber);
    (void)sendEventTriggerLocal(includeSelf, subscriber);
    return MMS_OK;
}

// ---- queries ----------------------------------------------------------------------------------

uint32 LinkBase::_getLinkOnOff(uint16* onOff, char const* root, uint32 linkId) {
    // A null output pointer and a missing or empty link all end in the same MMS_E_BADARG.
    T_LINK_COLLECTION const* link = onOff == nullptr ? nullptr : isLinkOnOffCheck(root, linkId);
    if (link == nullptr) {
        return MMS_E_BADARG;
    }
    *onOff = link->onOff;
    return MMS_OK;
}

uint32 LinkBase::_getLinkType(uint16* type, char const* root, uint32 linkId) {
    T_LINK_COLLECTION const* link = type == nullptr ? nullptr : isLinkOnOffCheck(root, linkId);
    if (link == nullptr) {
        return MMS_E_BADARG;
    }
    *type = link->type;
    return MMS_OK;
}

// Counts the nodes behind the sentinel, so a root without links gives 0 and not an error.
uint32 LinkBase::_getNumOfLink(uint32* count, char const* root) {
    T_LINK_LIST const* list = linkListOf(root);
    if (count == nullptr || list == nullptr) {
        return MMS_E_BADARG;
    }
    uint32 n = 0;
    for (T_LINK_LIST const* node = list->next; node != nullptr; node = node->next) {
        ++n;
    }
    *count = n;
    return MMS_OK;
}

// Positions follow ascending ids: with links 1, 2 and 4, index 2 gives id 4 and index 3 gives
// MMS_E_NOMORE. A caller can thus count up until that code. Creating or deleting a link can shift
// the positions behind it.
uint32 LinkBase::_cnvIndexToLinkID(uint32* linkId, char const* root, uint32 index) {
    T_LINK_LIST const* list = linkListOf(root);
    if (linkId == nullptr || list == nullptr) {
        return MMS_E_BADARG;
    }
    T_LINK_LIST const* node = list->next;
    for (; node != nullptr && index > 0; --index) {
        node = node->next;
    }
    if (node == nullptr) {
        return MMS_E_NOMORE;
    }
    if (node->link == nullptr) {
        return MMS_E_MISSING;
    }
    *linkId = node->link->linkId;
    return MMS_OK;
}

// Unlike the mode and type getters this accepts a link without members and answers 0.
uint32 LinkBase::_getNumOfLinkPrm(uint32* count, char const* root, uint32 linkId) {
    T_LINK_COLLECTION const* link = count == nullptr ? nullptr : srchLinkCollection(root, linkId);
    if (link == nullptr) {
        return MMS_E_BADARG;
    }
    uint32 n = 0;
    for (T_LINK_ITEM const* m = link->first; m != nullptr; m = m->next) {
        ++n;
    }
    *count = n;
    return MMS_OK;
}

// The value is the member's stored reference, not a fresh read of the element. Position past the
// end gives MMS_E_NOMORE, as in _cnvIndexToLinkID.
uint32 LinkBase::_getLinkItemInfo(uint32* fastAddress, uint32* channels, uint32* depth, HVariant* value,
                                  uint32 capacity, char const* root, uint32 linkId, uint32 index) {
    if (depth == nullptr || value == nullptr ||
        (capacity != 0 && (fastAddress == nullptr || channels == nullptr))) {
        return MMS_E_BADARG;
    }
    T_LINK_COLLECTION const* link = srchLinkCollection(root, linkId);
    if (link == nullptr) {
        return MMS_E_BADARG;
    }
    T_LINK_ITEM const* member = link->first;
    for (; member != nullptr && index > 0; --index) {
        member = member->next;
    }
    if (member == nullptr) {
        return MMS_E_NOMORE;
    }
    // Checked before the first copy, so too small a capacity leaves the caller's buffers
    // unwritten. Members have a depth of at least 1, so a capacity of 0, for which null arrays are
    // accepted, can never receive one.
    if (member->depth > capacity) {
        return MMS_E_BADARG;
    }
    std::memcpy(fastAddress, member->fastAddress, member->depth * sizeof(uint32));
    std::memcpy(channels, member->channel, member->depth * sizeof(uint32));
    *depth = member->depth;
    // The cell holds 32 raw bits; kind and sign of the link decide which type of value the caller
    // gets.
    if (link->kind == MMS_LINK_KIND_FLOAT) {
        (void)value->setFloat(member->value.asFloat());
    } else if (link->unsignedValues != 0) {
        (void)value->setUInt32(member->value.bits);
    } else {
        (void)value->setInt32(member->value.asInt());
    }
    return MMS_OK;
}

// ---- change queries ---------------------------------------------------------------------------

uint32 LinkBase::cnvStrFromFastLink1(uint32* kind, char const* name, uint32 length) {
    // One converter per address level, so the same name can have a meaning of its own at each
    // level: "Create" belongs to the link at level 2 and to a member at level 3.
    return kindOfName(kind, kLevel1, name, length);
}

uint32 LinkBase::cnvStrFromFastLink2(uint32* kind, char const* name, uint32 length) {
    return kindOfName(kind, kLevel2, name, length);
}

uint32 LinkBase::cnvStrFromFastLink3(uint32* kind, char const* name, uint32 length) {
    return kindOfName(kind, kLevel3, name, length);
}

// Turns the address into kinds name by name and leaves the answer to _isLinkChangedFast. The names
// Link, Prm and Create become kinds {0, 3, 0} with three levels.
uint32 LinkBase::_isLinkChanged(uint8* changed, char const* root, char const* linkAddress, uint32 length,
                                uint32 const* indexes, uint32 depth, uint8 clear, uint32 subscriber) {
    if (linkAddress == nullptr || length == 0) {
        return MMS_E_BADARG;
    }
    uint32 kinds[3] = {};
    uint32 levels = 0;
    uint32 at = 0;
    while (at < length && linkAddress[at] != '\0') {
        uint32 nameLength = 0;
        uint32 rest = 0;
        uint32 rc =
            StringConverter::getAddressFirstNameSize(&nameLength, &rest, linkAddress + at, length - at);
        // The level check comes before the conversion, so a fourth name is refused instead of
        // being written past the end of kinds.
        if (mmsFailed(rc) || levels == 3) {
            return MMS_E_BADARG;
        }
        char const* name = linkAddress + at;
        rc = levels == 0   ? cnvStrFromFastLink1(&kinds[0], name, nameLength)
             : levels == 1 ? cnvStrFromFastLink2(&kinds[1], name, nameLength)
                           : cnvStrFromFastLink3(&kinds[2], name, nameLength);
        if (mmsFailed(rc)) {
            return MMS_E_BADARG;
        }
        ++levels;
        at += rest;
    }
    // The number of names must equal the depth the caller gives, because the caller's index array
    // was sized for that depth.
    if (levels != depth) {
        return MMS_E_BADARG;
    }
    return _isLinkChangedFast(changed, root, kinds, indexes, depth, clear, subscriber);
}

uint32 LinkBase::_isLinkChangedFast(uint8* changed, char const* root, uint32 const* kinds,
                                    uint32 const* indexes, uint32 depth, uint8 clear, uint32 subscriber) {
    if (changed == nullptr || kinds == nullptr || indexes == nullptr || depth < 1) {
        return MMS_E_BADARG;
    }
    // Looked up first, but subscriber 0 has to be refused separately: slotOf(0) would find a free
    // slot and pass it off as the caller's.
    uint32 const slot = slotOf(subscriber);
    T_LINK_LIST const* list = linkListOf(root);
    if (subscriber == 0 || slot == m_slotCount || list == nullptr || kinds[0] != 0) {
        return MMS_E_BADARG;
    }
    T_LINK_LIST const* node = list->next;
    // A link position past the end is MMS_E_BADARG here, not MMS_E_NOMORE as in the listing calls.
    for (uint32 i = indexes[0]; node != nullptr && i > 0; --i) {
        node = node->next;
    }
    if (node == nullptr) {
        return MMS_E_BADARG;
    }
    if (node->link == nullptr) {
        return MMS_E_MISSING;
    }
    return isLinkChangedOptions(changed, node->link, slot, kinds, indexes, depth, clear);
}

// Depth 1 asks about the whole link, depth 2 about one aspect of it or one member, depth 3 about
// one aspect of a member.
uint32 LinkBase::isLinkChangedOptions(uint8* changed, T_LINK_COLLECTION* link, uint32 slot,
                                      uint32 const* kinds, uint32 const* indexes, uint32 depth, uint8 clear) {
    if (depth == 1) {
        // The summary is read without clearing, and the clearing below takes the slot's whole
        // range in the link and in each member. What the caller has acknowledged at link level is
        // then not reported again by the finer queries.
        uint32 const rc = isChangedCollection(changed, link, slot, kLinkBitSummary, 0);
        if (clear != 0) {
            (void)CommonFunction::dirtyFlagRengeController(link->changeArea, slot * kLinkBitsPerSlot,
                                                           kLinkBitsPerSlot, false);
            for (T_LINK_ITEM* m = link->first; m != nullptr; m = m->next) {
                (void)CommonFunction::dirtyFlagRengeController(m->changeArea, slot * kItemBitsPerSlot,
                                                               kItemBitsPerSlot, false);
            }
        }
        return rc;
    }
    uint32 const kind = kinds[1];
    uint32 rc = MMS_OK;
    if (kind < kKindPrm) {
        if (depth != 2) {
            return MMS_E_BADARG;
        }
        // Create, Mode and Type are the link's bits 1 to 3.
        rc = isChangedCollection(changed, link, slot, kind + 1, clear);
    } else if (kind == kKindPrm) {
        rc = isChangedItemOptions(changed, link, slot, kinds, indexes, depth, clear);
    } else {
        return MMS_E_BADARG;
    }
    // The summary goes out once no detail bit and no member of this slot is marked. If only the
    // mode was changed, a clearing query for Mode takes the last detail bit, and the summary goes
    // with it.
    if (!mmsFailed(rc) && !isChildCollectionDirty(link, slot) && !isChildPrmDirty(link, slot)) {
        (void)CommonFunction::dirtyFlagController(link->changeArea, slot * kLinkBitsPerSlot + kLinkBitSummary,
                                                  false);
    }
    return rc;
}

// Answers for one member and keeps that member's summary in step with its detail bit. The link's
// summary is settled by isLinkChangedOptions, which looks at the members' summaries after this
// returns.
uint32 LinkBase::isChangedItemOptions(uint8* changed, T_LINK_COLLECTION* link, uint32 slot,
                                      uint32 const* kinds, uint32 const* indexes, uint32 depth, uint8 clear) {
    // A member has one aspect, Create, with kind 0; anything deeper or different is refused before
    // the list is walked.
    if (depth > 3 || (depth == 3 && kinds[2] != 0)) {
        return MMS_E_BADARG;
    }
    T_LINK_ITEM* member = link->first;
    for (uint32 i = indexes[1]; member != nullptr && i > 0; --i) {
        member = member->next;
    }
    if (member == nullptr) {
        return MMS_E_BADARG;
    }
    if (depth == 2) {
        // The state is read first and the whole range cleared after it, so the caller still sees
        // the change it acknowledges.
        uint32 const rc = isChangedParameter(changed, member, slot, kItemBitSummary, 0);
        if (clear != 0) {
            (void)CommonFunction::dirtyFlagRengeController(member->changeArea, slot * kItemBitsPerSlot,
                                                           kItemBitsPerSlot, false);
        }
        return rc;
    }
    uint32 const rc = isChangedParameter(changed, member, slot, kItemBitCreated, clear);
    // Created is a member's only detail bit, so once it is clear the summary has nothing left to
    // stand for.
    if (!CommonFunction::isDirty(member->changeArea, slot * kItemBitsPerSlot + kItemBitCreated)) {
        (void)CommonFunction::dirtyFlagController(member->changeArea,
                                                  slot * kItemBitsPerSlot + kItemBitSummary, false);
    }
    return rc;
}

// Reads one bit of the link and clears just that one on request. Keeping the summary in line with
// it is the caller's part.
uint32 LinkBase::isChangedCollection(uint8* changed, T_LINK_COLLECTION* link, uint32 slot, uint32 bit,
                                     uint8 clear) {
    uint32 const at = slot * kLinkBitsPerSlot + bit;
    *changed = CommonFunction::isDirty(link->changeArea, at) ? 1 : 0;
    if (clear != 0) {
        (void)CommonFunction::dirtyFlagController(link->changeArea, at, false);
    }
    return MMS_OK;
}

// The counterpart for a member, with the slot width of members.
uint32 LinkBase::isChangedParameter(uint8* changed, T_LINK_ITEM* member, uint32 slot, uint32 bit,
                                    uint8 clear) {
    uint32 const at = slot * kItemBitsPerSlot + bit;
    *changed = CommonFunction::isDirty(member->changeArea, at) ? 1 : 0;
    if (clear != 0) {
        (void)CommonFunction::dirtyFlagController(member->changeArea, at, false);
    }
    return MMS_OK;
}

// Looks at the three detail bits and leaves out the summary, which is the very bit the caller
// wants to decide on.
bool LinkBase::isChildCollectionDirty(T_LINK_COLLECTION const* link, uint32 slot) {
    uint32 const base = slot * kLinkBitsPerSlot;
    return CommonFunction::isDirty(link->changeArea, base + kLinkBitCreated) ||
           CommonFunction::isDirty(link->changeArea, base + kLinkBitOnOff) ||
           CommonFunction::isDirty(link->changeArea, base + kLinkBitType);
}

// The summaries of the members are enough, because setLinkItemDirty sets a member's summary
// together with its detail bit.
bool LinkBase::isChildPrmDirty(T_LINK_COLLECTION const* link, uint32 slot) {
    for (T_LINK_ITEM const* m = link->first; m != nullptr; m = m->next) {
        if (CommonFunction::isDirty(m->changeArea, slot * kItemBitsPerSlot + kItemBitSummary)) {
            return true;
        }
    }
    return false;
}

} // namespace MMS
