// The logic-component message handler: each command's effect on the threads, the external-event
// transmitters and the "Status" database.
#include "kestrel_LogicMessageHandler.h"

#include "KRVExternalEventTxCollection.h"
#include "hlib_TestHooks.h"
#include "kestrel_AudioComponent.h"
#include "oswrap.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfo.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"
#include "tms_TestThread.h"
#include "vsock_wrappedSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The messages under test are expected to carry id 0, so a nonzero id is enough for drain() to
// find the marker and leave it out of the result.
constexpr uint32 kMarkerId = 0x7E57;
// Sixteen bytes as 32 upper-case hex digits. describe() prints binaries in the same form, so this
// one text serves as both the command's argument and the expected field.
const char kHex[] = "00112233445566778899AABBCCDDEEFF";

// The command, then every other field in key order as key=<type letter><value>.
std::string describe(const TMS::AbstractMessage& m) {
    std::string s = m.data("CommandName").toStdString();
    for (const auto& [key, v] : m.arguments()) {
        if (std::string(key) == "CommandName") continue;
        s += std::string(" ") + key + "=";
        // The type letter makes the comparison fail when the number is right but its type is not:
        // an unsigned 3 reads u3, a signed one s3.
        switch (v.getType()) {
        case HVariant::UINT:
            s += "u" + std::to_string(v.toUInt32());
            break;
        case HVariant::SINT:
            s += "s" + std::to_string(v.toInt32());
            break;
        case HVariant::STR:
            s += "t" + v.toStdString();
            break;
        case HVariant::BIN: {
            static const char digits[] = "0123456789ABCDEF";
            s += "b";
            for (uint32 i = 0; i < v.getBinaryLength(); ++i) {
                // High half first, then the low one: 0xAB gives index 10, 'A', then index 11, 'B'.
                s.push_back(digits[v.toBinary()[i] >> 4]);
                s.push_back(digits[v.toBinary()[i] & 15]);
            }
            break;
        }
        // No expected text contains a question mark, so a field of another type fails the
        // comparison instead of being passed over.
        default:
            s += "?";
        }
    }
    // Appended only when the envelope is wrong. Since no expected text has this suffix, every
    // comparison also checks the message type and id.
    if (m.messageType() != TMS::MESSAGE_USER || m.messageId() != 0) s += " (not a user message 0)";
    return s;
}

// Everything the thread received up to a marker sent now: the queue keeps the order, so nothing
// sent before can still be on its way.
std::vector<std::string> drain(tms_test::TestThread& t) {
    TMS::AbstractMessage marker(kMarkerId);
    // The command under test has already returned when the marker is queued, so whatever it sent
    // to this thread stands ahead of the marker.
    EXPECT_EQ(t.sendMessageWithWaiting(marker), 0u);
    auto has = [&] {
        for (const auto& m : t.received())
            if (m.messageId() == kMarkerId) return true;
        return false;
    };
    // A marker that does not arrive is recorded as a failure, but the function goes on and returns
    // what was received until then.
    EXPECT_TRUE(tms_test::eventually(has));
    std::vector<std::string> out;
    for (const auto& m : t.received())
        if (m.messageId() != kMarkerId) out.push_back(describe(m));
    // Emptying the list here lets the next table case start from nothing, so messages are not
    // counted twice.
    t.clearReceived();
    return out;
}

// The collection is one object shared by the whole process, which is why the fixture empties it
// both before and after a test.
uint32 transmitters() { return KRV::ExternalEventTxCollection::singleton().componentNum(); }

