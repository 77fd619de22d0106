#include "pdb_ComponentInfoRepository.h"
#include "pdb_Defs.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDB.h"
#include "pdb_ParameterDBFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace PDB;
using namespace pdb_test;

namespace {

constexpr uint32 kElements = 64;
constexpr int kWriters = 4;
constexpr int kSubscribers = 2;
constexpr int kWritesPerWriter = 3000;

ComponentInfo typeGrid() {
    ComponentInfo t;
    EXPECT_EQ(0u, t.initialize("Grid", 1, 1, 1, 1, 1, nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, t.addAddressSINT32("V", kElements, 1, nullptr, nullptr, -1, 1000000, 0, 0, 1, 1,
                                     ParamAttr(ParamAttr::RECALLABLE, 0), nullptr, nullptr, nullptr));
    return t;
}

// Wakes its thread as an application thread's event would.
class EventSubscriber : public IParameterDBCallback {
public:
    uint32 rawCallbackChangePDBConfig() override { return 0; }
    uint32 rawCallbackSetPDBParameter() override {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_event = true;
        }
        m_cond.notify_one();
        return 0;
    }
    // True when an event came; false once stop is set and no event is pending.
    bool wait(std::atomic<bool> const& stop) {
        std::unique_lock<std::mutex> g(m_mutex);
        m_cond.wait(g, [&] { return m_event || stop.load(); });
        bool const had = m_event;
        m_event = false;
        return had;
    }
    void kick() {
        std::lock_guard<std::mutex> g(m_mutex);
        m_cond.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_event = false;
};

// kSubscribers threads, each subscribed to db with an id of its own, that collect whenever their
// event comes and once more when stopped, handing each pass's positions to pass(s, positions).
class Collectors {
public:
    Collectors(ParameterDB& db, std::function<void(int, std::vector<Found> const&)> pass) {
        for (int s = 0; s < kSubscribers; ++s) {
            m_threads.emplace_back([this, &db, pass, s] {
                uint32 const id = 0x10000u * uint32(s + 1);
                EXPECT_EQ(0u, db.addDirtyFlag(id, &m_events[s], SubscribeAttr(0)));
                m_subscribed.fetch_add(1);
                while (m_events[s].wait(m_stop)) {
                    pass(s, collect(db, id));
                }
                pass(s, collect(db, id));
            });
        }
        while (m_subscribed.load() != kSubscribers) {
            std::this_thread::yield();
        }
    }
    ~Collectors() { finish(); }
    // Stops them after their last pass.
    void finish() {
        m_stop.store(true);
        for (EventSubscriber& e : m_events) {
            e.kick();
        }
        for (std::thread& t : m_threads) {
            if (t.joinable()) {
                t.join();
            }
        }
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_subscribed{0};
    EventSubscriber m_events[kSubscribers];
    std::vector<std::thread> m_threads;
};

} // namespace

TEST(ParameterDBThreads, NoUpdateIsLost) {
    (void)getComponentInfoRepository().addComponentInfo(typeGrid());
    ReadWriteMutex lock;
    ParameterDB db;
    ASSERT_EQ(0u, db.initialize(10, "Component", &lock));
    ASSERT_EQ(0u, db.addComponent(UniqId(1), "Grid", 1, 0, 0, 0));

    std::vector<std::vector<int32>> seen(kSubscribers, std::vector<int32>(kElements, 0));
    Collectors collectors(db, [&](int s, std::vector<Found> const& pass) {
        for (Found const& f : pass) {
            uint32 const x = std::get<2>(f);
            seen[s][x] = db.getSInt32(std::get<0>(f), std::get<1>(f), x, 0, nullptr, 0, nullptr);
        }
    });

    // Each writer owns every fourth element, so its last write there is the element's last value.
    std::vector<int32> last(kElements, 0);
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            AddressId const id("Component", UniqId(1), "V");
            for (int i = 1; i <= kWritesPerWriter; ++i) {
                uint32 const x = uint32(w) + kWriters * uint32(i % (kElements / kWriters));
                int32 const v = i;
                uint32 const r =
                    (i % 2 == 0) ? db.setSInt32(id, x, 0, v, 255) : db.setSInt32(0, 0, x, 0, v, 255);
                ASSERT_EQ(0u, r);
                last[x] = v;
            }
        });
    }
    for (std::thread& t : writers) {
        t.join();
    }
    collectors.finish();
    for (int s = 0; s < kSubscribers; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(last, seen[s]);
    }
}

