// SDL's video on one thread of the process, as SDL requires: every window's
// calls run there, and the thread reads the events and hands each window its
// own. Started with the first window, ended with the last.
#pragma once

#include <SDL2/SDL.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "lazy_sdl.h"

namespace mdm {

class SdlThread {
 public:
  // A window kept up by the thread between calls.
  class Window {
   public:
    virtual ~Window() = default;
    virtual uint32_t sdlId() const = 0;
    // On the thread, now and then: the window's events since the last time,
    // and whatever else it must keep up.
    virtual void upkeep(std::span<const SDL_WindowEvent> events) = 0;
  };

  // The process's thread, started with SDL loaded if no window holds it; null,
  // with the reason in `why`, when SDL cannot be loaded.
  static std::shared_ptr<SdlThread> acquire(std::string& why);
  SdlThread(std::shared_ptr<const Sdl> sdl);
  ~SdlThread();
  SdlThread(const SdlThread&) = delete;
  SdlThread& operator=(const SdlThread&) = delete;

  const Sdl& sdl() const { return *sdl_; }
  // Runs `call` on the thread and returns when it has run.
  void run(const std::function<void()>& call);
  // For calls on the thread: `window` is kept up until it is dropped.
  void keep(Window* window) { windows_.push_back(window); }
  void drop(Window* window) { std::erase(windows_, window); }

 private:
  struct Call {
    const std::function<void()>* call;
    bool done = false;
  };
  void loop();
  void upkeep();

  const std::shared_ptr<const Sdl> sdl_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Call*> calls_;
  bool ending_ = false;
  std::vector<Window*> windows_;  // the thread's alone
  std::vector<SDL_WindowEvent> events_;
  std::thread thread_;
};

}  // namespace mdm
