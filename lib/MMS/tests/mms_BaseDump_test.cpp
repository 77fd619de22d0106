// Whole-field dumps: their size, writing into buffers of every size, loading (with and without a
// filter dump) and malformed records, read from buffers of exactly their size.
#include "hlib_HVariant.h"
#include "mms_Base.h"
#include "mms_ExportFormat.h"
#include "mms_Result.h"
#include "mms_TestField.h"
#include "mms_TestHeapManager.h"
#include "mms_TestInput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

using namespace MMS;
using MMS_test::ExactInput;
using MMS_test::RecordingTrigger;
using MMS_test::TestHeapManager;
using MMS_test::TriggerCall;

namespace {

using Vec = std::vector<uint32>;
using Bytes = std::vector<uint8>;

// Writes one fixed element, fast address {5, 0} on channels {1, 2}, which getVol reads back. A new
// value returns MMS_S_CHANGED and a repeated one does not, so tests that merely reset the element
// check the failure bit alone.
uint32 setVol(Base& f, char const* root, int32 v) {
    Vec idx{5, 0}, ch{1, 2};
    return f.setPrmFast(HVariant(v), root, idx.data(), ch.data(), 2, 1, 0, 0, 0, 0, nullptr, 0, nullptr);
}

// Uses EXPECT, so a failed read is recorded and the test goes on with whatever out holds.
int32 getVol(Base& f, char const* root) {
    Vec idx{5, 0}, ch{1, 2};
    HVariant out;
    EXPECT_EQ(f.getPrmFast(&out, nullptr, root, idx.data(), ch.data(), 2, 0, 0), MMS_OK);
    return out.toInt32();
}

// Also checks that a buffer of the reported size is filled completely, so tests can rely on the
// dump having no unused tail.
Bytes dumpOf(Base& f, uint8 order) {
    uint32 size = 0;
    EXPECT_EQ(f.getDumpSizeFast(&size), MMS_OK);
    Bytes dump(size);
    uint32 written = 0;
    EXPECT_EQ(f.getDumpFast(dump.data(), &written, size, 0, order, 0), MMS_OK);
    EXPECT_EQ(written, size);
    return dump;
}

// A missing filter is passed as null with size 0, because setDumpFast refuses a pointer without a
// size and a size without a pointer.
uint32 load(Base& f, ExactInput& dump, ExactInput* filter = nullptr) {
    return f.setDumpFast(dump.data(), dump.size(), filter == nullptr ? nullptr : filter->data(),
                         filter == nullptr ? 0 : filter->size(), 1, 0, 0, 0, nullptr, 0, nullptr);
}

// Where the second root record of a host-order dump starts.
uint32 secondRecord(Bytes const& dump) {
    // The word at offset 28 of a root header is the size of the blob behind it. With a 48-byte
    // field header and 32-byte root headers, the second record starts at 48 + 32 + the first blob.
    // The false means no byte swap, hence the limit to host order.
    return kDumpFieldHeaderSize + kDumpRootHeaderSize +
           mmsLoad32(dump.data() + kDumpFieldHeaderSize + 28, false);
}

// Two fields with the same roots: source holds -11 and 22, while target keeps its defaults, so a
// value seen in target after a load must have come from the dump. Only target has a trigger, which
// keeps writes to source out of the recorded events.
class FieldDump : public ::testing::Test {
protected:
    void SetUp() override {
        // The heap manager is shared by all tests; the reset keeps an allocation failure armed by
        // one from reaching the next.
        TestHeapManager::instance().reset();
        // MMS_E_NODEFAULT is the expected outcome of building these roots, not a failed setup.
        ASSERT_EQ(MMS_test::buildTestRoots(source, {"A", "B"}), MMS_E_NODEFAULT);
        ASSERT_EQ(setVol(source, "A", -11), MMS_S_CHANGED);
        ASSERT_EQ(setVol(source, "B", 22), MMS_S_CHANGED);
        ASSERT_EQ(MMS_test::buildTestRoots(target, {"A", "B"}), MMS_E_NODEFAULT);
    }
    Base source{nullptr, nullptr, nullptr, nullptr};
    // Must stay above target, which is given its address: members are built in order of
    // declaration and destroyed in reverse.
    RecordingTrigger t;
    Base target{&t, nullptr, nullptr, nullptr};
};

TEST_F(FieldDump, Size) {
    Base empty(nullptr, nullptr, nullptr, nullptr);
    // Starts at 9 so that the 0 expected below proves the call wrote it.
    uint32 size = 9;
    EXPECT_EQ(empty.getDumpSizeFast(&size), MMS_OK);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(empty.getDumpSizeFast(nullptr), MMS_E_BADARG);
    // A field without roots still dumps its header.
    Bytes header(48);
    uint32 written = 0;
    EXPECT_EQ(empty.getDumpFast(header.data(), &written, 48, 0, 0, 0), MMS_OK);
    EXPECT_EQ(written, 48u);
    uint32 a = 0, b = 0;
    ASSERT_EQ(source.getExportDataSizeFast(&a, "A", nullptr, 0, 1), MMS_OK);
    ASSERT_EQ(source.getExportDataSizeFast(&b, "B", nullptr, 0, 1), MMS_OK);
    ASSERT_EQ(source.getDumpSizeFast(&size), MMS_OK);
    // Each root costs its export size plus a 32-byte record header, on top of the 48 bytes of the
    // field header.
    EXPECT_EQ(size, 48 + (a + 32) + (b + 32));
}

TEST_F(FieldDump, WritingIntoEveryBufferSize) {
    uint32 size = 0, a = 0;
    ASSERT_EQ(source.getDumpSizeFast(&size), MMS_OK);
    ASSERT_EQ(source.getExportDataSizeFast(&a, "A", nullptr, 0, 1), MMS_OK);
    Bytes buffer(size + 8);
    uint32 written = 0;
    // Each of these four calls has one bad argument: 3 is no byte order, 47 is one byte short of
    // the field header, and the buffer and the written count may not be null.
    EXPECT_EQ(source.getDumpFast(buffer.data(), &written, 48, 0, 3, 0), MMS_E_BADARG);
    EXPECT_EQ(source.getDumpFast(buffer.data(), &written, 47, 0, 0, 0), MMS_E_BADARG);
    EXPECT_EQ(source.getDumpFast(nullptr, &written, 48, 0, 0, 0), MMS_E_BADARG);
    EXPECT_EQ(source.getDumpFast(buffer.data(), nullptr, 48, 0, 0, 0), MMS_E_BADARG);
    // Fewer than 32 bytes left, too few for a root header, ends the dump early with success: 79 =
    // 48 + 31 still yields the bare header. From 32 bytes on the root is begun, and then its blob
    // has to fit as well.
    struct Row {
        uint32 bufferSize;
        uint32 rc;
        uint32 written; // 0xFFFFFFFF: not set
        uint32 roots;
    } const rows[] = {
        {48, MMS_OK, 48, 0},
        {79, MMS_OK, 48, 0},
        // Ends less than 32 bytes after the first root: an early dump of one root.
        {48 + 32 + a + 31, MMS_OK, 48 + 32 + a, 1},
        // Holds the second root header but not its blob: the export fails, nothing is reported.
        {48 + 32 + a + 32 + 40, MMS_E_BADARG, 0xFFFFFFFFu, 0},
        {size, MMS_OK, size, 2},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.bufferSize);
        // The buffer has exactly the row's size, and the 0xEE fill cannot pass for a header that
        // was never written.
        ExactInput out(Bytes(row.bufferSize, 0xEE));
        written = 0xFFFFFFFFu;
        EXPECT_EQ(source.getDumpFast(out.data(), &written, out.size(), 0, 0, 0), row.rc);
        EXPECT_EQ(written, row.written);
        if (row.written != 0xFFFFFFFFu) {
            EXPECT_EQ(std::memcmp(out.data(), "MDF", 3), 0);
            // The count at offset 44 tells how many roots were really written, so an early dump
            // says 1 although the field has two.
            EXPECT_EQ(mmsLoad32(out.data() + 44, false), row.roots);
        }
    }
}

