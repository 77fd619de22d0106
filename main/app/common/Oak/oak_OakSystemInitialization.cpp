/*
 * Checks a requested size name against those the component offers and stores it as three counts,
 * either at once or after DeviceControl has been asked to initialise. willInitialization has to
 * come first, as it keeps the objects to refresh; initialization then parses name and flag, and
 * didInitialization writes the counts and works off the kept pointers. The members carry the size
 * across the wait between the post and its answer, and isFinished judges by the pointers alone.
 */
#include "oak_OakSystemInitialization.h"

#include "hlib_HVariant.h"
#include "hlib_strntol.h"
#include "oak_OakPDB.h"
#include "oak_OakValueHelpers.h"
#include "oak_OakXwPresetPEQ.h"
#include "oak_OakXwSceneRecallSafe.h"
#include "oak_PDBLink.h"
#include "tms_AbstractMessage.h"
#include "tms_AbstractThread.h"
#include "tms_ThreadRepository.h"

#include <cstring>
#include <string>
#include <vector>

namespace OAK {

namespace {

constexpr uint32 kFail = 0x80000000u;
constexpr char kFlagYes[] = "withInitialization=Yes";
constexpr char kFlagNo[] = "withInitialization=No";

// The leading decimal number of a field; 0 when it has none.
uint32 leadingNumber(std::string const& field) {
    // Preset to 0 because the result code of the parse is ignored.
    uint32 n = 0;
    (void)hlib_strntoul(&n, field.c_str(), nullptr, 10, 0xFFFFFFFFu);
    return n;
}

}  // namespace

// Compares name with each element in turn, exactly and with case. An element that cannot be read
// or has no text form is passed over, so it does not hide a later match.
uint32 isValidComponentName(uint32 componentId, char const* name) {
    if (name == nullptr) {
        return kFail;
    }
    PDB::IParameterDB& db = getOakPDB();
    PDB::AddressId const id = db.getAddressId(PDB::UniqId(componentId), "Initialization/AvailableComponentName");
    // A negative index in either part means the address was not resolved; the search ends before
    // its size is asked for.
    if (static_cast<int32>(id.componentIndex()) < 0 || static_cast<int32>(id.addressIndex()) < 0) {
        return kFail;
    }
    uint32 const count = db.paramInfo(id).xSize();
    for (uint32 x = 0; x < count; ++x) {
        HVariant v;
        if (HLIB_FAILED(db.getVariant(v, id, x, 0, nullptr, 0))) {
            continue;
        }
        bool ok = false;
        char const* text = v.toString(&ok);
        if (ok && text != nullptr && std::strcmp(text, name) == 0) {
            return 0;
        }
    }
    return kFail;
}

// The list check comes before the split, so a well-formed size the component does not offer is
// refused too. An offered "64/32/8" gives x = 64, y = 32 and z = 8.
uint32 getChNum(uint32 componentId, char const* name, uint32& x, uint32& y, uint32& z) {
    if (name == nullptr) {
        return kFail;
    }
    uint32 const r = isValidComponentName(componentId, name);
    if (HLIB_FAILED(r)) {
        return r;
    }
    std::vector<std::string> const fields = split(name, '/');
    if (fields.size() != 3) {
        return kFail;
    }
    x = leadingNumber(fields[0]);
    y = leadingNumber(fields[1]);
    z = leadingNumber(fields[2]);
    return 0;
}

uint32 isNeedInitialization(char const* flag, bool& need) {
    if (flag == nullptr) {
        return kFail;
    }
    if (std::strcmp(flag, kFlagNo) == 0) {
        need = false;
        return 0;
    }
    if (std::strcmp(flag, kFlagYes) == 0) {
        need = true;
        return 0;
    }
    return kFail;
}

// All three pointers are checked before the first is stored, so a refused call leaves an earlier
// set intact.
uint32 SystemInitialization::willInitialization(PDBLink* link, SceneListMap* sceneLists, PresetPEQ* presetPEQ) {
    if (link == nullptr || sceneLists == nullptr || presetPEQ == nullptr) {
        return kFail;
    }
    pendingLink = link;
    pendingSceneLists = sceneLists;
    pendingPresetPEQ = presetPEQ;
    return 0;
}

uint32 SystemInitialization::initialization(uint32 c, char const* name, char const* flag) {
    if (name == nullptr || flag == nullptr) {
        return kFail;
    }
    componentId = c;
    // The counts go straight into the members, since didInitialization takes them from there,
    // possibly long after this call has returned.
    uint32 const r = getChNum(c, name, obaNum, speakerNum, subwooferNum);
    if (HLIB_FAILED(r)) {
        return r;
    }
    bool need = false;
    if (HLIB_FAILED(isNeedInitialization(flag, need))) {
        return kFail;
    }
    // Without device initialisation there is no answer to wait for, so the finish runs inside this
    // call.
    if (!need) {
        (void)didInitialization();
        return 0;
    }
    TMS::AbstractMessage m;
    (void)m.initialize("DeviceControl", TMS::MESSAGE_USER, 0);
    (void)m.addData("CommandName", "Initialize");
    (void)m.addData("Reason", "InitAll");
    (void)m.addData("InputPIN", "");
    // A post that cannot arrive brings no answer: the caller must hear of it now, not wait for
    // ever. The stand-in for a missing thread accepts every post, so it counts as refused here.
    // The thread system's codes overlap the editor's result codes (a busy queue would read as
    // "reason=NoNTVComponents"), so every refusal is the general failure.
    TMS::AbstractThread& deviceControl = TMS::getThreadByName("DeviceControl");
    if (deviceControl.isNull() || HLIB_FAILED(deviceControl.sendMessageWithWaiting(m))) {
        return kFail;
    }
    // Success here means only that the request was posted; the size parameters are still the old
    // ones until didInitialization runs.
    return 0;
}

// Writes the counts before any refresh, so a refresh that reads them sees the new size. Each
// pointer is cleared once its work is done, and a repeated call does not refresh that object
// again.
uint32 SystemInitialization::didInitialization() {
    (void)pdb_setParam(componentId, "TargetDevice/Specs/OBANum", 0, 0, HVariant(obaNum), kInternalFactor);
    (void)pdb_setParam(componentId, "TargetDevice/Specs/SpeakerNum", 0, 0, HVariant(speakerNum), kInternalFactor);
    (void)pdb_setParam(componentId, "TargetDevice/Specs/SubwooferNum", 0, 0, HVariant(subwooferNum),
                       kInternalFactor);
    if (pendingLink != nullptr) {
        (void)pendingLink->update(Refresh, false);
        pendingLink = nullptr;
    }
    if (pendingSceneLists != nullptr) {
        auto const it = pendingSceneLists->find(componentId);
        if (it != pendingSceneLists->end()) {
            if (it->second != nullptr) {
                (void)it->second->refresh();
            }
            pendingSceneLists = nullptr;
        }
    }
    if (pendingPresetPEQ != nullptr) {
        (void)pendingPresetPEQ->clear(componentId);
        pendingPresetPEQ = nullptr;
    }
    return 0;
}

// Also true for a new object on which willInitialization was never called.
bool SystemInitialization::isFinished() const {
    return pendingLink == nullptr && pendingSceneLists == nullptr && pendingPresetPEQ == nullptr;
}

}  // namespace OAK
