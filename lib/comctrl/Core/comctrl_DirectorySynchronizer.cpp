/*
 * Keeps a directory in step with its copy at the other end of a link, by small messages and by
 * file transfers handed to two arrays of FileTransferer. One side becomes active and sends its
 * files; the passive side first asks about its own files and deletes those the active side lacks.
 * Receive handlers, periodic passes and transfer outcomes share a status, the name lists and one
 * slot for an unsent message (m_pending with m_sendObject). initialize comes first, then
 * registDirectory, then start; after that periodicHandle has to be called regularly, because it
 * drives the passes.
 */
#include "comctrl_DirectorySynchronizer.h"

#include "comctrl_ConsoleNetworkProtocol.h"
#include "comctrl_Defs.h"
#include "comctrl_FileAccessor.h"
#include "hlib_cfg.h"
#include "oswrap.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace ComControl {

namespace {

const char kSrc[] = "lib/comctrl/Core/comctrl_DirectorySynchronizer";

bool listed(const std::list<std::string>& names, const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The failure bit is masked off, so 0x80000004 and 4 are judged alike. For notifyFileFailure a
// busy code means that the file is offered again instead of being given up; 5 counts as busy only
// on the server side.
bool isBusyCode(unsigned code, bool serverSide) {
    const unsigned c = code & 0x7FFFFFFFu;
    return c == 2 || c == 4 || c == 0x2001 || (c == 5 && serverSide);
}

// -1 earlier, 0 equal, 1 later, field by field from the year down.
int compareStamps(const FILECACHE::FileAccessor::DateTime& a, const FILECACHE::FileAccessor::DateTime& b) {
    // Most significant field first, so the first difference decides: 31 January against 1 February
    // of the same year gives -1 at the month, and the day is not looked at.
    const unsigned av[] = {a.year, a.month, a.day, a.hour, a.minute, a.second};
    const unsigned bv[] = {b.year, b.month, b.day, b.hour, b.minute, b.second};
    for (unsigned k = 0; k < 6; ++k) {
        if (av[k] != bv[k]) return av[k] < bv[k] ? -1 : 1;
    }
    return 0;
}

// All fields zero is the mark that getFileTimeStamp returns for a null name or a failed read.
bool isUnreadable(const FILECACHE::FileAccessor::DateTime& t) {
    return t.year == 0 && t.month == 0 && t.day == 0 && t.hour == 0 && t.minute == 0 && t.second == 0;
}

}  // namespace

// Received-item strategies.
uint32 ReceivedListStrategy::append(const char* name) {
    if (name == nullptr) return COMCTRL_E_ARG;
    // A name already present is reported as DS_ALREADY and not stored twice, so the list stays
    // free of duplicates.
    if (listed(m_names, name)) return DS_ALREADY;
    try {
        m_names.emplace_back(name);
    } catch (const std::bad_alloc&) {
        return COMCTRL_E_NOMEM;
    }
    return COMCTRL_OK;
}

// Goes by the name alone: once appended, a file counts as received until clear, even if it is
// changed locally in the meantime. ReceivedMapStrategy compares time stamps instead.
bool ReceivedListStrategy::isReceivedItem(const char* name) { return name != nullptr && listed(m_names, name); }

uint32 ReceivedListStrategy::clear() {
    m_names.clear();
    return COMCTRL_OK;
}

FILECACHE::FileAccessor::DateTime ReceivedMapStrategy::getFileTimeStamp(const char* name) const {
    FILECACHE::FileAccessor::DateTime out{};
    if (name == nullptr) return out;
    const std::string path = m_dir.currentDir() + "/" + name;
    if (HLIB_FAILED(FILECACHE::FileAccessor::dateTime(path.c_str(), FILECACHE::FileAccessor::DATETIME_MODIFIED, out,
                                                      true))) {
        // Whatever the failed call left in out is wiped, so that isUnreadable recognises the
        // failure.
        out = FILECACHE::FileAccessor::DateTime{};
    }
    return out;
}

// Records the local file's stamp at this moment, so it has to be called after the received file
// was written or removed. A name already known gets the new stamp in place of the old one.
uint32 ReceivedMapStrategy::append(const char* name) {
    if (name == nullptr) return COMCTRL_E_ARG;
    try {
        m_stamps[name] = getFileTimeStamp(name);
    } catch (const std::bad_alloc&) {
        return COMCTRL_E_FAIL;
    }
    return COMCTRL_OK;
}

// Compares the stamp kept by append with the file's present one and drops the entry when they show
// a later change, so a query can alter the map. Kept 10:00:05 and now 10:00:05 gives true; now
// 10:00:06 erases the entry and gives false, which lets isRefused pass the local change.
bool ReceivedMapStrategy::isReceivedItem(const char* name) {
    if (name == nullptr) return false;
    auto it = m_stamps.find(name);
    if (it == m_stamps.end()) return false;
    const FILECACHE::FileAccessor::DateTime now = getFileTimeStamp(name);
    if (isUnreadable(now)) {
        // Unreadable then and now: nothing has happened since a removal was recorded, so it still
        // counts as received. A file that had a stamp and has lost it has changed locally, and its
        // entry goes.
        if (isUnreadable(it->second)) return true;
        m_stamps.erase(it);
        return false;
    }
    // A file that reappears after a recorded removal fails this test too: zeros against a real
    // date compare as -1, so it counts as a new local file.
    if (compareStamps(it->second, now) >= 0) return true;
    m_stamps.erase(it);
    return false;
}

uint32 ReceivedMapStrategy::clear() {
    m_stamps.clear();
    return COMCTRL_OK;
}

// File monitor.
uint32 DirectorySynchronizer::FileMonitor::start(const char*, FileTransStatus, unsigned) { return COMCTRL_OK; }

// Intermediate progress is accepted and dropped; only the report marked complete reaches
// notifyFileComplete, whose result does not affect the transfer.
uint32 DirectorySynchronizer::FileMonitor::update(const char* name, FileTransStatus status, unsigned, const unsigned char*,
                                                  unsigned, bool complete) {
    if (status == FILE_TRANS_STATUS_IDLE) return COMCTRL_E_FAIL;
    if (!complete || m_observer == nullptr) return COMCTRL_OK;
    (void)m_observer->notifyFileComplete(name, status);
    return COMCTRL_OK;
}

uint32 DirectorySynchronizer::FileMonitor::cancel(const char* name, FileTransStatus status, unsigned code) {
    if (status == FILE_TRANS_STATUS_IDLE) return COMCTRL_E_FAIL;
    if (m_observer == nullptr) return COMCTRL_OK;
    // A transfer that ends without a code (time-out, cancel) is a failure all the same: its name
    // must not stay outstanding, or the initial exchange would never end.
    (void)m_observer->notifyFileFailure(name, status, code != 0 ? code : COMCTRL_E_FAIL);
    return COMCTRL_OK;
}

// Synchronizer.
DirectorySynchronizer::DirectorySynchronizer()
    : m_sending(nullptr),
      m_receiving(nullptr),
      m_count(0),
      m_filter(nullptr),
      m_id(-1),
      m_status(SYNC_IDLE),
      m_stopPending(false),
      m_factory(nullptr),
      m_factoryState(0),
      m_vdir(nullptr),
      m_received(nullptr),
      m_pending(nullptr),
      m_active(false) {}

DirectorySynchronizer::~DirectorySynchronizer() {
    if (m_vdir != nullptr) {
        // Watching ends while both objects still exist. The directory then goes back the way it
        // came: through destroyVDir if a factory made it, with delete if registDirectory did.
        if (m_vdir->isWatching(this)) (void)m_vdir->stopWatching(this);
        if (m_factory != nullptr) {
            m_factory->destroyVDir(m_vdir);
        } else {
            delete m_vdir;
        }
    }
    delete[] m_sending;
    delete[] m_receiving;
    delete m_received;
}

// Can succeed only once: a second call finds m_sending set and returns COMCTRL_E_CLOSED. Both
// arrays have count transferers, so up to count files can be under way from the sending array at a
// time.
uint32 DirectorySynchronizer::initialize(bool serverSide, IUnitComponentObserver& observer, int id, unsigned count) {
    if (count == 0) return COMCTRL_E_ARG;
    if (m_sending != nullptr) return COMCTRL_E_CLOSED;
    FileTransferer* sending = new (std::nothrow) FileTransferer[count];
    // The second array is tried only after the first succeeded, so a null receiving stands for
    // either failure, and delete[] on a null sending is harmless.
    FileTransferer* receiving = sending != nullptr ? new (std::nothrow) FileTransferer[count] : nullptr;
    if (receiving == nullptr) {
        delete[] sending;
        return COMCTRL_E_NOMEM;
    }
    // The monitor is tied to this object before the loop hands it to the transferers, since their
    // outcomes come back through it to notifyFileComplete and notifyFileFailure.
    m_monitor.initialize(this);
    bindUnit(serverSide, observer);
    for (FileTransferer* array : {sending, receiving}) {
        for (unsigned k = 0; k < count; ++k) {
            uint32 r = array[k].initialize(serverSide, observer, id);
            if (HLIB_SUCCEEDED(r)) r = array[k].setProgressMonitor(&m_monitor);
            if (HLIB_FAILED(r)) {
                // Nothing has been stored in the members yet, so after a failure m_sending is
                // still null and initialize may be called again.
                delete[] sending;
                delete[] receiving;
                return r;
            }
            // Names in a directory's exchange are files directly inside it.
            array[k].setFlatNames(true);
        }
    }
    m_sending = sending;
    m_receiving = receiving;
    m_count = count;
    m_id = id;
    return COMCTRL_OK;
}

// Attaches the one directory this object serves; a second call with a directory present returns
// COMCTRL_E_CLOSED. It needs the transferers from initialize, because each gets its temporary path
// here. timeStamp chooses how received files are remembered, and option becomes the user id.
uint32 DirectorySynchronizer::registDirectory(const char* name, const char* root, unsigned maxFiles, unsigned option,
                                              bool timeStamp, IDirSyncStrategy* filter, IVDirFactory* factory) {
    if (name == nullptr || root == nullptr || maxFiles == 0 || option == 0) return COMCTRL_E_ARG;
    if (m_vdir != nullptr) return COMCTRL_E_CLOSED;
    if (factory != nullptr) {
        m_vdir = factory->createVDir(&m_factoryState, m_id, name, option, timeStamp);
        if (m_vdir == nullptr) return COMCTRL_E_NOMEM;
        m_factory = factory;
    } else {
        m_vdir = new (std::nothrow) FILECACHE::VDir(false, true, true);
        if (m_vdir == nullptr) return COMCTRL_E_NOMEM;
        uint32 r = m_vdir->setName(name);
        if (HLIB_SUCCEEDED(r)) r = m_vdir->setBasePath(root, maxFiles, false);
        if (HLIB_FAILED(r)) {
            // Registration still succeeds (one folder must not stop the whole link); the
            // directory then refuses to start.
            hlib_cfg_devicelog_head(kSrc, __LINE__);
            hlib_cfg_devicelog_msg("[E] DirectorySynchronizer::registDirectory - cannot set up \"%s\" at \"%s\"!\n",
                                   name, root);
        }
    }
    // Starts as a failure, so that without transferers, when the loop below does not run, the
    // registration fails as well.
    uint32 result = COMCTRL_E_CLOSED;
    std::string tmp;
    try {
        // A directory named logs gives the temporary path ../_logs.
        tmp = std::string("../_") + name;
    } catch (const std::bad_alloc&) {
        return COMCTRL_E_NOMEM;
    }
    for (FileTransferer* array : {m_sending, m_receiving}) {
        for (unsigned k = 0; array != nullptr && k < m_count; ++k) result = array[k].setTmpPath(tmp.c_str());
    }
    if (HLIB_SUCCEEDED(result)) {
        // changeAction puts userId() as the tag into messages that are sent without an object of
        // their own.
        setUserId(option);
        m_filter = filter;
    }
    delete m_received;
    // The map strategy forgets a name once its file changes, the list strategy only on clear. A
    // failed allocation is tolerated: the users of m_received test it for null, and no name then
    // counts as received.
    m_received = timeStamp ? static_cast<IReceivedItemStrategy*>(new (std::nothrow) ReceivedMapStrategy(*m_vdir))
                           : new (std::nothrow) ReceivedListStrategy();
    if (HLIB_FAILED(result)) return COMCTRL_E_NOMEM;
    (void)m_vdir->startWatching(this, false);
    return COMCTRL_OK;
}

uint32 DirectorySynchronizer::setUsage(const char* text) {
    for (FileTransferer* array : {m_sending, m_receiving}) {
        for (unsigned k = 0; array != nullptr && k < m_count; ++k) (void)array[k].setUsage(text);
    }
    return COMCTRL_OK;
}

// An empty name or current directory keeps this false even though a directory object exists;
// start, stop and periodicHandle then return COMCTRL_E_CLOSED.
bool DirectorySynchronizer::isInitialized() const {
    return m_sending != nullptr && m_receiving != nullptr && m_vdir != nullptr && !m_vdir->name().empty() &&
           !m_vdir->currentDir().empty();
}

bool DirectorySynchronizer::isReady() const { return isInitialized(); }

const char* DirectorySynchronizer::dirName() const { return m_vdir != nullptr ? m_vdir->name().c_str() : ""; }

bool DirectorySynchronizer::isPlainName(const char* name) {
    return name != nullptr && isSafePeerFileName(name, false, kMaxPeerFileName);
}

// The plain-name test comes before find, because find also takes patterns, such as the "*" in
// fillFromDirectory.
bool DirectorySynchronizer::listsFile(const char* name) const {
    return m_vdir != nullptr && isPlainName(name) && m_vdir->find(FILECACHE::VDir::FIND_FILES, name) != m_vdir->end();
}

// With take false this side offers its files and turns active when the answer arrives. With take
// true it asks the other end to start; the StartDirSync that comes back finds this side in
// SYNC_STARTING and makes it passive. A failed write leaves the message in the slot, and
// periodicHandle tries it again.
uint32 DirectorySynchronizer::start(bool take) {
    if (!isReady() || !isSendable()) return COMCTRL_E_CLOSED;
    if (m_status != SYNC_IDLE || m_pending != nullptr) return COMCTRL_E_BUSY;
    (void)changeSyncStatus(SYNC_STARTING);
    (void)changeAction(take ? &DirectorySynchronizer::writeReqDirSync : &DirectorySynchronizer::writeStartDirSync,
                       nullptr);
    return writeRequest();
}

uint32 DirectorySynchronizer::stop() {
    if (!isReady() || !isSendable()) return COMCTRL_E_CLOSED;
    // Stopping twice, or while idle, is a success without a message.
    if (m_status == SYNC_IDLE || m_status == SYNC_STOPPING) return COMCTRL_OK;
    (void)changeSyncStatus(SYNC_STOPPING);
    clearLists();
    // The slot is emptied first, because changeAction refuses a new writer while an older message
    // waits. That older message is given up.
    m_pending = nullptr;
    (void)changeAction(&DirectorySynchronizer::writeFinishDirSync, nullptr);
    const uint32 r = writeRequest();
    // Set after changeSyncStatus, which clears the flag. The next stopPass sees it and cancels the
    // running transfers; the status returns to idle there, not here.
    m_stopPending = true;
    return r;
}

DirSyncStatus DirectorySynchronizer::getStatus() const {
    switch (m_status) {
        case SYNC_IDLE: return DIR_SYNC_STATUS_IDLE;
        case SYNC_STARTING:
        case SYNC_EXCHANGING: return DIR_SYNC_STATUS_SYNCHRONIZING;
        case SYNC_SYNCHRONIZED: return DIR_SYNC_STATUS_SYNCHRONIZED;
        case SYNC_STOPPING: return DIR_SYNC_STATUS_STOPPING;
    }
    return DIR_SYNC_STATUS_INVALID;
}

// Counts names not yet handed to a transferer: those left from the initial exchange, or local
// changes queued since. A file already being sent is in neither number.
unsigned DirectorySynchronizer::getRequestedFileNum(bool initial) const {
    return static_cast<unsigned>(initial ? m_pendingNames.size() : m_sendQueue.size());
}

unsigned DirectorySynchronizer::getRequestedAllFileNum() const {
    return getRequestedFileNum(true) + getRequestedFileNum(false);
}

// Reports the first transferer that has a file name, sending array first. When none has one, the
// result is still COMCTRL_OK with an empty name, and receiving, done and total are left as they
// were, so a caller has to look at the name before the numbers.
uint32 DirectorySynchronizer::getTransferringFileInfo(const char** name, bool* receiving, unsigned* done,
                                                      unsigned* total) const {
    if (name == nullptr || done == nullptr || total == nullptr) return COMCTRL_E_ARG;
    if (!isReady()) return COMCTRL_E_CLOSED;
    const FileTransferer* last = nullptr;
    for (const FileTransferer* array : {m_sending, m_receiving}) {
        for (unsigned k = 0; k < m_count; ++k) {
            last = &array[k];
            if (array[k].fileName()[0] != '\0') {
                *name = array[k].fileName();
                return array[k].getProgress(receiving, done, total);
            }
        }
    }
    *name = last != nullptr ? last->fileName() : "";
    return COMCTRL_OK;
}

// Both arrays are searched by status, since the array does not settle the direction:
// synchronizeFile also starts receptions on a transferer of the sending array.
bool DirectorySynchronizer::hasSendingFiles() const {
    for (const FileTransferer* array : {m_sending, m_receiving}) {
        for (unsigned k = 0; array != nullptr && k < m_count; ++k) {
            if (array[k].getStatus() == FILE_TRANS_STATUS_SENDING) return true;
        }
    }
    return false;
}

bool DirectorySynchronizer::hasTemporaryFiles() const {
    for (const FileTransferer* array : {m_sending, m_receiving}) {
        for (unsigned k = 0; array != nullptr && k < m_count; ++k) {
            if (array[k].hasTemporaryFiles()) return true;
        }
    }
    return false;
}

FileTransferer* DirectorySynchronizer::transferers(E_DUPLEX_DIRECTION d) {
    return d == DUPLEX_SEND ? m_sending : d == DUPLEX_RECEIVE ? m_receiving : nullptr;
}

const FileTransferer* DirectorySynchronizer::transferers(E_DUPLEX_DIRECTION d) const {
    return d == DUPLEX_SEND ? m_sending : d == DUPLEX_RECEIVE ? m_receiving : nullptr;
}

FileTransferer* DirectorySynchronizer::transferer(E_DUPLEX_DIRECTION d, unsigned k) {
    FileTransferer* array = transferers(d);
    // An index past the end or an unknown direction gives null, as does a call before initialize.
    return array != nullptr && k < m_count ? &array[k] : nullptr;
}

const FileTransferer* DirectorySynchronizer::transferer(E_DUPLEX_DIRECTION d, unsigned k) const {
    const FileTransferer* array = transferers(d);
    return array != nullptr && k < m_count ? &array[k] : nullptr;
}

// Each accepted change also clears m_stopPending, so code that wants the cancelling step has to
// set the flag afterwards, as stop and receiveFinishDirSync do. The range test relies on
// SYNC_STOPPING being the highest enumerator.
uint32 DirectorySynchronizer::changeSyncStatus(E_SYNCSTATUS s) {
    if (s > SYNC_STOPPING) return COMCTRL_E_ARG;
    m_status = s;
    m_stopPending = false;
    return COMCTRL_OK;
}

// There is a single slot: a new writer is refused with COMCTRL_E_BUSY until the waiting message
// has gone out, while a null writer empties the slot. The object is copied, so the caller's may be
// a local variable.
uint32 DirectorySynchronizer::changeAction(Writer writer, const T_SENDOBJ* object) {
    if (writer != nullptr && m_pending != nullptr) return COMCTRL_E_BUSY;
    if (m_vdir == nullptr) return COMCTRL_E_FAIL;
    m_pending = writer;
    if (object != nullptr) {
        m_sendObject = *object;
    } else {
        m_sendObject = T_SENDOBJ{};
        m_sendObject.tag = userId();
    }
    return COMCTRL_OK;
}

// A failure has two meanings. From changeAction the message was not taken; from writeRequest it is
// in the slot and goes out later. passivePass tells them apart by looking at m_pending and
// m_sendObject.
uint32 DirectorySynchronizer::queueAndWrite(Writer writer, const T_SENDOBJ* object) {
    const uint32 r = changeAction(writer, object);
    return HLIB_FAILED(r) ? r : writeRequest();
}

void DirectorySynchronizer::clearLists() {
    m_sendQueue.clear();
    m_pendingNames.clear();
    m_outstandingNames.clear();
}

// Both lists start with the same names but shrink at different moments. With files a and b,
// handing over a leaves b in m_pendingNames, while m_outstandingNames keeps a and b until the
// outcome or the answer for a arrives.
void DirectorySynchronizer::fillFromDirectory() {
    m_pendingNames.clear();
    m_outstandingNames.clear();
    if (m_vdir == nullptr) return;
    for (auto it = m_vdir->find(FILECACHE::VDir::FIND_FILES, "*"); it != m_vdir->end();
         it = m_vdir->findNext(FILECACHE::VDir::FIND_FILES, "*", it)) {
        // Only plain names: the peer refuses any other, so its outcome would never come.
        if (!isPlainName((*it)->name())) continue;
        m_pendingNames.emplace_back((*it)->name());
        m_outstandingNames.emplace_back((*it)->name());
    }
}

// Stops echoes: a file that just came from the other end, or is still arriving, shows up as a
// local change and would otherwise be sent straight back. With time stamps the question may also
// drop an outdated entry from m_received.
bool DirectorySynchronizer::isRefused(const char* name) {
    if (m_filter != nullptr && m_filter->isSendFiltered(name)) return true;
    if (m_received != nullptr && m_received->isReceivedItem(name)) return true;
    for (unsigned k = 0; m_receiving != nullptr && k < m_count; ++k) {
        if (m_receiving[k].isReceivingItem(name)) return true;
    }
    return false;
}

// Keeps each name in the queue once. With a, b queued, adding b at the front gives b, a; adding b
// at the back returns DS_ALREADY and leaves the order alone. Refused names are not queued in
// either case.
uint32 DirectorySynchronizer::reserveSending(const char* name, bool front) {
    if (name == nullptr) return COMCTRL_E_ARG;
    if (isRefused(name)) return DS_ALREADY;
    if (front) {
        m_sendQueue.remove(name);
        m_sendQueue.emplace_front(name);
        return COMCTRL_OK;
    }
    if (listed(m_sendQueue, name)) return DS_ALREADY;
    m_sendQueue.emplace_back(name);
    return COMCTRL_OK;
}

void DirectorySynchronizer::memorizeReceiving(const char* name) {
    auto it = std::find(m_sendQueue.begin(), m_sendQueue.end(), name);
    // A queued send of this name is dropped, since the file has just been replaced or removed by a
    // transfer and the reason for sending it has gone.
    if (it != m_sendQueue.end()) m_sendQueue.erase(it);
    if (m_received != nullptr) (void)m_received->append(name);
}

// name must not be null, as it is copied into a std::string. The tag is 0 here, unlike messages
// queued without an object, which carry the user id.
uint32 DirectorySynchronizer::existFile(const char* name) {
    T_SENDOBJ object;
    object.tag = 0;
    object.name = name;
    return queueAndWrite(&DirectorySynchronizer::writeExistFile, &object);
}

// An empty file name marks a free transferer. Null means that all are busy or that initialize has
// not run.
FileTransferer* DirectorySynchronizer::getFreeTxTransferer() {
    for (unsigned k = 0; m_sending != nullptr && k < m_count; ++k) {
        if (m_sending[k].fileName()[0] == '\0') return &m_sending[k];
    }
    return nullptr;
}

const FileTransferer* DirectorySynchronizer::getFreeTxTransferer() const {
    return const_cast<DirectorySynchronizer*>(this)->getFreeTxTransferer();
}

uint32 DirectorySynchronizer::synchronizeFile(bool receive, const char* name) {
    if (name == nullptr) return COMCTRL_E_ARG;
    if (m_vdir == nullptr) return COMCTRL_E_CLOSED;
    FileTransferer* t = getFreeTxTransferer();
    if (t == nullptr) return COMCTRL_E_BUSY;
    // A file to be sent that is not in the directory becomes a removal at the other end, so
    // deletions travel the same way as changes.
    if (!receive && !listsFile(name)) return t->remove(name);
    return t->transfer(receive, name);
}

uint32 DirectorySynchronizer::compliteDirectorySync() {
    return queueAndWrite(&DirectorySynchronizer::writeComplitedDir, nullptr);
}

uint32 DirectorySynchronizer::resultStartSync() {
    return queueAndWrite(&DirectorySynchronizer::writeStartDirSyncAnswer, nullptr);
}

uint32 DirectorySynchronizer::stopFiles() {
    for (FileTransferer* array : {m_sending, m_receiving}) {
        for (unsigned k = 0; array != nullptr && k < m_count; ++k) (void)array[k].cancel();
    }
    return COMCTRL_OK;
}

// Steps through the directory's files by name. With files a, b, c, null gives a, a gives b and c
// gives null. A name that is no longer listed starts again at a, so a caller walking the files can
// meet some of them twice.
const char* DirectorySynchronizer::getAssociationName(const char* name) const {
    if (m_vdir == nullptr) return nullptr;
    auto first = m_vdir->find(FILECACHE::VDir::FIND_FILES, "*");
    if (name != nullptr) {
        for (auto it = first; it != m_vdir->end(); it = m_vdir->findNext(FILECACHE::VDir::FIND_FILES, "*", it)) {
            if (std::strcmp((*it)->name(), name) == 0) {
                auto next = m_vdir->findNext(FILECACHE::VDir::FIND_FILES, "*", it);
                return next != m_vdir->end() ? (*next)->name() : nullptr;
            }
        }
    }
    return first != m_vdir->end() ? (*first)->name() : nullptr;
}

// Local changes.
void DirectorySynchronizer::onDirStatusChanged(ChangeReason reason, const char* name) {
    if (m_vdir == nullptr || !isReady() || name == nullptr) return;
    if (FileTransferer::isTmpFile(name)) return;
    // Outside these two states changes are dropped; a later exchange reads the directory afresh in
    // fillFromDirectory. During the exchange they are queued, and synchronizedPass sends them once
    // it is over.
    if (m_status != SYNC_EXCHANGING && m_status != SYNC_SYNCHRONIZED) return;
    if (reason != REASON_ADDED && reason != REASON_DELETED && reason != REASON_MODIFIED) return;
    // A name the file layer refuses never reaches the peer: it would be refused there.
    if (!isPlainName(name)) return;
    // An added or modified file must still be there. A deleted one is queued all the same, and
    // synchronizedPass turns it into a removal because it is not listed.
    if (reason != REASON_DELETED && !listsFile(name)) return;
    (void)reserveSending(name, false);
    if (reason == REASON_DELETED) {
        uint32 now = 0;
        (void)oswrap_Get1msCount(&now);
        hlib_cfg_devicelog_head(kSrc, __LINE__);
        hlib_cfg_devicelog_msg("[i] ------ %s deleted [%d]ms\n", name, static_cast<int>(now));
    }
}

// Periodic passes.
uint32 DirectorySynchronizer::periodicHandle(unsigned elapsedMs) {
    // The transferers run first, since outcomes they report can shorten the lists; then the
    // directory is polled for changes, the waiting message is tried, and the pass for the current
    // status works with the result.
    if (!isReady()) return COMCTRL_E_CLOSED;
    for (FileTransferer* array : {m_sending, m_receiving}) {
        for (unsigned k = 0; k < m_count; ++k) (void)array[k].periodicHandle(elapsedMs);
    }
    // m_factoryState starts at 0 and is handed to the factory by address; from 2 on, the directory
    // is not polled here.
    if (m_factoryState < 2 && m_vdir->isWatching(this)) (void)m_vdir->checkModification();
    // A message that found no room is written again here; otherwise a passive pass would wait
    // for ever behind it.
    if (m_pending != nullptr) (void)writeRequest();
    switch (m_status) {
        case SYNC_EXCHANGING: (void)(m_active ? activePass() : passivePass()); break;
        case SYNC_SYNCHRONIZED: (void)synchronizedPass(); break;
        case SYNC_STOPPING: (void)stopPass(); break;
        default: break;
    }
    if (m_received != nullptr && m_received->isForgettable()) (void)m_received->clear();
    return COMCTRL_OK;
}

// Asks the active side about each local file. The name is copied because it is removed from the
// list it came from. If the slot is taken by another message, the name stays listed and is asked
// on a later pass.
uint32 DirectorySynchronizer::passivePass() {
    while (!m_pendingNames.empty()) {
        const std::string name = m_pendingNames.front();
        const uint32 r = existFile(name.c_str());
        if (HLIB_FAILED(r)) {
            // A question that found no room is kept as the pending message and asked from there.
            if (m_pending == &DirectorySynchronizer::writeExistFile && m_sendObject.name == name) {
                // The question now lives in the slot and periodicHandle writes it again; left in
                // the list, the name would be asked twice.
                m_pendingNames.remove(name);
            }
            return r;
        }
        m_pendingNames.remove(name);
    }
    return COMCTRL_OK;
}

// Hands out names while there are free transferers, and takes a name off the list only after a
// transferer accepted it, so a refused one is tried again on the next pass.
uint32 DirectorySynchronizer::activePass() {
    while (!m_pendingNames.empty()) {
        const std::string name = m_pendingNames.front();
        FileTransferer* t = getFreeTxTransferer();
        if (t == nullptr) break;
        // The file may have gone since fillFromDirectory listed it; the other end is then told to
        // remove it.
        const uint32 r = listsFile(name.c_str()) ? t->transfer(false, name.c_str()) : t->remove(name.c_str());
        if (HLIB_FAILED(r)) return r;
        m_pendingNames.remove(name);
    }
    // The exchange is over when no outcome is awaited, not when the names have been handed out. An
    // empty directory gets here on its first pass. The slot must be free too, as the completion
    // message needs it.
    if (!m_outstandingNames.empty() || m_pending != nullptr || m_vdir == nullptr) return COMCTRL_OK;
    const uint32 r = queueAndWrite(&DirectorySynchronizer::writeComplitedDir, nullptr);
    if (HLIB_SUCCEEDED(r)) (void)changeSyncStatus(SYNC_SYNCHRONIZED);
    return r;
}

uint32 DirectorySynchronizer::synchronizedPass() {
    while (!m_sendQueue.empty()) {
        FileTransferer* t = getFreeTxTransferer();
        if (t == nullptr) break;
        const std::string name = m_sendQueue.front();
        // The queue holds names without a reason; whether to send or to remove is decided here
        // from what the directory lists now. A file deleted and created again while queued is
        // therefore simply sent.
        const uint32 r = listsFile(name.c_str()) ? t->transfer(false, name.c_str()) : t->remove(name.c_str());
        if (HLIB_FAILED(r)) return r;
        m_sendQueue.pop_front();
    }
    return COMCTRL_OK;
}

// The first pass after a stop cancels the transfers; this and later passes wait until both arrays
// have no file name left. With nothing running, the status is idle after a single pass.
uint32 DirectorySynchronizer::stopPass() {
    if (m_stopPending) {
        (void)stopFiles();
        m_stopPending = false;
    }
    for (const FileTransferer* array : {m_sending, m_receiving}) {
        for (unsigned k = 0; k < m_count; ++k) {
            if (array[k].fileName()[0] != '\0') return COMCTRL_OK;
        }
    }
    return changeSyncStatus(SYNC_IDLE);
}

// Outcomes.
uint32 DirectorySynchronizer::notifyFileComplete(const char* name, FileTransStatus status) {
    if (name == nullptr) return COMCTRL_E_ARG;
    if (m_status != SYNC_EXCHANGING && m_status != SYNC_SYNCHRONIZED) return COMCTRL_OK;
    // On the active side this list holds awaited transfers. On the passive side it holds
    // unanswered questions, which receiveExistFileAnswer removes.
    if (m_active) m_outstandingNames.remove(name);
    // Files that came from the other end, and removals, are remembered so that the change they
    // cause in the directory is not sent back.
    if (status == FILE_TRANS_STATUS_RECEIVING || status == FILE_TRANS_STATUS_REMOVED) memorizeReceiving(name);
    if (IUnitComponentObserver* o = observer()) (void)o->notify(*this);
    return COMCTRL_OK;
}

uint32 DirectorySynchronizer::notifyFileFailure(const char* name, FileTransStatus status, unsigned code) {
    if (name == nullptr) return COMCTRL_E_ARG;
    if (m_status != SYNC_EXCHANGING && m_status != SYNC_SYNCHRONIZED) return COMCTRL_OK;
    if (!HLIB_FAILED(code)) return COMCTRL_OK;
    // A busy code on a send means try again; other failures give the name up. A transfer that
    // ended without a code arrives from the monitor as 0x80000000, which leaves 0 after masking
    // and so is not busy.
    if (status == FILE_TRANS_STATUS_SENDING && isBusyCode(code, isServerSide())) {
        if (m_status == SYNC_EXCHANGING) {
            // Offered again from the front of the exchange, so that the exchange still ends.
            if (m_active && listed(m_outstandingNames, name)) {
                // Removing before inserting keeps the name in the list once. It stays in
                // m_outstandingNames, so activePass cannot declare the exchange complete before
                // the retry has an outcome.
                m_pendingNames.remove(name);
                m_pendingNames.emplace_front(name);
            }
        } else {
            (void)reserveSending(name, true);
        }
    } else if (m_active) {
        // Without this, one file that cannot be transferred would keep activePass from ever
        // sending the completion message.
        m_outstandingNames.remove(name);
    }
    if (IUnitComponentObserver* o = observer()) (void)o->notify(*this);
    return COMCTRL_OK;
}

// Messages.
uint32 DirectorySynchronizer::eventReset() {
    (void)changeSyncStatus(SYNC_IDLE);
    // Without a directory the slot is empty anyway, because changeAction and answer fill it only
    // when there is one.
    if (m_vdir != nullptr) {
        m_pending = nullptr;
        m_sendObject = T_SENDOBJ{};
        m_sendObject.tag = userId();
    }
    clearLists();
    if (m_received != nullptr) (void)m_received->clear();
    return COMCTRL_OK;
}

// Writes the message in the slot, if there is one. size is set only when a message was written, so
// an empty slot leaves it as it was.
uint32 DirectorySynchronizer::eventSend(IWriteBuffer& view, unsigned* size, bool* again) {
    if (again != nullptr) *again = false;
    if (m_pending != nullptr) {
        const uint32 r = (this->*m_pending)(view, size, m_sendObject);
        // The slot is kept on failure, so the same message is written at the next attempt.
        if (HLIB_FAILED(r)) return r;
    }
    if (m_vdir != nullptr) {
        m_pending = nullptr;
        m_sendObject = T_SENDOBJ{};
        m_sendObject.tag = userId();
    }
    return COMCTRL_OK;
}

// Writes a reply straight into the view of the frame being handled, without going through the
// slot.
uint32 DirectorySynchronizer::answer(Writer writer, const T_SENDOBJ& object, IWriteBuffer& view, unsigned* size) {
    const uint32 r = (this->*writer)(view, size, object);
    // The low 16 bits equal to 6 match COMCTRL_E_NOSPACE (0x80000006). The reply then waits in the
    // slot, if that is free, and periodicHandle gets it sent; other errors are just returned.
    if (HLIB_FAILED(r) && (r & 0xFFFFu) == 6 && m_pending == nullptr && m_vdir != nullptr) {
        m_pending = writer;
        m_sendObject = object;
    }
    return r;
}

// Returns COMCTRL_OK and leaves keep false whatever the message holds, so malformed frames and
// unknown commands are consumed without effect. The handlers' results are dropped; a refusal
// reaches the other end as an answer message instead.
uint32 DirectorySynchronizer::eventReceived(IWriteBuffer& view, unsigned* size, const unsigned char* data,
                                            unsigned length, bool* keep) {
    if (keep != nullptr) *keep = false;
    unsigned command = 0;
    if (cnpGetCommand(data, length, CNP_VERSION, &command) != COMCTRL_OK) return COMCTRL_OK;
    switch (command) {
        case CNP_COMMAND_DS_STARTDIRSYNC: (void)receiveStartDirSync(view, size, data, length); break;
        case CNP_COMMAND_DS_STARTDIRSYNC_ANSWER: (void)receiveStartDirSyncAnswer(data, length); break;
        case CNP_COMMAND_DS_REQDIRSYNC: (void)receiveReqDirSync(view, size, data, length); break;
        case CNP_COMMAND_DS_REQDIRSYNC_ANSWER: (void)receiveReqDirSyncAnswer(data, length); break;
        case CNP_COMMAND_DS_FINISHDIRSYNC: (void)receiveFinishDirSync(view, size, data, length); break;
        case CNP_COMMAND_DS_FINISHDIRSYNC_ANSWER: (void)receiveFinishDirSyncAnswer(data, length); break;
        case CNP_COMMAND_DS_EXISTFILE: (void)receiveExistFile(view, size, data, length); break;
        case CNP_COMMAND_DS_EXISTFILE_ANSWER: (void)receiveExistFileAnswer(data, length); break;
        case CNP_COMMAND_DS_COMPLITEDDIR: (void)receiveCompliteDirSync(view, size, data, length); break;
        case CNP_COMMAND_DS_COMPLITEDDIR_ANSWER: (void)receiveCompliteDirSyncAnswer(data, length); break;
        default: break;
    }
    return COMCTRL_OK;
}

uint32 DirectorySynchronizer::receiveStartDirSync(IWriteBuffer& view, unsigned* size, const unsigned char* data,
                                                  unsigned length) {
    if (m_vdir == nullptr) return COMCTRL_E_FAIL;
    T_SENDOBJ object;
    const uint32 r = DirectorySynchronizeProtocol::Decode_StartDirSync(data, length, dirName(), &object.tag);
    // A message for another directory gets no answer, so that the object it belongs to can reply.
    if (r == COMCTRL_E_NOTMINE) return r;
    if (r != COMCTRL_OK) {
        object.result = cnpGetAnswer(r);
        return answer(&DirectorySynchronizer::writeStartDirSyncAnswer, object, view, size);
    }
    // The comparison relies on the order of the enumerators. SYNC_STARTING is let through, since
    // that is the status of a side that called start with take set.
    if (m_status >= SYNC_EXCHANGING) {
        object.result = DS_RESULT_STARTED;
        return answer(&DirectorySynchronizer::writeStartDirSyncAnswer, object, view, size);
    }
    m_active = false;
    fillFromDirectory();
    (void)changeSyncStatus(SYNC_EXCHANGING);
    // With files present the answer is held back until they have been asked about;
    // receiveExistFileAnswer sends it after the last one. An empty directory has nothing to ask
    // and answers at once, with the tag of the request.
    if (!m_pendingNames.empty()) return COMCTRL_OK;
    return answer(&DirectorySynchronizer::writeStartDirSyncAnswer, object, view, size);
}

uint32 DirectorySynchronizer::receiveStartDirSyncAnswer(const unsigned char* data, unsigned length) {
    if (m_vdir == nullptr) return COMCTRL_E_FAIL;
    unsigned tag = 0;
    unsigned result = 0;
    const uint32 r = DirectorySynchronizeProtocol::Decode_StartDirSyncAnswer(data, length, dirName(), &tag, &result);
    // Outside SYNC_STARTING the answer is late or repeated and must not restart an exchange.
    if (r == COMCTRL_E_NOTMINE || m_status != SYNC_STARTING) return r;
    if (r != COMCTRL_OK || HLIB_FAILED(result)) {
        (void)changeSyncStatus(SYNC_IDLE);
        return COMCTRL_OK;
    }
    // A good answer means that the other end has finished its questions and waits for files, so
    // this side takes the active part and lists what it has to send.
    m_active = true;
    fillFromDirectory();
    return changeSyncStatus(SYNC_EXCHANGING);
}

uint32 DirectorySynchronizer::receiveReqDirSync(IWriteBuffer& view, unsigned* size, const unsigned char* data,
                                                unsigned length) {
    if (m_vdir == nullptr) return COMCTRL_E_FAIL;
    T_SENDOBJ object;
    const uint32 r = DirectorySynchronizeProtocol::Decode_ReqDirSync(data, length, dirName(), &object.tag);
    if (r == COMCTRL_E_NOTMINE) return r;
    if (r != COMCTRL_OK) {
        object.result = cnpGetAnswer(r);
        return answer(&DirectorySynchronizer::writeReqDirSyncAnswer, object, view, size);
    }
    // Refused once an exchange has begun. An accepted request gets no ReqDirSyncAnswer: the
    // StartDirSync written below is the reply, and its answer is awaited in SYNC_STARTING.
    if (m_status >= SYNC_EXCHANGING) {
        object.result = DS_RESULT_STATE;
        return answer(&DirectorySynchronizer::writeReqDirSyncAnswer, object, view, size);
    }
    (void)changeSyncStatus(SYNC_STARTING);
    return answer(&DirectorySynchronizer::writeStartDirSync, object, view, size);
}

uint32 DirectorySynchronizer::receiveReqDirSyncAnswer(const unsigned char* data, unsigned length) {
    if (m_vdir == nullptr) return COMCTRL_E_FAIL;
    unsigned tag = 0;
    unsigned result = 0;
    const uint32 r = DirectorySynchronizeProtocol::Decode_ReqDirSyncAnswer(data, length, dirName(), &tag, &result);
    if (r == COMCTRL_E_NOTMINE || m_status != SYNC_STARTING) return r;
    // A refusal ends the attempt. A success changes nothing, since the StartDirSync from the other
    // end moves this side on.
    if (r != COMCTRL_OK || HLIB_FAILED(result)) (void)changeSyncStatus(SYNC_IDLE);
    return COMCTRL_OK;
}

uint32 DirectorySynchronizer::receiveFinishDirSync(IWriteBuffer& view, unsigned* size, const unsigned char* data,
                                                   unsigned length) {
    if (m_vdir == nullptr) return COMCTRL_E_FAIL;
    T_SENDOBJ object;
    const uint32 r = DirectorySynchronizeProtocol::Decode_FinishDirSync(data, length, dirName(), &object.tag);
    if (r == COMCTRL_E_NOTMINE) return r;
    if (r != COMCTRL_OK) {
        object.result = cnpGetAnswer(r);
        return answer(&DirectorySynchronizer::writeFinishDirSyncAnswer, object, view, size);
    }
    // A running exchange has transfers to cancel, so it goes through stopPass and reaches idle
    // later; a side that had not got that far is idle at once. In both cases the answer is written
    // now and does not wait for the transfers to end.
    if (m_status >= SYNC_EXCHANGING) {
        (void)changeSyncStatus(SYNC_STOPPING);
        clearLists();
        m_stopPending = true;
    } else {
        (void)changeSyncStatus(SYNC_IDLE);
    }
    return answer(&DirectorySynchronizer::writeFinishDirSyncAnswer, object, view, size);
}

uint32 DirectorySynchronizer::receiveFinishDirSyncAnswer(const unsigned char* data, unsigned length) {
    if (m_vdir == nullptr) return COMCTRL_E_FAIL;
    unsigned tag = 0;
    unsigned result = 0;
    // The answer changes no state: stopPass ends the stopping as soon as the transferers are free,
    // whether or not this message arrives.
    return DirectorySynchronizeProtocol::Decode_FinishDirSyncAnswer(data, length, dirName(), &tag, &result);
}

// Answers in any status, because the questions arrive while the asked side is still in
// SYNC_STARTING, waiting for its start to be answered.
uint32 DirectorySynchronizer::receiveExistFile(IWriteBuffer& view, unsigned* size, const unsigned char* data,
                                               unsigned length) {
    if (m_vdir == nullptr) return COMCTRL_E_FAIL;
    T_SENDOBJ object;
    const char* file = nullptr;
    const uint32 r = DirectorySynchronizeProtocol::Decode_ExistFile(data, length, dirName(), &object.tag, &file);
    if (r == COMCTRL_E_NOTMINE) return r;
    object.name = file != nullptr ? file : "";
    // The name is looked up exactly: a pattern or a path is a file this side does not have.
    object.result = r == COMCTRL_OK && listsFile(file) ? DS_RESULT_HAS_FILE : DS_RESULT_NO_FILE;
    return answer(&DirectorySynchronizer::writeExistFileAnswer, object, view, size);
}

uint32 DirectorySynchronizer::receiveExistFileAnswer(const unsigned char* data, unsigned length) {
    if (m_vdir == nullptr) return COMCTRL_E_FAIL;
    unsigned tag = 0;
    unsigned result = 0;
    const char* file = nullptr;
    const uint32 r =
        DirectorySynchronizeProtocol::Decode_ExistFileAnswer(data, length, dirName(), &tag, &file, &result);
    if (r != COMCTRL_OK || m_status != SYNC_EXCHANGING || HLIB_FAILED(result)) return r;
    // Only an answer about a name this side asked about and still awaits can delete a file.
    if (!isPlainName(file) || !listed(m_outstandingNames, file)) return COMCTRL_OK;
    // The passive side takes over the active side's contents, so a file the active side does not
    // have is deleted here.
    if (!m_active && result != DS_RESULT_HAS_FILE && listsFile(file)) (void)m_vdir->remove(file, false);
    m_outstandingNames.remove(file);
    // With a and b asked, the answer for a leaves b and nothing more happens; the answer for b
    // empties the list and releases the start answer that receiveStartDirSync held back.
    if (!m_outstandingNames.empty()) return COMCTRL_OK;
    return queueAndWrite(&DirectorySynchronizer::writeStartDirSyncAnswer, nullptr);
}

uint32 DirectorySynchronizer::receiveCompliteDirSync(IWriteBuffer& view, unsigned* size, const unsigned char* data,
                                                     unsigned length) {
    if (m_vdir == nullptr) return COMCTRL_E_FAIL;
    T_SENDOBJ object;
    (void)DirectorySynchronizeProtocol::Decode_ComplitedDir(data, length, dirName(), &object.tag);
    // The passive side learns here that the active one has sent everything. From now on both run
    // synchronizedPass and send their own changes. In another status the message is answered with
    // DS_RESULT_STATE and the status stays.
    if (m_status == SYNC_EXCHANGING) {
        (void)changeSyncStatus(SYNC_SYNCHRONIZED);
        if (IUnitComponentObserver* o = observer()) (void)o->notify(*this);
    } else {
        object.result = DS_RESULT_STATE;
    }
    return answer(&DirectorySynchronizer::writeComplitedDirAnswer, object, view, size);
}

uint32 DirectorySynchronizer::receiveCompliteDirSyncAnswer(const unsigned char* data, unsigned length) {
    if (m_vdir == nullptr) return COMCTRL_E_FAIL;
    unsigned tag = 0;
    unsigned result = 0;
    const uint32 r = DirectorySynchronizeProtocol::Decode_ComplitedDirAnswer(data, length, dirName(), &tag, &result);
    // activePass has already set SYNC_SYNCHRONIZED when it wrote the completion message, so this
    // answer only confirms it to the observer or, if it is a refusal, takes the status back to
    // idle.
    if (r == COMCTRL_E_NOTMINE || m_status != SYNC_SYNCHRONIZED) return r;
    if (r == COMCTRL_OK && !HLIB_FAILED(result)) {
        if (IUnitComponentObserver* o = observer()) (void)o->notify(*this);
        return COMCTRL_OK;
    }
    return changeSyncStatus(SYNC_IDLE);
}

// Writers.
#define COMCTRL_DS_WRITE(encode, ...)                                                 \
    unsigned pos = 0;                                                                 \
    const uint32 r = DirectorySynchronizeProtocol::encode(view, &pos, __VA_ARGS__); \
    if (r != COMCTRL_OK) return r;                                                    \
    if (size != nullptr) *size = pos;                                                 \
    return COMCTRL_OK

// The writers share one signature so that the slot can hold any of them and both eventSend and
// answer can call them. Each writes a whole message from position 0 and sets size only after the
// encoder succeeded, so a failed attempt can be repeated from the start.
uint32 DirectorySynchronizer::writeStartDirSync(IWriteBuffer& view, unsigned* size, const T_SENDOBJ& object) {
    COMCTRL_DS_WRITE(Encode_StartDirSync, dirName(), object.tag);
}
uint32 DirectorySynchronizer::writeStartDirSyncAnswer(IWriteBuffer& view, unsigned* size, const T_SENDOBJ& object) {
    COMCTRL_DS_WRITE(Encode_StartDirSyncAnswer, dirName(), object.tag, object.result);
}
uint32 DirectorySynchronizer::writeReqDirSync(IWriteBuffer& view, unsigned* size, const T_SENDOBJ& object) {
    COMCTRL_DS_WRITE(Encode_ReqDirSync, dirName(), object.tag);
}
uint32 DirectorySynchronizer::writeReqDirSyncAnswer(IWriteBuffer& view, unsigned* size, const T_SENDOBJ& object) {
    COMCTRL_DS_WRITE(Encode_ReqDirSyncAnswer, dirName(), object.tag, object.result);
}
uint32 DirectorySynchronizer::writeFinishDirSync(IWriteBuffer& view, unsigned* size, const T_SENDOBJ& object) {
    COMCTRL_DS_WRITE(Encode_FinishDirSync, dirName(), object.tag);
}
uint32 DirectorySynchronizer::writeFinishDirSyncAnswer(IWriteBuffer& view, unsigned* size, const T_SENDOBJ& object) {
    COMCTRL_DS_WRITE(Encode_FinishDirSyncAnswer, dirName(), object.tag, object.result);
}
// The name comes from the object, which eventSend clears only after this has returned, so the text
// stays valid while it is encoded.
uint32 DirectorySynchronizer::writeExistFile(IWriteBuffer& view, unsigned* size, const T_SENDOBJ& object) {
    COMCTRL_DS_WRITE(Encode_ExistFile, dirName(), object.tag, object.name.c_str());
}
// Sends back the name as it was asked, since receiveExistFileAnswer looks it up in its list of
// awaited names; a result without the matching name would be ignored there.
uint32 DirectorySynchronizer::writeExistFileAnswer(IWriteBuffer& view, unsigned* size, const T_SENDOBJ& object) {
    COMCTRL_DS_WRITE(Encode_ExistAnswer, dirName(), object.tag, object.name.c_str(), object.result);
}
uint32 DirectorySynchronizer::writeComplitedDir(IWriteBuffer& view, unsigned* size, const T_SENDOBJ& object) {
    COMCTRL_DS_WRITE(Encode_ComplitedDir, dirName(), object.tag);
}
uint32 DirectorySynchronizer::writeComplitedDirAnswer(IWriteBuffer& view, unsigned* size, const T_SENDOBJ& object) {
    COMCTRL_DS_WRITE(Encode_ComplitedDirAnswer, dirName(), object.tag, object.result);
}

#undef COMCTRL_DS_WRITE

}  // namespace ComControl
