// What the function-trigger commands share: the parameter a command reads and writes, its value
// rule, the editors' stepping, indicator lamps and the device-log lines.
#ifndef KRVFUNCTRIGGERTARGET_H
#define KRVFUNCTRIGGERTARGET_H

#include "expr_IExpression.h"
#include "expr_IExpressionCollection.h"
#include "functrigger_IParameterWatcher.h"
#include "functrigger_Types.h"
#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_AddressId.h"
#include "pdb_IParameterDB.h"
#include "pdb_ParameterDBCollection.h"
#include "pdb_ParameterInfo.h"

namespace KRV {

constexpr uint32 FT_E_FAIL = 0x80000000u;
// The factor of a write the device makes itself.
constexpr uint8 kDirectFactor = 255;
// The level below the lowest step of a "Level" parameter: muted.
constexpr int32 kMuteLevel = -13801;

// The setup names of a panel knob, read at "LUXKnob" and copied there from a switch by the knob
// assignment.
constexpr uint32 kKnobSetupNameCount = 12;
extern const char* const kKnobSetupNames[kKnobSetupNameCount];

// One element of a parameter. Without a collection every access goes to the null database and
// fails.
struct KRVFuncTriggerTarget {
    PDB::ParameterDBCollection* collection = nullptr;
    PDB::AddressId address;
    uint32 x = 0;
    uint32 y = 0;

    PDB::IParameterDB& database() const;
    const PDB::ParameterInfo& info() const;
    bool read(HVariant& out) const;
    uint32 write(const HVariant& value, uint8 factor) const;
    // Minimum 0 and maximum 1.
    bool isTwoState() const;
    // The value rule's attributes with the command's own limits.
    Expression::PrmAttribute attributes(const HVariant& low, const HVariant& high) const;
    // The rule registered under the parameter's kind, the default rule for an unregistered kind;
    // null without a collection of rules.
    const Expression::IExpression* rule(Expression::IExpressionCollection* expressions) const;
};

// The database an address names: an address that did not resolve is still read and written
// through its own database, which refuses it, never through the null database, which reads any
// address as an empty value.
PDB::IParameterDB& databaseOf(PDB::ParameterDBCollection& collection, const PDB::AddressId& address);

// A change of db's component and parameter is one of the address. The indexes are compared
// first: most changes a command hears are of other parameters.
bool isChangeOf(const PDB::AddressId& address, const PDB::IParameterDB& db, uint32 componentIndex,
                uint32 parameterIndex);

// The watch of an output command on the address: one element, or any when anyElement; an address
// that did not resolve is watched by nothing.
FuncTrigger::ParameterWatch watchOf(const PDB::AddressId& address, uint32 x, uint32 y, bool anyElement);

// "Database/uid/address" of a setup text; the default address for anything but a text.
PDB::AddressId resolveSetupAddress(const HVariant& text);

// A signed or unsigned number with that value, or a float equal to it.
bool numberIs(const HVariant& value, int32 n);

// Lights (bits 16 to 23 = 1) or darkens a lamp; the other bits are the caller's.
void setLamp(Expression::ColorFormat& lamp, bool lit);

// "[E] <where> - Failed.\n" under the source position; 0x80000000.
uint32 logFailed(const char* source, unsigned int line, const char* where);
// "[E] <className>::<operation> - Failed.\n" likewise.
uint32 logFailed(const char* source, unsigned int line, const char* className, const char* operation);

// Positions per turn of the knob and per press of the switch editor; false for a sensitivity
// other than 0, 1 and 2 without acceleration.
bool editStepCount(uint32 sensitivity, uint32 acceleration, bool up, uint32& count);
// Turning down at or below the lower limit of a "Level" parameter whose minimum is the mute level.
bool isMuteStep(const KRVFuncTriggerTarget& target, int32 current, int32 low);
// The value `step` positions from current on a scale of min(high − low + 1, count) positions,
// before any nominal stop and clamp. A value between two positions that rounding already moved in
// the turn's direction stays there. False when the rule cannot convert.
bool stepPositions(const Expression::IExpression& rule, const Expression::PrmAttribute& attr,
                   const HVariant& currentValue, int32 low, int32 high, uint32 count, int step, int32& out);
// The value at a position of 0 to 10,000 basis points; false when the rule cannot convert.
bool valueAtPosition(const Expression::IExpression& rule, const Expression::PrmAttribute& attr,
                     uint32 position, HVariant& out);

// False, after a debug break under the source position, for no colours or a count of 0.
bool lampsGiven(const Expression::ColorFormat* colours, uint32 count, const char* source, unsigned int line);
// Writes the negation of a two-state element; the write's result is not reported.
void toggleFlag(PDB::IParameterDB& db, const PDB::AddressId& address, uint32 x, uint32 y, uint8 factor);

// The indicators report debug breaks and failures under the caller's source position.
// The first lamp of a panel switch: a two-state target's value, else whether the switch is held.
// colours null or count 0: a debug break and 0x80000000; a failed read logs where and gives
// 0x80000000.
uint32 switchIndicator(const KRVFuncTriggerTarget& target, uint32 position, Expression::ColorFormat* colours,
                       uint32 count, const char* source, unsigned int line, const char* where);
// The target rule's own lamps for the present value.
uint32 ruleIndicator(const KRVFuncTriggerTarget& target, const Expression::IExpression& rule,
                     Expression::ColorFormat* colours, uint32 count, const char* source, unsigned int line,
                     const char* where);
// The first lamp of a player or recall port: lit while held in an edge port (mode 3), elsewhere
// darkened unless leaveOtherModes.
uint32 pressIndicator(FuncTrigger::TriggerMode mode, uint32 position, Expression::ColorFormat* colours,
                      uint32 count, bool leaveOtherModes, const char* source, unsigned int line);

} // namespace KRV

#endif // KRVFUNCTRIGGERTARGET_H
