// The component-library loader over temporary component folders holding the test libraries.
#include "kestrel_AudioComponentDLLRepository.h"
#include "kestrel_PDBParameterStrategy.h"

#include "hlib_TestHooks.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDB.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace KESTREL;

namespace {

namespace fs = std::filesystem;

// lines() compares the file of a recorded log line with this text for equality, so it has to match
// the loader's source path without an extension.
constexpr const char* kLoaderSource = "lib/kestrel/manager/kestrel_AudioComponentDLLRepository";
const std::string kHead = "[E] AudioComponentDLLRepository::initialize - ";

// Turns a key into the path of a built test library: "A_1" gives the plugin folder followed by
// "/libA_1.so".
std::string plugin(char const* key) {
    return std::string(KESTREL_TEST_PLUGIN_DIR) + "/lib" + key + ".so";
}

// Log lines are compared whole, so the quotes, the bracketed file name and the closing newline are
// all part of the expectation.
std::string missingLine(char const* function, std::string const& file) {
    return kHead + "GetDLLFunction \"" + function + "\" failed. (" + file + ")\n";
}

std::string foundLine(std::string const& name, int version) {
    return "[i] AudioComponentDLLRepository::initialize - KESTREL Component[" + name +
           " ver:" + std::to_string(version) + "] found.\n";
}

// A library with only the parameter-information function (the "T" variants): four missing lines,
// then the found line.
std::vector<std::string> onlyParamInfoLines(std::string const& file, std::string const& name = "T") {
    // The order matters, because the tests compare whole vectors. No line for
    // createParamInfoFunction appears, since these libraries do export it.
    return {missingLine("createCalcCoefFunction", file), missingLine("createAudioProcessFunction", file),
            missingLine("createLogicControlFunction", file), missingLine("createSignalFlowFunction", file),
            foundLine(name, 1)};
}

// Checks all eight pointers, so a record with a single leftover handle or object is not taken for
// the null record.
bool isNull(AudioComponentDLLHandles const& h) {
    return h.library == nullptr && h.createParamInfoFunction == nullptr &&
           h.createCalcCoefFunction == nullptr && h.createAudioProcessFunction == nullptr &&
           h.createLogicControlFunction == nullptr && h.createSignalFlowFunction == nullptr &&
           h.paramInfo == nullptr && h.strategy == nullptr;
}

// One fresh component folder per case; the repository and the type repository are emptied around it.
class Loader : public ::testing::Test {
protected:
    // Gives the case a folder of its own before emptying the shared state, since the repositories
    // are singletons that outlive a single case.
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/kestrel_loader.XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        m_root = m_dir = tmpl;
        reset();
    }
    // The repository lets go of its objects first, while the test's own handles still keep the
    // library code mapped. Those handles are closed next, and the folder goes last.
    void TearDown() override {
        (void)repo().finalize();
        (void)PDB::getComponentInfoRepository().clear();
        for (void* h : m_own)
            dlclose(h);
        // With an error_code, remove_all reports a failed deletion through it instead of throwing
        // a filesystem error out of TearDown.
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    static AudioComponentDLLRepository& repo() { return AudioComponentDLLRepository::singleton(); }
    // Also called in the middle of a test that loops over several libraries, because SetUp runs
    // once per case and not once per loop pass.
    void reset() {
        (void)repo().finalize();
        (void)PDB::getComponentInfoRepository().clear();
        hlib_test::resetHooks();
    }
    std::string path(std::string const& name) const { return m_dir + "/" + name; }
    // Each copy is a separate file, which dlopen treats as a library distinct from the original,
    // so what loaded() and live() report concerns the copy in this folder.
    void copy(std::string const& from, std::string const& name) const {
        fs::copy_file(from, path(name), fs::copy_options::overwrite_existing);
    }
    void write(std::string const& name, std::string const& text) const {
        // The temporary stream is destroyed at the end of the statement, so the text is flushed
        // and the file closed before the loader can look at it.
        std::ofstream(path(name), std::ios::binary) << text;
    }
    // Clears the hooks first, so lines() afterwards shows the output of this run alone, and adds
    // the "/" that the loader does not add itself.
    uint32 run() {
        hlib_test::resetHooks();
        return repo().initialize((m_dir + "/").c_str());
    }
    // The loader's log lines, whole.
    static std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (hlib_test::LogLine const& l : hlib_test::logLines())
            if (l.file == kLoaderSource)
                out.push_back(l.message);
        return out;
    }
    // The test's own handle on a copied library, kept until the end of the case.
    void* own(std::string const& name) {
        // Opening a file that is already loaded gives the same mapping with a higher reference
        // count. The handle therefore sees the same static counters as the loader's, and keeps
        // them readable after the loader has closed its own.
        void* h = dlopen(path(name).c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(nullptr, h) << dlerror();
        m_own.push_back(h);
        return h;
    }
    static int live(void* handle) {
        auto f = reinterpret_cast<int (*)()>(dlsym(handle, "testComponentLiveObjects"));
        EXPECT_NE(nullptr, f);
        // The -1 for a missing export can't be mistaken for a count of zero, so a check for "no
        // objects left" still fails.
        return f != nullptr ? f() : -1;
    }
    bool loaded(std::string const& name) const {
        // RTLD_NOLOAD gives a handle only if the library is already resident, so asking does not
        // load it. A successful answer still adds a reference, which the dlclose below gives back.
        void* h = dlopen(path(name).c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (h != nullptr)
            dlclose(h);
        return h != nullptr;
    }
    static std::vector<std::string> names() {
        // componentNames appends to the list it is given, so the list has to start out empty for
        // the result to be the repository's names alone.
        std::vector<std::string> n;
        EXPECT_EQ(0u, repo().componentNames(n));
        return n;
    }

    // The folder made by mkdtemp, which TearDown deletes. It stays fixed while m_dir may move down
    // into subfolders of it.
    std::string m_root;
    std::string m_dir;
    // Handles still to be closed by TearDown. A test that closes one itself must also take it out
    // of here, or it would be closed twice.
    std::vector<void*> m_own;
};

} // namespace

TEST(LoaderNaming, SuffixOfThisPlatform) {
    EXPECT_STREQ(".so", getSuffix());
}

TEST_F(Loader, EmptyFolder) {
    EXPECT_EQ(0u, run());
    EXPECT_TRUE(lines().empty());
    EXPECT_TRUE(names().empty());
}

TEST_F(Loader, FolderThatCannotBeListed) {
    std::string const missing = m_dir + "/none/";
    hlib_test::resetHooks();
    // A folder that can't be opened is a failure of the whole call, unlike a folder without
    // libraries or with unusable ones, which gives 0.
    EXPECT_EQ(0x80000000u, repo().initialize(missing.c_str()));
    EXPECT_EQ((std::vector<std::string>{kHead + "OpenDir failed. (" + missing + ")\n"}), lines());
    hlib_test::resetHooks();
    // A null folder fails with the same code and also logs a single line, whose text is left
    // unchecked.
    EXPECT_EQ(0x80000000u, repo().initialize(nullptr));
    EXPECT_EQ(1u, lines().size());
}

// Only "lib" + key + ".so" is taken, case-sensitively; everything else passes silently.
TEST_F(Loader, NamesThatAreTaken) {
    copy(plugin("A_1"), "libA_1.so");
    // Near misses of the pattern: no prefix, text after the suffix, another suffix, wrong case in
    // either part, and names too short to hold both, such as "lib.s". All of them are copies of a
    // loadable library, so it is the name alone that keeps them out.
    for (char const* other : {"A_1.so", "libA_1.so.1", "libA_1.dylib", "LIBA_1.so", "libA_1.SO", "libxy",
                              "lib.s", "lib", ".so", "liblib"})
        copy(plugin("A_1"), other);
    fs::create_directory(path("libdir.so.d"));
    EXPECT_EQ(0u, run());
    // Comparing the complete log also proves the silence about the other names: a single line
    // about any of them would make the vectors differ.
    EXPECT_EQ(onlyParamInfoLines("libA_1.so"), lines());
    EXPECT_EQ((std::vector<std::string>{"A_1"}), names());
    EXPECT_FALSE(loaded("libA_1.so.1"));
}

TEST_F(Loader, TheEmptyKey) {
    // Prefix and suffix meet with nothing between them, the shortest name that still fits the
    // pattern.
    copy(plugin("A_1"), "lib.so");
    EXPECT_EQ(0u, run());
    EXPECT_EQ(onlyParamInfoLines("lib.so"), lines());
    EXPECT_EQ((std::vector<std::string>{""}), names());
    EXPECT_NE(nullptr, repo().getHandles("").paramInfo);
}

// What each unusable library logs, and that nothing of it stays: objects released, library closed.
TEST_F(Loader, LibrariesThatAreSkipped) {
    struct Row {
        char const* key;
        std::vector<std::string> lines;
    };
    // None of the rows ends in a "found" line. The first library lacks the parameter-information
    // function. The second exports it and the signal-flow function, so three lines are expected,
    // and its rejection adds no line. The third logs the same four lines as a usable library with
    // parameter information alone, so here the missing "found" line is the sign of the skip.
    Row const rows[] = {
        {"SignalOnly_1",
         {missingLine("createParamInfoFunction", "libSignalOnly_1.so"),
          missingLine("createCalcCoefFunction", "libSignalOnly_1.so"),
          missingLine("createAudioProcessFunction", "libSignalOnly_1.so"),
          missingLine("createLogicControlFunction", "libSignalOnly_1.so")}},
        {"NullInfo_1",
         {missingLine("createCalcCoefFunction", "libNullInfo_1.so"),
          missingLine("createAudioProcessFunction", "libNullInfo_1.so"),
          missingLine("createLogicControlFunction", "libNullInfo_1.so")}},
        {"Refuse_1",
         {missingLine("createCalcCoefFunction", "libRefuse_1.so"),
          missingLine("createAudioProcessFunction", "libRefuse_1.so"),
          missingLine("createLogicControlFunction", "libRefuse_1.so"),
          missingLine("createSignalFlowFunction", "libRefuse_1.so")}},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.key);
        reset();
        // The path grows with each pass: the second library lies in SignalOnly_1/NullInfo_1 under
        // the root. Each folder scanned therefore holds one library, and the parent is not scanned
        // again.
        m_dir += std::string("/") + r.key;
        fs::create_directory(m_dir);
        std::string const name = std::string("lib") + r.key + ".so";
        copy(plugin(r.key), name);
        // Skipping a library is no error for the call as a whole.
        EXPECT_EQ(0u, run());
        EXPECT_EQ(r.lines, lines());
        EXPECT_TRUE(names().empty());
        EXPECT_TRUE(isNull(repo().getHandles(r.key)));
        EXPECT_FALSE(PDB::getComponentInfoRepository().getComponentInfo("T", 1).isValid());
        EXPECT_FALSE(loaded(name));

        // Read through a handle of the test's own, the library shows no object left alive.
        void* const mine = own(name);
        // After the first run the library was unloaded and its counters went with it. With the
        // test's handle held, a second run works on a mapping that stays, so the count read
        // afterwards is the one this run left behind.
        EXPECT_EQ(0u, repo().finalize());
        EXPECT_EQ(0u, run());
        EXPECT_EQ(0, live(mine));
    }
}

