/*
 * Keeps a set of settings parsed from an ini file and hands out copies of them under a mutex. The
 * single object from getInstance starts without a mutex; initialize creates it and then runs load,
 * which fills the fields under the same Guard that the getters take. finalize drops the mutex but
 * not the values. The preset and snapshot conversions are static and touch none of this state.
 */
#include "oak_OakThreadCommon.h"

#include "hlib_cfg.h"
#include "hlib_strntol.h"
#include "tms_TMSMutex.h"

#include <cstring>
#include <new>

namespace OAK {

namespace {

constexpr const char* kFile = "main/app/common/Oak/OakThreadCommon";
constexpr unsigned kLineUnlocked = 97;
constexpr const char* kSettingsFile = "SystemSettingForNTV.ini";
constexpr const char* kSection = "Setting";

// The match is exact and case-sensitive, so "ON" or "true" counts as off.
bool toFlag(const char* text) { return std::strcmp(text, "1") == 0 || std::strcmp(text, "on") == 0; }

uint32 toNumber(const char* text) {
    uint32 value = 0;
    (void)hlib_strntoul(&value, text, nullptr, 10, 0xFFFFFFFFu);
    return value;
}

}  // namespace

// Readers take the mutex when there is one; before initialize they say so and read unlocked.
class OakThreadCommon::Guard {
public:
    explicit Guard(TMS::TMSMutex const* mutex) : m_mutex(mutex) {
        if (m_mutex == nullptr) {
            hlib_cfg_dbgbrk(kFile, kLineUnlocked);
        } else {
            (void)m_mutex->begin();
        }
    }
    ~Guard() {
        if (m_mutex != nullptr) {
            (void)m_mutex->end();
        }
    }
    Guard(Guard const&) = delete;
    Guard& operator=(Guard const&) = delete;

private:
    // A separate copy of the pointer, so the destructor ends exactly what the constructor began.
    TMS::TMSMutex const* m_mutex;
};

OakThreadCommon* OakThreadCommon::getInstance() {
    static OakThreadCommon instance;
    return &instance;
}

OakThreadCommon::~OakThreadCommon() { delete m_mutex; }

uint32 OakThreadCommon::initialize() {
    if (m_mutex != nullptr) {
        return 0;
    }
    TMS::TMSMutex* mutex = new (std::nothrow) TMS::TMSMutex("OakThreadCommon");
    // Deleting null does nothing, so both failures share this branch; m_mutex stays null and a
    // later call can try again.
    if (mutex == nullptr || !mutex->isValid()) {
        delete mutex;
        return 0x80000000u;
    }
    // Must be set before load, whose Guard would otherwise find no mutex. A failed load is
    // ignored: on a first run the fields then keep their member defaults, so obaNum gives 0 and
    // not the fallback 128.
    m_mutex = mutex;
    (void)load();
    return 0;
}

uint32 OakThreadCommon::load() {
    Guard lock(m_mutex);
    if (HLIB_FAILED(m_ini.initialize(".", FILECACHE::VDirTreeItem::ITEM_FILE, kSettingsFile, false)) ||
        HLIB_FAILED(m_ini.readAll())) {
        return 0x80000000u;
    }
    m_elmServerAddress = m_ini.item(kSection, "ELMServerAddress", "localhost");
    m_etherInterfaceName = m_ini.item(kSection, "EtherPort", "eth0");
    m_oscTxPort = toNumber(m_ini.item(kSection, "OSCTxPort", "0"));
    m_oscRxPort = toNumber(m_ini.item(kSection, "OSCRxPort", "50528"));
    m_dataPath = m_ini.item(kSection, "DataPath", ".");
    m_syncFromPlugin = toFlag(m_ini.item(kSection, "SyncFromPlugin", "0"));
    m_debugOutLink = toFlag(m_ini.item(kSection, "DebugOutLink", "0"));
    m_emitAllHOSCNotify = toFlag(m_ini.item(kSection, "EmitAllHOSCNotify", "0"));
    m_obaNum = toNumber(m_ini.item(kSection, "OBANum", "128"));
    m_HOSCWritable = toFlag(m_ini.item(kSection, "HOSCWritable", "0"));
    return 0;
}

uint32 OakThreadCommon::finalize() {
    delete m_mutex;
    // Null marks the object as uninitialized: initialize will build a new mutex, and the
    // destructor has nothing left to delete.
    m_mutex = nullptr;
    return 0;
}

std::string OakThreadCommon::elmServerAddress() const {
    Guard lock(m_mutex);
    // The returned copy is complete before the guard is destroyed, so the text is copied entirely
    // under the lock.
    return m_elmServerAddress;
}

std::string OakThreadCommon::etherInterfaceName() const {
    Guard lock(m_mutex);
    return m_etherInterfaceName;
}

uint32 OakThreadCommon::oscTxPort() const {
    Guard lock(m_mutex);
    return m_oscTxPort;
}

uint32 OakThreadCommon::oscRxPort() const {
    Guard lock(m_mutex);
    return m_oscRxPort;
}

std::string OakThreadCommon::dataPath() const {
    Guard lock(m_mutex);
    return m_dataPath;
}

bool OakThreadCommon::IsSyncFromPlugin() const {
    Guard lock(m_mutex);
    return m_syncFromPlugin;
}

bool OakThreadCommon::debugOutLink() const {
    Guard lock(m_mutex);
    return m_debugOutLink;
}

bool OakThreadCommon::emitAllHOSCNotify() const {
    Guard lock(m_mutex);
    return m_emitAllHOSCNotify;
}

uint32 OakThreadCommon::obaNum() const {
    Guard lock(m_mutex);
    return m_obaNum;
}

bool OakThreadCommon::HOSCWritable() const {
    Guard lock(m_mutex);
    return m_HOSCWritable;
}

// Shifts by one and clamps: -3 and 0 give 1, 48 gives 49, and 49 or 200 give 50.
int OakThreadCommon::presetNoToSnapshotIndex(int presetNo) {
    if (presetNo < 0) {
        return 1;
    }
    return (presetNo < 49 ? presetNo : 49) + 1;
}

int OakThreadCommon::snapshotIndexToPresetNo(int snapshotIndex) { return snapshotIndex > 0 ? snapshotIndex - 1 : 0; }

// Unlike the overload above, the status separates index 0 from index 1, which both yield preset 0.
uint32 OakThreadCommon::snapshotIndexToPresetNo(int snapshotIndex, int* presetNo) {
    if (presetNo == nullptr) {
        return 0x80000000u;
    }
    if (snapshotIndex > 0) {
        *presetNo = snapshotIndex - 1;
        return 0;
    }
    *presetNo = 0;
    return 0x80000000u;
}

}  // namespace OAK
