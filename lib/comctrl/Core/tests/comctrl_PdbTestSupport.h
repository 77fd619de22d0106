// Test databases for the database synchronizer and an in-memory pair of synchronizers whose
// multiplexers are joined by a pump on the test's own thread.
#ifndef COMCTRL_PDBTESTSUPPORT_H
#define COMCTRL_PDBTESTSUPPORT_H

#include "comctrl_ESP.h"
#include "comctrl_FakeVCom.h"
#include "comctrl_IWriteBuffer.h"
#include "comctrl_PdbSynchronizer.h"
#include "comctrl_TestSupport.h"
#include "pdb_ComponentInfo.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDB.h"
#include "pdb_ParameterDBCollection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace comctrl_test {

// Address indexes of the test type "SyncT".
enum SyncAddress : unsigned { kArr = 0, kU16 = 1, kText = 2, kBin = 3, kLocal = 4, kFlt = 5 };
constexpr unsigned kArrY = 300;

// An array of 1 x 300 UINT32, a UINT16 array of 1 x 8, a text, a binary, a non-syncable
// UINT32 and a float.
inline const PDB::ComponentInfo& syncType() {
    static const PDB::ComponentInfo type = [] {
        const PDB::ParamAttr sync(PDB::ParamAttr::RECALLABLE | PDB::ParamAttr::SYNCABLE, 0);
        const PDB::ParamAttr local(PDB::ParamAttr::RECALLABLE, 0);
        PDB::ComponentInfo t;
        EXPECT_EQ(0u, t.initialize("SyncT", 1, 1, 1, 1, 1, nullptr, nullptr, nullptr));
        EXPECT_EQ(0u, t.addAddressUINT32("Arr", 1, kArrY, nullptr, nullptr, 0, 0xFFFFFFFFu, 0, 0, 1, 1, sync, nullptr,
                                         nullptr, nullptr));
        EXPECT_EQ(0u, t.addAddressUINT16("U16", 1, 8, nullptr, nullptr, 0, 0xFFFF, 0, 0, 1, 1, sync, nullptr, nullptr,
                                         nullptr));
        EXPECT_EQ(0u, t.addAddressSTRING("Text", 1, 1, nullptr, nullptr, 16, "t", sync, nullptr, nullptr, nullptr));
        EXPECT_EQ(0u, t.addAddressBINARY("Bin", 1, 1, nullptr, nullptr, 4, sync, nullptr, nullptr, nullptr));
        EXPECT_EQ(0u, t.addAddressUINT32("Local", 1, 1, nullptr, nullptr, 0, 1000, 7, 7, 1, 1, local, nullptr, nullptr,
                                         nullptr));
        EXPECT_EQ(0u, t.addAddressFLOAT("Flt", 1, 1, nullptr, nullptr, -10.0f, 10.0f, 0.5f, 0.5f, 0.5f, 1, sync,
                                        nullptr, nullptr, nullptr));
        (void)PDB::getComponentInfoRepository().addComponentInfo(t);
        return t;
    }();
    return type;
}

// A live database registered in its own directory, with components of "SyncT" and one
// subscription whose dirty flags the synchronizer reads.
struct TestDatabase {
    static constexpr unsigned kSubscriber = 16;

    PDB::ReadWriteMutex lock;
    PDB::ParameterDB db;

    TestDatabase(PDB::ParameterDBCollection& dbs, unsigned instanceId, const char* name,
                 const std::vector<unsigned>& uids) {
        EXPECT_EQ(0u, db.initialize(instanceId, name, &lock));
        for (unsigned id : uids) EXPECT_EQ(0u, db.addComponent(PDB::UniqId(id), syncType()));
        EXPECT_EQ(0u, dbs.addPDB(db));
        EXPECT_EQ(0u, db.addDirtyFlag(kSubscriber, nullptr, PDB::SubscribeAttr(0)));
    }
    unsigned component(unsigned uid) const { return db.getComponentIndex(PDB::UniqId(uid)); }
    std::vector<unsigned char> image() const {
        std::vector<unsigned char> out(db.exportBinarySize());
        EXPECT_FALSE(HLIB_FAILED(db.exportBinary(out.data(), static_cast<unsigned>(out.size()), 0)));
        return out;
    }
    unsigned u32(unsigned uid, unsigned a, unsigned x, unsigned y, unsigned char* factor = nullptr) const {
        HVariant v;
        EXPECT_FALSE(HLIB_FAILED(db.getVariant(v, component(uid), a, x, y, factor, 0)));
        return v.toUInt32();
    }
    uint32 set(unsigned uid, unsigned a, unsigned x, unsigned y, const HVariant& v, unsigned char factor = 255) {
        return db.setVariant(component(uid), a, x, y, v, factor);
    }
};

