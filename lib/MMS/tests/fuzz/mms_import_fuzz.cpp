// Imports arbitrary blobs into one root of the test tree, at the whole root or at one of four
// addresses, with no filter, a plain filter or a blob-shaped filter taken from the input. A refused
// import changes no value; whatever was imported, the root's own export passes the blob checker and
// imports back into the root without a change.
#include "mms_ExportBlobChecker.h"
#include "mms_ExportFormat.h"
#include "mms_Result.h"
#include "mms_Root.h"
#include "mms_TestHeapManager.h"
#include "mms_TestSharedMemory.h"
#include "mms_TestTree.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using MMS::Root;
using MMS::RootTestPeer;

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

constexpr uint32 kSubscriber = 5;

struct Target {
    MMS_test::TestSharedMemory treeMem, dataMem, taskMem;
    MMS::SharedMemWrapper tree{&treeMem}, data{&dataMem}, task{&taskMem};
    std::unique_ptr<Root> root;
};

Target* target = nullptr;

struct Address {
    uint32 depth;
    uint32 indexes[3];
    uint32 channels[3];
};
// "Ch" channel 1, "Ch"/"Eq" channel 3 of "Ch" 1, "Sys", and "Ch"/"Eq" channel 0 of "Ch" 0.
constexpr Address kAddresses[] = {
    {1, {5, 0, 0}, {1, 0, 0}}, {2, {5, 2, 0}, {1, 3, 0}}, {1, {6, 0, 0}, {0, 0, 0}}, {2, {5, 2, 0}, {0, 0, 0}}};

std::vector<uint8> exportWhole(Root& root) {
    uint32 size = 0;
    require(root.getExportDataSizeFast(&size, nullptr, 0, 0) == MMS::MMS_OK);
    std::vector<uint8> blob(size);
    uint32 written = 0;
    require(root.exportDataFast(blob.data(), &written, nullptr, size, nullptr, 0, 0, 1, 1, 0, kSubscriber) <
            0x80000000u);
    require(written == size);
    return blob;
}

std::vector<uint8> pool(Root& root) {
    uint8 const* p = RootTestPeer::dataPool(root);
    return std::vector<uint8>(p, p + RootTestPeer::dataSize(root));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    require(MMS_test::registerTestHeap());
    target = new Target;
    uint32 rc = 1;
    target->root =
        MMS_test::buildTestTree(&rc, &target->tree, &target->data, &target->task, MMS_test::testTreeArea());
    require(target->root != nullptr);
    require(target->root->subscribe(0, kSubscriber, 1, 0, 0) == MMS::MMS_OK);
    // Heap 1 may grow by a bounded amount per input; the root itself is already in place.
    MMS_test::TestHeapManager::instance().setBudget(MMS_test::TestHeapManager::instance().liveBytes() + (4u << 20));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > (1u << 20)) return 0;
    Root& root = *target->root;
    FuzzedDataProvider in(bytes, size);
    const uint8 entry = in.ConsumeIntegralInRange<uint8>(0, 6);
    const uint8 factor = in.ConsumeIntegral<uint8>();
    const uint8 option = in.ConsumeIntegral<uint8>();

    std::vector<uint8> filter;
    if (entry == 5) {
        // A plain filter: this root's own export whose data area is a mask from the input.
        filter = exportWhole(root);
        const std::vector<uint8> mask = in.ConsumeBytes<uint8>(in.ConsumeIntegralInRange<uint8>(1, 64));
        const uint32 tags = MMS::mmsLoad32(filter.data() + 80, false);
        for (size_t i = MMS::kExportHeaderSize + tags, k = 0; i < filter.size() && !mask.empty(); ++i, ++k) {
            filter[i] = mask[k % mask.size()];
        }
    }
    std::vector<uint8> blob = in.ConsumeRemainingBytes<uint8>();
    if (entry == 6) {
        // The second half is the filter, as long as the blob.
        const size_t half = blob.size() / 2;
        filter.assign(blob.begin() + half, blob.begin() + 2 * half);
        blob.resize(half);
    }
    if (blob.empty()) return 0;

    Address const* at = entry >= 1 && entry <= 4 ? &kAddresses[entry - 1] : nullptr;
    const std::vector<uint8> before = pool(root);
    const std::vector<uint8> sent = blob;
    const uint32 rc = root.importDataUsingMuchMemoryFast(
        blob.data(), uint32(blob.size()), filter.empty() ? nullptr : filter.data(), uint32(filter.size()),
        at != nullptr ? at->indexes : nullptr, at != nullptr ? at->channels : nullptr, at != nullptr ? at->depth : 0,
        factor, 1, option, 0, nullptr, 0, nullptr);
    require(blob == sent);
    if (MMS::mmsFailed(rc)) {
        require(pool(root) == before);
    }
    // A blob the checker refuses is refused by the import as well, and left as it was.
    std::vector<uint8> inPlace = sent;
    if (MMS::checkExportBlob(inPlace.data(), uint32(inPlace.size()), nullptr) != MMS::MMS_OK) {
        const std::vector<uint8> now = pool(root);
        require(MMS::mmsFailed(root.importDataFast(inPlace.data(), uint32(inPlace.size()), nullptr, 0, nullptr,
                                                   nullptr, 0, factor, 1, option, 0, nullptr, 0, nullptr)));
        require(inPlace == sent);
        require(pool(root) == now);
    }

    // Whatever landed, the root's own export is well formed and changes nothing when imported back.
    std::vector<uint8> own = exportWhole(root);
    require(MMS::checkExportBlob(own.data(), uint32(own.size()), nullptr) == MMS::MMS_OK);
    const std::vector<uint8> settled = pool(root);
    require(root.importDataUsingMuchMemoryFast(own.data(), uint32(own.size()), nullptr, 0, nullptr, nullptr, 0, 0, 1,
                                               0, 0, nullptr, 0, nullptr) == MMS::MMS_OK);
    require(pool(root) == settled);
    return 0;
}
