// The component's OSC device model and meter model.
#include "hosc_IOscDeviceCallback.h"
#include "info_BasaltProductInfo.h"
#include "oak_OakOscDeviceController.h"
#include "oak_OakOscMeter.h"
#include "oak_TestRecorder.h"
#include "parray_ArrayAccessorForServer.h"
#include "scp_ScpSessionParam.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace oak_test;

// Keeps each status change as "status=value" in order of arrival, so a test can compare both the
// content and the number of notifications.
class StatusCallback : public HOSC::IOscDeviceCallback {
public:
    uint32 onDeviceStatusChanged(char const* status, char const* value) override {
        calls.push_back(std::string(status) + "=" + value);
        return 0;
    }
    // Answers success without recording anything.
    uint32 onEventExecuted(uint8, char const*, std::vector<std::string> const&) override { return 0; }
    std::vector<std::string> calls;
};

// A known key may have an empty value and still succeeds, as "version" does. The result code is
// what separates that from an unknown key, which also leaves the string empty.
TEST(OakOscDeviceController, DeviceInformationIsTheFixedTable) {
    OAK::OakOscDeviceController dc;
    struct {
        char const* key;
        char const* value;
    } const rows[] = {{"protocolver", "1.0.0"},
                      {"paramsetver", "XW:1.0.0"},
                      {"version", ""},
                      {"productname", "XW"},
                      {"manufacturer", "Orvell Corporation"},
                      {"serialno", ""},
                      {"category", ""},
                      {"devicename", ""},
                      {"description", ""}};
    for (auto const& r : rows) {
        // The old content shows that the output is replaced in both cases, by the entry or by an
        // empty string.
        std::string value = "old";
        EXPECT_EQ(dc.getDeviceInfo(value, r.key), 0u) << r.key;
        EXPECT_EQ(value, r.value) << r.key;
    }
    // Keys are case-sensitive. "runmode" is no device information; it is answered by
    // getDeviceStatus.
    for (char const* key : {"Version", "Manufacturer", "", "runmode"}) {
        std::string value = "old";
        EXPECT_EQ(dc.getDeviceInfo(value, key), 0x80000004u) << key;
        EXPECT_EQ(value, "") << key;
    }
}

TEST(OakOscDeviceController, RunModeChangeAndListsAndIdentify) {
    OAK::OakOscDeviceController dc;
    EXPECT_EQ(dc.changeDeviceMode("normal"), 0u); // no callback yet
    // The mode is compared exactly, so a capital letter is enough for a refusal.
    EXPECT_EQ(dc.changeDeviceMode("Normal"), 0x80000004u);
    StatusCallback cb;
    ASSERT_EQ(dc.initialize(&cb), 0u);
    EXPECT_EQ(dc.changeDeviceMode("normal"), 0u);
    EXPECT_EQ(dc.changeDeviceMode("update"), 0x80000004u);
    // One entry is expected: the change made before initialize is not reported later, and the
    // refused "update" is not reported at all.
    EXPECT_EQ(cb.calls, (std::vector<std::string>{"runmode=normal"}));

    // Lists and identify are answered with 0x80000006. The outputs start with recognisable values,
    // and 7 + 7 + 7 = 21 afterwards shows that the counters were left alone.
    uint32 n = 7, head = 7, tail = 7;
    HVariant item(5);
    bool flag = true;
    EXPECT_EQ(dc.getListItemNum("x", n, head, tail), 0x80000006u);
    EXPECT_EQ(n + head + tail, 21u);
    EXPECT_EQ(dc.getListItem("x", 0, item, flag), 0x80000006u);
    EXPECT_EQ(item.toInt32(), 5);
    EXPECT_EQ(dc.runIdentify(10), 0x80000006u);
}

// Runs the controller against a live thread system, for the calls that read system parameters or
// post messages. The recorder in sys receives what the controller sends.
class DeviceControllerThread : public ::testing::Test {
protected:
    void SetUp() override {
        // System information is registered while the system starts, before a test body uses the
        // ProductState parameter.
        sys.start("VelumOscServer",
                  [](TMS::SystemThread& root) { ASSERT_EQ(BASALT::registSystemInfo(root), 0u); });
    }
    void TearDown() override { sys.stop(); }

    // Sends one event with a fresh session and no fourth argument. The default factor of 4 is the
    // value that reappears as "Factor" in the expected messages.
    uint32 run(std::string const& address, std::vector<HVariant> const& args, uint8 factor = 4) {
        SCP::ScpSessionParam session;
        return dc.runEvent(address, args, session, nullptr, factor);
    }

    // Declared before the controller, so it is destroyed after it.
    RecorderSystem sys;
    OAK::OakOscDeviceController dc;
};

