#include "lazy_sdl.h"

namespace mdm {
namespace {

// SDL logs to standard error; what goes wrong reaches the user as the
// command's error text instead.
void quiet(void*, int, SDL_LogPriority, const char*) {}

}  // namespace

std::shared_ptr<const Sdl> loadSdl(std::string& why) {
  std::shared_ptr<const Sdl> sdl = loadCalls<Sdl>("libSDL2-2.0.so.0", why);
  if (!sdl) return nullptr;
  sdl->SDL_LogSetOutputFunction(quiet, nullptr);
  // Else initialising the video turns SIGINT and SIGTERM into SDL events
  // that nobody reads.
  sdl->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  return sdl;
}

}  // namespace mdm
