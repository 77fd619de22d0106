/*
 * Stores the values of one address as a description, m_info, and a raw array, m_storage, whose
 * length follows from that description. Copies, assignments and getVariants between detached
 * arrays end in duplicate, which rebuilds the storage through initialize before it takes over the
 * values. Single reads and writes check (x, y), turn it into a flat position and go straight to
 * the storage. Factors are accepted for the interface's sake but not stored.
 */
#include "pdb_LocalParameterArray.h"

#include "hlib_cfg.h"
#include "pdb_ParameterArrayInternal.h"

namespace PDB {

namespace {

const char kSrc[] = "lib/PDB/pdb_LocalParameterArray";

}  // namespace

// m_storage is never null: an empty array points to the shared null object, so methods can call it
// without a test.
LocalParameterArray::LocalParameterArray() : m_storage(&RawArrayNull::getNullObject()) {}

LocalParameterArray::LocalParameterArray(IParameterArray const& src) : LocalParameterArray() {
    static_cast<IParameterArray&>(*this) = src;
}

LocalParameterArray::LocalParameterArray(LocalParameterArray const& src) : LocalParameterArray() {
    (void)duplicate(src, 255, 0);
}

LocalParameterArray& LocalParameterArray::operator=(LocalParameterArray const& src) {
    // Self-assignment must stop here: duplicate calls initialize, which would destroy the values
    // before they are read.
    if (this != &src) {
        (void)duplicate(src, 255, 0);
    }
    return *this;
}

IParameterArray& LocalParameterArray::operator=(IParameterArray const& src) {
    if (this != &src) {
        (void)duplicate(src, 255, 0);
    }
    return *this;
}

LocalParameterArray::~LocalParameterArray() {
    finalize();
}

void LocalParameterArray::destroyStorage() {
    // The null object is shared by all empty arrays and is not owned, so it must not be deleted.
    if (m_storage != &RawArrayNull::getNullObject()) {
        delete m_storage;
    }
    m_storage = &RawArrayNull::getNullObject();
}

uint32 LocalParameterArray::finalize() {
    m_info.clear();
    destroyStorage();
    return PDB_OK;
}

// info must not refer to this array's own m_info, because finalize clears that before the copy is
// taken.
uint32 LocalParameterArray::initialize(ParameterInfo const& info) {
    finalize();
    m_info = info;
    if (!m_info.isValid()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        finalize();
        return PDB_E_ARG;
    }
    IRawArray* storage = nullptr;
    uint32 const r = createRawArray(storage, m_info.type(), m_info.itemSize(), m_info.totalNum(), 0);
    // The order matters: storage may still be null when creation failed, and the first test then
    // keeps isValid from being called on it.
    if (HLIB_FAILED(r) || !storage->isValid()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        delete storage;
        finalize();
        return HLIB_FAILED(r) ? r : PDB_E_NOMEM;
    }
    m_storage = storage;
    return PDB_OK;
}

uint32 LocalParameterArray::posToXY(uint32& x, uint32& y, uint32 pos) const {
    return detail::positionToXY(m_info, m_storage->totalNum(), x, y, pos);
}

uint32 LocalParameterArray::resize(uint32 numX, uint32 numY, bool keep, uint8) {
    ParameterInfo const backupInfo = m_info;
    IRawArray* const backup = m_storage;
    // Parks the null object in m_storage, so that restore can call destroyStorage without deleting
    // the backup.
    m_storage = &RawArrayNull::getNullObject();
    auto restore = [&](uint32 code) {
        destroyStorage();
        m_info = backupInfo;
        m_storage = backup;
        return code;
    };
    uint32 r = m_info.refreshXY(numX, numY);
    if (HLIB_FAILED(r)) {
        return restore(r);
    }
    IRawArray* storage = nullptr;
    r = createRawArray(storage, m_info.type(), m_info.itemSize(), m_info.totalNum(), 0);
    if (HLIB_FAILED(r) || !storage->isValid()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        delete storage;
        return restore(HLIB_FAILED(r) ? r : PDB_E_NOMEM);
    }
    m_storage = storage;
    if (keep && backup->isValid()) {
        // The overlap, raw, from the previous layout.
        uint32 const oldY = backupInfo.ySize();
        // Rows are copied one by one because a new Y shifts their start. From 2 × 3 to 3 × 2, nx
        // and ny are both 2: row 0 goes from position 0 to 0, row 1 from position 3 to 2, two
        // elements each. One block copy would put values under the wrong (x, y).
        uint32 const nx = backupInfo.xSize() < m_info.xSize() ? backupInfo.xSize() : m_info.xSize();
        uint32 const ny = oldY < m_info.ySize() ? oldY : m_info.ySize();
        for (uint32 x = 0; x < nx; ++x) {
            r = m_storage->recall(*backup, x * m_info.ySize(), x * oldY, ny);
            if (HLIB_FAILED(r)) {
                return restore(r);
            }
        }
    }
    // The old storage is released only after the last step that can fail, since restore needs it
    // until then.
    if (backup != &RawArrayNull::getNullObject()) {
        delete backup;
    }
    return PDB_OK;
}

uint32 LocalParameterArray::setDirty(uint32, uint32, uint8) {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_STATE;
}

uint32 LocalParameterArray::setDefault(uint32, uint32, uint8) {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return PDB_E_STATE;
}

uint32 LocalParameterArray::setVariant(uint32 x, uint32 y, HVariant const& value, uint8) {
    if (!checkPosRange(x, y)) {
        return PDB_E_ARG;
    }
    return m_storage->setVariant(XYToPos(x, y), value);
}

uint32 LocalParameterArray::setVariants(IParameterArray const& src, uint8 factor) {
    return detail::writeOverlap(*this, src, factor);
}

// The factor is set to 255 before the range check, so it is defined even when the read returns
// PDB_E_ARG.
uint32 LocalParameterArray::getVariant(HVariant& out, uint32 x, uint32 y, uint8* factorOut, uint32 option) const {
    if (factorOut != nullptr) {
        *factorOut = 255;
    }
    if (option != 0) {
        // Detached values have no strategy to hand an option to.
        hlib_cfg_dbgbrk(kSrc, __LINE__);
    }
    if (!checkPosRange(x, y)) {
        return PDB_E_ARG;
    }
    return m_storage->getVariant(out, XYToPos(x, y));
}

uint32 LocalParameterArray::getVariants(IParameterArray& dst, uint32 option) const {
    if (option != 0) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
    }
    // The destination does the copying. If it is a detached array it also takes over this array's
    // description and size, not just the values.
    return dst.duplicate(*this, 255, 0);
}

