/*
 * Moves device data between three places: service announcements, the status database of the
 * connected unit, and the component's own parameters. Readers such as getDiscoveredDevices and
 * getSelectedDeviceComponents collect plain records, and the matching set functions write them
 * element by element under the database lock. updateSelectedDevice joins both halves for the
 * connected unit. Component names are parsed here as well, and the version found in them is what
 * getCompatible compares with the local one. No state is kept between calls apart from the
 * databases.
 */
#include "oak_OakTargetDevice.h"

#include "common_BasaltHSDPListener.h"
#include "hlib_HVariant.h"
#include "oak_OakPDB.h"
#include "oak_OakValueHelpers.h"
#include "pdb_Defs.h"
#include "pdb_IParameterDB.h"
#include "pdb_ParameterDBCollection.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace OAK {

namespace {

constexpr uint32 kFail = 0x80000000u;
constexpr uint32 kStatusDB = 1;
constexpr uint32 kMaxText = 1024;
// Serves both as the number of session elements scanned and as the limit in canGoOnline, so the
// two stay in step.
constexpr uint32 kSessionNum = 8;
constexpr char const* kServiceType = "_hpa-scp";
constexpr char const* kEditorClientType = "Velum";

constexpr char const* kDeviceName = "Discovery/DiscoveredDevices/DeviceName";
constexpr char const* kDeviceIP = "Discovery/DiscoveredDevices/IPAddress";
constexpr char const* kDeviceUnitID = "Discovery/DiscoveredDevices/UnitID";
constexpr char const* kDeviceNum = "Discovery/DiscoveredDevices/DeviceNum";
constexpr char const* kSelName = "Discovery/SelectedDevice/ComponentName";
constexpr char const* kSelUserName = "Discovery/SelectedDevice/ComponentUserName";
constexpr char const* kSelID = "Discovery/SelectedDevice/ComponentID";
constexpr char const* kSelNum = "Discovery/SelectedDevice/ComponentNum";
constexpr char const* kSelCompatible = "Discovery/SelectedDevice/IsCompatible";
constexpr char const* kSelDeviceUserName = "Discovery/SelectedDevice/DeviceUserName";
constexpr char const* kSelEditorNum = "Discovery/SelectedDevice/ConnectedEditorNum";

// Cuts text to its first 1024 bytes; the cut counts bytes, so it can fall inside a multi-byte
// character.
HVariant limitedText(std::string const& s) {
    return HVariant(s.c_str(), static_cast<unsigned int>(std::min<size_t>(s.size(), kMaxText)));
}

PDB::IParameterDB& statusPDB() { return PDB::gPDBCollection[kStatusDB]; }

PDB::AddressId componentAddress(uint32 componentId, char const* name) {
    return getOakPDB().getAddressId(PDB::UniqId(componentId), name);
}

// Writes one element through an address already resolved, which lets the loops look each name up
// once instead of once per element.
uint32 writeDirect(PDB::AddressId const& a, uint32 x, HVariant const& value) {
    return getOakPDB().setVariant(a, x, 0, value, kInternalFactor);
}

// The leading decimal integer (white space, one sign, digits): 1 read, 0 none, -1 outside int32.
int readLeadingInt(char const* text, int32& out) {
    // Blank and the range from tab to carriage return are the white space of the C locale, tested
    // here without depending on the current locale.
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) {
        ++text;
    }
    bool const negative = *text == '-';
    if (*text == '-' || *text == '+') {
        ++text;
    }
    if (*text < '0' || *text > '9') {
        return 0;
    }
    int64 v = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        v = v * 10 + (*text - '0');
        // Checked after every digit, so v stays far below the int64 limit however long the text
        // is. The bound lets 2147483648 through because it is valid with a minus sign.
        if (v > 0x80000000LL) {
            return -1;
        }
    }
    if (negative) {
        v = -v;
    }
    // Catches the one value the loop lets through without a sign: "2147483648" fails here, while
    // "-2147483648" has been negated and passes.
    if (v > 0x7FFFFFFFLL) {
        return -1;
    }
    out = static_cast<int32>(v);
    return 1;
}

