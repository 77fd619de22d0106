/*
 * Pins down what the null database, the null component and the base strategy answer when no real
 * object stands behind them. The first two tests put their calls into a table of lambdas, each
 * folding its answer and any outputs into one number, and a loop then compares that number with
 * the expected one. In general, locking and lifetime calls answer 0, lookups of ids and indexes
 * answer 0xFFFFFFFF, and writes answer PDB_E_STATE so that a caller can tell that nothing was
 * stored. The lambdas share local variables, so they run in table order and set their inputs again
 * where an earlier one changed them. The last test checks that the base strategy's hooks let a
 * value through unchanged.
 */
#include "pdb_ComponentNULL.h"
#include "pdb_Defs.h"
#include "pdb_LocalParameterArray.h"
#include "pdb_ParameterArrayNULL.h"
#include "pdb_ParameterDBNULL.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <string>
#include <vector>

using namespace PDB;

namespace {

// One row of a table: a label for failure messages, the call, and the number it must give. The
// lambdas capture the test's locals by reference, so a Slot must not outlive the test body that
// built it.
struct Slot {
    char const* name;
    std::function<uint32()> call;
    uint32 expected;
};

}  // namespace

// Every slot of the null database that answers with a code or a number.
TEST(ParameterDBNULL, AnswersOfEverySlot) {
    // One object seen through two interface references: the non-const one for calls that change a
    // database, the const one for reads. This also selects between the const and non-const
    // overloads of _getComponent at the end of the table.
    ParameterDBNULL& db = ParameterDBNULL::getNullObject();
    IParameterDB& i = db;
    IParameterDB const& c = db;
    EXPECT_EQ(&db, &ParameterDBNULL::getNullObject());
    AddressId const id("Status", UniqId(1), "Level");
    // Left uninitialized on purpose of the calls that take it: setVariants must refuse and
    // getVariants must answer 0 without needing a described array.
    LocalParameterArray values;
    // Both start out valid, so a read that leaves v invalid has visibly reset it. The slots below
    // share the two variables and give them new values before they are used again.
    HVariant v(9u), v2(9u);
    unsigned int u = 0;
    unsigned char f = 0;
    // One entry, so that newComponentList has something to remove. Its slot adds the list's size
    // to the result, and 0 is reached only if the call empties the list.
    std::list<UniqId> uids = {UniqId(1)};
    std::list<unsigned int> indexes = {0};
    unsigned char buffer[16];
    uint32 const W = PDB_E_STATE;  // a write that reached no database did not happen
    // Building the vector calls nothing; the lambdas run in the loop further down, in this order.
    // Moving a row that touches u, f, v, v2 or uids can change what its neighbours see.
    std::vector<Slot> const slots = {
        {"readLock", [&] { return c.readLock(); }, 0},
        {"readUnlock", [&] { return c.readUnlock(); }, 0},
        {"writeLock", [&] { return i.writeLock(); }, 0},
        {"writeUnlock", [&] { return i.writeUnlock(); }, 0},
        {"finalize", [&] { return i.finalize(); }, 0},
        {"clear", [&] { return i.clear(); }, 0},
        {"isValid", [&] { return uint32(c.isValid()); }, 0},
        {"instanceId", [&] { return c.instanceId(); }, 0},
        {"addDirtyFlag", [&] { return i.addDirtyFlag(1, nullptr, SubscribeAttr(0)); }, 0},
        {"getDirtyFlagSet", [&] { return c.getDirtyFlagSet(1); }, 0xFFFFFFFFu},
        {"captureDirtyFlag", [&] { return i.captureDirtyFlag(0); }, 0},
        {"checkNextDirty", [&] { return i.checkNextDirty(0, u, u, u, u, false); }, PDB_S_NOMORE},
        {"clearAllDirty", [&] { return i.clearAllDirty(0); }, 0},
        {"reevaluate", [&] { return i.reevaluate(255); }, W},
        {"makeNewId", [&] { return c.makeNewId().value(); }, 0xFFFFFFFFu},
        {"addComponent by name", [&] { return i.addComponent(UniqId(1), "T", 1, 1, 1, 0); }, W},
        {"addComponent by type", [&] { return i.addComponent(UniqId(1), ComponentInfo()); }, W},
        {"reqRemoveComponent", [&] { return i.reqRemoveComponent(UniqId(1)); }, W},
        {"useComponent(uid)", [&] { return i.useComponent(UniqId(1)); }, 0},
        {"useComponent()", [&] { return i.useComponent(); }, 0},
        {"releaseComponent(uid)", [&] { return i.releaseComponent(UniqId(1), true); }, 0},
        {"releaseComponent()", [&] { return i.releaseComponent(true); }, 0},
        {"isComponentUsed(uid)", [&] { return uint32(c.isComponentUsed(UniqId(1))); }, 0},
        {"isComponentUsed()", [&] { return uint32(c.isComponentUsed()); }, 0},
        {"newComponentList", [&] { return c.newComponentList(uids) + uint32(uids.size()); }, 0},
        {"removingComponentList",
         [&] {
             // The newComponentList slot has already emptied the list, so it is filled again.
             // Otherwise a removingComponentList that left its argument alone would also give 0.
             // From here on the list is empty, and that is what the exportBinary(uids) slots
             // receive.
             uids = {UniqId(2)};
             return c.removingComponentList(uids) + uint32(uids.size());
         },
         0},
        {"getAddressId(path)", [&] { return uint32(c.getAddressId("1/Level").isCached()); }, 0},
        {"getAddressId(uid)", [&] { return c.getAddressId(UniqId(1), "Level").uniqId().value(); }, 0xFFFFFFFFu},
        {"getAddressId(c, a)", [&] { return uint32(c.getAddressId(0, 0).address().size()); }, 0},
        {"getComponentIndex", [&] { return c.getComponentIndex(UniqId(1)); }, 0xFFFFFFFFu},
        {"getAddressIndex", [&] { return c.getAddressIndex(UniqId(1), "Level"); }, 0xFFFFFFFFu},
        {"componentNum", [&] { return c.componentNum(); }, 0},
        {"componentIndexNum", [&] { return c.componentIndexNum(); }, 0},
        {"setUserName", [&] { return i.setUserName(0, "x"); }, W},
        {"setAttribute", [&] { return i.setAttribute(0, 1); }, W},
        {"resizeComponent", [&] { return i.resizeComponent(0, 1, 1, true, 255); }, W},
        {"componentInfo", [&] { return uint32(c.componentInfo(0).isValid()); }, 0},
        {"componentName", [&] { return uint32(c.componentName(0) == "(dummy component)"); }, 1},
        {"componentVersion", [&] { return c.componentVersion(0); }, 0},
        {"generation", [&] { return uint32(c.generation(0)); }, 0},
        {"uniqId", [&] { return c.uniqId(0).value(); }, 0xFFFFFFFFu},
        {"userName", [&] { return uint32(c.userName(0).size()); }, 0},
        {"attribute", [&] { return c.attribute(0); }, 0},
        {"addressNum", [&] { return c.addressNum(0); }, 0},
        {"paramInfo(c, a)", [&] { return c.paramInfo(0, 0).xSize(); }, 0},
        {"setVariant", [&] { return i.setVariant(0, 0, 0, 0, HVariant(1u), 255); }, W},
        {"setVariants", [&] { return i.setVariants(0, 0, values, 255); }, W},
        {"setUInt32", [&] { return i.setUInt32(0, 0, 0, 0, 1u, 255); }, W},
        {"setSInt32", [&] { return i.setSInt32(0, 0, 0, 0, 1, 255); }, W},
        {"setFloat", [&] { return i.setFloat(0, 0, 0, 0, 1.0f, 255); }, W},
        {"setBool", [&] { return i.setBool(0, 0, 0, 0, true, 255); }, W},
        {"setString", [&] { return i.setString(0, 0, 0, 0, "x", 255); }, W},
        {"setBinary", [&] { return i.setBinary(0, 0, 0, 0, buffer, 1, 255); }, W},
        {"setDefault(c, a, x, y)", [&] { return i.setDefault(0u, 0u, 0u, 0u, 255); }, W},
        {"setDefault(c, a)", [&] { return i.setDefault(0u, 0u, 255); }, W},
        {"setDefault(c)", [&] { return i.setDefault(0u, 255); }, W},
        {"getVariant",
         [&] {
             // Three checks in one sum: the result code, v turned invalid, and the factor set to
             // 255. Clearing f first means that 255 can only come from the call. If the factor
             // were left at 0, the slot would give 1 instead of 0.
             f = 0;
             uint32 r = c.getVariant(v, 0, 0, 0, 0, &f, 0);
             return r + uint32(v.isValid()) + (f == 255 ? 0 : 1);
         },
         0},
        {"getVariants", [&] { return c.getVariants(values, 0, 0, 0); }, 0},
        {"getUInt32",
         [&] {
             // The typed getters return the value and hand the result code out through the
             // pointer. Starting u at 7 shows whether the code is written: untouched it would give
             // 0 + 7 = 7, while the expected 0 needs u overwritten with 0.
             u = 7;
             return c.getUInt32(0, 0, 0, 0, nullptr, 0, &u) + u;
         },
         0},
        {"getSInt32",
         [&] {
             // The same check of the result pointer for the signed getter; the cast brings the
             // value into the unsigned sum.
             u = 7;
             return uint32(c.getSInt32(0, 0, 0, 0, nullptr, 0, &u)) + u;
         },
         0},
        {"getFloat",
         [&] {
             u = 7;
             return uint32(c.getFloat(0, 0, 0, 0, nullptr, 0, &u)) + u;
         },
         0},
        {"getBool",
         [&] {
             // A false return adds 0 and a true one adds 1, so the slot gives 0 only for false
             // together with a result code of 0.
             u = 7;
             return uint32(c.getBool(0, 0, 0, 0, nullptr, 0, &u)) + u;
         },
         0},
        {"getDefault", [&] { return c.getDefault(v, 0, 0, 0, 0) + uint32(v.isValid()); }, 0},
        {"getRange",
         [&] {
             // Both bounds are made valid first, so the sum reaches 0 only when the call succeeds
             // and resets the minimum as well as the maximum.
             v = 1u;
             v2 = 2u;
             return c.getRange(v, v2, 0, 0, 0, 0) + uint32(v.isValid()) + uint32(v2.isValid());
         },
         0},
        {"setDirty", [&] { return i.setDirty(0, 0, 0, 0, 255); }, W},
        {"getDirty", [&] { return uint32(c.getDirty(0, 0, 0, 0, 0)); }, 0},
        {"getFactor", [&] { return uint32(c.getFactor(0, 0, 0, 0)); }, 255},
        {"checkPosRange", [&] { return uint32(c.checkPosRange(0, 0, 0, 0)); }, 0},
        {"paramInfo(id)", [&] { return uint32(c.paramInfo(id).isValid()); }, 0},
        {"setVariant(id)", [&] { return i.setVariant(id, 0, 0, HVariant(1u), 255); }, W},
        {"setVariants(id)", [&] { return i.setVariants(id, values, 255); }, W},
        {"setUInt32(id)", [&] { return i.setUInt32(id, 0, 0, 1u, 255); }, W},
        {"setSInt32(id)", [&] { return i.setSInt32(id, 0, 0, 1, 255); }, W},
        {"setFloat(id)", [&] { return i.setFloat(id, 0, 0, 1.0f, 255); }, W},
        {"setBool(id)", [&] { return i.setBool(id, 0, 0, true, 255); }, W},
        {"setString(id)", [&] { return i.setString(id, 0, 0, "x", 255); }, W},
        {"setBinary(id)", [&] { return i.setBinary(id, 0, 0, buffer, 1, 255); }, W},
        {"setDefault(id, x, y)", [&] { return i.setDefault(id, 0, 0, 255); }, W},
        {"setDefault(id)", [&] { return i.setDefault(id, 255); }, W},
        {"getVariant(id)",
         [&] {
             // Earlier slots have left v invalid, so it gets a value again. Without this the check
             // that the call by id resets v would pass even if the call did nothing to it.
             f = 0;
             v = 3u;
             return c.getVariant(v, id, 0, 0, &f, 0) + uint32(v.isValid()) + (f == 255 ? 0 : 1);
         },
         0},
        {"getVariants(id)", [&] { return c.getVariants(values, id, 0); }, 0},
        {"getUInt32(id)",
         [&] {
             // As with the index form: 7 remains in the sum unless the call by id writes its
             // result code.
             u = 7;
             return c.getUInt32(id, 0, 0, nullptr, 0, &u) + u;
         },
         0},
        {"getSInt32(id)",
         [&] {
             u = 7;
             return uint32(c.getSInt32(id, 0, 0, nullptr, 0, &u)) + u;
         },
         0},
        {"getFloat(id)",
         [&] {
             u = 7;
             return uint32(c.getFloat(id, 0, 0, nullptr, 0, &u)) + u;
         },
         0},
        {"getBool(id)",
         [&] {
             u = 7;
             return uint32(c.getBool(id, 0, 0, nullptr, 0, &u)) + u;
         },
         0},
        {"getDefault(id)",
         [&] {
             // Needs a valid v for the same reason as getVariant by id: the getRange slot before
             // it has reset the variable.
             v = 3u;
             return c.getDefault(v, id, 0, 0) + uint32(v.isValid());
         },
         0},
        {"getRange(id)",
         [&] {
             // Set again because the index form of getRange already reset both bounds.
             v = 1u;
             v2 = 2u;
             return c.getRange(v, v2, id, 0, 0) + uint32(v.isValid()) + uint32(v2.isValid());
         },
         0},
        {"setDirty(id)", [&] { return i.setDirty(id, 0, 0, 255); }, W},
        {"getDirty(id)", [&] { return uint32(c.getDirty(0, id, 0, 0)); }, 0},
        {"getFactor(id)", [&] { return uint32(c.getFactor(id, 0, 0)); }, 255},
        {"checkPosRange(id)", [&] { return uint32(c.checkPosRange(id, 0, 0)); }, 0},
        {"recall(db)", [&] { return i.recall(c, ImportAttr(0), 255); }, W},
        {"recall(c, db)", [&] { return i.recall(0u, c, ImportAttr(0), 255); }, W},
        {"recall(c, a, db)", [&] { return i.recall(0u, 0u, c, ImportAttr(0), 255); }, W},
        {"recall(id, db)", [&] { return i.recall(id, c, ImportAttr(0), 255); }, W},
        {"exportBinary", [&] { return c.exportBinary(buffer, sizeof buffer, 0); }, 0},
        {"exportBinarySize", [&] { return c.exportBinarySize(); }, 0},
        {"exportBinary(uids)", [&] { return c.exportBinary(buffer, sizeof buffer, 0, uids); }, 0},
        {"exportBinarySize(uids)", [&] { return c.exportBinarySize(uids); }, 0},
        {"exportBinary(indexes)", [&] { return c.exportBinary(buffer, sizeof buffer, 0, indexes); }, 0},
        {"exportBinarySize(indexes)", [&] { return c.exportBinarySize(indexes); }, 0},
        {"importBinary", [&] { return i.importBinary(buffer, sizeof buffer, ImportAttr(0), 255); }, W},
        {"registerManualCallbackSetPDBParameter",
         [&] { return i.registerManualCallbackSetPDBParameter(ThreadId::current()); }, 0},
        {"_SuppressLink", [&] { return i._SuppressLink(); }, 0},
        {"_UnsuppressLink", [&] { return i._UnsuppressLink(); }, 0},
        {"_IsLinkSuppressed", [&] { return uint32(c._IsLinkSuppressed()); }, 0},
        {"_BeginRecall", [&] { return i._BeginRecall(); }, 0},
        {"_EndRecall", [&] { return i._EndRecall(); }, 0},
        {"_IsRecalling", [&] { return uint32(c._IsRecalling()); }, 0},
        {"_getComponent", [&] { return uint32(&i._getComponent(3) == &ComponentNULL::getNullObject()); }, 1},
        {"_getComponent const", [&] { return uint32(&c._getComponent(3) == &ComponentNULL::getNullObject()); }, 1},
    };
    // Every slot but the destructor's two and name().
    EXPECT_EQ(111u, slots.size());
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run names each wrong
    // slot through the streamed label.
    for (Slot const& s : slots) {
        EXPECT_EQ(s.expected, s.call()) << s.name;
    }
    EXPECT_EQ("(dummy)", c.name());
    // Compares addresses, not contents: the null database must hand out the shared empty
    // description by reference. The index 4 is arbitrary, as there is no component that it could
    // match.
    EXPECT_EQ(&ComponentInfo::getEmptyObject(), &c.componentInfo(4));
    EXPECT_EQ(&ParameterInfo::getEmptyObject(), &c.paramInfo(id));
}

