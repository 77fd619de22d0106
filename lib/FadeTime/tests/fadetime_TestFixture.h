// Shared pieces of the fade engine tests: a JSON-defined type with fading and non-fading rows at 8 x 4,
// the database pair (10, 11) in the process collection with its two locks, an injected clock and an
// expression collection with the default rule and a rule that records the step counts it is given.
#ifndef FADETIME_TESTFIXTURE_H
#define FADETIME_TESTFIXTURE_H

#include "expr_DefaultExpression.h"
#include "expr_ExpressionCollection.h"
#include "fadetime_FadeTimeExecutor.h"
#include "fadetime_testclock.h"
#include "hlib_TestHooks.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

namespace fadetime_test {

// Both ids are keys into the process-wide PDB::gPDBCollection, so nothing here is private to one
// test; TearDown has to destroy both databases before the next SetUp creates them again.
constexpr unsigned kOriginal = 10;
constexpr unsigned kShadow = 11;
constexpr unsigned kTypeVersion = 1;
// These sizes must agree with maxX/maxY and patternX/patternY in typeJson, because fill loops up
// to them while the JSON states its own 8 and 4.
constexpr unsigned kX = 8;
constexpr unsigned kY = 4;

inline std::string typeJson() {
    struct Row {
        char const* address;
        char const* type;
        char const* min;
        char const* max;
        char const* def;
        int fading;
        char const* kind;
    };
    // S32 and S32N differ only in the fading flag. F names the kind "rec", which SetUp registers
    // for the recording rule, while "unknown" on S32X is a kind SetUp never registers.
    static Row const kRows[] = {
        {"S32", "SINT32", "0", "100", "0", 1, ""},       {"S32N", "SINT32", "0", "100", "0", 0, ""},
        {"U32", "UINT32", "0", "1000", "0", 1, ""},      {"F", "FLOAT", "-1", "1", "0", 1, "rec"},
        {"B", "BOOL", "0", "1", "0", 0, ""},             {"Str", "STRING", "", "8", "ab", 1, ""},
        {"Bin", "BINARY", "", "4", "", 0, ""},           {"S32X", "SINT32", "0", "100", "0", 1, "unknown"},
    };
    std::string out =
        "{\"component\": {\"name\": \"FTT\", \"majorVer\": 1, \"minorVer\": 0, \"minX\": 1, \"minY\": 1, "
        "\"maxX\": 8, \"maxY\": 4, \"parameters\": [\n";
    // The fields are pasted in unescaped, so a row must not contain quotes or backslashes. Every
    // row but the last ends in a comma, as JSON allows none before the closing bracket.
    for (size_t i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) {
        Row const& r = kRows[i];
        out += std::string("{\"strAddress\": \"") + r.address + "\", \"type\": \"" + r.type +
               "\", \"patternX\": \"8\", \"patternY\": \"4\", \"min\": \"" + r.min + "\", \"max\": \"" + r.max +
               "\", \"def\": \"" + r.def + "\", \"nominal\": \"\", \"step\": \"1\", \"kind\": \"" + r.kind +
               "\", \"attr\": {\"recallable\": 1, \"nonvolatile\": 1, \"syncable\": 1, \"noeditflag\": 0, "
               "\"private\": 0, \"fading\": " +
               std::to_string(r.fading) + "}}" + (i + 1 < sizeof kRows / sizeof kRows[0] ? ",\n" : "\n");
    }
    return out + "]}}\n";
}

// A rule on a plain linear scale that keeps the step counts it was asked for.
class RecordingRule : public Expression::IExpression {
public:
    // It is mutable because toRatio is const. There is no lock around it, so read it only while no
    // other thread can be inside toRatio.
    mutable std::vector<uint32> steps;

