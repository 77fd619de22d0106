/*
 * Keeps the values of one parameter as an x by y array: typed storage, one factor byte per
 * position and a description with limits and defaults. A write enters through setVariant, which
 * clamps, drops a value equal to the stored one, then stores, records the factor and tells the
 * callback; with a real strategy its hooks run around these steps. Limits, hook flag, write kind
 * and the raw data pointer are cached, so a change of description, strategy or storage must be
 * followed by noteBinding or the ImageNote guard. Recall and import either work on the storage
 * directly or replay values through setVariant.
 */
#include "pdb_ParameterArray.h"

#include "hlib_cfg.h"
#include "pdb_IParameterDB.h"
#include "pdb_ParameterArrayInternal.h"
#include "pdb_ParameterDBNULL.h"
#include "pdb_RawArray.h"

#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

namespace PDB {

namespace {

// The base's own object does nothing in any hook: the read and write paths skip its calls and
// the scratch description they would need.
bool runsHooks(ParameterStrategy const* strategy) { return strategy != ParameterStrategy::getNullObject(); }

const char kSrc[] = "lib/PDB/pdb_ParameterArray";

uint32 minOf(uint32 a, uint32 b) { return a < b ? a : b; }

// Brings v into [min, max]; PDB_S_CLAMPED when it had to.
template <typename T> uint32 clampInto(T& v, T min, T max) {
    // For floats both comparisons are false on a NaN, so it comes back unchanged with PDB_OK. With
    // limits 0 and 255, a value of 300 becomes 255 and the flag is returned; 255 itself passes
    // unflagged.
    if (v < min) {
        v = min;
        return PDB_S_CLAMPED;
    }
    if (v > max) {
        v = max;
        return PDB_S_CLAMPED;
    }
    return PDB_OK;
}

// Descriptions a strategy may fill in place of an array's own, one per level of nested writes on
// this thread (a hook writes through the same path again). They are made once per thread, so a
// write builds and destroys none; a slot is offered empty: one a strategy filled and returned is
// emptied before its next use. Deeper levels get a description of their own.
constexpr size_t kScratchLevels = 4;

// depth counts the slots in use, so the next write takes info[depth]. filled[i] remembers that
// slot i still holds what an earlier strategy put there.
struct ScratchLevels {
    ParameterInfo info[kScratchLevels];
    bool filled[kScratchLevels] = {};
    size_t depth = 0;
};

// One set per thread, so slots are handed out without a lock; a reference into it must not outlive
// the write that took the slot.
thread_local ScratchLevels tl_scratch;

// Taken on first use, given back at the end of the write.
class ScratchInfo {
public:
    ScratchInfo() = default;
    // Scopes on a thread end in reverse order, so lowering depth by one frees exactly the slot
    // this object took. A description from the heap leaves depth alone.
    ~ScratchInfo() {
        if (m_levels != nullptr) {
            --m_levels->depth;
        }
    }
    ScratchInfo(ScratchInfo const&) = delete;
    ScratchInfo& operator=(ScratchInfo const&) = delete;

