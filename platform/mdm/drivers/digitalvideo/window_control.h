// What the commands ask of a movie's window, kept for the presenter's
// thread, which alone may touch the window: the commands run on the
// caller's thread, and SDL wants a window's calls and events on the thread
// that made it.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace mdm {

struct WindowPlace {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The changes asked for since the window last took them.
struct WindowChanges {
  std::optional<WindowPlace> place;
  std::optional<bool> shown;
  std::optional<std::string> caption;
};

class WindowControl {
 public:
  explicit WindowControl(std::string caption) : caption_(std::move(caption)) {}

  // The commands' side.
  void put(WindowPlace place) {
    std::lock_guard lock(mutex_);
    place_ = place;
    changes_.place = place;
  }
  void show(bool shown) {
    std::lock_guard lock(mutex_);
    shown_ = shown;
    changes_.shown = shown;
  }
  void setCaption(std::string caption) {
    std::lock_guard lock(mutex_);
    caption_ = caption;
    changes_.caption = std::move(caption);
  }
  // The window's place, null while there is no window.
  std::optional<WindowPlace> where() {
    std::lock_guard lock(mutex_);
    if (!open_) return std::nullopt;
    return place_;
  }

  // The window's side. What a new window starts with: the place put before
  // it was made, if any, its visibility and caption.
  WindowChanges opening() {
    std::lock_guard lock(mutex_);
    WindowChanges first{changes_.place, shown_, caption_};
    changes_ = {};
    return first;
  }
  WindowChanges take() {
    std::lock_guard lock(mutex_);
    return std::exchange(changes_, {});
  }
  // Where the window stands, as its system says; a change asked for since
  // is newer and stays.
  void report(WindowPlace place) {
    std::lock_guard lock(mutex_);
    open_ = true;
    if (!changes_.place) place_ = place;
  }
  void closed() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }

 private:
  std::mutex mutex_;
  WindowPlace place_;
  bool shown_ = true;
  std::string caption_;
  bool open_ = false;
  WindowChanges changes_;
};

}  // namespace mdm
