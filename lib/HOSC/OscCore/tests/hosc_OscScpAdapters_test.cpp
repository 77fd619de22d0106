/*
 * Checks the adapters that join the OSC server to the SCP model, in both directions. Requests go
 * through the OscScp wrappers into recording SCP fakes, and the tests compare the recorded calls,
 * the result codes and the texts returned. Reports go the other way: initialize gives the fake a
 * callback adapter, and calls on that adapter must arrive at RecordingOscCallbacks. Texts change
 * at the border, where characters beyond ASCII are replaced or narrowed and long texts are cut, so
 * expected values can differ from the input. A wrapper or adapter built on null has to answer
 * without it, with 0x80000000, 0 or false.
 */
#include "hosc_OscErrorId.h"
#include "hosc_OscScpAdapters.h"
#include "hosc_OscUtil.h"

#include "../../../textcontrol/tests/scp_CommandTestSupport.h"
#include "scp_ScpServerCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace HOSC;
using scp_test::narrow;
using scp_test::ustr;

namespace {

// Records what reaches the SCP side and answers with set texts.
class RecordingScpParameter : public scp_test::ArrayParameter {
public:
    // Longer than what the adapter passes on (64 characters of title, 200 of comment), so the cut
    // is visible in the result.
    std::string title = std::string(100, 't');
    std::string comment = std::string(300, 'c');
    std::string lastCategory;
    unsigned int lastIndex = 0xFFFFFFFFu;
    unsigned int current = 7;
    SCP::IScpParameterCallback* callbackSeen = nullptr;

    uint32 initialize(SCP::IScpParameterCallback* cb) override {
        callbackSeen = cb;
        m_pCallback = cb;
        return 0;
    }
    uint32 getSnapshotAttrib(SCP::ScpSnapshotAttrib& a, const SCP::UnicodeString& category,
                             unsigned int index) const override {
        calls.push_back("getSnapshotAttrib " + narrow(category) + " " + std::to_string(index));
        (void)a.numtext.fromAscii("12", 2);
        (void)a.title.fromAscii(title.c_str(), static_cast<unsigned int>(title.size()));
        (void)a.comment.fromAscii(comment.c_str(), static_cast<unsigned int>(comment.size()));
        a.attrib = SCP::ScpSnapshotAttrib::ATTRIB_USER;
        return 0;
    }
    uint32 getCurrentSnapshot(unsigned int& index, bool& modified, const SCP::UnicodeString&) const override {
        index = current;
        modified = true;
        return 0;
    }
    uint32 recallSnapshot(unsigned char, const SCP::UnicodeString& category, unsigned int index) override {
        lastCategory = narrow(category);
        lastIndex = index;
        return 0;
    }
};

class RecordingScpDevice : public scp_test::RecordingDevice {
public:
    SCP::IScpDeviceCallback* callbackSeen = nullptr;
    std::vector<std::string> results;
    uint32 notifyType = 1;

