/*
 * Turns one piece of a parameter database (kind 0 the database, 1 a component, 2 an array, 3
 * elements) into a byte record and reads it back. A record is a 16-byte header, the names it
 * needs, zero padding to a multiple of 4 and then, if wanted, the values. Writing sizes the record
 * first and fills it under one read lock, so the size test holds for the bytes that follow.
 * Reading takes two steps: the head is parsed without a database, then the values go into the
 * component the caller chose, under a write lock. Both directions share the element rectangle and
 * the element codec, so their order of elements and field widths must stay the same.
 */
#include "pdb_ContentsRecord.h"

#include "hlib_cfg.h"
#include "pdb_ByteOrder.h"
#include "pdb_Defs.h"
#include "pdb_FlagArray.h"
#include "pdb_LocalParameterArray.h"
#include "pdb_Mutex.h"
#include "pdb_RawArray.h"
#include "pdb_RecallBracket.h"

#include <cstring>

namespace PDB {
namespace detail {

namespace {

// The largest size a record can report. The sizing code returns one more than this, 0x100000000,
// for values that cannot be written, which is why sizes are summed in 64 bits.
constexpr uint32 kNone = 0xFFFFFFFFu;
// A kind-3 position of all ones travels as the 16-bit all-ones value; no array is that wide.
constexpr uint32 kWirePositionAll = 0xFFFFu;

bool hasComponentName(uint32 kind) { return kind >= 1 && kind <= 3; }
bool hasAddress(uint32 kind) { return kind == 2 || kind == 3; }

// Counts the same texts that writeContentsRecord puts and readContentsHead takes; a text added to
// one of them has to be added to all three.
uint64 textLength(ContentsPiece const& piece) {
    if (piece.kind > 3) {
        return 0;
    }
    uint64 n = piece.pdbName.size();
    if (hasComponentName(piece.kind)) {
        n += piece.componentName.size();
    }
    if (hasAddress(piece.kind)) {
        n += piece.address.size();
    }
    return n;
}

// Works in 64 bits so that sizes near the 32-bit limit do not wrap to a small number: 5 becomes 8,
// 8 stays 8.
uint64 roundUp4Wide(uint64 n) { return (n + 3u) & ~uint64{3}; }

// Width of a number in the element field; 0 for the kinds whose field is the element size.
uint32 numberWidth(uint8 type) {
    switch (type) {
        case PDB_TYPE_UINT8:
        case PDB_TYPE_SINT8:
        case PDB_TYPE_BOOL:
            return 1;
        case PDB_TYPE_UINT16:
        case PDB_TYPE_SINT16:
            return 2;
        case PDB_TYPE_UINT32:
        case PDB_TYPE_SINT32:
        case PDB_TYPE_FLOAT:
            return 4;
        default:
            return 0;
    }
}

bool isElementType(uint8 type) {
    return numberWidth(type) != 0 || type == PDB_TYPE_STRING || type == PDB_TYPE_BINARY;
}

// The room one element needs; false (after a debug break) when it is not there.
bool elementFits(uint8 type, uint32 elementSize, uint32 room, char const* src) {
    uint32 const width = numberWidth(type);
    // Both bounds matter, because the codec touches the larger of the two: a 32-bit number in a
    // field of elementSize 2 still needs 4 bytes of room.
    if (room < elementSize || room < width) {
        hlib_cfg_dbgbrk(src, __LINE__);
        return false;
    }
    return true;
}

// Size of the values alone. The caller has ruled out kinds above 3, so the default branch is kind
// 3, and holds the read lock while the component is looked up and measured.
uint64 valuesSize(IParameterDB const& db, ContentsPiece const& piece, char const* src) {
    uint32 const c = db.getComponentIndex(piece.uid);
    IComponent const& component = db._getComponent(c);
    switch (piece.kind) {
        case 0:
            return db.exportBinarySize();
        case 1:
            return component.isValid() ? component.exportSize() : kNone + uint64{1};
        case 2:
            return component.paramArray(component.addressIndex(piece.address.c_str())).totalSize();
        default: {
            ParameterInfo const& info = component.paramInfo(component.addressIndex(piece.address.c_str()));
            ElementRange range;
            if (!elementRange(piece.x, piece.y, info, range, src)) {
                // Too large for 32 bits on purpose: contentsRecordSize adds the head and then
                // answers 0, its sign for a record that cannot be made.
                return kNone + uint64{1};
            }
            // Three elements of 2 bytes take 6 bytes and are counted as 8, matching the padding
            // writeValues adds.
            return roundUp4Wide(range.count() * info.itemSize());
        }
    }
}

// Fills out with the values of the piece, using the same look-ups as valuesSize, so the caller
// must keep the lock between the two calls.
uint32 writeValues(IParameterDB const& db, ContentsPiece const& piece, uint8* out, uint32 room, uint32 version,
                   char const* src) {
    uint32 const c = db.getComponentIndex(piece.uid);
    IComponent const& component = db._getComponent(c);
    uint32 r = PDB_OK;
    switch (piece.kind) {
        case 0:
            r = db.exportBinary(out, room, version);
            break;
        case 1:
            if (!component.isValid()) {
                hlib_cfg_dbgbrk(src, __LINE__);
                return PDB_E_ARG;
            }
            r = component.exportBinary(out, room);
            break;
        case 2: {
            uint32 written = 0;
            r = component.paramArray(component.addressIndex(piece.address.c_str())).exportData(out, room, written);
            break;
        }
        default: {
            uint32 const a = component.addressIndex(piece.address.c_str());
            ParameterInfo const& info = component.paramInfo(a);
            ElementRange range;
            if (!elementRange(piece.x, piece.y, info, range, src)) {
                return PDB_E_BADDATA;
            }
            uint32 used = 0;
            // Elements lie with y running fastest, the order importElementValues reads them in;
            // the record holds no position per element, so the order is all that ties a value to
            // its place.
            for (uint32 x = range.x0; x < range.x1; ++x) {
                for (uint32 y = range.y0; y < range.y1; ++y) {
                    HVariant value;
                    r = db.getVariant(value, c, a, x, y, nullptr, 0);
                    if (HLIB_FAILED(r)) {
                        // Leaves only the inner loop; the test after it ends the outer one, so
                        // that a failed read reaches the debug break at the end of the method.
                        break;
                    }
                    r = exportElement(info.type(), info.itemSize(), value, out + used, room - used, src);
                    if (HLIB_FAILED(r)) {
                        // Returns at once because exportElement has already made its own debug
                        // break.
                        return r;
                    }
                    // Cannot pass room, since exportElement refuses a field that does not fit, and
                    // so room - used never wraps.
                    used += info.itemSize();
                }
                if (HLIB_FAILED(r)) {
                    break;
                }
            }
            if (!HLIB_FAILED(r)) {
                uint32 const padded = roundUp4(used);
                if (padded > room) {
                    hlib_cfg_dbgbrk(src, __LINE__);
                    return PDB_E_ARG;
                }
                // Clears the bytes up to the next multiple of 4, so that no old buffer content
                // ends up in the record: after 6 used bytes, 2 are zeroed.
                std::memset(out + used, 0, padded - used);
            }
            break;
        }
    }
    if (HLIB_FAILED(r)) {
        hlib_cfg_dbgbrk(src, __LINE__);
    }
    return r;
}

}  // namespace

// Makes half-open ranges: x = 2 with y all ones and a ySize of 5 gives x 2 to 3 and y 0 to 5, five
// elements. A single position is not compared with the parameter's sizes here. x + 1 cannot wrap,
// as the all-ones value has been taken as the whole axis.
bool elementRange(uint32 x, uint32 y, ParameterInfo const& info, ElementRange& out, char const* src) {
    bool const allX = x == kContentsAllPositions;
    bool const allY = y == kContentsAllPositions;
    if (allX && allY) {
        hlib_cfg_dbgbrk(src, __LINE__);
        return false;
    }
    out.x0 = allX ? 0 : x;
    out.x1 = allX ? info.xSize() : x + 1;
    out.y0 = allY ? 0 : y;
    out.y1 = allY ? info.ySize() : y + 1;
    return true;
}

// The upper limit comes from the header, which keeps each text length in one byte.
bool isProperText(std::string const& text) { return !text.empty() && text.size() <= 255; }

bool isValidPiece(ContentsPiece const& piece) {
    if (piece.kind > 3) {
        return true;
    }
    if (!isProperText(piece.pdbName)) {
        return false;
    }
    if (piece.kind == 0) {
        return true;
    }
    if (!piece.uid.isValid() || !isProperText(piece.componentName)) {
        return false;
    }
    if (piece.kind == 1) {
        return true;
    }
    // For kind 2 x and y are sizes and 0 means no array, while for kind 3 they are positions,
    // where 0 is the first element.
    return isProperText(piece.address) && (piece.kind == 3 || (piece.x != 0 && piece.y != 0));
}

uint64 contentsHeadSize(ContentsPiece const& piece) {
    // The texts are padded as one run, not one by one: names of 5 and 4 bytes give 16 + 12 = 28.
    return kContentsHeaderSize + roundUp4Wide(textLength(piece));
}

uint32 contentsRecordSize(IParameterDB const& db, ContentsPiece const& piece, bool withValues, char const* src) {
    uint64 size = contentsHeadSize(piece);
    if (withValues && piece.kind <= 3) {
        // writeContentsRecord already holds this lock when it calls here, so the read lock has to
        // allow a second hold by the same thread.
        MutexReadLocker lock(db);
        size += valuesSize(db, piece, src);
    }
    return size > kNone ? 0u : static_cast<uint32>(size);
}

uint32 writeContentsRecord(IParameterDB const& db, ContentsPiece const& piece, char const* magic, void* buffer,
                           uint32 size, uint32 version, bool withValues, char const* src) {
    if (buffer == nullptr) {
        return PDB_E_ARG;
    }
    // Known without the database; the test against size further down also covers records without
    // values.
    uint64 const head = contentsHeadSize(piece);
    bool const values = withValues && piece.kind <= 3;
    // Sizing and writing see one state of the database.
    MutexReadLocker lock(db);
    uint32 const need = contentsRecordSize(db, piece, withValues, src);
    if (head > size) {
        return PDB_E_ARG;
    }
    // Sizing has already failed for this case and left need at 0. The test stands before the one
    // on need so that the caller gets PDB_E_BADDATA and not PDB_E_ARG.
    if (values && piece.kind == 3 && piece.x == kContentsAllPositions && piece.y == kContentsAllPositions) {
        hlib_cfg_dbgbrk(src, __LINE__);
        return PDB_E_BADDATA;
    }
    if (values && (need == 0 || need > size)) {
        return PDB_E_ARG;
    }
    uint8* p = static_cast<uint8*>(buffer);
    // Header fields a kind does not use, and the padding behind the texts, keep these zeros;
    // nothing later writes them.
    std::memset(p, 0, static_cast<size_t>(head));
    std::memcpy(p, magic, 4);
    // The low seven bits carry the kind and the top bit tells that values were asked for: kind 3
    // with values is 0x83. Kinds above 3 can have the bit set, though no values follow.
    p[4] = static_cast<uint8>((piece.kind & 0x7Fu) | (withValues ? 0x80u : 0u));
    uint32 offset = kContentsHeaderSize;
    // Texts stand back to back without a terminator, so only the length bytes and this order of
    // calls let the reader split them.
    auto putText = [&](std::string const& text) {
        std::memcpy(p + offset, text.data(), text.size());
        offset += static_cast<uint32>(text.size());
    };
    if (piece.kind <= 3) {
        // One byte holds the length, so texts must keep to the 255 bytes that isProperText allows;
        // a longer one would be copied whole but recorded short.
        p[5] = static_cast<uint8>(piece.pdbName.size());
        putText(piece.pdbName);
    }
    if (hasComponentName(piece.kind)) {
        p[6] = static_cast<uint8>(piece.componentName.size());
        putBE32(p + 8, piece.uid.value());
        putText(piece.componentName);
    }
    if (hasAddress(piece.kind)) {
        p[7] = static_cast<uint8>(piece.address.size());
        putBE16(p + 12, piece.x);
        putBE16(p + 14, piece.y);
        putText(piece.address);
    }
    if (!values) {
        return PDB_OK;
    }
    // The subtraction cannot wrap, as head was found to be no larger than size.
    return writeValues(db, piece, p + head, size - static_cast<uint32>(head), version, src);
}

// Parses header and texts only. out is reset first and filled as the read goes on, so after a
// failure it may hold some of the fields and must not be used.
uint32 readContentsHead(void const* data, uint32 size, char const* magic, ContentsHead& out, char const* src) {
    uint8 const* p = static_cast<uint8 const*>(data);
    out = ContentsHead();
    if (std::memcmp(p, magic, 4) != 0) {
        hlib_cfg_dbgbrk(src, __LINE__);
        return PDB_E_BADDATA;
    }
    out.kind = p[4] & 0x7Fu;
    out.hasValues = (p[4] & 0x80u) != 0;
    // Such a record has no texts, and headSize stays at the bare 16 bytes.
    if (out.kind > 3) {
        return PDB_OK;
    }
    uint64 offset = kContentsHeaderSize;
    auto takeText = [&](uint8 length, std::string& text) {
        // Tested before the bytes are touched: in a 20-byte record a first text of 5 bytes would
        // end at 21 and is refused. The 64-bit offset keeps the sum from wrapping.
        if (offset + length > size) {
            return false;
        }
        text.assign(reinterpret_cast<char const*>(p + offset), length);
        offset += length;
        return true;
    };
    if (!takeText(p[5], out.pdbName)) {
        return PDB_E_BADDATA;
    }
    if (hasComponentName(out.kind)) {
        out.uid = UniqId(getBE32(p + 8));
        if (!takeText(p[6], out.componentName)) {
            return PDB_E_BADDATA;
        }
    }
    if (hasAddress(out.kind)) {
        out.x = getBE16(p + 12);
        out.y = getBE16(p + 14);
        // Only kind 3 has positions; for kind 2 the same fields are sizes, and 0xFFFF stays the
        // number it is.
        if (out.kind == 3) {
            out.x = out.x == kWirePositionAll ? kContentsAllPositions : out.x;
            out.y = out.y == kWirePositionAll ? kContentsAllPositions : out.y;
        }
        if (!takeText(p[7], out.address)) {
            return PDB_E_BADDATA;
        }
    }
    // Only the texts were held against size, not their padding: a 21-byte record with a 5-byte
    // name gives a headSize of 24. A caller has to compare headSize with the record size before it
    // subtracts.
    out.headSize = kContentsHeaderSize + roundUp4Wide(offset - kContentsHeaderSize);
    return PDB_OK;
}

uint32 importArrayValues(IParameterDB& db, uint32 c, uint32 a, ParameterInfo const& info, uint8 const* values,
                         uint32 length) {
    // The bytes are first read into a local array, so values that do not parse leave the database
    // as it was. The dummy flag array is passed because no flags apply.
    LocalParameterArray staged;
    if (HLIB_FAILED(staged.initialize(info)) ||
        HLIB_FAILED(staged.importData(info, values, length, DummyFlagArray::getInstance(),
                                      ImportAttr(ImportAttr::NON_RECALLABLE), 255))) {
        return PDB_E_ARG;
    }
    return payloadResult(db.setVariants(c, a, staged, 255));
}

// Writes straight into the database, so elements set before a failure stay set. Padding behind the
// last element is not looked at.
uint32 importElementValues(IParameterDB& db, uint32 c, uint32 a, ParameterInfo const& info,
                           ElementRange const& range, uint8 const* values, uint32 length, char const* src) {
    uint32 used = 0;
    for (uint32 x = range.x0; x < range.x1; ++x) {
        for (uint32 y = range.y0; y < range.y1; ++y) {
            HVariant value;
            uint32 r = importElement(info.type(), info.itemSize(), value, values + used, length - used, src);
            if (HLIB_FAILED(r)) {
                return r;
            }
            r = db.setVariant(c, a, x, y, value, 255);
            if (HLIB_FAILED(r)) {
                return r;
            }
            used += info.itemSize();
        }
    }
    return PDB_OK;
}

uint32 importContentsValues(IParameterDB& db, ContentsHead const& head, UniqId const& uid, uint8 const* values,
                            uint32 length, ImportAttr const& attr, ValuesImport const& how, char const* src) {
    // Taken before the first look-up and held to the return, so that the indexes found below still
    // fit when the values are written. The brackets opened further down nest inside it and close
    // first.
    RecallBracket locked(db, RecallBracket::LOCK_ONLY);
    if (!locked.isLocked()) {
        return PDB_E_STATE;
    }
    uint32 const recall = how.recallBracket ? uint32{RecallBracket::RECALL} : uint32{RecallBracket::LOCK_ONLY};
    // Handled before the component look-up, because a whole-database record names no component.
    if (head.kind == 0) {
        RecallBracket bracket(db, recall);
        return payloadResult(db.importBinary(values, length, attr, 255));
    }
    uint32 const c = db.getComponentIndex(uid);
    IComponent& component = db._getComponent(c);
    if (head.kind == 1 && !component.isValid()) {
        return PDB_E_ARG;
    }
    // The uid comes from the caller and need not be the one in the record, so the component it
    // finds must bear the recorded name before anything is written.
    if (db.componentName(c) != head.componentName) {
        return PDB_E_BADDATA;
    }
    if (head.kind == 1) {
        RecallBracket bracket(db, recall);
        return payloadResult(component.importBinary(db, c, values, length, attr, 255, 0));
    }
    uint32 const a = component.addressIndex(head.address.c_str());
    ParameterInfo const& info = component.paramInfo(a);
    // Counts as success, and returns before a recall bracket is opened.
    if (how.skipNotRecallable && !info.attr().isRecallable()) {
        return PDB_OK;
    }
    if (head.kind == 2) {
        RecallBracket bracket(db, recall);
        return importArrayValues(db, c, a, info, values, length);
    }
    ElementRange range;
    if (!elementRange(head.x, head.y, info, range, src)) {
        return PDB_E_BADDATA;
    }
    RecallBracket bracket(db, recall | (how.suppressElementLinks ? uint32{RecallBracket::SUPPRESS_LINK} : 0u));
    return importElementValues(db, c, a, info, range, values, length, src);
}

// Writes one value as a fixed-width field. Numbers are copied in the byte order of the machine,
// unlike the header's big-endian fields, and by memcpy, so the field needs no alignment.
uint32 exportElement(uint8 type, uint32 elementSize, HVariant const& value, void* out, uint32 room,
                     char const* src) {
    if (out == nullptr || !elementFits(type, elementSize, room, src)) {
        return PDB_E_ARG;
    }
    if (!isElementType(type)) {
        hlib_cfg_dbgbrk(src, __LINE__);
        return PDB_E_BADDATA;
    }
    uint8* p = static_cast<uint8*>(out);
    uint32 const width = numberWidth(type);
    // Whatever the value does not fill stays zero, as with a number narrower than its field, a
    // short text or a null one.
    std::memset(p, 0, elementSize > width ? elementSize : width);
    switch (type) {
        case PDB_TYPE_UINT8:
        case PDB_TYPE_BOOL:
            // Values beyond the width lose their upper bits without an error: 300 is stored as 44.
            p[0] = static_cast<uint8>(value.toUInt32());
            break;
        case PDB_TYPE_UINT16: {
            uint16 const v = static_cast<uint16>(value.toUInt32());
            std::memcpy(p, &v, 2);
            break;
        }
        case PDB_TYPE_UINT32: {
            uint32 const v = value.toUInt32();
            std::memcpy(p, &v, 4);
            break;
        }
        case PDB_TYPE_SINT8:
            p[0] = static_cast<uint8>(value.toInt32());
            break;
        case PDB_TYPE_SINT16: {
            int16 const v = static_cast<int16>(value.toInt32());
            std::memcpy(p, &v, 2);
            break;
        }
        case PDB_TYPE_SINT32: {
            int32 const v = value.toInt32();
            std::memcpy(p, &v, 4);
            break;
        }
        case PDB_TYPE_FLOAT: {
            float const v = value.toFloat();
            std::memcpy(p, &v, 4);
            break;
        }
        case PDB_TYPE_STRING: {
            char const* text = value.toString();
            if (text != nullptr) {
                // Cut at the field width. "abc" in an 8-byte field leaves five zeros, but a text
                // of 8 bytes or more fills it with no terminator.
                std::memcpy(p, text, strnlen(text, elementSize));
            }
            break;
        }
        // Only PDB_TYPE_BINARY gets here, as isElementType has turned away the other types. The
        // true length is not stored, so a shorter value reads back padded to elementSize.
        default: {
            uint8 const* bytes = value.toBinary();
            uint32 const n = value.getBinaryLength();
            if (bytes != nullptr) {
                std::memcpy(p, bytes, n < elementSize ? n : elementSize);
            }
            break;
        }
    }
    return PDB_OK;
}

// Reverse of exportElement: numbers are widened to the 32-bit setters, and the setter's result is
// returned as it is for them.
uint32 importElement(uint8 type, uint32 elementSize, HVariant& value, void const* in, uint32 room,
                     char const* src) {
    if (in == nullptr || !elementFits(type, elementSize, room, src)) {
        return PDB_E_ARG;
    }
    uint8 const* p = static_cast<uint8 const*>(in);
    switch (type) {
        case PDB_TYPE_UINT8:
        case PDB_TYPE_BOOL:
            return value.setUInt32(p[0]);
        case PDB_TYPE_UINT16: {
            uint16 v;
            std::memcpy(&v, p, 2);
            return value.setUInt32(v);
        }
        case PDB_TYPE_UINT32: {
            uint32 v;
            std::memcpy(&v, p, 4);
            return value.setUInt32(v);
        }
        case PDB_TYPE_SINT8:
            // The cast to int8 restores the sign before widening: 0xFF becomes -1, not 255.
            return value.setInt32(static_cast<int8>(p[0]));
        case PDB_TYPE_SINT16: {
            int16 v;
            std::memcpy(&v, p, 2);
            return value.setInt32(v);
        }
        case PDB_TYPE_SINT32: {
            int32 v;
            std::memcpy(&v, p, 4);
            return value.setInt32(v);
        }
        case PDB_TYPE_FLOAT: {
            float v;
            std::memcpy(&v, p, 4);
            return value.setFloat(v);
        }
        case PDB_TYPE_STRING:
            // elementSize is passed along because a text that fills its field has no terminator.
            return HLIB_FAILED(value.setString(reinterpret_cast<char const*>(p), elementSize)) ? PDB_E_NOMEM
                                                                                             : PDB_OK;
        case PDB_TYPE_BINARY:
            return HLIB_FAILED(value.setBinary(p, elementSize)) ? PDB_E_BADDATA : PDB_OK;
        default:
            hlib_cfg_dbgbrk(src, __LINE__);
            return PDB_E_BADDATA;
    }
}

}  // namespace detail
}  // namespace PDB
