// The static description of the object-audio component type "Velum" 1, and its constant tables.
#ifndef KESTREL_VELUM_1_COMPONENTINFO_H
#define KESTREL_VELUM_1_COMPONENTINFO_H

#include "controlPortUtil.h"
#include "hlib_defs.h"
#include "kestrel_ComponentInfoBase.h"
#include "kestrel_ComponentTypes.h"

// Defaults of the version and configuration rows of the descriptor.
extern "C" {
extern const char* const BackendVersion[4];
extern const char* const AvailableComponentName[3];
extern const char* const AvailableComponentDisplayName[3];
}

namespace KESTREL {

extern const MeterArrayInfo g_MeterArrayInfoTable[4];

namespace Velum_1 {

// Compiled in for the coefficient path that this component does not have; never handed out.
extern const CoefArrayInfo g_CoefArrayInfoTable[1];

// The label tables of the name modes are with the control-port helpers (controlPortUtil.h).

class ComponentInfo : public ComponentInfoBase {
public:
    ~ComponentInfo() override = default;

    uint32 getRequiredSystemVersion() const override { return 1; }
    const char* getComponentName() const override { return "Velum"; }
    uint32 getComponentMajorVersion() const override { return 1; }
    uint32 getComponentMinorVersion() const override { return 0; }
    uint32 getComponentRevision() const override { return 0; }
    uint32 getMinX() const override { return 1; }
    uint32 getMinY() const override { return 1; }
    uint32 getMaxX() const override { return 128; }
    // The descriptor limits the database to 64; sizes are validated against 128.
    uint32 getMaxY() const override { return 128; }
    bool isNumXYValid(uint32 numX, uint32 numY) const override;
    uint32 getCoefArrayInfoTable(CoefArrayInfo const*& table, uint32& count) const override;
    uint32 getMeterArrayInfoTable(MeterArrayInfo const*& table, uint32& count) const override;
    uint32 calcNumInPort(uint32, uint32 numX, uint32) const override { return numX; }
    uint32 calcNumOutPort(uint32, uint32, uint32 numY) const override { return numY; }
    uint32 calcNumInPortForAudioProcess(uint32 uniqID, uint32 numX, uint32 numY) const override {
        return calcNumInPort(uniqID, numX, numY);
    }
    uint32 calcNumOutPortForAudioProcess(uint32 uniqID, uint32 numX, uint32 numY) const override {
        return calcNumOutPort(uniqID, numX, numY);
    }
    uint32 calcResourceUsage(uint32 uniqID, uint32 numX, uint32 numY, const char* dspName, uint32 fsHz,
                             uint32 numSamplePerFrame, const char* key) const override;
};

} // namespace Velum_1
} // namespace KESTREL

#endif // KESTREL_VELUM_1_COMPONENTINFO_H
