// The executor's handlers for what a unit sends: the shared reading of a parameter text, each
// handler's messages to the recording threads, the slot check, and the reason an answer to
// "SetClientType" must echo.
#include "common_BasaltEventExecutor.h"
#include "common_BasaltEventText.h"
#include "common_EventTestSupport.h"
#include "prmset_ParameterSetFacade.h"
#include "prmset_ParameterSetHandle.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using BASALT::BasaltEventExecutor;
using E = BasaltEventExecutor;
namespace ET = BASALT::EventText;

// The handlers' refusal result. Zero is success, and a refused call is also expected to send no
// message.
constexpr uint32 kFail = 0x80000000u;
const char* const kOkSk7 = "EE8093F3FA792D6B01501DDBD21B4325";     // "OK" with "sk-7"
const char* const kOkNoKey = "E0AA021E21DDDBD6D8CECEC71E9CF564";   // "OK" alone
const char* const kNgSk7 = "E552E5897163F7D6787CC4CAC7D1B9DE";     // "NG" with "sk-7"

std::vector<std::pair<std::string, std::string>> pairsOf(const char* text) {
    std::vector<std::pair<std::string, std::string>> out;
    // The callback returns true for each pair, so only the text itself can end the collection.
    ET::forEachPair(text, [&](const ET::Pair& p) {
        out.emplace_back(std::string(p.key), std::string(p.value));
        return true;
    });
    return out;
}

TEST(EventTextReading, PairsUntilTheFirstThatDoesNotParse) {
    using V = std::vector<std::pair<std::string, std::string>>;
    // Empty and null texts both give no pairs, so a caller need not test for null first.
    EXPECT_EQ(V{}, pairsOf(""));
    EXPECT_EQ(V{}, pairsOf(nullptr));
    // Pairs are separated by a blank or a tab. An escaped blank stays inside the value together
    // with its backslash, since unescaping is a separate step, and a value may be empty.
    EXPECT_EQ((V{{"A", "1"}, {"B", "x\\ y"}, {"C", ""}}), pairsOf("A:1 B:x\\ y\tC:"));
    // A blank inside a key stops the reading; so does a value ending in a lone backslash.
    EXPECT_EQ((V{{"A", "1"}}), pairsOf("A:1 B C:2 D:3"));
    // The broken pair is dropped whole: B does not appear with the value "2", while the pairs
    // before it are kept.
    EXPECT_EQ((V{{"A", "1"}}), pairsOf("A:1 B:2\\"));
    EXPECT_EQ((V{{"A", "1"}}), pairsOf("A:1 trailing"));
    // An empty key still parses as a pair; rejecting it is left to the key matching.
    EXPECT_EQ((V{{"", "v"}, {"K", "w"}}), pairsOf(":v K:w"));
}

