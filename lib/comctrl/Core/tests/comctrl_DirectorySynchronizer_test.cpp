// Directory synchronizers with their transferers, each component on a port that hands its
// messages to the test: a pair wired back to back, or one side fed with made-up messages.
#include "comctrl_DirectorySynchronizer.h"
#include "comctrl_FileAccessor.h"
#include "comctrl_FileTestSupport.h"
#include "fcache_MBDF.h"
#include "hlib_TestHooks.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace ComControl;
using comctrl_test::FaultyFileAccessor;
using comctrl_test::LinearView;
using comctrl_test::listTree;
using comctrl_test::MessagePort;
using comctrl_test::readFile;
using comctrl_test::under;
using comctrl_test::writeFile;
namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

namespace {

// Runs two synchronizers and their transferers in the test's own thread, with no sockets or
// waiting. Messages a component writes collect in its port's out queue, and the pair fixture's
// pump moves them to the matching port of the peer, where delivery may queue further messages.
// Time passes only as the milliseconds handed to periodicHandle, so a test decides which side acts
// next and can look at the states in between. Some tests skip the peer and deliver encoded
// messages straight to one port, and the last one checks the two strategies for remembering
// received files without any synchronizer.
constexpr unsigned kTag = 16;

// Counts notifications so that a test can tell that the synchronizer reported a change to its
// unit.
class CountingUnit final : public IUnitComponentObserver {
public:
    uint32 notify(const UnitComponent&) override {
        ++notified;
        return 0;
    }
    unsigned notified = 0;
};

// Joins bytes 5 to 7, highest first, into a 24-bit command: 0x02, 0x00, 0x03 give 0x020003. A
// message under nine bytes yields 0 instead of being read past its end.
unsigned commandOf(const Bytes& m) { return m.size() >= 9 ? (m[5] << 16) | (m[6] << 8) | m[7] : 0; }

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Encodes one message with an encoder of the directory protocol.
template <class F>
Bytes encode(F f) {
    // One message must fit in these 4096 bytes. The encoder moves pos forward from 0, and the
    // final value tells how many bytes belong to the message.
    LinearView view(4096);
    unsigned pos = 0;
    EXPECT_EQ(f(view, &pos), 0u);
    return view.message(pos);
}

Bytes startDirSync(unsigned tag = 7) {
    return encode([&](IWriteBuffer& v, unsigned* p) { return DirectorySynchronizeProtocol::Encode_StartDirSync(v, p, "DIR", tag); });
}
// Tag 0 matches what the synchronizer puts in its own questions, as the first test checks.
Bytes existFile(const char* name) {
    return encode([&](IWriteBuffer& v, unsigned* p) { return DirectorySynchronizeProtocol::Encode_ExistFile(v, p, "DIR", 0, name); });
}
Bytes existAnswer(const char* name, unsigned result) {
    return encode(
        [&](IWriteBuffer& v, unsigned* p) { return DirectorySynchronizeProtocol::Encode_ExistAnswer(v, p, "DIR", 0, name, result); });
}

struct Answer {
    unsigned tag = 0;
    unsigned result = 0;
    std::string file;
};

Answer existAnswerOf(const Bytes& m) {
    Answer a;
    const char* file = nullptr;
    EXPECT_EQ(DirectorySynchronizeProtocol::Decode_ExistFileAnswer(m.data(), static_cast<unsigned>(m.size()), "DIR",
                                                                   &a.tag, &file, &a.result),
              0u);
    // Copied into a string so that the Answer does not depend on the message buffer, which tests
    // clear while they go on.
    a.file = file != nullptr ? file : "";
    return a;
}

// Result and tag of any three-item answer.
Answer answerOf(const Bytes& m) {
    Answer a;
    using Decoder = uint32 (*)(const unsigned char*, unsigned, const char*, unsigned*, unsigned*);
    Decoder d = nullptr;
    // The four answers share one decoder signature, so the command only selects the function. Any
    // other command is recorded as a failure and returns before the null decoder could be called.
    switch (commandOf(m)) {
        case CNP_COMMAND_DS_STARTDIRSYNC_ANSWER: d = &DirectorySynchronizeProtocol::Decode_StartDirSyncAnswer; break;
        case CNP_COMMAND_DS_REQDIRSYNC_ANSWER: d = &DirectorySynchronizeProtocol::Decode_ReqDirSyncAnswer; break;
        case CNP_COMMAND_DS_FINISHDIRSYNC_ANSWER: d = &DirectorySynchronizeProtocol::Decode_FinishDirSyncAnswer; break;
        case CNP_COMMAND_DS_COMPLITEDDIR_ANSWER: d = &DirectorySynchronizeProtocol::Decode_ComplitedDirAnswer; break;
        default: ADD_FAILURE() << std::hex << commandOf(m); return a;
    }
    EXPECT_EQ(d(m.data(), static_cast<unsigned>(m.size()), "DIR", &a.tag, &a.result), 0u);
    return a;
}

// Passes every name except those of one extension.
class ExtensionFilter final : public IDirSyncStrategy {
public:
    // Looks at the last four characters only, so "skip.bak" is filtered and "skip.bak2" is not. A
    // null name is treated as empty and passes.
    bool isSendFiltered(const char* name) override {
        const std::string n = name != nullptr ? name : "";
        return n.size() >= 4 && n.compare(n.size() - 4, 4, ".bak") == 0;
    }
};

// One end: a synchronizer on root "<base>/DIR", temporary folder "<base>/_DIR".
struct Side {
    Side(const std::string& base, bool serverSide, bool timeStamp) : root(base + "/DIR") {
        fs::create_directories(root);
        EXPECT_EQ(files[0].initialize(1, root.c_str(), 256, '/', nullptr), 0u);
        EXPECT_EQ(files[1].initialize(1, root.c_str(), 256, '/', nullptr), 0u);
        EXPECT_EQ(ds.initialize(serverSide, unit, 3, 1), 0u);
        EXPECT_EQ(ds.registDirectory("DIR", root.c_str(), 100, kTag, timeStamp, &filter, nullptr), 0u);
        // The transferers are taken from the synchronizer after the directory is registered, and
        // are then given accessors that wrap the real ones, so that a test can make a single file
        // operation fail.
        tx = ds.transferer(DUPLEX_SEND, 0);
        rx = ds.transferer(DUPLEX_RECEIVE, 0);
        EXPECT_EQ(tx->setAccessor("DIR", &faulty, kTag), 0u);
        EXPECT_EQ(rx->setAccessor("DIR", &faultyRx, kTag), 0u);
        EXPECT_EQ(ds.setPortName("DDIR"), 0u);
        // Names cross over between the ends: the server side sends on u000, which the other side
        // receives on, and d000 carries the opposite direction.
        EXPECT_EQ(tx->setPortName(serverSide ? "u000" : "d000"), 0u);
        EXPECT_EQ(rx->setPortName(serverSide ? "d000" : "u000"), 0u);
        dsPort = std::make_unique<MessagePort>(ds);
        txPort = std::make_unique<MessagePort>(*tx);
        rxPort = std::make_unique<MessagePort>(*rx);
        EXPECT_EQ(ds.setPort(dsPort.get()), 0u);
        EXPECT_EQ(tx->setPort(txPort.get()), 0u);
        EXPECT_EQ(rx->setPort(rxPort.get()), 0u);
    }
    std::string at(const std::string& name) const { return root + "/" + name; }

