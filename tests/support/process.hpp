// Runs a built program as a child process and captures what it writes.
#ifndef TESTS_SUPPORT_PROCESS_HPP
#define TESTS_SUPPORT_PROCESS_HPP

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace support {

struct Command {
  std::string program;  // path of the executable
  std::vector<std::string> args;
  // Added to (or replacing in) this process's environment.
  std::vector<std::pair<std::string, std::string>> env;
  std::string cwd;        // empty: this process's
  std::string stdinPath;  // empty: /dev/null
};

struct Output {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + the signal that ended it
};

// Standard output and standard error on pipes of their own.
Output runSeparate(const Command& command);
// Both streams on one pipe; the text comes back in `out`.
Output runCombined(const Command& command);
// The ffmpeg program in `dir`, quiet but for errors, overwriting what it makes.
Output ffmpeg(const std::filesystem::path& dir, const std::vector<std::string>& args);

std::filesystem::path buildDir();
std::filesystem::path sourceDir();
// Where the build puts the libraries: build/lib, or build/lib/MULTIARCH when
// configured for /usr.
std::filesystem::path libDir();
// build/bin/NAME
std::string programPath(const std::string& name);

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

// Checks lurvo's output of `lines` script lines: for line N, its number
// right-justified in three blanks, ": " and then `after(N)` (the bracketed
// text and whatever reply follows). Returns "" when every line is there once,
// in order, with nothing after; else what is wrong first.
std::string checkNumberedLines(const std::string& out, int lines,
                               const std::function<std::string(int)>& after);

// Bytes made readable: printable ASCII as is, the rest as escapes.
std::string visible(const std::string& bytes);

// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace support

#endif
