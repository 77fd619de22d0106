/*
 * Fades the parameters of a snapshot in a straight line from their starting values to the values
 * in the original database. start resolves and subscribes the records, captures both values of
 * each element and converts them into step pairs; setProgress interpolates between these on each
 * tick and writes the result to the shadow. Full progress ends the item through stopSub, which
 * gives elements and subscriptions back. Parameters that cannot fade are copied at once.
 * initialize has to come first, since it supplies the pool and the fade time used as a divisor.
 */
#include "fadetime_LinearFadingItem.h"

#include "fadetime_Clock.h"
#include "hlib_cfg.h"

#include <cmath>
#include <limits>

namespace FADETIME {

namespace {

char const kSrc[] = "lib/FadeTime/fadetime_LinearFadingItem";
constexpr uint32 kFail = 0x80000000u;
constexpr uint8 kFadeStepFactor = 240;

// A float bound in ten-thousandths, truncated toward zero and held inside 32 bits.
int32 floatSteps(float value) {
    float const scaled = value * 10000.0f;
    // Only NaN differs from itself, and converting it to an integer would be undefined.
    if (!(scaled == scaled)) return 0;
    // As a float the literal rounds up to 2147483648, so this catches just the values too large
    // for int32.
    if (scaled >= 2147483647.0f) return std::numeric_limits<int32>::max();
    if (scaled <= -2147483648.0f) return std::numeric_limits<int32>::min();
    return static_cast<int32>(scaled);
}

using StepPair = LinearFadingItem::StepPair;

// StepPair::kind: the low bits pick the step count of the start value's type (none: a type
// without steps, or values that could not be read, gets no fade steps and costs no rule call);
// the high bit keeps a refusal of either toRatio, which fails the element after fromRatio ran.
constexpr uint8 kNoSteps = 0;
constexpr uint8 kSIntSteps = 1;
constexpr uint8 kUIntSteps = 2;
constexpr uint8 kFloatSteps = 3;
constexpr uint8 kKindMask = 0x03;
constexpr uint8 kRatioRefused = 0x80;

// One array's step space: its bounds and step counts, built once per array and tick rather than
// once per element.
class StepSpace {
public:
    // Bounds are subtracted as unsigned, where wrapping is defined, and both ends count: SINT -10
    // to 10 gives 21 steps, FLT 0.0 to 1.0 gives 10000 - 0 + 1 = 10001.
    explicit StepSpace(PDB::ParameterInfo const& description) {
        m_attr.min = description.minValue();
        m_attr.max = description.maxValue();
        m_attr.scaling = description.scaling();
        m_steps[kSIntSteps] =
            static_cast<uint32>(m_attr.max.toInt32()) - static_cast<uint32>(m_attr.min.toInt32()) + 1u;
        m_steps[kUIntSteps] = m_attr.max.toUInt32() - m_attr.min.toUInt32() + 1u;
        m_steps[kFloatSteps] = static_cast<uint32>(floatSteps(m_attr.max.toFloat())) -
                               static_cast<uint32>(floatSteps(m_attr.min.toFloat())) + 1u;
    }

    // The start value's type picks the step count for both ends, so from and to lie on the same
    // scale and can be interpolated.
    StepPair pairOf(HVariant const& start, HVariant const& target, Expression::IExpression const& expression) const {
        StepPair pair;
        switch (start.getType()) {
            case HVariant::SINT: pair.kind = kSIntSteps; break;
            case HVariant::UINT: pair.kind = kUIntSteps; break;
            case HVariant::FLT: pair.kind = kFloatSteps; break;
            default: return pair;
        }
        uint32 const steps = m_steps[pair.kind];
        uint32 result = expression.toRatio(pair.from, steps, start, m_attr);
        result |= expression.toRatio(pair.to, steps, target, m_attr);
        if (HLIB_FAILED(result)) pair.kind |= kRatioRefused;
        return pair;
    }

