// The diagnostics' fixed tables as the accessor answers them, a command's steps, and the log.
#include "diagfrwk_Config.h"
#include "diagfrwk_DiagAccessor.h"
#include "diagfrwk_DiagCommand.h"
#include "diagfrwk_DiagLogger.h"
#include "hlib_TestFolder.h"
#include "hlib_TestHooks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

using DiagFramework::DiagAccessor;
using DiagFramework::DiagCommand;
using DiagFramework::DiagLogger;

TEST(DiagCommandTable, NamesIdsAndCategories) {
    struct Case {
        const char* name;
        int id;
        unsigned int category;
    };
    // The last four rows are the presets: their ids sit just below 0x80000000 and share category
    // 0xFFFFFFFE, which differs from the 0xFFFFFFFF answered for an unknown id.
    const Case cases[] = {
        {"MAIN_VERSION", 0, 0},          {"DIO_VERSION", 2, 0},         {"aux_version", 5, 0},
        {"DIO_BOARD_VERSION", 12, 0},    {"EXTCTRL_BOARD_VERSION", 14, 0}, {"POFF_DIO", 16, 1},
        {"TEMP_DIO", 21, 2},             {"TEMP_HUI", 22, 2},           {"RESET_PULSE_DIO", 26, 3},
        {"RESET_ON_EXTCTRL", 31, 3},     {"RESET_OFF_DIO", 32, 3},      {"usb", 43, 6},
        {"AUX_TEST", 49, 9},             {"AUX_U2_NG", 55, 9},          {"AUX_U1_RELAY_ON", 56, 9},
        {"AUX_U2_RELAY_OFF", 59, 9},     {"AUX_U2_ERR_CLEAR", 61, 9},   {"DSP_FPGA_AUDIO", 62, 11},
        {"SLOT_AUDIO", 73, 12},          {"ENC_ONE", 89, 15},           {"FACTORY_SET", 105, 20},
        {"DIAG_INIT", 0x7FFFFFFF, 0xFFFFFFFEu}, {"diag_start", 0x7FFFFFFE, 0xFFFFFFFEu},
        {"ABORT", 0x7FFFFFFD, 0xFFFFFFFEu},     {"DIAG_END", 0x7FFFFFFB, 0xFFFFFFFEu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DiagAccessor::getCommandId(c.name), c.id) << c.name;
        EXPECT_EQ(DiagAccessor::getCommandCategory(c.id), c.category) << c.name;
        ASSERT_NE(DiagAccessor::getCommandName(c.id), nullptr) << c.name;
        // Compared without case, because some rows above are spelled in lower case on purpose and
        // must still find their id.
        EXPECT_STRCASEEQ(DiagAccessor::getCommandName(c.id), c.name);
    }
    // Names without a row, and ids without one.
    for (const char* name : {"FS_96", "ANALOG_ROUTING_IN3", "", "PASS", "DIAG_"}) {
        EXPECT_EQ(DiagAccessor::getCommandId(name), -1) << name;
    }
    EXPECT_EQ(DiagAccessor::getCommandId(nullptr), -1);
    // 106 is the first id past the rows, 0x7FFFFFFC is the gap between ABORT and DIAG_END, and
    // 0x7FFFFFFA lies just below the presets, so a plain range check would not pass.
    for (int id : {-1, 106, 0x7FFFFFFC, 0x7FFFFFFA}) {
        EXPECT_EQ(DiagAccessor::getCommandName(id), nullptr) << id;
        EXPECT_EQ(DiagAccessor::getCommandCategory(id), 0xFFFFFFFFu) << id;
    }

    // Every row at its index, every name distinct from the others and from the presets.
    const DiagFramework::DIAG_COMMAND_INFO* table = DiagFramework::getDiagCommandInfoTable();
    std::set<std::string> names;
    // A command's id is its row index, so a row inserted in the middle shifts the ids after it. A
    // new row also changes the 106 here, in the unknown ids above and in the end check below.
    for (int i = 0; i < 106; ++i) {
        EXPECT_EQ(table[i].commandId, i);
        EXPECT_LE(table[i].category, 20u);
        // Category 10 lies inside the range but belongs to no row.
        EXPECT_NE(table[i].category, 10u);
        ASSERT_NE(table[i].destThread[0], nullptr) << i;
        // The set compares exact spelling; the lookup on the next line also proves that no earlier
        // row answers to the same name.
        EXPECT_TRUE(names.insert(table[i].name).second) << table[i].name;
        EXPECT_EQ(DiagAccessor::getCommandId(table[i].name), i);
    }
    // The row after the last one must exist and carries a negative id as end mark.
    EXPECT_LT(table[106].commandId, 0);
    for (const auto& p : DiagFramework::gPresetCommandTable) EXPECT_EQ(names.count(p.name), 0u);
}

