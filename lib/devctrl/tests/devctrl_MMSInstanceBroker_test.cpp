// The broker: its name tree, registration and permissions, the leaving flow with its events,
// updateFacadeEx, and facades taken and dropped by several tasks while the owner leaves.
#include "devctrl_Facade.h"
#include "devctrl_IFieldWrapper.h"
#include "devctrl_MMSInstanceBroker.h"
#include "hlib_HVariant.h"
#include "mms_Field.h"
#include "mms_Result.h"
#include "mms_TestField.h"
#include "mms_TestMutex.h"
#include "oswrap.h"
#include "transfercommands_CommandRepository.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using DeviceControl::IFacade;
using DeviceControl::MMSInstanceBroker;
using DeviceControl::ReadwriteFacade;

namespace {

using Events = std::vector<std::pair<uint16, uint32>>;

// Called under the broker's lock: records only.
class RecordingNotifier : public DeviceControl::IBrokerNotifier {
public:
    // Runs on whichever task caused the event, hence the mutex of its own. Calling back into the
    // broker from here would mean entering it while its lock is held.
    void onItemEvent(uint16 owner, uint32 event) override {
        std::lock_guard<std::mutex> g(m_mutex);
        m_events.emplace_back(owner, event);
        m_cv.notify_all();
    }
    // Returns a copy made under the mutex, so a test can compare it while other tasks keep adding
    // events.
    Events events() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_events;
    }
    void clear() {
        std::lock_guard<std::mutex> g(m_mutex);
        m_events.clear();
    }
    // Waits (20 s at most) until the event arrived, and consumes it.
    bool waitFor(uint16 owner, uint32 event) {
        std::unique_lock<std::mutex> g(m_mutex);
        // The predicate searches the whole list before it waits, so an event that arrived ahead of
        // the call is found and not missed.
        bool const seen = m_cv.wait_for(g, std::chrono::seconds(20), [&] {
            for (auto const& e : m_events) {
                if (e.first == owner && e.second == event) {
                    return true;
                }
            }
            return false;
        });
        // Empties the list completely, including other events and repetitions of the awaited one,
        // and does so after a timeout too. The next wait needs an event that arrives later.
        m_events.clear();
        return seen;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    Events m_events;
};

// The id belongs to the thread that calls this, so it must be fetched on the task whose id is
// meant. The top bit of the return code marks a failure.
uint16 myTask() {
    uint16 id = 0;
    EXPECT_FALSE(oswrap_GetTskId(&id) & 0x80000000u);
    return id;
}

// Runs fn on a thread of its own, so that it acts as another task.
template <typename Fn> void onOtherTask(Fn&& fn) {
    // Joins before returning, so a function that captures the caller's locals by reference is
    // finished while they still exist.
    std::thread(std::forward<Fn>(fn)).join();
}

class Broker : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(MMS_test::buildTestRoots(field, {"A"}), MMS::MMS_E_NODEFAULT);
        // The broker takes part in a test only after this call; BrokerInit shows that its
        // operations are refused beforehand.
        ASSERT_EQ(broker.initialize(brokerMutex, &notifier), 0u);
    }

    // The field's locks are taken inside the broker's (subscriptions): two mutexes.
    MMS_test::StdMutex brokerMutex;
    MMS_test::StdMutex mutex;
    MMS::Field field{nullptr, &mutex, nullptr, nullptr, nullptr};
    RecordingNotifier notifier;
    // Declared last and therefore destroyed first, while the mutexes, the field and the notifier
    // it was given are still alive.
    MMSInstanceBroker broker;
};

