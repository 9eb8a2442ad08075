// The package's REXX functions, as Regina calls them. Each returns 0 with its
// result in `result`, or nonzero for arguments it cannot take, which the
// interpreter reports as "Incorrect call to routine" (error 40).
#pragma once

#include "rexx.h"

#define MCIAPI_FUNCTION extern "C" __attribute__((visibility("default"))) APIRET APIENTRY

MCIAPI_FUNCTION mciRxInit(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
MCIAPI_FUNCTION mciRxSendString(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue,
                                PRXSTRING result);
MCIAPI_FUNCTION mciRxGetErrorString(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue,
                                    PRXSTRING result);
MCIAPI_FUNCTION mciRxGetDeviceID(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue,
                                 PRXSTRING result);
MCIAPI_FUNCTION mciRxExit(PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queue, PRXSTRING result);
