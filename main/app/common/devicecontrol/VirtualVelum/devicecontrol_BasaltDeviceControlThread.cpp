#include "devicecontrol_BasaltDeviceControlThread.h"

#include "common_BasaltLocalFileLists.h"
#include "common_BasaltStorageMountChecker.h"
#include "common_KRVCompilerFunc.h"
#include "common_KRVConfigFunc.h"
#include "common_KRVEditFlagFunc.h"
#include "fcache_MBDFFileBlock.h"
#include "fsw_atomic.h"
#include "hlib_WMSG.h"
#include "hlib_cfg.h"
#include "info_BasaltProductInfo.h"
#include "kestrel_AudioComponentCollection.h"
#include "kestrel_AudioComponent.h"
#include "kestrel_AudioConfig.h"
#include "linkgroup_LinkGroupAPI.h"
#include "logic_LogicComponentCollection.h"
#include "oak_JuniperProjectFile.h"
#include "ossupport_DeviceWatcher.h"
#include "ossupport_IPAddressWatcher.h"
#include "ossupport_Network.h"
#include "ossupport_System.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_ParameterDBCollection.h"
#include "tms_ThreadRepository.h"
#include "velum_VelumParameterProc.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>

namespace BASALT {

namespace {

constexpr const char* kSource = "main/app/common/devicecontrol/VirtualVelum/devicecontrol_BasaltDeviceControlThread";

// Every write of this thread names itself as the device.
constexpr unsigned char kSetSource = 255;

const AlertItemInfo kAlertTable[DEVCTRL_ALERT_ITEM_NUM] = {
    {0, 0, false, ""},
    {1, 2, false, "ALRT_NO_DEVNG_SYSTEM_ERR"},
    {2, 2, false, "ALRT_NO_DEVNG_SSD_ERR"},
    {3, 2, false, "ALRT_NO_DEVNG_ILLEGAL_MAC_ADR"},
    {4, 2, false, "ALRT_NO_DEVNG_NETWORK_HW_ERR"},
    {5, 2, false, "ALRT_NO_DEVNG_SD_DEV_ERR"},
    {6, 2, false, "ALRT_NO_DEVNG_RTC_ERR"},
    {7, 2, false, "ALRT_NO_DEVNG_INVALID_IP_ADR"},
    {8, 2, false, "ALRT_NO_DEVNG_INVALID_IP_ADR_DEV_CTRL"},
    {9, 2, false, "ALRT_NO_DEVNG_INVALID_IP_ADR_DANTE"},
    {10, 2, false, "ALRT_NO_DEVNG_UNFIXED_IP_ADR"},
    {11, 2, false, "ALRT_NO_DEVNG_UNFIXED_IP_ADR_DEV_CTRL"},
    {12, 2, false, "ALRT_NO_DEVNG_UNFIXED_IP_ADR_DANTE"},
    {13, 1, false, "ALRT_NO_DEVINFO_IP_FIXED"},
    {14, 1, false, "ALRT_NO_DEVINFO_IP_FIXED_DEV_CTRL"},
    {15, 1, false, "ALRT_NO_DEVINFO_IP_FIXED_DANTE"},
    {16, 1, false, "ALRT_NO_DEVINFO_IP_FIXED_DHCP"},
    {17, 1, false, "ALRT_NO_DEVINFO_IP_FIXED_DHCP_DEV_CTRL"},
    {18, 1, false, "ALRT_NO_DEVINFO_IP_FIXED_DHCP_DANTE"},
    {19, 1, false, "ALRT_NO_DEVINFO_IP_AUTO_DHCP"},
    {20, 1, false, "ALRT_NO_DEVINFO_IP_AUTO_DHCP_DEV_CTRL"},
    {21, 1, false, "ALRT_NO_DEVINFO_IP_AUTO_DHCP_DANTE"},
    {22, 1, false, "ALRT_NO_DEVINFO_PORT_REL_DHCP"},
    {23, 1, false, "ALRT_NO_DEVINFO_PORT_REL_DHCP_DEV_CTRL"},
    {24, 1, false, "ALRT_NO_DEVINFO_PORT_REL_DHCP_DANTE"},
    {25, 1, false, "ALRT_NO_DEVNG_DEV_NUM_NET_ERR"},
    {26, 1, false, "ALRT_NO_DEVNG_SNTP_SRVR_REPLY_ERR"},
    {27, 1, false, "ALRT_NO_DEVNG_SNTP_SRVR_RSLV_ERR"},
    {28, 1, false, "ALRT_NO_DEVNG_DANTE_FLOW_NUM_OVER_ERR"},
    {29, 2, false, "ALRT_NO_DEVNG_SD_READ_ERR"},
    {30, 1, false, "ALRT_NO_DEVNG_SD_FILE_READ_ERR"},
    {31, 1, false, "ALRT_NO_DEVNG_SD_FILE_WRITE_ERR"},
    {32, 1, false, "ALRT_NO_DEVINFO_TURNED_ON"},
    {33, 1, false, "ALRT_NO_DEVNG_DEVICE_UPDATED"},
    {34, 1, false, "ALRT_NO_DEVINFO_CLOCK_SET"},
    {35, 1, false, "ALRT_NO_DEVINFO_SD_COGNITION"},
    {36, 1, false, "ALRT_NO_DEVNG_SD_OPEN_ERR"},
    {37, 1, false, "ALRT_NO_DEVINFO_SNTP_SYNC_DONE"},
    {38, 1, false, "ALRT_NO_DEVNG_SD_NOT_MOUNTED"},
    {39, 1, false, "ALRT_NO_DEVNG_SD_FILE_NOT_EXIST"},
    {40, 1, false, "ALRT_NO_DEVNG_SD_UNSUPPORTED_FORMAT"},
    {41, 2, false, "ALRT_NO_DEVNG_IP_ADR_MISMATCH"},
};

// Element (0, 0) of each address, copied from "DLocalSetup" to "Status" at start.
const char* const kLocalSetupCopies[40] = {
    "UnitID",
    "Network/KRVControlPort/IPSetting",
    "Network/KRVControlPort/StaticIPAddress",
    "Network/KRVControlPort/SubnetMask",
    "Network/KRVControlPort/Gateway",
    "Network/KRVControlPort/DNSServer",
    "Network/KRVControlPort/GatewayAuto",
    "Network/DeviceControlPort/IPSetting",
    "Network/DeviceControlPort/StaticIPAddress",
    "Network/DeviceControlPort/SubnetMask",
    "Network/DeviceControlPort/Gateway",
    "Network/DeviceControlPort/DNSServer",
    "Network/DeviceControlPort/GatewayAuto",
    "Network/DanteControlPort/IPSetting",
    "Network/DanteControlPort/StaticIPAddress",
    "Network/DanteControlPort/SubnetMask",
    "Network/DanteControlPort/Gateway",
    "Network/DanteControlPort/DNSServer",
    "Network/DanteControlPort/GatewayAuto",
    "Clock/NTP/On",
    "Clock/NTP/Type",
    "Clock/NTP/HostAddress",
    "Clock/NTP/IPAddress",
    "Clock/TimeZone",
    "Clock/CityName",
    "DST/Enable",
    "DST/StartMonth",
    "DST/StartDay",
    "DST/StartDayOfWeek",
    "DST/StartWeek",
    "DST/StartHour",
    "DST/StartMinute",
    "DST/EndMonth",
    "DST/EndDay",
    "DST/EndDayOfWeek",
    "DST/EndWeek",
    "DST/EndHour",
    "DST/EndMinute",
    "DST/OffsetHour",
    "DST/OffsetMinute",
};

// Every element of each address, copied from "Setup" to "Status" at start.
const char* const kSetupCopies[4] = {"DeviceName", "ExtComponent/Name", "ExtComponent/ID", "ExtComponent/UserLabel"};

const char* const kPortNames[3] = {"KRVControlPort", "DeviceControlPort", "DanteControlPort"};

// Threads told of a memory event besides this one; most do not exist in this system.
const char* const kMemoryEventThreads[13] = {"DSP",       "HUI",        "Sync",       "DIO",       "VDProtocol",
                                             "ExtCtrl",   "Compiler",   "Dante",      "SCPServer", "HOSCServer",
                                             "R2DServer", "MIDI",       "FirmwareUpdate"};

uint32 requestWarning(const char* name) { return WMSG::requestWarningMessage(name); }
uint32 requestWarningOff(const char* name) { return WMSG::requestWarningMessageOff(name); }

uint32 readWholeFile(const FILECACHE::FileAccessor& file, void* buffer, unsigned size, unsigned* got) {
    return file.read(buffer, size, got);
}

BasaltDeviceControlThread::Platform& platform() {
    static BasaltDeviceControlThread::Platform p = BasaltDeviceControlThread::defaultPlatform();
    return p;
}

PDB::IParameterDB& database(uint32 instanceId) { return PDB::gPDBCollection[instanceId]; }

uint32 applicationType() { return BasaltProductInfo::getInstance().applicationType(); }

std::string etherPortName(uint32 port) {
    return BasaltProductInfo::getInstance().etherPort(static_cast<EtherPortId>(port));
}

bool isLinkLocal(uint32 address) { return (address & 0xFFFF0000u) == 0xA9FE0000u; }

}  // namespace

const PDBInfo gPDBInfoTable[kPDBInfoNum] = {
    {0, "Profile", 0, 0, 0},      {1, "Status", 0, 0, 0},       {2, "Setup", 0, 2, 0},
    {3, "ServerSetup", 0, 2, 0},  {4, "DLocalSetup", 0, 2, 0},  {5, "VDLocalSetup", 0, 2, 0},
    {6, "ParamSetInfo", 0, 0, 0}, {7, "SnapshotInfo", 0, 2, 0}, {8, "PresetInfo", 0, 0, 0},
    {9, "ProjectInfo", 0, 2, 0},  {10, "Component", 1, 3, 0},   {11, "ComponentFT", 0, 0, 1},
};

const std::vector<PDBComponentFactory> gPDBComponentFactoryTable = [] {
    std::vector<PDBComponentFactory> rows;
    for (uint32 id = 0; id < kPDBComponentFactoryNum; ++id) {
        const std::string name = gPDBInfoTable[id].name;
        rows.push_back({id, 0, name, 1, name + "_1.json", nullptr});
    }
    return rows;
}();

void BasaltDeviceControlThread::setPlatform(const Platform& p) { platform() = p; }

BasaltDeviceControlThread::Platform BasaltDeviceControlThread::defaultPlatform() {
    return Platform{OSSUPPORT::ExecuteSystemCommand, OSSUPPORT::GetMacAddress, readWholeFile, requestWarning,
                    requestWarningOff};
}

BasaltDeviceControlThread::BasaltDeviceControlThread()
    : BasaltAppThread(5),
      m_storageEventLock(nullptr),
      m_paramSetListFlags(0),
      m_gpiTriggerCounts(16, 0),
      m_gpiReportedCounts(16, 0),
      m_logicControlEnabled(false),
      m_powerOnDefaultPending(true),
      m_emergencyMode(false),
      m_scpEmergencyRequest(false),
      m_gpiEmergencyRequest(false),
      m_profileInitialized(false),
      m_runMode(0),
      m_debugTrace(false),
      m_started(false) {
    for (uint32 i = 0; i < DEVCTRL_ALERT_ITEM_NUM; ++i) m_alertTable[i] = kAlertTable[i];
    (void)m_storageThread.setup(this, kStorageLocalEvent);
}

BasaltDeviceControlThread::~BasaltDeviceControlThread() { delete m_storageEventLock; }

bool BasaltDeviceControlThread::isClient() const { return applicationType() == APP_EDITOR; }

bool BasaltDeviceControlThread::isServer() const { return applicationType() < APP_FADER_IQC; }

uint32 BasaltDeviceControlThread::changeAlert(E_DEV_CTRL_ALERT_ITEM item, bool on) {
    if (item >= DEVCTRL_ALERT_ITEM_NUM) return 0;
    AlertItemInfo& r = m_alertTable[item];
    if (on) {
        if (r.kind == 2) {
            if (r.active) return 0;
            r.active = true;
        }
        return platform().requestWarning(r.name.c_str());
    }
    if (r.kind == 2 && r.active) {
        r.active = false;
        return platform().requestWarningOff(r.name.c_str());
    }
    return 0;
}

// ---- start-up -------------------------------------------------------------------------------

uint32 BasaltDeviceControlThread::onInitialize(const TMS::DataMap& args) {
    const uint32 result = BasaltAppThread::onInitialize(args);
    BasaltProductInfo& info = BasaltProductInfo::getInstance();
    const std::string descriptorPath = info.descriptorPath();

    // Only meaningful on a device with a block-device poll parameter; the host runs nothing.
    {
        std::string command = "echo 500 > /sys/module/block/parameters/events_dfl_poll_msecs";
        std::string output;
        (void)platform().executeSystemCommand(command, output);
    }

    for (const PDBInfo& row : gPDBInfoTable) {
        PDB::IMutex* lock = row.lockIndex == 0 ? static_cast<PDB::IMutex*>(&m_pdbLock) : &m_fadeTimePdbLock;
        if (HLIB_FAILED(PDB::createPDB(row.instanceId, row.name, lock, 0)))
            outputLog("[E] BasaltDeviceControlThread::onInitialize - Couldn't create the PDB instance[id=%d].\n",
                      static_cast<int>(row.instanceId));
    }
    for (const PDBComponentFactory& row : gPDBComponentFactoryTable) loadDeviceComponent(descriptorPath, row);

    (void)KESTREL::AudioComponentCollection::singleton().initialize((info.configComponentPath() + "/").c_str(), 100);
    (void)KESTREL::AudioConfigDB::singleton().initialize();
    (void)LogicCtrl::LogicComponentCollection::singleton().initialize();

    std::vector<PDB::PDBTableItem> lists[4];
    for (const PDBInfo& row : gPDBInfoTable)
        if (row.backupGroup >= 1 && row.backupGroup <= 3)
            lists[row.backupGroup].push_back(PDB::PDBTableItem{&database(row.instanceId), 0});
    const char* product = info.productName(PRODUCT_CURRENT);
    (void)m_systemBackup.initialize(info.dataPath(DATA_SYSTEM), "SystemBackupFile.bup", product, 0, lists[1], 10000);
    (void)m_setupBackup.initialize(info.dataPath(DATA_SETUP), "SetupBackupFile.bup", product, 0, lists[2], 10000);
    (void)m_currentBackup.initialize(info.dataPath(DATA_CURRENT), KRV::KRVBackupFunc::kCurrentFileName, product, 0,
                                     lists[3], 10000);
    (void)m_preCompileConfigBackup.initialize(info.dataPath(DATA_CONFIG), "PreCompileConfig.json");

    // A corrupt backup is replaced by one of the present (default) values; a missing one is no loss.
    bool lost = false;
    const struct {
        KRV::KRVBackupFunc* backup;
        DataDirId folder;
        const char* file;
    } restores[2] = {{&m_systemBackup, DATA_SYSTEM, "SystemBackupFile.bup"},
                     {&m_setupBackup, DATA_SETUP, "SetupBackupFile.bup"}};
    for (const auto& r : restores) {
        const std::string path = info.dataPath(r.folder) + "/" + r.file;
        if (FILECACHE::FileAccessor::isExist(path.c_str()) && HLIB_FAILED(r.backup->restore(false))) {
            (void)r.backup->backup();
            lost = true;
        }
    }
    if (lost) (void)platform().requestWarning("ALRT_NO_DEVNG_BACKUP_MEM_LOST");

    const std::string temporary = info.temporaryPath();
    if (!temporary.empty()) {
        if (FILECACHE::FileAccessor::isExist(temporary.c_str()))
            (void)FILECACHE::FileAccessor::remove(temporary.c_str(), true);
        (void)FILECACHE::FileAccessor::makeDir(temporary.c_str());
    }
    // A write cut short by a crash leaves its temporary file beside the target, and nothing else
    // ever removes it.
    const std::string user = info.dataPath(DATA_ROOT);
    uint32 swept = 0;
    if (!user.empty() && FILECACHE::FileAccessor::isExist(user.c_str()))
        (void)fsw_removeAtomicTemps(user.c_str(), &swept);
    if (swept != 0)
        outputLog("[i] BasaltDeviceControlThread::onInitialize - %u temporary files of interrupted writes removed.\n",
                  swept);

    cacheAddress(ADR_SESSION_KEY, 0, "Specification/SessionKey");
    cacheAddress(ADR_ADMIN_PIN, 4, "AdminPin");
    cacheAddress(ADR_ADMIN_LOCK_LEVEL, 4, "AdminLockLevel");
    cacheAddress(ADR_CLIENT_TYPE, 1, "CommSession/ClientType");
    cacheAddress(ADR_SYNC_DIRECTION, 1, "CommSession/SyncDirection");
    cacheAddress(ADR_DEVICE_NAME, 2, "DeviceName");
    cacheAddress(ADR_EXT_COMPONENT_NAME, 2, "ExtComponent/Name");
    cacheAddress(ADR_EXT_COMPONENT_ID, 2, "ExtComponent/ID");
    cacheAddress(ADR_EXT_COMPONENT_USER_LABEL, 2, "ExtComponent/UserLabel");
    cacheAddress(ADR_GPI_OUTPUT_TYPE, 2, "GPIOutput/OutputType");
    cacheAddress(ADR_GPI_OUTPUT_DIRECTION, 2, "GPIOutput/Direction");

    (void)changeAlert(DEVCTRL_ALERT_DEVINFO_TURNED_ON, true);

    // The clock counts as working only when the check printed a "0".
    {
        std::string command = "hwclock > /dev/null 2>&1; echo $?";
        std::string output;
        const uint32 r = platform().executeSystemCommand(command, output);
        if (r != 0 || output.find('0') == std::string::npos)
            (void)platform().requestWarning("ALRT_NO_DEVNG_RTC_ERR");
    }

    writeSpecification();
    copyToStatus();
    if (!isClient()) writeNetworkStatus();
    if (isClient()) {
        PDB::IParameterDB& serverSetup = database(3);
        (void)serverSetup.setBool(serverSetup.getAddressId(PDB::UniqId(0), "LogicControl"), 0, 0, false, kSetSource);
    }
    (void)PRMSET::ParameterSetFacade::getInstance().initialize(info.dataPath(DATA_PARAMETER_SET),
                                                               info.dataPath(DATA_SNAPSHOT), this);
    return result;
}

void BasaltDeviceControlThread::loadDeviceComponent(const std::string& descriptorPath, const PDBComponentFactory& row) {
    const std::string path = descriptorPath + "/" + row.jsonFile;
    FILECACHE::FileAccessor file;
    if (HLIB_FAILED(file.open(path.c_str(), FILECACHE::FileAccessor::OPEN_READ))) return;
    if (HLIB_FAILED(file.seek(FILECACHE::FileAccessor::SEEK_FROM_END, 0))) {
        (void)file.close();
        return;
    }
    const uint64 size = file.tell();
    // The terminator's byte must still be countable by the read below.
    if (size + 1 > UINT32_MAX || HLIB_FAILED(file.seek(FILECACHE::FileAccessor::SEEK_FROM_START, 0))) {
        (void)file.close();
        return;
    }
    std::unique_ptr<char[]> text(new (std::nothrow) char[size + 1]);
    unsigned got = 0;
    if (!text || HLIB_FAILED(platform().readFile(file, text.get(), static_cast<unsigned>(size), &got)) ||
        got > size) {
        (void)file.close();
        return;
    }
    // A file that shrank since its size was taken is parsed as far as it was read.
    text[got] = '\0';

    PDB::ComponentInfo type = PDB::parseComponentInfoJSON(text.get());
    (void)type.setParameterStrategy(row.strategy);
    (void)PDB::getComponentInfoRepository().addComponentInfo(type);
    if (HLIB_FAILED(database(row.instanceId)
                        .addComponent(PDB::UniqId(row.uniqId), row.name.c_str(), row.version, 0, 0, 0)))
        outputLog("[E] BasaltDeviceControlThread::onInitialize - Cannot make 'Component[%d:%s]'!\n",
                  static_cast<int>(row.uniqId), type.name().c_str());
    (void)file.close();
}

void BasaltDeviceControlThread::cacheAddress(CachedAddress which, uint32 instanceId, const char* address) {
    m_addresses[which] = database(instanceId).getAddressId(PDB::UniqId(0), address);
}

void BasaltDeviceControlThread::writeSpecification() {
    BasaltProductInfo& info = BasaltProductInfo::getInstance();
    if (isClient()) {
        PDB::IParameterDB& local = database(5);
        (void)local.setUInt32(local.getAddressId(PDB::UniqId(0), "Specification/SyncVersion"), 0, 0,
                              info.productSyncVersion(PRODUCT_CURRENT), kSetSource);
        return;
    }
    unsigned char mac[6] = {0, 0, 0, 0, 0, 0};
    (void)platform().getMacAddress(etherPortName(0).c_str(), mac, sizeof mac);
    PDB::IParameterDB& profile = database(0);
    auto id = [&profile](const char* address) { return profile.getAddressId(PDB::UniqId(0), address); };
    std::string firmware;
    (void)info.versionString(BasaltVersionInfo::VERSION_MAIN, firmware);
    (void)profile.setString(id("Specification/ProductName"), 0, 0, info.productName(PRODUCT_CURRENT), kSetSource);
    (void)profile.setString(id("Specification/ManufacturerName"), 0, 0, "Orvell", kSetSource);
    (void)profile.setString(id("Specification/FirmwareVersion"), 0, 0, firmware.c_str(), kSetSource);
    (void)profile.setUInt32(id("Specification/ProtocolVersion"), 0, 0, 0, kSetSource);
    (void)profile.setBinary(id("Specification/MacAddress"), 0, 0, mac, sizeof mac, kSetSource);
    (void)profile.setUInt32(id("Specification/CompilerVersion"), 0, 0, 1, kSetSource);
    (void)profile.setUInt32(id("Specification/SyncVersion"), 0, 0, info.productSyncVersion(PRODUCT_CURRENT),
                            kSetSource);
    const bool allZero = (mac[0] | mac[1] | mac[2] | mac[3] | mac[4] | mac[5]) == 0;
    if ((mac[0] & 0x02) != 0 || allZero) (void)changeAlert(DEVCTRL_ALERT_DEVNG_ILLEGAL_MAC_ADR, true);
    (void)profile.setString(m_addresses[ADR_SESSION_KEY], 0, 0, "", kSetSource);
}

void BasaltDeviceControlThread::copyToStatus() {
    PDB::IParameterDB& setup = database(2);
    PDB::IParameterDB& status = database(1);
    PDB::IParameterDB& local = database(4);
    for (const char* address : kSetupCopies) {
        const PDB::AddressId from = setup.getAddressId(PDB::UniqId(0), address);
        const PDB::AddressId to = status.getAddressId(PDB::UniqId(0), address);
        const PDB::ParameterInfo& p = setup.paramInfo(from);
        for (uint32 y = 0; y < p.ySize(); ++y)
            for (uint32 x = 0; x < p.xSize(); ++x) {
                HVariant value;
                (void)setup.getVariant(value, from, x, y, nullptr, 0);
                (void)status.setVariant(to, x, y, value, kSetSource);
            }
    }
    for (const char* address : kLocalSetupCopies) {
        HVariant value;
        (void)local.getVariant(value, local.getAddressId(PDB::UniqId(0), address), 0, 0, nullptr, 0);
        (void)status.setVariant(status.getAddressId(PDB::UniqId(0), address), 0, 0, value, kSetSource);
    }
}

void BasaltDeviceControlThread::writeNetworkStatus() {
    PDB::IParameterDB& status = database(1);
    for (uint32 port = 0; port < 3; ++port) {
        bool dhcp = false, dnsAuto = false;
        OSSUPPORT::IPv4Address address, mask, gateway, dns;
        (void)BasaltNetworkSettings::getInstance(port).GetIPSettings(dhcp, address, mask, gateway, dns, dnsAuto);
        const std::string prefix = std::string("Network/") + kPortNames[port] + "/Current";
        const struct {
            const char* name;
            const OSSUPPORT::IPv4Address& value;
        } fields[4] = {{"IPAddress", address}, {"SubnetMask", mask}, {"Gateway", gateway}, {"DNSServer", dns}};
        for (const auto& f : fields)
            (void)status.setString(status.getAddressId(PDB::UniqId(0), (prefix + f.name).c_str()), 0, 0,
                                   f.value.get().c_str(), kSetSource);
    }
}

// ---- thread status ---------------------------------------------------------------------------

void BasaltDeviceControlThread::deleteTimers(bool withLogicTimer) {
    static const uint32 kOnStop[] = {0, 1, 2, 5, 6, 8, 9, 7};
    static const uint32 kOnClosing[] = {0, 1, 2, 3, 5, 6, 8, 9, 7};
    if (withLogicTimer) {
        for (uint32 id : kOnClosing) (void)timers().deleteTimer(id, true);
    } else {
        for (uint32 id : kOnStop) (void)timers().deleteTimer(id, true);
    }
}

uint32 BasaltDeviceControlThread::onChangeStatus(TMS::ThreadStatus next, const TMS::DataMap& args) {
    if (next == TMS::STOP) {
        deleteTimers(false);
    } else if (next == TMS::CLOSING) {
        deleteTimers(true);
        (void)KRV::ExternalEventTxCollection::singleton().finalize();
        (void)LogicCtrl::LogicComponentCollection::singleton().stop();
        outputLog("[i] LOGICCOMPO_DB()->stop()\n");
        delete m_storageEventLock;
        m_storageEventLock = nullptr;
    } else if (next == TMS::RUN && status() == TMS::STOP) {
        if (!m_started) {
            m_started = true;
            firstStart();
        } else {
            outputLog("[W] BasaltDeviceControlThread::onChangeStatus - started again; the start-up ran before.\n");
        }
    }
    return BasaltAppThread::onChangeStatus(next, args);
}

void BasaltDeviceControlThread::firstStart() {
    (void)OSSUPPORT::DeviceWatcher::getInstance().initialize();
    m_storageEventLock = new (std::nothrow) TMS::TMSMutex("StorageEvent");
    if (m_storageEventLock == nullptr) (void)hlib_cfg_dbgbrk(kSource, __LINE__);
    (void)BasaltStorageMountChecker::getInstance().initialize(this);
    if (applicationType() == APP_NONE) (void)onStorageStatusChanged(StorageInfo(), MOUNT_EVENT_MOUNTED);
    for (uint32 port = 0; port < 3; ++port) (void)BasaltNetworkSettings::getInstance(port).setObserver(*this);
    (void)registerSubscribeId(0, PDB::SubscribeAttr(0));
    (void)timers().addTimer(0, 1000, false, *this);
    (void)timers().getTimer(0).start();
    (void)setSysParam("PDBState", 0, HVariant(static_cast<uint32>(PDBSTAT_READY)));

    cacheAddress(ADR_GPI_NORMALIZED_VALUE, 1, "GPI/Input/LogicNormalizedValue");
    cacheAddress(ADR_GPI_TRIGGER_COUNT, 1, "GPI/Input/LogicTriggerCount");
    PDB::IParameterDB& status = database(1);
    for (uint32 x = 0; x < 16; ++x) {
        unsigned int r = 0;
        m_gpiTriggerCounts[x] = status.getUInt32(m_addresses[ADR_GPI_TRIGGER_COUNT], x, 0, nullptr, 0, &r);
    }
    cacheAddress(ADR_LOGIC_CONTROL, 3, "LogicControl");
    {
        unsigned int r = 0;
        m_logicControlEnabled = database(3).getBool(m_addresses[ADR_LOGIC_CONTROL], 0, 0, nullptr, 0, &r);
    }
    cacheAddress(ADR_IP_SETTING_0, 4, "Network/KRVControlPort/IPSetting");
    cacheAddress(ADR_STATIC_IP_0, 4, "Network/KRVControlPort/StaticIPAddress");
    cacheAddress(ADR_UNIT_ID, 4, "UnitID");
    cacheAddress(ADR_IP_SETTING_1, 4, "Network/DeviceControlPort/IPSetting");
    cacheAddress(ADR_STATIC_IP_1, 4, "Network/DeviceControlPort/StaticIPAddress");
    cacheAddress(ADR_IP_SETTING_2, 4, "Network/DanteControlPort/IPSetting");
    cacheAddress(ADR_STATIC_IP_2, 4, "Network/DanteControlPort/StaticIPAddress");

    (void)KRV::ExternalEventTxCollection::singleton().initialize(&m_externalEventWakeup);
    (void)onIPAddressChanged(etherPortName(0));

    if (isClient()) {
        (void)setSysParam("KESTRELmState", 0, HVariant(static_cast<uint32>(KESTRELMSTAT_CONFIGURING_CREATING)));
    } else if (!suitableConfigFilePath().empty()) {
        outputLog("[i] BasaltDeviceControlThread::onChangeStatus - setSysParam KESTRELmState, "
                  "KESTRELMSTAT_CONFIGURING_CREATING(%d).\n",
                  static_cast<int>(KESTRELMSTAT_CONFIGURING_CREATING));
        (void)setSysParam("KESTRELmState", 0, HVariant(static_cast<uint32>(KESTRELMSTAT_CONFIGURING_CREATING)));
    } else {
        outputLog("[i] BasaltDeviceControlThread::onChangeStatus - setSysParam KESTRELmState, "
                  "KESTRELMSTAT_WAITINGCONFIGURE(%d).\n",
                  static_cast<int>(KESTRELMSTAT_WAITINGCONFIGURE));
        (void)setSysParam("KESTRELmState", 0, HVariant(static_cast<uint32>(KESTRELMSTAT_WAITINGCONFIGURE)));
    }

    (void)initializeFileLists("", this);
    const struct {
        uint32 id;
        uint32 ms;
    } periodic[6] = {{1, 1000}, {2, 50}, {5, 3600000}, {6, 1000}, {8, 60000}, {9, 10000}};
    for (const auto& t : periodic) {
        (void)timers().addTimer(t.id, t.ms, false, *this);
        (void)timers().getTimer(t.id).start();
    }
    (void)flushSysParam();
}

// ---- state machine ---------------------------------------------------------------------------

uint32 BasaltDeviceControlThread::setKESTRELmState(uint32 state, const char* line) {
    if (line != nullptr) outputLog(line, static_cast<int>(state));
    (void)setSysParam("KESTRELmState", 0, HVariant(state));
    return flushSysParam();
}

uint32 BasaltDeviceControlThread::postAndClear(TMS::AbstractMessage& message, const char* destination) {
    // Cleared before the post returns for a message to this thread, which is handled inside it.
    TMS::AbstractMessage copy = message;
    (void)message.clear();
    return destination != nullptr ? copy.sendWithWaiting(destination) : copy.sendWithWaiting();
}

uint32 BasaltDeviceControlThread::onChangeSystemInfo() {
    uint32 r = BasaltAppThread::onChangeSystemInfo();

    if (isSysParamChanged("KESTRELmState", 0, true)) {
        HVariant state;
        (void)getSysParam(state, "KESTRELmState", 0);
        const uint32 handled = handleKESTRELmState(state.toUInt32());
        if (state.toUInt32() == KESTRELMSTAT_CONFIGURING_CREATING) r = handled;
    }

    if (isSysParamChanged("EditorState", 0, true) && isClient()) {
        HVariant value;
        (void)getSysParam(value, "EditorState", 0);
        const uint32 e = value.toUInt32();
        PDB::IParameterDB& component = database(10);
        PDB::IParameterDB& fadeTime = database(11);
        (void)component.writeLock();
        (void)fadeTime.writeLock();
        if (e >= 5 && e <= 10) {
            (void)component._SuppressLink();
            (void)fadeTime._SuppressLink();
        } else {
            (void)component._UnsuppressLink();
            (void)fadeTime._UnsuppressLink();
        }
        (void)fadeTime.writeUnlock();
        (void)component.writeUnlock();
        (void)updateLogicControl();
    }

    for (uint32 unit = 0; unit < 10; ++unit) {
        if (!isSysParamChanged("EditorSyncDirection", unit, true)) continue;
        HVariant value;
        (void)getSysParam(value, "EditorSyncDirection", unit);
        const uint32 d = value.toUInt32();
        outputLog("[i] BasaltDeviceControlThread::onChangeSystemInfo - unitId %u, EditorSyncDirection %u\n", unit, d);
        if (d == 0) {
            outputLog("[i] BasaltDeviceControlThread::onChangeSystemInfo - unitId %u, clear pending messages\n", unit);
            (void)m_pendingPrepareReply.clear();
            (void)m_pendingCommandReply.clear();
            HVariant init;
            (void)getSysParam(init, "InitState", 0);
            if (init.toUInt32() != 2) (void)m_pendingExecution.clear();
        }
    }

    if (isSysParamChanged("DebugState", 0, true)) {
        HVariant value;
        (void)getSysParam(value, "DebugState", 0);
        m_debugTrace = value.toUInt32() == 1;
    }
    return r;
}

uint32 BasaltDeviceControlThread::handleKESTRELmState(uint32 state) {
    switch (state) {
        case KESTRELMSTAT_WAITINGCONFIGURE:
            outputLog("[i] BasaltDeviceControlThread::onChangeSystemInfo - KESTRELMSTAT_WAITINGCONFIGURE\n");
            if (m_pendingExecution.isValid()) (void)postAndClear(m_pendingExecution, nullptr);
            if (m_pendingPrepareReply.isValid()) (void)postAndClear(m_pendingPrepareReply, nullptr);
            if (m_pendingSyncAbortReply.isValid()) {
                (void)restoreAllUserDataDir(false);
                if (!suitableConfigFilePath().empty())
                    (void)setKESTRELmState(KESTRELMSTAT_CONFIGURING_CREATING,
                                           "[i] BasaltDeviceControlThread::onChangeSystemInfo - setSysParam "
                                           "KESTRELmState, KESTRELMSTAT_CONFIGURING_CREATING(%d).\n");
                else
                    (void)postAndClear(m_pendingSyncAbortReply, "Sync");
            }
            return 0;
        case KESTRELMSTAT_CONFIGURING_CREATING: {
            outputLog("[i] BasaltDeviceControlThread::onChangeSystemInfo - KESTRELMSTAT_CONFIGURING_CREATING\n");
            uint32 r = constructAudioConfigDB();
            if (HLIB_SUCCEEDED(r)) r = constructAudioComponents();
            if (HLIB_FAILED(r)) {
                (void)platform().requestWarning("ALRT_NO_DEVNG_CONFIG_DATA_ERR");
                if (m_pendingSyncAbortReply.isValid()) (void)postAndClear(m_pendingSyncAbortReply, "Sync");
                (void)m_pendingPrepareReply.clear();
                (void)changeKESTRELmStateToWaitingRelease();
                return r;
            }
            (void)refreshFadeTimes();
            // No backup here: the object component may not exist yet, and a backup without it would
            // replace its memories; "AddedVelum" restores again and requests one once it does.
            (void)m_currentBackup.restore(false);
            (void)reflectFadingParameters();
            (void)reflectComponentParameterAll();
            if (!isClient())
                (void)setKESTRELmState(KESTRELMSTAT_CONFIGURING_REGISTERING,
                                       "[i] BasaltDeviceControlThread::onChangeSystemInfo - setSysParam "
                                       "KESTRELmState, KESTRELMSTAT_CONFIGURING_REGISTERING(%d).\n");
            else
                (void)setKESTRELmState(KESTRELMSTAT_RUNNING,
                                       "[i] BasaltDeviceControlThread::onChangeSystemInfo - setSysParam "
                                       "KESTRELmState, KESTRELMSTAT_RUNNING(%d).\n");
            return r;
        }
        case KESTRELMSTAT_CONFIGURING_PARAM_SYNCING:
            outputLog("[i] BasaltDeviceControlThread::onChangeSystemInfo - KESTRELMSTAT_CONFIGURING_PARAM_SYNCING\n");
            return 0;
        case KESTRELMSTAT_CONFIGURING_REGISTERING:
            outputLog("[i] BasaltDeviceControlThread::onChangeSystemInfo - KESTRELMSTAT_CONFIGURING_REGISTERING\n");
            return 0;
        case KESTRELMSTAT_RUNNING: {
            outputLog("[i] BasaltDeviceControlThread::onChangeSystemInfo - KESTRELMSTAT_RUNNING\n");
            (void)updateLogicControl();
            (void)timers().addTimer(3, 200, false, *this);
            (void)timers().getTimer(3).start();
            for (uint32 event : {EVENT_PARAMSET_LIST, EVENT_LIBRARY_LIST, EVENT_PROJECT, EVENT_COMPONENT_CONFIG,
                                 EVENT_PDB_CONFIG, EVENT_RECALLED})
                (void)sendMemoryEvent(event);
            if (m_pendingSyncAbortReply.isValid()) (void)postAndClear(m_pendingSyncAbortReply, "Sync");
            return 0;
        }
        case KESTRELMSTAT_WAITINGRELEASE:
            outputLog("[i] BasaltDeviceControlThread::onChangeSystemInfo - KESTRELMSTAT_WAITINGRELEASE\n");
            (void)updateLogicControl();
            (void)onChangeAudioComponentConfig();
            return 0;
        default:
            return 0;
    }
}

uint32 BasaltDeviceControlThread::changeKESTRELmStateToWaitingRelease() {
    (void)timers().getTimer(3).stop();
    (void)timers().deleteTimer(3, true);
    LogicCtrl::LogicComponentCollection& logic = LogicCtrl::LogicComponentCollection::singleton();
    if (logic.isRunning()) {
        (void)logic.stop();
        outputLog("[i] LOGICCOMPO_DB()->stop()\n");
    }
    (void)KESTREL::AudioConfigDB::singleton().clearAudioConfig();
    (void)KESTREL::AudioComponentCollection::singleton().removeComponent();
    (void)setKESTRELmState(KESTRELMSTAT_WAITINGRELEASE,
                           "[i] BasaltDeviceControlThread::changeKESTRELmStateToWaitingRelease - setSysParam "
                           "KESTRELmState, KESTRELMSTAT_WAITINGRELEASE(%d).\n");
    return 0;
}

uint32 BasaltDeviceControlThread::onChangeAudioComponentConfig() {
    const uint32 r = BasaltAppThread::onChangeAudioComponentConfig();
    if (KESTREL::AudioComponentCollection::singleton().componentNum() == 0) {
        HVariant state;
        (void)getSysParam(state, "KESTRELmState", 0);
        if (state.toUInt32() == KESTRELMSTAT_WAITINGRELEASE)
            (void)setKESTRELmState(KESTRELMSTAT_WAITINGCONFIGURE,
                                   "[i] BasaltDeviceControlThread::onChangeAudioComponentConfig - setSysParam "
                                   "KESTRELmState, KESTRELMSTAT_WAITINGCONFIGURE(%d).\n");
    } else {
        (void)adjustComponentParameter();
    }
    return r;
}

// No component of the clamping table exists in this system yet.
uint32 BasaltDeviceControlThread::adjustComponentParameter() { return 0; }

// Logic control stays off until the logic graph is built.
uint32 BasaltDeviceControlThread::updateGPIInComponentFirstTime() { return 0; }

uint32 BasaltDeviceControlThread::restoreAllUserDataDir(bool) {
    if (isClient()) return 0;
    outputLog("[W] BasaltDeviceControlThread::restoreAllUserDataDir - not built\n");
    return 0;
}

uint32 BasaltDeviceControlThread::reflectComponentParameterAll() {
    PDB::IParameterDB& component = database(10);
    KESTREL::AudioComponentCollection& collection = KESTREL::AudioComponentCollection::singleton();
    for (uint32 c = 0; c < component.componentIndexNum(); ++c) {
        const uint32 uniqId = component.uniqId(c).value();
        if (!collection.hasComponent(uniqId)) continue;
        KESTREL::AudioComponent* audio = collection.component(uniqId);
        for (uint32 a = 0; a < component.addressNum(c); ++a) {
            const PDB::ParameterInfo& p = component.paramInfo(c, a);
            for (uint32 x = 0; x < p.xSize(); ++x)
                for (uint32 y = 0; y < p.ySize(); ++y) {
                    if (audio != nullptr) (void)audio->onParamChangeForLogicControl(a, x, y);
                    (void)LogicCtrl::LogicComponentCollection::singleton().onFoundChangedParameter(uniqId, a, x, y);
                    (void)KRV::ExternalEventTxCollection::singleton().onFoundChangedParameter(component, c, a, x, y);
                }
        }
    }
    return 0;
}

uint32 BasaltDeviceControlThread::refreshFadeTimes() {
    return PRMSET::ParameterSetFacade::getInstance().refreshFadeTimeDataAll();
}

uint32 BasaltDeviceControlThread::reflectFadingParameters() {
    return PRMSET::ParameterSetFacade::getInstance().reflectAllToFadingParameters();
}

uint32 BasaltDeviceControlThread::updateLogicControl() {
    HVariant state;
    (void)getSysParam(state, "KESTRELmState", 0);
    bool editorBusy = false;
    if (isClient()) {
        HVariant editor;
        (void)getSysParam(editor, "EditorState", 0);
        editorBusy = editor.toUInt32() >= 5 && editor.toUInt32() <= 10;
    }
    LogicCtrl::LogicComponentCollection& logic = LogicCtrl::LogicComponentCollection::singleton();
    if (m_logicControlEnabled && state.toUInt32() == KESTRELMSTAT_RUNNING && !editorBusy) {
        if (!logic.isRunning()) {
            (void)updateGPIInComponentFirstTime();
            (void)logic.start();
            outputLog("[i] LOGICCOMPO_DB()->start()\n");
        }
    } else if (logic.isRunning()) {
        (void)logic.stop();
        outputLog("[i] LOGICCOMPO_DB()->stop()\n");
    }
    return 0;
}

uint32 BasaltDeviceControlThread::sendMemoryEvent(uint32 event) {
    switch (event) {
        case EVENT_RECALLED: (void)onRecalled(); break;
        case EVENT_PARAMSET_LIST: (void)onParamSetListChanged(); break;
        case EVENT_LIBRARY_LIST: (void)onLibraryListChanged(); break;
        case EVENT_FILE_LIST: (void)onFileListChanged(); break;
        case EVENT_PROJECT: (void)onProjectChanged(); break;
        case EVENT_MEMORY_INITIALIZED: (void)onMemoryInitialized(); break;
        case EVENT_IP_ADDRESS_0:
        case EVENT_IP_ADDRESS_1:
        case EVENT_IP_ADDRESS_2: (void)onIPAddressChanged(etherPortName(event - EVENT_IP_ADDRESS_0)); break;
        case EVENT_USER_LEVEL: (void)onUserLevelChanged(); break;
        case EVENT_PDB_CONFIG: (void)onChangePDBConfig(); break;
        case EVENT_COMPONENT_CONFIG: (void)onChangeAudioComponentConfig(); break;
        case EVENT_PDB_SYNCHRONIZED: (void)onPDBSynchronized(); break;
        default: (void)hlib_cfg_dbgbrk(kSource, __LINE__); break;
    }
    for (const char* name : kMemoryEventThreads) (void)TMS::getThreadByName(name).sendEvent(event);
    return 0;
}

// ---- configuration files ---------------------------------------------------------------------

std::string BasaltDeviceControlThread::configPath() { return BasaltProductInfo::getInstance().dataPath(DATA_CONFIG); }
std::string BasaltDeviceControlThread::configJsonFilePath() { return configPath() + "/CompileResult.json"; }
std::string BasaltDeviceControlThread::configMbdfFilePath() { return configPath() + "/CompileResult.bin"; }
std::string BasaltDeviceControlThread::preCompileConfigJsonFilePath() { return configPath() + "/PreCompileConfig.json"; }
std::string BasaltDeviceControlThread::preCompileConfigMbdfFilePath() { return configPath() + "/PreCompileConfig.bin"; }

std::string BasaltDeviceControlThread::suitableFilePath(const PathFunction* functions, uint32 n) {
    for (uint32 i = 0; i < n; ++i) {
        if (functions[i] == nullptr) continue;
        const std::string path = functions[i]();
        FILECACHE::FileAccessor file;
        if (HLIB_SUCCEEDED(file.open(path.c_str(), FILECACHE::FileAccessor::OPEN_READ))) {
            (void)file.close();
            return path;
        }
    }
    return std::string();
}

std::string BasaltDeviceControlThread::suitableConfigFilePath() {
    static const PathFunction functions[2] = {configMbdfFilePath, configJsonFilePath};
    return suitableFilePath(functions, 2);
}

std::string BasaltDeviceControlThread::suitablePreCompileConfigFilePath() {
    static const PathFunction functions[2] = {preCompileConfigMbdfFilePath, preCompileConfigJsonFilePath};
    return suitableFilePath(functions, 2);
}

namespace {

// Copies (or only counts) what a container's file block hands out.
class ExtractStrategy : public FILECACHE::MBDFFileBlock::IFileWriteStrategy {
public:
    ExtractStrategy(char* dst, unsigned dstSize) : m_dst(dst), m_dstSize(dstSize), m_count(0) {}
    uint32 write(const void* data, unsigned n, unsigned* written) override {
        if (m_dst != nullptr) {
            // Sums in 64 bits: a block declaring close to 4 GiB must not wrap past the check.
            if (m_dstSize == 0 || static_cast<uint64>(m_dstSize) < m_count + n) return 0x80000000u;
            std::memcpy(m_dst + m_count, data, n);
        }
        m_count += n;
        if (written != nullptr) *written = n;
        return 0;
    }
    uint64 count() const { return m_count; }

private:
    char* m_dst;
    unsigned m_dstSize;
    uint64 m_count;
};

bool endsWith(const std::string& text, const char* suffix) {
    const std::string::size_type dot = text.rfind('.');
    return dot != std::string::npos && text.compare(dot, std::string::npos, suffix) == 0;
}

}  // namespace

uint32 BasaltDeviceControlThread::extractJsonConfig(char* dst, unsigned* outLength, unsigned dstSize,
                                                    const char* image, unsigned imageSize) {
    (void)FILECACHE::MBDFFileBlock::useThisBlock();
    FILECACHE::MBDF container;
    if (HLIB_FAILED(container.readBynaryData(reinterpret_cast<const unsigned char*>(image), imageSize)))
        return E_FAIL;
    for (FILECACHE::MBDF::iterator it = container.find<FILECACHE::MBDFFileBlock>(container.begin(), nullptr);
         it != container.end(); it = container.find<FILECACHE::MBDFFileBlock>(std::next(it), nullptr)) {
        FILECACHE::MBDFFileBlock* block = container.blockPtr<FILECACHE::MBDFFileBlock>(it);
        if (block == nullptr || !endsWith(block->fileName(), ".json")) continue;
        ExtractStrategy strategy(dst, dstSize);
        const uint32 r = block->outputData(strategy);
        // A length that does not fit the caller's count is no configuration.
        if (strategy.count() > UINT32_MAX - 1) return E_FAIL;
        if (outLength != nullptr) *outLength = static_cast<unsigned>(strategy.count());
        return HLIB_FAILED(r) ? E_FAIL : 0;
    }
    return E_FAIL;
}

uint32 BasaltDeviceControlThread::constructAudioConfigDB() {
    KESTREL::AudioConfigDB& store = KESTREL::AudioConfigDB::singleton();
    (void)store.setAudioConfig(KESTREL::AudioConfig());

    std::string path;
    bool hashDue = true;
    if (isClient()) {
        path = suitablePreCompileConfigFilePath();
        if (!path.empty())
            hashDue = false;
        else
            path = suitableConfigFilePath();
    } else {
        path = suitableConfigFilePath();
    }

    FILECACHE::FileAccessor file;
    if (path.empty() || HLIB_FAILED(file.open(path.c_str(), FILECACHE::FileAccessor::OPEN_READ))) {
        if (isClient()) return 0;
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return E_FAIL;
    }

    uint32 r = 0;
    KESTREL::AudioConfig config;
    std::unique_ptr<char[]> buffer;
    uint64 size = 0;
    if (HLIB_FAILED(file.seek(FILECACHE::FileAccessor::SEEK_FROM_END, 0))) r = E_FAIL;
    if (HLIB_SUCCEEDED(r)) {
        size = file.tell();
        if (size + 1 > UINT32_MAX || HLIB_FAILED(file.seek(FILECACHE::FileAccessor::SEEK_FROM_START, 0)))
            r = E_FAIL;
    }
    unsigned got = 0;
    if (HLIB_SUCCEEDED(r)) {
        buffer.reset(new (std::nothrow) char[size + 1]());
        if (!buffer || HLIB_FAILED(platform().readFile(file, buffer.get(), static_cast<unsigned>(size), &got)) ||
            got > size)
            r = E_FAIL;
        else
            buffer[got] = '\0';
    }
    const char* text = buffer.get();
    std::unique_ptr<char[]> json;
    if (HLIB_SUCCEEDED(r) && endsWith(path, ".bin")) {
        unsigned length = 0;
        if (HLIB_SUCCEEDED(extractJsonConfig(nullptr, &length, 0, buffer.get(), got + 1)) && length > 0) {
            json.reset(new (std::nothrow) char[static_cast<uint64>(length) + 1]());
            if (!json || HLIB_FAILED(extractJsonConfig(json.get(), nullptr, length + 1, buffer.get(), got + 1)))
                r = E_FAIL;
            text = json.get();
        } else {
            r = E_FAIL;
        }
    }
    if (HLIB_SUCCEEDED(r)) {
        config = KESTREL::parseAudioConfigJSON(text);
        if (hashDue) (void)KRVCompilerFunc::calcConfigHash(text, config.configHash);
    }
    (void)file.close();

    if (config.dspSystem.name.empty() || config.dspSystem.fsHz == 0) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return E_FAIL;
    }
    (void)store.setAudioConfig(config);
    return 0;
}

