/*
 * Keeps a doubly linked directory of named entries, each owning one sentinel block that anchors a
 * link list. Lookups by name go through find, a linear walk from the head. append allocates entry
 * and sentinel and hands them to appendItem, which checks the name and links the entry at the
 * tail, so positions follow insertion order. Removal unlinks an entry first and then frees it with
 * its sentinel.
 */
#include "mms_RootLinkList.h"

#include "mms_Function.h"
#include "mms_Result.h"

#include <cstring>

namespace MMS {

namespace {

// Both lengths are capped at kNodeNameSize, so a name without a terminator is not read past that
// size. "ab" against "abc" gives 2 and 3, and memcmp is not reached.
bool sameRoot(char const* a, char const* b) {
    uint32 const n = mmsStrnlen(a, kNodeNameSize);
    return n == mmsStrnlen(b, kNodeNameSize) && std::memcmp(a, b, n) == 0;
}

// No constructor runs, so T has to be a plain struct for which all-zero bytes are a valid start.
template <class T> T* zeroedBlock() {
    void* block = mmsMalloc(uint32(sizeof(T)));
    if (block != nullptr) {
        std::memset(block, 0, sizeof(T));
    }
    return static_cast<T*>(block);
}

} // namespace

RootLinkList::~RootLinkList() {
    (void)clear();
}

void RootLinkList::freeEntry(T_LINK_ROOT_INFO* entry) {
    (void)mmsFree(entry->list);
    (void)mmsFree(entry);
}

RootLinkList::T_LINK_ROOT_INFO* RootLinkList::find(char const* rootName) const {
    if (rootName == nullptr) {
        return nullptr;
    }
    for (T_LINK_ROOT_INFO* e = m_head; e != nullptr; e = e->next) {
        if (sameRoot(e->name, rootName)) {
            return e;
        }
    }
    return nullptr;
}

uint32 RootLinkList::append(char const* rootName) {
    auto* entry = zeroedBlock<T_LINK_ROOT_INFO>();
    auto* sentinel = zeroedBlock<T_LINK_LIST>();
    if (entry == nullptr || sentinel == nullptr) {
        (void)mmsFree(sentinel);
        (void)mmsFree(entry);
        return MMS_E_NOMEM;
    }
    // The entry is not in the list until appendItem succeeds, so on a refused name both blocks can
    // be freed here.
    entry->list = sentinel;
    uint32 const rc = appendItem(rootName, entry);
    if (mmsFailed(rc)) {
        freeEntry(entry);
    }
    return rc;
}

uint32 RootLinkList::appendItem(char const* rootName, T_LINK_ROOT_INFO* entry) {
    if (rootName == nullptr || entry == nullptr) {
        return MMS_E_BADARG;
    }
    T_LINK_ROOT_INFO const* known = find(rootName);
    if (known != nullptr && known->list != nullptr) {
        return MMS_E_EXISTS;
    }
    // The name is checked in a local slot, so a refused one leaves the entry untouched.
    char slot[kNodeNameSize] = {};
    uint32 const rc = StringConverter::nodeNameCopy(slot, rootName);
    if (mmsFailed(rc)) {
        return rc;
    }
    std::memcpy(entry->name, slot, kNodeNameSize);
    entry->prev = nullptr;
    entry->next = nullptr;
    if (m_head == nullptr) {
        m_head = entry;
        return MMS_OK;
    }
    T_LINK_ROOT_INFO* last = m_head;
    while (last->next != nullptr) {
        last = last->next;
    }
    last->next = entry;
    entry->prev = last;
    return MMS_OK;
}

uint32 RootLinkList::destroy(char const* rootName) {
    if (rootName == nullptr) {
        return MMS_E_BADARG;
    }
    T_LINK_ROOT_INFO* entry = find(rootName);
    if (entry == nullptr) {
        return MMS_OK;
    }
    // A null prev marks the first entry, where the head itself has to move.
    if (entry->prev == nullptr) {
        m_head = entry->next;
    } else {
        entry->prev->next = entry->next;
    }
    if (entry->next != nullptr) {
        entry->next->prev = entry->prev;
    }
    freeEntry(entry);
    return MMS_OK;
}

uint32 RootLinkList::clear() {
    while (m_head != nullptr) {
        T_LINK_ROOT_INFO* next = m_head->next;
        freeEntry(m_head);
        m_head = next;
    }
    return MMS_OK;
}

uint32 RootLinkList::getLinkNum() const {
    uint32 n = 0;
    for (T_LINK_ROOT_INFO const* e = m_head; e != nullptr; e = e->next) {
        ++n;
    }
    return n;
}

T_LINK_LIST* RootLinkList::getLinkIndex(uint32 position) const {
    T_LINK_ROOT_INFO const* e = m_head;
    // Position 2 takes two steps and ends on the third entry.
    for (; e != nullptr && position > 0; --position) {
        e = e->next;
    }
    return e == nullptr ? nullptr : e->list;
}

T_LINK_LIST* RootLinkList::getLinkList(char const* rootName) const {
    T_LINK_ROOT_INFO const* e = find(rootName);
    return e == nullptr ? nullptr : e->list;
}

} // namespace MMS
