/*
 * Plays the unit's end of the control link: fills databases from descriptor files, listens on TCP,
 * answers events and sends meter datagrams. start() sets everything up on the host thread, which
 * afterwards serves the connection and calls pump() periodically. Incoming events reach execute(),
 * which queues answers in m_outbox for pump() to send. control() runs its commands on that same
 * thread, so the scripted answers, flags and meter fields need no lock. m_outbox and m_events are
 * also reached from other threads and have their own mutexes. stop() ends the callbacks before it
 * disconnects.
 */
#include "velum_FakeUnit.h"

#include "common_BasaltEventExecutor.h"
#include "common_BasaltEventMaker.h"
#include "common_BasaltEventText.h"
#include "common_BasaltPDBConfig.h"
#include "fsw.h"
#include "fsw_atomic.h"
#include "hlib_md5.h"
#include "hmdp_MeterBuffer.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_ParameterDBCollection.h"
#include "tms_AbstractThread.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace velum_fakeunit {

namespace {

// The dirty flags, the unit's registrations and the PIN handlers all use this one id.
constexpr unsigned kUserId = 16;

struct DirRow {
    const char* port;
    const char* folder;
    unsigned maxFiles;
};
// A row's position is the directory number, both for m_unit and for the "file" command. Rows 6 to
// 15 share one folder, so a file added through row 6 belongs to all ten.
const DirRow kDirRows[FakeUnit::kDirectories] = {
    {"CFG", "Config", 10},       {"EDT", "Editor", 100},        {"P_S", "ParameterSet", 1000},
    {"S_S", "Snapshot", 10000},  {"L_D", "LUX", 50},            {"F_S", "FileStorage", 100},
    {"SS0", "SnapshotNTV", 10000}, {"SS1", "SnapshotNTV", 10000}, {"SS2", "SnapshotNTV", 10000},
    {"SS3", "SnapshotNTV", 10000}, {"SS4", "SnapshotNTV", 10000}, {"SS5", "SnapshotNTV", 10000},
    {"SS6", "SnapshotNTV", 10000}, {"SS7", "SnapshotNTV", 10000}, {"SS8", "SnapshotNTV", 10000},
    {"SS9", "SnapshotNTV", 10000},
};

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "4aF0" gives the bytes 0x4A and 0xF0. Empty text succeeds with no bytes, so a caller that needs
// data has to test for it. An odd length is refused before out is touched, but a bad digit leaves
// the pairs read so far.
bool parseHex(const std::string& hex, std::vector<unsigned char>& out) {
    if (hex.size() % 2 != 0) return false;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    out.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<unsigned char>(hi << 4 | lo));
    }
    return true;
}

std::string md5Hex(const void* data, size_t size) {
    T_MD5_CTX ctx;
    hlib_MD5Init(&ctx);
    hlib_MD5Update(&ctx, static_cast<const uint8*>(data), static_cast<uint32>(size));
    uint8 digest[16];
    hlib_MD5Final(digest, &ctx);
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (uint8 b : digest) {
        // High half first, so the byte 0x3F becomes "3F" and the digest has 32 characters.
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0x0F];
    }
    return hex;
}

// A file name of a root, never a path: the control line must not reach outside the roots.
bool isPlainName(const std::string& name) {
    // Names containing ".tmp~" are refused because dump() skips such files, and an added one would
    // not show up there.
    return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
           name.find(".tmp~") == std::string::npos;
}

// Takes the number read from SYNCDIR; 0, which also stands for a missing key, gives "NULL".
std::string directionName(uint32 d) {
    return d == 1 ? "ClientToServer" : d == 2 ? "ServerToClient" : "NULL";
}

}  // namespace

// Stands where the unit-side request handlers post their results ("Sync") and turns each into
// the answer event the unit sends.
class FakeUnit::AnswerThread : public TMS::AbstractThread {
public:
    explicit AnswerThread(FakeUnit& owner) : TMS::AbstractThread(16), m_owner(owner) {}
    // Released here because onReceiveMessage() of this class and m_owner no longer exist once the
    // base destructor runs.
    ~AnswerThread() override { (void)release(); }

