// The fade engine's data layer: database pairs, per-parameter fading data by one-byte handle,
// snapshot contents as addresses, and mirroring of changes between a database and its shadow.
#ifndef FADETIME_FADETIMEDATAPOOL_H
#define FADETIME_FADETIMEDATAPOOL_H

#include "expr_IExpressionCollection.h"
#include "fadetime_Address.h"
#include "fadetime_FadingData.h"
#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_IParameterDB.h"
#include "pdb_LocalParameterArray.h"
#include "pdb_SnapshotContentsList.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace FADETIME {

// A fade item's key, the snapshot's file name; also its own byte-wise ordering.
class SnapshotHandle {
public:
    SnapshotHandle() = default;
    SnapshotHandle(std::string text) : m_text(std::move(text)) {}
    SnapshotHandle(char const* text) : m_text(text != nullptr ? text : "") {}
    std::string const& text() const { return m_text; }
    bool operator()(SnapshotHandle const& a, SnapshotHandle const& b) const {
        size_t const n = std::min(a.m_text.size(), b.m_text.size());
        int const c = std::memcmp(a.m_text.data(), b.m_text.data(), n);
        return c != 0 ? c < 0 : a.m_text.size() < b.m_text.size();
    }

private:
    std::string m_text;
};

struct PDBPair {
    uint32 original;
    uint32 fadeTime;
};

typedef uint8 Handle;
constexpr Handle kNoHandle = 255;

// The addresses a contents list covers, in its order; items the databases cannot hold are
// refused with a debug break and left out.
HLIB_NODISCARD uint32 convertContentsListToAddresses(std::vector<Address>& out, PDB::SnapshotContentsList const& list);

// T is Address or a record with a public Address member named address.
template <typename T>
uint32 convertContentsListToAddressList(std::vector<T>& out, PDB::SnapshotContentsList const& list) {
    std::vector<Address> addresses;
    (void)convertContentsListToAddresses(addresses, list);
    out.clear();
    out.reserve(addresses.size());
    for (Address const& a : addresses) {
        if constexpr (std::is_same_v<T, Address>) {
            out.push_back(a);
        } else {
            out.emplace_back();
            out.back().address = a;
        }
    }
    return 0;
}

class FadeTimeDataPool {
public:
    FadeTimeDataPool() = default;
    virtual ~FadeTimeDataPool() = default;
    FadeTimeDataPool(FadeTimeDataPool const&) = delete;
    FadeTimeDataPool& operator=(FadeTimeDataPool const&) = delete;

    uint32 initialize(std::vector<PDBPair> const& pairs, PDB::SnapshotContentsList const& recallSafe,
                      Expression::IExpressionCollection const& expressions);
    // Copies every original into its shadow again.
    uint32 reflectAllParameters();
    uint32 updateRecallSafe(PDB::SnapshotContentsList const& list);

    // kNoHandle when no entry can be had (all 255 in use, or it cannot be initialised).
    Handle subscribe(Address const& address);
    uint32 unsubscribe(Handle const& handle);

    // True when the handle indexes an entry in use; never a debug break.
    bool isInUse(Handle handle) const { return handle < m_data.size() && !m_data[handle].isFree(); }
    uint8 getState(Handle handle, uint32 x, uint32 y) const;
    bool isOperatedBy(IFadeTimeItem const* item, Handle handle, uint32 x, uint32 y, uint32 nx, uint32 ny) const;
    bool isOperatedBy(IFadeTimeItem const* item, Handle handle, uint32 x, uint32 y) const;
    uint32 set(IFadeTimeItem* item, Handle handle, uint32 x, uint32 y, uint32 nx, uint32 ny, ElementFunc function);
    uint32 set(IFadeTimeItem* item, Handle handle, uint32 x, uint32 y, ElementFunc function);
    uint32 stop(IFadeTimeItem* item, Handle handle, uint32 x, uint32 y, uint32 nx, uint32 ny, bool forcibly);
    // Null for a bad handle.
    FadingData const* fadingData(Handle handle) const;