    // Call it once per object: a second call would take another slot, while the destructor gives
    // back a single one. Nested writes at depth 0 to 3 get slots; a fifth finds depth 4 and
    // allocates its own description.
    ParameterInfo& work() {
        ScratchLevels& levels = tl_scratch;
        if (levels.depth >= kScratchLevels) {
            m_own.reset(new ParameterInfo());
            m_info = m_own.get();
            return *m_info;
        }
        m_levels = &levels;
        m_level = levels.depth++;
        // Emptying waits until the slot is needed again, so a write whose strategy left the
        // scratch alone pays nothing for it.
        if (levels.filled[m_level]) {
            levels.info[m_level] = ParameterInfo();
            levels.filled[m_level] = false;
        }
        m_info = &levels.info[m_level];
        return *m_info;
    }
    // The description in force as the strategy returned it; a filled slot is noted for emptying.
    ParameterInfo const& proxy(ParameterInfo const& returned) {
        // A strategy may answer with the array's own description instead of the scratch one; the
        // address tells which. A heap description needs no mark because it dies with this object.
        // The call that yields the argument has run work() by then, so m_info is set.
        if (&returned == m_info && m_levels != nullptr) {
            m_levels->filled[m_level] = true;
        }
        return returned;
    }

private:
    // Stays null until a slot is taken, and also when the heap description is used; the destructor
    // and proxy() rely on that.
    ScratchLevels* m_levels = nullptr;
    size_t m_level = 0;
    ParameterInfo* m_info = nullptr;
    std::unique_ptr<ParameterInfo> m_own;
};

}  // namespace

// Refreshes the cached data pointer, write kind and image slot when the scope ends, on early error
// returns too. Declared first in a method, it is destroyed last and so sees the final state.
// Without it m_plain and the slot would keep pointing into deleted storage.
struct ParameterArray::ImageNote {
    ParameterArray& array;
    ~ImageNote() {
        array.notePlainStorage();
        array.noteImage();
    }
};

// The object is never deleted, so arrays destroyed during program shutdown can still call it.
DummyParameterArrayCallback& DummyParameterArrayCallback::getNullObject() {
    static DummyParameterArrayCallback* const instance = new DummyParameterArrayCallback();
    return *instance;
}

// Binding pointers start at null objects, so methods call through them without a null test.
// m_factors is the exception: it is null until initialize or duplicate allocates it.
ParameterArray::ParameterArray()
    : m_storage(&RawArrayNull::getNullObject()), m_factors(nullptr), m_heap(0),
      m_db(&ParameterDBNULL::getNullObject()), m_componentIndex(0), m_addressIndex(0),
      m_callback(&DummyParameterArrayCallback::getNullObject()), m_strategy(ParameterStrategy::getNullObject()) {}

// Delegating first gives the members valid values, which the assignment needs because its
// initialize begins by finalizing this object.
ParameterArray::ParameterArray(ParameterArray const& src) : ParameterArray() {
    *this = src;
}

// The cast selects the interface assignment, which keeps this object's own binding. The new array
// therefore takes description and values but stays bound to the null database, callback and
// strategy.
ParameterArray::ParameterArray(IParameterArray const& src) : ParameterArray() {
    static_cast<IParameterArray&>(*this) = src;
}

// Takes over the binding as well as the values: database, indices, callback and strategy. Factors
// are not copied; each position gets 255. As the callback is shared with the source, the duplicate
// step reports its change there.
ParameterArray& ParameterArray::operator=(ParameterArray const& src) {
    // initialize drops storage and description before anything is copied, so assigning an array to
    // itself would lose its values.
    if (this == &src) {
        return *this;
    }
    (void)initialize(*src.m_db, src.m_componentIndex, src.m_addressIndex, src.m_info, src.m_callback,
                     src.m_strategy, 0);
    (void)duplicate(src, 255, 0);
    return *this;
}

// Unlike the assignment from a ParameterArray, this keeps the database, indices, callback and
// strategy of the target and takes only description and values.
IParameterArray& ParameterArray::operator=(IParameterArray const& src) {
    if (this == &src) {
        return *this;
    }
    IParameterDB& db = *m_db;
    uint32 const c = m_componentIndex;
    uint32 const a = m_addressIndex;
    IParameterArrayCallback* const callback = m_callback;
    ParameterStrategy const* const strategy = m_strategy;
    (void)initialize(db, c, a, src.paramInfo(), callback, strategy, 0);
    (void)duplicate(src, 255, 0);
    return *this;
}

// finalize also refreshes an attached image slot, so the slot must outlive the array or be
// detached first with attachImageSlot(nullptr).
ParameterArray::~ParameterArray() {
    finalize();
}

// The null storage is shared and must not be deleted. Putting it back keeps m_storage non-null,
// but m_plain still holds the old address until notePlainStorage runs.
void ParameterArray::destroyStorage() {
    if (m_storage != &RawArrayNull::getNullObject()) {
        delete m_storage;
    }
    m_storage = &RawArrayNull::getNullObject();
}

// Returns the array to its unbound state. The attached slot stays attached and is rewritten to
// describe the emptied array when the note goes out of scope.
uint32 ParameterArray::finalize() {
    ImageNote const note{*this};
    m_info.clear();
    destroyStorage();
    delete[] m_factors;
    m_factors = nullptr;
    m_heap = 0;
    m_db = &ParameterDBNULL::getNullObject();
    m_componentIndex = 0;
    m_addressIndex = 0;
    m_callback = &DummyParameterArrayCallback::getNullObject();
    m_strategy = ParameterStrategy::getNullObject();
    // Comes after the description and strategy are reset, since it derives the cached limits and
    // the hook flag from them.
    noteBinding();
    return PDB_OK;
}

// Converts the limits once into each number form, so that a write without hooks reads a ready pair
// instead of converting variants. Run it after each change of m_info or m_strategy; otherwise
// writes clamp to old limits or skip the new strategy.
void ParameterArray::noteBinding() {
    m_hooks = runsHooks(m_strategy);
    m_bounds.minU = m_info.minValue().toUInt32();
    m_bounds.maxU = m_info.maxValue().toUInt32();
    m_bounds.minS = m_info.minValue().toInt32();
    m_bounds.maxS = m_info.maxValue().toInt32();
    m_bounds.minF = m_info.minValue().toFloat();
    m_bounds.maxF = m_info.maxValue().toFloat();
    noteWriteKind();
}

namespace {

// The element types of plain storages, by the C type a storage class holds.
constexpr uint8 kPlainNone = 0, kPlainS8 = 1, kPlainS16 = 2, kPlainS32 = 3, kPlainU8 = 4, kPlainU16 = 5,
                kPlainU32 = 6, kPlainF32 = 7;

// What a write without hooks does: the checked path, or a number of one kind group into plain
// storage of one type (group + kPlain...).
constexpr uint8 kWriteChecked = 0, kWriteUnsigned = 8, kWriteSigned = 16, kWriteFloat = 24;

template <typename T> bool holds(IRawArray* storage, uint8 type, uint8& out, void*& data) {
    // The element type is taken from the storage class, not from the description, because the
    // returned pointer will be written through as T. The two outputs are set only on a match.
    if (auto* typed = dynamic_cast<RawArray<T>*>(storage)) {
        out = type;
        data = typed->dataPtr(0);
        return true;
    }
    return false;
}

// v as the storage of T compares it (its getUInt32/getSInt32/getFloat) and stores it (set*).
template <typename T, typename V> int storeAs(void* data, uint32 pos, V v) {
    // Returns 0 when the element already holds v and 1 after a store; the caller changes factor,
    // store count and callback only on 1. The comparison is done in V, so an unsigned char element
    // of 200 matches an int32 of 200.
    T* const element = static_cast<T*>(data) + pos;
    // A NaN equals nothing, itself included, so writing one counts as a store each time.
    if constexpr (std::is_floating_point_v<V>) {
        if (*element == v) {
            return 0;
        }
    } else if (static_cast<V>(*element) == v) {
        return 0;
    }
    *element = static_cast<T>(v);
    return 1;
}

}  // namespace

// The chain stops at the first matching class. With invalid storage or no match the type stays
// kPlainNone and the pointer null, and noteWriteKind then chooses kWriteChecked.
void ParameterArray::notePlainStorage() {
    uint8 type = kPlainNone;
    void* data = nullptr;
    IRawArray* const s = m_storage->isValid() ? m_storage : nullptr;
    (void)(s != nullptr &&
           (holds<signed char>(s, kPlainS8, type, data) || holds<short>(s, kPlainS16, type, data) ||
            holds<int>(s, kPlainS32, type, data) || holds<unsigned char>(s, kPlainU8, type, data) ||
            holds<unsigned short>(s, kPlainU16, type, data) || holds<unsigned int>(s, kPlainU32, type, data) ||
            holds<float>(s, kPlainF32, type, data)));
    m_plainType = type;
    m_plain = data;
    noteWriteKind();
}

// The write without hooks of a number v of the description's kind into plain storage of T: clamped,
// compared and stored as the storage's own accessors would do it.
template <typename T, typename V>
uint32 ParameterArray::writePlain(uint32 pos, V v, V min, V max, uint8 factor) {
    // Clamping comes before the comparison: with a maximum of 100 already stored, writing 150
    // returns PDB_S_CLAMPED but stores nothing, keeps the old factor and raises no callback.
    uint32 const clampFlag = clampInto(v, min, max);
    if (storeAs<T>(m_plain, pos, v) != 0) {
        ++m_stores;
        m_factors[pos] = factor;
        (void)m_callback->onNeedToSetDirty(m_addressIndex, pos, m_db->_IsRecalling());
    }
    return clampFlag;
}

// v of one number kind into whichever integer type the plain storage holds.
template <typename V>
uint32 ParameterArray::writeInPlain(uint32 pos, V v, V min, V max, uint8 factor) {
    // V, from the description, decides how the value is clamped and compared; the storage type
    // decides only the width it is written with. The position must have been range checked by the
    // caller.
    switch (m_plainType) {
        case kPlainS8:
            return writePlain<signed char>(pos, v, min, max, factor);
        case kPlainS16:
            return writePlain<short>(pos, v, min, max, factor);
        case kPlainS32:
            return writePlain<int>(pos, v, min, max, factor);
        case kPlainU8:
            return writePlain<unsigned char>(pos, v, min, max, factor);
        case kPlainU16:
            return writePlain<unsigned short>(pos, v, min, max, factor);
        default:  // kPlainU32: an integer write kind is noted for no other storage
            return writePlain<unsigned int>(pos, v, min, max, factor);
    }
}

// Depends on the hook flag, the description's kind and the plain storage, which is why both
// noteBinding and notePlainStorage end by calling it.
void ParameterArray::noteWriteKind() {
    // Integers over integer storages, floats over the float storage: there the storage's
    // accessors are plain casts. Every other pairing converts through its own accessors.
    uint8 group = kWriteChecked;
    switch (typeKind(m_info.type())) {
        case PDB_KIND_UINT:
        case PDB_KIND_BOOL:
            group = m_plainType != kPlainF32 ? kWriteUnsigned : kWriteChecked;
            break;
        case PDB_KIND_SINT:
            group = m_plainType != kPlainF32 ? kWriteSigned : kWriteChecked;
            break;
        case PDB_KIND_FLOAT:
            group = m_plainType == kPlainF32 ? kWriteFloat : kWriteChecked;
            break;
        default:
            break;
    }
    // The code is the group plus the element type: unsigned numbers over unsigned short give 8 + 5
    // = 13, and setVariant gets the group back with 13 & ~7 = 8. Element types must therefore stay
    // below 8 and groups be multiples of 8. A strategy with hooks rules the direct path out.
    m_writeKind = !m_hooks && m_plain != nullptr && m_plainType != kPlainNone && group != kWriteChecked
                      ? static_cast<uint8>(group + m_plainType)
                      : kWriteChecked;
}

// The slot is borrowed and filled at once, then refreshed whenever an ImageNote ends. Null
// detaches it.
void ParameterArray::attachImageSlot(detail::ImageSlot* slot) {
    m_slot = slot;
    noteImage();
}

void ParameterArray::noteImage() const {
    if (m_slot == nullptr) {
        return;
    }
    detail::ImageSlot& slot = *m_slot;
    bool const valid = m_storage->isValid();
    uint8 const type = m_info.type();
    // The slot receives addresses, not copies: both pointers are good only until the storage or
    // the factors are next replaced. Invalid storage is published as null data with 0 bytes.
    slot.data = valid ? static_cast<uint8*>(m_storage->dataPtr(0)) : nullptr;
    slot.factors = m_factors;
    slot.bytes = valid ? m_storage->totalSize() : 0;
    slot.count = m_storage->totalNum();
    slot.hash = m_info.addressHash();
    slot.itemSize = m_info.itemSize();
    slot.xSize = m_info.xSize();
    slot.ySize = m_info.ySize();
    slot.attr = m_info.attr();
    slot.type = type;
    // Copied as memory only where the storage reads an image of the description's own type and
    // item size as one block; every other array reads it itself.
    detail::ImageSlot::Copy copy = detail::ImageSlot::kCopyNone;
    // The image of such a layout is the storage's memory rounded up to 4 bytes, and a record that
    // describes it is sound exactly when that fits.
    if (valid && m_factors != nullptr && m_storage->type() == type && slot.count == m_info.totalNum() &&
        slot.xSize >= 1 && slot.ySize >= 1 &&
        calcTotalSize64(type, slot.itemSize, slot.count) == roundUp4(slot.bytes)) {
        // Reached only when type, element count and size agree; 6 bytes of storage, for example,
        // must match an image of 8. The kind then decides whether the memory is copied as bytes or
        // as bits.
        switch (typeKind(type)) {
            case PDB_KIND_UINT:
            case PDB_KIND_SINT:
            case PDB_KIND_FLOAT:
                // A number is copied as bytes only if the description's item size equals the low
                // four bits of its type code; otherwise copy stays kCopyNone.
                copy = m_info.itemSize() == (type & 0x0Fu) ? detail::ImageSlot::kCopyBytes : copy;
                break;
            case PDB_KIND_BOOL:
                copy = detail::ImageSlot::kCopyBits;
                break;
            case PDB_KIND_STRING:
            case PDB_KIND_BINARY:
                // Strings and binaries need equal item sizes in storage and description, since a
                // block copy cannot re-space the elements.
                copy = m_storage->itemSize() == m_info.itemSize() && m_info.itemSize() <= 65536
                           ? detail::ImageSlot::kCopyBytes
                           : copy;
                break;
            default:
                break;
        }
    }
    slot.copy = copy;
}

void ParameterArray::defaultOf(HVariant& value, uint32 x, uint32 y) const {
    // The strategy is called even when it is the null object, which leaves the description's
    // default in place.
    value = m_info.defaultValue();
    (void)m_strategy->getDefaultValueProc(*m_db, m_componentIndex, m_addressIndex, x, y, m_info, value);
}

// Writes to the storage directly, past clamping, factors and the callback. It has to, because it
// runs before the factor array for the new storage has been allocated.
void ParameterArray::fillDefaults() {
    HVariant value;
    for (uint32 y = 0; y < m_info.ySize(); ++y) {
        for (uint32 x = 0; x < m_info.xSize(); ++x) {
            defaultOf(value, x, y);
            (void)m_storage->setVariant(XYToPos(x, y), value);
        }
    }
}

void ParameterArray::setAllFactors(uint8 factor) {
    if (m_factors != nullptr) {
        std::memset(m_factors, factor, m_storage->totalNum());
    }
}

bool ParameterArray::allocateFactors(uint32 count, uint8 factor) {
    delete[] m_factors;
    // An empty array still gets one byte, so a null m_factors means failure or no factors, not a
    // count of 0. The old factors are gone even when the allocation fails.
    m_factors = new (std::nothrow) uint8[count == 0 ? 1 : count];
    if (m_factors == nullptr) {
        return false;
    }
    std::memset(m_factors, factor, count);
    return true;
}

uint32 ParameterArray::initialize(IParameterDB& db, uint32 componentIndex, uint32 addressIndex,
                                  ParameterInfo const& info, IParameterArrayCallback* callback,
                                  ParameterStrategy const* strategy, HLIB::HeapId heap) {
    // info must not refer to this array's own description: finalize clears m_info before info is
    // copied.
    ImageNote const note{*this};
    finalize();
    m_info = info;
    m_db = &db;
    m_componentIndex = componentIndex;
    m_addressIndex = addressIndex;
    m_callback = callback != nullptr ? callback : &DummyParameterArrayCallback::getNullObject();
    m_strategy = strategy != nullptr ? strategy : ParameterStrategy::getNullObject();
    noteBinding();
    if (!m_info.isValid()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        finalize();
        return PDB_E_ARG;
    }
    // Starts as null so that the failure branch may delete it whether or not createRawArray
    // produced an object.
    IRawArray* storage = nullptr;
    uint32 const r = createRawArray(storage, m_info.type(), m_info.itemSize(), m_info.totalNum(), heap);
    if (HLIB_FAILED(r) || !storage->isValid()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        delete storage;
        finalize();
        // Creation can succeed and still yield invalid storage; that case is reported as
        // PDB_E_NOMEM, since r holds no error to pass on.
        return HLIB_FAILED(r) ? r : PDB_E_NOMEM;
    }
    m_storage = storage;
    m_heap = heap;
    // The binding is already set at this point because the strategy receives the database, indices
    // and description when asked for defaults.
    fillDefaults();
    if (!allocateFactors(m_storage->totalNum(), 255)) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        finalize();
        return PDB_E_NOMEM;
    }
    return PDB_OK;
}