// As the component-name fields read: a missing number is 0, an out-of-range one fails.
bool fieldNumber(std::string const& field, uint32& out) {
    // The start value is the result for a field without digits, because readLeadingInt leaves its
    // output alone unless it returns 1.
    int32 v = 0;
    if (readLeadingInt(field.c_str(), v) < 0) {
        return false;
    }
    out = static_cast<uint32>(v);
    return true;
}

}  // namespace

// Accepts the marker as first or second character and reads the hexadecimal digits after it:
// "U1A2B" and "xU1A2B" both give 0x1A2B, which is 6699. Reading ends at the first character that
// is not a hexadecimal digit.
uint32 convertHostNameToUnitID(uint32& unitId, std::string const& hostName) {
    if (hostName.size() < 4) {
        return kFail;
    }
    size_t at = 0;
    if (hostName[0] != kUnitIdMarker) {
        if (hostName[1] != kUnitIdMarker) {
            return kFail;
        }
        at = 1;
    }
    // The extra 1 steps over the marker, which is no hexadecimal digit and would end the
    // conversion at once with 0.
    unsigned long long const v = std::strtoull(hostName.c_str() + at + 1, nullptr, 16);
    unitId = static_cast<uint32>(v);
    // No digits after the marker also give 0, so this one test covers a missing id and a zero id.
    // unitId has been overwritten by then, even on failure.
    return unitId == 0 ? kFail : 0;
}

bool isVelumDevice(char const* productName) {
    return productName != nullptr && (std::strcmp(productName, "KRVa") == 0 || std::strcmp(productName, "KRVb") == 0);
}

// Appends to out without clearing it, so entries already there count towards the limit. Records of
// other products leave the result as it was.
uint32 getDiscoveredDevices(std::vector<DiscoveredDevice>& out) {
    std::vector<BASALT::BasaltHSDPListener::ServiceRecord> records;
    uint32 r = BASALT::BasaltHSDPListener::getInstance().getServices(records, kServiceType);
    if (HLIB_FAILED(r)) {
        return r;
    }
    for (auto const& record : records) {
        if (out.size() >= kMaxDiscoveredDevices) {
            break;
        }
        if (!isVelumDevice(record.product.c_str())) {
            continue;
        }
        uint32 unitId = 0;
        if (HLIB_FAILED(convertHostNameToUnitID(unitId, record.hostName))) {
            // The unit is left out but the search goes on; a later usable record sets the result
            // back to 0. A caller can therefore get a failure together with a partly filled list.
            r = kFail;
            continue;
        }
        out.push_back(DiscoveredDevice{record.product, record.ipAddress, unitId});
        r = 0;
    }
    return r;
}

uint32 setDiscoveredDeviceToPDB(uint32 element, DiscoveredDevice const& device, PDB::AddressId const& nameId,
                                PDB::AddressId const& ipId, PDB::AddressId const& unitId) {
    // The codes are joined by OR, so a later success does not wipe out an earlier failure and all
    // three fields are attempted. The sum of several failures need not equal one of the codes.
    uint32 r = writeDirect(nameId, element, limitedText(device.modelName));
    r |= writeDirect(ipId, element, limitedText(device.ipAddress));
    r |= writeDirect(unitId, element, HVariant(device.unitId));
    return r;
}

// The list must not exceed kMaxDiscoveredDevices: index 254 would land on the element reserved for
// the manual address. getDiscoveredDevices keeps to that limit.
uint32 setDiscoveredDevicesToPDB(uint32 componentId, std::vector<DiscoveredDevice> const& devices) {
    PDB::AddressId const name = componentAddress(componentId, kDeviceName);
    PDB::AddressId const ip = componentAddress(componentId, kDeviceIP);
    PDB::AddressId const unit = componentAddress(componentId, kDeviceUnitID);
    (void)pdb_lock();
    uint32 r = 0;
    for (size_t i = 0; i < devices.size(); ++i) {
        r |= setDiscoveredDeviceToPDB(static_cast<uint32>(i), devices[i], name, ip, unit);
    }
    (void)pdb_setParam(componentId, kDeviceNum, 0, 0, HVariant(static_cast<uint32>(devices.size())),
                       kInternalFactor);
    (void)pdb_unlock();
    // Covers the element writes only; the result of writing the count is not part of it.
    return r;
}

