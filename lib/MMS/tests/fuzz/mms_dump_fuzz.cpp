// Feeds arbitrary bytes to a field's dump loader. The field holds the test tree as roots "A" and
// "B". The first byte chooses the mode: bit 0 set loads the first half of the rest as the dump with
// the second half as its filter dump, else the rest is the dump. Whatever the bytes, the loader
// stays inside them, and afterwards both roots export blobs that pass the checker.
#include "mms_Base.h"
#include "mms_ExportBlobChecker.h"
#include "mms_Result.h"
#include "mms_TestField.h"
#include "mms_TestHeapManager.h"
#include "mms_TestInput.h"

#include <cstdlib>
#include <vector>

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

// Destroyed at exit: its task lists hold offsets, which the leak checker cannot follow.
MMS::Base& field() {
    static MMS::Base f(nullptr, nullptr, nullptr, nullptr);
    static bool const built = [] {
        require(MMS_test::buildTestRoots(f, {"A", "B"}) == MMS::MMS_E_NODEFAULT);
        require(f.subscribe(0, 5, 1, false) == MMS::MMS_OK);
        return true;
    }();
    (void)built;
    return f;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    require(MMS_test::registerTestHeap());
    (void)field();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    MMS::Base& f = field();
    // Every input starts from the defaults, so a crash replays from its input alone.
    (void)f.setDefaultPrms("A", 0, 0, 0);
    (void)f.setDefaultPrms("B", 0, 0, 0);
    bool const withFilter = (bytes[0] & 1) != 0;
    size_t const rest = size - 1;
    size_t const dumpSize = withFilter ? rest / 2 : rest;
    MMS_test::ExactInput dump(std::vector<uint8>(bytes + 1, bytes + 1 + dumpSize));
    MMS_test::ExactInput filter(std::vector<uint8>(bytes + 1 + dumpSize, bytes + size));
    std::vector<uint8> const before = dump.bytes();
    (void)f.setDumpUsingMuchMemoryFast(dump.data(), dump.size(), withFilter ? filter.data() : nullptr,
                                       withFilter ? filter.size() : 0, 1, 1, uint8(bytes[0] & 0x12), 5, nullptr, 0,
                                       nullptr);
    require(dump.bytes() == before);
    for (char const* root : {"A", "B"}) {
        uint32 blobSize = 0;
        require(f.getExportDataSizeFast(&blobSize, root, nullptr, 0, 1) == MMS::MMS_OK);
        std::vector<uint8> blob(blobSize);
        uint32 written = 0;
        require(!MMS::mmsFailed(f.exportDataFast(blob.data(), &written, blobSize, root, nullptr, nullptr, 0, 1, 1, 0,
                                                 5, 1, nullptr)));
        require(written == blobSize && MMS::checkExportBlob(blob.data(), written, nullptr) == MMS::MMS_OK);
    }
    return 0;
}
