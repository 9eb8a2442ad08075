// The programs started with standard streams closed, against the platform
// doubles. The double opens its call log at the first call: were the streams
// still closed then, the log would take descriptor 1 (lurvo's script takes
// 0) or 2, and what the program writes there would land in it. The log must
// read as with the streams open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "process.hpp"

extern char** environ;

namespace {

struct Row {
  const char* program;
  int firstClosed;       // descriptors from this one to 2 are closed
  const char* script;    // lurvo's script, or null for no argument
  const char* scenario;  // the doubles' answers
};

const Row rows[] = {
    {"lurvo", 0, "open cdaudio alias cd\nbad\n", "mciSendString 0\nmciSendString 7\n"},
    // Errors, which standard error writes at once.
    {"trakkel", 2, nullptr,
     "mciSendCommand 0 id=1\nmciSendCommand 5\nmciGetErrorString 0 text=\"gone\"\n"},
    {"fendrik", 2, nullptr, "mmioQueryFormatCount 6505\n"},
    // Its seven lines stay in its buffer until the log is closed: this only
    // shows that it runs as before.
    {"quillop", 1, nullptr, "default mciQuerySysValue 0\n"},
};

// The exit status of `program` with descriptors `firstClosed` to 2 closed
// (none where it is 3, the others then on /dev/null), or -1.
int run(const std::string& program, int firstClosed, const std::string& argument,
        const std::string& scenario, const std::string& log) {
  // Built before the fork: the child only closes descriptors and starts the program.
  std::vector<std::string> settings = {
      "LD_LIBRARY_PATH=" + (support::buildDir() / "doubles").string(),
      "MDM_DOUBLE_SCENARIO=" + scenario, "MDM_DOUBLE_LOG=" + log,
      "MMIO_DOUBLE_SCENARIO=" + scenario, "MMIO_DOUBLE_LOG=" + log};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    if (!text.starts_with("LD_LIBRARY_PATH=") && !text.starts_with("MDM_DOUBLE_") &&
        !text.starts_with("MMIO_DOUBLE_"))
      settings.emplace_back(text);
  }
  std::vector<char*> envp;
  for (std::string& setting : settings) envp.push_back(setting.data());
  envp.push_back(nullptr);
  std::string path = program;
  std::string arg = argument;
  char* argv[] = {path.data(), argument.empty() ? nullptr : arg.data(), nullptr};
  const pid_t child = ::fork();
  if (child == 0) {
    const int quiet = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd)
      if ((fd < firstClosed ? ::dup2(quiet, fd) : ::close(fd)) < 0) ::_exit(126);
    if (quiet > 2) ::close(quiet);
    ::execve(path.c_str(), argv, envp.data());
    ::_exit(127);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ClosedStreams, AreOpenedOnNothingBeforeTheLibraryOpensAFile) {
  support::TempDir temp;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.program);
    std::string script;
    if (row.script != nullptr) {
      script = (temp.path() / "script.mci").string();
      support::writeFile(script, row.script);
    }
    const std::string scenario = (temp.path() / "scenario").string();
    support::writeFile(scenario, row.scenario);
    const std::string program = support::programPath(row.program);
    const std::filesystem::path open = temp.path() / (std::string(row.program) + ".open");
    const std::filesystem::path closed = temp.path() / (std::string(row.program) + ".closed");
    const int status = run(program, 3, script, scenario, open.string());
    EXPECT_EQ(status, run(program, row.firstClosed, script, scenario, closed.string()));
    EXPECT_NE(support::readFile(open), "");
    EXPECT_EQ(support::readFile(open), support::readFile(closed));
  }
}

}  // namespace
