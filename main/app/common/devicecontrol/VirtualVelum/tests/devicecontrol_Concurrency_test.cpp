// The device control thread's data that other threads reach while it runs: the storage-event
// queue, the online test, the project-work word and the recall beside the databases' writers.
// These scenarios are the ones to run under ThreadSanitizer (a -DVELUM_TSAN=ON tree, filter
// "*Concurrency*").
#include "devicecontrol_TestSystem.h"
#include "oak_JuniperProjectFile.h"
#include "prmset_ParameterSetFacade.h"

using namespace dctest;

namespace {

// Runs four scenarios, each against a whole test system in a child process that must exit with
// code 0. In each, one thread is kept busy with real work while another touches the same data:
// storage events, the online state, the project-work word, or the parameter databases during a
// recall. Work reaches a system thread through post, which leaves it running, or runOnThread,
// whose end the scenario relies on. Results that arrive from other threads are polled with
// eventually, and threads and loops that borrow local variables are ended before those go out of
// scope.
constexpr uint32 kComponent = 10;

PRMSET::ParameterSetFacade& facade() {
    return PRMSET::ParameterSetFacade::getInstance();
}

// Only mediumType is filled in; the other fields keep whatever StorageInfo gives them by default.
BASALT::StorageInfo medium(const char* kind) {
    BASALT::StorageInfo info;
    info.mediumType = kind;
    return info;
}

} // namespace

