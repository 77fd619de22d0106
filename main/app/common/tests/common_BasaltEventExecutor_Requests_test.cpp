// The unit-side request handlers of the event executor, on the device's own "Profile", "Status"
// and "DLocalSetup" databases and the real administrator PIN, with recording threads in place of
// the threads they send to.
#include "common_BasaltEventExecutor.h"

#include "common_EventTestSupport.h"
#include "hlib_TestHooks.h"
#include "info_BasaltProductInfo.h"
#include "pdb_Attributes.h"
#include "pdb_ParameterDBCallback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using BASALT::BasaltEventExecutor;
using common_test::EventFixture;

// A refusal that comes back as this return value sends nothing. Handlers that answer through the
// "Sync" thread return 0 even when they refuse, and put the verdict in their message.
constexpr uint32 kFail = 0x80000000u;
// Lowest user id that owns a slot. The slot is the user id minus 16, and the accepted ids run from
// 16 to 30, so kUser + 2 works on slot 2 and id 30 on slot 14.
constexpr uint32 kUser = 16;

// MD5 of "4711" alone and followed by "sk-7"; of "OK" and "NG" followed by "sk-7".
const char* const kPin = "B52340B4DE4566B804C9880AA0B4AF5F";
// The digest depends on the session key, so a test that stores or sends this one must first call
// setSessionKey("sk-7").
const char* const kPinWithKey = "6CED39D6285CB11A1566332C2783020D";
const char* const kOkWithKey = "EE8093F3FA792D6B01501DDBD21B4325";
const char* const kNgWithKey = "E552E5897163F7D6787CC4CAC7D1B9DE";

// Turns pairs of hex digits into the bytes of a binary variant. An unpaired last digit is dropped,
// so "ABC" gives the single byte AB. std::stoi throws when a pair does not start with a hex digit,
// so pass valid hex here.
HVariant fromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return HVariant(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned>(bytes.size()));
}

// Plain substring search, so an empty part is found in any text.
bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// Lists the ids of the warnings switched on since the last hlib_test::resetHooks(), in recorded
// order. Requests with the on flag unset are skipped, so an empty list does not mean that no
// request was made.
std::vector<std::string> warningIds() {
    std::vector<std::string> out;
    for (const hlib_test::WarningRequest& w : hlib_test::warningRequests())
        if (w.on) out.push_back(w.id);
    return out;
}

// Tests call the static handlers directly and judge them by the return value, the database
// contents, the messages held by the recording threads and the warnings kept by the hooks. The
// helpers below wrap the database and message reads.
class Requests : public EventFixture {
protected:
    // The interface settings are process-wide and take their interface names when first used:
    // the names every suite of this binary expects ("lo" for the control port).
    static void SetUpTestSuite() {
        // The base class prepares its own suite state first; this suite adds the interface
        // settings on top.
        EventFixture::SetUpTestSuite();
        // mkdtemp overwrites the six X in place, so this has to be a writable array and not a
        // pointer to a literal.
        char folder[] = "/tmp/eventrequests_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(folder));
        const std::string ini = std::string(folder) + "/SystemSetting.ini";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the settings are read from it.
        std::ofstream(ini) << "[Setting]\nEtherPort=lo\nEtherPortDevice=velumtest1\nEtherPortDante=velumtest2\n";
        BASALT::BasaltProductInfo& info = BASALT::BasaltProductInfo::getInstance();
        // A nonzero result here does not fail the suite yet: load() is then given the same folder,
        // and its result is the one that must be 0.
        if (info.initialize(folder) != 0) {
            ASSERT_EQ(0u, info.load(folder));
        }
        // The file has to go before the folder, because rmdir removes empty directories only.
        std::remove(ini.c_str());
        (void)rmdir(folder);
    }
    // Sets the flag that many handlers consult before acting. A failed ASSERT in a void helper
    // like this one leaves the helper but not the test that called it.
    void setBusy(uint32 value) {
        ASSERT_EQ(0u, db(kStatus).setUInt32(address(kStatus, "DeviceBusyFlag"), 0, 0, value, 0));
    }
    uint32 busy() { return db(kStatus).getUInt32(address(kStatus, "DeviceBusyFlag"), 0, 0, nullptr, 0, nullptr); }
    // The stored PIN (a digest) and lock level.
    void protect(const char* level, const char* pinHex = kPin) {
        // The digest is stored as bytes, not as hex text, since the handlers decode the hex they
        // receive before comparing. The session key must match the digest given here.
        ASSERT_EQ(0u, db(kLocalSetup).setVariant(address(kLocalSetup, "AdminPin"), 0, 0, fromHex(pinHex), 0));
        ASSERT_EQ(0u, db(kLocalSetup).setString(address(kLocalSetup, "AdminLockLevel"), 0, 0, level, 0));
    }
    std::string level() { return text(kLocalSetup, "AdminLockLevel"); }
    // Reads a text parameter, with x as the slot for the "CommSession" entries. The result of
    // getVariant is ignored on purpose: a value that is not a string comes back as "<not text>",
    // so it cannot pass for an expected empty string.
    std::string text(uint32 id, const char* name, unsigned x = 0) {
        HVariant v;
        (void)db(id).getVariant(v, address(id, name), x, 0, nullptr, 0);
        return v.getType() == HVariant::STR ? v.toStdString() : "<not text>";
    }
    // Converts whatever type is stored to uint32. Negative values therefore have to be compared in
    // wrapped form, for example -1 as 4294967295.
    uint32 number(uint32 id, const char* name, unsigned x = 0) {
        HVariant v;
        (void)db(id).getVariant(v, address(id, name), x, 0, nullptr, 0);
        return v.toUInt32();
    }
    // What the named thread took since the last call, after everything sent so far arrived.
    std::vector<std::string> take(const char* name) {
        // Messages travel through other threads, so without the drain a message still on its way
        // would be missed here and turn up in a later check.
        drainAll();
        std::vector<std::string> out = received(name);
        // Empties the named thread only. Messages at other threads stay until they are taken or
        // cleared, and would make a later expectSilence() fail.
        thread(name).clearReceived();
        return out;
    }
    // Nothing arrived anywhere.
    void expectSilence() {
        // Nothing is cleared here, so a message left over from an earlier step of the same test
        // counts as noise too.
        drainAll();
        for (const char* name : common_test::kRecordingThreadNames) EXPECT_TRUE(received(name).empty()) << name;
    }
};

// ---- the user-id rule ----

