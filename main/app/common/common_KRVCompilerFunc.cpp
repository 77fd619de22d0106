/*
 * Works out how much processing and memory the present audio configuration needs on this product's
 * DSP, and writes that configuration as JSON documents and an MD5 digest. The DSP name selects a
 * row of compile settings and the device capacity selects the budget per core; the usage summed
 * over the components is then set against budget times cores. For the connection and pre-compile
 * documents, components, connections and logic links are gathered into records, sorted and freed
 * of duplicates, so that the same configuration gives the same text. The one variable kept here is
 * the cancel flag; the rest is read from the component collection, audio configuration and
 * parameter databases.
 */
#include "common_KRVCompilerFunc.h"

#include "common_KRVConfigFunc.h"
#include "hlib_cfg.h"
#include "hlib_md5.h"
#include "info_BasaltProductInfo.h"
#include "kestrel_AudioComponent.h"
#include "kestrel_AudioComponentCollection.h"
#include "pdb_ParameterDBCollection.h"
#include "tms_AbstractThread.h"
#include "tms_ThreadRepository.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>
#include <tuple>

namespace KRVCompilerFunc {

namespace {

const char kSource[] = "main/app/common/common_KRVCompilerFunc";
// Appended to the DSP name for step queries when the compile option is 1, which selects a second
// set of step figures.
const char kSpecialSuffix[] = ":Special";
// Every resource query asks for this rate and frame, whatever the configuration runs at.
constexpr uint32 kQueryFsHz = 96000;
constexpr uint32 kQuerySamples = 32;
// Positions in gPDBCollection, used directly without a lookup by name, so the order of the
// databases there has to keep matching these numbers.
constexpr uint32 kSetupDatabase = 2;
constexpr uint32 kVDLocalSetupDatabase = 5;
// The top bit makes this negative as a signed 32-bit number, and isCompileResultValid accepts only
// codes from 0 up.
constexpr uint32 kNotCompiled = 0x80000000u;

std::atomic<bool> gCompileCancelRequest{false};

} // namespace

// ---- tables ----------------------------------------------------------------------------------

const T_DSPSYSTEM_COMPILE_SETTING g_DspSystem[kDspSystemCount] = {
    {"KRVb CPU", 4, 12, 960000, 32, 0, 151, true, 0x700000, 0, 0},
    {"KRVa CPU", 4, 4, 960000, 32, 0, 151, true, 0x300000, 0, 0},
    {"KRVf CPU", 3, 3, 960000, 32, 5700, 151, true, 0x300000, 0, 0},
    {"KRVe CPU", 3, 3, 960000, 32, 5700, 151, true, 0x80000, 0, 0},
    {"KRVg CPU", 4, 4, 960000, 32, 0, 151, true, 0x300000, 0, 0},
};

const T_DSPSYSTEM_COMPILE_SETTING g_NULLDspSystem = {"", 4, 4, 96000, 32, 0, 151, true, 0x600000, 0, 0};

const std::vector<T_DSPSYSTEM_SPECIAL_COMPONENTS> g_DspSpecialComponents = {
    {"KRVb CPU", {{"MatrixMixer", 192, 192, 4, 0}, {"DelayMatrix", 56, 104, 2, 0}}},
    {"KRVa CPU", {{"MatrixMixer", 160, 160, 1, 0}, {"DelayMatrix", 40, 64, 1, 0}}},
    {"KRVf CPU", {{"MatrixMixer", 64, 64, 1, 0}, {"DelayMatrix", 32, 64, 1, 0}}},
    {"KRVe CPU", {{"MatrixMixer", 32, 32, 1, 0}, {"DelayMatrix", 16, 32, 1, 0}}},
    {"KRVc CPU", {{"MatrixMixer", 16, 16, 1, 0}, {"DelayMatrix", 8, 16, 1, 0}}},
};

// Step budget of one core, indexed by capacityIndex. The three tables hold the same figures in the
// types their users calculate with, so a change has to go into all three.
const uint32 g_ProcessingResourcePerCore[kCapacityCount] = {299999, 299999, 299999, 299999, 16777217};
const float g_ProcessingResourcePerCoreF[kCapacityCount] = {299999.0f, 299999.0f, 299999.0f, 299999.0f,
                                                            16777217.0f};
const uint64 g_ProcessingResourcePerCore64[kCapacityCount] = {299999, 299999, 299999, 299999, 16777217};

// The result is the key to both tables above: product "KRVa" gives "KRVa CPU".
std::string getDSPName() {
    return std::string(BASALT::BasaltProductInfo::getInstance().productName()) + " CPU";
}

// Looks for an exact match among the plain DSP names; a null or unlisted name triggers a debug
// break and gets the fallback row. The reference points to a constant table and stays valid for
// the whole run.
const T_DSPSYSTEM_COMPILE_SETTING& getCompileSetting(const char* dspName) {
    const std::string name = dspName != nullptr ? dspName : "";
    for (const T_DSPSYSTEM_COMPILE_SETTING& row : g_DspSystem)
        if (name == row.name)
            return row;
    (void)hlib_cfg_dbgbrk(kSource, __LINE__);
    return g_NULLDspSystem;
}

uint32 getSpecialComponents(std::vector<Compiler::T_SPECIALCOMPONENT>& out) {
    const std::string dspName = getDSPName();
    for (const T_DSPSYSTEM_SPECIAL_COMPONENTS& row : g_DspSpecialComponents) {
        if (dspName != row.dspName)
            continue;
        if (&out != &row.components)
            out = row.components;
        return 0;
    }
    (void)hlib_cfg_dbgbrk(kSource, __LINE__);
    return 0x80000000u;
}

bool capacityIndex(uint32 capacity, uint32& index) {
    // Rotating right by 6 sends every capacity that is not a multiple of 64 far beyond the table.
    const uint32 d = capacity - 64u;
    // Multiples of 64 become consecutive indexes: 64 gives 0, 128 gives 1, 256 gives 3. For 100
    // the remainder 36 lands in the top six bits, and for 0 the wrapped subtraction rotates to
    // 0x3FFFFFF; both fail the range test.
    const uint32 rotated = (d >> 6) | (d << 26);
    if (rotated >= kCapacityCount)
        return false;
    index = rotated;
    return true;
}

namespace {

uint32 perCore(uint32 capacity) {
    uint32 i = 0;
    if (!capacityIndex(capacity, i)) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return 0;
    }
    return g_ProcessingResourcePerCore[i];
}

uint64 perCore64(uint32 capacity) {
    uint32 i = 0;
    if (!capacityIndex(capacity, i)) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return 0;
    }
    return g_ProcessingResourcePerCore64[i];
}

