// The reason behind a failed OSC listen socket, found by trying the same bind once more.
#include "oak_OakOscServerThread.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace OAK {

std::string describeUdpPortFailure(uint16 port) {
    int const fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return std::strerror(errno);
    }
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    std::string reason = "the socket layer refused the socket";
    if (::bind(fd, reinterpret_cast<sockaddr const*>(&address), sizeof address) < 0) {
        reason = std::strerror(errno);
    }
    (void)::close(fd);
    return reason;
}

} // namespace OAK
