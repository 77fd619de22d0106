// The broker's name tree: leaves holding one registered field or command repository, and
// composites (the root and every virtual unit) holding named children and a link framework.
#ifndef DEVCTRL_MMSITEM_H
#define DEVCTRL_MMSITEM_H

#include "hlib_defs.h"

namespace MMS {
class IField;
}
namespace TCM {
class CommandRepository;
}
namespace ParameterProc {
class ILinkFramework;
}

namespace DeviceControl {

class BaseMmsItem;

// Names: '/'-separated levels of 1 to 23 characters; a length of 0 means NUL-terminated, any
// other length bounds the scan.
class BaseItem {
public:
    enum NODE_TYPE : uint32 { LEAF = 0, COMPOSITE = 1 };

    virtual ~BaseItem() = default;
    virtual uint32 add(char const* name, uint32 length, NODE_TYPE type);
    virtual uint32 remove(char const* name, uint32 length);
    virtual BaseMmsItem* item(char const* name, uint32 length);
    virtual BaseMmsItem const* item(char const* name, uint32 length) const;
    virtual uint32 childNum() const;
    virtual NODE_TYPE nodeType() const = 0;
};

// What a node registers; a kind answers 0x8000000A for what it does not hold.
class MmsItem {
public:
    virtual ~MmsItem() = default;
    void setOwner(uint16 owner) { m_owner = owner; }
    [[nodiscard]] uint16 owner() const { return m_owner; }

    virtual uint32 setField(MMS::IField* field);
    virtual uint32 setCommandRepository(TCM::CommandRepository* repository);
    virtual uint32 setState(int state);
    virtual uint32 setPermission(int permission);
    virtual uint32 setSetter(uint16 setter);
    virtual uint32 addRef();
    virtual uint32 release();
    virtual uint32 setLinkFramework(ParameterProc::ILinkFramework* framework);
    virtual MMS::IField* field() const;
    virtual TCM::CommandRepository* repository() const;
    virtual uint32 state() const;
    virtual uint32 ref() const;
    virtual uint32 permission() const;
    virtual uint16 setter() const;
    virtual ParameterProc::ILinkFramework* linkFramework() const;

private:
    uint16 m_owner = 0;
};

class BaseMmsItem : public BaseItem, public MmsItem {};

class LeafMmsItem : public BaseMmsItem {
public:
    NODE_TYPE nodeType() const override { return LEAF; }
    uint32 setField(MMS::IField* field) override;
    uint32 setCommandRepository(TCM::CommandRepository* repository) override;
    uint32 setState(int state) override;
    uint32 setPermission(int permission) override;
    uint32 setSetter(uint16 setter) override;
    uint32 addRef() override;
    uint32 release() override;
    MMS::IField* field() const override { return m_field; }
    TCM::CommandRepository* repository() const override { return m_repository; }
    uint32 state() const override { return m_state; }
    uint32 ref() const override { return m_ref; }
    uint32 permission() const override { return m_permission; }
    uint16 setter() const override { return m_setter; }

private:
    MMS::IField* m_field = nullptr;
    TCM::CommandRepository* m_repository = nullptr;
    uint32 m_state = 0;
    uint32 m_ref = 0;
    uint32 m_permission = 0;
    uint16 m_setter = 0;
};

class CompositeMmsItem : public BaseMmsItem {
public:
    static constexpr uint32 kMaxLevelName = 23;

    CompositeMmsItem() = default;
    ~CompositeMmsItem() override;
    CompositeMmsItem(CompositeMmsItem const&) = delete;
    CompositeMmsItem& operator=(CompositeMmsItem const&) = delete;

    NODE_TYPE nodeType() const override { return COMPOSITE; }
    uint32 add(char const* name, uint32 length, NODE_TYPE type) override;
    uint32 remove(char const* name, uint32 length) override;
    BaseMmsItem* item(char const* name, uint32 length) override;
    BaseMmsItem const* item(char const* name, uint32 length) const override;
    uint32 childNum() const override;
    // Stores p when none is set or p is null; 0x80000004 when another framework is bound.
    uint32 setLinkFramework(ParameterProc::ILinkFramework* framework) override;
    ParameterProc::ILinkFramework* linkFramework() const override { return m_framework; }

    // Splits name into its first level (*firstLength characters) and the rest after the run of
    // '/' that follows; *rest is null when nothing but '/' follows or the bound is reached, and
    // *restLength is the rest's bound (0 when the caller gave 0).
    static uint32 getGrandChildName(char const* name, uint32 length, uint32* restLength, char const** rest,
                                    uint32* firstLength);

private:
    struct Entry {
        char name[kMaxLevelName + 1];
        BaseMmsItem* child;
        Entry* next;
    };
    Entry* search(char const* name, uint32 length) const;
    // Appends child under name: 0x80000008 for a duplicate, 0x80000003 without memory.
    uint32 link(char const* name, uint32 length, BaseMmsItem* child);

    Entry* m_first = nullptr;
    ParameterProc::ILinkFramework* m_framework = nullptr;
};

class MmsItemFactory {
public:
    // A new leaf or composite; null for another type or without memory.
    [[nodiscard]] static BaseMmsItem* create(BaseItem::NODE_TYPE type);
};

} // namespace DeviceControl

#endif // DEVCTRL_MMSITEM_H