    std::string root;
    FileAccessor files[2];
    // Members are initialized in declaration order, so the accessors have to stand above the
    // wrappers built on them.
    FaultyFileAccessor faulty{files[0]};
    FaultyFileAccessor faultyRx{files[1]};
    CountingUnit unit;
    ExtensionFilter filter;
    DirectorySynchronizer ds;
    FileTransferer* tx = nullptr;
    FileTransferer* rx = nullptr;
    std::unique_ptr<MessagePort> dsPort;
    std::unique_ptr<MessagePort> txPort;
    std::unique_ptr<MessagePort> rxPort;
};

class DirSyncPair : public ::testing::Test {
protected:
    void SetUp() override {
        hlib_test::resetHooks();
        ASSERT_FALSE(folder.path().empty());
        // The side called a is built as the server side and b as its counterpart. In the exchange
        // a is the one started, so b takes the passive role.
        a = std::make_unique<Side>(under(folder, "a"), true, true);
        b = std::make_unique<Side>(under(folder, "b"), false, true);
    }

    // Carries every written message to the peer until none is left; drop decides which are lost.
    void pump() {
        struct Route {
            MessagePort* from;
            MessagePort* to;
        };
        // Three links with two directions each: synchronizer to synchronizer, a's sender with b's
        // receiver, and b's sender with a's receiver. The return direction of a transfer link
        // carries the answers.
        const Route routes[] = {{a->dsPort.get(), b->dsPort.get()}, {b->dsPort.get(), a->dsPort.get()},
                                {a->txPort.get(), b->rxPort.get()}, {b->rxPort.get(), a->txPort.get()},
                                {b->txPort.get(), a->rxPort.get()}, {a->rxPort.get(), b->txPort.get()}};
        // The bound turns a pair that keeps answering itself forever into a test failure instead
        // of a hang.
        for (int round = 0; round < 100000; ++round) {
            bool moved = false;
            for (const Route& r : routes) {
                while (!r.from->out.empty()) {
                    // Copied and removed before delivery, because handling a message can add new
                    // ones to the queues while this loop is running.
                    const Bytes m = r.from->out.front();
                    r.from->out.pop_front();
                    moved = true;
                    // The observer runs before the drop decision and before delivery. It therefore
                    // also sees messages that get lost, and finds the receiver as it was before
                    // the message took effect.
                    if (onMessage) onMessage(m);
                    if (drop && drop(m)) continue;
                    (void)r.to->deliver(m);
                }
            }
            if (!moved) return;
        }
        ADD_FAILURE() << "messages never settle";
    }
    // Both sides make their pass before anything is carried, so messages written in the same tick
    // cross each other. A test that needs one side to act alone calls periodicHandle itself.
    void tick(unsigned ms = 50) {
        (void)a->ds.periodicHandle(ms);
        (void)b->ds.periodicHandle(ms);
        pump();
    }
    // The condition is tested before each tick and once more after the last, so a state already
    // reached costs no tick. The default of 400 ticks at 50 ms stands for 20 seconds handed to the
    // components.
    bool tickUntil(const std::function<bool()>& done, unsigned ticks = 400) {
        for (unsigned k = 0; k < ticks; ++k) {
            if (done()) return true;
            tick();
        }
        return done();
    }
    bool bothSynchronized() {
        // The state alone is not enough: after the exchange, a side can be synchronized and still
        // have changes queued or a file in its sender. The empty sender names cover a file that
        // has left the queue but is not finished.
        return a->ds.syncStatus() == DirectorySynchronizer::SYNC_SYNCHRONIZED &&
               b->ds.syncStatus() == DirectorySynchronizer::SYNC_SYNCHRONIZED && !a->ds.hasSendingFiles() &&
               !b->ds.hasSendingFiles() && a->ds.getRequestedAllFileNum() == 0 &&
               b->ds.getRequestedAllFileNum() == 0 && a->tx->fileName()[0] == '\0' && b->tx->fileName()[0] == '\0';
    }
    // Starts A as the source and runs the initial exchange to its end.
    void exchange() {
        ASSERT_EQ(a->ds.start(false), 0u);
        pump();
        ASSERT_TRUE(tickUntil([&] { return bothSynchronized(); }));
    }
    static std::vector<std::string> filesOf(const Side& s) {
        std::vector<std::string> out;
        // Compares name and size only, such as "differs:5000", so tests that care about the bytes
        // read the file as well.
        for (const std::string& n : listTree(s.root)) out.push_back(n + ":" + std::to_string(readFile(s.at(n)).size()));
        return out;
    }

