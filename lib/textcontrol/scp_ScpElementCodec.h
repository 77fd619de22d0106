// Token reading and byte writing shared by the value elements.
#ifndef SCP_SCPELEMENTCODEC_H
#define SCP_SCPELEMENTCODEC_H

#include "hlib_defs.h"
#include "scp_ScpElement.h"
#include "scp_ScpUtil.h"

namespace SCP {
namespace elementcodec {

// The token at the read position: from its first code point to its null code point or the end
// of the stored code points, whichever comes first. Empty for a token starting at or past the end.
struct Token {
    const HLIB::HUnicode* first;
    const HLIB::HUnicode* last;
    bool empty() const { return first == last; }
};
Token currentToken(const UnicodeJointString& tokens);

// Appends the token's text with its quoted parts and escapes resolved: a double quote outside
// quotes empties what was read and opens a quoted part.
void readQuotedText(const Token& token, UnicodeString& out);

// The token as ASCII (other code points as blanks) in at most bufferSize - 1 characters, read as
// a number in base (0 decimal double). SCP_ELEMENT_S_WARNING when the token was cut or the
// value clamped; SCP_ELEMENT_E_TRAILING when anything but white space follows the number, the
// value read so far still given.
uint32 readInteger(const UnicodeJointString& tokens, unsigned int bufferSize, int base, int32& value);
uint32 readDecimal(const UnicodeJointString& tokens, unsigned int bufferSize, double& value);

uint32 putByte(ScpOutputStream& stream, unsigned char b);
uint32 putText(ScpOutputStream& stream, const char* text);
// One code point: ascii writes "?" from 128 up, utf8 writes UTF-8.
uint32 putCodePoint(ScpOutputStream& stream, uint32 codePoint, ScpEncoding encoding);
// A text in double quotes: double quote and backslash escaped, line feed and carriage return
// written as their escapes so the text cannot end the line. Stops at a null code point.
uint32 putQuotedText(ScpOutputStream& stream, const UnicodeString& text, ScpEncoding encoding);
// The same for bytes written as they are.
uint32 putQuotedBytes(ScpOutputStream& stream, const char* text, unsigned int length);

}  // namespace elementcodec
}  // namespace SCP

#endif  // SCP_SCPELEMENTCODEC_H
