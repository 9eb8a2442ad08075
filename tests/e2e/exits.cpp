// A program that ends while libmdm has work in hand, for the exit tests. It
// plays SHORT and LONG (sound files) through libmdm.so as the configuration
// says, in one of four ways:
//   exit-in-handler  the handler of SHORT's end calls exit(7)
//   exit-at-mark     the handler of LONG's first position mark calls exit(8)
//   handler-plays-on the handler of SHORT's end plays it again once main has
//                    returned and libmdm has ended its work
//   mark-plays-on    the same, from the handler of LONG's first position mark
//   wait-at-exit     a thread waits on LONG's play as main returns
//   queue-at-exit    a thread's acquire of LONG waits in the queue behind
//                    main's as main returns
// What the handler or the thread got is printed once the process has ended
// libmdm's work, by a static object made before main.
#include <mediactl/mdm.h>
#include <mediactl/mdmnotify.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

std::mutex mutex;
std::condition_variable changed;
bool handled = false;   // the handler has begun
bool released = false;  // libmdm has ended its work
bool reported = false;  // the handler or the thread has its answer
std::string report;
std::thread waiter;

void tell(const std::string& line) {
  std::lock_guard lock(mutex);
  report += line + "\n";
  reported = true;
  changed.notify_all();
}

std::string send(const std::string& command) {
  return command + ": " + std::to_string(mciSendString(command.c_str(), nullptr, 0, 0, 0));
}

// Made before main, so gone after libmdm's own work at exit: it lets the
// handler go on, and prints what came of it.
struct AtExit {
  ~AtExit() {
    std::unique_lock lock(mutex);
    if (!handled && !waiter.joinable()) return;
    released = true;
    changed.notify_all();
    changed.wait(lock, [] { return reported; });
    lock.unlock();
    if (waiter.joinable()) waiter.join();
    std::fputs(report.c_str(), stdout);
  }
} atExit;

void exitNow(const MDM_NOTIFICATION* n, void*) {
  std::printf("%s %s %u\n", n->pszDevice, n->pszCommand, n->ulResult);
  std::exit(7);
}

void exitAtMark(const MDM_NOTIFICATION* n, void*) {
  if (n->ulResult != MDM_NOTIFY_POSITION) return;
  std::printf("%s mark %s\n", n->pszDevice, n->ulPosition % 100 == 0 ? "on the 100" : "off");
  std::exit(8);
}

void playOn(const MDM_NOTIFICATION*, void*) {
  std::unique_lock lock(mutex);
  if (handled) return;
  handled = true;
  changed.notify_all();
  changed.wait(lock, [] { return released; });
  lock.unlock();
  tell(send("play s notify"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: mdm_test_exits MODE SHORT LONG\n", stderr);
    return 2;
  }
  const std::string mode = argv[1];
  char reply[32] = "";
  for (const auto& [alias, file] : {std::pair{"s", argv[2]}, {"l", argv[3]}, {"m", argv[3]}}) {
    const std::string open = "open \"" + std::string(file) + "\" alias " + alias + " shareable";
    if (mciSendString(open.c_str(), reply, sizeof reply, 0, 0) != 0) {
      std::fprintf(stderr, "mdm_test_exits: cannot open %s\n", file);
      return 2;
    }
  }
  if (mode == "wait-at-exit") {
    waiter = std::thread([] { tell(send("play l wait")); });
    while (mciSendString("status l mode", reply, sizeof reply, 0, 0) == 0 &&
           std::string(reply) != "playing") {
      std::this_thread::yield();
    }
    return 0;
  }
  if (mode == "queue-at-exit") {
    mciSendString("acquire l exclusive", nullptr, 0, 0, 0);
    // Queued, or refused had the exit begun first: either way it fails.
    waiter = std::thread([] { tell(send("acquire m queue")); });
    return 0;
  }
  if (mode == "mark-plays-on") {
    mdmSetNotifyHandler(playOn, nullptr);
    mciSendString("setpositionadvise l on every 100", nullptr, 0, 0, 0);
    mciSendString("play l", nullptr, 0, 0, 0);
    std::unique_lock lock(mutex);
    changed.wait(lock, [] { return handled; });
    return 0;
  }
  if (mode == "exit-at-mark") {
    mdmSetNotifyHandler(exitAtMark, nullptr);
    mciSendString("setpositionadvise l on every 100 notify", nullptr, 0, 0, 0);
    mciSendString("play l", nullptr, 0, 0, 0);
    for (;;) ::pause();  // until the handler ends the process
  }
  mdmSetNotifyHandler(mode == "exit-in-handler" ? exitNow : playOn, nullptr);
  mciSendString("play s notify", nullptr, 0, 0, 0);
  if (mode == "exit-in-handler") {
    for (;;) ::pause();  // until the handler ends the process
  }
  std::unique_lock lock(mutex);
  changed.wait(lock, [] { return handled; });
  return 0;
}