TEST_F(DeviceControlDeathTest, ConcurrencyStorageEventsWhileTheThreadDrains) {
    auto scenario = [] {
        runScenario("EDITOR", kRunning, [&](System& s) {
            std::thread checker([&] {
                // Kind and event repeat every six steps: USB removed, SD mounted, USB mounted, SD
                // removed, USB mounted, SD mounted. Both kinds therefore change state again and
                // again while the queue is being drained.
                for (int i = 0; i < 300; ++i)
                    (void)s.dc.onStorageStatusChanged(
                        medium(i % 2 ? "SD" : "USB"),
                        i % 3 ? BASALT::IBasaltStorageMountCallback::MOUNT_EVENT_MOUNTED
                              : BASALT::IBasaltStorageMountCallback::MOUNT_EVENT_REMOVED);
            });
            // The join comes before the count is polled, because an empty queue means nothing
            // while events can still be added.
            checker.join();
            check(eventually([&] { return s.dc.storageEventCount() == 0; }), 2);
            // The last of each kind: SD (i = 299) mounted, USB (i = 298) mounted.
            check(eventually([] {
                      // Polled separately from the count, so that the test also proves which event
                      // won. The last ones are mounted since 299 % 3 is 2 and 298 % 3 is 1, and
                      // both must show 2.
                      return value(1, "Status/SDCard") == HVariant(2u) &&
                             value(1, "Status/USB") == HVariant(2u);
                  }),
                  3);
        });
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

TEST_F(DeviceControlDeathTest, ConcurrencyOnlineTestWhileSyncPublishesItsState) {
    auto scenario = [] {
        runScenario("EDITOR", kRunning, [&](System& s) {
            std::atomic<bool> done{false};
            std::atomic<int> online{0};
            // This loop occupies the device control thread until done is set, so the state
            // published below has to become visible without that thread handling another message.
            check(s.dc.post([&] {
                while (!done.load())
                    online += s.dc.isOnlineClient() ? 1 : 0;
            }),
                  2);
            // Alternates 0 and 10 to make the online state flip under the reader; i = 99 leaves it
            // at 10.
            for (int i = 0; i < 100; ++i)
                check(s.sync.publish("EditorState", HVariant(i % 2 ? 10u : 0u)), 3);
            check(s.sync.publish("EditorState", HVariant(10u)), 4);
            check(eventually([&] { return s.dc.isOnlineClient(); }), 5);
            done = true;
            // Must follow done = true, or it would wait behind the endless loop. Once it returns,
            // the loop has ended, so online is final and both captured locals may go out of scope.
            check(s.dc.runOnThread([] {}) && online.load() > 0, 6);
            check(s.sync.publish("EditorState", HVariant(0u)) &&
                      eventually([&] { return !s.dc.isOnlineClient(); }),
                  7);
        });
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

TEST_F(DeviceControlDeathTest, ConcurrencyBackupTimerWhileTheOscThreadSavesAProject) {
    auto scenario = [] {
        runScenario("EDITOR", kRunning, [&](System& s) {
            // Timer 0 ticks every second: three of them look while the project work comes and goes.
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(3500);
            // Each pass waits for the OSC thread, so the word is back at PROJECT_PROC_NONE before
            // the next pass and when the scenario ends.
            while (std::chrono::steady_clock::now() < end) {
                check(s.osc.runOnThread([] {
                    (void)JUNIPER::ProjectFileDefine::updateProccesingState(JUNIPER::PROJECT_PROC_PROCESSING);
                    // Holds the processing state for 3 ms, giving a timer tick a real chance to
                    // fall inside it.
                    std::this_thread::sleep_for(std::chrono::milliseconds(3));
                    (void)JUNIPER::ProjectFileDefine::updateProccesingState(JUNIPER::PROJECT_PROC_NONE);
                }),
                      2);
            }
        });
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// The related presets of a recall wait on a slow "VelumOscServer" with a queue of one: the
// databases' writers go on meanwhile, each held at most for one record of the recall.
TEST_F(DeviceControlDeathTest, ConcurrencyRecallWithRelatedPresetsKeepsTheWritersGoing) {
    auto scenario = [] {
        runScenario(
            "EDITOR", kRunning,
            [&](System& s) {
                check(addTestComponent(s, "Probe", 5, 2, 1), 2);
                // Filled on the device control thread and read later on the sync thread; the
                // waiting runOnThread in between keeps the two apart.
                PRMSET::ParameterSetHandle set;
                check(s.dc.runOnThread([&] {
                    check(facade().createParameterSet(1, "A", 255) == 0, 3);
                    set = facade().find(1);
                    check(!HLIB_FAILED(facade().addParameter(set, PDB::UniqId(5), "Level", 0, 0, 255)), 4);
                    check(facade().storeSnapshot(set, 1, "one", 255) == 0, 5);
                    PDB::IParameterDB& info = facade().snapshotInfo(set, 1);
                    // Two related presets, row 0 with number 100 and row 1 with 101, both for
                    // component 7. The rows are written first and handed over by
                    // updateSnapshotInfo afterwards.
                    for (uint32 row = 0; row < 2; ++row) {
                        (void)info.setBool(info.getAddressId(PDB::UniqId(0), "NTVLibrary/RecallEnabled"), row,
                                           0, true, 255);
                        (void)info.setUInt32(info.getAddressId(PDB::UniqId(0), "NTVLibrary/ComponentID"), row,
                                             0, 7, 255);
                        (void)info.setUInt32(info.getAddressId(PDB::UniqId(0), "NTVLibrary/PresetNo"), row, 0,
                                             100 + row, 255);
                    }
                    check(facade().updateSnapshotInfo(set, 1, 255) == 0, 6);
                }),
                      7);
                std::atomic<bool> stop{false};
                std::atomic<long long> longestWriteMs{0};
                std::thread writer([&] {
                    for (uint32 v = 0; !stop.load(); ++v) {
                        const auto t0 = std::chrono::steady_clock::now();
                        (void)setElement(kComponent, 5, "Level", HVariant(v % 1000), 1);
                        const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::steady_clock::now() - t0)
                                                 .count();
                        // Compare and store need no atomic exchange because this thread alone
                        // writes the maximum.
                        if (ms > longestWriteMs.load())
                            longestWriteMs = ms;
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    }
                });
                // The OSC thread is busy with something else when the recall starts.
                check(s.osc.post([] { std::this_thread::sleep_for(std::chrono::milliseconds(700)); }), 8);
                Recorder& vdp = s.thread("VDProtocol");
                const auto started = std::chrono::steady_clock::now();
                check(s.sync.runOnThread([&] {
                    (void)makeCommand("recallSnapshot", {{"Handle", HVariant(set.uuid(), set.uuidSize())},
                                                         {"Number", HVariant(1u)},
                                                         {"Factor", HVariant(0u)}})
                        .sendWithWaiting("DeviceControl");
                }),
                      9);
                // Two replies are expected for one command; the second is the one whose Result is
                // checked below.
                check(eventually([&] { return named(vdp, "Re:recallSnapshot").size() == 2; }), 10);
                // Taken before the wait for the scenes, so it covers the recall up to its second
                // reply only.
                const auto took = std::chrono::steady_clock::now() - started;
                // One scene for each of the two related presets.
                check(eventually([&] { return named(s.osc, "VelumScene").size() == 2; }), 11);
                // The writer keeps going until both scenes have arrived, so its longest write
                // spans the whole recall. It captures locals by reference and has to be joined
                // before they go.
                stop = true;
                writer.join();
                check(took < std::chrono::seconds(2), 12);
                const std::vector<TMS::AbstractMessage> ends = named(vdp, "Re:recallSnapshot");
                // The size test comes first and guards the access to ends[1].
                check(ends.size() == 2 && ends[1].data("Result") == HVariant(0u), 13);
                // An outer hold of the database around the recall would have kept the writer for 700 ms.
                check(longestWriteMs.load() < 350, 14);
            },
            SystemOptions().with({"VDProtocol"}).slowOsc(1, 300), dataWithTestTypes());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}
