/*
 * Checks the helpers that take OSC addresses apart and put them together. An address has the form
 * prefix/id/name: one helper gives the name, another the component id, and pdbToOsc builds such an
 * address from a database name. Further tests cover packing a component id and an index into 32
 * bits, finding the memory index of a name, and translating result codes for OSC.
 */
#include "oak_OakOscAddress.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(OakOscAddress, NameAndComponentIdOfAnAddress) {
    // The name begins after the second slash and the id is read from the segment before it, so
    // without a second slash both stay empty or 0. Leading white space, a plus sign and trailing
    // letters are tolerated ("12abc" gives 12). A negative number or one above 65535 gives 0,
    // which is also a possible id.
    struct Row {
        char const* address;
        char const* name;
        uint32 id;
    } const rows[] = {
        {"PROC:Component/3/OBA/Object/Fader/Level", "OBA/Object/Fader/Level", 3},
        {"X/3/OBA/Object/Fader/Level", "OBA/Object/Fader/Level", 3},
        {"PROC:Component/3", "", 0},
        {"PROC:Command/Shutdown", "", 0},
        {"PROC:Component/3/", "", 3},
        {"", "", 0},
        {"/", "", 0},
        {"PROC:Component//OBA/Label/Name", "OBA/Label/Name", 0},
        {"PROC:Component/12abc/OBA/Label/Name", "OBA/Label/Name", 12},
        {"PROC:Component/65535/A", "A", 65535},
        {"PROC:Component/65536/A", "A", 0},
        {"PROC:Component/-1/A", "A", 0},
        {"PROC:Component/+7/A", "A", 7},
        {"PROC:Component/ 7/A", "A", 7},
        {"PROC:Component/\n\t7/A", "A", 7},
        {"PROC:Component/0x10/A", "A", 0},
        {"PROC:Component/abc/A", "A", 0},
        // Numbers beyond 32 bits: never a wrapped id.
        {"PROC:Component/4294967299/A", "A", 0},
        {"PROC:Component/99999999999999999999/A", "A", 0},
        {"PROC:Component/-99999999999/A", "A", 0},
        {"PROC:Component/-4294967293/A", "A", 0},
    };
    for (Row const& r : rows) {
        EXPECT_EQ(r.name, OAK::getAddressWithoutPrefix(r.address)) << r.address;
        EXPECT_EQ(r.id, OAK::getComponentId(std::string(r.address))) << r.address;
    }
    // The last argument is the number of delimiters to skip. If the text has fewer, the result is
    // empty.
    EXPECT_EQ("a/b/c", OAK::getAddressWithoutPrefixInternal("a/b/c", "/", 0));
    EXPECT_EQ("c", OAK::getAddressWithoutPrefixInternal("a/b/c", "/", 2));
    EXPECT_EQ("", OAK::getAddressWithoutPrefixInternal("a/b/c", "/", 3));
    // Only the delimiter's first character is consumed.
    EXPECT_EQ(":c", OAK::getAddressWithoutPrefixInternal("a::b::c", "::", 2));
}

TEST(OakOscAddress, PackedIndexes) {
    // The component id takes the upper 16 bits and the index the lower: 3 * 65536 + 208 =
    // 0x000300D0.
    EXPECT_EQ(0x000300D0u, OAK::toAddressIndexWithComponentId(208, 3));
    EXPECT_EQ(208u, OAK::getAddressIndex(0x000300D0u));
    EXPECT_EQ(3u, OAK::getComponentId(0x000300D0u));
    EXPECT_EQ(0x000300D0u, OAK::toMemoryIndexWithComponentId(208, 3));
    EXPECT_EQ(208u, OAK::getMemoryIndex(0x000300D0u));
    EXPECT_EQ(3u, OAK::getComponentIdFromMemoryIndexWithComponentId(0x000300D0u));
    EXPECT_EQ(0xFFFF0000u, OAK::toAddressIndexWithComponentId(0, 0xFFFF));
    EXPECT_EQ(0xFFFFu, OAK::getComponentId(0xFFFFFFFFu));
    EXPECT_EQ(0xFFFFu, OAK::getAddressIndex(0xFFFFFFFFu));
    // Neither argument is masked.
    EXPECT_EQ(0x00031234u, OAK::toAddressIndexWithComponentId(0x11234, 3));
    // The id is shifted by 16 bits, so the top bit of 0x10001 falls out of the 32-bit result and
    // just the lower 1 remains.
    EXPECT_EQ(0x00010000u, OAK::toMemoryIndexWithComponentId(0, 0x10001));
}