TEST(DiagCommandSteps, SequenceAndResult) {
    const DiagFramework::DIAG_COMMAND_INFO* table = DiagFramework::getDiagCommandInfoTable();
    DiagCommand slot(&table[73]);
    EXPECT_FALSE(slot.isExecuting());
    EXPECT_EQ(slot.sequenceNo(), -1);
    EXPECT_EQ(slot.destThreadId(), nullptr);
    // A command that has not run already reads as PASS, so the result alone does not show that it
    // was executed.
    EXPECT_EQ(slot.diagResult(), DiagFramework::DIAG_RESULT_PASS);
    ASSERT_EQ(slot.startSequence(), 0u);
    const char* steps[] = {"Dante", "DSP", "Dante", "Dante"};
    for (int step = 0; step < 4; ++step) {
        EXPECT_EQ(slot.sequenceNo(), step);
        EXPECT_STREQ(slot.destThreadId(), steps[step]);
        EXPECT_STREQ(slot.destThreadId(step), steps[step]);
        EXPECT_EQ(slot.isLastSequence(), step == 3);
        // Step 1 passes no message. It must leave no extra blank, so four steps give the
        // three-part "m m m" checked below.
        EXPECT_EQ(slot.setSequenceResult(DiagFramework::DIAG_RESULT_PASS, step == 1 ? nullptr : "m"), 0u);
        // Proceeding from the last step succeeds too and moves the number from 3 to 4, which is
        // how the command ends.
        ASSERT_EQ(slot.proceedSequence(), 0u);
    }
    // Step 4 lies past the last: neither a result nor a further step is taken.
    EXPECT_EQ(slot.sequenceNo(), 4);
    EXPECT_EQ(slot.destThreadId(), nullptr);
    EXPECT_EQ(slot.setSequenceResult(DiagFramework::DIAG_RESULT_FAIL, "late"), 0x80000000u);
    EXPECT_EQ(slot.proceedSequence(), 0x80000000u);
    EXPECT_EQ(slot.diagResult(), DiagFramework::DIAG_RESULT_PASS);
    EXPECT_STREQ(slot.messageStr(), "m m m");

    // Any result but pass fails the command, "not processed" too; a new start clears it.
    ASSERT_EQ(slot.startSequence(), 0u);
    EXPECT_STREQ(slot.messageStr(), "");
    EXPECT_EQ(slot.setSequenceResult(DiagFramework::DIAG_RESULT_NOT_PROCESSED, nullptr), 0u);
    // The step's own code is not handed back: the command's result folds it into FAIL.
    EXPECT_EQ(slot.diagResult(), DiagFramework::DIAG_RESULT_FAIL);
    EXPECT_EQ(slot.stopSequence(), 0u);
    EXPECT_FALSE(slot.isExecuting());

    // One-step rows end at step 0; a command without a row answers the empty values.
    DiagCommand usb(&table[43]);
    ASSERT_EQ(usb.startSequence(), 0u);
    EXPECT_TRUE(usb.isLastSequence());
    EXPECT_EQ(usb.destThreadId(1), nullptr);
    DiagCommand none;
    EXPECT_EQ(none.commandName(), nullptr);
    // Id 0 and category 0 are also those of MAIN_VERSION, so only the null name tells an empty
    // command from that one.
    EXPECT_EQ(none.commandId(), 0);
    EXPECT_EQ(none.category(), 0u);
    EXPECT_TRUE(none.isLastSequence());
    EXPECT_EQ(none.destThreadId(0), nullptr);
}

// Gives each test an initialised logger with an empty log. The hooks are reset last, so debug
// breaks raised during the setup are not counted against the test.
class DiagLog : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(DiagLogger::initialize(), 0u);
        ASSERT_EQ(log.clear(), 0u);
        hlib_test::resetHooks();
    }
    void TearDown() override { EXPECT_EQ(DiagLogger::finalize(), 0u); }
    // The size includes the terminating NUL, which is cut off again here; an empty log has size 1,
    // so n - 1 stays valid.
    std::string all() {
        std::string text(log.getLogSize(), '?');
        const unsigned int n = log.getAll(text.data(), static_cast<unsigned int>(text.size()));
        EXPECT_EQ(n, text.size());
        text.resize(n - 1);
        return text;
    }
    DiagLogger& log = DiagLogger::getInstance();
};

