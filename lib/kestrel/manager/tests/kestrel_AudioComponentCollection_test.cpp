// The component collection as one thread at a time sees it, with the probe component library:
// requests, refusals, connections and the resize that keeps ports' names and connections.
#include "kestrel_AudioComponentCollectionFixture.h"

#include "kestrel_MeterFunc.h"

#include <atomic>
#include <cstring>
#include <thread>

namespace {

using namespace kestrel_test;
using KESTREL::AudioComponent;

// No thread of this process has begun: every operation refuses, the queries answer nothing.
TEST(AudioComponentCollectionBare, EverythingFailsBeforeInitialisation) {
    (void)oswrap_init();
    // Taken without the fixture, whose SetUp() would initialise it. The test relies on the
    // collection being down, which is how TearDown() leaves it if other tests ran first.
    KESTREL::AudioComponentCollection& c = KESTREL::AudioComponentCollection::singleton();
    CountingCallback cb;
    EXPECT_EQ(c.beginByThread(&cb), kFail);
    EXPECT_EQ(c.updateByThread(), kFail);
    EXPECT_EQ(c.endByThread(), kFail);
    EXPECT_EQ(c.addComponent("Probe", 1, 5, 2, 2), kFail);
    EXPECT_EQ(c.resizeComponent(5, 2, 2, false), kFail);
    EXPECT_EQ(c.removeComponent(5), kFail);
    EXPECT_EQ(c.removeComponent(), kFail);
    EXPECT_EQ(c.componentNum(), 0u);
    EXPECT_TRUE(c.componentList().empty());
    EXPECT_EQ(c.component(5), nullptr);
    EXPECT_FALSE(c.existConnectionFrom(5, 0));
    EXPECT_FALSE(c.existConnectionTo(5, 0));
    std::vector<KESTREL::AudioConnection> none;
    // A collection that is not up reports failure here and does not pass off an empty list as an
    // answer.
    EXPECT_EQ(c.getConnections(none), kFail);
    EXPECT_EQ(c.finalize(), kFail);
    EXPECT_EQ(cb.calls.load(), 0);
}

TEST_F(CollectionTest, InitialisesOnceAndLogsItsLife) {
    EXPECT_TRUE(logged("[i] AudioComponentCollection::initialize - AUDIOCOMPO_DB() initialized.\n"));
    EXPECT_TRUE(logged("[i] AudioComponentDLLRepository::initialize - KESTREL Component[Probe ver:1] found.\n"));
    // A second initialize() is refused but does not harm the first: the finalize() that follows
    // still succeeds, and only the one after that fails.
    EXPECT_EQ(collection().initialize(pluginDir().c_str(), 4), kFail);
    EXPECT_EQ(collection().finalize(), 0u);
    EXPECT_TRUE(logged("[i] AudioComponentCollection::finalize - AUDIOCOMPO_DB() finalized.\n"));
    EXPECT_EQ(collection().finalize(), kFail);

    // A folder that cannot be listed: the loader's failure, then no collection at all.
    hlib_test::resetHooks();
    EXPECT_EQ(collection().initialize("/nonexistent-velum-folder/", 4), kFail);
    EXPECT_TRUE(logged("[E] AudioComponentCollection::initialize - AUDIOCOMPO_DLLREPO()->initialize("
                       "/nonexistent-velum-folder/) failed\n"));
    EXPECT_FALSE(logged("AUDIOCOMPO_DB() initialized."));
    EXPECT_EQ(collection().addComponent("Probe", 1, 5, 2, 2), kFail);
    // A failed initialize() must not block a later good one; this also gives TearDown() the
    // collection it expects.
    ASSERT_EQ(collection().initialize(pluginDir().c_str(), 4), 0u);
}

TEST_F(CollectionTest, AddingFromABegunThreadTakesTheComponentAtOnce) {
    CountingCallback cb;
    // Beginning gives this thread an entry, which is what lets its later requests take effect in
    // its own pass.
    ASSERT_EQ(collection().beginByThread(&cb), 0u);
    EXPECT_TRUE(logged("begins using AudioComponents."));
    ASSERT_EQ(collection().addComponent("Probe", 1, 5, 4, 2), 0u);
    // Only a lower bound, so the test does not depend on how many notifications one addition
    // makes.
    EXPECT_GE(cb.calls.load(), 1);
    EXPECT_EQ(collection().componentNum(), 1u);
    ASSERT_EQ(collection().componentList().size(), 1u);
    AudioComponent* const p = collection().component(5);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->numX, 4u);
    // The probe's input ports follow its first size: 4 by 2 gives four of them.
    EXPECT_EQ(p->numInPort, 4u);
    EXPECT_TRUE(holds(db(), 5));
    EXPECT_TRUE(holds(dbFT(), 5));
    // The thread that took the component into its view also registered its use in the database.
    EXPECT_TRUE(db().isComponentUsed(PDB::UniqId(5)));
    EXPECT_TRUE(logged("requested to add AudioComponent[uid:5].\n"));

