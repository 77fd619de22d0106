// A "Component" database holding one synthetic component, read through the component-information
// JSON reader, with a subscriber that collects dirty positions.
#ifndef OAK_TESTDATABASE_H
#define OAK_TESTDATABASE_H

#include "oak_OakPDB.h"
#include "oak_PDBLink.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Defs.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace oak_test {

// SetUp builds a component type from JSON text made in memory, adds one instance of it under kUid
// and subscribes to its changes. Tests write through db(), then read values back with value() or
// number() and ask dirty() which positions were marked. The subscription is drained once during
// SetUp, so a test's first dirty() call starts from an empty set. TearDown takes the link registry
// out before it destroys the database.
constexpr uint32 kUid = 0x51;

// Address indexes of the component.
enum : uint32 { kLevel = 0, kSoloInternal = 1, kFader = 2, kPosX = 3, kPosY = 4, kPosZ = 5, kName = 6 };

// The order of the rows must match the address enum above, because value() reads by bare index:
// "T/Pos@xyz@y" is the fifth row and so kPosY = 4. A new row needs its enum entry at the same
// place and a new count in SetUp.
inline std::string componentJSON() {
    auto row = [](char const* name, char const* type, char const* min, char const* max, char const* def) {
        return std::string("{\"strAddress\": \"") + name + "\", \"type\": \"" + type +
               "\", \"patternX\": \"4\", \"patternY\": \"1\", \"min\": \"" + min + "\", \"max\": \"" + max +
               "\", \"def\": \"" + def + "\", \"step\": \"1\", \"attr\": {\"recallable\": 1, \"nonvolatile\": 1}}";
    };
    return std::string("{\"component\": {\"name\": \"OakT\", \"majorVer\": 1, \"minorVer\": 0, \"minX\": 1, "
                       "\"minY\": 1, \"maxX\": 4, \"maxY\": 1, \"parameters\": [") +
           row("T/Level", "SINT32", "-100", "100", "0") + ", " + row("T/Solo_Internal", "UINT8", "0", "1", "0") +
           ", " + row("T/Fader", "SINT32", "-100", "100", "0") + ", " +
           row("T/Pos@xyz@x", "SINT32", "-1000", "1000", "0") + ", " +
           row("T/Pos@xyz@y", "SINT32", "-1000", "1000", "0") + ", " +
           row("T/Pos@xyz@z", "SINT32", "-1000", "1000", "0") + ", " + row("T/Name", "STRING", "", "6", "") +
           "]}}";
}

// The callbacks do nothing because changes are polled through dirty(); the object is there to be
// handed to addDirtyFlag.
class Collector : public PDB::IParameterDBCallback {
public:
    uint32 rawCallbackChangePDBConfig() override { return 0; }
    uint32 rawCallbackSetPDBParameter() override { return 0; }
};

using Position = std::tuple<uint32, uint32, uint32, uint32>;

class ComponentDatabase : public ::testing::Test {
protected:
    static constexpr unsigned kSubscriber = 7;

    void SetUp() override {
        // The database gets a pointer to m_lock, so the fixture has to outlive it; TearDown
        // destroys the database while the member still exists.
        ASSERT_EQ(0u, PDB::createPDB(10, "Component", &m_lock, 0));
        PDB::ComponentInfo const info = PDB::parseComponentInfoJSON(componentJSON().c_str());
        // A row lost in parsing stops the test here, before shifted indexes could make later reads
        // hit the wrong parameter.
        ASSERT_EQ(7u, info.addressNum());
        (void)PDB::getComponentInfoRepository().addComponentInfo(info);
        ASSERT_EQ(0u, db().addComponent(PDB::UniqId(kUid), info));
        m_c = db().getComponentIndex(PDB::UniqId(kUid));
        ASSERT_EQ(0u, db().addDirtyFlag(kSubscriber, &m_collector, PDB::SubscribeAttr(0)));
        (void)dirty();
        ASSERT_EQ(0u, OAK::pdb_setLink(&m_registry));
    }
    void TearDown() override {
        (void)OAK::pdb_setLink(nullptr);
        (void)PDB::destroyPDB(10);
    }

    static PDB::IParameterDB& db() { return OAK::getOakPDB(); }
    PDB::AddressId address(char const* name) const { return db().getAddressId(PDB::UniqId(kUid), name); }

    HVariant value(uint32 a, uint32 x = 0) const {
        HVariant v;
        (void)db().getVariant(v, m_c, a, x, 0, nullptr, 0);
        return v;
    }
    int32 number(uint32 a, uint32 x = 0) const { return value(a, x).toInt32(); }

    // Positions marked since the last call.
    std::vector<Position> dirty() {
        // Entries are component index, address index, x, y, so a mark on kFader at x = 3 reads
        // (m_c, 2, 3, 0). A failed capture gives an empty list, the same as no change.
        std::vector<Position> found;
        uint32 const flag = db().getDirtyFlagSet(kSubscriber);
        if (HLIB_FAILED(db().captureDirtyFlag(static_cast<int>(flag)))) {
            return found;
        }
        unsigned int c = 0, a = 0, x = 0, y = 0;
        while (db().checkNextDirty(static_cast<int>(flag), c, a, x, y, false) == 0) {
            found.emplace_back(c, a, x, y);
        }
        return found;
    }

    PDB::ReadWriteMutex m_lock;
    Collector m_collector;
    OAK::PDBLinkRegistry m_registry;
    uint32 m_c = 0;
};

}  // namespace oak_test

#endif  // OAK_TESTDATABASE_H
