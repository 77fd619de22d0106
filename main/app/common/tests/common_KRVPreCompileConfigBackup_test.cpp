// The pre-compile configuration container: its bytes, the names it takes, and what a failure or a
// crash leaves in the folder.
#include "common_KRVCompilerFunc.h"
#include "common_KRVCompilerMbdfFunc.h"
#include "common_KRVPreCompileConfigBackupFunc.h"
#include "fcache_MBDF.h"
#include "fcache_MBDFFileBlock.h"
#include "hlib_TestFolder.h"
#include "hlib_TestHooks.h"
#include "info_BasaltProductInfo.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
// The same value comes back for a refused name, an absent folder and a stopped write, so the tests
// tell these apart by the folder's contents, the debug breaks and the log lines.
constexpr uint32 kFail = 0x80000000u;
// Compared whole with the file a debug break records, so it stands here without an extension.
const char kMbdfSource[] = "main/app/common/common_KRVCompilerMbdfFunc";
const char kName[] = "PreCompileConfig.json";

// Takes the block's output piece by piece. Appending keeps the order and makes the result
// independent of how many pieces the block is delivered in.
class Collect : public FILECACHE::MBDFFileBlock::IFileWriteStrategy {
public:
    uint32 write(const void* data, unsigned n, unsigned* written) override {
        text.append(static_cast<const char*>(data), n);
        // The count is an optional out parameter; reporting all n bytes tells the block that
        // nothing was cut short.
        if (written != nullptr)
            *written = n;
        return 0;
    }
    std::string text;
};

// The container's one file block, as a reader sees it.
struct Container {
    // Stays false until the whole file has been walked, so a reader that stopped halfway is
    // recognised even though some fields are already filled.
    bool ok = false;
    std::string fileType;
    std::string productName;
    unsigned version = 0;
    std::vector<uint8> uuid;
    // Counted because the fields below keep only the last block's values; the layout test asks for
    // exactly one.
    size_t fileBlocks = 0;
    std::string subTag;
    std::vector<uint8> option;
    std::string fileName;
    std::string text;
};

// Loads the file, copies the header fields and then each file block's fields and text into plain
// values, so the result outlives the reader. An absent or damaged file gives a Container whose ok
// is false.
Container readContainer(const std::string& path) {
    Container c;
    (void)FILECACHE::MBDFFileBlock::useThisBlock();
    FILECACHE::MBDF mbdf;
    if (HLIB_FAILED(mbdf.readAll(path.c_str(), true, nullptr, nullptr, 0)))
        return c;
    c.fileType = mbdf.fileType();
    c.productName = mbdf.productName();
    c.version = mbdf.productVersion();
    c.uuid.assign(mbdf.uuid(), mbdf.uuid() + mbdf.uuidSize());
    // The search resumes one past the block just found; starting again at the same position would
    // find that block for ever.
    for (auto it = mbdf.find<FILECACHE::MBDFFileBlock>(mbdf.begin(), nullptr); it != mbdf.end();
         it = mbdf.find<FILECACHE::MBDFFileBlock>(std::next(it), nullptr)) {
        FILECACHE::MBDFFileBlock* block = mbdf.blockPtr<FILECACHE::MBDFFileBlock>(it);
        if (block == nullptr)
            continue;
        ++c.fileBlocks;
        c.subTag = block->blockSubTag();
        c.option.assign(block->option(), block->option() + block->optionSize());
        c.fileName = block->fileName();
        Collect out;
        // Leaves with ok still false, although the header and the option are already copied.
        if (HLIB_FAILED(block->outputData(out)))
            return c;
        c.text = out.text;
    }
    c.ok = true;
    return c;
}

// The same sixteen bytes serve as the container's id and as the source of its mask. They are
// copied out while the variant is still alive.
std::vector<uint8> digestOf(const std::string& text) {
    HVariant v;
    (void)KRVCompilerFunc::calcConfigHash(text, v);
    bool ok = false;
    const unsigned char* p = v.toBinary(&ok);
    return std::vector<uint8>(p, p + 16);
}