    hlib_test::TestFolder folder{"/tmp/comctrl_dsync_XXXXXX"};
    std::unique_ptr<Side> a;
    std::unique_ptr<Side> b;
    std::function<void(const Bytes&)> onMessage;
    std::function<bool(const Bytes&)> drop;
};

}  // namespace

TEST_F(DirSyncPair, PassiveSideAnswersAtOnceOrAfterItsLastQuestion) {
    // Empty: answered at once with the request's tag.
    ASSERT_EQ(b->dsPort->deliver(startDirSync(7)), 0u);
    ASSERT_EQ(b->dsPort->out.size(), 1u);
    EXPECT_EQ(commandOf(b->dsPort->out[0]), CNP_COMMAND_DS_STARTDIRSYNC_ANSWER);
    EXPECT_EQ(answerOf(b->dsPort->out[0]).tag, 7u);
    EXPECT_EQ(answerOf(b->dsPort->out[0]).result, 0u);
    EXPECT_EQ(b->ds.getStatus(), DIR_SYNC_STATUS_SYNCHRONIZING);

    // Three files: three ExistFile (tag 0) in one periodic pass, the answer after the third reply.
    b->dsPort->deliver(encode([](IWriteBuffer& v, unsigned* p) {
        // Ends the first synchronization, so that b is idle again and can take a second start with
        // files present.
        return DirectorySynchronizeProtocol::Encode_FinishDirSync(v, p, "DIR", 1);
    }));
    ASSERT_TRUE(tickUntil([&] { return b->ds.syncStatus() == DirectorySynchronizer::SYNC_IDLE; }, 10));
    // The pass after writing lets b learn of the files before the start arrives; the count of
    // three is expected right after the start, with no further pass.
    for (const char* f : {"f1", "f2", "f3"}) writeFile(b->at(f), bytesOf(f));
    (void)b->ds.periodicHandle(50);
    b->dsPort->out.clear();
    ASSERT_EQ(b->dsPort->deliver(startDirSync(9)), 0u);
    // With files of its own b cannot answer yet: it has to ask the source about each one, and the
    // questions go out in the next periodic pass.
    EXPECT_TRUE(b->dsPort->out.empty());
    EXPECT_EQ(b->ds.getRequestedFileNum(true), 3u);
    (void)b->ds.periodicHandle(50);
    ASSERT_EQ(b->dsPort->out.size(), 3u);
    std::vector<std::string> asked;
    for (const Bytes& m : b->dsPort->out) {
        ASSERT_EQ(commandOf(m), CNP_COMMAND_DS_EXISTFILE);
        // Preset to a value the message does not hold, so the check for 0 proves that the decoder
        // wrote it.
        unsigned tag = 99;
        const char* file = nullptr;
        ASSERT_EQ(DirectorySynchronizeProtocol::Decode_ExistFile(m.data(), static_cast<unsigned>(m.size()), "DIR",
                                                                 &tag, &file),
                  0u);
        EXPECT_EQ(tag, 0u);
        asked.emplace_back(file);
    }
    EXPECT_EQ(b->ds.getRequestedFileNum(true), 0u);
    b->dsPort->out.clear();
    for (size_t k = 0; k < asked.size(); ++k) {
        ASSERT_EQ(b->dsPort->deliver(existAnswer(asked[k].c_str(), DS_RESULT_HAS_FILE)), 0u);
        // With three questions the queue holds 0, 0 and then 1 message: the start is answered only
        // by the reply that settles the last open question.
        ASSERT_EQ(b->dsPort->out.size(), k + 1 == asked.size() ? 1u : 0u) << k;
    }
    EXPECT_EQ(commandOf(b->dsPort->out[0]), CNP_COMMAND_DS_STARTDIRSYNC_ANSWER);
    // The delayed answer carries the tag the directory was registered with, 16, and not the 9 of
    // the request; the immediate answer above echoed the request's 7.
    EXPECT_EQ(answerOf(b->dsPort->out[0]).tag, kTag);
    for (const char* f : {"f1", "f2", "f3"}) EXPECT_TRUE(fs::exists(b->at(f))) << f;
}

