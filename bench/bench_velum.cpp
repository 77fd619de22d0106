// The Sync thread against the in-process fake unit over loopback: the meter blocks' way into the
// meter pool against a plain copy of the same blocks, and "Connect" up to editor state 4 with
// empty folders and with 10,000 files in the shared scene folder.
#include "velum_BasaltClientSyncThread.h"

#include "common_BasaltPDBConfig.h"
#include "info_BasaltProductInfo.h"
#include "kestrel_AudioComponent.h"
#include "kestrel_AudioComponentCollection.h"
#include "kestrel_AudioConfig.h"
#include "kestrel_IAudioComponentCallback.h"
#include "logic_LogicComponentCollection.h"
#include "oswrap.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"
#include "tms_TestThread.h"
#include "velum_FakeUnit.h"
#include "vsock_wrappedSocket.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint32 kLocalComponent = 3;
constexpr uint32 kRemoteComponent = 40000;
constexpr uint32 kComponentDB = 10;
constexpr uint32 kComponentFTDB = 11;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "bench_velum: %s\n", what);
    std::abort();
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Polls without the tests' millisecond sleep, so that a wait adds little to what it measures.
template <class Cond>
void await(Cond cond, const char* what) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > limit) fail(what);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

struct NoCallback : KESTREL::IAudioComponentCallback {
    uint32 rawCallbackChangeAudioComponentConfig() override { return 0; }
};

// The Sync thread with a way to run a step on its own thread.
class Sync : public BASALT::BasaltClientSyncThread {
public:
    ~Sync() override { (void)release(); }
    void runOnThread(const std::function<void()>& fn) {
        m_job = fn;
        m_done = false;
        if (sendMessageWithWaiting(TMS::AbstractMessage(tms_test::kJobId)) != 0) fail("job not sent");
        await([this] { return m_done.load(); }, "job not run");
    }
    uint32 onReceiveMessage(const TMS::AbstractMessage& m) override {
        if (m.messageId() == tms_test::kJobId) {
            if (m_job) m_job();
            m_done = true;
            return 0;
        }
        return BasaltClientSyncThread::onReceiveMessage(m);
    }

private:
    std::function<void()> m_job;
    std::atomic<bool> m_done{false};
};

TMS::AbstractMessage command(const char* name) {
    TMS::AbstractMessage m;
    (void)m.initialize(TMS::MESSAGE_USER, 0);
    (void)m.addData("CommandName", name);
    return m;
}

