/*
 * Drives the audio player over TCP and keeps it in step with the loaded configuration. Two state
 * values held as system parameters, KESTRELpState for the player and KESTRELmState for the
 * manager, steer it: a tick or an event sets a state, and onChangeSystemInfo carries out the work
 * that belongs to it. The path is connect, wait for the manager to run, configure, then send coefs
 * and start. Parameter changes are passed to the components, and mute is recomputed from the
 * player state and three mute values. Messages add debug commands and, in run mode 2, diagnostics.
 */
#include "common_KRVDspThread.h"

#include "VComSocketAddress.h"
#include "common_BasaltAudioDeviceControlDriver.h"
#include "common_KRVArrayElementText.h"
#include "common_KRVConfigFunc.h"
#include "dbgc_stdapi.h"
#include "diagfrwk_DiagAccessor.h"
#include "hlib_cfg.h"
#include "kestrel_AudioComponent.h"
#include "kestrel_AudioComponentCollection.h"
#include "kestrel_AudioConfig.h"
#include "kestrel_PlayerStatusDB.h"
#include "kpcp_PacketDecoder.h"
#include "pdb_ParameterDBCollection.h"

#include <algorithm>
#include <cstring>

namespace BASALT {

namespace {

constexpr char kSourceFile[] = "main/app/common/common_KRVDspThread";
constexpr uint32 kFailed = 0x80000000u;
constexpr unsigned char kSetSource = 255;
// Indexes into gPDBCollection; onFoundChangedParameter compares two of them and kDbComponentFT
// with instanceId() as well.
constexpr uint32 kDbStatus = 1, kDbServerSetup = 3, kDbComponentFT = 11;
// Word numbers of the player status record, in the order the meter thread stores it; both sides
// must change together.
constexpr uint32 kWordStatusFlags = 3, kWordFsHz = 4;
// kLoopbackReplyId has to equal the id under which the meter thread sends LoopbackTestReply.
constexpr uint32 kDiagRequest = 0x10000000u, kLoopbackReplyId = 0x10000002u;
constexpr uint32 kRunModeNormal = 0, kRunModeDiag = 2;

#define DSP_LOG(...)                                        \
    do {                                                    \
        (void)hlib_cfg_devicelog_head(kSourceFile, __LINE__); \
        (void)hlib_cfg_devicelog_msg(__VA_ARGS__);          \
    } while (0)

const char* playerStateName(uint32 s) {
    switch (s) {
        case 1: return "KESTRELPSTAT_WAITINGCONNECTION";
        case 2: return "KESTRELPSTAT_WAITINGCONFIGURE";
        case 3: return "KESTRELPSTAT_CONFIGURING";
        case 4: return "KESTRELPSTAT_CONFIGURED";
        default: return "";
    }
}

const char* managerStateName(uint32 s) {
    switch (s) {
        case 1: return "KESTRELMSTAT_WAITINGCONFIGURE";
        case 2: return "KESTRELMSTAT_CONFIGURING_CREATING";
        case 3: return "KESTRELMSTAT_CONFIGURING_PARAM_SYNCING";
        case 4: return "KESTRELMSTAT_CONFIGURING_REGISTERING";
        case 5: return "KESTRELMSTAT_RUNNING";
        case 6: return "KESTRELMSTAT_WAITINGRELEASE";
        default: return "";
    }
}

// end is excluded: 0 and 4 give "0,1,2,3", and first equal to end gives an empty text.
std::string coreList(uint32 first, uint32 end) {
    std::string text;
    for (uint32 c = first; c < end; ++c) {
        if (!text.empty()) text += ',';
        text += std::to_string(c);
    }
    return text;
}

uint32 number(const TMS::AbstractMessage& m, const char* key) { return m.data(key).toUInt32(); }

// A null run leaves the Run entry out, the form the meter thread takes in run mode 0; "Clear" and
// "Start" are for run mode 2.
void sendToMeterThread(const char* run) {
    TMS::AbstractMessage m(TMS::MESSAGE_USER, 0);
    (void)m.addData("CommandName", "LoopbackTest");
    if (run != nullptr) (void)m.addData("Run", run);
    (void)m.sendWithWaiting("DSPMeter");
}

// Resolves the address and returns the current value in one go. The id stays with the caller,
// because onFoundChangedParameter needs it to recognise later changes.
bool readBool(PDB::AddressId& id, uint32 db, const char* address) {
    PDB::IParameterDB& pdb = PDB::gPDBCollection[db];
    id = pdb.getAddressId(PDB::UniqId(0), address);
    unsigned int result = 0;
    return pdb.getBool(id, 0, 0, nullptr, 0, &result);
}

}  // namespace

KRVDspThread::KRVDspThread(uint32 queueCapacity, KRVDspThreadConfig config)
    : BasaltAppThread(queueCapacity), m_config(std::move(config)) {}

KRVDspThread::~KRVDspThread() = default;

// One step for each 64 channels above 64: 64 gives 0, 128 gives 1, 256 gives 3, and 100 rounds
// down to 0. Capacities outside 64 to 256 also give 0.
uint32 KRVDspThread::calcIOModeFromCapacity(int32 channels) {
    if (channels < 64 || channels > 256) return 0;
    return static_cast<uint32>(channels - 64) >> 6;
}

// Extra cores go to calculation when subThread is set; without extra cores, the last processing
// core is given up for it. Four cores and no extras give "0,1,2" and "3", four and two give
// "0,1,2,3" and "4,5".
void KRVDspThread::coreMapTexts(uint32 processingCores, uint32 extraCores, bool subThread, std::string& audio,
                                std::string& calculation) {
    if (subThread && extraCores == 0) {
        audio = coreList(0, processingCores - 1);
        calculation = coreList(processingCores - 1, processingCores);
    } else if (subThread) {
        audio = coreList(0, processingCores);
        calculation = coreList(processingCores, processingCores + extraCores);
    } else {
        audio = coreList(0, processingCores);
        calculation.clear();
    }
}

// Mute is the default: sound needs a configured player and none of the three mute values set.
bool KRVDspThread::playerMuted(uint32 playerState, bool systemMuteReq, bool configMuteReq, bool deviceMute) {
    return !(playerState == PSTAT_CONFIGURED && !systemMuteReq && !configMuteReq && !deviceMute);
}

// Splits a range into blocks of at most kCoefBlock bytes, marking the last one through the first
// argument of setCoef. array is the start of the whole coef array, so offset is added both to the
// pointer and to the position sent. A count of 0 sends nothing; a failed block ends the transfer
// with the earlier ones already sent.
uint32 KRVDspThread::sendCoefBlocks(KPCP::CommandSender& sender, uint32 uniqId, uint32 arrayId, uint32 offset,
                                    const unsigned char* array, uint32 count) {
    // Counts in 64 bits so that adding kCoefBlock near the uint32 limit cannot wrap and restart
    // the loop.
    for (uint64 i = 0; i < count; i += kCoefBlock) {
        const uint64 rest = count - i;
        const uint32 block = static_cast<uint32>(std::min<uint64>(rest, kCoefBlock));
        if (HLIB_FAILED(sender.setCoef(rest <= kCoefBlock, uniqId, arrayId, static_cast<uint32>(offset + i),
                                       array + offset + i, block))) {
            return kFailed;
        }
    }
    return 0;
}

// The sender is tied to the socket here, before a connection exists; connecting is left to
// onTimer.
uint32 KRVDspThread::onInitialize(const TMS::DataMap& args) {
    (void)m_notifications.createNotificationMap();
    m_socket.reset(new (std::nothrow) VCOM::VComTcpClientSocket());
    if (!m_socket) return kFailed;
    (void)m_socket->start(0, *this);
    m_reader.reset();
    (void)m_sender.initialize(*m_socket);
    return BasaltAppThread::onInitialize(args);
}

// Closing undoes what the running state set up: both timers stop and the thread leaves the
// component collection that joinAsDspThread entered.
uint32 KRVDspThread::onChangeStatus(TMS::ThreadStatus threadStatus, const TMS::DataMap&) {
    if (threadStatus == TMS::RUN) {
        (void)timers().addTimer(kTimerTick, m_config.tickMs, false, *this);
        (void)timers().getTimer(kTimerTick).start();
    } else if (threadStatus == TMS::CLOSING) {
        (void)timers().getTimer(kTimerTick).stop();
        (void)timers().getTimer(kTimerComponents).stop();
        (void)timers().deleteTimer(kTimerComponents, false);
        (void)KESTREL::AudioComponentCollection::singleton().endByThread();
    }
    return 0;
}

// Read from the system parameters at each call rather than kept in a member, since the state is
// shared and the work hangs on its change.
uint32 KRVDspThread::playerState() const {
    HVariant v;
    (void)getSysParam(v, "KESTRELpState", 0);
    return v.toUInt32();
}

uint32 KRVDspThread::managerState() const {
    HVariant v;
    (void)getSysParam(v, "KESTRELmState", 0);
    return v.toUInt32();
}

// Only stores and flushes the value. The work for the new state is done by onPlayerStateChanged,
// once onChangeSystemInfo sees the change; op merely names the caller in the log.
void KRVDspThread::setPlayerState(const char* op, uint32 state) {
    DSP_LOG("[i] KRVDspThread::%s - setSysParam KESTRELpState, %s(%d).\n", op, playerStateName(state),
            static_cast<int>(state));
    (void)setSysParam("KESTRELpState", 0, HVariant(state));
    (void)flushSysParam();
}

void KRVDspThread::setManagerState(const char* op, uint32 state, bool logged) {
    if (logged) {
        DSP_LOG("[i] KRVDspThread::%s - setSysParam KESTRELmState, %s(%d).\n", op, managerStateName(state),
                static_cast<int>(state));
    }
    (void)setSysParam("KESTRELmState", 0, HVariant(state));
    (void)flushSysParam();
}

uint32 KRVDspThread::onTimer(uint32 timerId, uint32 count) {
    const uint32 r = BasaltAppThread::onTimer(timerId, count);
    if (timerId == kTimerComponents) {
        const uint32 now = get1msCount();
        for (KESTREL::AudioComponent* c : KESTREL::AudioComponentCollection::singleton().componentList()) {
            (void)c->timerRun(now);
        }
        return r;
    }
    if (timerId != kTimerTick) return r;
    // The first tick only publishes PSTAT_WAITINGCONNECTION; connecting starts with a later tick.
    if (!m_firstTick) {
        m_firstTick = true;
        setPlayerState("onTimer", PSTAT_WAITINGCONNECTION);
        return r;
    }
    switch (playerState()) {
        case PSTAT_WAITINGCONNECTION: {
            // The outcome of a connect is picked up here: an attempt made in one tick shows as
            // connected in a later one, and until then another attempt is made per tick.
            if (connected()) {
                setPlayerState("onTimer", PSTAT_WAITINGCONFIGURE);
                break;
            }
            if (!m_socket) break;
            VCOM::VComSocketAddress local;
            VCOM::VComSocketAddress remote;
            uint32 result = local.set(NETC_AF_INET, m_config.localAddress.c_str());
            if (HLIB_SUCCEEDED(result)) result = remote.set(NETC_AF_INET, m_config.remoteAddress.c_str());
            if (HLIB_SUCCEEDED(result)) {
                m_reader.reset();
                result = m_socket->connect(local, remote, m_config.tcpPort);
            }
            if (HLIB_FAILED(result)) DSP_LOG("[E] KRVDspThread::onTimer - Connection to KESTREL player was failed.\n");
            break;
        }
        case PSTAT_WAITINGCONFIGURE:
            // Covers the manager having reached running before the player connected, when no
            // further manager change would come.
            if (managerState() == MSTAT_RUNNING) setPlayerState("onTimer", PSTAT_CONFIGURING);
            break;
        case PSTAT_CONFIGURED:
            (void)copyPlayerStatus();
            break;
        default:
            break;
    }
    return r;
}

// Publishes what the meter thread stored in the status record. The lock status is derived from the
// rate: 48000 gives 1, 0 gives 0. Bit 0 of the flags becomes the system mute value.
uint32 KRVDspThread::copyPlayerStatus() {
    const KESTREL::PlayerStatusDB& status = KESTREL::PlayerStatusDB::singleton();
    const uint32 fsHz = status.word(kWordFsHz);
    const uint32 flags = status.word(kWordStatusFlags);
    PDB::IParameterDB& db = PDB::gPDBCollection[kDbStatus];
    if (!db.isValid()) return kFailed;
    (void)db.setUInt32(m_lockFsId, 0, 0, fsHz, kSetSource);
    (void)db.setUInt32(m_lockStatusId, 0, 0, fsHz != 0 ? 1u : 0u, kSetSource);
    (void)db.setBool(m_systemMuteId, 0, 0, (flags & 1u) != 0, kSetSource);
    return 0;
}

uint32 KRVDspThread::onChangeSystemInfo() {
    uint32 result = BasaltAppThread::onChangeSystemInfo();
    if (isSysParamChanged("KESTRELmState", 0, true) && HLIB_FAILED(onManagerStateChanged())) result = kFailed;
    if (isSysParamChanged("KESTRELpState", 0, true)) (void)onPlayerStateChanged();
    return result;
}

uint32 KRVDspThread::joinAsDspThread() {
    return KESTREL::AudioComponentCollection::singleton().beginByDSPThread(
        const_cast<KESTREL::IAudioComponentCallback*>(componentCallback()), this);
}

// Registration joins the collection first, then pushes the current parameters into the components,
// and only then announces MSTAT_RUNNING; a failed join sets MSTAT_WAITINGRELEASE instead.
uint32 KRVDspThread::onManagerStateChanged() {
    const uint32 m = managerState();
    const uint32 p = playerState();
    switch (m) {
        case MSTAT_CONFIGURING_REGISTERING:
            DSP_LOG("[i] KRVDspThread::onChangeSystemInfo - Started to register all components.\n");
            if (HLIB_FAILED(joinAsDspThread())) {
                (void)hlib_cfg_dbgbrk(kSourceFile, __LINE__);
                setManagerState("onChangeSystemInfo", MSTAT_WAITINGRELEASE, false);
                return kFailed;
            }
            (void)reflectComponentParameterAll();
            setManagerState("onChangeSystemInfo", MSTAT_RUNNING, true);
            return 0;
        case MSTAT_RUNNING:
            DSP_LOG("[i] KRVDspThread::onChangeSystemInfo - All components became operatable.\n");
            (void)timers().addTimer(kTimerComponents, kComponentTickMs, false, *this);
            (void)timers().getTimer(kTimerComponents).start();
            // Without a connection the player state is left alone. When the player connects later,
            // PSTAT_WAITINGCONFIGURE finds the manager running and moves on from there.
            if (p != PSTAT_BOOT && p != PSTAT_WAITINGCONNECTION) setPlayerState("onChangeSystemInfo", PSTAT_CONFIGURING);
            return 0;
        case MSTAT_WAITINGCONFIGURE:
        case MSTAT_CONFIGURING_CREATING:
        case MSTAT_CONFIGURING_PARAM_SYNCING:
        case MSTAT_WAITINGRELEASE:
            // A running component timer is the sign that MSTAT_RUNNING was handled; if it is not
            // running there is nothing to take back.
            if (!timers().getTimer(kTimerComponents).isRunning()) return 0;
            DSP_LOG("[i] KRVDspThread::onChangeSystemInfo - Aborting to configure!(KESTRELmState %u)\n", m);
            // Only a player in or past configuration goes back; one still connecting keeps its
            // state, so its connection attempts go on.
            if (p == PSTAT_CONFIGURING || p == PSTAT_CONFIGURED) {
                setPlayerState("onChangeSystemInfo", PSTAT_WAITINGCONFIGURE);
            }
            (void)timers().getTimer(kTimerComponents).stop();
            (void)timers().deleteTimer(kTimerComponents, false);
            (void)KESTREL::AudioComponentCollection::singleton().endByThread();
            return 0;
        default:
            return 0;
    }
}

// Ends in the mute update whatever the state, so leaving PSTAT_CONFIGURED mutes the player and
// reaching it unmutes after startPlayer, if no mute value is set.
uint32 KRVDspThread::onPlayerStateChanged() {
    switch (playerState()) {
        case PSTAT_BOOT:
            DSP_LOG("[i] KRVDspThread::onChangeSystemInfo - Booting KESTREL players.\n");
            (void)m_process.restart();
            break;
        case PSTAT_WAITINGCONNECTION:
            DSP_LOG("[i] KRVDspThread::onChangeSystemInfo - KESTREL players booted.\n");
            break;
        // Stops the player first, in case it was already running when the connection came up.
        case PSTAT_WAITINGCONFIGURE:
            DSP_LOG("[i] KRVDspThread::onChangeSystemInfo - KESTREL players connected.\n");
            (void)m_sender.stopMeter();
            (void)m_sender.stopProcessing();
            if (managerState() == MSTAT_RUNNING) setPlayerState("onChangeSystemInfo", PSTAT_CONFIGURING);
            break;
        case PSTAT_CONFIGURING:
            (void)configurePlayer();
            break;
        case PSTAT_CONFIGURED:
            (void)startPlayer();
            break;
        default:
            break;
    }
    return updatePlayerAudioMute();
}

// Sends the whole configuration between beginConfig and endConfig. Components are added before the
// play lists and connections, which refer to them by uniqID. Setting PSTAT_CONFIGURED last
// matters: sendCoef drops coefs in other states, and startPlayer does the rest on that change.
uint32 KRVDspThread::configurePlayer() {
    KESTREL::AudioConfig config;
    (void)KESTREL::AudioConfigDB::singleton().getAudioConfig(config);
    const KESTREL::AudioConfigDspSystem& dsp = config.dspSystem;
    DSP_LOG("[i] KRVDspThread::onChangeSystemInfo - Started to configure KESTREL players.\n");
    // A configuration with a negative result is not sent at all: the manager goes to
    // MSTAT_WAITINGRELEASE and the player back to waiting for a configuration.
    if (dsp.resultCode < 0) {
        DSP_LOG("[i] KRVDspThread::onChangeSystemInfo - KESTRELPSTAT_CONFIGURING : audioConfig.dspSystem.resultCode=0x%X.\n",
                static_cast<unsigned>(dsp.resultCode));
        setManagerState("onChangeSystemInfo", MSTAT_WAITINGRELEASE, true);
        setPlayerState("onChangeSystemInfo", PSTAT_WAITINGCONFIGURE);
        return 0;
    }
    (void)m_sender.stopMeter();
    (void)m_sender.stopProcessing();
    (void)m_sender.beginConfig();
    uint32 samples = dsp.numSamplePerFrame;
    // Lifts the frame to the next multiple of 8: 33 gives 41 & ~7 = 40. Adding 8 rather than 7
    // works only because exact multiples never get here.
    if (samples % 8 != 0) {
        (void)hlib_cfg_dbgbrk(kSourceFile, __LINE__);
        samples = (samples + 8) & ~7u;
    }
    (void)m_sender.clearConfig(samples);
    (void)m_sender.setupBuffer(dsp.renderSamples);
    // Zero cores must not reach coreMapTexts, where the core count minus 1 could wrap; cores 0 to
    // 3 then do audio and none calculation.
    if (dsp.numProcessingCore == 0) {
        DSP_LOG("[i] KRVDspThread::onChangeSystemInfo - numProcessingCore parameter not found.\n");
        (void)m_sender.setCoreMap("0,1,2,3", "");
    } else {
        std::string audio;
        std::string calculation;
        coreMapTexts(dsp.numProcessingCore, dsp.numEProcessingCore, dsp.subThread != 0, audio, calculation);
        (void)m_sender.setCoreMap(audio.c_str(), calculation.c_str());
    }
    for (KESTREL::AudioComponent* c : KESTREL::AudioComponentCollection::singleton().componentList()) {
        (void)c->sendAddComponentCommand();
    }
    for (const KESTREL::AudioConfigDspAssignment& a : config.dspAssignments) {
        (void)m_sender.addToPlayList(a.coreNo, a.uniqID, a.preUniqID);
    }
    for (const KESTREL::AudioConnection& c : config.connections) {
        (void)m_sender.connect(c.fromUniqID, c.fromPortNo, c.toUniqID, c.toPortNo);
    }
    (void)m_sender.endConfig();
    setPlayerState("onChangeSystemInfo", PSTAT_CONFIGURED);
    return 0;
}

// Has the components send their coefs before startProcessing, so that processing does not begin
// without them. A device that refuses the rate causes a debug break only; the player is still
// switched and started.
uint32 KRVDspThread::startPlayer() {
    KESTREL::AudioConfig config;
    (void)KESTREL::AudioConfigDB::singleton().getAudioConfig(config);
    for (KESTREL::AudioComponent* c : KESTREL::AudioComponentCollection::singleton().componentList()) {
        (void)c->sendAllCoefs();
    }
    const uint32 fsHz = config.dspSystem.fsHz;
    if (HLIB_FAILED(BasaltAudioDeviceControlDriver::getInstance().setSamplingFrequency(fsHz))) {
        (void)hlib_cfg_dbgbrk(kSourceFile, __LINE__);
    }
    (void)m_sender.changeFs(fsHz);
    (void)m_sender.changeIOMode(calcIOModeFromCapacity(m_config.channelCapacity));
    (void)m_sender.startProcessing();
    (void)m_sender.startMeter(30);
    return 0;
}

uint32 KRVDspThread::updatePlayerAudioMute() {
    if (playerMuted(playerState(), m_systemMuteReq, m_configMuteReq, m_deviceMute)) {
        (void)m_sender.muteOn();
    } else {
        (void)m_sender.muteOff();
    }
    return 0;
}

// Returns 0 without sending when the player is not configured; startPlayer calls sendAllCoefs on
// entering that state. data must point to the start of the array, since sendCoefBlocks adds offset
// to it.
unsigned KRVDspThread::sendCoef(unsigned uniqID, unsigned arrayID, unsigned offset, void const* data, unsigned size) {
    if (!connected() || playerState() != PSTAT_CONFIGURED || data == nullptr) return 0;
    return sendCoefBlocks(m_sender, uniqID, arrayID, offset, static_cast<const unsigned char*>(data), size);
}

// Components that do not process audio, LUX or ControlConductor for example, are answered with 0
// and not sent to the player.
unsigned KRVDspThread::sendAddComponentCommand(char const* name, unsigned majorVersion, unsigned uniqID,
                                               unsigned numX, unsigned numY) {
    if (name == nullptr || !KRVConfigFunc::isAudioProcessingComponent(name) || !connected()) return 0;
    return m_sender.addComponent(name, majorVersion, uniqID, numX, numY);
}

// Waits for PDBSTAT_READY before it subscribes and resolves address ids. The three mute values get
// their first reading here and later changes through onFoundChangedParameter; the other three ids
// are the ones copyPlayerStatus writes to.
uint32 KRVDspThread::onChangePDBStatus(PDBSTAT status) {
    if (status != PDBSTAT_READY) return 0;
    const PDB::SubscribeAttr attr(PDB::SubscribeAttr::kWithRecall);
    (void)registerSubscribeId(0, attr);
    m_systemMuteReq = readBool(m_systemMuteReqId, kDbStatus, "Mute/SystemMuteReq");
    m_configMuteReq = readBool(m_configMuteReqId, kDbStatus, "Mute/ConfigMuteReq");
    m_deviceMute = readBool(m_deviceMuteId, kDbServerSetup, "DeviceMute");
    PDB::IParameterDB& status1 = PDB::gPDBCollection[kDbStatus];
    m_lockFsId = status1.getAddressId(PDB::UniqId(0), "WordClock/LockFs");
    m_lockStatusId = status1.getAddressId(PDB::UniqId(0), "WordClock/LockStatus");
    m_systemMuteId = status1.getAddressId(PDB::UniqId(0), "Mute/SystemMute");
    return 0;
}

// Sends once per component after the base class has run, so several changed parameters of one
// component can share a pass.
uint32 KRVDspThread::onChangePDBParam() {
    const uint32 r = BasaltAppThread::onChangePDBParam();
    for (KESTREL::AudioComponent* c : KESTREL::AudioComponentCollection::singleton().componentList()) {
        (void)c->sendChangedCoefs();
    }
    return r;
}

// Sorts a change by database. The isCached test keeps an id that has not been resolved yet from
// matching an address by chance. A mute change takes effect at once, while a component's change is
// only handed to the component; changed coefs are sent from onChangePDBParam.
uint32 KRVDspThread::onFoundChangedParameter(PDB::IParameterDB& db, unsigned int component, unsigned int address,
                                             unsigned int x, unsigned int y, unsigned int) {
    unsigned int result = 0;
    switch (db.instanceId()) {
        case kDbServerSetup:
            if (m_deviceMuteId.isCached() && address == m_deviceMuteId.addressIndex()) {
                m_deviceMute = db.getBool(m_deviceMuteId, 0, 0, nullptr, 0, &result);
                (void)updatePlayerAudioMute();
            }
            break;
        case kDbStatus:
            if (m_systemMuteReqId.isCached() && address == m_systemMuteReqId.addressIndex()) {
                m_systemMuteReq = db.getBool(m_systemMuteReqId, 0, 0, nullptr, 0, &result);
                (void)updatePlayerAudioMute();
            } else if (m_configMuteReqId.isCached() && address == m_configMuteReqId.addressIndex()) {
                m_configMuteReq = db.getBool(m_configMuteReqId, 0, 0, nullptr, 0, &result);
                (void)updatePlayerAudioMute();
            }
            break;
        // The database's component index is turned into a uniqID first, since the collection is
        // looked up by that.
        case kDbComponentFT: {
            KESTREL::AudioComponent* c =
                KESTREL::AudioComponentCollection::singleton().component(db.uniqId(component).value());
            if (c != nullptr) (void)c->onParamChangeForDSPThread(address, x, y);
            break;
        }
        default:
            break;
    }
    return 0;
}

// Treats each parameter element of the components found in the collection as changed, so that they
// take over the present values. A parameter of 4 by 2 elements makes 8 calls. An invalid database
// counts as nothing to do and gives 0.
uint32 KRVDspThread::reflectComponentParameterAll() {
    PDB::IParameterDB& db = PDB::gPDBCollection[kDbComponentFT];
    if (!db.isValid()) return 0;
    KESTREL::AudioComponentCollection& collection = KESTREL::AudioComponentCollection::singleton();
    const uint32 components = db.componentIndexNum();
    for (uint32 ci = 0; ci < components; ++ci) {
        KESTREL::AudioComponent* c = collection.component(db.uniqId(ci).value());
        if (c == nullptr) continue;
        const uint32 addresses = db.addressNum(ci);
        for (uint32 a = 0; a < addresses; ++a) {
            const PDB::ParameterInfo& info = db.paramInfo(ci, a);
            for (uint32 x = 0; x < info.xSize(); ++x) {
                for (uint32 y = 0; y < info.ySize(); ++y) (void)c->onParamChangeForDSPThread(a, x, y);
            }
        }
    }
    return 0;
}

// Reflects the parameters before the message, so a component handles CalcCoef:ForwardSynchronized
// with the synchronised values in place.
uint32 KRVDspThread::onPDBSynchronized() {
    DSP_LOG("[i] KRVDspThread::onPDBSynchronized\n");
    (void)reflectComponentParameterAll();
    for (KESTREL::AudioComponent* c : KESTREL::AudioComponentCollection::singleton().componentList()) {
        (void)c->receiveMessageForDSPThread("CalcCoef:ForwardSynchronized", 0, 0, HVariant());
    }
    return 0;
}

uint32 KRVDspThread::onReceiveLocalEvent(unsigned int event) {
    if (HLIB_FAILED(BasaltAppThread::onReceiveLocalEvent(event))) return kFailed;
    if (event == kEventSocket && m_socket) (void)m_socket->runCallback(*this);
    return 0;
}

uint32 KRVDspThread::wakeup(unsigned short, VCOM::IVCom& socket) {
    if (!m_socket || &socket != m_socket.get()) return kFailed;
    return HLIB_FAILED(sendEvent(kEventSocket)) ? kFailed : 0;
}

// TCP delivers a stream, so one read may bring part of a frame or several; the reader hands whole
// frames to the lambda.
uint32 KRVDspThread::onReceived(unsigned int userId, signed char session) {
    if (userId != 0) return 0;
    VCOM::IVCom* connection = m_socket ? m_socket->getSession(session) : nullptr;
    if (connection == nullptr) return kFailed;
    return m_reader.read(*connection, [this](const unsigned char* frame, uint32 payload) {
        (void)processReceivedNotification(frame, payload);
    });
}

// The frame begins with its length in four bytes, lowest first: 10 01 00 00 in hex is 272. size
// counts the payload behind them, so the buffer must hold size + 4 bytes. A length beyond size is
// refused before the decoder sees it.
uint32 KRVDspThread::processReceivedNotification(const unsigned char* buffer, uint32 size) {
    if (buffer == nullptr) return kFailed;
    const uint32 length = static_cast<uint32>(buffer[0]) | static_cast<uint32>(buffer[1]) << 8 |
                          static_cast<uint32>(buffer[2]) << 16 | static_cast<uint32>(buffer[3]) << 24;
    if (length > size) return kFailed;
    const KPCP::PacketDecoder decoder(buffer + 4, length);
    for (const KPCP::OscMessage& m : decoder.messages()) {
        KPCP::INotification* kind = m_notifications.getNotification(m.address.c_str());
        if (kind != nullptr) (void)kind->process(this, &m.arguments);
    }
    return 0;
}

uint32 KRVDspThread::processTCPConnectedNotification(const char* text) {
    DSP_LOG("[i] KRVDspThread::processTCPConnectedNotification - \"%s\"\n", text != nullptr ? text : "");
    return 0;
}

uint32 KRVDspThread::processErrorNotification(const char* first, const char* second) {
    DSP_LOG("[i] KRVDspThread::processErrorNotification - \"%s\" \"%s\"\n", first != nullptr ? first : "",
            second != nullptr ? second : "");
    return 0;
}

// The sender was initialised with the socket, so it is finalised before the socket is released.
// The player process is stopped last, after the connection is closed.
uint32 KRVDspThread::onFinalize() {
    const uint32 r = BasaltAppThread::onFinalize();
    (void)m_sender.finalize();
    if (m_socket) {
        (void)m_socket->disconnect();
        (void)m_socket->stop();
        m_socket.reset();
    }
    (void)m_notifications.freeNotificationMap();
    (void)m_process.stop();
    return r;
}

// Normal mode looks only at messages with id 0; the diagnostic mode needs the other ids too, for
// requests and loopback replies.
uint32 KRVDspThread::onReceiveMessage(const TMS::AbstractMessage& message) {
    const uint32 base = BasaltAppThread::onReceiveMessage(message);
    const uint32 runMode = cachedRunMode();
    if (runMode == kRunModeNormal) return message.messageId() == 0 ? handleNormalMessage(message, base) : base;
    if (runMode == kRunModeDiag) return handleDiagMessage(message, base);
    return base;
}

// Maps debug commands onto player commands. Their results are dropped and the base class's result
// is returned; only a successful printCoef answers 0 itself.
uint32 KRVDspThread::handleNormalMessage(const TMS::AbstractMessage& m, uint32 base) {
    const HVariant& command = m.data("CommandName");
    KPCP::CommandSender& s = m_sender;
    if (command == "SourceSelect") {
    } else if (command == "[Debug]setupProcessing") {
        // DriverName only has to be present; its value is not used.
        if (m.data("DriverName").isValid()) {
            (void)s.setupBuffer(number(m, "RenderSamples"));
            (void)s.changeFs(number(m, "FsHz"));
        }
    } else if (command == "[Debug]setupBuffer") {
        (void)s.setupBuffer(number(m, "RenderSamples"));
    } else if (command == "[Debug]setCoreMap") {
        (void)s.setCoreMap(m.data("AudioProcessCore").toStdString().c_str(),
                           m.data("CalcProcessCore").toStdString().c_str());
    } else if (command == "[Debug]changeFs") {
        (void)s.changeFs(number(m, "FsHz"));
    } else if (command == "[Debug]addComponent") {
        (void)joinAsDspThread();
        KESTREL::AudioComponent* c = KESTREL::AudioComponentCollection::singleton().component(number(m, "UniqID"));
        if (c != nullptr) {
            (void)c->sendAddComponentCommand();
            (void)c->sendAllCoefs();
        }
    } else if (command == "[Debug]addToPlayList") {
        (void)s.addToPlayList(number(m, "PlayListNo"), number(m, "UniqID"), number(m, "PreUniqID"));
    } else if (command == "[Debug]connect") {
        (void)s.connect(number(m, "FromUniqID"), number(m, "FromOutputPortNo"), number(m, "ToUniqID"),
                        number(m, "ToInputPortNo"));
    } else if (command == "[Debug]startProcessing") {
        (void)s.startProcessing();
    } else if (command == "[Debug]stopProcessing") {
        (void)s.stopProcessing();
    } else if (command == "[Debug]resetCpuInfo") {
        (void)s.resetCpuInfo();
    } else if (command == "[Debug]shutdown") {
        (void)s.shutdown();
    } else if (command == "[Debug]beginconfig") {
        (void)s.beginConfig();
    } else if (command == "[Debug]clearconfig") {
        (void)s.clearConfig(number(m, "NumSamplePerFrame"));
    } else if (command == "[Debug]endconfig") {
        (void)s.endConfig();
    } else if (command == "[Debug]muteon") {
        (void)s.muteOn();
    } else if (command == "[Debug]muteoff") {
        (void)s.muteOff();
    } else if (command == "[Debug]startmeter") {
        (void)s.startMeter(number(m, "Interval"));
    } else if (command == "[Debug]stopmeter") {
        (void)s.stopMeter();
    } else if (command == "[Debug]loopbackTest") {
        // The meter thread is told first, so that it can already await the result when the player
        // starts the test.
        sendToMeterThread(nullptr);
        (void)s.loopbackTest(m.data("CheckDevice").toStdString().c_str());
    } else if (command == "[Debug]printCoef") {
        return printCoef(m) == 0 ? 0 : base;
    }
    return base;
}

uint32 KRVDspThread::printCoef(const TMS::AbstractMessage& m) {
    const char* const keys[] = {"UniqID", "CoefID", "Pos1", "Pos2", "Pos3"};
    uint32 v[5];
    for (uint32 i = 0; i < 5; ++i) v[i] = number(m, keys[i]);
    KESTREL::AudioComponent* c = KESTREL::AudioComponentCollection::singleton().component(v[0]);
    // CoefID indexes the array descriptions below, so one past their number is refused here.
    if (c == nullptr || v[1] >= c->coefArrayInfos.size()) return kFailed;
    std::string text;
    // Positions are checked against the array's description; one outside prints nothing.
    if (!arrayElementText(c->coefArrays,
                          c->coefArrayInfos[v[1]], c->numX, c->numY, v[1], v[2], v[3], v[4], kSourceFile, text)) {
        return kFailed;
    }
    (void)dbgPrintf("get coef value: UniqID:%d CoefID:%d pos1:%d pos2:%d pos3:%d value:[%s]\n", static_cast<int>(v[0]),
                    static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3]), static_cast<int>(v[4]),
                    text.c_str());
    return 0;
}

