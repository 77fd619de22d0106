// The compile option, the processing and memory accounting, the capacity checks and the documents,
// over a real component collection of test libraries that report figures per DSP name.
#include "common_KRVCompilerFunc.h"
#include "common_KRVConfigFunc.h"
#include "common_KRVPreCompileConfigBackupFunc.h"
#include "fcache_MBDF.h"
#include "hlib_TestHooks.h"
#include "info_BasaltProductInfo.h"
#include "kestrel_AudioComponent.h"
#include "kestrel_AudioComponentCollection.h"
#include "kestrel_AudioConfig.h"
#include "kestrel_Config.h"
#include "logic_LogicComponentCollection.h"
#include "oswrap.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"
#include "tms_SystemThread.h"
#include "tms_ThreadRepository.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
// Database ids, used both as the id given to createPDB and as the index into PDB::gPDBCollection,
// so the two uses have to agree.
constexpr uint32 kSetup = 2;
constexpr uint32 kVDLocalSetup = 5;
// Compared for equality with the file recorded for a debug break, so it carries no extension and
// must change together with the name the breaks report.
const char kCompilerSource[] = "main/app/common/common_KRVCompilerFunc";

KESTREL::AudioComponentCollection& collection() {
    return KESTREL::AudioComponentCollection::singleton();
}

// The collection receives a pointer to this object in beginByThread; answering 0 accepts a
// configuration change without doing anything.
class NoCallback : public KESTREL::IAudioComponentCallback {
public:
    uint32 rawCallbackChangeAudioComponentConfig() override { return 0; }
};

// Counts the recorded debug breaks of one source. A test that wants only its own breaks calls
// resetHooks first.
size_t breaksIn(const char* file) {
    size_t n = 0;
    for (const auto& b : hlib_test::debugBreaks())
        n += b.file == file;
    return n;
}

// Builds the whole environment anew for each test: device databases, component databases, logic
// collection, configuration store, then the audio collection over a private folder of libraries.
// TearDown takes it down from the collection backwards, so nothing outlives what it was built on.
class Accounting : public ::testing::Test {
protected:
    static void SetUpTestSuite() { (void)oswrap_init(); }
    // Later suites start the layer themselves and expect to find it stopped.
    static void TearDownTestSuite() { (void)oswrap_exit(); }

