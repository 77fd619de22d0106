// Keeps a device parameter memory equal at both ends of a unit link, root by root, through one
// facade: the association handshake, the analysis, whole-root blocks and the stream of changes.
#ifndef COMCTRL_MMSSYNCHRONIZER_H
#define COMCTRL_MMSSYNCHRONIZER_H

#include "comctrl_UnitComponent.h"
#include "hlib_HVariant.h"
#include "hlib_defs.h"

#include <vector>

namespace DeviceControl {
class IFacade;
}

namespace ComControl {

// The numbers rise with progress, from 0 for none to 4 for analyzed. The synchronizer has no field
// of this type, so syncStatus() must derive the value from other state.
enum MMSSyncStatus : unsigned {
    MMS_SYNC_STATUS_NONE = 0,
    MMS_SYNC_STATUS_ASSOCIATING = 1,
    MMS_SYNC_STATUS_ASSOCIATED = 2,
    MMS_SYNC_STATUS_ANALYZING = 3,
    MMS_SYNC_STATUS_ANALYZED = 4,
};

// The current step is kept as a pair of member function pointers, one for sending and one for
// receiving, instead of a step number. Adding a step therefore means adding handlers with exactly
// the SendHandler or ReceiveHandler signature.
class MmsSynchronizer final : public UnitComponent {
public:
    // Size of the buffer, not of the text: a C string kept in one has at most 23 characters before
    // its terminator.
    static constexpr unsigned kNameSize = 24;
    // The three root flags are separate bits of one byte and can be combined: a root that is both
    // local and synchronized has 0x60. Test them with a mask, not with equality.
    static constexpr unsigned char kRootLocal = 0x40;
    static constexpr unsigned char kRootSynchronized = 0x20;
    static constexpr unsigned char kRootTextAddress = 0x01;
    // Bit 27, not the top bit: the constant has seven hex digits. With kStateOwnCompleted, bit 26,
    // the two ends can be recorded in either order, and both together give 0xC000000.
    static constexpr uint32 kStatePeerCompleted = 0x8000000;
    static constexpr uint32 kStateOwnCompleted = 0x4000000;

    MmsSynchronizer();
    ~MmsSynchronizer() override;

    uint32 initialize(bool serverSide, IUnitComponentObserver& observer);
    uint32 setFacade(const char* name, DeviceControl::IFacade* facade, const void* filter, unsigned filterSize,
                     unsigned userId);
    // The const covers only the synchronizer; the facade returned can still be modified.
    [[nodiscard]] DeviceControl::IFacade* getFacade() const { return m_facade; }
    [[nodiscard]] const void* getFilter() const { return m_filter; }
    [[nodiscard]] unsigned getFilterSize() const { return m_filterSize; }
    uint32 synchronize(bool fromTarget);
    uint32 synchronizeWithoutDump();
    uint32 asynchronize();
    uint32 analyze();
    uint32 transferAllParam();
    uint32 notify();
    [[nodiscard]] MMSSyncStatus syncStatus() const;
    [[nodiscard]] uint32 isTargetMatched() const;
    [[nodiscard]] bool isServer() const { return isServerSide(); }
    [[nodiscard]] const char* name() const { return m_name; }

    uint32 clearRootState();
    uint32 setRootState(const char* root, bool structureMatched);
    [[nodiscard]] unsigned char rootState(const char* root) const;
    uint32 extendRootIdCounts(unsigned n);

    uint32 eventReset() override;
    uint32 eventSend(IWriteBuffer& view, unsigned* size, bool* again) override;
    uint32 eventReceived(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned length,
                         bool* again) override;
    uint32 onSendBufferReadyConcreteProc(IWriteBuffer& view, unsigned* size, bool* again) override;
    // Time is handed in by the caller, in milliseconds since the last step, so the interval
    // between calls limits how finely any timeout can be measured.
    uint32 periodicHandle(unsigned elapsedMs);
    uint32 disconnected();

    uint32 receiveSetParameter(const unsigned char* data, unsigned len);
    uint32 receiveSetParameterBlock(const unsigned char* data, unsigned len);

private:
    using SendHandler = uint32 (MmsSynchronizer::*)(IWriteBuffer&, unsigned*, bool*);
    using ReceiveHandler = uint32 (MmsSynchronizer::*)(IWriteBuffer&, unsigned*, const unsigned char*, unsigned,
                                                       bool*);
    struct RootEntry {
        unsigned char flags = 0;
        char name[kNameSize] = {};
    };
    // Stored in m_resendMode as a plain uint32: enumerators convert to it implicitly, but turning
    // the field back into this type takes a cast.
    enum ResendMode : uint32 { RESEND_NONE = 0, RESEND_VALUE = 1, RESEND_BLOCK = 2 };

