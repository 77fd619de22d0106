// The detached parameter database: a private working copy over detached components, without lock,
// subscribers, dirty flags, use counts, links, recall state or callbacks; a copy keeps its source's
// instance id and component indices, so the two can be recalled into each other.
#ifndef PDB_LOCALPARAMETERDB_H
#define PDB_LOCALPARAMETERDB_H

#include "hlib_defs.h"
#include "pdb_IParameterDB.h"
#include "pdb_LocalComponent.h"

#include <list>
#include <map>
#include <string>
#include <vector>

namespace PDB {

// Owns a set of components and answers the whole IParameterDB interface from them. m_slots gives
// each component its index, and m_index finds that index from a uniq id. Callers name a parameter
// by component and address index, or by an AddressId that resolve() turns into the same two
// indices. Data comes in by copying, through the setters, or in bulk through recall() and
// importBinary(); it leaves through the getters or exportBinary(). The lock calls do nothing, so
// callers sharing an object between threads must bring their own lock.
class LocalParameterDB : public IParameterDB {
public:
    LocalParameterDB();
    // Explicit, because the conversion copies a whole database: passing some IParameterDB where a
    // LocalParameterDB is expected must not build one silently.
    explicit LocalParameterDB(IParameterDB const& source);
    // Needed beside the constructor above, since one taking the base class never counts as a copy
    // constructor. Without it the compiler would supply a memberwise copy, and two objects would
    // hold the same component pointers in m_slots.
    LocalParameterDB(LocalParameterDB const& source);
    // The result of the copy is dropped.
    LocalParameterDB& operator=(IParameterDB const& source);
    // The same holds for assignment: the compiler's own version would overwrite the pointers in
    // m_slots without deleting the components behind them.
    LocalParameterDB& operator=(LocalParameterDB const& source);
    ~LocalParameterDB() override;

    // Becomes a copy of source under source's read lock; a source without slots leaves the
    // instance id and the name as they were.
    uint32 initialize(IParameterDB const& source);
    uint32 initialize(uint32 instanceId, char const* name);
    // Removes the component of that uniq id; its slot stays empty.
    uint32 removeComponent(UniqId const& uid);

    // ---- lock: none
    uint32 readLock() const override { return 0; }
    // No hold is counted, so an unlock without a lock also returns 0, where ReadWriteMutex answers
    // PDB_E_STATE. Unbalanced pairs go unnoticed here.
    uint32 readUnlock() const override { return 0; }
    // Returns 0 even after readLock() on the same thread, an order ReadWriteMutex refuses. It adds
    // nothing to the thread's write holds either, so runAfterWriteUnlock() returns false when no
    // other lock is held for writing.
    uint32 writeLock() override { return 0; }
    uint32 writeUnlock() override { return 0; }

    // Deletes every component; the instance id and the name stay.
    uint32 finalize() override { return clear(); }
    uint32 clear() override;
    // Tests the instance id alone. A database without components can be valid, and since
    // finalize() keeps the id, it does not make a valid database invalid.
    bool isValid() const override { return m_instanceId != 0xFFFFFFFFu; }
    uint32 instanceId() const override { return m_instanceId; }
    std::string const& name() const override { return m_name; }

    uint32 addDirtyFlag(unsigned int subscriberId, IParameterDBCallback* callback,
                        SubscribeAttr const& attr) override;
    uint32 getDirtyFlagSet(unsigned int subscriberId) const override;
    uint32 captureDirtyFlag(int flagIndex) override;
    uint32 checkNextDirty(int flagIndex, unsigned int& c, unsigned int& a, unsigned int& x, unsigned int& y,
                          bool withinComponent) override;
    uint32 checkNextDirties(int flagIndex, unsigned int& c, unsigned int& a, unsigned int& x, unsigned int& y,
                            DirtyPosition* out, uint32 max, uint32& count) override;
    uint32 clearAllDirty(int flagIndex) override;
    uint32 reevaluate(unsigned char factor) override;

