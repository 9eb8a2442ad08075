#include "lazy_sdl.h"

#include <cstdarg>

namespace mdm {
namespace {

// SDL logs to standard error; what goes wrong reaches the user as the
// command's error text instead.
void quiet(void*, int, SDL_LogPriority, const char*) {}
void quietly(const char*, va_list) {}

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

void quietWayland() {
  std::string why;
  // Mapped for good once loaded; without it SDL's Wayland driver has nothing to say.
  const SharedLibrary wayland = SharedLibrary::open("libwayland-client.so.0", why);
  void (*setHandler)(void (*)(const char*, va_list)) = nullptr;
  if (wayland && wayland.bind(setHandler, "wl_log_set_handler_client", why)) setHandler(quietly);
}

}  // namespace mdm
