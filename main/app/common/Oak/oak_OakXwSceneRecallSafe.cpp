/*
 * Stores, recalls, deletes and duplicates scenes. A scene is a preset file in the scene folder
 * plus a slot of a table in the parameter database holding its file name, number, title, comment
 * and protect flag. SceneList drives this and must be initialized first, since it works from
 * addresses and folders kept then; it leans on RecallSafe for the parameters a recall must leave
 * alone and on RecallUndo for the state before a recall. Lookups by scene number go through a
 * cached index of the slot table, checked against the table's bytes on every query. Store, delete
 * and duplicate each keep one undo file, and most operations end in updateCanDo, which publishes
 * what is now possible. Free functions at the end answer list queries, build test scenes and time
 * recalls.
 */
#include "oak_OakXwSceneRecallSafe.h"

#include "dbgc_stdapi.h"
#include "fcache_FileAccessor.h"
#include "fcache_MBDF.h"
#include "fcache_StateFileWriter.h"
#include "hlib_HVariant.h"
#include "hlib_string.h"
#include "oak_OakHOSCTestCase.h"
#include "oak_OakPDB.h"
#include "oak_OakValueHelpers.h"
#include "oak_OakXwPresetPEQ.h"
#include "oswrap.h"
#include "pdb_ContainerFile.h"
#include "pdb_IParameterDB.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterInfo.h"
#include "pdb_RawArray.h"
#include "preset_PresetFacadeFactory.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>

