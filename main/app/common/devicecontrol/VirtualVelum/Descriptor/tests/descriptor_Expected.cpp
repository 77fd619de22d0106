/*
 * Builds the expected address lists in code, so that the tests compare the JSON files with a
 * second, separately written statement of their content. One-line helpers make single addresses,
 * group functions join them into lists, and a row function adds the id and file name. Groups that
 * occur in two databases come from one function, which keeps both sides equal. The finished table
 * is built once and shared by reference, while the file texts are read from disk at each request.
 */
#include "descriptor_Expected.h"

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>

namespace DESCRIPTOR_TEST {

// The match is exact and case-sensitive. Zero can mean "not found" because none of the codes is 0.
uint8_t typeCodeOf(const std::string& typeName) {
    static const std::map<std::string, uint8_t> codes = {
        {"UINT8", UINT8}, {"UINT16", UINT16}, {"UINT32", UINT32}, {"SINT8", SINT8},   {"SINT16", SINT16},
        {"SINT32", SINT32}, {"FLOAT", FLOAT}, {"BOOL", BOOL},     {"STRING", STRING}, {"BINARY", BINARY},
    };
    auto it = codes.find(typeName);
    return it == codes.end() ? 0 : it->second;
}

namespace {

using List = std::vector<ExpectedAddress>;

// The item size of a number or flag has to equal the low four bits of its type code, from which
// the tests take the width: UINT32 is 0x14 and gives 4, BOOL is 0x41 and gives 1.
ExpectedAddress u32(const std::string& name, uint32_t numX = 1) { return {name, UINT32, numX, 4}; }
ExpectedAddress s32(const std::string& name, uint32_t numX = 1) { return {name, SINT32, numX, 4}; }
ExpectedAddress flag(const std::string& name, uint32_t numX = 1) { return {name, BOOL, numX, 1}; }
// The size comes before the element count, and both are uint32_t, so swapped arguments still
// compile. text("ExtComponent/Name", 32, 10) is ten texts of 32 bytes. The size is compared with
// the element's "max", as STRING (0x50) has no width in its low bits.
ExpectedAddress text(const std::string& name, uint32_t size, uint32_t numX = 1) { return {name, STRING, numX, size}; }
ExpectedAddress bytes(const std::string& name, uint32_t size, uint32_t numX = 1) { return {name, BINARY, numX, size}; }

// The two lists must be different objects, since a vector cannot insert a range of itself.
void append(List& to, const List& from) { to.insert(to.end(), from.begin(), from.end()); }

// The prefix must bring its own trailing slash: "Info/TimeStamp/" gives "Info/TimeStamp/Year".
// numX sets the elements per address, so 100 still yields six addresses, each with 100 elements.
List timeStamp(const std::string& prefix, uint32_t numX = 1) {
    List l;
    for (const char* part : {"Year", "Month", "Day", "Hour", "Minute", "Second"}) {
        l.push_back(u32(prefix + part, numX));
    }
    return l;
}

// Both unitAndNetwork and status loop over these names. One more port would add six addresses to
// "DLocalSetup" and ten to "Status", and the copy test, which spells out its own port list and
// total, would have to follow.
const char* const kPorts[] = {"KRVControlPort", "DeviceControlPort", "DanteControlPort"};

// The unit id and the six settings of each network port, kept in "DLocalSetup" and copied to "Status".
List unitAndNetwork() {
    // One unit id and 3 ports with 6 settings make 19 addresses; with the 22 of
    // clockAndDaylightSaving they are the 41 local addresses the copy test counts.
    List l = {u32("UnitID")};
    for (const char* port : kPorts) {
        std::string p = std::string("Network/") + port + "/";
        append(l, {text(p + "IPSetting", 2), text(p + "StaticIPAddress", 16), text(p + "SubnetMask", 16),
                   text(p + "Gateway", 16), text(p + "DNSServer", 16), flag(p + "GatewayAuto")});
    }
    return l;
}

List clockAndDaylightSaving() {
    List l = {flag("Clock/NTP/On"),        u32("Clock/NTP/Type"), text("Clock/NTP/HostAddress", 64),
              text("Clock/NTP/IPAddress", 16), s32("Clock/TimeZone"), text("Clock/CityName", 64),
              flag("DST/Enable"),          u32("DST/Type")};
    // Two edges with six fields give 12 addresses such as "DST/StartMonth", which with the 8 above
    // and the 2 below make 22.
    for (const char* edge : {"Start", "End"}) {
        for (const char* field : {"Month", "Day", "DayOfWeek", "Week", "Hour", "Minute"}) {
            l.push_back(u32(std::string("DST/") + edge + field));
        }
    }
    // The hour offset is signed like the time zone, so its limits and default may carry a minus
    // sign; the minute offset may not.
    append(l, {s32("DST/OffsetHour"), u32("DST/OffsetMinute")});
    return l;
}

// Used for both "Setup" and "Status", because start-up copies these four addresses from one to the
// other and their shapes must agree.
List extComponents() {
    return {text("DeviceName", 32), text("ExtComponent/Name", 32, 10), u32("ExtComponent/ID", 10),
            text("ExtComponent/UserLabel", 32, 10)};
}

List profile() {
    return {text("Specification/ProductName", 16), text("Specification/ManufacturerName", 32),
            text("Specification/FirmwareVersion", 16), u32("Specification/ProtocolVersion"),
            bytes("Specification/MacAddress", 6),     u32("Specification/CompilerVersion"),
            u32("Specification/SyncVersion"),         text("Specification/SessionKey", 64),
            text("Specification/SerialNumber", 32)};
}

List status() {
    List l = extComponents();
    append(l, unitAndNetwork());
    append(l, clockAndDaylightSaving());
    for (const char* port : kPorts) {
        // No slash follows "Current": the result is "Network/KRVControlPort/CurrentSubnetMask",
        // distinct from the setting "Network/KRVControlPort/SubnetMask" that unitAndNetwork has
        // already added.
        std::string p = std::string("Network/") + port + "/Current";
        append(l, {text(p + "IPAddress", 16), text(p + "SubnetMask", 16), text(p + "Gateway", 16),
                   text(p + "DNSServer", 16)});
    }
    append(l, {text("CommSession/ClientType", 16, 15), u32("CommSession/SyncDirection", 15),
               u32("GPI/Input/LogicNormalizedValue", 16), u32("GPI/Input/LogicTriggerCount", 16),
               u32("GPI/Output/LogicNormalizedValue", 16), u32("GPI/Output/LogicTriggerCount", 16),
               u32("DeviceBusyFlag"), u32("Status/SDCard"), u32("Status/USB"), flag("Mute/SystemMuteReq"),
               flag("Mute/ConfigMuteReq"), flag("Mute/SystemMute"), u32("WordClock/LockFs"),
               u32("WordClock/LockStatus")});
    // Two sides, four areas and two counters give 16 addresses, for example
    // "DirSyncFrom/Snapshot/InitSyncNum", with 15 elements each like the CommSession arrays.
    for (const char* side : {"DirSyncFrom/", "DirSyncTo/"}) {
        for (const char* area : {"ParameterSet/", "Snapshot/", "FileStorage/", "Library/"}) {
            for (const char* count : {"InitSyncNum", "RequestedNum"}) {
                l.push_back(u32(std::string(side) + area + count, 15));
            }
        }
    }
    return l;
}

// The input side of the function triggers: one port per GPI contact, MIDI program number and MIDI
// controller number.
List functionTriggerInputs() {
    List l;
    // In the ParamSetUuid row the first 16 is the byte length and the second the number of
    // contacts; the MIDI rows use 128 elements instead.
    const std::string gpi = "GPIInput/";
    append(l, {flag(gpi + "Locked", 16), text(gpi + "Function", 32, 16), u32(gpi + "InputType", 16),
               text(gpi + "Parameter/Address", 64, 16), u32(gpi + "Parameter/X", 16), u32(gpi + "Parameter/Y", 16),
               s32(gpi + "Parameter/Min", 16), s32(gpi + "Parameter/Max", 16), s32(gpi + "Parameter/Value", 16),
               u32(gpi + "SDPlay/Index", 16), bytes(gpi + "SnapshotRecall/ParamSetUuid", 16, 16),
               u32(gpi + "SnapshotRecall/SnapshotNumber", 16)});
    // The three groups are written out because they differ: program changes have no Parameter
    // addresses, control changes have no SnapshotRecall ones, and the GPI inputs have both.
    const std::string program = "MIDI/ProgramChange/";
    append(l, {flag(program + "Locked", 128), text(program + "Function", 32, 128), u32(program + "InputType", 128),
               bytes(program + "SnapshotRecall/ParamSetUuid", 16, 128),
               u32(program + "SnapshotRecall/SnapshotNumber", 128)});
    const std::string control = "MIDI/ControlChange/";
    append(l, {flag(control + "Locked", 128), text(control + "Function", 32, 128), u32(control + "InputType", 128),
               text(control + "Parameter/Address", 64, 128), u32(control + "Parameter/X", 128),
               u32(control + "Parameter/Y", 128), s32(control + "Parameter/Min", 128),
               s32(control + "Parameter/Max", 128)});
    return l;
}

// The output side of the function triggers, beside the inputs' shared rows.
List functionTriggerOutputs() {
    const std::string gpi = "GPIOutput/";
    List l = {text(gpi + "Function", 32, 16),  text(gpi + "Parameter/Address", 64, 16),
              u32(gpi + "Parameter/X", 16),    u32(gpi + "Parameter/Y", 16),
              s32(gpi + "Parameter/Value", 16), u32(gpi + "Parameter/AlertType", 16)};
    // The remaining MIDI addresses come from functionTriggerInputs under the same prefixes.
    // Repeating one here would break the test's comparison of the list length with the file's
    // element count.
    for (const char* midi : {"MIDI/ProgramChange/", "MIDI/ControlChange/"}) {
        append(l, {u32(std::string(midi) + "OutputType", 128), u32(std::string(midi) + "Direction", 128)});
    }
    return l;
}

List setup() {
    List l = extComponents();
    // The GPI output type and direction are added here and not in functionTriggerOutputs, which
    // supplies the other GPIOutput addresses.
    append(l, {u32("GPIOutput/OutputType", 16), u32("GPIOutput/Direction", 16),
               bytes("LastSnapshot/ParamSetUuid", 16), u32("LastSnapshot/SnapshotNumber")});
    for (const char* recall : {"PowerOnDefault/", "EmergencyRecall/"}) {
        std::string r = recall;
        append(l, {flag(r + "On"), bytes(r + "ParamSetUuid", 16), u32(r + "SnapshotNumber")});
    }
    append(l, {u32("SDPlay/Type", 100), text("SDPlay/Path", 256, 100), u32("SDPlay/PlayMode", 100),
               u32("SDPlay/StopMode", 100), u32("SDPlay/Interval", 100), u32("Config/DesiredFs"),
               u32("CompileOption")});
    append(l, functionTriggerInputs());
    append(l, functionTriggerOutputs());
    return l;
}

List serverSetup() { return {flag("LogicControl"), flag("DeviceMute")}; }

List deviceLocalSetup() {
    List l = {bytes("AdminPin", 16), text("AdminLockLevel", 24)};
    append(l, unitAndNetwork());
    append(l, clockAndDaylightSaving());
    // Message number, resolved flag and the six time fields have 100 elements each, while the two
    // buffer pointers and the log count are single values.
    append(l, {u32("AlertLog/MessageNumber", 100), flag("AlertLog/Resolved", 100)});
    append(l, timeStamp("AlertLog/TimeStamp/", 100));
    append(l, {u32("AlertLog/Buffer/ReadPointer"), u32("AlertLog/Buffer/WritePointer"), u32("AlertLog/LogCount")});
    return l;
}

// The information head shared by parameter sets and snapshots.
List setInfo() {
    return {text("Info/ProductName", 16), text("Info/ProductSubName", 16), u32("Info/DataType"),
            flag("Info/Protect"),         text("Info/Title", 64),          text("Info/Comment", 128),
            text("Info/OwnerName", 32)};
}

List paramSetInfo() {
    List l = setInfo();
    append(l, {bytes("Info/Uuid", 16), u32("Info/Id")});
    append(l, timeStamp("Info/TimeStamp/"));
    append(l, {u32("GPIOut/OutputMode"), u32("SDPlay/TriggerMode"), u32("SDPlay/SongNumber")});
    return l;
}

// Unlike a parameter set, a snapshot has no "Info/Uuid" or "Info/Id"; its library settings are
// arrays of eight.
List snapshotInfo() {
    List l = setInfo();
    append(l, timeStamp("Info/TimeStamp/"));
    append(l, {flag("Fading/On"), u32("Fading/InitialDelay"), u32("Fading/FadeTime"),
               flag("NTVLibrary/RecallEnabled", 8), u32("NTVLibrary/ComponentID", 8), u32("NTVLibrary/PresetNo", 8),
               u32("LUXLibrary/Number", 8), u32("LUXLibrary/RecallMode", 8), u32("GPIOut/OutputMode"),
               u32("ExternalEvent/EventNumber")});
    return l;
}

// Not built from setInfo, because a preset has the 32-byte text "Info/PresetType" where the sets
// have the number "Info/DataType".
List presetInfo() {
    List l = {text("Info/ProductName", 16), text("Info/ProductSubName", 16), text("Info/PresetType", 32),
              flag("Info/Protect"),         text("Info/Title", 64),          text("Info/Comment", 128),
              text("Info/OwnerName", 32)};
    append(l, timeStamp("Info/TimeStamp/"));
    return l;
}

// A project has no data type, protect flag or title, so this head is written out as well.
List projectInfo() {
    List l = {text("Info/ProductName", 16), text("Info/ProductSubName", 16), text("Info/Comment", 128),
              text("Info/OwnerName", 32)};
    append(l, timeStamp("Info/TimeStamp/"));
    return l;
}

// The version 1 stands both as a number and inside the file name, and a test checks that they
// agree: "Status" gives "Status_1.json". A new version has to change both.
ExpectedDescriptor row(uint32_t id, const std::string& name, List addresses) {
    return {id, name, 1, name + "_1.json", std::move(addresses)};
}

}  // namespace

const std::vector<ExpectedDescriptor>& expectedDescriptors() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The ids must count up from 0 in row order, which the folder test checks.
    static const std::vector<ExpectedDescriptor> rows = {
        row(0, "Profile", profile()),
        row(1, "Status", status()),
        row(2, "Setup", setup()),
        row(3, "ServerSetup", serverSetup()),
        row(4, "DLocalSetup", deviceLocalSetup()),
        row(5, "VDLocalSetup", {u32("Specification/SyncVersion")}),
        row(6, "ParamSetInfo", paramSetInfo()),
        row(7, "SnapshotInfo", snapshotInfo()),
        row(8, "PresetInfo", presetInfo()),
        row(9, "ProjectInfo", projectInfo()),
    };
    return rows;
}

std::string descriptorFolder() { return DESCRIPTOR_DIR; }

// Binary mode keeps the bytes as they are on disk. If the file cannot be opened, text keeps its
// old content; an empty file succeeds with an empty text, which the tests then reject as not JSON.
bool readDescriptor(const std::string& fileName, std::string& text) {
    std::ifstream in(descriptorFolder() + "/" + fileName, std::ios::binary);
    if (!in) {
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace DESCRIPTOR_TEST
