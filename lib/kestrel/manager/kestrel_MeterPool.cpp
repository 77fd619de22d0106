/*
 * Turns delivered meter bytes into compact codes with decay, hold and peak tracking. initialize
 * builds five parallel array tables from one meter table and gives float meters of the known kinds
 * a narrower code type in three of them. setRawMeterDataBinary stores the bytes, picks a converter
 * by kind and dB flag, and sends the floats through setMeterDataArray to setSCPMeterData, which
 * updates one element at a time. The decay step and hold time given to initialize steer those
 * updates, and the code type chosen there must have the width the converter writes.
 */
#include "kestrel_MeterPool.h"

#include "hlib_cfg.h"
#include "hlib_string.h"
#include "kestrel_MeterEncoding.h"
#include "kestrel_Time.h"
#include "oswrap.h"

#include <cstring>

namespace KESTREL {

namespace {

constexpr const char* kSource = "lib/kestrel/manager/kestrel_MeterPool";

// Bytes per element, indexed by the PARRAY type code, so the order must follow that enumeration:
// kTypeUINT8 is 2 and finds 1 byte.
constexpr uint32 kElementSize[PARRAY::kTypeCount] = {4, 2, 1, 4, 2, 1, 4, 8};

// The code type of a float meter of a known kind.
struct MeterTypeRow {
    const char* kind;
    uint32 codeType;
};
// Must agree with sSetMethods: a kind listed here as UINT8 needs converters that write uint8, one
// listed as SINT16 needs int16 ones. Otherwise the width check in setMeterDataArray refuses the
// meter's updates.
constexpr MeterTypeRow sMeterTypes[] = {
    {"level", PARRAY::kTypeUINT8},
    {"gr", PARRAY::kTypeUINT8},
    {"level100", PARRAY::kTypeSINT16},
    {"gr+100", PARRAY::kTypeSINT16},
};

using SetMethod = uint32 (MeterPool::*)(uint32, uint32, uint32, const float*, MeterPool::E_HOLD_MODE,
                                        MeterPool::E_HOLD_MODE, float);

// How raw floats of a known kind become codes. Gain-reduction meters hold by value only with the
// qualifier "hold"; their peak keeps the deepest reduction.
struct SetMethodRow {
    const char* kind;
    SetMethod linear; // dB flag 0
    SetMethod db;     // dB flag 1
    MeterPool::E_HOLD_MODE holdMode;
    MeterPool::E_HOLD_MODE holdModeWithHoldQualifier;
    // Applies with or without the "hold" qualifier.
    MeterPool::E_HOLD_MODE peakMode;
};
const SetMethodRow sSetMethods[] = {
    {"level", &MeterPool::setFloatLinearMeterDataArray, &MeterPool::setFloatDbMeterDataArray,
     MeterPool::E_HOLD_GREATER, MeterPool::E_HOLD_GREATER, MeterPool::E_HOLD_GREATER},
    {"gr", &MeterPool::setFloatLinearMeterDataArray, &MeterPool::setFloatDbMeterDataArray,
     MeterPool::E_HOLD_NONE, MeterPool::E_HOLD_ABSOLUTE, MeterPool::E_HOLD_ABSOLUTE},
    {"level100", &MeterPool::setFloatLinear100MeterDataArray, &MeterPool::setFloatDb100MeterDataArray,
     MeterPool::E_HOLD_GREATER, MeterPool::E_HOLD_GREATER, MeterPool::E_HOLD_GREATER},
    {"gr+100", &MeterPool::setFloatLinear100MeterDataArray, &MeterPool::setFloatDb100MeterDataArray,
     MeterPool::E_HOLD_NONE, MeterPool::E_HOLD_ABSOLUTE, MeterPool::E_HOLD_ABSOLUTE},
};

// A record's kind split into base kind and qualifier. The split writes, and a component library's
// meter table is constant data, so it works on a copy of at most 15 characters.
struct SplitKind {
    // Fifteen characters of the record's field and a terminator.
    char text[16];
    const char* base = nullptr;
    const char* qualifier = nullptr;

