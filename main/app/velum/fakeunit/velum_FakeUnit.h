// A stand-in for the real unit at the far end of the link, for tests: listens on TCP 50368,
// keeps its own databases and directory roots, prints every event it receives and answers them
// as a unit would, steered by control lines.
#ifndef VELUM_FAKEUNIT_H
#define VELUM_FAKEUNIT_H

#include "comctrl_ClientUnit.h"
#include "comctrl_FileAccessor.h"
#include "comctrl_ServerService.h"
#include "comctrl_UnitHostThread.h"
#include "pdb_ComponentInfo.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDB.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace velum_fakeunit {

struct Options {
    // Listening address; empty: the first free of 127.0.0.2 ... 127.0.0.254.
    std::string address;
    // Directory roots live here.
    std::string work;
    std::string product = "KRVa";
    uint32 protocol = 0;
    std::string sessionKey = "sk-7";
    uint32 componentId = 40000;
    // "CommSession/ClientType" entries: each type that many times.
    std::vector<std::pair<std::string, unsigned>> sessions;
    // The folder of the device's database descriptors ("Profile_1.json", ...).
    std::string descriptors;
    // The type held in "Component" under componentId; none leaves that database empty.
    const PDB::ComponentInfo* componentType = nullptr;
    // PIN requests go to the unit-side request handlers, which read the process's own databases
    // and answer a thread named "Sync": this unit's databases are made the process's and such a
    // thread is started. Only for a process that holds no device (the program); otherwise PIN
    // requests are answered only as scripted.
    bool unitSide = false;
    // Every line the unit prints ("EVENT <name> <text>", "DISCONNECTED" when a link ends); called on
    // the unit's thread.
    std::function<void(const std::string&)> print;
};

class FakeUnit : private ComControl::IEventExecutor {
public:
    static constexpr unsigned short kPort = 50368;
    static constexpr unsigned kDatabases = 11;
    static constexpr unsigned kDirectories = 16;

    explicit FakeUnit(Options options);
    ~FakeUnit() override;
    FakeUnit(const FakeUnit&) = delete;
    FakeUnit& operator=(const FakeUnit&) = delete;

    // Needs a thread repository. 0, or non-zero with error set.
    uint32 start(std::string& error);
    void stop();
    [[nodiscard]] const std::string& address() const { return m_address; }

    // One control line; answers "OK" or "ERR <reason>" ("dump" puts its lines before the "OK").
    std::string control(const std::string& line);

    // Every "EVENT ..." line so far.
    [[nodiscard]] std::vector<std::string> events() const;
    void clearEvents();
    // The database at row n, for tests that read the unit's side.
    PDB::ParameterDB& database(unsigned n) { return m_dbs[n]->db; }
    comctrl_test::UnitHostThread& host() { return m_host; }

private:
    struct Database {
        PDB::ReadWriteMutex lock;
        PDB::ParameterDB db;
    };
    struct Directory {
        ComControl::FileAccessor accessors[2];
        ComControl::IFileAccessor* pointers[2] = {nullptr, nullptr};
    };
    class Unit : public ComControl::ClientUnit {
    public:
        VCOM::VComSocketAddress& peer() { return peerAddress(); }
        [[nodiscard]] VCOM::IVCom* stream() const { return multiplexer() ? multiplexer()->corePort() : nullptr; }
    };
    class AnswerThread;

    uint32 execute(unsigned userId, const char* name, const char* text) override;
    uint32 makeDatabases(std::string& error);
    // From the unit's thread or the answer thread.
    void queue(const std::string& name, const std::string& text);
    // The unit-side handler of a PIN request, or null.
    static uint32 (*pinHandler(const std::string& event))(uint32, const char*);
    uint32 startUnitSide(std::string& error);
    void stopUnitSide();
    [[nodiscard]] std::string dump();
    [[nodiscard]] std::string fileLine(std::istringstream& in);
    void pump(unsigned elapsedMs);
    void sendMeters();
    // The scripted answer to event, when one waits: taken once.
    bool scripted(const std::string& event, std::string& text);
    uint32 setParameter(unsigned n, const std::string& address, unsigned x, unsigned y, const std::string& value);

    Options m_options;
    std::string m_address;
    comctrl_test::UnitHostThread m_host;
    // The service keeps a pointer to the unit until its own end.
    Unit m_unit;
    ComControl::ServerService m_service;
    std::unique_ptr<Database> m_dbs[kDatabases];
    Directory m_dirs[kDirectories];
    bool m_started = false;
    std::unique_ptr<AnswerThread> m_answerThread;
    bool m_inProcessCollection = false;

    std::mutex m_outboxMutex;
    // On the unit's thread.
    std::deque<std::pair<std::string, std::string>> m_outbox;
    std::map<std::string, std::string> m_answers;
    bool m_noHash = false;
    std::string m_nextReason;
    bool m_haveReason = false;
    bool m_silent = false;
    bool m_announced = false;
    bool m_synchronizedSent = false;
    // The link as the last pass saw it: its end is printed once.
    bool m_linked = false;
    unsigned short m_meterPort = 0;
    unsigned m_meterComponent = 0;
    unsigned m_meterLeftMs = 0;
    unsigned m_meterTickMs = 0;
    unsigned char m_meterBlock[4 + 2 + 64] = {};
    unsigned m_meterBytes = 0;
    int m_udp = -1;

    mutable std::mutex m_eventsMutex;
    std::vector<std::string> m_events;
};

}  // namespace velum_fakeunit

#endif  // VELUM_FAKEUNIT_H