uint32 ParameterArray::posToXY(uint32& x, uint32& y, uint32 pos) const {
    return detail::positionToXY(m_info, m_storage->totalNum(), x, y, pos);
}

// ---- the write path

uint32 ParameterArray::setVariant(uint32 x, uint32 y, HVariant const& value, uint8 factor) {
    // Ahead of every path, because pos indexes the plain data and m_factors without a further
    // test.
    if (!checkPosRange(x, y)) {
        return PDB_E_ARG;
    }
    uint32 const pos = XYToPos(x, y);
    // Without hooks nothing reads a description or a variant of the write: a number is clamped,
    // compared and stored as itself, as the variants below would do it; in plain storage directly.
    switch (m_writeKind & ~uint8{7}) {
        // The mask removes the element type and leaves the group: 19, signed over int storage,
        // becomes 16. Booleans share the unsigned group.
        case kWriteUnsigned:
            return writeInPlain(pos, value.toUInt32(), m_bounds.minU, m_bounds.maxU, factor);
        case kWriteSigned:
            return writeInPlain(pos, value.toInt32(), m_bounds.minS, m_bounds.maxS, factor);
        case kWriteFloat:
            return writePlain<float>(pos, value.toFloat(), m_bounds.minF, m_bounds.maxF, factor);
        default:
            break;
    }
    // Reached without hooks when the storage is not plain or its type does not pair with the
    // description's kind; the storage's own accessors then do the conversion.
    if (!m_hooks) {
        uint32 clampFlag = PDB_OK;
        switch (typeKind(m_info.type())) {
            case PDB_KIND_UINT:
            case PDB_KIND_BOOL: {
                uint32 v = value.toUInt32();
                clampFlag = clampInto(v, m_bounds.minU, m_bounds.maxU);
                // An equal value ends the write here: the old factor stays and the callback is not
                // told, though a clamp is still reported.
                if (v == m_storage->getUInt32(pos)) {
                    return clampFlag;
                }
                (void)m_storage->setUInt32(pos, v);
                break;
            }
            case PDB_KIND_SINT: {
                int32 v = value.toInt32();
                clampFlag = clampInto(v, m_bounds.minS, m_bounds.maxS);
                if (v == m_storage->getSInt32(pos)) {
                    return clampFlag;
                }
                (void)m_storage->setSInt32(pos, v);
                break;
            }
            case PDB_KIND_FLOAT: {
                // A NaN passes both tests, is stored as it is and equals nothing.
                float v = value.toFloat();
                clampFlag = clampInto(v, m_bounds.minF, m_bounds.maxF);
                if (v == m_storage->getFloat(pos)) {
                    return clampFlag;
                }
                (void)m_storage->setFloat(pos, v);
                break;
            }
            default:
                // Strings and binaries go to the checked path even without hooks, as they need the
                // variant type test there.
                return setVariantChecked(x, y, pos, value, factor);
        }
        // Common end of the three number kinds. Value and factor are in place before the callback
        // runs, so it finds the new state if it reads the array.
        ++m_stores;
        m_factors[pos] = factor;
        (void)m_callback->onNeedToSetDirty(m_addressIndex, pos, m_db->_IsRecalling());
        return clampFlag;
    }
    return setVariantChecked(x, y, pos, value, factor);
}

