// A mirror of one root's node tree whose nodes carry observers of parameter changes.
#include "mmsf_MMSAddressTree.h"

#include "hlib_cfg.h"
#include "mms_IField.h"
#include "mms_Result.h"

#include <new>
#include <string>

namespace DIVOZAV {

namespace {

constexpr const char* kSource = "lib/DIVOzav/mmsf_MMSAddressTree";
// Node names have at most 23 characters.
constexpr unsigned int kNameSize = 32;

} // namespace

MMSAddressTreeItem::~MMSAddressTreeItem() {
    clear();
}

// Deleting a child runs its destructor, which calls clear again, so the whole subtree goes. Item
// pointers taken earlier from child or find dangle afterwards. m_address is left as it was.
void MMSAddressTreeItem::clear() {
    for (MMSAddressTreeItem* item : m_children) {
        delete item;
    }
    m_children.clear();
    m_observers.clear();
    m_listChanged = false;
}

// Builds depth first: the item binds its own address, then addChildNodes creates each child and
// calls initialize on it. The clear at the start makes a second call begin afresh instead of
// appending to the old children.
uint32 MMSAddressTreeItem::initialize(MMS::IField* field, const char* root, const char* address,
                                      unsigned int addressLength) {
    clear();
    // The root item comes with a null address, so it skips the binding and only gathers the
    // top-level nodes.
    if (address != nullptr) {
        if (m_address.setAddress(field, root, address) != 0) {
            return E_FAIL;
        }
        (void)m_address.setAnyChAll();
    }
    return addChildNodes(field, root, address, addressLength);
}

uint32 MMSAddressTreeItem::addChildNodes(MMS::IField* field, const char* root, const char* address,
                                         unsigned int addressLength) {
    if (field == nullptr) {
        return E_FAIL;
    }
    uint32 count = 0;
    if (MMS::mmsFailed(field->getNumOfChildNodes(&count, root, address, addressLength))) {
        return E_FAIL;
    }
    // With room for all the children reserved, push_back below need not reallocate, so it cannot
    // throw and leak the item just created.
    m_children.reserve(count);
    for (uint32 i = 0; i < count; ++i) {
        char name[kNameSize] = {};
        if (MMS::mmsFailed(field->getChildNodeName(name, root, address, addressLength, i))) {
            return E_FAIL;
        }
        std::string childAddress;
        // Joins parent and child: below "Out" the name "EQ" gives "Out/EQ". Below the root item
        // the name stands alone, without a leading slash.
        if (address != nullptr && addressLength != 0) {
            childAddress.assign(address, addressLength);
            childAddress += '/';
        }
        childAddress += name;

        auto* item = new (std::nothrow) MMSAddressTreeItem;
        if (item == nullptr) {
            (void)hlib_cfg_dbgbrk(kSource, __LINE__);
            return E_FAIL;
        }
        // Stored before it is initialized, so a child whose own build fails is still owned and
        // gets freed by clear. Storing in order also keeps m_children[i] equal to the field's
        // child i, which find relies on when it uses fast address entries as indices.
        m_children.push_back(item);
        if (item->initialize(field, root, childAddress.c_str(),
                             static_cast<unsigned int>(childAddress.size())) != 0) {
            (void)hlib_cfg_dbgbrk(kSource, __LINE__);
            return E_FAIL;
        }
    }
    return 0;
}

MMSAddressTreeItem* MMSAddressTreeItem::child(unsigned int index) const {
    return index < m_children.size() ? m_children[index] : nullptr;
}

uint32 MMSAddressTreeItem::registerObserver(IModelObserver* observer) {
    if (observer == nullptr) {
        return E_FAIL;
    }
    // A linear search keeps each observer in the list at most once, so unregisterObserver can stop
    // at its first match.
    for (const Entry& entry : m_observers) {
        if (entry.observer == observer) {
            return E_FAIL;
        }
    }
    // A new entry starts unmarked, so an observer registered while notify is running is still
    // called in that same walk.
    m_observers.push_back(Entry{observer, false});
    // Tells a running notify that its index and references into m_observers may no longer hold.
    m_listChanged = true;
    return 0;
}

uint32 MMSAddressTreeItem::unregisterObserver(IModelObserver* observer) {
    if (observer == nullptr) {
        return E_FAIL;
    }
    for (auto it = m_observers.begin(); it != m_observers.end(); ++it) {
        if (it->observer == observer) {
            m_observers.erase(it);
            m_listChanged = true;
            return 0;
        }
    }
    return E_FAIL;
}

// The channels go into a copy, so the item's own address keeps its wildcards. If they cannot be
// placed, no observer is called. An empty observer list counts as success.
uint32 MMSAddressTreeItem::notify(const unsigned int* channels, unsigned int count) {
    MMSAddress concrete(m_address);
    if (concrete.setChVector(channels, count) != 0) {
        return E_FAIL;
    }
    // Registrations made since the last walk leave the flag set, and that walk left its marks;
    // both are reset so that every observer is due again.
    m_listChanged = false;
    for (Entry& entry : m_observers) {
        entry.notified = false;
    }
    // Observers may change the list while called: after each change the walk starts again, and
    // the notified marks keep anyone from being called twice (unless it registered anew).
    size_t i = 0;
    while (i < m_observers.size()) {
        Entry& entry = m_observers[i];
        if (entry.observer == nullptr) {
            (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        } else if (!entry.notified) {
            // The mark is set and the pointer copied before the call, because the observer may
            // change the vector and leave entry dangling.
            entry.notified = true;
            IModelObserver* observer = entry.observer;
            (void)observer->onModelNotify(concrete, 1);
            // Say the list is A, B, C and B unregisters A when called at index 1. The list is now
            // B, C, and going on to index 2 would miss C. Starting again at 0 skips the marked B
            // and calls C.
            if (m_listChanged) {
                m_listChanged = false;
                i = 0;
                continue;
            }
        }
        ++i;
    }
    return 0;
}

MMSAddressTree::~MMSAddressTree() {
    (void)clear();
}

uint32 MMSAddressTree::initialize(MMS::IField* field, const char* root) {
    (void)clear();
    m_field = field;
    m_rootName = root;
    // A part-way build keeps what it built; the items report their own failures.
    (void)m_root.initialize(field, root, nullptr, 0);
    return 0;
}

uint32 MMSAddressTree::clear() {
    m_root.clear();
    return 0;
}

// Each entry is the child index on its level: {1, 0} is the first child of the root item's second
// child. An index out of range makes item null, which ends the loop. The root item itself cannot
// be found, as depth 0 is refused.
MMSAddressTreeItem* MMSAddressTree::find(const unsigned int* fastAddress, unsigned int depth) {
    if (fastAddress == nullptr || depth == 0) {
        return nullptr;
    }
    MMSAddressTreeItem* item = &m_root;
    for (unsigned int level = 0; level < depth && item != nullptr; ++level) {
        item = item->child(fastAddress[level]);
    }
    return item;
}

const MMSAddressTreeItem* MMSAddressTree::find(const unsigned int* fastAddress, unsigned int depth) const {
    // Casting const away lets both overloads share one walk, which only reads the items.
    return const_cast<MMSAddressTree*>(this)->find(fastAddress, depth);
}

// The channels of the address play no part: an observer registered with channel 2 of a node is
// also told of changes on channel 0.
uint32 MMSAddressTree::registerObserver(IModelObserver* observer, const MMSAddress& address) {
    MMSAddressTreeItem* item = find(address.fastAddress(), address.depth());
    if (item == nullptr || observer == nullptr) {
        return E_FAIL;
    }
    return item->registerObserver(observer);
}

uint32 MMSAddressTree::unregisterObserver(IModelObserver* observer, const MMSAddress& address) {
    MMSAddressTreeItem* item = find(address.fastAddress(), address.depth());
    if (item == nullptr || observer == nullptr) {
        return E_FAIL;
    }
    return item->unregisterObserver(observer);
}

uint32 MMSAddressTree::notify(const unsigned int* fastAddress, const unsigned int* channels,
                              unsigned int depth) {
    // One depth serves both arrays, so each needs that many entries. Only the item at the full
    // depth is notified; observers on its ancestors or on the nodes below it are not called.
    MMSAddressTreeItem* item = find(fastAddress, depth);
    if (item == nullptr) {
        return E_FAIL;
    }
    return item->notify(channels, depth);
}

} // namespace DIVOZAV
