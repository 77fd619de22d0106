// Writes the seed corpus of mms_import_fuzz into the folder given: exports of the test tree (whole
// in both orders, one collection channel, partial, ranges on all levels) with the entry bytes the
// fuzz target reads from the end of its input, both filter kinds, and malformed blobs.
#include "mms_Result.h"
#include "mms_Root.h"
#include "mms_TestBlobs.h"
#include "mms_TestHeapManager.h"
#include "mms_TestSharedMemory.h"
#include "mms_TestTree.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8>;

// The fuzz target reads entry, factor and option from the last three bytes.
Bytes seed(Bytes body, uint8 entry, uint8 factor = 1, uint8 option = 0) {
    body.push_back(option);
    body.push_back(factor);
    body.push_back(entry);
    return body;
}

Bytes exportRange(MMS::Root& root, std::vector<uint32> idx, std::vector<uint32> first, std::vector<uint32> last,
                  uint8 ranges, uint8 order) {
    uint32 size = 0;
    const uint32 depth = uint32(idx.size());
    if (root.getExportArraySizeFast(&size, idx.data(), first.data(), last.data(), depth, ranges) != MMS::MMS_OK) {
        return {};
    }
    Bytes blob(size);
    uint32 written = 0;
    if (MMS::mmsFailed(root.exportArrayFast(blob.data(), &written, nullptr, 0, size, idx.data(), first.data(),
                                            last.data(), depth, ranges, 0, 0, order, 5))) {
        return {};
    }
    return blob;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || !MMS_test::registerTestHeap()) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    MMS_test::TestSharedMemory treeMem, dataMem, taskMem;
    MMS::SharedMemWrapper tree{&treeMem}, data{&dataMem}, task{&taskMem};
    uint32 rc = 1;
    auto root = MMS_test::buildTestTree(&rc, &tree, &data, &task, MMS_test::testTreeArea());
    if (root == nullptr || root->subscribe(0, 5, 1, 0, 0) != MMS::MMS_OK) return 1;
    const uint32 ch[3] = {1, 2, 1};
    (void)root->setPrm(HVariant(-7), "Ch/Vol", 6, ch, 2, 1, 1, 0, 0, 0, nullptr, 0, nullptr);
    (void)root->setPrm(HVariant(123456), "Ch/Eq/Q", 7, ch, 3, 1, 1, 0, 0, 0, nullptr, 0, nullptr);
    (void)root->setPrm(HVariant("seeded", 6), "Sys/Name", 8, ch, 2, 1, 1, 0, 0, 0, nullptr, 0, nullptr);

    const Bytes lit = exportRange(*root, {}, {}, {}, 0, 0);
    const Bytes big = exportRange(*root, {}, {}, {}, 0, 2);
    const Bytes channel = exportRange(*root, {5}, {1}, {1}, 0, 0);
    const Bytes partial = exportRange(*root, {5, 2}, {1, 1}, {1, 3}, 0, 1);
    const Bytes sys = exportRange(*root, {6}, {0}, {0}, 0, 2);
    const Bytes ranges = exportRange(*root, {5, 2}, {0, 0}, {1, 2}, 1, 0);
    if (lit.empty() || big.empty() || channel.empty() || partial.empty() || sys.empty() || ranges.empty()) return 1;

    // A plain filter: four mask bytes ahead of the blob and their count (less one) behind it.
    Bytes plain = {0xFF, 0x00, 0x0F, 0x00};
    plain.insert(plain.end(), lit.begin(), lit.end());
    plain.push_back(3);
    // A blob-shaped filter as long as the blob, protecting the parameters of the top collection.
    Bytes shaped = lit;
    Bytes mask = lit;
    const uint32 tags = MMS::mmsLoad32(mask.data() + 80, false);
    for (size_t i = 88 + tags; i < mask.size(); ++i) mask[i] = i < 88 + tags + 8 ? 0xFF : 0x00;
    shaped.insert(shaped.end(), mask.begin(), mask.end());

    bool ok = MMS_test::saveSeed(folder, "whole_lit", seed(lit, 0)) && MMS_test::saveSeed(folder, "whole_big", seed(big, 0, 7)) &&
              MMS_test::saveSeed(folder, "whole_plugins", seed(lit, 0, 2, 0x10)) && MMS_test::saveSeed(folder, "ch_1", seed(channel, 1)) &&
              MMS_test::saveSeed(folder, "eq_partial", seed(partial, 2)) && MMS_test::saveSeed(folder, "sys", seed(sys, 3)) &&
              MMS_test::saveSeed(folder, "ranges_all_levels", seed(ranges, 1)) && MMS_test::saveSeed(folder, "eq_at_0", seed(partial, 4)) &&
              MMS_test::saveSeed(folder, "filter_plain", seed(plain, 5)) && MMS_test::saveSeed(folder, "filter_blob", seed(shaped, 6));
    // Malformed: the checker's cases on the worked example and on the test tree's export.
    const Bytes example = MMS_test::workedExampleBlob(0);
    ok = ok && MMS_test::saveSeed(folder, "example", seed(example, 0));
    const std::pair<const char*, std::pair<size_t, uint8>> mutations[] = {
        {"bad_h7", {3, 7}},           {"bad_h40", {3, 40}},          {"bad_tagsize_wrap", {83, 0xFF}},
        {"bad_col_size", {91, 47}},   {"bad_pr_size", {186, 0}},     {"bad_children_short", {120, 79}},
        {"bad_channels", {182, 0xFF}}, {"bad_child_offset", {172, 0xFC}}, {"bad_param_count", {190, 2}},
    };
    for (auto const& m : mutations) {
        Bytes blob = example;
        blob[m.second.first] = m.second.second;
        ok = ok && MMS_test::saveSeed(folder, std::string(m.first), seed(blob, 0));
        Bytes own = lit;
        own[m.second.first] = m.second.second;
        ok = ok && MMS_test::saveSeed(folder, std::string("tree_") + m.first, seed(own, 0));
    }
    root.reset();
    return ok ? 0 : 1;
}
