/*
 * Keeps, for each element of one parameter array, the fade item that operates it and its state, in
 * two parallel arrays indexed x * numY + y. initialize allocates them and fixes the dimensions
 * that the range checks use; set then applies an element function to one position or a rectangle.
 * An element belongs to whichever item started it last, and stopping or pausing, unless forced,
 * works only for that item. Subscriptions are merely counted: reaching zero frees nothing here.
 */
#include "fadetime_FadingData.h"

#include "hlib_cfg.h"

#include <cstring>
#include <new>

namespace FADETIME {

namespace {

char const kSrc[] = "lib/FadeTime/fadetime_FadingData";
constexpr uint32 kFail = 0x80000000u;
// Far above any parameter array; keeps numX * numY and the allocations in range.
constexpr uint64 kMaxElements = 0x10000000u;

// Takes the element over without asking the previous operator, whose own later unforced stop,
// pause or resume then finds another owner and leaves the element alone.
void startElement(FadingData* d, uint32 i, IFadeTimeItem* item) {
    d->operatorAt(i) = item;
    d->stateAt(i) = ELEMENT_FADING;
}
void stopElement(FadingData* d, uint32 i, IFadeTimeItem* item) {
    if (d->operatorAt(i) != item) return;
    d->operatorAt(i) = nullptr;
    d->stateAt(i) = ELEMENT_IDLE;
}
void stopElementForcibly(FadingData* d, uint32 i, IFadeTimeItem*) {
    d->operatorAt(i) = nullptr;
    d->stateAt(i) = ELEMENT_IDLE;
}
// Only a fading element can be paused, so the matching resume never turns an idle one into a
// fading one.
void pauseElement(FadingData* d, uint32 i, IFadeTimeItem* item) {
    if (d->operatorAt(i) == item && d->stateAt(i) == ELEMENT_FADING) d->stateAt(i) = ELEMENT_PAUSED;
}
void resumeElement(FadingData* d, uint32 i, IFadeTimeItem* item) {
    if (d->operatorAt(i) == item && d->stateAt(i) == ELEMENT_PAUSED) d->stateAt(i) = ELEMENT_FADING;
}

}  // namespace

ElementFunc const FadingData::m_StartFunc = startElement;
ElementFunc const FadingData::m_StopFunc = stopElement;
ElementFunc const FadingData::m_StopForcelyFunc = stopElementForcibly;
ElementFunc const FadingData::m_PauseOnFunc = pauseElement;
ElementFunc const FadingData::m_PauseOffFunc = resumeElement;

FadingData::~FadingData() { release(); }

FadingData::FadingData(FadingData const& other) { *this = other; }

FadingData& FadingData::operator=(FadingData const& other) {
    if (this == &other) return *this;
    (void)finalize();
    if (!other.isFree()) (void)initialize(other.m_address, other.m_address.numX, other.m_address.numY,
                                          other.m_expression);
    return *this;
}

FadingData::FadingData(FadingData&& other) noexcept { *this = std::move(other); }

FadingData& FadingData::operator=(FadingData&& other) noexcept {
    if (this == &other) return *this;
    release();
    m_address = other.m_address;
    m_operators = other.m_operators;
    m_states = other.m_states;
    m_subscriptions = other.m_subscriptions;
    m_expression = other.m_expression;
    // The arrays now belong to this object. Without the nulls, finalize on the source would delete
    // them.
    other.m_operators = nullptr;
    other.m_states = nullptr;
    (void)other.finalize();
    return *this;
}

void FadingData::release() {
    delete[] m_operators;
    delete[] m_states;
    m_operators = nullptr;
    m_states = nullptr;
}

uint32 FadingData::initialize(Address const& address, uint32 numX, uint32 numY,
                              Expression::IExpression* expression) {
    // Widening before the multiplication keeps a product such as 0x10000 * 0x10000 from wrapping
    // to 0 and slipping past the limit.
    uint64 const total = static_cast<uint64>(numX) * numY;
    if (numX == 0 || numY == 0 || total > kMaxElements) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return kFail;
    }
    // Equal dimensions reuse the arrays. The code below still resets each element and the
    // subscription count, so earlier operators and subscribers are forgotten either way.
    bool const sameDimensions = !isFree() && m_operators != nullptr && m_address.numX == numX &&
                                m_address.numY == numY;
    if (!sameDimensions) {
        (void)finalize();
        m_operators = new (std::nothrow) IFadeTimeItem*[total];
        m_states = new (std::nothrow) uint8[total];
        // One of the two allocations may have succeeded; finalize deletes whichever did, as
        // delete[] accepts null.
        if (m_operators == nullptr || m_states == nullptr) {
            hlib_cfg_dbgbrk(kSrc, __LINE__);
            (void)finalize();
            return kFail;
        }
    }
    // The entry always covers the whole array, whatever rectangle the subscriber asked for:
    // the range checks of the element operations rely on these dimensions.
    m_address = Address();
    m_address.database = address.database;
    m_address.component = address.component;
    m_address.address = address.address;
    m_address.fadingTarget = address.fadingTarget;
    m_address.numX = numX;
    m_address.numY = numY;
    // Zero is ELEMENT_IDLE, and a state takes one byte, so total is also the size in bytes.
    std::memset(m_states, 0, total);
    for (uint64 i = 0; i < total; ++i) m_operators[i] = nullptr;
    m_subscriptions = 0;
    m_expression = expression;
    return 0;
}

