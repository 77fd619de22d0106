// Scene recall support of the object component: the recall-safe groups that exempt parameters from
// a recall, the one-level recall undo, and the scene queries with the recall timing probe.
#ifndef OAK_OAKXWSCENERECALLSAFE_H
#define OAK_OAKXWSCENERECALLSAFE_H

#include "hlib_defs.h"
#include "pdb_AddressId.h"
#include "pdb_PresetContentsList.h"
#include "pdb_PresetFile.h"

#include <memory>
#include <string>
#include <vector>

namespace OAK {

// One member of a recall-safe group.
struct T_RECALLSAFE_PARAM {
    PDB::AddressId address;
    char const* name;
};

// One recall-safe group: its switch and the parameters it exempts.
struct T_RECALLSAFE_INFO {
    PDB::AddressId address;
    char const* name;
    std::vector<T_RECALLSAFE_PARAM> params;
};

// Groups switched per object (x = object) and groups switched for whole arrays; never resolved
// themselves: every RecallSafe resolves its own copies.
extern std::vector<T_RECALLSAFE_INFO> const gl_recallSafeByChInfos;
extern std::vector<T_RECALLSAFE_INFO> const gl_recallSafeAllXYInfos;

// Turns the object component's recall-safe switches into the elements a recall must keep.
class RecallSafe {
public:
    RecallSafe();
    virtual ~RecallSafe();

    HLIB_NODISCARD uint32 initialize(uint32 componentId);
    HLIB_NODISCARD uint32 createCache(uint32 componentId, std::vector<T_RECALLSAFE_INFO>& groups);
    // Appends single elements; the switches are read afresh on every call.
    HLIB_NODISCARD uint32 getRecallSafeList(PDB::PresetContentsList& list);
    HLIB_NODISCARD uint32 getRecallSafeListByCh(PDB::PresetContentsList& list);
    HLIB_NODISCARD uint32 getRecallSafeListAllXY(PDB::PresetContentsList& list);

    PDB::AddressId const& masterSwitch() const { return m_masterSwitch; }
    std::vector<T_RECALLSAFE_INFO> const& byChannel() const { return m_byChannel; }
    std::vector<T_RECALLSAFE_INFO> const& allXY() const { return m_allXY; }

private:
    PDB::AddressId m_masterSwitch;
    std::vector<T_RECALLSAFE_INFO> m_byChannel;
    std::vector<T_RECALLSAFE_INFO> m_allXY;
};

// Sets every recall-safe switch of a component (128 objects) through the linked setter; always 0.
uint32 setRecallSafe(uint32 componentId, uint32 value);

// One level of undo for scene recall, held in memory: two whole-component captures whose roles swap
// on every undo, so undo toggles between the state before and after the recall.
class RecallUndo {
public:
    explicit RecallUndo(uint32 componentId);
    virtual ~RecallUndo();
    RecallUndo(RecallUndo const&) = delete;
    RecallUndo& operator=(RecallUndo const&) = delete;

    HLIB_NODISCARD uint32 store();
    HLIB_NODISCARD uint32 undo();
    uint32 switchBuffer();
    uint32 clear();
    bool canUndo() const;

    // Test access to the buffers (0 or 1); null when its allocation failed.
    PDB::PresetData* buffer(uint64 index) const { return m_buffers[index].get(); }
    uint64 otherIndex() const { return m_otherIndex; }
    uint64 currentIndex() const { return m_currentIndex; }

protected:
    // The capture into the current buffer; a seam for tests.
    virtual uint32 capture(PDB::PresetData& buffer);

private:
    std::unique_ptr<PDB::PresetData> m_buffers[2];
    uint64 m_otherIndex = 0;
    uint64 m_currentIndex = 1;
    uint32 m_componentId;
};

// Scene queries. Until the scene list lands every component has no scenes: the count is 0, every
// look-up fails and the probe records nothing.
// The number of stored scenes of a component.
uint32 getValidSceneNum(uint32 componentId);
// The scene number of the n-th stored scene (from 1, in slot order); 0x80000000 when there is none.
uint32 getSnapshotNo(uint32 componentId, unsigned long n, std::string& sceneNumber);
// Title and comment of a scene; 0x80000000 for an unknown scene.
uint32 getSnapshotInfo(uint32 componentId, char const* sceneNumber, std::string& title, std::string& comment);
// The last recalled scene and whether the state was edited since; 0x80000000 when unknown.
uint32 getCurrentSnapshot(uint32 componentId, std::string& sceneNumber, bool& edited);
// Marks the start of a scene recall for the timing trace.
void dbg_startRecall();

} // namespace OAK

#endif // OAK_OAKXWSCENERECALLSAFE_H