// Checks the null component, whose answers are not simply those of the null database. Here
// setUserName, setAttribute and resizeComponent answer 0 where the database answers PDB_E_STATE,
// while clearAllDirty and getVariants answer PDB_E_STATE where the database answers 0. Code that
// moves a call from one level to the other has to allow for this.
TEST(ComponentNULL, Answers) {
    ComponentNULL& n = ComponentNULL::getNullObject();
    IComponent const& c = n;
    EXPECT_EQ(&n, &ComponentNULL::getNullObject());
    LocalParameterArray values;
    ParameterDBNULL& db = ParameterDBNULL::getNullObject();
    uint32 const W = PDB_E_STATE;
    // The rows run from calls answered with 0, through the index 0xFFFFFFFF and the factor 255, to
    // those answered with PDB_E_STATE. Reads with outputs are left to the separate checks after
    // the loop, since they need more than one expectation.
    std::vector<Slot> const slots = {
        {"clear", [&] { return n.clear(); }, 0},
        {"setUserName", [&] { return n.setUserName("x"); }, 0},
        {"setAttribute", [&] { return n.setAttribute(1); }, 0},
        {"resizeComponent", [&] { return n.resizeComponent(2, 2, true, 255); }, 0},
        {"resizeDirtyFlag", [&] { return n.resizeDirtyFlag(3); }, 0},
        {"captureDirtyFlag", [&] { return n.captureDirtyFlag(0); }, 0},
        {"isValid", [&] { return uint32(c.isValid()); }, 0},
        {"getImportSafeFlag", [&] { return uint32(c.getImportSafeFlag(0, 0, 0)); }, 0},
        {"getDirty", [&] { return uint32(c.getDirty(0, 0, 0, 0)); }, 0},
        {"checkPosRange", [&] { return uint32(c.checkPosRange(0, 0, 0)); }, 0},
        {"addressNum", [&] { return c.addressNum(); }, 0},
        {"exportSize", [&] { return c.exportSize(); }, 0},
        {"addressIndex", [&] { return c.addressIndex("A"); }, 0xFFFFFFFFu},
        {"getFactor", [&] { return uint32(c.getFactor(0, 0, 0)); }, 255},
        {"setVariant", [&] { return n.setVariant(0, 0, 0, HVariant(1u), 255); }, W},
        {"setVariants", [&] { return n.setVariants(0, values, 255); }, W},
        {"setUInt32", [&] { return n.setUInt32(0, 0, 0, 1u, 255); }, W},
        {"setSInt32", [&] { return n.setSInt32(0, 0, 0, 1, 255); }, W},
        {"setFloat", [&] { return n.setFloat(0, 0, 0, 1.0f, 255); }, W},
        {"setBool", [&] { return n.setBool(0, 0, 0, true, 255); }, W},
        {"setString", [&] { return n.setString(0, 0, 0, "x", 255); }, W},
        {"setBinary", [&] { return n.setBinary(0, 0, 0, reinterpret_cast<uint8 const*>("x"), 1, 255); }, W},
        {"setDefault(a, x, y)", [&] { return n.setDefault(0u, 0u, 0u, 255); }, W},
        {"setDefault(a)", [&] { return n.setDefault(0u, 255); }, W},
        {"setDefault()", [&] { return n.setDefault(255); }, W},
        {"setImportSafeFlag", [&] { return n.setImportSafeFlag(0, 0, 0, true); }, W},
        {"setAllImportSafeFlag", [&] { return n.setAllImportSafeFlag(true); }, W},
        {"setDirty", [&] { return n.setDirty(0, 0, 0, 255); }, W},
        {"getVariants", [&] { return c.getVariants(values, 0, 0); }, W},
        {"clearAllDirty", [&] { return n.clearAllDirty(0); }, W},
        {"reevaluate", [&] { return n.reevaluate(255); }, W},
        {"duplicate", [&] { return n.duplicate(0, n, 255); }, W},
        {"recall", [&] { return n.recall(0, n, ImportAttr(0), 255); }, W},
        {"reflectChange", [&] { return n.reflectChange(0, 0, 0, n); }, W},
        {"exportBinary", [&] { return c.exportBinary(nullptr, 0); }, W},
        {"importBinary", [&] { return n.importBinary(db, 0, "x", 1, ImportAttr(0), 255, 0); }, W},
    };
    // Runs the table in order. No row here depends on what another one left behind, so new rows
    // can go anywhere.
    for (Slot const& s : slots) {
        EXPECT_EQ(s.expected, s.call()) << s.name;
    }
    unsigned int a = 1, x = 1, y = 1;
    // PDB_S_NOMORE ends a caller's loop over dirty elements at once; an answer of 0 would suggest
    // that an element had been found.
    EXPECT_EQ(PDB_S_NOMORE, n.checkNextDirty(0, a, x, y));
    EXPECT_EQ(&ComponentInfo::getEmptyObject(), &c.componentInfo());
    // A description is still returned for an index that cannot exist, and callers are expected to
    // test isValid() on it. The array on the next line is the shared null array, so chained calls
    // such as paramArray(3).getFactor(0, 0) have an object to work on.
    EXPECT_FALSE(c.paramInfo(3).isValid());
    EXPECT_EQ(&ParameterArrayNULL::getNullObject(), &c.paramArray(3));

    HVariant v(1u), v2(2u);
    uint8 factor = 0;
    // A failing read still writes its outputs: the value becomes invalid and the factor goes from
    // 0 to 255. A caller that ignores the result code therefore does not go on with a value from
    // an earlier read.
    EXPECT_EQ(W, c.getVariant(v, 0, 0, 0, &factor, 0));
    EXPECT_FALSE(v.isValid());
    EXPECT_EQ(255, factor);
    // Made valid again, because getVariant has just reset it and the next expectation would
    // otherwise prove nothing.
    v = 1u;
    EXPECT_EQ(W, c.getDefault(v, 0, 0, 0));
    EXPECT_FALSE(v.isValid());
    v = 1u;
    EXPECT_EQ(W, c.getRange(v, v2, 0, 0, 0));
    // One expectation covers both bounds: it fails if either of them is still valid after the
    // call.
    EXPECT_FALSE(v.isValid() || v2.isValid());
    uint32 result = 0;
    factor = 0;
    // A typed getter cannot return an error in its value, so 0.0f alone is ambiguous. The code
    // arrives through the last argument: result goes from 0 to PDB_E_STATE, and the factor is
    // reset as in getVariant.
    EXPECT_EQ(0.0f, c.getFloat(0, 0, 0, &factor, 0, &result));
    EXPECT_EQ(255, factor);
    EXPECT_EQ(W, result);
    // Both output pointers are optional; the getter must accept null for the factor and for the
    // result.
    EXPECT_EQ(0u, c.getUInt32(0, 0, 0, nullptr, 0, nullptr));
    EXPECT_FALSE(c.getBool(0, 0, 0, nullptr, 0, &result));
    EXPECT_EQ(0, c.getSInt32(0, 0, 0, nullptr, 0, &result));
}