// Uses no fixture, because that one initialises its broker. Calls that would otherwise fail for an
// unknown name must report 0x80000009 first.
TEST(BrokerInit, EverythingWaitsForInitialize) {
    MMSInstanceBroker broker;
    MMS_test::StdMutex mutex;
    MMS::IField* field = nullptr;
    IFacade* facade = nullptr;
    MMSInstanceBroker::CATEGORY_ITEM_TYPE type{};
    std::vector<std::function<uint32()>> const calls = {
        [&] { return broker.createVirtualUnit("U"); },
        [&] { return broker.registerMmsInstance(nullptr, "U/F", MMSInstanceBroker::PERMISSION_ALL, 0); },
        [&] { return broker.getField(&field, "U/F"); },
        [&] { return broker.getFacade(&facade, "U/F", false, 0, 0, 0); },
        [&] { return broker.checkItem(&type, "U"); },
        [&] { return broker.updateFacadeEx(&facade, "U/F", 0, 0, 0, nullptr); },
    };
    for (auto const& call : calls) {
        EXPECT_EQ(call(), 0x80000009u);
    }
    // A null notifier is accepted. The second initialisation is refused with 0x80000004 and leaves
    // the broker usable, as the unit created next shows.
    EXPECT_EQ(broker.initialize(mutex, nullptr), 0u);
    EXPECT_EQ(broker.initialize(mutex, nullptr), 0x80000004u);
    EXPECT_EQ(broker.createVirtualUnit("U"), 0u);
}