    // Refusals change nothing and never wait.
    size_t const breaks = breaksIn(kCollectionSource);
    // The unique ID 5 is already taken, and the refusal raises exactly one debug break.
    EXPECT_EQ(collection().addComponent("Probe", 1, 5, 2, 2), kFail);
    EXPECT_EQ(breaksIn(kCollectionSource), breaks + 1);
    // An unknown type only has to give something other than 0; the exact code is left open.
    EXPECT_NE(collection().addComponent("Nobody", 1, 6, 2, 2), 0u);
    EXPECT_EQ(collection().componentNum(), 1u);
    EXPECT_EQ(collection().component(6), nullptr);
    EXPECT_FALSE(holds(db(), 6));
    EXPECT_EQ(collection().resizeComponent(6, 1, 1, false), kFail);
    EXPECT_EQ(collection().removeComponent(6), kFail);
    // A request that had waited for other threads in vain would have logged this text.
    EXPECT_FALSE(logged("Too long waiting"));

    EXPECT_EQ(collection().removeComponent(5), 0u);
    // The message comes from updateByThread although the test only called removeComponent(): the
    // requesting thread carried out the removal itself.
    EXPECT_TRUE(logged("[i] AudioComponentCollection::updateByThread - AudioComponent[uid:5] was removed.\n"));
    EXPECT_EQ(collection().componentNum(), 0u);
    EXPECT_TRUE(collection().componentList().empty());
    EXPECT_FALSE(holds(db(), 5));
    EXPECT_EQ(collection().endByThread(), 0u);
}

TEST_F(CollectionTest, ConnectionsNeedBothComponentsAndTheirPorts) {
    CountingCallback cb;
    ASSERT_EQ(collection().beginByThread(&cb), 0u);
    ASSERT_EQ(collection().addComponent("Probe", 1, 1, 2, 2), 0u);
    ASSERT_EQ(collection().addComponent("Probe", 1, 2, 3, 1), 0u);
    // The later counts are running totals from this point: 1 after the missing component 9, still
    // 1 after the bad ports, 2 after the bad removal by ID string, and 4 after the two logic
    // refusals.
    size_t const breaks = breaksIn(kCollectionSource);
    EXPECT_EQ(collection().addConnection(1, 0, 9, 0), kFail);
    EXPECT_EQ(breaksIn(kCollectionSource), breaks + 1);
    // Ports beyond the counts: refused without a debug break.
    EXPECT_EQ(collection().addConnection(1, 2, 2, 0), kFail);
    // Component 2 was made 3 by 1, so its input ports are 0 to 2 and port 3 is the first one
    // refused. The line above does the same for output port 2 of component 1.
    EXPECT_EQ(collection().addConnection(1, 0, 2, 3), kFail);
    EXPECT_EQ(breaksIn(kCollectionSource), breaks + 1);
    // The last valid port on both sides, to pin the upper limit from within.
    EXPECT_EQ(collection().addConnection(1, 1, 2, 2), 0u);
    // Adds 2.0>1.1 by ID string, so the queries below run against two connections that go in
    // opposite directions.
    EXPECT_EQ(collection().addConnectionByPortIDString(2, collection().component(2)->getOutPortIDString(0), 1,
                                                       collection().component(1)->getInPortIDString(1)),
              0u);
    EXPECT_TRUE(collection().existConnectionFrom(1, 1));
    EXPECT_FALSE(collection().existConnectionFrom(1, 2));
    EXPECT_FALSE(collection().existConnectionFrom(2, 1));
    EXPECT_TRUE(collection().existConnectionTo(2, 2));
    EXPECT_TRUE(collection().existConnectionTo(1, 1));
    EXPECT_FALSE(collection().existConnectionTo(1, 2));
    EXPECT_EQ(collection().removeConnectionByPortIDString(2, "x", 9, "y"), kFail);
    EXPECT_EQ(breaksIn(kCollectionSource), breaks + 2);
    EXPECT_EQ(collection().removeConnectionByPortIDString(2, collection().component(2)->getOutPortIDString(0), 1,
                                                          collection().component(1)->getInPortIDString(1)),
              0u);
    EXPECT_EQ(connections(), "1.1>2.2 ");
    EXPECT_EQ(collection().removeConnection(1, 1, 2, 2), 0u);
    // Removing a connection that is already gone still succeeds.
    EXPECT_EQ(collection().removeConnection(1, 1, 2, 2), 0u);
    EXPECT_EQ(connections(), "");

    // The logic graph refuses links between nodes it does not hold.
    EXPECT_EQ(collection().addLogicConnection(700, 0, 701, 0), kFail);
    EXPECT_EQ(collection().addLogicConnectionByPortName(700, "a", 701, "b"), kFail);
    EXPECT_EQ(breaksIn(kCollectionSource), breaks + 4);

    // Removal of one component drops its connections.
    EXPECT_EQ(collection().addConnection(1, 0, 2, 0), 0u);
    EXPECT_EQ(collection().addConnection(2, 0, 1, 0), 0u);
    EXPECT_EQ(collection().removeComponent(2), 0u);
    EXPECT_EQ(connections(), "");
    EXPECT_EQ(collection().endByThread(), 0u);
}