const T_DSPSYSTEM_COMPILE_SETTING& currentSetting() {
    return getCompileSetting(getDSPName().c_str());
}

uint32 ceilPercent(uint32 usage, float total) {
    return static_cast<uint32>(std::ceil(static_cast<float>(usage) * 100.0f / total));
}

PDB::IParameterDB& setupDatabase() {
    return PDB::gPDBCollection[kSetupDatabase];
}

uint32 readUInt32(PDB::IParameterDB& db, const char* address) {
    unsigned int r = 0;
    return db.getUInt32(db.getAddressId(PDB::UniqId(0), address), 0, 0, nullptr, 0, &r);
}

KESTREL::AudioComponentCollection& collection() {
    return KESTREL::AudioComponentCollection::singleton();
}

} // namespace

// ---- compile option, status, capacity --------------------------------------------------------

uint32 setCompileOption(int option) {
    uint32 value = 0;
    if (option >= 0) {
        value = static_cast<uint32>(option);
    } else {
        // A negative option asks for an automatic choice: 1 when the configuration holds a
        // component named "Velum", otherwise 0.
        for (const KESTREL::AudioComponent* c : collection().componentList())
            if (c != nullptr && c->name == "Velum")
                value = 1;
    }
    // Only bit 0 is stored, whereas the caller gets the value before masking: option 3 stores 1
    // and returns 3.
    PDB::IParameterDB& db = setupDatabase();
    (void)db.setUInt32(db.getAddressId(PDB::UniqId(0), "CompileOption"), 0, 0, value & 1u, 255);
    return value;
}

uint32 getCompileOption() {
    const uint32 stored = readUInt32(setupDatabase(), "CompileOption") & 1u;
    const int32 settings = BASALT::BasaltProductInfo::getInstance().compilerOption();
    // The product's own setting wins over the database; -1 means that it leaves the choice to the
    // stored bit.
    return settings != -1 ? static_cast<uint32>(settings) : stored;
}

// Folds the editor states into three: 0 to 3 give 0, 4 to 9 give 1 and 10 gives 2. A higher state
// triggers a debug break and counts as 0.
uint32 _deviceStatus(uint32 editorState) {
    if (editorState <= 3)
        return 0;
    if (editorState <= 9)
        return 1;
    if (editorState == 10)
        return 2;
    (void)hlib_cfg_dbgbrk(kSource, __LINE__);
    return 0;
}

