// The link-group component type of the tests and benchmarks ("ParameterLinkGroup" v1, G groups by
// S slots, from its JSON document, with the link-group strategy) and a member type "M" (SINT32
// "Gain" and BOOL "On", 8 x 1 unless told otherwise).
#ifndef PDB_LINKGROUPTYPES_H
#define PDB_LINKGROUPTYPES_H

#include "linkgroup_PDBParameterStrategyForLinkGroup.h"
#include "pdb_ComponentInfo.h"
#include "pdb_ComponentInfoParserJSON.h"

#include <string>

namespace pdb_test {

// The tests also write this id and the member id as plain numbers in expected texts, such as
// "61701 Mode 0,0" and "500 On 3,0", so a change here has to be made there too.
constexpr unsigned kLinkGroupUid = 61701;
constexpr unsigned kMemberUid = 500;
constexpr unsigned kComponentInstance = 10;

// Builds one parameter row. X is "*1", so it grows with the number of groups, while y is "1" for a
// value held once per group or "*1" for one per slot. The texts go in unescaped and must not
// contain quotes or backslashes.
inline std::string linkGroupAddressJson(char const* name, char const* type, char const* y, char const* min,
                                        char const* max, char const* def) {
    return std::string("{\"strAddress\": \"") + name + "\", \"type\": \"" + type +
           "\", \"patternX\": \"*1\", \"patternY\": \"" + y + "\", \"min\": \"" + min + "\", \"max\": \"" + max +
           "\", \"def\": \"" + def +
           "\", \"nominal\": \"\", \"step\": \"1\", \"attr\": {\"recallable\": 1, \"nonvolatile\": 1, "
           "\"syncable\": 1, \"noeditflag\": 0, \"private\": 0}}";
}

// The 13 addresses in the API's order.
inline std::string linkGroupTypeJson(unsigned groups, unsigned slots) {
    std::string const g = std::to_string(groups);
    std::string const s = std::to_string(slots);
    // Minimum and maximum are the same, which fixes the size: 4 groups by 8 slots allows exactly 4
    // x 8.
    std::string out = "{\"component\": {\"name\": \"ParameterLinkGroup\", \"majorVer\": 1, \"minorVer\": 0, "
                      "\"minX\": " + g + ", \"minY\": " + s + ", \"maxX\": " + g + ", \"maxY\": " + s +
                      ", \"parameters\": [\n";
    out += linkGroupAddressJson("Valid", "BOOL", "1", "0", "1", "0") + ",\n";
    out += linkGroupAddressJson("Name", "STRING", "1", "", "32", "") + ",\n";
    out += linkGroupAddressJson("Type", "STRING", "1", "", "16", "") + ",\n";
    out += linkGroupAddressJson("Active", "BOOL", "1", "0", "1", "0") + ",\n";
    out += linkGroupAddressJson("Mode", "UINT32", "1", "0", "3", "0") + ",\n";
    // Level, Gain and On each have a row of their own, and a group's type decides which one acts
    // as its master.
    out += linkGroupAddressJson("Level", "SINT32", "1", "-13801", "1000", "0") + ",\n";
    out += linkGroupAddressJson("Gain", "SINT32", "1", "-13801", "1000", "0") + ",\n";
    out += linkGroupAddressJson("On", "BOOL", "1", "0", "1", "0") + ",\n";
    // The rows from here on describe one link together: slot s of group g is found at x = g, y = s
    // in all five.
    out += linkGroupAddressJson("Parameter/ComponentId", "UINT32", "*1", "0", "4000000000", "0") + ",\n";
    out += linkGroupAddressJson("Parameter/Address", "STRING", "*1", "", "64", "") + ",\n";
    out += linkGroupAddressJson("Parameter/X", "UINT32", "*1", "0", "65535", "0") + ",\n";
    out += linkGroupAddressJson("Parameter/Y", "UINT32", "*1", "0", "65535", "0") + ",\n";
    // The range is wider than any difference between two levels, at most 1000 + 13801 = 14801. As
    // the last row it takes no comma, which JSON would reject.
    out += linkGroupAddressJson("Parameter/LevelOffset", "SINT32", "*1", "-100000", "100000", "0") + "\n";
    return out + "]}}\n";
}

inline std::string memberTypeJson(unsigned elements = 8) {
    std::string const n = std::to_string(elements);
    // The count is written without a star, so it doesn't scale with the component, whose size is
    // fixed at 1 x 1. With 8, x runs from 0 to 7.
    auto row = [&n](char const* name, char const* type, char const* min, char const* max) {
        return std::string("{\"strAddress\": \"") + name + "\", \"type\": \"" + type +
               "\", \"patternX\": \"" + n + "\", \"patternY\": \"1\", \"min\": \"" + min + "\", \"max\": \"" + max +
               "\", \"def\": \"0\", \"nominal\": \"\", \"step\": \"1\", \"attr\": {\"recallable\": 1, "
               "\"nonvolatile\": 1, \"syncable\": 1, \"noeditflag\": 0, \"private\": 0}}";
    };
    // Keep "Gain" first: tests that look at dirty flags expect it at address index 0.
    return "{\"component\": {\"name\": \"M\", \"majorVer\": 1, \"minorVer\": 0, \"minX\": 1, \"minY\": 1, "
           "\"maxX\": 1, \"maxY\": 1, \"parameters\": [\n" +
           row("Gain", "SINT32", "-13801", "1000") + ",\n" + row("On", "BOOL", "0", "1") + "\n]}}\n";
}

// One strategy for every registration of the type in the process.
inline KRV::PDBParameterStrategyForLinkGroup const& linkGroupStrategy() {
    // Created on the first call and kept until the program ends, so types can hold its address
    // without owning it.
    static KRV::PDBParameterStrategyForLinkGroup const strategy;
    return strategy;
}

inline PDB::ComponentInfo linkGroupType(unsigned groups, unsigned slots,
                                       PDB::ParameterStrategy const* strategy = &linkGroupStrategy()) {
    // The JSON doesn't name a strategy, so it is attached after parsing. The temporary text lives
    // until the parser has returned.
    PDB::ComponentInfo type = PDB::parseComponentInfoJSON(linkGroupTypeJson(groups, slots).c_str());
    (void)type.setParameterStrategy(strategy);
    return type;
}

// No strategy is set here: members are plain parameters, and the linking belongs to the group
// type.
inline PDB::ComponentInfo memberType(unsigned elements = 8) {
    PDB::ComponentInfo type = PDB::parseComponentInfoJSON(memberTypeJson(elements).c_str());
    return type;
}

}  // namespace pdb_test

#endif  // PDB_LINKGROUPTYPES_H
