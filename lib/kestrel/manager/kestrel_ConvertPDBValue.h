// Values between the parameter database (HVariant) and the component interfaces (VariantType).
#ifndef KESTREL_CONVERTPDBVALUE_H
#define KESTREL_CONVERTPDBVALUE_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "kestrel_VariantType.h"
#include "pdb_ParameterInfo.h"

namespace KESTREL {

// Texts longer than this are cut on their way into the database.
inline constexpr uint32 kPDBTextLimit = 1024;

// out's own capacity decides how much of a text or byte string arrives; its refusals are not
// reported. An invalid input gives an invalid out and 0x80000000 after a debug break.
HLIB_NODISCARD uint32 convertPDBToKESTRELValue(HVariant const& in, VariantType& out);
// u32, i32, float, text (at most kPDBTextLimit bytes) and byte strings (an empty one reads as
// invalid); any other type gives an invalid out and 0x80000000 after a debug break.
HLIB_NODISCARD uint32 convertKESTRELToPDBValue(VariantType const& in, HVariant& out);
// Bytes a VariantType needs for one element of the address: item size + 1 for text, the item size
// for byte strings, 0 for numbers.
uint32 calcKESTRELValueMemorySizeToAllocate(PDB::ParameterInfo const& info);

} // namespace KESTREL

#endif // KESTREL_CONVERTPDBVALUE_H