    // Const, so it cannot enter the id in m_index: this object has no record of the id until a
    // component is added under it.
    UniqId makeNewId() const override;
    uint32 addComponent(UniqId const& uid, char const* typeName, unsigned int version, unsigned int xSize,
                        unsigned int ySize, short generation) override;
    // The type's minimum counts, values at their defaults.
    uint32 addComponent(UniqId const& uid, ComponentInfo const& type) override;
    uint32 reqRemoveComponent(UniqId const& uid) override;
    uint32 useComponent(UniqId const& uid) override;
    uint32 useComponent() override;
    uint32 releaseComponent(UniqId const& uid, bool remove) override;
    uint32 releaseComponent(bool remove) override;
    bool isComponentUsed(UniqId const& uid) const override;
    bool isComponentUsed() const override;
    uint32 newComponentList(std::list<UniqId>& out) const override;
    uint32 removingComponentList(std::list<UniqId>& out) const override;

    // "<decimal uniq id>/<address>"; anything else gives the empty address.
    AddressId getAddressId(char const* path) const override;
    AddressId getAddressId(UniqId const& uid, char const* address) const override;
    AddressId getAddressId(unsigned int c, unsigned int a) const override;
    // The index is the position in m_slots. It stays right when other components are removed,
    // because their slots are kept: with components at 0, 1 and 2, removing the one at 1 leaves
    // the last at 2.
    uint32 getComponentIndex(UniqId const& uid) const override;
    uint32 getAddressIndex(UniqId const& uid, char const* address) const override;
    // Entries of the index by uniq id.
    uint32 componentNum() const override { return static_cast<uint32>(m_index.size()); }
    // Slots, empty ones included.
    uint32 componentIndexNum() const override { return static_cast<uint32>(m_slots.size()); }

    // Here and in the calls below, c counts slots, not components. After one of three components
    // is removed, componentNum() is 2 but componentIndexNum() is 3, so a loop has to run to
    // componentIndexNum() and allow for the empty slot.
    uint32 setUserName(unsigned int c, std::string const& name) override;
    uint32 setAttribute(unsigned int c, unsigned int attribute) override;
    // Defaults first, then the old values where old and new overlap when keep is set.
    uint32 resizeComponent(unsigned int c, unsigned int xSize, unsigned int ySize, bool keep,
                           unsigned char factor) override;
    ComponentInfo const& componentInfo(unsigned int c) const override;
    std::string const& componentName(unsigned int c) const override;
    uint32 componentVersion(unsigned int c) const override;
    int16 generation(unsigned int c) const override;
    UniqId uniqId(unsigned int c) const override;
    std::string const& userName(unsigned int c) const override;
    uint32 attribute(unsigned int c) const override;
    uint32 addressNum(unsigned int c) const override;
    ParameterInfo const& paramInfo(unsigned int c, unsigned int a) const override;

