// trakkel: prints the table of contents of the audio disc in the CD drive.
#include <fcntl.h>
#include <mediactl/mdm.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <iostream>
#include <string_view>

#include "media_time.hpp"

namespace {

constexpr size_t errorTextSize = 128;
constexpr size_t maxTracks = 99;

void reportDeviceError(uint32_t error) {
  // Zeroed so that a library that reports success but writes nothing shows no garbage.
  char text[errorTextSize] = {};
  if (mciGetErrorString(error, text, sizeof text) == 0)
    std::cerr << "MCI error: " << std::string_view(text, ::strnlen(text, sizeof text)) << "\n\n";
  else
    std::cerr << "error #" << error << " has occured!\n\n";
}

// Appends the decimal digits of value at `at`, which has room for them.
char* appendNumber(char* at, uint32_t value) { return std::to_chars(at, at + 10, value).ptr; }

void printTrack(const MCI_TOC_REC& record) {
  // Copied out of the packed record: its fields cannot bind to references.
  uint32_t start = record.ulStartAddr;
  uint32_t end = record.ulEndAddr;
  // Each run of fixed text and numbers is composed here and written at once:
  // formatted insertion per field would cost more than the rest of the run.
  char head[] = "Track   :  Length ";
  char digits[10];
  char* digitsEnd = appendNumber(digits, record.TrackNum);
  std::copy_backward(digits, digitsEnd, head + 8);  // right-justified in a field of 3
  std::cout.write(head, sizeof head - 1);
  printMediaTime(end - start);
  std::cout.write("  [", 3);
  printMediaTime(start);
  std::cout.write(" to ", 4);
  printMediaTime(end);
  char tail[80];
  char* at = tail;
  auto append = [&at](std::string_view text) { at = std::copy(text.begin(), text.end(), at); };
  append("]  Control ");
  at = appendNumber(at, record.Control);
  append(", Country ");
  at = appendNumber(at, record.usCountry);
  append(", Owner ");
  at = appendNumber(at, record.ulOwner);
  append(", #");
  at = appendNumber(at, record.ulSerialNum);
  append("\n");
  std::cout.write(tail, at - tail);
}

// Descriptors 0, 1 and 2 open, to /dev/null where closed, before anything
// opens a file: a file opened in a closed stream's place would receive what
// is written to that stream.
bool openStandardStreams() {
  for (int fd = 0; fd < 3; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor, so this one.
    if (::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) {
      constexpr char kText[] = "trakkel: cannot open /dev/null for a closed standard stream\n";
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
  std::cout << "trakkel -- Audio CD Table of Contents\n\n";

  MCI_OPEN_PARMS openParms{};
  openParms.pszDeviceType = "CDaudio";
  uint32_t result = mciSendCommand(0, MCI_OPEN, MCI_WAIT | MCI_OPEN_SHAREABLE, &openParms, 0);
  if (result != 0) {
    reportDeviceError(result);
    return 1;
  }
  uint16_t deviceId = openParms.usDeviceID;

  // Zeroed so that a reply without its closing record still ends the list.
  MCI_TOC_REC records[maxTracks] = {};
  MCI_TOC_PARMS tocParms{};
  tocParms.pBuf = records;
  tocParms.ulBufSize = sizeof records;
  uint32_t tocResult = mciSendCommand(deviceId, MCI_GETTOC, MCI_WAIT, &tocParms, 0);
  if (tocResult != 0) reportDeviceError(tocResult);

  MCI_GENERIC_PARMS closeParms{};
  result = mciSendCommand(deviceId, MCI_CLOSE, MCI_WAIT, &closeParms, 0);
  if (result != 0) reportDeviceError(result);

  if (tocResult != 0) return 0;
  for (const MCI_TOC_REC& record : records) {
    if (record.TrackNum == 0) break;
    printTrack(record);
  }
  return 0;
}
