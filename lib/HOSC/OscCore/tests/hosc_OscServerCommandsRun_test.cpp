/*
 * Runs the server's commands directly on in-memory models, with no socket or thread between the
 * test and the command. A table holds one request per row; each row gets new models and a new
 * session, is run through the command found by its word, and is judged by its result code, its
 * rendered reply and the state left behind. The keep-alive rows also share a session number
 * counter, which makes their order matter. Two shorter tests use the same helpers to cover
 * repeated keep-alives, calls without a reply list, and writes whose message lost an argument.
 */
#include "hosc_FakeModels.h"
#include "hosc_OscErrorId.h"
#include "hosc_OscServerCommands.h"
#include "hosc_OscSessionData.h"
#include "hosc_OscTestClient.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace HOSC;
using namespace hosc_test;

namespace {

HVariant S(const char* s) { return HVariant(std::string(s)); }
HVariant I(int v) { return HVariant(v); }
HVariant U(unsigned v) { return HVariant(v); }

// Models and session for one request. P1 starts at 40, which gives the reading commands a known
// value: get shows 40, and getn shows 400, because 40 on the range 0 to 100 is 400 at a resolution
// of 1000.
struct Fixture {
    ArrayParameter parameter;
    FakeMeter meter;
    FakeDevice device;
    OscSessionData session;
    Fixture() {
        // EXPECT is needed here, since a fatal ASSERT contains a return that a constructor does
        // not accept.
        EXPECT_EQ(session.initialize(4), HLIB_OK);
        parameter.values[1] = 40;
    }
};

// One request and what it must lead to. The order while running is before, the command, the
// comparison of result and reply, then check.
struct Row {
    const char* command;
    const char* address;
    // Text of the address part after the parameter name; empty when the request has none. In the
    // set row, "3" arrives at the model as lastX 3.
    const char* x;
    std::vector<HVariant> args;
    // 0 for plain success, or 1, which also counts as success: set with 170 ends with 1 and the
    // reply i100, because the model stops at 100.
    uint32 result;
    // The reply as render writes it: a type letter directly before each value, with commas
    // between, so i40 and u40 are different answers. An error row leaves it empty and it is not
    // compared.
    const char* reply;
    // Runs after the command on error rows too, where it shows that a refused request changed
    // nothing.
    std::function<void(Fixture&)> check;
    // Prepares state that the request must find, such as a running meter for mtrstop or a transmit
    // port for keepalive.
    std::function<void(Fixture&)> before;
};

// Finds a command by its exact, case-sensitive word, or gives nullptr. The result points into the
// server's own table, so it must not be deleted.
OscServerCommand* commandNamed(const char* word) {
    for (OscServerCommand* c : sServerCommmandTable) {
        if (std::string(c->getCommandName()) == word) return c;
    }
    return nullptr;
}

// Short names that keep a row on one line. In the rows, IA answers a missing argument or one of
// the wrong type, and UA an address or index that does not exist. WF answers a ratio that is not a
// whole number, or a write whose message lost an argument.
const uint32 IA = OSC_E_INVALID_ARGUMENT;
const uint32 UA = OSC_E_UNKNOWN_ADDRESS;
const uint32 WF = OSC_E_WRONG_FORMAT;

}  // namespace

