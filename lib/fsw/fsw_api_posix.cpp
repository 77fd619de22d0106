/*
 * Carries out file, path and directory operations on top of stdio, stat and dirent calls, turning
 * errno into result codes. Most operations follow one path: check the arguments, run the slot's
 * pre-hook from the shared table g_hooks, do the system work, then run the post-hook if it was
 * asked for. An open file is a heap record holding the stream and its buffer, a listing is a
 * record holding a directory stream, and a find walk is the bare directory stream. The recursive
 * copy and removal go back through the public calls for each subdirectory, so hooks fire at each
 * level. A handle must be opened first, and its memory lives until the matching close succeeds.
 */
#include "fsw.h"
#include "fsw_private.h"

#include "hlib_cfg.h"
#include "hlib_string_obsolete.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <new>
#include <string>

// Debug breaks and log lines name this file by its path in the source tree.
static constexpr char kSourceFile[] = "lib/fsw/fsw_api_posix";

namespace {

// ---- hooks ---------------------------------------------------------------------------------------

uint32 noNotify() { return 0; }
// The default pre-hooks clear *post, so the matching post-hook is not called, and return 0 so that
// an open goes ahead. A null post is answered with a failure code instead of being written
// through.
uint32 noPreOpen(int* post, char const*, uint32) { return post ? (*post = 0, 0u) : FSW_E_FAIL; }
uint32 noPostOpen(FSW_HANDLE*, char const*, uint32) { return 0; }
uint32 noPreHandle(int* post, FSW_HANDLE*) { return post ? (*post = 0, 0u) : FSW_E_FAIL; }
uint32 noPostHandle(FSW_HANDLE*) { return 0; }
uint32 noPrePath(int* post, char const*) { return post ? (*post = 0, 0u) : FSW_E_FAIL; }
uint32 noPostPath(char const*) { return 0; }
uint32 noPrePath2(int* post, char const*, char const*) { return post ? (*post = 0, 0u) : FSW_E_FAIL; }
uint32 noPostPath2(char const*, char const*) { return 0; }
uint32 noPrePathFind(int* post, char const*, FSW_FIND*) { return post ? (*post = 0, 0u) : FSW_E_FAIL; }
uint32 noPostPathFind(char const*, FSW_FIND*) { return 0; }
uint32 noPreFind(int* post, FSW_FIND*) { return post ? (*post = 0, 0u) : FSW_E_FAIL; }
uint32 noPostFind(FSW_FIND*) { return 0; }
uint32 noPrePathDir(int* post, char const*, void*) { return post ? (*post = 0, 0u) : FSW_E_FAIL; }
uint32 noPostPathDir(char const*, FSW_DIR) { return 0; }
uint32 noPreDir(int* post, FSW_DIR*) { return post ? (*post = 0, 0u) : FSW_E_FAIL; }
uint32 noPostDir(FSW_DIR*) { return 0; }

// The local table starts uninitialised, so each slot has to be assigned here. A slot added to
// FSW_CALLBACK but not to this list would hold a garbage pointer that the null check in HookCall
// cannot catch.
FSW_CALLBACK makeDefaultHooks() {
    FSW_CALLBACK t;
    for (auto& n : t.notify) {
        n = noNotify;
    }
    t.preOpen = noPreOpen;
    t.postOpen = noPostOpen;
    t.preClose = t.preRead = t.preWrite = t.preUnused15 = t.preSeek = t.preTell = noPreHandle;
    t.postClose = t.postRead = t.postWrite = t.postUnused16 = t.postSeek = t.postTell = noPostHandle;
    t.preGetSize = t.preGetTimeStamp = t.preSetTimeStamp = t.preGetDateTime = t.preSetDateTime = noPrePath;
    t.preGetAttribute = t.preSetAttribute = t.preUnused35 = t.preRemoveFile = t.preMakeDir = noPrePath;
    t.preRemoveDir = t.preFormat = noPrePath;
    t.postGetSize = t.postGetTimeStamp = t.postSetTimeStamp = t.postGetDateTime = t.postSetDateTime = noPostPath;
    t.postGetAttribute = t.postSetAttribute = t.postUnused36 = t.postRemoveFile = t.postMakeDir = noPostPath;
    t.postRemoveDir = t.postFormat = noPostPath;
    t.preRename = t.preCopy = t.preCopyDir = noPrePath2;
    t.postRename = t.postCopy = t.postCopyDir = noPostPath2;
    t.preFindFirst = noPrePathFind;
    t.postFindFirst = noPostPathFind;
    t.preFindNext = t.preCloseFindEntry = noPreFind;
    t.postFindNext = t.postCloseFindEntry = noPostFind;
    t.preOpenDir = noPrePathDir;
    t.postOpenDir = noPostPathDir;
    t.preUnused57 = t.preReadDir = t.preCloseDir = noPreDir;
    t.postUnused58 = t.postReadDir = t.postCloseDir = noPostDir;
    return t;
}

// 7 notify slots plus 29 pre/post pairs make 65. The check stops the build when a slot is added or
// dropped without this count, and the defaults above, being looked at again.
static_assert(sizeof(FSW_CALLBACK) == 65 * sizeof(void*), "65 hook slots");

// Shared by all operations and replaced as a whole by fsw_setCallback. Neither reading nor
// replacing takes a lock, so install a table before other threads use the wrapper. Until this
// initialiser has run the slots are null, which HookCall accepts as no hook.
FSW_CALLBACK g_hooks = makeDefaultHooks();

// Calls the pre-hook of a slot pair and, on leaving scope, the post-hook when it was asked for.
template <typename Pre, typename Post>
struct HookCall {
    // Both pointers are copied from the table at the start, so an operation finishes with the pair
    // it began with even if its pre-hook installs another table.
    Pre pre;
    Post post;
    // Stays 0 when there is no pre-hook or the hook does not write it; the post-hook is then
    // skipped.
    int wantPost = 0;
    // Only the two places that open a file for a caller, fsw_open and fsw_makeFile, look at this;
    // elsewhere a failing pre-hook does not stop the operation.
    uint32 preResult = 0;

