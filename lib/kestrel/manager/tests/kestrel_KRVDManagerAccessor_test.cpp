/*
 * Checks an accessor that serves one component's parameters, coefficients, meters and files. The
 * fixture puts a component with known values into the database, and initialize() then copies its
 * parameter tables. Getters read that copy, setters write to the database, and
 * reflectChangedParameter() carries one element across from database to copy. Coefficient and
 * meter calls work directly on the arrays given to initialize(), so the results can also be
 * checked on those arrays. The file cases add a temporary data folder, which is registered before
 * initialize() runs.
 */
#include "kestrel_KRVDManagerAccessor.h"

#include "fsw.h"
#include "info_BasaltProductInfo.h"
#include "kestrel_ComponentDBFixture.h"
#include "kestrel_MeterPool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using KESTREL::KRVDManagerAccessor;
using namespace kestrel_test;

namespace {

char const* const kSrc = "lib/kestrel/manager/config/kestrel_KRVDManagerAccessor";
// Exact result of an open that the accessor refuses. Opening a missing file for reading is checked
// only with HLIB_FAILED, so its precise code is left open.
constexpr uint32 kFileFail = 0x8000FFFFu;
constexpr uint32 kUniq = 41;

// An accessor over "Probe" 4 x 2 in "Component", with tables the tests fill.
class ManagerAccessor : public ComponentDatabases {
protected:
    void SetUp() override {
        ComponentDatabases::SetUp();
        ASSERT_EQ(0u, db().addComponent(PDB::UniqId(kUniq), "Probe", 1, 4, 2, 0));
        // Database calls take this index, while the accessor is given the unique id and has to
        // arrive at the same index by itself.
        c = indexIn(db(), kUniq);
        // Written before initialize(), so the copy contains it. Only (1, 1) gets 42 and the other
        // elements keep the default of -5, which lets a case tell a written element from an
        // untouched one.
        ASSERT_EQ(0u, db().setSInt32(c, kS32, 1, 1, 42, 255));
        ASSERT_EQ(0u, db().setFloat(c, kF, 0, 0, -2.5f, 255));
        ASSERT_EQ(0u, db().setBool(c, kB, 0, 0, false, 255));
        ASSERT_EQ(0u, db().setString(c, kStr, 2, 0, "hello", 255));
        uint8 const bytes[4] = {1, 2, 3, 4};
        ASSERT_EQ(0u, db().setBinary(c, kBin, 0, 0, bytes, 4, 255));
        ASSERT_EQ(0u, db().setUInt32(c, kDelay, 3, 0, 99, 255));
    }
    // Also runs after cases that finalised the accessor themselves or never initialised it, so the
    // result of finalize() is dropped. It comes before the base teardown so that the accessor lets
    // go first.
    void TearDown() override {
        (void)accessor.finalize();
        ComponentDatabases::TearDown();
    }

    // A failed ASSERT returns from this helper only; the calling test carries on with an accessor
    // that is not ready.
    void initialize() { ASSERT_EQ(0u, accessor.initialize(kUniq, 4, 2, coef, raw, current, hold, db())); }

