/*
 * Edits one database parameter from events, reading the current value, deriving the next one and
 * writing it back through the shared editor base. The factory turns five setup values into the
 * target, its element and its two limits, which setUp stores before any trigger can use them. Step
 * 0 uses the limits as the two ends of a toggle, while other steps leave the arithmetic to the
 * target's expression rule.
 */
#include "KRVInCmdParameterEdit.h"

#include "common_BasaltExpression.h"

#include <new>

namespace KRV {

namespace {

constexpr const char* kSource = "main/app/common/functrigger/KRVInCmdParameterEdit";
constexpr const char* kEvent = "onTriggerEvent";

// createInstanceImpl reads these by position: 0 is the address, 1 and 2 the element, 3 and 4 the
// limits. Reordering the names means changing those indices too.
const char* const kNames[] = {"Parameter/Address", "Parameter/X", "Parameter/Y", "Parameter/Min",
                              "Parameter/Max"};

// Increments of a contact or controller: the slowest speed on the normal grid.
constexpr uint32 kSpeed = 1;

} // namespace

KRVInCmdParameterEdit::KRVInCmdParameterEdit() : KRVInCmdEditorBase(kSource, "KRVInCmdParameterEdit") {}

uint32 KRVInCmdParameterEdit::initialize(PDB::ParameterDBCollection* collection, const PDB::AddressId& target,
                                         uint32 x, uint32 y, const HVariant& minimum, const HVariant& maximum,
                                         uint8 factor, Expression::IExpressionCollection* expressions) {
    setUp(collection, target, x, y, minimum, maximum, factor, expressions);
    return HLIB_OK;
}

bool KRVInCmdParameterEdit::acceptTriggerType(FuncTrigger::TriggerType type) const {
    return acceptsType(type, m_target.isTwoState());
}

uint32 KRVInCmdParameterEdit::onTriggerEvent(int step) {
    if (!ready(__LINE__))
        return FT_E_FAIL;
    HVariant current;
    if (!m_target.read(current))
        return failed(__LINE__, kEvent);
    // Anything other than the maximum goes to the maximum. With limits 0 and 10, a current value
    // of 10 becomes 0, while 0 and 4 both become 10.
    if (step == 0)
        return write(current == m_high ? m_low : m_high, kEvent);
    HVariant next;
    // The step keeps its sign and size on the way to the rule. A failed calculation returns before
    // write, so the target keeps its value.
    if (HLIB_FAILED(m_rule->incDec(next, current, attributes(), step, kSpeed, Expression::FINENESS_NORMAL)))
        return failed(__LINE__, kEvent);
    return write(next, kEvent);
}

uint32 KRVInCmdParameterEdit::toIndicator(FuncTrigger::TriggerMode, uint32, Expression::ColorFormat* colours,
                                          uint32 count) const {
    // Must come before the rule is dereferenced below.
    if (!ready(__LINE__))
        return FT_E_FAIL;
    return ruleIndicator(m_target, *m_rule, colours, count, kSource, __LINE__,
                         "KRVInCmdParameterEdit::toIndicator");
}

KRVInCmdParameterEditFactory::KRVInCmdParameterEditFactory()
    : AbstractInputCommandFactory(kNames, sizeof kNames / sizeof kNames[0]) {}

// The ports are ignored: the edited element comes from setup values 1 and 2. The limits are passed
// on as HVariant, unconverted, because the toggle compares them with the value read.
FuncTrigger::IInputCommand* KRVInCmdParameterEditFactory::createInstanceImpl(uint32, uint32,
                                                                             uint8 attribute) {
    KRVInCmdParameterEdit* command = new (std::nothrow) KRVInCmdParameterEdit();
    if (command == nullptr)
        return nullptr;
    (void)command->initialize(&PDB::gPDBCollection, resolveSetupAddress(getValue(0)), getValue(1).toUInt32(),
                              getValue(2).toUInt32(), getValue(3), getValue(4), attribute,
                              &BASALT::getExpressionCollection());
    return command;
}

} // namespace KRV
