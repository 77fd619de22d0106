/*
 * Keeps one registered parameter database in step with a peer's by exchanging messages. The state
 * is a pair of method pointers, m_send for the next message to write and m_receive for the next
 * one that arrives, and changeState swaps both. After setFacade, a call to synchronize or a begin
 * request from the peer starts the handshake: each side tells about its data, the data source
 * answers a difference with a block, and completion messages lead to the associated state. From
 * there notify sends dirty values one message at a time, while received values are written to the
 * database. A message that does not fit stays due through m_retryOnBufferReady.
 */
#include "comctrl_PdbSynchronizer.h"

#include "comctrl_ConsoleNetworkProtocol.h"
#include "comctrl_Defs.h"
#include "comctrl_FactorConverter.h"
#include "comctrl_PdbParameterFlip.h"
#include "hlib_cfg.h"
#include "pdb_Attributes.h"
#include "pdb_Defs.h"
#include "pdb_LocalParameterDB.h"

#include <cstring>
#include <memory>
#include <new>

namespace ComControl {

using namespace PdbSynchronizerProtocol;

namespace {

const char kSrc[] = "lib/comctrl/Core/comctrl_PdbSynchronizer";
// Capacity of the id and position arrays handed to the decoders. The receivers below accept
// exactly two positions for an element and none for a block.
constexpr unsigned kPositions = 5;
constexpr unsigned char kImportAttributes = PDB::ImportAttr::WRITE_PATH | PDB::ImportAttr::NON_RECALLABLE;
// The factor used when this side's own non-syncable values are put back into an imported copy.
constexpr unsigned char kOwnValueFactor = 255;

// Hands the received factors on unchanged, so that each element's "apply" can be looked at.
class RawFactors final : public IPacketDataConverter {
public:
    uint32 encodedSize() const override { return 4; }
    uint32 encode(unsigned value) const override { return value; }
    uint32 decode(unsigned value) const override { return value; }
};

// Parameters of these types are sent one element at a time; sendParameterNonBlockCommand starts no
// run of several elements on them.
bool isSingleValueType(unsigned type) {
    return type == 0x00 || type == PDB::PDB_TYPE_STRING || type == PDB::PDB_TYPE_BINARY;
}

// The wire type of an array of the parameter's type code; 0 when it cannot go as an array.
unsigned char wireTypeOf(unsigned type) {
    // The low four bits of the returned code are the bytes per element, which both array methods
    // rely on. A parameter of type 0x34 goes as 0x44 with four bytes each, one of type 0x41 as
    // 0x21 with one byte.
    switch (type) {
        case 0x11:
        case 0x12:
        case 0x14:
        case 0x22:
        case 0x24:
            return static_cast<unsigned char>(type);
        case 0x21:
        case 0x41:
            return 0x21;
        case 0x34:
            return 0x44;
        default:
            return 0;
    }
}

// The returned command means something only when *r is COMCTRL_OK, so callers test that first.
unsigned commandOf(const unsigned char* data, unsigned len, uint32* r) {
    unsigned command = 0;
    *r = cnpGetCommand(data, len, CNP_VERSION, &command);
    return command;
}

// Writes the lowest byte first whatever the host's byte order: 0x1234 with width 2 becomes 34 12.
// loadElement reads the same order, so the two have to change together.
void storeElement(unsigned char* p, unsigned width, uint32 bits) {
    for (unsigned i = 0; i < width; ++i) p[i] = static_cast<unsigned char>(bits >> (8 * i));
}

uint32 loadElement(const unsigned char* p, unsigned width) {
    uint32 v = 0;
    for (unsigned i = 0; i < width; ++i) v |= uint32(p[i]) << (8 * i);
    return v;
}

// The high four bits of the type choose how the bits are read, the low four how many bytes there
// are. The width must be 1 to 4, or the shift below is not defined.
HVariant elementValue(unsigned char type, const unsigned char* p) {
    const unsigned width = type & 0x0Fu;
    const uint32 bits = loadElement(p, width);
    switch (type & 0xF0u) {
        case 0x20: {
            // Moves the element's sign bit to the top and back to extend it. With width 1 and bits
            // 0xFE the shift is 24, giving 0xFE000000 and then -2.
            const unsigned shift = 32 - 8 * width;
            return HVariant(static_cast<int>(static_cast<int32>(bits << shift) >> shift));
        }
        case 0x40: {
            // Copying the bytes keeps the bit pattern, where a conversion would turn the integer
            // into a float of the same number.
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return HVariant(f);
        }
        default:
            return HVariant(static_cast<unsigned int>(bits));
    }
}

// Copies the values of one non-syncable address of the database's component into the copy's.
void keepAddress(const PDB::IParameterDB& db, unsigned dbComponent, PDB::IParameterDB& copy, unsigned copyComponent,
                 unsigned a) {
    const PDB::ParameterInfo& info = db.paramInfo(dbComponent, a);
    for (unsigned x = 0; x < info.xSize(); ++x) {
        for (unsigned y = 0; y < info.ySize(); ++y) {
            HVariant v;
            // An element that cannot be read is passed over, and the copy then keeps the value it
            // already has there.
            if (HLIB_SUCCEEDED(db.getVariant(v, dbComponent, a, x, y, nullptr, 0)))
                (void)copy.setVariant(copyComponent, a, x, y, v, kOwnValueFactor);
        }
    }
}

}  // namespace

// A new object waits for messages with nothing to send. Until setFacade registers a database,
// database() returns null and the operations that depend on it refuse or ignore their call.
PdbSynchronizer::PdbSynchronizer()
    : m_dbs(&PDB::gPDBCollection),
      m_registered(false),
      m_pdbIndex(0),
      m_subscriberId(0),
      m_name{},
      m_stateWord(0),
      m_receive(&PdbSynchronizer::receiveOnNonAssociation),
      m_send(nullptr),
      m_analysis(0),
      m_targetMatched(false),
      m_idleTime(0),
      m_retryOnBufferReady(false),
      m_literalArrayEcho(false) {}

PdbSynchronizer::~PdbSynchronizer() = default;

// The entry is looked up and tested on every call, since a registered database may no longer be
// valid later. Callers must therefore test for null each time instead of keeping the pointer.
PDB::IParameterDB* PdbSynchronizer::database() const {
    if (!m_registered) return nullptr;
    PDB::IParameterDB& db = (*m_dbs)[m_pdbIndex];
    return db.isValid() ? &db : nullptr;
}

// setFacade leaves a terminating zero within the kNameSize characters of m_name, and it takes part
// in the comparison. A received name that merely begins with the kept one does not match.
bool PdbSynchronizer::nameMatches(const char* name) const {
    return name != nullptr && std::strncmp(name, m_name, kNameSize) == 0;
}

// Clears the handshake flags along with every change, so a caller that wants flags set must set
// them afterwards.
void PdbSynchronizer::changeState(SendHandler send, ReceiveHandler receive) {
    const ReceiveHandler old = m_receive;
    m_stateWord = 0;
    m_send = send;
    m_receive = receive;
    // The observer hears only of entering or leaving the associated state and of entering the
    // analyzed one. It is called last, when both handlers are already in place, so it sees the new
    // state. Starting to notify keeps the same receiver and therefore raises no call.
    if (old != receive &&
        (old == &PdbSynchronizer::receiveOnAssociated || receive == &PdbSynchronizer::receiveOnAssociated ||
         receive == &PdbSynchronizer::receiveOnAnalyzed)) {
        if (IUnitComponentObserver* o = observer()) (void)o->notify(*this);
    }
}

uint32 PdbSynchronizer::initialize(bool serverSide, IUnitComponentObserver& observer) {
    bindUnit(serverSide, observer);
    return COMCTRL_OK;
}

uint32 PdbSynchronizer::setFacade(unsigned pdbIndex, unsigned subscriberId, unsigned userId) {
    // The database cannot be exchanged once the receiver has moved on, because the handshake and
    // the data messages depend on its name and index.
    if (m_receive != &PdbSynchronizer::receiveOnNonAssociation) return COMCTRL_E_FAIL;
    const PDB::IParameterDB& db = (*m_dbs)[pdbIndex];
    if (!db.isValid()) return COMCTRL_E_ARG;
    m_pdbIndex = pdbIndex;
    m_subscriberId = subscriberId;
    setUserId(userId);
    (void)PdbParameterFlip::getInstance().initialize(pdbIndex, *m_dbs);
    // The receive buffer is enlarged before m_registered is set. If that fails on a first
    // registration, database() keeps returning null and received messages are ignored.
    const uint32 r = extendReceiveBufferSize(getMaxBufferSize(pdbIndex, *m_dbs));
    if (HLIB_FAILED(r)) return r;
    // Zero filling followed by copying at most kNameSize - 1 characters keeps m_name terminated,
    // even for a longer database name.
    std::memset(m_name, 0, sizeof m_name);
    std::strncpy(m_name, db.name().c_str(), kNameSize - 1);
    m_registered = true;
    return COMCTRL_OK;
}

uint32 PdbSynchronizer::extendBufferSize() {
    if (database() == nullptr) return COMCTRL_E_CLOSED;
    // The size is worked out from the database as it is now, so this is the call to make after the
    // database has grown.
    return extendReceiveBufferSize(getMaxBufferSize(m_pdbIndex, *m_dbs));
}

// Each pair holds a local component id and the id the peer uses for it. An empty list means that
// every valid component takes part under the same id on both sides.
uint32 PdbSynchronizer::setSyncFilter(const std::vector<std::pair<unsigned, unsigned>>& pairs) {
    m_syncFilter = pairs;
    return COMCTRL_OK;
}

// No status is stored; it follows from the two handlers. A receiver in the non-associated state
// with a sender set already counts as associating, because a begin request is due.
PDBSyncStatus PdbSynchronizer::syncStatus() const {
    if (m_receive == &PdbSynchronizer::receiveOnNonAssociation)
        return m_send == nullptr ? PDB_SYNC_STATUS_NONE : PDB_SYNC_STATUS_ASSOCIATING;
    if (m_receive == &PdbSynchronizer::receiveOnAssociated) return PDB_SYNC_STATUS_ASSOCIATED;
    if (m_receive == &PdbSynchronizer::receiveOnAnalyzing) return PDB_SYNC_STATUS_ANALYZING;
    if (m_receive == &PdbSynchronizer::receiveOnAnalyzed) return PDB_SYNC_STATUS_ANALYZED;
    // The handshake receivers end here, and so does the wait for the answer to an end request.
    return PDB_SYNC_STATUS_ASSOCIATING;
}

bool PdbSynchronizer::isTargetMatched() const {
    return m_targetMatched &&
           (m_receive == &PdbSynchronizer::receiveOnAnalyzed || m_receive == &PdbSynchronizer::receiveOnAssociated);
}

uint32 PdbSynchronizer::synchronize(bool fromTarget) {
    if (!isSendable()) return COMCTRL_E_NOSPACE;
    if (database() == nullptr) return COMCTRL_E_CLOSED;
    // A sender that is still set means something is already under way; the call then changes
    // nothing and reports success.
    if (m_send != nullptr) return COMCTRL_OK;
    (void)PdbParameterFlip::getInstance().clear();
    // The search for dirty values in the new association starts at the first position instead of
    // where the last one stopped.
    m_cursor.clear();
    if (m_receive != &PdbSynchronizer::receiveOnNonAssociation && m_receive != &PdbSynchronizer::receiveOnAnalyzed)
        return COMCTRL_E_CLOSED;
    m_idleTime = 0;
    // The receiver stays in the non-associated state until the begin request is really written;
    // triggerAssociating then installs the handshake receiver.
    changeState(fromTarget ? &PdbSynchronizer::triggerAssociatingSyncWithTarget
                           : &PdbSynchronizer::triggerAssociatingSyncWithSelf,
                &PdbSynchronizer::receiveOnNonAssociation);
    // Raised before the attempt, because onSendBufferReadyConcreteProc writes only while it is
    // set. eventSend clears it and raises it again when something is left to send.
    m_retryOnBufferReady = true;
    // A message that does not fit now is written at the next buffer-ready call.
    (void)writeRequest();
    return COMCTRL_OK;
}

uint32 PdbSynchronizer::asynchronize() {
    // With no association and nothing to send there is nothing to end, so this succeeds even when
    // sending is not possible.
    if (m_receive == &PdbSynchronizer::receiveOnNonAssociation && m_send == nullptr) return COMCTRL_OK;
    if (!isSendable()) return COMCTRL_E_NOSPACE;
    (void)PdbParameterFlip::getInstance().update();
    // m_receive is left alone: messages are still handled as before until associationEndRequest
    // has written the request and switches to waiting for the answer.
    m_stateWord = 0;
    m_send = &PdbSynchronizer::associationEndRequest;
    m_retryOnBufferReady = true;
    // A message that does not fit now is written at the next buffer-ready call.
    (void)writeRequest();
    return COMCTRL_OK;
}

uint32 PdbSynchronizer::notify() {
    if (!isSendable()) return COMCTRL_E_NOSPACE;
    PDB::IParameterDB* db = database();
    if (db == nullptr || !associated()) return COMCTRL_E_CLOSED;
    // A handshake or end request in progress has priority, and the call does nothing. A
    // notification already running may be started again, so that newly captured changes are
    // included.
    if (m_send != nullptr && m_send != &PdbSynchronizer::doNotifying) return COMCTRL_OK;
    const uint32 set = db->getDirtyFlagSet(m_subscriberId);
    // The capture has to succeed before the sender is installed; on failure the state stays as it
    // was and the caller can try again.
    if (HLIB_FAILED(db->captureDirtyFlag(static_cast<int>(set)))) return COMCTRL_E_NOTREADY;
    changeState(&PdbSynchronizer::doNotifying, &PdbSynchronizer::receiveOnAssociated);
    m_retryOnBufferReady = true;
    // A message that does not fit now is written at the next buffer-ready call.
    (void)writeRequest();
    return COMCTRL_OK;
}

// Sets the fields directly instead of using changeState, so the observer is not told, unlike in
// disconnected. A run that was waiting for room is dropped too.
uint32 PdbSynchronizer::eventReset() {
    m_stateWord = 0;
    m_receive = &PdbSynchronizer::receiveOnNonAssociation;
    m_send = nullptr;
    m_targetMatched = false;
    m_idleTime = 0;
    m_retryOnBufferReady = false;
    m_pendingRun.valid = false;
    return COMCTRL_OK;
}

uint32 PdbSynchronizer::eventSend(IWriteBuffer& view, unsigned* size, bool* again) {
    if (m_send == nullptr) return COMCTRL_E_CLOSED;
    if (size == nullptr || again == nullptr) return COMCTRL_E_ARG;
    *size = 0;
    *again = false;
    // Cleared before the handler runs, not after, because doNotifying raises it itself and returns
    // COMCTRL_OK.
    m_retryOnBufferReady = false;
    const uint32 r = (this->*m_send)(view, size, again);
    // Lack of room and a request for another call both leave work to do, so the next buffer-ready
    // call comes back here.
    if (r == COMCTRL_E_NOSPACE || (HLIB_SUCCEEDED(r) && *again)) m_retryOnBufferReady = true;
    return r;
}

uint32 PdbSynchronizer::onSendBufferReadyConcreteProc(IWriteBuffer& view, unsigned* size, bool* again) {
    // Nothing being due is a normal case: the result is COMCTRL_OK and the view is left alone.
    if (!m_retryOnBufferReady || m_send == nullptr) return COMCTRL_OK;
    return eventSend(view, size, again);
}

uint32 PdbSynchronizer::eventReceived(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned length,
                                      bool* again) {
    if (m_receive == nullptr) return COMCTRL_E_CLOSED;
    if (data == nullptr || again == nullptr) return COMCTRL_E_ARG;
    if (size != nullptr) *size = 0;
    // A database no one registered is never written nor offered to the peer.
    if (database() == nullptr) return COMCTRL_OK;
    // The handlers write through size without testing it, so a caller that passes null gets a
    // local variable in its place.
    unsigned scratch = 0;
    return (this->*m_receive)(view, size != nullptr ? size : &scratch, data, length, again);
}

// The handshake.

uint32 PdbSynchronizer::triggerAssociatingSyncWithTarget(IWriteBuffer& view, unsigned* size, bool* again) {
    return triggerAssociating(view, size, again, true);
}

uint32 PdbSynchronizer::triggerAssociatingSyncWithSelf(IWriteBuffer& view, unsigned* size, bool* again) {
    return triggerAssociating(view, size, again, false);
}

// On failure the sender stays in place and the same request is tried again. On success *again asks
// for the next call, in which doAssociating tells about this side's data.
uint32 PdbSynchronizer::triggerAssociating(IWriteBuffer& view, unsigned* size, bool* again, bool fromTarget) {
    const uint32 r = Encode_AssociationBeginRequest(view, m_name, fromTarget, size);
    if (r != COMCTRL_OK) {
        *again = true;
        return r;
    }
    // With fromTarget this side takes the peer's data and its receiver is not the data source;
    // without it, it is. A peer that gets the request chooses the opposite receiver.
    changeState(&PdbSynchronizer::doAssociating, fromTarget ? &PdbSynchronizer::receiveOnAssociatingWithTarget
                                                            : &PdbSynchronizer::receiveOnAssociatingWithSelf);
    *again = true;
    return COMCTRL_OK;
}

uint32 PdbSynchronizer::doAssociating(IWriteBuffer& view, unsigned* size, bool* again) {
    return doAssociatingCore(view, size, m_stateWord, again);
}

// Sends the handshake in two steps, driven by the state word: at 0 it tells about the own data and
// sets the word to 1, after that it sends the completion. Once kStateOwnCompleted is set, nothing
// more is written.
uint32 PdbSynchronizer::doAssociatingCore(IWriteBuffer& view, unsigned* size, uint32 stateWord, bool* again) {
    if (size == nullptr || again == nullptr) return COMCTRL_E_ARG;
    if ((stateWord & kStateOwnCompleted) != 0) return COMCTRL_OK;
    if (stateWord == 0) {
        const uint32 r = Encode_AssociationTellParameter(view, m_pdbIndex, "", size, *m_dbs);
        *again = true;
        if (r != COMCTRL_OK) return r;
        // Advanced only after the message was written, so a failed attempt repeats the same step.
        m_stateWord = 1;
        return COMCTRL_OK;
    }
    const uint32 r = Encode_AssociationTellComplete(view, size);
    if (r != COMCTRL_OK) {
        *again = true;
        // Any encoding failure is reported as lack of room, which makes eventSend schedule another
        // attempt. The answer methods below do the same.
        return COMCTRL_E_NOSPACE;
    }
    return COMCTRL_OK;
}

uint32 PdbSynchronizer::answerTellComplete(IWriteBuffer& view, unsigned* size, bool* again) {
    if (Encode_AssociationTellCompleteAnswer(view, size) != COMCTRL_OK) {
        *again = true;
        return COMCTRL_E_NOSPACE;
    }
    return COMCTRL_OK;
}

uint32 PdbSynchronizer::answerEnd(IWriteBuffer& view, unsigned* size, bool* again) {
    if (Encode_AssociationEndAnswer(view, size) != COMCTRL_OK) {
        *again = true;
        return COMCTRL_E_NOSPACE;
    }
    return COMCTRL_OK;
}

uint32 PdbSynchronizer::endFromPeer(IWriteBuffer& view, unsigned* size, bool* again) {
    // An answer that does not fit is asked for again; the state stays until it is written.
    if (answerEnd(view, size, again) != COMCTRL_OK) return COMCTRL_OK;
    m_targetMatched = false;
    // Reached only when the answer is in the buffer; changing the state earlier would lose the
    // retry in this state.
    changeState(nullptr, &PdbSynchronizer::receiveOnNonAssociation);
    return COMCTRL_OK;
}

// Clears the sender, so nothing goes out until notify installs one, and lets changeState tell the
// observer.
void PdbSynchronizer::becomeAssociated() { changeState(nullptr, &PdbSynchronizer::receiveOnAssociated); }

// The factor is chosen by the side and the user id, and the target list limits the block to the
// filtered components. The handshake and transferAllParam both send their block through here.
uint32 PdbSynchronizer::writeBlock(IWriteBuffer& view, unsigned* size, const char* peerName) const {
    return Encode_AssociationSetParameter(view, m_pdbIndex, getTargetList(),
                                          FactorConverter::commFactorForSetParamBlock(isServerSide(), userId()), m_name,
                                          peerName, size, *m_dbs);
}

uint32 PdbSynchronizer::receiveOnNonAssociation(IWriteBuffer& view, unsigned* size, const unsigned char* data,
                                                unsigned len, bool* again) {
    uint32 r = COMCTRL_OK;
    const unsigned command = commandOf(data, len, &r);
    if (r != COMCTRL_OK) return r;
    switch (command) {
        case CMD_ASSOCIATION_BEGIN_REQUEST: {
            const char* name = nullptr;
            bool fromTarget = false;
            r = Decode_AssociationBeginRequest(data, len, &name, &fromTarget);
            if (r != COMCTRL_OK) return r;
            // A request for a database of another name is not answered and is not an error.
            if (!nameMatches(name)) return COMCTRL_OK;
            // The roles are mirrored: when the peer asks to take data from its target, this side
            // becomes the data source, and the other way round.
            changeState(&PdbSynchronizer::doAssociating, fromTarget ? &PdbSynchronizer::receiveOnAssociatingWithSelf
                                                                    : &PdbSynchronizer::receiveOnAssociatingWithTarget);
            m_stateWord = 0;
            (void)sendManually();
            return COMCTRL_OK;
        }
        // Also answered without a handshake of its own, so a peer that is still completing gets
        // the answer it waits for.
        case CMD_ASSOCIATION_TELL_COMPLETE:
            return answerTellComplete(view, size, again);
        // The answer alone leads to the associated state here; the flags for both halves are
        // checked only in receiveAssociating.
        case CMD_ASSOCIATION_TELL_COMPLETE_ANSWER:
            becomeAssociated();
            return COMCTRL_OK;
        case CMD_ASSOCIATION_END:
            return answerEnd(view, size, again);
        case CMD_ASSOCIATION_TELL_PARAMETER:
            // No comparison is made in this state, so both results are given as false.
            if (Encode_AssociationTellParameterAnswer(view, "", false, false, size) != COMCTRL_OK) {
                *again = true;
                return COMCTRL_E_NOSPACE;
            }
            return COMCTRL_OK;
        default:
            return COMCTRL_OK;
    }
}

uint32 PdbSynchronizer::receiveOnAssociatingWithTarget(IWriteBuffer& view, unsigned* size, const unsigned char* data,
                                                       unsigned len, bool* again) {
    return receiveAssociating(view, size, data, len, again, false);
}

uint32 PdbSynchronizer::receiveOnAssociatingWithSelf(IWriteBuffer& view, unsigned* size, const unsigned char* data,
                                                     unsigned len, bool* again) {
    return receiveAssociating(view, size, data, len, again, true);
}

// Both handshake receivers share this body. dataSource says whether this side's data is the one to
// be kept: the source sends a block and ignores incoming ones, the other side does the reverse.
uint32 PdbSynchronizer::receiveAssociating(IWriteBuffer& view, unsigned* size, const unsigned char* data,
                                           unsigned len, bool* again, bool dataSource) {
    uint32 r = COMCTRL_OK;
    const unsigned command = commandOf(data, len, &r);
    // An unreadable message is ignored during the handshake, whereas the non-associated and
    // associated receivers return the error.
    if (r != COMCTRL_OK) return COMCTRL_OK;
    // On the data source each readable message restarts the time that periodicHandle counts. The
    // other side gets no such extension.
    if (dataSource) m_idleTime = 0;
    switch (command) {
        case CMD_ASSOCIATION_TELL_PARAMETER: {
            const char* name = nullptr;
            bool structureMatched = false;
            bool dataMatched = false;
            r = Decode_AssociationTellParameter(data, len, m_pdbIndex, &name, &structureMatched, &dataMatched, *m_dbs);
            if (r != COMCTRL_OK) return r;
            // Nothing has to be sent when the peer is the source or the data already agree.
            if (!dataSource || dataMatched) return COMCTRL_OK;
            // Without any room the message is asked for again before a block is prepared.
            if (view.size() == 0) {
                *again = true;
                return COMCTRL_E_NOSPACE;
            }
            // The decoded name may point into the received message, so a copy is kept. A missing
            // name is still passed on as null, not as an empty text.
            m_peerName = name != nullptr ? name : "";
            r = writeBlock(view, size, name != nullptr ? m_peerName.c_str() : nullptr);
            // Only the low 16 bits are compared, so a code such as 0x80000006 counts whatever its
            // upper half. The size is reset so that no partial block is sent, and the message is
            // asked for again.
            if ((r & 0xFFFFu) == 6) {
                *size = 0;
                *again = true;
                return COMCTRL_E_NOSPACE;
            }
            if (r != COMCTRL_OK) *size = 0;
            return r;
        }
        case CMD_SET_PARAMETER_BLOCK:
            // Importing here would overwrite the very data the peer is supposed to receive.
            if (dataSource) return COMCTRL_OK;
            return receiveSetParameterBlock(data, len, false);
        case CMD_ASSOCIATION_TELL_COMPLETE:
            // The answer goes first. If it does not fit, the flags stay unchanged and the message
            // can be handled again from the start.
            r = answerTellComplete(view, size, again);
            if (r != COMCTRL_OK) return r;
            // The association needs two things in either order: the peer's completion and its
            // answer to the own one. Whichever comes first only sets its flag; the second finds
            // that flag and finishes the handshake.
            if ((m_stateWord & kStateOwnCompleted) != 0) {
                becomeAssociated();
            } else {
                m_stateWord |= kStatePeerCompleted;
            }
            return COMCTRL_OK;
        case CMD_ASSOCIATION_TELL_COMPLETE_ANSWER:
            if ((m_stateWord & kStatePeerCompleted) != 0) {
                becomeAssociated();
            } else {
                m_stateWord |= kStateOwnCompleted;
            }
            return COMCTRL_OK;
        case CMD_ASSOCIATION_END:
            return endFromPeer(view, size, again);
        default:
            return COMCTRL_OK;
    }
}

// Waits only for the answer to the completion sent by triggerEstablish. Digests and blocks are
// ignored, so no data is exchanged on this path.
uint32 PdbSynchronizer::receiveOnAssociatingWithoutDump(IWriteBuffer& view, unsigned* size, const unsigned char* data,
                                                        unsigned len, bool* again) {
    uint32 r = COMCTRL_OK;
    const unsigned command = commandOf(data, len, &r);
    if (r != COMCTRL_OK) return COMCTRL_OK;
    if (command == CMD_ASSOCIATION_TELL_COMPLETE_ANSWER) {
        becomeAssociated();
    } else if (command == CMD_ASSOCIATION_END) {
        return endFromPeer(view, size, again);
    }
    return COMCTRL_OK;
}

// Data messages are written to the database at once; an end request is the only one that needs
// room in the view for an answer.
uint32 PdbSynchronizer::receiveOnAssociated(IWriteBuffer& view, unsigned* size, const unsigned char* data,
                                            unsigned len, bool* again) {
    uint32 r = COMCTRL_OK;
    const unsigned command = commandOf(data, len, &r);
    if (r != COMCTRL_OK) return r;
    switch (command) {
        case CMD_SET_PARAMETER:
            return receiveSetParameter(data, len);
        case CMD_SET_PARAMETER_BLOCK:
            return receiveSetParameterBlock(data, len, true);
        case CMD_SET_PARAMETER_ARRAY:
            return receiveSetParameterArray(data, len);
        case CMD_ASSOCIATION_END:
            return endFromPeer(view, size, again);
        default:
            return COMCTRL_OK;
    }
}

// The side that asked for the end replies to the peer's answer with an answer of its own, and
// becomes non-associated only once that is written. Values that arrive in the meantime are
// ignored.
uint32 PdbSynchronizer::receiveOnWaitAssociationEnd(IWriteBuffer& view, unsigned* size, const unsigned char* data,
                                                    unsigned len, bool* again) {
    uint32 r = COMCTRL_OK;
    const unsigned command = commandOf(data, len, &r);
    if (r != COMCTRL_OK) return r;
    if (command != CMD_ASSOCIATION_END_ANSWER) return COMCTRL_OK;
    r = answerEnd(view, size, again);
    if (r != COMCTRL_OK) return r;
    m_targetMatched = false;
    changeState(nullptr, &PdbSynchronizer::receiveOnNonAssociation);
    return COMCTRL_OK;
}

// Messages have no effect while analyzing; periodicHandle leaves this state after 5000 ms.
uint32 PdbSynchronizer::receiveOnAnalyzing(IWriteBuffer&, unsigned*, const unsigned char*, unsigned, bool*) {
    return COMCTRL_OK;
}

// This state is not left through a message but by a call such as synchronize or
// synchronizeWithoutDump.
uint32 PdbSynchronizer::receiveOnAnalyzed(IWriteBuffer&, unsigned*, const unsigned char*, unsigned, bool*) {
    return COMCTRL_OK;
}

uint32 PdbSynchronizer::associationEndRequest(IWriteBuffer& view, unsigned* size, bool* again) {
    if (Encode_AssociationEnd(view, size) != COMCTRL_OK) {
        *again = true;
        return COMCTRL_E_NOSPACE;
    }
    // The receiver changes only after the request is written, so until then incoming values are
    // still handled by the former state.
    changeState(nullptr, &PdbSynchronizer::receiveOnWaitAssociationEnd);
    return COMCTRL_OK;
}

// Received data.

uint32 PdbSynchronizer::decodeSetParameter(const unsigned char* data, unsigned len, ReceivedValue& out) const {
    unsigned factor = 0;
    const char* name = nullptr;
    const char* peerName = nullptr;
    const char* addressText = nullptr;
    unsigned xy[kPositions] = {};
    unsigned ids[kPositions] = {};
    unsigned n = 0;
    unsigned xyCount = 0;
    // The decoder fills two arrays, and their order matters: ids holds component id and address,
    // xy the element inside that parameter.
    const uint32 r = Decode_SetParameter(data, len, &out.value, &factor, &name, &peerName, &addressText, ids, xy, &n,
                                         kPositions, &xyCount);
    if (r != COMCTRL_OK || !nameMatches(name)) return COMCTRL_E_MALFORMED;
    // Only the numeric form names an element; anything else would leave the position unset.
    if (addressText != nullptr || n != 2 || xyCount != 2) return COMCTRL_E_MALFORMED;
    out.uniqId = ids[0];
    out.address = ids[1];
    out.x = xy[0];
    out.y = xy[1];
    // The factor on the wire also says whether the value is to be written here at all. Such a
    // value is decoded normally, and the callers test apply before they use it.
    FactorConverter::ConvertedInfoOnReceive info{};
    (void)FactorConverter::commFactorToModelFactor(info, isServerSide(), userId(), factor);
    out.apply = info.apply != 0;
    out.factor = info.factor;
    return COMCTRL_OK;
}

uint32 PdbSynchronizer::receiveSetParameter(const unsigned char* data, unsigned len) {
    PDB::IParameterDB* db = database();
    if (db == nullptr) return COMCTRL_E_CLOSED;
    ReceivedValue v;
    const uint32 r = decodeSetParameter(data, len, v);
    // A value that is not to be applied returns COMCTRL_OK, since the message itself was in order.
    if (r != COMCTRL_OK || !v.apply) return r;
    // The id is the one the peer uses and must be translated before the lookup. The result of the
    // write is not returned, so a value the database refuses does not turn the message into an
    // error.
    const uint32 c = db->getComponentIndex(PDB::UniqId(toLocalComponentId(v.uniqId)));
    (void)db->setVariant(c, v.address, v.x, v.y, v.value, static_cast<unsigned char>(v.factor));
    return COMCTRL_OK;
}

uint32 PdbSynchronizer::receiveSetParameterBlock(const unsigned char* data, unsigned len, bool) {
    const void* image = nullptr;
    unsigned imageSize = 0;
    const void* extra = nullptr;
    unsigned extraSize = 0;
    unsigned factor = 0;
    const char* name = nullptr;
    const char* peerName = nullptr;
    const char* addressText = nullptr;
    unsigned ids[kPositions] = {};
    unsigned xy[kPositions] = {};
    unsigned n = 0;
    unsigned xyCount = 0;
    std::vector<unsigned> receiverIds;
    std::vector<unsigned> senderIds;
    const uint32 r = Decode_SetParameterBlock(data, len, &image, &imageSize, &extra, &extraSize, &factor, &name,
                                              &peerName, &addressText, ids, xy, &n, kPositions, receiverIds, senderIds,
                                              &xyCount);
    if (r != COMCTRL_OK || !nameMatches(name)) return COMCTRL_E_MALFORMED;
    // Only blocks without an address are taken: neither a text, nor positions, nor element indexes
    // may be present.
    if (addressText != nullptr || n != 0 || xyCount != 0) return COMCTRL_E_MALFORMED;
    FactorConverter::ConvertedInfoOnReceive info{};
    (void)FactorConverter::commFactorToModelFactor(info, isServerSide(), userId(), factor);
    // The factor applies to the whole block, so one test decides for all its values.
    if (info.apply == 0) return COMCTRL_OK;
    (void)importBinary(image, imageSize, static_cast<unsigned char>(info.factor), receiverIds);
    return COMCTRL_OK;
}

// An empty list of receiver ids means the image is for the whole database; otherwise it covers
// just the listed components, and a database of only those has to be built to read it.
uint32 PdbSynchronizer::importBinary(const void* image, unsigned size, unsigned char factor,
                                     const std::vector<unsigned>& receiverIds) {
    return receiverIds.empty() ? importBinaryAll(image, size, factor)
                               : importBinaryParts(image, size, factor, receiverIds);
}

uint32 PdbSynchronizer::importBinaryAll(const void* image, unsigned size, unsigned char factor) {
    PDB::IParameterDB* db = database();
    if (db == nullptr) return COMCTRL_E_CLOSED;
    const PDB::ImportAttr attr(kImportAttributes);
    // The image is imported into a local copy first, and the real database is not touched until
    // the import has succeeded.
    PDB::LocalParameterDB copy(*db);
    // An image the checked reader refuses is not written at all.
    const uint32 imported = copy.importBinary(image, size, attr, factor);
    if (HLIB_FAILED(imported)) return imported;
    // The image may also hold values for addresses that are not to be synchronized. The database's
    // own values for them are put back into the copy, so the recall of the whole copy below leaves
    // them as they were.
    for (unsigned c = 0; c < db->componentIndexNum(); ++c) {
        if (!db->componentInfo(c).isValid()) continue;
        for (unsigned a = 0; a < db->addressNum(c); ++a) {
            if (!db->paramInfo(c, a).attr().isSyncable()) (void)copy.recall(c, a, *db, attr, kOwnValueFactor);
        }
    }
    (void)db->_BeginRecall();
    (void)db->recall(copy, attr, factor);
    (void)db->_EndRecall();
    return COMCTRL_OK;
}

uint32 PdbSynchronizer::importBinaryParts(const void* image, unsigned size, unsigned char factor,
                                          const std::vector<unsigned>& receiverIds) {
    PDB::IParameterDB* db = database();
    if (db == nullptr) return COMCTRL_E_CLOSED;
    if (receiverIds.empty()) return COMCTRL_E_FAIL;
    const PDB::ImportAttr attr(kImportAttributes);
    // A temporary database with the same instance id and name, holding just the listed components
    // in the order of the list.
    PDB::LocalParameterDB parts;
    (void)parts.initialize(db->instanceId(), db->name().c_str());
    for (unsigned id : receiverIds) {
        const uint32 c = db->getComponentIndex(PDB::UniqId(id));
        // An id this side does not have is left out here and skipped again in the loops below.
        if (c == 0xFFFFFFFFu) continue;
        (void)parts.addComponent(PDB::UniqId(id), db->componentInfo(c));
    }
    const uint32 imported = parts.importBinary(image, size, attr, factor);
    if (HLIB_FAILED(imported)) return imported;
    // The same rule as in importBinaryAll: non-syncable addresses get this side's values back
    // before anything is written. The component has a different index in each database, so both
    // are looked up by id.
    for (unsigned id : receiverIds) {
        const uint32 c = db->getComponentIndex(PDB::UniqId(id));
        const uint32 pc = parts.getComponentIndex(PDB::UniqId(id));
        if (c == 0xFFFFFFFFu || pc == 0xFFFFFFFFu) continue;
        for (unsigned a = 0; a < db->addressNum(c); ++a) {
            if (!db->paramInfo(c, a).attr().isSyncable()) keepAddress(*db, c, parts, pc, a);
        }
    }
    uint32 result = COMCTRL_OK;
    // Each component moves separately, exported from the temporary database and imported into the
    // component of the same id. Index 0 here may well be index 7 there, hence the lookup through
    // uniqId.
    for (unsigned pc = 0; pc < parts.componentIndexNum(); ++pc) {
        const PDB::IComponent& component = parts._getComponent(pc);
        if (!component.componentInfo().isValid()) continue;
        const uint32 c = db->getComponentIndex(parts.uniqId(pc));
        if (c == 0xFFFFFFFFu) continue;
        const unsigned n = component.exportSize();
        // At least one byte is requested, so a component without data still gets a usable pointer.
        std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[n > 0 ? n : 1]);
        if (!bytes) return COMCTRL_E_NOMEM;
        result = component.exportBinary(bytes.get(), n);
        if (HLIB_FAILED(result)) continue;
        result = db->_getComponent(c).importBinary(*db, c, bytes.get(), n, attr, factor, 0);
    }
    return result;
}

