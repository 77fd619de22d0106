/*
 * Builds the roots used by link tests from a generated XML definition, and measures whether a link
 * keeps its offset under two concurrent writers. addLinkTestRoot parses the definition into an
 * open build and then adds the float parameter; buildLinkTestRoots does this for each name and
 * finishes the build once. linkWritersOffset runs on a field of its own built that way, so its
 * result depends only on the mutex and the number of rounds it is given.
 */
#include "mms_TestLinkTree.h"

#include "hlib_HVariant.h"
#include "mms_LinkField.h"
#include "mms_Result.h"
#include "mms_Utility.h"
#include "mms_XmlParser.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

namespace MMS_test {

namespace {

// Only 2 selects the layout with "Boost"; any other number gives the first layout. The version
// attribute in the text stays "1.0" for both.
std::string definition(uint32 version) {
    std::string const boost = version == 2 ? R"(
      <parameter name="Boost" type="int16_t"><minimum>-20</minimum><maximum>20</maximum>
        <default>0</default><step>1</step></parameter>)"
                                           : "";
    return R"(<function name="LinkTest" collections="4" parameters="16" stringsize="256" version="1.0">
  <collections>
    <collection name="Ch" arraysize="4">)" +
           boost + R"(
      <parameter name="Gain" type="int16_t"><minimum>-20</minimum><maximum>20</maximum>
        <default>0</default><step>1</step></parameter>
      <parameter name="On" type="uint8_t"><minimum>0</minimum><maximum>1</maximum>
        <default>0</default><step>1</step></parameter>
      <parameter name="Name" type="string"><maximum>8</maximum><default>ch</default></parameter>
      <parameter name="Trim" type="int32_t"><minimum>-2147483648</minimum><maximum>2147483647</maximum>
        <default>0</default><step>1</step></parameter>
    </collection>
    <collection name="Bus" arraysize="2">
      <parameter name="Gain" type="int16_t"><minimum>-20</minimum><maximum>20</maximum>
        <default>0</default><step>1</step></parameter>
      <parameter name="Pan" type="int16_t"><minimum>-100</minimum><maximum>100</maximum>
        <default>0</default><step>1</step></parameter>
    </collection>
  </collections>
</function>)";
}

} // namespace

uint32 addLinkTestRoot(MMS::IField& field, char const* rootName, uint32 version) {
    std::string const xml = definition(version);
    // The sizes given to Parse count the terminating zero: 9 for the eight letters of "LinkTest",
    // and strlen plus 1 for the root name.
    uint32 rc = MMS::XmlParser::Parse(&field, "LinkTest", 9, rootName, uint32(std::strlen(rootName) + 1),
                                      xml.data(), uint32(xml.size()), MMS::MMS_BUILD_START, nullptr, 0);
    if (MMS::mmsFailed(rc)) {
        return rc;
    }
    HVariant const min(0.0f), max(10.0f), def(0.0f), step(0.5f);
    uint32 index = 0;
    // The address length 2 leaves the terminator out, unlike the sizes above. Coming after the
    // parsed parameters, "Level" is the last one in "Ch": index 4 in version 1 and 5 in version 2.
    return field.addPrm(&index, rootName, "Ch", 2, "Level", 1, MMS::MMS_TYPE_FLOAT, &min, &max, &def, &step,
                        nullptr, nullptr, 0, 0, 0, nullptr, 0);
}

uint32 buildLinkTestRoots(MMS::IField& field, char const* const* rootNames, uint32 count, uint32 version) {
    // A failure returns at once and leaves the build unfinished. With count 0 only finishBuild
    // runs.
    for (uint32 i = 0; i < count; ++i) {
        uint32 const rc = addLinkTestRoot(field, rootNames[i], version);
        if (MMS::mmsFailed(rc)) {
            return rc;
        }
    }
    return field.finishBuild(1);
}

int32 linkWritersOffset(MMS::IMutex* mutex, int rounds) {
    MMS::LinkField field(nullptr, nullptr, mutex, nullptr, nullptr, nullptr);
    char const* const names[1] = {"A"};
    // The address names the collection and then the parameter. The channel arrays run parallel to
    // it, so first means channel 0 of "Ch" and second means channel 1.
    uint32 const fast[2] = {LinkTree::kCh, LinkTree::kGain};
    uint32 const first[2] = {0, 0}, second[2] = {1, 0};
    uint32 handle = 0, id = 0;
    // The order matters: the second channel is set to 10 before the members join the link, so the
    // link starts out with the offset the writers must preserve.
    if (buildLinkTestRoots(field, names, 1) != MMS::MMS_OK ||
        MMS::mmsFailed(
            field.setPrmFast(HVariant(10), "A", fast, second, 2, 1, 0, 0, 0, 7, nullptr, 0, nullptr)) ||
        field.linkHndlOpen(&handle) != MMS::MMS_OK ||
        field.createLink(&id, "A", handle, 0, 0) != MMS::MMS_OK ||
        field.addLinkPrm("A", id, fast, first, 2, handle, 0, 0) != MMS::MMS_OK ||
        field.addLinkPrm("A", id, fast, second, 2, handle, 0, 0) != MMS::MMS_OK) {
        return INT32_MIN;
    }
    // Atomic because both writers may set it.
    std::atomic<bool> failed{false};
    auto writer = [&](uint32 const* channels, int base, uint32 setter) {
        for (int i = 0; i < rounds; ++i) {
            // i % 11 - 5 runs from -5 to 5. The first writer thus puts its member at -5..5 and the
            // linked one at 5..15, the second writer the reverse. All of it lies inside -20..20,
            // so no range limit can disturb the offset.
            if (MMS::mmsFailed(field.setPrmFast(HVariant(base + i % 11 - 5), "A", fast, channels, 2, 1, 0, 0,
                                                0, setter, nullptr, 0, nullptr))) {
                failed = true;
            }
        }
    };
    std::thread a(writer, first, 0, 1), b(writer, second, 10, 2);
    // Both threads must end before the flag and the final values are read.
    a.join();
    b.join();
    HVariant x, y;
    if (failed || field.getPrmFast(&x, nullptr, "A", fast, first, 2, 0, 7) != MMS::MMS_OK ||
        field.getPrmFast(&y, nullptr, "A", fast, second, 2, 0, 7) != MMS::MMS_OK) {
        return INT32_MIN;
    }
    // Values within -20..20 differ by at most 40, so a real offset cannot be mistaken for
    // INT32_MIN.
    return y.toInt32() - x.toInt32();
}

} // namespace MMS_test