    uint32 onReceiveMessage(const TMS::AbstractMessage& m) override {
        const HVariant command = m.data("CommandName");
        // Messages without a string command are ignored.
        if (command.getType() != HVariant::STR) return 0;
        const std::string c = command.toString();
        std::string name, text;
        // Starts as a failure, so a command that matches none of the names below queues nothing.
        uint32 made = 1;
        if (c == "Re:SetAdminPIN")
            made = BASALT::BasaltEventMaker::reSetAdminPIN(name, text, m.data("Result"));
        else if (c == "Re:GetAdminPIN")
            made = BASALT::BasaltEventMaker::reGetAdminPIN(name, text, m.data("Result"), m.data("Security"));
        else if (c == "Re:CheckAdminPIN")
            made = BASALT::BasaltEventMaker::onCheckAdminPIN(name, text, m.data("Result"));
        // This runs on the answer thread, so the result goes through the locked outbox and the
        // host thread does the sending.
        if (made == 0) m_owner.queue(name, text);
        return 0;
    }

private:
    FakeUnit& m_owner;
};

FakeUnit::FakeUnit(Options options) : m_options(std::move(options)) {
    // Layout of m_meterBlock: byte 0 is the table, byte 1 the array, bytes 2 and 3 the offset with
    // the high byte first, and the data starts at byte 6. The data length is kept apart in
    // m_meterBytes. Until a "meter" command replaces them, the data bytes are 1 to 8.
    m_meterBytes = 8;
    for (unsigned i = 0; i < 8; ++i) m_meterBlock[6 + i] = static_cast<unsigned char>(i + 1);
    m_meterBlock[0] = 2;  // table 2: the hold values
    m_meterBlock[1] = 2;  // array
}

FakeUnit::~FakeUnit() { stop(); }

// Stops at the first database that cannot be made or filled, with the reason in error.
uint32 FakeUnit::makeDatabases(std::string& error) {
    for (unsigned n = 0; n < kDatabases; ++n) {
        const BASALT::PDBConfigItem* row = BASALT::getPDBConfig(n);
        m_dbs[n] = std::make_unique<Database>();
        Database& d = *m_dbs[n];
        if (d.db.initialize(row->index, row->name, &d.lock) != 0) {
            error = std::string("cannot make database ") + row->name;
            return 1;
        }
        // Database 10 is not read from a descriptor file. It stays empty unless a component type
        // was given, and a component may then be added to it from outside, as the command-line
        // program does.
        if (row->index == 10) {
            if (m_options.componentType != nullptr)
                (void)d.db.addComponent(PDB::UniqId(m_options.componentId), *m_options.componentType);
        } else {
            // The database "Status" is read from "Status_1.json" in the descriptor folder.
            const std::string json = readFile(m_options.descriptors + "/" + row->name + "_1.json");
            const PDB::ComponentInfo info = PDB::parseComponentInfoJSON(json.c_str());
            if (!info.isValid()) {
                error = std::string("cannot read the descriptor of ") + row->name;
                return 1;
            }
            (void)PDB::getComponentInfoRepository().addComponentInfo(info);
            // These databases hold their one component under id 0, the id setParameter() uses to
            // address them.
            if (d.db.addComponent(PDB::UniqId(0), info) != 0) {
                error = std::string("cannot fill database ") + row->name;
                return 1;
            }
        }
        (void)m_host.databases().addPDB(d.db);
        (void)d.db.addDirtyFlag(kUserId, nullptr, PDB::SubscribeAttr(0));
    }
    (void)setParameter(0, "Specification/ProductName", 0, 0, m_options.product);
    (void)setParameter(0, "Specification/ProtocolVersion", 0, 0, std::to_string(m_options.protocol));
    (void)setParameter(0, "Specification/SessionKey", 0, 0, m_options.sessionKey);
    // Counts on across the types: {A, 2} and {B, 1} put A at x 0 and 1 and B at x 2.
    unsigned x = 0;
    for (const auto& [type, count] : m_options.sessions)
        for (unsigned i = 0; i < count; ++i) {
            (void)setParameter(1, "CommSession/ClientType", x, 0, type);
            (void)setParameter(1, "CommSession/SyncDirection", x, 0, "2");
            ++x;
        }
    return 0;
}

