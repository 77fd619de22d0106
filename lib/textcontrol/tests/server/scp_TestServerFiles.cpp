/*
 * Serves file transfers below one root folder by keeping the whole file in memory between open and
 * close. An open for reading loads the file, the block calls then touch nothing but that buffer,
 * and the close of a written file checks the buffer before it reaches the disk. Results are not
 * reported inside the call: a request that succeeds queues a closure in the factory, and
 * runCompletions calls the callback later. Files hold a reference to their factory and use its
 * root descriptor, so the factory must outlive them.
 */
#include "scp_TestServerFiles.h"

#include "fcache_StateFileWriter.h"
#include "scp_ScpChecksum.h"
#include "scp_ScpErrorId.h"
#include "scp_TestServerModels.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace scp_server {

namespace {

class RootFile : public SCP::ScpFile {
public:
    RootFile(RootFileFactory& owner, std::string name) : m_owner(owner), m_name(std::move(name)) {}

    // A start at or past the end still succeeds and reports an empty block. A read that crosses
    // the end is cut by substr: with 10 bytes held, 4 bytes from position 8 give 2.
    uint32 readBlock(unsigned int startpos, unsigned int readbytes) override {
        std::string block;
        if (startpos < m_data.size()) block = m_data.substr(startpos, readbytes);
        // The block travels inside the closure, because a close may clear m_data before the
        // completion runs. The lambda is mutable since the callback takes a non-const pointer to
        // the bytes.
        report([=, block = std::move(block)](SCP::IScpFileCallback& cb, unsigned char s, const SCP::UnicodeString& p) mutable {
            return cb.onReadCompleted(0, s, p, startpos, 0,
                                                static_cast<unsigned int>(block.size()),
                                                reinterpret_cast<unsigned char*>(block.data()));
        });
        return 0;
    }

    uint32 writeBlock(unsigned int startpos, unsigned int writebytes, unsigned char* data) override {
        // The start is widened before the addition, so a sum beyond 32 bits is refused and does
        // not wrap to a small number. The narrower sum in the resize below relies on this check.
        if (static_cast<size_t>(startpos) + writebytes > RootFileFactory::kMaxFileSize) return SCP::SCP_E_STORAGE_FULL;
        // Blocks may arrive in any order: a gap before startpos is filled with zero bytes.
        if (m_data.size() < static_cast<size_t>(startpos) + writebytes) m_data.resize(startpos + writebytes);
        m_data.replace(startpos, writebytes, reinterpret_cast<const char*>(data), writebytes);
        report([=](SCP::IScpFileCallback& cb, unsigned char s, const SCP::UnicodeString& p) { return cb.onWriteCompleted(0, s, p, startpos, writebytes); });
        return 0;
    }

