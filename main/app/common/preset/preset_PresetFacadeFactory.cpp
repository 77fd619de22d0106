/*
 * Makes a preset facade for one component and takes it back. create accepts the type, derives the
 * preset directory from component id and type, gathers the listed parameter arrays into a
 * PresetConfigData and passes both to PresetFacade::initialize. The caller owns the result and
 * returns it through destroy. Nothing is kept between calls, so two calls with the same arguments
 * give two separate facades.
 */
#include "preset_PresetFacadeFactory.h"

#include "hlib_snprintf.h"
#include "pdb_ParameterDBCollection.h"
#include "preset_PresetConfigData.h"
#include "preset_PresetFacade.h"

#include <new>

namespace KRV {

namespace {

constexpr uint32 kComponentDB = 10;

} // namespace

// create adds the entries in this order, so an entry's position is also its index in the contents
// list. Change kSceneContentsNum together with the table: one entry too many does not compile, one
// too few leaves a null pointer at the end.
char const* const PresetFacadeFactory::kSceneContents[kSceneContentsNum] = {
    "OBA/Label/Name",
    "OBA/Label/Color",
    "OBA/Label/Icon",
    "OBA/Label/Type",
    "OBA/Object/Fader/Level",
    "OBA/Object/Fader/On",
    "OBA/Object/Visible",
    "OBA/Object/AuxSend/On",
    "OBA/Object/AuxSend/Level",
    "OBA/Object/RevSend/On",
    "OBA/Object/RevSend/Level",
    "OBA/Object/XYmode",
    "OBA/Object/Zone",
    "OBA/MainFader/Level",
    "OBA/Object/PhysicalPosition@xyz@x",
    "OBA/Object/PhysicalPosition@xyz@y",
    "OBA/Object/PhysicalPosition@xyz@z",
    "OBA/Object/LogicalPosition@xyz@x",
    "OBA/Object/LogicalPosition@xyz@y",
    "OBA/Object/LogicalPosition@xyz@z",
    "OBA/Object/SizeH",
    "OBA/Object/SizeV",
    "OBA/Object/SubSend/Level",
    "OBA/Object/SubSend/On",
    "3DRev/Pattern",
    "3DRev/Center@xyz@x",
    "3DRev/Center@xyz@y",
    "3DRev/Center@xyz@z",
    "3DRev/RoomSize",
    "3DRev/PreDelay",
    "3DRev/FadeInTime",
    "3DRev/FadeInTimeAuto",
    "3DRev/Decay",
    "3DRev/ERGain",
    "3DRev/RevGain",
    "3DRev/GainWeight",
    "3DRev/DelayWeight",
    "3DRev/GainShape",
    "3DRev/DelayShape",
    "3DRev/Zone",
    "3DRev/MainFader/Level",
    "3DRev/MainFader/On",
    "3DRev/PEQ/Select",
    "3DRev/PEQ1/On",
    "3DRev/PEQ1/ATT",
    "3DRev/PEQ1/Type",
    "3DRev/PEQ1/Freq",
    "3DRev/PEQ1/Gain",
    "3DRev/PEQ1/Q",
    "3DRev/PEQ1/Bypass",
    "3DRev/PEQ2/On",
    "3DRev/PEQ2/ATT",
    "3DRev/PEQ2/Type",
    "3DRev/PEQ2/Freq",
    "3DRev/PEQ2/Gain",
    "3DRev/PEQ2/Q",
    "3DRev/PEQ2/Bypass",
    "3DRev/SubSend/Level",
    "3DRev/SubSend/On",
};

IPresetFacade* PresetFacadeFactory::create(uint32 componentId, std::string const& presetType) {
    if (presetType != "Scene") {
        return nullptr;
    }
    // Component 3 gives "UserData/3/Scene", relative to the working directory. Only "Scene" gets
    // this far and an id has at most ten digits, so the text needs no more than 25 characters and
    // its terminator.
    char directory[128];
    (void)hlib_snprintf(directory, sizeof directory, nullptr, "UserData/%u/%s", componentId,
                        presetType.c_str());

    PresetConfigData config;
    config.componentId = componentId;
    config.presetType = presetType;
    PDB::IParameterDB const& db = PDB::gPDBCollection[kComponentDB];
    for (char const* address : kSceneContents) {
        // A component the database lacks still gets its listed addresses.
        (void)config.contents.addParameterArray(db, PDB::UniqId(componentId), address);
    }
    config.capacity = kSceneCapacity;

    PresetFacade* facade = new (std::nothrow) PresetFacade;
    if (facade == nullptr) {
        return nullptr;
    }
    // The caller sees only null on failure, so a facade that could not be set up has to be freed
    // here.
    if (HLIB_FAILED(facade->initialize(directory, config))) {
        delete facade;
        return nullptr;
    }
    return facade;
}

uint32 PresetFacadeFactory::destroy(IPresetFacade* facade) {
    // The null facade is one shared object that lives until the process ends; deleting it would
    // break its other users.
    if (facade != nullptr && !facade->isNull()) {
        delete facade;
    }
    return 0;
}

} // namespace KRV
