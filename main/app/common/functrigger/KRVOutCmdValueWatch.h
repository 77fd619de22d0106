// What the two output commands that follow one parameter element share: the watched element, its
// last value, and the report of a level or of an edge of a test on the value.
#ifndef KRVOUTCMDVALUEWATCH_H
#define KRVOUTCMDVALUEWATCH_H

#include "KRVFuncTriggerTarget.h"
#include "common_BasaltExpression.h"
#include "expr_IExpressionCollection.h"
#include "functrigger_AbstractOutputCommandFactory.h"
#include "functrigger_IOutputCommand.h"
#include "functrigger_IOutputCommandEventListener.h"
#include "functrigger_IParameterWatcher.h"
#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_AddressId.h"
#include "pdb_ParameterDBCollection.h"

#include <new>

namespace KRV {

// Acts on parameter changes of its element; a change of another element, and every event, gives 0.
class KRVOutCmdValueWatch : public FuncTrigger::IOutputCommand, public FuncTrigger::IParameterWatcher {
public:
    bool acceptReceiveType(FuncTrigger::ReceiveType type) const override;
    // Its element of the watched parameter.
    FuncTrigger::ParameterWatch watchedParameter() const override;
    // A change of the element is evaluated; a failure is logged. 0.
    uint32 onReceivedParameter(const FuncTrigger::OutPortInfo& port, PDB::IParameterDB& db,
                               uint32 componentIndex, uint32 parameterIndex, uint32 x, uint32 y) override;
    uint32 onReceivedEvent(const FuncTrigger::OutPortInfo& port, const char* name,
                           const HVariant& value) override;
    // State outputs report the present test; event outputs report nothing.
    uint32 reevaluate(const FuncTrigger::OutPortInfo& port) override;

    // The element's value at the last evaluation (for a threshold command, at its creation first).
    const HVariant& lastValue() const { return m_last; }

protected:
    // source and className name the device-log lines and debug breaks; not owned.
    KRVOutCmdValueWatch(const char* source, const char* className);

    void setUp(PDB::ParameterDBCollection* collection, const PDB::AddressId& watched, uint32 x, uint32 y,
               Expression::IExpressionCollection* expressions,
               FuncTrigger::IOutputCommandEventListener* listener);
    // The test on a value read as a signed, unsigned or float number: the present value's type.
    virtual bool holdsSigned(int32 value) const = 0;
    virtual bool holdsUnsigned(uint32 value) const = 0;
    virtual bool holdsFloat(float value) const = 0;
    // Whether an event output fires when the test goes from was to now.
    virtual bool fires(bool was, bool now, const FuncTrigger::OutPortInfo& port) const = 0;

    PDB::ParameterDBCollection* m_collection;
    PDB::AddressId m_watched;
    uint32 m_x;
    uint32 m_y;
    HVariant m_last;
    Expression::IExpressionCollection* m_expressions;
    FuncTrigger::IOutputCommandEventListener* m_listener;

private:
    // False when the present value's type is no number; a value that cannot be read as that type
    // tests false.
    bool test(int presentType, const HVariant& value, bool& result) const;
    uint32 evaluate(const FuncTrigger::OutPortInfo& port, bool change);

    const char* m_source;
    const char* m_className;
};

// The factory of a value-watch command: the watched address, its element and the setup value.
template <class Command> class KRVOutCmdValueWatchFactory : public FuncTrigger::AbstractOutputCommandFactory {
public:
    KRVOutCmdValueWatchFactory() : AbstractOutputCommandFactory(kNames, 4) {}
    FuncTrigger::IOutputCommand*
    createInstanceImpl(uint32, uint32, FuncTrigger::IOutputCommandEventListener* listener) override {
        Command* command = new (std::nothrow) Command();
        if (command == nullptr)
            return nullptr;
        // Read as unsigned and kept signed: 4294967295 is -1.
        (void)command->initialize(&PDB::gPDBCollection, resolveSetupAddress(getValue(0)),
                                  getValue(1).toUInt32(), getValue(2).toUInt32(),
                                  static_cast<int32>(getValue(3).toUInt32()),
                                  &BASALT::getExpressionCollection(), listener);
        return command;
    }

private:
    static constexpr const char* kNames[] = {"Parameter/Address", "Parameter/X", "Parameter/Y",
                                             "Parameter/Value"};
};

} // namespace KRV

#endif // KRVOUTCMDVALUEWATCH_H
