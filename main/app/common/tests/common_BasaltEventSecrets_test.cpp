// No console line and no log-store line carries a PIN or a digest of one, from the maker's
// PIN-carrying builders or from the handlers that read digests.
#include "common_BasaltEventExecutor.h"
#include "common_BasaltEventMaker.h"
#include "common_EventTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace {

using BASALT::BasaltEventExecutor;
using BASALT::BasaltEventMaker;

const char* const kPin = "4711";
// Entries have to be in upper case, because expectClean raises the output to upper case before it
// searches; a lower-case letter here could never match.
const char* const kSecrets[] = {"4711", "B56250BE6A7FAAE9C48C71ED93A0618D", "6CB516CDE13BF52A70AC220525830159"};

// The lambda takes an unsigned char because std::toupper is undefined for a negative value, which
// a plain char above 0x7F can be.
std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

class Secrets : public common_test::EventFixture {
protected:
    // Joins the captured console text with the stored log messages, so one search covers both, and
    // a digest printed in lower case is found too.
    void expectClean(const std::string& output) {
        std::string all = output;
        for (const hlib_test::LogLine& l : hlib_test::logLines()) all += l.message + "\n";
        for (const char* s : kSecrets) EXPECT_EQ(std::string::npos, upper(all).find(s)) << s;
    }
};

TEST_F(Secrets, PinCarryingBuildersAndHandlersPrintNoPin) {
    for (const char* key : {"", "sk-7"}) {
        setSessionKey(key);
        hlib_test::resetHooks();
        // Capturing starts before the digest is made, so whatever hashing prints is searched as
        // well. Google Test allows one capture per stream at a time, so each pass has to end both.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const HVariant pin(kPin);
        const HVariant digest = BasaltEventExecutor::scrambledHash(pin);
        std::string name, text, hex;
        {
            using M = BasaltEventMaker;
            const unsigned char* d = digest.toBinary();
            for (unsigned i = 0; i < digest.getBinaryLength(); ++i) {
                // Room for two hex digits and the terminator: byte 0x0A becomes "0A".
                char b[3];
                std::snprintf(b, sizeof b, "%02X", d[i]);
                hex += b;
            }
            EXPECT_EQ(0u, M::setClientType(name, text, M::CLIENT_VELUM, ComControl::SYNC_CLIENT_TO_SERVER, "Sync", pin,
                                           pin, digest, 1, 1, 1, 1));
            EXPECT_EQ(0u, M::setAdminPIN(name, text, pin, pin, HVariant("Unlocked")));
            EXPECT_EQ(0u, M::getAdminPIN(name, text, pin));
            EXPECT_EQ(0u, M::checkAdminPIN(name, text, pin, HVariant("Synchro")));
            EXPECT_EQ(0u, M::firmwareUpdate(name, text, pin));
            EXPECT_EQ(0u, M::initialize(name, text, pin, 1, 1, 1, 1));
            EXPECT_EQ(0u, M::reSetAdminPIN(name, text, digest));
            EXPECT_EQ(0u, M::reGetAdminPIN(name, text, digest, HVariant("x")));
            EXPECT_EQ(0u, M::onCheckAdminPIN(name, text, digest));
            // Failures too: an additional PIN that is not a text, a result that is not binary.
            EXPECT_NE(0u, M::setClientType(name, text, M::CLIENT_VELUM, ComControl::SYNC_CLIENT_TO_SERVER, "Sync",
                                           pin, digest, digest, 1, 1, 1, 1));
            // This builder took the binary digest above. Given the PIN as text it has to refuse,
            // and an error line quoting the refused value would be caught below.
            EXPECT_NE(0u, M::reSetAdminPIN(name, text, pin));
        }
        const std::string result = "RESULT:" + hex, bad = "RESULT:" + hex + "G";
        bool flag = false;
        EXPECT_EQ(0u, BasaltEventExecutor::reSetAdminPIN(16, result.c_str()));
        EXPECT_EQ(0u, BasaltEventExecutor::reGetAdminPIN(16, (result + " SECURITY:4711").c_str()));
        // The trailing G is no hex digit, yet the handler still answers 0.
        EXPECT_EQ(0u, BasaltEventExecutor::reCheckAdminPIN(16, bad.c_str()));
        EXPECT_EQ(0u, BasaltEventExecutor::resultSetClientType(16, ("REASON:Sync RESULT:OK HASH:" + hex).c_str(),
                                                               flag, "Sync"));
        // The reason differs from the expected "Sync", so the result is refused; as the reason is
        // the PIN itself, a message quoting it would fail the search.
        EXPECT_NE(0u, BasaltEventExecutor::resultSetClientType(16, ("REASON:4711 RESULT:OK HASH:" + hex).c_str(),
                                                               flag, "Sync"));
        // Has to run before the captures end, so that its output is searched too.
        drainAll();
        const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        expectClean(out);
        clearReceived();
    }
}

}  // namespace
