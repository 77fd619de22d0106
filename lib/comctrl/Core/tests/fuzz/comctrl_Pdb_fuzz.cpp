// Feeds arbitrary bytes to the database synchronizer's decoders and to an associated
// synchronizer of a small database, which writes what it accepts; then to the memory
// synchronizer's decoders and an associated memory synchronizer over a field of one root.
#include "comctrl_FactorConverter.h"
#include "comctrl_MmsSynchronizer.h"
#include "comctrl_MmsSynchronizerProtocol.h"
#include "comctrl_PdbSynchronizer.h"
#include "comctrl_PdbSynchronizerProtocol.h"
#include "devctrl_Facade.h"
#include "mms_Field.h"
#include "mms_TestField.h"
#include "mms_TestHeapManager.h"
#include "mms_TestMutex.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDB.h"
#include "pdb_ParameterDBCollection.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "comctrl_FuzzLogHooks.h"

using namespace ComControl;
using namespace ComControl::PdbSynchronizerProtocol;

namespace {

// A view with room for any message the synchronizer answers with.
class GrowingView final : public IWriteBuffer {
public:
    // Room left of 1 MiB after the finished messages. Bytes still pending are not subtracted,
    // because offsets count from the start of the message being written.
    unsigned size() const override { return 0x100000u - static_cast<unsigned>(m_bytes.size()); }
    uint32 put(unsigned offset, unsigned char byte) override { return write(offset, &byte, 1, nullptr); }
    uint32 write(unsigned offset, const void* data, unsigned length, unsigned* written) override {
        if (uint64_t(offset) + length > size()) return 0x80000006u;
        // The gap is filled with zeros, so a writer may place the body first and the header later:
        // a write of 4 bytes at offset 5 makes 9 pending bytes, of which 0 to 4 can be filled
        // afterwards.
        if (m_pending.size() < offset + length) m_pending.resize(offset + length);
        if (length > 0) std::memcpy(&m_pending[offset], data, length);
        if (written != nullptr) *written = length;
        return 0;
    }
    // With no area to write into directly, a caller has to go through put() and write(), where the
    // bounds are checked.
    unsigned char* exportableArea(unsigned, unsigned) override { return nullptr; }
    uint32 finish(unsigned length) override {
        // Only the first length bytes become part of the output; length may not exceed what was
        // written, as it marks the end of the copied range. Clearing the rest lets the next
        // message start at offset 0 again.
        m_bytes.insert(m_bytes.end(), m_pending.begin(), m_pending.begin() + length);
        m_pending.clear();
        return 0;
    }

private:
    std::vector<unsigned char> m_bytes;
    std::vector<unsigned char> m_pending;
};

class Quiet final : public IUnitComponentObserver {
public:
    uint32 notify(const UnitComponent&) override { return 0; }
};

// A database with two components of one type and the synchronizer working on it. The lock is
// declared before the database that receives its address, and the synchronizer comes after both,
// so it is destroyed before them.
struct Target {
    PDB::ParameterDBCollection dbs;
    PDB::ReadWriteMutex lock;
    PDB::ParameterDB db;
    PdbSynchronizer sync;
    Quiet quiet;

    Target() {
        const PDB::ParamAttr attr(PDB::ParamAttr::RECALLABLE | PDB::ParamAttr::SYNCABLE, 0);
        // The type holds an integer array, a signed 16-bit value and a string, so messages can
        // meet different value types. It is filled completely before it goes to the repository and
        // to the two addComponent calls.
        PDB::ComponentInfo t;
        (void)t.initialize("FuzzT", 1, 1, 1, 1, 1, nullptr, nullptr, nullptr);
        (void)t.addAddressUINT32("Arr", 4, 64, nullptr, nullptr, 0, 0xFFFFFFFFu, 0, 0, 1, 1, attr, nullptr, nullptr,
                                 nullptr);
        (void)t.addAddressSINT16("S16", 1, 8, nullptr, nullptr, -100, 100, 0, 0, 1, 1, attr, nullptr, nullptr, nullptr);
        (void)t.addAddressSTRING("Text", 1, 1, nullptr, nullptr, 16, "t", attr, nullptr, nullptr, nullptr);
        (void)PDB::getComponentInfoRepository().addComponentInfo(t);
        (void)db.initialize(10, "Component", &lock);
        (void)db.addComponent(PDB::UniqId(3), t);
        (void)db.addComponent(PDB::UniqId(4), t);
        (void)dbs.addPDB(db);
        (void)db.addDirtyFlag(16, nullptr, PDB::SubscribeAttr(0));
        // The directory already holds database 10 here, the number that setFacade names below.
        sync.setDirectory(dbs);
        (void)sync.initialize(false, quiet);
        (void)sync.setFacade(10, 16, 16);
    }
};

// A memory synchronizer over a field of one test-tree root, associated by the peer's
// TellComplete (an association without digests).
struct MemoryTarget {
    // Declaration order matters: the field takes the mutex's address, the facade the field's, and
    // the constructor gives the facade to the synchronizer. The facade's 0x51 is the same number
    // the constructor subscribes with.
    MMS_test::StdMutex mutex;
    MMS::Field field{nullptr, &mutex, nullptr, nullptr, nullptr};
    DeviceControl::ReadwriteFacade facade{&field, 0x51};
    MmsSynchronizer sync;
    Quiet quiet;

