/*
 * Sends SCP parameter commands through a bench with a fake parameter model and compares the reply
 * text, and often the calls the model received. A request is parsed first, then its address is
 * looked up, then its coordinates are checked, and only after that does the model read or write a
 * cell. Raw text lines, JSON requests and direct run() calls are covered, along with the limits on
 * cells and reply size. Model calls are recorded as text, so a test can also prove that a refused
 * request never got that far.
 */
#include "scp_CommandTestSupport.h"
#include "scp_TestHeap.h"

#include <gtest/gtest.h>

using namespace SCP;
using scp_test::CommandBench;

namespace {

// PRM:a one cell, PRM:g a grid of 4 x 3 counting from 10, PRM:big 30 x 10 cells.
struct ParameterBench : CommandBench {
    // The order of the calls gives the indexes, so PRM:g is parameter 1 for prminfo. Grid cells
    // count along x first: cell 3 2 of PRM:g holds 10 + 2 * 4 + 3 = 21. PRM:none has no columns
    // and serves as the empty block.
    ParameterBench() {
        parameter.add("PRM:a", 1, 1, 100);
        parameter.add("PRM:g", 4, 3, 10);
        parameter.add("PRM:big", 30, 10, 0);
        parameter.add("PRM:none", 0, 3, 0);
    }
};

}  // namespace

TEST(ScpParameterCommands, EdgeCases) {
    struct Row {
        const char* line;
        const char* reply;
        const char* modelCall;  // a call the model must (or, with a leading '!', must not) have seen
    };
    // setn limits its value to 0..999 and answers OKm when it had to: 1000 becomes 999 with a
    // mark, 999 passes without one. "set PRM:zz -1 0 5" has two errors and reports the address,
    // which is looked up before the coordinates are checked. A wrong format is found before the
    // model is asked for an index. A column read steps by the grid width: "get PRM:g 2 all" gives
    // 12, 16, 20.
    const Row rows[] = {
        {"setn PRM:a 0 0 -5", "OKm setn PRM:a 0 0 0 \"0.00\"\n", "setRatio 0 1000"},
        {"setn PRM:a 0 0 1000", "OKm setn PRM:a 0 0 999 \"999.00\"\n", "setRatio 999 1000"},
        {"setn PRM:a 0 0 999", "OK setn PRM:a 0 0 999 \"999.00\"\n", "setRatio 999 1000"},
        {"set PRM:a 0 0 5", "OK set PRM:a 0 0 5 \"5.00\"\n", "setValue 0 0 0 0 5"},
        {"set PRM:a 0 0 5 extra", "OK set PRM:a 0 0 5 \"5.00\"\n", "setValue 0 0 0 0 5"},
        {"set PRM:a 0 0", "ERROR set WrongFormat\n", "!index"},
        {"set PRM:a -1 0 5", "ERROR set InvalidArgument\n", "!setValue"},
        {"set PRM:a 0 -1 5", "ERROR set InvalidArgument\n", "!setValue"},
        {"set PRM:zz -1 0 5", "ERROR set UnknownAddress\n", "!setValue"},
        {"set PRM:a 0 0 5.5", "ERROR set WrongFormat\n", "!index"},
        {"setr PRM:a 0 0 -3", "OK setr PRM:a 0 0 97 \"97.00\"\n", "incDec -3 0 0"},
        {"sett PRM:a 0 0 \"42\"", "OK sett PRM:a 0 0 \"42.00\" 42\n", "setText 42"},
        {"get PRM:g all 0", "OK get PRM:g all 0 10 11 12 13\n", "getValue 3 0"},
        {"get PRM:g 2 all", "OK get PRM:g 2 all 12 16 20\n", "getValue 2 2"},
        {"get PRM:g all all", "ERROR get InvalidArgument\n", "!getAttrib"},
        {"get PRM:g -1 0", "ERROR get InvalidArgument\n", "!getAttrib"},
        {"get PRM:zz 0 0", "ERROR get UnknownAddress\n", "!getAttrib"},
        {"get PRM:none all 0", "ERROR get WrongFormat\n", "getAttrib"},
        {"getn PRM:g all 1", "OK getn PRM:g all 1 14 15 16 17\n", "getRatio 3 1"},
        {"gett PRM:g 1 all", "OK gett PRM:g 1 all \"11.00\" \"15.00\" \"19.00\"\n", "getAttrib"},
        {"prmnum", "OK prmnum 4\n", "!index"},
        {"prminfo 1", "OK prminfo 1 \"PRM:g\" 4 3 -100 100 0 \"dB\" integer fader rw 100\n", "getAttrib 1"},
        {"prminfo -1", "ERROR prminfo InvalidArgument\n", "!getAttrib"},
        {"prminfo 9", "ERROR prminfo UnknownAddress\n", "getAttrib 9"},
    };
    for (const Row& r : rows) {
        // A new bench for each row keeps the rows independent: the setr row expects 100 - 3 = 97,
        // which holds only if no earlier set has changed PRM:a.
        ParameterBench bench;
        EXPECT_EQ(bench.exec(r.line), r.reply) << r.line;
        const std::string call = r.modelCall;
        if (call[0] == '!') {
            EXPECT_EQ(bench.parameter.count(call.substr(1)), 0u) << r.line;
        } else {
            // At least one and not exactly one, because a block read makes the same kind of call
            // for several cells.
            EXPECT_GE(bench.parameter.count(call), 1u) << r.line;
        }
    }
}