    // The order matters: the repository is emptied before descriptors are added, and the databases
    // exist before the collection starts. ASSERT macros inside the static helpers end only the
    // helper, so SetUp itself runs on after such a failure.
    void SetUp() override {
        hlib_test::resetHooks();
        product(BASALT::PRODUCT_KRVA);
        (void)PDB::getComponentInfoRepository().clear();
        device(kSetup, "Setup", m_setupLock);
        device(kVDLocalSetup, "VDLocalSetup", m_localLock);
        // The component databases get their own mutexes. These are fixture members passed by
        // address, so the databases have to be destroyed in TearDown, before the members go.
        ASSERT_EQ(PDB::createPDB(KESTREL::kComponentPDBInstance, "Component", &m_lock, 0), 0u);
        ASSERT_EQ(PDB::createPDB(KESTREL::kComponentFTPDBInstance, "ComponentFT", &m_lockFT, 0), 0u);
        (void)LogicCtrl::LogicComponentCollection::singleton().initialize();
        ASSERT_EQ(KESTREL::AudioConfigDB::singleton().initialize(), 0u);
        // The process id in the name keeps test processes running at the same time out of each
        // other's folder.
        m_folder = fs::temp_directory_path() / ("krv_compiler_" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
        // A key is the component name plus the major version, so "Worker_1" becomes libWorker_1.so
        // and matches add("Worker", ...), which passes version 1. A new test component needs its
        // key here before add() can find it.
        for (const char* key : {"Worker_1", "Plain_1", "MatrixMixer_1", "DanteIn_1", "DanteOut_1"})
            fs::copy_file(std::string(KESTREL_RESOURCE_PLUGIN_DIR) + "/lib" + key + ".so",
                          m_folder / (std::string("lib") + key + ".so"),
                          fs::copy_options::overwrite_existing);
        // Velum is copied from its own build path, not from the folder of the test plugins.
        fs::copy_file(VELUM_1_MODULE_PATH, m_folder / "libVelum_1.so", fs::copy_options::overwrite_existing);
        ASSERT_EQ(collection().initialize((m_folder.string() + "/").c_str(), 4), 0u);
        // Pairs with endByThread in TearDown; m_cb has to stay alive between the two.
        ASSERT_EQ(collection().beginByThread(&m_cb), 0u);
        // A second reset, so that breaks and log lines recorded while the environment was starting
        // do not enter a test's counts.
        hlib_test::resetHooks();
    }
    // Runs against the order of SetUp: the thread's use ends before the collection is finalized,
    // and the library folder is deleted only after that.
    void TearDown() override {
        (void)collection().endByThread();
        (void)collection().finalize();
        (void)KESTREL::AudioConfigDB::singleton().clearAudioConfig();
        (void)KESTREL::AudioConfigDB::singleton().finalize();
        (void)LogicCtrl::LogicComponentCollection::singleton().finalize();
        // Ids are walked over the whole collection and unused slots skipped, so a database that a
        // test creates itself is destroyed as well. EXPECT instead of ASSERT lets the loop and the
        // remaining cleanup go on after a failure.
        for (uint32 id = 0; id < PDB::gPDBCollection.size(); ++id)
            if (PDB::gPDBCollection[id].isValid()) {
                EXPECT_EQ(PDB::destroyPDB(id), 0u);
            }
        (void)PDB::gPDBCollection.clear();
        (void)PDB::getComponentInfoRepository().clear();
        // With an error code remove_all reports a failure there instead of throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(m_folder, ec);
        // The product type lives in a singleton, so a test that switched it must not leave it
        // changed for the next one.
        product(BASALT::PRODUCT_KRVA);
    }

    // A device database of the shipped descriptor, holding component 0.
    static void device(uint32 id, const char* name, PDB::ReadWriteMutex& lock) {
        // For "Setup" this reads Setup_1.json whole. A file that cannot be opened gives an empty
        // text, and the validity check on the parsed result follows before anything is registered.
        std::ifstream in(std::string(VELUM_DESCRIPTOR_SOURCE_DIR) + "/" + name + "_1.json", std::ios::binary);
        const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const PDB::ComponentInfo info = PDB::parseComponentInfoJSON(json.c_str());
        ASSERT_TRUE(info.isValid());
        // The descriptor goes into the repository first, because addComponent below names the
        // component by name and version only.
        ASSERT_EQ(PDB::getComponentInfoRepository().addComponentInfo(info), 0u);
        ASSERT_EQ(PDB::createPDB(id, name, &lock, 0), 0u);
        // Component 0 is the one that set() and get() resolve their addresses against.
        ASSERT_EQ(PDB::gPDBCollection[id].addComponent(PDB::UniqId(0), name, 1, 0, 0, 0), 0u);
    }
    static void product(BASALT::ProductType type) {
        ASSERT_EQ(BASALT::BasaltProductInfo::getInstance().setProductType(type, false), 0u);
    }
    // Writes element 0, 0 of a parameter of component 0. The address is looked up anew on each
    // call, so no id is kept from one test's database to the next.
    static void set(uint32 db, const char* address, uint32 value) {
        PDB::IParameterDB& d = PDB::gPDBCollection[db];
        ASSERT_EQ(d.setUInt32(d.getAddressId(PDB::UniqId(0), address), 0, 0, value, 0), 0u);
    }
    static uint32 get(uint32 db, const char* address) {
        PDB::IParameterDB& d = PDB::gPDBCollection[db];
        unsigned int r = 0;
        return d.getUInt32(d.getAddressId(PDB::UniqId(0), address), 0, 0, nullptr, 0, &r);
    }
    // Adds version 1 of a library copied in SetUp, 1 x 1 unless told otherwise. The streamed name
    // and id tell which of several calls failed.
    static void add(const char* name, uint32 uniqID, uint32 numX = 1, uint32 numY = 1) {
        ASSERT_EQ(collection().addComponent(name, 1, uniqID, numX, numY), 0u) << name << " " << uniqID;
    }
    // Stores a configuration made from defaults with just the capacity filled in. The overloads
    // that take no capacity argument read it from there.
    static void capacity(uint32 c) {
        KESTREL::AudioConfig config;
        config.dspSystem.capacity = c;
        ASSERT_EQ(KESTREL::AudioConfigDB::singleton().setAudioConfig(config), 0u);
    }

    NoCallback m_cb;
    PDB::ReadWriteMutex m_lock;
    PDB::ReadWriteMutex m_lockFT;
    PDB::ReadWriteMutex m_setupLock;
    PDB::ReadWriteMutex m_localLock;
    fs::path m_folder;
};

TEST_F(Accounting, CompileOption) {
    // Automatic: the object component decides.
    EXPECT_EQ(KRVCompilerFunc::setCompileOption(-1), 0u);
    // With no Velum in the collection, -1 resolves to 0, and the resolved value is what reaches
    // the database, not the -1.
    EXPECT_EQ(get(kSetup, "CompileOption"), 0u);
    add("Velum", 1, 2, 2);
    EXPECT_EQ(KRVCompilerFunc::setCompileOption(-1), 1u);
    EXPECT_EQ(get(kSetup, "CompileOption"), 1u);
    EXPECT_EQ(KRVCompilerFunc::getCompileOption(), 1u);
    // The value comes back whole; its lowest bit is stored.
    EXPECT_EQ(KRVCompilerFunc::setCompileOption(6), 6u);
    // 6 is binary 110, so bit 0 is stored; 3 below is binary 11, so 1 is stored. The return value
    // of the setter and a later getCompileOption can therefore differ.
    EXPECT_EQ(get(kSetup, "CompileOption"), 0u);
    EXPECT_EQ(KRVCompilerFunc::getCompileOption(), 0u);
    EXPECT_EQ(KRVCompilerFunc::setCompileOption(3), 3u);
    EXPECT_EQ(KRVCompilerFunc::getCompileOption(), 1u);
}

TEST_F(Accounting, ProcessingResourceTotals) {
    // The sub flag says whether the sub-thread share is to be counted in the total.
    struct Case {
        BASALT::ProductType type;
        uint32 capacity;
        bool sub;
        uint32 total;
    };
    // The total is a number of cores times the steps per core. Only KRVb gains a fifth core from
    // the flag, 1499995 against 1199996 steps; KRVa stays at 1199996 either way. Capacity 100 has
    // no entry and gives 0.
    const std::vector<Case> cases = {
        {BASALT::PRODUCT_KRVB, 128, false, 4 * 299999},
        {BASALT::PRODUCT_KRVB, 128, true, 5 * 299999},
        {BASALT::PRODUCT_KRVA, 128, false, 4 * 299999},
        {BASALT::PRODUCT_KRVA, 128, true, 4 * 299999},
        {BASALT::PRODUCT_KRVF, 320, true, 3 * 16777217u},
        {BASALT::PRODUCT_KRVC, 64, true, 4 * 299999},
        {BASALT::PRODUCT_KRVB, 100, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.capacity) + (c.sub ? " sub" : ""));
        product(c.type);
        EXPECT_EQ(KRVCompilerFunc::getTotalProcessingResource(c.capacity, c.sub), c.total);
    }
    // Without a capacity argument: the stored configuration's.
    product(BASALT::PRODUCT_KRVB);
    capacity(192);
    EXPECT_EQ(KRVCompilerFunc::getDeviceCapacity(), 192u);
    // A literal true selects the overload taking only the flag; the capacity is then the 192
    // stored above, giving 1499995 for KRVb.
    EXPECT_EQ(KRVCompilerFunc::getTotalProcessingResource(true), 5u * 299999);
    EXPECT_EQ(KRVCompilerFunc::getProcessingResourcePerCore(), 299999u);
}

