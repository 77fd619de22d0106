// Kernel-object layer: tasks, semaphores, event flags, mailboxes, millisecond timers, clocks and atomics.
#ifndef OSWRAP_H
#define OSWRAP_H

#include <stddef.h>

#include "hlib_defs.h"

HLIB_EXTERN_C_BEGIN

// Result codes of the layer (failures have the top bit set; 9 and 12 are not failures).
#define OSWRAP_E_OK ((uint32)0x00000000u)
#define OSWRAP_OVRTSK ((uint32)0x00000009u)   // GetTskId: no id left for another thread
#define OSWRAP_TIMEUP ((uint32)0x0000000Cu)   // a millisecond timer has expired
#define OSWRAP_E_FAIL ((uint32)0x80000000u)   // mailbox wake failed
#define OSWRAP_E_NOSPT ((uint32)0x80000002u)  // not supported on this platform
#define OSWRAP_E_PAR ((uint32)0x80000005u)    // id out of range or required pointer null
#define OSWRAP_E_ID ((uint32)0x80000006u)     // mailbox id out of range (send, receive)
#define OSWRAP_E_NOEXS ((uint32)0x80000007u)  // object does not exist
#define OSWRAP_E_OBJ ((uint32)0x80000008u)    // object in the wrong state
#define OSWRAP_E_CTX ((uint32)0x80000009u)    // calling thread has no id
#define OSWRAP_E_TMOUT ((uint32)0x8000000Cu)  // time-out, or wanted pattern not set
#define OSWRAP_E_NONAME ((uint32)0x8000000Eu) // no object of that name
#define OSWRAP_E_NOID ((uint32)0x80000010u)   // no free automatic id
#define OSWRAP_E_RLWAI ((uint32)0x80000011u)  // wait ended by a termination request
#define OSWRAP_E_SYS ((uint32)0x80000013u)    // system call failed

#define OSWRAP_TMO_FEVR 0xFFFFFFFFu  // wait without limit
#define OSWRAP_TMO_POL 0u            // do not wait

// Id ranges: fixed ids are chosen by the caller, automatic ids are searched downwards.
#define OSWRAP_MAX_SEM 300
#define OSWRAP_MAX_FIXED_SEM 149
#define OSWRAP_MAX_FLG 200
#define OSWRAP_MAX_FIXED_FLG 99
#define OSWRAP_MAX_MBX 200
#define OSWRAP_MAX_FIXED_MBX 99
#define OSWRAP_MAX_TSK 200
#define OSWRAP_MAX_FIXED_TSK 49
#define OSWRAP_OTHER_THREADS 100
#define OSWRAP_OTHER_TSKID_BASE 32768u

#define OSWRAP_NAME_MAX 9  // characters of a kernel-object name that are kept

#define OSWRAP_TA_CLR 4u         // flag attribute: a satisfied wait or poll clears the pattern read
#define OSWRAP_TWF_ANDW 0u       // wait mode: all wanted bits
#define OSWRAP_TWF_ORW 1u        // wait mode: any wanted bit
#define OSWRAP_TFL_TERM 0x10000u // task-flag bit reserved for the termination request

#define OSWRAP_TTS_RUN 1u   // task state: started
#define OSWRAP_TTS_DMT 16u  // task state: dormant

typedef struct T_OSW_CSEM {
    void* exinf;
    uint32 sematr;
    uint32 isemcnt;  // callers give 1; a semaphore always starts free
    char const* name;
} T_OSW_CSEM;

typedef struct T_OSW_CFLG {
    void* exinf;
    uint32 flgatr;  // OSWRAP_TA_CLR
    uint32 iflgptn;
    char const* name;
} T_OSW_CFLG;

typedef void (*OSWRAP_TASK_FP)(void* argument);

typedef struct T_OSW_CTSK {
    void* exinf;
    uint32 tskatr;
    OSWRAP_TASK_FP task;
    uint16 itskpri;  // stored, not applied
    uint8 reserved;  // callers give 0
    uint32 stksz;    // stored, not applied
    void* stk;       // stored, not applied
    char const* name;
} T_OSW_CTSK;

