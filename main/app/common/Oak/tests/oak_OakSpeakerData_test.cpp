/*
 * Checks the tab-separated text form of a speaker table, from the conversion of one number or
 * field up to whole files written from and read into the parameter database. The database tests
 * store raw integers with put, run exportToFile or importFromFile on m_file, and compare the text
 * or the stored values. The file holds scaled numbers: positions and gain are stored times 100 and
 * delay time times 1000, so 1.5 in the file is 150 or 1500 in the database. Where a call must be
 * refused, a binary image taken before it is compared with one taken after it.
 */
#include "oak_OakSpeakerData.h"
#include "oak_OakValueHelpers.h"
#include "oak_VelumDatabase.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Refusals are compared with this exact code. A failure that comes out of a database write is
// tested with HLIB_FAILED instead, because its code may be another one.
constexpr uint32 kFail = 0x80000000u;
using oak_test::kVelum;

// The last column is followed by a tab too, and data rows end the same way, so a comparison of the
// text must keep the tab before the line feed.
std::string const kHeaderLine =
    "#\tSpeaker System\tx-Pos\ty-Pos\tz-Pos\tHoriz-Rot\tVert-Rot\tGain\tDelay-Time\tDelay-Distance\tMute\t\n";

// Binary mode keeps CR and LF as they are in the file. A file that cannot be opened gives an empty
// string, not an error.
std::string slurp(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the old content. The temporary stream is closed at the end of the statement, so the
// text is in the file before the next call opens it.
void spit(std::string const& path, std::string const& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The format matches printf's %g: 123.4567 is rounded to 123.457, and an exponent appears once the
// number needs more than six digits before the point, so 1e6 becomes 1e+06 while 0.0001 stays
// plain.
TEST(OakSpeakerFloat, WrittenAsSixSignificantDigits) {
    struct Row {
        float v;
        char const* text;
    } const rows[] = {{1.5f, "1.5"},  {-3.0f, "-3"},    {0.001f, "0.001"},       {1e6f, "1e+06"},
                      {0.0f, "0"},     {123.4567f, "123.457"}, {1234567.0f, "1.23457e+06"}, {0.0001f, "0.0001"}};
    for (Row const& r : rows) {
        EXPECT_EQ(r.text, OAK::formatSpeakerFloat(r.v)) << r.v;
    }
}

TEST(OakSpeakerFields, ColumnsAndRefusals) {
    OAK::SpeakerData s;
    EXPECT_EQ(0u, OAK::toData(5, 0, "whatever", s));
    EXPECT_EQ(4u, s.index);
    EXPECT_EQ(0u, OAK::toData(5, 1, "Left", s));
    EXPECT_EQ("Left", s.name);
    // An empty x is refused at this level, yet a file row with an empty x loads, so the import has
    // to drop that field before it gets here.
    EXPECT_EQ(kFail, OAK::toData(5, 2, "", s));
    EXPECT_EQ(0u, OAK::toData(5, 2, " 1.25 ", s));
    EXPECT_FLOAT_EQ(1.25f, s.x);
    EXPECT_EQ(0u, OAK::toData(5, 9, "2e3", s));
    EXPECT_FLOAT_EQ(2000.0f, s.delayDistance);
    // A number other than 0 mutes, so 5 counts as true.
    EXPECT_EQ(0u, OAK::toData(5, 10, "5", s));
    EXPECT_TRUE(s.mute);
    EXPECT_EQ(0u, OAK::toData(5, 10, "0", s));
    EXPECT_FALSE(s.mute);
    EXPECT_EQ(kFail, OAK::toData(5, 11, "1", s));
    // The whole text must be one finite decimal number. Spellings that strtod would take, such as
    // nan, inf and 0x10, are refused as well, and 1e999 is refused because it overflows.
    for (char const* bad : {"abc", "", "1.5x", "nan", "inf", "-inf", "1e999", "1,5", "0x10"}) {
        EXPECT_EQ(kFail, OAK::toData(5, 3, bad, s)) << bad;
    }
    // Mute is read as an integer, so a fraction fails, and the twenty nines do not fit into 64
    // bits.
    for (char const* bad : {"1.5", "x", "", "99999999999999999999"}) {
        EXPECT_EQ(kFail, OAK::toData(5, 10, bad, s)) << bad;
    }
}

class SpeakerData : public oak_test::VelumDatabase {
protected:
    // The path is put together after the base set-up has run, because it depends on m_dir.
    void SetUp() override {
        VelumDatabase::SetUp();
        m_file = m_dir + "/speakers.txt";
    }
    // The files go before the base fixture is torn down. Removing an out.txt that was never
    // written just returns an error, which is ignored, so one clean-up serves all the tests.
    void TearDown() override {
        std::remove(m_file.c_str());
        std::remove((m_dir + "/out.txt").c_str());
        VelumDatabase::TearDown();
    }
    // Asks for the size first and then fills a buffer of that size. Comparing two images finds a
    // change in any exported value without naming the parameter.
    std::vector<unsigned char> image() const {
        std::vector<unsigned char> bytes(db().exportBinarySize());
        (void)db().exportBinary(bytes.data(), static_cast<unsigned>(bytes.size()), 0);
        return bytes;
    }
    // The value is the raw stored integer, not the number of the file, and x is the output. A
    // failed ASSERT leaves this helper only; the test goes on but is marked as failed.
    void put(char const* name, uint32 x, HVariant const& v) {
        ASSERT_EQ(0u, db().setVariant(db().getAddressId(PDB::UniqId(kVelum), name), x, 0, v, 1));
    }
    int32 sint(char const* name, uint32 x) const {
        bool ok = false;
        return stored(name, x).toInt32(&ok);
    }
    uint32 uint(char const* name, uint32 x) const {
        bool ok = false;
        return stored(name, x).toUInt32(&ok);
    }
    std::string m_file;
};

TEST_F(SpeakerData, ExportWritesEveryOutput) {
    put("SpeakerOut/Label/Name", 2, HVariant(std::string("Front L")));
    put("OBA/Speaker/Position@xyz@x", 2, HVariant(150));
    put("OBA/Speaker/Position@xyz@y", 2, HVariant(-300));
    put("OBA/Speaker/Position@xyz@z", 2, HVariant(1));
    put("SpeakerOut/Fader/Level", 2, HVariant(-600));
    put("SpeakerOut/Delay/Time", 2, HVariant(1000u));
    put("SpeakerOut/Fader/On", 2, HVariant(0u));
    ASSERT_EQ(0u, OAK::OakSpeakerData::exportToFile(kVelum, m_file.c_str()));
    std::string const text = slurp(m_file);
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(kHeaderLine, line + "\n");
    uint32 count = 0;
    // Row n must start with n and a tab. Comparing the tab too keeps row 1 from matching a line
    // that starts with 10.
    while (std::getline(lines, line)) {
        EXPECT_EQ(std::to_string(count) + "\t", line.substr(0, std::to_string(count).size() + 1));
        ++count;
    }
    EXPECT_EQ(64u, count);
    // Output 2 shows the scales: 150 gives 1.5, -300 gives -3, 1 gives 0.01, -600 gives -6 and a
    // delay of 1000 gives 1. Fader On 0 is written as mute 1. The distance 343.59 was not stored
    // by the test; it comes out of the export.
    EXPECT_NE(std::string::npos, text.find("\n2\tFront L\t1.5\t-3\t0.01\t0\t0\t-6\t1\t343.59\t1\t\n")) << text;
}

TEST_F(SpeakerData, ImportTable) {
    spit(m_file, kHeaderLine +
                     "0\tA\n"                                       // only index and name
                     "1\tB\t1.234\t-0.5\t0\t9\t9\t-6\t2\t0\t5\t\n"  // truncation, muted
                     "\n"                                           // an empty line uses up index 2
                     "3\tC\t\t2\t3\t4\t0\t0\t0\t1.5\t0\t0\textra\t\n"  // empty x field skipped
                     "4\tD\t1e30\t0\t0\t0\t0\t0\t-1\t0\t0\t\r\n"    // clamps, CR LF
    );
    ASSERT_EQ(0u, OAK::OakSpeakerData::importFromFile(kVelum, m_file.c_str()));
    EXPECT_EQ("A", OAK::toStr(stored("SpeakerOut/Label/Name", 0)));
    // Row 0 ends after the name, which is allowed; its other values read 0 and the fader stays on.
    EXPECT_EQ(0, sint("OBA/Speaker/Position@xyz@x", 0));
    EXPECT_EQ(0, sint("SpeakerOut/Fader/Level", 0));
    EXPECT_EQ(0u, uint("SpeakerOut/Delay/Time", 0));
    EXPECT_EQ(1u, uint("SpeakerOut/Fader/On", 0));
    // 1.234 times 100 is 123.4, and the fraction is cut off.
    EXPECT_EQ(123, sint("OBA/Speaker/Position@xyz@x", 1));
    EXPECT_EQ(-50, sint("OBA/Speaker/Position@xyz@y", 1));
    EXPECT_EQ(-600, sint("SpeakerOut/Fader/Level", 1));
    EXPECT_EQ(2000u, uint("SpeakerOut/Delay/Time", 1));
    // The mute column holds 5, and the stored switch has the opposite sense, so it becomes 0.
    EXPECT_EQ(0u, uint("SpeakerOut/Fader/On", 1));
    EXPECT_EQ("C", OAK::toStr(stored("SpeakerOut/Label/Name", 3)));
    // Dropping the empty field moves the rest one column to the left: 2, 3 and 4 become x, y and
    // z, and 1.5 lands in the delay time as 1500.
    EXPECT_EQ(200, sint("OBA/Speaker/Position@xyz@x", 3));
    EXPECT_EQ(300, sint("OBA/Speaker/Position@xyz@y", 3));
    EXPECT_EQ(400, sint("OBA/Speaker/Position@xyz@z", 3));
    EXPECT_EQ(1500u, uint("SpeakerOut/Delay/Time", 3));
    EXPECT_EQ("D", OAK::toStr(stored("SpeakerOut/Label/Name", 4)));
    // 1e30 is limited to the largest position, 50000, and the delay of -1 below to 0.
    EXPECT_EQ(50000, sint("OBA/Speaker/Position@xyz@x", 4));
    EXPECT_EQ(0u, uint("SpeakerOut/Delay/Time", 4));
}

// A good row stands before the bad one in each file. An import that wrote row by row would already
// have stored it, so the equal images show that the whole file is checked before the first write.
TEST_F(SpeakerData, MalformedFilesChangeNothing) {
    std::string const good = "0\tA\t1\t2\t3\t0\t0\t0\t0\t0\t0\t\n";
    // The second file has an empty gain, which is an error, unlike an empty x. The last two break
    // size limits: a line of 4102 characters, and line feeds that fill the file to one byte over 1
    // MiB.
    std::vector<std::string> const files = {
        kHeaderLine + good + "1\tB\tabc\t0\t0\t0\t0\t0\t0\t0\t0\t\n",
        kHeaderLine + good + "1\tB\t1\t0\t0\t0\t0\t\t0\t0\t0\t\n",
        kHeaderLine + good + "1\tB\t1.5x\t0\t0\t0\t0\t0\t0\t0\t0\t\n",
        kHeaderLine + good + "1\tB\t1\tnan\t0\t0\t0\t0\t0\t0\t0\t\n",
        kHeaderLine + good + "1\tB\t1\t0\tinf\t0\t0\t0\t0\t0\t0\t\n",
        kHeaderLine + good + "1\tB\t1\t0\t0\t0\t0\t1e999\t0\t0\t0\t\n",
        kHeaderLine + good + "1\tB\t1\t0\t0\t0\t0\t0\t0\t0\tyes\t\n",
        kHeaderLine + good + "1\t" + std::string(4100, 'n') + "\n",
        kHeaderLine + good + std::string(1024 * 1024 + 1 - kHeaderLine.size() - good.size(), '\n'),
    };
    std::vector<unsigned char> const before = image();
    for (size_t i = 0; i < files.size(); ++i) {
        spit(m_file, files[i]);
        EXPECT_EQ(kFail, OAK::OakSpeakerData::importFromFile(kVelum, m_file.c_str())) << i;
        EXPECT_EQ(before, image()) << i;
    }
    // Exactly the limits still load.
    spit(m_file, kHeaderLine + good + "1\t" + std::string(4094, 'n') + "\n");
    // The digit, the tab and 4094 letters make a line of 4096 characters before the line feed.
    EXPECT_EQ(0u, OAK::OakSpeakerData::importFromFile(kVelum, m_file.c_str()));
}

TEST_F(SpeakerData, ShowModeRefusesBothWays) {
    put("Show/On", 0, HVariant(1u));
    spit(m_file, "untouched");
    // Taken after Show/On is set, so the flag itself is no difference.
    std::vector<unsigned char> const before = image();
    EXPECT_EQ(kFail, OAK::OakSpeakerData::exportToFile(kVelum, m_file.c_str()));
    // The refusal must come before the file is opened for writing, or the old text would be lost.
    EXPECT_EQ("untouched", slurp(m_file));
    spit(m_file, kHeaderLine + "0\tA\t1\t2\t3\t0\t0\t0\t0\t0\t0\t\n");
    EXPECT_EQ(kFail, OAK::OakSpeakerData::importFromFile(kVelum, m_file.c_str()));
    EXPECT_EQ(before, image());
}

// Both separators inside a name are written as spaces. A raw line feed would split row 0 in two
// and, as the index follows the line, move the values of output 1 to output 2.
TEST_F(SpeakerData, NameWithTabAndLineFeedKeepsEverySpeakerOnItsOutput) {
    put("SpeakerOut/Label/Name", 0, HVariant(std::string("a\tb\nc")));
    put("OBA/Speaker/Position@xyz@x", 1, HVariant(700));
    ASSERT_EQ(0u, OAK::OakSpeakerData::exportToFile(kVelum, m_file.c_str()));
    // Cleared so that the 700 checked below can have come from the file alone.
    put("OBA/Speaker/Position@xyz@x", 1, HVariant(0));
    ASSERT_EQ(0u, OAK::OakSpeakerData::importFromFile(kVelum, m_file.c_str()));
    EXPECT_EQ("a b c", OAK::toStr(stored("SpeakerOut/Label/Name", 0)));
    EXPECT_EQ(700, sint("OBA/Speaker/Position@xyz@x", 1));
}

TEST_F(SpeakerData, DecimalCommaLocaleChangesNothing) {
    put("OBA/Speaker/Position@xyz@x", 0, HVariant(150));
    char const* const old = std::setlocale(LC_ALL, nullptr);
    // The name is copied because a later setlocale call may overwrite the text behind the returned
    // pointer.
    std::string const saved = old != nullptr ? old : "C";
    bool const switched = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr || std::setlocale(LC_ALL, "fr_FR.UTF-8");
    std::locale::global(std::locale::classic());
    ASSERT_EQ(0u, OAK::OakSpeakerData::exportToFile(kVelum, m_file.c_str()));
    std::string const text = slurp(m_file);
    put("OBA/Speaker/Position@xyz@x", 0, HVariant(0));
    uint32 const rc = OAK::OakSpeakerData::importFromFile(kVelum, m_file.c_str());
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(0u, rc);
    EXPECT_NE(std::string::npos, text.find("\t1.5\t0\t0\t")) << switched;
    EXPECT_EQ(150, sint("OBA/Speaker/Position@xyz@x", 0));
}

// Row 64 is well formed, so it passes the check of the file and fails only when it is written to a
// 64-output table. Rows 0 to 63 are stored by then and stay: a failing write is not rolled back,
// unlike a malformed file.
TEST_F(SpeakerData, IndexesPastTheOutputsStopAtTheFirstFailingWrite) {
    std::string text = kHeaderLine;
    for (int i = 0; i < 70; ++i) {
        text += std::to_string(i) + "\tS" + std::to_string(i) + "\t1\t0\t0\t0\t0\t0\t0\t0\t0\t\n";
    }
    spit(m_file, text);
    uint32 const rc = OAK::OakSpeakerData::importFromFile(kVelum, m_file.c_str());
    EXPECT_TRUE(HLIB_FAILED(rc));
    EXPECT_EQ("S63", OAK::toStr(stored("SpeakerOut/Label/Name", 63)));
    EXPECT_EQ(100, sint("OBA/Speaker/Position@xyz@x", 63));
}

// The text goes in and out without a component id. The empty x field vanishes, so 1.5, 2 and 3
// become the position, and the distance stays 0 beside a delay of 1, where the export from the
// database gives 343.59.
TEST_F(SpeakerData, RoundTripThroughTheTextFormat) {
    spit(m_file, kHeaderLine + "0\tA\t\t1.5\t2\t3\t0\t0\t-6\t1\t0\t1\t\n");
    std::string const out = m_dir + "/out.txt";
    ASSERT_EQ(0u, OAK::OakSpeakerData::test(m_file.c_str(), out.c_str()));
    EXPECT_EQ(kHeaderLine + "0\tA\t1.5\t2\t3\t0\t0\t-6\t1\t0\t1\t\n", slurp(out));
}

}  // namespace
