// The meters of one audio component: raw values, their compact codes, held and peak codes.
#ifndef KESTREL_METERPOOL_H
#define KESTREL_METERPOOL_H

#include "hlib_defs.h"
#include "kestrel_ComponentTypes.h"
#include "parray_ArrayAccessorForServer.h"
#include "parray_ArrayFactory.h"

#include <string>
#include <vector>

namespace KESTREL {

// Five array tables of one shape, meter i being array i of each: raw values as delivered, current
// codes, held codes that fall back after the hold time, peak codes kept until reset, and the
// millisecond time each held code was taken. Float meters of the kinds "level" and "gr" get byte
// codes, "level100" and "gr+100" word codes; every other meter keeps its raw type. No lock: calls
// on one pool must not overlap.
class MeterPool {
public:
    // When a held or peak code is replaced by a new one.
    enum E_HOLD_MODE : uint32 {
        E_HOLD_NONE = 0,     // never by value (a held code still follows after the hold time)
        E_HOLD_GREATER = 1,  // by a greater code
        E_HOLD_ABSOLUTE = 2, // when needsAbsoluteHold says so
    };

    MeterPool();
    virtual ~MeterPool();
    MeterPool(const MeterPool&) = delete;
    MeterPool& operator=(const MeterPool&) = delete;

    // The table is kept by address and must outlive the pool. A null table or a count of 0 leaves
    // the pool without meters (and releases an earlier initialisation). uniqID is not used.
    HLIB_NODISCARD uint32 initialize(const MeterArrayInfo* table, uint32 count, uint32 uniqID, uint32 numX,
                                     uint32 numY, int32 decayStep, uint32 holdTimeMs);
    uint32 finalize();

    // Stores size bytes at byte offset of the meter's raw array and updates its codes. A range
    // beyond the raw array, a bad meter or null data is refused and changes nothing.
    HLIB_NODISCARD uint32 setRawMeterDataBinary(uint32 meter, uint32 offset, uint32 size, const void* data);

    // Convert count values into the meter's current codes from element first on, with hold and
    // peak tracking; offsetDb is added to every level.
    HLIB_NODISCARD uint32 setFloatLinearMeterDataArray(uint32 meter, uint32 first, uint32 count,
                                                       const float* values, E_HOLD_MODE holdMode,
                                                       E_HOLD_MODE peakMode, float offsetDb);
    HLIB_NODISCARD uint32 setFloatDbMeterDataArray(uint32 meter, uint32 first, uint32 count,
                                                   const float* values, E_HOLD_MODE holdMode,
                                                   E_HOLD_MODE peakMode, float offsetDb);
    HLIB_NODISCARD uint32 setFloatLinear100MeterDataArray(uint32 meter, uint32 first, uint32 count,
                                                          const float* values, E_HOLD_MODE holdMode,
                                                          E_HOLD_MODE peakMode, float offsetDb);
    HLIB_NODISCARD uint32 setFloatDb100MeterDataArray(uint32 meter, uint32 first, uint32 count,
                                                      const float* values, E_HOLD_MODE holdMode,
                                                      E_HOLD_MODE peakMode, float offsetDb);

    // Zeroes every array; the current codes of "gr" meters read 254 (no reduction).
    uint32 clearAllData();
    // Zeroes the peak codes; held codes and their times stay.
    uint32 resetPeakHold();

    // The record's 16-byte field, NULs included; empty for a bad meter.
    std::string meterName(uint32 meter) const;
    std::string meterKind(uint32 meter) const;
    // Element type of the current (which 0), hold (1) or peak (2) array; 2 for a bad meter.
    uint32 meterType(uint32 meter, uint32 which) const;
    bool meterIsPrivate(uint32 meter) const;

    // Points base at text and cuts it at the first ">" within size characters; qualifier is set
    // only when a character follows the ">". text must be writable. Returns 0.
    static uint32 splitMeterKind(const char** base, const char** qualifier, char* text, uint32 size);

    PARRAY::ArrayAccessorForServer& rawMeterArrays() { return m_tables[kRaw].accessor; }
    PARRAY::ArrayAccessorForServer& currentMeterArrays() { return m_tables[kCurrent].accessor; }
    PARRAY::ArrayAccessorForServer& holdMeterArrays() { return m_tables[kHold].accessor; }
    PARRAY::ArrayAccessorForServer& peakMeterArrays() { return m_tables[kPeak].accessor; }
    PARRAY::ArrayAccessorForServer& stampArrays() { return m_tables[kStamp].accessor; }

private:
    enum : uint32 { kRaw, kCurrent, kHold, kPeak, kStamp, kTableCount };

    struct Table {
        std::vector<PARRAY::ArrayInfo> infos;
        PARRAY::ArrayAccessorForServer accessor;
    };

    // One array of one meter, seen as elements of T.
    template <typename T> struct Span {
        T* data = nullptr;
        uint32 bytes = 0;
    };

    bool isInitialized() const { return m_table != nullptr; }
    template <typename T> Span<T> span(uint32 table, uint32 meter);

    template <typename T, T (*Convert)(float, float)>
    uint32 setMeterDataArray(uint32 meter, uint32 first, uint32 count, const float* values,
                             E_HOLD_MODE holdMode, E_HOLD_MODE peakMode, float offsetDb);
    template <typename T>
    uint32 setSCPMeterData(uint32 i, T value, uint32 now, T* current, T* hold, T* peak, uint32* stamps,
                           E_HOLD_MODE holdMode, E_HOLD_MODE peakMode) const;

    const MeterArrayInfo* m_table;
    uint32 m_count;
    uint32 m_numX;
    uint32 m_numY;
    int32 m_decayStep;
    uint32 m_holdTimeMs;
    Table m_tables[kTableCount];
};

} // namespace KESTREL

#endif // KESTREL_METERPOOL_H