// Leaves the device count alone, so isValidDiscoveredDeviceNo does not accept element 254 on
// account of this write.
uint32 setDiscoveredDeviceByManualIPToPDB(uint32 componentId, DiscoveredDevice const& device) {
    PDB::AddressId const name = componentAddress(componentId, kDeviceName);
    PDB::AddressId const ip = componentAddress(componentId, kDeviceIP);
    PDB::AddressId const unit = componentAddress(componentId, kDeviceUnitID);
    (void)pdb_lock();
    uint32 const r = setDiscoveredDeviceToPDB(kManualDeviceElement, device, name, ip, unit);
    (void)pdb_unlock();
    return r;
}

// A count that cannot be read or converted is taken as 0, which refuses every number. With a count
// of 3, the numbers 0 to 2 are accepted.
uint32 isValidDiscoveredDeviceNo(uint32 componentId, uint32 deviceNo) {
    HVariant count;
    uint32 n = 0;
    if (!HLIB_FAILED(pdb_getParam(componentId, kDeviceNum, 0, 0, count))) {
        bool ok = false;
        n = count.toUInt32(&ok);
        if (!ok) {
            n = 0;
        }
    }
    return deviceNo < n ? 0 : kFail;
}

uint32 getLocalVersion(uint32 componentId, uint32& version) {
    PDB::IParameterDB& db = getOakPDB();
    // Version and error code share one return value, so it is tested before version is touched.
    uint32 const v = db.componentVersion(db.getComponentIndex(PDB::UniqId(componentId)));
    if (HLIB_FAILED(v)) {
        return kFail;
    }
    version = v;
    return 0;
}

// Walks the three parallel arrays by the length of the name array. Unreadable and unnamed elements
// are left out, so a position in out need not be the element number in the database.
uint32 getSelectedDeviceComponents(std::vector<SelectedDeviceComponent>& out) {
    out.clear();
    PDB::IParameterDB& db = statusPDB();
    PDB::AddressId const name = db.getAddressId(PDB::UniqId(0), "ExtComponent/Name");
    PDB::AddressId const label = db.getAddressId(PDB::UniqId(0), "ExtComponent/UserLabel");
    PDB::AddressId const id = db.getAddressId(PDB::UniqId(0), "ExtComponent/ID");
    uint32 const n = db.paramInfo(name).xSize();
    uint32 last = 0;
    for (uint32 x = 0; x < n; ++x) {
        HVariant vName;
        HVariant vLabel;
        HVariant vId;
        // All three fields are read before any is judged; when several fail, the last one's code
        // is kept.
        uint32 const reads[3] = {db.getVariant(vName, name, x, 0, nullptr, 0),
                                 db.getVariant(vLabel, label, x, 0, nullptr, 0),
                                 db.getVariant(vId, id, x, 0, nullptr, 0)};
        bool failed = false;
        for (uint32 r : reads) {
            if (HLIB_FAILED(r)) {
                last = r;
                failed = true;
            }
        }
        if (failed) {
            continue;
        }
        std::string const text = toStr(vName);
        if (text.empty()) {
            continue;
        }
        out.push_back(SelectedDeviceComponent{text, toStr(vLabel), vId.toUInt32()});
    }
    // One unreadable element makes the result a failure although out holds the others. The callers
    // here then give up and do not use the partial list.
    return last;
}

// Takes the version from the name of the first listed component; the sizes parsed along with it
// are dropped.
uint32 getRemoteVersion(uint32& version) {
    std::vector<SelectedDeviceComponent> components;
    if (HLIB_FAILED(getSelectedDeviceComponents(components)) || components.empty()) {
        return kFail;
    }
    uint32 x = 0;
    uint32 y = 0;
    uint32 z = 0;
    return toChNums(components.front().componentName, version, x, y, z);
}

