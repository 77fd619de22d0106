/*
 * Keeps an object's physical position (whole centimetres in the database) and its normalized
 * logical position in step, using one converter per space. A write to a space's outline, centre or
 * heights is stored first, then the space's converter is rebuilt from the database and the logical
 * positions of the objects in that zone are recomputed. A write to an object's zone or physical
 * position recomputes its logical position, and a write to a logical position recomputes the
 * physical one through the converter of the object's zone. The element helpers in the middle carry
 * these reads and writes: they skip unchanged values and mark the whole parameter group of each
 * changed element. Converters are shared between calls, so a rebuild runs under the component
 * database's write lock and must follow the order clear, set points, update.
 */
#include "oak_PDBLinkCoordinateTransformation.h"

#include "oak_OakPDB.h"
#include "oak_OakValueHelpers.h"
#include "pdb_Component.h"
#include "pdb_IParameterDB.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterArray.h"
#include "pdb_ParameterDB.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>

namespace OAK {

namespace {

// The failure code: its set top bit survives being or-ed with other results, which update() and
// the XYZ getters and setters use to merge several answers into one.
constexpr uint32 kFail = 0x80000000u;
constexpr uint32 kHeightPoints = 3;

namespace C = PositionCategory;

// Elements one call of setElementsWithAtomic takes from a caller's list at a time.
constexpr size_t kMaxElements = 16;

// Null for a category the table does not hold. Callers treat that differently: plain reads and
// writes answer 0 and do nothing, while functions that need the parameter turn it into kFail.
T_LINK_PRM const* find(LinkPrmMap const& links, CATEGORY_OF_LinkPrm category) {
    auto const it = links.find(category);
    return it == links.end() ? nullptr : &it->second;
}

// Divides in double and rounds to float once, so 250 cm gives 2.5 and -75 cm gives -0.75.
float metres(HVariant const& cm) { return static_cast<float>(static_cast<float>(cm.toInt32()) / 100.0); }

bool finite(xw::Vector2 const& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// The component database's write lock for a rebuild made outside a link pass, so that no other
// thread converts through a converter being replaced.
class ComponentLock {
public:
    // Remembers whether the lock was obtained, so that the destructor gives back only a lock this
    // object took.
    ComponentLock() : m_held(!HLIB_FAILED(pdb_lock())) {}
    ~ComponentLock() {
        if (m_held) {
            (void)pdb_unlock();
        }
    }
    ComponentLock(ComponentLock const&) = delete;
    ComponentLock& operator=(ComponentLock const&) = delete;

private:
    bool m_held;
};

enum class Direction { ToPhysical, ToNormalized };

// Elements 0 and 1 go through the horizontal converter together, element 2 through the vertical
// one. The input is read in full and out is written only after both conversions succeed, so a
// failure leaves out as it was and both arguments may be the same vector. Input beyond the third
// element is ignored.
uint32 convertXYZ(PDBLinkConverter const* converter, std::vector<HVariant> const& in, std::vector<HVariant>& out,
                  Direction direction) {
    if (converter == nullptr || in.size() < 3) {
        return kFail;
    }
    xw::Vector2 const plane{in[0].toFloat(), in[1].toFloat()};
    float const height = in[2].toFloat();
    xw::Vector2 planeOut{0.0f, 0.0f};
    float heightOut = 0.0f;
    bool const physical = direction == Direction::ToPhysical;
    uint32 r = physical ? converter->toPhysical_Horizontal(plane, planeOut)
                        : converter->toNormalized_Horizontal(plane, planeOut);
    if (HLIB_FAILED(r)) {
        return r;
    }
    r = physical ? converter->toPhysical_Vertical(height, heightOut)
                 : converter->toNormalized_Vertical(height, heightOut);
    if (HLIB_FAILED(r)) {
        return r;
    }
    // Extrapolation of a huge coordinate can overflow; such a position is never stored.
    if (!finite(planeOut) || !std::isfinite(heightOut)) {
        return kFail;
    }
    out.resize(3);
    out[0] = planeOut.x;
    out[1] = planeOut.y;
    out[2] = heightOut;
    return 0;
}

// Finds the converter for channel ch through the zone stored for it. A zone that cannot be read,
// an index outside the list and a missing converter all come back as a failure, so on success the
// pointer is not null.
uint32 converterOf(PDBLinkConverterList* list, LinkPrmMap const& links, uint32 ch, PDBLinkConverter*& converter) {
    uint32 zoneIndex = 0;
    uint32 const r = getZoneNo(links, ch, zoneIndex);
    if (HLIB_FAILED(r)) {
        return r;
    }
    converter = list != nullptr ? list->getConverter(zoneIndex) : nullptr;
    return converter != nullptr ? 0 : kFail;
}

// values[i] to element i of written at (x, y); results not used.
void storeElements(PDB::AddressId const& written, uint32 x, uint32 y, std::vector<HVariant> const& values,
                   size_t count, uint8 factor) {
    uint32 results[kMaxElements];
    // Goes in blocks because setElementsWithAtomic has fixed room for kMaxElements: 20 values
    // become 16 at the written address and 4 at that address plus 16.
    for (size_t done = 0; done < count; done += kMaxElements) {
        size_t const n = std::min(count - done, kMaxElements);
        setElementsWithAtomic(written.componentIndex(), written.addressIndex() + static_cast<uint32>(done), x, y,
                              values.data() + done, n, factor, results);
    }
}

}  // namespace

// Walks once round the unit square in steps of 0.25: from (0, 1) to (1, 1), down to (1, 0), back
// to (0, 0) and up to (0, 0.75). The corners are entries 0, 4, 8 and 12. The order is fixed by the
// data: updateWidth pairs entry i with outline point i, so reordering this table would turn or
// mirror the mapping.
xw::Vector2 const NormalizedPoint[kSpaceOutlinePoints] = {
    {0.0f, 1.0f},  {0.25f, 1.0f}, {0.5f, 1.0f}, {0.75f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.75f},
    {1.0f, 0.5f},  {1.0f, 0.25f}, {1.0f, 0.0f}, {0.75f, 0.0f}, {0.5f, 0.0f}, {0.25f, 0.0f},
    {0.0f, 0.0f},  {0.0f, 0.25f}, {0.0f, 0.5f}, {0.0f, 0.75f},
};

// Allocation failures do not throw here: the pointer stays null and the setters and update methods
// answer kFail for it. The two converters are not made here but by clear(), so conversions fail
// until that has run.
PDBLinkConverter::PDBLinkConverter()
    : pointWidth(new (std::nothrow) xw::HorizontalConvertPair[kSpaceOutlinePoints]()),
      pointHeight(new (std::nothrow) xw::VerticalConvertPair[kHeightPoints]()),
      pointCenter(new (std::nothrow) xw::HorizontalConvertPair()) {}

PDBLinkConverter::~PDBLinkConverter() = default;

// Replaces both converters with new ones, which drops the pairs handed to the old ones. Call it
// before each round of updates, since updateWidth and updateHeight add their pairs to whatever
// converter is there. The stored points themselves are kept.
uint32 PDBLinkConverter::clear() {
    horizontalConverter.reset(new (std::nothrow) xw::HorizontalConverter());
    verticalConverter.reset(new (std::nothrow) xw::VerticalConverter());
    return horizontalConverter && verticalConverter ? 0 : kFail;
}

// Fills only the physical half of pair i, in metres; the normalized half is set in updateWidth.
// Nothing reaches the converter before that.
uint32 PDBLinkConverter::setPointWidth(uint32 i, HVariant const& x, HVariant const& y) {
    if (i >= kSpaceOutlinePoints || !pointWidth) {
        return kFail;
    }
    pointWidth[i].physical = xw::Vector2{metres(x), metres(y)};
    return 0;
}

uint32 PDBLinkConverter::setPointCenter(HVariant const& x, HVariant const& y) {
    if (!pointCenter) {
        return kFail;
    }
    pointCenter->physical = xw::Vector2{metres(x), metres(y)};
    return 0;
}

uint32 PDBLinkConverter::setPointHeight(uint32 i, HVariant const& h) {
    if (i >= kHeightPoints || !pointHeight) {
        return kFail;
    }
    pointHeight[i].physical = metres(h);
    return 0;
}

// Completes each pair with its normalized point and hands it to the horizontal converter, then the
// centre, then asks for the recalculation. The converter's own answers are dropped, so 0 says only
// that the points were handed over.
uint32 PDBLinkConverter::updateWidth() {
    if (!pointWidth || !horizontalConverter || !pointCenter) {
        return kFail;
    }
    for (uint32 i = 0; i < kSpaceOutlinePoints; ++i) {
        pointWidth[i].normalized = NormalizedPoint[i];
        (void)horizontalConverter->AddConvertPair(&pointWidth[i]);
    }
    // The centre is the normalized middle wherever it physically lies, so a centre set off to one
    // side bends the mapping instead of shifting it.
    pointCenter->normalized = xw::Vector2{0.5f, 0.5f};
    horizontalConverter->SetCenter(*pointCenter);
    horizontalConverter->WantUpdate();
    (void)horizontalConverter->Update(false);
    return 0;
}

uint32 PDBLinkConverter::updateHeight() {
    if (!pointHeight || !verticalConverter) {
        return kFail;
    }
    // The three heights stand for bottom, middle and top of the normalized range. Heights of 0,
    // 150 and 300 cm give the pairs 0.0 m to 0, 1.5 m to 0.5 and 3.0 m to 1.
    static constexpr float kLevels[kHeightPoints] = {0.0f, 0.5f, 1.0f};
    for (uint32 i = 0; i < kHeightPoints; ++i) {
        pointHeight[i].normalized = kLevels[i];
        (void)verticalConverter->AddConvertPair(&pointHeight[i]);
    }
    verticalConverter->WantUpdate();
    (void)verticalConverter->Update(false);
    return 0;
}

// The heights are updated even when the width part failed, and the width's failure is still
// returned. Dropping updateHeight's answer loses nothing: its only failure conditions are the two
// tested just above.
uint32 PDBLinkConverter::update() {
    uint32 const r = updateWidth();
    if (!pointHeight || !verticalConverter) {
        return r | kFail;
    }
    (void)updateHeight();
    return r;
}

// This and the three conversions below turn the converter's bool into 0 or kFail. A converter that
// clear() has not yet made counts as a failure too.
uint32 PDBLinkConverter::toPhysical_Horizontal(xw::Vector2 const& n, xw::Vector2& p) const {
    return horizontalConverter && horizontalConverter->ConvertToPhysical(n, p) ? 0 : kFail;
}

uint32 PDBLinkConverter::toNormalized_Horizontal(xw::Vector2 const& p, xw::Vector2& n) const {
    return horizontalConverter && horizontalConverter->ConvertToNormalized(p, n) ? 0 : kFail;
}

uint32 PDBLinkConverter::toPhysical_Vertical(float const& n, float& p) const {
    return verticalConverter && verticalConverter->ConvertToPhysical(n, p) ? 0 : kFail;
}

uint32 PDBLinkConverter::toNormalized_Vertical(float const& p, float& n) const {
    return verticalConverter && verticalConverter->ConvertToNormalized(p, n) ? 0 : kFail;
}

PDBLinkConverterList::PDBLinkConverterList() {
    for (auto& c : m_converters) {
        c.reset(new (std::nothrow) PDBLinkConverter());
    }
}

// Null both for a space out of range and for a converter whose allocation failed, so each caller
// has to test the result.
PDBLinkConverter* PDBLinkConverterList::getConverter(uint32 space) const {
    return space < kSpaceCount ? m_converters[space].get() : nullptr;
}

// Handles a write to a space's geometry; x is the space. The order matters: the check must see the
// outline before the change, and linkPrmSpaceInternal reads the geometry back from the database,
// so the new values have to be stored before it runs. Objects keep their physical place and get
// new logical positions.
uint32 PDBLinkCoordinateTransformation::linkPrmSpace(LinkPrmMap const& links, LinkPrmEntry const& entry,
                                                     PDB::AddressId const& written, uint32 x, uint32 y,
                                                     std::vector<HVariant> const& values, uint8 factor) {
    // Only outline points and the centre can coincide with one another; other entries, such as the
    // heights, skip the test.
    if (entry.first == C::SpacePosition || entry.first == C::SpaceCenter) {
        uint32 const r = canSetPositionTo(links, values, x);
        if (HLIB_FAILED(r)) {
            return r;
        }
    }
    storeElements(written, x, y, values, values.size(), factor);
    uint32 r = linkPrmSpaceInternal(links, x);
    if (HLIB_FAILED(r)) {
        return r;
    }
    // With all set to false, only channels whose zone index equals x are recomputed; the
    // converters of the other spaces have not changed.
    r = updateLogicalFromPhysical(converterList, links, false, x);
    if (HLIB_FAILED(r)) {
        return r;
    }
    return 1;
}

// Handles a change of an object's zone; x is the channel. The new zone is stored first because the
// recomputation reads the zone from the database to choose the converter. The physical position
// stays, and both logical positions are expressed anew in the new zone's space.
uint32 PDBLinkCoordinateTransformation::linkPrmZone(LinkPrmMap const& links, LinkPrmEntry const& entry,
                                                    PDB::AddressId const& written, uint32 x, uint32 y,
                                                    std::vector<HVariant> const& values, uint8 factor) {
    if (values.empty()) {
        return kFail;
    }
    (void)oakpdb_setVariantWithAtomic(written, x, y, values[0], factor);
    if (entry.first != C::ObjectZone) {
        return kFail;
    }
    uint32 const r = updateLogicalFromPhysicalForOBA(converterList, links, x);
    return HLIB_FAILED(r) ? r : 1;
}

// Rebuilds every space's converter and then every channel's logical position; a recalled scene is
// left as it is. The first space that fails ends the pass before any logical position is touched.
uint32 PDBLinkCoordinateTransformation::update(LinkPrmMap const& links, LinkPrmEntry const&, PDB::AddressId const&,
                                               CATEGORY_OF_LinkUpdateFactor factor) {
    if (factor == SceneRecalled) {
        return 0;
    }
    // Held over the whole pass, so no other thread holding the lock sees some spaces rebuilt and
    // others not. linkPrmSpaceInternal takes the same lock again on this thread, so the lock must
    // allow nesting.
    ComponentLock const lock;
    for (uint32 s = 0; s < kSpaceCount; ++s) {
        uint32 const r = linkPrmSpaceInternal(links, s);
        if (HLIB_FAILED(r)) {
            return r;
        }
    }
    return updateLogicalFromPhysical(converterList, links, true, 0);
}

// Rebuilds one space's converter from the database: 16 outline points, 3 heights and the centre.
// From clear() on the old pairs are gone until update() has handed over the new ones, which is why
// the lock covers all the steps and not just the last.
uint32 PDBLinkCoordinateTransformation::linkPrmSpaceInternal(LinkPrmMap const& links, uint32 space) {
    ComponentLock const lock;
    PDBLinkConverter* converter = converterList != nullptr ? converterList->getConverter(space) : nullptr;
    if (converter == nullptr) {
        return kFail;
    }
    uint32 r = converter->clear();
    if (HLIB_FAILED(r)) {
        return r;
    }
    HVariant outline[kSpaceOutlinePoints][2];
    r = getOBASpacePosition(links, space, outline);
    if (HLIB_FAILED(r)) {
        return r;
    }
    for (uint32 i = 0; i < kSpaceOutlinePoints; ++i) {
        r = converter->setPointWidth(i, outline[i][0], outline[i][1]);
        if (HLIB_FAILED(r)) {
            return r;
        }
    }
    HVariant heights[kHeightPoints];
    for (uint32 i = 0; i < kHeightPoints; ++i) {
        // Heights are addressed by element, with y fixed at 0; outline points use y for the point
        // number and the element for the coordinate.
        r = getVariant(links, C::SpaceHeight, space, 0, heights[i], i);
        if (HLIB_FAILED(r)) {
            return r;
        }
    }
    for (uint32 i = 0; i < kHeightPoints; ++i) {
        r = converter->setPointHeight(i, heights[i]);
        if (HLIB_FAILED(r)) {
            return r;
        }
    }
    HVariant centre[2];
    r = getOBASpaceCenter(links, space, centre);
    if (HLIB_FAILED(r)) {
        return r;
    }
    r = converter->setPointCenter(centre[0], centre[1]);
    if (HLIB_FAILED(r)) {
        return r;
    }
    return converter->update();
}

namespace {

// Element a of a component taken from the slot of a locked plain database, as the database's read
// reaches it: through the live array, or the component's answer for a record without one.
uint32 readElement(PDB::Component& component, HVariant& out, uint32 a, uint32 x, uint32 y) {
    PDB::ParameterArray* const array = component.liveArray(a);
    return array != nullptr ? array->getVariant(out, x, y, nullptr, 0)
                            : component.getVariant(out, a, x, y, nullptr, 0);
}

// Elements first..first+count-1 of component c under one hold of the read lock, each as the
// database's read answers it.
void readElements(uint32 c, uint32 first, uint32 x, uint32 y, HVariant* out, uint32 count, uint32* results) {
    PDB::IParameterDB& db = getOakPDB();
    PDB::Component* component = nullptr;
    {
        // The inner scope ends the read lock before the fallback loop, so the database calls there
        // start without a lock held by this function. The fallback serves when the lock was not
        // obtained, the database is not the plain one or the slot holds no component.
        PDB::MutexReadLocker guard(db);
        if (guard.isLocked() && pdb_isPlainDatabase(db)) {
            component = static_cast<PDB::ParameterDB&>(db).heldComponent(c);
        }
        if (component != nullptr) {
            for (uint32 i = 0; i < count; ++i) {
                results[i] = readElement(*component, out[i], first + i, x, y);
            }
            return;
        }
    }
    for (uint32 i = 0; i < count; ++i) {
        results[i] = db.getVariant(out[i], c, first + i, x, y, nullptr, 0);
    }
}

}  // namespace

// A category missing from the table answers 0 and leaves out untouched, so success alone does not
// prove that a value was read. Callers that must know test the table first, as getPrmXYZ does. The
// element is added to the entry's address, which names the first element of a vector.
uint32 getVariant(LinkPrmMap const& links, CATEGORY_OF_LinkPrm category, uint32 x, uint32 y, HVariant& out,
                  uint32 element) {
    T_LINK_PRM const* e = find(links, category);
    if (e == nullptr) {
        return 0;
    }
    uint32 r = 0;
    readElements(e->address.componentIndex(), e->address.addressIndex() + element, x, y, &out, 1, &r);
    return r;
}

// Reads count consecutive elements in one locked pass, with one answer each in results. For a
// missing category the answers are all 0 and out is not written.
void getElements(LinkPrmMap const& links, CATEGORY_OF_LinkPrm category, uint32 x, uint32 y, HVariant* out,
                 uint32 count, uint32* results) {
    T_LINK_PRM const* e = find(links, category);
    if (e == nullptr) {
        std::fill(results, results + count, 0u);
        return;
    }
    readElements(e->address.componentIndex(), e->address.addressIndex(), x, y, out, count, results);
}

uint32 setVariant(LinkPrmMap const& links, CATEGORY_OF_LinkPrm category, uint32 x, uint32 y, HVariant const& value,
                  uint8 factor) {
    T_LINK_PRM const* e = find(links, category);
    return e == nullptr ? 0 : oakpdb_setVariantWithAtomic(e->address, x, y, value, factor);
}

namespace {

// The database's element calls for one group of writes, made under one hold of its write lock. On
// the plain database they go to the component in the slot, as the database's own calls would once
// they have taken the lock this thread already holds.
class HeldElements {
public:
    // The direct route is open only when the lock was taken, because it uses the component in the
    // slot without any further locking. Otherwise each call goes through the database's own
    // interface, which does its own locking.
    HeldElements(PDB::IParameterDB& db, uint32 c)
        : m_db(db), m_c(c), m_locked(!HLIB_FAILED(db.writeLock())), m_direct(m_locked && pdb_isPlainDatabase(db)) {}
    ~HeldElements() {
        if (m_locked) {
            (void)m_db.writeUnlock();
        }
    }
    HeldElements(HeldElements const&) = delete;
    HeldElements& operator=(HeldElements const&) = delete;