// A flat write view over a vector; without a contiguous area when told.
class BufferView final : public ComControl::IWriteBuffer {
public:
    explicit BufferView(unsigned capacity) : m_bytes(capacity) {}
    unsigned size() const override { return static_cast<unsigned>(m_bytes.size() - m_used); }
    uint32 put(unsigned offset, unsigned char byte) override {
        if (offset >= size()) return 0x80000006u;
        m_bytes[m_used + offset] = byte;
        return 0;
    }
    uint32 write(unsigned offset, const void* data, unsigned length, unsigned* written) override {
        const unsigned n = offset >= size() ? 0 : std::min(length, size() - offset);
        if (n > 0) std::memcpy(&m_bytes[m_used + offset], data, n);
        if (written != nullptr) *written = n;
        return n == length ? 0 : 0x80000006u;
    }
    unsigned char* exportableArea(unsigned offset, unsigned length) override {
        if (!m_contiguous || uint64(offset) + length > size()) return nullptr;
        return &m_bytes[m_used + offset];
    }
    uint32 finish(unsigned length) override {
        m_frames.emplace_back(m_bytes.begin() + m_used, m_bytes.begin() + m_used + length);
        m_used += length;
        return 0;
    }
    void setContiguous(bool on) { m_contiguous = on; }
    const std::vector<Bytes>& frames() const { return m_frames; }

private:
    std::vector<unsigned char> m_bytes;
    unsigned m_used = 0;
    bool m_contiguous = true;
    std::vector<Bytes> m_frames;
};

class CountingObserver : public ComControl::IUnitComponentObserver {
public:
    int calls = 0;
    uint32 notify(const ComControl::UnitComponent&) override {
        ++calls;
        return 0;
    }
};

// One end: a synchronizer on port "MCMP" of a multiplexer over an in-memory socket, with its
// own "Component" database at index 10.
struct SyncEnd {
    static constexpr unsigned kIndex = 10;

    PDB::ParameterDBCollection dbs;
    std::unique_ptr<TestDatabase> data;
    FakeVCom socket;
    ComControl::ESP esp;
    ComControl::PdbSynchronizer sync;
    CountingObserver observer;
    std::vector<Bytes> received;  // payloads this end received, in order
    size_t taken = 0;             // bytes of the peer's stream already fed

    // The connecting unit's synchronizers are on the client side with user id 16; the peer here
    // is on the server side with user id 1.
    explicit SyncEnd(const std::vector<unsigned>& uids, bool serverSide = false, unsigned ring = 0x40000,
                     const char* name = "Component", bool registered = true)
        : esp(1, ring) {
        data = std::make_unique<TestDatabase>(dbs, kIndex, name, uids);
        sync.setDirectory(dbs);
        (void)sync.initialize(serverSide, observer);
        (void)sync.setPortName("MCMP");
        (void)esp.setCorePort(&socket);
        (void)sync.setPort(&esp);
        (void)esp.registerVPortObserver(0, "MCMP", &sync);
        (void)esp.openPort(0);
        if (registered) {
            EXPECT_EQ(0u, sync.setFacade(kIndex, TestDatabase::kSubscriber, serverSide ? 1 : 16));
        }
    }
};

// Frames of a multiplexer stream: 4-byte port name, 4-byte big-endian length, payload.
inline std::vector<Bytes> payloadsOf(const Bytes& stream, size_t from = 0) {
    std::vector<Bytes> out;
    size_t p = from;
    while (p + 8 <= stream.size()) {
        const size_t n = (size_t(stream[p + 4]) << 24) | (size_t(stream[p + 5]) << 16) | (size_t(stream[p + 6]) << 8) |
                         stream[p + 7];
        if (p + 8 + n > stream.size()) break;
        out.emplace_back(stream.begin() + p + 8, stream.begin() + p + 8 + n);
        p += 8 + n;
    }
    return out;
}

inline unsigned commandOf(const Bytes& payload) {
    return payload.size() >= 9 ? (unsigned(payload[5]) << 16) | (unsigned(payload[6]) << 8) | payload[7] : 0;
}

// Moves what each end sent to the other until nothing moves; returns the payloads that moved.
template <class End>
inline size_t pump(End& a, End& b, int rounds = 1000) {
    size_t moved = 0;
    for (int i = 0; i < rounds; ++i) {
        bool any = false;
        for (auto [from, to] : {std::pair<End*, End*>{&a, &b}, {&b, &a}}) {
            const Bytes& s = from->socket.sent();
            if (s.size() > to->taken) {
                const Bytes chunk(s.begin() + to->taken, s.end());
                for (const Bytes& p : payloadsOf(chunk)) to->received.push_back(p);
                moved += payloadsOf(chunk).size();
                to->taken = s.size();
                to->socket.feed(chunk);
                (void)to->esp.onReceived();
                any = true;
            }
        }
        (void)a.esp.onSent();
        (void)b.esp.onSent();
        if (!any && a.socket.sent().size() == b.taken && b.socket.sent().size() == a.taken) break;
    }
    return moved;
}

}  // namespace comctrl_test

#endif  // COMCTRL_PDBTESTSUPPORT_H