TEST(EventTextReading, KeysNumbersAndHex) {
    // The result is the index in the list, and a key may be shortened to a prefix. "RES" fits only
    // RESULT and gives 0, while "REA" fits only REASON and gives 1.
    EXPECT_EQ(0, ET::matchKey("RES", {"RESULT", "REASON"}));
    EXPECT_EQ(1, ET::matchKey("REA", {"RESULT", "REASON"}));
    EXPECT_EQ(0, ET::matchKey("R", {"RESULT", "REASON"}));  // the first in order wins
    // Text longer than the name, empty text and a different letter case all give -1.
    EXPECT_EQ(-1, ET::matchKey("RESULTS", {"RESULT"}));
    EXPECT_EQ(-1, ET::matchKey("", {"RESULT"}));
    EXPECT_EQ(-1, ET::matchKey("result", {"RESULT"}));

    // One text is read both ways. "4294967296" is 2^32, so the unsigned reading stops at
    // 0xFFFFFFFF and the signed one at 2147483647. A small negative wraps in the unsigned reading,
    // "-2" giving 0xFFFFFFFE, but "-4294967296" is out of range and gives the maximum. Reading
    // stops at the first non-digit, and text without digits gives 0.
    const struct {
        const char* text;
        uint32 u;
        int32 s;
    } numbers[] = {{"42", 42, 42}, {"-1", 0xFFFFFFFFu, -1}, {"12ab", 12, 12}, {"x", 0, 0},
                   {"4294967296", 0xFFFFFFFFu, 2147483647}, {"-4294967296", 0xFFFFFFFFu, -2147483647 - 1},
                   {"-2", 0xFFFFFFFEu, -2}, {" +7", 7, 7}, {"300", 300, 300}};
    for (const auto& n : numbers) {
        EXPECT_EQ(n.u, ET::readUnsigned(n.text)) << n.text;
        EXPECT_EQ(n.s, ET::readSigned(n.text)) << n.text;
    }

    // Clears earlier debug breaks, because the counts checked below are absolute.
    hlib_test::resetHooks();
    std::string bytes;
    EXPECT_TRUE(ET::readHex("0aFf1", bytes, "f.cpp", 7));
    EXPECT_EQ(std::string("\x0A\xFF", 2), bytes);  // the odd last digit is dropped
    // A bad digit empties the output, even though it held two bytes from the call before, and
    // records a break under the file and line the caller passed in.
    EXPECT_FALSE(ET::readHex("0G", bytes, "f.cpp", 7));
    EXPECT_EQ("", bytes);
    ASSERT_EQ(1u, hlib_test::debugBreaks().size());
    EXPECT_EQ("f.cpp", hlib_test::debugBreaks()[0].file);
    EXPECT_EQ(7u, hlib_test::debugBreaks()[0].line);

    // A hash: bytes before the first bad digit, at most 16, never a debug break.
    EXPECT_EQ(std::string("\x01\x23", 2), ET::readHash("0123G45"));
    // Forty digits would make 20 bytes; the result is cut at 16.
    EXPECT_EQ(std::string(16, '\x11'), ET::readHash(std::string(40, '1')));
    EXPECT_EQ("", ET::readHash("Z"));
    EXPECT_EQ(1u, hlib_test::debugBreaks().size());

    std::string plain;
    EXPECT_TRUE(ET::readUnescaped("a\\ b\\:c\\n", plain));
    EXPECT_EQ("a b:c\n", plain);
    // 256 characters are refused, not cut. The warning handler's row with an overlong message
    // depends on this limit.
    EXPECT_FALSE(ET::readUnescaped(std::string(256, 'x'), plain));
    // Blank, colon, backslash and tab are the characters escaped here, which keeps such a value in
    // one piece when it is read back as a pair.
    EXPECT_EQ("a\\ b\\:c\\\\\\t", ET::escaped("a b:c\\\t"));
}

class Answers : public common_test::EventFixture {
protected:
    using Call = std::function<uint32()>;
    // One handler call with its expected result and messages. A recording thread missing from the
    // map must have received nothing, so an empty map asserts complete silence.
    struct Row {
        const char* what;
        Call call;
        uint32 result;
        std::map<std::string, std::vector<std::string>> messages;  // thread -> describe() lines
    };
    void check(const std::vector<Row>& rows) {
        for (const Row& r : rows) {
            // The call is made first and the queues are drained after it, so that its messages
            // have arrived before they are compared. Every recording thread is looked at, which
            // also catches a message sent to the wrong one.
            EXPECT_EQ(r.result, r.call()) << r.what;
            drainAll();
            for (const char* name : common_test::kRecordingThreadNames) {
                const auto it = r.messages.find(name);
                EXPECT_EQ(it == r.messages.end() ? std::vector<std::string>{} : it->second, received(name))
                    << r.what << " at " << name;
            }
            // Without this, the messages of one row would be counted again in the next.
            clearReceived();
        }
    }
    // Reads one count from the status database, with the unit slot as x. The read status is
    // checked separately because a failed read could otherwise pass for a count of 0.
    uint32 dirSync(const char* name, unsigned x) {
        unsigned status = 0;
        const uint32 v = db(kStatus).getUInt32(address(kStatus, name), x, 0, nullptr, 0, &status);
        EXPECT_EQ(0u, status) << name;
        return v;
    }
};