    template <typename... A>
    HookCall(Pre preHook, Post postHook, A... args) : pre(preHook), post(postHook) {
        // A table from fsw_setCallback may leave slots null. A missing pre-hook counts as success
        // and, as wantPost stays 0, also silences its post-hook.
        if (pre != nullptr) {
            preResult = pre(&wantPost, args...);
        }
    }
    // The post-hook runs from this call and not from a destructor, so each path that did the work
    // must reach finish before returning. It takes its own arguments because a post-hook can need
    // others than its pre-hook, such as the handle that exists only after an open.
    template <typename... A>
    void finish(A... args) {
        if (wantPost != 0 && post != nullptr) {
            post(args...);
        }
    }
};

// Lets the compiler deduce the two hook types, so a caller names just the slots and the arguments
// of the pre-hook.
template <typename Pre, typename Post, typename... A>
HookCall<Pre, Post> hooks(Pre pre, Post post, A... args) {
    return HookCall<Pre, Post>(pre, post, args...);
}

// ---- helpers --------------------------------------------------------------------------------------

FILE* fileOf(FSW_HANDLE const* handle) { return FSW::streamOf(*handle); }

// Tests the handle pointer before looking through it. Callers put this ahead of deadHandle in
// their conditions, because deadHandle reads *handle without a check of its own.
bool badHandle(FSW_HANDLE const* handle) {
    return handle == nullptr || *handle == FSW_INVALID_HANDLE || *handle == nullptr;
}

// A handle whose stream was lost by a failed close.
bool deadHandle(FSW_HANDLE const* handle) { return FSW::streamOf(*handle) == nullptr; }

// Call this straight after the failing call, before anything else can change errno. With errno at
// 0 it yields FSW_OK, which is why fsw_read and fsw_write test for 0 first.
uint32 lastError() { return fsw_errnoToResult(errno); }

// Sets the handle to FSW_INVALID_HANDLE before trying, so after a failure badHandle refuses it. On
// success the caller owns the record and releases it through closeRecord.
uint32 openRecord(FSW_HANDLE* handle, char const* path, char const* mode) {
    *handle = FSW_INVALID_HANDLE;
    FILE* f = fopen(path, mode);
    if (f == nullptr) {
        return lastError();
    }
    // Without a record nothing would own the stream, so it is closed here when the allocation
    // fails.
    FSW::FileRecord* r = FSW::wrapFile(f);
    if (r == nullptr) {
        fclose(f);
        return FSW_E_NOMEM;
    }
    *handle = r;
    return FSW_OK;
}

// The caller's handle value is left as it was. The stream is gone even when fclose fails, but
// the record stays so that a holder that keeps the handle after a failed close cannot reach freed
// memory: later calls on it are refused and the next close frees it.
uint32 closeRecord(FSW_HANDLE* handle) {
    FSW::FileRecord* rec = static_cast<FSW::FileRecord*>(*handle);
    // Second close after a failed one: the stream is already gone and only the record is left to
    // free.
    if (rec->file == nullptr) {
        FSW::freeRecord(rec);
        return FSW_OK;
    }
    // The stream is closed before the record is freed because the stream's buffer lies inside the
    // record, and fclose may still write out bytes from it.
    if (fclose(rec->file) == 0) {
        FSW::freeRecord(rec);
        return FSW_OK;
    }
    uint32 r = lastError();
    rec->file = nullptr;
    return r;
}

// The log level comes from the format text, so each error line is its own format.
#define FSW_LOG_ERROR(text) (hlib_cfg_devicelog_head(kSourceFile, __LINE__), hlib_cfg_devicelog_msg(text))

// Gives the caller a well-formed date, 2000-01-01 00:00:00, to find in the record when the real
// time cannot be read.
void setDefaultRecord(FSW_DATETIME* r) {
    r->year = 2000;
    r->month = 1;
    r->day = 1;
    r->hour = 0;
    r->minute = 0;
    r->second = 0;
}

// The C library counts years from 1900 and months from 0, so tm_year 124 with tm_mon 2 becomes
// 2024 and 3. When the conversion fails the record is not touched and keeps the default its caller
// put there.
bool utcRecord(FSW_DATETIME* r, time_t t) {
    struct tm tmv;
    if (gmtime_r(&t, &tmv) == nullptr) {
        return false;
    }
    r->year = (uint16)(tmv.tm_year + 1900);
    r->month = (uint8)(tmv.tm_mon + 1);
    r->day = (uint8)tmv.tm_mday;
    r->hour = (uint8)tmv.tm_hour;
    r->minute = (uint8)tmv.tm_min;
    r->second = (uint8)tmv.tm_sec;
    return true;
}

// Years before 1900 would make tm_year negative. Seconds up to 61 are let through, the range older
// C standards give tm_sec for leap seconds; mktime carries 60 over into the next minute.
bool recordFieldsValid(FSW_DATETIME const* r) {
    return r->year >= 1900 && r->hour <= 23 && r->minute <= 59 && r->second <= 61;
}

// Reads a record as local time; the system decides whether daylight saving applies.
bool localRecordToTime(FSW_DATETIME const* r, time_t* out) {
    struct tm tmv;
    memset(&tmv, 0, sizeof tmv);
    // For 2024-03-05 this gives tm_year 124, tm_mon 2 and tm_mday 5; only the year and the month
    // are offset.
    tmv.tm_year = r->year - 1900;
    tmv.tm_mon = r->month - 1;
    tmv.tm_mday = r->day;
    tmv.tm_hour = r->hour;
    tmv.tm_min = r->minute;
    tmv.tm_sec = r->second;
    tmv.tm_isdst = -1;
    // mktime returns -1 on failure, but -1 is also the valid time one second before the start of
    // 1970. Clearing errno first lets the test below tell the two apart.
    errno = 0;
    time_t t = mktime(&tmv);
    if (t == (time_t)-1 && errno != 0) {
        return false;
    }
    *out = t;
    return true;
}

// utimensat expects the access time in element 0 and the modification time in element 1. Times are
// set in whole seconds, and with flags 0 a symbolic link is followed to the file it names.
uint32 setTimes(char const* path, time_t accessed, time_t modified) {
    struct timespec ts[2];
    ts[0].tv_sec = accessed;
    ts[0].tv_nsec = 0;
    ts[1].tv_sec = modified;
    ts[1].tv_nsec = 0;
    return utimensat(AT_FDCWD, path, ts, 0) == 0 ? FSW_OK : lastError();
}

// Directory handle record.
struct DirRecord {
    // Null only between allocation and a successful opendir; recordOf treats a record in that
    // state as not open.
    DIR* stream;
};

// Folds three cases into one null result: no pointer, no handle, and a record without a stream.
// The public listing calls answer that with FSW_E_NOTDIR.
DirRecord* recordOf(FSW_DIR const* directory) {
    if (directory == nullptr || *directory == nullptr) {
        return nullptr;
    }
    DirRecord* r = static_cast<DirRecord*>(*directory);
    return r->stream == nullptr ? nullptr : r;
}

// Next entry name, skipping the writer's temporary files; null at the end (errno tells errors).
char const* nextName(DIR* stream, bool withTemp) {
    for (;;) {
        // readdir returns null both at the end and on an error and sets errno only for the error,
        // so errno has to be cleared before each call.
        errno = 0;
        struct dirent* e = readdir(stream);
        if (e == nullptr) {
            return nullptr;
        }
        if (withTemp || !fsw_isTempName(e->d_name)) {
            // The name lies in memory owned by the stream and holds until the next read or the
            // close of that stream, so callers copy it before going on.
            return e->d_name;
        }
    }
}

// Matches "." and ".." exactly; a name such as "..a" is not matched. A recursive walk that did not
// skip these two would enter itself again or climb to the parent directory.
bool isDotName(char const* n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }

// Joins a directory and an entry name; false when out of memory.
bool joinPath(std::string& out, char const* dir, char const* name) {
    // The strings can throw when memory runs out. The exception is turned into false here because
    // the walks report failures by result code and are reached through extern "C" functions.
    try {
        out.assign(dir);
        out.push_back('/');
        out.append(name);
        return true;
    } catch (...) {
        return false;
    }
}

// Shared by fsw_removeFile and the recursive removal, so both fire the same hooks. The C library's
// remove also deletes an empty directory and removes a symbolic link itself, not its target.
uint32 removeEntry(char const* path) {
    auto h = hooks(g_hooks.preRemoveFile, g_hooks.postRemoveFile, path);
    uint32 r = remove(path) == 0 ? FSW_OK : lastError();
    h.finish(path);
    return r;
}

uint32 closeDirWithHooks(FSW_DIR* directory) {
    auto h = hooks(g_hooks.preCloseDir, g_hooks.postCloseDir, directory);
    DirRecord* rec = recordOf(directory);
    uint32 r = FSW_E_NOTDIR;
    if (rec != nullptr) {
        // The record is freed and the handle cleared even when closedir reports an error, so a
        // listing cannot be closed twice. The post-hook therefore sees a null handle.
        r = closedir(rec->stream) == 0 ? FSW_OK : lastError();
        delete rec;
        *directory = nullptr;
    }
    h.finish(directory);
    return r;
}

// Opens a listing for the recursive walks (no open hooks, as the single-call operations have).
uint32 openWalk(FSW_DIR* directory, char const* path) {
    *directory = nullptr;
    DirRecord* rec = new (std::nothrow) DirRecord{nullptr};
    if (rec == nullptr) {
        return FSW_E_NOMEM;
    }
    rec->stream = opendir(path);
    if (rec->stream == nullptr) {
        // The result is taken before the record is deleted, as freeing memory may change errno.
        uint32 r = lastError();
        delete rec;
        return r;
    }
    *directory = rec;
    return FSW_OK;
}

// Reads the next walk entry with the read-directory hooks; null at the end.
char const* readWalk(FSW_DIR* directory, bool withTemp) {
    // The listing must be open, as the record is used without a check; both walks call this only
    // after openWalk succeeded.
    auto h = hooks(g_hooks.preReadDir, g_hooks.postReadDir, directory);
    char const* name = nextName(static_cast<DirRecord*>(*directory)->stream, withTemp);
    h.finish(directory);
    return name;
}

// Builds the path one component at a time. Both slash kinds separate and are written as '/', runs
// of them shrink to one, "." is dropped and ".." removes the component before it. "/a//b/../c"
// grows to "/a", then "/a/b", falls back to "/a" and ends as "/a/c". The result is never longer
// than the input, and "a/.." gives an empty string with FSW_OK.
template <typename C>
uint32 pathAdjust(C* out, C const* in) {
    if (out == nullptr || in == nullptr) {
        return FSW_E_FAIL;
    }
    auto isSep = [](C c) { return c == (C)'/' || c == (C)'\\'; };
    size_t len = 0;
    size_t base = 0;
    size_t i = 0;
    // base marks the part of the output that ".." must not remove: 1 for an absolute path, which
    // keeps its leading slash, and 0 for a relative one.
    if (isSep(in[0])) {
        while (isSep(in[i])) {
            ++i;
        }
        out[len++] = (C)'/';
        base = 1;
    }
    while (in[i] != 0) {
        size_t start = i;
        while (in[i] != 0 && !isSep(in[i])) {
            ++i;
        }
        size_t n = i - start;
        while (isSep(in[i])) {
            ++i;
        }
        if (n == 1 && in[start] == (C)'.') {
            continue;
        }
        if (n == 2 && in[start] == (C)'.' && in[start + 1] == (C)'.') {
            // There is no component left to remove, so the path would climb above its start. Both
            // "../a" and "/.." end here with an empty output.
            if (len == base) {
                out[0] = 0;
                return FSW_E_FAIL;
            }
            // Walks back to just after the previous separator, then drops that separator too: with
            // "/a/b" len goes from 4 to 2. For the first component j stops at base, where there is
            // no separator to drop.
            size_t j = len;
            while (j > base && out[j - 1] != (C)'/') {
                --j;
            }
            len = j > base ? j - 1 : base;
            continue;
        }
        // The separator is written ahead of a component and never after one, so a trailing slash
        // in the input disappears and the root slash is not doubled.
        if (len > base) {
            out[len++] = (C)'/';
        }
        for (size_t k = 0; k < n; ++k) {
            out[len++] = in[start + k];
        }
    }
    out[len] = 0;
    return FSW_OK;
}

}  // namespace

