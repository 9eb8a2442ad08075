// How the manager's own threads (the notification and position watchers) end
// as the process does.
#pragma once

#include <thread>

namespace mdm {

// Joins `thread`, unless it is in a handler (`inHandler`), which may not
// return before the process has ended, or it is the calling thread (exit()
// from a handler it called), which cannot join itself: those are let go.
inline void joinOrLetGo(std::thread& thread, bool inHandler) {
  if (!thread.joinable()) return;
  if (inHandler || thread.get_id() == std::this_thread::get_id()) {
    thread.detach();
  } else {
    thread.join();
  }
}

}  // namespace mdm
