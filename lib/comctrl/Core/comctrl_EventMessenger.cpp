/*
 * Turns an event (a name, a parameter text and a tag) and its answer into messages, and moves them
 * through a port's send and receive steps. Outgoing, send parks the texts and an encoder in
 * m_sendObject and m_sendAction, and eventSend runs that encoder and clears both once it succeeds.
 * Incoming, eventReceived sizes the possible answer first, then receiveEvent runs the executor,
 * encodes the answer into a fresh transmit view and commits it. Both messages share one item
 * layout, so one writer and one reader serve them, and the two must agree on the order of the
 * items.
 */
#include "comctrl_EventMessenger.h"

#include "comctrl_ConsoleNetworkProtocol.h"
#include "comctrl_Defs.h"

#include <cstring>

namespace ComControl {

namespace {

// Every message of the service: 4 items, two 32-bit numbers and two texts.
constexpr unsigned kItemCount = 4;
// Header, the two number items and the two text item headers.
constexpr uint64 kFixedSize = CNP_HEADER_SIZE + 2 * (CNP_ITEM_HEADER_SIZE + 4) + 2 * CNP_ITEM_HEADER_SIZE;

const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

// Writes the items in the order getCommonData reads them: first, second, name, parameter text.
// Each step runs only if the one before succeeded, so the first error code is the one returned,
// and pos may then stand in the middle of a message.
uint32 generateCommonData(IWriteBuffer& view, unsigned* pos, unsigned command, const char* name,
                          const char* parameterText, unsigned first, unsigned second) {
    name = orEmpty(name);
    parameterText = orEmpty(parameterText);
    uint32 r = cnpMakeHeaderAndCommand(view, pos, command, kItemCount);
    if (r == COMCTRL_OK) r = cnpMakeAddPrmTypeAndData(view, pos, CNP_DATA_PRMTYPE_UINT32, &first, 1, nullptr);
    if (r == COMCTRL_OK) r = cnpMakeAddPrmTypeAndData(view, pos, CNP_DATA_PRMTYPE_UINT32, &second, 1, nullptr);
    if (r == COMCTRL_OK) {
        // The terminating zero travels with the text: "abc" is sent with count 4 and an empty text
        // with count 1. The receiver can therefore use the bytes in place as a C string.
        const size_t n = std::strlen(name) + 1;
        r = cnpMakeAddPrmTypeAndData(view, pos, CNP_DATA_PRMTYPE_STRING, name, static_cast<unsigned>(n), nullptr);
    }
    if (r == COMCTRL_OK) {
        const size_t n = std::strlen(parameterText) + 1;
        r = cnpMakeAddPrmTypeAndData(view, pos, CNP_DATA_PRMTYPE_STRING, parameterText, static_cast<unsigned>(n),
                                     nullptr);
    }
    return r;
}

// Builds a whole message from the start of the view. The caller's size is written only after
// cnpMakeFinish succeeds, so on an error it keeps its old value and the partly written bytes are
// not reported as a message.
uint32 encode(IWriteBuffer& view, unsigned* size, unsigned command, const char* name, const char* parameterText,
              unsigned first, unsigned second) {
    if (size == nullptr) return COMCTRL_E_ARG;
    unsigned pos = 0;
    uint32 r = generateCommonData(view, &pos, command, name, parameterText, first, second);
    if (r == COMCTRL_OK) r = cnpMakeFinish(view, &pos);
    if (r != COMCTRL_OK) return r;
    *size = pos;
    return COMCTRL_OK;
}

// The four items of a request or an answer; texts of count 0 come back as null.
struct CommonData {
    // The result in an answer; Encode_Event sends 0 here.
    unsigned first = 0;
    // The tag, which an answer repeats so that it can be matched to its event.
    unsigned second = 0;
    const char* name = nullptr;
    const char* parameterText = nullptr;
};

// Reads the items in the order generateCommonData wrote them. On an error the items read so far
// stay in out, so a caller must not use it unless the result is COMCTRL_OK. The texts are handed
// out as pointers, not copied here.
uint32 getCommonData(const unsigned char* data, unsigned length, CommonData& out) {
    cnpGetHndl cursor{};
    uint32 r = cnpGetResetData(data, &cursor);
    if (r != COMCTRL_OK) return r;
    // cnpGetResetData is not told how many bytes arrived, so the end it reports is checked here
    // before an item is read.
    if (cursor.end > length) return COMCTRL_E_MALFORMED;
    r = cnpGetDataValue(data, &cursor, CNP_DATA_PRMTYPE_UINT32, &out.first, 1);
    if (r == COMCTRL_OK) r = cnpGetDataValue(data, &cursor, CNP_DATA_PRMTYPE_UINT32, &out.second, 1);
    const void* p = nullptr;
    unsigned count = 0;
    if (r == COMCTRL_OK) r = cnpGetDataPtr(data, &cursor, true, &p, &count);
    if (r == COMCTRL_OK) out.name = static_cast<const char*>(p);
    p = nullptr;
    if (r == COMCTRL_OK) r = cnpGetDataPtr(data, &cursor, true, &p, &count);
    if (r == COMCTRL_OK) out.parameterText = static_cast<const char*>(p);
    return r;
}

}  // namespace

uint32 EventMessengerProtocol::Encode_Event(IWriteBuffer& view, unsigned* size, const char* name,
                                            const char* parameterText, unsigned tag) {
    return encode(view, size, CNP_COMMAND_EVENT, name, parameterText, 0, tag);
}

uint32 EventMessengerProtocol::Encode_EventAnswer(IWriteBuffer& view, unsigned* size, unsigned tag,
                                                  const char* name, const char* parameterText, unsigned result) {
    return encode(view, size, CNP_COMMAND_EVENT_ANSWER, name, parameterText, result, tag);
}

// Decodes an event and runs the executor on it within the same call, so decoding the same frame
// twice executes it twice. A null executor is refused before the data is looked at.
uint32 EventMessengerProtocol::Decode_Event(const unsigned char* data, unsigned length, IEventExecutor* executor,
                                            unsigned userId, unsigned* tag, const char** name,
                                            const char** parameterText) {
    if (name == nullptr || parameterText == nullptr || executor == nullptr) return COMCTRL_E_ARG;
    unsigned command = 0;
    uint32 r = cnpGetCommand(data, length, CNP_VERSION, &command);
    if (r != COMCTRL_OK) return r;
    if (command != CNP_COMMAND_EVENT) return COMCTRL_E_NOTMINE;
    CommonData items;
    r = getCommonData(data, length, items);
    if (r != COMCTRL_OK) return r;
    if (tag != nullptr) *tag = items.second;
    *name = items.name;
    // An empty parameter text may travel as count 0; the executor still gets a text.
    *parameterText = orEmpty(items.parameterText);
    // The tag and both texts are already set at this point, so they are filled in even when the
    // executor fails and kExecutorFailed is returned.
    return HLIB_FAILED(executor->execute(userId, *name, *parameterText)) ? kExecutorFailed : COMCTRL_OK;
}

uint32 EventMessengerProtocol::Decode_EventAnswer(const unsigned char* data, unsigned length, unsigned* tag,
                                                  const char** name, const char** parameterText,
                                                  unsigned* result) {
    if (result == nullptr || name == nullptr || parameterText == nullptr) return COMCTRL_E_ARG;
    unsigned command = 0;
    uint32 r = cnpGetCommand(data, length, CNP_VERSION, &command);
    if (r != COMCTRL_OK) return r;
    if (command != CNP_COMMAND_EVENT_ANSWER) return COMCTRL_E_NOTMINE;
    CommonData items;
    r = getCommonData(data, length, items);
    if (r != COMCTRL_OK) return r;
    *result = items.first;
    if (tag != nullptr) *tag = items.second;
    *name = items.name;
    *parameterText = items.parameterText;
    return COMCTRL_OK;
}

// Tells how many bytes the answer to this message will take, without running anything. An answer
// needs 0, as it is not answered in turn. For an event named "run" with the text "a=1" the size is
// kFixedSize + 4 + 4, each text counting its terminating zero.
uint32 EventMessengerProtocol::GetAnswerSize(unsigned* size, unsigned char version, const unsigned char* data,
                                             unsigned length) {
    if (size == nullptr) return COMCTRL_E_ARG;
    unsigned command = 0;
    const uint32 r = cnpGetCommand(data, length, version, &command);
    if (r != COMCTRL_OK) return r;
    if (command == CNP_COMMAND_EVENT_ANSWER) {
        *size = 0;
        return COMCTRL_OK;
    }
    if (command != CNP_COMMAND_EVENT) {
        *size = 0;
        return COMCTRL_E_NOTMINE;
    }
    CommonData items;
    // A failed decode may have filled some items; they are dropped, and the size becomes that of
    // an answer with two empty texts, kFixedSize + 2.
    if (getCommonData(data, length, items) != COMCTRL_OK) items = CommonData();
    // The answer echoes the whole name and text: sizing it for less would let the executor run
    // with no room for its answer, and run again when the frame is delivered again.
    const uint64 total = kFixedSize + std::strlen(orEmpty(items.name)) + 1 + std::strlen(orEmpty(items.parameterText)) + 1;
    *size = total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned>(total);
    return COMCTRL_OK;
}

// Encodes an answer carrying the given result without running an executor. Anything that is not a
// readable event is passed over with COMCTRL_OK and size left untouched, so a caller should set
// size to 0 beforehand to tell the two cases apart.
uint32 EventMessengerProtocol::Reply(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned length,
                                     unsigned result) {
    unsigned command = 0;
    if (cnpGetCommand(data, length, CNP_VERSION, &command) != COMCTRL_OK || command != CNP_COMMAND_EVENT) {
        return COMCTRL_OK;
    }
    CommonData items;
    if (getCommonData(data, length, items) != COMCTRL_OK) return COMCTRL_OK;
    if (size == nullptr) return COMCTRL_E_ARG;
    return Encode_EventAnswer(view, size, items.second, items.name, items.parameterText, result);
}

uint32 EventMessenger::T_SENDOBJ::set(const char* n, const char* text, uint32 v) { return set(n, text, v, 0); }

// Keeps the pointers, not copies: both texts must stay valid until the object is encoded or reset.
// An object still pending is refused rather than overwritten.
uint32 EventMessenger::T_SENDOBJ::set(const char* n, const char* text, uint32 v, uint32 s) {
    if (pending()) return COMCTRL_E_CLOSED;
    value = v;
    name = n;
    parameterText = text;
    second = s;
    return COMCTRL_OK;
}

EventMessenger::EventMessenger() : m_executor(nullptr), m_executorName{}, m_sendAction(nullptr) {}

EventMessenger::~EventMessenger() = default;

uint32 EventMessenger::initialize(bool serverSide, IUnitComponentObserver& unit) {
    bindUnit(serverSide, unit);
    return COMCTRL_OK;
}

// The receive buffer is enlarged before a member changes, so if that fails the previous executor
// and name stay in force. A null executor is accepted here; Decode_Event then answers events with
// COMCTRL_E_ARG.
uint32 EventMessenger::setExecutor(const char* name, IEventExecutor* executor, unsigned userId) {
    if (name == nullptr || std::strlen(name) > kNameCapacity) return COMCTRL_E_ARG;
    const uint32 r = extendReceiveBufferSize(EventMessengerProtocol::getMaxBufferSize());
    if (HLIB_FAILED(r)) return r;
    std::memset(m_executorName, 0, sizeof(m_executorName));
    std::strncpy(m_executorName, name, kNameCapacity - 1);
    m_executor = executor;
    setUserId(userId);
    return COMCTRL_OK;
}

uint32 EventMessenger::send(unsigned tag, const char* name, const char* parameterText) {
    if (name == nullptr || parameterText == nullptr) return COMCTRL_E_ARG;
    if (!isSendable() || m_sendObject.pending()) return COMCTRL_E_CLOSED;
    (void)m_sendObject.set(name, parameterText, tag);
    if (m_sendAction != nullptr) return COMCTRL_E_BUSY;
    m_sendAction = &EventMessenger::sendEvent;
    // eventSend clears the pending object once it has encoded it, so an object still pending after
    // this call was not sent. Resetting it below also keeps the caller's text pointers from being
    // used after send returns.
    const uint32 result = writeRequest();
    // Sending never retries: what did not reach the ring is dropped, the caller has the code.
    if (m_sendObject.pending()) {
        m_sendAction = nullptr;
        m_sendObject.reset();
    }
    return result;
}

uint32 EventMessenger::periodicHandle(unsigned) { return COMCTRL_OK; }

// Null clears the action unconditionally; another action is taken only while none is set, so a
// waiting one is not replaced.
uint32 EventMessenger::changeAction(SendAction action) {
    if (action == nullptr) {
        m_sendAction = nullptr;
        return COMCTRL_OK;
    }
    if (m_sendAction != nullptr) return COMCTRL_E_BUSY;
    m_sendAction = action;
    return COMCTRL_OK;
}

uint32 EventMessenger::eventReset() {
    m_sendAction = nullptr;
    m_sendObject.reset();
    return COMCTRL_OK;
}

// Encodes the waiting message, if there is one. With nothing to send it returns COMCTRL_OK and
// does not touch size. After a failed encode the action and object stay set, which is how send
// recognises that the message did not go out.
uint32 EventMessenger::eventSend(IWriteBuffer& view, unsigned* size, bool* again) {
    if (again != nullptr) *again = false;
    if (m_sendAction == nullptr || m_sendObject.name == nullptr || m_sendObject.parameterText == nullptr) {
        return COMCTRL_OK;
    }
    const uint32 r = (this->*m_sendAction)(view, size, &m_sendObject);
    if (r != COMCTRL_OK) return r;
    m_sendAction = nullptr;
    m_sendObject.reset();
    return COMCTRL_OK;
}

uint32 EventMessenger::sendEvent(IWriteBuffer& view, unsigned* size, const T_SENDOBJ* object) {
    if (object == nullptr) return COMCTRL_E_ARG;
    return EventMessengerProtocol::Encode_Event(view, size, object->name, object->parameterText, object->value);
}

// In an answer's object, value holds the tag and second the result; sendEvent uses value for the
// tag too and ignores second.
uint32 EventMessenger::sendEventAnswer(IWriteBuffer& view, unsigned* size, const T_SENDOBJ* object) {
    if (object == nullptr) return COMCTRL_E_ARG;
    return EventMessengerProtocol::Encode_EventAnswer(view, size, object->value, object->name,
                                                      object->parameterText, object->second);
}

// A message that GetAnswerSize rejects returns COMCTRL_OK, so it counts as consumed and is not
// held. An incoming answer needs 0 bytes and passes the room check even when the ring is full. An
// EspWriteBuffer's size() already leaves out the 8 header bytes: with 100 bytes free in the ring
// it reports 92, so an answer of 92 fits and one of 93 waits.
uint32 EventMessenger::eventReceived(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned length,
                                     bool* keep) {
    if (keep != nullptr) *keep = false;
    unsigned answerSize = 0;
    if (EventMessengerProtocol::GetAnswerSize(&answerSize, CNP_VERSION, data, length) != COMCTRL_OK) {
        return COMCTRL_OK;
    }
    // The executor runs only once its answer is sure to fit; the multiplexer holds the frame
    // until then.
    if (view.size() < answerSize) return COMCTRL_E_NOSPACE;
    unsigned command = 0;
    if (cnpGetCommand(data, length, CNP_VERSION, &command) != COMCTRL_OK) return COMCTRL_OK;
    if (command == CNP_COMMAND_EVENT) return receiveEvent(view, size, data, length);
    if (command == CNP_COMMAND_EVENT_ANSWER) return receiveEventAnswer(data, length);
    return COMCTRL_OK;
}

uint32 EventMessenger::receiveEvent(IWriteBuffer&, unsigned* size, const unsigned char* data, unsigned length) {
    unsigned tag = 0;
    const char* name = nullptr;
    const char* text = nullptr;
    const uint32 r = EventMessengerProtocol::Decode_Event(data, length, m_executor, userId(), &tag, &name, &text);
    // The top bit is masked off on both sides, so a code that differs from COMCTRL_E_NOTMINE in
    // that bit alone is treated as the same.
    if ((r & 0x7FFFFFFFu) == (COMCTRL_E_NOTMINE & 0x7FFFFFFFu)) return COMCTRL_E_NOTMINE;
    // A failed executor leaves here too, with no answer sent. The answer encoded below therefore
    // carries the result 0.
    if (r != COMCTRL_OK) return r;
    // The view is taken after the executor has run, because an EspWriteBuffer is a copy of the
    // ring's state: an earlier one would not know of anything committed in the meantime and could
    // write over it.
    IWriteBuffer& answerView = getTxBuffer();
    unsigned answerSize = 0;
    if (EventMessengerProtocol::Encode_EventAnswer(answerView, &answerSize, tag, name, text, 0) != COMCTRL_OK) {
        return COMCTRL_E_NOSPACE;
    }
    // The request has run: only a commit that found no room may have the frame delivered again.
    // A failed flush after the commit is the link's failure, and the frame is consumed.
    const uint32 committed = triggerTxBuffer();
    if (HLIB_FAILED(committed)) return committed == COMCTRL_E_NOSPACE ? COMCTRL_E_NOSPACE : committed;
    // The answer has already been committed through triggerTxBuffer, so the caller is told that
    // its own view holds nothing to send.
    if (size != nullptr) *size = 0;
    return COMCTRL_OK;
}

// Decodes the answer to check that it is well formed and returns that verdict; nothing is written
// back, which ends the exchange.
uint32 EventMessenger::receiveEventAnswer(const unsigned char* data, unsigned length) {
    unsigned tag = 0;
    unsigned result = 0;
    const char* name = nullptr;
    const char* text = nullptr;
    const uint32 r = EventMessengerProtocol::Decode_EventAnswer(data, length, &tag, &name, &text, &result);
    if ((r & 0x7FFFFFFFu) == (COMCTRL_E_NOTMINE & 0x7FFFFFFFu)) return COMCTRL_E_NOTMINE;
    return r;
}

}  // namespace ComControl
