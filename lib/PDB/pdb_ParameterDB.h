// The live parameter database: components in slots, their users and look-ups, typed access by
// indexes and by address, subscriptions with dirty flags, #CT1 images, recall and duplication.
#ifndef PDB_PARAMETERDB_H
#define PDB_PARAMETERDB_H

#include "hlib_defs.h"
#include "pdb_IParameterDB.h"
#include "pdb_ParameterDBCallback.h"
#include "pdb_ThreadId.h"

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace PDB {

class Component;

// Every operation takes the database's lock (possibly shared with other databases): the read
// lock for look-ups, the write lock for changes; a refused lock gives PDB_E_STATE and nothing
// happens. Subscriber callbacks run on the writing thread with the write lock held.
class ParameterDB : public IParameterDB, public IComponentCallback {
public:
    // The threads that use one component, each once.
    class RefThreadList {
    public:
        uint32 addRef(ThreadId const& thread);
        uint32 release(ThreadId const& thread, bool& empty);
        uint32 refCount() const { return static_cast<uint32>(m_threads.size()); }
        uint32 clear() {
            m_threads.clear();
            return 0;
        }

    private:
        std::list<ThreadId> m_threads;
    };

    // What one subscribing thread has still to learn of the component set.
    struct SubscribeThread {
        IParameterDBCallback* callback = nullptr;
        std::list<UniqId> newComponents;
        std::list<UniqId> removingComponents;

        uint32 clearComponentList() {
            newComponents.clear();
            removingComponents.clear();
            return 0;
        }
    };

    static constexpr uint32 kMaxNameLength = 12;

    ParameterDB();
    ~ParameterDB() override;
    ParameterDB(ParameterDB const&) = delete;
    ParameterDB& operator=(ParameterDB const&) = delete;

    // Names of up to 12 characters; a null lock means none. The calling thread becomes the owner.
    HLIB_NODISCARD uint32 initialize(unsigned int instanceId, char const* name, IMutex* lock);

    uint32 readLock() const override;
    uint32 readUnlock() const override;
    uint32 writeLock() override;
    uint32 writeUnlock() override;

    uint32 finalize() override;
    // Only the owner thread, and only while no component is in use.
    uint32 clear() override;
    bool isValid() const override;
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

    UniqId makeNewId() const override;
    uint32 addComponent(UniqId const& uid, char const* typeName, unsigned int version, unsigned int xSize,
                        unsigned int ySize, short generation) override;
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

    AddressId getAddressId(char const* path) const override;
    AddressId getAddressId(UniqId const& uid, char const* address) const override;
    AddressId getAddressId(unsigned int c, unsigned int a) const override;
    uint32 getComponentIndex(UniqId const& uid) const override;
    uint32 getAddressIndex(UniqId const& uid, char const* address) const override;
    uint32 componentNum() const override;
    uint32 componentIndexNum() const override;

    uint32 setUserName(unsigned int c, std::string const& name) override;
    uint32 setAttribute(unsigned int c, unsigned int attribute) override;
    uint32 resizeComponent(unsigned int c, unsigned int xSize, unsigned int ySize, bool keep,
                           unsigned char factor) override;
    // The references stay valid while the component exists.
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
    uint32 setString(unsigned int c, unsigned int a, unsigned int x, unsigned int y, char const* text,
                     unsigned char factor) override;
    uint32 setBinary(unsigned int c, unsigned int a, unsigned int x, unsigned int y,
                     unsigned char const* data, unsigned int size, unsigned char factor) override;
    uint32 setDefault(unsigned int c, unsigned int a, unsigned int x, unsigned int y,
                      unsigned char factor) override;
    uint32 setDefault(unsigned int c, unsigned int a, unsigned char factor) override;
    uint32 setDefault(unsigned int c, unsigned char factor) override;
    uint32 getVariant(HVariant& out, unsigned int c, unsigned int a, unsigned int x, unsigned int y,
                      unsigned char* factor, unsigned int proxy) const override;
    uint32 getVariants(IParameterArray& out, unsigned int c, unsigned int a,
                       unsigned int proxy) const override;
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

    // An id's cache is used only while its slot still holds the component it names; otherwise it
    // is resolved again here.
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

    // Components are matched by index. Holds this database's write lock and the source's read
    // lock; two different locks are always taken lower instance id first.
    uint32 recall(IParameterDB const& source, ImportAttr const& attr, unsigned char factor) override;
    uint32 recall(unsigned int c, IParameterDB const& source, ImportAttr const& attr,
                  unsigned char factor) override;
    uint32 recall(unsigned int c, unsigned int a, IParameterDB const& source, ImportAttr const& attr,
                  unsigned char factor) override;
    uint32 recall(AddressId const& id, IParameterDB const& source, ImportAttr const& attr,
                  unsigned char factor) override;
    uint32 exportBinary(void* buffer, unsigned int size, unsigned int tag) const override;
    uint32 exportBinarySize() const override;
    uint32 exportBinary(void* buffer, unsigned int size, unsigned int tag,
                        std::list<UniqId> const& uids) const override;
    uint32 exportBinarySize(std::list<UniqId> const& uids) const override;
    uint32 exportBinary(void* buffer, unsigned int size, unsigned int tag,
                        std::list<unsigned int> const& indexes) const override;
    uint32 exportBinarySize(std::list<unsigned int> const& indexes) const override;
    // The header and the whole offset table are checked before anything changes.
    uint32 importBinary(void const* data, unsigned int size, ImportAttr const& attr,
                        unsigned char factor) override;

    uint32 registerManualCallbackSetPDBParameter(ThreadId const& thread) override;
    uint32 _SuppressLink() override;
    uint32 _UnsuppressLink() override;
    bool _IsLinkSuppressed() const override;
    uint32 _BeginRecall() override;
    uint32 _EndRecall() override;
    bool _IsRecalling() const override;

    IComponent& _getComponent(unsigned int c) override;
    IComponent const& _getComponent(unsigned int c) const override;

    // From the components: tells every subscribing thread, unless the writer asked to do it itself.
    uint32 rawCallbackSetPDBParameter() override;

    // The word of the last image imported with structure rebuild.
    uint32 imageTag() const { return m_imageTag; }
    // Changes whenever a component is added, removed or resized, an image is imported or the
    // database cleared; never the same value in two databases. Read under the lock: while it is
    // unchanged, ids resolved and descriptions read earlier still hold.
    uint64 layoutEpoch() const { return m_layoutEpoch.load(std::memory_order_relaxed); }
    // For a caller holding the lock: component c as the class it is, for calls without the virtual
    // ones; null where _getComponent answers the null object. Good while the lock is held.
    Component* heldComponent(uint32 c) const { return c < m_components.size() ? m_components[c] : nullptr; }

private:
    struct Subscription {
        uint32 flagIndex;
        IParameterDBCallback* callback;
        SubscribeAttr attr;
    };

    // All with the lock held.
    uint32 addComponentLocked(ComponentInfo const& type);
    uint32 checkNextDirtyLocked(int flagIndex, unsigned int& c, unsigned int& a, unsigned int& x, unsigned int& y,
                                bool withinComponent);
    uint32 removeComponentLocked(uint32 c);
    void clearLocked(bool withSubscriptions);
    void notifyConfigChanged();
    bool anyComponentUsed() const;
    uint32 componentIndexLocked(UniqId const& uid) const;
    // The indexes an id names here; c is 0xFFFFFFFF when the id cannot be resolved.
    void resolve(AddressId const& id, uint32& c, uint32& a) const;
    AddressId makeAddressId(uint32 c, UniqId const& uid, char const* address) const;
    uint32 recallComponentLocked(uint32 c, IParameterDB const& source, ImportAttr const& attr, uint8 factor);
    uint32 exportSizeLocked(std::list<uint32> const& indexes) const;
    uint32 exportLocked(void* buffer, uint32 size, uint32 tag, std::list<uint32> const& indexes) const;
    std::list<uint32> indexesOf(std::list<UniqId> const& uids) const;
    std::list<uint32> presentIndexes() const;
    // The lock this database is on when source is a live database; null for any other.
    static IMutex const* lockOf(IParameterDB const& db);
    // A copy of a live description that stays valid until the database is destroyed; one copy
    // per distinct description. Called with the read lock held.
    ParameterInfo const& retainedInfo(ParameterInfo const& live, uint32 c, uint32 a) const;
    // Called under the write lock wherever descriptions may change: a component added, removed,
    // resized, or the database cleared.
    void layoutChanged();

    IMutex* m_lock;
    uint32 m_instanceId;
    std::string m_name;
    ThreadId m_owner;
    uint32 m_imageTag;
    std::vector<Component*> m_components;
    std::vector<RefThreadList> m_users;
    std::map<UniqId, uint32> m_componentMap;
    std::list<UniqId> m_usedIds;
    std::map<uint32, Subscription> m_subscriptions;
    std::map<ThreadId, SubscribeThread> m_subscribeThreads;
    // The set callbacks of m_subscribeThreads in its order: every element write calls them all,
    // and walking a map costs more than the calls.
    std::vector<IParameterDBCallback*> m_setCallbacks;
    // Read by the write path under the lock, set by callers without it.
    std::atomic<bool> m_linkSuppressed;
    // Open recall brackets; changed under the write lock, read without it.
    std::atomic<uint32> m_recallDepth;
    std::unordered_set<ThreadId, ThreadIdHash> m_manualCallbackThreads;
    // Descriptions handed out by paramInfo, which readers keep after the lock is gone; several
    // readers share the read lock, hence a mutex of their own.
    mutable std::mutex m_retainedMutex;
    mutable std::unordered_multimap<uint32, std::unique_ptr<ParameterInfo const>> m_retained;
    // Changes with every layoutChanged; never the same value in two databases.
    std::atomic<uint64> m_layoutEpoch;
};

// Copies the values of every component of source into the components of destination with the
// same UniqId, through a #CT1 image; PDB_E_NOTVALID when either database is not valid.
HLIB_NODISCARD uint32 duplicateParameterDB(IParameterDB& destination, IParameterDB& source);

} // namespace PDB

#endif // PDB_PARAMETERDB_H
