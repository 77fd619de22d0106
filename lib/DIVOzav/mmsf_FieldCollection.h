// The abstract table of a device model's application fields, and the storage flush hook.
#ifndef MMSF_FIELDCOLLECTION_H
#define MMSF_FIELDCOLLECTION_H

#include "hlib_defs.h"

namespace MMS {
class IField;
}

namespace DIVOZAV {

struct T_FIELD_INFO {
    uint32 id;
    const char* name;
    const char* shortName;
    uint32 valueA;
    uint32 valueB;
};

class FieldCollection {
public:
    virtual ~FieldCollection() = default;
    [[nodiscard]] virtual MMS::IField* field(unsigned int id) const = 0;
    [[nodiscard]] virtual const T_FIELD_INFO& fieldInfo(unsigned int id) const = 0;
    [[nodiscard]] virtual unsigned int fieldNum() const = 0;
    virtual uint32 releaseAll() = 0;

    // The row for an id beyond the table: id 0xFFFFFFFF, no names.
    static const T_FIELD_INFO m_NullInfo;
};

// Called by the file lists after each change they make on disk; nothing to flush here. 0.
uint32 flushStorage();

} // namespace DIVOZAV

#endif // MMSF_FIELDCOLLECTION_H
