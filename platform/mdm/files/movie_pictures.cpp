#include "files/movie_pictures.h"

#include <cstring>

#include "files/file_head.h"
#include "files/regular_file.h"

namespace mdm {
namespace {

// A real file's headers need a few dozen of these; a hostile one gets no
// more than this.
constexpr int kMostBoxes = 4096;

uint64_t bigEndian(const unsigned char* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}

struct Walk {
  const FileHead& file;
  int left = kMostBoxes;
  bool tracks = false;
  bool video = false;
};

// MP4 boxes in [at, end): moov, trak and mdia are opened, a hdlr names its
// track's kind.
void mp4Boxes(Walk& w, uint64_t at, uint64_t end, int depth) {
  while (at + 8 <= end && w.left-- > 0 && !w.video) {
    unsigned char head[16];
    if (!w.file.read(head, 8, at)) return;
    uint64_t size = bigEndian(head, 4);
    uint64_t body = at + 8;
    if (size == 1) {
      if (!w.file.read(head + 8, 8, at + 8)) return;
      size = bigEndian(head + 8, 8);
      body = at + 16;
    } else if (size == 0) {
      size = end - at;
    }
    if (size < body - at || size > end - at) return;
    const std::string_view type(reinterpret_cast<const char*>(head + 4), 4);
    if (depth < 3 && (type == "moov" || type == "trak" || type == "mdia")) {
      mp4Boxes(w, body, at + size, depth + 1);
    } else if (depth == 3 && type == "hdlr" && size >= body - at + 12) {
      unsigned char handler[4];
      if (!w.file.read(handler, 4, body + 8)) return;
      w.tracks = true;
      w.video = std::memcmp(handler, "vide", 4) == 0;
    }
    at += size;
  }
}

// An EBML element's ID and size at `at`; false when it cannot be read.
// `size` is UINT64_MAX for the unknown size a live stream writes.
bool ebmlElement(const FileHead& file, uint64_t at, uint32_t& id, uint64_t& size, uint64_t& body) {
  unsigned char b[8];
  if (!file.read(b, 1, at) || b[0] == 0) return false;
  int idBytes = 1;
  while (!(b[0] & (0x80 >> (idBytes - 1)))) ++idBytes;
  if (idBytes > 4 || !file.read(b, static_cast<size_t>(idBytes), at)) return false;
  id = static_cast<uint32_t>(bigEndian(b, idBytes));
  at += static_cast<uint64_t>(idBytes);
  if (!file.read(b, 1, at) || b[0] == 0) return false;
  int sizeBytes = 1;
  while (!(b[0] & (0x80 >> (sizeBytes - 1)))) ++sizeBytes;
  if (!file.read(b, static_cast<size_t>(sizeBytes), at)) return false;
  b[0] &= static_cast<unsigned char>(0xFF >> sizeBytes);
  size = bigEndian(b, sizeBytes);
  if (size == (uint64_t{1} << (7 * sizeBytes)) - 1) size = UINT64_MAX;
  body = at + static_cast<uint64_t>(sizeBytes);
  return true;
}

constexpr uint32_t kSegment = 0x18538067, kTracks = 0x1654AE6B, kTrackEntry = 0xAE,
                   kTrackType = 0x83, kCluster = 0x1F43B675;

// Matroska elements in [at, end): the segment, its tracks and their
// entries are opened; the first cluster ends the headers.
void ebmlElements(Walk& w, uint64_t at, uint64_t end, int depth) {
  while (at < end && w.left-- > 0 && !w.video) {
    uint32_t id = 0;
    uint64_t size = 0, body = 0;
    if (!ebmlElement(w.file, at, id, size, body) || body > end) return;
    if (size == UINT64_MAX || size > end - body) {
      if (id != kSegment) return;
      size = end - body;
    }
    if (id == kCluster) return;
    if ((depth == 0 && id == kSegment) || (depth == 1 && id == kTracks) ||
        (depth == 2 && id == kTrackEntry)) {
      ebmlElements(w, body, body + size, depth + 1);
    } else if (depth == 3 && id == kTrackType && size >= 1 && size <= 8) {
      unsigned char v[8];
      if (!w.file.read(v, static_cast<size_t>(size), body)) return;
      w.tracks = true;
      w.video = bigEndian(v, static_cast<int>(size)) == 1;
    }
    at = body + size;
  }
}

}  // namespace

Pictures moviePictures(const FileHead& file) {
  unsigned char head[8];
  if (file.readSome(head, sizeof head, 0) != sizeof head) return Pictures::Unknown;
  Walk w{file};
  if (std::memcmp(head + 4, "ftyp", 4) == 0) {
    mp4Boxes(w, 0, file.size(), 0);
  } else if (std::memcmp(head, "\x1A\x45\xDF\xA3", 4) == 0) {
    uint32_t id = 0;
    uint64_t size = 0, body = 0;
    if (!ebmlElement(file, 0, id, size, body) || size == UINT64_MAX || size > file.size())
      return Pictures::Unknown;
    ebmlElements(w, body + size, file.size(), 0);
  } else {
    return Pictures::Unknown;
  }
  if (w.video) return Pictures::Some;
  return w.tracks ? Pictures::None : Pictures::Unknown;
}

Pictures moviePictures(const std::string& path) {
  struct stat info {};
  const UniqueFd fd = openRegular(path, info);
  if (!fd) return Pictures::Unknown;
  return moviePictures(FileHead(fd.get(), static_cast<uint64_t>(info.st_size)));
}

}  // namespace mdm
