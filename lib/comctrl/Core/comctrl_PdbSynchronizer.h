// Keeps one parameter database equal at both ends of a unit link: the association handshake,
// the whole-database block, and the stream of changes in both directions.
#ifndef COMCTRL_PDBSYNCHRONIZER_H
#define COMCTRL_PDBSYNCHRONIZER_H

#include "comctrl_PdbSynchronizerProtocol.h"
#include "comctrl_UnitComponent.h"
#include "hlib_defs.h"
#include "pdb_IParameterDB.h"

#include <string>
#include <utility>
#include <vector>

namespace ComControl {

enum PDBSyncStatus : unsigned {
    PDB_SYNC_STATUS_NONE = 0,
    PDB_SYNC_STATUS_ASSOCIATING = 1,
    PDB_SYNC_STATUS_ASSOCIATED = 2,
    PDB_SYNC_STATUS_ANALYZING = 3,
    PDB_SYNC_STATUS_ANALYZED = 4,
};

class PdbSynchronizer final : public UnitComponent {
public:
    static constexpr unsigned kNameSize = 24;
    static constexpr uint32 kStatePeerCompleted = 0x8000000;  // the peer's TellComplete answered
    static constexpr uint32 kStateOwnCompleted = 0x4000000;   // the answer to our TellComplete came

    PdbSynchronizer();
    ~PdbSynchronizer() override;

    uint32 initialize(bool serverSide, IUnitComponentObserver& observer);
    // Until this succeeds the synchronizer has no database and ignores whatever arrives.
    uint32 setFacade(unsigned pdbIndex, unsigned subscriberId, unsigned userId);
    uint32 extendBufferSize();
    uint32 setSyncFilter(const std::vector<std::pair<unsigned, unsigned>>& pairs);
    uint32 synchronize(bool fromTarget);
    uint32 asynchronize();
    uint32 notify();
    [[nodiscard]] PDBSyncStatus syncStatus() const;
    [[nodiscard]] bool isTargetMatched() const;
    [[nodiscard]] bool isServer() const { return isServerSide(); }
    // The name of the database it serves (empty while none is bound).
    [[nodiscard]] const char* name() const { return m_name; }

    // Where databases are looked up; the process-wide collection unless a test gives its own.
    void setDirectory(const PdbDirectory& dbs) { m_dbs = &dbs; }
    // Echoed array elements: by default the client skips elements marked as its own change, as
    // it skips single values; the literal rule writes them with factor 0 (kept for one test that
    // shows why it is not used).
    void setLiteralArrayEchoRule(bool literal) { m_literalArrayEcho = literal; }

    uint32 eventReset() override;
    uint32 eventSend(IWriteBuffer& view, unsigned* size, bool* again) override;
    uint32 eventReceived(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned length,
                         bool* again) override;
    // The buffer-ready call after a socket send: runs a send step that found no room.
    uint32 onSendBufferReadyConcreteProc(IWriteBuffer& view, unsigned* size, bool* again) override;

    [[nodiscard]] PdbSynchronizerProtocol::TargetList getTargetList() const;
    [[nodiscard]] unsigned toRemoteComponentId(unsigned uniqId) const;
    // A change from the peer names the component by the peer's UniqId: the filter maps it back
    // (the first pair whose peer id matches); unmapped ids stay as they are.
    [[nodiscard]] unsigned toLocalComponentId(unsigned remoteId) const;
    void setStateFlag(uint32 flag) { m_stateWord = flag; }

    // Operations the unit does not call.
    uint32 synchronizeWithoutDump();
    uint32 analyze();
    uint32 transferAllParam();
    uint32 periodicHandle(unsigned elapsedMs);
    uint32 disconnected();
    uint32 sendParameterBlockCommand(IWriteBuffer& view, unsigned* size) const;
    uint32 sendParameterFlipCommand(IWriteBuffer& view, unsigned* size) const;
    uint32 receiveSetParameterFlip(const unsigned char* data, unsigned len);
    uint32 receiveParameterFlip(const unsigned char* data, unsigned len);
    uint32 importBinary(const void* image, unsigned size, unsigned char factor, const std::vector<unsigned>& receiverIds);
    uint32 doAssociatingCore(IWriteBuffer& view, unsigned* size, uint32 stateWord, bool* again);

    // The change stream's two ends, public for the benchmarks and the fuzz target.
    uint32 sendParameterArrayCommand(IWriteBuffer& view, unsigned* size, unsigned c, unsigned a, unsigned firstX,
                                     unsigned firstY, unsigned lastX, unsigned lastY);
    uint32 receiveSetParameterArray(const unsigned char* data, unsigned len);
    uint32 receiveSetParameter(const unsigned char* data, unsigned len);
    uint32 receiveSetParameterBlock(const unsigned char* data, unsigned len, bool fromAssociated);

private:
    using SendHandler = uint32 (PdbSynchronizer::*)(IWriteBuffer&, unsigned*, bool*);
    using ReceiveHandler = uint32 (PdbSynchronizer::*)(IWriteBuffer&, unsigned*, const unsigned char*, unsigned, bool*);

