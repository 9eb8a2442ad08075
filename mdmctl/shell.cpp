// mdmctl shell: command strings typed at a prompt, with line editing
// (libedit), a history kept across runs, and completion of command words,
// their items and the aliases of open devices; notifications are shown as
// they arrive, above the line being typed.
#include <dlfcn.h>
#include <editline/readline.h>
#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common.hpp"
#include "language/command_table.h"
#include "mdm_session.hpp"
#include "notices.hpp"

namespace mdmctl {
namespace {

constexpr size_t kHistoryKept = 1000;

// libedit, loaded when the shell starts: the other commands, which run far
// more often, do not pay for loading it and what it links.
struct Editline {
  void* handle = nullptr;
  decltype(&::readline) readline = nullptr;
  decltype(&::rl_getc_function) getcFunction = nullptr;
  decltype(&::rl_forced_update_display) redisplay = nullptr;
  decltype(&::add_history) addHistory = nullptr;
  decltype(&::using_history) usingHistory = nullptr;
  decltype(&::rl_completion_matches) completionMatches = nullptr;
  decltype(&::rl_readline_name) readlineName = nullptr;
  decltype(&::rl_line_buffer) lineBuffer = nullptr;
  decltype(&::rl_attempted_completion_function) completionFunction = nullptr;
  decltype(&::rl_attempted_completion_over) completionOver = nullptr;