uint32 ParameterArray::setVariantChecked(uint32 x, uint32 y, uint32 pos, HVariant const& value, uint8 factor) {
    // The proxy's scratch description is taken only for a strategy that may fill it.
    ScratchInfo scratch;
    // The strategy may supply limits for this one position. The reference can point into scratch,
    // which therefore has to live until the end of the write.
    ParameterInfo const& proxy =
        runsHooks(m_strategy) ? scratch.proxy(m_strategy->getParameterInfoProxyProc(
                                    *m_db, m_componentIndex, m_addressIndex, x, y, m_info, scratch.work()))
                              : m_info;
    // Numbers are compared with the stored element as the variants would compare them; the
    // variants are built only for a write that goes on.
    uint32 clampFlag = PDB_OK;
    // chosen is the clamped value to store. old stays empty for numbers, which compare against the
    // storage directly, and is filled later only if hooks need it.
    HVariant chosen;
    HVariant old;
    switch (typeKind(m_info.type())) {
        case PDB_KIND_UINT:
        case PDB_KIND_BOOL: {
            uint32 v = value.toUInt32();
            if (v < proxy.minValue().toUInt32()) {
                v = proxy.minValue().toUInt32();
                clampFlag = PDB_S_CLAMPED;
            } else if (v > proxy.maxValue().toUInt32()) {
                v = proxy.maxValue().toUInt32();
                clampFlag = PDB_S_CLAMPED;
            }
            if (v == m_storage->getUInt32(pos)) {
                return clampFlag;
            }
            chosen.setUInt32(v);
            break;
        }
        case PDB_KIND_SINT: {
            int32 v = value.toInt32();
            if (v < proxy.minValue().toInt32()) {
                v = proxy.minValue().toInt32();
                clampFlag = PDB_S_CLAMPED;
            } else if (v > proxy.maxValue().toInt32()) {
                v = proxy.maxValue().toInt32();
                clampFlag = PDB_S_CLAMPED;
            }
            if (v == m_storage->getSInt32(pos)) {
                return clampFlag;
            }
            chosen.setInt32(v);
            break;
        }
        case PDB_KIND_FLOAT: {
            float v = value.toFloat();
            // A NaN passes both tests, is stored as it is and equals nothing.
            if (proxy.minValue().toFloat() > v) {
                v = proxy.minValue().toFloat();
                clampFlag = PDB_S_CLAMPED;
            } else if (v > proxy.maxValue().toFloat()) {
                v = proxy.maxValue().toFloat();
                clampFlag = PDB_S_CLAMPED;
            }
            if (v == m_storage->getFloat(pos)) {
                return clampFlag;
            }
            chosen.setFloat(v);
            break;
        }
        case PDB_KIND_STRING:
        case PDB_KIND_BINARY:
            // No conversion is attempted here: a string parameter takes only a STR variant and a
            // binary one only BIN.
            if (value.getType() != (typeKind(m_info.type()) == PDB_KIND_STRING ? HVariant::STR : HVariant::BIN)) {
                return PDB_E_TYPE;
            }
            // The storage cuts an over-long value: it compares unequal to its cut stored form.
            (void)m_storage->getVariant(old, pos);
            if (!(value != old)) {
                return clampFlag;
            }
            chosen = value;
            break;
        default:
            hlib_cfg_dbgbrk(kSrc, __LINE__);
            return PDB_E_TYPE;
    }
    bool const checks = runsHooks(m_strategy);
    bool const links = checks;
    // Must come before the store below, or the hooks would receive the new value as the old one.
    // Strings and binaries read theirs for the comparison already.
    if (!old.isValid() && (checks || links)) {
        (void)m_storage->getVariant(old, pos);
    }
    ParameterStrategy::CheckResult const check =
        checks ? m_strategy->checkSetParameterProc(*m_db, m_componentIndex, m_addressIndex, x, y, proxy, chosen, old,
                                                   factor, m_factors[pos])
               : ParameterStrategy::CheckResult();
    // On refusal the stored value and factor stay as they were, and the callback gets an error
    // with the clamp flag instead of a change.
    if (check.canSet()) {
        (void)m_storage->setVariant(pos, chosen);
        ++m_stores;
        m_factors[pos] = factor;
        // Links are suppressed while the link hook runs, so a write it makes through the same
        // database does not start links in turn. The hook runs after the store and is given both
        // the old and the new value.
        if (links && !m_db->_IsLinkSuppressed()) {
            (void)m_db->_SuppressLink();
            (void)m_strategy->linkParameterProc(*m_db, m_componentIndex, m_addressIndex, x, y, proxy, chosen, old,
                                                factor);
            (void)m_db->_UnsuppressLink();
        }
        (void)m_callback->onNeedToSetDirty(m_addressIndex, pos, m_db->_IsRecalling());
    } else {
        (void)m_callback->onErrorOccured(m_addressIndex, x, y, clampFlag);
    }
    // Joins the check's result with the clamp flag. A clamped write that succeeded is thus not
    // PDB_OK; test for failure with HLIB_FAILED.
    return check.toHERR() | clampFlag;
}

