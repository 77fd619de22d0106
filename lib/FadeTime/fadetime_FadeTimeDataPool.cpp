/*
 * Pairs original parameter databases with shadows that hold fading values, and hands out shared,
 * counted entries that track the fade of one parameter each. initialize fills the two id tables
 * first, because the copying and shadow lookups depend on them. Subscribers then work through
 * one-byte handles: element states live in the entry, while values are read from and written to
 * the shadow, with recall-safe ranges left out of the writes. Changes found in either database of
 * a pair come back through onFoundChangedParameter, which stops the fade on that element and
 * forwards the value to the partner, at once or on release.
 */
#include "fadetime_FadeTimeDataPool.h"

#include "hlib_cfg.h"
#include "pdb_ParameterDB.h"
#include "pdb_ParameterDBCollection.h"

namespace FADETIME {

namespace {

char const kSrc[] = "lib/FadeTime/fadetime_FadeTimeDataPool";
constexpr uint32 kFail = 0x80000000u;
constexpr uint32 kAll = Address::kAll;
// Marks the writes made here to forward a found change. onFoundChangedParameter does not forward a
// change that carries it, so a value cannot bounce between the two databases of a pair.
constexpr uint8 kMirrorFactor = 241;
// A change found in a shadow with this factor is ignored completely: it neither stops an entry nor
// reaches the original.
constexpr uint8 kFadeStepFactor = 240;

Address fullAddress(PDB::IParameterDB const& db, uint32 c, uint32 a) {
    Address out;
    out.database = db.instanceId();
    out.component = c;
    out.address = a;
    out.fadingTarget = db.paramInfo(c, a).attr().isFadingTarget();
    out.numX = kAll;
    out.numY = kAll;
    return out;
}

// Index of the component a contents item names, kAll (with a debug break) when it has none.
uint32 componentOf(PDB::IParameterDB const& db, PDB::SnapshotContentsItem const& item) {
    uint32 const c = db.getComponentIndex(item.uniqId());
    // The index is tested first, so addressNum is not asked about a component that was not found.
    // A component without addresses is refused in the same way.
    if (c == kAll || db.addressNum(c) == 0) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return kAll;
    }
    return c;
}

uint32 addressOf(PDB::IParameterDB const& db, uint32 c, PDB::SnapshotContentsItem const& item) {
    uint32 const a = db.componentInfo(c).addressIndex(item.address().c_str());
    // Comparing with the count rather than with one special value refuses every index outside the
    // component, all-ones included.
    if (a >= db.addressNum(c)) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return kAll;
    }
    return a;
}

}  // namespace

// Works from the broadest kind to the narrowest: a database item expands to each address of each
// component, a component item to its own addresses, and the rest to one address. Overlapping items
// are not merged, so an address can occur twice. The result is 0 even when items were refused.
uint32 convertContentsListToAddresses(std::vector<Address>& out, PDB::SnapshotContentsList const& list) {
    out.clear();
    for (uint32 n = 0; n < list.itemNum(); ++n) {
        PDB::SnapshotContentsItem const& item = list.item(n);
        uint32 const kind = item.kind();
        // Higher kinds are passed over without a debug break, unlike items that name something the
        // databases do not have.
        if (kind > PDB::SnapshotContentsItem::KIND_PARAMETER) continue;
        PDB::IParameterDB* db = PDB::findPDB(item.pdbName(), PDB::gPDBCollection);
        if (db == nullptr) {
            hlib_cfg_dbgbrk(kSrc, __LINE__);
            continue;
        }
        if (kind == PDB::SnapshotContentsItem::KIND_PARAMETERDB) {
            uint32 const components = db->componentNum();
            for (uint32 c = 0; c < components; ++c) {
                uint32 const addresses = db->addressNum(c);
                for (uint32 a = 0; a < addresses; ++a) out.push_back(fullAddress(*db, c, a));
            }
            continue;
        }
        uint32 const c = componentOf(*db, item);
        if (c == kAll) continue;
        if (kind == PDB::SnapshotContentsItem::KIND_COMPONENT) {
            uint32 const addresses = db->addressNum(c);
            for (uint32 a = 0; a < addresses; ++a) out.push_back(fullAddress(*db, c, a));
            continue;
        }
        uint32 const a = addressOf(*db, c, item);
        if (a == kAll) continue;
        Address address = fullAddress(*db, c, a);
        // Just this kind narrows the rectangle; another kind that gets this far keeps the whole
        // array.
        if (kind == PDB::SnapshotContentsItem::KIND_PARAMETER) {
            PDB::ParameterInfo const& info = db->paramInfo(c, a);
            // All-ones means the whole axis, so it has to be let through before the size test,
            // which would refuse it. For an array 4 wide, x = 2 with y all-ones gives x 2, numX 1,
            // y 0 and numY kAll: every row of column 2.
            if ((item.x() != kAll && item.x() >= info.xSize()) || (item.y() != kAll && item.y() >= info.ySize())) {
                hlib_cfg_dbgbrk(kSrc, __LINE__);
                continue;
            }
            if (item.x() != kAll) {
                address.x = item.x();
                address.numX = 1;
            }
            if (item.y() != kAll) {
                address.y = item.y();
                address.numY = 1;
            }
        }
        out.push_back(address);
    }
    return 0;
}

