/*
 * Keeps a tree of named nodes and finds, adds or removes them by path. Each composite cuts the
 * first level off the path, looks it up in its own linked list and hands the rest to that child,
 * so one call walks down level by level. The base classes supply the refusals a node gives for
 * what it does not support, which is also how a path that tries to go below a leaf ends. A
 * composite owns its children, whereas fields, repositories and frameworks are stored as plain
 * pointers and not deleted here.
 */
#include "devctrl_MmsItem.h"

#include <cstring>
#include <new>

namespace DeviceControl {

namespace {
constexpr uint32 kBadArg = 0x80000002u;
constexpr uint32 kNoMemory = 0x80000003u;
constexpr uint32 kState = 0x80000004u;
constexpr uint32 kNotFound = 0x80000006u;
constexpr uint32 kCount = 0x80000007u;
constexpr uint32 kExists = 0x80000008u;
constexpr uint32 kUnsupported = 0x8000000Au;
} // namespace

// A leaf inherits this, so adding "a/b" where "a" is a leaf answers 0x8000000A.
uint32 BaseItem::add(char const*, uint32, NODE_TYPE) {
    return kUnsupported;
}
uint32 BaseItem::remove(char const*, uint32) {
    return kUnsupported;
}
BaseMmsItem* BaseItem::item(char const*, uint32) {
    return nullptr;
}
BaseMmsItem const* BaseItem::item(char const*, uint32) const {
    return nullptr;
}
uint32 BaseItem::childNum() const {
    return 0;
}

uint32 MmsItem::setField(MMS::IField*) {
    return kUnsupported;
}
uint32 MmsItem::setCommandRepository(TCM::CommandRepository*) {
    return kUnsupported;
}
uint32 MmsItem::setState(int) {
    return kUnsupported;
}
uint32 MmsItem::setPermission(int) {
    return kUnsupported;
}
uint32 MmsItem::setSetter(uint16) {
    return kUnsupported;
}
uint32 MmsItem::addRef() {
    return kUnsupported;
}
uint32 MmsItem::release() {
    return kUnsupported;
}
uint32 MmsItem::setLinkFramework(ParameterProc::ILinkFramework*) {
    return kUnsupported;
}
MMS::IField* MmsItem::field() const {
    return nullptr;
}
TCM::CommandRepository* MmsItem::repository() const {
    return nullptr;
}
// All ones marks a node without a state; a new leaf reads 0 instead.
uint32 MmsItem::state() const {
    return 0xFFFFFFFFu;
}
uint32 MmsItem::ref() const {
    return 0;
}
uint32 MmsItem::permission() const {
    return 0xFFFFFFFFu;
}
uint16 MmsItem::setter() const {
    return 0;
}
ParameterProc::ILinkFramework* MmsItem::linkFramework() const {
    return nullptr;
}

uint32 LeafMmsItem::setField(MMS::IField* field) {
    m_field = field;
    return 0;
}
uint32 LeafMmsItem::setCommandRepository(TCM::CommandRepository* repository) {
    m_repository = repository;
    return 0;
}
uint32 LeafMmsItem::setState(int state) {
    m_state = static_cast<uint32>(state);
    return 0;
}
uint32 LeafMmsItem::setPermission(int permission) {
    m_permission = static_cast<uint32>(permission);
    return 0;
}
uint32 LeafMmsItem::setSetter(uint16 setter) {
    m_setter = setter;
    return 0;
}
uint32 LeafMmsItem::addRef() {
    // Refuses at the top value, since one more step would wrap the count to 0.
    if (m_ref == 0xFFFFFFFFu) {
        return kCount;
    }
    ++m_ref;
    return 0;
}
// Only the count changes: reaching 0 does not delete the node or clear its field.
uint32 LeafMmsItem::release() {
    if (m_ref == 0) {
        return kCount;
    }
    --m_ref;
    return 0;
}

CompositeMmsItem::~CompositeMmsItem() {
    while (m_first != nullptr) {
        Entry* const entry = m_first;
        // The head moves on before the entry is freed, as next lives inside it. Deleting a
        // composite child runs this same destructor for its subtree.
        m_first = entry->next;
        delete entry->child;
        delete entry;
    }
}

uint32 CompositeMmsItem::getGrandChildName(char const* name, uint32 length, uint32* restLength,
                                           char const** rest, uint32* firstLength) {
    if (name == nullptr || restLength == nullptr || rest == nullptr || firstLength == nullptr) {
        return kBadArg;
    }
    // The bound is tested before the character is read, so a bounded name needs no terminating
    // NUL.
    auto const inside = [&](uint32 i) { return (length == 0 || i < length) && name[i] != '\0'; };
    uint32 i = 0;
    while (inside(i) && name[i] != '/') {
        ++i;
    }
    *firstLength = i;
    // A run of '/' counts as one separator: "a//b" with length 4 gives a first length of 1, then i
    // = 3, so the rest is "b" with length 1. A leading '/' gives a first length of 0, which the
    // callers turn down.
    while (inside(i) && name[i] == '/') {
        ++i;
    }
    // A bounded rest has at least one character here, so its length cannot become 0 and be
    // mistaken for "NUL-terminated".
    if (!inside(i)) {
        *rest = nullptr;
        *restLength = 0;
    } else {
        *rest = name + i;
        *restLength = length == 0 ? 0 : length - i;
    }
    return 0;
}

CompositeMmsItem::Entry* CompositeMmsItem::search(char const* name, uint32 length) const {
    if (name == nullptr || length > kMaxLevelName) {
        return nullptr;
    }
    for (Entry* entry = m_first; entry != nullptr; entry = entry->next) {
        // With a length, both size and bytes must agree, so "ab" does not find "abc".
        bool const match =
            length == 0 ? std::strncmp(entry->name, name, kMaxLevelName) == 0
                        : std::strlen(entry->name) == length && std::memcmp(entry->name, name, length) == 0;
        if (match) {
            return entry;
        }
    }
    return nullptr;
}

// The caller must pass a length of 1 to 23. On failure the child still belongs to the caller,
// which has to delete it.
uint32 CompositeMmsItem::link(char const* name, uint32 length, BaseMmsItem* child) {
    if (search(name, length) != nullptr) {
        return kExists;
    }
    auto* const entry = new (std::nothrow) Entry{};
    if (entry == nullptr) {
        return kNoMemory;
    }
    // Entry{} zeroed the array of 24, so a name of 23 characters still ends in a NUL.
    std::memcpy(entry->name, name, length);
    entry->child = child;
    Entry** tail = &m_first;
    // Following the address of the link lets an empty list and a filled one share the same code,
    // and children stay in the order they were added.
    while (*tail != nullptr) {
        tail = &(*tail)->next;
    }
    *tail = entry;
    return 0;
}

uint32 CompositeMmsItem::add(char const* name, uint32 length, NODE_TYPE type) {
    if (name == nullptr || static_cast<uint32>(type) > COMPOSITE) {
        return kBadArg;
    }
    uint32 restLength = 0;
    char const* rest = nullptr;
    uint32 first = 0;
    (void)getGrandChildName(name, length, &restLength, &rest, &first);
    if (first == 0 || first > kMaxLevelName) {
        return kNotFound;
    }
    // This is the last level, so the requested type applies here; levels above it become
    // composites.
    if (rest == nullptr) {
        BaseMmsItem* const child = MmsItemFactory::create(type);
        if (child == nullptr) {
            return kNoMemory;
        }
        uint32 const rc = link(name, first, child);
        if (rc != 0) {
            delete child;
        }
        return rc;
    }
    if (Entry* const entry = search(name, first)) {
        return entry->child->add(rest, restLength, type);
    }
    BaseMmsItem* const unit = MmsItemFactory::create(COMPOSITE);
    if (unit == nullptr) {
        return kNoMemory;
    }
    // Linked before the descent, so the tree owns the unit by the time the deeper add runs. For
    // "x/y" with neither present, x is linked as a composite and then adds y itself.
    uint32 const rc = link(name, first, unit);
    if (rc != 0) {
        delete unit;
        return rc;
    }
    return unit->add(rest, restLength, type);
}

uint32 CompositeMmsItem::remove(char const* name, uint32 length) {
    uint32 restLength = 0;
    char const* rest = nullptr;
    uint32 first = 0;
    if (getGrandChildName(name, length, &restLength, &rest, &first) != 0) {
        return kBadArg;
    }
    // A length of 0 would make search compare the whole string, so an empty first level must not
    // reach it.
    Entry* const entry = first == 0 ? nullptr : search(name, first);
    if (entry == nullptr) {
        return kNotFound;
    }
    if (rest != nullptr) {
        // Only the last level goes; the units on the way stay, even when left without children.
        return entry->child->remove(rest, restLength);
    }
    Entry** link = &m_first;
    // Needs no null test, because search has just found the entry in this same list.
    while (*link != entry) {
        link = &(*link)->next;
    }
    *link = entry->next;
    // Takes the whole subtree along, so pointers that item() gave out for nodes in it are no
    // longer valid.
    delete entry->child;
    delete entry;
    return 0;
}

BaseMmsItem* CompositeMmsItem::item(char const* name, uint32 length) {
    return const_cast<BaseMmsItem*>(static_cast<CompositeMmsItem const*>(this)->item(name, length));
}

BaseMmsItem const* CompositeMmsItem::item(char const* name, uint32 length) const {
    uint32 restLength = 0;
    char const* rest = nullptr;
    uint32 first = 0;
    if (getGrandChildName(name, length, &restLength, &rest, &first) != 0 || first == 0) {
        return nullptr;
    }
    Entry const* const entry = search(name, first);
    if (entry == nullptr) {
        return nullptr;
    }
    // The cast selects the const overload; the call is still virtual, so a leaf answers null.
    return rest == nullptr ? entry->child
                           : static_cast<BaseItem const*>(entry->child)->item(rest, restLength);
}

uint32 CompositeMmsItem::childNum() const {
    uint32 count = 0;
    for (Entry const* entry = m_first; entry != nullptr; entry = entry->next) {
        ++count;
    }
    return count;
}

uint32 CompositeMmsItem::setLinkFramework(ParameterProc::ILinkFramework* framework) {
    // Moving to a different framework takes a call with null first; setting the same one again
    // succeeds.
    if (framework != nullptr && m_framework != nullptr && m_framework != framework) {
        return kState;
    }
    m_framework = framework;
    return 0;
}

BaseMmsItem* MmsItemFactory::create(BaseItem::NODE_TYPE type) {
    switch (type) {
    case BaseItem::LEAF:
        return new (std::nothrow) LeafMmsItem();
    case BaseItem::COMPOSITE:
        return new (std::nothrow) CompositeMmsItem();
    }
    return nullptr;
}

} // namespace DeviceControl
