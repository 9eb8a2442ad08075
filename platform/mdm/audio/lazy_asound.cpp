#include "lazy_asound.h"

namespace mdm {
namespace {

// ALSA reports its errors on standard error unless told otherwise; the
// programs' output is theirs alone.
void quiet(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

std::shared_ptr<const Asound> loadAsound(std::string& why) {
  std::shared_ptr<const Asound> asound = loadCalls<Asound>("libasound.so.2", why);
  if (asound) asound->snd_lib_error_set_handler(quiet);
  return asound;
}

}  // namespace mdm
