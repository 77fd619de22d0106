// Feeds arbitrary bytes to the container reader: as a memory image and as a file, with and without
// the block data, then walks every block the reader kept.
#include "fcache_MBDF.h"
#include "fcache_MBDFFileBlock.h"
#include "fcache_MBDFFirmwareBlock.h"

#include <cstdio>
#include <string>
#include <unistd.h>

using namespace FILECACHE;

namespace {

// Reports every byte as written and returns 0, so that outputData meets neither an error nor a
// short write while it is being exercised.
class Discard : public MBDFFileBlock::IFileWriteStrategy {
public:
    uint32 write(const void*, unsigned n, unsigned* written) override {
        *written = n;
        return 0;
    }
};

void walk(MBDF& c, bool loaded) {
    Discard sink;
    for (auto it = c.begin(); it != c.end(); ++it) {
        (void)c.block(it).blockTag();
        (void)c.block(it).blockSubTag();
        if (MBDFFirmwareBlock* fw = c.blockPtr<MBDFFirmwareBlock>(it)) {
            (void)fw->target();
            (void)fw->version();
        }
        MBDFFileBlock* file = c.blockPtr<MBDFFileBlock>(it);
        if (file == nullptr) {
            // A firmware block can be used as a file block through its base class, so the file
            // calls below run on it as well.
            file = c.blockPtr<MBDFFirmwareBlock>(it);
        }
        if (file == nullptr) {
            continue;
        }
        (void)file->fileName();
        (void)file->attribute();
        // With the data loaded, a block can be written out from memory; otherwise its bytes are
        // still in the file and are streamed through an accessor.
        if (loaded) {
            (void)file->outputData(sink);
        } else {
            FileAccessor f;
            StreamHandle* h = nullptr;
            if (c.blockAccessor(&f, it) == 0 && file->streamOpenFile(&h, f) == 0) {
                unsigned char buf[512];
                unsigned got = 0;
                // At most 64 reads of 512 bytes, 32,768 in all, so a huge size claimed by the
                // input cannot stretch the run.
                for (int i = 0; i < 64; ++i) {
                    const uint32 rc = file->streamReadFile(buf, &got, sizeof buf, f, h);
                    if (HLIB_FAILED(rc) || got == 0) {
                        break;
                    }
                }
                (void)file->streamCloseFile(h, f);
            }
        }
    }
    (void)c.isValid();
    (void)c.size();
}

// The process id keeps fuzzers running side by side from overwriting each other's file.
const std::string& scratchPath() {
    static const std::string path = "/tmp/fcache_MBDF_fuzz_" + std::to_string(::getpid());
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)MBDFFileBlock::useThisBlock();
    (void)MBDFFirmwareBlock::useThisBlock();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MBDF image;
    (void)image.readBynaryData(data, static_cast<unsigned>(size));
    walk(image, true);

    const std::string& path = scratchPath();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, out);
    // Closing flushes the buffered bytes, which the readers below need to find in the file.
    std::fclose(out);
    (void)MBDF::checkValidity(path.c_str());
    for (bool loadData : {true, false}) {
        MBDF c;
        (void)c.readAll(path.c_str(), loadData, nullptr, nullptr, 0);
        walk(c, loadData);
    }
    // Removed only now, because walk still opens the file when loadData is false.
    std::remove(path.c_str());
    return 0;
}