uint32 PdbSynchronizer::receiveSetParameterArray(const unsigned char* data, unsigned len) {
    PDB::IParameterDB* db = database();
    if (db == nullptr) return COMCTRL_E_CLOSED;
    unsigned char type = 0;
    unsigned char values[kValueBufferSize];
    unsigned count = 0;
    unsigned factors[kMaxArrayElements];
    const char* name = nullptr;
    const char* peerName = nullptr;
    const char* addressText = nullptr;
    unsigned ids[kPositions] = {};
    unsigned firstXY[kPositions] = {};
    unsigned lastXY[kPositions] = {};
    unsigned n = 0;
    unsigned xyCount = 0;
    // Factors are fetched undecoded because the decision to apply is made for each element in the
    // loop below.
    const RawFactors raw;
    const uint32 r = Decode_SetParameterArray(data, len, &type, values, &count, kValueBufferSize, factors,
                                              kMaxArrayElements, raw, &name, &peerName, &addressText, ids, firstXY,
                                              lastXY, &n, kPositions, &xyCount);
    if (r != COMCTRL_OK || !nameMatches(name)) return COMCTRL_E_MALFORMED;
    if (addressText != nullptr || n != 2 || xyCount != 2) return COMCTRL_E_MALFORMED;
    const unsigned kind = type & 0xF0u;
    // These are the kinds elementValue can turn into a value; any other is refused before the
    // database is locked.
    if (kind != 0x10 && kind != 0x20 && kind != 0x40) return COMCTRL_E_MALFORMED;
    const uint32 c = db->getComponentIndex(PDB::UniqId(toLocalComponentId(ids[0])));
    const PDB::ParameterInfo& info = db->paramInfo(c, ids[1]);
    // A parameter unknown on this side is passed over without an error.
    if (!info.isValid()) return COMCTRL_OK;
    const uint64 ySize = info.ySize();
    // Elements are numbered row by row as x * ySize + y, in 64 bits so that large sizes do not
    // wrap. With ySize 4 the element (2, 3) has number 11.
    const uint64 first = uint64(firstXY[0]) * ySize + firstXY[1];
    // ySize is tested for 0 because the loop divides by it. The whole range must fit: in a 3 by 4
    // parameter, 2 elements from number 11 would end at 13, above 12, and the message is refused
    // before any write.
    if (ySize == 0 || first + count > uint64(info.xSize()) * ySize) return COMCTRL_E_MALFORMED;
    const unsigned width = type & 0x0Fu;
    (void)db->writeLock();
    // The loop runs under one write lock, so the array is written as a unit. It must not return
    // early, because the unlock follows it.
    for (unsigned i = 0; i < count; ++i) {
        FactorConverter::ConvertedInfoOnReceive conv{};
        (void)FactorConverter::commFactorToModelFactor(conv, isServerSide(), userId(), factors[i]);
        // An element marked as this side's own change is its echo: writing it would flip the
        // element back to an older value and send it again.
        if (conv.apply == 0 && !m_literalArrayEcho) continue;
        // Turns the number back into a position: with ySize 4, number 11 gives x 2 and y 3.
        const uint64 index = first + i;
        (void)db->setVariant(c, ids[1], static_cast<unsigned>(index / ySize), static_cast<unsigned>(index % ySize),
                             elementValue(type, values + size_t(i) * width), static_cast<unsigned char>(conv.factor));
    }
    (void)db->writeUnlock();
    return COMCTRL_OK;
}

