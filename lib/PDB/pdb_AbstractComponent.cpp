/*
 * Routes typed access by address index to one parameter array per address, and moves a whole
 * component to and from a byte image. The typed setters wrap their value in an HVariant and meet
 * in setVariant; the typed getters meet in readTyped. Once a method has tried to write values it
 * runs callbackOnSetParam a single time, after the last write and even if a write failed. The
 * image is a type record followed by one headed data record per address; export and import copy
 * memory directly through the image slots where they can and otherwise go through the arrays.
 */
#include "pdb_AbstractComponent.h"

#include "hlib_cfg.h"
#include "pdb_ByteOrder.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Defs.h"
#include "pdb_LocalParameterArray.h"
#include "pdb_ParameterArrayInternal.h"

#include <cstring>

namespace PDB {

using detail::getBE16;
using detail::getBE32;
using detail::putBE16;
using detail::putBE32;

namespace {

const char kSrc[] = "lib/PDB/pdb_AbstractComponent";

char const kRecordMagic[4] = {'#', 'P', 'R', '1'};

// Declared only: a T without one of the specialisations below fails to link instead of being
// converted in some default way.
template <typename T> T readAs(HVariant const& v);
template <> uint32 readAs<uint32>(HVariant const& v) {
    return v.toUInt32();
}
template <> int32 readAs<int32>(HVariant const& v) {
    return v.toInt32();
}
template <> float readAs<float>(HVariant const& v) {
    return v.toFloat();
}
template <> bool readAs<bool>(HVariant const& v) {
    return v.toUInt32() != 0;
}

// Reads through getVariant and converts afterwards. A failed read returns T(0), which looks the
// same as a stored zero, so a caller that must tell them apart has to pass resultOut.
template <typename T>
T readTyped(IParameterArray const& array, uint32 x, uint32 y, uint8* factorOut, uint32 option,
            uint32* resultOut) {
    HVariant v;
    uint32 const r = array.getVariant(v, x, y, factorOut, option);
    if (resultOut != nullptr) {
        *resultOut = r;
    }
    return HLIB_FAILED(r) ? T(0) : readAs<T>(v);
}

// Every element of the array to its default, Y outer and X inner; true when any failed.
bool defaultsFailed(IParameterArray& array, uint8 factor) {
    uint32 const X = array.paramInfo().xSize();
    uint32 const Y = array.paramInfo().ySize();
    bool failed = false;
    for (uint32 y = 0; y < Y; ++y) {
        for (uint32 x = 0; x < X; ++x) {
            // The call stands on the right of |= and so runs for every element, even after one has
            // failed.
            failed |= HLIB_FAILED(array.setDefault(x, y, factor));
        }
    }
    return failed;
}

// Whether an image record of this description is read by copying it into the slot's storage: the
// same type, item size and sizes, and no element kept from imports.
bool copiesInPlace(detail::ImageSlot const& slot, ParameterInfo const& image) {
    // A block copy cannot skip single elements, hence the demand for !slot.safe. Any difference in
    // layout also rules it out, because the bytes would then land on the wrong elements.
    return slot.copy != detail::ImageSlot::kCopyNone && slot.data != nullptr && !slot.safe &&
           image.type() == slot.type && image.itemSize() == slot.itemSize && image.xSize() == slot.xSize &&
           image.ySize() == slot.ySize;
}

// The storage's raw import of a whole image of its own layout: a bit storage keeps the unused
// bits of its last byte. Every factor becomes factor.
void copyInPlace(detail::ImageSlot const& slot, uint8 const* values, uint8 factor) {
    if (slot.copy == detail::ImageSlot::kCopyBits) {
        // Elements fill each byte from the top bit. For count 13, whole is 1 and rest is 5, so
        // mask is 0xF8: the upper five bits come from the image and the lower three keep what the
        // storage held.
        uint32 const whole = slot.count / 8;
        std::memcpy(slot.data, values, whole);
        uint32 const rest = slot.count % 8;
        if (rest != 0) {
            uint8 const mask = static_cast<uint8>(0xFFu << (8 - rest));
            slot.data[whole] = static_cast<uint8>((slot.data[whole] & ~mask) | (values[whole] & mask));
        }
    } else {
        std::memcpy(slot.data, values, slot.bytes);
    }
    // Factors take one byte per element, so the length is count, not bytes.
    std::memset(slot.factors, factor, slot.count);
}

}  // namespace

// ---- writes

uint32 AbstractComponent::setVariant(uint32 a, uint32 x, uint32 y, HVariant const& value, uint8 factor) {
    // The caller gets the array's result; the callback runs either way and its own result is
    // dropped.
    uint32 const r = params(a).setVariant(x, y, value, factor);
    (void)callbackOnSetParam();
    return r;
}

uint32 AbstractComponent::setVariants(uint32 a, IParameterArray const& values, uint8 factor) {
    uint32 const r = params(a).setVariants(values, factor);
    (void)callbackOnSetParam();
    return r;
}

uint32 AbstractComponent::setUInt32(uint32 a, uint32 x, uint32 y, uint32 value, uint8 factor) {
    return setVariant(a, x, y, HVariant(value), factor);
}

uint32 AbstractComponent::setSInt32(uint32 a, uint32 x, uint32 y, int32 value, uint8 factor) {
    return setVariant(a, x, y, HVariant(value), factor);
}

uint32 AbstractComponent::setFloat(uint32 a, uint32 x, uint32 y, float value, uint8 factor) {
    return setVariant(a, x, y, HVariant(value), factor);
}

uint32 AbstractComponent::setBool(uint32 a, uint32 x, uint32 y, bool value, uint8 factor) {
    // Stored as an unsigned 1 or 0, which readAs<bool> turns back by testing for nonzero.
    return setVariant(a, x, y, HVariant(value ? 1u : 0u), factor);
}

uint32 AbstractComponent::setString(uint32 a, uint32 x, uint32 y, char const* text, uint8 factor) {
    HVariant v;
    uint32 const r = v.setString(text, 0xFFFFFFFFu);
    // Nothing has been written yet when the value cannot be built, so this exit leaves out the
    // callback.
    if (HLIB_FAILED(r)) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_NOMEM;
    }
    return setVariant(a, x, y, v, factor);
}

