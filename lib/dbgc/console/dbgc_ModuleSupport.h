// Pieces shared by the console's command modules: requests to other threads, value texts and
// the masking of secret parameters.
#ifndef DBGC_MODULESUPPORT_H
#define DBGC_MODULESUPPORT_H

#include <string>

#include "dbgc_DebugConsole.h"
#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_IParameterDB.h"
#include "tms_AbstractMessage.h"

namespace DBGC {

// What a console prints in place of a stored PIN or its digest.
extern const char kSecretMask[];

// A user message with id 0 whose first item is "CommandName".
class Request {
public:
    explicit Request(const char* command);
    // An empty message: the caller adds "CommandName" where its receiver expects it.
    Request();
    Request& add(const char* key, const char* text);
    Request& addNumber(const char* key, uint32 value);
    Request& addSigned(const char* key, int32 value);
    // The receiver's send result: a missing thread is the null thread, which answers 0.
    [[nodiscard]] uint32 sendTo(const char* thread) const;

private:
    TMS::AbstractMessage m_message;
};

// A result with the sign bit set, otherwise 0.
[[nodiscard]] inline uint32 failureOnly(uint32 result) { return HLIB_FAILED(result) ? result : HLIB_OK; }

// The leading decimal floating-point number of the text, read the same in every locale; 0.0 when
// the text starts with none.
[[nodiscard]] float readFloat(const char* text);

// One value of db; a read that succeeds without giving a value (the null database finds nothing)
// is a failure.
[[nodiscard]] uint32 readValue(const PDB::IParameterDB& db, HVariant& value, uint32 c, uint32 a, uint32 x, uint32 y);
[[nodiscard]] uint32 readValue(const PDB::IParameterDB& db, HVariant& value, const PDB::AddressId& id, uint32 x,
                               uint32 y);

// Writes values[0] (for binary parameters all count tokens, each a hexadecimal byte) to (c, a, x, y)
// of db in the form the parameter's type asks for, set source 255; 0x80000000 for a type without a
// form.
uint32 writeValue(PDB::IParameterDB& db, uint32 c, uint32 a, uint32 x, uint32 y, const StringElement* values,
                  uint32 count);

// A text of any length, in pieces the console's output takes.
uint32 printText(DebugConsole& console, const std::string& text);

// True when the parameter at (c, a) of db holds a PIN or its digest, judged by the address as typed
// and as the database names it.
[[nodiscard]] bool isSecretValue(const PDB::IParameterDB& db, uint32 c, uint32 a, const char* typedAddress);

// Signed and unsigned in decimal, text as it is, float with six decimals, binary as two upper-case
// hexadecimal digits per byte; empty for anything else.
[[nodiscard]] std::string valueText(const HVariant& value);

}  // namespace DBGC

#endif  // DBGC_MODULESUPPORT_H
