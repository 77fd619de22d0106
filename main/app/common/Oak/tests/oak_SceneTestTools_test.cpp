// The scene test tools on the object component hosted under id 7: the minimum and maximum test
// scenes, the bank of 1000 scenes and the recall-speed test.
#include "oak_OakHOSCTestCase.h"
#include "oak_OakSendMessageFunc.h"
#include "oak_OakValueHelpers.h"
#include "oak_OakXwSceneRecallSafe.h"
#include "oak_PresetInfoDatabase.h"
#include "oak_VelumDatabase.h"
#include "pdb_Defs.h"
#include "pdb_ParameterInfo.h"
#include "preset_PresetFacadeFactory.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr uint32 kId = 7;
constexpr uint32 kFail = 0x80000000u;

// Counts the timed recalls and notes a scene value after each.
class CountingSceneList : public OAK::SceneList {
public:
    struct Recall {
        std::string number;
        uint32 result;
        std::string color; // "OBA/Label/Color"[0] afterwards
    };
    uint32 recallWithTestRecallSpeed(char const* sceneNumber, bool withLog, double& milliseconds) override {
        uint32 const r = SceneList::recallWithTestRecallSpeed(sceneNumber, withLog, milliseconds);
        EXPECT_GE(milliseconds, 0.0);
        recalls.push_back({sceneNumber, r, OAK::toStr(OAK::pdb_getParam(kId, "OBA/Label/Color", 0, 0))});
        if (exitAfter != 0 && recalls.size() == exitAfter) {
            _exit(HLIB_FAILED(r) ? 2 : 0);
        }
        return r;
    }
    std::vector<Recall> recalls;
    // Ends the process after this many recalls; 0: never.
    size_t exitAfter = 0;
};

class SceneToolsTest : public oak_test::VelumDatabase {
protected:
    SceneToolsTest() { m_velumId = kId; }

    void SetUp() override {
        VelumDatabase::SetUp();
        m_info = std::make_unique<oak_test::PresetInfoDatabase>();
        // Scene files on a memory file system where there is one: 1000 synced files.
        std::string base = fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/oak_scenetools_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        m_root = pattern;
        fs::create_directories(m_root + "/SnapshotNTV/7");
        fs::create_directories(m_root + "/Backup/7");
        ASSERT_EQ(0u, m_list.initialize(kId, (m_root + "/SnapshotNTV/7").c_str(), (m_root + "/Backup/7").c_str()));
    }
    void TearDown() override {
        m_info.reset();
        std::error_code ec;
        fs::remove_all(m_root, ec);
        VelumDatabase::TearDown();
    }

    static PDB::ParameterInfo const& info(char const* name) {
        return db().paramInfo(db().getAddressId(PDB::UniqId(kId), name));
    }
    static HVariant value(char const* name, uint32 x, uint32 y = 0) {
        return OAK::pdb_getParam(kId, name, x, y);
    }
    static void setText(char const* name, uint32 x, uint32 y, char const* text) {
        ASSERT_FALSE(HLIB_FAILED(db().setString(db().getAddressId(PDB::UniqId(kId), name), x, y, text, 255)))
            << name;
    }
    static std::string number(uint32 slot) {
        return OAK::toStr(value("SceneList/Bank/Info/SceneNumber", slot));
    }
    static bool flag(char const* name) { return OAK::toBoolFromVariant(value(name, 0)); }

