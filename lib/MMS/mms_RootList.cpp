/*
 * Holds named roots in a doubly linked list and owns the three memory wrappers they are built
 * with. Each append overload forwards its arguments to appendRoot, which picks the matching Root
 * constructor; adopt then wraps the root in an item and appendItem names and links it at the tail.
 * Ownership moves along that path, so whichever step fails destroys what it was given. Roots keep
 * the wrapper pointers, which is why the wrappers must outlive them.
 */
#include "mms_RootList.h"

#include "mms_Function.h"
#include "mms_Result.h"
#include "mms_Root.h"

#include <cstring>

namespace MMS {

namespace {

bool sameName(char const* a, char const* b) {
    uint32 const n = mmsStrnlen(a, kNodeNameSize);
    return n == mmsStrnlen(b, kNodeNameSize) && std::memcmp(a, b, n) == 0;
}

} // namespace

// With a null result the wrappers stay null; a later append then fails with MMS_E_MISSING, because
// the Root constructors refuse null memory.
RootList::RootList(uint32* result, ISharedMemory* tree, ISharedMemory* data, ISharedMemory* task) {
    if (result == nullptr) {
        return;
    }
    m_tree = make<SharedMemWrapper>(tree);
    m_data = make<SharedMemWrapper>(data);
    m_task = make<SharedMemWrapper>(task);
    *result = (m_tree == nullptr || m_data == nullptr || m_task == nullptr) ? MMS_E_MISSING : MMS_OK;
}

RootList::~RootList() {
    // The roots go first, while the wrappers they were given still exist.
    clear();
    unmake(m_task);
    unmake(m_data);
    unmake(m_tree);
}

// Takes over root in every case: it ends up in the list or is destroyed here, so the caller must
// not touch it after a failure.
uint32 RootList::adopt(char const* name, Root* root) {
    auto* item = make<T_ROOT_INFO>();
    if (item == nullptr) {
        unmake(root);
        return MMS_E_NOMEM;
    }
    *item = T_ROOT_INFO{nullptr, nullptr, root, {}};
    uint32 const rc = appendItem(name, item);
    if (mmsFailed(rc)) {
        // appendItem links only as its last step, so a refused item is in no list and can be
        // destroyed together with its root.
        destroyItem(item);
    }
    return rc;
}

template <class... A> uint32 RootList::appendRoot(char const* name, A&&... args) {
    uint32 rc = MMS_E_MISSING;
    Root* root = make<Root>(&rc, m_tree, m_data, m_task, std::forward<A>(args)...);
    if (root == nullptr) {
        return MMS_E_NOMEM;
    }
    // A constructor cannot return a failure, so the object exists even when rc reports one and has
    // to be unmade before leaving.
    if (mmsFailed(rc)) {
        unmake(root);
        return rc;
    }
    return adopt(name, root);
}

uint32 RootList::append(char const* name, char const* topName, uint32 maxCollections, uint32 maxParameters,
                        uint32 stringPoolSize) {
    return appendRoot(name, topName, maxCollections, maxParameters, stringPoolSize);
}

uint32 RootList::append(char const* name, sharedRootInfo const& info) {
    return appendRoot(name, info);
}

uint32 RootList::append(char const* name, sharedRootInfo const& info, uint8 mode, bool recovery) {
    return appendRoot(name, info, mode, recovery);
}

uint32 RootList::appendItem(char const* name, T_ROOT_INFO* item) {
    if (name == nullptr || item == nullptr) {
        return MMS_E_BADARG;
    }
    // The duplicate check runs before any change to the list or the item, and it covers the whole
    // list because names are the only key.
    if (find(name) != nullptr) {
        return MMS_E_EXISTS;
    }
    char slot[kNodeNameSize] = {};
    uint32 const rc = StringConverter::nodeNameCopy(slot, name);
    if (mmsFailed(rc)) {
        return rc;
    }
    std::memcpy(item->name, slot, sizeof slot);
    item->next = nullptr;
    item->prev = nullptr;
    if (m_head == nullptr) {
        m_head = item;
        return rc;
    }
    T_ROOT_INFO* last = m_head;
    while (last->next != nullptr) {
        last = last->next;
    }
    last->next = item;
    item->prev = last;
    return rc;
}

void RootList::destroyItem(T_ROOT_INFO* item) {
    unmake(item->root);
    unmake(item);
}

uint32 RootList::destroy(char const* name) {
    if (name == nullptr) {
        return MMS_E_BADARG;
    }
    T_ROOT_INFO* item = find(name);
    if (item == nullptr) {
        return MMS_OK;
    }
    // The first item has no predecessor, so its removal moves the head instead.
    if (item->prev == nullptr) {
        m_head = item->next;
    } else {
        item->prev->next = item->next;
    }
    if (item->next != nullptr) {
        item->next->prev = item->prev;
    }
    destroyItem(item);
    return MMS_OK;
}

void RootList::clear() {
    while (m_head != nullptr) {
        T_ROOT_INFO* item = m_head;
        // The head moves on before the item is destroyed, so it does not point at freed memory.
        m_head = item->next;
        destroyItem(item);
    }
}

uint32 RootList::getNum() const {
    uint32 n = 0;
    for (T_ROOT_INFO* item = m_head; item != nullptr; item = item->next) {
        ++n;
    }
    return n;
}

RootList::T_ROOT_INFO* RootList::find(char const* name) const {
    if (name == nullptr) {
        return nullptr;
    }
    for (T_ROOT_INFO* item = m_head; item != nullptr; item = item->next) {
        if (sameName(item->name, name)) {
            return item;
        }
    }
    return nullptr;
}

Root* RootList::get(char const* name) const {
    T_ROOT_INFO* item = find(name);
    return item == nullptr ? nullptr : item->root;
}

Root* RootList::get(uint32 index) const {
    T_ROOT_INFO* item = m_head;
    // Index 0 is the oldest root; an index past the end stops the walk at null.
    for (uint32 i = 0; item != nullptr && i < index; ++i) {
        item = item->next;
    }
    return item == nullptr ? nullptr : item->root;
}

Root* RootList::front() const {
    return m_head == nullptr ? nullptr : m_head->root;
}

uint32 RootList::getIdentifier(char* out, uint32 index) const {
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    T_ROOT_INFO* item = m_head;
    for (uint32 i = 0; item != nullptr && i < index; ++i) {
        item = item->next;
    }
    if (item == nullptr) {
        return MMS_E_NOTFOUND;
    }
    // The full slot is copied whatever the name's length, so out needs room for kNodeNameSize
    // bytes.
    std::memcpy(out, item->name, kNodeNameSize);
    return MMS_OK;
}

} // namespace MMS
