// Multicast service discovery: setup and host records and the C API of the discovery service.
#ifndef HSDP_H
#define HSDP_H

#include "hlib_defs.h"
#include "vsock_wrappedSocket.h"

#define HSDP_S_IN_USE ((uint32)9u)             // hsdp_cleanup: other users remain
#define HSDP_E_KERNEL ((uint32)0x80000001u)    // task, semaphore or task-id failure
#define HSDP_E_PARAM ((uint32)0x80000002u)     // bad argument, unknown handle or host, out of range
#define HSDP_E_NOT_READY ((uint32)0x80000003u) // wrong API family, or the service task is not ready
#define HSDP_E_NOT_INIT ((uint32)0x80000004u)  // not initialised, or not configured
#define HSDP_E_EXISTS ((uint32)0x80000005u)    // already started or present; setup in the wrong state
#define HSDP_E_NO_ENTRY ((uint32)0x80000007u)  // no free table entry; packet too long
#define HSDP_E_SOCKET ((uint32)0x80000008u)    // socket-layer failure or no socket

#define HSDP_ROLE_RESPONDER 1u
#define HSDP_ROLE_LISTENER 2u
#define HSDP_ROLE_BOTH 3u

#define HSDP_NAME_MAX 255u
#define HSDP_DATA_MAX 1024u

HLIB_EXTERN_C_BEGIN

// One service to configure; read only during the call.
typedef struct _T_HSDP_NETWORK_SETUP_PROPERTY {
    uint8 role; // 3 listener and responder, 2 listener, anything else responder
    uint8 mac[6];
    uint8 reserved;          // the application sets 4; not read
    netc_addr localAddr;     // bound and announced; must not be the unspecified address
    netc_addr mask;          // for the subnet broadcast when no group is given
    uint16 port;             // local port and destination port
    netc_addr multicastAddr; // the unspecified address selects the subnet broadcast
    uint8 nameLength;
    const uint8* name;
    uint32 interval;   // ms between announcements; non-zero for roles 2 and 3
    uint16 dataLength; // at most 1024
    const uint8* data;
} _T_HSDP_NETWORK_SETUP_PROPERTY;

// A discovered host; every byte beyond the valid lengths is zero.
typedef struct _HSDP_HOST_INFO {
    uint8 role;     // 1 sent by a responder, 2 by a listener
    uint8 field3;   // flags bits 4 to 6
    uint8 status;   // flags bits 0 to 3
    netc_addr addr; // the announced address
    uint8 mac[6];
    uint8 nameLength;
    uint8 name[HSDP_NAME_MAX];
    uint16 dataLength;
    uint8 data[HSDP_DATA_MAX];
    netc_addr localAddr; // where the datagram arrived
    netc_addr srcAddr;   // where it came from
    uint8 magic[4];
    uint8 flags;
    uint8 family;
} _HSDP_HOST_INFO;

// Called on the service task (or, at subscription, on the subscriber) with the main lock held: it must
// not call this API. valid is 1 for a host found or changed, 0 for one gone silent.
typedef uint32 (*HSDP_CALLBACK)(const _HSDP_HOST_INFO* host, uint8 valid);
typedef int (*HSDP_PRINT)(const char* format, ...);

uint32 hsdp_startup(void);
uint32 hsdp_cleanup(void);

HLIB_NODISCARD uint32 hsdp2_setup(int* handle, const _T_HSDP_NETWORK_SETUP_PROPERTY* setup);
uint32 hsdp2_clear(int handle);
uint32 hsdp2_changeStatus(int handle, uint8 status);
uint32 hsdp2_changeTime(int handle, uint32 intervalMs, uint32 limitSec);
uint32 hsdp2_getStatus(int handle);

// Older index-based configuration.
HLIB_NODISCARD uint32 hsdp_setup(const _T_HSDP_NETWORK_SETUP_PROPERTY* setups, uint16 count);
uint32 hsdp_clear(void);
uint32 hsdp_changeTime(uint16 index, uint32 intervalMs, uint32 limitSec);
uint32 hsdp_changeStatus(uint16 index, uint8 status);
uint32 hsdp_getStatus(uint16 index);

HLIB_NODISCARD uint32 hsdp_subscribe(HSDP_CALLBACK callback);
HLIB_NODISCARD uint32 hsdp_getNumOfHost(uint32* count);
HLIB_NODISCARD uint32 hsdp_getHostInfo(uint32 index, _HSDP_HOST_INFO* info);
uint32 hsdp_debugPrintHostList(HSDP_PRINT print);
uint32 hsdp_debugPrintStatus(HSDP_PRINT print);

// The main lock around several calls of the service's own code: 4 when no lock is set up.
uint32 hsdp_waiSemForLocal(void);
uint32 hsdp_sigSemForLocal(void);

// The service task's entry.
void hsdp_taskMain(void* unused);

HLIB_EXTERN_C_END

#endif // HSDP_H