// Sending changes.

uint32 PdbSynchronizer::nextDirty(int flagSet, Cursor& at) {
    // Advances at to the next dirty element. Running out of them is not a failure here but shows
    // as the PDB_S_NOMORE bit of the result, so callers have to test for both.
    PDB::IParameterDB* db = database();
    if (db == nullptr) return COMCTRL_E_CLOSED;
    const uint32 r = db->checkNextDirty(flagSet, at.c, at.a, at.x, at.y, false);
    if (HLIB_FAILED(r)) {
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        return COMCTRL_E_FAIL;
    }
    return r;
}

// Writes at most one message per call and asks through *again for the next, until no dirty value
// is left. Each message thus gets a fresh chance at the available room.
uint32 PdbSynchronizer::doNotifying(IWriteBuffer& view, unsigned* size, bool* again) {
    if (database() == nullptr) return COMCTRL_E_CLOSED;
    if (size == nullptr || again == nullptr) return COMCTRL_E_ARG;
    // A run that did not fit has to go before the search continues, because the cursor already
    // stands behind it and would not come back to it.
    if (m_pendingRun.valid) {
        const uint32 w = writeRun(view, size, m_pendingRun.c, m_pendingRun.a, m_pendingRun.first, m_pendingRun.last);
        if (w == COMCTRL_E_NOSPACE) {
            *size = 0;
            // Lack of room is reported as success, so eventSend would not schedule another
            // attempt; the flag is therefore raised here.
            m_retryOnBufferReady = true;
            return COMCTRL_OK;
        }
        // Any result other than lack of room ends the run, so one that cannot be encoded does not
        // block the values after it.
        m_pendingRun.valid = false;
        *again = true;
        return COMCTRL_OK;
    }
    const uint32 r = sendParameterNonBlockCommand(view, size);
    // The call above just found a run and could not write it. It is kept for the next buffer-ready
    // call.
    if (m_pendingRun.valid) {
        *size = 0;
        m_retryOnBufferReady = true;
        return COMCTRL_OK;
    }
    *again = HLIB_SUCCEEDED(r);
    // The end of the dirty values arrives as a failure and only stops the repetition; a message
    // written in the same call still goes out through *size.
    return COMCTRL_OK;
}

