// The database synchronizer's two heavy paths. The change stream: runs of 256 UINT32 elements
// written as SetParameterArray into a view and applied at the other end, against getVariant and
// setVariant of the same elements between two databases; the same stream between two ends over
// in-memory sockets, as elements per second. The whole-database block: SetParameterBlock of a
// database holding the object-shaped component written into the transmit ring's direct area,
// against exportBinary into a plain buffer, with the image digest beside it.
#include "bench_PDB_objectType.h"
#include "comctrl_ESP.h"
#include "comctrl_FakeVCom.h"
#include "comctrl_PdbSynchronizer.h"
#include "comctrl_PdbSynchronizerProtocol.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDB.h"
#include "pdb_ParameterDBCollection.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace ComControl;

// Has to divide kY evenly: with 4096 / 256 = 16 runs, the start position goes 0, 256, ... 3840 and
// wraps exactly to 0, so no run reaches past element 4095.
constexpr unsigned kRun = 256;
constexpr unsigned kY = 4096;  // elements of the array parameter
constexpr unsigned kIndex = 10;

// Built and registered once, on the first call. End adds its component by name and version only,
// so the type must be in the repository first; passing streamType() as the constructor argument
// ensures that order.
const PDB::ComponentInfo& streamType() {
    static const PDB::ComponentInfo type = [] {
        PDB::ComponentInfo t;
        (void)t.initialize("BenchSync", 1, 1, 1, 1, 1, nullptr, nullptr, nullptr);
        (void)t.addAddressUINT32("Arr", 1, kY, nullptr, nullptr, 0, 0xFFFFFFFFu, 0, 0, 1, 1,
                                 PDB::ParamAttr(PDB::ParamAttr::RECALLABLE | PDB::ParamAttr::SYNCABLE, 0), nullptr,
                                 nullptr, nullptr);
        (void)PDB::getComponentInfoRepository().addComponentInfo(t);
        return t;
    }();
    return type;
}

class Quiet final : public IUnitComponentObserver {
public:
    uint32 notify(const UnitComponent&) override { return 0; }
};

// A view over one buffer that starts empty again for each message.
class ReusedView final : public IWriteBuffer {
public:
    explicit ReusedView(unsigned capacity) : m_bytes(capacity) {}
    // Only rewinds the fill position. The storage stays allocated, so reuse adds no allocation to
    // the timed loop.
    void reset() { m_used = 0; }
    const unsigned char* data() const { return m_bytes.data(); }
    unsigned used() const { return m_used; }
    // The space still free, not the capacity: with 4096 bytes and 100 committed it is 3996. The
    // range checks below compare against this.
    unsigned size() const override { return static_cast<unsigned>(m_bytes.size()) - m_used; }
    uint32 put(unsigned offset, unsigned char byte) override {
        m_bytes[m_used + offset] = byte;
        return 0;
    }
    uint32 write(unsigned offset, const void* data, unsigned length, unsigned* written) override {
        // The sum is formed in 64 bits so that it cannot wrap: offset 0xFFFFFFFF with length 2
        // would otherwise look like 1 and pass. On failure neither the buffer nor written is
        // touched.
        if (uint64(offset) + length > size()) return 0x80000006u;
        std::memcpy(&m_bytes[m_used + offset], data, length);
        if (written != nullptr) *written = length;
        return 0;
    }
    unsigned char* exportableArea(unsigned offset, unsigned length) override {
        return uint64(offset) + length <= size() ? &m_bytes[m_used + offset] : nullptr;
    }
    // Commits the bytes placed so far. Offsets count from the committed end, so after finish(100)
    // on an empty view, offset 0 means byte 100.
    uint32 finish(unsigned length) override {
        m_used += length;
        return 0;
    }

private:
    std::vector<unsigned char> m_bytes;
    unsigned m_used = 0;
};

// One end: a database of one stream component in its own directory and a synchronizer on it.
struct End {
    PDB::ParameterDBCollection dbs;
    // Declared before db, so it is destroyed after the database that was given its address.
    PDB::ReadWriteMutex lock;
    PDB::ParameterDB db;
    PdbSynchronizer sync;
    Quiet quiet;

