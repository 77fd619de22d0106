/*
 * Holds the process-wide record of product type, folders, ports, debug options and version texts,
 * filled from an ini file and handed out through locked getters. initialize() must come first: it
 * creates the mutex, then load() reads the ini file and readSettings() turns its text into
 * members, from which the derive functions build folder tables. The product type has current,
 * committed and suggested values, and setProductType() can also persist the choice in a model
 * file. Run-time setters change memory, and setDebugOutputLevel() also writes the settings back.
 * Two free functions stand beside the class, one splitting strings and one registering the system
 * information table.
 */
#include "info_BasaltProductInfo.h"

#include "fcache_FileAccessor.h"
#include "fsw.h"
#include "fsw_atomic.h"
#include "hlib_cfg.h"
#include "hlib_string_obsolete.h"
#include "hlib_strntol.h"
#include "vsock_wrappedSocket.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

// Debug breaks and log lines name this file by its path in the source tree.
static constexpr char kSourceFile[] = "main/app/common/info/info_BasaltProductInfo";

namespace BASALT {

// Indexed by ProductType, so the order must follow that enum and gSyncVersion below must keep the
// same order. Entry 0 also serves as the name for an out-of-range type in productNameIndex().
const char* const gProductName[PRODUCT_TYPE_COUNT] = {"---", "KRVb", "KRVa", "KRVf", "KRVe", "KRVc"};
const uint32 gSyncVersion[PRODUCT_TYPE_COUNT] = {0, 2, 4, 1, 1, 1};
// Each id must equal its own index, because the derive functions check this and skip a row that
// disagrees. The suffix is appended to both the user root and the factory preset root; the empty
// suffix of row 0 yields the root itself.
const DataPathRow gDataPathTable[DATA_DIR_COUNT] = {
    {0, ""},           {1, "/Config"},   {2, "/Setup"},  {3, "/Current"},
    {4, "/ParameterSet"}, {5, "/Snapshot"}, {6, "/SnapshotNTV"}, {7, "/LUX"},
    {8, "/System"},    {9, "/Editor"},   {10, "/FileStorage"}, {11, "/Conductor"},
};

namespace {

using TMS::SYSINFO_UNSIGNED;

}  // namespace

// registSystemInfo() takes the row count from the array size, so the 23 must be changed together
// with the rows: a larger number would register zero-filled entries, a smaller one would not
// compile.
const TMS::SystemInfoNodeStruct gSysInfoNodeTable[23] = {
    {"ProductState", 1, 0, SYSINFO_UNSIGNED, "0", "4", "0"},
    {"RunMode", 1, 0, SYSINFO_UNSIGNED, "0", "4", "0"},
    {"DebugState", 1, 0, SYSINFO_UNSIGNED, "0", "1", "0"},
    {"DiagState", 1, 0, SYSINFO_UNSIGNED, "0", "1", "0"},
    {"PanelState/IsProper", 1, 0, SYSINFO_UNSIGNED, "0", "1", "0"},
    {"PDBState", 1, 0, SYSINFO_UNSIGNED, "0", "2", "0"},
    {"KESTRELmState", 1, 0, SYSINFO_UNSIGNED, "0", "6", "0"},
    {"KESTRELpState", 1, 0, SYSINFO_UNSIGNED, "0", "4", "0"},
    {"HUIState", 1, 0, SYSINFO_UNSIGNED, "0", "1", "0"},
    {"GUIState", 1, 0, SYSINFO_UNSIGNED, "0", "1", "0"},
    {"InitState", 1, 0, SYSINFO_UNSIGNED, "0", "2", "0"},
    {"EditorState", 10, 0, SYSINFO_UNSIGNED, "0", "10", "0"},
    {"EditorSyncDirection", 10, 0, SYSINFO_UNSIGNED, "0", "2", "0"},
    {"VDPState", 1, 0, SYSINFO_UNSIGNED, "0", "1", "0"},
    {"CurrentFs", 1, 0, SYSINFO_UNSIGNED, "0", "96000", "96000"},
    {"DanteIF", 1, 0, SYSINFO_UNSIGNED, "0", "3", "1"},
    {"UpdateState/ModuleA", 1, 0, SYSINFO_UNSIGNED, "0", "2", "0"},
    {"UpdateState/ModuleB", 1, 0, SYSINFO_UNSIGNED, "0", "2", "0"},
    {"UpdateState/ModuleC", 1, 0, SYSINFO_UNSIGNED, "0", "2", "0"},
    {"UpdateState/DSP", 1, 0, SYSINFO_UNSIGNED, "0", "2", "0"},
    {"UpdateState/ModuleD", 1, 0, SYSINFO_UNSIGNED, "0", "2", "0"},
    {"UpdateState/FPGA", 1, 0, SYSINFO_UNSIGNED, "0", "2", "0"},
    {"UpdateFileState", 1, 0, SYSINFO_UNSIGNED, "0", "2", "0"},
};

namespace {

const char kSeriesName[] = "KRV";
// readSettings() looks this name up in gProductName, where it sits at index 2, so it must match an
// entry there exactly, including case.
const char kBuildModel[] = "KRVa";
const char kSettingsName[] = "./SystemSetting.ini";
// Used only in the log message; the file itself is opened through kSettingsName.
const char kSettingsFile[] = "SystemSetting.ini";
const char kModelFile[] = "./KRV.model";
const char kDefaultQRCodeDomain[] = "qrcode.example.com";
// setVersionTexts() takes the word after "ZR" as the version, and for the kernel text the word
// after that as the sheet version. The words before "ZR" are ignored.
const char kBootLoaderText[] = "BootLoaderVersion Emulation  ZR V0.00";
const char kKernelText[] = "KernelVersion Emulation  ZR V0.00 2.0";
// Written to the settings by setDebugOutputLevel() and parsed again by readSettings(), so the
// spellings must stay acceptable to both.
const char* const kDebugLevelNames[3] = {"OFF", "ERRORONLY", "ALL"};

const char kSetting[] = "Setting";
// Loopback unless the settings open the consoles to the network.
const char kDefaultConsoleBindAddress[] = "127.0.0.1";
// The PIN the debug console's "eraseconfig" hands to the erase request; a setting, not code.
const char kDefaultConsoleErasePIN[] = "5908";
const char kCompiler[] = "CompilerSetting";

void logLine(const char* file, unsigned line, const char* format, const char* arg) {
    hlib_cfg_devicelog_head(file, line);
    hlib_cfg_devicelog_msg(format, arg);
}

// The lambda takes unsigned char because std::toupper is undefined for negative values, which a
// plain char above 127 can have.
std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return (char)std::toupper(c); });
    return s;
}

