// The shared body of the preset and snapshot contents records: header and texts, sizing and
// writing of the values, the element rectangle and the element codec.
#ifndef PDB_CONTENTSRECORD_H
#define PDB_CONTENTSRECORD_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_IParameterDB.h"
#include "pdb_ParameterInfo.h"
#include "pdb_UniqId.h"

#include <string>

namespace PDB {
namespace detail {

constexpr uint32 kContentsHeaderSize = 16;
constexpr uint32 kContentsAllPositions = 0xFFFFFFFFu;

// One piece as a record names it. uid is the component the values come from or go to.
struct ContentsPiece {
    uint32 kind;
    std::string const& pdbName;
    std::string const& componentName;
    std::string const& address;
    UniqId uid;
    uint32 x;
    uint32 y;
};

// A record's header and texts as read; texts past the end of the record stay empty.
struct ContentsHead {
    uint32 kind = 4;
    bool hasValues = false;
    std::string pdbName;
    std::string componentName;
    std::string address;
    UniqId uid;
    uint32 x = 0;
    uint32 y = 0;
    // Header plus padded texts, in 64 bits so that it can be compared with any record size.
    uint64 headSize = kContentsHeaderSize;
};

// The elements of a kind-3 piece: x outer, y inner. An all-ones position stands for the whole axis.
struct ElementRange {
    uint32 x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    uint64 count() const { return uint64(x1 - x0) * (y1 - y0); }
};
// False (after a debug break) when both positions are all ones.
bool elementRange(uint32 x, uint32 y, ParameterInfo const& info, ElementRange& out, char const* src);

// 1 to 255 bytes.
bool isProperText(std::string const& text);
// Validity of an item: kinds above 3 always; kind 0 a proper database name; kind 1 also a valid uid
// and a proper component name; kinds 2 and 3 also a proper address, kind 2 non-zero sizes.
bool isValidPiece(ContentsPiece const& piece);

// Header plus padded texts of a piece.
uint64 contentsHeadSize(ContentsPiece const& piece);
// The whole record; 0 when no record can be made. The caller holds db's read lock when the
// result is compared with what it writes.
uint32 contentsRecordSize(IParameterDB const& db, ContentsPiece const& piece, bool withValues, char const* src);
// Header, texts and (with values) the values of the piece in db. Holds db's read lock from sizing
// to writing. PDB_E_ARG for a null buffer, one that cannot hold the record, or a record that cannot
// be made.
HLIB_NODISCARD uint32 writeContentsRecord(IParameterDB const& db, ContentsPiece const& piece, char const* magic,
                                          void* buffer, uint32 size, uint32 version, bool withValues,
                                          char const* src);
// size is at least the header. PDB_E_BADDATA for another magic or texts past the record.
HLIB_NODISCARD uint32 readContentsHead(void const* data, uint32 size, char const* magic, ContentsHead& out,
                                       char const* src);

// Kind-2 values read against the address's current description, then set as one array.
HLIB_NODISCARD uint32 importArrayValues(IParameterDB& db, uint32 c, uint32 a, ParameterInfo const& info,
                                        uint8 const* values, uint32 length);
// Kind-3 values, one element after another, set with factor 255; the first failure ends the read.
HLIB_NODISCARD uint32 importElementValues(IParameterDB& db, uint32 c, uint32 a, ParameterInfo const& info,
                                          ElementRange const& range, uint8 const* values, uint32 length,
                                          char const* src);

// How a record's values go into a live database.
struct ValuesImport {
    bool recallBracket;        // enclose the writes in a recall bracket
    bool suppressElementLinks; // kind 3: links suppressed inside the bracket
    bool skipNotRecallable;    // kinds 2 and 3: a parameter that is not recallable takes nothing (0)
};
// The values of a read record (kinds 0 to 3) into component uid of db, under db's write lock from
// the first look-up to the last write.
HLIB_NODISCARD uint32 importContentsValues(IParameterDB& db, ContentsHead const& head, UniqId const& uid,
                                           uint8 const* values, uint32 length, ImportAttr const& attr,
                                           ValuesImport const& how, char const* src);

// What a record read reports for the database's or component's own answer: a refusal is passed
// on (a write that did nothing is no success); outcomes or-ed into a success are not.
inline uint32 payloadResult(uint32 r) { return HLIB_FAILED(r) ? r : 0u; }

// One element in a field of elementSize bytes.
HLIB_NODISCARD uint32 exportElement(uint8 type, uint32 elementSize, HVariant const& value, void* out, uint32 room,
                                    char const* src);
HLIB_NODISCARD uint32 importElement(uint8 type, uint32 elementSize, HVariant& value, void const* in, uint32 room,
                                    char const* src);

}  // namespace detail
}  // namespace PDB

#endif  // PDB_CONTENTSRECORD_H