    // Takes both handlers in one call, so that a step cannot change its sending half and leave the
    // receiving half behind.
    void changeState(SendHandler send, ReceiveHandler receive);
    [[nodiscard]] bool nameMatches(const char* name) const;
    // True for exactly one receive handler. While receiveOnAnalyzing or receiveOnAnalyzed is
    // installed this gives false, although an association may exist. The comparison is reliable
    // because the handler is not virtual.
    [[nodiscard]] bool associated() const { return m_receive == &MmsSynchronizer::receiveOnAssociated; }
    // A pointer to an element of m_roots is invalid once the vector reallocates or is cleared, so
    // don't keep it across a change to the list.
    [[nodiscard]] RootEntry* findRoot(const char* root);
    [[nodiscard]] unsigned rootCount() const;
    // The reference to an array makes the compiler reject a buffer of any size but kNameSize, so
    // no length is passed.
    bool rootName(unsigned index, char (&out)[kNameSize]) const;
    void becomeAssociated();
    uint32 writeRootBlock(IWriteBuffer& view, unsigned* size, const char* root, unsigned factor);
    // The pointers carry no length, so depth has to tell how many entries count. The resend arrays
    // hold five, which is the deepest path that can be kept for a resend.
    uint32 writeValue(IWriteBuffer& view, unsigned* size, const char* root, const HVariant& value, unsigned factor,
                      const unsigned* fast, const unsigned* channels, unsigned depth);
    uint32 applyFailure(uint32 r);
    void clearRootFlags(const char* root);

    uint32 triggerAssociatingSyncWithTarget(IWriteBuffer& view, unsigned* size, bool* again);
    uint32 triggerAssociatingSyncWithSelf(IWriteBuffer& view, unsigned* size, bool* again);
    // Not usable as a SendHandler because of the extra fromTarget; the two functions above have
    // the matching signature.
    uint32 triggerAssociating(IWriteBuffer& view, unsigned* size, bool* again, bool fromTarget);
    uint32 doAssociating(IWriteBuffer& view, unsigned* size, bool* again);
    uint32 associationEndRequest(IWriteBuffer& view, unsigned* size, bool* again);
    uint32 doNotifying(IWriteBuffer& view, unsigned* size, bool* again);
    uint32 triggerEstablish(IWriteBuffer& view, unsigned* size, bool* again);
    uint32 triggerAnalysis(IWriteBuffer& view, unsigned* size, bool* again);
    uint32 doAnalzing(IWriteBuffer& view, unsigned* size, bool* again);
    uint32 triggerTransferAllParam(IWriteBuffer& view, unsigned* size, bool* again);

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
    // The extra dataSource keeps this from being installed in m_receive directly, unlike the
    // receiveOn functions.
    uint32 receiveAssociating(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned len, bool* again,
                              bool dataSource);
    uint32 endFromPeer(IWriteBuffer& view, unsigned* size, bool* again);

    DeviceControl::IFacade* m_facade;
    char m_name[kNameSize];
    // Untyped, so it means nothing without m_filterSize; change the two together.
    const void* m_filter;
    unsigned m_filterSize;
    std::vector<RootEntry> m_roots;
    uint32 m_stateWord;
    ReceiveHandler m_receive;
    SendHandler m_send;
    // There is one slot, so saving again during a transfer would lose the step to return to.
    SendHandler m_previousSend;  // put back when a transfer of all roots ends
    uint32 m_analysis;
    bool m_targetMatched;
    uint32 m_idleTime;
    // Indexes 0 to 4 are valid, here and in m_resendChannels; m_resendDepth must not exceed 5.
    uint32 m_resendFast[5];
    uint32 m_resendChannels[5];
    uint32 m_resendDepth;
    // An array and not a pointer, so a pending resend does not depend on the lifetime of the
    // caller's string.
    char m_resendRoot[kNameSize];
    uint32 m_resendMode;
    // A position, not a name, so the order of roots must hold during a transfer. With 2 stored,
    // removing root 0 would move the old root 2 to position 1, and it would be skipped.
    uint32 m_transferRoot;      // the next root of a transfer of all roots
    bool m_retryOnBufferReady;  // a send step found no room
    bool m_refusalLogged;       // a read-only facade's refusal is logged once per association
};

}  // namespace ComControl

#endif  // COMCTRL_MMSSYNCHRONIZER_H
