// Regina's SAA API, with the parts this package uses.
#pragma once

#define INCL_RXSHV
#define INCL_RXFUNC
#include <rexxsaa.h>
