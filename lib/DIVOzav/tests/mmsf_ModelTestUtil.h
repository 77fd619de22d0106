// A field built from the XML model fixture, a field collection over given fields, and a recording
// observer, for the tests of addresses, trees and model cores.
#ifndef MMSF_MODELTESTUTIL_H
#define MMSF_MODELTESTUTIL_H

#include "mms_Field.h"
#include "mms_Result.h"
#include "mms_XmlParser.h"
#include "mmsf_FieldCollection.h"
#include "mmsf_MMSAddressTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace mmsf_test {

// Root "R" of mmsf_ModelFixture.xml: "Input" of 4 channels holding Gain (int16, -100..100), Mute
// (bit) and Name (string of 8); "Out" of 2 channels holding Level (float 0..1, default 0.5) and
// "EQ" of 3 channels holding Freq (uint32). Parameters come before child collections.
class ModelField {
public:
    explicit ModelField(MMS::IMutex* mutex = nullptr) : field(nullptr, mutex, nullptr, nullptr, nullptr) {}

    // Each root is the fixture; 0 or the first failure. Mute, Name and Freq have no default, which
    // the finished build reports (MMS_E_NODEFAULT) and which is no failure here.
    uint32 build(std::initializer_list<const char*> roots = {"R"}) {
        uint32 rc = field.startBuild();
        static constexpr char kDir[] = DIVOZAV_TEST_DIR;
        static constexpr char kFile[] = "mmsf_ModelFixture.xml";
        for (const char* root : roots) {
            if (MMS::mmsFailed(rc)) {
                return rc;
            }
            const auto length = static_cast<uint32>(std::strlen(root));
            rc = MMS::XmlParser::Parse(&field, root, length, root, length, kDir, sizeof kDir - 1, kFile,
                                       sizeof kFile - 1, MMS::MMS_BUILD_NONE, nullptr, 0);
        }
        if (MMS::mmsFailed(rc)) {
            return rc;
        }
        rc = field.finishBuild(1);
        return rc == MMS::MMS_E_NODEFAULT ? 0 : rc;
    }

    MMS::Field field;
};

// Field i is the i-th one given; the rest are null.
class FixedCollection : public DIVOZAV::FieldCollection {
public:
    explicit FixedCollection(std::vector<MMS::IField*> fields) : m_fields(std::move(fields)) {}
    MMS::IField* field(unsigned int id) const override {
        return id < m_fields.size() ? m_fields[id] : nullptr;
    }
    const DIVOZAV::T_FIELD_INFO& fieldInfo(unsigned int) const override { return m_NullInfo; }
    unsigned int fieldNum() const override { return static_cast<unsigned int>(m_fields.size()); }
    uint32 releaseAll() override { return 0; }

private:
    std::vector<MMS::IField*> m_fields;
};

// The string address, or "<none>" when the address has none.
inline std::string addressText(const DIVOZAV::MMSAddress& address) {
    char buffer[64] = {};
    return address.getAddress(buffer, sizeof buffer) == 0 ? std::string(buffer) : std::string("<none>");
}

// An address of root "R" bound by text, then set to the given channels.
inline DIVOZAV::MMSAddress addressOf(MMS::IField* field, const char* text, std::vector<uint32> channels) {
    DIVOZAV::MMSAddress address(field, "R", text);
    EXPECT_EQ(address.setChVector(channels.data(), static_cast<unsigned int>(channels.size())), 0u) << text;
    return address;
}

inline std::vector<uint32> channelsOf(const DIVOZAV::MMSAddress& address) {
    return std::vector<uint32>(address.channels(), address.channels() + address.depth());
}

// Logs each call as "<name> <address> <channels, * for the wildcard> flag <flag>", then runs action.
class RecordingModelObserver : public DIVOZAV::IModelObserver {
public:
    RecordingModelObserver(std::string name, std::vector<std::string>& log)
        : m_name(std::move(name)), m_log(log) {}
    uint32 onModelNotify(const DIVOZAV::MMSAddress& address, unsigned int flag) override {
        std::string entry = m_name + " " + addressText(address);
        for (uint32 level = 0; level < address.depth(); ++level) {
            const uint32 ch = address.getCh(level);
            entry += (level == 0 ? " " : ",") +
                     (ch == DIVOZAV::MMSAddress::CH_ANY ? std::string("*") : std::to_string(ch));
        }
        m_log.push_back(entry + " flag " + std::to_string(flag));
        if (action) {
            action();
        }
        return 0;
    }
    std::function<void()> action;

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

} // namespace mmsf_test

#endif // MMSF_MODELTESTUTIL_H
