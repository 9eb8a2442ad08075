/*
 * Tracks, for each device id, the one notice still waiting for work to end, and turns that end
 * into exactly one outcome: successful, failed, superseded or aborted. expect() registers an entry
 * and may start a watcher thread, which waits, calls ended() and then give(). A command brackets
 * its run with hold() and release(), so an end in between is parked in the entry and judged by
 * release(). All outcomes pass through resolve(), where the first caller removes the entry and
 * later ones find nothing. mutex_ guards the shared state but is not held while waiting on work or
 * calling the handler.
 */
#include "notifications.h"

#include <system_error>

#include "thread_end.h"

namespace mdm {

// Its address serves as its identity: resolve() compares pointers, so an entry replaced under the
// same device id can no longer produce a notice.
struct Notifications::Expected {
  Notice notice;
  bool held = false;
  // How the work ended while a command held it: 0 or an error code.
  std::optional<uint32_t> endedWhileHeld;
};

Notifications::~Notifications() {
  // No lock is taken here, since a watcher needs mutex_ to finish and the join would never return.
  for (auto& w : watchers_) {
    if (w.thread.joinable()) w.thread.join();
  }
}

void Notifications::letGo() {
  std::vector<Watcher*> all;
  {
    std::lock_guard lock(mutex_);
    for (auto& w : watchers_) all.push_back(&w);
  }
  // Joined without the lock, which a watcher's give() takes. A watcher not
  // yet telling finds no handler when it does, and ends at once. One let go
  // still marks its entry done: the entries stay.
  for (Watcher* w : all) joinOrLetGo(w->thread, w->telling && !w->done);
}

void Notifications::setHandler(MDM_NOTIFY_HANDLER handler, void* context) {
  std::lock_guard lock(mutex_);
  // Both change under one lock, so give() cannot pair a new handler with an old context.
  handler_ = handler;
  context_ = context;
}

bool Notifications::wanted() {
  std::lock_guard lock(mutex_);
  return handler_ != nullptr;
}

void Notifications::hold(uint16_t deviceId) {
  std::lock_guard lock(mutex_);
  if (auto found = expected_.find(deviceId); found != expected_.end()) found->second->held = true;
}

void Notifications::release(uint16_t deviceId, bool endsWork, bool notify,
                            std::vector<Notice>& out) {
  std::shared_ptr<Expected> expected;
  {
    std::lock_guard lock(mutex_);
    auto found = expected_.find(deviceId);
    if (found == expected_.end()) return;
    expected = found->second;
    expected->held = false;
    if (!endsWork && !expected->endedWhileHeld) return;
  }
  // Read without the lock: with held cleared above, ended() no longer writes endedWhileHeld. A
  // parked code of 5 gives a failure notice with error 5, a parked 0 a successful one.
  if (endsWork) {
    resolve(expected, notify ? MDM_NOTIFY_SUPERSEDED : MDM_NOTIFY_ABORTED, 0, out);
  } else {
    const uint32_t code = *expected->endedWhileHeld;
    resolve(expected, code == 0 ? MDM_NOTIFY_SUCCESSFUL : MDM_NOTIFY_FAILURE, code, out);
  }
}

std::shared_ptr<Notifications::Expected> Notifications::expect(Notice notice,
                                                               std::shared_ptr<Device> device,
                                                               std::shared_ptr<Waitable> work,
                                                               bool watchIt,
                                                               std::vector<Notice>& out) {
  auto expected = std::make_shared<Expected>();
  expected->notice = std::move(notice);
  std::shared_ptr<Expected> before;
  {
    std::lock_guard lock(mutex_);
    if (auto found = expected_.find(expected->notice.deviceId); found != expected_.end()) {
      before = found->second;
    }
  }
  // resolve() locks mutex_ itself, and the mutex is not recursive, so the lookup and the insertion
  // each have their own scope around it.
  if (before) resolve(before, MDM_NOTIFY_SUPERSEDED, 0, out);
  {
    std::lock_guard lock(mutex_);
    // Entered before the watcher starts, so work that ends at once still finds its entry.
    expected_[expected->notice.deviceId] = expected;
  }
  if (watchIt) watch(expected, std::move(device), std::move(work));
  return expected;
}

void Notifications::watch(std::shared_ptr<Expected> expected, std::shared_ptr<Device> device,
                          std::shared_ptr<Waitable> work) {
  std::lock_guard lock(mutex_);
  for (auto w = watchers_.begin(); w != watchers_.end();) {
    // Only finished watchers are joined under the lock: done is their last step, while a running
    // one may still need mutex_.
    if (w->done) {
      if (w->thread.joinable()) w->thread.join();
      w = watchers_.erase(w);
    } else {
      ++w;
    }
  }
  // The thread keeps a reference to this element; a list leaves it in place as others come and go.
  Watcher& watcher = watchers_.emplace_back();
  try {
    watcher.thread = std::thread([this, &watcher, expected, device, work]() mutable {
      std::string detail;
      const uint32_t code = toCode(work->wait(detail));
      // The work goes before its device: it may use what the device holds.
      work.reset();
      device.reset();
      // Kept before the notice is given, so a handler can already look up the text.
      if (code != 0) keep_(code, std::move(detail));
      std::vector<Notice> notices;
      ended(expected, code, notices);
      watcher.telling = true;
      give(notices);
      watcher.done = true;
    });
  } catch (const std::system_error&) {
    // No thread to watch with: the notice is not given, the work goes on.
    watchers_.pop_back();
    expected_.erase(expected->notice.deviceId);
  }
}

void Notifications::ended(const std::shared_ptr<Expected>& expected, uint32_t code,
                          std::vector<Notice>& out) {
  {
    std::lock_guard lock(mutex_);
    if (expected->held) {
      expected->endedWhileHeld = code;
      return;
    }
  }
  resolve(expected, code == 0 ? MDM_NOTIFY_SUCCESSFUL : MDM_NOTIFY_FAILURE, code, out);
}

void Notifications::resolve(const std::shared_ptr<Expected>& expected, uint32_t result,
                            uint32_t error, std::vector<Notice>& out) {
  std::lock_guard lock(mutex_);
  auto found = expected_.find(expected->notice.deviceId);
  if (found == expected_.end() || found->second != expected) return;
  expected_.erase(found);
  Notice notice = expected->notice;
  notice.result = result;
  notice.error = error;
  out.push_back(std::move(notice));
}

void Notifications::give(const std::vector<Notice>& notices) {
  MDM_NOTIFY_HANDLER handler;
  void* context;
  {
    std::lock_guard lock(mutex_);
    // Copied so that the handler runs unlocked and may itself call in here, for example to replace
    // the handler; the rest of this batch still goes to the copied one.
    handler = handler_;
    context = context_;
  }
  if (handler == nullptr) return;
  for (const Notice& n : notices) {
    MDM_NOTIFICATION record{};
    record.hwndCallback = n.window;
    record.ulUserParm = n.user;
    record.usDeviceID = n.deviceId;
    record.ulResult = n.result;
    record.ulError = n.error;
    // Borrowed from the notice, so these pointers hold only while it lives.
    record.pszDevice = n.device.c_str();
    record.pszCommand = n.command.c_str();
    record.ulPosition = n.position;
    handler(&record, context);
  }
}

}  // namespace mdm
