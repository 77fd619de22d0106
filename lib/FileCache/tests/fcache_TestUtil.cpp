/*
 * Gives the tests scratch folders, plain file access and hand-built block bytes. The put helpers
 * append to a buffer that the caller owns; block combines them into one padded block, and topBlock
 * and endBlock are built on block. concat then joins finished blocks into a file image for
 * writeFile. A scratch folder lives as long as its TempDir object.
 */
#include "fcache_TestUtil.h"

#include <dirent.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

namespace fcache_test {

TempDir::TempDir() {
    // mkdtemp replaces the X characters in place, so the string itself holds the final path
    // afterwards.
    std::string pattern = std::filesystem::temp_directory_path().string() + "/fcache_test_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    // The error_code overloads report failures without throwing, which matters inside a
    // destructor.
    std::error_code ec;
    // Permissions may have been narrowed by a test; open them so the tree can go.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // chmod follows links, so links are skipped to leave their targets alone. A folder is
        // opened up before the iterator's next step descends into it.
        if (!it->is_symlink()) {
            ::chmod(it->path().c_str(), it->is_directory() ? 0755 : 0644);
        }
    }
    std::filesystem::remove_all(m_path, ec);
}

void setMtime(const std::string& path, long seconds, long nanoseconds) {
    struct timespec ts[2];
    ts[0].tv_sec = seconds;
    ts[0].tv_nsec = nanoseconds;
    ts[1] = ts[0];
    // With AT_SYMLINK_NOFOLLOW a link gets the time itself, not the file it points to.
    if (::utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW) != 0) {
        throw std::runtime_error("utimensat failed: " + path);
    }
}

void makeLinkFixture(const std::string& dir) {
    std::filesystem::create_directories(dir);
    // Link targets are relative to dir, so a walk that follows either link comes back to dir again
    // and again.
    std::filesystem::create_directory_symlink(".", dir + "/self");
    std::filesystem::create_directory_symlink("..", dir + "/up");
    writeFile(dir + "/a", std::string("a"));
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeFile(const std::string& path, const std::string& text) {
    writeFile(path, bytesOf(text));
}

std::vector<std::string> listDir(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path)) {
        names.push_back(e.path().filename().string());
    }
    return names;
}

void put32(Bytes& out, uint32_t v) {
    // The high byte goes first: 0x01020304 is stored as 01 02 03 04.
    out.push_back(static_cast<unsigned char>(v >> 24));
    out.push_back(static_cast<unsigned char>(v >> 16));
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}

void putText(Bytes& out, const std::string& s, size_t width) {
    // Longer text is cut at width and shorter text is filled with zeros. Text of exactly width
    // bytes gets no closing zero.
    for (size_t i = 0; i < width; ++i) {
        out.push_back(i < s.size() ? static_cast<unsigned char>(s[i]) : 0);
    }
}

void putPadding(Bytes& out, size_t n) {
    // The outer remainder turns 4 into 0 for sizes already aligned: n = 8 adds nothing, n = 5 adds
    // 3.
    out.insert(out.end(), (4 - n % 4) % 4, 0);
}

Bytes block(const std::string& tag, size_t tagLength, const std::string& subTag, const Bytes& option,
            const Bytes& data) {
    Bytes out;
    putText(out, tag, tagLength);
    // The two tags share 24 bytes, so tagLength must not exceed 24, or the unsigned subtraction
    // wraps.
    putText(out, subTag, 24 - tagLength);
    // The size fields hold the lengths before padding.
    put32(out, static_cast<uint32_t>(option.size()));
    put32(out, static_cast<uint32_t>(data.size()));
    put32(out, 0);
    out.insert(out.end(), option.begin(), option.end());
    putPadding(out, option.size());
    out.insert(out.end(), data.begin(), data.end());
    putPadding(out, data.size());
    return out;
}

Bytes endBlock() {
    return block("#END", 24, "", {}, {});
}

Bytes topBlock(const std::string& fileType, const std::string& product, uint32_t version, const Bytes& uuid) {
    Bytes option;
    putText(option, product, 16);
    put32(option, version);
    Bytes id = uuid;
    // The id is cut or zero-filled to 16 bytes, so the option is 16 + 4 + 16 = 36 bytes and needs
    // no padding.
    id.resize(16, 0);
    option.insert(option.end(), id.begin(), id.end());
    return block("#ORVELL MBDF", 12, fileType, option, {});
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

Bytes bytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

}  // namespace fcache_test