// Local 5 against remote 3 gives 1, and local 3 against remote 5 gives -1. Because 0 also stands
// for a version that could not be read, it does not prove that the versions match.
int32 getCompatible(uint32 componentId) {
    uint32 local = 0;
    uint32 remote = 0;
    if (HLIB_FAILED(getLocalVersion(componentId, local)) || HLIB_FAILED(getRemoteVersion(remote))) {
        return 0;
    }
    if (local == remote) {
        return 0;
    }
    return local > remote ? 1 : -1;
}

uint32 getConnectedEditorNum() {
    PDB::IParameterDB& db = statusPDB();
    PDB::AddressId const a = db.getAddressId(PDB::UniqId(0), "CommSession/ClientType");
    uint32 count = 0;
    for (uint32 x = 0; x < kSessionNum; ++x) {
        HVariant v;
        // A session element that cannot be read counts as not being an editor.
        if (!HLIB_FAILED(db.getVariant(v, a, x, 0, nullptr, 0)) && toStr(v) == kEditorClientType) {
            ++count;
        }
    }
    return count;
}

// Seven editor sessions still allow one more; at eight the answer is false.
bool canGoOnline() { return getConnectedEditorNum() < kSessionNum; }

uint32 setSelectedDeviceComponentToPDB(uint32 element, SelectedDeviceComponent const& component,
                                       PDB::AddressId const& nameId, PDB::AddressId const& userNameId,
                                       PDB::AddressId const& idId) {
    uint32 r = writeDirect(nameId, element, limitedText(component.componentName));
    r |= writeDirect(userNameId, element, limitedText(component.userLabel));
    r |= writeDirect(idId, element, HVariant(component.componentId));
    return r;
}

// Elements past the new list keep their old content, so a reader has to go by the stored component
// count. The compatibility, user name and editor number are written under the same lock and belong
// to the same update.
uint32 setSelectedDeviceComponentsToPDB(uint32 componentId, std::vector<SelectedDeviceComponent> const& components,
                                        int32 compatible, std::string const& deviceUserName, uint32 editorNum) {
    PDB::AddressId const name = componentAddress(componentId, kSelName);
    PDB::AddressId const userName = componentAddress(componentId, kSelUserName);
    PDB::AddressId const id = componentAddress(componentId, kSelID);
    (void)pdb_lock();
    uint32 r = 0;
    for (size_t i = 0; i < components.size(); ++i) {
        r |= setSelectedDeviceComponentToPDB(static_cast<uint32>(i), components[i], name, userName, id);
    }
    (void)pdb_setParam(componentId, kSelNum, 0, 0, HVariant(static_cast<uint32>(components.size())),
                       kInternalFactor);
    r |= writeDirect(componentAddress(componentId, kSelCompatible), 0, HVariant(compatible));
    r |= writeDirect(componentAddress(componentId, kSelDeviceUserName), 0, limitedText(deviceUserName));
    r |= writeDirect(componentAddress(componentId, kSelEditorNum), 0, HVariant(editorNum));
    (void)pdb_unlock();
    return r;
}

uint32 updateSelectedDevice(uint32 componentId, int32 compatible, std::string const& deviceUserName,
                            uint32 editorNum) {
    std::vector<SelectedDeviceComponent> components;
    uint32 const r = getSelectedDeviceComponents(components);
    // Stops before the first write, so a failed read leaves the component's earlier selection as
    // it was.
    if (HLIB_FAILED(r)) {
        return r;
    }
    return setSelectedDeviceComponentsToPDB(componentId, components, compatible, deviceUserName, editorNum);
}

