/*
 * Supplies the short default-value queries: a zeroed channel vector goes to the pure virtual
 * overload that does the lookup.
 */
#include "mms_IField.h"

#include "mms_CommonFunction.h"

namespace MMS {

uint32 IField::getPrmDefFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) {
    uint32 const channels[kMaxAddressLevels] = {};
    return getPrmDefFast(out, root, fast, channels, depth);
}

uint32 IField::getPrmDef(HVariant* out, char const* root, char const* address, uint32 length) {
    uint32 const channels[kMaxAddressLevels] = {};
    // The level count is unknown until the address is parsed, so the full vector goes along.
    return getPrmDef(out, root, address, length, channels, kMaxAddressLevels);
}

} // namespace MMS