// Sorted because directory iteration has no fixed order. Everything in the folder is listed, so a
// staging file left under any name would break the comparisons.
std::vector<std::string> listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The stream is a temporary, so the text is flushed and the file closed by the end of the
// statement.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class PreCompileBackup : public ::testing::Test {
protected:
    void SetUp() override {
        // In this style the child starts the program anew and runs SetUp and the test body again
        // up to the death statement. Whatever a test does before that statement therefore happens
        // in the child too.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        hlib_test::resetHooks();
        // The layout test expects the product name and version that this choice puts into the
        // header.
        ASSERT_EQ(BASALT::BasaltProductInfo::getInstance().setProductType(BASALT::PRODUCT_KRVA, false), 0u);
        // A death test's child works in its parent's folder, which goes when the test ends.
        ASSERT_FALSE(m_folder.path().empty());
        m_dir = m_folder.path();
    }
    // Passes the text together with its own digest, so the containers made through here carry a
    // mask derived from the digest, not the fixed one.
    uint32 create(const std::string& json, const char* name = kName) {
        const std::vector<uint8> hash = digestOf(json);
        return KRVCompilerMbdfFunc::createScrambledMbdfFile(m_dir.c_str(), name, json, hash.data(), 16);
    }
    std::string bin() const { return m_dir + "/PreCompileConfig.bin"; }

    hlib_test::TestFolder m_folder{"/tmp/krv_precompile_XXXXXX"};
    std::string m_dir;
};

TEST_F(PreCompileBackup, ContainerLayout) {
    const std::string json = "{\"compileResult\": {\"dspSystem\": {\"name\": \"KRVa\"}}}";
    // An older plain document under the name goes once the container stands.
    writeText(m_dir + "/" + kName, "{}");
    ASSERT_EQ(create(json), 0u);
    EXPECT_EQ(listing(m_dir), std::vector<std::string>{"PreCompileConfig.bin"});

    const Container c = readContainer(bin());
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.fileType, "Config");
    EXPECT_EQ(c.productName, "KRVa");
    EXPECT_EQ(c.version,
              BASALT::BasaltProductInfo::getInstance().version(BASALT::BasaltVersionInfo::VERSION_MAIN));
    const std::vector<uint8> hash = digestOf(json);
    EXPECT_EQ(c.uuid, hash);
    EXPECT_EQ(c.fileBlocks, 1u);
    EXPECT_EQ(c.subTag, "Config");
    uint8 mask = 0;
    for (uint8 b : hash)
        mask ^= b;
    // A digest whose bytes cancel out would get the fixed mask 0xA5 instead, and the option
    // expected below would then be wrong for a reason unrelated to the layout.
    ASSERT_NE(mask, 0);
    // Eight leading bytes with the mask as the fourth, then the 21 characters of the name, each
    // XORed with the mask, then one zero: 30 bytes in all. The closing zero is not masked.
    std::vector<uint8> option = {0x00, 0x15, 0x00, mask, 0x00, 0x00, 0x00, 0x08};
    for (char ch : std::string(kName))
        option.push_back(static_cast<uint8>(ch) ^ mask);
    option.push_back(0x00);
    EXPECT_EQ(c.option, option);
    EXPECT_EQ(c.fileName, kName);
    // Inflated and unmasked: the text and its terminating zero.
    EXPECT_EQ(c.text, json + std::string(1, '\0'));
}

TEST_F(PreCompileBackup, MaskFromTheDigest) {
    // The names give the XOR of the bytes: 1 ^ 2 ^ 3 ^ 0 is 0, which would mask nothing and is
    // replaced by 0xA5, while 0x0F ^ 0xF0 is 0xFF and is used as it is.
    const uint8 zero[4] = {1, 2, 3, 0};
    const uint8 one[2] = {0x0F, 0xF0};
    EXPECT_EQ(KRVCompilerMbdfFunc::maskOf(zero, 4), 0xA5);
    EXPECT_EQ(KRVCompilerMbdfFunc::maskOf(one, 2), 0xFF);
    // A null pointer with a length and a valid pointer with length 0 both count as having no
    // digest.
    EXPECT_EQ(KRVCompilerMbdfFunc::maskOf(nullptr, 16), 0xA5);
    EXPECT_EQ(KRVCompilerMbdfFunc::maskOf(one, 0), 0xA5);
    // Without a digest the container still opens, with the fixed mask.
    ASSERT_EQ(KRVCompilerMbdfFunc::createScrambledMbdfFile(m_dir.c_str(), kName, "", nullptr, 0), 0u);
    const Container c = readContainer(bin());
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.option[3], 0xA5);
    EXPECT_EQ(c.text, std::string(1, '\0'));
}

