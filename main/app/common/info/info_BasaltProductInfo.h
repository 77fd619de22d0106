// The product-information and settings singleton: model, versions, folders and switches from "SystemSetting.ini".
#ifndef INFO_BASALTPRODUCTINFO_H
#define INFO_BASALTPRODUCTINFO_H

#include "fcache_IniFile.h"
#include "hlib_defs.h"
#include "info_BasaltVersionInfo.h"
#include "tms_SystemInfo.h"
#include "tms_SystemThread.h"
#include "tms_TMSMutex.h"

#include <string>
#include <vector>

namespace BASALT {

// PRODUCT_TYPE_COUNT sizes gProductName and gSyncVersion, so a new model goes before it and needs
// an entry in both tables. The type setters refuse the count itself: 6 cast to this type gets
// E_INFO.
enum ProductType : uint32 {
    PRODUCT_NONE = 0,
    PRODUCT_KRVB = 1,
    PRODUCT_KRVA = 2,
    PRODUCT_KRVF = 3,
    PRODUCT_KRVE = 4,
    PRODUCT_KRVC = 5,
    PRODUCT_TYPE_COUNT = 6,
};

enum ProductTypeGetMode : uint32 { PRODUCT_CURRENT = 0, PRODUCT_COMMITTED = 1, PRODUCT_SUGGESTED = 2 };

enum ApplicationType : uint32 { APP_NONE = 0, APP_FIRMWARE = 1, APP_FADER_IQC = 2, APP_EDITOR = 3 };

// DATA_DIR_COUNT sizes gDataPathTable and m_dataPaths. dataPath() answers the id 12, one past the
// last folder, with an empty string.
enum DataDirId : uint32 {
    DATA_ROOT = 0,
    DATA_CONFIG = 1,
    DATA_SETUP = 2,
    DATA_CURRENT = 3,
    DATA_PARAMETER_SET = 4,
    DATA_SNAPSHOT = 5,
    DATA_SNAPSHOT_NTV = 6,
    DATA_LUX = 7,
    DATA_SYSTEM = 8,
    DATA_EDITOR = 9,
    DATA_FILE_STORAGE = 10,
    DATA_CONDUCTOR = 11,
    DATA_DIR_COUNT = 12,
};

enum EtherPortId : uint32 { ETHER_PORT = 0, ETHER_PORT_DEVICE = 1, ETHER_PORT_DANTE = 2, ETHER_PORT_COUNT = 3 };

enum DebugOutputLevel : uint32 { DEBUG_OUTPUT_OFF = 0, DEBUG_OUTPUT_ERRORONLY = 1, DEBUG_OUTPUT_ALL = 2 };

typedef uint32 PhysicalCardType;

// Pairs a folder id with the text appended to a root: under the user root "/u", DATA_SNAPSHOT_NTV
// becomes "/u/SnapshotNTV".
struct DataPathRow {
    uint32 id;
    const char* suffix;
};

extern const char* const gProductName[PRODUCT_TYPE_COUNT];
extern const uint32 gSyncVersion[PRODUCT_TYPE_COUNT];
extern const DataPathRow gDataPathTable[DATA_DIR_COUNT];
// The length is part of the declaration, so adding a parameter means changing this number together
// with the table.
extern const TMS::SystemInfoNodeStruct gSysInfoNodeTable[23];

class BasaltProductInfo {
public:
    // Has the same value as BasaltVersionInfo::E_VERSION, so the code alone does not tell which of
    // the two classes refused a call.
    static constexpr uint32 E_INFO = 0x80000000u;

    static BasaltProductInfo& getInstance();
    ~BasaltProductInfo();
    // A member-wise copy would hold the same m_mutex pointer as its source, so copying is ruled
    // out.
    BasaltProductInfo(const BasaltProductInfo&) = delete;
    BasaltProductInfo& operator=(const BasaltProductInfo&) = delete;

