// One file at a time between this endpoint and the transferer of the same port name on the
// peer: sending, fetching, removing and cancelling, in 2048-byte chunks with one in flight.
#ifndef COMCTRL_FILETRANSFERER_H
#define COMCTRL_FILETRANSFERER_H

#include "comctrl_UnitComponent.h"
#include "hlib_defs.h"

#include <list>
#include <string>

namespace ComControl {

class IFileAccessor;

inline constexpr unsigned CNP_COMMAND_FT_STARTSEND = 0x020101;
inline constexpr unsigned CNP_COMMAND_FT_STARTSEND_ANSWER = 0x020110;
inline constexpr unsigned CNP_COMMAND_FT_REQSEND = 0x020201;
inline constexpr unsigned CNP_COMMAND_FT_REQSEND_ANSWER = 0x020210;
inline constexpr unsigned CNP_COMMAND_FT_SEND = 0x020301;
inline constexpr unsigned CNP_COMMAND_FT_SEND_ANSWER = 0x020310;
inline constexpr unsigned CNP_COMMAND_FT_CANCEL = 0x020401;
inline constexpr unsigned CNP_COMMAND_FT_CANCEL_ANSWER = 0x020410;
inline constexpr unsigned CNP_COMMAND_FT_REMOVE = 0x020501;
inline constexpr unsigned CNP_COMMAND_FT_REMOVE_ANSWER = 0x020510;

// Answer results of the file protocol beyond the codec's.
inline constexpr uint32 FT_RESULT_SAME_FILE = 0x2001;       // the receiver holds the same file already
inline constexpr uint32 FT_RESULT_STATE = 0x80000002u;      // does not fit the receiver's state
inline constexpr uint32 FT_RESULT_MISMATCH = 0x80000003u;   // another transferer or file
inline constexpr uint32 FT_RESULT_OWN_FILE = 0x80000005u;   // the receiver is sending that file itself
inline constexpr uint32 FT_FILE_FAILURE = 0x80002000u;      // the receiver's own file failure, any kind
inline constexpr uint32 FT_FILE_QUOTA = 0x80002009u;

enum FileTransStatus : unsigned {
    FILE_TRANS_STATUS_IDLE = 0,
    FILE_TRANS_STATUS_SENDING = 1,
    FILE_TRANS_STATUS_RECEIVING = 2,
    FILE_TRANS_STATUS_REMOVED = 3,   // removed on the peer's request
    FILE_TRANS_STATUS_REMOVING = 4,
    FILE_TRANS_STATUS_INVALID = 5,
};

// Every call comes on the unit's owner thread.
class IProgressMonitor {
public:
    virtual uint32 start(const char* name, FileTransStatus status, unsigned size) = 0;
    virtual uint32 update(const char* name, FileTransStatus status, unsigned count, const unsigned char* identity,
                          unsigned identityLength, bool complete) = 0;
    virtual uint32 cancel(const char* name, FileTransStatus status, unsigned code) = 0;
    virtual ~IProgressMonitor() {}
};

class FileTransfererProtocol {
public:
    static uint32 Encode_StartSend(IWriteBuffer& view, unsigned* pos, const char* name, const char* fileName,
                                   unsigned size, unsigned tag, const unsigned char* identity,
                                   unsigned identityLength);
    static uint32 Encode_StartSendAnswer(IWriteBuffer& view, unsigned* pos, const char* name, const char* fileName,
                                         unsigned tag, unsigned result);
    static uint32 Encode_ReqSend(IWriteBuffer& view, unsigned* pos, const char* name, const char* fileName,
                                 unsigned tag);
    static uint32 Encode_ReqSendAnswer(IWriteBuffer& view, unsigned* pos, const char* name, const char* fileName,
                                       unsigned tag, unsigned result);
    static uint32 Encode_Send(IWriteBuffer& view, unsigned* pos, const char* name, const char* fileName,
                              unsigned offset, const unsigned char* data, unsigned length, bool last, unsigned tag);
    static uint32 Encode_SendAnswer(IWriteBuffer& view, unsigned* pos, const char* name, const char* fileName,
                                    unsigned offset, unsigned length, unsigned tag, unsigned result);
    static uint32 Encode_Cancel(IWriteBuffer& view, unsigned* pos, const char* name, const char* fileName,
                                unsigned tag);
    static uint32 Encode_CancelAnswer(IWriteBuffer& view, unsigned* pos, const char* name, const char* fileName,
                                      unsigned tag, unsigned result);
    static uint32 Encode_Remove(IWriteBuffer& view, unsigned* pos, const char* name, const char* fileName,
                                unsigned tag);
    static uint32 Encode_RemoveAnswer(IWriteBuffer& view, unsigned* pos, const char* name, const char* fileName,
                                      unsigned tag, unsigned result);