namespace OAK {

namespace {
constexpr uint32 kNoScene = 0x80000000u;
constexpr uint32 kFail = 0x80000000u;
constexpr uint32 kObjectNum = 128;
constexpr char const* kMasterSwitch = "OBA/Object/RecallSafe/On";

// Leaves the group's and members' addresses blank: the tables hold names only, and
// RecallSafe::createCache fills the addresses in for a given component.
T_RECALLSAFE_INFO group(char const* name, std::initializer_list<char const*> members) {
    T_RECALLSAFE_INFO g{PDB::AddressId(), name, {}};
    for (char const* m : members) {
        g.params.push_back(T_RECALLSAFE_PARAM{PDB::AddressId(), m});
    }
    return g;
}

// A failed read counts as off.
bool switchOn(PDB::IParameterDB& db, PDB::AddressId const& a, uint32 x, uint32& r) {
    HVariant v;
    // r takes the code of this read whether the switch is on or off, replacing the earlier one, so
    // a caller's loop carries on past a failed read as if the switch were off.
    r = db.getVariant(v, a, x, 0, nullptr, 0);
    return r == 0 && toBoolFromVariant(v);
}
} // namespace

// One switch per object: element x of the group's switch covers the listed parameters at (x, 0).
// With the Size switch on at x = 5, SizeH and SizeV of object 5 are kept. A name added here must
// exist in the database, or createCache fails and with it the whole initialization.
std::vector<T_RECALLSAFE_INFO> const gl_recallSafeByChInfos = {
    group("OBA/Object/RecallSafe/Position",
          {"OBA/Object/PhysicalPosition@xyz@x", "OBA/Object/PhysicalPosition@xyz@y",
           "OBA/Object/PhysicalPosition@xyz@z", "OBA/Object/LogicalPosition@xyz@x",
           "OBA/Object/LogicalPosition@xyz@y", "OBA/Object/LogicalPosition@xyz@z"}),
    group("OBA/Object/RecallSafe/Size", {"OBA/Object/SizeH", "OBA/Object/SizeV"}),
    group("OBA/Object/RecallSafe/AuxSend", {"OBA/Object/AuxSend/On", "OBA/Object/AuxSend/Level"}),
    group("OBA/Object/RecallSafe/RevSend", {"OBA/Object/RevSend/On", "OBA/Object/RevSend/Level"}),
    group("OBA/Object/RecallSafe/Name", {"OBA/Label/Name", "OBA/Label/Color", "OBA/Label/Icon"}),
    group("OBA/Object/RecallSafe/Type", {"OBA/Label/Type"}),
    group("OBA/Object/RecallSafe/Fader/Level", {"OBA/Object/Fader/Level"}),
    group("OBA/Object/RecallSafe/Fader/On", {"OBA/Object/Fader/On"}),
    group("OBA/Object/RecallSafe/Visible", {"OBA/Object/Visible"}),
    group("OBA/Object/RecallSafe/Zone", {"OBA/Object/Zone"}),
    group("OBA/Object/RecallSafe/XYmode", {"OBA/Object/XYmode"}),
    group("OBA/Object/RecallSafe/SubSend", {"OBA/Object/SubSend/Level", "OBA/Object/SubSend/On"}),
};

// One switch for the whole group, read at element 0, covering every (x, y) of each listed
// parameter. The same rule holds as above: every name must resolve.
std::vector<T_RECALLSAFE_INFO> const gl_recallSafeAllXYInfos = {
    group("OBA/Object/RecallSafe/MainFader/Level", {"OBA/MainFader/Level"}),
    group("OBA/Object/RecallSafe/3DRev",
          {"3DRev/Pattern",         "3DRev/Center@xyz@x",  "3DRev/Center@xyz@y", "3DRev/Center@xyz@z",
           "3DRev/RoomSize",        "3DRev/PreDelay",      "3DRev/FadeInTime",   "3DRev/FadeInTimeAuto",
           "3DRev/Decay",           "3DRev/ERGain",        "3DRev/RevGain",      "3DRev/GainWeight",
           "3DRev/DelayWeight",     "3DRev/GainShape",     "3DRev/DelayShape",   "3DRev/Zone",
           "3DRev/MainFader/Level", "3DRev/MainFader/On",  "3DRev/PEQ/Select",   "3DRev/PEQ1/On",
           "3DRev/PEQ1/ATT",        "3DRev/PEQ1/Type",     "3DRev/PEQ1/Freq",    "3DRev/PEQ1/Gain",
           "3DRev/PEQ1/Q",          "3DRev/PEQ1/Bypass",   "3DRev/PEQ2/On",      "3DRev/PEQ2/ATT",
           "3DRev/PEQ2/Type",       "3DRev/PEQ2/Freq",     "3DRev/PEQ2/Gain",    "3DRev/PEQ2/Q",
           "3DRev/PEQ2/Bypass",     "3DRev/SubSend/Level", "3DRev/SubSend/On"}),
};

// The groups are copied from the const tables because createCache writes addresses into them;
// setRecallSafe goes on reading the tables by name.
RecallSafe::RecallSafe() : m_byChannel(gl_recallSafeByChInfos), m_allXY(gl_recallSafeAllXYInfos) {}

RecallSafe::~RecallSafe() = default;

// Must succeed before getRecallSafeList is used, as the list is built from the addresses resolved
// here and not from names.
uint32 RecallSafe::initialize(uint32 componentId) {
    m_masterSwitch = getOakPDB().getAddressId(PDB::UniqId(componentId), kMasterSwitch);
    uint32 const r = createCache(componentId, m_byChannel);
    if (r != 0) {
        return r;
    }
    return createCache(componentId, m_allXY);
}

// Stops at the first address that fails its check and returns that code; the groups after it then
// still have blank addresses, so the cache is usable only after a result of 0.
uint32 RecallSafe::createCache(uint32 componentId, std::vector<T_RECALLSAFE_INFO>& groups) {
    PDB::IParameterDB& db = getOakPDB();
    PDB::UniqId const uid(componentId);
    uint32 r = 0;
    for (T_RECALLSAFE_INFO& g : groups) {
        g.address = db.getAddressId(uid, g.name);
        r = pdb_addressCheck(g.address);
        if (r != 0) {
            return r;
        }
        for (T_RECALLSAFE_PARAM& p : g.params) {
            p.address = db.getAddressId(uid, p.name);
            r = pdb_addressCheck(p.address);
            if (r != 0) {
                return r;
            }
        }
    }
    return r;
}

// Appends to the list in two parts; a failure in the per-object part returns before the
// whole-group part is tried, leaving the list partly filled.
uint32 RecallSafe::getRecallSafeList(PDB::PresetContentsList& list) {
    uint32 const r = getRecallSafeListByCh(list);
    if (r != 0) {
        return r;
    }
    return getRecallSafeListAllXY(list);
}

// A parameter is listed only when two switches are on at the same x: the master switch and the
// group's own. With the master on at x = 3 and only Size on there, the list gains SizeH and SizeV
// at (3, 0) and nothing else for that object.
uint32 RecallSafe::getRecallSafeListByCh(PDB::PresetContentsList& list) {
    PDB::IParameterDB& db = getOakPDB();
    uint32 const n = db.paramInfo(m_masterSwitch).xSize();
    uint32 r = 0;
    for (uint32 x = 0; x < n; ++x) {
        if (!switchOn(db, m_masterSwitch, x, r)) {
            continue;
        }
        for (T_RECALLSAFE_INFO const& g : m_byChannel) {
            if (!switchOn(db, g.address, x, r)) {
                continue;
            }
            for (T_RECALLSAFE_PARAM const& p : g.params) {
                r = list.addParameter(p.address, x, 0);
                if (r != 0) {
                    return r;
                }
            }
        }
    }
    return r;
}

// These groups do not depend on the master switch, only on their own at element 0. Each member
// adds xSize times ySize entries, so one of 2 by 3 elements adds 6.
uint32 RecallSafe::getRecallSafeListAllXY(PDB::PresetContentsList& list) {
    PDB::IParameterDB& db = getOakPDB();
    uint32 r = 0;
    for (T_RECALLSAFE_INFO const& g : m_allXY) {
        if (!switchOn(db, g.address, 0, r)) {
            continue;
        }
        for (T_RECALLSAFE_PARAM const& p : g.params) {
            PDB::ParameterInfo const& info = db.paramInfo(p.address);
            for (uint32 x = 0; x < info.xSize(); ++x) {
                for (uint32 y = 0; y < info.ySize(); ++y) {
                    r = list.addParameter(p.address, x, y);
                    if (r != 0) {
                        return r;
                    }
                }
            }
        }
    }
    return r;
}

// Sets every recall safe switch to the same value: for each of the 128 objects the master and 12
// group switches, then the two whole-group ones, 128 * 13 + 2 = 1666 writes. The answers of the
// writes are dropped and the result is 0 in any case.
uint32 setRecallSafe(uint32 componentId, uint32 value) {
    HVariant const v(value);
    for (uint32 x = 0; x < kObjectNum; ++x) {
        (void)pdb_setParam(componentId, kMasterSwitch, x, 0, v, kInternalFactor);
        for (T_RECALLSAFE_INFO const& g : gl_recallSafeByChInfos) {
            (void)pdb_setParam(componentId, g.name, x, 0, v, kInternalFactor);
        }
    }
    for (T_RECALLSAFE_INFO const& g : gl_recallSafeAllXYInfos) {
        (void)pdb_setParam(componentId, g.name, 0, 0, v, kInternalFactor);
    }
    return 0;
}

// Both buffers are set up over the whole component, so an undo brings back more than the scene's
// own parameters. A buffer that cannot be allocated stays null; store, undo and canUndo check for
// that.
RecallUndo::RecallUndo(uint32 componentId) : m_componentId(componentId) {
    PDB::PresetContentsList contents;
    (void)contents.addComponent(getOakPDB(), PDB::UniqId(componentId));
    for (std::unique_ptr<PDB::PresetData>& b : m_buffers) {
        b.reset(new (std::nothrow) PDB::PresetData());
        if (b) {
            (void)b->initialize("Velum", 0, 0, "", contents, PDB::ImportAttr(PDB::ImportAttr::WRITE_PATH),
                                "");
        }
    }
}

RecallUndo::~RecallUndo() = default;

uint32 RecallUndo::capture(PDB::PresetData& buffer) {
    return buffer.store(getSnapshotInfoPDB());
}

// Captures the present state into the current buffer, which makes it the undo point.
// SceneList::recall calls this before it changes anything.
uint32 RecallUndo::store() {
    PDB::PresetData* current = m_buffers[m_currentIndex].get();
    if (current == nullptr) {
        return kFail;
    }
    return capture(*current);
}

// Swaps present and captured state, so a second undo acts as a redo. Say buffer 0 is current and
// holds state A while B is live: the swap makes buffer 1 current, B is captured into it, and A is
// recalled from buffer 0. The next call captures A into buffer 0 and recalls B from buffer 1. Both
// buffers are needed, hence the check up front.
uint32 RecallUndo::undo() {
    if (!m_buffers[0] || !m_buffers[1]) {
        return kFail;
    }
    std::swap(m_otherIndex, m_currentIndex);
    uint32 r = capture(*m_buffers[m_currentIndex]);
    if (r != 0) {
        // The last capture stays the undo point.
        std::swap(m_otherIndex, m_currentIndex);
        return r;
    }
    r = pdb_lock();
    // The codes are collected with OR instead of returning early, so the unlock is reached
    // whatever the recall answers.
    r |= m_buffers[m_otherIndex]->recall(getOakPDB(), PDB::UniqId(m_componentId), true);
    r |= pdb_unlock();
    return r;
}

uint32 RecallUndo::switchBuffer() {
    std::swap(m_otherIndex, m_currentIndex);
    return 0;
}

// Drops the cached content of both buffers but keeps the buffers themselves, so the next store can
// fill them again without a new setup.
uint32 RecallUndo::clear() {
    uint32 r = 0;
    for (std::unique_ptr<PDB::PresetData>& b : m_buffers) {
        if (b) {
            r |= b->unCache();
        }
    }
    return r;
}

// Looks at the current buffer only, the one the last store or undo captured into. The other may be
// empty, as it is filled by undo itself before the recall.
bool RecallUndo::canUndo() const {
    PDB::PresetData const* current = m_buffers[m_currentIndex].get();
    return current != nullptr && current->isCached();
}

namespace {

constexpr char const* kFileNameAddr = "SceneList/Bank/Info/FileName";
constexpr char const* kSceneNumberAddr = "SceneList/Bank/Info/SceneNumber";
constexpr char const* kProtectAddr = "SceneStatus/Bank/Info/Protect";
constexpr char const* kTitleAddr = "SceneStatus/Bank/Info/Title";
constexpr char const* kCommentAddr = "SceneStatus/Bank/Info/Comment";
constexpr char const* kLastAddr = "Scene/Last/SceneNumber";
constexpr char const* kEditFlagAddr = "Scene/Current/EditFlag";
constexpr char const* kInfoProtect = "Info/Protect";
constexpr char const* kInfoTitle = "Info/Title";
constexpr char const* kInfoComment = "Info/Comment";
constexpr char const* kProduct = "Velum";
constexpr char const* kExtension = "vlms";
constexpr uint32 kTextLimit = 1024;
// Bytes of the slot table's texts.
constexpr uint64 kFileNameBytes = 40;
constexpr uint64 kSceneNumberBytes = 8;
// The answer of a file removal that clearUndoFile takes as success, since a file that is not there
// needs no clearing.
constexpr uint32 kNoSuchFile = 0x80000001u;

// Timer state shared by the dbg_ functions below. dbg_startRecall sets gl_start; without it the
// lap and end times count from 0, not from the start of a recall.
uint32 gl_start = 0;
uint32 gl_end = 0;
bool gl_recalling = false;

uint32 nowMs() {
    uint32 ms = 0;
    (void)oswrap_Get1msCount(&ms);
    return ms;
}

bool isEmpty(char const* s) {
    return s == nullptr || *s == '\0';
}

// A slot's text, or the empty text when it cannot be read.
bool readSlotText(PDB::IParameterDB& db, PDB::AddressId const& a, uint32 slot, std::string& out) {
    HVariant v;
    if (HLIB_FAILED(db.getVariant(v, a, slot, 0, nullptr, 0))) {
        // Clears the text so that a caller reusing one string through a loop does not see the
        // previous slot's text; the false result is what tells an unreadable slot from an empty
        // one.
        out.clear();
        return false;
    }
    out = toStr(v);
    return true;
}

// Drops the code of the read. Scans that must tell an unreadable slot from an empty one use
// readSlotText instead.
std::string slotText(uint32 componentId, char const* address, uint32 slot) {
    HVariant v;
    (void)pdb_getParam(componentId, address, slot, 0, v);
    return toStr(v);
}

PDB::AddressId slotAddress(uint32 componentId, char const* address) {
    return getOakPDB().getAddressId(PDB::UniqId(componentId), address);
}

// Only a name the scene list could have made may be joined to the scene folder: slot names come
// from clients, units and projects.
bool isSceneFileName(std::string const& name) {
    return name.size() <= kFileNameBytes && PDB::isPlainFileName(name.c_str());
}

// A number the slot would shorten would never be found again.
bool fitsSceneNumberSlot(char const* number) {
    // The number passes only if cutting it to 8 bytes changes nothing: "777.77" has 6 bytes and
    // passes, "1234.56789" has 10 and is refused. Otherwise the table would hold a shortened text,
    // and getSceneListNo, which compares whole texts, would miss it.
    std::string const n(number);
    return truncateUTF8(n, kSceneNumberBytes) == n;
}

// An unreadable flag counts as not protected.
bool isProtected(uint32 componentId, uint32 slot) {
    return toBoolFromVariant(pdb_getParam(componentId, kProtectAddr, slot, 0));
}

// The answers of the slot table's scans, taken from one pass over its texts. A copy of the table's
// bytes goes with them: whoever writes the table (the list, a project load, an import), the next
// query sees the bytes differ and reads the texts again, so every answer is the scan's own.
// Without it, each query of a notification walking the list by index rescanned all 1000 slots.
struct SlotIndex {
    // Identity of the array the image was taken from. It is only compared, never read through, so
    // it may outlive the array.
    void const* array = nullptr;
    std::vector<uint8> image;
    std::vector<std::string> texts;                    // per slot; empty when unreadable
    std::vector<uint32> filled;                        // slots with a scene number, in slot order
    std::unordered_map<std::string, uint32> firstSlot;  // the lowest readable slot of each text
    bool emptyBeforeFilled = false;                    // a readable empty slot precedes every scene
};

// Guards gl_slotIndexes and each index in it. It is taken after the database's read lock and held
// while an answer runs, so an answer must not call withSlotIndex or anything that leads to it: the
// mutex is not recursive.
std::mutex gl_slotIndexMutex;
std::unordered_map<uint32, SlotIndex> gl_slotIndexes;

// Reads every slot once. With slot texts "1.0", "", "2.0", "1.0" and the rest empty, filled
// becomes 0, 2, 3 and firstSlot maps "1.0" to 0, "" to 1 and "2.0" to 2; emptyBeforeFilled stays
// false because slot 0 already holds a scene.
void rebuild(SlotIndex& index, PDB::IParameterDB& db, PDB::AddressId const& a) {
    index.texts.assign(SceneList::kSlotNum, std::string());
    index.filled.clear();
    index.firstSlot.clear();
    index.emptyBeforeFilled = false;
    for (uint32 s = 0; s < SceneList::kSlotNum; ++s) {
        std::string& number = index.texts[s];
        // An unreadable slot enters neither filled nor firstSlot, so it is not counted as a scene
        // and not offered as a free slot either.
        if (!readSlotText(db, a, s, number)) {
            continue;
        }
        if (number.empty() && index.filled.empty()) {
            index.emptyBeforeFilled = true;
        }
        if (!number.empty()) {
            index.filled.push_back(s);
        }
        (void)index.firstSlot.emplace(number, s);
    }
}

// Runs answer(index) with the index of the component's slot table brought up to date; false (and
// answer not run) when the table cannot be found, where callers fall back to reading slot by slot.
template <typename Answer>
bool withSlotIndex(uint32 componentId, Answer&& answer) {
    // The read lock is held from the comparison of the bytes until the answer has run, so the
    // table cannot be written between the check and the use of the index.
    PDB::IParameterDB& db = getOakPDB();
    PDB::MutexReadLocker const guard(db);
    if (!guard.isLocked()) {
        return false;
    }
    uint32 const c = db.getComponentIndex(PDB::UniqId(componentId));
    if (c == 0xFFFFFFFFu) {
        return false;
    }
    PDB::IComponent const& component = db._getComponent(c);
    uint32 const a = component.addressIndex(kSceneNumberAddr);
    // An index past the component's addresses means that the name is unknown there.
    if (a >= component.addressNum()) {
        return false;
    }
    PDB::IRawArray const& raw = component.paramArray(a).params();
    auto const* bytes = static_cast<uint8 const*>(raw.dataPtr(0));
    if (!raw.isValid() || bytes == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> const lock(gl_slotIndexMutex);
    SlotIndex& index = gl_slotIndexes[componentId];
    uint32 const size = raw.totalSize();
    // The size is compared before the bytes, so memcmp does not run past the image. The array's
    // identity is checked too, which covers a component whose table was built anew at another
    // place.
    if (index.array != &raw || index.image.size() != size || std::memcmp(index.image.data(), bytes, size) != 0) {
        rebuild(index, db, slotAddress(componentId, kSceneNumberAddr));
        index.array = &raw;
        // The image is taken after the rebuild but under the same read lock, so it belongs to the
        // very texts that were just read. A write that comes later makes the next comparison
        // differ.
        index.image.assign(bytes, bytes + size);
    }
    answer(static_cast<SlotIndex const&>(index));
    return true;
}

// The n-th scene's number (from 1, in slot order); n = 0 is the empty number of a readable slot
// before every scene. Null when there is no such scene.
std::string const* nthSceneNumber(SlotIndex const& index, unsigned long n) {
    // Static, so that the pointer returned for n = 0 stays valid after the call.
    static std::string const kEmpty;
    if (n == 0) {
        return index.emptyBeforeFilled ? &kEmpty : nullptr;
    }
    // The pointer leads into the index and holds only until the next rebuild; callers copy the
    // text while still inside their answer. With filled slots 0, 2, 3, n = 2 gives filled[1], the
    // text of slot 2.
    return n <= index.filled.size() ? &index.texts[index.filled[n - 1]] : nullptr;
}

void readTitleAndComment(uint32 componentId, uint32 slot, std::string& title, std::string& comment) {
    title = slotText(componentId, kTitleAddr, slot);
    comment = slotText(componentId, kCommentAddr, slot);
}

// Gives the lowest slot with exactly this text. The empty text is looked up like any other, which
// is how lowestFreeSlot finds a free slot. When nothing matches, the result is kFail and *slot
// keeps its value.
uint32 getSceneListNo(uint32 componentId, char const* sceneNumber, uint32* slot) {
    if (sceneNumber == nullptr || slot == nullptr) {
        return kFail;
    }
    uint32 r = kFail;
    bool const indexed = withSlotIndex(componentId, [&](SlotIndex const& index) {
        auto const found = index.firstSlot.find(sceneNumber);
        if (found != index.firstSlot.end()) {
            *slot = found->second;
            r = 0;
        }
    });
    // Once the index has answered, "not found" is final as well; the slot by slot scan below runs
    // only when the index could not be used.
    if (indexed) {
        return r;
    }
    PDB::IParameterDB& db = getOakPDB();
    PDB::AddressId const a = slotAddress(componentId, kSceneNumberAddr);
    std::string number;
    for (uint32 s = 0; s < SceneList::kSlotNum; ++s) {
        if (readSlotText(db, a, s, number) && number == sceneNumber) {
            *slot = s;
            return 0;
        }
    }
    return kFail;
}

// The lowest slot whose scene number reads empty; kNoSlot when all are taken.
uint32 lowestFreeSlot(uint32 componentId) {
    uint32 slot = SceneList::kNoSlot;
    return HLIB_FAILED(getSceneListNo(componentId, "", &slot)) ? SceneList::kNoSlot : slot;
}

bool anySlotFilled(uint32 componentId) {
    bool any = false;
    if (withSlotIndex(componentId, [&](SlotIndex const& index) { any = !index.filled.empty(); })) {
        return any;
    }
    PDB::IParameterDB& db = getOakPDB();
    PDB::AddressId const a = slotAddress(componentId, kSceneNumberAddr);
    std::string number;
    for (uint32 s = 0; s < SceneList::kSlotNum; ++s) {
        if (readSlotText(db, a, s, number) && !number.empty()) {
            return true;
        }
    }
    return false;
}

// Fails when no scene was stored or recalled last, and leaves sceneNumber untouched then.
uint32 getLastSceneNumber(uint32 componentId, std::string& sceneNumber) {
    std::string const last = slotText(componentId, kLastAddr, 0);
    if (last.empty()) {
        return kFail;
    }
    sceneNumber = last;
    return 0;
}

uint32 setText(uint32 componentId, char const* address, uint32 slot, std::string const& text) {
    return pdb_setParam(componentId, address, slot, 0, HVariant(text.c_str(), kTextLimit), kInternalFactor);
}

// Writes title and comment to two places: the snapshot info parameters, from which
// SceneList::store captures them into the scene file, and the slot's texts shown in the list. A
// null title or comment goes into the snapshot info as an empty text but leaves both slot texts as
// they were.
void setAllSceneInfoWithSceneStatus(uint32 componentId, uint32 slot, char const* title, char const* comment,
                                    PDB::AddressId const& titleInfo, PDB::AddressId const& commentInfo) {
    uint32 const r = pdb_setParamWithNoLink(
        titleInfo, 0, 0, HVariant(title != nullptr ? title : "", kTextLimit), kInternalFactor);
    if (!HLIB_FAILED(r)) {
        (void)pdb_setParamWithNoLink(
            commentInfo, 0, 0, HVariant(comment != nullptr ? comment : "", kTextLimit), kInternalFactor);
    }
    if (title != nullptr && comment != nullptr) {
        (void)setText(componentId, kTitleAddr, slot, title);
        (void)setText(componentId, kCommentAddr, slot, comment);
    }
}

uint32 initReader(PDB::PresetData& reader, std::string const& folder) {
    // The contents list is empty because such a reader serves only to reach a file's info and to
    // save the file again, not to capture parameters of the database.
    return reader.initialize(kProduct, 0, 0, "", PDB::PresetContentsList(), PDB::ImportAttr(0),
                             folder.c_str());
}

// Reads the texts from the scene file itself, not from the slot table. title and comment are
// assigned only when both were read as strings, so on failure the caller keeps its own values.
uint32 loadSnapshotInfoTitleComment(char const* fileName, char const* folder, std::string& title,
                                    std::string& comment, PDB::AddressId const& titleInfo,
                                    PDB::AddressId const& commentInfo) {
    if (fileName == nullptr || folder == nullptr) {
        return kFail;
    }
    PDB::PresetData reader;
    uint32 r = initReader(reader, folder);
    if (HLIB_FAILED(r)) {
        return r;
    }
    r = reader.load(fileName);
    if (HLIB_FAILED(r)) {
        return r;
    }
    HVariant t;
    HVariant c;
    uint32 const rt = reader.info().getVariant(t, titleInfo, 0, 0, nullptr, 0);
    uint32 const rc = reader.info().getVariant(c, commentInfo, 0, 0, nullptr, 0);
    if (HLIB_FAILED(rt) || HLIB_FAILED(rc) || t.getType() != HVariant::STR || c.getType() != HVariant::STR) {
        return kFail;
    }
    title = toStr(t);
    comment = toStr(c);
    return r | rt | rc;
}

// Changes one info value of a scene in its file first and in the slot table last. If a file step
// fails, the slot keeps the old value and still agrees with the file; the other order could show a
// value that the next refreshSceneStatus, which copies from the files, would take back.
uint32 setSceneInfo(uint32 componentId, uint32 slot, char const* infoAddress, char const* statusAddress,
                    HVariant const& value, std::string const& folder) {
    if (infoAddress == nullptr || statusAddress == nullptr) {
        return kFail;
    }
    std::string const file = slotText(componentId, kFileNameAddr, slot);
    if (!isSceneFileName(file)) {
        return kFail;
    }
    PDB::PresetData reader;
    uint32 r = initReader(reader, folder);
    if (HLIB_FAILED(r)) {
        return r;
    }
    r = reader.load(file.c_str());
    if (HLIB_FAILED(r)) {
        return r;
    }
    // The address is resolved in the reader's own info under id 0, not in the component, as the
    // value belongs to the file's info at this point.
    PDB::AddressId const a = reader.info().getAddressId(PDB::UniqId(0), infoAddress);
    r = reader.info().setVariant(0, a.addressIndex(), 0, 0, value, kInternalFactor);
    if (HLIB_FAILED(r)) {
        return r;
    }
    r = reader.applyPresetInfo(reader.info());
    if (HLIB_FAILED(r)) {
        return r;
    }
    r = reader.saveAs(file.c_str());
    if (HLIB_FAILED(r)) {
        return r;
    }
    return pdb_setParam(componentId, statusAddress, slot, 0, value, kInternalFactor);
}

// Byte copy that replaces the target only when complete.
uint32 copyWhole(std::string const& from, std::string const& to) {
    FILECACHE::FileAccessor in;
    uint32 r = in.open(from.c_str(), FILECACHE::FileAccessor::OPEN_READ);
    if (HLIB_FAILED(r)) {
        return r;
    }
    FILECACHE::StateFileWriter out;
    r = out.begin(to.c_str());
    if (!HLIB_FAILED(r)) {
        unsigned char chunk[16384];
        for (;;) {
            unsigned count = 0;
            r = in.read(chunk, sizeof chunk, &count);
            if (HLIB_FAILED(r)) {
                break;
            }
            unsigned written = 0;
            if (count > 0 &&
                (HLIB_FAILED(out.accessor().write(chunk, count, &written)) || written != count)) {
                r = kFail;
                break;
            }
            // The end shows as code 1 or as a short read. A file of 40000 bytes comes as 16384,
            // 16384 and 7232, and the third read leads to the commit. One of 32768 bytes may fill
            // two chunks exactly, then a read of 0 bytes ends it. Leaving the loop any other way
            // skips the commit, so the target keeps its old content.
            if (r == 1 || count < sizeof chunk) {
                r = out.commit();
                break;
            }
        }
    }
    (void)in.close();
    // A result that is not a failure, such as 1, is turned into 0 so that callers can OR it into
    // their own.
    return HLIB_FAILED(r) ? r : 0;
}

} // namespace

// A failed allocation leaves m_recallSafe null, which initialize and recall answer with kFail.
SceneList::SceneList() : m_recallSafe(new (std::nothrow) RecallSafe()) {}

SceneList::~SceneList() {
    delete m_recallUndo;
    delete m_recallSafe;
}

// May run again: the RecallUndo is made only once and keeps the component it was first given,
// while addresses and scene contents are resolved anew. Folders are taken over only when the
// recall safe cache and the scene data are both ready.
uint32 SceneList::initialize(uint32 componentId, char const* sceneFolder, char const* undoFolder) {
    if (m_recallSafe == nullptr) {
        return kFail;
    }
    if (m_recallUndo == nullptr) {
        m_recallUndo = new (std::nothrow) RecallUndo(componentId);
    }
    m_componentId = componentId;
    PDB::IParameterDB& info = getSnapshotInfoPDB();
    PDB::IParameterDB& db = getOakPDB();
    PDB::UniqId const uid(componentId);
    // The order matters: entries 0 to 2 are protect, title and comment in the snapshot info,
    // entries 3 to 5 the same three in the slot table. refreshSceneStatus copies from entry i to
    // entry i + 3, and other methods use 0, 1 and 2 by position.
    m_infoAddresses[0] = info.getAddressId(PDB::UniqId(0), kInfoProtect);
    m_infoAddresses[1] = info.getAddressId(PDB::UniqId(0), kInfoTitle);
    m_infoAddresses[2] = info.getAddressId(PDB::UniqId(0), kInfoComment);
    m_infoAddresses[3] = db.getAddressId(uid, kProtectAddr);
    m_infoAddresses[4] = db.getAddressId(uid, kTitleAddr);
    m_infoAddresses[5] = db.getAddressId(uid, kCommentAddr);
    for (PDB::AddressId const& a : m_infoAddresses) {
        uint32 const r = pdb_addressCheck(a);
        if (r != 0) {
            return r;
        }
    }
    m_sceneAddresses.clear();
    PDB::PresetContentsList contents;
    uint32 added = 0;
    for (char const* name : KRV::PresetFacadeFactory::kSceneContents) {
        m_sceneAddresses.push_back(db.getAddressId(uid, name));
        uint32 r = pdb_addressCheck(m_sceneAddresses.back());
        if (r != 0) {
            return r;
        }
        added = contents.addParameterArray(m_sceneAddresses.back());
        if (HLIB_FAILED(added)) {
            return added;
        }
    }
    uint32 const safe = m_recallSafe->initialize(componentId);
    uint32 const scene = m_sceneData.initialize(kProduct, 0, 0, "Scene", contents,
                                                PDB::ImportAttr(PDB::ImportAttr::WRITE_PATH),
                                                sceneFolder != nullptr ? sceneFolder : "");
    uint32 r = 0;
    if (!HLIB_FAILED(safe) && !HLIB_FAILED(scene) && !HLIB_FAILED(added)) {
        if (sceneFolder != nullptr) {
            m_sceneFolder = sceneFolder;
        }
        if (undoFolder != nullptr) {
            m_undoFolder = undoFolder;
        }
        // Comes after the undo folder is set, since the paths of the undo files are built from it.
        // A failure here is tolerated: with no undo folder there are no undo files to clear, and
        // scenes work without them.
        uint32 const cleared = clearAllUndo();
        r = HLIB_FAILED(cleared) ? 0 : cleared;
    } else {
        r = added | safe | scene;
    }
    return r | refreshSceneStatus(componentId);
}

uint32 SceneList::refresh() {
    uint32 const cleared = clearAllUndo();
    uint32 r = HLIB_FAILED(cleared) ? 0 : cleared;
    r |= refreshSceneStatus(m_componentId);
    return r | updateCanDo();
}

// Copies protect, title and comment of each slot's file into the slot table, so the files decide
// and the table follows. Slots without a usable file name are passed over, and a file that does
// not load leaves its slot's texts as they are.
uint32 SceneList::refreshSceneStatus(uint32 componentId, char const*) {
    PDB::PresetData reader;
    uint32 r = initReader(reader, m_sceneFolder);
    if (HLIB_FAILED(r)) {
        return r;
    }
    PDB::IParameterDB& db = getOakPDB();
    PDB::AddressId const names = slotAddress(componentId, kFileNameAddr);
    std::string file;
    for (uint32 s = 0; s < kSlotNum; ++s) {
        if (!readSlotText(db, names, s, file) || !isSceneFileName(file)) {
            r = 0;
            continue;
        }
        r = reader.load(file.c_str());
        if (HLIB_FAILED(r)) {
            continue;
        }
        for (uint32 i = 0; i < 3; ++i) {
            HVariant v;
            uint32 const read = reader.info().getVariant(v, m_infoAddresses[i], 0, 0, nullptr, 0);
            if (!HLIB_FAILED(read)) {
                r |= pdb_setParamWithNoLink(m_infoAddresses[i + 3], s, 0, v, kInternalFactor);
            }
        }
    }
    return r;
}

// Publishes which operations are possible. The undo methods are asked in check-only mode, in which
// they return before doing anything. That matters twice: nothing is undone here, and since those
// methods call updateCanDo after real work, a full call from here would not end.
uint32 SceneList::updateCanDo() {
    // Paired by position with the names below, so an entry must be added to or moved in both lists
    // together. The flags are worked out before the lock, and only the writes are done under it.
    bool const flags[] = {
        canUpdateWithLastScene(),
        canDuplicate(),
        canRecall(),
        canRecallUndo(),
        !HLIB_FAILED(updateUndo(true, false)),
        !HLIB_FAILED(duplicateUndo(true, false)) || !HLIB_FAILED(removeUndo(true, false)),
    };
    char const* const names[] = {"Scene/Status/CanUpdate",     "Scene/Status/CanDuplicate",
                                 "Scene/Status/CanRecall",     "Scene/Status/CanRecallUndo",
                                 "Scene/Status/CanUpdateUndo", "Scene/Status/CanFileUndo"};
    uint32 r = pdb_lock();
    for (size_t i = 0; i < std::size(flags); ++i) {
        r |= pdb_setParam(m_componentId, names[i], 0, 0, HVariant(flags[i] ? 1 : 0), kInternalFactor);
    }
    return r | pdb_unlock();
}

// Whether a store to the last scene's number would be accepted. A number no longer in the list
// counts as possible, since the store would create it anew; a protected slot does not.
bool SceneList::canUpdateWithLastScene() {
    if (!anySlotFilled(m_componentId)) {
        return false;
    }
    std::string last;
    if (HLIB_FAILED(getLastSceneNumber(m_componentId, last))) {
        return false;
    }
    uint32 s = 0;
    if (HLIB_FAILED(getSceneListNo(m_componentId, last.c_str(), &s))) {
        return true;
    }
    return !isProtected(m_componentId, s);
}

bool SceneList::canDuplicate() {
    return anySlotFilled(m_componentId);
}

bool SceneList::canRecall() {
    return anySlotFilled(m_componentId);
}

bool SceneList::canRecallUndo() {
    return m_recallUndo != nullptr && m_recallUndo->canUndo();
}

bool SceneList::canUpdateUndo() {
    return !HLIB_FAILED(updateUndo(true, false));
}

bool SceneList::canFileUndo() {
    return !HLIB_FAILED(duplicateUndo(true, false)) || !HLIB_FAILED(removeUndo(true, false));
}

bool SceneList::canDeleteWithSelectedScene(char const* sceneNumber) {
    uint32 s = 0;
    if (HLIB_FAILED(getSceneListNo(m_componentId, sceneNumber, &s))) {
        return true;
    }
    return !isProtected(m_componentId, s);
}

bool SceneList::canDuplicateUndo() {
    return !HLIB_FAILED(duplicateUndo(true, false));
}

bool SceneList::canDeleteUndo() {
    return !HLIB_FAILED(removeUndo(true, false));
}

// Forgets the slot only when the file is gone, so index and file stay in step: updateUndo needs
// both. Here and in the next two methods the code is ORed into r, so a caller can clear several
// undos and still report a failure among them.
void SceneList::clearStoreUndoFile(uint32& r) {
    uint32 const c = clearUndoFile(FILEOPERATION_STORE);
    if (!HLIB_FAILED(c)) {
        m_storeUndoIndex = kNoSlot;
    }
    r |= c;
}

void SceneList::clearRemoveUndoFile(uint32& r) {
    uint32 const c = clearUndoFile(FILEOPERATION_REMOVE);
    if (!HLIB_FAILED(c)) {
        m_removedSceneNumber.clear();
        m_removedFileName.clear();
    }
    r |= c;
}

void SceneList::clearCopyUndoFile(uint32& r) {
    uint32 const c = clearUndoFile(FILEOPERATION_DUPLICATE);
    if (!HLIB_FAILED(c)) {
        m_copyUndoIndex = kNoSlot;
    }
    r |= c;
}

// Overwrites the scene of that number or creates one in the lowest free slot. When overwriting,
// the old file is copied to the undo file first. The parameters are then captured and saved, and
// the slot's file name and number are written last, so a new scene enters the list only when its
// file exists.
uint32 SceneList::store(char const* sceneNumber, char const* title, char const* comment, bool withLog) {
    if (isEmpty(sceneNumber) || !fitsSceneNumberSlot(sceneNumber)) {
        return kFail;
    }
    title = title != nullptr ? title : "";
    comment = comment != nullptr ? comment : "";
    if (withLog) {
        dbgPrintf("[XW] store [%s] [%s] [%s]\n", sceneNumber, title, comment);
    }
    uint32 s = 0;
    bool const overwrite = !HLIB_FAILED(getSceneListNo(m_componentId, sceneNumber, &s));
    std::string file;
    uint32 cleared = 0;
    if (overwrite) {
        if (isProtected(m_componentId, s)) {
            dbgPrintf("[XW] ... error can't update, Scene is protected\n");
            return kFail;
        }
        file = slotText(m_componentId, kFileNameAddr, s);
        if (!isSceneFileName(file)) {
            return kFail;
        }
        (void)copySceneToUndo(FILEOPERATION_STORE, file.c_str());
        // The undo file now holds this slot's content: no other slot may take it back.
        m_storeUndoIndex = kNoSlot;
        // Must come before m_sceneData.store, which captures the snapshot info: in the other order
        // the file would carry the title and comment of whatever was written there before.
        setAllSceneInfoWithSceneStatus(m_componentId, s, title, comment, m_infoAddresses[1],
                                       m_infoAddresses[2]);
        uint32 r = m_sceneData.store(getSnapshotInfoPDB());
        if (HLIB_FAILED(r)) {
            return r;
        }
        r = m_sceneData.saveAs(file.c_str());
        if (HLIB_FAILED(r)) {
            return r;
        }
        clearRemoveUndoFile(cleared);
        clearCopyUndoFile(cleared);
        m_lastFileOp = 0;
        // Overwriting the scene that is also the last one keeps the recall undo; storing over any
        // other scene drops it, as creating a new scene does.
        if (slotText(m_componentId, kLastAddr, 0) != sceneNumber) {
            cleared |= clearRecallUndo();
        }
    } else {
        s = lowestFreeSlot(m_componentId);
        if (s == kNoSlot) {
            return kFail;
        }
        setAllSceneInfoWithSceneStatus(m_componentId, s, title, comment, m_infoAddresses[1],
                                       m_infoAddresses[2]);
        uint32 r = m_sceneData.store(getSnapshotInfoPDB());
        if (HLIB_FAILED(r)) {
            return r;
        }
        r = PDB::makeUuidFileName(file, kExtension);
        if (HLIB_FAILED(r)) {
            return r;
        }
        r = m_sceneData.saveAs(file.c_str());
        if (HLIB_FAILED(r)) {
            return r;
        }
        // The name is read back after the save, so the slot records the name under which the scene
        // data was really saved.
        file = m_sceneData.fileName();
        clearStoreUndoFile(cleared);
        cleared |= clearRecallUndo();
        clearRemoveUndoFile(cleared);
        clearCopyUndoFile(cleared);
        m_lastFileOp = 0;
    }
    // Starts as a failure, so an empty file name ends in an error and nothing is entered in the
    // slot table.
    uint32 written = kFail;
    if (!file.empty()) {
        uint32 const w1 = setText(m_componentId, kFileNameAddr, s, file);
        uint32 const w2 = setText(m_componentId, kSceneNumberAddr, s, sceneNumber);
        written = w1 | w2;
        // The last scene number is moved on only when both slot texts were written; otherwise it
        // could name a scene that is not in the list.
        if (!HLIB_FAILED(w1) && !HLIB_FAILED(w2)) {
            written |= setText(m_componentId, kLastAddr, 0, sceneNumber);
        }
    }
    // Allows updateUndo for this slot only now that the scene is saved. If the undo copy failed
    // earlier, the index is set all the same, but updateUndo also asks for the undo file, which
    // copySceneToUndo removes in that case.
    if (overwrite && !HLIB_FAILED(cleared)) {
        m_storeUndoIndex = s;
    }
    uint32 const r = written | cleared | updateCanDo();
    if (withLog) {
        dbgPrintf("[XW] stored to [%d] filename [%s] errcode(0x%08X)\n", static_cast<int>(s), file.c_str(),
                  r);
    }
    return r;
}

// Captures the undo state, loads the scene file, then applies it under the database's write lock
// without the recall safe parameters. The capture comes before the scene is looked up, so a call
// that fails afterwards has already replaced the undo point with the present state.
uint32 SceneList::recall(char const* sceneNumber, bool withLog, Done const& done) {
    if (isEmpty(sceneNumber)) {
        return kFail;
    }
    if (withLog) {
        dbgPrintf("[XW] recall [%s]\n", sceneNumber);
    }
    if (m_recallSafe == nullptr || m_recallUndo == nullptr) {
        return kFail;
    }
    uint32 r = m_recallUndo->store();
    if (HLIB_FAILED(r)) {
        dbgPrintf("[XW] ... error can not make 'recall undo'\n");
        return r;
    }
    uint32 s = 0;
    if (HLIB_FAILED(getSceneListNo(m_componentId, sceneNumber, &s))) {
        dbgPrintf("[XW] ... error no scene [%s]\n", sceneNumber);
        return kFail;
    }
    std::string const file = slotText(m_componentId, kFileNameAddr, s);
    if (withLog) {
        dbgPrintf("[XW] recall file [%s]\n", file.c_str());
    }
    std::string const last = slotText(m_componentId, kLastAddr, 0);
    // Remembered for recallUndo, which puts this number back as the last scene. An empty one does
    // not replace the number kept before.
    if (!last.empty()) {
        m_sceneBeforeRecall = last;
    }
    r = isSceneFileName(file) ? m_sceneData.load(file.c_str()) : kFail;
    if (HLIB_FAILED(r)) {
        dbgPrintf("[XW] ... error can't load [%s]\n", file.c_str());
        return r;
    }
    PDB::IParameterDB& db = getOakPDB();
    // The write lock spans reading the recall safe switches, applying the scene and the caller's
    // done step, so nobody changes a switch or sees a half recalled scene in between. Codes are
    // collected with OR and judged after the unlock. done runs under this lock and must not wait
    // for a thread that needs the database.
    r = db.writeLock();
    PDB::PresetContentsList keep;
    r |= m_recallSafe->getRecallSafeList(keep);
    r |= m_sceneData.recall(db, PDB::UniqId(m_componentId), keep, true);
    if (done) {
        r |= done();
    }
    r |= db.writeUnlock();
    if (HLIB_FAILED(r)) {
        dbgPrintf("[XW] ... error can't recall [%s]\n", file.c_str());
        return r;
    }
    // The last scene number changes only after a recall that went through, so a failed one leaves
    // the old number in place.
    r = setText(m_componentId, kLastAddr, 0, sceneNumber);
    if (HLIB_FAILED(r)) {
        return r;
    }
    r = updateCanDo();
    if (!HLIB_FAILED(r)) {
        dbg_lapRecall(1, withLog);
    }
    return r;
}

// Takes the scene out of the list and deletes its file, after copying the file for removeUndo.
// Number and file name are remembered, as the slot no longer holds them. A protected scene is
// refused before anything is changed.
uint32 SceneList::remove(char const* sceneNumber, bool withLog) {
    if (isEmpty(sceneNumber)) {
        return kFail;
    }
    if (withLog) {
        dbgPrintf("[XW] remove(deleteScene) [%s]\n", sceneNumber);
    }
    uint32 s = 0;
    if (HLIB_FAILED(getSceneListNo(m_componentId, sceneNumber, &s))) {
        dbgPrintf("[XW] ... error no scene [%s]\n", sceneNumber);
        return kFail;
    }
    if (isProtected(m_componentId, s)) {
        dbgPrintf("[XW] ... error can't delete, Scene is protected\n");
        return kFail;
    }
    std::string const file = slotText(m_componentId, kFileNameAddr, s);
    if (withLog) {
        dbgPrintf("[XW] remove file [%s]\n", file.c_str());
    }
    if (!isSceneFileName(file)) {
        return kFail;
    }
    // Delete and duplicate share a single undo step, so the older duplicate undo goes first; if
    // its file cannot be cleared, the delete is not begun.
    if (HLIB_FAILED(clearUndoFile(FILEOPERATION_DUPLICATE))) {
        return kFail;
    }
    (void)copySceneToUndo(FILEOPERATION_REMOVE, file.c_str());
    uint32 r = setText(m_componentId, kFileNameAddr, s, "");
    r |= setText(m_componentId, kSceneNumberAddr, s, "");
    r |= removeInternal(m_sceneFolder, file);
    // Both texts are empty but not null, so the slot's title and comment are cleared along with
    // the snapshot info.
    setAllSceneInfoWithSceneStatus(m_componentId, s, "", "", m_infoAddresses[1], m_infoAddresses[2]);
    // Tells fileUndo which operation to take back: 1 for a delete, 2 for a duplicate, 0 for
    // neither.
    m_lastFileOp = 1;
    m_removedSceneNumber = sceneNumber;
    m_removedFileName = file;
    clearStoreUndoFile(r);
    return r | updateCanDo();
}

// Copies the source scene's file under the destination's number, with a title and comment of its
// own. All lookups and refusals come first; only then are undo files and texts touched. An
// existing destination keeps its slot and file name, a new one gets a fresh file name and the
// lowest free slot.
uint32 SceneList::duplicate(char const* src, char const* dest, char const* title, char const* comment,
                            bool withLog) {
    if (isEmpty(src) || isEmpty(dest) || title == nullptr || comment == nullptr ||
        !fitsSceneNumberSlot(dest)) {
        return kFail;
    }
    if (withLog) {
        dbgPrintf("[XW] duplicate [%s]->[%s] Title=%s Comment=%s\n", src, dest, title, comment);
    }
    if (hlib_strncmp(src, dest, kTextLimit) == 0) {
        dbgPrintf("[XW] ... error can't duplicate, Src and Dest scene are the same\n");
        return kFail;
    }
    uint32 d = 0;
    bool const overwrite = !HLIB_FAILED(getSceneListNo(m_componentId, dest, &d));
    if (overwrite && isProtected(m_componentId, d)) {
        dbgPrintf("[XW] ... error can't duplicate, Dest scene is protected\n");
        return kFail;
    }
    uint32 s = 0;
    if (HLIB_FAILED(getSceneListNo(m_componentId, src, &s))) {
        dbgPrintf("[XW] ... error can't duplicate, Src scene not found\n");
        return kFail;
    }
    std::string const srcFile = slotText(m_componentId, kFileNameAddr, s);
    if (!isSceneFileName(srcFile)) {
        return kFail;
    }
    std::string destFile;
    if (overwrite) {
        destFile = slotText(m_componentId, kFileNameAddr, d);
        if (!isSceneFileName(destFile)) {
            return kFail;
        }
    } else {
        uint32 const r = PDB::makeUuidFileName(destFile, kExtension);
        if (HLIB_FAILED(r)) {
            return r;
        }
        d = lowestFreeSlot(m_componentId);
        if (d == kNoSlot) {
            return kFail;
        }
    }
    if (withLog) {
        dbgPrintf("[XW]          %s (%d)->(%d) filename from [%s] to [%s]\n",
                  overwrite ? "Overwrite" : "Create new scene", static_cast<int>(s), static_cast<int>(d),
                  srcFile.c_str(), destFile.c_str());
    }
    if (HLIB_FAILED(clearUndoFile(FILEOPERATION_REMOVE))) {
        return kFail;
    }
    // Only an overwrite leaves something to bring back. For a new scene the old undo file is
    // removed instead, so duplicateUndo finds no file and reports that it cannot run, although the
    // slot index is set below.
    if (overwrite) {
        (void)copySceneToUndo(FILEOPERATION_DUPLICATE, destFile.c_str());
    } else if (HLIB_FAILED(clearUndoFile(FILEOPERATION_DUPLICATE))) {
        return kFail;
    }
    setAllSceneInfoWithSceneStatus(m_componentId, d, title, comment, m_infoAddresses[1], m_infoAddresses[2]);
    // A separate reader is used so that m_sceneData, with its content from the last store or
    // recall, is left alone.
    PDB::PresetData reader;
    if (HLIB_FAILED(initReader(reader, m_sceneFolder))) {
        dbgPrintf("[XW] ... error can't duplicate, temporary initialize failed\n");
        return kFail;
    }
    if (HLIB_FAILED(reader.load(srcFile.c_str()))) {
        dbgPrintf("[XW] ... error can't duplicate, copy source scene load failed\n");
        return kFail;
    }
    // The copy shows what its slot shows, so a later status refresh keeps it.
    uint32 r =
        reader.info().setVariant(m_infoAddresses[1], 0, 0, HVariant(title, kTextLimit), kInternalFactor);
    r |= reader.info().setVariant(m_infoAddresses[2], 0, 0, HVariant(comment, kTextLimit), kInternalFactor);
    // The copy starts unprotected even when its source is protected.
    r |= reader.info().setVariant(m_infoAddresses[0], 0, 0, HVariant(0u), kInternalFactor);
    if (!HLIB_FAILED(r)) {
        r = reader.applyPresetInfo(reader.info());
    }
    if (!HLIB_FAILED(r)) {
        r = reader.saveAs(destFile.c_str());
    }
    if (HLIB_FAILED(r)) {
        dbgPrintf("[XW] ... error can't duplicate, scene copy failed\n");
        return kFail;
    }
    // The slot is filled only after the file was saved. An overwritten destination already has
    // both texts, and they stay the same.
    if (!overwrite) {
        r |= setText(m_componentId, kFileNameAddr, d, destFile);
        r |= setText(m_componentId, kSceneNumberAddr, d, dest);
    }
    clearStoreUndoFile(r);
    m_copyUndoIndex = d;
    m_lastFileOp = 2;
    return r | updateCanDo();
}

// Reads the slot's file, so it must run after copyFromUndo has put the old file back; before that
// it would only repeat the newer texts.
uint32 SceneList::restoreTitleComment(uint32 slot) {
    std::string const file = slotText(m_componentId, kFileNameAddr, slot);
    std::string title;
    std::string comment;
    uint32 const r = loadSnapshotInfoTitleComment(file.c_str(), m_sceneFolder.c_str(), title, comment,
                                                  m_infoAddresses[1], m_infoAddresses[2]);
    if (!HLIB_FAILED(r)) {
        setAllSceneInfoWithSceneStatus(m_componentId, slot, title.c_str(), comment.c_str(),
                                       m_infoAddresses[1], m_infoAddresses[2]);
    }
    return r;
}

// Restores the state before the last recall and the scene number that went with it. In check-only
// mode it answers whether that is possible, changing and logging nothing.
uint32 SceneList::recallUndo(bool checkOnly, bool withLog) {
    if (withLog && !checkOnly) {
        dbgPrintf("[XW] recallUndo\n");
    }
    if (m_recallUndo == nullptr) {
        return kFail;
    }
    if (!m_recallUndo->canUndo()) {
        if (!checkOnly) {
            dbgPrintf("[XW] ... error can't RecallUndo, RecallUndo buffer is not cached\n");
        }
        return kFail;
    }
    if (checkOnly) {
        return 0;
    }
    uint32 const undone = m_recallUndo->undo();
    if (HLIB_FAILED(undone)) {
        return undone;
    }
    // The two numbers change places just as RecallUndo swaps its buffers, so number and state stay
    // together. After recalling "2.0" over "1.0", an undo makes "1.0" the last number and keeps
    // "2.0", and a second undo turns both back.
    std::string const current = slotText(m_componentId, kLastAddr, 0);
    (void)setText(m_componentId, kLastAddr, 0, m_sceneBeforeRecall);
    m_sceneBeforeRecall = current;
    uint32 const r = updateCanDo();
    return HLIB_FAILED(r) ? r : 0;
}

// Puts back the file that the last overwriting store replaced. It needs a remembered slot and an
// undo file, and refuses when the slot has been protected since. The texts in the list follow from
// the restored file.
uint32 SceneList::updateUndo(bool checkOnly, bool withLog) {
    if (m_storeUndoIndex == kNoSlot || !isExistUndoFile(FILEOPERATION_STORE)) {
        if (!checkOnly) {
            dbgPrintf("[XW] updateUndo\n");
            dbgPrintf("[XW] ... error can't updateUndo, Scene Overwrite has not executed\n");
        }
        return kFail;
    }
    uint32 const s = m_storeUndoIndex;
    std::string const file = slotText(m_componentId, kFileNameAddr, s);
    if (isProtected(m_componentId, s)) {
        if (!checkOnly) {
            dbgPrintf("[XW] updateUndo\n");
            dbgPrintf("[XW] ... error can't updateUndo, Scene (%d)[%s] is protected\n", static_cast<int>(s),
                      file.c_str());
        }
        return kFail;
    }
    if (checkOnly) {
        return 0;
    }
    if (withLog) {
        dbgPrintf("[XW] updateUndo for (%d)[%s]\n", static_cast<int>(s), file.c_str());
    }
    uint32 r = copyFromUndo(FILEOPERATION_STORE, file.c_str());
    if (!HLIB_FAILED(r)) {
        r |= restoreTitleComment(s);
    }
    // Clears the undo whether the copy worked or not: there is one attempt, after which the slot
    // is forgotten if the file is gone.
    clearStoreUndoFile(r);
    return r | updateCanDo();
}

uint32 SceneList::duplicateUndo(bool checkOnly, bool withLog) {
    bool const exists = isExistUndoFile(FILEOPERATION_DUPLICATE);
    uint32 const d = m_copyUndoIndex;
    // The slot is tested first, so the protect flag is not read at kNoSlot.
    bool const protect = d != kNoSlot && isProtected(m_componentId, d);
    uint32 r = exists && d != kNoSlot ? 0 : kFail;
    if (protect) {
        r = kFail;
    }
    if (checkOnly) {
        return r;
    }
    if (HLIB_FAILED(r)) {
        if (!exists || d == kNoSlot) {
            dbgPrintf("[XW] duplicateUndo\n");
            dbgPrintf("[XW] ... error can't duplicateUndo, Duplicate has not executed\n");
        }
        if (protect) {
            dbgPrintf("[XW] duplicateUndo\n");
            dbgPrintf("[XW] ... error can't duplicateUndo, Scene (%d)[%s] is protected\n",
                      static_cast<int>(d), slotText(m_componentId, kFileNameAddr, d).c_str());
        }
        return kFail;
    }
    std::string const file = slotText(m_componentId, kFileNameAddr, d);
    if (withLog) {
        dbgPrintf("[XW] duplicateUndo for (%d)[%s]\n", static_cast<int>(d), file.c_str());
    }
    r = copyFromUndo(FILEOPERATION_DUPLICATE, file.c_str());
    if (!HLIB_FAILED(r)) {
        r |= restoreTitleComment(d);
    }
    clearRemoveUndoFile(r);
    clearCopyUndoFile(r);
    m_lastFileOp = 0;
    return r | updateCanDo();
}

// Brings back the deleted scene's file and enters it in the list again. File, number and name must
// all be there, since the slot was emptied by remove.
uint32 SceneList::removeUndo(bool checkOnly, bool withLog) {
    bool const possible =
        isExistUndoFile(FILEOPERATION_REMOVE) && !m_removedSceneNumber.empty() && !m_removedFileName.empty();
    if (checkOnly) {
        return possible ? 0 : kFail;
    }
    if (!possible) {
        dbgPrintf("[XW] deleteUndo\n");
        dbgPrintf("[XW] ... error can't deleteUndo, Delete has not executed\n");
        return kFail;
    }
    if (withLog) {
        dbgPrintf("[XW] ... deleteUndo: restore[%s] [%s]\n", m_removedSceneNumber.c_str(),
                  m_removedFileName.c_str());
    }
    uint32 r = copyFromUndo(FILEOPERATION_REMOVE, m_removedFileName.c_str());
    if (!HLIB_FAILED(r)) {
        // The scene returns to the lowest free slot, which need not be the one it had: deleted
        // from slot 5 while slot 2 is free, it comes back in slot 2 and so at another place in the
        // list.
        uint32 const s = lowestFreeSlot(m_componentId);
        if (s == kNoSlot) {
            r |= kFail;
        } else {
            std::string title;
            std::string comment;
            uint32 const read =
                loadSnapshotInfoTitleComment(m_removedFileName.c_str(), m_sceneFolder.c_str(), title, comment,
                                             m_infoAddresses[1], m_infoAddresses[2]);
            if (!HLIB_FAILED(read)) {
                setAllSceneInfoWithSceneStatus(m_componentId, s, title.c_str(), comment.c_str(),
                                               m_infoAddresses[1], m_infoAddresses[2]);
            }
            // A failure to read the texts is reported but does not stop the entry: the file is
            // back in the folder and has to be reachable under its number.
            r |= read;
            r |= setText(m_componentId, kFileNameAddr, s, m_removedFileName);
            r |= setText(m_componentId, kSceneNumberAddr, s, m_removedSceneNumber);
        }
    }
    clearRemoveUndoFile(r);
    clearCopyUndoFile(r);
    m_lastFileOp = 0;
    return r | updateCanDo();
}

// Sends the request to the undo of the last file operation. As both undos reset m_lastFileOp to 0,
// a second call finds nothing to take back.
uint32 SceneList::fileUndo(bool checkOnly, bool withLog) {
    if (m_lastFileOp == 2) {
        return duplicateUndo(checkOnly, withLog);
    }
    if (m_lastFileOp == 1) {
        return removeUndo(checkOnly, withLog);
    }
    dbgPrintf("[XW] fileUndo\n");
    dbgPrintf("[XW] ... error can't fileUndo, Neither Delete nor Duplicate has executed\n");
    return kFail;
}

uint32 SceneList::setProtect(char const* sceneNumber, uint32 protect) {
    if (isEmpty(sceneNumber)) {
        return kFail;
    }
    uint32 s = 0;
    uint32 r = getSceneListNo(m_componentId, sceneNumber, &s);
    if (HLIB_FAILED(r)) {
        return r;
    }
    r = setSceneInfo(m_componentId, s, kInfoProtect, kProtectAddr, HVariant(protect), m_sceneFolder);
    // The flags are refreshed because protection decides whether updating and undoing are
    // possible. setTitle and setComment skip this, as no flag depends on their texts.
    return HLIB_FAILED(r) ? r : updateCanDo();
}

uint32 SceneList::setTitle(char const* sceneNumber, char const* title) {
    if (isEmpty(sceneNumber) || title == nullptr) {
        return kFail;
    }
    uint32 s = 0;
    uint32 const r = getSceneListNo(m_componentId, sceneNumber, &s);
    if (HLIB_FAILED(r)) {
        return r;
    }
    return setSceneInfo(m_componentId, s, kInfoTitle, kTitleAddr, HVariant(title, kTextLimit), m_sceneFolder);
}

uint32 SceneList::setComment(char const* sceneNumber, char const* comment) {
    if (isEmpty(sceneNumber) || comment == nullptr) {
        return kFail;
    }
    uint32 s = 0;
    uint32 const r = getSceneListNo(m_componentId, sceneNumber, &s);
    if (HLIB_FAILED(r)) {
        return r;
    }
    return setSceneInfo(m_componentId, s, kInfoComment, kCommentAddr, HVariant(comment, kTextLimit),
                        m_sceneFolder);
}

// Every clear is tried even after a failure, and the codes are collected. Without a RecallUndo the
// result is a failure, yet the file undos are still cleared.
uint32 SceneList::clearAllUndo() {
    uint32 r = m_recallUndo != nullptr ? m_recallUndo->clear() : kFail;
    clearStoreUndoFile(r);
    clearRemoveUndoFile(r);
    clearCopyUndoFile(r);
    m_lastFileOp = 0;
    return r;
}

uint32 SceneList::clearFileUndo() {
    uint32 r = 0;
    clearRemoveUndoFile(r);
    clearCopyUndoFile(r);
    m_lastFileOp = 0;
    return r;
}

uint32 SceneList::clearRecallUndo() {
    return m_recallUndo != nullptr ? m_recallUndo->clear() : kFail;
}

uint32 SceneList::clearStoreUndo() {
    uint32 r = 0;
    clearStoreUndoFile(r);
    return r;
}

// A missing file counts as cleared, also when it disappears between the check and the removal. An
// unset undo folder is a failure, so the callers then keep their remembered slot or name.
uint32 SceneList::clearUndoFile(CATEGORY_OF_FILEOPERATION category) {
    if (m_undoFolder.empty()) {
        return kFail;
    }
    std::string const path = getUndoPathFilename(category);
    if (path.empty() || !FILECACHE::FileAccessor::isExist(path.c_str())) {
        return 0;
    }
    uint32 const r = FILECACHE::FileAccessor::remove(path.c_str(), false);
    return r == kNoSuchFile ? 0 : r;
}

bool SceneList::isExistUndoFile(CATEGORY_OF_FILEOPERATION category) {
    std::string const path = getUndoPathFilename(category);
    return !path.empty() && FILECACHE::FileAccessor::isExist(path.c_str());
}

// Makes the undo copy for an operation about to replace or delete the file. A failed copy is
// logged and still answers 0; kFail is only for an unset undo folder or a null name. Whether an
// undo can run is told by the file being there.
uint32 SceneList::copySceneToUndo(CATEGORY_OF_FILEOPERATION category, char const* fileName) {
    std::string const undo = getUndoPathFilename(category);
    if (undo.empty() || fileName == nullptr) {
        return kFail;
    }
    std::string const scene = FILECACHE::MBDF::makeFullPath(m_sceneFolder.c_str(), fileName);
    if (!isSceneFileName(fileName) || HLIB_FAILED(copyWhole(scene, undo))) {
        dbgPrintf("[XW] ... error on copying Scene file to Undo file[%s]->[%s]\n", scene.c_str(),
                  undo.c_str());
        // Without a copy there is no undo: an older undo file must not come back over this scene.
        (void)FILECACHE::FileAccessor::remove(undo.c_str(), false);
    }
    return 0;
}

// Copies the undo file over the scene file and then deletes it, so one copy serves one undo. The
// file is deleted only after the whole copy succeeded; if the copy fails, it is still there when
// this returns.
uint32 SceneList::copyFromUndo(CATEGORY_OF_FILEOPERATION category, char const* fileName) {
    if (fileName == nullptr || !isSceneFileName(fileName)) {
        return kFail;
    }
    std::string const undo = getUndoPathFilename(category);
    if (undo.empty()) {
        dbgPrintf("[XW] ... error Undo file is not exist[%s]\n", undo.c_str());
        return kFail;
    }
    std::string const scene = FILECACHE::MBDF::makeFullPath(m_sceneFolder.c_str(), fileName);
    if (HLIB_FAILED(copyWhole(undo, scene))) {
        dbgPrintf("[XW] ... error on copying Undo file to Scene file[%s]->[%s]\n", undo.c_str(),
                  scene.c_str());
        return kFail;
    }
    if (HLIB_FAILED(FILECACHE::FileAccessor::remove(undo.c_str(), false))) {
        dbgPrintf("[XW] ... error on deleting Undo file[%s]\n", undo.c_str());
        return kFail;
    }
    return 0;
}

std::string SceneList::getUndoPathFilename(CATEGORY_OF_FILEOPERATION category) const {
    // An unset folder would put the undo files at the root of the file system.
    if (m_undoFolder.empty()) {
        return std::string();
    }
    switch (category) {
    case FILEOPERATION_STORE:
        return m_undoFolder + "/storeUndo";
    case FILEOPERATION_REMOVE:
        return m_undoFolder + "/removeUndo";
    case FILEOPERATION_DUPLICATE:
        return m_undoFolder + "/copyUndo";
    }
    return std::string();
}

namespace {

// testRecallSpeed deletes and stores scenes under these two numbers, so scenes a user keeps under
// them are lost when it runs.
constexpr char const* kTestSceneMin = "777.77";
constexpr char const* kTestSceneMax = "888.88";
constexpr uint32 kAllSceneNum = 1000;

struct FixedText {
    char const* name;
    char const* min;
    char const* max; // null: the name's maximum length in digits
};

// Texts have no usable minimum or maximum of their own, so the ones for test scenes are listed by
// name. testSceneValue answers false for a text parameter that is not listed, and createScene then
// leaves it as it is.
FixedText const kFixedTexts[] = {
    {"OBA/Label/Name", "", nullptr},
    {"OBA/Label/Color", "Red", "Magenta"},
    {"OBA/Label/Icon", "Kick", "CondenserMic"},
    {"OBA/Label/Type", "Manual", "None"},
    {"3DRev/Pattern", "Cathedral", "Large Symphony Hall"},
    {"3DRev/PEQ1/Type", "PEQ", "H.SHELF 12dB/Oct"},
    {"3DRev/PEQ2/Type", "PEQ", "H.SHELF 12dB/Oct"},
};
constexpr uint32 kNameDigits = 128;

// The value a test scene gives a parameter; false when it gives none.
bool testSceneValue(char const* name, PDB::ParameterInfo const& info, CATEGORY_OF_CreateSceneType kind,
                    HVariant& value) {
    if (kind != CreateSceneMin && kind != CreateSceneMax) {
        return false;
    }
    if (info.type() != PDB::PDB_TYPE_STRING) {
        value = kind == CreateSceneMin ? info.minValue() : info.maxValue();
        return true;
    }
    for (FixedText const& t : kFixedTexts) {
        if (std::strcmp(t.name, name) == 0) {
            std::string const text =
                kind == CreateSceneMin ? t.min : (t.max != nullptr ? std::string(t.max) : createString(kNameDigits));
            value = HVariant(text.c_str(), kTextLimit);
            return true;
        }
    }
    return false;
}

} // namespace

// Sets the scene parameters of the database's first component to their lowest or highest values,
// at each x and at y = 0. It changes the live parameters only; the caller stores them as a scene.
uint32 createScene(CATEGORY_OF_CreateSceneType kind) {
    PDB::IParameterDB& db = getOakPDB();
    PDB::UniqId const uid = db.uniqId(0);
    for (char const* name : KRV::PresetFacadeFactory::kSceneContents) {
        PDB::AddressId const a = db.getAddressId(uid, name);
        PDB::ParameterInfo const& info = db.paramInfo(a);
        HVariant value;
        if (!testSceneValue(name, info, kind, value)) {
            continue;
        }
        for (uint32 x = 0; x < info.xSize(); ++x) {
            (void)oakpdb_setVariantWithAtomic(a, x, 0, value, kInternalFactor);
        }
    }
    return 0;
}

uint32 createRandomScene(char const*) {
    return kFail;
}

int myRand(int lo, int hi) {
    if (hi < lo) {
        return lo;
    }
    // Both ends are included: for 3 to 7 the span is 5, and a random 12 gives 3 + 12 % 5 = 5. The
    // span is worked out in 64 bits, since from the lowest to the highest int it is 4294967296,
    // which an int cannot hold.
    int64 const span = static_cast<int64>(hi) - lo + 1;
    return static_cast<int>(lo + std::rand() % span);
}

// Stores 1000 scenes with one and the same content, numbered "0.1" for n = 1, "1.0" for n = 10 and
// up to "100.0", which at 5 bytes fits the slot's number text. A stop request is looked at before
// each store; the scenes stored until then remain.
uint32 SceneList::createAllScene() {
    (void)createScene(CreateSceneMin);
    uint32 r = 0;
    for (uint32 n = 1; n <= kAllSceneNum; ++n) {
        if (m_stopRequested && m_stopRequested()) {
            return kFail;
        }
        char number[16];
        (void)std::snprintf(number, sizeof number, "%.1f", n / 10.0);
        std::string const title = std::string("Title for scene ") + number;
        std::string const comment = std::string("Comment for scene ") + number;
        r = store(number, title.c_str(), comment.c_str(), false);
    }
    return r;
}

uint32 SceneList::recallWithTestRecallSpeed(char const* sceneNumber, bool withLog, double& milliseconds) {
    // The steady clock: a step of the system clock must not show as a recall time.
    auto const begin = std::chrono::steady_clock::now();
    uint32 const r = recall(sceneNumber, withLog, Done());
    auto const end = std::chrono::steady_clock::now();
    // Counted in whole microseconds and divided by 1000, so 12345 microseconds give 12.345.
    milliseconds = std::chrono::duration_cast<std::chrono::microseconds>(end - begin).count() / 1000.0;
    return r;
}

// Times recalls that alternate between a scene of lowest and one of highest values, so that each
// recall has parameters to change. It overwrites the live parameters, all recall safe switches and
// the two test scenes, and restores none of them.
uint32 SceneList::testRecallSpeed(uint32 componentId, uint32 testNum, uint32 withRecallSafe) {
    // At least one round is needed, as the average below divides by the number of recalls taken.
    if (testNum == 0 || testNum > kMaxTestRounds) {
        return kFail;
    }
    (void)remove(kTestSceneMin, false);
    (void)remove(kTestSceneMax, false);
    (void)createScene(CreateSceneMin);
    (void)store(kTestSceneMin, "TestSceneMin", "TestSceneMin", false);
    (void)createScene(CreateSceneMax);
    (void)store(kTestSceneMax, "TestSceneMax", "TestSceneMax", false);
    (void)setRecallSafe(componentId, withRecallSafe);

    // Running figures: the number of rounds comes from a client and may be any u32.
    double minMs = 0.0;
    double maxMs = 0.0;
    double sumMs = 0.0;
    uint64 count = 0;
    uint32 r = 0;
    // The first time sets both limits, so their starting value of 0 does not pass for a minimum.
    // Each round adds two times: 10 rounds give a count of 20.
    auto const take = [&](double ms) {
        minMs = count == 0 ? ms : std::min(minMs, ms);
        maxMs = count == 0 ? ms : std::max(maxMs, ms);
        sumMs += ms;
        ++count;
    };
    for (uint32 i = 0; i < testNum; ++i) {
        if (m_stopRequested && m_stopRequested()) {
            return kFail;
        }
        double ms = 0.0;
        (void)recallWithTestRecallSpeed(kTestSceneMin, false, ms);
        take(ms);
        r = recallWithTestRecallSpeed(kTestSceneMax, false, ms);
        take(ms);
    }
    std::printf("min: %f\n", static_cast<double>(static_cast<float>(minMs)));
    std::printf("max: %f\n", static_cast<double>(static_cast<float>(maxMs)));
    std::printf("average: %f\n", static_cast<double>(static_cast<float>(sumMs / static_cast<double>(count))));
    (void)std::fflush(stdout);
    return r;
}

void dbg_startRecall() {
    gl_start = nowMs();
    gl_recalling = true;
}

void dbg_lapRecall(uint32 number, bool print) {
    uint32 const now = nowMs();
    if (print) {
        // The unsigned difference stays right if the counter passes its 32-bit end in between:
        // from 0xFFFFFFF0 to 0x10 it gives 32.
        dbgPrintf("lap time[%d] %d[ms]\n", static_cast<int>(number), static_cast<int>(now - gl_start));
    }
}

void dbg_endRecall() {
    gl_recalling = false;
    gl_end = nowMs();
    dbgPrintf("recall time %d[ms]\n", static_cast<int>(gl_end - gl_start));
}

bool dbg_isRecalling() {
    return gl_recalling;
}

// Counts the slots with a readable number that is not empty, from the index or, failing that, by a
// scan that gives the same count.
uint32 getValidSceneNum(uint32 componentId) {
    uint32 const lock = pdb_lock();
    uint32 count = 0;
    bool const indexed = withSlotIndex(componentId, [&](SlotIndex const& index) {
        count = static_cast<uint32>(index.filled.size());
    });
    if (!indexed) {
        PDB::IParameterDB& db = getOakPDB();
        PDB::AddressId const a = slotAddress(componentId, kSceneNumberAddr);
        std::string number;
        for (uint32 s = 0; s < SceneList::kSlotNum; ++s) {
            if (readSlotText(db, a, s, number) && !number.empty()) {
                ++count;
            }
        }
    }
    // Unlocks only what was locked; a failed lock does not stop the count.
    if (!HLIB_FAILED(lock)) {
        (void)pdb_unlock();
    }
    return count;
}

// Gives the n-th scene in slot order, counted from 1. With slot texts "1.0", "", "2.0", n = 2
// gives "2.0", n = 3 fails, and n = 0 fails too because a scene comes before the empty slot.
// sceneNumber is changed only when something is found.
uint32 getSnapshotNo(uint32 componentId, unsigned long n, std::string& sceneNumber) {
    uint32 r = pdb_lock();
    bool found = false;
    // n = 0 matches the first readable slot before any scene: an empty number.
    bool const indexed = withSlotIndex(componentId, [&](SlotIndex const& index) {
        if (std::string const* number = nthSceneNumber(index, n)) {
            sceneNumber = *number;
            found = true;
        }
    });
    if (!indexed) {
        PDB::IParameterDB& db = getOakPDB();
        PDB::AddressId const a = slotAddress(componentId, kSceneNumberAddr);
        unsigned long count = 0;
        std::string number;
        for (uint32 s = 0; s < SceneList::kSlotNum && !found; ++s) {
            bool const read = readSlotText(db, a, s, number);
            if (read && !number.empty()) {
                ++count;
            }
            // Stops at the first slot where the count fits, so an empty slot right after the n-th
            // scene, where the count is the same, is not taken for it.
            if (read && count == n) {
                sceneNumber = number;
                found = true;
            }
        }
    }
    r |= pdb_unlock();
    return found ? r : (r | kNoScene);
}

// Both texts are read under the same lock as the lookup, so they belong to the slot found. When
// the number is unknown, title and comment keep their values and the lookup's failure is returned.
uint32 getSnapshotInfo(uint32 componentId, char const* sceneNumber, std::string& title,
                       std::string& comment) {
    uint32 r = pdb_lock();
    uint32 s = 0;
    uint32 const found = getSceneListNo(componentId, sceneNumber, &s);
    if (!HLIB_FAILED(found)) {
        readTitleAndComment(componentId, s, title, comment);
    }
    r |= found;
    return r | pdb_unlock();
}

uint32 getSnapshotEntry(uint32 componentId, unsigned long n, std::string& sceneNumber, std::string& title,
                        std::string& comment) {
    uint32 r = pdb_lock();
    bool found = false;
    uint32 slot = 0;
    // The same answers as the two queries one after the other, from one check of the table: a
    // notification walking the list by index asks this for every scene.
    bool const indexed = withSlotIndex(componentId, [&](SlotIndex const& index) {
        std::string const* number = nthSceneNumber(index, n);
        // The slot is looked up again by its number instead of taking the n-th slot itself: if two
        // slots hold the same number, the texts come from the lower one, as getSnapshotInfo would
        // give them.
        auto const first = number != nullptr ? index.firstSlot.find(*number) : index.firstSlot.end();
        if (first != index.firstSlot.end()) {
            sceneNumber = *number;
            slot = first->second;
            found = true;
        }
    });
    if (!indexed) {
        // The lock is released first because the two queries used from here on each take it for
        // themselves.
        r |= pdb_unlock();
        std::string number;
        uint32 const numbered = getSnapshotNo(componentId, n, number);
        if (HLIB_FAILED(r | numbered)) {
            return r | numbered | kNoScene;
        }
        uint32 const info = getSnapshotInfo(componentId, number.c_str(), title, comment);
        // The number is handed out only with its texts, so a failed info query leaves the caller's
        // sceneNumber as it was.
        if (!HLIB_FAILED(info)) {
            sceneNumber = number;
        }
        return info;
    }
    if (found) {
        readTitleAndComment(componentId, slot, title, comment);
    }
    r |= pdb_unlock();
    return found ? r : (r | kNoScene);
}

// The edit flag is read even when there is no last scene: edited is then set, while the result is
// a failure and sceneNumber is untouched.
uint32 getCurrentSnapshot(uint32 componentId, std::string& sceneNumber, bool& edited) {
    uint32 r = pdb_lock();
    r |= getLastSceneNumber(componentId, sceneNumber);
    edited = pdb_getParam(componentId, kEditFlagAddr, 0, 0).toUInt32(nullptr) != 0;
    return r | pdb_unlock();
}

uint32 setEditFlag(uint32 componentId, bool edited) {
    return pdb_setParam(componentId, kEditFlagAddr, 0, 0, HVariant(toUint(edited)), kInternalFactor);
}

uint32 getEditFlag(uint32 componentId, bool& edited) {
    edited = pdb_getParam(componentId, kEditFlagAddr, 0, 0).toUInt32(nullptr) != 0;
    return 0;
}

uint32 removeInternal(std::string const& folder, std::string const& fileName) {
    // The name is checked here as well, since it is joined to the folder and the resulting path is
    // deleted.
    if (!PDB::isPlainFileName(fileName.c_str())) {
        return kFail;
    }
    std::string const path = FILECACHE::MBDF::makeFullPath(folder.c_str(), fileName.c_str());
    // Keeps only the top bit of the answer: 0x80000001 becomes 0x80000000 and 1 becomes 0, so
    // remove can OR it into its result without bringing in other codes.
    return FILECACHE::FileAccessor::remove(path.c_str(), false) & kFail;
}

} // namespace OAK