TEST(OscServerCommandsRun, EveryCommand) {
    // The first keepalive row that needs a number gets 42, and the later ones 43 to 46 in table
    // order. The row that sets session number 12 itself takes none from the counter. A new
    // keepalive row in between shifts the numbers expected after it.
    testhooks::setSessionNoCounter(41);
    // Columns follow Row: command, address, x, arguments, result, reply, check, before.
    const std::vector<Row> rows = {
        {"get", "P1", "", {}, 0, "i40", nullptr, nullptr},
        {"get", "Q1", "", {}, UA, "", nullptr, nullptr},
        {"getn", "P1", "", {}, 0, "u400", nullptr, nullptr},
        {"gett", "P1", "", {}, 0, "sv40", nullptr, nullptr},
        {"set", "P2", "3", {I(70)}, 0, "i70,sv70", [](Fixture& f) {
             EXPECT_EQ(f.parameter.values[2], 70);
             EXPECT_EQ(f.parameter.lastX, 3u);
             // The source is the first argument of run, 9 in the loop below; the model must
             // receive it unchanged.
             EXPECT_EQ(f.parameter.lastSource, 9);
         }, nullptr},
        {"set", "P2", "", {I(170)}, 1, "i100,sv100", nullptr, nullptr},
        {"set", "P2", "", {}, IA, "", [](Fixture& f) { EXPECT_EQ(f.parameter.values[2], 0); }, nullptr},
        {"set", "Q2", "", {}, UA, "", nullptr, nullptr},
        {"setn", "P1", "", {I(-5), I(5000)}, 1, "u0,sv0", [](Fixture& f) {
             // Both ratios are limited to 0 up to resolution minus 1: -5 becomes 0, and 5000
             // becomes 999 at resolution 1000. That adjustment gives result 1, while the next row
             // sends 0 and 999 and gets 0.
             EXPECT_EQ(render(f.parameter.lastRatio), "u0,u999");
             EXPECT_EQ(f.parameter.lastResolution, 1000u);
         }, nullptr},
        {"setn", "P1", "", {I(0), I(999)}, 0, "u0,sv0", nullptr, nullptr},
        // A ratio that is not a whole number is refused, never taken as 0 (the minimum).
        {"setn", "P1", "", {S("x")}, WF, "", [](Fixture& f) { EXPECT_EQ(render(f.parameter.lastRatio), ""); },
         nullptr},
        {"setn", "P1", "", {I(5), HVariant(500.0f)}, WF, "",
         [](Fixture& f) { EXPECT_EQ(render(f.parameter.lastRatio), ""); }, nullptr},
        {"setr", "P1", "", {I(5)}, 0, "i45,sv45", nullptr, nullptr},
        {"setr", "P1", "", {}, IA, "", nullptr, nullptr},
        {"sett", "P1", "", {S("12")}, 0, "sv12", nullptr, nullptr},
        {"sett", "P1", "", {I(12)}, IA, "", nullptr, nullptr},
        {"prminfo", "", "", {I(3)}, 0, "i3,sP3,i1,i1,i0,i100,i5,sdB,sinteger,sfader,srw,i-3", nullptr, nullptr},
        {"prminfo", "", "", {S("x")}, 0, "i0,sP0,i1,i1,i0,i100,i5,sdB,sinteger,sfader,srw,i-3", nullptr, nullptr},
        {"prminfo", "", "", {U(9)}, UA, "", nullptr, nullptr},
        {"prminfo", "", "", {}, IA, "", nullptr, nullptr},
        {"prmnum", "", "", {S("ignored")}, 0, "i8", nullptr, nullptr},
        {"subscribe", "P4", "", {}, 0, "", [](Fixture& f) {
             // A subscription is stored as the parameter's index, so P4 is kept as 4.
             EXPECT_EQ(f.session.getSubscriptions(), std::vector<uint32>{4});
         }, nullptr},
        {"subscribe", "G", "", {}, 0, "", [](Fixture& f) {
             // G is a group address and is stored as its members 1, 2 and 3. The unsubscribe row
             // takes the same group away from 2 and 5, which leaves 5.
             EXPECT_EQ(f.session.getSubscriptions(), (std::vector<uint32>{1, 2, 3}));
         }, nullptr},
        {"subscribe", "Q", "", {}, UA, "", nullptr, nullptr},
        {"unsubscribe", "G", "", {}, 0, "", [](Fixture& f) { EXPECT_EQ(f.session.getSubscriptions(), std::vector<uint32>{5}); },
         [](Fixture& f) { ASSERT_EQ(f.session.subscribeAddress({2, 5}), HLIB_OK); }},
        {"mtrinfo", "", "", {U(2)}, 0, "u2,sM2,i4,svu", nullptr, nullptr},
        {"mtrinfo", "", "", {S("2")}, IA, "", nullptr, nullptr},
        {"mtrnum", "", "", {}, 0, "i4", nullptr, nullptr},
        {"mtrstart", "M1", "", {I(100)}, 0, "", [](Fixture& f) { EXPECT_TRUE(f.session.isMeterEnable()); }, nullptr},
        {"mtrstart", "M9", "", {I(100)}, UA, "", [](Fixture& f) { EXPECT_FALSE(f.session.isMeterEnable()); }, nullptr},
        {"mtrstart", "M9", "", {S("100")}, IA, "", nullptr, nullptr},
        {"mtrstop", "M1", "", {}, 0, "", [](Fixture& f) { EXPECT_FALSE(f.session.isMeterEnable()); },
         [](Fixture& f) { ASSERT_EQ(f.session.setMeterStart(1, 100), HLIB_OK); }},
        {"mtrstop", "M2", "", {}, 0, "", nullptr, nullptr},
        {"mtrstop", "M9", "", {}, UA, "", nullptr, nullptr},
        {"sscurrent_ex", "", "", {S("scene")}, 0, "sscene,i2,smodified", nullptr, nullptr},
        {"sscurrent_ex", "", "", {I(1)}, IA, "", nullptr, nullptr},
        {"sscurrentt_ex", "", "", {S("scene")}, 0, "sscene,sS2,sunmodified", nullptr, nullptr},
        {"ssinfo_ex", "", "", {S("scene"), U(1)}, 0, "sscene,i1,sS1,st1,s,suser", nullptr, nullptr},
        {"ssinfo_ex", "", "", {S("scene"), S("1")}, IA, "", nullptr, nullptr},
        {"ssinfo_ex", "", "", {S("scene")}, IA, "", nullptr, nullptr},
        {"ssinfot_ex", "", "", {S("scene"), S("S0")}, 0, "sscene,sS0,sS0,st0,s,suser", nullptr, nullptr},
        {"ssinfot_ex", "", "", {S("scene"), S("S9")}, 0x80000004u, "", nullptr, nullptr},
        {"ssnum_ex", "", "", {S("scene")}, 0, "sscene,i3", nullptr, nullptr},
        {"ssrecall_ex", "", "", {S("scene"), I(1)}, 0, "sscene,i1", [](Fixture& f) { EXPECT_EQ(f.parameter.lastSource, 9); },
         nullptr},
        {"ssrecall_ex", "", "", {S("scene"), I(5)}, 0x80000004u, "", nullptr, nullptr},
        {"ssrecallt_ex", "", "", {S("scene"), S("S1")}, 0, "sscene,sS1", nullptr, nullptr},
        {"ssupdate_ex", "", "", {S("scene"), U(1)}, 0, "sscene,u1", nullptr, nullptr},
        {"ssupdatet_ex", "", "", {S("scene"), S("S1")}, 0, "sscene,sS1", nullptr, nullptr},
        {"ssupdatet_ex", "", "", {S("scene"), I(1)}, IA, "", nullptr, nullptr},
        {"devinfo", "", "", {S("model")}, 0, "smodel,sinfo:model", nullptr, nullptr},
        {"devinfo", "", "", {S("bad")}, IA, "", nullptr, nullptr},
        {"devmode", "", "", {S("online")}, 0, "sonline", [](Fixture& f) { EXPECT_EQ(f.device.lastMode, "online"); },
         nullptr},
        {"devmode", "", "", {S("bad")}, IA, "", nullptr, nullptr},
        {"devstatus", "", "", {S("power")}, 0, "spower,sstatus:power", nullptr, nullptr},
        {"devstatus", "", "", {}, IA, "", nullptr, nullptr},
        {"event", "", "", {S("PROC:Command/Shutdown"), I(1), S("a")}, 0, "sPROC:Command/Shutdown,i1,sa",
         [](Fixture& f) {
             EXPECT_EQ(f.device.lastEvent, "PROC:Command/Shutdown");
             EXPECT_EQ(render(f.device.lastEventArgs), "i1,sa");
             // An event carries the sender's number to the device just as set carries it to the
             // parameter.
             EXPECT_EQ(f.device.lastSource, 9);
         }, nullptr},
        {"event", "", "", {S("answer"), I(1)}, 0, "sanswered", nullptr, nullptr},
        {"event", "", "", {S("fail")}, 0x80000006u, "", nullptr, nullptr},
        {"event", "", "", {I(3)}, IA, "", nullptr, nullptr},
        {"scpmode", "", "", {S("valuetype"), S("normalized")}, 0, "svaluetype,snormalized",
         [](Fixture& f) { EXPECT_EQ(f.session.getValueType(), OSC_VALUE_NORMALIZED); }, nullptr},
        {"scpmode", "", "", {S("valuetype"), S("Raw")}, IA, "", nullptr, nullptr},
        {"scpmode", "", "", {S("valuetype")}, IA, "", nullptr, nullptr},
        {"scpmode", "", "", {S("sstype"), S("text")}, 0, "ssstype,stext",
         [](Fixture& f) { EXPECT_EQ(f.session.getSnapshotType(), OSC_SNAPSHOT_TEXT); }, nullptr},
        {"scpmode", "", "", {S("sstype"), I(1)}, IA, "", nullptr, nullptr},
        {"scpmode", "", "", {S("resolution"), U(100)}, 0, "sresolution,u100",
         [](Fixture& f) { EXPECT_EQ(f.session.getResolution(), 100u); }, nullptr},
        {"scpmode", "", "", {S("resolution"), I(99)}, IA, "", [](Fixture& f) { EXPECT_EQ(f.session.getResolution(), 1000u); },
         nullptr},
        {"scpmode", "", "", {S("resolution"), I(-200)}, IA, "", nullptr, nullptr},
        {"scpmode", "", "", {S("resolution"), S("500")}, IA, "", nullptr, nullptr},
        {"scpmode", "", "", {S("maxmsg"), I(1)}, 0, "smaxmsg,i1", [](Fixture& f) { EXPECT_EQ(f.session.getMaxMessageNum(), 1u); },
         nullptr},
        {"scpmode", "", "", {S("maxmsg")}, 0, "smaxmsg", [](Fixture& f) {
             // maxmsg without a number lifts the limit: the 3 set beforehand becomes 0xFFFFFFFF.
             // An explicit 0 is refused in the next row.
             EXPECT_EQ(f.session.getMaxMessageNum(), 0xFFFFFFFFu);
         }, [](Fixture& f) { (void)f.session.setMaxMessageNum(3); }},
        {"scpmode", "", "", {S("maxmsg"), I(0)}, IA, "", nullptr, nullptr},
        {"scpmode", "", "", {S("format"), S("raw")}, IA, "", nullptr, nullptr},
        {"scpmode", "", "", {S("encoding"), I(0)}, IA, "", nullptr, nullptr},
        {"scpmode", "", "", {S("keepalive"), I(0)}, IA, "", nullptr, nullptr},
        {"scpmode", "", "", {S("other")}, IA, "", nullptr, nullptr},
        {"listitem", "", "", {S("list"), U(2)}, 0, "slist,i2,slist2", nullptr, nullptr},
        {"listitem", "", "", {S("list"), I(7)}, 1, "slist,i7,slist7", nullptr, nullptr},
        {"listitem", "", "", {S("list")}, IA, "", nullptr, nullptr},
        {"listitemnum", "", "", {S("list")}, 0, "slist,i3,i1,i9", nullptr, nullptr},
        {"identify", "", "", {I(61)}, 1, "i60", [](Fixture& f) { EXPECT_EQ(f.device.identified, std::vector<uint32>{60}); },
         nullptr},
        {"identify", "", "", {I(10)}, 0, "i10", nullptr, nullptr},
        {"identify", "", "", {I(-1)}, 0, "i-1", [](Fixture& f) {
             // -1 passes through as 0xFFFFFFFF with result 0, whereas 61 two rows above is lowered
             // to 60 with result 1.
             EXPECT_EQ(f.device.identified, std::vector<uint32>{0xFFFFFFFFu});
         }, nullptr},
        {"keepalive", "", "", {I(3000), I(50000)}, 0, "i3000,i50000,i42", [](Fixture& f) {
             EXPECT_TRUE(f.session.isKeepAliveActive());
             // The second argument becomes the port for the answers. It is kept in 16 bits:
             // 0x12345 two rows below comes back as 0x2345, which is 9029.
             EXPECT_EQ(f.session.getTxPort(), 50000u);
         }, nullptr},
        {"keepalive", "", "", {I(-1)}, 1, "i0,i7,i43", [](Fixture& f) {
             EXPECT_TRUE(f.session.isKeepAliveActive());
             // A negative interval is answered as 0, and the keep-alive is then both active and
             // already timed out. With no port argument, the port 7 set beforehand stays.
             EXPECT_TRUE(f.session.isKeepAliveTimeout());
         }, [](Fixture& f) { (void)f.session.setTxPort(7); }},
        {"keepalive", "", "", {I(100), U(0x12345)}, 0, "i100,i9029,i12", nullptr,
         [](Fixture& f) { (void)f.session.setSessionNo(12); }},
        // One sender must not hold a client slot for weeks: the interval in effect is at most ten minutes.
        {"keepalive", "", "", {I(0x7FFFFFFF)}, 1, "i600000,i7,i44", [](Fixture& f) {
             // The largest int is cut to 600000 and reported with result 1. The next two rows test
             // the edge: 600001 is cut, 600000 is accepted with result 0.
             EXPECT_EQ(f.session.getKeepAliveInterval(), 600000u);
             EXPECT_TRUE(f.session.isKeepAliveActive());
         }, [](Fixture& f) { (void)f.session.setTxPort(7); }},
        {"keepalive", "", "", {I(600001)}, 1, "i600000,i7,i45", nullptr, [](Fixture& f) { (void)f.session.setTxPort(7); }},
        {"keepalive", "", "", {I(600000)}, 0, "i600000,i7,i46", nullptr, [](Fixture& f) { (void)f.session.setTxPort(7); }},
        {"keepalive", "", "", {}, IA, "", [](Fixture& f) { EXPECT_FALSE(f.session.isKeepAliveActive()); }, nullptr},
    };
    // A set, so that several rows for one command count once in the comparison at the end.
    std::set<std::string> covered;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.command) + " " + row.address + " " + render(row.args));
        // New for each row, so no value, subscription or session setting passes from one request
        // to the next.
        Fixture f;
        if (row.before) row.before(f);
        OscServerCommand* command = commandNamed(row.command);
        // Ends the whole test, because the pointer is used below. A misspelt word in a row shows
        // up here.
        ASSERT_NE(command, nullptr);
        covered.insert(row.command);
        OscCommandData head;
        head.kind = "req";
        head.command = row.command;
        head.address = row.address;
        head.x = row.x;
        OscInfoAccessor info(&f.device, &f.parameter, &f.meter, &f.session);
        std::vector<HVariant> reply;
        EXPECT_EQ(command->run(9, head, row.args, info, &reply), row.result);
        // What an error answer carries is the error name alone: the list is only compared on success.
        if (HLIB_SUCCEEDED(row.result)) {
            EXPECT_EQ(render(reply), row.reply);
        }
        // Must stay after run and outside the success condition, since error rows have checks as
        // well.
        if (row.check) row.check(f);
    }
    // A command in the server's table without a row makes this fail, so each new command needs at
    // least one row.
    EXPECT_EQ(covered.size(), kServerCommandCount);
}

