// MP3 decoded by libmpg123 itself, to 16-bit frames at the file's own rate.
// libsndfile reads MP3 through libmpg123 too, but leaves it writing its
// complaints about a damaged or cut file on the program's standard error;
// here it is told to keep quiet, and every failure comes back as a result.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound_open.h"

typedef struct mpg123_handle_struct mpg123_handle;

namespace mdm {

struct Mpg123;

// Where in a file its MPEG audio lies: the whole of an .mp3, the data chunk
// of a WAVE file that holds MPEG audio.
struct ByteRange {
  uint64_t begin = 0;
  uint64_t end = 0;
};

class Mp3Reader {
 public:
  // Decodes `range` of the file open on `fd`, which it keeps; null, with
  // libmpg123's reason in `why`, when it holds no MPEG audio or libmpg123
  // cannot be loaded.
  static std::unique_ptr<Mp3Reader> open(UniqueFd fd, ByteRange range, std::string& why);
  ~Mp3Reader();
  Mp3Reader(const Mp3Reader&) = delete;
  Mp3Reader& operator=(const Mp3Reader&) = delete;

  int rate() const { return rate_; }
  int channels() const { return channels_; }
  // Its length, counted the first time it is asked for unless the encoder's
  // header gave it on open.
  uint64_t frames();
  bool counted() const { return counted_; }
  int layer() const { return layer_; }  // MPEG audio layer 1, 2 or 3
  bool seek(uint64_t frame);
  // Frames decoded into `out` (up to `frames`); fewer only at the end of the
  // file, and -1 when decoding fails.
  int64_t read(int16_t* out, uint64_t frames);

 private:
  Mp3Reader(std::shared_ptr<const Mpg123> mpg123, UniqueFd fd, ByteRange range,
            mpg123_handle* handle);
  // libmpg123's I/O, confined to the range.
  static ssize_t readBytes(void* self, void* buffer, size_t count);
  static off_t seekBytes(void* self, off_t offset, int whence);

  std::shared_ptr<const Mpg123> mpg123_;  // libmpg123, loaded by open
  UniqueFd fd_;
  ByteRange range_;
  uint64_t at_ = 0;  // the read position, from the range's start
  std::vector<unsigned char> buffer_ = std::vector<unsigned char>(64 * 1024);
  uint64_t bufferAt_ = 0;  // where in the range buffer_ starts
  size_t buffered_ = 0;
  mpg123_handle* handle_;
  int rate_ = 0;
  int channels_ = 0;
  uint64_t frames_ = 0;
  uint64_t lead_ = 0;  // decoded samples ahead of the sound: skipped
  bool counted_ = false;
  int layer_ = 3;
};

}  // namespace mdm