uint32 FadingData::finalize() {
    m_address.clear();
    release();
    m_subscriptions = 0;
    m_expression = nullptr;
    return 0;
}

uint32 FadingData::subscribe() {
    if (isFree()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return kFail;
    }
    ++m_subscriptions;
    return 0;
}

uint32 FadingData::unsubscribe() {
    if (isFree()) return kFail;
    if (m_subscriptions == 0) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return kFail;
    }
    --m_subscriptions;
    return 0;
}

bool FadingData::rectangleFits(uint32 x, uint32 y, uint32 nx, uint32 ny) const {
    // The sums are 64-bit: x = 0xFFFFFFFF with nx = 2 would wrap to 1 in 32 bits and seem to fit.
    return static_cast<uint64>(x) + nx <= m_address.numX && static_cast<uint64>(y) + ny <= m_address.numY;
}

// True as soon as one element of the rectangle belongs to the item, not only when all do. An empty
// rectangle gives false before the range check.
bool FadingData::isOperatedBy(IFadeTimeItem const* item, uint32 x, uint32 y, uint32 nx, uint32 ny) const {
    if (isFree() || nx == 0 || ny == 0) return false;
    if (!rectangleFits(x, y, nx, ny)) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return false;
    }
    for (uint32 i = x; i < x + nx; ++i) {
        for (uint32 j = y; j < y + ny; ++j) {
            if (m_operators[i * m_address.numY + j] == item) return true;
        }
    }
    return false;
}

bool FadingData::isOperatedBy(IFadeTimeItem const* item, uint32 x, uint32 y) const {
    if (isFree() || x >= m_address.numX || y >= m_address.numY) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return false;
    }
    return m_operators[x * m_address.numY + y] == item;
}

uint8 FadingData::getState(uint32 x, uint32 y) const {
    if (isFree() || x >= m_address.numX || y >= m_address.numY) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return ELEMENT_IDLE;
    }
    return m_states[x * m_address.numY + y];
}

// The element functions do no range check of their own, so the rectangle is checked as a whole
// first and nothing changes when it does not fit. With nx or ny zero, a fitting call succeeds
// without touching an element.
uint32 FadingData::set(IFadeTimeItem* item, uint32 x, uint32 y, uint32 nx, uint32 ny, ElementFunc function) {
    if (isFree()) return kFail;
    if (!rectangleFits(x, y, nx, ny)) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return kFail;
    }
    for (uint32 i = x; i < x + nx; ++i) {
        for (uint32 j = y; j < y + ny; ++j) function(this, i * m_address.numY + j, item);
    }
    return 0;
}

uint32 FadingData::set(IFadeTimeItem* item, uint32 x, uint32 y, ElementFunc function) {
    if (isFree() || x >= m_address.numX || y >= m_address.numY) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return kFail;
    }
    // With numY = 3, position (2, 1) is element 7.
    function(this, x * m_address.numY + y, item);
    return 0;
}

// An unforced stop spares elements that another item has taken over since; a forced one clears
// them too.
uint32 FadingData::stop(IFadeTimeItem* item, uint32 x, uint32 y, uint32 nx, uint32 ny, bool forcibly) {
    return set(item, x, y, nx, ny, forcibly ? m_StopForcelyFunc : m_StopFunc);
}

}  // namespace FADETIME