TEST_F(Loader, FilesThatAreNoLibraries) {
    write("libjunk.so", "not a library\n");
    copy(plugin("A_1"), "libA_1.so");
    EXPECT_EQ(0u, run());
    std::vector<std::string> got = lines();
    // Five lines come from libA_1.so and one from the junk file.
    ASSERT_EQ(6u, got.size());
    // The listing's order decides which comes first.
    std::string const junk = got[0].find("DLLOpen") != std::string::npos ? got[0] : got[5];
    // The five lines of the good library follow one another, so the junk line is either first or
    // last. Taking it out leaves a list that can be compared whole.
    got.erase(std::find(got.begin(), got.end(), junk));
    EXPECT_EQ(onlyParamInfoLines("libA_1.so"), got);
    // The text between the brackets comes from the system, so the fixed start, the fixed end and
    // the presence of the full path are checked separately.
    std::string const open = kHead + "DLLOpen failed. (libjunk.so)  [";
    EXPECT_EQ(open, junk.substr(0, open.size()));
    EXPECT_NE(std::string::npos, junk.find(path("libjunk.so")));
    EXPECT_EQ("]\n", junk.substr(junk.size() - 2));
    EXPECT_EQ((std::vector<std::string>{"A_1"}), names());
}

// The descriptor's parser reports on standard output; the library stays loaded and recorded.
TEST_F(Loader, DescriptorThatDoesNotParse) {
    copy(plugin("BadDesc_1"), "libBadDesc_1.so");
    testing::internal::CaptureStdout();
    EXPECT_EQ(0u, run());
    std::string const printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, printed.find("message: ")) << printed;
    std::vector<std::string> const got = lines();
    ASSERT_FALSE(got.empty());
    // Name and version come from the descriptor and are empty and 0 here, while the key in the
    // next check comes from the file name and is unaffected.
    EXPECT_EQ(foundLine("", 0), got.back());
    EXPECT_EQ((std::vector<std::string>{"BadDesc_1"}), names());
    AudioComponentDLLHandles const& h = repo().getHandles("BadDesc_1");
    EXPECT_NE(nullptr, h.library);
    EXPECT_NE(nullptr, h.paramInfo);
    EXPECT_NE(nullptr, h.strategy);
    EXPECT_TRUE(loaded("libBadDesc_1.so"));
}

