// The text handling the line consoles share: a whole text sent through a channel that may take
// part of it, and a command line split into tokens.
#ifndef DBGC_CONSOLETEXT_H
#define DBGC_CONSOLETEXT_H

#include "dbgc_StringElement.h"
#include "dbgc_stdapi.h"
#include "hlib_defs.h"

namespace DBGC {

// Sends size bytes, then the unsent rest again while the channel takes some, flushing after each
// send; stops at the first failure, which it returns (0x80000000 when a send takes nothing).
uint32 sendWhole(IDebugConsoleLowIO& channel, const char* text, unsigned int size);

// Splits line in place: blank and TAB separate tokens outside double quotes, and a token that
// starts with ";", ":" or "#" ends the line. A quote toggles the quoted state and either ends the
// token there or, with keepQuotes, stays in its text. argv needs maxTokens + 1 entries and is
// ended by a null token. The number of tokens, or maxTokens when there were that many or more.
uint32 splitTokens(char* line, bool keepQuotes, StringElement* argv, uint32 maxTokens);

}  // namespace DBGC

#endif  // DBGC_CONSOLETEXT_H
