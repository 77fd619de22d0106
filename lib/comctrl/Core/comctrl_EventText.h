// The parameter text of events: pairs of a key, a colon and an escaped value, separated by
// blanks or TABs, and hexadecimal values.
#ifndef COMCTRL_EVENTTEXT_H
#define COMCTRL_EVENTTEXT_H

#include "hlib_defs.h"

namespace ComControl {

inline constexpr uint32 EVTP_E_MISSING = 0x80000001u;
inline constexpr uint32 EVTP_E_MALFORMED = 0x80000002u;
inline constexpr uint32 EVTP_E_NOROOM = 0x80000003u;
inline constexpr uint32 EVTP_E_KEY = 0x80000004u;  // bad key character, or an unfinished escape

// A character and the letter written after the backslash (0: the character itself).
struct EvtpEscape {
    char character;
    char escape;
};
extern const EvtpEscape gl_escCnvTbl[6];

// A length of 0 means up to the terminator. No function writes a terminator; written and
// consumed are optional.
uint32 evtpEncodeKey(char* buffer, unsigned bufferSize, const char* key, unsigned* written);
uint32 evtpEncodeString(char* buffer, unsigned bufferSize, const char* key, const char* value, unsigned* written);
// Leaves at least two bytes of the buffer free.
uint32 evtpEncodeStringEx(char* buffer, unsigned bufferSize, const char* key, const char* value,
                          unsigned valueLength, unsigned* written);
uint32 evtpAttachEscapeSequence(char* buffer, unsigned bufferSize, const char* value, unsigned valueLength,
                                unsigned* written);
// One pair; the value is given as written, escapes still in it. consumed is the start of the
// next pair.
uint32 evtpParseCommand(const char** key, unsigned* keyLength, const char** value, unsigned* valueLength,
                        const char* text, unsigned textLength, unsigned* consumed);
uint32 evtpRemoveEscapeSequence(char* buffer, unsigned bufferSize, const char* value, unsigned valueLength,
                                unsigned* written);
// Hexadecimal digit pairs, most significant nibble first; consumed / 2 bytes are decoded.
template <typename T>
uint32 evtpDecodeStream(T* buffer, unsigned bufferSize, const char* text, unsigned textLength, unsigned* consumed);
template <>
uint32 evtpDecodeStream<unsigned char>(unsigned char* buffer, unsigned bufferSize, const char* text,
                                       unsigned textLength, unsigned* consumed);

}  // namespace ComControl

#endif  // COMCTRL_EVENTTEXT_H