uint32 AbstractComponent::setBinary(uint32 a, uint32 x, uint32 y, uint8 const* bytes, uint32 length,
                                    uint8 factor) {
    HVariant v;
    uint32 const r = v.setBinary(bytes, length);
    if (HLIB_FAILED(r)) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return PDB_E_NOMEM;
    }
    return setVariant(a, x, y, v, factor);
}

uint32 AbstractComponent::setDefault(uint32 a, uint32 x, uint32 y, uint8 factor) {
    uint32 const r = params(a).setDefault(x, y, factor);
    (void)callbackOnSetParam();
    return r;
}

uint32 AbstractComponent::setDefault(uint32 a, uint8 factor) {
    // A failing element does not end the loop, so PDB_E_DEFAULTS can come back with the other
    // elements already reset.
    bool const failed = defaultsFailed(params(a), factor);
    (void)callbackOnSetParam();
    return failed ? PDB_E_DEFAULTS : PDB_OK;
}

uint32 AbstractComponent::setDefault(uint8 factor) {
    bool failed = false;
    // Works on the arrays directly; going through setDefault(a, factor) would run the callback
    // once per address.
    for (uint32 a = 0; a < addressNum(); ++a) {
        failed |= defaultsFailed(params(a), factor);
    }
    (void)callbackOnSetParam();
    return failed ? PDB_E_DEFAULTS : PDB_OK;
}

// ---- reads

uint32 AbstractComponent::getVariant(HVariant& out, uint32 a, uint32 x, uint32 y, uint8* factorOut,
                                     uint32 option) const {
    return params(a).getVariant(out, x, y, factorOut, option);
}

uint32 AbstractComponent::getVariants(IParameterArray& out, uint32 a, uint32 option) const {
    return params(a).getVariants(out, option);
}