uint32 BasaltDeviceControlThread::constructAudioComponents() {
    KESTREL::AudioConfig config;
    (void)KESTREL::AudioConfigDB::singleton().getAudioConfig(config);
    PDB::IParameterDB& versionDb = database(isClient() ? 5 : 0);
    unsigned int rr = 0;
    const uint32 deviceSyncVersion =
        versionDb.getUInt32(versionDb.getAddressId(PDB::UniqId(0), "Specification/SyncVersion"), 0, 0, nullptr, 0, &rr);
    if (config.dspSystem.syncVersion > deviceSyncVersion || config.dspSystem.compilerVersion > 1) return E_FAIL;

    KESTREL::AudioComponentCollection& collection = KESTREL::AudioComponentCollection::singleton();
    const std::vector<KESTREL::AudioConfigComponent>& components =
        isClient() && !config.originalComponents.empty() ? config.originalComponents : config.components;
    for (const KESTREL::AudioConfigComponent& c : components)
        if (HLIB_FAILED(collection.addComponent(c.name.c_str(), c.majorVersion, c.uniqID, c.numX, c.numY)))
            return E_FAIL;
    if (HLIB_FAILED(KRVConfigFunc::addEverlastingComponent())) return E_FAIL;
    // Link groups live in their component; without it (no library of its type) they stay inert.
    if (collection.hasComponent(KRV::LinkGroupAPI::kLinkGroupUniqId))
        (void)KRV::LinkGroupAPI::getInstance().onLinkGroupComponentAdded();
    // The object-audio procedures learn of the object components the configuration made.
    if (applicationType() == APP_NONE || applicationType() == APP_FIRMWARE)
        (void)KRV::VelumParameterProc::getInstance().update();
    const std::vector<KESTREL::AudioConnection>& connections =
        isClient() ? config.originalConnections : config.connections;
    for (const KESTREL::AudioConnection& c : connections)
        if (HLIB_FAILED(collection.addConnection(c.fromUniqID, c.fromPortNo, c.toUniqID, c.toPortNo))) {
            (void)hlib_cfg_dbgbrk(kSource, __LINE__);
            return E_FAIL;
        }
    for (const KESTREL::AudioConnection& c : config.logicConnections)
        if (HLIB_FAILED(collection.addLogicConnection(c.fromUniqID, c.fromPortNo, c.toUniqID, c.toPortNo))) {
            (void)hlib_cfg_dbgbrk(kSource, __LINE__);
            return E_FAIL;
        }
    return 0;
}

