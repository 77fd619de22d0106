// Fakes of the component info and the host accessors, and one concrete object of each function base.
#ifndef KESTREL_TESTFAKES_H
#define KESTREL_TESTFAKES_H

#include "kestrel_AudioProcessFunctionBase.h"
#include "kestrel_CalcCoefFunctionBase.h"
#include "kestrel_ComponentInfoBase.h"
#include "kestrel_LogicControlFunctionBase.h"
#include "kestrel_ParamInfoFunctionBase.h"
#include "kestrel_SignalFlowFunctionBase.h"

#include "hlib_TestHooks.h"

#include <gmock/gmock.h>

#include <string>

namespace kestrel_test {

using namespace KESTREL;

// Counts the recorded debug breaks whose file equals the given source exactly. Each comparison
// adds 0 or 1. The list grows until resetHooks() is called, so a test that needs the count for one
// step has to reset it first.
inline size_t breaks(const std::string& source) {
    size_t n = 0;
    for (const auto& b : hlib_test::debugBreaks())
        n += b.file == source;
    return n;
}

// Records each query as its name and arguments, and answers from the arguments, so that a
// forwarded call shows what reached it.
class RecordingInfo : public IComponentInfo {
public:
    // Mutable because the queries are const and still have to record themselves. It holds one
    // entry only, so a test must read it before the next query overwrites it.
    mutable std::string last;
    // Public, so a test can point it at another string. The getter returns this pointer itself, so
    // the string has to stay alive as long as a caller uses it.
    const char* name = "Comp";

