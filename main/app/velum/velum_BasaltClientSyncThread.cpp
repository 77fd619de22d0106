/*
 * Drives the client end of a link to a remote unit: it connects, brings parameter databases and a
 * scene folder into step through a fixed sequence of states, then keeps the link alive and copies
 * meter data. Commands arrive as thread messages in onReceiveMessage and the peer's text events in
 * execute; both move m_state through changeConnectStatus, whose enterState starts the work of the
 * new state. Wake-up callbacks only post a local event, which onReceiveLocalEvent turns into work.
 * A 50 ms timer pumps the unit and watches for silence. startClient has to build m_unit before
 * connect can be used.
 */
#include "velum_BasaltClientSyncThread.h"

#include "common_BasaltEventExecutor.h"
#include "common_BasaltEventMaker.h"
#include "common_BasaltPDBConfig.h"
#include "common_JuniperStartupOption.h"
#include "fsw.h"
#include "hlib_WMSG.h"
#include "hlib_cfg.h"
#include "info_BasaltProductInfo.h"
#include "kestrel_AudioComponent.h"
#include "kestrel_AudioComponentCollection.h"
#include "oak_OakTargetDevice.h"
#include "parray_ArrayAccessorForServer.h"
#include "pdb_ParameterDBCollection.h"

#include <cstring>
#include <new>

