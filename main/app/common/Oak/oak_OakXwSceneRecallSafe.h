// Scenes of the object component: the scene list with its undo files, the recall-safe groups that
// exempt parameters from a recall, the one-level recall undo, the scene queries, the recall
// timing probe and the scene test tools.
#ifndef OAK_OAKXWSCENERECALLSAFE_H
#define OAK_OAKXWSCENERECALLSAFE_H

#include "hlib_defs.h"
#include "pdb_AddressId.h"
#include "pdb_PresetContentsList.h"
#include "pdb_PresetFile.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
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

// Which undo file a file operation keeps.
enum CATEGORY_OF_FILEOPERATION : uint32 {
    FILEOPERATION_STORE = 0,
    FILEOPERATION_REMOVE = 1,
    FILEOPERATION_DUPLICATE = 2,
};

// The scenes of one component: up to 1000 slots in the component's parameters, each naming a scene
// file in the scene folder, with one level of undo per file operation and the recall undo. Runs on
// the component's OSC thread only.
class SceneList {
public:
    static constexpr uint32 kSlotNum = 1000;
    static constexpr uint32 kNoSlot = 1000;
    typedef std::function<uint32()> Done;

    SceneList();
    virtual ~SceneList();
    SceneList(SceneList const&) = delete;
    SceneList& operator=(SceneList const&) = delete;

    HLIB_NODISCARD uint32 initialize(uint32 componentId, char const* sceneFolder, char const* undoFolder);
    uint32 refresh();
    // The text argument is not used.
    uint32 refreshSceneStatus(uint32 componentId, char const* unused = nullptr);
    uint32 updateCanDo();

    HLIB_NODISCARD uint32 store(char const* sceneNumber, char const* title, char const* comment,
                                bool withLog);
    HLIB_NODISCARD uint32 recall(char const* sceneNumber, bool withLog, Done const& done);
    HLIB_NODISCARD uint32 remove(char const* sceneNumber, bool withLog);
    HLIB_NODISCARD uint32 duplicate(char const* srcSceneNumber, char const* destSceneNumber,
                                    char const* title, char const* comment, bool withLog);

    HLIB_NODISCARD uint32 recallUndo(bool checkOnly, bool withLog);
    HLIB_NODISCARD uint32 updateUndo(bool checkOnly, bool withLog);
    HLIB_NODISCARD uint32 duplicateUndo(bool checkOnly, bool withLog);
    HLIB_NODISCARD uint32 removeUndo(bool checkOnly, bool withLog);
    HLIB_NODISCARD uint32 fileUndo(bool checkOnly, bool withLog);
    uint32 lastFileOperation() const { return m_lastFileOp; }

    // The most rounds testRecallSpeed takes: a client's count must not hold the thread for weeks.
    static constexpr uint32 kMaxTestRounds = 10000;
    // Asked by the test tools between their recalls and stores; true ends them at once with
    // 0x80000000 (the program is stopping). Empty: never.
    typedef std::function<bool()> StopRequested;
    void setStopRequested(StopRequested check) { m_stopRequested = std::move(check); }

    // Test tools. Fills slots "0.1" to "100.0" with the minimum-value scene; the last store's result.
    HLIB_NODISCARD uint32 createAllScene();
    // Stores "777.77" (minimum values) and "888.88" (maximum values), sets every recall-safe switch
    // of componentId to withRecallSafe, recalls both testNum times and prints the minimum, maximum
    // and average recall time to standard output; the last recall's result. 0x80000000 and nothing
    // changed for no rounds or more than kMaxTestRounds.
    HLIB_NODISCARD uint32 testRecallSpeed(uint32 componentId, uint32 testNum, uint32 withRecallSafe);
    // One recall without completion callback, timed in milliseconds; a seam for tests.
    HLIB_NODISCARD virtual uint32 recallWithTestRecallSpeed(char const* sceneNumber, bool withLog,
                                                            double& milliseconds);

    HLIB_NODISCARD uint32 setProtect(char const* sceneNumber, uint32 protect);
    HLIB_NODISCARD uint32 setTitle(char const* sceneNumber, char const* title);
    HLIB_NODISCARD uint32 setComment(char const* sceneNumber, char const* comment);

    bool canUpdateWithLastScene();
    bool canDuplicate();
    bool canRecall();
    bool canRecallUndo();
    bool canUpdateUndo();
    bool canFileUndo();
    bool canDeleteWithSelectedScene(char const* sceneNumber);
    bool canDuplicateUndo();
    bool canDeleteUndo();