// A device of one object component (the shipped plug-in under id 3) with the Sync thread under a
// System root, its neighbours recording threads, and the fake unit on 127.0.0.N:50368. Built once
// for the process: the databases and the thread repository are the process's own.
struct Device {
    Device() {
        char tmpl[] = "/tmp/bench_velum.XXXXXX";
        if (mkdtemp(tmpl) == nullptr) fail("no temporary folder");
        folder = tmpl;
        for (const char* f : {"/plugins", "/device", "/unit"}) fs::create_directories(folder + f);
        fs::copy_file(VELUM_1_MODULE_PATH, folder + "/plugins/libVelum_1.so");
        BASALT::BasaltProductInfo::getInstance().setUserFolder(folder + "/device");

        if (PDB::createPDB(kComponentDB, "Component", &componentLock, 0) != 0 ||
            PDB::createPDB(kComponentFTDB, "ComponentFT", &componentFTLock, 0) != 0)
            fail("no component databases");
        (void)LogicCtrl::LogicComponentCollection::singleton().initialize();
        if (KESTREL::AudioConfigDB::singleton().initialize() != 0 ||
            collection().initialize((folder + "/plugins/").c_str(), 4) != 0 ||
            collection().beginByThread(&callback) != 0 ||
            collection().addComponent("Velum", 1, kLocalComponent, 128, 64) != 0)
            fail("no object component");
        for (uint32 n = 0; n < 10; ++n) {
            const BASALT::PDBConfigItem* row = BASALT::getPDBConfig(n);
            const PDB::ComponentInfo info = PDB::parseComponentInfoJSON(
                readFile(std::string(VELUM_DESCRIPTOR_SOURCE_DIR) + "/" + row->name + "_1.json").c_str());
            (void)PDB::getComponentInfoRepository().addComponentInfo(info);
            if (PDB::createPDB(row->index, row->name, &locks[n], 0) != 0 ||
                PDB::gPDBCollection[row->index].addComponent(PDB::UniqId(0), row->name, 1, 0, 0, 0) != 0)
                fail(row->name);
        }

        const TMS::DataMap& none = TMS::AbstractMessage::getNullDataMap();
        if (TMS::createThreadRepository() != 0) fail("no thread repository");
        if (root.initialize("Root", 0, 0, 0x4000, 0x10000, 50, 10, none) != 0 || root.waitStatus(TMS::STOP) != 0)
            fail("no root");
        if (BASALT::registSystemInfo(root) != 0) fail("no system information");
        if (sync.initialize("Sync", 0, 1, 0x4000, 0x10000, 200, 10, none) != 0 || sync.waitStatus(TMS::STOP) != 0 ||
            root.addThread(sync) != 0)
            fail("no Sync thread");
        for (const char* name : {"DeviceControl", "VelumOscServer", "VDProtocol"}) {
            neighbours.push_back(std::make_unique<tms_test::TestThread>(16));
            tms_test::TestThread& t = *neighbours.back();
            if (t.initialize(name, 0, 0, 0x4000, 0x10000, 50, 10, none) != 0 || t.waitStatus(TMS::STOP) != 0 ||
                t.start(none) != 0)
                fail(name);
        }
        if (root.start(none) != 0) fail("root not started");
        await([this] { return sync.status() == TMS::RUN; }, "Sync not running");
        sync.runOnThread([this] {
            (void)sync.setSysParam("PDBState", 0, HVariant(1u));
            (void)sync.flushSysParam();
        });
        await([this] { return sync.cachedPDBState() == 1; }, "databases not ready");

        velum_fakeunit::Options o;
        o.descriptors = VELUM_DESCRIPTOR_SOURCE_DIR;
        o.work = folder + "/unit";
        o.componentId = kRemoteComponent;
        o.componentType = &PDB::getComponentInfoRepository().getComponentInfo("Velum", 1);
        unit = std::make_unique<velum_fakeunit::FakeUnit>(o);
        std::string error;
        if (unit->start(error) != 0) fail(error.c_str());
    }

    static KESTREL::AudioComponentCollection& collection() { return KESTREL::AudioComponentCollection::singleton(); }

    void send(const TMS::AbstractMessage& m) {
        if (m.sendWithWaiting("Sync") != 0) fail("not sent");
    }
    void connect() {
        TMS::AbstractMessage m = command("Connect");
        (void)m.addData("OwnIP", "127.0.0.1");
        (void)m.addData("TargetIP", unit->address().c_str());
        send(m);
        await([this] { return sync.editorState() == 4; }, "state 4 not reached");
    }
    void disconnect() {
        send(command("Disconnect"));
        await([this] { return sync.editorState() == 0; }, "state 0 not reached");
        for (auto& t : neighbours) t->clearReceived();
        unit->clearEvents();
    }
    // Editor state 5 with the unit's component mapped onto the local one.
    void prepare() {
        static constexpr uint8 hash[16] = {0xA0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xFF};
        neighbours.front()->runOnThread([] {
            TMS::AbstractMessage m = command("PrepareToSync");
            (void)m.addData("SyncDirection", "ServerToClient");
            (void)m.addData("Reason", "Sync");
            (void)m.addData("InputPIN", "");
            (void)m.addData("AdditionalPIN", "");
            (void)m.addData("ConfigHash", hash, sizeof hash);
            (void)m.addData("localComponentId", kLocalComponent);
            (void)m.addData("remoteComponentId", kRemoteComponent);
            (void)m.sendWithWaiting("Sync");
        });
        await([this] { return sync.editorState() >= 5; }, "state 5 not reached");
    }

    std::string folder;
    PDB::ReadWriteMutex componentLock, componentFTLock, locks[10];
    NoCallback callback;
    TMS::SystemThread root{5};
    Sync sync;
    std::vector<std::unique_ptr<tms_test::TestThread>> neighbours;
    std::unique_ptr<velum_fakeunit::FakeUnit> unit;
};

Device& device() {
    // The kernel layer first: the threads' mutexes are made as the members are.
    static Device* d = [] {
        (void)oswrap_init();
        (void)vsock_wrappedSocketInitModule();
        return new Device;  // left to the process's end: threads hold it
    }();
    return *d;
}

