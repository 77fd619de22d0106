// File-system wrapper: the one gate to files and directories, with its own result codes and hooks.
#ifndef FSW_H
#define FSW_H

#include "hlib_defs.h"

#include <stdbool.h>
#include <stddef.h>

// Result codes. 1 is not a failure: a read stopped at the end of the file.
#define FSW_OK ((uint32)0x00000000u)
#define FSW_S_EOF ((uint32)0x00000001u)
#define FSW_E_FAIL ((uint32)0x80000000u)
#define FSW_E_NOENT ((uint32)0x80000001u)      // no such entry; end of a listing; copy end not openable
#define FSW_E_EXIST ((uint32)0x80000002u)
#define FSW_E_NOTDIR ((uint32)0x80000003u)     // not/is a directory, link loop, stale; listing not open
#define FSW_E_DIROP ((uint32)0x80000004u)      // a directory operation failed part-way
#define FSW_E_NOTEMPTY ((uint32)0x80000005u)
#define FSW_E_BUSY ((uint32)0x80000006u)
#define FSW_E_NAMETOOLONG ((uint32)0x80000010u)
#define FSW_E_TOOLARGE ((uint32)0x80000012u)   // also: a size or position beyond 32 bits
#define FSW_E_NFILE ((uint32)0x80000013u)
#define FSW_E_FULL ((uint32)0x80000014u)       // disk quota exceeded or no space left
#define FSW_E_NOTSUP ((uint32)0x80000100u)
#define FSW_E_IO ((uint32)0x80001000u)
#define FSW_E_NOMEM ((uint32)0x80001001u)
#define FSW_E_INVAL ((uint32)0x8000F000u)
#define FSW_E_OTHER ((uint32)0x8000FFFFu)

// Open flags.
#define FSW_READ 1u
#define FSW_WRITE 2u
#define FSW_EXISTING 16u
#define FSW_APPEND 32u
#define FSW_CREATE 64u

// Attribute word bits.
#define FSW_ATTR_FILE 0x00000001u
#define FSW_ATTR_READONLY 0x00000002u
#define FSW_ATTR_EXEC 0x00000040u
#define FSW_ATTR_DIR 0x00000080u
#define FSW_ATTR_OTH_X 0x00010000u
#define FSW_ATTR_OTH_W 0x00020000u
#define FSW_ATTR_OTH_R 0x00040000u
#define FSW_ATTR_GRP_X 0x00100000u
#define FSW_ATTR_GRP_W 0x00200000u
#define FSW_ATTR_GRP_R 0x00400000u
#define FSW_ATTR_USR_X 0x01000000u
#define FSW_ATTR_USR_W 0x02000000u
#define FSW_ATTR_USR_R 0x04000000u
#define FSW_ATTR_PERM_MASK 0x07770000u
#define FSW_ATTR_NO_EXEC 0x10000000u
#define FSW_ATTR_NO_WRITE 0x40000000u

// Name buffer size to use with fsw_readDir.
#define FSW_DIR_NAME_SIZE 256u

HLIB_EXTERN_C_BEGIN

// An open buffered file; FSW_INVALID_HANDLE when none.
typedef void* FSW_HANDLE;
#define FSW_INVALID_HANDLE ((FSW_HANDLE)(~(uintptr_t)0))
// An open directory listing (an owned record); 0 when none.
typedef void* FSW_DIR;
// The directory stream of a find walk; 0 when none.
typedef void* FSW_FIND;

// Date and time: reported in UTC, given in local time when setting.
#pragma pack(push, 1)
typedef struct FSW_DATETIME {
    uint16 year;
    uint8 month;
    uint8 day;
    uint8 hour;
    uint8 minute;
    uint8 second;
} FSW_DATETIME;
#pragma pack(pop)

