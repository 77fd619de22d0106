// The PDB module: project and component requests to "DeviceControl", and reads and writes of any
// database of the process by a "database/address" path.
#include <string>

#include "common_KRVAdminPin.h"
#include "dbgc_DebugModules.h"
#include "dbgc_ModuleSupport.h"
#include "pdb_ParameterDBCollection.h"

namespace DBGC {

namespace {

// Help text, printed entry by entry through "%s", so a percent sign in an entry would print as
// itself. Neighbouring literals with no comma between them join into one entry, as the component
// lines do.
const char* const kHelpLines[] = {
    "help | ?                               : This help\n",
    "save [file_name]                       : Save PDB file.\n",
    "load [file_name]                       : Load PDB file.\n",
    "add2 [id] [name] [ver] [num_x] [num_y] : Add component. [id]=UniqId, [name]=component name, [ver]=component "
    "major version, [num_x] [num_y]=component size\n",
    "del2 [id]                              : Delete component. [id]=UniqId\n",
    "add  [id] [name] [ver] [num_x] [num_y] : Add component. [id]=UniqId, [name]=component name, [ver]=component "
    "major version, [num_x] [num_y]=component size\n",
    "del  [id]                              : Delete component. [id]=UniqId\n",
    "show [addr_str]                        : Show all parameters. [addr_str]=parameter address string\n",
    "get  [addr_str] [x] [y]                : Get parameter value. [addr_str]=parameter address string, [x] "
    "[y]=parameter index\n",
    "set  [addr_str] [x] [y] [val]          : Set parameter value (except Binary). [addr_str]=parameter address "
    "string, [x] [y]=parameter index, [val]=value\n",
    "set  [addr_str] [x] [y] [val(0)] [val(1)] ... [val(N-1)] : Set parameter value (Binary). [addr_str]=parameter "
    "address string, [x] [y]=parameter index, [val]=byte value (2 digit, hexadecimal without '0x' prefix)\n",
    "\n",
};

// Turns a null c_str() into an empty string, so the result can go to a "%s" conversion or into a
// request. The pointer is the token's own, so use it only while the token lives.
const char* textOf(const StringElement& token) { return token.c_str() != nullptr ? token.c_str() : ""; }

// The path's database, looked up afresh for every command; the null database for an unknown name.
PDB::IParameterDB& databaseOf(const PDB::AddressId& id) { return PDB::gPDBCollection[id.instanceId()]; }

// Either test alone makes the value secret: the first needs only the address, the second also
// looks at the database, the two indexes and the address text. getValue and setValue both ask here
// before they choose the text to print.
bool isSecret(const PDB::IParameterDB& db, const PDB::AddressId& id) {
    return KRV::KRVAdminPin::isSecretParameter(id) ||
           isSecretValue(db, id.componentIndex(), id.addressIndex(), id.address().c_str());
}

// Lists the whole component the path belongs to: only the component index of the resolved id is
// used, so the address part of the path does not narrow the list. A component with no addresses
// prints nothing and still returns HLIB_OK.
uint32 showComponent(DebugConsole& console, const StringElement& path) {
    const PDB::AddressId id = PDB::gPDBCollection.getAddressId(path.c_str());
    const PDB::IParameterDB& db = databaseOf(id);
    const uint32 c = id.componentIndex();
    const uint32 count = db.addressNum(c);
    for (uint32 a = 0; a < count; ++a) (void)printText(console, db.paramInfo(db.getAddressId(c, a)).debugOutput());
    return HLIB_OK;
}

// Reads one element and prints it with the ids its path resolved to. Needs argv[1] to argv[3],
// which the caller guarantees by its argc check.
uint32 getValue(DebugConsole& console, const StringElement* argv) {
    const PDB::AddressId id = PDB::gPDBCollection.getAddressId(argv[1].c_str());
    const PDB::IParameterDB& db = databaseOf(id);
    const uint32 x = argv[2].dec2UInt();
    const uint32 y = argv[3].dec2UInt();
    HVariant value;
    const uint32 r = readValue(db, value, id, x, y);
    // Leave before any output, so a failed read is not shown as an empty value.
    if (HLIB_FAILED(r)) return r;
    // The mask replaces the text after the read, so a secret value stays out of the output. The
    // string object owns its text and keeps c_str() valid for the call below.
    const std::string text = isSecret(db, id) ? kSecretMask : valueText(value);
    (void)console.output("get component value: UniqID:%d ComponentIdx:%d AddressIdx:%d x:%d y:%d value:[%s]\n",
                         static_cast<int>(id.uniqId().value()), static_cast<int>(id.componentIndex()),
                         static_cast<int>(id.addressIndex()), static_cast<int>(x), static_cast<int>(y), text.c_str());
    return HLIB_OK;
}

uint32 setValue(DebugConsole& console, uint32 argc, const StringElement* argv) {
    const PDB::AddressId id = PDB::gPDBCollection.getAddressId(argv[1].c_str());
    PDB::IParameterDB& db = databaseOf(id);
    const uint32 x = argv[2].dec2UInt();
    const uint32 y = argv[3].dec2UInt();
    const StringElement& value = argv[4];
    // The values are the tail of argv: "set path 0 0 0a 1b" has argc 6, so 6 - 4 = 2 values start
    // at argv[4]. The caller's check for at least 5 keeps this unsigned subtraction from wrapping.
    const uint32 r = writeValue(db, id.componentIndex(), id.addressIndex(), x, y, &argv[4], argc - 4);
    (void)console.output("set component value: UniqID:%d ComponentIdx:%d AddressIdx:%d x:%d y:%d value:[%s]\n",
                         static_cast<int>(id.uniqId().value()), static_cast<int>(id.componentIndex()),
                         static_cast<int>(id.addressIndex()), static_cast<int>(x), static_cast<int>(y),
                         isSecret(db, id) ? kSecretMask : textOf(value));
    // The line above is printed whether or not the write succeeded and echoes the first value as
    // typed; the outcome is only in the return value.
    return failureOnly(r);
}

}  // namespace

// argc counts the command word itself, so a command with five arguments needs argc 6. Project and
// component commands become requests, while show, get and set work on the databases directly. An
// unknown command or a missing argument returns HLIB_E_FAIL.
uint32 dbgPDBModule(DebugConsole& console, uint32 argc, const StringElement* argv) {
    if (argc == 0) return HLIB_E_FAIL;
    const StringElement& command = argv[0];
    if (command == "help" || command == "?") {
        for (const char* line : kHelpLines) (void)console.output("%s", line);
        return HLIB_OK;
    }
    if (command == "save" || command == "load") {
        if (argc < 2) return HLIB_E_FAIL;
        // Both commands send the same attributes and differ only in the request name. The path is
        // fixed to ".", so the user chooses just the file name.
        return failureOnly(Request(command == "save" ? "SaveProject" : "LoadProject")
                               .add("Path", ".")
                               .add("FileName", textOf(argv[1]))
                               .sendTo("DeviceControl"));
    }
    if (command == "add") {
        if (argc < 6) return HLIB_E_FAIL;
        return failureOnly(Request("AddComponent")
                               .addNumber("UniqId", argv[1].dec2UInt())
                               .add("ComponentName", textOf(argv[2]))
                               .addNumber("Version", argv[3].dec2UInt())
                               .addNumber("NumX", argv[4].dec2UInt())
                               .addNumber("NumY", argv[5].dec2UInt())
                               .sendTo("DeviceControl"));
    }
    if (command == "del") {
        if (argc < 2) return HLIB_E_FAIL;
        return failureOnly(Request("DelComponent").addNumber("UniqId", argv[1].dec2UInt()).sendTo("DeviceControl"));
    }
    if (command == "show") return argc < 2 ? HLIB_E_FAIL : showComponent(console, argv[1]);
    if (command == "get") return argc < 4 ? HLIB_E_FAIL : getValue(console, argv);
    if (command == "set") return argc < 5 ? HLIB_E_FAIL : setValue(console, argc, argv);
    return HLIB_E_FAIL;
}

}  // namespace DBGC