    uint32 valueAt(HVariant& out, double p, StepPair const& pair, Expression::IExpression const& expression) const {
        uint8 const kind = pair.kind & kKindMask;
        if (kind == kNoSteps) return kFail;
        uint32 const s0 = pair.from;
        uint32 const s1 = pair.to;
        double d = 0.0;
        // Each branch subtracts the smaller from the larger, since the unsigned difference would
        // wrap otherwise. The half rounds to the nearest step: 100 to 200 at p = 0.25 gives 25.5,
        // cut to 25, so 125; 200 to 100 gives -25.5, cut to -25, so 175.
        if (s1 >= s0) {
            d = static_cast<double>(s1 - s0) * p + 0.5;
        } else {
            d = -0.5 - static_cast<double>(s0 - s1) * p;
        }
        // The distance is truncated, not the position: truncating s0 + d would pull every downward
        // fade one step below its start (p = 0 gives s0 - 1).
        double const position = static_cast<double>(s0) + std::trunc(d);
        uint32 const ratio = position <= 0.0 ? 0u : static_cast<uint32>(position);
        uint32 const result = expression.fromRatio(out, ratio, m_steps[kind], m_attr);
        return HLIB_FAILED(result) || (pair.kind & kRatioRefused) != 0 ? kFail : 0;
    }

private:
    Expression::PrmAttribute m_attr;
    uint32 m_steps[4] = {1, 1, 1, 1};
};

}  // namespace

// Elements hold raw pointers to their operator, so they are released before the item goes. The
// pool has to outlive the item.
LinearFadingItem::~LinearFadingItem() {
    if (m_pool != nullptr) (void)stopSub(true);
}

uint32 LinearFadingItem::initialize(FadeTimeDataPool& pool, PDB::SnapshotContentsList const& contents,
                                    uint32 initialDelay, uint32 fadeTime) {
    // A zero fade time would be a zero divisor in progressAt. Refusing it here leaves an already
    // initialized item untouched.
    if (fadeTime == 0) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return kFail;
    }
    // The old handles stand in m_records and belong to the old pool, so they go back before either
    // is replaced.
    if (m_pool != nullptr) (void)stopSub(true);
    m_pool = &pool;
    m_state = ITEM_STOPPED;
    m_startTime = 0;
    m_lastTime = 0;
    m_initialDelay = initialDelay;
    m_fadeTime = fadeTime;
    return convertContentsListToAddressList(m_records, contents);
}

// On failure the zero counts mark the record as unusable; the copy, fade and stop code skips it by
// testing numX.
bool LinearFadingItem::resolve(LinearFadingData& record) const {
    if (m_pool->resolveCounts(record.address, record.numX, record.numY)) return true;
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    record.numX = 0;
    record.numY = 0;
    return false;
}

// Chooses between a new fade and a jump. If the item still operates an element of one of its
// records, a second start takes the parameters straight to their destination; otherwise a fade
// begins.
uint32 LinearFadingItem::start(uint8 factor) {
    bool driven = false;
    if (m_pool != nullptr) {
        for (LinearFadingData& record : m_records) {
            bool const fits = resolve(record);
            if (!record.address.fadingTarget) continue;
            Handle const handle = m_pool->subscribe(record.address);
            // The new subscription is taken before the old one is given back, so a restart on the
            // same entry does not leave it without a subscriber in between. A stopped item has no
            // old handles, as stopSub resets them.
            if (m_state != ITEM_STOPPED && m_pool->isInUse(record.handle)) (void)m_pool->unsubscribe(record.handle);
            record.handle = handle;
            if (fits && handle != kNoHandle &&
                m_pool->isOperatedBy(this, handle, record.address.x, record.address.y, record.numX, record.numY)) {
                driven = true;
            }
        }
    }
    return driven ? jumpToDestination(factor) : startFading(factor);
}

// Copies the resolved records, those that are no fading targets included, and then ends the
// running fade by force.
uint32 LinearFadingItem::jumpToDestination(uint8 factor) {
    for (LinearFadingData const& record : m_records) {
        if (record.numX == 0) continue;
        (void)m_pool->copyFromOriginal(record.address, record.numX, record.numY, factor);
    }
    return stopSub(true);
}

uint32 LinearFadingItem::copyNow(LinearFadingData const& record, uint8 factor) {
    PDB::IParameterDB& shadow = m_pool->shadowDB(record.address);
    (void)shadow._SuppressLink();
    // The result is kept so that the link is unsuppressed even when the copy fails.
    uint32 const result = m_pool->copyFromOriginal(record.address, record.numX, record.numY, factor);
    (void)shadow._UnsuppressLink();
    return result;
}