// Goes through the normal write, so the default is clamped and hooks run. If the element already
// equals it, the factor passed in is not recorded.
uint32 ParameterArray::setDefault(uint32 x, uint32 y, uint8 factor) {
    HVariant value;
    defaultOf(value, x, y);
    return setVariant(x, y, value, factor);
}

// Records the factor and reports the position without touching the value. Unlike a write, it
// reports even if nothing differs, and m_stores does not change.
uint32 ParameterArray::setDirty(uint32 x, uint32 y, uint8 factor) {
    if (!checkPosRange(x, y)) {
        return PDB_E_ARG;
    }
    uint32 const pos = XYToPos(x, y);
    m_factors[pos] = factor;
    return m_callback->onNeedToSetDirty(m_addressIndex, pos, m_db->_IsRecalling());
}

uint32 ParameterArray::setVariants(IParameterArray const& src, uint8 factor) {
    return detail::writeOverlap(*this, src, factor);
}

// ---- reads

uint32 ParameterArray::getVariant(HVariant& out, uint32 x, uint32 y, uint8* factorOut, uint32 option) const {
    // factorOut is filled on failure too, with 255, while a position out of range leaves out
    // untouched.
    if (!checkPosRange(x, y)) {
        if (factorOut != nullptr) {
            *factorOut = 255;
        }
        return PDB_E_ARG;
    }
    uint32 const pos = XYToPos(x, y);
    uint32 const r = m_storage->getVariant(out, pos);
    if (HLIB_FAILED(r)) {
        if (factorOut != nullptr) {
            *factorOut = 255;
        }
        return r;
    }
    if (factorOut != nullptr) {
        *factorOut = m_factors[pos];
    }
    // With hooks the strategy sees the raw value last and may replace it; its result then becomes
    // the result of the read.
    if (!m_hooks) {
        return PDB_OK;
    }
    return m_strategy->getParameterProxyProc(*m_db, m_componentIndex, m_addressIndex, x, y, m_info, out, option);
}

