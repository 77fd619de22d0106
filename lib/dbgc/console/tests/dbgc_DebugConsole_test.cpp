// The interpreter over a scripted channel: line editor, tokeniser, dispatch, banner and output.
#include "dbgc_DebugConsole.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbgc_console_test_env.h"
#include "hlib_TestHooks.h"

namespace {

using DBGC::DebugConsole;
using DBGC::StringElement;
using dbgc_test::feed;
using dbgc_test::ScriptedChannel;

// One handler call: the module is the name of the handler that ran, not the text typed. "/home a
// b" typed in PDB is recorded as Home with tokens a and b.
struct Call {
    std::string module;
    std::vector<std::string> tokens;  // "(null)" for a null token
    bool operator==(const Call& o) const { return module == o.module && tokens == o.tokens; }
};
// Global because a handler is a plain function whose arguments give it no way to the fixture. The
// tests clear it before each line they check, so a comparison sees that line's calls only.
std::vector<Call> gCalls;

// googletest uses this to show a Call when a comparison fails, for example "Home: [a] [b c]".
std::ostream& operator<<(std::ostream& os, const Call& c) {
    os << c.module << ":";
    for (const auto& t : c.tokens) os << " [" << t << "]";
    return os;
}

// The name is a template argument, so each module gets its own function for the table and the
// record shows which one was dispatched. A null token is written as "(null)" because a std::string
// cannot be built from a null pointer. The caller must supply argc + 1 elements, since argv[argc]
// is read too.
template <const char* Name> uint32 recordingHandler(DebugConsole&, uint32 argc, const StringElement* argv) {
    Call c{Name, {}};
    for (uint32 i = 0; i < argc; ++i) c.tokens.push_back(argv[i].c_str() ? argv[i].c_str() : "(null)");
    EXPECT_EQ(argv[argc].c_str(), nullptr);  // the element after the last token
    gCalls.push_back(c);
    return 0;
}

// The console reports this code both as signed and as hex: -2147483648(0x80000000).
uint32 failingHandler(DebugConsole&, uint32, const StringElement*) { return 0x80000000u; }

// Named arrays, because a string literal cannot be a template argument.
const char kHome[] = "Home";
const char kPdb[] = "PDB";
// The first entry is the home module: the prompt after initialize, ".." and "restart" lead to it.
// The calls of initialize pass the entry count 3 as a literal, so a new entry needs that changed
// as well.
const DBGC::DBG_MODULE_INFO kTable[] = {
    {kHome, recordingHandler<kHome>, "home"},
    {kPdb, recordingHandler<kPdb>, "pdb"},
    {"Fail", failingHandler, "fails"},
};

class Console : public ::testing::Test {
protected:
    void SetUp() override {
        gCalls.clear();
        hlib_test::resetHooks();
        ASSERT_EQ(console.initialize(owner, channel, kTable, 3), 0u);
    }
    std::string type(const std::string& bytes) { return feed(console, channel, bytes); }

