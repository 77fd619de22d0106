// Two parameter-memory synchronizers over in-memory sockets, each with a facade over its own
// field of three test-tree roots, pumped on the test's thread.
#include "comctrl_Defs.h"
#include "comctrl_MmsSynchronizer.h"
#include "comctrl_MmsSynchronizerProtocol.h"
#include "comctrl_PdbSynchronizerProtocol.h"
#include "comctrl_PdbTestSupport.h"
#include "devctrl_Facade.h"
#include "hlib_TestHooks.h"
#include "mms_Field.h"
#include "mms_Result.h"
#include "mms_TestField.h"
#include "mms_TestMutex.h"
#include "mms_XmlParser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace ComControl;
using comctrl_test::BufferView;
using comctrl_test::Bytes;
using comctrl_test::commandOf;
using comctrl_test::CountingObserver;
using comctrl_test::FakeVCom;
using comctrl_test::pump;
namespace Pdb = ComControl::PdbSynchronizerProtocol;
namespace Mms = ComControl::MmsSynchronizerProtocol;

namespace {

// Id under which each end's field is subscribed and its facade is created. setLevel writes under
// kSub + 1, so a test's change comes from another id than the facade's own.
constexpr uint32 kSub = 0x51;
// Fast address of the test tree's Level value. Callers pass it with depth 1, so the 4 is the step
// that counts and the remaining elements are zero padding.
constexpr unsigned kLevel[5] = {4};
constexpr unsigned kNoChannels[5] = {};

// One end of the link: its own memory, facade, in-memory socket, port layer and synchronizer.
// Members are destroyed in reverse order, so sync goes before the esp, socket and facade it was
// given, and the facade goes before the field it points to. The mutex comes first because the
// field's initializer takes its address.
struct MemoryEnd {
    MMS_test::StdMutex mutex;
    MMS::Field field{nullptr, &mutex, nullptr, nullptr, nullptr};
    std::unique_ptr<DeviceControl::IFacade> facade;
    FakeVCom socket;
    ESP esp{1, 0x40000};
    MmsSynchronizer sync;
    CountingObserver observer;
    // Messages that reached this end. Tests clear it between steps, so that count covers just the
    // step under test.
    std::vector<Bytes> received;
    size_t taken = 0;

    using Builder = void (*)(MMS::Field&);

