/*
 * Builds two fixed trees, the large test tree and the small worked example, either in a root that
 * stands alone or in a root belonging to a field. The test tree is described once, in a template
 * that needs only three adding calls from its target; Root offers them itself, and a small adapter
 * supplies them for a field. The functions that return a root construct it, add the nodes and
 * finish the build, while the field versions leave finishing to the caller.
 */
#include "mms_TestTree.h"

#include "hlib_HVariant.h"
#include "mms_IField.h"
#include "mms_Result.h"
#include "mms_Utility.h"

#include <cstring>

namespace MMS_test {

using namespace MMS;

// The 4 collections are "TestRoot", "Ch", "Eq" and "Sys". The 13 parameters are 5 at the top, 2 in
// "Ch", 3 in "Eq" and 3 in "Sys". A node added to the tree must be counted here too.
TestTreeSizes testTreeArea() {
    return {4, 13, 256};
}

TestTreeSizes testTreeHeap() {
    return {0, 0, 256};
}

namespace {

// The arguments of one addPrm call, so that a parameter fits on one line below. It holds bare
// pointers, which must stay valid during the call; null means the parameter has no such value.
struct Prm {
    char const* name;
    uint32 count;
    uint32 type;
    HVariant const* min;
    HVariant const* max;
    HVariant const* def;
    HVariant const* step;
    char const* unit;
    char const* nameFormat;
    uint32 scaling;
    uint32 kind;
};

// The root's own building calls, or the same calls on one root of a field.
class FieldRootTarget {
public:
    // Has the adding calls of Root with the same arguments and inserts the root name into each, so
    // the templates below take either. It keeps a reference and a bare pointer, so field and name
    // must outlive it.
    FieldRootTarget(IField& field, char const* root) : m_field(field), m_root(root) {}
    uint32 addPrm(uint32* index, char const* address, uint32 length, char const* name, uint32 count, uint32 type,
                  HVariant const* min, HVariant const* max, HVariant const* def, HVariant const* step,
                  HVariant const* nominal, char const* unit, uint32 unitSize, uint32 scaling, uint32 kind,
                  char const* nameFormat, uint32 nameFormatSize) {
        return m_field.addPrm(index, m_root, address, length, name, count, type, min, max, def, step, nominal,
                              unit, unitSize, scaling, kind, nameFormat, nameFormatSize);
    }
    uint32 addCollectionFast(uint32* index, uint32 const* fast, uint32 depth, char const* name, uint32 channels) {
        return m_field.addCollectionFast(index, m_root, fast, depth, name, channels);
    }
    uint32 addCollection(uint32* index, char const* address, uint32 length, char const* name, uint32 channels) {
        return m_field.addCollection(index, m_root, address, length, name, channels);
    }

private:
    IField& m_field;
    char const* m_root;
};

template <class Target>
uint32 addPrmTo(Target& root, char const* parent, Prm const& p) {
    uint32 index = 0;
    // Lengths leave out the terminating zero and are 0 for a null unit or name format. An empty
    // parent has length 0 and means the top collection. No parameter gets a nominal value.
    return root.addPrm(&index, parent, uint32(std::strlen(parent)), p.name, p.count, p.type, p.min, p.max, p.def,
                       p.step, nullptr, p.unit, p.unit == nullptr ? 0 : uint32(std::strlen(p.unit)), p.scaling,
                       p.kind, p.nameFormat, p.nameFormat == nullptr ? 0 : uint32(std::strlen(p.nameFormat)));
}

template <class Target>
uint32 addTestTreeTo(Target& root) {
    HVariant const gMin(-100.0f), gMax(10.0f), gDef(0.0f), gStep(0.5f);
    HVariant const one(1u), zero(0u), lMin(0u), lMax(1000u), lDef(100u), lStep(5u);
    // cap is the maximum of the string parameters, that is their capacity of 8.
    HVariant const vMin(-1000), vMax(1000), sZero(0), fDef(1000u), qDef(7), cap(8u), cDef(2u);
    HVariant const eq("eq", 2), dev("dev", 3);
    uint32 index = 0;
    uint32 rc = MMS_OK;
    // The first failure sticks: once rc holds one, later results no longer replace it.
    auto run = [&rc](uint32 r) {
        if (!mmsFailed(rc)) {
            rc = r;
        }
    };
    // The order of the adding calls fixes the fast addresses. Moving or inserting one shifts the
    // indexes behind it, which tests rely on.
    run(addPrmTo(root, "", {"Gain", 1, MMS_TYPE_FLOAT, &gMin, &gMax, &gDef, &gStep, "dB", "G%d", 10, 2}));
    run(addPrmTo(root, "", {"Flags", 3, MMS_TYPE_BIT, nullptr, nullptr, &one, nullptr, nullptr, nullptr, 1, 0}));
    run(addPrmTo(root, "", {"Mask", 6, MMS_TYPE_BIT, nullptr, nullptr, &zero, nullptr, nullptr, nullptr, 1, 0}));
    run(addPrmTo(root, "", {"On", 1, MMS_TYPE_BIT, nullptr, nullptr, &one, nullptr, nullptr, nullptr, 1, 0}));
    run(addPrmTo(root, "", {"Level", 1, MMS_TYPE_U16, &lMin, &lMax, &lDef, &lStep, "ms", nullptr, 1, 0}));
    // Collections both through the fast form and through string addresses with the root name.
    if (!mmsFailed(rc)) {
        // A null address of depth 0 is the top collection. "Ch" follows the five parameters 0 to 4
        // and so gets index 5; "Sys" comes next with 6.
        rc = root.addCollectionFast(&index, nullptr, 0, "Ch", 2);
    }
    run(addPrmTo(root, "/TestRoot/Ch", {"Vol", 3, MMS_TYPE_S16, &vMin, &vMax, &sZero, nullptr, nullptr, nullptr, 1, 0}));
    run(addPrmTo(root, "Ch", {"Pan", 1, MMS_TYPE_S8, nullptr, nullptr, &sZero, nullptr, nullptr, nullptr, 1, 0}));
    if (!mmsFailed(rc)) {
        // "Eq" follows "Vol" and "Pan", so its index within "Ch" is 2. It has to exist before its
        // own parameters are added.
        rc = root.addCollection(&index, "Ch", 2, "Eq", 4);
    }
    run(addPrmTo(root, "Ch/Eq", {"Freq", 1, MMS_TYPE_U32, nullptr, nullptr, &fDef, nullptr, nullptr, nullptr, 1, 0}));
    run(addPrmTo(root, "Ch/Eq", {"Q", 3, MMS_TYPE_S32, nullptr, nullptr, &qDef, nullptr, nullptr, nullptr, 1, 0}));
    run(addPrmTo(root, "/TestRoot/Ch/Eq",
                 {"Label", 1, MMS_TYPE_STRING, nullptr, &cap, &eq, nullptr, nullptr, nullptr, 1, 0}));
    if (!mmsFailed(rc)) {
        rc = root.addCollection(&index, "", 0, "Sys", 1);
    }
    run(addPrmTo(root, "Sys", {"Name", 1, MMS_TYPE_STRING, nullptr, &cap, &dev, nullptr, nullptr, nullptr, 1, 0}));
    run(addPrmTo(root, "Sys", {"Count", 1, MMS_TYPE_U8, nullptr, nullptr, &cDef, nullptr, nullptr, nullptr, 1, 0}));
    run(addPrmTo(root, "Sys", {"Spare", 1, MMS_TYPE_U32, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0}));
    return rc;
}

} // namespace

uint32 addTestTree(Root& root) {
    return addTestTreeTo(root);
}

uint32 addTestTree(IField& field, char const* rootName) {
    FieldRootTarget target(field, rootName);
    return addTestTreeTo(target);
}

uint32 addWorkedExample(IField& field, char const* rootName) {
    // The maxima are exact: two collections, "R" and "C", and one parameter, "P". With no unit and
    // no name format, a string pool of 0 is enough.
    uint32 rc = field.createRoot(rootName, "R", 2, 1, 0);
    uint32 index = 0;
    if (!mmsFailed(rc)) {
        rc = field.addCollection(&index, rootName, "/R", 2, "C", 2);
    }
    if (!mmsFailed(rc)) {
        rc = field.addPrm(&index, rootName, "C", 1, "P", 1, MMS_TYPE_FLOAT, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, 0, 1, 0, nullptr, 0);
    }
    return rc;
}

std::unique_ptr<Root> buildTestTree(uint32* rc, SharedMemWrapper* tree, SharedMemWrapper* data,
                                    SharedMemWrapper* task, TestTreeSizes sizes) {
    // The constructor reports through rc, so rc must not be null and has to be checked before the
    // root is used. On each early return the unique_ptr destroys the unfinished root.
    auto root = std::make_unique<Root>(rc, tree, data, task, kTestRootName, sizes.maxCollections,
                                       sizes.maxParameters, sizes.stringPool);
    if (mmsFailed(*rc)) {
        return nullptr;
    }
    *rc = addTestTree(*root);
    if (mmsFailed(*rc)) {
        return nullptr;
    }
    *rc = root->finishBuild(1);
    // The missing default of "Spare" is expected, so this code still yields a root. *rc keeps it,
    // which means callers must judge success by the pointer and not by *rc alone.
    if (mmsFailed(*rc) && *rc != MMS_E_NODEFAULT) {
        return nullptr;
    }
    return root;
}

std::unique_ptr<Root> buildWorkedExample(uint32* rc, SharedMemWrapper* tree, SharedMemWrapper* data,
                                         SharedMemWrapper* task) {
    auto root = std::make_unique<Root>(rc, tree, data, task, "R", 2, 1, 0);
    if (mmsFailed(*rc)) {
        return nullptr;
    }
    uint32 index = 0;
    *rc = root->addCollection(&index, "/R", 2, "C", 2);
    if (!mmsFailed(*rc)) {
        *rc = root->addPrm(&index, "C", 1, "P", 1, MMS_TYPE_FLOAT, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, 0, 1, 0, nullptr, 0);
    }
    // "P" has no default, so the build is finished without defaults. Unlike in buildTestTree, any
    // failure here gives null.
    if (!mmsFailed(*rc)) {
        *rc = root->finishBuild(0);
    }
    // The move is required: in a conditional expression a plain root would have to be copied,
    // which unique_ptr forbids.
    return mmsFailed(*rc) ? nullptr : std::move(root);
}

} // namespace MMS_test