// Task reference filled by oswrap_RefTsk; name points to a caller buffer of at least
// OSWRAP_NAME_MAX + 1 bytes, or is all ones to skip the name.
typedef struct T_OSW_RTSK {
    void* exinf;
    uint32 tskstat;
    OSWRAP_TASK_FP task;
    uint16 itskpri;
    uint8 reserved;
    uint32 flgptn;
    char* name;
} T_OSW_RTSK;

typedef struct T_OSW_CMBX {
    void* exinf;
    uint32 mbxatr;
    char const* name;
} T_OSW_CMBX;

// Head of every mailbox message: the first field of the caller's record, owned by the mailbox
// while the message is queued.
typedef struct T_OSW_MSG {
    struct T_OSW_MSG* next;
} T_OSW_MSG;

// Millisecond software timer, a plain record of its owner.
#define OSWRAP_TIMER_STOP 0u
#define OSWRAP_TIMER_FREERUN 1u
#define OSWRAP_TIMER_ONESHOT 2u
#define OSWRAP_TIMER_EXPIRED 3u
typedef struct T_OSW_TIMER_MS {
    uint8 state;
    uint32 start;
    uint32 duration;
} T_OSW_TIMER_MS;

// Layer
HLIB_NODISCARD uint32 oswrap_init(void);
uint32 oswrap_exit(void);
uint32 oswrap_os_start(void);

// Semaphores (binary locks)
HLIB_NODISCARD uint32 oswrap_CreSem(uint16 id, T_OSW_CSEM const* csem);
HLIB_NODISCARD uint32 oswrap_AcreSem(uint16* id, T_OSW_CSEM const* csem);
uint32 oswrap_DelSem(uint16 id);
uint32 oswrap_WaiSem(uint16 id);
uint32 oswrap_SigSem(uint16 id);
uint32 oswrap_TwaiSem(uint16 id, uint32 timeout);
uint32 oswrap_SigSemFromISR(uint16 id);
HLIB_NODISCARD uint32 oswrap_VinqSem(uint16* id, char const* name);

// Event flags
HLIB_NODISCARD uint32 oswrap_CreFlg(uint16 id, T_OSW_CFLG const* cflg);
HLIB_NODISCARD uint32 oswrap_AcreFlg(uint16* id, T_OSW_CFLG const* cflg);
uint32 oswrap_DelFlg(uint16 id);
uint32 oswrap_SetFlg(uint16 id, uint32 bits);
uint32 oswrap_ClrFlg(uint16 id, uint32 mask);
HLIB_NODISCARD uint32 oswrap_PolFlg(uint32* pattern, uint16 id, uint32 wanted, uint32 mode);
HLIB_NODISCARD uint32 oswrap_WaiFlg(uint32* pattern, uint16 id, uint32 wanted, uint32 mode);
HLIB_NODISCARD uint32 oswrap_TwaiFlg(uint32* pattern, uint16 id, uint32 wanted, uint32 mode, uint32 timeout);
HLIB_NODISCARD uint32 oswrap_VinqFlg(uint16* id, char const* name);
uint32 oswrap_SetFlgFromISR(uint16 id, uint32 bits);
uint32 oswrap_ClrFlgFromISR(uint16 id, uint32 mask);

