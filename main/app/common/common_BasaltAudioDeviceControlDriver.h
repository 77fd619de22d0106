// Audio device control driver of a device without audio hardware: accepts and reports nothing.
#ifndef COMMON_BASALTAUDIODEVICECONTROLDRIVER_H
#define COMMON_BASALTAUDIODEVICECONTROLDRIVER_H

#include "hlib_defs.h"

namespace BASALT {

class BasaltAudioDeviceControlDriver {
public:
    // Created on first use; lives until the process ends.
    static BasaltAudioDeviceControlDriver& getInstance();

    // Always 0 Hz; returns 0.
    [[nodiscard]] uint32 getSamplingFrequency(unsigned int& fsHz) const;
    // Ignores the frequency; returns 0.
    uint32 setSamplingFrequency(unsigned int fsHz);

    BasaltAudioDeviceControlDriver(const BasaltAudioDeviceControlDriver&) = delete;
    BasaltAudioDeviceControlDriver& operator=(const BasaltAudioDeviceControlDriver&) = delete;

private:
    BasaltAudioDeviceControlDriver() = default;
};

}  // namespace BASALT

#endif  // COMMON_BASALTAUDIODEVICECONTROLDRIVER_H
