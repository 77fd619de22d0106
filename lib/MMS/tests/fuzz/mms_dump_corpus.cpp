// Writes the seed corpus of mms_dump_fuzz into the folder given: dumps of its field in both orders,
// alone and with themselves as the filter dump.
#include "hlib_HVariant.h"
#include "mms_Base.h"
#include "mms_Result.h"
#include "mms_TestField.h"
#include "mms_TestHeapManager.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// True only when every byte was written and the close succeeded. The close stands first in the
// condition, so the file is closed after a short write too.
bool save(std::string const& path, std::vector<uint8> const& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || !MMS_test::registerTestHeap()) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    MMS::Base field(nullptr, nullptr, nullptr, nullptr);
    // The expected outcome of this build is MMS_E_NODEFAULT, not MMS_OK; any other result ends the
    // run.
    if (MMS_test::buildTestRoots(field, {"A", "B"}) != MMS::MMS_E_NODEFAULT) return 1;
    uint32 const idx[2] = {5, 0}, ch[2] = {1, 2};
    (void)field.setPrmFast(HVariant(-7), "B", idx, ch, 2, 1, 0, 0, 0, 0, nullptr, 0, nullptr);
    bool ok = true;
    for (uint8 order : {uint8(0), uint8(2)}) {
        uint32 size = 0, written = 0;
        // A failure here skips the dump and both saves of this order, and the next order as well.
        ok = ok && field.getDumpSizeFast(&size) == MMS::MMS_OK;
        std::vector<uint8> dump(size);
        ok = ok && field.getDumpFast(dump.data(), &written, size, 0, order, 0) == MMS::MMS_OK;
        // The leading byte is the fuzz target's mode: with bit 0 clear, the rest is one dump.
        std::vector<uint8> alone{0};
        alone.insert(alone.end(), dump.begin(), dump.end());
        // Mode 1 splits the rest in half, so two equal copies part exactly: a 100-byte dump gives
        // 200 bytes, cut at 100.
        std::vector<uint8> filtered{1};
        filtered.insert(filtered.end(), dump.begin(), dump.end());
        filtered.insert(filtered.end(), dump.begin(), dump.end());
        std::string const base = std::string(argv[1]) + "/field_dump_" + (order == 0 ? "host" : "big");
        ok = ok && save(base, alone) && save(base + "_filtered", filtered);
    }
    return ok ? 0 : 1;
}