// One trailing slash is dropped.
std::string pathRule(const char* text) {
    // Callers append suffixes that start with a slash, so "./Storage/" must become "./Storage" to
    // give "./Storage/usb" and not a double slash. Only one slash goes: "a//" becomes "a/".
    std::string s = text;
    if (!s.empty() && s.back() == '/') {
        s.pop_back();
    }
    return s;
}

bool booleanRule(const char* text) {
    // Case does not matter, so "on" and "True" count as true. Everything else, including empty
    // text and "2", is false.
    std::string u = upper(text);
    return u == "1" || u == "ON" || u == "TRUE";
}

// Decimal number; the fallback when no digit is read or the value overflows.
uint32 numberRule(const char* text, uint32 fallback) {
    // The conversion stops at the first character it cannot use and reports that place in end, so
    // trailing text is tolerated: "115200x" gives 115200.
    uint32 v = 0;
    const char* end = nullptr;
    if (HLIB_FAILED(hlib_strntoul(&v, text, &end, 10, 0xFFFFFFFFu)) || end == nullptr) {
        return fallback;
    }
    // A successful return does not prove that a number was present, so the consumed part is
    // searched for a digit. With "abc" nothing is consumed, the loop does not run and the fallback
    // is returned; a genuine "0" is found here and returned as 0.
    for (const char* p = text; p < end; ++p) {
        if (std::isdigit((unsigned char)*p)) {
            return v;
        }
    }
    return fallback;
}

// The folder of the running program; false when its path cannot be read.
bool executableFolder(std::string& out) {
    // One byte longer than the limit given to readlink, which does not terminate its result, so
    // the terminator written at index n fits even when n is 1024.
    char buf[1025];
    ssize_t n = readlink("/proc/self/exe", buf, 1024);
    if (n <= 0) {
        return false;
    }
    buf[n] = 0;
    std::string path(buf);
    size_t slash = path.find_last_of('/');
    // "/opt/app/main" gives "/opt/app". A program directly under the root gives an empty string,
    // which still counts as success.
    out = slash == std::string::npos ? std::string() : path.substr(0, slash);
    return true;
}

}  // namespace

BasaltProductInfo& BasaltProductInfo::getInstance() {
    // Constructed on the first call and initialised once even if several threads arrive together.
    // Settings are not read here; that waits for initialize().
    static BasaltProductInfo instance;
    return instance;
}

