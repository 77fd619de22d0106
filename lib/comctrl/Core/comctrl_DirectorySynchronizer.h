// Keeps one named directory equal on both ends of a unit link: an initial exchange that makes one
// side's directory a copy of the other's, then every local change sent as it is seen.
#ifndef COMCTRL_DIRECTORYSYNCHRONIZER_H
#define COMCTRL_DIRECTORYSYNCHRONIZER_H

#include "comctrl_FileTransferer.h"
#include "comctrl_UnitComponent.h"
#include "fcache_FileAccessor.h"
#include "fcache_VDir.h"
#include "hlib_defs.h"

#include <list>
#include <map>
#include <string>

namespace ComControl {

// Requests and answers come in pairs: an answer's code is its request's code plus 0x0F, as in
// 0x040101 and 0x040110. Both ends of the link compare these values, so changing one here breaks
// the exchange with a peer that still uses the old number.
inline constexpr unsigned CNP_COMMAND_DS_STARTDIRSYNC = 0x040101;
inline constexpr unsigned CNP_COMMAND_DS_STARTDIRSYNC_ANSWER = 0x040110;
inline constexpr unsigned CNP_COMMAND_DS_REQDIRSYNC = 0x040201;
inline constexpr unsigned CNP_COMMAND_DS_REQDIRSYNC_ANSWER = 0x040210;
inline constexpr unsigned CNP_COMMAND_DS_FINISHDIRSYNC = 0x040301;
inline constexpr unsigned CNP_COMMAND_DS_FINISHDIRSYNC_ANSWER = 0x040310;
inline constexpr unsigned CNP_COMMAND_DS_EXISTFILE = 0x040401;
inline constexpr unsigned CNP_COMMAND_DS_EXISTFILE_ANSWER = 0x040410;
inline constexpr unsigned CNP_COMMAND_DS_COMPLITEDDIR = 0x040501;
inline constexpr unsigned CNP_COMMAND_DS_COMPLITEDDIR_ANSWER = 0x040510;

// The two file results differ only in the lowest bit, while the state and started results have the
// top bit set. Keep them in uint32: in a signed 32-bit int the latter two turn negative.
inline constexpr uint32 DS_RESULT_NO_FILE = 0x2000;
inline constexpr uint32 DS_RESULT_HAS_FILE = 0x2001;
inline constexpr uint32 DS_RESULT_STATE = 0x80000002u;
inline constexpr uint32 DS_RESULT_STARTED = 0x80000003u;
inline constexpr uint32 DS_ALREADY = 0x4001;  // refused or already queued

// The coarse status for callers. Its numbers don't line up with E_SYNCSTATUS: 3 means stopping
// here but synchronized there, and 4 means invalid here but stopping there. Convert by case, never
// by cast.
enum DirSyncStatus : unsigned {
    DIR_SYNC_STATUS_IDLE = 0,
    DIR_SYNC_STATUS_SYNCHRONIZING = 1,
    DIR_SYNC_STATUS_SYNCHRONIZED = 2,
    DIR_SYNC_STATUS_STOPPING = 3,
    DIR_SYNC_STATUS_INVALID = 4,
};
// 0 the sending transferers, 1 the receiving ones.
enum E_DUPLEX_DIRECTION : unsigned { DUPLEX_SEND = 0, DUPLEX_RECEIVE = 1 };

// A send filter: true means the file is never sent nor removed on the peer.
class IDirSyncStrategy {
public:
    virtual ~IDirSyncStrategy() = default;
    // Since a true answer blocks removal as well as sending, a filter that changes its answer for
    // a name also changes whether a later local deletion reaches the peer.
    virtual bool isSendFiltered(const char* name) = 0;
};

// Remembers the files received from the peer, so that their own change reports are not sent back.
class IReceivedItemStrategy {
public:
    virtual ~IReceivedItemStrategy() = default;
    virtual uint32 append(const char* name) = 0;
    // Not const, so an implementation may drop or update its entry while it answers. Treat a call
    // as a step in handling one change report, not as a query that can be repeated freely.
    virtual bool isReceivedItem(const char* name) = 0;
    // Tells the two ways of forgetting apart: true allows the whole memory to be cleared after a
    // periodic pass, false means that entries expire by their own rule and a routine clear would
    // lose them too early.
    [[nodiscard]] virtual bool isForgettable() const = 0;
    virtual uint32 clear() = 0;
};

// Forgets at the end of the next periodic pass.
class ReceivedListStrategy final : public IReceivedItemStrategy {
public:
    uint32 append(const char* name) override;
    bool isReceivedItem(const char* name) override;
    [[nodiscard]] bool isForgettable() const override { return true; }
    uint32 clear() override;

private:
    // Holds names without any time, so within its short life an entry cannot tell the echo of a
    // received file from a real local edit of the same file.
    std::list<std::string> m_names;
};

// Remembers a received file until its modification time passes the time seen when it arrived.
class ReceivedMapStrategy final : public IReceivedItemStrategy {
public:
    // Keeps a reference to the directory, not a copy, so the VDir must outlive each use of this
    // strategy. It is needed to look up the current modification time of a file.
    explicit ReceivedMapStrategy(const FILECACHE::VDir& dir) : m_dir(dir) {}
    uint32 append(const char* name) override;
    bool isReceivedItem(const char* name) override;
    [[nodiscard]] bool isForgettable() const override { return false; }
    uint32 clear() override;
    // The local modification time; all fields 0 when the file cannot be read.
    [[nodiscard]] FILECACHE::FileAccessor::DateTime getFileTimeStamp(const char* name) const;

private:
    // One stamp per name, so a file received twice has a single entry. For a file that arrived
    // with time 10:00:05, a report seen while the time is still 10:00:05 counts as the echo of the
    // transfer; at 10:00:09 the file has been changed locally.
    std::map<std::string, FILECACHE::FileAccessor::DateTime> m_stamps;
    const FILECACHE::VDir& m_dir;
};

// Nothing in this system implements it; the synchronizer makes its own VDir without one.
class IVDirFactory {
public:
    virtual FILECACHE::VDir* createVDir(uint32* state, int id, const char* name, uint32 option, bool timeStamp) = 0;
    // The counterpart of createVDir: a directory made by a factory goes back to that same factory
    // rather than to delete, because only the factory knows how it was allocated.
    virtual void destroyVDir(FILECACHE::VDir* dir) = 0;

protected:
    // Protected and not virtual, so nobody can delete a factory through this interface. Its
    // lifetime belongs to whoever created the concrete object.
    ~IVDirFactory() = default;
};

// The narrow way back from file transfers: FileMonitor receives the transferers' progress calls
// and hands outcomes to this interface, which DirectorySynchronizer implements. The monitor
// therefore needs no knowledge of the synchronizer's type.
class IFileObserver {
public:
    virtual ~IFileObserver() = default;
    virtual uint32 notifyFileComplete(const char* name, FileTransStatus status) = 0;
    virtual uint32 notifyFileFailure(const char* name, FileTransStatus status, unsigned code) = 0;
};

// An aggregate with no default values. Initialize it with braces, since a plain local variable
// would leave both pointers and the flag indeterminate.
struct T_DIRECTORY_INITIALIZE_OPTION {
    bool timeStamp;
    IDirSyncStrategy* filter;
    IVDirFactory* factory;
};

// Translates between messages and their fields and holds no state, as its functions are all
// static. Each request has an encoder and a decoder, and so has each answer, which carries a
// result in addition to the tag. A change to one message's layout must be made in both functions.
class DirectorySynchronizeProtocol {
public:
    static uint32 Encode_StartDirSync(IWriteBuffer& view, unsigned* pos, const char* name, unsigned tag);
    static uint32 Encode_ReqDirSync(IWriteBuffer& view, unsigned* pos, const char* name, unsigned tag);
    static uint32 Encode_FinishDirSync(IWriteBuffer& view, unsigned* pos, const char* name, unsigned tag);
    static uint32 Encode_ComplitedDir(IWriteBuffer& view, unsigned* pos, const char* name, unsigned tag);
    static uint32 Encode_StartDirSyncAnswer(IWriteBuffer& view, unsigned* pos, const char* name, unsigned tag,
                                            unsigned result);
    static uint32 Encode_ReqDirSyncAnswer(IWriteBuffer& view, unsigned* pos, const char* name, unsigned tag,
                                          unsigned result);
    static uint32 Encode_FinishDirSyncAnswer(IWriteBuffer& view, unsigned* pos, const char* name, unsigned tag,
                                             unsigned result);
    static uint32 Encode_ComplitedDirAnswer(IWriteBuffer& view, unsigned* pos, const char* name, unsigned tag,
                                            unsigned result);
    // name is the directory and fileName the file inside it. Both are plain character pointers, so
    // swapping them compiles without a warning.
    static uint32 Encode_ExistFile(IWriteBuffer& view, unsigned* pos, const char* name, unsigned tag,
                                   const char* fileName);
    static uint32 Encode_ExistAnswer(IWriteBuffer& view, unsigned* pos, const char* name, unsigned tag,
                                     const char* fileName, unsigned result);