namespace FSW {

// Returns null when out of memory, and f then still belongs to the caller.
FileRecord* wrapFile(FILE* f) {
    FileRecord* r = new (std::nothrow) FileRecord;
    if (r == nullptr) {
        return nullptr;
    }
    r->file = f;
    // setvbuf has to come before any reading or writing on the stream. The buffer is part of the
    // record, so the record must outlive the open stream.
    setvbuf(f, r->buffer, _IOFBF, sizeof r->buffer);
    return r;
}

// Frees the record alone and does not close a stream, so fclose has to come first.
void freeRecord(FileRecord* r) { delete r; }

}  // namespace FSW

extern "C" {

// Several errors share one code, so the original errno cannot be recovered from the result. Errors
// without a case, such as EACCES for a missing permission, come back as FSW_E_OTHER.
uint32 fsw_errnoToResult(int err) {
    switch (err) {
        case 0:
            return FSW_OK;
        case ENOENT:
            return FSW_E_NOENT;
        case EEXIST:
            return FSW_E_EXIST;
        case ENOTDIR:
        case EISDIR:
        case ELOOP:
        case ESTALE:
            return FSW_E_NOTDIR;
        case ENOTEMPTY:
            return FSW_E_NOTEMPTY;
        case ETXTBSY:
            return FSW_E_BUSY;
        case ENAMETOOLONG:
            return FSW_E_NAMETOOLONG;
        case EFBIG:
        case EOVERFLOW:
            return FSW_E_TOOLARGE;
        case EMFILE:
        case ENFILE:
            return FSW_E_NFILE;
        case EDQUOT:
        case ENOSPC:
            return FSW_E_FULL;
        case ENOTSUP:
            return FSW_E_NOTSUP;
        case EIO:
            return FSW_E_IO;
        case ENOMEM:
            return FSW_E_NOMEM;
        case EINVAL:
            return FSW_E_INVAL;
        default:
            return FSW_E_OTHER;
    }
}

// The marker may stand anywhere in the name: "state.tmp~12" matches and "state.tmp" does not. A
// null name counts as no match.
bool fsw_isTempName(char const* name) { return name != nullptr && strstr(name, ".tmp~") != nullptr; }

// ---- files -----------------------------------------------------------------------------------------

uint32 fsw_open(FSW_HANDLE* handle, char const* path, uint32 flags) {
    if (handle == nullptr || path == nullptr) {
        return FSW_E_INVAL;
    }
    bool rd = (flags & FSW_READ) != 0;
    bool wr = (flags & FSW_WRITE) != 0;
    char const* mode = nullptr;
    // When writing, the first match among create, append and existing wins, and writing with none
    // of them is refused. FSW_READ, FSW_WRITE and FSW_CREATE together (1 + 2 + 64 = 67) give
    // "w+be", which empties an existing file. Append creates a missing file, while existing
    // requires one, keeps its content and opens it for reading as well. The "e" is the C library's
    // close-on-exec flag, which keeps the descriptor out of programs started later.
    if (wr) {
        if (flags & FSW_CREATE) {
            mode = rd ? "w+be" : "wbe";
        } else if (flags & FSW_APPEND) {
            mode = rd ? "a+be" : "abe";
        } else if (flags & FSW_EXISTING) {
            mode = "r+be";
        }
    } else if (rd) {
        mode = "rbe";
    }
    if (mode == nullptr) {
        return FSW_E_INVAL;
    }
    uint32 writing = wr ? 1u : 0u;
    auto h = hooks(g_hooks.preOpen, g_hooks.postOpen, path, writing);
    // A refusal leaves before *handle is written and before finish, so the caller's handle is
    // unchanged and the post-hook does not run.
    if (HLIB_FAILED(h.preResult)) {
        return h.preResult;
    }
    uint32 r = openRecord(handle, path, mode);
    // A null handle tells the post-hook that the open failed.
    h.finish(r == FSW_OK ? handle : nullptr, path, writing);
    return r;
}

uint32 fsw_close(FSW_HANDLE* handle) {
    // deadHandle is deliberately not tested here: a handle that lost its stream must still reach
    // closeRecord, which frees its record. After a successful close the caller's handle value is
    // stale and must not be used again.
    if (badHandle(handle)) {
        return FSW_E_INVAL;
    }
    auto h = hooks(g_hooks.preClose, g_hooks.postClose, handle);
    uint32 r = closeRecord(handle);
    h.finish(handle);
    return r;
}

// FSW_S_EOF means fewer bytes than asked for, including none. With 10 bytes left and size 16,
// *count is 10 with FSW_S_EOF. When exactly size bytes are left the result is FSW_OK, and the end
// shows only on the next read. On an error *count is not written.
uint32 fsw_read(void* buffer, uint32* count, uint32 size, FSW_HANDLE* handle) {
    if (buffer == nullptr || count == nullptr || badHandle(handle) || deadHandle(handle)) {
        return FSW_E_INVAL;
    }
    if (size == 0) {
        *count = 0;
        return FSW_OK;
    }
    auto h = hooks(g_hooks.preRead, g_hooks.postRead, handle);
    FILE* f = fileOf(handle);
    // fread reports an error through the stream and may leave errno alone. Clearing it keeps an
    // old value from being taken for the cause; if it is still 0 afterwards, FSW_E_IO is returned.
    errno = 0;
    size_t n = fread(buffer, 1, size, f);
    uint32 r = FSW_OK;
    if (n == size) {
        *count = size;
    } else if (ferror(f)) {
        r = errno != 0 ? lastError() : FSW_E_IO;
        // The stream's error flag stays set until cleared. Left on, it would make a later short
        // read at the end of the file look like an error.
        clearerr(f);
    } else {
        *count = (uint32)n;
        r = FSW_S_EOF;
    }
    h.finish(handle);
    return r;
}

uint32 fsw_write(void const* buffer, uint32* count, uint32 size, FSW_HANDLE* handle) {
    if (buffer == nullptr || count == nullptr || badHandle(handle) || deadHandle(handle)) {
        return FSW_E_INVAL;
    }
    if (size == 0) {
        *count = 0;
        return FSW_OK;
    }
    auto h = hooks(g_hooks.preWrite, g_hooks.postWrite, handle);
    FILE* f = fileOf(handle);
    errno = 0;
    // Success means that the stream took the bytes, which may still sit in its buffer. A full disk
    // can therefore show up only in a later fsw_flush, fsw_fsync or fsw_close, whose results
    // matter. After a short write *count is not written.
    size_t n = fwrite(buffer, 1, size, f);
    uint32 r = FSW_OK;
    if (n == size) {
        *count = size;
    } else {
        r = errno != 0 ? lastError() : FSW_E_IO;
    }
    h.finish(handle);
    return r;
}

uint32 fsw_seek(int32 offset, uint32 origin, FSW_HANDLE* handle) {
    // The origin is checked before it is used as an index: 0 counts from the start, 1 from the
    // current position and 2 from the end.
    if (badHandle(handle) || deadHandle(handle) || origin > 2) {
        return FSW_E_INVAL;
    }
    static int const whence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    auto h = hooks(g_hooks.preSeek, g_hooks.postSeek, handle);
    uint32 r = fseeko(fileOf(handle), (off_t)offset, whence[origin]) == 0 ? FSW_OK : lastError();
    h.finish(handle);
    return r;
}

uint32 fsw_getOpenSize(uint64* size, FSW_HANDLE* handle) {
    if (size == nullptr || badHandle(handle) || deadHandle(handle)) {
        return FSW_E_INVAL;
    }
    *size = 0;
    FILE* f = fileOf(handle);
    // fstat knows only bytes already handed to the system, so pending output is flushed first.
    // With nothing pending the flush is skipped, and the read buffer stays untouched.
    if (__fpending(f) > 0 && fflush(f) != 0) {
        return lastError();
    }
    struct stat st;
    if (fstat(fileno(f), &st) != 0) {
        return lastError();
    }
    *size = st.st_size < 0 ? 0 : (uint64)st.st_size;
    return FSW_OK;
}

uint32 fsw_tell(uint32* position, FSW_HANDLE* handle) {
    if (position == nullptr || badHandle(handle) || deadHandle(handle)) {
        return FSW_E_INVAL;
    }
    auto h = hooks(g_hooks.preTell, g_hooks.postTell, handle);
    // This is the stream's logical position: it counts written bytes still in the buffer and
    // leaves out bytes read ahead. The highest value that fits is 0xFFFFFFFF.
    off_t p = ftello(fileOf(handle));
    uint32 r = FSW_OK;
    if (p < 0) {
        *position = 0;
        r = lastError();
    } else if ((uint64)p > 0xFFFFFFFFull) {
        // A position beyond 32 bits cannot be reported truthfully.
        *position = 0;
        r = FSW_E_TOOLARGE;
    } else {
        *position = (uint32)p;
    }
    h.finish(handle);
    return r;
}

uint32 fsw_flush(FSW_HANDLE* handle) {
    if (badHandle(handle) || deadHandle(handle)) {
        return FSW_E_INVAL;
    }
    // Hands the buffered bytes to the system without waiting for the disk; fsw_fsync does both.
    return fflush(fileOf(handle)) == 0 ? FSW_OK : lastError();
}

uint32 fsw_fsync(FSW_HANDLE* handle) {
    if (badHandle(handle) || deadHandle(handle)) {
        return FSW_E_INVAL;
    }
    FILE* f = fileOf(handle);
    // The order matters: fsync covers only data the system already has, so the stream's buffer
    // must go first. If the flush fails, fsync is not tried.
    if (fflush(f) != 0 || fsync(fileno(f)) != 0) {
        return lastError();
    }
    return FSW_OK;
}

uint32 fsw_setNoBuf(FSW_HANDLE* handle) {
    if (badHandle(handle) || deadHandle(handle)) {
        return FSW_E_INVAL;
    }
    // The C standard allows setvbuf only before other operations on the stream, so call this right
    // after fsw_open. From then on the record's own buffer is no longer used.
    return setvbuf(fileOf(handle), nullptr, _IONBF, 0) == 0 ? FSW_OK : FSW_E_FAIL;
}

uint32 fsw_makeFile(char const* path) {
    if (path == nullptr) {
        return FSW_E_INVAL;
    }
    FSW_HANDLE handle = FSW_INVALID_HANDLE;
    {
        auto h = hooks(g_hooks.preOpen, g_hooks.postOpen, path, 1u);
        if (HLIB_FAILED(h.preResult)) {
            return h.preResult;
        }
        // Append mode creates a missing file and leaves the content of an existing one alone,
        // where a "w" mode would empty it.
        uint32 r = openRecord(&handle, path, "abe");
        h.finish(r == FSW_OK ? &handle : nullptr, path, 1u);
        if (HLIB_FAILED(r)) {
            return r;
        }
    }
    auto h = hooks(g_hooks.preClose, g_hooks.postClose, &handle);
    uint32 r = closeRecord(&handle);
    h.finish(&handle);
    return r;
}

// ---- paths -----------------------------------------------------------------------------------------

uint32 fsw_getSize(uint32* size, char const* path) {
    if (size == nullptr || path == nullptr) {
        return FSW_E_INVAL;
    }
    *size = 0;
    auto h = hooks(g_hooks.preGetSize, g_hooks.postGetSize, path);
    struct stat st;
    uint32 r = FSW_OK;
    if (stat(path, &st) != 0) {
        r = lastError();
    } else if ((uint64)st.st_size > 0xFFFFFFFFull) {
        r = FSW_E_TOOLARGE;
    } else {
        *size = (uint32)st.st_size;
    }
    h.finish(path);
    return r;
}

// Builds the word from the file's type and mode, following links. A regular file with mode 0644
// gives 0x16440001: 0x06000000 for the owner's read and write, 0x00400000 and 0x00040000 for group
// and other read, 0x10000000 for no execute, and 1 for a file. On failure the word is 0.
uint32 fsw_getAttribute(uint32* attribute, char const* path) {
    if (attribute == nullptr || path == nullptr) {
        return FSW_E_INVAL;
    }
    *attribute = 0;
    auto h = hooks(g_hooks.preGetAttribute, g_hooks.postGetAttribute, path);
    struct stat st;
    uint32 r = FSW_OK;
    if (stat(path, &st) != 0) {
        r = lastError();
    } else {
        uint32 a = 0;
        if (S_ISREG(st.st_mode)) {
            a |= FSW_ATTR_FILE;
        }
        if (S_ISDIR(st.st_mode)) {
            a |= FSW_ATTR_DIR;
        }
        // Each permission class fills its own hex digit in the attribute word, while mode bits are
        // packed three to a class, so a single shift cannot convert them.
        static struct {
            mode_t mode;
            uint32 bit;
        } const perms[9] = {
            {S_IXOTH, FSW_ATTR_OTH_X}, {S_IWOTH, FSW_ATTR_OTH_W}, {S_IROTH, FSW_ATTR_OTH_R},
            {S_IXGRP, FSW_ATTR_GRP_X}, {S_IWGRP, FSW_ATTR_GRP_W}, {S_IRGRP, FSW_ATTR_GRP_R},
            {S_IXUSR, FSW_ATTR_USR_X}, {S_IWUSR, FSW_ATTR_USR_W}, {S_IRUSR, FSW_ATTR_USR_R},
        };
        for (auto const& p : perms) {
            if (st.st_mode & p.mode) {
                a |= p.bit;
            }
        }
        // Read-only is reported only when owner, group and others all lack the write bit; it does
        // not say whether the calling process may write.
        if ((st.st_mode & 0222) == 0) {
            a |= FSW_ATTR_READONLY | FSW_ATTR_NO_WRITE;
        }
        a |= (st.st_mode & 0111) != 0 ? FSW_ATTR_EXEC : FSW_ATTR_NO_EXEC;
        *attribute = a;
    }
    h.finish(path);
    return r;
}

uint32 fsw_setAttribute(uint32 attribute, char const* path) {
    if (path == nullptr) {
        return FSW_E_INVAL;
    }
    mode_t mode;
    // Without permission bits the mode comes from the simple flags: 0755 for executables and
    // directories, otherwise 0644, and read-only takes the write bits away. FSW_ATTR_READONLY with
    // FSW_ATTR_EXEC gives 0755 without 0222, which is 0555.
    if ((attribute & FSW_ATTR_PERM_MASK) == 0) {
        mode = (attribute & (FSW_ATTR_EXEC | FSW_ATTR_DIR)) != 0 ? 0755 : 0644;
        if (attribute & FSW_ATTR_READONLY) {
            mode &= ~(mode_t)0222;
        }
    } else {
        // FSW_ATTR_OTH_X has no row because it is handled after the loop, as the alternative to
        // the directory case.
        static struct {
            uint32 bit;
            mode_t mode;
        } const perms[8] = {
            {FSW_ATTR_USR_R, 0400}, {FSW_ATTR_USR_W, 0200}, {FSW_ATTR_USR_X, 0100}, {FSW_ATTR_GRP_R, 0040},
            {FSW_ATTR_GRP_W, 0020}, {FSW_ATTR_GRP_X, 0010}, {FSW_ATTR_OTH_R, 0004}, {FSW_ATTR_OTH_W, 0002},
        };
        mode = 0;
        for (auto const& p : perms) {
            if (attribute & p.bit) {
                mode |= p.mode;
            }
        }
        if (attribute & FSW_ATTR_DIR) {
            mode |= 0111;
        } else if (attribute & FSW_ATTR_OTH_X) {
            mode |= 0001;
        }
        if (attribute & FSW_ATTR_READONLY) {
            mode &= ~(mode_t)0222;
        } else if (attribute & FSW_ATTR_NO_WRITE) {
            mode |= 0222;
        }
        if ((attribute & FSW_ATTR_EXEC) == 0) {
            mode &= ~(mode_t)0111;
        } else if (attribute & FSW_ATTR_NO_EXEC) {
            mode |= 0111;
        }
    }
    auto h = hooks(g_hooks.preSetAttribute, g_hooks.postSetAttribute, path);
    uint32 r = chmod(path, mode) == 0 ? FSW_OK : lastError();
    h.finish(path);
    return r;
}

uint32 fsw_getTimeStamp(FSW_DATETIME* record, char const* path) {
    if (record == nullptr || path == nullptr) {
        return FSW_E_INVAL;
    }
    // Filled in before the file is looked at, so the record holds a valid date on a failure too.
    setDefaultRecord(record);
    auto h = hooks(g_hooks.preGetTimeStamp, g_hooks.postGetTimeStamp, path);
    struct stat st;
    uint32 r = FSW_OK;
    if (stat(path, &st) != 0) {
        r = lastError();
    } else if (!utcRecord(record, st.st_mtime)) {
        r = FSW_E_INVAL;
    }
    h.finish(path);
    return r;
}

uint32 fsw_setTimeStamp(FSW_DATETIME const* record, char const* path) {
    // The record is checked and converted ahead of the hooks, so a bad one reaches neither them
    // nor the file. Input is local time but fsw_getTimeStamp reports UTC: in a zone two hours
    // ahead, 12:00 set here reads back as 10:00.
    if (record == nullptr || path == nullptr || !recordFieldsValid(record)) {
        return FSW_E_INVAL;
    }
    time_t t;
    if (!localRecordToTime(record, &t)) {
        return FSW_E_INVAL;
    }
    auto h = hooks(g_hooks.preSetTimeStamp, g_hooks.postSetTimeStamp, path);
    // The access time is overwritten along with the modification time.
    uint32 r = setTimes(path, t, t);
    h.finish(path);
    return r;
}

uint32 fsw_getDateTime(FSW_DATETIME* changed, FSW_DATETIME* accessed, FSW_DATETIME* modified, char const* path) {
    if (path == nullptr) {
        return FSW_E_INVAL;
    }
    // The order must match the times array below, since both are walked with the same index. A
    // null entry means that the caller does not want that time.
    FSW_DATETIME* records[3] = {changed, accessed, modified};
    for (FSW_DATETIME* rec : records) {
        if (rec != nullptr) {
            setDefaultRecord(rec);
        }
    }
    auto h = hooks(g_hooks.preGetDateTime, g_hooks.postGetDateTime, path);
    struct stat st;
    uint32 r = FSW_OK;
    if (stat(path, &st) != 0) {
        r = lastError();
    } else {
        // st_ctime is the last change of the file's status, such as its mode or owner, and not its
        // creation time.
        time_t const times[3] = {st.st_ctime, st.st_atime, st.st_mtime};
        for (int i = 0; i < 3; ++i) {
            // A time that cannot be converted marks the result as failed but does not stop the
            // remaining records from being filled.
            if (records[i] != nullptr && !utcRecord(records[i], times[i])) {
                r = FSW_E_INVAL;
            }
        }
    }
    h.finish(path);
    return r;
}

uint32 fsw_setDateTime(FSW_DATETIME const* changed, FSW_DATETIME const* accessed, FSW_DATETIME const* modified,
                       char const* path) {
    (void)changed;  // the status-change time cannot be set
    if (path == nullptr) {
        return FSW_E_INVAL;
    }
    time_t times[2] = {0, 0};
    FSW_DATETIME const* records[2] = {accessed, modified};
    // Both records are checked and converted before the file is touched, so a bad modification
    // record does not leave the access time already changed.
    for (int i = 0; i < 2; ++i) {
        if (records[i] == nullptr) {
            continue;
        }
        if (!recordFieldsValid(records[i]) || !localRecordToTime(records[i], &times[i])) {
            return FSW_E_INVAL;
        }
    }
    auto h = hooks(g_hooks.preSetDateTime, g_hooks.postSetDateTime, path);
    uint32 r = setTimes(path, times[0], times[1]);
    h.finish(path);
    return r;
}

uint32 fsw_removeFile(char const* path) {
    if (path == nullptr) {
        return FSW_E_INVAL;
    }
    return removeEntry(path);
}

uint32 fsw_rename(char const* from, char const* to) {
    if (from == nullptr || to == nullptr) {
        return FSW_E_INVAL;
    }
    auto h = hooks(g_hooks.preRename, g_hooks.postRename, from, to);
    // An existing file at the target is replaced in one step. Both paths must be on the same file
    // system; otherwise the system's EXDEV error comes back as FSW_E_OTHER.
    uint32 r = rename(from, to) == 0 ? FSW_OK : lastError();
    h.finish(from, to);
    return r;
}

}  // extern "C"

