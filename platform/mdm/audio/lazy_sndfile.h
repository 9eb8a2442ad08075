// libsndfile, loaded when a file needs it (FLAC, Ogg, AIFF-C, anything the
// own PCM reader declines) or a recording is saved: it maps the codecs of
// every format it knows, which a plain WAVE file does not need.
#pragma once

#include <sndfile.h>

#include <memory>
#include <string>

#include "loading/shared_library.h"

namespace mdm {

#define MDM_SNDFILE_CALLS(X) \
  X(sf_close)                \
  X(sf_format_check)         \
  X(sf_get_string)           \
  X(sf_open_fd)              \
  X(sf_open_virtual)         \
  X(sf_readf_float)          \
  X(sf_readf_int)            \
  X(sf_readf_short)          \
  X(sf_seek)                 \
  X(sf_strerror)             \
  X(sf_writef_int)           \
  X(sf_writef_short)

struct Sndfile {
  MDM_SNDFILE_CALLS(MDM_CALL_POINTER)
  SharedLibrary library;
  bool bind(std::string& why) { return true MDM_SNDFILE_CALLS(MDM_CALL_BIND); }
};

inline std::shared_ptr<const Sndfile> loadSndfile(std::string& why) {
  return loadCalls<Sndfile>("libsndfile.so.1", why);
}

}  // namespace mdm