TEST_F(Broker, NameTreeEdgeCases) {
    MMSInstanceBroker::CATEGORY_ITEM_TYPE type = MMSInstanceBroker::ITEM_OTHER;
    // Creates the unit on the way to the field, whereas the next line makes one explicitly. The
    // difference matters for the deletions below. The same field may be registered under several
    // names.
    ASSERT_EQ(broker.registerMmsInstance(&field, "Unit/Field", MMSInstanceBroker::PERMISSION_ALL, 0), 0u);
    ASSERT_EQ(broker.createVirtualUnit("Made"), 0u);
    ASSERT_EQ(broker.registerMmsInstance(&field, "Leaf", MMSInstanceBroker::PERMISSION_ALL, 0), 0u);
    ASSERT_EQ(broker.registerMmsInstance(&field, "Made/Field", MMSInstanceBroker::PERMISSION_ALL, 0), 0u);
    struct Row {
        char const* what;
        std::function<uint32()> call;
        uint32 result;
    };
    // The rows run in order on one broker and share its tree, so an item registered by one of them
    // is there for those that follow.
    std::vector<Row> const rows = {
        {"implicit unit has owner 0", [&] { return broker.deleteVirtualUnit("Unit"); }, 0x8000000Au},
        {"unit with a field", [&] { return broker.deleteVirtualUnit("Made"); }, 0x80000004u},
        {"same name twice",
         [&] {
             return broker.registerMmsInstance(&field, "Unit/Field", MMSInstanceBroker::PERMISSION_ALL, 0);
         },
         0x80000008u},
        {"24-character level",
         [&] {
             // Counts 24 letters, A to X, and is refused; the row below stops at W with 23 and is
             // accepted. The limit applies to one level and not to the whole name.
             return broker.registerMmsInstance(&field, "Unit/ABCDEFGHIJKLMNOPQRSTUVWX",
                                               MMSInstanceBroker::PERMISSION_ALL, 0);
         },
         0x80000006u},
        {"23-character level",
         [&] {
             return broker.registerMmsInstance(&field, "Unit/ABCDEFGHIJKLMNOPQRSTUVW",
                                               MMSInstanceBroker::PERMISSION_ALL, 0);
         },
         0u},
        {"doubled slash finds the item", [&] { return broker.checkItem(&type, "Unit//Field"); }, 0u},
        {"leading slash finds nothing", [&] { return broker.checkItem(nullptr, "/Unit/Field"); }, 6u},
        {"unknown name is 6, not a failure", [&] { return broker.checkItem(&type, "Nope"); }, 6u},
        {"null name", [&] { return broker.checkItem(&type, nullptr); }, 0x80000002u},
        {"leaf refuses a framework",
         [&] {
             // The value 8 is a mere marker for a non-null pointer, as no framework object exists
             // here. The tests compare such pointers and never call through them.
             return broker.assignLinkFramework(reinterpret_cast<ParameterProc::ILinkFramework*>(8),
                                               "Unit/Field");
         },
         0x80000004u},
        {"unknown item for a framework",
         [&] {
             return broker.assignLinkFramework(reinterpret_cast<ParameterProc::ILinkFramework*>(8), "Nope");
         },
         0x80000006u},
        {"a first level followed only by slashes",
         [&] {
             // The trailing slashes name no second level, and the leaf before them is not accepted
             // in its place, although it exists.
             IFacade* f = nullptr;
             return broker.getFacade(&f, "Leaf//", false, 0, 0, 0);
         },
         0x80000006u},
        {"a unit is not present",
         [&] {
             IFacade* f = nullptr;
             return broker.getFacade(&f, "Unit", false, 0, 0, 0);
         },
         0x80000004u},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        // Reset for each row, since the lambdas share this variable and a row must not start with
        // the type left by an earlier one.
        type = MMSInstanceBroker::ITEM_OTHER;
        EXPECT_EQ(row.call(), row.result);
    }
    EXPECT_EQ(broker.checkItem(&type, "Unit//Field"), 0u);
    EXPECT_EQ(type, MMSInstanceBroker::ITEM_FIELD);
    EXPECT_EQ(broker.checkItem(&type, "Unit"), 0u);
    EXPECT_EQ(type, MMSInstanceBroker::ITEM_VIRTUAL_UNIT);
    // Preset to a type the lookup of an unknown name would not produce, so an output that was
    // written by mistake would be noticed.
    type = MMSInstanceBroker::ITEM_REPOSITORY;
    EXPECT_EQ(broker.checkItem(&type, "Nope"), 6u);
    EXPECT_EQ(type, MMSInstanceBroker::ITEM_REPOSITORY) << "left as it was";

    // A second framework on the same unit is refused; removing hands the first back.
    auto* const first = reinterpret_cast<ParameterProc::ILinkFramework*>(8);
    auto* const second = reinterpret_cast<ParameterProc::ILinkFramework*>(16);
    EXPECT_EQ(broker.assignLinkFramework(first, "Made"), 0u);
    // The refused assignment leaves the first framework in place, which the removal confirms by
    // handing back the first pointer.
    EXPECT_EQ(broker.assignLinkFramework(second, "Made"), 0x80000001u);
    ParameterProc::ILinkFramework* removed = nullptr;
    EXPECT_EQ(broker.removeLinkFramework(&removed, "Made"), 0u);
    EXPECT_EQ(removed, first);
    // The place is free again after a removal. The removal that follows passes no output pointer
    // and still succeeds.
    EXPECT_EQ(broker.assignLinkFramework(second, "Made"), 0u);
    EXPECT_EQ(broker.removeLinkFramework(nullptr, "Made"), 0u);
}

