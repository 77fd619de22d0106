/*
 * Moves files between this side and a peer with a small message protocol, one transfer at a time.
 * Local calls queue a writer that eventSend runs later, while a received message goes through
 * eventReceived to a receive method that answers at once through emit. Both paths share m_status,
 * m_fileName and accessor slot 0, and finish brings that state back to rest. Incoming data is
 * written to a temporary file, which commit renames to its target after the last chunk. If the
 * target is busy, IncompleteFiles keeps the data and periodicHandle retries the rename. An
 * accessor must be set before a transfer can start.
 */
#include "comctrl_FileTransferer.h"

#include "comctrl_ConsoleNetworkProtocol.h"
#include "comctrl_Defs.h"
#include "comctrl_FileAccessor.h"
#include "dbgc_stdapi.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace ComControl {

namespace {

bool isSlash(char c) { return c == '/' || c == '\\'; }

// True for the general file failure and the codes up to 0xA above it, the span cnvAccessorErr
// produces: FACC_E_BUSY gives 0x80002001 and FACC_E_NOMEM, the last, 0x8000200A. Several answer
// writers end the transfer on these codes, so a new code outside the span would leave it running.
bool isFileCode(uint32 r) { return (r & 0xFFFFF000u) == FT_FILE_FAILURE && (r & 0xFFFu) <= 0xAu; }

// A null on either side does not match, so a name that a decoder left unset cannot equal an own
// name. At most n characters are compared.
bool sameText(const char* a, const char* b, size_t n) { return a != nullptr && b != nullptr && std::strncmp(a, b, n) == 0; }

// The answer to a failed preparation.
uint32 prepareAnswer(uint32 r) {
    // prepare returns two kinds of failure. Those that came through cnvAccessorErr are already
    // file codes and pass unchanged; the local ones are mapped by their low 16 bits below.
    if (isFileCode(r)) return r;
    switch (r & 0xFFFFu) {
        case 4: return 0x8000200Au;
        case 6:
        case 11: return 0x80002006u;
        default: return FT_FILE_FAILURE;
    }
}

// Meant for log lines: on a 64-bit platform the cast keeps just the lower 32 bits, so the value
// helps to tell objects apart in a trace but cannot be turned back into a pointer.
unsigned objectAddress(const void* p) { return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p)); }

}  // namespace

// IncompleteFiles.
uint32 FileTransferer::IncompleteFiles::setAccessor(IFileAccessor* accessor) {
    // Borrowed, not owned: the accessor must outlive its use here or be replaced, and null
    // switches the work on held files off.
    m_accessor = accessor;
    return COMCTRL_OK;
}

uint32 FileTransferer::IncompleteFiles::setMonitor(IProgressMonitor* monitor) {
    m_monitor = monitor;
    return COMCTRL_OK;
}

uint32 FileTransferer::IncompleteFiles::push_back(const std::string& name) {
    // A name already listed is not added twice, so resolve renames and reports a waiting file
    // once. The list holds the name below the temporary path, not the target name.
    for (const std::string& n : m_names) {
        if (n == name) return COMCTRL_OK;
    }
    // Copying the text can throw when memory runs out; callers work with result codes, so the
    // exception is turned into one here.
    try {
        m_names.push_back(name);
    } catch (...) {
        return COMCTRL_E_NOMEM;
    }
    return COMCTRL_OK;
}

// Compares target names: each entry is turned back into the name it is waiting for, so callers ask
// with the plain relative name. The match is exact, and commit stored the target with '/'
// separators.
bool FileTransferer::IncompleteFiles::contains(const char* name, const char* tmpPath) const {
    if (name == nullptr) return false;
    for (const std::string& stored : m_names) {
        const std::string actual = getActualName(stored, tmpPath);
        if (!actual.empty() && actual == name) return true;
    }
    return false;
}

// Undoes the naming done in commit. With tmpPath "tmp/", the stored "tmp/a/TMPabc0010000_x.bin"
// loses the path, giving "a/TMPabc0010000_x.bin"; the base name starts at 2, and erasing 14
// characters there leaves "a/x.bin". The cut goes by count, not by looking for '_', so it depends
// on the temporary base name being exactly 13 characters long.
std::string FileTransferer::IncompleteFiles::getActualName(const std::string& stored, const char* tmpPath) {
    // A 13-character temporary base name and its '_' precede the file's own base name.
    constexpr size_t kPrefix = 14;
    // The prefix and at least one character of the real name are needed. The empty string tells
    // contains and resolve that there is no target.
    if (stored.size() < kPrefix + 1) return std::string();
    std::string rest = stored;
    if (tmpPath != nullptr && tmpPath[0] != '\0' && std::strlen(tmpPath) <= kNameCapacity - 1 &&
        rest.compare(0, std::strlen(tmpPath), tmpPath) == 0) {
        rest.erase(0, std::strlen(tmpPath));
    }
    // Folders of the target lie between the temporary path and the base name; erasing at the base
    // keeps them.
    const size_t base = getSlashPos(rest);
    rest.erase(base, kPrefix);
    return rest;
}

// Tries again to give each held file its target name. An entry leaves the list when it is renamed
// or cannot be completed, and stays when the target is still busy. Entries handled before an
// exception are already gone from the list, so the next call continues with the rest.
uint32 FileTransferer::IncompleteFiles::resolve(const char* tmpPath) {
    if (m_accessor == nullptr || m_names.empty()) return COMCTRL_OK;
    try {
        for (auto it = m_names.begin(); it != m_names.end();) {
            const std::string actual = getActualName(*it, tmpPath);
            unsigned isDirectory = 0;
            // An entry without a derivable name or without an existing plain file as its target is
            // dropped. erase returns the next entry, so the branches that use it must not also
            // advance the iterator.
            if (actual.empty() || HLIB_FAILED(m_accessor->exists(0, actual.c_str(), &isDirectory)) ||
                isDirectory != 0) {
                it = m_names.erase(it);
                continue;
            }
            // The identity is read while the file still has its stored name and is passed to the
            // monitor after the rename. A failed hash does not hold the file back; it is then
            // reported with length 0.
            unsigned char identity[kIdentityCapacity] = {};
            unsigned length = 0;
            if (HLIB_FAILED(m_accessor->hash(0, it->c_str(), identity, sizeof(identity), &length))) {
                std::memset(identity, 0, sizeof(identity));
                length = 0;
            }
            const uint32 r = m_accessor->rename(0, it->c_str(), actual.c_str());
            if (HLIB_FAILED(r)) {
                // FACC_E_BUSY is 0x80000004, so its low 16 bits are 4: the entry stays for the
                // next call. After another failure it is not retried.
                if ((r & 0xFFFFu) == 4) {
                    ++it;
                } else {
                    it = m_names.erase(it);
                }
                continue;
            }
            (void)m_accessor->sync(0);
            if (m_monitor != nullptr) {
                (void)m_monitor->update(actual.c_str(), FILE_TRANS_STATUS_RECEIVING, 0, identity, length, true);
            }
            it = m_names.erase(it);
        }
    } catch (...) {
        return COMCTRL_E_NOMEM;
    }
    return COMCTRL_OK;
}

// Reports each held file as cancelled and forgets it, without touching the file itself. It has to
// come after remove, which needs the names listed here.
uint32 FileTransferer::IncompleteFiles::clear() {
    while (!m_names.empty()) {
        if (m_monitor != nullptr) (void)m_monitor->cancel(m_names.front().c_str(), FILE_TRANS_STATUS_RECEIVING, 0);
        m_names.pop_front();
    }
    return COMCTRL_OK;
}

// Deletes the held files but leaves their names listed, so that clear can still report them. A
// file that cannot be deleted does not stop the loop.
uint32 FileTransferer::IncompleteFiles::remove() {
    if (m_accessor == nullptr) return COMCTRL_OK;
    for (const std::string& name : m_names) (void)m_accessor->remove(0, name.c_str());
    return COMCTRL_OK;
}

