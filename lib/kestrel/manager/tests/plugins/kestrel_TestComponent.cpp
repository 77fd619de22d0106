// Component libraries for the framework's tests, one source built as several libraries. Each
// variant is chosen by compile definitions:
//   TC_NAME, TC_DEFAULT      component name and the default of its "Gain" row
//   TC_PARAMINFO             0 no create function, 1 normal, 2 create answers null, 3 object
//                            refuses the parameter-information interface id
//   TC_BAD_DESCRIPTOR        the descriptor is not JSON
//   TC_SIGNALFLOW            export createSignalFlowFunction
//   TC_PROBE                 all five create functions, coefficient and meter tables of every
//                            kind, port tables, a coefficient function with a 100 ms timer and a
//                            logic function with ports
//   TC_COEF_FAIL             the coefficient table cannot be read
//   TC_WIDE_INPUTS           65535 input ports, more than a host believes
//   TC_RESOURCES             resource figures by DSP name and kind (see calcResourceUsage)
//   TC_SUBTHREAD_STEP        with TC_RESOURCES: the "subThreadStep" figure (default 0)
//   TC_MAX_X, TC_MAX_Y       the largest size (default 8 x 4)
//   TC_LINKGROUP             the link-group component's 13 addresses instead of the four below
//   TC_ROWS_ROUTER           "Patch" per X and Y after the four below
//   TC_ROWS_SOURCESELECTOR   "Source", "SelectedSourceLevel" (fades) and "Balance" (a float) after
//                            the four below
//   TC_ROWS_KEYIN            "KeyIn" after the four below
//   TC_ROWS_GPIOUT           "Type" and "Direction" per X after the four below
//   TC_ROWS_SDPLAYER         "Status" and "SongNumber" after the four below
//   TC_LOGIC_RECORDER        a logic function that keeps every message it receives, read with
//                            testComponentReceivedMessages()
//   TC_LOGIC_INTERVAL        the logic function's run interval in ms (default 200; 0 runs it only
//                            when triggered)
// Every variant exports testComponentLiveObjects(), the number of its objects alive now.
#include "kestrel_AudioProcessFunctionBase.h"
#include "kestrel_CalcCoefFunctionBase.h"
#include "kestrel_ComponentInfoBase.h"
#include "kestrel_LogicControlFunctionBase.h"
#include "kestrel_ParamInfoFunctionBase.h"
#include "kestrel_SignalFlowFunctionBase.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#define TC_EXPORT extern "C" __attribute__((visibility("default")))
#define TC_STR2(x) #x
#define TC_STR(x) TC_STR2(x)

#ifndef TC_NAME
#define TC_NAME "T"
#endif
#ifndef TC_DEFAULT
#define TC_DEFAULT "0"
#endif
#ifndef TC_PARAMINFO
#define TC_PARAMINFO 1
#endif
#ifndef TC_MAX_X
#define TC_MAX_X 8
#endif
#ifndef TC_MAX_Y
#define TC_MAX_Y 4
#endif
#ifndef TC_SUBTHREAD_STEP
#define TC_SUBTHREAD_STEP 0
#endif
#ifndef TC_LOGIC_INTERVAL
#define TC_LOGIC_INTERVAL 200
#endif