// These values remain in force when load() fails before readSettings() runs. Of the three, only
// the QR code domain is replaced from the settings; the temporary path changes through its setter.
BasaltProductInfo::BasaltProductInfo()
    : m_staticDataPath("."), m_temporaryPath("./Tmp"), m_qrcodeDomain(kDefaultQRCodeDomain) {}

// finalize() leaves the pointer null, so destruction after it deletes nothing a second time.
BasaltProductInfo::~BasaltProductInfo() { delete m_mutex; }

uint32 BasaltProductInfo::initialize(const char* directory) {
    // The mutex doubles as the initialised flag: a second call is refused until finalize() has
    // cleared it.
    if (m_mutex != nullptr) {
        return E_INFO;
    }
    // Must exist before load(), which locks it. The nothrow form turns an allocation failure into
    // E_INFO. The result of load() is dropped on purpose of the cast, so a missing settings file
    // still yields HLIB_OK and the members keep their earlier values.
    m_mutex = new (std::nothrow) TMS::TMSMutex("ProductInfo");
    if (m_mutex == nullptr) {
        return E_INFO;
    }
    (void)load(directory);
    return HLIB_OK;
}

uint32 BasaltProductInfo::load(const char* directory) {
    TMS::TMSScopedLock lock(m_mutex);
    // readAll() runs only if initialize() succeeded. On either failure no member is touched, since
    // readSettings() is reached only with the file loaded.
    if (HLIB_FAILED(m_settings.initialize(directory, FILECACHE::VDirTreeItem::ITEM_FILE, kSettingsName, true)) ||
        HLIB_FAILED(m_settings.readAll())) {
        logLine(kSourceFile, __LINE__, "[E] BasaltProductInfo::load() - Cannot load \"%s\".\n", kSettingsFile);
        return E_INFO;
    }
    readSettings();
    return HLIB_OK;
}

