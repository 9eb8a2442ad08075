// fendrik: lists the multimedia file formats that libmmio's I/O procedures
// support, optionally only those of the I/O procedure named on the command line.
#include <fcntl.h>
#include <mmio/mmio.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <new>
#include <string_view>

#include "format_info.hpp"
#include "mmio_error.hpp"

namespace {

// Descriptors 0, 1 and 2 open, to /dev/null where closed, before anything
// opens a file: a file opened in a closed stream's place would receive what
// is written to that stream.
bool openStandardStreams() {
  for (int fd = 0; fd < 3; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor, so this one.
    if (::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) {
      constexpr char kText[] = "fendrik: cannot open /dev/null for a closed standard stream\n";
      (void)!::write(2, kText, sizeof kText - 1);
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!openStandardStreams()) return 125;
  // A reader that goes away or a file at its size limit is a write error, and
  // write errors do not change the exit status or stop the run.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // An allocation that cannot be met ends the run, with what was reported so
  // far written out first; no call site has to handle it.
  auto outOfMemory = [] {
    std::cerr << "fendrik: out of memory\n";
    std::exit(3);
  };
  std::set_new_handler(outOfMemory);

  std::cout << "fendrik -- MMPM/2 MMIO Formats\n\n";

  FOURCC mask = 0;
  if (argc > 1) {
    mask = mmioStringToFOURCC(argv[1], MMIO_TOUPPER);
    std::cout << "mask in use is [";
    for (int shift = 0; shift < 32; shift += 8) std::cout << static_cast<char>(mask >> shift);
    std::cout << "]\n\n";
  }

  FormatInfo query(mask);
  uint32_t count = 0;
  if (uint32_t rc = mmioQueryFormatCount(query.record(), &count, 0, 0); rc != 0) {
    printMmioError(rc);
    return 1;
  }
  std::cout << "formats supported: " << count;
  if (count == 0) return 0;

  FormatInfo* formats = new FormatInfo[count];
  uint32_t formatsRead = 0;
  if (uint32_t rc = mmioGetFormats(query.record(), count, formats, &formatsRead, 0, 0); rc != 0) {
    printMmioError(rc);
    delete[] formats;
    return 2;
  }
  std::cout << "  (" << formatsRead << " formats read)\n\n";
  std::cout << "no.   4-cc   name                                     leng  extn\n\n";

  // Every record the count promised gets a row; those the listing left
  // unfilled are all zero and print as such.
  for (int64_t row = 0; static_cast<uint64_t>(row) < count; ++row) {
    FormatInfo& format = formats[row];
    std::cout << std::right << std::setw(2) << row + 1 << ":  [";
    for (int shift = 0; shift < 32; shift += 8)
      std::cout << static_cast<char>(format.ioProc() >> shift);
    std::cout << "]  ";

    // A negative length cannot size a buffer: it prints like a zero length.
    int32_t nameLength = format.nameLength();
    if (nameLength > 0) {
      // Zeroed, so a library that leaves bytes unwritten shows no stale memory,
      // and by calloc, so a huge length costs only the pages the name touches.
      // The size is computed wide: INT32_MAX + 1 does not fit an int32_t.
      size_t size = static_cast<size_t>(nameLength) + 1;
      char* name = static_cast<char*>(std::calloc(size, 1));
      if (name == nullptr) outOfMemory();
      int32_t bytesRead = 0;
      uint32_t rc = mmioGetFormatName(format.record(), name, &bytesRead, 0, 0);
      name[nameLength] = '\0';
      if (rc != 0) {
        printMmioError(rc);
        std::cout << "     ";
      } else {
        std::cout << std::left << std::setw(40) << std::string_view(name) << " (" << std::setw(2)
                  << bytesRead;
      }
      std::free(name);
    } else {
      std::cout << "-" << std::right << std::setw(43) << "( 0";
    }
    std::cout << ")  ." << std::left << std::setw(3) << format.defaultExtensionText() << "\n";
  }

  delete[] formats;
  return 0;
}
