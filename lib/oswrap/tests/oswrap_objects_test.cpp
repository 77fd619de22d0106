/*
 * Checks the rules shared by the kinds of kernel object: which ids are accepted, which result code
 * each refusal gives, how names are cut and looked up, and what survives the end of the layer. It
 * also covers mutual exclusion by semaphores. Tests of the module's own start and end use plain
 * TEST, because they need a layer that is not yet initialised; the others get a running one from
 * the Layer fixture.
 */
#include <atomic>
#include <thread>

#include "oswrap_test_util.h"

using oswrap_test::Layer;

namespace {

// The record keeps just the name pointer, so the string must live as long as the record is used;
// the callers pass literals.
T_OSW_CSEM semRecord(char const* name) { return T_OSW_CSEM{nullptr, 0, 1, name}; }
T_OSW_CFLG flgRecord(char const* name, uint32 attr = 0, uint32 pattern = 0) {
    return T_OSW_CFLG{nullptr, attr, pattern, name};
}

// Relies on a layer that is down at the start, so an earlier test that left it running would break
// the first check. Init and exit don't nest: the second init is refused and one exit is enough.
TEST(OswrapModule, InitTwiceAndExitWithoutInit) {
    EXPECT_EQ(oswrap_exit(), OSWRAP_E_OBJ);
    ASSERT_EQ(oswrap_init(), OSWRAP_E_OK);
    EXPECT_EQ(oswrap_init(), OSWRAP_E_OBJ);
    EXPECT_EQ(oswrap_exit(), OSWRAP_E_OK);
    EXPECT_EQ(oswrap_exit(), OSWRAP_E_OBJ);
}

TEST(OswrapModule, CreationNeedsTheLayer) {
    T_OSW_CSEM csem = semRecord("early");
    uint16 id = 7;
    EXPECT_EQ(oswrap_AcreSem(&id, &csem), OSWRAP_E_OBJ);
    T_OSW_CFLG cflg = flgRecord("early");
    EXPECT_EQ(oswrap_CreFlg(1, &cflg), OSWRAP_E_OBJ);
    EXPECT_EQ(oswrap_os_start(), OSWRAP_E_NOSPT);
}

// A forgotten semaphore answers like one that was deleted before: DelSem gives OSWRAP_E_OBJ.
TEST_F(Layer, ObjectsCreatedBeforeInitAreForgotten) {
    T_OSW_CSEM csem = semRecord("s");
    ASSERT_EQ(oswrap_CreSem(5, &csem), OSWRAP_E_OK);
    ASSERT_EQ(oswrap_exit(), OSWRAP_E_OK);
    ASSERT_EQ(oswrap_init(), OSWRAP_E_OK);
    EXPECT_EQ(oswrap_DelSem(5), OSWRAP_E_OBJ);
}

// The call is stored and runs only when the loop reaches its row, so a failure can be reported
// with the row's text.
struct RangeCase {
    char const* what;
    std::function<uint32()> call;
    uint32 expected;
};

// The codes are not uniform, and the table pins the differences. Semaphore ids run from 1 to 300,
// the other kinds to 200. A bad id gives OSWRAP_E_PAR for semaphores, flags and tasks, but
// OSWRAP_E_ID when sending to or receiving from a mailbox, and OSWRAP_E_OBJ from IsMsgBoxEmpty. A
// valid id without an object gives OSWRAP_E_NOEXS in most rows, but OSWRAP_E_OBJ from DelMbx.
TEST_F(Layer, IdRangesAndNullArguments) {
    T_OSW_CSEM csem = semRecord("r");
    T_OSW_CFLG cflg = flgRecord("r");
    T_OSW_CTSK ctsk = {};
    T_OSW_CMBX cmbx = {nullptr, 0, "r"};
    T_OSW_MSG msg = {};
    T_OSW_MSG* out = nullptr;
    uint16 id = 0;
    uint32 pattern = 0;
    // The lambdas hold references to the locals above, so these have to outlive the table. No row
    // creates an object, hence the order of the rows doesn't matter.
    RangeCase const cases[] = {
        {"CreSem 0", [&] { return oswrap_CreSem(0, &csem); }, OSWRAP_E_PAR},
        {"CreSem 150 (automatic range)", [&] { return oswrap_CreSem(150, &csem); }, OSWRAP_E_PAR},
        {"CreSem null record", [&] { return oswrap_CreSem(1, nullptr); }, OSWRAP_E_PAR},
        {"AcreSem null id", [&] { return oswrap_AcreSem(nullptr, &csem); }, OSWRAP_E_PAR},
        {"WaiSem 0", [&] { return oswrap_WaiSem(0); }, OSWRAP_E_PAR},
        {"WaiSem 301", [&] { return oswrap_WaiSem(301); }, OSWRAP_E_PAR},
        {"SigSem 301", [&] { return oswrap_SigSem(301); }, OSWRAP_E_PAR},
        {"DelSem 301", [&] { return oswrap_DelSem(301); }, OSWRAP_E_PAR},
        {"TwaiSem valid", [&] { return oswrap_TwaiSem(1, 10); }, OSWRAP_E_NOSPT},
        {"SigSemFromISR valid", [&] { return oswrap_SigSemFromISR(300); }, OSWRAP_E_NOSPT},
        {"VinqSem null name", [&] { return oswrap_VinqSem(&id, nullptr); }, OSWRAP_E_PAR},
        {"CreFlg 100", [&] { return oswrap_CreFlg(100, &cflg); }, OSWRAP_E_PAR},
        {"SetFlg 201", [&] { return oswrap_SetFlg(201, 1); }, OSWRAP_E_PAR},
        {"TwaiFlg 0", [&] { return oswrap_TwaiFlg(&pattern, 0, 1, 1, 0); }, OSWRAP_E_PAR},
        {"SetFlg never created", [&] { return oswrap_SetFlg(200, 1); }, OSWRAP_E_NOEXS},
        {"PolFlg never created", [&] { return oswrap_PolFlg(&pattern, 1, 1, 1); }, OSWRAP_E_NOEXS},
        {"SetFlgFromISR valid", [&] { return oswrap_SetFlgFromISR(1, 1); }, OSWRAP_E_NOSPT},
        {"CreTsk 50", [&] { return oswrap_CreTsk(50, &ctsk); }, OSWRAP_E_PAR},
        {"StaTsk 201", [&] { return oswrap_StaTsk(201, nullptr); }, OSWRAP_E_PAR},
        {"StaTsk never created", [&] { return oswrap_StaTsk(3, nullptr); }, OSWRAP_E_NOEXS},
        {"TerTsk never created", [&] { return oswrap_TerTsk(3); }, OSWRAP_E_NOEXS},
        {"DelTsk never created", [&] { return oswrap_DelTsk(3); }, OSWRAP_E_NOEXS},
        {"SusTsk never created", [&] { return oswrap_SusTsk(3); }, OSWRAP_E_NOEXS},
        {"GetTskId null", [&] { return oswrap_GetTskId(nullptr); }, OSWRAP_E_PAR},
        {"VsetTfl never created", [&] { return oswrap_VsetTfl(3, 1); }, OSWRAP_E_NOEXS},
        {"VtwaiTfl from a thread that is no task", [&] { return oswrap_VtwaiTfl(&pattern, 1, 0); }, OSWRAP_E_NOEXS},
        {"ExtTsk from a thread that is no task", [&] { return oswrap_ExtTsk(); }, OSWRAP_E_NOEXS},
        {"CheckReqTerminate from a thread that is no task", [&] { return oswrap_CheckReqTerminate(); },
         OSWRAP_E_NOEXS},
        {"CreMbx 100", [&] { return oswrap_CreMbx(100, &cmbx); }, OSWRAP_E_PAR},
        {"SndMsg 201", [&] { return oswrap_SndMsg(201, &msg); }, OSWRAP_E_ID},
        {"SndMsg 0", [&] { return oswrap_SndMsg(0, &msg); }, OSWRAP_E_ID},
        {"TrcvMsg 201", [&] { return oswrap_TrcvMsg(&out, 201, 0); }, OSWRAP_E_ID},
        {"SndMsg never created", [&] { return oswrap_SndMsg(1, &msg); }, OSWRAP_E_NOEXS},
        {"DelMbx never created", [&] { return oswrap_DelMbx(1); }, OSWRAP_E_OBJ},
        {"IsMsgBoxEmpty 201", [&] { return oswrap_IsMsgBoxEmpty(201); }, OSWRAP_E_OBJ},
        {"SndMsgFromISR never created", [&] { return oswrap_SndMsgFromISR(1, &msg); }, OSWRAP_E_NOEXS},
        {"VinqMbx null id", [&] { return oswrap_VinqMbx(nullptr, "x"); }, OSWRAP_E_PAR},
    };
    for (RangeCase const& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
    // The refused waits and polls that were given this variable must not have reported any bits.
    EXPECT_EQ(pattern, 0u);
}

// The automatic range is 150 to 300, which is 151 ids. Two are taken singly, 300 and 299, and the
// loop takes the other 149, ending at 150.
TEST_F(Layer, AutomaticSemaphoreIdsSearchDownwardsAndStopAt150) {
    T_OSW_CSEM csem = semRecord("auto");
    uint16 id = 0;
    ASSERT_EQ(oswrap_AcreSem(&id, &csem), OSWRAP_E_OK);
    EXPECT_EQ(id, 300);
    ASSERT_EQ(oswrap_AcreSem(&id, &csem), OSWRAP_E_OK);
    EXPECT_EQ(id, 299);
    for (int i = 0; i < 149; ++i) ASSERT_EQ(oswrap_AcreSem(&id, &csem), OSWRAP_E_OK);
    EXPECT_EQ(id, 150);
    // A value outside the range, so a write by the failing call would show.
    id = 1234;
    EXPECT_EQ(oswrap_AcreSem(&id, &csem), OSWRAP_E_NOID);
    EXPECT_EQ(id, 1234) << "the id is left untouched when none is free";
    // 149 is the highest fixed id, directly below the exhausted range.
    EXPECT_EQ(oswrap_CreSem(149, &csem), OSWRAP_E_OK) << "fixed ids stay free";
    EXPECT_EQ(oswrap_CreSem(149, &csem), OSWRAP_E_OBJ);
}

// The second deletion is refused with a different code for each kind: OSWRAP_E_OBJ for a
// semaphore, OSWRAP_E_NOEXS for a flag.
TEST_F(Layer, DeleteTwice) {
    T_OSW_CSEM csem = semRecord("s");
    ASSERT_EQ(oswrap_CreSem(1, &csem), OSWRAP_E_OK);
    EXPECT_EQ(oswrap_DelSem(1), OSWRAP_E_OK);
    EXPECT_EQ(oswrap_DelSem(1), OSWRAP_E_OBJ);
    T_OSW_CFLG cflg = flgRecord("f");
    ASSERT_EQ(oswrap_CreFlg(1, &cflg), OSWRAP_E_OK);
    EXPECT_EQ(oswrap_DelFlg(1), OSWRAP_E_OK);
    EXPECT_EQ(oswrap_DelFlg(1), OSWRAP_E_NOEXS);
}

// Both the stored name and the name asked for are cut to nine characters before they are compared.
// "DeviceControl" is kept as "DeviceCon", so "DeviceConXYZ" finds it too, while the eight
// characters of "DeviceCo" don't. Case counts.
TEST_F(Layer, NamesAreCutToNineCharacters) {
    T_OSW_CSEM csem = semRecord("DeviceControl");
    T_OSW_CFLG cflg = flgRecord("DeviceControl");
    T_OSW_CMBX cmbx = {nullptr, 0, "DeviceControl"};
    ASSERT_EQ(oswrap_CreSem(7, &csem), OSWRAP_E_OK);
    ASSERT_EQ(oswrap_CreFlg(8, &cflg), OSWRAP_E_OK);
    ASSERT_EQ(oswrap_CreMbx(9, &cmbx), OSWRAP_E_OK);
    using Inq = uint32 (*)(uint16*, char const*);
    // The three kinds carry the same name under different ids, so a lookup that searched the wrong
    // kind would return a wrong id or none.
    struct {
        Inq inq;
        uint16 id;
    } const objects[] = {{oswrap_VinqSem, 7}, {oswrap_VinqFlg, 8}, {oswrap_VinqMbx, 9}};
    for (auto const& o : objects) {
        for (char const* name : {"DeviceCon", "DeviceControl", "DeviceConXYZ"}) {
            uint16 id = 0;
            EXPECT_EQ(o.inq(&id, name), OSWRAP_E_OK) << name;
            EXPECT_EQ(id, o.id) << name;
        }
        for (char const* name : {"DeviceCo", "Device", "", "deviceControl"}) {
            uint16 id = 0;
            EXPECT_EQ(o.inq(&id, name), OSWRAP_E_NONAME) << name;
        }
    }
    uint16 id = 0;
    EXPECT_EQ(oswrap_VinqTsk(&id, "NoSuchTask"), OSWRAP_E_NONAME);
}

// Three threads add 2000 each. An increment lost to a second thread inside the guarded part would
// leave the counter below 6000.
TEST_F(Layer, SemaphoreExcludesOtherThreads) {
    T_OSW_CSEM csem = semRecord("count");
    uint16 id = 0;
    ASSERT_EQ(oswrap_AcreSem(&id, &csem), OSWRAP_E_OK);
    int counter = 0;  // unguarded but for the semaphore; a sanitizer run shows any race
    auto work = [&] {
        // An ASSERT that fails in here leaves just this lambda; the shortfall then shows in the
        // final count as well.
        for (int i = 0; i < 2000; ++i) {
            ASSERT_EQ(oswrap_WaiSem(id), OSWRAP_E_OK);
            ++counter;
            ASSERT_EQ(oswrap_SigSem(id), OSWRAP_E_OK);
        }
    };
    std::thread a(work), b(work), c(work);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(counter, 6000);
}

// Ownership is not tracked and releases don't add up. After two releases in a row one wait
// succeeds and the next must block, which the waiter thread shows.
TEST_F(Layer, SemaphoreReleasedByAnotherThreadAndStaysBinary) {
    T_OSW_CSEM csem = semRecord("hand");
    uint16 id = 0;
    ASSERT_EQ(oswrap_AcreSem(&id, &csem), OSWRAP_E_OK);
    ASSERT_EQ(oswrap_WaiSem(id), OSWRAP_E_OK);
    // A thread that does not hold it may release it: the semaphore is then free.
    std::thread([&] { EXPECT_EQ(oswrap_SigSem(id), OSWRAP_E_OK); }).join();
    // A second release of a free semaphore does not make it count.
    EXPECT_EQ(oswrap_SigSem(id), OSWRAP_E_OK);
    ASSERT_EQ(oswrap_WaiSem(id), OSWRAP_E_OK);
    std::atomic<bool> taken{false};
    std::thread waiter([&] {
        EXPECT_EQ(oswrap_WaiSem(id), OSWRAP_E_OK);
        taken = true;
        EXPECT_EQ(oswrap_SigSem(id), OSWRAP_E_OK);
    });
    // Gives the waiter time to get past its wait if the semaphore had counted to two. A waiter
    // that starts late can't fail the check, since taken is still false then.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(taken.load());
    // This releases the take made just before the thread was started, and so lets the waiter
    // through.
    EXPECT_EQ(oswrap_SigSem(id), OSWRAP_E_OK);
    waiter.join();
    EXPECT_TRUE(taken.load());
}

// The semaphore is never released here; a new one with the same id must start out free after the
// layer was ended and initialised again.
TEST_F(Layer, ExitFreesAHeldSemaphore) {
    T_OSW_CSEM csem = semRecord("held");
    ASSERT_EQ(oswrap_CreSem(3, &csem), OSWRAP_E_OK);
    ASSERT_EQ(oswrap_WaiSem(3), OSWRAP_E_OK);
    ASSERT_EQ(oswrap_exit(), OSWRAP_E_OK);
    ASSERT_EQ(oswrap_init(), OSWRAP_E_OK);
    ASSERT_EQ(oswrap_CreSem(3, &csem), OSWRAP_E_OK);
    EXPECT_EQ(oswrap_WaiSem(3), OSWRAP_E_OK) << "must not block";
    EXPECT_EQ(oswrap_SigSem(3), OSWRAP_E_OK);
}

}  // namespace