namespace {

// Reports coarse codes: either side failing to open gives FSW_E_NOENT whatever the cause, and a
// read, write or close error gives FSW_E_OTHER. Only content is copied; a new target gets default
// permissions, not those of the source.
uint32 copyFile(char const* from, char const* to) {
    FILE* src = fopen(from, "rbe");
    if (src == nullptr) {
        return FSW_E_NOENT;
    }
    struct stat ss;
    // Opening a directory for reading can succeed, and only reading it would fail, so the type is
    // checked before the target is created or emptied.
    if (fstat(fileno(src), &ss) != 0 || S_ISDIR(ss.st_mode)) {
        fclose(src);
        return FSW_E_NOTDIR;
    }
    // Copying a file onto itself would truncate it before reading.
    struct stat ds;
    // Device and inode together identify a file, so this also catches a hard or symbolic link to
    // the source. When stat fails, usually because the target does not exist yet, the copy goes
    // on.
    if (stat(to, &ds) == 0 && ds.st_dev == ss.st_dev && ds.st_ino == ss.st_ino) {
        fclose(src);
        return FSW_E_OTHER;
    }
    FILE* dst = fopen(to, "wbe");
    if (dst == nullptr) {
        fclose(src);
        return FSW_E_NOENT;
    }
    uint32 r = FSW_OK;
    unsigned char buf[256];
    for (;;) {
        size_t n = fread(buf, 1, sizeof buf, src);
        if (n > 0 && fwrite(buf, 1, n, dst) != n) {
            r = FSW_E_OTHER;
            break;
        }
        // A short read ends the loop, and ferror tells an error from the end. 600 bytes arrive as
        // 256, 256 and 88; 512 bytes take a third read of 0, which the n > 0 test keeps from being
        // written.
        if (n < sizeof buf) {
            if (ferror(src)) {
                r = FSW_E_OTHER;
            }
            break;
        }
    }
    // fclose writes out what is still buffered, so a full disk may be noticed only here. The
    // source was only read, so its close result does not matter.
    if (fclose(dst) != 0) {
        r = FSW_E_OTHER;
    }
    fclose(src);
    return r;
}

// A directory that already exists counts as success, also when reached through a link, whereas a
// file of that name is a failure. The process umask narrows the 0775 mode.
uint32 makeOne(char const* path) {
    if (mkdir(path, 0775) == 0) {
        return FSW_OK;
    }
    if (errno == EEXIST) {
        struct stat st;
        if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
            return FSW_OK;
        }
    }
    return FSW_E_DIROP;
}