TEST_F(DirSyncPair, InitialExchangeMakesThePassiveSideACopy) {
    writeFile(a->at("same"), bytesOf("identical"));
    writeFile(b->at("same"), bytesOf("identical"));
    writeFile(a->at("differs"), Bytes(5000, 1));
    writeFile(b->at("differs"), Bytes(10, 2));
    writeFile(a->at("only.a"), Bytes(3000, 3));
    writeFile(b->at("only.b"), bytesOf("lost"));
    // Gives both sides a pass to notice the prepared files before the start is sent.
    tick();
    bool dataSeen = false;
    onMessage = [&](const Bytes& m) {
        // Only the first offer is examined. It is seen before it is delivered, so the deletion
        // found here cannot be an effect of the transfer.
        if (commandOf(m) == CNP_COMMAND_FT_STARTSEND && !dataSeen) {
            dataSeen = true;
            // The passive side deleted what the source lacks before any file arrived.
            EXPECT_FALSE(fs::exists(b->at("only.b")));
        }
    };
    exchange();
    EXPECT_TRUE(dataSeen);
    EXPECT_EQ(filesOf(*a), filesOf(*b));
    // Equal listings prove equal sizes only, so the content of the replaced file is compared
    // separately.
    EXPECT_EQ(readFile(b->at("differs")), Bytes(5000, 1));
    EXPECT_TRUE(a->ds.isActive());
    EXPECT_FALSE(b->ds.isActive());
    EXPECT_EQ(a->ds.getStatus(), DIR_SYNC_STATUS_SYNCHRONIZED);
    EXPECT_GE(b->unit.notified, 1u);
    EXPECT_TRUE(listTree(under(folder, "a/_DIR")).empty());
    EXPECT_TRUE(listTree(under(folder, "b/_DIR")).empty());
}

// A file both hold is offered: skipped when both are containers with the same UUID, sent when
// plain.
TEST_F(DirSyncPair, SharedContainersAreSkippedPlainFilesSent) {
    const std::array<unsigned char, 16> uuid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (Side* s : {a.get(), b.get()}) {
        FILECACHE::MBDF c;
        // Both sides build the container from the same 16 bytes, so the UUIDs agree although the
        // files are written independently.
        ASSERT_EQ(c.initialize("Scene", "Prod", 1, uuid.data(), 16), 0u);
        ASSERT_EQ(c.writeAll(s->at("scene").c_str(), nullptr, nullptr, false), 0u);
        writeFile(s->at("plain"), bytesOf("same bytes"));
    }
    tick();
    std::vector<std::string> sent;
    onMessage = [&](const Bytes& m) {
        // Counts data messages, not offers: the container may be offered but must not appear here.
        // The ten bytes of "plain" are expected in a single data message, hence exactly one entry.
        if (commandOf(m) != CNP_COMMAND_FT_SEND) return;
        const char* name = nullptr;
        const char* file = nullptr;
        unsigned offset = 0;
        const unsigned char* bytes = nullptr;
        unsigned count = 0;
        bool last = false;
        unsigned tag = 0;
        if (FileTransfererProtocol::Decode_Send(m.data(), static_cast<unsigned>(m.size()), &name, &file, &offset,
                                                &bytes, &count, &last, &tag) == 0) {
            sent.emplace_back(file);
        }
    };
    exchange();
    EXPECT_EQ(sent, std::vector<std::string>{"plain"});
    EXPECT_TRUE(fs::exists(b->at("scene")));
}