    uint32 clearAllUndo();
    uint32 clearFileUndo();
    uint32 clearRecallUndo();
    uint32 clearStoreUndo();
    uint32 clearUndoFile(CATEGORY_OF_FILEOPERATION category);
    bool isExistUndoFile(CATEGORY_OF_FILEOPERATION category);
    // A failed copy is printed and answers 0: the operation goes on without undo.
    uint32 copySceneToUndo(CATEGORY_OF_FILEOPERATION category, char const* fileName);
    // Replaces the scene file whole; the undo file goes only once the scene file is in place.
    HLIB_NODISCARD uint32 copyFromUndo(CATEGORY_OF_FILEOPERATION category, char const* fileName);
    // Empty for an unknown category or while no undo folder is set.
    std::string getUndoPathFilename(CATEGORY_OF_FILEOPERATION category) const;

    uint32 componentId() const { return m_componentId; }
    std::string const& sceneFolder() const { return m_sceneFolder; }
    std::string const& undoFolder() const { return m_undoFolder; }
    uint32 storeUndoIndex() const { return m_storeUndoIndex; }
    uint32 copyUndoIndex() const { return m_copyUndoIndex; }
    std::string const& removedSceneNumber() const { return m_removedSceneNumber; }
    std::string const& removedFileName() const { return m_removedFileName; }
    RecallUndo* recallUndoBuffers() const { return m_recallUndo; }
    RecallSafe* recallSafe() const { return m_recallSafe; }

private:
    void clearRemoveUndoFile(uint32& r);
    void clearCopyUndoFile(uint32& r);
    void clearStoreUndoFile(uint32& r);
    HLIB_NODISCARD uint32 restoreTitleComment(uint32 slot);

    uint32 m_componentId = 0;
    PDB::PresetData m_sceneData;
    RecallUndo* m_recallUndo = nullptr;
    std::string m_sceneFolder;
    std::string m_undoFolder;
    uint32 m_lastFileOp = 0;
    std::string m_sceneBeforeRecall;
    uint32 m_storeUndoIndex = kNoSlot;
    uint32 m_copyUndoIndex = kNoSlot;
    std::string m_removedSceneNumber;
    std::string m_removedFileName;
    RecallSafe* m_recallSafe = nullptr;
    PDB::AddressId m_infoAddresses[6];
    std::vector<PDB::AddressId> m_sceneAddresses;
    StopRequested m_stopRequested;
};

// Which values the test scene takes.
enum CATEGORY_OF_CreateSceneType : uint32 {
    CreateSceneMin = 0,
    CreateSceneMax = 1,
};

// Writes the minimum or maximum values (fixed texts for the text parameters) into every element
// (y 0) of the scene arrays of the component at position 0 of the component database, the one this
// process hosts. Always 0.
uint32 createScene(CATEGORY_OF_CreateSceneType kind);
// Not available: 0x80000000.
uint32 createRandomScene(char const* sceneNumber);
// lo + rand() % (hi - lo + 1); lo when hi < lo.
int myRand(int lo, int hi);

// Recall timing probe: start, intermediate times and end of one scene recall.
void dbg_startRecall();
void dbg_lapRecall(uint32 number, bool print);
void dbg_endRecall();
bool dbg_isRecalling();

// Scene queries, under the component database's lock.
// The number of stored scenes of a component.
uint32 getValidSceneNum(uint32 componentId);
// The scene number of the n-th stored scene (from 1, in slot order); 0x80000000 when there is none.
uint32 getSnapshotNo(uint32 componentId, unsigned long n, std::string& sceneNumber);
// Title and comment of a scene; 0x80000000 for an unknown scene.
uint32 getSnapshotInfo(uint32 componentId, char const* sceneNumber, std::string& title, std::string& comment);
// getSnapshotNo's n-th scene with getSnapshotInfo's title and comment for its number, from one look
// at the slot table; 0x80000000 when either would fail.
uint32 getSnapshotEntry(uint32 componentId, unsigned long n, std::string& sceneNumber, std::string& title,
                        std::string& comment);
// The current scene and whether it was edited since it was stored or recalled; 0x80000000 when
// there is no current scene.
uint32 getCurrentSnapshot(uint32 componentId, std::string& sceneNumber, bool& edited);
uint32 setEditFlag(uint32 componentId, bool edited);
// Always 0; an unreadable flag reads false.
uint32 getEditFlag(uint32 componentId, bool& edited);
// Deletes a plain file name in folder; 0 or 0x80000000.
uint32 removeInternal(std::string const& folder, std::string const& fileName);

} // namespace OAK

#endif // OAK_OAKXWSCENERECALLSAFE_H
