/*
 * Sends a text over a channel that may accept only part of it, and cuts a command line into
 * tokens. The two functions share no state; the tokens point into the caller's line, so that
 * buffer must outlive them.
 */
#include "dbgc_ConsoleText.h"

#include <string.h>

namespace DBGC {

uint32 sendWhole(IDebugConsoleLowIO& channel, const char* text, unsigned int size) {
    const unsigned char* rest = reinterpret_cast<const unsigned char*>(text);
    unsigned int left = size;
    uint32 result = HLIB_OK;
    while (left > 0) {
        unsigned int sent = 0;
        result = channel.send(rest, left, &sent) | channel.flush();
        // Leaving before the subtraction keeps left from wrapping.
        if (HLIB_FAILED(result) || sent >= left) break;
        if (sent == 0) return HLIB_E_FAIL;
        rest += sent;
        left -= sent;
    }
    return result;
}

uint32 splitTokens(char* line, bool keepQuotes, StringElement* argv, uint32 maxTokens) {
    // Measured before separators become terminators, which would shorten strlen; the second pass
    // needs the full length.
    const uint32 length = static_cast<uint32>(strlen(line));
    bool quoted = false;
    for (uint32 i = 0; i < length; ++i) {
        if (line[i] == '"') {
            quoted = !quoted;
            if (!keepQuotes) line[i] = '\0';
        } else if (!quoted && (line[i] == ' ' || line[i] == '\t')) {
            line[i] = '\0';
        }
    }
    uint32 argc = 0;
    for (uint32 i = 0; i < length;) {
        if (line[i] == '\0') {
            ++i;
            continue;
        }
        const char first = line[i];
        // Tested only at a token's start, so a;b stays one token.
        if (first == ';' || first == ':' || first == '#') break;
        argv[argc++] = &line[i];
        if (argc == maxTokens) return maxTokens;
        while (i < length && line[i] != '\0') ++i;
    }
    argv[argc] = StringElement();
    return argc;
}

}  // namespace DBGC