// The first component with the id wins, and both outputs are set only on a match. A read failure
// on any element fails the lookup, even if the wanted component was readable.
uint32 getComponenInfo(uint32 componentId, std::string& componentName, std::string& userLabel) {
    std::vector<SelectedDeviceComponent> components;
    uint32 const r = getSelectedDeviceComponents(components);
    if (HLIB_FAILED(r)) {
        return r;
    }
    for (auto const& c : components) {
        if (c.componentId == componentId) {
            componentName = c.componentName;
            userLabel = c.userLabel;
            return 0;
        }
    }
    return kFail;
}

uint32 setModelStatus(uint32 componentId, std::string const& status) {
    return pdb_setParam(componentId, "TargetDevice/Status/ModelStatus", 0, 0, limitedText(status), kInternalFactor);
}

uint32 setTargetDeviceParameter(uint32 componentId, TargetDeviceInfo const& info) {
    struct Row {
        char const* address;
        HVariant value;
    };
    // The values are converted before the lock is taken, so it is held for the writes alone.
    Row const rows[] = {
        {"TargetDevice/DeviceName", limitedText(info.deviceName)},
        {"TargetDevice/ComponentName", limitedText(info.componentName)},
        {"TargetDevice/ComponentUserName", limitedText(info.componentUserName)},
        {"TargetDevice/UnitID", HVariant(info.unitId)},
        {"TargetDevice/ComponentID", HVariant(info.componentId)},
        {"TargetDevice/Specs/OBANum", HVariant(info.obaNum)},
        {"TargetDevice/Specs/SpeakerNum", HVariant(info.speakerNum)},
        {"TargetDevice/Specs/SubwooferNum", HVariant(info.subwooferNum)},
        {"TargetDevice/Status/ModelStatus", limitedText(info.modelStatus)},
    };
    (void)pdb_lock();
    uint32 r = 0;
    for (Row const& row : rows) {
        // A failed row does not stop the rest, so after a failure the parameters can be a mix of
        // new and old values.
        r |= pdb_setParam(componentId, row.address, 0, 0, row.value, kInternalFactor);
    }
    (void)pdb_unlock();
    return r;
}

// Takes a name apart by its colons, then the size by its "x": "AB:3:64x32" gives version 3, x =
// 64, y = 32 and z = 8. A field without digits counts as 0, so "AB:v:64x32" passes with version 0.
uint32 toChNums(std::string const& componentName, uint32& version, uint32& x, uint32& y, uint32& z) {
    std::vector<std::string> const fields = split(componentName, ':');
    if (fields.size() != 3 || !fieldNumber(fields[1], version)) {
        return kFail;
    }
    std::vector<std::string> const size = split(fields[2], 'x');
    if (size.size() != 2 || !fieldNumber(size[0], x) || !fieldNumber(size[1], y)) {
        return kFail;
    }
    // Integer division rounds down: y = 30 gives z = 7.
    z = y / 4;
    return 0;
}

// Looks only at what follows the second colon and never reads the version. Unlike toChNums it
// insists on digits on both sides of the "x", yet accepts further text behind Y: "AB:3:64x32:9"
// gives 64 and 32 here, while toChNums refuses its four fields.
uint32 getChNum(std::string const& componentName, uint32& x, uint32& y) {
    size_t const first = componentName.find(':');
    if (first == std::string::npos) {
        return kFail;
    }
    size_t const second = componentName.find(':', first + 1);
    if (second == std::string::npos) {
        return kFail;
    }
    std::string const rest = componentName.substr(second + 1);
    size_t const cross = rest.find('x');
    if (cross == std::string::npos) {
        return kFail;
    }
    int32 v = 0;
    // Both 0 (no number) and -1 (out of range) are refused, where fieldNumber lets the first pass.
    if (readLeadingInt(rest.substr(0, cross).c_str(), v) <= 0) {
        return kFail;
    }
    x = static_cast<uint32>(v);
    // With the "x" as last character this points at the terminating null, which reads as no
    // number.
    if (readLeadingInt(rest.c_str() + cross + 1, v) <= 0) {
        return kFail;
    }
    y = static_cast<uint32>(v);
    return 0;
}

}  // namespace OAK