    uint32 get(HVariant& out, uint32 a, uint32 x, uint32 y) const {
        if (!m_direct) {
            return m_db.getVariant(out, m_c, a, x, y, nullptr, 0);
        }
        PDB::Component* const component = held();
        return component != nullptr ? readElement(*component, out, a, x, y)
                                    : m_db._getComponent(m_c).getVariant(out, a, x, y, nullptr, 0);
    }
    // took: the element stored the value now; false where that is not known.
    uint32 set(uint32 a, uint32 x, uint32 y, HVariant const& value, uint8 factor, bool& took) {
        took = false;
        if (!m_direct) {
            return m_db.setVariant(m_c, a, x, y, value, factor);
        }
        PDB::Component* const component = held();
        PDB::ParameterArray* const array = component != nullptr ? component->liveArray(a) : nullptr;
        if (array == nullptr) {
            return m_db._getComponent(m_c).setVariant(a, x, y, value, factor);
        }
        // A successful answer does not tell whether the value was really stored, so the array's
        // store counter is compared before and after. On the other two routes no counter is at
        // hand and took stays false, which only costs an extra mark later.
        uint32 const before = array->storeCount();
        uint32 const r = component->setVariantOf(*array, x, y, value, factor);
        took = array->storeCount() != before;
        return r;
    }
    uint32 dirty(uint32 a, uint32 x, uint32 y, uint8 factor) {
        if (!m_direct) {
            return m_db.setDirty(m_c, a, x, y, factor);
        }
        PDB::Component* const component = held();
        return component != nullptr ? component->setDirty(a, x, y, factor)
                                    : m_db._getComponent(m_c).setDirty(a, x, y, factor);
    }
    // Tells whether element a belongs to a parameter group and, if so, its number within the group
    // and the group's size. On failure none of the outputs are written, and argNo and argNum are
    // also left alone for a parameter outside a group, so the caller must initialize them.
    uint32 atomic(uint32 a, bool& isAtomic, uint32& argNo, uint32& argNum) const {
        if (!m_direct) {
            return isAtomicParameter(m_db, m_c, a, isAtomic, argNo, argNum);
        }
        // The last answers for a few addresses, each kept with the name it was read from and the
        // database's layout then: while the layout holds, so does the name; after a change, a name
        // compared costs less than one taken apart again.
        struct Parsed {
            PDB::IParameterDB const* db = nullptr;
            uint32 c = 0;
            uint32 a = 0;
            uint64 layout = 0;
            std::string name;
            uint32 r = 0;
            unsigned long no = 0;
            unsigned long num = 0;
        };
        thread_local Parsed parsed[4];
        // The low two bits of the address pick the place, so up to four neighbouring elements,
        // such as x, y and z, do not push each other out. Addresses 5 and 9 share place 1 and
        // replace one another. Being thread_local, the table needs no lock of its own.
        Parsed& p = parsed[a & 3u];
        uint64 const layout = static_cast<PDB::ParameterDB const&>(m_db).layoutEpoch();
        if (p.db != &m_db || p.c != m_c || p.a != a || p.layout != layout) {
            std::string const& name = m_db._getComponent(m_c).paramInfo(a).name();
            // Reached also when only the layout number changed. If the name is still the same, the
            // parsed answer is kept and just the layout number is renewed below.
            if (p.db != &m_db || p.c != m_c || p.a != a || p.name != name) {
                p.r = getArgNoFromPdbAddressWithPostFix(name, p.no, p.num);
                p.db = &m_db;
                p.c = m_c;
                p.a = a;
                p.name = name;
            }
            p.layout = layout;
        }
        if (HLIB_FAILED(p.r)) {
            return p.r;
        }
        isAtomic = p.r == 1;
        if (isAtomic) {
            argNo = static_cast<uint32>(p.no);
            argNum = static_cast<uint32>(p.num);
        }
        return 0;
    }

private:
    // Taken again for every call: the slot is what the database's own calls would read.
    PDB::Component* held() const { return static_cast<PDB::ParameterDB&>(m_db).heldComponent(m_c); }