    // Texts, identity and data point into data.
    static uint32 Decode_StartSend(const unsigned char* data, unsigned length, const char** name,
                                   const char** fileName, unsigned* size, unsigned* tag,
                                   const unsigned char** identity, unsigned* identityLength);
    static uint32 Decode_StartSendAnswer(const unsigned char* data, unsigned length, const char** name,
                                         const char** fileName, unsigned* tag, unsigned* result);
    static uint32 Decode_ReqSend(const unsigned char* data, unsigned length, const char** name,
                                 const char** fileName, unsigned* tag);
    static uint32 Decode_ReqSendAnswer(const unsigned char* data, unsigned length, const char** name,
                                       const char** fileName, unsigned* tag, unsigned* result);
    static uint32 Decode_Send(const unsigned char* data, unsigned length, const char** name, const char** fileName,
                              unsigned* offset, const unsigned char** bytes, unsigned* count, bool* last,
                              unsigned* tag);
    static uint32 Decode_SendAnswer(const unsigned char* data, unsigned length, const char** name,
                                    const char** fileName, unsigned* offset, unsigned* count, unsigned* tag,
                                    unsigned* result);
    static uint32 Decode_Cancel(const unsigned char* data, unsigned length, const char** name,
                                const char** fileName, unsigned* tag);
    static uint32 Decode_CancelAnswer(const unsigned char* data, unsigned length, const char** name,
                                      const char** fileName, unsigned* tag, unsigned* result);
    static uint32 Decode_Remove(const unsigned char* data, unsigned length, const char** name,
                                const char** fileName, unsigned* tag);
    static uint32 Decode_RemoveAnswer(const unsigned char* data, unsigned length, const char** name,
                                      const char** fileName, unsigned* tag, unsigned* result);

    // A Send with a 23-character transferer name, a 255-character file name and 2048 bytes.
    [[nodiscard]] static unsigned getMaxBufferSize() { return 2388; }
};

class FileTransferer final : public UnitComponent {
public:
    static constexpr unsigned kChunkSize = 2048;
    static constexpr unsigned kNameCapacity = 24;
    static constexpr unsigned kTmpPathCapacity = 24;
    static constexpr unsigned kTmpNameCapacity = 38;
    static constexpr unsigned kFileNameCapacity = 256;
    static constexpr unsigned kIdentityCapacity = 32;
    static constexpr unsigned kTimeoutMs = 5000;

    enum E_STATUS : unsigned {
        STATUS_IDLE = 0,
        STATUS_SENDING = 1,    // StartSend out or about to go
        STATUS_FETCHING = 2,   // ReqSend out
        STATUS_SENDING_DATA = 3,
        STATUS_RECEIVING_DATA = 4,
        STATUS_REMOVING = 5,
    };
    enum E_TMPFILE_OPERATION : unsigned { TMP_NONE = 0, TMP_COMMIT = 1, TMP_DISCARD = 2, TMP_DISCARD_ALL = 3 };
    enum E_NOTIFY_OPERATION : unsigned {
        NOTIFY_NONE = 0,
        NOTIFY_UPDATE = 1,
        NOTIFY_CANCEL = 2,
        NOTIFY_CANCEL_ALL = 3,
    };
    struct U_NOTIFY_OPTION {
        uint32 value = 0;
        bool complete = false;
    };

