// Discovered units, the connected unit's components and the target device, as parameters of the
// component database; unit host names and component names parsed.
#ifndef OAK_OAKTARGETDEVICE_H
#define OAK_OAKTARGETDEVICE_H

#include "hlib_defs.h"
#include "pdb_AddressId.h"

#include <string>
#include <vector>

namespace OAK {

// The letter units write before the hexadecimal unit id in their host names.
constexpr char kUnitIdMarker = 'U';
// Element of the discovered-device arrays reserved for a unit reached by a manual address.
constexpr uint32 kManualDeviceElement = 254;
// Most units a discovered list holds (elements 0..253).
constexpr uint32 kMaxDiscoveredDevices = 254;

struct DiscoveredDevice {
    std::string modelName;
    std::string ipAddress;
    uint32 unitId = 0;
};

struct SelectedDeviceComponent {
    std::string componentName;  // name ":" version ":" X "x" Y
    std::string userLabel;
    uint32 componentId = 0;
};

struct TargetDeviceInfo {
    std::string deviceName;
    std::string componentName;
    std::string componentUserName;
    uint32 unitId = 0;
    uint32 componentId = 0;
    uint32 obaNum = 0;
    uint32 speakerNum = 0;
    uint32 subwooferNum = 0;
    std::string modelStatus;
};

// 0, or 0x80000000 for a name with no usable id (the id 0 included).
HLIB_NODISCARD uint32 convertHostNameToUnitID(uint32& unitId, std::string const& hostName);
// Exactly one of the unit models that host the object component.
HLIB_NODISCARD bool isVelumDevice(char const* productName);

// The announcing units of a hosting model, at most 254, in record order; the result is that of
// the last hosting record (0x80000000 when its host name was unusable).
HLIB_NODISCARD uint32 getDiscoveredDevices(std::vector<DiscoveredDevice>& out);
HLIB_NODISCARD uint32 setDiscoveredDeviceToPDB(uint32 element, DiscoveredDevice const& device,
                                               PDB::AddressId const& nameId, PDB::AddressId const& ipId,
                                               PDB::AddressId const& unitId);
// Elements past the list keep their values; the count and elements change under one lock.
HLIB_NODISCARD uint32 setDiscoveredDevicesToPDB(uint32 componentId, std::vector<DiscoveredDevice> const& devices);
HLIB_NODISCARD uint32 setDiscoveredDeviceByManualIPToPDB(uint32 componentId, DiscoveredDevice const& device);
// 0 for a number below the discovered count, else 0x80000000.
HLIB_NODISCARD uint32 isValidDiscoveredDeviceNo(uint32 componentId, uint32 deviceNo);

HLIB_NODISCARD uint32 getLocalVersion(uint32 componentId, uint32& version);
HLIB_NODISCARD uint32 getRemoteVersion(uint32& version);
// The connected unit's components with a name; the result is the code of the last failed read.
HLIB_NODISCARD uint32 getSelectedDeviceComponents(std::vector<SelectedDeviceComponent>& out);
// 1 local newer, -1 local older, 0 equal or unknown.
HLIB_NODISCARD int32 getCompatible(uint32 componentId);
// Editor sessions the connected unit serves.
HLIB_NODISCARD uint32 getConnectedEditorNum();
HLIB_NODISCARD bool canGoOnline();

HLIB_NODISCARD uint32 setSelectedDeviceComponentToPDB(uint32 element, SelectedDeviceComponent const& component,
                                                      PDB::AddressId const& nameId, PDB::AddressId const& userNameId,
                                                      PDB::AddressId const& idId);
HLIB_NODISCARD uint32 setSelectedDeviceComponentsToPDB(uint32 componentId,
                                                       std::vector<SelectedDeviceComponent> const& components,
                                                       int32 compatible, std::string const& deviceUserName,
                                                       uint32 editorNum);
HLIB_NODISCARD uint32 updateSelectedDevice(uint32 componentId, int32 compatible, std::string const& deviceUserName,
                                           uint32 editorNum);
// Name and user label of the connected unit's component with this id.
HLIB_NODISCARD uint32 getComponenInfo(uint32 componentId, std::string& componentName, std::string& userLabel);

HLIB_NODISCARD uint32 setModelStatus(uint32 componentId, std::string const& status);
HLIB_NODISCARD uint32 setTargetDeviceParameter(uint32 componentId, TargetDeviceInfo const& info);

// name ":" version ":" X "x" Y; Z = Y / 4. 0x80000000 for another shape or a number outside the
// signed 32-bit range (outputs then not all set).
HLIB_NODISCARD uint32 toChNums(std::string const& componentName, uint32& version, uint32& x, uint32& y,
                               uint32& z);
// X and Y of a component name; X is kept when Y is bad.
HLIB_NODISCARD uint32 getChNum(std::string const& componentName, uint32& x, uint32& y);

} // namespace OAK

#endif // OAK_OAKTARGETDEVICE_H
