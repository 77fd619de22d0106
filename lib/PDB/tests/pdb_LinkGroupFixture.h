// The link-group component type of the tests ("ParameterLinkGroup" v1, G groups by S slots, with
// the link-group strategy), a member type "M" (SINT32 "Gain" and BOOL "On", 8 x 1) and a live
// "Component" database at instance 10 holding both, with the API bound to it.
#ifndef PDB_LINKGROUPFIXTURE_H
#define PDB_LINKGROUPFIXTURE_H

#include "hlib_TestHooks.h"
#include "linkgroup_LinkGroupAPI.h"
#include "linkgroup_PDBParameterStrategyForLinkGroup.h"
#include "pdb_LinkGroupTypes.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"

#include <gtest/gtest.h>


namespace pdb_test {

// "Component" with the link-group component and member "M" at kMemberUid; the API bound.
class LinkGroupFixture : public ::testing::Test {
protected:
    virtual unsigned groups() const { return 4; }
    virtual unsigned slots() const { return 8; }
    virtual PDB::ParameterStrategy const* strategy() const { return &linkGroupStrategy(); }

    void SetUp() override {
        hlib_test::resetHooks();
        // Images of the components are read against the registered types.
        (void)PDB::getComponentInfoRepository().addComponentInfo(linkGroupType(groups(), slots()));
        (void)PDB::getComponentInfoRepository().addComponentInfo(memberType());
        ASSERT_EQ(0u, PDB::createPDB(kComponentInstance, "Component", &m_lock, 0));
        PDB::IParameterDB& d = db();
        ASSERT_EQ(0u, d.addComponent(PDB::UniqId(kLinkGroupUid), linkGroupType(groups(), slots(), strategy())));
        ASSERT_EQ(0u, d.addComponent(PDB::UniqId(kMemberUid), memberType()));
        ASSERT_EQ(0u, api().onLinkGroupComponentAdded());
        ASSERT_TRUE(api().isValid());
    }
    void TearDown() override {
        (void)api().clear();
        (void)PDB::destroyPDB(kComponentInstance);
        (void)PDB::gPDBCollection.clear();
    }

    static KRV::LinkGroupAPI& api() { return KRV::LinkGroupAPI::getInstance(); }
    static PDB::IParameterDB& db() { return PDB::gPDBCollection[kComponentInstance]; }
    static PDB::AddressId group(char const* address) { return db().getAddressId(PDB::UniqId(kLinkGroupUid), address); }
    static PDB::AddressId member(char const* address) { return db().getAddressId(PDB::UniqId(kMemberUid), address); }

    static int32 memberGain(unsigned x) { return db().getSInt32(member("Gain"), x, 0, nullptr, 0, nullptr); }
    static bool memberOn(unsigned x) { return db().getBool(member("On"), x, 0, nullptr, 0, nullptr); }
    static int32 offset(unsigned g, unsigned s) {
        return db().getSInt32(group("Parameter/LevelOffset"), g, s, nullptr, 0, nullptr);
    }
    static void setMemberGain(unsigned x, int32 v, uint8 factor = 255) {
        ASSERT_FALSE(HLIB_FAILED(db().setSInt32(member("Gain"), x, 0, v, factor)));
    }
    static void setMemberOn(unsigned x, bool v) { ASSERT_FALSE(HLIB_FAILED(db().setBool(member("On"), x, 0, v, 255))); }
    static uint32 setGroupSInt(char const* address, unsigned g, int32 v) {
        return db().setSInt32(group(address), g, 0, v, 255);
    }
    static uint32 setGroupBool(char const* address, unsigned g, bool v) {
        return db().setBool(group(address), g, 0, v, 255);
    }
    static uint32 setGroupText(char const* address, unsigned g, char const* v) {
        return db().setString(group(address), g, 0, v, 255);
    }
    static uint32 setGroupMode(unsigned g, uint32 mode) { return db().setUInt32(group("Mode"), g, 0, mode, 255); }

    // A valid group of the type, active or not, in the mode.
    static void makeGroup(unsigned g, char const* type, bool active, uint32 mode) {
        ASSERT_EQ(0u, api().createLinkGroup(g));
        ASSERT_FALSE(HLIB_FAILED(setGroupText("Type", g, type)));
        ASSERT_FALSE(HLIB_FAILED(setGroupMode(g, mode)));
        ASSERT_FALSE(HLIB_FAILED(setGroupBool("Active", g, active)));
    }

    PDB::ReadWriteMutex m_lock;
};

}  // namespace pdb_test

#endif  // PDB_LINKGROUPFIXTURE_H
