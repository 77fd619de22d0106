/*
 * Two jobs around replacing a file: a writer that lends the handle of an atomic file to a file
 * accessor, and a check that turns a requested path into a real one below a root folder. A write
 * runs begin, then the content through the accessor, then one of the commits or discard. The path
 * check works on the text first and asks the file system about the parent folder afterwards,
 * because only the real path shows where links lead.
 */
#include "fcache_StateFileWriter.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <sys/stat.h>
#include <vector>

namespace FILECACHE {

uint32 StateFileWriter::begin(const char* target) {
    // Drops a write still in progress, so one object can serve several targets in turn.
    discard();
    const uint32 rc = m_atomic.open(target);
    if (HLIB_FAILED(rc)) {
        return rc;
    }
    // The accessor only borrows this handle; m_atomic goes on owning it, and detach clears the
    // copy without closing anything.
    m_file.m_handle = reinterpret_cast<std::uintptr_t>(m_atomic.handle());
    return rc;
}

uint32 StateFileWriter::commit() {
    // The accessor must let go first, since the commit closes the handle.
    detach();
    return m_atomic.commit();
}

uint32 StateFileWriter::commitKeepFolder() {
    detach();
    return m_atomic.commitKeepFolder();
}

void StateFileWriter::discard() {
    detach();
    m_atomic.abort();
}

namespace {

constexpr uint32 kRefused = 0x80000000u;
constexpr size_t kMaxPathBytes = 4095;
constexpr size_t kMaxNameBytes = 255;

// The components of path without empty and "." ones; false for a ".." component.
bool foldComponents(const std::string& path, std::vector<std::string>& out) {
    size_t start = 0;
    // The bound includes size() so that the last component is taken too; "a/" ends with an empty
    // one, which is dropped.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        const std::string part = path.substr(start, slash - start);
        if (part == "..") {
            return false;
        }
        if (!part.empty() && part != ".") {
            out.push_back(part);
        }
        start = slash + 1;
    }
    return true;
}

bool realPath(const std::string& path, std::string& out) {
    // With a null buffer realpath allocates the result, hence the free below. It fails for a path
    // that does not exist.
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        return false;
    }
    out = real;
    std::free(real);
    return true;
}

bool isInsideOrSame(const std::string& path, const std::string& root) {
    if (root == "/") {
        return true;
    }
    // The separator test keeps "/data2" from counting as inside "/data".
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

}  // namespace

uint32 resolvePathInside(const char* root, const char* requested, std::string& resolved, bool forWrite) {
    if (root == nullptr || requested == nullptr || root[0] == '\0' || requested[0] == '\0') {
        return kRefused;
    }
    const std::string request(requested);
    if (request.size() > kMaxPathBytes) {
        return kRefused;
    }
    std::string realRoot;
    if (!realPath(root, realRoot)) {
        return kRefused;
    }
    std::vector<std::string> parts;
    if (!foldComponents(request, parts)) {
        return kRefused;
    }
    if (request[0] == '/') {
        // Below root as written, or below where root really is.
        std::vector<std::string> rootParts;
        std::string rootText(root);
        // A relative root can't be a prefix of an absolute request, so the real root stands in for
        // it.
        if (rootText[0] != '/') {
            rootText = realRoot;
        }
        if (!foldComponents(rootText, rootParts)) {
            return kRefused;
        }
        std::vector<std::string> realParts;
        (void)foldComponents(realRoot, realParts);
        auto below = [&parts](const std::vector<std::string>& base) {
            if (parts.size() <= base.size()) {
                return false;
            }
            for (size_t i = 0; i < base.size(); ++i) {
                if (parts[i] != base[i]) {
                    return false;
                }
            }
            return true;
        };
        size_t skip = 0;
        // With root "/link" leading to "/mnt/d", both "/link/a" and "/mnt/d/a" leave "a".
        if (below(rootParts)) {
            skip = rootParts.size();
        } else if (below(realParts)) {
            skip = realParts.size();
        } else {
            return kRefused;
        }
        parts.erase(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(skip));
    }
    if (parts.empty()) {
        return kRefused;
    }
    const std::string& name = parts.back();
    if (name.size() > kMaxNameBytes || !FileAccessor::isFileNameValid(name.c_str())) {
        return kRefused;
    }
    std::string parent = realRoot;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        parent += "/" + parts[i];
    }
    std::string realParent;
    // A folder on the way may be a link that leads out of root, so the resolved parent is compared
    // again.
    if (!realPath(parent, realParent) || !isInsideOrSame(realParent, realRoot)) {
        return kRefused;
    }
    struct stat st {};
    if (::stat(realParent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return kRefused;
    }
    std::string target = realParent == "/" ? "/" + name : realParent + "/" + name;
    if (target.size() > kMaxPathBytes) {
        return kRefused;
    }
    // lstat looks at the link itself; a target that does not exist yet passes.
    if (!forWrite && ::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        return kRefused;
    }
    resolved = target;
    return 0;
}

}  // namespace FILECACHE
