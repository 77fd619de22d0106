// The messages two parameter-memory synchronizers exchange: the database synchronizer's messages
// with a root name in place of the database and fast addresses as positions.
#ifndef COMCTRL_MMSSYNCHRONIZERPROTOCOL_H
#define COMCTRL_MMSSYNCHRONIZERPROTOCOL_H

#include "comctrl_IWriteBuffer.h"
#include "hlib_HVariant.h"
#include "hlib_defs.h"

namespace DeviceControl {
class IFacade;
}

namespace ComControl {
namespace MmsSynchronizerProtocol {

inline constexpr unsigned kMaxDepth = 5;
inline constexpr unsigned kDigestSize = 16;
inline constexpr unsigned kBufferOverhead = 255;

// A SetParameter or SetParameterBlock as received; texts point into the message.
struct Received {
    const char* name = nullptr;
    const char* root = nullptr;
    const char* addressText = nullptr;
    unsigned depth = 0;
    unsigned fast[kMaxDepth] = {};
    unsigned channels[kMaxDepth] = {};
    unsigned factor = 0;
    HVariant value;
    const void* image = nullptr;
    unsigned imageSize = 0;
    const void* filter = nullptr;
    unsigned filterSize = 0;
};

// The structure digest (from the root's export header) and the MD5 digest of its export image.
uint32 rootDigests(DeviceControl::IFacade& facade, const char* root, unsigned char structure[kDigestSize],
                   unsigned char data[kDigestSize]);

uint32 Encode_AssociationTellParameter(IWriteBuffer& view, DeviceControl::IFacade& facade, const char* root,
                                       unsigned* size);
// root is null when the message names no root; the comparisons are then false.
uint32 Decode_AssociationTellParameter(const unsigned char* data, unsigned len, DeviceControl::IFacade& facade,
                                       const char** root, bool* structureMatched, bool* dataMatched);

// Only signed and unsigned 32-bit values and texts go out; anything else is 0x80000000.
uint32 Encode_SetParameter(IWriteBuffer& view, const HVariant& value, unsigned factor, const char* name,
                           const char* root, const char* addressText, const unsigned* fastAddress,
                           const unsigned* channels, unsigned depth, unsigned* size);
uint32 Encode_AssociationSetParameter(IWriteBuffer& view, DeviceControl::IFacade* facade, const void* filter,
                                      unsigned filterSize, unsigned factor, const char* name, const char* root,
                                      unsigned* size);
uint32 Encode_SetParameterBlock(IWriteBuffer& view, DeviceControl::IFacade* facade, const void* filter,
                                unsigned filterSize, unsigned factor, const char* name, const char* root,
                                const char* addressText, const unsigned* fastAddress, const unsigned* channels,
                                unsigned depth, unsigned* size, bool);
// Both refuse (0x80000007) a depth above 5 and positions that disagree with it.
uint32 Decode_SetParameter(const unsigned char* data, unsigned len, Received& out);
uint32 Decode_SetParameterBlock(const unsigned char* data, unsigned len, Received& out);

// Twice the largest root export plus 255; 255 with no roots; 0 when the facade fails.
[[nodiscard]] unsigned getMaxBufferSize(DeviceControl::IFacade& facade);

}  // namespace MmsSynchronizerProtocol
}  // namespace ComControl

#endif  // COMCTRL_MMSSYNCHRONIZERPROTOCOL_H