TEST_F(DeviceControllerThread, RunModeFollowsProductState) {
    std::string value = "old";
    // An unknown status key is refused and clears the output, as in getDeviceInfo.
    EXPECT_EQ(dc.getDeviceStatus(value, "mode"), 0x80000004u);
    EXPECT_EQ(value, "");
    struct {
        int32 state;
        char const* text;
    } const rows[] = {{0, "booting"}, {1, "normal"}, {2, "????"}};
    for (auto const& r : rows) {
        // The parameter is set and flushed on the recorder's thread, and the status is read on
        // that thread too.
        sys.recorder.runOnThread([&] {
            ASSERT_EQ(sys.recorder.setSysParam("ProductState", 0, HVariant(r.state)), 0u);
            ASSERT_EQ(sys.recorder.flushSysParam(), 0u);
        });
        // The new state may not be readable at once after the flush. Without this wait the status
        // could still show the state of the previous row.
        ASSERT_TRUE(eventually([&] {
            HVariant v;
            return sys.recorder.getSysParam(v, "ProductState", 0) == 0 && v.toInt32() == r.state;
        }));
        sys.recorder.runOnThread([&] { EXPECT_EQ(dc.getDeviceStatus(value, "runmode"), 0u); });
        EXPECT_EQ(value, r.text) << r.state;
    }
}

TEST_F(DeviceControllerThread, EventsBecomeMessagesToTheOscThread) {
    // Each case names a request and the complete message expected from it. Most messages take
    // their ComponentId from the address, but TestRecallSpeed takes it from its first argument:
    // the address says 5 and the message 7. That message also has no Factor. CreateAllScene
    // accepts two arguments that do not appear in its message, and Shutdown uses an address
    // without a component.
    struct Case {
        char const* address;
        std::vector<HVariant> args;
        // The whole field map is compared, so an additional or missing field fails as well as a
        // wrong value. Types count too: the scene index "12" stays a text while DeviceNo is an
        // unsigned number.
        Fields fields;
    } const cases[] = {
        {"PROC:Component/5/Command/Scene/Recall",
         {HVariant(std::string("12"))},
         {{"CommandName", text("VelumScene")},
          {"Operation", text("Recall")},
          {"Status", text("Start")},
          {"Index", text("12")},
          {"Category", text("PROC:Component/5/")},
          {"ComponentId", u32(5)},
          {"Factor", s32(4)}}},
        {"PROC:Component/5/Command/Sync/GoOnline",
         {HVariant(std::string("10.0.0.9")), HVariant(9u), HVariant(std::string("ServerToClient"))},
         {{"CommandName", text("GoOnline")},
          {"To", text("10.0.0.9")},
          {"RemoteComponentId", u32(9)},
          {"Direction", text("ServerToClient")},
          {"EventName", text("Sync/GoOnline")},
          {"Factor", s32(4)}}},
        {"PROC:Component/5/Command/Sync/UpdateComponentInfos",
         {HVariant(2u)},
         {{"CommandName", text("UpdateComponentInfos")},
          {"ComponentId", u32(5)},
          {"DeviceNo", u32(2)},
          {"EventName", text("Sync/UpdateComponentInfos")},
          {"Factor", s32(4)}}},
        {"PROC:Component/5/Command/Project/Save",
         {HVariant(std::string("/p.vlmprj"))},
         {{"CommandName", text("VelumProject")},
          {"Operation", text("Save")},
          {"Status", text("Prepare")},
          {"ComponentId", u32(5)},
          {"FilePath", text("/p.vlmprj")},
          {"EventName", text("Project/Save")},
          {"Factor", s32(4)}}},
        {"PROC:Component/5/Command/Preset/Copy",
         {HVariant(std::string("PEQ")), HVariant(3u)},
         {{"CommandName", text("VelumPreset")},
          {"Operation", text("Copy")},
          {"Status", text("Do")},
          {"ComponentId", u32(5)},
          {"Type", text("PEQ")},
          {"ChNo", u32(3)},
          {"Factor", s32(4)}}},
        {"PROC:Component/5/Command/Scene/TestRecallSpeed",
         {HVariant(7u), HVariant(20u), HVariant(1u)},
         {{"CommandName", text("VelumScene")},
          {"Operation", text("TestRecallSpeed")},
          {"Status", text("Start")},
          {"ComponentId", u32(7)},
          {"TestNum", u32(20)},
          {"WithRecallSafe", u32(1)}}},
        {"PROC:Component/5/Command/Scene/CreateAllScene",
         {HVariant(1), HVariant(2)},
         {{"CommandName", text("VelumScene")}, {"Operation", text("CreateAllScene")}}},
        {"PROC:Command/Shutdown", {}, {{"CommandName", text("Shutdown")}}},
    };
    for (auto const& c : cases) {
        // The call is made inside posted, which hands back the message that the recorder received
        // because of it.
        Received const r = sys.posted([&] { return run(c.address, c.args); });
        EXPECT_EQ(r.fields, c.fields) << c.address;
    }
}