    // The console is declared last and so destroyed first, while the owner and the channel it is
    // bound to still exist.
    dbgc_test::CountingOwner owner;
    ScriptedChannel channel;
    DebugConsole console;
};

// The cases share one console, so each line must end with Enter and leave the module at Home, or
// the next case starts from a partial line or another prompt.
TEST_F(Console, EchoAndLineEditing) {
    struct Case {
        const char* what;
        std::string typed;
        std::string echoed;
        std::vector<Call> calls;
    };
    const std::string hundred(100, 'a');
    // For "ab", BS, Enter: both letters are echoed, BS sends "\b \b" to wipe the b on screen,
    // Enter is echoed as CR LF, and only "a" is dispatched. On an empty line BS echoes nothing, so
    // it cannot eat into the prompt. With CR LF the CR runs the line, and the LF then ends an
    // empty one: a second prompt, but no second call.
    const Case cases[] = {
        {"BS on an empty line", "\b\r", "\r\nHome>", {}},
        {"DEL on an empty line", "\x7f\r", "\r\nHome>", {}},
        {"BS after ab", "ab\b\r", "ab\b \b\r\nHome>", {{kHome, {"a"}}}},
        {"DEL after ab", "ab\x7f\r", "ab\b \b\r\nHome>", {{kHome, {"a"}}}},
        {"byte 0x80 echoed, not stored", "x\x80y\r", "x\x80y\r\nHome>", {{kHome, {"xy"}}}},
        {"control bytes echoed, not stored", "a\tb\x01\r", "a\tb\x01\r\nHome>", {{kHome, {"ab"}}}},
        {"100 characters, 79 kept", hundred + "\r", hundred + "\r\nHome>", {{kHome, {std::string(79, 'a')}}}},
        {"CR LF runs once", "ver\r\n", "ver\r\nHome>\nHome>", {{kHome, {"ver"}}}},
        {"LF alone ends the line", "ver\n", "ver\nHome>", {{kHome, {"ver"}}}},
        {"two lines at once", "a\rb\r", "a\r\nHome>b\r\nHome>", {{kHome, {"a"}}, {kHome, {"b"}}}},
    };
    for (const Case& c : cases) {
        gCalls.clear();
        EXPECT_EQ(type(c.typed), c.echoed) << c.what;
        EXPECT_EQ(gCalls, c.calls) << c.what;
    }
    // Every echo is flushed.
    EXPECT_EQ(channel.flushes, channel.sends);
}

// Nineteen tokens are the limit. The trailing blank of that line adds no empty token, and with a
// twentieth the whole line is refused and no handler runs.
TEST_F(Console, Tokeniser) {
    std::string nineteen, twenty;
    for (int i = 0; i < 19; ++i) nineteen += "t" + std::to_string(i) + " ";
    twenty = nineteen + "t19";
    std::vector<std::string> nineteenTokens;
    for (int i = 0; i < 19; ++i) nineteenTokens.push_back("t" + std::to_string(i));
    struct Case {
        std::string line;
        std::vector<Call> calls;
        std::string printed;  // after the echo and before the prompt
    };
    // A ";", "#" or ":" starts a comment only at the beginning of a token, so "x;y" stays one
    // token while "version ; shutdown" ends after version. Quotes keep blanks inside a token, an
    // empty pair yields no token, and an unclosed quote runs to the end of the line.
    const Case cases[] = {
        {"a \"b c\" d", {{kHome, {"a", "b c", "d"}}}, ""},
        {"version ; shutdown", {{kHome, {"version"}}}, ""},
        {"x;y", {{kHome, {"x;y"}}}, ""},
        {"a #b", {{kHome, {"a"}}}, ""},
        {"a :b", {{kHome, {"a"}}}, ""},
        {"  a\t\"\" b  ", {{kHome, {"a", "b"}}}, ""},
        {"\"x y", {{kHome, {"x y"}}}, ""},
        {nineteen, {{kHome, nineteenTokens}}, ""},
        {twenty, {}, "Error: too many parameters\n"},
        {"   ", {}, ""},
        {"; only a comment", {}, ""},
    };
    for (const Case& c : cases) {
        gCalls.clear();
        // TAB is not stored by the editor; the tokeniser is given the line as typed.
        std::string typed = c.line;
        for (char& ch : typed)
            if (ch == '\t') ch = ' ';
        EXPECT_EQ(type(typed + "\r"), typed + "\r\n" + c.printed + "Home>") << c.line;
        EXPECT_EQ(gCalls, c.calls) << c.line;
    }
}

// The rows build on each other: each starts in the module the row before left, so they cannot be
// reordered or run singly.
TEST_F(Console, DispatchOfTheFirstToken) {
    struct Case {
        std::string line;
        std::string printed;  // after the echo, prompt included
        std::vector<Call> calls;
    };
    // A bare module name switches to it in any case of letters and drops further tokens; a leading
    // "/" calls the module once without switching. So "/home a b" in PDB runs Home with a and b,
    // and the prompt stays PDB. An error line shows the name as typed after "/", hence fAIL beside
    // the prompt Fail.
    const Case cases[] = {
        {"pdb", "PDB>", {}},
        {"x 1", "PDB>", {{kPdb, {"x", "1"}}}},
        {"..", "Home>", {}},
        {"PdB more tokens", "PDB>", {}},
        {"/home a b", "PDB>", {{kHome, {"a", "b"}}}},
        {"/PDB", "PDB>", {{kPdb, {}}}},
        {"/Nope x", "Error: command not found!\nPDB>", {}},
        {"/", "PDB>", {}},
        {"log", "PDB>", {}},
        {"log on", "Error: argument\nPDB>", {}},
        {"LOG", "PDB>", {}},
        {"restart", "Home>", {}},
        {"fail", "Fail>", {}},
        {"x", "Error: Module=Fail, ResultCode=-2147483648(0x80000000)\nFail>", {}},
        {"/fAIL", "Error: Module=fAIL, ResultCode=-2147483648(0x80000000)\nFail>", {}},
        {"..", "Home>", {}},
    };
    for (const Case& c : cases) {
        gCalls.clear();
        EXPECT_EQ(type(c.line + "\r"), c.line + "\r\n" + c.printed) << c.line;
        EXPECT_EQ(gCalls, c.calls) << c.line;
    }
}

TEST_F(Console, RecallOfTheLastLine) {
    EXPECT_EQ(type("version 2\r"), "version 2\r\nHome>");
    gCalls.clear();
    // The recalled text is shown after the prompt and runs at the next Enter, editable.
    EXPECT_EQ(type("!!\r"), "!!\r\nHome>version 2");
    EXPECT_TRUE(gCalls.empty());
    // BS removes the recalled 2 and 3 takes its place, so Enter runs "version 3".
    EXPECT_EQ(type("\b3\r"), "\b \b3\r\nHome>");
    EXPECT_EQ(gCalls, (std::vector<Call>{{kHome, {"version", "3"}}}));
    // "!!" is only the whole line; after restart nothing is recalled.
    gCalls.clear();
    EXPECT_EQ(type("!!!\r"), "!!!\r\nHome>");
    EXPECT_EQ(gCalls, (std::vector<Call>{{kHome, {"!!!"}}}));
    EXPECT_EQ(type("pdb\rrestart\r!!\r"), "pdb\r\nPDB>restart\r\nHome>!!\r\nHome>");
    EXPECT_EQ(type("\r"), "\r\nHome>");
}

// A new peer neither sees nor repeats what the previous one typed; the module stays.
TEST_F(Console, NewPeerForgetsThePreviousPeersLines) {
    (void)type("pdb\rcheckpin 1234\rsecr");
    // The peer before has left module PDB, one finished line and the unfinished "secr".
    gCalls.clear();
    EXPECT_EQ(console.onLowIOPrepared(channel), 0u);
    const std::string shown = channel.take();
    // Without this a shorter text would make size() - 4 wrap around and substr throw.
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown.substr(shown.size() - 4), "PDB>");
    EXPECT_EQ(type("!!\r"), "!!\r\nPDB>");
    // Had "!!" brought back a line, this Enter would run it and gCalls would not be empty.
    EXPECT_EQ(type("\r"), "\r\nPDB>");
    EXPECT_TRUE(gCalls.empty());
    EXPECT_EQ(shown.find("1234"), std::string::npos);
}

