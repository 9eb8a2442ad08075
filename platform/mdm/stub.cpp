/*
 * Defines four mci entry points that ignore their arguments, write nothing and return 1.
 */
#include <mediactl/mdm.h>
extern "C" {
uint32_t mciSendString(const char*, char*, uint32_t, uint32_t, uint32_t) { return 1; }
uint32_t mciGetErrorString(uint32_t, char*, uint32_t) { return 1; }
uint32_t mciSendCommand(uint16_t, uint16_t, uint32_t, void*, uint32_t) { return 1; }
uint32_t mciQuerySysValue(uint32_t, void*) { return 1; }
}
