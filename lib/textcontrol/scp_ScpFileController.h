// File controllers of the text control protocol: the null controller, which answers every file
// command with UnknownCommand, and the default one, which keeps one open file per session and
// makes its files through the application's factory.
#ifndef SCP_SCPFILECONTROLLER_H
#define SCP_SCPFILECONTROLLER_H

#include "hlib_defs.h"
#include "scp_IScpFileCallback.h"
#include "scp_IScpFileFactory.h"
#include "scp_ScpErrorId.h"
#include "scp_ScpFile.h"
#include "scp_ScpUtil.h"

namespace SCP {

// session is 0-based.
class ScpFileController {
public:
    ScpFileController() {}
    virtual ~ScpFileController() {}

    virtual uint32 initialize(IScpFileCallback* callback, unsigned char sessions);
    virtual bool fileExists(const UnicodeString& path);
    virtual uint32 getFileSize(const UnicodeString& path, unsigned int& size);
    virtual uint32 fileopenr(unsigned char session, const UnicodeString& path);
    virtual uint32 fileopenw(unsigned char session, const UnicodeString& path, unsigned int filesize,
                             unsigned short checksum);
    virtual uint32 fileclose(unsigned char session, const UnicodeString& path);
    virtual uint32 abort(unsigned char session, const UnicodeString& path);
    virtual uint32 readfile(unsigned char session, const UnicodeString& path, unsigned int startpos,
                            unsigned int readbytes);
    virtual uint32 writefile(unsigned char session, const UnicodeString& path, unsigned int startpos,
                             unsigned int writebytes, unsigned short checksum, unsigned char* data);
    virtual uint32 abortSession(unsigned char session);
};

class ScpFileControllerDefault : public ScpFileController {
public:
    ScpFileControllerDefault() : m_pCallback(nullptr), m_sessions(0), m_pFiles(nullptr), m_pFactory(nullptr) {}
    explicit ScpFileControllerDefault(IScpFileFactory* factory)
        : m_pCallback(nullptr), m_sessions(0), m_pFiles(nullptr), m_pFactory(factory) {}
    ScpFileControllerDefault(const ScpFileControllerDefault&) = delete;
    ScpFileControllerDefault& operator=(const ScpFileControllerDefault&) = delete;
    // Destroys the open files through the factory and frees the session table.
    ~ScpFileControllerDefault() override;

    // 0x80000000 for a null callback, 0 sessions or no memory for the table.
    uint32 initialize(IScpFileCallback* callback, unsigned char sessions) override;
    bool fileExists(const UnicodeString& path) override;
    uint32 getFileSize(const UnicodeString& path, unsigned int& size) override;
    uint32 fileopenr(unsigned char session, const UnicodeString& path) override;
    uint32 fileopenw(unsigned char session, const UnicodeString& path, unsigned int filesize,
                     unsigned short checksum) override;
    uint32 fileclose(unsigned char session, const UnicodeString& path) override;
    uint32 abort(unsigned char session, const UnicodeString& path) override;
    uint32 readfile(unsigned char session, const UnicodeString& path, unsigned int startpos,
                    unsigned int readbytes) override;
    uint32 writefile(unsigned char session, const UnicodeString& path, unsigned int startpos,
                     unsigned int writebytes, unsigned short checksum, unsigned char* data) override;
    uint32 abortSession(unsigned char session) override;

    void setFactory(IScpFileFactory* factory) { m_pFactory = factory; }
    // A name a peer may use: not empty, not starting with "/", no "." or ".." component, no null
    // code point.
    static bool isSafeName(const UnicodeString& path);

private:
    bool hasSession(unsigned char session) const { return m_pFiles != nullptr && session < m_sessions; }
    // The session's open file when its path equals path exactly; else null.
    ScpFile* openFile(unsigned char session, const UnicodeString& path) const;
    uint32 checkOpen(unsigned char session, const UnicodeString& path) const;
    void releaseTable();

    IScpFileCallback* m_pCallback;
    unsigned char m_sessions;
    ScpFile** m_pFiles;
    IScpFileFactory* m_pFactory;
};

class ScpFileControllerFactoryNULL {
public:
    // A null controller on the protocol's heap; null without memory.
    static ScpFileController* create();
};

class ScpFileControllerFactoryDefault {
public:
    // A default controller over factory on the protocol's heap; null without memory.
    static ScpFileController* create(IScpFileFactory* factory);
};

// Destroys a controller made by either factory; 0x80000000 for null or an unknown heap.
uint32 destroyScpFileController(ScpFileController* controller);

}  // namespace SCP

#endif  // SCP_SCPFILECONTROLLER_H