uint32 FadeTimeDataPool::initialize(std::vector<PDBPair> const& pairs, PDB::SnapshotContentsList const& recallSafe,
                                    Expression::IExpressionCollection const& expressions) {
    uint32 const slots = std::max<uint32>(PDB::gPDBCollection.size(), PDB::ParameterDBCollection::kMaxSlots);
    m_fadeTimeIds.assign(slots, kAll);
    m_originalIds.assign(slots, kAll);
    for (PDBPair const& pair : pairs) {
        // Ids index both tables directly, so they must be below the slot count, and a database
        // cannot be its own shadow. The pair {2, 7} sets m_fadeTimeIds[2] to 7 and
        // m_originalIds[7] to 2; untouched slots stay kAll, meaning no partner.
        if (pair.original >= slots || pair.fadeTime >= slots || pair.original == pair.fadeTime) {
            hlib_cfg_dbgbrk(kSrc, __LINE__);
            continue;
        }
        m_fadeTimeIds[pair.original] = pair.fadeTime;
        m_originalIds[pair.fadeTime] = pair.original;
    }
    (void)reflectAllParameters();
    (void)updateRecallSafe(recallSafe);
    // Just the address is kept, so the collection must outlive the later calls to subscribe that
    // look up expressions in it.
    m_expressions = &expressions;
    return 0;
}

// The codes of all copies are combined and cut down to the failure bit, so a caller learns that
// some copy failed but not which. One failure does not keep the remaining pairs from being copied.
uint32 FadeTimeDataPool::reflectAllParameters() {
    uint32 result = 0;
    for (uint32 id = 0; id < m_fadeTimeIds.size(); ++id) {
        if (m_fadeTimeIds[id] == kAll) continue;
        result |= PDB::duplicateParameterDB(PDB::gPDBCollection[m_fadeTimeIds[id]], PDB::gPDBCollection[id]);
    }
    return result & kFail;
}

uint32 FadeTimeDataPool::updateRecallSafe(PDB::SnapshotContentsList const& list) {
    return convertContentsListToAddressList(m_recallSafe, list);
}

// Entries are shared per parameter: the match ignores the rectangle, so two subscribers to
// different elements of one array get the same handle. A new entry is sized from the original's
// whole array for that reason. Each successful call needs its own unsubscribe.
Handle FadeTimeDataPool::subscribe(Address const& address) {
    uint32 const found = findAddress(m_data, address);
    if (found < kNoHandle) {
        (void)m_data[found].subscribe();
        return static_cast<Handle>(found);
    }
    PDB::ParameterInfo const& info = originalDB(address).paramInfo(address.component, address.address);
    Expression::IExpression* expression =
        m_expressions != nullptr ? m_expressions->get(m_expressions->getKindValue(info.paramKind().c_str())) : nullptr;
    uint32 index = 0;
    while (index < m_data.size() && !m_data[index].isFree()) ++index;
    // Index 255 is the value of kNoHandle, so usable entries run from 0 to 254.
    if (index >= kNoHandle) return kNoHandle;
    if (index == m_data.size()) {
        // Growing the vector can move its entries, which invalidates pointers obtained from
        // fadingData. Handles are indexes and stay good.
        m_data.emplace_back();
    }
    if (HLIB_FAILED(m_data[index].initialize(address, info.xSize(), info.ySize(), expression))) {
        return kNoHandle;
    }
    (void)m_data[index].subscribe();
    return static_cast<Handle>(index);
}

