#include "common_BasaltEventExecutor.h"

#include "hlib_md5.h"
#include "pdb_ParameterDBCollection.h"

#include <cstring>

namespace BASALT {

std::string BasaltEventExecutor::convertToBinary(const HVariant& value) {
    switch (value.getType()) {
        case HVariant::SINT: {
            const int32 v = value.toInt32();
            return std::string(reinterpret_cast<const char*>(&v), sizeof v);
        }
        case HVariant::UINT: {
            const uint32 v = value.toUInt32();
            return std::string(reinterpret_cast<const char*>(&v), sizeof v);
        }
        case HVariant::FLT: {
            const float v = value.toFloat();
            return std::string(reinterpret_cast<const char*>(&v), sizeof v);
        }
        case HVariant::STR:
            return std::string(value.toString(), value.getStringLength());
        case HVariant::BIN:
            return std::string(reinterpret_cast<const char*>(value.toBinary()), value.getBinaryLength());
        default:
            return std::string();
    }
}

HVariant BasaltEventExecutor::scrambledHash(const HVariant& value) {
    std::string data = convertToBinary(value);
    const uint32 profile = PDB::gPDBCollection._instanceId("Profile");
    if (profile < PDB::gPDBCollection.size()) {
        PDB::IParameterDB& db = PDB::gPDBCollection[profile];
        const PDB::AddressId key = db.getAddressId(PDB::UniqId(0), "Specification/SessionKey");
        HVariant sessionKey;
        if (HLIB_SUCCEEDED(db.getVariant(sessionKey, key, 0, 0, nullptr, 0)) && sessionKey.isValid())
            data += convertToBinary(sessionKey);
    }
    T_MD5_CTX context;
    hlib_MD5Init(&context);
    hlib_MD5Update(&context, reinterpret_cast<const uint8*>(data.data()), static_cast<uint32>(data.size()));
    uint8 digest[16];
    hlib_MD5Final(digest, &context);
    return HVariant(static_cast<const unsigned char*>(digest), 16u);
}

}  // namespace BASALT