uint32 PdbSynchronizer::writeRun(IWriteBuffer& view, unsigned* size, unsigned c, unsigned a, uint64 first,
                                 uint64 last) {
    PDB::IParameterDB* db = database();
    if (db == nullptr) return COMCTRL_E_CLOSED;
    const uint64 ySize = db->paramInfo(c, a).ySize();
    if (ySize == 0) return COMCTRL_E_ARG;
    // Turns element numbers back into positions. With ySize 4, a run from 5 to 9 goes from (1, 1)
    // to (2, 1).
    const unsigned fx = static_cast<unsigned>(first / ySize), fy = static_cast<unsigned>(first % ySize);
    // A single element takes the plain message, which can also carry types that have no array
    // form.
    if (first == last) return sendSingleParameterCommand(view, size, c, a, fx, fy);
    return sendParameterArrayCommand(view, size, c, a, fx, fy, static_cast<unsigned>(last / ySize),
                                     static_cast<unsigned>(last % ySize));
}

// Finds the next dirty value, extends it to a run of neighbours where possible, writes it and
// leaves the cursor on the first dirty position after it. A failure result also means that the
// search has come to its end, even if a message was written.
uint32 PdbSynchronizer::sendParameterNonBlockCommand(IWriteBuffer& view, unsigned* size) {
    PDB::IParameterDB* db = database();
    if (db == nullptr) return COMCTRL_E_CLOSED;
    const int flagSet = static_cast<int>(db->getDirtyFlagSet(m_subscriberId));
    const bool server = isServerSide();
    // The kept cursor is used only while it still names a valid parameter whose value is this
    // side's to send. Otherwise the search starts again from the beginning.
    const bool fromCursor = !m_cursor.empty() && db->paramInfo(m_cursor.c, m_cursor.a).isValid() &&
                            FactorConverter::isSendback(server, db->getFactor(m_cursor.c, m_cursor.a, m_cursor.x,
                                                                              m_cursor.y));
    if (!fromCursor) {
        Cursor at;
        at.c = at.a = at.x = at.y = 0;
        const uint32 r = nextDirty(flagSet, at);
        if (HLIB_FAILED(r) || (r & PDB::PDB_S_NOMORE) != 0) {
            m_cursor.clear();
            return COMCTRL_E_FAIL;
        }
        m_cursor = at;
    }
    // Copied because m_cursor is replaced below, while writing and the pending run still need the
    // start.
    const Cursor start = m_cursor;
    const PDB::ParameterInfo& info = db->paramInfo(start.c, start.a);
    const uint64 ySize = info.ySize();
    const uint64 first = uint64(start.x) * ySize + start.y;
    uint64 last = first;
    Cursor next = start;
    uint32 fetched;
    if (isSingleValueType(info.type()) ||
        !FactorConverter::isSendback(server, db->getFactor(start.c, start.a, start.x, start.y))) {
        // A value from the peer starts no run: it would go back inside the array. Alone it is
        // skipped as a single value is, and the next position stays the cursor.
        fetched = nextDirty(flagSet, next);
    } else {
        // Takes in further dirty elements while they follow one another in the same parameter and
        // the run is shorter than kMaxArrayElements. With 5, 6, 7 and 9 dirty, the run is 5 to 7
        // and 9 ends it.
        for (;;) {
            // The search has already moved on when the run ends, so next must be kept as the
            // cursor; otherwise the element that ended the run would be lost.
            fetched = nextDirty(flagSet, next);
            if (HLIB_FAILED(fetched) || (fetched & PDB::PDB_S_NOMORE) != 0) break;
            const bool extends = next.c == start.c && next.a == start.a &&
                                 FactorConverter::isSendback(server, db->getFactor(next.c, next.a, next.x, next.y)) &&
                                 uint64(next.x) * ySize + next.y == last + 1 && last - first + 1 < kMaxArrayElements;
            if (!extends) break;
            ++last;
        }
    }
    const uint32 w = writeRun(view, size, start.c, start.a, first, last);
    // Only the bounds are stored. writeRun reads the values again at the next attempt, so what
    // goes out then is their current content.
    if (w == COMCTRL_E_NOSPACE) {
        m_pendingRun.valid = true;
        m_pendingRun.c = start.c;
        m_pendingRun.a = start.a;
        m_pendingRun.first = first;
        m_pendingRun.last = last;
    }
    // Tested only now, after the write, so that the last run is not lost when the search ends with
    // it.
    if (HLIB_FAILED(fetched) || (fetched & PDB::PDB_S_NOMORE) != 0) {
        m_cursor.clear();
        return COMCTRL_E_FAIL;
    }
    m_cursor = next;
    return fetched;
}