    // Every element (y 0) of every scene array holds the test scene's value of that kind; the
    // first difference otherwise.
    static std::string differenceFrom(uint32 kind) {
        static std::pair<char const*, std::pair<std::string, std::string>> const texts[] = {
            {"OBA/Label/Name", {"", OAK::createString(128)}},
            {"OBA/Label/Color", {"Red", "Magenta"}},
            {"OBA/Label/Icon", {"Kick", "CondenserMic"}},
            {"OBA/Label/Type", {"Manual", "None"}},
            {"3DRev/Pattern", {"Cathedral", "Large Symphony Hall"}},
            {"3DRev/PEQ1/Type", {"PEQ", "H.SHELF 12dB/Oct"}},
            {"3DRev/PEQ2/Type", {"PEQ", "H.SHELF 12dB/Oct"}},
        };
        for (char const* name : KRV::PresetFacadeFactory::kSceneContents) {
            PDB::ParameterInfo const& p = info(name);
            if (p.xSize() == 0) {
                return std::string(name) + " missing";
            }
            HVariant expected;
            if (p.type() == PDB::PDB_TYPE_STRING) {
                bool found = false;
                for (auto const& t : texts) {
                    if (std::string(t.first) == name) {
                        std::string const& s = kind == 0 ? t.second.first : t.second.second;
                        expected = HVariant(s.c_str(), 1024);
                        found = true;
                    }
                }
                if (!found) {
                    return std::string(name) + " is a text without a test value";
                }
            } else {
                expected = kind == 0 ? p.minValue() : p.maxValue();
            }
            for (uint32 x = 0; x < p.xSize(); ++x) {
                HVariant const v = value(name, x);
                if (!(v == expected)) {
                    return std::string(name) + "[" + std::to_string(x) + "] = " + OAK::toStr(v);
                }
            }
        }
        return "";
    }

    std::unique_ptr<oak_test::PresetInfoDatabase> m_info;
    std::string m_root;
    CountingSceneList m_list;
};

TEST_F(SceneToolsTest, TestScenesFillTheHostedComponentWithTheirValues) {
    // A second component behind the hosted one is not the one filled.
    ASSERT_EQ(0u, db().addComponent(PDB::UniqId(9), "Velum", 1, 128, 64, 0));
    ASSERT_EQ(db().uniqId(0), PDB::UniqId(kId));
    PDB::AddressId const otherColor = db().getAddressId(PDB::UniqId(9), "OBA/Label/Color");
    ASSERT_EQ(0u, db().setString(otherColor, 0, 0, "Blue", 255));
    // Bands past the first are no part of the test scenes.
    setText("3DRev/PEQ1/Type", 0, 1, "L.SHELF 6dB/Oct");
    setText("3DRev/PEQ2/Type", 0, 7, "L.SHELF 6dB/Oct");

    EXPECT_EQ(OAK::createScene(OAK::CreateSceneMax), 0u);
    EXPECT_EQ(differenceFrom(1), "");
    EXPECT_EQ(OAK::toStr(value("OBA/Label/Name", 127)).size(), 128u);
    EXPECT_EQ(OAK::toStr(value("3DRev/PEQ1/Type", 0, 0)), "H.SHELF 12dB/Oct");
    EXPECT_EQ(OAK::toStr(value("3DRev/PEQ1/Type", 0, 1)), "L.SHELF 6dB/Oct");
    EXPECT_EQ(OAK::toStr(value("3DRev/PEQ2/Type", 0, 7)), "L.SHELF 6dB/Oct");
    EXPECT_EQ(OAK::toStr(value("3DRev/PEQ2/Type", 0, 1)), "PEQ"); // its default

    EXPECT_EQ(OAK::createScene(OAK::CreateSceneMin), 0u);
    EXPECT_EQ(differenceFrom(0), "");
    EXPECT_EQ(OAK::toStr(value("3DRev/PEQ1/Type", 0, 1)), "L.SHELF 6dB/Oct");

    // An unknown kind writes nothing.
    EXPECT_EQ(OAK::createScene(static_cast<OAK::CATEGORY_OF_CreateSceneType>(2)), 0u);
    EXPECT_EQ(differenceFrom(0), "");

    // The editor's direct events reach the same tool.
    EXPECT_EQ(OAK::sendMessageCreateMaxScene(), 0u);
    EXPECT_EQ(differenceFrom(1), "");
    EXPECT_EQ(OAK::sendMessageCreateMinScene(), 0u);
    EXPECT_EQ(differenceFrom(0), "");
    EXPECT_EQ(OAK::sendMessageCreateRandomScene("1.0"), kFail);
    EXPECT_EQ(OAK::createRandomScene(nullptr), kFail);

    HVariant other;
    ASSERT_EQ(0u, db().getVariant(other, otherColor, 0, 0, nullptr, 0));
    EXPECT_EQ(OAK::toStr(other), "Blue");
}