// Runs with the lock of load() held and calls setProductType(), which locks the same mutex again,
// so the mutex has to allow re-entry by its owning thread.
void BasaltProductInfo::readSettings() {
    const FILECACHE::IniFile& s = m_settings;
    std::string exeFolder;
    // The program's folder is the default for SystemDataPath, so the key is looked up only when
    // that folder is known. This must precede setProductType(), which derives the system folders
    // from m_systemDataPath.
    if (executableFolder(exeFolder)) {
        m_systemDataPath = s.item(kSetting, "SystemDataPath", exeFolder.c_str());
    }
    std::string app = upper(s.item("ProductInfo", "ApplicationType", ""));
    // The text is already in upper case, so the setting is case-insensitive; an absent or unknown
    // value becomes APP_NONE.
    m_applicationType = app == "FIRMWARE" ? APP_FIRMWARE
                        : app == "FADER_IQC" ? APP_FADER_IQC
                        : app == "EDITOR"    ? APP_EDITOR
                                             : APP_NONE;

    ProductType type = PRODUCT_KRVA;
    for (uint32 i = 0; i < PRODUCT_TYPE_COUNT; ++i) {
        if (std::string(gProductName[i]) == kBuildModel) {
            type = (ProductType)i;
        }
    }
    // Set directly because setProductType() with false returns before it commits. Current and
    // committed types therefore agree after loading, without the model file being written.
    m_committedType = type;
    (void)setProductType(type, false);
    setVersionTexts();

    m_firmwarePath = pathRule(s.item(kSetting, "FirmwarePath", "./Firmware"));
    m_storagePath = pathRule(s.item(kSetting, "StoragePath", "./Storage"));
    // Built from the trimmed storage path, so these two follow StoragePath and have no settings of
    // their own.
    m_usbStoragePath = m_storagePath + "/usb";
    m_sdStoragePath = m_storagePath + "/sd";
    deriveUserFolders(pathRule(s.item(kSetting, "UserDataPath", "./UserData")));
    m_backupDataPath = pathRule(s.item(kSetting, "UserDataBackupPath", "./UserDataBackup"));
    m_qrcodeDomain = pathRule(s.item(kSetting, "QRCodeDomain", kDefaultQRCodeDomain));
    m_userFilePath = pathRule(s.item(kSetting, "UserFilePath", "./UserFile"));
    m_logBasePath = pathRule(s.item(kSetting, "LogBasePath", "./Log"));
    m_userLogPath = pathRule(s.item(kSetting, "UserLogPath", "./Log/User"));
    m_developLogPath = pathRule(s.item(kSetting, "DevelopLogPath", "./Log/Develop"));
    m_coreDumpPath = pathRule(s.item(kSetting, "CoreDumpPath", "./Core"));

    // Indexed by m_applicationType, which was set above to one of four values; a new application
    // type needs an entry here. Without UseHUI the mode is 0 whatever the application.
    static const uint32 kHuiModeByApplication[4] = {2, 1, 2, 2};
    m_huiControlMode = booleanRule(s.item(kSetting, "UseHUI", "")) ? kHuiModeByApplication[m_applicationType] : 0;
    m_huiPort = numberRule(s.item(kSetting, "HUIPort", "0"), 0);
    m_huiBaudRate = numberRule(s.item(kSetting, "HUIBaudRate", "115200"), 115200);
    // The text default and the numeric fallback cover different cases: an absent key reads as "1"
    // and gives 1, while text without a number gives 0. ExtCtrlPort works the same way.
    m_dioPort = numberRule(s.item(kSetting, "DIOPort", "1"), 0);
    m_dioBaudRate = numberRule(s.item(kSetting, "DIOBaudRate", "115200"), 115200);
    m_extCtrlPort = numberRule(s.item(kSetting, "ExtCtrlPort", "1"), 0);
    m_extCtrlBaudRate = numberRule(s.item(kSetting, "ExtCtrlBaudRate", "115200"), 115200);
    m_etherPorts[ETHER_PORT] = s.item(kSetting, "EtherPort", "eth0");
    m_etherPorts[ETHER_PORT_DEVICE] = s.item(kSetting, "EtherPortDevice", "eth1");
    m_etherPorts[ETHER_PORT_DANTE] = s.item(kSetting, "EtherPortDante", "vmac1");
    m_danteIF = numberRule(s.item(kSetting, "DanteIF", "1"), 1);
    hlib_cfg_devicelog_head(kSourceFile, __LINE__);
    hlib_cfg_devicelog_msg("[i] DanteIF is %d\n", (int)m_danteIF);
    m_useMMSExplorer = booleanRule(s.item(kSetting, "UseMMSExplorer", ""));
    m_useDebugConsole = booleanRule(s.item(kSetting, "UseDebugConsole", ""));
    m_consoleBindAddress = s.item(kSetting, "ConsoleBindAddress", kDefaultConsoleBindAddress);
    netc_addr parsed;
    // The parse serves only as a check and its result is discarded; the address is kept as text. A
    // value that fails is logged first, while the rejected text is still in the member, and then
    // replaced by the loopback default.
    if (HLIB_FAILED(vsock_pton(NETC_AF_INET, m_consoleBindAddress.c_str(), &parsed))) {
        hlib_cfg_devicelog_head(kSourceFile, __LINE__);
        hlib_cfg_devicelog_msg("[W] BasaltProductInfo::readSettings - ConsoleBindAddress \"%s\" is not an IPv4 "
                               "address: the consoles listen on %s.\n",
                               m_consoleBindAddress.c_str(), kDefaultConsoleBindAddress);
        m_consoleBindAddress = kDefaultConsoleBindAddress;
    }
    m_consoleErasePIN = s.item(kSetting, "ConsoleErasePIN", kDefaultConsoleErasePIN);

    std::string level = upper(s.item(kSetting, "DebugOutputLevel", "2"));
    // Numbers and names are both accepted, and "ON" means errors only. Anything unrecognised, as
    // well as "2" and "ALL", selects full output.
    m_debugOutputLevel = (level == "0" || level == "OFF")                     ? DEBUG_OUTPUT_OFF
                         : (level == "1" || level == "ERRORONLY" || level == "ON") ? DEBUG_OUTPUT_ERRORONLY
                                                                                  : DEBUG_OUTPUT_ALL;

    m_compilerLevel = numberRule(s.item(kCompiler, "Level", "100"), 100);
    std::string option = s.item(kCompiler, "Option", "-1");
    // "-1" is tested first because the number parser is for unsigned values. Unreadable text falls
    // back to 0xFFFFFFFF, which becomes -1 in the int32, so both routes give the same result.
    m_compilerOption = option == "-1" ? -1 : (int32)numberRule(option.c_str(), 0xFFFFFFFFu);
    std::string intermediate = s.item(kCompiler, "IntermediateFile", "0");
    // Here "-1" means 0, as does unreadable text; SureToSucceed below follows the same rule.
    m_compilerIntermediateFile = intermediate == "-1" ? 0 : numberRule(intermediate.c_str(), 0);
    std::string sure = s.item(kCompiler, "SureToSucceed", "0");
    m_compilerSureToSucceed = sure == "-1" ? 0 : numberRule(sure.c_str(), 0);
    m_compilerDebugInfo = std::string(s.item(kCompiler, "DebugInfo", "-1")) == "1";
    m_startupDiag = booleanRule(s.item(kSetting, "StartupDiag", ""));
    m_useCpuLoad = booleanRule(s.item(kSetting, "UseCpuLoad", ""));
}

