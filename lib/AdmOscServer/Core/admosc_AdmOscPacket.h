// A received ADM-OSC datagram taken apart: every size checked against the datagram first, then
// its messages handed over in packet order with their arguments as tag, number and text.
#ifndef ADMOSC_ADMOSCPACKET_H
#define ADMOSC_ADMOSCPACKET_H

#include "admosc_AdmOscServerCommandBasic.h"
#include "hlib_defs.h"

#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ADMOSC {

// One message: its address and its arguments. A handler result of kAdmOscNumberTooLarge ends
// the walk of the datagram. The handler is borrowed for the walk, not copied: a datagram's walk
// makes no callable of its own and calls the caller's through one plain pointer.
class AdmOscMessageHandler {
public:
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, AdmOscMessageHandler>>>
    AdmOscMessageHandler(F&& f) noexcept // NOLINT(google-explicit-constructor): a lambda is passed as it is
        : m_callable(const_cast<void*>(static_cast<void const*>(std::addressof(f)))),
          m_call([](void* callable, std::string_view address, std::vector<OscArgument> const& args) -> uint32 {
              return (*static_cast<std::remove_reference_t<F>*>(callable))(address, args);
          }) {}

    uint32 operator()(std::string_view address, std::vector<OscArgument> const& args) const {
        return m_call(m_callable, address, args);
    }

private:
    void* m_callable;
    uint32 (*m_call)(void*, std::string_view, std::vector<OscArgument> const&);
};

// 0 after the walk; 0x80000000 for a malformed datagram (nothing handed over) or one that broke
// off; kAdmOscNumberTooLarge when a handler ended it.
[[nodiscard]] uint32 walkAdmOscPacket(uint8 const* data, uint32 length, AdmOscMessageHandler const& handler);

} // namespace ADMOSC

#endif // ADMOSC_ADMOSCPACKET_H
