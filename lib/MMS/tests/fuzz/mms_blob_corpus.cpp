// Writes the seed corpus of mms_blob_fuzz into the folder given: the worked example in both
// orders, a mixed tree, a two-root dump and malformed variants of the example.
#include "mms_TestBlobs.h"
#include "mms_TestHeapManager.h"
#include "mms_Utility.h"

#include <cstdio>
#include <string>
#include <vector>

// Builds each seed in memory and hands it to saveSeed, which writes it under its own name. The
// result is chained through one flag, so after the first failed save no further seed is written
// and the exit code is 1. A wrong argument count or a failed heap registration ends with 2 before
// anything is built.
int main(int argc, char** argv) {
    if (argc != 2 || !MMS_test::registerTestHeap()) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const std::vector<uint8> lit = MMS_test::workedExampleBlob(0);
    const std::vector<uint8> big = MMS_test::workedExampleBlob(2);
    MMS_test::TestCollection mixed{
        "Top",
        1,
        {{"b", MMS::MMS_TYPE_BIT, 5, 0}, {"f", MMS::MMS_TYPE_FLOAT, 3, 0}},
        {{"Ch", 3, {{"s", MMS::MMS_TYPE_S16, 2, 0}, {"t", MMS::MMS_TYPE_STRING, 1, 7}, {"u", MMS::MMS_TYPE_U32, 1, 0}},
          {{"In", 2, {{"x", MMS::MMS_TYPE_BIT, 9, 0}, {"y", MMS::MMS_TYPE_S8, 3, 0}}, {}}}}}};
    uint32 dataSize = 0;
    // This call also fills in dataSize, so it has to come before the data buffer is sized.
    const std::vector<uint8> tags = MMS_test::layoutTags(mixed, &dataSize);
    std::vector<uint8> data(dataSize);
    // The product is cut to a byte, so index 20 gives 260 - 256 = 4. As 13 is odd, any 256 bytes
    // in a row all differ, and a misplaced or swapped byte shows.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8(i * 13);
    bool ok = MMS_test::saveSeed(folder, "example_lit", lit) && MMS_test::saveSeed(folder, "example_big", big) &&
              MMS_test::saveSeed(folder, "mixed_lit", MMS_test::makeBlob(tags, data, 0)) &&
              MMS_test::saveSeed(folder, "mixed_big", MMS_test::makeBlob(tags, data, 2)) &&
              MMS_test::saveSeed(folder, "dump_two_roots_lit", MMS_test::makeDump({{"First", lit}, {"Second", lit}}, 0)) &&
              MMS_test::saveSeed(folder, "dump_two_roots_big", MMS_test::makeDump({{"First", big}, {"Second", big}}, 2));
    // Malformed variants: one changed byte each.
    const std::pair<const char*, std::pair<size_t, uint8>> mutations[] = {
        {"bad_h7", {3, 7}},           {"bad_h40", {3, 40}},          {"bad_tagsize_wrap", {83, 0xFF}},
        {"bad_col_size", {91, 47}},   {"bad_pr_size", {186, 0}},     {"bad_children_short", {120, 79}},
        {"bad_channels", {182, 0xFF}}, {"bad_child_offset", {172, 0xFC}}, {"bad_param_count", {190, 2}},
    };
    for (auto const& m : mutations) {
        // A fresh copy for each entry keeps the changes from adding up.
        std::vector<uint8> blob = lit;
        // The offset is not checked against the blob's size: the largest, 190, needs an example of
        // at least 191 bytes.
        blob[m.second.first] = m.second.second;
        ok = ok && MMS_test::saveSeed(folder, m.first, blob);
    }
    return ok ? 0 : 1;
}
