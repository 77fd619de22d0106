// The DSP system of the running model: its tables, the compile option, processing and memory
// accounting, capacity checks, the configuration documents and their hash.
#ifndef COMMON_KRVCOMPILERFUNC_H
#define COMMON_KRVCOMPILERFUNC_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "kestrel_AudioConfig.h"

#include <string>
#include <vector>

namespace Compiler {

// A component the compiler treats apart; the four figures are handed out as they are.
struct T_SPECIALCOMPONENT {
    const char* name;
    uint32 value0;
    uint32 value1;
    uint32 value2;
    uint32 value3;
};

} // namespace Compiler

namespace KRVCompilerFunc {

// One model's processor cores, step budget and memory.
struct T_DSPSYSTEM_COMPILE_SETTING {
    const char* name;
    uint32 numPCore;
    // Cores from numPCore on are efficiency cores.
    uint32 numCore;
    uint32 reserved0;
    uint32 reserved1;
    uint32 stepOffset;
    uint32 numAutoTask;
    bool memoryShared;
    uint32 maxComponentMemorySize;
    uint32 maxComponentMainMemorySize;
    uint32 maxComponentDspMemorySize;
};

struct T_DSPSYSTEM_SPECIAL_COMPONENTS {
    const char* dspName;
    std::vector<Compiler::T_SPECIALCOMPONENT> components;
};

constexpr uint32 kDspSystemCount = 5;
constexpr uint32 kCapacityCount = 5;

extern const T_DSPSYSTEM_COMPILE_SETTING g_DspSystem[kDspSystemCount];
extern const T_DSPSYSTEM_COMPILE_SETTING g_NULLDspSystem;
extern const std::vector<T_DSPSYSTEM_SPECIAL_COMPONENTS> g_DspSpecialComponents;
// The processing resource of one core, by capacity index, in three widths.
extern const uint32 g_ProcessingResourcePerCore[kCapacityCount];
extern const float g_ProcessingResourcePerCoreF[kCapacityCount];
extern const uint64 g_ProcessingResourcePerCore64[kCapacityCount];

// ---- tables ----------------------------------------------------------------------------------

// The product model name followed by " CPU".
std::string getDSPName();
// The row of that name; the null row after a debug break when none matches.
const T_DSPSYSTEM_COMPILE_SETTING& getCompileSetting(const char* dspName);
// The running model's list; 0x80000000 and out untouched when it has none.
uint32 getSpecialComponents(std::vector<Compiler::T_SPECIALCOMPONENT>& out);
// The index of a capacity in the capacity tables (64, 128, 192, 256, 320 give 0 to 4); false for
// any other capacity.
bool capacityIndex(uint32 capacity, uint32& index);

// ---- compile option, status, capacity --------------------------------------------------------

// A negative option chooses 1 when an object component exists, else 0. The lowest bit is stored;
// the value is returned whole.
uint32 setCompileOption(int option);
// The stored bit, unless the product settings name an option.
uint32 getCompileOption();
// 0 lost, 1 synchronising, 2 online.
uint32 _deviceStatus(uint32 editorState);
uint32 deviceStatus();
bool isLost();
// The capacity of the stored audio configuration; 0 without one.
uint32 getDeviceCapacity();

// ---- processing resources (steps) ------------------------------------------------------------

uint32 getProcessingResourcePerCore();
uint32 getProcessingResourcePerCore(uint32 capacity);
uint32 calcProcessingResourceUsagePercentPerCore(uint32 usage);
uint32 calcProcessingResourceUsagePercentPerCore(uint32 usage, uint32 capacity);
uint32 getTotalProcessingResource(bool withSubThread);
uint32 getTotalProcessingResource(uint32 capacity, bool withSubThread);
// Sets usesSubThread when the component reports sub-thread steps; never clears it.
uint32 getProcessingResourceUsage(uint32 uniqID, bool& usesSubThread);
uint32 getTotalProcessingResourceUsage(bool& usesSubThread);
uint32 getTotalProcessingResourceUsagePercent();
uint32 getTotalProcessingResourceUsagePercent(uint32 capacity);
uint32 getProcessingResourceUsagePercent(uint32 uniqID);

// ---- memory ----------------------------------------------------------------------------------

bool getMemoryShared(const char* dspName);
uint32 getMaxComponentMemorySize(const char* dspName);
uint32 getMaxComponentMainMemorySize(const char* dspName);
uint32 getMaxComponentDspMemorySize(const char* dspName);
uint32 getComponentMemorySize(uint32 uniqID, const char* kind);
uint32 getTotalComponentMemorySize(const char* kind);

// ---- capacity checks -------------------------------------------------------------------------

// uniqIDs of the components that do not fit the capacity, ascending.
std::vector<uint32> getComponentsOverSizeLimitByCapacity(bool checkDante);
std::vector<uint32> getComponentsOverSizeLimitByCapacity(uint32 capacity, bool checkDante);
// 64, 128 or 192 when that fits, else 256 unchecked.
uint32 getMinCapacityNoComponentOverSizeLimit(bool checkDante);

// ---- compile result and cancel ---------------------------------------------------------------

bool isCompileCancelRequest();
uint32 setCompileCancelRequest();
uint32 clearCompileCancelRequest();
// Whether the stored audio configuration carries a compile result.
bool isCompileResultValid();
uint32 invalidateCompileResult();

// ---- uniqID lists ----------------------------------------------------------------------------

std::string serializeComponentsUniqIdVectorToString(const std::vector<uint32>& list);
std::vector<uint32> deserializeComponentsUniqIdVectorFromString(const std::string& text);

// ---- configuration documents and hash ----------------------------------------------------------

// Each answers "" when the connections cannot be read or the text cannot be written.
std::string getPreCompileConfigJsonString();
std::string getOriginalConfigForHashCalcJsonString();
std::string getConnectionDBJsonString(uint32 capacity, const HVariant& hash, uint32 normalLevel,
                                      uint32 compileLevel);
std::string getComponentDBJsonString();
std::string getDspSystemDBJsonString(uint32 capacity);
// "Config/DesiredFs" of the setup database; 0 without one.
uint32 getFsSetup();
// out becomes the 16-byte MD5 digest of the text; always 0.
uint32 calcConfigHash(const std::string& json, HVariant& out);

// The documents built from plain records, as the public builders do from the collection.
namespace detail {

struct ComponentRecord {
    uint32 uniqID = 0;
    std::string name;
    uint32 majorVersion = 0;
    uint32 numX = 0;
    uint32 numY = 0;
};

struct ConfigRecords {
    std::vector<ComponentRecord> components;
    std::vector<KESTREL::AudioConnection> connections;
    // Each link as often as it was found; written once.
    std::vector<KESTREL::AudioConnection> logicLinks;
};

// The calling thread's components, the audio connections and the logic links from both ends;
// false when the connections cannot be read.
bool collectConfigRecords(ConfigRecords& out);
std::string preCompileConfigJson(const ConfigRecords& records, const char* productName, uint32 fsHz,
                                 uint32 compileOption);
// Leaves out the everlasting components of the running model.
std::string originalConfigForHashJson(const ConfigRecords& records, const char* productName);

} // namespace detail

} // namespace KRVCompilerFunc

#endif // COMMON_KRVCOMPILERFUNC_H
