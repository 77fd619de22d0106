/*
 * Turns file-transfer requests into calls on the file controller and builds the replies to them.
 * Each default constructor registers the elements with their names and directions; run then hands
 * the values of a request to one controller call and returns its status. No run fills in a reply
 * element: a second constructor does that, on a new object, from values passed in. It delegates to
 * the default constructor, so the elements are registered before they are set.
 */
#include "scp_ScpServerCommandFile.h"

namespace SCP {

ScpServerCommandFOPENR::ScpServerCommandFOPENR()
    : ScpServerCommand(getCommandName()), m_path(), m_filesize(), m_checksum(), m_blocksize() {
    initCore();
}

ScpServerCommandFOPENR::ScpServerCommandFOPENR(const UnicodeString& path, int filesize, int checksum, int blocksize)
    : ScpServerCommandFOPENR() {
    (void)m_path.set(path);
    (void)m_filesize.set(filesize);
    (void)m_checksum.set(checksum);
    (void)m_blocksize.set(blocksize);
}

void ScpServerCommandFOPENR::initCore() {
    addElement(m_path, "path", kBoth);
    addElement(m_filesize, "filesize", kReply);
    addElement(m_checksum, "checksum", kReply);
    addElement(m_blocksize, "blocksize", kReply);
    // run sets none of size, checksum and block size, so a reply sent as soon as it returned would
    // lack them.
    setDeferredReply();
}

uint32 ScpServerCommandFOPENR::run(unsigned char session, ScpInfoAccessor& info) {
    traceHead(session);
    const uint32 r = info.getFileController().fileopenr(session, m_path.get());
    traceEnd(r);
    return r;
}

ScpServerCommandFOPENW::ScpServerCommandFOPENW()
    : ScpServerCommand(getCommandName()), m_path(), m_filesize(), m_checksum(), m_blocksize() {
    initCore();
}

ScpServerCommandFOPENW::ScpServerCommandFOPENW(const UnicodeString& path, unsigned int blocksize)
    : ScpServerCommandFOPENW() {
    (void)m_path.set(path);
    (void)m_blocksize.set(static_cast<int>(blocksize));
}

// The directions are turned round against FOPENR: size and checksum come in with the request, and
// only the block size is new in the reply.
void ScpServerCommandFOPENW::initCore() {
    addElement(m_path, "path", kBoth);
    addElement(m_filesize, "filesize", kRequest);
    addElement(m_checksum, "checksum", kRequest);
    addElement(m_blocksize, "blocksize", kReply);
    setDeferredReply();
}

uint32 ScpServerCommandFOPENW::run(unsigned char session, ScpInfoAccessor& info) {
    traceHead(session);
    // The checksum is cut to its low 16 bits: 0x12345 is passed on as 0x2345, and -1 as 0xFFFF.
    const uint32 r = info.getFileController().fileopenw(session, m_path.get(), static_cast<unsigned int>(m_filesize.get()),
                                                        static_cast<unsigned short>(m_checksum.get() & 0xFFFF));
    traceEnd(r);
    return r;
}

ScpServerCommandFilePath::ScpServerCommandFilePath(const char* word) : ScpServerCommand(word), m_path() { initCore(); }

ScpServerCommandFilePath::ScpServerCommandFilePath(const char* word, const UnicodeString& path)
    : ScpServerCommandFilePath(word) {
    (void)m_path.set(path);
}

void ScpServerCommandFilePath::initCore() {
    addElement(m_path, "path", kBoth);
    setDeferredReply();
}

// The subclass picks the controller method through call, fileclose for FCLOSE and abort for
// FABORT; tracing and the returned status work the same for both.
uint32 ScpServerCommandFilePath::run(unsigned char session, ScpInfoAccessor& info) {
    traceHead(session);
    const uint32 r = call(info.getFileController(), session, m_path.get());
    traceEnd(r);
    return r;
}

ScpServerCommandFREAD::ScpServerCommandFREAD()
    : ScpServerCommand(getCommandName()),
      m_path(),
      m_startpos(),
      m_readbytes(),
      m_encodedbytes(),
      m_checksum(),
      m_datablock() {
    initCore();
}

// readbytes and the datablock take the same count, so the two agree in the reply; encodedbytes and
// checksum are taken as given, not worked out from data.
ScpServerCommandFREAD::ScpServerCommandFREAD(const UnicodeString& path, unsigned int startpos, unsigned int count,
                                             unsigned int encodedbytes, unsigned short checksum,
                                             const unsigned char* data)
    : ScpServerCommandFREAD() {
    (void)m_path.set(path);
    (void)m_startpos.set(static_cast<int>(startpos));
    (void)m_readbytes.set(static_cast<int>(count));
    (void)m_encodedbytes.set(static_cast<int>(encodedbytes));
    (void)m_checksum.set(checksum);
    (void)m_datablock.set(data, count);
}

void ScpServerCommandFREAD::initCore() {
    addElement(m_path, "path", kBoth);
    addElement(m_startpos, "startpos", kBoth);
    addElement(m_readbytes, "readbytes", kBoth);
    addElement(m_encodedbytes, "encodedbytes", kReply);
    addElement(m_checksum, "checksum", kReply);
    addElement(m_datablock, "datablock", kReply);
    setDeferredReply();
}

uint32 ScpServerCommandFREAD::run(unsigned char session, ScpInfoAccessor& info) {
    traceHead(session);
    // Stays the result when the count fails the test below: 1 to 512 reach the controller, while
    // 0, -1 and 513 do not.
    uint32 r = SCP_E_INVALID_ARGUMENT;
    // No reply carries more than one block.
    if (m_readbytes.get() >= 1 && static_cast<unsigned int>(m_readbytes.get()) <= kScpFileBlockSize) {
        r = info.getFileController().readfile(session, m_path.get(), static_cast<unsigned int>(m_startpos.get()),
                                              static_cast<unsigned int>(m_readbytes.get()));
    }
    traceEnd(r);
    return r;
}

ScpServerCommandFWRITE::ScpServerCommandFWRITE()
    : ScpServerCommand(getCommandName()),
      m_path(),
      m_startpos(),
      m_writebytes(),
      m_encodedbytes(),
      m_checksum(),
      m_datablock() {
    initCore();
}

ScpServerCommandFWRITE::ScpServerCommandFWRITE(const UnicodeString& path, unsigned int startpos, unsigned int count)
    : ScpServerCommandFWRITE() {
    (void)m_path.set(path);
    (void)m_startpos.set(static_cast<int>(startpos));
    (void)m_writebytes.set(static_cast<int>(count));
}

// The payload travels with the request here, so its checksum and datablock are request-only, and
// the reply repeats just path, position and count.
void ScpServerCommandFWRITE::initCore() {
    addElement(m_path, "path", kBoth);
    addElement(m_startpos, "startpos", kBoth);
    addElement(m_writebytes, "writebytes", kBoth);
    addElement(m_encodedbytes, "encodedbytes", kRequest);
    addElement(m_checksum, "checksum", kRequest);
    addElement(m_datablock, "datablock", kRequest);
    setDeferredReply();
}

uint32 ScpServerCommandFWRITE::run(unsigned char session, ScpInfoAccessor& info) {
    traceHead(session);
    uint32 r = SCP_E_INVALID_ARGUMENT;
    const int count = m_writebytes.get();
    // The checksum and the write read only bytes the datablock really decoded to.
    if (count >= 1 && static_cast<unsigned int>(count) <= m_datablock.getDecodedCount()) {
        // Lives only inside this if, so writefile has to be finished with the bytes, or have
        // copied them, before it returns.
        unsigned char block[ScpElementBinary::kDecodeSize];
        unsigned int held = 0;
        // held receives the number of bytes delivered and is tested as well before the block is
        // used. With 80 bytes decoded, a count of 100 is already refused above, while a count of
        // 50 passes and writefile is told 50. If get fails, the invalid-argument result stands.
        if (m_datablock.get(block, sizeof block, held) == HLIB_OK && held >= static_cast<unsigned int>(count)) {
            r = info.getFileController().writefile(session, m_path.get(), static_cast<unsigned int>(m_startpos.get()),
                                                   static_cast<unsigned int>(count),
                                                   static_cast<unsigned short>(m_checksum.get() & 0xFFFF), block);
        }
    }
    traceEnd(r);
    return r;
}

}  // namespace SCP
