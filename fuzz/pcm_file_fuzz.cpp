// The own reader of PCM WAVE and AIFF files from raw bytes, with libsndfile's
// decode of the same bytes as its oracle: a file the reader takes must lie
// inside the file, and must be one libsndfile opens with the same length,
// rate and channels and decodes to the same samples, at 16 bits and at the
// file's own depth. Nothing may crash, hang
// or read out of range.
#include <fcntl.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "audio/pcm_file.h"
#include "scratch_folder.h"

namespace {

using namespace mdm;

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::scratchFolder() + "/s.snd";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  check(static_cast<bool>(fd));
  const std::optional<PcmLayout> layout = readPcmLayout(fd.get(), size);
  if (!layout) return 0;
  check(layout->channels >= 1 && layout->channels <= 64 && layout->rate >= 1 &&
        layout->frames >= 1 && layout->dataOffset + layout->frames * layout->frameBytes() <= size);

  SF_INFO info{};
  SNDFILE* sound = sf_open(path.c_str(), SFM_READ, &info);
  check(sound != nullptr && static_cast<uint64_t>(info.frames) == layout->frames &&
        static_cast<uint32_t>(info.channels) == layout->channels &&
        static_cast<uint32_t>(info.samplerate) == layout->rate);
  const size_t samples = layout->frames * layout->channels;
  const bool floating = layout->encoding == PcmLayout::Encoding::Float;
  std::vector<float> want(samples), got(samples);
  std::vector<int16_t> wantShorts(samples), shorts(samples);
  std::vector<int32_t> wantWide(samples), wide(samples);
  check((floating ? sf_readf_float(sound, want.data(), info.frames)
                  : sf_readf_short(sound, wantShorts.data(), info.frames)) == info.frames);
  // At full depth: libsndfile's integers are the top bits of 32.
  const bool deep =
      !floating && layout->encoding == PcmLayout::Encoding::Signed && layout->sampleBytes >= 3;
  if (deep) {
    check(sf_seek(sound, 0, SEEK_SET) == 0);
    check(sf_readf_int(sound, wantWide.data(), info.frames) == info.frames);
    for (int32_t& v : wantWide) v >>= 32 - 8 * layout->sampleBytes;
  }
  sf_close(sound);

  PcmFileReader reader(std::move(fd), *layout);
  check(reader.read(shorts.data(), layout->frames) == static_cast<int64_t>(layout->frames));
  check(reader.read(shorts.data(), 1) == 0);
  if (floating) {
    check(reader.seek(0));
    check(reader.readFloat(got.data(), layout->frames) == static_cast<int64_t>(layout->frames));
    check(std::memcmp(got.data(), want.data(), samples * sizeof(float)) == 0);
  } else {
    check(shorts == wantShorts);
    check(reader.seek(0));
    check(reader.readWide(wide.data(), layout->frames) == static_cast<int64_t>(layout->frames));
    if (deep) {
      check(wide == wantWide);
    } else {
      check(std::equal(wide.begin(), wide.end(), shorts.begin()));
    }
  }
  return 0;
}