TEST_F(FieldDump, RoundTripInBothOrders) {
    for (uint8 order : {MMS_ORDER_HOST, MMS_ORDER_BIG}) {
        SCOPED_TRACE(int(order));
        // On the first pass the value is 0 already and on the second it is -11, so the result may
        // or may not report a change; only failure is ruled out.
        ASSERT_EQ(setVol(target, "A", 0) & 0x80000000u, 0u);
        ASSERT_EQ(setVol(target, "B", 0) & 0x80000000u, 0u);
        ExactInput dump(dumpOf(source, order));
        // Cleared after the two resets, so the count below covers the load alone: one event for
        // each root.
        t.calls.clear();
        EXPECT_EQ(load(target, dump), MMS_OK);
        EXPECT_EQ(getVol(target, "A"), -11);
        EXPECT_EQ(getVol(target, "B"), 22);
        EXPECT_EQ(t.calls.size(), 2u);
    }
    // Roots the field lacks are skipped.
    Base onlyB(nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(MMS_test::buildTestRoots(onlyB, {"B"}), MMS_E_NODEFAULT);
    // Big-endian data has to be converted on a little-endian host, so a conversion done in the
    // caller's buffer would show in the byte comparison below.
    ExactInput dump(dumpOf(source, MMS_ORDER_BIG));
    Bytes const before = dump.bytes();
    EXPECT_EQ(onlyB.setDumpUsingMuchMemoryFast(dump.data(), dump.size(), nullptr, 0, 1, 0, 0, 0, nullptr, 0,
                                               nullptr),
              MMS_OK);
    EXPECT_EQ(getVol(onlyB, "B"), 22);
    EXPECT_EQ(dump.bytes(), before); // the caller's buffer is untouched
    // This form needs memory of its own, so a failing allocation must come back as MMS_E_NOMEM.
    // The failure is armed in the shared manager and has to be reset afterwards.
    TestHeapManager::instance().failAllocation(1);
    EXPECT_EQ(onlyB.setDumpUsingMuchMemoryFast(dump.data(), dump.size(), nullptr, 0, 1, 0, 0, 0, nullptr, 0,
                                               nullptr),
              MMS_E_NOMEM);
    TestHeapManager::instance().reset();
}

TEST_F(FieldDump, LoadArguments) {
    ExactInput dump(dumpOf(source, MMS_ORDER_HOST));
    EXPECT_EQ(target.setDumpFast(nullptr, 10, nullptr, 0, 1, 0, 0, 0, nullptr, 0, nullptr), MMS_E_BADARG);
    EXPECT_EQ(target.setDumpFast(dump.data(), 0, nullptr, 0, 1, 0, 0, 0, nullptr, 0, nullptr), MMS_E_BADARG);
    EXPECT_EQ(target.setDumpFast(dump.data(), dump.size(), dump.data(), 0, 1, 0, 0, 0, nullptr, 0, nullptr),
              MMS_E_BADARG);
    EXPECT_EQ(target.setDumpFast(dump.data(), dump.size(), nullptr, 4, 1, 0, 0, 0, nullptr, 0, nullptr),
              MMS_E_BADARG);
    EXPECT_EQ(target.setDumpUsingMuchMemoryFast(nullptr, 0, nullptr, 0, 1, 0, 0, 0, nullptr, 0, nullptr),
              MMS_E_BADARG);
    // Long enough for a field header but without the "MDF" mark; the next case has the mark but
    // only 40 of the 48 bytes.
    ExactInput noMagic(Bytes(48, 0));
    EXPECT_EQ(load(target, noMagic), MMS_E_BADARG);
    Bytes const whole = dump.bytes();
    ExactInput shortHeader(Bytes(whole.begin(), whole.begin() + 40));
    EXPECT_EQ(load(target, shortHeader), MMS_E_BADARG);
    Base empty(nullptr, nullptr, nullptr, nullptr);
    Bytes header(48);
    uint32 written = 0;
    ASSERT_EQ(empty.getDumpFast(header.data(), &written, 48, 0, 0, 0), MMS_OK);
    // A header that announces no roots is a valid dump with nothing to load.
    ExactInput noRoots(header);
    EXPECT_EQ(load(target, noRoots), MMS_OK);
    // The same dump that is otherwise loadable is refused while a build is open on the target.
    ASSERT_EQ(target.startBuild(), MMS_OK);
    EXPECT_EQ(load(target, dump), MMS_E_STATE);
    EXPECT_EQ(target.finishBuild(0), MMS_OK);
}

// Malformed records end the load before their blob is used; nothing is read past the dump.
TEST_F(FieldDump, MalformedRecords) {
    Bytes const good = dumpOf(source, MMS_ORDER_HOST);
    uint32 const second = secondRecord(good);
    // Records are loaded in order and nothing is rolled back, so each row says which roots keep
    // their new value when the error comes. A root count of 3 over two records loads both and then
    // fails. The size 0xFFFFFFF0 checks for wrapping: added to the 80 bytes before the blob it
    // gives 64 in 32 bits, which would seem to lie inside the dump.
    struct Row {
        char const* what;
        std::function<void(Bytes&)> spoil;
        bool firstLoaded;
        bool secondLoaded = false;
    } const rows[] = {
        {"second record claims 100 bytes more than remain",
         [&](Bytes& d) {
             mmsStore32(d.data() + second + 28, mmsLoad32(d.data() + second + 28, false) + 100);
         },
         true},
        {"second record header size 0", [&](Bytes& d) { d[second + 3] = 0; }, true},
        {"second record cut short", [&](Bytes& d) { d.resize(second + 20); }, true},
        {"root count beyond the records", [&](Bytes& d) { mmsStore32(d.data() + 44, 3); }, true, true},
        {"first record claims everything and more",
         [&](Bytes& d) { mmsStore32(d.data() + 48 + 28, 0xFFFFFFF0u); }, false},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        // Rows before this one may have loaded values; both roots go back to 0 so that an
        // untouched root can be told from a loaded one.
        ASSERT_EQ(setVol(target, "A", 0) & 0x80000000u, 0u);
        ASSERT_EQ(setVol(target, "B", 0) & 0x80000000u, 0u);
        // Each row spoils a fresh copy, so the damage does not add up.
        Bytes bytes = good;
        row.spoil(bytes);
        ExactInput dump(bytes);
        EXPECT_EQ(load(target, dump), MMS_E_BADARG);
        EXPECT_EQ(getVol(target, "A"), row.firstLoaded ? -11 : 0);
        EXPECT_EQ(getVol(target, "B"), row.secondLoaded ? 22 : 0);
    }
}

TEST_F(FieldDump, FilterDumps) {
    ExactInput dump(dumpOf(source, MMS_ORDER_HOST));
    // A filter with one malformed record is refused before any root changes.
    Bytes spoilt = dumpOf(source, MMS_ORDER_HOST);
    // The damage sits in the filter's second record, behind an intact one for "A". That "A" still
    // reads 0 shows the whole filter is checked before the first root is loaded.
    uint32 const second = secondRecord(spoilt);
    mmsStore32(spoilt.data() + second + 28, mmsLoad32(spoilt.data() + second + 28, false) + 100);
    ExactInput badFilter(spoilt);
    EXPECT_EQ(load(target, dump, &badFilter), MMS_E_BADARG);
    EXPECT_EQ(getVol(target, "A"), 0);
    // 64 bytes are enough for a header, so it is the missing mark that gets this filter refused.
    ExactInput notADump(Bytes(64, 1));
    EXPECT_EQ(load(target, dump, &notADump), MMS_E_BADARG);
    EXPECT_EQ(getVol(target, "A"), 0);
    // A well-formed filter without the root means no filter for it.
    Base onlyB(nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(MMS_test::buildTestRoots(onlyB, {"B"}), MMS_E_NODEFAULT);
    ExactInput filter(dumpOf(onlyB, MMS_ORDER_HOST));
    EXPECT_EQ(load(target, dump, &filter), MMS_OK);
    EXPECT_EQ(getVol(target, "A"), -11);
}

} // namespace
