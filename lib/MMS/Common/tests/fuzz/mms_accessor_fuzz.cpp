// Runs the accessor, analyzer and filter operations over arbitrary blobs and dumps. A mode byte
// chooses the operation; the provider supplies addresses, channels, a set category and a value.
// Every operation works on an exactly-sized copy, and a single-position operation that fails must
// leave its copy unchanged.
#include "mms_DataAccessor.h"
#include "mms_ExportDataAnalyzer.h"
#include "mms_FilterDataModifier.h"
#include "mms_Result.h"
#include "mms_TestHeapManager.h"
#include "mms_TestInput.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>
#include <vector>

using MMS::DataAccessor;
using MMS_test::ExactInput;

namespace {

using Bytes = std::vector<uint8>;

// abort ends the process, so the fuzzer reports the input as a crash. Unlike assert, it also works
// in builds with NDEBUG.
void require(bool ok) {
    if (!ok)
        std::abort();
}

// Each array has six entries because levels is drawn from 0 to 6; raising that limit without
// growing the arrays would let the operations read past them.
struct Args {
    uint32 levels;
    uint32 idx[6];
    uint32 ch[6];
    uint32 first[6];
    uint32 last[6];
    MMS::CATEGORY_SETTYPE category;
    HVariant value;
    char const* rootName;
    std::string address;
};

// The draws run in a fixed order. Reordering them or changing a range gives saved corpus inputs
// another meaning, since the same bytes then become other arguments.
Args consumeArgs(FuzzedDataProvider& fdp) {
    Args a{};
    a.levels = fdp.ConsumeIntegralInRange<uint32>(0, 6);
    for (uint32 i = 0; i < 6; ++i) {
        // The ranges reach past the small corpus tree so that misses are tried as well as hits:
        // Top there has five children, so indexes 5 to 12 miss, and Col has four channels, so 4
        // and 5 are out of range.
        a.idx[i] = fdp.ConsumeIntegralInRange<uint32>(0, 12);
        a.ch[i] = fdp.ConsumeIntegralInRange<uint32>(0, 5);
        a.first[i] = fdp.ConsumeIntegralInRange<uint32>(0, 3);
        // last is drawn apart from first, so reversed ranges such as 3 to 1 occur.
        a.last[i] = fdp.ConsumeIntegralInRange<uint32>(0, 9);
    }
    a.category = static_cast<MMS::CATEGORY_SETTYPE>(fdp.ConsumeIntegralInRange<uint32>(0, 3));
    switch (fdp.ConsumeIntegralInRange<int>(0, 4)) {
    case 0:
        a.value = HVariant(fdp.ConsumeIntegral<int>());
        break;
    case 1:
        a.value = HVariant(fdp.ConsumeIntegral<unsigned int>());
        break;
    case 2:
        // The provider draws between the lowest and the largest finite float, so neither NaN nor
        // infinity is tried.
        a.value = HVariant(fdp.ConsumeFloatingPoint<float>());
        break;
    case 3:
        a.value = HVariant(std::string(fdp.ConsumeIntegralInRange<size_t>(0, 10), 'x'));
        break;
    default: {
        const uint8 bin[6] = {1, 2, 3, 4, 5, 6};
        a.value = HVariant(bin, fdp.ConsumeIntegralInRange<unsigned int>(1, 6));
        break;
    }
    }
    static char const* const names[] = {nullptr, "A", "B", "Top"};
    // The upper bound 3 must follow the length of names. nullptr asks for no particular root, and
    // A and B are the root names in the corpus dump.
    a.rootName = names[fdp.ConsumeIntegralInRange<int>(0, 3)];
    static char const* const addresses[] = {"",  "Col",  "Col/Y",   "/Top/Col/Sub/Z", "W",         "x//y",
                                            "/", "Gain", "Ch/Eq/Q", "Sys/Name",       "/Root/C/P", "C/P"};
    // There are twelve entries, so 11 is the last index. They mix the empty path, a lone slash, a
    // doubled slash, paths with a leading slash and paths without one.
    a.address = addresses[fdp.ConsumeIntegralInRange<int>(0, 11)];
    return a;
}

// A single-position write: a failure must leave the bytes as they were.
template <typename Op> void unchangedOnFailure(Bytes const& original, Op op) {
    // op gets a fresh copy, so one operation's success cannot change what the next call starts
    // from. The comparison covers the whole buffer, header and tags included.
    ExactInput copy(original);
    const uint32 rc = op(copy.data(), copy.size());
    if (MMS::mmsFailed(rc)) {
        require(copy.bytes() == original);
    }
}

} // namespace

