// The file-transfer commands of the text control protocol: open for reading or writing, move
// one block, close and abort. Their replies are deferred: the server answers when the file
// layer reports completion, through the reply constructors here.
#ifndef SCP_SCPSERVERCOMMANDFILE_H
#define SCP_SCPSERVERCOMMANDFILE_H

#include "hlib_defs.h"
#include "scp_ScpElementBinary.h"
#include "scp_ScpElementInteger.h"
#include "scp_ScpElementString.h"
#include "scp_ScpServerCommand.h"

namespace SCP {

// The block size the replies name and the largest block a read may ask for.
constexpr unsigned int kScpFileBlockSize = 512;

class ScpServerCommandFOPENR : public ScpServerCommand {
public:
    static constexpr const char* kClassName = "ScpServerCommandFOPENR";
    static const char* getCommandName() { return "fopenr"; }
    ScpServerCommandFOPENR();
    ScpServerCommandFOPENR(const UnicodeString& path, int filesize, int checksum, int blocksize);
    uint32 run(unsigned char session, ScpInfoAccessor& info) override;

private:
    void initCore();
    ScpElementString m_path;
    ScpElementInteger m_filesize;
    ScpElementInteger m_checksum;
    ScpElementInteger m_blocksize;
};

class ScpServerCommandFOPENW : public ScpServerCommand {
public:
    static constexpr const char* kClassName = "ScpServerCommandFOPENW";
    static const char* getCommandName() { return "fopenw"; }
    ScpServerCommandFOPENW();
    ScpServerCommandFOPENW(const UnicodeString& path, unsigned int blocksize);
    uint32 run(unsigned char session, ScpInfoAccessor& info) override;

private:
    void initCore();
    ScpElementString m_path;
    ScpElementInteger m_filesize;
    ScpElementInteger m_checksum;
    ScpElementInteger m_blocksize;
};

// A command whose only value is the path: the request is handed to one controller call.
class ScpServerCommandFilePath : public ScpServerCommand {
public:
    uint32 run(unsigned char session, ScpInfoAccessor& info) override;

protected:
    explicit ScpServerCommandFilePath(const char* word);
    ScpServerCommandFilePath(const char* word, const UnicodeString& path);
    virtual uint32 call(ScpFileController& files, unsigned char session, const UnicodeString& path) = 0;

private:
    void initCore();
    ScpElementString m_path;
};

class ScpServerCommandFCLOSE : public ScpServerCommandFilePath {
public:
    static constexpr const char* kClassName = "ScpServerCommandFCLOSE";
    static const char* getCommandName() { return "fclose"; }
    ScpServerCommandFCLOSE() : ScpServerCommandFilePath(getCommandName()) {}
    explicit ScpServerCommandFCLOSE(const UnicodeString& path) : ScpServerCommandFilePath(getCommandName(), path) {}

protected:
    uint32 call(ScpFileController& files, unsigned char session, const UnicodeString& path) override {
        return files.fileclose(session, path);
    }
};

class ScpServerCommandFABORT : public ScpServerCommandFilePath {
public:
    static constexpr const char* kClassName = "ScpServerCommandFABORT";
    static const char* getCommandName() { return "fabort"; }
    ScpServerCommandFABORT() : ScpServerCommandFilePath(getCommandName()) {}
    explicit ScpServerCommandFABORT(const UnicodeString& path) : ScpServerCommandFilePath(getCommandName(), path) {}

protected:
    uint32 call(ScpFileController& files, unsigned char session, const UnicodeString& path) override {
        return files.abort(session, path);
    }
};

class ScpServerCommandFREAD : public ScpServerCommand {
public:
    static constexpr const char* kClassName = "ScpServerCommandFREAD";
    static const char* getCommandName() { return "fread"; }
    ScpServerCommandFREAD();
    // The block of count bytes at data; a null or empty block leaves the datablock unset.
    ScpServerCommandFREAD(const UnicodeString& path, unsigned int startpos, unsigned int count,
                          unsigned int encodedbytes, unsigned short checksum, const unsigned char* data);
    // InvalidArgument for a count below 1 or above the block size, before the controller.
    uint32 run(unsigned char session, ScpInfoAccessor& info) override;

private:
    void initCore();
    ScpElementString m_path;
    ScpElementInteger m_startpos;
    ScpElementInteger m_readbytes;
    ScpElementInteger m_encodedbytes;
    ScpElementInteger m_checksum;
    ScpElementBinary m_datablock;
};

class ScpServerCommandFWRITE : public ScpServerCommand {
public:
    static constexpr const char* kClassName = "ScpServerCommandFWRITE";
    static const char* getCommandName() { return "fwrite"; }
    ScpServerCommandFWRITE();
    ScpServerCommandFWRITE(const UnicodeString& path, unsigned int startpos, unsigned int count);
    // InvalidArgument for a count below 1 or above the bytes the datablock decoded to, before
    // the controller.
    uint32 run(unsigned char session, ScpInfoAccessor& info) override;

private:
    void initCore();
    ScpElementString m_path;
    ScpElementInteger m_startpos;
    ScpElementInteger m_writebytes;
    ScpElementInteger m_encodedbytes;
    ScpElementInteger m_checksum;
    ScpElementBinary m_datablock;
};

class ScpServerCommandFactoryFOPENR final : public ScpServerCommandFactoryOf<ScpServerCommandFOPENR> {};
class ScpServerCommandFactoryFOPENW final : public ScpServerCommandFactoryOf<ScpServerCommandFOPENW> {};
class ScpServerCommandFactoryFCLOSE final : public ScpServerCommandFactoryOf<ScpServerCommandFCLOSE> {};
class ScpServerCommandFactoryFABORT final : public ScpServerCommandFactoryOf<ScpServerCommandFABORT> {};
class ScpServerCommandFactoryFREAD final : public ScpServerCommandFactoryOf<ScpServerCommandFREAD> {};
class ScpServerCommandFactoryFWRITE final : public ScpServerCommandFactoryOf<ScpServerCommandFWRITE> {};

}  // namespace SCP

#endif  // SCP_SCPSERVERCOMMANDFILE_H
