// The live component of a parameter database: one record per address with its checked array,
// address id, import-safe flags and two dirty-flag arrays per subscriber; it marks what its arrays
// store and tells its database after every write.
#ifndef PDB_COMPONENT_H
#define PDB_COMPONENT_H

#include "hlib_HHeapManager.h"
#include "hlib_defs.h"
#include "pdb_AbstractComponent.h"
#include "pdb_AddressId.h"
#include "pdb_Attributes.h"
#include "pdb_FlagArray.h"
#include "pdb_ParameterArray.h"
#include "pdb_ParameterArrayInternal.h"
#include "pdb_ParameterDBCallback.h"

#include <vector>

namespace PDB {

// sub is a subscriber's dirty-flag index in its database.
class Component : public AbstractComponent, public IParameterArrayCallback {
public:
    // Per subscriber and address: flags [k] collect new marks while [1 - k] is captured, where k is
    // the subscriber's capture selector.
    class DirtyFlagSet {
    public:
        static DirtyFlagSet& getNULLObject();

        // n clear flags in both arrays.
        HLIB_NODISCARD uint32 initialize(uint32 n);
        FlagArray& flags(uint32 k) { return m_flags[k & 1]; }
        FlagArray const& flags(uint32 k) const { return m_flags[k & 1]; }

    private:
        FlagArray m_flags[2];
    };

    class ParameterRecord {
    public:
        // An empty record holding the null array.
        static ParameterRecord& getNULLObject();

        ParameterRecord();
        ~ParameterRecord();
        ParameterRecord(ParameterRecord const&) = delete;
        ParameterRecord& operator=(ParameterRecord const&) = delete;

        // A new array replaces the held one only when it initialised; the address id names it.
        HLIB_NODISCARD uint32 initialize(IParameterDB& db, uint32 componentIndex, uint32 addressIndex,
                                         ParameterInfo const& info, IParameterArrayCallback* callback,
                                         ParameterStrategy const* strategy, HLIB::HeapId heap);
        uint32 resizeComponent(uint32 numX, uint32 numY, bool keep, uint8 factor);
        // Sets of subscribers below n keep their flags.
        uint32 resizeDirtyFlag(uint32 n);
        // The component's image entry for this address, kept current by the array.
        void attachImageSlot(detail::ImageSlot* slot);
        uint32 clear();

        IParameterArray& array() { return m_array != nullptr ? *m_array : nullArray(); }
        IParameterArray const& array() const { return m_array != nullptr ? *m_array : nullArray(); }
        // The live array itself; null when the record holds none.
        ParameterArray* liveArray() { return m_array; }
        ParameterArray const* liveArray() const { return m_array; }
        AddressId const& addressId() const { return m_addressId; }
        int32 generation() const { return m_generation; }
        FlagArray& importSafeFlags() { return m_importSafe; }
        FlagArray const& importSafeFlags() const { return m_importSafe; }
        uint32 dirtyFlagSetNum() const { return static_cast<uint32>(m_dirty.size()); }
        // Null for a subscriber without a set.
        DirtyFlagSet* dirtyFlagSet(uint32 sub) const { return sub < m_dirty.size() ? m_dirty[sub] : nullptr; }

    private:
        static IParameterArray& nullArray();
        void freeDirtyFlagSets(uint32 from);

        AddressId m_addressId;
        int32 m_generation;
        ParameterArray* m_array;
        FlagArray m_importSafe;
        std::vector<DirtyFlagSet*> m_dirty;
    };

    Component();
    ~Component() override;

    // The database adds a component with itself as callback, then sizes its dirty flags.
    HLIB_NODISCARD uint32 initialize(IParameterDB& db, uint32 componentIndex, ComponentInfo const& info,
                                     IComponentCallback* callback, HLIB::HeapId heap);
    uint32 clear() override;
    uint32 recreate(IParameterDB& db, uint32 componentIndex, ComponentInfo const& info,
                    HLIB::HeapId heap) override;
    uint32 resizeComponent(uint32 numX, uint32 numY, bool keep, uint8 factor) override;
    uint32 resizeDirtyFlag(uint32 n) override;
    // Attribute 1: the subscriber is also marked for writes made while the database recalls.
    uint32 setSubscribeAttr(int sub, SubscribeAttr const& attr);