TEST_F(DirSyncPair, AnEmptySourceCompletesAtTheNextPass) {
    writeFile(b->at("x"), bytesOf("x"));
    tick();
    ASSERT_EQ(a->ds.start(false), 0u);
    pump();
    // b asks about x in its next pass; a, with nothing to send, completes in that same pass.
    (void)a->ds.periodicHandle(50);
    // Only a has made its pass, so b's question about x has not been written and the start is
    // still unanswered.
    EXPECT_EQ(a->ds.syncStatus(), DirectorySynchronizer::SYNC_STARTING);  // b still asks about x
    (void)b->ds.periodicHandle(50);
    pump();
    // This one pump carries the question, the reply that a lacks x, the deletion and the delayed
    // start answer. After that, a's next pass finds nothing to send and completes.
    EXPECT_EQ(b->ds.syncStatus(), DirectorySynchronizer::SYNC_EXCHANGING);
    EXPECT_FALSE(fs::exists(b->at("x")));
    (void)a->ds.periodicHandle(50);
    EXPECT_EQ(a->ds.syncStatus(), DirectorySynchronizer::SYNC_SYNCHRONIZED);
    pump();
    EXPECT_EQ(b->ds.syncStatus(), DirectorySynchronizer::SYNC_SYNCHRONIZED);
}

TEST_F(DirSyncPair, RequestsThatDoNotFitTheStateAreRefused) {
    const Bytes reqDirSync = encode([](IWriteBuffer& v, unsigned* p) {
        return DirectorySynchronizeProtocol::Encode_ReqDirSync(v, p, "DIR", 5);
    });
    const Bytes complited = encode([](IWriteBuffer& v, unsigned* p) {
        return DirectorySynchronizeProtocol::Encode_ComplitedDir(v, p, "DIR", 5);
    });
    // Not exchanging: ComplitedDir refused; ExistFile answered before any start.
    writeFile(b->at("here"), bytesOf("1"));
    tick();
    // Delivery succeeds even for a refused request; the refusal shows in the result of the answer,
    // which the peer gets to see.
    ASSERT_EQ(b->dsPort->deliver(complited), 0u);
    ASSERT_EQ(b->dsPort->out.size(), 1u);
    EXPECT_EQ(answerOf(b->dsPort->out[0]).result, DS_RESULT_STATE);
    b->dsPort->out.clear();
    ASSERT_EQ(b->dsPort->deliver(existFile("here")), 0u);
    ASSERT_EQ(b->dsPort->out.size(), 1u);
    EXPECT_EQ(existAnswerOf(b->dsPort->out[0]).result, DS_RESULT_HAS_FILE);
    EXPECT_EQ(existAnswerOf(b->dsPort->out[0]).file, "here");
    b->dsPort->out.clear();

    exchange();
    struct Case {
        const char* what;
        Bytes request;
        unsigned command;
        uint32 result;
    };
    // Once synchronized, a repeated start is answered as already started, while a request to
    // synchronize is refused for its state. Neither may move the side out of the synchronized
    // state.
    const Case cases[] = {
        {"StartDirSync", startDirSync(5), CNP_COMMAND_DS_STARTDIRSYNC_ANSWER, DS_RESULT_STARTED},
        {"ReqDirSync", reqDirSync, CNP_COMMAND_DS_REQDIRSYNC_ANSWER, DS_RESULT_STATE},
    };
    // Runs on the active and the passive side alike, since the answers must not depend on the
    // role.
    for (Side* s : {a.get(), b.get()}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            s->dsPort->out.clear();
            ASSERT_EQ(s->dsPort->deliver(c.request), 0u);
            ASSERT_EQ(s->dsPort->out.size(), 1u);
            EXPECT_EQ(commandOf(s->dsPort->out[0]), c.command);
            EXPECT_EQ(answerOf(s->dsPort->out[0]).result, c.result);
            EXPECT_EQ(answerOf(s->dsPort->out[0]).tag, 5u);
            EXPECT_EQ(s->ds.syncStatus(), DirectorySynchronizer::SYNC_SYNCHRONIZED);
        }
        s->dsPort->out.clear();
    }
}