// Reads the element before writing it. A failed read refuses an address or position the database
// does not have, and the type found decides whether the text is stored as a string or parsed as an
// unsigned number. Returns non-zero when nothing was set.
uint32 FakeUnit::setParameter(unsigned n, const std::string& address, unsigned x, unsigned y,
                              const std::string& value) {
    if (n >= kDatabases || !m_dbs[n]) return 1;
    PDB::ParameterDB& db = m_dbs[n]->db;
    // In database 10 the addresses belong to the configured component, elsewhere to component 0.
    const PDB::AddressId id = db.getAddressId(PDB::UniqId(n == 10 ? m_options.componentId : 0), address.c_str());
    HVariant current;
    if (db.getVariant(current, id, x, y, nullptr, 0) != 0) return 1;
    HVariant v;
    if (current.getType() == HVariant::STR) {
        v = value;
    } else {
        char* end = nullptr;
        const unsigned long u = std::strtoul(value.c_str(), &end, 10);
        // The whole text must be a number: "12x" and empty text are refused.
        if (value.empty() || end == nullptr || *end != '\0') return 1;
        v = static_cast<unsigned>(u);
    }
    return db.setVariant(id, x, y, v, 255);
}

uint32 FakeUnit::start(std::string& error) {
    // A second call while running changes nothing and reports success.
    if (m_started) return 0;
    if (m_options.descriptors.empty()) {
        error = "no descriptor folder";
        return 1;
    }
    if (makeDatabases(error) != 0) return 1;
    if (m_options.unitSide && startUnitSide(error) != 0) return 1;
    if (m_host.initialize("FakeUnit", 0, 0, 0x4000, 0x10000, 50, 10, TMS::AbstractMessage::getNullDataMap()) != 0 ||
        m_host.waitStatus(TMS::STOP) != 0) {
        error = "cannot start the unit's thread";
        return 1;
    }
    // Stays a failure until listen() succeeds, so each early return in the setup below reports
    // one.
    uint32 result = 1;
    // Idle callbacks for the time of the setup: the service is not served and pump() does not run
    // before everything is in place.
    m_host.host([] { return 0u; }, [](unsigned) { return 0u; });
    // The order matters: the service comes first, then the unit with its ports, databases and
    // directories. The unit is handed to the service next, and listening starts last, so a client
    // cannot connect to a half-configured unit.
    m_host.runOnThread([&] {
        if (m_service.initialize(1, m_host) != 0) {
            error = "cannot initialize the service";
            return;
        }
        m_unit.setPdbDirectory(m_host.databases());
        (void)m_unit.selectDatabse(ComControl::AbstractUnit::DATABASE_PDB);
        if (m_unit.initialize(0, 1, 12, 0, kDirectories, m_host, 0xA00000) != 0) {
            error = "cannot initialize the unit";
            return;
        }
        (void)m_unit.setEventPortName(0, "EVT");
        (void)m_unit.registEventExecutor(0, "Event", *this, kUserId);
        for (unsigned n = 0; n < kDatabases; ++n) {
            const BASALT::PDBConfigItem* row = BASALT::getPDBConfig(n);
            (void)m_unit.setPdbPortName(row->index, row->portTag);
            (void)m_unit.registPdb(row->index, kUserId, kUserId);
        }
        for (unsigned n = 0; n < kDirectories; ++n) {
            const std::string folder = m_options.work + "/" + kDirRows[n].folder;
            (void)fsw_makeDir(folder.c_str());
            // The accessors and the pointer array given to registDirectory() are kept in m_dirs,
            // so they outlive this function.
            for (unsigned k = 0; k < 2; ++k) {
                (void)m_dirs[n].accessors[k].initialize(1, folder.c_str(), 256, '/', nullptr);
                m_dirs[n].pointers[k] = &m_dirs[n].accessors[k];
            }
            (void)m_unit.setDirectoryPortName(n, kDirRows[n].port);
            const ComControl::T_DIRECTORY_INITIALIZE_OPTION extra{true, nullptr, nullptr};
            (void)m_unit.registDirectory(n, kDirRows[n].folder, folder.c_str(), kDirRows[n].maxFiles,
                                         m_dirs[n].pointers, 16, &extra);
        }
        ComControl::ClientUnit* table[1] = {&m_unit};
        (void)m_service.initialize(table);
        std::vector<std::string> candidates;
        if (!m_options.address.empty())
            candidates.push_back(m_options.address);
        else
            for (unsigned i = 2; i <= 254; ++i) candidates.push_back("127.0.0." + std::to_string(i));
        for (const std::string& a : candidates) {
            const uint32 r = m_service.listen(a.c_str(), kPort);
            // Both 0 and 1 count as listening; a higher result moves on to the next address.
            if (r <= 1) {
                m_address = a;
                result = 0;
                return;
            }
        }
        error = "cannot listen on TCP " + std::to_string(kPort);
    });
    if (result != 0) return result;
    // The working callbacks replace the idle ones only after a successful setup. When silenced,
    // the thread keeps running but the connection is no longer served.
    m_host.host([this] { return m_silent ? 0u : m_service.runCallback(); },
                [this](unsigned ms) {
                    pump(ms);
                    return 0u;
                });
    // If no socket can be made, the unit still starts and sendMeters() returns without sending.
    m_udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    m_started = true;
    return 0;
}