    // "gr>hold" gives base "gr" and qualifier "hold"; plain "gr" leaves qualifier null. Both
    // pointers aim into this object's own text, so a copy of the object would still point into the
    // original.
    explicit SplitKind(const MeterArrayInfo& record) {
        std::memcpy(text, record.kind, sizeof(text) - 1);
        // A kind that fills its whole field has no NUL of its own, and strcmp needs one.
        text[sizeof(text) - 1] = '\0';
        (void)MeterPool::splitMeterKind(&base, &qualifier, text, sizeof(text));
    }
    // Compares the whole base kind, so "level" does not match "level100".
    bool is(const char* kind) const { return std::strcmp(base, kind) == 0; }
};

// Null for an unknown kind; otherwise a pointer into the static table, which the caller does not
// own.
const SetMethodRow* findSetMethods(const SplitKind& kind) {
    for (const SetMethodRow& row : sSetMethods) {
        if (kind.is(row.kind))
            return &row;
    }
    return nullptr;
}

} // namespace

// The same state that finalize leaves: a null table is what isInitialized tests, and a count of 0
// makes the index checks refuse any meter.
MeterPool::MeterPool()
    : m_table(nullptr), m_count(0), m_numX(0), m_numY(0), m_decayStep(-1), m_holdTimeMs(1000) {}

MeterPool::~MeterPool() {
    (void)finalize();
}

// Drops the earlier setup on every path, so a failed call leaves the pool without meters rather
// than with the old ones.
uint32 MeterPool::initialize(const MeterArrayInfo* table, uint32 count, uint32 uniqID, uint32 numX,
                             uint32 numY, int32 decayStep, uint32 holdTimeMs) {
    (void)uniqID;
    // No meters: nothing may keep pointing into the tables of an earlier initialisation.
    if (table == nullptr || count == 0) {
        (void)finalize();
        return HLIB_OK;
    }
    if (numX == 0 || numY == 0) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        (void)finalize();
        return HLIB_E_FAIL;
    }
    (void)finalize();
    m_table = table;
    m_count = count;
    m_numX = numX;
    m_numY = numY;
    m_decayStep = decayStep;
    m_holdTimeMs = holdTimeMs;

    for (Table& t : m_tables) {
        t.infos.reserve(count);
        for (uint32 i = 0; i < count; ++i)
            t.infos.push_back(table[i].info);
    }
    // The raw table keeps the record's own type. Only the three code tables are narrowed, and the
    // stamp table holds uint32 times whatever the meter's type.
    for (uint32 i = 0; i < count; ++i) {
        if (table[i].info.type == PARRAY::kTypeFLOAT) {
            // Matching on the base kind gives "gr>hold" the same code type as "gr".
            const SplitKind kind(table[i]);
            for (const MeterTypeRow& row : sMeterTypes) {
                if (kind.is(row.kind)) {
                    m_tables[kCurrent].infos[i].type = row.codeType;
                    m_tables[kHold].infos[i].type = row.codeType;
                    m_tables[kPeak].infos[i].type = row.codeType;
                }
            }
        }
        m_tables[kStamp].infos[i].type = PARRAY::kTypeUINT32;
    }
    // Runs only once all types are final, because each accessor keeps the address of its
    // descriptor list; the lists must not grow or change afterwards.
    for (Table& t : m_tables) {
        if (t.accessor.initialize(t.infos.data(), count, numX, numY) != HLIB_OK) {
            (void)hlib_cfg_dbgbrk(kSource, __LINE__);
            (void)finalize();
            return HLIB_E_FAIL;
        }
    }
    (void)clearAllData();
    return HLIB_OK;
}

// May be called repeatedly: initialize uses it before a new setup and to undo a partial one, and
// the destructor calls it too.
uint32 MeterPool::finalize() {
    m_table = nullptr;
    m_count = 0;
    m_numX = 0;
    m_numY = 0;
    m_decayStep = -1;
    m_holdTimeMs = 1000;
    // The accessors keep the descriptor lists by address: they go first.
    for (Table& t : m_tables) {
        (void)t.accessor.finalize();
        t.infos.clear();
    }
    return HLIB_OK;
}

// A failed lookup gives null data and 0 bytes, so a range check against bytes refuses any
// non-empty range. The size is in bytes, not elements, and T is not compared with the array's real
// type; that is up to the caller.
template <typename T> MeterPool::Span<T> MeterPool::span(uint32 table, uint32 meter) {
    void* data = nullptr;
    uint32 bytes = 0;
    if (m_tables[table].accessor.getArrayPointer(data, bytes, meter) != HLIB_OK)
        return {};
    return {static_cast<T*>(data), bytes};
}