TEST(OakOscAddress, DatabaseAddresses) {
    EXPECT_EQ("OBA/Object/Fader/Level", OAK::oscToPdb("OBA/Object/Fader/Level"));
    EXPECT_EQ("OBA/Object/PhysicalPosition", OAK::getUntilFirstAt("OBA/Object/PhysicalPosition@xyz@x"));
    EXPECT_EQ("AuxOut/Source", OAK::getUntilFirstAt("AuxOut/Source"));
    EXPECT_EQ("", OAK::getUntilFirstAt("@x"));
    // The part from the first "@" on is dropped before the prefix is added.
    EXPECT_EQ("PROC:Component/3/OBA/Object/PhysicalPosition",
              OAK::pdbToOsc("OBA/Object/PhysicalPosition@xyz@x", 3));
    EXPECT_EQ("PROC:Component/0/AuxOut/Source", OAK::pdbToOsc("AuxOut/Source", 0));
    EXPECT_EQ("PROC:Component/7/", OAK::pdbToOsc("", 7));
    // The id is printed in full here and not limited to 16 bits.
    EXPECT_EQ("PROC:Component/4294967295/A", OAK::pdbToOsc("A", 0xFFFFFFFFu));
}

TEST(OakOscAddress, MemoryIndexOfAName) {
    OAK::MemoryIndex index = OAK::MemoryIndex(777);
    EXPECT_EQ(0u, OAK::getMemoryIndexFromOscAddress(index, "OBA/Object/Fader/Level"));
    EXPECT_EQ(16u, static_cast<uint32>(index));
    EXPECT_EQ(0u, OAK::getMemoryIndexFromOscAddress(index, "Audio/OutPortName/OSC"));
    EXPECT_EQ(208u, static_cast<uint32>(index));
    // Index 0 is a real parameter, so a caller has to look at the result code and not at the index
    // to detect a miss.
    EXPECT_EQ(0u, OAK::getMemoryIndexFromOscAddress(index, "AuxOut/Source"));
    EXPECT_EQ(0u, static_cast<uint32>(index));
    index = OAK::MemoryIndex(777);
    // The lookup needs the exact bare name. Case matters, and neither the component prefix nor an
    // "@" suffix is removed, so both have to be taken off beforehand.
    for (char const* bad : {"OBA/Object/fader/level", "PROC:Component/3/OBA/Object/Fader/Level", "",
                            "OBA/Object/PhysicalPosition@xyz@x"}) {
        EXPECT_EQ(0x80000000u, OAK::getMemoryIndexFromOscAddress(index, bad)) << bad;
        EXPECT_EQ(777u, static_cast<uint32>(index));
    }
}

TEST(OakOscAddress, ResultCodes) {
    // The codes 0, 1 and 0x80000000 to 0x80000005 pass through and 0x80000006 becomes 0x80000009.
    // The other codes listed turn into the general failure 0x80000000, including 0x80000009 itself
    // when it comes in as a code.
    struct Row {
        uint32 code;
        uint32 osc;
    } const rows[] = {
        {0, 0},
        {1, 1},
        {2, 0x80000000u},
        {0x7FFFFFFFu, 0x80000000u},
        {0x80000000u, 0x80000000u},
        {0x80000001u, 0x80000001u},
        {0x80000002u, 0x80000002u},
        {0x80000003u, 0x80000003u},
        {0x80000004u, 0x80000004u},
        {0x80000005u, 0x80000005u},
        {0x80000006u, 0x80000009u},
        {0x80000007u, 0x80000000u},
        {0x80000009u, 0x80000000u},
        {0xFFFFFFFFu, 0x80000000u},
    };
    for (Row const& r : rows) {
        EXPECT_EQ(r.osc, OAK::herrToOsc(r.code)) << std::hex << r.code;
    }
}

} // namespace
