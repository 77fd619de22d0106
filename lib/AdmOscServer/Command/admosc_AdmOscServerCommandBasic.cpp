/*
 * Moves OSC arguments into an object's parameters and back, fitting numbers between the command's
 * own range and the parameter's. convertArguments turns received tags into the declared types and
 * validArguments checks a list against them. setParameter and setJoined get the range from
 * getRange and write through the accessor, with storeArguments filling the elements in place;
 * getParameter goes the other way through readWithRange and rescaleValue. The gain, mute and w
 * commands replace the scaling, invert the value or use two parameters. The commands are static
 * objects shared by their callers, so the range cache in each one sits behind a mutex.
 */
#include "admosc_AdmOscServerCommandBasic.h"

#include "hlib_cfg.h"
#include "oak_OakPDB.h"
#include "oak_OakXwProtoMemory.h"
#include "pdb_IParameterDB.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

namespace ADMOSC {

namespace {

constexpr char const* kFile = "lib/AdmOscServer/Command/AdmOscServerCommandBasic";
constexpr unsigned kLineTypeCount = 1;

// Gain levels in hundredths of a decibel: below this the object is silent.
constexpr int32 kGainFloor = -13800;

// Only numbers move, and only between two real, different ranges.
bool leavesAlone(const AdmOscVariant& value, double sourceMin, double sourceMax, double destMin,
                 double destMax) {
    // Equal source bounds have to end here, because rescaleNumber divides by sourceMax -
    // sourceMin. A value left alone is not clamped either: 3.0 between two ranges of -1 to 1 stays
    // 3.0.
    const DataType t = value.type();
    if (t != DT_INT32 && t != DT_INT64 && t != DT_FLOAT && t != DT_DOUBLE)
        return true;
    return sourceMin == sourceMax || destMin == destMax || (sourceMin == destMin && sourceMax == destMax);
}

// The value as r in its own type; integers round half away from zero and saturate.
uint32 storeNumber(AdmOscVariant& value, double r) {
    // The result keeps the type the value came in with, whatever the parameter holds: an int32
    // rescaled to 2.5 becomes the int32 3. On failure the value stays as it was.
    switch (value.type()) {
    case DT_INT32: {
        int32 i = 0;
        if (HLIB_FAILED(roundToInt32(r, i)))
            return HLIB_E_FAIL;
        value = AdmOscVariant(i);
        return HLIB_OK;
    }
    case DT_INT64: {
        int64 h = 0;
        if (HLIB_FAILED(roundToInt64(r, h)))
            return HLIB_E_FAIL;
        value = AdmOscVariant(h);
        return HLIB_OK;
    }
    case DT_FLOAT:
        value = AdmOscVariant(toFloatSaturated(r));
        return HLIB_OK;
    case DT_DOUBLE:
        value = AdmOscVariant(r);
        return HLIB_OK;
    default:
        return HLIB_OK;
    }
}

// Received values are cut at "number + 0.5 truncated toward zero" into integers.
uint32 truncHalfUp(double n, int64& out) {
    // 2.5 gives 3, but -2.5 gives -2 and -0.7 gives 0, so below zero this differs from the
    // rounding in storeNumber. The sum is already whole when roundToInt64 gets it.
    if (std::isnan(n))
        return HLIB_E_FAIL;
    return roundToInt64(std::trunc(n + 0.5), out);
}

} // namespace

AdmOscServerCommandBasic::AdmOscServerCommandBasic(uint64 argumentCount, std::vector<DataType> types,
                                                   OAK::MemoryIndex memoryIndex, uint64 element,
                                                   double minimum, double maximum)
    : m_argumentCount(argumentCount), m_types(std::move(types)), m_memoryIndex(memoryIndex),
      m_element(element), m_minimum(minimum), m_maximum(maximum) {
    // A mismatch is reported and construction goes on. The two counts must agree all the same:
    // getParameter runs to m_argumentCount and indexes m_types without a check.
    if (m_types.size() != m_argumentCount)
        (void)hlib_cfg_dbgbrk(kFile, kLineTypeCount);
}

// Converts by position, choosing first a number from the received tag and then a variant from the
// declared type. A list shorter than the declared types still answers HLIB_OK, so the count is
// left to validArguments. After a failure, out may hold the arguments converted before it.
uint32 AdmOscServerCommandBasic::convertArguments(std::vector<OscArgument> const& in,
                                                  AdmOscVariantList& out) const {
    out.clear();
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        // An argument beyond the declared types fails the whole message; it is not dropped.
        if (i >= m_types.size())
            return HLIB_E_FAIL;
        OscArgument const& a = in[i];
        double n = 0.0;
        switch (a.tag) {
        case 'T':
            n = 1.0;
            break;
        case 'F':
            n = 0.0;
            break;
        case 'c':
        case 'd':
        case 'f':
        case 'h':
        case 'i':
            n = a.number;
            break;
        // Any other tag leaves n at 0, so a string sent where a float is declared becomes 0.0 and
        // is not an error.
        default:
            break;
        }
        switch (m_types[i]) {
        case DT_CHAR: {
            int64 c = 0;
            if (HLIB_FAILED(truncHalfUp(n, c)))
                return HLIB_E_FAIL;
            // A character outside printable ASCII appends nothing and reports no error. The list
            // then comes out short, which the count check in validArguments or setParameter turns
            // into a refusal.
            if (c >= 0x20 && c <= 0x7E)
                out.emplace_back(static_cast<char>(c));
            break;
        }
        case DT_BOOL:
            if (std::isnan(n))
                return HLIB_E_FAIL;
            out.emplace_back(toFloatSaturated(n + 0.5) != 0.0f);
            break;
        case DT_STRING:
            // Text is cut to kTextLimit. With another tag nothing is appended: an integer sent to
            // the "name" command gives an empty list, and 0 arguments do not match its count of 1.
            if (a.tag == 's')
                out.emplace_back(a.text.substr(0, kTextLimit));
            break;
        case DT_INT32: {
            int64 v = 0;
            if (HLIB_FAILED(truncHalfUp(n, v)))
                return HLIB_E_FAIL;
            // The cut to a whole number is done in 64 bits first; this second step only narrows
            // the result to 32.
            int32 w = 0;
            (void)roundToInt32(static_cast<double>(v), w);
            out.emplace_back(w);
            break;
        }
        case DT_INT64: {
            int64 v = 0;
            if (HLIB_FAILED(truncHalfUp(n, v)))
                return HLIB_E_FAIL;
            out.emplace_back(v);
            break;
        }
        case DT_FLOAT:
            out.emplace_back(toFloatSaturated(n));
            break;
        case DT_DOUBLE:
            out.emplace_back(n);
            break;
        default:
            return HLIB_E_FAIL;
        }
    }
    return HLIB_OK;
}