    uint32 setVariant(unsigned int c, unsigned int a, unsigned int x, unsigned int y, HVariant const& value,
                      unsigned char factor) override;
    uint32 setVariants(unsigned int c, unsigned int a, IParameterArray const& values,
                       unsigned char factor) override;
    uint32 setUInt32(unsigned int c, unsigned int a, unsigned int x, unsigned int y, unsigned int value,
                     unsigned char factor) override;
    uint32 setSInt32(unsigned int c, unsigned int a, unsigned int x, unsigned int y, int value,
                     unsigned char factor) override;
    uint32 setFloat(unsigned int c, unsigned int a, unsigned int x, unsigned int y, float value,
                    unsigned char factor) override;
    uint32 setBool(unsigned int c, unsigned int a, unsigned int x, unsigned int y, bool value,
                   unsigned char factor) override;
    // No length is passed, so text has to end in a zero byte. Data that may contain zero bytes
    // goes through setBinary(), which takes a size.
    uint32 setString(unsigned int c, unsigned int a, unsigned int x, unsigned int y, char const* text,
                     unsigned char factor) override;
    uint32 setBinary(unsigned int c, unsigned int a, unsigned int x, unsigned int y,
                     unsigned char const* data, unsigned int size, unsigned char factor) override;
    uint32 setDefault(unsigned int c, unsigned int a, unsigned int x, unsigned int y,
                      unsigned char factor) override;
    // The number of arguments chooses the scope: one element, one address or one component, with
    // the factor last. setDefault(2, 5, 1) means address 5 of component 2 with factor 1; the 1 is
    // not an x position.
    uint32 setDefault(unsigned int c, unsigned int a, unsigned char factor) override;
    uint32 setDefault(unsigned int c, unsigned char factor) override;
    uint32 getVariant(HVariant& out, unsigned int c, unsigned int a, unsigned int x, unsigned int y,
                      unsigned char* factor, unsigned int proxy) const override;
    uint32 getVariants(IParameterArray& out, unsigned int c, unsigned int a,
                       unsigned int proxy) const override;
    // The return value is the parameter itself, so a returned 0 does not tell a failure from a
    // stored 0. Only the result pointer leaves room for a status, here and in the next three
    // getters.
    uint32 getUInt32(unsigned int c, unsigned int a, unsigned int x, unsigned int y, unsigned char* factor,
                     unsigned int proxy, unsigned int* result) const override;
    int32 getSInt32(unsigned int c, unsigned int a, unsigned int x, unsigned int y, unsigned char* factor,
                    unsigned int proxy, unsigned int* result) const override;
    float getFloat(unsigned int c, unsigned int a, unsigned int x, unsigned int y, unsigned char* factor,
                   unsigned int proxy, unsigned int* result) const override;
    bool getBool(unsigned int c, unsigned int a, unsigned int x, unsigned int y, unsigned char* factor,
                 unsigned int proxy, unsigned int* result) const override;
    uint32 getDefault(HVariant& out, unsigned int c, unsigned int a, unsigned int x,
                      unsigned int y) const override;
    uint32 getRange(HVariant& min, HVariant& max, unsigned int c, unsigned int a, unsigned int x,
                    unsigned int y) const override;
    uint32 setDirty(unsigned int c, unsigned int a, unsigned int x, unsigned int y,
                    unsigned char factor) override;
    bool getDirty(int flagIndex, unsigned int c, unsigned int a, unsigned int x,
                  unsigned int y) const override;
    uint8 getFactor(unsigned int c, unsigned int a, unsigned int x, unsigned int y) const override;
    bool checkPosRange(unsigned int c, unsigned int a, unsigned int x, unsigned int y) const override;

    // The forms from here on take an AddressId in place of the index pair. resolve() returns
    // nothing and takes the id as const, so what it finds stays in the id's own cache, and a later
    // call with that id can skip the search.
    ParameterInfo const& paramInfo(AddressId const& id) const override;
    uint32 setVariant(AddressId const& id, unsigned int x, unsigned int y, HVariant const& value,
                      unsigned char factor) override;
    uint32 setVariants(AddressId const& id, IParameterArray const& values, unsigned char factor) override;
    uint32 setUInt32(AddressId const& id, unsigned int x, unsigned int y, unsigned int value,
                     unsigned char factor) override;
    uint32 setSInt32(AddressId const& id, unsigned int x, unsigned int y, int value,
                     unsigned char factor) override;
    uint32 setFloat(AddressId const& id, unsigned int x, unsigned int y, float value,
                    unsigned char factor) override;
    uint32 setBool(AddressId const& id, unsigned int x, unsigned int y, bool value,
                   unsigned char factor) override;
    uint32 setString(AddressId const& id, unsigned int x, unsigned int y, char const* text,
                     unsigned char factor) override;
    uint32 setBinary(AddressId const& id, unsigned int x, unsigned int y, unsigned char const* data,
                     unsigned int size, unsigned char factor) override;
    uint32 setDefault(AddressId const& id, unsigned int x, unsigned int y, unsigned char factor) override;
    uint32 setDefault(AddressId const& id, unsigned char factor) override;
    uint32 getVariant(HVariant& out, AddressId const& id, unsigned int x, unsigned int y,
                      unsigned char* factor, unsigned int proxy) const override;
    uint32 getVariants(IParameterArray& out, AddressId const& id, unsigned int proxy) const override;
    uint32 getUInt32(AddressId const& id, unsigned int x, unsigned int y, unsigned char* factor,
                     unsigned int proxy, unsigned int* result) const override;
    int32 getSInt32(AddressId const& id, unsigned int x, unsigned int y, unsigned char* factor,
                    unsigned int proxy, unsigned int* result) const override;
    float getFloat(AddressId const& id, unsigned int x, unsigned int y, unsigned char* factor,
                   unsigned int proxy, unsigned int* result) const override;
    bool getBool(AddressId const& id, unsigned int x, unsigned int y, unsigned char* factor,
                 unsigned int proxy, unsigned int* result) const override;
    uint32 getDefault(HVariant& out, AddressId const& id, unsigned int x, unsigned int y) const override;
    uint32 getRange(HVariant& min, HVariant& max, AddressId const& id, unsigned int x,
                    unsigned int y) const override;
    uint32 setDirty(AddressId const& id, unsigned int x, unsigned int y, unsigned char factor) override;
    bool getDirty(int flagIndex, AddressId const& id, unsigned int x, unsigned int y) const override;
    uint8 getFactor(AddressId const& id, unsigned int x, unsigned int y) const override;
    bool checkPosRange(AddressId const& id, unsigned int x, unsigned int y) const override;