// Works in two stages: the raw bytes are stored first, then the codes are derived from them. A
// failure in the second stage leaves the new raw bytes in place. For a float "level" meter, offset
// 8 and size 8 update elements 2 and 3.
uint32 MeterPool::setRawMeterDataBinary(uint32 meter, uint32 offset, uint32 size, const void* data) {
    if (!isInitialized() || meter >= m_count || data == nullptr)
        return HLIB_E_FAIL;
    // The range check below adds in 64 bits: in 32 bits an offset of 0xFFFFFFFC and a size of 8
    // would come to 4 and pass.
    const Span<uint8> raw = span<uint8>(kRaw, meter);
    // Offset and size come from a unit's meter datagrams: their sum must not wrap.
    if (static_cast<uint64>(offset) + size > raw.bytes)
        return HLIB_E_FAIL;
    if (raw.data == nullptr || hlib_memcpy(raw.data + offset, data, size) != HLIB_OK) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return HLIB_E_FAIL;
    }

    const MeterArrayInfo& record = m_table[meter];
    const SplitKind kind(record);
    // A "raw" meter's current array has the raw array's type, so the same byte range is copied
    // over unchanged, without decay, hold or peak.
    if (kind.is("raw")) {
        const Span<uint8> current = span<uint8>(kCurrent, meter);
        if (static_cast<uint64>(offset) + size > current.bytes || current.data == nullptr ||
            hlib_memcpy(current.data + offset, raw.data + offset, size) != HLIB_OK) {
            (void)hlib_cfg_dbgbrk(kSource, __LINE__);
            return HLIB_E_FAIL;
        }
        return HLIB_OK;
    }
    // Other kinds, and known kinds whose elements are not floats, have no codes to derive: storing
    // the raw bytes was the whole job and counts as success.
    const SetMethodRow* row = findSetMethods(kind);
    if (row == nullptr || record.info.type != PARRAY::kTypeFLOAT)
        return HLIB_OK;
    // The converters take whole floats, so a range that starts or ends inside one cannot be turned
    // into elements.
    if (offset % 4 != 0 || size % 4 != 0) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return HLIB_E_FAIL;
    }
    // A dB flag other than 0 or 1 selects no converter; the codes stay as they were and the call
    // succeeds.
    SetMethod method = nullptr;
    if (record.isDb == 0)
        method = row->linear;
    else if (record.isDb == 1)
        method = row->db;
    else
        return HLIB_OK;
    const bool holdQualifier = kind.qualifier != nullptr && std::strcmp(kind.qualifier, "hold") == 0;
    const E_HOLD_MODE holdMode = holdQualifier ? row->holdModeWithHoldQualifier : row->holdMode;
    // Reads back from the stored array rather than from data, so the caller's buffer needs no
    // float alignment.
    const float* values = reinterpret_cast<const float*>(raw.data) + offset / 4;
    if ((this->*method)(meter, offset / 4, size / 4, values, holdMode, row->peakMode, 0.0f) != HLIB_OK)
        return HLIB_E_FAIL;
    return HLIB_OK;
}

// Shared body of the four public setters, which fix the code type T and the converter at compile
// time. It validates the whole range before the loop, so a refused call changes no code.
template <typename T, T (*Convert)(float, float)>
uint32 MeterPool::setMeterDataArray(uint32 meter, uint32 first, uint32 count, const float* values,
                                    E_HOLD_MODE holdMode, E_HOLD_MODE peakMode, float offsetDb) {
    if (values == nullptr) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return HLIB_E_FAIL;
    }
    // Read once, so all elements taken over in this call carry the same time.
    uint32 now = 0;
    (void)oswrap_Get1msCount(&now);
    // The codes go into arrays of T: a meter whose codes are of another width has no room for them.
    if (!isInitialized() || meter >= m_count ||
        kElementSize[m_tables[kCurrent].infos[meter].type % PARRAY::kTypeCount] != sizeof(T)) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return HLIB_E_FAIL;
    }
    const Span<T> current = span<T>(kCurrent, meter);
    // The limit is in elements: a 32-byte int16 array has 16, so first 10 with count 6 fits and
    // count 7 is refused.
    if (static_cast<uint64>(first) + count > current.bytes / sizeof(T)) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return HLIB_E_FAIL;
    }
    // With E_HOLD_NONE both pointers stay null and setSCPMeterData skips its hold step, so held
    // codes and their times are left untouched.
    T* hold = nullptr;
    uint32* stamps = nullptr;
    if (holdMode != E_HOLD_NONE) {
        hold = span<T>(kHold, meter).data;
        stamps = span<uint32>(kStamp, meter).data;
    }
    T* peak = span<T>(kPeak, meter).data;
    for (uint32 j = 0; j < count; ++j) {
        if (setSCPMeterData<T>(first + j, Convert(values[j], offsetDb), now, current.data, hold, peak, stamps,
                               holdMode, peakMode) != HLIB_OK)
            return HLIB_E_FAIL;
    }
    return HLIB_OK;
}