// Peer names are looked up exactly and only ever delete a file this side asked about.
TEST_F(DirSyncPair, PeerNamesAreExactAndNeverDeleteUnaskedFiles) {
    // Chosen so that "a?" and "a*" would match real files if names were treated as patterns; the
    // sentinel next to the root is what "../sentinel" would reach if paths were followed.
    for (const char* f : {"a1", "ab", "x"}) writeFile(b->at(f), bytesOf(f));
    writeFile(under(folder, "b/sentinel"), bytesOf("outside"));
    tick();
    struct Case {
        const char* name;
        uint32 result;
    };
    const Case asks[] = {{"*", DS_RESULT_NO_FILE},    {"?", DS_RESULT_NO_FILE},   {"a?", DS_RESULT_NO_FILE},
                         {"a*", DS_RESULT_NO_FILE},   {"sub/x", DS_RESULT_NO_FILE}, {"../x", DS_RESULT_NO_FILE},
                         {".", DS_RESULT_NO_FILE},    {"../sentinel", DS_RESULT_NO_FILE},
                         {"", DS_RESULT_NO_FILE},     {"ab", DS_RESULT_HAS_FILE}};
    for (const Case& c : asks) {
        SCOPED_TRACE(c.name);
        b->dsPort->out.clear();
        ASSERT_EQ(b->dsPort->deliver(existFile(c.name)), 0u);
        ASSERT_EQ(b->dsPort->out.size(), 1u);
        EXPECT_EQ(existAnswerOf(b->dsPort->out[0]).result, c.result);
        // The answer repeats the name exactly as asked, also when no file is found, so the asker
        // can match it to its question.
        EXPECT_EQ(existAnswerOf(b->dsPort->out[0]).file, c.name);
    }
    // b is passive and has asked about its three files; answers about other names delete nothing.
    b->dsPort->out.clear();
    ASSERT_EQ(b->dsPort->deliver(startDirSync(1)), 0u);
    (void)b->ds.periodicHandle(50);
    ASSERT_EQ(b->dsPort->out.size(), 3u);
    b->dsPort->out.clear();
    for (const char* name : {"*", "a?", "?", "never", "sub/x", "../sentinel", "."}) {
        // None of these names was asked about, so the replies must neither delete anything nor
        // count towards the three open questions. The queue staying empty below shows that the
        // start is still waiting.
        ASSERT_EQ(b->dsPort->deliver(existAnswer(name, DS_RESULT_NO_FILE)), 0u);
    }
    for (const char* f : {"a1", "ab", "x"}) EXPECT_TRUE(fs::exists(b->at(f))) << f;
    EXPECT_TRUE(fs::exists(under(folder, "b/sentinel")));
    EXPECT_TRUE(b->dsPort->out.empty());
    // The names it asked about: the one the source lacks goes, then the start is answered.
    ASSERT_EQ(b->dsPort->deliver(existAnswer("ab", DS_RESULT_HAS_FILE)), 0u);
    ASSERT_EQ(b->dsPort->deliver(existAnswer("a1", DS_RESULT_NO_FILE)), 0u);
    // If the repeated reply counted, ab, a1 and a1 would already make three and the start would be
    // answered before x was settled.
    ASSERT_EQ(b->dsPort->deliver(existAnswer("a1", DS_RESULT_NO_FILE)), 0u);  // once only
    EXPECT_TRUE(b->dsPort->out.empty());
    ASSERT_EQ(b->dsPort->deliver(existAnswer("x", DS_RESULT_HAS_FILE)), 0u);
    EXPECT_FALSE(fs::exists(b->at("a1")));
    EXPECT_TRUE(fs::exists(b->at("ab")));
    EXPECT_TRUE(fs::exists(b->at("x")));
    ASSERT_EQ(b->dsPort->out.size(), 1u);
    EXPECT_EQ(commandOf(b->dsPort->out[0]), CNP_COMMAND_DS_STARTDIRSYNC_ANSWER);
}

// A local file whose name the file layer refuses is never offered, and its deletion touches no
// other entry.
TEST_F(DirSyncPair, RefusedLocalNamesStayLocal) {
    exchange();
    // Read as a pattern, "a*b" also matches "aXb", so the second file reveals any lookup or
    // deletion that expands the name.
    writeFile(a->at("a*b"), bytesOf("star"));
    writeFile(a->at("aXb"), bytesOf("plain"));
    ASSERT_TRUE(tickUntil([&] { return fs::exists(b->at("aXb")) && bothSynchronized(); }));
    // The absence of a file proves nothing until the sender has had its chance, so a few more
    // ticks pass first.
    for (int k = 0; k < 5; ++k) tick();
    EXPECT_FALSE(fs::exists(b->at("a*b")));
    fs::remove(a->at("a*b"));
    for (int k = 0; k < 5; ++k) tick();
    EXPECT_TRUE(fs::exists(a->at("aXb")));
    EXPECT_TRUE(fs::exists(b->at("aXb")));
}

