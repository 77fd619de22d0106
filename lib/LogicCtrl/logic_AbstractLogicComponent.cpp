/*
 * Provides the common part of logic components: typed input and output ports, the links between
 * them, and the running of a component's logic. Each link is stored at both ends, and the connect
 * and disconnect methods call each other across the two components to keep the ends in step.
 * Values written to outputs stay there until postProcessLogic hands the dirty ones to the linked
 * inputs, where a changed input triggers the receiving component. A port in test mode holds its
 * value against both incoming data and the output setters. The port lists are empty until
 * initialize has run, and every access by port number checks the range first.
 */
#include "logic_AbstractLogicComponent.h"

#include "hlib_cfg.h"
#include "logic_Helper.h"

#include <algorithm>

namespace LogicCtrl {

namespace {

constexpr const char* kSource = "lib/LogicCtrl/logic_AbstractLogicComponent";

// The four functions from here on supply what the accessors return for a port that does not exist.
// They return references, so the fallback has to be a static object that outlives the call.
const LogicPortInfo& emptyPort() {
    static const LogicPortInfo empty;
    return empty;
}

const LogicData& emptyData() {
    static const LogicData empty;
    return empty;
}

const Connection& noConnection() {
    static const Connection none;
    return none;
}

const std::vector<Connection>& noLinks() {
    static const std::vector<Connection> none;
    return none;
}

// Rebuilds the values so that index i belongs to port i. Clearing first makes resize create fresh
// values instead of keeping those of an earlier set-up.
void setUpValues(std::vector<LogicData>& values, const std::vector<LogicPortInfo>& ports) {
    values.clear();
    values.resize(ports.size());
    for (size_t i = 0; i < ports.size(); ++i) {
        const LogicPortInfo& p = ports[i];
        // A port of an unknown kind keeps a value of no kind.
        if (p.type >= LOGIC_DATA_NORMALIZED && p.type <= LOGIC_DATA_EVENT)
            (void)values[i].initialize(p.type, p.expressionName.c_str(), p.min, p.max, p.resolution);
    }
}

// Two empty bounds count as equal, so that re-stating a port's description changes nothing.
bool sameBound(const HVariant& a, const HVariant& b) { return (!a.isValid() && !b.isValid()) || a == b; }

// Stores the description's new attributes; false when they are the stored ones.
bool changePortInfo(LogicPortInfo& p, const std::string& expressionName, const HVariant& min, const HVariant& max,
                    uint32 resolution) {
    // The result decides whether the callers trigger the logic, so an identical description must
    // be recognised before anything is stored.
    if (p.expressionName == expressionName && sameBound(p.min, min) && sameBound(p.max, max) &&
        p.resolution == resolution)
        return false;
    p.expressionName = expressionName;
    p.min = min;
    p.max = max;
    p.resolution = resolution;
    return true;
}

// A link is identified by target and port together, as one output may feed several inputs of the
// same component.
bool holds(const std::vector<Connection>& links, const ILogicComponent* target, uint32 port) {
    return std::any_of(links.begin(), links.end(),
                       [&](const Connection& c) { return c.component == target && c.port == port; });
}

}  // namespace

LogicPortInfo::LogicPortInfo() : type(LOGIC_DATA_NONE), resolution(1) {}

// Null names are turned into empty strings, since a std::string must not be built from a null
// pointer.
LogicPortInfo::LogicPortInfo(const char* n, LogicDataType t, const char* e)
    : name(n ? n : ""), type(t), expressionName(e ? e : ""), resolution(1) {}

// The id kNoId marks a component that is not initialized; initialize and finalize rely on it.
AbstractLogicComponent::AbstractLogicComponent()
    : m_id(kNoId), m_runInterval(0), m_lastRunTime(0), m_trigger(false) {}

// Links hold plain pointers and nothing is unlinked here, so finalize or disconnectLogicRelatedTo
// has to run while both ends still exist.
AbstractLogicComponent::~AbstractLogicComponent() = default;

uint32 AbstractLogicComponent::initialize(uint32 id, const std::vector<LogicPortInfo>& inputs,
                                          const std::vector<LogicPortInfo>& outputs, uint32 runIntervalMs) {
    // A component can be set up again only after finalize has put the id back; until then its
    // ports and links are left alone.
    if (m_id != kNoId) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return HLIB_E_ARG;
    }
    // Accepting this id would make the component look uninitialized and let a second call through.
    if (id == kNoId) return LOGIC_E_ID;
    m_id = id;
    m_inputs = inputs;
    m_outputs = outputs;
    // Sources, links, values and test flags run parallel to the port lists. The methods check the
    // size of one list and then index another, so all of them must be sized together.
    m_sources.assign(inputs.size(), Connection());
    m_links.assign(outputs.size(), std::vector<Connection>());
    setUpValues(m_inValues, m_inputs);
    setUpValues(m_outValues, m_outputs);
    m_inTest.assign(inputs.size(), false);
    m_outTest.assign(outputs.size(), false);
    m_runInterval = runIntervalMs;
    m_lastRunTime = 0;
    m_trigger = false;
    return HLIB_OK;
}