    uint32 initialize(SCP::IScpDeviceCallback* cb) override {
        callbackSeen = cb;
        m_pCallback = cb;
        return 0;
    }
    // The inherited runEvent records the call first and its return value is dropped; then the set
    // results are appended to data and the address type is written into param. The value returned
    // is the inherited result field, so a test can make the event fail.
    uint32 runEvent(const SCP::UnicodeString& eventid, const SCP::ScpUnicodeStringTable& keys,
                    SCP::ScpSessionParam& param, SCP::ScpElementArray<SCP::ScpElementString>& data,
                    unsigned char session) override {
        (void)scp_test::RecordingDevice::runEvent(eventid, keys, param, data, session);
        for (const std::string& r : results) (void)data.append(SCP::ScpElementString(nullptr, ustr(r)));
        (void)param.setNotifyAddressType(notifyType);
        return result;
    }
};

// 3 values of "level100", 2 bytes each.
class TwoByteMeter : public SCP::ScpMeter {
public:
    unsigned char bytes[6] = {1, 2, 3, 4, 5, 6};
    // count is a number of values, not bytes: index 0 gives 3 values of 2 bytes, any other index 4
    // values of the 1-byte type. data points into this object, which must outlive the caller's use
    // of it.
    uint32 getMeters(const unsigned char*& data, unsigned int& count, unsigned int index) const override {
        data = bytes;
        count = index == 0 ? 3 : 4;
        return 0;
    }
    uint32 getAttrib(SCP::ScpMeterAttrib& a, unsigned int index) const override {
        a.address = L"Meter\x00E9";
        a.num = 3;
        a.type = index == 0 ? SCP::ScpMeterAttrib::TYPE_LEVEL100 : SCP::ScpMeterAttrib::TYPE_LEVEL;
        return 0;
    }
};

// Turns each report into one line of text, so a test compares a whole sequence of calls, order
// included, with a single list. The methods return 0, which the adapters are expected to pass
// back.
class RecordingOscCallbacks : public IOscParameterCallback, public IOscDeviceCallback {
public:
    std::vector<std::string> calls;
    uint32 onParameterChanged(uint8 s, uint32 i, uint32 x, uint32 y) override { return rec("changed", s, i, x, y); }
    uint32 onFoundDirty(uint8 s, uint32 i, uint32 x, uint32 y) override { return rec("dirty", s, i, x, y); }
    uint32 onFoundDirtyWithTarget(uint8 s, uint32 i, uint32 x, uint32 y) override { return rec("target", s, i, x, y); }
    uint32 onSnapshotChanged(uint8 s, const std::string& c, uint32 i, SSChangeReason r) override {
        calls.push_back("snapshot " + std::to_string(s) + " [" + c + "] " + std::to_string(i) + " " +
                        std::to_string(static_cast<uint32>(r)));
        return 0;
    }
    uint32 onSnapshotChanged(uint8, const std::string&, const std::string&, SSChangeReason) override {
        calls.push_back("snapshot by text");
        return 0;
    }
    uint32 onDeviceStatusChanged(const char* status, const char* value) override {
        calls.push_back(std::string("status ") + status + "=" + value);
        return 0;
    }
    uint32 onEventExecuted(uint8 s, const char* event, const std::vector<std::string>& args) override {
        std::string c = "event " + std::to_string(s) + " " + event;
        for (const std::string& a : args) c += " [" + a + "]";
        calls.push_back(c);
        return 0;
    }

private:
    uint32 rec(const char* what, uint8 s, uint32 i, uint32 x, uint32 y) {
        calls.push_back(std::string(what) + " " + std::to_string(s) + " " + std::to_string(i) + " " +
                        std::to_string(x) + " " + std::to_string(y));
        return 0;
    }
};

}  // namespace

