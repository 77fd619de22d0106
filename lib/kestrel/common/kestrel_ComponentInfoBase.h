// Port names, port IDs and user-name addresses of a component type, expanded from its port tables.
#ifndef KESTREL_COMPONENTINFOBASE_H
#define KESTREL_COMPONENTINFOBASE_H

#include "hlib_defs.h"
#include "kestrel_IComponentInfo.h"

#include <string>
#include <vector>

namespace KESTREL {

// A component without port tables has the port names and IDs "1", "2" and so on.
class ComponentInfoBase : public IComponentInfo {
public:
    struct ExtractedPortInfo {
        std::string name;
        std::string idString;
        uint32 userNameParamAddress;
        uint32 x;
        uint32 y;
    };

    // No tables: a null table, count 0.
    uint32 getInPortInfoTable(uint32 uniqID, uint32 numX, uint32 numY, AudioPortInfo const*& table,
                              uint32& count) const override;
    uint32 getOutPortInfoTable(uint32 uniqID, uint32 numX, uint32 numY, AudioPortInfo const*& table,
                               uint32& count) const override;
    uint32 calcFixedInPortName(uint32 uniqID, uint32 numX, uint32 numY, uint32 port, char* buffer,
                               uint32 bufferSize) const override;
    uint32 calcFixedOutPortName(uint32 uniqID, uint32 numX, uint32 numY, uint32 port, char* buffer,
                                uint32 bufferSize) const override;
    uint32 calcInPortIDString(uint32 uniqID, uint32 numX, uint32 numY, uint32 port, char* buffer,
                              uint32 bufferSize) const override;
    uint32 calcOutPortIDString(uint32 uniqID, uint32 numX, uint32 numY, uint32 port, char* buffer,
                               uint32 bufferSize) const override;
    uint32 calcUserInPortNameParamAddress(uint32 uniqID, uint32 numX, uint32 numY, uint32 port,
                                          uint32& address, uint32& x, uint32& y) const override;
    uint32 calcUserOutPortNameParamAddress(uint32 uniqID, uint32 numX, uint32 numY, uint32 port,
                                           uint32& address, uint32& x, uint32& y) const override;

    // Every port of a table, in port order; empty when a continuation row breaks the rules.
    std::vector<ExtractedPortInfo> extractPortInfoTable(uint32 uniqID, uint32 numX, uint32 numY,
                                                        AudioPortInfo const* table, uint32 count) const;

private:
    bool findPort(uint32 numX, uint32 numY, AudioPortInfo const* table, uint32 count, uint32 port,
                  ExtractedPortInfo& out) const;
    uint32 portText(bool input, bool id, uint32 uniqID, uint32 numX, uint32 numY, uint32 port, char* buffer,
                    uint32 bufferSize) const;
    uint32 userAddress(bool input, uint32 uniqID, uint32 numX, uint32 numY, uint32 port, uint32& address,
                       uint32& x, uint32& y) const;
};

} // namespace KESTREL

#endif // KESTREL_COMPONENTINFOBASE_H
