// A mirror of one root's node tree whose nodes carry observers of parameter changes.
#ifndef MMSF_MMSADDRESSTREE_H
#define MMSF_MMSADDRESSTREE_H

#include "hlib_defs.h"
#include "mmsf_MMSAddress.h"

#include <vector>

namespace DIVOZAV {

// Observers are not owned by what they register with, nor deleted through this interface.
class IModelObserver {
public:
    // address is the concrete instance that changed; the result is ignored.
    virtual uint32 onModelNotify(const MMSAddress& address, unsigned int flag) = 0;

protected:
    ~IModelObserver() = default;
};

// One node: its address with every channel the wildcard, its observers and its children (owned).
class MMSAddressTreeItem {
public:
    static constexpr uint32 E_FAIL = 0x80000000u;

    MMSAddressTreeItem() = default;
    ~MMSAddressTreeItem();
    MMSAddressTreeItem(const MMSAddressTreeItem&) = delete;
    MMSAddressTreeItem& operator=(const MMSAddressTreeItem&) = delete;

    // Binds the item to the address text (none for the root item) and builds the nodes below it.
    // A failure part-way keeps the children built so far.
    uint32 initialize(MMS::IField* field, const char* root, const char* address, unsigned int addressLength);
    // Deletes the children, forgets every observer.
    void clear();

    [[nodiscard]] const MMSAddress& addressCache() const { return m_address; }
    [[nodiscard]] MMSAddressTreeItem* child(unsigned int index) const;
    [[nodiscard]] unsigned int childNum() const { return static_cast<unsigned int>(m_children.size()); }

    // E_FAIL for a null or already registered observer. Safe from inside onModelNotify.
    uint32 registerObserver(IModelObserver* observer);
    // E_FAIL for a null or unknown observer. Safe from inside onModelNotify.
    uint32 unregisterObserver(IModelObserver* observer);
    // Calls each observer once with the item's address carrying the given channels and flag 1; the
    // list is walked again from the start whenever an observer changed it, skipping those called.
    uint32 notify(const unsigned int* channels, unsigned int count);

private:
    struct Entry {
        IModelObserver* observer;
        bool notified;
    };

    uint32 addChildNodes(MMS::IField* field, const char* root, const char* address,
                         unsigned int addressLength);

    MMSAddress m_address;
    std::vector<Entry> m_observers;
    bool m_listChanged = false;
    std::vector<MMSAddressTreeItem*> m_children;
};

// The field and the root text are not owned; the root text must outlive the tree.
class MMSAddressTree {
public:
    static constexpr uint32 E_FAIL = 0x80000000u;

    MMSAddressTree() = default;
    virtual ~MMSAddressTree();
    MMSAddressTree(const MMSAddressTree&) = delete;
    MMSAddressTree& operator=(const MMSAddressTree&) = delete;

    // Rebuilds the tree; 0 even when the build failed part-way.
    uint32 initialize(MMS::IField* field, const char* root);
    uint32 clear();

    [[nodiscard]] MMS::IField* field() const { return m_field; }
    [[nodiscard]] const char* root() const { return m_rootName; }
    [[nodiscard]] MMSAddressTreeItem& tree() { return m_root; }
    [[nodiscard]] const MMSAddressTreeItem& tree() const { return m_root; }
    // Null for a null array, depth 0 or an index out of range.
    [[nodiscard]] MMSAddressTreeItem* find(const unsigned int* fastAddress, unsigned int depth);
    [[nodiscard]] const MMSAddressTreeItem* find(const unsigned int* fastAddress, unsigned int depth) const;

    // The item is found by the address's fast address and depth alone.
    uint32 registerObserver(IModelObserver* observer, const MMSAddress& address);
    uint32 unregisterObserver(IModelObserver* observer, const MMSAddress& address);
    uint32 notify(const unsigned int* fastAddress, const unsigned int* channels, unsigned int depth);

private:
    MMS::IField* m_field = nullptr;
    const char* m_rootName = nullptr;
    MMSAddressTreeItem m_root;
};

} // namespace DIVOZAV

#endif // MMSF_MMSADDRESSTREE_H