// Sets up what the handler acts on: three receiving threads, database 1 "Status" with one
// component of two parameters, and an empty transmitter collection. The handler's own set-up is
// left to the tests, because one of them checks what happens without it.
class LogicMessages : public tms_test::ThreadFixture {
protected:
    void SetUp() override {
        ThreadFixture::SetUp();
        hlib_test::resetHooks();
        (void)KRV::ExternalEventTxCollection::singleton().finalize();
        // These two ids are globals that an earlier test may have filled in. Resetting them puts
        // the handler back to its state before initialization, which the GPIOut test needs for its
        // first checks.
        KESTREL::gPDBAddressIdGPIOutputLogicNormalizedValue = PDB::AddressId();
        KESTREL::gPDBAddressIdGPIOutputLogicTriggerCount = PDB::AddressId();
        PDB::ComponentInfo status;
        ASSERT_EQ(status.initialize("TestLogicStatus", 1, 1, 1, 1, 1, nullptr, nullptr, nullptr), 0u);
        const PDB::ParamAttr attr(0, 0);
        // Eight elements, so ports 0 to 7 exist and port 8 is the first one beyond them. The
        // largest value allowed is 1000000.
        ASSERT_EQ(status.addAddressUINT32("GPI/Output/LogicNormalizedValue", 8, 1, nullptr, nullptr, 0, 1000000, 0,
                                          0, 1, 1, attr, nullptr, nullptr, nullptr),
                  0u);
        // The count may use the full 32-bit range, so it can reach 0xFFFFFFFF and wrap to 0
        // without being limited on the way.
        ASSERT_EQ(status.addAddressUINT32("GPI/Output/LogicTriggerCount", 8, 1, nullptr, nullptr, 0, 0xFFFFFFFFu,
                                          0, 0, 1, 1, attr, nullptr, nullptr, nullptr),
                  0u);
        (void)PDB::getComponentInfoRepository().addComponentInfo(status);
        // The database gets the address of m_lock, a fixture member, and TearDown destroys the
        // database while that member still exists.
        ASSERT_EQ(PDB::createPDB(1, "Status", &m_lock, 0), 0u);
        // The component is created by the type name registered just above, so the repository entry
        // has to come first. Its id 0 is the one status() looks up.
        ASSERT_EQ(PDB::gPDBCollection[1].addComponent(PDB::UniqId(0), "TestLogicStatus", 1, 0, 0, 0), 0u);
        init(m_deviceControl, "DeviceControl");
        init(m_extCtrl, "ExtCtrl");
        init(m_recPlay, "RecPlay");
    }
    // The fixture's own threads, database and sessions go first; the base class takes down the
    // thread environment they were set up in last.
    void TearDown() override {
        (void)m_deviceControl.release();
        (void)m_extCtrl.release();
        (void)m_recPlay.release();
        (void)PDB::destroyPDB(1);
        (void)PDB::gPDBCollection.clear();
        (void)KRV::ExternalEventTxCollection::singleton().finalize();
        ThreadFixture::TearDown();
    }
    // Calls the handler directly with the value as an unsigned variant. The fourth argument is a
    // fixed 9, which no expected message carries, so a handler that mixed it up with x would fail
    // the table.
    static uint32 handle(uint32 uniqID, const char* text, uint32 x, uint32 value) {
        KESTREL::VariantType v(0);
        (void)v.setUInt32(value);
        return KESTREL::handleLogicComponentMessage(uniqID, text, x, 9, v);
    }
    // Reads element x of the first parameter row of component 0, looking the address up by name so
    // that it does not depend on the handler's global ids.
    static uint32 status(const char* address, uint32 x) {
        PDB::IParameterDB& db = PDB::gPDBCollection[1];
        return db.getUInt32(db.getAddressId(PDB::UniqId(0), address), x, 0, nullptr, 0, nullptr);
    }

    PDB::ReadWriteMutex m_lock;
    tms_test::TestThread m_deviceControl{20};
    tms_test::TestThread m_extCtrl{20};
    tms_test::TestThread m_recPlay{20};
};

}  // namespace