// Splitting with empty pieces skipped absorbs the double space, so the boot loader text gives
// "BootLoaderVersion", "Emulation", "ZR", "V0.00" and the version is the piece after "ZR".
void BasaltProductInfo::setVersionTexts() {
    std::vector<std::string> pieces;
    (void)splitString(pieces, kBootLoaderText, " ", true);
    // The bound i + 1 keeps pieces[i + 1] valid and also copes with an empty list; writing size()
    // - 1 instead would wrap around on it.
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (pieces[i] == "ZR") {
            (void)m_versions.setVersion(BasaltVersionInfo::VERSION_BOOTLOADER, pieces[i + 1].c_str());
            break;
        }
    }
    // Stays in place when the kernel text has no sheet piece of the expected form.
    m_sheetVersion = "--";
    // splitString() appends to its output, so the boot loader pieces have to be removed first.
    pieces.clear();
    (void)splitString(pieces, kKernelText, " ", true);
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (pieces[i] != "ZR") {
            continue;
        }
        (void)m_versions.setVersion(BasaltVersionInfo::VERSION_KERNEL, pieces[i + 1].c_str());
        if (i + 2 < pieces.size()) {
            const std::string& sheet = pieces[i + 2];
            // Expects a hex digit, a dot and a hex digit; further characters are ignored. The
            // length test comes first so that the indexing stays in range.
            if (sheet.size() >= 3 && std::isxdigit((unsigned char)sheet[0]) && sheet[1] == '.' &&
                std::isxdigit((unsigned char)sheet[2])) {
                // The two digits are swapped and the dot dropped: "2.0" becomes "02", and "a.1"
                // would become "1A".
                m_sheetVersion = {(char)std::toupper((unsigned char)sheet[2]), (char)std::toupper((unsigned char)sheet[0])};
            }
        }
        break;
    }
    (void)setProgrammedVersion(m_versions);
}

// Clearing the pointer lets initialize() run again. The other members keep their values, and no
// lock is taken because the mutex itself is being destroyed, so other threads must be done with
// the object.
uint32 BasaltProductInfo::finalize() {
    delete m_mutex;
    m_mutex = nullptr;
    return HLIB_OK;
}

// Writes what m_settings holds, not the members. A path, device ID or QR code domain changed
// through its setter is not copied there and so is not saved.
uint32 BasaltProductInfo::save() {
    TMS::TMSScopedLock lock(m_mutex);
    return m_settings.writeAll(false);
}

// Rebuilds everything that depends on m_systemDataPath, so it must run after each change of that
// member. It fills column 1 of m_dataPaths, the factory presets; column 0 belongs to
// deriveUserFolders().
void BasaltProductInfo::deriveSystemFolders() {
    const std::string& s = m_systemDataPath;
    m_descriptorPath = s + "/Descriptor";
    m_componentPath = s + "/Component";
    m_fontPath = s + "/Font";
    m_openingContentsPath = s + "/Opening";
    m_helpContentsPath = s + "/Help";
    std::string factory = s + "/FactoryPreset";
    for (uint32 i = 0; i < DATA_DIR_COUNT; ++i) {
        // A row out of place would store its suffix under the wrong folder ID, so it raises a
        // debug break and its entry is left unchanged.
        if (gDataPathTable[i].id != i) {
            hlib_cfg_dbgbrk(kSourceFile, __LINE__);
            continue;
        }
        m_dataPaths[i][1] = factory + gDataPathTable[i].suffix;
    }
}

// Fills column 0 of m_dataPaths. The root should carry no trailing slash, since suffixes begin
// with one: "./UserData" and "/Config" give "./UserData/Config". The root itself is kept only as
// entry 0, whose suffix is empty.
void BasaltProductInfo::deriveUserFolders(const std::string& root) {
    for (uint32 i = 0; i < DATA_DIR_COUNT; ++i) {
        if (gDataPathTable[i].id != i) {
            hlib_cfg_dbgbrk(kSourceFile, __LINE__);
            continue;
        }
        m_dataPaths[i][0] = root + gDataPathTable[i].suffix;
    }
}

uint32 BasaltProductInfo::setSystemDataPath(const std::string& path) {
    m_systemDataPath = path;
    deriveSystemFolders();
    return HLIB_OK;
}

uint32 BasaltProductInfo::setUserFolder(const std::string& folder) {
    // Replaces the user folders only; the factory preset folders and the backup path stay as they
    // are.
    deriveUserFolders(folder);
    return HLIB_OK;
}