TEST_F(Answers, EveryHandlerWithTheRecordingThreads) {
    // The digests in the rows are made with this key, so it has to be set before the first handler
    // runs.
    setSessionKey("sk-7");
    bool flag = false;
    const std::string ok = std::string("RESULT:") + kOkSk7;
    // The UnitId in a message is the user id less 16, so 16 gives u0 and 18 gives u2. The admin
    // PIN handlers return 0 even when the answer is NG or cannot be verified, and the outcome
    // travels only in the message. Refusals by the client type and warning handlers return kFail
    // and send nothing.
    const std::vector<Row> rows = {
        {"keep alive", [] { return E::keepAlive(99, "anything", true); }, 0, {}},
        {"set admin PIN answered OK", [&] { return E::reSetAdminPIN(16, ok.c_str()); }, 0,
         {{"Sync", {"CommandName=\"Re:SetAdminPIN\" Result=\"OK\""}}}},
        {"set admin PIN, OK digested under another key",
         [&] { return E::reSetAdminPIN(16, (std::string("RESULT:") + kOkNoKey).c_str()); }, 0,
         {{"Sync", {"CommandName=\"Re:SetAdminPIN\" Result=\"NG\""}}}},
        {"set admin PIN answered NG", [&] { return E::reSetAdminPIN(30, (std::string("RESULT:") + kNgSk7).c_str()); },
         0, {{"Sync", {"CommandName=\"Re:SetAdminPIN\" Result=\"NG\""}}}},
        {"set admin PIN, no result", [&] { return E::reSetAdminPIN(16, ""); }, 0,
         {{"Sync", {"CommandName=\"Re:SetAdminPIN\" Result=\"NG\""}}}},
        {"set admin PIN, RES is RESULT", [&] { return E::reSetAdminPIN(16, (std::string("RES:") + kOkSk7).c_str()); },
         0, {{"Sync", {"CommandName=\"Re:SetAdminPIN\" Result=\"OK\""}}}},
        {"set admin PIN, RESULTS matches nothing",
         [&] { return E::reSetAdminPIN(16, (std::string("RESULTS:") + kOkSk7).c_str()); }, 0,
         {{"Sync", {"CommandName=\"Re:SetAdminPIN\" Result=\"NG\""}}}},
        {"set admin PIN, digest one byte short",
         [&] { return E::reSetAdminPIN(16, std::string(ok, 0, ok.size() - 2).c_str()); }, 0,
         {{"Sync", {"CommandName=\"Re:SetAdminPIN\" Result=\"NG\""}}}},
        {"check admin PIN answered OK", [&] { return E::reCheckAdminPIN(16, ok.c_str()); }, 0,
         {{"Sync", {"CommandName=\"Re:CheckAdminPIN\" Result=\"OK\""}}}},
        {"get admin PIN with security", [&] { return E::reGetAdminPIN(16, (ok + " SECURITY:FullProtection").c_str()); },
         0, {{"Sync", {"CommandName=\"Re:GetAdminPIN\" Result=\"OK\" Security=\"FullProtection\""}}}},
        {"get admin PIN without security", [&] { return E::reGetAdminPIN(16, "RESULT:00"); }, 0,
         {{"Sync", {"CommandName=\"Re:GetAdminPIN\" Result=\"NG\" Security=\"\""}}}},
        {"client type refused, no hash",
         [&] { return E::resultSetClientType(16, "SYNCDIR:ClientToServer REASON:Sync RESULT:NG ", flag, "Sync"); },
         kFail, {}},
        {"client type accepted, a 40-digit hash gives 16 bytes",
         [&] {
             // The 40 digits are 20 bytes, of which the first 16, 00 to 0F, reach the message; 10
             // to 13 are dropped.
             return E::resultSetClientType(
                 16, "SYNCDIR:ClientToServer REASON:Sync RESULT:OK HASH:000102030405060708090A0B0C0D0E0F10111213",
                 flag, "Sync");
         },
         0,
         {{"DeviceControl",
           {"CommandName=\"Re:PrepareToSync\" ConfigHash=b:000102030405060708090A0B0C0D0E0F Reason=\"Sync\" "
            "Result=\"OK\" SyncDirection=\"ClientToServer\""}}}},
        {"client type accepted without a hash, on any user id",
         [&] { return E::resultSetClientType(7, "SYNCDIR:ServerToClient REASON:a\\ b RESULT:OK ", flag, "a b"); }, 0,
         {{"DeviceControl",
           {"CommandName=\"Re:PrepareToSync\" Reason=\"a\\ b\" Result=\"OK\" SyncDirection=\"ServerToClient\""}}}},
        {"client type: an answer naming another reason starts nothing",
         [&] {
             // RESULT:OK alone does not count. The reason in the answer differs from the one
             // passed as last argument, so a late answer to another request cannot start a sync.
             return E::resultSetClientType(16, "SYNCDIR:ClientToServer REASON:EraseConfig RESULT:OK HASH:00", flag,
                                           "Sync");
         },
         kFail, {}},
        {"client type: no reason in the answer", [&] { return E::resultSetClientType(16, "RESULT:OK", flag, "Sync"); },
         kFail, {}},
        {"identify", [] { return E::identifyFromServer(17, ""); }, 0,
         {{"VDProtocol", {"CommandName=\"Identify\" UnitId=u1"}}}},
        {"firmware update OK", [] { return E::reFirmwareUpdate(16, "RESULT:OK"); }, 0,
         {{"Sync", {"CommandName=\"UpdateTransferer\" UnitId=u0"}}}},
        {"firmware update NG", [] { return E::reFirmwareUpdate(16, "RESULT:NG"); }, 0,
         {{"Sync", {"CommandName=\"Re:FirmwareUpdate\" Result=\"NG\" UnitId=u0"}}}},
        {"firmware update, no result", [] { return E::reFirmwareUpdate(16, ""); }, 0,
         {{"Sync", {"CommandName=\"Re:FirmwareUpdate\" Result=\"\" UnitId=u0"}}}},
        {"firmware update status", [] { return E::firmwareUpdateStatus(18, "RESULT:Writing"); }, 0,
         {{"Sync", {"CommandName=\"Re:FirmwareUpdate\" Result=\"Writing\" UnitId=u2"}}}},
        {"initialize OK", [] { return E::reInitialize(16, "RESULT:OK"); }, 0,
         {{"Sync", {"CommandName=\"Re:Initialize\" Result=\"OK\" UnitId=u0"}}}},
        {"set clock: reading stops at a bad key", [] { return E::reSetClock(16, "RESULT:OK BAD KEY:x RESULT:NG"); }, 0,
         {{"Sync", {"CommandName=\"Re:SetClock\" Result=\"OK\" UnitId=u0"}}}},
        {"set DST: a later value replaces, an empty one does not",
         [] { return E::reSetDST(16, "RESULT:NG RESULT:OK RESULT:"); }, 0,
         {{"Sync", {"CommandName=\"Re:SetDST\" Result=\"OK\" UnitId=u0"}}}},
        {"set DST: a lone backslash ends the reading", [] { return E::reSetDST(16, "RESULT:NG\\"); }, 0,
         {{"Sync", {"CommandName=\"Re:SetDST\" Result=\"\" UnitId=u0"}}}},
        {"get clock", [] { return E::reGetClock(16, "YEAR:2026 MONTH:12 DAY:15 HOUR:13 MINUTE:30 SECONDE:59"); }, 0,
         {{"VDProtocol",
           {"CommandName=\"Re:GetClock\" UnitId=u0 day=u15 hour=u13 minute=u30 month=u12 second=u59 year=u2026"}}}},
        {"get clock, fields missing stay 0", [] { return E::reGetClock(16, "SEC:7"); }, 0,
         {{"VDProtocol",
           {"CommandName=\"Re:GetClock\" UnitId=u0 day=u0 hour=u0 minute=u0 month=u0 second=u7 year=u0"}}}},
        {"warning: message unescaped, id as written",
         [] { return E::onSetWarningMessage(16, "ID:W\\ 1 NUMBER:3 MESSAGE:disk\\ full TYPE:Error ONOFF:1"); }, 0,
         {{"VDProtocol",
           {"CommandName=\"WarningMessage\" Message=\"disk full\" MessageID=\"W\\ 1\" MessageNo=u3 "
            "MessageType=\"Error\" MessageURL=\"\" WarningOn=u1"}}}},
        {"warning without id", [] { return E::onSetWarningMessage(16, "MESSAGE:m TYPE:t"); }, kFail, {}},
        {"warning without message", [] { return E::onSetWarningMessage(16, "ID:i TYPE:t"); }, kFail, {}},
        {"warning without type", [] { return E::onSetWarningMessage(16, "ID:i MESSAGE:m"); }, kFail, {}},
        {"warning: a message too long to unescape ends the reading",
         [] {
             // The second MESSAGE has 300 characters and cannot be unescaped. Reading ends there:
             // the first value "m" stays, and the URL after it is never reached, so MessageURL is
             // empty. The warning is still sent because id, type and message are already present.
             return E::onSetWarningMessage(
                 16, ("ID:i TYPE:t MESSAGE:m MESSAGE:" + std::string(300, 'x') + " URL:u").c_str());
         },
         0,
         {{"VDProtocol",
           {"CommandName=\"WarningMessage\" Message=\"m\" MessageID=\"i\" MessageNo=u0 MessageType=\"t\" "
            "MessageURL=\"\" WarningOn=u0"}}}},
    };
    // The rows run in order on one fixture and share the session key and flag.
    check(rows);
}

