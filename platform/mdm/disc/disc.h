// One model of a disc under every reader: the table of contents as a drive or
// an image reports it, and for an image where each stretch of its audio comes
// from (a file's bytes, a decoded file, or silence that no file holds).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/sample_source.h"
#include "disc/disc_text.h"
#include "files/regular_file.h"
#include "language/detail_text.h"
#include "language/toc.h"

namespace mdm {

// Stereo sample frames in one CD frame of 2352 bytes.
inline constexpr uint32_t kSamplesPerFrame = 588;
inline constexpr uint32_t kBytesPerFrame = 2352;

// How a stretch of the disc's audio is read.
enum class SegmentKind : uint8_t {
  Silence,       // PREGAP, POSTGAP, SILENCE, ZERO, padding to a whole frame
  LittleEndian,  // raw 16-bit stereo, least significant byte first
  BigEndian,     // raw 16-bit stereo, most significant byte first (MOTOROLA)
  Decoded,       // a sound file libsndfile decodes
};

struct Segment {
  SegmentKind kind = SegmentKind::Silence;
  uint64_t samples = 0;  // length in stereo sample frames, at the disc's rate
  std::string path;      // empty for silence
  uint64_t offset = 0;   // where the stretch starts in the file: bytes (raw) or frames (decoded)
  uint32_t stride = kBytesPerFrame;  // raw: bytes from one CD frame to the next (2448 for CD+G)
};

// A disc's sound: 44100 Hz 16-bit for a burned one, or what the files of
// an image hold, at any rate that makes a CD frame (1/75 s) whole samples.
struct DiscFormat {
  uint32_t rate = 44100;
  SampleFormat sample = SampleFormat::S16;
  uint32_t samplesPerFrame() const { return rate / 75; }
  bool operator==(const DiscFormat&) const = default;
};

struct Disc {
  RawToc table;                 // LSN 0 is the first sample of `layout`
  std::vector<Segment> layout;  // in disc order, from LSN 0
  std::string kindName;         // for `info product`
  DiscFormat format;            // of `layout`
  DiscText text;                // the album's and the tracks' CD-Text, in UTF-8
  // An image's files as its reader opened them, kept open for the device so
  // that the process's descriptors name every file it uses.
  std::vector<UniqueFd> held;

  uint64_t samples() const;
  // The disc's audio from LSN 0 as stereo in `format`. Data tracks read as
  // silence: their bytes are not sound.
  std::unique_ptr<SampleSource> audio() const;
};

// Appends to a layout, joining silences.
void addSilence(std::vector<Segment>& layout, uint64_t samples);
void addSegment(std::vector<Segment>& layout, Segment segment);

// "MM:SS:FF" of a count of CD frames, the minutes in full past 99.
std::string msfText(uint64_t frames);

// The text of a refusal: "PROBLEM (IMAGE, line N)." from the problem's pieces.
std::string placedIn(DetailText& problem, std::string_view image, unsigned line);

}  // namespace mdm
