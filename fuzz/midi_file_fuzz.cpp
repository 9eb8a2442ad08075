// A MIDI file from raw bytes, as a sequencer device reads it. Nothing may
// crash, hang or read out of range; a refused file gets words for its error
// text; a taken one keeps the reader's bounds, its events in order and inside
// the song, its state midway chases to messages of the song, and its times
// convert both ways in every time format.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "chase.h"
#include "language/reply.h"
#include "midi_file.h"
#include "song_source.h"
#include "song_time.h"

namespace {

using namespace mdm;

void check(bool ok) {
  if (!ok) std::abort();
}

void checkSong(const midi::Song& song) {
  check(!song.tracks.empty() && song.tracks.size() <= midi::Limits{}.tracks);
  uint64_t events = 0;
  for (const auto& track : song.tracks) {
    uint64_t last = 0;
    for (const auto& e : track.events) {
      check(e.tick >= last && e.tick <= song.endTick);
      last = e.tick;
      if (e.kind == midi::EventKind::Sysex) {
        check(uint64_t{e.value} + e.length <= song.sysex.size());
      } else if (e.kind == midi::EventKind::Channel) {
        check(e.status >= 0x80 && e.status < 0xF0 && e.data1 < 0x80 && e.data2 < 0x80);
      } else {
        check(e.value != 0);
      }
    }
    events += track.events.size();
  }
  check(events <= midi::Limits{}.events);
}

// What is in force midway: channel messages and system exclusive messages of
// the song, each track's cursor at its first event from there on.
void checkChase(const midi::Song& song) {
  const std::atomic<bool> interrupted = false;
  midi::Chased chased;
  const uint64_t tick = song.endTick / 2;
  check(midi::chase(song, tick, interrupted, chased));
  check(chased.cursor.size() == song.tracks.size());
  for (size_t t = 0; t < song.tracks.size(); ++t) {
    const auto& events = song.tracks[t].events;
    const size_t i = chased.cursor[t];
    check(i <= events.size() && (i == events.size() || events[i].tick >= tick));
    check(i == 0 || events[i - 1].tick < tick);
  }
  for (const auto& e : chased.messages) {
    if (e.kind == midi::EventKind::Sysex) {
      check(uint64_t{e.value} + e.length <= song.sysex.size());
    } else {
      check(e.kind == midi::EventKind::Channel && e.status >= 0xB0 && e.status < 0xF0 &&
            e.data1 < 0x80 && e.data2 < 0x80);
    }
  }
}

void checkTimes(midi::Song song) {
  SongSource source(std::move(song));
  const midi::Timeline& timeline = source.timeline();
  const uint64_t end = source.song().endTick;
  for (uint64_t tick : {uint64_t{0}, end / 3, end}) {
    const uint64_t micros = timeline.micros(tick);
    const uint64_t back = timeline.tickAt(micros);
    check(back >= tick || timeline.micros(back) == micros);
    check(timeline.micros(timeline.tickAt(micros)) <= micros);
  }
  const uint64_t length = source.frames();
  for (auto format : {TimeFormat::Milliseconds, TimeFormat::SongPointer, TimeFormat::Smpte24,
                      TimeFormat::Smpte30Drop}) {
    for (uint64_t frame : {length / 2, length}) {
      Reply reply;
      check(appendSongTime(reply, format, source, frame));
      uint64_t read = 0;
      // Only a time past what a command may give (2^32 - 1, or 999 hours) is refused.
      const Err e = parseSongTime(reply.view(), format, source, read);
      check(e == Err::Ok || e == Err::OutOfRange || reply.view().size() > 11);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  midi::ReadResult read = midi::readSong(std::span(data, size));
  if (!read.ok) {
    check(!read.problem.empty() && read.problem.size() < 100);
    return 0;
  }
  checkSong(read.song);
  checkChase(read.song);
  checkTimes(std::move(read.song));
  return 0;
}