// Uses one session for several requests, unlike the table, because the point is what a second
// keep-alive keeps from the first.
TEST(OscServerCommandsRun, KeepAliveNumberStaysAndNullReplyIsAccepted) {
    testhooks::setSessionNoCounter(0);
    Fixture f;
    OscInfoAccessor info(&f.device, &f.parameter, &f.meter, &f.session);
    OscServerCommand* keepalive = commandNamed("keepalive");
    OscCommandData head;
    std::vector<HVariant> reply;
    EXPECT_EQ(keepalive->run(1, head, {I(3000)}, info, &reply), HLIB_OK);
    // Port 0, as none has been given yet, and session number 1, the first after a counter at 0.
    // The second request changes the port to 9 and keeps number 1.
    EXPECT_EQ(render(reply), "i3000,i0,i1");
    reply.clear();
    EXPECT_EQ(keepalive->run(1, head, {I(3000), I(9)}, info, &reply), HLIB_OK);
    EXPECT_EQ(render(reply), "i3000,i9,i1");
    // Without a reply list the commands still do their work.
    head.address = "P3";
    EXPECT_EQ(commandNamed("set")->run(1, head, {I(30)}, info, nullptr), HLIB_OK);
    EXPECT_EQ(f.parameter.values[3], 30);
    EXPECT_EQ(commandNamed("get")->run(1, head, {}, info, nullptr), HLIB_OK);
    EXPECT_EQ(commandNamed("event")->run(1, head, {S("e")}, info, nullptr), HLIB_OK);
}