uint32 BasaltProductInfo::setDeviceId(const std::string& deviceId) {
    TMS::TMSScopedLock lock(m_mutex);
    m_deviceId = deviceId;
    return HLIB_OK;
}

uint32 BasaltProductInfo::setTemporaryPath(const std::string& path) {
    m_temporaryPath = path;
    return HLIB_OK;
}

const char* BasaltProductInfo::productSeriesName() const { return kSeriesName; }

ProductType BasaltProductInfo::productType(ProductTypeGetMode mode) const {
    TMS::TMSScopedLock lock(m_mutex);
    switch (mode) {
        case PRODUCT_COMMITTED:
            return m_committedType;
        case PRODUCT_SUGGESTED:
            return m_suggestedType;
        // Any other mode value falls back to the current type.
        default:
            return m_currentType;
    }
}

const char* BasaltProductInfo::productName(ProductTypeGetMode mode) const {
    // The lock is released when productType() returns, yet the pointer stays valid because it
    // refers to a constant table, not to a member.
    return productNameIndex(productType(mode));
}

const char* BasaltProductInfo::productNameIndex(ProductType type) const {
    return type < PRODUCT_TYPE_COUNT ? gProductName[type] : gProductName[PRODUCT_NONE];
}

uint32 BasaltProductInfo::productSyncVersion(ProductTypeGetMode mode) const {
    ProductType t = productType(mode);
    return t < PRODUCT_TYPE_COUNT ? gSyncVersion[t] : 0;
}

// Expects a type already checked against PRODUCT_TYPE_COUNT, as setProductType() does, because it
// indexes the name table directly. The file's presence carries meaning: a real type writes its
// name, PRODUCT_NONE removes the file.
uint32 BasaltProductInfo::writeModelFile(ProductType type) {
    if (type != PRODUCT_NONE) {
        const char* name = gProductName[type];
        // The length excludes the terminator, so "KRVa" is written as four bytes.
        uint32 len = 0;
        (void)hlib_strnlen_s(name, 10, &len);
        uint32 rc = fsw_atomicWriteFile(kModelFile, name, len);
        (void)fsw_sync();
        return HLIB_FAILED(rc) ? E_INFO : HLIB_OK;
    }
    uint32 rc = HLIB_OK;
    // A file that is already absent counts as success, so clearing the type twice is harmless.
    if (FILECACHE::FileAccessor::isExist(kModelFile)) {
        rc = FILECACHE::FileAccessor::remove(kModelFile, false);
    }
    (void)fsw_sync();
    return HLIB_FAILED(rc) ? E_INFO : HLIB_OK;
}

// With writeModel false only the current type changes, leaving the committed one to show what was
// last confirmed. An out-of-range type is refused before anything is changed.
uint32 BasaltProductInfo::setProductType(ProductType type, bool writeModel) {
    TMS::TMSScopedLock lock(m_mutex);
    if (type >= PRODUCT_TYPE_COUNT) {
        return E_INFO;
    }
    m_currentType = type;
    deriveSystemFolders();
    if (!writeModel) {
        return HLIB_OK;
    }
    uint32 rc = HLIB_OK;
    // An editor application commits the type in memory but leaves the model file alone, and rc
    // stays HLIB_OK.
    if (m_applicationType != APP_EDITOR) {
        rc = writeModelFile(type);
    }
    // Reached whatever writeModelFile() returned; the caller learns of a failed write from rc
    // alone.
    m_committedType = m_currentType;
    return rc;
}

// Only records the suggestion for productType(PRODUCT_SUGGESTED); the current and committed types
// and the folders are unaffected.
uint32 BasaltProductInfo::setProductTypeSuggestion(ProductType type) {
    TMS::TMSScopedLock lock(m_mutex);
    if (type >= PRODUCT_TYPE_COUNT) {
        return E_INFO;
    }
    m_suggestedType = type;
    return HLIB_OK;
}

uint32 BasaltProductInfo::applicationType() const {
    TMS::TMSScopedLock lock(m_mutex);
    return m_applicationType;
}

PhysicalCardType BasaltProductInfo::physicalCard() const { return m_physicalCard; }

uint32 BasaltProductInfo::setPhysicalCardType(PhysicalCardType type) {
    m_physicalCard = type;
    return HLIB_OK;
}

uint32 BasaltProductInfo::initPhysicalCardType() { return HLIB_OK; }

// This and the following version methods add only the lock; parsing, storage and results come from
// m_versions.
uint32 BasaltProductInfo::version(BasaltVersionInfo::VersionKind kind) const {
    TMS::TMSScopedLock lock(m_mutex);
    return m_versions.version(kind);
}