// Creates each parent in turn and then the path itself: "/a/b/c" makes "/a" and "/a/b" in the loop
// and "/a/b/c" in makeOne. Parents already made stay when a later step fails.
uint32 makeDirs(char const* path) {
    // Longest path the walk accepts, in characters.
    constexpr size_t kMaxPath = 1025;
    std::string prefix;
    try {
        // Reserving the longest prefix up front means that the assign in the loop does not have to
        // allocate, so it cannot throw outside this try block.
        prefix.reserve(kMaxPath + 1);
    } catch (...) {
        return FSW_E_NOMEM;
    }
    for (size_t i = 0; path[i] != 0; ++i) {
        // A path of 1025 characters passes, since its last index is 1024; one more character is
        // refused.
        if (i >= kMaxPath) {
            hlib_cfg_dbgbrk(kSourceFile, 1311);
            return FSW_E_DIROP;
        }
        // The test for i > 0 skips a leading slash, which would otherwise give an empty prefix.
        if (i > 0 && (path[i] == '/' || path[i] == '\\')) {
            prefix.assign(path, i);
            // An existing entry along the way is fine; the final step reports what is wrong.
            if (mkdir(prefix.c_str(), 0775) != 0 && errno != EEXIST) {
                return FSW_E_DIROP;
            }
        }
    }
    return makeOne(path);
}