void FakeUnit::stop() {
    if (!m_started) return;
    // Cleared first, so that the destructor's call after an explicit stop() returns at once.
    m_started = false;
    // No callback may run during the disconnect. The answer thread and the shared databases go
    // only after the host thread is released, because execute() on that thread can still start a
    // PIN handler that relies on them.
    m_host.unhost();
    m_host.runOnThread([&] {
        (void)m_unit.disconnect();
        (void)m_service.disconnect();
    });
    (void)m_host.release();
    stopUnitSide();
    if (m_udp >= 0) ::close(m_udp);
    m_udp = -1;
}

// Returns a copy, because execute() goes on appending from the host thread.
std::vector<std::string> FakeUnit::events() const {
    std::lock_guard<std::mutex> lock(m_eventsMutex);
    return m_events;
}

void FakeUnit::clearEvents() {
    std::lock_guard<std::mutex> lock(m_eventsMutex);
    m_events.clear();
}

// Makes the unit's databases the process's own and starts the thread that receives the PIN
// handlers' results. Whatever fails, stopUnitSide() takes back what was done so far.
uint32 FakeUnit::startUnitSide(std::string& error) {
    for (unsigned n = 0; n < kDatabases; ++n) {
        if (PDB::gPDBCollection.addPDB(m_dbs[n]->db) != 0) {
            error = "the process already holds databases";
            stopUnitSide();
            return 1;
        }
        // Set after each successful addition, not after the loop: if the third database is
        // refused, the first two still have to be removed.
        m_inProcessCollection = true;
    }
    m_answerThread = std::make_unique<AnswerThread>(*this);
    const TMS::DataMap& none = TMS::AbstractMessage::getNullDataMap();
    if (m_answerThread->initialize("Sync", 0, 0, 0x4000, 0x10000, 50, 10, none) != 0 ||
        m_answerThread->waitStatus(TMS::STOP) != 0 || m_answerThread->start(none) != 0) {
        error = "cannot start the answer thread";
        stopUnitSide();
        return 1;
    }
    return 0;
}

// Serves both the normal stop and the rollback of a partial start. The answer thread goes first,
// then the databases.
void FakeUnit::stopUnitSide() {
    m_answerThread.reset();
    if (!m_inProcessCollection) return;
    // The collection's entry is compared by address with the unit's own database. When addPDB()
    // was refused because the process already held that instance, the other database therefore
    // stays where it is.
    for (unsigned n = 0; n < kDatabases; ++n)
        if (m_dbs[n] && &PDB::gPDBCollection[m_dbs[n]->db.instanceId()] == static_cast<PDB::IParameterDB*>(&m_dbs[n]->db))
            (void)PDB::gPDBCollection.removePDB(m_dbs[n]->db.instanceId());
    m_inProcessCollection = false;
}

// Null means that the event has no real handler. execute() asks for a scripted answer first, so a
// script takes the place of the handler.
uint32 (*FakeUnit::pinHandler(const std::string& event))(uint32, const char*) {
    if (event == "SetAdminPIN") return &BASALT::BasaltEventExecutor::setAdminPIN;
    if (event == "GetAdminPIN") return &BASALT::BasaltEventExecutor::getAdminPIN;
    if (event == "CheckAdminPIN") return &BASALT::BasaltEventExecutor::checkAdminPIN;
    return nullptr;
}