// Refused requests must be recognisable by their code and must not leave a message behind. The two
// scene creators at the end of the table succeed, but they are listed here because they post
// nothing either.
TEST_F(DeviceControllerThread, RefusalsPostNothing) {
    struct Case {
        char const* address;
        std::vector<HVariant> args;
        // Passed to setIsServer before the request is run.
        bool server;
        // 0x80000004 stands for a wrong number of arguments, 0x80000002 for a request not allowed
        // while serving and 0x80000006 for an unknown command. The server check comes before the
        // argument check: Delete without arguments gives 0x80000002 while serving. Command names
        // are case-sensitive, and Shutdown is unknown below a component.
        uint32 result;
    } const cases[] = {
        {"PROC:Component/5/Command/Scene/Recall", {}, false, 0x80000004u},
        {"PROC:Component/5/Command/Scene/Store",
         {HVariant(std::string("1")), HVariant(std::string("T"))},
         false,
         0x80000004u},
        {"PROC:Component/5/Command/Scene/Delete", {HVariant(std::string("1"))}, true, 0x80000002u},
        {"PROC:Component/5/Command/Scene/Delete", {}, true, 0x80000002u},
        {"PROC:Command/Shutdown", {HVariant(1)}, false, 0x80000004u},
        {"PROC:Command/Shutdown", {}, true, 0x80000002u},
        {"PROC:Component/5/Command/Shutdown", {}, false, 0x80000006u},
        {"PROC:Component/5/Command/scene/recall", {HVariant(std::string("1"))}, false, 0x80000006u},
        {"PROC:Component/5/OBA/Object/Fader/Level", {}, false, 0x80000006u},
        // A number where a text belongs: the request is refused by its posting function.
        {"PROC:Component/5/Command/Scene/Recall", {HVariant(12)}, false, 0x80000000u},
        // No component 5 in the database: nothing to clear.
        {"PROC:Component/5/Command/Solo/Clear", {HVariant(1)}, false, 0x80000000u},
        // The test scenes are written directly, never posted; without a database nothing is filled.
        {"PROC:Component/5/Command/Scene/CreateMinScene", {}, false, 0u},
        {"PROC:Component/5/Command/Scene/CreateMaxScene", {}, false, 0u},
    };
    for (auto const& c : cases) {
        // The controller is shared by all rows and keeps the flag, so it has to be set again for
        // each one.
        ASSERT_EQ(dc.setIsServer(c.server), 0u);
        size_t const before = sys.recorder.count();
        EXPECT_EQ(run(c.address, c.args), c.result) << c.address;
        // An empty job on the recorder's thread gives a message that was posted by mistake the
        // chance to be counted before the comparison.
        sys.recorder.runOnThread([] {});
        EXPECT_EQ(sys.recorder.count(), before) << c.address;
    }
    // Recall is not refused while serving.
    ASSERT_EQ(dc.setIsServer(true), 0u);
    // The flag is still set here, so the message shows that Recall is let through where Delete and
    // Shutdown are refused.
    Received const r = sys.posted(
        [&] { return run("PROC:Component/5/Command/Scene/Recall", {HVariant(std::string("3"))}); });
    EXPECT_EQ(r.fields.at("Index"), text("3"));
}