// Unlinks both directions before clearing the lists, because the disconnect methods need the
// stored connections to reach the other ends. Afterwards the component can be initialized again.
uint32 AbstractLogicComponent::finalize() {
    m_id = kNoId;
    for (uint32 i = 0; i < m_sources.size(); ++i) (void)disconnectLogicFrom(i);
    for (uint32 o = 0; o < m_links.size(); ++o) (void)disconnectLogicTo(o);
    m_inputs.clear();
    m_outputs.clear();
    m_sources.clear();
    m_links.clear();
    m_inValues.clear();
    m_outValues.clear();
    m_inTest.clear();
    m_outTest.clear();
    m_trigger = false;
    return HLIB_OK;
}

// Affects the values only; links, port descriptions and test flags stay as they are.
uint32 AbstractLogicComponent::resetPortData() {
    for (LogicData& v : m_inValues) (void)v.resetData();
    for (LogicData& v : m_outValues) (void)v.resetData();
    return HLIB_OK;
}

uint32 AbstractLogicComponent::changeLogicInputPortInfo(uint32 port, const std::string& expressionName,
                                                        const HVariant& min, const HVariant& max,
                                                        uint32 resolution) {
    // A wrong port gives HLIB_E_FAIL in the port description methods, whereas the link and data
    // methods answer HLIB_E_ARG.
    if (port >= m_inputs.size()) return HLIB_E_FAIL;
    // Stating the same description again ends here, without triggering the logic.
    if (!changePortInfo(m_inputs[port], expressionName, min, max, resolution)) return HLIB_OK;
    // For a port without a valid value only the description is updated, and that counts as
    // success. The logic is triggered in either case, even when changeAttr fails.
    const uint32 r = m_inValues[port].isValid()
                         ? m_inValues[port].changeAttr(expressionName.c_str(), min, max, resolution, false)
                         : HLIB_OK;
    (void)triggerLogic();
    return r;
}

uint32 AbstractLogicComponent::changeLogicOutputPortInfo(uint32 port, const std::string& expressionName,
                                                         const HVariant& min, const HVariant& max,
                                                         uint32 resolution) {
    if (port >= m_outputs.size()) return HLIB_E_FAIL;
    if (!changePortInfo(m_outputs[port], expressionName, min, max, resolution)) return HLIB_OK;
    const uint32 r = m_outValues[port].isValid()
                         ? m_outValues[port].changeAttr(expressionName.c_str(), min, max, resolution, true)
                         : HLIB_OK;
    (void)triggerLogic();
    return r;
}

