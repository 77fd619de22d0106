// Shared helpers of the file-cache tests: a scratch folder and hand-built block bytes.
#ifndef FCACHE_TESTUTIL_H
#define FCACHE_TESTUTIL_H

#include <cstdint>
#include <string>
#include <vector>

namespace fcache_test {

typedef std::vector<unsigned char> Bytes;

// A fresh folder below the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

Bytes readFile(const std::string& path);
void writeFile(const std::string& path, const Bytes& bytes);
void writeFile(const std::string& path, const std::string& text);
std::vector<std::string> listDir(const std::string& path);

void put32(Bytes& out, uint32_t v);
void putText(Bytes& out, const std::string& s, size_t width);
void putPadding(Bytes& out, size_t n);
// A block laid out by hand: tag area (tag in tagLength bytes, sub-tag in the rest), sizes, reserved,
// option and data each zero-padded to 4.
Bytes block(const std::string& tag, size_t tagLength, const std::string& subTag, const Bytes& option,
            const Bytes& data);
Bytes endBlock();
Bytes topBlock(const std::string& fileType, const std::string& product, uint32_t version, const Bytes& uuid);
// Sets a path's modification (and access) time exactly, so no test has to wait for the clock.
void setMtime(const std::string& path, long seconds, long nanoseconds = 0);
// In dir: "self" -> ".", "up" -> "..", and a file "a".
void makeLinkFixture(const std::string& dir);
Bytes concat(std::initializer_list<Bytes> parts);
Bytes bytesOf(const std::string& s);

}  // namespace fcache_test

#endif  // FCACHE_TESTUTIL_H