// Answers from the description, with the same value for each x and y.
uint32 LocalParameterArray::getDefault(HVariant& out, uint32, uint32) const {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    out = m_info.defaultValue();
    return PDB_OK;
}

uint32 LocalParameterArray::getRange(HVariant& min, HVariant& max, uint32, uint32) const {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    min = m_info.minValue();
    max = m_info.maxValue();
    return PDB_OK;
}

uint32 LocalParameterArray::duplicate(IParameterArray const& src, uint8, HLIB::HeapId heap) {
    // A source without a usable description leaves an empty copy.
    (void)initialize(src.paramInfo());
    // If initialize failed, m_storage is the null object here, and its answer decides whether the
    // call succeeds.
    uint32 const r = m_storage->duplicate(src.params(), heap);
    if (HLIB_FAILED(r)) {
        return r;
    }
    m_info = src.paramInfo();
    return PDB_OK;
}

uint32 LocalParameterArray::recall(IParameterArray const& src, IFlagArray const& skip, ImportAttr const& attr,
                                   uint8) {
    // A parameter that attr does not admit is skipped, not failed: the values stay and the result
    // is PDB_OK.
    if (!detail::admitsParameter(attr, m_info.attr())) {
        return PDB_OK;
    }
    return detail::rawCopy(*m_storage, m_info, src, skip, nullptr, 255);
}

uint32 LocalParameterArray::exportData(void* buf, uint32 size, uint32& written) const {
    return detail::exportImage(*m_storage, buf, size, written, kSrc);
}

uint32 LocalParameterArray::importData(ParameterInfo const& srcInfo, void const* data, uint32 size,
                                       IFlagArray const& skip, ImportAttr const& attr, uint8) {
    if (srcInfo.type() != m_info.type()) {
        return PDB_E_TYPE;
    }
    // The image is checked before the attribute filter, so a damaged one is reported even for a
    // parameter that would be skipped.
    if (data == nullptr || !detail::isImageDescriptionSound(srcInfo, size)) {
        return PDB_E_BADDATA;
    }
    if (!detail::admitsParameter(attr, m_info.attr())) {
        return PDB_OK;
    }
    // Both descriptions are passed because the image may come from an array with another X and Y
    // than this one.
    return detail::rawImport(*m_storage, m_info, srcInfo, data, size, skip, nullptr, 255);
}

}  // namespace PDB