// FileTransferer.
FileTransferer::FileTransferer()
    : m_usage(nullptr),
      m_accessor(nullptr),
      m_name{},
      m_tmpPath{},
      m_tmpFileName{},
      m_id(-1),
      m_monitor(nullptr),
      m_status(STATUS_IDLE),
      m_pending(nullptr),
      m_sendObject(),
      m_currentName(nullptr),
      m_fileName{},
      m_identity{},
      m_identityLength(0),
      m_fileSize(0),
      m_transferred(0),
      m_idleMs(0),
      m_peerNameLimit(kMaxPeerFileName),
      m_flatNames(false) {}

FileTransferer::~FileTransferer() = default;

// Must run before the first temporary name is built, because id supplies its three digits. The
// initial -1 would print as "-01", which isTmpFile does not accept as digits.
uint32 FileTransferer::initialize(bool serverSide, IUnitComponentObserver& observer, int id) {
    bindUnit(serverSide, observer);
    m_id = id;
    return COMCTRL_OK;
}

uint32 FileTransferer::setUsage(const char* text) {
    // The pointer is kept, not the text, so the text must stay valid while temporary names may be
    // built. A name once built is reused, so a new usage takes effect after setTmpPath has cleared
    // the old name.
    m_usage = text;
    return COMCTRL_OK;
}

uint32 FileTransferer::setAccessor(const char* name, IFileAccessor* accessor, unsigned tag) {
    if (name == nullptr || strnlen(name, kNameCapacity + 1) > kNameCapacity) return COMCTRL_E_ARG;
    // Done before any field changes, so that a failure leaves the former name and accessor in
    // force.
    const uint32 r = extendReceiveBufferSize(FileTransfererProtocol::getMaxBufferSize());
    if (HLIB_FAILED(r)) return r;
    // strncpy writes no terminator when the text fills its limit; zeroing the field first leaves
    // one behind the copy.
    std::memset(m_name, 0, sizeof(m_name));
    std::strncpy(m_name, name, kNameCapacity - 1);
    m_accessor = accessor;
    (void)m_incomplete.setAccessor(accessor);
    setUserId(tag);
    // Starts from the protocol's limit each time, so a limit lowered for a former accessor does
    // not carry over to the new one.
    m_peerNameLimit = kMaxPeerFileName;
    // A long root leaves less room for names: with a nameRoom of 200 the limit drops from 255 to
    // 200. nameRoom is 0 until the accessor is initialised, and a limit of 0 would refuse every
    // peer name, so initialise the accessor first; the value is read once, here.
    if (const FileAccessor* rooted = dynamic_cast<const FileAccessor*>(accessor)) {
        if (rooted->nameRoom() < m_peerNameLimit) m_peerNameLimit = rooted->nameRoom();
    }
    // A temporary path set before there was an accessor was just recorded by setTmpPath; its
    // folder is made now. Both results are ignored, since the folder may be absent before the
    // removal or still exist after it.
    if (m_accessor != nullptr && m_tmpPath[0] != '\0') {
        (void)m_accessor->removeDir(0, m_tmpPath);
        (void)m_accessor->makeDir(0, m_tmpPath);
    }
    return COMCTRL_OK;
}

uint32 FileTransferer::setTmpPath(const char* path) {
    // Held files are listed with the current path in front. After a change getActualName could no
    // longer strip it and would derive wrong targets, so the path is fixed until the list is
    // empty.
    if (m_status != STATUS_IDLE || !m_incomplete.empty()) return COMCTRL_E_CLOSED;
    // strnlen stops at the capacity, so an overlong path shows up as n equal to it and is refused
    // below. A path of capacity - 2 characters can still take its '/' and the terminator; one of
    // capacity - 1 must already end in a separator.
    const size_t n = path != nullptr ? strnlen(path, kTmpPathCapacity) : 0;
    // The path and its final separator must fit the field.
    if (n >= kTmpPathCapacity || (n == kTmpPathCapacity - 1 && !isSlash(path[n - 1]))) return COMCTRL_E_CLOSED;
    // The old folder goes first, because its name is lost once the field is overwritten.
    if (m_accessor != nullptr && m_tmpPath[0] != '\0') (void)m_accessor->removeDir(0, m_tmpPath);
    std::memset(m_tmpPath, 0, sizeof(m_tmpPath));
    // The cached temporary name still contains the old path; clearing it makes the next receive
    // build a new one.
    m_tmpFileName[0] = '\0';
    // An empty path is allowed and gives temporary names without a folder part. Returning here
    // also keeps path[n - 1] below from indexing before the text.
    if (n == 0) return COMCTRL_OK;
    std::memcpy(m_tmpPath, path, n);
    if (!isSlash(path[n - 1])) m_tmpPath[n] = '/';
    if (m_accessor == nullptr) return COMCTRL_OK;
    (void)m_accessor->removeDir(0, m_tmpPath);
    const uint32 r = m_accessor->makeDir(0, m_tmpPath);
    // Without its folder the path is of no use, so the object goes on with no temporary path. The
    // former path is not restored.
    if (HLIB_FAILED(r)) {
        std::memset(m_tmpPath, 0, sizeof(m_tmpPath));
        return COMCTRL_E_CLOSED;
    }
    return r;
}

uint32 FileTransferer::setProgressMonitor(IProgressMonitor* monitor) {
    // Held files report to the same monitor, so both pointers change together. Null turns
    // reporting off.
    m_monitor = monitor;
    (void)m_incomplete.setMonitor(monitor);
    return COMCTRL_OK;
}

// A message with just the tag set. Its null names have a meaning: the answer writers then fall
// back to m_name and m_fileName, and isResendable lets the message wait.
FileTransferer::T_SENDOBJ FileTransferer::freshObject() const {
    T_SENDOBJ o;
    o.tag = userId();
    return o;
}

void FileTransferer::clearPending() {
    m_pending = nullptr;
    m_sendObject = freshObject();
}

// Stores the writer and asks for a chance to send; eventSend runs it later. If the request itself
// fails, the writer stays stored and periodicHandle asks again.
uint32 FileTransferer::queue(Writer writer) {
    m_pending = writer;
    m_sendObject = freshObject();
    m_idleMs = 0;
    return writeRequest();
}

// Starts sending the named local file or fetching it from the peer. One operation runs at a time,
// and an unsent message counts as one too, so a cancel still waiting to go out also gives
// COMCTRL_E_BUSY.
uint32 FileTransferer::transfer(bool receive, const char* name) {
    if (!isSendable() || m_accessor == nullptr) return COMCTRL_E_CLOSED;
    if (m_status != STATUS_IDLE || m_pending != nullptr) return COMCTRL_E_BUSY;
    if (!receive) {
        // prepare opens the file, reads its size and tells the monitor, so a file that cannot be
        // opened fails here, before the peer hears of it.
        const uint32 r = prepare(false, true, true, name);
        if (HLIB_FAILED(r)) return r;
        m_status = STATUS_SENDING;
        m_transferred = 0;
        return queue(&FileTransferer::writeStartSend);
    }
    // The count stops at kFileNameCapacity, and the limit of 255 characters is what makes the
    // strcpy below fit the field.
    if (name == nullptr || name[0] == '\0' || strnlen(name, kFileNameCapacity) > kMaxPeerFileName) {
        return COMCTRL_E_ARG;
    }
    std::strcpy(m_fileName, name);
    // Just the name is fixed here. receiveStartSend opens the temporary file when the peer offers
    // the requested one.
    if (m_tmpFileName[0] == '\0') {
        const uint32 r = setTmpFileName();
        if (HLIB_FAILED(r)) {
            m_fileName[0] = '\0';
            return r;
        }
    }
    m_currentName = m_tmpFileName;
    m_status = STATUS_FETCHING;
    m_transferred = 0;
    return queue(&FileTransferer::writeReqSend);
}

// Asks the peer to delete a file on its side; no local file is touched.
uint32 FileTransferer::remove(const char* name) {
    if (!isSendable() || m_accessor == nullptr) return COMCTRL_E_CLOSED;
    if (m_status != STATUS_IDLE || m_pending != nullptr) return COMCTRL_E_BUSY;
    if (name == nullptr || name[0] == '\0' || strnlen(name, kFileNameCapacity) > kMaxPeerFileName) {
        return COMCTRL_E_ARG;
    }
    std::strcpy(m_fileName, name);
    m_status = STATUS_REMOVING;
    return queue(&FileTransferer::writeRemove);
}