uint32 deviceStatus() {
    HVariant v;
    // An unreadable state counts as status 0, so isLost then reports true.
    if (HLIB_FAILED(TMS::getThreadByName("Sync").getSysParam(v, "EditorState", 0)))
        return 0;
    return _deviceStatus(v.toUInt32());
}

bool isLost() {
    return deviceStatus() == 0;
}

uint32 getDeviceCapacity() {
    KESTREL::AudioConfig config;
    // 0 is no valid capacity: the budget lookups then find no entry and the percentages come out
    // as 10000.
    if (HLIB_FAILED(KESTREL::AudioConfigDB::singleton().getAudioConfig(config)))
        return 0;
    return config.dspSystem.capacity;
}

// ---- processing resources --------------------------------------------------------------------

uint32 getProcessingResourcePerCore() {
    return getProcessingResourcePerCore(getDeviceCapacity());
}

uint32 getProcessingResourcePerCore(uint32 capacity) {
    return perCore(capacity);
}

uint32 calcProcessingResourceUsagePercentPerCore(uint32 usage) {
    return calcProcessingResourceUsagePercentPerCore(usage, getDeviceCapacity());
}

uint32 calcProcessingResourceUsagePercentPerCore(uint32 usage, uint32 capacity) {
    uint32 i = 0;
    if (!capacityIndex(capacity, i)) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        // Far above any real budget, so an unknown capacity does not read as a free one.
        return 10000;
    }
    return ceilPercent(usage, g_ProcessingResourcePerCoreF[i]);
}

uint32 getTotalProcessingResource(bool withSubThread) {
    return getTotalProcessingResource(getDeviceCapacity(), withSubThread);
}

uint32 getTotalProcessingResource(uint32 capacity, bool withSubThread) {
    const uint32 p = perCore(capacity);
    const T_DSPSYSTEM_COMPILE_SETTING& s = currentSetting();
    // The numPCore cores count in full, while all other cores together add one more, and only when
    // sub-threads are in use. With numPCore 4 and numCore 12 at capacity 64 this gives 5 x 299999
    // = 1499995.
    const uint32 n = s.numPCore + (withSubThread && s.numCore != s.numPCore ? 1u : 0u);
    return p * n;
}

// usesSubThread is only raised here, never lowered, so that a caller can pass one flag through
// many components; a caller that wants to learn from it starts it at false. An unknown id costs 0.
uint32 getProcessingResourceUsage(uint32 uniqID, bool& usesSubThread) {
    const KESTREL::AudioComponent* c = collection().component(uniqID);
    if (c == nullptr)
        return 0;
    std::string name = getDSPName();
    if (getCompileOption() == 1)
        name += kSpecialSuffix;
    const uint32 step = c->getResourceUsage(name.c_str(), kQueryFsHz, kQuerySamples, "step");
    uint32 sub = c->getResourceUsage(name.c_str(), kQueryFsHz, kQuerySamples, "subThreadStep");
    if (sub == 0)
        return step;
    usesSubThread = true;
    // Whole-number division: 80000 sub-thread steps with numCore 12 and numPCore 4 add 10000 to
    // the component's own steps. With no cores beyond numPCore the division is left out, as it
    // would be by zero.
    const T_DSPSYSTEM_COMPILE_SETTING& s = currentSetting();
    // Sub-thread work spreads over the efficiency cores.
    if (s.numCore != s.numPCore)
        sub /= s.numCore - s.numPCore;
    return step + sub;
}

uint32 getTotalProcessingResourceUsage(bool& usesSubThread) {
    uint32 sum = 0;
    for (const KESTREL::AudioComponent* c : collection().componentList())
        if (c != nullptr)
            sum += getProcessingResourceUsage(c->uniqID, usesSubThread);
    return sum;
}

uint32 getTotalProcessingResourceUsagePercent() {
    return getTotalProcessingResourceUsagePercent(getDeviceCapacity());
}

uint32 getTotalProcessingResourceUsagePercent(uint32 capacity) {
    bool usesSubThread = false;
    // Has to run before the total: the flag it sets decides whether the budget includes the extra
    // sub-thread core.
    const uint32 sum = getTotalProcessingResourceUsage(usesSubThread);
    const uint32 total = getTotalProcessingResource(capacity, usesSubThread);
    if (total == 0) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return 10000;
    }
    return ceilPercent(sum, static_cast<float>(total));
}

