// The sync-status record, its place in the "Status" database and the directory send filter.
#include "velum_BasaltDirSyncStrategy.h"
#include "velum_SyncStatusInfo.h"

#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

using BASALT::BasaltDirSyncStrategy;
using BASALT::DirSyncStatusInfo;
using BASALT::SyncStatusInfo;

namespace {

// These tests cover a file-name send filter, then a record of sync counters, first in memory and
// then written to a parameter database. The database test builds a "Status" database in slot 1 of
// the process-wide collection from the descriptor file, writes the record with setToPDB and reads
// each row back by its address. The component repository is shared by the process too, so the test
// clears it before use and clears it again at the end.
constexpr unsigned kStatus = 1;

std::string shippedStatus() {
    std::ifstream in(std::string(VELUM_DESCRIPTOR_SOURCE_DIR) + "/Status_1.json", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each counter gets a value of its own, 100 for index 0, 101 for index 1 and so on, so a value
// that lands in the wrong row shows up.
SyncStatusInfo counting() {
    SyncStatusInfo s;
    for (unsigned k = 0; k < SyncStatusInfo::COUNT; ++k) s.setCount(k, 100 + k);
    return s;
}

}  // namespace

TEST(DirSyncFilter, ExtensionRule) {
    BasaltDirSyncStrategy vlms;
    ASSERT_EQ(vlms.set(nullptr, "vlms"), 0u);
    BasaltDirSyncStrategy none;
    ASSERT_EQ(none.set(nullptr, nullptr), 0u);
    EXPECT_EQ(none.extension(), "");
    struct Case {
        const char* name;
        bool withVlms;
        bool withNone;
    };
    // The text after the last dot decides, ignoring case: "a.b.VLMS" passes, while "x.vlms.bak"
    // ends in "bak" and is held back. The whole extension must match, so "vlm" and "vlmss" are
    // held back too. With no extension set, only the null name is filtered.
    const Case cases[] = {
        {"a.vlms", false, false},  {"a.b.VLMS", false, false}, {"a.VlMs", false, false},
        {"x.vlms.bak", true, false}, {"noext", true, false},   {"a.", true, false},
        {"a.vlm", true, false},    {"a.vlmss", true, false},   {".vlms", false, false},
        {nullptr, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
        EXPECT_EQ(vlms.isSendFiltered(c.name), c.withVlms);
        EXPECT_EQ(none.isSendFiltered(c.name), c.withNone);
    }
    // Only ASCII letters change case.
    BasaltDirSyncStrategy accent;
    ASSERT_EQ(accent.set(nullptr, "\xc3\xa9"), 0u);
    // The two names differ only in the last byte, A9 against 89, which are the lower and upper
    // case of one accented letter in UTF-8. They count as different extensions.
    EXPECT_FALSE(accent.isSendFiltered("a.\xc3\xa9"));
    EXPECT_TRUE(accent.isSendFiltered("a.\xc3\x89"));
}

TEST(SyncStatusRecord, CountsCompareAndAdd) {
    DirSyncStatusInfo a{3, 1};
    DirSyncStatusInfo b{3, 1};
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    b.requestedNum = 2;
    EXPECT_TRUE(a != b);
    a += DirSyncStatusInfo{4, 5};
    EXPECT_EQ(a.initSyncNum, 7u);
    EXPECT_EQ(a.requestedNum, 6u);

    SyncStatusInfo fresh;
    for (unsigned k = 0; k < SyncStatusInfo::COUNT; ++k) EXPECT_EQ(fresh.count(k), 0u);
    EXPECT_TRUE(fresh.isSnapshotInitSyncFinished());
    EXPECT_TRUE(fresh.isLibraryInitSyncFinished());
    SyncStatusInfo other;
    other.setCount(SyncStatusInfo::LIBRARY_REQUESTED, 1);
    EXPECT_TRUE(fresh != other);
    EXPECT_FALSE(fresh == other);
    // One outstanding library item makes only the library unfinished; the snapshot answer depends
    // on its own counter.
    other.setCount(SyncStatusInfo::LIBRARY_INIT, 1);
    EXPECT_FALSE(other.isLibraryInitSyncFinished());
    EXPECT_TRUE(other.isSnapshotInitSyncFinished());
}

TEST(SyncStatusRecord, WritesBothDirectionsAtX) {
    // No valid "Status" database: nothing written, 0.
    EXPECT_EQ(counting().setToPDB(3, true), 0u);

    PDB::ReadWriteMutex lock;
    ASSERT_EQ(0u, PDB::getComponentInfoRepository().clear());
    const PDB::ComponentInfo info = PDB::parseComponentInfoJSON(shippedStatus().c_str());
    ASSERT_TRUE(info.isValid());
    ASSERT_EQ(0u, PDB::getComponentInfoRepository().addComponentInfo(info));
    // The database gets a pointer to the local lock, so it is destroyed before the test returns.
    ASSERT_EQ(0u, PDB::createPDB(kStatus, "Status", &lock, 0));
    PDB::IParameterDB& db = PDB::gPDBCollection[kStatus];
    ASSERT_EQ(0u, db.addComponent(PDB::UniqId(0), "Status", 1, 0, 0, 0));
    // Row k belongs to counter k, so the order must follow the counter indexes: rows[2] must read
    // back 102.
    const char* const rows[] = {"Snapshot/InitSyncNum",     "Snapshot/RequestedNum",
                                "ParameterSet/InitSyncNum", "ParameterSet/RequestedNum",
                                "FileStorage/InitSyncNum",  "FileStorage/RequestedNum",
                                "Library/InitSyncNum",      "Library/RequestedNum"};
    auto read = [&](const std::string& address, unsigned x) {
        HVariant v;
        (void)db.getVariant(v, db.getAddressId(PDB::UniqId(0), address.c_str()), x, 0, nullptr, 0);
        return v.toUInt32();
    };
    ASSERT_EQ(counting().setToPDB(3, true), 0u);
    for (unsigned k = 0; k < SyncStatusInfo::COUNT; ++k) {
        SCOPED_TRACE(rows[k]);
        // The flag picks the direction: true writes under "DirSyncFrom" only, and only at x = 3,
        // so the other direction and x = 0 still read 0.
        EXPECT_EQ(read(std::string("DirSyncFrom/") + rows[k], 3), 100 + k);
        EXPECT_EQ(read(std::string("DirSyncTo/") + rows[k], 3), 0u);
        EXPECT_EQ(read(std::string("DirSyncFrom/") + rows[k], 0), 0u);
    }
    ASSERT_EQ(counting().setToPDB(3, false), 0u);
    for (unsigned k = 0; k < SyncStatusInfo::COUNT; ++k) {
        EXPECT_EQ(read(std::string("DirSyncTo/") + rows[k], 3), 100 + k) << rows[k];
    }
    (void)PDB::destroyPDB(kStatus);
    (void)PDB::getComponentInfoRepository().clear();
}
