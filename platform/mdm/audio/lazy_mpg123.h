// libmpg123, loaded when an MPEG audio file is opened.
#pragma once

// The calls by their plain names, which take this machine's off_t.
#define MPG123_NO_LARGENAME
#include <mpg123.h>

#include <memory>
#include <string>

#include "loading/shared_library.h"

namespace mdm {

#define MDM_MPG123_CALLS(X)       \
  X(mpg123_close)                 \
  X(mpg123_delete)                \
  X(mpg123_format)                \
  X(mpg123_format_none)           \
  X(mpg123_getformat)             \
  X(mpg123_info)                  \
  X(mpg123_length)                \
  X(mpg123_new)                   \
  X(mpg123_open_handle)           \
  X(mpg123_param)                 \
  X(mpg123_plain_strerror)        \
  X(mpg123_rates)                 \
  X(mpg123_read)                  \
  X(mpg123_replace_reader_handle) \
  X(mpg123_scan)                  \
  X(mpg123_seek)                  \
  X(mpg123_strerror)

struct Mpg123 {
  MDM_MPG123_CALLS(MDM_CALL_POINTER)
  SharedLibrary library;
  bool bind(std::string& why) { return true MDM_MPG123_CALLS(MDM_CALL_BIND); }
};

inline std::shared_ptr<const Mpg123> loadMpg123(std::string& why) {
  return loadCalls<Mpg123>("libmpg123.so.0", why);
}

}  // namespace mdm