    uint32 setImportSafeFlag(uint32 a, uint32 x, uint32 y, bool on) override;
    uint32 setAllImportSafeFlag(bool on) override;
    bool getImportSafeFlag(uint32 a, uint32 x, uint32 y) const override;
    IFlagArray const& recallSafeFlags(uint32 a) const override;

    uint32 setDirty(uint32 a, uint32 x, uint32 y, uint8 factor) override;
    bool getDirty(int sub, uint32 a, uint32 x, uint32 y) const override;
    uint32 clearAllDirty(int sub) override;
    // Swaps the subscriber's live and captured arrays; nothing is cleared.
    uint32 captureDirtyFlag(int sub) override;
    // From (a, x, y) on: the next captured position, cleared; PDB_S_NOMORE past the last address.
    uint32 checkNextDirty(int sub, uint32& a, uint32& x, uint32& y) override;

    IParameterArray& params(uint32 a) override;
    IParameterArray const& params(uint32 a) const override;
    uint32 callbackOnSetParam() override;

    uint32 onNeedToSetDirty(uint32 a, uint32 pos, bool byRecall) override;
    uint32 onErrorOccured(uint32, uint32, uint32, uint32) override { return 0; }

    uint32 recordNum() const { return static_cast<uint32>(m_records.size()); }
    // The array params(a) answers, without a virtual call; null past the last record or for a
    // record without array.
    ParameterArray* liveArray(uint32 a) { return a < m_records.size() ? m_records[a]->liveArray() : nullptr; }
    // setVariant(a, ...) for the array liveArray(a) gave: the same write, then the owner is told.
    uint32 setVariantOf(ParameterArray& array, uint32 x, uint32 y, HVariant const& value, uint8 factor) {
        uint32 const r = array.setVariant(x, y, value, factor);
        (void)Component::callbackOnSetParam();
        return r;
    }
    // The null record beyond the list.
    ParameterRecord const& parameterRecord(uint32 a) const;
    uint32 subscriberNum() const { return static_cast<uint32>(m_selectors.size()); }

protected:
    detail::ImageSlot const* imageSlots() const override;

private:
    // Records for every address of the instance copy; on failure the component is cleared.
    uint32 buildRecords(IParameterDB& db, uint32 componentIndex, HLIB::HeapId heap);
    void freeRecords();
    void noteSafeFlags(uint32 a);
    bool isSubscriber(int sub) const { return sub >= 0 && static_cast<uint32>(sub) < m_selectors.size(); }
    // The summary words of subscriber s's flag arrays [k] over the records.
    uint64* dirtyRecords(uint32 s, uint32 k) { return m_dirtyRecords.data() + (s * 2 + (k & 1)) * recordWords(); }
    uint32 recordWords() const { return static_cast<uint32>((m_records.size() + 63) / 64); }
    // Sized for the records and subscribers there are, each bit from the flags themselves.
    void rebuildDirtySummary();
    // The first record from a on whose summary bit is set in words; the record count when none.
    uint32 nextMarkedRecord(uint64 const* words, uint32 a) const;

    std::vector<ParameterRecord*> m_records;
    // One entry per record, sized before the records are built and freed after them: the arrays
    // hold pointers into it.
    std::vector<detail::ImageSlot> m_slots;
    std::vector<uint8> m_selectors;
    // Per subscriber and flag array [k], a bit per record: clear only while that record's array [k]
    // of the subscriber holds no flag. A scan visits the marked records alone, so that it costs what
    // changed rather than the number of addresses.
    std::vector<uint64> m_dirtyRecords;
    std::vector<SubscribeAttr> m_subscribeAttrs;
    IComponentCallback* m_callback;
};

}  // namespace PDB

#endif  // PDB_COMPONENT_H