// One repository object serves two interfaces. Both pointers must refer to the registered object,
// and each of them holds a reference that blocks its unregistration.
TEST_F(Broker, RepositoriesAreHandedOutAsEitherSide) {
    TCM::CommandRepository repository;
    ASSERT_EQ(broker.registerCommandRepository(&repository, "Repo"), 0u);
    MMSInstanceBroker::CATEGORY_ITEM_TYPE type{};
    EXPECT_EQ(broker.checkItem(&type, "Repo"), 0u);
    EXPECT_EQ(type, MMSInstanceBroker::ITEM_REPOSITORY);
    TCM::IRepository* repo = nullptr;
    TCM::ICommunicator* communicator = nullptr;
    // Tests the failure bit alone, so a success code other than 0 would pass as well.
    EXPECT_FALSE(broker.getRepository(&repo, "Repo") & 0x80000000u);
    EXPECT_FALSE(broker.getCommunicator(&communicator, "Repo") & 0x80000000u);
    EXPECT_EQ(repo, static_cast<TCM::IRepository*>(&repository));
    EXPECT_EQ(communicator, static_cast<TCM::ICommunicator*>(&repository));
    IFacade* facade = nullptr;
    // The name exists but belongs to a repository, so asking for a facade gives 0x80000005 and not
    // the code for an unknown name.
    EXPECT_EQ(broker.getFacade(&facade, "Repo", false, 0, 0, 0), 0x80000005u);
    TCM::CommandRepository* out = nullptr;
    // Two references are out at this point. The same call succeeds below once both have been
    // released.
    EXPECT_EQ(broker.unregisterCommandRepository(&out, "Repo"), 0x80000004u);
    EXPECT_FALSE(broker.releaseRepository(&repo, "Repo") & 0x80000000u);
    EXPECT_FALSE(broker.releaseCommunicator(&communicator, "Repo") & 0x80000000u);
    EXPECT_EQ(repo, nullptr);
    EXPECT_EQ(broker.unregisterCommandRepository(&out, "Repo"), 0u);
    EXPECT_EQ(out, &repository);
}

TEST_F(Broker, PermissionFollowsTheCallingTaskNotTheSubscriberId) {
    uint16 const a = myTask();
    // PERMISSION_SETTER ties writing to a task, here the one that registers the field. The test
    // then asks once from this task and once from another.
    ASSERT_EQ(broker.registerMmsInstance(&field, "F", MMSInstanceBroker::PERMISSION_SETTER, 0), 0u);
    IFacade* mine = nullptr;
    // The subscriber id names another task; the kind still follows the caller.
    ASSERT_FALSE(broker.getFacade(&mine, "F", false, 0, 0, a + 1u) & 0x80000000u);
    EXPECT_NE(dynamic_cast<ReadwriteFacade*>(mine), nullptr);
    onOtherTask([&] {
        IFacade* theirs = nullptr;
        // Passes the owner's id as subscriber from a foreign task. If the id decided, this facade
        // would be writable.
        ASSERT_FALSE(broker.getFacade(&theirs, "F", false, 0, 0, a) & 0x80000000u);
        EXPECT_EQ(dynamic_cast<ReadwriteFacade*>(theirs), nullptr);
        // The refusal comes before the address is looked at, so null pointers and a depth of 0 are
        // enough for the call.
        EXPECT_EQ(theirs->setPrmFast(HVariant(uint16(5)), "A", nullptr, nullptr, 0, 0, 0, 0, 0, nullptr, 0),
                  0x8000000Au);
        EXPECT_FALSE(broker.releaseFacade(&theirs, "F") & 0x80000000u);
        EXPECT_EQ(theirs, nullptr);
    });
    EXPECT_FALSE(broker.releaseFacade(&mine, "F") & 0x80000000u);

    MMS::Field other{nullptr, &mutex, nullptr, nullptr, nullptr};
    // A permission value with which no facade can be obtained, even by the registering task:
    // getFacade answers 0x80000005.
    ASSERT_EQ(broker.registerMmsInstance(&other, "G",
                                         static_cast<MMSInstanceBroker::CATEGORY_MMS_PERMISSION>(2), 0),
              0u);
    // Starts as a non-null marker, so the check for null shows that getFacade cleared the output
    // on failure.
    IFacade* none = reinterpret_cast<IFacade*>(8);
    EXPECT_EQ(broker.getFacade(&none, "G", false, 0, 0, 0), 0x80000005u);
    EXPECT_EQ(none, nullptr);
}