uint32 getProcessingResourceUsagePercent(uint32 uniqID) {
    // The per-component figure always counts the extra sub-thread core where the model has one.
    bool usesSubThread = true;
    const uint32 usage = getProcessingResourceUsage(uniqID, usesSubThread);
    const uint32 total = getTotalProcessingResource(getDeviceCapacity(), true);
    if (total == 0) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return 10000;
    }
    // Each figure is rounded up by itself, so the components' percentages can add up to more than
    // their joint one: two at 0.4 percent show 1 each, but 1 together.
    return ceilPercent(usage, static_cast<float>(total));
}

// ---- memory ----------------------------------------------------------------------------------

bool getMemoryShared(const char* dspName) {
    return getCompileSetting(dspName).memoryShared;
}

uint32 getMaxComponentMemorySize(const char* dspName) {
    return getCompileSetting(dspName).maxComponentMemorySize;
}

// Where memory is shared, main and DSP memory are one pool, so this and the DSP variant both give
// its size; otherwise each has its own limit.
uint32 getMaxComponentMainMemorySize(const char* dspName) {
    const T_DSPSYSTEM_COMPILE_SETTING& s = getCompileSetting(dspName);
    return s.memoryShared ? s.maxComponentMemorySize : s.maxComponentMainMemorySize;
}

uint32 getMaxComponentDspMemorySize(const char* dspName) {
    const T_DSPSYSTEM_COMPILE_SETTING& s = getCompileSetting(dspName);
    return s.memoryShared ? s.maxComponentMemorySize : s.maxComponentDspMemorySize;
}

uint32 getComponentMemorySize(uint32 uniqID, const char* kind) {
    const KESTREL::AudioComponent* c = collection().component(uniqID);
    if (c == nullptr)
        return 0;
    return c->getResourceUsage(getDSPName().c_str(), kQueryFsHz, kQuerySamples, kind);
}

uint32 getTotalComponentMemorySize(const char* kind) {
    uint32 sum = 0;
    for (const KESTREL::AudioComponent* c : collection().componentList())
        if (c != nullptr)
            sum += getComponentMemorySize(c->uniqID, kind);
    return sum;
}

// ---- capacity checks -------------------------------------------------------------------------

std::vector<uint32> getComponentsOverSizeLimitByCapacity(bool checkDante) {
    return getComponentsOverSizeLimitByCapacity(getDeviceCapacity(), checkDante);
}

namespace {

bool anyPort(uint32 uniqID, bool outgoing) {
    for (uint32 port = 0; port < 16; ++port)
        if (outgoing ? collection().existConnectionFrom(uniqID, port)
                     : collection().existConnectionTo(uniqID, port))
            return true;
    return false;
}

} // namespace

// Lists the components that would not fit a device of the given capacity. Matrix and router
// components are too large when either dimension exceeds it. Dante components go by number:
// capacity 64 covers the inputs 60001 to 60004, and 60005 onwards is over only if it is connected.
// Outputs follow the same rule from 60101. Without checkDante both are passed over.
std::vector<uint32> getComponentsOverSizeLimitByCapacity(uint32 capacity, bool checkDante) {
    std::vector<uint32> over;
    for (const KESTREL::AudioComponent* c : collection().componentList()) {
        if (c == nullptr)
            continue;
        const std::string& n = c->name;
        bool isOver = false;
        if (n == "MatrixMixer" || n == "Router" || n == "ControlRouter" || n == "DelayMatrix") {
            isOver = c->numX > capacity || c->numY > capacity;
        } else if (checkDante && n == "DanteIn") {
            // Each Dante component carries 16 channels.
            isOver = c->uniqID >= capacity / 16 + 60001 && anyPort(c->uniqID, true);
        } else if (checkDante && n == "DanteOut") {
            isOver = c->uniqID >= capacity / 16 + 60101 && anyPort(c->uniqID, false);
        }
        if (isOver)
            over.push_back(c->uniqID);
    }
    std::sort(over.begin(), over.end());
    return over;
}

// Tries the sizes upwards and takes the first that no component exceeds. 256 is returned untested
// as the largest answer, so a result of 256 does not prove that everything fits.
uint32 getMinCapacityNoComponentOverSizeLimit(bool checkDante) {
    for (uint32 capacity : {64u, 128u, 192u})
        if (getComponentsOverSizeLimitByCapacity(capacity, checkDante).empty())
            return capacity;
    return 256;
}

// ---- compile result and cancel ---------------------------------------------------------------

bool isCompileCancelRequest() {
    return gCompileCancelRequest.load();
}

uint32 setCompileCancelRequest() {
    (void)gCompileCancelRequest.exchange(true);
    return 0;
}

