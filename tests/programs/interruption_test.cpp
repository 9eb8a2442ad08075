// lurvo as a process under interruption and on streams that wait: a signal
// during a command that does not end, a script fed one line at a time, and a
// pipe its parent enlarged. Every wait for the child has a deadline, so a
// program that holds its output back fails the test instead of hanging it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "process.hpp"

extern char** environ;

namespace {

constexpr int deadlineMs = 20000;

// The double answers open, fails "bad" with a text, and holds "play cd wait"
// until a signal ends the process.
constexpr const char* heldScenario =
    "mciSendString 0 reply=\"1\"\nmciSendString 7\nmciGetErrorString 0 text=\"nope\"\n"
    "mciSendString 0 hold=1\n";
constexpr const char* heldScript = "open cdaudio alias cd\n#c\nbad\nplay cd wait\nstatus cd mode\n";
constexpr const char* heldOut =
    "  1: [open cdaudio alias cd]\n      -> 1\n\n  2: [#c]\n  3: [bad]\n  4: [play cd wait]\n";
constexpr const char* heldErr = "      -> MCI error: nope\n\n";
constexpr const char* heldCombined =
    "  1: [open cdaudio alias cd]\n      -> 1\n\n  2: [#c]\n  3: [bad]\n      -> MCI error: "
    "nope\n\n"
    "  4: [play cd wait]\n";

struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) == 0) {
      read = ends[0];
      write = ends[1];
    }
  }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  void closeRead() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  void closeWrite() {
    if (write >= 0) ::close(write);
    write = -1;
  }
};

// lurvo on the double. `fds` are the child's descriptors 0 to 3 (-1: /dev/null,
// or nothing for 3); `log` goes in MDM_DOUBLE_LOG.
pid_t startLurvo(const std::string& script, const std::string& scenario, const std::string& log,
                 const int (&fds)[4]) {
  std::string program = support::programPath("lurvo");
  std::vector<std::string> settings = {
      "LD_LIBRARY_PATH=" + (support::buildDir() / "doubles").string(),
      "MDM_DOUBLE_SCENARIO=" + scenario, "MDM_DOUBLE_LOG=" + log};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text = *entry;
    if (!text.starts_with("LD_LIBRARY_PATH=") && !text.starts_with("MDM_DOUBLE_"))
      settings.emplace_back(text);
  }
  std::vector<char*> envp;
  for (std::string& setting : settings) envp.push_back(setting.data());
  envp.push_back(nullptr);
  std::string argument = script;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t child = ::fork();
  if (child == 0) {
    // The program must cope with the default dispositions, whatever this process has.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(signal, SIG_DFL);
    // The faults some runs end with leave no core behind.
    rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    int quiet = ::open("/dev/null", O_RDWR);
    int moved[4];
    for (int fd = 0; fd < 4; ++fd) {
      moved[fd] = fds[fd] < 0 ? (fd < 3 ? quiet : -1) : ::fcntl(fds[fd], F_DUPFD_CLOEXEC, 10);
    }
    for (int fd = 0; fd < 4; ++fd) {
      if (moved[fd] >= 0 && ::dup2(moved[fd], fd) < 0) ::_exit(126);
    }
    ::execve(program.c_str(), argv, envp.data());
    ::_exit(127);
  }
  return child;
}

// Reads until `size` bytes have come (or the end, or the deadline).
std::string readBytes(int fd, size_t size) {
  std::string text;
  char block[4096];
  while (text.size() < size) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, deadlineMs) != 1) break;
    ssize_t got = ::read(fd, block, std::min(sizeof block, size - text.size()));
    if (got <= 0) break;
    text.append(block, static_cast<size_t>(got));
  }
  return text;
}

std::string readToEnd(int fd) { return readBytes(fd, SIZE_MAX); }

// Reads the call log until a line holds `text`.
bool awaitCall(int fd, std::string_view text) {
  std::string log;
  while (log.find(text) == std::string::npos) {
    std::string more = readBytes(fd, 1);
    if (more.empty()) return false;
    log += more;
  }
  return true;
}

