// What a command given with notify tells the handler, and when: at once for
// a command without lasting work, when its work ends by itself, or when
// another command ends that work first.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_clock.h"
#include "manager.h"

namespace mdm {
namespace {

using namespace std::chrono_literals;

// Work that lasts until the test ends it, or a command on its device does.
class Work final : public Waitable {
 public:
  Err wait(std::string& detail) override {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return ended_; });
    detail = detail_;
    return result_;
  }
  void end(Err result = Err::Ok, std::string detail = {}) {
    std::lock_guard lock(mutex_);
    if (ended_) return;
    ended_ = true;
    result_ = result;
    detail_ = std::move(detail);
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false;
  Err result_ = Err::Ok;
  std::string detail_;
};

// The newest work of the stage device, for the test to end.
std::mutex stageMutex;
std::shared_ptr<Work> stageWork;

std::shared_ptr<Work> newestWork() {
  std::lock_guard lock(stageMutex);
  return stageWork;
}

// A device whose play and record last until ended; stop, pause, seek and a
// door that opens end them, as on a real device; a resume goes on with them.
class StageDevice final : public Device {
 public:
  ~StageDevice() override { shutdown(); }
  Err execute(const ParsedCommand& command, Reply& reply) override {
    switch (command.command->verb) {
      case Verb::Play:
      case Verb::Record:
        shutdown();
        current_ = started_ = std::make_shared<Work>();
        {
          std::lock_guard lock(stageMutex);
          stageWork = current_;
        }
        return Err::Ok;
      case Verb::Stop:
      case Verb::Pause:
      case Verb::Seek:
        shutdown();
        return Err::Ok;
      case Verb::Set:
        if (command.has(Item::Door)) shutdown();
        return Err::Ok;
      case Verb::Resume:
        // A play that goes on is the work a resume hands out.
        started_ = current_;
        return current_ ? Err::Ok : Err::UnsupportedFunction;
      case Verb::Status:
        reply.append(current_ ? "playing" : "stopped");
        return Err::Ok;
      default:
        return Err::UnsupportedFunction;
    }
  }
  std::shared_ptr<Waitable> waitable() override { return std::exchange(started_, nullptr); }
  void shutdown() override {
    if (current_) current_->end();
    current_ = nullptr;
  }