// 1000 steps and 800 on a sub-thread: spread over KRVb's 8 efficiency cores, whole on KRVa.
TEST_F(Accounting, UsageWithSubThreadSteps) {
    add("Worker", 10);
    add("Plain", 11);
    struct Case {
        BASALT::ProductType type;
        uint32 worker;
        uint32 total;
        uint32 percentAt64;
    };
    // Worker on KRVb: 1000 + 800 / 8 = 1100; on KRVa: 1000 + 800 = 1800. Plain adds 1000 to
    // either. 2100 of 1499995 is about 0.14 percent and 2800 of 1199996 about 0.23, and both come
    // out as 1.
    const std::vector<Case> cases = {
        // 2100 of 5 x 299999 and 2800 of 4 x 299999, rounded up.
        {BASALT::PRODUCT_KRVB, 1100, 2100, 1},
        {BASALT::PRODUCT_KRVA, 1800, 2800, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        product(c.type);
        // The flag is an in-out argument: callees set it to true and otherwise leave it alone, so
        // one variable can gather the answer over several components. It has to start as false.
        bool sub = false;
        EXPECT_EQ(KRVCompilerFunc::getProcessingResourceUsage(11, sub), 1000u);
        EXPECT_FALSE(sub);
        EXPECT_EQ(KRVCompilerFunc::getProcessingResourceUsage(10, sub), c.worker);
        EXPECT_TRUE(sub);
        // Never cleared by a component without sub-thread steps.
        EXPECT_EQ(KRVCompilerFunc::getProcessingResourceUsage(11, sub), 1000u);
        EXPECT_TRUE(sub);
        bool total = false;
        EXPECT_EQ(KRVCompilerFunc::getTotalProcessingResourceUsage(total), c.total);
        EXPECT_TRUE(total);
        EXPECT_EQ(KRVCompilerFunc::getTotalProcessingResourceUsagePercent(64), c.percentAt64);
        // An unknown id counts as 0 steps and leaves the flag untouched.
        bool none = false;
        EXPECT_EQ(KRVCompilerFunc::getProcessingResourceUsage(12345, none), 0u);
        EXPECT_FALSE(none);
    }
    // The special compile asks for the special figure.
    product(BASALT::PRODUCT_KRVA);
    (void)KRVCompilerFunc::setCompileOption(1);
    // With the option at 1, Plain reports 1 step instead of 1000, which shows that the stored
    // option picks the figure requested from the library.
    bool sub = false;
    EXPECT_EQ(KRVCompilerFunc::getProcessingResourceUsage(11, sub), 1u);
    (void)KRVCompilerFunc::setCompileOption(0);
    // No capacity entry: 10000 after a debug break.
    hlib_test::resetHooks();
    // 10000 percent takes the place of a division by a total of 0, so a capacity without an entry
    // reads as far over the limit and not as free.
    EXPECT_EQ(KRVCompilerFunc::getTotalProcessingResourceUsagePercent(100), 10000u);
    EXPECT_GE(breaksIn(kCompilerSource), 1u);
    capacity(64);
    // 1000 steps are less than one percent even of a single core's 299999, so the 1 comes from
    // rounding up.
    EXPECT_EQ(KRVCompilerFunc::getProcessingResourceUsagePercent(11), 1u);
    EXPECT_EQ(KRVCompilerFunc::getTotalProcessingResourceUsagePercent(), 1u);
    // A stored capacity of 0 has no entry either, so the overload without a capacity ends in the
    // same 10000.
    capacity(0);
    EXPECT_EQ(KRVCompilerFunc::getProcessingResourceUsagePercent(11), 10000u);
}

TEST_F(Accounting, MemorySizesPerDspName) {
    add("Worker", 10, 2, 3);
    add("Plain", 11, 4, 1);
    struct Case {
        BASALT::ProductType type;
        uint32 main;
    };
    // KRVf's name has no figure of its own: the library's "KRVa CPU" figure stands in.
    for (const Case& c : std::vector<Case>{
             {BASALT::PRODUCT_KRVB, 100}, {BASALT::PRODUCT_KRVA, 200}, {BASALT::PRODUCT_KRVF, 200}}) {
        product(c.type);
        EXPECT_EQ(KRVCompilerFunc::getComponentMemorySize(10, "mainMemory"), c.main);
        // Both components report the same main memory figure, whatever their size, hence twice the
        // figure of one.
        EXPECT_EQ(KRVCompilerFunc::getTotalComponentMemorySize("mainMemory"), 2 * c.main);
    }
    // DSP memory grows with the size: 2 x 3 = 6 for Worker and 4 x 1 = 4 for Plain, 10 together.
    // An id not in the collection gives 0.
    EXPECT_EQ(KRVCompilerFunc::getComponentMemorySize(10, "dspMemory"), 6u);
    EXPECT_EQ(KRVCompilerFunc::getTotalComponentMemorySize("dspMemory"), 10u);
    EXPECT_EQ(KRVCompilerFunc::getComponentMemorySize(99, "dspMemory"), 0u);
}

TEST_F(Accounting, ComponentsOverTheSizeLimit) {
    // 128 x 64 is beyond the limit of capacity 64 and within that of 128, so 128 is the smallest
    // capacity that reports nothing.
    add("MatrixMixer", 5, 128, 64);
    EXPECT_EQ(KRVCompilerFunc::getComponentsOverSizeLimitByCapacity(64, false), std::vector<uint32>{5});
    EXPECT_TRUE(KRVCompilerFunc::getComponentsOverSizeLimitByCapacity(128, false).empty());
    EXPECT_EQ(KRVCompilerFunc::getMinCapacityNoComponentOverSizeLimit(false), 128u);

    // An audio-network input beyond the capacity's channels counts only with the port check and
    // only when something leaves it.
    add("DanteIn", 60005);
    // The two inputs bracket the limit: at capacity 64, 60005 is reported once connected and 60004
    // is not.
    add("DanteIn", 60004);
    add("Plain", 20);
    // Neither input has a connection yet, so even with the port check only the mixer is listed.
    EXPECT_EQ(KRVCompilerFunc::getComponentsOverSizeLimitByCapacity(64, true), std::vector<uint32>{5});
    ASSERT_EQ(collection().addConnection(60005, 0, 20, 0), 0u);
    ASSERT_EQ(collection().addConnection(60004, 0, 20, 0), 0u);
    // The comparison is sensitive to order; the ids come back ascending.
    EXPECT_EQ(KRVCompilerFunc::getComponentsOverSizeLimitByCapacity(64, true),
              (std::vector<uint32>{5, 60005}));
    EXPECT_EQ(KRVCompilerFunc::getComponentsOverSizeLimitByCapacity(64, false), std::vector<uint32>{5});
    EXPECT_TRUE(KRVCompilerFunc::getComponentsOverSizeLimitByCapacity(128, true).empty());
    // Outputs count by what reaches them.
    add("DanteOut", 60105);
    EXPECT_EQ(KRVCompilerFunc::getComponentsOverSizeLimitByCapacity(64, true),
              (std::vector<uint32>{5, 60005}));
    // For an output the incoming side decides: unconnected, 60105 was left out above, and this
    // link from Plain brings it in.
    ASSERT_EQ(collection().addConnection(20, 0, 60105, 0), 0u);
    EXPECT_EQ(KRVCompilerFunc::getComponentsOverSizeLimitByCapacity(64, true),
              (std::vector<uint32>{5, 60005, 60105}));
    capacity(64);
    // The overload without a capacity takes the 64 just stored and has to agree with the explicit
    // call before it.
    EXPECT_EQ(KRVCompilerFunc::getComponentsOverSizeLimitByCapacity(true),
              (std::vector<uint32>{5, 60005, 60105}));

    // Too large for every capacity: 256 all the same.
    add("MatrixMixer", 6, 300, 300);
    // A result of 256 therefore does not prove that everything fits; a caller who needs to know
    // asks getComponentsOverSizeLimitByCapacity for that capacity.
    EXPECT_EQ(KRVCompilerFunc::getMinCapacityNoComponentOverSizeLimit(false), 256u);
}

// The public builders over the collection and the setup databases.
TEST_F(Accounting, PreCompileDocumentOfTheCollection) {
    // Nothing has written Config/DesiredFs yet, so this is the value the Setup database starts
    // with.
    EXPECT_EQ(KRVCompilerFunc::getFsSetup(), 48000u);
    HVariant digest;
    (void)KRVCompilerFunc::calcConfigHash(KRVCompilerFunc::getPreCompileConfigJsonString(), digest);
    // Pins the digest of the document for an empty collection on KRVa. A deliberate change to the
    // generated text, be it layout or key order, needs these bytes renewed.
    const unsigned char expected[16] = {0x74, 0x55, 0x9b, 0x4c, 0x33, 0xe6, 0xdd, 0x9f,
                                        0x8d, 0x04, 0x62, 0x7c, 0x1a, 0x6f, 0xd1, 0xb0};
    EXPECT_TRUE(digest == HVariant(expected, 16));

    // Added out of id order on purpose of the check below: the document lists 1, 60801, 62001, in
    // ascending id order and not in order of insertion.
    add("Velum", 1, 2, 2);
    add("Worker", 62001);
    add("Plain", 60801);
    set(kSetup, "Config/DesiredFs", 96000);
    const std::string text = KRVCompilerFunc::getPreCompileConfigJsonString();
    const KESTREL::AudioConfig read = KESTREL::parseAudioConfigJSON(text.c_str());
    // This result code marks a document that has not been compiled; CompileResultValidity reads
    // such a document back and expects it to be refused.
    EXPECT_EQ(static_cast<uint32>(read.dspSystem.resultCode), 0x80000000u);
    EXPECT_EQ(read.dspSystem.fsHz, 96000u);
    EXPECT_EQ(read.dspSystem.name, "KRVa");
    ASSERT_EQ(read.originalComponents.size(), 3u);
    EXPECT_EQ(read.originalComponents[0].name, "Velum");
    EXPECT_EQ(read.originalComponents[1].uniqID, 60801u);
    EXPECT_EQ(read.originalComponents[2].uniqID, 62001u);
    EXPECT_TRUE(read.components.empty() && read.dspAssignments.empty());

    // The hash document leaves the model's everlasting components out: 60801 here.
    const nlohmann::json hash =
        nlohmann::json::parse(KRVCompilerFunc::getOriginalConfigForHashCalcJsonString());
    EXPECT_EQ(hash["compileResult"]["originalComponents"].size(), 2u);
    // Only the name remains of the DSP system here, so the 96000 Hz set above does not enter the
    // hash document, though it does enter the pre-compile one.
    EXPECT_EQ(hash["compileResult"]["dspSystem"], nlohmann::json::parse("{\"name\": \"KRVa\"}"));

    // Audio connections, and logic links found from both of their ends, written once.
    ASSERT_EQ(collection().addConnection(62001, 0, 60801, 0), 0u);
    const nlohmann::json doc = nlohmann::json::parse(KRVCompilerFunc::getPreCompileConfigJsonString());
    EXPECT_EQ(doc["compileResult"]["originalConnections"],
              nlohmann::json::parse(
                  "[{\"fromPortNo\": 0, \"fromUniqID\": 62001, \"toPortNo\": 0, \"toUniqID\": 60801}]"));
}

TEST_F(Accounting, CompileResultValidity) {
    EXPECT_FALSE(KRVCompilerFunc::isCompileResultValid());
    KESTREL::AudioConfig compiled;
    // Result code 0 is what makes the stored configuration count as compiled;
    // invalidateCompileResult has to undo that in the same store.
    compiled.dspSystem.resultCode = 0;
    ASSERT_EQ(KESTREL::AudioConfigDB::singleton().setAudioConfig(compiled), 0u);
    EXPECT_TRUE(KRVCompilerFunc::isCompileResultValid());
    EXPECT_EQ(KRVCompilerFunc::invalidateCompileResult(), 0u);
    EXPECT_FALSE(KRVCompilerFunc::isCompileResultValid());
    // A pre-compile document read back is no compile result either.
    ASSERT_EQ(KESTREL::AudioConfigDB::singleton().setAudioConfig(
                  KESTREL::parseAudioConfigJSON(KRVCompilerFunc::getPreCompileConfigJsonString().c_str())),
              0u);
    EXPECT_FALSE(KRVCompilerFunc::isCompileResultValid());
}

TEST_F(Accounting, ConnectionDocument) {
    add("Plain", 3);
    // The last byte is 255 to show that the hash is written as unsigned numbers, not as -1.
    const unsigned char bytes[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 255};
    nlohmann::json doc =
        nlohmann::json::parse(KRVCompilerFunc::getConnectionDBJsonString(320, HVariant(bytes, 16), 50, 70));
    // A reference into doc. It must not be used once doc is assigned again below, which is why the
    // later checks spell out the full path.
    const nlohmann::json& dsp = doc["connectionDB"]["dspSystem"];
    EXPECT_EQ(dsp["maxStep"], 16777217u);
    // The limit starts from the 299999 steps per core, not from the maxStep of capacity 320:
    // 299999 x 50 / 100 = 149999. With an even option the first percentage, 50, applies and the 70
    // is ignored.
    EXPECT_EQ(dsp["accumulatedStepLimit"], 299999u * 50 / 100);
    EXPECT_EQ(dsp["originalConfigHash"].size(), 16u);
    EXPECT_EQ(dsp["originalConfigHash"][15], 255);
    EXPECT_EQ(dsp["syncVersion"], 4);
    EXPECT_EQ(dsp["fsHz"], 48000);
    EXPECT_EQ(dsp["numSamplePerFrame"], 16);
    EXPECT_EQ(dsp["renderSamples"], 16);
    EXPECT_EQ(dsp["compileStrategy"], "Normal_1");
    EXPECT_EQ(doc["connectionDB"]["components"].size(), 1u);
    // Checked in the text because a parsed 6.0 compares equal to 6, so the parsed document could
    // not show that the decimal is written.
    const std::string text = KRVCompilerFunc::getConnectionDBJsonString(320, HVariant(bytes, 16), 50, 70);
    EXPECT_NE(text.find("\"frameDelayStepSizeCoefInPort\": 6.0,"), std::string::npos);
    EXPECT_NE(text.find("\"frameDelayStepSizeCorrection\": 2.0,"), std::string::npos);

    // The odd compile option takes the compile level; the product wraps in 32 bits first.
    (void)KRVCompilerFunc::setCompileOption(1);
    doc = nlohmann::json::parse(KRVCompilerFunc::getConnectionDBJsonString(256, HVariant(), 50, 20000));
    // 299999 x 20000 = 5999980000, which wraps to 1705012704; divided by 100 that is 17050127.
    // Computing in 64 bits would give 59999800 instead.
    EXPECT_EQ(doc["connectionDB"]["dspSystem"]["accumulatedStepLimit"],
              static_cast<uint32>(299999u * 20000u) / 100u);
    EXPECT_EQ(doc["connectionDB"]["dspSystem"]["originalConfigHash"], nlohmann::json::array());
    // A capacity without an entry, and a hash of the wrong length.
    doc = nlohmann::json::parse(KRVCompilerFunc::getConnectionDBJsonString(100, HVariant(bytes, 15), 50, 70));
    // An unknown capacity gives zeros, and a hash that is not 16 bytes long gives an empty array,
    // the same as an empty variant; the document is still produced.
    EXPECT_EQ(doc["connectionDB"]["dspSystem"]["maxStep"], 0);
    EXPECT_EQ(doc["connectionDB"]["dspSystem"]["accumulatedStepLimit"], 0);
    EXPECT_EQ(doc["connectionDB"]["dspSystem"]["originalConfigHash"], nlohmann::json::array());
}

TEST_F(Accounting, ComponentTypeDocument) {
    // Compared as text, which fixes the two-space indentation and the empty list for a collection
    // without components.
    EXPECT_EQ(KRVCompilerFunc::getComponentDBJsonString(),
              "{\n  \"componentDB\": {\n    \"components\": []\n  }\n}");
    add("Worker", 1, 2, 1);
    add("Worker", 2, 2, 1);
    add("Worker", 3, 3, 1);
    add("Velum", 4, 2, 2);
    const nlohmann::json doc = nlohmann::json::parse(KRVCompilerFunc::getComponentDBJsonString());
    const nlohmann::json& list = doc["componentDB"]["components"];
    // Four components make three entries: the two Workers of 2 x 1 share one, while the 3 x 1
    // Worker has its own, so name and size together tell entries apart.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["numX"], 2);
    EXPECT_EQ(list[1]["numX"], 3);
    EXPECT_EQ(list[0]["audioProcessing"], true);
    EXPECT_EQ(list[2]["audioProcessing"], false);
    const nlohmann::json& dsp = list[0]["dspResources"][0];
    EXPECT_EQ(dsp["dspName"], "KRVa CPU");
    // Here the 1000 steps and the 800 sub-thread steps stay separate, whereas the usage functions
    // add them up. The dspMemory of 2 is 2 x 1.
    EXPECT_EQ(dsp["resources"],
              nlohmann::json::parse(
                  "[{\"name\": \"step\", \"value\": 1000}, {\"name\": \"mainMemory\", \"value\": 200},"
                  "{\"name\": \"dspMemory\", \"value\": 2}, {\"name\": \"numSubThread\", \"value\": 1},"
                  "{\"name\": \"subThreadStep\", \"value\": 800},"
                  "{\"name\": \"subThreadPriority\", \"value\": 1}]"));
    (void)KRVCompilerFunc::setCompileOption(1);
    const nlohmann::json special = nlohmann::json::parse(KRVCompilerFunc::getComponentDBJsonString());
    // The first resource is the step figure: 1000 before, 1 for the special compile.
    EXPECT_EQ(special["componentDB"]["components"][0]["dspResources"][0]["resources"][0]["value"], 1);
}

TEST_F(Accounting, DspSystemDocument) {
    product(BASALT::PRODUCT_KRVB);
    nlohmann::json doc = nlohmann::json::parse(KRVCompilerFunc::getDspSystemDBJsonString(256));
    const nlohmann::json& system = doc["dspSystemDB"]["dspSystems"][0];
    // Stays 0 until a component with sub-thread steps is present; adding Worker below turns it to
    // 1.
    EXPECT_EQ(system["subThread"], 0);
    EXPECT_EQ(system["numAutoTask"], 151);
    EXPECT_EQ(system["name"], "KRVb");
    const nlohmann::json& cores = system["dsps"][0]["cores"];
    ASSERT_EQ(cores.size(), 12u);
    // Cores 0 to 3 are of type p and cores 4 to 11 of type e. Those eight are the ones the usage
    // figures spread the sub-thread steps over.
    for (size_t i = 0; i < cores.size(); ++i) {
        EXPECT_EQ(cores[i]["resources"][0]["value"], 299999);
        EXPECT_EQ(cores[i]["resources"][1]["name"], i < 4 ? "coretype-p" : "coretype-e");
        EXPECT_EQ(cores[i]["resources"][2]["value"], 7340032);
    }
    add("Worker", 1);
    EXPECT_EQ(nlohmann::json::parse(KRVCompilerFunc::getDspSystemDBJsonString(
                  256))["dspSystemDB"]["dspSystems"][0]["subThread"],
              1);

    product(BASALT::PRODUCT_KRVF);
    doc = nlohmann::json::parse(KRVCompilerFunc::getDspSystemDBJsonString(64));
    const nlohmann::json& f = doc["dspSystemDB"]["dspSystems"][0]["dsps"][0]["cores"];
    // Three cores, in line with the 3 x 16777217 total expected for KRVf.
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[1]["resources"][0]["offset"], 5700);
    EXPECT_EQ(f[0]["resources"][0]["offset"], 0);
    const std::string text = KRVCompilerFunc::getDspSystemDBJsonString(64);
    EXPECT_NE(text.find("\"offset\": 5700"), std::string::npos);
}

