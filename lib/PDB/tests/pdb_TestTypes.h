// Component types and images shared by the component and detached-database tests.
#ifndef PDB_TESTTYPES_H
#define PDB_TESTTYPES_H

#include "pdb_ComponentInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pdb_test {

inline std::vector<uint8> fromHex(char const* hex) {
    std::vector<uint8> out;
    for (size_t i = 0; hex[i] != 0 && hex[i + 1] != 0; i += 2) {
        out.push_back(static_cast<uint8>(std::stoul(std::string(hex + i, 2), nullptr, 16)));
    }
    return out;
}

// "T" v1 with X and Y 1..1 and one recallable UINT8 address "A" of default 7.
inline PDB::ComponentInfo typeT() {
    PDB::ComponentInfo t;
    EXPECT_EQ(0u, t.initialize("T", 1, 1, 1, 1, 1, nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, t.addAddressUINT8("A", 1, 1, nullptr, nullptr, 0, 255, 7, 0, 1, 1,
                                    PDB::ParamAttr(PDB::ParamAttr::RECALLABLE, 0), nullptr, nullptr, nullptr));
    return t;
}

}  // namespace pdb_test

#endif  // PDB_TESTTYPES_H