    // Components are matched by component index; each form holds the source's read lock.
    uint32 recall(IParameterDB const& source, ImportAttr const& attr, unsigned char factor) override;
    // There is one index for both databases: component 3 here is filled from component 3 of
    // source. Both therefore need the same order of slots, as a copy and its source have.
    uint32 recall(unsigned int c, IParameterDB const& source, ImportAttr const& attr,
                  unsigned char factor) override;
    uint32 recall(unsigned int c, unsigned int a, IParameterDB const& source, ImportAttr const& attr,
                  unsigned char factor) override;
    uint32 recall(AddressId const& id, IParameterDB const& source, ImportAttr const& attr,
                  unsigned char factor) override;
    // The #CT1 image: every occupied slot in ascending uniq id order.
    uint32 exportBinary(void* buffer, unsigned int size, unsigned int tag) const override;
    // Nothing may change between this call and exportBinary(): MBDFPDBBlock sizes its buffer by
    // this result and then passes the same number as size. The read lock it takes has no effect on
    // this class, so the caller must keep other threads from changing the components meanwhile.
    uint32 exportBinarySize() const override;
    uint32 exportBinary(void* buffer, unsigned int size, unsigned int tag,
                        std::list<UniqId> const& uids) const override;
    uint32 exportBinarySize(std::list<UniqId> const& uids) const override;
    uint32 exportBinary(void* buffer, unsigned int size, unsigned int tag,
                        std::list<unsigned int> const& indexes) const override;
    uint32 exportBinarySize(std::list<unsigned int> const& indexes) const override;
    uint32 importBinary(void const* data, unsigned int size, ImportAttr const& attr,
                        unsigned char factor) override;

    uint32 registerManualCallbackSetPDBParameter(ThreadId const& thread) override;
    // No state is kept, so _IsLinkSuppressed() stays false even between this call and
    // _UnsuppressLink(). The recall pair below behaves the same way towards _IsRecalling().
    uint32 _SuppressLink() override { return 0; }
    uint32 _UnsuppressLink() override { return 0; }
    bool _IsLinkSuppressed() const override { return false; }
    uint32 _BeginRecall() override { return 0; }
    uint32 _EndRecall() override { return 0; }
    bool _IsRecalling() const override { return false; }

    IComponent& _getComponent(unsigned int c) override;
    IComponent const& _getComponent(unsigned int c) const override;

private:
    // The prepared type carries the uniq id.
    uint32 addPrepared(ComponentInfo const& type);
    // Takes the slot number where removeComponent() takes the uniq id. Erasing the element from
    // m_slots would move the later components down by one, and the numbers in m_index and in
    // resolved AddressIds would then name the wrong component.
    uint32 removeAt(uint32 c);
    // Every element of every address of component c to its address's default through the strategy.
    void fillDefaults(uint32 c);
    // The cached component index and address index of id, resolved here when not cached.
    void resolve(AddressId const& id) const;
    uint32 recallComponent(uint32 c, IParameterDB const& source, ImportAttr const& attr, uint8 factor);
    // Turns uniq ids into slot numbers, the kind of list that exportBinary() and
    // exportBinarySize() also accept directly.
    std::list<unsigned int> indexesOf(std::list<UniqId> const& uids) const;
    std::list<unsigned int> allIndexes() const;

    uint32 m_instanceId;
    std::string m_name;
    // The position is the component index. These are plain owning pointers, so whatever drops a
    // component must also delete it.
    std::vector<LocalComponent*> m_slots;
    // Maps a uniq id to its position in m_slots and must change together with it. A std::map runs
    // through its keys in ascending order, which is the order the exported image uses.
    std::map<UniqId, uint32> m_index;
};

}  // namespace PDB

#endif  // PDB_LOCALPARAMETERDB_H