// The digest is taken under the key of the moment: the same answer reads OK only under it.
TEST_F(Answers, AdminAnswerFollowsTheSessionKeyOfTheMoment) {
    const std::string answer = std::string("RESULT:") + kOkSk7;
    // The answer text stays the same while the key changes. It reads OK under "sk-7" and NG under
    // both the empty key and "sk-8", so the digest check must not keep a result or key from an
    // earlier call.
    for (const char* key : {"sk-7", "", "sk-8"}) {
        setSessionKey(key);
        EXPECT_EQ(0u, E::reSetAdminPIN(16, answer.c_str()));
    }
    EXPECT_EQ((std::vector<std::string>{"CommandName=\"Re:SetAdminPIN\" Result=\"OK\"",
                                        "CommandName=\"Re:SetAdminPIN\" Result=\"NG\"",
                                        "CommandName=\"Re:SetAdminPIN\" Result=\"NG\""}),
              awaitReceived("Sync", 3));
}

TEST_F(Answers, NoHashTellsWhetherHashBytesArrived) {
    const struct {
        const char* text;
        bool noHash;
    } cases[] = {{"RESULT:NG", true},        {"RESULT:NG HASH:", true}, {"RESULT:NG HASH:G0", true},
                 {"RESULT:NG HASH:0", true}, {"RESULT:NG HASH:00", false}, {"RESULT:OK REASON:R HASH:ab", false}};
    for (const auto& c : cases) {
        // The flag starts at the opposite of the expected value, so a handler that left it
        // unwritten would fail.
        bool noHash = !c.noHash;
        (void)E::resultSetClientType(16, c.text, noHash, "R");
        // One byte is enough to clear the flag: "00" gives a byte, while "0" is half of one and
        // "G0" fails at its first digit. The flag is set for refused answers too, which is why the
        // call's own result is ignored here.
        EXPECT_EQ(c.noHash, noHash) << c.text;
    }
    // Bad hash digits are tolerated silently, unlike those in an admin PIN result.
    EXPECT_TRUE(hlib_test::debugBreaks().empty());
}

