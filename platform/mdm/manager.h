// The media device manager: interprets command strings and messages, keeps
// the open devices, and remembers the last detailed text of each error code.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "clock.h"
#include "device.h"
#include "language/errors.h"
#include "language/reply.h"
#include "language/tokenizer.h"
#include "loading/driver_loader.h"
#include "notifications.h"
#include "position_advice.h"
#include "registry.h"
#include "settings/config.h"

namespace mdm {

// The text for a device's file name or alias past what the registry holds;
// `what` names which.
std::string tooLong(std::string_view name, std::string_view what);

class Manager final : private OpenContext {
 public:
  // Reads the process environment when the configuration is first needed;
  // loads the drivers from beside the library.
  Manager();
  // For tests: a fixed environment and clock, and only the device types that
  // are added to drivers().
  Manager(const Environment& env, Clock& clock);
  // Ends the work as the process ends: see end().
  ~Manager() override;

  // For the process's exit: end(), and the threads that watch for notices
  // are left to run out, unwaited for (one may be the thread that exits, from
  // its handler). The manager itself stays whole for threads still in it.
  void endForExit();

  // A reply that does not fit `replyLength` with its NUL is ParameterOverflow.
  // Only queries and open reply, and open checks the room before it opens,
  // so a command that fails this way has changed nothing. On any error
  // nothing is written to `reply`.
  // A command given with notify tells the notification handler how it ended,
  // with `window` and `user` as the caller gave them.
  uint32_t sendString(const char* command, char* reply, uint32_t replyLength, uint32_t window = 0,
                      uint32_t user = 0);
  // The text of `code`, cut to the buffer and NUL-terminated.
  uint32_t errorString(uint32_t code, char* text, uint32_t length);
  uint32_t sendCommand(uint16_t deviceId, uint16_t message, uint32_t flags, void* parameters,
                       uint32_t user = 0);
  uint32_t querySysValue(uint32_t index, void* value);
  // The ID of the open device called `name`, 0 for none (or null).
  uint16_t deviceId(const char* name);

  DriverLoader& drivers() { return drivers_; }
  // Once the process is ending none is set.
  void setNotifyHandler(MDM_NOTIFY_HANDLER handler, void* context);

 private:
  const ConfigResult& config() override;
  Clock& clock() override { return clock_; }