    // What a pending answer or the next request needs. A name reference points into a received
    // message; without one the message names the transferer's own name and file.
    struct T_SENDOBJ {
        uint32 value1 = 0;  // offset
        uint32 value2 = 0;  // data length or chunk size
        uint32 tag = 0;
        uint32 result = 0;
        bool flag = false;  // last chunk
        const char* name = nullptr;
        const char* fileName = nullptr;
    };
    using Writer = uint32 (FileTransferer::*)(IWriteBuffer& view, unsigned* size, T_SENDOBJ object);

    // Received files whose target was busy, waiting under an alternative name.
    class IncompleteFiles {
    public:
        IncompleteFiles() = default;
        virtual ~IncompleteFiles() = default;

        uint32 setAccessor(IFileAccessor* accessor);
        uint32 setMonitor(IProgressMonitor* monitor);
        uint32 push_back(const std::string& name);
        [[nodiscard]] bool contains(const char* name, const char* tmpPath) const;
        [[nodiscard]] static std::string getActualName(const std::string& stored, const char* tmpPath);
        uint32 resolve(const char* tmpPath);
        uint32 clear();
        uint32 remove();
        [[nodiscard]] bool empty() const { return m_names.empty(); }
        [[nodiscard]] const std::list<std::string>& names() const { return m_names; }

    private:
        std::list<std::string> m_names;
        IFileAccessor* m_accessor = nullptr;
        IProgressMonitor* m_monitor = nullptr;
    };

    FileTransferer();
    ~FileTransferer() override;

    uint32 initialize(bool serverSide, IUnitComponentObserver& observer, int id);
    uint32 setUsage(const char* text);
    uint32 setAccessor(const char* name, IFileAccessor* accessor, unsigned tag);
    [[nodiscard]] IFileAccessor* getAccessor() const { return m_accessor; }
    uint32 setTmpPath(const char* path);
    uint32 setProgressMonitor(IProgressMonitor* monitor);
    // Peer file names with a separator are refused (the directory synchronizer's exact names).
    void setFlatNames(bool flat) { m_flatNames = flat; }
    uint32 transfer(bool receive, const char* name);
    uint32 remove(const char* name);
    uint32 cancel();
    [[nodiscard]] FileTransStatus getStatus() const { return getMonitorAction(m_status); }
    uint32 getProgress(bool* receiving, unsigned* done, unsigned* total) const;
    [[nodiscard]] const char* fileName() const { return m_fileName; }
    [[nodiscard]] const char* tmpPath() const { return m_tmpPath; }
    [[nodiscard]] const char* tmpFileName() const { return m_tmpFileName; }
    [[nodiscard]] bool hasTemporaryFiles() const;
    [[nodiscard]] static bool isTmpFile(const char* name);
    [[nodiscard]] bool isReceivingItem(const char* name) const;
    uint32 periodicHandle(unsigned elapsedMs);

    uint32 eventReset() override;
    uint32 eventSend(IWriteBuffer& view, unsigned* size, bool* again) override;
    uint32 eventReceived(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned length,
                         bool* keep) override;

