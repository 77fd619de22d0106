// The messages two parameter-database synchronizers exchange: encoders into a write view,
// decoders of a received payload, the database digest and the whole-component block.
#ifndef COMCTRL_PDBSYNCHRONIZERPROTOCOL_H
#define COMCTRL_PDBSYNCHRONIZERPROTOCOL_H

#include "comctrl_ConsoleNetworkProtocol.h"
#include "comctrl_IWriteBuffer.h"
#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_LocalParameterDB.h"
#include "pdb_ParameterDBCollection.h"
#include "pdb_UniqId.h"

#include <list>
#include <utility>
#include <vector>

namespace ComControl {

// Where "the database at index n" is looked up: the process-wide collection unless a test gives
// each end of a pair its own.
using PdbDirectory = PDB::ParameterDBCollection;

namespace PdbSynchronizerProtocol {

inline constexpr unsigned CMD_ASSOCIATION_BEGIN_REQUEST = 0x010101;
inline constexpr unsigned CMD_ASSOCIATION_TELL_COMPLETE = 0x010401;
inline constexpr unsigned CMD_ASSOCIATION_TELL_COMPLETE_ANSWER = 0x010410;
inline constexpr unsigned CMD_ASSOCIATION_END = 0x010501;
inline constexpr unsigned CMD_ASSOCIATION_END_ANSWER = 0x010510;
inline constexpr unsigned CMD_ASSOCIATION_TELL_PARAMETER = 0x011001;
inline constexpr unsigned CMD_ASSOCIATION_TELL_PARAMETER_ANSWER = 0x011010;
inline constexpr unsigned CMD_SET_PARAMETER = 0x011101;
inline constexpr unsigned CMD_SET_PARAMETER_BLOCK = 0x011401;
inline constexpr unsigned CMD_SET_PARAMETER_ARRAY = 0x011701;
inline constexpr unsigned CMD_PARAMETER_FLIP = 0x011901;

inline constexpr unsigned char CNP_SUBCMD_TELLSTRUCTURE_ASSOCIATION = 0;
inline constexpr unsigned kDigestSize = 16;
// What the largest message adds to the database's image.
inline constexpr unsigned kMessageOverhead = 190;
// The most elements one array change carries, and the value bytes a receiver holds.
inline constexpr unsigned kMaxArrayElements = 256;
inline constexpr unsigned kValueBufferSize = 1024;

// (components as the sender knows them, the same components as the receiver knows them); the
// second list is empty when no sync filter applies.
using TargetList = std::pair<std::list<PDB::UniqId>, std::list<PDB::UniqId>>;

// The internal record of the shared parameter-command writer.
struct T_DATA {
    unsigned command = 0;
    const HVariant* value = nullptr;
    unsigned pdbIndex = 0;
    const void* extra = nullptr;
    unsigned extraSize = 0;
};

uint32 Encode_AssociationBeginRequest(IWriteBuffer& view, const char* name, bool fromTarget, unsigned* size);
uint32 Decode_AssociationBeginRequest(const unsigned char* data, unsigned len, const char** name, bool* fromTarget);

uint32 Encode_AssociationTellParameter(IWriteBuffer& view, unsigned pdbIndex, const char* name, unsigned* size,
                                       const PdbDirectory& dbs = PDB::gPDBCollection);
uint32 Decode_AssociationTellParameter(const unsigned char* data, unsigned len, unsigned pdbIndex, const char** name,
                                       bool* structureMatched, bool* dataMatched,
                                       const PdbDirectory& dbs = PDB::gPDBCollection);
uint32 Encode_AssociationTellParameterAnswer(IWriteBuffer& view, const char* name, bool structureMatched,
                                             bool dataMatched, unsigned* size);
uint32 Decode_AssociationTellParameterAnswer(const unsigned char* data, unsigned len, unsigned* result,
                                             const char** name, bool* structureMatched, bool* dataMatched);

uint32 Encode_AssociationTellComplete(IWriteBuffer& view, unsigned* size);
uint32 Encode_AssociationTellCompleteAnswer(IWriteBuffer& view, unsigned* size);
uint32 Encode_AssociationEnd(IWriteBuffer& view, unsigned* size);
uint32 Encode_AssociationEndAnswer(IWriteBuffer& view, unsigned* size);
uint32 Decode_AssociationTellComplete(const unsigned char* data, unsigned len);
uint32 Decode_AssociationTellCompleteAnswer(const unsigned char* data, unsigned len);
uint32 Decode_AssociationEnd(const unsigned char* data, unsigned len);
uint32 Decode_AssociationEndAnswer(const unsigned char* data, unsigned len);

uint32 Encode_SetParameter(IWriteBuffer& view, const HVariant& value, unsigned factor, const char* name,
                           const char* peerName, const char* addressText, const unsigned* ids, const unsigned* xy,
                           unsigned n, unsigned* size);
// n gets the number of numeric ids (0 when the positions came as an address text); xyCount, when
// given, the number of x/y values.
uint32 Decode_SetParameter(const unsigned char* data, unsigned len, HVariant* value, unsigned* factor,
                           const char** name, const char** peerName, const char** addressText, unsigned* ids,
                           unsigned* xy, unsigned* n, unsigned capacity, unsigned* xyCount = nullptr);

uint32 Encode_AssociationSetParameter(IWriteBuffer& view, unsigned pdbIndex, const TargetList& lists, unsigned factor,
                                      const char* name, const char* peerName, unsigned* size,
                                      const PdbDirectory& dbs = PDB::gPDBCollection);
uint32 Decode_SetParameterBlock(const unsigned char* data, unsigned len, const void** image, unsigned* imageSize,
                                const void** extra, unsigned* extraSize, unsigned* factor, const char** name,
                                const char** peerName, const char** addressText, unsigned* ids, unsigned* xy,
                                unsigned* n, unsigned capacity, std::vector<unsigned>& receiverIds,
                                std::vector<unsigned>& senderIds, unsigned* xyCount = nullptr);

// Values are count elements of (type AND 0x0F) bytes in the machine's (little-endian) layout.
uint32 Encode_SetParameterArray(IWriteBuffer& view, unsigned char type, const void* values, unsigned count,
                                const unsigned* factors, unsigned factorCount, const IPacketDataConverter& converter,
                                const char* name, const char* peerName, const char* addressText, const unsigned* ids,
                                const unsigned* firstXY, const unsigned* lastXY, unsigned n, unsigned* size);
// Refuses (0x80000007) a values type other than 0x11, 0x12, 0x14, 0x21, 0x22, 0x24 and 0x44, a
// count outside 1 to 256, and a factor item that is not 32-bit or has no element: none of them is
// anything a sender writes, and each would let one message read past the factors or hold a
// writer for billions of elements.
uint32 Decode_SetParameterArray(const unsigned char* data, unsigned len, unsigned char* type, void* values,
                                unsigned* count, unsigned valueBytesCapacity, unsigned* factors,
                                unsigned factorCapacity, const IPacketDataConverter& converter, const char** name,
                                const char** peerName, const char** addressText, unsigned* ids, unsigned* firstXY,
                                unsigned* lastXY, unsigned* n, unsigned capacity, unsigned* xyCount = nullptr);

uint32 Encode_ParameterFlip(IWriteBuffer& view, const char* name, const char* peerName, unsigned* size);
uint32 Decode_ParameterFlip(const unsigned char* data, unsigned len, const char** name, const char** peerName);

[[nodiscard]] unsigned getMaxBufferSize(unsigned pdbIndex, const PdbDirectory& dbs = PDB::gPDBCollection);
[[nodiscard]] bool needToSendTargetList(const TargetList& lists);
[[nodiscard]] bool getOption(const TargetList& lists);
[[nodiscard]] std::vector<unsigned> toVector(const std::list<PDB::UniqId>& ids);

// Copies the components from lists under the ids of to. The first pair that cannot be copied
// ends the copy with its code: a block must never go out silently lacking a component.
uint32 changeComponentId(const PDB::IParameterDB& source, PDB::LocalParameterDB& target,
                         const std::list<PDB::UniqId>& from, const std::list<PDB::UniqId>& to, unsigned char factor);

// The MD5 digest of the database's whole image; 16 zero bytes when it cannot be exported.
uint32 computeDataDigest(unsigned pdbIndex, unsigned char digest[kDigestSize],
                         const PdbDirectory& dbs = PDB::gPDBCollection);

}  // namespace PdbSynchronizerProtocol
}  // namespace ComControl

#endif  // COMCTRL_PDBSYNCHRONIZERPROTOCOL_H
