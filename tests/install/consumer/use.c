/* A program that a user builds against installed libmdm and libmmio: one
   call into each, answers that the install test knows. C, so that the
   headers are checked as the C interface they promise. */
#include <inttypes.h>
#include <mediactl/mdm.h>
#include <mediactl/mdmnotify.h>
#include <mmio/mmio.h>
#include <stdio.h>

int main(void) {
  uint32_t volume = 0;
  mdmSetNotifyHandler(NULL, NULL);
  uint32_t error = mciQuerySysValue(MSV_MASTERVOLUME, &volume);
  FOURCC wave = mmioStringToFOURCC("wave", MMIO_TOUPPER);
  printf("mastervolume %" PRIu32 ", error %" PRIu32 "\n", volume, error);
  printf("WAVE 0x%08" PRIx32 "\n", wave);
  printf("device nothing %u\n", (unsigned)mciGetDeviceID("nothing"));
  return 0;
}
