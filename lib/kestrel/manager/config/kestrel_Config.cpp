/*
 * Keeps a component's entries in two parameter databases in step, and builds the accessors and
 * strategies that work on them. Creation comes first: an accessor looks up the component's index
 * when it is initialised. Functions that change entries go to both databases and look the index up
 * in each, whereas the status reset and the reading of port names use the "Component" database
 * alone. Nothing is cached here; the databases are fetched from the global collection on every
 * call.
 */
#include "kestrel_Config.h"

#include "hlib_cfg.h"
#include "info_BasaltProductInfo.h"
#include "kestrel_AudioConfig.h"
#include "kestrel_KRVDManagerAccessor.h"
#include "kestrel_PDBParameterStrategy.h"
#include "linkgroup_PDBParameterStrategyForLinkGroup.h"
#include "pdb_IParameterDB.h"
#include "pdb_ParameterDBCollection.h"
#include "tms_AbstractThread.h"
#include "tms_ThreadRepository.h"
#include "velum_PDBParameterStrategyForVelum.h"

#include <new>

namespace KESTREL {

namespace {

constexpr const char* kSrc = "lib/kestrel/manager/config/kestrel_Config";

// Only the top bit is set, so it survives when two results are ORed together.
constexpr uint32 kFail = 0x80000000u;
constexpr uint8 kFactor = 255;
constexpr uint32 kFrameDelayFirst = 100000;
constexpr uint32 kFrameDelayLast = 109999;
constexpr uint32 kSignalFlowChangedEvent = 18;

// Resolved anew on each call, so no reference is held from before the collection was filled.
PDB::IParameterDB& componentDB() {
    return PDB::gPDBCollection[kComponentPDBInstance];
}
PDB::IParameterDB& componentFTDB() {
    return PDB::gPDBCollection[kComponentFTPDBInstance];
}

uint32 indexOf(PDB::IParameterDB& db, uint32 uniqID) {
    return db.getComponentIndex(PDB::UniqId(uniqID));
}

// Each database writes at its own index of the component: the two may order their components
// differently.
void seedFrameDelays(uint32 uniqID) {
    // Both ends belong to the range: 100000 and 109999 are seeded, 99999 and 110000 are not.
    if (uniqID < kFrameDelayFirst || uniqID > kFrameDelayLast) {
        return;
    }
    // The result of the read is dropped. If it leaves no components in config, the loop below
    // finds nothing and no delay is written.
    AudioConfig config;
    (void)AudioConfigDB::singleton().getAudioConfig(config);
    for (AudioConfigComponent const& component : config.components) {
        if (component.uniqID != uniqID) {
            continue;
        }
        PDB::IParameterDB* const dbs[] = {&componentDB(), &componentFTDB()};
        // Looked up once per database before the writes, and paired with dbs by position:
        // indexes[1] is valid only in dbs[1].
        uint32 const indexes[] = {indexOf(*dbs[0], uniqID), indexOf(*dbs[1], uniqID)};
        // Delay i goes to address 0 at x = i, y = 0 in both databases, so the third delay of the
        // list lands at x = 2.
        for (uint32 i = 0; i < component.frameDelayParameters.size(); ++i) {
            for (uint32 d = 0; d < 2; ++d) {
                (void)dbs[d]->setUInt32(indexes[d], 0, i, 0, component.frameDelayParameters[i], kFactor);
            }
        }
        // Only the first entry with this ID counts; a later duplicate in the configuration is
        // ignored.
        return;
    }
}

} // namespace

// Both additions are tried before either result is judged, so the undo below knows exactly which
// database accepted the component. Callers see just 0 or 0x80000000, not the database's own code.
uint32 createComponentParameterDB(uint32 uniqID, char const* name, uint32 majorVersion, uint32 numX,
                                  uint32 numY, short generation) {
    if (name == nullptr) {
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        return kFail;
    }
    PDB::UniqId const id(uniqID);
    uint32 const r = componentDB().addComponent(id, name, majorVersion, numX, numY, generation);
    uint32 const rFT = componentFTDB().addComponent(id, name, majorVersion, numX, numY, generation);
    if (HLIB_FAILED(r | rFT)) {
        // One database alone must not keep it: later calls would find the two out of step.
        if (!HLIB_FAILED(r)) {
            (void)componentDB().releaseComponent(id, true);
        }
        // Each side is released only if its own addition succeeded. With r = 0 and rFT failed,
        // only the first database gives the component back; if both failed, nothing is released.
        if (!HLIB_FAILED(rFT)) {
            (void)componentFTDB().releaseComponent(id, true);
        }
        return kFail;
    }
    // Must follow the additions, since it asks each database for the component's index. Its write
    // results are dropped, so a failed seed does not make the creation fail.
    seedFrameDelays(uniqID);
    return 0;
}

uint32 resizeComponentParameterDB(uint32 uniqID, uint32 numX, uint32 numY, bool keepData) {
    PDB::UniqId const id(uniqID);
    // Use in either database blocks the resize of both; otherwise one could change size while the
    // other was refused.
    if (componentDB().isComponentUsed(id) || componentFTDB().isComponentUsed(id)) {
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        return kFail;
    }
    uint32 const r =
        componentDB().resizeComponent(indexOf(componentDB(), uniqID), numX, numY, keepData, kFactor);
    // Runs even when the first resize failed; the OR then reports a failure of either one.
    uint32 const rFT =
        componentFTDB().resizeComponent(indexOf(componentFTDB(), uniqID), numX, numY, keepData, kFactor);
    return r | rFT;
}

// Passes true to releaseComponent, as the undo in createComponentParameterDB does, while ending a
// thread's use passes false. The second release is made whatever the first returned, because a
// bitwise OR does not short-circuit.
uint32 destroyComponentParameterDB(uint32 uniqID) {
    PDB::UniqId const id(uniqID);
    uint32 const r = componentDB().releaseComponent(id, true);
    return r | componentFTDB().releaseComponent(id, true);
}

// Registers the use in both databases, which is what resizeComponentParameterDB checks. Pair each
// call with endUseComponentParameterDBByThread, or later resizes stay refused.
uint32 beginUseComponentParameterDBByThread(uint32 uniqID) {
    PDB::UniqId const id(uniqID);
    uint32 const r = componentDB().useComponent(id);
    return r | componentFTDB().useComponent(id);
}

uint32 endUseComponentParameterDBByThread(uint32 uniqID) {
    PDB::UniqId const id(uniqID);
    uint32 const r = componentDB().releaseComponent(id, false);
    return r | componentFTDB().releaseComponent(id, false);
}

uint32 clearComponentAllStatusParameters(uint32 uniqID) {
    PDB::IParameterDB& db = componentDB();
    uint32 const c = indexOf(db, uniqID);
    uint32 const n = db.addressNum(c);
    for (uint32 a = 0; a < n; ++a) {
        PDB::ParamAttr const& attr = db.paramInfo(c, a).attr();
        // Both conditions are needed: a non-volatile value must survive the reset, and a writable
        // one is a setting, not a status.
        if (!attr.isNonVolatile() && attr.isReadOnly()) {
            (void)db.setDefault(c, a, kFactor);
        }
    }
    return 0;
}

IManagerAccessor_V1* createManagerAccessor(uint32 uniqID, uint32 numX, uint32 numY,
                                           PARRAY::ArrayAccessorForServer& coefArrays,
                                           PARRAY::ArrayAccessorForServer& meterRawArrays,
                                           PARRAY::ArrayAccessorForServer& meterCurrentArrays,
                                           PARRAY::ArrayAccessorForServer& meterHoldArrays,
                                           bool forCalcCoef) {
    // The nothrow form returns null when memory runs out, so the failure reaches the caller as a
    // null pointer and not as an exception.
    KRVDManagerAccessor* accessor = new (std::nothrow) KRVDManagerAccessor();
    if (accessor == nullptr) {
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        return nullptr;
    }
    (void)accessor->initialize(uniqID, numX, numY, coefArrays, meterRawArrays, meterCurrentArrays,
                               meterHoldArrays, forCalcCoef ? componentFTDB() : componentDB());
    return accessor;
}

// Takes the pointer by reference so that it can be nulled; a second call with the same variable
// then returns 0 and does nothing. The downcast holds only for accessors made by
// createManagerAccessor.
uint32 destroyManagerAccessor(IManagerAccessor_V1*& accessor) {
    if (accessor == nullptr) {
        return 0;
    }
    (void)static_cast<KRVDManagerAccessor*>(accessor)->finalize();
    delete accessor;
    accessor = nullptr;
    return 0;
}

// Passes a changed element on to the accessor's own parameters. The outcome is dropped, so 0 comes
// back even for a null accessor or a failed update.
uint32 reflectParamChangeToManagerAccessor(IManagerAccessor_V1* accessor, uint32 addressIndex, uint32 x,
                                           uint32 y) {
    if (accessor != nullptr) {
        (void)static_cast<KRVDManagerAccessor*>(accessor)->reflectChangedParameter(addressIndex, x, y);
    }
    return 0;
}

// Writes the name to both databases, each at its own component index, and tries the second even if
// the first failed. Any failure comes back as 0x80000000, though a write that succeeded is kept.
uint32 setUserPortNameParam(uint32 uniqID, uint32 addressIndex, uint32 x, uint32 y, std::string const& name) {
    PDB::IParameterDB& db = componentDB();
    PDB::IParameterDB& dbFT = componentFTDB();
    uint32 const r = db.setString(indexOf(db, uniqID), addressIndex, x, y, name.c_str(), kFactor);
    uint32 const rFT = dbFT.setString(indexOf(dbFT, uniqID), addressIndex, x, y, name.c_str(), kFactor);
    return HLIB_FAILED(r) || HLIB_FAILED(rFT) ? kFail : 0;
}

std::string getUserPortNameParam(uint32 uniqID, uint32 addressIndex, uint32 x, uint32 y) {
    PDB::IParameterDB& db = componentDB();
    HVariant value;
    (void)db.getVariant(value, indexOf(db, uniqID), addressIndex, x, y, nullptr, 0);
    // The result of the read is not looked at; the flag set by toString decides whether there is
    // text.
    bool ok = false;
    char const* text = value.toString(&ok);
    // The text is copied into the returned string while value, which it was read from, is still
    // alive.
    return ok && text != nullptr ? std::string(text) : std::string();
}

uint32 notifySignalFlowParamChanged(uint32, uint32, uint32, uint32) {
    (void)TMS::getThreadByName("VDProtocol").sendEvent(kSignalFlowChangedEvent);
    return 0;
}

namespace {

// The generic strategy still serves a null function object: its procedures then do nothing.
PDB::ParameterStrategy* createGenericStrategy(IParamInfoFunction_V1* paramInfo) {
    // initialize runs only on a strategy that was really allocated; otherwise null goes back to
    // the caller.
    PDBParameterStrategy* const strategy = new (std::nothrow) PDBParameterStrategy();
    if (strategy != nullptr)
        (void)strategy->initialize(paramInfo);
    return strategy;
}

// The object-audio component's own strategy, which also mirrors its writes into the DSP
// components.
PDB::ParameterStrategy* createVelumStrategy(IParamInfoFunction_V1* paramInfo) {
    KRV::PDBParameterStrategyForVelum* const strategy =
        new (std::nothrow) KRV::PDBParameterStrategyForVelum();
    if (strategy != nullptr)
        (void)strategy->initialize(paramInfo);
    return strategy;
}

} // namespace

// Compares the whole key, so "velum_1" or "Velum_10" gets the generic strategy. An unknown key is
// no error.
PDB::ParameterStrategy* createPDBParameterStrategy(std::string const& key, IParamInfoFunction_V1* paramInfo) {
    uint32 const applicationType = BASALT::BasaltProductInfo::getInstance().applicationType();
    // Tested before the application type matters, so every product gets this strategy for the key.
    // It is not given paramInfo.
    if (key == "ParameterLinkGroup_1")
        return new (std::nothrow) KRV::PDBParameterStrategyForLinkGroup();
    // From APP_FADER_IQC upwards the same key falls through to the generic strategy.
    if (applicationType < BASALT::APP_FADER_IQC && key == "Velum_1")
        return createVelumStrategy(paramInfo);
    return createGenericStrategy(paramInfo);
}

uint32 destroyPDBParameterStrategy(PDB::ParameterStrategy* strategy) {
    delete strategy;
    return HLIB_OK;
}

} // namespace KESTREL