    struct Cursor {
        unsigned c = 0xFFFFFFFFu;
        unsigned a = 0xFFFFFFFFu;
        unsigned x = 0;
        unsigned y = 0;
        void clear() { *this = Cursor(); }
        [[nodiscard]] bool empty() const { return c == 0xFFFFFFFFu && a == 0xFFFFFFFFu; }
    };
    // A change whose write found no room: written first at the next pull with the values then
    // current, since its dirty flags are already consumed.
    struct PendingRun {
        bool valid = false;
        unsigned c = 0;
        unsigned a = 0;
        uint64 first = 0;  // linear indexes
        uint64 last = 0;
    };

    // One received SetParameter: its element, value and converted factor.
    struct ReceivedValue {
        unsigned uniqId = 0;
        unsigned address = 0;
        unsigned x = 0;
        unsigned y = 0;
        HVariant value;
        bool apply = false;
        unsigned factor = 0;
    };

    [[nodiscard]] PDB::IParameterDB* database() const;
    uint32 decodeSetParameter(const unsigned char* data, unsigned len, ReceivedValue& out) const;
    void changeState(SendHandler send, ReceiveHandler receive);
    [[nodiscard]] bool nameMatches(const char* name) const;
    [[nodiscard]] bool associated() const { return m_receive == &PdbSynchronizer::receiveOnAssociated; }

    // Send handlers.
    uint32 triggerAssociatingSyncWithTarget(IWriteBuffer& view, unsigned* size, bool* again);
    uint32 triggerAssociatingSyncWithSelf(IWriteBuffer& view, unsigned* size, bool* again);
    uint32 triggerAssociating(IWriteBuffer& view, unsigned* size, bool* again, bool fromTarget);
    uint32 doAssociating(IWriteBuffer& view, unsigned* size, bool* again);
    uint32 associationEndRequest(IWriteBuffer& view, unsigned* size, bool* again);
    uint32 doNotifying(IWriteBuffer& view, unsigned* size, bool* again);
    uint32 triggerEstablish(IWriteBuffer& view, unsigned* size, bool* again);
    uint32 triggerAnalysis(IWriteBuffer& view, unsigned* size, bool* again);
    uint32 doAnalzing(IWriteBuffer& view, unsigned* size, bool* again);
    uint32 triggerTransferAllParam(IWriteBuffer& view, unsigned* size, bool* again);

    // Receive handlers.
    uint32 receiveOnNonAssociation(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned len,
                                   bool* again);
    uint32 receiveOnAssociatingWithTarget(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned len,
                                          bool* again);
    uint32 receiveOnAssociatingWithSelf(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned len,
                                        bool* again);
    uint32 receiveOnAssociatingWithoutDump(IWriteBuffer& view, unsigned* size, const unsigned char* data,
                                           unsigned len, bool* again);
    uint32 receiveOnAssociated(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned len,
                               bool* again);
    uint32 receiveOnWaitAssociationEnd(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned len,
                                       bool* again);
    uint32 receiveOnAnalyzing(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned len,
                              bool* again);
    uint32 receiveOnAnalyzed(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned len,
                             bool* again);

    // Shared steps of the associating states.
    uint32 receiveAssociating(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned len, bool* again,
                              bool dataSource);
    uint32 answerTellComplete(IWriteBuffer& view, unsigned* size, bool* again);
    uint32 answerEnd(IWriteBuffer& view, unsigned* size, bool* again);
    uint32 endFromPeer(IWriteBuffer& view, unsigned* size, bool* again);
    void becomeAssociated();
    uint32 writeBlock(IWriteBuffer& view, unsigned* size, const char* peerName) const;

    uint32 sendParameterNonBlockCommand(IWriteBuffer& view, unsigned* size);
    uint32 sendSingleParameterCommand(IWriteBuffer& view, unsigned* size, unsigned c, unsigned a, unsigned x,
                                      unsigned y);
    uint32 writeRun(IWriteBuffer& view, unsigned* size, unsigned c, unsigned a, uint64 first, uint64 last);
    uint32 nextDirty(int flagSet, Cursor& at);
    uint32 importBinaryAll(const void* image, unsigned size, unsigned char factor);
    uint32 importBinaryParts(const void* image, unsigned size, unsigned char factor,
                             const std::vector<unsigned>& receiverIds);

    const PdbDirectory* m_dbs;
    bool m_registered;
    unsigned m_pdbIndex;
    unsigned m_subscriberId;
    char m_name[kNameSize];
    uint32 m_stateWord;
    ReceiveHandler m_receive;
    SendHandler m_send;
    uint32 m_analysis;
    bool m_targetMatched;
    uint32 m_idleTime;
    Cursor m_cursor;
    std::vector<std::pair<unsigned, unsigned>> m_syncFilter;
    std::string m_peerName;     // the name text of the peer's AssociationTellParameter
    bool m_retryOnBufferReady;  // a send step found no room
    PendingRun m_pendingRun;
    bool m_literalArrayEcho;
};

}  // namespace ComControl

#endif  // COMCTRL_PDBSYNCHRONIZER_H