  // What a command given with wait waits for once the lock is released; the
  // device is held too, so that a close meanwhile cannot pull it away. The
  // work goes first (members go in reverse): it may use what its device holds.
  struct PendingWait {
    std::shared_ptr<Device> device;
    std::shared_ptr<Waitable> work;
    std::shared_ptr<Notifications::Expected> notice;  // when given with notify too
  };
  // One command string: who sent it, what it leaves to wait for, and the
  // notifications to give once the lock is released.
  struct Call {
    uint32_t window = 0;
    uint32_t user = 0;
    std::string_view text;  // the command string, when it is one
    PendingWait pending;
    std::vector<Notice> notices;
    uint16_t autoOpened = 0;  // a device this command opened for itself
    bool queued = false;      // an acquire with queue waits for a release
  };
  uint32_t interpret(const char* command, char* reply, uint32_t replyLength, Call& call);
  Err run(std::string_view command, Reply& reply, uint32_t replyLength, Call& call);
  // A device command's run, with what it does to the notification its
  // device's work still owes.
  Err runOnDevice(const CommandDef& def, const ParsedCommand& parsed, OpenDevice& device,
                  std::string_view name, Reply& reply, Call& call);
  // A notice of the command `command` on `id`, known as `device`.
  static Notice noticeOf(const Call& call, uint16_t id, std::string_view device,
                         std::string_view command);
  // Ends the device's work, then forgets the device; the notice its work
  // owed goes to `notices`, aborted, or superseded when the close was
  // given with notify.
  void close(uint16_t id, bool notify, std::vector<Notice>& notices);
  void closeAll(bool notify, std::vector<Notice>& notices);
  Err open(const Tokens& tokens, Reply& reply, uint32_t replyLength, Call& call);
  // load: the file checked as an open checks it, then in place of what the
  // device held, with the settings it was given.
  Err load(const ParsedCommand& parsed, OpenDevice& device, std::string_view file, Call& call);
  // Gives a device that opened empty, or was loaded, the sets it had.
  void replaySettings(const OpenDevice& device);
  // A set given to a device that takes its file with load, kept for the next.
  void keepSetting(OpenDevice& device, std::string_view text);
  // The Windows dialect: a command to a type's name that nothing opened
  // opens that type's device for itself, closed once the command's work ends.
  // `device` stays null, with Ok, when `name` is no type's.
  Err autoOpen(std::string_view name, Call& call, OpenDevice*& device);
  // Closes the devices opened so whose work has ended.
  void closeAutoOpened(std::vector<Notice>& notices);
  // acquire and release among the devices that share one file or drive.
  Err acquire(const ParsedCommand& parsed, const OpenDevice& device, Call& call);
  void release(uint16_t id);
  // DeviceInUse, its text naming the holder, when another device holds
  // `device`'s file or drive for exclusive use.
  Err heldElsewhere(const OpenDevice& device);
  // setpositionadvise and setcuepoint; the marks are told from a thread of
  // their own, which runs while any device has some.
  Err adviseOn(const ParsedCommand& parsed, const OpenDevice& device, Call& call);
  // The device's position as a number in its time format; false in a time
  // format of fields (msf, tmsf, hms, smpte) or when it cannot say.
  bool numericPosition(const OpenDevice& device, uint64_t& position);
  // Keeps the marks of `device` right about a command that moves it: before
  // it runs, what a play passed up to a stop is told; after it, a seek or a
  // new play counts on from where it stands.
  void positionMoved(const CommandDef& def, const OpenDevice& device, bool before,
                     std::vector<Notice>& out);
  // A wait on `device`'s play ended: what it passed is told by the command.
  void waited(const std::shared_ptr<Device>& device, std::vector<Notice>& out);
  void watchPositions();
  // Joins the thread that watches positions; with `join` false it is let go
  // instead while it is in a handler, and it always is from its own thread.
  void stopWatchingPositions(bool join);
  // The host's path for a file name as a script writes it (files/host_path.h);
  // the configuration is read only for a drive letter.
  Err hostName(std::string_view written, std::string& path);
  // The detail of a failure on `path` names the file as `written` instead.
  void nameAsWritten(std::string_view written, const std::string& path);
  // masteraudio: the process's master volume and its speakers and
  // headphones, as the system values report them.
  Err masteraudio(const Tokens& tokens, Reply& reply, Call& call);
  // The master volume a device plays at: 0 while the speakers are off.
  uint32_t masterLevel();
  // The type that opens `word` when no type is given, and the element it
  // opens: TYPE!ELEMENT, a type's own name (its default device), or a file
  // whose extension the extension table knows.
  Err typeOfElement(std::string_view word, std::string& type, std::string_view& element);
  // The type the extension table gives `word`'s extension.
  Err typeOfExtension(std::string_view word, std::string& type);
  Err sysinfo(const Tokens& tokens, Reply& reply, ParsedCommand& parsed);
  // The extensions that open `type`, or every one, in the table's order.
  Err extensions(const std::optional<std::string>& type, Reply& reply);
  // The type called `name`, its driver loaded if need be.
  Err findType(std::string_view name, const DeviceType*& type);
  // CannotUseAll, its text naming `command`.
  Err cannotUseAll(std::string_view command);
  // The registry's admit, with a text that names the name or the device.
  Err admit(std::string_view name, const DeviceType& type, const DeviceIdentity& identity,
            bool shareable);
  Err openDevice(const DeviceType& type, std::string_view element, std::string_view name,
                 bool shareable, uint16_t& id);
  Err openMessage(uint32_t flags, void* parameters, Call& call);
  Err tocMessage(uint16_t deviceId, uint32_t flags, void* parameters, Call& call);
  Err closeMessage(uint16_t deviceId, uint32_t flags, void* parameters, Call& call);
  // Keeps the detail of a failed call for errorString.
  uint32_t finish(Err e);
  // The same for work that failed after its command returned.
  void keepDetail(uint32_t code, const std::string& detail);
  // Where errorString finds `code`'s detail; the lock is held.
  void storeDetail(uint32_t code, const std::string& detail);
  // Nothing is told any more, every device's work ends, with every wait on it,
  // and the devices close; every command after, and every wait it ended,
  // fails with ProcessEnding. The threads that tell notices are waited for
  // when `wait` is true, else let go: a handler may not return before the
  // process has ended.
  void end(bool wait);
  // ProcessEnding, its text saying what it ended.
  Err ending(std::string_view what);

  std::mutex mutex_;
  std::optional<Environment> env_;
  Clock& clock_;
  std::optional<ConfigResult> config_;
  // Before the registry: the drivers outlive the devices they made.
  DriverLoader drivers_;
  Registry registry_;
  std::vector<uint16_t> autoOpened_;  // by autoOpen, until their work ends
  // Devices acquired for exclusive use, and the thread that acquired each.
  std::vector<std::pair<uint16_t, std::thread::id>> exclusive_;
  std::condition_variable released_;
  bool ending_ = false;  // the process is ending: see end()
  std::map<uint16_t, PositionAdvice> advice_;
  bool watching_ = false;  // the watcher runs
  // Devices a command waits on: their marks are told by that command, in
  // order, as its wait ends.
  std::vector<const Device*> waitedOn_;
  bool stopWatching_ = false;
  std::atomic<bool> positionsTelling_{false};  // the watcher is in give()
  std::thread watcher_;
  std::string detail_;  // says more about the error being returned, if set
  std::array<std::string, 64> details_;
  // Last, so that it goes first: its watchers keep details and hold devices.
  Notifications notifications_;
};

}  // namespace mdm