uint32 AbstractComponent::getUInt32(uint32 a, uint32 x, uint32 y, uint8* factorOut, uint32 option,
                                    uint32* resultOut) const {
    return readTyped<uint32>(params(a), x, y, factorOut, option, resultOut);
}

int32 AbstractComponent::getSInt32(uint32 a, uint32 x, uint32 y, uint8* factorOut, uint32 option,
                                   uint32* resultOut) const {
    return readTyped<int32>(params(a), x, y, factorOut, option, resultOut);
}

float AbstractComponent::getFloat(uint32 a, uint32 x, uint32 y, uint8* factorOut, uint32 option,
                                  uint32* resultOut) const {
    return readTyped<float>(params(a), x, y, factorOut, option, resultOut);
}

bool AbstractComponent::getBool(uint32 a, uint32 x, uint32 y, uint8* factorOut, uint32 option,
                                uint32* resultOut) const {
    return readTyped<bool>(params(a), x, y, factorOut, option, resultOut);
}

uint32 AbstractComponent::getDefault(HVariant& out, uint32 a, uint32 x, uint32 y) const {
    return params(a).getDefault(out, x, y);
}

uint32 AbstractComponent::getRange(HVariant& min, HVariant& max, uint32 a, uint32 x, uint32 y) const {
    return params(a).getRange(min, max, x, y);
}

// ---- copies

uint32 AbstractComponent::reevaluate(uint8 factor) {
    bool failed = false;
    for (uint32 a = 0; a < addressNum(); ++a) {
        IParameterArray& array = params(a);
        // The values are taken out in full and written back from this copy, so the array is not
        // its own source while its write path changes it.
        LocalParameterArray values;
        failed |= HLIB_FAILED(values.initialize(array.paramInfo()));
        failed |= HLIB_FAILED(array.getVariants(values, 0));
        failed |= HLIB_FAILED(array.setVariants(values, factor));
    }
    (void)callbackOnSetParam();
    return failed ? PDB_E_DEFAULTS : PDB_OK;
}

uint32 AbstractComponent::duplicate(uint32 a, IComponent const& source, uint8 factor) {
    // The same index is used on both sides, so address a must mean the same parameter in source.
    uint32 const r = params(a).duplicate(source.paramArray(a), factor, 0);
    (void)callbackOnSetParam();
    return r;
}

uint32 AbstractComponent::recall(uint32 a, IComponent const& source, ImportAttr const& attr, uint8 factor) {
    // The flags are those of the receiving component: the target decides which of its elements
    // keep their values, whatever the source has flagged.
    uint32 const r = params(a).recall(source.paramArray(a), recallSafeFlags(a), attr, factor);
    (void)callbackOnSetParam();
    return r;
}

// Copies a single element. Unlike duplicate and recall, it carries the source's factor over with
// the value instead of taking one from the caller.
uint32 AbstractComponent::reflectChange(uint32 a, uint32 x, uint32 y, IComponent const& source) {
    HVariant v;
    uint8 factor = 255;
    uint32 r = source.getVariant(v, a, x, y, &factor, 0);
    // A value the source could not give is not written as an empty one.
    if (!HLIB_FAILED(r)) {
        r |= params(a).setVariant(x, y, v, factor);
    }
    (void)callbackOnSetParam();
    return r;
}

// ---- the component image

