/*
 * Holds the table of components a DSP model must have at all times and adds those the running
 * model lacks. The DSP name picks one row of g_DspSystem; the adding loop expands its entries into
 * consecutive uniqIDs and asks an IEverlastingTarget whether an ID exists and whether its type is
 * registered before adding. In normal use that target wraps the real collection, while
 * isEverlastingComponent answers from the same row without touching it. The collection is the only
 * state changed, so a second run adds just what is still missing.
 */
#include "common_KRVConfigFunc.h"

#include "common_KRVCompilerFunc.h"
#include "hlib_cfg.h"
#include "kestrel_AudioComponentCollection.h"
#include "pdb_ComponentInfoRepository.h"

namespace KRVConfigFunc {

namespace {

const char kSource[] = "main/app/common/common_KRVConfigFunc";

// Columns are name, first uniqID, count, major version, numX and numY. The ID ranges must not
// overlap, since the adding loop takes an ID that exists as already done: DanteIn covers 60001 to
// 60016, LUX 61401 to 61408.
std::vector<T_EVERLASTING_COMPONENT> largeModel() {
    return {
        {"LoopbackIn", 60801, 1, 1, 1, 1},
        {"LoopbackOut", 60901, 1, 1, 1, 1},
        {"FrameDelay", 99999, 1, 1, 1, 1},
        {"Probe", 61001, 1, 1, 1, 1},
        {"DanteIn", 60001, 16, 1, 1, 1},
        {"DanteOut", 60101, 16, 1, 1, 1},
        {"USBIn", 60201, 1, 1, 1, 1},
        {"USBOut", 60301, 1, 1, 1, 1},
        {"LUX", 61401, 8, 1, 1, 1},
        {"SDCard", 61501, 1, 1, 1, 1},
        {"ParameterLinkGroup", 61701, 1, 1, 65, 256},
    };
}

// The smaller models: Dante ports, analog sizes and the flexible ports' names differ.
std::vector<T_EVERLASTING_COMPONENT> smallModel(uint32 danteCount, uint32 analogIn, uint32 analogOut,
                                                uint32 flex, const char* flexIn, const char* flexOut) {
    return {
        {"LoopbackIn", 60801, 1, 1, 1, 1},
        {"LoopbackOut", 60901, 1, 1, 1, 1},
        {"FrameDelay", 99999, 1, 1, 1, 1},
        {"Probe", 61001, 1, 1, 1, 1},
        {"DanteIn", 60001, danteCount, 1, 1, 1},
        {"DanteOut", 60101, danteCount, 1, 1, 1},
        {"USBIn", 60201, 1, 1, 1, 1},
        {"USBOut", 60301, 1, 1, 1, 1},
        {"AnalogIn", 60401, 1, 1, analogIn, 1},
        {"AnalogOut", 60501, 1, 1, analogOut, 1},
        {flexIn, 61801, 1, 1, flex, 1},
        {flexOut, 61901, 1, 1, flex, 1},
        {"SDCard", 61501, 1, 1, 1, 1},
        {"ParameterLinkGroup", 61701, 1, 1, 65, 256},
        {"ControlConductor", 62001, 2, 1, 256, 1},
    };
}

// The real collection and the types the loaded libraries registered.
class CollectionTarget : public IEverlastingTarget {
public:
    bool exists(uint32 uniqID) override {
        return KESTREL::AudioComponentCollection::singleton().hasComponent(uniqID);
    }
    bool isTypeRegistered(const char* name, uint32 majorVersion) override {
        return PDB::getComponentInfoRepository().getComponentInfo(name, majorVersion).isValid();
    }
    uint32 add(const char* name, uint32 majorVersion, uint32 uniqID, uint32 numX, uint32 numY) override {
        return KESTREL::AudioComponentCollection::singleton().addComponent(name, majorVersion, uniqID, numX,
                                                                           numY);
    }
};

} // namespace

// Built by function calls at start-up, so another source file's static initialiser must not rely
// on it being filled. dspName has to equal the reported name exactly, and row pointers stay good
// because the table is const.
const std::vector<T_DSPSYSTEM_CONFIG_SETTING> g_DspSystem = {
    {"KRVb CPU", largeModel()},
    {"KRVa CPU", largeModel()},
    {"KRVf CPU", smallModel(4, 8, 4, 4, "AnalogFlexIn", "AnalogFlexOut")},
    {"KRVe CPU", smallModel(1, 8, 4, 4, "AnalogFlexIn", "AnalogFlexOut")},
    {"KRVc CPU", smallModel(1, 1, 1, 1, "AnalogFlexibleIn", "AnalogFlexibleOut")},
};

const T_DSPSYSTEM_CONFIG_SETTING* getDSPEverlastingComponents() {
    const std::string dspName = KRVCompilerFunc::getDSPName();
    for (const T_DSPSYSTEM_CONFIG_SETTING& row : g_DspSystem)
        if (dspName == row.dspName)
            return &row;
    (void)hlib_cfg_dbgbrk(kSource, __LINE__);
    return nullptr;
}

uint32 addEverlastingComponent(IEverlastingTarget& target) {
    const T_DSPSYSTEM_CONFIG_SETTING* row = getDSPEverlastingComponents();
    if (row == nullptr)
        return 0x80000000u;
    // Counts instances, not rows: an unregistered DanteIn with 16 missing ports adds 16.
    uint32 skipped = 0;
    for (const T_EVERLASTING_COMPONENT& e : row->components) {
        // This system ships only the object-audio library: the ports, players and groups of the
        // hardware models have no type here and are left out rather than failing every start.
        const bool registered = target.isTypeRegistered(e.name, e.majorVersion);
        for (uint32 i = 0; i < e.count; ++i) {
            const uint32 uniqID = e.firstUniqId + i;
            // Tested before the type, so an existing component is neither added twice nor counted
            // as skipped.
            if (target.exists(uniqID))
                continue;
            if (!registered) {
                ++skipped;
                continue;
            }
            if (HLIB_FAILED(target.add(e.name, e.majorVersion, uniqID, e.numX, e.numY))) {
                (void)hlib_cfg_dbgbrk(kSource, __LINE__);
                // Stops at the first failed add; components added so far stay, and a later call
                // passes over them.
                return 0x80000000u;
            }
        }
    }
    if (skipped != 0) {
        hlib_cfg_devicelog_head(kSource, __LINE__);
        hlib_cfg_devicelog_msg(
            "[W] KRVConfigFunc::addEverlastingComponent - %u components skipped, no component "
            "library\n",
            skipped);
    }
    return 0;
}

uint32 addEverlastingComponent() {
    CollectionTarget target;
    return addEverlastingComponent(target);
}

bool isEverlastingComponent(uint32 uniqID) {
    const T_DSPSYSTEM_CONFIG_SETTING* row = getDSPEverlastingComponents();
    if (row == nullptr)
        return false;
    // Inclusive at both ends: SDCard with count 1 matches 61501 alone. The count test keeps count
    // - 1 from running below zero.
    for (const T_EVERLASTING_COMPONENT& e : row->components)
        if (e.count != 0 && uniqID >= e.firstUniqId && uniqID <= e.firstUniqId + e.count - 1)
            return true;
    return false;
}

// The prefix rule covers names such as ControlConductor; LUX and Velum must match whole.
// KRVDspThread uses the answer to keep such components from being sent to the player.
bool isAudioProcessingComponent(const std::string& name) {
    if (name.size() >= 7 && name.compare(0, 7, "Control") == 0)
        return false;
    return name != "LUX" && name != "Velum";
}

uint32 _everlastingComponentsCheck(const T_DSPSYSTEM_CONFIG_SETTING&) {
    return 0;
}

} // namespace KRVConfigFunc