namespace {

using namespace KESTREL;

// Each variant of this library uses only some of these.
std::atomic<int> sLive{0};
[[maybe_unused]] std::atomic<int> sTimerRuns{0};
[[maybe_unused]] std::atomic<int> sParamChanges{0};
[[maybe_unused]] std::atomic<int> sLogicRuns{0};
[[maybe_unused]] std::atomic<int> sCoefMessages{0};

// Counts the objects of this library that are alive.
struct Live {
    Live() { ++sLive; }
    Live(Live const&) { ++sLive; }
    ~Live() { --sLive; }
};

// Coefficient arrays: a float per X, and four words.
[[maybe_unused]] const CoefArrayInfo kCoefTable[] = {
    {PARRAY::kTypeFLOAT, 0x10000001u, 0, 0},
    {PARRAY::kTypeUINT32, 4, 0, 0},
};

// A meter of every kind the host converts, and each dB flag: linear (0), dB (1), no conversion (2).
[[maybe_unused]] const MeterArrayInfo kMeterTable[] = {
    {{PARRAY::kTypeFLOAT, 0x10000001u, 0, 0}, "level", "InLin", 0, 0},
    {{PARRAY::kTypeFLOAT, 0x10000001u, 0, 0}, "level", "InDb", 0, 1},
    {{PARRAY::kTypeFLOAT, 2, 0, 0}, "level", "Raw", 0, 2},
    {{PARRAY::kTypeFLOAT, 2, 0, 0}, "gr", "Gr", 0, 1},
    {{PARRAY::kTypeFLOAT, 2, 0, 0}, "gr>hold", "GrHold", 0, 1},
    {{PARRAY::kTypeFLOAT, 0x20000001u, 0, 0}, "level100", "OutDb", 0, 1},
    {{PARRAY::kTypeFLOAT, 1, 0, 0}, "gr+100", "Gr100", 0, 0},
    {{PARRAY::kTypeUINT32, 1, 0, 0}, "count", "Count", 1, 2},
};

// One input per X, one output per Y; the user names are the "Name" row's elements.
[[maybe_unused]] const AudioPortInfo kInPorts[] = {{"In %x", "IN%x", 0, 1, (kPortCountTimesNum << 16) | 1, 1, 1}};
[[maybe_unused]] const AudioPortInfo kOutPorts[] = {{"Out %y", "OUT%y", 0, 1, 1, (kPortCountTimesNum << 16) | 1, 0}};

class Info : public ComponentInfoBase, Live {
public:
    uint32 getRequiredSystemVersion() const override { return 1; }
    const char* getComponentName() const override { return TC_NAME; }
    uint32 getComponentMajorVersion() const override { return 1; }
    uint32 getComponentMinorVersion() const override { return 0; }
    uint32 getComponentRevision() const override { return 0; }
    uint32 getMinX() const override { return 1; }
    uint32 getMinY() const override { return 1; }
    uint32 getMaxX() const override { return TC_MAX_X; }
    uint32 getMaxY() const override { return TC_MAX_Y; }
    bool isNumXYValid(uint32 numX, uint32 numY) const override {
        return numX >= 1 && numX <= TC_MAX_X && numY >= 1 && numY <= TC_MAX_Y;
    }
    uint32 getCoefArrayInfoTable(CoefArrayInfo const*& table, uint32& count) const override {
#ifdef TC_COEF_FAIL
        table = nullptr;
        count = 0;
        return HLIB_E_FAIL;
#endif
#ifdef TC_PROBE
        table = kCoefTable;
        count = sizeof(kCoefTable) / sizeof(kCoefTable[0]);
#else
        table = nullptr;
        count = 0;
#endif
        return HLIB_OK;
    }
    uint32 getMeterArrayInfoTable(MeterArrayInfo const*& table, uint32& count) const override {
#ifdef TC_PROBE
        table = kMeterTable;
        count = sizeof(kMeterTable) / sizeof(kMeterTable[0]);
#else
        table = nullptr;
        count = 0;
#endif
        return HLIB_OK;
    }
#ifdef TC_WIDE_INPUTS
    uint32 calcNumInPort(uint32, uint32, uint32) const override { return 65535; }
#else
    uint32 calcNumInPort(uint32, uint32 numX, uint32) const override { return numX; }
#endif
    uint32 calcNumOutPort(uint32, uint32, uint32 numY) const override { return numY; }
    uint32 calcNumInPortForAudioProcess(uint32, uint32 numX, uint32) const override { return numX; }
    uint32 calcNumOutPortForAudioProcess(uint32, uint32, uint32 numY) const override { return numY; }
#ifdef TC_PROBE
    uint32 getInPortInfoTable(uint32, uint32, uint32, AudioPortInfo const*& table, uint32& count) const override {
        table = kInPorts;
        count = 1;
        return HLIB_OK;
    }
    uint32 getOutPortInfoTable(uint32, uint32, uint32, AudioPortInfo const*& table, uint32& count) const override {
        table = kOutPorts;
        count = 1;
        return HLIB_OK;
    }
#endif
#ifdef TC_RESOURCES
    // "step" 1000, 1 under a ":Special" name; "subThreadStep" TC_SUBTHREAD_STEP, and then 1 for
    // "numSubThread" and "subThreadPriority"; "mainMemory" 100 on "KRVb CPU", 200 on "KRVa CPU";
    // "dspMemory" numX * numY; 0 for anything else.
    uint32 calcResourceUsage(uint32, uint32 numX, uint32 numY, const char* dspName, uint32, uint32,
                             const char* kind) const override {
        const std::string dsp = dspName != nullptr ? dspName : "";
        const std::string k = kind != nullptr ? kind : "";
        if (k == "step")
            return dsp.find(":Special") != std::string::npos ? 1 : 1000;
        if (k == "subThreadStep")
            return TC_SUBTHREAD_STEP;
        if (k == "numSubThread" || k == "subThreadPriority")
            return TC_SUBTHREAD_STEP != 0 ? 1 : 0;
        if (k == "mainMemory")
            return dsp == "KRVb CPU" ? 100 : dsp == "KRVa CPU" ? 200 : 0;
        if (k == "dspMemory")
            return numX * numY;
        return 0;
    }
#else
    uint32 calcResourceUsage(uint32, uint32 numX, uint32 numY, const char*, uint32, uint32,
                             const char*) const override {
        return numX * numY;
    }
#endif
};

#ifdef TC_BAD_DESCRIPTOR
const char* const kDescriptor = "{\"component\": {\"name\": ";
#elif defined(TC_LINKGROUP)
// Group fields per X (a group), member fields per X and Y (a group's slots).
#define TC_ROW(name, type, y, min, max, def)                                                                  \
    "{\"strAddress\": \"" name "\", \"type\": \"" type "\", \"patternX\": \"*1\", \"patternY\": \"" y       \
    "\", \"min\": \"" min "\", \"max\": \"" max "\", \"def\": \"" def "\"}"
const char* const kDescriptor =
    "{\"component\": {\"name\": \"" TC_NAME "\", \"majorVer\": 1, \"minX\": 1, \"minY\": 1,"
    " \"maxX\": " TC_STR(TC_MAX_X) ", \"maxY\": " TC_STR(TC_MAX_Y) ", \"parameters\": ["
    TC_ROW("Valid", "BOOL", "1", "0", "1", "0") "," TC_ROW("Name", "STRING", "1", "", "32", "") ","
    TC_ROW("Type", "STRING", "1", "", "16", "") "," TC_ROW("Active", "BOOL", "1", "0", "1", "0") ","
    TC_ROW("Mode", "UINT32", "1", "0", "3", "0") "," TC_ROW("Level", "SINT32", "1", "-13801", "1000", "0") ","
    TC_ROW("Gain", "SINT32", "1", "-13801", "1000", "0") "," TC_ROW("On", "BOOL", "1", "0", "1", "0") ","
    TC_ROW("Parameter/ComponentId", "UINT32", "*1", "0", "4000000000", "0") ","
    TC_ROW("Parameter/Address", "STRING", "*1", "", "64", "") ","
    TC_ROW("Parameter/X", "UINT32", "*1", "0", "65535", "0") "," TC_ROW("Parameter/Y", "UINT32", "*1", "0", "65535", "0") ","
    TC_ROW("Parameter/LevelOffset", "SINT32", "*1", "-100000", "100000", "0")
    "]}}";
#undef TC_ROW
#else
// Rows of the variants, each after the four rows every variant has.
#define TC_UROW(name, x, y, max, def)                                                                      \
    ",{\"strAddress\": \"" name "\", \"type\": \"UINT32\", \"patternX\": \"" x "\", \"patternY\": \"" y     \
    "\", \"min\": \"0\", \"max\": \"" max "\", \"def\": \"" def "\"}"
#if defined(TC_ROWS_ROUTER)
#define TC_EXTRA_ROWS TC_UROW("Patch", "*1", "*1", "64", "0")
#elif defined(TC_ROWS_SOURCESELECTOR)
#define TC_EXTRA_ROWS                                                                                      \
    TC_UROW("Source", "1", "1", "64", "1")                                                                 \
    ",{\"strAddress\": \"SelectedSourceLevel\", \"type\": \"SINT32\", \"min\": \"-10000\", \"max\": \"1000\","  \
    " \"def\": \"0\", \"attr\": {\"fading\": 1}}"                                                              \
    ",{\"strAddress\": \"Balance\", \"type\": \"FLOAT\", \"min\": \"-1\", \"max\": \"1\", \"def\": \"0\"}"
#elif defined(TC_ROWS_KEYIN)
#define TC_EXTRA_ROWS TC_UROW("KeyIn", "1", "1", "64", "0")
#elif defined(TC_ROWS_GPIOUT)
#define TC_EXTRA_ROWS TC_UROW("Type", "*1", "1", "3", "0") TC_UROW("Direction", "*1", "1", "1", "0")
#elif defined(TC_ROWS_SDPLAYER)
#define TC_EXTRA_ROWS TC_UROW("Status", "1", "1", "3", "0") TC_UROW("SongNumber", "1", "1", "100", "1")
#else
#define TC_EXTRA_ROWS ""
#endif
// Address 0 "Level" per X, 1 "Name" per X, 2 "Gain", 3 "Mode", then the variant's rows.
const char* const kDescriptor =
    "{\"component\": {\"name\": \"" TC_NAME "\", \"majorVer\": 1, \"minX\": 1, \"minY\": 1,"
    " \"maxX\": " TC_STR(TC_MAX_X) ", \"maxY\": " TC_STR(TC_MAX_Y) ", \"parameters\": ["
    "{\"strAddress\": \"Level\", \"type\": \"UINT32\", \"patternX\": \"*1\", \"min\": \"0\", \"max\": \"1000\","
    " \"def\": \"5\"},"
    "{\"strAddress\": \"Name\", \"type\": \"STRING\", \"patternX\": \"*1\", \"max\": \"16\", \"def\": \"def\"},"
    "{\"strAddress\": \"Gain\", \"type\": \"SINT32\", \"min\": \"-100\", \"max\": \"100\", \"def\": \"" TC_DEFAULT
    "\"},"
    "{\"strAddress\": \"Mode\", \"type\": \"UINT8\", \"min\": \"0\", \"max\": \"3\", \"def\": \"0\"}"
    TC_EXTRA_ROWS
    "]}}";
#undef TC_EXTRA_ROWS
#undef TC_UROW
#endif

class ParamInfo : public ParamInfoFunctionBase, Live {
public:
    const IComponentInfo* getComponentInfo() const override { return &m_info; }
    const char* getParamDescripterJSON() const override { return kDescriptor; }
#if TC_PARAMINFO == 3
    IUnknown* queryInterface(GUID const& iid) override {
        return iid == IID_IParamInfoFunction_V1 ? nullptr : ParamInfoFunctionBase::queryInterface(iid);
    }
#endif
#ifdef TC_PROBE
    // Names come from the component: "P1", "P2", ... by X.
    bool supportGetDefaultValueProc() const override { return true; }
    uint32 getDefaultValueProc(IDataBaseAccessor_V1&, uint32 address, uint32 x, uint32,
                               VariantType& value) const override {
        if (address != 1)
            return HLIB_E_FAIL;
        char text[16];
        std::snprintf(text, sizeof text, "P%u", x + 1);
        return value.setString(text);
    }
#endif

private:
    Info m_info;
};

class SignalFlow : public SignalFlowFunctionBase, Live {
public:
    const IComponentInfo* getComponentInfo() const override { return &m_info; }

private:
    Info m_info;
};

#ifdef TC_PROBE
// Runs every 100 ms; each parameter change writes the level into the float coefficient of its X.
class CalcCoef : public CalcCoefFunctionBase, Live {
public:
    const IComponentInfo* getComponentInfo() const override { return &m_info; }
    uint32 getTimerIntervalMs() override { return 100; }
    uint32 onInitialize() override { return HLIB_OK; }
    uint32 onChangeFsHz(uint32) override { return HLIB_OK; }
    uint32 onParamChange(uint32 address, uint32 x, uint32 y) override {
        ++sParamChanges;
        if (address == 0)
            (void)setCoefFloat(0, x, 0, 0, static_cast<float>(getParamUInt32(0, x, y)));
        return HLIB_OK;
    }
    uint32 onStart() override { return HLIB_OK; }
    uint32 onTimerRun(uint32, uint32) override {
        ++sTimerRuns;
        return HLIB_OK;
    }
    uint32 receiveMessage(const char*, uint32, uint32, VariantType const&) override {
        ++sCoefMessages;
        return HLIB_OK;
    }

private:
    Info m_info;
};

class AudioProcess : public AudioProcessFunctionBase, Live {
public:
    const IComponentInfo* getComponentInfo() const override { return &m_info; }
    uint32 onInitialize() override { return HLIB_OK; }
    uint32 onChangeFsHz(uint32) override { return HLIB_OK; }
    uint32 audioProcessReserved1() override { return HLIB_OK; }
    uint32 audioProcessReserved2() override { return HLIB_OK; }
    uint32 audioProcessReserved3() override { return HLIB_OK; }

private:
    Info m_info;
};
#endif

#if defined(TC_PROBE) || defined(TC_LOGIC_RECORDER)
#ifdef TC_LOGIC_RECORDER
// Every message the logic function received, one "command a b value" line each.
std::mutex sReceivedMutex;
std::string sReceived;
#endif

// Two inputs ("Level" normalised, "Text" a string) and one output ("Sum") that processLogic sets to
// the level given in the first input; every TC_LOGIC_INTERVAL ms.
class LogicControl : public LogicControlFunctionBase, Live {
public:
    const IComponentInfo* getComponentInfo() const override { return &m_info; }
    uint32 getLogicControlInfo(uint8& hasLogic, uint32& intervalMs) const override {
        hasLogic = 1;
        intervalMs = TC_LOGIC_INTERVAL;
        return HLIB_OK;
    }
    uint32 getLogicInPortNum() const override { return 2; }
    uint32 getLogicOutPortNum() const override { return 1; }
    uint32 getLogicInPortInfo(LogicPortInfo_V1* infos, uint32 count) const override {
        if (infos == nullptr || count != 2)
            return HLIB_E_FAIL;
        (void)infos[0].name.setString("Level");
        infos[0].dataType = 1;
        (void)infos[1].name.setString("Text");
        infos[1].dataType = 7;
        return HLIB_OK;
    }
    uint32 getLogicOutPortInfo(LogicPortInfo_V1* infos, uint32 count) const override {
        if (infos == nullptr || count != 1)
            return HLIB_E_FAIL;
        (void)infos[0].name.setString("Sum");
        infos[0].dataType = 1;
        return HLIB_OK;
    }
#ifdef TC_LOGIC_RECORDER
    uint32 receiveMessage(const char* command, uint32 a, uint32 b, VariantType const& value) override {
        char line[256];
        std::snprintf(line, sizeof line, "%s %u %u %u\n", command != nullptr ? command : "", a, b,
                      value.toUInt32());
        std::lock_guard<std::mutex> lock(sReceivedMutex);
        sReceived += line;
        return HLIB_OK;
    }
#else
    uint32 receiveMessage(const char*, uint32, uint32, VariantType const&) override { return HLIB_OK; }
#endif
    bool isParamForLogic(uint32 address, uint32, uint32) const override { return address == 0; }
    uint32 processLogic(uint32, uint32) override {
        ++sLogicRuns;
        unsigned int type = 0;
        unsigned int norm = 0;
        unsigned char dirty = 0;
        VariantType value(0);
        if (getLogicInValue(0, type, value, norm, dirty) == HLIB_OK)
            (void)setLogicOutNormValue(0, norm);
        return HLIB_OK;
    }

private:
    Info m_info;
};
#endif

} // namespace

