/*
 * A shared object without state whose calls all return 0: a frequency handed in is dropped, and
 * reading one gives 0.
 */
#include "common_BasaltAudioDeviceControlDriver.h"

namespace BASALT {

BasaltAudioDeviceControlDriver& BasaltAudioDeviceControlDriver::getInstance() {
    static BasaltAudioDeviceControlDriver instance;
    return instance;
}

uint32 BasaltAudioDeviceControlDriver::getSamplingFrequency(unsigned int& fsHz) const {
    fsHz = 0;
    return 0;
}

uint32 BasaltAudioDeviceControlDriver::setSamplingFrequency(unsigned int) { return 0; }

}  // namespace BASALT
