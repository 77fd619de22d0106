/*
 * Keeps a parameter memory in step with a peer's: it can compare the two, transfer roots that
 * differ, then pass changes on. The state is a pair of member function pointers: m_receive
 * interprets the next message and m_send, when set, writes the next one. Public operations check
 * the state, set m_send and request a send; eventSend() runs that step, which sets again when more
 * is to follow. Received messages move the pair on, mostly through changeState(). The table
 * m_roots records how each root stands with the peer.
 */
#include "comctrl_MmsSynchronizer.h"

#include "comctrl_ConsoleNetworkProtocol.h"
#include "comctrl_Defs.h"
#include "comctrl_FactorConverter.h"
#include "comctrl_MmsSynchronizerProtocol.h"
#include "comctrl_PdbSynchronizerProtocol.h"
#include "devctrl_IFacade.h"
#include "hlib_cfg.h"
#include "mms_DataAccessor.h"

#include <cstring>
#include <new>

namespace ComControl {

using namespace MmsSynchronizerProtocol;
namespace Pdb = PdbSynchronizerProtocol;

namespace {

const char kSrc[] = "lib/comctrl/Core/comctrl_MmsSynchronizer";
// Factor given to blocks sent after the handshake; blocks sent during it use 0.
constexpr unsigned kBlockFactor = 0x10;
// Both codes have the top bit set, which the receive paths test as the sign of failure.
constexpr uint32 kReadOnly = 0x8000000Au;
constexpr uint32 kNotFound = 0x80000007u;

// Returns 0 when the command cannot be read, so callers look at *r before they use the value.
unsigned commandOf(const unsigned char* data, unsigned len, uint32* r) {
    unsigned command = 0;
    *r = cnpGetCommand(data, len, CNP_VERSION, &command);
    return command;
}

// Sets again together with COMCTRL_E_NOSPACE, so that the step or message is tried once more.
// Callers must not have changed their state before they return through here.
uint32 noRoom(bool* again) {
    *again = true;
    return COMCTRL_E_NOSPACE;
}

}  // namespace

// Starts idle. Idle means m_receive at receiveOnNonAssociation and m_send null, the pair that
// periodicHandle() and asynchronize() test for.
MmsSynchronizer::MmsSynchronizer()
    : m_facade(nullptr),
      m_name{},
      m_filter(nullptr),
      m_filterSize(0),
      m_stateWord(0),
      m_receive(&MmsSynchronizer::receiveOnNonAssociation),
      m_send(nullptr),
      m_previousSend(nullptr),
      m_analysis(0),
      m_targetMatched(false),
      m_idleTime(0),
      m_resendFast{},
      m_resendChannels{},
      m_resendDepth(0),
      m_resendRoot{},
      m_resendMode(RESEND_NONE),
      m_transferRoot(0),
      m_retryOnBufferReady(false),
      m_refusalLogged(false) {}

MmsSynchronizer::~MmsSynchronizer() = default;

uint32 MmsSynchronizer::initialize(bool serverSide, IUnitComponentObserver& observer) {
    bindUnit(serverSide, observer);
    return COMCTRL_OK;
}

// Binds the memory and the name by which messages are matched, and is refused once an association
// or analysis has begun. Facade and filter are kept as pointers, so both must outlive their use
// here. A null facade is accepted and leaves the synchronizer without a memory.
uint32 MmsSynchronizer::setFacade(const char* name, DeviceControl::IFacade* facade, const void* filter,
                                  unsigned filterSize, unsigned userId) {
    if (m_receive != &MmsSynchronizer::receiveOnNonAssociation || name == nullptr ||
        std::strlen(name) > kNameSize)
        return COMCTRL_E_FAIL;
    // The buffer is grown before a member changes, so a failure here leaves the previous binding
    // intact.
    const uint32 r = extendReceiveBufferSize(facade != nullptr ? getMaxBufferSize(*facade) : 0);
    if (HLIB_FAILED(r)) return r;
    std::memset(m_name, 0, sizeof m_name);
    std::strncpy(m_name, name, kNameSize - 1);
    m_facade = facade;
    m_filter = filter;
    m_filterSize = filterSize;
    setUserId(userId);
    return COMCTRL_OK;
}

bool MmsSynchronizer::nameMatches(const char* name) const {
    return name != nullptr && std::strncmp(name, m_name, kNameSize) == 0;
}

// Switches both handlers at once and clears m_stateWord, so progress bits of one phase never leak
// into the next. The observer hears of entering or leaving the associated state and of entering
// the analyzed one, but not of steps within a handshake.
void MmsSynchronizer::changeState(SendHandler send, ReceiveHandler receive) {
    const ReceiveHandler old = m_receive;
    m_stateWord = 0;
    m_send = send;
    m_receive = receive;
    if (old != receive &&
        (old == &MmsSynchronizer::receiveOnAssociated || receive == &MmsSynchronizer::receiveOnAssociated ||
         receive == &MmsSynchronizer::receiveOnAnalyzed)) {
        // Called last, so an observer that asks for syncStatus() already sees the new state.
        if (IUnitComponentObserver* o = observer()) (void)o->notify(*this);
    }
}

// Derives the status from the handlers instead of storing it. A send step pending without an
// association counts as associating, even if it is the first step of analyze(); so does waiting
// for the end of an association.
MMSSyncStatus MmsSynchronizer::syncStatus() const {
    if (m_receive == &MmsSynchronizer::receiveOnNonAssociation)
        return m_send == nullptr ? MMS_SYNC_STATUS_NONE : MMS_SYNC_STATUS_ASSOCIATING;
    if (m_receive == &MmsSynchronizer::receiveOnAssociated) return MMS_SYNC_STATUS_ASSOCIATED;
    if (m_receive == &MmsSynchronizer::receiveOnAnalyzing) return MMS_SYNC_STATUS_ANALYZING;
    if (m_receive == &MmsSynchronizer::receiveOnAnalyzed) return MMS_SYNC_STATUS_ANALYZED;
    return MMS_SYNC_STATUS_ASSOCIATING;
}

// The flag counts only in the two settled states; during a new handshake an earlier match is not
// reported.
uint32 MmsSynchronizer::isTargetMatched() const {
    return m_targetMatched &&
                   (m_receive == &MmsSynchronizer::receiveOnAnalyzed || m_receive == &MmsSynchronizer::receiveOnAssociated)
               ? 1
               : 0;
}

// The root table.

unsigned MmsSynchronizer::rootCount() const {
    // A missing memory and a failed query both give 0, so loops over the roots simply do nothing.
    uint32 n = 0;
    return m_facade != nullptr && m_facade->getRootNum(&n) == 0 ? n : 0;
}

// Cuts the identifier to kNameSize - 1 characters and fills the rest with zeros, so the result is
// always terminated. On false, out is left unwritten.
bool MmsSynchronizer::rootName(unsigned index, char (&out)[kNameSize]) const {
    char id[64] = {};
    if (m_facade == nullptr || m_facade->getRootIdentifier(id, index) != 0) return false;
    std::memset(out, 0, kNameSize);
    std::strncpy(out, id, kNameSize - 1);
    return true;
}

// Grows the table and never shrinks it. A resize may move the entries, so a pointer from
// findRoot() must not be held across this call.
uint32 MmsSynchronizer::extendRootIdCounts(unsigned n) {
    if (n <= m_roots.size()) return COMCTRL_OK;
    try {
        m_roots.resize(n);
    } catch (const std::bad_alloc&) {
        return COMCTRL_E_NOMEM;
    }
    return COMCTRL_OK;
}

// Starts the table afresh for a handshake or analysis, with no root synchronized yet.
uint32 MmsSynchronizer::clearRootState() {
    if (m_facade == nullptr) return COMCTRL_E_FAIL;
    const unsigned n = rootCount();
    // Two entries more than the local roots leave space for names known only to the peer. With 3
    // local roots the table has at least 5 entries: 0 to 2 named and flagged local, the others
    // blank.
    const uint32 r = extendRootIdCounts(n + 2);
    if (r != COMCTRL_OK) return r;
    // Runs over the whole table rather than n, because a table grown earlier may hold older
    // entries past n.
    for (unsigned i = 0; i < m_roots.size(); ++i) {
        m_roots[i] = RootEntry();
        if (i < n && rootName(i, m_roots[i].name)) m_roots[i].flags = kRootLocal;
    }
    return COMCTRL_OK;
}

// An empty name is refused because it would match the first blank entry.
MmsSynchronizer::RootEntry* MmsSynchronizer::findRoot(const char* root) {
    if (root == nullptr || *root == '\0') return nullptr;
    for (RootEntry& e : m_roots) {
        if (std::strncmp(e.name, root, kNameSize) == 0) return &e;
    }
    return nullptr;
}

uint32 MmsSynchronizer::setRootState(const char* root, bool structureMatched) {
    if (m_facade == nullptr || root == nullptr) return COMCTRL_E_ARG;
    for (RootEntry& e : m_roots) {
        if ((e.flags & kRootLocal) != 0 && std::strncmp(e.name, root, kNameSize) == 0) {
            // The text address flag is dropped and then set again only on a structure mismatch, so
            // a repeated description replaces the earlier verdict. The flag makes writeValue() add
            // a text address.
            e.flags = static_cast<unsigned char>((e.flags | kRootSynchronized) & ~kRootTextAddress);
            if (!structureMatched) e.flags |= kRootTextAddress;
            return COMCTRL_OK;
        }
    }
    for (RootEntry& e : m_roots) {
        if ((e.flags & kRootLocal) == 0) {
            if (std::strncmp(e.name, root, kNameSize) != 0) {
                e.flags = kRootSynchronized;
                std::memset(e.name, 0, kNameSize);
                std::strncpy(e.name, root, kNameSize - 1);
            }
            return COMCTRL_OK;
        }
    }
    const size_t first = m_roots.size();
    const uint32 r = extendRootIdCounts(static_cast<unsigned>(first + 3));
    if (r != COMCTRL_OK) return r;
    m_roots[first].flags = kRootSynchronized;
    std::strncpy(m_roots[first].name, root, kNameSize - 1);
    return COMCTRL_OK;
}

// Returns 0 for an unknown, empty or null name, which reads as neither local nor synchronized.
unsigned char MmsSynchronizer::rootState(const char* root) const {
    if (root == nullptr || *root == '\0') return 0;
    for (const RootEntry& e : m_roots) {
        if (std::strncmp(e.name, root, kNameSize) == 0) return e.flags;
    }
    return 0;
}

// Public operations.

uint32 MmsSynchronizer::synchronize(bool fromTarget) {
    if (!isSendable()) return COMCTRL_E_NOSPACE;
    if (m_facade == nullptr) return COMCTRL_E_CLOSED;
    // A pending send step means work is already under way; the call then reports success without
    // starting anything.
    if (m_send != nullptr) return COMCTRL_OK;
    if (m_receive != &MmsSynchronizer::receiveOnNonAssociation && m_receive != &MmsSynchronizer::receiveOnAnalyzed)
        return COMCTRL_E_CLOSED;
    m_idleTime = 0;
    m_resendMode = RESEND_NONE;
    m_refusalLogged = false;
    changeState(fromTarget ? &MmsSynchronizer::triggerAssociatingSyncWithTarget
                           : &MmsSynchronizer::triggerAssociatingSyncWithSelf,
                &MmsSynchronizer::receiveOnNonAssociation);
    // Set before the send is requested, because eventSend() clears it when the step runs. If the
    // step gets no turn now, the flag lets onSendBufferReadyConcreteProc() run it later, which is
    // why the request's own result can be ignored.
    m_retryOnBufferReady = true;
    (void)writeRequest();
    return COMCTRL_OK;
}

// Joins without describing or transferring roots, relying on the flags the analysis left in
// m_roots. The analyzed state is also reached after a mismatch or a timeout, so a caller that
// needs equal memories asks isTargetMatched() first.
uint32 MmsSynchronizer::synchronizeWithoutDump() {
    if (!isSendable()) return COMCTRL_E_NOSPACE;
    if (m_facade == nullptr) return COMCTRL_E_CLOSED;
    if (m_send != nullptr) return COMCTRL_OK;
    if (m_receive != &MmsSynchronizer::receiveOnAnalyzed) return COMCTRL_E_CLOSED;
    changeState(&MmsSynchronizer::triggerEstablish, &MmsSynchronizer::receiveOnNonAssociation);
    m_retryOnBufferReady = true;
    (void)writeRequest();
    return COMCTRL_OK;
}

// Replaces whatever send step is pending. m_receive stays as it is until associationEndRequest()
// has written its message, so incoming values are still handled up to then.
uint32 MmsSynchronizer::asynchronize() {
    if (m_receive == &MmsSynchronizer::receiveOnNonAssociation && m_send == nullptr) return COMCTRL_OK;
    if (!isSendable()) return COMCTRL_E_NOSPACE;
    m_stateWord = 0;
    m_send = &MmsSynchronizer::associationEndRequest;
    m_retryOnBufferReady = true;
    (void)writeRequest();
    return COMCTRL_OK;
}

// m_receive is left alone here; triggerAnalysis() switches it once the first description is
// written.
uint32 MmsSynchronizer::analyze() {
    if (!isSendable()) return COMCTRL_E_NOSPACE;
    if (m_send != nullptr) return COMCTRL_OK;
    if (m_receive != &MmsSynchronizer::receiveOnNonAssociation) return COMCTRL_E_CLOSED;
    m_analysis = 0;
    m_send = &MmsSynchronizer::triggerAnalysis;
    m_retryOnBufferReady = true;
    (void)writeRequest();
    return COMCTRL_OK;
}

uint32 MmsSynchronizer::transferAllParam() {
    if (!isSendable()) return COMCTRL_E_NOSPACE;
    if (m_facade == nullptr) return COMCTRL_E_CLOSED;
    if (m_send == &MmsSynchronizer::triggerTransferAllParam) return COMCTRL_OK;
    // A running notification may be interrupted, since its step is saved below and restored after
    // the last root. Any other pending step is left to finish, and the call returns success
    // without a transfer.
    if (m_send != nullptr && m_send != &MmsSynchronizer::doNotifying) return COMCTRL_OK;
    if (!associated()) return COMCTRL_E_CLOSED;
    m_idleTime = 0;
    m_previousSend = m_send;
    m_transferRoot = 0;
    m_send = &MmsSynchronizer::triggerTransferAllParam;
    m_retryOnBufferReady = true;
    (void)writeRequest();
    return COMCTRL_OK;
}

uint32 MmsSynchronizer::notify() {
    if (!isSendable()) return COMCTRL_E_NOSPACE;
    if (m_facade == nullptr || !associated()) return COMCTRL_E_CLOSED;
    // Nothing needs starting while a step or a resend is pending, because doNotifying() searches
    // the memory afresh at each pull.
    if (m_send != nullptr || m_resendMode != RESEND_NONE) return COMCTRL_OK;
    changeState(&MmsSynchronizer::doNotifying, &MmsSynchronizer::receiveOnAssociated);
    m_retryOnBufferReady = true;
    (void)writeRequest();
    return COMCTRL_OK;
}

// Resets the members directly and not through changeState(), so the observer is not told;
// disconnected() is the variant that does tell it.
uint32 MmsSynchronizer::eventReset() {
    m_stateWord = 0;
    m_receive = &MmsSynchronizer::receiveOnNonAssociation;
    m_send = nullptr;
    m_targetMatched = false;
    m_idleTime = 0;
    m_retryOnBufferReady = false;
    m_resendMode = RESEND_NONE;
    return COMCTRL_OK;
}

// Runs the pending step with size and again cleared first, so a step sets them only when it has
// something to report.
uint32 MmsSynchronizer::eventSend(IWriteBuffer& view, unsigned* size, bool* again) {
    if (m_send == nullptr) return COMCTRL_E_FAIL;
    if (size == nullptr || again == nullptr) return COMCTRL_E_ARG;
    *size = 0;
    *again = false;
    // Cleared before the step and set anew from its outcome. Lack of room, or success with more to
    // send, leaves the step to the next buffer-ready call; other errors do not.
    m_retryOnBufferReady = false;
    const uint32 r = (this->*m_send)(view, size, again);
    if (r == COMCTRL_E_NOSPACE || (HLIB_SUCCEEDED(r) && *again)) m_retryOnBufferReady = true;
    return r;
}

// First retries the message doNotifying() could not fit, then falls back to the pending step. One
// call handles one of the two.
uint32 MmsSynchronizer::onSendBufferReadyConcreteProc(IWriteBuffer& view, unsigned* size, bool* again) {
    if (m_send == &MmsSynchronizer::doNotifying && m_resendMode != RESEND_NONE && size != nullptr &&
        again != nullptr) {
        *size = 0;
        *again = false;
        uint32 r = COMCTRL_OK;
        if (m_resendMode == RESEND_BLOCK) {
            // The root may have lost its synchronized mark since the block was put off; then
            // nothing is sent and the resend is simply closed.
            if ((rootState(m_resendRoot) & kRootSynchronized) != 0) {
                r = writeRootBlock(view, size, m_resendRoot, kBlockFactor);
                if (r == COMCTRL_OK) clearRootFlags(m_resendRoot);
            }
        } else {
            HVariant value;
            uint8 factor = 0;
            // Only the address was kept, not the value. Reading it again means the peer gets what
            // the memory holds now, even if it changed while waiting.
            r = m_facade->getPrmFast(&value, &factor, m_resendRoot, m_resendFast, m_resendChannels, m_resendDepth, 0);
            if (r == 0) {
                FactorConverter::ConvertedInfoOnSend info{};
                (void)FactorConverter::modelFactorToCommFactor(info, isServerSide(), userId(), factor);
                r = writeValue(view, size, m_resendRoot, value, info.factor, m_resendFast, m_resendChannels,
                               m_resendDepth);
            }
        }
        // The resend mode stays set here, so the same message is tried at the next call. Every
        // other outcome, errors included, closes the resend and asks for another pull to go on
        // with the remaining changes.
        if (r == COMCTRL_E_NOSPACE) return noRoom(again);
        m_resendMode = RESEND_NONE;
        *again = true;
        return r;
    }
    if (!m_retryOnBufferReady || m_send == nullptr) return COMCTRL_OK;
    return eventSend(view, size, again);
}

uint32 MmsSynchronizer::eventReceived(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned length,
                                      bool* again) {
    if (m_receive == nullptr) return COMCTRL_E_FAIL;
    if (data == nullptr || again == nullptr) return COMCTRL_E_ARG;
    if (size != nullptr) *size = 0;
    // A synchronizer without a memory accepts nothing.
    if (m_facade == nullptr) return COMCTRL_OK;
    unsigned scratch = 0;
    return (this->*m_receive)(view, size != nullptr ? size : &scratch, data, length, again);
}

// The link is gone, so no end message is exchanged; a pending send step and a pending resend are
// both dropped.
uint32 MmsSynchronizer::disconnected() {
    m_targetMatched = false;
    m_resendMode = RESEND_NONE;
    changeState(nullptr, &MmsSynchronizer::receiveOnNonAssociation);
    return COMCTRL_OK;
}

// Counts time only while something is in progress; idle, analyzed and associated have no time
// limit.
uint32 MmsSynchronizer::periodicHandle(unsigned elapsedMs) {
    const bool idle = m_receive == &MmsSynchronizer::receiveOnNonAssociation && m_send == nullptr;
    if (idle || m_receive == &MmsSynchronizer::receiveOnAnalyzed || associated()) return COMCTRL_OK;
    m_idleTime += elapsedMs;
    if (m_receive == &MmsSynchronizer::receiveOnAnalyzing) {
        // A peer that stays silent ends the analysis as not matched. With ticks of 1000 ms the
        // fifth one, at 5000, does it.
        if (m_idleTime >= 5000) {
            m_idleTime = 0;
            m_targetMatched = false;
            changeState(nullptr, &MmsSynchronizer::receiveOnAnalyzed);
        }
        return COMCTRL_OK;
    }
    if (m_idleTime > 4999) {
        m_idleTime = 0;
        becomeAssociated();
    }
    return COMCTRL_OK;
}

// Writers.

uint32 MmsSynchronizer::writeRootBlock(IWriteBuffer& view, unsigned* size, const char* root, unsigned factor) {
    // On failure size goes back to 0, so a half-written block is not reported as a message.
    const uint32 r = Encode_AssociationSetParameter(view, m_facade, m_filter, m_filterSize, factor, m_name, root, size);
    if (r != COMCTRL_OK) *size = 0;
    return r;
}

// Consumes the change and import flags of a whole root: after its block went out, or after a
// block from the peer came in, so that neither is sent again.
void MmsSynchronizer::clearRootFlags(const char* root) {
    uint32 n = 0;
    // Asks for the size first; a root with nothing to export needs no clearing.
    if (m_facade->getExportDataSizeFast(&n, root, nullptr, 0, 1) != 0 || n == 0) return;
    // The export is run for its effect on the flags. It needs a destination, and the bytes are
    // thrown away.
    std::vector<unsigned char> scratch(n);
    uint32 written = 0;
    (void)m_facade->exportDataFast(scratch.data(), &written, n, root, nullptr, nullptr, 0, 1, 1, 0, 1, nullptr);
}

uint32 MmsSynchronizer::writeValue(IWriteBuffer& view, unsigned* size, const char* root, const HVariant& value,
                                   unsigned factor, const unsigned* fast, const unsigned* channels, unsigned depth) {
    // Leaves 24 characters per address level plus the terminator.
    char text[kMaxDepth * 24 + 1] = {};
    const char* address = nullptr;
    // Used when the two sides' structures differ, where a position in one need not be the same
    // element in the other. The receiver turns the text back into a position in its own memory.
    if ((rootState(root) & kRootTextAddress) != 0) {
        const uint32 c = m_facade->cnvFastToStrAddr(text, sizeof text, root, fast, depth);
        if (c != 0) return c;
        address = text;
    }
    const uint32 r = Encode_SetParameter(view, value, factor, m_name, root, address, fast, channels, depth, size);
    if (r != COMCTRL_OK) *size = 0;
    return r;
}

// The handshake.

uint32 MmsSynchronizer::triggerAssociatingSyncWithTarget(IWriteBuffer& view, unsigned* size, bool* again) {
    return triggerAssociating(view, size, again, true);
}

uint32 MmsSynchronizer::triggerAssociatingSyncWithSelf(IWriteBuffer& view, unsigned* size, bool* again) {
    return triggerAssociating(view, size, again, false);
}

// The request is written before the table is cleared and the state changed, so a retry for lack of
// room starts from an unchanged state. changeState() also zeroes the root index that
// doAssociating() counts from.
uint32 MmsSynchronizer::triggerAssociating(IWriteBuffer& view, unsigned* size, bool* again, bool fromTarget) {
    if (Pdb::Encode_AssociationBeginRequest(view, m_name, fromTarget, size) != COMCTRL_OK) return noRoom(again);
    const uint32 r = clearRootState();
    if (r != COMCTRL_OK) return r;
    changeState(&MmsSynchronizer::doAssociating, fromTarget ? &MmsSynchronizer::receiveOnAssociatingWithTarget
                                                            : &MmsSynchronizer::receiveOnAssociatingWithSelf);
    *again = true;
    return COMCTRL_OK;
}

// Describes one local root per pull and then reports completion. With 2 roots, pulls one and two
// send roots 0 and 1, and the third finds no root 2 and sends the completion.
uint32 MmsSynchronizer::doAssociating(IWriteBuffer& view, unsigned* size, bool* again) {
    if ((m_stateWord & kStateOwnCompleted) != 0) return COMCTRL_OK;
    // The low 24 bits hold the next root's index and the bits above them hold the completion
    // marks. The value 0xFFFFFF means that the completion has been sent.
    const uint32 index = m_stateWord & 0xFFFFFFu;
    char root[kNameSize];
    if (index != 0xFFFFFFu && rootName(index, root)) {
        const uint32 r = Encode_AssociationTellParameter(view, *m_facade, root, size);
        *again = true;
        // The index has not moved yet, so a retry describes the same root again.
        if (r != COMCTRL_OK) return r;
        m_stateWord = (m_stateWord & ~0xFFFFFFu) | (index + 1);
        return COMCTRL_OK;
    }
    if (Pdb::Encode_AssociationTellComplete(view, size) != COMCTRL_OK) return noRoom(again);
    m_stateWord |= 0xFFFFFFu;
    m_send = nullptr;
    return COMCTRL_OK;
}

// Common end of the handshakes. It also re-arms the log in applyFailure(), so each association can
// report a refusal once.
void MmsSynchronizer::becomeAssociated() {
    m_refusalLogged = false;
    changeState(nullptr, &MmsSynchronizer::receiveOnAssociated);
}

// The association is left only after the answer has been written; without room the state stays and
// again is set.
uint32 MmsSynchronizer::endFromPeer(IWriteBuffer& view, unsigned* size, bool* again) {
    if (Pdb::Encode_AssociationEndAnswer(view, size) != COMCTRL_OK) {
        *again = true;
        return COMCTRL_OK;
    }
    m_targetMatched = false;
    m_resendMode = RESEND_NONE;
    changeState(nullptr, &MmsSynchronizer::receiveOnNonAssociation);
    return COMCTRL_OK;
}

uint32 MmsSynchronizer::receiveOnNonAssociation(IWriteBuffer& view, unsigned* size, const unsigned char* data,
                                                unsigned len, bool* again) {
    uint32 r = COMCTRL_OK;
    const unsigned command = commandOf(data, len, &r);
    if (r != COMCTRL_OK) return r;
    switch (command) {
        case Pdb::CMD_ASSOCIATION_BEGIN_REQUEST: {
            const char* name = nullptr;
            bool fromTarget = false;
            r = Pdb::Decode_AssociationBeginRequest(data, len, &name, &fromTarget);
            if (r != COMCTRL_OK) return r;
            // A request for another name is passed over with success and without an answer.
            if (!nameMatches(name)) return COMCTRL_OK;
            r = clearRootState();
            if (r != COMCTRL_OK) return r;
            // The roles are mirrored: when the requester wants the target's data, this side
            // becomes the one that supplies blocks.
            changeState(&MmsSynchronizer::doAssociating, fromTarget ? &MmsSynchronizer::receiveOnAssociatingWithSelf
                                                                    : &MmsSynchronizer::receiveOnAssociatingWithTarget);
            m_refusalLogged = false;
            (void)sendManually();
            return COMCTRL_OK;
        }
        // Arrives here from a peer that skipped the descriptions, see triggerEstablish(). The
        // roots are taken as matching: each readable local one is marked synchronized, with no
        // text address.
        case Pdb::CMD_ASSOCIATION_TELL_COMPLETE: {
            if (Pdb::Encode_AssociationTellCompleteAnswer(view, size) != COMCTRL_OK) return noRoom(again);
            const unsigned n = rootCount();
            r = extendRootIdCounts(n + 2);
            if (r != COMCTRL_OK) return r;
            for (unsigned i = 0; i < n; ++i) {
                if (rootName(i, m_roots[i].name)) m_roots[i].flags = kRootLocal | kRootSynchronized;
            }
            becomeAssociated();
            return COMCTRL_OK;
        }
        case Pdb::CMD_ASSOCIATION_TELL_COMPLETE_ANSWER:
            becomeAssociated();
            return COMCTRL_OK;
        // Answered even without an association, so a peer that still believes in one can finish
        // its own side.
        case Pdb::CMD_ASSOCIATION_END:
            if (Pdb::Encode_AssociationEndAnswer(view, size) != COMCTRL_OK) return noRoom(again);
            return COMCTRL_OK;
        // Serves the peer's analysis: the description is compared with the local memory and the
        // verdict sent back. No state changes here.
        case Pdb::CMD_ASSOCIATION_TELL_PARAMETER: {
            const char* root = nullptr;
            bool structureMatched = false;
            bool dataMatched = false;
            r = Decode_AssociationTellParameter(data, len, *m_facade, &root, &structureMatched, &dataMatched);
            if (r != COMCTRL_OK) return r;
            if (Pdb::Encode_AssociationTellParameterAnswer(view, root != nullptr ? root : "", structureMatched,
                                                           dataMatched, size) != COMCTRL_OK)
                return noRoom(again);
            return COMCTRL_OK;
        }
        default:
            return COMCTRL_OK;
    }
}

uint32 MmsSynchronizer::receiveOnAssociatingWithTarget(IWriteBuffer& view, unsigned* size, const unsigned char* data,
                                                       unsigned len, bool* again) {
    return receiveAssociating(view, size, data, len, again, false);
}

uint32 MmsSynchronizer::receiveOnAssociatingWithSelf(IWriteBuffer& view, unsigned* size, const unsigned char* data,
                                                     unsigned len, bool* again) {
    return receiveAssociating(view, size, data, len, again, true);
}

// Shared by both directions of the handshake; dataSource is true on the side whose data win.
uint32 MmsSynchronizer::receiveAssociating(IWriteBuffer& view, unsigned* size, const unsigned char* data,
                                           unsigned len, bool* again, bool dataSource) {
    uint32 r = COMCTRL_OK;
    const unsigned command = commandOf(data, len, &r);
    // An unreadable message is ignored, so it does not disturb a handshake in progress.
    if (r != COMCTRL_OK) return COMCTRL_OK;
    if (dataSource) m_idleTime = 0;
    switch (command) {
        case Pdb::CMD_ASSOCIATION_TELL_PARAMETER: {
            const char* root = nullptr;
            bool structureMatched = false;
            bool dataMatched = false;
            r = Decode_AssociationTellParameter(data, len, *m_facade, &root, &structureMatched, &dataMatched);
            if (r != COMCTRL_OK) return r;
            if (root == nullptr) return COMCTRL_OK;
            (void)setRootState(root, structureMatched);
            // Only the supplying side sends a block, and only for a root it holds itself and whose
            // data differ. The receiving side has no more to do than record the structure verdict.
            if (!dataSource || dataMatched || (rootState(root) & kRootLocal) == 0) return COMCTRL_OK;
            if (view.size() == 0) return noRoom(again);
            r = writeRootBlock(view, size, root, 0);
            if (r == COMCTRL_E_NOSPACE) return noRoom(again);
            return r;
        }
        case Pdb::CMD_SET_PARAMETER_BLOCK:
            // The supplying side ignores blocks, which keeps its memory from being overwritten by
            // the peer.
            if (dataSource) return COMCTRL_OK;
            return receiveSetParameterBlock(data, len);
        case Pdb::CMD_ASSOCIATION_TELL_COMPLETE:
            if (Pdb::Encode_AssociationTellCompleteAnswer(view, size) != COMCTRL_OK) return noRoom(again);
            // The handshake needs two events: the peer's completion and the answer to our own.
            // Whichever comes first leaves its mark in m_stateWord, and the second finds it and
            // associates. If the completion comes first, the peer mark is set here and the answer
            // below completes the pair.
            if ((m_stateWord & kStateOwnCompleted) != 0) {
                becomeAssociated();
            } else {
                m_stateWord |= kStatePeerCompleted;
            }
            return COMCTRL_OK;
        case Pdb::CMD_ASSOCIATION_TELL_COMPLETE_ANSWER:
            if ((m_stateWord & kStatePeerCompleted) != 0) {
                becomeAssociated();
            } else {
                m_stateWord |= kStateOwnCompleted;
            }
            return COMCTRL_OK;
        case Pdb::CMD_ASSOCIATION_END:
            return endFromPeer(view, size, again);
        default:
            return COMCTRL_OK;
    }
}

// Waits for a single answer; the peer associates on receiving our completion and sends none of its
// own.
uint32 MmsSynchronizer::receiveOnAssociatingWithoutDump(IWriteBuffer& view, unsigned* size, const unsigned char* data,
                                                        unsigned len, bool* again) {
    uint32 r = COMCTRL_OK;
    const unsigned command = commandOf(data, len, &r);
    if (r != COMCTRL_OK) return COMCTRL_OK;
    if (command == Pdb::CMD_ASSOCIATION_TELL_COMPLETE_ANSWER) {
        becomeAssociated();
    } else if (command == Pdb::CMD_ASSOCIATION_END) {
        return endFromPeer(view, size, again);
    }
    return COMCTRL_OK;
}

// Changes are accepted in both roles here, whichever side supplied the data during the handshake.
// Other commands are ignored.
uint32 MmsSynchronizer::receiveOnAssociated(IWriteBuffer& view, unsigned* size, const unsigned char* data,
                                            unsigned len, bool* again) {
    uint32 r = COMCTRL_OK;
    const unsigned command = commandOf(data, len, &r);
    if (r != COMCTRL_OK) return r;
    switch (command) {
        case Pdb::CMD_SET_PARAMETER:
            return receiveSetParameter(data, len);
        case Pdb::CMD_SET_PARAMETER_BLOCK:
            return receiveSetParameterBlock(data, len);
        case Pdb::CMD_ASSOCIATION_END:
            return endFromPeer(view, size, again);
        default:
            return COMCTRL_OK;
    }
}

// Until the answer to the end request arrives, every other command is dropped, incoming values
// included.
uint32 MmsSynchronizer::receiveOnWaitAssociationEnd(IWriteBuffer& view, unsigned* size, const unsigned char* data,
                                                    unsigned len, bool* again) {
    uint32 r = COMCTRL_OK;
    const unsigned command = commandOf(data, len, &r);
    if (r != COMCTRL_OK) return r;
    if (command != Pdb::CMD_ASSOCIATION_END_ANSWER) return COMCTRL_OK;
    if (Pdb::Encode_AssociationEndAnswer(view, size) != COMCTRL_OK) return noRoom(again);
    m_targetMatched = false;
    changeState(nullptr, &MmsSynchronizer::receiveOnNonAssociation);
    return COMCTRL_OK;
}

uint32 MmsSynchronizer::associationEndRequest(IWriteBuffer& view, unsigned* size, bool* again) {
    if (Pdb::Encode_AssociationEnd(view, size) != COMCTRL_OK) return noRoom(again);
    // Switched only after the request is written, so lack of room leaves the association in force.
    changeState(nullptr, &MmsSynchronizer::receiveOnWaitAssociationEnd);
    return COMCTRL_OK;
}

// The analysis.

uint32 MmsSynchronizer::triggerAnalysis(IWriteBuffer& view, unsigned* size, bool* again) {
    m_analysis = 0;
    if (m_facade == nullptr) {
        m_targetMatched = false;
        changeState(nullptr, &MmsSynchronizer::receiveOnNonAssociation);
        return COMCTRL_OK;
    }
    char root[kNameSize];
    // With no local roots there is nothing to compare, so the analysis ends as matched without a
    // message.
    if (rootCount() == 0 || !rootName(0, root)) {
        m_targetMatched = true;
        changeState(nullptr, &MmsSynchronizer::receiveOnAnalyzed);
        return COMCTRL_OK;
    }
    // Writes the first question before the table is cleared and the state changed, so a retry for
    // lack of room repeats the step unharmed.
    const uint32 r = Encode_AssociationTellParameter(view, *m_facade, root, size);
    if (r == COMCTRL_E_NOSPACE) return noRoom(again);
    if (r != COMCTRL_OK) return r;
    (void)clearRootState();
    m_idleTime = 0;
    changeState(nullptr, &MmsSynchronizer::receiveOnAnalyzing);
    return COMCTRL_OK;
}

// Asks about the root m_analysis points to, for every root after the first. m_send is cleared once
// the question is out, because the next one has to wait for the answer.
uint32 MmsSynchronizer::doAnalzing(IWriteBuffer& view, unsigned* size, bool* again) {
    char root[kNameSize];
    if (!rootName(m_analysis, root)) {
        m_targetMatched = false;
        changeState(nullptr, &MmsSynchronizer::receiveOnAnalyzed);
        return COMCTRL_E_FAIL;
    }
    const uint32 r = Encode_AssociationTellParameter(view, *m_facade, root, size);
    if (r == COMCTRL_E_NOSPACE) return noRoom(again);
    m_send = nullptr;
    return r;
}

// Works in lockstep: one question is open at a time. With 2 roots, the answer for root 0 raises
// m_analysis to 1 and sends the next question; the answer for root 1 raises it to 2, which ends
// the analysis as matched.
uint32 MmsSynchronizer::receiveOnAnalyzing(IWriteBuffer& view, unsigned* size, const unsigned char* data,
                                           unsigned len, bool* again) {
    uint32 r = COMCTRL_OK;
    const unsigned command = commandOf(data, len, &r);
    if (r != COMCTRL_OK) return r;
    if (command == Pdb::CMD_ASSOCIATION_END) return endFromPeer(view, size, again);
    if (command != Pdb::CMD_ASSOCIATION_TELL_PARAMETER_ANSWER) return COMCTRL_OK;
    unsigned result = 0;
    const char* name = nullptr;
    bool structureMatched = false;
    bool dataMatched = false;
    r = Pdb::Decode_AssociationTellParameterAnswer(data, len, &result, &name, &structureMatched, &dataMatched);
    if (r != COMCTRL_OK) return r;
    char current[kNameSize];
    // The answer must name the root that was asked about. rootName() is tested first, so current
    // is compared only when it has been filled.
    const bool same = rootName(m_analysis, current) && name != nullptr && std::strncmp(name, current, kNameSize) == 0;
    // The first difference settles the result, and the remaining roots are not asked about.
    if (!same || !structureMatched || !dataMatched) {
        m_targetMatched = false;
        changeState(nullptr, &MmsSynchronizer::receiveOnAnalyzed);
        return COMCTRL_OK;
    }
    // This mark is what later lets doNotifying() send changes of the root after
    // synchronizeWithoutDump(), which does not rebuild the table.
    if (RootEntry* e = findRoot(current)) e->flags |= kRootSynchronized;
    ++m_analysis;
    if (m_analysis >= rootCount()) {
        m_targetMatched = true;
        changeState(nullptr, &MmsSynchronizer::receiveOnAnalyzed);
        return COMCTRL_OK;
    }
    // Restarts the limit in periodicHandle(), so each question gets the full 5000 ms.
    m_idleTime = 0;
    m_send = &MmsSynchronizer::doAnalzing;
    m_retryOnBufferReady = true;
    (void)writeRequest();
    return COMCTRL_OK;
}

uint32 MmsSynchronizer::receiveOnAnalyzed(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned len,
                                          bool* again) {
    uint32 r = COMCTRL_OK;
    const unsigned command = commandOf(data, len, &r);
    if (r != COMCTRL_OK) return r;
    if (command == Pdb::CMD_ASSOCIATION_END) return endFromPeer(view, size, again);
    return COMCTRL_OK;
}

// Sends the completion at once. The peer, if not associated, takes it as agreement on all its
// roots, and only its answer is then awaited.
uint32 MmsSynchronizer::triggerEstablish(IWriteBuffer& view, unsigned* size, bool* again) {
    if (Pdb::Encode_AssociationTellComplete(view, size) != COMCTRL_OK) return noRoom(again);
    changeState(nullptr, &MmsSynchronizer::receiveOnAssociatingWithoutDump);
    return COMCTRL_OK;
}

// Sending changes.

uint32 MmsSynchronizer::doNotifying(IWriteBuffer& view, unsigned* size, bool* again) {
    const unsigned n = rootCount();
    for (unsigned i = 0; i < n; ++i) {
        char root[kNameSize];
        if (!rootName(i, root) || (rootState(root) & kRootSynchronized) == 0) continue;
        uint8 dirty = 0;
        // A dirty root goes out as one whole block, in place of its single values.
        if (m_facade->getTransactionDirty(&dirty, root) == 0 && dirty != 0) {
            const uint32 r = writeRootBlock(view, size, root, kBlockFactor);
            // Remembers the root, so that onSendBufferReadyConcreteProc() can write the block when
            // there is room. The flags are left alone until then.
            if (r == COMCTRL_E_NOSPACE) {
                std::memcpy(m_resendRoot, root, kNameSize);
                m_resendMode = RESEND_BLOCK;
                return r;
            }
            // Left dirty, the root would be written again at every pull.
            clearRootFlags(root);
            *again = true;
            return r;
        }
        for (;;) {
            HVariant value;
            uint8 factor = 0;
            uint32 fast[kMaxDepth] = {};
            uint32 channels[kMaxDepth] = {};
            uint32 depth = 0;
            const uint32 found = m_facade->getChangedPrmAddrFast(&value, &factor, fast, channels, &depth, kMaxDepth,
                                                                 root, nullptr, nullptr, 0, 1);
            // No further change in this root, so the search moves to the next one.
            if (found != 0) break;
            // A value that came from the peer is not sent back to it.
            if (!FactorConverter::isSendback(isServerSide(), factor)) continue;
            if (m_filter != nullptr) {
                HVariant filtered;
                const uint32 f =
                    MMS::DataAccessor::getPrmFast(&filtered, m_filter, m_filterSize, root, fast, channels, depth);
                if (f != 0) return f;
            }
            FactorConverter::ConvertedInfoOnSend info{};
            (void)FactorConverter::modelFactorToCommFactor(info, isServerSide(), userId(), factor);
            const uint32 r = writeValue(view, size, root, value, info.factor, fast, channels, depth);
            // Keeps the address rather than the value; the resend looks the value up again.
            if (r == COMCTRL_E_NOSPACE) {
                std::memcpy(m_resendRoot, root, kNameSize);
                std::memcpy(m_resendFast, fast, sizeof m_resendFast);
                std::memcpy(m_resendChannels, channels, sizeof m_resendChannels);
                m_resendDepth = depth;
                m_resendMode = RESEND_VALUE;
                return r;
            }
            *again = true;
            return r;
        }
    }
    // Nothing is left to send. This clears m_send, so later changes wait for another notify().
    changeState(nullptr, &MmsSynchronizer::receiveOnAssociated);
    return COMCTRL_OK;
}

// Sends all local roots, synchronized or not, and does not call clearRootFlags() for them.
uint32 MmsSynchronizer::triggerTransferAllParam(IWriteBuffer& view, unsigned* size, bool* again) {
    char root[kNameSize];
    // Covers a memory without roots and an index that no longer names one: the interrupted step is
    // restored, and again is set if there was one.
    if (!rootName(m_transferRoot, root)) {
        m_send = m_previousSend;
        m_previousSend = nullptr;
        *again = m_send != nullptr;
        return COMCTRL_OK;
    }
    const uint32 r = writeRootBlock(view, size, root, kBlockFactor);
    // Without room or memory the same root is tried again. After any other error the index still
    // advances, so one failing root does not hold up the others, and the error is returned.
    if (r == COMCTRL_E_NOSPACE || r == COMCTRL_E_NOMEM) return noRoom(again);
    // One root per pull; the next pull takes the next root.
    ++m_transferRoot;
    // With 3 roots the third pull raises the index to 3; the saved step is then restored and again
    // lets it go on directly.
    if (m_transferRoot < rootCount()) {
        *again = true;
    } else {
        m_send = m_previousSend;
        m_previousSend = nullptr;
        *again = m_send != nullptr;
    }
    return r;
}

// Received data.

uint32 MmsSynchronizer::applyFailure(uint32 r) {
    if (r == kReadOnly && !m_refusalLogged) {
        m_refusalLogged = true;
        (void)hlib_cfg_devicelog_head(kSrc, __LINE__);
        (void)hlib_cfg_devicelog_msg("[E] MmsSynchronizer %s: the parameter memory refuses writes (0x%08x)\n", m_name,
                                     static_cast<unsigned>(r));
    }
    return r;
}

uint32 MmsSynchronizer::receiveSetParameter(const unsigned char* data, unsigned len) {
    if (m_facade == nullptr) return COMCTRL_E_FAIL;
    Received in;
    // A damaged message and one for another name get the same code, and the memory is not touched.
    if (Decode_SetParameter(data, len, in) != COMCTRL_OK || !nameMatches(in.name)) return kNotFound;
    // The text address takes precedence: it is resolved against the local memory and replaces the
    // numeric address and depth from the message.
    if (in.addressText != nullptr) {
        uint32 depth = 0;
        if (m_facade->cnvStrToFastAddr(in.fast, &depth, kMaxDepth, in.root, in.addressText,
                                       static_cast<uint32>(std::strlen(in.addressText))) != 0 ||
            depth > kMaxDepth)
            return kNotFound;
        in.depth = depth;
    }
    FactorConverter::ConvertedInfoOnReceive info{};
    (void)FactorConverter::commFactorToModelFactor(info, isServerSide(), userId(), in.factor);
    // The factor conversion may rule that this side does not take the value; that is a normal
    // outcome, not an error.
    if (info.apply == 0) return COMCTRL_OK;
    const uint32 r = m_facade->setPrmFast(in.value, in.root, in.fast, in.channels, in.depth,
                                          static_cast<uint8>(info.factor), 0, 0, 0, nullptr, 0);
    // Only codes with the top bit set are failures: 0x8000000A goes to applyFailure(), while
    // 0x00000001 is reported as success.
    return r & 0x80000000u ? applyFailure(r) : COMCTRL_OK;
}

// Resolves name, address and factor as receiveSetParameter() does, then imports a whole image in
// place of one value.
uint32 MmsSynchronizer::receiveSetParameterBlock(const unsigned char* data, unsigned len) {
    if (m_facade == nullptr) return COMCTRL_E_FAIL;
    Received in;
    if (Decode_SetParameterBlock(data, len, in) != COMCTRL_OK || !nameMatches(in.name)) return kNotFound;
    if (in.addressText != nullptr) {
        uint32 depth = 0;
        if (m_facade->cnvStrToFastAddr(in.fast, &depth, kMaxDepth, in.root, in.addressText,
                                       static_cast<uint32>(std::strlen(in.addressText))) != 0 ||
            depth > kMaxDepth)
            return kNotFound;
        in.depth = depth;
    }
    FactorConverter::ConvertedInfoOnReceive info{};
    (void)FactorConverter::commFactorToModelFactor(info, isServerSide(), userId(), in.factor);
    // An empty image ends here, before the copy and the import.
    if (info.apply == 0 || in.imageSize == 0) return COMCTRL_OK;
    // The import may rewrite the image (byte order): it works on a copy of its own.
    std::vector<unsigned char> image(static_cast<const unsigned char*>(in.image),
                                     static_cast<const unsigned char*>(in.image) + in.imageSize);
    // Depth 0 addresses the whole root, for which null address arrays are passed; an empty filter
    // is passed as null as well.
    const uint32 r = m_facade->importDataFast(image.data(), in.imageSize, in.filterSize > 0 ? in.filter : nullptr,
                                              in.filterSize, in.root, in.depth > 0 ? in.fast : nullptr,
                                              in.depth > 0 ? in.channels : nullptr, in.depth,
                                              static_cast<uint8>(info.factor), 0, 0, nullptr, 0);
    if (r & 0x80000000u) return applyFailure(r);
    // Runs only after a successful import. Without it, doNotifying() could find the imported
    // values marked as changed.
    if (in.root != nullptr) clearRootFlags(in.root);
    return COMCTRL_OK;
}

}  // namespace ComControl