TEST_F(Broker, FailedSubscriptionDestroysTheFacade) {
    ASSERT_EQ(broker.registerMmsInstance(&field, "F", MMSInstanceBroker::PERMISSION_ALL, 0), 0u);
    // Occupies the id directly on the field, so the subscription the broker attempts for the new
    // facade under the same id must be refused. The field's 0x80000008 is passed on to the caller.
    ASSERT_EQ(field.subscribe(0, 0x55, 1, false), 0u);
    IFacade* facade = reinterpret_cast<IFacade*>(8);
    EXPECT_EQ(broker.getFacade(&facade, "F", true, 0, 1, 0x55), 0x80000008u);
    EXPECT_EQ(facade, nullptr);
    // No reference was taken: the owner leaves at once.
    MMS::IField* out = nullptr;
    // Would answer 0x80000004 if the failed getFacade had left its reference behind.
    EXPECT_EQ(broker.unregisterMmsInstance(&out, "F"), 0u);
    EXPECT_EQ(out, &field);
}

// Follows an item through registration, a refused unregistration, the release of the last
// reference and the final unregistration, with the events of each step. They are, as pairs of
// owner and event: {0, 0}, {0, 1}, {owner, 2} and {0, 0}.
TEST_F(Broker, LeavingFlow) {
    uint16 const owner = myTask();
    ASSERT_EQ(broker.registerMmsInstance(&field, "U/F", MMSInstanceBroker::PERMISSION_ALL, 0), 0u);
    EXPECT_EQ(notifier.events(), (Events{{0, 0}}));
    notifier.clear();

    IFacade* facade = nullptr;
    ASSERT_EQ(broker.getFacade(&facade, "U/F", true, 0, 1, 0), 0u);
    MMS::IField* out = nullptr;
    // Refused because a facade is out, yet not without effect: the item is now leaving and hands
    // out no further facades. The owner has to repeat the call later.
    EXPECT_EQ(broker.unregisterMmsInstance(&out, "U/F"), 0x80000004u);
    EXPECT_EQ(out, nullptr);
    MMSInstanceBroker::CATEGORY_ITEM_STATE state{};
    EXPECT_EQ(broker.getState(&state, "U/F"), 0u);
    EXPECT_EQ(state, MMSInstanceBroker::STATE_LEAVING);
    IFacade* late = nullptr;
    EXPECT_EQ(broker.getFacade(&late, "U/F", false, 0, 0, 0), 0x80000004u);
    EXPECT_EQ(notifier.events(), (Events{{0, 1}}));
    notifier.clear();

    EXPECT_FALSE(broker.releaseFacade(&facade, "U/F") & 0x80000000u);
    EXPECT_EQ(facade, nullptr);
    // Sent when the last reference goes and addressed to the owner's task id, which tells it that
    // another attempt can succeed.
    EXPECT_EQ(notifier.events(), (Events{{owner, 2}}));
    notifier.clear();
    EXPECT_EQ(broker.unregisterMmsInstance(&out, "U/F"), 0u);
    EXPECT_EQ(out, &field);
    EXPECT_EQ(notifier.events(), (Events{{0, 0}}));
    // The facade unsubscribed its id when it was destroyed.
    EXPECT_EQ(field.subscribe(0, owner, 1, false), 0u);
}

TEST_F(Broker, ReleaseFieldClearsOnlyTheLastHoldersPointer) {
    ASSERT_EQ(broker.registerMmsInstance(&field, "F", MMSInstanceBroker::PERMISSION_ALL, 0), 0u);
    MMS::IField* first = nullptr;
    MMS::IField* second = nullptr;
    ASSERT_EQ(broker.getField(&first, "F"), 0u);
    ASSERT_EQ(broker.getField(&second, "F"), 0u);
    // Succeeds but keeps the caller's pointer, as the second reference still exists. Callers
    // cannot take a null pointer as the sign that their own release worked.
    EXPECT_EQ(broker.releaseField(&first, "F"), 0u);
    EXPECT_EQ(first, &field) << "another reference remains";
    EXPECT_EQ(broker.releaseField(&second, "F"), 0u);
    EXPECT_EQ(second, nullptr);
    // The pointer was cleared by the release before, and passing null is answered with 0x80000002.
    EXPECT_EQ(broker.releaseField(&second, "F"), 0x80000002u);
}