// ---- observers -------------------------------------------------------------------------------

void BasaltDeviceControlThread::onMBDFProgressChanged(ProgressType, unsigned, unsigned, const char*, const char*,
                                                      bool) {}

void BasaltDeviceControlThread::onMBDFErrorOccurred(ProgressType, const char*, unsigned) {}

namespace {

uint8 paramSetWorkFlag(PRMSET::PRMSET_ACTION action) {
    switch (action) {
        case PRMSET::PARAMETERSET_MODIFIED:
        case PRMSET::PARAMETERSET_ADDED_OR_REMOVED:
        case PRMSET::SNAPSHOT_MODIFIED:
        case PRMSET::SNAPSHOT_ADDED_OR_REMOVED: return 0x01;
        case PRMSET::PARAMETERSET_DIR_RESCANNED:
        case PRMSET::SNAPSHOT_DIR_RESCANNED: return 0x02;
    }
    return 0;
}

}  // namespace

uint32 BasaltDeviceControlThread::onParameterSetOperated(const PRMSET::ParameterSetHandle&,
                                                         PRMSET::PRMSET_ACTION action, uint32) {
    m_paramSetListFlags |= paramSetWorkFlag(action);
    return 0;
}

uint32 BasaltDeviceControlThread::onSnapshotOperated(const PRMSET::ParameterSetHandle&, uint32,
                                                     PRMSET::PRMSET_ACTION action, uint32) {
    m_paramSetListFlags |= paramSetWorkFlag(action);
    return 0;
}

