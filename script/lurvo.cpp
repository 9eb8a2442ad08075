// lurvo: runs a script of media control command strings, echoing every line
// with its number and reporting each command's reply or error.
#include <fcntl.h>
#include <mediactl/mdm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <string_view>

#include "console.hpp"
#include "line_number.hpp"
#include "script_reader.hpp"

namespace {

constexpr size_t bufferLength = 128;

// Opens the script for reading; a directory counts as a file that cannot be
// opened. `regular` tells whether reading it can wait for input to come.
int openScript(const char* name, bool* regular) {
  int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  *regular = S_ISREG(info.st_mode);
  return fd;
}

// Whoever feeds the script through a pipe or a terminal sees every reply
// before the next line is asked for.
void flushConsole(void* console) { static_cast<Console*>(console)->flush(); }

std::string_view bufferText(const char* buffer) {
  return std::string_view(buffer, ::strnlen(buffer, bufferLength));
}

void echoLine(Console& console, const LineNumber& lineNumber, const char* command, size_t length) {
  std::string_view number = lineNumber.text();
  char* at = console.reserve(number.size() + bufferLength + 5);
  std::memcpy(at, number.data(), number.size());
  at += number.size();
  std::memcpy(at, ": [", 3);
  // The whole buffer in one fixed-size copy is cheaper than a copy of the
  // line's own length; only `length` bytes of it are kept.
  std::memcpy(at + 3, command, bufferLength);
  std::memcpy(at + 3 + length, "]\n", 2);
  console.commit(at + length + 5);
  console.lineDone();
}

void sendCommand(Console& console, const char* command, char* reply) {
  std::memset(reply, 0, bufferLength);
  uint32_t result = mciSendString(command, reply, bufferLength, 0, 0);
  if (result == 0) {
    if (reply[0] != '\0') {
      console.out("      -> ");
      console.out(bufferText(reply));
      console.endLine();
      console.endLine();
    }
    return;
  }
  if (mciGetErrorString(result, reply, bufferLength) == 0)
    console.error(std::string("      -> MCI error: ").append(bufferText(reply)).append("\n\n"));
  else
    console.error("      -> error #" + std::to_string(result) + " has occured!\n\n");
}

// Descriptors 0, 1 and 2 open, to /dev/null where closed, before anything
// opens a file: a file opened in a closed stream's place would receive what
// is written to that stream.
bool openStandardStreams() {
  for (int fd = 0; fd < 3; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor, so this one.
    if (::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) {
      constexpr char kText[] = "lurvo: cannot open /dev/null for a closed standard stream\n";
      (void)!::write(2, kText, sizeof kText - 1);
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!openStandardStreams()) return 125;
  // A reader that goes away, or a file that reached its size limit, is a
  // write error like any other: the script still runs to its end.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  Console console;
  if (argc != 2) {
    console.error("usage: lurvo <filename>\n");
    return 1;
  }
  bool regular = true;
  int fd = openScript(argv[1], &regular);
  if (fd < 0) {
    console.error(std::string("error: can't open input file ") + argv[1] + "\n");
    return 2;
  }
  ScriptReader script(fd, regular ? nullptr : flushConsole, &console);
  char command[bufferLength] = {};
  char reply[bufferLength];
  LineNumber lineNumber;
  ScriptReader::Line line;
  while (script.readLine(command, sizeof command, &line)) {
    lineNumber.increment();
    echoLine(console, lineNumber, command, line.textLength);
    bool comment = line.first == '#';
    if (line.tooLong) {
      // A cut command could do what its author never wrote: it is not sent.
      if (!comment) console.error("      -> error: line longer than 127 characters, not sent\n\n");
    } else if (!comment) {
      sendCommand(console, command, reply);
    }
    if (!line.endedByLineFeed) break;
  }
  if (script.failed()) {
    console.error(std::string("error: can't read input file ") + argv[1] + "\n");
    return 3;
  }
  return 0;
}
