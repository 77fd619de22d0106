// An in-memory file layer for the text control tests: files by name, completions reported at
// once or held until flush(), every call recorded.
#ifndef SCP_FILETESTSUPPORT_H
#define SCP_FILETESTSUPPORT_H

#include "scp_IScpFileFactory.h"
#include "scp_ScpChecksum.h"
#include "scp_ScpFile.h"
#include "scp_TestSupport.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace scp_test {

class MemoryFileFactory;

// Works on the contents held by its factory and refers to it directly, so the factory has to
// outlive its files.
class MemoryFile : public SCP::ScpFile {
public:
    MemoryFile(MemoryFileFactory& owner, std::string name) : m_owner(owner), m_name(std::move(name)) {}
    uint32 readBlock(unsigned int startpos, unsigned int readbytes) override;
    uint32 writeBlock(unsigned int startpos, unsigned int writebytes, unsigned char* data) override;
    bool exists() override;
    uint32 getSize(unsigned int& size) override;
    uint32 doOpenRead(unsigned int& filesize, unsigned short& checksum) override;
    uint32 doOpenWrite(unsigned int filesize, unsigned short checksum) override;
    uint32 doClose() override;
    uint32 doAbort(bool flag) override;

private:
    MemoryFileFactory& m_owner;
    std::string m_name;
    // Reaches the factory's files only when a file opened for writing is closed, so an aborted
    // write leaves the stored contents as they were.
    std::string m_pending;  // what a write builds until close
};

class MemoryFileFactory : public SCP::IScpFileFactory {
public:
    std::map<std::string, std::string> files;
    // Short texts in call order, such as "read 0 512" for a start position and a length. exists()
    // and getSize() leave no entry.
    std::vector<std::string> calls;
    // Completions wait for flush() when set.
    bool deferred = false;
    // A read reports this many bytes instead of what it found when set.
    int readCountOverride = -1;
    // When non-zero, both opens return it after logging the call and report no completion.
    uint32 openResult = 0;
    // Goes up with both forms of create and down with destroy, so 0 at the end means that each
    // file was given back.
    int liveFiles = 0;

    SCP::ScpFile* create(unsigned char session, const SCP::UnicodeString& path,
                         SCP::IScpFileCallback* callback) override {
        auto* f = new MemoryFile(*this, utf8(path));
        (void)f->initialize(session, path, SCP::ScpFile::kAccessRead | SCP::ScpFile::kAccessWrite, callback);
        ++liveFiles;
        return f;
    }
    // Sets up no session or callback, which suits exists() and getSize() since neither reports a
    // completion.
    SCP::ScpFile* create(const SCP::UnicodeString& path) override {
        ++liveFiles;
        return new MemoryFile(*this, utf8(path));
    }
    uint32 destroy(SCP::ScpFile* file) override {
        --liveFiles;
        delete file;
        return 0;
    }
    // Without deferred the completion runs inside the file call that reports it, so the callback
    // arrives before that call has returned.
    void report(std::function<void()> completion) {
        if (deferred) {
            m_held.push_back(std::move(completion));
        } else {
            completion();
        }
    }
    void flush() {
        std::vector<std::function<void()>> held;
        // The list is emptied before the completions run. A callback may start new file work, and
        // what that adds goes into a fresh list instead of changing the one being walked; it then
        // waits for the next flush.
        held.swap(m_held);
        for (auto& c : held) c();
    }
    size_t held() const { return m_held.size(); }

private:
    std::vector<std::function<void()>> m_held;
};

inline bool MemoryFile::exists() { return m_owner.files.count(m_name) != 0; }

inline uint32 MemoryFile::getSize(unsigned int& size) {
    // Asks exists() first because indexing the map would create an entry for an unknown name. Such
    // a file has size 0 and the result is still 0.
    size = exists() ? static_cast<unsigned int>(m_owner.files[m_name].size()) : 0;
    return 0;
}