TEST_F(Requests, PerSlotHandlersRefuseUserIdsOutsideTheSlotsAndDoNothing) {
    // With the device unlocked, no PIN check can be the cause of a refusal below.
    protect("Unlocked");
    // One text with keys for many handlers at once, including complete sets for the client type
    // and the PIN change, so that the user id is what those handlers are left to refuse.
    const std::string full = "TYPE:Editor SYNCDIR:1 REASON:Sync UDPPORT:9 IGNOREHASH:1 LOCALID:5 REMOTEID:6 "
                             "CYCLE:30 COMPONENT:7 UNITID:3 KRVIPMODE:D NTPON:0 OLD:00 NEW:00 SECURITY:Unlocked";
    // 15 and 31 lie directly outside the accepted range of 16 to 30; 0 and 0xFFFFFFFF are the ends
    // of the type, where subtracting 16 wraps or gives a huge slot.
    for (uint32 user : {15u, 31u, 0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(user);
        // Start values that no handler would write by chance. An output still holding 99 or 77 was
        // not touched, which is how the test tells "set to 0" from "left alone".
        unsigned slot = 99, localId = 77, remoteId = 77;
        unsigned short port = 99, component = 99;
        unsigned char cycle = 99;
        EXPECT_EQ(kFail, BasaltEventExecutor::setClientType(user, full.c_str(), slot, port, localId, remoteId));
        EXPECT_EQ(0u, slot);  // written before the check
        EXPECT_EQ(99u, port);
        EXPECT_EQ(77u, localId);
        // The call before left 0 in slot, so it is put back to 99; otherwise the next check could
        // not show that this handler writes it as well.
        slot = 99;
        EXPECT_EQ(kFail, BasaltEventExecutor::abortSynchronize(user, full.c_str(), slot));
        EXPECT_EQ(0u, slot);
        slot = 99;
        EXPECT_EQ(kFail, BasaltEventExecutor::meterRequest(user, full.c_str(), slot, component, cycle));
        EXPECT_EQ(0u, slot);
        EXPECT_EQ(99, cycle);
        using Handler = uint32 (*)(uint32, const char*);
        // Handlers that share the two-argument form and belong to a slot. reboot and
        // identifyFromClient are not listed because they accept ids outside the slots, as later
        // tests show with 99 and 3.
        const Handler perSlot[] = {
            BasaltEventExecutor::clearClientType, BasaltEventExecutor::setApplyConfig,
            BasaltEventExecutor::setAdminPIN,     BasaltEventExecutor::getAdminPIN,
            BasaltEventExecutor::checkAdminPIN,   BasaltEventExecutor::luxIdentify,
            BasaltEventExecutor::simulation,      BasaltEventExecutor::firmwareUpdate,
            BasaltEventExecutor::initialize,      BasaltEventExecutor::SetNetworkSetting,
            BasaltEventExecutor::SetUnitID,       BasaltEventExecutor::SetIPSetting,
            BasaltEventExecutor::getClock,        BasaltEventExecutor::setClock,
            BasaltEventExecutor::setDST};
        for (Handler h : perSlot) EXPECT_EQ(kFail, h(user, full.c_str()));
    }
    expectSilence();
    // Slot 0 is the one to look at, since the refused calls reported slot 0 and a write made in
    // spite of the refusal would land there.
    EXPECT_EQ("", text(kStatus, "CommSession/ClientType"));
    EXPECT_TRUE(warningIds().empty());
    EXPECT_EQ("Unlocked", level());
}

// ---- SetClientType ----

TEST_F(Requests, SetClientTypeSendsThePreparationWithTheBinaryKeysOnlyWhenTheyHaveBytes) {
    protect("Unlocked");
    // The prepare text is the whole message, with its fields in alphabetical order and "b:" before
    // bytes written as hex. AdditionalPIN and IgnoreHash are expected in the two cases that ignore
    // the hash, with AdditionalPIN empty when its key did not come. The local id travels as
    // ComponentId, while the remote id shows up in the output argument alone.
    struct Case {
        const char* what;
        uint32 user;
        const char* text;
        unsigned slot, localId, remoteId;
        unsigned short port;
        const char* prepare;
        const char* storedType;
        unsigned storedDirection;
    } const cases[] = {
        {"every key, hash ignored", kUser,
         "TYPE:Velum SYNCDIR:1 REASON:Sync PIN:B52340B4DE4566B804C9880AA0B4AF5F "
         "HASH:000102030405060708090A0B0C0D0E0F UDPPORT:64512 IGNOREHASH:1 ADDITIONALPIN:5678 LOCALID:40000 "
         "REMOTEID:3",
         0, 40000, 3, 64512,
         "AdditionalPIN=\"5678\" CommandName=\"PrepareToSync\" ComponentId=u40000 "
         "ConfigHash=b:000102030405060708090A0B0C0D0E0F IgnoreHash=u1 InputHash=b:B52340B4DE4566B804C9880AA0B4AF5F "
         "Reason=\"Sync\" SyncDirection=\"ClientToServer\" UnitId=u0", "Velum", 1},
        {"no PIN, no hash, not ignored; slot 2; port cut to 16 bits", kUser + 2,
         "TYPE:Editor SYNCDIR:2 REASON:Erase\\ Config UDPPORT:65537", 2, 0, 0, 1,
         "CommandName=\"PrepareToSync\" Reason=\"Erase\\ Config\" SyncDirection=\"ServerToClient\" UnitId=u2",
         "Editor", 2},
        {"a 40-digit hash keeps 16 bytes; an odd PIN digit is dropped", kUser,
         "TYPE:Velum SYNCDIR:1 REASON:Sync PIN:ABC HASH:00112233445566778899AABBCCDDEEFF01234567", 0, 0, 0, 0,
         "CommandName=\"PrepareToSync\" ConfigHash=b:00112233445566778899AABBCCDDEEFF InputHash=b:AB "
         "Reason=\"Sync\" SyncDirection=\"ClientToServer\" UnitId=u0", "Velum", 1},
        {"SYNCDIR 5 is stored as 0 and asks server to client", kUser, "TYPE:Velum SYNCDIR:5 REASON:Sync", 0, 0, 0,
         0, "CommandName=\"PrepareToSync\" Reason=\"Sync\" SyncDirection=\"ServerToClient\" UnitId=u0", "Velum", 0},
        {"leading-part keys", kUser, "TY:Velum SYNC:1 REA:Sync U:12 IGNORE:1 L:8", 0, 8, 0, 12,
         "AdditionalPIN=\"\" CommandName=\"PrepareToSync\" ComponentId=u8 IgnoreHash=u1 Reason=\"Sync\" "
         "SyncDirection=\"ClientToServer\" UnitId=u0",
         "Velum", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A slot of 99 proves that the handler sets it, since the first case expects 0.
        unsigned slot = 99, localId = 0, remoteId = 0;
        unsigned short port = 0;
        ASSERT_EQ(0u, BasaltEventExecutor::setClientType(c.user, c.text, slot, port, localId, remoteId));
        EXPECT_EQ(c.slot, slot);
        // The port is kept in 16 bits: 65537 is 65536 + 1 and arrives as 1, while 64512 fits and
        // stays as it is.
        EXPECT_EQ(c.port, port);
        EXPECT_EQ(c.localId, localId);
        EXPECT_EQ(c.remoteId, remoteId);
        // Comparing with a one-element list checks the text and also that exactly one message was
        // sent.
        EXPECT_EQ(std::vector<std::string>{c.prepare}, take("DeviceControl"));
        EXPECT_EQ(c.storedType, text(kStatus, "CommSession/ClientType", c.slot));
        // The stored value and the direction in the message can differ. SYNCDIR:5 is stored as 0,
        // yet the message says "ServerToClient", because 1 alone asks for "ClientToServer".
        EXPECT_EQ(c.storedDirection, number(kStatus, "CommSession/SyncDirection", c.slot));
    }
}

// The PIN matters here under "FullProtection" alone. There a wrong, missing or undecodable PIN is
// refused unless IGNOREHASH:1 comes with it, which lets even the wrong PIN through; IGNOREHASH:0
// changes nothing.
TEST_F(Requests, SetClientTypeChecksThePinForSynchroUnderEachLockLevel) {
    // The bad PIN is valid hex, so it decodes to four bytes and fails in the comparison rather
    // than in the decoding. No session key is set in this test, so the good PIN is the plain
    // digest.
    const std::string good = std::string("PIN:") + kPin, bad = "PIN:00112233";
    struct Case {
        const char* level;
        std::string extra;
        bool accepted;
    } const cases[] = {
        {"Unlocked", bad + " IGNOREHASH:0", true},
        {"PartialProtection", bad, true},  // leaves "Synchro" open
        {"FullProtection", bad, false},
        {"FullProtection", "", false},
        {"FullProtection", "PIN:XYZ", false},  // undecodable: a debug break, then missing
        {"FullProtection", good, true},
        {"FullProtection", bad + " IGNOREHASH:1", true},
        {"FullProtection", bad + " IGNOREHASH:0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.level) + " / " + c.extra);
        protect(c.level);
        // An accepted case leaves "Velum" in slot 0. Without this reset a refused case after it
        // would find that old entry and fail the check for an empty type.
        ASSERT_EQ(0u, db(kStatus).setDefault(address(kStatus, "CommSession/ClientType"), 0, 0, 0));
        const std::string t = "TYPE:Velum SYNCDIR:1 REASON:Sync " + c.extra;
        unsigned slot = 0, localId = 0, remoteId = 0;
        unsigned short port = 0;
        EXPECT_EQ(c.accepted ? 0u : kFail,
                  BasaltEventExecutor::setClientType(kUser, t.c_str(), slot, port, localId, remoteId));
        // A refusal must come before the registration: neither the type is stored nor a message
        // sent. An accepted request does both.
        EXPECT_EQ(c.accepted ? "Velum" : "", text(kStatus, "CommSession/ClientType"));
        EXPECT_EQ(c.accepted ? 1u : 0u, take("DeviceControl").size());
    }
    // Counts over the whole loop, which is why the hooks are not reset inside it. The one break
    // belongs to "PIN:XYZ"; a PIN that is wrong but decodable, or absent, causes none.
    EXPECT_EQ(1u, hlib_test::debugBreaks().size());
}

// Type, direction and reason are all required, and an empty value counts as missing. The direction
// is tested as it was read: 0 and the unreadable "x" are refused here, while 5 passes in the test
// above although it is stored as 0.
TEST_F(Requests, SetClientTypeRefusesAMissingTypeDirectionOrReason) {
    protect("Unlocked");
    // In the last text a blank splits the key, leaving "SYN" and "CDIR:1" as separate pieces, so
    // no direction is found.
    for (const char* t : {"SYNCDIR:1 REASON:Sync", "TYPE: SYNCDIR:1 REASON:Sync", "TYPE:Velum REASON:Sync",
                          "TYPE:Velum SYNCDIR:0 REASON:Sync", "TYPE:Velum SYNCDIR:x REASON:Sync",
                          "TYPE:Velum SYNCDIR:1", "TYPE:Velum SYNCDIR:1 REASON:", "", "TYPE:Velum SYN CDIR:1 REASON:Sync"}) {
        SCOPED_TRACE(t);
        unsigned slot = 0, localId = 0, remoteId = 0;
        unsigned short port = 0;
        EXPECT_EQ(kFail, BasaltEventExecutor::setClientType(kUser, t, slot, port, localId, remoteId));
    }
    // Checked once after the loop, since messages would pile up and none of these requests may
    // send one.
    expectSilence();
    EXPECT_EQ("", text(kStatus, "CommSession/ClientType"));
}

// An abort tells "DeviceControl" which direction was running and then frees the slot. Clearing
// frees the slot and must leave the neighbouring one alone.
TEST_F(Requests, ClearAndAbortResetTheSlotAndNameTheDirection) {
    // The stored direction and the name it gets in the message. A slot without a direction is
    // reported with the word "NULL" and not left out.
    struct Case {
        uint32 direction;
        const char* name;
    } const cases[] = {{0, "NULL"}, {1, "ClientToServer"}, {2, "ServerToClient"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        ASSERT_EQ(0u, db(kStatus).setString(address(kStatus, "CommSession/ClientType"), 3, 0, "Editor", 0));
        ASSERT_EQ(0u, db(kStatus).setUInt32(address(kStatus, "CommSession/SyncDirection"), 3, 0, c.direction, 0));
        unsigned slot = 0;
        // The text is empty because an abort needs no keys; user id 19 alone selects slot 3.
        ASSERT_EQ(0u, BasaltEventExecutor::abortSynchronize(kUser + 3, "", slot));
        EXPECT_EQ(3u, slot);
        // The handler has to read the direction before it resets the slot. In the opposite order
        // the message would say "NULL" in all three cases.
        EXPECT_EQ(std::vector<std::string>{"CommandName=\"SyncAbort\" SyncDirection=\"" + std::string(c.name) +
                                           "\" UnitId=u3"},
                  take("DeviceControl"));
        EXPECT_EQ("", text(kStatus, "CommSession/ClientType", 3));
        EXPECT_EQ(0u, number(kStatus, "CommSession/SyncDirection", 3));
    }
    // Two neighbouring slots are filled so that the checks below can tell clearing slot 14 (30 -
    // 16) from clearing more than that. Slot 14 is also the last one.
    ASSERT_EQ(0u, db(kStatus).setString(address(kStatus, "CommSession/ClientType"), 14, 0, "Velum", 0));
    ASSERT_EQ(0u, db(kStatus).setString(address(kStatus, "CommSession/ClientType"), 13, 0, "Editor", 0));
    ASSERT_EQ(0u, BasaltEventExecutor::clearClientType(30, "anything"));
    EXPECT_EQ("", text(kStatus, "CommSession/ClientType", 14));
    EXPECT_EQ("Editor", text(kStatus, "CommSession/ClientType", 13));
}

// A result of 1 means the type may register and 0 means it may not. What blocks is an "Editor" in
// a slot meeting a second "Editor"; other types are let in beside it.
TEST_F(Requests, OnlyOneEditorMayRegister) {
    EXPECT_EQ(1u, BasaltEventExecutor::multiAccessCheck(HVariant("Editor")));
    EXPECT_EQ(1u, BasaltEventExecutor::multiAccessCheck(HVariant("Velum")));
    EXPECT_EQ(1u, BasaltEventExecutor::multiAccessCheck(HVariant()));
    // A "Velum" entry does not block an editor, so the check has to compare the stored type and
    // not just look for an occupied slot.
    ASSERT_EQ(0u, db(kStatus).setString(address(kStatus, "CommSession/ClientType"), 14, 0, "Velum", 0));
    EXPECT_EQ(1u, BasaltEventExecutor::multiAccessCheck(HVariant("Editor")));
    // The editor sits in the last slot, so a search that stopped early would miss it and return 1.
    ASSERT_EQ(0u, db(kStatus).setString(address(kStatus, "CommSession/ClientType"), 14, 0, "Editor", 0));
    EXPECT_EQ(0u, BasaltEventExecutor::multiAccessCheck(HVariant("Editor")));
    EXPECT_EQ(1u, BasaltEventExecutor::multiAccessCheck(HVariant("Explorer")));
    // With the "Status" database gone, the slots cannot be read and an editor is refused, while
    // other types still pass. This step comes last because the ones above write to that database.
    ASSERT_EQ(0u, PDB::destroyPDB(kStatus));
    EXPECT_EQ(0u, BasaltEventExecutor::multiAccessCheck(HVariant("Editor")));
    EXPECT_EQ(1u, BasaltEventExecutor::multiAccessCheck(HVariant("Velum")));
}

// ---- the administrator PIN ----

TEST_F(Requests, AdminAnswersAreDigestsOfTheResultWord) {
    // The key goes into the digests of the answers as well as into the PIN digest, so it has to be
    // set before any handler runs.
    setSessionKey("sk-7");
    protect("FullProtection", kPinWithKey);
    // The answer carries the digest of the word joined with the key, not the word itself, so a
    // receiver has to compute both digests to tell success from failure.
    const std::string ok = std::string("Result=b:") + kOkWithKey, ng = std::string("Result=b:") + kNgWithKey;
    const std::string pin = kPinWithKey;
    // The successful change stands last because it replaces both the PIN and the level, after
    // which the digest used by the other cases would no longer match. Getting without a valid PIN
    // answers with an empty Security, so the level is not given away.
    struct Case {
        const char* what;
        uint32 (*handler)(uint32, const char*);
        std::string text;
        std::string answer;
        const char* levelAfter;
    } const cases[] = {
        {"check, good PIN", BasaltEventExecutor::checkAdminPIN, "DATA:" + pin + " ACTION:FirmwareUpdate",
         "CommandName=\"Re:CheckAdminPIN\" " + ok + " UnitId=u0", "FullProtection"},
        {"check, wrong PIN", BasaltEventExecutor::checkAdminPIN, "DATA:00 ACTION:FirmwareUpdate",
         "CommandName=\"Re:CheckAdminPIN\" " + ng + " UnitId=u0", "FullProtection"},
        {"get, good PIN", BasaltEventExecutor::getAdminPIN, "DATA:" + pin,
         "CommandName=\"Re:GetAdminPIN\" " + ok + " Security=\"FullProtection\" UnitId=u0", "FullProtection"},
        {"get, no PIN", BasaltEventExecutor::getAdminPIN, "",
         "CommandName=\"Re:GetAdminPIN\" " + ng + " Security=\"\" UnitId=u0", "FullProtection"},
        {"set, a level outside the three", BasaltEventExecutor::setAdminPIN,
         "OLD:" + pin + " NEW:" + pin + " SECURITY:Synchro",
         "CommandName=\"Re:SetAdminPIN\" " + ng + " UnitId=u0", "FullProtection"},
        {"set, wrong old PIN", BasaltEventExecutor::setAdminPIN, "OLD:01 NEW:02 SECURITY:Unlocked",
         "CommandName=\"Re:SetAdminPIN\" " + ng + " UnitId=u0", "FullProtection"},
        {"set, no level", BasaltEventExecutor::setAdminPIN, "OLD:" + pin + " NEW:02",
         "CommandName=\"Re:SetAdminPIN\" " + ng + " UnitId=u0", "FullProtection"},
        {"set, good", BasaltEventExecutor::setAdminPIN, "OLD:" + pin + " NEW:" + kPin + " SECURITY:PartialProtection",
         "CommandName=\"Re:SetAdminPIN\" " + ok + " UnitId=u0", "PartialProtection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Warnings would otherwise add up from case to case, and the exact comparison below would
        // fail.
        hlib_test::resetHooks();
        // The return value is 0 for refusals as well; success or failure is found in the message
        // to "Sync".
        EXPECT_EQ(0u, c.handler(kUser, c.text.c_str()));
        EXPECT_EQ(std::vector<std::string>{c.answer}, take("Sync"));
        EXPECT_EQ(c.levelAfter, level());
        // A failed check raises the warning, but a failed get or set does not. The handler pointer
        // therefore has to be part of the condition, not just the digest for "NG".
        const bool failedCheck = c.handler == BasaltEventExecutor::checkAdminPIN && c.answer.find(ng) != std::string::npos;
        EXPECT_EQ(failedCheck ? std::vector<std::string>{"ALRT_NO_DEVINFO_AUTHENTICATION_FAILED_SYNC"}
                              : std::vector<std::string>{},
                  warningIds());
    }
    // The new PIN took effect with the new level.
    HVariant stored;
    (void)db(kLocalSetup).getVariant(stored, address(kLocalSetup, "AdminPin"), 0, 0, nullptr, 0);
    // Compared as bytes with the digest that came in as NEW, so the new PIN is stored just as it
    // was sent.
    EXPECT_TRUE(stored == fromHex(kPin));
}

// ---- DeviceBusyFlag ----

TEST_F(Requests, BusyFlagRules) {
    // While unlocked, OLD:00 is accepted although it does not match the stored digest. The refusal
    // at busy 2 in the table therefore comes from the flag, as the same request succeeds at busy
    // 1.
    protect("Unlocked");
    const std::string ok = std::string("Result=b:") + kOkWithKey, ng = std::string("Result=b:") + kNgWithKey;
    setSessionKey("sk-7");
    // Brings setClientType into the two-argument form of the table; its output values are not of
    // interest here.
    auto clientType = [](uint32 user, const char* t) {
        unsigned s = 0, l = 0, r = 0;
        unsigned short p = 0;
        return BasaltEventExecutor::setClientType(user, t, s, p, l, r);
    };
    // The flag does not act alike everywhere. Changing the PIN or clock goes through at 1 and is
    // refused at 2, whereas the firmware update is already refused at 1. Some refusals are an "NG"
    // message with result 0, others are kFail with no message, and a client type is registered
    // without the preparation.
    struct Case {
        const char* what;
        std::function<uint32(uint32, const char*)> handler;
        const char* text;
        uint32 busy;
        uint32 result;
        const char* thread;      // where the one message goes; null: nowhere
        std::string message;     // "" with a thread: any message
        uint32 busyAfter;
    } const cases[] = {
        {"client type, busy 1: recorded only", clientType, "TYPE:Velum SYNCDIR:1 REASON:Sync", 1, 0, nullptr, "", 1},
        {"client type, busy 2: recorded only", clientType, "TYPE:Velum SYNCDIR:1 REASON:Sync", 2, 0, nullptr, "", 2},
        {"client type, busy 4: prepares", clientType, "TYPE:Velum SYNCDIR:1 REASON:Sync", 4, 0, "DeviceControl", "", 4},
        {"admin PIN, busy 2", BasaltEventExecutor::setAdminPIN, "OLD:00 NEW:00 SECURITY:Unlocked", 2, 0, "Sync",
         "CommandName=\"Re:SetAdminPIN\" " + ng + " UnitId=u0", 2},
        {"admin PIN, busy 1", BasaltEventExecutor::setAdminPIN, "OLD:00 NEW:00 SECURITY:Unlocked", 1, 0, "Sync",
         "CommandName=\"Re:SetAdminPIN\" " + ok + " UnitId=u0", 1},
        {"clock, busy 2", BasaltEventExecutor::setClock, "NTPON:0", 2, 0, "Sync",
         "CommandName=\"Re:SetClock\" Result=\"NG\" UnitId=u0", 2},
        {"clock, busy 1", BasaltEventExecutor::setClock, "NTPON:0", 1, 0, "Sync",
         "CommandName=\"Re:SetClock\" Result=\"OK\" UnitId=u0", 1},
        {"firmware, busy 1", BasaltEventExecutor::firmwareUpdate, "", 1, 0, "Sync",
         "CommandName=\"Re:FirmwareUpdate\" Result=\"NG\" UnitId=u0", 1},
        {"firmware, idle: marks busy", BasaltEventExecutor::firmwareUpdate, "", 0, 0, "FirmwareUpdate",
         "CommandName=\"FirmwareUpdate\" UnitId=u0", 1},
        {"initialize, busy 4", BasaltEventExecutor::initialize, "DATA:0A", 4, 0, "Sync",
         "CommandName=\"Re:Initialize\" Result=\"NG\" UnitId=u0", 4},
        {"initialize, idle", BasaltEventExecutor::initialize, "IPSETTING:1 DEVINFO:0 DANTE:1 STORAGE:0 DATA:0A", 0, 0,
         "DeviceControl",
         "CommandName=\"Initialize\" InitDante=u1 InitDeviceInfo=u0 InitIPSetting=u1 InitStoredFiles=u0 "
         "InputPIN=b:0A Reason=\"InitSetting\" UnitId=u0",
         0},
        {"network, busy 1", BasaltEventExecutor::SetNetworkSetting, "UNITID:3 KRVIPMODE:X", 1, kFail, nullptr, "", 1},
        {"network, idle", BasaltEventExecutor::SetNetworkSetting, "UNITID:3 KRVIPMODE:X", 0, 0, "DeviceControl",
         "CommandName=\"SetUnitID\" Id=u3 WithReboot=i1", 0},
        {"unit id, busy 8", BasaltEventExecutor::SetUnitID, "UNITID:3", 8, kFail, nullptr, "", 8},
        {"unit id, idle", BasaltEventExecutor::SetUnitID, "UNITID:3", 0, 0, "DeviceControl",
         "CommandName=\"SetUnitID\" Id=u3 WithReboot=i1", 0},
        {"IP, busy 1", BasaltEventExecutor::SetIPSetting, "DANTEIPMODE:D", 1, kFail, nullptr, "", 1},
        {"reboot, busy 2", BasaltEventExecutor::reboot, "", 2, kFail, nullptr, "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set anew for each case, because an accepted firmware update leaves the flag at 1 and
        // would influence the cases after it.
        setBusy(c.busy);
        EXPECT_EQ(c.result, c.handler(kUser, c.text));
        drainAll();
        for (const char* name : common_test::kRecordingThreadNames) {
            const std::vector<std::string> got = take(name);
            // Exactly one message at the expected thread and none at the others, so a request that
            // also reached a second thread would fail.
            if (c.thread != nullptr && std::string(name) == c.thread) {
                // A fatal check, since got[0] is read below and must exist.
                ASSERT_EQ(1u, got.size()) << name;
                if (!c.message.empty()) {
                    EXPECT_EQ(c.message, got[0]);
                }
            } else {
                EXPECT_TRUE(got.empty()) << name << ": " << (got.empty() ? "" : got[0]);
            }
        }
        // The accepted firmware update is the one case that changes the flag, from 0 to 1. The
        // other handlers must leave it as they found it.
        EXPECT_EQ(c.busyAfter, busy());
    }
    // Covers the refused reboot at busy 2, and has to be read before the accepted reboots below
    // raise the count.
    EXPECT_EQ(0, system().releases());
    // A reboot below 2 releases "System".
    for (uint32 b : {0u, 1u}) {
        setBusy(b);
        // User id 99 has no slot and is accepted all the same: a reboot depends on the flag and
        // not on the user id.
        EXPECT_EQ(0u, BasaltEventExecutor::reboot(99, ""));
    }
    EXPECT_EQ(2, system().releases());
}

// ---- network ----

TEST_F(Requests, SetIPSettingConfiguresOnlyTheInterfacesWhoseModeCame) {
    // The parts are fragments, not whole messages, so other fields may be present unnoticed. The
    // modes are D for DHCP, S for static and U for the unit-id mode. The interface names come from
    // the settings written in SetUpTestSuite. Under DHCP the control port expects noIPV4ll=i1 and
    // the other two ports i0.
    struct Case {
        const char* what;
        const char* text;
        std::vector<std::vector<std::string>> parts;  // per "ConfigNetwork" in order
    } const cases[] = {
        {"only Dante, DHCP", "DANTEIPMODE:D DANTESTAICIP:10.0.0.9",
         {{"Interface=\"velumtest2\"", "isDHCP=i1", "Gateway=\"0.0.0.0\"", "DNSServer=\"0.0.0.0\"",
           "DNSServerAddressAuto=i1", "noIPV4ll=i0"}}},
        {"control static, device DHCP",
         "KRVIPMODE:S KRVSTAICIP:192.168.1.10 KRVNETMASK:255.255.255.0 KRVGATEWAY:192.168.1.1 KRVDNS:192.168.1.2 "
         "DEVICEIPMODE:D DEVICEGATEWAY:10.1.1.1 DEVICEGWAUTO:1",
         {{"Interface=\"lo\"", "isDHCP=i0", "IPAddress=\"192.168.1.10\"", "Netmask=\"255.255.255.0\"", "Gateway=\"192.168.1.1\"",
           "DNSServer=\"192.168.1.2\""},
          {"Interface=\"velumtest1\"", "isDHCP=i1", "Gateway=\"10.1.1.1\"", "DNSServerAddressAuto=i1",
           "noIPV4ll=i0"}}},
        {"all three",
         "KRVIPMODE:D KRVGWAUTO:0 DEVICEIPMODE:U DANTEIPMODE:S DANTESTAICIP:172.16.0.5 DANTENETMASK:255.255.0.0",
         {{"Interface=\"lo\"", "isDHCP=i1", "DNSServerAddressAuto=i0", "noIPV4ll=i1"},
          {"Interface=\"velumtest1\"", "isUnitIDMode=i1", "IPAddress=\"192.168.0.1\""},
          {"Interface=\"velumtest2\"", "isDHCP=i0", "IPAddress=\"172.16.0.5\"", "Netmask=\"255.255.0.0\"", "Gateway=\"0.0.0.0\""}}},
        {"an unknown mode is left alone", "KRVIPMODE:X DEVICEIPMODE:", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(0u, BasaltEventExecutor::SetIPSetting(kUser, c.text));
        const std::vector<std::string> got = take("Sync");
        // Fatal, because the loop below uses one index for both lists. It also covers the unknown
        // and the empty mode, for which no message at all is expected.
        ASSERT_EQ(c.parts.size(), got.size());
        // Messages are matched by position, so the order is fixed too: control port, then device
        // port, then Dante port, with absent ones left out.
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_TRUE(contains(got[i], "CommandName=\"ConfigNetwork\"")) << got[i];
            for (const std::string& p : c.parts[i]) EXPECT_TRUE(contains(got[i], p)) << p << " in " << got[i];
        }
    }
}

// Both keys must have a usable value before anything is sent. A mode that is present but unknown
// is enough, though: in the busy-flag test "KRVIPMODE:X" still sends the unit id, without a
// network message.
TEST_F(Requests, SetNetworkSettingNeedsAUnitIdAndAMode) {
    for (const char* t : {"UNITID:0 KRVIPMODE:D", "KRVIPMODE:D", "UNITID:4", "UNITID:4 KRVIPMODE:"}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(kFail, BasaltEventExecutor::SetNetworkSetting(kUser, t));
    }
    EXPECT_EQ(kFail, BasaltEventExecutor::SetUnitID(kUser, "UNITID:0"));
    // Also makes sure that no half of a refused request went out, such as the unit id of
    // "UNITID:4" without a mode.
    expectSilence();
    // DHCP on the control port takes the stored DNS server and gateway-auto flag.
    ASSERT_EQ(0u, db(kLocalSetup).setString(address(kLocalSetup, "Network/KRVControlPort/DNSServer"), 0, 0,
                                            "192.168.0.53", 0));
    // The request below names neither a DNS server nor a gateway-auto flag, so the values expected
    // for them can come only from what is stored here.
    ASSERT_EQ(0u, db(kLocalSetup).setBool(address(kLocalSetup, "Network/KRVControlPort/GatewayAuto"), 0, 0, true, 0));
    // 260 does not fit in 8 bits and would become 4 if it were cut there; the message must still
    // carry 260.
    ASSERT_EQ(0u, BasaltEventExecutor::SetNetworkSetting(kUser, "UNITID:260 KRVIPMODE:D KRVGATEWAY:192.168.0.254"));
    const std::vector<std::string> sync = take("Sync");
    ASSERT_EQ(1u, sync.size());
    for (const char* p : {"Interface=\"lo\"", "isDHCP=i1", "Gateway=\"192.168.0.254\"", "DNSServer=\"192.168.0.53\"",
                          "DNSServerAddressAuto=i1", "noIPV4ll=i1"})
        EXPECT_TRUE(contains(sync[0], p)) << p << " in " << sync[0];
    // One request leads to two messages at different threads: the network settings to "Sync" and
    // the unit id, with the reboot flag, to "DeviceControl".
    EXPECT_EQ(std::vector<std::string>{"CommandName=\"SetUnitID\" Id=u260 WithReboot=i1"}, take("DeviceControl"));
}

// ---- clock and daylight saving ----

// Records which database a write reached, in order.
class WriteOrder {
public:
    // Passes each parameter write of one database on to the shared list and ignores configuration
    // changes. It keeps a reference to the list and a bare pointer to the name, so both must
    // outlive it; the test declares the list first and uses literals.
    class Subscriber : public PDB::IParameterDBCallback {
    public:
        Subscriber(WriteOrder& order, const char* name) : m_order(order), m_name(name) {}
        uint32 rawCallbackChangePDBConfig() override { return 0; }
        uint32 rawCallbackSetPDBParameter() override {
            m_order.add(m_name);
            return 0;
        }

    private:
        WriteOrder& m_order;
        const char* m_name;
    };
    // Repeated writes to the same database collapse into one entry: two to "DLocalSetup" and two
    // to "Status" give two names. Alternating writes still show, because only the last name is
    // compared. The comparison is by text, not by pointer.
    void add(const char* name) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_names.empty() || m_names.back() != name) m_names.push_back(name);
    }
    // Returns a copy made under the lock, so the caller can compare it while callbacks may still
    // add names.
    std::vector<std::string> names() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_names;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_names;
};

// The order is checked by subscribing to both databases. The list has to be exactly two names
// long, so writes that jumped back and forth would fail as well.
TEST_F(Requests, SetClockWritesTheLocalSetupBeforeTheStatus) {
    WriteOrder order;
    WriteOrder::Subscriber local(order, "DLocalSetup"), status(order, "Status");
    // Both subscriptions have to be in place before setClock runs, or its writes would go
    // unrecorded.
    ASSERT_EQ(0u, db(kLocalSetup).addDirtyFlag(7, &local, PDB::SubscribeAttr(0)));
    ASSERT_EQ(0u, db(kStatus).addDirtyFlag(7, &status, PDB::SubscribeAttr(0)));
    ASSERT_EQ(0u, BasaltEventExecutor::setClock(
                      kUser, "YEAR:2026 MONTH:12 DAY:15 HOUR:13 MINUTE:5 SECONDE:9 NTPON:0 HOSTADDR:h.example "
                             "CITYNAME:New\\ York OFFSET:-300"));
    // The extra parentheses keep the comma inside the braces from being taken as a separator of
    // macro arguments.
    EXPECT_EQ((std::vector<std::string>{"DLocalSetup", "Status"}), order.names());
    for (uint32 id : {kLocalSetup, kStatus}) {
        // The backslash serves to keep the blank inside the value and is gone from the stored
        // name.
        EXPECT_EQ("New York", text(id, "Clock/CityName"));
        // The offset is negative and is read back unsigned, so -300 is compared as 4294966996.
        EXPECT_EQ(static_cast<uint32>(-300), number(id, "Clock/TimeZone"));
        EXPECT_EQ(0u, number(id, "Clock/NTP/On"));
        EXPECT_EQ("", text(id, "Clock/NTP/HostAddress"));  // only with NTP on
    }
    EXPECT_EQ((std::vector<std::string>{"ALRT_NO_DEVINFO_CLOCK_SET"}), warningIds());
    EXPECT_EQ(std::vector<std::string>{"CommandName=\"Re:SetClock\" Result=\"OK\" UnitId=u0"}, take("Sync"));

    // NTP on without a server: refused, nothing written.
    ASSERT_EQ(0u, BasaltEventExecutor::setClock(kUser, "NTPON:1 NTPTYPE:2 CITYNAME:Oslo"));
    EXPECT_EQ(std::vector<std::string>{"CommandName=\"Re:SetClock\" Result=\"NG\" UnitId=u0"}, take("Sync"));
    // The city is still the earlier one and not "Oslo", which shows that the missing server is
    // noticed before the first write.
    EXPECT_EQ("New York", text(kStatus, "Clock/CityName"));
}

// A server name becomes part of a shell command, so names with shell characters or more than 253
// characters must not start one. The clock settings are accepted either way; a name that is not
// looked up is reported as unresolved.
TEST_F(Requests, TheLookUpCommandTakesOnlyAPlainHostName) {
    common_test::SystemCommandRecorder recorder;
    // The command discards the output of nslookup and prints its exit status, which is the part
    // left to read.
    const std::string tail = " > /dev/null 2>&1; echo $?";
    // The lengths 253 and 254 sit on both sides of the limit. The IPADDR cases show that the
    // address goes through the same check as the host name.
    struct Case {
        std::string server;  // as written in the parameter text
        const char* key;
        std::string command;  // "" when none may run
    } const cases[] = {
        {"a;touch\\ x", "HOSTADDR", ""},
        {"$(id)", "HOSTADDR", ""},
        {std::string(300, 'a'), "HOSTADDR", ""},
        {std::string(254, 'b'), "HOSTADDR", ""},
        {"`reboot`", "IPADDR", ""},
        {"ntp.example.org", "HOSTADDR", "nslookup ntp.example.org" + tail},
        {std::string(253, 'c'), "HOSTADDR", "nslookup " + std::string(253, 'c') + tail},
        {"10.0.0.5", "IPADDR", "nslookup 10.0.0.5" + tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server.substr(0, 20));
        // Commands and warnings are compared exactly, so what the previous case recorded has to be
        // dropped first.
        recorder.clear();
        hlib_test::resetHooks();
        const std::string t = "NTPON:1 NTPTYPE:1 " + std::string(c.key) + ":" + c.server + " OFFSET:60";
        ASSERT_EQ(0u, BasaltEventExecutor::setClock(kUser, t.c_str()));
        // A refused name expects an empty list, meaning that no command ran, which is different
        // from a list holding an empty command.
        EXPECT_EQ(c.command.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.command},
                  recorder.commands());
        // The inert command never reports a resolved name.
        EXPECT_EQ((std::vector<std::string>{"ALRT_NO_DEVNG_SNTP_SRVR_RSLV_ERR", "ALRT_NO_DEVINFO_CLOCK_SET"}),
                  warningIds());
        EXPECT_EQ(std::vector<std::string>{"CommandName=\"Re:SetClock\" Result=\"OK\" UnitId=u0"}, take("Sync"));
    }
    // HOSTADDR wins over IPADDR.
    recorder.clear();
    // With both keys present there is a single lookup, for the host name. The address is not lost:
    // the checks below find both values stored.
    ASSERT_EQ(0u, BasaltEventExecutor::setClock(kUser, "NTPON:1 IPADDR:10.0.0.5 HOSTADDR:ntp.example.org"));
    EXPECT_EQ(std::vector<std::string>{"nslookup ntp.example.org" + tail}, recorder.commands());
    EXPECT_EQ(1u, number(kStatus, "Clock/NTP/On"));
    EXPECT_EQ("ntp.example.org", text(kStatus, "Clock/NTP/HostAddress"));
    EXPECT_EQ("10.0.0.5", text(kLocalSetup, "Clock/NTP/IPAddress"));
}

// The fourteen are six numbers for the start, six for the end and two for the offset; ENABLE and
// TYPE are not among them. If one is missing or unreadable, the whole request is refused and
// nothing is stored.
TEST_F(Requests, SetDSTNeedsAllFourteenNumbers) {
    const std::string full = "ENABLE:1 TYPE:5 STARTMONTH:3 STARTDAY:0 STARTDAYOFWEEK:0 STARTWEEK:5 STARTHOUR:2 "
                             "STARTMINUTE:0 ENDMONTH:10 ENDDAY:0 ENDDAYOFWEEK:0 ENDWEEK:5 ENDHOUR:3 ENDMINUTE:0 "
                             "OFFSETHOUR:-1 OFFSETMINUTE:30";
    // Removes a pair together with the blank after it. The pair must occur in the full text
    // exactly as written, because erase throws when find returns npos.
    auto without = [&](const std::string& pair) {
        std::string t = full;
        t.erase(t.find(pair), pair.size() + 1);
        return t;
    };
    // Swaps one pair for another text, with the same condition: the pair has to be present in the
    // full text.
    auto replaced = [&](const std::string& pair, const std::string& by) {
        std::string t = full;
        t.replace(t.find(pair), pair.size(), by);
        return t;
    };
    // The failing inputs are a missing key, an empty value, a value that does not begin with a
    // digit, and 2147483648, which is one more than a signed 32-bit number can hold. The last text
    // has none of the numbers at all.
    for (const std::string& t : {without("STARTWEEK:5"), replaced("ENDHOUR:3", "ENDHOUR:"),
                                 replaced("ENDHOUR:3", "ENDHOUR:x3"), replaced("OFFSETHOUR:-1", "OFFSETHOUR:2147483648"),
                                 std::string("ENABLE:1")}) {
        SCOPED_TRACE(t);
        hlib_test::resetHooks();
        ASSERT_EQ(0u, BasaltEventExecutor::setDST(kUser, t.c_str()));
        EXPECT_EQ(std::vector<std::string>{"CommandName=\"Re:SetDST\" Result=\"NG\" UnitId=u0"}, take("Sync"));
        EXPECT_TRUE(warningIds().empty());
        // ENABLE:1 was part of these requests, so a 0 here shows that it was not written ahead of
        // the check. StartMonth in the other database is checked for the same reason.
        EXPECT_EQ(0u, number(kLocalSetup, "DST/Enable"));
        EXPECT_EQ(0u, number(kStatus, "DST/StartMonth"));
    }
    // strtol rules: reading stops at the first non-digit.
    ASSERT_EQ(0u, BasaltEventExecutor::setDST(kUser, replaced("ENDHOUR:3", "ENDHOUR:4h").c_str()));
    EXPECT_EQ(std::vector<std::string>{"CommandName=\"Re:SetDST\" Result=\"OK\" UnitId=u0"}, take("Sync"));
    EXPECT_EQ((std::vector<std::string>{"ALRT_NO_DEVINFO_DST_SET"}), warningIds());
    for (uint32 id : {kLocalSetup, kStatus}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(db(id).getBool(address(id, "DST/Enable"), 0, 0, nullptr, 0, nullptr));
        // TYPE:5 was sent but reads back as 1, so the type is not kept as the number that came in.
        EXPECT_EQ(1u, number(id, "DST/Type"));
        EXPECT_EQ(3u, number(id, "DST/StartMonth"));
        EXPECT_EQ(10u, number(id, "DST/EndMonth"));
        EXPECT_EQ(4u, number(id, "DST/EndHour"));
        // The hour offset keeps its sign and is compared in wrapped form, -1 as 4294967295.
        EXPECT_EQ(static_cast<uint32>(-1), number(id, "DST/OffsetHour"));
        EXPECT_EQ(30u, number(id, "DST/OffsetMinute"));
    }
    // ENABLE counts only as exactly "1".
    ASSERT_EQ(0u, BasaltEventExecutor::setDST(kUser, replaced("ENABLE:1", "ENABLE:01").c_str()));
    // The request before left the flag true, so false proves that "01" was processed and written
    // as off, not that the write was skipped.
    EXPECT_FALSE(db(kStatus).getBool(address(kStatus, "DST/Enable"), 0, 0, nullptr, 0, nullptr));
}

// ---- the remaining requests ----

TEST_F(Requests, SmallRequests) {
    // Each case names one thread and its messages; a null thread means that no thread may receive
    // anything. The seconds of identify go out as text, and unlike in SetDST, "3a" is not read as
    // 3 but gives "-1". In the scene case user id 200 is passed on as Factor, and "07" keeps its
    // zero because it stays text.
    struct Case {
        const char* what;
        std::function<uint32()> call;
        uint32 result;
        const char* thread;
        std::vector<std::string> messages;
        std::vector<std::string> warnings;
    } const cases[] = {
        {"identify 30", [] { return BasaltEventExecutor::identifyFromClient(3, "30"); }, 0, "HUI",
         {"CommandName=\"Identify\" IdentifyTimeSec=\"30\""}, {}},
        {"identify 3a", [] { return BasaltEventExecutor::identifyFromClient(kUser, "3a"); }, 0, "HUI",
         {"CommandName=\"Identify\" IdentifyTimeSec=\"-1\""}, {}},
        {"identify empty", [] { return BasaltEventExecutor::identifyFromClient(kUser, ""); }, 0, "HUI",
         {"CommandName=\"Identify\" IdentifyTimeSec=\"-1\""}, {}},
        {"lux", [] { return BasaltEventExecutor::luxIdentify(kUser, "LUX:12"); }, 0, "ExtCtrl",
         {"CommandName=\"LUXIdentify\" LUXId=u12"}, {}},
        {"simulation GPIO", [] { return BasaltEventExecutor::simulation(kUser, "TYPE:GPIO CH:1 VALUE:1"); }, 0,
         nullptr, {}, {}},
        {"simulation GPIOUT", [] { return BasaltEventExecutor::simulation(kUser, "TYPE:GPIOUT CH:3 VALUE:1"); }, 0,
         "ExtCtrl", {"Active=u1 CommandName=\"SimulateGpiOutActive\" OutNo=u3"}, {}},
        {"apply", [] { return BasaltEventExecutor::setApplyConfig(kUser + 1, ""); }, 0, "DeviceControl",
         {"CommandName=\"ApplyConfig\" UnitId=u1"}, {}},
        {"get clock", [] { return BasaltEventExecutor::getClock(kUser, ""); }, 0, "Sync",
         {"CommandName=\"Re:GetClock\" UnitId=u0"}, {}},
        {"scene", [] { return BasaltEventExecutor::recallSceneNTV(200, "COMPONENTID:4294967295 CATEGORY:Live\\ A NUMBER:07"); },
         0, "VelumOscServer",
         {"Category=\"Live\\ A\" CommandName=\"VelumScene\" ComponentId=u4294967295 Factor=u200 Index=\"07\" "
          "Operation=\"Recall\" Status=\"Start\""},
         {}},
        {"snapshot stored", [] { return BasaltEventExecutor::notifySnapshot(0, "OPERATION:Store HANDLE:00 NUMBER:2"); },
         0, nullptr, {}, {"ALRT_NO_AMPINFO_SNAPSHOT_STORED"}},
        {"snapshot edited", [] { return BasaltEventExecutor::notifySnapshot(0, "OPERATION:Edit"); }, 0, nullptr, {},
         {"ALRT_NO_AMPINFO_SNAPSHOT_EDITED"}},
        {"snapshot other", [] { return BasaltEventExecutor::notifySnapshot(0, "OPERATION:Delete"); }, 0, nullptr, {},
         {}},
        {"preset without a facade", [] { return BasaltEventExecutor::recallPreset(0, "COMPONENTID:9 PRESETTYPE:x NUMBER:1"); },
         0, nullptr, {}, {}},
        {"notify preset", [] { return BasaltEventExecutor::notifyPreset(0, "OPERATION:Store COMPONENTID:9"); }, 0,
         nullptr, {}, {}},
        {"SD play, unknown", [] { return BasaltEventExecutor::setSDPlay(0, "OPERATION:Resume"); }, kFail, nullptr, {},
         {}},
        {"SD play, none", [] { return BasaltEventExecutor::setSDPlay(0, ""); }, kFail, nullptr, {}, {}},
        {"peak hold", [] { return BasaltEventExecutor::resetPeakHold(0, ""); }, 0, nullptr, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The snapshot cases raise warnings, which must not carry over into the next comparison.
        hlib_test::resetHooks();
        EXPECT_EQ(c.result, c.call());
        drainAll();
        for (const char* name : common_test::kRecordingThreadNames) {
            const std::vector<std::string> got = take(name);
            // For threads other than the expected one the list has to be empty, so a stray message
            // is reported with the thread's name.
            EXPECT_EQ(c.thread != nullptr && std::string(name) == c.thread ? c.messages : std::vector<std::string>{},
                      got)
                << name;
        }
        EXPECT_EQ(c.warnings, warningIds());
    }
    unsigned slot = 9;
    unsigned short component = 0;
    unsigned char cycle = 0;
    // Values are cut to the width of their outputs: 300 - 256 leaves 44 in the 8-bit cycle, and
    // 65539 - 65536 leaves 3 in the 16-bit component. User id 30 is the highest accepted and gives
    // slot 14.
    ASSERT_EQ(0u, BasaltEventExecutor::meterRequest(kUser + 14, "CYCLE:300 COMPONENT:65539", slot, component, cycle));
    EXPECT_EQ(14u, slot);
    EXPECT_EQ(44, cycle);
    EXPECT_EQ(3, component);
}

// ---- secrets ----

TEST_F(Requests, NoPinOrDigestOfOneIsPrinted) {
    // The clear PIN and both digests are searched for in each round, whichever of them is stored
    // at the time. The letters are upper case to suit the conversion made before the search.
    const std::vector<std::string> secrets = {"4711", kPin, kPinWithKey};
    for (const char* key : {"", "sk-7"}) {
        setSessionKey(key);
        // The stored digest has to fit the session key, so that the first PIN tried below matches
        // and the accepting paths run as well as the refusing ones.
        const std::string digest = *key ? kPinWithKey : kPin;
        for (const char* lock : {"Unlocked", "FullProtection"}) {
            // Stored again for each round, because an accepted setAdminPIN in the loop below
            // replaces the PIN.
            protect(lock, digest.c_str());
            // Drops the earlier log lines, so the lines gathered below belong to this round.
            hlib_test::resetHooks();
            // Capturing has to start before the first handler runs, and both streams are needed
            // because output may go to either.
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            // Declares two strings at once; the second comes from a lambda that is called on the
            // spot and gives the same digest in lower case, which decodes to the same bytes.
            const std::string p = digest, lower = [&] {
                std::string s = digest;
                std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
                return s;
            }();
            unsigned s = 0, l = 0, r = 0;
            unsigned short port = 0;
            // Four forms of input: the matching digest, the same in lower case, the clear PIN,
            // which happens to be valid hex, and "47G1", which is not valid hex and so reaches the
            // handling of undecodable input.
            for (const std::string& pin : {p, lower, std::string("4711"), std::string("47G1")}) {
                const std::string ct = "TYPE:Velum SYNCDIR:1 REASON:Sync PIN:" + pin + " ADDITIONALPIN:4711";
                (void)BasaltEventExecutor::setClientType(kUser, ct.c_str(), s, port, l, r);
                (void)BasaltEventExecutor::setAdminPIN(kUser, ("OLD:" + pin + " NEW:" + pin + " SECURITY:" + lock).c_str());
                (void)BasaltEventExecutor::getAdminPIN(kUser, ("DATA:" + pin).c_str());
                (void)BasaltEventExecutor::checkAdminPIN(kUser, ("DATA:" + pin + " ACTION:Synchro").c_str());
                (void)BasaltEventExecutor::firmwareUpdate(kUser, ("DATA:" + pin).c_str());
                (void)BasaltEventExecutor::initialize(kUser, ("DATA:" + pin).c_str());
                // An accepted firmware update leaves the device marked busy. Without this the next
                // PIN would meet a busy device, and its requests would end early instead of taking
                // their full paths.
                setBusy(0);
            }
            // Must come before the captures end, so that anything printed while the messages are
            // being delivered is included in the search.
            drainAll();
            std::string printed = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
            // The line break after each message keeps the end of one and the start of the next
            // from joining into a false match.
            for (const hlib_test::LogLine& line : hlib_test::logLines()) printed += line.message + "\n";
            // Everything is turned to upper case, so a digest printed in lower case is found by
            // the same search.
            std::transform(printed.begin(), printed.end(), printed.begin(),
                           [](unsigned char c) { return std::toupper(c); });
            for (const std::string& secret : secrets) EXPECT_FALSE(contains(printed, secret)) << secret;
            // The messages were not examined here; they are dropped so that the next round starts
            // with empty threads.
            clearReceived();
        }
    }
}

}  // namespace