    // The version numbers run from 101 to 104, one for each query, so an answer taken from the
    // wrong getter is recognised by its value.
    uint32 getRequiredSystemVersion() const override { return note("version", 101); }
    const char* getComponentName() const override {
        // Records by hand because note() returns a number and this query returns a string.
        last = "name";
        return name;
    }
    uint32 getComponentMajorVersion() const override { return note("major", 102); }
    uint32 getComponentMinorVersion() const override { return note("minor", 103); }
    uint32 getComponentRevision() const override { return note("revision", 104); }
    // These limits are repeated as literals in isNumXYValid. Change both places together, or the
    // fake will contradict itself.
    uint32 getMinX() const override { return note("minX", 1); }
    uint32 getMinY() const override { return note("minY", 1); }
    uint32 getMaxX() const override { return note("maxX", 16); }
    uint32 getMaxY() const override { return note("maxY", 8); }
    bool isNumXYValid(uint32 numX, uint32 numY) const override {
        // The answer of note() is dropped, as only the recording is wanted. For (17, 1) the entry
        // reads "valid 17,1" and the result is false, while (16, 8) is the largest pair accepted.
        note("valid " + args(numX, numY), 0);
        return numX >= 1 && numX <= 16 && numY >= 1 && numY <= 8;
    }
    uint32 getCoefArrayInfoTable(CoefArrayInfo const*& table, uint32& count) const override {
        // The caller gets a pointer to the member itself, treated as a table of one row. It is
        // valid only as long as this object lives, and later changes to coef show through it.
        table = &coef;
        count = 1;
        return note("coef", 0);
    }
    uint32 getMeterArrayInfoTable(MeterArrayInfo const*& table, uint32& count) const override {
        table = &meter;
        count = 1;
        return note("meter", 0);
    }
    // The input count answers x and the output count answers y, so a mix-up shows. For (2, 3, 5)
    // the results are 3 and 5, and u can be seen only in the recorded text.
    uint32 calcNumInPort(uint32 u, uint32 x, uint32 y) const override {
        return note("numIn " + args(u, x, y), x);
    }
    uint32 calcNumOutPort(uint32 u, uint32 x, uint32 y) const override {
        return note("numOut " + args(u, x, y), y);
    }
    // The audio process variants record other names and answer 201 and 202 whatever the arguments,
    // so a caller that reaches the plain count functions instead is noticed.
    uint32 calcNumInPortForAudioProcess(uint32 u, uint32 x, uint32 y) const override {
        return note("numInAP " + args(u, x, y), 201);
    }
    uint32 calcNumOutPortForAudioProcess(uint32 u, uint32 x, uint32 y) const override {
        return note("numOutAP " + args(u, x, y), 202);
    }
    // The input side has one port and the output side below has none, so the two queries cover
    // both a filled and an empty table.
    uint32 getInPortInfoTable(uint32 u, uint32 x, uint32 y, AudioPortInfo const*& table,
                              uint32& count) const override {
        table = &port;
        count = 1;
        return note("inTable " + args(u, x, y), 0);
    }
    uint32 getOutPortInfoTable(uint32 u, uint32 x, uint32 y, AudioPortInfo const*& table,
                               uint32& count) const override {
        // Both outputs are written even though there is nothing to return, so a caller does not
        // keep an old pointer or count.
        table = nullptr;
        count = 0;
        return note("outTable " + args(u, x, y), 0);
    }
    // The port number and the buffer size are recorded along with the rest, the buffer pointer is
    // not. A call with 1, 2, 3, port 4 and size 32 leaves "inName 1,2,3,4,32".
    uint32 calcFixedInPortName(uint32 u, uint32 x, uint32 y, uint32 p, char* b, uint32 s) const override {
        return text("inName " + args(u, x, y, p, s), b, s);
    }
    uint32 calcFixedOutPortName(uint32 u, uint32 x, uint32 y, uint32 p, char* b, uint32 s) const override {
        return text("outName " + args(u, x, y, p, s), b, s);
    }
    // The ID queries fill the buffer just as the name queries do, so only the recorded prefix
    // tells the four of them apart.
    uint32 calcInPortIDString(uint32 u, uint32 x, uint32 y, uint32 p, char* b, uint32 s) const override {
        return text("inID " + args(u, x, y, p, s), b, s);
    }
    uint32 calcOutPortIDString(uint32 u, uint32 x, uint32 y, uint32 p, char* b, uint32 s) const override {
        return text("outID " + args(u, x, y, p, s), b, s);
    }
    uint32 calcUserInPortNameParamAddress(uint32 u, uint32 x, uint32 y, uint32 p, uint32& a, uint32& ox,
                                          uint32& oy) const override {
        // Three different values, so outputs passed on in the wrong order are noticed. The output
        // version below uses 4, 5, 6 and another status for the same reason.
        a = 7, ox = 8, oy = 9;
        return note("inUser " + args(u, x, y, p), 301);
    }
    uint32 calcUserOutPortNameParamAddress(uint32 u, uint32 x, uint32 y, uint32 p, uint32& a, uint32& ox,
                                           uint32& oy) const override {
        a = 4, ox = 5, oy = 6;
        return note("outUser " + args(u, x, y, p), 302);
    }
    uint32 calcResourceUsage(uint32 u, uint32 x, uint32 y, const char* dsp, uint32 fs, uint32 frames,
                             const char* key) const override {
        // A null string is recorded as "(null)", since appending a null pointer to a std::string
        // is undefined. With 1, 2, 3, "D", 48000, 64 and a null key, the entry is "resource 1,2,3
        // D 48000,64 (null)".
        return note("resource " + args(u, x, y) + " " + (dsp ? dsp : "(null)") + " " + args(fs, frames) +
                        " " + (key ? key : "(null)"),
                    401);
    }

    // These three are the rows the table queries point to. They are public and not const, so a
    // test can alter what is handed out.
    CoefArrayInfo coef{6, 1, 0, 0};
    MeterArrayInfo meter{};
    AudioPortInfo port{};

