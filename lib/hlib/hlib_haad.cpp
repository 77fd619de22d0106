/*
 * Keeps a six-byte register image per unit and turns phantom and gain requests into bit and nibble
 * changes in it. Byte 0 holds a phantom bit per channel, byte 1 a gain range bit, and bytes 2 to 5
 * a gain nibble for two channels each. Each change made by a setter, like each haad_send, also
 * advances the one write counter that both units share.
 */
#include "hlib_haad.h"

#include <cstring>

namespace {

struct GainRow {
    uint8 rangeBit;
    uint8 coarse;
    uint8 fine;
};

// Index = gain in dB / 6.
constexpr GainRow kGain[] = {
    {1, 0, 0}, {1, 0, 3}, {1, 0, 5}, {1, 0, 4}, {0, 0, 0}, {0, 0, 3}, {0, 0, 5},
    {0, 0, 4}, {0, 8, 0}, {0, 8, 3}, {0, 8, 5}, {0, 8, 4}, {0, 8, 7},
};
static_assert(sizeof(kGain) / sizeof(kGain[0]) == HAAD_MAX_GAIN / 6 + 1, "one row per 6 dB");

uint8 g_regs[HAAD_UNITS][HAAD_REGISTERS];
uint8 g_lastStep[HAAD_UNITS][HAAD_CHANNELS];
uint32 g_writes;

void countWrite() { g_writes = (g_writes + 1u) & 0x0Fu; }

bool valid(uint32 unit, uint32 channel, uint32 gain) {
    return unit < HAAD_UNITS && channel < HAAD_CHANNELS && gain <= HAAD_MAX_GAIN;
}

void setBit(uint32 unit, uint32 byte, uint32 channel, uint32 on) {
    const uint8 mask = static_cast<uint8>(1u << channel);
    g_regs[unit][byte] = static_cast<uint8>(on ? (g_regs[unit][byte] | mask) : (g_regs[unit][byte] & ~mask));
    countWrite();
}

void setNibble(uint32 unit, uint32 channel, uint32 value) {
    // Channel 4 uses the lower half of byte 4 and channel 5 its upper half.
    uint8& reg = g_regs[unit][2 + channel / 2];
    reg = (channel & 1u) ? static_cast<uint8>((reg & 0x0Fu) | (value & 0x0Fu) << 4)
                         : static_cast<uint8>((reg & 0xF0u) | (value & 0x0Fu));
    countWrite();
}

}  // namespace

extern "C" void haad_if_init(void) {
    std::memset(g_regs, 0, sizeof g_regs);
    for (uint32 u = 0; u < HAAD_UNITS; ++u) {
        // A set range bit with a zero nibble is the first row of kGain, so all channels start at 0
        // dB.
        g_regs[u][1] = 0xFF;
    }
}

extern "C" uint32 haad_send(void) {
    countWrite();
    return g_writes;
}

extern "C" uint32 haad_set_phantom(uint32 unit, uint32 channel, uint32 on) {
    if (!valid(unit, channel, 0) || on > 1) {
        return 0;
    }
    setBit(unit, 0, channel, on);
    return 1;
}

extern "C" uint32 haad_set_gain(uint32 unit, uint32 channel, uint32 gain) {
    if (!valid(unit, channel, gain)) {
        return 0;
    }
    // The gain is rounded down to a 6 dB step: 50 selects row 8, the same as 48.
    const GainRow& row = kGain[gain / 6];
    setBit(unit, 1, channel, row.rangeBit);
    setNibble(unit, channel, row.coarse + row.fine);
    return 1;
}

extern "C" uint32 haad_set_gain_NoNoise(uint32 unit, uint32 channel, uint32 gain, unsigned char* finish) {
    if (!valid(unit, channel, gain)) {
        return 0;
    }
    const uint32 step = gain / 6;
    const uint32 last = g_lastStep[unit][channel];
    unsigned char done = 0;
    setBit(unit, 1, channel, kGain[step].rangeBit);
    // Going from step 8 or above to below 48 dB keeps the old fine part for now: from 54 to 36 dB
    // the nibble becomes 0 + 3, and haad_set_gain_NoNoise_Finish later makes it 5. Going from
    // steps 4 to 7 to below 24 dB changes only the range bit, and finish is 0 as well.
    if (last >= 8 && gain <= 47) {
        setNibble(unit, channel, kGain[step].coarse + kGain[last].fine);
    } else if (last < 4 || gain >= 24) {
        setNibble(unit, channel, kGain[step].coarse + kGain[step].fine);
        done = 1;
    }
    if (finish != nullptr) {
        *finish = done;
    }
    g_lastStep[unit][channel] = static_cast<uint8>(step);
    return 1;
}

extern "C" uint32 haad_set_gain_NoNoise_Finish(uint32 unit, uint32 channel, uint32 gain) {
    if (!valid(unit, channel, gain)) {
        return 0;
    }
    const GainRow& row = kGain[gain / 6];
    setNibble(unit, channel, row.coarse + row.fine);
    return 1;
}

extern "C" uint8 const* haad_registers(uint32 unit) { return unit < HAAD_UNITS ? g_regs[unit] : nullptr; }
