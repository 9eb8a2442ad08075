#include "disc/disc_image.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "disc/audio_file.h"
#include "disc/cdrdao_toc.h"
#include "disc/cue_sheet.h"
#include "disc/nrg.h"
#include "files/file_head.h"
#include "language/text.h"

namespace mdm {
namespace {

// A cue sheet or .toc of a full disc is a few KiB; a larger file is not one.
constexpr uint64_t kMaxTextBytes = 1 << 20;

bool endsWith(std::string_view path, std::string_view ext) {
  return path.size() >= ext.size() && iequals(path.substr(path.size() - ext.size()), ext);
}

bool readAll(int fd, uint64_t size, std::string& out, std::string& why) {
  out.resize(size);
  size_t done = 0;
  while (done < size) {
    const ssize_t got = preadSome(fd, out.data() + done, size - done, done);
    if (got < 0) {
      why = std::strerror(errno);
      return false;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  out.resize(done);
  return true;
}

}  // namespace

// The name decides; only a file of no known name is known by its footer (a
// cue sheet's last bytes may well read "NERO").
ImageKind imageKind(std::string_view path, std::string_view tail) {
  if (endsWith(path, ".cue")) return ImageKind::CueSheet;
  if (endsWith(path, ".toc")) return ImageKind::CdrdaoToc;
  if (endsWith(path, ".nrg") || hasNrgFooter(tail)) return ImageKind::Nrg;
  return ImageKind::Unknown;
}

bool readDiscImage(const std::string& path, ImageKind kind, std::string_view bytes, Disc& disc,
                   std::string& detail) {
  switch (kind) {
    case ImageKind::CueSheet:
      return readCueSheet(path, bytes, disc, detail);
    case ImageKind::CdrdaoToc:
      return readCdrdaoToc(path, bytes, disc, detail);
    case ImageKind::Nrg:
      detail = placedText("Nero .nrg images are not read; write the disc out as a cue sheet", path);
      return false;
    case ImageKind::Unknown:
      break;
  }
  detail =
      placedText("not a disc image this device reads: a .cue sheet or a cdrdao .toc file", path);
  return false;
}

bool openDiscImage(const std::string& path, Disc& disc, std::string& detail) {
  uint64_t size = 0;
  std::string why;
  UniqueFd fd = openRegularFile(path, size, why);
  if (!fd) {
    detail = placedText("cannot open the disc image: " + why, path);
    return false;
  }
  // The footer is read only where the name does not decide.
  ImageKind kind = imageKind(path, {});
  if (kind == ImageKind::Unknown) {
    char tail[kNrgFooterBytes];
    const uint64_t tailAt = size > sizeof tail ? size - sizeof tail : 0;
    const ssize_t got = preadSome(fd.get(), tail, sizeof tail, tailAt);
    kind = imageKind(path, std::string_view(tail, got > 0 ? static_cast<size_t>(got) : 0));
  }
  std::string text;
  if (kind == ImageKind::CueSheet || kind == ImageKind::CdrdaoToc) {
    if (size > kMaxTextBytes) {
      detail = placedText("too large to be a cue sheet or .toc file", path);
      return false;
    }
    if (!readAll(fd.get(), size, text, why)) {
      detail = placedText("cannot read the disc image: " + why, path);
      return false;
    }
  }
  if (!readDiscImage(path, kind, text, disc, detail)) return false;
  disc.held.push_back(std::move(fd));
  return true;
}

}  // namespace mdm