// Each case sends one text as component 7 and then checks everything the command could have
// touched: all three threads, the number of sessions and the log. A message delivered to the wrong
// thread therefore fails too.
TEST_F(LogicMessages, CommandsTable) {
    ASSERT_EQ(KESTREL::initializeLogicComponentMessageHandler(), 0u);
    const std::string recall = std::string("Snapshot:recall,") + kHex;
    struct Case {
        const char* name;
        const char* text;
        uint32 x;
        uint32 value;
        std::vector<std::string> deviceControl;
        std::vector<std::string> extCtrl;
        std::vector<std::string> recPlay;
        uint32 transmitters;  // sessions after the command
    };
    // Sixteen zero bytes as describe() prints them. This is the handle expected when the text
    // after the comma is empty or does not have the full length: "0011" is neither padded nor
    // refused.
    const std::string zeros(32, '0');
    // Names match whole and by case: "sdcard:play" and "SDCard:pauses" send nothing, while a bare
    // trailing comma after "SDCard:play" changes nothing. The recall does need its comma; without
    // one no message goes out. The expected fields stand in key order because describe() follows
    // the argument map.
    const Case cases[] = {
        {"pulse", "ExtControl:GPIOutPulse", 3, 1, {}, {"RequestGpiOutPulse Inverse=u1 OutNo=u3"}, {}, 0},
        {"pulse not inverse", "ExtControl:GPIOutPulse", 4, 0, {}, {"RequestGpiOutPulse Inverse=u0 OutNo=u4"}, {}, 0},
        {"transmitter on", "ExtEventTx:initialize", 0, 0, {}, {}, {}, 1},
        {"input active", "ExtEventTx:setInputValue", 2, 5, {}, {}, {}, 1},
        {"input inactive", "ExtEventTx:setInputValue", 2, 0, {}, {}, {}, 1},
        {"transmitter off", "ExtEventTx:finalize", 0, 0, {}, {}, {}, 0},
        {"no transmitter", "ExtEventTx:setInputValue", 1, 1, {}, {}, {}, 0},
        {"recall needs a field", "Snapshot:recall", 0, 5, {}, {}, {}, 0},
        {"recall with an empty handle",
         "Snapshot:recall,",
         0,
         5,
         {"recallSnapshot Factor=u0 Handle=b" + zeros + " Number=u5 UniqID=u7"},
         {},
         {}, 0},
        {"recall",
         recall.c_str(),
         0,
         5,
         {std::string("recallSnapshot Factor=u0 Handle=b") + kHex + " Number=u5 UniqID=u7"},
         {},
         {}, 0},
        {"recall with a short handle",
         "Snapshot:recall,0011,more",
         0,
         2,
         {"recallSnapshot Factor=u0 Handle=b" + zeros + " Number=u2 UniqID=u7"},
         {},
         {}, 0},
        {"play", "SDCard:play", 0, 3, {}, {}, {"SetSDPlay Factor=s255 Operation=tPlay SongNumber=u3"}, 0},
        {"play and a comma", "SDCard:play,", 0, 3, {}, {}, {"SetSDPlay Factor=s255 Operation=tPlay SongNumber=u3"}, 0},
        {"lower case", "sdcard:play", 0, 3, {}, {}, {}, 0},
        {"stop", "SDCard:stop", 0, 0, {}, {}, {"SetSDPlay Factor=s255 IsFource=u0 Operation=tStop"}, 0},
        {"pause", "SDCard:pause", 0, 0, {}, {}, {"SetSDPlay Factor=s255 Operation=tPause"}, 0},
        {"a longer command", "SDCard:pauses", 0, 0, {}, {}, {}, 0},
        {"unknown", "Nothing:here", 0, 0, {}, {}, {}, 0},
        {"empty", "", 0, 0, {}, {}, {}, 0},
        {"null", nullptr, 0, 0, {}, {}, {}, 0},
    };
    for (const auto& c : cases) {
        // Clears the log of the previous case, as the check at the end of the loop expects exactly
        // one line.
        hlib_test::resetHooks();
        (void)KRV::ExternalEventTxCollection::singleton().finalize();
        // The input and removal cases find the transmitter there; its creation is not theirs.
        const std::string name = c.name;
        // The other cases start with no session, so "transmitter on" reaching 1 proves the
        // creation, and "no transmitter" staying at 0 proves that setting an input does not create
        // one.
        if (name == "input active" || name == "input inactive" || name == "transmitter off") {
            (void)KRV::ExternalEventTxCollection::singleton().addComponent(7);
        }
        // Unknown, empty and null texts are expected to return 0 as well: a command nobody handles
        // is not an error.
        EXPECT_EQ(handle(7, c.text, c.x, c.value), 0u) << c.name;
        EXPECT_EQ(drain(m_deviceControl), c.deviceControl) << c.name;
        EXPECT_EQ(drain(m_extCtrl), c.extCtrl) << c.name;
        EXPECT_EQ(drain(m_recPlay), c.recPlay) << c.name;
        EXPECT_EQ(transmitters(), c.transmitters) << c.name;
        // One log line with the whole text, the null text as the empty one.
        std::vector<std::string> lines;
        // Other sources may log during the command, so only the handler's own lines are kept.
        for (const auto& l : hlib_test::logLines())
            if (l.file == "lib/kestrel/manager/config/kestrel_LogicMessageHandler") lines.push_back(l.message);
        // Building a std::string from a null pointer is undefined, so the null text is replaced
        // before the comparison.
        std::string text = c.text ? c.text : "";
        EXPECT_EQ(lines, std::vector<std::string>{"[i] KESTREL::handleLogicComponentMessage [UniqID:7] \"" + text +
                                                  "\"\n"})
            << c.name;
    }
}