    // Maps min to 0 and max to n - 1. With the range -1 to 1, n = 5 and value 0.5 the ratio is 1.5
    // / 2 * 4 = 3. It needs max above min and a value inside the range, since the result is cast
    // to unsigned.
    uint32 toRatio(uint32& ratio, uint32 n, HVariant const& value, Expression::PrmAttribute const& attr) const override {
        steps.push_back(n);
        double const mn = attr.min.toFloat();
        double const mx = attr.max.toFloat();
        ratio = static_cast<uint32>(std::lround((value.toFloat() - mn) / (mx - mn) * (n - 1)));
        return 0;
    }
    // Inverse of toRatio, without recording: ratio 3 of n = 5 on -1 to 1 gives -1 + 2 * 3 / 4 =
    // 0.5. The product is formed in double, so the division does not truncate. n must be at least
    // 2.
    uint32 fromRatio(HVariant& out, uint32 const& ratio, uint32 n, Expression::PrmAttribute const& attr) const override {
        double const mn = attr.min.toFloat();
        double const mx = attr.max.toFloat();
        out = HVariant(static_cast<float>(mn + (mx - mn) * ratio / (n - 1)));
        return 0;
    }
    uint32 rounding(HVariant&, HVariant const&, Expression::PrmAttribute const&, Expression::FinenessOption) const override { return kNo; }
    uint32 incDec(HVariant&, HVariant const&, Expression::PrmAttribute const&, int, uint32, Expression::FinenessOption) const override { return kNo; }
    uint32 getLength(uint32&, HVariant const&, Expression::PrmAttribute const&, uint16) const override { return kNo; }
    uint32 toText(char*, uint32&, uint32, HVariant const&, Expression::PrmAttribute const&, uint16) const override { return kNo; }
    uint32 fromText(HVariant&, char const*, uint32, Expression::PrmAttribute const&) const override { return kNo; }
    uint32 toDegree(uint32&, HVariant const&, Expression::PrmAttribute const&) const override { return kNo; }
    uint32 fromDegree(HVariant&, uint32 const&, Expression::PrmAttribute const&) const override { return kNo; }
    uint32 toIndicator(Expression::ColorFormat*, uint32, HVariant const&) const override { return kNo; }
    uint32 toColor(Expression::ColorFormat&, HVariant const&) const override { return kNo; }
    uint32 getTableNum(uint32&, uint32*, uint16) const override { return kNo; }
    uint32 getTableText(char*, uint32&, uint32, uint32, uint16) const override { return kNo; }
    uint32 indexToValue(HVariant&, uint32, Expression::PrmAttribute const&) const override { return kNo; }
    uint32 valueToIndex(uint32&, HVariant const&, Expression::PrmAttribute const&) const override { return kNo; }
    uint32 getResolution(Expression::PrmAttribute const&, Expression::FinenessOption) const override { return 1; }
    uint32 speedToDelta(Expression::PrmAttribute const&, uint32, Expression::FinenessOption) const override { return 1; }

private:
    static constexpr uint32 kNo = Expression::EXPR_E_UNSUPPORTED;
};

// Forwards to a real lock and records, per thread, how deep the shadow's lock is held; counts
// every request of the shared lock made while the shadow's lock is held (the wrong lock order).
class RecordingMutex : public PDB::IMutex {
public:
    explicit RecordingMutex(bool isShadowLock) : m_isShadowLock(isShadowLock) {}
    // The argument is evaluated first, so the real lock has already been taken or refused when
    // acquire updates the counters. The unlock methods work the same way through release.
    uint32 readLock() const override { return acquire(m_lock.readLock()); }
    uint32 readUnlock() const override { return release(m_lock.readUnlock()); }
    uint32 writeLock() override {
        // Tested before locking, while the depth still excludes this request. A nested write lock,
        // or one requested by a thread that already has a read lock here, is therefore not
        // counted.
        if (m_isShadowLock && shadowDepth() == 0) ++outerShadowWriteLocks;
        return acquire(m_lock.writeLock());
    }
    uint32 writeUnlock() override { return release(m_lock.writeUnlock()); }

    static inline std::atomic<int> violations{0};
    // The shadow's write lock taken by a thread that did not hold it yet.
    static inline std::atomic<int> outerShadowWriteLocks{0};

private:
    // A shared lock request counts as a violation even if it failed, because the order of requests
    // matters. The depth grows only on success, so that it matches the unlocks that will follow.
    uint32 acquire(uint32 result) const {
        if (!m_isShadowLock && shadowDepth() > 0) ++violations;
        if (m_isShadowLock && !HLIB_FAILED(result)) ++shadowDepth();
        return result;
    }
    uint32 release(uint32 result) const {
        if (m_isShadowLock && !HLIB_FAILED(result)) --shadowDepth();
        return result;
    }
    // One counter per thread, common to all instances; this is how the shared lock's object can
    // see that the shadow's lock is held. After two shadow locks and one unlock the depth is 1,
    // and a shared request still counts.
    static int& shadowDepth() {
        thread_local int depth = 0;
        return depth;
    }

