// The device's alert table: identifiers, numbers, levels, texts and codes of every alert.
#ifndef COMMON_BASALTWARNINGMESSAGE_H
#define COMMON_BASALTWARNINGMESSAGE_H

#include "hlib_defs.h"

namespace BASALT {

// One alert; rows have a fixed width so that the table can be handed out as it is.
struct WarningMessageItem {
    const char* id;          // "ALRT_NO_" + group + name
    uint32 number;           // unique
    uint32 kind;
    uint32 reserved1;
    uint32 level;            // 8, 5, 3 or 0 (every information alert)
    uint32 flag1;
    uint32 interval;         // ms
    uint32 flag2;
    uint8 reserved2[12];
    const char* longText;    // may hold the placeholders "%1" and "%2"
    const char* shortText;   // without placeholders
    uint32 flag3;
    uint32 code;             // alerts of the three network ports share one code
    uint32 subIndex;         // tells apart the alerts of one code
    uint32 reserved3;
};

constexpr uint32 kWarningMessageNum = 76;
extern const WarningMessageItem gTable[kWarningMessageNum];

// The first row; rows receives the row count.
const WarningMessageItem* getWarningMessageTable(unsigned int& rows);

}  // namespace BASALT

#endif  // COMMON_BASALTWARNINGMESSAGE_H
