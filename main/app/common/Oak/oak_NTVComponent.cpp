/*
 * Carries out component requests that arrive as messages: each handler first checks the tags it
 * needs, then parses the id, and only then touches the database, the stored copy or the audio
 * component collection. Backup and restore share m_presetData, so a restore writes whatever the
 * last backup put there. Adding and removing are static and keep nothing in the object; they go
 * straight to the collection singleton.
 */
#include "oak_NTVComponent.h"

#include "hlib_cfg.h"
#include "hlib_strntol.h"
#include "kestrel_AudioComponentCollection.h"
#include "pdb_ParameterDBCollection.h"
#include "pdb_PresetContentsList.h"

namespace VDevice {

namespace {

constexpr char const* kFile = "main/app/common/Oak/NTVComponent";
constexpr unsigned kLineNoCollection = 60;
constexpr uint32 kFail = 0x80000000u;
constexpr uint32 kComponentDB = 10;
constexpr uint32 kNoComponent = 0xFFFFFFFFu;
// The product name the component copy carries.
constexpr char const* kProduct = "KRVa";

bool hasText(TMS::AbstractMessage const& m, char const* key) {
    if (!m.hasTag(key)) {
        return false;
    }
    char const* text = m.data(key).toString();
    return text != nullptr && text[0] != '\0';
}

// A decimal id; a text that is no whole number is refused.
bool idOf(TMS::AbstractMessage const& m, uint32& id) {
    // Testing the first character refuses an empty text, a sign or a leading blank before parsing
    // starts. The end pointer then has to reach the terminator: "12" gives 12, while "12a" stops
    // at the "a" and is refused.
    char const* text = m.data("ComponentId").toString();
    char const* end = nullptr;
    return text != nullptr && text[0] >= '0' && text[0] <= '9' &&
           HLIB_SUCCEEDED(hlib_strntoul(&id, text, &end, 10, 0xFFFFFFFFu)) && end != text && *end == '\0';
}

// The component collection's add and remove, logged when refused.
uint32 collectionAdd(char const* name, uint32 version, uint32 id, uint32 numX, uint32 numY) {
    uint32 const r = KESTREL::AudioComponentCollection::singleton().addComponent(name, version, id, numX, numY);
    if (HLIB_FAILED(r)) {
        (void)hlib_cfg_devicelog_head(kFile, kLineNoCollection);
        (void)hlib_cfg_devicelog_msg("[W] NTVComponent::addComponent - %s %u with id %u is not added (0x%08X).\n",
                                     name, static_cast<unsigned>(version), static_cast<unsigned>(id), r);
        // The collection's own code survives only in the log line; callers see the one general
        // failure.
        return kFail;
    }
    return 0;
}

uint32 collectionRemove(uint32 id) {
    return HLIB_FAILED(KESTREL::AudioComponentCollection::singleton().removeComponent(id)) ? kFail : 0;
}

} // namespace

uint32 NTVComponent::backupComponent(TMS::AbstractMessage const& message) {
    if (!message.isValid() || !hasText(message, "ComponentId") || !hasText(message, "ComponentName")) {
        return kFail;
    }
    uint32 id = 0;
    if (!idOf(message, id)) {
        return kFail;
    }
    PDB::IParameterDB& db = PDB::gPDBCollection[kComponentDB];
    PDB::UniqId const uid(id);
    uint32 const index = db.getComponentIndex(uid);
    // Both id and type name must match before m_presetData is touched, so a refusal here leaves
    // the earlier copy as it was.
    if (index == kNoComponent || db.componentName(index) != message.data("ComponentName").toString()) {
        return kFail;
    }
    PDB::PresetContentsList contents;
    uint32 r = contents.addComponent(db, uid);
    // The codes are joined with OR, so update runs even when an earlier step failed, and a
    // returned failure may be a blend of several codes.
    r |= m_presetData.initialize(kProduct, 0, db.componentVersion(index), "Component", contents,
                                 PDB::ImportAttr(PDB::ImportAttr::NON_RECALLABLE), "");
    r |= m_presetData.update();
    return r;
}

uint32 NTVComponent::restoreComponent(TMS::AbstractMessage const& message) {
    // The name tag only has to be present here: it may be empty, and it is not compared with the
    // component's type as it is in a backup.
    if (!message.isValid() || !hasText(message, "ComponentId") || !message.hasTag("ComponentName")) {
        return kFail;
    }
    uint32 id = 0;
    if (!idOf(message, id)) {
        return kFail;
    }
    return m_presetData.recall(PDB::gPDBCollection[kComponentDB], PDB::UniqId(id), true);
}

uint32 NTVComponent::addComponent(TMS::AbstractMessage const& message) {
    if (!message.isValid() || !hasText(message, "ComponentId") || !hasText(message, "ComponentName") ||
        !message.hasTag("NumX") || !message.hasTag("NumY")) {
        return kFail;
    }
    uint32 id = 0;
    if (!idOf(message, id)) {
        return kFail;
    }
    uint32 const version = message.hasTag("Version") ? message.data("Version").toUInt32() : 1;
    return collectionAdd(message.data("ComponentName").toString(), version, id,
                         message.data("NumX").toUInt32(), message.data("NumY").toUInt32());
}

uint32 NTVComponent::removeComponent(TMS::AbstractMessage const& message) {
    uint32 id = 0;
    if (!hasText(message, "ComponentId") || !idOf(message, id)) {
        return kFail;
    }
    return collectionRemove(id);
}

} // namespace VDevice
