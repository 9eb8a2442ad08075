/*
 * Measures the sound files a disc image names and words the messages about ones that don't fit.
 * probeFile opens the file once, looks at its head, and reads a plain PCM layout from that same
 * descriptor; other sound goes on to openSound. probeImageFile runs it on the name as written,
 * then on a resolved one. The rate, channels and depth it collects are what the message functions
 * below describe.
 */
#include "audio_file.h"

#include <unistd.h>

#include <algorithm>

#include "audio/pcm_file.h"
#include "disc/image_text.h"
#include "files/file_head.h"
#include "language/text.h"

namespace mdm {

namespace {

// A probe's depth: 24-bit samples, packed or not, as S24.
SampleFormat playedDepth(SampleFormat sample) {
  return sample == SampleFormat::S24_3 ? SampleFormat::S24 : sample;
}

}  // namespace

// False means the file could not be opened, with the cause in `why`. True means just that it
// opened: a failed decode is reported in probe.decodeError, and a skipped one leaves both that and
// probe.decoded as reset here, so callers must look at decoded before using the measurements.
bool probeFile(const std::string& path, Decode decode, FileProbe& probe, std::string& why) {
  probe = FileProbe{};
  bool mpeg = false;
  bool headerLike = false;
  {
    UniqueFd fd = openRegularFile(path, probe.bytes, why);
    if (!fd) return false;
    const FileHead file(fd.get(), probe.bytes);
    const uint64_t start = pastId3Tags(file);
    mpeg = looksLikeMpeg(file, start);
    // A header after ID3 tags is a header too.
    unsigned char head[4];
    // Sound headers tend to open with four printable letters, such as RIFF, FORM or fLaC. One zero
    // byte is enough to fail the test, so raw samples that begin with silence are not taken for a
    // header.
    headerLike = file.read(head, sizeof head, start) &&
                 std::all_of(head, head + sizeof head,
                             [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
    // A plain PCM file, the usual one, is measured on this descriptor: a
    // disc of many files is read without opening each twice.
    if (decode != Decode::No && !mpeg) {
      // Tried even when the first bytes don't look like a header, since headerLike is consulted
      // only further down.
      if (const std::optional<PcmLayout> layout = readPcmLayout(file)) {
        probe.decoded = true;
        probe.samples = layout->frames;
        probe.rate = static_cast<int>(layout->rate);
        probe.channels = static_cast<int>(layout->channels);
        probe.sample = playedDepth(layout->sampleFormat());
        probe.fd = std::move(fd);
        return true;
      }
    }
    // The descriptor is handed over before any decoding, so the caller holds the open file even
    // when its sound turns out to be unreadable.
    probe.fd = std::move(fd);
  }
  // MPEG audio that begins with its 0xFF sync byte is not headerLike, so under IfHeaderLikely it
  // leaves here with no decodeError.
  if (decode == Decode::No || (decode == Decode::IfHeaderLikely && !headerLike)) return true;
  if (decode != Decode::Any && mpeg) {
    probe.decodeError = "no header of a sound file (MPEG audio is read from .mp3 files only)";
    return true;
  }
  std::string notDecoded;
  const std::unique_ptr<SoundReader> sound = openSound(path, notDecoded);
  if (!sound) {
    probe.decodeError = notDecoded;
    return true;
  }
  // info() rather than head(), because the length is needed; for an MP3 without one in its header
  // this counts the file.
  const SF_INFO& info = sound->info();
  probe.decoded = true;
  // A negative length would turn into a huge unsigned one, so it becomes 0.
  probe.samples = info.frames > 0 ? static_cast<uint64_t>(info.frames) : 0;
  probe.rate = info.samplerate;
  probe.channels = info.channels;
  probe.sample = playedDepth(sound->sampleFormat());
  return true;
}

// `path` is an output, set on failure too: it names the last file tried, the one that `why` is
// about.
bool probeImageFile(const std::string& imagePath, const std::string& written, Decode decode,
                    std::string& path, FileProbe& probe, std::string& why) {
  path = imageFileAsWritten(imagePath, written);
  if (probeFile(path, decode, probe, why)) return true;
  // Where it does not open as written, it may be elsewhere; where it is
  // nowhere else, the reason stays the one for the name as written.
  std::string found = resolveImageFile(imagePath, written);
  // The same path again would only repeat the failure.
  if (found == path) return false;
  path = std::move(found);
  return probeFile(path, decode, probe, why);
}

std::string describeDepth(SampleFormat sample) {
  switch (sample) {
    case SampleFormat::Float:
      return "floating-point";
    default:
      return std::to_string(sampleBits(sample)) + "-bit";
  }
}

std::string describeSound(int rate, int channels) {
  std::string text = std::to_string(rate) + " Hz ";
  if (channels == 2) return text + "stereo";
  return text + "with " + std::to_string(channels) + (channels == 1 ? " channel" : " channels");
}

std::optional<DetailText> soundMisfit(const FileProbe& probe, std::string_view name) {
  // 44100 / 75 is 588 samples a frame and passes; 8000 leaves a remainder of 50 and doesn't. Rate
  // 0 would pass the modulo, so it is ruled out separately. When channels and rate are both wrong,
  // the message explains the channels.
  if (probe.channels == 2 && probe.rate > 0 && probe.rate % 75 == 0) return std::nullopt;
  return std::move(DetailText()
                       .name(quoted(name))
                       .text(" is " + describeSound(probe.rate, probe.channels) +
                             (probe.channels != 2 ? "; a disc is stereo"
                                                  : "; a CD frame (1/75 s) needs whole samples")));
}

// Compares nothing itself: the caller has already found that the two formats differ.
DetailText formatMismatch(const DiscFormat& holds, const DiscFormat& first, std::string_view name,
                          std::string_view firstName) {
  const auto describe = [](const DiscFormat& f) {
    return std::to_string(f.rate) + " Hz " + describeDepth(f.sample);
  };
  return std::move(DetailText()
                       .name(quoted(name))
                       .text(" is " + describe(holds) + ", ")
                       .name(quoted(firstName))
                       .text(" " + describe(first) + "; the files of a disc must agree"));
}

bool namedAsMp3(std::string_view name) {
  // The length test comes first, since for a shorter name size() - 4 would wrap and substr would
  // throw.
  return name.size() >= 4 && iequals(name.substr(name.size() - 4), ".mp3");
}

}  // namespace mdm
