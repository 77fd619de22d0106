// The locking field: which locks each operation takes and in which order, copies between fields
// under both fields' locks, the pair lock, and the field's own heap-1 allocation.
#include "hlib_HVariant.h"
#include "hlib_HVariantArray.h"
#include "mms_Collection.h"
#include "mms_DualMutex.h"
#include "mms_Field.h"
#include "mms_FieldTestHelpers.h"
#include "mms_ILinkPlugin.h"
#include "mms_MutexLock.h"
#include "mms_Result.h"
#include "mms_Root.h"
#include "mms_TestField.h"
#include "mms_TestHeapManager.h"
#include "mms_TestMutex.h"
#include "mms_Utility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

using namespace MMS;
using MMS_test::getLevel;
using MMS_test::RecordingMutex;
using MMS_test::RecordingTrigger;
using MMS_test::setLevel;
using MMS_test::TestHeapManager;

namespace {

using Calls = MMS_test::LockCalls;

// These tests compare what a RecordingMutex noted with the exact list of calls expected, so a
// missing, extra or misplaced lock call fails. lockTable pairs the operations of the interface
// with one of these five lists, and a fresh Fixture per row supplies the field, its trigger and a
// cleared record. Later tests cover what the table cannot show: copies between two fields, a
// trigger that throws, heap failures, and the MutexLock and DualMutex helpers on their own. The
// last test leaves locking aside and checks the factor bytes of an array export.
Calls const& kNone = MMS_test::kLocksNone;
Calls const& kControl = MMS_test::kLocksControl;
Calls const& kRead = MMS_test::kLocksRead;
Calls const& kWrite = MMS_test::kLocksWrite;
Calls const& kAll = MMS_test::kLocksAll;

class LockingField : public ::testing::Test {
protected:
    void SetUp() override { TestHeapManager::instance().reset(); }
    // Runs after the test body has returned, so fields that were locals there have already been
    // destroyed.
    void TearDown() override {
        TestHeapManager::instance().reset();
        EXPECT_EQ(TestHeapManager::instance().liveBytes(), 0u) << "a field left heap-1 blocks behind";
    }
};

// Roots "A" and "B" of the test tree, subscriber 7, and the mutex's record cleared.
struct Fixture {
    // The trigger and the mutex stand before the field because members are destroyed in reverse
    // order: the field goes first, while the two objects it was given pointers to still exist.
    RecordingTrigger trigger;
    RecordingMutex mutex;
    Field field{&trigger, &mutex, nullptr, nullptr, nullptr};
    // Uses EXPECT, not ASSERT, because a fatal assertion returns from its function and cannot be
    // used in a constructor. MMS_E_NODEFAULT is the normal answer of building this test tree, not
    // a failed setup.
    Fixture() {
        EXPECT_EQ(MMS_test::buildTestRoots(field, {"A", "B"}), MMS_E_NODEFAULT);
        EXPECT_EQ(field.subscribe(0, 7, 1, false), MMS_OK);
        // Setup runs through the same locking field, and subscribe alone records four calls.
        // Without this clear, no test could compare the whole record with the calls of a single
        // operation.
        mutex.calls.clear();
    }
};

// One operation and the lock calls it must make. The list is held by pointer, which stays valid
// because the lists are namespace-scope constants. The call takes an IField, so a row exercises
// the interface and not the concrete class. Each row discards the operation's answer: it may be
// refused for its arguments, and the locks must be the same.
struct Row {
    char const* name;
    Calls const* expected;
    std::function<void(IField&)> call;
};

// Every operation of the field interface once, with the locks it must take.
std::vector<Row> lockTable() {
    // Static, so the lambdas can name these arrays without capturing them and still use them after
    // lockTable has returned. A local array captured by reference would dangle by then; the root
    // name is a pointer to a literal and is captured by value. Index 4 is "Level" and index 5 is
    // "Ch", the same nodes that the string variants of the rows name.
    static uint32 const fast[1] = {4}, ch[2] = {0, 0}, colFast[1] = {5};
    // 100 is also the default of "Level", so a set in a fresh field need not change anything. The
    // write rows expect the set lock all the same, as it is taken before the outcome is known.
    static HVariant const v(100u);
    char const* A = "A";
    return {
        {"getEventTrigger", &kNone, [](IField& f) { (void)f.getEventTrigger(); }},
        {"getMutex", &kNone, [](IField& f) { (void)f.getMutex(); }},
        {"getStatus", &kNone,
         [](IField& f) {
             uint8 s;
             (void)f.getStatus(&s);
         }},
        {"getRootStatus", &kControl,
         [A](IField& f) {
             // Asking about one root needs the control lock, since roots can be added and
             // destroyed. The status of the field itself, in the row before, is answered without a
             // lock.
             uint8 s;
             (void)f.getRootStatus(A, &s);
         }},
        {"startBuild", &kWrite, [](IField& f) { (void)f.startBuild(); }},
        {"linkBuild", &kWrite, [](IField& f) { (void)f.linkBuild(0); }},
        {"finishBuild", &kWrite, [](IField& f) { (void)f.finishBuild(0); }},
        {"createRoot", &kWrite, [](IField& f) { (void)f.createRoot("Z", "Z", 1, 1, 0); }},
        {"addRoot", &kWrite,
         [](IField& f) {
             // A zeroed description that no shareRoot call has filled. It serves here because only
             // the lock calls are compared, not whether the root could be added.
             sharedRootInfo i{};
             (void)f.addRoot("Z", i);
         }},
        {"jointRoot", &kWrite,
         [](IField& f) {
             sharedRootInfo i{};
             (void)f.jointRoot("Z", i, 0);
         }},
        {"recoveryRoot", &kWrite,
         [](IField& f) {
             sharedRootInfo i{};
             (void)f.recoveryRoot("Z", i, 0);
         }},
        {"destroyRoot", &kWrite, [](IField& f) { (void)f.destroyRoot("Z"); }},
        {"getBuildCount", &kControl, [](IField& f) { (void)f.getBuildCount(); }},
        {"getRootAdditionFlag", &kControl, [A](IField& f) { (void)f.getRootAdditionFlag(A, 7, 0); }},
        {"subscribe", &kWrite, [](IField& f) { (void)f.subscribe(0, 8, 1, false); }},
        {"unsubscribe", &kWrite, [](IField& f) { (void)f.unsubscribe(8); }},
        {"attachOrderedNotify", &kWrite, [A](IField& f) { (void)f.attachOrderedNotify(A, nullptr); }},
        {"setDescName", &kControl, [A](IField& f) { (void)f.setDescName(A, "d"); }},
        {"setDescVersion", &kControl, [A](IField& f) { (void)f.setDescVersion(A, "01.02.03"); }},
        {"addCollectionFast", &kWrite,
         [A](IField& f) {
             // A null address with depth 0 names the root itself, so the new node "N" would go
             // directly below "A". The string variants say the same with "" and length 0.
             uint32 i;
             (void)f.addCollectionFast(&i, A, nullptr, 0, "N", 1);
         }},
        {"addCollection", &kWrite,
         [A](IField& f) {
             uint32 i;
             (void)f.addCollection(&i, A, "", 0, "N", 1);
         }},
        {"addPrmFast", &kWrite,
         [A](IField& f) {
             uint32 i;
             (void)f.addPrmFast(&i, A, nullptr, 0, "N", 1, MMS_TYPE_U8, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, 0, 1, 0, nullptr, 0);
         }},
        {"addPrm", &kWrite,
         [A](IField& f) {
             uint32 i;
             (void)f.addPrm(&i, A, "", 0, "N", 1, MMS_TYPE_U8, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, 0, 1, 0, nullptr, 0);
         }},
        {"delCollectionFast", &kWrite, [A](IField& f) { (void)f.delCollectionFast(A, colFast, 1); }},
        {"delCollection", &kWrite, [A](IField& f) { (void)f.delCollection(A, "Ch", 2); }},
        {"delPrmFast", &kWrite, [A](IField& f) { (void)f.delPrmFast(A, fast, 1); }},
        {"delPrm", &kWrite, [A](IField& f) { (void)f.delPrm(A, "Level", 5); }},
        {"copyPrm within", &kRead, [](IField& f) { (void)f.copyPrm("A", "B", 0, 0, 7, 0, 0, 0); }},
        {"cnvStrToFastAddr", &kControl,
         [A](IField& f) {
             // The capacity passed to the call, 5, must match the array length; the same pairing
             // holds for the other address buffers in this table. The depth variable is left unset
             // because it is only an output.
             uint32 o[5], d;
             (void)f.cnvStrToFastAddr(o, &d, 5, A, "Level", 5);
         }},
        {"cnvFastToStrAddr", &kControl,
         [A](IField& f) {
             char b[64];
             (void)f.cnvFastToStrAddr(b, 64, A, fast, 1, 0);
         }},
        {"cnvScalarToFastAddr", &kControl,
         [A](IField& f) {
             uint32 o[5], d;
             (void)f.cnvScalarToFastAddr(o, &d, 5, A, 1);
         }},
        {"cnvFastToScalarAddr", &kControl,
         [A](IField& f) {
             uint32 s;
             (void)f.cnvFastToScalarAddr(&s, A, fast, 1);
         }},
        {"cnvPrmIndexToFastAddr", &kControl,
         [A](IField& f) {
             uint32 o[5], c[5], d;
             (void)f.cnvPrmIndexToFastAddr(o, c, &d, 5, A, 0);
         }},
        {"cnvPrmIndexToStrAddr", &kControl,
         [A](IField& f) {
             char b[64];
             // Two limits apply in this call: 64 bounds the text buffer and 5 bounds the channel
             // array. Change either array together with its argument.
             uint32 c[5], d;
             (void)f.cnvPrmIndexToStrAddr(b, 64, c, &d, 5, A, 0, 0);
         }},
        {"exchangeSettingDirtyArea", &kRead, [](IField& f) { (void)f.exchangeSettingDirtyArea(7); }},
        {"exchangeGettingDirtyArea", &kRead, [](IField& f) { (void)f.exchangeGettingDirtyArea(7); }},
        {"importDataUsingMuchMemoryFast", &kWrite,
         [A](IField& f) {
             (void)f.importDataUsingMuchMemoryFast(nullptr, 0, nullptr, 0, A, nullptr, nullptr, 0, 1, 0, 0, 0,
                                                   nullptr, 0, nullptr);
         }},
        {"importDataUsingMuchMemory", &kWrite,
         [A](IField& f) {
             (void)f.importDataUsingMuchMemory(nullptr, 0, nullptr, 0, A, "", 0, nullptr, 0, 1, 0, 0, 0,
                                               nullptr, 0, nullptr);
         }},
        {"importDataFast", &kWrite,
         [A](IField& f) {
             (void)f.importDataFast(nullptr, 0, nullptr, 0, A, nullptr, nullptr, 0, 1, 0, 0, 0, nullptr, 0,
                                    nullptr);
         }},
        {"importData", &kWrite,
         [A](IField& f) {
             (void)f.importData(nullptr, 0, nullptr, 0, A, "", 0, nullptr, 0, 1, 0, 0, 0, nullptr, 0,
                                nullptr);
         }},
        {"setDumpUsingMuchMemoryFast", &kWrite,
         [](IField& f) {
             (void)f.setDumpUsingMuchMemoryFast(nullptr, 0, nullptr, 0, 1, 0, 0, 0, nullptr, 0, nullptr);
         }},
        {"setDumpFast", &kWrite,
         [](IField& f) { (void)f.setDumpFast(nullptr, 0, nullptr, 0, 1, 0, 0, 0, nullptr, 0, nullptr); }},
        {"setPrmFast", &kWrite,
         [A](IField& f) { (void)f.setPrmFast(v, A, fast, ch, 1, 1, 0, 0, 0, 0, nullptr, 0, nullptr); }},
        {"setPrm", &kWrite,
         [A](IField& f) { (void)f.setPrm(v, A, "Level", 5, ch, 1, 1, 0, 0, 0, 0, nullptr, 0, nullptr); }},
        {"setPrmArrayFast", &kWrite,
         [A](IField& f) {
             // One element of two bytes, which fits the u16 "Level". Passing ch as both first and
             // last channel makes the range a single element, so the array length of 1 matches the
             // range.
             HVariantArray a(HVariant::UINT, 2, 1);
             (void)f.setPrmArrayFast(a, A, fast, ch, ch, 1, 1, 0, 0, 0, 0, 0, nullptr, 0, 0, nullptr);
         }},
        {"setPrmArray", &kWrite,
         [A](IField& f) {
             HVariantArray a(HVariant::UINT, 2, 1);
             (void)f.setPrmArray(a, A, "Level", 5, ch, ch, 1, 1, 0, 0, 0, 0, 0, nullptr, 0, 0, nullptr);
         }},
        {"setPrmAndFactorArrayFast", &kWrite,
         [A](IField& f) {
             HVariantArray a(HVariant::UINT, 2, 1);
             // One factor for the one element in the range. If the range grows, this array and the
             // value array have to grow with it.
             uint8 const factors[1] = {1};
             (void)f.setPrmAndFactorArrayFast(a, A, fast, ch, ch, 1, factors, 0, 0, 0, 0, 0, 0, nullptr, 0, 0,
                                              nullptr);
         }},
        {"setPrmAndFactorArray", &kWrite,
         [A](IField& f) {
             HVariantArray a(HVariant::UINT, 2, 1);
             uint8 const factors[1] = {1};
             (void)f.setPrmAndFactorArray(a, A, "Level", 5, ch, ch, 1, factors, 0, 0, 0, 0, 0, 0, nullptr, 0,
                                          0, nullptr);
         }},
        {"resetPrmFast", &kWrite, [A](IField& f) { (void)f.resetPrmFast(A, fast, ch, 1, 0, 0, 0, 0); }},
        {"resetPrm", &kWrite, [A](IField& f) { (void)f.resetPrm(A, "Level", 5, ch, 1, 0, 0, 0, 0); }},
        {"setDefaultPrms", &kWrite, [A](IField& f) { (void)f.setDefaultPrms(A, 0, 0, 0); }},
        {"checkPrmFast", &kControl,
         [A](IField& f) {
             // The value goes in by pointer, so each call gets its own local copy and the shared
             // constant v stays untouched. The control lock is enough here, as the check needs the
             // node's description and not its stored value.
             HVariant x(5u);
             (void)f.checkPrmFast(&x, A, fast, 1, 0);
         }},
        {"checkPrm", &kControl,
         [A](IField& f) {
             HVariant x(5u);
             (void)f.checkPrm(&x, A, "Level", 5, 0);
         }},
        {"isChangedFast", &kRead,
         [A](IField& f) {
             // Dirty flags belong to the data that the get lock covers, so asking for them takes
             // the read list although no parameter value is returned. The queries about imported
             // nodes and transaction flags follow the same rule.
             uint8 o;
             (void)f.isChangedFast(&o, A, fast, ch, 1, 0, 7);
         }},
        {"isChanged", &kRead,
         [A](IField& f) {
             uint8 o;
             (void)f.isChanged(&o, A, "Level", 5, ch, 1, 0, 7);
         }},
        {"isImportedFast", &kRead,
         [A](IField& f) {
             uint8 o;
             (void)f.isImportedFast(&o, A, nullptr, ch, 0, 0, 7);
         }},
        {"isImported", &kRead,
         [A](IField& f) {
             uint8 o;
             (void)f.isImported(&o, A, "", 0, ch, 0, 0, 7);
         }},
        {"appendPluginFast", &kWrite, [A](IField& f) { (void)f.appendPluginFast(nullptr, A, nullptr, 0); }},
        {"appendPlugin", &kWrite, [A](IField& f) { (void)f.appendPlugin(nullptr, A, "", 0); }},
        {"removePluginFast", &kWrite, [A](IField& f) { (void)f.removePluginFast(A, nullptr, 0); }},
        {"removePlugin", &kWrite, [A](IField& f) { (void)f.removePlugin(A, "", 0); }},
        {"isPluginFast", &kControl,
         [A](IField& f) {
             // Looking a plugin up takes the control lock only, while appending and removing one,
             // in the rows before, take the write list.
             uint8 o;
             (void)f.isPluginFast(&o, A, nullptr, 0);
         }},
        {"isPlugin", &kControl,
         [A](IField& f) {
             uint8 o;
             (void)f.isPlugin(&o, A, "", 0);
         }},
        {"getPluginFast", &kControl,
         [A](IField& f) {
             ILinkPlugin* p;
             (void)f.getPluginFast(&p, A, nullptr, 0);
         }},
        {"getPlugin", &kControl,
         [A](IField& f) {
             ILinkPlugin* p;
             (void)f.getPlugin(&p, A, "", 0);
         }},
        {"getRootNum", &kControl,
         [](IField& f) {
             uint32 n;
             (void)f.getRootNum(&n);
         }},
        {"getRootIdentifier", &kControl,
         [](IField& f) {
             // No length is passed for this buffer, so the array itself must be large enough for
             // an identifier and its terminator. The same holds for the other name, version and
             // unit getters that receive a bare char array.
             char b[24];
             (void)f.getRootIdentifier(b, 0);
         }},
        {"getNodeAddrNum", &kControl,
         [A](IField& f) {
             uint32 c, p;
             (void)f.getNodeAddrNum(&c, &p, A);
         }},
        {"getColAddrNum", &kControl,
         [A](IField& f) {
             uint32 n;
             (void)f.getColAddrNum(&n, A);
         }},
        {"getPrmAddrNum", &kControl,
         [A](IField& f) {
             uint32 n;
             (void)f.getPrmAddrNum(&n, A);
         }},
        {"getDescName", &kControl,
         [A](IField& f) {
             char b[64];
             (void)f.getDescName(b, A);
         }},
        {"getDescVersion", &kControl,
         [A](IField& f) {
             char b[64];
             (void)f.getDescVersion(b, A);
         }},
        {"getDepth", &kControl,
         [A](IField& f) {
             uint32 n;
             (void)f.getDepth(&n, A);
         }},
        {"getUuid", &kControl,
         [A](IField& f) {
             char b[64];
             (void)f.getUuid(b, A);
         }},
        {"isSameUuid", &kControl, [A](IField& f) { (void)f.isSameUuid(nullptr, 0, A); }},
        {"getPrmNum", &kControl,
         [A](IField& f) {
             uint32 n;
             (void)f.getPrmNum(&n, A);
         }},
        {"getStrAddrMaxSize", &kControl,
         [A](IField& f) {
             uint32 n;
             (void)f.getStrAddrMaxSize(&n, A, 0);
         }},
        {"getStrAddrSize", &kControl,
         [A](IField& f) {
             uint32 n;
             (void)f.getStrAddrSize(&n, A, fast, 1, 0);
         }},
        {"getTransactionDirty", &kRead,
         [A](IField& f) {
             uint8 o;
             (void)f.getTransactionDirty(&o, A, 7);
         }},
        {"getExportDataSizeFast", &kControl,
         [A](IField& f) {
             // Working out the size takes the control lock only, while the export itself also
             // takes the get lock. The two are separate lock spans, so a caller that sizes a
             // buffer first must allow for the tree changing before the export.
             uint32 n;
             (void)f.getExportDataSizeFast(&n, A, nullptr, 0, 0);
         }},
        {"getExportArraySizeFast", &kControl,
         [A](IField& f) {
             uint32 n;
             (void)f.getExportArraySizeFast(&n, A, nullptr, nullptr, nullptr, 0, 0);
         }},
        {"getExportDataSize", &kControl,
         [A](IField& f) {
             uint32 n;
             (void)f.getExportDataSize(&n, A, "", 0, 0);
         }},
        {"getExportArraySize", &kControl,
         [A](IField& f) {
             uint32 n;
             (void)f.getExportArraySize(&n, A, "", 0, nullptr, nullptr, 0, 0);
         }},
        {"exportDataFast", &kRead,
         [A](IField& f) {
             // The third argument tells the export how much room it has, so 4096 appears twice and
             // both must change together. The buffer is created inside the lambda so that each run
             // starts with its own.
             std::vector<uint8> b(4096);
             uint32 w;
             (void)f.exportDataFast(b.data(), &w, 4096, A, nullptr, nullptr, 0, 0, 0, 0, 7, 0, nullptr);
         }},
        {"exportArrayFast", &kRead,
         [A](IField& f) {
             std::vector<uint8> b(4096);
             uint32 w;
             (void)f.exportArrayFast(b.data(), &w, 4096, A, nullptr, nullptr, nullptr, 0, 0, 0, 0, 7, 0,
                                     nullptr, 0);
         }},
        {"exportData", &kRead,
         [A](IField& f) {
             std::vector<uint8> b(4096);
             uint32 w;
             (void)f.exportData(b.data(), &w, 4096, A, "", 0, nullptr, 0, 0, 0, 0, 7, 0, nullptr);
         }},
        {"exportArray", &kRead,
         [A](IField& f) {
             std::vector<uint8> b(4096);
             uint32 w;
             (void)f.exportArray(b.data(), &w, 4096, A, "", 0, nullptr, nullptr, 0, 0, 0, 0, 7, 0, nullptr,
                                 0);
         }},
        {"getDumpSizeFast", &kControl,
         [](IField& f) {
             uint32 n;
             (void)f.getDumpSizeFast(&n);
         }},
        {"getDumpFast", &kRead,
         [](IField& f) {
             // Twice the room of the single-root exports, since a dump takes no root name and the
             // fixture's field holds both "A" and "B".
             std::vector<uint8> b(8192);
             uint32 w;
             (void)f.getDumpFast(b.data(), &w, 8192, 0, 0, 7);
         }},
        {"getPrmFast", &kRead,
         [A](IField& f) {
             HVariant o;
             (void)f.getPrmFast(&o, nullptr, A, fast, ch, 1, 0, 7);
         }},
        {"getPrm", &kRead,
         [A](IField& f) {
             HVariant o;
             (void)f.getPrm(&o, nullptr, A, "Level", 5, ch, 1, 0, 7);
         }},
        {"getPrmArrayFast", &kRead,
         [A](IField& f) {
             HVariantArray a(HVariant::UINT, 2, 1);
             (void)f.getPrmArrayFast(&a, nullptr, 1, A, fast, ch, ch, 1, 0, 7);
         }},
        {"getPrmArray", &kRead,
         [A](IField& f) {
             HVariantArray a(HVariant::UINT, 2, 1);
             (void)f.getPrmArray(&a, nullptr, 1, A, "Level", 5, ch, ch, 1, 0, 7);
         }},
        {"getPrmAndDirtyArrayFast", &kRead,
         [A](IField& f) {
             HVariantArray a(HVariant::UINT, 2, 1);
             // One dirty byte per element: the element count 1 passed before it bounds the value
             // array and this array alike.
             uint8 d[1];
             (void)f.getPrmAndDirtyArrayFast(&a, nullptr, 1, d, A, fast, ch, ch, 1, 0, 7);
         }},
        {"getPrmAndDirtyArray", &kRead,
         [A](IField& f) {
             HVariantArray a(HVariant::UINT, 2, 1);
             uint8 d[1];
             (void)f.getPrmAndDirtyArray(&a, nullptr, 1, d, A, "Level", 5, ch, ch, 1, 0, 7);
         }},
        {"getChangedPrmAddrFast (value)", &kRead,
         [A](IField& f) {
             HVariant o;
             // The overload with a value fills the variant and the address in one call and so
             // under one lock span. Asking for the address first and reading the value afterwards
             // would let a writer in between.
             uint32 i[5], c[5], d;
             (void)f.getChangedPrmAddrFast(&o, nullptr, i, c, &d, 5, A, nullptr, ch, 0, 0, 7);
         }},
        {"getChangedPrmAddrFast", &kRead,
         [A](IField& f) {
             uint32 i[5], c[5], d;
             (void)f.getChangedPrmAddrFast(i, c, &d, 5, A, nullptr, ch, 0, 0, 7);
         }},
        {"getChangedPrmAddr (value)", &kRead,
         [A](IField& f) {
             HVariant o;
             char b[128];
             uint32 c[5], d;
             (void)f.getChangedPrmAddr(&o, nullptr, b, 128, c, &d, 5, A, "", 0, ch, 0, 0, 7, 0);
         }},
        {"getChangedPrmAddr", &kRead,
         [A](IField& f) {
             char b[128];
             uint32 c[5], d;
             (void)f.getChangedPrmAddr(b, 128, c, &d, 5, A, "", 0, ch, 0, 0, 7, 0);
         }},
        {"getChangedPrmChFast (value)", &kRead,
         [A](IField& f) {
             HVariant o;
             uint32 c[5], d;
             (void)f.getChangedPrmChFast(&o, nullptr, c, &d, 5, A, fast, ch, 1, 0, 7);
         }},
        {"getChangedPrmChFast", &kRead,
         [A](IField& f) {
             uint32 c[5], d;
             (void)f.getChangedPrmChFast(c, &d, 5, A, fast, ch, 1, 0, 7);
         }},
        {"getChangedPrmCh (value)", &kRead,
         [A](IField& f) {
             HVariant o;
             uint32 c[5], d;
             (void)f.getChangedPrmCh(&o, nullptr, c, &d, 5, A, "Level", 5, ch, 1, 0, 7);
         }},
        {"getChangedPrmCh", &kRead,
         [A](IField& f) {
             uint32 c[5], d;
             (void)f.getChangedPrmCh(c, &d, 5, A, "Level", 5, ch, 1, 0, 7);
         }},
        {"getImportedCollectionAddrFast", &kRead,
         [A](IField& f) {
             uint32 i[5], c[5], d;
             (void)f.getImportedCollectionAddrFast(i, c, &d, 5, A, nullptr, ch, 0, 0, 7);
         }},
        {"getImportedCollectionAddr", &kRead,
         [A](IField& f) {
             char b[128];
             uint32 c[5], d;
             (void)f.getImportedCollectionAddr(b, 128, c, &d, 5, A, "", 0, ch, 0, 0, 7, 0);
         }},
        {"getNumOfChildNodesFast", &kControl,
         [A](IField& f) {
             uint32 n;
             (void)f.getNumOfChildNodesFast(&n, A, nullptr, 0);
         }},
        {"getNumOfChildNodes", &kControl,
         [A](IField& f) {
             uint32 n;
             (void)f.getNumOfChildNodes(&n, A, "", 0);
         }},
        {"getNodeNameFast", &kControl,
         [A](IField& f) {
             char b[24];
             (void)f.getNodeNameFast(b, A, fast, 1);
         }},
        {"getChildNodeName", &kControl,
         [A](IField& f) {
             char b[24];
             (void)f.getChildNodeName(b, A, "", 0, 0);
         }},
        {"getNodeArraySizeFast", &kControl,
         [A](IField& f) {
             uint32 n;
             (void)f.getNodeArraySizeFast(&n, A, fast, 1);
         }},
        {"getNodeArraySize", &kControl,
         [A](IField& f) {
             uint32 n;
             (void)f.getNodeArraySize(&n, A, "Level", 5);
         }},
        {"getNodeCategoryFast", &kControl,
         [A](IField& f) {
             uint8 n;
             (void)f.getNodeCategoryFast(&n, A, fast, 1);
         }},
        {"getNodeCategory", &kControl,
         [A](IField& f) {
             uint8 n;
             (void)f.getNodeCategory(&n, A, "Level", 5);
         }},
        {"getNodePrmNumFast", &kControl,
         [A](IField& f) {
             uint32 n;
             (void)f.getNodePrmNumFast(&n, A, nullptr, 0);
         }},
        {"getNodePrmNum", &kControl,
         [A](IField& f) {
             uint32 n;
             (void)f.getNodePrmNum(&n, A, "", 0);
         }},
        {"getNodeDirtyBitNumFast", &kControl,
         [A](IField& f) {
             uint32 n;
             (void)f.getNodeDirtyBitNumFast(&n, A, nullptr, 0);
         }},
        {"getNodeDirtyBitNum", &kControl,
         [A](IField& f) {
             uint32 n;
             (void)f.getNodeDirtyBitNum(&n, A, "", 0);
         }},
        {"getNodeDataSizeFast", &kControl,
         [A](IField& f) {
             uint32 n;
             (void)f.getNodeDataSizeFast(&n, A, nullptr, 0);
         }},
        {"getNodeDataSize", &kControl,
         [A](IField& f) {
             uint32 n;
             (void)f.getNodeDataSize(&n, A, "", 0);
         }},
        {"getNodeInfoFast", &kControl,
         [A](IField& f) {
             uint8 cat;
             // The array mx goes in without a capacity, so it needs an entry for each level the
             // call may fill; it gets five, like the address buffers above. In this call the 1
             // also stands before the address, whereas the neighbouring rows pass it after.
             uint32 t, ds, as, mx[5], lv;
             (void)f.getNodeInfoFast(&cat, &t, &ds, &as, mx, &lv, A, 1, fast);
         }},
        {"getNodeInfo", &kControl,
         [A](IField& f) {
             uint8 cat;
             uint32 t, ds, as, mx[5], lv;
             (void)f.getNodeInfo(&cat, &t, &ds, &as, mx, &lv, A, "Level", 5);
         }},
        {"getPrmAttribFast", &kControl,
         [A](IField& f) {
             T_PRM_ATTRIB o;
             (void)f.getPrmAttribFast(&o, A, fast, 1);
         }},
        {"getPrmAttrib", &kControl,
         [A](IField& f) {
             T_PRM_ATTRIB o;
             (void)f.getPrmAttrib(&o, A, "Level", 5);
         }},
        {"getPrmTypeFast", &kControl,
         [A](IField& f) {
             uint32 o;
             (void)f.getPrmTypeFast(&o, A, fast, 1);
         }},
        {"getPrmType", &kControl,
         [A](IField& f) {
             uint32 o;
             (void)f.getPrmType(&o, A, "Level", 5);
         }},
        {"getPrmMinFast", &kControl,
         [A](IField& f) {
             HVariant o;
             (void)f.getPrmMinFast(&o, A, fast, 1);
         }},
        {"getPrmMin", &kControl,
         [A](IField& f) {
             HVariant o;
             (void)f.getPrmMin(&o, A, "Level", 5);
         }},
        {"getPrmMaxFast", &kControl,
         [A](IField& f) {
             HVariant o;
             (void)f.getPrmMaxFast(&o, A, fast, 1);
         }},
        {"getPrmMax", &kControl,
         [A](IField& f) {
             HVariant o;
             (void)f.getPrmMax(&o, A, "Level", 5);
         }},
        {"getPrmDefFast (channels)", &kControl,
         [A](IField& f) {
             HVariant o;
             (void)f.getPrmDefFast(&o, A, fast, ch, 1);
         }},
        {"getPrmDef (channels)", &kControl,
         [A](IField& f) {
             HVariant o;
             (void)f.getPrmDef(&o, A, "Level", 5, ch, 1);
         }},
        {"getPrmDefFast", &kControl,
         [A](IField& f) {
             HVariant o;
             (void)f.getPrmDefFast(&o, A, fast, 1);
         }},
        {"getPrmDef", &kControl,
         [A](IField& f) {
             HVariant o;
             (void)f.getPrmDef(&o, A, "Level", 5);
         }},
        {"getPrmStepFast", &kControl,
         [A](IField& f) {
             HVariant o;
             (void)f.getPrmStepFast(&o, A, fast, 1);
         }},
        {"getPrmStep", &kControl,
         [A](IField& f) {
             HVariant o;
             (void)f.getPrmStep(&o, A, "Level", 5);
         }},
        {"getPrmNominalFast", &kControl,
         [A](IField& f) {
             HVariant o;
             (void)f.getPrmNominalFast(&o, A, fast, 1);
         }},
        {"getPrmNominal", &kControl,
         [A](IField& f) {
             HVariant o;
             (void)f.getPrmNominal(&o, A, "Level", 5);
         }},
        {"getPrmUnitSizeFast", &kControl,
         [A](IField& f) {
             uint32 o;
             (void)f.getPrmUnitSizeFast(&o, A, fast, 1);
         }},
        {"getPrmUnitSize", &kControl,
         [A](IField& f) {
             uint32 o;
             (void)f.getPrmUnitSize(&o, A, "Level", 5);
         }},
        {"getPrmUnitFast", &kControl,
         [A](IField& f) {
             char o[8];
             (void)f.getPrmUnitFast(o, A, fast, 1);
         }},
        {"getPrmUnit", &kControl,
         [A](IField& f) {
             char o[8];
             (void)f.getPrmUnit(o, A, "Level", 5);
         }},
        {"getPrmScalingFast", &kControl,
         [A](IField& f) {
             uint32 o;
             (void)f.getPrmScalingFast(&o, A, fast, 1);
         }},
        {"getPrmScaling", &kControl,
         [A](IField& f) {
             uint32 o;
             (void)f.getPrmScaling(&o, A, "Level", 5);
         }},
        {"getPrmKindFast", &kControl,
         [A](IField& f) {
             uint32 o;
             (void)f.getPrmKindFast(&o, A, fast, 1);
         }},
        {"getPrmKind", &kControl,
         [A](IField& f) {
             uint32 o;
             (void)f.getPrmKind(&o, A, "Level", 5);
         }},
        {"getPrmNameFormatSizeFast", &kControl,
         [A](IField& f) {
             uint32 o;
             (void)f.getPrmNameFormatSizeFast(&o, A, fast, 1);
         }},
        {"getPrmNameFormatSize", &kControl,
         [A](IField& f) {
             uint32 o;
             (void)f.getPrmNameFormatSize(&o, A, "Level", 5);
         }},
        {"getPrmNameFormatFast", &kControl,
         [A](IField& f) {
             char o[8];
             (void)f.getPrmNameFormatFast(o, A, fast, 1);
         }},
        {"getPrmNameFormat", &kControl,
         [A](IField& f) {
             char o[8];
             (void)f.getPrmNameFormat(o, A, "Level", 5);
         }},
        {"shareRootFast", &kControl,
         [A](IField& f) {
             // Sharing a root out needs the control lock only, whereas taking one in through
             // addRoot or jointRoot changes the receiving tree and takes the write list.
             sharedRootInfo o{};
             (void)f.shareRootFast(&o, A, nullptr, ch, 0);
         }},
        {"shareRoot", &kControl,
         [A](IField& f) {
             sharedRootInfo o{};
             (void)f.shareRoot(&o, A, "", 0, ch, 0);
         }},
        {"setChannelLinker", &kWrite, [A](IField& f) { (void)f.setChannelLinker(A, nullptr); }},
    };
}

TEST_F(LockingField, EveryOperationTakesItsLocks) {
    // Each row gets a new Fixture because many rows change the tree: destroyRoot, delCollection
    // and delPrm would otherwise decide what the rows after them find. The comparison covers order
    // and count, so setPrmFast passes only with ctrlLock, setPrmLock, setPrmUnlock, ctrlUnlock,
    // each once.
    for (Row const& row : lockTable()) {
        SCOPED_TRACE(row.name);
        Fixture x;
        row.call(x.field);
        EXPECT_EQ(x.mutex.calls, *row.expected);
    }
}

// The mutex is optional. Values, triggers and copies must work with a null one, and then the whole
// table runs once more, where any unguarded call through the missing mutex would crash.
TEST_F(LockingField, WithoutMutexEverythingWorks) {
    RecordingTrigger t;
    Field f(&t, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(f.getMutex(), nullptr);
    EXPECT_EQ(f.getEventTrigger(), &t);
    uint8 status = 0;
    ASSERT_EQ(f.getStatus(&status), MMS_OK);
    EXPECT_EQ(status, MMS_FIELD_READY);
    ASSERT_EQ(MMS_test::buildTestRoots(f, {"A", "B"}), MMS_E_NODEFAULT);
    ASSERT_EQ(f.subscribe(0, 7, 1, false), MMS_OK);
    // Drops whatever building and subscribing may have recorded, so the count below belongs to the
    // write alone.
    t.calls.clear();
    // 300 differs from the default 100, hence MMS_S_CHANGED and not plain MMS_OK.
    EXPECT_EQ(setLevel(f, "A", 300), MMS_S_CHANGED);
    EXPECT_EQ(getLevel(f, "A"), 300u);
    // The read in between must not trigger: one changed value gives one call.
    EXPECT_EQ(t.calls.size(), 1u);
    EXPECT_EQ(f.copyPrm("A", "B", 0, 0, 7, 0, 0, 0), MMS_OK);
    EXPECT_EQ(getLevel(f, "B"), 300u);
    // Every row of the table runs without a lock to call.
    for (Row const& row : lockTable()) {
        SCOPED_TRACE(row.name);
        // This field has no trigger either, so the rows also show that a write copes without one.
        // It is rebuilt per row for the same reason as in the lock test.
        Field g(nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(MMS_test::buildTestRoots(g, {"A", "B"}), MMS_E_NODEFAULT);
        row.call(g);
    }
}

// Ids 0 and 0xFFFFFFFF cannot be subscribed. The refusal is decided inside the locked operation,
// so the full write list is recorded even though nothing is stored.
TEST_F(LockingField, ReservedAndZeroSubscriberIdsAreRefused) {
    Fixture x;
    EXPECT_EQ(x.field.subscribe(0, 0xFFFFFFFFu, 1, false), MMS_E_BADARG);
    EXPECT_EQ(x.mutex.calls, kWrite);
    // Asks the field about the refused id: MMS_E_NOMORE shows that the failed subscribe left no
    // entry behind.
    EXPECT_EQ(x.field.exchangeSettingDirtyArea(0xFFFFFFFFu), MMS_E_NOMORE) << "nothing was registered";
    EXPECT_EQ(x.field.subscribe(0, 0, 1, false), MMS_E_BADARG);
    // An ordinary id is still accepted next to subscriber 7, so the two refusals have not spoiled
    // the list of subscribers.
    EXPECT_EQ(x.field.subscribe(0, 8, 1, false), MMS_OK);
}

// Two fields may share one mutex object. The copy has to notice this and lock each kind once,
// because a second ctrlLock on a non-recursive mutex that the thread already holds would never
// return.
TEST_F(LockingField, CopyIntoFieldWithTheSameMutexLocksEachKindOnce) {
    Fixture x;
    Field other(nullptr, &x.mutex, nullptr, nullptr, nullptr);
    ASSERT_EQ(MMS_test::buildTestRoots(other, {"C"}), MMS_E_NODEFAULT);
    // "Level" moves in steps of 5, and the expression rounds down to a step: 555 % 5 is 0, so 555
    // itself is written. It also differs from the default 100, so the check at the end cannot pass
    // without a copy.
    ASSERT_EQ(setLevel(x.field, "A", 555 - 555 % 5), MMS_S_CHANGED);
    x.mutex.calls.clear();
    EXPECT_EQ(x.field.copyPrm("A", &other, "C", 0, 0, 7, 0, 0, 0), MMS_OK);
    // A copy reads one field and writes the other, so with a single mutex it needs both the set
    // and the get lock, taken inside the control lock and released in reverse.
    EXPECT_EQ(x.mutex.calls, kAll);
    EXPECT_EQ(getLevel(other, "C"), 555u - 555u % 5);
}

// Both mutexes write into one log with their own prefix, which is what makes the order between
// them visible; two separate records could not show whether S or D came first.
TEST_F(LockingField, CopyBetweenTwoMutexesLocksSourceFirstAndReleasesInReverse) {
    // Declared before the mutexes that hold its address, so it outlives them.
    Calls log;
    RecordingMutex src(&log, "S"), dst(&log, "D");
    Field source(nullptr, &src, nullptr, nullptr, nullptr);
    Field destination(nullptr, &dst, nullptr, nullptr, nullptr);
    ASSERT_EQ(MMS_test::buildTestRoots(source, {"A"}), MMS_E_NODEFAULT);
    ASSERT_EQ(MMS_test::buildTestRoots(destination, {"A"}), MMS_E_NODEFAULT);
    // Subscriber 9 exists in the destination only. Its dirty flag at the end must therefore come
    // from the copy and not from the write to the source.
    ASSERT_EQ(destination.subscribe(0, 9, 1, false), MMS_OK);
    ASSERT_EQ(setLevel(source, "A", 700), MMS_S_CHANGED);
    log.clear();
    EXPECT_EQ(source.copyPrm(nullptr, &destination, "A", 0x1, 0, 7, 0, 0, 0), MMS_OK);
    // The kinds go control, set, get, and within each kind the source precedes the destination. No
    // set lock is asked for before both control locks are held. The release is the exact mirror
    // image, so the first lock taken, S.ctrlLock, is the last one given back.
    EXPECT_EQ(log, (Calls{"S.ctrlLock", "D.ctrlLock", "S.setPrmLock", "D.setPrmLock", "S.getPrmLock",
                          "D.getPrmLock", "D.getPrmUnlock", "S.getPrmUnlock", "D.setPrmUnlock",
                          "S.setPrmUnlock", "D.ctrlUnlock", "S.ctrlUnlock"}));
    EXPECT_EQ(getLevel(destination, "A"), 700u);
    EXPECT_TRUE(MMS_test::changedFor(destination, "A", 9)) << "copied through the import path";
}

TEST_F(LockingField, CopyIntoNothingOrAnotherKindOfFieldIsRefused) {
    Fixture x;
    // With no destination there is only the field's own mutex to lock. The refusal comes from
    // inside the locks, so the record shows the complete list, taken and released, and not an
    // early return.
    EXPECT_EQ(x.field.copyPrm("A", nullptr, "A", 0, 0, 7, 0, 0, 0), MMS_E_BADARG);
    EXPECT_EQ(x.mutex.calls, kAll);
    // An engine without the facade cannot be locked, so it is no destination.
    Base engine(nullptr, nullptr, nullptr, nullptr);
    // The engine is built with a real root "A", so a missing root cannot be the reason for the
    // refusal.
    ASSERT_EQ(MMS_test::buildTestRoots(engine, {"A"}), MMS_E_NODEFAULT);
    EXPECT_EQ(x.field.copyPrm("A", &engine, "A", 0, 0, 7, 0, 0, 0), MMS_E_BADARG);
    // The receiving half on its own, under the destination's write locks.
    sharedRootInfo info{};
    x.mutex.calls.clear();
    // The root name is looked up under the write locks, and an unknown one gives MMS_E_NOTFOUND
    // with the locks released again. The empty description does not matter, as the name alone
    // decides this case.
    EXPECT_EQ(x.field.copyDstPrm("Nope", info, 0, 0, 0, 0, nullptr), MMS_E_NOTFOUND);
    EXPECT_EQ(x.mutex.calls, kWrite);
}

// A trigger that throws on demand. It starts disarmed, so building the tree and subscribing pass
// through it unharmed, and a test arms it just before the one write it wants to fail.
class ThrowingTrigger : public IEventFlagTrigger {
public:
    uint32 trigger(uint8, uint32, T_TASK_LIST*) override {
        if (armed) {
            throw std::runtime_error("trigger");
        }
        return 0;
    }
    bool armed = false;
};

// The trigger runs while the write locks are held, so an exception leaves setPrmFast from inside
// them. The locks must be released by scope, as a plain unlock at the end of the operation would
// be skipped.
TEST_F(LockingField, AnExceptionFromTheTriggerReleasesTheLocks) {
    ThrowingTrigger t;
    RecordingMutex m;
    Field f(&t, &m, nullptr, nullptr, nullptr);
    ASSERT_EQ(MMS_test::buildTestRoots(f, {"A"}), MMS_E_NODEFAULT);
    ASSERT_EQ(f.subscribe(0, 7, 1, false), MMS_OK);
    m.calls.clear();
    t.armed = true;
    EXPECT_THROW((void)setLevel(f, "A", 300), std::runtime_error);
    // The two unlock calls come after the throw, in the same order as in a normal write.
    EXPECT_EQ(m.calls, kWrite);
    m.calls.clear();
    // The value is stored before the trigger is called and is not rolled back: the caller gets an
    // exception, yet the field reads 300. The read also shows that the field stays usable.
    EXPECT_EQ(getLevel(f, "A"), 300u);
    EXPECT_EQ(m.calls, kRead);
}

TEST_F(LockingField, GetMutexAnswersTheGivenOne) {
    MMS_test::StdMutex m;
    Field with(nullptr, &m, nullptr, nullptr, nullptr);
    Field without(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(with.getMutex(), &m);
    EXPECT_EQ(without.getMutex(), nullptr);
    // Asks again through the interface, which is how callers that hold an IField see the mutex;
    // the answer must be the same pointer.
    IField& asInterface = with;
    EXPECT_EQ(asInterface.getMutex(), &m);
}

// Field brings its own allocation functions, which draw on the test heap and answer null when it
// is full. For a new expression to yield null and skip the constructor, they must be declared
// non-throwing; code that creates fields has to test the pointer instead of catching bad_alloc.
TEST_F(LockingField, FieldsLiveOnHeapOneAndAFullHeapGivesNull) {
    auto& heap = TestHeapManager::instance();
    uint32 const before = heap.allocations();
    Field* f = new Field(nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(f, nullptr);
    // Compares with "greater" because constructing a field may take further blocks besides the
    // object's own.
    EXPECT_GT(heap.allocations(), before);
    delete f;
    // The array form has its own allocation function and is checked separately. Each element lists
    // its five constructor arguments, and delete[] has to match new[].
    Field* many = new (std::nothrow) Field[2]{{nullptr, nullptr, nullptr, nullptr, nullptr},
                                              {nullptr, nullptr, nullptr, nullptr, nullptr}};
    ASSERT_NE(many, nullptr);
    delete[] many;
    EXPECT_EQ(heap.liveBytes(), 0u);
    // Makes the next allocation fail. It is set again before each of the three forms, plain,
    // nothrow and array, so that every one of them meets a full heap.
    heap.failAllocation(1);
    EXPECT_EQ(new Field(nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
    heap.failAllocation(1);
    EXPECT_EQ(new (std::nothrow) Field(nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
    heap.failAllocation(1);
    // The extra parentheses keep the macro from splitting its argument at the commas inside the
    // braces.
    EXPECT_EQ((new Field[1]{{nullptr, nullptr, nullptr, nullptr, nullptr}}), nullptr);
}

// Tests the scope lock without a field. Each kind must give the same list the table expects of the
// operations, so kLockWrite gives control and set, kLockAll gives all three, and a kind of 0
// touches nothing.
TEST_F(LockingField, ScopedLockTakesControlSetGetAndReleasesInReverse) {
    struct Case {
        uint8 kind;
        Calls expected;
    };
    for (Case const& c : {Case{kLockControl, kControl}, Case{kLockRead, kRead}, Case{kLockWrite, kWrite},
                          Case{kLockAll, kAll}, Case{0, kNone}}) {
        RecordingMutex m;
        // Both calls answer with a failure, yet the lists stay complete: for kLockRead, getPrmLock
        // still follows the failed ctrlLock, and both unlocks follow at the end of the scope. The
        // braces on the next line end the lock's life before the record is compared.
        m.failing = {"ctrlLock", "getPrmLock"}; // answers are not looked at
        { MutexLock const lock(&m, c.kind); }
        // The cast makes the message show a number, since a uint8 would be streamed as a
        // character.
        EXPECT_EQ(m.calls, c.expected) << int(c.kind);
    }
    // Constructor and destructor both have to accept a null mutex; the second is put to the test
    // when this function ends.
    MutexLock const none(nullptr, kLockAll); // nothing to call
}

// DualMutex makes two mutexes act as one. Its main rule concerns the try locks: a caller that gets
// a failure holds nothing, so if the second refuses, the first is released before the answer.
// Plain locks have no such step back, and unlocking runs from the second to the first.
TEST_F(LockingField, PairLockCombinesAndNeverLeavesAFailedTryLockHeld) {
    Calls log;
    RecordingMutex a(&log, "A"), b(&log, "B");
    // One pair, one operation and its outcome. Either pointer may be null, or both may name the
    // same object. The names in aFails and bFails are bare, such as "ctrlTryLock", because each
    // mutex matches its own calls; the expected list carries the prefixes "A." and "B." from the
    // shared log.
    struct Case {
        char const* what;
        IMutex* first;
        IMutex* second;
        std::set<std::string> aFails, bFails;
        std::function<uint32(DualMutex&)> op;
        uint32 result;
        Calls expected;
    };
    auto ctrlTry = [](DualMutex& d) { return d.ctrlTryLock(); };
    auto setTry = [](DualMutex& d) { return d.setPrmTryLock(); };
    auto getTry = [](DualMutex& d) { return d.getPrmTryLock(); };
    auto getLock = [](DualMutex& d) { return d.getPrmLock(); };
    auto setUnlock = [](DualMutex& d) { return d.setPrmUnlock(); };
    // In "second fails" A is taken, B refuses, and A.ctrlUnlock follows, with no unlock for B,
    // which was never held. In "lock failure combined" the plain lock reports B's failure but
    // records no unlock. In "one object once" both sides are A, and a single call shows that the
    // pair does not lock one object twice. With neither mutex the answer is MMS_OK, so callers
    // need no special case.
    std::vector<Case> const cases{
        {"both try", &a, &b, {}, {}, ctrlTry, MMS_OK, {"A.ctrlTryLock", "B.ctrlTryLock"}},
        {"second fails: first released",
         &a,
         &b,
         {},
         {"ctrlTryLock"},
         ctrlTry,
         MMS_E_FAIL,
         {"A.ctrlTryLock", "B.ctrlTryLock", "A.ctrlUnlock"}},
        {"set pair likewise",
         &a,
         &b,
         {},
         {"setPrmTryLock"},
         setTry,
         MMS_E_FAIL,
         {"A.setPrmTryLock", "B.setPrmTryLock", "A.setPrmUnlock"}},
        {"first fails: second untouched",
         &a,
         &b,
         {"getPrmTryLock"},
         {},
         getTry,
         MMS_E_FAIL,
         {"A.getPrmTryLock"}},
        {"one object once", &a, &a, {"getPrmTryLock"}, {}, getTry, MMS_E_FAIL, {"A.getPrmTryLock"}},
        {"only the second", nullptr, &b, {}, {}, getLock, MMS_OK, {"B.getPrmLock"}},
        {"lock failure combined",
         &a,
         &b,
         {},
         {"getPrmLock"},
         getLock,
         MMS_E_FAIL,
         {"A.getPrmLock", "B.getPrmLock"}},
        {"unlock second first", &a, &b, {}, {}, setUnlock, MMS_OK, {"B.setPrmUnlock", "A.setPrmUnlock"}},
        {"neither", nullptr, nullptr, {}, {}, setUnlock, MMS_OK, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // The log and both mutexes serve all cases, so the record is emptied and the sets of
        // failing calls are replaced each time; leftovers would leak into the next case.
        log.clear();
        a.failing = c.aFails;
        b.failing = c.bFails;
        DualMutex pair(c.first, c.second);
        EXPECT_EQ(c.op(pair), c.result);
        EXPECT_EQ(log, c.expected);
    }
    // A single mutex's own answer passes unchanged.
    struct Odd : MMS_test::StdMutex {
        // A code unlike the MMS_E_FAIL of the cases above. A pair that turned each failure into
        // its own code would pass those cases and be caught here.
        uint32 ctrlTryLock() override { return 0x80000123u; }
    } odd;
    DualMutex single(&odd, nullptr);
    EXPECT_EQ(single.ctrlTryLock(), 0x80000123u);
}

// The caller's factor count bounds the factor bytes of an array export: the array below is
// exactly as long as the count, so a write past it shows under AddressSanitizer.
TEST(FieldExport, ArrayExportWritesNoMoreFactorsThanTheCountAllows) {
    Field f(nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(MMS_test::buildTestRoots(f, {"A"}), MMS_E_NODEFAULT);
    ASSERT_EQ(f.subscribe(0, 7, 1, false), MMS_OK);
    // Index 5 is "Ch" and index 2 the node below it, so the address has two levels and each of the
    // channel arrays needs two entries.
    uint32 const fast[] = {5, 2};  // Ch/Eq: four channel blocks below channel 0 of "Ch"
    uint32 const first[] = {0, 0};
    // The range includes both ends: channel 0 on the first level and 0 to 3 on the second, four
    // blocks in all.
    uint32 const last[] = {0, 3};
    // Four blocks are exported in both rounds. A count of 2 gives fewer factor bytes than blocks,
    // so the export has to stop writing factors after the second and still succeed; a count of 4
    // fits exactly.
    for (uint32 count : {2u, 4u}) {
        SCOPED_TRACE(count);
        std::vector<uint8> blob(4096);
        uint32 written = 0;
        // Allocated at exactly the count, because spare bytes at the end would hide a write past
        // the limit from the sanitizer.
        auto factors = std::make_unique<uint8[]>(count);
        // make_unique fills the array with zeros, and 0 is also the factor expected below.
        // Overwriting it with 0xEE first makes a byte the export never wrote stand out.
        std::fill_n(factors.get(), count, uint8(0xEE));
        ASSERT_FALSE(mmsFailed(f.exportArrayFast(blob.data(), &written, uint32(blob.size()), "A", fast, first, last,
                                                 2, 0, 0, 0, 7, 0, factors.get(), count)));
        EXPECT_GT(written, 0u);
        // Every exported block wrote its factor (0: nothing was set with a factor).
        for (uint32 i = 0; i < count; ++i) {
            // Within the count every byte must have turned from 0xEE to 0, so an export that
            // writes too few factors fails here, while one that writes too many is left to the
            // sanitizer.
            EXPECT_EQ(factors[i], 0u) << i;
        }
    }
}

} // namespace
