// The PrmSet module: parameter sets, their contents, snapshots and information records through
// the parameter-set facade. Changes are carried out on "DeviceControl"; from this thread the
// facade posts them there and returns the posting result.
#include <cstdio>
#include <string>

#include "dbgc_DebugModules.h"
#include "dbgc_ModuleSupport.h"
#include "prmset_ParameterSetFacade.h"
#include "prmset_ParameterSetHandle.h"

namespace DBGC {

namespace {

// Passed as the last argument of the direct database writes in runOnSet; the facade calls there do
// not take it.
constexpr uint8 kSetSource = 255;

// Defaults of the arguments, which fill from the left.
constexpr uint32 kDefaultId = 50000;
// Argument 2 is a snapshot number, a component id or a link group depending on the command, so
// each meaning has a default of its own.
constexpr uint32 kDefaultSnapshot = 1;
constexpr uint32 kDefaultUniqId = 201;
const char kDefaultAddress[] = "Level";
constexpr uint32 kDefaultLinkGroup = 1;
const char kDefaultSetName[] = "ParameterSetTitle";
const char kDefaultSnapshotName[] = "SnapshotTitle";
// This address and the one for text below serve both the set and the snapshot commands; both
// appear in the two address tables further down.
const char kDefaultInfoAddress[] = "Info/Protect";
constexpr uint32 kDefaultInfoValue = 1;
const char kDefaultTextAddress[] = "Info/Title";
const char kDefaultText[] = "SetTitle";
constexpr uint32 kDefaultTargetId = 50001;
const char kDefaultTargetName[] = "DuplicateParamSet";
// Compared with 0 when used, so a number other than 0 also means with snapshots.
constexpr uint32 kDefaultWithSnapshots = 1;

// Text only: the commands are recognised by the comparisons in runOnSet and dbgParamSetModule, so
// a new command needs an entry here and a branch there.
const char* const kHelpLines[] = {
    "help | ?                                               : This help\n",
    "example                                                : print examples / default parameter\n",
    "----(information)\n",
    "info                                                   : print parameter set & snapshot module information\n",
    "ps_info      [prmset_id]                               : print PDB parameter set info.\n",
    "ss_info      [prmset_id] [ss_number]                   : print PDB snapshot info.\n",
    "----(Parameter Set)\n",
    "ps_cre       [prmset_id] [prmset_name]                 : create parameter set.\n",
    "ps_del       [prmset_id]                               : delete parameter set.\n",
    "ps_add_dev   [prmset_id]                               : add device to parameter set.\n",
    "ps_add_compo [prmset_id] [uniqId]                      : add component to parameter set.\n",
    "ps_add_param [prmset_id] [uniqId] [addr] [x] [y]       : add parameter to parameter set.\n",
    "ps_add_link  [prmset_id] [link_group_id]               : add linkgroup to parameter set.\n",
    "ps_del_dev   [prmset_id]                               : delete device from parameter set.\n",
    "ps_del_compo [prmset_id] [uniqId]                      : delete component from parameter set.\n",
    "ps_del_param [prmset_id] [uniqId] [addr] [x] [y]       : delete parameter from parameter set.\n",
    "ps_del_link  [prmset_id] [link_group_id]               : delete linkgroup from parameter set.\n",
    "ps_set       [prmset_id] [address] [uint32]            : set uint32 value to parameter set info.\n",
    "ps_set_str   [prmset_id] [address] [string]            : set string value to parameter set info.\n",
    "ps_update_info [prmset_id]                             : update parameter set info.\n",
    "ps_dup       [src_id] [dst_id] [new_name] [with_ss=0/1]: duplicate parameter set.\n",
    "\n",
    "ps_set_add_dev   [prmset_id]                          : set to add device to parameter set.\n",
    "ps_set_add_compo [prmset_id] [uniqId]                 : set to add component to parameter set.\n",
    "ps_set_add_param [prmset_id] [uniqId] [addr] [x] [y]  : set to add parameter to parameter set.\n",
    "ps_set_add_link  [prmset_id] [link_group_id]          : set to add linkgroup to parameter set.\n",
    "ps_set_del_dev   [prmset_id]                          : set to delete device from parameter set.\n",
    "ps_set_del_compo [prmset_id] [uniqId]                 : set to delete component from parameter set.\n",
    "ps_set_del_param [prmset_id] [uniqId] [addr] [x] [y]  : set to delete parameter from parameter set.\n",
    "ps_set_del_link  [prmset_id] [link_group_id]          : set to delete linkgroup from parameter set.\n",
    "ps_edit                                               : do edit parameterset contents.\n",
    "----(Snapshot)\n",
    "ss_store     [prmset_id] [ss_number] [ss_name]          : store snapshot.\n",
    "ss_update    [prmset_id] [ss_number]                    : update snapshot.\n",
    "ss_recall    [prmset_id] [ss_number]                    : recall snapshot.\n",
    "ss_clear     [prmset_id] [ss_number]                    : clear snapshot.\n",
    "ss_set       [prmset_id] [ss_number] [address] [uint32] : set uint32 value to snapshot info.\n",
    "ss_set_str   [prmset_id] [ss_number] [address] [string] : set string value to snapshot info.\n",
    "ss_update_info [prmset_id] [ss_number]                  : update snapshot info.\n",
    "\n",
};

// Written out by hand and not built from the default constants above, so a changed default has to
// be changed here as well.
const char* const kExampleLines[] = {
    "----(examples / default parameter )\n",
    "ps_info      50000                      \n",
    "ps_cre       50000 ParameterSetTitle    \n",
    "ps_del       50000                      \n",
    "ps_add_dev   50000                      \n",
    "ps_add_compo 50000 201                  \n",
    "ps_add_param 50000 201 /Level 0 0       \n",
    "ps_add_link  50000 1                    \n",
    "ps_del_dev   50000                      \n",
    "ps_del_compo 50000 201                  \n",
    "ps_del_param 50000 201 /Level 0 0       \n",
    "ps_del_link  50000 1                    \n",
    "ps_set       50000 Info/Protect 1       \n",
    "ps_set_str   50000 Info/Title SetTitle  \n",
    "ps_update_info 50000                    \n",
    "ps_dup       50000 50001 DuplicateParamSet 1 \n",
    "ss_info      50000 1                    \n",
    "ss_store     50000 1 SnapshotTitle      \n",
    "ss_update    50000 1                    \n",
    "ss_recall    50000 1                    \n",
    "ss_clear     50000 1                    \n",
    "ss_set       50000 1 Info/Protect 1     \n",
    "ss_set_str   50000 1 Info/Title SetTitle \n",
    "ss_update_info 50000 1                  \n",
};

// Printed by printSetInfo in this order, one element each. The longest entry has 21 characters and
// fits the 22-character column; a longer one would push its value to the right but would not be
// cut.
const char* const kSetInfoAddresses[] = {
    "Info/ProductName",     "Info/ProductSubName",   "Info/DataType",           "Info/Protect",
    "Info/Title",           "Info/Comment",          "Info/OwnerName",          "Info/Uuid",
    "Info/Id",              "Info/TimeStamp/Year",   "Info/TimeStamp/Month",    "Info/TimeStamp/Day",
    "Info/TimeStamp/Hour",  "Info/TimeStamp/Minute", "Info/TimeStamp/Second",   "GPIOut/OutputMode",
    "SDPlay/TriggerMode",   "SDPlay/SongNumber",
};

// Printed by printSnapshotInfo in this order, in a column of 26 characters. An entry whose name
// begins with "LUXLibrary" is printed with eight elements, the others with one, so the spelling of
// a new entry decides how much of it is read.
const char* const kSnapshotInfoAddresses[] = {
    "Info/ProductName",      "Info/ProductSubName",   "Info/DataType",         "Info/Protect",
    "Info/Title",            "Info/Comment",          "Info/OwnerName",        "Info/TimeStamp/Year",
    "Info/TimeStamp/Month",  "Info/TimeStamp/Day",    "Info/TimeStamp/Hour",   "Info/TimeStamp/Minute",
    "Info/TimeStamp/Second", "Fading/On",             "Fading/FadeTime",       "LUXLibrary/Number",
    "LUXLibrary/RecallMode", "GPIOut/OutputMode",     "ExternalEvent/EventNumber",
};

// The typed arguments of one command, read by position with their defaults.
class Args {
public:
    // Keeps the pointer without copying the tokens, so the array must outlive this object. Here it
    // does, as the object lives only during one call of dbgParamSetModule.
    Args(uint32 argc, const StringElement* argv) : m_argc(argc), m_argv(argv) {}
    // The fallback applies only when the position is missing. "ps_dup 50000" has argc 2, so
    // number(2, 50001) gives 50001; a token that is present is converted whatever it holds.
    [[nodiscard]] uint32 number(uint32 i, uint32 fallback) const {
        return i < m_argc ? m_argv[i].dec2UInt() : fallback;
    }
    // Also falls back when the token's c_str() is null. Returns a string of its own, so a caller
    // that needs a pointer may take c_str() only within the same full expression or must keep the
    // string.
    [[nodiscard]] std::string text(uint32 i, const char* fallback) const {
        return i < m_argc && m_argv[i].c_str() != nullptr ? m_argv[i].c_str() : fallback;
    }

private:
    // Includes the command at index 0, so the first real argument is position 1.
    uint32 m_argc;
    const StringElement* m_argv;
};

PRMSET::ParameterSetFacade& facade() { return PRMSET::ParameterSetFacade::getInstance(); }

// Prints one line per address and picks the format from the type the database returns. The handle
// must be valid, which dbgParamSetModule checks before it gets here.
uint32 printSetInfo(DebugConsole& console, const PRMSET::ParameterSetHandle& handle) {
    PRMSET::ParameterSetFacade& f = facade();
    // The information database belongs to the set: hold the facade's lock while reading it.
    (void)f.readLock();
    const PDB::IParameterDB& db = f.parameterSetInfo(handle);
    for (const char* address : kSetInfoAddresses) {
        // Declared inside the loop so that a read that fails cannot show the value of the previous
        // address.
        HVariant value;
        (void)db.getVariant(value, db.getAddressId(PDB::UniqId(0), address), 0, 0, nullptr, 0);
        // A binary value is taken for a UUID: a handle is built from it just to get the printable
        // form. Another kind of binary address would need a branch of its own. Whatever is neither
        // string nor binary prints as an unsigned number.
        if (value.getType() == HVariant::STR) {
            (void)console.output("[%-22s] %s\n", address, value.toString());
        } else if (value.getType() == HVariant::BIN) {
            (void)console.output("[%-22s] %s\n", address, PRMSET::ParameterSetHandle(value).uuidString().c_str());
        } else {
            (void)console.output("[%-22s] %u\n", address, value.toUInt32());
        }
    }
    (void)f.readUnlock();
    // The loop above has no early return, because leaving it that way would skip readUnlock() and
    // keep the facade locked.
    return HLIB_OK;
}

// Builds each line in a string before printing, since an address may have several elements. As in
// printSetInfo, the database is a reference into the facade and is used only between readLock()
// and readUnlock().
uint32 printSnapshotInfo(DebugConsole& console, const PRMSET::ParameterSetHandle& handle, uint32 snapshot) {
    PRMSET::ParameterSetFacade& f = facade();
    (void)f.readLock();
    const PDB::IParameterDB& db = f.snapshotInfo(handle, snapshot);
    for (const char* address : kSnapshotInfoAddresses) {
        const PDB::AddressId id = db.getAddressId(PDB::UniqId(0), address);
        // rfind() with position 0 can match only at the start, so this is a prefix test:
        // "LUXLibrary/Number" gives 8 elements, "Fading/On" gives 1.
        const uint32 elements = std::string(address).rfind("LUXLibrary", 0) == 0 ? 8 : 1;
        // Holds only the address column and single numbers. Strings from the database are appended
        // to the line directly, so the size of this buffer does not cut them.
        char buffer[DebugConsole::kOutputSize];
        (void)std::snprintf(buffer, sizeof buffer, "[%-26s]", address);
        std::string line = buffer;
        for (uint32 x = 0; x < elements; ++x) {
            // A new variant for each element, so a failed read does not repeat its neighbour's
            // value.
            HVariant value;
            (void)db.getVariant(value, id, x, 0, nullptr, 0);
            if (value.getType() == HVariant::STR) {
                line += " ";
                line += value.toString();
            } else {
                (void)std::snprintf(buffer, sizeof buffer, " %u", value.toUInt32());
                line += buffer;
            }
        }
        // The newline comes after all elements, which keeps the eight LUXLibrary values on one
        // line.
        line += "\n";
        (void)printText(console, line);
    }
    (void)f.readUnlock();
    return HLIB_OK;
}

// Runs the commands that work on an existing set. The caller has already handled the ones that
// need none and has checked the handle, so no branch tests it again. The first matching comparison
// returns; no match gives HLIB_E_FAIL.
uint32 runOnSet(DebugConsole& console, const StringElement& command, const Args& args,
                const PRMSET::ParameterSetHandle& handle) {
    PRMSET::ParameterSetFacade& f = facade();
    // Argument 2 is read twice, as a component id and as a snapshot number, and each branch uses
    // the one that fits. For "ss_recall 50000 3" both become 3 and only the snapshot counts; with
    // argument 2 left out they become 201 and 1.
    const PDB::UniqId uniqId(args.number(2, kDefaultUniqId));
    const uint32 snapshot = args.number(2, kDefaultSnapshot);
    if (command == "ps_info") return printSetInfo(console, handle);
    if (command == "ss_info") return printSnapshotInfo(console, handle, snapshot);
    if (command == "ps_del") return f.deleteParameterSet(handle, 0);
    if (command == "ps_add_dev") return f.addDevice(handle, 0);
    if (command == "ps_add_compo") return f.addComponent(handle, uniqId, 0);
    // The component takes position 2, so address, x and y are at 3, 4 and 5. "ps_add_param 50000"
    // alone means component 201, address "Level", element 0, 0.
    if (command == "ps_add_param") {
        return f.addParameter(handle, uniqId, args.text(3, kDefaultAddress), args.number(4, 0), args.number(5, 0), 0);
    }
    // Reads argument 2 a third way: the values prepared above carry the defaults of a component or
    // a snapshot, not that of a link group.
    if (command == "ps_add_link") return f.addLinkGroup(handle, args.number(2, kDefaultLinkGroup), 0);
    if (command == "ps_del_dev") return f.removeDevice(handle, 0);
    if (command == "ps_del_compo") return f.removeComponent(handle, uniqId, 0);
    if (command == "ps_del_param") {
        return f.removeParameter(handle, uniqId, args.text(3, kDefaultAddress), args.number(4, 0), args.number(5, 0),
                                 0);
    }
    if (command == "ps_del_link") return f.removeLinkGroup(handle, args.number(2, kDefaultLinkGroup), 0);
    // From here to ps_set_del_link the commands call the facade's addition and remove setters
    // instead of the direct add and remove methods. The edit itself is a separate command,
    // ps_edit, which calls doEdit().
    if (command == "ps_set_add_dev") return f.setDeviceAddition(handle);
    if (command == "ps_set_add_compo") return f.setComponentAddition(handle, uniqId);
    if (command == "ps_set_add_param") {
        return f.setParameterAddition(handle, uniqId, args.text(3, kDefaultAddress), args.number(4, 0),
                                      args.number(5, 0));
    }
    if (command == "ps_set_add_link") return f.setLinkGroupAddition(handle, args.number(2, kDefaultLinkGroup));
    if (command == "ps_set_del_dev") return f.setDeviceRemove(handle);
    if (command == "ps_set_del_compo") return f.setComponentRemove(handle, uniqId);
    if (command == "ps_set_del_param") {
        return f.setParameterRemove(handle, uniqId, args.text(3, kDefaultAddress), args.number(4, 0),
                                    args.number(5, 0));
    }
    if (command == "ps_set_del_link") return f.setLinkGroupRemove(handle, args.number(2, kDefaultLinkGroup));
    // Both commands look up an address in the set's information and differ in the default address
    // and the type written. The write goes straight to the database; updateParameterSetInfo() is
    // called only by ps_update_info, so that is a second step for the user.
    if (command == "ps_set" || command == "ps_set_str") {
        PDB::IParameterDB& db = f.parameterSetInfo(handle);
        // The string returned by text() is a temporary that lives to the end of this statement, so
        // its c_str() stays valid throughout the lookup. Storing the pointer for later use would
        // leave it dangling.
        const PDB::AddressId id =
            db.getAddressId(PDB::UniqId(0), args.text(2, command == "ps_set" ? kDefaultInfoAddress : kDefaultTextAddress)
                                                .c_str());
        if (command == "ps_set") return db.setUInt32(id, 0, 0, args.number(3, kDefaultInfoValue), kSetSource);
        return db.setString(id, 0, 0, args.text(3, kDefaultText).c_str(), kSetSource);
    }
    if (command == "ps_update_info") return f.updateParameterSetInfo(handle, 0);
    // Argument 1 is the source, found by the caller; target id, name and snapshot flag follow.
    // "ps_dup 50000" copies to 50001 as "DuplicateParamSet" with snapshots, and a 0 as argument 4
    // leaves them out.
    if (command == "ps_dup") {
        return f.duplicateParameterSet(handle, args.number(2, kDefaultTargetId), args.text(3, kDefaultTargetName),
                                       args.number(4, kDefaultWithSnapshots) != 0, 0);
    }
    if (command == "ss_store") return f.storeSnapshot(handle, snapshot, args.text(3, kDefaultSnapshotName), 0);
    if (command == "ss_update") return f.updateSnapshot(handle, snapshot, 0);
    if (command == "ss_recall") return f.recallSnapshot(handle, snapshot, 0);
    if (command == "ss_clear") return f.clearSnapshot(handle, snapshot, 0);
    // Works like ps_set, but the snapshot number takes position 2, so the address moves to 3 and
    // the value to 4. Here too the update is a command of its own, ss_update_info.
    if (command == "ss_set" || command == "ss_set_str") {
        PDB::IParameterDB& db = f.snapshotInfo(handle, snapshot);
        const PDB::AddressId id =
            db.getAddressId(PDB::UniqId(0), args.text(3, command == "ss_set" ? kDefaultInfoAddress : kDefaultTextAddress)
                                                .c_str());
        if (command == "ss_set") return db.setUInt32(id, 0, 0, args.number(4, kDefaultInfoValue), kSetSource);
        return db.setString(id, 0, 0, args.text(4, kDefaultText).c_str(), kSetSource);
    }
    if (command == "ss_update_info") return f.updateSnapshotInfo(handle, snapshot, 0);
    // Prints the flag of the set first and that of the snapshot second: "1, 0" is a protected set
    // with an unprotected snapshot. The command does not appear in the help text.
    if (command == "test_is_protect") {
        (void)console.output("%u, %u\n", f.isParameterSetProtected(handle) ? 1u : 0u,
                             f.isSnapshotProtected(handle, snapshot) ? 1u : 0u);
        return HLIB_E_FAIL;
    }
    return HLIB_E_FAIL;
}

}  // namespace

// The order of the checks matters: commands that need no existing set come first, and whatever is
// left looks up the set named by argument 1, or 50000 without one. An unknown command therefore
// reaches runOnSet only if that set exists, and fails either way.
uint32 dbgParamSetModule(DebugConsole& console, uint32 argc, const StringElement* argv) {
    if (argc == 0) return HLIB_E_FAIL;
    const StringElement& command = argv[0];
    const Args args(argc, argv);
    if (command == "help" || command == "?") {
        for (const char* line : kHelpLines) (void)console.output("%s", line);
        return HLIB_OK;
    }
    if (command == "example") {
        for (const char* line : kExampleLines) (void)console.output("%s", line);
        return HLIB_OK;
    }
    if (command == "info") {
        // The bitwise or makes both printouts run even if one fails, where a logical or could skip
        // the second. The language does not fix which operand is evaluated first, and the merged
        // result no longer tells which of the two failed.
        const uint32 r = facade().debugPrintParameterSet() | facade().debugPrintSnapshot();
        (void)console.output("\n");
        return failureOnly(r);
    }
    // Must stay ahead of the lookup below, which would reject an id that has no set yet.
    if (command == "ps_cre") {
        return failureOnly(facade().createParameterSet(args.number(1, kDefaultId), args.text(2, kDefaultSetName), 0));
    }
    // Takes no set id: the edit is not tied to the set a command names, so it too comes before the
    // lookup.
    if (command == "ps_edit") return failureOnly(facade().doEdit(0));
    const PRMSET::ParameterSetHandle handle = facade().find(args.number(1, kDefaultId));
    // The one validity check for all commands in runOnSet; a branch moved above it would have to
    // check for itself.
    if (!handle.isValid()) return HLIB_E_FAIL;
    return failureOnly(runOnSet(console, command, args, handle));
}

}  // namespace DBGC