TEST_F(Loader, ProbeBindsAllFiveAndFinalizeReleasesEverything) {
    copy(plugin("Probe_1"), "libProbe_1.so");
    // Opened before the run, so that the object count can be read while the repository holds the
    // library and again after it has let go.
    void* const mine = own("libProbe_1.so");
    EXPECT_EQ(0u, run());
    EXPECT_EQ((std::vector<std::string>{foundLine("Probe", 1)}), lines());
    AudioComponentDLLHandles const& h = repo().getHandles("Probe_1");
    EXPECT_NE(nullptr, h.library);
    EXPECT_NE(nullptr, h.createParamInfoFunction);
    EXPECT_NE(nullptr, h.createCalcCoefFunction);
    EXPECT_NE(nullptr, h.createAudioProcessFunction);
    EXPECT_NE(nullptr, h.createLogicControlFunction);
    EXPECT_NE(nullptr, h.createSignalFlowFunction);
    ASSERT_NE(nullptr, h.paramInfo);
    // Exactly the queried reference is held: one addRef brings the count to 2.
    EXPECT_EQ(2u, h.paramInfo->addRef());
    // Gives back the reference taken for the check. Otherwise the object would survive finalize
    // and the later count of zero would fail.
    EXPECT_EQ(1u, h.paramInfo->release());
    auto const* strategy = dynamic_cast<PDBParameterStrategy const*>(h.strategy);
    ASSERT_NE(nullptr, strategy);
    // The strategy must wrap the very object in the record, not a second one created from the same
    // library.
    EXPECT_EQ(h.paramInfo, strategy->paramInfo());
    PDB::ComponentInfo const& type = PDB::getComponentInfoRepository().getComponentInfo("Probe", 1);
    ASSERT_TRUE(type.isValid());
    EXPECT_EQ(h.strategy, type.parameterStrategy());
    // Shows that the counter does move, which gives the zero after finalize its meaning.
    EXPECT_GT(live(mine), 0);

    // Unknown and null keys answer the all-null record.
    EXPECT_TRUE(isNull(repo().getHandles("Nope_1")));
    EXPECT_TRUE(isNull(repo().getHandles(nullptr)));
    // Goes through the const overload, and differs from the loaded key in the case of one letter,
    // so it also shows that keys are case-sensitive.
    EXPECT_TRUE(isNull(static_cast<AudioComponentDLLRepository const&>(repo()).getHandles("probe_1")));

    // Names are appended to what the list holds.
    std::vector<std::string> list{"x"};
    EXPECT_EQ(0u, repo().componentNames(list));
    EXPECT_EQ((std::vector<std::string>{"x", "Probe_1"}), list);

    EXPECT_EQ(0u, repo().finalize());
    EXPECT_EQ(0, live(mine));
    EXPECT_TRUE(isNull(repo().getHandles("Probe_1")));
    EXPECT_TRUE(names().empty());
    // Finalizing an already empty repository succeeds too, which SetUp and TearDown depend on.
    EXPECT_EQ(0u, repo().finalize());
    // The test's own reference has to go before loaded() can tell whether the repository closed
    // its handle. Clearing the list then keeps TearDown from closing this one again.
    dlclose(mine);
    m_own.clear();
    EXPECT_FALSE(loaded("libProbe_1.so"));
}

