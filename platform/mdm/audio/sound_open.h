// Files opened for reading only when they are regular files: a FIFO or a
// device would block or never end. The decoders are opened on such a file
// descriptor, never on a path, so what was checked is what is read.
#pragma once

#include <sndfile.h>
#include <sys/types.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/regular_file.h"
#include "sample_source.h"

namespace mdm {

class FileHead;

// What kept a file from being opened.
enum class OpenFailure : uint8_t {
  None,
  System,      // the system's reason: missing, no access, no descriptors
  NotRegular,  // a folder, FIFO, device or socket
  NotSound,    // libsndfile does not read it
  NoDecoder,   // the library that decodes it cannot be loaded
};

// ID3v2 tags are made for MP3, but taggers put them ahead of WAVE, AIFF and
// FLAC files too. Where the first byte after the tags at the start of the
// file open on `fd` lies (0 without tags).
uint64_t pastId3Tags(const FileHead& file);

// Whether the file open on `fd` starts with MPEG audio: a frame's sync word,
// after the ID3v2 tags if it has any (`start` is pastId3Tags(file)); or tags
// followed by nothing another decoder knows (as libsndfile decides).
bool looksLikeMpeg(const FileHead& file, uint64_t start);

// Opens `path` for reading if it is a regular file. On failure `why` says
// what is wrong with it ("No such file or directory", "a FIFO, not a file").
UniqueFd openRegularFile(const std::string& path, uint64_t& size, std::string& why,
                         OpenFailure* failure = nullptr);

class FfmpegSound;
class Mp3Reader;
class PcmFileReader;
struct Sndfile;
struct FileWindow;

// Whether the file from `start` on is one FFmpeg reads: MP4 and M4A, ADTS
// AAC, ASF (WMA), Matroska, APE, WavPack, Musepack, TTA, which nothing else
// here reads; and Opus in Ogg, which FFmpeg decodes at its own depth.
bool forFfmpeg(const FileHead& file, uint64_t start);

// A sound file open for decoding to 16-bit frames: plain PCM WAVE and AIFF by
// our own reader (see pcm_file.h), MPEG audio by libmpg123 (see
// mp3_reader.h), the kinds forFfmpeg() names and an Ogg file libsndfile does
// not read by FFmpeg (see ffmpeg_sound.h), everything else by libsndfile.
// Each library is loaded when a file first needs it.
class SoundReader {
 public:
  // `sound` is closed with the reader.
  SoundReader(std::shared_ptr<const Sndfile> sndfile, SNDFILE* sound, const SF_INFO& info);
  // libsndfile reading through `window` (a file with tags ahead of its sound).
  SoundReader(std::shared_ptr<const Sndfile> sndfile, SNDFILE* sound, const SF_INFO& info,
              std::unique_ptr<FileWindow> window);
  explicit SoundReader(std::unique_ptr<PcmFileReader> pcm);
  // `container`: SF_FORMAT_MPEG for an .mp3, SF_FORMAT_WAV for MPEG audio
  // in a WAVE file.
  SoundReader(std::unique_ptr<Mp3Reader> mp3, int container);
  explicit SoundReader(std::unique_ptr<FfmpegSound> ffmpeg);
  ~SoundReader();
  SoundReader(const SoundReader&) = delete;
  SoundReader& operator=(const SoundReader&) = delete;

  // As libsndfile describes the file, whichever decoder reads it; an MP3
  // without its length in a header is counted the first time.
  const SF_INFO& info();
  // The same but for the length, which may not be known yet (lengthKnown()).
  const SF_INFO& head() const { return info_; }
  bool lengthKnown() const;
  bool seek(uint64_t frame);
  // Frames read into `out`: fewer at the end of the file, -1 on a failure.
  // Floating-point samples come at full scale (fullScaleSample).
  int64_t read(int16_t* out, uint64_t frames);
  // Floating-point frames as the file holds them; not for MPEG audio.
  int64_t readFloat(float* out, uint64_t frames);
  // The depth the file holds its samples at, as the decoder gives them:
  // readWide() for integers at that depth, readFloat() for Float. MPEG
  // audio, 8-bit and compressed samples come at 16 bits.
  SampleFormat sampleFormat() const;
  int64_t readWide(int32_t* out, uint64_t frames);

 private:
  SF_INFO info_{};
  std::shared_ptr<const Sndfile> sndfile_;
  SNDFILE* sound_ = nullptr;
  std::unique_ptr<FileWindow> window_;  // what `sound_` reads through
  std::unique_ptr<Mp3Reader> mp3_;
  std::unique_ptr<PcmFileReader> pcm_;
  std::unique_ptr<FfmpegSound> ffmpeg_;
  bool floating_ = false;      // libsndfile's file holds floats
  std::vector<float> floats_;  // and they are read through here
};

// A sound file open for decoding, through openRegularFile; null with `why`
// when it cannot be.
std::unique_ptr<SoundReader> openSound(const std::string& path, std::string& why,
                                       OpenFailure* failure = nullptr);

}  // namespace mdm