    // The database gets its component and enters dbs before the synchronizer sees that directory.
    // The 16 given to setFacade is the one the dirty flag was added with.
    End(bool serverSide, const PDB::ComponentInfo& type, unsigned x = 1, unsigned y = 1) {
        (void)db.initialize(kIndex, "Component", &lock);
        (void)db.addComponent(PDB::UniqId(1), type.name().c_str(), type.version(), x, y, 0);
        (void)dbs.addPDB(db);
        (void)db.addDirtyFlag(16, nullptr, PDB::SubscribeAttr(0));
        sync.setDirectory(dbs);
        (void)sync.initialize(serverSide, quiet);
        (void)sync.setFacade(kIndex, 16, serverSide ? 1 : 16);
    }
};

// Gives each element a value of its own, y * 7, so element 3 holds 21.
void fill(End& e) {
    for (unsigned y = 0; y < kY; ++y) (void)e.db.setVariant(0, 0, 0, y, HVariant(y * 7u), 255);
}

// No socket is involved: the server decodes the message straight from the memory the client
// encoded it into.
void BM_ArrayStreamSynchronizer(benchmark::State& state) {
    End client(false, streamType());
    End server(true, streamType());
    fill(client);
    ReusedView view(4096);
    unsigned first = 0;
    for (auto _ : state) {
        // Without this each message would be appended behind the last one, while data() still
        // points at the first.
        view.reset();
        unsigned size = 0;
        (void)client.sync.sendParameterArrayCommand(view, &size, 0, 0, 0, first, 0, first + kRun - 1);
        (void)server.sync.receiveSetParameterArray(view.data(), view.used());
        first = (first + kRun) % kY;
    }
    state.SetItemsProcessed(state.iterations() * kRun);
}
BENCHMARK(BM_ArrayStreamSynchronizer);

// The baseline without any encoding: it moves the same run per iteration as the synchronizer
// benchmark, one element at a time, so the item rates compare directly.
void BM_ArrayStreamGetSetVariant(benchmark::State& state) {
    End client(false, streamType());
    End server(true, streamType());
    fill(client);
    unsigned first = 0;
    for (auto _ : state) {
        for (unsigned i = 0; i < kRun; ++i) {
            HVariant v;
            unsigned char f = 0;
            (void)client.db.getVariant(v, 0, 0, 0, first + i, &f, 0);
            (void)server.db.setVariant(0, 0, 0, first + i, v, 1);
        }
        first = (first + kRun) % kY;
    }
    state.SetItemsProcessed(state.iterations() * kRun);
}
BENCHMARK(BM_ArrayStreamGetSetVariant);