// Updates element i of one meter. Hold and peak are compared with the decayed code, not with the
// incoming value, so they follow what the current array shows.
template <typename T>
uint32 MeterPool::setSCPMeterData(uint32 i, T value, uint32 now, T* current, T* hold, T* peak, uint32* stamps,
                                  E_HOLD_MODE holdMode, E_HOLD_MODE peakMode) const {
    if (current == nullptr) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return HLIB_E_FAIL;
    }
    // A falling code drops by at most the decay step per update.
    const T old = current[i];
    // The subtraction is done in int32 so that a falling uint8 code gives a negative number. With
    // a step of -1 and an old code of 100, a value of 120 is taken at once, while 40 gives -60,
    // which is not above -1, and the code becomes 99.
    const int32 rise = static_cast<int32>(value) - static_cast<int32>(old);
    // With a negative step the sum lies between the new value and the old code, so it fits T. The
    // int64 addition keeps a large step from overflowing before the cast.
    const T code = rise > m_decayStep ? value : static_cast<T>(static_cast<int64>(old) + m_decayStep);
    current[i] = code;

    if (hold != nullptr && stamps != nullptr) {
        const bool byValue = (holdMode == E_HOLD_GREATER && code > hold[i]) ||
                             (holdMode == E_HOLD_ABSOLUTE && needsAbsoluteHold(code, hold[i]));
        // The comparison is strict: with a hold time of 1000 a difference of 1000 still holds and
        // 1001 lets go. The current code then replaces the held one even if it is lower, and its
        // time starts afresh.
        if (byValue || diffTimeMs(now, stamps[i]) > m_holdTimeMs) {
            hold[i] = code;
            stamps[i] = now;
        }
    }
    // No time limit here: a peak code changes by value alone, and E_HOLD_NONE matches neither
    // case.
    if (peak != nullptr) {
        if ((peakMode == E_HOLD_ABSOLUTE && needsAbsoluteHold(code, peak[i])) ||
            (peakMode == E_HOLD_GREATER && code > peak[i]))
            peak[i] = code;
    }
    return HLIB_OK;
}

// Writes byte codes, so it suits "level" and "gr" float meters; a meter with two-byte codes fails
// the width check.
uint32 MeterPool::setFloatLinearMeterDataArray(uint32 meter, uint32 first, uint32 count, const float* values,
                                               E_HOLD_MODE holdMode, E_HOLD_MODE peakMode, float offsetDb) {
    return setMeterDataArray<uint8, floatLinearToSCPMeterData>(meter, first, count, values, holdMode,
                                                               peakMode, offsetDb);
}

uint32 MeterPool::setFloatDbMeterDataArray(uint32 meter, uint32 first, uint32 count, const float* values,
                                           E_HOLD_MODE holdMode, E_HOLD_MODE peakMode, float offsetDb) {
    return setMeterDataArray<uint8, floatDbToSCPMeterData>(meter, first, count, values, holdMode, peakMode,
                                                           offsetDb);
}

// Writes word codes, so it suits "level100" and "gr+100" float meters; a meter with byte codes
// fails the width check.
uint32 MeterPool::setFloatLinear100MeterDataArray(uint32 meter, uint32 first, uint32 count,
                                                  const float* values, E_HOLD_MODE holdMode,
                                                  E_HOLD_MODE peakMode, float offsetDb) {
    return setMeterDataArray<int16, floatLinear100ToSCPWMeterData>(meter, first, count, values, holdMode,
                                                                   peakMode, offsetDb);
}