    uint32 c = 0;
    // Declared before the accessor, so they are destroyed after it. They stay without a table
    // unless a test sets one up.
    PARRAY::ArrayAccessorForServer coef, raw, current, hold;
    KRVDManagerAccessor accessor;
};

TEST_F(ManagerAccessor, GettersReadTheCopyTakenAtInitialize) {
    initialize();
    EXPECT_EQ(c, accessor.componentIndex());
    EXPECT_EQ(99u, accessor.getParamUInt32(kDelay, 3, 0));
    EXPECT_EQ(42, accessor.getParamSInt32(kS32, 1, 1));
    EXPECT_EQ(-5, accessor.getParamSInt32(kS32, 0, 0));
    EXPECT_EQ(-2.5f, accessor.getParamFloat(kF, 0, 0));
    EXPECT_EQ(0u, accessor.getParamBool(kB, 0, 0));
    EXPECT_EQ(1u, accessor.getParamBool(kStatus, 0, 0)); // 3 reads as true
    EXPECT_EQ(4u, accessor.getParamNumX(kS32));
    EXPECT_EQ(2u, accessor.getParamNumY(kS32));
    // kF is one element wide, so x = 1 below is already outside, just as x = 4 is for the four
    // columns of kS32.
    EXPECT_EQ(1u, accessor.getParamNumX(kF));

    // Positions and addresses the copy does not have read as nothing.
    EXPECT_EQ(0, accessor.getParamSInt32(kS32, 4, 0));
    EXPECT_EQ(0u, accessor.getParamUInt32(kProbeAddressCount, 0, 0));
    EXPECT_EQ(0.0f, accessor.getParamFloat(kF, 1, 0));
    EXPECT_EQ(0u, accessor.getParamNumX(kProbeAddressCount));
}

TEST_F(ManagerAccessor, TextAndBytesAreCopiedWhenTheyFit) {
    initialize();
    char text[8];
    // Filling with 'x' proves that the terminator and the cleared bytes checked below come from
    // the call and were not there before.
    std::memset(text, 'x', sizeof(text));
    // The size includes the terminator: with 4 bytes, "hello" is cut to "hel" plus a zero. The 8
    // bytes of the next call hold the seven letters of "abcdefg" exactly.
    EXPECT_EQ(0u, accessor.getParamString(kStr, 2, 0, text, 4));
    EXPECT_STREQ("hel", text);
    EXPECT_EQ(0u, accessor.getParamString(kStr, 0, 0, text, sizeof(text)));
    EXPECT_STREQ("abcdefg", text);
    // An element without text leaves the buffer cleared.
    EXPECT_EQ(0u, accessor.getParamString(kS32, 0, 0, text, sizeof(text)));
    EXPECT_EQ(std::string(8, '\0'), std::string(text, 8));
    EXPECT_EQ(kFail, accessor.getParamString(kStr, 0, 0, nullptr, 8));

    // Both a short buffer and a full copy answer 0, so only the 9s show whether bytes arrived. A
    // caller must size the buffer beforehand, because the result does not tell.
    uint8 bytes[4] = {9, 9, 9, 9};
    EXPECT_EQ(0u, accessor.getParamBinary(kBin, 0, 0, bytes, 3)); // too small: nothing copied
    EXPECT_EQ((std::vector<uint8>{9, 9, 9, 9}), std::vector<uint8>(bytes, bytes + 4));
    EXPECT_EQ(0u, accessor.getParamBinary(kBin, 0, 0, bytes, 4));
    EXPECT_EQ((std::vector<uint8>{1, 2, 3, 4}), std::vector<uint8>(bytes, bytes + 4));
    EXPECT_EQ(kFail, accessor.getParamBinary(kBin, 0, 0, nullptr, 4));
}

TEST_F(ManagerAccessor, DescriptionValuesConvert) {
    initialize();
    KESTREL::VariantType v(0);
    // The range of -100 to 100 read here is the one that limits a write of 1000 in a later case.
    EXPECT_EQ(0u, accessor.getParamMin(kS32, v));
    EXPECT_EQ(-100, v.toInt32());
    EXPECT_EQ(0u, accessor.getParamMax(kS32, v));
    EXPECT_EQ(100, v.toInt32());
    EXPECT_EQ(0u, accessor.getParamDefault(kS32, v));
    EXPECT_EQ(-5, v.toInt32());
    EXPECT_EQ(0u, accessor.getParamNominal(kS32, v));
    EXPECT_EQ(0, v.toInt32());
    EXPECT_EQ(0u, accessor.getParamStep(kF, v));
    EXPECT_EQ(0.5f, v.toFloat());
    KESTREL::VariantType text(8);
    EXPECT_EQ(0u, accessor.getParamDefault(kStr, text));
    EXPECT_STREQ("abcdefg", text.toString());
    // An address the copy does not have has no description to convert.
    EXPECT_EQ(kFail, accessor.getParamMin(kProbeAddressCount, v));
    // v still held the step of 0.5 from above. The failed call marks it Invalid, so an old value
    // cannot pass for the answer.
    EXPECT_EQ(static_cast<uint32>(KESTREL::VariantType::Invalid), v.type());
}

// Another thread's write stays out of the copy until the owner reflects it; reads never wait on
// the database lock.
TEST_F(ManagerAccessor, ChangesArriveOnlyThroughReflect) {
    initialize();
    // The join completes the write before the next read, so reading 42 there shows a separate copy
    // and not a matter of timing.
    std::thread([&] { EXPECT_EQ(0u, db().setSInt32(c, kS32, 1, 1, 77, 240)); }).join();
    EXPECT_EQ(42, accessor.getParamSInt32(kS32, 1, 1));

    // Two signals fix the order: "locked" says the holder has the write lock, and "release" keeps
    // it there until the read has had its chance.
    std::promise<void> locked;
    std::promise<void> release;
    // The lock is taken and given back on this one thread, while the read runs on another.
    std::thread holder([&] {
        EXPECT_EQ(0u, db().writeLock());
        locked.set_value();
        release.get_future().wait();
        EXPECT_EQ(0u, db().writeUnlock());
    });
    locked.get_future().wait();
    auto read = std::async(std::launch::async, [&] { return accessor.getParamSInt32(kS32, 1, 1); });
    // The 30 seconds are only an upper limit. The outcome is stored and checked after release and
    // join, so a read that did block on the lock can still finish and the test fails instead of
    // hanging.
    bool const readWithoutLock = read.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    release.set_value();
    holder.join();
    EXPECT_TRUE(readWithoutLock);
    EXPECT_EQ(42, read.get());

    EXPECT_EQ(0u, accessor.reflectChangedParameter(kS32, 1, 1));
    EXPECT_EQ(77, accessor.getParamSInt32(kS32, 1, 1));
    EXPECT_EQ(-5, accessor.getParamSInt32(kS32, 0, 1)); // only that element
    // Only the kFail bits are tested, so the rest of the code may vary. (9, 9) lies outside the 4
    // x 2 table.
    EXPECT_NE(0u, accessor.reflectChangedParameter(kS32, 9, 9) & kFail);
}

TEST_F(ManagerAccessor, WritesGoToTheDatabaseNotTheCopy) {
    initialize();
    EXPECT_EQ(0u, accessor.setParamSInt32(kS32, 0, 0, 12));
    EXPECT_EQ(12, db().getSInt32(c, kS32, 0, 0, nullptr, 0, nullptr));
    // Starts at 0 so that the 255 below must come from the database: the accessor's setter takes
    // no factor, and the value is stored with 255.
    uint8 factor = 0;
    HVariant value;
    ASSERT_EQ(0u, db().getVariant(value, c, kS32, 0, 0, &factor, 0));
    EXPECT_EQ(255u, factor);
    EXPECT_EQ(-5, accessor.getParamSInt32(kS32, 0, 0));
    EXPECT_EQ(0u, accessor.reflectChangedParameter(kS32, 0, 0));
    EXPECT_EQ(12, accessor.getParamSInt32(kS32, 0, 0));

    // 1000 is cut to the maximum of 100, yet the result is plain success. A caller learns of the
    // cut only by reflecting the element and reading it back.
    EXPECT_EQ(0u, accessor.setParamSInt32(kS32, 0, 0, 1000)); // clamped is accepted
    EXPECT_EQ(100, db().getSInt32(c, kS32, 0, 0, nullptr, 0, nullptr));
    EXPECT_EQ(0u, accessor.setParamUInt32(kDelay, 1, 0, 5));
    EXPECT_EQ(0u, accessor.setParamFloat(kF, 0, 0, 3.0f));
    // The flag is passed as a number, and 7 is stored as true.
    EXPECT_EQ(0u, accessor.setParamBool(kB, 0, 0, 7));
    EXPECT_TRUE(db().getBool(c, kB, 0, 0, nullptr, 0, nullptr));
    EXPECT_EQ(0u, accessor.setParamString(kStr, 1, 0, "abc"));
    uint8 const bytes[4] = {4, 3, 2, 1};
    EXPECT_EQ(0u, accessor.setParamBinary(kBin, 0, 0, bytes, 4));

    // x = 4 is the first column outside, since (3, 0) was written in SetUp(). Unlike a clamped
    // value, a bad position or an unknown address is an error.
    EXPECT_EQ(kFail, accessor.setParamUInt32(kDelay, 4, 0, 5));
    EXPECT_EQ(kFail, accessor.setParamUInt32(kProbeAddressCount, 0, 0, 5));
}

TEST_F(ManagerAccessor, WithoutInitializeNothingIsReachable) {
    KRVDManagerAccessor none;
    EXPECT_EQ(KRVDManagerAccessor::kNotInitialized, none.uniqID());
    EXPECT_EQ(kFail, none.setParamUInt32(kDelay, 0, 0, 1));
    EXPECT_EQ(kFail, none.reflectChangedParameter(kDelay, 0, 0));
    // Counted here, before the getter, coefficient and meter calls below, so that nothing they
    // report enters the number.
    EXPECT_EQ(2u, breaksIn(kSrc));
    EXPECT_EQ(0u, none.getParamUInt32(kDelay, 0, 0));
    // A coefficient write answers 1 even with no array behind it, so this result does not prove
    // that something was stored.
    EXPECT_EQ(1u, none.setCoefFloat(0, 0, 0, 0, 1.0f));
    EXPECT_EQ(0.0f, none.getCoefFloat(0, 0, 0, 0));
    EXPECT_EQ(0u, none.getLevelMeter(0, 0, 0, 0));
    // The resting value of a gain-reduction meter is 254 and not 0, which is why it differs from
    // the other meters here.
    EXPECT_EQ(254u, none.getGRMeter(0, 0, 0, 0));
    EXPECT_EQ(0.0f, none.getMeterFloat(0, 0, 0, 0));
    EXPECT_EQ(0u, none.getHoldLevelMeter(0, 0, 0, 0));
    KESTREL::VariantType v(0);
    EXPECT_EQ(0u, none.sendMessage(1, "x", 2, 3, v));

    // Once it has a database, an accessor that was never initialised reflects nothing.
    KRVDManagerAccessor finalized;
    // This one is initialised and then finalised. Afterwards its id reads 0 and not
    // kNotInitialized, and the 42 at (1, 1) reads as 0 because the copy can no longer be reached.
    ASSERT_EQ(0u, finalized.initialize(kUniq, 4, 2, coef, raw, current, hold, db()));
    EXPECT_EQ(0u, finalized.finalize());
    EXPECT_EQ(0u, finalized.uniqID());
    EXPECT_EQ(0, finalized.getParamSInt32(kS32, 1, 1));
    EXPECT_EQ(254u, finalized.getGRMeter(0, 0, 0, 0));
}

TEST_F(ManagerAccessor, CoefficientWritesMarkTheirArrayOnce) {
    // One array per value type; the position in this list is the first argument of the coefficient
    // calls. A size of 0 still leaves index 0 usable, as the writes to (1, 0, 0) in array 0 show.
    static PARRAY::ArrayInfo const kCoefs[] = {
        {PARRAY::kTypeUINT8, 4, 0, 0},  {PARRAY::kTypeSINT32, 4, 0, 0}, {PARRAY::kTypeFLOAT, 4, 2, 0},
        {PARRAY::kTypeDOUBLE, 2, 0, 0}, {PARRAY::kTypeSINT8, 2, 0, 0},  {PARRAY::kTypeUINT32, 2, 0, 0},
    };
    ASSERT_EQ(0u, coef.initialize(kCoefs, 6, 4, 2));
    initialize();
    EXPECT_EQ(1u, accessor.setCoefFloat(2, 1, 1, 0, 0.25f));
    EXPECT_EQ(1u, coef.dirtyNum());
    EXPECT_EQ(1u, accessor.setCoefFloat(2, 3, 0, 0, -1.0f));
    // Still 1 after a second write to array 2: the count is of arrays with changes, not of writes.
    // It reaches 6 below once each of the six arrays has been written.
    EXPECT_EQ(1u, coef.dirtyNum());
    EXPECT_EQ(0.25f, accessor.getCoefFloat(2, 1, 1, 0));
    EXPECT_EQ(-1.0f, accessor.getCoefFloat(2, 3, 0, 0));

    EXPECT_EQ(1u, accessor.setCoefUInt8(0, 1, 0, 0, 200));
    EXPECT_EQ(1u, accessor.setCoefSInt32(1, 2, 0, 0, -7));
    EXPECT_EQ(1u, accessor.setCoefDouble(3, 1, 0, 0, 0.125));
    EXPECT_EQ(1u, accessor.setCoefSInt8(4, 0, 0, 0, -3));
    // The top bit is set, so a detour through a signed or narrower type would show up when it is
    // read back.
    EXPECT_EQ(1u, accessor.setCoefUInt32(5, 1, 0, 0, 0xDEADBEEFu));
    EXPECT_EQ(6u, coef.dirtyNum());
    EXPECT_EQ(200u, accessor.getCoefUInt8(0, 1, 0, 0));
    EXPECT_EQ(-7, accessor.getCoefSInt32(1, 2, 0, 0));
    EXPECT_EQ(0.125, accessor.getCoefDouble(3, 1, 0, 0));
    EXPECT_EQ(-3, accessor.getCoefSInt8(4, 0, 0, 0));
    EXPECT_EQ(0xDEADBEEFu, accessor.getCoefUInt32(5, 1, 0, 0));

    // An array number past the table writes nothing, answers 1 all the same and reads 0.
    hlib_test::resetHooks();
    // Valid numbers are 0 to 5, so 6 is the first one outside. The write and the read after it
    // account for the two reports expected below.
    EXPECT_EQ(1u, accessor.setCoefFloat(6, 0, 0, 0, 5.0f));
    EXPECT_EQ(6u, coef.dirtyNum());
    EXPECT_EQ(0.0f, accessor.getCoefFloat(6, 0, 0, 0));
    EXPECT_EQ(2u, hlib_test::debugBreaks().size());
}

// Raw values from the pool's raw table, codes from its current and hold tables.
TEST_F(ManagerAccessor, MetersReadThePoolsTables) {
    static KESTREL::MeterArrayInfo const kMeters[] = {
        {{PARRAY::kTypeFLOAT, 4, 0, 0}, "level", "In", 0, 0},
        {{PARRAY::kTypeFLOAT, 2, 0, 0}, "level100", "In100", 0, 0},
        {{PARRAY::kTypeFLOAT, 2, 0, 0}, "gr", "Comp", 0, 1},
        {{PARRAY::kTypeSINT32, 2, 0, 0}, "count", "Count", 0, 2},
    };
    // The pool is local and the fixture's accessor outlives it, so the accessor is finalised at
    // the end of this test, before the arrays it was given go away.
    KESTREL::MeterPool pool;
    ASSERT_EQ(0u, pool.initialize(kMeters, 4, kUniq, 4, 2, -32768, 0xFFFFFFFFu));
    // Called directly because the helper would pass the fixture's own empty arrays and not the
    // pool's.
    ASSERT_EQ(0u, accessor.initialize(kUniq, 4, 2, coef, pool.rawMeterArrays(), pool.currentMeterArrays(),
                                      pool.holdMeterArrays(), db()));
    float const in[4] = {1.0f, 0.5f, 0.0f, 0.001f};
    ASSERT_EQ(0u, pool.setRawMeterDataBinary(0, 0, sizeof(in), in));
    float const in100[2] = {0.25f, 1.0f};
    ASSERT_EQ(0u, pool.setRawMeterDataBinary(1, 0, sizeof(in100), in100));
    float const gr[2] = {-6.0f, 0.0f};
    ASSERT_EQ(0u, pool.setRawMeterDataBinary(2, 0, sizeof(gr), gr));
    // The two values do not fit an unsigned and a 16-bit type. Read as unsigned, -9 becomes
    // 4294967287.
    int32 const count[2] = {-9, 1 << 20};
    ASSERT_EQ(0u, pool.setRawMeterDataBinary(3, 0, sizeof(count), count));

    for (uint32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(in[i], accessor.getMeterFloat(0, i, 0, 0));
        // The expected code is taken from the pool's table, so this checks where the accessor
        // reads and not how the pool turns 0.5 into a code.
        EXPECT_EQ(pool.currentMeterArrays().getParam<uint8>(0, i, 0, 0), accessor.getLevelMeter(0, i, 0, 0));
        EXPECT_EQ(pool.holdMeterArrays().getParam<uint8>(0, i, 0, 0), accessor.getHoldLevelMeter(0, i, 0, 0));
    }
    // Guards the loop above: if the codes were all 0, its comparisons would pass without proving
    // anything. 1.0 and 0.001 must give different codes.
    EXPECT_NE(accessor.getLevelMeter(0, 0, 0, 0), accessor.getLevelMeter(0, 3, 0, 0));
    for (uint32 i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pool.currentMeterArrays().getParam<int16>(1, i, 0, 0),
                  accessor.getLevel100Meter(1, i, 0, 0));
        EXPECT_EQ(pool.currentMeterArrays().getParam<uint8>(2, i, 0, 0), accessor.getGRMeter(2, i, 0, 0));
        EXPECT_EQ(count[i], accessor.getMeterSInt32(3, i, 0, 0));
        EXPECT_EQ(static_cast<uint32>(count[i]), accessor.getMeterUInt32(3, i, 0, 0));
    }
    EXPECT_NE(accessor.getLevel100Meter(1, 0, 0, 0), accessor.getLevel100Meter(1, 1, 0, 0));

