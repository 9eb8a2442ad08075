// Media device manager interface (libmdm): the calls, records and constants
// that the programs use. The layout is a fixed binary interface: every
// implementation of libmdm.so.1 must match it.
#ifndef MEDIACTL_MDM_H
#define MEDIACTL_MDM_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define MDM_API __attribute__((visibility("default")))
#else
#define MDM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Declares the C calls of libmdm with the numbers and records they take, then checks the record
// layouts at compile time. Parameter records travel through an untyped pointer, so the compiler
// cannot tell whether a record suits its message. The checked offsets assume 8-byte pointers, so a
// 32-bit build stops here with an error.
enum {
  MCI_OPEN = 1,
  MCI_CLOSE = 2,
  MCI_GETTOC = 26,
};

enum {
  MCI_WAIT = 0x2,
  MCI_OPEN_ELEMENT = 0x100,  // pszElementName is set: a file opened as it is named
  MCI_OPEN_ALIAS = 0x400,    // pszAlias is set
  MCI_OPEN_SHAREABLE = 0x2000,
};

// The error of a reply that does not fit the buffer given for it. Only
// commands that change nothing reply, so such a command may be sent again
// with a larger buffer.
enum {
  MCIERR_PARAM_OVERFLOW = 5016,
};

enum {
  MSV_CLOSEDCAPTION = 0,
  MSV_MASTERVOLUME = 1,
  MSV_HEADPHONES = 2,
  MSV_SPEAKERS = 3,
  MSV_WORKPATH = 4,
  MSV_SYSQOSVALUE = 5,
  MSV_SYSQOSERRORFLAG = 6,
};

// Size of the text that MSV_WORKPATH writes, its NUL included.
#define MSV_WORKPATH_SIZE 260

// The first three fields fill 4 + 2 + 2 = 8 bytes, which puts the pointers at 8, 16 and 24 without
// padding.
typedef struct MCI_OPEN_PARMS {
  uint32_t hwndCallback;
  uint16_t usDeviceID;
  uint16_t usReserved0;
  const char* pszDeviceType;
  const char* pszElementName;
  const char* pszAlias;
} MCI_OPEN_PARMS;

// Alignment leaves 4 unused bytes before pBuf and 4 after ulBufSize, hence 24 bytes for 16 of
// fields.
typedef struct MCI_TOC_PARMS {
  uint32_t hwndCallback;
  void* pBuf;
  uint32_t ulBufSize;
} MCI_TOC_PARMS;

#pragma pack(push, 1)
// Packed to 1 + 4 + 4 + 1 + 2 + 4 + 4 = 20 bytes; natural alignment would make it 24. The
// addresses lie at odd offsets, so read them through the record, not through a uint32_t pointer.
typedef struct MCI_TOC_REC {
  uint8_t TrackNum;
  uint32_t ulStartAddr;
  uint32_t ulEndAddr;
  uint8_t Control;
  uint16_t usCountry;
  uint32_t ulOwner;
  uint32_t ulSerialNum;
} MCI_TOC_REC;
#pragma pack(pop)

typedef struct MCI_GENERIC_PARMS {
  uint32_t hwndCallback;
} MCI_GENERIC_PARMS;

MDM_API uint32_t mciSendString(const char* command, char* reply, uint32_t replyLength,
                               uint32_t callbackWindow, uint32_t userParameter);
MDM_API uint32_t mciGetErrorString(uint32_t error, char* text, uint32_t textLength);
MDM_API uint32_t mciSendCommand(uint16_t deviceId, uint16_t message, uint32_t flags,
                                void* parameters, uint32_t userParameter);
MDM_API uint32_t mciQuerySysValue(uint32_t index, void* value);
// The device ID of the open device with that alias or name (as a command
// string names it, in any case); 0 when none has it.
MDM_API uint16_t mciGetDeviceID(const char* name);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#define MDM_STATIC_ASSERT static_assert
#else
#define MDM_STATIC_ASSERT _Static_assert
#endif

// Size alone would miss two fields of equal width changing places, so the offsets are checked too.
MDM_STATIC_ASSERT(sizeof(MCI_OPEN_PARMS) == 32, "MCI_OPEN_PARMS size");
MDM_STATIC_ASSERT(offsetof(MCI_OPEN_PARMS, hwndCallback) == 0, "hwndCallback");
MDM_STATIC_ASSERT(offsetof(MCI_OPEN_PARMS, usDeviceID) == 4, "usDeviceID");
MDM_STATIC_ASSERT(offsetof(MCI_OPEN_PARMS, usReserved0) == 6, "usReserved0");
MDM_STATIC_ASSERT(offsetof(MCI_OPEN_PARMS, pszDeviceType) == 8, "pszDeviceType");
MDM_STATIC_ASSERT(offsetof(MCI_OPEN_PARMS, pszElementName) == 16, "pszElementName");
MDM_STATIC_ASSERT(offsetof(MCI_OPEN_PARMS, pszAlias) == 24, "pszAlias");

MDM_STATIC_ASSERT(sizeof(MCI_TOC_PARMS) == 24, "MCI_TOC_PARMS size");
MDM_STATIC_ASSERT(offsetof(MCI_TOC_PARMS, hwndCallback) == 0, "hwndCallback");
MDM_STATIC_ASSERT(offsetof(MCI_TOC_PARMS, pBuf) == 8, "pBuf");
MDM_STATIC_ASSERT(offsetof(MCI_TOC_PARMS, ulBufSize) == 16, "ulBufSize");

MDM_STATIC_ASSERT(sizeof(MCI_TOC_REC) == 20, "MCI_TOC_REC size");
MDM_STATIC_ASSERT(offsetof(MCI_TOC_REC, TrackNum) == 0, "TrackNum");
MDM_STATIC_ASSERT(offsetof(MCI_TOC_REC, ulStartAddr) == 1, "ulStartAddr");
MDM_STATIC_ASSERT(offsetof(MCI_TOC_REC, ulEndAddr) == 5, "ulEndAddr");
MDM_STATIC_ASSERT(offsetof(MCI_TOC_REC, Control) == 9, "Control");
MDM_STATIC_ASSERT(offsetof(MCI_TOC_REC, usCountry) == 10, "usCountry");
MDM_STATIC_ASSERT(offsetof(MCI_TOC_REC, ulOwner) == 12, "ulOwner");
MDM_STATIC_ASSERT(offsetof(MCI_TOC_REC, ulSerialNum) == 16, "ulSerialNum");

MDM_STATIC_ASSERT(sizeof(MCI_GENERIC_PARMS) == 4, "MCI_GENERIC_PARMS size");

#undef MDM_STATIC_ASSERT

#endif