// With nothing running there is nothing to tell the peer, and a remove request cannot be taken
// back. Otherwise the cancel message replaces a writer that has not run yet. m_fileName stays
// filled because writeCancel still has to name the file.
uint32 FileTransferer::cancel() {
    if (!isSendable()) return COMCTRL_E_CLOSED;
    if (m_status == STATUS_IDLE) return COMCTRL_OK;
    if (m_status == STATUS_REMOVING) return COMCTRL_E_BUSY;
    m_status = STATUS_IDLE;
    return queue(&FileTransferer::writeCancel);
}

uint32 FileTransferer::getProgress(bool* receiving, unsigned* done, unsigned* total) const {
    bool r = false;
    unsigned d = 0;
    unsigned t = 0;
    // The range test needs the four transfer states to stay next to each other in the enum. While
    // a fetch waits for the peer's offer, the total is still 0. Outside a transfer the outputs are
    // false, 0 and 0, and each output pointer may be null.
    if (m_status >= STATUS_SENDING && m_status <= STATUS_RECEIVING_DATA) {
        r = m_status == STATUS_FETCHING || m_status == STATUS_RECEIVING_DATA;
        d = m_transferred;
        t = m_fileSize;
    }
    if (receiving != nullptr) *receiving = r;
    if (done != nullptr) *done = d;
    if (total != nullptr) *total = t;
    return COMCTRL_OK;
}

bool FileTransferer::hasTemporaryFiles() const {
    // m_currentName points at the real file while sending and at the temporary one while
    // receiving, so the name has to be tested as well.
    return (m_currentName != nullptr && isTmpFile(m_currentName)) || !m_incomplete.empty();
}

// Recognises names from setTmpFileName, with or without the '_' and target name that commit
// appends. "TMPabc001" ends at index 9 and matches; "TMPabc0010000_x.bin" has its '_' at index 13
// and matches; "TMPabc001.bin" has a '.' at index 9 and does not. Characters 3 to 5 are free and 6
// to 8 must be digits.
bool FileTransferer::isTmpFile(const char* name) {
    if (name == nullptr) return false;
    const char* base = skipSlashPos(name);
    if (std::strncmp(base, "TMP", 3) != 0) return false;
    // Walk only as far as the text goes: stop at its terminator.
    for (unsigned i = 3; i < 9; ++i) {
        if (base[i] == '\0') return false;
        if (i >= 6 && (base[i] < '0' || base[i] > '9')) return false;
    }
    for (unsigned i = 9; i <= 13; ++i) {
        if (base[i] == '_' || base[i] == '\0') return true;
        if (base[i] == '.') return false;
    }
    return false;
}

// Asks with the target name, not the temporary one. A file counts as being received while its data
// arrives and also afterwards, as long as it is held back for a busy target.
bool FileTransferer::isReceivingItem(const char* name) const {
    if (name == nullptr) return false;
    if ((m_status == STATUS_FETCHING || m_status == STATUS_RECEIVING_DATA) &&
        sameText(m_fileName, name, kFileNameCapacity)) {
        return true;
    }
    return m_incomplete.contains(name, m_tmpPath);
}

uint32 FileTransferer::periodicHandle(unsigned elapsedMs) {
    // Held files belong to transfers that are already over, so they are retried even when the
    // state is idle.
    const uint32 resolved = m_incomplete.resolve(m_tmpPath);
    // Covers messages that could not be written earlier; eventSend clears m_pending once the
    // writer succeeds.
    if (m_pending != nullptr) (void)writeRequest();
    if (m_status == STATUS_IDLE) return resolved;
    m_idleMs += elapsedMs;
    // The current interval does not count, so one long gap between calls cannot end a transfer by
    // itself. Were the limit 1000 and the calls 300 apart, the fourth call would see 1200 against
    // 1300 and go on, and the fifth 1500 against 1300 and stop. The 64-bit sum cannot wrap.
    if (uint64(m_idleMs) <= uint64(elapsedMs) + kTimeoutMs) return resolved;
    dbgPrintf("FileTransferer[%08X:%s]::periodicHandle(%d): TIMEOUT!! %d \"%s\"\n", objectAddress(this), m_name,
              static_cast<int>(elapsedMs), static_cast<int>(m_status), m_fileName);
    // TMP_DISCARD drops the running transfer but leaves files held for a busy target in place.
    const uint32 r = finish(TMP_DISCARD, NOTIFY_CANCEL, nullptr);
    m_idleMs = 0;
    return r;
}

// Ends the running transfer and also deletes the held files, which the timeout leaves alone.
uint32 FileTransferer::eventReset() { return finish(TMP_DISCARD_ALL, NOTIFY_CANCEL_ALL, nullptr); }

uint32 FileTransferer::eventSend(IWriteBuffer& view, unsigned* size, bool* again) {
    if (again != nullptr) *again = false;
    if (m_pending != nullptr) {
        // The writer gets a copy of m_sendObject. It needs one, because finish may run inside the
        // writer and resets the member through clearPending. On failure the writer stays pending
        // and is tried again later.
        const uint32 r = (this->*m_pending)(view, size, m_sendObject);
        if (HLIB_FAILED(r)) return r;
    }
    clearPending();
    m_idleMs = 0;
    return COMCTRL_OK;
}

uint32 FileTransferer::eventReceived(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned length,
                                     bool* keep) {
    if (keep != nullptr) *keep = false;
    unsigned command = 0;
    // A message whose command cannot be read is skipped with COMCTRL_OK, just like an unknown
    // command below.
    if (cnpGetCommand(data, length, CNP_VERSION, &command) != COMCTRL_OK) return COMCTRL_OK;
    switch (command) {
        case CNP_COMMAND_FT_STARTSEND: return receiveStartSend(view, size, data, length);
        case CNP_COMMAND_FT_STARTSEND_ANSWER: return receiveStartSendAnswer(view, size, data, length);
        case CNP_COMMAND_FT_REQSEND: return receiveReqSend(view, size, data, length);
        case CNP_COMMAND_FT_REQSEND_ANSWER: return receiveReqSendAnswer(data, length);
        case CNP_COMMAND_FT_SEND: return receiveSend(view, size, data, length);
        case CNP_COMMAND_FT_SEND_ANSWER: return receiveSendAnswer(view, size, data, length);
        case CNP_COMMAND_FT_CANCEL: return receiveCancel(view, size, data, length);
        case CNP_COMMAND_FT_CANCEL_ANSWER: return receiveCancelAnswer(data, length);
        case CNP_COMMAND_FT_REMOVE: return receiveRemove(view, size, data, length);
        case CNP_COMMAND_FT_REMOVE_ANSWER: return receiveRemoveAnswer(data, length);
        default: return COMCTRL_OK;
    }
}

// Helpers.
uint32 FileTransferer::cnvAccessorErr(unsigned e) {
    // FACC_EOF is a success code and becomes COMCTRL_OK. The codes from FACC_E_BUSY to
    // FACC_E_NOMEM are shifted as a block: FACC_E_NOENT, 0x80000005, becomes 0x80002002.
    // Renumbering them would change what the peer is told. Codes outside the block become the
    // general failure.
    if (HLIB_SUCCEEDED(e)) return COMCTRL_OK;
    if (e >= FACC_E_BUSY && e <= FACC_E_NOMEM) return 0x80002001u + (e - FACC_E_BUSY);
    return FT_FILE_FAILURE;
}

uint32 FileTransferer::cnvOwnErr2CnpAnswer(unsigned e, bool receiving) {
    if (HLIB_SUCCEEDED(e)) return COMCTRL_OK;
    if ((e & 0xF000u) == 0x2000u) return cnpGetAnswer((e & 0xFFFFu) | 0x80000000u);
    const unsigned low = e & 0xFFFFu;
    if (receiving) {
        if (low == 4) return 0x8000200Au;
        if (low == 6 || low == 11) return 0x80002006u;
        return FT_FILE_FAILURE;
    }
    if (low == 4 || low == 6) return 0x80000004u;
    if (low == 11) return 0x80000002u;
    return 0x80000000u;
}