    // A builder, when given, takes precedence and roots is ignored. With no builder and an empty
    // list nothing is built, which gives a memory without roots; the defaults give a writable
    // facade over A, B and C.
    explicit MemoryEnd(bool serverSide, std::initializer_list<const char*> roots = {"A", "B", "C"},
                       bool readOnly = false, Builder build = nullptr) {
        if (build != nullptr) {
            build(field);
        } else if (roots.size() > 0) {
            // A successful build of the test roots reports MMS_E_NODEFAULT here rather than 0, so
            // the exact code is compared.
            EXPECT_EQ(MMS_test::buildTestRoots(field, roots), MMS::MMS_E_NODEFAULT);
        }
        // The subscription under kSub is made first, since both kinds of facade are constructed
        // with that id.
        EXPECT_EQ(field.subscribe(0, kSub, 1, false), 0u);
        if (readOnly) {
            facade = std::make_unique<DeviceControl::ReadonlyFacade>(&field, kSub);
        } else {
            facade = std::make_unique<DeviceControl::ReadwriteFacade>(&field, kSub);
        }
        (void)sync.initialize(serverSide, observer);
        (void)sync.setPortName("MMMP");
        (void)esp.setCorePort(&socket);
        (void)sync.setPort(&esp);
        (void)esp.registerVPortObserver(0, "MMMP", &sync);
        (void)esp.openPort(0);
        // The last argument is the user id this end puts on values it takes from its peer: 1 at
        // the server, 16 at the client. ChangedValueCrossesAndIsNotSentBack reads both back as the
        // factor. The facade is attached once the port is open, under the name "Memory" at both
        // ends, and a message that names another memory is refused.
        EXPECT_EQ(sync.setFacade("Memory", facade.get(), nullptr, 0, serverSide ? 1 : 16), 0u);
    }
    // Reads through the facade rather than the field. A failed read marks the test as failed but
    // still returns a number, so look for the read's own failure before trusting a mismatch
    // reported by the caller.
    uint32 level(const char* root, const unsigned* at = kLevel) {
        HVariant v;
        EXPECT_EQ(facade->getPrmFast(&v, nullptr, root, at, kNoChannels, 1, 0), 0u);
        return v.toUInt32();
    }
    // Writes straight into the field, past the facade, as a local user of the memory would. This
    // also lets a test change the memory behind a read-only facade. Nothing is sent until notify
    // or a synchronization runs. The raw MMS result is returned, so callers test it with mmsFailed
    // instead of comparing it with 0. The value is narrowed to 16 bits.
    uint32 setLevel(const char* root, unsigned value, const unsigned* at = kLevel) {
        return field.setPrmFast(HVariant(uint16(value)), root, at, kNoChannels, 1, 0, 0, 0, 0, kSub + 1, nullptr,
                                0, nullptr);
    }
    size_t count(unsigned command) const {
        size_t n = 0;
        for (const Bytes& p : received) n += commandOf(p) == command;
        return n;
    }
};

struct MemoryPair {
    MemoryEnd client{false};
    MemoryEnd server{true};
    // Brings both ends to ASSOCIATED and then drops the handshake messages, so that later counts
    // start from zero. It returns void because the ASSERT macros leave the enclosing function with
    // a plain return.
    void associate() {
        ASSERT_EQ(client.sync.synchronize(false), 0u);
        pump(client, server);
        ASSERT_EQ(client.sync.syncStatus(), MMS_SYNC_STATUS_ASSOCIATED);
        ASSERT_EQ(server.sync.syncStatus(), MMS_SYNC_STATUS_ASSOCIATED);
        client.received.clear();
        server.received.clear();
    }
};

TEST(MmsSynchronizer, AssociationTellsEveryRootThenSendsOnlyTheRootThatDiffers) {
    MemoryPair pair;
    // Changed before the association starts, so the difference has to be found by comparing roots
    // and not by change notification.
    ASSERT_FALSE(MMS::mmsFailed(pair.client.setLevel("B", 700)));
    ASSERT_EQ(pair.client.sync.synchronize(false), 0u);  // the client is the data source
    pump(pair.client, pair.server);
    // Each end tells its three roots before its TellComplete.
    for (MemoryEnd* end : {&pair.client, &pair.server}) {
        // Keeps just the two tell commands, in order of arrival. Comparing the whole vector then
        // checks both their number and that TellComplete comes last, whatever other handshake
        // messages lie between them.
        std::vector<unsigned> tells;
        for (const Bytes& p : end->received) {
            const unsigned c = commandOf(p);
            if (c == Pdb::CMD_ASSOCIATION_TELL_PARAMETER || c == Pdb::CMD_ASSOCIATION_TELL_COMPLETE) tells.push_back(c);
        }
        EXPECT_EQ(tells, (std::vector<unsigned>{Pdb::CMD_ASSOCIATION_TELL_PARAMETER, Pdb::CMD_ASSOCIATION_TELL_PARAMETER,
                                                Pdb::CMD_ASSOCIATION_TELL_PARAMETER, Pdb::CMD_ASSOCIATION_TELL_COMPLETE}));
    }
    EXPECT_EQ(pair.server.count(Pdb::CMD_SET_PARAMETER_BLOCK), 1u) << "only root B differs";
    EXPECT_EQ(pair.server.level("B"), 700u);
    EXPECT_EQ(pair.client.sync.syncStatus(), MMS_SYNC_STATUS_ASSOCIATED);
    EXPECT_EQ(pair.server.sync.syncStatus(), MMS_SYNC_STATUS_ASSOCIATED);
    // Equality rather than a bit test: it also proves that no root was marked for text addresses
    // when both ends have the same structure.
    for (const char* root : {"A", "B", "C"})
        EXPECT_EQ(pair.server.sync.rootState(root), MmsSynchronizer::kRootLocal | MmsSynchronizer::kRootSynchronized)
            << root;
}

TEST(MmsSynchronizer, ChangedValueCrossesAndIsNotSentBack) {
    MemoryPair pair;
    pair.associate();
    // After the association a single changed value travels as SetParameter, not as a block of the
    // whole root. notify starts the send and pump carries it across.
    ASSERT_FALSE(MMS::mmsFailed(pair.client.setLevel("C", 250)));
    ASSERT_EQ(pair.client.sync.notify(), 0u);
    pump(pair.client, pair.server);
    EXPECT_EQ(pair.server.count(Pdb::CMD_SET_PARAMETER), 1u);
    EXPECT_EQ(pair.server.level("C"), 250u);
    uint8 factor = 0;
    HVariant v;
    ASSERT_EQ(pair.server.facade->getPrmFast(&v, &factor, "C", kLevel, kNoChannels, 1, 0), 0u);
    EXPECT_EQ(factor, 1u) << "the server marks values from the peer with the peer's user id";

    // The client does not echo what the server then sends.
    pair.client.received.clear();
    ASSERT_FALSE(MMS::mmsFailed(pair.server.setLevel("A", 650)));
    ASSERT_EQ(pair.server.sync.notify(), 0u);
    pump(pair.client, pair.server);
    EXPECT_EQ(pair.client.level("A"), 650u);
    ASSERT_FALSE(MMS::mmsFailed(pair.client.facade->getPrmFast(&v, &factor, "A", kLevel, kNoChannels, 1, 0)));
    // 0x10 is the 16 that the client's setFacade call was given, as the server's factor of 1 above
    // comes from its own.
    EXPECT_EQ(factor, 0x10u);
    // Taking the server's 650 also changed the client's memory. This notify must recognise that
    // change as the peer's and send nothing, or the two ends would keep passing the same value
    // back and forth.
    pair.server.received.clear();
    ASSERT_EQ(pair.client.sync.notify(), 0u);
    pump(pair.client, pair.server);
    EXPECT_EQ(pair.server.count(Pdb::CMD_SET_PARAMETER), 0u);
}

TEST(MmsSynchronizer, DirtyTransactionGoesAsOneBlockAndIsNotSentBack) {
    MemoryPair pair;
    pair.associate();
    // An import into the client's root A (the server's image with another level) dirties the
    // root's transaction.
    MemoryEnd donor(true);
    ASSERT_FALSE(MMS::mmsFailed(donor.setLevel("A", 335)));
    uint32 n = 0;
    // The size is asked for first because the export writes into a buffer of the caller's and is
    // told its capacity.
    ASSERT_EQ(donor.facade->getExportDataSizeFast(&n, "A", nullptr, 0, 1), 0u);
    std::vector<unsigned char> image(n);
    uint32 written = 0;
    ASSERT_EQ(donor.facade->exportDataFast(image.data(), &written, n, "A", nullptr, nullptr, 0, 1, 0, 0, 0, nullptr),
              0u);
    ASSERT_FALSE(MMS::mmsFailed(pair.client.facade->importDataFast(image.data(), n, nullptr, 0, "A", nullptr, nullptr,
                                                                    0, 0, 1, 0, nullptr, 0)));
    ASSERT_EQ(pair.client.sync.notify(), 0u);
    pump(pair.client, pair.server);
    // The import touches the root as a whole, so it must cross as one block with no single-value
    // messages beside it.
    EXPECT_EQ(pair.server.count(Pdb::CMD_SET_PARAMETER_BLOCK), 1u);
    EXPECT_EQ(pair.server.count(Pdb::CMD_SET_PARAMETER), 0u);
    EXPECT_EQ(pair.server.level("A"), 335u);
    // Neither end has anything left to send.
    ASSERT_EQ(pair.server.sync.notify(), 0u);
    ASSERT_EQ(pair.client.sync.notify(), 0u);
    pump(pair.client, pair.server);
    EXPECT_EQ(pair.client.received.size(), 0u);
    // The one message is the block counted above, since received was not cleared after it. The
    // second round of notify calls added nothing at either end.
    EXPECT_EQ(pair.server.received.size(), 1u);
}

TEST(MmsSynchronizer, RootMarkedForTextAddressesSendsAndTakesTextAddresses) {
    MemoryPair pair;
    pair.associate();
    // Passing false turns fast addressing off for the root, which shows up as the added
    // kRootTextAddress bit.
    ASSERT_EQ(pair.client.sync.setRootState("C", false), 0u);
    EXPECT_EQ(pair.client.sync.rootState("C"),
              MmsSynchronizer::kRootLocal | MmsSynchronizer::kRootSynchronized | MmsSynchronizer::kRootTextAddress);
    ASSERT_FALSE(MMS::mmsFailed(pair.client.setLevel("C", 45)));
    ASSERT_EQ(pair.client.sync.notify(), 0u);
    pump(pair.client, pair.server);
    ASSERT_EQ(pair.server.count(Pdb::CMD_SET_PARAMETER), 1u);
    Mms::Received in;
    // Index 0 is the SetParameter itself: associate emptied the list, and the change is the first
    // thing sent since.
    ASSERT_EQ(Mms::Decode_SetParameter(pair.server.received[0].data(),
                                       static_cast<unsigned>(pair.server.received[0].size()), in),
              0u);
    ASSERT_NE(in.addressText, nullptr);
    EXPECT_STREQ(in.root, "C");
    EXPECT_EQ(pair.server.level("C"), 45u) << "the text address is resolved under the named root";
}

// Leaves room bytes free in the end's transmit ring (its socket taking nothing), filled with a
// message the peer ignores.
void fillRing(MemoryEnd& e, unsigned room) {
    e.socket.setSendSpace(0);
    IWriteBuffer* view = e.esp.getTxBuffer();
    ASSERT_NE(view, nullptr);
    BufferView probe(0x1000);
    unsigned overhead = 0;
    ASSERT_EQ(Pdb::Encode_ParameterFlip(probe, "Memory", "", &overhead), 0u);
    const unsigned free = view->size();
    // The filler length is computed unsigned, so a ring with too little space would wrap to a huge
    // string. The strict comparison also keeps the filler from being empty.
    ASSERT_GT(free, room + 8 + overhead);
    const std::string filler(free - room - 8 - overhead, 'f');
    unsigned size = 0;
    ASSERT_EQ(Pdb::Encode_ParameterFlip(*view, "Memory", filler.c_str(), &size), 0u);
    ASSERT_EQ(e.esp.triggerTxBuffer("MMMP"), 0u);
    // The buffer is fetched again because the free size is wanted after the trigger has committed
    // the message. This check confirms the 8 bytes of framing assumed above.
    ASSERT_EQ(e.esp.getTxBuffer()->size(), room);
}

TEST(MmsSynchronizer, ValueThatDidNotFitIsResentBeforeLaterChanges) {
    MemoryPair pair;
    pair.associate();
    // Room for one SetParameter: A's change goes out, C's does not fit and waits.
    BufferView probe(0x1000);
    // Size of one SetParameter as the client will send it. The value type, depth and length of the
    // root name match the real messages, so the figure holds for A, B and C alike.
    unsigned one = 0;
    ASSERT_EQ(Mms::Encode_SetParameter(probe, HVariant(uint16(0)), 0x10, "Memory", "A", nullptr, kLevel,
                                       kNoChannels, 1, &one),
              0u);
    ASSERT_FALSE(MMS::mmsFailed(pair.client.setLevel("A", 205)));
    ASSERT_FALSE(MMS::mmsFailed(pair.client.setLevel("C", 305)));
    // Room for one framed message and half of another. If one is 40, the room is 68: A's message
    // takes 48, and the 20 left cannot hold C's 48.
    fillRing(pair.client, one + 8 + one / 2);
    ASSERT_EQ(pair.client.sync.notify(), 0u);
    // Changed while waiting: the resend reads the value anew. B's change comes later, though its
    // root is walked before C's.
    ASSERT_FALSE(MMS::mmsFailed(pair.client.setLevel("C", 310)));
    ASSERT_FALSE(MMS::mmsFailed(pair.client.setLevel("B", 405)));
    // Returns 0 although nothing can go out yet: a waiting resend is no error, and B's change has
    // to queue behind it.
    EXPECT_EQ(pair.client.sync.notify(), 0u) << "a resend is waiting";
    // With space in the socket again the pump drains the ring: the filler, then A, then the resend
    // of C, then B.
    pair.client.socket.setSendSpace(FakeVCom::kDefaultSendSpace);
    pump(pair.client, pair.server);

    // The filler is larger than one socket send, so the pump's per-chunk record misses frames:
    // read the whole stream.
    std::vector<std::pair<std::string, uint32>> sent;
    // The stream also holds the association messages and the filler, hence the filter by command.
    for (const Bytes& p : comctrl_test::payloadsOf(pair.client.socket.sent())) {
        if (commandOf(p) != Pdb::CMD_SET_PARAMETER)
            continue;
        Mms::Received in;
        ASSERT_EQ(Mms::Decode_SetParameter(p.data(), static_cast<unsigned>(p.size()), in), 0u);
        ASSERT_NE(in.root, nullptr);
        sent.emplace_back(in.root, in.value.toUInt32());
    }
    // At least three, not exactly three: what matters is the order of the first three values.
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[0], std::make_pair(std::string("A"), 205u));
    // 310 and not 305 shows that the value was read at the time of the resend, not kept from the
    // first attempt.
    EXPECT_EQ(sent[1], std::make_pair(std::string("C"), 310u))
        << "the waiting value goes before any later change";
    EXPECT_EQ(sent[2], std::make_pair(std::string("B"), 405u));
    EXPECT_EQ(pair.server.level("A"), 205u);
    EXPECT_EQ(pair.server.level("B"), 405u);
    EXPECT_EQ(pair.server.level("C"), 310u);
}