TEST(ScpParameterCommands, SetPassesTheModelsMarks) {
    // Small nonzero results are marks, not errors: the write counts as done and the reply becomes
    // OKm. Results with the top bit set, as below, are failures.
    for (uint32 mark : {1u, 2u}) {
        ParameterBench bench;
        bench.parameter.setResult = mark;
        EXPECT_EQ(bench.exec("set PRM:a 0 0 7"), "OKm set PRM:a 0 0 7 \"7.00\"\n");
        // setn keeps only its own clamp as a mark.
        EXPECT_EQ(bench.exec("setn PRM:a 0 0 7"), "OK setn PRM:a 0 0 7 \"7.00\"\n");
    }
    ParameterBench bench;
    bench.parameter.setResult = 0x80000009u;
    EXPECT_EQ(bench.exec("set PRM:a 0 0 7"), "ERROR set ReadOnly\n");
    EXPECT_EQ(bench.parameter.count("getValue"), 0u);  // no read-back after a failure
}

TEST(ScpParameterCommands, BlocksReportTheLastFailingCellAndReadEveryCell) {
    ParameterBench bench;
    // The failing cell is x 1, y 0. "all all" never reaches it, as a request for both directions
    // is refused beforehand, while "all 0" runs into it and passes on its error.
    bench.parameter.failX = 1;
    bench.parameter.failY = 0;
    EXPECT_EQ(bench.exec("get PRM:g all all"), "ERROR get InvalidArgument\n");
    EXPECT_EQ(bench.exec("get PRM:g all 0"), "ERROR get ReadOnly\n");
    // The failing row skips its remaining cells; the other rows are read.
    bench.parameter.calls.clear();
    // Now the middle row of the column fails. The calls were cleared above, so the count of 3
    // covers this request alone and shows that the row after the failure was still read.
    bench.parameter.failX = 0;
    bench.parameter.failY = 1;
    EXPECT_EQ(bench.exec("get PRM:g 0 all"), "ERROR get ReadOnly\n");
    EXPECT_EQ(bench.parameter.count("getValue"), 3u);

    // A row of 30 cells is read whole.
    ParameterBench big;
    (void)big.exec("getn PRM:big all 0");
    EXPECT_EQ(big.lastResult, 0u);
    EXPECT_EQ(big.parameter.count("getRatio"), 30u);
}

TEST(ScpParameterCommands, MoreThanTwoHundredCellsAnswerTheFirstTwoHundred) {
    CommandBench bench;
    // Row 1 starts at value 250, because row 0 uses 0 to 249. All 250 cells of the row are read,
    // but the reply carries only 250 to 449, without an error or mark for the rest.
    bench.parameter.add("PRM:c", 250, 2, 0);
    const std::string reply = bench.exec("getn PRM:c all 1");
    EXPECT_EQ(bench.parameter.count("getRatio"), 250u);
    std::string expected = "OK getn PRM:c all 1";
    for (int i = 0; i < 200; ++i) expected += " " + std::to_string(250 + i);
    EXPECT_EQ(reply, expected + "\n");
}

TEST(ScpParameterCommands, StreamLimitsOfGet) {
    // 200 one-digit values fit the 1000-byte stream.
    CommandBench small;
    small.parameter.add("PRM:a", 200, 1, 0);
    // Overwrites the counting values, which would have up to three digits, so that each cell takes
    // exactly two bytes with its space: 18 + 400 + 1 = 419.
    for (int& v : small.parameter.entries[0].values) v = 7;
    const std::string reply = small.exec("get PRM:a all 0");
    EXPECT_EQ(small.lastResult, 0u);
    EXPECT_EQ(reply.size(), 419u);  // "OK get PRM:a all 0", 200 times " 7", line feed
    // Six-character values do not.
    CommandBench wide;
    wide.parameter.add("PRM:a", 200, 1, 0);
    // With its space each value takes 7 bytes, so 200 of them need 1400 and overflow the stream.
    // The reply is then an error and not a shortened list.
    for (int& v : wide.parameter.entries[0].values) v = -12345;
    EXPECT_EQ(wide.exec("get PRM:a all 0"), "ERROR get Clipped\n");
}

