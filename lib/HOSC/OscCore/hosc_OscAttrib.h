// The parameter, meter and snapshot descriptions that travel through the OSC server's models,
// with the word tables of their enumerations.
#ifndef HOSC_OSCATTRIB_H
#define HOSC_OSCATTRIB_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"

#include <string>

namespace HOSC {

class OscAddressAttrib {
public:
    enum Type : uint32 { TYPE_INTEGER = 0, TYPE_FREQ = 1, TYPE_BINARY = 2, TYPE_STRING = 3, TYPE_ANY = 4 };
    enum UiType : uint32 {
        UI_ANY = 0,
        UI_FADER = 1,
        UI_LATCHSW = 2,
        UI_UNLATCHSW = 3,
        UI_LIST = 4,
        UI_KNOB = 5
    };
    enum Access : uint32 { ACCESS_RW = 0, ACCESS_R = 1, ACCESS_W = 2 };

    OscAddressAttrib();

    uint32 clear();
    // The word of the field; "?" beyond the table.
    const char* typeToString() const;
    const char* uiTypeToString() const;
    const char* accessToString() const;
    // Exact, case-sensitive; 0x80000000 with the output left at 0 for a word outside the table.
    static uint32 stringToType(Type& out, const char* word);
    static uint32 stringToUiType(UiType& out, const char* word);
    static uint32 stringToAccess(Access& out, const char* word);

    std::string name;
    uint32 xNum;
    uint32 yNum;
    int32 min;
    int32 max;
    HVariant defaultValue;
    const char* unit;  // not owned
    Type type;
    UiType uiType;
    Access access;
    int32 scaling;
};

class OscMeterAttrib {
public:
    enum Type : uint32 { TYPE_LEVEL = 0, TYPE_HOLD = 1, TYPE_GR = 2, TYPE_VU = 3 };

    OscMeterAttrib();

    uint32 clear();
    const char* typeToString() const;
    static uint32 stringToType(Type& out, const char* word);

    std::string name;
    uint32 num;
    Type type;
};

class OscSnapshotAttrib {
public:
    enum Attrib : uint32 { ATTRIB_EMPTY = 0, ATTRIB_USER = 1, ATTRIB_PREINST = 2, ATTRIB_RESERVE = 3 };

    OscSnapshotAttrib();

    uint32 clear();
    const char* attribToString() const;
    static uint32 stringToAttrib(Attrib& out, const char* word);

    std::string numText;  // the snapshot's number as text; text-form commands find it by this
    std::string title;
    std::string comment;
    Attrib attrib;
};

}  // namespace HOSC

#endif  // HOSC_OSCATTRIB_H