// A type passes if it equals the declared one or if both are numeric, so an int32 is accepted for
// a float command. A declared string or char needs exactly that type. The size test on m_types
// comes first because the loop indexes it by argument.
bool AdmOscServerCommandBasic::validArguments(AdmOscVariantList const& arguments) const {
    if (arguments.size() != m_argumentCount || m_types.size() != m_argumentCount)
        return false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const AdmOscVariant& a = arguments[i];
        if (a.type() == m_types[i])
            continue;
        const DataType t = m_types[i];
        const bool declaredNumeric =
            t == DT_BOOL || t == DT_INT32 || t == DT_INT64 || t == DT_FLOAT || t == DT_DOUBLE;
        if (!(declaredNumeric && a.isNumeric()))
            return false;
    }
    return true;
}

// Finds the parameter's range in up to four steps, from cheap to dear: this thread's slot, the
// command's m_range under the mutex, the remembered place in the database if its name still
// matches, and last a look-up by a freshly built address. Each later step refills the earlier
// ones. On failure minimum and maximum may be unset, so callers must test the result.
uint32 AdmOscServerCommandBasic::getRange(AdmOscInfoAccessor& info, double& minimum, double& maximum) const {
    if (info.parameter == nullptr)
        return HLIB_E_FAIL;
    uint32 componentId = 0xFFFFFFFFu;
    if (HLIB_FAILED(info.parameter->getVelumComponentId(componentId)))
        return HLIB_E_FAIL;
    PDB::IParameterDB& db = OAK::getOakPDB();
    // Read before the look-ups: a change meanwhile leaves a layout the next call does not match.
    const uint64 layout = OAK::pdb_layoutEpoch(db);
    // What this thread last found for this command, good while the layout is the same.
    struct Found {
        const AdmOscServerCommandBasic* command;
        uint32 componentId;
        uint64 layout;
        double minimum;
        double maximum;
    };
    thread_local std::array<Found, 16> found{};
    // The slot is chosen by the command's address modulo 16, so two commands can share one. The
    // later one overwrites it, and the comparison of mine.command keeps the other from taking a
    // foreign range.
    Found& mine = found[(reinterpret_cast<uintptr_t>(this) / sizeof(*this)) % found.size()];
    // A layout of 0 is never taken as a match, here or for m_range below, so with it each call
    // goes on to the database.
    if (layout != 0 && mine.command == this && mine.layout == layout && mine.componentId == componentId) {
        minimum = mine.minimum;
        maximum = mine.maximum;
        return HLIB_OK;
    }
    // Held to the end of the method: m_range is compared, read and replaced as a whole, and
    // another thread may use the same command object.
    std::lock_guard<std::mutex> guard(m_rangeMutex);
    if (m_range.valid && layout != 0 && m_range.layout == layout && m_range.componentId == componentId) {
        minimum = m_range.minimum;
        maximum = m_range.maximum;
        mine = Found{this, componentId, layout, minimum, maximum};
        return HLIB_OK;
    }
    const PDB::UniqId uid(componentId);
    const uint32 componentIndex = db.getComponentIndex(uid);
    // Reached when the layout has changed or is 0. Comparing the name at the remembered indexes
    // with the remembered address avoids building the address again.
    if (m_range.valid && m_range.database == &db && m_range.componentId == componentId &&
        m_range.componentIndex == componentIndex) {
        // Still the same parameter at that place: its range is read as it is now.
        const PDB::ParameterInfo& p = db.paramInfo(componentIndex, m_range.addressIndex);
        if (p.name() == m_range.address) {
            minimum = p.minValue().toDouble();
            maximum = p.maxValue().toDouble();
            // Stamped with the layout read at the start, so the next call with that layout stops
            // at one of the two quick steps.
            m_range.layout = layout;
            m_range.minimum = minimum;
            m_range.maximum = maximum;
            mine = Found{this, componentId, layout, minimum, maximum};
            return HLIB_OK;
        }
    }
    // The address is put together from the parameter's name, its postfix and m_element. So x, y
    // and z, which share one memory index and differ in the element, each ask for an address of
    // their own.
    const std::string name = OAK::getParameterNameByMemoryIndex(m_memoryIndex);
    const std::string postFix =
        OAK::OakXwProtoMemory::getInstance()->getParameterPostFixByMemoryIndex(m_memoryIndex);
    const std::string address = OAK::getPdbAddressWithPostFix(name, postFix.c_str(), m_element);
    const PDB::AddressId id = db.getAddressId(uid, address.c_str());
    // m_range is not touched on this path, so an earlier entry stays and is checked again by the
    // next call.
    if (!id.isCached())
        return HLIB_E_FAIL;
    const PDB::ParameterInfo& p = db.paramInfo(id.componentIndex(), id.addressIndex());
    minimum = p.minValue().toDouble();
    maximum = p.maxValue().toDouble();
    m_range = RangeCache{true, &db, componentId, id.componentIndex(), id.addressIndex(), address, layout, minimum,
                         maximum};
    mine = Found{this, componentId, layout, minimum, maximum};
    return HLIB_OK;
}