// The exit status, or 128 + the signal; -1 when the child outlives the deadline.
int awaitExit(pid_t child) {
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  if (pidfd >= 0) {
    pollfd done{pidfd, POLLIN, 0};
    int ready = ::poll(&done, 1, deadlineMs);
    ::close(pidfd);
    if (ready != 1) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
      return -1;
    }
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

enum class Streams { files, pipes, onePipe };

struct SignalRow {
  const char* name;
  int signal;
  Streams streams;
  int commentsBefore;  // comment lines ahead of the script: output that outgrows the buffer
};

const SignalRow signalRows[] = {
    {"SIGINT, output to files", SIGINT, Streams::files, 0},
    {"SIGTERM, output to pipes", SIGTERM, Streams::pipes, 0},
    {"SIGHUP, both streams on one pipe", SIGHUP, Streams::onePipe, 0},
    {"SIGTERM, both streams on one pipe", SIGTERM, Streams::onePipe, 0},
    {"SIGINT after output larger than the buffer, to files", SIGINT, Streams::files, 30000},
    {"SIGTERM after output larger than the buffer, on one pipe", SIGTERM, Streams::onePipe, 30000},
};

std::string numberedComments(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about "#" + string.
    text += '#';
    text += std::to_string(i);
    text += '\n';
  }
  return text;
}

// What lurvo writes for `comments` comment lines and then `tail`, a text
// numbered from 1 that is renumbered after them.
std::string afterComments(int comments, const std::string& tail) {
  std::string text;
  char number[16];
  for (int i = 1; i <= comments; ++i) {
    std::snprintf(number, sizeof number, "%3d", i);
    text += std::string(number) + ": [#" + std::to_string(i) + "]\n";
  }
  size_t at = 0;
  while (at < tail.size()) {
    size_t end = tail.find('\n', at) + 1;
    std::string line = tail.substr(at, end - at);
    int n = 0;
    if (std::sscanf(line.c_str(), "%3d: [", &n) == 1 && line.find(": [") == 3) {
      std::snprintf(number, sizeof number, "%3d", n + comments);
      line = number + line.substr(3);
    }
    text += line;
    at = end;
  }
  return text;
}

// "" when the texts are equal; else where they part, and what each holds there.
std::string difference(const std::string& expected, const std::string& actual) {
  if (expected == actual) return "";
  size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  size_t from = at < 60 ? 0 : at - 60;
  return "byte " + std::to_string(at) + " of " + std::to_string(actual.size()) + " (expected " +
         std::to_string(expected.size()) + "): expected ..." +
         support::visible(expected.substr(from, 120)) + "... got ..." +
         support::visible(actual.substr(from, 120)) + "...";
}

TEST(Interruption, WholeLinesWrittenOutThenTheSignalEndsTheRun) {
  for (const SignalRow& row : signalRows) {
    SCOPED_TRACE(row.name);
    support::TempDir temp;
    const auto dir = temp.path();
    support::writeFile(dir / "scenario", heldScenario);
    support::writeFile(dir / "s.mci", numberedComments(row.commentsBefore) + heldScript);
    Pipe log;
    Pipe out;
    Pipe err;
    int outFile = -1;
    int errFile = -1;
    int fds[4] = {-1, -1, -1, log.write};
    if (row.streams == Streams::files) {
      outFile = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      errFile = ::open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      fds[1] = outFile;
      fds[2] = errFile;
    } else {
      // Room for all the output: the pipes are read only after the signal.
      ::fcntl(out.write, F_SETPIPE_SZ, 1 << 20);
      fds[1] = out.write;
      fds[2] = row.streams == Streams::onePipe ? out.write : err.write;
    }
    pid_t child =
        startLurvo((dir / "s.mci").string(), (dir / "scenario").string(), "/dev/fd/3", fds);
    ASSERT_GT(child, 0);
    log.closeWrite();
    out.closeWrite();
    err.closeWrite();
    if (outFile >= 0) ::close(outFile);
    if (errFile >= 0) ::close(errFile);
    // The call is logged before it holds: from here on lurvo is inside it.
    EXPECT_TRUE(awaitCall(log.read, "command=\"play cd wait\""));
    ::kill(child, row.signal);
    std::string first;
    std::string second;
    if (row.streams != Streams::files) first = readToEnd(out.read);
    if (row.streams == Streams::pipes) second = readToEnd(err.read);
    EXPECT_EQ(128 + row.signal, awaitExit(child));
    if (row.streams == Streams::files) {
      first = support::readFile(dir / "out");
      second = support::readFile(dir / "err");
    }
    if (row.streams == Streams::onePipe) {
      EXPECT_EQ("", difference(afterComments(row.commentsBefore, heldCombined), first));
    } else {
      EXPECT_EQ("", difference(afterComments(row.commentsBefore, heldOut), first));
      EXPECT_EQ(heldErr, second);
    }
  }
}

