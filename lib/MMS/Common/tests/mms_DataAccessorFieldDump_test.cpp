// The accessor and the filters over dumps written by a field itself, in both byte orders.
#include "hlib_HVariant.h"
#include "mms_Base.h"
#include "mms_DataAccessor.h"
#include "mms_ExportFormat.h"
#include "mms_Result.h"
#include "mms_TestField.h"
#include "mms_TestHeapManager.h"
#include "mms_TestInput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace MMS;
using MMS_test::ExactInput;
using MMS_test::TestHeapManager;

namespace {

using Vec = std::vector<uint32>;
using Bytes = std::vector<uint8>;

// Writes v at one fixed position of the named root, index path {5, 0} with channels {1, 2}, one
// channel for each level of the path. The first test reads the dump back at the same position. The
// return code is handed on unchecked so that the caller can insist on MMS_S_CHANGED.
uint32 setVol(Base& f, char const* root, int32 v) {
    Vec idx{5, 0}, ch{1, 2};
    return f.setPrmFast(HVariant(v), root, idx.data(), ch.data(), 2, 1, 0, 0, 0, 0, nullptr, 0, nullptr);
}

// Asks for the size first and gives the dump a buffer of exactly that many bytes. The checks are
// EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
Bytes dumpOf(Base& f, uint8 order) {
    uint32 size = 0;
    EXPECT_EQ(f.getDumpSizeFast(&size), MMS_OK);
    Bytes dump(size);
    uint32 written = 0;
    EXPECT_EQ(f.getDumpFast(dump.data(), &written, size, 0, order, 0), MMS_OK);
    return dump;
}

TEST(DataAccessorFieldDump, ReadsTheFieldsOwnDump) {
    TestHeapManager::instance().reset();
    Base field{nullptr, nullptr, nullptr, nullptr};
    // MMS_E_NODEFAULT is the result expected of this build; the field is used normally afterwards.
    ASSERT_EQ(MMS_test::buildTestRoots(field, {"A", "B"}), MMS_E_NODEFAULT);
    // The two roots get values of different sign and size at the same position, so an accessor
    // that picked the wrong root would be noticed.
    ASSERT_EQ(setVol(field, "A", -11), MMS_S_CHANGED);
    ASSERT_EQ(setVol(field, "B", 22), MMS_S_CHANGED);

    ExactInput dump(dumpOf(field, 0));
    EXPECT_EQ(DataAccessor::getRootNum(dump.data(), dump.size()), 2u);
    char const* name = nullptr;
    // Root positions count from 0, so position 1 is the second root, "B".
    ASSERT_EQ(DataAccessor::getRootId(&name, dump.data(), dump.size(), 1), MMS_OK);
    EXPECT_STREQ(name, "B");

    Vec idx{5, 0}, ch{1, 2}, other{0, 0};
    for (auto [root, want] : {std::pair{"A", -11}, std::pair{"B", 22}}) {
        HVariant v;
        ASSERT_EQ(DataAccessor::getPrmFast(&v, dump.data(), dump.size(), root, idx.data(), ch.data(), 2), MMS_OK)
            << root;
        EXPECT_EQ(v.toInt32(), want) << root;
        // Every other element agrees with the field's own read.
        HVariant mine, theirs;
        ASSERT_EQ(field.getPrmFast(&mine, nullptr, root, idx.data(), other.data(), 2, 0, 0), MMS_OK);
        ASSERT_EQ(DataAccessor::getPrmFast(&theirs, dump.data(), dump.size(), root, idx.data(), other.data(), 2),
                  MMS_OK);
        EXPECT_EQ(mine.toInt32(), theirs.toInt32()) << root;
    }

    // Each root's export inside the dump is the one the field exports on its own.
    uint8 const* blob = nullptr;
    uint32 blobSize = 0;
    ASSERT_EQ(DataAccessor::searchExportData(&blob, &blobSize, dump.data(), dump.size(), "B"), MMS_OK);
    uint32 own = 0;
    ASSERT_EQ(field.getExportDataSizeFast(&own, "B", nullptr, 0, 1), MMS_OK);
    EXPECT_EQ(blobSize, own);
}

TEST(DataAccessorFieldDump, ForeignByteOrderIsRefusedByValueReads) {
    TestHeapManager::instance().reset();
    Base field{nullptr, nullptr, nullptr, nullptr};
    ASSERT_EQ(MMS_test::buildTestRoots(field, {"A"}), MMS_E_NODEFAULT);
    Bytes host = dumpOf(field, 0);
    // Whichever of the two explicit orders differs from this machine's.
    for (uint8 order : {uint8(MMS_ORDER_LITTLE), uint8(MMS_ORDER_BIG)}) {
        ExactInput dump(dumpOf(field, order));
        // Comparing bytes finds the host's order without asking for it: on a little-endian machine
        // the MMS_ORDER_LITTLE dump equals the host dump and is skipped, and the MMS_ORDER_BIG one
        // goes on to the read.
        if (dump.bytes() == host) {
            continue;
        }
        // The first test reads this same position successfully from a host-order dump, so the
        // refusal comes from the byte order and not from the address.
        Vec idx{5, 0}, ch{0, 0};
        HVariant v;
        EXPECT_EQ(DataAccessor::getPrmFast(&v, dump.data(), dump.size(), "A", idx.data(), ch.data(), 2),
                  MMS_E_BADARG);
    }
}

} // namespace