// A message can wait when the failure has low code 6 and the message carries no names of its own.
// Names set by echoOf are borrowed pointers from the received message and must not be used after
// its event has ended.
bool FileTransferer::isResendable(unsigned e, const T_SENDOBJ& object) {
    return (e & 0xFFFFu) == 6 && object.name == nullptr && object.fileName == nullptr;
}

FileTransStatus FileTransferer::getMonitorAction(E_STATUS s) {
    switch (s) {
        case STATUS_IDLE: return FILE_TRANS_STATUS_IDLE;
        case STATUS_SENDING:
        case STATUS_SENDING_DATA: return FILE_TRANS_STATUS_SENDING;
        case STATUS_FETCHING:
        case STATUS_RECEIVING_DATA: return FILE_TRANS_STATUS_RECEIVING;
        case STATUS_REMOVING: return FILE_TRANS_STATUS_REMOVING;
        default: return FILE_TRANS_STATUS_INVALID;
    }
}

// Index of the first character of the base name: 4 for "a/b\c.bin", 0 without a separator, and the
// full length when the text ends in one.
size_t FileTransferer::getSlashPos(const std::string& s) {
    const size_t p = s.find_last_of("/\\");
    return p == std::string::npos ? 0 : p + 1;
}

// The same split for a C string, which must not be null. The result points into s, so it lives no
// longer than s.
const char* FileTransferer::skipSlashPos(const char* s) {
    const char* base = s;
    for (const char* p = s; *p != '\0'; ++p) {
        if (isSlash(*p)) base = p + 1;
    }
    return base;
}

// Fills the buffer to a fixed width: with size 4, "ab" gives "ab_", no usage gives "___", and
// longer text is cut to three characters. The constant width matters because isTmpFile and
// getActualName find their places in the name by counting.
uint32 FileTransferer::getFileNameUsage(char* buffer, unsigned size) const {
    if (buffer == nullptr || size == 0) return COMCTRL_E_ARG;
    unsigned i = 0;
    for (; i + 1 < size && m_usage != nullptr && m_usage[i] != '\0'; ++i) buffer[i] = m_usage[i];
    for (; i + 1 < size; ++i) buffer[i] = '_';
    buffer[size - 1] = '\0';
    return COMCTRL_OK;
}

// Builds an answer that repeats the peer's own names. Missing names become empty texts, not null,
// since null would make the writers put this unit's names there. The pointers are borrowed, so
// such an answer has to be written within the current event.
FileTransferer::T_SENDOBJ FileTransferer::echoOf(unsigned tag, const char* name, const char* file) const {
    T_SENDOBJ o = freshObject();
    o.tag = tag;
    o.name = name != nullptr ? name : "";
    o.fileName = file != nullptr ? file : "";
    return o;
}

// First check of a request: a decoding error becomes the matching answer code, and a message
// addressed to another name gets FT_RESULT_MISMATCH. COMCTRL_OK means the request may be handled.
uint32 FileTransferer::refusal(uint32 decoded, const char* name) const {
    if (decoded != COMCTRL_OK) return cnpGetAnswer(decoded);
    return isOwnName(name) ? COMCTRL_OK : FT_RESULT_MISMATCH;
}

bool FileTransferer::isOwnName(const char* name) const { return sameText(name, m_name, kNameCapacity); }

bool FileTransferer::isOwnFile(const char* name) const { return sameText(name, m_fileName, kFileNameCapacity); }

// Used where the peer chose the name: an offer that arrives while idle, a request to send and a
// remove. A fetch skips it, because its name came from the local caller.
bool FileTransferer::isPeerNameAcceptable(const char* name) const {
    return isSafePeerFileName(name, !m_flatNames, m_peerNameLimit);
}

// Path, "TMP", three usage characters, three digits and the port name, so id 1 with usage "abc"
// starts as "TMPabc001". getActualName expects the part after the path to be 13 characters long.
uint32 FileTransferer::setTmpFileName() {
    char usage[4];
    (void)getFileNameUsage(usage, sizeof(usage));
    const int n = std::snprintf(m_tmpFileName, sizeof(m_tmpFileName), "%sTMP%s%03d%s", m_tmpPath, usage, m_id,
                                portname());
    // snprintf returns the length it needed, so a value at or above the field size means the name
    // was cut. Clearing it makes callers see that there is no name and build it again next time.
    if (n < 0 || static_cast<unsigned>(n) >= sizeof(m_tmpFileName)) {
        m_tmpFileName[0] = '\0';
        return COMCTRL_E_ARG;
    }
    return COMCTRL_OK;
}

// Sets the names for a transfer and, with open, opens slot 0: the temporary file when receiving,
// the named file when sending. setName is false when a running fetch continues, because m_fileName
// is already set then. m_status is left to the caller, which changes it after success.
uint32 FileTransferer::prepare(bool receive, bool open, bool setName, const char* name) {
    if (name == nullptr || name[0] == '\0') return COMCTRL_E_ARG;
    if (setName) {
        if (strnlen(name, kFileNameCapacity) > kMaxPeerFileName) {
            m_fileName[0] = '\0';
            return COMCTRL_E_ARG;
        }
        std::strcpy(m_fileName, name);
    }
    if (receive) {
        if (m_tmpFileName[0] == '\0') {
            const uint32 r = setTmpFileName();
            if (HLIB_FAILED(r)) {
                m_fileName[0] = '\0';
                return r;
            }
        }
        m_currentName = m_tmpFileName;
    } else {
        m_currentName = m_fileName;
    }
    if (!open) return COMCTRL_OK;
    uint32 code = FT_FILE_FAILURE;
    if (m_accessor != nullptr) {
        // For receiving, the open is all that is needed, since the size comes from the peer's
        // offer. For sending, the size is read next and the monitor is told.
        uint32 r = m_accessor->open(0, m_currentName, receive ? 0u : 3u);
        if (HLIB_SUCCEEDED(r) && receive) return COMCTRL_OK;
        if (HLIB_SUCCEEDED(r)) {
            unsigned size = 0;
            // A file whose size cannot be read is not sent, and slot 0 is closed again so that the
            // next open finds it free.
            r = m_accessor->size(0, m_currentName, &size);
            if (HLIB_SUCCEEDED(r)) {
                m_fileSize = size;
                if (m_monitor != nullptr) (void)m_monitor->start(m_fileName, FILE_TRANS_STATUS_SENDING, size);
                return COMCTRL_OK;
            }
            (void)m_accessor->close(0);
        }
        code = cnvAccessorErr(r);
    }
    // Undoes just what this call set. In a continued fetch the name stays, so that the answer can
    // still name the file and finish can report it.
    if (setName) {
        m_fileName[0] = '\0';
        m_currentName = nullptr;
    }
    return code;
}

// Moves the finished temporary file to its target. finish must have closed slot 0 before, and the
// accessor must not be null.
uint32 FileTransferer::commit() {
    std::string target(m_fileName);
    for (char& c : target) {
        if (c == '\\') c = '/';
    }
    // Makes the parent folders from the top down: for "a/b/c.bin" first "a", then "a/b". The
    // results are ignored because the folders may already exist; if one is really absent, the
    // rename below fails. A leading separator gives no folder.
    for (size_t p = target.find('/'); p != std::string::npos; p = target.find('/', p + 1)) {
        if (p > 0) (void)m_accessor->makeDir(0, target.substr(0, p).c_str());
    }
    const uint32 r = m_accessor->rename(0, m_tmpFileName, target.c_str());
    if (HLIB_SUCCEEDED(r)) {
        (void)m_accessor->sync(0);
        return COMCTRL_OK;
    }
    // Example with path "tmp/", temporary file "tmp/TMPabc0010000" and target "a/x.bin": the
    // folder is "tmp/a/" and the new name "tmp/a/TMPabc0010000_x.bin". Moving the data away also
    // frees the temporary name for the next transfer.
    if (r == FACC_E_BUSY) {
        // Kept beside the temporary file until the target is free (IncompleteFiles::resolve).
        const size_t base = getSlashPos(target);
        const std::string folder = std::string(m_tmpPath) + target.substr(0, base);
        const std::string alternative =
            folder + skipSlashPos(m_tmpFileName) + "_" + target.substr(base);
        if (base > 0) (void)m_accessor->makeDir(0, folder.c_str());
        if (HLIB_SUCCEEDED(m_accessor->rename(0, m_tmpFileName, alternative.c_str()))) {
            (void)m_incomplete.push_back(alternative);
        }
    }
    // After a move to the alternative name the temporary name no longer exists, so this deletes
    // the data just when nothing else holds it.
    if (HLIB_SUCCEEDED(m_accessor->exists(0, m_tmpFileName, nullptr))) (void)m_accessor->remove(0, m_tmpFileName);
    // The error is returned even when the file is held back, so finish does not report completion;
    // resolve does that after the later rename.
    return cnvAccessorErr(r);
}