// Describes what feeds an input, for a component that adapts to its source. An input with no
// source is not an error: the call succeeds with type LOGIC_DATA_NONE, bounds 0 and 0, and
// resolution 1.
uint32 AbstractLogicComponent::getPrevLogicOutputPortInfo(uint32 inputPort, LogicDataType& type, HVariant& min,
                                                          HVariant& max, uint32& resolution) {
    if (inputPort >= m_inputs.size()) return HLIB_E_FAIL;
    type = LOGIC_DATA_NONE;
    min = 0;
    max = 0;
    resolution = 1;
    const Connection& source = m_sources[inputPort];
    if (source.component == nullptr) return HLIB_OK;
    // If the source has no such port it returns its empty description, whose type leads to the
    // default branch and keeps the values set above.
    const LogicPortInfo& p = source.component->logicOutputPortInfo(source.port);
    switch (p.type) {
        case LOGIC_DATA_SIGNED:
        case LOGIC_DATA_SIGNED_5:
        case LOGIC_DATA_SIGNED_6:
            type = p.type;
            min = p.min;
            max = p.max;
            resolution = p.resolution;
            break;
        // The bounds in the description are not used for these kinds; the range is always 0 to
        // kLogicNormFullScale.
        case LOGIC_DATA_NORMALIZED:
        case LOGIC_DATA_EVENT:
            type = p.type;
            max = static_cast<int>(kLogicNormFullScale);
            resolution = kLogicNormFullScale;
            break;
        // The bounds are handed out as int, like the zeros set above, so the caller gets them in
        // signed form.
        case LOGIC_DATA_UNSIGNED:
            type = p.type;
            min = static_cast<int>(p.min.toUInt32());
            max = static_cast<int>(p.max.toUInt32());
            resolution = p.resolution;
            break;
        // Other kinds, such as texts, are reported like an input without a source.
        default:
            break;
    }
    return HLIB_OK;
}

const LogicPortInfo& AbstractLogicComponent::logicInputPortInfo(uint32 port) const {
    return port < m_inputs.size() ? m_inputs[port] : emptyPort();
}

const LogicPortInfo& AbstractLogicComponent::logicOutputPortInfo(uint32 port) const {
    return port < m_outputs.size() ? m_outputs[port] : emptyPort();
}

// The reference points into the component's own list. It follows later connects and ends with
// finalize or a new set-up.
const Connection& AbstractLogicComponent::prevLogicComponent(uint32 inputPort) const {
    return inputPort < m_sources.size() ? m_sources[inputPort] : noConnection();
}

// This is the live list, which shrinks while links are removed; copy it before disconnecting in a
// loop, as disconnectLogicTo(outputPort) does.
const std::vector<Connection>& AbstractLogicComponent::nextLogicComponents(uint32 outputPort) const {
    return outputPort < m_links.size() ? m_links[outputPort] : noLinks();
}

// Either end may start a connection. A.connectLogicTo(0, B, 1) stores the link and calls
// B.connectLogicFrom(1, A, 0), which stores its source and calls A.connectLogicTo(0, B, 1) again.
// That call finds the link already held and returns, which ends the exchange.
uint32 AbstractLogicComponent::connectLogicTo(uint32 outputPort, ILogicComponent& target, uint32 targetInputPort) {
    if (outputPort >= m_links.size()) return HLIB_E_ARG;
    if (holds(m_links[outputPort], &target, targetInputPort)) return HLIB_OK;
    // Stored before the other end is asked; otherwise the call coming back would not find the link
    // and the two would go on calling each other.
    m_links[outputPort].push_back(Connection{&target, targetInputPort});
    const uint32 r = target.connectLogicFrom(targetInputPort, *this, outputPort);
    if (HLIB_FAILED(r)) {
        // The other end refused (no such input): no half link is left behind.
        std::vector<Connection>& links = m_links[outputPort];
        // Removed by target and port rather than by position, so that the links to other inputs
        // stay.
        links.erase(std::remove_if(links.begin(), links.end(),
                                   [&](const Connection& c) {
                                       return c.component == &target && c.port == targetInputPort;
                                   }),
                    links.end());
        return r;
    }
    return HLIB_OK;
}