    // name is the receiver's directory name; only the ExistFile decoders compare it.
    static uint32 Decode_StartDirSync(const unsigned char* data, unsigned length, const char* name, unsigned* tag);
    static uint32 Decode_ReqDirSync(const unsigned char* data, unsigned length, const char* name, unsigned* tag);
    static uint32 Decode_FinishDirSync(const unsigned char* data, unsigned length, const char* name, unsigned* tag);
    static uint32 Decode_ComplitedDir(const unsigned char* data, unsigned length, const char* name, unsigned* tag);
    static uint32 Decode_StartDirSyncAnswer(const unsigned char* data, unsigned length, const char* name,
                                            unsigned* tag, unsigned* result);
    static uint32 Decode_ReqDirSyncAnswer(const unsigned char* data, unsigned length, const char* name,
                                          unsigned* tag, unsigned* result);
    static uint32 Decode_FinishDirSyncAnswer(const unsigned char* data, unsigned length, const char* name,
                                             unsigned* tag, unsigned* result);
    static uint32 Decode_ComplitedDirAnswer(const unsigned char* data, unsigned length, const char* name,
                                            unsigned* tag, unsigned* result);
    // fileName points into data.
    static uint32 Decode_ExistFile(const unsigned char* data, unsigned length, const char* name, unsigned* tag,
                                   const char** fileName);
    static uint32 Decode_ExistFileAnswer(const unsigned char* data, unsigned length, const char* name,
                                         unsigned* tag, const char** fileName, unsigned* result);

