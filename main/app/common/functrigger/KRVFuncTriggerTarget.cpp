/*
 * Ties a control to one element of a database parameter: it finds the database, reads and writes
 * the value, and works out knob steps and lamp colours. The address leads to the database, whose
 * parameter info supplies the kind, limits and steps; the kind selects the rule that converts
 * between values and positions. The step and indicator helpers build on that target and rule.
 * Failures are returned as codes or false, and the indicator helpers log them under the caller's
 * source and line.
 */
#include "KRVFuncTriggerTarget.h"

#include "common_BasaltExpression.h"
#include "hlib_cfg.h"
#include "pdb_ParameterDBNULL.h"

#include <cstring>
#include <limits>

namespace KRV {

const char* const kKnobSetupNames[kKnobSetupNameCount] = {
    "Parameter/Address", "Parameter/X", "Parameter/Y",  "LowerLimit", "UpperLimit",    "Minimum",
    "MuteEnable",        "Sensitivity", "Acceleration", "Nominal/On", "Nominal/Value", "Nominal/LEDPosition"};

namespace {
constexpr Expression::ColorFormat kLampBits = 0x00FF0000u;
constexpr Expression::ColorFormat kLampOn = 0x00010000u;
} // namespace

PDB::IParameterDB& KRVFuncTriggerTarget::database() const {
    // The null object stands in for a missing collection, so the other methods can use the result
    // without a null test.
    if (collection == nullptr)
        return PDB::ParameterDBNULL::getNullObject();
    return databaseOf(*collection, address);
}

PDB::IParameterDB& databaseOf(PDB::ParameterDBCollection& collection, const PDB::AddressId& address) {
    // A cached address already carries its instance id; otherwise the id is looked up by database
    // name on each call.
    if (address.isCached())
        return collection[address.instanceId()];
    return collection[collection._instanceId(address.pdbName().c_str())];
}

const PDB::ParameterInfo& KRVFuncTriggerTarget::info() const {
    return database().paramInfo(address);
}

bool KRVFuncTriggerTarget::read(HVariant& out) const {
    return !HLIB_FAILED(database().getVariant(out, address, x, y, nullptr, 0));
}

uint32 KRVFuncTriggerTarget::write(const HVariant& value, uint8 factor) const {
    return database().setVariant(address, x, y, value, factor);
}

bool KRVFuncTriggerTarget::isTwoState() const {
    const PDB::ParameterInfo& i = info();
    // Decided by the range alone, not the type: integer or float limits of exactly 0 and 1
    // qualify.
    return numberIs(i.minValue(), 0) && numberIs(i.maxValue(), 1);
}

Expression::PrmAttribute KRVFuncTriggerTarget::attributes(const HVariant& low, const HVariant& high) const {
    const PDB::ParameterInfo& i = info();
    Expression::PrmAttribute attr;
    // The limits come from the caller, so a control can cover a narrower range than the parameter;
    // the rest is the parameter's own.
    attr.min = low;
    attr.max = high;
    attr.nominal = i.nominalValue();
    attr.def = i.defaultValue();
    attr.step = i.stepValue();
    attr.setUnit(i.unit().c_str());
    attr.scaling = i.scaling();
    return attr;
}

const Expression::IExpression*
KRVFuncTriggerTarget::rule(Expression::IExpressionCollection* expressions) const {
    if (expressions == nullptr)
        return nullptr;
    const Expression::IExpression* found =
        expressions->get(expressions->getKindValue(info().paramKind().c_str()));
    // A kind without a rule falls back to the default expression, so null is returned just for a
    // missing collection.
    return found != nullptr ? found : &BASALT::gDefaultExpression;
}

bool isChangeOf(const PDB::AddressId& address, const PDB::IParameterDB& db, uint32 componentIndex,
                uint32 parameterIndex) {
    // x and y are not compared, so a change of another element of the same parameter matches too.
    // An uncached address never matches.
    return parameterIndex == address.addressIndex() && componentIndex == address.componentIndex() &&
           address.isCached() && db.instanceId() == address.instanceId();
}

FuncTrigger::ParameterWatch watchOf(const PDB::AddressId& address, uint32 x, uint32 y, bool anyElement) {
    FuncTrigger::ParameterWatch watch;
    // An unresolved address gives the watch as default-constructed, without indexes taken from it.
    if (!address.isCached())
        return watch;
    watch.instanceId = address.instanceId();
    watch.componentIndex = address.componentIndex();
    watch.parameterIndex = address.addressIndex();
    watch.x = x;
    watch.y = y;
    watch.anyElement = anyElement;
    return watch;
}

PDB::AddressId resolveSetupAddress(const HVariant& text) {
    const char* path = text.getType() == HVariant::STR ? text.toString() : nullptr;
    return path == nullptr ? PDB::AddressId() : PDB::gPDBCollection.getAddressId(path);
}

bool numberIs(const HVariant& value, int32 n) {
    switch (value.getType()) {
    case HVariant::SINT:
    case HVariant::UINT:
        return value.toInt32() == n;
    case HVariant::FLT:
        // Compared without tolerance: 0.999 is not 1.
        return value.toFloat() == static_cast<float>(n);
    default:
        return false;
    }
}

void setLamp(Expression::ColorFormat& lamp, bool lit) {
    // Replaces bits 16 to 23 and keeps the others: 0x00FF1234 becomes 0x00011234 when lit and
    // 0x00001234 when not.
    lamp = (lamp & ~kLampBits) | (lit ? kLampOn : 0u);
}

uint32 logFailed(const char* source, unsigned int line, const char* where) {
    (void)hlib_cfg_devicelog_head(source, line);
    (void)hlib_cfg_devicelog_msg("[E] %s - Failed.\n", where);
    // Returned in every case, so a caller can log and fail in one statement.
    return FT_E_FAIL;
}

uint32 logFailed(const char* source, unsigned int line, const char* className, const char* operation) {
    (void)hlib_cfg_devicelog_head(source, line);
    (void)hlib_cfg_devicelog_msg("[E] %s::%s - Failed.\n", className, operation);
    return FT_E_FAIL;
}

bool editStepCount(uint32 sensitivity, uint32 acceleration, bool up, uint32& count) {
    // Tested first, so sensitivity 2 gives 16 whatever the acceleration. Otherwise acceleration
    // decides before sensitivity: sensitivity 0 with acceleration 1 gives 48 upwards and 16
    // downwards, not 72. When false is returned, count is left unchanged.
    if (sensitivity == 2) {
        count = 16;
    } else if (acceleration != 0) {
        count = up ? 48 : 16;
    } else if (sensitivity == 0) {
        count = 72;
    } else if (sensitivity == 1) {
        count = 48;
    } else {
        return false;
    }
    return true;
}

bool isMuteStep(const KRVFuncTriggerTarget& target, int32 current, int32 low) {
    const PDB::ParameterInfo& info = target.info();
    return current <= low && numberIs(info.minValue(), kMuteLevel) && info.paramKind() == "Level";
}

bool stepPositions(const Expression::IExpression& rule, const Expression::PrmAttribute& attr,
                   const HVariant& currentValue, int32 low, int32 high, uint32 count, int step, int32& out) {
    // Unsigned on purpose: a range of every 32-bit value wraps to 0 positions, which the rule refuses.
    const uint32 positions = static_cast<uint32>(high) - static_cast<uint32>(low) + 1u;
    // A narrow range gets one position per value: 0 to 10 has 11 positions, so a count of 72 drops
    // to 11.
    if (positions < count)
        count = positions;
    const int32 current = currentValue.toInt32();
    uint32 ratio = 0;
    HVariant value;
    if (HLIB_FAILED(rule.toRatio(ratio, count, currentValue, attr)))
        return false;
    if (HLIB_FAILED(rule.fromRatio(value, ratio, count, attr)))
        return false;
    const int32 snapped = value.toInt32();
    // A value between positions first moves onto the nearby one if that lies in the step's
    // direction, whatever the step size. With 47 snapped to 50, a step of +1 gives 50, while -1
    // goes on to the position below.
    if ((step > 0 && current < snapped) || (step < 0 && current > snapped)) {
        out = snapped;
        return true;
    }
    // 64 bits keep a step below 0 from wrapping: position 0 with step -1 gives -1, which is raised
    // to 0. No cap at count is applied here; the rule receives such a position as it is.
    int64 moved = static_cast<int64>(ratio) + step;
    if (moved < 0)
        moved = 0;
    if (moved > std::numeric_limits<uint32>::max())
        moved = std::numeric_limits<uint32>::max();
    if (HLIB_FAILED(rule.fromRatio(value, static_cast<uint32>(moved), count, attr)))
        return false;
    out = value.toInt32();
    return true;
}

bool valueAtPosition(const Expression::IExpression& rule, const Expression::PrmAttribute& attr,
                     uint32 position, HVariant& out) {
    // Positions run from 0 to kBasisPointFull inclusive, which makes one more position than that
    // number.
    return !HLIB_FAILED(rule.fromRatio(out, position, FuncTrigger::kBasisPointFull + 1, attr));
}

bool lampsGiven(const Expression::ColorFormat* colours, uint32 count, const char* source, unsigned int line) {
    if (colours != nullptr && count != 0)
        return true;
    (void)hlib_cfg_dbgbrk(source, line);
    return false;
}

void toggleFlag(PDB::IParameterDB& db, const PDB::AddressId& address, uint32 x, uint32 y, uint8 factor) {
    // The new state comes from the stored value, not a remembered one, so a change made elsewhere
    // since the last press is respected.
    const bool set = db.getBool(address, x, y, nullptr, 0, nullptr);
    (void)db.setBool(address, x, y, !set, factor);
}

uint32 switchIndicator(const KRVFuncTriggerTarget& target, uint32 position, Expression::ColorFormat* colours,
                       uint32 count, const char* source, unsigned int line, const char* where) {
    if (!lampsGiven(colours, count, source, line))
        return FT_E_FAIL;
    // A parameter that is not 0/1 has no on state to show, so the lamp follows the control's
    // position and the database is not read.
    if (!target.isTwoState()) {
        setLamp(colours[0], position != 0);
        return HLIB_OK;
    }
    HVariant value;
    const uint32 r = target.database().getVariant(value, target.address, target.x, target.y, nullptr, 0);
    if (HLIB_FAILED(r))
        return logFailed(source, line, where);
    setLamp(colours[0], value.toUInt32() != 0);
    return r;
}

uint32 ruleIndicator(const KRVFuncTriggerTarget& target, const Expression::IExpression& rule,
                     Expression::ColorFormat* colours, uint32 count, const char* source, unsigned int line,
                     const char* where) {
    if (!lampsGiven(colours, count, source, line))
        return FT_E_FAIL;
    HVariant value;
    if (!target.read(value))
        return logFailed(source, line, where);
    // The rule receives the whole colour array, whereas the other indicators set just the first
    // entry. Its own error code is returned, not the logger's.
    const uint32 r = rule.toIndicator(colours, count, value);
    if (HLIB_FAILED(r))
        (void)logFailed(source, line, where);
    return r;
}

uint32 pressIndicator(FuncTrigger::TriggerMode mode, uint32 position, Expression::ColorFormat* colours,
                      uint32 count, bool leaveOtherModes, const char* source, unsigned int line) {
    if (!lampsGiven(colours, count, source, line))
        return FT_E_FAIL;
    if (mode == FuncTrigger::TRIGGER_MODE_ACTIVE_EDGE) {
        setLamp(colours[0], position != 0);
    } else if (!leaveOtherModes) {
        // In the other modes the lamp is put out, unless the caller asks for its colour to be left
        // as it was.
        setLamp(colours[0], false);
    }
    return HLIB_OK;
}

} // namespace KRV