uint32 clearCompileCancelRequest() {
    (void)gCompileCancelRequest.exchange(false);
    return 0;
}

bool isCompileResultValid() {
    KESTREL::AudioConfig config;
    (void)KESTREL::AudioConfigDB::singleton().getAudioConfig(config);
    return config.dspSystem.resultCode >= 0;
}

uint32 invalidateCompileResult() {
    (void)KESTREL::AudioConfigDB::singleton().clearAudioConfig();
    return 0;
}

// ---- uniqID lists ----------------------------------------------------------------------------

std::string serializeComponentsUniqIdVectorToString(const std::vector<uint32>& list) {
    std::string out;
    for (uint32 id : list)
        out += std::to_string(id) + ",";
    // Removes the comma after the last id: 3 and 5 give "3,5". An empty list gives an empty text,
    // on which pop_back would be undefined.
    if (!out.empty())
        out.pop_back();
    return out;
}

namespace {

// Like strtoull: blanks, a sign, digits up to the first other character; all ones beyond 64 bits.
uint64 readUnsigned(const std::string& piece) {
    size_t i = 0;
    while (i < piece.size() && (piece[i] == ' ' || (piece[i] >= '\t' && piece[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == '+' || piece[i] == '-'))
        negative = piece[i++] == '-';
    uint64 value = 0;
    bool overflow = false;
    for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i) {
        const uint64 digit = static_cast<uint64>(piece[i] - '0');
        // Tests before multiplying whether value * 10 + digit would pass 64 bits; the digits are
        // still consumed, but the flag then decides the result.
        if (value > (UINT64_MAX - digit) / 10)
            overflow = true;
        value = value * 10 + digit;
    }
    if (overflow)
        return UINT64_MAX;
    // Two's complement, as strtoull does it: "-1" gives all ones.
    return negative ? (~value + 1) : value;
}

} // namespace

// Reads back what the serializer writes. An empty text gives an empty list, but empty or
// non-numeric pieces count as 0: "7,,9" gives 7, 0, 9 and a trailing comma adds a 0.
std::vector<uint32> deserializeComponentsUniqIdVectorFromString(const std::string& text) {
    std::vector<uint32> out;
    if (text.empty())
        return out;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string piece =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Keeps the low 32 bits: 4294967297 becomes 1, and "-1" or a number beyond 64 bits becomes
        // 0xFFFFFFFF.
        out.push_back(static_cast<uint32>(readUnsigned(piece)));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return out;
}

// ---- configuration documents -----------------------------------------------------------------

namespace {

using Json = nlohmann::json;
using ComponentTuple = std::tuple<uint32, std::string, uint32, uint32, uint32>;
using ConnectionTuple = std::tuple<uint32, uint32, uint32, uint32>;

// The strict dump refuses text that is not UTF-8; no exception leaves the library.
std::string dump(const Json& document) {
    try {
        // The indentation and the library's sorted keys are part of the text that calcConfigHash
        // digests, so changing them changes the digest of an unchanged configuration.
        return document.dump(2, ' ', false, Json::error_handler_t::strict);
    } catch (const std::exception&) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return std::string();
    }
}

Json componentObject(const ComponentTuple& c) {
    Json o = Json::object();
    o["majorVersion"] = std::get<2>(c);
    o["name"] = std::get<1>(c);
    o["numX"] = std::get<3>(c);
    o["numY"] = std::get<4>(c);
    o["uniqID"] = std::get<0>(c);
    return o;
}

Json connectionArray(const std::set<ConnectionTuple>& set) {
    Json a = Json::array();
    for (const ConnectionTuple& k : set) {
        Json o = Json::object();
        o["fromPortNo"] = std::get<1>(k);
        o["fromUniqID"] = std::get<0>(k);
        o["toPortNo"] = std::get<3>(k);
        o["toUniqID"] = std::get<2>(k);
        a.push_back(std::move(o));
    }
    return a;
}

// A set drops duplicates and orders links by source id, source port, target id and target port, so
// that the text does not depend on the order of the list.
std::set<ConnectionTuple> connectionSet(const std::vector<KESTREL::AudioConnection>& list) {
    std::set<ConnectionTuple> set;
    for (const KESTREL::AudioConnection& k : list)
        set.emplace(k.fromUniqID, k.fromPortNo, k.toUniqID, k.toPortNo);
    return set;
}

Json componentArray(const std::vector<detail::ComponentRecord>& list, bool withoutEverlasting) {
    std::set<ComponentTuple> set;
    for (const detail::ComponentRecord& c : list)
        if (!withoutEverlasting || !KRVConfigFunc::isEverlastingComponent(c.uniqID))
            set.emplace(c.uniqID, c.name, c.majorVersion, c.numX, c.numY);
    Json a = Json::array();
    for (const ComponentTuple& c : set)
        a.push_back(componentObject(c));
    return a;
}

// The members every "compileResult" and "connectionDB" document shares.
void addConfigMembers(Json& o, const detail::ConfigRecords& records, bool withoutEverlasting,
                      const char* componentsKey, const char* connectionsKey) {
    // Links are written unfiltered, also with withoutEverlasting set, so a connection to a
    // component left out here still shows in the document.
    o["logicConnections"] = connectionArray(connectionSet(records.logicLinks));
    o[componentsKey] = componentArray(records.components, withoutEverlasting);
    o[connectionsKey] = connectionArray(connectionSet(records.connections));
}

// Samples per frame double above 48 kHz, which keeps the frame's duration the same at 48 and 96
// kHz: 16 at 48000 and 32 at 96000 both last a third of a millisecond. PRODUCT_KRVC uses frames
// twice as long.
uint32 numSamplePerFrame(uint32 fsHz) {
    const bool small = BASALT::BasaltProductInfo::getInstance().productType() == BASALT::PRODUCT_KRVC;
    if (fsHz <= 48000)
        return small ? 32 : 16;
    return small ? 64 : 32;
}

uint32 renderSamples(uint32 fsHz) {
    if (BASALT::BasaltProductInfo::getInstance().productType() == BASALT::PRODUCT_KRVC)
        return 256;
    return fsHz <= 48000 ? 16 : 32;
}

const char* productName() {
    return BASALT::BasaltProductInfo::getInstance().productName();
}

} // namespace

