// fendrik with one output stream that cannot be written: a reader that went
// away, or a full device. Write errors are ignored, so the run makes all its
// calls and ends with the status it would have had anyway.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "process.hpp"

namespace {

enum class Sink { closedPipe, fullDevice };

struct Row {
  const char* name;
  const char* scenario;
  int brokenStream;  // 1 or 2; the other goes to /dev/null
  Sink sink;
  int status;
  // Lines expected in the call log, one for each call: 42 is one count query, one listing and 40
  // names.
  int calls;
};

constexpr const char* listing =
    "mmioQueryFormatCount 0 count=40\n"
    "mmioGetFormats 0 read=40 fcc=\"WAVE\" ext=\"wav\" nameLength=3 times=40\n"
    "default mmioGetFormatName 0 name=\"WAV\" bytesRead=3\n";
constexpr const char* failingNames =
    "mmioQueryFormatCount 0 count=2\n"
    "mmioGetFormats 0 read=2 fcc=\"WAVE\" ext=\"wav\" nameLength=3 times=2\n"
    "default mmioGetFormatName 6505\n";
// The listing itself fails here, so no name is asked for and the log ends after two calls.
constexpr const char* failingListing = "mmioQueryFormatCount 0 count=2\nmmioGetFormats 6505\n";

const Row rows[] = {
    {"rows to a closed pipe", listing, 1, Sink::closedPipe, 0, 42},
    {"rows to a full device", listing, 1, Sink::fullDevice, 0, 42},
    {"name errors to a closed pipe", failingNames, 2, Sink::closedPipe, 0, 4},
    {"listing error to a closed pipe", failingListing, 2, Sink::closedPipe, 2, 2},
    {"listing error to a full device", failingListing, 2, Sink::fullDevice, 2, 2},
};

// Returns the exit status, or 128 plus the signal. Failures in this process's own setup give -1,
// which no row expects, so they fail the test too.
int runWithBrokenStream(const Row& row, const std::string& scenario, const std::string& log) {
  int sink = -1;
  if (row.sink == Sink::closedPipe) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
    ::close(ends[0]);
    // With the read end closed before the fork, the pipe has no reader at all and the child's
    // first write to it already fails.
    sink = ends[1];
  } else {
    // Opening this device works, but each write to it fails for lack of space.
    sink = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  }
  if (sink < 0) return -1;
  std::string program = support::programPath("fendrik");
  std::string libraries = "LD_LIBRARY_PATH=" + (support::buildDir() / "doubles").string();
  std::string scenarioSetting = "MMIO_DOUBLE_SCENARIO=" + scenario;
  std::string logSetting = "MMIO_DOUBLE_LOG=" + log;
  // The child gets these three variables and nothing inherited. The array points into the strings
  // above, which must live until the execve.
  char* envp[] = {libraries.data(), scenarioSetting.data(), logSetting.data(), nullptr};
  char* argv[] = {program.data(), nullptr};
  pid_t child = ::fork();
  if (child == 0) {
    // The program must cope with the default disposition, whatever this process has.
    std::signal(SIGPIPE, SIG_DFL);
    // Opened for both directions because it serves as standard input and as the intact output
    // stream. That stream is 3 - brokenStream: 2 when 1 is broken, 1 when 2 is.
    int quiet = ::open("/dev/null", O_RDWR);
    if (quiet < 0 || ::dup2(quiet, 0) < 0 || ::dup2(quiet, 3 - row.brokenStream) < 0 ||
        ::dup2(sink, row.brokenStream) < 0)
      ::_exit(126);
    ::execve(program.c_str(), argv, envp);
    ::_exit(127);
  }
  ::close(sink);
  if (child < 0) return -1;
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(FendrikOutputErrors, LeaveTheRunAndItsStatusAlone) {
  support::TempDir temp;
  std::string scenario = (temp.path() / "scenario").string();
  std::filesystem::path log = temp.path() / "calls";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    support::writeFile(scenario, row.scenario);
    // Without this, a run that wrote no log could pass on the calls of the row before.
    std::filesystem::remove(log);
    EXPECT_EQ(row.status, runWithBrokenStream(row, scenario, log.string()));
    std::string calls = support::readFile(log);
    EXPECT_EQ(row.calls, std::count(calls.begin(), calls.end(), '\n')) << calls;
  }
}

}  // namespace
