// The Component module: component and player requests to other threads, and direct reads and
// writes of one parameter database.
#include <bit>
#include <string>

#include "dbgc_DebugModules.h"
#include "dbgc_ModuleSupport.h"
#include "info_BasaltProductInfo.h"
#include "kestrel_PlayerStatusDB.h"
#include "pdb_ParameterDBCollection.h"
#include "pdb_ParameterInfo.h"

namespace DBGC {

// Selects the database that show, get and set work on through target(). It keeps its value between
// commands until inst changes it.
uint32 gInstanceId = 10;

namespace {

constexpr uint8 kSetSource = 255;
// The gpiv and gpit commands write to this database, whatever instance inst has selected.
constexpr uint32 kStatusDatabase = 1;

// How one argument token becomes a message item; the token is argv[item position + 1].
enum ItemKind { NUMBER, TEXT, KEEP_DATA };

// One field of a request: the key it is sent under and how its value is made. A null key marks the
// end of a command's items.
struct Item {
    const char* key;
    ItemKind kind;
};

// One console word that is answered by sending a message to another thread. Items left out of an
// initializer are zeroed, so their null key ends the list; a command with five items fills the
// array and has no such end mark.
struct MessageCommand {
    const char* word;
    // Counts the command word itself, so "del 7" has an argc of 2.
    uint32 leastArgc;
    const char* target;
    const char* commandName;
    Item items[5];
};

// The order of the items is the order of the typed arguments. For example, "connect 3 1 4 2" sends
// "[Debug]connect" to "DSP" with FromUniqID 3, FromOutputPortNo 1, ToUniqID 4 and ToInputPortNo 2.
// Words are compared whole and without regard to case, so "add" does not catch "add2" or
// "addcomponent", and the order of the rows does not matter while the words differ.
const MessageCommand kMessageCommands[] = {
    {"add2", 6, "DeviceControl", "addAudioComponent",
     {{"UniqID", NUMBER}, {"ComponentName", TEXT}, {"MajorVersion", NUMBER}, {"NumX", NUMBER}, {"NumY", NUMBER}}},
    {"del2", 2, "DeviceControl", "removeAudioComponent", {{"UniqID", NUMBER}}},
    {"add", 6, "DeviceControl", "AddComponent",
     {{"UniqId", NUMBER}, {"ComponentName", TEXT}, {"Version", NUMBER}, {"NumX", NUMBER}, {"NumY", NUMBER}}},
    {"del", 2, "DeviceControl", "DelComponent", {{"UniqId", NUMBER}}},
    {"resize", 4, "DeviceControl", "ResizeComponent",
     {{"UniqId", NUMBER}, {"NumX", NUMBER}, {"NumY", NUMBER}, {"KeepData", KEEP_DATA}}},
    {"addconnection", 5, "DeviceControl", "addConnection",
     {{"fromUniqId", NUMBER}, {"fromPortNo", NUMBER}, {"toUniqId", NUMBER}, {"toPortNo", NUMBER}}},
    {"removeconnection", 5, "DeviceControl", "removeConnection",
     {{"fromUniqId", NUMBER}, {"fromPortNo", NUMBER}, {"toUniqId", NUMBER}, {"toPortNo", NUMBER}}},
    {"compile", 1, "Compiler", "startCompile", {}},
    {"setupprocessing", 4, "DSP", "[Debug]setupProcessing",
     {{"FsHz", NUMBER}, {"NumSamplePerFrame", NUMBER}, {"RenderSamples", NUMBER}}},
    {"setupbuffer", 1, "DSP", "[Debug]setupBuffer", {{"RenderSamples", NUMBER}}},
    {"changefs", 1, "DSP", "[Debug]changeFs", {{"FsHz", NUMBER}}},
    {"setcoremap", 2, "DSP", "[Debug]setCoreMap", {{"AudioProcessCore", TEXT}, {"CalcProcessCore", TEXT}}},
    {"addcomponent", 2, "DSP", "[Debug]addComponent", {{"UniqID", NUMBER}}},
    {"addtoplaylist", 4, "DSP", "[Debug]addToPlayList",
     {{"PlayListNo", NUMBER}, {"UniqID", NUMBER}, {"PreUniqID", NUMBER}}},
    {"connect", 5, "DSP", "[Debug]connect",
     {{"FromUniqID", NUMBER}, {"FromOutputPortNo", NUMBER}, {"ToUniqID", NUMBER}, {"ToInputPortNo", NUMBER}}},
    {"startprocessing", 1, "DSP", "[Debug]startProcessing", {}},
    {"stopprocessing", 1, "DSP", "[Debug]stopProcessing", {}},
    {"resetcpuinfo", 1, "DSP", "[Debug]resetCpuInfo", {}},
    {"shutdown", 1, "DSP", "[Debug]shutdown", {}},
    {"beginconfig", 1, "DSP", "[Debug]beginconfig", {}},
    {"clearconfig", 2, "DSP", "[Debug]clearconfig", {{"NumSamplePerFrame", NUMBER}}},
    {"endconfig", 1, "DSP", "[Debug]endconfig", {}},
    {"muteon", 1, "DSP", "[Debug]muteon", {}},
    {"muteoff", 1, "DSP", "[Debug]muteoff", {}},
    {"startmeter", 2, "DSP", "[Debug]startmeter", {{"Interval", NUMBER}}},
    {"stopmeter", 1, "DSP", "[Debug]stopmeter", {}},
    {"getcoef", 6, "DSP", "[Debug]printCoef",
     {{"UniqID", NUMBER}, {"CoefID", NUMBER}, {"Pos1", NUMBER}, {"Pos2", NUMBER}, {"Pos3", NUMBER}}},
    {"getrawmeter", 6, "DSPMeter", "[Debug]printRawMeter",
     {{"UniqID", NUMBER}, {"MeterID", NUMBER}, {"Pos1", NUMBER}, {"Pos2", NUMBER}, {"Pos3", NUMBER}}},
    {"loopbacktest", 1, "DSP", "[Debug]loopbackTest", {{"CheckDevice", TEXT}}},
    {"fipname", 3, "DeviceControl", "[Debug]GetFixedInPortName", {{"UniqID", NUMBER}, {"InPortNo", NUMBER}}},
    {"fopname", 3, "DeviceControl", "[Debug]GetFixedOutPortName", {{"UniqID", NUMBER}, {"OutPortNo", NUMBER}}},
    {"ipidstr", 3, "DeviceControl", "[Debug]GetInPortIDString", {{"UniqID", NUMBER}, {"InPortNo", NUMBER}}},
    {"opidstr", 3, "DeviceControl", "[Debug]GetOutPortIDString", {{"UniqID", NUMBER}, {"OutPortNo", NUMBER}}},
    {"uipnprm", 3, "DeviceControl", "[Debug]GetUserInPortNameParamAddress", {{"UniqID", NUMBER}, {"InPortNo", NUMBER}}},
    {"uopnprm", 3, "DeviceControl", "[Debug]GetUserOutPortNameParamAddress",
     {{"UniqID", NUMBER}, {"OutPortNo", NUMBER}}},
    {"lipname", 3, "DeviceControl", "[Debug]GetLogicInPortName", {{"UniqID", NUMBER}, {"InPortNo", NUMBER}}},
    {"lopname", 3, "DeviceControl", "[Debug]GetLogicOutPortName", {{"UniqID", NUMBER}, {"OutPortNo", NUMBER}}},
    {"dsflow", 3, "VDProtocol", "[Debug]SimulateDownStreamSignalFlow", {{"UniqID", NUMBER}, {"InPortNo", NUMBER}}},
    {"usflow", 3, "VDProtocol", "[Debug]SimulateUpStreamSignalFlow", {{"UniqID", NUMBER}, {"OutPortNo", NUMBER}}},
};

// Kept by hand, apart from kMessageCommands: a command added to the table appears in the help once
// a line is added here too. Some entries are two adjacent literals that the compiler joins, so a
// comma dropped between entries would silently merge them.
const char* const kHelpLines[] = {
    "help | ?                                 : This help\n",
    "add2   [id] [name] [ver] [num_x] [num_y] : Add component. [id]=UniqId, [name]=component name, [ver]=component "
    "major version, [num_x] [num_y]=component size\n",
    "del2   [id]                              : Delete component. [id]=UniqId\n",
    "add    [id] [name] [ver] [num_x] [num_y] : Add component. [id]=UniqId, [name]=component name, [ver]=component "
    "major version, [num_x] [num_y]=component size\n",
    "del    [id]                              : Delete component. [id]=UniqId\n",
    "resize [id] [num_x] [num_y]              : Resize component. [id]=UniqId, [num_x] [num_y]=new component size\n",
    "show   [id]                              : Show all parameters. [id]=UniqId\n",
    "get    [id] [addr_str] [x] [y]           : Get parameter value. [id]=UniqId, [addr_str]=parameter address "
    "string, [x] [y]=parameter index\n",
    "set    [id] [addr_str] [x] [y] [val]     : Set parameter value (except Binary).  [id]=UniqId, "
    "[addr_str]=parameter address string, [x] [y]=parameter index [val]=value\n",
    "set    [id] [addr_str] [x] [y] [val(0)] [val(1)] ... [val(N-1)] : Set parameter value (Binary).  [val]=byte "
    "value (2 digit, hexadecimal without '0x' prefix)\n",
    "inst                                     : Show Target PDB Instance ID\n",
    "inst [instance_id]                       : Change Target PDB Instance ID\n",
    "\n",
    "addconnection    [id_from] [port_from] [id_to] [port_to] : Add Audio Connection.\n",
    "removeconnection [id_from] [port_from] [id_to] [port_to] : Remove Audio Connection.\n",
    "\n",
    "compile                                  : Compile the config data.\n",
    "eraseconfig                              : Erase the current config data.\n",
    "\n",
    "setupprocessing [fs_hz] [num_sample_per_frame] [render_samples] : Send setupbuffer and changefs commands to "
    "Player.\n",
    "addcomponent [id]                                               : Send addcomponent and setcoef commands to "
    "Player. (Use after add2)\n",
    "addtoplaylist [play_list_no] [id] [pre_id]                      : Send addtoplaylist command to Player.\n",
    "connect [id_from] [port_from] [id_to] [port_to]                 : Send connect command to Player.\n",
    "startprocessing                                                 : Send startprocessing command to Player.\n",
    "stopprocessing                                                  : Send stopprocessing command to Player.\n",
    "resetcpuinfo                                                    : Send resetcpuinfo command to Player.\n",
    "shutdown                                                        : Send shutdown command to Player.\n",
    "beginconfig                                                     : Send beginconfig command to Player.\n",
    "endconfig                                                       : Send endconfig command to Player.\n",
    "\n",
    "getcoef [id] [coef_id] [pos1] [pos2] [pos3]                     : Get coef value.\n",
    "getrawmeter [id] [meter_id] [pos1] [pos2] [pos3]                : Get raw meter value.\n",
    "\n",
    "gpiv [x] [val] : Set the Status parameter \"GPI/Input/LogicNormalizedValue\" value.\n",
    "gpit [x] [val] : Set the Status parameter \"GPI/Input/LogicTriggerCount\" value.\n",
    "prepareupdate  : Prepare Firmware Update\n",
    "applyupdatefile : Apply Firmware Update File\n",
    "loopbacktest [device] : Audio Loopback Test. [device]=check device {DSP_FPGA_AUDIO/SLOT_AUDIO} \n",
    "pstat : Print KESTREL Player Status\n",
    "fipname [id] [in_port_no]  : Get fixed in port name.\n",
    "fopname [id] [out_port_no] : Get fixed out port name.\n",
    "ipidstr [id] [in_port_no]  : Get in port ID string.\n",
    "opidstr [id] [out_port_no] : Get out port ID string.\n",
    "uipnprm [id] [in_port_no]  : Get user in port name param address.\n",
    "uopnprm [id] [out_port_no] : Get user out port name param address.\n",
    "lipname [id] [in_port_no]  : Get logic in port name.\n",
    "lopname [id] [out_port_no] : Get logic out port name.\n",
    "dsflow  [id] [in_port_no]  : Simulate down stream signal flows.\n",
    "usflow  [id] [out_port_no] : Simulate up stream signal flows.\n",
    "\n",
};

// Builds the request by walking the command's items beside the argument tokens, then returns the
// result of the send. With fewer arguments than leastArgc nothing is sent and the command fails.
uint32 sendMessageCommand(const MessageCommand& command, uint32 argc, const StringElement* argv) {
    if (argc < command.leastArgc) return HLIB_E_FAIL;
    Request request(command.commandName);
    // The size check has to come first: with all five items used there is no null key to stop at,
    // and the loop would read past the array.
    for (uint32 i = 0; i < sizeof command.items / sizeof command.items[0] && command.items[i].key != nullptr; ++i) {
        const Item& item = command.items[i];
        // Token 0 is the command word, hence the shift by one.
        const StringElement& token = argv[i + 1];
        switch (item.kind) {
            case NUMBER:
                // Takes the leading decimal digits, so "12abc" sends 12 and a word without digits
                // sends 0. No error is raised for either.
                request.addNumber(item.key, token.dec2UInt());
                break;
            case TEXT:
                // A token without text has a null pointer and is sent as an empty string.
                request.add(item.key, token.c_str() != nullptr ? token.c_str() : "");
                break;
            case KEEP_DATA:
                // Takes no token: the value is always 1, so "resize 7 2 4 0" still sends KeepData
                // as 1.
                request.addSigned(item.key, 1);
                break;
        }
    }
    return request.sendTo(command.target);
}

// The firmware requests name no unit and are refused here whatever the send gives.
uint32 sendFirmwareRequest(const char* commandName) {
    (void)Request().add("UnitId", "").add("CommandName", commandName).sendTo("FirmwareUpdate");
    return HLIB_E_FAIL;
}

// The target database is looked up at every use: the console outlives the databases.
PDB::IParameterDB& target() { return PDB::gPDBCollection[gInstanceId]; }

// Where one parameter value lies in a database. The uniqId is kept as typed for the echo, while
// component and address are the indices that reads and writes use.
struct Position {
    uint32 uniqId;
    uint32 component;
    uint32 address;
    uint32 x;
    uint32 y;
};

// Reads argv[1] to argv[4] without looking at a count, so callers must have at least five
// arguments. A lookup that finds nothing is not reported here; whatever index it gives goes on to
// the caller.
Position positionOf(const PDB::IParameterDB& db, const StringElement* argv) {
    Position p;
    p.uniqId = argv[1].dec2UInt();
    p.component = db.getComponentIndex(PDB::UniqId(p.uniqId));
    p.address = db.getAddressId(PDB::UniqId(p.uniqId), argv[2].c_str()).addressIndex();
    p.x = argv[3].dec2UInt();
    p.y = argv[4].dec2UInt();
    return p;
}

// Turns the id into a component index and prints the debug text of each address in turn. The
// output results are ignored, and a component with no addresses prints nothing and still succeeds.
uint32 showComponent(DebugConsole& console, const StringElement& uniqId) {
    const PDB::IParameterDB& db = target();
    const uint32 c = db.getComponentIndex(PDB::UniqId(uniqId.dec2UInt()));
    const uint32 count = db.addressNum(c);
    for (uint32 a = 0; a < count; ++a) (void)printText(console, db.paramInfo(c, a).debugOutput());
    return HLIB_OK;
}

// Prints the value after a successful read; a failed read returns its code with no output.
uint32 getValue(DebugConsole& console, const StringElement* argv) {
    const PDB::IParameterDB& db = target();
    const Position p = positionOf(db, argv);
    HVariant value;
    const uint32 r = readValue(db, value, p.component, p.address, p.x, p.y);
    if (HLIB_FAILED(r)) return r;
    // A secret parameter shows the mask in place of its value, so the choice has to be made before
    // the text reaches the console.
    const std::string text =
        isSecretValue(db, p.component, p.address, argv[2].c_str()) ? kSecretMask : PDB::convHVariantToString(value);
    (void)console.output("get component value: UniqID:%d ComponentIdx:%d AddressIdx:%d x:%d y:%d value:[%s]\n",
                         static_cast<int>(p.uniqId), static_cast<int>(p.component), static_cast<int>(p.address),
                         static_cast<int>(p.x), static_cast<int>(p.y), text.c_str());
    return r;
}

// Needs at least six arguments: the command, four tokens for the position and one value. With
// fewer than five the unsigned argc - 5 would wrap to a huge count.
uint32 setValue(DebugConsole& console, uint32 argc, const StringElement* argv) {
    PDB::IParameterDB& db = target();
    const Position p = positionOf(db, argv);
    const StringElement& value = argv[5];
    // All remaining tokens are passed on, since a binary value is typed as one token per byte.
    // "set 7 addr 0 0 0A 1F" has an argc of 7 and passes two tokens.
    const uint32 r = writeValue(db, p.component, p.address, p.x, p.y, &argv[5], argc - 5);
    // Echoes the first typed value token, not a value read back, and for a binary value that is
    // just its first byte. The line is printed even when the write failed, so the returned result
    // tells whether it was stored. Secret parameters echo the mask.
    const char* echo = isSecretValue(db, p.component, p.address, argv[2].c_str()) ? kSecretMask
                       : value.c_str() != nullptr                                  ? value.c_str()
                                                                                   : "";
    (void)console.output("set component value: UniqID:%d ComponentIdx:%d AddressIdx:%d x:%d y:%d value:[%s]\n",
                         static_cast<int>(p.uniqId), static_cast<int>(p.component), static_cast<int>(p.address),
                         static_cast<int>(p.x), static_cast<int>(p.y), echo);
    return r;
}

// Writes one element of a status parameter of component 0, resolving the address text at each
// call. "gpiv 3 1" writes 1 at index 3, with the other index fixed at 0. The caller must have
// checked for three arguments.
uint32 setStatusWord(const char* address, const StringElement* argv) {
    PDB::IParameterDB& db = PDB::gPDBCollection[kStatusDatabase];
    const uint32 a = db.getAddressId(PDB::UniqId(0), address).addressIndex();
    return db.setUInt32(0, a, argv[1].dec2UInt(), 0, argv[2].dec2UInt(), kSetSource);
}

// Words of the player status record as the meter link writes them.
constexpr uint32 kWordStatus = 3;
constexpr uint32 kWordFsHz = 4;
constexpr uint32 kWordXrun = 6;
constexpr uint32 kWordXrun2 = 7;
// Each core has a block of five words, in the order type, max, min, average and now. Core 2 starts
// at 25 + 2 * 5 = 35 and its four loads are words 36 to 39.
constexpr uint32 kWordFirstCore = 25;
constexpr uint32 kCoreWords = 5;
constexpr uint32 kCoresShown = 8;

// The record holds a load as the raw bits of a float in an integer word, so the bits are
// reinterpreted and not converted. The word 0x3F800000 prints as one, where a numeric conversion
// would give 1065353216.
std::string loadText(uint32 word) {
    return PDB::convHVariantToString(HVariant(std::bit_cast<float>(KESTREL::PlayerStatusDB::singleton().word(word))));
}

// Prints the general counters on one line, then one line for each core. The core count comes from
// the record itself and not from an argument.
uint32 printPlayerStatus(DebugConsole& console) {
    const KESTREL::PlayerStatusDB& record = KESTREL::PlayerStatusDB::singleton();
    (void)console.output("[KESTREL Player] status: %u, fsHz: %u, xrunCount: %u, xrunCount2: %u\n",
                         record.word(kWordStatus), record.word(kWordFsHz), record.word(kWordXrun),
                         record.word(kWordXrun2));
    // The record's own count is capped at eight, which bounds the loop: the last word read is then
    // 25 + 7 * 5 + 4 = 64. A count of 0 prints the first line alone.
    uint32 cores = record.word(KESTREL::PlayerStatusDB::kCoreCapacityWord);
    if (cores > kCoresShown) cores = kCoresShown;
    for (uint32 core = 0; core < cores; ++core) {
        const uint32 at = kWordFirstCore + core * kCoreWords;
        (void)console.output("core: %u, type: %u, max: %s, min: %s, ave: %s, now: %s\n", core, record.word(at),
                             loadText(at + 1).c_str(), loadText(at + 2).c_str(), loadText(at + 3).c_str(),
                             loadText(at + 4).c_str());
    }
    // The listing is reported as a failure after its output.
    return HLIB_E_FAIL;
}

}  // namespace

// Runs one command, with its word in argv[0] and its arguments after it. Words in kMessageCommands
// become messages to other threads; the rest are handled below, mostly on the calling thread. The
// result is that of the send, read or write, and a word that matches nothing fails without output.
uint32 dbgComponentModule(DebugConsole& console, uint32 argc, const StringElement* argv) {
    // Must come before argv[0] is touched, as an empty command line has no first token.
    if (argc == 0) return HLIB_E_FAIL;
    const StringElement& command = argv[0];
    // The table is searched before the words below, so a row named like one of them, such as
    // "get", would hide it.
    for (const MessageCommand& c : kMessageCommands) {
        if (command == c.word) return sendMessageCommand(c, argc, argv);
    }
    if (command == "eraseconfig") {
        // The PIN comes from the settings; typed arguments are ignored and the PIN is never shown.
        const std::string pin = BASALT::BasaltProductInfo::getInstance().consoleErasePIN();
        return Request("EraseConfig").add("InputPIN", pin.c_str()).sendTo("DeviceControl");
    }
    if (command == "prepareupdate") return sendFirmwareRequest("FirmwareUpdate");
    if (command == "applyupdatefile") return sendFirmwareRequest("ApplyUpdateFile");
    if (command == "help" || command == "?") {
        // The line is passed as an argument and not as the format, so a percent sign in a help
        // text would print as it is.
        for (const char* line : kHelpLines) (void)console.output("%s", line);
        return HLIB_OK;
    }
    if (command == "inst") {
        // Without an argument the current id is just printed. The number is stored without asking
        // the collection whether it has such a database, and a word without digits selects 0.
        if (argc >= 2) gInstanceId = argv[1].dec2UInt();
        (void)console.output("Target PDB Instance ID = %u\n", gInstanceId);
        // An id with the sign bit reads as a failure: it is returned as it is.
        return HLIB_FAILED(gInstanceId) ? gInstanceId : HLIB_OK;
    }
    // The handlers from here to gpit index argv without checking, so the argument count is tested
    // here. Each limit includes the command word: get needs four tokens after it, which makes 5. A
    // handler that reads one more token needs its limit raised too.
    if (command == "show") return argc < 2 ? HLIB_E_FAIL : showComponent(console, argv[1]);
    if (command == "get") return argc < 5 ? HLIB_E_FAIL : getValue(console, argv);
    if (command == "set") return argc < 6 ? HLIB_E_FAIL : setValue(console, argc, argv);
    if (command == "gpiv") return argc < 3 ? HLIB_E_FAIL : setStatusWord("GPI/Input/LogicNormalizedValue", argv);
    if (command == "gpit") return argc < 3 ? HLIB_E_FAIL : setStatusWord("GPI/Input/LogicTriggerCount", argv);
    if (command == "pstat") return printPlayerStatus(console);
    return HLIB_E_FAIL;
}

}  // namespace DBGC