// Names are checked before anything is written.
TEST_F(PreCompileBackup, NamesTheContainerTakes) {
    struct Case {
        const char* name;
        bool accepted;
        const char* container;
    };
    // The trailing numbers are name lengths with the extension: 24 characters is the longest
    // accepted, 25 is refused. Only the last extension is exchanged, so a.b.json becomes a.b.bin.
    const std::vector<Case> cases = {
        {"ABCDEFGHIJKLMNOPQRST.json", false, nullptr},                 // 25
        {"ABCDEFGHIJKLMNOPQRS.json", true, "ABCDEFGHIJKLMNOPQRS.bin"}, // 24
        {"NoExtension", false, nullptr},
        {"", false, nullptr},
        {"a.b.json", true, "a.b.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Debug breaks add up, and a refusal is expected to leave exactly one.
        hlib_test::resetHooks();
        EXPECT_EQ(create("{}", c.name), c.accepted ? 0u : kFail);
        if (c.accepted) {
            EXPECT_EQ(listing(m_dir), std::vector<std::string>{c.container});
            EXPECT_EQ(readContainer(m_dir + "/" + c.container).fileName, c.name);
            // The next case compares the whole folder, so it has to start empty.
            fs::remove(m_dir + "/" + c.container);
        } else {
            EXPECT_TRUE(listing(m_dir).empty());
            EXPECT_EQ(hlib_test::debugBreaks().size(), 1u);
            EXPECT_EQ(hlib_test::debugBreaks()[0].file, kMbdfSource);
        }
    }
    EXPECT_EQ(KRVCompilerMbdfFunc::createScrambledMbdfFile(m_dir.c_str(), nullptr, "{}", nullptr, 0), kFail);
}

TEST_F(PreCompileBackup, InitialiseAndBackup) {
    KRV::KRVPreCompileConfigBackupFunc fresh;
    EXPECT_EQ(fresh.backup(), kFail);
    // A refused initialise leaves the object as unusable as before, which the second backup shows.
    // None of these refusals writes a log line.
    EXPECT_EQ(fresh.initialize(m_dir.c_str(), nullptr), kFail);
    EXPECT_EQ(fresh.backup(), kFail);
    EXPECT_TRUE(listing(m_dir).empty());
    EXPECT_TRUE(hlib_test::logLines().empty());

    KRV::KRVPreCompileConfigBackupFunc noFolder;
    // A null folder is accepted and kept as an empty string; only the name is required at this
    // point.
    EXPECT_EQ(noFolder.initialize(nullptr, kName), 0u);
    EXPECT_EQ(noFolder.folder(), "");
    EXPECT_EQ(noFolder.fileName(), kName);

    KRV::KRVPreCompileConfigBackupFunc backup;
    ASSERT_EQ(backup.initialize(m_dir, kName), 0u);
    ASSERT_EQ(backup.backup(), 0u);
    ASSERT_EQ(hlib_test::logLines().size(), 1u);
    EXPECT_EQ(hlib_test::logLines()[0].message,
              "[i] KRVPreCompileConfigBackupFunc::backup - saved. [PreCompileConfig.json]\n");
    const Container first = readContainer(bin());
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.text, KRVCompilerFunc::getPreCompileConfigJsonString() + std::string(1, '\0'));
    EXPECT_EQ(first.uuid, digestOf(KRVCompilerFunc::getPreCompileConfigJsonString()));
    // The same configuration, the same container.
    ASSERT_EQ(backup.backup(), 0u);
    // Compared by id and text instead of by the file's bytes. The single entry in the listing
    // shows that the container was replaced, not added beside the first.
    const Container second = readContainer(bin());
    EXPECT_EQ(second.uuid, first.uuid);
    EXPECT_EQ(second.text, first.text);
    EXPECT_EQ(listing(m_dir), std::vector<std::string>{"PreCompileConfig.bin"});
}

// A folder that does not exist: failure from both, the error line, nothing written.
TEST_F(PreCompileBackup, MissingFolder) {
    const std::string missing = m_dir + "/missing";
    EXPECT_EQ(KRVCompilerMbdfFunc::createScrambledMbdfFile(missing.c_str(), kName, "{}", nullptr, 0), kFail);
    KRV::KRVPreCompileConfigBackupFunc backup;
    // The folder is not checked here, so its absence shows only when the backup runs.
    ASSERT_EQ(backup.initialize(missing.c_str(), kName), 0u);
    // Drops what the direct call above may have recorded, so that the one line counted below
    // belongs to the backup.
    hlib_test::resetHooks();
    EXPECT_EQ(backup.backup(), kFail);
    ASSERT_EQ(hlib_test::logLines().size(), 1u);
    EXPECT_EQ(hlib_test::logLines()[0].message,
              "[E] KRVPreCompileConfigBackupFunc::backup - failed. [PreCompileConfig.json]\n");
    EXPECT_TRUE(listing(m_dir).empty());
}

