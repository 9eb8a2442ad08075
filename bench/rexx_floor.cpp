// REXXFLOOR, a REXX function package for the REXX package's floor:
// rxFloorSet(command, varname, hwnd, userparm) takes the arguments
// mciRxSendString takes and does only what every such call must, one set of
// the variable through the pool (to "stopped"), with no command sent.
#define INCL_RXSHV
#include <rexxsaa.h>

#include <cstring>

extern "C" __attribute__((visibility("default"))) APIRET APIENTRY rxFloorSet(PCSZ, ULONG argc,
                                                                             PRXSTRING argv, PCSZ,
                                                                             PRXSTRING result) {
  if (argc != 4 || argv[1].strptr == nullptr) return 40;
  static char value[] = "stopped";
  SHVBLOCK block{};
  block.shvname = argv[1];
  block.shvnamelen = argv[1].strlength;
  MAKERXSTRING(block.shvvalue, value, std::strlen(value));
  block.shvvaluelen = block.shvvalue.strlength;
  block.shvcode = RXSHV_SYSET;
  if ((RexxVariablePool(&block) & ~ULONG{RXSHV_NEWV}) != 0) return 40;
  result->strptr[0] = '0';
  result->strlength = 1;
  return 0;
}
