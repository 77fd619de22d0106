#include "kestrel_MeterEncoding.h"

#include "mtrp_aprx.h"

#include <array>
#include <bit>
#include <cmath>

namespace KESTREL {

namespace {

// Keeps a level that sits exactly on a whole or hundredth dB from reading as the code above.
constexpr float kBias = -0.0001f;

// Linear values below these give the bottom code without a logarithm.
constexpr float kByteFloor = 5.0118e-7f;  // about -126 dB
constexpr float kWordFloor = 4.1352e-17f; // about -327.67 dB
constexpr float kWordCeiling = 2.4154999e16f;

bool isPositiveZero(float v) {
    return std::bit_cast<uint32>(v) == 0;
}

// Byte code of a level in dB: the truncated level plus 126, modulo 256, and 0 below -125 dB.
// The wrap of levels above 0 dB is the code's own; a level beyond the integer range reads as over.
uint8 byteCode(float level) {
    if (!(level > -126.0f))
        return 0;
    if (!(level < 2147483648.0f))
        return 127;
    return static_cast<uint8>((static_cast<uint32>(static_cast<int32>(level)) + 126u) & 0xFFu);
}

// Word code of a level in hundredths of a dB, clamped to -32767..32766.
int16 wordCode(float hundredths) {
    if (!(hundredths > -32767.0f))
        return -32767;
    if (hundredths >= 32767.0f)
        return 32766;
    return static_cast<int16>(static_cast<int32>(hundredths));
}

// The byte code of a linear value through the logarithm.
uint8 linearByteCode(float value, float offset) {
    return byteCode((20.0f * mtrp_aprx_log10(value) + offset) + kBias);
}

// Without an offset the byte code of a linear value from the floor up to 1.0 never falls as the
// value rises (true of every float in that range), so it is found from the code at the start of
// the value's 1/256-octave bucket and the one threshold that a bucket of 0.024 dB can hold: a
// look-up and a compare instead of the polynomial, with the polynomial's results.
class LinearByteTable {
public:
    LinearByteTable() {
        for (uint32 i = 0; i < kBuckets; ++i) {
            const uint32 start = (kFirstBucket + i) << kBucketShift;
            m_bucketCode[i] = linearByteCode(std::bit_cast<float>(start < kLo ? kLo : start), 0.0f);
        }
        // m_threshold[k]: the smallest value whose code is at least k; 1.0 when none below it is.
        for (uint32 k = 0; k < 128; ++k) {
            uint32 first = kLo;
            uint32 last = kHi;
            while (first < last) {
                const uint32 mid = first + (last - first) / 2;
                if (linearByteCode(std::bit_cast<float>(mid), 0.0f) >= k)
                    last = mid;
                else
                    first = mid + 1;
            }
            m_threshold[k] = std::bit_cast<float>(first);
        }
    }

    // value: at or above the floor and below 1.0.
    uint8 code(float value) const {
        const uint8 c = m_bucketCode[(std::bit_cast<uint32>(value) >> kBucketShift) - kFirstBucket];
        return static_cast<uint8>(c + (value >= m_threshold[c + 1] ? 1 : 0));
    }

private:
    static constexpr uint32 kLo = std::bit_cast<uint32>(kByteFloor);
    static constexpr uint32 kHi = std::bit_cast<uint32>(1.0f);
    static constexpr uint32 kBucketShift = 15;
    static constexpr uint32 kFirstBucket = kLo >> kBucketShift;
    static constexpr uint32 kBuckets = ((kHi - 1) >> kBucketShift) - kFirstBucket + 1;

    std::array<uint8, kBuckets> m_bucketCode{};
    std::array<float, 128> m_threshold{};
};

const LinearByteTable& linearByteTable() {
    static const LinearByteTable table;
    return table;
}

float withOffset(float level, float offset) {
    return offset == 0.0f ? level : (kBias + offset) + level;
}

} // namespace

uint8 floatLinearToSCPMeterData(float value, float offset) {
    if (isPositiveZero(value))
        return 0;
    if (value > 1.0f)
        return 127;
    if (value == 1.0f)
        return 126;
    if (value < kByteFloor)
        return 0;
    if (offset == 0.0f && !std::isnan(value))
        return linearByteTable().code(value);
    return linearByteCode(value, offset);
}

uint8 floatDbToSCPMeterData(float level, float offset) {
    const float x = withOffset(level, offset);
    if (x > 0.0f)
        return 127;
    if (x == 0.0f)
        return 126;
    if (!(x > -126.0f))
        return 0;
    return static_cast<uint8>(static_cast<int32>(x) + 126);
}

int16 floatLinear100ToSCPWMeterData(float value, float offset) {
    if (isPositiveZero(value))
        return -32768;
    if (value == 1.0f)
        return 0;
    if (value > kWordCeiling)
        return 32766;
    if (value < kWordFloor)
        return -32767;
    return wordCode(((20.0f * mtrp_aprx_log10(value) + offset) + kBias) * 100.0f);
}

int16 floatDb100ToSCPWMeterData(float level, float offset) {
    if (std::isinf(level) || std::isnan(level))
        return std::signbit(level) ? -32768 : 32767;
    const float x = withOffset(level, offset);
    if (x >= 327.66f)
        return 32766;
    if (static_cast<double>(x) <= -327.67)
        return -32767;
    return wordCode(x * 100.0f);
}

int8 scpMeterDataToDB(uint8 value) {
    return value <= 126 ? static_cast<int8>(value - 126) : 0;
}

bool needsAbsoluteHold(uint8 current, uint8 held) {
    return current < held;
}

bool needsAbsoluteHold(int16 current, int16 held) {
    if ((current < 0 && held > 0) || (held < 0 && current > 0))
        return true;
    return held > 0 ? current > held : current < held;
}

} // namespace KESTREL
