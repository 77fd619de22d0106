// The administrator PIN and lock level that guard the device's administrative operations, and
// the one rule naming the parameters whose values no readout may show.
#ifndef COMMON_KRVADMINPIN_H
#define COMMON_KRVADMINPIN_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_AddressId.h"

namespace KRV {

class KRVAdminPin {
public:
    // What text readouts print in place of a secret value, whatever its length.
    static constexpr const char* kMaskedValue = "********";

    // Whether the PIN is needed for the operation under the stored lock level.
    [[nodiscard]] static bool isEnableSecurity(const HVariant& operation);
    // True when the operation is allowed with this PIN (a digest, compared with the stored one).
    [[nodiscard]] static bool pincodeCheck(const HVariant& pin, const HVariant& operation);
    // 0 and the stored lock level when the PIN is accepted for "AdminPin"; else 0x80000000 and
    // level untouched.
    [[nodiscard]] static uint32 getSecurityLevel(const HVariant& pin, HVariant& level);
    // Stores a new PIN and lock level; both change or neither does. 0x80000000 for a refused PIN
    // or a level other than "Unlocked", "PartialProtection" and "FullProtection"; a failed write
    // answers its code OR-ed with the rollback's.
    [[nodiscard]] static uint32 setNewSecurity(const HVariant& pin, const HVariant& newPin,
                                               const HVariant& newLevel);
    // True when the PIN equals the component's own "Network/Security/PIN".
    [[nodiscard]] static bool additionalPincodeCheck(uint32 componentId, const HVariant& pin);

    // True for exactly the parameters that hold a PIN or its digest; names compare exactly.
    [[nodiscard]] static bool isSecretParameter(const char* databaseName, const char* address);
    [[nodiscard]] static bool isSecretParameter(const PDB::AddressId& address);
};

} // namespace KRV

#endif // COMMON_KRVADMINPIN_H