    bool m_isShadowLock;
    mutable PDB::ReadWriteMutex m_lock;
};

// A plain variable, so advance it only while no other thread may be reading the clock.
inline uint32 gNow = 0;
inline uint32 testClock() { return gNow; }

class FadeFixture : public ::testing::Test {
protected:
    // A failed ASSERT leaves SetUp early; gtest then skips the test body but still runs TearDown,
    // which must cope with a partial setup.
    void SetUp() override {
        PDB::ComponentInfo const info = PDB::parseComponentInfoJSON(typeJson().c_str());
        // One per row of typeJson; adding a row means changing this number.
        ASSERT_EQ(8u, info.addressNum());
        (void)PDB::getComponentInfoRepository().addComponentInfo(info);
        // The databases receive pointers to the fixture's own locks. TearDown destroys them before
        // the fixture's members go away.
        ASSERT_EQ(0u, PDB::createPDB(kOriginal, "Component", &m_sharedLock, 0));
        ASSERT_EQ(0u, PDB::createPDB(kShadow, "ComponentFT", &m_fadeLock, 0));
        // Both databases get the same components in the same order, because the helpers look up
        // indices in the original and use them on the shadow too.
        for (unsigned id : {kOriginal, kShadow}) {
            for (unsigned uid : {1u, 2u}) {
                ASSERT_EQ(0u, PDB::gPDBCollection[id].addComponent(PDB::UniqId(uid), "FTT", kTypeVersion, 0, 0, 0));
            }
        }
        ASSERT_EQ(0u, m_expressions.add(0, m_default));
        ASSERT_EQ(0u, m_expressions.add(m_expressions.registerName("rec"), m_recording));
        gNow = 1000;
        // Installed before initialize, so the executor starts on the injected time of 1000.
        fadetime_detail::clock.store(testClock);
        ASSERT_EQ(0u, m_executor.initialize({{kOriginal, kShadow}}, PDB::SnapshotContentsList(), m_expressions));
        hlib_test::resetHooks();
        // Cleared after initialize, so the check in TearDown covers the test body and finalize.
        // outerShadowWriteLocks is not reset here, so a test must zero it or compare with an
        // earlier reading.
        RecordingMutex::violations = 0;
    }
    void TearDown() override {
        (void)m_executor.finalize();
        // Checked after finalize so that the locks taken during shutdown are included.
        EXPECT_EQ(0, RecordingMutex::violations.load()) << "shared lock requested while holding the shadow's";
        fadetime_detail::clock.store(nullptr);
        (void)PDB::destroyPDB(kOriginal);
        (void)PDB::destroyPDB(kShadow);
        (void)PDB::gPDBCollection.clear();
    }

    static PDB::IParameterDB& original() { return PDB::gPDBCollection[kOriginal]; }
    static PDB::IParameterDB& shadow() { return PDB::gPDBCollection[kShadow]; }
    static unsigned comp(unsigned uid = 1) { return original().getComponentIndex(PDB::UniqId(uid)); }
    // Looked up through component 1, but valid for component 2 as well, since both are of type
    // FTT.
    static unsigned addr(char const* name) { return original().getAddressIndex(PDB::UniqId(1), name); }

    static FADETIME::Address address(char const* name, unsigned uid = 1) {
        FADETIME::Address a;
        a.database = kOriginal;
        a.component = comp(uid);
        a.address = addr(name);
        a.fadingTarget = original().paramInfo(a.component, a.address).attr().isFadingTarget();
        a.numX = FADETIME::Address::kAll;
        a.numY = FADETIME::Address::kAll;
        return a;
    }

    // The ASSERT returns only from this helper: a failed write marks the test as failed, but the
    // caller carries on.
    static void setS32(PDB::IParameterDB& db, char const* name, unsigned x, unsigned y, int value, unsigned uid = 1) {
        ASSERT_FALSE(HLIB_FAILED(db.setSInt32(comp(uid), addr(name), x, y, value, 255)));
    }
    static int s32(PDB::IParameterDB& db, char const* name, unsigned x, unsigned y, unsigned uid = 1) {
        return db.getSInt32(comp(uid), addr(name), x, y, nullptr, 0, nullptr);
    }
    static uint8 factor(PDB::IParameterDB& db, char const* name, unsigned x, unsigned y) {
        return db.getFactor(comp(), addr(name), x, y);
    }
    // Every element of the address in both databases.
    static void fill(char const* name, int originalValue, int shadowValue) {
        // Only component 1 is written, as setS32 is left at its default uid: 32 elements in each
        // database.
        for (unsigned x = 0; x < kX; ++x) {
            for (unsigned y = 0; y < kY; ++y) {
                setS32(original(), name, x, y, originalValue);
                setS32(shadow(), name, x, y, shadowValue);
            }
        }
    }

    static PDB::SnapshotContentsList arrayContents(std::vector<char const*> const& names) {
        PDB::SnapshotContentsList list;
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. After a bad name the remaining ones are still added.
        for (char const* name : names) EXPECT_EQ(0u, list.addParameterArray(original(), PDB::UniqId(1), name));
        return list;
    }

    RecordingMutex m_sharedLock{false};
    RecordingMutex m_fadeLock{true};
    Expression::DefaultExpression m_default{30, 330};
    RecordingRule m_recording;
    Expression::ExpressionCollection m_expressions;
    // Declared last and so destroyed first, before the expression collection, the rules and the
    // locks it works with.
    FADETIME::FadeTimeExecutor m_executor;
};

}  // namespace fadetime_test

#endif  // FADETIME_TESTFIXTURE_H