// Only stores the event; pump() sends it. The lock is needed because execute() calls this on the
// host thread and AnswerThread on its own.
void FakeUnit::queue(const std::string& name, const std::string& text) {
    std::lock_guard<std::mutex> lock(m_outboxMutex);
    m_outbox.emplace_back(name, text);
}

// Each scripted answer is good for one use. After "answer ApplyConfig X" the next ApplyConfig gets
// X, and the one after that gets the built-in answer again.
bool FakeUnit::scripted(const std::string& event, std::string& text) {
    auto it = m_answers.find(event);
    if (it == m_answers.end()) return false;
    text = it->second;
    m_answers.erase(it);
    return true;
}

// Called for each event the client sends. The event is recorded and printed before it is looked
// at, so unknown ones show up in events() as well. A missing name is the only case that returns an
// error; a missing text counts as empty.
uint32 FakeUnit::execute(unsigned, const char* name, const char* text) {
    if (name == nullptr) return 0x80000000u;
    const std::string n = name;
    const std::string t = text == nullptr ? "" : text;
    const std::string line = "EVENT " + n + " " + t;
    {
        std::lock_guard<std::mutex> lock(m_eventsMutex);
        m_events.push_back(line);
    }
    if (m_options.print) m_options.print(line);

    std::string answer, answerName, answerText;
    if (n == "SetClientType") {
        // Keys absent from the text leave these at 0 or empty. With port 0 sendMeters() sends
        // nothing.
        uint32 direction = 0, port = 0;
        std::string reason, hash;
        BASALT::EventText::forEachPair(text, [&](const BASALT::EventText::Pair& p) {
            if (p.key == "SYNCDIR") direction = BASALT::EventText::readUnsigned(p.value);
            if (p.key == "UDPPORT") port = BASALT::EventText::readUnsigned(p.value);
            if (p.key == "REASON") reason = std::string(p.value);
            if (p.key == "HASH") (void)BASALT::EventText::readHex(p.value, hash, __FILE__, __LINE__);
            return true;
        });
        m_meterPort = static_cast<unsigned short>(port);
        // Arms the check in pump(). Clearing m_synchronizedSent lets a repeated announcement get
        // its own onSynchronized.
        m_announced = true;
        m_synchronizedSent = false;
        if (scripted("SetClientType", answer)) {
            queue("onSetClientType", answer);
        } else {
            // The client's reason is echoed unless a "reason" command has set another, which is
            // used once.
            if (m_haveReason) reason = m_nextReason;
            m_haveReason = false;
            // Stays an empty variant when the client sent no hash or "nohash" was given.
            HVariant h;
            if (!m_noHash && !hash.empty())
                h = HVariant(reinterpret_cast<const unsigned char*>(hash.data()), static_cast<unsigned>(hash.size()));
            if (BASALT::BasaltEventMaker::onSetClientType(answerName, answerText, HVariant(directionName(direction)),
                                                          HVariant(reason), HVariant("OK"), h) == 0)
                queue(answerName, answerText);
        }
    } else if (n == "ApplyConfig") {
        // The request is only acknowledged; no database changes here.
        if (scripted(n, answer))
            queue("onApplyConfig", answer);
        else if (BASALT::BasaltEventMaker::onApplyConfig(answerName, answerText, HVariant("OK")) == 0)
            queue(answerName, answerText);
    } else if (n == "AbortSynchronize") {
        // pump() sends no onSynchronized after this until the client announces itself again.
        m_announced = false;
        if (BASALT::BasaltEventMaker::onSyncAborted(answerName, answerText) == 0) queue(answerName, answerText);
    } else if (n == "ClearClientType") {
        m_announced = false;
    } else if (n == "MeterRequest") {
        BASALT::EventText::forEachPair(text, [&](const BASALT::EventText::Pair& p) {
            if (p.key == "COMPONENT") m_meterComponent = BASALT::EventText::readUnsigned(p.value);
            return true;
        });
        // Each request allows another 6000 ms of datagrams, so a client that wants a steady flow
        // has to repeat it.
        m_meterLeftMs = 6000;
        m_meterTickMs = 0;
    } else if (scripted(n, answer)) {
        // A request whose answer the script gives: "Re:" and the request's name.
        queue("Re:" + n, answer);
    } else if (m_options.unitSide && pinHandler(n) != nullptr) {
        (void)pinHandler(n)(kUserId, t.c_str());
    }
    return 0;
}