// The counterpart of connectLogicTo. An input has room for one source, so there is a single
// connection to compare and replace here, not a list.
uint32 AbstractLogicComponent::connectLogicFrom(uint32 inputPort, ILogicComponent& source, uint32 sourceOutputPort) {
    if (inputPort >= m_sources.size()) return HLIB_E_ARG;
    Connection& c = m_sources[inputPort];
    if (c.component == &source && c.port == sourceOutputPort) return HLIB_OK;
    // Kept so that a refusal by the source puts the input back to what it was.
    const Connection before = c;
    c = Connection{&source, sourceOutputPort};
    const uint32 r = source.connectLogicTo(sourceOutputPort, *this, inputPort);
    if (HLIB_FAILED(r)) {
        m_sources[inputPort] = before;
        return r;
    }
    return HLIB_OK;
}

// The connection is copied and cleared before the source is told. The source then calls back here,
// finds no component stored and the exchange ends. An input without a source gives HLIB_OK.
uint32 AbstractLogicComponent::disconnectLogicFrom(uint32 inputPort) {
    if (inputPort >= m_sources.size()) return HLIB_E_ARG;
    const Connection source = m_sources[inputPort];
    m_sources[inputPort] = Connection();
    if (source.component != nullptr) (void)source.component->disconnectLogicTo(source.port, *this, inputPort);
    return HLIB_OK;
}

uint32 AbstractLogicComponent::disconnectLogicTo(uint32 outputPort, ILogicComponent& target, uint32 targetInputPort) {
    if (outputPort >= m_links.size()) return HLIB_E_ARG;
    std::vector<Connection>& links = m_links[outputPort];
    auto it = std::find_if(links.begin(), links.end(), [&](const Connection& c) {
        return c.component == &target && c.port == targetInputPort;
    });
    // An unknown link is no error: the wanted state is already reached, and the call coming back
    // from the other end stops here.
    if (it == links.end()) return HLIB_OK;
    // Erased before the target is told, for the same reason as in disconnectLogicFrom.
    links.erase(it);
    (void)target.disconnectLogicFrom(targetInputPort);
    return HLIB_OK;
}

uint32 AbstractLogicComponent::disconnectLogicTo(uint32 outputPort) {
    if (outputPort >= m_links.size()) return HLIB_E_ARG;
    // A copy is walked because each disconnect erases from the member list, which would invalidate
    // the iterators of this loop.
    const std::vector<Connection> links = m_links[outputPort];
    for (const Connection& c : links)
        if (c.component != nullptr) (void)disconnectLogicTo(outputPort, *c.component, c.port);
    return HLIB_OK;
}

// Unlike finalize this keeps the id, ports and values, so the component can be connected anew.
uint32 AbstractLogicComponent::disconnectLogicRelatedTo() {
    for (uint32 i = 0; i < m_sources.size(); ++i) (void)disconnectLogicFrom(i);
    for (uint32 o = 0; o < m_links.size(); ++o) (void)disconnectLogicTo(o);
    return HLIB_OK;
}

const LogicData& AbstractLogicComponent::getLogicInValue(uint32 port) const {
    return port < m_inValues.size() ? m_inValues[port] : emptyData();
}

const LogicData& AbstractLogicComponent::getLogicOutValue(uint32 port) const {
    return port < m_outValues.size() ? m_outValues[port] : emptyData();
}

// The push side of a link, called by the sending component's postProcessLogic. Only data that
// leaves the value dirty triggers a run.
uint32 AbstractLogicComponent::sendLogicData(uint32 inputPort, const LogicData& data) {
    if (inputPort >= m_inValues.size()) return HLIB_E_ARG;
    // Ignored data counts as success, so a sender does not notice that the input is held by a
    // test.
    if (m_inTest[inputPort]) return HLIB_OK;
    const uint32 r = m_inValues[inputPort].receive(data);
    if (m_inValues[inputPort].isDirty()) (void)triggerLogic();
    return r;
}