// Reads the stored values first and the range second, so a failing read answers with its own code
// while a missing range answers HLIB_E_FAIL. With forWrite the accessor is also told which
// elements the command is about to replace.
uint32 AdmOscServerCommandBasic::readWithRange(uint8 clientNo, OAK::MemoryIndex memoryIndex,
                                               uint32 objectIndex, uint32 elementBase,
                                               AdmOscInfoAccessor& info, std::vector<HVariant>& values,
                                               double& minimum, double& maximum, bool forWrite) const {
    if (info.parameter == nullptr)
        return HLIB_E_FAIL;
    const uint32 r =
        forWrite ? info.parameter->getValueForWrite(values, clientNo, memoryIndex, objectIndex, elementBase,
                                                    static_cast<uint32>(m_element),
                                                    static_cast<uint32>(m_argumentCount))
                 : info.parameter->getValue(values, clientNo, memoryIndex, objectIndex, elementBase);
    if (HLIB_FAILED(r))
        return r;
    if (values.size() < m_argumentCount)
        return HLIB_E_FAIL;
    if (HLIB_FAILED(getRange(info, minimum, maximum)))
        return HLIB_E_FAIL;
    // The elements the command covers must all be there.
    return values.size() < m_element + m_argumentCount ? HLIB_E_FAIL : HLIB_OK;
}