uint32 ParameterArray::getVariants(IParameterArray& dst, uint32 option) const {
    // Option 0 asks for a plain copy, which bypasses the read hook and passes 255 as the factor.
    // Other options read element by element through the hook and write each value with its own
    // factor.
    if (option == 0) {
        return dst.duplicate(*this, 255, 0);
    }
    (void)dst.resize(m_info.xSize(), m_info.ySize(), true, 255);
    HVariant v;
    for (uint32 y = 0; y < m_info.ySize(); ++y) {
        for (uint32 x = 0; x < m_info.xSize(); ++x) {
            uint8 f = 255;
            (void)getVariant(v, x, y, &f, option);
            (void)dst.setVariant(x, y, v, f);
        }
    }
    return PDB_OK;
}

uint32 ParameterArray::getDefault(HVariant& out, uint32 x, uint32 y) const {
    defaultOf(out, x, y);
    return PDB_OK;
}

uint32 ParameterArray::getRange(HVariant& min, HVariant& max, uint32 x, uint32 y) const {
    ScratchInfo scratch;
    ParameterInfo const& proxy =
        runsHooks(m_strategy) ? scratch.proxy(m_strategy->getParameterInfoProxyProc(
                                    *m_db, m_componentIndex, m_addressIndex, x, y, m_info, scratch.work()))
                              : m_info;
    // The limits are handed out here, while the scratch slot that may hold them still belongs to
    // this call.
    min = proxy.minValue();
    max = proxy.maxValue();
    return PDB_OK;
}

