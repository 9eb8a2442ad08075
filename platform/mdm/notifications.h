// Notifications of commands given with notify: the process's handler, and
// the work on each device that a notification still waits for, watched on a
// thread of its own until it ends.
#pragma once

#include <mediactl/mdmnotify.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device.h"
#include "language/errors.h"
#include "waitable.h"

namespace mdm {

// A notification before it is given.
struct Notice {
  uint32_t window = 0;
  uint32_t user = 0;
  uint16_t deviceId = 0;
  std::string device;
  std::string command;
  uint32_t result = MDM_NOTIFY_SUCCESSFUL;
  uint32_t error = 0;
  uint32_t position = 0;  // a mark's or cue point's
};

class Notifications {
 public:
  // The work a notice waits for, once it is expected.
  struct Expected;
  // Keeps the text of a failure's code for mciGetErrorString; called on a
  // watcher's thread, without this class's lock.
  using KeepDetail = std::function<void(uint32_t code, std::string detail)>;

  explicit Notifications(KeepDetail keep) : keep_(std::move(keep)) {}
  // Waits for the watchers: the work they watch must have been ended first.
  ~Notifications();

  // As the process exits, once the handler is cleared and the work ended:
  // the watchers are joined, but for those in a handler, which are let go,
  // unwaited for (one may have called exit(), another may never return).
  // No thread is left to end under the exit's checks (LeakSanitizer's
  // among them) that need not be. The object must then never be destroyed.
  void letGo();

  void setHandler(MDM_NOTIFY_HANDLER handler, void* context);
  // Whether a notice would be heard: without a handler none is kept.
  bool wanted();

  // A command on the device begins: if the work expected there ends
  // meanwhile, the command's end decides what that means.
  void hold(uint16_t deviceId);
  // The command ended. If it ended the work (`endsWork`: it succeeded and
  // stops, moves or replaces it), the notice says superseded when the
  // command itself asked for notify, else aborted. Otherwise a work that
  // ended meanwhile ended by itself. Notices to give go to `out`.
  void release(uint16_t deviceId, bool endsWork, bool notify, std::vector<Notice>& out);

  // `notice` is given when `work` ends: on a watcher's thread, or, when
  // `watch` is false, by the caller who waits for it and calls ended(). A
  // notice still expected on the device is superseded, into `out`.
  std::shared_ptr<Expected> expect(Notice notice, std::shared_ptr<Device> device,
                                   std::shared_ptr<Waitable> work, bool watch,
                                   std::vector<Notice>& out);
  // The work ended with `code` (0 for success); its notice goes to `out`
  // unless a command already gave one.
  void ended(const std::shared_ptr<Expected>& expected, uint32_t code, std::vector<Notice>& out);

  // Outside the manager's lock.
  void give(const std::vector<Notice>& notices);

 private:
  struct Watcher {
    std::thread thread;
    std::atomic<bool> telling{false};  // in give(): perhaps in the handler
    std::atomic<bool> done{false};
  };
  void watch(std::shared_ptr<Expected> expected, std::shared_ptr<Device> device,
             std::shared_ptr<Waitable> work);
  // Resolves `expected` with `result`, if it is still the one of its device.
  void resolve(const std::shared_ptr<Expected>& expected, uint32_t result, uint32_t error,
               std::vector<Notice>& out);

  KeepDetail keep_;
  std::mutex mutex_;
  MDM_NOTIFY_HANDLER handler_ = nullptr;
  void* context_ = nullptr;
  std::map<uint16_t, std::shared_ptr<Expected>> expected_;
  std::list<Watcher> watchers_;
};

}  // namespace mdm