// The common end of a transfer: closes the slot, settles the temporary file, resets the state and
// tells the monitor, in that order. A failed commit is the one error it returns.
uint32 FileTransferer::finish(E_TMPFILE_OPERATION op, E_NOTIFY_OPERATION notify, const U_NOTIFY_OPTION* option) {
    uint32 result = COMCTRL_OK;
    // Closed first, so that the rename or removal below does not meet its own open file.
    if (m_accessor != nullptr && m_accessor->isOpen(0) == 1) (void)m_accessor->close(0);
    const bool receiving = m_status == STATUS_FETCHING || m_status == STATUS_RECEIVING_DATA;
    if (op == TMP_DISCARD || op == TMP_DISCARD_ALL) {
        // While sending, m_currentName is the user's own file. The test for receiving keeps a
        // cancelled send from deleting it.
        if (m_accessor != nullptr && m_currentName != nullptr && receiving &&
            HLIB_SUCCEEDED(m_accessor->remove(0, m_currentName))) {
            (void)m_accessor->sync(0);
        }
        m_currentName = nullptr;
        if (op == TMP_DISCARD_ALL) (void)m_incomplete.remove();
    }
    // Compares pointers, not text: the commit runs when m_currentName was set to the temporary
    // name, which prepare does for receiving.
    if (op == TMP_COMMIT && m_accessor != nullptr && m_currentName == m_tmpFileName) {
        result = commit();
        if (HLIB_FAILED(result) && notify == NOTIFY_UPDATE) notify = NOTIFY_NONE;
    }
    // This and the status below must be taken before m_status is reset, since the monitor is told
    // about the operation that just ended. The test also relies on the order of the states in the
    // enum.
    const bool reported = m_status >= STATUS_SENDING && m_status <= STATUS_REMOVING && m_fileName[0] != '\0' &&
                          m_monitor != nullptr;
    const FileTransStatus status = getMonitorAction(m_status);
    m_status = STATUS_IDLE;
    clearPending();
    m_idleMs = 0;
    m_fileSize = 0;
    m_transferred = 0;
    // The monitor is called with the state already idle but the name and identity still filled;
    // they are cleared after it returns. A monitor must therefore not start a new transfer from
    // within these calls.
    if (reported) {
        if (notify == NOTIFY_CANCEL || notify == NOTIFY_CANCEL_ALL) {
            (void)m_monitor->cancel(m_fileName, status, option != nullptr ? option->value : 0);
            if (notify == NOTIFY_CANCEL_ALL) (void)m_incomplete.clear();
        } else if (notify == NOTIFY_UPDATE && option != nullptr) {
            (void)m_monitor->update(m_fileName, status, option->value, m_identity, m_identityLength,
                                    option->complete);
        }
    }
    m_currentName = nullptr;
    m_fileName[0] = '\0';
    std::memset(m_identity, 0, sizeof(m_identity));
    m_identityLength = 0;
    return result;
}

// Writes a message straight into the buffer of the current receive event, without waiting for
// eventSend. A success also restarts the idle time.
uint32 FileTransferer::emit(Writer writer, const T_SENDOBJ& object, IWriteBuffer& view, unsigned* size) {
    const uint32 r = (this->*writer)(view, size, object);
    if (HLIB_SUCCEEDED(r)) {
        m_idleMs = 0;
        return r;
    }
    // onSendFailed either keeps the message in m_pending or ends the transfer; the test below
    // tells the two apart.
    const uint32 failed = onSendFailed(r, writer, object);
    // A message kept for later has consumed its request: the request must not be handled twice.
    return m_pending == writer && failed == r && isResendable(r, object) ? COMCTRL_OK : failed;
}

// Keeps a message for later when isResendable allows it and no other one is waiting. In the other
// cases the transfer is cancelled, because an answer lost without trace would leave the peer
// waiting.
uint32 FileTransferer::onSendFailed(uint32 e, Writer writer, const T_SENDOBJ& object) {
    if ((e & 0xFFFFu) == 6) {
        if (!isResendable(e, object)) {
            (void)finish(TMP_DISCARD, NOTIFY_CANCEL, nullptr);
            return e;
        }
        // There is room for one waiting message. A second one would overwrite the first, so the
        // transfer ends instead.
        if (m_pending != nullptr) {
            (void)finish(TMP_DISCARD, NOTIFY_CANCEL, nullptr);
            return COMCTRL_E_FAIL;
        }
        m_pending = writer;
        m_sendObject = object;
        m_idleMs = 0;
        return e;
    }
    (void)finish(TMP_DISCARD, NOTIFY_CANCEL, nullptr);
    return e;
}

// Writers.
uint32 FileTransferer::writeStartSend(IWriteBuffer& view, unsigned* size, T_SENDOBJ object) {
    // The identity is optional: when it cannot be read, the offer goes out without one and the
    // peer has nothing to compare. With a null name, the request is for the file in slot 0.
    if (m_accessor == nullptr ||
        HLIB_FAILED(m_accessor->hash(0, nullptr, m_identity, sizeof(m_identity), &m_identityLength))) {
        m_identityLength = 0;
    }
    unsigned pos = 0;
    const uint32 r = FileTransfererProtocol::Encode_StartSend(view, &pos, m_name, m_fileName, m_fileSize, object.tag,
                                                              m_identityLength > 0 ? m_identity : nullptr,
                                                              m_identityLength);
    if (r != COMCTRL_OK) return r;
    if (size != nullptr) *size = pos;
    return COMCTRL_OK;
}

uint32 FileTransferer::writeStartSendAnswer(IWriteBuffer& view, unsigned* size, T_SENDOBJ object) {
    unsigned pos = 0;
    const uint32 r = FileTransfererProtocol::Encode_StartSendAnswer(
        view, &pos, object.name != nullptr ? object.name : m_name,
        object.fileName != nullptr ? object.fileName : m_fileName, object.tag, object.result);
    if (r != COMCTRL_OK) return r;
    if (size != nullptr) *size = pos;
    const bool receiving = m_status == STATUS_FETCHING || m_status == STATUS_RECEIVING_DATA;
    // finish must follow the encoding, because it clears m_fileName, which the message may use. A
    // refusal or an equal file ends the operation here; other results leave the state alone. The
    // monitor is told when this side was fetching, while an offer turned down when idle ends
    // silently.
    if (isFileCode(object.result)) {
        const U_NOTIFY_OPTION option{object.result, false};
        (void)(receiving ? finish(TMP_DISCARD, NOTIFY_CANCEL, &option) : finish(TMP_DISCARD, NOTIFY_NONE, nullptr));
    } else if (object.result == FT_RESULT_SAME_FILE) {
        const U_NOTIFY_OPTION option{0, true};
        (void)(receiving ? finish(TMP_DISCARD, NOTIFY_UPDATE, &option) : finish(TMP_DISCARD, NOTIFY_NONE, nullptr));
    }
    return COMCTRL_OK;
}

