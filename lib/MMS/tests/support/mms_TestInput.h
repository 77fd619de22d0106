// Reader inputs allocated with exactly their own size, so AddressSanitizer sees any read past them.
#ifndef MMS_TESTINPUT_H
#define MMS_TESTINPUT_H

#include "hlib_defs.h"

#include <cstring>
#include <memory>
#include <vector>

namespace MMS_test {

class ExactInput {
public:
    explicit ExactInput(std::vector<uint8> const& bytes)
        : m_size(static_cast<uint32>(bytes.size())), m_bytes(new uint8[bytes.size()]) {
        if (!bytes.empty()) {
            std::memcpy(m_bytes.get(), bytes.data(), bytes.size());
        }
    }
    uint8* data() { return m_bytes.get(); }
    uint32 size() const { return m_size; }
    std::vector<uint8> bytes() const { return std::vector<uint8>(m_bytes.get(), m_bytes.get() + m_size); }

private:
    uint32 m_size;
    std::unique_ptr<uint8[]> m_bytes;
};

} // namespace MMS_test

#endif // MMS_TESTINPUT_H