TEST_F(SceneToolsTest, RecallSpeedRecallsBothTestScenesAndPrintsThreeLines) {
    setText("OBA/Label/Name", 4, 0, "before");
    testing::internal::CaptureStdout();
    uint32 const r = m_list.testRecallSpeed(kId, 3, 0);
    std::string const out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, 0u);
    std::vector<std::pair<std::string, std::string>> seen;
    for (auto const& c : m_list.recalls) {
        seen.emplace_back(c.number, c.color);
        EXPECT_EQ(c.result, 0u) << c.number;
    }
    std::vector<std::pair<std::string, std::string>> const expected = {
        {"777.77", "Red"}, {"888.88", "Magenta"}, {"777.77", "Red"},
        {"888.88", "Magenta"}, {"777.77", "Red"}, {"888.88", "Magenta"}};
    EXPECT_EQ(seen, expected);
    // The three lines end the output; the debug print may come before them (the test scenes did
    // not exist yet).
    std::smatch m;
    std::regex const lines("min: [0-9]+\\.[0-9]{6}\nmax: [0-9]+\\.[0-9]{6}\naverage: [0-9]+\\.[0-9]{6}\n$");
    ASSERT_TRUE(std::regex_search(out, m, lines)) << out;
    EXPECT_EQ(out.find("min: "), static_cast<size_t>(m.position(0))) << out;
    double lo = 0;
    double hi = 0;
    double avg = 0;
    ASSERT_EQ(std::sscanf(m.str(0).c_str(), "min: %lf\nmax: %lf\naverage: %lf\n", &lo, &hi, &avg), 3);
    EXPECT_LE(lo, avg);
    EXPECT_LE(avg, hi);

    // The two test scenes stay, with their titles; the component is left at the maximum values.
    EXPECT_EQ(number(0), "777.77");
    EXPECT_EQ(number(1), "888.88");
    EXPECT_EQ(OAK::toStr(value("SceneStatus/Bank/Info/Title", 0)), "TestSceneMin");
    EXPECT_EQ(OAK::toStr(value("SceneStatus/Bank/Info/Comment", 1)), "TestSceneMax");
    EXPECT_EQ(differenceFrom(1), "");
    EXPECT_FALSE(flag("OBA/Object/RecallSafe/3DRev"));

    // A second run replaces the test scenes instead of adding more.
    m_list.recalls.clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(m_list.testRecallSpeed(kId, 1, 0), 0u);
    (void)testing::internal::GetCapturedStdout();
    EXPECT_EQ(m_list.recalls.size(), 2u);
    EXPECT_EQ(OAK::getValidSceneNum(kId), 2u);
}

// No rounds, and more than a client may keep the thread busy with (4294967295 rounds once ran for
// weeks), fail and change nothing.
TEST_F(SceneToolsTest, NoRoundsFailAndChangeNothing) {
    setText("OBA/Label/Color", 0, 0, "Blue");
    for (uint32 rounds : {0u, OAK::SceneList::kMaxTestRounds + 1, 0xFFFFFFFFu}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(m_list.testRecallSpeed(kId, rounds, 1), kFail) << rounds;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << rounds;
        EXPECT_TRUE(m_list.recalls.empty()) << rounds;
        EXPECT_EQ(OAK::getValidSceneNum(kId), 0u) << rounds;
        EXPECT_EQ(OAK::toStr(value("OBA/Label/Color", 0)), "Blue") << rounds;
        EXPECT_FALSE(flag("OBA/Object/RecallSafe/On")) << rounds;
        EXPECT_FALSE(flag("OBA/Object/RecallSafe/3DRev")) << rounds;
    }
}