namespace {

constexpr uint32 kSparseAddresses = 67;
constexpr uint32 kSparseX = 40;
constexpr uint32 kSparseY = 60;

// 66 addresses of 40 elements, then one of 40 × 60: more records than one word of the scan's record
// summary, and an array wider than one word of a flag array's own.
ComponentInfo typeSparse() {
    ComponentInfo t;
    ParamAttr const attr(ParamAttr::RECALLABLE, 0);
    EXPECT_EQ(0u, t.initialize("Sparse", 1, 1, 1, kSparseX, kSparseY, nullptr, nullptr, nullptr));
    for (uint32 i = 0; i + 1 < kSparseAddresses; ++i) {
        EXPECT_EQ(0u, t.addAddressSINT32(("V" + std::to_string(i)).c_str(), 0x10000001, 1, nullptr, nullptr, 0,
                                         1000000000, 0, 0, 1, 1, attr, nullptr, nullptr, nullptr));
    }
    EXPECT_EQ(0u, t.addAddressSINT32("Big", 0x10000001, 0x10000001, nullptr, nullptr, 0, 1000000000, 0, 0, 1, 1,
                                     attr, nullptr, nullptr, nullptr));
    return t;
}

uint32 sparseYSize(uint32 a) {
    return a + 1 == kSparseAddresses ? kSparseY : 1;
}

} // namespace

// Two threads write random elements of two components while two subscribers collect on threads of
// their own: every element written is found by each subscriber, never more often than it was written,
// and each pass reports its positions once each, in component, address and element order.
TEST(ParameterDBThreads, RandomWritesAreEachFoundOncePerSubscriber) {
    (void)getComponentInfoRepository().addComponentInfo(typeSparse());
    ReadWriteMutex lock;
    ParameterDB db;
    ASSERT_EQ(0u, db.initialize(10, "Component", &lock));
    for (uint32 c = 0; c < 2; ++c) {
        ASSERT_EQ(0u, db.addComponent(UniqId(1 + c), "Sparse", 1, kSparseX, kSparseY, 0));
    }
    uint32 const perComponent = (kSparseAddresses - 1) * kSparseX + kSparseX * kSparseY;
    auto indexOf = [&](uint32 c, uint32 a, uint32 x, uint32 y) {
        uint32 const before = a < kSparseAddresses - 1 ? a * kSparseX : (kSparseAddresses - 1) * kSparseX;
        return c * perComponent + before + x * sparseYSize(a) + y;
    };
    std::vector<std::atomic<uint32>> written(2 * perComponent);

    std::vector<std::vector<uint32>> found(kSubscribers, std::vector<uint32>(written.size(), 0));
    std::atomic<int> disorder(0);
    Collectors collectors(db, [&](int s, std::vector<Found> const& pass) {
        for (size_t i = 0; i < pass.size(); ++i) {
            auto const [c, a, x, y] = pass[i];
            if (i > 0 && !(pass[i - 1] < pass[i])) {
                disorder.fetch_add(1);
            }
            ++found[s][indexOf(c, a, x, y)];
        }
    });

    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w) {
        writers.emplace_back([&, w] {
            std::mt19937 random(104 + w);
            // Values only this writer uses, so that every write changes its element.
            int32 value = w;
            for (int i = 0; i < kWritesPerWriter; ++i) {
                uint32 const c = random() % 2;
                // Mostly the few addresses a live show moves, now and then anything.
                uint32 const a = random() % 4 == 0 ? random() % kSparseAddresses : 3 + random() % 3;
                uint32 const x = random() % kSparseX;
                uint32 const y = random() % sparseYSize(a);
                value += 2;
                ASSERT_EQ(0u, db.setSInt32(c, a, x, y, value, 255));
                written[indexOf(c, a, x, y)].fetch_add(1);
            }
        });
    }
    for (std::thread& t : writers) {
        t.join();
    }
    collectors.finish();
    EXPECT_EQ(0, disorder.load());
    for (int s = 0; s < kSubscribers; ++s) {
        int missed = 0;
        int extra = 0;
        for (size_t i = 0; i < written.size(); ++i) {
            uint32 const w = written[i].load();
            missed += w != 0 && found[s][i] == 0 ? 1 : 0;
            extra += found[s][i] > w ? 1 : 0;
        }
        EXPECT_EQ(0, missed) << s;
        EXPECT_EQ(0, extra) << s;
    }
}
