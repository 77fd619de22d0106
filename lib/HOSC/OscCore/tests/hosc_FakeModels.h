// Recording models for the command and server tests: parameters stored in an array, a few
// meters, snapshots of one category and a device controller that keeps what it was asked.
#ifndef HOSC_FAKEMODELS_H
#define HOSC_FAKEMODELS_H

#include "hosc_OscDeviceController.h"
#include "hosc_OscMeter.h"
#include "hosc_OscParameter.h"

#include <string>
#include <vector>

namespace hosc_test {

using HOSC::OscAddressAttrib;

// Addresses "P0" to "P7"; "G" stands for 1, 2 and 3. Values are clipped to 0..100 (result 1).
// Index 6 is never notified (getAddress answers 2); index 7 holds text.
class ArrayParameter : public HOSC::OscParameter {
public:
    // Bounds the digit accepted in an address as well as the size of values. Keep it at 10 or
    // below, because the address check compares a single character with '0' + kCount.
    static constexpr uint32 kCount = 8;

    // "P7" gives 7, while "P8" and "P07" are refused, and a refusal leaves index as it was.
    uint32 getIndexFromAddress(uint32& index, const std::string& address) const override {
        if (address.size() == 2 && address[0] == 'P' && address[1] >= '0' &&
            address[1] < static_cast<char>('0' + kCount)) {
            index = static_cast<uint32>(address[1] - '0');
            return 0;
        }
        return 0x80000005u;
    }
    // The group's members replace whatever indices held; a refusal leaves the list untouched.
    uint32 getIndexListFromAddress(std::vector<uint32>& indices, const std::string& address) const override {
        if (address != "G") return 0x80000005u;
        indices = {1, 2, 3};
        return 0;
    }
    using HOSC::OscParameter::getAddress;
    // Builds a name for whatever index it is given, without a range check, and answers 0 even for
    // index 6.
    uint32 getAddress(std::string& address, uint32 index) const override {
        address = "P" + std::to_string(index);
        return 0;
    }
    // The address is written for index 6 too; only the result 2 sets it apart, so a caller has to
    // look at the result and not at the text.
    uint32 getAddress(std::string& address, uint32 index, uint32, uint32, const SCP::ScpSessionParam&) const override {
        address = "P" + std::to_string(index);
        return index == 6 ? 2u : 0u;
    }
    uint32 getAddressNum() const override { return kCount; }
    // Only the first value counts and an empty list stores 0. Asking for 150 stores 100 and
    // answers 1, -5 stores 0 and answers 1, and 100 answers 0. The index wraps at kCount, so 9
    // lands in slot 1.
    uint32 setValue(uint8 source, uint32 index, uint32 x, uint32, const std::vector<HVariant>& v) override {
        lastSource = source;
        lastX = x;
        const int32 want = v.empty() ? 0 : v[0].toInt32();
        values[index % kCount] = want < 0 ? 0 : want > 100 ? 100 : want;
        return values[index % kCount] != want ? 1u : 0u;
    }
    // Stores a share of resolution as a percentage, without clipping; an empty list is recorded
    // but changes no value. The resolution must be above 0 when v holds a value.
    uint32 setRatio(uint8 source, uint32 index, uint32, uint32, const std::vector<HVariant>& v,
                    uint32 resolution) override {
        lastSource = source;
        lastRatio = v;
        lastResolution = resolution;
        // Multiplying first keeps the integer division useful: 500 of 1000 gives 50000 / 1000 =
        // 50, where dividing first would give 0.
        if (!v.empty()) values[index % kCount] = static_cast<int32>(v[0].toUInt32() * 100 / resolution);
        return 0;
    }
    // The step is added without the clipping of setValue: 100 plus a step of 5 stores 105 and
    // still answers 0.
    uint32 incDec(uint8 source, uint32 index, uint32, uint32, const std::vector<HVariant>& v, uint32, uint32) override {
        lastSource = source;
        values[index % kCount] += v.empty() ? 0 : v[0].toInt32();
        return 0;
    }
    // The source is recorded before the text is checked, so even a refused call changes
    // lastSource, though not the value. Text that does not start with a number stores 0, as atoi
    // does.
    uint32 setText(uint8 source, uint32 index, uint32, uint32, const std::vector<HVariant>& v) override {
        lastSource = source;
        const char* s = v.empty() ? nullptr : v[0].toString();
        if (s == nullptr) return 0x80000004u;
        values[index % kCount] = std::atoi(s);
        return 0;
    }
    // Appends to out, so values the caller has already collected stay in front.
    uint32 getValue(std::vector<HVariant>& out, uint8, uint32 index, uint32, uint32) const override {
        out.emplace_back(static_cast<int>(values[index % kCount]));
        return 0;
    }
    // The inverse of setRatio: a stored 50 at resolution 1000 gives 500. The product is unsigned,
    // so the stored value must not be negative. Rounding down in setRatio shows here: 333 of 1000
    // is stored as 33 and comes back as 330.
    uint32 getRatio(std::vector<HVariant>& out, uint32 resolution, uint8, uint32 index, uint32,
                    uint32) const override {
        out.emplace_back(static_cast<unsigned int>(values[index % kCount] * resolution / 100));
        return 0;
    }
    // The "v" prefix marks text made here: a stored 5 reads "v5". It does not go back through
    // setText, where atoi would make it 0.
    uint32 getText(std::vector<HVariant>& out, uint8, uint32 index, uint32, uint32) const override {
        out.emplace_back("v" + std::to_string(values[index % kCount]));
        return 0;
    }
    // The list is emptied before the range check, so a refused index leaves no old entries behind.
    // Index 5 answers two identical entries, the other valid ones a single entry.
    uint32 getAttrib(std::vector<OscAddressAttrib>& attribs, uint32 index) const override {
        attribs.clear();
        if (index >= kCount) return 0x80000005u;
        OscAddressAttrib a;
        a.name = "P" + std::to_string(index);
        a.xNum = 1;
        a.yNum = 1;
        a.max = 100;
        a.defaultValue = 5;
        a.unit = "dB";
        a.type = index == 7 ? OscAddressAttrib::TYPE_STRING : OscAddressAttrib::TYPE_INTEGER;
        a.uiType = OscAddressAttrib::UI_FADER;
        a.scaling = -3;
        attribs.push_back(a);
        if (index == 5) attribs.push_back(a);  // two element groups
        return 0;
    }
    // The 3 has to agree with the limits in the snapshot methods below, which carry the same
    // number as a literal.
    uint32 getSnapshotNum(const std::string& category) const override { return category == "scene" ? 3u : 0u; }
    uint32 getSnapshotAttrib(HOSC::OscSnapshotAttrib& attrib, const std::string& category,
                             uint32 index) const override {
        attrib.clear();
        if (category != "scene" || index >= 3) return 0x80000004u;
        attrib.numText = "S" + std::to_string(index);
        attrib.title = "t" + std::to_string(index);
        attrib.attrib = HOSC::OscSnapshotAttrib::ATTRIB_USER;
        return 0;
    }
    // Searches by asking the index form for each snapshot in turn, so both forms give the same
    // attributes for "S1" and index 1.
    uint32 getSnapshotAttrib(HOSC::OscSnapshotAttrib& attrib, const std::string& category,
                             const std::string& numText) const override {
        for (uint32 i = 0; i < 3; ++i) {
            if (getSnapshotAttrib(attrib, category, i) == 0 && attrib.numText == numText) return 0;
        }
        // After a miss in "scene" the last snapshot tried, "S2", is still in attrib; without this
        // the caller would get its data along with the error.
        attrib.clear();
        return 0x80000004u;
    }
    // Reports modified as true where the text form reports false, so the answer shows which of the
    // two was called. Neither looks at the category.
    uint32 getCurrentSnapshot(uint32& index, bool& modified, const std::string&) const override {
        index = 2;
        modified = true;
        return 0;
    }
    uint32 getCurrentSnapshot(std::string& numText, bool& modified, const std::string&) const override {
        numText = "S2";
        modified = false;
        return 0;
    }
    uint32 recallSnapshot(uint8 source, const std::string& category, uint32 index) override {
        lastSource = source;
        return category == "scene" && index < 3 ? 0u : 0x80000004u;
    }
    // Validity comes from the lookup by text; the attributes it finds are dropped, and the current
    // snapshot stays the same.
    uint32 recallSnapshot(uint8 source, const std::string& category, const std::string& numText) override {
        lastSource = source;
        HOSC::OscSnapshotAttrib a;
        return getSnapshotAttrib(a, category, numText);
    }
    uint32 updateSnapshot(uint8 source, const std::string&, uint32) override {
        lastSource = source;
        return 0;
    }
    uint32 updateSnapshot(uint8 source, const std::string&, const std::string&) override {
        lastSource = source;
        return 0;
    }

