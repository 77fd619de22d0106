/*
 * Satisfies callers of the UART and clock drivers with stubs that ignore their arguments and keep
 * no state, so they can be called in any order.
 */
#include "hlib_devdrv.h"

extern "C" {

uint32 uartInit(uint32) { return HLIB_OK; }
uint32 uartSetDataForm(uint32, uint32) { return HLIB_OK; }
uint32 uartSetBaudRate(uint32, uint32) { return HLIB_OK; }
uint32 uartTxStartStop(uint32, uint32) { return HLIB_OK; }
uint32 uartSendData(uint32, uint8 const*, uint32) { return HLIB_OK; }

uint32 rtcInit(void) { return HLIB_OK; }
uint32 rtcStopStart(uint32) { return HLIB_OK; }
uint32 rtcReset(void) { return HLIB_OK; }
uint32 rtcSetTime(void const*) { return HLIB_OK; }
// Success does not mean that a time was delivered: the buffer is left untouched, as in the other
// get functions.
uint32 rtcGetTime(void*) { return HLIB_OK; }
uint32 rtcGetFileDT(void*) { return HLIB_OK; }
uint32 rtcGetExtAct(void*) { return HLIB_OK; }
uint32 rtcSetTime_ext(void const*) { return HLIB_OK; }
uint32 rtcGetTime_ext(void*) { return HLIB_OK; }
uint32 rtcSetTime_int(void const*) { return HLIB_OK; }
uint32 rtcGetTime_int(void*) { return HLIB_OK; }

}  // extern "C"