// kNoHandle fails quietly, without the debug break a bad handle causes, so the result of a refused
// subscribe can be passed here. The entry is finalized when its last subscription goes.
uint32 FadeTimeDataPool::unsubscribe(Handle const& handle) {
    if (handle == kNoHandle) return kFail;
    if (!checkHandle(handle, __LINE__)) return kFail;
    FadingData& data = m_data[handle];
    (void)data.unsubscribe();
    if (data.subscriptions() == 0) (void)data.finalize();
    return 0;
}

// The caller passes its own line, so the debug break points at the method that was given the bad
// handle and not at this check. kNoHandle fails here too, since there are at most 255 entries.
bool FadeTimeDataPool::checkHandle(Handle handle, int line) const {
    if (handle >= m_data.size() || m_data[handle].isFree()) {
        hlib_cfg_dbgbrk(kSrc, static_cast<unsigned>(line));
        return false;
    }
    return true;
}

uint8 FadeTimeDataPool::getState(Handle handle, uint32 x, uint32 y) const {
    return checkHandle(handle, __LINE__) ? m_data[handle].getState(x, y) : static_cast<uint8>(ELEMENT_IDLE);
}

bool FadeTimeDataPool::isOperatedBy(IFadeTimeItem const* item, Handle handle, uint32 x, uint32 y, uint32 nx,
                                    uint32 ny) const {
    return checkHandle(handle, __LINE__) && m_data[handle].isOperatedBy(item, x, y, nx, ny);
}

bool FadeTimeDataPool::isOperatedBy(IFadeTimeItem const* item, Handle handle, uint32 x, uint32 y) const {
    return checkHandle(handle, __LINE__) && m_data[handle].isOperatedBy(item, x, y);
}

uint32 FadeTimeDataPool::set(IFadeTimeItem* item, Handle handle, uint32 x, uint32 y, uint32 nx, uint32 ny,
                             ElementFunc function) {
    return checkHandle(handle, __LINE__) ? m_data[handle].set(item, x, y, nx, ny, function) : kFail;
}

uint32 FadeTimeDataPool::set(IFadeTimeItem* item, Handle handle, uint32 x, uint32 y, ElementFunc function) {
    return checkHandle(handle, __LINE__) ? m_data[handle].set(item, x, y, function) : kFail;
}

uint32 FadeTimeDataPool::stop(IFadeTimeItem* item, Handle handle, uint32 x, uint32 y, uint32 nx, uint32 ny,
                              bool forcibly) {
    return checkHandle(handle, __LINE__) ? m_data[handle].stop(item, x, y, nx, ny, forcibly) : kFail;
}

// Tests with isInUse, so a bad handle gives null without a debug break.
FadingData const* FadeTimeDataPool::fadingData(Handle handle) const {
    return isInUse(handle) ? &m_data[handle] : nullptr;
}

// The value comes from the shadow, which during a fade can differ from the original.
uint32 FadeTimeDataPool::getValue(HVariant& out, Handle handle, uint32 x, uint32 y, uint8* factorOut) const {
    if (!checkHandle(handle, __LINE__)) return kFail;
    Address const& a = m_data[handle].address();
    return shadowDB(a).getVariant(out, a.component, a.address, x, y, factorOut, 0);
}

uint32 FadeTimeDataPool::getValueAll(PDB::LocalParameterArray& out, Handle handle) const {
    if (!checkHandle(handle, __LINE__)) return kFail;
    Address const& a = m_data[handle].address();
    return shadowDB(a).getVariants(out, a.component, a.address, 0);
}

Expression::IExpression* FadeTimeDataPool::getExpression(Handle handle) const {
    return checkHandle(handle, __LINE__) ? m_data[handle].expression() : nullptr;
}

// Takes the guarded path, so 0 can also mean that the element is recall-safe and was left alone.
uint32 FadeTimeDataPool::setValue(Handle handle, uint32 x, uint32 y, HVariant const& value, uint8 factor) {
    if (!checkHandle(handle, __LINE__)) return kFail;
    return setValueDirectly(m_data[handle].address(), x, y, value, factor);
}

uint32 FadeTimeDataPool::setValueAll(Handle handle, PDB::LocalParameterArray const& values, uint8 factor) {
    if (!checkHandle(handle, __LINE__)) return kFail;
    return setValueAllDirectly(m_data[handle].address(), values, factor);
}