// One pass of the periodic work on the host thread: service upkeep, link state, synchronization,
// outbox, meters. When silenced, none of it happens.
void FakeUnit::pump(unsigned elapsedMs) {
    if (m_silent) return;
    (void)m_service.periodicHandle(elapsedMs);
    const VCOM::IVCom* stream = m_unit.stream();
    const bool linked = stream != nullptr && stream->isConnected();
    // Compared with the previous pass, so a lost link is reported once and not on every pass.
    if (m_linked && !linked && m_options.print) m_options.print("DISCONNECTED");
    m_linked = linked;
    if (m_announced && !m_synchronizedSent) {
        // Databases with a syncClass below 2 are not waited for. The others must all be
        // associated, and a status that cannot be read counts as not yet.
        bool all = true;
        for (unsigned n = 0; n < kDatabases; ++n) {
            const BASALT::PDBConfigItem* row = BASALT::getPDBConfig(n);
            if (row->syncClass < 2) continue;
            ComControl::PDBSyncStatus s = ComControl::PDB_SYNC_STATUS_NONE;
            if (m_unit.pdbSyncStatus(row->index, &s) != 0 || s != ComControl::PDB_SYNC_STATUS_ASSOCIATED) all = false;
        }
        std::string name, text;
        if (all && BASALT::BasaltEventMaker::onSynchronized(name, text) == 0) {
            queue(name, text);
            m_synchronizedSent = true;
        }
    }
    // The messenger takes one event at a time: the rest wait for a later pass.
    for (;;) {
        // The event is copied under the lock but sent without it, so queue() is not held up. It is
        // removed only once accepted: a refused event stays in front and the order is kept. Only
        // this function removes entries and queue() adds at the back, so the front is still the
        // event just sent.
        std::pair<std::string, std::string> next;
        {
            std::lock_guard<std::mutex> lock(m_outboxMutex);
            if (m_outbox.empty()) break;
            next = m_outbox.front();
        }
        if (m_unit.sendEvent(0, 0, next.first.c_str(), next.second.c_str()) != 0) break;
        std::lock_guard<std::mutex> lock(m_outboxMutex);
        m_outbox.pop_front();
    }
    if (m_meterLeftMs > 0) {
        m_meterTickMs += elapsedMs;
        m_meterLeftMs = m_meterLeftMs > elapsedMs ? m_meterLeftMs - elapsedMs : 0;
        // The tick starts again from 0 without carrying a remainder. With passes of 10 ms a
        // datagram goes out every 100 ms, with passes of 30 ms every 120 ms.
        if (m_meterTickMs >= 100) {
            m_meterTickMs = 0;
            sendMeters();
        }
    }
}