// A field that records the subscriptions it is asked for.
class SubscriptionField : public DeviceControl::IFieldWrapper {
public:
    // Keeps the count of dirty areas as it arrives at the field, after any limiting on the way,
    // and accepts every subscription.
    uint32 subscribe(uint32, uint32, uint32 count, bool) override {
        counts.push_back(count);
        return 0;
    }
    uint32 unsubscribe(uint32) override { return 0; }
    std::vector<uint32> counts;
};

// Asks the broker about the item from inside its callbacks: they run outside the lock.
class ProbingFacadeNotifier : public DeviceControl::IFacadeNotifier {
public:
    explicit ProbingFacadeNotifier(MMSInstanceBroker& broker) : m_broker(broker) {}
    void onFacadeAcquired(char const* name, IFacade* facade) override {
        MMSInstanceBroker::CATEGORY_ITEM_TYPE type{};
        // Appends the broker's answer for the item, so a lookup that works from inside the
        // callback ends in 0, as in "acquired F 0". A null facade would add the word null.
        calls.push_back(std::string("acquired ") + name + (facade != nullptr ? "" : " null") + " " +
                        std::to_string(m_broker.checkItem(&type, name)));
    }
    void onFacadeReleasing(char const* name, IFacade*) override {
        MMSInstanceBroker::CATEGORY_ITEM_TYPE type{};
        calls.push_back(std::string("releasing ") + name + " " +
                        std::to_string(m_broker.checkItem(&type, name)));
    }
    std::vector<std::string> calls;

private:
    MMSInstanceBroker& m_broker;
};

// One repeated call keeps a facade pointer in step with its item: it acquires when the item is
// present, does nothing while the facade is held, and releases once the item is leaving.
TEST_F(Broker, UpdateFacadeFollowsTheItem) {
    uint16 const owner = myTask();
    SubscriptionField recording;
    ProbingFacadeNotifier facades(broker);
    IFacade* facade = nullptr;
    EXPECT_EQ(broker.updateFacadeEx(nullptr, "F", 0, 1, 0, &facades), 0x80000000u);
    // An item not yet registered gives 0x80000006 and leaves the pointer null, so the same call
    // can simply be repeated later.
    EXPECT_EQ(broker.updateFacadeEx(&facade, "F", 0, 5, 0, &facades), 0x80000006u);

    ASSERT_EQ(broker.registerMmsInstance(&recording, "F", MMSInstanceBroker::PERMISSION_ALL, 0), 0u);
    EXPECT_EQ(broker.updateFacadeEx(&facade, "F", 0, 5, 0, &facades), 0u);
    ASSERT_NE(facade, nullptr);
    EXPECT_EQ(recording.counts, std::vector<uint32>{2}) << "at most two dirty areas";
    IFacade* const acquired = facade;
    // Subscribes nothing further and triggers no callback, which the list of calls at the end of
    // the test confirms.
    EXPECT_EQ(broker.updateFacadeEx(&facade, "F", 0, 5, 0, &facades), 0u);
    EXPECT_EQ(facade, acquired) << "nothing changes while present and held";

    IFacade* quiet = nullptr;
    // A second, independent facade without a notifier; it neither subscribes nor shows up among
    // the callbacks. It is released before the owner leaves so that one reference remains.
    EXPECT_EQ(broker.updateFacadeEx(&quiet, "F", 0, 0, 0, nullptr), 0u);
    EXPECT_EQ(recording.counts.size(), 1u) << "a count of 0 does not subscribe";
    EXPECT_FALSE(broker.releaseFacade(&quiet, "F") & 0x80000000u);

    MMS::IField* out = nullptr;
    // Drops the events gathered so far, so the wait below responds to what happens after this
    // point.
    notifier.clear();
    EXPECT_EQ(broker.unregisterMmsInstance(&out, "F"), 0x80000004u);
    // The refused unregistration has put the item into its leaving state, and this call reacts by
    // giving the facade back and clearing the pointer.
    EXPECT_FALSE(broker.updateFacadeEx(&facade, "F", 0, 5, 0, &facades) & 0x80000000u);
    EXPECT_EQ(facade, nullptr);
    EXPECT_EQ(facades.calls, (std::vector<std::string>{"acquired F 0", "releasing F 0"}));
    // The release inside updateFacadeEx was that of the last reference, so the owner is notified
    // as after releaseFacade and can unregister.
    EXPECT_TRUE(notifier.waitFor(owner, 2));
    EXPECT_EQ(broker.unregisterMmsInstance(&out, "F"), 0u);
}