// A small definition; its second version puts "Boost" before "Level", so the same names sit at
// other fast addresses and the structure digest differs.
std::string smallDefinition(bool withBoost) {
    const std::string boost =
        withBoost ? R"(<parameter name="Boost" type="uint16_t"><default>9</default></parameter>)" : "";
    return R"(<function name="Small" collections="2" parameters="4" stringsize="64" version="1.0"><collections>)" +
           boost + R"(<parameter name="Level" type="uint16_t"><minimum>0</minimum><maximum>1000</maximum>
  <default>100</default><step>5</step></parameter>
<parameter name="Count" type="uint8_t"><default>2</default></parameter></collections></function>)";
}

// Builds the three roots in one build, between startBuild and finishBuild. With boostInC just root
// C gets the second version, so A and B stay identical in structure at both ends and serve as the
// control.
void buildSmallRoots(MMS::Field& field, bool boostInC) {
    ASSERT_FALSE(MMS::mmsFailed(field.startBuild()));
    for (const char* root : {"A", "B", "C"}) {
        const std::string xml = smallDefinition(boostInC && root[0] == 'C');
        ASSERT_FALSE(MMS::mmsFailed(MMS::XmlParser::Parse(
            &field, "Small", 6, root, 2, xml.data(), uint32(xml.size()), MMS::MMS_BUILD_NONE, nullptr, 0)))
            << root;
    }
    ASSERT_FALSE(MMS::mmsFailed(field.finishBuild(1)));
}

