#include "notices.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <mediactl/mdmnotify.h>
#include <unistd.h>

#include <cerrno>

#include "mdm_session.hpp"

namespace mdmctl {
namespace {

// The pipe the handler writes to: the handler has only its context pointer,
// and a process listens once.
int pipeEnds[2] = {-1, -1};

// The first byte says which stream the line is for.
constexpr char kOut = '1';
constexpr char kErr = '2';

const char* resultWord(uint32_t result) {
  switch (result) {
    case MDM_NOTIFY_SUCCESSFUL:
      return "successful";
    case MDM_NOTIFY_SUPERSEDED:
      return "superseded";
    case MDM_NOTIFY_ABORTED:
      return "aborted";
    case MDM_NOTIFY_POSITION:
      return "position";
    case MDM_NOTIFY_CUEPOINT:
      return "cue point";
  }
  return "failed";
}

// Called on libmdm's threads and the caller's; a line is written whole, as a
// pipe writes up to PIPE_BUF bytes at once. A line that finds the pipe full
// is dropped rather than block libmdm.
void heard(const MDM_NOTIFICATION* n, void*) {
  const bool failure = n->ulResult == MDM_NOTIFY_FAILURE;
  std::string line(1, failure ? kErr : kOut);
  line += std::string(n->pszDevice) + ": " + n->pszCommand + " " + resultWord(n->ulResult);
  if (failure) line += ": " + errorText(n->ulError);
  if (n->ulResult == MDM_NOTIFY_POSITION || n->ulResult == MDM_NOTIFY_CUEPOINT)
    line += " " + std::to_string(n->ulPosition);
  for (char& c : line) {
    if (c == '\n') c = ' ';
  }
  line.push_back('\n');
  [[maybe_unused]] ssize_t written = ::write(pipeEnds[1], line.data(), line.size());
}

}  // namespace

bool listenForNotices() {
  using SetHandler = void (*)(MDM_NOTIFY_HANDLER, void*);
  auto set = reinterpret_cast<SetHandler>(::dlsym(RTLD_DEFAULT, "mdmSetNotifyHandler"));
  if (set == nullptr || pipeEnds[0] >= 0) return set != nullptr;
  if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  set(heard, nullptr);
  return true;
}

int noticeDescriptor() { return pipeEnds[0]; }

std::vector<NoticeLine> takeNotices() {
  static std::string pending;
  std::vector<NoticeLine> lines;
  if (pipeEnds[0] < 0) return lines;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) pending.append(buffer, static_cast<size_t>(n));
  }
  size_t start = 0;
  for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
    if (end > start) {
      lines.push_back({pending[start] == kErr, pending.substr(start + 1, end - start - 1)});
    }
  }
  pending.erase(0, start);
  return lines;
}

}  // namespace mdmctl
