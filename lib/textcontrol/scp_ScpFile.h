// One open file of one session of the text control protocol; the application derives it and
// does the reading and writing, reporting completion through the file callback it was given.
#ifndef SCP_SCPFILE_H
#define SCP_SCPFILE_H

#include "hlib_defs.h"
#include "scp_IScpFileCallback.h"
#include "scp_ScpUtil.h"

namespace SCP {

class ScpFile {
public:
    static constexpr unsigned int kPathLength = 121;
    static constexpr unsigned int kAccessRead = 1;
    static constexpr unsigned int kAccessWrite = 2;
    enum OpenMode { MODE_CLOSED = 0, MODE_READ = 1, MODE_WRITE = 2 };

    ScpFile();
    virtual ~ScpFile() {}

    // doOpenRead; on success the file is open for reading with the size and checksum it gave.
    virtual uint32 openRead();
    // doOpenWrite; on success the file is open for writing with the given size and checksum.
    virtual uint32 openWrite(unsigned int filesize, unsigned short checksum);
    // doClose; on success mode, size and checksum are reset.
    virtual uint32 close();
    // doAbort; mode, size and checksum are reset whatever it gives.
    virtual uint32 abort(bool flag);
    virtual uint32 readBlock(unsigned int startpos, unsigned int readbytes) = 0;
    virtual uint32 writeBlock(unsigned int startpos, unsigned int writebytes, unsigned char* data) = 0;
    virtual bool exists() = 0;
    virtual uint32 getSize(unsigned int& size) = 0;
    // Copies the path (cut to 121 code points), stores session, access and callback; valid. 0.
    virtual uint32 initialize(unsigned char session, const UnicodeString& path, unsigned int access,
                              IScpFileCallback* callback);
    virtual uint32 doOpenRead(unsigned int& filesize, unsigned short& checksum) = 0;
    virtual uint32 doOpenWrite(unsigned int filesize, unsigned short checksum) = 0;
    virtual uint32 doClose() = 0;
    virtual uint32 doAbort(bool flag) = 0;

    const UnicodeString& getFilePath() const { return m_path; }
    unsigned char getSession() const { return m_session; }
    unsigned int getAccess() const { return m_access; }
    bool isReadable() const { return (m_access & kAccessRead) != 0; }
    bool isWritable() const { return (m_access & kAccessWrite) != 0; }
    bool isValid() const { return m_valid; }
    OpenMode getOpenMode() const { return m_mode; }
    unsigned int getOpenSize() const { return m_size; }
    unsigned short getOpenChecksum() const { return m_checksum; }

protected:
    IScpFileCallback* m_pCallback;
    bool m_valid;
    UnicodeString m_path;
    unsigned char m_session;
    unsigned int m_access;
    OpenMode m_mode;
    unsigned int m_size;
    unsigned short m_checksum;
};

}  // namespace SCP

#endif  // SCP_SCPFILE_H