TEST_F(Answers, ApplyConfigResult) {
    // A missing or empty RESULT counts as success, and otherwise the value must be exactly "OK":
    // "OKAY" fails. The shortened key "RES" is honoured here as well.
    const struct {
        const char* text;
        bool ok;
    } cases[] = {{"", true}, {"RESULT:", true}, {"RESULT:OK", true}, {"RESULT:NG", false}, {"RESULT:OKAY", false},
                 {"RES:NG", false}};
    for (const auto& c : cases) {
        // Preset to the wrong answer, so the handler has to write it in each case.
        bool ok = !c.ok;
        EXPECT_EQ(0u, E::resultApplyConfig(16, c.text, ok)) << c.text;
        EXPECT_EQ(c.ok, ok) << c.text;
    }
}

TEST_F(Answers, UndecodableAdminResultIsADebugBreakAndNG) {
    setSessionKey("sk-7");
    std::string bad = std::string("RESULT:") + kOkSk7;
    // "RESULT:" takes indexes 0 to 6, so index 10 is the fourth digit of the digest. The length
    // stays right and only the hex decoding can fail.
    bad[10] = 'G';
    EXPECT_EQ(0u, E::reSetAdminPIN(16, bad.c_str()));
    const auto lines = awaitReceived("Sync", 1);
    EXPECT_EQ(std::vector<std::string>{"CommandName=\"Re:SetAdminPIN\" Result=\"NG\""}, lines);
    ASSERT_EQ(1u, hlib_test::debugBreaks().size());
    // The break is recorded under the executor's own source file, because the hex reader reports
    // the location its caller hands over.
    EXPECT_NE(std::string::npos, hlib_test::debugBreaks()[0].file.find("common_BasaltEventExecutor.cpp"));
}