    // A three-item message with a 23-character directory name.
    [[nodiscard]] static unsigned getMaxBufferSize() { return 56; }
};

// Joins three sources of events: the VDir reports local changes through onDirStatusChanged, the
// link offers buffers and delivers messages through eventSend and eventReceived, and the
// transferers report outcomes through FileMonitor. These meet in the shared status, name lists and
// pending message, which periodicHandle moves forward. initialize and registDirectory set the
// object up before start begins the exchange.
class DirectorySynchronizer final : public FILECACHE::IVDirTreeCallback, public UnitComponent, public IFileObserver {
public:
    // The internal phases. STARTING and EXCHANGING are kept apart here, while DirSyncStatus has
    // only SYNCHRONIZING for the time before the directories are equal.
    enum E_SYNCSTATUS : unsigned {
        SYNC_IDLE = 0,
        SYNC_STARTING = 1,
        SYNC_EXCHANGING = 2,
        SYNC_SYNCHRONIZED = 3,
        SYNC_STOPPING = 4,
    };

    // The progress monitor of every transferer: passes outcomes on to the synchronizer.
    class FileMonitor final : public IProgressMonitor {
    public:
        // The observer is borrowed, and null until this call. As it is the synchronizer that
        // itself contains the monitor, that object must stay at the same address afterwards.
        void initialize(IFileObserver* observer) { m_observer = observer; }
        uint32 start(const char* name, FileTransStatus status, unsigned size) override;
        uint32 update(const char* name, FileTransStatus status, unsigned count, const unsigned char* identity,
                      unsigned identityLength, bool complete) override;
        // Carries the same three arguments as IFileObserver::notifyFileFailure, so a cancelled
        // transfer can be passed on with its code unchanged.
        uint32 cancel(const char* name, FileTransStatus status, unsigned code) override;

    private:
        IFileObserver* m_observer = nullptr;
    };