// Both ends associated over in-memory sockets; every iteration changes 4096 elements at the
// client and carries them across.
void BM_ArrayStreamLink(benchmark::State& state) {
    struct Wire {
        comctrl_test::FakeVCom socket;
        ESP esp{1, 0x10000};
        // How many of the peer's sent bytes have already been fed to this end.
        size_t taken = 0;
    } a, b;
    // Declared after the wires, so the synchronizers are destroyed before the ports they were
    // given.
    End client(false, streamType());
    End server(true, streamType());
    for (auto [w, e] : {std::pair<Wire*, End*>{&a, &client}, {&b, &server}}) {
        (void)e->sync.setPortName("MCMP");
        (void)w->esp.setCorePort(&w->socket);
        (void)e->sync.setPort(&w->esp);
        (void)w->esp.registerVPortObserver(0, "MCMP", &e->sync);
        (void)w->esp.openPort(0);
        w->socket.setKeepSentBytes(true);
    }
    // Carries bytes both ways until a round finds nothing new in either direction. Replies count
    // as new bytes, so a whole exchange runs within one call; the round limit keeps an endless one
    // from hanging the benchmark.
    auto pump = [&] {
        for (int i = 0; i < 100000; ++i) {
            bool any = false;
            for (auto [from, to] : {std::pair<Wire*, Wire*>{&a, &b}, {&b, &a}}) {
                const comctrl_test::Bytes& s = from->socket.sent();
                // Only the unseen tail is fed: with 300 bytes sent and 200 taken, 100 bytes from
                // position 200.
                if (s.size() > to->taken) {
                    to->socket.feed(s.data() + to->taken, s.size() - to->taken);
                    to->taken = s.size();
                    (void)to->esp.onReceived();
                    any = true;
                }
            }
            (void)a.esp.onSent();
            (void)b.esp.onSent();
            if (!any) break;
        }
    };
    (void)client.sync.synchronize(true);
    // Carries the traffic of the initial synchronization before timing starts.
    pump();
    unsigned round = 0;
    for (auto _ : state) {
        // Shifts every value by one against the previous iteration, so all 4096 elements really
        // change.
        ++round;
        for (unsigned y = 0; y < kY; ++y) (void)client.db.setVariant(0, 0, 0, y, HVariant(y + round), 255);
        (void)client.sync.notify();
        pump();
        a.socket.clearSent();
        b.socket.clearSent();
        // Must go together with clearing the sockets: an old count would make pump ignore new
        // bytes until the stream outgrew it, and then skip its beginning.
        a.taken = b.taken = 0;
    }
    state.SetItemsProcessed(state.iterations() * kY);
    HVariant v;
    (void)server.db.getVariant(v, 0, 0, 0, kY - 1, nullptr, 0);
    // Samples the last element only: after 10 rounds the server must hold 4095 + 10 = 4105 there.
    if (v.toUInt32() != kY - 1 + round) state.SkipWithError("the stream did not arrive");
}
BENCHMARK(BM_ArrayStreamLink)->Unit(benchmark::kMillisecond);

// Shared by the three block benchmarks, so that they work on the same database. The first list
// selects component 1, the second is empty.
struct BlockSetup {
    End end{false, bench_pdb::objectType(), bench_pdb::kObjects, bench_pdb::kOutputs};
    PdbSynchronizerProtocol::TargetList lists{{PDB::UniqId(1)}, {}};
};

void BM_BlockIntoRing(benchmark::State& state) {
    BlockSetup s;
    comctrl_test::FakeVCom socket;
    // Sized from the database itself: the full image plus 1024 bytes for the rest of the message.
    ESP esp(1, s.end.db.exportBinarySize() + 1024);
    (void)esp.setCorePort(&socket);
    unsigned size = 0;
    for (auto _ : state) {
        IWriteBuffer* view = esp.getTxBuffer();  // a fresh view: nothing is committed
        (void)PdbSynchronizerProtocol::Encode_AssociationSetParameter(*view, kIndex, s.lists, 0x10, "Component",
                                                                      nullptr, &size, s.end.dbs);
        benchmark::DoNotOptimize(size);
    }
    // The image alone, whereas the byte rate below uses the size reported by the encoder.
    state.counters["image_bytes"] = s.end.db.exportBinarySize();
    state.SetBytesProcessed(state.iterations() * int64_t(size));
}
BENCHMARK(BM_BlockIntoRing)->Unit(benchmark::kMicrosecond);

void BM_BlockExportBinary(benchmark::State& state) {
    BlockSetup s;
    // Measured with the same list that is exported below. The buffer is allocated once, outside
    // the timing.
    const unsigned n = s.end.db.exportBinarySize(s.lists.first);
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[n]);
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.end.db.exportBinary(buffer.get(), n, 0, s.lists.first));
        // Makes the compiler treat the buffer as read, so the export's stores cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(n));
}
BENCHMARK(BM_BlockExportBinary)->Unit(benchmark::kMicrosecond);

// Reports time per digest only, without a byte rate.
void BM_BlockDigest(benchmark::State& state) {
    BlockSetup s;
    unsigned char digest[16];
    for (auto _ : state) {
        (void)PdbSynchronizerProtocol::computeDataDigest(kIndex, digest, s.end.dbs);
        benchmark::DoNotOptimize(digest);
    }
}
BENCHMARK(BM_BlockDigest)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