TEST_F(Answers, PerSlotHandlersRefuseUserIdsOutsideTheUnitSlots) {
    bool flag = false;
    // Each entry carries a parameter text its handler could read, so that the refusal comes from
    // the user id. The handlers share one signature here so that every id can be tried on each of
    // them.
    const std::function<uint32(uint32)> handlers[] = {
        [&](uint32 u) { return E::notifyDirSyncStatus(u, "SCN0INI:3", true); },
        [](uint32 u) { return E::reSetAdminPIN(u, "RESULT:00"); },
        [](uint32 u) { return E::reGetAdminPIN(u, "RESULT:00"); },
        [](uint32 u) { return E::reCheckAdminPIN(u, "RESULT:00"); },
        [](uint32 u) { return E::identifyFromServer(u, ""); },
        [](uint32 u) { return E::reFirmwareUpdate(u, "RESULT:OK"); },
        [](uint32 u) { return E::firmwareUpdateStatus(u, "RESULT:OK"); },
        [](uint32 u) { return E::reInitialize(u, "RESULT:OK"); },
        [](uint32 u) { return E::reGetClock(u, "YEAR:1"); },
        [](uint32 u) { return E::reSetClock(u, "RESULT:OK"); },
        [](uint32 u) { return E::reSetDST(u, "RESULT:OK"); },
    };
    (void)flag;
    // 15 and 31 lie just outside the slots: the rows above use 16 and 30 with success. 0 and
    // 0xFFFFFFFF are the extremes, where subtracting 16 without a check would wrap or give a huge
    // index.
    for (uint32 userId : {0u, 15u, 31u, 0xFFFFFFFFu})
        for (const auto& h : handlers) EXPECT_EQ(kFail, h(userId)) << userId;
    drainAll();
    for (const char* name : common_test::kRecordingThreadNames) EXPECT_TRUE(received(name).empty()) << name;
    // The refused "SCN0INI:3" must not have reached slot 0 either.
    EXPECT_EQ(0u, dirSync("DirSyncFrom/Snapshot/InitSyncNum", 0));
}

