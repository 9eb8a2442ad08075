// SDL2, loaded when a window shows its first frame: a movie played to a file
// or to nothing, and every sound, go without it.
#pragma once

#include <SDL2/SDL.h>

#include <memory>
#include <string>

#include "loading/shared_library.h"

namespace mdm {

#define MDM_SDL_CALLS(X)      \
  X(SDL_CreateRenderer)       \
  X(SDL_CreateTexture)        \
  X(SDL_CreateWindow)         \
  X(SDL_DestroyRenderer)      \
  X(SDL_DestroyTexture)       \
  X(SDL_DestroyWindow)        \
  X(SDL_GetError)             \
  X(SDL_GetWindowID)          \
  X(SDL_GetWindowPosition)    \
  X(SDL_GetWindowSize)        \
  X(SDL_HideWindow)           \
  X(SDL_InitSubSystem)        \
  X(SDL_LogSetOutputFunction) \
  X(SDL_PollEvent)            \
  X(SDL_QuitSubSystem)        \
  X(SDL_RenderClear)          \
  X(SDL_RenderCopy)           \
  X(SDL_RenderPresent)        \
  X(SDL_SetHint)              \
  X(SDL_SetHintWithPriority)  \
  X(SDL_SetWindowPosition)    \
  X(SDL_SetWindowSize)        \
  X(SDL_SetWindowTitle)       \
  X(SDL_ShowWindow)           \
  X(SDL_UpdateYUVTexture)

struct Sdl {
  MDM_SDL_CALLS(MDM_CALL_POINTER)
  SharedLibrary library;
  bool bind(std::string& why) { return true MDM_SDL_CALLS(MDM_CALL_BIND); }
};

// libSDL2 with its log silenced and its signal handlers off (a console
// program's Ctrl+C stays its own); null, with the reason in `why`, when it
// cannot be loaded.
std::shared_ptr<const Sdl> loadSdl(std::string& why);

// Silences libwayland, which SDL's Wayland driver loads and which logs to
// standard error what keeps it from the display.
void quietWayland();

}  // namespace mdm
