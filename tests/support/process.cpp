/*
 * Runs a child program to its end with its output captured through pipes, and supplies the file,
 * path and text helpers that tests use around such a run. A command's settings are merged over
 * this process's environment, the child is forked with its streams redirected, and the parent
 * drains the pipes before it collects the exit status. Failures to set up the pipes or the fork
 * throw here, while failures inside the child come back only as an exit status of 126 or 127.
 */
#include "process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace support {

namespace {

// The map leaves one entry per name, so a setting in the command replaces the inherited one.
// Splitting at the first '=' keeps later ones in the value: "A=b=c" gives name "A" and value
// "b=c".
std::vector<std::string> environmentFor(const Command& command) {
  std::map<std::string, std::string> values;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    size_t equals = text.find('=');
    if (equals != std::string::npos) values[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : command.env) values[name] = value;
  std::vector<std::string> result;
  for (const auto& [name, value] : values) result.push_back(name + "=" + value);
  return result;
}

Output run(const Command& command, bool combined) {
  int outPipe[2];
  int errPipe[2] = {-1, -1};
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || (!combined && ::pipe2(errPipe, O_CLOEXEC) != 0))
    throw std::runtime_error("pipe failed");

  // argv and envp hold pointers into these strings, so both vectors of strings must stay unchanged
  // until execve.
  std::vector<std::string> argStrings{command.program};
  argStrings.insert(argStrings.end(), command.args.begin(), command.args.end());
  std::vector<char*> argv;
  for (auto& arg : argStrings) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings = environmentFor(command);
  std::vector<char*> envp;
  for (auto& entry : envStrings) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    int in = ::open(command.stdinPath.empty() ? "/dev/null" : command.stdinPath.c_str(), O_RDONLY);
    // dup2 leaves close-on-exec off on the new descriptor, so 0, 1 and 2 survive execve while the
    // original pipe ends close.
    if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(outPipe[1], 1) < 0 ||
        ::dup2(combined ? outPipe[1] : errPipe[1], 2) < 0)
      ::_exit(126);
    if (!command.cwd.empty() && ::chdir(command.cwd.c_str()) != 0) ::_exit(126);
    ::execve(command.program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  // The parent must drop its write ends, or the reads below would never see end of file.
  if (!combined) ::close(errPipe[1]);

  Output output;
  // When combined, the second descriptor is -1, which poll skips.
  struct pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&output.out, &output.err};
  int open = combined ? 1 : 2;
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN, because a closed pipe may report only POLLHUP.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char chunk[65536];
      ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
      if (got > 0) {
        sinks[i]->append(chunk, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  // Waiting comes after draining: a child blocked on a full pipe would never exit.
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  output.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return output;
}

}  // namespace

Output runSeparate(const Command& command) { return run(command, false); }
Output runCombined(const Command& command) { return run(command, true); }

std::filesystem::path buildDir() { return MMPM_BUILD_DIR; }
std::filesystem::path sourceDir() { return MMPM_SOURCE_DIR; }
std::filesystem::path libDir() { return MMPM_LIB_DIR; }
std::string programPath(const std::string& name) { return (buildDir() / "bin" / name).string(); }

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
}

std::string checkNumberedLines(const std::string& out, int lines,
                               const std::function<std::string(int)>& after) {
  size_t at = 0;
  for (int i = 1; i <= lines; ++i) {
    std::string number = std::to_string(i);
    // Pads to three columns: 7 gives "  7: ", 42 gives " 42: ", and 1000 is written whole.
    std::string want =
        std::string(number.size() < 3 ? 3 - number.size() : 0, ' ') + number + ": " + after(i);
    // `at` moves only past matched text, so it never exceeds the size that compare accepts.
    if (out.compare(at, want.size(), want) != 0)
      return "line " + std::to_string(i) + ": expected \"" + visible(want) + "\", got \"" +
             visible(out.substr(at, want.size())) + "\"";
    at += want.size();
  }
  if (at != out.size())
    return "unexpected output after the last line: " + visible(out.substr(at, 200));
  return "";
}

std::string visible(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\n') {
      // The escape is followed by a real line break, so long output stays readable in a failure
      // message.
      out += "\\n\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c >= 0x7F) {
      // Room for four characters such as \x1b and the terminating null.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "mmpm-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` then holds the real name.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Errors are dropped because a destructor must not throw. Owner access is restored first, so a
  // folder made read-only can still be emptied.
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

// Relative names in `args` resolve against `dir`. A failed conversion does not throw, so callers
// need to check the status.
Output ffmpeg(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  Command c;
  c.program = "/usr/bin/ffmpeg";
  c.args = {"-nostdin", "-v", "error", "-y"};
  c.args.insert(c.args.end(), args.begin(), args.end());
  c.cwd = dir.string();
  return runSeparate(c);
}

}  // namespace support
