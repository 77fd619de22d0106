// Record reads hold the database for the whole record: a write of another thread meanwhile runs its
// link procedure and reaches an attribute-0 subscriber.
#include "pdb_ParameterDBFixture.h"
#include "pdb_PresetContentsList.h"
#include "pdb_RecordFixture.h"
#include "pdb_SnapshotContentsList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using namespace PDB;
using namespace pdb_test;

namespace {

// The more elements a record has, the longer a read of it takes and the likelier it is that a
// write comes in meanwhile.
constexpr uint32 kBig = 1000;
// These indexes are the order in which bigType adds the addresses, so the two must change
// together.
constexpr uint32 kAddrBig = 0, kAddrP = 1, kAddrQ = 2;

// A write of P is mirrored into Q by its link procedure.
class MirrorStrategy : public ParameterStrategy {
public:
    uint32 linkParameterProc(IParameterDB& db, uint32 c, uint32 a, uint32 x, uint32 y, ParameterInfo const&,
                             HVariant const& newValue, HVariant const&, uint8) const override {
        // Only P is mirrored. If the write of Q runs the procedure again, it does nothing, so the
        // link cannot go round in a loop.
        if (a == kAddrP) {
            links.fetch_add(1);
            (void)db.setVariant(c, kAddrQ, x, y, newValue, 255);
        }
        return 0;
    }
    // Mutable because the procedure is const, and atomic because writes can come from more than
    // one thread.
    mutable std::atomic<int> links{0};
};

ComponentInfo bigType(ParameterStrategy const* strategy) {
    ParamAttr const attr(ParamAttr::RECALLABLE | ParamAttr::NON_VOLATILE, 0);
    ComponentInfo t;
    EXPECT_EQ(0u, t.initialize("Big", 1, 1, 1, 1, 1, nullptr, nullptr, strategy));
    EXPECT_EQ(0u, t.addAddressUINT32("Big", kBig, 1, nullptr, nullptr, 0, 1000000, 0, 0, 1, 1, attr, nullptr, nullptr,
                                     nullptr));
    EXPECT_EQ(0u, t.addAddressUINT32("P", 1, 1, nullptr, nullptr, 0, 1000000, 0, 0, 1, 1, attr, nullptr, nullptr,
                                     nullptr));
    EXPECT_EQ(0u, t.addAddressUINT32("Q", 1, 1, nullptr, nullptr, 0, 1000000, 0, 0, 1, 1, attr, nullptr, nullptr,
                                     nullptr));
    return t;
}

std::vector<uint8> record(PresetContentsItem const& item, IParameterDB const& db, UniqId const& uid) {
    std::vector<uint8> out(item.exportBinarySize(db, uid, true));
    EXPECT_EQ(0u, item.exportBinary(db, uid, out.data(), static_cast<uint32>(out.size()), 0, true));
    return out;
}

}  // namespace

class ContentsRecordThreads : public RecordFixture {};

TEST_F(ContentsRecordThreads, NoWriteOfAnotherThreadIsLostDuringARecordRead) {
    // Static because the type put into the repository points to the strategy and may be there
    // after the test body has ended.
    static MirrorStrategy strategy;
    (void)getComponentInfoRepository().addComponentInfo(bigType(&strategy));
    IParameterDB& db = makeDB("Component", {10, 20});
    ASSERT_EQ(0u, db.addComponent(UniqId(1), "Big", 1, 0, 0, 0));
    uint32 const c = db.getComponentIndex(UniqId(1));
    for (uint32 x = 0; x < kBig; ++x) {
        // No element is written with its default of 0, so each record carries a thousand set
        // values.
        ASSERT_EQ(0u, db.setUInt32(c, kAddrBig, x, 0, x + 1, 255));
    }
    CountingSubscriber subscriber;
    uint32 const subscriberId = 0x00070001u;
    // An attribute-0 subscriber is not marked for writes made during a recall. A write that ran
    // while a record read had the database recalling would therefore be missing from its marks.
    ASSERT_FALSE(HLIB_FAILED(db.addDirtyFlag(subscriberId, &subscriber, SubscribeAttr(0))));

    PresetContentsList list;
    ASSERT_EQ(0u, list.addParameter(db, UniqId(1), "Big", PresetContentsItem::kAllPositions, 0));
    ASSERT_EQ(0u, list.addComponent(db, UniqId(10)));
    // The records are exported before the thread starts, so the reader only reads these bytes. The
    // second one is taken from component 10 and later read into component 20.
    std::vector<uint8> const elements = record(list.item(0), db, UniqId(1));
    std::vector<uint8> const component = record(list.item(1), db, UniqId(10));
    SnapshotContentsList snap;
    ASSERT_EQ(0u, snap.addParameter(db, UniqId(1), "Big", SnapshotContentsItem::kAllPositions, 0));
    std::vector<uint8> snapshot(snap.item(0).exportBinarySize(true));
    ASSERT_EQ(0u, snap.item(0).exportBinary(snapshot.data(), static_cast<uint32>(snapshot.size()), 0, true));
    (void)collect(db, subscriberId);

    // The collect above has taken the marks left by the setup, so the loop starts with none
    // pending.
    std::atomic<bool> done(false);
    std::atomic<int> reads(0);
    // New items are built on each round, so the two threads share the database and the counters
    // but no item.
    std::thread reader([&] {
        while (!done.load()) {
            PresetContentsItem item;
            EXPECT_EQ(0u, item.importBinary(db, UniqId(1), elements.data(), static_cast<uint32>(elements.size()),
                                            true, ImportAttr(), false));
            EXPECT_EQ(0u, item.importBinary(db, UniqId(20), component.data(), static_cast<uint32>(component.size()),
                                            true, ImportAttr(), false));
            SnapshotContentsItem s;
            EXPECT_EQ(0u, s.importBinary(snapshot.data(), static_cast<uint32>(snapshot.size()), true, ImportAttr()));
            reads.fetch_add(1);
        }
    });

    constexpr uint32 kWrites = 200;
    int lostWrites = 0, lostLinks = 0;
    for (uint32 i = 1; i <= kWrites; ++i) {
        // i differs from the value before it, so each write is a real change and has to mark P,
        // and Q through the link.
        ASSERT_FALSE(HLIB_FAILED(db.setUInt32(c, kAddrP, 0, 0, i, 255)));
        // Collecting after each write ties a missing mark to that write. The reader may add marks
        // of its own, so only P and Q are looked for.
        std::vector<Found> const found = collect(db, subscriberId);
        auto seen = [&](uint32 a) {
            return std::find(found.begin(), found.end(), Found(c, a, 0, 0)) != found.end();
        };
        lostWrites += seen(kAddrP) ? 0 : 1;
        lostLinks += seen(kAddrQ) ? 0 : 1;
        if (i == kWrites / 2) {
            // Let the reader run at least once with writes on both sides of it.
            while (reads.load() < 1) {
                std::this_thread::yield();
            }
        }
    }
    done.store(true);
    // The reader has to be finished before the checks below, which look at the state it leaves
    // behind.
    reader.join();
    EXPECT_EQ(0, lostWrites);
    EXPECT_EQ(0, lostLinks);
    // One link per write: a write whose procedure was suppressed would leave the count below 200,
    // and Q would not end at 200 if the last one was lost.
    EXPECT_EQ(int(kWrites), strategy.links.load());
    EXPECT_EQ(kWrites, db.getUInt32(c, kAddrQ, 0, 0, nullptr, 0, nullptr));
    // Both states must be off again once the last read has ended.
    EXPECT_FALSE(db._IsRecalling());
    EXPECT_FALSE(db._IsLinkSuppressed());
}