// The pull side: fetches the current value of the source's output, for instance after connecting,
// without waiting for the source to run. Without a source the value stays as it is.
uint32 AbstractLogicComponent::receiveLogicData(uint32 inputPort) {
    if (inputPort >= m_inValues.size()) return HLIB_E_ARG;
    const Connection& source = m_sources[inputPort];
    if (m_inTest[inputPort] || source.component == nullptr) return HLIB_OK;
    const uint32 r = m_inValues[inputPort].receive(source.component->getLogicOutValue(source.port));
    if (m_inValues[inputPort].isDirty()) (void)triggerLogic();
    return r;
}

LogicData* AbstractLogicComponent::output(uint32 port) { return port < m_outValues.size() ? &m_outValues[port] : nullptr; }

// Forms the complete body of a setter, including its return, so nothing may follow it. The range
// check comes before m_outTest is indexed, and an output in test mode swallows the value and
// reports success.
#define LOGIC_SET_OUTPUT(call)                      \
    LogicData* d = output(port);                    \
    if (d == nullptr) return HLIB_E_ARG;            \
    if (m_outTest[port]) return HLIB_OK;            \
    return d->call;

// Like the setters below, this only stores the value. It neither triggers nor sends; delivery
// follows in postProcessLogic.
uint32 AbstractLogicComponent::setLogicOutNormValue(uint32 port, uint32 normValue) {
    LOGIC_SET_OUTPUT(setNormValue(normValue))
}

uint32 AbstractLogicComponent::setLogicOutValue(uint32 port, uint32 value) { LOGIC_SET_OUTPUT(setValue(HVariant(value))) }

uint32 AbstractLogicComponent::setLogicOutValue(uint32 port, int value) { LOGIC_SET_OUTPUT(setValue(HVariant(value))) }

uint32 AbstractLogicComponent::setLogicOutValue(uint32 port, float value) { LOGIC_SET_OUTPUT(setValue(HVariant(value))) }

uint32 AbstractLogicComponent::setLogicOutString(uint32 port, const char* text) {
    // A null text is written as an empty one.
    LOGIC_SET_OUTPUT(setString(text ? text : ""))
}

uint32 AbstractLogicComponent::setLogicOutEvent(uint32 port) { LOGIC_SET_OUTPUT(setEvent()) }

#undef LOGIC_SET_OUTPUT

// Replaces the value and holds it: from now on sendLogicData and receiveLogicData pass this input
// by. The trigger lets the logic react to the test value.
uint32 AbstractLogicComponent::setLogicInTestValue(uint32 port, const LogicData& data) {
    if (port >= m_inValues.size()) return HLIB_E_ARG;
    m_inValues[port] = data;
    m_inTest[port] = true;
    (void)triggerLogic();
    return HLIB_OK;
}

// Holds an output against the setters, so processLogic can run as usual without overwriting the
// test value. If that value is dirty, the triggered run passes it on to the linked inputs.
uint32 AbstractLogicComponent::setLogicOutTestValue(uint32 port, const LogicData& data) {
    if (port >= m_outValues.size()) return HLIB_E_ARG;
    m_outValues[port] = data;
    m_outTest[port] = true;
    (void)triggerLogic();
    return HLIB_OK;
}

bool AbstractLogicComponent::isLogicInTestMode(uint32 port) const { return port < m_inTest.size() && m_inTest[port]; }

bool AbstractLogicComponent::isLogicOutTestMode(uint32 port) const {
    return port < m_outTest.size() && m_outTest[port];
}

// True as soon as a single port, input or output, is in test mode.
bool AbstractLogicComponent::isLogicTestMode() const {
    return std::find(m_inTest.begin(), m_inTest.end(), true) != m_inTest.end() ||
           std::find(m_outTest.begin(), m_outTest.end(), true) != m_outTest.end();
}

// Freezes every port at its current value. No run is triggered, as no value changes.
uint32 AbstractLogicComponent::enterLogicTestMode() {
    std::fill(m_inTest.begin(), m_inTest.end(), true);
    std::fill(m_outTest.begin(), m_outTest.end(), true);
    return HLIB_OK;
}