// Copies one entry of a walk, classified without following links.
uint32 copyEntry(char const* from, char const* to) {
    struct stat st;
    if (lstat(from, &st) != 0) {
        return lastError();
    }
    if (S_ISDIR(st.st_mode)) {
        // Goes back through the public call, so each subdirectory gets its own hooks, its own
        // target directory and its own open listing.
        return fsw_copyDir(from, to);
    }
    if (S_ISLNK(st.st_mode)) {
        // A link is copied as the file it names; a link to anything else is never followed.
        if (stat(from, &st) != 0 || !S_ISREG(st.st_mode)) {
            return FSW_E_NOTDIR;
        }
    } else if (!S_ISREG(st.st_mode)) {
        // Devices, pipes and sockets are refused; opening a pipe for reading could block until a
        // writer appears.
        return FSW_E_NOTSUP;
    }
    return fsw_copy(from, to);
}

// Creates the target, then copies entry by entry and stops at the first failure, leaving what was
// already copied in place. An existing target directory is accepted, and files of the same name in
// it are overwritten. Each nesting level holds one listing open, so the depth is bounded by the
// descriptors the process may have.
uint32 copyTree(char const* from, char const* to) {
    if (fsw_makeDir(to) != FSW_OK) {
        return FSW_E_NOENT;
    }
    FSW_DIR dir = nullptr;
    if (openWalk(&dir, from) != FSW_OK) {
        return FSW_E_NOENT;
    }
    uint32 r = FSW_OK;
    uint32 nameSize = 0;
    if (fsw_readDirSize(&dir, &nameSize) != FSW_OK) {
        FSW_LOG_ERROR("[E] fsw_copyDir - cannot get a directory entry size!\n");
        r = FSW_E_DIROP;
    }
    while (r == FSW_OK) {
        // Temporary files of the state-file writer are left out of the copy.
        char const* name = readWalk(&dir, false);
        if (name == nullptr) {
            break;
        }
        if (isDotName(name)) {
            continue;
        }
        std::string src;
        std::string dst;
        // The entry name is copied into both paths here, before a nested copy or the next read can
        // run.
        if (!joinPath(src, from, name) || !joinPath(dst, to, name)) {
            FSW_LOG_ERROR("[E] fsw_copyDir - cannot allocate buffer memory!\n");
            r = FSW_E_DIROP;
            break;
        }
        // A failure ends the loop through its condition, so the listing is still closed below.
        if (copyEntry(src.c_str(), dst.c_str()) != FSW_OK) {
            r = FSW_E_DIROP;
        }
    }
    closeDirWithHooks(&dir);
    return r == FSW_OK ? FSW_OK : FSW_E_DIROP;
}

