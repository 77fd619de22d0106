// Feeds arbitrary bytes to the link-data readers: as link data on their own (in both orders), as a
// blob with link data behind it, record by record as the merge walks them with each stored address
// converted in the blob, and, when the blob is one a root takes, as a whole-root import into a
// fresh linked field. The readers stay inside the input, every record they accept moves the walk
// on, and after an import the field's links export again to what it says their size is.
#include "hlib_HVariant.h"
#include "mms_ExportBlobChecker.h"
#include "mms_LinkField.h"
#include "mms_LinkHeaderInfo.h"
#include "mms_TestHeapManager.h"
#include "mms_TestInput.h"
#include "mms_TestLinkTree.h"
#include "mms_TestMutex.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using MMS::LinkHeaderInfo;
using MMS_test::ExactInput;

namespace {

void require(bool ok) {
    if (!ok)
        std::abort();
}

// The records behind a header, as the merge reads them.
void walkRecords(uint8 const* payload, uint32 length, uint32 slots, uint8 swap, uint8 const* blob,
                 uint32 blobLength) {
    uint64 at = 0;
    while (at < length) {
        MMS::T_LINK_COLLECTION link{};
        uint32 head = 0, body = 0;
        if (LinkHeaderInfo::readLinkCollectionData(&link, &head, &body, payload + at, uint32(length - at),
                                                   swap) != 0) {
            return;
        }
        require(head >= 4 && uint64(head) + body <= length - at);
        uint8 const* members = payload + at + head;
        uint64 inner = 0;
        while (inner < body) {
            MMS::T_LINK_ITEM member{};
            uint32 recordLength = 0;
            if (LinkHeaderInfo::readLinkItemData(&member, &recordLength, members + inner,
                                                 uint32(body - inner), slots, swap) != 0) {
                break;
            }
            require(recordLength >= 12 && recordLength <= body - inner && member.depth <= slots);
            inner += recordLength;
            if (blob != nullptr) {
                char address[MMS::kLinkAddressSize] = {};
                uint8 named = 0;
                (void)LinkHeaderInfo::cnvLinkPrmAddrRoot(address, sizeof address, &named, member.fastAddress,
                                                         member.depth, blob, blobLength);
                require(address[sizeof address - 1] == '\0');
            }
        }
        at += uint64(head) + body;
    }
}

void readLinkData(uint8 const* data, uint32 length, uint8 swap, uint8 const* blob, uint32 blobLength) {
    uint8 const* payload = nullptr;
    uint32 payloadLength = 0, slots = 0;
    if (LinkHeaderInfo::linkHeaderCheck(&payload, &payloadLength, &slots, data, length, swap) != 0 ||
        payload == nullptr) {
        return;
    }
    require(payload >= data && uint64(payload - data) + payloadLength <= length);
    walkRecords(payload, payloadLength, slots, swap, blob, blobLength);
}

// A whole-root import into a fresh field with a few links, then an export of what it holds.
void importIntoField(std::vector<uint8> const& bytes) {
    MMS_test::StdMutex mutex;
    MMS::LinkField field(nullptr, nullptr, &mutex, nullptr, nullptr, nullptr);
    char const* const names[1] = {"A"};
    require(MMS_test::buildLinkTestRoots(field, names, 1) == 0);
    uint32 handle = 0, id = 0;
    require(field.linkHndlOpen(&handle) == 0);
    for (uint32 channel = 0; channel < 2; ++channel) {
        require(field.createLink(&id, "A", handle, 0, 0) == 0);
        for (uint32 c = channel; c < 4; c += 2) {
            uint32 const fast[2] = {0, 0}, channels[2] = {c, 0};
            require(field.addLinkPrm("A", id, fast, channels, 2, handle, 0, 0) == 0);
        }
    }
    ExactInput blob(bytes);
    (void)field.importDataFast(blob.data(), blob.size(), nullptr, 0, "A", nullptr, nullptr, 0, 1, 0, 0, 3,
                               nullptr, 0, nullptr);
    uint32 size = 0;
    require(field.getExportDataSizeFast(&size, "A", nullptr, 0, 0) == 0);
    std::vector<uint8> out(size);
    uint32 written = 0;
    require(field.exportDataFast(out.data(), &written, size, "A", nullptr, nullptr, 0, 0, 0, 0, 3, 0,
                                 nullptr) == 0);
    require(written == size);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    require(MMS_test::registerTestHeap());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size == 0 || size > (1u << 16))
        return 0;
    const std::vector<uint8> original(bytes, bytes + size);
    ExactInput input(original);
    const uint32 length = input.size();
    readLinkData(input.data(), length, 0, nullptr, 0);
    readLinkData(input.data(), length, 1, nullptr, 0);

    uint8 const* data = nullptr;
    uint32 dataLength = 0;
    uint8 same = 0, swap = 0;
    char const id[36] = {};
    if (LinkHeaderInfo::getLinkData(&data, &dataLength, &same, &swap, input.data(), length, id) == 0 &&
        data != nullptr) {
        require(data > input.data() && uint64(data - input.data()) + dataLength == length);
        readLinkData(data, dataLength, swap, input.data(), length);
    }
    require(input.bytes() == original);
    if (MMS::checkExportBlob(input.data(), length, nullptr) == 0) {
        importIntoField(original);
    }
    return 0;
}
