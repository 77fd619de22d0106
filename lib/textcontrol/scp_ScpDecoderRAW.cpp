/*
 * Tokenizes a command line with one state machine, step, which serves both the single-character
 * entry and the ASCII run loop, so both split a line alike. The token being built lives in the
 * base class; only the quote state is kept here.
 */
#include "scp_ScpDecoderRAW.h"

namespace SCP {

ScpDecoderRAW::ScpDecoderRAW() : m_state(OUTSIDE) {}

ScpDecoderRAW::~ScpDecoderRAW() {}

uint32 ScpDecoderRAW::clearAll() { return ScpAbstractDecoder::clearAll(); }

uint32 ScpDecoderRAW::clear() {
    m_state = OUTSIDE;
    return HLIB_OK;
}

uint32 ScpDecoderRAW::decode1Char(unsigned int c) { return step(c); }

uint32 ScpDecoderRAW::decodeAsciiRun(const unsigned char* bytes, unsigned int length, unsigned int& used) {
    for (used = 0; used < length;) {
        // used also counts the character that ended the command, so the caller resumes right after
        // it.
        const uint32 r = step(bytes[used++]);
        if (r != kGoOn) return r;
    }
    return kGoOn;
}

inline uint32 ScpDecoderRAW::step(unsigned int c) {
    // Tested before the quote state, so an unclosed quote cannot swallow the next line. An empty
    // line also answers kComplete, with no token.
    if (c == 0 || c == '\n' || c == '\r') {
        // An unfinished quoted token is never seen by the command.
        if (m_state == OUTSIDE && tokenHasChars()) (void)completeToken();
        (void)clear();
        return kComplete;
    }
    switch (m_state) {
        case OUTSIDE:
            if (c == ' ' || c == '\t') {
                // In a run of blanks only the first ends a token; the others find no characters.
                if (tokenHasChars()) (void)completeToken();
                return kGoOn;
            }
            if (c == '"') m_state = INSIDE;
            break;
        case INSIDE:
            if (c == '"') {
                m_state = OUTSIDE;
            } else if (c == '\\') {
                m_state = ESCAPED;
            }
            break;
        case ESCAPED:
            m_state = INSIDE;
            break;
    }
    storeChar(c);
    return kGoOn;
}

}  // namespace SCP