uint32 LinearFadingItem::startFading(uint8 factor) {
    if (m_pool != nullptr) {
        for (LinearFadingData& record : m_records) {
            // Stays false for records that are copied directly, so setProgress passes over them.
            record.fading = false;
            if (record.numX == 0) continue;
            Address const& a = record.address;
            // Without a handle or a step rule the parameter cannot fade: it lands at once, so the
            // shadow never keeps stale values.
            if (!a.fadingTarget || !m_pool->isInUse(record.handle) || m_pool->getExpression(record.handle) == nullptr) {
                (void)copyNow(record, factor);
                continue;
            }
            PDB::IParameterDB& original = m_pool->originalDB(a);
            PDB::ParameterInfo const& info = original.paramInfo(a.component, a.address);
            if (HLIB_FAILED(record.startValues.initialize(info)) || HLIB_FAILED(record.targetValues.initialize(info))) {
                (void)copyNow(record, factor);
                continue;
            }
            // A whole parameter is read in bulk, a rectangle element by element. There i and j
            // index the captured values from zero, while the pool and the database take a.x + i
            // and a.y + j.
            if (a.isWholeParameter()) {
                (void)m_pool->getValueAll(record.startValues, record.handle);
                (void)original.getVariants(record.targetValues, a.component, a.address, 0);
                (void)m_pool->set(this, record.handle, a.x, a.y, record.numX, record.numY, FadingData::m_StartFunc);
            } else {
                for (uint32 i = 0; i < record.numX; ++i) {
                    for (uint32 j = 0; j < record.numY; ++j) {
                        if (record.startValues.checkPosRange(i, j)) {
                            HVariant value;
                            if (HLIB_SUCCEEDED(m_pool->getValue(value, record.handle, a.x + i, a.y + j, nullptr))) {
                                (void)record.startValues.setVariant(i, j, value, 255);
                            }
                            if (HLIB_SUCCEEDED(original.getVariant(value, a.component, a.address, a.x + i, a.y + j,
                                                                   nullptr, 0))) {
                                (void)record.targetValues.setVariant(i, j, value, 255);
                            }
                        }
                        (void)m_pool->set(this, record.handle, a.x + i, a.y + j, FadingData::m_StartFunc);
                    }
                }
            }
            // Needs both value sets filled. Converting once per start leaves only the
            // interpolation to the ticks.
            takeStepPairs(record, *m_pool->getExpression(record.handle));
            record.fading = true;
        }
    }
    m_state = ITEM_RUNNING;
    // Read after the loop, so setup time does not count as fading. Equal times mean zero progress
    // if the item is paused before its first tick.
    m_startTime = m_lastTime = now();
    if (m_initialDelay + m_fadeTime == 0) (void)stopSub(false);
    return 0;
}

void LinearFadingItem::takeStepPairs(LinearFadingData& record, Expression::IExpression const& expression) {
    StepSpace const space(record.startValues.paramInfo());
    // Discards the pairs of an earlier run. Positions that cannot be read keep the default pair,
    // so one of them does not shift the others.
    record.steps.assign(static_cast<size_t>(record.numX) * record.numY, StepPair{});
    HVariant start;
    HVariant target;
    for (uint32 i = 0; i < record.numX; ++i) {
        for (uint32 j = 0; j < record.numY; ++j) {
            if (HLIB_FAILED(record.startValues.getVariant(start, i, j, nullptr, 0)) ||
                HLIB_FAILED(record.targetValues.getVariant(target, i, j, nullptr, 0))) {
                continue;
            }
            record.steps[static_cast<size_t>(i) * record.numY + j] = space.pairOf(start, target, expression);
        }
    }
}

uint32 LinearFadingItem::onTimer() {
    if (m_state == ITEM_RUNNING) (void)setProgress(now());
    return 0;
}

// Yields 0 through the initial delay, then rises linearly to 1 and stays there. With a delay of
// 100 and a fade time of 400, 300 elapsed gives (300 - 100) / 400 = 0.5.
double LinearFadingItem::progressAt(uint32 t) const {
    uint32 const elapsed = diffTime(t, m_startTime);
    if (elapsed > 0x7FFFFFFEu || elapsed <= m_initialDelay) return 0.0;
    double const p = static_cast<double>(diffTime(elapsed, m_initialDelay)) / static_cast<double>(m_fadeTime);
    return p < 1.0 ? p : 1.0;
}

