// OSC addresses of the object component ("PROC:Component/<id>/<name>"), the packed index of a
// component id and a table row, and the object layer's result codes as OSC result codes.
#ifndef OAK_OAKOSCADDRESS_H
#define OAK_OAKOSCADDRESS_H

#include "hlib_defs.h"
#include "oak_OakOscParameter.h"

#include <string>

namespace OAK {

// The address without its first count delimiter-terminated parts; empty when it has fewer.
std::string getAddressWithoutPrefixInternal(std::string const& address, std::string const& delimiter,
                                            int count);
// The name after the second "/".
std::string getAddressWithoutPrefix(std::string const& address);
// The decimal id between the first and second "/"; 0 when absent, negative or above 0xFFFF.
uint32 getComponentId(std::string const& address);

// componentId << 16 | index, neither masked.
uint32 toAddressIndexWithComponentId(uint32 addressIndex, uint32 componentId);
uint32 toMemoryIndexWithComponentId(uint32 memoryIndex, uint32 componentId);
uint32 getAddressIndex(uint32 packed);
uint32 getMemoryIndex(uint32 packed);
uint32 getComponentId(uint32 packed);
uint32 getComponentIdFromMemoryIndexWithComponentId(uint32 packed);

// OSC names and database addresses are the same text.
std::string oscToPdb(std::string const& name);
// The text before the first "@", or all of it.
std::string getUntilFirstAt(std::string const& text);
// "PROC:Component/" + id + "/" + the address without its element part.
std::string pdbToOsc(std::string const& pdbAddress, uint32 componentId);
// 0 with the row of that exact name, or 0x80000000 with index untouched.
uint32 getMemoryIndexFromOscAddress(MemoryIndex& index, std::string const& name);

// 0 and 1 pass; 0x80000001 to 0x80000005 pass; 0x80000006 (OSC may only read) becomes
// 0x80000009; everything else 0x80000000.
uint32 herrToOsc(uint32 code);

} // namespace OAK

#endif // OAK_OAKOSCADDRESS_H
