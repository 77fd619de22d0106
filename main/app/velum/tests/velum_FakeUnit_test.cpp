// The fake unit's control lines on their own: its files, its dump and its refusals.
#include "velum_FakeUnit.h"

#include "oswrap.h"
#include "tms_ThreadRepository.h"
#include "vsock_wrappedSocket.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Splits a control reply at newlines. A final newline adds no empty entry, so "A\nOK\n" gives
// {"A", "OK"} and back() is the closing status line.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Keeps the order of the reply, because the tests compare two replies index by index. rfind with
// position 0 can match only at the start, so this is a starts-with test.
std::vector<std::string> withPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

// Every test gets its own thread repository, temporary folder and started unit, so files and write
// counts cannot leak from one test into the next.
class FakeUnitControl : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        (void)oswrap_init();
        (void)vsock_wrappedSocketInitModule();
    }
    void SetUp() override {
        ASSERT_EQ(TMS::createThreadRepository(), 0u);
        // mkdtemp replaces the X characters in place, so the template has to be a writable array.
        char folder[] = "/tmp/velum_fakeunit_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        velum_fakeunit::Options o;
        o.descriptors = VELUM_DESCRIPTOR_SOURCE_DIR;
        o.work = m_folder;
        m_unit = std::make_unique<velum_fakeunit::FakeUnit>(o);
        std::string error;
        ASSERT_EQ(m_unit->start(error), 0u) << error;
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp failed, and then there may be no unit to
        // stop.
        if (m_unit) m_unit->stop();
        m_unit.reset();
        (void)TMS::destroyThreadRepository();
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }

    std::string m_folder;
    std::unique_ptr<velum_fakeunit::FakeUnit> m_unit;
};