 private:
  std::shared_ptr<Work> current_, started_;
};

OpenResult openStage(std::string_view, OpenContext&) {
  OpenResult result;
  result.device = std::make_unique<StageDevice>();
  return result;
}

constexpr DeviceType kStage[]{{"stage", "Stage", {}, openStage}};

// What the handler heard, one line each: "DEVICE COMMAND RESULT" with the
// window, user parameter and error code when they are not 0.
class Heard {
 public:
  static void hear(const MDM_NOTIFICATION* n, void* context) {
    auto& self = *static_cast<Heard*>(context);
    std::string line =
        std::string(n->pszDevice) + " " + n->pszCommand + " " + resultName(n->ulResult);
    if (n->hwndCallback != 0) line += " window " + std::to_string(n->hwndCallback);
    if (n->ulUserParm != 0) line += " user " + std::to_string(n->ulUserParm);
    if (n->ulError != 0) line += " error " + std::to_string(n->ulError);
    std::lock_guard lock(self.mutex_);
    self.lines_.push_back(line);
    self.changed_.notify_all();
  }
  // Waits a while for the count of lines to reach `count`.
  std::vector<std::string> take(size_t count = 0) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [&] { return lines_.size() >= count; });
    return std::exchange(lines_, {});
  }

 private:
  static std::string resultName(uint32_t result) {
    switch (result) {
      case MDM_NOTIFY_SUCCESSFUL:
        return "successful";
      case MDM_NOTIFY_SUPERSEDED:
        return "superseded";
      case MDM_NOTIFY_ABORTED:
        return "aborted";
      case MDM_NOTIFY_FAILURE:
        return "failure";
    }
    return "result " + std::to_string(result);
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

class NotificationsTest : public ::testing::Test {
 protected:
  NotificationsTest() {
    {
      std::lock_guard lock(stageMutex);
      stageWork = nullptr;
    }
    env_.home = "/home/me";
    manager_.drivers().add(kStage);
    manager_.setNotifyHandler(&Heard::hear, &heard_);
  }

  uint32_t send(const std::string& command, uint32_t window = 0, uint32_t user = 0) {
    char reply[64];
    return manager_.sendString(command.c_str(), reply, sizeof reply, window, user);
  }

  Environment env_;
  test::FakeClock clock_;
  Manager manager_{env_, clock_};
  Heard heard_;
};

struct Step {
  std::string command;
  std::vector<std::string> heard;  // as the command returns
};

TEST_F(NotificationsTest, ACommandThatEndsTheWorkTellsHowBeforeItReturns) {
  const std::vector<Step> steps{
      {"open stage alias s notify", {"s open successful"}},
      {"status s mode notify", {"s status successful"}},
      {"play s notify", {}},
      {"status s mode", {}},
      {"set s audio volume 50", {}},
      {"stop s", {"s play aborted"}},
      {"play s notify", {}},
      {"play s notify", {"s play superseded"}},
      {"pause s notify", {"s play superseded", "s pause successful"}},
      {"play s", {}},
      {"play s notify", {}},
      {"seek s to start", {"s play aborted"}},
      {"play s notify", {}},
      {"set s door open", {"s play aborted"}},
      // A command that fails tells nothing and leaves the work's notice be.
      {"play s notify", {}},
      {"cue s notify", {}},
      {"seek t to start notify", {}},
      // A command that takes the work on as its own supersedes its notice.
      {"resume s notify", {"s play superseded"}},
      {"close s", {"s resume aborted"}},
  };
  for (const Step& step : steps) {
    send(step.command);
    EXPECT_EQ(heard_.take(), step.heard) << step.command;
  }
}

TEST_F(NotificationsTest, WorkThatEndsByItselfIsToldFromItsWatcher) {
  ASSERT_EQ(send("open stage alias s"), 0u);
  ASSERT_EQ(send("play s notify", 5, 6), 0u);
  newestWork()->end();
  EXPECT_EQ(heard_.take(1), std::vector<std::string>{"s play successful window 5 user 6"});

  ASSERT_EQ(send("play s notify"), 0u);
  newestWork()->end(Err::FileReadFailed, "Damaged at 40 ms (bad data): m.mkv.");
  const uint32_t code = toCode(Err::FileReadFailed);
  EXPECT_EQ(heard_.take(1),
            std::vector<std::string>{"s play failure error " + std::to_string(code)});
  char text[128];
  ASSERT_EQ(manager_.errorString(code, text, sizeof text), 0u);
  EXPECT_STREQ(text, "Damaged at 40 ms (bad data): m.mkv.");

  // Nothing is told without a handler, and the work goes on as ever.
  manager_.setNotifyHandler(nullptr, nullptr);
  ASSERT_EQ(send("play s notify"), 0u);
  newestWork()->end();
  EXPECT_EQ(send("stop s notify"), 0u);
  manager_.setNotifyHandler(&Heard::hear, &heard_);
  EXPECT_EQ(heard_.take(), std::vector<std::string>{});
}

TEST_F(NotificationsTest, WaitedWorkIsToldBeforeTheCommandReturns) {
  ASSERT_EQ(send("open stage alias s"), 0u);
  std::thread waiter([&] { EXPECT_EQ(send("play s wait notify", 3), 0u); });
  while (!newestWork()) std::this_thread::sleep_for(1ms);
  newestWork()->end();
  waiter.join();
  EXPECT_EQ(heard_.take(), std::vector<std::string>{"s play successful window 3"});

  // A stop from another thread ends the waited play: aborted.
  std::shared_ptr<Work> before = newestWork();
  std::thread stopped([&] { EXPECT_EQ(send("play s wait notify"), 0u); });
  while (newestWork() == before) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(send("stop s"), 0u);
  stopped.join();
  EXPECT_EQ(heard_.take(), std::vector<std::string>{"s play aborted"});
}

TEST_F(NotificationsTest, MessagesAndCloseAllTellTheirWindows) {
  MCI_OPEN_PARMS open{};
  open.hwndCallback = 11;
  open.pszDeviceType = "stage";
  ASSERT_EQ(manager_.sendCommand(0, MCI_OPEN, MCI_WAIT | 0x1, &open, 12), 0u);
  EXPECT_EQ(heard_.take(), std::vector<std::string>{"stage open successful window 11 user 12"});
  ASSERT_EQ(send("play stage notify"), 0u);
  MCI_GENERIC_PARMS close{13};
  ASSERT_EQ(manager_.sendCommand(open.usDeviceID, MCI_CLOSE, 0x1, &close, 0), 0u);
  EXPECT_EQ(heard_.take(), (std::vector<std::string>{"stage play superseded",
                                                     "stage close successful window 13"}));

  ASSERT_EQ(send("open stage alias a"), 0u);
  ASSERT_EQ(send("play a notify"), 0u);
  ASSERT_EQ(send("close all"), 0u);
  EXPECT_EQ(heard_.take(), std::vector<std::string>{"a play aborted"});
}

}  // namespace
}  // namespace mdm