// A 1400-byte meter datagram's ten blocks of 128 bytes. The object component's largest meter
// array ("In", one byte per meter) holds 128 bytes in each of the three tables, so the blocks
// take the three in turn: some areas are written more than once, by both contenders alike.
struct Blocks {
    struct Block {
        HMDP::MeterDataBlockHeaderEx header;
        unsigned char* target = nullptr;  // where the block's bytes land
        const unsigned char* data = nullptr;
    };
    static constexpr unsigned kCount = 10, kSize = 128;

    explicit Blocks(KESTREL::AudioComponent& c) : bytes(1400) {
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7);
        PARRAY::ArrayAccessorForServer* tables[3] = {&c.meterPool.currentMeterArrays(), &c.meterPool.holdMeterArrays(),
                                                     &c.meterPool.peakMeterArrays()};
        unsigned pos = 16, n = 0;
        for (Block& b : blocks) {
            const unsigned kind = n++ % 3;
            void* area = nullptr;
            unsigned size = 0;
            if (tables[kind]->getArrayPointer(area, size, 0) != 0 || area == nullptr || size < kSize)
                fail("the pool's \"In\" meters hold less than a block");
            const unsigned char header[8] = {0x20,
                                             static_cast<unsigned char>(kRemoteComponent & 0xFF),
                                             static_cast<unsigned char>(kRemoteComponent >> 8),
                                             static_cast<unsigned char>(kind << 6),
                                             0,
                                             0,
                                             0,
                                             kSize};
            unsigned used = 0;
            if (b.header.setBinaryEx(header, sizeof header, &used) != 0) fail("bad block header");
            std::memcpy(bytes.data() + pos, header, sizeof header);
            b.data = bytes.data() + pos + sizeof header;
            b.target = static_cast<unsigned char*>(area);
            pos += sizeof header + kSize;
        }
    }
    std::vector<unsigned char> bytes;
    Block blocks[kCount];
};

Blocks& meterBlocks() {
    static Blocks* b = [] {
        Device& d = device();
        d.connect();
        d.prepare();
        return new Blocks(*Device::collection().component(kLocalComponent));
    }();
    return *b;
}

void BM_DecodeMeterDatagram(benchmark::State& state) {
    Device& d = device();
    Blocks& b = meterBlocks();
    for (auto _ : state) {
        for (const Blocks::Block& block : b.blocks)
            benchmark::DoNotOptimize(d.sync.decodeMeterPacket(block.header, block.data, Blocks::kSize));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * Blocks::kCount * Blocks::kSize);
}
BENCHMARK(BM_DecodeMeterDatagram);

void BM_MemcpyMeterBlocks(benchmark::State& state) {
    Blocks& b = meterBlocks();
    // A datagram's block sizes are known only at run time, as they are to the decoder: a size the
    // compiler knows would turn the copy into a few inlined moves no receiver can make.
    unsigned size = Blocks::kSize;
    benchmark::DoNotOptimize(size);
    for (auto _ : state) {
        for (const Blocks::Block& block : b.blocks) std::memcpy(block.target, block.data, size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * Blocks::kCount * Blocks::kSize);
}
BENCHMARK(BM_MemcpyMeterBlocks);

// "Connect" from state 0 until editor state 4 (the unit's "Profile" and "Status" fetched);
// range(0) files in the shared scene folder.
void BM_ConnectToState4(benchmark::State& state) {
    Device& d = device();
    const std::string scenes = BASALT::getRealDirPath(6);
    std::error_code ec;
    fs::remove_all(scenes, ec);
    fs::create_directories(scenes);
    for (int64_t i = 0; i < state.range(0); ++i) std::ofstream(scenes + "/" + std::to_string(i) + ".vlms") << "scene";
    if (d.sync.editorState() != 0) d.disconnect();
    for (auto _ : state) {
        d.connect();
        state.PauseTiming();
        d.disconnect();
        state.ResumeTiming();
    }
    state.counters["files"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ConnectToState4)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// The device's threads and components stay up to the end: the component collection's release at
// exit would wait for this thread, which never takes its update, so the process ends at once.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(nullptr);
    std::_Exit(0);
}