    PDB::IParameterDB& m_db;
    uint32 m_c;
    bool m_locked;
    // Must stay declared after m_locked: members are initialized in declaration order, and this
    // one is worked out from m_locked.
    bool m_direct;
};

}  // namespace

// Writes count elements starting at first and answers for each in results. Unchanged values are
// skipped, and each changed element has the rest of its group marked dirty. With 1, 2, 3 stored at
// 20 to 22 as one group and 1, 5, 3 written, only 21 is stored, then 20 and 22 are marked. A
// non-null stored holds the count current values and saves reading them. The write lock is held
// from the first read to the last mark.
void setElementsWithAtomic(uint32 c, uint32 first, uint32 x, uint32 y, HVariant const* values, size_t count,
                           uint8 factor, uint32* results, HVariant const* stored) {
    HeldElements db(getOakPDB(), c);
    // Elements written and waiting for their siblings' marks, with the group each belongs to.
    struct Pending {
        size_t element;
        uint32 groupFirst;
        uint32 groupSize;
    };
    Pending pending[kMaxElements];
    size_t waiting = 0;
    // Indexed by position in values, so count must not exceed kMaxElements. Skipped elements stay
    // false and are therefore marked like siblings that were not part of the call.
    bool took[kMaxElements] = {};
    // Settles the waiting elements: each distinct group, known by its first address and size, is
    // marked once, and its answer goes to all its waiting members. That answer is the one of the
    // group's last sibling, where a sibling already stored in this call counts as 0. Until this
    // runs, the results of waiting elements are not filled in.
    auto const mark = [&] {
        for (size_t p = 0; p < waiting; ++p) {
            bool seen = false;
            for (size_t q = 0; q < p && !seen; ++q) {
                seen = pending[q].groupFirst == pending[p].groupFirst && pending[q].groupSize == pending[p].groupSize;
            }
            if (seen) {
                continue;
            }
            uint32 r = 0;
            for (uint32 k = 0; k < pending[p].groupSize; ++k) {
                uint32 const sibling = getAddressIndexOfAtomicParameter(c, pending[p].groupFirst, k);
                // A sibling stored in this call under the same hold has its mark and factor already:
                // marked again it would answer 0 and change nothing.
                if (sibling >= first && sibling - first < count && took[sibling - first]) {
                    r = 0;
                    continue;
                }
                r = db.dirty(sibling, x, y, factor);
            }
            // Starts at p because an earlier member of the same group would have made this group
            // count as seen.
            for (size_t q = p; q < waiting; ++q) {
                if (pending[q].groupFirst == pending[p].groupFirst && pending[q].groupSize == pending[p].groupSize) {
                    results[pending[q].element] = HLIB_FAILED(r) ? r : 0;
                }
            }
        }
        waiting = 0;
    };
    for (size_t i = 0; i < count; ++i) {
        if (waiting == kMaxElements) {
            mark();
        }
        uint32 const a = first + static_cast<uint32>(i);
        HVariant fresh;
        uint32 const read = stored != nullptr ? 0u : db.get(fresh, a, x, y);
        HVariant const& current = stored != nullptr ? stored[i] : fresh;
        // A failed read is reported without writing. An equal value is neither stored nor marked,
        // which keeps a repeated write from dirtying its group. An invalid current value never
        // counts as equal, so the element is written.
        if (HLIB_FAILED(read) || (current.isValid() && current == values[i])) {
            results[i] = read;
            continue;
        }
        uint32 r = db.set(a, x, y, values[i], factor, took[i]);
        if (HLIB_FAILED(r)) {
            results[i] = r;
            continue;
        }
        // An element inside a group already written is one of its siblings: its name is not read again.
        Pending const* sibling = nullptr;
        for (size_t p = 0; p < waiting && sibling == nullptr; ++p) {
            // The first comparison keeps the unsigned subtraction from wrapping. For a group at 10
            // of size 3, address 12 gives 2 and belongs to it, while 13 gives 3 and does not.
            if (a >= pending[p].groupFirst && a - pending[p].groupFirst < pending[p].groupSize) {
                sibling = &pending[p];
            }
        }
        if (sibling != nullptr) {
            pending[waiting] = Pending{i, sibling->groupFirst, sibling->groupSize};
            ++waiting;
            continue;
        }
        bool atomic = false;
        uint32 argNo = 0;
        uint32 argNum = 0;
        r = db.atomic(a, atomic, argNo, argNum);
        if (HLIB_FAILED(r)) {
            results[i] = r;
            continue;
        }
        // Outside a group there are no siblings to mark, so the element is finished once it is
        // stored.
        if (!atomic || argNum == 0) {
            results[i] = 0;
            continue;
        }
        pending[waiting++] = Pending{i, getFirstAddressIndexOfAtomicParameter(c, a, argNo), argNum};
    }
    // Runs while db still holds the write lock, so no other writer comes between storing the
    // values and marking their groups.
    mark();
}

// Writes a list of any length in blocks and returns the answer of its last element only: for 20
// values that is results[3] of the second block. An empty list or a missing category gives 0.
uint32 setVariantList(LinkPrmMap const& links, CATEGORY_OF_LinkPrm category, uint32 x, uint32 y,
                      std::vector<HVariant> const& values, uint8 factor) {
    T_LINK_PRM const* e = find(links, category);
    uint32 r = 0;
    if (e == nullptr) {
        return r;
    }
    uint32 results[kMaxElements];
    for (size_t done = 0; done < values.size(); done += kMaxElements) {
        size_t const n = std::min(values.size() - done, kMaxElements);
        setElementsWithAtomic(e->address.componentIndex(), e->address.addressIndex() + static_cast<uint32>(done), x, y,
                              values.data() + done, n, factor, results);
        r = results[n - 1];
    }
    return r;
}

uint32 getPrmXYZ(LinkPrmMap const& links, CATEGORY_OF_LinkPrm category, uint32 x, uint32 y,
                 std::vector<HVariant>& out) {
    // Tested here because getVariant answers 0 for a missing category, which would pass three
    // empty values off as a position.
    if (find(links, category) == nullptr) {
        return kFail;
    }
    out.resize(3);
    uint32 r = 0;
    for (uint32 i = 0; i < 3; ++i) {
        // Or-ing keeps the failure bit of any element, so one bad coordinate fails the whole
        // position.
        r |= getVariant(links, category, x, y, out[i], i);
    }
    return r;
}

uint32 getPrmPhysicalXYZ(LinkPrmMap const& links, CATEGORY_OF_LinkPrm category, uint32 x, uint32 y,
                         std::vector<HVariant>& out) {
    std::vector<HVariant> cm;
    uint32 const r = getPrmXYZ(links, category, x, y, cm);
    if (HLIB_FAILED(r)) {
        return r;
    }
    return intcm_to_floatm(cm, out);
}

uint32 intcm_to_floatm(std::vector<HVariant> const& in, std::vector<HVariant>& out) {
    // Converting in place needs its own branch: the clear() below would empty the source before it
    // was read.
    if (&in == &out) {
        for (HVariant& v : out) {
            v = metres(v);
        }
        return 0;
    }
    out.clear();
    for (HVariant const& v : in) {
        out.emplace_back(metres(v));
    }
    return 0;
}

namespace {

// Nearest centimetre, halves away from zero; saturated so that the database clamps it. A float
// times 100 has at most 31 significant bits, so the double sum with one half is exact and the
// conversion's truncation rounds as wanted.
int32 centimetres(HVariant const& m) {
    // The value must not be NaN: it would pass both range tests, and its conversion to an integer
    // is undefined. Both callers therefore reject non-finite values first.
    double const scaled = static_cast<double>(m.toFloat()) * 100.0;
    if (scaled >= 2147483647.0) {
        return INT32_MAX;
    }
    if (scaled <= -2147483648.0) {
        return INT32_MIN;
    }
    // 1.234 m gives about 123.4, plus 0.5 is 123.9, truncated to 123. -1.236 m gives about -123.6,
    // minus 0.5 is -124.1, truncated to -124.
    return static_cast<int32>(scaled + (scaled < 0.0 ? -0.5 : 0.5));
}

}  // namespace

uint32 floatm_to_intcm(std::vector<HVariant> const& in, std::vector<HVariant>& out) {
    // All values are tested before the first is converted, so a failure leaves out unchanged even
    // when it is the same vector as in.
    for (HVariant const& v : in) {
        if (!std::isfinite(v.toFloat())) {
            return kFail;
        }
    }
    if (&in == &out) {
        for (HVariant& v : out) {
            v = static_cast<int>(centimetres(v));
        }
        return 0;
    }
    out.clear();
    for (HVariant const& v : in) {
        out.emplace_back(static_cast<int>(centimetres(v)));
    }
    return 0;
}

// Takes metres and stores centimetres. Both routes refuse the whole list before writing if any
// value is not finite, give 0 for an empty list or a missing category, and otherwise return the
// last element's answer.
uint32 setPrmPhysicalXYZ(LinkPrmMap const& links, CATEGORY_OF_LinkPrm category, uint32 x, uint32 y,
                         std::vector<HVariant> const& values, uint8 factor) {
    if (values.size() <= 3) {
        // A position's centimetres are kept on the stack: no list is built for them.
        for (HVariant const& v : values) {
            if (!std::isfinite(v.toFloat())) {
                return kFail;
            }
        }
        T_LINK_PRM const* e = find(links, category);
        if (e == nullptr || values.empty()) {
            return 0;
        }
        HVariant cm[3];
        size_t const n = values.size();
        for (size_t i = 0; i < n; ++i) {
            cm[i] = static_cast<int>(centimetres(values[i]));
        }
        uint32 results[3];
        setElementsWithAtomic(e->address.componentIndex(), e->address.addressIndex(), x, y, cm, n, factor, results);
        return results[n - 1];
    }
    std::vector<HVariant> cm;
    uint32 const r = floatm_to_intcm(values, cm);
    if (HLIB_FAILED(r)) {
        return r;
    }
    return setVariantList(links, category, x, y, cm, factor);
}

// Writes exactly the first three values and, unlike setPrmPhysicalXYZ, fails when the category is
// missing. The three answers are or-ed, so a failure of any coordinate shows. A non-null stored
// must hold the three current values, since they decide which coordinates are skipped as
// unchanged.
uint32 setPrmLogicalXYZ(LinkPrmMap const& links, CATEGORY_OF_LinkPrm category, uint32 x, uint32 y,
                        std::vector<HVariant> const& values, uint8 factor, HVariant const* stored) {
    T_LINK_PRM const* e = find(links, category);
    if (values.size() < 3 || e == nullptr) {
        return kFail;
    }
    uint32 results[3];
    setElementsWithAtomic(e->address.componentIndex(), e->address.addressIndex(), x, y, values.data(), 3, factor,
                          results, stored);
    return results[0] | results[1] | results[2];
}

// Gives both logical parameters the same values, the internal one first; if that fails,
// LogicalPosition is not written.
uint32 setPrmLogicalBothClipAndNonClip(LinkPrmMap const& links, std::vector<HVariant> const& values, uint32 ch,
                                       uint8 factor) {
    uint32 const r = setPrmLogicalXYZ(links, C::LogicalPositionInternal, ch, 0, values, factor);
    if (HLIB_FAILED(r)) {
        return r;
    }
    return setPrmLogicalXYZ(links, C::LogicalPosition, ch, 0, values, factor);
}

// The zone is stored as a number that to0base turns into the index used for the converter list.
// Its refusal is passed on, so a channel whose zone has no index gets no converter.
uint32 getZoneNo(LinkPrmMap const& links, uint32 ch, uint32& zoneIndex) {
    HVariant zone;
    uint32 const r = getVariant(links, C::ObjectZone, ch, 0, zone, 0);
    if (HLIB_FAILED(r)) {
        return r;
    }
    return to0base(zone.toUInt32(), zoneIndex);
}

uint32 show(std::string const&, std::vector<HVariant> const&) { return 0; }

// The space is x, the outline point is y, and the two elements are the coordinates. Stops at the
// first failed read, so out is complete only on success.
uint32 getOBASpacePosition(LinkPrmMap const& links, uint32 space, HVariant out[kSpaceOutlinePoints][2]) {
    uint32 r = 0;
    for (uint32 i = 0; i < kSpaceOutlinePoints; ++i) {
        for (uint32 e = 0; e < 2; ++e) {
            r = getVariant(links, C::SpacePosition, space, i, out[i][e], e);
            if (HLIB_FAILED(r)) {
                return r;
            }
        }
    }
    return r;
}

uint32 getOBASpaceCenter(LinkPrmMap const& links, uint32 space, HVariant out[2]) {
    uint32 r = 0;
    for (uint32 e = 0; e < 2; ++e) {
        r = getVariant(links, C::SpaceCenter, space, 0, out[e], e);
        if (HLIB_FAILED(r)) {
            return r;
        }
    }
    return r;
}

// Compares the stored centimetre values directly with the incoming ones, with no tolerance; a list
// shorter than two never matches.
bool isSameXY(HVariant const point[2], std::vector<HVariant> const& values) {
    return values.size() >= 2 && point[0] == values[0] && point[1] == values[1];
}

// Refuses a position already held by one of the outline points or the centre, since one physical
// place would then stand for two normalized ones. The point being written is not left out of the
// comparison, so writing its present position again is refused as well.
uint32 canSetPositionTo(LinkPrmMap const& links, std::vector<HVariant> const& values, uint32 space) {
    HVariant outline[kSpaceOutlinePoints][2];
    uint32 r = getOBASpacePosition(links, space, outline);
    if (HLIB_FAILED(r)) {
        return r;
    }
    for (auto const& point : outline) {
        if (isSameXY(point, values)) {
            return kFail;
        }
    }
    HVariant centre[2];
    r = getOBASpaceCenter(links, space, centre);
    if (HLIB_FAILED(r)) {
        return r;
    }
    return isSameXY(centre, values) ? kFail : 0;
}

uint32 linkPrmLogicalToPhysicalInternalXYZ(LinkPrmMap const&, PDBLinkConverter* converter,
                                           std::vector<HVariant> const& logical, std::vector<HVariant>& physical) {
    return convertXYZ(converter, logical, physical, Direction::ToPhysical);
}

uint32 linkPrmPhysicalToLogicalInternalXYZ(LinkPrmMap const&, PDBLinkConverter* converter,
                                           std::vector<HVariant> const& physical, std::vector<HVariant>& logical) {
    return convertXYZ(converter, physical, logical, Direction::ToNormalized);
}

// x of the position parameters is the channel, and its stored zone chooses the converter, so the
// same logical values can give different physical places for two channels. On failure physical is
// left unchanged; toLogical works the same way in the other direction.
uint32 toPhysical(PDBLinkConverterList* list, LinkPrmMap const& links, std::vector<HVariant> const& logical,
                  std::vector<HVariant>& physical, uint32 ch) {
    PDBLinkConverter* converter = nullptr;
    uint32 const r = converterOf(list, links, ch, converter);
    if (HLIB_FAILED(r)) {
        return r;
    }
    return linkPrmLogicalToPhysicalInternalXYZ(links, converter, logical, physical);
}

uint32 toLogical(PDBLinkConverterList* list, LinkPrmMap const& links, std::vector<HVariant> const& physical,
                 std::vector<HVariant>& logical, uint32 ch) {
    PDBLinkConverter* converter = nullptr;
    uint32 const r = converterOf(list, links, ch, converter);
    if (HLIB_FAILED(r)) {
        return r;
    }
    return linkPrmPhysicalToLogicalInternalXYZ(links, converter, physical, logical);
}

uint32 toLogicalWithPhysicalInt(PDBLinkConverterList* list, LinkPrmMap const& links,
                                std::vector<HVariant> const& physicalCm, std::vector<HVariant>& logical, uint32 ch) {
    std::vector<HVariant> m;
    (void)intcm_to_floatm(physicalCm, m);
    return toLogical(list, links, m, logical, ch);
}

uint32 linkPrmLogicalToPhysicalInternal(PDBLinkConverterList* list, LinkPrmMap const& links, PDB::AddressId const&,
                                        uint32 x, uint32 y, std::vector<HVariant> const& logical, uint8 factor) {
    std::vector<HVariant> p;
    uint32 const r = toPhysical(list, links, logical, p, x);
    if (HLIB_FAILED(r)) {
        return r;
    }
    return setPrmPhysicalXYZ(links, C::PhysicalPosition, x, y, p, factor);
}

// Stores the first three logical values with the caller's factor, then derives the physical
// position and writes it with kInternalFactor. The length is tested before anything is stored, as
// the conversion needs all three. The derived position is rounded to whole centimetres, and the
// logical values are not recomputed from it.
uint32 linkPrmLogicalToPhysical(PDBLinkConverterList* list, LinkPrmMap const& links, PDB::AddressId const& written,
                                uint32 x, uint32 y, std::vector<HVariant> const& logical, uint8 factor) {
    if (logical.size() < 3) {
        return kFail;
    }
    storeElements(written, x, y, logical, 3, factor);
    uint32 const r = linkPrmLogicalToPhysicalInternal(list, links, written, x, y, logical, kInternalFactor);
    return HLIB_FAILED(r) ? r : 1;
}

// Reads the channel's centimetres, converts them to metres, runs them through its zone's converter
// and writes both logical parameters. Nothing is written unless the read and the conversion
// succeed, and the physical position is never changed here. It is the shared last step after a
// change of position, zone or space geometry.
uint32 updateLogicalFromPhysicalForOBA(PDBLinkConverterList* list, LinkPrmMap const& links, uint32 ch) {
    std::vector<HVariant> p;
    uint32 r = getPrmPhysicalXYZ(links, C::PhysicalPosition, ch, 0, p);
    if (HLIB_FAILED(r)) {
        return r;
    }
    std::vector<HVariant> l;
    r = toLogical(list, links, p, l, ch);
    if (HLIB_FAILED(r)) {
        return r;
    }
    r = setPrmLogicalXYZ(links, C::LogicalPositionInternal, ch, 0, l, kInternalFactor);
    if (HLIB_FAILED(r)) {
        return r;
    }
    return setPrmLogicalXYZ(links, C::LogicalPosition, ch, 0, l, kInternalFactor);
}

uint32 linkPrmPhysicalToLogical(PDBLinkConverterList* list, LinkPrmMap const& links, uint32 ch) {
    return updateLogicalFromPhysicalForOBA(list, links, ch);
}

uint32 linkPrmPhysicalToLogicalWithSet(PDBLinkConverterList* list, LinkPrmMap const& links,
                                       PDB::AddressId const& written, uint32 x, uint32 y,
                                       std::vector<HVariant> const& physical, uint8 factor) {
    if (physical.size() < 3) {
        return kFail;
    }
    // Must come before the conversion, which takes the position from the PhysicalPosition entry
    // and not from this list. The logical position thus follows what the database actually kept.
    storeElements(written, x, y, physical, 3, factor);
    uint32 const r = linkPrmPhysicalToLogical(list, links, x);
    return HLIB_FAILED(r) ? r : 1;
}

// Recomputes the logical position of every channel, or with all false only of those whose zone
// index equals zoneIndex; with zone indexes 0, 1, 0 and zoneIndex 0 these are channels 0 and 2. A
// channel that fails does not stop the others. The answer is that of the last channel, or 0 when
// there are none.
uint32 updateLogicalFromPhysical(PDBLinkConverterList* list, LinkPrmMap const& links, bool all, uint32 zoneIndex) {
    T_LINK_PRM const* e = find(links, C::PhysicalPosition);
    if (e == nullptr) {
        return kFail;
    }
    uint32 const n = getOakPDB().paramInfo(e->address).xSize();
    uint32 r = 0;
    for (uint32 ch = 0; ch < n; ++ch) {
        if (all) {
            r = updateLogicalFromPhysicalForOBA(list, links, ch);
            continue;
        }
        HVariant zone;
        r = getVariant(links, C::ObjectZone, ch, 0, zone, 0);
        if (HLIB_FAILED(r)) {
            continue;
        }
        uint32 index = 0;
        r = to0base(zone.toUInt32(), index);
        if (!HLIB_FAILED(r) && index == zoneIndex) {
            r = updateLogicalFromPhysicalForOBA(list, links, ch);
        }
    }
    return r;
}

}  // namespace OAK
