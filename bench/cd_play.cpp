// Plays a whole BIN/CUE disc to an ALSA PCM, either as a disc image (our
// readers) or as a drive read digitally (paranoia over libcdio's image
// driver, the tests' stand-in for a drive), so that the CPU of the two can be
// set side by side.
//
//   cd_play image|drive CUE [PCM]     PCM defaults to null
#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <cstdio>
#include <memory>
#include <string>

#include "cd_backend.h"
#include "digital_drive.h"
#include "paranoia_reader.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: cd_play image|drive CUE [PCM]\n");
    return 2;
  }
  const std::string mode = argv[1];
  const std::string cue = argv[2];
  mdm::CdOutput output;
  output.pcm = argc > 3 ? argv[3] : "null";
  std::string detail;
  std::unique_ptr<mdm::CdBackend> backend;
  if (mode == "drive") {
    cdio_log_set_handler([](cdio_log_level_t, const char*) {});
    mdm::CdioHandle cdio(cdio_open_cue(cue.c_str()));
    if (!cdio) {
      std::fprintf(stderr, "cd_play: libcdio cannot open %s\n", cue.c_str());
      return 1;
    }
    backend = std::make_unique<mdm::DigitalDriveBackend>(
        mdm::Drive(std::move(cdio), cue), output, mdm::steadyClock(), mdm::openParanoiaReader);
  } else {
    backend = mdm::openCdBackend(cue, output, mdm::steadyClock(), detail);
  }
  mdm::Toc toc;
  if (!backend || backend->readToc(toc) != mdm::Err::Ok) {
    std::fprintf(stderr, "cd_play: %s\n", detail.c_str());
    return 1;
  }
  if (backend->play(toc.start(), toc.leadOut, detail) != mdm::Err::Ok ||
      backend->waitUntilDone() != mdm::Err::Ok) {
    std::fprintf(stderr, "cd_play: %s\n", detail.c_str());
    return 1;
  }
  return 0;
}