// A stop of the program ends the tools between two recalls or stores, not after all of them.
TEST_F(SceneToolsTest, AStopRequestEndsTheToolsAtOnce) {
    size_t asked = 0;
    m_list.setStopRequested([&] { return ++asked > 3; });
    testing::internal::CaptureStdout();
    EXPECT_EQ(m_list.testRecallSpeed(kId, OAK::SceneList::kMaxTestRounds, 0), kFail);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("average:"), std::string::npos);
    EXPECT_EQ(m_list.recalls.size(), 6u);

    asked = 0;
    EXPECT_EQ(m_list.createAllScene(), kFail);
    // The two test scenes and the three stores made before the stop.
    EXPECT_EQ(OAK::getValidSceneNum(kId), 5u);
    EXPECT_EQ(number(2), "0.1");
    EXPECT_EQ(number(4), "0.3");
}

// The number of rounds is a client's u32: the largest one taken starts recalling at once, with
// no table of times to allocate first (which once was 2 x 4294967295 doubles).
TEST_F(SceneToolsTest, TheLargestRoundCountStartsWithoutATableOfTimes) {
    pid_t const child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        m_list.exitAfter = 4;
        (void)m_list.testRecallSpeed(kId, OAK::SceneList::kMaxTestRounds, 0);
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(SceneToolsTest, WithRecallSafeEveryRecallKeepsTheMaximumValues) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(m_list.testRecallSpeed(kId, 2, 1), 0u);
    (void)testing::internal::GetCapturedStdout();
    ASSERT_EQ(m_list.recalls.size(), 4u);
    for (auto const& c : m_list.recalls) {
        EXPECT_EQ(c.color, "Magenta") << c.number;
    }
    EXPECT_EQ(differenceFrom(1), "");
    EXPECT_TRUE(flag("OBA/Object/RecallSafe/On"));
    EXPECT_TRUE(flag("OBA/Object/RecallSafe/3DRev"));
    EXPECT_TRUE(OAK::toBoolFromVariant(value("OBA/Object/RecallSafe/SubSend", 127)));
}

TEST_F(SceneToolsTest, AllScenesFillTheThousandSlotsInOrder) {
    setText("OBA/Label/Color", 3, 0, "Blue");
    EXPECT_EQ(m_list.createAllScene(), 0u);
    for (uint32 slot = 0; slot < 1000; ++slot) {
        char expected[16];
        (void)std::snprintf(expected, sizeof expected, "%u.%u", (slot + 1) / 10, (slot + 1) % 10);
        ASSERT_EQ(number(slot), expected) << slot;
    }
    EXPECT_EQ(number(0), "0.1");
    EXPECT_EQ(number(999), "100.0");
    EXPECT_EQ(OAK::toStr(value("SceneStatus/Bank/Info/Title", 41)), "Title for scene 4.2");
    EXPECT_EQ(OAK::toStr(value("SceneStatus/Bank/Info/Comment", 999)), "Comment for scene 100.0");
    EXPECT_TRUE(flag("Scene/Status/CanDuplicate"));
    EXPECT_TRUE(flag("Scene/Status/CanRecall"));
    EXPECT_EQ(differenceFrom(0), "");
    // Every scene holds the minimum values.
    setText("OBA/Label/Color", 3, 0, "Blue");
    EXPECT_EQ(m_list.recall("55.5", false, nullptr), 0u);
    EXPECT_EQ(OAK::toStr(value("OBA/Label/Color", 3)), "Red");
    // The list is full: one more new number fails.
    EXPECT_EQ(m_list.store("100.1", "T", "C", false), kFail);
}

} // namespace