// Tasks
HLIB_NODISCARD uint32 oswrap_CreTsk(uint16 id, T_OSW_CTSK const* ctsk);
HLIB_NODISCARD uint32 oswrap_AcreTsk(uint16* id, T_OSW_CTSK const* ctsk);
HLIB_NODISCARD uint32 oswrap_StaTsk(uint16 id, void* argument);
uint32 oswrap_ExtTsk(void);  // does not return when called by a task of this layer
uint32 oswrap_TerTsk(uint16 id);
uint32 oswrap_DelTsk(uint16 id);
HLIB_NODISCARD uint32 oswrap_GetTskId(uint16* id);
uint32 oswrap_CheckReqTerminate(void);
uint32 oswrap_VsetTfl(uint16 id, uint32 bits);
uint32 oswrap_VclrTfl(uint16 id, uint32 mask);
uint32 oswrap_VsetTflFromISR(uint16 id);
HLIB_NODISCARD uint32 oswrap_VtwaiTfl(uint32* pattern, uint32 wanted, uint32 timeout);
// Lets the calling task's waits on its own flag watch descriptors as well, so that it is woken by
// them directly. *pollFd becomes the epoll descriptor those waits sleep in (Linux; the task's for
// the rest of its run); the caller adds descriptors to it with epoll data other than 0, and
// handler runs on the task's thread, inside oswrap_VtwaiTfl, with the data of each ready one
// before the wait looks at the pattern again. OSWRAP_E_CTX for a thread that is no task.
typedef void (*OSWRAP_WATCH_FP)(uint64 data);
HLIB_NODISCARD uint32 oswrap_VwatchTfl(OSWRAP_WATCH_FP handler, int* pollFd);
// The calling task's waits on its own flag leave the watched descriptors unread for the next ms
// milliseconds (a handler calls it so that input arriving in a stream is taken in fewer, larger
// reads); a change of the flag still ends such a wait at once, and a wait's timeout stands.
void oswrap_VholdWatch(uint32 ms);
HLIB_NODISCARD uint32 oswrap_VinqTsk(uint16* id, char const* name);
HLIB_NODISCARD uint32 oswrap_RefTsk(T_OSW_RTSK* reference, uint16 id);
uint32 oswrap_SusTsk(uint16 id);
uint32 oswrap_RsmTsk(uint16 id);
uint32 oswrap_RsmTskFromISR(uint16 id);
uint32 oswrap_GetTskLoad(uint16* load, uint16 id);
uint32 oswrap_GetProcessLoad(uint16* load);

// Mailboxes
HLIB_NODISCARD uint32 oswrap_CreMbx(uint16 id, T_OSW_CMBX const* cmbx);
HLIB_NODISCARD uint32 oswrap_AcreMbx(uint16* id, T_OSW_CMBX const* cmbx);
uint32 oswrap_DelMbx(uint16 id);
HLIB_NODISCARD uint32 oswrap_SndMsg(uint16 id, T_OSW_MSG* message);
HLIB_NODISCARD uint32 oswrap_RcvMsg(T_OSW_MSG** out, uint16 id);
HLIB_NODISCARD uint32 oswrap_TrcvMsg(T_OSW_MSG** out, uint16 id, uint32 timeout);
uint32 oswrap_IsMsgBoxEmpty(uint16 id);
HLIB_NODISCARD uint32 oswrap_VinqMbx(uint16* id, char const* name);
uint32 oswrap_SndMsgFromISR(uint16 id, T_OSW_MSG* message);

// Millisecond timers
uint32 oswrap_svcInitTimerMs(T_OSW_TIMER_MS* timer);
uint32 oswrap_svcStartOneshotTimerMs(T_OSW_TIMER_MS* timer, uint32 ms);
uint32 oswrap_svcCheckOneshotTimerMs(T_OSW_TIMER_MS* timer);
uint32 oswrap_svcStartFreerunTimerMs(T_OSW_TIMER_MS* timer);
uint32 oswrap_svcWatchFreerunTimerMs(T_OSW_TIMER_MS* timer, uint32* elapsed, uint32 limit);
uint32 oswrap_svcStopTimerMs(T_OSW_TIMER_MS* timer);
uint32 oswrap_svcIsActiveTimerMs(T_OSW_TIMER_MS const* timer);

// Clocks and scheduling
uint32 oswrap_Get1msCount(uint32* count);
uint32 oswrap_Get1usCount(uint32* seconds, uint32* microseconds);
uint32 oswrap_WaiTsk(uint32 ms);
uint32 oswrap_yield(void);
uint32 oswrap_CnvSysClk(uint32 ticks);
uint32 oswrap_CnvSysClkToMsec(uint32 ticks);
uint32 oswrap_VsysClk(void);
uint32 oswrap_RefSys(void);
uint32 oswrap_RotRdq(void);

// Sequentially consistent 32-bit atomics; each returns the value held before.
uint32 oswrap_InterlockedCompareExchange(uint32* target, uint32 value, uint32 expected);
uint32 oswrap_InterlockedIncrement(uint32* target);
uint32 oswrap_InterlockedDecrement(uint32* target);
uint32 oswrap_InterlockedExchange(uint32* target, uint32 value);

HLIB_EXTERN_C_END

#endif  // OSWRAP_H