uint32 BasaltProductInfo::versionString(BasaltVersionInfo::VersionKind kind, std::string& out) const {
    TMS::TMSScopedLock lock(m_mutex);
    return m_versions.versionString(kind, out);
}

std::string BasaltProductInfo::versionDante(BasaltVersionInfo::VersionDanteKind kind) const {
    TMS::TMSScopedLock lock(m_mutex);
    return m_versions.versionDante(kind);
}

// Holds the two swapped digits from setVersionTexts(), or "--" when none were found.
std::string BasaltProductInfo::sheetVersionString() const {
    TMS::TMSScopedLock lock(m_mutex);
    return m_sheetVersion;
}

uint32 BasaltProductInfo::setVersion(BasaltVersionInfo::VersionKind kind, const char* text) {
    TMS::TMSScopedLock lock(m_mutex);
    return m_versions.setVersion(kind, text);
}

uint32 BasaltProductInfo::setVersion(BasaltVersionInfo::VersionKind kind, const BasaltVersionItem& item) {
    TMS::TMSScopedLock lock(m_mutex);
    return m_versions.setVersion(kind, item);
}

uint32 BasaltProductInfo::setVersion(BasaltVersionInfo::VersionKind kind, unsigned char digits) {
    TMS::TMSScopedLock lock(m_mutex);
    return m_versions.setVersion(kind, digits);
}

uint32 BasaltProductInfo::setVersion(BasaltVersionInfo::VersionKind kind, unsigned int word) {
    TMS::TMSScopedLock lock(m_mutex);
    return m_versions.setVersion(kind, word);
}

uint32 BasaltProductInfo::setVersionDante(BasaltVersionInfo::VersionDanteKind kind, unsigned int a, unsigned int b,
                                          unsigned int c, unsigned int d) {
    TMS::TMSScopedLock lock(m_mutex);
    return m_versions.setVersionDante(kind, a, b, c, d);
}

// The return value is built before the local lock is destroyed, so a string is copied while the
// mutex is held. Return types must stay values: a reference would let the caller read the member
// after the lock is gone.
#define INFO_LOCKED_GETTER(type, name, expr)   \
    type BasaltProductInfo::name() const {     \
        TMS::TMSScopedLock lock(m_mutex);      \
        return expr;                           \
    }

INFO_LOCKED_GETTER(std::string, staticDataPath, m_staticDataPath)
INFO_LOCKED_GETTER(std::string, configComponentPath, m_componentPath)
INFO_LOCKED_GETTER(std::string, descriptorPath, m_descriptorPath)
INFO_LOCKED_GETTER(std::string, fontPath, m_fontPath)
INFO_LOCKED_GETTER(std::string, openingContentsPath, m_openingContentsPath)
INFO_LOCKED_GETTER(std::string, helpContentsPath, m_helpContentsPath)
INFO_LOCKED_GETTER(std::string, firmwarePath, m_firmwarePath)
INFO_LOCKED_GETTER(std::string, storagePath, m_storagePath)
INFO_LOCKED_GETTER(std::string, usbStoragePath, m_usbStoragePath)
INFO_LOCKED_GETTER(std::string, sdStoragePath, m_sdStoragePath)
INFO_LOCKED_GETTER(std::string, userfilePath, m_userFilePath)
INFO_LOCKED_GETTER(std::string, logBasePath, m_logBasePath)
INFO_LOCKED_GETTER(std::string, userLogPath, m_userLogPath)
INFO_LOCKED_GETTER(std::string, developLogPath, m_developLogPath)
INFO_LOCKED_GETTER(std::string, coreDumpPath, m_coreDumpPath)
INFO_LOCKED_GETTER(std::string, temporaryPath, m_temporaryPath)
INFO_LOCKED_GETTER(std::string, backupDataPath, m_backupDataPath)
INFO_LOCKED_GETTER(std::string, deviceId, m_deviceId)
INFO_LOCKED_GETTER(std::string, qrcodeDomain, m_qrcodeDomain)
INFO_LOCKED_GETTER(uint32, huiControlMode, m_huiControlMode)
INFO_LOCKED_GETTER(uint32, huiPort, m_huiPort)
INFO_LOCKED_GETTER(uint32, huiBaudRate, m_huiBaudRate)
INFO_LOCKED_GETTER(uint32, DIOPort, m_dioPort)
INFO_LOCKED_GETTER(uint32, DIOBaudRate, m_dioBaudRate)
INFO_LOCKED_GETTER(uint32, ExtCtrlPort, m_extCtrlPort)
INFO_LOCKED_GETTER(uint32, ExtCtrlBaudRate, m_extCtrlBaudRate)
INFO_LOCKED_GETTER(uint32, danteIF, m_danteIF)
INFO_LOCKED_GETTER(uint32, debugOutputLevel, m_debugOutputLevel)
INFO_LOCKED_GETTER(uint32, compilerLevel, m_compilerLevel)
INFO_LOCKED_GETTER(uint32, compilerIntermediateFile, m_compilerIntermediateFile)
INFO_LOCKED_GETTER(uint32, compilerSureToSucceed, m_compilerSureToSucceed)
INFO_LOCKED_GETTER(int32, compilerOption, m_compilerOption)
INFO_LOCKED_GETTER(bool, useMMSExplorer, m_useMMSExplorer)
INFO_LOCKED_GETTER(bool, useDebugConsole, m_useDebugConsole)
INFO_LOCKED_GETTER(bool, isStartupDiag, m_startupDiag)
INFO_LOCKED_GETTER(bool, useCpuLoad, m_useCpuLoad)