    [[nodiscard]] static uint32 cnvAccessorErr(unsigned e);
    [[nodiscard]] static uint32 cnvOwnErr2CnpAnswer(unsigned e, bool receiving);
    [[nodiscard]] static bool isResendable(unsigned e, const T_SENDOBJ& object);
    [[nodiscard]] static FileTransStatus getMonitorAction(E_STATUS s);
    [[nodiscard]] static size_t getSlashPos(const std::string& s);
    [[nodiscard]] static const char* skipSlashPos(const char* s);
    uint32 getFileNameUsage(char* buffer, unsigned size) const;

private:
    uint32 prepare(bool receive, bool open, bool setName, const char* name);
    uint32 setTmpFileName();
    uint32 finish(E_TMPFILE_OPERATION op, E_NOTIFY_OPERATION notify, const U_NOTIFY_OPTION* option);
    uint32 commit();
    // Writes a message now; one that does not fit is kept, or the transfer ends (onSendFailed).
    uint32 emit(Writer writer, const T_SENDOBJ& object, IWriteBuffer& view, unsigned* size);
    uint32 onSendFailed(uint32 e, Writer writer, const T_SENDOBJ& object);
    uint32 queue(Writer writer);
    [[nodiscard]] T_SENDOBJ freshObject() const;
    // An answer outside the status that expects it is ignored (0, its decoding failure, or
    // 0x80000009 for another transferer's). In that status a malformed one, one naming another
    // transferer or file, or a failing result ends the transfer. proceed: act on it.
    uint32 screenAnswer(uint32 decoded, E_STATUS expected, const char* name, const char* file, uint32 result,
                        bool* proceed);
    // The answer object of a request that echoes its names (none read: empty).
    [[nodiscard]] T_SENDOBJ echoOf(unsigned tag, const char* name, const char* file) const;
    // Every request's first answer: its decoding failure, or another transferer's name; else 0.
    [[nodiscard]] uint32 refusal(uint32 decoded, const char* name) const;
    [[nodiscard]] bool isOwnName(const char* name) const;
    [[nodiscard]] bool isOwnFile(const char* name) const;
    [[nodiscard]] bool isPeerNameAcceptable(const char* name) const;
    void clearPending();

    uint32 receiveStartSend(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned length);
    uint32 receiveStartSendAnswer(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned length);
    uint32 receiveReqSend(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned length);
    uint32 receiveReqSendAnswer(const unsigned char* data, unsigned length);
    uint32 receiveSend(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned length);
    uint32 receiveSendAnswer(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned length);
    uint32 receiveCancel(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned length);
    uint32 receiveCancelAnswer(const unsigned char* data, unsigned length);
    uint32 receiveRemove(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned length);
    uint32 receiveRemoveAnswer(const unsigned char* data, unsigned length);

    // Writers: each encodes one message and, once it is written, carries out what follows it.
    uint32 writeStartSend(IWriteBuffer& view, unsigned* size, T_SENDOBJ object);
    uint32 writeStartSendAnswer(IWriteBuffer& view, unsigned* size, T_SENDOBJ object);
    uint32 writeReqSend(IWriteBuffer& view, unsigned* size, T_SENDOBJ object);
    uint32 writeReqSendAnswer(IWriteBuffer& view, unsigned* size, T_SENDOBJ object);
    uint32 writeSend(IWriteBuffer& view, unsigned* size, T_SENDOBJ object);
    uint32 writeSendAnswer(IWriteBuffer& view, unsigned* size, T_SENDOBJ object);
    uint32 writeCancel(IWriteBuffer& view, unsigned* size, T_SENDOBJ object);
    uint32 writeCancelAnswer(IWriteBuffer& view, unsigned* size, T_SENDOBJ object);
    uint32 writeRemove(IWriteBuffer& view, unsigned* size, T_SENDOBJ object);
    uint32 writeRemoveAnswer(IWriteBuffer& view, unsigned* size, T_SENDOBJ object);

    const char* m_usage;
    IFileAccessor* m_accessor;
    char m_name[kNameCapacity];
    char m_tmpPath[kTmpPathCapacity];
    char m_tmpFileName[kTmpNameCapacity];
    int m_id;
    IProgressMonitor* m_monitor;
    E_STATUS m_status;
    Writer m_pending;
    T_SENDOBJ m_sendObject;
    const char* m_currentName;
    char m_fileName[kFileNameCapacity];
    unsigned char m_identity[kIdentityCapacity];
    uint32 m_identityLength;
    uint32 m_fileSize;
    uint32 m_transferred;
    uint32 m_idleMs;
    IncompleteFiles m_incomplete;
    // Room for a peer's name below the accessor's root; the protocol's limit for other accessors.
    unsigned m_peerNameLimit;
    bool m_flatNames;
};

}  // namespace ComControl

#endif  // COMCTRL_FILETRANSFERER_H