uint32 FileTransferer::writeReqSend(IWriteBuffer& view, unsigned* size, T_SENDOBJ object) {
    unsigned pos = 0;
    const uint32 r = FileTransfererProtocol::Encode_ReqSend(view, &pos, m_name, m_fileName, object.tag);
    if (r != COMCTRL_OK) return r;
    if (size != nullptr) *size = pos;
    return COMCTRL_OK;
}

uint32 FileTransferer::writeReqSendAnswer(IWriteBuffer& view, unsigned* size, T_SENDOBJ object) {
    unsigned pos = 0;
    const uint32 r = FileTransfererProtocol::Encode_ReqSendAnswer(
        view, &pos, object.name != nullptr ? object.name : m_name,
        object.fileName != nullptr ? object.fileName : m_fileName, object.tag, object.result);
    if (r != COMCTRL_OK) return r;
    if (size != nullptr) *size = pos;
    // Closes the file and clears the names after a file error. A refusal because of state or name
    // must not disturb a transfer that is running.
    if (isFileCode(object.result)) (void)finish(TMP_DISCARD, NOTIFY_NONE, nullptr);
    return COMCTRL_OK;
}

uint32 FileTransferer::writeSend(IWriteBuffer& view, unsigned* size, T_SENDOBJ object) {
    if (m_accessor == nullptr) return FT_FILE_FAILURE;
    unsigned position = 0;
    // The position differs when a chunk was read but its message could not be written. The waiting
    // message keeps its offset, so the seek goes back and the same bytes are read again.
    uint32 r = m_accessor->tell(0, &position);
    if (HLIB_FAILED(r) || position != object.value1) {
        r = m_accessor->seek(0, static_cast<int>(object.value1), FILESEEK_SET);
        if (HLIB_FAILED(r)) return cnvAccessorErr(r);
    }
    std::unique_ptr<unsigned char[]> chunk(new (std::nothrow) unsigned char[kChunkSize]);
    if (!chunk) return COMCTRL_E_NOMEM;
    unsigned got = 0;
    const unsigned want = object.value2 < kChunkSize ? object.value2 : kChunkSize;
    // FACC_EOF marks the last chunk, and bytes read along with it are still sent. It is a success
    // code, so the failure test below lets it pass.
    r = want > 0 ? m_accessor->read(0, chunk.get(), &got, want) : FACC_EOF;
    if (HLIB_FAILED(r)) return cnvAccessorErr(r);
    const bool last = r == FACC_EOF;
    unsigned pos = 0;
    r = FileTransfererProtocol::Encode_Send(view, &pos, m_name, m_fileName, object.value1, chunk.get(), got, last,
                                            object.tag);
    if (r != COMCTRL_OK) return r;
    if (size != nullptr) *size = pos;
    // Counted after the encoding has succeeded, so a chunk that is repeated later is not counted
    // twice.
    m_transferred += got;
    // The sender is done once the last chunk is written and does not wait for its answer. That
    // answer then arrives in the idle state, where screenAnswer lets it pass without effect.
    if (last) {
        const U_NOTIFY_OPTION option{got, true};
        (void)finish(TMP_NONE, NOTIFY_UPDATE, &option);
    } else if (m_monitor != nullptr) {
        (void)m_monitor->update(m_fileName, FILE_TRANS_STATUS_SENDING, got, m_identity, m_identityLength, false);
    }
    return COMCTRL_OK;
}

uint32 FileTransferer::writeSendAnswer(IWriteBuffer& view, unsigned* size, T_SENDOBJ object) {
    unsigned pos = 0;
    const uint32 r = FileTransfererProtocol::Encode_SendAnswer(
        view, &pos, object.name != nullptr ? object.name : m_name,
        object.fileName != nullptr ? object.fileName : m_fileName, object.value1, object.value2, object.tag,
        object.result);
    if (r != COMCTRL_OK) return r;
    if (size != nullptr) *size = pos;
    // A failed write ends the whole transfer. Results for a wrong state or name match neither
    // branch and change nothing.
    if (isFileCode(object.result)) {
        (void)eventReset();
    } else if (object.result == COMCTRL_OK) {
        m_transferred += object.value2;
        // The last chunk starts the commit. The answer is already encoded by then, so it speaks
        // for the written data and not for the rename.
        if (object.flag) {
            const U_NOTIFY_OPTION option{object.value2, true};
            (void)finish(TMP_COMMIT, NOTIFY_UPDATE, &option);
        } else if (m_monitor != nullptr) {
            (void)m_monitor->update(m_fileName, FILE_TRANS_STATUS_RECEIVING, object.value2, m_identity,
                                    m_identityLength, false);
        }
    }
    return COMCTRL_OK;
}

uint32 FileTransferer::writeCancel(IWriteBuffer& view, unsigned* size, T_SENDOBJ object) {
    unsigned pos = 0;
    const uint32 r = FileTransfererProtocol::Encode_Cancel(view, &pos, m_name, m_fileName, object.tag);
    if (r != COMCTRL_OK) return r;
    if (size != nullptr) *size = pos;
    (void)eventReset();
    return COMCTRL_OK;
}

uint32 FileTransferer::writeCancelAnswer(IWriteBuffer& view, unsigned* size, T_SENDOBJ object) {
    unsigned pos = 0;
    const uint32 r = FileTransfererProtocol::Encode_CancelAnswer(
        view, &pos, object.name != nullptr ? object.name : m_name,
        object.fileName != nullptr ? object.fileName : m_fileName, object.tag, object.result);
    if (r != COMCTRL_OK) return r;
    if (size != nullptr) *size = pos;
    // A refused cancel leaves the running transfer as it is.
    if (object.result == COMCTRL_OK) {
        const U_NOTIFY_OPTION option{0, false};
        (void)finish(TMP_DISCARD, NOTIFY_CANCEL, &option);
    }
    return COMCTRL_OK;
}

uint32 FileTransferer::writeRemove(IWriteBuffer& view, unsigned* size, T_SENDOBJ object) {
    unsigned pos = 0;
    const uint32 r = FileTransfererProtocol::Encode_Remove(view, &pos, m_name, m_fileName, object.tag);
    if (r != COMCTRL_OK) return r;
    if (size != nullptr) *size = pos;
    // The request counts as done once it is written, so the monitor hears of completion now;
    // receiveRemoveAnswer has no state left to change.
    const U_NOTIFY_OPTION option{0, true};
    (void)finish(TMP_NONE, NOTIFY_UPDATE, &option);
    return COMCTRL_OK;
}

uint32 FileTransferer::writeRemoveAnswer(IWriteBuffer& view, unsigned* size, T_SENDOBJ object) {
    unsigned pos = 0;
    const uint32 r = FileTransfererProtocol::Encode_RemoveAnswer(
        view, &pos, object.name != nullptr ? object.name : m_name,
        object.fileName != nullptr ? object.fileName : m_fileName, object.tag, object.result);
    if (r != COMCTRL_OK) return r;
    if (size != nullptr) *size = pos;
    // flag: the named file was refused before any file access; nothing else changes then.
    if (!object.flag && (object.result == COMCTRL_OK || isFileCode(object.result))) {
        (void)finish(TMP_NONE, NOTIFY_NONE, nullptr);
    }
    return COMCTRL_OK;
}

