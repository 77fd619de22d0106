/*
 * Builds parameter-memory images in plain byte vectors. A collection tree becomes a run of tags
 * plus a data size; tags and data are then joined behind an export header into a blob, and named
 * blobs are strung together into a dump. Conversion to the requested byte order comes last at each
 * level, on the copy being built, so callers' inputs stay unchanged. A small hand-written example
 * gives tags that do not depend on the layout code.
 */
#include "mms_TestBlobs.h"

#include "mms_CollectionTagInfo.h"
#include "mms_DumpHeaderInfo.h"
#include "mms_Utility.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace MMS_test {

namespace {

// The element size a type takes in the data area; 0 for a bit.
uint16 elementSizeOf(TestParam const& p) {
    switch (p.type) {
    case MMS::MMS_TYPE_S8:
    case MMS::MMS_TYPE_U8:
        return 1;
    case MMS::MMS_TYPE_S16:
    case MMS::MMS_TYPE_U16:
        return 2;
    case MMS::MMS_TYPE_S32:
    case MMS::MMS_TYPE_U32:
    case MMS::MMS_TYPE_FLOAT:
        return 4;
    case MMS::MMS_TYPE_BIT:
        return 0;
    // Types not listed above are not rejected; they take the caller's elementSize.
    default:
        return p.elementSize;
    }
}

// A plain function instead of assert, so the library calls passed as its argument still run in
// builds with NDEBUG.
void require(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// Appends the subtree's tags at the end of out; answers the block size of one channel.
uint32 appendTree(TestCollection const& c, uint32 dataOffset, std::vector<uint8>& out) {
    // Kept as an index, since growing the vector can move its storage. The tag's space is reserved
    // now but filled in last, once the children's sizes are known.
    const size_t at = out.size();
    out.resize(at + MMS::kCollectionTagSize);
    uint32 bytes = 0;
    uint32 bits = 0;
    for (TestParam const& p : c.params) {
        const size_t prm = out.size();
        out.resize(prm + MMS::kParameterTagSize);
        const uint16 size = elementSizeOf(p);
        require(MMS::CollectionTagInfo::appendParameterTag(out.data() + prm, p.name.c_str(), size, p.count, p.type) ==
                0);
        if (p.type == MMS::MMS_TYPE_BIT) {
            // Consecutive bit parameters share bytes: 10 bits add 1 byte and leave 2 bits pending.
            bytes += (bits + p.count) >> 3;
            bits = (bits + p.count) & 7u;
            continue;
        }
        // A non-bit parameter starts on a whole byte: after those 10 bits a float starts at byte 2
        // and ends the block at 6.
        if (bits != 0) {
            ++bytes;
            bits = 0;
        }
        bytes += uint32(p.count) * size;
    }
    if (bits != 0) {
        ++bytes;
    }
    const size_t childStart = out.size();
    for (TestCollection const& child : c.children) {
        // The child's offset counts from the start of this collection's channel block, not from
        // the start of the data area.
        const uint32 block = appendTree(child, bytes, out);
        bytes += block * child.channels;
    }
    // Covers all descendants' tags, as the recursion has already appended them.
    const uint32 childTags = static_cast<uint32>(out.size() - childStart);
    const uint32 prmTags = static_cast<uint32>(c.params.size() * MMS::kParameterTagSize);
    require(MMS::CollectionTagInfo::appendCollectionTag(out.data() + at, c.name.c_str(), prmTags, childTags,
                                                        dataOffset, bytes, c.channels) == 0);
    return bytes;
}

} // namespace

std::vector<uint8> layoutTags(TestCollection const& top, uint32* dataSize) {
    std::vector<uint8> tags;
    const uint32 block = appendTree(top, 0, tags);
    *dataSize = block * top.channels;
    return tags;
}

std::vector<uint8> makeBlob(std::vector<uint8> const& tags, std::vector<uint8> const& data, uint8 order) {
    std::vector<uint8> blob(MMS::kExportHeaderSize + tags.size() + data.size());
    std::memcpy(blob.data() + MMS::kExportHeaderSize, tags.data(), tags.size());
    // An empty vector may hand out a null pointer, which memcpy must not get even for zero bytes.
    if (!data.empty()) {
        std::memcpy(blob.data() + MMS::kExportHeaderSize + tags.size(), data.data(), data.size());
    }
    uint8* t = blob.data() + MMS::kExportHeaderSize;
    require(MMS::CollectionTagInfo::endianCnvOfExportData(t, uint32(tags.size()), t + tags.size(),
                                                          uint32(data.size()), order) == 0);
    MMS::CollectionTagInfo info;
    info.setProjectName("Root");
    info.setProjectVersion("1.0");
    require(info.getExportTagInfo(blob.data(), uint32(tags.size()), uint32(data.size()), order) == 0);
    return blob;
}

std::vector<uint8> workedExampleTagsLE() {
    std::vector<uint8> t(128, 0);
    auto put32 = [&](size_t at, uint32 v) {
        for (int i = 0; i < 4; ++i) t[at + i] = uint8(v >> (8 * i));
    };
    // Top collection "R": no parameters, 80 bytes of child tags, 8-byte block, 1 channel.
    std::memcpy(&t[0], "COL", 3);
    // The tag's own length: the next tag starts at byte 48.
    t[3] = 48;
    t[4] = 'R';
    put32(28, 0);
    // 80 is C's 48-byte tag plus P's 32; the 8-byte block below is C's 4 bytes times 2 channels.
    put32(32, 80);
    put32(36, 0);
    put32(40, 8);
    put32(44, 1);
    // "C": one parameter tag, no children, 4-byte block, 2 channels.
    std::memcpy(&t[48], "COL", 3);
    t[51] = 48;
    t[52] = 'C';
    put32(76, 32);
    put32(80, 0);
    put32(84, 0);
    put32(88, 4);
    put32(92, 2);
    // "P": float (class 3), element size 4, count 1.
    t[96] = 'P';
    t[97] = 'R';
    t[98] = 32;
    t[99] = 3;
    t[100] = 4;
    t[102] = 1;
    t[104] = 'P';
    return t;
}

std::vector<uint8> workedExampleData() {
    std::vector<uint8> d(8);
    const float values[2] = {1.5f, -2.25f};
    std::memcpy(d.data(), values, sizeof values);
    return d;
}

std::vector<uint8> workedExampleBlob(uint8 order) {
    // makeBlob expects host-order tags, so the little-endian bytes fit a little-endian host.
    return makeBlob(workedExampleTagsLE(), workedExampleData(), order);
}

std::vector<uint8> makeDump(std::vector<std::pair<std::string, std::vector<uint8>>> const& roots, uint8 order) {
    // Space for the field header comes first; it is filled in after the roots are appended.
    std::vector<uint8> dump(MMS::kDumpFieldHeaderSize);
    for (auto const& root : roots) {
        MMS::T_DUMP_ROOT_HEADER header;
        require(MMS::DumpHeaderInfo::prepareRootHeader(&header) == 0);
        std::strncpy(header.name, root.first.c_str(), sizeof header.name - 1);
        header.blobSize = uint32(root.second.size());
        require(MMS::DumpHeaderInfo::adjustEndian(&header, order) == 0);
        const size_t at = dump.size();
        dump.resize(at + sizeof header + root.second.size());
        std::memcpy(dump.data() + at, &header, sizeof header);
        // Blobs are copied as they are, so the caller must have made them in the same order as the
        // dump.
        std::memcpy(dump.data() + at + sizeof header, root.second.data(), root.second.size());
    }
    MMS::T_DUMP_FIELD_HEADER field;
    require(MMS::DumpHeaderInfo::prepareFieldHeader(&field) == 0);
    field.rootCount = uint32(roots.size());
    require(MMS::DumpHeaderInfo::adjustEndian(&field, order) == 0);
    std::memcpy(dump.data(), &field, sizeof field);
    return dump;
}

bool saveSeed(std::string const& folder, std::string const& name, std::vector<uint8> const& bytes) {
    std::string const path = folder + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    bool const ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing comes first so the file is closed even after a short write; a failed close also
    // counts as failure, since buffered bytes may be lost then.
    return std::fclose(f) == 0 && ok;
}

} // namespace MMS_test
