#include "common_BasaltAppThread.h"

#include "hlib_cfg.h"
#include "info_BasaltProductInfo.h"
#include "kestrel_AudioComponentCollection.h"

namespace BASALT {

namespace {

const char kSourceFile[] = "main/app/common/common_BasaltAppThread";

uint32 sysParamUInt(const TMS::AbstractThread& thread, const char* name) {
    HVariant value;
    (void)thread.getSysParam(value, name, 0);
    return value.toUInt32();
}

}  // namespace

BasaltAppThread::BasaltAppThread(uint32 queueCapacity)
    : TMS::AbstractThread(queueCapacity), m_productState(0), m_runMode(0), m_pdbState(0) {}

BasaltAppThread::~BasaltAppThread() {}

uint32 BasaltAppThread::onTimer(uint32 timerId, uint32 count) { return TMS::AbstractThread::onTimer(timerId, count); }

uint32 BasaltAppThread::onInitialize(const TMS::DataMap& args) { return TMS::AbstractThread::onInitialize(args); }

uint32 BasaltAppThread::onChangeStatus(TMS::ThreadStatus status, const TMS::DataMap& args) {
    if (status == TMS::RUN) {
        (void)KESTREL::AudioComponentCollection::singleton().beginByThread(this);
    } else if (status == TMS::CLOSING) {
        (void)KESTREL::AudioComponentCollection::singleton().endByThread();
    }
    return TMS::AbstractThread::onChangeStatus(status, args);
}

uint32 BasaltAppThread::onChangeSystemInfo() {
    uint32 result = TMS::AbstractThread::onChangeSystemInfo();
    if (isSysParamChanged("PDBState", 0, true)) {
        uint32 value = sysParamUInt(*this, "PDBState");
        if (value != m_pdbState) {
            m_pdbState = value;
            (void)onChangePDBStatus((PDBSTAT)value);
        }
    }
    // Both marks are tested, so both are cleared.
    bool product = isSysParamChanged("ProductState", 0, true);
    bool runMode = isSysParamChanged("RunMode", 0, true);
    if (product || runMode) {
        uint32 productState = sysParamUInt(*this, "ProductState");
        uint32 mode = sysParamUInt(*this, "RunMode");
        if (productState != m_productState || mode != m_runMode) {
            m_productState = productState;
            m_runMode = mode;
            if (productState == 1) (void)onChangeRunMode((RUNMODE)mode);
        }
    }
    return result;
}

uint32 BasaltAppThread::onReceiveEvent(uint32 event) {
    (void)TMS::AbstractThread::onReceiveEvent(event);
    switch (event) {
        case EVENT_PDB_PARAM:
            (void)onChangePDBParam();
            break;
        case EVENT_RECALLED:
            (void)onRecalled();
            break;
        case EVENT_PARAMSET_LIST:
            (void)onParamSetListChanged();
            break;
        case EVENT_LIBRARY_LIST:
            (void)onLibraryListChanged();
            break;
        case EVENT_FILE_LIST:
            (void)onFileListChanged();
            break;
        case EVENT_PROJECT:
            (void)onProjectChanged();
            break;
        case EVENT_MEMORY_INITIALIZED:
            (void)onMemoryInitialized();
            break;
        case EVENT_IP_ADDRESS_0:
        case EVENT_IP_ADDRESS_1:
        case EVENT_IP_ADDRESS_2:
            (void)onIPAddressChanged(BasaltProductInfo::getInstance().etherPort((EtherPortId)(event - EVENT_IP_ADDRESS_0)));
            break;
        case EVENT_USER_LEVEL:
            (void)onUserLevelChanged();
            break;
        case EVENT_PDB_CONFIG:
            (void)onChangePDBConfig();
            break;
        case EVENT_COMPONENT_CONFIG:
            (void)onChangeAudioComponentConfig();
            break;
        case EVENT_PDB_SYNCHRONIZED:
            (void)onPDBSynchronized();
            break;
        case EVENT_UNKNOWN:
            outputLog("[E] BasalaAppThread::onReceiveEvent - unknown event ID = %d\n", (int32)event);
            hlib_cfg_dbgbrk(kSourceFile, __LINE__);
            break;
        default:
            if (event >= EVENT_LOCAL) (void)onReceiveLocalEvent(event);
            break;
    }
    return HLIB_OK;
}

uint32 BasaltAppThread::onReceiveMessage(const TMS::AbstractMessage& message) {
    return TMS::AbstractThread::onReceiveMessage(message);
}

uint32 BasaltAppThread::onWakeup() { return TMS::AbstractThread::onWakeup(); }

uint32 BasaltAppThread::onFinalize() {
    uint32 r = TMS::AbstractThread::onFinalize();
    if (HLIB_FAILED(r)) hlib_cfg_dbgbrk(kSourceFile, __LINE__);
    return r;
}

uint32 BasaltAppThread::onChangeRunMode(RUNMODE) { return HLIB_OK; }
uint32 BasaltAppThread::onChangePDBConfig() { return HLIB_OK; }
uint32 BasaltAppThread::onChangePDBStatus(PDBSTAT) { return HLIB_OK; }
uint32 BasaltAppThread::onChangePDBParam() { return HLIB_OK; }

uint32 BasaltAppThread::onChangeAudioComponentConfig() {
    if (status() == TMS::RUN) (void)KESTREL::AudioComponentCollection::singleton().updateByThread();
    return HLIB_OK;
}

uint32 BasaltAppThread::onRecalled() { return HLIB_OK; }
uint32 BasaltAppThread::onParamSetListChanged() { return HLIB_OK; }
uint32 BasaltAppThread::onLibraryListChanged() { return HLIB_OK; }
uint32 BasaltAppThread::onFileListChanged() { return HLIB_OK; }
uint32 BasaltAppThread::onProjectChanged() { return HLIB_OK; }
uint32 BasaltAppThread::onMemoryInitialized() { return HLIB_OK; }
uint32 BasaltAppThread::onIPAddressChanged(const std::string&) { return HLIB_OK; }
uint32 BasaltAppThread::onPDBSynchronized() { return HLIB_OK; }
uint32 BasaltAppThread::onUserLevelChanged() { return HLIB_OK; }
uint32 BasaltAppThread::onReceiveLocalEvent(unsigned int) { return HLIB_OK; }

uint32 BasaltAppThread::rawCallbackChangePDBConfig() {
    (void)sendEvent(EVENT_PDB_CONFIG);
    return HLIB_OK;
}

uint32 BasaltAppThread::rawCallbackSetPDBParameter() {
    (void)sendEvent(EVENT_PDB_PARAM);
    return HLIB_OK;
}

uint32 BasaltAppThread::rawCallbackChangeAudioComponentConfig() {
    (void)sendEvent(EVENT_COMPONENT_CONFIG);
    return HLIB_OK;
}

}  // namespace BASALT
