// The static description of a component type, implemented by the component library.
#ifndef KESTREL_ICOMPONENTINFO_H
#define KESTREL_ICOMPONENTINFO_H

#include "hlib_defs.h"
#include "kestrel_ComponentTypes.h"

namespace KESTREL {

// Queries that depend on an instance take its uniqID, numX and numY first. Text results go into the
// caller's buffer, always terminated within bufferSize. Operation order is the layout both sides
// rely on; the function interfaces repeat the same 25 queries after IUnknown's three.
class IComponentInfo {
public:
    virtual ~IComponentInfo() = default;

    virtual uint32 getRequiredSystemVersion() const = 0;
    virtual const char* getComponentName() const = 0;
    virtual uint32 getComponentMajorVersion() const = 0;
    virtual uint32 getComponentMinorVersion() const = 0;
    virtual uint32 getComponentRevision() const = 0;
    virtual uint32 getMinX() const = 0;
    virtual uint32 getMinY() const = 0;
    virtual uint32 getMaxX() const = 0;
    virtual uint32 getMaxY() const = 0;
    virtual bool isNumXYValid(uint32 numX, uint32 numY) const = 0;
    virtual uint32 getCoefArrayInfoTable(CoefArrayInfo const*& table, uint32& count) const = 0;
    virtual uint32 getMeterArrayInfoTable(MeterArrayInfo const*& table, uint32& count) const = 0;
    virtual uint32 calcNumInPort(uint32 uniqID, uint32 numX, uint32 numY) const = 0;
    virtual uint32 calcNumOutPort(uint32 uniqID, uint32 numX, uint32 numY) const = 0;
    virtual uint32 calcNumInPortForAudioProcess(uint32 uniqID, uint32 numX, uint32 numY) const = 0;
    virtual uint32 calcNumOutPortForAudioProcess(uint32 uniqID, uint32 numX, uint32 numY) const = 0;
    virtual uint32 getInPortInfoTable(uint32 uniqID, uint32 numX, uint32 numY, AudioPortInfo const*& table,
                                      uint32& count) const = 0;
    virtual uint32 getOutPortInfoTable(uint32 uniqID, uint32 numX, uint32 numY, AudioPortInfo const*& table,
                                       uint32& count) const = 0;
    virtual uint32 calcFixedInPortName(uint32 uniqID, uint32 numX, uint32 numY, uint32 port, char* buffer,
                                       uint32 bufferSize) const = 0;
    virtual uint32 calcFixedOutPortName(uint32 uniqID, uint32 numX, uint32 numY, uint32 port, char* buffer,
                                        uint32 bufferSize) const = 0;
    virtual uint32 calcInPortIDString(uint32 uniqID, uint32 numX, uint32 numY, uint32 port, char* buffer,
                                      uint32 bufferSize) const = 0;
    virtual uint32 calcOutPortIDString(uint32 uniqID, uint32 numX, uint32 numY, uint32 port, char* buffer,
                                       uint32 bufferSize) const = 0;
    virtual uint32 calcUserInPortNameParamAddress(uint32 uniqID, uint32 numX, uint32 numY, uint32 port,
                                                  uint32& address, uint32& x, uint32& y) const = 0;
    virtual uint32 calcUserOutPortNameParamAddress(uint32 uniqID, uint32 numX, uint32 numY, uint32 port,
                                                   uint32& address, uint32& x, uint32& y) const = 0;
    // 0 when the component has no value for the resource.
    virtual uint32 calcResourceUsage(uint32 uniqID, uint32 numX, uint32 numY, const char* dspName,
                                     uint32 fsHz, uint32 numSamplePerFrame, const char* key) const = 0;
};

} // namespace KESTREL

#endif // KESTREL_ICOMPONENTINFO_H