TEST(MmsSynchronizer, PeerOfAnotherStructureTakesValuesByAddressText) {
    // Addresses of the first and second entry of a small root; which parameter they mean in C
    // depends on the end.
    constexpr unsigned kFirst[5] = {0};
    constexpr unsigned kSecond[5] = {1};
    // The lambdas capture nothing, which is what lets them convert to the plain function pointer
    // Builder. The empty root list is not used when a builder is given.
    MemoryEnd client(false, {}, false, [](MMS::Field& f) { buildSmallRoots(f, false); });
    MemoryEnd server(true, {}, false, [](MMS::Field& f) { buildSmallRoots(f, true); });
    ASSERT_EQ(client.sync.synchronize(false), 0u);
    pump(client, server);
    ASSERT_EQ(client.sync.syncStatus(), MMS_SYNC_STATUS_ASSOCIATED);
    ASSERT_EQ(server.sync.syncStatus(), MMS_SYNC_STATUS_ASSOCIATED);
    constexpr unsigned kSame = MmsSynchronizer::kRootLocal | MmsSynchronizer::kRootSynchronized;
    for (MemoryEnd* end : {&client, &server}) {
        EXPECT_EQ(end->sync.rootState("A"), kSame);
        EXPECT_EQ(end->sync.rootState("B"), kSame);
        // Both ends must reach the same verdict on C, since each of them sends by text in the
        // cases below.
        EXPECT_EQ(end->sync.rootState("C"), kSame | MmsSynchronizer::kRootTextAddress);
    }

    // Level is C's first value at the client and its second at the server.
    struct Case {
        // One transfer: the value is written at the sender's address and read at the receiver's,
        // which differ for root C. byText tells which form of address the message must carry.
        MemoryEnd* from;
        MemoryEnd* to;
        const char* root;
        const unsigned* fromAt;
        const unsigned* toAt;
        unsigned value;
        bool byText;
    } const cases[] = {
        {&client, &server, "C", kFirst, kSecond, 45, true},
        {&server, &client, "C", kSecond, kFirst, 65, true},
        {&client, &server, "A", kFirst, kFirst, 85, false},
    };
    for (const Case& c : cases) {
        c.to->received.clear();
        ASSERT_FALSE(MMS::mmsFailed(c.from->setLevel(c.root, c.value, c.fromAt)));
        ASSERT_EQ(c.from->sync.notify(), 0u);
        pump(client, server);
        ASSERT_EQ(c.to->count(Pdb::CMD_SET_PARAMETER), 1u) << c.root << " " << c.value;
        const Bytes& m = c.to->received.back();
        Mms::Received in;
        ASSERT_EQ(Mms::Decode_SetParameter(m.data(), static_cast<unsigned>(m.size()), in), 0u);
        EXPECT_EQ(in.addressText != nullptr, c.byText) << c.root << " " << c.value;
        // In the first case the client writes 45 at entry 0 and the server must hold it at entry
        // 1, where its own Level sits.
        EXPECT_EQ(c.to->level(c.root, c.toAt), c.value) << c.root;
    }
    // Entry 0 of the server's C is Boost with its default of 9. Had the client's fast address been
    // applied unchanged, the 45 would have landed here.
    EXPECT_EQ(server.level("C", kFirst), 9u) << "Boost is untouched";
}

