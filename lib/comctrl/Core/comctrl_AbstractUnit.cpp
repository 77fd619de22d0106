/*
 * Runs the event, parameter, file and directory components of one unit over a single link, giving
 * each its own numbered port on a shared ESP. initialize() builds the components, the setters name
 * and equip them, linkUp() binds their ports to a socket and disconnectedAction() unbinds them. A
 * call for one component passes checkIndex(), is forwarded, and in most cases has its result
 * translated by mapped(). Several calls end in closeOnBrokenStream(), which drops the link once
 * the stream has failed. State changes of components come back through notify() and reach the
 * observer under the unit's id.
 */
#include "comctrl_AbstractUnit.h"

#include "comctrl_Defs.h"
#include "dbgc_stdapi.h"
#include "oswrap.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

namespace ComControl {

namespace {

// Null selects the system's millisecond counter. The setting is shared by all units of the
// process.
std::atomic<UnitTickSource> g_tickSource{nullptr};

uint32 tick() {
    // Loaded once into a local, so the null test and the call use the same pointer even if another
    // thread changes the source in between.
    const UnitTickSource source = g_tickSource.load(std::memory_order_relaxed);
    if (source != nullptr) return source();
    uint32 ms = 0;
    (void)oswrap_Get1msCount(&ms);
    return ms;
}

uint32 mapped(uint32 result) { return AbstractUnit::fromUnitComponentErr(result); }

}  // namespace

// Passing nullptr goes back to the system counter.
void setUnitTickSourceForTest(UnitTickSource source) { g_tickSource.store(source); }

uint32 unitTick() { return tick(); }

// Allocates nothing. With the counts at 0 and the arrays null, loops over components do nothing
// and the destructor has nothing to free until initialize() succeeds. The id -1 cannot be mistaken
// for a real one, as initialize() refuses negative ids.
AbstractUnit::AbstractUnit()
    : m_initialized(false),
      m_unitId(-1),
      m_observer(nullptr),
      m_esp(nullptr),
      m_receivedOnce(false),
      m_lastReceive(0),
      m_sentOnce(false),
      m_lastSend(0),
      m_database(DATABASE_MMS),
      m_events(nullptr),
      m_mms(nullptr),
      m_pdbs(nullptr),
      m_pdbDirectory(&PDB::gPDBCollection),
      m_files(nullptr),
      m_directories(nullptr),
      m_portCount(0),
      m_eventCount(0),
      m_mmsCount(0),
      m_pdbCount(0),
      m_fileCount(0),
      m_directoryCount(0),
      m_usage{} {}

// The unit owns the ESP and the component arrays. The observer and the PDB directory are only
// referenced and stay with their owners.
AbstractUnit::~AbstractUnit() {
    delete m_esp;
    delete[] m_events;
    delete[] m_mms;
    delete[] m_pdbs;
    delete[] m_files;
    delete[] m_directories;
}

// Translates a component's result into the unit's own codes. Success 1 is kept and other successes
// become 0. The two code sets overlap, so a result must be translated exactly once: 0x80000003
// becomes 0x8000000A, and a second pass would turn that into 0x80000009. Several inputs share one
// output, so the original code cannot be recovered.
uint32 AbstractUnit::fromUnitComponentErr(uint32 result) {
    if (HLIB_SUCCEEDED(result)) return result == 1 ? 1 : 0;
    switch (result) {
        case 0x80000001u: return 0x80000001u;
        case 0x80000002u: return 0x80000002u;
        case 0x80000003u: return 0x8000000Au;
        case 0x80000004u: return 0x80000005u;
        case 0x80000005u:
        case 0x80000006u: return 0x80000008u;
        case 0x80000007u:
        case 0x80000008u:
        case 0x80000009u: return 0x80000006u;
        case 0x8000000Au: return 0x80000009u;
        case 0x8000000Bu: return 0x80000007u;
        default: return UNIT_E_OTHER;
    }
}

// Translates socket-layer results by their low 31 bits, so 0x80000080 is looked up as 128 and
// gives 0x80000002. Unlike fromUnitComponentErr(), a success value of 1 is not kept but becomes 0.
uint32 AbstractUnit::fromVComErr(uint32 result) {
    if (HLIB_SUCCEEDED(result)) return 0;
    switch (result & 0x7FFFFFFFu) {
        case 3:
        case 4: return 0x80000008u;
        case 5: return 0x80000006u;
        case 128: return 0x80000002u;
        case 129: return 0x80000007u;
        case 130: return 0x80000004u;
        case 131: return 0x80000005u;
        default: return UNIT_E_OTHER;
    }
}

// A failure beats any success, and a is preferred over b when both fail. Without a failure the
// first nonzero value wins: (1, 0x80000005) gives 0x80000005, and (0, 1) gives 1.
uint32 AbstractUnit::selectError(uint32 a, uint32 b) {
    if (HLIB_FAILED(a)) return a;
    if (HLIB_FAILED(b)) return b;
    return a != 0 ? a : b;
}

// Has to be called before initialize(), which sizes its arrays by this choice; afterwards the call
// is refused. A kind above DATABASE_PDB returns 1 and keeps the earlier choice.
uint32 AbstractUnit::selectDatabse(VALID_DATABASE kind) {
    if (m_initialized) return UNIT_E_NOTINIT;
    if (kind > DATABASE_PDB) return 1;
    m_database = kind;
    return 0;
}

// Everything is allocated into locals before a member changes, so a refused or failed call leaves
// the unit uninitialized and can be repeated. A call on an initialized unit returns 1 and changes
// nothing. The observer is kept by address and must outlive its use here.
uint32 AbstractUnit::initialize(int unitId, unsigned events, unsigned databases, unsigned files,
                                unsigned directories, IUnitConnectObserver& observer, unsigned bufferSize) {
    if (m_initialized) return 1;
    if (unitId < 0) return COMCTRL_E_ARG;
    if (m_database != DATABASE_MMS && m_database != DATABASE_PDB) return COMCTRL_E_ARG;
    // A directory synchronizer takes three ports, one for itself and two for its transferers. With
    // 2 events, 1 database, 1 file and 2 directories the total is 6 + 2 + 1 + 1 = 10. The sum is
    // 64-bit because in 32 bits 0x60000000 directories would wrap to 0x20000000 and pass the limit
    // test.
    const uint64 total = uint64(directories) * 3 + events + databases + files;
    if (total > 0xFFFFFFFFu) return COMCTRL_E_ARG;
    // One database kind gets the requested count and the other gets 0, so calls for the kind that
    // was not selected fail in checkIndex().
    const uint32 mmsCount = m_database == DATABASE_MMS ? databases : 0;
    const uint32 pdbCount = m_database == DATABASE_PDB ? databases : 0;

    ESP* esp = new (std::nothrow) ESP(static_cast<unsigned>(total), bufferSize);
    EventMessenger* ev = events > 0 ? new (std::nothrow) EventMessenger[events] : nullptr;
    MmsSynchronizer* mms = mmsCount > 0 ? new (std::nothrow) MmsSynchronizer[mmsCount] : nullptr;
    PdbSynchronizer* pdbs = pdbCount > 0 ? new (std::nothrow) PdbSynchronizer[pdbCount] : nullptr;
    FileTransferer* fts = files > 0 ? new (std::nothrow) FileTransferer[files] : nullptr;
    DirectorySynchronizer* dirs = directories > 0 ? new (std::nothrow) DirectorySynchronizer[directories] : nullptr;
    // An array that was not asked for is null by design, so null counts as an allocation failure
    // only where the count is above 0.
    if (esp == nullptr || (events > 0 && ev == nullptr) || (mmsCount > 0 && mms == nullptr) ||
        (pdbCount > 0 && pdbs == nullptr) || (files > 0 && fts == nullptr) || (directories > 0 && dirs == nullptr)) {
        delete esp;
        delete[] ev;
        delete[] mms;
        delete[] pdbs;
        delete[] fts;
        delete[] dirs;
        return UNIT_E_NOMEM;
    }
    m_unitId = unitId;
    m_portCount = static_cast<uint32>(total);
    m_eventCount = events;
    m_mmsCount = mmsCount;
    m_pdbCount = pdbCount;
    m_fileCount = files;
    m_directoryCount = directories;
    m_esp = esp;
    m_events = ev;
    m_mms = mms;
    m_pdbs = pdbs;
    m_files = fts;
    m_directories = dirs;

    // Components get the opposite of isServerUnit(). This agrees with getFromTarget(), where such
    // a unit receives on SYNC_SERVER_TO_CLIENT and so acts as the client end of the transfer.
    const bool serverSide = !isServerUnit();
    for (uint32 i = 0; i < m_eventCount; ++i) (void)m_events[i].initialize(serverSide, *this);
    for (uint32 i = 0; i < m_mmsCount; ++i) (void)m_mms[i].initialize(serverSide, *this);
    for (uint32 i = 0; i < m_pdbCount; ++i) {
        m_pdbs[i].setDirectory(*m_pdbDirectory);
        (void)m_pdbs[i].initialize(serverSide, *this);
    }
    for (uint32 i = 0; i < m_fileCount; ++i) (void)m_files[i].initialize(serverSide, *this, unitId);
    for (uint32 i = 0; i < m_directoryCount; ++i) (void)m_directories[i].initialize(serverSide, *this, unitId, 1);
    // Stored after the components are initialized: a notify() raised while they start finds a null
    // observer and reports nothing.
    m_observer = &observer;
    m_initialized = true;
    return 0;
}

uint32 AbstractUnit::setUsage(const char* text) {
    if (!m_initialized) return UNIT_E_NOTINIT;
    // Clearing the whole buffer and copying at most size - 1 characters keeps m_usage terminated;
    // longer text is cut. A null text empties it, and the components are handed the caller's
    // pointer itself.
    std::memset(m_usage, 0, sizeof(m_usage));
    if (text != nullptr) std::strncpy(m_usage, text, sizeof(m_usage) - 1);
    for (uint32 i = 0; i < m_fileCount; ++i) (void)m_files[i].setUsage(text);
    for (uint32 i = 0; i < m_directoryCount; ++i) (void)m_directories[i].setUsage(text);
    return 0;
}

// The common gate for calls on one component. A result of 0 means the array exists and n lies
// inside it, so callers may index right away. A kind with count 0 refuses every n.
uint32 AbstractUnit::checkIndex(unsigned n, unsigned count) const {
    if (!m_initialized) return UNIT_E_NOTINIT;
    if (n >= count) return COMCTRL_E_ARG;
    return 0;
}

// Builds a port name from the kind's letter and at most three characters, so 'E' with "01" gives
// "E01". An empty name is allowed and leaves just the letter; null or a longer name is refused.
uint32 AbstractUnit::namePort(UnitComponent& component, char letter, const char* name) {
    if (name == nullptr || std::strlen(name) > 3) return COMCTRL_E_ARG;
    // The initializer zeroes the rest of the array, which supplies the terminator that strncpy
    // leaves out for a three-character name.
    char full[UnitComponent::kNameSize + 1] = {letter};
    std::strncpy(full + 1, name, 3);
    return mapped(component.setPortName(full));
}

// True when data flows from the peer to this unit. Any value other than the matching direction
// yields false and so means sending, which is why the synchronize calls reject unknown values
// beforehand.
bool AbstractUnit::getFromTarget(SyncDirection d) const {
    return isServerUnit() ? d == SYNC_SERVER_TO_CLIENT : d == SYNC_CLIENT_TO_SERVER;
}

// The reverse of getFromTarget(): turns a component's view, receiving or not, back into the
// direction callers use. The progress calls rely on it.
SyncDirection AbstractUnit::getDirection(bool receives) const {
    if (isServerUnit()) return receives ? SYNC_SERVER_TO_CLIENT : SYNC_CLIENT_TO_SERVER;
    return receives ? SYNC_CLIENT_TO_SERVER : SYNC_SERVER_TO_CLIENT;
}

// Events.
uint32 AbstractUnit::setEventPortName(unsigned n, const char* name) {
    const uint32 c = checkIndex(n, m_eventCount);
    return c != 0 ? c : namePort(m_events[n], 'E', name);
}

uint32 AbstractUnit::registEventExecutor(unsigned n, const char* name, IEventExecutor& executor, unsigned userId) {
    const uint32 c = checkIndex(n, m_eventCount);
    return c != 0 ? c : mapped(m_events[n].setExecutor(name, &executor, userId));
}

IEventExecutor* AbstractUnit::getEventExecutor(unsigned n) const {
    return checkIndex(n, m_eventCount) != 0 ? nullptr : m_events[n].getExecutor();
}

uint32 AbstractUnit::sendEvent(unsigned n, unsigned tag, const char* name, const char* parameters) {
    const uint32 c = checkIndex(n, m_eventCount);
    if (c != 0) return c;
    const uint32 r = mapped(m_events[n].send(tag, name, parameters));
    // May disconnect, so the caller can get the result of the send with the link already down. The
    // result is therefore taken first.
    closeOnBrokenStream();
    return r;
}

// Parameter-memory synchronizers.
uint32 AbstractUnit::setMmsPortName(unsigned n, const char* name) {
    const uint32 c = checkIndex(n, m_mmsCount);
    return c != 0 ? c : namePort(m_mms[n], 'M', name);
}

uint32 AbstractUnit::registMms(unsigned n, const char* name, DeviceControl::IFacade* facade, const void* filter,
                               unsigned filterSize, unsigned userId) {
    const uint32 c = checkIndex(n, m_mmsCount);
    return c != 0 ? c : mapped(m_mms[n].setFacade(name, facade, filter, filterSize, userId));
}

DeviceControl::IFacade* AbstractUnit::getMms(unsigned n) const {
    return checkIndex(n, m_mmsCount) != 0 ? nullptr : m_mms[n].getFacade();
}

uint32 AbstractUnit::synchronizeMms(unsigned n, SyncDirection d) {
    const uint32 c = checkIndex(n, m_mmsCount);
    if (c != 0) return c;
    if (d != SYNC_CLIENT_TO_SERVER && d != SYNC_SERVER_TO_CLIENT) return COMCTRL_E_ARG;
    return mapped(m_mms[n].synchronize(getFromTarget(d)));
}

uint32 AbstractUnit::synchronizeMmsWithoutDump(unsigned n) {
    const uint32 c = checkIndex(n, m_mmsCount);
    return c != 0 ? c : mapped(m_mms[n].synchronizeWithoutDump());
}

uint32 AbstractUnit::asynchronizeMms(unsigned n) {
    const uint32 c = checkIndex(n, m_mmsCount);
    return c != 0 ? c : mapped(m_mms[n].asynchronize());
}

uint32 AbstractUnit::analyzeMms(unsigned n) {
    const uint32 c = checkIndex(n, m_mmsCount);
    return c != 0 ? c : mapped(m_mms[n].analyze());
}

uint32 AbstractUnit::transferAllParamMms(unsigned n) {
    const uint32 c = checkIndex(n, m_mmsCount);
    return c != 0 ? c : mapped(m_mms[n].transferAllParam());
}

// The answer and the errors share one return value: 1 for status 2, 0 for any other status, or the
// code from checkIndex(). Callers should compare with 1, not test for nonzero.
uint32 AbstractUnit::isSynchronizedMms(unsigned n) {
    const uint32 c = checkIndex(n, m_mmsCount);
    if (c != 0) return c;
    return m_mms[n].syncStatus() == 2 ? 1 : 0;
}

uint32 AbstractUnit::mmsSyncStatus(unsigned n, MMSSyncStatus* out) {
    const uint32 c = checkIndex(n, m_mmsCount);
    if (c != 0) return c;
    if (out == nullptr) return COMCTRL_E_ARG;
    *out = m_mms[n].syncStatus();
    return 0;
}

uint32 AbstractUnit::isMmsMatched(unsigned n) {
    const uint32 c = checkIndex(n, m_mmsCount);
    // The component's answer is handed on as it is, without mapped().
    return c != 0 ? c : m_mms[n].isTargetMatched();
}

// Parameter-database synchronizers.
void AbstractUnit::setPdbDirectory(const PdbDirectory& dbs) {
    // Kept by address, so the directory must outlive the unit. The call also works before
    // initialize(): the loop then has nothing to visit, and initialize() passes the stored pointer
    // on.
    m_pdbDirectory = &dbs;
    for (uint32 i = 0; i < m_pdbCount; ++i) m_pdbs[i].setDirectory(dbs);
}

// Needs no check for initialization, because the count is 0 until then and any n gives null. The
// returned object still belongs to the unit.
PdbSynchronizer* AbstractUnit::pdbSynchronizer(unsigned n) { return n < m_pdbCount ? &m_pdbs[n] : nullptr; }

const DirectorySynchronizer* AbstractUnit::directorySynchronizer(unsigned n) const {
    return n < m_directoryCount ? &m_directories[n] : nullptr;
}

uint32 AbstractUnit::setPdbPortName(unsigned n, const char* name) {
    const uint32 c = checkIndex(n, m_pdbCount);
    // Shares the letter 'M' with the memory synchronizers. The names cannot clash inside a unit,
    // as it holds only one of the two kinds.
    return c != 0 ? c : namePort(m_pdbs[n], 'M', name);
}

uint32 AbstractUnit::registPdb(unsigned n, unsigned subscriberId, unsigned userId) {
    const uint32 c = checkIndex(n, m_pdbCount);
    // The index serves twice, as the place in the array and as the first argument of setFacade().
    return c != 0 ? c : mapped(m_pdbs[n].setFacade(n, subscriberId, userId));
}

uint32 AbstractUnit::registSyncFilterPDB(unsigned n, const std::vector<std::pair<unsigned, unsigned>>& pairs) {
    const uint32 c = checkIndex(n, m_pdbCount);
    return c != 0 ? c : mapped(m_pdbs[n].setSyncFilter(pairs));
}

uint32 AbstractUnit::synchronizePdb(unsigned n, SyncDirection d) {
    const uint32 c = checkIndex(n, m_pdbCount);
    if (c != 0) return c;
    if (d != SYNC_CLIENT_TO_SERVER && d != SYNC_SERVER_TO_CLIENT) return COMCTRL_E_ARG;
    (void)m_pdbs[n].extendBufferSize();
    const uint32 r = mapped(m_pdbs[n].synchronize(getFromTarget(d)));
    closeOnBrokenStream();
    return r;
}

uint32 AbstractUnit::asynchronizePdb(unsigned n) {
    const uint32 c = checkIndex(n, m_pdbCount);
    return c != 0 ? c : mapped(m_pdbs[n].asynchronize());
}

uint32 AbstractUnit::pdbSyncStatus(unsigned n, PDBSyncStatus* out) {
    const uint32 c = checkIndex(n, m_pdbCount);
    if (c != 0) return c;
    if (out == nullptr) return COMCTRL_E_ARG;
    *out = m_pdbs[n].syncStatus();
    return 0;
}

uint32 AbstractUnit::extendBufferSize(unsigned n) {
    // Checks by itself instead of calling checkIndex(), so an uninitialized unit answers
    // COMCTRL_E_ARG here and not UNIT_E_NOTINIT.
    if (m_pdbs == nullptr || n >= m_pdbCount) return COMCTRL_E_ARG;
    (void)m_pdbs[n].extendBufferSize();
    return 0;
}

// File transferers.
uint32 AbstractUnit::setFilePortName(unsigned n, const char* name) {
    const uint32 c = checkIndex(n, m_fileCount);
    return c != 0 ? c : namePort(m_files[n], 'F', name);
}

uint32 AbstractUnit::registFileAccessor(unsigned n, const char* name, IFileAccessor& accessor, unsigned option) {
    const uint32 c = checkIndex(n, m_fileCount);
    return c != 0 ? c : mapped(m_files[n].setAccessor(name, &accessor, option));
}

IFileAccessor* AbstractUnit::getFileAccessor(unsigned n) const {
    return checkIndex(n, m_fileCount) != 0 ? nullptr : m_files[n].getAccessor();
}

uint32 AbstractUnit::registFileMonitor(unsigned n, IProgressMonitor* monitor) {
    const uint32 c = checkIndex(n, m_fileCount);
    return c != 0 ? c : mapped(m_files[n].setProgressMonitor(monitor));
}

uint32 AbstractUnit::startFileTransfer(unsigned n, const char* path, SyncDirection d) {
    const uint32 c = checkIndex(n, m_fileCount);
    if (c != 0) return c;
    const uint32 r = mapped(m_files[n].transfer(getFromTarget(d), path));
    closeOnBrokenStream();
    return r;
}

uint32 AbstractUnit::getFileStatus(FileTransStatus* out, unsigned n) {
    const uint32 c = checkIndex(n, m_fileCount);
    if (c != 0) return c;
    if (out == nullptr) return COMCTRL_E_ARG;
    *out = m_files[n].getStatus();
    return 0;
}

uint32 AbstractUnit::getFileProgress(T_PROGRESS_VALUE* out, unsigned n) {
    const uint32 c = checkIndex(n, m_fileCount);
    if (c != 0) return c;
    if (out == nullptr) return COMCTRL_E_ARG;
    // Starts as false, so if getProgress() leaves it unset the direction reported is the sending
    // one. The direction is filled in even when the call fails, so the return value decides
    // whether the figures count.
    bool receiving = false;
    out->fileName = m_files[n].fileName();
    const uint32 r = m_files[n].getProgress(&receiving, &out->done, &out->total);
    out->direction = getDirection(receiving);
    return mapped(r);
}

uint32 AbstractUnit::cancelFileTransfer(unsigned n) {
    const uint32 c = checkIndex(n, m_fileCount);
    if (c != 0) return c;
    const uint32 r = mapped(m_files[n].cancel());
    closeOnBrokenStream();
    return r;
}

// Directory synchronizers.
uint32 AbstractUnit::setDirectoryPortName(unsigned n, const char* name) {
    // The index goes into the transferer names as two hex digits, which 255 just fits. The test
    // waits for m_initialized so that an uninitialized unit still gets UNIT_E_NOTINIT from
    // checkIndex().
    if (m_initialized && n > 255) return COMCTRL_E_ARG;
    const uint32 c = checkIndex(n, m_directoryCount);
    if (c != 0) return c;
    const uint32 r = namePort(m_directories[n], 'D', name);
    if (r != 0) return r;
    // Each transferer meets the one of the other letter on the peer.
    const char first = isServerUnit() ? 'u' : 'd';
    const char second = isServerUnit() ? 'd' : 'u';
    char transfererName[UnitComponent::kNameSize + 1];
    // For n = 10 a unit with isServerUnit() names its sending transferer "u0A0" and its receiving
    // one "d0A0". The other side starts with 'd', so its receiving transferer is "u0A0" and meets
    // this sender.
    std::snprintf(transfererName, sizeof(transfererName), "%c%02X%01X", first, n, 0u);
    FileTransferer* t0 = m_directories[n].transferer(DUPLEX_SEND, 0);
    FileTransferer* t1 = m_directories[n].transferer(DUPLEX_RECEIVE, 0);
    if (t0 != nullptr) (void)t0->setPortName(transfererName);
    // Only the letter differs between the two names, so the index digits are reused.
    transfererName[0] = second;
    if (t1 != nullptr) (void)t1->setPortName(transfererName);
    return r;
}

uint32 AbstractUnit::registDirectory(unsigned n, const char* name, const char* rootPath, unsigned maxFiles,
                                     IFileAccessor* accessors[2], unsigned option,
                                     const T_DIRECTORY_INITIALIZE_OPTION* extra) {
    const uint32 c = checkIndex(n, m_directoryCount);
    if (c != 0) return c;
    DirectorySynchronizer& dir = m_directories[n];
    // Without extra there is no time stamping, no filter and no factory.
    const uint32 r = dir.registDirectory(name, rootPath, maxFiles, option, extra != nullptr && extra->timeStamp,
                                         extra != nullptr ? extra->filter : nullptr,
                                         extra != nullptr ? extra->factory : nullptr);
    // The transferers get their accessors only after the directory itself was accepted, element 0
    // for sending and element 1 for receiving. The results of setAccessor() are dropped; the
    // return value speaks for the directory alone.
    if (HLIB_SUCCEEDED(r) && accessors != nullptr) {
        if (FileTransferer* t = dir.transferer(DUPLEX_SEND, 0)) (void)t->setAccessor(name, accessors[0], option);
        if (FileTransferer* t = dir.transferer(DUPLEX_RECEIVE, 0)) (void)t->setAccessor(name, accessors[1], option);
    }
    return mapped(r);
}

IFileAccessor* AbstractUnit::getDirectoryFileAccessor(unsigned n, E_DUPLEX_DIRECTION d, unsigned k) const {
    if (checkIndex(n, m_directoryCount) != 0) return nullptr;
    FileTransferer* t = m_directories[n].transferer(d, k);
    return t != nullptr ? t->getAccessor() : nullptr;
}

uint32 AbstractUnit::startVDirSync(unsigned n, SyncDirection d) {
    const uint32 c = checkIndex(n, m_directoryCount);
    if (c != 0) return c;
    if (d != SYNC_CLIENT_TO_SERVER && d != SYNC_SERVER_TO_CLIENT) return COMCTRL_E_ARG;
    const uint32 r = mapped(m_directories[n].start(getFromTarget(d)));
    closeOnBrokenStream();
    return r;
}

uint32 AbstractUnit::getVDirSyncStatus(DirSyncStatus* out, unsigned n) {
    const uint32 c = checkIndex(n, m_directoryCount);
    if (c != 0) return c;
    if (out == nullptr) return COMCTRL_E_ARG;
    *out = m_directories[n].getStatus();
    return 0;
}

uint32 AbstractUnit::getVDirSyncRequestedFileNum(unsigned* first, unsigned* second, unsigned n) {
    // Cleared before the checks, so a refused call leaves zeros behind. Either pointer may be null
    // when that number is not wanted.
    if (first != nullptr) *first = 0;
    if (second != nullptr) *second = 0;
    const uint32 c = checkIndex(n, m_directoryCount);
    if (c != 0) return c;
    if (first != nullptr) *first = m_directories[n].getRequestedFileNum(true);
    if (second != nullptr) *second = m_directories[n].getRequestedFileNum(false);
    return 0;
}

uint32 AbstractUnit::getVDirSyncFileProgress(T_PROGRESS_VALUE* out, unsigned n) {
    const uint32 c = checkIndex(n, m_directoryCount);
    if (c != 0) return c;
    if (out == nullptr) return COMCTRL_E_ARG;
    bool receiving = false;
    const uint32 r = m_directories[n].getTransferringFileInfo(&out->fileName, &receiving, &out->done, &out->total);
    out->direction = getDirection(receiving);
    return mapped(r);
}

uint32 AbstractUnit::stopVDirSync(unsigned n) {
    const uint32 c = checkIndex(n, m_directoryCount);
    if (c != 0) return c;
    const uint32 r = mapped(m_directories[n].stop());
    closeOnBrokenStream();
    return r;
}

bool AbstractUnit::hasVDirSyncSendingFiles(unsigned n) const {
    // A bad index or an uninitialized unit reads as false, the same as having nothing to send.
    return checkIndex(n, m_directoryCount) == 0 && m_directories[n].hasSendingFiles();
}

bool AbstractUnit::hasAnyVDirSyncSendingFiles() const {
    for (uint32 i = 0; i < m_directoryCount; ++i)
        if (m_directories[i].hasSendingFiles()) return true;
    return false;
}

bool AbstractUnit::hasAnyTemporaryFiles() const {
    for (uint32 i = 0; i < m_directoryCount; ++i)
        if (m_directories[i].hasTemporaryFiles()) return true;
    for (uint32 i = 0; i < m_fileCount; ++i)
        if (m_files[i].hasTemporaryFiles()) return true;
    return false;
}

// Returns 0 whatever the components answer. Before initialize() the loops are empty and nothing
// happens.
uint32 AbstractUnit::notifyPrmChanged() {
    for (uint32 i = 0; i < m_mmsCount; ++i) (void)m_mms[i].notify();
    for (uint32 i = 0; i < m_pdbCount; ++i) (void)m_pdbs[i].notify();
    closeOnBrokenStream();
    return 0;
}

// Gives events, files and directories their share of time; the parameter synchronizers are not
// driven from here. The stream is checked once after the loops, so the link is not taken down
// while components are still being walked.
uint32 AbstractUnit::periodicHandle(unsigned elapsedMs) {
    if (!m_initialized) return UNIT_E_NOTINIT;
    for (uint32 i = 0; i < m_eventCount; ++i) (void)m_events[i].periodicHandle(elapsedMs);
    for (uint32 i = 0; i < m_fileCount; ++i) (void)m_files[i].periodicHandle(elapsedMs);
    for (uint32 i = 0; i < m_directoryCount; ++i) (void)m_directories[i].periodicHandle(elapsedMs);
    closeOnBrokenStream();
    return 0;
}

// Gives 0 when nothing has been received since the times were last cleared, so 0 does not prove
// recent traffic.
uint32 AbstractUnit::receivingElapsedTime() const { return m_receivedOnce ? diffTime(tick(), m_lastReceive) : 0; }

uint32 AbstractUnit::sendingElapsedTime() const { return m_sentOnce ? diffTime(tick(), m_lastSend) : 0; }

// Maps a port number to its component: events, memory, databases, files, then three ports per
// directory. With 2 events, 1 memory synchronizer, 1 file and 2 directories, port 8 is reduced to
// 4; 4 / 3 picks the second directory and 4 % 3 its sending transferer. Binding and unbinding both
// use this numbering, so the two must see the same order.
UnitComponent* AbstractUnit::component(unsigned i) const {
    if (!m_initialized || i >= m_portCount) return nullptr;
    if (i < m_eventCount) return &m_events[i];
    i -= m_eventCount;
    if (i < m_mmsCount) return &m_mms[i];
    i -= m_mmsCount;
    if (i < m_pdbCount) return &m_pdbs[i];
    i -= m_pdbCount;
    if (i < m_fileCount) return &m_files[i];
    i -= m_fileCount;
    // Reached only with directories present, since i was below m_portCount and the other kinds
    // have been subtracted.
    DirectorySynchronizer& dir = m_directories[i / 3];
    switch (i % 3) {
        case 0: return &dir;
        case 1: return dir.transferer(DUPLEX_SEND, 0);
        default: return dir.transferer(DUPLEX_RECEIVE, 0);
    }
}

// Finds the sender by address. Parameter and directory synchronizers are passed on to the
// observer; for other components, a directory's transferers included, the call returns 0 without a
// report.
uint32 AbstractUnit::notify(const UnitComponent& component) {
    for (uint32 i = 0; i < m_mmsCount; ++i) {
        if (&m_mms[i] == &component) {
            (void)dbgPrintf("------------------------------ %s %s\n", m_usage, m_mms[i].name());
            if (m_observer != nullptr) (void)m_observer->unitStateChanged(m_unitId);
            return 0;
        }
    }
    for (uint32 i = 0; i < m_pdbCount; ++i) {
        if (&m_pdbs[i] == &component) {
            (void)dbgPrintf("------------------------------ %s %s\n", m_usage, m_pdbs[i].name());
            if (m_observer != nullptr) (void)m_observer->unitStateChanged(m_unitId);
            return 0;
        }
    }
    for (uint32 i = 0; i < m_directoryCount; ++i) {
        if (&m_directories[i] == &component) {
            if (m_observer != nullptr) (void)m_observer->unitStateChanged(m_unitId);
            return 0;
        }
    }
    return 0;
}

// Hands each component the ESP, registers it as observer of its port and then opens the port, so
// the component is in place before the port becomes active. The first failure ends the loop and
// leaves the earlier ports bound; linkUp() reacts by closing the socket.
uint32 AbstractUnit::connectedAction() {
    for (uint32 i = 0; i < m_portCount; ++i) {
        UnitComponent* c = component(i);
        // Null where a directory has no transferer for that slot; its port is skipped here and in
        // disconnectedAction() alike.
        if (c == nullptr) continue;
        // An unnamed component is bound too: an empty name is a valid port.
        if (HLIB_FAILED(c->setPort(m_esp)) || HLIB_FAILED(m_esp->registerVPortObserver(i, c->portname(), c)) ||
            HLIB_FAILED(m_esp->openPort(i))) {
            return COMCTRL_E_NOSPACE;
        }
    }
    return 0;
}

// Needs an initialized unit, as m_esp and m_observer are used unchecked. The socket is attached
// before the ports open, so whatever opening them sends has a way out.
uint32 AbstractUnit::linkUp(VCOM::IVCom* socket) {
    (void)m_esp->setCorePort(socket);
    const uint32 r = connectedAction();
    if (r != 0) {
        // A link whose ports are not all bound would stay silent and never be reported: it is
        // closed, and its owner hears of it as of any failed attempt.
        (void)m_observer->connectFailed(m_unitId);
        (void)socket->disconnect();
        return r;
    }
    // Done before connected() is reported, so an observer asking for the elapsed times at that
    // point does not see those of the previous link.
    clearTimes();
    (void)m_observer->connected(m_unitId);
    return 0;
}

// Undoes connectedAction() port by port in the opposite order of steps: close, drop the observer,
// then detach the component from the ESP.
uint32 AbstractUnit::disconnectedAction() {
    uint32 result = 0;
    for (uint32 i = 0; i < m_portCount; ++i) {
        UnitComponent* c = component(i);
        if (c == nullptr) continue;
        if (HLIB_FAILED(m_esp->closePort(i)) || HLIB_FAILED(m_esp->registerVPortObserver(i, c->portname(), nullptr)) ||
            HLIB_FAILED(c->setPort(nullptr))) {
            // Ends the loop at the first failure, but the socket is still detached from the ESP
            // below.
            result = COMCTRL_E_NOSPACE;
            break;
        }
    }
    (void)m_esp->setCorePort(nullptr);
    return result;
}

void AbstractUnit::clearTimes() {
    m_receivedOnce = false;
    m_sentOnce = false;
    m_lastReceive = 0;
    m_lastSend = 0;
}

void AbstractUnit::markReceived() {
    // A separate flag is needed because 0 is a valid tick and cannot stand for "not yet".
    m_receivedOnce = true;
    m_lastReceive = tick();
}

void AbstractUnit::markSent() {
    m_sentOnce = true;
    m_lastSend = tick();
}

void AbstractUnit::closeOnBrokenStream() {
    // The null test makes this a no-op before initialize(), which notifyPrmChanged() depends on.
    if (m_esp != nullptr && m_esp->streamBroken()) (void)disconnect();
}

}  // namespace ComControl
