// Register model of the two head-amplifier converters: phantom power and gain register images in
// memory, and a 4-bit write counter. Not locked.
#ifndef HLIB_HAAD_H
#define HLIB_HAAD_H

#include "hlib_defs.h"

HLIB_EXTERN_C_BEGIN

#define HAAD_UNITS 2u
#define HAAD_CHANNELS 8u
#define HAAD_REGISTERS 6u
#define HAAD_MAX_GAIN 72u

// Clears the registers of both units and sets their gain range bits (byte 1) to 0xFF.
void haad_if_init(void);
// Advances the write counter (15 wraps to 0) and returns its new value.
uint32 haad_send(void);
// The setters return 1 when done, 0 for unit > 1, channel > 7, on > 1 or gain > 72 dB.
uint32 haad_set_phantom(uint32 unit, uint32 channel, uint32 on);
uint32 haad_set_gain(uint32 unit, uint32 channel, uint32 gain);
// Changes the gain in a way that avoids a step of noise; finish says whether the change is complete.
uint32 haad_set_gain_NoNoise(uint32 unit, uint32 channel, uint32 gain, unsigned char* finish);
uint32 haad_set_gain_NoNoise_Finish(uint32 unit, uint32 channel, uint32 gain);
// The unit's six register bytes (null for an unknown unit).
uint8 const* haad_registers(uint32 unit);

HLIB_EXTERN_C_END

#endif  // HLIB_HAAD_H
