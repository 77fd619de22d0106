#include "kestrel_ComponentTypes.h"

namespace KESTREL {

LogicPortInfo_V1::LogicPortInfo_V1(unsigned int nameCapacity, unsigned int kindNameCapacity)
    : name(nameCapacity), dataType(0), kindName(kindNameCapacity), min(0), max(0), resolution(1) {
    // A capacity of 0 leaves the text without a buffer, reported by setString.
    (void)name.setString("");
    (void)kindName.setString("");
}

} // namespace KESTREL