// Walks the meter table in both directions, from address to index and back, and then checks that
// each failing lookup clears its outputs.
TEST(OakOscMeter, AddressesAndAttributes) {
    OAK::OakOscMeter meter;
    EXPECT_EQ(meter.getAddressNum(), 4u);
    struct {
        char const* name;
        uint32 count;
    } const rows[] = {{"Current/AuxOut/OutputLevel", 1},
                      {"Current/OBA/InputLevel", 128},
                      {"Current/SpeakerOut/OutputLevel", 64},
                      {"Current/SubwooferOut/OutputLevel", 16}};
    for (uint32 row = 0; row < 4; ++row) {
        uint32 index = 99;
        std::string const address = std::string("PROC:Component/5/") + rows[row].name;
        EXPECT_EQ(meter.getIndexFromAddress(index, address), 0u);
        // The component id is in the upper 16 bits and the table row in the lower: component 5 and
        // row 2 give 0x00050002.
        EXPECT_EQ(index, 0x00050000u | row);
        std::string back;
        EXPECT_EQ(meter.getAddress(back, index), 0u);
        EXPECT_EQ(back, address);
        HOSC::OscMeterAttrib attrib;
        EXPECT_EQ(meter.getAttrib(attrib, index), 0u);
        // The attribute holds the name without the "PROC:Component/5/" prefix.
        EXPECT_EQ(attrib.name, rows[row].name);
        EXPECT_EQ(attrib.num, rows[row].count);
        EXPECT_EQ(attrib.type, HOSC::OscMeterAttrib::TYPE_LEVEL);
    }
    uint32 index = 99;
    // One letter in the wrong case is enough to miss. The index is then set to 0, which is also
    // the index of row 0 for component 0, so the result code decides.
    EXPECT_EQ(meter.getIndexFromAddress(index, "PROC:Component/5/Current/OBA/Inputlevel"), 0x80000005u);
    EXPECT_EQ(index, 0u);
    std::string address = "old";
    // The table has rows 0 to 3, which makes 4 the first invalid one.
    EXPECT_EQ(meter.getAddress(address, 0x00050004u), 0x80000005u);
    EXPECT_EQ(address, "");
    HOSC::OscMeterAttrib attrib;
    attrib.name = "old";
    attrib.num = 3;
    EXPECT_EQ(meter.getAttrib(attrib, 4), 0x80000005u);
    EXPECT_EQ(attrib.name, "");
    EXPECT_EQ(attrib.num, 0u);
    EXPECT_EQ(OAK::getMeterItem(4), nullptr);
    ASSERT_NE(OAK::getMeterItem(1), nullptr);
    // The number of a meter's array differs from its table row: row 1, the object input level, is
    // found in array 0.
    EXPECT_EQ(OAK::getMeterItem(1)->componentMeter, 0u);
}

// Follows a block from the component's arrays to the pointer and length handed to the caller,
// including the cases in which there is nothing to hand out.
TEST(OakOscMeter, BlocksAreCopiedFromTheComponentsMeterArrays) {
    // The component's four meter arrays, one byte per meter; the input array is shorter here.
    PARRAY::ArrayInfo const list[] = {{2, 100, 0, 0}, {2, 64, 0, 0}, {2, 16, 0, 0}, {2, 1, 0, 0}};
    PARRAY::ArrayAccessorForServer arrays;
    // The first array is made with 100 meters, although the attribute of the object input level
    // announces 128.
    ASSERT_EQ(arrays.initialize(list, 4, 128, 64), 0u);
    // Each filled array has its own pattern, so a block taken from the wrong one is noticed: i + 1
    // puts 100 at position 99, and 200 - i in the second array puts 137 at position 63.
    for (unsigned i = 0; i < 100; ++i)
        arrays.setParam<uint8>(0, i, 0, 0, static_cast<uint8>(i + 1));
    for (unsigned i = 0; i < 64; ++i)
        arrays.setParam<uint8>(1, i, 0, 0, static_cast<uint8>(200 - i));
    arrays.setParam<uint8>(3, 0, 0, 0, 77);

    OAK::OakOscMeter meter;
    // A non-null marker that is not dereferenced. It serves to show that a failing call resets the
    // pointer to null.
    uint8 const* data = reinterpret_cast<uint8 const*>(1);
    uint32 length = 9;
    EXPECT_EQ(meter.getMeters(data, length, 0x00050001u), 0x80000000u); // no buffer before initialize
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);
    ASSERT_EQ(meter.initialize(), 0u);
    // A repeated initialize must succeed as well.
    ASSERT_EQ(meter.initialize(), 0u);

    // Row 2, the speaker level, is read from array 1, and row 0 below, the single aux level, from
    // array 3.
    ASSERT_EQ(meter.getMetersFrom(&arrays, data, length, 0x00050002u), 0u);
    ASSERT_EQ(length, 64u);
    EXPECT_EQ(data[0], 200);
    EXPECT_EQ(data[63], 137);
    ASSERT_EQ(meter.getMetersFrom(&arrays, data, length, 0x00050000u), 0u);
    ASSERT_EQ(length, 1u);
    EXPECT_EQ(data[0], 77);
    ASSERT_EQ(meter.getMetersFrom(&arrays, data, length, 0x00050001u), 0u);
    EXPECT_EQ(length, 100u); // never more than the array holds
    EXPECT_EQ(data[99], 100);

    // An unknown row resets pointer and length even though the call before it had filled them.
    EXPECT_EQ(meter.getMetersFrom(&arrays, data, length, 0x00050004u), 0x80000005u);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);
    // A component without an audio component (none exists in this collection yet).
    data = reinterpret_cast<uint8 const*>(1);
    // getMeters is given no accessor and has to find the component's arrays itself. With the
    // buffer in place the failure code is now 0x80000005, whereas before initialize it was
    // 0x80000000.
    EXPECT_EQ(meter.getMeters(data, length, 0x00050001u), 0x80000005u);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);
    // The arrays are released last, after the final read from them.
    EXPECT_EQ(arrays.finalize(), 0u);
}

} // namespace
