// How the file layer reports completed file operations to the text control protocol's server.
#ifndef SCP_ISCPFILECALLBACK_H
#define SCP_ISCPFILECALLBACK_H

#include "hlib_defs.h"
#include "scp_ScpErrorId.h"
#include "scp_ScpUtil.h"

namespace SCP {

// A pure interface with one method for each kind of operation. Every report starts with the
// result, the session and the path, and what belongs to the operation follows. The path comes by
// reference and nothing here promises that it outlives the call.
class IScpFileCallback {
public:
    virtual uint32 onOpenRCompleted(ScpErrorId error, unsigned char session, const UnicodeString& path,
                                    unsigned int filesize, unsigned short checksum) = 0;
    virtual uint32 onOpenWCompleted(ScpErrorId error, unsigned char session, const UnicodeString& path) = 0;
    virtual uint32 onCloseCompleted(ScpErrorId error, unsigned char session, const UnicodeString& path) = 0;
    virtual uint32 onAbortCompleted(ScpErrorId error, unsigned char session, const UnicodeString& path) = 0;
    // data is a bare pointer, so its length can only come from the counts passed beside it.
    virtual uint32 onReadCompleted(ScpErrorId error, unsigned char session, const UnicodeString& path,
                                   unsigned int startpos, unsigned int unused, unsigned int readbytes,
                                   unsigned char* data) = 0;
    virtual uint32 onWriteCompleted(ScpErrorId error, unsigned char session, const UnicodeString& path,
                                    unsigned int startpos, unsigned int writebytes) = 0;
    virtual ~IScpFileCallback() {}
};

}  // namespace SCP

#endif  // SCP_ISCPFILECALLBACK_H