uint32 PdbSynchronizer::sendSingleParameterCommand(IWriteBuffer& view, unsigned* size, unsigned c, unsigned a,
                                                   unsigned x, unsigned y) {
    PDB::IParameterDB* db = database();
    if (db == nullptr) return COMCTRL_E_CLOSED;
    // Nothing is written for a parameter that is not synchronized. The result is still success, so
    // the search simply goes on.
    if (!db->paramInfo(c, a).attr().isSyncable()) return COMCTRL_OK;
    HVariant value;
    unsigned char factor = 0;
    if (HLIB_FAILED(db->getVariant(value, c, a, x, y, &factor, 0))) return COMCTRL_E_NOTREADY;
    // A value that came from the peer is not sent back to it, which would make the same change
    // travel to and fro.
    if (!FactorConverter::isSendback(isServerSide(), factor)) return COMCTRL_OK;
    FactorConverter::ConvertedInfoOnSend out{};
    (void)FactorConverter::modelFactorToCommFactor(out, isServerSide(), userId(), factor);
    // The peer looks the component up by its own id, so the local one is translated; the address
    // index goes out unchanged.
    const unsigned ids[2] = {toRemoteComponentId(db->uniqId(c).value()), a};
    const unsigned xy[2] = {x, y};
    return Encode_SetParameter(view, value, out.factor, m_name, nullptr, nullptr, ids, xy, 2, size);
}

