// A sound file opened from raw bytes, as a waveaudio device opens the file
// it is given, through our own readers, libsndfile, libmpg123 or FFmpeg. The first byte picks the
// name the file gets, since the name decides how some files are read (MP3 only by name); the rest
// is the file. Nothing may crash, hang or read out of range; a refused file gets a text that fits
// the 128-byte buffer; a taken one reads at its start, middle and end, or fails with such a text.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "files/movie_pictures.h"
#include "scratch_folder.h"
#include "sound_file.h"

namespace {

using namespace mdm;

void checkText(const std::string& detail) {
  if (detail.empty() || detail.size() > 127) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static constexpr std::array kNames{"s.wav", "s.aiff", "s.flac", "s.ogg",  "s.mp3",
                                     "s.au",  "s",      "s.m4a",  "s.opus", "s.mp4"};
  const std::string path = fuzz::scratchFolder() + "/" + kNames[data[0] % kNames.size()];
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));

  // Which device type an MP4 or Matroska file goes to, by its tracks.
  const Pictures pictures = moviePictures(path);
  if (pictures != Pictures::Unknown && pictures != Pictures::None && pictures != Pictures::Some)
    std::abort();

  SoundFile::Opened opened = SoundFile::open(path);
  if (!opened.file) {
    checkText(opened.detail);
    return 0;
  }
  SoundFile& file = *opened.file;
  const PcmFormat format = file.format();
  if (format.channels < 1 || format.channels > 64 || format.rate < 1) std::abort();
  std::vector<int16_t> block(size_t{format.channels} * 1000);
  // And at the file's own depth, as the player reads it.
  std::vector<int32_t> wide(block.size());
  std::vector<float> floats(block.size());
  std::string detail;
  const uint64_t frames = file.frames();
  for (uint64_t at : {uint64_t{0}, frames / 2, frames > 0 ? frames - 1 : 0, frames}) {
    detail.clear();
    if (!file.read(at, block, detail)) checkText(detail);
    uint64_t good = 0;
    detail.clear();
    const bool ok = format.sample == SampleFormat::Float ? file.readFloat(at, floats, good, detail)
                                                         : file.readWide(at, wide, good, detail);
    if (!ok) checkText(detail);
  }
  return 0;
}