// Sends one datagram made of the packet header, an 8-byte block header and the meter data, to the
// address of the connected client and the port it announced.
void FakeUnit::sendMeters() {
    if (m_udp < 0 || m_meterPort == 0) return;
    in_addr own{};
    (void)inet_pton(AF_INET, m_address.c_str(), &own);
    const unsigned char* o = reinterpret_cast<const unsigned char*>(&own.s_addr);
    HMDP::MeterPacketHeader header;
    (void)header.initialize(HMDP::SendProductId(o[0], o[1], o[2], o[3], 0, 0, 0, 0), "PROC");
    std::vector<unsigned char> datagram(header.binary(), header.binary() + HMDP::kPacketHeaderSize);
    // Tables 1 to 4 become 0 to 3 so that they fit the two top bits of the fourth byte; any other
    // number becomes 3. The initial table 2 and array 2 give 1 << 6 | 2, which is 0x42.
    const unsigned kind = m_meterBlock[0] >= 1 && m_meterBlock[0] <= 4 ? m_meterBlock[0] - 1u : 3u;
    // The byte orders differ within this header: the component id goes low byte first, while
    // offset and length go high byte first. Component 0x0102 is sent as 02 01 and a length of 8 as
    // 00 08.
    const unsigned char block[8] = {HMDP::MeterDataBlockHeader::kFlag,
                                    static_cast<unsigned char>(m_meterComponent & 0xFF),
                                    static_cast<unsigned char>((m_meterComponent >> 8) & 0xFF),
                                    static_cast<unsigned char>(kind << 6 | (m_meterBlock[1] & 0x0F)),
                                    m_meterBlock[2],
                                    m_meterBlock[3],
                                    static_cast<unsigned char>(m_meterBytes >> 8),
                                    static_cast<unsigned char>(m_meterBytes & 0xFF)};
    datagram.insert(datagram.end(), block, block + 8);
    datagram.insert(datagram.end(), m_meterBlock + 6, m_meterBlock + 6 + m_meterBytes);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(m_meterPort);
    unsigned char peer[4] = {};
    (void)m_unit.peer().get(peer, sizeof peer);
    // The peer bytes are already in network order and are copied as they are. If they are all
    // zero, the datagram goes to the loopback address.
    std::memcpy(&to.sin_addr.s_addr, peer, 4);
    if (to.sin_addr.s_addr == 0) to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)::sendto(m_udp, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

// Runs one command line and returns "OK" or "ERR" with a reason. The lambda works on the local
// reply and stream by reference, so the result is read only after runOnThread() has finished with
// it.
std::string FakeUnit::control(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    std::string reply = "OK";
    // Returns nothing, so "return fail(...)" both sets the reply and ends the command.
    auto fail = [&](const char* why) { reply = std::string("ERR ") + why; };
    // Gives the position in the configuration table, which is how m_dbs is indexed. Calls on
    // m_unit take the row's index instead, as "associate" shows.
    auto dbIndex = [](const std::string& name) -> int {
        for (unsigned n = 0; n < kDatabases; ++n)
            if (name == BASALT::getPDBConfig(n)->name) return static_cast<int>(n);
        return -1;
    };
    m_host.runOnThread([&] {
        if (word == "answer") {
            std::string event, text;
            in >> event;
            // Blanks before the text are dropped and those inside it kept. A new answer for the
            // same event replaces an unused one.
            std::getline(in >> std::ws, text);
            if (event.empty()) return fail("no event");
            m_answers[event] = text;
        } else if (word == "nohash") {
            // Stays in force, like "silent": no command switches either off again.
            m_noHash = true;
        } else if (word == "reason") {
            std::getline(in >> std::ws, m_nextReason);
            m_haveReason = true;
        } else if (word == "silent") {
            m_silent = true;
        } else if (word == "close") {
            (void)m_unit.disconnect();
        } else if (word == "associate") {
            std::string name;
            in >> name;
            const int n = dbIndex(name);
            if (n < 0) return fail("no such database");
            // Starts the transfer of one database from the unit to the client, without waiting for
            // the client to ask.
            if (m_unit.synchronizePdb(BASALT::getPDBConfig(n)->index, ComControl::SYNC_SERVER_TO_CLIENT) != 0)
                return fail("not associated");
        } else if (word == "set") {
            std::string name, address, value;
            unsigned x = 0, y = 0;
            in >> name >> address >> x >> y;
            std::getline(in >> std::ws, value);
            const int n = dbIndex(name);
            // A line without a value also fails here, because reading the rest of an exhausted
            // line sets the fail state.
            if (n < 0 || in.fail()) return fail("usage: set <db> <address> <x> <y> <value>");
            if (setParameter(static_cast<unsigned>(n), address, x, y, value) != 0) return fail("not set");
            (void)m_unit.notifyPrmChanged();
        } else if (word == "meter") {
            unsigned table = 0, array = 0, offset = 0;
            std::string hex;
            in >> table >> array >> offset >> hex;
            std::vector<unsigned char> bytes;
            // Checked before anything is stored, so a bad line leaves the previous block in use.
            // The 64-byte limit bounds the copy into m_meterBlock, and the offset has to fit two
            // bytes: 258 is stored as 1 and 2.
            if (in.fail() || !parseHex(hex, bytes) || bytes.size() > 64 || offset > 0xFFFF)
                return fail("usage: meter <table> <array> <offset> <hex>");
            m_meterBlock[0] = static_cast<unsigned char>(table);
            m_meterBlock[1] = static_cast<unsigned char>(array);
            m_meterBlock[2] = static_cast<unsigned char>(offset >> 8);
            m_meterBlock[3] = static_cast<unsigned char>(offset & 0xFF);
            std::memcpy(m_meterBlock + 6, bytes.data(), bytes.size());
            m_meterBytes = static_cast<unsigned>(bytes.size());
        } else if (word == "raw") {
            std::string hex;
            in >> hex;
            std::vector<unsigned char> bytes;
            // The bytes go straight to the stream, past the outbox and the messenger, so they need
            // not form a valid message. A partial send is reported as "not sent".
            if (hex.empty() || !parseHex(hex, bytes)) return fail("usage: raw <hex>");
            VCOM::IVCom* stream = m_unit.stream();
            unsigned sent = 0;
            if (stream == nullptr || !stream->isConnected()) return fail("not connected");
            if (stream->send(bytes.data(), static_cast<unsigned>(bytes.size()), sent) != 0 || sent != bytes.size())
                return fail("not sent");
        } else if (word == "file") {
            const std::string why = fileLine(in);
            if (!why.empty()) return fail(why.c_str());
        } else if (word == "dump") {
            // The one reply of several lines; the closing "OK" tells a reader where it ends.
            reply = dump() + "OK";
        } else if (word == "quit") {
        } else {
            fail("unknown command");
        }
    });
    return reply;
}

// Handles the rest of a "file" line and returns an empty string on success, otherwise the reason.
// "file add 0 a" writes the file "a" in the "Config" folder of the work folder.
std::string FakeUnit::fileLine(std::istringstream& in) {
    std::string operation, name;
    unsigned row = kDirectories;
    in >> operation >> row >> name;
    if (in.fail() || (operation != "add" && operation != "remove") || row >= kDirectories)
        return "usage: file add|remove <row> <name>";
    if (!isPlainName(name)) return "not a file name";
    const std::string path = m_options.work + "/" + kDirRows[row].folder + "/" + name;
    if (operation == "add") {
        // Content that tells the files apart.
        const std::string content = "file " + name + "\n";
        if (fsw_atomicWriteFile(path.c_str(), content.data(), content.size()) != 0) return "not written";
        return {};
    }
    std::error_code ec;
    // remove() returns false without an error when the file did not exist, so ec separates that
    // case from a real failure.
    if (!std::filesystem::remove(path, ec)) return ec ? "not removed" : "no such file";
    return {};
}

// Lists one digest per database and per file, so that two states can be compared as text.
std::string FakeUnit::dump() {
    std::string out;
    for (unsigned n = 0; n < kDatabases; ++n) {
        PDB::ParameterDB& db = m_dbs[n]->db;
        std::vector<unsigned char> image(db.exportBinarySize());
        // After a failed export the image is emptied, and the line then carries the digest of no
        // data.
        if (!image.empty() && db.exportBinary(image.data(), static_cast<unsigned>(image.size()), 0) != 0) image.clear();
        out += std::string("DB ") + BASALT::getPDBConfig(n)->name + " " + md5Hex(image.data(), image.size()) + "\n";
    }
    // Rows sharing a folder list it once.
    std::vector<std::string> folders;
    for (const DirRow& row : kDirRows)
        if (std::find(folders.begin(), folders.end(), row.folder) == folders.end()) folders.emplace_back(row.folder);
    for (const std::string& folder : folders) {
        std::vector<std::string> names;
        std::error_code ec;
        // With ec given, a folder that cannot be opened yields no entries instead of throwing.
        for (const auto& entry : std::filesystem::directory_iterator(m_options.work + "/" + folder, ec))
            if (entry.is_regular_file() && entry.path().filename().string().find(".tmp~") == std::string::npos)
                names.push_back(entry.path().filename().string());
        // The directory iterator promises no order; sorting makes equal folders give equal text.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const std::string content = readFile(m_options.work + "/" + folder + "/" + name);
            out += "FILE " + folder + " " + name + " " + md5Hex(content.data(), content.size()) + "\n";
        }
    }
    return out;
}

}  // namespace velum_fakeunit
