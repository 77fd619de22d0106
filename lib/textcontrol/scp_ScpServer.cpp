/*
 * Serves a text protocol to several clients over one multi-session socket. onReceived() reads
 * bytes, execute() cuts them into commands with the session's decoder, and run() finds the command
 * by name, executes it on the models and sends the reply. Output that the socket cannot take waits
 * in a per-session buffer, and while it waits no further input of that session is executed;
 * onSent() drains it and resumes reading. m_output, m_line and m_pReceiveBuff are shared by all
 * sessions, so one message has to be finished before the next is built. A successful initialize()
 * must come before sessions are accepted.
 */
#include "scp_ScpServer.h"

#include "scp_Base64Coder.h"
#include "scp_ScpChecksum.h"
#include "scp_ScpServerCommandDevice.h"
#include "scp_ScpServerCommandFile.h"
#include "scp_ScpServerCommandMeter.h"
#include "scp_ScpServerCommandParameter.h"
#include "scp_ScpServerCommandSnapshot.h"

#include <cstring>
#include <new>
#include <strings.h>

namespace SCP {

namespace {

const uint32 kErr = 0x80000000u;
const uint32 kNoMemory = 0x80000002u;
const uint32 kNoSession = 0x80000005u;
const uint32 kRunning = 0x80000006u;
// From sendToClient() this means that the unsent tail was stored for a later retry, not that it
// was lost. It has the same high bit as the real errors, so run() compares against it by value
// before it applies HLIB_FAILED().
const uint32 kQueued = 0x80000007u;
const uint32 kLost = 0x80000008u;
const uint32 kUnknownSession = 5;

// One constant instance exists per command. The table below keeps their addresses, so they have to
// live as long as the program and hold nothing that belongs to one session.
const ScpServerCommandFactorySET factorySET;
const ScpServerCommandFactorySETN factorySETN;
const ScpServerCommandFactorySETR factorySETR;
const ScpServerCommandFactorySETT factorySETT;
const ScpServerCommandFactoryGET factoryGET;
const ScpServerCommandFactoryGETN factoryGETN;
const ScpServerCommandFactoryGETT factoryGETT;
const ScpServerCommandFactoryPRMINFO factoryPRMINFO;
const ScpServerCommandFactoryPRMNUM factoryPRMNUM;
const ScpServerCommandFactoryMTRSTART factoryMTRSTART;
const ScpServerCommandFactoryMTRSTOP factoryMTRSTOP;
const ScpServerCommandFactoryMTRINFO factoryMTRINFO;
const ScpServerCommandFactoryMTRNUM factoryMTRNUM;
const ScpServerCommandFactorySSCURRENT factorySSCURRENT;
const ScpServerCommandFactorySSRECALL factorySSRECALL;
const ScpServerCommandFactorySSUPDATE factorySSUPDATE;
const ScpServerCommandFactorySSINFO factorySSINFO;
const ScpServerCommandFactorySSNUM factorySSNUM;
const ScpServerCommandFactorySSCURRENT_EX factorySSCURRENT_EX;
const ScpServerCommandFactorySSRECALL_EX factorySSRECALL_EX;
const ScpServerCommandFactorySSUPDATE_EX factorySSUPDATE_EX;
const ScpServerCommandFactorySSINFO_EX factorySSINFO_EX;
const ScpServerCommandFactorySSNUM_EX factorySSNUM_EX;
const ScpServerCommandFactoryEVENT factoryEVENT;
const ScpServerCommandFactoryDEVSTATUS factoryDEVSTATUS;
const ScpServerCommandFactoryDEVINFO factoryDEVINFO;
const ScpServerCommandFactoryDEVMODE factoryDEVMODE;
const ScpServerCommandFactorySCPMODE factorySCPMODE;
const ScpServerCommandFactoryLISTITEMNUM factoryLISTITEMNUM;
const ScpServerCommandFactoryLISTITEM factoryLISTITEM;
const ScpServerCommandFactoryAPPLYUPDATE factoryAPPLYUPDATE;
const ScpServerCommandFactoryIDENTIFY factoryIDENTIFY;
const ScpServerCommandFactoryINITIALIZE factoryINITIALIZE;
const ScpServerCommandFactoryREBOOT factoryREBOOT;
const ScpServerCommandFactoryTIMESYNC factoryTIMESYNC;
const ScpServerCommandFactoryFOPENR factoryFOPENR;
const ScpServerCommandFactoryFOPENW factoryFOPENW;
const ScpServerCommandFactoryFCLOSE factoryFCLOSE;
const ScpServerCommandFactoryFABORT factoryFABORT;
const ScpServerCommandFactoryFREAD factoryFREAD;
const ScpServerCommandFactoryFWRITE factoryFWRITE;

// The command word at the tokens' read position, double quotes around it removed; false when
// it is longer than any command word.
bool commandWord(const UnicodeJointString& tokens, char* out, unsigned int size) {
    // The pieces lie in one shared character array and this table gives the offset at which each
    // begins. Without it there is no word to read.
    const uint32* top = tokens.getTopOffset();
    if (top == nullptr) return false;
    const uint32 piece = tokens.getCurrentPiece();
    if (piece >= tokens.getPieceCount()) return false;
    const HLIB::HUnicode* p = tokens.data() + top[piece];
    const HLIB::HUnicode* end = tokens.data() + tokens.size();
    unsigned int n = 0;
    // A piece ends at its null character or at the end of the whole array, whichever comes first.
    for (; p < end && !p->isNull(); ++p) {
        // One place stays reserved for the terminator. With the 64-byte buffer of run(), 63
        // characters fit and a 64th makes the word fail; enclosing quotes count towards that
        // limit.
        if (n + 1 >= size) return false;
        char c = '?';
        (void)p->toAscii(c, '?');
        out[n++] = c;
    }
    out[n] = '\0';
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    // For "get" in quotes n is 5: three characters move to the front and the terminator goes to
    // position 3. A pair of quotes with nothing inside becomes an empty word.
    if (n >= 2 && out[0] == '"' && out[n - 1] == '"') {
        memmove(out, out + 1, n - 2);
        out[n - 2] = '\0';
    }
    return true;
}

}  // namespace

// run() searches this list from the front, takes the first name that matches and stops at the null
// entry, so a new command has to be added before that entry.
const IScpServerCommandFactory* const pCommandFactoryTable[] = {
    &factorySET,          &factorySETN,        &factorySETR,         &factorySETT,        &factoryGET,
    &factoryGETN,         &factoryGETT,        &factoryPRMINFO,      &factoryPRMNUM,      &factoryMTRSTART,
    &factoryMTRSTOP,      &factoryMTRINFO,     &factoryMTRNUM,       &factorySSCURRENT,   &factorySSRECALL,
    &factorySSUPDATE,     &factorySSINFO,      &factorySSNUM,        &factorySSCURRENT_EX, &factorySSRECALL_EX,
    &factorySSUPDATE_EX,  &factorySSINFO_EX,   &factorySSNUM_EX,     &factoryEVENT,       &factoryDEVSTATUS,
    &factoryDEVINFO,      &factoryDEVMODE,     &factorySCPMODE,      &factoryLISTITEMNUM, &factoryLISTITEM,
    &factoryAPPLYUPDATE,  &factoryIDENTIFY,    &factoryINITIALIZE,   &factoryREBOOT,      &factoryTIMESYNC,
    &factoryFOPENR,       &factoryFOPENW,      &factoryFCLOSE,       &factoryFABORT,      &factoryFREAD,
    &factoryFWRITE,       nullptr};

// --- PendingInfo -----------------------------------------------------------------------------

uint32 ScpServer::PendingInfo::setCapacity(uint32 capacity) {
    // The capacity can be set once, with 0 meaning not yet set. push() allocates by this number,
    // so changing it later would no longer match the buffer in use.
    if (m_capacity != 0) return kErr;
    m_capacity = capacity;
    return 0;
}

// Stores all n bytes or none of them. The buffer is allocated at full capacity by the first push
// that has bytes, so a session that never falls behind uses no memory here.
uint32 ScpServer::PendingInfo::push(const unsigned char* bytes, uint32 n) {
    if (n > getFreeSize()) return kQueued;
    if (n == 0) return 0;
    if (m_pData == nullptr) {
        m_pData = HLIB::HNew<unsigned char>(getScpHeapId(), "ScpServer::PendingInfo::pPendingData", m_capacity);
        if (m_pData == nullptr) return kNoMemory;
        m_count = 0;
    }
    memcpy(m_pData + m_count, bytes, n);
    m_count += n;
    return 0;
}

// Drops n bytes from the front and moves the others down, so data() again starts with the oldest
// byte kept. With 10 bytes held, pop(4) leaves 6 at the start; pop(10) or more frees the buffer.
void ScpServer::PendingInfo::pop(uint32 n) {
    if (n >= m_count) {
        clear();
        return;
    }
    memmove(m_pData, m_pData + n, m_count - n);
    m_count -= n;
}

// Releases the memory as well as the contents, so a pointer taken from data() is invalid
// afterwards. The next push() allocates again.
void ScpServer::PendingInfo::clear() {
    if (m_pData != nullptr) (void)HLIB::HDelete(m_pData);
    m_pData = nullptr;
    m_count = 0;
}

// --- construction ----------------------------------------------------------------------------

ScpServer::ScpServer()
    : m_notify(nullptr),
      m_ownerTaskId(0),
      m_pSocket(nullptr),
      m_pDevice(nullptr),
      m_pParameter(nullptr),
      m_pMeter(nullptr),
      m_pFile(nullptr),
      m_sessionCount(0),
      m_pChildSessionData(nullptr),
      m_pTxPendingInfo(nullptr),
      m_pRxPendingInfo(nullptr),
      m_pReceiveBuff(nullptr),
      m_outputReady(false),
      m_line{} {
    (void)ScpGetTaskId(&m_ownerTaskId);
    // A constructor cannot return an error, so the outcome of these two allocations stays in
    // m_pReceiveBuff and m_outputReady. createScpServer() asks isConstructed() before it hands the
    // object out.
    m_pReceiveBuff = HLIB::HNew<unsigned char>(getScpHeapId(), "ScpServer::m_pReceiveBuff", kReceiveBufferSize);
    m_outputReady = m_output.initialize(getScpHeapId(), kOutputStreamSize) == HLIB_OK;
}

// Only the file controller and the buffers belong to the server. The socket, device, parameter and
// meter came in as references and are left alone; the device and parameter models were given this
// object as their callback, so they must not call it after this point.
ScpServer::~ScpServer() {
    if (m_pFile != nullptr) (void)destroyScpFileController(m_pFile);
    if (m_pReceiveBuff != nullptr) (void)HLIB::HDelete(m_pReceiveBuff);
    if (m_pChildSessionData != nullptr) (void)HLIB::HDelete(m_pChildSessionData);
    if (m_pTxPendingInfo != nullptr) (void)HLIB::HDelete(m_pTxPendingInfo);
    if (m_pRxPendingInfo != nullptr) (void)HLIB::HDelete(m_pRxPendingInfo);
}

IScpServer* createScpServer(HLIB::HeapId heap) {
    if (HLIB::GetHeapManager(heap) == nullptr) return nullptr;
    // The server's constructor takes its buffers from getScpHeapId(), so the heap has to be
    // recorded before the object is created.
    setScpHeapId(heap);
    ScpServer* server = HLIB::HNew<ScpServer>(heap, "ScpServer", 1);
    if (server == nullptr) return nullptr;
    if (!server->isConstructed()) {
        (void)HLIB::HDelete(server);
        return nullptr;
    }
    return server;
}

uint32 destroyScpServer(IScpServer* server) {
    if (server == nullptr) return kErr;
    // The cast is unchecked, so the pointer must be one that createScpServer() returned.
    ScpServer* s = static_cast<ScpServer*>(server);
    return HLIB::HDelete(s) == HLIB_OK ? 0 : kErr;
}

uint32 ScpServer::initialize(ScpNotifyFunction notify, VCOM::IVCom& socket, ScpDeviceController& device,
                             ScpParameter& parameter, ScpMeter& meter) {
    // m_pFile also serves as the mark of an earlier initialize(). It is set before
    // initializeCore() runs, so after a failure in there a second attempt on the same object is
    // refused too.
    if (m_pFile != nullptr) return kErr;
    // Without a file factory a null-type controller takes its place. m_pFile is then still a valid
    // object, which run() relies on when it passes *m_pFile to the commands.
    m_pFile = ScpFileControllerFactoryNULL::create();
    if (m_pFile == nullptr) return kNoMemory;
    return initializeCore(notify, socket, device, parameter, meter);
}

uint32 ScpServer::initialize(ScpNotifyFunction notify, VCOM::IVCom& socket, ScpDeviceController& device,
                             ScpParameter& parameter, ScpMeter& meter, IScpFileFactory& files) {
    if (m_pFile != nullptr) return kErr;
    m_pFile = ScpFileControllerFactoryDefault::create(&files);
    if (m_pFile == nullptr) return kNoMemory;
    return initializeCore(notify, socket, device, parameter, meter);
}

uint32 ScpServer::initializeCore(ScpNotifyFunction notify, VCOM::IVCom& socket, ScpDeviceController& device,
                                 ScpParameter& parameter, ScpMeter& meter) {
    m_notify = notify;
    m_pSocket = &socket;
    m_pDevice = &device;
    m_pParameter = &parameter;
    m_pMeter = &meter;
    const unsigned int sessions = socket.capacityOfConnection();
    (void)device.initialize(this);
    (void)parameter.initialize(this);
    (void)m_pFile->initialize(this, static_cast<unsigned char>(sessions > kMaxSessions ? kMaxSessions : sessions));
    (void)meter.initialize();
    // The models have been initialized by now and may already call back. As m_sessionCount is
    // still 0, such calls find no session and send nothing.
    if (sessions == 0 || sessions > kMaxSessions) return kNoMemory;

    m_pChildSessionData = HLIB::HNew<ScpSessionData>(getScpHeapId(), "ScpServer::m_pChildSessionData", sessions);
    if (m_pChildSessionData == nullptr) return kNoMemory;
    // Each session's data is sized by the number of meter addresses, so meter.initialize() has to
    // run before this loop.
    for (unsigned int i = 0; i < sessions; ++i) {
        if (m_pChildSessionData[i].initialize(meter.getAddressNum()) != 0) {
            (void)HLIB::HDelete(m_pChildSessionData);
            // Reset so that the destructor does not free the array a second time. The later
            // failures simply return and leave what was allocated to the destructor.
            m_pChildSessionData = nullptr;
            return kNoMemory;
        }
    }
    m_pTxPendingInfo = HLIB::HNew<PendingInfo>(getScpHeapId(), "ScpServer::m_pTxPendingInfo", sessions);
    if (m_pTxPendingInfo == nullptr) return kNoMemory;
    m_pRxPendingInfo = HLIB::HNew<PendingInfo>(getScpHeapId(), "ScpServer::m_pRxPendingInfo", sessions);
    if (m_pRxPendingInfo == nullptr) return kNoMemory;
    for (unsigned int i = 0; i < sessions; ++i) {
        (void)m_pTxPendingInfo[i].setCapacity(kTxPendingCapacity);
        (void)m_pRxPendingInfo[i].setCapacity(kRxPendingCapacity);
    }
    // Set last on purpose of order: while it is 0, sessionIndex() and getChildSessionData() refuse
    // every session, so no callback can reach arrays that are only partly built.
    m_sessionCount = sessions;
    return 0;
}

// --- sessions --------------------------------------------------------------------------------

bool ScpServer::sessionIndex(signed char session, unsigned char& index) const {
    // The socket numbers its sessions from 1 while the arrays here start at 0. With four sessions,
    // 1 becomes 0 and 4 becomes 3, while 0, 5 and negative numbers are refused. Testing for less
    // than 1 first keeps a negative number from turning into a large unsigned one.
    if (session < 1 || static_cast<unsigned int>(session) > m_sessionCount) return false;
    index = static_cast<unsigned char>(session - 1);
    return true;
}

VCOM::IVCom* ScpServer::sessionSocket(unsigned char index) const {
    if (m_pSocket == nullptr || index >= m_sessionCount) return nullptr;
    // Reverses the shift made by sessionIndex(): index 0 is the socket's session 1.
    return m_pSocket->getSession(static_cast<signed char>(index + 1));
}

ScpSessionData* ScpServer::getChildSessionData(unsigned char index) {
    if (m_pChildSessionData == nullptr || index >= m_sessionCount) return nullptr;
    return &m_pChildSessionData[index];
}

uint32 ScpServer::addChildSession(unsigned char index) {
    ScpSessionData* data = getChildSessionData(index);
    if (data == nullptr) return kUnknownSession;
    if (data->isEnabled()) return kRunning;
    return data->start();
}

uint32 ScpServer::deleteChildSession(unsigned char index) {
    ScpSessionData* data = getChildSessionData(index);
    if (data == nullptr) return kUnknownSession;
    return data->stop();
}

uint32 ScpServer::decode(unsigned char index, const unsigned char* bytes, uint32 n, uint32& consumed) {
    // Set before the early returns so that execute() can rely on it after an error as well; 0 then
    // means that no byte was taken.
    consumed = 0;
    if (bytes == nullptr) return kNoMemory;
    ScpSessionData* data = getChildSessionData(index);
    if (data == nullptr || !data->isEnabled()) return kUnknownSession;
    ScpAbstractDecoder* decoder = data->decoderPtr();
    if (decoder == nullptr) return 2;
    unsigned int used = 0;
    const uint32 r = decoder->decode(bytes, n, used);
    consumed = used;
    return r;
}

uint32 ScpServer::onConnected(unsigned int, signed char) { return 0; }

uint32 ScpServer::onCommunicationFailed(unsigned int, signed char, VCOM::CommError) { return 0; }

uint32 ScpServer::onAccepted(unsigned int, signed char, signed char child) {
    if (m_pChildSessionData == nullptr) return kErr;
    unsigned char index = 0;
    if (!sessionIndex(child, index)) return kErr;
    const uint32 r = addChildSession(index);
    // An accept for a session that is already enabled counts as success, and its existing data is
    // kept as it is.
    return r == kRunning ? 0 : r;
}

uint32 ScpServer::onDisconnected(unsigned int, signed char session) {
    unsigned char index = 0;
    if (!sessionIndex(session, index)) return 0;
    // Both buffers must be emptied here: the index is used again, and the next client on it would
    // otherwise receive the old replies or have the old commands executed.
    m_pTxPendingInfo[index].clear();
    m_pRxPendingInfo[index].clear();
    (void)deleteChildSession(index);
    // No command of the session is running: the tokenizer the stop retired can go now.
    m_pChildSessionData[index].releaseReplacedDecoder();
    // The file controller works by session index as well, so it is told separately that this
    // session has ended.
    if (m_pFile != nullptr) (void)m_pFile->abortSession(index);
    return 0;
}

uint32 ScpServer::onConnectionFailed(unsigned int, signed char session, VCOM::ConnectionError) {
    unsigned char index = 0;
    if (!sessionIndex(session, index)) return 0;
    (void)deleteChildSession(index);
    m_pChildSessionData[index].releaseReplacedDecoder();
    if (m_pFile != nullptr) (void)m_pFile->abortSession(index);
    return 0;
}

// --- receiving -------------------------------------------------------------------------------

uint32 ScpServer::onReceived(unsigned int, signed char session) {
    unsigned char index = 0;
    if (m_pSocket == nullptr || m_pParameter == nullptr || !sessionIndex(session, index)) return kErr;
    VCOM::IVCom* sock = sessionSocket(index);
    if (sock == nullptr) return kErr;
    ScpSessionData& data = m_pChildSessionData[index];
    (void)data.setKeepAliveTimerReset();
    (void)retryToSend(index);
    PendingInfo& rx = m_pRxPendingInfo[index];
    for (;;) {
        // Nothing is read while earlier output is still waiting, so a client that does not take
        // its replies cannot make them pile up. The unread input stays in the socket until
        // onSent() has drained the output and calls this method again.
        if (m_pTxPendingInfo[index].isPending()) return 0;
        const uint32 held = rx.count();
        // Input left over from the previous round is placed in front of the new bytes to keep the
        // commands in order. held can reach kRxPendingCapacity, so that constant has to stay below
        // kReceiveBufferSize, or the copy would overrun the buffer and the room computed for
        // receive() would wrap.
        if (held > 0) memcpy(m_pReceiveBuff, rx.data(), held);
        unsigned int got = 0;
        const uint32 r = sock->receive(m_pReceiveBuff + held, kReceiveBufferSize - held, got);
        // rx is cleared only after this test, so a failed receive leaves the saved input in place
        // for the next call.
        if (HLIB_FAILED(r)) return kErr;
        rx.clear();
        (void)data.setKeepAliveTimerReset();
        uint32 rest = 0;
        // On kQueued the last rest bytes have not been executed and are saved. With held 10, got
        // 90 and rest 30, they start at offset 70 of the buffer.
        if (execute(m_pReceiveBuff, held + got, index, rest) == kQueued) {
            (void)rx.push(m_pReceiveBuff + (held + got - rest), rest);
            return 0;
        }
        // VCOM_MORE means that the socket has further data ready, so the loop goes round again;
        // any other success ends the call.
        if (r != VCOM::VCOM_MORE) return 0;
    }
}

// Walks through the chunk, executing each command as soon as the decoder completes it. If a reply
// has to wait, it stops and reports in rest how many bytes are untouched: with n 100 and the first
// command ending at 40, rest is 60. An unfinished command at the end of the chunk stays in the
// decoder until the next call.
uint32 ScpServer::execute(const unsigned char* bytes, uint32 n, unsigned char index, uint32& rest) {
    rest = 0;
    uint32 pos = 0;
    while (pos < n) {
        uint32 used = 0;
        const uint32 r = decode(index, bytes + pos, n - pos, used);
        if (r == ScpAbstractDecoder::kComplete) {
            // The position moves past the command before it runs, so a command whose reply is
            // queued is not part of rest and will not be executed twice.
            pos += used;
            if (run(index) == kQueued) {
                rest = n - pos;
                return kQueued;
            }
            continue;
        }
        if (r == ScpAbstractDecoder::kStopped) {
            ScpSessionData* data = getChildSessionData(index);
            ScpAbstractDecoder* decoder = data != nullptr ? data->decoderPtr() : nullptr;
            // A sequence cut by the chunk's end waits in the carry; an invalid one is skipped so
            // that the commands behind it in the same chunk are still served.
            if (decoder == nullptr || decoder->getCarryCount() > 0) return 0;
            // Continues one past the byte at which the decoder stopped: from pos 10 with used 3 it
            // goes on at 14.
            pos += used + 1;
            continue;
        }
        if (used == 0) {
            if (HLIB_FAILED(r)) {
                ++pos;  // a structure error on the first byte: never stall on it
                continue;
            }
            // The decoder took nothing and reported no error. Offering it the same bytes again
            // would loop forever, so the call ends here.
            return 0;
        }
        pos += used;
    }
    return 0;
}

// Executes the one command held in the decoder's tables and sends its reply. kQueued tells
// execute() to stop because output is waiting; other outcomes, a lost reply included, let it go on
// with the next command.
uint32 ScpServer::run(unsigned char index) {
    ScpSessionData& data = m_pChildSessionData[index];
    // keys and tokens refer into this decoder, and a command may change the session's format and
    // so its decoder. The pointer fetched here has to be used to the end, and the replaced decoder
    // is released only after the tables are no longer needed.
    ScpAbstractDecoder* decoder = data.decoderPtr();
    if (decoder == nullptr) return 0;
    ScpUnicodeStringTable& keys = decoder->getKeyTable();
    UnicodeJointString& tokens = decoder->getDataTable();

    // A line without any token is answered with a single line feed and skips the command lookup.
    if (tokens.getPieceCount() == 0) {
        (void)decoder->clearAll();
        data.releaseReplacedDecoder();
        static const unsigned char lf = '\n';
        const uint32 s = sendToClient(index, &lf, 1);
        return s == kQueued ? kQueued : 0;
    }

    const IScpServerCommandFactory* factory = nullptr;
    uint32 result = SCP_E_UNKNOWN_COMMAND;
    char word[64];
    bool found = false;
    // Input with keys names the command through the key "command", whose position is also the
    // position of its value among the tokens: a key found at 2 selects piece 2. The range test
    // covers a key that has no value. Input without keys has the command word as its first piece.
    if (keys.size() != 0) {
        const uint32 pos = keys.findValueIndex("command");
        if (pos != ScpUnicodeStringTable::kNone && pos < tokens.getPieceCount()) {
            tokens.setCurrentPiece(pos);
            found = true;
        }
    } else {
        tokens.setCurrentPiece(0);
        found = true;
    }
    if (found && commandWord(tokens, word, sizeof word)) {
        for (const IScpServerCommandFactory* const* f = pCommandFactoryTable; *f != nullptr; ++f) {
            // The comparison ignores case, so GET and get find the same factory.
            if (strcasecmp(word, (*f)->getCommandName()) == 0) {
                factory = *f;
                break;
            }
        }
    }

    // Remains null when no command matched, so the error reply for an unknown command is built
    // without a command name.
    const char* errorWord = nullptr;
    bool deferred = false;
    if (factory != nullptr) {
        errorWord = factory->getCommandName();
        ScpServerCommand* command = factory->create();
        if (command == nullptr) {
            result = SCP_E_INTERNAL_ERROR;
        } else {
            ScpInfoAccessor info(*m_pDevice, *m_pParameter, *m_pMeter, *m_pFile, data);
            result = command->receive(index, keys, tokens, info);
            // A deferred command gets no reply here. Its answer is sent by sendFileResponse() when
            // the file controller reports completion, which may even happen inside receive().
            deferred = command->isDeferredReply();
            // The success codes 1 and 2 are passed on to makeReply(); any other success code is
            // passed as 0.
            if (!HLIB_FAILED(result) && !deferred) {
                // Read after the run: a format switch answers in the new format.
                const uint32 extra = (result == 1 || result == 2) ? result : 0;
                const uint32 made = command->makeReply(static_cast<ScpFormat>(data.getScpFormat()),
                                                       static_cast<ScpEncoding>(data.getEncoding()), m_output, extra);
                // A reply that cannot be built turns into the result, so the client is sent an
                // error line instead of silence.
                if (made != 0) result = made;
            }
            ScpServerCommand* doomed = command;
            (void)factory->destroy(doomed);
        }
    }
    // A failure is answered at once even if the command is marked as deferred, because this test
    // comes before the one for deferred.
    if (HLIB_FAILED(result)) {
        if (ScpServerError::makeError(static_cast<ScpFormat>(data.getScpFormat()),
                                      static_cast<ScpEncoding>(data.getEncoding()), m_output, result,
                                      errorWord) != 0) {
            // If even the error line cannot be built, the stream is emptied so that no fragment
            // goes out. sendStream() then finds nothing to send and returns 0.
            m_output.clear();
        }
    } else if (deferred) {
        (void)decoder->clearAll();
        data.releaseReplacedDecoder();
        // A completion inside the call may have left its reply pending.
        return m_pTxPendingInfo[index].isPending() ? kQueued : 0;
    }
    const uint32 sent = sendStream(index);
    (void)decoder->clearAll();
    data.releaseReplacedDecoder();
    if (sent == kQueued) return kQueued;
    return HLIB_FAILED(sent) ? kLost : 0;
}

// Moves the finished message from the stream into m_line, because sending needs one continuous
// array, and leaves the stream empty for the next message. The size is tested before pop(), so no
// byte is taken out without a place to put it.
uint32 ScpServer::streamToLine() {
    uint32 n = 0;
    unsigned char b = 0;
    while (n < kOutputStreamSize && m_output.pop(b)) m_line[n++] = b;
    return n;
}

uint32 ScpServer::sendStream(unsigned char index) {
    const uint32 n = streamToLine();
    // An empty stream is a success; sendToClientCore() would report a zero length as kLost.
    if (n == 0) return 0;
    return sendToClient(index, m_line, n);
}

uint32 ScpServer::sendError(unsigned char index, ScpFormat format, ScpEncoding encoding, uint32 error,
                            const char* word) {
    // Takes format and encoding from the caller, not from the session's settings.
    if (ScpServerError::makeError(format, encoding, m_output, error, word) != 0) {
        m_output.clear();
        return kErr;
    }
    return sendStream(index);
}

// --- sending ---------------------------------------------------------------------------------

uint32 ScpServer::retryToSend(unsigned char index) {
    if (index >= m_sessionCount) return kNoSession;
    PendingInfo& tx = m_pTxPendingInfo[index];
    if (!tx.isPending()) return 0;
    VCOM::IVCom* sock = sessionSocket(index);
    if (sock == nullptr) {
        // Without a socket the waiting bytes can no longer be delivered, so they are dropped.
        tx.clear();
        return kNoSession;
    }
    uint32 done = 0;
    // Sends as much as the socket has room for, in order. With 1000 bytes waiting and room for 400
    // followed by none, done ends at 400 and pop() keeps the other 600.
    while (done < tx.count()) {
        const unsigned int room = sock->getRemainSendBuff();
        if (room == 0) break;
        const uint32 chunk = tx.count() - done < room ? tx.count() - done : room;
        unsigned int sent = 0;
        const uint32 r = sock->send(tx.data() + done, chunk, sent);
        // Capped at the chunk size, so that a larger count from the socket cannot move done past
        // the stored bytes.
        done += sent > chunk ? chunk : sent;
        // A send that fails or makes no progress ends the loop. What was not sent stays queued,
        // and the caller gets kQueued, not the socket's error.
        if (HLIB_FAILED(r) || sent == 0) break;
    }
    tx.pop(done);
    return tx.isPending() ? kQueued : 0;
}

// Sends directly and leaves the pending buffer alone; sent tells the caller how far it got, also
// on failure, so that it can store the rest. kQueued stands for a full socket, kLost for a failed
// one.
uint32 ScpServer::sendToClientCore(unsigned char index, const unsigned char* bytes, uint32 n, uint32& sent) {
    sent = 0;
    VCOM::IVCom* sock = sessionSocket(index);
    if (sock == nullptr) return kNoSession;
    if (n == 0 || bytes == nullptr) return kLost;
    uint32 result = 0;
    while (sent < n) {
        const unsigned int room = sock->getRemainSendBuff();
        if (room == 0) {
            result = kQueued;
            break;
        }
        const uint32 chunk = n - sent < room ? n - sent : room;
        unsigned int got = 0;
        const uint32 r = sock->send(bytes + sent, chunk, got);
        sent += got > chunk ? chunk : got;
        // Tested ahead of HLIB_FAILED() because a partial send is no loss: the rest can follow
        // once the socket has room again.
        if (r == VCOM::VCOM_E_PARTIAL) {
            result = kQueued;
            break;
        }
        if (HLIB_FAILED(r)) {
            result = kLost;
            break;
        }
    }
    // If the last byte went out, the call succeeds whatever code came with it.
    return sent == n ? 0 : result;
}

// Keeps a session's bytes in order: older pending output goes first, then the new message, and an
// unsent tail is stored. A result of 0 means either that everything was sent or that the message
// was stored whole behind older output, so it is no proof of delivery; kQueued means that the tail
// of this message was stored.
uint32 ScpServer::sendToClient(unsigned char index, const unsigned char* bytes, uint32 n) {
    if (index >= m_sessionCount) return kNoSession;
    PendingInfo& tx = m_pTxPendingInfo[index];
    (void)retryToSend(index);
    if (tx.isPending()) {
        // The queued bytes may end a line already half sent: keep them and drop only the new
        // message when it does not fit behind them.
        return tx.push(bytes, n) == 0 ? 0 : kLost;
    }
    uint32 sent = 0;
    const uint32 r = sendToClientCore(index, bytes, n, sent);
    if (sent == n) return 0;
    if (r == kNoSession) return r;
    // Only the unsent part is stored: with n 500 and sent 200, the 300 bytes from offset 200.
    if (tx.push(bytes + sent, n - sent) != 0) {
        tx.clear();
        // If no byte went out, the client has seen nothing of the message, so the connection can
        // stay open and only this message is lost.
        if (sent > 0) {
            // The client got the start of a line whose end cannot follow.
            VCOM::IVCom* sock = sessionSocket(index);
            if (sock != nullptr) (void)sock->disconnect();
        }
        return kLost;
    }
    return r == kQueued ? kQueued : r;
}

// Refuses with kQueued, storing nothing, unless the output is empty and the buffer could hold the
// complete message. The caller can then offer the same message again later, whereas sendToClient()
// would drop one that does not fit.
uint32 ScpServer::sendToClientForExternalRetry(unsigned char index, const unsigned char* bytes, uint32 n) {
    if (index >= m_sessionCount) return kNoSession;
    const PendingInfo& tx = m_pTxPendingInfo[index];
    if (tx.isPending() || tx.getFreeSize() < n) return kQueued;
    return sendToClient(index, bytes, n);
}

uint32 ScpServer::onSent(unsigned int userId, signed char session) {
    unsigned char index = 0;
    if (!sessionIndex(session, index)) return 0;
    const uint32 r = retryToSend(index);
    if (r != 0) return r;
    // onReceived() stops reading while output is pending, so once it is drained the reading has to
    // be resumed from here; saved input might otherwise wait until the client sends something
    // more.
    return onReceived(userId, session);
}

// --- timer -----------------------------------------------------------------------------------

uint32 ScpServer::onTimer() {
    for (unsigned int i = 0; i < m_sessionCount; ++i) {
        ScpSessionData& data = m_pChildSessionData[i];
        // This only closes the connection of a session that has been quiet for too long. Its data
        // is cleaned up by onDisconnected().
        if (data.isEnabled() && data.isKeepAliveTimeout()) {
            VCOM::IVCom* sock = sessionSocket(static_cast<unsigned char>(i));
            if (sock != nullptr) (void)sock->disconnect();
        }
        (void)checkMeter(static_cast<unsigned char>(i));
    }
    return 0;
}

uint32 ScpServer::checkMeter(unsigned char index) {
    ScpSessionData* data = getChildSessionData(index);
    if (data == nullptr || m_pMeter == nullptr) return 0x80000009u;
    uint32 result = 0;
    // The iterator keeps its position in the session data, so it has to be rewound before each
    // pass. popMeterStatus() then yields one meter per call until it returns something other than
    // 0.
    data->resetMeterStatusIterator();
    unsigned int meter = 0, interval = 0;
    bool due = false;
    while (data->popMeterStatus(meter, interval, due) == 0) {
        if (!due) continue;
        if (HLIB_FAILED(m_notifyMtr.set(*m_pMeter, meter)) ||
            m_notifyMtr.makeNotification(static_cast<ScpFormat>(data->getScpFormat()),
                                         static_cast<ScpEncoding>(data->getEncoding()), m_output) != 0) {
            // Whatever was written for this meter is discarded so that it cannot end up in front
            // of the next message. The loop goes on, so one failing meter does not hold back the
            // others, but the error is still returned at the end.
            m_output.clear();
            result = 0x80000009u;
            continue;
        }
        const uint32 n = streamToLine();
        if (HLIB_FAILED(sendToClient(index, m_line, n))) result = 0x80000009u;
    }
    return result;
}

// --- model callbacks -------------------------------------------------------------------------

uint32 ScpServer::onParameterChanged(unsigned char session, unsigned int index, unsigned int x, unsigned int y) {
    // Only informs the application, using the task id recorded when the server was constructed.
    // Clients are not told here; that is done by onFoundDirty().
    if (m_notify != nullptr) (void)m_notify(m_ownerTaskId, session, index, x, y);
    return 0;
}

// Translates the send codes into the numbering that the model callbacks return. The constants on
// the right serve only for their numbers: kQueued becomes 0x80000005 and kLost becomes 0x80000006,
// so the callers of those callbacks must not read the result with the meanings used elsewhere
// here.
uint32 ScpServer::mapSendResult(uint32 r) {
    switch (r) {
        case 0: return 0;
        case kNoSession: return 0x80000004u;
        case kRunning: return kErr;
        case kQueued: return kNoSession;
        case kLost: return kRunning;
        default: return HLIB_FAILED(r) ? kErr : 0;
    }
}

// Sends one parameter value to receiver in that session's format; client is the session on whose
// behalf the change is reported.
uint32 ScpServer::notifyParameter(unsigned char receiver, unsigned char client, unsigned int index, unsigned int x,
                                  unsigned int y) {
    ScpSessionData& data = m_pChildSessionData[receiver];
    bool normalized = false;
    if (data.getValueType() == SCP_VALUE_TYPE_NORMALIZED) {
        ScpAddressAttrib attrib;
        // The normalized form is used only if the attributes can be read and the type is integer
        // or frequency. Any other parameter goes out with its plain value, even to a session that
        // asked for normalized ones.
        normalized = !HLIB_FAILED(m_pParameter->getAttrib(attrib, index)) &&
                     (attrib.type == ScpAddressAttrib::TYPE_INTEGER || attrib.type == ScpAddressAttrib::TYPE_FREQ);
    }
    ScpServerNotification* line = nullptr;
    uint32 filled = 0;
    if (normalized) {
        filled = m_notifySetn.set(client, *m_pParameter, data, index, x, y);
        line = &m_notifySetn;
    } else {
        filled = m_notifySet.set(client, *m_pParameter, data, index, x, y);
        line = &m_notifySet;
    }
    // A 2 from set() means that there is no line to send for this receiver, and it counts as
    // success.
    if (filled == 2) return 0;
    if (HLIB_FAILED(filled)) return kErr;
    if (line->makeNotification(static_cast<ScpFormat>(data.getScpFormat()),
                               static_cast<ScpEncoding>(data.getEncoding()), m_output) != 0) {
        m_output.clear();
        return kErr;
    }
    const uint32 n = streamToLine();
    // Sent in the form that never drops a line that does not fit: a busy receiver gives a distinct
    // code, so the model can report the same parameter again.
    return mapSendResult(sendToClientForExternalRetry(receiver, m_line, n));
}

uint32 ScpServer::onFoundDirty(unsigned char session, unsigned int index, unsigned int x, unsigned int y) {
    if (m_pParameter == nullptr) return kErr;
    uint32 result = 0;
    for (unsigned int i = 0; i < m_sessionCount; ++i) {
        // The session that made the change already knows the value and is left out. A session
        // number outside the server's range matches none, so then all enabled sessions are
        // notified.
        if (i == session || !m_pChildSessionData[i].isEnabled()) continue;
        result = notifyParameter(static_cast<unsigned char>(i), session, index, x, y);
    }
    return result;
}

uint32 ScpServer::onFoundDirtyWithTarget(unsigned char session, unsigned int index, unsigned int x, unsigned int y) {
    if (m_pParameter == nullptr || session >= m_sessionCount || !m_pChildSessionData[session].isEnabled()) {
        return 0x80000004u;
    }
    // The target is passed as receiver and as client, so here the session is told about its own
    // parameter.
    return notifyParameter(session, session, index, x, y);
}

// Sends one notification to the enabled sessions except skip. The text is built anew for each,
// since format and encoding belong to the session. A failure is remembered and the loop continues;
// mapResults selects between the translated send codes and the single code 0x80000009.
uint32 ScpServer::broadcast(const ScpServerNotification& line, unsigned int skip, bool mapResults) {
    uint32 result = 0;
    for (unsigned int i = 0; i < m_sessionCount; ++i) {
        ScpSessionData& data = m_pChildSessionData[i];
        if (i == skip || !data.isEnabled()) continue;
        if (line.makeNotification(static_cast<ScpFormat>(data.getScpFormat()),
                                  static_cast<ScpEncoding>(data.getEncoding()), m_output) != 0) {
            m_output.clear();
            result = mapResults ? kErr : 0x80000009u;
            continue;
        }
        const uint32 n = streamToLine();
        const uint32 r = sendToClient(static_cast<unsigned char>(i), m_line, n);
        if (HLIB_FAILED(r)) result = mapResults ? mapSendResult(r) : 0x80000009u;
    }
    return result;
}

uint32 ScpServer::onSnapshotChanged(unsigned char session, const UnicodeString& category, unsigned int index,
                                    SSChangeReason reason) {
    switch (reason) {
        case SS_RECALLED: {
            ScpServerNotificationSSRECALL_EX line;
            (void)line.set(category, index);
            return broadcast(line, session, true);
        }
        case SS_CURRENT_CHANGED: {
            ScpServerNotificationSSCURRENT_EX line;
            (void)line.set(category, index);
            return broadcast(line, session, true);
        }
        // Both update reasons lead to the same notification, so clients cannot tell them apart.
        case SS_UPDATED:
        case SS_UPDATED2: {
            ScpServerNotificationSSUPDATE_EX line;
            (void)line.set(category, index);
            return broadcast(line, session, true);
        }
        case SS_NUMBER_CHANGED: {
            ScpServerNotificationSSNUM_EX line;
            (void)line.set(category, index);
            return broadcast(line, session, true);
        }
        // Other reasons send nothing to the clients and count as success.
        default:
            return 0;
    }
}

uint32 ScpServer::onDeviceStatusChanged(const wchar_t* tag, const wchar_t* data) {
    ScpServerNotificationDEVSTATUS line;
    (void)line.set(tag, data);
    // No session has the index 0xFFFFFFFF, so nobody is skipped: a device status has no
    // originating session.
    return broadcast(line, 0xFFFFFFFFu, false);
}

uint32 ScpServer::onEventExecuted(unsigned char session, const UnicodeString& eventid,
                                  const std::vector<UnicodeString>& data) {
    ScpServerNotificationEVENT line;
    (void)line.set(eventid, data);
    return broadcast(line, session, false);
}

// Delivers the answer that run() left open for a deferred command. The command object supplies the
// reply text on success and the command word for the error line on failure.
uint32 ScpServer::sendFileResponse(unsigned char session, const ScpServerCommand& command, ScpErrorId error) {
    // The client may have disconnected while the file operation was running, so the session is
    // checked again before it is used.
    if (session >= m_sessionCount || !m_pChildSessionData[session].isEnabled()) return kNoSession;
    ScpSessionData& data = m_pChildSessionData[session];
    const ScpFormat format = static_cast<ScpFormat>(data.getScpFormat());
    const ScpEncoding encoding = static_cast<ScpEncoding>(data.getEncoding());
    uint32 result = 0;
    uint32 made = 0;
    if (HLIB_FAILED(error)) {
        made = ScpServerError::makeError(format, encoding, m_output, error, command.getWord());
        if (made != 0) {
            m_output.clear();
            return kErr;
        }
    } else {
        // As in run(), the success codes 1 and 2 are passed on to the reply and others become 0.
        made = command.makeReply(format, encoding, m_output, (error == 1 || error == 2) ? error : 0);
        if (made != 0) {
            // The client is waiting for this answer: tell it why there is none.
            result = kErr;
            if (ScpServerError::makeError(format, encoding, m_output, made, command.getWord()) != 0) {
                m_output.clear();
                return kErr;
            }
        }
    }
    const uint32 sent = mapSendResult(sendStream(session));
    // A reply that could not be built is reported as kErr even if the error line sent in its place
    // got through.
    return result != 0 ? result : sent;
}

uint32 ScpServer::onOpenRCompleted(ScpErrorId error, unsigned char session, const UnicodeString& path,
                                   unsigned int filesize, unsigned short checksum) {
    // This object never receives a command; it only carries the values for the reply. It is built
    // on failure as well, where only its command word is used.
    const ScpServerCommandFOPENR reply(path, static_cast<int>(filesize), checksum, kScpFileBlockSize);
    return sendFileResponse(session, reply, error);
}

uint32 ScpServer::onOpenWCompleted(ScpErrorId error, unsigned char session, const UnicodeString& path) {
    const ScpServerCommandFOPENW reply(path, kScpFileBlockSize);
    return sendFileResponse(session, reply, error);
}

uint32 ScpServer::onCloseCompleted(ScpErrorId error, unsigned char session, const UnicodeString& path) {
    const ScpServerCommandFCLOSE reply(path);
    return sendFileResponse(session, reply, error);
}

uint32 ScpServer::onAbortCompleted(ScpErrorId error, unsigned char session, const UnicodeString& path) {
    const ScpServerCommandFABORT reply(path);
    return sendFileResponse(session, reply, error);
}

uint32 ScpServer::onReadCompleted(ScpErrorId error, unsigned char session, const UnicodeString& path,
                                  unsigned int startpos, unsigned int, unsigned int readbytes, unsigned char* data) {
    // The checksum covers the raw bytes, not their Base64 form, and is cut to 16 bits. It is
    // calculated before error is looked at, so readbytes has to match what data really holds in a
    // failed read too.
    const unsigned short checksum = static_cast<unsigned short>(scp_calcChecksum(data, readbytes));
    const ScpServerCommandFREAD reply(path, startpos, readbytes, Base64Encoder::calc_encoded_bytes(readbytes), checksum,
                                      data);
    return sendFileResponse(session, reply, error);
}

uint32 ScpServer::onWriteCompleted(ScpErrorId error, unsigned char session, const UnicodeString& path,
                                   unsigned int startpos, unsigned int writebytes) {
    const ScpServerCommandFWRITE reply(path, startpos, writebytes);
    return sendFileResponse(session, reply, error);
}

}  // namespace SCP