// Answers the request remembered in m_diagCommand and m_diagSequenceNo. Only one is kept, so a new
// request before the reply replaces the older.
void KRVDspThread::replyDiag(uint32 result) {
    // A request without a row (FS_..., ANALOG_ROUTING_...) has id -1: its reply goes nowhere.
    const int id = DiagFramework::DiagAccessor::getCommandId(m_diagCommand.toStdString().c_str());
    (void)DiagFramework::DiagAccessor::replyDiagResult(id, m_diagSequenceNo,
                                                       static_cast<DiagFramework::DiagResult>(result), nullptr);
    DSP_LOG("[i] [KRVDspThread] DIAG_REPLY commandId=%d seqNo=%d\n", static_cast<int>(id),
            static_cast<int>(m_diagSequenceNo));
}

// A loopback request takes a round trip: it clears the player and the meter thread, waits for
// LoopbackTestStart, starts the real test and answers on LoopbackTestReply. Routing and rate
// requests are answered at once.
uint32 KRVDspThread::handleDiagMessage(const TMS::AbstractMessage& m, uint32 base) {
    const HVariant& command = m.data("CommandName");
    if (m.messageId() == kDiagRequest) {
        m_diagSequenceNo = number(m, "SequenceNo");
        m_diagCommand = command;
        const std::string name = command.toStdString();
        DSP_LOG("[i] [KRVDspThread] DIAG_REQUEST commandId=%d seqNo=%d\n",
                DiagFramework::DiagAccessor::getCommandId(name.c_str()),
                static_cast<int>(m_diagSequenceNo));
        if (name == "DSP_FPGA_AUDIO" || name == "SLOT_AUDIO") {
            sendToMeterThread("Clear");
            (void)m_sender.loopbackTest("Clear");
        } else if (name.rfind("ANALOG_ROUTING_", 0) == 0) {
            (void)m_sender.loopbackTest(name.c_str());
            replyDiag(1);
        } else if (name.rfind("FS_", 0) == 0) {
            (void)m_sender.stopProcessing();
            (void)m_sender.beginConfig();
            DSP_LOG("[i] [KRVDspThread]:%d command=%s seqNo=%d\n", 716, name.c_str(),
                    static_cast<int>(m_diagSequenceNo));
            // Frame size and rate change together, 32 at 96000 and 16 at 48000, which keeps 3000
            // frames a second. Another FS_ name sets neither and is still answered with 1.
            if (name == "FS_96") {
                (void)m_sender.clearConfig(32);
                (void)m_sender.changeFs(96000);
            } else if (name == "FS_48") {
                (void)m_sender.clearConfig(16);
                (void)m_sender.changeFs(48000);
            }
            (void)m_sender.endConfig();
            replyDiag(1);
        }
        return base;
    }
    if (m.messageId() == kLoopbackReplyId && command == "LoopbackTestReply") {
        // The two sides count differently: a loopback result of 0 is replied as 1, any other as 0.
        replyDiag(number(m, "Reply") == 0 ? 1u : 0u);
    } else if (m.messageId() == 0 && command == "LoopbackTestStart") {
        // The start message carries no test name, so the remembered request supplies it; if that
        // is not a loopback request, the start is ignored.
        if (m_diagCommand == "DSP_FPGA_AUDIO" || m_diagCommand == "SLOT_AUDIO") {
            sendToMeterThread("Start");
            (void)m_sender.loopbackTest(m_diagCommand.toStdString().c_str());
        }
    }
    return base;
}

}  // namespace BASALT
