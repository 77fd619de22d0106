// Blobs and dumps for parameter-memory tests, fuzz seeds and benchmarks, laid out by the same
// rules a root uses: parameters first, then each child's channel blocks in order.
#ifndef MMS_TESTBLOBS_H
#define MMS_TESTBLOBS_H

#include "hlib_defs.h"

#include <string>
#include <vector>

namespace MMS_test {

struct TestParam {
    std::string name;
    uint32 type;  // parameter type code; strings take elementSize bytes per element
    uint16 count;
    uint16 elementSize;  // only for strings
};

struct TestCollection {
    std::string name;
    uint32 channels;
    std::vector<TestParam> params;
    std::vector<TestCollection> children;
};

// Host-order tags of the tree (the top's data offset 0) and the data-area size.
std::vector<uint8> layoutTags(TestCollection const& top, uint32* dataSize);

// A whole blob over host-order tags and data, exported in order (0, 1, 2) with name "Root" and
// version "1.0"; the tags and data are converted as an export converts them.
std::vector<uint8> makeBlob(std::vector<uint8> const& tags, std::vector<uint8> const& data, uint8 order);

// The worked example: a top collection "R" (1 channel) over "C" (2 channels) holding one float
// "P"; its 128 tag bytes written out by hand in little-endian order.
std::vector<uint8> workedExampleTagsLE();
// Its data: 1.5f for channel 0 and -2.25f for channel 1, in host order.
std::vector<uint8> workedExampleData();
// The whole 224-byte blob in the given order.
std::vector<uint8> workedExampleBlob(uint8 order);

// Writes a fuzz seed: folder/name with exactly these bytes; false when that fails.
bool saveSeed(std::string const& folder, std::string const& name, std::vector<uint8> const& bytes);

// A dump of the given blobs with root names, in order (0, 1, 2).
std::vector<uint8> makeDump(std::vector<std::pair<std::string, std::vector<uint8>>> const& roots, uint8 order);

} // namespace MMS_test

#endif // MMS_TESTBLOBS_H
