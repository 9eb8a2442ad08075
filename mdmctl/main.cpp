// mdmctl: a front end to libmdm for the command line: play and record files, send
// command strings, describe a file or disc, list devices, or an
// interactive shell.
#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "common.hpp"

#ifndef MDMCTL_VERSION
#define MDMCTL_VERSION "unknown"
#endif

namespace {

constexpr const char* kSynopsis =
    "Usage: mdmctl play [-o OUTPUT] [-V OUTPUT] [--volume N] [--track N] [--from POS] [--to POS]\n"
    "                   FILE|LIST|cd...\n"
    "       mdmctl record [-i INPUT] [--duration POS] [--rate R] [--channels C] [--bits B] FILE\n"
    "       mdmctl send [-k] COMMAND...\n"
    "       mdmctl send [-k] -f SCRIPT|-\n"
    "       mdmctl info [--json] FILE|cd...\n"
    "       mdmctl devices [--json]\n"
    "       mdmctl shell\n"
    "Play media files and discs, send media control command strings, and look\n"
    "into files, discs and devices through libmdm. With no command on a\n"
    "terminal, mdmctl starts the shell. See mdmctl(1).\n";

// Whatever libmdm opens first must not land on 0, 1 or 2 and be taken for
// standard input or output: closed ones are opened on /dev/null.
void openStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd && opened >= 0) ::close(opened);
  }
}

}  // namespace

int main(int argc, char** argv) {
  openStandardDescriptors();
  using namespace mdmctl;
  static const option options[] = {{"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, 'V'},
                                   {nullptr, 0, nullptr, 0}};
  opterr = 0;
  int opt;
  while ((opt = ::getopt_long(argc, argv, "+:hV", options, nullptr)) != -1) {
    switch (opt) {
      case 'h':
        std::fputs(kSynopsis, stdout);
        return kOk;
      case 'V':
        std::fputs("mdmctl " MDMCTL_VERSION "\n", stdout);
        return kOk;
      default:
        return optionError(argv, opt);
    }
  }
  if (optind == argc) {
    if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) return runShell(1, argv);
    return usageError("no command given");
  }
  const std::string_view command = argv[optind];
  int (*run)(int, char**) = nullptr;
  if (command == "play") run = runPlay;
  if (command == "send") run = runSend;
  if (command == "info") run = runInfo;
  if (command == "devices") run = runDevices;
  if (command == "shell") run = runShell;
  if (command == "record") run = runRecord;
  if (run == nullptr) return usageError("'" + std::string(command) + "' is not a command");
  // The command's own options, as if it were the program.
  argv += optind;
  argc -= optind;
  optind = 0;
  return run(argc, argv);
}
