// Shared pieces of the live-database tests: component types, a counting subscriber and the scan
// loop of a subscriber's collection pass.
#ifndef PDB_PARAMETERDBFIXTURE_H
#define PDB_PARAMETERDBFIXTURE_H

#include "pdb_ComponentInfoRepository.h"
#include "pdb_Defs.h"
#include "pdb_ParameterDB.h"

#include <gtest/gtest.h>

#include <atomic>
#include <tuple>
#include <vector>

namespace pdb_test {

// "DbT" v1, X 1..4 by Y 1: "Gain" SINT16 X × 1 in -100..100 (default 0), "Name" an 8-byte text,
// "On" BOOL; everything recallable. "DbU" v1: one UINT32 "Level" 0..1000, default 5.
inline PDB::ComponentInfo dbTypeT(PDB::ParameterStrategy const* strategy = nullptr) {
    PDB::ParamAttr const attr(PDB::ParamAttr::RECALLABLE, 0);
    PDB::ComponentInfo t;
    EXPECT_EQ(0u, t.initialize("DbT", 1, 1, 1, 4, 1, nullptr, nullptr, strategy));
    EXPECT_EQ(0u, t.addAddressSINT16("Gain", 0x10000001, 1, nullptr, nullptr, -100, 100, 0, 0, 1, 1, attr,
                                     nullptr, nullptr, nullptr));
    EXPECT_EQ(0u,
              t.addAddressSTRING("Name", 1, 1, nullptr, nullptr, 8, "n", attr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, t.addAddressBOOL("On", 1, 1, nullptr, nullptr, 0, 1, 0, attr, nullptr, nullptr, nullptr));
    return t;
}

inline PDB::ComponentInfo dbTypeU() {
    PDB::ComponentInfo t;
    EXPECT_EQ(0u, t.initialize("DbU", 1, 1, 1, 1, 1, nullptr, nullptr, nullptr));
    EXPECT_EQ(0u,
              t.addAddressUINT32("Level", 1, 1, nullptr, nullptr, 0, 1000, 5, 5, 1, 1,
                                 PDB::ParamAttr(PDB::ParamAttr::RECALLABLE, 0), nullptr, nullptr, nullptr));
    return t;
}

inline void registerDbTypes() {
    (void)PDB::getComponentInfoRepository().addComponentInfo(dbTypeT());
    (void)PDB::getComponentInfoRepository().addComponentInfo(dbTypeU());
}

class CountingSubscriber : public PDB::IParameterDBCallback {
public:
    uint32 rawCallbackChangePDBConfig() override {
        configs.fetch_add(1);
        return 0;
    }
    uint32 rawCallbackSetPDBParameter() override {
        sets.fetch_add(1);
        return 0;
    }
    std::atomic<int> configs{0};
    std::atomic<int> sets{0};
};

using Found = std::tuple<uint32, uint32, uint32, uint32>;

// One collection pass: capture, then scan until no more; every found position in order.
inline std::vector<Found> collect(PDB::IParameterDB& db, uint32 subscriberId) {
    std::vector<Found> found;
    uint32 const flag = db.getDirtyFlagSet(subscriberId);
    if (HLIB_FAILED(db.captureDirtyFlag(static_cast<int>(flag)))) {
        return found;
    }
    unsigned int c = 0, a = 0, x = 0, y = 0;
    uint32 r;
    while ((r = db.checkNextDirty(static_cast<int>(flag), c, a, x, y, false)) == 0) {
        found.emplace_back(c, a, x, y);
    }
    EXPECT_EQ(PDB::PDB_S_NOMORE, r);
    return found;
}

} // namespace pdb_test

#endif // PDB_PARAMETERDBFIXTURE_H