// The container cannot be written (the file-size limit stops it after the staging file): the
// previous container stays, and neither the staging file nor a file under the name remains.
TEST_F(PreCompileBackup, ContainerWriteFailureKeepsThePreviousOne) {
    const std::string before = "{\"before\": 1}";
    ASSERT_EQ(create(before), 0u);
    const std::string after = "{\"after\": 2}";
    const std::vector<uint8> hash = digestOf(after);
    // Packs the new text with the mask the container will use, to learn the packed size
    // beforehand.
    KRVCompilerMbdfFunc::JsonCompressionHandler h(after);
    ASSERT_EQ(FILECACHE::MBDFAbstractBlock::compressData(h, 6, KRVCompilerMbdfFunc::maskOf(hash.data(), 16)),
              0u);
    // Eight bytes of room let the staging file through, but not the container, which also carries
    // the 16-byte digest and the 30-byte option.
    const rlim_t limit = h.output().size() + 8;
    auto scenario = [&] {
        // By default this signal kills the process at the limit. Ignored, it lets the write fail
        // with an error that the function can handle.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim;
        getrlimit(RLIMIT_FSIZE, &lim);
        // Only the soft limit is lowered, and only in the child, so the parent can read the folder
        // freely afterwards.
        lim.rlim_cur = limit;
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0)
            _exit(2);
        const uint32 r =
            KRVCompilerMbdfFunc::createScrambledMbdfFile(m_dir.c_str(), kName, after, hash.data(), 16);
        _exit(r == kFail ? 0 : 3);
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(listing(m_dir), std::vector<std::string>{"PreCompileConfig.bin"});
    EXPECT_EQ(readContainer(bin()).text, before + std::string(1, '\0'));
}

// Killed at random points of 20 backups: always the previous or the new container, never a file
// under the document's name.
TEST_F(PreCompileBackup, KilledDuringBackups) {
    // Round number and length both differ, from 2097 padding characters in round 1 to 3940 in
    // round 20, so a container can be matched to its round.
    auto text = [](int i) {
        return "{\"round\": " + std::to_string(i) + ", \"pad\": \"" + std::string(2000 + 97 * i, 'x') + "\"}";
    };
    // Each check leaves with its own exit code, so a failed run tells which rule was broken.
    auto scenario = [&] {
        if (create(text(0)) != 0)
            _exit(2);
        // How long one backup in a child takes here, to spread the kills over it.
        const auto t0 = std::chrono::steady_clock::now();
        const pid_t probe = fork();
        if (probe == 0)
            _exit(create(text(0)) == 0 ? 0 : 1);
        int probeStatus = 0;
        if (waitpid(probe, &probeStatus, 0) != probe || !WIFEXITED(probeStatus) ||
            WEXITSTATUS(probeStatus) != 0)
            _exit(3);
        const auto us =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
                .count();
        // A fixed seed repeats the random sequence, though the delays still scale with the
        // measured time.
        std::mt19937 random(20);
        int previous = 0;
        int finished = 0;
        for (int i = 1; i <= 20; ++i) {
            const pid_t pid = fork();
            if (pid == 0)
                _exit(create(text(i)) == 0 ? 0 : 1);
            // Waits up to one and a half times the measured duration: with 400 microseconds, 0 to
            // 600. Some kills can thus fall before, during or after the write.
            std::this_thread::sleep_for(std::chrono::microseconds(random() % (us + us / 2 + 1)));
            // A child that has already ended stays a zombie until the wait below, so its number
            // cannot have passed to another process.
            kill(pid, SIGKILL);
            int status = 0;
            if (waitpid(pid, &status, 0) != pid)
                _exit(4);
            for (const std::string& n : listing(m_dir))
                if (n == kName)
                    _exit(5);
            const Container c = readContainer(bin());
            if (!c.ok)
                _exit(6);
            // Judged by the container, not by the exit status: a child killed after the
            // replacement but before its exit counts as finished too, and its text becomes the one
            // the next round may fall back to.
            if (c.text == text(i) + std::string(1, '\0')) {
                previous = i;
                ++finished;
            } else if (c.text != text(previous) + std::string(1, '\0')) {
                _exit(7);
            }
        }
        // Goes to the stream the death test captures; the empty pattern below accepts whatever is
        // printed.
        std::fprintf(stderr, "%d of 20 backups finished before the kill\n", finished);
        _exit(0);
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

} // namespace