namespace detail {

// Takes the snapshot that the configuration and connection documents are built from. False when
// the connections cannot be read; out is then incomplete, and the callers here return an empty
// text.
bool collectConfigRecords(ConfigRecords& out) {
    out = ConfigRecords();
    const KESTREL::AudioComponentList& list = collection().componentList();
    for (const KESTREL::AudioComponent* c : list)
        if (c != nullptr)
            out.components.push_back({c->uniqID, c->name, c->majorVersion, c->numX, c->numY});
    if (HLIB_FAILED(collection().getConnections(out.connections))) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return false;
    }
    for (const KESTREL::AudioComponent* c : list) {
        if (c == nullptr)
            continue;
        // A logic link between two listed components is found from both ends, once as an input and
        // once as an output; connectionSet merges the pair later.
        const LogicCtrl::ILogicComponent& node = c->logicComponent;
        for (uint32 p = 0; p < node.logicInputPortNum(); ++p) {
            const LogicCtrl::Connection& prev = node.prevLogicComponent(p);
            if (prev.component != nullptr)
                out.logicLinks.push_back({prev.component->uniqID(), prev.port, c->uniqID, p});
        }
        for (uint32 p = 0; p < node.logicOutputPortNum(); ++p)
            for (const LogicCtrl::Connection& next : node.nextLogicComponents(p))
                if (next.component != nullptr)
                    out.logicLinks.push_back({c->uniqID, p, next.component->uniqID(), next.port});
    }
    return true;
}

// Describes the configuration before compiling: all recorded components, everlasting ones
// included, with the result code set to kNotCompiled. A null product is written as an empty name.
std::string preCompileConfigJson(const ConfigRecords& records, const char* product, uint32 fsHz,
                                 uint32 compileOption) {
    Json result = Json::object();
    Json& dsp = result["dspSystem"];
    dsp["compileOption"] = compileOption;
    dsp["fsHz"] = fsHz;
    dsp["name"] = product != nullptr ? product : "";
    dsp["resultCode"] = kNotCompiled;
    addConfigMembers(result, records, false, "originalComponents", "originalConnections");
    Json root = Json::object();
    root["compileResult"] = std::move(result);
    return dump(root);
}

// Leaves out rate, compile option and everlasting components, so changing only those keeps the
// text, and with it the digest, the same.
std::string originalConfigForHashJson(const ConfigRecords& records, const char* product) {
    Json result = Json::object();
    result["dspSystem"]["name"] = product != nullptr ? product : "";
    addConfigMembers(result, records, true, "originalComponents", "originalConnections");
    Json root = Json::object();
    root["compileResult"] = std::move(result);
    return dump(root);
}

} // namespace detail

uint32 getFsSetup() {
    return readUInt32(setupDatabase(), "Config/DesiredFs");
}