bool AbstractComponent::namesOwnType(uint8 const* record, uint32& addressCount) const {
    // The fields are read at fixed offsets without a length check, so the caller must already know
    // that a full type record is there, as importBinary does from its size test.
    if (std::memcmp(record, "#CI1", 4) != 0) {
        return false;
    }
    // The name may fill all 24 bytes without a closing zero, hence the bounded scan and the
    // comparison by length.
    uint32 len = 0;
    while (len < 24 && record[8 + len] != 0) {
        ++len;
    }
    if (m_info.name().compare(0, std::string::npos, reinterpret_cast<char const*>(record + 8), len) != 0) {
        return false;
    }
    // The name must be this component's, but the version is taken from the record. An image of
    // another registered version can therefore pass, and importRecords then pairs its addresses by
    // hash.
    ComponentInfo const& type =
        ComponentInfoRepository::singleton().getComponentInfo(m_info.name(), getBE32(record + 32));
    if (!type.isValid()) {
        return false;
    }
    // A stored count of 0 stands for the type's minimum. With minX 2 and maxX 8, a 0 becomes 2 and
    // is accepted, while 9 is refused.
    uint32 numX = getBE16(record + 36);
    uint32 numY = getBE16(record + 38);
    numX = numX != 0 ? numX : type.minX();
    numY = numY != 0 ? numY : type.minY();
    if (numX < type.minX() || numX > type.maxX() || numY < type.minY() || numY > type.maxY()) {
        return false;
    }
    // A zero in the low 16 bits of either pattern rules out the shortcut. Returning false here
    // does not fail the import; it sends importBinary to the full parse.
    for (uint32 a = 0; a < type.addressNum(); ++a) {
        ParameterInfo const& info = type.paramInfo(a);
        if ((info.patternX() & 0xFFFFu) == 0 || (info.patternY() & 0xFFFFu) == 0) {
            return false;
        }
    }
    // Written on success only; after false, importBinary gets the count from the parse.
    addressCount = getBE16(record + 88);
    return true;
}

// Has to add up to what exportBinary writes: the type record, then a header and padded data per
// address. A slot of 13 bytes counts as 20 + 16 = 36.
uint32 AbstractComponent::exportSize() const {
    uint32 size = ComponentInfo::kRecordSize;
    detail::ImageSlot const* slots = imageSlots();
    uint32 const n = addressNum();
    for (uint32 a = 0; a < n; ++a) {
        size += kRecordHeaderSize + (slots != nullptr ? roundUp4(slots[a].bytes) : params(a).totalSize());
    }
    return size;
}

uint32 AbstractComponent::exportBinary(void* buffer, uint32 size) const {
    uint32 const r = m_info.exportBinary(buffer, size);
    if (HLIB_FAILED(r)) {
        return r;
    }
    uint8* p = static_cast<uint8*>(buffer) + ComponentInfo::kRecordSize;
    // Relies on m_info.exportBinary having refused a size below kRecordSize; otherwise the
    // subtraction would wrap and the room checks below would mean nothing.
    uint32 remaining = size - ComponentInfo::kRecordSize;
    detail::ImageSlot const* slots = imageSlots();
    uint32 const n = addressNum();
    for (uint32 a = 0; a < n; ++a) {
        if (remaining < kRecordHeaderSize) {
            hlib_cfg_dbgbrk(kSrc, __LINE__);
            return PDB_E_ARG;
        }
        uint32 const room = remaining - kRecordHeaderSize;
        uint32 written = 0;
        uint8 type = 0;
        uint32 hash = 0;
        uint32 itemSize = 0;
        uint32 xSize = 0;
        uint32 ySize = 0;
        // A slot that does not fit is not refused here. It falls to the array branch, whose own
        // room check supplies the error code.
        if (slots != nullptr && slots[a].data != nullptr && roundUp4(slots[a].bytes) <= room) {
            detail::ImageSlot const& slot = slots[a];
            written = roundUp4(slot.bytes);
            // For 13 bytes written is 16: bytes 12 to 15 are zeroed, then the data covers byte 12
            // again and leaves 13 to 15 as zero padding.
            if (written != slot.bytes) {
                // The padding's last word first: the data then overwrites all but the padding.
                std::memset(p + kRecordHeaderSize + written - 4, 0, 4);
            }
            std::memcpy(p + kRecordHeaderSize, slot.data, slot.bytes);
            type = slot.type;
            hash = slot.hash;
            itemSize = slot.itemSize;
            xSize = slot.xSize;
            ySize = slot.ySize;
        } else {
            // The array checks its own room before it writes; the header follows its data.
            IParameterArray const& array = params(a);
            uint32 const e = array.exportData(p + kRecordHeaderSize, room, written);
            if (HLIB_FAILED(e)) {
                return e;
            }
            ParameterInfo const& info = array.paramInfo();
            type = info.type();
            hash = info.addressHash();
            itemSize = info.itemSize();
            xSize = info.xSize();
            ySize = info.ySize();
        }
        // The header's fields are known only after one of the two branches has run. Its numbers
        // are big-endian, and importRecords reads them at these same offsets, so both sides must
        // change together. The index at 4 is a first guess for the reader; the hash at 8 decides.
        std::memcpy(p, kRecordMagic, 4);
        putBE16(p + 4, a);
        p[6] = type;
        p[7] = 0;
        putBE32(p + 8, hash);
        putBE32(p + 12, itemSize);
        putBE16(p + 16, xSize);
        putBE16(p + 18, ySize);
        p += kRecordHeaderSize + written;
        remaining -= kRecordHeaderSize + written;
    }
    return PDB_OK;
}