#if TC_PARAMINFO != 0
TC_EXPORT KESTREL::IParamInfoFunction_V1* createParamInfoFunction() {
#if TC_PARAMINFO == 2
    return nullptr;
#else
    return new ParamInfo();
#endif
}
#endif

#if defined(TC_SIGNALFLOW) || defined(TC_PROBE)
TC_EXPORT KESTREL::ISignalFlowFunction_V1* createSignalFlowFunction() { return new SignalFlow(); }
#endif

#if defined(TC_PROBE) || defined(TC_LOGIC_RECORDER)
TC_EXPORT KESTREL::ILogicControlFunction_V1* createLogicControlFunction() { return new LogicControl(); }
#endif

#ifdef TC_LOGIC_RECORDER
// Copies the received lines, NUL-terminated, as far as they fit; their full length.
TC_EXPORT int testComponentReceivedMessages(char* out, int size) {
    std::lock_guard<std::mutex> lock(sReceivedMutex);
    if (out != nullptr && size > 0) {
        const size_t n = sReceived.size() < static_cast<size_t>(size - 1) ? sReceived.size() : size - 1;
        std::memcpy(out, sReceived.data(), n);
        out[n] = '\0';
    }
    return static_cast<int>(sReceived.size());
}
#endif

#ifdef TC_PROBE
TC_EXPORT KESTREL::ICalcCoefFunction_V1* createCalcCoefFunction() { return new CalcCoef(); }
TC_EXPORT KESTREL::IAudioProcessFunction_V1* createAudioProcessFunction() { return new AudioProcess(); }
TC_EXPORT int testComponentTimerRuns() { return sTimerRuns.load(); }
TC_EXPORT int testComponentParamChanges() { return sParamChanges.load(); }
TC_EXPORT int testComponentLogicRuns() { return sLogicRuns.load(); }
TC_EXPORT int testComponentCoefMessages() { return sCoefMessages.load(); }
#endif

TC_EXPORT int testComponentLiveObjects() { return sLive.load(); }
