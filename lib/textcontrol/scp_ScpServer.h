// The text control protocol's server: sessions on one socket object, command dispatch, replies
// with output that waits for send room, keep-alive and the models' change callbacks.
#ifndef SCP_SCPSERVER_H
#define SCP_SCPSERVER_H

#include "VComDefs.h"
#include "hlib_HHeapManager.h"
#include "hlib_defs.h"
#include "scp_IScpDeviceCallback.h"
#include "scp_IScpFileCallback.h"
#include "scp_IScpFileFactory.h"
#include "scp_IScpParameterCallback.h"
#include "scp_ScpDeviceController.h"
#include "scp_ScpElement.h"
#include "scp_ScpFileController.h"
#include "scp_ScpMeter.h"
#include "scp_ScpParameter.h"
#include "scp_ScpServerCommand.h"
#include "scp_ScpServerNotification.h"
#include "scp_ScpSessionData.h"

namespace SCP {

// Called from any thread with the owner's task id whenever the parameter model reports a change.
typedef unsigned (*ScpNotifyFunction)(unsigned short task, unsigned char session, unsigned index, unsigned x,
                                      unsigned y);

class IScpServer : public VCOM::IVComCallback,
                   public IScpParameterCallback,
                   public IScpDeviceCallback,
                   public IScpFileCallback {
public:
    ~IScpServer() override {}
    virtual uint32 initialize(ScpNotifyFunction notify, VCOM::IVCom& socket, ScpDeviceController& device,
                              ScpParameter& parameter, ScpMeter& meter) = 0;
    virtual uint32 initialize(ScpNotifyFunction notify, VCOM::IVCom& socket, ScpDeviceController& device,
                              ScpParameter& parameter, ScpMeter& meter, IScpFileFactory& files) = 0;
    // Keep-alive expiry and due meters of every session; called periodically by the owner.
    virtual uint32 onTimer() = 0;
};

// The command factories in table order, ended by a null entry.
extern const IScpServerCommandFactory* const pCommandFactoryTable[];

class ScpServer final : public IScpServer {
public:
    static constexpr uint32 kReceiveBufferSize = 1500;
    static constexpr uint32 kOutputStreamSize = 1000;
    static constexpr uint32 kTxPendingCapacity = 1000;
    static constexpr uint32 kRxPendingCapacity = 1500;
    static constexpr unsigned int kMaxSessions = 255;

    // Bytes of one session waiting to be sent or to be decoded.
    class PendingInfo {
    public:
        PendingInfo() : m_pData(nullptr), m_count(0), m_capacity(0) {}
        PendingInfo(const PendingInfo&) = delete;
        PendingInfo& operator=(const PendingInfo&) = delete;
        virtual ~PendingInfo() { clear(); }

        // 0x80000000 when a capacity is already set.
        uint32 setCapacity(uint32 capacity);
        // 0x80000007 when n exceeds the free room, 0x80000002 without memory.
        uint32 push(const unsigned char* bytes, uint32 n);
        // Removes n bytes from the front; all (and the buffer) when n reaches the count.
        void pop(uint32 n);
        uint32 getFreeSize() const { return m_capacity - m_count; }
        bool isPending() const { return m_pData != nullptr && m_count > 0; }
        void clear();
        const unsigned char* data() const { return m_pData; }
        uint32 count() const { return m_count; }

    private:
        unsigned char* m_pData;
        uint32 m_count;
        uint32 m_capacity;
    };

    ScpServer();
    ScpServer(const ScpServer&) = delete;
    ScpServer& operator=(const ScpServer&) = delete;
    ~ScpServer() override;

    // Both the receive buffer and the output stream were allocated.
    bool isConstructed() const { return m_pReceiveBuff != nullptr && m_outputReady; }

    // VCOM::IVComCallback
    uint32 onConnected(unsigned int userId, signed char session) override;
    uint32 onConnectionFailed(unsigned int userId, signed char session, VCOM::ConnectionError error) override;
    uint32 onDisconnected(unsigned int userId, signed char session) override;
    uint32 onAccepted(unsigned int userId, signed char session, signed char child) override;
    uint32 onReceived(unsigned int userId, signed char session) override;
    uint32 onSent(unsigned int userId, signed char session) override;
    uint32 onCommunicationFailed(unsigned int userId, signed char session, VCOM::CommError error) override;

    uint32 initialize(ScpNotifyFunction notify, VCOM::IVCom& socket, ScpDeviceController& device,
                      ScpParameter& parameter, ScpMeter& meter) override;
    uint32 initialize(ScpNotifyFunction notify, VCOM::IVCom& socket, ScpDeviceController& device,
                      ScpParameter& parameter, ScpMeter& meter, IScpFileFactory& files) override;
    uint32 onTimer() override;

    // IScpParameterCallback
    uint32 onParameterChanged(unsigned char session, unsigned int index, unsigned int x, unsigned int y) override;
    uint32 onFoundDirty(unsigned char session, unsigned int index, unsigned int x, unsigned int y) override;
    uint32 onFoundDirtyWithTarget(unsigned char session, unsigned int index, unsigned int x,
                                  unsigned int y) override;
    uint32 onSnapshotChanged(unsigned char session, const UnicodeString& category, unsigned int index,
                             SSChangeReason reason) override;