uint32 PdbSynchronizer::sendParameterArrayCommand(IWriteBuffer& view, unsigned* size, unsigned c, unsigned a,
                                                  unsigned firstX, unsigned firstY, unsigned lastX, unsigned lastY) {
    PDB::IParameterDB* db = database();
    if (db == nullptr) return COMCTRL_E_CLOSED;
    const PDB::ParameterInfo& info = db->paramInfo(c, a);
    if (!info.attr().isSyncable()) return COMCTRL_OK;
    const unsigned char wire = wireTypeOf(info.type());
    // Types without an array form are refused here, before the buffers are filled.
    if (wire == 0) return COMCTRL_E_ARG;
    const uint64 ySize = info.ySize();
    const uint64 first = uint64(firstX) * ySize + firstY;
    uint64 last = uint64(lastX) * ySize + lastY;
    // Both ends must lie inside the parameter. This also guards the divisions below, since an
    // ySize of 0 fails the test on firstY.
    if (last < first || firstX >= info.xSize() || lastX >= info.xSize() || firstY >= ySize || lastY >= ySize)
        return COMCTRL_E_ARG;
    // The factor buffer holds kMaxArrayElements entries, so a longer range is cut at its end; last
    // is changed too, so the positions sent still match the count.
    if (last - first + 1 > kMaxArrayElements) {
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        last = first + kMaxArrayElements - 1;
    }
    const unsigned count = static_cast<unsigned>(last - first + 1);
    const unsigned width = wire & 0x0Fu;
    unsigned char values[kValueBufferSize];
    unsigned factors[kMaxArrayElements];
    (void)db->readLock();
    // Values and factors are read under one read lock, so the array shows a single state of the
    // database. The failure exit has to release the lock itself.
    for (unsigned i = 0; i < count; ++i) {
        HVariant v;
        unsigned char f = 0;
        const uint64 index = first + i;
        if (HLIB_FAILED(db->getVariant(v, c, a, static_cast<unsigned>(index / ySize),
                                       static_cast<unsigned>(index % ySize), &f, 0))) {
            (void)db->readUnlock();
            return COMCTRL_E_FAIL;
        }
        uint32 bits;
        // A float travels as its bit pattern, signed and unsigned values as 32 bits, of which
        // storeElement keeps the low width bytes. A signed -2 with width 1 is stored as FE, and
        // elementValue restores the sign.
        if (wire == CNP_DATA_PRMTYPE_FLOAT) {
            const float fv = v.toFloat();
            std::memcpy(&bits, &fv, sizeof bits);
        } else if ((wire & 0xF0u) == 0x20) {
            bits = static_cast<uint32>(v.toInt32());
        } else {
            bits = v.toUInt32();
        }
        storeElement(values + size_t(i) * width, width, bits);
        factors[i] = f;
    }
    (void)db->readUnlock();
    // The factors were collected as the database holds them; the converter turns each into its
    // wire form for this side and user while the message is encoded.
    const ArrayFactorConverter converter(isServerSide(), userId());
    const unsigned ids[2] = {toRemoteComponentId(db->uniqId(c).value()), a};
    // Worked out again from first and last rather than taken from the parameters, because last may
    // have been cut.
    const unsigned firstXY[2] = {static_cast<unsigned>(first / ySize), static_cast<unsigned>(first % ySize)};
    const unsigned lastXY[2] = {static_cast<unsigned>(last / ySize), static_cast<unsigned>(last % ySize)};
    return Encode_SetParameterArray(view, wire, values, count, factors, count, converter, m_name, nullptr, nullptr, ids,
                                    firstXY, lastXY, 2, size);
}