TEST_F(FakeUnitControl, DumpListsEveryDatabaseAndEveryFileOfTheRoots) {
    std::vector<std::string> lines = linesOf(m_unit->control("dump"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "OK");
    const std::vector<std::string> dbs = withPrefix(lines, "DB ");
    ASSERT_EQ(dbs.size(), velum_fakeunit::FakeUnit::kDatabases);
    EXPECT_EQ(dbs.front().rfind("DB Profile ", 0), 0u) << dbs.front();
    EXPECT_EQ(dbs.front().size(), std::string("DB Profile ").size() + 32);
    EXPECT_TRUE(withPrefix(lines, "FILE ").empty());

    // Row 9 ("SS3") shares the folder of row 6: the file shows once, under the folder; its
    // digest is of its bytes.
    EXPECT_EQ(m_unit->control("file add 9 a.snap"), "OK");
    EXPECT_EQ(m_unit->control("file add 0 b.cfg"), "OK");
    std::ifstream in(m_folder + "/SnapshotNTV/a.snap", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "file a.snap\n");
    lines = linesOf(m_unit->control("dump"));
    const std::vector<std::string> files = withPrefix(lines, "FILE ");
    ASSERT_EQ(files.size(), 2u);
    // The dump sorts by folder, not by time of adding: a.snap was added first but is listed
    // second.
    EXPECT_EQ(files[0].rfind("FILE Config b.cfg ", 0), 0u) << files[0];
    EXPECT_EQ(files[1].rfind("FILE SnapshotNTV a.snap ", 0), 0u) << files[1];
    // Only the trailing 32 characters are compared, since the folder and name before them differ
    // anyway.
    EXPECT_NE(files[0].substr(files[0].size() - 32), files[1].substr(files[1].size() - 32));

    // A changed value changes only its own database's line.
    EXPECT_EQ(m_unit->control("set DLocalSetup AdminLockLevel 0 0 FullProtection"), "OK");
    const std::vector<std::string> after = withPrefix(linesOf(m_unit->control("dump")), "DB ");
    int changed = 0;
    for (size_t i = 0; i < dbs.size(); ++i)
        if (after[i] != dbs[i]) {
            ++changed;
            EXPECT_EQ(after[i].rfind("DB DLocalSetup ", 0), 0u) << after[i];
        }
    // Zero would mean the new value never reached the digest, and two or more that databases
    // influence each other.
    EXPECT_EQ(changed, 1);

    // The file was added through row 9 and is removed through row 6, which works because both name
    // the same folder. Only b.cfg is left.
    EXPECT_EQ(m_unit->control("file remove 6 a.snap"), "OK");
    EXPECT_FALSE(std::filesystem::exists(m_folder + "/SnapshotNTV/a.snap"));
    EXPECT_EQ(withPrefix(linesOf(m_unit->control("dump")), "FILE ").size(), 1u);
}

// Writes that did not come from a set line are counted per database; a set line's own are not.
TEST_F(FakeUnitControl, WritesCountsOnlyWhatOthersWrote) {
    const std::vector<std::string> before = withPrefix(linesOf(m_unit->control("writes")), "WRITES ");
    ASSERT_EQ(before.size(), velum_fakeunit::FakeUnit::kDatabases);
    EXPECT_EQ(before.front(), "WRITES Profile 0");
    EXPECT_EQ(m_unit->control("set DLocalSetup AdminLockLevel 0 0 FullProtection"), "OK");
    EXPECT_EQ(withPrefix(linesOf(m_unit->control("writes")), "WRITES "), before);
    // Starts at the size as "not found", which the assertion after the loop catches. The position
    // in the reply is then used as the database index.
    size_t row = before.size();
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] == "WRITES DLocalSetup 0") row = i;
    ASSERT_LT(row, before.size());

    // A write of the same value still counts: an echo changes nothing yet is traffic.
    bool written = false;
    // The lambda fills locals by reference, so the call must have finished before written is read
    // below.
    m_unit->host().runOnThread([&] {
        PDB::ParameterDB& d = m_unit->database(static_cast<unsigned>(row));
        const PDB::AddressId id = d.getAddressId(PDB::UniqId(0), "AdminLockLevel");
        HVariant v;
        // Reads the current value and writes it back twice. The chain stops at the first failure,
        // so written is true only if both writes were accepted, which makes the expected count 2.
        written = d.getVariant(v, id, 0, 0, nullptr, 0) == 0 && d.setVariant(id, 0, 0, v, 16) == 0 &&
                  d.setVariant(id, 0, 0, v, 16) == 0;
    });
    ASSERT_TRUE(written);
    EXPECT_EQ(m_unit->receivedWrites(static_cast<unsigned>(row)), 2u);
    const std::vector<std::string> after = withPrefix(linesOf(m_unit->control("writes")), "WRITES ");
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i], i == row ? "WRITES DLocalSetup 2" : before[i]) << i;
    EXPECT_EQ(linesOf(m_unit->control("writes")).back(), "OK");
}

TEST_F(FakeUnitControl, BadLinesAreRefusedAndTouchNothingOutsideTheRoots) {
    // Rows run from 0 to 15, so 16 is the first one refused. "raw 123" has an odd number of
    // digits, while "raw 0102" is well formed and fails only for want of a connection.
    const struct {
        const char* line;
        const char* reply;
    } cases[] = {
        {"file add 16 x", "ERR usage: file add|remove <row> <name>"},
        {"file add -1 x", "ERR usage: file add|remove <row> <name>"},
        {"file move 1 x", "ERR usage: file add|remove <row> <name>"},
        {"file add 1", "ERR usage: file add|remove <row> <name>"},
        {"file add 1 ../escaped", "ERR not a file name"},
        {"file add 1 ..", "ERR not a file name"},
        {"file add 1 sub/x", "ERR not a file name"},
        {"file add 1 x.tmp~ABCDEF", "ERR not a file name"},
        {"file remove 1 absent", "ERR no such file"},
        {"raw", "ERR usage: raw <hex>"},
        {"raw 0G", "ERR usage: raw <hex>"},
        {"raw 123", "ERR usage: raw <hex>"},
        {"raw 0102", "ERR not connected"},
        {"frobnicate", "ERR unknown command"},
    };
    for (const auto& c : cases) EXPECT_EQ(m_unit->control(c.line), c.reply) << c.line;
    // A row's folder lies directly in the work folder, so an accepted "../escaped" would have
    // appeared here.
    EXPECT_FALSE(std::filesystem::exists(m_folder + "/escaped"));
    EXPECT_TRUE(withPrefix(linesOf(m_unit->control("dump")), "FILE ").empty());
}

}  // namespace
