/*
 * Copies a value from one variant type to the other by switching on the type of the source, and
 * tells how much buffer a parameter's value needs. The results of the setters are dropped, so
 * HLIB_OK means that the type was known, not that the whole value arrived.
 */
#include "kestrel_ConvertPDBValue.h"

#include "hlib_cfg.h"
#include "pdb_Defs.h"

namespace KESTREL {

namespace {

constexpr const char* kSrc = "lib/kestrel/manager/kestrel_ConvertPDBValue";

} // namespace

uint32 convertPDBToKESTRELValue(HVariant const& in, VariantType& out) {
    switch (in.getType()) {
    case HVariant::SINT:
        (void)out.setInt32(in.toInt32());
        return HLIB_OK;
    case HVariant::UINT:
        (void)out.setUInt32(in.toUInt32());
        return HLIB_OK;
    case HVariant::STR:
        (void)out.setString(in.toString());
        return HLIB_OK;
    case HVariant::FLT:
        (void)out.setFloat(in.toFloat());
        return HLIB_OK;
    // Bytes go with their length, since they may contain zeros.
    case HVariant::BIN:
        (void)out.setBinary(in.toBinary(), in.getBinaryLength());
        return HLIB_OK;
    default:
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        (void)out.invalid();
        return HLIB_E_FAIL;
    }
}

uint32 convertKESTRELToPDBValue(VariantType const& in, HVariant& out) {
    switch (in.type()) {
    case VariantType::UInt32:
        (void)out.setUInt32(in.toUInt32());
        return HLIB_OK;
    case VariantType::Int32:
        (void)out.setInt32(in.toInt32());
        return HLIB_OK;
    case VariantType::Float:
        (void)out.setFloat(in.toFloat());
        return HLIB_OK;
    case VariantType::String:
        (void)out.setString(in.toString(), kPDBTextLimit);
        return HLIB_OK;
    case VariantType::Binary:
        (void)out.setBinary(in.toBinary(), in.getBinaryLength());
        return HLIB_OK;
    // Besides reporting the type, this branch empties out, so a caller that reuses the variable
    // does not read its previous value.
    default:
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        (void)out.clear();
        return HLIB_E_FAIL;
    }
}

uint32 calcKESTRELValueMemorySizeToAllocate(PDB::ParameterInfo const& info) {
    switch (info.type()) {
    case PDB::PDB_TYPE_STRING:
        // Text needs one byte more for its terminator: an item size of 16 gives 17, while a byte
        // string of that size gives 16.
        return info.itemSize() + 1;
    case PDB::PDB_TYPE_BINARY:
        return info.itemSize();
    default:
        return 0;
    }
}

} // namespace KESTREL