uint32 BasaltDeviceControlThread::onChangeIPAddress(const char* interfaceName) {
    if (interfaceName == nullptr) return E_FAIL;
    outputLog("[i] BasaltDeviceControlThread::onChangeIPAddress() ifname:[%s]\n", interfaceName);
    for (uint32 port = 0; port < 3; ++port)
        if (etherPortName(port) == interfaceName) {
            (void)sendMemoryEvent(EVENT_IP_ADDRESS_0 + port);
            break;
        }
    return 0;
}

uint32 BasaltDeviceControlThread::onIPAddressChanged(const std::string& interfaceName) {
    uint32 p = 0;
    while (p < 3 && etherPortName(p) != interfaceName) ++p;
    if (p == 3) return 0;

    bool dhcp = false, dnsAuto = false;
    OSSUPPORT::IPv4Address address, mask, gateway, dns;
    (void)BasaltNetworkSettings::getInstance(p).GetIPSettings(dhcp, address, mask, gateway, dns, dnsAuto);
    const std::string dotted = address.get();
    if (p == 0) (void)KRV::ExternalEventTxCollection::singleton().setOwnIPAddress(dotted.c_str());
    const bool up = OSSUPPORT::IPAddressWatcher::getInstance().isLinkUp(interfaceName.c_str());
    outputLog("[i] BasaltDeviceControlThread::onIPAddressChanged() Interface:%s UP:%d, isDHCP:%d IPv4Address:%s\n",
              interfaceName.c_str(), up ? 1 : 0, dhcp ? 1 : 0, dotted.c_str());

    if (address.rawData() != m_portAddresses[p].rawData()) {
        const OSSUPPORT::IPv4Address previous = m_portAddresses[p];
        if (dhcp && previous.isSet() && !isLinkLocal(previous.rawData()))
            (void)changeAlert(static_cast<E_DEV_CTRL_ALERT_ITEM>(DEVCTRL_ALERT_DEVINFO_PORT_REL_DHCP + p), true);
        if (address.isSet()) {
            uint32 item = DEVCTRL_ALERT_DEVINFO_IP_FIXED;
            if (dhcp) item = isLinkLocal(address.rawData()) ? DEVCTRL_ALERT_DEVINFO_IP_AUTO_DHCP
                                                             : DEVCTRL_ALERT_DEVINFO_IP_FIXED_DHCP;
            (void)changeAlert(static_cast<E_DEV_CTRL_ALERT_ITEM>(item + p), true);
        }
        m_portAddresses[p] = address;
        m_portMasks[p] = mask;
    }

    uint32 networks[3];
    for (uint32 k = 0; k < 3; ++k) networks[k] = m_portAddresses[k].rawData() & m_portMasks[k].rawData();
    (void)changeAlert(DEVCTRL_ALERT_DEVNG_IP_ADR_MISMATCH, !(networks[0] != networks[1] && networks[0] != networks[2]));
    return 0;
}