TEST(OscScpParameterWrapper, ParameterOperations) {
    RecordingScpParameter scp;
    scp.add("P\xC3\xA9", 2, 1, 40);  // an address beyond ASCII
    scp.add("P1", 1, 1, 5);
    OscScpParameterWrapper w(&scp);

    uint32 index = 99;
    EXPECT_EQ(w.getIndexFromAddress(index, "P1"), 0u);
    EXPECT_EQ(index, 1u);
    // Bytes from 0x80 reach SCP as U+FFFD, so a UTF-8 address does not match.
    EXPECT_EQ(w.getIndexFromAddress(index, "P\xC3\xA9"), 0x80000005u);
    // The two bytes C3 A9 are each replaced by U+FFFD, which is EF BF BD in UTF-8, hence two of
    // them.
    EXPECT_EQ(scp.calls.back(), "index P\xEF\xBF\xBD\xEF\xBF\xBD");
    std::vector<uint32> list{4};
    EXPECT_EQ(w.getIndexListFromAddress(list, "P1"), 0x80000001u);
    EXPECT_EQ(list, std::vector<uint32>{4});

    std::string address;
    EXPECT_EQ(w.getAddress(address, 0), 0u);
    EXPECT_EQ(address, "P  ");  // each character beyond ASCII as a blank
    EXPECT_EQ(w.getAddress(address, 9), 0x80000005u);
    EXPECT_EQ(w.getAddressNum(), 2u);

    const size_t before = scp.calls.size();
    // Each write needs at least one argument; the check has to come before the model is called, as
    // there would be no first element to read.
    EXPECT_EQ(w.setValue(0, 1, 0, 0, {}), 0x80000004u);
    EXPECT_EQ(w.setRatio(0, 1, 0, 0, {}, 1000), 0x80000004u);
    EXPECT_EQ(w.incDec(0, 1, 0, 0, {}, 0, 0), 0x80000004u);
    EXPECT_EQ(w.setText(0, 1, 0, 0, {}), 0x80000004u);
    EXPECT_EQ(scp.calls.size(), before);  // none reached the model

    EXPECT_EQ(w.setValue(3, 1, 0, 0, {HVariant(42), HVariant(1)}), 0u);
    EXPECT_EQ(scp.calls.back(), "setValue 3 1 0 0 42");
    EXPECT_EQ(w.setRatio(0, 1, 0, 0, {HVariant(7u)}, 100), 0u);
    EXPECT_EQ(scp.calls.back(), "setRatio 7 100");
    EXPECT_EQ(w.incDec(0, 1, 0, 0, {HVariant(-2)}, 0, 0), 0u);
    EXPECT_EQ(scp.calls.back(), "incDec -2 0 0");
    EXPECT_EQ(w.setText(0, 1, 0, 0, {HVariant(std::string("33"))}), 0u);
    EXPECT_EQ(scp.calls.back(), "setText 33");
    // A number is not turned into text: setText succeeds but passes an empty text.
    EXPECT_EQ(w.setText(0, 1, 0, 0, {HVariant(9)}), 0u);
    EXPECT_EQ(scp.calls.back(), "setText ");

    std::vector<HVariant> values;
    EXPECT_EQ(w.getValue(values, 0, 1, 0, 0), 0u);
    // The failed read still adds an entry, so the size is 2 afterwards. A caller has to look at
    // the result code, not at whether the list grew.
    EXPECT_EQ(w.getValue(values, 0, 1, 5, 0), 0x80000004u);  // appended whatever the result
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].toInt32(), 0);
    EXPECT_EQ(w.getRatio(values, 1000, 0, 0, 1, 0), 0u);
    EXPECT_EQ(values.back().getType(), 1);
    EXPECT_EQ(values.back().toUInt32(), 41u);
    EXPECT_EQ(w.getText(values, 0, 0, 1, 0), 0u);
    EXPECT_STREQ(values.back().toString(), "41.00");

    std::vector<OscAddressAttrib> attribs;
    EXPECT_EQ(w.getAttrib(attribs, 0), 0u);
    ASSERT_EQ(attribs.size(), 1u);
    EXPECT_EQ(attribs[0].xNum, 2u);
    EXPECT_EQ(attribs[0].scaling, 100);
    EXPECT_STREQ(attribs[0].unit, "dB");
    EXPECT_EQ(attribs[0].uiType, OscAddressAttrib::UI_FADER);
}

TEST(OscScpParameterWrapper, SnapshotTexts) {
    RecordingScpParameter scp;
    OscScpParameterWrapper w(&scp);
    OscSnapshotAttrib a;
    EXPECT_EQ(w.getSnapshotAttrib(a, "scene", 3u), 0u);
    EXPECT_EQ(a.numText, "12");
    EXPECT_EQ(a.title, std::string(64, 't'));
    EXPECT_EQ(a.comment, std::string(200, 'c'));
    EXPECT_EQ(a.attrib, OscSnapshotAttrib::ATTRIB_USER);

    // index is what must have arrived at the model. In the rows refused with 0x80000004 it is the
    // preset 0xFFFFFFFF, so the model was not called.
    struct Row {
        const char* text;
        uint32 result;
        unsigned int index;
    };
    // Only decimal digits are taken: a sign, a blank or a trailing letter is refused, unlike with
    // strtoul. 4294967295 is the largest index, and 4294967296 is refused rather than wrapped to
    // 0. An empty text means index 0, and leading zeros do not make a number octal, so "007" is 7.
    const Row rows[] = {{"12a", 0x80000004u, 0xFFFFFFFFu}, {"", 0, 0},           {"4294967296", 0x80000004u, 0xFFFFFFFFu},
                        {"4294967295", 0, 4294967295u},   {" 1", 0x80000004u, 0xFFFFFFFFu}, {"+1", 0x80000004u, 0xFFFFFFFFu},
                        {"007", 0, 7}};
    for (const Row& r : rows) {
        scp.lastIndex = 0xFFFFFFFFu;
        EXPECT_EQ(w.recallSnapshot(0, "scene", std::string(r.text)), r.result) << r.text;
        EXPECT_EQ(scp.lastIndex, r.index) << r.text;
    }
    std::string numText;
    bool modified = false;
    EXPECT_EQ(w.getCurrentSnapshot(numText, modified, "scene"), 0u);
    EXPECT_EQ(numText, "7");
    EXPECT_TRUE(modified);

    unsigned int index = 1;
    // The same texts fail here with 0x80000000, while recallSnapshot above answers 0x80000004, so
    // the two codes must not be mixed up.
    EXPECT_EQ(stringToIndex(index, "12a"), 0x80000000u);
    EXPECT_EQ(stringToIndex(index, "4294967296"), 0x80000000u);
    EXPECT_EQ(stringToIndex(index, ""), 0u);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(stringToIndex(index, "4294967295"), 0u);
    EXPECT_EQ(index, 4294967295u);
    std::string text;
    EXPECT_EQ(indexToString(text, 4294967295u), 0u);
    EXPECT_EQ(text, "4294967295");
}

