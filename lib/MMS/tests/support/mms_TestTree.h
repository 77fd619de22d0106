// The test tree and the worked example, built through a root's API, and the test peer's reach into
// a root (its top collection and pools).
#ifndef MMS_TESTTREE_H
#define MMS_TESTTREE_H

#include "mms_Root.h"

#include <memory>

namespace MMS {

class IField;

// Declared a friend by the root; defined only here, for tests.
class RootTestPeer {
public:
    static Collection* top(Root& root) { return root.m_top; }
    static uint8* dataPool(Root& root) { return root.m_dataPool; }
    static uint32 dataSize(Root& root) { return root.m_dataSize; }
    static uint8* factors(Root& root) { return root.m_factors; }
    static uint32 factorSize(Root& root) { return root.m_factorSize; }
    static char const* strings(Root& root) { return reinterpret_cast<char const*>(root.m_strings.getPoolPointer()); }
    static TaskItemList& tasks(Root& root) { return root.m_tasks; }
    static ProcessOption* plugins(Root& root) { return root.m_plugins; }
    static uint32 pluginSlots(Root& root) { return root.m_pluginSlots; }
    static uint32 pluginCount(Root& root) { return root.m_pluginCount; }
    static SetOrderNotifyWrapper& orderNotify(Root& root) { return root.m_orderNotify; }
    static CollectionTagInfo& tags(Root& root) { return root.m_tags; }
    static TreeNodeCollector& nodes(Root& root) { return root.m_nodes; }
    // A sharing field that handed its tree over to a recovered root: it no longer releases it.
    static void handOverTree(Root& root) {
        root.m_memoryFlags |= MMS_MEM_TREE_BORROWED;
        root.m_top = nullptr;
    }
};

} // namespace MMS

namespace MMS_test {

// The test tree (fast addresses below):
//   "TestRoot" (1 channel)
//     0 "Gain"  float, 1, -100..10 step 0.5, default 0, unit "dB", name format "G%d", scaling 10, kind 2
//     1 "Flags" bit, 3, default 1        2 "Mask" bit, 6, default 0        3 "On" bit, 1, default 1
//     4 "Level" u16, 1, 0..1000 step 5, default 100, unit "ms"
//     5 "Ch" (2 channels)
//         0 "Vol" s16, 3, -1000..1000, default 0       1 "Pan" s8, 1, default 0
//         2 "Eq" (4 channels)
//             0 "Freq" u32, 1, default 1000    1 "Q" s32, 3, default 7    2 "Label" string 8, default "eq"
//     6 "Sys" (1 channel)
//         0 "Name" string 8, default "dev"    1 "Count" u8, 1, default 2    2 "Spare" u32, 1, no default
inline constexpr char kTestRootName[] = "TestRoot";

struct TestTreeSizes {
    uint32 maxCollections;
    uint32 maxParameters;
    uint32 stringPool;
};
// Maxima that hold the test tree exactly; {0, 0, pool} builds it in heap mode.
TestTreeSizes testTreeArea();
TestTreeSizes testTreeHeap();

// Adds every node of the test tree to a root in state building; the first failure is returned and
// the rest not added.
uint32 addTestTree(MMS::Root& root);
// The same through a field's building calls, into its root of that name (being built).
uint32 addTestTree(MMS::IField& field, char const* rootName);
// Creates the worked example as the field's root rootName (top collection "R"), not built.
uint32 addWorkedExample(MMS::IField& field, char const* rootName);

// A root over the three memory areas with the test tree added and built (finishBuild with
// defaults, which answers MMS_E_NODEFAULT for "Spare"); null when a step failed, *rc says which.
std::unique_ptr<MMS::Root> buildTestTree(uint32* rc, MMS::SharedMemWrapper* tree, MMS::SharedMemWrapper* data,
                                         MMS::SharedMemWrapper* task, TestTreeSizes sizes);

// The worked example: "R" over "C" (2 channels) holding the float "P", built and ready.
std::unique_ptr<MMS::Root> buildWorkedExample(uint32* rc, MMS::SharedMemWrapper* tree, MMS::SharedMemWrapper* data,
                                              MMS::SharedMemWrapper* task);

} // namespace MMS_test

#endif // MMS_TESTTREE_H