// Uses the command's own memory index. The overload that takes an index lets
// AdmOscServerCommandObjW send a second one down the same path.
uint32 AdmOscServerCommandBasic::setParameter(uint8 clientNo, uint32 objectIndex, uint32 elementBase,
                                              AdmOscVariantList const& arguments, AdmOscInfoAccessor& info,
                                              bool& changed) {
    return setParameter(clientNo, m_memoryIndex, objectIndex, elementBase, arguments, info, changed);
}

uint32 AdmOscServerCommandBasic::getParameter(uint8 clientNo, uint32 objectIndex, uint32 elementBase,
                                              AdmOscVariantList& values, AdmOscInfoAccessor& info) {
    return getParameter(clientNo, m_memoryIndex, objectIndex, elementBase, values, info);
}

// The range is looked up before anything is read, since it decides between one filled write and
// separate steps. The range belongs to m_memoryIndex even when another memoryIndex is passed in.
uint32 AdmOscServerCommandBasic::setParameter(uint8 clientNo, OAK::MemoryIndex memoryIndex,
                                              uint32 objectIndex, uint32 elementBase,
                                              AdmOscVariantList const& arguments, AdmOscInfoAccessor& info,
                                              bool& changed) {
    changed = false;
    if (arguments.size() != m_argumentCount)
        return HLIB_E_FAIL;
    if (info.parameter == nullptr)
        return HLIB_E_FAIL;
    // Kept by the thread from one set to the next, so that a set allocates no list of its own.
    thread_local std::vector<HVariant> values;
    // The list is shared by the commands that run on this thread, so old contents must go first. A
    // nested set on the same thread would clear the list while the outer one still uses it.
    values.clear();
    double pmin = 0.0;
    double pmax = 0.0;
    // readWithRange asks for the range once more after its read, so this branch writes only if
    // that second try succeeds.
    if (HLIB_FAILED(getRange(info, pmin, pmax))) {
        // No range to fill with: read, fill and write as separate steps, each answering in turn.
        const uint32 r =
            readWithRange(clientNo, memoryIndex, objectIndex, elementBase, info, values, pmin, pmax, true);
        if (r != HLIB_OK)
            return r;
        const uint32 s = storeArguments(arguments, values, pmin, pmax);
        if (s != HLIB_OK)
            return s;
        const uint32 w = info.parameter->setValue(clientNo, memoryIndex, objectIndex, elementBase, values);
        return HLIB_FAILED(w) ? w : HLIB_OK;
    }
    // With the range known the model may read the kept elements, fill and write in one pass.
    auto fill = [&](std::vector<HVariant>& list) -> uint32 {
        // storeArguments indexes the list without checks, so the size is tested here: z, with
        // element 2 and one argument, needs at least 3 entries.
        if (list.size() < m_argumentCount || list.size() < m_element + m_argumentCount)
            return HLIB_E_FAIL;
        return storeArguments(arguments, list, pmin, pmax);
    };
    // fill refers to locals of this call, so it may be used only while setValueFilled runs.
    const uint32 w =
        info.parameter->setValueFilled(values, clientNo, memoryIndex, objectIndex, elementBase,
                                       static_cast<uint32>(m_element), static_cast<uint32>(m_argumentCount),
                                       AdmOscElementFill(fill));
    return HLIB_FAILED(w) ? w : HLIB_OK;
}