// Empties the directory depth first and then removes it, as rmdir accepts only an empty one. It
// stops at the first failure, and entries removed by then stay removed. As in copyTree, each level
// keeps a listing open.
uint32 removeTree(char const* path) {
    FSW_DIR dir = nullptr;
    if (openWalk(&dir, path) != FSW_OK) {
        return FSW_E_NOENT;
    }
    uint32 r = FSW_OK;
    uint32 nameSize = 0;
    if (fsw_readDirSize(&dir, &nameSize) != FSW_OK) {
        FSW_LOG_ERROR("[E] fsw_removeDir - cannot get a directory entry size!\n");
        r = FSW_E_DIROP;
    }
    while (r == FSW_OK) {
        // Temporary files are included here, unlike in the other listings: one left behind would
        // make the rmdir at the end fail.
        char const* name = readWalk(&dir, true);
        if (name == nullptr) {
            break;
        }
        if (isDotName(name)) {
            continue;
        }
        std::string child;
        if (!joinPath(child, path, name)) {
            FSW_LOG_ERROR("[E] fsw_removeDir - cannot allocate buffer memory!\n");
            r = FSW_E_DIROP;
            break;
        }
        struct stat st;
        // lstat looks at the entry itself, so a link to a directory is not taken for a directory
        // and its target's content is not deleted.
        if (lstat(child.c_str(), &st) != 0) {
            r = FSW_E_DIROP;
        } else if (S_ISDIR(st.st_mode)) {
            // The public call adds the remove-directory hooks for each level and does the rmdir of
            // the child.
            r = fsw_removeDir(child.c_str(), true);
        } else {
            // Links are removed themselves, never followed.
            r = removeEntry(child.c_str());
        }
    }
    closeDirWithHooks(&dir);
    if (r != FSW_OK) {
        return FSW_E_DIROP;
    }
    return rmdir(path) == 0 ? FSW_OK : FSW_E_DIROP;
}

}  // namespace

extern "C" {

uint32 fsw_copy(char const* from, char const* to) {
    if (from == nullptr || to == nullptr) {
        return FSW_E_INVAL;
    }
    auto h = hooks(g_hooks.preCopy, g_hooks.postCopy, from, to);
    uint32 r = copyFile(from, to);
    h.finish(from, to);
    return r;
}

// ---- directories -----------------------------------------------------------------------------------

uint32 fsw_makeDir(char const* path) {
    if (path == nullptr) {
        return FSW_E_INVAL;
    }
    auto h = hooks(g_hooks.preMakeDir, g_hooks.postMakeDir, path);
    uint32 r = makeDirs(path);
    h.finish(path);
    return r;
}

uint32 fsw_copyDir(char const* from, char const* to) {
    if (from == nullptr || to == nullptr) {
        return FSW_E_INVAL;
    }
    auto h = hooks(g_hooks.preCopyDir, g_hooks.postCopyDir, from, to);
    uint32 r = copyTree(from, to);
    h.finish(from, to);
    return r;
}

uint32 fsw_removeDir(char const* path, bool recursive) {
    if (path == nullptr) {
        return FSW_E_INVAL;
    }
    auto h = hooks(g_hooks.preRemoveDir, g_hooks.postRemoveDir, path);
    uint32 r;
    struct stat st;
    // A plain removal reports the system's own reason, such as FSW_E_NOTEMPTY, while the recursive
    // one reports FSW_E_NOENT or FSW_E_DIROP. When lstat fails for a missing path, removeTree is
    // entered and its opendir fails, giving FSW_E_NOENT.
    if (!recursive) {
        r = rmdir(path) == 0 ? FSW_OK : lastError();
    } else if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        // A link to a directory is removed itself; what it names stays.
        r = unlink(path) == 0 ? FSW_OK : FSW_E_DIROP;
    } else {
        r = removeTree(path);
    }
    h.finish(path);
    return r;
}