// A request whose message carried an argument the server leaves out (a 64-bit integer, a
// boolean) must not write the rest in the wrong places: the writing commands refuse it; the
// address is still resolved first and a request with nothing left still lacks its argument.
TEST(OscServerCommandsRun, WritesWithALeftOutArgumentAreRefused) {
    // Expected results show the order of the checks: Q2 fails on its address before the lost
    // argument counts, and set without arguments lacks its argument before the format is blamed.
    const struct {
        const char* command;
        const char* address;
        std::vector<HVariant> args;
        uint32 result;
    } rows[] = {
        {"set", "P2", {I(70), I(71)}, WF},
        {"setn", "P2", {I(700)}, WF},
        {"setr", "P2", {I(5)}, WF},
        {"sett", "P2", {S("70")}, WF},
        {"set", "Q2", {I(70)}, UA},
        {"set", "P2", {}, IA},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.command) + " " + row.address + " " + render(row.args));
        Fixture f;
        // A value that none of the rows would write: set and sett would leave 70, setn 700 also
        // 70, and setr 5 would leave 38.
        f.parameter.values[2] = 33;
        OscCommandData head;
        head.kind = "req";
        head.command = row.command;
        head.address = row.address;
        // The last argument gives the number of arguments left out of the message. With 1 here, a
        // set of P2 that succeeds in the table above is refused.
        OscInfoAccessor info(&f.device, &f.parameter, &f.meter, &f.session, false, 1);
        std::vector<HVariant> reply;
        EXPECT_EQ(commandNamed(row.command)->run(9, head, row.args, info, &reply), row.result);
        EXPECT_EQ(f.parameter.values[2], 33);
        // An empty ratio shows that setn was stopped before it reached the model.
        EXPECT_EQ(render(f.parameter.lastRatio), "");
    }
    // Commands that write nothing read their arguments as before.
    Fixture f;
    OscCommandData head;
    head.address = "P1";
    // Two arguments left out, and get still answers, since it writes nothing.
    OscInfoAccessor info(&f.device, &f.parameter, &f.meter, &f.session, false, 2);
    std::vector<HVariant> reply;
    EXPECT_EQ(commandNamed("get")->run(9, head, {}, info, &reply), HLIB_OK);
    EXPECT_EQ(render(reply), "i40");
}
