// The home module: help, versions, ending the program, and requests to "DeviceControl" and "Sync".
#include "dbgc_DebugModules.h"
#include "dbgc_ModuleSupport.h"

#include <string>

#include "info_BasaltProductInfo.h"
#include "tms_AbstractThread.h"
#include "tms_ThreadRepository.h"

namespace DBGC {

namespace {

// Documentation addresses: connect takes no arguments.
const char kOwnAddress[] = "192.0.2.1";
const char kPeerAddress[] = "192.0.2.2";

const char* const kHelpLines[] = {
    "Top Command help -----------------\n",
    "＜共通コマンドヘルプ＞\n",
    "?                   :ヘルプファイル表示 \n",
    "moduleName          :サブモジュールに移動 \n",
    "/moduleName ...     :コマンドの絶対パス指定 \n",
    "..                  :標準モジュールに戻る \n",
    "log                 :デバッグ出力制御 \n",
    "logm                :デバッグ出力一括制御 \n",
    "; or : or #         :コメント（これより右側は実行しない） \n",
    "version             :バージョン情報表示 \n",
    "shutdown            :システム終了 \n",
    "\n",
    "＜モジュール一覧＞\n",
};

// One row of the version listing: format must hold exactly one %s, and kind is cast to VersionKind
// when the text is fetched.
struct VersionLine {
    const char* format;
    uint32 kind;
};

// The kinds have gaps (0, 2, 3, 4, 5, 7, 9, 10, 12), so each row carries its own number instead of
// using its index. The order of the rows is the order of printing.
const VersionLine kVersionLines[] = {
    {"Main    : %s\n", 0},  {"Player  : %s\n", 2}, {"DSP     : %s\n", 3}, {"Sub 1   : %s\n", 4},
    {"Sub 2   : %s\n", 5},  {"Sub 3   : %s\n", 7}, {"Sub 4   : %s\n", 9}, {"FPGA    : %s\n", 10},
    {"BIOS    : %s\n", 12},
};
// Here the array index itself is cast to VersionDanteKind, so moving an entry changes which
// version its label shows.
const char* const kDanteFormats[] = {"Dante 1 : %s\n", "Dante 2 : %s\n", "Dante 3 : %s\n"};

uint32 printHelp(DebugConsole& console) {
    for (const char* line : kHelpLines) (void)console.output("%s", line);
    // The module list is built from the shared module table, so a module added there appears in
    // the help without a change here.
    const uint32 count = getDebugModuleTableSize();
    for (uint32 i = 0; i < count; ++i) {
        (void)console.output("%-12s%s\n", gDebugModuleTable[i].name, gDebugModuleTable[i].description);
    }
    (void)console.output("\n");
    return HLIB_OK;
}

uint32 printVersions(DebugConsole& console) {
    BASALT::BasaltProductInfo& info = BASALT::BasaltProductInfo::getInstance();
    // The arrays take their sizes from the tables, so a new row gets its slot by itself. All the
    // texts are fetched before the first one is printed. The result of versionString is ignored,
    // and a text it leaves untouched prints as empty.
    std::string texts[sizeof kVersionLines / sizeof kVersionLines[0]];
    std::string dante[sizeof kDanteFormats / sizeof kDanteFormats[0]];
    for (size_t i = 0; i < sizeof kVersionLines / sizeof kVersionLines[0]; ++i) {
        (void)info.versionString(static_cast<BASALT::BasaltVersionInfo::VersionKind>(kVersionLines[i].kind), texts[i]);
    }
    for (size_t i = 0; i < sizeof kDanteFormats / sizeof kDanteFormats[0]; ++i) {
        dante[i] = info.versionDante(static_cast<BASALT::BasaltVersionInfo::VersionDanteKind>(i));
    }
    for (size_t i = 0; i < sizeof kVersionLines / sizeof kVersionLines[0]; ++i) {
        (void)console.output(kVersionLines[i].format, texts[i].c_str());
    }
    for (size_t i = 0; i < sizeof kDanteFormats / sizeof kDanteFormats[0]; ++i) {
        (void)console.output(kDanteFormats[i], dante[i].c_str());
    }
    return HLIB_OK;
}

// Any non-zero number selects ServerToClient, so 1 and 2 mean the same, and 0 gives
// ClientToServer.
const char* syncDirection(const StringElement& argument) {
    return argument.dec2UInt() != 0 ? "ServerToClient" : "ClientToServer";
}

const char* initReason(const StringElement& argument) {
    static const char* const kReasons[] = {"InitAll", "InitCurrent", "InitSystem", "InitSetting"};
    static const char* const kCodes[] = {"0", "1", "2", "3"};
    for (size_t i = 0; i < sizeof kCodes / sizeof kCodes[0]; ++i) {
        // The argument is compared as text with the codes, and the matching position picks the
        // reason: "2" gives InitSystem. An argument that matches none yields the empty string, not
        // a null pointer, so the caller can add it to its request unchecked.
        if (argument.isEqual(kCodes[i], true)) return kReasons[i];
    }
    return "";
}

}  // namespace

uint32 dbgTopModule(DebugConsole& console, uint32 argc, const StringElement* argv) {
    // argv[0] may be read only after this test.
    if (argc == 0) return HLIB_E_FAIL;
    const StringElement& command = argv[0];
    if (command == "help" || command == "?") return printHelp(console);
    if (command == "connect") {
        // What sendTo returns becomes the result of the command, here and in the other request
        // commands.
        return Request("Connect").add("OwnIP", kOwnAddress).add("TargetIP", kPeerAddress).sendTo("Sync");
    }
    if (command == "checkpin") {
        // Without a PIN nothing is sent, and the command still counts as successful.
        return argc < 2 ? HLIB_OK : Request("CheckAdminPIN").add("InputPIN", argv[1]).sendTo("Sync");
    }
    // Both commands send the same Synchronize request and differ only in its Reason. A missing
    // direction ends the command with success and no request; "sync 1" followed by a PIN asks for
    // ServerToClient.
    if (command == "sync" || command == "syncforcely") {
        if (argc < 2) return HLIB_OK;
        return Request("Synchronize")
            .add("SyncDirection", syncDirection(argv[1]))
            .add("Reason", command == "sync" ? "Sync" : "SyncForcely")
            .add("InputPIN", argv[2])
            .sendTo("DeviceControl");
    }
    if (command == "init") {
        // Only a missing code stops the request. An unknown code is still sent, with an empty
        // Reason, and is left for the receiver to judge.
        if (argc < 2) return HLIB_OK;
        return Request("Initialize").add("Reason", initReason(argv[1])).add("InputPIN", argv[2]).sendTo("DeviceControl");
    }
    if (command == "eraseconfig") return Request("EraseConfig").add("InputPIN", argv[1]).sendTo("DeviceControl");
    if (command == "load") {
        if (argc < 2) return HLIB_OK;
        return Request("LoadProject").add("Path", ".").add("FileName", argv[1]).add("InputPIN", argv[2]).sendTo(
            "DeviceControl");
    }
    if (command == "save") {
        // The request is built in steps because Category is added only under a condition.
        Request request("SaveProject");
        request.add("Path", ".").add("FileName", argv[1]);
        if (argc >= 2) request.add("Category", argv[2]);
        return request.sendTo("DeviceControl");
    }
    if (command == "disconnect") return Request("Disconnect").sendTo("Sync");
    if (command == "version") return printVersions(console);
    if (command == "shutdown") {
        // From a thread of the system the release returns at once and goes on on the System thread.
        (void)TMS::getThreadByName("System").release();
        // The command reports success whatever release() returned.
        return HLIB_OK;
    }
    // An unrecognised command ends here as a success without output, so a mistyped name gives no
    // error from this module.
    return HLIB_OK;
}

}  // namespace DBGC