// Alone, the requesting thread completes the resize in its own pass: no waiting. Connections
// whose ports still exist and user names of ports whose ID strings still exist come back.
TEST_F(CollectionTest, ResizeKeepsWhatTheNewSizeStillHas) {
    // Component 1 shrinks from four input ports to two while it holds port names and connections.
    // A second resize then fails, and must lose nothing.
    CountingCallback cb;
    ASSERT_EQ(collection().beginByThread(&cb), 0u);
    ASSERT_EQ(collection().addComponent("Probe", 1, 1, 4, 2), 0u);
    ASSERT_EQ(collection().addComponent("Probe", 1, 2, 2, 2), 0u);
    AudioComponent* const p = collection().component(1);
    ASSERT_EQ(p->numInPort, 4u);
    for (uint32 port = 0; port < 4; ++port) {
        uint32 a = 0, x = 0, y = 0;
        ASSERT_EQ(p->getUserInPortNameParamAddress(port, a, x, y), 0u);
        // Ports 0 to 3 are named In0 to In3, so a name that came back on the wrong port would
        // show.
        ASSERT_EQ(KESTREL::setUserPortNameParam(1, a, x, y, "In" + std::to_string(port)), 0u);
    }
    // This is the connection that must disappear, since input port 3 does not exist after the
    // resize to 2 by 2. The next two use ports 0 and 1 only and must survive.
    ASSERT_EQ(collection().addConnection(2, 0, 1, 3), 0u);
    ASSERT_EQ(collection().addConnection(2, 1, 1, 1), 0u);
    ASSERT_EQ(collection().addConnection(1, 1, 2, 0), 0u);

    // Forgets the earlier lines, so that the messages checked below can only come from this
    // resize.
    hlib_test::resetHooks();
    EXPECT_EQ(collection().resizeComponent(1, 2, 2, true), 0u);
    EXPECT_TRUE(logged("[i] AudioComponentCollection::resizeComponent - Thread[id:"));
    EXPECT_TRUE(logged("[i] AudioComponentCollection::updateByThread - AudioComponent[uid:1] was resized.\n"));
    EXPECT_FALSE(logged("Too long waiting"));
    // The same component, resized, back in the view after this thread's next pass.
    EXPECT_EQ(collection().updateByThread(), 0u);
    // The pointer is compared as well: the component is resized in place and not replaced, so p
    // stays usable.
    ASSERT_EQ(collection().component(1), p);
    EXPECT_EQ(p->numX, 2u);
    EXPECT_EQ(p->numInPort, 2u);
    // The list does not come in the order of adding: 2.1>1.1 was added before 1.1>2.0 but is
    // listed after it.
    EXPECT_EQ(connections(), "1.1>2.0 2.1>1.1 ");
    for (uint32 port = 0; port < 2; ++port) {
        uint32 a = 0, x = 0, y = 0;
        // The address is asked for again, because a resize can move where a port's name is kept.
        ASSERT_EQ(p->getUserInPortNameParamAddress(port, a, x, y), 0u);
        EXPECT_EQ(KESTREL::getUserPortNameParam(1, a, x, y), "In" + std::to_string(port));
    }

    // A resize the database refuses still puts the component back, with its connections.
    EXPECT_EQ(collection().resizeComponent(1, 99, 2, true), 0u);
    EXPECT_TRUE(logged("[i] AudioComponentCollection::updateByThread - AudioComponent[uid:1] could not be resized.\n"));
    EXPECT_EQ(collection().updateByThread(), 0u);
    EXPECT_EQ(collection().component(1), p);
    EXPECT_EQ(p->numX, 2u);
    EXPECT_EQ(connections(), "1.1>2.0 2.1>1.1 ");
    EXPECT_EQ(collection().endByThread(), 0u);
}