    struct T_SENDOBJ {
        uint32 tag = 0;
        uint32 result = 0;
        // An owned copy. A decoded file name points into the receive buffer, and an answer that
        // finds no room is written later, when that buffer may hold other data.
        std::string name;
    };
    using Writer = uint32 (DirectorySynchronizer::*)(IWriteBuffer& view, unsigned* size, const T_SENDOBJ& object);

    DirectorySynchronizer();
    ~DirectorySynchronizer() override;

    // Also runs for files that the synchronizer itself has just received. Such a report must be
    // checked against m_received, or the file would travel straight back to the peer.
    void onDirStatusChanged(ChangeReason reason, const char* name) override;

    uint32 initialize(bool serverSide, IUnitComponentObserver& observer, int id, unsigned count);
    // filter and factory are held as raw pointers, so the caller has to keep them alive for as
    // long as the synchronizer may use them.
    uint32 registDirectory(const char* name, const char* root, unsigned maxFiles, unsigned option, bool timeStamp,
                           IDirSyncStrategy* filter, IVDirFactory* factory);
    uint32 setUsage(const char* text);
    uint32 start(bool take);
    uint32 stop();
    // Queued work depends on regular calls. The calls also set how long ReceivedListStrategy
    // remembers a name, since that memory ends with a pass.
    uint32 periodicHandle(unsigned elapsedMs);
    [[nodiscard]] DirSyncStatus getStatus() const;
    [[nodiscard]] E_SYNCSTATUS syncStatus() const { return m_status; }
    [[nodiscard]] unsigned getRequestedFileNum(bool initial) const;
    [[nodiscard]] unsigned getRequestedAllFileNum() const;
    uint32 getTransferringFileInfo(const char** name, bool* receiving, unsigned* done, unsigned* total) const;
    [[nodiscard]] bool hasSendingFiles() const;
    [[nodiscard]] bool hasTemporaryFiles() const;
    [[nodiscard]] FileTransferer* transferers(E_DUPLEX_DIRECTION d);
    [[nodiscard]] const FileTransferer* transferers(E_DUPLEX_DIRECTION d) const;
    // k counts from 0 and must stay below transfererCount(); with two transferers per direction,
    // the valid values are 0 and 1.
    [[nodiscard]] FileTransferer* transferer(E_DUPLEX_DIRECTION d, unsigned k);
    [[nodiscard]] const FileTransferer* transferer(E_DUPLEX_DIRECTION d, unsigned k) const;
    [[nodiscard]] unsigned transfererCount() const { return m_count; }
    [[nodiscard]] bool isInitialized() const;
    [[nodiscard]] const FILECACHE::VDir* vdir() const { return m_vdir; }
    [[nodiscard]] bool isActive() const { return m_active; }

    uint32 changeSyncStatus(E_SYNCSTATUS s);
    uint32 changeAction(Writer writer, const T_SENDOBJ* object);

    // Operations nothing in this system calls.
    uint32 synchronizeFile(bool receive, const char* name);
    uint32 compliteDirectorySync();
    uint32 resultStartSync();
    uint32 stopFiles();
    [[nodiscard]] FileTransferer* getFreeTxTransferer();
    [[nodiscard]] const FileTransferer* getFreeTxTransferer() const;
    uint32 reserveSending(const char* name, bool front);
    [[nodiscard]] const char* getAssociationName(const char* name) const;

    uint32 eventReset() override;
    // Messages go out only through a view that the link hands in, here or in eventReceived. Code
    // that wants to send at another moment has to leave its message pending.
    uint32 eventSend(IWriteBuffer& view, unsigned* size, bool* again) override;
    uint32 eventReceived(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned length,
                         bool* keep) override;
    uint32 notifyFileComplete(const char* name, FileTransStatus status) override;
    uint32 notifyFileFailure(const char* name, FileTransStatus status, unsigned code) override;

private:
    // Peer and watcher names reach the VDir only when they name a plain file directly inside the
    // directory; such a name holds no pattern character, so the VDir's look-up is exact.
    [[nodiscard]] static bool isPlainName(const char* name);
    // Expects a name that isPlainName accepts. The VDir look-up understands patterns, so something
    // like "a*" could match "ab" and report a file that was never named.
    [[nodiscard]] bool listsFile(const char* name) const;
    [[nodiscard]] bool isReady() const;
    [[nodiscard]] const char* dirName() const;
    [[nodiscard]] bool isRefused(const char* name);
    void fillFromDirectory();
    void clearLists();
    // Has to happen before the change report of the received file is handled; otherwise that
    // report looks like a local edit.
    void memorizeReceiving(const char* name);
    uint32 existFile(const char* name);
    uint32 queueAndWrite(Writer writer, const T_SENDOBJ* object);
    // Writes an answer now; one that finds no room is kept for the next write request.
    uint32 answer(Writer writer, const T_SENDOBJ& object, IWriteBuffer& view, unsigned* size);