uint32 BasaltDeviceControlThread::onStorageStatusChanged(const StorageInfo& info, MountCheckerEvent event) {
    if (m_storageEventLock != nullptr) (void)m_storageEventLock->begin();
    m_storageEvents.push_back(StorageEvent{static_cast<uint32>(event), info});
    (void)sendEvent(EVENT_LOCAL);
    if (m_storageEventLock != nullptr) (void)m_storageEventLock->end();
    return 0;
}

size_t BasaltDeviceControlThread::storageEventCount() const {
    if (m_storageEventLock != nullptr) (void)m_storageEventLock->begin();
    const size_t n = m_storageEvents.size();
    if (m_storageEventLock != nullptr) (void)m_storageEventLock->end();
    return n;
}

// ---- messages --------------------------------------------------------------------------------

uint32 BasaltDeviceControlThread::onReceiveMessage(const TMS::AbstractMessage& message) {
    (void)BasaltAppThread::onReceiveMessage(message);
    if (message.messageId() == 0) {
        const HVariant& command = message["CommandName"];
        const char* name = command.toString();
        if (name != nullptr && std::strcmp(name, "AddedVelum") == 0) (void)addedVelum(message);
        if (name != nullptr && std::strcmp(name, "VelumProject") == 0) (void)velumProject(message);
        // Synchronisation only mirrors a peer's state; it is no edit of this device.
        const bool synchronisation = name != nullptr && (std::strcmp(name, "PDBSynchronizedTemporarily") == 0 ||
                                                         std::strcmp(name, "PDBSynchronized") == 0);
        if (!synchronisation) (void)KRV::KRVEditFlagFunc::setEditFlag(0);
    }
    if (message.isValid()) (void)m_storageThread.onReceiveMessage(message);
    return 0;
}