TEST(ScpParameterCommands, JsonRequestsAndReplies) {
    ParameterBench bench;
    // The format has to be switched, and the replaced decoder released, before the first JSON line
    // is run.
    ASSERT_EQ(bench.session.changeScpFormat(SCP_FORMAT_JSON), 0u);
    bench.session.releaseReplacedDecoder();
    EXPECT_EQ(bench.exec("{\"command\":\"set\",\"address\":\"PRM:a\",\"x\":0,\"y\":0,\"param\":100}"),
              "{\"report\":\"OK\",\"command\":\"set\",\"address\":\"PRM:a\",\"x\":0,\"y\":0,\"param\":100,"
              "\"text\":\"100.00\"}\n");
    // A block gives an array in "param", where a single cell gives a plain number.
    EXPECT_EQ(bench.exec("{\"command\":\"get\",\"address\":\"PRM:g\",\"x\":\"all\",\"y\":0}"),
              "{\"report\":\"OK\",\"command\":\"get\",\"address\":\"PRM:g\",\"x\":\"all\",\"y\":0,"
              "\"param\":[10,11,12,13]}\n");
    EXPECT_EQ(bench.exec("{\"command\":\"prminfo\",\"index\":0}"),
              "{\"report\":\"OK\",\"command\":\"prminfo\",\"index\":0,\"address\":\"PRM:a\",\"xnum\":1,\"ynum\":1,"
              "\"min\":-100,\"max\":100,\"default\":0,\"unit\":\"dB\",\"type\":\"integer\",\"ui\":\"fader\","
              "\"attrib\":\"rw\",\"scaling\":100}\n");
    // Members may come in any order in the request, while the reply keeps its own: sett puts the
    // text before the value. Leaving out a member, as the next request does with y, is a format
    // error.
    EXPECT_EQ(bench.exec("{\"text\":\"12\",\"command\":\"sett\",\"address\":\"PRM:a\",\"y\":0,\"x\":0}"),
              "{\"report\":\"OK\",\"command\":\"sett\",\"address\":\"PRM:a\",\"x\":0,\"y\":0,\"text\":\"12.00\","
              "\"param\":12}\n");
    EXPECT_EQ(bench.exec("{\"command\":\"set\",\"address\":\"PRM:a\",\"x\":0,\"param\":1}"),
              "{\"report\":\"ERROR\",\"command\":\"set\",\"errorid\":\"WrongFormat\"}\n");
}

TEST(ScpParameterCommands, ProgrammaticForms) {
    ParameterBench bench;
    ScpServerCommandSET set;
    EXPECT_EQ(set.run(0, bench.info, "PRM:a", 0, 0, 9), 0u);
    EXPECT_EQ(bench.parameter.entries[0].values[0], 9);
    ScpServerCommandSETN setn;
    // The result 1 is the mark for a limited value: 5000 was stored as 999. The setr below adds 1
    // and so reaches 1000, which shows that the limit belongs to setn and not to the parameter.
    EXPECT_EQ(setn.run(0, bench.info, "PRM:a", 0, 0, 5000), 1u);
    ScpServerCommandSETR setr;
    EXPECT_EQ(setr.run(0, bench.info, "PRM:a", 0, 0, 1), 0u);
    EXPECT_EQ(bench.parameter.entries[0].values[0], 1000);
    ScpServerCommandSETT sett;
    EXPECT_EQ(sett.run(0, bench.info, "PRM:a", 0, 0, "3"), 0u);
    ScpServerCommandGET get;
    // run() only fetches the value and keeps it in the command; makeReply then writes it to the
    // stream, so it has to come second.
    EXPECT_EQ(get.run(0, bench.info, "PRM:g", 3, 2), 0u);
    EXPECT_EQ(get.makeReply(SCP_FORMAT_RAW, SCP_ENCODING_ASCII, bench.stream, 0), 0u);
    EXPECT_EQ(bench.out(), "OK get PRM:g 3 2 21\n");
    // An address that cannot be taken leaves the element unset.
    const std::string tooLong(65, 'a');
    // Remembers how many calls the model has seen so far, so that the comparison at the end counts
    // only the three runs below.
    const size_t calls = bench.parameter.calls.size();
    EXPECT_EQ(set.run(0, bench.info, tooLong.c_str(), 0, 0, 1), 0x80000003u);
    ScpServerCommandGETT gett;
    EXPECT_EQ(gett.run(0, bench.info, nullptr, 0, 0), 0x80000003u);
    ScpServerCommandGETN getn;
    EXPECT_EQ(getn.run(0, bench.info, "PRM:g", 0, 0), 0u);
    // The address of 65 characters and the null address both failed before the model was asked, so
    // the three new calls all belong to getn.
    EXPECT_EQ(bench.parameter.calls.size(), calls + 3);  // index, getAttrib, getRatio of getn only
}