struct FaultRow {
  const char* fault;  // the double's fault= word
  int signal;
};

const FaultRow faultRows[] = {
    {"SEGV", SIGSEGV}, {"BUS", SIGBUS},          {"FPE", SIGFPE},          {"ILL", SIGILL},
    {"ABRT", SIGABRT}, {"thread:SEGV", SIGSEGV}, {"thread:ABRT", SIGABRT},
};

TEST(Interruption, AFaultInACommandWritesOutTheWholeLinesAndEndsTheRunByItsSignal) {
  for (const FaultRow& row : faultRows) {
    SCOPED_TRACE(row.fault);
    support::TempDir temp;
    const auto dir = temp.path();
    std::string scenario = heldScenario;
    scenario.replace(scenario.find("hold=1"), 6, std::string("fault=") + row.fault);
    support::writeFile(dir / "scenario", scenario);
    support::writeFile(dir / "s.mci", heldScript);
    // Files: output nobody reads until the run ends, which a fault lost.
    const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const int err = ::open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    int fds[4] = {-1, out, err, -1};
    pid_t child = startLurvo((dir / "s.mci").string(), (dir / "scenario").string(), "", fds);
    ASSERT_GT(child, 0);
    ::close(out);
    ::close(err);
    EXPECT_EQ(128 + row.signal, awaitExit(child));
    EXPECT_EQ("", difference(heldOut, support::readFile(dir / "out")));
    EXPECT_EQ(heldErr, support::readFile(dir / "err"));
  }
}

TEST(Streams, ScriptFedOneLineAtATimeGetsEachReplyBeforeTheNext) {
  support::TempDir temp;
  const auto dir = temp.path();
  support::writeFile(dir / "scenario",
                     "mciSendString 0 reply=\"1\"\nmciSendString 7\n"
                     "mciGetErrorString 0 text=\"nope\"\nmciSendString 0 reply=\"stopped\"\n");
  struct Step {
    const char* line;
    const char* output;  // both streams, on one pipe
  };
  const Step steps[] = {
      {"open cdaudio alias cd\n", "  1: [open cdaudio alias cd]\n      -> 1\n\n"},
      {"#c\n", "  2: [#c]\n"},
      {"bad\r\n", "  3: [bad]\n      -> MCI error: nope\n\n"},
      {"status cd mode\n", "  4: [status cd mode]\n      -> stopped\n\n"},
  };
  Pipe script;
  Pipe out;
  int fds[4] = {script.read, out.write, out.write, -1};
  pid_t child = startLurvo("/dev/stdin", (dir / "scenario").string(), "", fds);
  ASSERT_GT(child, 0);
  script.closeRead();
  out.closeWrite();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.line);
    ASSERT_EQ(static_cast<ssize_t>(std::strlen(step.line)),
              ::write(script.write, step.line, std::strlen(step.line)));
    // Nothing more is written until this is read: held output would stall here.
    EXPECT_EQ(support::visible(step.output),
              support::visible(readBytes(out.read, std::strlen(step.output))));
  }
  script.closeWrite();
  EXPECT_EQ("", readToEnd(out.read));
  EXPECT_EQ(0, awaitExit(child));
}

TEST(Streams, PipeTheParentEnlargedIsNotShrunk) {
  support::TempDir temp;
  const auto dir = temp.path();
  const int lines = 30000;  // about 360 KiB of output: more than lurvo's own buffer
  support::writeFile(dir / "s.mci", numberedComments(lines));
  Pipe out;
  const int size = 1 << 20;
  ASSERT_EQ(size, ::fcntl(out.write, F_SETPIPE_SZ, size));
  int fds[4] = {-1, out.write, -1, -1};
  pid_t child = startLurvo((dir / "s.mci").string(), "", "", fds);
  ASSERT_GT(child, 0);
  out.closeWrite();
  // Read only once lurvo has ended, as a parent relying on its pipe's size may.
  EXPECT_EQ(0, awaitExit(child));
  EXPECT_EQ(size, ::fcntl(out.read, F_GETPIPE_SZ));
  EXPECT_EQ("", difference(afterComments(lines, ""), readToEnd(out.read)));
}

}  // namespace
