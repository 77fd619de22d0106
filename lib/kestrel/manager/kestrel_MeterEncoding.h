// The compact meter encodings: a byte per element in whole dB, a signed word in hundredths of a dB.
#ifndef KESTREL_METERENCODING_H
#define KESTREL_METERENCODING_H

#include "hlib_defs.h"

namespace KESTREL {

// Byte encoding: 0 silence or below -125 dB, 1..125 for -125..-1 dB, 126 for 0 dB, 127 over.
// Word encoding: -32768 silence, -32767 at or below -327.67 dB, the level x 100 up to 32766,
// 32767 for a dB value of plus infinity.

// Offsets are in dB. Ranges are decided in floating point before any conversion to an integer, so
// infinities, NaNs and huge values give a code: a level in dB that is NaN counts as far below
// (the word encoding of a dB value reads a NaN's sign as an infinity's), a level beyond the
// integer range as over. A NaN linear value reads as 0 dB, the logarithm's answer for it.
uint8 floatLinearToSCPMeterData(float value, float offset);
uint8 floatDbToSCPMeterData(float level, float offset);
int16 floatLinear100ToSCPWMeterData(float value, float offset);
int16 floatDb100ToSCPWMeterData(float level, float offset);

// Whole dB of a byte code; 0 for the over codes.
int8 scpMeterDataToDB(uint8 value);

// Whether a held byte code gives way to the current one: when the current is lower.
bool needsAbsoluteHold(uint8 current, uint8 held);
// Words: a change of sign always, else a move away from 0 (a held 0 only to a negative value).
bool needsAbsoluteHold(int16 current, int16 held);

} // namespace KESTREL

#endif // KESTREL_METERENCODING_H