TEST_F(DiagLog, KeepsTheNewest4096Characters) {
    EXPECT_EQ(log.getLogSize(), 1u);
    char buffer[16];
    memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(log.getAll(buffer, sizeof buffer), 1u);
    EXPECT_EQ(buffer[0], '\0');

    std::string written;
    // The letters repeat every 26 characters, so a kept window that is off by one would read
    // differently.
    for (int i = 0; i < 5000; ++i) written += static_cast<char>('a' + i % 26);
    ASSERT_EQ(log.add(written.substr(0, 1000).c_str()), 0u);
    // 1000 and 4000 characters make 5000, so the oldest 904 go and 96 of the first text remain.
    ASSERT_EQ(log.add(written.substr(1000).c_str()), 0u);
    EXPECT_EQ(log.getLogSize(), 4097u);
    EXPECT_EQ(all(), written.substr(5000 - 4096));

    memset(buffer, '#', sizeof buffer);
    // A short buffer gets the newest text, not the oldest: size 10 holds the last 9 characters and
    // a NUL. The '#' at index 10 proves that nothing is written past the size.
    EXPECT_EQ(log.getAll(buffer, 10), 10u);
    EXPECT_EQ(std::string(buffer), written.substr(5000 - 9));
    EXPECT_EQ(buffer[10], '#');
    EXPECT_EQ(log.getAll(buffer, 0), 0u);
    EXPECT_EQ(buffer[10], '#');
    EXPECT_EQ(log.getAll(nullptr, 10), 0u);
    // The accessor follows the same rule: size 3 yields the last two letters, "gh", and the NUL.
    EXPECT_EQ(DiagAccessor::getDiagLog(buffer, 3), 3u);
    EXPECT_STREQ(buffer, written.substr(4998).c_str());

    EXPECT_EQ(log.add(nullptr), 0x80000000u);
    EXPECT_EQ(log.clear(), 0u);
    EXPECT_EQ(log.getLogSize(), 1u);
    // Covers the whole test since SetUp: rejected arguments report through their return value
    // without a debug break.
    EXPECT_TRUE(hlib_test::debugBreaks().empty());
}

TEST_F(DiagLog, ExportsWithoutTerminator) {
    hlib_test::TestFolder folder("/tmp/diaglog_test_XXXXXX");
    const std::string path = folder.path() + "/diag.log";
    { std::ofstream(path) << "an older and longer text"; }
    // 12 characters replace 24, so an export that did not truncate the file would leave the old
    // tail visible.
    ASSERT_EQ(log.add("PASS: USB \n\n"), 0u);
    ASSERT_EQ(log.exportToFile(path.c_str()), 0u);
    std::ifstream in(path, std::ios::binary);
    std::ostringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "PASS: USB \n\n");

    EXPECT_EQ(log.exportToFile(nullptr), 0x80000000u);
    // The export does not create a missing folder; it fails.
    EXPECT_EQ(log.exportToFile((folder.path() + "/missing/diag.log").c_str()), 0x80000000u);
}

TEST(DiagLogMutex, ResultsAndDebugBreaks) {
    hlib_test::resetHooks();
    // Returns the lines of the breaks since the last call and clears them, so each check sees only
    // its own.
    const auto lines = [] {
        std::vector<unsigned int> l;
        for (const auto& b : hlib_test::debugBreaks()) {
            EXPECT_EQ(b.file, "lib/DiagFramework/config/diagfrwk_Config");
            l.push_back(b.line);
        }
        hlib_test::resetHooks();
        return l;
    };
    ASSERT_EQ(DiagFramework::createDiagLogMutex(), 0u);
    EXPECT_EQ(DiagFramework::beginDiagLogMutex(), 0u);
    EXPECT_EQ(DiagFramework::beginDiagLogMutex(), 0u);  // recursive
    EXPECT_EQ(DiagFramework::endDiagLogMutex(), 0u);
    EXPECT_EQ(DiagFramework::endDiagLogMutex(), 0u);
    EXPECT_EQ(DiagFramework::createDiagLogMutex(), 0u);  // again: still one
    // Creates are not counted: one destroy undoes both, as the failing destroy below shows.
    EXPECT_EQ(DiagFramework::destroyDiagLogMutex(), 0u);
    EXPECT_TRUE(lines().empty());

    // Absent: each call breaks and fails, and the log still works.
    EXPECT_EQ(DiagFramework::destroyDiagLogMutex(), 0x80000000u);
    EXPECT_EQ(DiagFramework::beginDiagLogMutex(), 0x80000000u);
    EXPECT_EQ(DiagFramework::endDiagLogMutex(), 0x80000000u);
    // These are source line numbers in diagfrwk_Config, in call order destroy, begin, end; moving
    // code there changes them.
    EXPECT_EQ(lines(), (std::vector<unsigned int>{41, 55, 68}));
    // Adding tries the lock once and the unlock once, and goes on when both fail.
    EXPECT_EQ(DiagLogger::getInstance().add("x"), 0u);
    EXPECT_EQ(lines(), (std::vector<unsigned int>{55, 68}));
}