// Writes several commands on one memory index as a single span of elements. The arguments go
// straight to storeArguments, so an overridden setParameter, such as the inversion for mute, is
// not run. The checks and range look-ups come before the write, so a refusal there leaves the
// parameter untouched.
uint32 AdmOscServerCommandBasic::setJoined(uint8 clientNo, uint32 objectIndex, uint32 elementBase,
                                          JoinedSet const* sets, size_t count, AdmOscInfoAccessor& info) {
    if (sets == nullptr || count == 0 || count > kMaxJoinedSets || info.parameter == nullptr)
        return HLIB_E_FAIL;
    const OAK::MemoryIndex memoryIndex = sets[0].command->m_memoryIndex;
    double pmin[kMaxJoinedSets];
    double pmax[kMaxJoinedSets];
    uint64 first = ~uint64(0);
    uint64 end = 0;
    uint64 covered = 0;
    for (size_t k = 0; k < count; ++k) {
        AdmOscServerCommandBasic const& c = *sets[k].command;
        // The limit of 64 keeps each element within the bits of covered; a shift by 64 or more
        // would be undefined.
        if (c.m_memoryIndex != memoryIndex || !c.joinsWrites() || sets[k].arguments->size() != c.m_argumentCount ||
            c.m_element + c.m_argumentCount > 64)
            return HLIB_E_FAIL;
        // Without a range each set reads, fills and writes as its own steps.
        if (HLIB_FAILED(c.getRange(info, pmin[k], pmax[k])))
            return HLIB_E_FAIL;
        first = std::min(first, c.m_element);
        end = std::max(end, c.m_element + c.m_argumentCount);
        // One bit per element: xy sets bits 0 and 1 and z sets bit 2, so together they give 7 with
        // first 0 and end 3.
        for (uint64 e = c.m_element; e < c.m_element + c.m_argumentCount; ++e)
            covered |= uint64(1) << e;
    }
    // Elements inside the span are not read for the write: each must come from a set.
    for (uint64 e = first; e < end; ++e) {
        // x and z without y give 5; bit 1 is missing between first 0 and end 3, and the join is
        // refused.
        if ((covered & uint64(1) << e) == 0)
            return HLIB_E_FAIL;
    }
    thread_local std::vector<HVariant> values;
    values.clear();
    auto fill = [&](std::vector<HVariant>& list) -> uint32 {
        if (list.size() < end)
            return HLIB_E_FAIL;
        // Sets are stored in the order given, so where two cover the same element the later one
        // stays.
        for (size_t k = 0; k < count; ++k) {
            if (sets[k].command->storeArguments(*sets[k].arguments, list, pmin[k], pmax[k]) != HLIB_OK)
                return HLIB_E_FAIL;
        }
        return HLIB_OK;
    };
    const uint32 w = info.parameter->setValueFilled(values, clientNo, memoryIndex, objectIndex, elementBase,
                                                    static_cast<uint32>(first), static_cast<uint32>(end - first),
                                                    AdmOscElementFill(fill));
    return HLIB_FAILED(w) ? w : HLIB_OK;
}

// Writes the arguments into values from m_element on and leaves the other entries alone. The
// caller must have checked that arguments has m_argumentCount entries and that values reaches
// m_element + m_argumentCount. On failure, entries before the bad one are already changed.
uint32 AdmOscServerCommandBasic::storeArguments(AdmOscVariantList const& arguments, std::vector<HVariant>& values,
                                                double pmin, double pmax) const {
    for (uint64 k = 0; k < m_argumentCount; ++k) {
        const AdmOscVariant& a = arguments[k];
        HVariant& target = values[m_element + k];
        if (a.type() == DT_FLOAT && target.getType() == HVariant::FLT) {
            // A float into a float: rescaleValue, then AdmOscVariantToHVariant, without the
            // variant in between (a float's own value needs no second saturation).
            float f = static_cast<float>(a.getDouble());
            if (!leavesAlone(a, m_minimum, m_maximum, pmin, pmax)) {
                double r = 0.0;
                if (HLIB_FAILED(rescaleNumber(f, m_minimum, m_maximum, pmin, pmax, r)))
                    return HLIB_E_FAIL;
                f = toFloatSaturated(r);
            }
            (void)target.setFloat(f);
            continue;
        }
        // A copy, because rescaleValue changes its argument in place and the caller's list is
        // const; AdmOscServerCommandObjW passes the same list twice.
        AdmOscVariant v = a;
        if (HLIB_FAILED(rescaleValue(v, m_minimum, m_maximum, pmin, pmax)))
            return HLIB_E_FAIL;
        if (HLIB_FAILED(AdmOscVariantToHVariant(v, target, target)))
            return HLIB_E_FAIL;
    }
    return HLIB_OK;
}