namespace BASALT {

namespace {

// The top bit marks a failure. Results can therefore be OR-ed together and tested once against
// 0x80000000, while small values such as 1 or 2 are not failures.
constexpr uint32 kFail = 0x80000000u;
// Rows from this one on share one folder and one VDir, and their path gets the component id
// appended.
constexpr unsigned kFirstSceneRow = 6;
// The first three are positions in the database collection. kComponentRow is the one class 2
// database whose direction follows the request, and the one that gets the component filter.
constexpr uint32 kInstanceProfile = 0, kInstanceStatus = 1, kInstanceVDLocalSetup = 5, kComponentRow = 10;

// The id is what the unit's directory calls take, and the folder serves both as path element and
// as the name given to the unit. The root is only compared with "Storage", to decide what
// asynchronous() leaves running.
struct DirRow {
    uint32 id;
    const char* port;
    const char* root;
    const char* folder;
    const char* extension;
    uint32 maxFiles;
};

// The position in the table equals the id, and the ten scene rows must stay together at positions
// 6 to 15: the code computes 6 + k from a component id, so 43000 gives k = 3 and row 9, port
// "SS3". A row inserted before them would shift that sum onto the wrong port.
const DirRow kDirRows[BasaltClientSyncThread::kDirectoryRows] = {
    {0, "CFG", "Config", "Config", nullptr, 10},
    {1, "EDT", "Config", "Editor", nullptr, 100},
    {2, "P_S", "Library", "ParameterSet", "krvp", 1000},
    {3, "S_S", "Library", "Snapshot", "krvs", 10000},
    {4, "L_D", "Library", "LUX", "luxl", 50},
    {5, "F_S", "Storage", "FileStorage", nullptr, 100},
    {6, "SS0", "Library", "SnapshotNTV", "vlms", 10000},
    {7, "SS1", "Library", "SnapshotNTV", "vlms", 10000},
    {8, "SS2", "Library", "SnapshotNTV", "vlms", 10000},
    {9, "SS3", "Library", "SnapshotNTV", "vlms", 10000},
    {10, "SS4", "Library", "SnapshotNTV", "vlms", 10000},
    {11, "SS5", "Library", "SnapshotNTV", "vlms", 10000},
    {12, "SS6", "Library", "SnapshotNTV", "vlms", 10000},
    {13, "SS7", "Library", "SnapshotNTV", "vlms", 10000},
    {14, "SS8", "Library", "SnapshotNTV", "vlms", 10000},
    {15, "SS9", "Library", "SnapshotNTV", "vlms", 10000},
};

// Indexed by state, from 0 (offline) to 10 (synchronized), so a new state needs an entry here.
// changeConnectStatus rejects larger values before it indexes the table, and a null entry logs
// nothing.
const char* const kEntryLog[11] = {nullptr,
                                   nullptr,
                                   nullptr,
                                   "[i] Synchronizing Temporarily\n",
                                   "[i] Synchronized Temporarily\n",
                                   "[i] Preparing to Synchronize Memories\n",
                                   "[i] Synchronizing Directory\n",
                                   "[i] Synchronized Directory\n",
                                   "[i] Waiting Configuration\n",
                                   "[i] Synchronizing Memories\n",
                                   "[i] Synchronized\n"};

// Returns null both for an index past the end and for an entry that is not valid, so callers need
// a single check. The size is tested first because the collection is indexed right after.
PDB::IParameterDB* database(uint32 instance) {
    if (instance >= PDB::gPDBCollection.size()) return nullptr;
    PDB::IParameterDB& db = PDB::gPDBCollection[instance];
    return db.isValid() ? &db : nullptr;
}

// Reads element (x, 0) of a named parameter. False covers a missing database as well as a failed
// read, and with a missing database the output is left untouched.
bool readValue(HVariant& out, uint32 instance, const char* name, uint32 x) {
    PDB::IParameterDB* db = database(instance);
    if (db == nullptr) return false;
    const PDB::AddressId id = db->getAddressId(PDB::UniqId(0), name);
    return db->getVariant(out, id, x, 0, nullptr, 0) == 0;
}

// Builds the string from the stored length instead of searching for a terminator. A failed
// conversion or a null pointer gives an empty string, so callers cannot tell an absent value from
// an empty one.
std::string textOf(const HVariant& v) {
    bool ok = false;
    const char* s = v.toString(&ok);
    return ok && s != nullptr ? std::string(s, v.getStringLength()) : std::string();
}

std::string textField(const TMS::AbstractMessage& m, const char* key) { return textOf(m.data(key)); }
uint32 u32Field(const TMS::AbstractMessage& m, const char* key) { return m.data(key).toUInt32(); }

// The compared length decides how strict the test is. adminCode passes 10, which reaches the
// terminator of "OK", so "OK" matches and "OKAY" does not.
bool isOK(const HVariant& v, size_t compared) {
    return v.getType() == HVariant::STR && std::strncmp(v.toString(), "OK", compared) == 0;
}

// Receivers tell messages apart by "CommandName", as onReceiveMessage does here, so every message
// this code builds starts from this one and adds its own fields.
TMS::AbstractMessage userMessage(const char* command) {
    TMS::AbstractMessage m;
    (void)m.initialize(TMS::MESSAGE_USER, 0);
    (void)m.addData("CommandName", command);
    return m;
}

}  // namespace

// Row 7 with component id 3 gives "<data root>/SnapshotNTV/3", and so do the other scene rows. An
// index past the table gives an empty string.
std::string getRealDirPath(unsigned n) {
    if (n >= BasaltClientSyncThread::kDirectoryRows) return std::string();
    std::string path = BasaltProductInfo::getInstance().dataPath(DATA_ROOT) + "/" + kDirRows[n].folder;
    if (n >= 6) path += "/" + std::to_string(JUNIPER::JuniperStartupOption::getInstance().getComponentId());
    return path;
}

// Maps ids 40000 to 49999 onto 0 to 9 by their thousands: 43000 and 43999 both give 3. The range
// check is what keeps 6 + n inside the directory table. On failure n is not written, and an id of
// kFail turns negative as an int and is refused too.
uint32 getNTVNo(int componentId, unsigned int& n) {
    if (componentId < 40000 || componentId > 49999) return kFail;
    n = static_cast<unsigned>(componentId - 40000) / 1000;
    return 0;
}

bool isEqual(const OSSUPPORT::IPv4Address& a, const OSSUPPORT::IPv4Address& b) { return a.rawData() == b.rawData(); }

// Compares the four address bytes only, so ports do not matter. The text form is fetched just to
// learn the family; if either side is not IPv4 the answer is false, even for two identical
// addresses.
bool isEqual(const VCOM::VComSocketAddress& a, const VCOM::VComSocketAddress& b) {
    _E_NETC_AF fa{}, fb{};
    char text[64];
    if (a.get(fa, text, sizeof text) != 0 || b.get(fb, text, sizeof text) != 0) return false;
    if (fa != NETC_AF_INET || fb != NETC_AF_INET) return false;
    unsigned char ax[4] = {}, bx[4] = {};
    (void)a.get(ax, 4);
    (void)b.get(bx, 4);
    return std::memcmp(ax, bx, 4) == 0;
}

// Allocation uses nothrow, so a failure leaves a null pointer instead of an exception.
// createDirectories and startClient test m_pDirSyncObjects for that reason.
BasaltClientSyncThread::BasaltClientSyncThread() : BasaltAppThread(5) {
    m_pDirSyncObjects.reset(new (std::nothrow) DirSyncObject[kDirectoryRows]);
    if (!m_pDirSyncObjects)
        (void)outputLog("[E] BasaltClientSyncThread::BasaltClientSyncThread() - cannot create m_pDirSyncObjects!");
    m_fileInfoCaches.reset(new (std::nothrow) ComControl::FileInfoCache[kDirectoryRows]);
}

// The unit was given references to this object and pointers into m_pDirSyncObjects, so it is
// deleted first, while those still exist.
BasaltClientSyncThread::~BasaltClientSyncThread() { deleteUnit(); }

// The folders follow the product settings, which are read after this object is built but before
// the thread is initialised.
void BasaltClientSyncThread::createDirectories() {
    // Both onInitialize and startClient call this, and the flag turns the second call into a
    // no-op.
    if (!m_pDirSyncObjects || m_directoriesMade) return;
    // Returns before the flag is set, so a call made while the data path is still unknown leaves
    // the work to a later call.
    if (BasaltProductInfo::getInstance().dataPath(DATA_ROOT).empty()) return;
    m_directoriesMade = true;
    // A failing row does not stop the loop: the other folders are still set up, and a single log
    // line covers all failures.
    bool failed = false;
    for (unsigned n = 0; n < kDirectoryRows; ++n) {
        const std::string folder = getRealDirPath(n);
        if (fsw_makeDir(folder.c_str()) != 0) failed = true;
        DirSyncObject& o = m_pDirSyncObjects[n];
        // Each row gets two accessors over the same folder. The pointer pair is handed to the unit
        // in startClient, and the first accessor also serves the row's strategy.
        for (unsigned k = 0; k < 2; ++k) {
            if (o.accessors[k].initialize(1, folder.c_str(), 256, '/', nullptr) != 0) failed = true;
            o.pointers[k] = &o.accessors[k];
        }
    }
    if (failed)
        (void)outputLog("[E] BasaltClientSyncThread::BasaltClientSyncThread() - cannot initialize m_pDirSyncObjects!");
}

uint32 BasaltClientSyncThread::onTimer(uint32 timerId, uint32 count) {
    (void)BasaltAppThread::onTimer(timerId, count);
    if (timerId == TIMER_PERIODIC)
        periodic();
    else if (timerId == TIMER_METER)
        (void)meterRequest();
    return 0;
}

// The base class's result is returned even if a folder could not be made; that failure is only
// logged.
uint32 BasaltClientSyncThread::onInitialize(const TMS::DataMap& args) {
    const uint32 r = BasaltAppThread::onInitialize(args);
    createDirectories();
    return r;
}

uint32 BasaltClientSyncThread::onChangeStatus(TMS::ThreadStatus status, const TMS::DataMap& args) {
    // Beginning or ending the use of the collection changes the view.
    forgetMeterArrays();
    return BasaltAppThread::onChangeStatus(status, args);
}

uint32 BasaltClientSyncThread::onChangeSystemInfo() { return BasaltAppThread::onChangeSystemInfo(); }

// The base class finishes first and its result is kept, then the link is taken down with its
// timers and its unit.
uint32 BasaltClientSyncThread::onFinalize() {
    const uint32 r = BasaltAppThread::onFinalize();
    (void)stopClient(false);
    return r;
}

// Any mode other than 0 ends the link. onReceiveMessage ignores commands in those modes too, so a
// new "Connect" takes effect only after the return to 0.
uint32 BasaltClientSyncThread::onChangeRunMode(RUNMODE mode) {
    if (mode != 0) (void)stopClient(false);
    return 0;
}

uint32 BasaltClientSyncThread::onChangePDBStatus(PDBSTAT status) {
    if (status == PDBSTAT_READY) (void)registerSubscribeId(0, PDB::SubscribeAttr(0));
    return 0;
}

uint32 BasaltClientSyncThread::onChangePDBParam() {
    // The unit goes first so that its synchronizers can take their marks. With the order reversed,
    // the base pass could clear a change before it was sent to the peer.
    if (m_unit) (void)m_unit->notifyPrmChanged();
    // The marks no synchronizer takes are cleared here: left standing, they would keep the
    // database's dirty sets busy for every later save and initialisation.
    return BasaltAppThread::onChangePDBParam();
}

// The unit's synchronizers take the marks of the databases it was given; the collection pass
// must not take them first.
uint32 BasaltClientSyncThread::willOnFoundChangedParameterForSubscriber(PDB::IParameterDB& db, unsigned int id) {
    // kFail keeps the base pass away from a database. The test by address covers classes 1 to 3,
    // the same ones that startClient registers with the unit; a class 4 database is left to the
    // base class.
    if (m_unit && cachedPDBState() == PDBSTAT_READY) {
        for (uint32 i = 0; i < getPDBConfigNum(); ++i) {
            const PDBConfigItem* row = getPDBConfig(i);
            if (row->syncClass >= 1 && row->syncClass <= 3 && database(row->index) == &db) return kFail;
        }
    }
    return BasaltAppThread::willOnFoundChangedParameterForSubscriber(db, id);
}

// Does the work that the callbacks below asked for. An event can still be queued when the unit has
// been deleted or the meter client closed, hence the checks before each call.
uint32 BasaltClientSyncThread::onReceiveLocalEvent(unsigned int event) {
    switch (event) {
        case EVENT_UNIT:
            if (m_unit) (void)m_unit->runCallback();
            break;
        case EVENT_METER:
            if (m_meterOpen) (void)m_meterClient.receive();
            break;
        case EVENT_STATE:
            (void)runSyncOperation();
            break;
        default:
            break;
    }
    return 0;
}

// These three callbacks only post an event and touch nothing else, so the unit or the meter client
// is not entered again from inside its own callback.
uint32 BasaltClientSyncThread::wakeup(unsigned short, VCOM::IVCom&) { return sendEvent(EVENT_UNIT); }
uint32 BasaltClientSyncThread::onReceivedMeterPacket(HMDP::HMDPClient&) { return sendEvent(EVENT_METER); }
uint32 BasaltClientSyncThread::unitStateChanged(int) { return sendEvent(EVENT_STATE); }

// Packs the task id into the upper half and n into the lower: task 5 with n = 0 gives 0x00050000.
// The mask keeps a negative n from spilling into the task half.
uint32 BasaltClientSyncThread::getSubscribeID(int n) const {
    return (uint32(taskId()) << 16) | (uint32(n) & 0xFFFFu);
}

// ---- The link. ----

uint32 BasaltClientSyncThread::startClient(const OSSUPPORT::IPv4Address& own) {
    // Catches up on the folders if the data path was still empty when the thread was initialised.
    createDirectories();
    // Marks from before the unit were cleared by now had the thread been woken for them.
    takeWaitingChanges();
    // Kept because createUDPServer binds the meter socket to the same address later on.
    m_ownAddress = own;
    const VCOM::VComSocketAddress local(NETC_AF_INET, own.get().c_str());
    m_unit.reset(new (std::nothrow) ComControl::ServerUnit());
    if (!m_unit) {
        (void)outputLog("[E] BasaltClientSyncThread::startClient - cannot create ServerUnit!");
        (void)timers().getTimer(TIMER_PERIODIC).stop();
        (void)disconnect();
        return kFail;
    }
    // The setup results are OR-ed, so the failure bit of any one of them survives to the single
    // check below. The registration of databases is not included, and its failure does not stop
    // the start.
    uint32 total = m_unit->selectDatabse(ComControl::AbstractUnit::DATABASE_PDB);
    total |= m_unit->initialize(0, 1, 12, 0, kDirectoryRows, local, *this, *this, 0xA00000);
    total |= m_unit->setEventPortName(0, "EVT");
    total |= m_unit->registEventExecutor(0, "Event", *this, kUserId);
    // While the databases are not ready they only get their port names. registPdb makes the same
    // selection again and can register them afterwards.
    const bool pdbReady = cachedPDBState() == PDBSTAT_READY;
    for (uint32 i = 0; i < getPDBConfigNum(); ++i) {
        const PDBConfigItem* row = getPDBConfig(i);
        total |= m_unit->setPdbPortName(row->index, row->portTag);
        // Only databases kept in step with the unit are offered to it: a local one (the
        // administrator PIN, the network settings) must not be written by the peer.
        if (pdbReady && row->syncClass >= 1 && row->syncClass <= 3)
            (void)m_unit->registPdb(row->index, getSubscribeID(0), kUserId);
    }
    if (m_pDirSyncObjects) {
        for (unsigned n = 0; n < kDirectoryRows; ++n) {
            DirSyncObject& o = m_pDirSyncObjects[n];
            (void)o.strategy.set(o.pointers[0], kDirRows[n].extension);
            total |= m_unit->setDirectoryPortName(kDirRows[n].id, kDirRows[n].port);
            // Scene rows get the shared factory, so that ten rows over one folder work on one
            // VDir. The rows before them pass null.
            const ComControl::T_DIRECTORY_INITIALIZE_OPTION extra{true, &o.strategy,
                                                                  n >= kFirstSceneRow ? &m_sceneDirs : nullptr};
            const std::string folder = getRealDirPath(n);
            total |= m_unit->registDirectory(kDirRows[n].id, kDirRows[n].folder, folder.c_str(), kDirRows[n].maxFiles,
                                             o.pointers, 16, &extra);
            // A flag left from an earlier link would make the poll wait for a row that was never
            // started on this one.
            m_dirStarted[n] = 0;
        }
    }
    // Cleans up in dependency order: the timer stops first, disconnect still has a unit to work
    // with, and only then is the unit deleted. The caller sees kFail and must not go on to
    // connect.
    if ((total & 0x80000000u) != 0) {
        (void)outputLog("[E] BasaltClientSyncThread::startClient - cannot initialize ServerUnit!");
        (void)timers().getTimer(TIMER_PERIODIC).stop();
        (void)disconnect();
        deleteUnit();
        return kFail;
    }
    (void)timers().addTimer(TIMER_PERIODIC, 50, false, *this);
    (void)timers().getTimer(TIMER_PERIODIC).start();
    (void)timers().addTimer(TIMER_METER, 5000, false, *this);
    return 0;
}

// The id the unit passes is its own, not the row's: every user is a scene row, so the folder is
// the first scene row's.
FILECACHE::VDir* BasaltClientSyncThread::SharedDirFactory::createVDir(uint32* state, int, const char* name, uint32,
                                                                     bool) {
    // Built by the first user that asks and kept until the last one returns it. Later users get
    // the same object, so the first user's name stays in force.
    if (!m_dir) {
        m_dir.reset(new (std::nothrow) FILECACHE::VDir(false, true, true));
        if (!m_dir) return nullptr;
        const std::string folder = getRealDirPath(kFirstSceneRow);
        if (HLIB_FAILED(m_dir->setName(name)) ||
            HLIB_FAILED(m_dir->setBasePath(folder.c_str(), kDirRows[kFirstSceneRow].maxFiles, false)))
            hlib_cfg_devicelog_msg("[E] BasaltClientSyncThread - cannot set up \"%s\" at \"%s\"!\n", name,
                                   folder.c_str());
    }
    // The first user applies the folder's changes for every user; the others only read.
    *state = m_users == 0 ? 0 : 2;
    // Each directory handed out counts once and must come back through destroyVDir. The null
    // return above is not counted.
    ++m_users;
    return m_dir.get();
}

// Null without a unit, or when the row has no synchronizer. The caller does not own the listing
// and must not keep the pointer across a deletion of the unit.
const FILECACHE::VDir* BasaltClientSyncThread::directoryListing(unsigned n) const {
    const ComControl::DirectorySynchronizer* row = m_unit ? m_unit->directorySynchronizer(n) : nullptr;
    return row != nullptr ? row->vdir() : nullptr;
}

void BasaltClientSyncThread::SharedDirFactory::destroyVDir(FILECACHE::VDir* dir) {
    // A pointer that is not the shared directory, or one return too many, is ignored; otherwise
    // the unsigned count would wrap below zero.
    if (dir != m_dir.get() || m_users == 0) return;
    if (--m_users == 0) m_dir.reset();
}

// Works only from the offline state with a unit in place, so startClient comes first and an
// existing link has to be ended before. Success means that the attempt has begun; connected() or
// connectFailed() reports how it ended.
uint32 BasaltClientSyncThread::connect(const char* target) {
    if (!m_unit || m_state != STATE_OFFLINE || target == nullptr) return kFail;
    const VCOM::VComSocketAddress peer(NETC_AF_INET, target);
    if (m_unit->connect(peer, kUnitPort) != 0) {
        (void)outputLog("[E] BasaltClientSyncThread::connect - cannot connect to %s", target);
        return kFail;
    }
    if (m_state != STATE_CONNECTING) setState(STATE_CONNECTING);
    // The four bytes of the peer's address become the product id, which createUDPServer later
    // passes to the meter client.
    unsigned char bytes[4] = {};
    (void)peer.get(bytes, sizeof bytes);
    m_productId = HMDP::SendProductId(bytes[0], bytes[1], bytes[2], bytes[3], 0, 0, 0, 0);
    // Stays false until connected() runs, so periodic counts no silence against a link that is not
    // up yet.
    m_linkUp = false;
    return 0;
}

// Ends the link in one of two ways. A connected unit stops its databases and folders and is asked
// to disconnect, and the cleanup waits for its call to disconnected(). Without a connection
// nothing would report back, so disconnected() is called directly. Offline, the call does nothing.
uint32 BasaltClientSyncThread::disconnect() {
    if (m_state == STATE_OFFLINE) return 0;
    if (m_unit && m_state != STATE_DISCONNECTING) setState(STATE_DISCONNECTING);
    if (m_unit && m_unit->isConnected()) {
        for (uint32 i = 0; i < getPDBConfigNum(); ++i) (void)m_unit->asynchronizePdb(getPDBConfig(i)->index);
        for (unsigned n = 0; n < kDirectoryRows; ++n) (void)m_unit->stopVDirSync(kDirRows[n].id);
        (void)m_unit->disconnect();
    } else {
        (void)disconnected(0);
    }
    return 0;
}

void BasaltClientSyncThread::deleteUnit() {
    m_unit.reset();
    // A unit deleted before it could report its disconnection leaves the state at 1; the link
    // is gone all the same, so the thread ends it here and a new connect starts from 0.
    if (m_state == STATE_DISCONNECTING) (void)disconnected(0);
}

// The timer stops first so that no periodic pass meets a half-closed link, and disconnect comes
// before the deletion because it works through the unit. The argument has no effect.
uint32 BasaltClientSyncThread::stopClient(bool) {
    (void)timers().getTimer(TIMER_PERIODIC).stop();
    (void)disconnect();
    deleteUnit();
    return 0;
}

uint32 BasaltClientSyncThread::connected(int) {
    // The start of the silence measurement for a peer that has sent nothing yet; see periodic.
    m_connectedAt = ComControl::unitTick();
    m_linkUp = true;
    return changeConnectStatus(STATE_SYNC_TEMPORARY);
}

// A failed attempt needs the same cleanup as a lost link, and ends in the offline state like one.
uint32 BasaltClientSyncThread::connectFailed(int unitId) {
    (void)outputLog("[i] connectFailed - UnitId = %d\n", unitId);
    return disconnected(unitId);
}

uint32 BasaltClientSyncThread::disconnected(int unitId) {
    (void)outputLog("[i] disconnected - UnitId = %d\n", unitId);
    // Saved because setState overwrites it below, while the last step still has to know whether a
    // synchronized link was lost.
    const uint32 atEntry = m_state;
    m_linkUp = false;
    (void)timers().getTimer(TIMER_METER).stop();
    // Closed before the meter pools are cleared, so that no late packet fills them again.
    closeMeterClient();
    KESTREL::AudioComponentCollection& components = KESTREL::AudioComponentCollection::singleton();
    for (KESTREL::AudioComponent* c : components.componentList()) {
        if (c == nullptr) continue;
        (void)c->clearAllStatusParameters();
        (void)c->meterPool.clearAllData();
    }
    // The record is cleared before state 0 is published: whoever sees the link down must not
    // read the last link's counts.
    const SyncStatusInfo zero;
    (void)zero.setToPDB(static_cast<unsigned>(unitId), false);
    (void)zero.setToPDB(static_cast<unsigned>(unitId), true);
    // Brings the comparison value in line with the cleared record, so the first counts of the next
    // link register as a change.
    m_lastSyncStatus = zero;
    if (m_state != STATE_OFFLINE) setState(STATE_OFFLINE);
    m_direction = 0;
    m_reason.clear();
    clearSecrets();
    // A device request that was waiting when the link went down gets its "NG" here instead of no
    // answer at all.
    refusePendingPrepare();
    // Only the loss of a fully synchronized link is announced this way; one that breaks off
    // earlier posts no "Disconnected".
    if (atEntry == STATE_SYNCHRONIZED) post(userMessage("Disconnected"), "VelumOscServer");
    return 0;
}

// Publishes the state as a system parameter and flushes it before the member changes, so an
// outside reader can see the new state slightly before this object acts on it.
void BasaltClientSyncThread::setState(uint32 s) {
    (void)setSysParam("EditorState", 0, HVariant(s));
    (void)flushSysParam();
    m_state = s;
}

// The single way forward through the sequence. Asking for the current state succeeds without doing
// anything, so a step is not started twice. The state is set before enterState, because the step
// may send a reply whose progress is computed from m_state, or may change the state again itself.
uint32 BasaltClientSyncThread::changeConnectStatus(EDITORSTATE s) {
    if (!m_unit || s > STATE_SYNCHRONIZED) return kFail;
    if (s == m_state) return 0;
    setState(s);
    if (kEntryLog[s] != nullptr) (void)outputLog("%s", kEntryLog[s]);
    enterState(s);
    return 0;
}

// Starts the work that belongs to a state. Most of it only begins here: runSyncOperation, an
// answering message or a unit event decides later when the state is left.
void BasaltClientSyncThread::enterState(uint32 s) {
    switch (s) {
        case STATE_SYNC_TEMPORARY:
            for (uint32 i = 0; i < getPDBConfigNum(); ++i)
                if (getPDBConfig(i)->syncClass == 1)
                    (void)m_unit->synchronizePdb(getPDBConfig(i)->index, ComControl::SYNC_SERVER_TO_CLIENT);
            break;
        // The link also falls back to this state through asynchronous(), so both messages go out
        // again on each return from a later state.
        case STATE_SYNCED_TEMPORARY: {
            post(userMessage("PDBSynchronizedTemporarily"), "DeviceControl");
            TMS::AbstractMessage m = userMessage("Re:Connect");
            (void)m.addData("Result", int32(0));
            post(m, "VDProtocol");
            break;
        }
        case STATE_PREPARE:
            (void)seqSetClientType();
            break;
        case STATE_DIR_SYNC:
            (void)seqDirectorySynchronize();
            break;
        case STATE_DIR_SYNCED:
            post(userMessage("DirectorySynchronized"), "DeviceControl");
            (void)sendMessageReplySynchronize(1);
            break;
        case STATE_WAIT_CONFIG:
            (void)seqWaitingConfiguration();
            break;
        case STATE_PDB_SYNC:
            (void)seqPDBSynchronize();
            break;
        case STATE_SYNCHRONIZED:
            (void)seqSynchronized();
            break;
        default:
            break;
    }
}

// Checks whether the work of the current state is finished. It runs on each state report from the
// unit and, for an idle folder, from periodic. Unfinished work returns 0 and waits for the next
// call.
uint32 BasaltClientSyncThread::runSyncOperation() {
    if (!m_unit) return kFail;
    switch (m_state.load()) {
        case STATE_SYNC_TEMPORARY:
            if (isPDBSynchronized(true)) {
                // The databases fetched so far tell what the peer is. If it is not a supported
                // device, the link ends here and no folder or configuration is exchanged.
                if (isMatchedModelInfo())
                    (void)changeConnectStatus(STATE_SYNCED_TEMPORARY);
                else
                    (void)disconnect();
            }
            break;
        case STATE_PREPARE:
            (void)sendMessageReplySynchronize(1);
            break;
        case STATE_DIR_SYNC:
            // Each started row must have nothing left to send and be synchronized; the first one
            // that is not ends the pass. If no row was started, there is nothing to wait for and
            // the step completes.
            for (unsigned n = 0; n < kDirectoryRows; ++n) {
                if (!m_dirStarted[n]) continue;
                if (m_unit->hasVDirSyncSendingFiles(kDirRows[n].id)) return 0;
                ComControl::DirSyncStatus st = ComControl::DIR_SYNC_STATUS_INVALID;
                if (m_unit->getVDirSyncStatus(&st, kDirRows[n].id) != 0) {
                    (void)hlib_cfg_dbgbrk(__FILE__, __LINE__);
                    return 0;
                }
                // Idle while started: its start waited for the row to wind down, or the peer,
                // still winding down its side, refused it (which leaves the row idle, unreported).
                if (st == ComControl::DIR_SYNC_STATUS_IDLE) {
                    if (m_unit->startVDirSync(kDirRows[n].id, ComControl::SyncDirection(m_direction)) != 0) {
                        (void)seqSyncAbort();
                        (void)sendMessageReplySynchronize(kFail);
                    }
                    // Leaves the pass in either case: a row just started needs time, and after a
                    // failure the abort has already changed the state.
                    return 0;
                }
                if (st != ComControl::DIR_SYNC_STATUS_SYNCHRONIZED) return 0;
            }
            if (m_state == STATE_DIR_SYNC) (void)resultDirectorySynchronize();
            break;
        case STATE_PDB_SYNC:
            // This only reports that the databases are in step. The move to the synchronized state
            // waits for the peer's "onSynchronized" event.
            if (isPDBSynchronized(false)) (void)resultPDBSynchronize();
            break;
        default:
            break;
    }
    return 0;
}

// ---- The sequence. ----

uint32 BasaltClientSyncThread::asynchronous() {
    // Falls back from any later state to the one where only the class 1 databases are in step.
    // Classes 2 to 4 are released, and class 1 keeps running because that state depends on it.
    if (!m_unit || m_state == STATE_OFFLINE) return kFail;
    (void)timers().getTimer(TIMER_METER).stop();
    closeMeterClient();
    for (uint32 i = 0; i < getPDBConfigNum(); ++i) {
        const PDBConfigItem* row = getPDBConfig(i);
        if (row->syncClass >= 2 && row->syncClass <= 4) (void)m_unit->asynchronizePdb(row->index);
    }
    // Row 5, the only one with the root "Storage", keeps whatever exchange it has; the other
    // fifteen are stopped.
    for (unsigned n = 0; n < kDirectoryRows; ++n)
        if (std::strcmp(kDirRows[n].root, "Storage") != 0) (void)m_unit->stopVDirSync(kDirRows[n].id);
    return changeConnectStatus(STATE_SYNCED_TEMPORARY);
}

// Applies to states 4 to 9 only. The local side falls back first, then the peer is told to abort.
// In the synchronized state it refuses, and seqOffline is the way out instead.
uint32 BasaltClientSyncThread::seqSyncAbort() {
    if (m_state < STATE_SYNCED_TEMPORARY || m_state > STATE_PDB_SYNC) return kFail;
    (void)asynchronous();
    if (m_unit) (void)sendUnitEvent(&BasaltEventMaker::abortSynchronize);
    return 0;
}

// Leaves the synchronized state and has the peer clear the client type that seqSetClientType
// announced.
uint32 BasaltClientSyncThread::seqOffline() {
    if (m_state != STATE_SYNCHRONIZED) return kFail;
    (void)asynchronous();
    return sendUnitEvent(&BasaltEventMaker::clearClientTypeEvent);
}

// Checks a request, stops what the previous one left running, stores the new parameters and enters
// the prepare state. Every refusal sends its own reply, so a caller must not add another. A return
// of 0 does not prove acceptance, since the protocol refusal returns 0 too; m_state tells.
uint32 BasaltClientSyncThread::seqPrepareToSync(ComControl::SyncDirection const& direction, const HVariant& reason,
                                                const HVariant& inputPIN, const HVariant& additionalPIN,
                                                const HVariant& configHash, const HVariant& localComponentId,
                                                const HVariant& remoteComponentId) {
    if (!m_unit || !m_unit->isConnected()) {
        (void)sendMessageReplySynchronize(kFail);
        return kFail;
    }
    // Sending to the device is refused while a client there is already exchanging. The separate
    // code 0x8000000F lets the receiver tell this from a plain failure.
    if (direction == ComControl::SYNC_CLIENT_TO_SERVER && !isDeviceSyncEnabled()) {
        (void)sendMessageReplySynchronize(0x8000000Fu);
        return kFail;
    }
    (void)asynchronous();
    HVariant version;
    // A protocol version that cannot be read counts as 0, the only value accepted here. Any other
    // value drops the stored request and its secrets and raises a warning.
    const uint32 protocol = readValue(version, kInstanceProfile, "Specification/ProtocolVersion", 0)
                                ? version.toUInt32()
                                : 0;
    if (protocol != 0) {
        m_direction = 0;
        m_reason.clear();
        clearSecrets();
        (void)waitMs(500);
        (void)sendMessageReplySynchronize(kFail);
        (void)WMSG::requestWarningMessage("ALRT_NO_DEVNG_COMM_VERSION_MISMATCH");
        return 0;
    }
    m_direction = direction;
    m_reason = textOf(reason);
    m_inputPIN = inputPIN;
    m_additionalPIN = additionalPIN;
    m_configHash = configHash;
    // The ids have to be stored before the prepare state is entered, because entering it sends the
    // announcement that carries them. They also choose the component filter, the meter component
    // and the folder row.
    m_localComponentId = localComponentId.toUInt32();
    m_remoteComponentId = remoteComponentId.toUInt32();
    // An absent id becomes kFail, which lies outside the range getNTVNo accepts, so for the remote
    // side no folder is started.
    if (!localComponentId.isValid()) m_localComponentId = kFail;
    if (!remoteComponentId.isValid()) m_remoteComponentId = kFail;
    // The resolved meter arrays are trusted without a look at the id.
    if (m_localComponentId != m_meterComponentId) forgetMeterArrays();
    (void)setComponentFilter(m_localComponentId, m_remoteComponentId);
    (void)changeConnectStatus(STATE_PREPARE);
    (void)sendMessageReplySynchronize(1);
    return 0;
}

// The meter socket is opened first because the announcement carries its port. Port 0 means that
// none could be opened; then no announcement is built and the request is aborted. The abort comes
// before the failure reply, so the reply's progress is that of the fallen-back state.
uint32 BasaltClientSyncThread::seqSetClientType() {
    const uint32 port = createUDPServer();
    std::string name, text;
    const bool made =
        port != 0 && BasaltEventMaker::setClientType(
                         name, text, BasaltEventMaker::CLIENT_VELUM, ComControl::SyncDirection(m_direction),
                         m_reason.c_str(), m_inputPIN, m_additionalPIN, m_configHash, static_cast<uint16>(port), 1,
                         m_localComponentId, m_remoteComponentId) == 0;
    // The announcement carries the PINs and the hash as digests; the thread needs them no longer.
    clearSecrets();
    if (made && sendEventText(name, text) == 0) return sendMessageReplySynchronize(1);
    (void)seqSyncAbort();
    return sendMessageReplySynchronize(kFail);
}

// The flag is only stored here and read after the folders are done, where it decides whether the
// configuration step is taken.
uint32 BasaltClientSyncThread::seqStartSync(bool withDirSync) {
    if (m_state != STATE_PREPARE) return kFail;
    m_withDirSync = withDirSync;
    return changeConnectStatus(STATE_DIR_SYNC);
}

// Starts at most one folder, chosen by the remote component: 42000 gives k = 2 and row 8, port
// "SS2". An id outside 40000 to 49999 starts none and still gets the reply 1.
uint32 BasaltClientSyncThread::seqDirectorySynchronize() {
    uint32 reply = 1;
    if (!m_unit) {
        (void)seqSyncAbort();
        reply = kFail;
    } else {
        std::memset(m_dirStarted, 0, sizeof m_dirStarted);
        unsigned k = 0;
        if (getNTVNo(static_cast<int>(m_remoteComponentId), k) == 0 && m_remoteComponentId <= 49999) {
            // Set before the start is attempted, so that a row still winding down is known to the
            // poll, which starts it later.
            m_dirStarted[6 + k] = 1;
            // A row still winding down the last exchange (stopped by "Asynchronous", idle from the
            // unit's next periodic pass) would refuse to start: the poll starts it once idle.
            ComControl::DirSyncStatus st = ComControl::DIR_SYNC_STATUS_INVALID;
            const bool stopping = m_unit->getVDirSyncStatus(&st, kDirRows[6 + k].id) == 0 &&
                                  st == ComControl::DIR_SYNC_STATUS_STOPPING;
            if (!stopping && m_unit->startVDirSync(kDirRows[6 + k].id, ComControl::SyncDirection(m_direction)) != 0) {
                (void)seqSyncAbort();
                reply = kFail;
            }
        }
    }
    return sendMessageReplySynchronize(reply);
}

uint32 BasaltClientSyncThread::resultDirectorySynchronize() {
    // A late call from an earlier round is dropped here. Otherwise the final file counts are
    // published before the state moves on.
    if (m_state != STATE_DIR_SYNC) return kFail;
    (void)refreshFileSyncStatus();
    return changeConnectStatus(STATE_DIR_SYNCED);
}

// Runs on "Re:DirectorySynchronized", the answer to the message posted on entering the state. So
// the sequence pauses until the device control side has dealt with the new files.
uint32 BasaltClientSyncThread::resultDirectorySynchronized() {
    if (m_state != STATE_DIR_SYNCED) return kFail;
    return changeConnectStatus(m_withDirSync ? STATE_WAIT_CONFIG : STATE_PDB_SYNC);
}

uint32 BasaltClientSyncThread::seqWaitingConfiguration() {
    if (!m_unit) {
        (void)seqSyncAbort();
        return sendMessageReplySynchronize(kFail);
    }
    // The side that receives the data applies the configuration. Towards this client that is the
    // device control thread, which answers with "Re:ApplyConfig"; towards the peer it is the unit,
    // which answers with "onApplyConfig".
    if (m_direction != ComControl::SYNC_CLIENT_TO_SERVER) {
        TMS::AbstractMessage m = userMessage("ApplyConfig");
        (void)m.addData("UnitId", int32(0));
        post(m, "DeviceControl");
        return 0;
    }
    return sendUnitEvent(&BasaltEventMaker::applyConfigEvent);
}

// Has three outcomes. An unreadable answer aborts the exchange on both sides, a readable refusal
// falls back to state 4 without an abort event, and success goes on to the databases. A null text
// skips the parsing and counts as success.
uint32 BasaltClientSyncThread::resultWaitingConfiguration(unsigned int userId, const char* text) {
    if (m_state != STATE_WAIT_CONFIG) return kFail;
    if (text != nullptr) {
        bool ok = false;
        if (BasaltEventExecutor::resultApplyConfig(userId, text, ok) & 0x80000000u) {
            (void)seqSyncAbort();
            (void)sendMessageReplySynchronize(kFail);
            return kFail;
        }
        if (!ok) {
            (void)sendMessageReplySynchronize(kFail);
            (void)changeConnectStatus(STATE_SYNCED_TEMPORARY);
            return 0;
        }
    }
    (void)changeConnectStatus(STATE_PDB_SYNC);
    (void)refreshFileSyncStatus();
    return 0;
}

uint32 BasaltClientSyncThread::seqPDBSynchronize() {
    // Opens a new round, in which resultPDBSynchronize may report once.
    m_pdbReported = false;
    if (!m_unit) {
        (void)seqSyncAbort();
        return sendMessageReplySynchronize(kFail);
    }
    // The class fixes the direction: 4 goes to the server, 3 comes from it, and 2 comes from it as
    // well except for database 10, which follows the request. Class 1 is already running and is
    // not started again.
    for (uint32 i = 0; i < getPDBConfigNum(); ++i) {
        const PDBConfigItem* row = getPDBConfig(i);
        if (row->syncClass == 4)
            (void)m_unit->synchronizePdb(row->index, ComControl::SYNC_CLIENT_TO_SERVER);
        else if (row->syncClass == 3)
            (void)m_unit->synchronizePdb(row->index, ComControl::SYNC_SERVER_TO_CLIENT);
        else if (row->syncClass == 2)
            (void)m_unit->synchronizePdb(row->index, row->index == kComponentRow
                                                         ? ComControl::SyncDirection(m_direction)
                                                         : ComControl::SYNC_SERVER_TO_CLIENT);
    }
    return sendMessageReplySynchronize(1);
}

// Both the poll and the "onSynchronized" event can get here, in either order. The flag lets the
// first one report and turns the second away.
uint32 BasaltClientSyncThread::resultPDBSynchronize() {
    if (m_state != STATE_PDB_SYNC || m_pdbReported) return kFail;
    m_pdbReported = true;
    TMS::AbstractMessage m = userMessage("notifySynchronize");
    (void)m.addData("Type", m_direction == ComControl::SYNC_CLIENT_TO_SERVER ? "toDevice" : "fromDevice");
    post(m, "VDProtocol");
    post(userMessage("PDBSynchronized"), "DeviceControl");
    return 0;
}

// Meter requests begin with this state, and the reply 0 tells the requester that the exchange is
// complete.
uint32 BasaltClientSyncThread::seqSynchronized() {
    (void)timers().getTimer(TIMER_METER).start();
    return sendMessageReplySynchronize(0);
}

// A result of 0 means finished, 1 means under way, and the rest are refusals. Progress climbs by
// 16 per state: state 5 gives 80 - 64 = 16, state 9 gives 144 - 64 = 80, and a finished exchange
// is set to 100.
uint32 BasaltClientSyncThread::sendMessageReplySynchronize(uint32 result) {
    TMS::AbstractMessage m = userMessage("Re:Synchronize");
    (void)m.addData("Result", result);
    (void)m.addData("Progress", result == 0 ? 100u : 16u * m_state - 64u);
    post(m, "VelumOscServer");
    // A refusal also settles the request of the device control thread, so the places that send one
    // need not do it themselves.
    if (result != 0 && result != 1) refusePendingPrepare();
    return 0;
}

void BasaltClientSyncThread::refusePendingPrepare() {
    if (!m_pendingPrepare.waiting) return;
    // Cleared before the message goes out, so one request gets one answer however many paths end
    // here.
    m_pendingPrepare.waiting = false;
    TMS::AbstractMessage m = userMessage("Re:PrepareToSync");
    (void)m.addData("SyncDirection", m_pendingPrepare.direction.c_str());
    (void)m.addData("Reason", m_pendingPrepare.reason.c_str());
    (void)m.addData("Result", "NG");
    post(m, "DeviceControl");
}

// Needs all three databases and a product name that is text. Anything missing counts as a
// mismatch, and runSyncOperation then disconnects.
bool BasaltClientSyncThread::isMatchedModelInfo() const {
    if (database(kInstanceProfile) == nullptr || database(kInstanceStatus) == nullptr ||
        database(kInstanceVDLocalSetup) == nullptr)
        return false;
    HVariant name;
    if (!readValue(name, kInstanceProfile, "Specification/ProductName", 0) || name.getType() != HVariant::STR)
        return false;
    return OAK::isVelumDevice(name.toString());
}

// Looks through the peer's table of client sessions for a "Velum" client whose direction is 1 or
// 2, meaning an exchange in either direction. One hit forbids the sync, while a table without one
// allows it. Without the status database the answer is no.
bool BasaltClientSyncThread::isDeviceSyncEnabled() const {
    PDB::IParameterDB* db = database(kInstanceStatus);
    if (db == nullptr) return false;
    const PDB::AddressId type = db->getAddressId(PDB::UniqId(0), "CommSession/ClientType");
    const PDB::AddressId dir = db->getAddressId(PDB::UniqId(0), "CommSession/SyncDirection");
    const uint32 count = db->paramInfo(type).xSize();
    for (uint32 x = 0; x < count; ++x) {
        HVariant t, d;
        if (db->getVariant(t, type, x, 0, nullptr, 0) != 0 || t.getType() != HVariant::STR) continue;
        // Ten characters reach past the terminator of "Velum", so only the exact name matches and
        // longer names starting with it do not.
        if (std::strncmp(t.toString(), "Velum", 10) != 0) continue;
        if (db->getVariant(d, dir, x, 0, nullptr, 0) != 0) continue;
        const uint32 v = d.toUInt32();
        if (v == 1 || v == 2) return false;
    }
    return true;
}

// Looks at class 1 for the temporary stage and at classes 2 to 4 for the full one. Every counted
// database must be associated, and a failed query counts as not yet. If no database is counted,
// the answer is true.
bool BasaltClientSyncThread::isPDBSynchronized(bool temporary) {
    if (!m_unit) return false;
    for (uint32 i = 0; i < getPDBConfigNum(); ++i) {
        const PDBConfigItem* row = getPDBConfig(i);
        const bool counted = temporary ? row->syncClass == 1 : row->syncClass >= 2 && row->syncClass <= 4;
        if (!counted) continue;
        ComControl::PDBSyncStatus s = ComControl::PDB_SYNC_STATUS_NONE;
        if (m_unit->pdbSyncStatus(row->index, &s) != 0 || s != ComControl::PDB_SYNC_STATUS_ASSOCIATED) return false;
    }
    return true;
}

// The same condition that runSyncOperation waits for, but without its side effect of starting idle
// rows.
bool BasaltClientSyncThread::isDirectorySynchronized() {
    if (!m_unit) return false;
    for (unsigned n = 0; n < kDirectoryRows; ++n) {
        if (!m_dirStarted[n]) continue;
        if (m_unit->hasVDirSyncSendingFiles(kDirRows[n].id)) return false;
        ComControl::DirSyncStatus st = ComControl::DIR_SYNC_STATUS_INVALID;
        if (m_unit->getVDirSyncStatus(&st, kDirRows[n].id) != 0 || st != ComControl::DIR_SYNC_STATUS_SYNCHRONIZED)
            return false;
    }
    return true;
}

// Finds a row that was marked as started but is idle. Such a row raises no report, so periodic
// uses this to trigger the poll.
bool BasaltClientSyncThread::hasIdleStartedDirectory() {
    if (!m_unit) return false;
    for (unsigned n = 0; n < kDirectoryRows; ++n) {
        if (!m_dirStarted[n]) continue;
        ComControl::DirSyncStatus st = ComControl::DIR_SYNC_STATUS_INVALID;
        if (m_unit->getVDirSyncStatus(&st, kDirRows[n].id) == 0 && st == ComControl::DIR_SYNC_STATUS_IDLE) return true;
    }
    return false;
}

// Narrows database 10 to the pair of local and remote component. Without a unit there is nothing
// to filter, and the call still succeeds.
uint32 BasaltClientSyncThread::setComponentFilter(unsigned int local, unsigned int remote) {
    if (m_unit) (void)m_unit->registSyncFilterPDB(kComponentRow, {{local, remote}});
    return 0;
}

// Repeats the selection of startClient, which skips registration while the databases are not
// ready. Classes outside 1 to 3 are left out for the reason given there.
uint32 BasaltClientSyncThread::registPdb() {
    if (cachedPDBState() != PDBSTAT_READY || !m_unit) return kFail;
    for (uint32 i = 0; i < getPDBConfigNum(); ++i) {
        const PDBConfigItem* row = getPDBConfig(i);
        if (row->syncClass >= 1 && row->syncClass <= 3)
            (void)m_unit->registPdb(row->index, getSubscribeID(0), kUserId);
    }
    return 0;
}

uint32 BasaltClientSyncThread::refreshFileSyncStatus() {
    if (!m_unit) return kFail;
    SyncStatusInfo record;
    for (unsigned n = 6; n < kDirectoryRows; ++n) {
        if (!m_dirStarted[n]) continue;
        unsigned pending = 0, queued = 0;
        (void)m_unit->getVDirSyncRequestedFileNum(&pending, &queued, kDirRows[n].id);
        record.setCount(SyncStatusInfo::SNAPSHOT_INIT, pending);
        record.setCount(SyncStatusInfo::SNAPSHOT_REQUESTED, queued);
        // One row is enough, since seqDirectorySynchronize marks at most one. If none is marked,
        // the record stays at zero.
        break;
    }
    // This runs on every periodic pass, so an unchanged record must end here; otherwise the
    // database and the peer would get an update every 50 ms.
    if (record == m_lastSyncStatus) return 0;
    m_lastSyncStatus = record;
    (void)record.setToPDB(0, false);
    std::string name, text;
    if (BasaltEventMaker::notifyDirSyncStatus(name, text, record) == 0) (void)sendEventText(name, text);
    return 0;
}

void BasaltClientSyncThread::periodic() {
    if (!m_unit) return;
    (void)m_unit->periodicHandle(50);
    // Neither the end of a row's wind-down nor a peer's refusal is reported by the unit, so the
    // poll that starts such a row cannot wait for a report.
    if (m_state == STATE_DIR_SYNC && hasIdleStartedDirectory()) (void)runSyncOperation();
    if (m_unit->isConnected()) {
        // A peer that never sends is measured from the connection, as one that fell silent is
        // from its last message.
        const uint32 silent = m_unit->hasReceived()
                                  ? m_unit->receivingElapsedTime()
                                  : (m_linkUp ? ComControl::AbstractUnit::diffTime(ComControl::unitTick(), m_connectedAt)
                                              : 0);
        // The silence test comes first, and a keep-alive goes out only on a link that passes it,
        // once nothing has been sent for kKeepAliveMs.
        if (silent >= kSilenceMs) {
            (void)disconnect();
            TMS::AbstractMessage m = userMessage("GoOffline");
            (void)m.addData("EventName", "Sync/GoOffline");
            post(m, "VelumOscServer");
        } else if (m_unit->sendingElapsedTime() >= kKeepAliveMs) {
            (void)sendUnitEvent(&BasaltEventMaker::keepAliveEvent);
        }
    }
    (void)refreshFileSyncStatus();
}

// ---- Sending. ----

uint32 BasaltClientSyncThread::sendUnitEvent(uint32 (*make)(std::string&, std::string&)) {
    // For events without parameters. A maker that fails stops the send, so a half-built text does
    // not leave.
    std::string name, text;
    if (make(name, text) != 0) return kFail;
    return sendEventText(name, text);
}

// Every text event to the peer leaves through here, so the check for a unit protects callers that
// run after the link was taken down.
uint32 BasaltClientSyncThread::sendEventText(const std::string& name, const std::string& text) {
    if (!m_unit) return kFail;
    return m_unit->sendEvent(0, 0, name.c_str(), text.c_str());
}

// The result is dropped on purpose: a receiver that cannot be reached must not stop the sequence.
// Where the result matters, sendWithWaiting is called directly, as in postResult.
void BasaltClientSyncThread::post(const TMS::AbstractMessage& m, const char* thread) {
    (void)m.sendWithWaiting(thread);
}

// Called once the announcement has been built, when the protocol check refuses, and when the link
// ends, so PINs and hash do not outlive the request they came with.
void BasaltClientSyncThread::clearSecrets() {
    (void)m_inputPIN.clear();
    (void)m_additionalPIN.clear();
    (void)m_configHash.clear();
}

// ---- Meters. ----

void BasaltClientSyncThread::closeMeterClient() {
    // The flag guards finalize, so closing twice does nothing more. It also stops a queued meter
    // event from reading a closed client.
    if (m_meterOpen) (void)m_meterClient.finalize();
    m_meterOpen = false;
    m_meterPort = 0;
}

uint32 BasaltClientSyncThread::createUDPServer() {
    closeMeterClient();
    const std::string own = m_ownAddress.get();
    // Tries one port after another until one can be opened, and returns 0 if none can. The counter
    // has 32 bits because a 16-bit one would wrap from 65535 to 0 and the loop would not end.
    for (uint32 port = kFirstMeterPort; port <= 65535; ++port) {
        if (m_meterClient.initialize(*this, *this, own.c_str(), m_productId, "PROC", own.c_str(),
                                     static_cast<unsigned short>(port)) == 0) {
            m_meterOpen = true;
            m_meterPort = static_cast<unsigned short>(port);
            return port;
        }
    }
    return 0;
}

// Called by the meter timer and by the "MeterUpdate" command. Outside the synchronized state it
// asks for nothing. Component ids up to 49999 fit the 16-bit field.
uint32 BasaltClientSyncThread::meterRequest() {
    if (m_state != STATE_SYNCHRONIZED) return kFail;
    std::string name, text;
    if (BasaltEventMaker::setMeterRequest(name, text, 30, static_cast<uint16>(m_remoteComponentId)) != 0) return kFail;
    return sendEventText(name, text);
}

uint32 BasaltClientSyncThread::onChangeAudioComponentConfig() {
    // Dropped before the base class handles the change, as the component and its arrays may be
    // replaced by it.
    forgetMeterArrays();
    return BasaltAppThread::onChangeAudioComponentConfig();
}

// decodeMeterPacket writes through these pointers without looking the component up again. So this
// has to run whenever the component, its arrays or the view of the collection may have changed.
void BasaltClientSyncThread::forgetMeterArrays() {
    m_meterComponent = nullptr;
    for (auto& table : m_meterArrays)
        for (MeterArray& a : table) a = MeterArray();
}

KESTREL::AudioComponent* BasaltClientSyncThread::meterComponent() {
    // The cache belongs to one component id. A different id drops all resolved arrays before the
    // new component is looked up.
    if (m_meterComponentId != m_localComponentId) {
        forgetMeterArrays();
        m_meterComponentId = m_localComponentId;
    }
    // A missing component is looked for again next time: it may join the view.
    if (m_meterComponent == nullptr)
        m_meterComponent = KESTREL::AudioComponentCollection::singleton().component(m_localComponentId);
    return m_meterComponent;
}

const BasaltClientSyncThread::MeterArray& BasaltClientSyncThread::meterArray(KESTREL::AudioComponent& c,
                                                                             unsigned kind, unsigned n) {
    MeterArray& a = m_meterArrays[kind][n];
    // Each array is resolved once. A failed lookup is remembered as well, as a null pointer with
    // known set, so its blocks are refused without a new lookup until forgetMeterArrays runs.
    if (!a.known) {
        // Kind 0 is the current table, 1 the hold table and anything else the peak table. Callers
        // therefore have to keep the kind below kMeterTables first.
        PARRAY::ArrayAccessorForServer& table = kind == 0   ? c.meterPool.currentMeterArrays()
                                                : kind == 1 ? c.meterPool.holdMeterArrays()
                                                            : c.meterPool.peakMeterArrays();
        void* data = nullptr;
        if (table.getArrayPointer(data, a.bytes, n) != 0) data = nullptr;
        a.data = static_cast<unsigned char*>(data);
        a.known = true;
    }
    return a;
}

uint32 BasaltClientSyncThread::copyMeterBlock(const MeterArray& a, const unsigned char* h, const unsigned char* data,
                                              unsigned size) {
    if (a.data == nullptr) return kFail;
    // The offset is stored high byte first: bytes 0x01 and 0x20 give 288. A block of 16 bytes then
    // needs an array of at least 304. The sum is done in 64 bits so that a large size cannot wrap
    // round and pass the check.
    const uint64 offset = uint64(h[4]) << 8 | h[5];
    if (offset + uint64(size) > uint64(a.bytes) || (size != 0 && data == nullptr)) return kFail;
    // An empty block is accepted even with a null pointer, and memcpy is then not called.
    if (size != 0) std::memcpy(a.data + offset, data, size);
    return 0;
}

uint32 BasaltClientSyncThread::decodeMeterPacket(const HMDP::MeterDataBlockHeaderEx& header,
                                                 const unsigned char* data, unsigned size) {
    const unsigned char* h = header.binary();
    if ((h[0] & HMDP::MeterDataBlockHeader::kFlag) == 0) return kFail;
    // The component id is stored low byte first, unlike the offset: 0x40 and 0x9C give 0x9C40,
    // which is 40000. Blocks of any other component are dropped before anything is looked up.
    if ((uint32(h[1]) | uint32(h[2]) << 8) != m_remoteComponentId) return kFail;
    // A datagram's blocks after the first find their arrays resolved: that way takes no call but
    // the copy (a known array implies its component, see forgetMeterArrays' callers).
    const unsigned kind = h[3] >> 6;
    // The top two bits of the byte are the kind and the low four the array number, so 0x83 means
    // kind 2, array 3. The bound protects the table index.
    if (kind < kMeterTables) {
        const MeterArray& a = m_meterArrays[kind][h[3] & 0x0F];
        if (a.known) return copyMeterBlock(a, h, data, size);
    }
    return decodeUnresolvedMeterPacket(h, data, size);
}

uint32 BasaltClientSyncThread::decodeUnresolvedMeterPacket(const unsigned char* h, const unsigned char* data,
                                                           unsigned size) {
    KESTREL::AudioComponent* c = meterComponent();
    // No component in the view means there is nowhere to write, and the block fails. The next
    // block looks again.
    if (c == nullptr) return kFail;
    const unsigned kind = h[3] >> 6;
    // A kind this code has no table for is skipped as success, unlike a missing component.
    if (kind >= kMeterTables) return 0;
    return copyMeterBlock(meterArray(*c, kind, h[3] & 0x0F), h, data, size);
}

// ---- Commands. ----

uint32 BasaltClientSyncThread::relay(const TMS::AbstractMessage& m, const std::string& c) {
    std::string name, text;
    // Starts as a failure, so a command that no branch handles sends nothing.
    uint32 made = kFail;
    if (c == "RecallSceneNTV") {
        made = BasaltEventMaker::recallSceneNTVEvent(name, text, u32Field(m, "ComponentId"),
                                                     textField(m, "Category").c_str(),
                                                     textField(m, "SnapshotNo").c_str());
    } else if (c == "Identify") {
        made = BasaltEventMaker::identifyRequest(name, text);
    } else if (c == "LUXIdentify") {
        made = BasaltEventMaker::luxIdentifyRequest(name, text, u32Field(m, "LUXID"));
    } else if (c == "simulation") {
        made = BasaltEventMaker::simulationGpiOutRequest(name, text, u32Field(m, "Ch"), u32Field(m, "Value"));
    } else if (c == "Reboot") {
        made = BasaltEventMaker::rebootRequest(name, text);
    } else if (c == "SetNetworkSetting") {
        made = BasaltEventMaker::setNetworkSetting(
            name, text, u32Field(m, "UnitID"), textField(m, "KRVIPMode").c_str(), textField(m, "KRVStaticIP").c_str(),
            textField(m, "KRVStaticNetmask").c_str(), textField(m, "KRVStaticGateway").c_str());
    } else if (c == "SetUnitID") {
        made = BasaltEventMaker::setUnitID(name, text, u32Field(m, "UnitID"));
    } else if (c == "SetIPAddress") {
        made = BasaltEventMaker::setIPSetting(
            name, text, textField(m, "KRVIPMode").c_str(), textField(m, "KRVStaticIP").c_str(),
            textField(m, "KRVStaticNetmask").c_str(), textField(m, "KRVStaticGateway").c_str(),
            textField(m, "KRVDnsServer").c_str(), u32Field(m, "KRVDHCPExist"), textField(m, "DeviceIPMode").c_str(),
            textField(m, "DeviceStaticIP").c_str(), textField(m, "DeviceStaticNetmask").c_str(),
            textField(m, "DeviceStaticGateway").c_str(), textField(m, "DeviceDnsServer").c_str(),
            u32Field(m, "DeviceDHCPExist"), textField(m, "DanteIPMode").c_str(), textField(m, "DanteStaticIP").c_str(),
            textField(m, "DanteStaticNetmask").c_str());
    } else if (c == "GetClock") {
        made = BasaltEventMaker::getClockRequest(name, text);
    } else if (c == "SetClock") {
        made = BasaltEventMaker::setClockRequest(
            name, text, u32Field(m, "NtpOn"), u32Field(m, "NtpType"), textField(m, "HostAddress").c_str(),
            textField(m, "IPAddress").c_str(), textField(m, "CityName").c_str(), m.data("Offset").toInt32());
    } else if (c == "SetDST") {
        OSSUPPORT::DstInfo dst;
        dst.enable = u32Field(m, "Enable") != 0;
        dst.type = static_cast<uint8>(u32Field(m, "Type") & 0xFF);
        // The order must match the first twelve slots of dst.texts, since the loop fills them by
        // position.
        static const char* const kKeys[] = {"StartMonth",   "StartDay",   "StartDayOfWeek", "StartWeek",
                                            "StartHour",    "StartMinute", "EndMonth",      "EndDay",
                                            "EndDayOfWeek", "EndWeek",    "EndHour",        "EndMinute"};
        for (size_t i = 0; i < sizeof kKeys / sizeof kKeys[0]; ++i) dst.texts[i] = std::to_string(u32Field(m, kKeys[i]));
        // Read as signed, so an offset of minus one hour becomes "-1" and not 4294967295.
        dst.texts[OSSUPPORT::DstInfo::kOffsetHour] = std::to_string(m.data("OffsetHour").toInt32());
        dst.texts[OSSUPPORT::DstInfo::kOffsetMinute] = std::to_string(u32Field(m, "OffsetMinute"));
        made = BasaltEventMaker::setDSTRequest(name, text, dst);
    } else if (c == "ResetPeakHold") {
        made = BasaltEventMaker::resetPeakHold(name, text);
    } else if (c == "SetSDPlay") {
        made = BasaltEventMaker::setSDPlayEvent(name, text, textField(m, "Operation").c_str(),
                                                u32Field(m, "SongNumber"), u32Field(m, "IsFource") != 0);
    } else if (c == "Snapshot") {
        const std::string op = textField(m, "Operation"), status = textField(m, "Status");
        const std::string handle = textField(m, "Handle");
        // A recall is passed on when it starts, a store or an edit when it has ended. Other
        // combinations send nothing and still count as handled.
        if (op == "Recall" && status == "Start")
            made = BasaltEventMaker::recallSnapshotEvent(name, text, handle.c_str(), u32Field(m, "Number"));
        else if ((op == "Store" || op == "Edit") && status == "End")
            made = BasaltEventMaker::notifySnapshotEvent(name, text, op.c_str(), handle.c_str(), u32Field(m, "Number"));
        else
            return 0;
    }
    if (made & 0x80000000u) return kFail;
    return sendEventText(name, text);
}

uint32 BasaltClientSyncThread::onReceiveMessage(const TMS::AbstractMessage& message) {
    (void)BasaltAppThread::onReceiveMessage(message);
    // Commands count only in run mode 0 and with message id 0. The base class has already seen the
    // message by then, whatever the mode.
    if (cachedRunMode() != 0 || message.messageId() != 0) return 0;
    const std::string c = textField(message, "CommandName");
    const TMS::AbstractMessage& m = message;
    if (c == "Connect") {
        (void)timers().getTimer(TIMER_PERIODIC).stop();
        (void)disconnect();
        // connect() accepts only the offline state, so the old link is taken down completely
        // first. Deleting the unit also ends a disconnection that was still under way.
        deleteUnit();
        if (startClient(OSSUPPORT::IPv4Address(textField(m, "OwnIP").c_str())) == 0)
            (void)connect(textField(m, "TargetIP").c_str());
    } else if (c == "SetSecurity") {
        (void)setSecurity(m.data("OldAdminPIN"), m.data("NewAdminPIN"), m.data("Security"));
    } else if (c == "GetSecurity") {
        (void)getSecurity(m.data("InputPIN"));
    } else if (c == "Re:SetAdminPIN") {
        (void)resultSetAdminPIN(m.data("Result"));
    } else if (c == "Re:GetAdminPIN") {
        (void)resultGetAdminPIN(m.data("Result"), m.data("Security"));
    } else if (c == "CheckAdminPIN") {
        (void)seqCheckAdminPIN(m.data("InputPIN"), m.data("Action"));
    } else if (c == "Re:CheckAdminPIN") {
        (void)resultCheckAdminPIN(m.data("Result"));
    } else if (c == "PrepareToSync") {
        const std::string dirText = textField(m, "SyncDirection");
        // An unknown text gives direction 0 and is passed on; it is not refused here.
        const uint32 direction = dirText == "ClientToServer" ? 1u : dirText == "ServerToClient" ? 2u : 0u;
        const char* from = m.fromWhere();
        if (from != nullptr && std::strcmp(from, "DeviceControl") == 0) {
            // There is room for one waiting request, so an older one is refused before it is
            // overwritten. The new one is stored before seqPrepareToSync runs, because that call
            // may already refuse it.
            refusePendingPrepare();
            m_pendingPrepare = {true, dirText, textField(m, "Reason")};
        }
        const HVariant additional = m.hasTag("AdditionalPIN") ? m.data("AdditionalPIN") : HVariant("", 0);
        (void)seqPrepareToSync(ComControl::SyncDirection(direction), m.data("Reason"), m.data("InputPIN"), additional,
                               m.data("ConfigHash"), m.data("localComponentId"), m.data("remoteComponentId"));
        // A refusal that reported nothing failing (the protocol check reports, so does every
        // other way out) still must not leave the request unanswered.
        if (m_state != STATE_PREPARE) refusePendingPrepare();
    } else if (c == "abort") {
        (void)seqSyncAbort();
        // Needed on top of the abort, which does nothing outside states 4 to 9 and would leave the
        // request waiting.
        refusePendingPrepare();
    } else if (c == "StartSync") {
        // Only the exact text "True" selects the configuration step; anything else, even "true",
        // goes straight from the folders to the databases.
        if (m_state == STATE_PREPARE) (void)seqStartSync(textField(m, "WithDirSync") == "True");
    } else if (c == "Re:DirectorySynchronized") {
        (void)resultDirectorySynchronized();
    } else if (c == "Re:ApplyConfig") {
        // The local counterpart of a successful "onApplyConfig". An answer that comes after an
        // abort finds another state and is ignored.
        if (m_state == STATE_WAIT_CONFIG) {
            (void)changeConnectStatus(STATE_PDB_SYNC);
            (void)refreshFileSyncStatus();
        }
    } else if (c == "Asynchronous") {
        (void)seqOffline();
        // The answer goes out whether or not there was a synchronized link to release.
        TMS::AbstractMessage r = userMessage("Re:Asynchronous");
        (void)r.addData("Result", int32(0));
        (void)r.addData("Progress", int32(100));
        post(r, "VDProtocol");
    } else if (c == "Disconnect") {
        (void)disconnect();
        // Sent right after the request to disconnect, without waiting for the unit to confirm that
        // the link is down.
        TMS::AbstractMessage r = userMessage("Re:Disconnect");
        (void)r.addData("Result", uint32(0));
        (void)r.addData("Progress", int32(100));
        post(r, "VelumOscServer");
    } else if (c == "FirmwareUpdate" || c == "UpdateTransferer" || c == "Re:FirmwareUpdate" || c == "Scene") {
        // Read and dropped: the link carries no firmware.
    } else if (c == "Initialize") {
        (void)seqInitialize(m.data("InputPIN"), u32Field(m, "Network"), u32Field(m, "Devinfo"), u32Field(m, "Dante"),
                            u32Field(m, "Storage"));
    } else if (c == "Re:SetClock") {
        (void)resultSetClock(m.data("Result"));
    } else if (c == "Re:SetDST") {
        (void)resultSetDST(m.data("Result"));
    } else if (c == "Re:Initialize") {
        (void)resultInitialize(m.data("Result"));
    } else if (c == "MeterUpdate") {
        (void)meterRequest();
    } else if (c == "RecallSceneNTV" || c == "Identify" || c == "LUXIdentify" || c == "simulation" ||
               c == "Reboot" || c == "SetNetworkSetting" || c == "SetUnitID" || c == "SetIPAddress" ||
               c == "GetClock" || c == "SetClock" || c == "SetDST" || c == "Snapshot" || c == "ResetPeakHold" ||
               c == "SetSDPlay") {
        // Without a unit there is no peer to relay to, and the command is dropped without a reply.
        if (m_unit) (void)relay(m, c);
    }
    return 0;
}

// ---- Administrator PIN and device requests. ----

namespace {

// Used where the sender's own result is the return value, unlike post(), which discards it.
uint32 postResult(const char* command, uint32 result, const char* thread) {
    TMS::AbstractMessage m = userMessage(command);
    (void)m.addData("Result", result);
    return m.sendWithWaiting(thread);
}

}  // namespace

uint32 BasaltClientSyncThread::setSecurity(const HVariant& oldPIN, const HVariant& newPIN, const HVariant& security) {
    // Before state 3 there is no link to ask over, so the refusal 0x8000000A is posted at once.
    // Otherwise the return of 0 only says the request was handled; the device's verdict comes
    // later and resultSetAdminPIN passes it on.
    if (m_state < STATE_SYNC_TEMPORARY) return postResult("Re:SetSecurity", 0x8000000Au, "VDProtocol");
    std::string name, text;
    // The maker fails only for an absent PIN; a partial request must not reach the unit.
    if (BasaltEventMaker::setAdminPIN(name, text, oldPIN, newPIN, security) == 0) (void)sendEventText(name, text);
    return 0;
}

uint32 BasaltClientSyncThread::getSecurity(const HVariant& inputPIN) {
    // The same early refusal under this command's reply name. The later answer goes through
    // resultGetAdminPIN and carries the security text too.
    if (m_state < STATE_SYNC_TEMPORARY) return postResult("Re:GetSecurity", 0x8000000Au, "VDProtocol");
    std::string name, text;
    if (BasaltEventMaker::getAdminPIN(name, text, inputPIN) == 0) (void)sendEventText(name, text);
    return 0;
}

uint32 BasaltClientSyncThread::seqCheckAdminPIN(const HVariant& inputPIN, const HVariant& action) {
    // The early refusal and the device's later verdict share the name "Re:CheckAdminPIN", so the
    // receiver handles both in one place and tells them apart by the code.
    if (m_state < STATE_SYNC_TEMPORARY) return postResult("Re:CheckAdminPIN", 0x8000000Au, "VDProtocol");
    std::string name, text;
    if (BasaltEventMaker::checkAdminPIN(name, text, inputPIN, action) == 0) (void)sendEventText(name, text);
    return 0;
}

namespace {

// Separates three cases: no text at all gives 0x80000000, the text "OK" gives 0, and any other
// text means that the device said no and gives 0x8000000E.
uint32 adminCode(const HVariant& result) {
    if (result.getType() != HVariant::STR) return 0x80000000u;
    return isOK(result, 10) ? 0 : 0x8000000Eu;
}

// For clock, daylight saving and initialisation, where the receiver is only told success or
// failure.
uint32 okCode(const HVariant& result) { return result == "OK" ? 0 : 0x80000000u; }

}  // namespace

uint32 BasaltClientSyncThread::resultSetAdminPIN(const HVariant& result) {
    return postResult("Re:SetAdminPIN", adminCode(result), "VDProtocol");
}

uint32 BasaltClientSyncThread::resultGetAdminPIN(const HVariant& result, const HVariant& security) {
    TMS::AbstractMessage m = userMessage("Re:GetAdminPIN");
    (void)m.addData("Result", adminCode(result));
    (void)m.addData("Security", textOf(security).c_str());
    return m.sendWithWaiting("VDProtocol");
}

uint32 BasaltClientSyncThread::resultCheckAdminPIN(const HVariant& result) {
    return postResult("Re:CheckAdminPIN", adminCode(result), "VDProtocol");
}

uint32 BasaltClientSyncThread::resultSetClock(const HVariant& result) {
    return postResult("Re:SetClock", okCode(result), "VDProtocol");
}

uint32 BasaltClientSyncThread::resultSetDST(const HVariant& result) {
    return postResult("Re:SetDST", okCode(result), "VDProtocol");
}

uint32 BasaltClientSyncThread::resultInitialize(const HVariant& result) {
    return postResult("Re:Initialize", okCode(result), "VDProtocol");
}

uint32 BasaltClientSyncThread::seqInitialize(const HVariant& inputPIN, unsigned int const& network,
                                             unsigned int const& devinfo, unsigned int const& dante,
                                             unsigned int const& storage) {
    std::string name, text;
    // Allowed only in state 4, so not during or after a full exchange. The conditions run in
    // order, and the first that fails leads to the refusal below; on success the answer comes
    // later through resultInitialize.
    if (m_state == STATE_SYNCED_TEMPORARY &&
        BasaltEventMaker::initialize(name, text, inputPIN, network, devinfo, dante, storage) == 0 &&
        sendEventText(name, text) == 0)
        return 0;
    return postResult("Re:Initialize", 0x8000000Au, "VDProtocol");
}

std::string BasaltClientSyncThread::getStringPINCode(const HVariant& value) { return textOf(value); }

// ---- Events from the unit. ----

uint32 BasaltClientSyncThread::execute(unsigned userId, const char* name, const char* text) {
    // Dispatches by event name. Events tied to a step are refused with kFail outside their state,
    // so a late one from an aborted exchange cannot push the sequence on. Unknown names fail as
    // well.
    if (name == nullptr) return kFail;
    const std::string n = name;
    if (n == "KeepAlive") return BasaltEventExecutor::keepAlive(userId, text, true);
    if (n == "Re:SetAdminPIN") return BasaltEventExecutor::reSetAdminPIN(userId, text);
    if (n == "Re:GetAdminPIN") return BasaltEventExecutor::reGetAdminPIN(userId, text);
    if (n == "Re:CheckAdminPIN") return BasaltEventExecutor::reCheckAdminPIN(userId, text);
    if (n == "onSetClientType") {
        if (m_state != STATE_PREPARE) return kFail;
        bool noHash = false;
        const uint32 r = BasaltEventExecutor::resultSetClientType(userId, text, noHash, m_reason);
        // The state falls back to 4 before the reply is sent, so the reported progress is 64 - 64
        // = 0. The code 0x8000000B tells the requester that the hash was the reason, and the reply
        // also refuses a waiting device request.
        if (r & 0x80000000u) {
            (void)changeConnectStatus(STATE_SYNCED_TEMPORARY);
            (void)sendMessageReplySynchronize(noHash ? 0x8000000Bu : kFail);
            return r;
        }
        // The executor answered the device control thread.
        m_pendingPrepare.waiting = false;
        return r;
    }
    if (n == "onApplyConfig") return resultWaitingConfiguration(userId, text);
    if (n == "onSynchronized") {
        // Only the database step can end in a finished exchange. Entering the synchronized state
        // then sends the final reply and starts the meter timer.
        if (m_state != STATE_PDB_SYNC) return kFail;
        // The unit may finish before the periodic poll saw the databases in step; the device
        // still has to hear of it, or its framework waits for good.
        if (!m_pdbReported) (void)resultPDBSynchronize();
        return changeConnectStatus(STATE_SYNCHRONIZED);
    }
    // The value 2 is neither success nor progress, so a waiting request is refused along with it.
    // The state is left as it is.
    if (n == "onSyncAborted") {
        (void)sendMessageReplySynchronize(2);
        return 0;
    }
    if (n == "NotifyDirSyncStatus") return BasaltEventExecutor::notifyDirSyncStatus(userId, text, true);
    if (n == "Identify") return BasaltEventExecutor::identifyFromServer(userId, text);
    if (n == "Re:FirmwareUpdate") return BasaltEventExecutor::reFirmwareUpdate(userId, text);
    if (n == "FirmwareUpdateStatus") return BasaltEventExecutor::firmwareUpdateStatus(userId, text);
    if (n == "Re:Initialize") return BasaltEventExecutor::reInitialize(userId, text);
    if (n == "Re:GetClock") return BasaltEventExecutor::reGetClock(userId, text);
    if (n == "Re:SetClock") return BasaltEventExecutor::reSetClock(userId, text);
    if (n == "Re:SetDST") return BasaltEventExecutor::reSetDST(userId, text);
    if (n == "RecallSnapshot") {
        // A recall is carried out only while both sides are in step.
        if (m_state != STATE_SYNCHRONIZED) return kFail;
        return BasaltEventExecutor::recallSnapshot(userId, text);
    }
    if (n == "onSetWarningMessage") return BasaltEventExecutor::onSetWarningMessage(userId, text);
    return kFail;
}

}  // namespace BASALT