inline uint32 MemoryFile::doOpenRead(unsigned int& filesize, unsigned short& checksum) {
    m_owner.calls.push_back("openr " + m_name);
    if (m_owner.openResult != 0) return m_owner.openResult;
    const std::string& data = m_owner.files[m_name];
    filesize = static_cast<unsigned int>(data.size());
    checksum = static_cast<unsigned short>(
        SCP::scp_calcChecksum(reinterpret_cast<const unsigned char*>(data.data()), filesize));
    // Members are copied to locals so that the completion captures values and not the file object.
    // A held completion can then still run after the file has been destroyed. The other operations
    // do the same.
    SCP::IScpFileCallback* cb = m_pCallback;
    const unsigned char s = m_session;
    const std::string name = m_name;
    const unsigned int size = filesize;
    const unsigned short sum = checksum;
    m_owner.report([=] { (void)cb->onOpenRCompleted(0, s, ustr(name), size, sum); });
    return 0;
}

inline uint32 MemoryFile::doOpenWrite(unsigned int, unsigned short) {
    m_owner.calls.push_back("openw " + m_name);
    if (m_owner.openResult != 0) return m_owner.openResult;
    SCP::IScpFileCallback* cb = m_pCallback;
    const unsigned char s = m_session;
    const std::string name = m_name;
    m_owner.report([=] { (void)cb->onOpenWCompleted(0, s, ustr(name)); });
    return 0;
}

inline uint32 MemoryFile::readBlock(unsigned int startpos, unsigned int readbytes) {
    m_owner.calls.push_back("read " + std::to_string(startpos) + " " + std::to_string(readbytes));
    const std::string& data = m_owner.files[m_name];
    // substr throws when the start lies past the end, so such a read gives an empty block instead.
    // Reading 8 bytes at position 8 of a 10-byte file gives 2.
    std::string block = startpos < data.size() ? data.substr(startpos, readbytes) : std::string();
    // Shortens the block or pads it with z, so a test can report fewer or more bytes than were
    // asked for.
    if (m_owner.readCountOverride >= 0) block.resize(static_cast<size_t>(m_owner.readCountOverride), 'z');
    SCP::IScpFileCallback* cb = m_pCallback;
    const unsigned char s = m_session;
    const std::string name = m_name;
    // mutable because the callback takes a non-const data pointer. The bytes belong to the
    // completion's own copy of the block, so the pointer must not be kept after the callback.
    m_owner.report([=]() mutable {
        (void)cb->onReadCompleted(0, s, ustr(name), startpos, 0, static_cast<unsigned int>(block.size()),
                                  reinterpret_cast<unsigned char*>(block.data()));
    });
    return 0;
}

inline uint32 MemoryFile::writeBlock(unsigned int startpos, unsigned int writebytes, unsigned char* data) {
    m_owner.calls.push_back("write " + std::to_string(startpos) + " " + std::to_string(writebytes));
    // Only ever grows, so blocks may arrive in any order. A first write of 4 bytes at position 4
    // makes 8 bytes, of which the first four are zero until they are written.
    if (m_pending.size() < startpos + writebytes) m_pending.resize(startpos + writebytes);
    m_pending.replace(startpos, writebytes, reinterpret_cast<const char*>(data), writebytes);
    SCP::IScpFileCallback* cb = m_pCallback;
    const unsigned char s = m_session;
    const std::string name = m_name;
    m_owner.report([=] { (void)cb->onWriteCompleted(0, s, ustr(name), startpos, writebytes); });
    return 0;
}

inline uint32 MemoryFile::doClose() {
    m_owner.calls.push_back("close " + m_name);
    // Stored before the completion is reported, so a callback that looks at the file already finds
    // the new contents.
    if (getOpenMode() == MODE_WRITE) m_owner.files[m_name] = m_pending;
    SCP::IScpFileCallback* cb = m_pCallback;
    const unsigned char s = m_session;
    const std::string name = m_name;
    m_owner.report([=] { (void)cb->onCloseCompleted(0, s, ustr(name)); });
    return 0;
}

inline uint32 MemoryFile::doAbort(bool flag) {
    m_owner.calls.push_back(std::string("abort ") + (flag ? "client " : "server ") + m_name);
    // Only an abort with the flag set is answered by a completion. Without it the call is just
    // logged, and a caller must not wait for a callback.
    if (!flag) return 0;
    SCP::IScpFileCallback* cb = m_pCallback;
    const unsigned char s = m_session;
    const std::string name = m_name;
    m_owner.report([=] { (void)cb->onAbortCompleted(0, s, ustr(name)); });
    return 0;
}

}  // namespace scp_test

#endif  // SCP_FILETESTSUPPORT_H
