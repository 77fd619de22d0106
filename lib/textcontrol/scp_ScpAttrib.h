// The parameter, meter and snapshot descriptions of the text control protocol's models, with
// the word tables of their kinds.
#ifndef SCP_SCPATTRIB_H
#define SCP_SCPATTRIB_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "scp_ScpUtil.h"

#include <wchar.h>

namespace SCP {

// Words of a kind's values convert exactly (case-sensitive): an unknown word gives 0x80000000
// and value 0; a value outside a table converts to "?".
class ScpAddressAttrib {
public:
    enum Type : uint32 { TYPE_INTEGER = 0, TYPE_FREQ = 1, TYPE_BINARY = 2, TYPE_STRING = 3 };
    enum UiType : uint32 {
        UI_ANY = 0,
        UI_FADER = 1,
        UI_LATCHSW = 2,
        UI_UNLATCHSW = 3,
        UI_LIST = 4,
        UI_KNOB = 5
    };
    enum Access : uint32 { ACCESS_RW = 0, ACCESS_R = 1, ACCESS_W = 2 };

    static constexpr unsigned int kAddressLength = 201;

    ScpAddressAttrib();
    virtual ~ScpAddressAttrib() {}

    // Empties the address, zeroes the numbers, the unit pointer and the kinds, clears the default.
    uint32 clear();

    static const char* typeToString(uint32 type);
    static const char* uiTypeToString(uint32 uiType);
    static const char* accessToString(uint32 access);
    static uint32 stringToType(Type& out, const char* word);
    static uint32 stringToUiType(UiType& out, const char* word);
    static uint32 stringToAccess(Access& out, const char* word);

    UnicodeString address;
    uint32 xnum;
    uint32 ynum;
    int32 min;
    int32 max;
    HVariant defaultValue;
    const char* unit;  // not owned
    Type type;
    UiType uiType;
    Access access;
    uint32 scaling;
};

class ScpMeterAttrib {
public:
    enum Type : uint32 {
        TYPE_LEVEL = 0,
        TYPE_HOLD = 1,
        TYPE_GR = 2,
        TYPE_VU = 3,
        TYPE_RAW = 4,
        TYPE_LEVEL100 = 5,
        TYPE_GR100 = 6
    };
    struct TypeEntry {
        const char* word;
        unsigned int bytes;
    };
    static const TypeEntry sMeterTypeTable[7];

    ScpMeterAttrib() : address(nullptr), num(0), type(TYPE_LEVEL) {}
    virtual ~ScpMeterAttrib() {}

    uint32 clear();
    // Bytes one meter value of the type takes; 1 outside the table.
    static unsigned int meterSize(uint32 type);
    unsigned int meterSize() const { return meterSize(type); }
    static const char* typeToString(uint32 type);
    static uint32 stringToType(Type& out, const char* word);

    const wchar_t* address;  // not owned
    uint32 num;
    Type type;
};

class ScpSnapshotAttrib {
public:
    enum Attrib : uint32 { ATTRIB_EMPTY = 0, ATTRIB_USER = 1, ATTRIB_PREINST = 2, ATTRIB_RESERVE = 3 };

    static constexpr unsigned int kNumTextLength = 11;
    static constexpr unsigned int kTitleLength = 129;
    static constexpr unsigned int kCommentLength = 513;

    ScpSnapshotAttrib();
    virtual ~ScpSnapshotAttrib() {}

    // Empties the texts; attrib empty.
    uint32 clear();
    static const char* attribToString(uint32 attrib);
    static uint32 stringToAttrib(Attrib& out, const char* word);

    UnicodeString numtext;
    UnicodeString title;
    UnicodeString comment;
    Attrib attrib;
};

}  // namespace SCP

#endif  // SCP_SCPATTRIB_H