// The roots are already equal after the association, so three blocks show that this transfer does
// not skip matching roots as the association does.
TEST(MmsSynchronizer, TransferOfAllRootsSendsEveryRootOnePerPull) {
    MemoryPair pair;
    pair.associate();
    ASSERT_EQ(pair.client.sync.transferAllParam(), 0u);
    pump(pair.client, pair.server);
    EXPECT_EQ(pair.server.count(Pdb::CMD_SET_PARAMETER_BLOCK), 3u);
    // The send handler in place before (none) is back: a change goes out as usual.
    ASSERT_FALSE(MMS::mmsFailed(pair.client.setLevel("A", 10)));
    ASSERT_EQ(pair.client.sync.notify(), 0u);
    pump(pair.client, pair.server);
    EXPECT_EQ(pair.server.level("A"), 10u);
}

TEST(MmsSynchronizer, AnalysisMatchesOnlyEqualMemories) {
    {
        MemoryPair pair;
        ASSERT_EQ(pair.client.sync.analyze(), 0u);
        pump(pair.client, pair.server);
        EXPECT_EQ(pair.client.sync.syncStatus(), MMS_SYNC_STATUS_ANALYZED);
        EXPECT_EQ(pair.client.sync.isTargetMatched(), 1u);
        // Carries on from the analysis: a matched client gets from ANALYZED to ASSOCIATED without
        // a new synchronize call.
        ASSERT_EQ(pair.client.sync.synchronizeWithoutDump(), 0u);
        pump(pair.client, pair.server);
        EXPECT_EQ(pair.client.sync.syncStatus(), MMS_SYNC_STATUS_ASSOCIATED);
    }
    {
        MemoryPair pair;
        ASSERT_FALSE(MMS::mmsFailed(pair.server.setLevel("C", 5)));
        ASSERT_EQ(pair.client.sync.analyze(), 0u);
        pump(pair.client, pair.server);
        // A mismatch is a result and not a failure, so the analysis still ends in ANALYZED and
        // just isTargetMatched tells the cases apart.
        EXPECT_EQ(pair.client.sync.syncStatus(), MMS_SYNC_STATUS_ANALYZED);
        EXPECT_EQ(pair.client.sync.isTargetMatched(), 0u);
    }
    {
        // Two memories without roots count as equal, as there is nothing to differ. The buffer
        // size is then 2 * 0 + 255.
        MemoryEnd empty(false, {});
        MemoryEnd peer(true, {});
        EXPECT_EQ(Mms::getMaxBufferSize(*empty.facade), 255u);
        ASSERT_EQ(empty.sync.analyze(), 0u);
        pump(empty, peer);
        EXPECT_EQ(empty.sync.syncStatus(), MMS_SYNC_STATUS_ANALYZED);
        EXPECT_EQ(empty.sync.isTargetMatched(), 1u);
    }
}

