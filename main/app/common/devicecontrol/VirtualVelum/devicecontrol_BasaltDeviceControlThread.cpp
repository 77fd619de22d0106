/*
 * Runs the device's central control thread: it builds the parameter databases, restores their
 * backups, and then reacts to messages, timers, local events and changed parameters. The system
 * parameter "KESTRELmState" drives the audio configuration; a teardown passes through the release
 * state to the waiting state, where work put off in m_pendingExecution is posted again. Commands
 * that replace user data first copy it aside and leave marks on disk, so a failure or a cut-short
 * run can be undone. Their askers are answered through the single slot m_pendingCommandReply, so a
 * new request displaces an older one.
 */
#include "devicecontrol_BasaltDeviceControlThread.h"

#include "common_BasaltEventExecutor.h"
#include "common_BasaltLocalFileLists.h"
#include "common_BasaltStorageMountChecker.h"
#include "common_KRVAdminPin.h"
#include "common_KRVArchiveNameMask.h"
#include "common_KRVCompilerFunc.h"
#include "common_KRVConfigFunc.h"
#include "common_KRVEditFlagFunc.h"
#include "common_KRVFirmwareFunc.h"
#include "dbgc_stdapi.h"
#include "fcache_ArchiveFile.h"
#include "fcache_MBDFFileBlock.h"
#include "fsw.h"
#include "fsw_atomic.h"
#include "hlib_WMSG.h"
#include "hlib_cfg.h"
#include "hlib_makeVersion.h"
#include "info_BasaltProductInfo.h"
#include "kestrel_AudioComponentCollection.h"
#include "kestrel_AudioComponent.h"
#include "kestrel_AudioConfig.h"
#include "linkgroup_LinkGroupAPI.h"
#include "logic_Helper.h"
#include "logic_LogicComponentCollection.h"
#include "macbar_Identity.h"
#include "oak_JuniperProjectFile.h"
#include "ossupport_DateTime.h"
#include "ossupport_DeviceWatcher.h"
#include "ossupport_IPAddressWatcher.h"
#include "ossupport_Network.h"
#include "ossupport_System.h"
#include "oswrap.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_ParameterDBCollection.h"
#include "prmset_KRVSDPlayFacade.h"
#include "tms_ThreadRepository.h"
#include "updateaccessor_BasaltUpdateAccessor.h"
#include "velum_VelumParameterProc.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <new>

namespace BASALT {

namespace {

// Handed with __LINE__ to the debug break and to the device log, so both name the same source.
constexpr const char* kSource = "main/app/common/devicecontrol/VirtualVelum/devicecontrol_BasaltDeviceControlThread";

// Every write of this thread names itself as the device.
constexpr unsigned char kSetSource = 255;

// changeAlert() finds a row by the item's number, so the order of the rows is part of the
// contract. A row of kind 2 is latched by its flag, the others are requested at each call. Notices
// per port stand in groups of three in port order, since onIPAddressChanged() adds the port to the
// first item: rows 13, 14 and 15 are the fixed-address notice of ports 0, 1 and 2.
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

// The index is the port number used with etherPortName() and BasaltNetworkSettings::getInstance(),
// and the text is the middle part of the port's addresses in "Status" and "DLocalSetup".
// Reordering the names would write one port's values under another.
const char* const kPortNames[3] = {"KRVControlPort", "DeviceControlPort", "DanteControlPort"};

// Threads told of a memory event besides this one; most do not exist in this system.
const char* const kMemoryEventThreads[13] = {"DSP",       "HUI",        "Sync",       "DIO",       "VDProtocol",
                                             "ExtCtrl",   "Compiler",   "Dante",      "SCPServer", "HOSCServer",
                                             "R2DServer", "MIDI",       "FirmwareUpdate"};

// This and the next two are plain functions, so that defaultPlatform() can put their addresses
// into the platform table beside the system calls.
uint32 requestWarning(const char* name) { return WMSG::requestWarningMessage(name); }
uint32 requestWarningOff(const char* name) { return WMSG::requestWarningMessageOff(name); }

uint32 readWholeFile(const FILECACHE::FileAccessor& file, void* buffer, unsigned size, unsigned* got) {
    return file.read(buffer, size, got);
}

// Built at the first use, so setPlatform() works before a thread object exists. There is one table
// for the process: replacing it changes the system calls of each thread object alike, including
// calls made later by an object that already runs.
BasaltDeviceControlThread::Platform& platform() {
    static BasaltDeviceControlThread::Platform p = BasaltDeviceControlThread::defaultPlatform();
    return p;
}

// The number is one of the instance ids of gPDBInfoTable and is not checked here;
// initializePDBData(), which takes its id as an argument, compares it with the collection's size
// first.
PDB::IParameterDB& database(uint32 instanceId) { return PDB::gPDBCollection[instanceId]; }

uint32 applicationType() { return BasaltProductInfo::getInstance().applicationType(); }

std::string etherPortName(uint32 port) {
    return BasaltProductInfo::getInstance().etherPort(static_cast<EtherPortId>(port));
}

bool isLinkLocal(uint32 address) { return (address & 0xFFFF0000u) == 0xA9FE0000u; }

// Components of "Component" with a fixed meaning.
constexpr uint32 kGPIInUniqId = 61201;
constexpr uint32 kGPIOutUniqId = 61301;
// The two trigger-count vectors are built with 16 elements; this bound is checked before an input
// number that comes from outside is used as their index.
constexpr uint32 kGPIInputCount = 16;

// Local events of the platform's serial-number and audio-network-module services, and the event
// by which "Sync" hears that the device profile is complete.
constexpr uint32 kSerialNumberEvent = 22;
constexpr uint32 kAudioNetworkEvent = 23;
constexpr uint32 kProfileReadyEvent = 31;

// The instances the commands and reactions reach by number.
constexpr uint32 kProfileDb = 0;
// These numbers repeat the instance ids of gPDBInfoTable, and a renumbering there must be followed
// here. Some calls use the bare number instead: database(5), for example, is "VDLocalSetup", which
// has no constant.
constexpr uint32 kStatusDb = 1;
constexpr uint32 kSetupDb = 2;
constexpr uint32 kServerSetupDb = 3;
constexpr uint32 kLocalSetupDb = 4;
constexpr uint32 kComponentDb = 10;
constexpr uint32 kFadeTimeDb = 11;

// A text key of a command as the command hands it on: absent, or of another kind, it is the
// empty text.
std::string textOf(const TMS::AbstractMessage& message, const char* key) {
    return message.data(key).toStdString();
}

// A number key: absent, or of a kind that is no integer, it reads as 0.
uint32 unsignedOf(const TMS::AbstractMessage& message, const char* key) { return message.data(key).toUInt32(); }

PRMSET::ParameterSetFacade& facade() { return PRMSET::ParameterSetFacade::getInstance(); }

KESTREL::AudioComponentCollection& collection() { return KESTREL::AudioComponentCollection::singleton(); }

// The value of element (0, 0) of component 0's address in a device database.
HVariant deviceValue(uint32 instanceId, const char* address) {
    HVariant value;
    PDB::IParameterDB& db = database(instanceId);
    (void)db.getVariant(value, db.getAddressId(PDB::UniqId(0), address), 0, 0, nullptr, 0);
    return value;
}

uint32 deviceUnsigned(uint32 instanceId, const char* address) {
    PDB::IParameterDB& db = database(instanceId);
    return db.getUInt32(db.getAddressId(PDB::UniqId(0), address), 0, 0, nullptr, 0, nullptr);
}

bool deviceBool(uint32 instanceId, const char* address) {
    PDB::IParameterDB& db = database(instanceId);
    return db.getBool(db.getAddressId(PDB::UniqId(0), address), 0, 0, nullptr, 0, nullptr);
}

// The same element of the same address in another component, read as a variant and written by the
// device.
void copyElement(PDB::IParameterDB& from, const PDB::AddressId& source, PDB::IParameterDB& to,
                 const PDB::AddressId& target, unsigned int x, unsigned int y) {
    // The variant carries the value in its own type, so the one function serves texts, numbers and
    // byte strings. Both sides use the same (x, y), so the target address needs at least the
    // source's dimensions.
    HVariant value;
    (void)from.getVariant(value, source, x, y, nullptr, 0);
    (void)to.setVariant(target, x, y, value, kSetSource);
}

// A new message of the user type and id 0 named by its command name.
TMS::AbstractMessage userMessage(const std::string& commandName) {
    // Id 0 matters: onReceiveMessage() reads "CommandName" just from messages with that id, so a
    // message to this thread with another id would not be taken as a command.
    TMS::AbstractMessage m(TMS::MESSAGE_USER, 0);
    (void)m.addData("CommandName", commandName.c_str());
    return m;
}

uint32 sendToSender(const TMS::AbstractMessage& reply, const TMS::AbstractMessage& command) {
    // A message without a sender is answered to the empty name instead of handing on a null
    // pointer.
    const char* sender = command.fromWhere();
    return reply.sendWithWaiting(sender != nullptr ? sender : "");
}

}  // namespace

// The row number must equal the instance id: onFoundChangedParameter() uses a database's id as the
// index of its row, and onFinalize() destroys the ids from 0 to kPDBInfoNum - 1 without reading
// the table.
const PDBInfo gPDBInfoTable[kPDBInfoNum] = {
    {0, "Profile", 0, 0, 0},      {1, "Status", 0, 0, 0},       {2, "Setup", 0, 2, 0},
    {3, "ServerSetup", 0, 2, 0},  {4, "DLocalSetup", 0, 2, 0},  {5, "VDLocalSetup", 0, 2, 0},
    {6, "ParamSetInfo", 0, 0, 0}, {7, "SnapshotInfo", 0, 2, 0}, {8, "PresetInfo", 0, 0, 0},
    {9, "ProjectInfo", 0, 2, 0},  {10, "Component", 1, 3, 0},   {11, "ComponentFT", 0, 0, 1},
};

// Filled by a lambda when the program starts, from the first kPDBComponentFactoryNum rows of
// gPDBInfoTable, which therefore has to stay defined above. Row 0 becomes component 0 of type
// "Profile", version 1, read from "Profile_1.json" with no parameter strategy.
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
    // The thread works on its own copy because changeAlert() sets the active flags in it; the
    // constant table stays the state of a fresh start.
    for (uint32 i = 0; i < DEVCTRL_ALERT_ITEM_NUM; ++i) m_alertTable[i] = kAlertTable[i];
    (void)m_storageThread.setup(this, kStorageLocalEvent);
}

// Closing has normally deleted the lock and set the pointer to null already; deleting null does
// nothing, so the destructor serves both a closed thread and one that never got that far.
BasaltDeviceControlThread::~BasaltDeviceControlThread() { delete m_storageEventLock; }

bool BasaltDeviceControlThread::isClient() const { return applicationType() == APP_EDITOR; }

// The answer rests on the order of the application types, not on the negation of isClient(): a new
// type counts as a server or not by the side of APP_FADER_IQC on which it is inserted.
bool BasaltDeviceControlThread::isServer() const { return applicationType() < APP_FADER_IQC; }

// Returns 0 when nothing had to be requested, otherwise the platform's answer. For a latched item,
// row 41 for instance, the first "on" requests the warning and a second one returns 0; "off"
// withdraws it once, and another "off" does nothing. For an item of kind 1 "off" has no effect.
// The flag changes before the request, so a failed request is not repeated by the next call.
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
    // The base class's result is the one returned at the end. The steps below report their own
    // trouble by log lines or warnings, or drop it, and the start goes on: a missing descriptor or
    // a corrupt backup does not keep the thread from starting.
    const uint32 result = BasaltAppThread::onInitialize(args);
    BasaltProductInfo& info = BasaltProductInfo::getInstance();
    const std::string descriptorPath = info.descriptorPath();

    // Only meaningful on a device with a block-device poll parameter; the host runs nothing.
    {
        std::string command = "echo 500 > /sys/module/block/parameters/events_dfl_poll_msecs";
        std::string output;
        (void)platform().executeSystemCommand(command, output);
    }

    // The databases come first, since the types, backups, cached addresses and status copies below
    // all go through them. A row that cannot be created is logged and the loop continues with the
    // next.
    for (const PDBInfo& row : gPDBInfoTable) {
        // The databases share two mutex members: lock index 0 gets m_pdbLock, any other index
        // m_fadeTimePdbLock. Code that locks one database therefore holds the same mutex as the
        // others with its index.
        PDB::IMutex* lock = row.lockIndex == 0 ? static_cast<PDB::IMutex*>(&m_pdbLock) : &m_fadeTimePdbLock;
        if (HLIB_FAILED(PDB::createPDB(row.instanceId, row.name, lock, 0)))
            outputLog("[E] BasaltDeviceControlThread::onInitialize - Couldn't create the PDB instance[id=%d].\n",
                      static_cast<int>(row.instanceId));
    }
    for (const PDBComponentFactory& row : gPDBComponentFactoryTable) loadDeviceComponent(descriptorPath, row);

    (void)KESTREL::AudioComponentCollection::singleton().initialize((info.configComponentPath() + "/").c_str(), 100);
    (void)KESTREL::AudioConfigDB::singleton().initialize();
    (void)LogicCtrl::LogicComponentCollection::singleton().initialize();

    // The backup group is used directly as the index, so slot 0 stays empty and a database of
    // group 0 is in no backup file. Groups 1, 2 and 3 go to the system, setup and current backups,
    // the same assignment onFoundChangedParameter() uses when it requests a backup.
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
    (void)recoverUserDataDir();

    // A corrupt backup is replaced by one of the present (default) values; a missing one is no loss.
    bool lost = false;
    // The system and setup memories alone are restored here. The current memory describes
    // components that exist only after a configuration is built, so its restore waits for the
    // state KESTRELMSTAT_CONFIGURING_CREATING. recoverUserDataDir() has run just before, so the
    // files read here are already the recovered ones.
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
    // With no path configured the whole step is left out, so the recursive remove is not called
    // with an empty name. Otherwise the folder is removed and made again, which empties it of what
    // the last run left.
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

    // The ids can be looked up only now that the loaded types have given each database its
    // component 0. writeSpecification() below already writes through ADR_SESSION_KEY, so the
    // caching must stay ahead of it.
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
        // hwclock's own output goes to /dev/null, so the text read back is the shell's exit status
        // alone: "0" passes, while "1", or "127" for a program that is not there, raises the
        // warning.
        std::string command = "hwclock > /dev/null 2>&1; echo $?";
        std::string output;
        const uint32 r = platform().executeSystemCommand(command, output);
        if (r != 0 || output.find('0') == std::string::npos)
            (void)platform().requestWarning("ALRT_NO_DEVNG_RTC_ERR");
    }

    // This and the copies after it follow the restores, so "Status" starts as a mirror of the
    // restored set-up and not of the descriptors' default values.
    writeSpecification();
    copyToStatus();
    if (!isClient()) writeNetworkStatus();
    if (isClient()) {
        // Written after the restores, so an editor begins with logic control off whatever they
        // brought back. firstStart() reads the value into m_logicControlEnabled later.
        PDB::IParameterDB& serverSetup = database(3);
        (void)serverSetup.setBool(serverSetup.getAddressId(PDB::UniqId(0), "LogicControl"), 0, 0, false, kSetSource);
    }
    (void)PRMSET::ParameterSetFacade::getInstance().initialize(info.dataPath(DATA_PARAMETER_SET),
                                                               info.dataPath(DATA_SNAPSHOT), this);
    return result;
}