// The stored value is first turned into the declared type and then rescaled, so for an integer
// type the rescaled result is rounded as well. If one value fails, values may already hold those
// before it.
uint32 AdmOscServerCommandBasic::getParameter(uint8 clientNo, OAK::MemoryIndex memoryIndex,
                                              uint32 objectIndex, uint32 elementBase,
                                              AdmOscVariantList& values, AdmOscInfoAccessor& info) {
    values.clear();
    std::vector<HVariant> stored;
    double pmin = 0.0;
    double pmax = 0.0;
    const uint32 r = readWithRange(clientNo, memoryIndex, objectIndex, elementBase, info, stored, pmin, pmax);
    if (r != HLIB_OK)
        return r;
    for (uint64 k = 0; k < m_argumentCount; ++k) {
        AdmOscVariant v;
        if (HLIB_FAILED(HVariantToAdmOscVariant(stored[m_element + k], m_types[k], v)))
            return HLIB_E_FAIL;
        // The ranges are swapped compared with storeArguments: from the parameter's to the
        // command's.
        if (HLIB_FAILED(rescaleValue(v, pmin, pmax, m_minimum, m_maximum)))
            return HLIB_E_FAIL;
        values.push_back(std::move(v));
    }
    return HLIB_OK;
}

// Does the type handling around rescaleNumber, so that a command with its own curve, like gain,
// has to replace just the arithmetic.
uint32 AdmOscServerCommandBasic::rescaleValue(AdmOscVariant& value, double sourceMin, double sourceMax,
                                              double destMin, double destMax) const {
    if (leavesAlone(value, sourceMin, sourceMax, destMin, destMax))
        return HLIB_OK;
    double r = 0.0;
    if (HLIB_FAILED(rescaleNumber(value.getDouble(), sourceMin, sourceMax, destMin, destMax, r)))
        return HLIB_E_FAIL;
    return storeNumber(value, r);
}

// Clamps to the source range, then maps linearly. From -1..1 to 0..10, 0.5 gives 10 * 1.5 / 2 + 0
// = 7.5, and 3 is first cut to 1 and gives 10. The bounds of the source must differ; both callers
// see to that through leavesAlone.
uint32 AdmOscServerCommandBasic::rescaleNumber(double v, double sourceMin, double sourceMax, double destMin,
                                               double destMax, double& r) const {
    if (std::isnan(v))
        return HLIB_E_FAIL;
    if (v < sourceMin) {
        v = sourceMin;
    } else if (v > sourceMax) {
        v = sourceMax;
    }
    r = (destMax - destMin) * (v - sourceMin) / (sourceMax - sourceMin) + destMin;
    return HLIB_OK;
}

// Tells the direction by which side equals the command's own range. The two cannot both match,
// since leavesAlone has already stopped equal ranges. The way to the parameter is logarithmic and
// does not use destMin or destMax; the way back is the power of ten. If neither side matches, r is
// 0.
uint32 AdmOscServerCommandObjGain::rescaleNumber(double v, double sourceMin, double sourceMax, double destMin,
                                                 double destMax, double& r) const {
    r = 0.0;
    if (sourceMin == minimum() && sourceMax == maximum()) {
        double x = v;
        // NaN is taken as the lowest gain here, where the linear version refuses it. Zero has no
        // logarithm and becomes the lowest int32. A gain of 0.5 gives log10(0.5) * 2000 = -602.06,
        // kept as -602, which reads back as about 0.50003 and again gives -602.
        if (std::isnan(x) || x < sourceMin) {
            x = sourceMin;
        } else if (x > sourceMax) {
            x = sourceMax;
        }
        // Rounded to nearest, so that a level read and written back stays where it was.
        r = x <= 0.0 ? -2147483648.0 : std::round(std::log10(x) * 2000.0);
    } else if (destMin == minimum() && destMax == maximum()) {
        double x = v;
        if (x < sourceMin) {
            x = sourceMin;
        } else if (x > sourceMax) {
            x = sourceMax;
        }
        int32 i = 0;
        if (HLIB_FAILED(roundToInt32(x, i)))
            return HLIB_E_FAIL;
        // -13800 itself still gives 10^-6.9; the next level down gives 0. Levels of 0 and above
        // all answer 1, so 600 reads as 1.0.
        if (i < kGainFloor) {
            r = 0.0;
        } else if (i < 0) {
            r = std::pow(10.0, i / 2000.0);
        } else {
            r = 1.0;
        }
    }
    return HLIB_OK;
}