    // Lets a test raise changes as a model would; null until initialize has been given a callback.
    HOSC::IOscParameterCallback* server() const { return callback(); }

    int32 values[kCount] = {};
    uint8 lastSource = 0;
    // Written by setValue alone; the other setters leave the x of an earlier call here.
    uint32 lastX = 0;
    std::vector<HVariant> lastRatio;
    uint32 lastResolution = 0;
};

// Meters "M0" to "M3" of 4 bytes each.
class FakeMeter : public HOSC::OscMeter {
public:
    uint32 getIndexFromAddress(uint32& index, const std::string& address) const override {
        if (address.size() != 2 || address[0] != 'M' || address[1] < '0' || address[1] > '3') return 0x80000005u;
        index = static_cast<uint32>(address[1] - '0');
        return 0;
    }
    uint32 getAddress(std::string& address, uint32 index) const override {
        address = "M" + std::to_string(index);
        return 0;
    }
    uint32 getAddressNum() const override { return 4; }
    // Hands out a pointer to the member array, not a copy, so it is valid only as long as this
    // meter lives. All indices share the same four bytes.
    uint32 getMeters(const uint8*& data, uint32& length, uint32) const override {
        data = bytes;
        length = sizeof bytes;
        return 0;
    }
    uint32 getAttrib(HOSC::OscMeterAttrib& attrib, uint32 index) const override {
        if (index > 3) return 0x80000005u;
        attrib.name = "M" + std::to_string(index);
        attrib.num = 4;
        attrib.type = HOSC::OscMeterAttrib::TYPE_VU;
        return 0;
    }
    uint8 bytes[4] = {1, 2, 3, 4};
};

// Answers are built from the question, so a test can see that its key or category came through.
// The word "bad" makes the info, status and mode calls fail.
class FakeDevice : public HOSC::OscDeviceController {
public:
    // The text is written even for the failing key, so value changes along with an error result.
    uint32 getDeviceInfo(std::string& value, const std::string& key) const override {
        value = "info:" + key;
        return key == "bad" ? 0x80000000u : 0u;
    }
    uint32 getDeviceStatus(std::string& value, const std::string& key) const override {
        value = "status:" + key;
        return key == "bad" ? 0x80000000u : 0u;
    }
    uint32 changeDeviceMode(const std::string& mode) override {
        lastMode = mode;
        return mode == "bad" ? 0x80000000u : 0u;
    }
    // Records the call first, so a failing event is seen too. Only "answer" with a non-null reply
    // appends a value; "fail" gives the code that getErrorName calls UnknownEventID.
    uint32 runEvent(const std::string& event, const std::vector<HVariant>& args, SCP::ScpSessionParam&,
                    std::vector<HVariant>* reply, uint8 source) override {
        lastEvent = event;
        lastEventArgs = args;
        lastSource = source;
        if (event == "answer" && reply != nullptr) reply->emplace_back(std::string("answered"));
        return event == "fail" ? 0x80000006u : 0u;
    }
    uint32 getListItemNum(const std::string&, uint32& number, uint32& head, uint32& tail) override {
        number = 3;
        head = 1;
        tail = 9;
        return 0;
    }
    // Category "c" with index 7 gives "c7" and sets flag; other indices clear it.
    uint32 getListItem(const std::string& category, uint32 index, HVariant& data, bool& flag) override {
        data = HVariant(category + std::to_string(index));
        flag = index == 7;
        return 0;
    }
    uint32 runIdentify(uint32 duration) override {
        identified.push_back(duration);
        return 0;
    }

    HOSC::IOscDeviceCallback* server() const { return callback(); }

    std::string lastMode;
    std::string lastEvent;
    std::vector<HVariant> lastEventArgs;
    uint8 lastSource = 0;
    // One entry per call, in call order, so repeated requests can be counted.
    std::vector<uint32> identified;
};

}  // namespace hosc_test

#endif  // HOSC_FAKEMODELS_H
