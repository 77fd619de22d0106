// Creates serial ports by index and holds the device node of each index.
#ifndef COMPORT_COMPORTFACTORY_H
#define COMPORT_COMPORTFACTORY_H

#include "IComPort.h"

namespace COMPORT {

const unsigned int kComPortCount = 7;
const unsigned int kDeviceNodeRoom = 32;

struct ComPortConfig {
    int32 enabled;
    char deviceNode[kDeviceNodeRoom];
    uint32 sizes[4];
};

extern ComPortConfig gComPortConfig[kComPortCount];

// Points index's row at another device node (at most 31 characters); 0x80000000 when refused.
[[nodiscard]] unsigned int setComPortDeviceNode(unsigned int index, const char* node);

// Copies index's device node (kDeviceNodeRoom bytes) into out, under the table's lock.
void copyComPortDeviceNode(unsigned int index, char* out);

// A closed port for index 0 to 6, owned by the caller; null for a bad index or no memory.
[[nodiscard]] IComPort* makeComPort(unsigned int index);

} // namespace COMPORT

#endif // COMPORT_COMPORTFACTORY_H
