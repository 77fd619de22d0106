// Writes the seed corpus of mms_accessor_fuzz into the folder given: for every mode, the blob,
// dump and filter of a small tree and of the worked example, each behind its mode byte and
// followed by zeros from which the provider draws its arguments.
#include "mms_FilterDataModifier.h"
#include "mms_TestBlobs.h"
#include "mms_TestHeapManager.h"
#include "mms_Utility.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8>;

bool save(std::string const& folder, std::string const& name, Bytes const& bytes) {
    const std::string path = folder + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered bytes may reach the disk only on closing, so a failed fclose counts as a failed
    // save. It stands first so that the file is closed after a short write too.
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    // A failed heap registration ends here with the same usage text and exit code 2.
    if (argc != 2 || !MMS_test::registerTestHeap()) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    using MMS_test::TestCollection;
    using MMS_test::TestParam;
    TestCollection sub{"Sub", 2, {TestParam{"Z", MMS::MMS_TYPE_U8, 1, 0}}, {}};
    TestCollection col{
        "Col", 4, {TestParam{"X", MMS::MMS_TYPE_U32, 1, 0}, TestParam{"Y", MMS::MMS_TYPE_S16, 2, 0}}, {sub}};
    TestCollection top{"Top",
                       1,
                       {TestParam{"B3", MMS::MMS_TYPE_BIT, 3, 0}, TestParam{"W", MMS::MMS_TYPE_U16, 1, 0},
                        TestParam{"Str", MMS::MMS_TYPE_STRING, 1, 3},
                        TestParam{"F", MMS::MMS_TYPE_FLOAT, 1, 0}},
                       {col}};
    uint32 dataSize = 0;
    const Bytes tags = MMS_test::layoutTags(top, &dataSize);
    Bytes data(dataSize);
    // 29 is odd, so 256 successive bytes all differ before the pattern repeats; byte 9 is 261 -
    // 256 = 5.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8(i * 29);
    const Bytes blob = MMS_test::makeBlob(tags, data, 0);
    Bytes filter = blob;
    if (MMS::FilterDataModifier::allSet(filter.data(), uint32(filter.size()), nullptr) != 0)
        return 1;
    const Bytes example = MMS_test::workedExampleBlob(0);
    const std::pair<char const*, Bytes> seeds[] = {
        {"blob", blob},
        {"filter", filter},
        {"example", example},
        {"dump", MMS_test::makeDump({{"A", blob}, {"B", filter}}, 0)},
        {"blob_big", MMS_test::makeBlob(tags, data, 2)},
        {"pair",
         [&] {
             Bytes two = blob;
             two.insert(two.end(), filter.begin(), filter.end());
             return two;
         }()},
    };
    bool ok = true;
    // Twelve modes match mode % 12 in the fuzz target; with six seeds this makes 72 files, from
    // m0_blob to m11_pair.
    for (uint8 mode = 0; mode < 12; ++mode) {
        for (auto const& seed : seeds) {
            // Braces make a vector of one byte holding mode; parentheses would make a vector of
            // mode zero bytes.
            Bytes bytes{mode};
            bytes.insert(bytes.end(), seed.second.begin(), seed.second.end());
            // The provider takes integers from the end of its input, so these zeros are drawn
            // before blob bytes and give each ranged draw its lower bound: levels 0, channel 0, no
            // root name.
            bytes.insert(bytes.end(), 48, 0);
            // After the first failure ok stays false and save is no longer called.
            ok = ok && save(folder, "m" + std::to_string(mode) + "_" + seed.first, bytes);
        }
    }
    return ok ? 0 : 1;
}
