// The model field collections: their row tables, the fields they fetch from the process-wide
// broker and give back, and their class semaphore. Whatever touches the process-wide broker or a
// class's cache runs in a fresh child, because both live for the process.
#include "devctrl_MMSInstanceBroker.h"
#include "devctrl_MMSMutex.h"
#include "mms_Field.h"
#include "mmsf_FieldCollectionForKRVa.h"
#include "mmsf_FieldCollectionForZR.h"
#include "oswrap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace mmsf_field_collection_test {

using DeviceControl::MMSInstanceBroker;
using DIVOZAV::FieldCollectionForKRVa;
using DIVOZAV::FieldCollectionForZR;

constexpr unsigned int kNone = 0xFFFFFFFFu;

struct RowCase {
    unsigned int id;
    unsigned int zrId;     // kNone: the null row
    const char* zrName;
    unsigned int krvaId;
};

TEST(FieldCollection, RowTables) {
    const std::vector<RowCase> cases = {
        {0, 0, "Mixing", 0},          {2, 2, "FX", 2},
        {3, 3, "Setup", kNone},       {4, 4, "StaticSetup", 4},
        {5, 5, "Security", kNone},    {6, 6, "Volatile", 6},
        {10, 10, "SceneList", kNone}, {15, 15, "ConsoleSetup", kNone},
        {16, 16, "Diagnostics", 16},  {17, 17, "ConsoleStatus", 17},
        {18, kNone, nullptr, kNone},  {0xFFFFFFFFu, kNone, nullptr, kNone},
    };
    FieldCollectionForZR zr;
    FieldCollectionForKRVa krva;
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.zrId, zr.fieldInfo(c.id).id);
        EXPECT_EQ(c.krvaId, krva.fieldInfo(c.id).id);
        if (c.zrName != nullptr) {
            EXPECT_STREQ(c.zrName, zr.fieldInfo(c.id).name);
        } else {
            EXPECT_EQ(&DIVOZAV::FieldCollection::m_NullInfo, &zr.fieldInfo(c.id));
        }
        if (c.krvaId == kNone) {
            EXPECT_EQ(&DIVOZAV::FieldCollection::m_NullInfo, &krva.fieldInfo(c.id));
            EXPECT_EQ(nullptr, krva.fieldInfo(c.id).name);
        } else {
            EXPECT_STREQ(c.zrName, krva.fieldInfo(c.id).name);
        }
    }
    EXPECT_STREQ("Diag", zr.fieldInfo(16).shortName);
    EXPECT_EQ(3u, zr.fieldInfo(4).valueB);
    EXPECT_EQ(18u, zr.fieldNum());
    EXPECT_EQ(18u, krva.fieldNum());
}

// Every field of the table but "Security", each a field of its own, registered at the
// process-wide broker.
class RegisteredFields {
public:
    RegisteredFields() {
        EXPECT_EQ(0u, MMSInstanceBroker::getInstance().initialize(m_mutex, nullptr));
        FieldCollectionForZR zr;
        for (unsigned int id = 0; id < 18; ++id) {
            m_fields[id].emplace(nullptr, nullptr, nullptr, nullptr, nullptr);
            if (id != 5) {
                EXPECT_EQ(0u, MMSInstanceBroker::getInstance().registerMmsInstance(
                                  &*m_fields[id], zr.fieldInfo(id).name, MMSInstanceBroker::PERMISSION_ALL, 0));
            }
        }
    }
    MMS::IField* operator[](unsigned int id) { return &*m_fields[id]; }

private:
    DeviceControl::MMSMutex m_mutex{nullptr, nullptr};
    // In place: a field allocated with new comes from the parameter memory's heap.
    std::optional<MMS::Field> m_fields[18];
};

int fieldsFromTheBroker() {
    RegisteredFields fields;
    FieldCollectionForZR zr;
    FieldCollectionForKRVa krva;
    FieldCollectionForKRVa otherKrva;
    for (unsigned int id = 0; id < 19; ++id) {
        EXPECT_EQ(nullptr, zr.field(id)) << id;
        EXPECT_EQ(nullptr, krva.field(id)) << id;
    }
    EXPECT_EQ(0u, FieldCollectionForZR::initialize());
    EXPECT_EQ(0u, FieldCollectionForKRVa::initialize());
    for (unsigned int id = 0; id < 18; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(id == 5 ? nullptr : fields[id], zr.field(id));
        const bool krvaHasIt = krva.fieldInfo(id).id == id;
        EXPECT_EQ(krvaHasIt ? fields[id] : nullptr, krva.field(id));
        EXPECT_EQ(krva.field(id), otherKrva.field(id));
    }
    EXPECT_EQ(nullptr, zr.field(18));
    EXPECT_EQ(fields[6], zr.field(6));

    // A pointer stays cached while someone else still holds a reference to it when it is given
    // back: the caller's own to "Status", and ZR's fields that KRVa still holds.
    MMS::IField* status = nullptr;
    EXPECT_EQ(0u, MMSInstanceBroker::getInstance().getField(&status, "Status"));
    EXPECT_EQ(0u, FieldCollectionForZR::finalize());
    EXPECT_EQ(nullptr, zr.field(3));
    EXPECT_EQ(fields[4], zr.field(4));
    // One instance's finalize empties the cache of every instance of its class.
    EXPECT_EQ(0u, otherKrva.finalize());
    EXPECT_EQ(nullptr, krva.field(4));
    EXPECT_EQ(fields[7], krva.field(7));
    EXPECT_EQ(0u, MMSInstanceBroker::getInstance().releaseField(&status, "Status"));

    // Every reference went back: each owner leaves at once.
    for (unsigned int id = 0; id < 18; ++id) {
        if (id == 5) {
            continue;
        }
        MMS::IField* out = nullptr;
        EXPECT_EQ(0u, MMSInstanceBroker::getInstance().unregisterMmsInstance(&out, zr.fieldInfo(id).name)) << id;
        EXPECT_EQ(fields[id], out) << id;
    }
    return ::testing::Test::HasFailure() ? 1 : 0;
}

TEST(FieldCollection, FieldsFromTheBroker) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exit(fieldsFromTheBroker()), ::testing::ExitedWithCode(0), "");
}

int oneSemaphoreFromTwoFirstCallers() {
    std::atomic<int> ready{0};
    auto first = [&ready] {
        ready.fetch_add(1);
        while (ready.load() < 2) {
            std::this_thread::yield();
        }
        EXPECT_EQ(0u, FieldCollectionForKRVa::initialize());
    };
    std::thread a(first);
    std::thread b(first);
    a.join();
    b.join();
    // The kernel layer keeps 9 characters of "FieldCollectionForKRVa".
    uint16 id = 0;
    EXPECT_EQ(OSWRAP_E_OK, oswrap_VinqSem(&id, "FieldColl"));
    EXPECT_EQ(OSWRAP_E_OK, oswrap_DelSem(id));
    EXPECT_EQ(OSWRAP_E_NONAME, oswrap_VinqSem(&id, "FieldColl"));
    return ::testing::Test::HasFailure() ? 1 : 0;
}

TEST(FieldCollection, OneSemaphoreFromTwoFirstCallers) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exit(oneSemaphoreFromTwoFirstCallers()), ::testing::ExitedWithCode(0), "");
}

} // namespace mmsf_field_collection_test
