// Writes the seed corpus of mms_link_fuzz into the folder given: whole-root exports of the link
// test root with links in both orders and of its second version, the link data alone, and the
// hostile records the link readers must refuse.
#include "hlib_HVariant.h"
#include "mms_CommonFunction.h"
#include "mms_ExportFormat.h"
#include "mms_LinkField.h"
#include "mms_TestBlobs.h"
#include "mms_TestHeapManager.h"
#include "mms_TestLinkTree.h"
#include "mms_TestMutex.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8>;

// Asks the field for the size first, then exports into a buffer of just that size. A failure of
// either step gives an empty vector, which main takes as its only sign of error, so no
// half-written blob can become a seed.
Bytes exportRoot(MMS::LinkField& field, char const* root, uint8 order) {
    uint32 size = 0;
    if (field.getExportDataSizeFast(&size, root, nullptr, 0, 0) != 0)
        return {};
    Bytes blob(size);
    uint32 written = 0;
    if (field.exportDataFast(blob.data(), &written, size, root, nullptr, nullptr, 0, 0, 0, order, 3, 0,
                             nullptr) != 0) {
        return {};
    }
    return blob;
}

// Appends v in the host's own byte order, so hand-made records read as host-order data: 0x00010000
// becomes 00 00 01 00 on a little-endian machine.
void put32(Bytes& b, uint32 v) {
    bool const big = MMS::CommonFunction::isBigEndian();
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8(v >> (big ? 24 - 8 * i : 8 * i)));
}

// The head byte comes from the caller and is not worked out from the words, which lets a record
// state a head size of 0 or 255 that its content does not have. The tag must hold at least three
// characters.
Bytes record(char const* tag, uint8 head, std::vector<uint32> const& words) {
    Bytes b(tag, tag + 3);
    b.push_back(head);
    for (uint32 w : words)
        put32(b, w);
    return b;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (Bytes const& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || !MMS_test::registerTestHeap()) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    MMS_test::StdMutex mutex;
    MMS::LinkField field(nullptr, nullptr, &mutex, nullptr, nullptr, nullptr);
    // Both roots are added before the one finishBuild; the links are made only after the build has
    // ended.
    if (MMS_test::addLinkTestRoot(field, "V1", 1) != 0 || MMS_test::addLinkTestRoot(field, "V2", 2) != 0 ||
        field.finishBuild(1) != 0) {
        return 1;
    }
    uint32 handle = 0, id = 0;
    if (field.linkHndlOpen(&handle) != 0)
        return 1;
    // V1: a relative link of gains, a toggle link of switches and a float link; V2: one link over
    // "Ch/Boost" and the moved "Ch/Gain".
    const uint32 links[][3] = {{0, 0, 0}, {0, 0, 3}, {0, 1, 1}, {0, 1, 2}, {0, 4, 0}, {0, 4, 1}};
    // Even rows create a link and odd rows add to the one just made, since id keeps its value
    // between passes: six rows give three links of two members each.
    for (uint32 i = 0; i < 6; ++i) {
        if (i % 2 == 0 && field.createLink(&id, "V1", handle, 0, 0) != 0)
            return 1;
        const uint32 fast[2] = {links[i][0], links[i][1]}, channels[2] = {links[i][2], 0};
        if (field.addLinkPrm("V1", id, fast, channels, 2, handle, 0, 0) != 0)
            return 1;
    }
    (void)field.setLinkOnOff("V1", 2, 0, handle, 0, 0);
    if (field.createLink(&id, "V2", handle, 0, 0) != 0)
        return 1;
    // p serves as both the second fast index and the channel, so the link ties {0, 0} on channel 0
    // to {0, 1} on channel 1.
    for (uint32 p = 0; p < 2; ++p) {
        const uint32 fast[2] = {0, p}, channels[2] = {p, 0};
        if (field.addLinkPrm("V2", id, fast, channels, 2, handle, 0, 0) != 0)
            return 1;
    }
    const Bytes lit = exportRoot(field, "V1", MMS::MMS_ORDER_LITTLE);
    const Bytes big = exportRoot(field, "V1", MMS::MMS_ORDER_BIG);
    const Bytes second = exportRoot(field, "V2", MMS::MMS_ORDER_HOST);
    const Bytes plain = MMS_test::workedExampleBlob(0);
    if (lit.empty() || big.empty() || second.empty())
        return 1;
    // The sizes must agree for the well-formed seeds. A member is 4 bytes of tag and head, two
    // words and two arrays of one word per slot: 12 + 8 * 5 = 52. The link head is 16 bytes and
    // names those 52 as its body, so the header announces 52 + 16 = 68 bytes behind it.
    const Bytes header = record("MLH", 12, {52 + 16, 5});
    const Bytes link = record("MLC", 16, {1, 0x00010000u, 52});
    const Bytes member = record("MLI", 52, {2, 7, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0});
    // The same link with four slots: each array loses a word, so the member shrinks to 12 + 8 * 4
    // = 44 and both stated sizes follow.
    const Bytes fourSlots = join({record("MLH", 12, {44 + 16, 4}), record("MLC", 16, {1, 0x00010000u, 44}),
                                  record("MLI", 44, {2, 7, 1, 0, 0, 0, 2, 0, 0, 0})});
    // The first failed save stops the chain. Two seeds aim at 32-bit sums: in foreign_wraps 255 +
    // 0xFFFFFF05 wraps to 4, a believable step, and in slots_wrap 8 * 0x20000000 wraps to 0, which
    // would leave a member size of 12. In foreign_stuck head and body are both 0, so a walk that
    // trusted them would never move.
    bool ok =
        MMS_test::saveSeed(folder, "v1_links_lit", lit) && MMS_test::saveSeed(folder, "v1_links_big", big) &&
        MMS_test::saveSeed(folder, "v2_moved_gain", second) &&
        MMS_test::saveSeed(folder, "example_with_links", join({plain, header, link, member})) &&
        MMS_test::saveSeed(folder, "links_alone", join({header, link, member})) &&
        MMS_test::saveSeed(folder, "links_four_slots", fourSlots) &&
        MMS_test::saveSeed(folder, "foreign_before_header",
                           join({record("XYZ", 8, {4}), Bytes(4, 0), header, link, member})) &&
        MMS_test::saveSeed(folder, "foreign_stuck", join({record("XYZ", 0, {0}), header})) &&
        MMS_test::saveSeed(folder, "foreign_wraps", join({record("XYZ", 255, {0xFFFFFF05u}), header})) &&
        MMS_test::saveSeed(folder, "link_head_zero", join({header, record("MLC", 0, {1, 0, 0}), member})) &&
        MMS_test::saveSeed(folder, "slots_wrap",
                           join({record("MLH", 12, {52 + 16, 0x20000000u}), link, member})) &&
        MMS_test::saveSeed(folder, "depth_above_slots",
                           join({record("MLH", 12, {28 + 16, 2}), record("MLC", 16, {1, 0x00010000u, 28}),
                                 record("MLI", 28, {3, 7, 1, 0, 2, 0})}));
    // The old blob's name of "Ch/Boost" filling its 24 bytes.
    Bytes fullName = second;
    // Overwrites bytes 192 to 215, leaving no terminating zero inside the field; a reader has to
    // stop at the field's end by itself.
    for (size_t i = 0; i < 24; ++i)
        fullName[88 + 48 + 48 + 8 + i] = 'B';
    ok = ok && MMS_test::saveSeed(folder, "v2_name_fills_field", fullName);
    return ok ? 0 : 1;
}