// The base class is also the null strategy, so its hooks must neither refuse nor alter anything. A
// derived strategy can then override one hook and rely on neutral behaviour from the others.
TEST(ParameterStrategy, BaseHooksLeaveEverythingAsItIs) {
    ParameterStrategy const& s = *ParameterStrategy::getNullObject();
    IParameterDB& db = ParameterDBNULL::getNullObject();
    ParameterInfo info;
    info.setType(0x14);
    ParameterInfo work;
    // The value 5 is the witness for the hooks below that take v: it must still be 5 after the
    // proxy and the default hook have run.
    HVariant v(5u);
    EXPECT_EQ(0u, s.getParameterProxyProc(db, 0, 0, 0, 0, info, v, 3));
    EXPECT_EQ(5u, v.toUInt32());
    // Compares addresses: the hook returns the caller's own description and not the work object.
    // The returned reference decides which description is in force, so handing back work would
    // switch the caller to an empty one.
    EXPECT_EQ(&info, &s.getParameterInfoProxyProc(db, 0, 0, 0, 0, info, work));
    // Success with v untouched means that the base hook supplies no default of its own; the value
    // that the caller put in beforehand stands.
    EXPECT_EQ(0u, s.getDefaultValueProc(db, 0, 0, 0, 0, info, v));
    EXPECT_EQ(5u, v.toUInt32());
    // The old and new value are the same v and both factors are 255, and the base check lets the
    // write through.
    EXPECT_TRUE(s.checkSetParameterProc(db, 0, 0, 0, 0, info, v, v, 255, 255).canSet());
    EXPECT_EQ(0u, s.linkParameterProc(db, 0, 0, 0, 0, info, v, v, 255));
}