// Hooks. A pre-hook sets *post to non-zero to have the matching post-hook called; only the open
// pre-hook can stop its operation (by returning a failure code).
typedef uint32 (*FSW_HOOK_NOTIFY)(void);
typedef uint32 (*FSW_PRE_OPEN)(int* post, char const* path, uint32 writing);
typedef uint32 (*FSW_POST_OPEN)(FSW_HANDLE* handle, char const* path, uint32 writing);
typedef uint32 (*FSW_PRE_HANDLE)(int* post, FSW_HANDLE* handle);
typedef uint32 (*FSW_POST_HANDLE)(FSW_HANDLE* handle);
typedef uint32 (*FSW_PRE_PATH)(int* post, char const* path);
typedef uint32 (*FSW_POST_PATH)(char const* path);
typedef uint32 (*FSW_PRE_PATH2)(int* post, char const* from, char const* to);
typedef uint32 (*FSW_POST_PATH2)(char const* from, char const* to);
typedef uint32 (*FSW_PRE_PATH_FIND)(int* post, char const* path, FSW_FIND* entry);
typedef uint32 (*FSW_POST_PATH_FIND)(char const* path, FSW_FIND* entry);
typedef uint32 (*FSW_PRE_FIND)(int* post, FSW_FIND* entry);
typedef uint32 (*FSW_POST_FIND)(FSW_FIND* entry);
typedef uint32 (*FSW_PRE_PATH_DIR)(int* post, char const* path, void* record);
typedef uint32 (*FSW_POST_PATH_DIR)(char const* path, FSW_DIR directory);
typedef uint32 (*FSW_PRE_DIR)(int* post, FSW_DIR* directory);
typedef uint32 (*FSW_POST_DIR)(FSW_DIR* directory);

// The 65 hook slots in their fixed order.
typedef struct FSW_CALLBACK {
    FSW_HOOK_NOTIFY notify[7];
    FSW_PRE_OPEN preOpen;
    FSW_POST_OPEN postOpen;
    FSW_PRE_HANDLE preClose;
    FSW_POST_HANDLE postClose;
    FSW_PRE_HANDLE preRead;
    FSW_POST_HANDLE postRead;
    FSW_PRE_HANDLE preWrite;
    FSW_POST_HANDLE postWrite;
    FSW_PRE_HANDLE preUnused15;
    FSW_POST_HANDLE postUnused16;
    FSW_PRE_HANDLE preSeek;
    FSW_POST_HANDLE postSeek;
    FSW_PRE_HANDLE preTell;
    FSW_POST_HANDLE postTell;
    FSW_PRE_PATH preGetSize;
    FSW_POST_PATH postGetSize;
    FSW_PRE_PATH preGetTimeStamp;
    FSW_POST_PATH postGetTimeStamp;
    FSW_PRE_PATH preSetTimeStamp;
    FSW_POST_PATH postSetTimeStamp;
    FSW_PRE_PATH preGetDateTime;
    FSW_POST_PATH postGetDateTime;
    FSW_PRE_PATH preSetDateTime;
    FSW_POST_PATH postSetDateTime;
    FSW_PRE_PATH preGetAttribute;
    FSW_POST_PATH postGetAttribute;
    FSW_PRE_PATH preSetAttribute;
    FSW_POST_PATH postSetAttribute;
    FSW_PRE_PATH preUnused35;
    FSW_POST_PATH postUnused36;
    FSW_PRE_PATH preRemoveFile;
    FSW_POST_PATH postRemoveFile;
    FSW_PRE_PATH2 preRename;
    FSW_POST_PATH2 postRename;
    FSW_PRE_PATH2 preCopy;
    FSW_POST_PATH2 postCopy;
    FSW_PRE_PATH preMakeDir;
    FSW_POST_PATH postMakeDir;
    FSW_PRE_PATH2 preCopyDir;
    FSW_POST_PATH2 postCopyDir;
    FSW_PRE_PATH preRemoveDir;
    FSW_POST_PATH postRemoveDir;
    FSW_PRE_PATH_FIND preFindFirst;
    FSW_POST_PATH_FIND postFindFirst;
    FSW_PRE_FIND preFindNext;
    FSW_POST_FIND postFindNext;
    FSW_PRE_FIND preCloseFindEntry;
    FSW_POST_FIND postCloseFindEntry;
    FSW_PRE_PATH_DIR preOpenDir;
    FSW_POST_PATH_DIR postOpenDir;
    FSW_PRE_DIR preUnused57;
    FSW_POST_DIR postUnused58;
    FSW_PRE_DIR preReadDir;
    FSW_POST_DIR postReadDir;
    FSW_PRE_DIR preCloseDir;
    FSW_POST_DIR postCloseDir;
    FSW_PRE_PATH preFormat;
    FSW_POST_PATH postFormat;
} FSW_CALLBACK;

// Maps a system error number to the wrapper's result code.
uint32 fsw_errnoToResult(int err);

