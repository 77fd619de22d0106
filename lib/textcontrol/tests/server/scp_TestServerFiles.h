// The protocol test server's file layer: files below one root folder, read whole at open and
// written whole at close, completions reported on the owner's next timer pass.
#ifndef SCP_TESTSERVERFILES_H
#define SCP_TESTSERVERFILES_H

#include "scp_IScpFileFactory.h"
#include "scp_ScpFile.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace scp_server {

class RootFileFactory : public SCP::IScpFileFactory {
public:
    // The largest file a transfer takes.
    static constexpr size_t kMaxFileSize = 16u * 1024u * 1024u;

    explicit RootFileFactory(std::string root);
    ~RootFileFactory() override;
    RootFileFactory(const RootFileFactory&) = delete;
    RootFileFactory& operator=(const RootFileFactory&) = delete;

    // false when the root folder cannot be opened.
    bool isOpen() const { return m_rootFd >= 0; }
    const std::string& root() const { return m_root; }
    int rootFd() const { return m_rootFd; }

    SCP::ScpFile* create(unsigned char session, const SCP::UnicodeString& path,
                         SCP::IScpFileCallback* callback) override;
    SCP::ScpFile* create(const SCP::UnicodeString& path) override;
    uint32 destroy(SCP::ScpFile* file) override;

    // Queued by the files; run by the owner thread.
    void defer(std::function<void()> completion);
    void runCompletions();
    void dropCompletions();

private:
    std::string m_root;
    int m_rootFd;
    std::mutex m_mutex;
    std::vector<std::function<void()>> m_pending;
};

}  // namespace scp_server

#endif  // SCP_TESTSERVERFILES_H