    // lstat looks at the resolved name itself, so a link or a folder at that place does not count
    // as a file.
    bool exists() override {
        struct stat st {};
        return resolve(false) && ::lstat(m_resolved.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }

    uint32 getSize(unsigned int& size) override {
        size = 0;
        struct stat st {};
        if (!resolve(false) || ::lstat(m_resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            return SCP::SCP_E_UNKNOWN_ADDRESS;
        }
        size = static_cast<unsigned int>(st.st_size);
        return 0;
    }

    // Loads the whole file into m_data, where readBlock finds it, and sets filesize and checksum
    // once everything has been read. On a failure both stay untouched and no completion is queued.
    uint32 doOpenRead(unsigned int& filesize, unsigned short& checksum) override {
        if (!resolve(false)) return SCP::SCP_E_UNKNOWN_ADDRESS;
        // O_NOFOLLOW refuses a link as the last part of the path. Type and size are then taken
        // from the descriptor, so they belong to the very file that is read.
        const int fd = ::open(m_resolved.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return errno == EACCES ? SCP::SCP_E_NO_PERMISSION : SCP::SCP_E_UNKNOWN_ADDRESS;
        struct stat st {};
        uint32 r = 0;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            r = SCP::SCP_E_UNKNOWN_ADDRESS;
        } else if (static_cast<size_t>(st.st_size) > RootFileFactory::kMaxFileSize) {
            r = SCP::SCP_E_OVERFLOW;
        } else {
            m_data.assign(static_cast<size_t>(st.st_size), '\0');
            size_t got = 0;
            while (got < m_data.size()) {
                const ssize_t n = ::read(fd, m_data.data() + got, m_data.size() - got);
                // Zero means the file got shorter after fstat. That and a read error both leave a
                // short count, which becomes SCP_E_INTERNAL_ERROR below.
                if (n <= 0) break;
                got += static_cast<size_t>(n);
            }
            if (got != m_data.size()) r = SCP::SCP_E_INTERNAL_ERROR;
        }
        ::close(fd);
        if (r != 0) return r;
        filesize = static_cast<unsigned int>(m_data.size());
        checksum = static_cast<unsigned short>(
            SCP::scp_calcChecksum(reinterpret_cast<const unsigned char*>(m_data.data()), filesize));
        // Copies for the closure: filesize and checksum are the caller's variables and may be gone
        // when it runs.
        const unsigned int size = filesize;
        const unsigned short sum = checksum;
        report([=](SCP::IScpFileCallback& cb, unsigned char s, const SCP::UnicodeString& p) { return cb.onOpenRCompleted(0, s, p, size, sum); });
        return 0;
    }

    // Prepares the folders and the path but leaves the target itself alone until doClose. The
    // second argument is not needed here, as doClose gets the expected checksum from
    // getOpenChecksum.
    uint32 doOpenWrite(unsigned int filesize, unsigned short) override {
        if (filesize > RootFileFactory::kMaxFileSize) return SCP::SCP_E_STORAGE_FULL;
        if (!makeParents() || !resolve(true)) return SCP::SCP_E_NO_PERMISSION;
        m_data.clear();
        report([](SCP::IScpFileCallback& cb, unsigned char s, const SCP::UnicodeString& p) { return cb.onOpenWCompleted(0, s, p); });
        return 0;
    }

    uint32 doClose() override {
        if (getOpenMode() == MODE_WRITE) {
            const unsigned short sum = static_cast<unsigned short>(SCP::scp_calcChecksum(
                reinterpret_cast<const unsigned char*>(m_data.data()), static_cast<unsigned int>(m_data.size())));
            // Size and checksum must both match what the open recorded. A mismatch returns before
            // the writer starts, so the file on disk keeps its old content.
            if (m_data.size() != getOpenSize() || sum != getOpenChecksum()) return SCP::SCP_E_CHECKSUM_ERROR;
            FILECACHE::StateFileWriter writer;
            unsigned count = 0;
            // The steps depend on each other from left to right: commit is reached after begin
            // worked and the full count was written.
            if (HLIB_FAILED(writer.begin(m_resolved.c_str())) ||
                HLIB_FAILED(writer.accessor().write(m_data.data(), static_cast<unsigned>(m_data.size()), &count)) ||
                count != m_data.size() || HLIB_FAILED(writer.commit())) {
                return SCP::SCP_E_STORAGE_FULL;
            }
        }
        m_data.clear();
        report([](SCP::IScpFileCallback& cb, unsigned char s, const SCP::UnicodeString& p) { return cb.onCloseCompleted(0, s, p); });
        return 0;
    }

    // Dropping the buffer is enough to undo a write, because nothing goes to the target before
    // doClose.
    uint32 doAbort(bool flag) override {
        m_data.clear();
        // A server-side abort (the client left) has nobody to answer.
        if (flag) report([](SCP::IScpFileCallback& cb, unsigned char s, const SCP::UnicodeString& p) { return cb.onAbortCompleted(0, s, p); });
        return 0;
    }

private:
    static SCP::UnicodeString pathOf(const std::string& name) {
        SCP::UnicodeString u(SCP::getScpHeapId(), "UnicodeString", SCP::ScpFile::kPathLength);
        fromUtf8(u, name);
        return u;
    }

    // The completion runs later, when this file may be gone: it keeps copies only.
    template <typename F> void report(F call) {
        // Members are copied to locals because a lambda that names a member captures this. The
        // callback is kept as a bare pointer, so its target must live until the queue is run or
        // dropped.
        SCP::IScpFileCallback* cb = m_pCallback;
        const unsigned char session = m_session;
        const std::string name = m_name;
        m_owner.defer([cb, session, name, call]() mutable { (void)call(*cb, session, pathOf(name)); });
    }

    // m_resolved changes on success alone; doClose later writes to the path that doOpenWrite
    // resolved here.
    bool resolve(bool forWrite) {
        std::string resolved;
        if (FILECACHE::resolvePathInside(m_owner.root().c_str(), m_name.c_str(), resolved, forWrite) != 0) return false;
        m_resolved = resolved;
        return true;
    }

    // Creates the folders of the name below the root, following no link.
    bool makeParents() {
        // Works on a duplicate, since the loop closes dir at each level and the factory still
        // needs its own descriptor.
        int dir = ::dup(m_owner.rootFd());
        if (dir < 0) return false;
        size_t start = 0;
        bool ok = true;
        // Parts that end in a slash are folders: for "a/b/c.txt" this makes a, then b inside it,
        // and leaves c.txt alone.
        for (size_t slash = m_name.find('/'); slash != std::string::npos && ok; slash = m_name.find('/', start)) {
            const std::string part = m_name.substr(start, slash - start);
            start = slash + 1;
            if (part.empty()) continue;
            // EEXIST is accepted here; the openat below decides whether the existing entry is a
            // real folder.
            if (::mkdirat(dir, part.c_str(), 0755) != 0 && errno != EEXIST) {
                ok = false;
                break;
            }
            const int next = ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            ::close(dir);
            dir = next;
            ok = dir >= 0;
        }
        if (dir >= 0) ::close(dir);
        return ok;
    }

    RootFileFactory& m_owner;
    std::string m_name;
    std::string m_resolved;
    std::string m_data;
};

}  // namespace

RootFileFactory::RootFileFactory(std::string root)
    : m_root(std::move(root)), m_rootFd(::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

RootFileFactory::~RootFileFactory() {
    if (m_rootFd >= 0) ::close(m_rootFd);
}

SCP::ScpFile* RootFileFactory::create(unsigned char session, const SCP::UnicodeString& path,
                                      SCP::IScpFileCallback* callback) {
    // Ownership passes to the caller as a raw pointer and ends in destroy.
    RootFile* f = new RootFile(*this, toUtf8(path));
    (void)f->initialize(session, path, SCP::ScpFile::kAccessRead | SCP::ScpFile::kAccessWrite, callback);
    return f;
}

SCP::ScpFile* RootFileFactory::create(const SCP::UnicodeString& path) { return new RootFile(*this, toUtf8(path)); }

uint32 RootFileFactory::destroy(SCP::ScpFile* file) {
    delete file;
    return 0;
}

void RootFileFactory::defer(std::function<void()> completion) {
    std::lock_guard<std::mutex> l(m_mutex);
    m_pending.push_back(std::move(completion));
}

void RootFileFactory::runCompletions() {
    // The queue is swapped out so the completions run without the lock. A callback may then call
    // defer without a deadlock, and its completion waits for the next pass.
    std::vector<std::function<void()>> due;
    {
        std::lock_guard<std::mutex> l(m_mutex);
        due.swap(m_pending);
    }
    for (auto& c : due) c();
}

// Discards the queued completions without calling them, for use before the callbacks they point to
// go away.
void RootFileFactory::dropCompletions() {
    std::lock_guard<std::mutex> l(m_mutex);
    m_pending.clear();
}

}  // namespace scp_server
