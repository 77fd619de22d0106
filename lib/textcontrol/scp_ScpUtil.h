// Shared pieces of the text control protocol: its heap, wire format and encoding, string types
// and the calling task's id.
#ifndef SCP_SCPUTIL_H
#define SCP_SCPUTIL_H

#include "hlib_HHeapManager.h"
#include "hlib_HJointString.h"
#include "hlib_HString.h"
#include "hlib_HUnicode.h"
#include "hlib_defs.h"

namespace SCP {

typedef HLIB::HString<HLIB::HUnicode> UnicodeString;
typedef HLIB::HJointString<HLIB::HUnicode> UnicodeJointString;

enum ScpFormat { SCP_FORMAT_RAW = 0, SCP_FORMAT_JSON = 1 };
enum ScpEncoding { SCP_ENCODING_ASCII = 0, SCP_ENCODING_UTF8 = 1 };

// The heap every allocation of the protocol is made on: 0 (the process heap) until a server
// records its own.
HLIB::HeapId getScpHeapId();
// Records the protocol's heap; for the server factory and for tests.
void setScpHeapId(HLIB::HeapId id);

// The kernel layer's id of the calling task; 0x80000005 for a null pointer.
HLIB_NODISCARD uint32 ScpGetTaskId(unsigned short* id);

}  // namespace SCP

#endif  // SCP_SCPUTIL_H