TEST(OscScpParameterWrapper, WithoutDelegateEverythingFails) {
    OscScpParameterWrapper w(nullptr);
    uint32 index = 0;
    std::vector<HVariant> values;
    EXPECT_EQ(w.initialize(nullptr), 0x80000000u);
    EXPECT_EQ(w.getIndexFromAddress(index, "P1"), 0x80000000u);
    EXPECT_EQ(w.getAddressNum(), 0u);
    EXPECT_EQ(w.getSnapshotNum("scene"), 0u);
    EXPECT_EQ(w.setValue(0, 0, 0, 0, {HVariant(1)}), 0x80000000u);
    // Unlike a read that the model refuses, which still appends a value, a read without a model
    // leaves the list empty.
    EXPECT_EQ(w.getValue(values, 0, 0, 0, 0), 0x80000000u);
    EXPECT_TRUE(values.empty());
    OscScpMeterWrapper m(nullptr);
    EXPECT_EQ(m.getAddressNum(), 0u);
    OscScpDeviceControllerWrapper d(nullptr);
    EXPECT_EQ(d.runIdentify(1), 0x80000000u);
}

TEST(OscScpParameterWrapper, ASecondInitializeReplacesTheCallbackAdapter) {
    RecordingScpParameter scp;
    RecordingOscCallbacks osc;
    OscScpParameterWrapper w(&scp);
    EXPECT_EQ(w.initialize(&osc), 0u);
    ScpParameterCallbackWrapper* first = w.callbackAdapter();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(scp.callbackSeen, first);
    // The model has to end up with the new adapter; one left holding the first would report
    // through a dead object. first is not compared again, because a new object may get the same
    // address.
    EXPECT_EQ(w.initialize(&osc), 0u);
    EXPECT_NE(w.callbackAdapter(), nullptr);
    EXPECT_EQ(scp.callbackSeen, w.callbackAdapter());  // the model holds the one alive adapter

    // Reports of the SCP model reach the OSC side; snapshot reasons pass unchanged.
    SCP::IScpParameterCallback* cb = scp.callbackSeen;
    EXPECT_EQ(cb->onParameterChanged(1, 2, 3, 4), 0u);
    EXPECT_EQ(cb->onFoundDirty(1, 2, 3, 4), 0u);
    EXPECT_EQ(cb->onFoundDirtyWithTarget(1, 2, 3, 4), 0u);
    EXPECT_EQ(cb->onSnapshotChanged(2, ustr(""), 5, SCP::IScpParameterCallback::SS_NUMBER_CHANGED), 0u);
    // Category texts are cut to 32 characters, 40 being sent here. The reasons arrive as their
    // numbers, 4 and 3.
    EXPECT_EQ(cb->onSnapshotChanged(2, ustr(std::string(40, 's')), 5, SCP::IScpParameterCallback::SS_UPDATED2), 0u);
    EXPECT_EQ(osc.calls, (std::vector<std::string>{"changed 1 2 3 4", "dirty 1 2 3 4", "target 1 2 3 4",
                                                   "snapshot 2 [] 5 4",
                                                   "snapshot 2 [" + std::string(32, 's') + "] 5 3"}));
    // An adapter without a receiver reports 0x80000000 and claims no native address.
    ScpParameterCallbackWrapper none(nullptr);
    EXPECT_EQ(none.onFoundDirty(0, 0, 0, 0), 0x80000000u);
    EXPECT_FALSE(none.isNativeNotificationAddress(0));
}

