// A linked field over the link test root, and elements of it by collection, parameter and channel,
// for the link tests.
#ifndef MMS_LINKTESTHELPERS_H
#define MMS_LINKTESTHELPERS_H

#include "hlib_HVariant.h"
#include "hlib_HVariantArray.h"
#include "mms_LinkField.h"
#include "mms_Result.h"
#include "mms_TestField.h"
#include "mms_TestLinkTree.h"
#include "mms_TestMutex.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace MMS_test {

// One element: a parameter of "Ch" or "Bus" on one channel.
struct Element {
    uint32 collection;
    uint32 parameter;
    uint32 channel;
    uint32 fast[2] = {collection, parameter};
    uint32 channels[2] = {channel, 0};
};

inline Element ch(uint32 parameter, uint32 channel) {
    return Element{LinkTree::kCh, parameter, channel};
}
inline Element bus(uint32 parameter, uint32 channel) {
    return Element{LinkTree::kBus, parameter, channel};
}

// A writer that is no link subscriber.
inline constexpr uint32 kWriter = 7;

inline uint32 setValue(MMS::IField& field, char const* root, Element const& e, HVariant const& value,
                       uint32 setterId = kWriter) {
    return field.setPrmFast(value, root, e.fast, e.channels, 2, 1, 0, 0, 0, setterId, nullptr, 0, nullptr);
}

inline HVariant getValue(MMS::IField& field, char const* root, Element const& e) {
    HVariant out;
    EXPECT_EQ(field.getPrmFast(&out, nullptr, root, e.fast, e.channels, 2, 0, kWriter), MMS::MMS_OK);
    return out;
}

inline int32 getInt(MMS::IField& field, char const* root, Element const& e) {
    return getValue(field, root, e).toInt32();
}

inline float getFloat(MMS::IField& field, char const* root, Element const& e) {
    return getValue(field, root, e).toFloat();
}

// A linked field with roots of the link test tree (version 1), built, and an edit handle open.
class LinkedFieldTest : public ::testing::Test {
protected:
    explicit LinkedFieldTest(std::initializer_list<char const*> roots = {"A"}) : m_roots(roots) {}

    void SetUp() override {
        ASSERT_EQ(buildLinkTestRoots(field, m_roots.data(), uint32(m_roots.size())), MMS::MMS_OK);
        ASSERT_EQ(field.subscribe(0, kWriter, 1, false), MMS::MMS_OK);
        ASSERT_EQ(field.linkHndlOpen(&handle), MMS::MMS_OK);
    }

    // A new link of the elements, its id; failures fail the test.
    uint32 makeLink(std::initializer_list<Element> members, char const* root = "A") {
        uint32 id = 0;
        EXPECT_EQ(field.createLink(&id, root, handle, 0, 0), MMS::MMS_OK);
        for (Element const& e : members) {
            EXPECT_EQ(addMember(id, e, root), MMS::MMS_OK);
        }
        return id;
    }

    uint32 addMember(uint32 id, Element const& e, char const* root = "A") {
        return field.addLinkPrm(root, id, e.fast, e.channels, 2, handle, 0, 0);
    }

    RecordingTrigger fieldTrigger;
    RecordingTrigger linkTrigger;
    StdMutex mutex;
    MMS::LinkField field{&fieldTrigger, &linkTrigger, &mutex, nullptr, nullptr, nullptr};
    uint32 handle = 0;

private:
    std::vector<char const*> m_roots;
};

} // namespace MMS_test

#endif // MMS_LINKTESTHELPERS_H