uint32 fsw_openDir(FSW_DIR* directory, char const* path) {
    if (directory == nullptr || path == nullptr) {
        return FSW_E_INVAL;
    }
    *directory = nullptr;
    // The record is allocated ahead of the hooks because the pre-hook receives it, still without a
    // stream. The hook must not keep the pointer, as the record is deleted when the directory
    // cannot be opened.
    DirRecord* rec = new (std::nothrow) DirRecord{nullptr};
    if (rec == nullptr) {
        return FSW_E_NOMEM;
    }
    auto h = hooks(g_hooks.preOpenDir, g_hooks.postOpenDir, path, static_cast<void*>(rec));
    uint32 r = FSW_OK;
    rec->stream = opendir(path);
    if (rec->stream == nullptr) {
        r = lastError();
        delete rec;
        rec = nullptr;
    } else {
        *directory = rec;
    }
    // rec is null after a failed open, so the post-hook is not handed the deleted record.
    h.finish(path, static_cast<FSW_DIR>(rec));
    return r;
}

// Answers with the same size for each entry instead of looking ahead; it holds a 255-byte name,
// the longest that common Linux file systems allow, plus the terminator.
uint32 fsw_readDirSize(FSW_DIR* directory, uint32* size) {
    if (recordOf(directory) == nullptr) {
        return FSW_E_NOTDIR;
    }
    if (size == nullptr) {
        return FSW_E_INVAL;
    }
    *size = FSW_DIR_NAME_SIZE;
    return FSW_OK;
}

uint32 fsw_readDir(FSW_DIR* directory, char* name, uint32 size) {
    DirRecord* rec = recordOf(directory);
    if (rec == nullptr) {
        return FSW_E_NOTDIR;
    }
    if (name == nullptr || size == 0) {
        return FSW_E_INVAL;
    }
    auto h = hooks(g_hooks.preReadDir, g_hooks.postReadDir, directory);
    // Only temporary files are filtered, so "." and ".." are returned like other names and a
    // caller that recurses has to skip them.
    char const* entry = nextName(rec->stream, false);
    uint32 r = FSW_OK;
    if (entry == nullptr) {
        name[0] = 0;
        r = FSW_E_NOENT;
    } else {
        (void)hlib_strcpy_s(name, size, entry);
    }
    h.finish(directory);
    return r;
}

uint32 fsw_closeDir(FSW_DIR* directory) {
    // Checked ahead of the hooks, so closing a listing that is already closed runs none and
    // returns FSW_E_NOTDIR.
    if (recordOf(directory) == nullptr) {
        return FSW_E_NOTDIR;
    }
    return closeDirWithHooks(directory);
}

// The handle is the directory stream itself and not a DirRecord, so it must not be passed to the
// fsw_readDir family, nor a listing to the find calls. After success it has to be released with
// fsw_closeFindEntry, even if no name was found.
uint32 fsw_findFirst(FSW_FIND* entry, char* name, uint32 size, char const* path) {
    if (entry == nullptr || name == nullptr || size == 0 || path == nullptr) {
        return FSW_E_INVAL;
    }
    *entry = nullptr;
    auto h = hooks(g_hooks.preFindFirst, g_hooks.postFindFirst, path, entry);
    DIR* stream = opendir(path);
    uint32 r = FSW_OK;
    if (stream == nullptr) {
        // A failed opendir gives this one code whatever the cause; fsw_openDir reports the mapped
        // errno instead.
        r = FSW_E_FAIL;
    } else {
        char const* first = nextName(stream, false);
        (void)hlib_strcpy_s(name, size, first != nullptr ? first : "");
        *entry = stream;
    }
    h.finish(path, stream != nullptr ? entry : nullptr);
    return r;
}

uint32 fsw_findNext(FSW_FIND* entry, char* name, uint32 size) {
    if (entry == nullptr || *entry == nullptr || name == nullptr || size == 0) {
        return FSW_E_INVAL;
    }
    auto h = hooks(g_hooks.preFindNext, g_hooks.postFindNext, entry);
    char const* next = nextName(static_cast<DIR*>(*entry), false);
    uint32 r = FSW_OK;
    if (next == nullptr) {
        name[0] = 0;
        // The end of a find walk is FSW_E_FAIL, whereas fsw_readDir uses FSW_E_NOENT. The walk
        // stays open and still has to be closed.
        r = FSW_E_FAIL;
    } else {
        (void)hlib_strcpy_s(name, size, next);
    }
    h.finish(entry);
    return r;
}

uint32 fsw_closeFindEntry(FSW_FIND* entry) {
    if (entry == nullptr || *entry == nullptr) {
        return FSW_E_INVAL;
    }
    auto h = hooks(g_hooks.preCloseFindEntry, g_hooks.postCloseFindEntry, entry);
    closedir(static_cast<DIR*>(*entry));
    *entry = nullptr;
    // The handle is already null at this point, so the post-hook can only note that the walk has
    // ended.
    h.finish(entry);
    return FSW_OK;
}

// ---- whole system ----------------------------------------------------------------------------------

uint32 fsw_sync(void) {
    // sync returns no status, so there is no failure to pass on.
    sync();
    return FSW_OK;
}

uint32 fsw_format(char const* path) {
    auto h = hooks(g_hooks.preFormat, g_hooks.postFormat, path);
    h.finish(path);
    return FSW_E_OTHER;
}

uint32 fsw_setSemId(int id) {
    (void)id;
    return FSW_E_NOTSUP;
}

uint32 fsw_setCallback(FSW_CALLBACK const* table) {
    if (table == nullptr) {
        return FSW_E_INVAL;
    }
    // The whole table is copied, so the caller's may go away afterwards. It replaces all slots at
    // once: those left null have no hook, and the defaults are not merged in.
    g_hooks = *table;
    return FSW_OK;
}

// Works on bytes, which suits UTF-8 as well: the bytes of a multi-byte character are 0x80 or above
// and cannot be mistaken for a slash or a dot.
uint32 fsw_pathAdjust(char* out, char const* in) { return pathAdjust(out, in); }

// The same walk over 16-bit units; the halves of a surrogate pair never equal a slash, a backslash
// or a dot, so pairs are copied whole.
uint32 fsw_pathAdjustUtf16(unsigned short* out, unsigned short const* in) { return pathAdjust(out, in); }

}  // extern "C"