// first collects local ids and second the peer's ids for them. With components 3 and 4 and the
// filter pair (3, 8), the lists are {3} and {8}; without a filter, first is {3, 4} and second
// stays empty.
PdbSynchronizerProtocol::TargetList PdbSynchronizer::getTargetList() const {
    TargetList lists;
    const PDB::IParameterDB& db = (*m_dbs)[m_pdbIndex];
    for (unsigned c = 0; c < db.componentIndexNum(); ++c) {
        if (!db.componentInfo(c).isValid()) continue;
        const unsigned id = db.uniqId(c).value();
        if (m_syncFilter.empty()) {
            lists.first.emplace_back(id);
            continue;
        }
        for (const auto& pair : m_syncFilter) {
            if (pair.first != id) continue;
            lists.first.emplace_back(id);
            lists.second.emplace_back(pair.second);
            // One pair per component keeps the two lists the same length and in step; the first
            // matching pair counts.
            break;
        }
    }
    return lists;
}

// An id without a pair is returned unchanged, so without a filter both sides use the same ids.
unsigned PdbSynchronizer::toRemoteComponentId(unsigned uniqId) const {
    for (const auto& pair : m_syncFilter)
        if (pair.first == uniqId) return pair.second;
    return uniqId;
}

// The reverse of toRemoteComponentId: with the pair (3, 8) a received 8 becomes 3. Two pairs with
// the same remote id would both lead to the first one.
unsigned PdbSynchronizer::toLocalComponentId(unsigned remoteId) const {
    for (const auto& pair : m_syncFilter)
        if (pair.second == remoteId) return pair.first;
    return remoteId;
}

