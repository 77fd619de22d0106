// The event maker: every builder's exact name and text, the length limits, the digest under the
// device's own "Profile" database, and the time fields against the host clock.
#include "common_BasaltEventExecutor.h"
#include "common_BasaltEventMaker.h"
#include "common_EventTestSupport.h"
#include "velum_SyncStatusInfo.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>

namespace {

using BASALT::BasaltEventMaker;
using M = BasaltEventMaker;
using Build = std::function<uint32(std::string&, std::string&)>;

// Each byte equals its index, so a lost, repeated or swapped byte shows in the expected hex text
// 000102...0F.
const unsigned char kHash16[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const HVariant kHash(kHash16, 16u);
const char* const kOkDigest = "EE8093F3FA792D6B01501DDBD21B4325";  // "OK" with "sk-7"
// The builders write these directions as numbers: SYNCDIR:1 for client to server and SYNCDIR:2 for
// server to client.
const auto kC2S = ComControl::SYNC_CLIENT_TO_SERVER;
const auto kS2C = ComControl::SYNC_SERVER_TO_CLIENT;

// Tests list their calls as rows and hand them to check(). A test sets the session key before any
// digest is built, because the expected digests hold for that key only.
class Maker : public common_test::EventFixture {
protected:
    // One builder call with everything it must leave behind. For a failing call, name and text
    // hold what was written before the failure, so such a row also fixes the order in which a
    // builder checks and appends its values.
    struct Row {
        const char* what;
        Build build;
        uint32 result;
        const char* name;
        std::string text;
    };
    void check(const Row* rows, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            // Both strings start with old content. A builder that appended without clearing would
            // leave "stale" in front of its text, and a row that expects "stale" proves that the
            // builder returned before touching either string.
            std::string name = "stale", text = "stale";
            EXPECT_EQ(rows[i].result, rows[i].build(name, text)) << rows[i].what;
            EXPECT_EQ(rows[i].name, name) << rows[i].what;
            EXPECT_EQ(rows[i].text, text) << rows[i].what;
        }
    }
};

// PIN values are expected as uppercase hex of the digest with "sk-7". An empty PIN is still a
// value and gives B4906589..., the digest of the key alone, while an absent PIN makes the builder
// fail.
TEST_F(Maker, EveryRequestAndNotificationOfTheEditorSide) {
    setSessionKey("sk-7");
    BASALT::SyncStatusInfo counts;
    // Every slot gets a different number, so a count written under the wrong name would show. The
    // text ends at the sixth count; the values 7 and 8 must not appear.
    for (unsigned k = 0; k < BASALT::SyncStatusInfo::COUNT; ++k) counts.setCount(k, k + 1);
    // Unsigned arguments can come out signed: 0xFFFFFFFF gives LUX:-1 and 0x80000000 gives
    // STORAGE:-2147483648. A security or action value that is not a text leaves an empty value and
    // the call succeeds. Playing song 0 is refused with both strings emptied, whereas a stop
    // accepts number 0.
    const Row rows[] = {
        {"keep alive", [](auto& n, auto& t) { return M::keepAliveEvent(n, t); }, 0, "KeepAlive", ""},
        {"dir sync counts 1..8, library left out",
         [&](auto& n, auto& t) { return M::notifyDirSyncStatus(n, t, counts); }, 0, "NotifyDirSyncStatus",
         "SCN0INI:1 SCN0REQ:2 PRS0INI:3 PRS0REQ:4 FST0INI:5 FST0REQ:6"},
        {"client type, everything",
         [](auto& n, auto& t) {
             // The last two arguments are the remote id and then the local id, but the text has
             // them the other way round: 3, 40000 becomes LOCALID:40000 REMOTEID:3. The additional
             // PIN is written as given, not as a digest.
             return M::setClientType(n, t, M::CLIENT_VELUM, kS2C, "Sync", HVariant(""), HVariant("5678"), kHash,
                                     64512, 1, 3, 40000);
         },
         0, "SetClientType",
         "TYPE:Velum SYNCDIR:2 REASON:Sync PIN:B4906589C11427A00257541762479D86 "
         "HASH:000102030405060708090A0B0C0D0E0F UDPPORT:64512 IGNOREHASH:1 ADDITIONALPIN:5678 LOCALID:40000 "
         "REMOTEID:3"},
        {"client type, PIN 1234, no hash, hash not ignored, ids from 0x80000000 left out",
         [](auto& n, auto& t) {
             return M::setClientType(n, t, M::CLIENT_EDITOR, kC2S, "a b:c", HVariant("1234"), HVariant(), HVariant(),
                                     0, 0, 0x80000000u, 0xFFFFFFFFu);
         },
         0, "SetClientType",
         "TYPE:Editor SYNCDIR:1 REASON:a\\ b\\:c PIN:9A1BF5B25EE9E0EDCA201B9DB5E90967 UDPPORT:0"},
        {"client type, without the ids' conditions",
         [](auto& n, auto& t) {
             // The ids appear although there is no hash, no additional PIN and no ignore flag, so
             // they depend on nothing but their own range.
             return M::setClientType(n, t, M::CLIENT_EXPLORER, kC2S, "R", HVariant("1234"), HVariant(), HVariant(), 7,
                                     0, 5, 6);
         },
         0, "SetClientType",
         "TYPE:Explorer SYNCDIR:1 REASON:R PIN:9A1BF5B25EE9E0EDCA201B9DB5E90967 UDPPORT:7 LOCALID:6 REMOTEID:5"},
        {"client type 3", [](auto& n, auto& t) {
             // The value after the last client type used here. The name is already set when the
             // type is refused, but no pair has been written.
             return M::setClientType(n, t, static_cast<M::ClientType>(3), kC2S, "R", HVariant("1"), HVariant(),
                                     HVariant(), 1, 0, 1, 1);
         },
         M::kFailure, "SetClientType", ""},
        {"client type, additional PIN not a text",
         [](auto& n, auto& t) {
             // An additional PIN of the wrong type is an error, unlike an absent one, which is
             // skipped. The text stops after IGNOREHASH:1, which places this check behind the port
             // and the ignore flag and ahead of the ids.
             return M::setClientType(n, t, M::CLIENT_VELUM, kC2S, "R", HVariant("1"), HVariant(5), HVariant(), 1, 1,
                                     1, 1);
         },
         M::kFailure, "SetClientType",
         "TYPE:Velum SYNCDIR:1 REASON:R PIN:8F4F914D0AA492302CDBB4A9B7E2692F UDPPORT:1 IGNOREHASH:1"},
        {"client type, absent PIN", [](auto& n, auto& t) {
             // The main PIN is mandatory. The call stops right after the reason, so neither port
             // nor ids follow.
             return M::setClientType(n, t, M::CLIENT_VELUM, kC2S, "R", HVariant(), HVariant(""), HVariant(), 1, 0, 1, 1);
         },
         M::kFailure, "SetClientType", "TYPE:Velum SYNCDIR:1 REASON:R"},
        {"client type, hash not binary", [](auto& n, auto& t) {
             // The text "00" looks like hex but is not a binary value, so it is refused rather
             // than copied. The PIN pair already stands in the text because the hash comes after
             // it.
             return M::setClientType(n, t, M::CLIENT_VELUM, kC2S, "R", HVariant(""), HVariant(""), HVariant("00"), 1,
                                     0, 1, 1);
         },
         M::kFailure, "SetClientType", "TYPE:Velum SYNCDIR:1 REASON:R PIN:B4906589C11427A00257541762479D86"},
        {"clear client type", [](auto& n, auto& t) { return M::clearClientTypeEvent(n, t); }, 0, "ClearClientType", ""},
        {"apply config", [](auto& n, auto& t) { return M::applyConfigEvent(n, t); }, 0, "ApplyConfig", ""},
        {"abort", [](auto& n, auto& t) { return M::abortSynchronize(n, t); }, 0, "AbortSynchronize", ""},
        {"meter request", [](auto& n, auto& t) { return M::setMeterRequest(n, t, 30, 65535); }, 0, "MeterRequest",
         "CYCLE:30 COMPONENT:65535"},
        {"reset peak hold", [](auto& n, auto& t) { return M::resetPeakHold(n, t); }, 0, "ResetPeakHold", ""},
        {"set admin PIN",
         [](auto& n, auto& t) { return M::setAdminPIN(n, t, HVariant(""), HVariant("1234"), HVariant("Unlocked")); },
         0, "SetAdminPIN",
         "OLD:B4906589C11427A00257541762479D86 NEW:9A1BF5B25EE9E0EDCA201B9DB5E90967 SECURITY:Unlocked"},
        {"set admin PIN, security not a text",
         [](auto& n, auto& t) { return M::setAdminPIN(n, t, HVariant(""), HVariant(""), HVariant(2)); }, 0,
         "SetAdminPIN",
         "OLD:B4906589C11427A00257541762479D86 NEW:B4906589C11427A00257541762479D86 SECURITY:"},
        {"get admin PIN", [](auto& n, auto& t) { return M::getAdminPIN(n, t, HVariant("1234")); }, 0, "GetAdminPIN",
         "DATA:9A1BF5B25EE9E0EDCA201B9DB5E90967"},
        {"check admin PIN",
         [](auto& n, auto& t) { return M::checkAdminPIN(n, t, HVariant("1234"), HVariant("Synchro")); }, 0,
         "CheckAdminPIN", "DATA:9A1BF5B25EE9E0EDCA201B9DB5E90967 ACTION:Synchro"},
        {"check admin PIN, action absent",
         [](auto& n, auto& t) { return M::checkAdminPIN(n, t, HVariant("1234"), HVariant()); }, 0, "CheckAdminPIN",
         "DATA:9A1BF5B25EE9E0EDCA201B9DB5E90967 ACTION:"},
        {"identify", [](auto& n, auto& t) { return M::identifyRequest(n, t); }, 0, "Identify", ""},
        {"lux identify", [](auto& n, auto& t) { return M::luxIdentifyRequest(n, t, 0xFFFFFFFFu); }, 0, "LUXIdentify",
         "LUX:-1"},
        {"simulation", [](auto& n, auto& t) { return M::simulationGpiOutRequest(n, t, 2, 1); }, 0, "Simulation",
         "TYPE:GPIOUT CH:2 VALUE:1"},
        {"firmware update", [](auto& n, auto& t) { return M::firmwareUpdate(n, t, HVariant("1234")); }, 0,
         "FirmwareUpdate", "DATA:9A1BF5B25EE9E0EDCA201B9DB5E90967"},
        {"initialize", [](auto& n, auto& t) { return M::initialize(n, t, HVariant("1234"), 1, 0, 1, 0x80000000u); },
         0, "Initialize", "IPSETTING:1 DEVINFO:0 DANTE:1 STORAGE:-2147483648 DATA:9A1BF5B25EE9E0EDCA201B9DB5E90967"},
        {"initialize, absent PIN", [](auto& n, auto& t) { return M::initialize(n, t, HVariant(), 1, 2, 3, 4); },
         M::kFailure, "Initialize", "IPSETTING:1 DEVINFO:2 DANTE:3 STORAGE:4"},
        {"reboot", [](auto& n, auto& t) { return M::rebootRequest(n, t); }, 0, "Reboot", ""},
        {"network setting",
         [](auto& n, auto& t) { return M::setNetworkSetting(n, t, 12, "S", "192.168.0.12", "255.255.255.0", ""); },
         0, "SetNetworkSetting",
         "UNITID:12 KRVIPMODE:S KRVSTAICIP:192.168.0.12 KRVNETMASK:255.255.255.0 KRVGATEWAY:"},
        {"unit id", [](auto& n, auto& t) { return M::setUnitID(n, t, 7); }, 0, "SetUnitID", "UNITID:7"},
        {"ip setting",
         [](auto& n, auto& t) {
             // Fifteen arguments in three groups: six for KRV, six for DEVICE and three for DANTE,
             // which has no gateway, DNS or automatic flag. An empty string still writes its name,
             // as in KRVSTAICIP: with nothing behind it, so the sequence of names stays the same.
             return M::setIPSetting(n, t, "D", "", "", "1.2.3.4", "8.8.8.8", 1, "S", "10.0.0.2", "255.0.0.0", "", "",
                                    0, "U", "169.254.0.9", "255.255.0.0");
         },
         0, "SetIPSetting",
         "KRVIPMODE:D KRVSTAICIP: KRVNETMASK: KRVGATEWAY:1.2.3.4 KRVDNS:8.8.8.8 KRVGWAUTO:1 DEVICEIPMODE:S "
         "DEVICESTAICIP:10.0.0.2 DEVICENETMASK:255.0.0.0 DEVICEGATEWAY: DEVICEDNS: DEVICEGWAUTO:0 DANTEIPMODE:U "
         "DANTESTAICIP:169.254.0.9 DANTENETMASK:255.255.0.0"},
        {"ip setting, absent text",
         [](auto& n, auto& t) {
             // A null pointer is not treated like an empty string: the call fails at the second
             // value, and only the first pair remains in the text.
             return M::setIPSetting(n, t, "D", nullptr, "", "", "", 1, "", "", "", "", "", 0, "", "", "");
         },
         M::kFailure, "SetIPSetting", "KRVIPMODE:D"},
        {"get clock", [](auto& n, auto& t) { return M::getClockRequest(n, t); }, 0, "GetClock", ""},
        {"recall snapshot",
         [](auto& n, auto& t) { return M::recallSnapshotEvent(n, t, "000102030405060708090A0B0C0D0E0F", 3); }, 0,
         "RecallSnapshot", "HANDLE:000102030405060708090A0B0C0D0E0F NUMBER:3"},
        {"notify snapshot", [](auto& n, auto& t) { return M::notifySnapshotEvent(n, t, "Store", "AB", 4); }, 0,
         "NotifySnapshot", "OPERATION:Store HANDLE:AB NUMBER:4"},
        {"recall preset", [](auto& n, auto& t) { return M::recallPresetEvent(n, t, 9, "EQ 1", 2); }, 0,
         "RecallPreset", "COMPONENTID:9 PRESETTYPE:EQ\\ 1 NUMBER:2"},
        {"notify preset", [](auto& n, auto& t) { return M::notifyPresetEvent(n, t, "Edit", 9, "EQ", 2); }, 0,
         "NotifyPreset", "OPERATION:Edit COMPONENTID:9 PRESETTYPE:EQ NUMBER:2"},
        {"recall scene", [](auto& n, auto& t) { return M::recallSceneNTVEvent(n, t, 5, "Scene", "12"); }, 0,
         "RecallSceneNTV", "COMPONENTID:5 CATEGORY:Scene NUMBER:12"},
        {"sd play, stop forced", [](auto& n, auto& t) { return M::setSDPlayEvent(n, t, "Stop", 0, true); }, 0,
         "SetSDPlay", "OPERATION:Stop NUMBER:0 STOPFOURCE:1"},
        {"sd play, play song 3", [](auto& n, auto& t) { return M::setSDPlayEvent(n, t, "Play", 3, false); }, 0,
         "SetSDPlay", "OPERATION:Play NUMBER:3 STOPFOURCE:0"},
        {"sd play, play no song", [](auto& n, auto& t) { return M::setSDPlayEvent(n, t, "Play", 0, false); },
         M::kFailure, "", ""},
    };
    check(rows, std::size(rows));
}

// Answers differ in how strict they are. The set client type answer turns a direction or reason
// that is not a text into an empty value, while the apply config and DST answers fail on such a
// result and leave the text empty.
TEST_F(Maker, EveryAnswerAndNotificationOfTheUnitSide) {
    setSessionKey("sk-7");
    // Made after the key is set, since the digest includes it. The admin answers take this
    // finished binary digest and only turn it into hex; digesting it again would not give
    // kOkDigest.
    const HVariant ok = BASALT::BasaltEventExecutor::scrambledHash(HVariant("OK"));
    // The warning message tests its id and its message before it touches the output, so those two
    // failures leave "stale" in both strings. A missing type is noticed later, when three pairs
    // are already written.
    const Row rows[] = {
        {"set client type answer with hash",
         [](auto& n, auto& t) {
             // The direction is a text here, not the number that the request carries. The blank
             // after the result is written before the hash is looked at, which is why it stays at
             // the end when there is no hash.
             return M::onSetClientType(n, t, HVariant("ClientToServer"), HVariant("Sync"), HVariant("OK"), kHash);
         },
         0, "onSetClientType", "SYNCDIR:ClientToServer REASON:Sync RESULT:OK HASH:000102030405060708090A0B0C0D0E0F"},
        {"set client type answer: non-texts empty, a blank stays at the end",
         [](auto& n, auto& t) { return M::onSetClientType(n, t, HVariant(2), HVariant(), HVariant("NG"), HVariant()); },
         0, "onSetClientType", "SYNCDIR: REASON: RESULT:NG "},
        {"set client type answer, hash not binary",
         [](auto& n, auto& t) {
             // An absent hash is allowed, but a present one must be binary. The integer fails the
             // call, and the text keeps the blank that was to separate the hash.
             return M::onSetClientType(n, t, HVariant("S"), HVariant("R"), HVariant("OK"), HVariant(1));
         },
         M::kFailure, "onSetClientType", "SYNCDIR:S REASON:R RESULT:OK "},
        {"apply config answer", [](auto& n, auto& t) { return M::onApplyConfig(n, t, HVariant("OK")); }, 0,
         "onApplyConfig", "RESULT:OK"},
        {"apply config answer, not a text", [](auto& n, auto& t) { return M::onApplyConfig(n, t, HVariant(1)); },
         M::kFailure, "onApplyConfig", ""},
        {"sync aborted", [](auto& n, auto& t) { return M::onSyncAborted(n, t); }, 0, "onSyncAborted", ""},
        {"synchronized", [](auto& n, auto& t) { return M::onSynchronized(n, t); }, 0, "onSynchronized", ""},
        {"set admin PIN answer", [&](auto& n, auto& t) { return M::reSetAdminPIN(n, t, ok); }, 0, "Re:SetAdminPIN",
         std::string("RESULT:") + kOkDigest},
        {"get admin PIN answer", [&](auto& n, auto& t) { return M::reGetAdminPIN(n, t, ok, HVariant("Unlocked")); },
         0, "Re:GetAdminPIN", std::string("RESULT:") + kOkDigest + " SECURITY:Unlocked"},
        {"get admin PIN answer, security not a text",
         [&](auto& n, auto& t) { return M::reGetAdminPIN(n, t, ok, HVariant(3)); }, 0, "Re:GetAdminPIN",
         std::string("RESULT:") + kOkDigest + " SECURITY:"},
        {"check admin PIN answer", [&](auto& n, auto& t) { return M::onCheckAdminPIN(n, t, ok); }, 0,
         "Re:CheckAdminPIN", std::string("RESULT:") + kOkDigest},
        {"firmware update answer", [](auto& n, auto& t) { return M::reFirmwareUpdate(n, t, HVariant("OK")); }, 0,
         "Re:FirmwareUpdate", "RESULT:OK"},
        {"firmware update status", [](auto& n, auto& t) { return M::firmwareUpdateStatus(n, t, HVariant("50%")); },
         0, "FirmwareUpdateStatus", "RESULT:50%"},
        {"initialize answer", [](auto& n, auto& t) { return M::reInitialize(n, t, HVariant("NG")); }, 0,
         "Re:Initialize", "RESULT:NG"},
        {"set clock answer", [](auto& n, auto& t) { return M::reSetClock(n, t, HVariant("OK")); }, 0, "Re:SetClock",
         "RESULT:OK"},
        {"set DST answer", [](auto& n, auto& t) { return M::reSetDST(n, t, HVariant("OK")); }, 0, "Re:SetDST",
         "RESULT:OK"},
        {"set DST answer, absent", [](auto& n, auto& t) { return M::reSetDST(n, t, HVariant()); }, M::kFailure,
         "Re:SetDST", ""},
        {"warning message",
         [](auto& n, auto& t) { return M::onSetWarningMessage(n, t, "W1", 4, "disk full", "Error", "", 1); }, 0,
         "onSetWarningMessage", "ID:W1 NUMBER:4 MESSAGE:disk\\ full TYPE:Error URL: ONOFF:1"},
        {"warning message, absent type",
         [](auto& n, auto& t) { return M::onSetWarningMessage(n, t, "W1", 4, "m", nullptr, "", 1); }, M::kFailure,
         "onSetWarningMessage", "ID:W1 NUMBER:4 MESSAGE:m"},
        {"warning message without id: both strings untouched",
         [](auto& n, auto& t) { return M::onSetWarningMessage(n, t, nullptr, 4, "m", "t", "", 1); }, M::kFailure,
         "stale", "stale"},
        {"warning message without message",
         [](auto& n, auto& t) { return M::onSetWarningMessage(n, t, "W", 4, nullptr, "t", "", 1); }, M::kFailure,
         "stale", "stale"},
    };
    check(rows, std::size(rows));
}

// The three calls cover a text, an absent value and an unsigned number. Each must fail with an
// empty text, so get admin PIN must not write its security value either.
TEST_F(Maker, AdminAnswersRefuseAResultThatIsNotBinaryWithADebugBreak) {
    const std::function<uint32(std::string&, std::string&)> builds[] = {
        [](auto& n, auto& t) { return M::reSetAdminPIN(n, t, HVariant("OK")); },
        [](auto& n, auto& t) { return M::reGetAdminPIN(n, t, HVariant(), HVariant("x")); },
        [](auto& n, auto& t) { return M::onCheckAdminPIN(n, t, HVariant(1u)); },
    };
    for (const auto& build : builds) {
        // Clears the breaks recorded by the previous builder, so the count of one below belongs to
        // this call alone.
        hlib_test::resetHooks();
        std::string name, text;
        EXPECT_EQ(M::kFailure, build(name, text));
        EXPECT_EQ("", text);
        // Must be an ASSERT: the next line reads element 0, which does not exist if no break was
        // recorded.
        ASSERT_EQ(1u, hlib_test::debugBreaks().size());
        // Searches for the file name only, because the recorded path may carry directories that
        // depend on the build.
        EXPECT_NE(std::string::npos, hlib_test::debugBreaks()[0].file.find("common_BasaltEventMaker.cpp"));
    }
}

// Without a session key a digest pair is the plain MD5 of the PIN's bytes.
TEST_F(Maker, DigestWithoutASessionKey) {
    setSessionKey("");
    std::string name, text;
    ASSERT_EQ(0u, M::getAdminPIN(name, text, HVariant("1234")));
    EXPECT_EQ("DATA:81DC9BDB52D04DC20036DBD8313ED055", text);
    // The additional PIN is an empty text here and is left out just like an absent one. Both ids
    // sit exactly on 0x80000000, the first value that is omitted. The PIN digest is the MD5 of no
    // bytes at all, since neither PIN nor key adds any.
    ASSERT_EQ(0u, M::setClientType(name, text, M::CLIENT_VELUM, kS2C, "Sync", HVariant(""), HVariant(""), HVariant(),
                                   1, 0, 0x80000000u, 0x80000000u));
    EXPECT_EQ("TYPE:Velum SYNCDIR:2 REASON:Sync PIN:D41D8CD98F00B204E9800998ECF8427E UDPPORT:1", text);
}

// A pair may fill its 256-byte area but for two bytes: 254 characters; the network events have
// 512 bytes, so 510.
TEST_F(Maker, PairLengthLimits) {
    std::string name, text;
    // Exactly 254 characters as a text pair, 255 refused.
    const std::string cat254(254 - std::string("CATEGORY:").size(), 'c'), cat255 = cat254 + "c";
    // The limit covers name, colon and value together: "CATEGORY:" takes 9 characters, which
    // leaves 245 for the value. The component and number pairs do not count towards it.
    EXPECT_EQ(0u, M::recallSceneNTVEvent(name, text, 1, cat254.c_str(), "1"));
    EXPECT_EQ("COMPONENTID:1 CATEGORY:" + cat254 + " NUMBER:1", text);
    EXPECT_EQ(M::kFailure, M::recallSceneNTVEvent(name, text, 1, cat255.c_str(), "1"));
    // The refused pair leaves no trace, not even a separating blank, and the number after it is
    // never written.
    EXPECT_EQ("COMPONENTID:1", text);
    // Escapes count after escaping: 122 blanks make a pair of 253 characters, 123 one of 255.
    EXPECT_EQ(0u, M::recallSceneNTVEvent(name, text, 1, std::string(122, ' ').c_str(), "1"));
    // Each blank becomes two characters, so 123 of them take 246 and the name 9 more. A check made
    // before escaping would see only 132 and let the pair through.
    EXPECT_EQ(M::kFailure, M::recallSceneNTVEvent(name, text, 1, std::string(123, ' ').c_str(), "1"));
    // A 300-character gateway pair: allowed in the network event, refused in any other.
    const std::string gateway(300 - std::string("KRVGATEWAY:").size(), 'g');
    EXPECT_EQ(0u, M::setNetworkSetting(name, text, 1, "S", "", "", gateway.c_str()));
    // The whole value must arrive; a pair cut to the smaller area would also return 0 but fail
    // here.
    EXPECT_EQ("UNITID:1 KRVIPMODE:S KRVSTAICIP: KRVNETMASK: KRVGATEWAY:" + gateway, text);
    EXPECT_EQ(0u, M::setIPSetting(name, text, "S", "", "", gateway.c_str(), "", 0, "", "", "", "", "", 0, "", "", ""));
    // Sized for the other name, so that this pair too has exactly 300 characters and only the
    // event differs.
    const std::string gatewayPair300(300 - std::string("CATEGORY:").size(), 'g');
    EXPECT_EQ(M::kFailure, M::recallSceneNTVEvent(name, text, 1, gatewayPair300.c_str(), "1"));
    // "KRVGATEWAY:" takes 11 characters, so the values have 499 and 500 characters and the pairs
    // 510 and 511.
    const std::string wide510(510 - std::string("KRVGATEWAY:").size(), 'g'), wide511 = wide510 + "g";
    EXPECT_EQ(0u, M::setNetworkSetting(name, text, 1, "S", "", "", wide510.c_str()));
    EXPECT_EQ(M::kFailure, M::setNetworkSetting(name, text, 1, "S", "", "", wide511.c_str()));
    // The same limit for the hex of a hash: 16 bytes fit, 124 bytes are 253 characters, 125 too many.
    std::string bytes(124, '\x5A');
    // Every byte becomes two digits behind the 5 characters of "HASH:": 124 bytes give 248 + 5 =
    // 253, and 125 give 250 + 5 = 255. Hex pairs therefore have an odd length and cannot hit 254
    // exactly.
    HVariant h124(reinterpret_cast<const unsigned char*>(bytes.data()), 124u);
    bytes.push_back('\x5A');
    HVariant h125(reinterpret_cast<const unsigned char*>(bytes.data()), 125u);
    EXPECT_EQ(0u, M::onSetClientType(name, text, HVariant("a"), HVariant("b"), HVariant("c"), h124));
    EXPECT_EQ(M::kFailure, M::onSetClientType(name, text, HVariant("a"), HVariant("b"), HVariant("c"), h125));
}

// The six date fields are the host's UTC (SetClock) or local time (Re:GetClock) at the call.
TEST_F(Maker, TimeFieldsFollowTheHostClock) {
    // Reads the six leading fields back into a tm and ignores whatever follows them, so it serves
    // both the request with its further pairs and the plain answer.
    auto fields = [](const std::string& text) {
        std::tm t{};
        int y = 0, mo = 0;
        const int n = std::sscanf(text.c_str(), "YEAR:%d MONTH:%d DAY:%d HOUR:%d MINUTE:%d SECONDE:%d", &y, &mo,
                                  &t.tm_mday, &t.tm_hour, &t.tm_min, &t.tm_sec);
        // An EXPECT, because ASSERT macros need a function returning void and this lambda returns
        // the tm.
        EXPECT_EQ(6, n) << text;
        // A tm counts years from 1900 and months from 0, so YEAR:2024 MONTH:3 must become 124 and
        // 2.
        t.tm_year = y - 1900;
        t.tm_mon = mo - 1;
        return t;
    };
    std::string name, text;
    // Taken before the event is built. Together with a second reading afterwards it encloses the
    // moment of the call, with one second of slack on either side.
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(0u, M::setClockRequest(name, text, 1, 2, "ntp.example.org", "", "Tokyo Bay", -540));
    std::tm utc = fields(text);
    // timegm reads the fields as UTC. mktime would apply the host's time zone and be wrong by its
    // offset anywhere but on a UTC host.
    const std::time_t built = timegm(&utc);
    EXPECT_LE(before - 1, built);
    EXPECT_GE(std::time(nullptr) + 1, built);
    // The leading blank ties these pairs to the date fields before them. The empty address keeps
    // its name, the blank in the city is escaped and the negative offset keeps its sign.
    EXPECT_NE(std::string::npos,
              text.find(" NTPON:1 NTPTYPE:2 HOSTADDR:ntp.example.org IPADDR: CITYNAME:Tokyo\\ Bay OFFSET:-540"));

    const std::time_t before2 = std::time(nullptr);
    ASSERT_EQ(0u, M::reGetClock(name, text));
    EXPECT_EQ("Re:GetClock", name);
    std::tm local = fields(text);
    // Lets mktime find out whether daylight saving time applies. The 0 left by fields() would
    // declare standard time and shift the result by an hour in summer.
    local.tm_isdst = -1;
    const std::time_t built2 = std::mktime(&local);
    EXPECT_LE(before2 - 1 - 3600, built2);  // an hour's slack for a DST change in between
    EXPECT_GE(std::time(nullptr) + 1 + 3600, built2);
}

// The texts have no names in the record, only positions, so this test fixes which index is written
// under which name.
TEST_F(Maker, DaylightSavingRuleInRecordOrder) {
    OSSUPPORT::DstInfo dst;
    dst.enable = true;
    dst.type = 1;
    // Six values for the start, six for the end and two for the offset. Index 3 is STARTWEEK,
    // index 6 ENDMONTH and index 12 OFFSETHOUR.
    const char* values[] = {"3", "0", "0", "5", "2", "0", "10", "0", "0", "5", "3", "0", "1", "30"};
    // The loop is bounded by kFieldCount, not by the array, so a new field in the record needs a
    // new entry in values as well; otherwise the loop reads past its end.
    for (int i = 0; i < OSSUPPORT::DstInfo::kFieldCount; ++i) dst.texts[i] = values[i];
    std::string name, text;
    ASSERT_EQ(0u, M::setDSTRequest(name, text, dst));
    EXPECT_EQ("SetDST", name);
    EXPECT_EQ("ENABLE:1 TYPE:1 STARTMONTH:3 STARTDAY:0 STARTDAYOFWEEK:0 STARTWEEK:5 STARTHOUR:2 STARTMINUTE:0 "
              "ENDMONTH:10 ENDDAY:0 ENDDAYOFWEEK:0 ENDWEEK:5 ENDHOUR:3 ENDMINUTE:0 OFFSETHOUR:1 OFFSETMINUTE:30",
              text);
}

}  // namespace
