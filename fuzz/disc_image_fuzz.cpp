// A disc image opened from raw bytes, as the cdaudio device opens a file it
// is given: written to a file named with IMAGE_NAME (disc.cue, disc.toc or
// disc.nrg) in a folder that also holds a few files an image may name
// (a.wav, a.bin, data.bin). Nothing may crash, hang or read out of range;
// a refused image gets a text that fits the 128-byte buffer; a taken one
// has a table the device accepts, audio that reads, text in UTF-8 for its
// own tracks only, and a table libdiscid is given whole.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "disc/disc_image.h"
#include "language/toc.h"
#include "musicbrainz_id.h"
#include "scratch_folder.h"

#ifndef IMAGE_NAME
#error "IMAGE_NAME names the image file"
#endif

namespace {

using namespace mdm;

void write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string le(uint32_t v, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
  return s;
}

void setUp(const std::string& folder) {
  // Three CD frames of WAVE, three of raw bytes, and 1 MB of zeros.
  const std::string data(3 * 2352, '\x11');
  write(folder + "/a.wav", "RIFF" + le(36 + 3 * 2352, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) +
                               le(2, 2) + le(44100, 4) + le(176400, 4) + le(4, 2) + le(16, 2) +
                               "data" + le(3 * 2352, 4) + data);
  write(folder + "/a.bin", data);
  write(folder + "/data.bin", std::string(1 << 20, '\0'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& folder = fuzz::scratchFolder();
  static const bool made = (setUp(folder), true);
  (void)made;
  const std::string path = folder + "/" IMAGE_NAME;
  write(path, std::string(reinterpret_cast<const char*>(data), size));
  Disc disc;
  std::string detail;
  if (!openDiscImage(path, disc, detail)) {
    if (detail.empty() || detail.size() > 127) std::abort();
    return 0;
  }
  Toc toc;
  if (makeToc(disc.table, toc) != Err::Ok) std::abort();
  if (uint64_t{toc.leadOut - kPregapFrames} * 588 != disc.samples()) std::abort();
  for (size_t i = 1; i < toc.tracks.size(); ++i) {
    if (toc.tracks[i].start <= toc.tracks[i - 1].start) std::abort();
  }
  for (uint32_t t = 0; t <= toc.tracks.size(); ++t) {
    for (auto field : {TextField::Title, TextField::Performer, TextField::Songwriter}) {
      if (!validUtf8(disc.text.get(t, field))) std::abort();
    }
  }
  if (!disc.text.tracks.empty() && disc.text.tracks.rbegin()->first > toc.tracks.size()) {
    std::abort();
  }
  // Every track the ID counts keeps at least a frame.
  const MusicbrainzToc put = musicbrainzToc(toc);
  if (put.offsets.size() < 2 || put.offsets.front() <= put.offsets.back()) std::abort();
  std::string id;
  const Err e = musicbrainzId(toc, id, detail);
  if (e == Err::Ok ? id.size() != 28 : e != Err::NotAvailable) std::abort();
  auto audio = disc.audio();
  std::vector<int16_t> block(2 * 1000);
  // The start, a stretch across the middle and the end of the disc.
  for (uint64_t at : {uint64_t{0}, audio->frames() / 2, audio->frames() - 1}) {
    if (!audio->read(at, block, detail)) std::abort();
  }
  return 0;
}