// Test values are not taken back: each one stays until new data arrives or the logic writes the
// output again.
uint32 AbstractLogicComponent::exitLogicTestMode() {
    std::fill(m_inTest.begin(), m_inTest.end(), false);
    std::fill(m_outTest.begin(), m_outTest.end(), false);
    return HLIB_OK;
}

// Not a mere question: a yes also clears the pending trigger and restarts the interval, so it may
// be asked only once per run. With an interval of 100 and a last run at 250, RUN_PERIODIC says no
// at 340 and yes at 350. An interval of 0 turns periodic runs off.
bool AbstractLogicComponent::shouldProcessLogic(uint32 nowMs, RunState state) {
    bool yes = false;
    if (state == RUN_INITIAL)
        yes = true;
    else if (state == RUN_TRIGGERED)
        yes = m_trigger;
    else if (state == RUN_PERIODIC)
        yes = m_runInterval != 0 && nowMs - m_lastRunTime >= m_runInterval;
    if (yes) {
        // Cleared before the logic runs, so a trigger raised during the run is kept for the next
        // one. A periodic run also uses up a waiting trigger.
        m_trigger = false;
        m_lastRunTime = nowMs;
    }
    return yes;
}

// Results of the two steps are dropped and HLIB_OK is returned, also when nothing had to run.
uint32 AbstractLogicComponent::runLogic(uint32 nowMs, RunState state) {
    if (shouldProcessLogic(nowMs, state)) {
        (void)processLogic(nowMs, state);
        (void)postProcessLogic(nowMs, state);
    }
    return HLIB_OK;
}

// First half of a start in two steps: the logic computes its outputs, but nothing is delivered or
// consumed yet. Neither half asks shouldProcessLogic, so trigger and last run time stay untouched.
uint32 AbstractLogicComponent::runLogicInitPre(uint32 nowMs) {
    (void)processLogic(nowMs, RUN_INITIAL);
    return HLIB_OK;
}

// The logic runs once more, this time as RUN_PERIODIC, and only then are the dirty outputs
// delivered.
uint32 AbstractLogicComponent::runLogicInitPost(uint32 nowMs) {
    (void)processLogic(nowMs, RUN_PERIODIC);
    (void)postProcessLogic(nowMs, RUN_INITIAL);
    return HLIB_OK;
}

// Inputs are consumed before outputs are sent. When a component feeds its own input, the new value
// therefore arrives after this step and is still there for the next run.
uint32 AbstractLogicComponent::postProcessLogic(uint32, RunState) {
    for (LogicData& v : m_inValues)
        if (v.isValid()) (void)v.dataConsumed();
    for (uint32 o = 0; o < m_outValues.size(); ++o) {
        LogicData& out = m_outValues[o];
        // Unchanged outputs are not sent, so linked components are not triggered without need.
        if (!out.isDirty()) continue;
        // By index: a delivery only posts a trigger and never changes this list.
        for (size_t i = 0; i < m_links[o].size(); ++i) {
            const Connection c = m_links[o][i];
            if (c.component != nullptr) (void)c.component->sendLogicData(c.port, out);
        }
        // Consumed only after all links are served, because each of them is handed this same
        // value.
        if (out.isValid()) (void)out.dataConsumed();
    }
    return HLIB_OK;
}

uint32 AbstractLogicComponent::triggerLogic() {
    // Set before the trigger is posted, since a RUN_TRIGGERED run does nothing unless the flag is
    // up.
    m_trigger = true;
    return logic_Trigger(*this);
}

// This and the two methods below are neutral defaults: messages are accepted and ignored, no
// parameter belongs to the logic, and a run computes nothing.
uint32 AbstractLogicComponent::receiveMessage(const char*, uint32, uint32, const HVariant&) { return HLIB_OK; }

bool AbstractLogicComponent::isParamForLogic(uint32, uint32, uint32) const { return false; }

uint32 AbstractLogicComponent::processLogic(uint32, RunState) { return HLIB_OK; }

}  // namespace LogicCtrl