TEST(MmsSynchronizer, MaxBufferSizeIsTwiceTheLargestRootPlus255) {
    MemoryEnd end(false);
    uint32 size = 0;
    // Measuring A is enough as long as neither B nor C exports more. A size of 400, for example,
    // would give 1055.
    ASSERT_EQ(end.facade->getExportDataSizeFast(&size, "A", nullptr, 0, 1), 0u);
    EXPECT_EQ(Mms::getMaxBufferSize(*end.facade), 2 * size + 255);
}

TEST(MmsSynchronizer, ReceivedMessagesThatCannotBeTakenWriteNothing) {
    MemoryPair pair;
    pair.associate();
    // Holds six elements so that the array is long enough for the depth claimed later, though the
    // encoder is told 1.
    const unsigned deep[6] = {4, 0, 0, 0, 0, 0};
    struct Case {
        const char* what;
        const char* name;
        unsigned depth;
    } const cases[] = {{"another name", "Other", 1}, {"depth 6", "Memory", 6}};
    for (const Case& c : cases) {
        BufferView view(0x1000);
        unsigned size = 0;
        // The encoder refuses a depth above 5, so the message is written by hand from one of depth 1.
        ASSERT_EQ(Mms::Encode_SetParameter(view, HVariant(unsigned(900)), 0xA1, c.name, "A", nullptr, deep,
                                           kNoChannels, 1, &size),
                  0u);
        Bytes m = view.frames()[0];
        if (c.depth == 6) {
            // Patch the depth item (u16 after option, name and root) to 6.
            const size_t at = 9 + (5 + 1) + (5 + 7) + (5 + 2) + 5;
            // Guards the computed offset: if the message layout changes, this stops the test
            // before it patches some other byte.
            ASSERT_EQ(m[at + 1], 1u);
            m[at + 1] = 6;
        }
        // Handed directly to the receiver, without the pump, so that its result code can be
        // checked. 900 differs from the 100 already held, so a write that slipped through would
        // show.
        EXPECT_EQ(pair.server.sync.receiveSetParameter(m.data(), static_cast<unsigned>(m.size())), 0x80000007u)
            << c.what;
        EXPECT_EQ(pair.server.level("A"), 100u) << c.what;
    }
}

