/*
 * Decides whether an administrative operation may run by weighing the lock level and PIN kept in
 * the "DLocalSetup" database. isEnableSecurity judges the level, pincodeCheck adds the PIN
 * comparison, and reading or replacing the security settings goes through pincodeCheck first. A
 * missing or unknown level counts as full protection. A separate table names the parameters whose
 * values are secret.
 */
#include "common_KRVAdminPin.h"

#include "hlib_string.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"

#include <cstring>

namespace KRV {

namespace {

constexpr uint32 E_FAIL = 0x80000000u;
// Longer than the longest level name (17 characters), so the comparison reaches the terminator and
// a longer text with the same beginning does not match.
constexpr uint32 kLevelLength = 24;
constexpr unsigned char kSetSource = 255;
constexpr const char* kLocalSetup = "DLocalSetup";
constexpr const char* kAdminPin = "AdminPin";
constexpr const char* kLockLevel = "AdminLockLevel";
constexpr const char* kUnlocked = "Unlocked";
constexpr const char* kPartial = "PartialProtection";
constexpr const char* kFull = "FullProtection";

PDB::IParameterDB& localSetup() {
    return PDB::gPDBCollection[PDB::gPDBCollection._instanceId(kLocalSetup)];
}

// Takes its own read lock only: a reader never waits on more than the database's lock.
HVariant readLocal(const char* address) {
    PDB::IParameterDB& db = localSetup();
    HVariant value;
    (void)db.getVariant(value, db.getAddressId(PDB::UniqId(0), address), 0, 0, nullptr, 0);
    return value;
}

bool textIs(const HVariant& value, const char* text) {
    // Asks for text only from string variants, so a number or an invalid value matches no name.
    const char* s = value.getType() == HVariant::STR ? value.toString() : nullptr;
    return s != nullptr && hlib_strncmp(s, text, kLevelLength) == 0;
}

bool isLevelName(const HVariant& value) {
    return textIs(value, kUnlocked) || textIs(value, kPartial) || textIs(value, kFull);
}

} // namespace

bool KRVAdminPin::isEnableSecurity(const HVariant& operation) {
    const HVariant level = readLocal(kLockLevel);
    if (level.getType() != HVariant::STR)
        return true;
    if (textIs(level, kUnlocked))
        return false;
    if (!textIs(level, kPartial))
        return true;
    // Only under "PartialProtection" does the operation matter: "Synchro" and "Initialize" pass
    // without a PIN, other names and non-text values need it.
    if (operation.getType() != HVariant::STR)
        return true;
    return !(textIs(operation, "Synchro") || textIs(operation, "Initialize"));
}

bool KRVAdminPin::pincodeCheck(const HVariant& pin, const HVariant& operation) {
    if (!isEnableSecurity(operation))
        return true;
    const HVariant stored = readLocal(kAdminPin);
    // An unreadable PIN must not equal an absent one: a protected operation then stays closed.
    if (!stored.isValid())
        return false;
    return pin == stored;
}

uint32 KRVAdminPin::getSecurityLevel(const HVariant& pin, HVariant& level) {
    // "AdminPin" is not one of the operations that partial protection frees, so the PIN is needed
    // at every level but "Unlocked".
    if (!pincodeCheck(pin, HVariant(kAdminPin)))
        return E_FAIL;
    level = readLocal(kLockLevel);
    return 0;
}

uint32 KRVAdminPin::setNewSecurity(const HVariant& pin, const HVariant& newPin, const HVariant& newLevel) {
    // Only the three level names: any other text would be unprotected under "PartialProtection"
    // yet act as "FullProtection" once stored.
    if (!isLevelName(newLevel))
        return E_FAIL;
    // The new level's name serves as the operation, and since none of the three is exempt, the
    // stored level has to be "Unlocked" or the present PIN right.
    if (!pincodeCheck(pin, newLevel))
        return E_FAIL;

    PDB::IParameterDB& db = localSetup();
    const PDB::AddressId pinAddress = db.getAddressId(PDB::UniqId(0), kAdminPin);
    const PDB::AddressId levelAddress = db.getAddressId(PDB::UniqId(0), kLockLevel);
    // Kept for the rollback below, so they have to be read before either write.
    HVariant oldPin, oldLevel;
    (void)db.getVariant(oldPin, pinAddress, 0, 0, nullptr, 0);
    (void)db.getVariant(oldLevel, levelAddress, 0, 0, nullptr, 0);

    PDB::MutexWriteLocker lock(db);
    // The single | runs both writes whatever the first returns, and joins their codes so that a
    // failure bit from either one survives.
    const uint32 written = db.setVariant(pinAddress, 0, 0, newPin, kSetSource) |
                           db.setVariant(levelAddress, 0, 0, newLevel, kSetSource);
    if (!HLIB_FAILED(written))
        return written;
    const uint32 restored = db.setVariant(pinAddress, 0, 0, oldPin, kSetSource) |
                            db.setVariant(levelAddress, 0, 0, oldLevel, kSetSource);
    return written | restored;
}

bool KRVAdminPin::additionalPincodeCheck(uint32 componentId, const HVariant& pin) {
    PDB::IParameterDB& db = PDB::gPDBCollection[PDB::gPDBCollection._instanceId("Component")];
    HVariant stored;
    (void)db.getVariant(stored, db.getAddressId(PDB::UniqId(componentId), "Network/Security/PIN"), 0, 0,
                        nullptr, 0);
    return pin == stored;
}

bool KRVAdminPin::isSecretParameter(const char* databaseName, const char* address) {
    if (databaseName == nullptr || address == nullptr)
        return false;
    // A new parameter holding a PIN has to get a row here, since an address that is not listed
    // counts as not secret.
    static const struct {
        const char* database;
        const char* address;
    } kSecrets[] = {
        {kLocalSetup, kAdminPin},
        {"Component", "Network/Security/PIN"},
        {"ComponentFT", "Network/Security/PIN"},
    };
    for (const auto& s : kSecrets)
        if (std::strcmp(databaseName, s.database) == 0 && std::strcmp(address, s.address) == 0)
            return true;
    return false;
}

bool KRVAdminPin::isSecretParameter(const PDB::AddressId& address) {
    return isSecretParameter(address.pdbName().c_str(), address.address().c_str());
}

} // namespace KRV