TEST_F(DirSyncPair, ChangesAfterTheExchangeReachThePeer) {
    writeFile(a->at("old"), bytesOf("old"));
    exchange();
    // Starts the log afresh, so the deletions counted at the end belong to this part of the test.
    hlib_test::resetHooks();
    // Added on either side, modified, filtered, deleted.
    writeFile(b->at("fromB"), Bytes(4097, 4));
    writeFile(a->at("fromA"), Bytes(10, 5));
    writeFile(a->at("skip.bak"), bytesOf("filtered"));
    ASSERT_TRUE(tickUntil([&] { return fs::exists(a->at("fromB")) && fs::exists(b->at("fromA")) && bothSynchronized(); }));
    EXPECT_EQ(readFile(a->at("fromB")), Bytes(4097, 4));
    writeFile(a->at("fromA"), Bytes(20, 6));
    ASSERT_TRUE(tickUntil([&] { return readFile(b->at("fromA")) == Bytes(20, 6) && bothSynchronized(); }));
    fs::remove(a->at("old"));
    ASSERT_TRUE(tickUntil([&] { return !fs::exists(b->at("old")) && bothSynchronized(); }));
    // Leaves room for an unwanted echo of the deletion to show up in the log before the lines are
    // counted.
    for (int k = 0; k < 5; ++k) tick();
    EXPECT_FALSE(fs::exists(b->at("skip.bak")));
    unsigned deleted = 0;
    for (const auto& line : hlib_test::logLines()) {
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test.
        if (line.message.rfind("[i] ------ old deleted [", 0) == 0) ++deleted;
        // The file received from the peer is not sent back, so b never reports "old" itself.
    }
    EXPECT_EQ(deleted, 2u);  // a's own deletion and b's deletion on the peer's request
    EXPECT_EQ(filesOf(*a).size(), filesOf(*b).size() + 1);  // only the filtered file differs
}

TEST_F(DirSyncPair, StopDuringATransferWaitsForBothTransferers) {
    writeFile(a->at("big"), Bytes(1u << 20, 7));
    tick();
    // Hold the data: both transferers stay busy with the file.
    drop = [](const Bytes& m) { return commandOf(m) == CNP_COMMAND_FT_SEND_ANSWER; };
    ASSERT_EQ(a->ds.start(false), 0u);
    pump();
    ASSERT_TRUE(tickUntil([&] { return b->rx->getStatus() == FILE_TRANS_STATUS_RECEIVING; }, 20));
    EXPECT_EQ(a->tx->getStatus(), FILE_TRANS_STATUS_SENDING);
    ASSERT_EQ(a->ds.stop(), 0u);
    // The stop is passed on to b, and neither side may report idle while a transferer still holds
    // the file.
    EXPECT_EQ(a->ds.getStatus(), DIR_SYNC_STATUS_STOPPING);
    pump();
    EXPECT_EQ(b->ds.getStatus(), DIR_SYNC_STATUS_STOPPING);
    drop = nullptr;
    // Idle has to come from the transferers letting go of the file, which the empty file names
    // below confirm. The exchange afterwards shows that no leftover of the broken transfer blocks
    // a new start.
    ASSERT_TRUE(tickUntil([&] {
        return a->ds.getStatus() == DIR_SYNC_STATUS_IDLE && b->ds.getStatus() == DIR_SYNC_STATUS_IDLE;
    }));
    EXPECT_EQ(a->tx->fileName()[0], '\0');
    EXPECT_EQ(b->rx->fileName()[0], '\0');
    // And it starts again.
    exchange();
    EXPECT_EQ(readFile(b->at("big")), Bytes(1u << 20, 7));
}

TEST_F(DirSyncPair, RequestedFileCounts) {
    for (const char* f : {"1", "2", "3"}) writeFile(a->at(f), bytesOf(f));
    tick();
    ASSERT_EQ(a->ds.start(false), 0u);
    EXPECT_EQ(a->ds.getStatus(), DIR_SYNC_STATUS_SYNCHRONIZING);
    pump();
    // With true the count covers files queued by the exchange, with false those queued by later
    // changes; here all three belong to the exchange.
    EXPECT_EQ(a->ds.getRequestedFileNum(true), 3u);
    EXPECT_EQ(a->ds.getRequestedFileNum(false), 0u);
    (void)a->ds.periodicHandle(50);  // one transferer: one file taken
    EXPECT_EQ(a->ds.getRequestedFileNum(true), 2u);
    ASSERT_TRUE(tickUntil([&] { return bothSynchronized(); }));
    writeFile(a->at("4"), bytesOf("4"));
    writeFile(a->at("5"), bytesOf("5"));
    (void)a->ds.periodicHandle(50);
    EXPECT_EQ(a->ds.getRequestedFileNum(false), 1u);  // one queued, one taken by the transferer
    // The sum of both kinds: 0 left from the exchange plus 1 queued change. The file in the
    // transferer is in neither count.
    EXPECT_EQ(a->ds.getRequestedAllFileNum(), 1u);
}

// Settled: a message that found no room is written again by the next periodic pass.
TEST_F(DirSyncPair, AQuestionThatFoundNoRoomIsAskedLater) {
    for (const char* f : {"f1", "f2"}) writeFile(b->at(f), bytesOf(f));
    tick();
    ASSERT_EQ(b->dsPort->deliver(startDirSync(1)), 0u);
    // Too little room for one question, so the pass cannot write anything.
    b->dsPort->room = 20;
    (void)b->ds.periodicHandle(50);
    EXPECT_TRUE(b->dsPort->out.empty());
    // The count drops from 2 to 1 although nothing was sent: the first question has left the queue
    // and is kept for the next attempt, so it is not lost.
    EXPECT_EQ(b->ds.getRequestedFileNum(true), 1u);  // the first question waits as the pending message
    b->dsPort->room = 0x10000;
    (void)b->ds.periodicHandle(50);
    // With room again, one pass writes the kept question and then the second one.
    ASSERT_EQ(b->dsPort->out.size(), 2u);
    EXPECT_EQ(b->ds.getRequestedFileNum(true), 0u);
}

