#include "oak_OakOscAddress.h"

#include "oak_OakExpression.h"

namespace OAK {

std::string getAddressWithoutPrefixInternal(std::string const& address, std::string const& delimiter,
                                            int count) {
    std::string rest = address;
    for (; count > 0; --count) {
        std::string::size_type const p = rest.find(delimiter);
        // Only the delimiter's first character is consumed, as the addresses use "/" alone.
        rest = p == std::string::npos ? std::string() : rest.substr(p + 1);
    }
    return rest;
}

std::string getAddressWithoutPrefix(std::string const& address) {
    return getAddressWithoutPrefixInternal(address, "/", 2);
}

uint32 getComponentId(std::string const& address) {
    std::string const rest = getAddressWithoutPrefixInternal(address, "/", 1);
    std::string::size_type const slash = rest.find('/');
    if (rest.empty() || slash == std::string::npos) {
        return 0;
    }
    // Saturates, so a number too large for 32 bits lands above 0xFFFF as well.
    uint32 const id = static_cast<uint32>(leadingInteger(rest.substr(0, slash).c_str()));
    return id < 0x10000u ? id : 0;
}

uint32 toAddressIndexWithComponentId(uint32 addressIndex, uint32 componentId) {
    return componentId << 16 | addressIndex;
}

uint32 toMemoryIndexWithComponentId(uint32 memoryIndex, uint32 componentId) {
    return componentId << 16 | memoryIndex;
}

uint32 getAddressIndex(uint32 packed) {
    return packed & 0xFFFFu;
}
uint32 getMemoryIndex(uint32 packed) {
    return packed & 0xFFFFu;
}
uint32 getComponentId(uint32 packed) {
    return packed >> 16;
}
uint32 getComponentIdFromMemoryIndexWithComponentId(uint32 packed) {
    return packed >> 16;
}

std::string oscToPdb(std::string const& name) {
    return name;
}

std::string getUntilFirstAt(std::string const& text) {
    return text.substr(0, text.find('@'));
}

std::string pdbToOsc(std::string const& pdbAddress, uint32 componentId) {
    return "PROC:Component/" + std::to_string(componentId) + "/" + getUntilFirstAt(pdbAddress);
}

uint32 getMemoryIndexFromOscAddress(MemoryIndex& index, std::string const& name) {
    return findMemoryIndexByName(name, index) ? 0 : 0x80000000u;
}

uint32 herrToOsc(uint32 code) {
    static uint32 const kMapped[] = {0x80000001u, 0x80000002u, 0x80000003u,
                                     0x80000004u, 0x80000005u, 0x80000009u};
    if (code == 0 || code == 1) {
        return code;
    }
    uint32 const k = code - 0x80000001u;
    return k < sizeof kMapped / sizeof kMapped[0] ? kMapped[k] : 0x80000000u;
}

} // namespace OAK