TEST_F(Console, BannerOfANewPeer) {
    EXPECT_EQ(console.onLowIOPrepared(channel), 0u);
    EXPECT_EQ(channel.take(), std::string(dbgc_test::kBanner) + "Home>");
    // Nine outputs and the prompt, each one send.
    EXPECT_EQ(channel.sends, 10);
}

// The 300 characters are cut to 255 and the call still returns 0. When the channel takes no bytes,
// output gives up with an error after one send instead of trying again.
TEST_F(Console, OutputCutsLongTextsAndNeverSpins) {
    const std::string long300(300, 'z');
    EXPECT_EQ(console.output("%s", long300.c_str()), 0u);
    EXPECT_EQ(channel.take(), std::string(255, 'z'));
    EXPECT_EQ(console.output(nullptr), 0x80000000u);
    channel.takeNothing = true;
    const int before = channel.sends;
    EXPECT_EQ(console.output("abc"), 0x80000000u);
    EXPECT_EQ(channel.sends, before + 1);
}

TEST_F(Console, LifecycleAndFailures) {
    // Bound already; wake-ups go to the owner; run passes only the sign bit.
    EXPECT_EQ(console.initialize(owner, channel, kTable, 3), 0x80000000u);
    EXPECT_EQ(console.onLowIOWakeup(channel), 0u);
    EXPECT_EQ(owner.wakeups, 1);
    EXPECT_EQ(owner.last, &console);
    // 0x80000081 comes back as 0x80000000, and 5, without the sign bit, as 0.
    channel.runResult = 0x80000081u;
    EXPECT_EQ(console.run(), 0x80000000u);
    channel.runResult = 5;
    EXPECT_EQ(console.run(), 0u);

    (void)type("pdb\rabc");
    // The first finalize is passed on to the channel. From then on the console is unbound, and a
    // second finalize, run, parse and output all fail.
    EXPECT_EQ(console.finalize(), 0u);
    EXPECT_EQ(channel.finalizes, 1);
    EXPECT_EQ(console.finalize(), 0x80000000u);
    EXPECT_EQ(console.run(), 0x80000000u);
    EXPECT_EQ(console.parse(), 0x80000000u);
    EXPECT_EQ(console.output("x"), 0x80000000u);

    // Bound again: home module, the partial line gone.
    ASSERT_EQ(console.initialize(owner, channel, kTable, 3), 0u);
    gCalls.clear();
    EXPECT_EQ(type("\r"), "\r\nHome>");
    EXPECT_TRUE(gCalls.empty());
    EXPECT_EQ(console.finalize(), 0u);

    DebugConsole other;
    EXPECT_EQ(other.initialize(owner, channel, nullptr, 3), 0x80000000u);
    EXPECT_EQ(other.initialize(owner, channel, kTable, 0), 0x80000000u);
    // Unlike run or output, restart succeeds on a console that was never bound.
    EXPECT_EQ(other.restart(), 0u);

    // A channel that cannot start: one error line, and the console stays bound until finalize.
    ScriptedChannel broken;
    broken.initializeResult = 0x80000000u;
    hlib_test::resetHooks();
    EXPECT_EQ(other.initialize(owner, broken, kTable, 3), 0x80000000u);
    const auto lines = hlib_test::logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].file, "lib/dbgc/dbgc_DebugConsole");
    // File and line belong to the expected log record, so a change of either in the console's log
    // call fails here.
    EXPECT_EQ(lines[0].line, 56u);
    EXPECT_EQ(lines[0].message, "[E] DebugConsole::initialize - Cannot initialize 'Low-level I/O'!\n");
    // Refused although channel and table are good, because the failed start left the console bound
    // to the broken channel; finalize then reaches that one.
    EXPECT_EQ(other.initialize(owner, channel, kTable, 3), 0x80000000u);
    EXPECT_EQ(other.finalize(), 0u);
    EXPECT_EQ(broken.finalizes, 1);
}

}  // namespace
