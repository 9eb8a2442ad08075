/*
 * Measures a layout, opens it as one audio source and appends stretches to it, keeping
 * neighbouring silences as one segment and leaving out empty stretches.
 */
#include "disc/disc.h"

#include "disc/disc_audio.h"

namespace mdm {

uint64_t Disc::samples() const {
  uint64_t total = 0;
  for (const auto& s : layout) total += s.samples;
  return total;
}

std::unique_ptr<SampleSource> Disc::audio() const {
  return std::make_unique<DiscAudio>(layout, format);
}

void addSilence(std::vector<Segment>& layout, uint64_t samples) {
  if (samples == 0) return;
  if (!layout.empty() && layout.back().kind == SegmentKind::Silence) {
    layout.back().samples += samples;
    return;
  }
  layout.push_back({SegmentKind::Silence, samples, {}, 0});
}

// A segment marked as silence keeps only its length; its path and offset are dropped.
void addSegment(std::vector<Segment>& layout, Segment segment) {
  if (segment.kind == SegmentKind::Silence) return addSilence(layout, segment.samples);
  if (segment.samples != 0) layout.push_back(std::move(segment));
}

// For example, 4650 frames at 75 a second are 62 seconds: 01:02:00.
std::string msfText(uint64_t frames) {
  auto two = [](std::string& out, uint64_t v) {
    if (v < 10) out += '0';
    out += std::to_string(v);
  };
  std::string text;
  two(text, frames / (60 * kFramesPerSecond));
  text += ':';
  two(text, frames / kFramesPerSecond % 60);
  text += ':';
  two(text, frames % kFramesPerSecond);
  return text;
}

std::string placedIn(DetailText& problem, std::string_view image, unsigned line) {
  return problem.text(" (").name(image).line(line).text(").").str();
}

}  // namespace mdm