TEST(OscScpDeviceControllerWrapper, DeviceOperationsAndEvents) {
    RecordingScpDevice scp;
    RecordingOscCallbacks osc;
    OscScpDeviceControllerWrapper w(&scp);
    EXPECT_EQ(w.initialize(&osc), 0u);
    ASSERT_NE(scp.callbackSeen, nullptr);

    scp.text = "v\xC3\xA9" + std::string(80, 'x');
    std::string value;
    EXPECT_EQ(w.getDeviceInfo(value, "Model"), 0u);
    EXPECT_EQ(value, "v  " + std::string(61, 'x'));  // a blank per character beyond ASCII, at most 64
    EXPECT_EQ(scp.calls.back(), "info Model");
    scp.result = 0x80000004u;
    EXPECT_EQ(w.getDeviceStatus(value, "Run"), 0x80000004u);
    EXPECT_EQ(value.size(), 64u);  // written whatever the result

    // Three texts and an integer reach SCP as three entries; two results come back behind the id.
    scp.result = 0;
    scp.results = {"r1", ""};
    SCP::ScpSessionParam param;
    // The old entry has to stay in front: 1 old + 1 event id + 2 results = 4.
    std::vector<HVariant> reply{HVariant(std::string("old"))};
    // The integer 2 is dropped and the order of the texts kept, so the model sees [a,b,c] with
    // session 3.
    EXPECT_EQ(w.runEvent("Ev", {HVariant(std::string("a")), HVariant(2), HVariant(std::string("b")),
                                HVariant(std::string("c"))},
                         param, &reply, 3),
              0u);
    EXPECT_EQ(scp.calls.back(), "event Ev s3 [a,b,c]");
    ASSERT_EQ(reply.size(), 4u);
    EXPECT_STREQ(reply[1].toString(), "Ev");
    EXPECT_STREQ(reply[2].toString(), "r1");
    // An empty result is kept as an entry of its own, so the positions of later results do not
    // shift.
    EXPECT_EQ(reply[3].getType(), 2);
    EXPECT_STREQ(reply[3].toString(), "");
    EXPECT_EQ(param.getNotificationAddressType(), 1u);  // copied back from the SCP model
    scp.results.clear();
    reply.clear();
    // Without results not even the event id is added, so the reply stays empty.
    EXPECT_EQ(w.runEvent("Ev", {}, param, &reply, 0), 0u);
    EXPECT_TRUE(reply.empty());

    // Reports of the SCP device reach the OSC server.
    EXPECT_EQ(scp.callbackSeen->onDeviceStatusChanged(L"power", L"on\x0141"), 0u);
    EXPECT_EQ(scp.callbackSeen->onEventExecuted(4, ustr("Sync"), {ustr("x"), ustr(std::string(250, 'y'))}), 0u);
    EXPECT_EQ(osc.calls, (std::vector<std::string>{"status power=onA",
                                                   "event 4 Sync [x] [" + std::string(200, 'y') + "]"}));
    ScpDeviceCallbackWrapper none(nullptr);
    EXPECT_EQ(none.onDeviceStatusChanged(L"a", L"b"), 0x80000000u);
}

TEST(OscScpMeterWrapper, CountsBecomeBytesAndNamesNarrow) {
    TwoByteMeter scp;
    OscScpMeterWrapper w(&scp);
    const uint8* data = nullptr;
    uint32 length = 0;
    // The pointer is passed through without a copy, so the data still belongs to the model, while
    // length is converted to bytes: 3 * 2 = 6.
    EXPECT_EQ(w.getMeters(data, length, 0), 0u);
    EXPECT_EQ(data, scp.bytes);
    EXPECT_EQ(length, 6u);  // 3 values of 2 bytes
    // Index 1 reports TYPE_LEVEL, so the wrapper has to go by the type of each index when it
    // converts the count; here 4 stays 4.
    EXPECT_EQ(w.getMeters(data, length, 1), 0u);
    EXPECT_EQ(length, 4u);  // 1-byte values pass unchanged
    OscMeterAttrib a;
    EXPECT_EQ(w.getAttrib(a, 0), 0u);
    // The wide character 0x00E9 becomes the single byte E9, not the two-byte UTF-8 form and not a
    // blank as in addresses.
    EXPECT_EQ(a.name, "Meter\xE9");
    EXPECT_EQ(a.num, 3u);
    EXPECT_EQ(static_cast<uint32>(a.type), 5u);
}

TEST(OscScpAdapters, TheFirstFourteenScpErrorNamesAreTheOscOnes) {
    // Covers the codes 0x80000000 to 0x8000000D. The names are compared by their characters, so
    // the two functions may return different pointers.
    for (uint32 i = 0; i < 14; ++i) {
        EXPECT_STREQ(SCP::ScpServerError::getErrorName(0x80000000u | i), getErrorName(0x80000000u | i)) << i;
    }
}