TEST_F(CollectionTest, ThreadsThatHaveNotBegunRequestNothing) {
    CountingCallback cb;
    ASSERT_EQ(collection().beginByThread(&cb), 0u);
    ASSERT_EQ(collection().addComponent("Probe", 1, 5, 2, 2), 0u);
    // Each variable starts at a value the test would reject, so a thread body that did not run
    // could not pass.
    uint32 removed = 0;
    uint32 resized = 0;
    size_t seen = 1;
    // Joined at once, so the captured variables and the collection are used by one thread at a
    // time.
    std::thread([&] {
        removed = collection().removeComponent(5);
        resized = collection().resizeComponent(5, 1, 1, false);
        seen = collection().componentList().size();
    }).join();
    EXPECT_EQ(removed, kFail);
    EXPECT_EQ(resized, kFail);
    EXPECT_EQ(seen, 0u);
    // The refused removal left the component in place for the thread that had begun.
    EXPECT_EQ(collection().componentNum(), 1u);
    EXPECT_EQ(collection().endByThread(), 0u);
}

// A thread without an entry that adds a component takes nothing into the shared list and
// registers no use of it, so the component can still be resized later.
TEST_F(CollectionTest, AThreadWithoutAnEntryAdoptsNothing) {
    uint32 added = kFail;
    size_t seen = 1;
    std::thread([&] {
        // Adding works without an entry, unlike removing and resizing, but the new component does
        // not appear in this thread's list.
        added = collection().addComponent("Probe", 1, 5, 2, 2);
        seen = collection().componentList().size();
    }).join();
    ASSERT_EQ(added, 0u);
    EXPECT_EQ(seen, 0u);
    // A use registered by a thread that never ends would stay on record and stand in the way of
    // the resize below.
    EXPECT_FALSE(db().isComponentUsed(PDB::UniqId(5)));
    EXPECT_FALSE(dbFT().isComponentUsed(PDB::UniqId(5)));
    EXPECT_TRUE(collection().componentList().empty());

    CountingCallback cb;
    ASSERT_EQ(collection().beginByThread(&cb), 0u);
    // Beginning is enough to take in a component that was added earlier by another thread.
    ASSERT_EQ(collection().componentList().size(), 1u);
    EXPECT_EQ(collection().resizeComponent(5, 3, 2, false), 0u);
    EXPECT_TRUE(logged("AudioComponent[uid:5] was resized.\n"));
    EXPECT_EQ(collection().updateByThread(), 0u);
    EXPECT_EQ(collection().component(5)->numX, 3u);
    EXPECT_EQ(collection().endByThread(), 0u);
    // Ending lets go of the database use as well.
    EXPECT_FALSE(db().isComponentUsed(PDB::UniqId(5)));
}