// The parameter holds the opposite of what is sent: 1 is stored as false and 0 as true. The
// inverted values are bools, which leavesAlone passes through without scaling.
uint32 AdmOscServerCommandObjMute::setParameter(uint8 clientNo, uint32 objectIndex, uint32 elementBase,
                                                AdmOscVariantList const& arguments, AdmOscInfoAccessor& info,
                                                bool& changed) {
    changed = false;
    AdmOscVariantList inverted;
    inverted.reserve(arguments.size());
    for (const AdmOscVariant& a : arguments) {
        int32 i = 0;
        // Rounded before the test for zero, so a value such as 0.4 counts as 0 and stores true.
        if (HLIB_FAILED(roundToInt32(a.getDouble(), i)))
            return HLIB_E_FAIL;
        inverted.emplace_back(i == 0);
    }
    return AdmOscServerCommandBasic::setParameter(clientNo, objectIndex, elementBase, inverted, info,
                                                  changed);
}

uint32 AdmOscServerCommandObjMute::getParameter(uint8 clientNo, uint32 objectIndex, uint32 elementBase,
                                                AdmOscVariantList& values, AdmOscInfoAccessor& info) {
    const uint32 r = AdmOscServerCommandBasic::getParameter(clientNo, objectIndex, elementBase, values, info);
    if (HLIB_FAILED(r))
        return r;
    // Undoes the inversion of setParameter. The answer then holds bools, although the command
    // declares an int32.
    for (AdmOscVariant& v : values)
        v = AdmOscVariant(!v.getBool());
    return r;
}

AdmOscServerCommandObjW::AdmOscServerCommandObjW(uint64 argumentCount, std::vector<DataType> types,
                                                 OAK::MemoryIndex memoryIndex, OAK::MemoryIndex secondIndex,
                                                 uint64 element, double minimum, double maximum)
    : AdmOscServerCommandBasic(argumentCount, std::move(types), memoryIndex, element, minimum, maximum),
      m_secondIndex(secondIndex) {}

// The second index is written even if the first fails, so HLIB_E_FAIL can mean that one of the two
// was changed. Both are scaled with the range found for memoryIndex().
uint32 AdmOscServerCommandObjW::setParameter(uint8 clientNo, uint32 objectIndex, uint32 elementBase,
                                             AdmOscVariantList const& arguments, AdmOscInfoAccessor& info,
                                             bool& changed) {
    const uint32 r1 = AdmOscServerCommandBasic::setParameter(clientNo, memoryIndex(), objectIndex,
                                                             elementBase, arguments, info, changed);
    const uint32 r2 = AdmOscServerCommandBasic::setParameter(clientNo, m_secondIndex, objectIndex,
                                                             elementBase, arguments, info, changed);
    return HLIB_FAILED(r1) || HLIB_FAILED(r2) ? HLIB_E_FAIL : HLIB_OK;
}

// Answers with the larger of the two values, or with the one that could be read if the other
// failed. It fails only when neither gives a value.
uint32 AdmOscServerCommandObjW::getParameter(uint8 clientNo, uint32 objectIndex, uint32 elementBase,
                                             AdmOscVariantList& values, AdmOscInfoAccessor& info) {
    AdmOscVariantList first;
    AdmOscVariantList second;
    const uint32 r1 = AdmOscServerCommandBasic::getParameter(clientNo, memoryIndex(), objectIndex,
                                                             elementBase, first, info);
    const uint32 r2 = AdmOscServerCommandBasic::getParameter(clientNo, m_secondIndex, objectIndex,
                                                             elementBase, second, info);
    const bool secondOk = r2 == HLIB_OK && !second.empty();
    if (HLIB_FAILED(r1) || first.empty()) {
        if (!secondOk) {
            values.clear();
            return HLIB_E_FAIL;
        }
        values = std::move(second);
        return HLIB_OK;
    }
    // 0.2 and 0.5 answer 0.5; on a tie the first is kept. Testing secondOk first keeps second[0]
    // from being read in an empty list.
    values = secondOk && second[0].getDouble() > first[0].getDouble() ? std::move(second) : std::move(first);
    return HLIB_OK;
}

