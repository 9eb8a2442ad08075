// mdmctl shell: command strings typed at a prompt, with line editing
// (libedit), a history kept across runs, and completion of command words,
// the aliases of open devices, what the device in hand takes and file names;
// notifications are shown as they arrive, above the line being typed. Ctrl-C
// ends the command in progress or clears the line, never the shell.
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
#include <string>
#include <vector>

#include "background.hpp"
#include "common.hpp"
#include "completion.hpp"
#include "mdm_session.hpp"
#include "notices.hpp"
#include "terminal.hpp"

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
  decltype(&::rl_filename_completion_function) fileNames = nullptr;
  decltype(&::rl_completer_quote_characters) quoteCharacters = nullptr;

  bool load() {
    handle = ::dlopen("libedit.so.2", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return false;
    return find(readline, "readline") && find(getcFunction, "rl_getc_function") &&
           find(redisplay, "rl_forced_update_display") && find(addHistory, "add_history") &&
           find(usingHistory, "using_history") &&
           find(completionMatches, "rl_completion_matches") &&
           find(readlineName, "rl_readline_name") && find(lineBuffer, "rl_line_buffer") &&
           find(completionFunction, "rl_attempted_completion_function") &&
           find(completionOver, "rl_attempted_completion_over") &&
           find(fileNames, "rl_filename_completion_function") &&
           find(quoteCharacters, "rl_completer_quote_characters");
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

Offer offer;
bool inQuote = false;  // the word in hand began with a double quote

// A file's name as the command language takes it: a name with a blank in
// quotes, closed unless it is a folder that more may follow.
char* quotedName(char* name) {
  const std::string text(name);
  struct stat info {};
  const bool folder = ::stat(name, &info) == 0 && S_ISDIR(info.st_mode);
  if (!inQuote && text.find_first_of(" \t") == std::string::npos) return name;
  std::free(name);
  std::string quoted = (inQuote ? "" : "\"") + text;
  if (!folder) quoted += '"';
  return ::strdup(quoted.c_str());
}

// File names first where they go, then the words that start as typed.
char* nextMatch(const char* text, int state) {
  static size_t next;
  static bool files;
  if (state == 0) {
    next = 0;
    files = offer.files;
  }
  if (files) {
    if (char* name = edit.fileNames(text, state)) return quotedName(name);
    files = false;
  }
  const size_t length = std::strlen(text);
  while (next < offer.words.size()) {
    const std::string& word = offer.words[next++];
    if (word.compare(0, length, text) == 0) return ::strdup(word.c_str());
  }
  return nullptr;
}

std::vector<std::string> wordsOf(const std::string& line) {
  std::vector<std::string> words;
  for (size_t at = 0; (at = line.find_first_not_of(" \t", at)) != std::string::npos;) {
    const size_t end = line.find_first_of(" \t", at);
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

char** complete(const char* text, int start, int) {
  std::string typed(*edit.lineBuffer, static_cast<size_t>(start));
  // The quote that opens the word in hand is not a word before it.
  inQuote = !typed.empty() && typed.back() == '"';
  if (inQuote) typed.pop_back();
  offer = offerAfter(wordsOf(typed));
  *edit.completionOver = 1;
  return edit.completionMatches(text, nextMatch);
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

// The signals, while the shell is on a terminal; null elsewhere.
CaughtSignals* caught = nullptr;
// Set when Ctrl-C cleared the line being typed.
bool lineCleared = false;

// The command sent; on a terminal in a thread of its own, so that Ctrl-C
// can end a wait by stopping the device the command is for (or, for all,
// every open one). The device stays open.
Answer sendWatched(const std::string& line) {
  if (caught == nullptr) return send(line);
  Background command(line);
  while (true) {
    pollfd fds[2] = {{command.fd(), POLLIN, 0}, {caught->fd(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[0].revents & POLLIN) return command.finish();
    const int signal = caught->take();
    if (signal == SIGTSTP) {
      caught->suspend();
    } else if (signal != 0) {
      if (signal != SIGINT) caught->noteEnding(signal);
      const std::vector<std::string> words = wordsOf(line);
      const std::string device = words.size() > 1 ? words[1] : "all";
      std::string stop = "stop " + device + " wait";
      if (device == "all" || !send("capability " + device + " device type wait").ok()) {
        stop.clear();
      }
      Answer answer = stop.empty() ? command.finish() : command.endWith(stop);
      // After the terminal's own ^C, the reply and the prompt on lines of their own.
      std::fputs("\n", stdout);
      return answer;
    }
  }
}

// The shell's own words: false for a line that is a command string.
enum class Own { None, Handled, Leave };

Own ownWord(const std::string& line) {
  const std::vector<std::string> words = wordsOf(line);
  if (words.empty()) return Own::None;
  if ((words[0] == "exit" || words[0] == "quit") && words.size() == 1) return Own::Leave;
  if (words[0] != "help" || words.size() > 2) return Own::None;
  const std::string text = helpText(words.size() == 2 ? words[1] : "");
  if (text.empty()) {
    complain("help: \"" + words[1] + "\" is not a command");
  } else {
    say(text);
  }
  std::fflush(stdout);
  return Own::Handled;
}

// The reply, then the notifications the command gave. False for a failure.
bool answer(const std::string& line) {
  const Answer a = sendWatched(line);
  if (!a.ok()) {
    complain(a.text);
  } else if (!a.text.empty()) {
    say(a.text);
  }
  std::fflush(stdout);
  showNotices();
  return a.ok();
}

// libedit's key reader: waits for a key, a notification or a signal,
// whichever comes first. A notification clears the line being typed, is
// printed, and the prompt and the line are drawn again; Ctrl-C leaves the
// line as typed, marked ^C, and gives an empty one.
int nextKey(FILE* in) {
  while (true) {
    pollfd fds[3] = {{::fileno(in), POLLIN, 0},
                     {noticeDescriptor(), POLLIN, 0},
                     {caught != nullptr ? caught->fd() : -1, POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return EOF;
    }
    if ((fds[1].revents & POLLIN) != 0) {
      std::fputs("\r\033[K", stdout);
      showNotices();
      edit.redisplay();
    }
    if ((fds[2].revents & POLLIN) != 0) {
      const int signal = caught->take();
      if (signal == SIGTSTP) {
        caught->suspend();
        edit.redisplay();
      } else if (signal == SIGINT) {
        std::fputs("^C", stdout);
        std::fflush(stdout);
        lineCleared = true;
        return '\n';
      } else if (signal != 0) {
        caught->noteEnding(signal);
        return EOF;
      }
    }
    if (fds[0].revents == 0) continue;
    unsigned char key;
    const ssize_t n = ::read(fds[0].fd, &key, 1);
    if (n == 1) return key;
    if (n < 0 && errno == EINTR) continue;
    return EOF;
  }
}

// Not on a terminal: the lines of standard input, without a prompt; the
// status is the last command's.
int readLines() {
  char* buffer = nullptr;
  size_t size = 0;
  ssize_t n;
  int status = kOk;
  while ((n = ::getline(&buffer, &size, stdin)) > 0) {
    std::string line(buffer, static_cast<size_t>(n));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    if (line.find('\0') != std::string::npos) {
      complain("the line holds a NUL byte, not sent");
      status = kFailed;
      continue;
    }
    const Own own = ownWord(line);
    if (own == Own::Leave) break;
    if (own == Own::Handled) continue;
    status = answer(line) ? kOk : kFailed;
  }
  std::free(buffer);
  showNotices();
  return status;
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
  if (!::isatty(STDIN_FILENO)) {
    listenForNotices();
    return readLines();
  }
  if (!edit.load()) {
    complain(std::string("shell: cannot load libedit: ") + ::dlerror());
    return kFailed;
  }
  // Before libmdm starts a thread, so that every thread has them blocked.
  CaughtSignals signals;
  caught = &signals;
  listenForNotices();
  const std::string history = historyPath();
  // Before libedit sets itself up, which is when it takes the key reader.
  *edit.getcFunction = nextKey;
  edit.usingHistory();
  if (!history.empty()) loadHistory(history);
  *edit.readlineName = "mdmctl";
  *edit.completionFunction = complete;
  // A name typed from a double quote on is one word, as the command language
  // takes it: completed inside the quote, which is closed after it.
  *edit.quoteCharacters = "\"";
  while (char* typed = edit.readline("mdm> ")) {
    const std::string line = typed;
    std::free(typed);
    if (lineCleared) {
      lineCleared = false;
      continue;
    }
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    const Own own = ownWord(line);
    if (own == Own::Leave) return kOk;
    remember(history, line.c_str());
    if (own == Own::None) answer(line);
    if (signals.ending() != 0) return 128 + signals.ending();
  }
  if (signals.ending() != 0) return 128 + signals.ending();
  // Ctrl-D: the next prompt, the shell's own, starts on a line of its own.
  std::fputs("\n", stdout);
  return kOk;
}

}  // namespace mdmctl