#undef INFO_LOCKED_GETTER

bool BasaltProductInfo::compilerDebugInfo() const { return m_compilerDebugInfo; }

uint32 BasaltProductInfo::songFileMax() const { return 150; }

std::string BasaltProductInfo::dataPath(DataDirId id, bool factoryPreset) const {
    // Checked before the array is indexed; an unknown ID gives an empty string, not an error code.
    if (id >= DATA_DIR_COUNT) {
        return std::string();
    }
    TMS::TMSScopedLock lock(m_mutex);
    return m_dataPaths[id][factoryPreset ? 1 : 0];
}

uint32 BasaltProductInfo::setQRCodeDomain(const std::string& domain) {
    TMS::TMSScopedLock lock(m_mutex);
    // An empty domain is refused and the previous one stays in use.
    if (domain.empty()) {
        return E_INFO;
    }
    m_qrcodeDomain = domain;
    return HLIB_OK;
}

std::string BasaltProductInfo::consoleBindAddress() const {
    TMS::TMSScopedLock lock(m_mutex);
    return m_consoleBindAddress;
}

std::string BasaltProductInfo::consoleErasePIN() const {
    TMS::TMSScopedLock lock(m_mutex);
    return m_consoleErasePIN;
}

std::string BasaltProductInfo::etherPort(EtherPortId id) const {
    TMS::TMSScopedLock lock(m_mutex);
    // An ID outside the table gives an empty name.
    return id < ETHER_PORT_COUNT ? m_etherPorts[id] : std::string();
}

// Takes effect in memory at once and is then written to the settings file, so the next load starts
// with it. The return value reports the file write; a failure there does not undo the new level.
uint32 BasaltProductInfo::setDebugOutputLevel(DebugOutputLevel level) {
    TMS::TMSScopedLock lock(m_mutex);
    m_debugOutputLevel = level;
    // A level above DEBUG_OUTPUT_ALL is saved as "ALL", which keeps the index inside the name
    // table, while the member holds the value as passed.
    const char* name = kDebugLevelNames[level <= DEBUG_OUTPUT_ALL ? level : DEBUG_OUTPUT_ALL];
    (void)m_settings.addItem(kSetting, "DebugOutputLevel", name);
    return m_settings.writeAll(false);
}

// Appends to out without clearing it. Splitting "a  b" at a space gives "a", "", "b", or "a", "b"
// with skipEmpty. Empty text gives one empty piece unless skipEmpty is set.
uint32 splitString(std::vector<std::string>& out, const std::string& text, const std::string& delimiter,
                   bool skipEmpty) {
    size_t start = 0;
    for (;;) {
        // An empty delimiter would be found at every position without advancing, so it is treated
        // as not found and the whole text becomes one piece.
        size_t at = delimiter.empty() ? std::string::npos : text.find(delimiter, start);
        std::string piece = text.substr(start, at == std::string::npos ? std::string::npos : at - start);
        if (!(skipEmpty && piece.empty())) {
            out.push_back(piece);
        }
        if (at == std::string::npos) {
            break;
        }
        // After a trailing delimiter start equals the text length, which substr still accepts, so
        // the last round yields an empty piece and ends the loop.
        start = at + delimiter.size();
    }
    return HLIB_OK;
}

uint32 registSystemInfo(TMS::SystemThread& root) {
    // Passes the constant table and its row count to the given root, and returns that call's
    // result unchanged.
    return root.addSystemInfo(gSysInfoNodeTable, sizeof gSysInfoNodeTable / sizeof gSysInfoNodeTable[0]);
}

}  // namespace BASALT
