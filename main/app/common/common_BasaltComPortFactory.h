// Serial-port factory of the application layer: this platform has no application serial port.
#ifndef COMMON_BASALTCOMPORTFACTORY_H
#define COMMON_BASALTCOMPORTFACTORY_H

namespace COMPORT {
class IComPort;
}

namespace BASALT {

// Always null.
[[nodiscard]] COMPORT::IComPort* makeComPort(unsigned int port);

}  // namespace BASALT

#endif  // COMMON_BASALTCOMPORTFACTORY_H