// The writer holds copies of the address and the guard range. It therefore survives growth of the
// entry list but does not notice a later updateRecallSafe; get a new one for each run of writes.
bool FadeTimeDataPool::shadowWriter(Handle handle, ShadowWriter& out) const {
    if (!checkHandle(handle, __LINE__)) return false;
    Address const& address = m_data[handle].address();
    out.m_shadow = &shadowDB(address);
    out.m_component = address.component;
    out.m_address = address.address;
    auto const listed = findAddress(m_recallSafe, address);
    out.m_guarded = listed != m_recallSafe.end();
    if (out.m_guarded) out.m_safe = *listed;
    return true;
}

// A listed address protects the elements inside its range from recalls, for single and whole writes alike.
uint32 FadeTimeDataPool::setValueDirectly(Address const& address, uint32 x, uint32 y, HVariant const& value,
                                          uint8 factor) {
    auto const listed = findAddress(m_recallSafe, address);
    // A protected element answers 0, the same as a write that succeeded. With a listed range of x
    // 2, numX 1 and every row, element (2, 5) is skipped and (3, 5) is written.
    if (listed != m_recallSafe.end() && listed->isInRange(x, y)) return 0;
    return shadowDB(address).setVariant(address.component, address.address, x, y, value, factor);
}

uint32 FadeTimeDataPool::setValueAllDirectly(Address const& address, PDB::LocalParameterArray const& values,
                                             uint8 factor) {
    PDB::IParameterDB& shadow = shadowDB(address);
    auto const listed = findAddress(m_recallSafe, address);
    // Without a listed range the array goes over in one call. Otherwise it has to be split into
    // elements, because a whole-array write would overwrite the protected ones.
    if (listed == m_recallSafe.end()) return shadow.setVariants(address.component, address.address, values, factor);
    PDB::ParameterInfo const& info = shadow.paramInfo(address.component, address.address);
    uint32 result = 0;
    for (uint32 x = 0; x < info.xSize(); ++x) {
        for (uint32 y = 0; y < info.ySize(); ++y) {
            if (listed->isInRange(x, y)) continue;
            HVariant value;
            uint32 const read = values.getVariant(value, x, y, nullptr, 0);
            // A failed read is recorded and its element skipped, so the rest of the array is still
            // written.
            if (HLIB_FAILED(read)) {
                result |= read;
                continue;
            }
            result |= shadow.setVariant(address.component, address.address, x, y, value, factor);
        }
    }
    return result;
}

// The search stops before index 255, so a found index cannot be mistaken for kNoHandle.
uint32 FadeTimeDataPool::findAddress(std::vector<FadingData> const& data, Address const& address) {
    for (uint32 i = 0; i < data.size() && i < kNoHandle; ++i) {
        if (data[i].address().isSameAddress(address)) return i;
    }
    return kNoHandle;
}

std::vector<Address>::const_iterator FadeTimeDataPool::findAddress(std::vector<Address> const& list,
                                                                   Address const& address) {
    return std::find_if(list.begin(), list.end(), [&](Address const& a) { return a.isSameAddress(address); });
}

// Takes the partner of the changed database as target, whichever side of the pair changed, and
// returns 0 for a database in no pair. With the pair {2, 7}, a change in 7 is written to 2 with
// kMirrorFactor; when that write is reported here in turn, it stops the entry subscribed under 2
// and goes no further.
uint32 FadeTimeDataPool::onFoundChangedParameter(PDB::IParameterDB& db, uint32 c, uint32 a, uint32 x, uint32 y,
                                                 HVariant const& value, uint8 factor) {
    uint32 const id = db.instanceId();
    uint32 target = getFadeTimePDBInstanceId(id);
    if (target == kAll) {
        target = getOriginalPDBInstanceId(id);
        if (target == kAll || factor == kFadeStepFactor) return 0;
    }
    Address named;
    named.database = id;
    named.component = c;
    named.address = a;
    uint32 const entry = findAddress(m_data, named);
    if (entry != kNoHandle && !m_data[entry].isFree()) {
        (void)m_data[entry].set(nullptr, x, y, FadingData::m_StopForcelyFunc);
    }
    // Has to follow the stop above: a forwarded change must still end the fade on its element, and
    // is just kept from being forwarded again.
    if (factor == kMirrorFactor) return 0;
    if (m_holdMirror) {
        m_heldMirror.push_back(MirrorWrite{target, c, a, x, y, value});
        return 0;
    }
    return PDB::gPDBCollection[target].setVariant(c, a, x, y, value, kMirrorFactor);
}