uint32 AbstractComponent::importBinary(IParameterDB& db, uint32 componentIndex, void const* data, uint32 size,
                                       ImportAttr const& attr, uint8 factor, HLIB::HeapId heap) {
    if (data == nullptr || size < ComponentInfo::kRecordSize) {
        return PDB_E_ARG;
    }
    uint32 count = 0;
    // namesOwnType accepts the component's own type without building a description. REBUILD skips
    // it because recreate needs the parsed description.
    if (attr.has(ImportAttr::REBUILD) || !namesOwnType(static_cast<uint8 const*>(data), count)) {
        ComponentInfo type;
        uint32 r = type.importBinary(data, size, count);
        if (HLIB_FAILED(r)) {
            return r;
        }
        if (attr.has(ImportAttr::REBUILD)) {
            // Must come before importRecords, which reads the address count and the slots afresh
            // and so works on the rebuilt layout.
            r = recreate(db, componentIndex, type, heap);
            if (HLIB_FAILED(r)) {
                return r;
            }
        } else if (type.name() != m_info.name()) {
            // Here the name alone decides: a parsed record of the same name goes on to its values
            // even though namesOwnType turned it down.
            hlib_cfg_devicelog_head(kSrc, __LINE__);
            hlib_cfg_devicelog_msg("[E] AbstractComponent::importBinary - Unknown component. "
                                   "[name=%s, ver=%d]\n",
                                   type.name().c_str(), int(type.version()));
            return PDB_E_TYPE;
        }
    }
    return importRecords(data, size, count, attr, factor);
}