TEST_F(CollectionTest, RemovingAllFromAnEmptyCollectionOnlyNotifies) {
    CountingCallback cb;
    ASSERT_EQ(collection().beginByThread(&cb), 0u);
    // Beginning may already have notified, so the count is compared with this value and not with
    // 0.
    int const before = cb.calls.load();
    EXPECT_EQ(collection().removeComponent(), 0u);
    EXPECT_EQ(cb.calls.load(), before + 1);
    // With nothing to remove, no request is logged, although the callback still runs once.
    EXPECT_FALSE(logged("requested to remove all"));

    ASSERT_EQ(collection().addComponent("Probe", 1, 1, 2, 2), 0u);
    ASSERT_EQ(collection().addComponent("Probe", 1, 2, 2, 2), 0u);
    ASSERT_EQ(collection().addConnection(1, 0, 2, 0), 0u);
    // With two connected components the same call does log a request, and the connection goes with
    // them.
    EXPECT_EQ(collection().removeComponent(), 0u);
    EXPECT_TRUE(logged("requested to remove all AudioComponents.\n"));
    EXPECT_EQ(collection().componentNum(), 0u);
    EXPECT_EQ(connections(), "");
    EXPECT_EQ(collection().endByThread(), 0u);
}

TEST_F(CollectionTest, TheThreadMapHasRoomForTheMaximumOnly) {
    ASSERT_EQ(collection().finalize(), 0u);
    // Starts the collection again with room for two threads, in place of the fixture's four.
    ASSERT_EQ(collection().initialize(pluginDir().c_str(), 2), 0u);
    CountingCallback cb;
    ASSERT_EQ(collection().beginByThread(&cb), 0u);
    // Both other threads alive at once, so that they are two threads for certain.
    std::atomic<uint32> second{kFail};
    // Keeps the second thread in its entry until the third has been refused; had it ended sooner,
    // the third would have found room.
    std::atomic<bool> thirdDone{false};
    uint32 third = 0;
    // The callback is local to the thread, so the thread has to end its use before the function
    // returns.
    std::thread secondThread([&] {
        CountingCallback other;
        second = collection().beginByThread(&other);
        while (!thirdDone.load()) std::this_thread::yield();
        (void)collection().endByThread();
    });
    while (second.load() == kFail) std::this_thread::yield();
    // This thread and the second already hold both entries, so the third is one too many.
    std::thread([&] {
        CountingCallback other;
        third = collection().beginByThread(&other);
    }).join();
    thirdDone = true;
    secondThread.join();
    EXPECT_EQ(second, 0u);
    EXPECT_EQ(third, kFail);
    EXPECT_TRUE(logged("[E] AudioComponentCollection::beginByThread() - Couldn't add a thread entry!\n"));
    // This thread's entry is reused.
    EXPECT_EQ(collection().endByThread(), 0u);
    // Beginning again after an end succeeds, so an entry that was given up does not count against
    // the maximum.
    EXPECT_EQ(collection().beginByThread(&cb), 0u);
    EXPECT_EQ(collection().endByThread(), 0u);
}

TEST_F(CollectionTest, MeterFunctionsReachEveryMeterPoolOfTheView) {
    CountingCallback cb;
    ASSERT_EQ(collection().beginByThread(&cb), 0u);
    ASSERT_EQ(collection().addComponent("Probe", 1, 1, 2, 2), 0u);
    // Refers into the component itself, so it is valid only while component 1 exists.
    KESTREL::MeterPool& pool = collection().component(1)->meterPool;
    ASSERT_GT(pool.rawMeterArrays().arrayIDNum(), 0u);
    void* raw = nullptr;
    void* peak = nullptr;
    unsigned int rawSize = 0, peakSize = 0;
    ASSERT_EQ(pool.rawMeterArrays().getArrayPointer(raw, rawSize, 0), 0u);
    ASSERT_EQ(pool.peakMeterArrays().getArrayPointer(peak, peakSize, 0), 0u);
    ASSERT_GT(rawSize, 0u);
    ASSERT_GT(peakSize, 0u);
    // A nonzero fill, so that a cleared byte can be told from one that was not touched.
    std::memset(raw, 0x5A, rawSize);
    std::memset(peak, 0x5A, peakSize);
    EXPECT_EQ(KESTREL::MeterFunc::resetAllPeakHoldMeters(), 0u);
    EXPECT_EQ(static_cast<unsigned char*>(peak)[0], 0u);
    // Resetting the peak-hold meters must leave the raw ones alone; only clearAllMeters() below
    // sets them to 0.
    EXPECT_EQ(static_cast<unsigned char*>(raw)[0], 0x5Au);
    EXPECT_EQ(KESTREL::MeterFunc::clearAllMeters(), 0u);
    EXPECT_EQ(static_cast<unsigned char*>(raw)[0], 0u);
    EXPECT_EQ(collection().endByThread(), 0u);
}

} // namespace
