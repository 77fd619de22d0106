// The fading state of one parameter array: which fade item drives each element, and how.
#ifndef FADETIME_FADINGDATA_H
#define FADETIME_FADINGDATA_H

#include "expr_IExpression.h"
#include "fadetime_Address.h"
#include "hlib_defs.h"

namespace FADETIME {

class IFadeTimeItem;
class FadingData;

// The only code that changes an element: (entry, element index, item).
using ElementFunc = void (*)(FadingData*, uint32, IFadeTimeItem*);

// ELEMENT_IDLE has to stay 0, because initialize clears the state array with memset.
// LinearFadingItem writes new values only to elements in ELEMENT_FADING.
enum ElementState : uint8 { ELEMENT_IDLE = 0, ELEMENT_FADING = 1, ELEMENT_PAUSED = 2 };

class FadingData {
public:
    // Values for the function argument of set. Apart from the start and the forced stop, they
    // change an element only if the item passed is its operator.
    static ElementFunc const m_StartFunc;
    static ElementFunc const m_StopFunc;
    static ElementFunc const m_StopForcelyFunc;
    static ElementFunc const m_PauseOnFunc;
    static ElementFunc const m_PauseOffFunc;

    FadingData() = default;
    ~FadingData();
    // A copy starts afresh from the source's address, dimensions and expression.
    FadingData(FadingData const& other);
    FadingData& operator=(FadingData const& other);
    FadingData(FadingData&& other) noexcept;
    FadingData& operator=(FadingData&& other) noexcept;

    // A zero dimension or too many elements leaves the entry as it was, while a failed allocation
    // empties it.
    HLIB_NODISCARD uint32 initialize(Address const& address, uint32 numX, uint32 numY,
                                     Expression::IExpression* expression);
    uint32 finalize();
    HLIB_NODISCARD uint32 subscribe();
    uint32 unsubscribe();

    bool isFree() const { return !m_address.isValid(); }
    Address const& address() const { return m_address; }
    uint32 subscriptions() const { return m_subscriptions; }
    Expression::IExpression* expression() const { return m_expression; }

    bool isOperatedBy(IFadeTimeItem const* item, uint32 x, uint32 y, uint32 nx, uint32 ny) const;
    bool isOperatedBy(IFadeTimeItem const* item, uint32 x, uint32 y) const;
    uint8 getState(uint32 x, uint32 y) const;
    // x and y are positions in the whole array, not in a subscriber's rectangle. item may be null
    // for the forced stop, which ignores it.
    uint32 set(IFadeTimeItem* item, uint32 x, uint32 y, uint32 nx, uint32 ny, ElementFunc function);
    uint32 set(IFadeTimeItem* item, uint32 x, uint32 y, ElementFunc function);
    uint32 stop(IFadeTimeItem* item, uint32 x, uint32 y, uint32 nx, uint32 ny, bool forcibly);

    // Element access for the element functions.
    IFadeTimeItem*& operatorAt(uint32 index) { return m_operators[index]; }
    // No range check; the arrays exist only after initialize has succeeded.
    uint8& stateAt(uint32 index) { return m_states[index]; }

private:
    void release();
    bool rectangleFits(uint32 x, uint32 y, uint32 nx, uint32 ny) const;

    Address m_address;
    // Both arrays are owned and have numX * numY entries. The items pointed to are not owned, so
    // an item has to give up its elements before it is deleted.
    IFadeTimeItem** m_operators = nullptr;
    uint8* m_states = nullptr;
    uint32 m_subscriptions = 0;
    Expression::IExpression* m_expression = nullptr;
};

}  // namespace FADETIME

#endif  // FADETIME_FADINGDATA_H