uint32 FadeTimeDataPool::releaseMirrorWrites() {
    // Cleared before the loop, so a change reported during these writes is forwarded directly.
    // Appending it to the list being walked could invalidate the reference held to the current
    // write.
    m_holdMirror = false;
    uint32 result = 0;
    for (size_t i = 0; i < m_heldMirror.size();) {
        PDB::IParameterDB& db = PDB::gPDBCollection[m_heldMirror[i].target];
        // Each write still takes the lock itself (nested, so cheap): a refused outer lock
        // leaves them answering as they always did.
        bool const locked = HLIB_SUCCEEDED(db.writeLock());
        // One lock covers a run of neighbouring writes to the same target, which keeps the order
        // they were found in. Targets 7, 7, 9, 7 make three runs.
        size_t j = i;
        for (; j < m_heldMirror.size() && m_heldMirror[j].target == m_heldMirror[i].target; ++j) {
            MirrorWrite const& w = m_heldMirror[j];
            result |= db.setVariant(w.c, w.a, w.x, w.y, w.value, kMirrorFactor);
        }
        if (locked) (void)db.writeUnlock();
        i = j;
    }
    m_heldMirror.clear();
    return result;
}

uint32 FadeTimeDataPool::getOriginalPDBInstanceId(uint32 id) const {
    return id < m_originalIds.size() ? m_originalIds[id] : kAll;
}

// An id beyond the table gives kAll, which also covers kAll itself and calls made before
// initialize, when the tables are empty.
uint32 FadeTimeDataPool::getFadeTimePDBInstanceId(uint32 id) const {
    return id < m_fadeTimeIds.size() ? m_fadeTimeIds[id] : kAll;
}

bool FadeTimeDataPool::resolveCounts(Address const& address, uint32& numX, uint32& numY) const {
    PDB::ParameterInfo const& info = originalDB(address).paramInfo(address.component, address.address);
    uint32 const xSize = info.xSize();
    uint32 const ySize = info.ySize();
    // Checked before the subtractions below, which would wrap for a start outside the array. With
    // xSize 8 and x 3, an all-ones count becomes 5.
    if (address.x >= xSize || address.y >= ySize) return false;
    numX = address.numX == kAll ? xSize - address.x : address.numX;
    numY = address.numY == kAll ? ySize - address.y : address.numY;
    // The sums are made in 64 bits because a large count could wrap in 32: x 2 with numX
    // 0xFFFFFFFE would come to 0 and pass.
    return numX != 0 && numY != 0 && static_cast<uint64>(address.x) + numX <= xSize &&
           static_cast<uint64>(address.y) + numY <= ySize;
}

uint32 FadeTimeDataPool::copyFromOriginal(Address const& address, uint32 numX, uint32 numY, uint8 factor) {
    PDB::IParameterDB& original = originalDB(address);
    // The whole array is read in one call, and a failure up to that point leaves the shadow
    // untouched. The counts passed in are not used on this path.
    if (address.isWholeParameter()) {
        PDB::LocalParameterArray values;
        uint32 result = values.initialize(original.paramInfo(address.component, address.address));
        if (HLIB_FAILED(result)) return result;
        result = original.getVariants(values, address.component, address.address, 0);
        if (HLIB_FAILED(result)) return result;
        return setValueAllDirectly(address, values, factor);
    }
    uint32 result = 0;
    for (uint32 i = 0; i < numX; ++i) {
        for (uint32 j = 0; j < numY; ++j) {
            HVariant value;
            uint32 const read =
                original.getVariant(value, address.component, address.address, address.x + i, address.y + j, nullptr, 0);
            if (HLIB_FAILED(read)) {
                result |= read;
                continue;
            }
            // Written through the guard, so recall-safe elements inside the rectangle keep their
            // shadow values.
            result |= setValueDirectly(address, address.x + i, address.y + j, value, factor);
        }
    }
    return result;
}

PDB::IParameterDB& FadeTimeDataPool::originalDB(Address const& address) const {
    return PDB::gPDBCollection[address.database];
}

// Reads address.database as the id of an original and looks up its partner, so addresses given to
// the pool's value methods must name the original, not the shadow.
PDB::IParameterDB& FadeTimeDataPool::shadowDB(Address const& address) const {
    return PDB::gPDBCollection[getFadeTimePDBInstanceId(address.database)];
}

}  // namespace FADETIME
