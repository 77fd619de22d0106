// UART and real-time-clock driver entry points of a device build; this process has neither device,
// so each does nothing and returns 0.
#ifndef HLIB_DEVDRV_H
#define HLIB_DEVDRV_H

#include "hlib_defs.h"

HLIB_EXTERN_C_BEGIN

uint32 uartInit(uint32 port);
uint32 uartSetDataForm(uint32 port, uint32 form);
uint32 uartSetBaudRate(uint32 port, uint32 baud);
uint32 uartTxStartStop(uint32 port, uint32 start);
uint32 uartSendData(uint32 port, uint8 const* data, uint32 n);

uint32 rtcInit(void);
uint32 rtcStopStart(uint32 start);
uint32 rtcReset(void);
uint32 rtcSetTime(void const* time);
uint32 rtcGetTime(void* time);
uint32 rtcGetFileDT(void* dateTime);
uint32 rtcGetExtAct(void* active);
uint32 rtcSetTime_ext(void const* time);
uint32 rtcGetTime_ext(void* time);
uint32 rtcSetTime_int(void const* time);
uint32 rtcGetTime_int(void* time);

HLIB_EXTERN_C_END

#endif  // HLIB_DEVDRV_H
