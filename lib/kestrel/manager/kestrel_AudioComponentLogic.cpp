// The audio component's logic node, its logic accessor and the value conversions between them.
#include "kestrel_AudioComponent.h"

#include "hlib_cfg.h"
#include "kestrel_LogicMessageHandler.h"
#include "ossupport_DateTime.h"

namespace KESTREL {

namespace {

constexpr const char* kSource = "lib/kestrel/manager/kestrel_AudioComponentLogic";

// Relies on the logic data constants forming one unbroken range from LOGIC_DATA_NORMALIZED to
// LOGIC_DATA_EVENT. A kind defined outside it would be reported as 0 by the callers below.
bool isLogicKind(uint32 t) { return t >= LogicCtrl::LOGIC_DATA_NORMALIZED && t <= LogicCtrl::LOGIC_DATA_EVENT; }

// toString is called on string variants only; any other type gives an empty text.
const char* textOf(const VariantType& v) { return v.type() == VariantType::String ? v.toString() : ""; }

} // namespace

// ---- conversions ----

uint32 convertNumericValue(VariantType& out, const HVariant& in) {
    // Only numbers pass between the two variant types. An invalid input becomes invalid quietly,
    // while any other type, such as text, also triggers the debug break. The result is the status
    // of the call on out, so an unsupported type has to be recognised from out itself.
    switch (in.getType()) {
    case HVariant::SINT:
        return out.setInt32(in.toInt32());
    case HVariant::UINT:
        return out.setUInt32(in.toUInt32());
    case HVariant::FLT:
        return out.setFloat(in.toFloat());
    case HVariant::INVALID:
        return out.invalid();
    default:
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return out.invalid();
    }
}

uint32 convertNumericValue(HVariant& out, const VariantType& in) {
    // The same mapping in the other direction: each number keeps its type, so a UInt32 of 5 is
    // stored through setUInt32 and not widened to a float. Invalid and unsupported types both
    // leave out cleared.
    switch (in.type()) {
    case VariantType::Invalid:
        return out.clear();
    case VariantType::UInt32:
        return out.setUInt32(in.toUInt32());
    case VariantType::Int32:
        return out.setInt32(in.toInt32());
    case VariantType::Float:
        return out.setFloat(in.toFloat());
    default:
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return out.clear();
    }
}

uint32 convertValue(unsigned int& type, VariantType& value, unsigned int& normValue, unsigned char& dirty,
                    const LogicCtrl::LogicData& data) {
    const uint32 kind = data.type();
    switch (kind) {
    // Four kinds share the unsigned form, LOGIC_DATA_SIGNED_5 and LOGIC_DATA_SIGNED_6 among them;
    // LOGIC_DATA_SIGNED alone is read as a signed integer. The receiver has to look at type to
    // tell them apart.
    case LogicCtrl::LOGIC_DATA_NORMALIZED:
    case LogicCtrl::LOGIC_DATA_UNSIGNED:
    case LogicCtrl::LOGIC_DATA_SIGNED_5:
    case LogicCtrl::LOGIC_DATA_SIGNED_6:
        (void)value.setUInt32(data.getValue().toUInt32());
        break;
    case LogicCtrl::LOGIC_DATA_SIGNED:
        (void)value.setInt32(data.getValue().toInt32());
        break;
    case LogicCtrl::LOGIC_DATA_FLOAT:
        (void)value.setFloat(data.getValue().toFloat());
        break;
    case LogicCtrl::LOGIC_DATA_STRING:
        (void)value.setString(data.getValue().toStdString().c_str());
        break;
    // An event hands over its count in place of a value, so a count of 3 arrives as the UInt32 3.
    case LogicCtrl::LOGIC_DATA_EVENT:
        (void)value.setUInt32(data.getEventCount());
        break;
    default:
        // An unknown kind resets all four outputs, so a caller that ignores the failure does not
        // read leftovers from an earlier call.
        type = 0;
        (void)value.invalid();
        normValue = 0;
        dirty = 0;
        return HLIB_E_FAIL;
    }
    type = kind;
    normValue = data.getNormValue();
    dirty = data.isDirty() ? 1 : 0;
    return HLIB_OK;
}

uint32 convertLogicPortInfoTable(std::vector<LogicCtrl::LogicPortInfo>& out, const LogicPortInfo_V1* in,
                                 unsigned int count) {
    out.clear();
    // A null table stands for no ports whatever count says. out has been cleared by then, so
    // earlier entries do not survive.
    if (in == nullptr) return HLIB_OK;
    out.reserve(count);
    for (unsigned int i = 0; i < count; ++i) {
        const LogicPortInfo_V1& r = in[i];
        // A row with an unknown data type is kept with type 0 instead of being dropped, so out has
        // one entry for each row and an index means the same port in both tables.
        LogicCtrl::LogicPortInfo p(textOf(r.name), isLogicKind(r.dataType) ? r.dataType : 0, textOf(r.kindName));
        (void)convertNumericValue(p.min, r.min);
        (void)convertNumericValue(p.max, r.max);
        p.resolution = r.resolution;
        out.push_back(p);
    }
    return HLIB_OK;
}

// ---- the logic node ----

AudioComponent::LogicComponentImpl::LogicComponentImpl() : m_logicEnabled(false), m_logicControlFunction(nullptr) {}

AudioComponent::LogicComponentImpl::~LogicComponentImpl() = default;

// The control function is stored as a plain pointer with no reference taken, so it must outlive
// its use by the node. Both members are set before the base class is initialized, so an override
// called from there would already find them.
uint32 AudioComponent::LogicComponentImpl::initialize(uint32 id, bool logicEnabled,
                                                      const std::vector<LogicCtrl::LogicPortInfo>& inputs,
                                                      const std::vector<LogicCtrl::LogicPortInfo>& outputs,
                                                      uint32 intervalMs, ILogicControlFunction_V1* function) {
    m_logicEnabled = logicEnabled;
    m_logicControlFunction = function;
    return AbstractLogicComponent::initialize(id, inputs, outputs, intervalMs);
}

uint32 AudioComponent::LogicComponentImpl::receiveMessage(const char* command, uint32 a, uint32 b,
                                                          const HVariant& value) {
    // A node whose logic is disabled, or that has no control function, swallows the message and
    // reports success. The same test makes isParamForLogic answer false and processLogic succeed
    // without doing anything.
    if (!m_logicEnabled || m_logicControlFunction == nullptr) return HLIB_OK;
    VariantType converted(0);
    (void)convertNumericValue(converted, value);
    return m_logicControlFunction->receiveMessage(command, a, b, converted);
}

bool AudioComponent::LogicComponentImpl::isParamForLogic(uint32 addressIndex, uint32 x, uint32 y) const {
    if (!m_logicEnabled || m_logicControlFunction == nullptr) return false;
    return m_logicControlFunction->isParamForLogic(addressIndex, x, y);
}

uint32 AudioComponent::LogicComponentImpl::processLogic(uint32 nowMs, LogicCtrl::RunState state) {
    if (!m_logicEnabled || m_logicControlFunction == nullptr) return HLIB_OK;
    // Run states are compared as ordered numbers, with RUN_PERIODIC the highest accepted. The
    // check follows the test for disabled logic, so a disabled node answers success even for a
    // state beyond it.
    if (state > LogicCtrl::RUN_PERIODIC) return HLIB_E_FAIL;
    return m_logicControlFunction->processLogic(nowMs, state);
}

// ---- the logic accessor ----

using Adapter = AudioComponent::LogicComponentAccessorAdapter;

// The adapter works on two borrowed pointers: the logic node for ports and the manager accessor
// for parameters and meters. They are set separately, and a method that needs one tests it for
// null first, so either group works without the other.
Adapter::LogicComponentAccessorAdapter() : m_logicComponent(nullptr), m_managerAccessor(nullptr) {}

Adapter::~LogicComponentAccessorAdapter() { (void)finalize(); }

uint32 Adapter::initialize(LogicCtrl::ILogicComponent* node) {
    m_logicComponent = node;
    return HLIB_OK;
}

uint32 Adapter::setManagerAccessor(IManagerAccessor_V1* accessor) {
    m_managerAccessor = accessor;
    return HLIB_OK;
}

// Forgets both pointers without releasing anything, as the adapter owns neither. It can be called
// repeatedly, and the destructor calls it once more. Afterwards port access and parameter writes
// fail, while plain value reads give their fallback.
uint32 Adapter::finalize() {
    m_logicComponent = nullptr;
    m_managerAccessor = nullptr;
    return HLIB_OK;
}

uint32 Adapter::getLogicInValue(unsigned int port, unsigned int& type, VariantType& value, unsigned int& normValue,
                                unsigned char& dirty) const {
    // This failure leaves the four outputs as they were, unlike an unknown kind in convertValue,
    // which resets them.
    if (m_logicComponent == nullptr) return HLIB_E_FAIL;
    return convertValue(type, value, normValue, dirty, m_logicComponent->getLogicInValue(port));
}

uint32 Adapter::getLogicOutValue(unsigned int port, unsigned int& type, VariantType& value, unsigned int& normValue,
                                 unsigned char& dirty) const {
    if (m_logicComponent == nullptr) return HLIB_E_FAIL;
    return convertValue(type, value, normValue, dirty, m_logicComponent->getLogicOutValue(port));
}

uint32 Adapter::setLogicOutNormValue(unsigned int port, unsigned int value) {
    return m_logicComponent ? m_logicComponent->setLogicOutNormValue(port, value) : HLIB_E_FAIL;
}

uint32 Adapter::setLogicOutUInt(unsigned int port, unsigned int value) {
    // The static type of value decides how setLogicOutValue takes it: unsigned here, signed and
    // float in the next two methods. The caller therefore has to pick the method that fits its
    // number.
    return m_logicComponent ? m_logicComponent->setLogicOutValue(port, value) : HLIB_E_FAIL;
}

uint32 Adapter::setLogicOutSInt(unsigned int port, int value) {
    return m_logicComponent ? m_logicComponent->setLogicOutValue(port, value) : HLIB_E_FAIL;
}

uint32 Adapter::setLogicOutFloat(unsigned int port, float value) {
    return m_logicComponent ? m_logicComponent->setLogicOutValue(port, value) : HLIB_E_FAIL;
}

uint32 Adapter::setLogicOutString(unsigned int port, char const* text) {
    return m_logicComponent ? m_logicComponent->setLogicOutString(port, text) : HLIB_E_FAIL;
}

uint32 Adapter::setLogicOutEvent(unsigned int port) {
    return m_logicComponent ? m_logicComponent->setLogicOutEvent(port) : HLIB_E_FAIL;
}

uint32 Adapter::triggerLogic() { return m_logicComponent ? m_logicComponent->triggerLogic() : HLIB_E_FAIL; }

// Addressed by uniqID through the message handler and not through m_logicComponent, so it needs no
// node and is not tied to the adapter's own component.
uint32 Adapter::sendMessage(unsigned int uniqID, char const* command, unsigned int x, unsigned int y,
                            VariantType const& value) const {
    return handleLogicComponentMessage(uniqID, command, x, y, value);
}

uint32 Adapter::changeLogicInPortInfo(unsigned int port, char const* name, VariantType const& min,
                                      VariantType const& max, unsigned int resolution) const {
    // The port is checked before the node is asked to change anything: with 4 inputs, 0 to 3 are
    // accepted and 4 fails.
    if (m_logicComponent == nullptr || port >= m_logicComponent->logicInputPortNum()) return HLIB_E_FAIL;
    HVariant lo, hi;
    (void)convertNumericValue(lo, min);
    (void)convertNumericValue(hi, max);
    // A null name is passed on as an empty text. The limits were converted without checking the
    // result, so one that is not a number reaches the node as a cleared value.
    return m_logicComponent->changeLogicInputPortInfo(port, name ? name : "", lo, hi, resolution);
}

uint32 Adapter::changeLogicOutPortInfo(unsigned int port, char const* name, VariantType const& min,
                                       VariantType const& max, unsigned int resolution) const {
    // Checked against the number of outputs, which can differ from the number of inputs used in
    // changeLogicInPortInfo.
    if (m_logicComponent == nullptr || port >= m_logicComponent->logicOutputPortNum()) return HLIB_E_FAIL;
    HVariant lo, hi;
    (void)convertNumericValue(lo, min);
    (void)convertNumericValue(hi, max);
    return m_logicComponent->changeLogicOutputPortInfo(port, name ? name : "", lo, hi, resolution);
}

uint32 Adapter::getPrevLogicOutPortInfo(unsigned int inPort, unsigned int& type, VariantType& min,
                                        VariantType& max, unsigned int& resolution) const {
    if (m_logicComponent == nullptr || inPort >= m_logicComponent->logicInputPortNum()) return HLIB_E_FAIL;
    // Starts at 0, so type becomes 0 if the node leaves kind unset.
    LogicCtrl::LogicDataType kind = 0;
    HVariant lo, hi;
    // The status is held back until the outputs are converted. type, min and max are therefore
    // written even when the node reports a failure, and the caller must go by the returned status.
    uint32 r = m_logicComponent->getPrevLogicOutputPortInfo(inPort, kind, lo, hi, resolution);
    type = isLogicKind(kind) ? kind : 0;
    (void)convertNumericValue(min, lo);
    (void)convertNumericValue(max, hi);
    return r;
}

uint32 Adapter::receivePrevLogicData(unsigned int inPort) {
    if (m_logicComponent == nullptr || inPort >= m_logicComponent->logicInputPortNum()) return HLIB_E_FAIL;
    return m_logicComponent->receiveLogicData(inPort);
}

uint32 Adapter::getParamUInt32(uint32 a, uint32 x, uint32 y) const {
    // A plain value read has no way to report a failure: without an accessor it gives 0, which
    // looks the same as a stored 0. The signed, float and bool reads below behave alike.
    return m_managerAccessor ? m_managerAccessor->getParamUInt32(a, x, y) : 0;
}

int32 Adapter::getParamSInt32(uint32 a, uint32 x, uint32 y) const {
    return m_managerAccessor ? m_managerAccessor->getParamSInt32(a, x, y) : 0;
}

float Adapter::getParamFloat(uint32 a, uint32 x, uint32 y) const {
    return m_managerAccessor ? m_managerAccessor->getParamFloat(a, x, y) : 0.0f;
}

uint8 Adapter::getParamBool(uint32 a, uint32 x, uint32 y) const {
    return m_managerAccessor ? m_managerAccessor->getParamBool(a, x, y) : 0;
}

uint32 Adapter::getParamString(uint32 a, uint32 x, uint32 y, char* buffer, unsigned int size) const {
    // The result is a status here, not the value. Without an accessor the buffer stays unwritten,
    // so the status has to be checked before the buffer is read.
    return m_managerAccessor ? m_managerAccessor->getParamString(a, x, y, buffer, size) : HLIB_E_FAIL;
}

uint32 Adapter::getParamBinary(uint32 a, uint32 x, uint32 y, unsigned char* buffer, unsigned int size) const {
    return m_managerAccessor ? m_managerAccessor->getParamBinary(a, x, y, buffer, size) : HLIB_E_FAIL;
}

// The 0 given without an accessor makes a loop over the parameter's elements run no times.
uint32 Adapter::getParamNumX(uint32 a) const { return m_managerAccessor ? m_managerAccessor->getParamNumX(a) : 0; }

uint32 Adapter::getParamNumY(uint32 a) const { return m_managerAccessor ? m_managerAccessor->getParamNumY(a) : 0; }

// Defines a range getter that forwards to the accessor method of the same name, so op must exist
// under that name in both classes. Without an accessor, value is made invalid as well as the call
// failing, so an old limit is not taken for a current one.
#define KESTREL_RANGE_READ(op)                                                                                  \
    uint32 Adapter::op(uint32 a, VariantType& value) const {                                                   \
        if (m_managerAccessor) return m_managerAccessor->op(a, value);                                         \
        (void)value.invalid();                                                                                 \
        return HLIB_E_FAIL;                                                                                    \
    }
KESTREL_RANGE_READ(getParamMin)
KESTREL_RANGE_READ(getParamMax)
KESTREL_RANGE_READ(getParamDefault)
KESTREL_RANGE_READ(getParamNominal)
KESTREL_RANGE_READ(getParamStep)
#undef KESTREL_RANGE_READ

uint8 Adapter::getLevelMeter(uint32 index, uint32 x, uint32 y, uint32 z) const {
    // Meter reads cannot report a failure either; without an accessor they give 0, except
    // getGRMeter, where 0 would not stand for the idle state.
    return m_managerAccessor ? m_managerAccessor->getLevelMeter(index, x, y, z) : 0;
}

int16 Adapter::getLevel100Meter(uint32 index, uint32 x, uint32 y, uint32 z) const {
    return m_managerAccessor ? m_managerAccessor->getLevel100Meter(index, x, y, z) : 0;
}

uint8 Adapter::getHoldLevelMeter(uint32 index, uint32 x, uint32 y, uint32 z) const {
    return m_managerAccessor ? m_managerAccessor->getHoldLevelMeter(index, x, y, z) : 0;
}

uint8 Adapter::getGRMeter(uint32 index, uint32 x, uint32 y, uint32 z) const {
    // 254: no gain reduction.
    return m_managerAccessor ? m_managerAccessor->getGRMeter(index, x, y, z) : 254;
}

// The setters are const although they write, because the change goes through the borrowed accessor
// and no member of the adapter is altered. Unlike the plain reads, they report a missing accessor
// as a failure.
uint32 Adapter::setParamUInt32(uint32 a, uint32 x, uint32 y, unsigned int value) const {
    return m_managerAccessor ? m_managerAccessor->setParamUInt32(a, x, y, value) : HLIB_E_FAIL;
}

uint32 Adapter::setParamSInt32(uint32 a, uint32 x, uint32 y, int value) const {
    return m_managerAccessor ? m_managerAccessor->setParamSInt32(a, x, y, value) : HLIB_E_FAIL;
}

uint32 Adapter::setParamFloat(uint32 a, uint32 x, uint32 y, float value) const {
    return m_managerAccessor ? m_managerAccessor->setParamFloat(a, x, y, value) : HLIB_E_FAIL;
}

uint32 Adapter::setParamBool(uint32 a, uint32 x, uint32 y, unsigned char value) const {
    return m_managerAccessor ? m_managerAccessor->setParamBool(a, x, y, value) : HLIB_E_FAIL;
}

uint32 Adapter::setParamString(uint32 a, uint32 x, uint32 y, char const* text) const {
    return m_managerAccessor ? m_managerAccessor->setParamString(a, x, y, text) : HLIB_E_FAIL;
}

uint32 Adapter::setParamBinary(uint32 a, uint32 x, uint32 y, unsigned char const* data, unsigned int size) const {
    // Binary data travels with its size, since it may contain zero bytes; setParamString passes
    // the pointer alone.
    return m_managerAccessor ? m_managerAccessor->setParamBinary(a, x, y, data, size) : HLIB_E_FAIL;
}

uint32 Adapter::getLocalDateTime(unsigned int* year, unsigned int* month, unsigned int* day, unsigned int* weekday,
                                 unsigned int* hour, unsigned int* minute, unsigned int* second) const {
    // Uses neither the node nor the accessor, so it also works before initialize and after
    // finalize.
    return OSSUPPORT::GetLocalDateTime(year, month, day, weekday, hour, minute, second);
}

} // namespace KESTREL
