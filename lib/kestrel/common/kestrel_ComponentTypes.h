// Records that cross between the host and a component library; their layouts are fixed.
#ifndef KESTREL_COMPONENTTYPES_H
#define KESTREL_COMPONENTTYPES_H

#include "hlib_defs.h"
#include "kestrel_VariantType.h"
#include "parray_ArrayFactory.h"

#include <cstddef>

namespace KESTREL {

// One coefficient array of an instance; its position in the table is its id.
using CoefArrayInfo = PARRAY::ArrayInfo;
static_assert(sizeof(CoefArrayInfo) == 16);

// One meter array of a component type.
struct MeterArrayInfo {
    PARRAY::ArrayInfo info;
    char kind[16]; // NUL-padded; a base kind, optionally ">" and a qualifier
    char name[16]; // NUL-padded
    uint8 isPrivate;
    // 0: raw values are linear amplitudes; 1: levels in dB; anything else: no conversion.
    uint8 isDb;
};
static_assert(sizeof(MeterArrayInfo) == 52);
static_assert(offsetof(MeterArrayInfo, kind) == 16 && offsetof(MeterArrayInfo, name) == 32 &&
              offsetof(MeterArrayInfo, isPrivate) == 48 && offsetof(MeterArrayInfo, isDb) == 49);

// One row of a port description table. A count code: low 16 bits v; high 16 bits 0x1000 gives
// v·numX, 0x2000 the ceiling of numX / v, anything else v.
struct AudioPortInfo {
    char fixedName[48]; // may hold "%x" and "%y"
    char idString[48];  // may hold "%x" and "%y"
    uint8 isContinued;  // adds its two patterns to the group of the row before it
    uint32 userNameParamAddress;
    uint32 numXCode;
    uint32 numYCode;
    uint8 isXFastest; // 0: y varies fastest
};
static_assert(sizeof(AudioPortInfo) == 116);
static_assert(offsetof(AudioPortInfo, isContinued) == 96 &&
              offsetof(AudioPortInfo, userNameParamAddress) == 100 &&
              offsetof(AudioPortInfo, numXCode) == 104 && offsetof(AudioPortInfo, numYCode) == 108 &&
              offsetof(AudioPortInfo, isXFastest) == 112);

// Count codes of AudioPortInfo.
constexpr uint32 kPortCountTimesNum = 0x1000;
constexpr uint32 kPortCountPerNum = 0x2000;

// One logic port, filled by the component into a record that the host made.
struct LogicPortInfo_V1 {
    // Both texts start empty; min and max have no buffer and are invalid.
    LogicPortInfo_V1(unsigned int nameCapacity, unsigned int kindNameCapacity);

    VariantType name;
    uint32 dataType;
    VariantType kindName;
    VariantType min;
    VariantType max;
    uint32 resolution;
};

// Seek origins of the component-file operations.
enum KESTREL_FSW_SEEK_ORIGIN : int32 {
    KESTREL_FSW_SEEK_SET = 0,
    KESTREL_FSW_SEEK_CUR = 1,
    KESTREL_FSW_SEEK_END = 2,
};

// Open-mode bits of the component-file operations.
constexpr uint32 kFileRead = 0x01;
constexpr uint32 kFileWrite = 0x02;
constexpr uint32 kFileExisting = 0x10;
constexpr uint32 kFileAppend = 0x20;
constexpr uint32 kFileCreate = 0x40;
// Any of these makes an open one that writes.
constexpr uint32 kFileWriteModes = kFileWrite | kFileAppend | kFileCreate;

} // namespace KESTREL

#endif // KESTREL_COMPONENTTYPES_H