TEST_F(Answers, DirSyncCountsAreStoredForTheSlot) {
    const struct {
        uint32 userId;
        const char* text;
        unsigned slot;
        // The columns follow the order of kNames below; changing one means changing the other.
        uint32 counts[6];  // snapshot, parameter set, file storage: init, requested
    } cases[] = {
        {16, "SCN0INI:3 FSTxREQ:7 PRS9INI:2", 0, {3, 0, 2, 0, 0, 7}},
        {16, "SCN:3 FST:7 PRS0IN:2", 0, {0, 0, 0, 0, 0, 0}},
        {17, "SCN0REQ:9 LIB0INI:4 SCN0INIT:5 PRS0REQ:-1", 1, {5, 9, 0, 0xFFFFFFFFu, 0, 0}},
        {16, "", 0, {0, 0, 0, 0, 0, 0}},
    };
    // In the keys, SCN, PRS and FST choose the snapshot, parameter set or file storage, and INI or
    // REQ the kind of count. The fourth character may be anything, as "FSTxREQ" shows, and text
    // after the seventh is ignored, so "SCN0INIT:5" replaces the earlier 3 with 5. Shorter keys
    // such as "SCN" or "PRS0IN" match nothing.
    static const char* const kNames[6] = {
        "DirSyncFrom/Snapshot/InitSyncNum",    "DirSyncFrom/Snapshot/RequestedNum",
        "DirSyncFrom/ParameterSet/InitSyncNum", "DirSyncFrom/ParameterSet/RequestedNum",
        "DirSyncFrom/FileStorage/InitSyncNum", "DirSyncFrom/FileStorage/RequestedNum"};
    for (const auto& c : cases) {
        // Stale counts first, so that a count the text does not name is seen to be reset.
        for (const char* n : kNames) ASSERT_EQ(0u, db(kStatus).setUInt32(address(kStatus, n), c.slot, 0, 77, 0));
        EXPECT_EQ(0u, E::notifyDirSyncStatus(c.userId, c.text, true)) << c.text;
        for (int i = 0; i < 6; ++i) EXPECT_EQ(c.counts[i], dirSync(kNames[i], c.slot)) << c.text << " " << kNames[i];
        // "LIB0INI:4" in the third case is read past without being stored, and the reading goes on
        // to the pairs behind it.
        EXPECT_EQ(0u, dirSync("DirSyncFrom/Library/InitSyncNum", c.slot)) << c.text;
    }
}

// A handle of 31 characters stays invalid; whatever the facade answers is the handler's result.
TEST_F(Answers, RecallSnapshotPassesTheFacadesAnswer) {
    hlib_test::resetHooks();
    // The facade is asked directly with an invalid handle first, to learn its answer and how many
    // warnings it raises. The expected values thus come from the facade and are not written into
    // the test.
    const uint32 direct = PRMSET::ParameterSetFacade::getInstance().recallSnapshot(PRMSET::ParameterSetHandle(), 2, 16);
    const size_t warnings = hlib_test::warningRequests().size();
    ASSERT_NE(0u, direct);
    EXPECT_EQ(direct, E::recallSnapshot(16, ("HANDLE:" + std::string(31, 'A') + " NUMBER:2").c_str()));
    // The count was not reset between the calls, so twice the first number means the handler
    // raised the same number of warnings as the direct call and added none.
    EXPECT_EQ(2 * warnings, hlib_test::warningRequests().size());
}

}  // namespace