// Settled: a busy receiver in the exchange gets the file again; a transfer that times out is
// dropped from the exchange, which still ends.
TEST_F(DirSyncPair, BusyAndTimedOutFilesDoNotHoldTheExchange) {
    writeFile(a->at("busy"), Bytes(100, 1));
    writeFile(a->at("lost"), Bytes(100, 2));
    tick();
    // The receiver answers the first offer it sees as busy.
    b->faultyRx.fail(FaultyFileAccessor::OPEN, FACC_E_BUSY, 1);
    // Every message about "lost" vanishes.
    drop = [](const Bytes& m) {
        // The file name is searched for in the raw message bytes. Only commands whose top byte is
        // 2 are dropped, so other messages naming the file still get through.
        const std::string text(m.begin(), m.end());
        return text.find("lost") != std::string::npos && commandOf(m) >> 16 == 0x02;
    };
    ASSERT_EQ(a->ds.start(false), 0u);
    pump();
    // 600 ticks of 50 ms amount to 30 seconds for the components, enough for the transfer without
    // answers to time out.
    ASSERT_TRUE(tickUntil([&] { return a->ds.syncStatus() == DirectorySynchronizer::SYNC_SYNCHRONIZED; }, 600));
    ASSERT_TRUE(tickUntil([&] { return bothSynchronized(); }));
    EXPECT_EQ(readFile(b->at("busy")), Bytes(100, 1));
    // One refused open and one that succeeded; a single call would mean that the file was never
    // offered again.
    EXPECT_GE(b->faultyRx.calls(FaultyFileAccessor::OPEN), 2u);  // refused once, then taken
    EXPECT_FALSE(fs::exists(b->at("lost")));
}

TEST(ReceivedStrategies, ListForgetsAfterOnePassStampKeepsUntilTheTimeMoves) {
    hlib_test::TestFolder folder{"/tmp/comctrl_dstamp_XXXXXX"};
    FILECACHE::VDir dir(false, true, true);
    ASSERT_EQ(dir.setBasePath(folder.path().c_str(), 10, false), 0u);
    ReceivedListStrategy list;
    EXPECT_EQ(list.append("a"), 0u);
    // Adding a name twice is reported but does no harm, as the name still counts as received. The
    // match is exact, so "A" is a different name.
    EXPECT_EQ(list.append("a"), DS_ALREADY);
    EXPECT_TRUE(list.isReceivedItem("a"));
    EXPECT_FALSE(list.isReceivedItem("A"));
    EXPECT_TRUE(list.isForgettable());

    using Clock = fs::file_time_type::clock;
    // A day back, so that moving the time by two minutes either way stays clearly in the past and
    // clear of the time the file is written.
    const auto t0 = Clock::now() - std::chrono::hours(24);
    struct Case {
        const char* what;
        bool existsAtAppend;
        int moveSeconds;  // after append; 0 keeps the time
        bool existsAfter;
        bool received;
    };
    // Only a later time cancels the mark: 120 seconds forward gives false, 120 back stays true. An
    // unreadable time matches another unreadable one, but a change between readable and
    // unreadable, in either direction, cancels the mark too.
    const Case cases[] = {
        {"equal", true, 0, true, true},        {"later", true, 120, true, false},
        {"earlier", true, -120, true, true},   {"both unreadable", false, 0, false, true},
        {"now unreadable", true, 0, false, false}, {"unreadable at append", false, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReceivedMapStrategy map(dir);
        const std::string path = folder.path() + "/f";
        // The cases share one path, so the file of the case before has to go; removing a file that
        // is not there is no error.
        fs::remove(path);
        if (c.existsAtAppend) {
            writeFile(path, bytesOf("x"));
            fs::last_write_time(path, t0);
        }
        ASSERT_EQ(map.append("f"), 0u);
        // Creates the file only after append, for the case in which no time could be read when the
        // name was stored.
        if (c.existsAfter && !c.existsAtAppend) writeFile(path, bytesOf("x"));
        if (!c.existsAfter) fs::remove(path);
        if (c.existsAfter && c.existsAtAppend) fs::last_write_time(path, t0 + std::chrono::seconds(c.moveSeconds));
        EXPECT_EQ(map.isReceivedItem("f"), c.received);
        // A stale entry is forgotten for good.
        if (!c.received) {
            // Asked a second time with nothing changed in between, to show that the first query
            // did not leave the mark usable.
            EXPECT_FALSE(map.isReceivedItem("f"));
        }
        // The map keeps its entries across passes, the opposite of the list checked above, which
        // may be forgotten.
        EXPECT_FALSE(map.isForgettable());
    }
}