// The types with a library here (the audio-network ports) are added; the others are left out,
// said once; a second call adds nothing more.
TEST_F(Accounting, EverlastingComponentsWithTheRealCollection) {
    // Matches the whole message including the count 16 and the line end, so adding another test
    // library to the folder can change both this text and the 32 below.
    auto skipLines = [] {
        size_t n = 0;
        for (const auto& l : hlib_test::logLines())
            n += l.message ==
                 "[W] KRVConfigFunc::addEverlastingComponent - 16 components skipped, no component "
                 "library\n";
        return n;
    };
    ASSERT_EQ(KRVConfigFunc::addEverlastingComponent(), 0u);
    EXPECT_EQ(collection().componentNum(), 32u);
    EXPECT_TRUE(collection().hasComponent(60016) && collection().hasComponent(60116));
    EXPECT_EQ(skipLines(), 1u);
    ASSERT_EQ(KRVConfigFunc::addEverlastingComponent(), 0u);
    EXPECT_EQ(collection().componentNum(), 32u);
    // The second call meets the missing libraries again and logs its own line, hence 2, while the
    // component count stays at 32.
    EXPECT_EQ(skipLines(), 2u);
}

} // namespace

namespace {

// A change of the sampling rate changes the document, and with it the container's UUID.
TEST_F(Accounting, BackupUuidFollowsTheConfiguration) {
    // mkdtemp overwrites the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/krv_uuid_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    KRV::KRVPreCompileConfigBackupFunc backup;
    ASSERT_EQ(backup.initialize(dir, "PreCompileConfig.json"), 0u);
    // Opens the container afresh on each call and copies the UUID bytes out, since the pointer
    // from uuid() belongs to an object that ends with the lambda. The backup was initialized with
    // a .json name; the container is read from the .bin beside it.
    auto uuid = [&dir] {
        FILECACHE::MBDF c;
        EXPECT_EQ(c.readAll((dir + "/PreCompileConfig.bin").c_str(), false, nullptr, nullptr, 0), 0u);
        return std::vector<uint8>(c.uuid(), c.uuid() + c.uuidSize());
    };
    ASSERT_EQ(backup.backup(), 0u);
    const std::vector<uint8> first = uuid();
    ASSERT_EQ(backup.backup(), 0u);
    // An unchanged configuration must give the same UUID again, so it cannot depend on the time or
    // number of backups.
    EXPECT_EQ(uuid(), first);
    set(kSetup, "Config/DesiredFs", 44100);
    ASSERT_EQ(backup.backup(), 0u);
    EXPECT_NE(uuid(), first);
    set(kSetup, "Config/DesiredFs", 48000);
    // The rate is back at 48000 first, so the new component alone accounts for the difference from
    // the first UUID.
    add("Plain", 3);
    ASSERT_EQ(backup.backup(), 0u);
    EXPECT_NE(uuid(), first);
    fs::remove_all(dir);
}

// The product settings' option wins over the stored bit, whatever it is.
TEST(CompileOptionSettings, SettingsOverrideTheStoredBit) {
    // In this style the child process starts the test program again, so singletons set up in the
    // scenario do not reach the other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 5 must come back whole and not as its lowest bit, 0 must win over a stored 1, and -1 leaves
    // the decision to the stored bit, which is 1.
    for (const char* option : {"5", "0", "-1"}) {
        SCOPED_TRACE(option);
        // Runs in the child and reports through the exit code: 2 for the folder, 3 for the
        // settings, 4 for the database, 5 for a wrong option, 0 for success.
        auto scenario = [option] {
            char pattern[] = "/tmp/krv_option_XXXXXX";
            if (mkdtemp(pattern) == nullptr)
                _exit(2);
            // The stream is a temporary that closes at the end of the statement, so the settings
            // are on disk before initialize reads the folder.
            std::ofstream(std::string(pattern) + "/SystemSetting.ini")
                << "[CompilerSetting]\nOption=" << option << "\n";
            if (HLIB_FAILED(BASALT::BasaltProductInfo::getInstance().initialize(pattern)))
                _exit(3);
            PDB::ReadWriteMutex lock;
            // A descriptor with a single parameter whose default is 1, so a result of 0 can only
            // come from the settings.
            const std::string json =
                "{\"component\": {\"name\": \"Setup\", \"majorVer\": 1, \"minX\": 1, \"minY\": 1, "
                "\"maxX\": 1, \"maxY\": 1, \"parameters\": [{\"strAddress\": \"CompileOption\", "
                "\"type\": \"UINT32\", \"patternX\": \"1\", \"patternY\": \"1\", \"min\": \"0\", "
                "\"max\": \"1\", \"def\": \"1\"}]}}";
            if (PDB::getComponentInfoRepository().addComponentInfo(
                    PDB::parseComponentInfoJSON(json.c_str())) != 0 ||
                PDB::createPDB(kSetup, "Setup", &lock, 0) != 0 ||
                PDB::gPDBCollection[kSetup].addComponent(PDB::UniqId(0), "Setup", 1, 0, 0, 0) != 0)
                _exit(4);
            const uint32 expected = std::string(option) == "-1" ? 1u : static_cast<uint32>(std::atoi(option));
            fs::remove_all(pattern);
            // _exit skips destructors and exit handlers, so the folder is removed explicitly
            // beforehand.
            _exit(KRVCompilerFunc::getCompileOption() == expected ? 0 : 5);
        };
        EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
    }
}

// Adds no behaviour of its own; it supplies the thread that the scenario registers under the name
// "Sync".
class StatusThread : public TMS::AbstractThread {
public:
    StatusThread() : TMS::AbstractThread(5) {}
};

// The device status follows "EditorState" of the thread "Sync".
TEST(DeviceStatusThread, FollowsTheSyncThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit codes: 2 for the system layer, 3 for the threads, 4 for setting the parameter, 5 for a
    // lost device, and 10 plus the editor state for a status that never arrived, such as 14 for
    // state 4.
    auto scenario = [] {
        if (oswrap_init() != 0 || TMS::createThreadRepository() != 0)
            _exit(2);
        const TMS::DataMap& none = TMS::AbstractMessage::getNullDataMap();
        TMS::SystemThread root(5);
        StatusThread sync;
        // The chain stops at the first failure and its order counts: each thread has reached STOP
        // before it is registered or added, and root starts only once Sync is attached.
        if (root.initialize("Root", 0, 0, 0x8000, 0x10000, 50, 10, none) != 0 ||
            root.waitStatus(TMS::STOP) != 0 || BASALT::registSystemInfo(root) != 0 ||
            sync.initialize("Sync", 0, 1, 0x8000, 0x10000, 50, 10, none) != 0 ||
            sync.waitStatus(TMS::STOP) != 0 || root.addThread(sync) != 0 || root.start(none) != 0)
            _exit(3);
        int code = 0;
        // Pairs of editor state and expected status. Neighbouring cases expect different statuses,
        // so a value left from the previous case cannot pass for the new one.
        const std::vector<std::pair<uint32, uint32>> cases = {{4, 1}, {10, 2}, {3, 0}, {9, 1}};
        for (const auto& c : cases) {
            if (root.setSysParam("EditorState", 0, HVariant(c.first)) != 0 ||
                HLIB_FAILED(root.flushSysParam()))
                code = 4;
            bool seen = false;
            // The change reaches the other thread with a delay, so the status is polled, for at
            // least five seconds before giving up.
            for (int i = 0; i < 5000 && !seen; ++i) {
                seen = KRVCompilerFunc::deviceStatus() == c.second;
                if (!seen)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // An earlier failure code is kept, so the exit code points at the first state that
            // went wrong.
            if (!seen && code == 0)
                code = 10 + static_cast<int>(c.first);
        }
        if (KRVCompilerFunc::isLost() && code == 0)
            code = 5;
        (void)root.release();
        (void)TMS::destroyThreadRepository();
        // The threads are released before this, because _exit does not run the destructors of root
        // and sync.
        _exit(code);
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

} // namespace