// The fuzzer calls this once before the first input, so the heap is registered before an HVariant
// is made.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    require(MMS_test::registerTestHeap());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    // At least one byte must follow the mode byte; inputs above 1 MiB (1u << 20 = 1,048,576 bytes)
    // are skipped.
    if (size < 2 || size > (1u << 20))
        return 0;
    const uint8 mode = bytes[0];
    FuzzedDataProvider fdp(bytes + 1, size - 1);
    Args a = consumeArgs(fdp);
    // This takes all the bytes that remain, so the arguments must be drawn first.
    const Bytes blob = fdp.ConsumeRemainingBytes<uint8>();
    ExactInput input(blob);
    uint8* data = input.data();
    const uint32 length = input.size();
    const uint32 addrLength = uint32(a.address.size());
    HVariant out;
    uint8 arrayMemory[4 * 64] = {};
    // values is given arrayMemory, whose 4 * 64 = 256 bytes match the 4 and 64 passed here; change
    // them together.
    HVariantArray values(arrayMemory, HVariant::UINT, 4, 64);
    // Mode bytes above 11 wrap round, so 13 runs mode 1 and no first byte is wasted.
    switch (mode % 12) {
    case 0:
        (void)DataAccessor::getPrmFast(&out, data, length, a.rootName, a.idx, a.ch, a.levels);
        (void)DataAccessor::getPrm(&out, data, length, a.rootName, a.address.c_str(), addrLength, a.ch,
                                   a.levels);
        require(input.bytes() == blob);
        break;
    case 1:
        unchangedOnFailure(blob, [&](uint8* p, uint32 n) {
            return DataAccessor::setPrmFast(a.value, p, n, a.rootName, a.idx, a.ch, a.levels, a.category);
        });
        unchangedOnFailure(blob, [&](uint8* p, uint32 n) {
            return DataAccessor::setPrm(a.value, p, n, a.rootName, a.address.c_str(), addrLength, a.ch,
                                        a.levels, a.category);
        });
        break;
    case 2:
        (void)DataAccessor::getPrmArrayFast(&values, data, length, a.rootName, a.idx, a.first, a.last,
                                            a.levels);
        (void)DataAccessor::getPrmArray(&values, data, length, a.rootName, a.address.c_str(), addrLength,
                                        a.first, a.last, a.levels);
        require(input.bytes() == blob);
        break;
    case 3: {
        (void)values.setValue(0, HVariant(7u));
        // Both array writes share one copy, so the second starts from what the first left. No
        // comparison follows, so a range written only in part before a failure is not reported.
        ExactInput copy(blob);
        (void)DataAccessor::setPrmArrayFast(values, copy.data(), copy.size(), a.rootName, a.idx, a.first,
                                            a.last, a.levels, a.levels & 1, a.category);
        (void)DataAccessor::setPrmArray(values, copy.data(), copy.size(), a.rootName, a.address.c_str(),
                                        addrLength, a.first, a.last, a.levels, 1, a.category);
        break;
    }
    case 4: {
        uint8 category = 0;
        // maxima has six entries: the first call is told a.levels, which is at most 6, and the
        // second is told 6.
        uint32 type = 0, dataSize = 0, arraySize = 0, maxima[6] = {}, depth = 0;
        (void)DataAccessor::getNodeInfoFast(&category, &type, &dataSize, &arraySize, maxima, &depth, a.levels,
                                            data, length, a.rootName, a.idx);
        (void)DataAccessor::getNodeInfo(&category, &type, &dataSize, &arraySize, maxima, &depth, 6, data,
                                        length, a.rootName, a.address.c_str(), addrLength);
        require(input.bytes() == blob);
        break;
    }
    case 5: {
        uint32 exportSize = 0;
        const uint8 all = a.ch[0] & 1, parents = a.ch[1] & 1;
        if (DataAccessor::getExportDataSizeFast(&exportSize, data, length, a.rootName, a.idx, a.levels, all,
                                                parents) != MMS::MMS_OK) {
            // Without a size the exports still run, into 64 bytes, which is less than the 88-byte
            // export header.
            exportSize = 64;
        }
        // The size comes from numbers in the fuzzed blob. The cap keeps the harness from
        // allocating huge buffers, and a larger export then meets a buffer too small for it.
        if (exportSize > (1u << 20))
            exportSize = 1u << 20;
        Bytes buffer(exportSize, 0);
        ExactInput exported(buffer);
        uint32 written = 0;
        (void)DataAccessor::exportDataFast(exported.data(), &written, exported.size(), data, length,
                                           a.rootName, a.idx, a.ch, a.levels, all, parents);
        (void)DataAccessor::exportData(exported.data(), &written, exported.size(), data, length, a.rootName,
                                       a.address.c_str(), addrLength, a.ch, a.levels, all, parents);
        require(input.bytes() == blob);
        break;
    }
    case 6: {
        // An odd byte goes to the second half: 7 bytes split into 3 and 4.
        const size_t half = blob.size() / 2;
        const Bytes destination(blob.begin(), blob.begin() + half);
        const Bytes node(blob.begin() + half, blob.end());
        ExactInput dst(destination);
        ExactInput src(node);
        (void)DataAccessor::importDataFast(dst.data(), dst.size(), src.data(), src.size(), a.rootName, a.idx,
                                           a.ch, a.levels);
        (void)DataAccessor::importData(dst.data(), dst.size(), src.data(), src.size(), a.rootName,
                                       a.address.c_str(), addrLength, a.ch, a.levels);
        require(src.bytes() == node);
        break;
    }
    case 7: {
        ExactInput copy(blob);
        if (MMS::ExportDataAnalyzer::convertEndian(copy.data(), copy.size()) == MMS::MMS_OK) {
            require(MMS::ExportDataAnalyzer::convertEndian(copy.data(), copy.size()) == MMS::MMS_OK);
        }
        // One check serves both outcomes: a failed conversion must not touch the bytes, and two
        // successful ones must cancel out.
        require(copy.bytes() == blob);
        MMS::T_EXPORT_TAG header;
        uint8 conversion = 0;
        (void)MMS::ExportDataAnalyzer::readExportTagHeader(&header, &conversion, data, length);
        break;
    }
    case 8:
        unchangedOnFailure(blob, [&](uint8* p, uint32 n) {
            return DataAccessor::changeNodeNameFast("Renamed", p, n, a.rootName, a.idx, a.levels);
        });
        unchangedOnFailure(blob, [&](uint8* p, uint32 n) {
            return DataAccessor::changeNodeName("Other", p, n, a.rootName, a.address.c_str(), addrLength);
        });
        break;
    case 9: {
        uint32 collections = 0, parameters = 0;
        (void)DataAccessor::countNodeTags(&collections, &parameters, data, length);
        (void)DataAccessor::containsBitParameter(data, length);
        (void)DataAccessor::getRootNum(data, length);
        // idx[0] runs to 12 while the corpus dump has two roots, so lookups past the last root are
        // tried.
        char const* name = nullptr;
        (void)DataAccessor::getRootId(&name, data, length, a.idx[0]);
        uint8 const* area = nullptr;
        MMS::T_COLLECTION_TAG const* tag = nullptr;
        (void)DataAccessor::getPrmArea(&area, &tag, data, length, a.rootName);
        require(input.bytes() == blob);
        break;
    }
    case 10: {
        unchangedOnFailure(blob, [&](uint8* p, uint32 n) {
            return MMS::FilterDataModifier::setFast(p, n, a.idx, a.ch, a.levels, a.rootName);
        });
        unchangedOnFailure(
            blob, [&](uint8* p, uint32 n) { return MMS::FilterDataModifier::allClear(p, n, a.rootName); });
        const size_t half = blob.size() / 2;
        const Bytes destination(blob.begin(), blob.begin() + half);
        const Bytes source(blob.begin() + half, blob.end());
        ExactInput dst(destination);
        // addFilters below gets this buffer as both destination and source, so a merge also runs
        // with full overlap.
        ExactInput src(source);
        (void)MMS::FilterDataModifier::orFilters(dst.data(), dst.size(), src.data(), src.size());
        (void)MMS::FilterDataModifier::addFilters(src.data(), src.size(), src.data(), src.size());
        break;
    }
    default: {
        uint32 newSize = 0;
        if (DataAccessor::getTopAddrChangedSize(&newSize, a.address.c_str(), addrLength, data, length) ==
            MMS::MMS_OK) {
            // A capped buffer is smaller than the announced size, which tries the move with too
            // little capacity.
            if (newSize > (1u << 20))
                newSize = 1u << 20;
            Bytes buffer(newSize, 0);
            ExactInput moved(buffer);
            uint32 written = 0;
            (void)DataAccessor::getTopAddrChangedData(moved.data(), &written, moved.size(), a.address.c_str(),
                                                      addrLength, data, length,
                                                      a.levels & 1 ? "New" : nullptr);
        }
        require(input.bytes() == blob);
        break;
    }
    }
    return 0;
}
