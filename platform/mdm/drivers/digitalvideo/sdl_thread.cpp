/*
 * Runs queued calls on the one thread that owns SDL's video and, between them, polls events and
 * lets the windows keep themselves up. Callers block until their call has run; the thread lives as
 * long as someone holds the shared pointer.
 */
#include "sdl_thread.h"

#include <chrono>

namespace mdm {
namespace {

// How often the windows' events are read and their changes made.
constexpr auto kUpkeepSlice = std::chrono::milliseconds(10);

}  // namespace

std::shared_ptr<SdlThread> SdlThread::acquire(std::string& why) {
  // SDL's video is the process's own: one thread for every device's window.
  static std::mutex mutex;
  // Weak, so that this record does not itself keep the thread alive.
  static std::weak_ptr<SdlThread> current;
  std::lock_guard lock(mutex);
  if (std::shared_ptr<SdlThread> thread = current.lock()) return thread;
  std::shared_ptr<const Sdl> sdl = loadSdl(why);
  if (!sdl) return nullptr;
  auto thread = std::make_shared<SdlThread>(std::move(sdl));
  current = thread;
  return thread;
}

// thread_ is the last member declared, so all that loop() uses is built before it starts.
SdlThread::SdlThread(std::shared_ptr<const Sdl> sdl)
    : sdl_(std::move(sdl)), thread_([this] { loop(); }) {}

SdlThread::~SdlThread() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

// The queue points to this stack frame, so it must not return before done is set. Called from the
// SDL thread itself, it would wait forever.
void SdlThread::run(const std::function<void()>& call) {
  Call queued{&call};
  std::unique_lock lock(mutex_);
  calls_.push_back(&queued);
  changed_.notify_all();
  changed_.wait(lock, [&] { return queued.done; });
}

void SdlThread::loop() {
  std::unique_lock lock(mutex_);
  while (true) {
    if (!calls_.empty()) {
      Call* call = calls_.front();
      calls_.pop_front();
      lock.unlock();
      (*call->call)();
      lock.lock();
      call->done = true;
      changed_.notify_all();
      continue;
    }
    // Checked after the queue, so calls already waiting still run.
    if (ending_) return;
    if (windows_.empty()) {
      changed_.wait(lock, [this] { return ending_ || !calls_.empty(); });
      continue;
    }
    lock.unlock();
    upkeep();
    lock.lock();
    changed_.wait_for(lock, kUpkeepSlice, [this] { return ending_ || !calls_.empty(); });
  }
}

void SdlThread::upkeep() {
  // Polling removes events from SDL's queue, so they are gathered once and then shared out by
  // window.
  events_.clear();
  SDL_Event event;
  while (sdl_->SDL_PollEvent(&event) != 0) {
    if (event.type == SDL_WINDOWEVENT) events_.push_back(event.window);
  }
  for (Window* window : windows_) {
    std::vector<SDL_WindowEvent> own;
    for (const SDL_WindowEvent& e : events_) {
      if (e.windowID == window->sdlId()) own.push_back(e);
    }
    window->upkeep(own);
  }
}

}  // namespace mdm
