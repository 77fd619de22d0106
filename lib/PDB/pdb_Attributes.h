// Attribute sets of subscriptions, imports and recalls, and of one parameter.
#ifndef PDB_ATTRIBUTES_H
#define PDB_ATTRIBUTES_H

#include "hlib_defs.h"

namespace PDB {

// 1 also reports changes made while the database recalls; the byte is compared whole.
class SubscribeAttr {
public:
    static constexpr uint8 kWithRecall = 1;

    // Not explicit, so a plain number converts to an attribute set; the default 0 is what
    // Component::resizeDirtyFlag gives each subscriber it adds.
    SubscribeAttr(unsigned char value = 0) : m_value(value) {}

    uint8 value() const { return m_value; }
    // Value 3 has bit 0 set and still answers false: add(2) on a set holding 1 switches recall
    // reporting off until remove(2) brings the value back to 1.
    bool withRecall() const { return m_value == kWithRecall; }

    uint32 set(unsigned char v) {
        m_value = v;
        return 0;
    }
    uint32 clear() {
        m_value = 0;
        return 0;
    }
    uint32 add(unsigned char v) {
        m_value = static_cast<uint8>(m_value | v);
        return 0;
    }
    uint32 remove(unsigned char v) {
        m_value = static_cast<uint8>(m_value & ~v);
        return 0;
    }

private:
    uint8 m_value;
};

// Flags that steer recall, import and duplication.
class ImportAttr {
public:
    // One bit each, so values combine with |: NON_RECALLABLE | NON_VOLATILE_ONLY is 0x18, the set
    // BackupFile imports with.
    enum : uint8 {
        REBUILD = 0x01,
        WRITE_PATH = 0x02,
        WRITE_PATH_LINKED = 0x04,
        NON_RECALLABLE = 0x08,
        NON_VOLATILE_ONLY = 0x10,
    };

    ImportAttr(unsigned char value = 0) : m_value(value) {}

    uint8 value() const { return m_value; }
    // True when at least one of the asked bits is set, not only when all are: with the value 0x10,
    // has(0x18) is true. has(0) is always false.
    bool has(uint8 bits) const { return (m_value & bits) != 0; }

    uint32 set(unsigned char v) {
        m_value = v;
        return 0;
    }
    uint32 clear() {
        m_value = 0;
        return 0;
    }
    uint32 add(unsigned char v) {
        m_value = static_cast<uint8>(m_value | v);
        return 0;
    }
    uint32 remove(unsigned char v) {
        // The complement is computed as an int and cut back to a byte by the cast: removing 0x08
        // from 0x18 leaves 0x10, and removing a bit that is not set changes nothing.
        m_value = static_cast<uint8>(m_value & ~v);
        return 0;
    }

private:
    uint8 m_value;
};

// Behaviour flags of one parameter and 32 user flags the database never interprets.
class ParamAttr {
public:
    enum : uint32 {
        RECALLABLE = 0x01,
        NON_VOLATILE = 0x02,
        SYNCABLE = 0x04,
        NO_EDIT_MFLAG = 0x08,
        PRIVATE = 0x10,
        READ_ONLY = 0x20,
        FADING_TARGET = 0x40,
    };

    ParamAttr(unsigned int attrFlags = 0, unsigned int userFlags = 0)
        : m_attrFlags(attrFlags), m_userFlags(userFlags) {}

    // Replaces both words at once; unlike the byte sets above there is no add or remove, so a
    // caller changing one flag has to pass the others again.
    uint32 set(unsigned int attrFlags, unsigned int userFlags) {
        m_attrFlags = attrFlags;
        m_userFlags = userFlags;
        return 0;
    }
    uint32 clear() { return set(0, 0); }

    uint32 attrFlags() const { return m_attrFlags; }
    uint32 userFlags() const { return m_userFlags; }

    bool isRecallable() const { return (m_attrFlags & RECALLABLE) != 0; }
    bool isNonVolatile() const { return (m_attrFlags & NON_VOLATILE) != 0; }
    bool isSyncable() const { return (m_attrFlags & SYNCABLE) != 0; }
    bool hasNoEditMFlag() const { return (m_attrFlags & NO_EDIT_MFLAG) != 0; }
    bool isPrivate() const { return (m_attrFlags & PRIVATE) != 0; }
    bool isReadOnly() const { return (m_attrFlags & READ_ONLY) != 0; }
    bool isFadingTarget() const { return (m_attrFlags & FADING_TARGET) != 0; }

private:
    uint32 m_attrFlags;
    uint32 m_userFlags;
};

}  // namespace PDB

#endif  // PDB_ATTRIBUTES_H
