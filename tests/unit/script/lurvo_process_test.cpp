// lurvo in situations a case folder cannot set up: special files, a terminal
// on standard output, inputs made at run time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "process.hpp"

namespace {

namespace fs = std::filesystem;

support::Command lurvo(std::vector<std::string> args, const std::string& scenario = "") {
  support::Command command;
  command.program = support::programPath("lurvo");
  command.args = std::move(args);
  command.env = {{"LD_LIBRARY_PATH", (support::buildDir() / "doubles").string()},
                 {"MDM_DOUBLE_SCENARIO", scenario},
                 {"MDM_DOUBLE_LOG", ""}};
  return command;
}

TEST(Lurvo, ReadErrorAfterOpenEndsWithStatus3) {
  // Reading this process's memory at offset 0 fails with EIO once opened.
  support::Output run = support::runSeparate(lurvo({"/proc/self/mem"}));
  EXPECT_EQ("", run.out);
  EXPECT_EQ("error: can't read input file /proc/self/mem\n", run.err);
  EXPECT_EQ(3, run.status);
}

TEST(Lurvo, UnreadableFileCannotBeOpened) {
  support::TempDir temp;
  fs::path script = temp.path() / "locked.mci";
  support::writeFile(script, "open cdaudio\n");
  fs::permissions(script, fs::perms::none);
  support::Command command = lurvo({script.string()});
  // Root reads files whatever their mode: lurvo then runs as nobody, and the
  // folder lets nobody through, so that only the file's own mode refuses it.
  if (::geteuid() == 0) {
    const char* setpriv = "/usr/bin/setpriv";
    if (::access(setpriv, X_OK) != 0) GTEST_SKIP() << "no setpriv to run lurvo as another user";
    fs::permissions(temp.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    command.args.insert(command.args.begin(),
                        {"--reuid=65534", "--regid=65534", "--clear-groups", command.program});
    command.program = setpriv;
    support::Command usage = command;
    usage.args.pop_back();
    if (support::runSeparate(usage).status != 1)
      GTEST_SKIP() << "nobody cannot run the built lurvo where the build is";
  }
  support::Output run = support::runSeparate(command);
  EXPECT_EQ("error: can't open input file " + script.string() + "\n", run.err);
  EXPECT_EQ(2, run.status);
}

TEST(Lurvo, MissingFileIsNotCreated) {
  support::TempDir temp;
  fs::path script = temp.path() / "none.mci";
  EXPECT_EQ(2, support::runSeparate(lurvo({script.string()})).status);
  EXPECT_FALSE(fs::exists(script));
}

TEST(Lurvo, ReadsAScriptFromAFifo) {
  support::TempDir temp;
  fs::path fifo = temp.path() / "script.fifo";
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  pid_t writer = ::fork();
  if (writer == 0) {
    int fd = ::open(fifo.c_str(), O_WRONLY);
    const char text[] = "#from a pipe\nstatus cd mode";
    ::_exit(fd >= 0 && ::write(fd, text, sizeof text - 1) == sizeof text - 1 ? 0 : 1);
  }
  support::Output run = support::runSeparate(lurvo({fifo.string()}));
  int status = 0;
  ::waitpid(writer, &status, 0);
  EXPECT_EQ("  1: [#from a pipe]\n  2: [status cd mode]\n", run.out);
  EXPECT_EQ(0, run.status);
}

TEST(Lurvo, BinaryAndHugeLinesNeverStopTheRun) {
  support::TempDir temp;
  fs::path script = temp.path() / "bad.mci";
  std::string bytes = std::string(10 * 1024 * 1024, 'z') + "\nafter\n";
  for (int c = 0; c < 128; ++c)
    if (c != '\n') bytes += static_cast<char>(c);
  support::writeFile(script, bytes);
  support::Output run = support::runCombined(lurvo({script.string()}));
  // The last line: 127 bytes from NUL up, sent and echoed as the empty text before its NUL.
  std::string want = "  1: [" + std::string(127, 'z') +
                     "]\n      -> error: line longer than 127 characters, not sent\n\n"
                     "  2: [after]\n  3: []\n";
  EXPECT_EQ(want, run.out);
  EXPECT_EQ(0, run.status);
}

TEST(Lurvo, MillionLinesEachEchoedOnceInOrder) {
  support::TempDir temp;
  fs::path script = temp.path() / "load.mci";
  fs::path scenario = temp.path() / "scenario";
  std::string text;
  const int lines = 1000000;
  for (int i = 1; i <= lines; ++i) text += i % 2 ? "status cd mode\n" : "#c\n";
  support::writeFile(script, text);
  support::writeFile(scenario, "default mciSendString 0 reply=\"stopped\"\n");
  support::Output run = support::runSeparate(lurvo({script.string()}, scenario.string()));
  ASSERT_EQ(0, run.status);
  EXPECT_EQ("", run.err);
  EXPECT_EQ("", support::checkNumberedLines(run.out, lines, [](int i) -> std::string {
              return i % 2 ? "[status cd mode]\n      -> stopped\n\n" : "[#c]\n";
            }));
}

// A pipe the caller left non-blocking: once it is full, the output waits for
// the reader instead of being dropped, on both streams.
TEST(Lurvo, NonBlockingPipeGetsEveryLine) {
  support::TempDir temp;
  fs::path script = temp.path() / "load.mci";
  fs::path scenario = temp.path() / "scenario";
  const int lines = 40000;  // several times what the pipe and lurvo's buffer hold
  std::string text;
  for (int i = 1; i <= lines; ++i) text += i % 1000 ? "#c\n" : "bad\n";
  support::writeFile(script, text);
  support::writeFile(scenario,
                     "default mciSendString 7\ndefault mciGetErrorString 0 text=\"nope\"\n");
  int ends[2];
  ASSERT_EQ(0, ::pipe2(ends, O_CLOEXEC));
  ASSERT_EQ(0, ::fcntl(ends[1], F_SETFL, O_NONBLOCK));
  const std::string program = support::programPath("lurvo");
  const std::string doubles = (support::buildDir() / "doubles").string();
  pid_t child = ::fork();
  if (child == 0) {
    ::dup2(ends[1], 1);
    ::dup2(ends[1], 2);
    ::setenv("LD_LIBRARY_PATH", doubles.c_str(), 1);
    ::setenv("MDM_DOUBLE_SCENARIO", scenario.c_str(), 1);
    ::execl(program.c_str(), "lurvo", script.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(ends[1]);
  // Nothing is read until lurvo has ended or has stalled on the full pipe
  // (what the pipe holds has stopped growing), so it meets a full
  // non-blocking pipe.
  int status = 0;
  bool ended = false;
  int held = -1;
  for (int tries = 0, still = 0; tries < 10000 && !ended && still < 50; ++tries) {
    int now = 0;
    if (::ioctl(ends[0], FIONREAD, &now) != 0) break;
    still = now > 0 && now == held ? still + 1 : 0;
    held = now;
    ended = ::waitpid(child, &status, WNOHANG) == child;
    struct timespec pause {};
    pause.tv_nsec = 1000000;
    ::nanosleep(&pause, nullptr);
  }
  std::string out;
  char block[65536];
  for (ssize_t got; (got = ::read(ends[0], block, sizeof block)) > 0;)
    out.append(block, static_cast<size_t>(got));
  ::close(ends[0]);
  if (!ended) {
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ("", support::checkNumberedLines(out, lines, [](int i) -> std::string {
              return i % 1000 ? "[#c]\n" : "[bad]\n      -> MCI error: nope\n\n";
            }));
}

// Reads from `fd` until `want` has arrived; fails after a generous deadline.
std::string readUntil(int fd, const std::string& want) {
  std::string got;
  while (got.find(want) == std::string::npos) {
    struct pollfd ready = {fd, POLLIN, 0};
    if (::poll(&ready, 1, 10000) <= 0) break;
    char chunk[256];
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    got.append(chunk, static_cast<size_t>(n));
  }
  return got;
}

TEST(Lurvo, TerminalSeesEachLineWhileTheScriptGoesOn) {
  support::TempDir temp;
  fs::path fifo = temp.path() / "script.fifo";
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  int master = -1;
  int slave = -1;
  ASSERT_EQ(0, ::openpty(&master, &slave, nullptr, nullptr, nullptr));
  struct termios raw {};
  ::tcgetattr(slave, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(slave, TCSANOW, &raw);

  support::Command command = lurvo({fifo.string()});
  pid_t child = ::fork();
  if (child == 0) {
    ::dup2(slave, 1);
    ::setenv("LD_LIBRARY_PATH", (support::buildDir() / "doubles").c_str(), 1);
    ::execl(command.program.c_str(), "lurvo", fifo.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(slave);
  int script = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(script, 0);
  // The script stays open: the echo can only arrive if lurvo writes it out
  // at the line end.
  ASSERT_EQ(13, ::write(script, "status cd x\n#", 13));
  EXPECT_EQ("  1: [status cd x]\n", readUntil(master, "]\n"));
  ASSERT_EQ(5, ::write(script, "done\n", 5));
  EXPECT_EQ("  2: [#done]\n", readUntil(master, "]\n"));
  ::close(script);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