  bool load() {
    handle = ::dlopen("libedit.so.2", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return false;
    return find(readline, "readline") && find(getcFunction, "rl_getc_function") &&
           find(redisplay, "rl_forced_update_display") && find(addHistory, "add_history") &&
           find(usingHistory, "using_history") &&
           find(completionMatches, "rl_completion_matches") &&
           find(readlineName, "rl_readline_name") && find(lineBuffer, "rl_line_buffer") &&
           find(completionFunction, "rl_attempted_completion_function") &&
           find(completionOver, "rl_attempted_completion_over");
  }
  template <typename T>
  bool find(T& to, const char* name) {
    to = reinterpret_cast<T>(::dlsym(handle, name));
    return to != nullptr;
  }
};

// The completion callback has no argument to reach it by.
Editline edit;

// $XDG_STATE_HOME/mmpm2/history (~/.local/state when unset or relative);
// its folders are made private as they are made. Empty when there is no home.
std::string historyPath() {
  std::string state;
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && xdg[0] == '/') {
    state = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    state = std::string(home) + "/.local/state";
  } else {
    return {};
  }
  // Each folder on the way, as mkdir -p would.
  const std::string folder = state + "/mmpm2";
  for (size_t slash = folder.find('/', 1); slash != std::string::npos;
       slash = folder.find('/', slash + 1)) {
    ::mkdir(folder.substr(0, slash).c_str(), 0700);
  }
  ::mkdir(folder.c_str(), 0700);
  return folder + "/history";
}

// The history file is plain lines, one command string each; the last
// kHistoryKept are taken up again.
void loadHistory(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return;
  struct stat info {};
  FILE* file = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? ::fdopen(fd, "r") : nullptr;
  if (file == nullptr) {
    ::close(fd);
    return;
  }
  std::vector<std::string> lines;
  char* line = nullptr;
  size_t size = 0;
  ssize_t n;
  while ((n = ::getline(&line, &size, file)) > 0) {
    if (line[n - 1] == '\n') line[n - 1] = '\0';
    if (line[0] != '\0') lines.emplace_back(line);
  }
  std::free(line);
  std::fclose(file);
  const size_t first = lines.size() > kHistoryKept ? lines.size() - kHistoryKept : 0;
  for (size_t i = first; i < lines.size(); ++i) edit.addHistory(lines[i].c_str());
}

void remember(const std::string& path, const char* line) {
  edit.addHistory(line);
  if (path.empty()) return;
  const int fd = ::open(path.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    const std::string text = std::string(line) + "\n";
    [[maybe_unused]] ssize_t n = ::write(fd, text.data(), text.size());
  }
  ::close(fd);
}

// The words that can come next, after the words already typed.
std::vector<std::string> candidates(const std::vector<std::string>& before) {
  std::set<std::string> words;
  if (before.empty()) {
    for (const auto& c : mdm::coreCommands()) words.emplace(c.name);
    words.emplace("quit");
    return {words.begin(), words.end()};
  }
  const mdm::CommandDef* command = mdm::findCommand(before[0]);
  if (before.size() == 1) {
    if (command != nullptr && command->target == mdm::Target::System) words.emplace("all");
    if (command != nullptr && command->target == mdm::Target::DeviceOrAll) words.emplace("all");
    const auto open = sendNumber("sysinfo all quantity open");
    for (uint64_t i = 1; open && i <= *open; ++i) {
      const Answer name = send("sysinfo all name " + std::to_string(i) + " open");
      if (name.ok()) words.insert(name.text);
    }
    return {words.begin(), words.end()};
  }
  if (command == nullptr) return {};
  // An item's first word; "wait" and "notify" go with every command.
  auto add = [&](std::string_view keyword) {
    if (!keyword.empty()) words.emplace(keyword.substr(0, keyword.find(' ')));
  };
  for (const auto& item : command->items) add(item.keyword);
  if (const mdm::CommandDef* cd = mdm::findExtension(mdm::cdaudioCommands(), command->verb)) {
    for (const auto& item : cd->items) add(item.keyword);
  }
  words.emplace("wait");
  words.emplace("notify");
  return {words.begin(), words.end()};
}

std::vector<std::string> matches;

char* nextMatch(const char* text, int state) {
  static size_t next;
  if (state == 0) next = 0;
  const size_t length = std::strlen(text);
  while (next < matches.size()) {
    const std::string& word = matches[next++];
    if (word.compare(0, length, text) == 0) return ::strdup(word.c_str());
  }
  return nullptr;
}

char** complete(const char* text, int start, int) {
  std::vector<std::string> before;
  const std::string typed(*edit.lineBuffer, static_cast<size_t>(start));
  for (size_t at = 0; (at = typed.find_first_not_of(" \t", at)) != std::string::npos;) {
    const size_t end = typed.find_first_of(" \t", at);
    before.push_back(typed.substr(at, end - at));
    at = end;
  }
  matches = candidates(before);
  *edit.completionOver = 1;
  return edit.completionMatches(text, nextMatch);
}

bool quitting(const std::string& line) {
  const size_t first = line.find_first_not_of(" \t");
  const size_t last = line.find_last_not_of(" \t");
  return first != std::string::npos && line.substr(first, last - first + 1) == "quit";
}

void showNotices() {
  for (const NoticeLine& n : takeNotices()) {
    if (n.failure) {
      complain(n.text);
    } else {
      say(n.text);
    }
  }
  std::fflush(stdout);
}

// The reply, then the notifications the command gave.
void answer(const std::string& line) {
  const Answer a = send(line);
  if (!a.ok()) {
    complain(a.text);
  } else if (!a.text.empty()) {
    say(a.text);
  }
  std::fflush(stdout);
  showNotices();
}

// libedit's key reader: waits for a key or a notification, whichever comes
// first. A notification clears the line being typed, is printed, and the
// prompt and the line are drawn again.
int nextKey(FILE* in) {
  while (true) {
    pollfd fds[2] = {{::fileno(in), POLLIN, 0}, {noticeDescriptor(), POLLIN, 0}};
    const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      return EOF;
    }
    if (count == 2 && (fds[1].revents & POLLIN) != 0) {
      std::fputs("\r\033[K", stdout);
      showNotices();
      edit.redisplay();
    }
    if (fds[0].revents == 0) continue;
    unsigned char key;
    const ssize_t n = ::read(fds[0].fd, &key, 1);
    if (n == 1) return key;
    if (n < 0 && errno == EINTR) continue;
    return EOF;
  }
}

// Not on a terminal: the lines of standard input, without a prompt.
int readLines() {
  char* buffer = nullptr;
  size_t size = 0;
  ssize_t n;
  while ((n = ::getline(&buffer, &size, stdin)) > 0) {
    std::string line(buffer, static_cast<size_t>(n));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (quitting(line)) break;
    if (line.find_first_not_of(" \t") == std::string::npos ||
        line.find('\0') != std::string::npos) {
      continue;
    }
    answer(line);
  }
  std::free(buffer);
  showNotices();
  return kOk;
}

}  // namespace

int runShell(int argc, char** argv) {
  static const option options[] = {{"help", no_argument, nullptr, 'h'}, {nullptr, 0, nullptr, 0}};
  int opt;
  while ((opt = ::getopt_long(argc, argv, "+:h", options, nullptr)) != -1) {
    if (opt != 'h') return optionError(argv, opt);
    std::fputs("Usage: mdmctl shell\n", stdout);
    return kOk;
  }
  if (optind != argc) return usageError("shell: takes no arguments");
  listenForNotices();
  if (!::isatty(STDIN_FILENO)) return readLines();

  if (!edit.load()) {
    complain(std::string("shell: cannot load libedit: ") + ::dlerror());
    return kFailed;
  }
  const std::string history = historyPath();
  // Before libedit sets itself up, which is when it takes the key reader.
  *edit.getcFunction = nextKey;
  edit.usingHistory();
  if (!history.empty()) loadHistory(history);
  *edit.readlineName = "mdmctl";
  *edit.completionFunction = complete;
  while (char* typed = edit.readline("mdm> ")) {
    const std::string line = typed;
    std::free(typed);
    if (quitting(line)) break;
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    remember(history, line.c_str());
    answer(line);
  }
  return kOk;
}

}  // namespace mdmctl