    // Joins numbers with commas through a fold over the comma operator, which runs from left to
    // right. For (1, 2, 3) the string grows from empty to "1", then "1,2", then "1,2,3"; the empty
    // check avoids a leading comma.
    template <class... A> static std::string args(A... a) {
        std::string s;
        ((s += (s.empty() ? "" : ",") + std::to_string(a)), ...);
        return s;
    }

private:
    // Returns the answer it was given, so a query can record itself and reply in one expression.
    uint32 note(const std::string& what, uint32 answer) const {
        last = what;
        return answer;
    }
    // Stands in for the queries that fill a text buffer. The status is 501 whether or not
    // something could be written, so a test can check that status without providing a buffer.
    uint32 text(const std::string& what, char* buffer, uint32 size) const {
        last = what;
        // Nothing is written for a null buffer or size 0. With size 2 or more the result is "T";
        // with size 1 the terminator lands on index 0 and replaces the T, which leaves an empty
        // string. No more than two bytes are touched.
        if (buffer != nullptr && size > 0)
            buffer[0] = 'T', buffer[size > 1 ? 1 : 0] = '\0';
        return 501;
    }
};

// Serves as the host for both the coefficient base and the parameter info base. The override on
// each method makes the build fail when a signature no longer fits the interface, instead of
// quietly leaving a mock that nobody calls.
class MockManagerAccessor : public IManagerAccessor_V1 {
public:
    MOCK_METHOD(uint32, getParamUInt32, (uint32, uint32, uint32), (override));
    MOCK_METHOD(int32, getParamSInt32, (uint32, uint32, uint32), (override));
    MOCK_METHOD(float, getParamFloat, (uint32, uint32, uint32), (override));
    MOCK_METHOD(uint8, getParamBool, (uint32, uint32, uint32), (override));
    MOCK_METHOD(uint32, getParamString, (uint32, uint32, uint32, char*, uint32), (override));
    MOCK_METHOD(uint32, getParamBinary, (uint32, uint32, uint32, uint8*, uint32), (override));
    MOCK_METHOD(uint32, getParamNumX, (uint32), (override));
    MOCK_METHOD(uint32, getParamNumY, (uint32), (override));
    MOCK_METHOD(uint32, getParamMin, (uint32, VariantType&), (override));
    MOCK_METHOD(uint32, getParamMax, (uint32, VariantType&), (override));
    MOCK_METHOD(uint32, getParamDefault, (uint32, VariantType&), (override));
    MOCK_METHOD(uint32, getParamNominal, (uint32, VariantType&), (override));
    MOCK_METHOD(uint32, getParamStep, (uint32, VariantType&), (override));
    // Each setter takes four position arguments followed by a value of its own type, so a test can
    // see whether width and sign survive the forwarding.
    MOCK_METHOD(uint32, setCoefUInt8, (uint32, uint32, uint32, uint32, uint8), (override));
    MOCK_METHOD(uint32, setCoefSInt8, (uint32, uint32, uint32, uint32, int8), (override));
    MOCK_METHOD(uint32, setCoefUInt32, (uint32, uint32, uint32, uint32, uint32), (override));
    MOCK_METHOD(uint32, setCoefSInt32, (uint32, uint32, uint32, uint32, int32), (override));
    MOCK_METHOD(uint32, setCoefFloat, (uint32, uint32, uint32, uint32, float), (override));
    MOCK_METHOD(uint32, setCoefDouble, (uint32, uint32, uint32, uint32, double), (override));
    MOCK_METHOD(uint8, getCoefUInt8, (uint32, uint32, uint32, uint32), (override));
    MOCK_METHOD(int8, getCoefSInt8, (uint32, uint32, uint32, uint32), (override));
    MOCK_METHOD(uint32, getCoefUInt32, (uint32, uint32, uint32, uint32), (override));
    MOCK_METHOD(int32, getCoefSInt32, (uint32, uint32, uint32, uint32), (override));
    MOCK_METHOD(float, getCoefFloat, (uint32, uint32, uint32, uint32), (override));
    MOCK_METHOD(double, getCoefDouble, (uint32, uint32, uint32, uint32), (override));
    MOCK_METHOD(uint32, getMeterUInt32, (uint32, uint32, uint32, uint32), (override));
    MOCK_METHOD(int32, getMeterSInt32, (uint32, uint32, uint32, uint32), (override));
    MOCK_METHOD(float, getMeterFloat, (uint32, uint32, uint32, uint32), (override));
    MOCK_METHOD(uint8, getLevelMeter, (uint32, uint32, uint32, uint32), (override));
    MOCK_METHOD(int16, getLevel100Meter, (uint32, uint32, uint32, uint32), (override));
    MOCK_METHOD(uint8, getHoldLevelMeter, (uint32, uint32, uint32, uint32), (override));
    MOCK_METHOD(uint8, getGRMeter, (uint32, uint32, uint32, uint32), (override));
    MOCK_METHOD(uint32, setParamUInt32, (uint32, uint32, uint32, uint32), (override));
    MOCK_METHOD(uint32, setParamSInt32, (uint32, uint32, uint32, int32), (override));
    MOCK_METHOD(uint32, setParamFloat, (uint32, uint32, uint32, float), (override));
    MOCK_METHOD(uint32, setParamBool, (uint32, uint32, uint32, uint8), (override));
    MOCK_METHOD(uint32, setParamString, (uint32, uint32, uint32, char const*), (override));
    MOCK_METHOD(uint32, setParamBinary, (uint32, uint32, uint32, uint8 const*, uint32), (override));
    MOCK_METHOD(uint32, sendMessage, (uint32, char const*, uint32, uint32, VariantType const&), (override));
    // Open takes a void** because it has to store a handle. The calls after it take void* const*,
    // which lets them read the handle but not replace it.
    MOCK_METHOD(uint32, componentFileOpen, (void**, char const*, uint32), (override));
    MOCK_METHOD(uint32, componentFileClose, (void* const*), (override));
    MOCK_METHOD(uint32, componentFileRead, (void*, uint32*, uint32, void* const*), (override));
    MOCK_METHOD(uint32, componentFileWrite, (void const*, uint32*, uint32, void* const*), (override));
    MOCK_METHOD(uint32, componentFileSeek, (int, KESTREL_FSW_SEEK_ORIGIN, void* const*), (override));
    MOCK_METHOD(uint32, componentFileGetSize, (uint32*, char const*), (override));
};

// The host for the logic base. Constness is part of an override, so it has to follow the interface
// method by method: the output setters, triggerLogic and receivePrevLogicData are not const, the
// others are.
class MockLogicAccessor : public ILogicComponentAccessor_V1 {
public:
    // Actions that write outputs refer to these parameters by position from zero: 1 is the type, 2
    // the variant, and 3 and 4 are the last two references. Reordering them would break such
    // actions in the tests.
    MOCK_METHOD(uint32, getLogicInValue, (unsigned, unsigned&, VariantType&, unsigned&, unsigned char&),
                (const, override));
    MOCK_METHOD(uint32, getLogicOutValue, (unsigned, unsigned&, VariantType&, unsigned&, unsigned char&),
                (const, override));
    MOCK_METHOD(uint32, setLogicOutNormValue, (unsigned, unsigned), (override));
    MOCK_METHOD(uint32, setLogicOutUInt, (unsigned, unsigned), (override));
    MOCK_METHOD(uint32, setLogicOutSInt, (unsigned, int), (override));
    MOCK_METHOD(uint32, setLogicOutFloat, (unsigned, float), (override));
    MOCK_METHOD(uint32, setLogicOutString, (unsigned, char const*), (override));
    MOCK_METHOD(uint32, setLogicOutEvent, (unsigned), (override));
    MOCK_METHOD(uint32, triggerLogic, (), (override));
    MOCK_METHOD(uint32, sendMessage, (unsigned, char const*, unsigned, unsigned, VariantType const&),
                (const, override));
    MOCK_METHOD(uint32, changeLogicInPortInfo,
                (unsigned, char const*, VariantType const&, VariantType const&, unsigned), (const, override));
    MOCK_METHOD(uint32, changeLogicOutPortInfo,
                (unsigned, char const*, VariantType const&, VariantType const&, unsigned), (const, override));
    MOCK_METHOD(uint32, getPrevLogicOutPortInfo, (unsigned, unsigned&, VariantType&, VariantType&, unsigned&),
                (const, override));
    // Not const, unlike getPrevLogicOutPortInfo just above it.
    MOCK_METHOD(uint32, receivePrevLogicData, (unsigned), (override));
    MOCK_METHOD(uint32, getParamUInt32, (uint32, uint32, uint32), (const, override));
    MOCK_METHOD(int32, getParamSInt32, (uint32, uint32, uint32), (const, override));
    MOCK_METHOD(float, getParamFloat, (uint32, uint32, uint32), (const, override));
    MOCK_METHOD(uint8, getParamBool, (uint32, uint32, uint32), (const, override));
    MOCK_METHOD(uint32, getParamString, (uint32, uint32, uint32, char*, unsigned), (const, override));
    MOCK_METHOD(uint32, getParamBinary, (uint32, uint32, uint32, unsigned char*, unsigned),
                (const, override));
    MOCK_METHOD(uint32, getParamNumX, (uint32), (const, override));
    MOCK_METHOD(uint32, getParamNumY, (uint32), (const, override));
    MOCK_METHOD(uint32, getParamMin, (uint32, VariantType&), (const, override));
    MOCK_METHOD(uint32, getParamMax, (uint32, VariantType&), (const, override));
    MOCK_METHOD(uint32, getParamDefault, (uint32, VariantType&), (const, override));
    MOCK_METHOD(uint32, getParamNominal, (uint32, VariantType&), (const, override));
    MOCK_METHOD(uint32, getParamStep, (uint32, VariantType&), (const, override));
    MOCK_METHOD(uint8, getLevelMeter, (uint32, uint32, uint32, uint32), (const, override));
    MOCK_METHOD(int16, getLevel100Meter, (uint32, uint32, uint32, uint32), (const, override));
    MOCK_METHOD(uint8, getHoldLevelMeter, (uint32, uint32, uint32, uint32), (const, override));
    MOCK_METHOD(uint8, getGRMeter, (uint32, uint32, uint32, uint32), (const, override));
    MOCK_METHOD(uint32, setParamUInt32, (uint32, uint32, uint32, unsigned), (const, override));
    MOCK_METHOD(uint32, setParamSInt32, (uint32, uint32, uint32, int), (const, override));
    MOCK_METHOD(uint32, setParamFloat, (uint32, uint32, uint32, float), (const, override));
    MOCK_METHOD(uint32, setParamBool, (uint32, uint32, uint32, unsigned char), (const, override));
    MOCK_METHOD(uint32, setParamString, (uint32, uint32, uint32, char const*), (const, override));
    MOCK_METHOD(uint32, setParamBinary, (uint32, uint32, uint32, unsigned char const*, unsigned),
                (const, override));
    // Seven separate pointers of the same type, so the compiler cannot notice a swap; a test has
    // to match each address.
    MOCK_METHOD(uint32, getLocalDateTime,
                (unsigned*, unsigned*, unsigned*, unsigned*, unsigned*, unsigned*, unsigned*),
                (const, override));
};

// The host for the audio process base, which gets its file calls and its thread calls from the
// same object.
class MockPlayerAccessor : public IPlayerAccessor_V1 {
public:
    MOCK_METHOD(uint32, playerReserved1, (), (override));
    MOCK_METHOD(uint32, playerReserved2, (), (override));
    MOCK_METHOD(uint32, playerReserved3, (), (override));
    // The last parameter is a reference that returns the new thread's number. The three calls
    // below take that number by value.
    MOCK_METHOD(uint32, createSubThread, (uint32, uint16, uint16&), (override));
    MOCK_METHOD(uint32, deleteSubThread, (uint16), (override));
    MOCK_METHOD(uint32, resumeSubThread, (uint16), (override));
    MOCK_METHOD(uint32, waitForSubThread, (uint16, uint32), (override));
    MOCK_METHOD(uint32, componentFileOpen, (void**, const char*, uint32), (override));
    MOCK_METHOD(uint32, componentFileClose, (void* const*), (override));
    MOCK_METHOD(uint32, componentFileRead, (void*, uint32*, uint32, void* const*), (override));
    MOCK_METHOD(uint32, componentFileWrite, (const void*, uint32*, uint32, void* const*), (override));
    MOCK_METHOD(uint32, componentFileSeek, (int, KESTREL_FSW_SEEK_ORIGIN, void* const*), (override));
    MOCK_METHOD(uint32, componentFileGetSize, (uint32*, const char*), (override));
    MOCK_METHOD(uint32, fixedComponentEvent, (uint32, const void*), (override));
    MOCK_METHOD(uint32, componentLog, (const char*), (override));
};

// Concrete objects of each base over a RecordingInfo; `deaths` counts destructions.
struct Life {
    // Kept outside the counted object, because it is read after that object has gone. A Life must
    // therefore be created before the objects that refer to it and outlast them.
    int deaths = 0;
    // Returned by onInitialize. The default 0 is the value that lets initialize succeed; a test
    // sets another one to have the derived class refuse.
    uint32 initResult = 0;
    // Used only by the signal flow and logic objects, which override onFinalize. Setting it has no
    // effect on the other three.
    uint32 finalResult = 0;
    // Counted before initResult is returned, so a refused initialization is counted as well.
    int inits = 0;
};

// The smallest of the five concrete classes, and the pattern for the others: it owns a
// RecordingInfo, refers to a Life owned by the test, and exposes the reference count.
class TestParamInfo : public ParamInfoFunctionBase {
public:
    explicit TestParamInfo(Life& l) : life(l) {}
    // The override compiles only if the base destructor is virtual, so a delete through a base
    // pointer also ends up here and is counted.
    ~TestParamInfo() override { ++life.deaths; }
    // Points into this object, so the info must not be used after the object is destroyed.
    const IComponentInfo* getComponentInfo() const override { return &info; }
    // The comma operator first counts the call and then yields initResult as the return value.
    uint32 onInitialize() override { return ++life.inits, life.initResult; }
    // Writes the base's counter directly, so a test can start from a value such as 0 or the
    // largest uint32 without making that many calls.
    void setCount(uint32 c) { m_refCount = c; }
    // Public, so a test can call a base function and then read info.last to see which query
    // arrived and with what arguments.
    RecordingInfo info;
    Life& life;
};

class TestSignalFlow : public SignalFlowFunctionBase {
public:
    explicit TestSignalFlow(Life& l) : life(l) {}
    ~TestSignalFlow() override { ++life.deaths; }
    const IComponentInfo* getComponentInfo() const override { return &info; }
    uint32 onInitialize() override { return ++life.inits, life.initResult; }
    // Lets a test choose what the derived class answers on finalization, through the Life it
    // shares with the object.
    uint32 onFinalize() override { return life.finalResult; }
    void setCount(uint32 c) { m_refCount = c; }
    RecordingInfo info;
    Life& life;
};

class TestAudioProcess : public AudioProcessFunctionBase {
public:
    explicit TestAudioProcess(Life& l) : life(l) {}
    ~TestAudioProcess() override { ++life.deaths; }
    const IComponentInfo* getComponentInfo() const override { return &info; }
    uint32 onInitialize() override { return ++life.inits, life.initResult; }
    // Adding 1 shows that the rate arrived and that the result came back: 48000 gives 48001, which
    // neither a constant nor the unchanged rate would produce.
    uint32 onChangeFsHz(uint32 fs) override { return fs + 1; }
    uint32 audioProcessReserved1() override { return 0; }
    uint32 audioProcessReserved2() override { return 0; }
    uint32 audioProcessReserved3() override { return 0; }
    void setCount(uint32 c) { m_refCount = c; }
    RecordingInfo info;
    Life& life;
};

// Used for the coefficient calls. Its own overrides are kept plain so that what a test observes
// comes from the base.
class TestCalcCoef : public CalcCoefFunctionBase {
public:
    explicit TestCalcCoef(Life& l) : life(l) {}
    ~TestCalcCoef() override { ++life.deaths; }
    const IComponentInfo* getComponentInfo() const override { return &info; }
    uint32 getTimerIntervalMs() override { return 0xFFFFFFFF; }
    uint32 onInitialize() override { return ++life.inits, life.initResult; }
    // The same rule as in TestAudioProcess, so both classes can be checked with the same numbers.
    uint32 onChangeFsHz(uint32 fs) override { return fs + 1; }
    // The parameter, start and timer callbacks ignore their arguments and report 0.
    uint32 onParamChange(uint32, uint32, uint32) override { return 0; }
    uint32 onStart() override { return 0; }
    uint32 onTimerRun(uint32, uint32) override { return 0; }
    void setCount(uint32 c) { m_refCount = c; }
    RecordingInfo info;
    Life& life;
};

// Used for the logic calls. It describes a component without logic ports, so the base has no port
// data to work with.
class TestLogic : public LogicControlFunctionBase {
public:
    explicit TestLogic(Life& l) : life(l) {}
    ~TestLogic() override { ++life.deaths; }
    const IComponentInfo* getComponentInfo() const override { return &info; }
    uint32 onInitialize() override { return ++life.inits, life.initResult; }
    uint32 onFinalize() override { return life.finalResult; }
    // Clears both outputs and then returns 0, all through the comma operator, so a caller does not
    // read values left from before.
    uint32 getLogicControlInfo(uint8& has, uint32& ms) const override { return has = 0, ms = 0, 0; }
    uint32 getLogicInPortNum() const override { return 0; }
    uint32 getLogicOutPortNum() const override { return 0; }
    // Leaves the caller's array untouched, which agrees with the port counts of 0 above. If a
    // count is raised, these two functions have to fill the entries as well.
    uint32 getLogicInPortInfo(LogicPortInfo_V1*, uint32) const override { return 0; }
    uint32 getLogicOutPortInfo(LogicPortInfo_V1*, uint32) const override { return 0; }
    uint32 receiveMessage(const char*, uint32, uint32, VariantType const&) override { return 0; }
    // No parameter is claimed for the logic, whatever address is asked about.
    bool isParamForLogic(uint32, uint32, uint32) const override { return false; }
    uint32 processLogic(uint32, uint32) override { return 0; }
    void setCount(uint32 c) { m_refCount = c; }
    RecordingInfo info;
    Life& life;
};

} // namespace kestrel_test

#endif // KESTREL_TESTFAKES_H