// The rows point to the static commands above the table, so those pointers stay good after the
// call returns. Each command keeps its range cache from call to call.
std::vector<CommandInfo> const& serverCommmandInfoTable() {
    // Built on first use: nothing of this runs before main.
    static AdmOscServerCommandObjW w(1, {DT_FLOAT}, OAK::MemoryIndex(41), OAK::MemoryIndex(42), 0, 0.0, 1.0);
    // x, y, z, xy and xyz use the same memory index and differ in first element and count, which
    // is what lets setJoined combine them.
    static AdmOscServerCommandBasic x(1, {DT_FLOAT}, OAK::MemoryIndex(39), 0, -1.0, 1.0);
    static AdmOscServerCommandBasic y(1, {DT_FLOAT}, OAK::MemoryIndex(39), 1, -1.0, 1.0);
    static AdmOscServerCommandBasic z(1, {DT_FLOAT}, OAK::MemoryIndex(39), 2, -1.0, 1.0);
    static AdmOscServerCommandBasic xy(2, {DT_FLOAT, DT_FLOAT}, OAK::MemoryIndex(39), 0, -1.0, 1.0);
    static AdmOscServerCommandBasic xyz(3, {DT_FLOAT, DT_FLOAT, DT_FLOAT}, OAK::MemoryIndex(39), 0, -1.0,
                                        1.0);
    static AdmOscServerCommandObjGain gain(1, {DT_FLOAT}, OAK::MemoryIndex(16), 0, 0.0, 1.0);
    // Equal bounds switch rescaling off for mute and name, since leavesAlone stops at them.
    static AdmOscServerCommandObjMute mute(1, {DT_INT32}, OAK::MemoryIndex(17), 0, 0.0, 0.0);
    static AdmOscServerCommandBasic name(1, {DT_STRING}, OAK::MemoryIndex(9), 0, 0.0, 0.0);
    static const std::vector<CommandInfo> table = {
        {CATEGORY_OBJ, "w", COMMAND_W, &w},          {CATEGORY_OBJ, "x", COMMAND_X, &x},
        {CATEGORY_OBJ, "y", COMMAND_Y, &y},          {CATEGORY_OBJ, "z", COMMAND_Z, &z},
        {CATEGORY_OBJ, "xy", COMMAND_XY, &xy},       {CATEGORY_OBJ, "xyz", COMMAND_XYZ, &xyz},
        {CATEGORY_OBJ, "gain", COMMAND_GAIN, &gain}, {CATEGORY_OBJ, "mute", COMMAND_MUTE, &mute},
        {CATEGORY_OBJ, "name", COMMAND_NAME, &name},
    };
    return table;
}

// Both category and name must match exactly, case included; the first matching row wins and an
// unknown name gives null.
CommandInfo const* getServerCommandInfo(uint32 category, std::string_view name) {
    // The rows with their names measured, found once: a look-up per message passes one guard
    // instead of the table's, and compares no more than it must.
    struct Entry {
        const CommandInfo* info;
        std::string_view name;
    };
    // The entries point into the static table, which is const and so never moves its rows.
    static const std::vector<Entry> entries = [] {
        std::vector<Entry> out;
        for (const CommandInfo& c : serverCommmandInfoTable())
            out.push_back(Entry{&c, c.name});
        return out;
    }();
    for (const Entry& e : entries) {
        if (e.info->category == category && e.name == name)
            return e.info;
    }
    return nullptr;
}

// Searches the same table by type, so a new row needs a type of its own: with a duplicate, the
// later row would not be found here. An unknown type gives null.
CommandInfo const* getServerCommandInfo(uint32 type) {
    for (const CommandInfo& c : serverCommmandInfoTable()) {
        if (c.type == type)
            return &c;
    }
    return nullptr;
}

} // namespace ADMOSC