uint32 BasaltDeviceControlThread::onReceiveLocalEvent(unsigned int event) {
    (void)m_storageThread.onReceiveLocalEvent(event);
    return 0;
}

uint32 BasaltDeviceControlThread::addedVelum(const TMS::AbstractMessage& message) {
    for (KRV::KRVBackupFunc* b : {&m_systemBackup, &m_setupBackup, &m_currentBackup}) (void)b->restore(false);
    for (KRV::KRVBackupFunc* b : {&m_systemBackup, &m_setupBackup, &m_currentBackup}) (void)b->requestBackup();
    // The object component may come after the fade items were built: they must cover it too.
    (void)refreshFadeTimes();
    (void)reflectFadingParameters();
    TMS::AbstractMessage reply(0);
    const char* id = message["ComponentId"].toString();
    (void)reply.addData("CommandName", "DidAddedVelum");
    (void)reply.addData("ComponentId", id);
    return reply.sendWithWaiting("VelumOscServer");
}

uint32 BasaltDeviceControlThread::velumProject(const TMS::AbstractMessage& message) {
    const std::string operation = message["Operation"].toStdString();
    const std::string status = message["Status"].toStdString();
    const uint32 componentId = message["ComponentId"].toUInt32();
    TMS::AbstractMessage reply(0);
    (void)reply.addData("CommandName", "VelumProject");
    if (operation == "Save" && status == "Prepare") {
        // The project packs the current memory's backup file: it must hold the latest values, and
        // a save without them must not be reported as done. Both generations, as a forced backup.
        JUNIPER::DirectoryMap entries;
        (void)JUNIPER::ProjectFileDefine::getConfig(componentId, entries);
        uint32 backedUp = 0;
        if (entries.count("Current") != 0) {
            backedUp = m_currentBackup.backup();
            backedUp |= m_currentBackup.backup();
        }
        (void)reply.addData("Operation", "Save");
        (void)reply.addData("Status", "Do");
        (void)reply.addData("ComponentId", componentId);
        (void)reply.addData("FilePath", message["FilePath"].toString());
        (void)reply.addData("EventName", message["EventName"].toString());
        (void)reply.addData("Factor", message["Factor"].toUInt32());
        (void)reply.addData("Result", backedUp);
        return reply.sendWithWaiting("VelumOscServer");
    }
    if (operation == "Load" && status == "Do") {
        // The loaded project replaced the backup file; the memories follow it. The editor hears
        // whether that worked.
        const uint32 result = m_currentBackup.restore(true);
        (void)reply.addData("Operation", "Load");
        (void)reply.addData("Status", "Done");
        (void)reply.addData("ComponentId", componentId);
        (void)reply.addData("Result", result);
        return reply.sendWithWaiting("VelumOscServer");
    }
    return 0;
}