    // Lifecycle and settings file.
    uint32 initialize(const char* directory);
    // When the file is rejected, the constructed values stay: a HUI baud rate of 115200 and an
    // empty firmware path, not the "./Firmware" that a missing file gives. initialize() still
    // returns HLIB_OK in that case.
    uint32 load(const char* directory);
    uint32 finalize();
    // Refused after a failed load, so that a partly read file is never replaced by what was read.
    uint32 save();
    // Moves the resource folders and the factory presets along with the path: "/sys" gives
    // "/sys/Font" and "/sys/FactoryPreset/LUX".
    uint32 setSystemDataPath(const std::string& path);
    // Moves the user side of dataPath() only: "/work/dev1" gives "/work/dev1/Config" for
    // DATA_CONFIG, while the factory-preset folder of the same id stays where it was.
    uint32 setUserFolder(const std::string& folder);
    // The device id whose user folder this is: the devices of one working folder then keep one
    // user-data copy each below the shared copy folder.
    uint32 setDeviceId(const std::string& deviceId);
    std::string deviceId() const;
    uint32 setTemporaryPath(const std::string& path);

    // Product.
    const char* productSeriesName() const;
    ProductType productType(ProductTypeGetMode mode = PRODUCT_CURRENT) const;
    const char* productName(ProductTypeGetMode mode = PRODUCT_CURRENT) const;
    // Takes no lock, and answers "---" for a value outside the enumeration, such as 9.
    const char* productNameIndex(ProductType type) const;
    uint32 productSyncVersion(ProductTypeGetMode mode = PRODUCT_CURRENT) const;
    // With writeModelFile (and not the editor), the model file in the working directory follows.
    uint32 setProductType(ProductType type, bool writeModelFile);
    uint32 setProductTypeSuggestion(ProductType type);
    uint32 applicationType() const;
    PhysicalCardType physicalCard() const;
    uint32 setPhysicalCardType(PhysicalCardType type);
    uint32 initPhysicalCardType();

    // Versions.
    uint32 version(BasaltVersionInfo::VersionKind kind) const;
    uint32 versionString(BasaltVersionInfo::VersionKind kind, std::string& out) const;
    std::string versionDante(BasaltVersionInfo::VersionDanteKind kind) const;
    std::string sheetVersionString() const;
    uint32 setVersion(BasaltVersionInfo::VersionKind kind, const char* text);
    uint32 setVersion(BasaltVersionInfo::VersionKind kind, const BasaltVersionItem& item);
    // The argument's type selects the reading: (unsigned char)0x12 becomes V0.12, while the
    // unsigned int 0x12 is stored as a finished version word by the overload below.
    uint32 setVersion(BasaltVersionInfo::VersionKind kind, unsigned char digits);
    uint32 setVersion(BasaltVersionInfo::VersionKind kind, unsigned int word);
    uint32 setVersionDante(BasaltVersionInfo::VersionDanteKind kind, unsigned int a, unsigned int b, unsigned int c,
                           unsigned int d);

    // Folders.
    std::string staticDataPath() const;
    std::string configComponentPath() const;
    std::string descriptorPath() const;
    std::string fontPath() const;
    std::string openingContentsPath() const;
    std::string helpContentsPath() const;
    std::string firmwarePath() const;
    std::string storagePath() const;
    std::string usbStoragePath() const;
    std::string sdStoragePath() const;
    std::string userfilePath() const;
    std::string logBasePath() const;
    std::string userLogPath() const;
    std::string developLogPath() const;
    std::string coreDumpPath() const;
    std::string temporaryPath() const;
    // factoryPreset picks the twin below the system data folder, as in "/sys/FactoryPreset/Setup"
    // beside "/ud/Setup" for DATA_SETUP.
    std::string dataPath(DataDirId id, bool factoryPreset = false) const;
    std::string backupDataPath() const;
    std::string qrcodeDomain() const;
    uint32 setQRCodeDomain(const std::string& domain);

