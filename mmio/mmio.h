// Multimedia I/O interface (libmmio): the format-information record, the
// calls that list formats and the return codes. A fixed binary interface:
// every implementation of libmmio.so.1 must match it.
#ifndef MMIO_MMIO_H
#define MMIO_MMIO_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define MMIO_API __attribute__((visibility("default")))
#else
#define MMIO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t FOURCC;

// Return codes.
#define MMIO_SUCCESS 0u
#define MMIO_CF_FAILURE 1u
#define MMIO_WARNING 2u
#define MMIOERR_UNBUFFERED 6501u
#define MMIOERR_CHUNKNOTFOUND 6503u
#define MMIOERR_INVALID_HANDLE 6504u
#define MMIOERR_INVALID_PARAMETER 6505u
#define MMIOERR_NO_FLUSH_NEEDED 6513u
#define MMIOERR_READ_ONLY_FILE 6514u
#define MMIOERR_WRITE_ONLY_FILE 6515u
#define MMIOERR_READ_FAILED 6517u
#define MMIOERR_WRITE_FAILED 6518u
#define MMIOERR_SEEK_FAILED 6519u
#define MMIOERR_CANNOTEXPAND 6520u
#define MMIOERR_FREE_FAILED 6521u
#define MMIOERR_OUTOFMEMORY 6534u
#define MMIO_ERROR 0xFFFFFFFFu

// mmioStringToFOURCC: upper-case the text before packing it.
#define MMIO_TOUPPER 1u

typedef struct MMFORMATINFO {
  uint32_t ulStructLen;        // libmmio's own
  FOURCC fccIOProc;            // the I/O procedure
  uint32_t ulIOProcType;       // libmmio's own
  uint32_t ulMediaType;        // libmmio's own
  uint32_t ulFlags;            // libmmio's own
  char szDefaultFormatExt[5];  // NUL-terminated, at most 4 characters
  uint8_t abReserved[3];       // libmmio's own
  uint32_t ulCodePage;         // libmmio's own
  uint32_t ulLanguage;         // libmmio's own
  int32_t lNameLength;         // length of the format's name
} MMFORMATINFO;

MMIO_API FOURCC mmioStringToFOURCC(const char* text, uint32_t flags);
MMIO_API uint32_t mmioQueryFormatCount(MMFORMATINFO* pattern, uint32_t* count, uint32_t reserved,
                                       uint32_t flags);
MMIO_API uint32_t mmioGetFormats(MMFORMATINFO* pattern, uint32_t count, void* formats,
                                 uint32_t* formatsRead, uint32_t reserved, uint32_t flags);
MMIO_API uint32_t mmioGetFormatName(MMFORMATINFO* format, char* name, int32_t* bytesRead,
                                    uint32_t reserved, uint32_t flags);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#define MMIO_STATIC_ASSERT static_assert
#else
#define MMIO_STATIC_ASSERT _Static_assert
#endif

MMIO_STATIC_ASSERT(sizeof(MMFORMATINFO) == 40, "MMFORMATINFO size");
MMIO_STATIC_ASSERT(offsetof(MMFORMATINFO, fccIOProc) == 4, "fccIOProc");
MMIO_STATIC_ASSERT(offsetof(MMFORMATINFO, szDefaultFormatExt) == 20, "szDefaultFormatExt");
MMIO_STATIC_ASSERT(offsetof(MMFORMATINFO, lNameLength) == 36, "lNameLength");

#undef MMIO_STATIC_ASSERT

#endif
