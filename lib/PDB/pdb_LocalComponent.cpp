/*
 * Holds a copy of a component as a type description plus one heap-allocated LocalParameterArray
 * per address, index for index. Copying first builds zeroed arrays from the source's description
 * and then assigns the source's arrays one after another. The arrays are owned by raw pointer, so
 * initialize, clear and the destructor all release them through freeArrays. Calls that concern
 * dirty or import-safe flags are refused, because a detached component has neither.
 */
#include "pdb_LocalComponent.h"

#include "hlib_cfg.h"
#include "pdb_Defs.h"
#include "pdb_ParameterArrayNULL.h"

#include <new>
#include <utility>

namespace PDB {

namespace {

const char kSrc[] = "lib/PDB/pdb_LocalComponent";

}  // namespace

LocalComponent::LocalComponent(IComponent const& source) {
    *this = source;
}

LocalComponent::LocalComponent(LocalComponent const& source) : AbstractComponent() {
    *this = static_cast<IComponent const&>(source);
}

LocalComponent& LocalComponent::operator=(LocalComponent const& source) {
    // The cast selects the IComponent overload; without it this operator would call itself without
    // end.
    return *this = static_cast<IComponent const&>(source);
}

LocalComponent& LocalComponent::operator=(IComponent const& source) {
    // Without this test, initialize would free the very arrays that are about to be copied.
    if (this == &source) {
        return *this;
    }
    if (HLIB_FAILED(initialize(source.componentInfo()))) {
        // A copy of a component without addresses (the null component) holds its type only.
        freeArrays();
        m_info = source.componentInfo();
        return *this;
    }
    for (uint32 a = 0; a < m_arrays.size(); ++a) {
        *m_arrays[a] = source.paramArray(a);
    }
    return *this;
}

LocalComponent::~LocalComponent() {
    freeArrays();
}

void LocalComponent::freeArrays() {
    for (LocalParameterArray* array : m_arrays) {
        delete array;
    }
    m_arrays.clear();
}

uint32 LocalComponent::clear() {
    freeArrays();
    return PDB_OK;
}

uint32 LocalComponent::initialize(ComponentInfo const& info) {
    if (!info.isValid()) {
        return PDB_E_ARG;
    }
    // From here on the previous arrays are gone, even if a later step fails. m_info is replaced
    // only after the last array has been built.
    freeArrays();
    m_arrays.reserve(info.addressNum());
    for (uint32 a = 0; a < info.addressNum(); ++a) {
        LocalParameterArray* array = new (std::nothrow) LocalParameterArray();
        if (array == nullptr) {
            hlib_cfg_dbgbrk(kSrc, __LINE__);
            freeArrays();
            return PDB_E_NOMEM;
        }
        uint32 const r = array->initialize(info.paramInfo(a));
        if (HLIB_FAILED(r)) {
            hlib_cfg_dbgbrk(kSrc, __LINE__);
            // This array is not in m_arrays yet, so freeArrays would not reach it.
            delete array;
            freeArrays();
            return r;
        }
        m_arrays.push_back(array);
    }
    m_info = info;
    return PDB_OK;
}

uint32 LocalComponent::resizeComponent(uint32 numX, uint32 numY, bool keep, uint8 factor) {
    // The instance copy follows the arrays, so that its record states the sizes of the data after
    // it; a refused count leaves both as they were.
    ComponentInfo resized(m_info);
    // The copy is resized first so that a refusal leaves m_info and the arrays alone. The
    // generation goes up by one, for example from 4 to 5.
    uint32 r = resized.resize(numX, numY, static_cast<int16>(m_info.generation() + 1));
    if (HLIB_FAILED(r)) {
        return r;
    }
    m_info = std::move(resized);
    r = PDB_OK;
    for (LocalParameterArray* array : m_arrays) {
        // Results are combined with OR so that one failing array does not stop the others. The sum
        // can mix several codes: test it with HLIB_FAILED, not against one code.
        r |= array->resize(numX, numY, keep, factor);
    }
    if (HLIB_FAILED(r)) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
    }
    return r;
}

uint32 LocalComponent::recreate(IParameterDB&, uint32, ComponentInfo const& info, HLIB::HeapId heap) {
    if (heap != 0) {
        // Detached arrays always live on the process heap.
        hlib_cfg_dbgbrk(kSrc, __LINE__);
    }
    return initialize(info);
}

IParameterArray& LocalComponent::params(uint32 a) {
    // An unknown address yields the shared null array, so callers get a usable reference without a
    // null check.
    if (a >= m_arrays.size()) {
        return ParameterArrayNULL::getNullObject();
    }
    return *m_arrays[a];
}

IParameterArray const& LocalComponent::params(uint32 a) const {
    if (a >= m_arrays.size()) {
        return ParameterArrayNULL::getNullObject();
    }
    return *m_arrays[a];
}

IFlagArray const& LocalComponent::recallSafeFlags(uint32) const {
    return DummyFlagArray::getInstance();
}

// This and the following flag methods have nothing to act on here. They report PDB_E_STATE, or
// false where the return type is bool.
uint32 LocalComponent::resizeDirtyFlag(uint32) {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_STATE;
}

uint32 LocalComponent::setImportSafeFlag(uint32, uint32, uint32, bool) {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_STATE;
}

uint32 LocalComponent::setAllImportSafeFlag(bool) {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_STATE;
}

uint32 LocalComponent::setDirty(uint32, uint32, uint32, uint8) {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_STATE;
}

bool LocalComponent::getImportSafeFlag(uint32, uint32, uint32) const {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return false;
}

bool LocalComponent::getDirty(int, uint32, uint32, uint32) const {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return false;
}

uint32 LocalComponent::clearAllDirty(int) {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_STATE;
}

uint32 LocalComponent::captureDirtyFlag(int) {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_STATE;
}

uint32 LocalComponent::checkNextDirty(int, uint32&, uint32&, uint32&) {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_STATE;
}

}  // namespace PDB