    uint32 passivePass();
    uint32 activePass();
    uint32 synchronizedPass();
    uint32 stopPass();

    // The five request handlers take a view because they reply within the same call. The handlers
    // for answers have none, as an answer is not answered again.
    uint32 receiveStartDirSync(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned length);
    uint32 receiveStartDirSyncAnswer(const unsigned char* data, unsigned length);
    uint32 receiveReqDirSync(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned length);
    uint32 receiveReqDirSyncAnswer(const unsigned char* data, unsigned length);
    uint32 receiveFinishDirSync(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned length);
    uint32 receiveFinishDirSyncAnswer(const unsigned char* data, unsigned length);
    uint32 receiveExistFile(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned length);
    uint32 receiveExistFileAnswer(const unsigned char* data, unsigned length);
    uint32 receiveCompliteDirSync(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned length);
    uint32 receiveCompliteDirSyncAnswer(const unsigned char* data, unsigned length);

    // The write functions share one signature even where a message needs little from the object. A
    // different parameter list would no longer fit Writer and could not be kept in m_pending.
    uint32 writeStartDirSync(IWriteBuffer& view, unsigned* size, const T_SENDOBJ& object);
    uint32 writeStartDirSyncAnswer(IWriteBuffer& view, unsigned* size, const T_SENDOBJ& object);
    uint32 writeReqDirSync(IWriteBuffer& view, unsigned* size, const T_SENDOBJ& object);
    uint32 writeReqDirSyncAnswer(IWriteBuffer& view, unsigned* size, const T_SENDOBJ& object);
    uint32 writeFinishDirSync(IWriteBuffer& view, unsigned* size, const T_SENDOBJ& object);
    uint32 writeFinishDirSyncAnswer(IWriteBuffer& view, unsigned* size, const T_SENDOBJ& object);
    uint32 writeExistFile(IWriteBuffer& view, unsigned* size, const T_SENDOBJ& object);
    uint32 writeExistFileAnswer(IWriteBuffer& view, unsigned* size, const T_SENDOBJ& object);
    uint32 writeComplitedDir(IWriteBuffer& view, unsigned* size, const T_SENDOBJ& object);
    uint32 writeComplitedDirAnswer(IWriteBuffer& view, unsigned* size, const T_SENDOBJ& object);

    FileTransferer* m_sending;
    FileTransferer* m_receiving;
    // One number serves both m_sending and m_receiving, so the two directions always have equally
    // many transferers.
    uint32 m_count;
    FileMonitor m_monitor;
    IDirSyncStrategy* m_filter;
    int m_id;
    E_SYNCSTATUS m_status;
    bool m_stopPending;
    IVDirFactory* m_factory;
    uint32 m_factoryState;
    FILECACHE::VDir* m_vdir;
    std::list<std::string> m_sendQueue;
    // May be a ReceivedMapStrategy, which refers to the directory behind m_vdir. Replace or drop
    // it together with that directory, and don't call it once the directory is gone.
    IReceivedItemStrategy* m_received;
    std::list<std::string> m_pendingNames;
    std::list<std::string> m_outstandingNames;
    // There is a single slot for a waiting message, so storing another replaces the first. Test it
    // for null before calling through it.
    Writer m_pending;
    // Belongs to m_pending: the two must be set together, or the stored writer would send the tag,
    // result or name of a different message.
    T_SENDOBJ m_sendObject;
    bool m_active;
};

}  // namespace ComControl

#endif  // COMCTRL_DIRECTORYSYNCHRONIZER_H
