// The application's maker of file objects for the text control protocol's default file
// controller.
//
// The controller refuses empty names, names starting with "/", names with a "." or ".."
// component and names holding a null code point before a factory sees them. A factory must
// still resolve every name below its own root folder and follow no symbolic link out of it.
#ifndef SCP_ISCPFILEFACTORY_H
#define SCP_ISCPFILEFACTORY_H

#include "hlib_defs.h"
#include "scp_IScpFileCallback.h"
#include "scp_ScpFile.h"
#include "scp_ScpUtil.h"

namespace SCP {

class IScpFileFactory {
public:
    // A file object for one session's transfer (initialised with its access), or null.
    virtual ScpFile* create(unsigned char session, const UnicodeString& path, IScpFileCallback* callback) = 0;
    // A file object for a query (exists, size) only, or null.
    virtual ScpFile* create(const UnicodeString& path) = 0;
    // Destroys a file object made by either.
    virtual uint32 destroy(ScpFile* file) = 0;
    virtual ~IScpFileFactory() {}
};

}  // namespace SCP

#endif  // SCP_ISCPFILEFACTORY_H