// ---- file-list observer ----------------------------------------------------------------------

uint32 BasaltDeviceControlThread::onSceneListOperated(DIVOZAV::ISceneList*, const DIVOZAV::ListItemHandle&,
                                                      DIVOZAV::LIBRARY_ACTION, unsigned int,
                                                      const DIVOZAV::ExternalInput*) {
    return 0;
}

uint32 BasaltDeviceControlThread::onLibraryListOperated(DIVOZAV::ILibraryList*, const DIVOZAV::ListItemHandle&,
                                                        DIVOZAV::LIBRARY_ACTION, unsigned int,
                                                        const DIVOZAV::ExternalInput*) {
    return 0;
}

uint32 BasaltDeviceControlThread::onFileListOperated(DIVOZAV::IFileList* list, const DIVOZAV::ListItemHandle&,
                                                     DIVOZAV::LIBRARY_ACTION, unsigned int) {
    return list == nullptr ? E_FAIL : 0u;
}

// ---- teardown --------------------------------------------------------------------------------

uint32 BasaltDeviceControlThread::onFinalize() {
    const uint32 r = BasaltAppThread::onFinalize();
    for (KRV::KRVBackupFunc* b : {&m_systemBackup, &m_setupBackup, &m_currentBackup}) (void)b->backupForcely();
    (void)BasaltStorageMountChecker::getInstance().finalize();
    m_outOfSyncBackups.clear();
    (void)finalizeFileLists();
    (void)PRMSET::ParameterSetFacade::getInstance().finalize();
    (void)LogicCtrl::LogicComponentCollection::singleton().finalize();
    (void)KESTREL::AudioConfigDB::singleton().finalize();
    (void)KESTREL::AudioComponentCollection::singleton().finalize();
    // The type repository still names the loader's strategies: no component of a loaded type is
    // written between the framework's end and the databases' end.
    for (uint32 id = 0; id < kPDBInfoNum; ++id) {
        (void)database(id).finalize();
        (void)PDB::destroyPDB(id);
    }
    if (HLIB_SUCCEEDED(r)) {
        (void)setSysParam("PDBState", 0, HVariant(static_cast<uint32>(PDBSTAT_NONE)));
        (void)flushSysParam();
    }
    return r;
}

}  // namespace BASALT
