// The programs against the platform doubles with one output stream that cannot
// be written: a reader that went away, a full device, or a file at its size
// limit. Write errors are ignored, so the run goes to its end, the exit
// status is the one it would have had anyway, and the other stream is
// written whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include "process.hpp"

extern char** environ;

namespace {

// A file at its size limit (ulimit -f) refuses what goes past it.
enum class Sink { closedPipe, fullDevice, sizeLimit };

constexpr rlim_t sizeLimit = 64;

struct Row {
  const char* name;
  const char* program;
  const char* script;  // lurvo's script, or null for no argument
  const char* scenario;
  int brokenStream;  // 1 or 2; the other goes to /dev/null
  Sink sink;
  int status;
  int calls;  // calls the run makes when it goes to its end
  // What the other stream holds, checked where given (not with a size limit,
  // which would hold for it too).
  const char* other = nullptr;
};

constexpr const char* lurvoScript = "open cdaudio alias cd\n#c\nstatus cd mode\nbad\nclose cd\n";
constexpr const char* lurvoScenario =
    "default mciSendString 0 reply=\"ok\"\nmciSendString 0\nmciSendString 0\n"
    "mciSendString 7\nmciGetErrorString 0 text=\"bad\"\n";

constexpr const char* fendrikListing =
    "mmioQueryFormatCount 0 count=40\n"
    "mmioGetFormats 0 read=40 fcc=\"WAVE\" ext=\"wav\" nameLength=3 times=40\n"
    "default mmioGetFormatName 0 name=\"WAV\" bytesRead=3\n";
constexpr const char* fendrikFailingNames =
    "mmioQueryFormatCount 0 count=2\n"
    "mmioGetFormats 0 read=2 fcc=\"WAVE\" ext=\"wav\" nameLength=3 times=2\n"
    "default mmioGetFormatName 6505\n";
constexpr const char* fendrikFailingListing =
    "mmioQueryFormatCount 0 count=2\nmmioGetFormats 6505\n";

const Row rows[] = {
    {"trakkel tracks to a closed pipe", "trakkel", nullptr,
     "mciSendCommand 0 id=1\nmciSendCommand 0 toc=1,0,3000,0,0,0,0*99\n", 1, Sink::closedPipe, 0,
     3},
    {"trakkel tracks to a full device", "trakkel", nullptr,
     "mciSendCommand 0 id=1\nmciSendCommand 0 toc=1,0,3000,0,0,0,0*99\n", 1, Sink::fullDevice, 0,
     3},
    {"trakkel failed open, error to a closed pipe", "trakkel", nullptr,
     "mciSendCommand 5\nmciGetErrorString 0 text=\"gone\"\n", 2, Sink::closedPipe, 1, 2},
    {"trakkel failed request, error to a closed pipe", "trakkel", nullptr,
     "mciSendCommand 0\nmciSendCommand 5\n", 2, Sink::closedPipe, 0, 4},
    {"trakkel banner to a closed pipe, failed open reported", "trakkel", nullptr,
     "mciSendCommand 5\nmciGetErrorString 0 text=\"gone\"\n", 1, Sink::closedPipe, 1, 2,
     "MCI error: gone\n\n"},
    {"trakkel tracks to a full device, failed close reported", "trakkel", nullptr,
     "mciSendCommand 0 id=1\nmciSendCommand 0 toc=1,0,3000,0,0,0,0*99\nmciSendCommand 5\n"
     "mciGetErrorString 1\n",
     1, Sink::fullDevice, 0, 4, "error #5 has occured!\n\n"},
    {"quillop to a closed pipe", "quillop", nullptr, "", 1, Sink::closedPipe, 0, 7},
    {"quillop to a full device", "quillop", nullptr, "", 1, Sink::fullDevice, 0, 7},
    {"lurvo replies to a closed pipe", "lurvo", lurvoScript, lurvoScenario, 1, Sink::closedPipe, 0,
     5},
    {"lurvo replies to a full device", "lurvo", lurvoScript, lurvoScenario, 1, Sink::fullDevice, 0,
     5},
    {"lurvo errors to a closed pipe", "lurvo", lurvoScript, lurvoScenario, 2, Sink::closedPipe, 0,
     5},
    {"trakkel tracks past the size limit", "trakkel", nullptr,
     "mciSendCommand 0 id=1\nmciSendCommand 0 toc=1,0,3000,0,0,0,0*99\n", 1, Sink::sizeLimit, 0, 3},
    {"trakkel error past the size limit", "trakkel", nullptr,
     "mciSendCommand 5\nmciGetErrorString 0 text=\"gone\"*40\n", 2, Sink::sizeLimit, 1, 2},
    {"quillop past the size limit", "quillop", nullptr, "", 1, Sink::sizeLimit, 0, 7},
    {"fendrik listing to a closed pipe", "fendrik", nullptr, fendrikListing, 1, Sink::closedPipe, 0,
     42},
    {"fendrik listing to a full device", "fendrik", nullptr, fendrikListing, 1, Sink::fullDevice, 0,
     42},
    {"fendrik name errors to a closed pipe", "fendrik", nullptr, fendrikFailingNames, 2,
     Sink::closedPipe, 0, 4},
    {"fendrik count error to a closed pipe", "fendrik", nullptr, "mmioQueryFormatCount 6505\n", 2,
     Sink::closedPipe, 1, 1},
    {"fendrik count error to a full device", "fendrik", nullptr, "mmioQueryFormatCount 6505\n", 2,
     Sink::fullDevice, 1, 1},
    {"fendrik listing error to a closed pipe", "fendrik", nullptr, fendrikFailingListing, 2,
     Sink::closedPipe, 2, 2},
    {"fendrik listing error to a full device", "fendrik", nullptr, fendrikFailingListing, 2,
     Sink::fullDevice, 2, 2},
    {"fendrik listing past the size limit", "fendrik", nullptr, fendrikListing, 1, Sink::sizeLimit,
     0, 42},
    {"lurvo replies past the size limit", "lurvo", lurvoScript, lurvoScenario, 1, Sink::sizeLimit,
     0, 5},
    {"lurvo errors past the size limit", "lurvo", lurvoScript,
     "default mciSendString 7\ndefault mciGetErrorString 0 text=\"bad\"*40\n", 2, Sink::sizeLimit,
     0, 8},
};

int runWithBrokenStream(const Row& row, const std::string& scenario, const std::string& script,
                        const std::string& log) {
  int sink = -1;
  if (row.sink == Sink::closedPipe) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
    ::close(ends[0]);  // no reader from the start
    sink = ends[1];
  } else if (row.sink == Sink::fullDevice) {
    sink = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  } else {
    sink = ::open((std::filesystem::path(log).parent_path() / "limited").c_str(),
                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  if (sink < 0) return -1;
  // The size limit holds for every file the process writes, the call log
  // included, so the log then comes through a pipe, which has no such limit.
  int logEnds[2] = {-1, -1};
  std::string logName = log;
  if (row.sink == Sink::sizeLimit) {
    if (::pipe2(logEnds, O_CLOEXEC) != 0) return -1;
    logName = "/dev/fd/3";
  }
  const std::string otherName = (std::filesystem::path(log).parent_path() / "other").string();
  std::string program = support::programPath(row.program);
  // Built before the fork: the child only duplicates descriptors and starts the program.
  std::vector<std::string> settings = {
      "LD_LIBRARY_PATH=" + (support::buildDir() / "doubles").string(),
      "MDM_DOUBLE_SCENARIO=" + scenario, "MDM_DOUBLE_LOG=" + logName,
      "MMIO_DOUBLE_SCENARIO=" + scenario, "MMIO_DOUBLE_LOG=" + logName};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text = *entry;
    if (!text.starts_with("LD_LIBRARY_PATH=") && !text.starts_with("MDM_DOUBLE_") &&
        !text.starts_with("MMIO_DOUBLE_"))
      settings.emplace_back(text);
  }
  std::vector<char*> envp;
  for (std::string& setting : settings) envp.push_back(setting.data());
  envp.push_back(nullptr);
  std::string argument = script;
  char* argv[] = {program.data(), script.empty() ? nullptr : argument.data(), nullptr};
  pid_t child = ::fork();
  if (child == 0) {
    // The program must cope with the default disposition, whatever this process has.
    std::signal(SIGPIPE, SIG_DFL);
    std::signal(SIGXFSZ, SIG_DFL);
    if (row.sink == Sink::sizeLimit) {
      rlimit limit{sizeLimit, sizeLimit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    int quiet = ::open("/dev/null", O_RDWR);
    int other = row.other == nullptr
                    ? quiet
                    : ::open(otherName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (quiet < 0 || other < 0 || ::dup2(quiet, 0) < 0 || ::dup2(other, 3 - row.brokenStream) < 0 ||
        ::dup2(sink, row.brokenStream) < 0 || (logEnds[1] >= 0 && ::dup2(logEnds[1], 3) < 0))
      ::_exit(126);
    ::execve(program.c_str(), argv, envp.data());
    ::_exit(127);
  }
  ::close(sink);
  if (logEnds[1] >= 0) ::close(logEnds[1]);
  if (child < 0) return -1;
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  if (logEnds[0] >= 0) {
    std::string calls;
    char block[4096];
    for (ssize_t got; (got = ::read(logEnds[0], block, sizeof block)) > 0;)
      calls.append(block, static_cast<size_t>(got));
    ::close(logEnds[0]);
    support::writeFile(log, calls);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(OutputErrors, LeaveTheExitStatusAlone) {
  support::TempDir temp;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string scenario;
    if (*row.scenario != '\0') {
      scenario = (temp.path() / "scenario").string();
      support::writeFile(scenario, row.scenario);
    }
    std::string script;
    if (row.script != nullptr) {
      script = (temp.path() / "script.mci").string();
      support::writeFile(script, row.script);
    }
    std::filesystem::path log = temp.path() / "calls";
    std::filesystem::remove(log);
    EXPECT_EQ(row.status, runWithBrokenStream(row, scenario, script, log.string()));
    std::string calls = support::readFile(log);
    EXPECT_EQ(row.calls, std::count(calls.begin(), calls.end(), '\n')) << calls;
    if (row.other != nullptr) {
      EXPECT_EQ(row.other, support::readFile(temp.path() / "other"));
    }
  }
}

}  // namespace