// Files.
HLIB_NODISCARD uint32 fsw_open(FSW_HANDLE* handle, char const* path, uint32 flags);
// A failed close loses the stream but keeps the handle allocated: every other call on it is
// refused, and a second fsw_close frees it (and succeeds).
HLIB_NODISCARD uint32 fsw_close(FSW_HANDLE* handle);
HLIB_NODISCARD uint32 fsw_read(void* buffer, uint32* count, uint32 size, FSW_HANDLE* handle);
HLIB_NODISCARD uint32 fsw_write(void const* buffer, uint32* count, uint32 size, FSW_HANDLE* handle);
HLIB_NODISCARD uint32 fsw_seek(int32 offset, uint32 origin, FSW_HANDLE* handle);
HLIB_NODISCARD uint32 fsw_tell(uint32* position, FSW_HANDLE* handle);
// The open file's length, bytes still in the stream's write buffer included; unlike a seek to the
// end, the stream's read buffer and position are left as they are.
HLIB_NODISCARD uint32 fsw_getOpenSize(uint64* size, FSW_HANDLE* handle);
HLIB_NODISCARD uint32 fsw_flush(FSW_HANDLE* handle);
HLIB_NODISCARD uint32 fsw_fsync(FSW_HANDLE* handle);
HLIB_NODISCARD uint32 fsw_setNoBuf(FSW_HANDLE* handle);
HLIB_NODISCARD uint32 fsw_makeFile(char const* path);

// Paths.
HLIB_NODISCARD uint32 fsw_getSize(uint32* size, char const* path);
HLIB_NODISCARD uint32 fsw_getAttribute(uint32* attribute, char const* path);
HLIB_NODISCARD uint32 fsw_setAttribute(uint32 attribute, char const* path);
HLIB_NODISCARD uint32 fsw_getTimeStamp(FSW_DATETIME* record, char const* path);
HLIB_NODISCARD uint32 fsw_setTimeStamp(FSW_DATETIME const* record, char const* path);
HLIB_NODISCARD uint32 fsw_getDateTime(FSW_DATETIME* changed, FSW_DATETIME* accessed, FSW_DATETIME* modified,
                                      char const* path);
HLIB_NODISCARD uint32 fsw_setDateTime(FSW_DATETIME const* changed, FSW_DATETIME const* accessed,
                                      FSW_DATETIME const* modified, char const* path);
HLIB_NODISCARD uint32 fsw_removeFile(char const* path);
HLIB_NODISCARD uint32 fsw_rename(char const* from, char const* to);
HLIB_NODISCARD uint32 fsw_copy(char const* from, char const* to);

// Directories. Listings skip the temporary files of the state-file writer ("*.tmp~*").
HLIB_NODISCARD uint32 fsw_makeDir(char const* path);
HLIB_NODISCARD uint32 fsw_copyDir(char const* from, char const* to);
HLIB_NODISCARD uint32 fsw_removeDir(char const* path, bool recursive);
HLIB_NODISCARD uint32 fsw_openDir(FSW_DIR* directory, char const* path);
HLIB_NODISCARD uint32 fsw_readDirSize(FSW_DIR* directory, uint32* size);
HLIB_NODISCARD uint32 fsw_readDir(FSW_DIR* directory, char* name, uint32 size);
uint32 fsw_closeDir(FSW_DIR* directory);
HLIB_NODISCARD uint32 fsw_findFirst(FSW_FIND* entry, char* name, uint32 size, char const* path);
HLIB_NODISCARD uint32 fsw_findNext(FSW_FIND* entry, char* name, uint32 size);
uint32 fsw_closeFindEntry(FSW_FIND* entry);

// Whole system.
uint32 fsw_sync(void);
uint32 fsw_format(char const* path);
uint32 fsw_setSemId(int id);
HLIB_NODISCARD uint32 fsw_setCallback(FSW_CALLBACK const* table);

// Path normaliser: out needs room for the input and its terminator.
HLIB_NODISCARD uint32 fsw_pathAdjust(char* out, char const* in);
HLIB_NODISCARD uint32 fsw_pathAdjustUtf16(unsigned short* out, unsigned short const* in);

// True for the names of the state-file writer's temporary files.
bool fsw_isTempName(char const* name);

HLIB_EXTERN_C_END

#endif  // FSW_H
