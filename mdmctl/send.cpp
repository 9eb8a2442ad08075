// mdmctl send: command strings from the command line or a script, each
// reply on a line of its own, stopping at the first failure unless told to
// keep going.
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common.hpp"
#include "mdm_session.hpp"

namespace mdmctl {
namespace {

// Hands command strings to send() one at a time, prints the replies and turns failures into the
// exit status. Arguments and script lines both go through one Sender, which remembers whether
// anything failed and tells the calling loop whether to go on. A loop must stop once run or fail
// returns false, then ask failed() for the status. A script that cannot be opened or read gives
// kFailed directly, whatever the keep-going setting.
class Sender {
 public:
  explicit Sender(bool keepGoing) : keepGoing_(keepGoing) {}

  // False when the run stops here.
  bool run(const std::string& line, const std::string& where) {
    const Answer answer = send(line);
    if (answer.ok()) {
      if (!answer.text.empty()) say(answer.text);
      return true;
    }
    return fail(where + ": " + answer.text);
  }
  // The result says whether to go on, not whether the command worked: with -k it is true, yet
  // failed_ stays set and the exit status is still kFailed.
  bool fail(const std::string& text) {
    complain(text);
    failed_ = true;
    return keepGoing_;
  }
  bool failed() const { return failed_; }

 private:
  bool keepGoing_;
  bool failed_ = false;
};

// Reads the script whole: lines end at LF, a CR before it is dropped, blank
// lines and those that start with '#' are skipped.
int runScript(Sender& sender, const std::string& name) {
  FILE* file = stdin;
  const std::string shown = name == "-" ? "standard input" : name;
  if (name != "-") {
    struct stat info {};
    // Opening a folder for reading succeeds and only the reads fail, so it is caught here. A
    // failing stat is passed over because fopen then reports the reason.
    if (::stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      complain(name + ": is a folder, not a file");
      return kFailed;
    }
    file = std::fopen(name.c_str(), "re");
    if (file == nullptr) {
      complain(name + ": " + std::strerror(errno));
      return kFailed;
    }
  }
  std::string line;
  unsigned number = 0;
  bool going = true;
  // An int, so that EOF stays distinct from the byte 0xFF.
  int c = 0;
  while (going && c != EOF) {
    line.clear();
    while ((c = std::getc(file)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    // "a\nb" gives two lines, the last ended by EOF; "a\n" gives one, as the second pass finds EOF
    // with nothing read.
    if (c == EOF && line.empty()) break;
    // Counted before the skips below, so blank and comment lines keep the reported numbers true to
    // the script.
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string where = shown + ":" + std::to_string(number);
    if (line.find('\0') != std::string::npos) {
      going = sender.fail(where + ": the line holds a NUL byte, not sent");
      continue;
    }
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    going = sender.run(line, where);
  }
  // getc returns EOF for an error as well as for the end, and the stream must be asked before it
  // is closed.
  const bool readFailed = std::ferror(file) != 0;
  if (file != stdin) std::fclose(file);
  if (readFailed) {
    complain(shown + ": cannot be read");
    return kFailed;
  }
  return sender.failed() ? kFailed : kOk;
}

}  // namespace

int runSend(int argc, char** argv) {
  static const option options[] = {{"keep-going", no_argument, nullptr, 'k'},
                                   {"file", required_argument, nullptr, 'f'},
                                   {"help", no_argument, nullptr, 'h'},
                                   {nullptr, 0, nullptr, 0}};
  bool keepGoing = false;
  const char* script = nullptr;
  int opt;
  // The "+" ends option parsing at the first command; the ":" makes a missing argument come back
  // as ':' instead of '?'.
  while ((opt = ::getopt_long(argc, argv, "+:kf:h", options, nullptr)) != -1) {
    switch (opt) {
      case 'k':
        keepGoing = true;
        break;
      case 'f':
        script = optarg;
        break;
      case 'h':
        std::fputs("Usage: mdmctl send [-k] COMMAND...\n       mdmctl send [-k] -f SCRIPT\n",
                   stdout);
        return kOk;
      default:
        return optionError(argv, opt);
    }
  }
  if (script != nullptr && optind != argc) {
    return usageError("send: give commands or -f SCRIPT, not both");
  }
  if (script == nullptr && optind == argc) return usageError("send: no command given");
  Sender sender(keepGoing);
  if (script != nullptr) return runScript(sender, script);
  for (int i = optind; i < argc; ++i) {
    if (!sender.run(argv[i], argv[i])) break;
  }
  return sender.failed() ? kFailed : kOk;
}

}  // namespace mdmctl