// Two libraries of one type: both keys are kept, the database keeps the type of the one found first.
TEST_F(Loader, TwoLibrariesWithOneType) {
    copy(plugin("A_1"), "libA_1.so");
    copy(plugin("B_1"), "libB_1.so");
    EXPECT_EQ(0u, run());
    // The file named in the first lines is the library whose "found" line came first.
    std::vector<std::string> const got = lines();
    ASSERT_EQ(10u, got.size());
    // Folder listing order is not fixed, so the expectations are built from whichever library was
    // reported first.
    std::string const first = got[0].find("(libA_1.so)") != std::string::npos ? "A_1" : "B_1";
    std::string const second = first == "A_1" ? "B_1" : "A_1";
    std::vector<std::string> expected = onlyParamInfoLines("lib" + first + ".so");
    for (std::string const& l : onlyParamInfoLines("lib" + second + ".so"))
        expected.push_back(l);
    EXPECT_EQ(expected, got);
    // The keys come out in this order whichever library was found first.
    EXPECT_EQ((std::vector<std::string>{"A_1", "B_1"}), names());
    // The type's "Gain" default names the library it came from.
    PDB::ComponentInfo const& type = PDB::getComponentInfoRepository().getComponentInfo("T", 1);
    ASSERT_TRUE(type.isValid());
    // The default is 1 in the library A_1 and 2 in B_1, so the value tells which of them supplied
    // the registered type.
    EXPECT_EQ(first == "A_1" ? 1 : 2, type.paramInfo(2).defaultValue().toInt32());
    EXPECT_EQ(repo().getHandles(first.c_str()).strategy, type.parameterStrategy());
}

// Names are joined to the folder text as it is: without the trailing "/" every path is wrong.
TEST_F(Loader, FolderWithoutTrailingSlash) {
    copy(plugin("A_1"), "libA_1.so");
    copy(plugin("Probe_1"), "libProbe_1.so");
    write("libjunk.so", "x");
    hlib_test::resetHooks();
    // Calls initialize directly, because run() would add the slash. The folder can still be
    // listed, but a joined path reads like "/tmp/kestrel_loader.abc123libA_1.so", so opening fails
    // for all three files while the call returns 0.
    EXPECT_EQ(0u, repo().initialize(m_dir.c_str()));
    std::vector<std::string> const got = lines();
    ASSERT_EQ(3u, got.size());
    // rfind with position 0 can match at the start alone, which makes this a test for the prefix.
    for (std::string const& l : got)
        EXPECT_EQ(0u, l.rfind(kHead + "DLLOpen failed. (lib", 0)) << l;
    EXPECT_TRUE(names().empty());
}
