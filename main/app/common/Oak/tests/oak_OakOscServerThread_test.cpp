// The component's OSC server thread: the listen port taken from the start-up option.
#include "hlib_TestHooks.h"
#include "oak_OakOscServerThread.h"

#include <gtest/gtest.h>

#include <string>

namespace {

size_t portErrors() {
    size_t n = 0;
    for (auto const& l : hlib_test::logLines()) {
        if (l.message.rfind("[E] OakOscServerThread::startServer - hosc_port", 0) == 0) ++n;
    }
    return n;
}

TEST(HoscPort, OnlyWholeDecimalPortsAreTaken) {
    struct Case {
        char const* text;  // null: the option is absent
        uint16 port;
        bool logged;
    } const cases[] = {
        {nullptr, 0, false},  {"9000", 9000, false},  {"0", 0, false},        {"65535", 65535, false},
        {"09000", 9000, false}, {"70000", 0, true},   {"65536", 0, true},     {"9000x", 0, true},
        {"", 0, true},        {"-1", 0, true},        {"+9000", 0, true},     {" 9000", 0, true},
        {"12345678901234567890", 0, true},            {"0x2328", 0, true},
    };
    for (auto const& c : cases) {
        hlib_test::resetHooks();
        HVariant const option = c.text != nullptr ? HVariant(std::string(c.text)) : HVariant();
        EXPECT_EQ(OAK::getHoscPort(option), c.port) << (c.text ? c.text : "(absent)");
        EXPECT_EQ(portErrors(), c.logged ? 1u : 0u) << (c.text ? c.text : "(absent)");
        if (c.logged) {
            EXPECT_NE(hlib_test::logLines().back().message.find(std::string("\"") + c.text + "\""),
                      std::string::npos);
        }
    }
}

}  // namespace