uint32 MeterPool::setFloatDb100MeterDataArray(uint32 meter, uint32 first, uint32 count, const float* values,
                                              E_HOLD_MODE holdMode, E_HOLD_MODE peakMode, float offsetDb) {
    return setMeterDataArray<int16, floatDb100ToSCPWMeterData>(meter, first, count, values, holdMode,
                                                               peakMode, offsetDb);
}

// Fills bytewise through span<uint8>, which works for every element width because one byte value
// is repeated. It stops at the first failure, leaving later meters uncleared.
uint32 MeterPool::clearAllData() {
    if (!isInitialized())
        return HLIB_OK;
    for (uint32 meter = 0; meter < m_count; ++meter) {
        // A gain-reduction byte of 254 reads as no reduction.
        const int currentFill = SplitKind(m_table[meter]).is("gr") ? 254 : 0;
        // Only the current table takes currentFill; held and peak codes of "gr" meters start at 0
        // like the rest. "gr>hold" counts as "gr" here, but "gr+100" does not: its word code 0
        // already means 0 dB.
        for (uint32 t = 0; t < kTableCount; ++t) {
            const Span<uint8> s = span<uint8>(t, meter);
            if (hlib_memset(s.data, t == kCurrent ? currentFill : 0, s.bytes) != HLIB_OK) {
                (void)hlib_cfg_dbgbrk(kSource, __LINE__);
                return HLIB_E_FAIL;
            }
        }
    }
    return HLIB_OK;
}

// Needs no initialisation check, since a pool without meters has a count of 0 and the loop does
// not run.
uint32 MeterPool::resetPeakHold() {
    for (uint32 meter = 0; meter < m_count; ++meter) {
        const Span<uint8> s = span<uint8>(kPeak, meter);
        if (hlib_memset(s.data, 0, s.bytes) != HLIB_OK) {
            (void)hlib_cfg_dbgbrk(kSource, __LINE__);
            return HLIB_E_FAIL;
        }
    }
    return HLIB_OK;
}

// The explicit length keeps trailing NULs in the string, so comparing it with a shorter literal
// fails; c_str() reads up to the first NUL.
std::string MeterPool::meterName(uint32 meter) const {
    if (meter >= m_count)
        return {};
    return std::string(m_table[meter].name, sizeof(m_table[meter].name));
}

// Returns the kind unsplit, with any qualifier, as in "gr>hold".
std::string MeterPool::meterKind(uint32 meter) const {
    if (meter >= m_count)
        return {};
    return std::string(m_table[meter].kind, sizeof(m_table[meter].kind));
}

// Adds which to kCurrent, so it relies on kCurrent, kHold and kPeak being consecutive: 2 gives
// kPeak. The types of the raw and stamp tables cannot be asked for here.
uint32 MeterPool::meterType(uint32 meter, uint32 which) const {
    if (meter >= m_count)
        return PARRAY::kTypeUINT8;
    if (which > 2) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return PARRAY::kTypeUINT8;
    }
    return m_tables[kCurrent + which].infos[meter].type;
}

// The count test comes first because m_table is null in a pool without meters.
bool MeterPool::meterIsPrivate(uint32 meter) const {
    return meter < m_count && m_table[meter].isPrivate != 0;
}

// Leaves qualifier untouched when there is none, so the caller must preset it to null. A null text
// is accepted and makes base null.
uint32 MeterPool::splitMeterKind(const char** base, const char** qualifier, char* text, uint32 size) {
    if (base != nullptr)
        *base = text;
    if (text == nullptr)
        return HLIB_OK;
    // Only the first ">" splits: "a>b>c" gives "a" and "b>c". The size bound lets text lack a
    // terminator, and a ">" in the last place is cut without setting a qualifier.
    for (uint32 i = 0; i < size && text[i] != '\0'; ++i) {
        if (text[i] == '>') {
            text[i] = '\0';
            if (i + 1 < size && text[i + 1] != '\0' && qualifier != nullptr)
                *qualifier = &text[i + 1];
            break;
        }
    }
    return HLIB_OK;
}

} // namespace KESTREL
