#include "oak_OakXwSceneRecallSafe.h"

#include "hlib_HVariant.h"
#include "oak_OakPDB.h"
#include "oak_OakValueHelpers.h"
#include "pdb_IParameterDB.h"
#include "pdb_ParameterInfo.h"

#include <initializer_list>
#include <new>
#include <utility>

namespace OAK {

namespace {
constexpr uint32 kNoScene = 0x80000000u;
constexpr uint32 kFail = 0x80000000u;
constexpr uint32 kObjectNum = 128;
constexpr char const* kMasterSwitch = "OBA/Object/RecallSafe/On";

T_RECALLSAFE_INFO group(char const* name, std::initializer_list<char const*> members) {
    T_RECALLSAFE_INFO g{PDB::AddressId(), name, {}};
    for (char const* m : members) {
        g.params.push_back(T_RECALLSAFE_PARAM{PDB::AddressId(), m});
    }
    return g;
}

// A failed read counts as off.
bool switchOn(PDB::IParameterDB& db, PDB::AddressId const& a, uint32 x, uint32& r) {
    HVariant v;
    r = db.getVariant(v, a, x, 0, nullptr, 0);
    return r == 0 && toBoolFromVariant(v);
}
}  // namespace

std::vector<T_RECALLSAFE_INFO> const gl_recallSafeByChInfos = {
    group("OBA/Object/RecallSafe/Position",
          {"OBA/Object/PhysicalPosition@xyz@x", "OBA/Object/PhysicalPosition@xyz@y",
           "OBA/Object/PhysicalPosition@xyz@z", "OBA/Object/LogicalPosition@xyz@x",
           "OBA/Object/LogicalPosition@xyz@y", "OBA/Object/LogicalPosition@xyz@z"}),
    group("OBA/Object/RecallSafe/Size", {"OBA/Object/SizeH", "OBA/Object/SizeV"}),
    group("OBA/Object/RecallSafe/AuxSend", {"OBA/Object/AuxSend/On", "OBA/Object/AuxSend/Level"}),
    group("OBA/Object/RecallSafe/RevSend", {"OBA/Object/RevSend/On", "OBA/Object/RevSend/Level"}),
    group("OBA/Object/RecallSafe/Name", {"OBA/Label/Name", "OBA/Label/Color", "OBA/Label/Icon"}),
    group("OBA/Object/RecallSafe/Type", {"OBA/Label/Type"}),
    group("OBA/Object/RecallSafe/Fader/Level", {"OBA/Object/Fader/Level"}),
    group("OBA/Object/RecallSafe/Fader/On", {"OBA/Object/Fader/On"}),
    group("OBA/Object/RecallSafe/Visible", {"OBA/Object/Visible"}),
    group("OBA/Object/RecallSafe/Zone", {"OBA/Object/Zone"}),
    group("OBA/Object/RecallSafe/XYmode", {"OBA/Object/XYmode"}),
    group("OBA/Object/RecallSafe/SubSend", {"OBA/Object/SubSend/Level", "OBA/Object/SubSend/On"}),
};

std::vector<T_RECALLSAFE_INFO> const gl_recallSafeAllXYInfos = {
    group("OBA/Object/RecallSafe/MainFader/Level", {"OBA/MainFader/Level"}),
    group("OBA/Object/RecallSafe/3DRev",
          {"3DRev/Pattern",        "3DRev/Center@xyz@x", "3DRev/Center@xyz@y", "3DRev/Center@xyz@z",
           "3DRev/RoomSize",       "3DRev/PreDelay",     "3DRev/FadeInTime",   "3DRev/FadeInTimeAuto",
           "3DRev/Decay",          "3DRev/ERGain",       "3DRev/RevGain",      "3DRev/GainWeight",
           "3DRev/DelayWeight",    "3DRev/GainShape",    "3DRev/DelayShape",   "3DRev/Zone",
           "3DRev/MainFader/Level", "3DRev/MainFader/On", "3DRev/PEQ/Select",  "3DRev/PEQ1/On",
           "3DRev/PEQ1/ATT",       "3DRev/PEQ1/Type",    "3DRev/PEQ1/Freq",    "3DRev/PEQ1/Gain",
           "3DRev/PEQ1/Q",         "3DRev/PEQ1/Bypass",  "3DRev/PEQ2/On",      "3DRev/PEQ2/ATT",
           "3DRev/PEQ2/Type",      "3DRev/PEQ2/Freq",    "3DRev/PEQ2/Gain",    "3DRev/PEQ2/Q",
           "3DRev/PEQ2/Bypass",    "3DRev/SubSend/Level", "3DRev/SubSend/On"}),
};

RecallSafe::RecallSafe() : m_byChannel(gl_recallSafeByChInfos), m_allXY(gl_recallSafeAllXYInfos) {}

RecallSafe::~RecallSafe() = default;

uint32 RecallSafe::initialize(uint32 componentId) {
    m_masterSwitch = getOakPDB().getAddressId(PDB::UniqId(componentId), kMasterSwitch);
    uint32 const r = createCache(componentId, m_byChannel);
    if (r != 0) {
        return r;
    }
    return createCache(componentId, m_allXY);
}

uint32 RecallSafe::createCache(uint32 componentId, std::vector<T_RECALLSAFE_INFO>& groups) {
    PDB::IParameterDB& db = getOakPDB();
    PDB::UniqId const uid(componentId);
    uint32 r = 0;
    for (T_RECALLSAFE_INFO& g : groups) {
        g.address = db.getAddressId(uid, g.name);
        r = pdb_addressCheck(g.address);
        if (r != 0) {
            return r;
        }
        for (T_RECALLSAFE_PARAM& p : g.params) {
            p.address = db.getAddressId(uid, p.name);
            r = pdb_addressCheck(p.address);
            if (r != 0) {
                return r;
            }
        }
    }
    return r;
}

uint32 RecallSafe::getRecallSafeList(PDB::PresetContentsList& list) {
    uint32 const r = getRecallSafeListByCh(list);
    if (r != 0) {
        return r;
    }
    return getRecallSafeListAllXY(list);
}

uint32 RecallSafe::getRecallSafeListByCh(PDB::PresetContentsList& list) {
    PDB::IParameterDB& db = getOakPDB();
    uint32 const n = db.paramInfo(m_masterSwitch).xSize();
    uint32 r = 0;
    for (uint32 x = 0; x < n; ++x) {
        if (!switchOn(db, m_masterSwitch, x, r)) {
            continue;
        }
        for (T_RECALLSAFE_INFO const& g : m_byChannel) {
            if (!switchOn(db, g.address, x, r)) {
                continue;
            }
            for (T_RECALLSAFE_PARAM const& p : g.params) {
                r = list.addParameter(p.address, x, 0);
                if (r != 0) {
                    return r;
                }
            }
        }
    }
    return r;
}

uint32 RecallSafe::getRecallSafeListAllXY(PDB::PresetContentsList& list) {
    PDB::IParameterDB& db = getOakPDB();
    uint32 r = 0;
    for (T_RECALLSAFE_INFO const& g : m_allXY) {
        if (!switchOn(db, g.address, 0, r)) {
            continue;
        }
        for (T_RECALLSAFE_PARAM const& p : g.params) {
            PDB::ParameterInfo const& info = db.paramInfo(p.address);
            for (uint32 x = 0; x < info.xSize(); ++x) {
                for (uint32 y = 0; y < info.ySize(); ++y) {
                    r = list.addParameter(p.address, x, y);
                    if (r != 0) {
                        return r;
                    }
                }
            }
        }
    }
    return r;
}

uint32 setRecallSafe(uint32 componentId, uint32 value) {
    HVariant const v(value);
    for (uint32 x = 0; x < kObjectNum; ++x) {
        (void)pdb_setParam(componentId, kMasterSwitch, x, 0, v, kInternalFactor);
        for (T_RECALLSAFE_INFO const& g : gl_recallSafeByChInfos) {
            (void)pdb_setParam(componentId, g.name, x, 0, v, kInternalFactor);
        }
    }
    for (T_RECALLSAFE_INFO const& g : gl_recallSafeAllXYInfos) {
        (void)pdb_setParam(componentId, g.name, 0, 0, v, kInternalFactor);
    }
    return 0;
}

RecallUndo::RecallUndo(uint32 componentId) : m_componentId(componentId) {
    PDB::PresetContentsList contents;
    (void)contents.addComponent(getOakPDB(), PDB::UniqId(componentId));
    for (std::unique_ptr<PDB::PresetData>& b : m_buffers) {
        b.reset(new (std::nothrow) PDB::PresetData());
        if (b) {
            (void)b->initialize("Velum", 0, 0, "", contents, PDB::ImportAttr(PDB::ImportAttr::WRITE_PATH), "");
        }
    }
}

RecallUndo::~RecallUndo() = default;

uint32 RecallUndo::capture(PDB::PresetData& buffer) {
    return buffer.store(getSnapshotInfoPDB());
}

uint32 RecallUndo::store() {
    PDB::PresetData* current = m_buffers[m_currentIndex].get();
    if (current == nullptr) {
        return kFail;
    }
    return capture(*current);
}

uint32 RecallUndo::undo() {
    if (!m_buffers[0] || !m_buffers[1]) {
        return kFail;
    }
    std::swap(m_otherIndex, m_currentIndex);
    uint32 r = capture(*m_buffers[m_currentIndex]);
    if (r != 0) {
        // The last capture stays the undo point.
        std::swap(m_otherIndex, m_currentIndex);
        return r;
    }
    r = pdb_lock();
    r |= m_buffers[m_otherIndex]->recall(getOakPDB(), PDB::UniqId(m_componentId), true);
    r |= pdb_unlock();
    return r;
}

uint32 RecallUndo::switchBuffer() {
    std::swap(m_otherIndex, m_currentIndex);
    return 0;
}

uint32 RecallUndo::clear() {
    uint32 r = 0;
    for (std::unique_ptr<PDB::PresetData>& b : m_buffers) {
        if (b) {
            r |= b->unCache();
        }
    }
    return r;
}

bool RecallUndo::canUndo() const {
    PDB::PresetData const* current = m_buffers[m_currentIndex].get();
    return current != nullptr && current->isCached();
}

uint32 getValidSceneNum(uint32) {
    return 0;
}

uint32 getSnapshotNo(uint32, unsigned long, std::string&) {
    return kNoScene;
}

uint32 getSnapshotInfo(uint32, char const*, std::string&, std::string&) {
    return kNoScene;
}

uint32 getCurrentSnapshot(uint32, std::string&, bool&) {
    return kNoScene;
}

void dbg_startRecall() {}

} // namespace OAK