// 255 is also the factor that initialize gives each position, so the result alone does not show
// that a position was out of range.
uint8 ParameterArray::getFactor(uint32 x, uint32 y) const {
    return checkPosRange(x, y) ? m_factors[XYToPos(x, y)] : 255;
}

// ---- copies

uint32 ParameterArray::duplicate(IParameterArray const& src, uint8 factor, HLIB::HeapId heap) {
    ImageNote const note{*this};
    if (!m_storage->isValid()) {
        // The binding arguments are evaluated before initialize finalizes the array, so the
        // present database, callback and strategy survive the reset.
        uint32 const r = initialize(*m_db, m_componentIndex, m_addressIndex, src.paramInfo(), m_callback,
                                    m_strategy, 0);
        if (HLIB_FAILED(r)) {
            return r;
        }
    } else if (src.paramInfo().type() != m_info.type()) {
        // A bound array keeps its storage class: values of another type cannot be taken over.
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_TYPE;
    }
    uint32 const r = m_storage->duplicate(src.params(), heap);
    if (HLIB_FAILED(r)) {
        return r;
    }
    // Taken over only after the storage copy succeeded, so a failed copy leaves description and
    // factors as they were. The limits may differ even with equal types, hence the new
    // noteBinding.
    m_info = src.paramInfo();
    noteBinding();
    if (!allocateFactors(m_storage->totalNum(), factor)) {
        // Without factors no position may stay inside: the values go, the binding stays.
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        m_info.clear();
        noteBinding();
        destroyStorage();
        return PDB_E_NOMEM;
    }
    (void)m_callback->onNeedToSetDirty(m_addressIndex, 0xFFFFFFFFu, m_db->_IsRecalling());
    return PDB_OK;
}

uint32 ParameterArray::resize(uint32 numX, uint32 numY, bool keep, uint8 factor) {
    ImageNote const note{*this};
    // A full copy, binding included, from which the failure branches restore the values. Old
    // factors are not kept: each position ends with the factor passed in, also after a restore.
    ParameterArray const backup(*this);
    uint32 r = m_info.refreshXY(numX, numY);
    if (HLIB_FAILED(r)) {
        (void)duplicate(backup, factor, m_heap);
        return r;
    }
    destroyStorage();
    IRawArray* storage = nullptr;
    r = createRawArray(storage, m_info.type(), m_info.itemSize(), m_info.totalNum(), m_heap);
    if (HLIB_FAILED(r) || !storage->isValid()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        delete storage;
        (void)duplicate(backup, factor, m_heap);
        return HLIB_FAILED(r) ? r : PDB_E_NOMEM;
    }
    m_storage = storage;
    // Precedes the recall, so positions that the recall does not write hold their defaults.
    fillDefaults();
    if (!allocateFactors(m_storage->totalNum(), factor)) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        // Dropping description and storage first makes the restore rebuild the array through
        // initialize rather than copy into storage that has no factors.
        m_info.clear();
        noteBinding();
        destroyStorage();
        (void)duplicate(backup, factor, m_heap);
        return PDB_E_NOMEM;
    }
    if (!keep) {
        return PDB_OK;
    }
    // ImportAttr(0) asks for neither write path, so the values do not pass through setVariant.
    // This matters here: m_plain is refreshed only when the note ends and still refers to the
    // storage deleted above.
    r = recall(backup, DummyFlagArray::getInstance(), ImportAttr(0), factor);
    if (HLIB_FAILED(r)) {
        (void)duplicate(backup, factor, m_heap);
    }
    return r;
}