    // Ports and switches.
    uint32 huiControlMode() const;
    uint32 huiPort() const;
    uint32 huiBaudRate() const;
    uint32 DIOPort() const;
    uint32 DIOBaudRate() const;
    uint32 ExtCtrlPort() const;
    uint32 ExtCtrlBaudRate() const;
    uint32 danteIF() const;
    uint32 debugOutputLevel() const;
    uint32 compilerLevel() const;
    uint32 compilerIntermediateFile() const;
    uint32 compilerSureToSucceed() const;
    // Signed because -1 is a real answer here: it is the value for a missing key and for text that
    // is not a number.
    int32 compilerOption() const;
    bool useMMSExplorer() const;
    bool useDebugConsole() const;
    bool isStartupDiag() const;
    bool useCpuLoad() const;
    bool compilerDebugInfo() const;
    std::string etherPort(EtherPortId id) const;
    // The IPv4 address the consoles listen on ("ConsoleBindAddress"); always one that parses.
    std::string consoleBindAddress() const;
    // The PIN the debug console sends with its erase request ("ConsoleErasePIN"); never printed.
    std::string consoleErasePIN() const;
    uint32 songFileMax() const;
    // Stores the level and writes it to the settings file.
    uint32 setDebugOutputLevel(DebugOutputLevel level);

protected:
    // Only getInstance() makes the process's instance; tests may make their own.
    BasaltProductInfo();

private:
    void deriveSystemFolders();
    void deriveUserFolders(const std::string& root);
    void readSettings();
    void setVersionTexts();
    // PRODUCT_NONE leaves no model file behind; for another type the file holds the bare product
    // name, such as "KRVf", without a line end.
    uint32 writeModelFile(ProductType type);

    // Null until initialize() has run. A getter that locks before then still returns its value,
    // but the scoped lock reports a debug break.
    TMS::TMSMutex* m_mutex = nullptr;
    FILECACHE::IniFile m_settings;
    ProductType m_committedType = PRODUCT_NONE;
    ProductType m_suggestedType = PRODUCT_NONE;
    ProductType m_currentType = PRODUCT_NONE;
    uint32 m_applicationType = APP_NONE;
    BasaltVersionInfo m_versions;
    std::string m_sheetVersion;
    PhysicalCardType m_physicalCard = 0;
    std::string m_systemDataPath;
    std::string m_staticDataPath;
    std::string m_firmwarePath;
    std::string m_storagePath;
    std::string m_usbStoragePath;
    std::string m_sdStoragePath;
    std::string m_descriptorPath;
    std::string m_componentPath;
    std::string m_fontPath;
    std::string m_openingContentsPath;
    std::string m_helpContentsPath;
    std::string m_userFilePath;
    std::string m_logBasePath;
    std::string m_userLogPath;
    std::string m_developLogPath;
    std::string m_coreDumpPath;
    std::string m_temporaryPath;
    // The second index separates a user folder from its factory-preset twin. The two sides hang
    // below different roots, which is why changing the user folder must leave the preset side
    // alone.
    std::string m_dataPaths[DATA_DIR_COUNT][2];
    std::string m_backupDataPath;
    std::string m_deviceId;
    std::string m_qrcodeDomain;
    uint32 m_huiControlMode = 0;
    uint32 m_huiPort = 0;
    // Also the result for a HUIBaudRate that is not a number: "fast" gives 115200, whereas a
    // DIOPort of "abc" gives 0.
    uint32 m_huiBaudRate = 115200;
    uint32 m_dioPort = 0;
    // Holds until a file has been read; a settings file without the DIOBaudRate key then gives
    // 115200, not this 0.
    uint32 m_dioBaudRate = 0;
    uint32 m_extCtrlPort = 0;
    uint32 m_extCtrlBaudRate = 0;
    std::string m_etherPorts[ETHER_PORT_COUNT];
    // Loopback is also the fallback for an address that does not parse, so a mistyped setting does
    // not open the consoles to other hosts.
    std::string m_consoleBindAddress = "127.0.0.1";
    std::string m_consoleErasePIN = "5908";
    uint32 m_danteIF = 0;
    bool m_useMMSExplorer = false;
    bool m_useDebugConsole = false;
    // Differs from the default of a readable file: without a DebugOutputLevel key the level
    // becomes DEBUG_OUTPUT_ALL.
    uint32 m_debugOutputLevel = DEBUG_OUTPUT_OFF;
    uint32 m_compilerLevel = 0;
    int32 m_compilerOption = -1;
    uint32 m_compilerIntermediateFile = 0;
    uint32 m_compilerSureToSucceed = 0;
    bool m_startupDiag = false;
    bool m_useCpuLoad = false;
    bool m_compilerDebugInfo = false;
};

// Appends the pieces of text between occurrences of delimiter; skipEmpty leaves empty pieces out.
uint32 splitString(std::vector<std::string>& out, const std::string& text, const std::string& delimiter,
                   bool skipEmpty);

// Registers the product's 23 system-information parameters with the root thread.
uint32 registSystemInfo(TMS::SystemThread& root);

}  // namespace BASALT

#endif  // INFO_BASALTPRODUCTINFO_H