TEST(MmsSynchronizer, ReadOnlyFacadeRefusesReceivedValues) {
    MemoryEnd client(false);
    // Only the server's facade is read-only. The association must still complete, because both
    // memories are equal and no root has to be written.
    MemoryEnd server(true, {"A", "B", "C"}, true);
    ASSERT_EQ(client.sync.synchronize(false), 0u);
    pump(client, server);
    ASSERT_EQ(server.sync.syncStatus(), MMS_SYNC_STATUS_ASSOCIATED);
    BufferView view(0x1000);
    unsigned size = 0;
    ASSERT_EQ(Mms::Encode_SetParameter(view, HVariant(unsigned(900)), 0xA1, "Memory", "A", nullptr, kLevel,
                                       kNoChannels, 1, &size),
              0u);
    const Bytes m = view.frames()[0];
    // Clears log lines left from the association, so the count below covers just the two refused
    // messages.
    hlib_test::resetHooks();
    EXPECT_EQ(server.sync.receiveSetParameter(m.data(), static_cast<unsigned>(m.size())), 0x8000000Au);
    // The same message again: the caller gets the error code each time, while the log entry
    // appears for the first refusal alone.
    EXPECT_EQ(server.sync.receiveSetParameter(m.data(), static_cast<unsigned>(m.size())), 0x8000000Au);
    EXPECT_EQ(server.level("A"), 100u);
    size_t refusals = 0;
    for (const hlib_test::LogLine& line : hlib_test::logLines())
        refusals += line.file.find("comctrl_MmsSynchronizer") != std::string::npos;
    EXPECT_EQ(refusals, 1u) << "logged once per association";
}

TEST(MmsSynchronizer, WithoutHandlerOrFacade) {
    // A bare synchronizer, with no initialize, port or facade. Each call must come back with its
    // own result code instead of reaching for a missing partner.
    MmsSynchronizer sync;
    BufferView view(64);
    unsigned size = 0;
    bool again = false;
    EXPECT_EQ(sync.eventSend(view, &size, &again), 0x80000000u);
    EXPECT_EQ(sync.notify(), 0x80000006u) << "no port";
    // The name is 27 characters long, and the facade pointer is null as well.
    EXPECT_EQ(sync.setFacade("a name longer than 24 chars", nullptr, nullptr, 0, 1), 0x80000000u);
    EXPECT_EQ(sync.clearRootState(), 0x80000000u);
    EXPECT_EQ(sync.setRootState("A", true), 0x80000002u);
    // rootState returns state bits and not a result code, so 0 here means that no bit is set, not
    // that the call succeeded.
    EXPECT_EQ(sync.rootState(""), 0u);
}

}  // namespace