    // While held, the shadow writes of found changes (onFoundChangedParameter) wait in order and
    // are made at release, under one write lock of each database they go to: a pass over many
    // changes takes that lock, and wakes the database's subscribers, once instead of per element.
    // Everything else a found change does happens at once.
    void holdMirrorWrites() { m_holdMirror = true; }
    uint32 releaseMirrorWrites();

    uint32 getValue(HVariant& out, Handle handle, uint32 x, uint32 y, uint8* factorOut) const;
    uint32 getValueAll(PDB::LocalParameterArray& out, Handle handle) const;
    Expression::IExpression* getExpression(Handle handle) const;
    uint32 setValue(Handle handle, uint32 x, uint32 y, HVariant const& value, uint8 factor);

    // An entry's shadow array and the recall-safe range guarding it, looked up once for a run of
    // element writes (a tick); each write answers as setValue would.
    class ShadowWriter {
    public:
        uint32 set(uint32 x, uint32 y, HVariant const& value, uint8 factor) const {
            if (m_guarded && m_safe.isInRange(x, y)) return 0;
            return m_shadow->setVariant(m_component, m_address, x, y, value, factor);
        }

    private:
        friend class FadeTimeDataPool;
        PDB::IParameterDB* m_shadow = nullptr;
        uint32 m_component = 0;
        uint32 m_address = 0;
        bool m_guarded = false;
        Address m_safe;
    };
    // False (and a debug break) for a bad handle.
    bool shadowWriter(Handle handle, ShadowWriter& out) const;
    uint32 setValueDirectly(Address const& address, uint32 x, uint32 y, HVariant const& value, uint8 factor);
    uint32 setValueAll(Handle handle, PDB::LocalParameterArray const& values, uint8 factor);
    uint32 setValueAllDirectly(Address const& address, PDB::LocalParameterArray const& values, uint8 factor);

    static uint32 findAddress(std::vector<FadingData> const& data, Address const& address);
    static std::vector<Address>::const_iterator findAddress(std::vector<Address> const& list, Address const& address);

    uint32 onFoundChangedParameter(PDB::IParameterDB& db, uint32 c, uint32 a, uint32 x, uint32 y,
                                   HVariant const& value, uint8 factor);

    uint32 getOriginalPDBInstanceId(uint32 id) const;
    uint32 getFadeTimePDBInstanceId(uint32 id) const;

    // The rectangle's counts with all-ones resolved against the original's array; false when the
    // rectangle does not lie inside that array.
    bool resolveCounts(Address const& address, uint32& numX, uint32& numY) const;
    // Copies the rectangle (the whole array when both counts are all-ones) from the original into
    // the shadow with the given factor; the caller has resolved the counts.
    uint32 copyFromOriginal(Address const& address, uint32 numX, uint32 numY, uint8 factor);

    // The original database and the shadow an address names (the null database when none).
    PDB::IParameterDB& originalDB(Address const& address) const;
    PDB::IParameterDB& shadowDB(Address const& address) const;
    std::vector<FadingData> const& fadingDataList() const { return m_data; }
    std::vector<Address> const& recallSafeList() const { return m_recallSafe; }

private:
    bool checkHandle(Handle handle, int line) const;

    std::vector<uint32> m_fadeTimeIds;
    std::vector<uint32> m_originalIds;
    std::vector<Address> m_recallSafe;
    std::vector<FadingData> m_data;
    struct MirrorWrite {
        uint32 target, c, a, x, y;
        HVariant value;
    };
    bool m_holdMirror = false;
    std::vector<MirrorWrite> m_heldMirror;
    Expression::IExpressionCollection const* m_expressions = nullptr;
};

}  // namespace FADETIME

#endif  // FADETIME_FADETIMEDATAPOOL_H