TEST_F(LogicMessages, GPIOutWritesTheStatusDatabase) {
    // Before the set-up nothing is written.
    EXPECT_EQ(handle(1, "ExtControl:GPIOut", 2, 400), 0u);
    // Zero here depends on SetUp having cleared the global address ids; with ids left over from
    // another test the write would go through.
    EXPECT_EQ(status("GPI/Output/LogicNormalizedValue", 2), 0u);
    EXPECT_EQ(status("GPI/Output/LogicTriggerCount", 2), 0u);

    ASSERT_EQ(KESTREL::initializeLogicComponentMessageHandler(), 0u);
    EXPECT_EQ(handle(1, "ExtControl:GPIOut", 2, 400), 0u);
    // The second command replaces the value but adds to the count: 400 then 250000 leaves 250000,
    // and the count goes 0, 1, 2.
    EXPECT_EQ(handle(1, "ExtControl:GPIOut", 2, 250000), 0u);
    EXPECT_EQ(status("GPI/Output/LogicNormalizedValue", 2), 250000u);
    EXPECT_EQ(status("GPI/Output/LogicTriggerCount", 2), 2u);
    EXPECT_EQ(PDB::gPDBCollection[1].getFactor(0, 1, 2, 0), 255);
    // Other outputs are left alone; the count wraps.
    EXPECT_EQ(status("GPI/Output/LogicTriggerCount", 1), 0u);
    PDB::IParameterDB& db = PDB::gPDBCollection[1];
    // Puts the count of port 5 at its largest value, so that the next command adds one and the
    // 32-bit sum comes out as 0.
    ASSERT_EQ(db.setUInt32(db.getAddressId(PDB::UniqId(0), "GPI/Output/LogicTriggerCount"), 5, 0, 0xFFFFFFFFu, 255),
              0u);
    EXPECT_EQ(handle(1, "ExtControl:GPIOut", 5, 1), 0u);
    EXPECT_EQ(status("GPI/Output/LogicTriggerCount", 5), 0u);
    // A port beyond the outputs writes nothing and is not an error.
    EXPECT_EQ(handle(1, "ExtControl:GPIOut", 8, 1), 0u);
}

// A logic function's messages reach the real transmitters: a session per component, and the
// command of an input that turns on goes out as one datagram.
TEST_F(LogicMessages, TransmitterMessagesPutBytesOnTheWire) {
    (void)oswrap_init();
    (void)vsock_wrappedSocketInitModule();
    std::ifstream f(EXTEVENT_DESCRIPTOR);
    std::stringstream json;
    json << f.rdbuf();
    const PDB::ComponentInfo type = PDB::parseComponentInfoJSON(json.str().c_str());
    // Stops here if the descriptor was not read or has changed, before the lookups by parameter
    // name below depend on it.
    ASSERT_EQ(type.addressNum(), 9u);
    (void)PDB::getComponentInfoRepository().addComponentInfo(type);
    PDB::ReadWriteMutex lock;
    ASSERT_EQ(PDB::createPDB(10, "Component", &lock, 0), 0u);
    PDB::IParameterDB& db = PDB::gPDBCollection[10];
    // Id 7 has to be the one passed to sendMessage() below, since it ties the session to these
    // parameters.
    ASSERT_EQ(db.addComponent(PDB::UniqId(7), "ExtEventTx", 1, 2, 1, 0), 0u);

    // A loopback receiver on a port of the system's choice.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    // The zeroed structure leaves the port at 0, which asks bind() for a free one; getsockname()
    // then tells which port was chosen.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    auto address = [&](const char* name) { return db.getAddressId(PDB::UniqId(7), name); };
    ASSERT_EQ(db.setString(address("CommType"), 0, 0, "UDP", 255), 0u);
    // The socket address holds the port in network byte order, while the parameter takes the plain
    // number.
    ASSERT_EQ(db.setUInt32(address("PortNo"), 0, 0, ntohs(a.sin_port), 255), 0u);
    // The first index is the input that is switched on below. The size is 6, the letters of
    // "lights" without the terminator, so exactly those bytes are expected on the wire.
    ASSERT_EQ(db.setBinary(address("Command"), 1, 1, reinterpret_cast<const unsigned char*>("lights"), 6, 255), 0u);
    ASSERT_EQ(db.setUInt32(address("CommandSize"), 1, 1, 6, 255), 0u);

    // This test enters through the audio component's adapter instead of calling the handler
    // function, so it covers that link as well.
    KESTREL::AudioComponent::LogicComponentAccessorAdapter logic;
    auto send = [&](const char* text, uint32 x, uint32 value) {
        KESTREL::VariantType v(0);
        (void)v.setUInt32(value);
        return logic.sendMessage(7, text, x, 0, v);
    };
    EXPECT_EQ(send("ExtEventTx:initialize", 0, 0), 0u);
    EXPECT_EQ(transmitters(), 1u);
    // Input 1 has not been set before, so the nonzero 3 turns it on and its command is sent.
    EXPECT_EQ(send("ExtEventTx:setInputValue", 1, 3), 0u);
    pollfd p{fd, POLLIN, 0};
    // Waits at most five seconds for the datagram. Asserting before recv() keeps a missing one
    // from blocking the test for good.
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    char buf[64];
    const ssize_t n = recv(fd, buf, sizeof(buf), 0);
    // recv() returns -1 on an error, which as a size would be huge, so anything not positive is
    // read as an empty text.
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "lights");
    EXPECT_EQ(send("ExtEventTx:finalize", 0, 0), 0u);
    EXPECT_EQ(transmitters(), 0u);
    close(fd);
    (void)PDB::destroyPDB(10);
}
