// libdiscid, MusicBrainz's own library, loaded when a disc's MusicBrainz ID
// is asked for: nothing else of the device needs it.
#pragma once

#include <discid/discid.h>

#include <memory>
#include <string>

#include "loading/shared_library.h"

namespace mdm {

#define MDM_DISCID_CALLS(X) \
  X(discid_new)             \
  X(discid_free)            \
  X(discid_put)             \
  X(discid_get_id)          \
  X(discid_get_error_msg)

struct Discid {
  MDM_DISCID_CALLS(MDM_CALL_POINTER)
  SharedLibrary library;
  bool bind(std::string& why) { return true MDM_DISCID_CALLS(MDM_CALL_BIND); }
};

inline std::shared_ptr<const Discid> loadDiscid(std::string& why) {
  return loadCalls<Discid>("libdiscid.so.0", why);
}

}  // namespace mdm