// Four tasks take and drop facades of one field while its owner leaves: the owner retries its
// unregistration each time it hears that the last reference went.
TEST_F(Broker, TasksDropTheirFacadesWhileTheOwnerLeaves) {
    ASSERT_EQ(broker.registerMmsInstance(&field, "Unit/F", MMSInstanceBroker::PERMISSION_ALL, 0), 0u);
    uint16 const owner = myTask();
    // Tells the owner that the tasks are really at work, as threads may take a while to start.
    std::atomic<int> taken{0};
    std::vector<std::thread> tasks;
    for (int t = 0; t < 4; ++t) {
        tasks.emplace_back([&] {
            // An upper bound. A task leaves the loop earlier when the broker reports that the item
            // is on its way out.
            for (int i = 0; i < 2000; ++i) {
                IFacade* facade = nullptr;
                uint32 const rc = broker.getFacade(&facade, "Unit/F", true, 0, 1, 0);
                // Both codes are a normal end here: 0x80000004 while the owner waits for the
                // remaining references, 0x80000006 once the item has been removed from the tree.
                if (rc == 0x80000004u || rc == 0x80000006u) {
                    return; // leaving or gone
                }
                ASSERT_FALSE(rc & 0x80000000u) << std::hex << rc;
                ++taken;
                HVariant value;
                uint32 const fast[5] = {4};
                uint32 const channels[5] = {};
                // The facade must stay usable until its release, even if the owner has begun to
                // leave in the meantime.
                EXPECT_FALSE(MMS::mmsFailed(facade->getPrmFast(&value, nullptr, "A", fast, channels, 1, 1)));
                EXPECT_FALSE(broker.releaseFacade(&facade, "Unit/F") & 0x80000000u);
            }
        });
    }
    // Holds the owner back until 40 facades have been taken, so its unregistration runs into tasks
    // that are taking and dropping references.
    while (taken.load() < 40) {
        std::this_thread::yield();
    }
    MMS::IField* out = nullptr;
    uint32 rc = 0;
    int attempts = 0;
    // Repeats while references remain, with at most 100 waits. A first attempt that happens to
    // find no reference succeeds at once, and the body is then not entered.
    while ((rc = broker.unregisterMmsInstance(&out, "Unit/F")) == 0x80000004u && attempts++ < 100) {
        // Waits for the event instead of polling. The notifier stores events, so one sent between
        // the refused attempt and this wait still counts.
        ASSERT_TRUE(notifier.waitFor(owner, 2));
    }
    EXPECT_EQ(rc, 0u);
    EXPECT_EQ(out, &field);
    // The tasks refer to this function's locals and must be finished before those are destroyed.
    // They end by themselves, as the item can no longer be had.
    for (auto& t : tasks) {
        t.join();
    }
}

TEST(BrokerInstance, OneProcessWideBroker) {
    EXPECT_EQ(&MMSInstanceBroker::getInstance(), &MMSInstanceBroker::getInstance());
    IFacade* facade = nullptr;
    // Nothing in the process initialises it.
    EXPECT_EQ(DeviceControl::updateFacade(&facade, "F", 1, 0), 0x80000009u);
}

} // namespace
