// A stand-in for the device's internal DSP components, for tests and benchmarks: one type whose
// addresses are every target address of the link table, wide-range SINT32 except the four
// unsigned ones, 32 x 16 elements.
#ifndef VELUM_INTERNALTYPE_H
#define VELUM_INTERNALTYPE_H

#include "hlib_defs.h"
#include "pdb_ComponentInfo.h"

#include <string>

namespace velum_test {

constexpr uint32 kInternalX = 32;
constexpr uint32 kInternalY = 16;

inline char const* const kInternalAddresses[] = {
    "Patch",
    "Level",
    "On",
    "Frequency",
    "FilterType",
    "2DMode",
    "InputLayer",
    "Decay",
    "RollOff",
    "OutputPositionX",
    "SpeakerPositionX",
    "OutputPositionY",
    "SpeakerPositionY",
    "OutputPositionZ",
    "SpeakerPositionZ",
    "OutputLayer1",
    "SpeakerLayer1",
    "OutputLayer2",
    "SpeakerLayer2",
    "InputPositionX",
    "InputPositionY",
    "InputPositionZ",
    "SizeH",
    "SizeV",
    "VariFrequency",
    "Waveform",
    "HPF/Frequency",
    "HPF/On",
    "LPF/Frequency",
    "LPF/On",
    "Width",
    "Interval",
    "Type",
    "Gain",
    "Q",
    "Bypass",
    "DelayTime",
    "RoomID",
    "IRSelect",
    "RoomCenterPositionX",
    "RoomCenterPositionY",
    "RoomCenterPositionZ",
    "RoomSize",
    "RampTime",
    "ReverbRatio",
    "GainShape",
    "DelayShape",
    "LayerID",
    "GainWeightLR",
    "GainWeightRF",
    "GainWeightBT",
    "DelayWeightLR",
    "DelayWeightRF",
    "DelayWeightBT",
};

// "VelumInternal" v1 with every address defaulting to def; false when a step failed.
inline bool makeInternalType(PDB::ComponentInfo& t, int32 def) {
    bool ok = t.initialize("VelumInternal", 1, 1, 1, kInternalX, kInternalY, nullptr, nullptr, nullptr) == 0;
    PDB::ParamAttr const attr(PDB::ParamAttr::RECALLABLE, 0);
    uint32 const all = 0x10000001u; // the component's own size on both axes
    for (char const* a : kInternalAddresses) {
        std::string const name = a;
        if (name == "Type" || name == "RoomID" || name == "IRSelect" || name == "LayerID") {
            ok = ok &&
                 t.addAddressUINT32(a, all, all, nullptr, nullptr, 0, 0xFFFFFFFFu, static_cast<uint32>(def),
                                    static_cast<uint32>(def), 1, 1, attr, nullptr, nullptr, nullptr) == 0;
        } else {
            ok = ok && t.addAddressSINT32(a, all, all, nullptr, nullptr, -2147483647, 2147483647, def, def, 1,
                                          1, attr, nullptr, nullptr, nullptr) == 0;
        }
    }
    return ok;
}

} // namespace velum_test

#endif // VELUM_INTERNALTYPE_H