uint32 LinearFadingItem::setProgress(uint32 t) {
    if (m_fadeTime == 0) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return kFail;
    }
    double const p = progressAt(t);
    for (LinearFadingData const& record : m_records) {
        if (!record.fading || !m_pool->isInUse(record.handle)) continue;
        FadingData const& data = *m_pool->fadingData(record.handle);
        Expression::IExpression const* expression = data.expression();
        if (expression == nullptr) continue;
        FadeTimeDataPool::ShadowWriter writer;
        if (!m_pool->shadowWriter(record.handle, writer)) continue;
        // Uses the same parameter info as takeStepPairs, so the step counts match those the pairs
        // were made with.
        StepSpace const space(record.startValues.paramInfo());
        Address const& a = record.address;
        HVariant value;
        StepPair const* pair = record.steps.data();
        for (uint32 i = 0; i < record.numX; ++i) {
            // pair advances in the loop header, so skipped elements consume their entry too; the
            // order matches i * numY + j in takeStepPairs.
            for (uint32 j = 0; j < record.numY; ++j, ++pair) {
                if (data.getState(a.x + i, a.y + j) != ELEMENT_FADING) continue;
                if (HLIB_FAILED(space.valueAt(value, p, *pair, *expression))) continue;
                (void)writer.set(a.x + i, a.y + j, value, kFadeStepFactor);
            }
        }
    }
    if (m_state == ITEM_RUNNING) {
        m_lastTime = t;
        // The pass above has already used p = 1, so the end values come before the stop. It is
        // unforced, leaving elements that another item took over to that item, and follows the
        // loop because stopSub resets the handles.
        if (p >= 1.0) (void)stopSub(false);
    }
    return 0;
}

uint32 LinearFadingItem::getNewValue(HVariant& out, double p, HVariant const& start, HVariant const& target,
                                     PDB::ParameterInfo const& description, Expression::IExpression const& expression) {
    StepSpace const space(description);
    return space.valueAt(out, p, space.pairOf(start, target, expression), expression);
}

// Can be called repeatedly: a handle given back becomes kNoHandle, so its subscription is not
// returned twice.
uint32 LinearFadingItem::stopSub(bool forcibly) {
    m_state = ITEM_STOPPED;
    m_startTime = 0;
    m_lastTime = 0;
    if (m_pool == nullptr) return 0;
    for (LinearFadingData& record : m_records) {
        record.fading = false;
        if (!record.address.fadingTarget) continue;
        if (m_pool->isInUse(record.handle)) {
            // A record whose counts could not be resolved has no rectangle to stop but may still
            // hold a subscription.
            if (record.numX != 0) {
                (void)m_pool->stop(this, record.handle, record.address.x, record.address.y, record.numX, record.numY,
                                   forcibly);
            }
            (void)m_pool->unsubscribe(record.handle);
        }
        record.handle = kNoHandle;
    }
    return 0;
}

uint32 LinearFadingItem::stop() { return stopSub(true); }

uint32 LinearFadingItem::pause(bool on) {
    ElementFunc function = nullptr;
    if (on && m_state == ITEM_RUNNING) {
        m_state = ITEM_HELD;
        function = FadingData::m_PauseOnFunc;
    } else if (!on && m_state == ITEM_HELD) {
        m_state = ITEM_RUNNING;
        // Moves the start so that the elapsed time is what it was at the last tick: start 1000,
        // last tick 1300 and now 5000 give a start of 4700, again 300 elapsed.
        m_startTime = offsetTime(now(), -static_cast<int32>(diffTime(m_lastTime, m_startTime)));
        function = FadingData::m_PauseOffFunc;
    } else {
        return 0;
    }
    for (LinearFadingData const& record : m_records) {
        if (!record.address.fadingTarget || record.numX == 0 || !m_pool->isInUse(record.handle)) continue;
        (void)m_pool->set(this, record.handle, record.address.x, record.address.y, record.numX, record.numY, function);
    }
    return 0;
}

// Stops one element whichever item operates it; null will do as the item because the forced
// function ignores it. The rest of the fade goes on.
uint32 LinearFadingItem::stopIndividually(Address const& address, uint32 x, uint32 y) {
    for (LinearFadingData const& record : m_records) {
        if (!record.address.fadingTarget || !record.address.isIncluded(address, x, y)) continue;
        if (m_pool->isInUse(record.handle)) (void)m_pool->set(nullptr, record.handle, x, y, FadingData::m_StopForcelyFunc);
    }
    return 0;
}

// time stands in for now(). A running item is held first, so later ticks do not overwrite the
// chosen position, but its elements are not paused and still take the new values.
uint32 LinearFadingItem::setProgressManually(uint32 time) {
    if (m_state == ITEM_RUNNING) m_state = ITEM_HELD;
    if (m_pool == nullptr) return 0;
    return setProgress(time);
}

uint32 LinearFadingItem::getProgress() const {
    if (m_fadeTime == 0) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return 0;
    }
    // A held item reports its last tick, and a stopped one 0 because both times were reset.
    // Progress 0.5 reads as 5000.
    double const p = progressAt(m_state == ITEM_RUNNING ? now() : m_lastTime);
    return static_cast<uint32>(p * 10000.0);
}

}  // namespace FADETIME