// Operations the unit does not call.

uint32 PdbSynchronizer::synchronizeWithoutDump() {
    if (!isSendable()) return COMCTRL_E_NOSPACE;
    if (m_send != nullptr) return COMCTRL_OK;
    (void)PdbParameterFlip::getInstance().clear();
    m_cursor.clear();
    if (m_receive != &PdbSynchronizer::receiveOnAnalyzed) return COMCTRL_E_CLOSED;
    changeState(&PdbSynchronizer::triggerEstablish, &PdbSynchronizer::receiveOnNonAssociation);
    m_retryOnBufferReady = true;
    // A message that does not fit now is written at the next buffer-ready call.
    (void)writeRequest();
    return COMCTRL_OK;
}

uint32 PdbSynchronizer::triggerEstablish(IWriteBuffer& view, unsigned* size, bool* again) {
    if (Encode_AssociationTellComplete(view, size) != COMCTRL_OK) {
        *again = true;
        return COMCTRL_E_NOSPACE;
    }
    // The wait for the answer begins only after the completion is written; until then this sender
    // stays in place and is tried again.
    changeState(nullptr, &PdbSynchronizer::receiveOnAssociatingWithoutDump);
    return COMCTRL_OK;
}

uint32 PdbSynchronizer::analyze() {
    if (!isSendable()) return COMCTRL_E_NOSPACE;
    if (m_send != nullptr) return COMCTRL_OK;
    if (m_receive != &PdbSynchronizer::receiveOnNonAssociation) return COMCTRL_E_CLOSED;
    m_analysis = 0;
    m_send = &PdbSynchronizer::triggerAnalysis;
    m_retryOnBufferReady = true;
    // A message that does not fit now is written at the next buffer-ready call.
    (void)writeRequest();
    return COMCTRL_OK;
}

uint32 PdbSynchronizer::triggerAnalysis(IWriteBuffer&, unsigned*, bool*) { return COMCTRL_OK; }
uint32 PdbSynchronizer::doAnalzing(IWriteBuffer&, unsigned*, bool*) { return COMCTRL_OK; }

uint32 PdbSynchronizer::transferAllParam() {
    if (!isSendable()) return COMCTRL_E_NOSPACE;
    if (database() == nullptr) return COMCTRL_E_CLOSED;
    if (m_send != nullptr && m_send != &PdbSynchronizer::doNotifying) return COMCTRL_OK;
    if (!associated()) return COMCTRL_E_CLOSED;
    m_idleTime = 0;
    // The block is written by a sender installed for this single call. The former one is put back
    // at once, so a notification that was running goes on where it stopped.
    const SendHandler previous = m_send;
    m_send = &PdbSynchronizer::triggerTransferAllParam;
    const uint32 r = writeRequest();
    m_send = previous;
    return r;
}

uint32 PdbSynchronizer::triggerTransferAllParam(IWriteBuffer& view, unsigned* size, bool* again) {
    const uint32 r = writeBlock(view, size, nullptr);
    // Treated as in the handshake: a code with 6 in its low 16 bits means lack of room, and the
    // size is cleared so that no partial block leaves.
    if ((r & 0xFFFFu) == 6) {
        *size = 0;
        *again = true;
        return COMCTRL_E_NOSPACE;
    }
    if (r != COMCTRL_OK) *size = 0;
    return COMCTRL_OK;
}

uint32 PdbSynchronizer::sendParameterBlockCommand(IWriteBuffer& view, unsigned* size) const {
    return writeBlock(view, size, nullptr);
}

uint32 PdbSynchronizer::sendParameterFlipCommand(IWriteBuffer& view, unsigned* size) const {
    return Encode_ParameterFlip(view, m_name, nullptr, size);
}

// The value is only put into the shared list; it reaches the database when receiveParameterFlip or
// asynchronize calls update.
uint32 PdbSynchronizer::receiveSetParameterFlip(const unsigned char* data, unsigned len) {
    if (database() == nullptr) return COMCTRL_E_CLOSED;
    ReceivedValue v;
    const uint32 r = decodeSetParameter(data, len, v);
    if (r != COMCTRL_OK || !v.apply) return r;
    if (HLIB_FAILED(PdbParameterFlip::getInstance().addParameter(v.uniqId, v.address, v.x, v.y, v.value, v.factor)))
        return COMCTRL_E_NOTREADY;
    return COMCTRL_OK;
}

uint32 PdbSynchronizer::receiveParameterFlip(const unsigned char* data, unsigned len) {
    const char* name = nullptr;
    const char* peerName = nullptr;
    // The list is shared by the whole process, so a message that names another database must not
    // trigger the write.
    if (Decode_ParameterFlip(data, len, &name, &peerName) != COMCTRL_OK || !nameMatches(name))
        return COMCTRL_E_MALFORMED;
    return PdbParameterFlip::getInstance().update();
}

// Goes through changeState, so the observer is told when an association is lost this way.
uint32 PdbSynchronizer::disconnected() {
    m_targetMatched = false;
    changeState(nullptr, &PdbSynchronizer::receiveOnNonAssociation);
    return COMCTRL_OK;
}

// Adds up the time spent in states that wait for the peer or for an analysis. Idle, analyzed and
// associated objects return first, so their time does not count.
uint32 PdbSynchronizer::periodicHandle(unsigned elapsedMs) {
    const bool idle = m_receive == &PdbSynchronizer::receiveOnNonAssociation && m_send == nullptr;
    if (idle || m_receive == &PdbSynchronizer::receiveOnAnalyzed || associated()) return COMCTRL_OK;
    m_idleTime += elapsedMs;
    if (m_receive == &PdbSynchronizer::receiveOnAnalyzing) {
        // An analysis that has not ended after 5000 ms is closed as analyzed with no match.
        if (m_idleTime >= 5000) {
            m_idleTime = 0;
            m_targetMatched = false;
            changeState(nullptr, &PdbSynchronizer::receiveOnAnalyzed);
        }
        return COMCTRL_OK;
    }
    // Every other waiting state becomes associated once 5000 ms have been added up. With calls
    // 1200 ms apart, the fourth brings 4800 and changes nothing; the fifth brings 6000 and ends
    // the wait.
    if (m_idleTime > 4999) {
        m_idleTime = 0;
        becomeAssociated();
    }
    return COMCTRL_OK;
}

}  // namespace ComControl