std::string getPreCompileConfigJsonString() {
    detail::ConfigRecords records;
    if (!detail::collectConfigRecords(records))
        return std::string();
    return detail::preCompileConfigJson(records, productName(), getFsSetup(), getCompileOption());
}

std::string getOriginalConfigForHashCalcJsonString() {
    detail::ConfigRecords records;
    if (!detail::collectConfigRecords(records))
        return std::string();
    return detail::originalConfigForHashJson(records, productName());
}

std::string getConnectionDBJsonString(uint32 capacity, const HVariant& hash, uint32 normalLevel,
                                      uint32 compileLevel) {
    detail::ConfigRecords records;
    if (!detail::collectConfigRecords(records))
        return std::string();
    const uint32 fsHz = getFsSetup();
    const uint32 option = getCompileOption();

    Json dsp = Json::object();
    // Wraps in 32 bits before the division, as the peers' digests expect.
    const uint32 limitPerCore = perCore(std::min(capacity, 256u));
    // Bit 0 of the option picks the level, a percentage of the per-core budget: at capacity 256
    // and level 80 the limit is 23999920 / 100 = 239999, rounded down. Capacities above 256 use
    // the budget of 256.
    const uint32 level = (option & 1u) != 0 ? compileLevel : normalLevel;
    dsp["accumulatedStepLimit"] = static_cast<uint32>(limitPerCore * level) / 100u;
    dsp["capacity"] = capacity;
    dsp["compileLevel"] = compileLevel;
    dsp["compileOption"] = option;
    dsp["compileStrategy"] = "Normal_1";
    dsp["frameDelayStepSizeCoefInPort"] = 6.0;
    dsp["frameDelayStepSizeCoefInPortWithDelay"] = 42.0;
    dsp["frameDelayStepSizeConstant"] = 200.0;
    dsp["frameDelayStepSizeCorrection"] = 2.0;
    dsp["frameDelayStepSizeMinimum"] = 5999u;
    dsp["fsHz"] = fsHz;
    dsp["maxStep"] = perCore64(capacity);
    dsp["name"] = productName();
    dsp["numSamplePerFrame"] = numSamplePerFrame(fsHz);
    Json digest = Json::array();
    bool binary = false;
    const unsigned char* bytes = hash.toBinary(&binary);
    bool lengthOk = false;
    const uint32 length = hash.getBinaryLength(&lengthOk);
    // Only a 16-byte binary value, the form calcConfigHash produces, is written out; anything else
    // leaves the array empty without failing the document.
    if (binary && lengthOk && bytes != nullptr && length == 16)
        for (uint32 i = 0; i < 16; ++i)
            digest.push_back(static_cast<uint32>(bytes[i]));
    dsp["originalConfigHash"] = std::move(digest);
    dsp["renderSamples"] = renderSamples(fsHz);
    dsp["syncVersion"] = readUInt32(PDB::gPDBCollection[kVDLocalSetupDatabase], "Specification/SyncVersion");

    Json db = Json::object();
    addConfigMembers(db, records, false, "components", "connections");
    db["dspSystem"] = std::move(dsp);
    Json root = Json::object();
    root["connectionDB"] = std::move(db);
    return dump(root);
}

std::string getComponentDBJsonString() {
    const std::string dspName = getDSPName();
    // Only the "step" query uses the special name; the other kinds are asked under the plain DSP
    // name.
    const std::string stepName = getCompileOption() == 1 ? dspName + kSpecialSuffix : dspName;
    const uint32 fsHz = getFsSetup();
    static const char* const kKinds[6] = {"step",         "mainMemory",    "dspMemory",
                                          "numSubThread", "subThreadStep", "subThreadPriority"};
    std::vector<std::tuple<std::string, uint32, uint32, uint32>> seen;
    Json components = Json::array();
    for (const KESTREL::AudioComponent* c : collection().componentList()) {
        if (c == nullptr)
            continue;
        const auto type = std::make_tuple(c->name, c->majorVersion, c->numX, c->numY);
        // One entry per type: components that agree in name, version and both dimensions count as
        // the same, and only the first is written. The entries keep the order of the list.
        if (std::find(seen.begin(), seen.end(), type) != seen.end())
            continue;
        seen.push_back(type);
        Json resources = Json::array();
        for (const char* kind : kKinds) {
            const std::string& query = kind == kKinds[0] ? stepName : dspName;
            Json r = Json::object();
            r["name"] = kind;
            r["value"] = c->getResourceUsage(query.c_str(), kQueryFsHz, kQuerySamples, kind);
            resources.push_back(std::move(r));
        }
        Json dsp = Json::object();
        dsp["dspName"] = dspName;
        dsp["fsHz"] = fsHz;
        dsp["numSamplePerFrame"] = numSamplePerFrame(fsHz);
        dsp["resources"] = std::move(resources);
        Json o = Json::object();
        o["audioProcessing"] = KRVConfigFunc::isAudioProcessingComponent(c->name);
        o["dspResources"] = Json::array({std::move(dsp)});
        o["majorVersion"] = c->majorVersion;
        o["name"] = c->name;
        o["numInPort"] = c->numInPort;
        o["numOutPort"] = c->numOutPort;
        o["numX"] = c->numX;
        o["numY"] = c->numY;
        components.push_back(std::move(o));
    }
    Json root = Json::object();
    root["componentDB"]["components"] = std::move(components);
    return dump(root);
}