    MemoryTarget() {
        (void)MMS_test::buildTestRoots(field, {"A"});
        (void)field.subscribe(0, 0x51, 1, false);
        (void)sync.initialize(false, quiet);
        (void)sync.setFacade("Memory", &facade, nullptr, 0, 16);
    }
};

MemoryTarget& memoryTarget() {
    // Statics in a function are initialised in the order they are reached, once each, so the heap
    // is registered before the target builds its roots.
    static const bool heap = MMS_test::registerTestHeap();
    (void)heap;
    static MemoryTarget target;
    return target;
}

// A template, so that both synchronizers share one delivery path. The answer goes into a view of
// its own and is dropped with the size, the keep flag and the result: only the handling itself is
// under test.
template <class Sync>
void deliver(Sync& sync, const unsigned char* data, unsigned length) {
    GrowingView view;
    unsigned size = 0;
    bool keep = false;
    (void)sync.eventReceived(view, &size, data, length, &keep);
}

// Calls each decoder directly, without regard to the synchronizer's state, so that bytes a
// synchronizer would turn down early still reach the parsing code.
void decoders(const unsigned char* m, unsigned n, const PdbDirectory& dbs) {
    const char *name = nullptr, *peer = nullptr, *address = nullptr;
    bool a = false, b = false;
    // The three arrays have 5 entries because 5 is the capacity passed to the decoders below;
    // change them together.
    unsigned result = 0, factor = 0, ids[5], xy[5], last[5], count = 0, xyCount = 0;
    (void)Decode_AssociationBeginRequest(m, n, &name, &a);
    (void)Decode_AssociationTellParameter(m, n, 10, &name, &a, &b, dbs);
    (void)Decode_AssociationTellParameterAnswer(m, n, &result, &name, &a, &b);
    HVariant value;
    (void)Decode_SetParameter(m, n, &value, &factor, &name, &peer, &address, ids, xy, &count, 5, &xyCount);
    const void *image = nullptr, *extra = nullptr;
    unsigned imageSize = 0, extraSize = 0;
    std::vector<unsigned> receiver, sender;
    (void)Decode_SetParameterBlock(m, n, &image, &imageSize, &extra, &extraSize, &factor, &name, &peer, &address, ids,
                                   xy, &count, 5, receiver, sender, &xyCount);
    unsigned char type = 0;
    // 1024 bytes hold 256 values of 4 bytes, as many as there are factors. Both capacities are
    // passed on, so the decoder knows each limit.
    unsigned char values[1024];
    unsigned factors[256];
    const ArrayFactorConverter converter(false, 16);
    (void)Decode_SetParameterArray(m, n, &type, values, &count, sizeof values, factors, 256, converter, &name, &peer,
                                   &address, ids, xy, last, &count, 5, &xyCount);
    (void)Decode_ParameterFlip(m, n, &name, &peer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Lives across inputs, so values written and states reached by one input carry over to the
    // next.
    static Target target;
    if (size > 0x10000) return 0;
    // The decoders read exactly the message: a heap block of its length.
    std::vector<unsigned char> message(data, data + size);
    // data() of an empty vector may or may not be null, so null is chosen explicitly: the decoders
    // then see null with length 0, and both deliveries of the input are skipped.
    const unsigned char* m = message.empty() ? nullptr : message.data();
    decoders(m, static_cast<unsigned>(size), target.dbs);
    // Tested before every input, since an earlier one may have moved the synchronizer out of this
    // state. The fixed message is delivered first, so that the input meets an associated
    // synchronizer and not just the association steps.
    if (target.sync.syncStatus() != PDB_SYNC_STATUS_ASSOCIATED) {
        const unsigned char answer[9] = {0x11, 0, 0, 0, 4, 0x01, 0x04, 0x10, 0};
        deliver(target.sync, answer, sizeof answer);
    }
    if (m != nullptr) deliver(target.sync, m, static_cast<unsigned>(size));

    MemoryTarget& memory = memoryTarget();
    // The same object serves both decoders, so the second one starts with whatever the first left
    // in it.
    MmsSynchronizerProtocol::Received received;
    (void)MmsSynchronizerProtocol::Decode_SetParameter(m, static_cast<unsigned>(size), received);
    (void)MmsSynchronizerProtocol::Decode_SetParameterBlock(m, static_cast<unsigned>(size), received);
    const char* root = nullptr;
    bool a = false, b = false;
    (void)MmsSynchronizerProtocol::Decode_AssociationTellParameter(m, static_cast<unsigned>(size), memory.facade, &root,
                                                                   &a, &b);
    // The same step for the memory synchronizer, with its own fixed message; it has to come before
    // the input is delivered.
    if (memory.sync.syncStatus() != MMS_SYNC_STATUS_ASSOCIATED) {
        const unsigned char complete[9] = {0x11, 0, 0, 0, 4, 0x01, 0x04, 0x01, 0};
        deliver(memory.sync, complete, sizeof complete);
    }
    if (m != nullptr) deliver(memory.sync, m, static_cast<unsigned>(size));
    return 0;
}
