/*
 * Copies the system value picked by an index into the caller's untyped storage; the integers share
 * one exit, while the work path is checked and copied in its own case.
 */
#include "settings/sysvalues.h"

#include <mediactl/mdm.h>

#include <cstring>

namespace mdm {

static_assert(kWorkPathMax + 1 == MSV_WORKPATH_SIZE);

Err querySysValue(const SysValues& values, uint32_t index, void* value) {
  int32_t number = 0;
  switch (index) {
    case MSV_CLOSEDCAPTION:
      number = values.closedCaption;
      break;
    case MSV_MASTERVOLUME:
      number = values.masterVolume;
      break;
    case MSV_HEADPHONES:
      number = values.headphones;
      break;
    case MSV_SPEAKERS:
      number = values.speakers;
      break;
    case MSV_WORKPATH:
      if (value == nullptr) return Err::NullParameter;
      // A path of 259 characters fills 260 bytes with its NUL; one of 260 is refused before
      // anything is written.
      if (values.workPath.size() > kWorkPathMax) return Err::ParameterOverflow;
      std::memcpy(value, values.workPath.c_str(), values.workPath.size() + 1);
      return Err::Ok;
    case MSV_SYSQOSVALUE:
      number = values.sysQosValue;
      break;
    case MSV_SYSQOSERRORFLAG:
      number = values.sysQosErrorFlag;
      break;
    default:
      // Returned before the pointer is looked at, so an unknown index with a null pointer gives
      // OutOfRange.
      return Err::OutOfRange;
  }
  if (value == nullptr) return Err::NullParameter;
  // The caller's storage has no alignment promise.
  std::memcpy(value, &number, sizeof number);
  return Err::Ok;
}

}  // namespace mdm