    // After a clear, a gain-reduction meter shows no reduction.
    (void)pool.clearAllData();
    EXPECT_EQ(254u, accessor.getGRMeter(2, 0, 0, 0));
    // A meter number past the table reads 0 after a report.
    hlib_test::resetHooks();
    // Valid meters are 0 to 3. A number past them gives 0 even for gain reduction, unlike the 254
    // of an accessor without tables.
    EXPECT_EQ(0u, accessor.getGRMeter(4, 0, 0, 0));
    EXPECT_EQ(0.0f, accessor.getMeterFloat(4, 0, 0, 0));
    EXPECT_EQ(2u, hlib_test::debugBreaks().size());
    (void)accessor.finalize();
}

// ---- component files

class ComponentFiles : public ManagerAccessor {
protected:
    void SetUp() override {
        ManagerAccessor::SetUp();
        // Process id and test name keep runs side by side out of each other's folders;
        // remove_all() then clears what an earlier run with the same id may have left.
        root = std::filesystem::temp_directory_path() /
               ("kestrel_files_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        // The folder has the name of the database, since the accessor looks for a component's
        // files under root/Component/data.
        data = root / "Component" / "data";
        std::filesystem::create_directories(data);
        // Ten digits, so each byte equals its own offset and a read shows at once where it began.
        writeFile(data / "coef.bin", "0123456789");
        ASSERT_EQ(0u, BASALT::BasaltProductInfo::getInstance().setSystemDataPath(root.string()));
        initialize();
    }
    void TearDown() override {
        std::filesystem::remove_all(root);
        ManagerAccessor::TearDown();
    }

    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // when this returns.
    static void writeFile(std::filesystem::path const& path, std::string const& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // A file that cannot be opened gives an empty string.
    static std::string readFile(std::filesystem::path const& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path root;
    std::filesystem::path data;
};

TEST_F(ComponentFiles, NamesSelectTheirFolder) {
    // "/fixed/" leads to this folder and "/free/" to the user folder. Other names with a leading
    // "/" stay as they are, and names without one are put under this folder. The files listed are
    // not created, so a path is no sign that a file exists.
    std::string const dataPath = (root / "Component" / "data").string();
    std::string const userPath = BASALT::BasaltProductInfo::getInstance().userfilePath();
    struct Row {
        char const* name;
        std::string path;
    } const rows[] = {
        {"/fixed/eq/table.bin", dataPath + "/eq/table.bin"},
        {"/free/song.wav", userPath + "/song.wav"},
        {"table.bin", dataPath + "/table.bin"},
        {"/tmp/elsewhere", "/tmp/elsewhere"},
        {"/fixed", "/fixed"},     // the prefix needs its closing "/"
        {"/Fixed/x", "/Fixed/x"}, // and its case
        {"/freex/y", "/freex/y"},
        {"fixed/z", dataPath + "/fixed/z"},
    };
    for (Row const& row : rows) {
        EXPECT_EQ(row.path, accessor.componentFileGetPath(row.name)) << row.name;
    }
    EXPECT_EQ("", accessor.componentFileGetPath(nullptr));
}

TEST_F(ComponentFiles, ReadsAFileOfTheDataFolder) {
    for (uint32 mode : {FSW_READ, FSW_READ | FSW_EXISTING}) {
        SCOPED_TRACE(mode);
        void* handle = nullptr;
        ASSERT_EQ(0u, accessor.componentFileOpen(&handle, "/fixed/coef.bin", mode));
        char buffer[16] = {};
        uint32 count = 0;
        EXPECT_EQ(0u, accessor.componentFileRead(buffer, &count, 4, &handle));
        EXPECT_EQ("0123", std::string(buffer, count));
        // Three back from the end of ten bytes is offset 7, so only "789" is left for the read of
        // 8 that follows. That read answers 1, and the count tells how much of the buffer is
        // valid.
        EXPECT_EQ(0u, accessor.componentFileSeek(-3, KESTREL::KESTREL_FSW_SEEK_END, &handle));
        EXPECT_EQ(1u, accessor.componentFileRead(buffer, &count, 8, &handle)); // cut short by the end
        EXPECT_EQ("789", std::string(buffer, count));
        // Offset 2 from the start plus 1 from there gives 3, hence "34".
        EXPECT_EQ(0u, accessor.componentFileSeek(2, KESTREL::KESTREL_FSW_SEEK_SET, &handle));
        EXPECT_EQ(0u, accessor.componentFileSeek(1, KESTREL::KESTREL_FSW_SEEK_CUR, &handle));
        EXPECT_EQ(0u, accessor.componentFileRead(buffer, &count, 2, &handle));
        EXPECT_EQ("34", std::string(buffer, count));

        hlib_test::resetHooks();
        // 3 is none of the three origins used above. The call still answers 0, so the report is
        // the only sign of the bad argument.
        EXPECT_EQ(0u,
                  accessor.componentFileSeek(0, static_cast<KESTREL::KESTREL_FSW_SEEK_ORIGIN>(3), &handle));
        EXPECT_EQ(1u, breaksIn(kSrc));
        uint32 written = 5;
        // Answers 0 although nothing is stored; the file is compared with its first content after
        // the loop.
        EXPECT_EQ(0u, accessor.componentFileWrite("zz", &written, 2, &handle));
        EXPECT_EQ(0u, accessor.componentFileClose(&handle));
    }
    EXPECT_EQ("0123456789", readFile(data / "coef.bin"));

    uint32 size = 0;
    EXPECT_EQ(0u, accessor.componentFileGetSize(&size, "/fixed/coef.bin"));
    EXPECT_EQ(10u, size);
    EXPECT_EQ(0u, accessor.componentFileGetSize(&size, "coef.bin"));
    EXPECT_EQ(10u, size);
    EXPECT_TRUE(HLIB_FAILED(accessor.componentFileGetSize(&size, "/fixed/missing.bin")));
    void* handle = nullptr;
    EXPECT_TRUE(HLIB_FAILED(accessor.componentFileOpen(&handle, "/fixed/missing.bin", FSW_READ)));
}

// Component files are read-only: a mode that could create, empty or extend a file is refused
// before the file is touched.
TEST_F(ComponentFiles, OpenForWritingIsRefused) {
    // None of these is FSW_READ alone or with FSW_EXISTING, the two modes that open above. The
    // last entry shows that asking for an existing file does not make writing acceptable, and 0
    // shows that reading must be requested.
    for (uint32 mode : {0u, FSW_WRITE, FSW_APPEND, FSW_CREATE, FSW_READ | FSW_WRITE, FSW_READ | FSW_APPEND,
                        FSW_READ | FSW_CREATE, FSW_WRITE | FSW_CREATE, FSW_READ | FSW_WRITE | FSW_EXISTING}) {
        SCOPED_TRACE(mode);
        hlib_test::resetHooks();
        void* handle = nullptr;
        EXPECT_EQ(kFileFail, accessor.componentFileOpen(&handle, "/fixed/coef.bin", mode));
        // The handle began as null, so a refused open does write to it, and callers can compare
        // with FSW_INVALID_HANDLE.
        EXPECT_EQ(FSW_INVALID_HANDLE, handle);
        EXPECT_EQ(1u, breaksIn(kSrc));
        // Set back to null so that the second check cannot pass on the value left by the first
        // open.
        handle = nullptr;
        EXPECT_EQ(kFileFail, accessor.componentFileOpen(&handle, "/fixed/new.bin", mode));
        EXPECT_EQ(FSW_INVALID_HANDLE, handle);
    }
    EXPECT_EQ("0123456789", readFile(data / "coef.bin"));
    EXPECT_FALSE(std::filesystem::exists(data / "new.bin"));

    void* handle = nullptr;
    EXPECT_EQ(kFileFail, accessor.componentFileOpen(&handle, nullptr, FSW_READ));
    EXPECT_EQ(FSW_INVALID_HANDLE, handle);
    // With no place to put a handle the call fails even though name and mode are good.
    EXPECT_EQ(kFileFail, accessor.componentFileOpen(nullptr, "/fixed/coef.bin", FSW_READ));
}

} // namespace