std::string getDspSystemDBJsonString(uint32 capacity) {
    const std::string dspName = getDSPName();
    const T_DSPSYSTEM_COMPILE_SETTING& s = getCompileSetting(dspName.c_str());
    const uint32 fsHz = getFsSetup();
    const uint64 step = perCore64(capacity);

    // Copied into each core and then into the system entry, so it must not be moved from inside
    // the loop.
    Json memory = Json::object();
    memory["name"] = "memory";
    memory["offset"] = 0;
    memory["shared"] = s.memoryShared;
    memory["value"] = s.maxComponentMemorySize;

    Json cores = Json::array();
    for (uint32 i = 0; i < s.numCore; ++i) {
        Json stepObject = Json::object();
        stepObject["name"] = "step";
        // Only one core, the last but one of the numPCore group, gets an offset: with numPCore 3
        // it is core 1, counted from 0.
        if (s.stepOffset != 0 && i + 2 == s.numPCore)
            stepObject["offset"] = s.stepOffset;
        else
            stepObject["offset"] = 0;
        stepObject["shared"] = false;
        stepObject["value"] = step;
        Json type = Json::object();
        type["name"] = i < s.numPCore ? "coretype-p" : "coretype-e";
        Json core = Json::object();
        core["resources"] = Json::array({std::move(stepObject), std::move(type), memory});
        cores.push_back(std::move(core));
    }
    Json dsp = Json::object();
    dsp["cores"] = std::move(cores);
    dsp["name"] = dspName;

    // Set when at least one component reports both a sub-thread count and a sub-thread priority
    // other than 0; one of the two alone is not enough.
    bool subThread = false;
    for (const KESTREL::AudioComponent* c : collection().componentList())
        if (c != nullptr &&
            c->getResourceUsage(dspName.c_str(), kQueryFsHz, kQuerySamples, "numSubThread") != 0 &&
            c->getResourceUsage(dspName.c_str(), kQueryFsHz, kQuerySamples, "subThreadPriority") != 0)
            subThread = true;

    Json systemMemory = memory;
    systemMemory["value"] = s.memoryShared ? s.maxComponentMemorySize : s.maxComponentMainMemorySize;

    Json system = Json::object();
    system["capacity"] = capacity;
    system["dsps"] = Json::array({std::move(dsp)});
    system["fsHz"] = fsHz;
    system["name"] = productName();
    system["numAutoTask"] = s.numAutoTask;
    system["numSamplePerFrame"] = numSamplePerFrame(fsHz);
    system["resources"] = Json::array({std::move(systemMemory)});
    system["subThread"] = subThread ? 1u : 0u;
    Json root = Json::object();
    root["dspSystemDB"]["dspSystems"] = Json::array({std::move(system)});
    return dump(root);
}

// An empty text skips the loop and still gives a digest, that of zero bytes. Cutting the text into
// pieces does not alter the result, since the updates run on from one another.
uint32 calcConfigHash(const std::string& json, HVariant& out) {
    T_MD5_CTX ctx;
    hlib_MD5Init(&ctx);
    const uint8* p = reinterpret_cast<const uint8*>(json.data());
    size_t left = json.size();
    // The digest takes 32-bit counts: feed a longer text in pieces.
    while (left > 0) {
        const uint32 n = static_cast<uint32>(std::min<size_t>(left, 0x40000000u));
        hlib_MD5Update(&ctx, p, n);
        p += n;
        left -= n;
    }
    uint8 digest[16];
    hlib_MD5Final(digest, &ctx);
    (void)out.setBinary(digest, 16);
    return 0;
}

} // namespace KRVCompilerFunc
