// What the ten device-database descriptor files must hold, independent of how they are read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace DESCRIPTOR_TEST {

// Type codes of the descriptor type names.
enum TypeCode : uint8_t {
    UINT8 = 0x11,
    UINT16 = 0x12,
    UINT32 = 0x14,
    SINT8 = 0x21,
    SINT16 = 0x22,
    SINT32 = 0x24,
    FLOAT = 0x34,
    BOOL = 0x41,
    STRING = 0x50,
    BINARY = 0x60,
};

// The code of a descriptor type name; 0 for a name that is none of the ten.
uint8_t typeCodeOf(const std::string& typeName);

struct ExpectedAddress {
    std::string name;
    uint8_t type;
    uint32_t numX;      // elements in X; every address has one element in Y
    uint32_t itemSize;  // bytes per element: the width for numbers, the length for texts and binaries
};

// One row of the device's component factory table with the addresses its file must define.
struct ExpectedDescriptor {
    uint32_t pdbId;
    std::string name;
    uint32_t version;
    std::string fileName;
    std::vector<ExpectedAddress> addresses;
};

// The ten rows in table order.
const std::vector<ExpectedDescriptor>& expectedDescriptors();

// The descriptor folder beside the built program.
std::string descriptorFolder();

// The whole file from the descriptor folder; false when it cannot be read.
bool readDescriptor(const std::string& fileName, std::string& text);

}  // namespace DESCRIPTOR_TEST
