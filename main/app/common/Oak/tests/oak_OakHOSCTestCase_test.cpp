// OSC test-case files generated from the parameter table for the current component.
#include "oak_OakHOSCTestCase.h"
#include "oak_OakXwProtoMemory.h"
#include "oak_VelumDatabase.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace oak_test;

// getline drops the newline and gives no extra element for the one that ends the text, but blank
// lines in between remain as empty strings. The tests below rely on that when they address lines
// by position.
std::vector<std::string> linesOf(std::string const& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// The lines addressing one parameter.
std::vector<std::string> linesFor(std::string const& text, std::string const& prefix) {
    // The slash required after the prefix keeps a parameter from matching another whose name
    // merely starts the same way. The prefix is passed without the trailing slash and without the
    // x/y position.
    std::vector<std::string> out;
    for (auto const& l : linesOf(text))
        if (l.rfind(prefix, 0) == 0 && l.size() > prefix.size() && l[prefix.size()] == '/')
            out.push_back(l);
    return out;
}

// The parameter name of a request line ("/hosc:req/set/PROC:Component/7/<name>/x/y ...").
std::string nameOf(std::string const& line) {
    // The last two numeric segments are taken as the position and everything between the component
    // id and them as the name, so names may contain slashes: ".../7/OBA/Object/Fader/Level/128/1
    // 5" gives "OBA/Object/Fader/Level". A line of another form gives an empty name, which the
    // caller then fails to find in m_items. The expression is static so that it is built once.
    std::smatch m;
    static std::regex const re(R"(^/hosc:req/(?:set|get)/PROC:Component/\d+/(.*)/\d+/\d+(?: .*)?$)");
    return std::regex_match(line, m, re) ? m[1].str() : std::string();
}

// Adds component 7 to the database prepared by the base fixture and indexes the parameter table by
// name, so that a generated line can be traced back to the item it came from.
class TestCaseFiles : public VelumDatabase {
protected:
    void SetUp() override {
        VelumDatabase::SetUp();
        // The base set-up has to come first because it provides the database. Id 7 is the one
        // written into the expected addresses and used in attribute().
        ASSERT_EQ(0u, db().addComponent(PDB::UniqId(7), "Velum", 1, 128, 64, 0));
        for (auto const& [index, item] : OAK::g_MemoryItemMap)
            if (item != nullptr)
                m_items[OAK::getParameterName(index)] = item;
    }
    // Searches the table by name and reads the attribute for component 7. An unknown name gives a
    // default-constructed attribute, not an error.
    OAK::MemoryAttribute attribute(char const* name) const {
        for (auto const& [index, item] : OAK::g_MemoryItemMap)
            if (item != nullptr && OAK::getParameterName(index) == name)
                return memory()->getMemoryAttribute(index, 7, 0);
        return OAK::MemoryAttribute();
    }
    // Keyed by parameter name. The pointers are borrowed from the global table, whose null entries
    // are left out.
    std::map<std::string, OAK::MemoryItem const*> m_items;
};

// Has no position. The tests append "/x/y", counted from 1, and then the value.
constexpr char const* kLevel = "/hosc:req/set/PROC:Component/7/OBA/Object/Fader/Level";

TEST(TestCaseNames, FilesCommandsAndPairs) {
    // The numbers in the file names are not category plus one throughout: categories 6 and 7
    // belong to files 09 and 10. Category 8 lies past the last one and must give empty strings and
    // no pair flag.
    struct Case {
        uint32 category;
        char const* file;
        char const* command;
        bool pair;
    } const cases[] = {
        {0, "testCase_01_SetOK.txt", "set", false},          {1, "testCase_02_SetOKm.txt", "set", false},
        {2, "testCase_03_SetXYRangeOver.txt", "set", false}, {3, "testCase_04_SetForReadOnly.txt", "set", false},
        {4, "testCase_05_GetOK.txt", "get", false},          {5, "testCase_06_GetXYRangeOver.txt", "get", false},
        {6, "testCase_09_WithPair.txt", "set", true},        {7, "testCase_10_WithNoPair.txt", "set", true},
        {8, "", "", false},
    };
    for (auto const& c : cases) {
        auto const cat = static_cast<OAK::CategoryOfTestCase>(c.category);
        EXPECT_EQ(OAK::getTestCaseFilename(cat), c.file);
        EXPECT_EQ(OAK::getCommandName(cat), c.command);
        EXPECT_EQ(OAK::isPairRelatedTestCase(cat), c.pair);
    }
    // The string repeats the digits 1 to 9 and 0, so the character at position n, counted from 1,
    // is n modulo 10. Of 257 characters, the last seven are positions 251 to 257 and read
    // "1234567".
    EXPECT_EQ(OAK::createString(0), "");
    EXPECT_EQ(OAK::createString(12), "123456789012");
    std::string const long257 = OAK::createString(257);
    EXPECT_EQ(long257.size(), 257u);
    EXPECT_EQ(long257.substr(250), "1234567");
}

TEST_F(TestCaseFiles, LevelAtBothEndsInRangeAndPastIt) {
    OAK::MemoryAttribute const a = attribute("OBA/Object/Fader/Level");
    ASSERT_EQ(a.valueType, OAK::kValueInteger);
    ASSERT_EQ(a.numX, 128u);
    ASSERT_EQ(a.numY, 1u);
    // Limits come from the attribute, so the expected lines follow the parameter table when its
    // range changes.
    std::string const mn = std::to_string(a.min), mx = std::to_string(a.max);
    // The first and last x are each combined with the minimum and the maximum. With numY equal to
    // 1 the first and last y coincide and are written once, which gives four lines instead of
    // eight.
    EXPECT_EQ(linesFor(OAK::buildTestCase(OAK::TestCaseSetOK, 7), kLevel),
              (std::vector<std::string>{std::string(kLevel) + "/1/1 " + mn, std::string(kLevel) + "/1/1 " + mx,
                                        std::string(kLevel) + "/128/1 " + mn, std::string(kLevel) + "/128/1 " + mx}));
    // One step past the end in x, then in y, then in both. The value stays at the minimum, so the
    // position is the sole reason for a refusal.
    EXPECT_EQ(linesFor(OAK::buildTestCase(OAK::TestCaseSetXYRangeOver, 7), kLevel),
              (std::vector<std::string>{std::string(kLevel) + "/129/1 " + mn, std::string(kLevel) + "/1/2 " + mn,
                                        std::string(kLevel) + "/129/2 " + mn}));
    // Here the positions are valid and the value lies one below the minimum or one above the
    // maximum.
    EXPECT_EQ(linesFor(OAK::buildTestCase(OAK::TestCaseSetOKm, 7), kLevel),
              (std::vector<std::string>{std::string(kLevel) + "/1/1 " + std::to_string(a.min - 1),
                                        std::string(kLevel) + "/1/1 " + std::to_string(a.max + 1),
                                        std::string(kLevel) + "/128/1 " + std::to_string(a.min - 1),
                                        std::string(kLevel) + "/128/1 " + std::to_string(a.max + 1)}));
    std::string const get = "/hosc:req/get/PROC:Component/7/OBA/Object/Fader/Level";
    // A get request carries no value, so each end position appears once.
    EXPECT_EQ(linesFor(OAK::buildTestCase(OAK::TestCaseGetOK, 7), get),
              (std::vector<std::string>{get + "/1/1", get + "/128/1"}));
}

TEST_F(TestCaseFiles, EveryFileStartsWithTheKeepAliveAndCoversItsParameters) {
    for (uint32 c = 0; c < OAK::TestCaseCount; ++c) {
        auto const cat = static_cast<OAK::CategoryOfTestCase>(c);
        std::string const text = OAK::buildTestCase(cat, 7);
        // The keep-alive line is followed by an empty line, which is why requests start at index
        // 2.
        ASSERT_EQ(text.rfind("/hosc:req/keepalive 100000 12345\n\n", 0), 0u) << c;
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
        EXPECT_EQ(text.find('\r'), std::string::npos);
        std::vector<std::string> const lines = linesOf(text);
        size_t first = 2;
        // The pair files first link 1 with 128 in both directions and then add another empty line,
        // which moves the first request to index 5.
        if (OAK::isPairRelatedTestCase(cat)) {
            EXPECT_EQ(lines[2], "/hosc:req/set/PROC:Component/7/OBA/Object/Pair/1 128");
            EXPECT_EQ(lines[3], "/hosc:req/set/PROC:Component/7/OBA/Object/Pair/128 1");
            EXPECT_EQ(lines[4], "");
            first = 5;
        }
        // A category that produced no request would otherwise pass, because the loop below would
        // not run.
        ASSERT_GT(lines.size(), first) << c;
        for (size_t i = first; i < lines.size(); ++i) {
            std::string const name = nameOf(lines[i]);
            // Has to stop the test, because at() on the next line throws for a name that is not in
            // the map.
            ASSERT_TRUE(m_items.count(name)) << c << ": " << lines[i];
            OAK::MemoryItem const& item = *m_items.at(name);
            EXPECT_EQ(lines[i].rfind("/hosc:req/" + OAK::getCommandName(cat) + "/", 0), 0u) << lines[i];
            if (cat == OAK::TestCaseSetForReadOnly) {
                EXPECT_NE(item.oscReadOnly, 0) << lines[i];
            }
            // Depends on the order of the enumerators: 0 to 2 are the set requests on writable
            // parameters, and the read-only category follows as 3.
            if (cat <= OAK::TestCaseSetXYRangeOver) {
                EXPECT_EQ(item.oscReadOnly, 0) << lines[i];
            }
            if (OAK::isPairRelatedTestCase(cat)) {
                EXPECT_EQ(item.hasPairFlag, 1u) << lines[i];
            }
            // The size is checked first because size() - 5 is unsigned and would wrap for a
            // shorter line.
            bool const endsPair = lines[i].size() > 5 && lines[i].substr(lines[i].size() - 5) == " Pair";
            EXPECT_EQ(endsPair, cat == OAK::TestCaseWithPair) << lines[i];
            OAK::MemoryAttribute const a = attribute(name.c_str());
            EXPECT_TRUE(a.valueType == OAK::kValueInteger || a.valueType == OAK::kValueText) << lines[i];
        }
    }
}

TEST_F(TestCaseFiles, PositionsInMetresAndNetworkTexts) {
    std::string const text = OAK::buildTestCase(OAK::TestCaseSetOK, 7);
    auto const pos = linesFor(text, "/hosc:req/set/PROC:Component/7/OBA/Object/PhysicalPosition");
    ASSERT_EQ(pos.size(), 4u);
    // The back-references demand the same text for all three coordinates, as in "1.25 1.25 1.25",
    // each with exactly two decimals.
    std::regex const metres(R"(^\S+/\d+/\d+ (-?\d+\.\d\d) \1 \1$)");
    for (auto const& l : pos)
        EXPECT_TRUE(std::regex_match(l, metres)) << l;
    for (char const* name : {"Network/NIC/Address", "Network/ManualIP/Address"}) {
        // The line ends in a space because the value is empty. Taking off the last five
        // characters, "/1/1 ", gives the prefix linesFor expects. Both set categories must produce
        // this same single line.
        std::string const line = std::string("/hosc:req/set/PROC:Component/7/") + name + "/1/1 ";
        for (auto cat : {OAK::TestCaseSetOK, OAK::TestCaseSetOKm})
            EXPECT_EQ(linesFor(OAK::buildTestCase(cat, 7), line.substr(0, line.size() - 5)),
                      std::vector<std::string>{line})
                << name << " " << cat;
    }
    // Texts with sample values: two quoted texts, then one long quoted text past the limit.
    bool sampled = false;
    for (auto const& l : linesOf(text))
        sampled = sampled || (l.size() > 7 && l.substr(l.size() - 7) == " \"StrB\"");
    EXPECT_TRUE(sampled);
    bool longText = false;
    for (auto const& l : linesOf(OAK::buildTestCase(OAK::TestCaseSetOKm, 7)))
        longText = longText || l.find(" \"" + OAK::createString(257) + "\"") != std::string::npos;
    EXPECT_TRUE(longText);
}

// The requests name the component they were made for; for id 0 the addresses are those of id 0.
TEST_F(TestCaseFiles, TheFilesAddressTheirComponent) {
    // The fixture registers component 7 alone. Without an entry for 0 its attributes would be
    // unknown and the file would hold just the keep-alive.
    ASSERT_EQ(0u, db().addComponent(PDB::UniqId(0), "Velum", 1, 128, 64, 0));
    for (uint32 id : {0u, 7u}) {
        std::string const text = OAK::buildTestCase(OAK::TestCaseGetOK, id);
        std::string const prefix = "/hosc:req/get/PROC:Component/" + std::to_string(id) + "/";
        auto const lines = linesOf(text);
        ASSERT_GT(lines.size(), 10u);
        for (size_t i = 2; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].rfind(prefix, 0), 0u) << lines[i];
    }
    // No component with that id: the attributes are unknown and nothing but the keep-alive is written.
    EXPECT_EQ(OAK::buildTestCase(OAK::TestCaseSetOK, 99), "/hosc:req/keepalive 100000 12345\n\n");
}

TEST_F(TestCaseFiles, TheEightFilesAreWrittenIntoTheWorkingFolder) {
    EXPECT_EQ(OAK::createHOSCTestCase(7), 0u);
    for (uint32 c = 0; c < OAK::TestCaseCount; ++c) {
        auto const cat = static_cast<OAK::CategoryOfTestCase>(c);
        std::string const name = OAK::getTestCaseFilename(cat);
        // Binary mode keeps line ends untranslated, so the comparison with the built text is exact
        // on every platform.
        std::ifstream in(name, std::ios::binary);
        ASSERT_TRUE(in) << name;
        std::stringstream content;
        content << in.rdbuf();
        EXPECT_EQ(content.str(), OAK::buildTestCase(cat, 7)) << name;
        // Closed before removal because Windows normally does not delete a file that is still
        // open.
        in.close();
        (void)std::remove(name.c_str());
    }
}

} // namespace