// Received messages.
uint32 FileTransferer::receiveStartSend(IWriteBuffer& view, unsigned* size, const unsigned char* data,
                                        unsigned length) {
    const char* name = nullptr;
    const char* file = nullptr;
    unsigned fileSize = 0;
    unsigned tag = userId();
    const unsigned char* identity = nullptr;
    unsigned identityLength = 0;
    const uint32 r =
        FileTransfererProtocol::Decode_StartSend(data, length, &name, &file, &fileSize, &tag, &identity, &identityLength);
    // Returned without an answer, so that the message is not refused on behalf of another unit.
    if (r == COMCTRL_E_NOTMINE) return r;
    T_SENDOBJ echo = echoOf(tag, name, file);
    echo.result = refusal(r, name);
    if (echo.result != COMCTRL_OK) return emit(&FileTransferer::writeStartSendAnswer, echo, view, size);
    const bool wasIdle = m_status == STATUS_IDLE;
    // An offer fits in two cases: nothing is running, or this side asked for exactly this file.
    if (!wasIdle && !(m_status == STATUS_FETCHING && sameText(file, m_fileName, kMaxPeerFileName))) {
        dbgPrintf("FileTransferer[%08X:%s]::receiveStartSend(%s) - UNEXPECTED_COMMAND!! %d \"%s\"\n",
                  objectAddress(this), m_name, echo.fileName, static_cast<int>(m_status), m_fileName);
        // An offer for the very file this side is sending gets a code of its own, so the peer can
        // tell it from a unit busy with something else.
        const bool ownFile = (m_status == STATUS_SENDING || m_status == STATUS_SENDING_DATA) && isOwnFile(file);
        echo.result = ownFile ? FT_RESULT_OWN_FILE : FT_RESULT_STATE;
        return emit(&FileTransferer::writeStartSendAnswer, echo, view, size);
    }
    // A fetch names its own file; an offered one comes from the peer and stays below the root.
    if (wasIdle && !isPeerNameAcceptable(file)) {
        echo.result = FT_FILE_FAILURE;
        return emit(&FileTransferer::writeStartSendAnswer, echo, view, size);
    }
    // Compares the offered identity with that of the local file of the same name. If they are
    // equal, no data needs to travel. A local file that cannot be hashed has length 0, which
    // cannot match because the offered length is above 0.
    if (identity != nullptr && identityLength > 0) {
        unsigned char local[kIdentityCapacity] = {};
        unsigned localLength = 0;
        if (HLIB_FAILED(m_accessor != nullptr ? m_accessor->hash(0, file, local, sizeof(local), &localLength)
                                              : FT_FILE_FAILURE)) {
            localLength = 0;
        }
        // Stored before the comparison, because the monitor receives m_identity in later reports,
        // including the one for an equal file. An identity too long for the field is ignored and
        // the transfer goes on without it.
        if (identityLength <= kIdentityCapacity) {
            std::memcpy(m_identity, identity, identityLength);
            m_identityLength = identityLength;
            if (localLength == identityLength && std::memcmp(local, identity, identityLength) == 0) {
                echo.result = FT_RESULT_SAME_FILE;
                return emit(&FileTransferer::writeStartSendAnswer, echo, view, size);
            }
        }
    }
    // After a fetch m_fileName is already set, so the name is taken from the message just for an
    // offer that arrived while idle.
    const uint32 prepared = prepare(true, true, wasIdle, file);
    if (HLIB_FAILED(prepared)) {
        echo.result = prepareAnswer(prepared);
        return emit(&FileTransferer::writeStartSendAnswer, echo, view, size);
    }
    // receiveSend checks each chunk against this size, so it has to be set before data is
    // accepted.
    m_fileSize = fileSize;
    m_transferred = 0;
    m_status = STATUS_RECEIVING_DATA;
    m_idleMs = 0;
    if (m_monitor != nullptr) (void)m_monitor->start(m_fileName, FILE_TRANS_STATUS_RECEIVING, fileSize);
    // Made without names: they equal the own ones by now, and an answer without borrowed pointers
    // can wait if it cannot be written at once.
    T_SENDOBJ answer = freshObject();
    answer.tag = tag;
    return emit(&FileTransferer::writeStartSendAnswer, answer, view, size);
}

uint32 FileTransferer::screenAnswer(uint32 decoded, E_STATUS expected, const char* name, const char* file,
                                    uint32 result, bool* proceed) {
    *proceed = false;
    // An answer that does not fit the current state is late, for example after a timeout. It must
    // not touch whatever is running now, so it is just checked for its addressee.
    if (m_status != expected) {
        if (HLIB_FAILED(decoded)) return decoded;
        return isOwnName(name) ? COMCTRL_OK : 0x80000009u;
    }
    const bool ours = HLIB_SUCCEEDED(decoded) && isOwnName(name) && isOwnFile(file);
    if (ours && HLIB_SUCCEEDED(result)) {
        *proceed = true;
        return COMCTRL_OK;
    }
    // In the expected state, anything but a matching success ends the transfer, and the peer's
    // result goes to the monitor as the reason.
    const U_NOTIFY_OPTION option{result, false};
    (void)finish(TMP_DISCARD, NOTIFY_CANCEL, &option);
    if (HLIB_FAILED(decoded)) return decoded;
    // A refusal meant for this unit has been dealt with and is no error of the message itself, so
    // it gives COMCTRL_OK.
    return ours ? COMCTRL_OK : 0x80000009u;
}

uint32 FileTransferer::receiveStartSendAnswer(IWriteBuffer& view, unsigned* size, const unsigned char* data,
                                              unsigned length) {
    const char* name = nullptr;
    const char* file = nullptr;
    unsigned tag = 0;
    unsigned result = 0;
    const uint32 r = FileTransfererProtocol::Decode_StartSendAnswer(data, length, &name, &file, &tag, &result);
    bool proceed = false;
    const uint32 screened = screenAnswer(r, STATUS_SENDING, name, file, result, &proceed);
    if (!proceed) return screened;
    if (result == FT_RESULT_SAME_FILE) {
        // The peer already has the file, so the rest counts as done: 5000 bytes with none sent are
        // reported as 5000. The value is taken before finish sets both counters to 0.
        const U_NOTIFY_OPTION option{m_fileSize - m_transferred, true};
        (void)finish(TMP_NONE, NOTIFY_UPDATE, &option);
        return COMCTRL_OK;
    }
    m_status = STATUS_SENDING_DATA;
    m_idleMs = 0;
    // Sends the first chunk right away; the later ones follow from receiveSendAnswer.
    T_SENDOBJ next = freshObject();
    next.value1 = 0;
    next.value2 = kChunkSize;
    return emit(&FileTransferer::writeSend, next, view, size);
}

uint32 FileTransferer::receiveReqSend(IWriteBuffer& view, unsigned* size, const unsigned char* data,
                                      unsigned length) {
    const char* name = nullptr;
    const char* file = nullptr;
    unsigned tag = userId();
    const uint32 r = FileTransfererProtocol::Decode_ReqSend(data, length, &name, &file, &tag);
    if (r == COMCTRL_E_NOTMINE) return r;
    T_SENDOBJ echo = echoOf(tag, name, file);
    echo.result = refusal(r, name);
    if (echo.result != COMCTRL_OK) return emit(&FileTransferer::writeReqSendAnswer, echo, view, size);
    // A repeated request for the file that is already being offered skips the preparation, and the
    // offer is sent again from the start.
    if (m_status == STATUS_IDLE) {
        if (!isPeerNameAcceptable(file)) {
            echo.result = FT_FILE_FAILURE;
            return emit(&FileTransferer::writeReqSendAnswer, echo, view, size);
        }
        // Opens the file read only, takes its size and tells the monitor.
        const uint32 prepared = prepare(false, true, true, file);
        if (HLIB_FAILED(prepared)) {
            echo.result = prepareAnswer(prepared);
            return emit(&FileTransferer::writeReqSendAnswer, echo, view, size);
        }
    } else if (!(m_status == STATUS_SENDING && sameText(file, m_fileName, kMaxPeerFileName))) {
        echo.result = FT_RESULT_STATE;
        return emit(&FileTransferer::writeReqSendAnswer, echo, view, size);
    }
    m_transferred = 0;
    m_status = STATUS_SENDING;
    m_idleMs = 0;
    // A granted request is answered with the offer itself, which carries the tag of the request.
    T_SENDOBJ offer = freshObject();
    offer.tag = tag;
    return emit(&FileTransferer::writeStartSend, offer, view, size);
}

// receiveReqSend uses this answer just to turn a request down; a granted fetch goes on in
// receiveStartSend. A failure result ends the fetch inside screenAnswer.
uint32 FileTransferer::receiveReqSendAnswer(const unsigned char* data, unsigned length) {
    const char* name = nullptr;
    const char* file = nullptr;
    unsigned tag = 0;
    unsigned result = 0;
    const uint32 r = FileTransfererProtocol::Decode_ReqSendAnswer(data, length, &name, &file, &tag, &result);
    bool proceed = false;
    const uint32 screened = screenAnswer(r, STATUS_FETCHING, name, file, result, &proceed);
    if (!proceed) return screened;
    m_status = STATUS_RECEIVING_DATA;
    m_idleMs = 0;
    return COMCTRL_OK;
}

