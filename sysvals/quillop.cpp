// quillop: prints the seven multimedia system values, one labelled line each.
#include <fcntl.h>
#include <mediactl/mdm.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <string_view>

namespace {

// Descriptors 0, 1 and 2 open, to /dev/null where closed, before anything
// opens a file: a file opened in a closed stream's place would receive what
// is written to that stream.
bool openStandardStreams() {
  for (int fd = 0; fd < 3; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor, so this one.
    if (::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) {
      constexpr char kText[] = "quillop: cannot open /dev/null for a closed standard stream\n";
      (void)!::write(2, kText, sizeof kText - 1);
      return false;
    }
  }
  return true;
}

}  // namespace

int main() {
  if (!openStandardStreams()) return 125;
  // A reader that goes away or a file at its size limit is a write error, and
  // write errors do not change the exit status.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  std::cout << "quillop -- MMPM/2 System Values\n\n";

  // Query results are not examined: a query that writes nothing shows these
  // starting values, 0 and an empty path.
  int32_t closedCaption = 0;
  int32_t masterVolume = 0;
  int32_t headphones = 0;
  int32_t speakers = 0;
  char workPath[MSV_WORKPATH_SIZE] = {};
  int32_t sysQosValue = 0;
  int32_t sysQosErrorFlag = 0;

  mciQuerySysValue(MSV_CLOSEDCAPTION, &closedCaption);
  std::cout << "MSV_CLOSEDCAPTION  :  " << closedCaption << "\n";
  mciQuerySysValue(MSV_MASTERVOLUME, &masterVolume);
  std::cout << "MSV_MASTERVOLUME   :  " << masterVolume << "\n";
  mciQuerySysValue(MSV_HEADPHONES, &headphones);
  std::cout << "MSV_HEADPHONES     :  " << headphones << "\n";
  mciQuerySysValue(MSV_SPEAKERS, &speakers);
  std::cout << "MSV_SPEAKERS       :  " << speakers << "\n";
  mciQuerySysValue(MSV_WORKPATH, workPath);
  // A path that fills the buffer without its NUL is cut before the last byte.
  std::cout << "MSV_WORKPATH       :  "
            << std::string_view(workPath, ::strnlen(workPath, sizeof workPath - 1)) << "\n";
  mciQuerySysValue(MSV_SYSQOSVALUE, &sysQosValue);
  std::cout << "MSV_SYSQOSVALUE    :  " << sysQosValue << "\n";
  mciQuerySysValue(MSV_SYSQOSERRORFLAG, &sysQosErrorFlag);
  std::cout << "MSV_SYSQOSERRORFLAG:  " << sysQosErrorFlag << "\n";
  return 0;
}
