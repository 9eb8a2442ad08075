// The files a disc image is made of: measured, and decoded (see
// audio/sound_open.h) when they are sound files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "audio/sound_open.h"
#include "disc/disc.h"
#include "language/detail_text.h"

namespace mdm {

struct FileProbe {
  uint64_t bytes = 0;    // the file's size
  bool decoded = false;  // a decoder recognises it
  uint64_t samples = 0;  // decoded: its length in sample frames
  int rate = 0;          // decoded: frames per second
  int channels = 0;      // decoded: samples per frame
  // decoded: the depth it plays at, 24-bit samples packed or not as S24
  SampleFormat sample = SampleFormat::S16;
  std::string decodeError;  // not decoded: the decoder's reason
  UniqueFd fd;              // the file, open for reading
};

enum class Decode : uint8_t {
  No,          // raw bytes only
  WithHeader,  // a sound file known by its header
  Any,         // MPEG audio too (a file that says it is MP3)
  // Raw bytes, unless the file starts as the headers of the sound files
  // rippers write do (RIFF, FORM, fLaC, OggS: four printable characters):
  // the raw image of a disc then loads no decoder.
  IfHeaderLikely,
};

// Measures `path`, and asks the decoders whether they can decode the file as
// `decode` allows. False with `why` when the file cannot be opened.
bool probeFile(const std::string& path, Decode decode, FileProbe& probe, std::string& why);

// probeFile on the file an image names, found as resolveImageFile finds it,
// its path in `path`. The name as written is tried first by opening it: the
// usual sheet names its files as they are, and a look before each open is a
// system call more for every file of the disc.
bool probeImageFile(const std::string& imagePath, const std::string& written, Decode decode,
                    std::string& path, FileProbe& probe, std::string& why);

// "44100 Hz stereo" or "48000 Hz with 1 channel": what a decoded file holds.
std::string describeSound(int rate, int channels);

// "24-bit" or "floating-point": the depth a decoded file plays at.
std::string describeDepth(SampleFormat sample);

// Why a decoded file cannot be a disc's sound, named as the image writes it:
// a disc is stereo, at a rate whose CD frame (1/75 s) is whole samples.
// None when it can.
std::optional<DetailText> soundMisfit(const FileProbe& probe, std::string_view name);

// "B.flac is 48000 Hz 24-bit, A.flac 44100 Hz 16-bit; ...": the files of one
// disc play as one sound.
DetailText formatMismatch(const DiscFormat& holds, const DiscFormat& first, std::string_view name,
                          std::string_view firstName);

// MPEG audio has no header to know it by: raw samples can look like its
// frames (0xFF 0xE0 and up is just a small negative sample). So it is
// decoded only from files whose name or type word says MP3.
bool namedAsMp3(std::string_view name);

}  // namespace mdm