// Reads one descriptor whole, registers its type and adds the component to its database. If the
// file cannot be opened, sized or read, the method returns without a log line and the database
// stays without that component; later lookups of its addresses then have nothing to find. The file
// is closed on each path after a successful open.
void BasaltDeviceControlThread::loadDeviceComponent(const std::string& descriptorPath, const PDBComponentFactory& row) {
    const std::string path = descriptorPath + "/" + row.jsonFile;
    FILECACHE::FileAccessor file;
    if (HLIB_FAILED(file.open(path.c_str(), FILECACHE::FileAccessor::OPEN_READ))) return;
    if (HLIB_FAILED(file.seek(FILECACHE::FileAccessor::SEEK_FROM_END, 0))) {
        (void)file.close();
        return;
    }
    // The position after the seek to the end is the size. The sum is formed in 64 bits, so a size
    // of 0xFFFFFFFF is refused instead of becoming a 0 when it is cast for the read.
    const uint64 size = file.tell();
    // The terminator's byte must still be countable by the read below.
    if (size + 1 > UINT32_MAX || HLIB_FAILED(file.seek(FILECACHE::FileAccessor::SEEK_FROM_START, 0))) {
        (void)file.close();
        return;
    }
    // One byte more than the file, for the terminator the parser's C string needs. The allocation
    // does not throw: a null pointer is caught by the same condition as a failed read.
    std::unique_ptr<char[]> text(new (std::nothrow) char[size + 1]);
    unsigned got = 0;
    if (!text || HLIB_FAILED(platform().readFile(file, text.get(), static_cast<unsigned>(size), &got)) ||
        got > size) {
        (void)file.close();
        return;
    }
    // A file that shrank since its size was taken is parsed as far as it was read.
    text[got] = '\0';

    // The order counts: the strategy belongs to the type, and the type has to be in the repository
    // before addComponent() can ask for it by name and version. A descriptor whose own name
    // differs from the row's name therefore shows up as a failed addComponent().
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

// Writes what the device says about itself. An editor has just one value to state, the sync
// version, and keeps it in "VDLocalSetup"; a device keeps it in "Profile" with the rest.
// constructAudioComponents() reads it back from the same two places.
void BasaltDeviceControlThread::writeSpecification() {
    BasaltProductInfo& info = BasaltProductInfo::getInstance();
    if (isClient()) {
        PDB::IParameterDB& local = database(5);
        (void)local.setUInt32(local.getAddressId(PDB::UniqId(0), "Specification/SyncVersion"), 0, 0,
                              info.productSyncVersion(PRODUCT_CURRENT), kSetSource);
        return;
    }
    // Starts as zeros, so a platform call that fails without writing ends as the all-zero address,
    // which the check below reports as illegal.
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
    // Bit 0x02 of the first byte marks a locally administered address, not one assigned by a
    // manufacturer: 02:00:00:00:00:01 raises the alert, 00:11:22:33:44:55 does not. An address of
    // six zero bytes is caught separately, since that bit is clear in it.
    const bool allZero = (mac[0] | mac[1] | mac[2] | mac[3] | mac[4] | mac[5]) == 0;
    if ((mac[0] & 0x02) != 0 || allZero) (void)changeAlert(DEVCTRL_ALERT_DEVNG_ILLEGAL_MAC_ADR, true);
    (void)profile.setString(m_addresses[ADR_SESSION_KEY], 0, 0, "", kSetSource);
}

// Two kinds of copy: the addresses of "Setup" are arrays and are copied element by element, those
// of "DLocalSetup" give their element (0, 0) alone. The addresses have the same text in both
// databases, so one table entry names source and target. Later changes of the "Setup" values are
// mirrored by onSetupChanged().
void BasaltDeviceControlThread::copyToStatus() {
    PDB::IParameterDB& setup = database(2);
    PDB::IParameterDB& status = database(1);
    PDB::IParameterDB& local = database(4);
    for (const char* address : kSetupCopies) {
        const PDB::AddressId from = setup.getAddressId(PDB::UniqId(0), address);
        const PDB::AddressId to = status.getAddressId(PDB::UniqId(0), address);
        // The loops take their bounds from the source's dimensions and use the same (x, y) for the
        // target, so a descriptor change that enlarges an address in "Setup" has to enlarge it in
        // "Status" as well.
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
        // The prefix ends in "Current" without a slash, so that joining a field name gives for
        // port 0, for example, "Network/KRVControlPort/CurrentIPAddress".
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
    // The two lists differ in timer 3, which drives the control logic: a mere stop leaves it alone
    // and closing deletes it. Timer 7 is in both although it exists just while a power-on recall
    // is due, so the delete may meet a timer that is not there; its result is dropped.
    static const uint32 kOnStop[] = {0, 1, 2, 5, 6, 8, 9, 7};
    static const uint32 kOnClosing[] = {0, 1, 2, 3, 5, 6, 8, 9, 7};
    if (withLogicTimer) {
        for (uint32 id : kOnClosing) (void)timers().deleteTimer(id, true);
    } else {
        for (uint32 id : kOnStop) (void)timers().deleteTimer(id, true);
    }
}

// The base class is called last. On a stop its handling thus finds the timers already deleted, and
// on the first run the whole of firstStart() is done before the framework goes on with the new
// status.
uint32 BasaltDeviceControlThread::onChangeStatus(TMS::ThreadStatus next, const TMS::DataMap& args) {
    if (next == TMS::STOP) {
        deleteTimers(false);
    } else if (next == TMS::CLOSING) {
        deleteTimers(true);
        (void)KRV::ExternalEventTxCollection::singleton().finalize();
        (void)LogicCtrl::LogicComponentCollection::singleton().stop();
        outputLog("[i] LOGICCOMPO_DB()->stop()\n");
        // The pointer is set to null as well, because onStorageStatusChanged() tests it: from here
        // on a storage event of another thread is logged and dropped instead of being queued.
        delete m_storageEventLock;
        m_storageEventLock = nullptr;
    } else if (next == TMS::RUN && status() == TMS::STOP) {
        // The start-up work belongs to the first change from STOP to RUN. The flag is set before
        // the call, so the work is not begun a second time whatever happens inside it.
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
    // The lock must exist before the mount checker is given this object as its observer, for the
    // checker may report from another thread. If the allocation fails the thread runs on, and
    // onStorageStatusChanged() then accepts events from this thread's own task alone.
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
    // Takes over the counts already in "Status". The reported counts stay at 0, so the first
    // report of an input covers what was counted so far: with 5 stored and 0 reported,
    // updateGPIInComponent() passes on 5.
    for (uint32 x = 0; x < 16; ++x) {
        unsigned int r = 0;
        m_gpiTriggerCounts[x] = status.getUInt32(m_addresses[ADR_GPI_TRIGGER_COUNT], x, 0, nullptr, 0, &r);
    }
    cacheAddress(ADR_LOGIC_CONTROL, 3, "LogicControl");
    {
        // The starting value; after this the flag follows the changes that
        // onFoundChangedParameter() sees at the cached address.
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

    // Picks where the state machine begins. An editor goes straight to creating, where a missing
    // file is no error. A device does so only if it has a configuration file that opens; without
    // one it waits, since creating would fail and raise the warning about configuration data.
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
    // Intervals in milliseconds. Timer 2 moves the fades on each 50 ms and timer 1 gathers list
    // changes for a second. Timer 0 was started above, timer 3 starts when the configuration runs,
    // and timer 7 belongs to checkPowerOnDefault(). The ids must also stand in the lists of
    // deleteTimers().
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
    // The text is used as a printf format with the state as its one argument, so it has to hold
    // exactly one integer place. A null pointer changes the state without a log line.
    if (line != nullptr) outputLog(line, static_cast<int>(state));
    (void)setSysParam("KESTRELmState", 0, HVariant(state));
    return flushSysParam();
}

uint32 BasaltDeviceControlThread::postAndClear(TMS::AbstractMessage& message, const char* destination) {
    // Cleared before the post returns for a message to this thread, which is handled inside it.
    TMS::AbstractMessage copy = message;
    (void)message.clear();
    // Without a name the copy goes to the destination set earlier with setDestination(), which is
    // how a kept reply finds its asker again.
    return destination != nullptr ? copy.sendWithWaiting(destination) : copy.sendWithWaiting();
}

// Called when system parameters have changed; it looks at those this thread cares about. The base
// class's result is returned, except that a state of KESTRELMSTAT_CONFIGURING_CREATING puts the
// result of the construction in its place, so a configuration that could not be built reaches the
// caller.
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
        // Both write locks are held while the links of the two databases are switched, so no
        // writer can see one switched and the other not. They are released in the reverse order of
        // taking.
        PDB::IParameterDB& component = database(10);
        PDB::IParameterDB& fadeTime = database(11);
        (void)component.writeLock();
        (void)fadeTime.writeLock();
        // The states 5 to 10 are the same range in which updateLogicControl() regards the editor
        // as busy; the two tests have to change together. It is called after the locks are
        // released and decides anew whether the logic may run.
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
        // A direction of 0 drops the replies that were waiting on a synchronisation, so they
        // cannot go out into a later one.
        if (d == 0) {
            outputLog("[i] BasaltDeviceControlThread::onChangeSystemInfo - unitId %u, clear pending messages\n", unit);
            (void)m_pendingPrepareReply.clear();
            (void)m_pendingCommandReply.clear();
            // InitState 2 is what reqExecuteInitialize() sets on a device before it posts its
            // request. The kept execution is then that initialisation and must survive; in any
            // other state it is discarded with the replies.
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

// Acts on a state that has just been reached. The usual round is: release, then waiting once the
// last component is gone, where the kept execution runs, then creating, and from there registering
// on a device or running on an editor. A failed creation leads back to release. The result counts
// just for the creating state; the others return 0.
uint32 BasaltDeviceControlThread::handleKESTRELmState(uint32 state) {
    switch (state) {
        case KESTRELMSTAT_WAITINGCONFIGURE:
            outputLog("[i] BasaltDeviceControlThread::onChangeSystemInfo - KESTRELMSTAT_WAITINGCONFIGURE\n");
            // The kept execution goes first, as it is the reason for the teardown. postAndClear()
            // empties each slot before it sends, so an execution that has to wait once more can
            // put itself back into m_pendingExecution.
            if (m_pendingExecution.isValid()) (void)postAndClear(m_pendingExecution, nullptr);
            if (m_pendingPrepareReply.isValid()) (void)postAndClear(m_pendingPrepareReply, nullptr);
            if (m_pendingSyncAbortReply.isValid()) {
                (void)restoreAllUserDataDir(false);
                // After the user data is back, a device that has a configuration builds it first,
                // and the abort is answered in the running state or when the creation fails.
                // Without a file there is nothing to build, and the Sync thread gets its answer at
                // once.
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
            // The components are built from what the first call stored, so the second runs only
            // when the first succeeded.
            uint32 r = constructAudioConfigDB();
            if (HLIB_SUCCEEDED(r)) r = constructAudioComponents();
            // On failure each waiting party is served before the teardown: the user by a warning,
            // an aborted synchronisation by its answer, while a kept answer to "PrepareToSync" is
            // dropped, as it would announce an OK for a configuration that does not exist.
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
            // A device goes to the registering state, in which this thread does nothing itself and
            // waits to be moved on; an editor has no such step and counts as running at once.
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
            // The lists, the project and the databases may all differ under the new configuration,
            // so this thread and the others are told as if each had changed. EVENT_RECALLED comes
            // last and replays the parameter values to the new components.
            for (uint32 event : {EVENT_PARAMSET_LIST, EVENT_LIBRARY_LIST, EVENT_PROJECT, EVENT_COMPONENT_CONFIG,
                                 EVENT_PDB_CONFIG, EVENT_RECALLED})
                (void)sendMemoryEvent(event);
            // An abort that had to rebuild the earlier configuration is answered here, after the
            // device is usable again.
            if (m_pendingSyncAbortReply.isValid()) (void)postAndClear(m_pendingSyncAbortReply, "Sync");
            return 0;
        }
        case KESTRELMSTAT_WAITINGRELEASE:
            // The collection may be empty already, with no further component left whose removal
            // would report a change; the direct call below then moves on to the waiting state at
            // once.
            outputLog("[i] BasaltDeviceControlThread::onChangeSystemInfo - KESTRELMSTAT_WAITINGRELEASE\n");
            (void)updateLogicControl();
            (void)onChangeAudioComponentConfig();
            return 0;
        default:
            return 0;
    }
}

// Starts the teardown and returns 0 without waiting for its end. Whoever needs the empty state
// keeps its message in m_pendingExecution or one of the pending replies, and the state machine
// posts it when KESTRELMSTAT_WAITINGCONFIGURE is reached.
uint32 BasaltDeviceControlThread::changeKESTRELmStateToWaitingRelease() {
    (void)timers().getTimer(3).stop();
    (void)timers().deleteTimer(3, true);
    // The logic timer and the logic itself stop before the components are removed, so no run of
    // the logic works on components that are being taken away.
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
    // An empty collection ends a teardown, but just when the release state is set: a collection
    // that is empty for another reason, as before the first configuration, changes no state. With
    // components present, their selector values are checked against the sizes they now have.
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

namespace {

// Selector types whose value must stay within the component's size.
enum ClampKind { CLAMP_NONE, CLAMP_ROUTER, CLAMP_SOURCE, CLAMP_KEYIN };

// Chooses the rule by the component's type name. A type that is not listed gets CLAMP_NONE and
// keeps its values whatever its size; a new type with a selector parameter has to be added here
// and needs a matching case in adjustComponentParameter().
ClampKind clampKind(const std::string& name) {
    if (name == "Router" || name == "ControlRouter") return CLAMP_ROUTER;
    if (name == "SourceSelector") return CLAMP_SOURCE;
    for (const char* dynamics : {"Compressor", "Dyna480", "Ducker", "Gate", "Limiter", "DynamicEQ4"})
        if (name == dynamics) return CLAMP_KEYIN;
    return CLAMP_NONE;
}

// The first address of the component with that parameter name; 0xFFFFFFFF when none.
uint32 firstAddressNamed(PDB::IParameterDB& db, uint32 c, const char* name) {
    // The search goes through the addresses in order and compares names, so of several addresses
    // with one name the lowest index wins. The all-ones value cannot be mistaken for an index, as
    // the loop stays below the address count.
    for (uint32 a = 0; a < db.addressNum(c); ++a)
        if (db.paramInfo(c, a).name() == name) return a;
    return 0xFFFFFFFFu;
}

}  // namespace

// Brings selector values back into range after components came or changed size, since a stored
// value may name an input the component no longer has. A component that exists in the database but
// not in the audio collection is passed over, as its size is unknown.
uint32 BasaltDeviceControlThread::adjustComponentParameter() {
    PDB::IParameterDB& component = database(kComponentDb);
    for (uint32 c = 0; c < component.componentIndexNum(); ++c) {
        const KESTREL::AudioComponent* audio = collection().component(component.uniqId(c).value());
        if (audio == nullptr) continue;
        switch (clampKind(audio->name)) {
            case CLAMP_ROUTER: {
                const uint32 a = firstAddressNamed(component, c, "Patch");
                if (a == 0xFFFFFFFFu || audio->numX == 0 || audio->numY == 0) break;
                const PDB::ParameterInfo& p = component.paramInfo(c, a);
                // A patch value may run from 0 to numX. With numX = 8 a stored 8 stays and a 9
                // becomes 0, for each cell of the matrix on its own. The break above leaves a
                // component with no size or no "Patch" address untouched.
                for (uint32 x = 0; x < p.xSize(); ++x)
                    for (uint32 y = 0; y < p.ySize(); ++y)
                        if (component.getUInt32(c, a, x, y, nullptr, 0, nullptr) > audio->numX)
                            (void)component.setUInt32(c, a, x, y, 0, kSetSource);
                break;
            }
            case CLAMP_SOURCE: {
                // Unlike a router's cell, a source number out of range goes back to the
                // descriptor's default and not to 0.
                const uint32 a = firstAddressNamed(component, c, "Source");
                if (a != 0xFFFFFFFFu && component.getUInt32(c, a, 0, 0, nullptr, 0, nullptr) > audio->numX)
                    (void)component.setDefault(c, a, 0, 0, kSetSource);
                break;
            }
            case CLAMP_KEYIN: {
                const uint32 a = firstAddressNamed(component, c, "KeyIn");
                // A single-channel component allows values up to 1, any other up to one more than
                // its width: for numX = 2 the highest value kept is 3, for numX = 8 it is 9.
                const uint32 limit = audio->numX == 1 ? 1 : audio->numX + 1;
                if (a != 0xFFFFFFFFu && component.getUInt32(c, a, 0, 0, nullptr, 0, nullptr) > limit)
                    (void)component.setDefault(c, a, 0, 0, kSetSource);
                break;
            }
            case CLAMP_NONE: break;
        }
    }
    return 0;
}

uint32 BasaltDeviceControlThread::updateGPIInComponentFirstTime() {
    // The second argument makes each input report at least one trigger, so the logic learns the
    // present level of an input that has not changed since the last report.
    for (uint32 input = 0; input < kGPIInputCount; ++input) (void)updateGPIInComponent(input, true);
    return 0;
}

// Replays each element of each component as though it had just changed, for use after a restore or
// recall. It writes nothing to the database and just tells the audio component, the logic and the
// external events. Link groups are not told, unlike in onComponentChanged(), which also passes the
// change to them.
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

// Brings the control logic into line with three conditions: it is enabled in "ServerSetup", the
// configuration runs, and on an editor the state is outside 5 to 10. It compares with isRunning()
// before acting, so it may be called after any change of a condition, and repeated calls do
// nothing.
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
        // The GPI inputs are reported before the start, so the logic begins with their present
        // levels already delivered.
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

// Handles the event in this thread first and finishes that before the others are told, so they
// find the databases as this thread's handler left them. It returns 0 whatever the handlers or the
// sends gave.
uint32 BasaltDeviceControlThread::sendMemoryEvent(uint32 event) {
    switch (event) {
        case EVENT_RECALLED: (void)onRecalled(); break;
        case EVENT_PARAMSET_LIST: (void)onParamSetListChanged(); break;
        case EVENT_LIBRARY_LIST: (void)onLibraryListChanged(); break;
        case EVENT_FILE_LIST: (void)onFileListChanged(); break;
        case EVENT_PROJECT: (void)onProjectChanged(); break;
        case EVENT_MEMORY_INITIALIZED: (void)onMemoryInitialized(); break;
        // The three address events must be numbered in port order: the difference to the first is
        // the port number. onChangeIPAddress() forms the event by the opposite sum.
        case EVENT_IP_ADDRESS_0:
        case EVENT_IP_ADDRESS_1:
        case EVENT_IP_ADDRESS_2: (void)onIPAddressChanged(etherPortName(event - EVENT_IP_ADDRESS_0)); break;
        case EVENT_USER_LEVEL: (void)onUserLevelChanged(); break;
        case EVENT_PDB_CONFIG: (void)onChangePDBConfig(); break;
        case EVENT_COMPONENT_CONFIG: (void)onChangeAudioComponentConfig(); break;
        case EVENT_PDB_SYNCHRONIZED: (void)onPDBSynchronized(); break;
        // A number this thread does not know stops in a debug break, but it is still passed on to
        // the other threads below.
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

// Tries the paths in order and returns the first file that can really be opened for reading, so a
// file that exists but cannot be read is passed over. The file is closed again at once; an empty
// text means none was usable, and callers test for that.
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
    // The container comes before the plain JSON file, so when both are present the binary result
    // is used. constructAudioConfigDB() tells the two apart by the extension of the returned path.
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
    // Without a target the object just adds up the length; with one it copies. extractJsonConfig()
    // is called in both ways, first to learn the length and then with a buffer of that size.
    ExtractStrategy(char* dst, unsigned dstSize) : m_dst(dst), m_dstSize(dstSize), m_count(0) {}
    uint32 write(const void* data, unsigned n, unsigned* written) override {
        // Each block is checked before it is copied: with a buffer of 10 bytes and 8 already
        // stored, a block of 3 is refused and nothing of it is written. The count then stays at 8,
        // because it is raised only after a successful copy.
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

// Compares the text from its last dot to the end, so the suffix has to include the dot and be the
// whole extension: "a.json" ends with ".json", "a.json.bin" does not. A text without a dot never
// matches.
bool endsWith(const std::string& text, const char* suffix) {
    const std::string::size_type dot = text.rfind('.');
    return dot != std::string::npos && text.compare(dot, std::string::npos, suffix) == 0;
}

}  // namespace

// Takes the first block of the container whose file name ends in ".json" and ignores any after it.
// With a null target just the length is found. The length is stored even if the output failed, so
// the result has to be checked before the length is used.
uint32 BasaltDeviceControlThread::extractJsonConfig(char* dst, unsigned* outLength, unsigned dstSize,
                                                    const char* image, unsigned imageSize) {
    (void)FILECACHE::MBDFFileBlock::useThisBlock();
    FILECACHE::MBDF container;
    if (HLIB_FAILED(container.readBynaryData(reinterpret_cast<const unsigned char*>(image), imageSize)))
        return E_FAIL;
    // The search resumes behind the block just looked at. A block of another file name, or one
    // that cannot be had as a file block, is skipped; running out of blocks leaves the loop and
    // ends in E_FAIL.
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

// Loads the configuration file into the configuration store. The store is emptied first, so after
// a failure it holds an empty configuration and not the one from before, which no longer matches
// the device.
uint32 BasaltDeviceControlThread::constructAudioConfigDB() {
    KESTREL::AudioConfigDB& store = KESTREL::AudioConfigDB::singleton();
    (void)store.setAudioConfig(KESTREL::AudioConfig());

    std::string path;
    // The hash is calculated over the text of a compiled result. When an editor finds its own
    // pre-compile configuration, that file wins and its text is not hashed; when it falls back to
    // the compiled result, the hash is due again.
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
        // An editor without a file simply starts empty. On a device this point is reached only if
        // a file was expected, since firstStart() chooses the waiting state without one, so it is
        // an error there.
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
        // The buffer has one byte more than the file and the terminator goes behind the bytes
        // really read, so a file that became shorter in the meantime is still a proper C string.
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
        // First pass: a null target yields the length of the JSON text inside the container. The
        // second pass copies into a buffer one byte longer, whose zero fill supplies the
        // terminator. An empty text counts as a failure, as there is nothing to parse.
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

    // The one check for all failures above: r itself is not returned, but a step that failed
    // leaves config as it was constructed, with an empty system name, and that ends here in
    // E_FAIL. A file that parses but names no system or no sample rate is refused the same way.
    if (config.dspSystem.name.empty() || config.dspSystem.fsHz == 0) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return E_FAIL;
    }
    (void)store.setAudioConfig(config);
    return 0;
}

// Builds the collection from the stored configuration and returns at the first failure, with the
// components made so far still in place. The caller answers a failure with the teardown, which
// removes them.
uint32 BasaltDeviceControlThread::constructAudioComponents() {
    KESTREL::AudioConfig config;
    (void)KESTREL::AudioConfigDB::singleton().getAudioConfig(config);
    PDB::IParameterDB& versionDb = database(isClient() ? 5 : 0);
    unsigned int rr = 0;
    const uint32 deviceSyncVersion =
        versionDb.getUInt32(versionDb.getAddressId(PDB::UniqId(0), "Specification/SyncVersion"), 0, 0, nullptr, 0, &rr);
    // A configuration may be older than the device but not newer. The sync version is compared
    // with the one writeSpecification() stored, and compiler version 1, the number given in
    // "Profile", is the highest accepted: 1 passes, 2 fails.
    if (config.dspSystem.syncVersion > deviceSyncVersion || config.dspSystem.compilerVersion > 1) return E_FAIL;

    KESTREL::AudioComponentCollection& collection = KESTREL::AudioComponentCollection::singleton();
    const std::vector<KESTREL::AudioConfigComponent>& components =
        isClient() && !config.originalComponents.empty() ? config.originalComponents : config.components;
    // Components come first and connections last, because a connection names its two ends by
    // component id and both must exist. The permanent components are added in between, so
    // connections may refer to them too.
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
    // An editor shows the connections as they were drawn, a device uses the compiled ones. No
    // fallback exists here as there is for the components: an editor takes the original list even
    // when it is empty.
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

// Sorts an operation into two bits: 0x01 says that listeners must be told, 0x02 that a folder was
// scanned anew and the facade has to refresh first. An unlisted action gives 0. The one-second
// timer in onTimer() collects the bits and clears them, so a burst of operations costs one event.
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
    // Turns the interface name into its port and sends the matching memory event, whose handler is
    // onIPAddressChanged(). An interface that belongs to none of the three ports is logged and
    // otherwise ignored.
    for (uint32 port = 0; port < 3; ++port)
        if (etherPortName(port) == interfaceName) {
            (void)sendMemoryEvent(EVENT_IP_ADDRESS_0 + port);
            break;
        }
    return 0;
}

// Reads the port's settings anew, notes an address change with the fitting notices, and then
// judges all three ports together. The last step runs even when the address is the same, so the
// mismatch alert is always formed from the addresses now stored.
uint32 BasaltDeviceControlThread::onIPAddressChanged(const std::string& interfaceName) {
    uint32 p = 0;
    while (p < 3 && etherPortName(p) != interfaceName) ++p;
    if (p == 3) return 0;

    bool dhcp = false, dnsAuto = false;
    OSSUPPORT::IPv4Address address, mask, gateway, dns;
    (void)BasaltNetworkSettings::getInstance(p).GetIPSettings(dhcp, address, mask, gateway, dns, dnsAuto);
    const std::string dotted = address.get();
    // Port 0 is the one whose address the external events need as their own; the other ports do
    // not change it.
    if (p == 0) (void)KRV::ExternalEventTxCollection::singleton().setOwnIPAddress(dotted.c_str());
    const bool up = OSSUPPORT::IPAddressWatcher::getInstance().isLinkUp(interfaceName.c_str());
    outputLog("[i] BasaltDeviceControlThread::onIPAddressChanged() Interface:%s UP:%d, isDHCP:%d IPv4Address:%s\n",
              interfaceName.c_str(), up ? 1 : 0, dhcp ? 1 : 0, dotted.c_str());

    if (address.rawData() != m_portAddresses[p].rawData()) {
        const OSSUPPORT::IPv4Address previous = m_portAddresses[p];
        if (dhcp && previous.isSet() && !isLinkLocal(previous.rawData()))
            (void)changeAlert(static_cast<E_DEV_CTRL_ALERT_ITEM>(DEVCTRL_ALERT_DEVINFO_PORT_REL_DHCP + p), true);
        if (address.isSet()) {
            // Three cases, each with one item per port: a fixed address, an address leased by
            // DHCP, and a link-local one the host gave itself. Adding the port picks the row: the
            // base item for port 0, the next for port 1. An address that is not set gets no
            // notice.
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

// Puts the event into a queue and leaves the work to this thread, since the mount checker may call
// from its own. One local event is sent for each entry, under the same lock as the insertion.
uint32 BasaltDeviceControlThread::onStorageStatusChanged(const StorageInfo& info, MountCheckerEvent event) {
    // Without its lock the queue is this thread's alone: another thread's event would race the drain.
    if (m_storageEventLock == nullptr && !onOwnTask()) {
        // The device log: the thread's own may be gone with it.
        (void)hlib_cfg_devicelog_head(kSource, __LINE__);
        (void)hlib_cfg_devicelog_msg(
            "[E] BasaltDeviceControlThread::onStorageStatusChanged - no lock: storage event %u dropped.\n",
            static_cast<uint32>(event));
        return 0;
    }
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
    // Commands are the messages with id 0. dispatch() says whether the command may have edited the
    // device, and only then is the edit flag set.
    if (message.messageId() == 0) {
        if (dispatch(textOf(message, "CommandName"), message)) (void)KRV::KRVEditFlagFunc::setEditFlag(0);
    }
    // The storage object sees the message after the command was handled; the answer to
    // "ApplyConfig" below comes after both, so the Sync thread does not go on before the storage
    // object had its turn.
    if (message.isValid()) (void)m_storageThread.onReceiveMessage(message);
    // The Sync thread waits for this answer before it synchronises the databases.
    if (message.messageId() == 0 && textOf(message, "CommandName") == "ApplyConfig") {
        TMS::AbstractMessage reply = userMessage("Re:ApplyConfig");
        if (message.hasTag("UnitId")) reply["UnitId"] = message.data("UnitId");
        (void)reply.sendWithWaiting("Sync");
    }
    return 0;
}

uint32 BasaltDeviceControlThread::onReceiveLocalEvent(unsigned int event) {
    switch (event) {
        case EVENT_LOCAL: drainStorageEvent(); break;
        case LogicCtrl::kLogicTriggerEvent:
            (void)LogicCtrl::LogicComponentCollection::singleton().run(LogicCtrl::RUN_TRIGGERED);
            break;
        case KRV::ExternalEventWakeupFunction::kEvent: (void)KRV::ExternalEventTxCollection::singleton().runCallback(); break;
        // The serial number has arrived. It is stored before m_profileInitialized is set and
        // before "Sync" is told, so whoever reacts to the event finds a complete profile.
        case kSerialNumberEvent:
            outputLog("[i] BasaltDeviceControlThread::onReceiveLocalEvent - EVENTID_ESERIAL_RECEIVED\n");
            if (!isClient()) {
                // Room for 32 characters and the terminator. The zero fill keeps the text
                // terminated if the call below writes less or nothing.
                char serial[33] = {};
                (void)MACBAR::macbar_GetSerialNo(serial, sizeof serial);
                PDB::IParameterDB& profile = database(kProfileDb);
                (void)profile.setString(profile.getAddressId(PDB::UniqId(0), "Specification/SerialNumber"), 0, 0,
                                        serial, kSetSource);
                m_profileInitialized = true;
                (void)TMS::getThreadByName("Sync").sendEvent(kProfileReadyEvent);
                (void)checkPowerOnDefault();
            }
            break;
        case kAudioNetworkEvent:
            outputLog("[i] BasaltDeviceControlThread::onReceiveLocalEvent - EVENTID_DANTE_INITIALIZED\n");
            if (!isClient()) audioNetworkModuleReady();
            break;
        default: break;
    }
    (void)m_storageThread.onReceiveLocalEvent(event);
    return 0;
}

uint32 BasaltDeviceControlThread::addedVelum(const TMS::AbstractMessage& message) {
    // All three are restored before the first backup is requested, so no backup can be written
    // from databases that still lack the object component's stored values.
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
        // Stays 0 if the project does not pack the "Current" folder. Otherwise the two results are
        // joined by OR, so a failure of either run reaches the asker in "Result".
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
    // Entering emergency mode wrote the memories that leaving it restores; the emergency values
    // must not replace them, or the next start would come up with them and without emergency mode.
    if (m_emergencyMode) {
        outputLog("[i] BasaltDeviceControlThread::onFinalize - emergency mode: the memory backups of its entry "
                  "are kept.\n");
    } else {
        for (KRV::KRVBackupFunc* b : {&m_systemBackup, &m_setupBackup, &m_currentBackup}) (void)b->backupForcely();
    }
    (void)BasaltStorageMountChecker::getInstance().finalize();
    // The kept presets, the lists and the facade are given up while the databases still exist; the
    // databases go last, after everything that refers to them.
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


// ---- periodic work ---------------------------------------------------------------------------

uint32 BasaltDeviceControlThread::onTimer(uint32 timerId, uint32 count) {
    // Gives each timer its work after the base class has seen it. A number without a case here
    // ends with the base class. The result of the work itself is dropped, so a failed fade or
    // backup does not show in the return value.
    const uint32 r = BasaltAppThread::onTimer(timerId, count);
    switch (timerId) {
        case 0:
            // A project save or load packs and replaces the backup files: a due backup waits for it.
            if (!JUNIPER::ProjectFileDefine::isProjectProcessing())
                for (KRV::KRVBackupFunc* b : {&m_currentBackup, &m_systemBackup, &m_setupBackup})
                    (void)b->checkPendedBackup();
            break;
        case 1:
            (void)facade().cyclicCheck();
            // A burst of list changes is told once a second.
            if (m_paramSetListFlags != 0) {
                // A rescanned folder needs the facade's own lists renewed first, so the event
                // below tells the others of lists that are already right.
                if ((m_paramSetListFlags & 0x02) != 0) (void)facade().refresh();
                // Cleared after the refresh, so flags raised by it are covered by this event and
                // ask for no second round, and before the event, so a change that comes in from
                // then on is told a second later.
                m_paramSetListFlags = 0;
                (void)sendMemoryEvent(EVENT_PARAMSET_LIST);
            }
            break;
        case 2: (void)facade().runFading(); break;
        case 3:
            (void)LogicCtrl::LogicComponentCollection::singleton().run(LogicCtrl::RUN_PERIODIC);
            (void)KRV::ExternalEventTxCollection::singleton().checkPendingEvent();
            break;
        case 7: (void)powerOnDefaultRecall(); break;
        default: break;
    }
    return r;
}

uint32 BasaltDeviceControlThread::powerOnDefaultRecall() {
    // A UUID that names no set is the recall's own failure, reported like any other.
    const PRMSET::ParameterSetHandle handle(deviceValue(kSetupDb, "PowerOnDefault/ParamSetUuid"));
    // The recall is sent to this thread as an ordinary command and so runs through
    // recallSnapshotCommand() with its reports and notices. No "UniqID" is given, so no control
    // component is left out of the notice.
    TMS::AbstractMessage m = userMessage("recallSnapshot");
    (void)m.addData("Handle", handle.uuid(), handle.uuidSize());
    (void)m.addData("Number", deviceUnsigned(kSetupDb, "PowerOnDefault/SnapshotNumber"));
    (void)m.addData("Factor", static_cast<int32>(0));
    return m.sendWithWaiting("DeviceControl");
}

uint32 BasaltDeviceControlThread::checkPowerOnDefault() {
    // Several things must come together in an order that is not fixed: the logic runs and the
    // serial number has arrived. The method is therefore called from each place that may complete
    // them, and returns without spending the pending flag as long as one is missing.
    if (isClient() || !LogicCtrl::LogicComponentCollection::singleton().isRunning() || !m_profileInitialized ||
        !m_powerOnDefaultPending)
        return 0;
    // Spent by the first qualifying call, whether or not a recall is set up.
    m_powerOnDefaultPending = false;
    // The recall itself runs from timer 7, 100 ms later and once, instead of inside the event that
    // completed the conditions.
    if (deviceBool(kSetupDb, "PowerOnDefault/On")) {
        (void)timers().addTimer(7, 100, true, *this);
        (void)timers().getTimer(7).start();
    }
    return 0;
}

uint32 BasaltDeviceControlThread::hardCheckCyclicProcess() { return 0; }
uint32 BasaltDeviceControlThread::ntpCheckCyclicProcess() { return 0; }
uint32 BasaltDeviceControlThread::storeTimeCyclicProcess() { return 0; }

// ---- reaction to parameter changes -----------------------------------------------------------

namespace {

// The value of a changed element as the trace prints it.
std::string traceText(const HVariant& value) {
    // A float in "%f" form can be longer than this buffer; snprintf() then cuts it and still
    // terminates the text, which is enough for a trace.
    char text[32];
    switch (value.getType()) {
        case HVariant::SINT: return std::to_string(value.toInt32());
        case HVariant::UINT: return std::to_string(value.toUInt32());
        case HVariant::FLT:
            (void)std::snprintf(text, sizeof text, "%f", static_cast<double>(value.toFloat()));
            return text;
        case HVariant::STR: return value.toStdString();
        case HVariant::BIN: {
            std::string bytes;
            const unsigned char* data = value.toBinary();
            const uint32 n = value.getBinaryLength();
            // Each byte becomes two hex digits and a space, so the bytes 0A FF print as "0A FF "
            // with the space at the end. A null pointer ends the loop before it begins.
            for (uint32 i = 0; data != nullptr && i < n; ++i) {
                (void)std::snprintf(text, sizeof text, "%02X ", data[i]);
                bytes += text;
            }
            return bytes;
        }
        default: return std::string();
    }
}

}  // namespace

// isCached() is asked first, so an address that was not found when it was cached matches no
// change, whatever its indices hold.
bool BasaltDeviceControlThread::isCachedAddress(CachedAddress which, unsigned int c, unsigned int a) const {
    const PDB::AddressId& id = m_addresses[which];
    return id.isCached() && id.componentIndex() == c && id.addressIndex() == a;
}

void BasaltDeviceControlThread::traceChange(PDB::IParameterDB& db, unsigned int c, unsigned int a, unsigned int x,
                                            unsigned int y, unsigned int subscription) {
    // Fills in the value and the factor that came with the write. The subscription word is printed
    // in two parts, the upper 16 bits and the lowest 4: 0x00030002 appears as 3/2.
    HVariant value;
    unsigned char factor = 0;
    (void)db.getVariant(value, c, a, x, y, &factor, 0);
    const std::string address = db.paramInfo(c, a).name();
    // A secret reaches no console: only that it changed.
    const std::string text = KRV::KRVAdminPin::isSecretParameter(db.name().c_str(), address.c_str())
                                 ? std::string(KRV::KRVAdminPin::kMaskedValue)
                                 : traceText(value);
    char factorText[8];
    (void)std::snprintf(factorText, sizeof factorText, "0x%02X", factor);
    uint32 now = 0;
    (void)oswrap_Get1msCount(&now);
    (void)dbgPrintf("[DevCtrl] <%10u> DirtyFlag Found!   [%s] (%d)%s/%s[%d][%d]=%s, subscribeId=%d/%d, factor=%s\n", now,
                    db.name().c_str(), static_cast<int>(db.uniqId(c).value()), db.componentName(c).c_str(),
                    address.c_str(), static_cast<int>(x), static_cast<int>(y), text.c_str(),
                    static_cast<int>(subscription >> 16), static_cast<int>(subscription & 15), factorText);
}

// Called for each changed element. The order is: trace, edit flag, the reaction of the database
// concerned, then fades and external events, and last the request for a backup of the database's
// group. Nothing is saved here; the request is served later by timer 0.
uint32 BasaltDeviceControlThread::onFoundChangedParameter(PDB::IParameterDB& db, unsigned int c, unsigned int a,
                                                          unsigned int x, unsigned int y, unsigned int subscription) {
    if (m_debugTrace) traceChange(db, c, a, x, y, subscription);
    const uint32 id = db.instanceId();
    // Ids 2 to 10, "Setup" to "Component", count as edits. "Profile", "Status" and the fade copy
    // lie outside, so a mounted card or a running fade does not mark the project as changed.
    if (id >= kSetupDb && id <= kComponentDb) (void)KRV::KRVEditFlagFunc::setEditFlag(0);
    switch (id) {
        case kComponentDb: onComponentChanged(db, c, a, x, y, changedComponent(db, c)); break;
        case kStatusDb:
            // The x bound protects the count vector, which has 16 elements, should the address be
            // defined larger. The new count is stored before the call, since
            // updateGPIInComponent() works from the stored one.
            if (isCachedAddress(ADR_GPI_TRIGGER_COUNT, c, a) && x < kGPIInputCount) {
                m_gpiTriggerCounts[x] = db.getUInt32(c, a, x, 0, nullptr, 0, nullptr);
                (void)updateGPIInComponent(x, false);
            }
            break;
        case kSetupDb: onSetupChanged(db, c, a, x, y); break;
        case kServerSetupDb:
            // The flag mirrors the parameter, and the logic is started or stopped at once
            // according to it.
            if (isCachedAddress(ADR_LOGIC_CONTROL, c, a)) {
                m_logicControlEnabled = db.getBool(c, a, 0, 0, nullptr, 0, nullptr);
                (void)updateLogicControl();
            }
            break;
        default: break;
    }
    // The selector's level fades in the fade copy itself: fed back, it would restart its own fade.
    const bool selectorLevel = id == kFadeTimeDb && a == changedComponent(db, c).selectorLevel;
    if (!selectorLevel) (void)facade().onFoundChangedParameter(db, c, a, x, y);
    (void)KRV::ExternalEventTxCollection::singleton().onFoundChangedParameter(db, c, a, x, y);
    // The id is used as an index of the table, which is valid because rows and ids agree; a
    // database outside the table is skipped. Group 0 falls to the default and requests nothing.
    if (id < kPDBInfoNum) {
        switch (gPDBInfoTable[id].backupGroup) {
            case 1: (void)m_systemBackup.requestBackup(); break;
            case 2: (void)m_setupBackup.requestBackup(); break;
            case 3: (void)m_currentBackup.requestBackup(); break;
            default: break;
        }
    }
    return 0;
}

const BasaltDeviceControlThread::ChangedComponent& BasaltDeviceControlThread::changedComponent(PDB::IParameterDB& db,
                                                                                              unsigned int c) {
    // A one-entry cache for the time of a pass, set up by
    // willOnFoundChangedParameterForSubscriber(). A pass often brings many elements of one
    // component in a row, and they share one lookup. The returned reference is to the member, so
    // the next call for another component overwrites what it shows; use it at once.
    if (m_passDb == &db && m_passComponent == c) return m_passFacts;
    ChangedComponent facts;
    facts.uniqId = db.uniqId(c).value();
    // Just a source selector in the fade copy has such a level address. For everything else the
    // field keeps its initial value.
    if (db.instanceId() == kFadeTimeDb && db.componentName(c) == "SourceSelector")
        facts.selectorLevel = db.getAddressIndex(PDB::UniqId(facts.uniqId), "SelectedSourceLevel");
    // Only this thread changes its view of the collection, and not within a pass: the component
    // found stays this entry's for the whole pass.
    if (db.instanceId() == kComponentDb) facts.audio = collection().component(facts.uniqId);
    m_passFacts = facts;
    // Outside a pass nothing is kept: the component may be another by the next call.
    m_passComponent = m_passDb == &db ? c : 0xFFFFFFFFu;
    return m_passFacts;
}

// Hands a changed element of "Component" to the audio component, the logic and the link groups.
// The two settings of the GPI output are then also copied to "Setup"; onSetupChanged() does the
// same in the other direction, so either side may be written.
void BasaltDeviceControlThread::onComponentChanged(PDB::IParameterDB& db, unsigned int c, unsigned int a,
                                                   unsigned int x, unsigned int y, const ChangedComponent& facts) {
    const uint32 u = facts.uniqId;
    if (facts.audio != nullptr) (void)facts.audio->onParamChangeForLogicControl(a, x, y);
    (void)LogicCtrl::LogicComponentCollection::singleton().onFoundChangedParameter(u, a, x, y);
    (void)KRV::LinkGroupAPI::getInstance().onFoundChangedParameter(db, c, a, x, y);
    // Everything below concerns the one GPI output component; for all the others the work is done
    // here.
    if (u != kGPIOutUniqId) return;
    // The output's settings live in "Setup" as well; a write of the value already there is no
    // change, so the echo ends after one round.
    const PDB::UniqId output(kGPIOutUniqId);
    if (a == db.getAddressIndex(output, "Type"))
        copyElement(db, db.getAddressId(c, a), database(kSetupDb), m_addresses[ADR_GPI_OUTPUT_TYPE], x, y);
    else if (a == db.getAddressIndex(output, "Direction"))
        copyElement(db, db.getAddressId(c, a), database(kSetupDb), m_addresses[ADR_GPI_OUTPUT_DIRECTION], x, y);
}

// Mirrors changes of "Setup": device name and external components go to "Status", GPI output
// settings to the component. At most one of the cached addresses can match, so the method returns
// or ends after the first.
void BasaltDeviceControlThread::onSetupChanged(PDB::IParameterDB& db, unsigned int c, unsigned int a, unsigned int x,
                                               unsigned int y) {
    PDB::IParameterDB& status = database(kStatusDb);
    if (isCachedAddress(ADR_DEVICE_NAME, c, a)) {
        if (isServer())
            copyElement(db, m_addresses[ADR_DEVICE_NAME], status,
                        status.getAddressId(PDB::UniqId(0), "DeviceName"), 0, 0);
        return;
    }
    for (CachedAddress which : {ADR_EXT_COMPONENT_NAME, ADR_EXT_COMPONENT_ID, ADR_EXT_COMPONENT_USER_LABEL}) {
        if (!isCachedAddress(which, c, a)) continue;
        // The mirror in "Status" is kept just by an application that counts as a server. For the
        // others the address is still recognised and the method returns without a copy.
        if (isServer())
            copyElement(db, m_addresses[which], status,
                        status.getAddressId(PDB::UniqId(0), m_addresses[which].address().c_str()), x, y);
        return;
    }
    PDB::IParameterDB& component = database(kComponentDb);
    // The counterpart of the copy in onComponentChanged(), with the same x and y. The address in
    // the component is looked up anew each time, as the component comes and goes with the
    // configuration.
    if (isCachedAddress(ADR_GPI_OUTPUT_TYPE, c, a))
        copyElement(db, m_addresses[ADR_GPI_OUTPUT_TYPE], component,
                    component.getAddressId(PDB::UniqId(kGPIOutUniqId), "Type"), x, y);
    else if (isCachedAddress(ADR_GPI_OUTPUT_DIRECTION, c, a))
        copyElement(db, m_addresses[ADR_GPI_OUTPUT_DIRECTION], component,
                    component.getAddressId(PDB::UniqId(kGPIOutUniqId), "Direction"), x, y);
}

uint32 BasaltDeviceControlThread::onChangePDBParam() {
    (void)BasaltAppThread::onChangePDBParam();
    return 0;
}

uint32 BasaltDeviceControlThread::willOnFoundChangedParameterForSubscriber(PDB::IParameterDB& db,
                                                                           unsigned int subscribeId) {
    const uint32 r = BasaltAppThread::willOnFoundChangedParameterForSubscriber(db, subscribeId);
    // The pass begins only if the base class agrees. From here the facade holds back its mirror
    // writes, and the component cache is emptied so that no fact of an earlier pass is reused.
    if (HLIB_SUCCEEDED(r)) {
        facade().holdMirrorWrites();
        m_passDb = &db;
        m_passComponent = 0xFFFFFFFFu;
    }
    return r;
}

uint32 BasaltDeviceControlThread::didOnFoundChangedParameterForSubscriber(PDB::IParameterDB& db,
                                                                          unsigned int subscribeId) {
    // The pass is closed before the held writes are released: what they change is then looked up
    // fresh and not through facts kept for the pass that just ended.
    m_passDb = nullptr;
    m_passComponent = 0xFFFFFFFFu;
    {
        // Each element of the echo would tell every subscriber again: they are told once, after it.
        const ParamEventBatch batch;
        (void)facade().releaseMirrorWrites();
    }
    return BasaltAppThread::didOnFoundChangedParameterForSubscriber(db, subscribeId);
}

// Tells the GPI component how often an input was triggered since the last report. With 3 reported
// and 5 counted it passes on 2. Across the wrap, with 0xFFFFFFFE reported and 1 counted, the sum
// is 1 + 1 = 2, where the true difference is 3.
uint32 BasaltDeviceControlThread::updateGPIInComponent(uint32 input, bool firstTime) {
    if (input >= kGPIInputCount) return E_FAIL;
    const uint32 cur = m_gpiTriggerCounts[input];
    const uint32 last = m_gpiReportedCounts[input];
    KESTREL::AudioComponent* gpi = collection().component(kGPIInUniqId);
    // With no GPI component the triggers are marked as reported, so a component that appears later
    // is not flooded with those from before its time.
    if (gpi == nullptr) {
        m_gpiReportedCounts[input] = cur;
        return 0;
    }
    // Across the counter's wrap the count is one short of the true difference, as the component
    // has always been told.
    uint32 count = cur >= last ? cur - last : cur + (0xFFFFFFFFu - last);
    // At a first report an unchanged input still counts as one trigger, because the message also
    // carries the level, which the logic has not heard yet. Otherwise a count of 0 sends nothing.
    if (firstTime && count == 0) count = 1;
    if (count == 0) return 0;
    PDB::IParameterDB& status = database(kStatusDb);
    const uint32 value = status.getUInt32(status.getAddressId(PDB::UniqId(0), "GPI/Input/LogicNormalizedValue"),
                                          input, 0, nullptr, 0, nullptr);
    (void)gpi->logicComponent.receiveMessage("ExtControl:GPIInput", input, count, HVariant(value));
    // Noted after the message is delivered, so the next call measures from the count that was just
    // passed on.
    m_gpiReportedCounts[input] = cur;
    return 0;
}


uint32 BasaltDeviceControlThread::removeAudioComponent() { return collection().removeComponent(); }

uint32 BasaltDeviceControlThread::addAudioComponent(const char* name, uint32 majorVersion, uint32 uniqId, uint32 numX,
                                                    uint32 numY) {
    return collection().addComponent(name, majorVersion, uniqId, numX, numY);
}

uint32 BasaltDeviceControlThread::removeAudioComponent(uint32 uniqId) { return collection().removeComponent(uniqId); }

uint32 BasaltDeviceControlThread::resizeAudioComponent(uint32 uniqId, uint32 numX, uint32 numY, bool keepData) {
    return collection().resizeComponent(uniqId, numX, numY, keepData);
}

// ---- local events ----------------------------------------------------------------------------

void BasaltDeviceControlThread::audioNetworkModuleReady() {
    // The two events may come in either order. If the serial number was first, "Sync" is told
    // again here; if not, the serial-number event will tell it.
    if (m_profileInitialized) (void)TMS::getThreadByName("Sync").sendEvent(kProfileReadyEvent);
    (void)checkPowerOnDefault();
    // Another update under way owns the module.
    for (uint32 target = 0; target < UPDATE_TARGET_COUNT; ++target)
        if (BasaltUpdateAccessor::get(static_cast<UpdateTarget>(target))->getStatus() > UPDATE_STATUS_NONE) return;
    const BasaltProductInfo& info = BasaltProductInfo::getInstance();
    // The SD card is searched first and the USB storage just when the card holds no module
    // firmware, so a file on the card wins when both have one.
    std::string folder = info.sdStoragePath();
    std::string file = KRV::findDanteFirmwareFileName(folder);
    if (file.empty()) {
        folder = info.usbStoragePath();
        file = KRV::findDanteFirmwareFileName(folder);
    }
    if (file.empty()) return;
    const std::string path = folder + "/" + file;
    // The request goes to the "FirmwareUpdate" thread; its outcome comes back as
    // "Re:DanteSingleUpdate" and is handled by danteSingleUpdateDone().
    TMS::AbstractMessage request = userMessage("DanteSingleUpdate");
    (void)request.addData("FilePath", path.c_str());
    (void)request.sendWithWaiting("FirmwareUpdate");
    outputLog("[i] BasaltDeviceControlThread::onReceiveLocalEvent - request DanteSingleUpdate %s\n", path.c_str());
}

namespace {

// The access path of each storage kind while it is mounted: 0 "SD", 1 "USB".
std::string gStorageAccessPath[2];

}  // namespace

void BasaltDeviceControlThread::drainStorageEvent() {
    // Handles one queued event for each local event and holds the lock for the whole of it, so the
    // front entry cannot change underneath. Another thread that reports a storage event waits that
    // long.
    if (m_storageEventLock != nullptr) (void)m_storageEventLock->begin();
    if (!m_storageEvents.empty()) {
        // A reference into the queue, valid until pop_front() below; nothing after that may use it
        // or the names taken from it.
        const StorageEvent& e = m_storageEvents.front();
        const std::string& kind = e.info.mediumType;
        // The two known kinds index gStorageAccessPath and the file lists. Any other kind gives
        // -1: the event is then taken from the queue without any effect.
        const int index = kind == "SD" ? 0 : kind == "USB" ? 1 : -1;
        bool lists = false;
        uint32 level = 0;
        bool writeLevel = false;
        if (index >= 0) {
            std::string& access = gStorageAccessPath[index];
            switch (e.event) {
                case MOUNT_EVENT_MOUNTED:
                    if (access != e.info.mountPath) access = e.info.mountPath;
                    // The level written to "Status" is 2 for a medium that is mounted and 3 for
                    // one reported without being mounted; removal writes 0. An unmount or a failed
                    // mount leaves the level as it was and just empties the path and renews the
                    // lists.
                    level = e.info.isMounted() ? 2 : 3;
                    writeLevel = lists = true;
                    break;
                case MOUNT_EVENT_REMOVED:
                    access.clear();
                    level = 0;
                    writeLevel = lists = true;
                    break;
                case MOUNT_EVENT_UNMOUNTED:
                case MOUNT_EVENT_MOUNT_FAILED:
                    access.clear();
                    lists = true;
                    break;
                default: break;
            }
        }
        PDB::IParameterDB& status = database(kStatusDb);
        if (writeLevel && index == 0) {
            const PDB::AddressId card = status.getAddressId(PDB::UniqId(0), "Status/SDCard");
            // The notice belongs to the step from below 2 to 2 or more: from 0 to 2 it is
            // requested, from 2 to 3 it is not. The old level must be read before the new one is
            // written below.
            if (status.getUInt32(card, 0, 0, nullptr, 0, nullptr) < 2 && level >= 2)
                (void)platform().requestWarning("ALRT_NO_DEVINFO_SD_COGNITION");
            (void)status.setUInt32(card, 0, 0, level, kSetSource);
            (void)dbgPrintf("[DevCtrl] SDCard -> %d\n", static_cast<int>(level));
        } else if (writeLevel) {
            (void)status.setUInt32(status.getAddressId(PDB::UniqId(0), "Status/USB"), 0, 0, level, kSetSource);
            (void)dbgPrintf("[DevCtrl] USB -> %d\n", static_cast<int>(level));
        }
        // The flag is set only inside the branch for a known kind, so the index is 0 or 1 here. An
        // empty path, as after a removal, is handed on as the new root just the same.
        if (lists) {
            const std::string& root = gStorageAccessPath[index];
            if (DIVOZAV::ExclusiveFileList* list = BasaltFileListFacade().fileList(index))
                (void)list->changeRoot(root.c_str());
            if (DIVOZAV::ExclusiveFileList* list = BasaltRecPlayFileListFacade().fileList(index))
                (void)list->changeRoot(root.c_str());
        }
        m_storageEvents.pop_front();
        // Sends itself the next event while entries remain, so the queue is emptied even if
        // several events were merged into one, and other events get their turn in between.
        if (!m_storageEvents.empty()) (void)sendEvent(EVENT_LOCAL);
    }
    if (m_storageEventLock != nullptr) (void)m_storageEventLock->end();
}

uint32 BasaltDeviceControlThread::checkProfileInitialized() {
    if (m_profileInitialized) (void)TMS::getThreadByName("Sync").sendEvent(kProfileReadyEvent);
    return 0;
}

// Online means that the Sync thread's "EditorState" reads 10. A state that cannot be read or is no
// number counts as offline, so commands then take the standalone path.
bool BasaltDeviceControlThread::isOnlineClient() const {
    if (!isClient()) return false;
    HVariant state;
    if (HLIB_FAILED(TMS::getThreadByName("Sync").getSysParam(state, "EditorState", 0))) return false;
    bool ok = false;
    const uint32 value = state.toUInt32(&ok);
    return ok && value == 10;
}

// ---- memory events and run mode -------------------------------------------------------------

uint32 BasaltDeviceControlThread::onRecalled() {
    (void)reflectComponentParameterAll();
    (void)m_currentBackup.requestBackup();
    (void)adjustComponentParameter();
    return 0;
}

uint32 BasaltDeviceControlThread::onMemoryInitialized() { return followDatabases(); }

// Makes everything that depends on the databases follow a change made behind its back; used after
// a memory initialisation and after a synchronisation. The link groups come last, when the values
// they are built on have been replayed.
uint32 BasaltDeviceControlThread::followDatabases() {
    (void)reflectExtComponent();
    (void)reflectFadingParameters();
    (void)reflectComponentParameterAll();
    for (KRV::KRVBackupFunc* b : {&m_systemBackup, &m_setupBackup, &m_currentBackup}) (void)b->requestBackup();
    (void)KRV::LinkGroupAPI::getInstance().refresh();
    return 0;
}

uint32 BasaltDeviceControlThread::onProjectChanged() {
    for (KRV::KRVBackupFunc* b : {&m_systemBackup, &m_setupBackup, &m_currentBackup}) (void)b->requestBackup();
    KRV::LinkGroupAPI& groups = KRV::LinkGroupAPI::getInstance();
    (void)groups.refresh();
    // The editor's own group belongs to the project it had before.
    if (isClient()) (void)groups.deleteLinkGroup(0);
    return 0;
}

uint32 BasaltDeviceControlThread::onParamSetListChanged() { return 0; }
uint32 BasaltDeviceControlThread::onLibraryListChanged() { return 0; }
uint32 BasaltDeviceControlThread::onFileListChanged() { return 0; }
uint32 BasaltDeviceControlThread::onUserLevelChanged() { return 0; }

uint32 BasaltDeviceControlThread::reflectExtComponent() {
    PDB::IParameterDB& setup = database(kSetupDb);
    const PDB::AddressId& names = m_addresses[ADR_EXT_COMPONENT_NAME];
    const PDB::AddressId& ids = m_addresses[ADR_EXT_COMPONENT_ID];
    // Names and ids are parallel arrays: element i of one belongs to element i of the other. The
    // number of names sets the range for both.
    const uint32 n = setup.paramInfo(names).xSize();
    for (uint32 i = 0; i < n; ++i) {
        HVariant name;
        (void)setup.getVariant(name, names, i, 0, nullptr, 0);
        // rfind() with position 0 can match only at the very start, so this is a test for the
        // prefix "Velum"; "VelumX" passes, "MyVelum" does not.
        if (name.toStdString().rfind("Velum", 0) != 0) continue;
        (void)KRV::VelumParameterProc::getInstance().reflectParameterAll(
            setup.getUInt32(ids, i, 0, nullptr, 0, nullptr));
    }
    return 0;
}

bool BasaltDeviceControlThread::isAutoIPAddress(uint32 address) { return isLinkLocal(address); }

bool BasaltDeviceControlThread::isAddressConflict(uint32 address1, uint32 mask1, uint32 address2, uint32 mask2) {
    return (address1 & mask1) == (address2 & mask2);
}

uint32 BasaltDeviceControlThread::onChangeRunMode(RUNMODE mode) {
    // Mode 0 is the return to normal work, and m_runMode still holds the mode being left, as it is
    // overwritten last. An emergency request that was refused while the device was busy is still
    // noted in its flag, and this call tries it again.
    if (mode == 0) {
        // The update mode ends with the process.
        if (m_runMode == RUNMODE_UPDATE)
            (void)TMS::getThreadByName("System").release();
        else if (!isClient())
            (void)checkEmergencyMode();
    }
    m_runMode = mode;
    return 0;
}

// ---- messages --------------------------------------------------------------------------------

bool BasaltDeviceControlThread::dispatch(const std::string& name, const TMS::AbstractMessage& message) {
    // Runs the handler that belongs to the command's name. The result does not say whether the
    // command succeeded: it is true if the edit flag should be set, and that includes names no
    // branch knows. The parameter set commands are run by the condition that asks for them, so
    // their branch is empty.
    if (name == "changeEmergencyMode") {
        (void)changeEmergencyMode(message);
    } else if (name == "AddedVelum") {
        (void)addedVelum(message);
    } else if (name == "changeComponentType") {
        (void)changeComponentType(message);
    } else if (name == "addPDBComponent") {
        (void)addPDBComponent(message);
    } else if (name == "removePDBComponent") {
        (void)removePDBComponent(message);
    } else if (name == "addAudioComponent") {
        // The component's name must be present as a text; without one nothing is added. The
        // numbers are read more loosely, a missing one being 0.
        bool text = false;
        const char* component = message.data("ComponentName").toString(&text);
        if (text)
            (void)collection().addComponent(component, unsignedOf(message, "MajorVersion"),
                                            unsignedOf(message, "UniqID"), unsignedOf(message, "NumX"),
                                            unsignedOf(message, "NumY"));
    } else if (name == "removeAudioComponent") {
        (void)collection().removeComponent(unsignedOf(message, "UniqID"));
    } else if (name == "ResizeComponent") {
        (void)collection().resizeComponent(unsignedOf(message, "UniqId"), unsignedOf(message, "NumX"),
                                           unsignedOf(message, "NumY"), unsignedOf(message, "KeepData") != 0);
    } else if (name == "Initialize") {
        (void)reqExecuteInitialize(message);
    } else if (name == "EraseConfig") {
        (void)reqExecuteEraseConfig(message);
    } else if (name == "LoadProject") {
        (void)reqExecuteLoadProject(message);
    } else if (name == "SaveProject") {
        (void)saveProject(message);
    } else if (name == "LoadFirmware") {
        (void)loadFirmware(message);
    } else if (name == "SaveFirmware") {
        (void)saveFirmware(message);
    } else if (name == "Backup") {
        (void)backupCommand(message);
    } else if (name == "Scene") {
        // Read as the command's keys; nothing here uses them.
        (void)textOf(message, "Operation");
        (void)textOf(message, "Status");
    } else if (name == "Re:PrepareToSync") {
        (void)executeRequest(message);
    } else if (name == "Synchronize") {
        (void)reqExecuteSync(message);
    } else if (name == "PrepareToSync") {
        (void)prepareToSync(message);
    } else if (name == "ApplyConfig") {
        // No action of its own: answered once the storage object has seen it.
    } else if (name == "PDBSynchronizedTemporarily" || name == "PDBSynchronized") {
        // The final synchronisation is completed by this thread, the temporary one just forwarded
        // under its own name.
        if (name == "PDBSynchronized") {
            (void)pdbSynchronized();
        } else {
            TMS::AbstractMessage forward = userMessage(name);
            (void)forward.sendWithWaiting("VelumOscServer");
        }
        // Synchronisation only mirrors a peer's state; it is no edit of this device.
        return false;
    } else if (name == "DirectorySynchronized") {
        (void)directorySynchronized();
    } else if (name == "SyncAbort") {
        (void)syncAbort(message);
    } else if (name == "SetUnitID") {
        (void)setUnitID(message);
    } else if (parameterSetCommand(name, message)) {
    } else if (name == "pasteParameter") {
        (void)pasteParameter(message);
    } else if (name == "Re:DanteSingleUpdate") {
        (void)danteSingleUpdateDone(message);
    } else if (name == "VelumProject") {
        (void)velumProject(message);
    } else if (name.rfind("[Debug]", 0) == 0) {
        (void)debugQuery(name, message);
    }
    return true;
}

uint32 BasaltDeviceControlThread::changeComponentType(const TMS::AbstractMessage& message) {
    // No type is changed here: each request is answered with E_FAIL, together with the keys by
    // which the asker recognises its request.
    TMS::AbstractMessage reply = userMessage("Re:changeComponentType");
    (void)reply.addData("ComponentName", textOf(message, "ComponentName").c_str());
    (void)reply.addData("UniqID", unsignedOf(message, "UniqID"));
    (void)reply.addData("Factor", unsignedOf(message, "Factor"));
    (void)reply.addData("Result", E_FAIL);
    return reply.sendWithWaiting("VDProtocol");
}

uint32 BasaltDeviceControlThread::addPDBComponent(const TMS::AbstractMessage& message) {
    if (!message.hasTag("UniqId") && !message.hasTag("ComponentName") && !message.hasTag("Version")) return 0;
    const uint32 uniqId = unsignedOf(message, "UniqId");
    const std::string name = textOf(message, "ComponentName");
    const uint32 version = unsignedOf(message, "Version");
    const uint32 numX = unsignedOf(message, "NumX");
    const uint32 numY = unsignedOf(message, "NumY");
    // The component is added to both databases with the same id, version and size, since
    // "ComponentFT" holds the fade times for the elements of "Component" and has to match it.
    PDB::IParameterDB& component = database(kComponentDb);
    PDB::IParameterDB& fadeTime = database(kFadeTimeDb);
    const uint32 r = component.addComponent(PDB::UniqId(uniqId), name.c_str(), version, numX, numY, 0);
    const uint32 rFT = fadeTime.addComponent(PDB::UniqId(uniqId), name.c_str(), version, numX, numY, 0);
    if (HLIB_FAILED(r) || HLIB_FAILED(rFT)) {
        (void)dbgPrintf("[E] DeviceControlThread::onReceiveMessage - Cannot add a component. [%d:%s_%d] -> (%d, %d)\n",
                        static_cast<int>(uniqId), name.c_str(), static_cast<int>(version), static_cast<int>(numX),
                        static_cast<int>(numY));
        return E_FAIL;
    }
    // This thread counts as a user of the new component.
    (void)component.useComponent(PDB::UniqId(uniqId));
    (void)fadeTime.useComponent(PDB::UniqId(uniqId));
    return 0;
}

uint32 BasaltDeviceControlThread::removePDBComponent(const TMS::AbstractMessage& message) {
    if (!message.hasTag("UniqId")) return 0;
    const uint32 uniqId = unsignedOf(message, "UniqId");
    PDB::IParameterDB& component = database(kComponentDb);
    PDB::IParameterDB& fadeTime = database(kFadeTimeDb);
    // The removal is requested in both databases first, and this thread gives up its own use
    // afterwards. A request that fails in either returns before the release.
    const uint32 r = component.reqRemoveComponent(PDB::UniqId(uniqId));
    const uint32 rFT = fadeTime.reqRemoveComponent(PDB::UniqId(uniqId));
    if (HLIB_FAILED(r) || HLIB_FAILED(rFT)) {
        (void)dbgPrintf("[E] DeviceControlThread::onReceiveMessage - Cannot request to remove a component. [%d]\n",
                        static_cast<int>(uniqId));
        return E_FAIL;
    }
    (void)component.releaseComponent(uniqId != 0);
    (void)fadeTime.releaseComponent(uniqId != 0);
    return 0;
}

// Stores the unit number and, where the main port takes its address from it, applies that address
// at once. "WithReboot" ends the process afterwards, by way of the "System" thread.
uint32 BasaltDeviceControlThread::setUnitID(const TMS::AbstractMessage& message) {
    const uint32 id = unsignedOf(message, "Id");
    const bool reboot = unsignedOf(message, "WithReboot") != 0;
    PDB::IParameterDB& local = database(kLocalSetupDb);
    (void)local.setUInt32(m_addresses[ADR_UNIT_ID], 0, 0, id, kSetSource);
    // "U" is the setting in which the address follows the unit number. Gateway and DNS server are
    // read back and passed on unchanged, and the low 8 bits of the number are used: 5 stays 5, and
    // 0x105 would give 5 as well.
    if (deviceValue(kLocalSetupDb, "Network/KRVControlPort/IPSetting") == "U") {
        const OSSUPPORT::IPv4Address gateway(
            deviceValue(kLocalSetupDb, "Network/KRVControlPort/Gateway").toStdString().c_str());
        const OSSUPPORT::IPv4Address dns(
            deviceValue(kLocalSetupDb, "Network/KRVControlPort/DNSServer").toStdString().c_str());
        (void)BasaltNetworkSettings::getInstance(0).SetUnitIDConfig(static_cast<unsigned char>(id & 0xFF), gateway,
                                                                    dns, false);
        // The host takes a moment to apply the address before it goes down.
        if (reboot) (void)waitMs(1000);
    }
    if (reboot) (void)TMS::getThreadByName("System").release();
    return 0;
}

uint32 BasaltDeviceControlThread::danteSingleUpdateDone(const TMS::AbstractMessage& message) {
    const std::string result = textOf(message, "Result");
    (void)hlib_cfg_devicelog_head(kSource, __LINE__);
    (void)hlib_cfg_devicelog_msg("[i] BasaltDeviceControlThread::onReceiveMessage - Re:DanteSingleUpdate result=%s\n",
                                 result.c_str());
    // Only the text "OK" leads on to the shutdown command; any other result, a missing one
    // included, is just logged.
    if (result == "OK") {
        // The host layer runs nothing on this platform.
        std::string command = "shutdown -h now";
        std::string output;
        (void)platform().executeSystemCommand(command, output);
    }
    return 0;
}

uint32 BasaltDeviceControlThread::debugQuery(const std::string& name, const TMS::AbstractMessage& message) {
    const uint32 uniqId = unsignedOf(message, "UniqID");
    // Handled ahead of the component lookup, since the test trigger works on the external events
    // and needs no audio component.
    if (name == "[Debug]ExtEventTestTriger")
        return KRV::ExternalEventTxCollection::singleton().testTrigger(uniqId, unsignedOf(message, "PortNo"),
                                                                       unsignedOf(message, "OnOff") != 0);
    // The command's name itself says which side is meant, and that chooses both the key that holds
    // the port number and, further down, the getter to call.
    const bool in = name.find("InPort") != std::string::npos;
    const uint32 port = unsignedOf(message, in ? "InPortNo" : "OutPortNo");
    const KESTREL::AudioComponent* audio = collection().component(uniqId);
    if (audio == nullptr) return 0;
    if (name == "[Debug]GetFixedInPortName") {
        (void)dbgPrintf("UniqID:%u InPortNo:%u FixedInPortName:[%s]\n", uniqId, port,
                        audio->getFixedInPortName(port).c_str());
    } else if (name == "[Debug]GetFixedOutPortName") {
        (void)dbgPrintf("UniqID:%u OutPortNo:%u FixedOutPortName:[%s]\n", uniqId, port,
                        audio->getFixedOutPortName(port).c_str());
    } else if (name == "[Debug]GetInPortIDString") {
        (void)dbgPrintf("UniqID:%u InPortNo:%u InPortIDString:[%s]\n", uniqId, port,
                        audio->getInPortIDString(port).c_str());
    } else if (name == "[Debug]GetOutPortIDString") {
        (void)dbgPrintf("UniqID:%u OutPortNo:%u OutPortIDString:[%s]\n", uniqId, port,
                        audio->getOutPortIDString(port).c_str());
    } else if (name == "[Debug]GetUserInPortNameParamAddress" || name == "[Debug]GetUserOutPortNameParamAddress") {
        uint32 addressIndex = 0, x = 0, y = 0;
        const uint32 r = in ? audio->getUserInPortNameParamAddress(port, addressIndex, x, y)
                            : audio->getUserOutPortNameParamAddress(port, addressIndex, x, y);
        const char* key = in ? "InPortNo" : "OutPortNo";
        if (HLIB_FAILED(r))
            (void)dbgPrintf("UniqID:%u %s:%u addressIndex:ERROR\n", uniqId, key, port);
        else
            (void)dbgPrintf("UniqID:%u %s:%u addressIndex:%u x:%u y:%u\n", uniqId, key, port, addressIndex, x, y);
    } else if (name == "[Debug]GetLogicInPortName") {
        (void)dbgPrintf("UniqID:%u InPortNo:%u LogicInPortName:[%s]\n", uniqId, port,
                        audio->logicComponent.logicInputPortInfo(port).name.c_str());
    } else if (name == "[Debug]GetLogicOutPortName") {
        (void)dbgPrintf("UniqID:%u OutPortNo:%u LogicOutPortName:[%s]\n", uniqId, port,
                        audio->logicComponent.logicOutputPortInfo(port).name.c_str());
    }
    return 0;
}

// ---- parameter sets and snapshots ------------------------------------------------------------

namespace {

// Around a recall: the facade's write lock (the recall takes it again, as its holder may), and the
// changes made before it collected. No database lock: the recall brackets each record itself, and
// its related presets wait on "VelumOscServer", whose one-message queue would hold every writer of
// the shared databases for as long.
class RecallHold {
public:
    explicit RecallHold(BasaltDeviceControlThread& thread) {
        (void)facade().writeLock();
        (void)thread.onChangePDBParam();
    }
    ~RecallHold() { (void)facade().writeUnlock(); }
    // A copy would release the facade's write lock a second time when it goes, so the object can
    // be neither copied nor assigned.
    RecallHold(const RecallHold&) = delete;
    RecallHold& operator=(const RecallHold&) = delete;
};

void addHandle(TMS::AbstractMessage& m, const PRMSET::ParameterSetHandle& handle) {
    (void)m.addData("Handle", handle.uuid(), handle.uuidSize());
}

// The report before the operation, then the one after it, each to every destination.
void sendReport(TMS::AbstractMessage& report, bool end, uint32 result,
                std::initializer_list<const char*> destinations) {
    (void)report.addData("Status", end ? "End" : "Start");
    (void)report.addData("Result", end ? result : 0u);
    for (const char* to : destinations) (void)report.sendWithWaiting(to);
}

// "Operation" and "Type" of "editParameterSet": 0 without a facade call for a type it does not
// know, 0x80000000 for an operation it does not know.
uint32 editParameterSet(const PRMSET::ParameterSetHandle& h, const std::string& operation, const std::string& type,
                        uint32 uniqId, const std::string& address, uint32 x, uint32 y, uint8 factor) {
    PRMSET::ParameterSetFacade& f = facade();
    const PDB::UniqId uid(uniqId);
    if (operation == "Add") {
        if (type == "Device") return f.addDevice(h, factor);
        if (type == "Component") return f.addComponent(h, uid, factor);
        if (type == "Parameter") return f.addParameter(h, uid, address, x, y, factor);
        // A link group is named by the bare number from the same "UniqId" key; it is no component
        // id and so is not wrapped like the others.
        if (type == "LinkGroup") return f.addLinkGroup(h, uniqId, factor);
        return 0;
    }
    if (operation == "Delete") {
        if (type == "Device") return f.removeDevice(h, factor);
        if (type == "Component") return f.removeComponent(h, uid, factor);
        if (type == "Parameter") return f.removeParameter(h, uid, address, x, y, factor);
        if (type == "LinkGroup") return f.removeLinkGroup(h, uniqId, factor);
        return 0;
    }
    return BasaltDeviceControlThread::E_FAIL;
}

}  // namespace

// Returns true if the name is one of the parameter set commands, whether or not the operation
// succeeded. The pattern is the same for nearly all: build the report, send it as "Start", run the
// operation, send it as "End" with the result.
bool BasaltDeviceControlThread::parameterSetCommand(const std::string& name, const TMS::AbstractMessage& message) {
    static const char* const kCommands[] = {"addParameterSet",          "deleteParameterSet",
                                            "editParameterSet",         "editParameterSetContents",
                                            "duplicateParameterSet",    "updateParameterSetInfo",
                                            "storeSnapshot",            "recallSnapshot",
                                            "clearSnapshot",            "updateSnapshotInfo"};
    bool known = false;
    for (const char* c : kCommands) known = known || name == c;
    if (!known) return false;
    // The recall has more to do around the operation, with more recipients and the control
    // components, and so has a method of its own.
    if (name == "recallSnapshot") {
        (void)recallSnapshotCommand(message);
        return true;
    }
    PRMSET::ParameterSetFacade& f = facade();
    // Reports carry the factor as it came; the facade sees its low 8 bits.
    const uint32 factorKey = unsignedOf(message, "Factor");
    const uint8 factor = static_cast<uint8>(factorKey & 0xFFu);
    const PRMSET::ParameterSetHandle handle(message.data("Handle"));
    const uint32 id = unsignedOf(message, "Id");
    const std::string setName = textOf(message, "Name");
    const uint32 number = unsignedOf(message, "Number");
    TMS::AbstractMessage report = userMessage("Re:" + name);
    (void)report.addData("Factor", factorKey);
    // The branches below just prepare the call. It runs after the "Start" report has gone out,
    // which needs the keys that the same branch adds to the report.
    std::function<uint32()> operation;
    if (name == "addParameterSet" || name == "duplicateParameterSet") {
        // The new set's handle is known only once it exists.
        addHandle(report, PRMSET::ParameterSetHandle());
        (void)report.addData("Id", id);
        (void)report.addData("Name", setName.c_str());
        const bool duplicate = name == "duplicateParameterSet";
        const PRMSET::ParameterSetHandle source(message.data("SrcHandle"));
        const uint32 withSnapshot = unsignedOf(message, "WithSnapshot");
        if (duplicate) (void)report.addData("WithSnapshot", withSnapshot);
        // The three names captured by value live just inside this block and would be gone when the
        // operation runs. The rest is captured by reference, which holds because the call is made
        // before this method returns.
        operation = [&, duplicate, source, withSnapshot] {
            const uint32 r = duplicate ? f.duplicateParameterSet(source, id, setName, withSnapshot != 0, factor)
                                       : f.createParameterSet(id, setName, factor);
            // The report was built with an empty handle. When the new set exists it is found by
            // its id, and the "End" report carries its real handle; after a failure the handle
            // stays empty.
            if (!HLIB_FAILED(r)) addHandle(report, f.find(id));
            return r;
        };
    } else if (name == "deleteParameterSet" || name == "updateParameterSetInfo") {
        addHandle(report, handle);
        // Both always pass factor 0.
        operation = [&] {
            return name == "deleteParameterSet" ? f.deleteParameterSet(handle, 0) : f.updateParameterSetInfo(handle, 0);
        };
    } else if (name == "editParameterSet") {
        const std::string op = textOf(message, "Operation");
        const std::string type = textOf(message, "Type");
        const uint32 uniqId = unsignedOf(message, "UniqId");
        const std::string address = textOf(message, "Address");
        const uint32 x = unsignedOf(message, "X");
        const uint32 y = unsignedOf(message, "Y");
        addHandle(report, handle);
        (void)report.addData("Operation", op.c_str());
        (void)report.addData("Type", type.c_str());
        (void)report.addData("UniqId", uniqId);
        (void)report.addData("Address", address.c_str());
        (void)report.addData("X", x);
        (void)report.addData("Y", y);
        // Everything is captured by value, as the texts and numbers of the command are local to
        // this block.
        operation = [=] { return editParameterSet(handle, op, type, uniqId, address, x, y, factor); };
    } else if (name == "editParameterSetContents") {
        operation = [&] { return f.doEdit(factor); };
    } else {
        addHandle(report, handle);
        (void)report.addData("Number", number);
        if (name == "storeSnapshot") {
            const std::string title = textOf(message, "SnapshotName");
            (void)report.addData("SnapshotName", title.c_str());
            operation = [&, title] { return f.storeSnapshot(handle, number, title, factor); };
        } else if (name == "clearSnapshot") {
            operation = [&] { return f.clearSnapshot(handle, number, factor); };
        } else {
            // The last branch serves "updateSnapshotInfo" without naming it: a name added to the
            // list above but given no branch of its own would end up here.
            operation = [&] { return f.updateSnapshotInfo(handle, number, factor); };
        }
    }
    sendReport(report, false, 0, {"VDProtocol"});
    const uint32 r = operation();
    sendReport(report, true, r, {"VDProtocol"});
    return true;
}

uint32 BasaltDeviceControlThread::recallSnapshotCommand(const TMS::AbstractMessage& message) {
    PRMSET::ParameterSetFacade& f = facade();
    const PRMSET::ParameterSetHandle handle(message.data("Handle"));
    const uint32 number = unsignedOf(message, "Number");
    const uint32 factorKey = unsignedOf(message, "Factor");
    // The title is read ahead of the "Start" report, which shows it together with the number to
    // all four recipients.
    HVariant title;
    const PDB::IParameterDB& info = f.snapshotInfo(handle, number);
    (void)info.getVariant(title, info.getAddressId(PDB::UniqId(0), "Info/Title"), 0, 0, nullptr, 0);
    TMS::AbstractMessage report = userMessage("Re:recallSnapshot");
    addHandle(report, handle);
    (void)report.addData("Number", number);
    report["Title"] = title;
    (void)report.addData("Factor", factorKey);
    // Static, so that the array behind the list lives as long as the list itself and the names can
    // be used for both reports.
    static const std::initializer_list<const char*> kTo = {"VDProtocol", "SCPServer", "HOSCServer", "HUI"};
    sendReport(report, false, 0, kTo);
    uint32 r = 0;
    {
        // The hold covers the recall alone. It is released at the end of this block, before the
        // "End" report and the notices go to other threads, which may need the facade themselves.
        const RecallHold hold(*this);
        r = f.recallSnapshot(handle, number, static_cast<uint8>(factorKey & 0xFFu));
    }
    sendReport(report, true, r, kTo);
    // A control component that asked for the recall sends its own id along and is left out of the
    // notice, so that it does not react to its own request. Without the key a null pointer says
    // that nobody is left out.
    const uint32 skip = unsignedOf(message, "UniqID");
    notifyControlComponents(handle, number, message.hasTag("UniqID") ? &skip : nullptr);
    (void)controlSDPlayWhenRecall(handle);
    // A failed recall changes nothing that the others should follow, so the event is sent just on
    // success; the report and the notices above go out in both cases.
    if (!HLIB_FAILED(r)) (void)sendMemoryEvent(EVENT_RECALLED);
    return r;
}

void BasaltDeviceControlThread::notifyControlComponents(const PRMSET::ParameterSetHandle& handle, uint32 number,
                                                        const uint32* skip) {
    // The message names the set by its UUID in the text and the snapshot by its number in the
    // value; just components of the two types named below get it.
    const std::string text = "Snapshot:recalled," + handle.uuidString();
    for (KESTREL::AudioComponent* c : collection().componentList()) {
        if (c == nullptr || (skip != nullptr && c->uniqID == *skip)) continue;
        if (c->name == "ControlSnapshot" || c->name == "ControlParamSet")
            (void)c->logicComponent.receiveMessage(text.c_str(), 0, 0, HVariant(number));
    }
}

uint32 BasaltDeviceControlThread::controlSDPlayWhenRecall(const PRMSET::ParameterSetHandle& handle) {
    const PDB::IParameterDB& info = facade().parameterSetInfo(handle);
    const uint32 mode = info.getUInt32(info.getAddressId(PDB::UniqId(0), "SDPlay/TriggerMode"), 0, 0, nullptr, 0,
                                       nullptr);
    const uint32 song = info.getUInt32(info.getAddressId(PDB::UniqId(0), "SDPlay/SongNumber"), 0, 0, nullptr, 0,
                                       nullptr);
    // Mode 1 pauses the player and mode 2 starts the set's song, if one is given: song 0 starts
    // nothing. With any other mode the recall leaves the player as it is.
    if (mode == 1) return KRVSDPlayFacade::getInstance().pause(kSetSource);
    if (mode == 2 && song != 0) return KRVSDPlayFacade::getInstance().play(song, kSetSource);
    return 0;
}

uint32 BasaltDeviceControlThread::pasteParameter(const TMS::AbstractMessage& message) {
    // A paste is reported at its start and its end; the values are complete only at the end, so
    // the replay and the backup wait for that.
    if (textOf(message, "Status") != "End") return 0;
    (void)reflectComponentParameterAll();
    return m_currentBackup.requestBackup();
}

// ---- emergency mode --------------------------------------------------------------------------

uint32 BasaltDeviceControlThread::changeEmergencyMode(const TMS::AbstractMessage& message) {
    if (!message.hasTag("Emergency") || !message.hasTag("FromDevice")) return 0;
    const bool on = unsignedOf(message, "Emergency") != 0;
    const std::string from = textOf(message, "FromDevice");
    // Each source has its own flag, so the mode lasts as long as one of them asks for it: with SCP
    // and GPI both on, SCP off alone changes nothing. Another source name changes neither flag,
    // and the state is simply checked again.
    if (from == "SCP") {
        m_scpEmergencyRequest = on;
    } else if (from == "GPI") {
        m_gpiEmergencyRequest = on;
    }
    return checkEmergencyMode();
}

// Enters or leaves emergency mode as the two request flags demand, and does nothing if the mode
// already fits. Two bits of the busy flag matter: 0x01 keeps the device from entering, and 0x02 is
// set and cleared here to show the emergency. The other bits are written back as they were read.
uint32 BasaltDeviceControlThread::checkEmergencyMode() {
    PDB::IParameterDB& status = database(kStatusDb);
    const PDB::AddressId busyFlag = status.getAddressId(PDB::UniqId(0), "DeviceBusyFlag");
    const uint32 busy = status.getUInt32(busyFlag, 0, 0, nullptr, 0, nullptr);
    (void)hlib_cfg_devicelog_head(kSource, __LINE__);
    (void)hlib_cfg_devicelog_msg(
        "[i] BasaltDeviceControlThread::checkEmergencyMode - EmergencyMode=%d, scp=%d, gpi=%d, busyFlag=0x%08X\n",
        m_emergencyMode ? 1 : 0, m_scpEmergencyRequest ? 1 : 0, m_gpiEmergencyRequest ? 1 : 0, busy);
    // Leaving undoes the entry in order: the memories come back from the backups written then, the
    // snapshot stored for this purpose is recalled, the others are told, and only then does timer
    // 0 run again, so no backup of the emergency values can slip in between.
    if (!m_scpEmergencyRequest && !m_gpiEmergencyRequest) {
        if (!m_emergencyMode) return 0;
        m_emergencyMode = false;
        (void)hlib_cfg_devicelog_head(kSource, __LINE__);
        (void)hlib_cfg_devicelog_msg("[i] BasaltDeviceControlThread::checkEmergencyMode - Leave EmergencyMode\n");
        for (KRV::KRVBackupFunc* b : {&m_systemBackup, &m_setupBackup, &m_currentBackup}) (void)b->restore(false);
        (void)facade().recallSnapshotForEmergencyRestoration();
        (void)sendMemoryEvent(EVENT_RECALLED);
        (void)timers().getTimer(0).start();
        (void)status.setUInt32(busyFlag, 0, 0, busy & ~0x02u, kSetSource);
        (void)setSysParam("RunMode", 0, HVariant(0u));
        (void)flushSysParam();
        return 0;
    }
    // A busy device does not enter, and an active emergency is not entered twice.
    if ((busy & 0x01u) != 0 || m_emergencyMode) return 0;
    m_emergencyMode = true;
    (void)hlib_cfg_devicelog_head(kSource, __LINE__);
    (void)hlib_cfg_devicelog_msg("[i] BasaltDeviceControlThread::checkEmergencyMode - Enter EmergencyMode\n");
    // The memories as they are now are what leaving restores; no later backup may replace them.
    (void)timers().getTimer(0).stop();
    for (KRV::KRVBackupFunc* b : {&m_systemBackup, &m_setupBackup, &m_currentBackup}) (void)b->backupForcely();
    // The recall is optional. Without it the mode is still entered and shown, with the backups
    // held, but the parameters stay as they are.
    if (deviceBool(kSetupDb, "EmergencyRecall/On")) {
        PRMSET::ParameterSetFacade& f = facade();
        (void)f.storeSnapshotForEmergencyRestoration();
        // The present state was stored just before, since the recall is about to replace it. UUID
        // and number come from "Setup", and the recall is made without the reports a command would
        // send.
        const PRMSET::ParameterSetHandle handle(deviceValue(kSetupDb, "EmergencyRecall/ParamSetUuid"));
        const uint32 number = deviceUnsigned(kSetupDb, "EmergencyRecall/SnapshotNumber");
        {
            const RecallHold hold(*this);
            (void)f.recallSnapshot(handle, number, 0);
            (void)reflectFadingParameters();
        }
        // The same notices as after an ordinary recall, with no component left out.
        notifyControlComponents(handle, number, nullptr);
        (void)controlSDPlayWhenRecall(handle);
        (void)sendMemoryEvent(EVENT_RECALLED);
    }
    (void)status.setUInt32(busyFlag, 0, 0, busy | 0x02u, kSetSource);
    (void)setSysParam("RunMode", 0, HVariant(4u));
    (void)flushSysParam();
    return 0;
}

}  // namespace BASALT

// ---- data-changing commands ------------------------------------------------------------------

namespace BASALT {

namespace {

constexpr uint32 E_DATA = 0x80000003u;
constexpr uint32 E_NO_ENTRY = 0x80000001u;

// The user-data folders a project archive may hold, by name below the user-data root.
const char* const kProjectFolders[7] = {"Config", "Setup", "Current", "ParameterSet", "Snapshot", "LUX", "Editor"};

// The folders a project load replaces, in order.
const DataDirId kLoadedFolders[8] = {DATA_CONFIG,   DATA_SETUP,        DATA_CURRENT, DATA_PARAMETER_SET,
                                     DATA_SNAPSHOT, DATA_SNAPSHOT_NTV, DATA_LUX,     DATA_EDITOR};

// The order is used by number: executeInitialize() reads element 0 as the setting, 3 as the
// gateway and 4 as the DNS server.
const char* const kNetworkValueNames[6] = {"IPSetting", "StaticIPAddress", "SubnetMask",
                                           "Gateway",   "DNSServer",       "GatewayAuto"};

// These eight are copied as whole arrays, the three of the next table as single elements.
// storeAlertLog() makes one snapshot of both, so the entries and the pointers into them stay in
// step.
const char* const kAlertLogArrays[8] = {"AlertLog/MessageNumber",      "AlertLog/Resolved",
                                        "AlertLog/TimeStamp/Year",     "AlertLog/TimeStamp/Month",
                                        "AlertLog/TimeStamp/Day",      "AlertLog/TimeStamp/Hour",
                                        "AlertLog/TimeStamp/Minute",   "AlertLog/TimeStamp/Second"};
const char* const kAlertLogSingles[3] = {"AlertLog/Buffer/ReadPointer", "AlertLog/Buffer/WritePointer",
                                         "AlertLog/LogCount"};

// A project is unpacked here, inside the root so that the staged folders are renamed in; the
// name is a temporary one, which listings and the user-data copy skip.
constexpr const char* kStagingName = "ProjectLoad.tmp~staging";

// Marks beside the copy folder: the copy is whole; a command is changing the data.
std::string completeMarkPath() { return BasaltDeviceControlThread::backupCopyPath() + ".complete"; }
// The two marks work together. The complete mark is removed before the copy is touched and written
// when it is whole; the running mark is written after that and removed when the command ends. A
// running mark found at start therefore means a command was cut short, and the complete mark says
// whether the copy may be used.
std::string runningMarkPath() { return BasaltDeviceControlThread::backupCopyPath() + ".running"; }

bool exists(const std::string& path) {
    struct stat st;
    // lstat() looks at the entry itself, so a link whose target is gone still exists for this
    // test, and in isFolder() below a link to a folder is not a folder.
    return lstat(path.c_str(), &st) == 0;
}

bool isFolder(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

uint32 writeMark(const std::string& path) { return fsw_atomicWriteFile(path.c_str(), "1\n", 2); }

uint32 removeMark(const std::string& path) {
    // A mark that is not there counts as removed. After a real removal the folder is synchronised
    // too, so that the mark does not come back after a power loss.
    if (!exists(path)) return 0;
    const uint32 r = fsw_removeFile(path.c_str());
    if (HLIB_SUCCEEDED(r)) {
        const std::string folder = std::filesystem::path(path).parent_path().string();
        (void)fsw_syncFolder(folder.c_str());
    }
    return r;
}

// The path with "." and ".." resolved and links of its existing part followed.
std::filesystem::path normalPath(const std::string& path) {
    std::error_code ec;
    // The folders compared need not exist yet. weakly_canonical() resolves the part that exists
    // and tidies the rest; if it fails, the path is tidied by its text alone.
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    if (ec) p = path;
    std::filesystem::path q = std::filesystem::weakly_canonical(p, ec);
    return (ec ? p.lexically_normal() : q.lexically_normal());
}

// True when one folder is the other or lies inside it.
bool nested(const std::string& a, const std::string& b) {
    const std::filesystem::path pa = normalPath(a);
    const std::filesystem::path pb = normalPath(b);
    // Compares part by part and not by characters: "/data/user" holds "/data/user/copy" but not
    // "/data/user2". Two equal paths count as nested. Copying a folder into itself would not end
    // well, which is why the callers refuse such a pair.
    auto within = [](const std::filesystem::path& inner, const std::filesystem::path& outer) {
        auto i = inner.begin();
        for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
            if (o->empty()) continue;
            if (i == inner.end() || *i != *o) return false;
        }
        return true;
    };
    return within(pa, pb) || within(pb, pa);
}

// A copy of a folder's tree that leaves out temporary-named entries and links, each with one
// warning line: a link could reach outside the user data, and a temporary file is a half-written
// one. The OR of the steps' results.
uint32 copyUserTree(TMS::AbstractThread& log, const std::string& from, const std::string& to) {
    uint32 r = fsw_makeDir(to.c_str());
    // A failure to make the folder does not matter if it is already there as a folder; the code is
    // reset so that it does not spoil the result.
    if (HLIB_FAILED(r) && !isFolder(to)) return r;
    r = 0;
    std::error_code ec;
    std::filesystem::directory_iterator it(from, ec);
    if (ec) return FSW_E_NOENT;
    for (const std::filesystem::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        const std::string src = from + "/" + name;
        const std::string dst = to + "/" + name;
        // The entry is examined without following links. An entry that vanished since the listing
        // is noted as an error, and the rest is still copied.
        struct stat st;
        if (lstat(src.c_str(), &st) != 0) {
            r |= FSW_E_NOENT;
            continue;
        }
        if (fsw_isTempName(name.c_str()) || S_ISLNK(st.st_mode)) {
            log.outputLog("[W] BasaltDeviceControlThread::backupAllUserDataDir - skipped %s\n", src.c_str());
            continue;
        }
        // Folders are copied by recursion and ordinary files directly. Any other kind of entry,
        // such as a socket or a pipe, is left out without a message.
        if (S_ISDIR(st.st_mode))
            r |= copyUserTree(log, src, dst);
        else if (S_ISREG(st.st_mode))
            r |= fsw_copy(src.c_str(), dst.c_str());
    }
    return r;
}

// A file copied through a temporary file beside the target: a kill or a full disk leaves the
// target's old state, never a part of the new file.
uint32 atomicCopy(const std::string& from, const std::string& to) {
    FSW_HANDLE in = FSW_INVALID_HANDLE;
    uint32 r = fsw_open(&in, from.c_str(), FSW_READ);
    if (HLIB_FAILED(r)) return r;
    // Opened after the source, so a source that cannot be read leaves no temporary file behind.
    FSW::AtomicFile out;
    r = out.open(to.c_str());
    std::vector<unsigned char> buffer(64 * 1024);
    while (HLIB_SUCCEEDED(r)) {
        uint32 got = 0;
        r = fsw_read(buffer.data(), &got, static_cast<uint32>(buffer.size()), &in);
        // A read of 0 bytes is the end of the file and leaves r as success, which leads to the
        // commit; a failed read or write leads to the abort.
        if (HLIB_FAILED(r) || got == 0) break;
        r = out.write(buffer.data(), got);
    }
    (void)fsw_close(&in);
    if (HLIB_SUCCEEDED(r)) return out.commit();
    out.abort();
    return r;
}

// A text key that is present as a text.
bool hasText(const TMS::AbstractMessage& message, const char* key) {
    bool ok = false;
    const char* s = message.data(key).toString(&ok);
    return ok && s != nullptr;
}

// "DisplaysAlert" present and not 0.
bool displaysAlert(const TMS::AbstractMessage& message) {
    return message.hasTag("DisplaysAlert") && unsignedOf(message, "DisplaysAlert") != 0;
}

// A file named by a folder and a name, or by the name alone when the folder is empty.
std::string joinedPath(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

// An archive item's name below the root: relative, no "." or ".." part, in one of the project
// folders.
bool isProjectItem(const std::string& name) {
    const std::filesystem::path p(name);
    // An absolute name would ignore the folder it is unpacked into. Examples for the whole test:
    // "Config/a.json" passes; "/Config/a.json", "Config/../a" and "Other/a" do not.
    if (p.is_absolute() || p.empty()) return false;
    bool first = true;
    for (const std::filesystem::path& part : p) {
        const std::string s = part.string();
        if (s.empty() || s == "." || s == "..") return false;
        if (first) {
            // Just the first part has to be one of the project folders; the parts below it are
            // free, as long as none is empty or a dot name.
            bool known = false;
            for (const char* f : kProjectFolders) known = known || s == f;
            if (!known) return false;
            first = false;
        }
    }
    return true;
}

const char* senderOf(const TMS::AbstractMessage& message) {
    return message.fromWhere() != nullptr ? message.fromWhere() : "";
}

uint32 removeTreeIfThere(const std::string& path) {
    return exists(path) ? FILECACHE::FileAccessor::remove(path.c_str(), true) : 0;
}

}  // namespace

std::string BasaltDeviceControlThread::backupCopyPath() {
    const BasaltProductInfo& info = BasaltProductInfo::getInstance();
    // The configured text is joined directly to the dot, so it decides where the copy lies:
    // "./Copy" gives root/../Copy, a neighbour of the root, while "Copy" gives the hidden folder
    // root/.Copy inside it. The methods that copy test the pair with nested(). A device id adds a
    // subfolder of its own.
    std::string path = info.dataPath(DATA_ROOT) + "/." + info.backupDataPath();
    const std::string device = info.deviceId();
    if (!device.empty()) path += "/" + device;
    return path;
}

// Standalone means that no partner holds a second copy of the data. An editor is so when it is
// offline, a device when none of its sessions belongs to a client of type "Editor".
bool BasaltDeviceControlThread::isStandalone() const {
    if (isClient()) return !isOnlineClient();
    PDB::IParameterDB& status = database(kStatusDb);
    const PDB::AddressId id = status.getAddressId(PDB::UniqId(0), "CommSession/ClientType");
    const uint32 n = status.paramInfo(id).xSize();
    for (uint32 x = 0; x < n; ++x) {
        HVariant v;
        (void)status.getVariant(v, id, x, 0, nullptr, 0);
        if (v.getType() == HVariant::STR && v == "Editor") return false;
    }
    return true;
}

// Takes a copy of the alert log out of the database, so that a reset or a restore may overwrite it
// and recall() can put it back afterwards.
uint32 BasaltDeviceControlThread::storeAlertLog(PDB::SnapshotData& snapshot) {
    PDB::IParameterDB& local = database(kLocalSetupDb);
    PDB::SnapshotContentsList contents;
    for (const char* a : kAlertLogArrays) (void)contents.addParameterArray(local, PDB::UniqId(0), a);
    for (const char* a : kAlertLogSingles) (void)contents.addParameter(local, PDB::UniqId(0), a, 0, 0);
    const uint32 r = snapshot.initialize(BasaltProductInfo::getInstance().productName(PRODUCT_CURRENT), 0, 0,
                                         contents, PDB::ImportAttr(0), nullptr, nullptr);
    return r | snapshot.update();
}

// Empties a folder but keeps the folder itself. With removeSubfolders its subfolders go too;
// without it they stay and are emptied, so the top-level structure survives. The work stops at the
// first failure, and the listing is closed in that case as well.
uint32 BasaltDeviceControlThread::clearDir(const std::string& path, bool removeSubfolders) {
    FSW_DIR dir = nullptr;
    uint32 r = fsw_openDir(&dir, path.c_str());
    if (HLIB_FAILED(r)) return r;
    std::vector<char> name(1024);
    for (;;) {
        const uint32 read = fsw_readDir(&dir, name.data(), static_cast<uint32>(name.size()));
        // This code is the normal end of the listing and is tested before the result is joined in,
        // or each complete run would look like a failure.
        if (read == FSW_E_NOENT) break;
        r |= read;
        if (HLIB_FAILED(r)) break;
        const std::string entry = name.data();
        if (entry == "." || entry == "..") continue;
        const std::string full = path + "/" + entry;
        struct stat st;
        if (lstat(full.c_str(), &st) != 0) {
            r |= FSW_E_NOENT;
        } else if (!S_ISDIR(st.st_mode)) {
            // A link is removed as a link: what it names may lie outside the user data.
            r |= fsw_removeFile(full.c_str());
        } else if (removeSubfolders) {
            r |= fsw_removeDir(full.c_str(), true);
        } else {
            r |= clearDir(full, true);
        }
        if (HLIB_FAILED(r)) break;
    }
    return fsw_closeDir(&dir) | r;
}

uint32 BasaltDeviceControlThread::initializeDataDir(DataDirId id, const char* name) {
    const BasaltProductInfo& info = BasaltProductInfo::getInstance();
    // The two paths differ by the flag: false gives the folder in use, true the preset that is
    // shipped for it.
    std::string live = info.dataPath(id, false);
    std::string preset = info.dataPath(id, true);
    if (name != nullptr) {
        live += std::string("/") + name;
        preset += std::string("/") + name;
    }
    // A folder to be initialised that is missing is as good as empty.
    if (!isFolder(live)) (void)fsw_makeDir(live.c_str());
    // The result is that of the emptying. Filling in the preset afterwards is an extra whose
    // failure is not reported, and a folder without a preset is simply left empty.
    const uint32 r = clearDir(live, true);
    if (isFolder(preset)) (void)fsw_copyDir(preset.c_str(), live.c_str());
    return r;
}

uint32 BasaltDeviceControlThread::initializePDBData(uint32 instanceId) {
    // The mask in resetDatabases() runs over 32 possible ids, so a number beyond the collection
    // has to end here before it is used as an index.
    if (instanceId >= PDB::gPDBCollection.size()) return E_FAIL;
    PDB::IParameterDB& db = database(instanceId);
    (void)db.writeLock();
    (void)db._BeginRecall();
    uint32 r = 0;
    for (uint32 c = 0; c < db.componentIndexNum(); ++c)
        for (uint32 a = 0; a < db.addressNum(c); ++a) {
            // A byte string's default is the number 0, which its array refuses: such a field (an
            // identifier, the PIN digest) goes back to the zero bytes a new database holds, never
            // keeping an old PIN through a reset.
            const PDB::ParameterInfo& info = db.paramInfo(c, a);
            HVariant def;
            (void)db.getDefault(def, c, a, 0, 0);
            // The values are set under the write lock and inside a recall bracket, so no other
            // user of the lock sees a half-reset database. A byte string with a real binary
            // default takes the ordinary path; one without it goes on to the zero fill below.
            if ((info.type() & 0xF0) != 0x60 || def.getType() == HVariant::BIN) {
                r |= db.setDefault(c, a, kSetSource);
                continue;
            }
            // As many zero bytes as one element holds, written to each element of the address.
            const std::vector<unsigned char> zeros(info.itemSize(), 0);
            for (uint32 y = 0; y < info.ySize(); ++y)
                for (uint32 x = 0; x < info.xSize(); ++x)
                    r |= db.setBinary(c, a, x, y, zeros.data(), static_cast<unsigned int>(zeros.size()), kSetSource);
        }
    (void)db._EndRecall();
    (void)db.writeUnlock();
    return r;
}

uint32 BasaltDeviceControlThread::resetDatabase(uint32 instanceId) { return initializePDBData(instanceId); }

uint32 BasaltDeviceControlThread::resetDatabases() {
    // "Setup", "ServerSetup", "DLocalSetup", "VDLocalSetup", "SnapshotInfo", "ProjectInfo", "Component".
    constexpr uint32 kResetMask = 0x6BC;
    uint32 r = 0;
    // Bit n stands for instance n. 0x6BC is binary 110 1011 1100, so ids 2, 3, 4, 5, 7, 9 and 10
    // are reset. "Profile", "Status", "ParamSetInfo", "PresetInfo" and the fade copy keep their
    // values.
    for (uint32 id = 0; id < 32; ++id)
        if ((kResetMask >> id) & 1u) r |= resetDatabase(id);
    return r;
}

uint32 BasaltDeviceControlThread::backupAllUserDataDir() {
    // An editor has no copy to make and reports success, so the commands that insist on a copy go
    // on there; restoreAllUserDataDir() is empty for it too.
    if (isClient()) return 0;
    // The memory backups rewrite their own files; a failure there leaves the older file.
    (void)m_systemBackup.backupForcely();
    (void)m_setupBackup.backupForcely();
    (void)m_currentBackup.backupForcely();

    const std::string root = BasaltProductInfo::getInstance().dataPath(DATA_ROOT);
    const std::string copy = backupCopyPath();
    if (nested(root, copy)) {
        outputLog("[E] BasaltDeviceControlThread::backupAllUserDataDir - the copy folder %s and the user data "
                  "lie inside each other\n",
                  copy.c_str());
        return E_FAIL;
    }
    // The mark goes first: if the process ends anywhere in the copying, no complete mark is left
    // and the partial copy is never put over the root.
    uint32 r = removeMark(completeMarkPath());
    if (HLIB_SUCCEEDED(r)) {
        std::error_code ec;
        std::filesystem::create_directories(copy, ec);
        r = ec ? FSW_E_NOENT : 0;
    }
    // What an older copy held is removed first, so a file deleted from the user data since then
    // does not come back with a restore.
    if (HLIB_SUCCEEDED(r)) r |= clearDir(copy, true);
    if (HLIB_SUCCEEDED(r)) r |= copyUserTree(*this, root, copy);
    (void)fsw_sync();
    // Written after the synchronisation above, so that on disk the mark does not come before the
    // data it vouches for.
    if (HLIB_SUCCEEDED(r)) r |= writeMark(completeMarkPath());
    if (HLIB_FAILED(r)) {
        outputLog("[E] BasaltDeviceControlThread::backupAllUserDataDir - the copy is incomplete (0x%08X)\n",
                  static_cast<unsigned>(r));
        return r;
    }
    outputLog("[i] BasaltDeviceControlThread::backupAllUserDataDir - Backuped User Data.\n");
    return 0;
}

// Puts the copied user data back and reloads the three memories from it. The alert log is carried
// over the restore, so the entries about the failure itself are kept. It returns 0 whether or not
// a copy could be used; without one the memories are still reloaded from the files the root holds.
uint32 BasaltDeviceControlThread::restoreAllUserDataDir(bool flag) {
    if (isClient()) return 0;
    PDB::SnapshotData alertLog;
    (void)storeAlertLog(alertLog);
    const std::string root = BasaltProductInfo::getInstance().dataPath(DATA_ROOT);
    const std::string copy = backupCopyPath();
    if (nested(root, copy)) {
        outputLog("[E] BasaltDeviceControlThread::restoreAllUserDataDir - the copy folder %s and the user data "
                  "lie inside each other\n",
                  copy.c_str());
    } else if (!exists(completeMarkPath()) || !isFolder(copy)) {
        // An incomplete copy over the root would lose what the root still holds.
        outputLog("[E] BasaltDeviceControlThread::restoreAllUserDataDir - no complete copy in %s\n", copy.c_str());
    } else {
        (void)clearDir(root, false);
        (void)fsw_copyDir(copy.c_str(), root.c_str());
        (void)fsw_sync();
    }
    (void)m_systemBackup.restore(flag);
    (void)m_setupBackup.restore(flag);
    (void)m_currentBackup.restore(flag);
    (void)alertLog.recall();
    outputLog("[i] BasaltDeviceControlThread::restoreAllUserDataDir - Restored User Data.\n");
    return 0;
}

uint32 BasaltDeviceControlThread::recoverUserDataDir() {
    // No running mark means that the last run ended its commands properly, and there is nothing to
    // do. onInitialize() calls this before the memories are restored, so they are read from the
    // recovered files.
    if (isClient() || !exists(runningMarkPath())) return 0;
    const std::string root = BasaltProductInfo::getInstance().dataPath(DATA_ROOT);
    const std::string copy = backupCopyPath();
    // The copy is used under the same conditions as in restoreAllUserDataDir(). The running mark
    // is removed in either case, so the recovery is not tried again at each start.
    if (exists(completeMarkPath()) && isFolder(copy) && !nested(root, copy)) {
        (void)clearDir(root, false);
        (void)fsw_copyDir(copy.c_str(), root.c_str());
        (void)fsw_sync();
    }
    (void)removeMark(runningMarkPath());
    outputLog("[W] BasaltDeviceControlThread::onInitialize - a data-changing command was cut short; the user "
              "data of before it is back\n");
    return 0;
}

void BasaltDeviceControlThread::displacePendingReply() {
    // There is one slot for a reply. A new request calls this before it fills the slot, and an
    // earlier asker who is still waiting hears a failure instead of nothing.
    if (!m_pendingCommandReply.isValid()) return;
    m_pendingCommandReply["Result"] = HVariant(E_FAIL);
    (void)postAndClear(m_pendingCommandReply, nullptr);
}

uint32 BasaltDeviceControlThread::answerPendingReply(uint32 result) {
    // With no reply waiting this does nothing and returns 0. That lets a handler answer a failure
    // itself and its caller call this again: the first call empties the slot, the second finds it
    // empty.
    if (!m_pendingCommandReply.isValid()) return 0;
    m_pendingCommandReply["Result"] = HVariant(result);
    return postAndClear(m_pendingCommandReply, nullptr);
}

void BasaltDeviceControlThread::completeExecution(uint32 result, const TMS::AbstractMessage& request) {
    // An editor that is online, or a request marked "Resync", has to bring the change to the
    // device as well: the synchronisation is started, folders included, and the asker is not
    // answered from here. Otherwise the command is finished and the waiting reply goes out.
    if (isOnlineClient() || request.data("Resync").isValid()) {
        TMS::AbstractMessage start = userMessage("StartSync");
        (void)start.addData("UnitId", static_cast<int32>(0));
        (void)start.addData("SyncDirection", "ClientToServer");
        (void)start.addData("WithDirSync", "True");
        (void)start.sendWithWaiting("Sync");
        return;
    }
    (void)answerPendingReply(result);
}

// Runs the work a request was prepared for, once "Re:PrepareToSync" says OK. Anything but OK
// leaves the result at E_FAIL and answers the asker. The value 1 is no failure: it says that the
// work waits for the configuration to be torn down and stays in m_pendingExecution.
uint32 BasaltDeviceControlThread::executeRequest(const TMS::AbstractMessage& message) {
    uint32 r = E_FAIL;
    if (textOf(message, "Result") == "OK") {
        // The state machine re-posts a deferred execution after clearing it: the message is then
        // the execution itself, and is kept again when it defers once more.
        TMS::AbstractMessage reposted;
        const bool stored = m_pendingExecution.isValid();
        if (!stored) reposted = message;
        // With a stored execution the incoming message is just the permission, and the details,
        // such as a project's path, are taken from the stored one. Without one the message itself
        // carries them.
        TMS::AbstractMessage& request = stored ? m_pendingExecution : reposted;
        const std::string reason = textOf(message, "Reason");
        if (reason == "InitAll" || reason == "InitCurrent" || reason == "InitSystem" || reason == "InitSetting" ||
            reason == "InitUrgent" || reason == "InitFactory") {
            r = executeInitialize(request);
        } else if (reason == "EraseConfig") {
            if (isClient() || isStandalone()) r = executeEraseConfig(request);
        } else if (reason == "Load") {
            // A device that an editor is connected to does not load by itself; the result then
            // stays at E_FAIL. The same holds for "EraseConfig" above.
            if (isClient() || isStandalone()) r = executeLoadProject(request);
        } else if (reason == "Sync" || reason == "SyncForcely") {
            // The unit's answer itself, which keeps its own copy when it waits.
            r = executeSync(message);
            // executeSync() has stored its own message in this case, so the storing below must be
            // passed by.
            if (r == 1) return r;
        }
        if (r == 1 && !stored) m_pendingExecution = reposted;
    }
    // A handler that failed may have answered already; the slot is empty then, and this call sends
    // nothing.
    if (HLIB_FAILED(r)) (void)answerPendingReply(r);
    return r;
}

// Checks the request and sets it going. A device posts the execution to itself, an editor first
// asks the Sync thread to prepare the other side. In both cases the details are kept in
// m_pendingExecution, and success returns before the asker is answered; failures fall through to
// the answer at the end.
uint32 BasaltDeviceControlThread::reqExecuteInitialize(const TMS::AbstractMessage& cmd) {
    const std::string reason = textOf(cmd, "Reason");
    const bool ok = reason == "InitAll" || reason == "InitCurrent" || reason == "InitSystem" ||
                    reason == "InitSetting" || reason == "InitUrgent" || reason == "InitFactory";
    uint32 result = ok ? 0 : E_FAIL;
    displacePendingReply();
    m_pendingCommandReply = userMessage("Re:Initialize");
    (void)m_pendingCommandReply.addData("Reason", reason.c_str());
    (void)m_pendingCommandReply.addData("Result", result);
    (void)m_pendingCommandReply.setDestination(senderOf(cmd));
    if (ok && !isClient()) {
        // "InitUrgent" and "InitFactory" pass without the PIN; for the other reasons a wrong PIN
        // ends in E_FAIL.
        if (reason != "InitUrgent" && reason != "InitFactory" &&
            !KRV::KRVAdminPin::pincodeCheck(cmd.data("InputPIN"), HVariant("Initialize"))) {
            result = E_FAIL;
        } else {
            (void)setSysParam("InitState", 0, HVariant(2u));
            (void)flushSysParam();
            // InitState 2, set just before, keeps onChangeSystemInfo() from discarding this
            // message while the configuration is being torn down.
            m_pendingExecution = userMessage("Re:PrepareToSync");
            (void)m_pendingExecution.addData("Reason", reason.c_str());
            (void)m_pendingExecution.addData("Result", "OK");
            if (reason == "InitSetting")
                for (const char* key : {"InitIPSetting", "InitDeviceInfo", "InitDante", "InitStoredFiles"})
                    if (cmd.hasTag(key)) m_pendingExecution[key] = cmd.data(key);
            (void)m_pendingExecution.setDestination("DeviceControl");
            // A copy is sent while the original stays stored, since executeRequest() takes its
            // details from the stored one and empties it when the work is done.
            TMS::AbstractMessage copy = m_pendingExecution;
            (void)copy.sendWithWaiting("DeviceControl");
            return 0;
        }
    } else if (ok) {
        m_pendingExecution = userMessage("Re:PrepareToSync");
        (void)m_pendingExecution.addData("Reason", reason.c_str());
        (void)m_pendingExecution.addData("Resync", static_cast<int32>(1));
        (void)m_pendingExecution.addData("Result", "OK");
        (void)m_pendingExecution.setDestination("DeviceControl");
        TMS::AbstractMessage prepare = userMessage("PrepareToSync");
        (void)prepare.addData("SyncDirection", reason == "InitSetting" ? "None" : "ClientToServer");
        (void)prepare.addData("Reason", reason.c_str());
        for (const char* key : {"InputPIN", "AdditionalPIN"})
            if (cmd.hasTag(key)) prepare[key] = cmd.data(key);
        result = prepare.sendWithWaiting("Sync");
        // The Sync thread has accepted, so the answer will come when the execution runs. Only a
        // request that could not be sent goes on to the failure below.
        if (HLIB_SUCCEEDED(result)) return result;
    }
    outputLog("[E] BasaltDeviceControlThread::reqExecuteIntialize - Failed!\n");
    (void)answerPendingReply(result);
    return result;
}

// Sets the data of the named scope back. The steps are: tear down the configuration if the scope
// needs it, copy the user data, empty the folders and databases, then save the new state, or on a
// failure put the copy back. At the end the asker is answered, and for three of the scopes the
// process is ended.
uint32 BasaltDeviceControlThread::executeInitialize(TMS::AbstractMessage& request) {
    const std::string reason = textOf(request, "Reason");
    const bool whole = reason == "InitAll" || reason == "InitSetting" || reason == "InitUrgent" ||
                       reason == "InitFactory";
    if (whole) {
        HVariant state;
        (void)getSysParam(state, "KESTRELmState", 0);
        // A whole reset needs an empty collection. Returning 1 keeps the request stored; the
        // waiting state posts it again, and this method then starts from the top.
        if (state.toUInt32() != KESTRELMSTAT_WAITINGCONFIGURE) {
            (void)changeKESTRELmStateToWaitingRelease();
            return 1;
        }
    }
    // The value that "InitState" gets at the end: 1 for work that goes on, 3 for scopes that end
    // the process by releasing the "System" thread.
    uint32 endValue = 1;
    uint32 r = backupAllUserDataDir();
    const bool copied = HLIB_SUCCEEDED(r);
    if (copied && !isClient()) (void)writeMark(runningMarkPath());
    PDB::IParameterDB& local = database(kLocalSetupDb);
    PDB::IParameterDB& setup = database(kSetupDb);
    auto localId = [&](const char* address) { return local.getAddressId(PDB::UniqId(0), address); };
    const OSSUPPORT::IPv4Address none;

    if (!copied) {
        // Nothing was changed: without a whole copy no failure could be undone.
    } else if (reason == "InitCurrent" || reason == "InitSystem") {
        const bool current = reason == "InitCurrent";
        // Folder and, for the current memory, the component database are reset together. Only
        // after success is the new state saved over the backup file; on a failure the copy brings
        // back both.
        r = initializeDataDir(current ? DATA_CURRENT : DATA_SYSTEM);
        if (current) r |= resetDatabase(kComponentDb);
        if (HLIB_FAILED(r))
            (void)restoreAllUserDataDir(true);
        else
            r |= (current ? m_currentBackup : m_systemBackup).backupForcely();
        (void)fsw_sync();
        (void)sendMemoryEvent(6);
    } else if (reason == "InitAll") {
        r = 0;
        // Relies on the folder ids from DATA_CONFIG to DATA_EDITOR being consecutive numbers; an
        // id put between them is emptied as well.
        for (uint32 id = DATA_CONFIG; id <= DATA_EDITOR; ++id) r |= initializeDataDir(static_cast<DataDirId>(id));
        r |= resetDatabases();
        if (HLIB_FAILED(r))
            (void)restoreAllUserDataDir(true);
        else
            r |= m_setupBackup.backupForcely() | m_currentBackup.backupForcely();
        (void)fsw_sync();
        (void)BasaltNetworkSettings::getInstance(0).SetUnitIDConfig(1, none, none, false);
        (void)BasaltNetworkSettings::getInstance(1).SetDHCPConfig(none, none, false, false, false);
        (void)BasaltNetworkSettings::getInstance(2).SetDHCPConfig(none, none, false, false, false);
        for (uint32 event : {5u, 12u, 11u, 2u, 3u, 6u}) (void)sendMemoryEvent(event);
        (void)flushSysParam();
    } else if (whole) {
        endValue = 3;
        (void)OSSUPPORT::SetTimeZone(0);
        (void)OSSUPPORT::SetDST(OSSUPPORT::DstInfo());
        // The three choices are all on by default, and just "InitSetting" may turn some off. A
        // missing key reads as 0, so for that reason a part is reset only if the request asks for
        // it.
        bool initIP = true;
        bool initDeviceInfo = true;
        bool initStoredFiles = true;
        if (reason == "InitSetting") {
            initIP = unsignedOf(request, "InitIPSetting") != 0;
            initDeviceInfo = unsignedOf(request, "InitDeviceInfo") != 0;
            (void)unsignedOf(request, "InitDante");
            initStoredFiles = unsignedOf(request, "InitStoredFiles") != 0;
        }
        // Whatever is to survive has to be read before resetDatabases() below. If the device
        // information is reset, the unit number becomes the descriptor's default; otherwise number
        // and device name are kept.
        uint32 unitId = local.getUInt32(localId("UnitID"), 0, 0, nullptr, 0, nullptr);
        HVariant deviceName;
        const PDB::AddressId deviceNameId = setup.getAddressId(PDB::UniqId(0), "DeviceName");
        if (initDeviceInfo) {
            HVariant def;
            (void)local.getDefault(def, localId("UnitID"), 0, 0);
            unitId = def.toUInt32();
        } else {
            (void)setup.getVariant(deviceName, deviceNameId, 0, 0, nullptr, 0);
        }
        // Six values for each of the three ports, in the order of kNetworkValueNames. They are
        // filled and written back only when the address settings are kept.
        HVariant network[3][6];
        if (initIP) {
            (void)BasaltNetworkSettings::getInstance(0).SetUnitIDConfig(static_cast<unsigned char>(unitId & 0xFF),
                                                                        none, none, false);
            (void)BasaltNetworkSettings::getInstance(1).SetDHCPConfig(none, none, false, false, false);
            (void)BasaltNetworkSettings::getInstance(2).SetDHCPConfig(none, none, false, false, false);
        } else {
            for (uint32 port = 0; port < 3; ++port)
                for (uint32 i = 0; i < 6; ++i) {
                    const std::string address =
                        std::string("Network/") + kPortNames[port] + "/" + kNetworkValueNames[i];
                    (void)local.getVariant(network[port][i], localId(address.c_str()), 0, 0, nullptr, 0);
                }
            // The settings are kept, but the unit number goes back to its default, and in setting
            // "U" the main port's address is made from that number. So the address is set anew,
            // with the gateway and DNS server that were just read.
            if (initDeviceInfo && network[0][0].getType() == HVariant::STR && network[0][0] == "U") {
                const OSSUPPORT::IPv4Address gateway(network[0][3].toStdString().c_str());
                const OSSUPPORT::IPv4Address dns(network[0][4].toStdString().c_str());
                (void)BasaltNetworkSettings::getInstance(0).SetUnitIDConfig(static_cast<unsigned char>(unitId & 0xFF),
                                                                            gateway, dns, false);
            }
        }
        HVariant adminPin;
        HVariant adminLockLevel;
        (void)local.getVariant(adminPin, localId("AdminPin"), 0, 0, nullptr, 0);
        (void)local.getVariant(adminLockLevel, localId("AdminLockLevel"), 0, 0, nullptr, 0);
        PDB::SnapshotData alertLog;
        (void)storeAlertLog(alertLog);

        r = 0;
        for (uint32 id = DATA_CONFIG; id <= DATA_EDITOR; ++id) r |= initializeDataDir(static_cast<DataDirId>(id));
        // Stored files lie outside the folders emptied above and are cleared on request only. A
        // failure here counts like one of the folders and leads to the restore.
        if (initStoredFiles) {
            const std::string files = BasaltProductInfo::getInstance().userfilePath();
            if (isFolder(files)) r |= clearDir(files, true);
        }
        r |= resetDatabases();
        // The kept values go back in after the reset and before the forced backup below, so the
        // saved file already holds them. A later start then reads the same values.
        if (!initDeviceInfo) {
            (void)local.setUInt32(localId("UnitID"), 0, 0, unitId, kSetSource);
            (void)setup.setVariant(deviceNameId, 0, 0, deviceName, kSetSource);
        }
        if (!initIP)
            for (uint32 port = 0; port < 3; ++port)
                for (uint32 i = 0; i < 6; ++i) {
                    const std::string address =
                        std::string("Network/") + kPortNames[port] + "/" + kNetworkValueNames[i];
                    (void)local.setVariant(localId(address.c_str()), 0, 0, network[port][i], kSetSource);
                }
        // For this reason alone the PIN and its lock level outlive the reset; the other scopes
        // leave them as the reset made them.
        if (reason == "InitSetting") {
            (void)local.setVariant(localId("AdminPin"), 0, 0, adminPin, kSetSource);
            (void)local.setVariant(localId("AdminLockLevel"), 0, 0, adminLockLevel, kSetSource);
        }
        // The alert log returns for all scopes but the factory one, which also clears the log
        // folder further down.
        if (reason != "InitFactory") (void)alertLog.recall();
        if (HLIB_FAILED(r))
            (void)restoreAllUserDataDir(true);
        else
            r |= m_setupBackup.backupForcely() | m_currentBackup.backupForcely();
        if (reason == "InitFactory") {
            const std::string logs = BasaltProductInfo::getInstance().logBasePath();
            if (isFolder(logs)) (void)clearDir(logs, true);
        } else {
            (void)platform().requestWarning("ALRT_NO_DEVINFO_INIT_DEVICE");
        }
        (void)fsw_sync();
    } else {
        r = E_FAIL;
    }

    // Answers are given before the marks are removed and the process ends. After success
    // completeExecution() may start a synchronisation instead of answering.
    if (HLIB_FAILED(r)) {
        outputLog("[E] BasaltDeviceControlThread::executeInitialize - Failed!\n");
        (void)answerPendingReply(r);
    } else {
        completeExecution(r, request);
    }
    (void)request.clear();
    // The data is whole again, either in its new state or in the restored one, so a start from
    // here on must not bring the copy back.
    if (copied) (void)removeMark(runningMarkPath());
    // Without the copy nothing changed, and the process goes on.
    if (!copied) endValue = 1;
    (void)setSysParam("InitState", 0, HVariant(endValue));
    (void)flushSysParam();
    if (endValue == 3) (void)TMS::getThreadByName("System").release();
    return r;
}

// The common opening of the erase and load commands. It returns 1 while the configuration is still
// being torn down, a failure code after it has answered and emptied the request itself, and 0 when
// the work may begin. From then on a device carries the running mark, which the caller has to
// remove.
uint32 BasaltDeviceControlThread::beginExecution(TMS::AbstractMessage& request, const char* failedLine) {
    HVariant state;
    (void)getSysParam(state, "KESTRELmState", 0);
    if (state.toUInt32() != KESTRELMSTAT_WAITINGCONFIGURE) {
        (void)changeKESTRELmStateToWaitingRelease();
        return 1;
    }
    const uint32 r = backupAllUserDataDir();
    if (HLIB_FAILED(r)) {
        outputLog("%s", failedLine);
        (void)answerPendingReply(r);
        (void)request.clear();
        return r;
    }
    if (!isClient()) (void)writeMark(runningMarkPath());
    return 0;
}

uint32 BasaltDeviceControlThread::reqExecuteEraseConfig(const TMS::AbstractMessage& cmd) {
    displacePendingReply();
    m_pendingCommandReply = userMessage("Re:EraseConfig");
    (void)m_pendingCommandReply.addData("Result", 0u);
    (void)m_pendingCommandReply.setDestination(senderOf(cmd));
    uint32 result = E_FAIL;
    if (isStandalone()) {
        // Here the PIN from the request goes through scrambledHash() before the check, while
        // reqExecuteInitialize() passes its PIN on as it came.
        if (KRV::KRVAdminPin::pincodeCheck(BasaltEventExecutor::scrambledHash(cmd.data("InputPIN")),
                                           HVariant("Initialize"))) {
            m_pendingExecution = userMessage("Re:PrepareToSync");
            (void)m_pendingExecution.addData("Reason", "EraseConfig");
            (void)m_pendingExecution.addData("Result", "OK");
            (void)m_pendingExecution.setDestination("DeviceControl");
            TMS::AbstractMessage copy = m_pendingExecution;
            (void)copy.sendWithWaiting("DeviceControl");
            return 0;
        }
    } else if (!isClient()) {
        // Waits for its editor; answered only when a later request displaces it.
        return 0;
    } else {
        // The editor's path: "Resync" makes completeExecution() start a synchronisation after the
        // erase, so the device follows the editor.
        m_pendingExecution = userMessage("Re:PrepareToSync");
        (void)m_pendingExecution.addData("Reason", "EraseConfig");
        (void)m_pendingExecution.addData("Resync", static_cast<int32>(1));
        (void)m_pendingExecution.addData("Result", "OK");
        (void)m_pendingExecution.setDestination("DeviceControl");
        TMS::AbstractMessage prepare = userMessage("PrepareToSync");
        (void)prepare.addData("SyncDirection", "ClientToServer");
        (void)prepare.addData("Reason", "EraseConfig");
        if (cmd.hasTag("InputPIN")) prepare["InputPIN"] = cmd.data("InputPIN");
        result = prepare.sendWithWaiting("Sync");
        if (HLIB_SUCCEEDED(result)) return result;
    }
    outputLog("[E] BasaltDeviceControlThread::reqExecuteEraseConfig - Failed!\n");
    (void)answerPendingReply(result);
    return result;
}

uint32 BasaltDeviceControlThread::executeEraseConfig(TMS::AbstractMessage& request) {
    uint32 r = beginExecution(request, "[E] BasaltDeviceControlThread::executeEraseConfig - Failed!\n");
    // Either value that is not 0 goes straight to executeRequest(): 1 keeps the request for later,
    // and a failure has been answered already.
    if (r != 0) return r;
    // The configuration goes together with what was made for it: the current values, the parameter
    // sets and both kinds of snapshots. The settings of the device are not touched.
    for (DataDirId id : {DATA_CONFIG, DATA_CURRENT, DATA_PARAMETER_SET, DATA_SNAPSHOT, DATA_SNAPSHOT_NTV})
        r |= initializeDataDir(id);
    r |= resetDatabase(kComponentDb);
    if (HLIB_FAILED(r))
        (void)restoreAllUserDataDir(true);
    else
        r |= m_currentBackup.backupForcely();
    (void)fsw_sync();
    // The others are told after the data is on disk, and the state is set after that. With the
    // file gone, an editor creates an empty configuration; after a restore the old one is built
    // again.
    for (uint32 event : {12u, 11u, 6u}) (void)sendMemoryEvent(event);
    (void)removeMark(runningMarkPath());
    (void)setKESTRELmState(KESTRELMSTAT_CONFIGURING_CREATING,
                           "[i] BasaltDeviceControlThread::executeEraseConfig - setSysParam KESTRELmState, "
                           "KESTRELMSTAT_CONFIGURING_CREATING(%d).\n");
    if (HLIB_FAILED(r)) {
        outputLog("[E] BasaltDeviceControlThread::executeEraseConfig - Failed!\n");
        (void)answerPendingReply(r);
    } else {
        completeExecution(r, request);
    }
    (void)request.clear();
    return r;
}

uint32 BasaltDeviceControlThread::reqExecuteLoadProject(const TMS::AbstractMessage& cmd) {
    const bool ok = cmd.hasTag("Path") && cmd.hasTag("FileName");
    uint32 result = ok ? 0 : E_FAIL;
    // Done before the new reply is made, since both use the same slot. A request without path or
    // file name displaces the older asker as well and then fails itself.
    displacePendingReply();
    m_pendingCommandReply = userMessage("Re:LoadProject");
    (void)m_pendingCommandReply.addData("Result", result);
    (void)m_pendingCommandReply.setDestination(senderOf(cmd));
    if (ok && isStandalone()) {
        m_pendingExecution = userMessage("Re:PrepareToSync");
        (void)m_pendingExecution.addData("Reason", "Load");
        m_pendingExecution["Path"] = cmd.data("Path");
        m_pendingExecution["FileName"] = cmd.data("FileName");
        (void)m_pendingExecution.addData("Result", "OK");
        if (cmd.hasTag("DisplaysAlert")) m_pendingExecution["DisplaysAlert"] = cmd.data("DisplaysAlert");
        (void)m_pendingExecution.setDestination("DeviceControl");
        // The stored message keeps path and file name for a load that has to wait for the
        // teardown; a copy starts it.
        TMS::AbstractMessage copy = m_pendingExecution;
        (void)copy.sendWithWaiting("DeviceControl");
    } else if (ok && isClient()) {
        m_pendingExecution = userMessage("Re:PrepareToSync");
        (void)m_pendingExecution.addData("Reason", "Load");
        m_pendingExecution["Path"] = cmd.data("Path");
        // Besides naming the file, the editor marks the request for a resynchronisation, so the
        // loaded project reaches the device after the editor has it.
        m_pendingExecution["FileName"] = cmd.data("FileName");
        (void)m_pendingExecution.addData("Resync", static_cast<int32>(1));
        (void)m_pendingExecution.addData("Result", "OK");
        (void)m_pendingExecution.setDestination("DeviceControl");
        TMS::AbstractMessage prepare = userMessage("PrepareToSync");
        (void)prepare.addData("SyncDirection", "ClientToServer");
        (void)prepare.addData("Reason", "Load");
        if (cmd.hasTag("InputPIN")) prepare["InputPIN"] = cmd.data("InputPIN");
        result = prepare.sendWithWaiting("Sync");
    }
    if (HLIB_FAILED(result)) {
        outputLog("[E] BasaltDeviceControlThread::reqExecuteLoadProject - Failed!\n");
        (void)answerPendingReply(result);
    }
    return result;
}

// Replaces the project folders by those of an archive. Everything that can fail on account of the
// archive, namely reading, checking the names and unpacking, happens in a staging folder. The live
// folders are removed only afterwards, and a failure from there on is undone from the copy made by
// beginExecution().
uint32 BasaltDeviceControlThread::executeLoadProject(TMS::AbstractMessage& request) {
    uint32 r = beginExecution(request, "[E] BasaltDeviceControlThread::executeLoadProject - Failed!\n");
    if (r != 0) return r;
    const BasaltProductInfo& info = BasaltProductInfo::getInstance();
    const std::string root = info.dataPath(DATA_ROOT);
    // Inside the root and therefore on the same file system, so that the folders can be moved by
    // renaming. One left from an earlier run is removed first.
    const std::string staging = root + "/" + kStagingName;
    (void)removeTreeIfThere(staging);

    FILECACHE::ArchiveFile archive;
    const std::string path = textOf(request, "Path");
    const std::string fileName = textOf(request, "FileName");
    r = archive.initialize(nullptr);
    if (HLIB_SUCCEEDED(r)) r = archive.load(path.c_str(), fileName.c_str(), info.productName(PRODUCT_CURRENT), 0);
    // The names of all items are checked before anything is written. One item outside the project
    // folders refuses the whole archive, so none of it is unpacked.
    if (HLIB_SUCCEEDED(r))
        for (auto it = archive.begin(); it != archive.end(); ++it)
            if (!isProjectItem(it->name)) r = E_DATA;
    // Unpacked aside first: the live folders change only once the whole project is read.
    if (HLIB_SUCCEEDED(r)) r = fsw_makeDir(staging.c_str());
    if (HLIB_SUCCEEDED(r)) r = archive.unpack(staging.c_str(), nullptr, this);
    if (HLIB_SUCCEEDED(r)) {
        // The facade's own check is stopped while its folders disappear and come back, and is
        // started again when they are complete; the refresh then reads the new sets.
        PRMSET::ParameterSetFacade& sets = facade();
        (void)sets.stopCheck();
        // The old folders have to go before the renames, as a rename onto a folder that still
        // holds files fails. The results are joined, so one failure anywhere leads to the restore
        // below.
        for (DataDirId id : kLoadedFolders) r |= removeTreeIfThere(info.dataPath(id));
        for (const char* folder : kProjectFolders) {
            const std::string from = staging + "/" + folder;
            if (isFolder(from)) r |= fsw_rename(from.c_str(), (root + "/" + folder).c_str());
        }
        (void)fsw_syncFolder(root.c_str());
        // A folder the project does not hold is there again, empty.
        for (DataDirId id : kLoadedFolders)
            if (!isFolder(info.dataPath(id))) (void)fsw_makeDir(info.dataPath(id).c_str());
        (void)sets.startCheck();
        (void)sets.refresh();
        // The setup memory follows the loaded files now. The current one is read when the
        // configuration is built, which the change of state below sets off.
        if (HLIB_SUCCEEDED(r) && HLIB_FAILED(m_setupBackup.restore(true))) r = E_DATA;
        if (HLIB_FAILED(r)) (void)restoreAllUserDataDir(true);
    }
    (void)removeTreeIfThere(staging);
    (void)removeMark(runningMarkPath());
    (void)setKESTRELmState(KESTRELMSTAT_CONFIGURING_CREATING,
                           "[i] BasaltDeviceControlThread::executeLoadProject - setSysParam KESTRELmState, "
                           "KESTRELMSTAT_CONFIGURING_CREATING(%d).\n");
    if (displaysAlert(request)) (void)STORAGE::storage_sendFileCacheErrorWarning(r, true);
    if (HLIB_FAILED(r)) {
        outputLog("[E] BasaltDeviceControlThread::executeLoadProject - Failed!\n");
        (void)answerPendingReply(r);
    } else {
        completeExecution(r, request);
    }
    (void)request.clear();
    return r;
}

// Packs the user data into an archive and answers the sender with the result. Before that the
// memories are written to their files, because the archive is made from files and not from the
// databases.
uint32 BasaltDeviceControlThread::saveProject(const TMS::AbstractMessage& message) {
    if (isClient()) {
        // A compiled result that no longer fits the edited configuration is deleted, so it cannot
        // travel in the project as though it were valid.
        if (!KRVCompilerFunc::isCompileResultValid()) {
            (void)fsw_removeFile(configJsonFilePath().c_str());
            (void)fsw_removeFile(configMbdfFilePath().c_str());
        }
        (void)m_preCompileConfigBackup.backup();
        for (KRV::KRVBackupFunc* b : {&m_systemBackup, &m_setupBackup, &m_currentBackup}) (void)b->backupForcely();
        (void)fsw_sync();
    } else {
        // A failed copy only weakens a later restore; the save itself goes on.
        (void)backupAllUserDataDir();
    }
    bool text = false;
    const char* given = message.data("Category").toString(&text);
    // Without a text in "Category" the command saves an ordinary project.
    const std::string category = text && given != nullptr ? given : "ProjectFile";
    uint32 r = E_NO_ENTRY;
    if (hasText(message, "Path") && hasText(message, "FileName")) {
        const BasaltProductInfo& info = BasaltProductInfo::getInstance();
        const std::string root = info.dataPath(DATA_ROOT);
        FILECACHE::ArchiveFile archive;
        r = archive.initialize(root.c_str());
        if (HLIB_SUCCEEDED(r)) {
            const bool project = category == "ProjectFile";
            const bool clone = category == "CloneFile";
            const bool stored = category == "StoredFile";
            for (DataDirId id : {DATA_CONFIG, DATA_SETUP, DATA_CURRENT, DATA_PARAMETER_SET, DATA_SNAPSHOT, DATA_LUX,
                                 DATA_EDITOR}) {
                // An ordinary project holds all the listed folders but "Editor", a clone holds all
                // of them, and a stored file holds "Editor" alone. An unknown category adds no
                // folder at all.
                const bool packed = id == DATA_EDITOR ? clone || stored : project || clone;
                if (!packed) continue;
                // The archive works with names below the root, so the root and the slash after it
                // are cut off: with root "/data", "/data/Config" becomes "Config". This relies on
                // the folder lying inside the root.
                const std::string full = info.dataPath(id);
                (void)archive.addItem(full.substr(root.size() + 1).c_str(), nullptr);
            }
            const std::string path = textOf(message, "Path");
            const std::string fileName = textOf(message, "FileName");
            r = archive.pack(path.c_str(), fileName.c_str(), info.productName(PRODUCT_CURRENT),
                             info.version(BasaltVersionInfo::VERSION_MAIN), 6, KRV::kArchiveNameMask, nullptr, this);
        }
    }
    if (displaysAlert(message)) (void)STORAGE::storage_sendFileCacheErrorWarning(r, false);
    TMS::AbstractMessage reply = userMessage("Re:SaveProject");
    (void)reply.addData("Result", r);
    return sendToSender(reply, message);
}

// Places a firmware file in the "updating" folder under a name made from its version and asks the
// update thread to apply it. The file is opened as an archive first, so one that is not meant for
// this product is refused before it is copied.
uint32 BasaltDeviceControlThread::loadFirmware(const TMS::AbstractMessage& message) {
    const std::string path = textOf(message, "Path");
    const std::string fileName = textOf(message, "FileName");
    const std::string updating = BasaltProductInfo::getInstance().firmwarePath() + "/updating";
    (void)fsw_makeDir(updating.c_str());
    const std::string prefix = KRV::getFirmwareMbdfFilePrefix();
    std::string target;
    uint32 r = 0;
    // Without a file name the archive is loaded from "Path" alone. No file is copied then, and
    // target stays empty.
    if (!hasText(message, "FileName")) {
        FILECACHE::ArchiveFile archive;
        r = STORAGE::storage_toFswError(archive.load(path.c_str(), nullptr, nullptr, 0));
    } else {
        FILECACHE::ArchiveFile archive;
        // The file is split into folder and name for the archive; a bare name reads from "Path".
        const std::string whole = joinedPath(path, fileName);
        const std::filesystem::path split(whole);
        // A bare file name has no folder part, and "." stands in for it, which is the current
        // folder.
        const std::string folder = split.has_parent_path() ? split.parent_path().string() : ".";
        r = archive.initialize(nullptr);
        if (HLIB_SUCCEEDED(r))
            r = archive.load(folder.c_str(), split.filename().string().c_str(),
                             BasaltProductInfo::getInstance().productName(PRODUCT_CURRENT), 0);
        if (HLIB_FAILED(r)) {
            r = STORAGE::storage_toFswError(r);
        } else {
            char version[16] = {0};
            const uint32 word = archive.productVersion();
            // A version word of 0 means that the archive states none. No file name could be formed
            // from it, so the archive is refused.
            if (word == 0 || HLIB_FAILED(hlib_makeVersionString(version, sizeof version, word))) {
                r = STORAGE::storage_toFswError(E_DATA);
            } else {
                char name[256];
                const int n = std::snprintf(name, sizeof name, "%s%s.bin", prefix.c_str(), version);
                // snprintf() returns the length it would have needed. A value as large as the
                // buffer means the name was cut, and a cut name must not be used.
                if (n <= 0 || static_cast<size_t>(n) >= sizeof name) {
                    r = E_DATA;
                } else {
                    target = updating + "/" + name;
                    r = atomicCopy(whole, target);
                }
            }
        }
    }
    // On a failure the target is removed if its name had been formed, and then the folder, so that
    // the update thread finds no remains. Only success sends the request to apply; the sender is
    // answered either way.
    if (HLIB_FAILED(r)) {
        if (!target.empty()) (void)fsw_removeFile(target.c_str());
        (void)fsw_removeDir(updating.c_str(), false);
        if (displaysAlert(message)) (void)STORAGE::storage_sendFswErrorWarning(r, true);
    } else {
        TMS::AbstractMessage apply = userMessage("ApplyUpdateFile");
        (void)apply.addData("Directory", "updating");
        (void)apply.sendWithWaiting("FirmwareUpdate");
    }
    TMS::AbstractMessage reply = userMessage("Re:LoadFirmware");
    (void)reply.addData("Result", r);
    return sendToSender(reply, message);
}

uint32 BasaltDeviceControlThread::saveFirmware(const TMS::AbstractMessage& message) {
    // The newest installed firmware is what gets saved. It is copied atomically, so a medium that
    // fills up does not leave a partial firmware file under the wanted name.
    const std::string latest = BasaltProductInfo::getInstance().firmwarePath() + "/latest";
    const std::string name = KRV::findFirmwareMbdfFileName(latest);
    uint32 r = 0;
    if (name.empty())
        r = E_NO_ENTRY;
    else if (!hasText(message, "FileName"))
        r = FSW_E_INVAL;
    else
        r = atomicCopy(latest + "/" + name, joinedPath(textOf(message, "Path"), textOf(message, "FileName")));
    if (HLIB_FAILED(r) && displaysAlert(message)) (void)STORAGE::storage_sendFswErrorWarning(r, false);
    TMS::AbstractMessage reply = userMessage("Re:SaveFirmware");
    (void)reply.addData("Result", r);
    return sendToSender(reply, message);
}

uint32 BasaltDeviceControlThread::backupCommand(const TMS::AbstractMessage& message) {
    const std::string target = textOf(message, "Target");
    uint32 r = E_FAIL;
    // "System" is the one target this command knows. Anything else, or a target that is no text,
    // is answered with E_FAIL.
    if (message.data("Target").getType() == HVariant::STR && target == "System") {
        r = m_systemBackup.backup();
        (void)fsw_sync();
    }
    if (HLIB_FAILED(r)) outputLog("[E] BasaltDeviceControlThread::onReceiveMessage - backup failed!\n");
    TMS::AbstractMessage reply = userMessage("Re:Backup");
    (void)reply.addData("Target", target.c_str());
    (void)reply.addData("Result", r);
    return sendToSender(reply, message);
}

// ---- synchronisation -------------------------------------------------------------------------

namespace {

// The parameters of an external component that stay this device's own when a client writes it.
const char* const kOutOfSyncAddresses[] = {
    "Network/Security/PIN",        "Audio/InPortName",      "Audio/OutPortName",
    "Audio/OutPortName/Subwoofer", "Audio/OutPortName/AUX", "Audio/OutPortName/OSC",
};

// The hash as a message value; a byte string holds at least one byte, so no hash travels as none.
void putHash(TMS::AbstractMessage& message, const HVariant& hash) {
    // A missing key tells the receiver that no hash is known, and prepareToSync() then finds no
    // match.
    if (hash.isValid()) message["ConfigHash"] = hash;
}

}  // namespace

uint32 BasaltDeviceControlThread::getConfigHash(HVariant& out) {
    // Emptied first, so after a failure the caller holds an invalid value; prepareToSync() relies
    // on that, since it tests the value and not the result. getOriginalConfigHash() does the same.
    out = HVariant();
    KESTREL::AudioConfig config;
    (void)KESTREL::AudioConfigDB::singleton().getAudioConfig(config);
    if (!config.configHash.isValid()) return E_FAIL;
    out = config.configHash;
    return 0;
}

uint32 BasaltDeviceControlThread::getOriginalConfigHash(HVariant& out) {
    out = HVariant();
    KESTREL::AudioConfig config;
    (void)KESTREL::AudioConfigDB::singleton().getAudioConfig(config);
    const std::vector<uint8>& hash = config.dspSystem.originalConfigHash;
    // A shorter list is no hash: reading 8 bytes of it would read past its end.
    if (hash.size() < 8) return E_FAIL;
    out = HVariant(hash.data(), 8u);
    return 0;
}

uint32 BasaltDeviceControlThread::configHashFor(const std::string& direction, HVariant& out) {
    // Both sides of a synchronisation use this rule and so compare the same thing. When the
    // client's data goes to the server it is the hash of the configuration loaded here, in the
    // other direction that of the original it was compiled from.
    return direction == "ClientToServer" ? getConfigHash(out) : getOriginalConfigHash(out);
}

// Opens a synchronisation for its asker: it keeps a reply and sends the Sync thread a request to
// prepare. The work goes on in executeSync() when "Re:PrepareToSync" comes back.
uint32 BasaltDeviceControlThread::reqExecuteSync(const TMS::AbstractMessage& cmd) {
    const std::string reason = textOf(cmd, "Reason");
    const bool ok = reason == "Sync" || reason == "SyncForcely";
    uint32 result = ok ? 0 : E_FAIL;
    displacePendingReply();
    m_pendingCommandReply = userMessage("Re:Synchronize");
    (void)m_pendingCommandReply.addData("Result", result);
    (void)m_pendingCommandReply.setDestination(senderOf(cmd));
    if (ok) {
        TMS::AbstractMessage prepare = userMessage("PrepareToSync");
        // Just the keys that are present are copied, so the receiver can still tell a missing key
        // from an empty one. The hash is added if there is one; its absence is no error here.
        for (const char* key :
             {"SyncDirection", "localComponentId", "remoteComponentId", "Reason", "InputPIN", "AdditionalPIN"})
            if (cmd.hasTag(key)) prepare[key] = cmd.data(key);
        HVariant hash;
        if (HLIB_SUCCEEDED(configHashFor(textOf(cmd, "SyncDirection"), hash))) putHash(prepare, hash);
        result = prepare.sendWithWaiting("Sync");
    }
    if (HLIB_FAILED(result)) {
        outputLog("[E] BasaltDeviceControlThread::reqExecuteSync - Failed!\n");
        (void)answerPendingReply(result);
    }
    return result;
}

// Starts the transfer after the other side agreed. It returns 1 if this side has to give up its
// configuration first, a failure code if nothing was started, and otherwise the result of the
// send.
uint32 BasaltDeviceControlThread::executeSync(const TMS::AbstractMessage& request) {
    if (!request.hasTag("Reason") || !request.hasTag("SyncDirection")) return E_FAIL;
    const std::string reason = textOf(request, "Reason");
    const bool toServer = textOf(request, "SyncDirection") == "ClientToServer";
    // Without a whole copy nothing the synchronisation changes could be undone.
    const uint32 copied = backupAllUserDataDir();
    if (HLIB_FAILED(copied)) return copied;
    // Folders are synchronised just in one case: a forced synchronisation towards this side, once
    // its configuration is gone. A transfer to the server or an ordinary "Sync" leaves the value
    // at "False".
    const char* withDirSync = "False";
    if (!toServer) {
        if (reason == "SyncForcely") {
            HVariant state;
            (void)getSysParam(state, "KESTRELmState", 0);
            // The message is stored before the teardown starts, because reaching the waiting state
            // posts it again. The second time the state fits, and the method goes on to the start
            // below.
            if (state.toUInt32() != KESTRELMSTAT_WAITINGCONFIGURE) {
                // The unit's configuration replaces this one: the answer comes back in the waiting state.
                m_pendingExecution = request;
                (void)m_pendingExecution.setDestination("DeviceControl");
                (void)changeKESTRELmStateToWaitingRelease();
                return 1;
            }
            withDirSync = "True";
        } else if (reason != "Sync") {
            outputLog("[E] BasaltDeviceControlThread::executeSync - Unknown reason for synchronization!\n");
            outputLog("[E] BasaltDeviceControlThread::executeSync - Failed!\n");
            (void)answerPendingReply(E_FAIL);
            return E_FAIL;
        }
    }
    TMS::AbstractMessage start = userMessage("StartSync");
    (void)start.addData("UnitId", static_cast<int32>(0));
    start["SyncDirection"] = request.data("SyncDirection");
    (void)start.addData("WithDirSync", withDirSync);
    // From here the Sync thread reports every outcome to the sender itself; a reply left pending
    // would be posted as a failure into the next request.
    (void)m_pendingCommandReply.clear();
    return start.sendWithWaiting("Sync");
}

// The device's side of the preparation: it checks the PIN, compares the configurations and answers
// "OK" or "NG". When the client is going to write here, the user data and the device's own
// parameters are saved first.
uint32 BasaltDeviceControlThread::prepareToSync(const TMS::AbstractMessage& message) {
    if (isClient()) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return 0;
    }
    const std::string reason = textOf(message, "Reason");
    const std::string direction = textOf(message, "SyncDirection");
    const bool complete = message.hasTag("Reason") && message.hasTag("SyncDirection");
    // The PIN counts just for the two synchronisation reasons and with both keys present. For any
    // other reason the check is not made and the answer ends as "NG".
    const bool pinOK = complete && (reason == "Sync" || reason == "SyncForcely") &&
                       KRV::KRVAdminPin::pincodeCheck(message.data("InputHash"), HVariant("Synchro"));
    HVariant hash;
    (void)configHashFor(direction, hash);
    // Both hashes must exist and be equal. A missing one on either side is no match, so two
    // devices without a configuration do not count as having the same.
    const bool hashMatch = hash.isValid() && message.hasTag("ConfigHash") && message.data("ConfigHash") == hash;

    TMS::AbstractMessage reply = userMessage("Re:PrepareToSync");
    for (const char* key : {"UnitId", "SyncDirection", "Reason"})
        if (message.hasTag(key)) reply[key] = message.data(key);
    putHash(reply, hash);
    // Without a whole copy of the user data a failed synchronisation could not be undone.
    const bool writesHere = direction == "ClientToServer" && pinOK;
    const uint32 copied = writesHere ? backupAllUserDataDir() : 0;
    if (!writesHere || HLIB_FAILED(copied)) {
        // Answer for a request that does not write here: a forced one needs just some
        // configuration on this device to hand over, an ordinary one needs the same configuration
        // on both sides. A wrong PIN or a failed copy is "NG" in each case.
        const bool ok = HLIB_SUCCEEDED(copied) && pinOK && (reason == "SyncForcely" ? hash.isValid() : hashMatch);
        (void)reply.addData("Result", ok ? "OK" : "NG");
        (void)reply.sendWithWaiting("Sync");
        return complete ? copied : E_FAIL;
    }
    (void)backupOutOfSyncParameter();
    (void)reply.addData("Result", "OK");
    (void)reply.setDestination("Sync");
    // Stored before the state changes, for the waiting state sends whatever is in this slot. If
    // the configurations match there is no teardown, and it is sent right below.
    m_pendingPrepareReply = reply;
    if (!hashMatch) {
        // The client brings another configuration: answered once the framework waits for it.
        (void)changeKESTRELmStateToWaitingRelease();
        return 0;
    }
    (void)postAndClear(m_pendingPrepareReply, nullptr);
    (void)refreshFadeTimes();
    return 0;
}

uint32 BasaltDeviceControlThread::directorySynchronized() {
    (void)facade().refresh();
    TMS::AbstractMessage reply = userMessage("Re:DirectorySynchronized");
    return reply.sendWithWaiting("Sync");
}

// The synchronised values are saved to disk first. The event then puts the device's own parameters
// back through onPDBSynchronized(), and the running state is set last, when the databases are as
// they should stay.
uint32 BasaltDeviceControlThread::pdbSynchronized() {
    (void)m_currentBackup.backupForcely();
    (void)fsw_sync();
    (void)sendMemoryEvent(EVENT_PDB_SYNCHRONIZED);
    (void)setSysParam("KESTRELmState", 0, HVariant(static_cast<uint32>(KESTRELMSTAT_RUNNING)));
    return flushSysParam();
}

uint32 BasaltDeviceControlThread::syncAbort(const TMS::AbstractMessage& message) {
    outputLog("[i] BasaltDeviceControlThread::onReceiveMessage - SyncAbort\n");
    // One abort at a time: while an answer is still due, a repeated abort adds nothing and is
    // covered by the same answer.
    if (m_pendingSyncAbortReply.isValid()) return 0;
    m_pendingSyncAbortReply = userMessage("Re:SyncAbort");
    for (const char* key : {"UnitId", "SyncDirection"})
        if (message.hasTag(key)) m_pendingSyncAbortReply[key] = message.data(key);
    (void)m_pendingSyncAbortReply.setDestination("Sync");
    (void)m_pendingPrepareReply.clear();
    // The client may have written part of this device: the state machine puts the user data of
    // before back and answers then.
    if (textOf(message, "SyncDirection") == "ClientToServer") return changeKESTRELmStateToWaitingRelease();
    // In the other direction nothing was written to this device, so there is nothing to put back
    // and the answer goes out at once.
    return postAndClear(m_pendingSyncAbortReply, "Sync");
}

// Keeps the parameters of the external components that a client must not overwrite, one preset for
// each component. restoreOutOfSyncParameter() puts them back after the synchronisation. A
// component whose preset cannot be made is skipped, and its values are then those of the client.
uint32 BasaltDeviceControlThread::backupOutOfSyncParameter() {
    m_outOfSyncBackups.clear();
    PDB::IParameterDB& setup = database(kSetupDb);
    PDB::IParameterDB& component = database(kComponentDb);
    const PDB::AddressId& ids = m_addresses[ADR_EXT_COMPONENT_ID];
    const uint32 n = setup.paramInfo(ids).xSize();
    const char* product = BasaltProductInfo::getInstance().productName(PRODUCT_CURRENT);
    for (uint32 i = 0; i < n; ++i) {
        const uint32 id = setup.getUInt32(ids, i, 0, nullptr, 0, nullptr);
        // An id of 0 is an unused slot. An id that appears in two slots is saved once, since the
        // presets are kept by id.
        if (id == 0 || m_outOfSyncBackups.count(id) != 0) continue;
        const uint32 index = component.getComponentIndex(PDB::UniqId(id));
        // The slot may name a component that the present configuration does not hold or whose type
        // is unknown; there are no values to save for it.
        if (index == 0xFFFFFFFFu || !component.componentInfo(index).isValid()) continue;
        // Only the kept arrays: a plain recall of them then leaves every synchronised value alone.
        PDB::PresetContentsList contents;
        for (const char* address : kOutOfSyncAddresses)
            (void)contents.addParameterArray(component, PDB::UniqId(id), address);
        std::unique_ptr<PDB::PresetData> preset(new (std::nothrow) PDB::PresetData());
        if (!preset) continue;
        if (HLIB_FAILED(preset->initialize(product, 0, 0, nullptr, contents, PDB::ImportAttr(0), nullptr)) ||
            HLIB_FAILED(preset->update()))
            continue;
        // The map takes over the preset; it lives until the restore, the next preparation or the
        // end of the thread.
        m_outOfSyncBackups.emplace(id, std::move(preset));
    }
    return 0;
}

uint32 BasaltDeviceControlThread::restoreOutOfSyncParameter() {
    // Nothing was saved, for example because the synchronisation wrote the other side, so the
    // databases are left alone.
    if (m_outOfSyncBackups.empty()) return 0;
    PDB::IParameterDB& setup = database(kSetupDb);
    PDB::IParameterDB& component = database(kComponentDb);
    const PDB::AddressId& ids = m_addresses[ADR_EXT_COMPONENT_ID];
    const uint32 n = setup.paramInfo(ids).xSize();
    for (uint32 i = 0; i < n; ++i) {
        const uint32 id = setup.getUInt32(ids, i, 0, nullptr, 0, nullptr);
        // The ids are read anew, since the synchronisation may have changed the slots. A component
        // that was not there before has no preset and keeps the values it was given.
        const auto found = id != 0 ? m_outOfSyncBackups.find(id) : m_outOfSyncBackups.end();
        if (found == m_outOfSyncBackups.end()) continue;
        (void)found->second->recall(component, PDB::UniqId(id), true);
    }
    // Used once: the presets belong to this synchronisation, and a later one saves its own.
    m_outOfSyncBackups.clear();
    return 0;
}

uint32 BasaltDeviceControlThread::onPDBSynchronized() {
    outputLog("[i] BasaltDeviceControlThread::onPDBSynchronized\n");
    (void)restoreOutOfSyncParameter();
    // The replay follows the restore, so the audio side, the logic and the requested backups get
    // the device's own values and not those the client had sent.
    return followDatabases();
}

}  // namespace BASALT