uint32 ParameterArray::recall(IParameterArray const& src, IFlagArray const& skip, ImportAttr const& attr,
                              uint8 factor) {
    // A parameter the attributes do not admit is left alone and counts as success.
    if (!detail::admitsParameter(attr, m_info.attr())) {
        return PDB_OK;
    }
    if (attr.has(ImportAttr::REBUILD)) {
        // Structure is rebuilt by the database before values reach an array.
        hlib_cfg_dbgbrk(kSrc, __LINE__);
    }
    if (!attr.has(ImportAttr::WRITE_PATH | ImportAttr::WRITE_PATH_LINKED)) {
        return detail::rawCopy(*m_storage, m_info, src, skip, m_factors, factor);
    }
    // A replayed write starts links only with WRITE_PATH_LINKED. Otherwise they are suppressed for
    // the whole loop, which has no early return, so the matching unsuppress below is reached.
    bool const linked = attr.has(ImportAttr::WRITE_PATH_LINKED);
    if (!linked) {
        (void)m_db->_SuppressLink();
    }
    // Only the overlap is written: a 4 by 3 source into a 2 by 5 array touches 2 by 3 positions.
    uint32 const nx = minOf(src.paramInfo().xSize(), m_info.xSize());
    uint32 const ny = minOf(src.paramInfo().ySize(), m_info.ySize());
    HVariant v;
    for (uint32 x = 0; x < nx; ++x) {
        for (uint32 y = 0; y < ny; ++y) {
            // Skip flags are looked up by the position in this array, not in the source. A source
            // element that cannot be read is passed over, and the loop goes on.
            if (skip.getFlag(XYToPos(x, y)) || HLIB_FAILED(src.getVariant(v, x, y, nullptr, 0))) {
                continue;
            }
            (void)setVariant(x, y, v, factor);
        }
    }
    if (!linked) {
        (void)m_db->_UnsuppressLink();
    }
    return PDB_OK;
}

uint32 ParameterArray::exportData(void* buf, uint32 size, uint32& written) const {
    return detail::exportImage(*m_storage, buf, size, written, kSrc);
}

uint32 ParameterArray::importData(ParameterInfo const& srcInfo, void const* data, uint32 size,
                                  IFlagArray const& skip, ImportAttr const& attr, uint8 factor) {
    if (srcInfo.type() != m_info.type()) {
        return PDB_E_TYPE;
    }
    // Sizes come from files: an image is read only when its description adds up.
    if (data == nullptr || !detail::isImageDescriptionSound(srcInfo, size)) {
        return PDB_E_BADDATA;
    }
    // Asked after the soundness test, so a damaged image is reported even for a parameter that
    // would not be imported.
    if (!detail::admitsParameter(attr, m_info.attr())) {
        return PDB_OK;
    }
    if (attr.has(ImportAttr::REBUILD)) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
    }
    if (!attr.has(ImportAttr::WRITE_PATH | ImportAttr::WRITE_PATH_LINKED)) {
        return detail::rawImport(*m_storage, m_info, srcInfo, data, size, skip, m_factors, factor);
    }
    // The write path needs single values, so the image is first read into a temporary storage laid
    // out by the source description.
    IRawArray* temp = nullptr;
    uint32 const srcY = srcInfo.ySize();
    uint32 const created =
        createRawArray(temp, srcInfo.type(), srcInfo.itemSize(), srcInfo.xSize() * srcY, data, size, 0);
    // Takes ownership before the result is tested, so the temporary is freed on the error return
    // as well.
    std::unique_ptr<IRawArray> owned(temp);
    if (HLIB_FAILED(created)) {
        return created;
    }
    bool const linked = attr.has(ImportAttr::WRITE_PATH_LINKED);
    if (!linked) {
        (void)m_db->_SuppressLink();
    }
    uint32 const nx = minOf(srcInfo.xSize(), m_info.xSize());
    uint32 const ny = minOf(srcY, m_info.ySize());
    HVariant v;
    for (uint32 x = 0; x < nx; ++x) {
        for (uint32 y = 0; y < ny; ++y) {
            // The image is addressed with its own row length: with srcY = 3, x = 2 and y = 1 read
            // element 7. The skip flag uses this array's position, which differs when the y sizes
            // do.
            if (skip.getFlag(XYToPos(x, y)) || HLIB_FAILED(temp->getVariant(v, x * srcY + y))) {
                continue;
            }
            (void)setVariant(x, y, v, factor);
        }
    }
    // Pairs with the suppression before the loop; a return added between the two would leave links
    // suppressed in the database.
    if (!linked) {
        (void)m_db->_UnsuppressLink();
    }
    return PDB_OK;
}

}  // namespace PDB