    // IScpDeviceCallback
    uint32 onDeviceStatusChanged(const wchar_t* tag, const wchar_t* data) override;
    uint32 onEventExecuted(unsigned char session, const UnicodeString& eventid,
                           const std::vector<UnicodeString>& data) override;

    // IScpFileCallback
    uint32 onOpenRCompleted(ScpErrorId error, unsigned char session, const UnicodeString& path,
                            unsigned int filesize, unsigned short checksum) override;
    uint32 onOpenWCompleted(ScpErrorId error, unsigned char session, const UnicodeString& path) override;
    uint32 onCloseCompleted(ScpErrorId error, unsigned char session, const UnicodeString& path) override;
    uint32 onAbortCompleted(ScpErrorId error, unsigned char session, const UnicodeString& path) override;
    uint32 onReadCompleted(ScpErrorId error, unsigned char session, const UnicodeString& path,
                           unsigned int startpos, unsigned int unused, unsigned int readbytes,
                           unsigned char* data) override;
    uint32 onWriteCompleted(ScpErrorId error, unsigned char session, const UnicodeString& path,
                            unsigned int startpos, unsigned int writebytes) override;

    // index is the 0-based session.
    uint32 sendToClient(unsigned char index, const unsigned char* bytes, uint32 n);
    uint32 sendToClientForExternalRetry(unsigned char index, const unsigned char* bytes, uint32 n);
    uint32 sendError(unsigned char index, ScpFormat format, ScpEncoding encoding, uint32 error, const char* word);
    uint32 retryToSend(unsigned char index);
    // Sends every due meter subscription of the session; 0x80000009 when one failed.
    uint32 checkMeter(unsigned char index);
    ScpSessionData* getChildSessionData(unsigned char index);
    uint32 addChildSession(unsigned char index);
    uint32 deleteChildSession(unsigned char index);
    uint32 decode(unsigned char index, const unsigned char* bytes, uint32 n, uint32& consumed);
    unsigned int getSessionCount() const { return m_sessionCount; }
    unsigned short getOwnerTaskId() const { return m_ownerTaskId; }

private:
    uint32 initializeCore(ScpNotifyFunction notify, VCOM::IVCom& socket, ScpDeviceController& device,
                          ScpParameter& parameter, ScpMeter& meter);
    // The 0-based index of a socket-layer session number; false when out of range.
    bool sessionIndex(signed char session, unsigned char& index) const;
    VCOM::IVCom* sessionSocket(unsigned char index) const;
    uint32 sendToClientCore(unsigned char index, const unsigned char* bytes, uint32 n, uint32& sent);
    // Runs the commands in bytes; 0x80000007 with rest set when output became pending.
    uint32 execute(const unsigned char* bytes, uint32 n, unsigned char index, uint32& rest);
    uint32 run(unsigned char index);
    // The output stream's bytes sent to the session.
    uint32 sendStream(unsigned char index);
    // Copies the stream into the scratch line; its length.
    uint32 streamToLine();
    // One parameter notification to one running session, results mapped for the model.
    uint32 notifyParameter(unsigned char receiver, unsigned char client, unsigned int index, unsigned int x,
                           unsigned int y);
    // A filled notification to every running session but skip (none: out of range); the
    // last failure of a send, mapped, else 0.
    uint32 broadcast(const ScpServerNotification& line, unsigned int skip, bool mapResults);
    static uint32 mapSendResult(uint32 r);
    // A file completion's reply, or its error line, to the session; 0x80000000 when no reply
    // could be made (the client then gets the reason as an error line).
    uint32 sendFileResponse(unsigned char session, const ScpServerCommand& command, ScpErrorId error);

    ScpNotifyFunction m_notify;
    unsigned short m_ownerTaskId;
    VCOM::IVCom* m_pSocket;
    ScpDeviceController* m_pDevice;
    ScpParameter* m_pParameter;
    ScpMeter* m_pMeter;
    ScpFileController* m_pFile;
    unsigned int m_sessionCount;
    ScpSessionData* m_pChildSessionData;
    PendingInfo* m_pTxPendingInfo;
    PendingInfo* m_pRxPendingInfo;
    unsigned char* m_pReceiveBuff;
    ScpOutputStream m_output;
    bool m_outputReady;
    ScpServerNotificationSET m_notifySet;
    ScpServerNotificationSETN m_notifySetn;
    ScpServerNotificationMTR m_notifyMtr;
    unsigned char m_line[kOutputStreamSize];
};

// A server on heap (recorded as the protocol's heap); null when the heap is unknown or memory
// is short, including for its buffers.
IScpServer* createScpServer(HLIB::HeapId heap);
// 0x80000000 for null or an unknown heap.
uint32 destroyScpServer(IScpServer* server);

}  // namespace SCP

#endif  // SCP_SCPSERVER_H
