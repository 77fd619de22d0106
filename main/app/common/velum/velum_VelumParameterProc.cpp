/*
 * Resolves the link table into two indexes for each registered component and runs the matching row
 * when an element is written. add() turns each table source into an address id and files it in
 * m_linkIndex by id and in m_byIndexes by component and address index; remove() takes a component
 * out of both. linkParameterProc() passes on the value being written, while the reflect functions
 * read stored values back, and both paths end in runLinks(). The containers share the lock of
 * database 10, which runLinks() expects its caller to hold for writing.
 */
#include "velum_VelumParameterProc.h"

#include "hlib_cfg.h"
#include "info_BasaltProductInfo.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"
#include "preset_PresetFacadeCollection.h"
#include "preset_PresetFacadeFactory.h"
#include "tms_AbstractMessage.h"

#include <algorithm>
#include <utility>

namespace KRV {

namespace {

const char kSrc[] = "main/app/common/velum/velum_VelumParameterProc";

constexpr uint32 kComponentDB = 10;
// Handed to the link procedures as setSource when stored values are replayed rather than written.
constexpr uint8 kReflectSource = 255;

PDB::IParameterDB& componentDB() {
    return PDB::gPDBCollection[kComponentDB];
}

// Gates only the two reflectParameter functions; linkParameterProc() runs for any application
// type. The test depends on the numeric order of the types.
bool linksRun() {
    return BASALT::BasaltProductInfo::getInstance().applicationType() <= BASALT::APP_FIRMWARE;
}

// Both callers send this after closing their own write-lock scope, so the wait does not hold the
// database.
void sendMeterCopyRequest(char const* command, uint32 uniqID) {
    TMS::AbstractMessage message(TMS::MESSAGE_USER, 0);
    (void)message.addData("CommandName", command);
    (void)message.addData("ComponentName", "Velum");
    (void)message.addData("ComponentId", uniqID);
    (void)message.sendWithWaiting("DSPMeter");
}

} // namespace

VelumParameterProc& VelumParameterProc::getInstance() {
    static VelumParameterProc instance;
    return instance;
}

VelumParameterProc::VelumParameterProc() {}

VelumParameterProc::~VelumParameterProc() {}

uint32 VelumParameterProc::initialize() {
    return 0;
}

uint32 VelumParameterProc::finalize() {
    return clear();
}

uint32 VelumParameterProc::clear() {
    // componentList() returns a copy, so remove() can erase from m_components while this loop
    // runs.
    for (uint32 uniqID : componentList()) {
        (void)remove(uniqID);
    }
    PDB::IParameterDB& db = componentDB();
    PDB::MutexWriteLocker guard(db);
    m_components.clear();
    m_linkIndex.clear();
    m_byIndexes.clear();
    return 0;
}

uint32 VelumParameterProc::update() {
    (void)clear();
    PDB::IParameterDB& db = componentDB();
    // Gathered first and added later, because add() takes the write lock of the database that is
    // read-locked here.
    std::vector<std::pair<uint32, uint32>> found;
    {
        PDB::MutexReadLocker guard(db);
        uint32 const n = db.componentIndexNum();
        for (uint32 c = 0; c < n; ++c) {
            if (db.componentName(c) == "Velum") {
                found.emplace_back(db.uniqId(c).value(), db.componentInfo(c).numX());
            }
        }
    }
    for (auto const& [uniqID, numX] : found) {
        (void)add(uniqID, numX);
    }
    return 0;
}

uint32 VelumParameterProc::add(uint32 uniqID, uint32 numX) {
    PDB::IParameterDB& db = componentDB();
    LinkProc const* table = getLinkProcTable(numX);
    std::vector<std::pair<PDB::AddressId, LinkProc const*>> rows;
    rows.reserve(kLinkProcTableSize);
    for (uint32 i = 0; i < kLinkProcTableSize; ++i) {
        // Resolved before the write lock is taken. A source that does not resolve is left out and
        // the remaining rows are still linked.
        PDB::AddressId id = db.getAddressId(PDB::UniqId(uniqID), table[i].source);
        if (id.isCached()) {
            rows.emplace_back(std::move(id), &table[i]);
        } else {
            hlib_cfg_dbgbrk(kSrc, __LINE__);
        }
    }
    {
        PDB::MutexWriteLocker guard(db);
        for (auto& row : rows) {
            PDB::AddressId const& id = row.first;
            // An id already present keeps its row, and m_byIndexes is then left alone too, so the
            // two indexes stay in step.
            if (m_linkIndex.emplace(row).second) {
                (void)m_byIndexes.emplace(indexKey(id.componentIndex(), id.addressIndex()),
                                          ByIndexes{uniqID, id.generation(), row.second});
            }
        }
    }

    IPresetFacade* facade = PresetFacadeFactory::create(uniqID, "Scene");
    if (facade != nullptr) {
        (void)PresetFacadeCollection::getInstance().add(*facade);
    } else {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
    }
    sendMeterCopyRequest("RegisterMeterCopyProc", uniqID);

    PDB::MutexWriteLocker guard(db);
    m_components.push_back(uniqID);
    return 0;
}

uint32 VelumParameterProc::remove(uint32 uniqID) {
    PDB::IParameterDB& db = componentDB();
    {
        PDB::MutexWriteLocker guard(db);
        for (auto it = m_linkIndex.begin(); it != m_linkIndex.end();) {
            // erase() returns the following iterator, so the loop advances exactly once whether or
            // not the entry goes.
            it = it->first.uniqId().value() == uniqID ? m_linkIndex.erase(it) : std::next(it);
        }
        for (auto it = m_byIndexes.begin(); it != m_byIndexes.end();) {
            it = it->second.uniqID == uniqID ? m_byIndexes.erase(it) : std::next(it);
        }
    }

    PresetFacadeCollection& facades = PresetFacadeCollection::getInstance();
    // The facade leaves the collection before it is destroyed, so the collection is not left
    // holding a destroyed object.
    IPresetFacade& facade = facades.get(uniqID, "Scene");
    (void)facades.remove(facade);
    (void)PresetFacadeFactory::destroy(&facade);
    sendMeterCopyRequest("UnregisterMeterCopyProc", uniqID);

    PDB::MutexWriteLocker guard(db);
    m_components.erase(std::remove(m_components.begin(), m_components.end(), uniqID), m_components.end());
    return 0;
}

uint32 VelumParameterProc::linkParameterProc(uint32 componentIndex, uint32 addressIndex, uint32 x, uint32 y,
                                             HVariant const& value, uint8 setSource) {
    PDB::IParameterDB& db = componentDB();
    // The index is read under the lock that its changes hold; a database write has it already.
    PDB::MutexWriteLocker guard(db);
    // Without the lock nothing runs and the result is 0, the same as for an element without a row.
    if (!guard.isLocked()) {
        return 0;
    }
    return runLinks(db, componentIndex, addressIndex, x, y, value, setSource);
}

uint32 VelumParameterProc::runLinks(PDB::IParameterDB& db, uint32 componentIndex, uint32 addressIndex,
                                    uint32 x, uint32 y, HVariant const& value, uint8 setSource) {
    auto const found = m_byIndexes.find(indexKey(componentIndex, addressIndex));
    if (found == m_byIndexes.end()) {
        return 0;
    }
    // The write lock is held: the component's own description is read without another round.
    PDB::ComponentInfo const& written = db._getComponent(componentIndex).componentInfo();
    uint32 const source = written.uniqId().value();
    // Indexes are only positions. If a row was stored for uniqID 100 at generation 1 and index 3
    // now holds generation 2, the key still matches but the links must not run.
    if (source != found->second.uniqID || written.generation() != found->second.generation) {
        return 0;
    }
    uint32 result = 0;
    for (LinkProcEntry const& entry : found->second.row->entries) {
        // The first entry without a procedure ends the row, so entries have to be filled from the
        // front.
        if (entry.proc == nullptr) {
            break;
        }
        // Targets are numbered relative to the source: source 1000 with offset 3 gives 1003. A
        // target absent from the database skips only its own entry.
        PDB::UniqId const target(source + entry.offset);
        if (db.getComponentIndex(target) == 0xFFFFFFFFu) {
            continue;
        }
        result |= entry.proc(source, db, target, entry.address, x, y, value, setSource);
    }
    return result;
}

bool VelumParameterProc::hasLinkParameterProc(uint32 componentIndex, uint32 addressIndex) const {
    PDB::IParameterDB& db = componentDB();
    PDB::MutexReadLocker guard(db);
    // Looks up the full address id, not the index key. The read lock is taken here, so
    // reflectParameter() calls this before it takes the write lock.
    return m_linkIndex.find(db.getAddressId(componentIndex, addressIndex)) != m_linkIndex.end();
}

// The caller holds the write lock. A 2 by 3 parameter runs its links six times, with y changing
// fastest; a size of 0 runs none.
uint32 VelumParameterProc::reflect(PDB::IParameterDB& db, uint32 componentIndex, uint32 addressIndex) {
    PDB::ParameterInfo const& info = db.paramInfo(componentIndex, addressIndex);
    uint32 const sizeX = info.xSize();
    uint32 const sizeY = info.ySize();
    for (uint32 x = 0; x < sizeX; ++x) {
        for (uint32 y = 0; y < sizeY; ++y) {
            HVariant value;
            (void)db.getVariant(value, componentIndex, addressIndex, x, y, nullptr, 0);
            (void)runLinks(db, componentIndex, addressIndex, x, y, value, kReflectSource);
        }
    }
    return 0;
}

uint32 VelumParameterProc::reflectParameterAll(uint32 uniqID) {
    if (!linksRun()) {
        return 0;
    }
    PDB::IParameterDB& db = componentDB();
    uint32 const componentIndex = db.getComponentIndex(PDB::UniqId(uniqID));
    PDB::MutexWriteLocker guard(db);
    if (!guard.isLocked()) {
        return 0;
    }
    // The write lock keeps other threads from changing the index during the walk. A link procedure
    // must not call remove(), which could erase the entry the loop stands on.
    for (auto const& entry : m_linkIndex) {
        if (entry.first.componentIndex() == componentIndex) {
            (void)reflect(db, componentIndex, entry.first.addressIndex());
        }
    }
    return 0;
}

uint32 VelumParameterProc::reflectParameter(uint32 uniqID, PDB::PresetContentsList const& list) {
    if (!linksRun()) {
        return 0;
    }
    PDB::IParameterDB& db = componentDB();
    uint32 const componentIndex = db.getComponentIndex(PDB::UniqId(uniqID));
    // The sources are collected first, then replayed under a single write lock. The component
    // index comes from uniqID but the address index from the item, so the items are expected to
    // belong to that component.
    std::vector<uint32> sources;
    for (uint32 i = 0; i < list.itemNum(); ++i) {
        PDB::PresetContentsItem const& item = list.item(i);
        uint32 const addressIndex = db.getAddressIndex(item.uniqId(), item.address().c_str());
        if (hasLinkParameterProc(componentIndex, addressIndex)) {
            sources.push_back(addressIndex);
        }
    }
    PDB::MutexWriteLocker guard(db);
    if (!guard.isLocked()) {
        return 0;
    }
    for (uint32 addressIndex : sources) {
        (void)reflect(db, componentIndex, addressIndex);
    }
    return 0;
}

uint32 VelumParameterProc::linkIndexSize() const {
    PDB::MutexReadLocker guard(componentDB());
    return static_cast<uint32>(m_linkIndex.size());
}

std::vector<uint32> VelumParameterProc::componentList() const {
    // The returned copy is complete before the guard is released, since locals are destroyed after
    // the return value is built.
    PDB::MutexReadLocker guard(componentDB());
    return m_components;
}

} // namespace KRV