uint32 FileTransferer::receiveSend(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned length) {
    const char* name = nullptr;
    const char* file = nullptr;
    unsigned offset = 0;
    const unsigned char* bytes = nullptr;
    unsigned count = 0;
    bool last = false;
    unsigned tag = userId();
    const uint32 r =
        FileTransfererProtocol::Decode_Send(data, length, &name, &file, &offset, &bytes, &count, &last, &tag);
    if (r == COMCTRL_E_NOTMINE) return r;
    // Two forms of the same answer: this one falls back to the own names and can wait if the write
    // fails, while echo repeats the peer's names for messages that do not match this transfer.
    T_SENDOBJ answer = freshObject();
    answer.tag = tag;
    answer.value1 = offset;
    answer.value2 = count;
    answer.flag = last;
    T_SENDOBJ echo = answer;
    const T_SENDOBJ names = echoOf(tag, name, file);
    echo.name = names.name;
    echo.fileName = names.fileName;
    echo.result = refusal(r, name);
    if (echo.result != COMCTRL_OK) return emit(&FileTransferer::writeSendAnswer, echo, view, size);
    // Data counts only after an accepted offer; before that no temporary file is open to take it.
    if (m_status != STATUS_RECEIVING_DATA) {
        answer.result = FT_RESULT_STATE;
        return emit(&FileTransferer::writeSendAnswer, answer, view, size);
    }
    if (!isOwnFile(file)) {
        echo.result = FT_RESULT_MISMATCH;
        return emit(&FileTransferer::writeSendAnswer, echo, view, size);
    }
    m_idleMs = 0;
    // The sum below is taken in 64 bits because in 32 bits an offset of 0xFFFFFFF0 plus 0x20 bytes
    // would wrap to 0x10 and pass. Offsets above 0x7FFFFFFF are refused because seek takes an int.
    uint32 result = COMCTRL_OK;
    // The data must lie within the size the peer announced.
    if (uint64(offset) + count > m_fileSize || offset > 0x7FFFFFFFu || m_accessor == nullptr) {
        result = FT_FILE_FAILURE;
    } else {
        unsigned position = 0;
        uint32 w = m_accessor->tell(0, &position);
        // Chunks that arrive in order need no seek. A chunk sent again goes to its own offset and
        // overwrites the same bytes.
        if (HLIB_FAILED(w) || position != offset) w = m_accessor->seek(0, static_cast<int>(offset), FILESEEK_SET);
        if (HLIB_SUCCEEDED(w) && count > 0) {
            unsigned written = 0;
            // A write that succeeds but takes fewer bytes than given is treated as a full store.
            w = m_accessor->write(0, bytes, count, &written);
            if (HLIB_SUCCEEDED(w) && written < count) result = FT_FILE_QUOTA;
        }
        if (HLIB_FAILED(w)) result = cnvAccessorErr(w);
    }
    answer.result = result;
    return emit(&FileTransferer::writeSendAnswer, answer, view, size);
}

uint32 FileTransferer::receiveSendAnswer(IWriteBuffer& view, unsigned* size, const unsigned char* data,
                                         unsigned length) {
    const char* name = nullptr;
    const char* file = nullptr;
    unsigned offset = 0;
    unsigned count = 0;
    unsigned tag = 0;
    unsigned result = 0;
    const uint32 r =
        FileTransfererProtocol::Decode_SendAnswer(data, length, &name, &file, &offset, &count, &tag, &result);
    bool proceed = false;
    const uint32 screened = screenAnswer(r, STATUS_SENDING_DATA, name, file, result, &proceed);
    if (!proceed) return screened;
    m_idleMs = 0;
    T_SENDOBJ next = freshObject();
    // The next offset comes from the answer, so the sender keeps none of its own: an answer for
    // 1000 bytes at 3000 leads to 4000. One chunk is under way at a time.
    next.value1 = offset + count;
    next.value2 = kChunkSize;
    return emit(&FileTransferer::writeSend, next, view, size);
}

uint32 FileTransferer::receiveCancel(IWriteBuffer& view, unsigned* size, const unsigned char* data,
                                     unsigned length) {
    const char* name = nullptr;
    const char* file = nullptr;
    unsigned tag = userId();
    const uint32 r = FileTransfererProtocol::Decode_Cancel(data, length, &name, &file, &tag);
    if (r == COMCTRL_E_NOTMINE) return r;
    // As in receiveSend, answer uses the own names and can wait, and echo repeats those of the
    // peer.
    T_SENDOBJ answer = freshObject();
    answer.tag = tag;
    T_SENDOBJ echo = answer;
    const T_SENDOBJ names = echoOf(tag, name, file);
    echo.name = names.name;
    echo.fileName = names.fileName;
    echo.result = refusal(r, name);
    if (echo.result != COMCTRL_OK) return emit(&FileTransferer::writeCancelAnswer, echo, view, size);
    if (m_status == STATUS_REMOVING) {
        answer.result = FT_RESULT_STATE;
        return emit(&FileTransferer::writeCancelAnswer, answer, view, size);
    }
    // A cancel for another file, such as a late one from an earlier transfer, must not stop the
    // current one.
    if (!isOwnFile(file)) {
        echo.result = FT_RESULT_MISMATCH;
        return emit(&FileTransferer::writeCancelAnswer, echo, view, size);
    }
    m_status = STATUS_IDLE;
    m_idleMs = 0;
    return emit(&FileTransferer::writeCancelAnswer, answer, view, size);
}

uint32 FileTransferer::receiveRemove(IWriteBuffer& view, unsigned* size, const unsigned char* data,
                                     unsigned length) {
    const char* name = nullptr;
    const char* file = nullptr;
    unsigned tag = userId();
    const uint32 r = FileTransfererProtocol::Decode_Remove(data, length, &name, &file, &tag);
    if (r == COMCTRL_E_NOTMINE) return r;
    // The names are the peer's, because the file to remove need not be the one in m_fileName.
    T_SENDOBJ answer = echoOf(tag, name, file);
    answer.result = refusal(r, name);
    if (answer.result != COMCTRL_OK) {
        // Answered as refused.
    } else if (m_status != STATUS_IDLE && isOwnFile(file)) {
        answer.result = FT_RESULT_STATE;
    } else if (!isPeerNameAcceptable(file)) {
        answer.result = FT_FILE_FAILURE;
        answer.flag = true;
    } else {
        // The monitor is told before the file goes and hears afterwards of success or failure. It
        // gets the name from the message, since m_fileName plays no part in this removal.
        if (m_monitor != nullptr) (void)m_monitor->start(file, FILE_TRANS_STATUS_REMOVED, 0);
        const uint32 removed = m_accessor != nullptr ? m_accessor->remove(0, file) : FACC_E_INIT;
        if (HLIB_FAILED(removed)) {
            answer.result = cnvAccessorErr(removed);
            if (m_monitor != nullptr) (void)m_monitor->cancel(file, FILE_TRANS_STATUS_REMOVED, answer.result);
        } else if (m_monitor != nullptr) {
            (void)m_monitor->update(file, FILE_TRANS_STATUS_REMOVED, 0, nullptr, 0, true);
        }
    }
    // The answer is not kept for later.
    return writeRemoveAnswer(view, size, answer);
}

// The cancelling side has already reset itself when it wrote the request, so the answer is merely
// checked and its contents are not fetched.
uint32 FileTransferer::receiveCancelAnswer(const unsigned char* data, unsigned length) {
    return FileTransfererProtocol::Decode_CancelAnswer(data, length, nullptr, nullptr, nullptr, nullptr);
}

// Checked in the same way: the operation ended in writeRemove, so the result of the peer is not
// passed on to the monitor.
uint32 FileTransferer::receiveRemoveAnswer(const unsigned char* data, unsigned length) {
    return FileTransfererProtocol::Decode_RemoveAnswer(data, length, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace ComControl