uint32 AbstractComponent::importRecords(void const* data, uint32 size, uint32 count, ImportAttr const& attr,
                                        uint8 factor) {
    if (data == nullptr || size < ComponentInfo::kRecordSize) {
        return PDB_E_ARG;
    }
    // The structure is this component's business: the arrays take values only.
    ImportAttr valuesOnly(attr);
    (void)valuesOnly.remove(ImportAttr::REBUILD);

    uint8 const* p = static_cast<uint8 const*>(data) + ComponentInfo::kRecordSize;
    uint32 remaining = size - ComponentInfo::kRecordSize;
    uint32 result = PDB_OK;
    // One description serves all records, so each field that the import reads must be set again on
    // every pass.
    ParameterInfo working;
    detail::ImageSlot const* slots = imageSlots();
    uint32 const n = addressNum();
    // The write-path attributes rule out the memory copy, which would bypass the array's own
    // import.
    bool const raw = !valuesOnly.has(ImportAttr::WRITE_PATH | ImportAttr::WRITE_PATH_LINKED);
    auto const hashAt = [this, slots](uint32 a) {
        return slots != nullptr ? slots[a].hash : params(a).paramInfo().addressHash();
    };
    // The count comes from the image but cannot drive the loop past the data, since each pass
    // needs and uses up at least the 20 header bytes.
    for (uint32 i = 0; i < count; ++i) {
        // Records come from files and peers: each is checked whole before any of it is read.
        if (remaining < kRecordHeaderSize) {
            hlib_cfg_devicelog_head(kSrc, __LINE__);
            hlib_cfg_devicelog_msg("[E] ComponentInfo::importBinary - Insufficient data size. "
                                   "[paramBlockIndex=%d, destAddressIndex=%d]\n",
                                   int(i), -1);
            // Leaves the loop instead of returning: earlier records may already be in the arrays,
            // so the callback at the end still has to run.
            result = PDB_E_BADDATA;
            break;
        }
        if (std::memcmp(p, kRecordMagic, 4) != 0) {
            hlib_cfg_devicelog_head(kSrc, __LINE__);
            hlib_cfg_devicelog_msg("[E] ComponentInfo::importBinary - Unknown ParameterInfo format. "
                                   "[paramBlockIndex=%d]\n",
                                   int(i));
            hlib_cfg_dbgbrk(kSrc, __LINE__);
            result = PDB_E_BADDATA;
            break;
        }
        uint32 const index = getBE16(p + 4);
        uint32 const hash = getBE32(p + 8);
        // The stored index is tried first, then the first address with the same hash, so a
        // parameter that moved from index 3 to 5 is still found. Without a match target stays n,
        // and params(n) must then give an array whose isValid is false.
        uint32 target = n;
        if (index < n && hashAt(index) == hash) {
            target = index;
        } else {
            for (uint32 a = 0; a < n; ++a) {
                if (hashAt(a) == hash) {
                    target = a;
                    break;
                }
            }
        }
        // The array reads type, item size and sizes of the image's description only.
        working.setType(p[6]);
        working.setItemSize(getBE32(p + 12));
        working.setSize(getBE16(p + 16), getBE16(p + 18));
        uint32 const room = remaining - kRecordHeaderSize;
        // A description equal to a copyable slot's is sound exactly when the slot's image fits.
        bool const inPlace = raw && target < n && slots != nullptr && copiesInPlace(slots[target], working);
        bool const sound = inPlace ? roundUp4(slots[target].bytes) <= room
                                   : detail::isImageDescriptionSound(working, room);
        // The step to the next record relies on this check: a dataSize larger than room would make
        // remaining wrap.
        if (!sound) {
            hlib_cfg_devicelog_head(kSrc, __LINE__);
            hlib_cfg_devicelog_msg("[E] ComponentInfo::importBinary - Insufficient data size. "
                                   "[paramBlockIndex=%d, destAddressIndex=%d]\n",
                                   int(i), int(target));
            result = PDB_E_BADDATA;
            break;
        }
        uint32 dataSize = 0;
        if (inPlace) {
            // As the array's own raw import of an image of its layout: its memory, then its factors.
            detail::ImageSlot const& slot = slots[target];
            dataSize = roundUp4(slot.bytes);
            // A parameter the attributes do not admit keeps its values, but dataSize is already
            // set, so the next record is still found.
            if (detail::admitsParameter(valuesOnly, slot.attr)) {
                copyInPlace(slot, p + kRecordHeaderSize, factor);
            }
        } else {
            // Taken from the image's description, not the target's: the record is as long as its
            // writer made it, even if the array here has other sizes or does not exist.
            dataSize =
                static_cast<uint32>(calcTotalSize64(working.type(), working.itemSize(), working.totalNum()));
            IParameterArray& array = params(target);
            if (array.isValid()) {
                uint32 const e = array.importData(working, p + kRecordHeaderSize, room,
                                                  recallSafeFlags(target), valuesOnly, factor);
                if (HLIB_FAILED(e)) {
                    hlib_cfg_devicelog_head(kSrc, __LINE__);
                    hlib_cfg_devicelog_msg("[E] ComponentInfo::importBinary - Parameter importing failed. "
                                           "[paramBlockIndex=%d, destAddressIndex=%d]\n",
                                           int(i), int(target));
                    break;
                }
            } else {
                // Only a warning: the record is stepped over, so an image with additional
                // addresses still delivers those known here.
                hlib_cfg_devicelog_head(kSrc, __LINE__);
                hlib_cfg_devicelog_msg("[W] ComponentInfo::importBinary - Unknown address found. "
                                       "[paramBlockIndex=%d, destAddressIndex=%d]\n",
                                       int(i), int(target));
            }
        }
        p += kRecordHeaderSize + dataSize;
        remaining -= kRecordHeaderSize + dataSize;
    }
    (void)callbackOnSetParam();
    return result;
}

}  // namespace PDB
