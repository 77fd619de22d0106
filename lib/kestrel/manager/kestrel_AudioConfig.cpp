/*
 * Turns the JSON text of a compiled audio configuration into an AudioConfig, and keeps one such
 * configuration for the whole process behind a mutex. Text goes from json::parse to from_json,
 * then through readConfig to the small readers, which push records into the vectors of the config.
 * A missing field falls back to a default, while a bad number in a list passes false up through
 * walkList and ends the reading with the earlier results kept. The store is separate from the
 * reader: a caller hands it a finished config, and initialize must have made the lock first.
 */
#include "kestrel_AudioConfig.h"

#include "dbgc_stdapi.h"
#include "hlib_cfg.h"
#include "pdb_ComponentInfoParserJSON.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <new>
#include <optional>

namespace KESTREL {

namespace {

constexpr const char* kSrc = "lib/kestrel/manager/kestrel_AudioConfig";

using json = nlohmann::json;

// Callers get a reference, so the null value has to outlive every call; the function-local static
// also makes its first use thread-safe.
json const& nullJson() {
    static json const value;
    return value;
}

// A key's value, or the shared null value (missing key, or a parent that is no object).
json const& getJsonObject(json const& value, char const* key) {
    return PDB::getJsonObject(value, key);
}

// The element at index of an array; the shared null value for anything else.
json const& getJsonObject(json const& value, size_t index) {
    return value.is_array() && index < value.size() ? value[index] : nullJson();
}

// A number field: any JSON number or a boolean, a fraction truncated toward zero and the result
// taken modulo 2^32. A value of another type, or one with no finite value, is absent.
std::optional<uint32> numberValue(json const& value) {
    switch (value.type()) {
    case json::value_t::boolean:
        return value.get<bool>() ? 1u : 0u;
    case json::value_t::number_unsigned:
        // Keeps the low 32 bits: 4294967297 reads as 1.
        return static_cast<uint32>(value.get<uint64>());
    case json::value_t::number_integer:
        // Widening to 64 bits before the cut gives negative numbers their two's complement form:
        // -1 reads as 4294967295.
        return static_cast<uint32>(static_cast<uint64>(value.get<int64>()));
    case json::value_t::number_float: {
        double const d = value.get<double>();
        if (!std::isfinite(d))
            return std::nullopt;
        // fmod is exact, so the reduction never leaves the integers and never overflows.
        constexpr double kModulus = 4294967296.0;
        double r = std::fmod(std::trunc(d), kModulus);
        // fmod keeps the sign of its dividend: -1.5 is truncated to -1, the remainder is -1, and
        // adding 2^32 gives 4294967295, the same as the integer -1.
        if (r < 0)
            r += kModulus;
        return static_cast<uint32>(r);
    }
    default:
        return std::nullopt;
    }
}

uint32 readUInt32(json const& object, char const* key, uint32 defaultValue) {
    // The default also replaces a value of the wrong type: "fsHz": "48000" is a string, is not
    // parsed as a number, and reads as the default.
    return numberValue(getJsonObject(object, key)).value_or(defaultValue);
}

std::string readText(json const& object, char const* key) {
    json const& value = getJsonObject(object, key);
    // The type test comes first because get<std::string>() throws on another type, and that would
    // end the whole reading instead of leaving one text empty.
    return value.is_string() ? value.get<std::string>() : std::string();
}

// Elements of a list as the reader walks it: an array's elements, as many absent elements as an
// object has members, one absent element for any other non-null value.
template <typename Visit> bool walkList(json const& list, Visit&& visit) {
    // size() is 0 for null, 1 for a string or number, and the member count for an object. A list
    // given as {"a": 1, "b": 2} is therefore visited twice, both times with the null value.
    size_t const count = list.size();
    for (size_t i = 0; i < count; ++i) {
        if (!visit(getJsonObject(list, i)))
            return false;
    }
    return true;
}

// A list of numbers; an element that is no number (absent included) ends the whole reading.
template <typename T> bool readNumberList(json const& list, std::vector<T>& out) {
    return walkList(list, [&out](json const& element) {
        if (!element.is_number() && !element.is_boolean())
            return false;
        // Only a number with no finite value gets here without a result, and it counts as 0. The
        // cast to T then keeps the low bits: in a uint8 list 300 becomes 44.
        out.push_back(static_cast<T>(numberValue(element).value_or(0)));
        return true;
    });
}

AudioConnection readConnection(json const& entry) {
    AudioConnection c;
    c.fromUniqID = readUInt32(entry, "fromUniqID", 0);
    c.fromPortNo = readUInt32(entry, "fromPortNo", 0);
    c.toUniqID = readUInt32(entry, "toUniqID", 0);
    c.toPortNo = readUInt32(entry, "toPortNo", 0);
    return c;
}

AudioConfigDspAssignment readAssignment(json const& entry) {
    AudioConfigDspAssignment a;
    a.dspNo = readUInt32(entry, "dspNo", 0);
    a.coreNo = readUInt32(entry, "coreNo", 0);
    a.stepOffset = readUInt32(entry, "stepOffset", 0);
    a.stepSize = readUInt32(entry, "stepSize", 0);
    a.uniqID = readUInt32(entry, "uniqID", 0);
    a.preUniqID = readUInt32(entry, "preUniqID", 0);
    return a;
}

// The short form of original components stops after the sizes.
bool readComponent(json const& entry, bool shortForm, AudioConfigComponent& c) {
    c.uniqID = readUInt32(entry, "uniqID", 0);
    c.name = readText(entry, "name");
    c.majorVersion = readUInt32(entry, "majorVersion", 0);
    c.numX = readUInt32(entry, "numX", 0);
    c.numY = readUInt32(entry, "numY", 0);
    if (shortForm)
        return true;
    c.accumulatedFrameDelay = readUInt32(entry, "accumulatedFrameDelay", 0);
    json const& delays = getJsonObject(entry, "frameDelayParameters");
    // Missing delays are fine and leave the vector empty; a list with a bad element makes the
    // whole component unreadable.
    return delays.is_null() || readNumberList(delays, c.frameDelayParameters);
}

void readDspSystem(json const& dsp, AudioConfigDspSystem& s) {
    constexpr uint32 kUnset = AudioConfigDspSystem::kUnset;
    s.syncVersion = readUInt32(dsp, "syncVersion", 0);
    s.compilerVersion = readUInt32(dsp, "compilerVersion", 0);
    s.compileOption = readUInt32(dsp, "compileOption", 0);
    s.compileStrategy = readText(dsp, "compileStrategy");
    s.name = readText(dsp, "name");
    s.capacity = readUInt32(dsp, "capacity", 0);
    s.fsHz = readUInt32(dsp, "fsHz", 0);
    s.numSamplePerFrame = readUInt32(dsp, "numSamplePerFrame", 0);
    s.renderSamples = readUInt32(dsp, "renderSamples", 0);
    s.numProcessingCore = readUInt32(dsp, "numProcessingCore", 0);
    s.numEProcessingCore = readUInt32(dsp, "numEProcessingCore", 0);
    s.subThread = static_cast<uint8>(readUInt32(dsp, "subThread", 0));
    // The last five fields default to kUnset, so a missing one can be told from a real 0. The cast
    // restores the sign that readUInt32 removed: -1 in the text arrives as 4294967295 and is
    // stored as -1, while kUnset becomes the lowest int32 and so counts as not compiled.
    s.resultCode = static_cast<int32>(readUInt32(dsp, "resultCode", kUnset));
    s.numInsertedLoopbackPort = readUInt32(dsp, "numInsertedLoopbackPort", kUnset);
    s.numInsertedFrameDelayComponent = readUInt32(dsp, "numInsertedFrameDelayComponent", kUnset);
    s.accumulatedFrameDelay = readUInt32(dsp, "accumulatedFrameDelay", kUnset);
    s.maxDspCoreProcessEndStep = readUInt32(dsp, "maxDspCoreProcessEndStep", kUnset);
}

// Reads one list of compileResult, or reports it missing; false when the reading must end.
template <typename Read> bool readList(json const& compileResult, char const* key, Read&& read) {
    json const& list = getJsonObject(compileResult, key);
    if (list.is_null()) {
        (void)dbgPrintf("JSON: '%s' tag not found.\n", key);
        // A missing list is no failure: answering true lets the caller go on to the next list.
        return true;
    }
    return walkList(list, read);
}

// The returned visitor holds a reference to out, so the vector must outlive it.
template <typename T> auto appendConnection(std::vector<T>& out) {
    return [&out](json const& entry) {
        out.push_back(readConnection(entry));
        return true;
    };
}

auto appendComponent(std::vector<AudioConfigComponent>& out, bool shortForm) {
    return [&out, shortForm](json const& entry) {
        // The component is built aside and moved in only once it is complete, so a failed one
        // never appears half filled in the list.
        AudioConfigComponent c;
        if (!readComponent(entry, shortForm, c))
            return false;
        out.push_back(std::move(c));
        return true;
    };
}

// False when something the per-field defaults do not absorb ended the reading.
bool readConfig(json const& root, AudioConfig& config) {
    json const& compileResult = getJsonObject(root, "compileResult");
    if (compileResult.is_null()) {
        (void)dbgPrintf("JSON: 'compileResult' tag not found.\n");
        return true;
    }
    json const& dsp = getJsonObject(compileResult, "dspSystem");
    if (dsp.is_null()) {
        (void)dbgPrintf("JSON: 'dspSystem' tag not found.\n");
        return true;
    }
    // The hash is read before the other fields, so a bad element in it leaves them at their
    // defaults, with resultCode still negative; the hash bytes before the bad one stay.
    json const& hash = getJsonObject(dsp, "originalConfigHash");
    if (!hash.is_null() && !readNumberList(hash, config.dspSystem.originalConfigHash))
        return false;
    readDspSystem(dsp, config.dspSystem);
    // The && chain fixes the order and stops at the first list that fails. A bad frame delay in
    // the third entry of "components" leaves two components and the five later lists empty.
    return readList(compileResult, "components", appendComponent(config.components, false)) &&
           readList(compileResult, "connections", appendConnection(config.connections)) &&
           readList(compileResult, "dspAssignments",
                    [&config](json const& entry) {
                        config.dspAssignments.push_back(readAssignment(entry));
                        return true;
                    }) &&
           readList(compileResult, "logicConnections", appendConnection(config.logicConnections)) &&
           readList(compileResult, "originalComponents", appendComponent(config.originalComponents, true)) &&
           readList(compileResult, "originalConnections", appendConnection(config.originalConnections));
}

// Holds the store's lock for a scope, so that a copy that runs out of memory still releases it.
class LockScope {
public:
    explicit LockScope(KESTRELMutex const& lock) : m_lock(lock) { (void)m_lock.begin(); }
    ~LockScope() { (void)m_lock.end(); }
    // A copy would call end() a second time for a single begin().
    LockScope(LockScope const&) = delete;
    LockScope& operator=(LockScope const&) = delete;

private:
    KESTRELMutex const& m_lock;
};

// The caller passes its own __LINE__, so that the debug break names the place of the failure and
// not this helper.
void reportUnknownFailure(unsigned int line) {
    (void)dbgPrintf("JSON: unknown exception occurred.\n");
    (void)hlib_cfg_dbgbrk(kSrc, line);
}

} // namespace

uint32 AudioConfig::clear() {
    configHash.clear();
    // Assigning a fresh object, rather than zeroing fields, brings resultCode back to its negative
    // start value.
    dspSystem = AudioConfigDspSystem();
    components.clear();
    connections.clear();
    dspAssignments.clear();
    logicConnections.clear();
    originalComponents.clear();
    originalConnections.clear();
    return HLIB_OK;
}

void from_json(json const& root, AudioConfig& config) {
    (void)config.clear();
    // A false result and an exception are treated alike: both are reported, and whatever was read
    // up to then stays in config.
    try {
        if (!readConfig(root, config))
            reportUnknownFailure(__LINE__);
    } catch (...) {
        reportUnknownFailure(__LINE__);
    }
}

AudioConfig parseAudioConfigJSON(char const* text) {
    AudioConfig config;
    try {
        // A null pointer must not reach json::parse, which would read through it to find the end
        // of the text.
        json const root = json::parse(text != nullptr ? text : "");
        from_json(root, config);
    } catch (json::exception const& e) {
        std::printf("message: %s\nexception id: %d\n", e.what(), e.id);
        std::fflush(stdout);
        (void)config.clear();
    } catch (...) {
        reportUnknownFailure(__LINE__);
        (void)config.clear();
    }
    return config;
}

AudioConfigDB& AudioConfigDB::singleton() {
    // Built on the first call and destroyed at process exit, where the destructor drops a lock
    // that is still there.
    static AudioConfigDB store;
    return store;
}

AudioConfigDB::~AudioConfigDB() {
    (void)finalize();
}

uint32 AudioConfigDB::initialize() {
    // The pointer itself marks the store as initialized. Nothing guards it, so initialize and
    // finalize must not overlap with other calls on the store.
    if (m_lock != nullptr)
        return HLIB_E_FAIL;
    // The nothrow form turns a failed allocation into a null pointer, which the next test answers
    // with an error code.
    m_lock = new (std::nothrow) KESTRELMutex("AudioCfg");
    if (m_lock == nullptr) {
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        return HLIB_E_FAIL;
    }
    hlib_cfg_devicelog_head(kSrc, __LINE__);
    hlib_cfg_devicelog_msg("[i] AudioConfigDB::initialize - AUDIOCONFIG_DB() initialized.\n");
    return HLIB_OK;
}

uint32 AudioConfigDB::finalize() {
    // Makes a repeated call harmless, such as the destructor's after an explicit finalize.
    if (m_lock == nullptr)
        return HLIB_OK;
    delete m_lock;
    m_lock = nullptr;
    hlib_cfg_devicelog_head(kSrc, __LINE__);
    hlib_cfg_devicelog_msg("[i] AudioConfigDB::finalize - AUDIOCONFIG_DB() finalized.\n");
    return HLIB_OK;
}

uint32 AudioConfigDB::setAudioConfig(AudioConfig const& config) {
    // The lock object can exist and still not be valid, so both are tested before anything is
    // touched.
    if (m_lock == nullptr || !m_lock->isValid())
        return HLIB_E_FAIL;
    LockScope const scope(*m_lock);
    m_config = config;
    return HLIB_OK;
}

uint32 AudioConfigDB::getAudioConfig(AudioConfig& config) const {
    if (m_lock == nullptr || !m_lock->isValid())
        return HLIB_E_FAIL;
    LockScope const scope(*m_lock);
    // The copy is made while the lock is held, so a reader cannot see a configuration that
    // setAudioConfig has only half written.
    config = m_config;
    return HLIB_OK;
}

uint32 AudioConfigDB::clearAudioConfig() {
    if (m_lock == nullptr || !m_lock->isValid())
        return HLIB_E_FAIL;
    // Only the content is reset; the lock stays, and later calls keep working.
    LockScope const scope(*m_lock);
    (void)m_config.clear();
    return HLIB_OK;
}

} // namespace KESTREL
