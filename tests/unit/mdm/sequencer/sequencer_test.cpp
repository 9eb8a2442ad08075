// The sequencer device end to end through the manager: MIDI files written at
// test time, played to ALSA's file PCM and compared with what FluidSynth's own
// file renderer makes of the same file and soundfont; times in every format
// against values worked out by hand; timing on the silent output against a
// fake clock.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "audio/player.h"
#include "fake_clock.h"
#include "midi_file.h"
#include "midi_writer.h"
#include "song_source.h"
#include "sound_fixture.h"

namespace mdm {
namespace {

using namespace test;

constexpr const char* kSoundfont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
// FluidSynth's player leaves its first block silent before a song starts.
constexpr size_t kRendererLead = 64;

using test::fails;

// 120 beats a minute, then 240 from its second bar line: two tracks, 1250 ms.
//   ticks 0-480: 500 ms; 480-960: 500 ms; 960-1440 at 250000 us: 250 ms.
std::string tempoSong() {
  const MidiTrack melody{tempo(0, 500000),    program(0, 0, 0), noteOn(0, 0, 60),
                         noteOff(480, 0, 60), noteOn(0, 0, 64), tempo(480, 250000),
                         noteOff(0, 0, 64),   noteOn(0, 0, 67), noteOff(480, 0, 67),
                         endOfTrack()};
  const MidiTrack bass{program(0, 1, 32), noteOn(0, 1, 40, 90), noteOff(960, 1, 40), endOfTrack()};
  return midiFile({melody, bass});
}

class SequencerTest : public ::testing::Test {
 protected:
  SequencerTest() : sound_(clock_) {
    useOutput(sound_.filePcm());
    song_ = write("song.mid", tempoSong());
  }

  void useOutput(const std::string& output) {
    sound_.configure("[audio]\noutput = " + output + "\n[sequencer]\nsoundfont = " + kSoundfont +
                     "\n");
  }
  std::filesystem::path write(const std::string& name, const std::string& content) {
    const auto path = sound_.dir() / name;
    support::writeFile(path, content);
    return path;
  }
  std::string send(const std::string& command) { return sound_.send(command); }
  std::string open(const std::filesystem::path& file, const std::string& alias = "m") {
    return send("open " + file.string() + " type sequencer alias " + alias);
  }
  std::vector<int16_t> captured() { return readRaw(sound_.capture()); }

  // FluidSynth's own render of `file`, from where its song starts.
  std::vector<int16_t> reference(const std::filesystem::path& file) {
    const auto out = sound_.dir() / "reference.raw";
    const std::string command = "fluidsynth -ni -F " + out.string() + " -r 44100 " + kSoundfont +
                                " " + file.string() + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::vector<int16_t> samples = readRaw(out);
    samples.erase(samples.begin(), samples.begin() + kRendererLead * kChannels);
    return samples;
  }

  FakeClock clock_;
  SoundTest sound_;
  std::filesystem::path song_;
};

std::vector<int16_t> head(const std::vector<int16_t>& samples, size_t frames) {
  return {samples.begin(), samples.begin() + static_cast<ptrdiff_t>(frames * kChannels)};
}

TEST_F(SequencerTest, PlaysSampleForSampleAsFluidSynthRendersTheFile) {
  const std::vector<int16_t> want = reference(song_);
  ASSERT_EQ(open(song_), "1");
  ASSERT_EQ(send("play m wait"), "");
  const std::vector<int16_t> got = captured();
  EXPECT_EQ(got, want) << "the whole render, the notes' release included";
  EXPECT_EQ(send("status m position"), "1250");
  EXPECT_EQ(send("status m mode"), "stopped");
}

// A play that ends mid-note releases it and rings out, with no click at the end.
TEST_F(SequencerTest, APlayToAPositionMidNoteRingsOutToSilence) {
  const MidiTrack organ{program(0, 0, 19), noteOn(0, 0, 60), noteOff(1440, 0, 60), endOfTrack()};
  ASSERT_EQ(open(write("organ.mid", midiFile({organ}))), "1");
  ASSERT_EQ(send("play m from 0 to 1000 wait"), "");
  EXPECT_EQ(send("status m position"), "1000");
  const std::vector<int16_t> got = captured();
  ASSERT_GT(got.size(), 44100 * kChannels);
  int loudest = 0;
  for (auto it = got.end() - 441 * kChannels; it != got.end(); ++it) {
    loudest = std::max(loudest, std::abs(int{*it}));
  }
  EXPECT_LE(loudest, 4) << "the last 10 ms";
}

// From a position, the programs in force there play, and no note that began
// before it sounds: the same as a file whose song starts there.
TEST_F(SequencerTest, APlayFromAPositionChasesProgramsAndSoundsNoEarlierNote) {
  const MidiTrack organ{program(0, 0, 19), noteOn(960, 0, 60), noteOff(480, 0, 60), endOfTrack()};
  const MidiTrack held{program(0, 1, 40), noteOn(0, 1, 48), noteOff(1440, 1, 48), endOfTrack()};
  const auto file = write("chase.mid", midiFile({organ, held}));
  // What the file holds from tick 480 (500 ms) on.
  const MidiTrack organLater{program(0, 0, 19), noteOn(480, 0, 60), noteOff(480, 0, 60),
                             endOfTrack()};
  const MidiTrack heldLater{program(0, 1, 40), noteOff(960, 1, 48), endOfTrack()};
  const std::vector<int16_t> want =
      reference(write("later.mid", midiFile({organLater, heldLater})));

  ASSERT_EQ(open(file), "1");
  ASSERT_EQ(send("play m from 500 wait"), "");
  EXPECT_EQ(captured(), want);
  // A play that ends at a position ends its notes: the next one from there
  // starts as afresh.
  ASSERT_EQ(send("play m from 0 to 500 wait"), "");
  EXPECT_EQ(send("status m position"), "500");
  ASSERT_EQ(send("play m wait"), "");
  EXPECT_EQ(captured(), want);
}

// State set long before the play's start, and set again and again: what is in
// force at the start is what sounds, as in a file that sets only that.
TEST_F(SequencerTest, AChaseSetsWhatIsInForceAsTheHistoryDoes) {
  const auto cc = [](uint32_t delta, int number, int value) {
    return MidiEvent{delta, bytes({0xB0, number, value})};
  };
  // Pitch bend range 12, fine tuning, volume and pan, a reset of all
  // controllers, volume again and a bend.
  const MidiTrack state{program(0, 0, 19),
                        cc(0, 101, 0),
                        cc(0, 100, 0),
                        cc(0, 6, 12),
                        cc(0, 38, 0),
                        cc(0, 101, 0),
                        cc(0, 100, 1),
                        cc(0, 6, 80),
                        cc(0, 7, 20),
                        cc(0, 10, 0),
                        cc(0, 121, 0),
                        cc(0, 7, 90),
                        {0, bytes({0xE0, 0, 0x60})}};
  MidiTrack history;
  for (int i = 0; i < 1000; ++i) {
    for (MidiEvent e : {program(0, 0, i % 128), cc(0, 7, i % 128), cc(0, 101, 0), cc(0, 100, 0),
                        cc(0, 6, i % 24), cc(0, 121, 0), MidiEvent{0, bytes({0xE0, 0, i % 128})}}) {
      history.push_back(e);
    }
  }
  MidiTrack fresh;
  for (MidiEvent e : state) {
    history.push_back(e);
    fresh.push_back(e);
  }
  history.push_back(noteOn(480, 0, 60));
  history.push_back(noteOff(480, 0, 60));
  history.push_back(endOfTrack());
  fresh.push_back(noteOn(0, 0, 60));
  fresh.push_back(noteOff(480, 0, 60));
  fresh.push_back(endOfTrack());
  const std::vector<int16_t> want = head(reference(write("fresh.mid", midiFile({fresh}))), 22050);

  ASSERT_EQ(open(write("history.mid", midiFile({history}))), "1");
  ASSERT_EQ(send("play m from 500 wait"), "");
  EXPECT_EQ(head(captured(), 22050), want);
}

std::shared_ptr<Soundfont> soundfont() {
  Err error = Err::Ok;
  std::string detail;
  auto font = Soundfont::load(kSoundfont, error, detail);
  EXPECT_NE(font, nullptr) << detail;
  return font;
}

midi::Song song(const std::string& file) {
  midi::ReadResult read =
      midi::readSong(std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
  EXPECT_TRUE(read.ok) << read.problem;
  return std::move(read.song);
}

// 400 000 note-ons on one tick: a stop ends the read that hands them over
// at the next event, not once the synthesizer has taken them all.
TEST(SequencerBurst, AnInterruptEndsABurstOfEventsAtOneInstantAtTheNextEvent) {
  constexpr int kNotes = 400'000;
  std::string track;
  for (int i = 0; i < kNotes; ++i) track += bytes({0, 0x90 | (i % 16), i % 128, 100});
  const std::string file =
      midiHeader(0, 1, 480) + "MTrk" + be32(static_cast<uint32_t>(track.size())) + track;
  SongSource source(song(file));
  source.attach(soundfont());
  std::vector<int16_t> out(2 * 1024);
  std::string detail;
  std::thread reader([&] { EXPECT_TRUE(source.read(0, out, detail)); });
  while (source.sent() < 1000) std::this_thread::yield();
  source.interrupt(true);
  const uint64_t interrupted = source.sent();
  reader.join();
  EXPECT_LE(source.sent(), interrupted + 1);
  EXPECT_EQ(out, std::vector<int16_t>(out.size(), 0)) << "nothing of it is heard";
  // Interrupted, a read does nothing at all; afterwards the next one starts
  // afresh.
  EXPECT_TRUE(source.read(0, out, detail));
  EXPECT_LE(source.sent(), interrupted + 1);
}

// 170 000 GM resets and a thousand volumes before the start: a seek past
// them sends the last of each.
TEST(SequencerBurst, AChaseSendsWhatIsInForceNotTheHistory) {
  MidiTrack track{program(0, 0, 19)};
  for (int i = 0; i < 170'000; ++i) track.push_back({0, bytes({0xF0, 5, 0x7E, 0x7F, 9, 1, 0xF7})});
  track.push_back(program(0, 0, 20));
  for (int i = 0; i < 1000; ++i) track.push_back({0, bytes({0xB0, 7, i % 128})});
  track.push_back(noteOn(480, 0, 60));
  track.push_back(noteOff(480, 0, 60));
  SongSource source(song(midiFile({track})));
  source.attach(soundfont());
  std::vector<int16_t> out(2 * 64);
  std::string detail;
  ASSERT_TRUE(source.read(source.frameOf(480), out, detail));
  EXPECT_EQ(source.sent(), 4u) << "the reset, program 20, the last volume and the note due";
}

// A song that holds the player where the test wants it: its reads from frame
// `gate` on, or its tail's second block, wait until the test lets them go or
// the player interrupts them. What the player asks of it is the song's.
class GatedSong final : public SampleSource {
 public:
  GatedSong(SongSource& song, uint64_t gate, bool tail) : song_(song), gate_(gate), tail_(tail) {}

  PcmFormat format() const override { return song_.format(); }
  uint64_t frames() const override { return song_.frames(); }
  bool read(uint64_t first, std::span<int16_t> out, std::string& detail) override {
    if (!tail_ && first >= gate_) hold();
    return song_.read(first, out, detail);
  }
  uint64_t tail(std::span<int16_t> out) override {
    if (tail_ && ++tails_ == 2) hold();
    const uint64_t n = song_.tail(out);
    if (n == 0) signal(rungOut_);
    return n;
  }
  // A player interrupts before it starts, too: only an interrupt while held
  // counts.
  void interrupt(bool on) override {
    song_.interrupt(on);
    std::lock_guard lock(mutex_);
    if (!on || !held_) return;
    interrupted_ = open_ = true;
    changed_.notify_all();
  }
  bool rampsDown() const override { return true; }
  void release() override { song_.release(); }
  uint64_t fade(std::span<int16_t> out) override { return song_.fade(out); }

  void waitHeld() { waitFor(held_); }
  // Until the tail has rung out, or the player cut it.
  void waitRungOut() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return rungOut_ || interrupted_; });
  }
  bool interrupted() {
    std::lock_guard lock(mutex_);
    return interrupted_;
  }
  void open() { signal(open_); }

 private:
  void hold() {
    signal(held_);
    waitFor(open_);
  }
  void signal(bool& flag) {
    std::lock_guard lock(mutex_);
    flag = true;
    changed_.notify_all();
  }
  void waitFor(bool& flag) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return flag; });
  }

  SongSource& song_;
  const uint64_t gate_;
  const bool tail_;
  int tails_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool open_ = false;
  bool rungOut_ = false;
  bool interrupted_ = false;
};

int peak(std::span<const int16_t> samples) {
  int loudest = 0;
  for (const int16_t v : samples) loudest = std::max(loudest, std::abs(int{v}));
  return loudest;
}

// The largest change of a channel from one frame to the next in [first,
// first + count).
int largestStep(const std::vector<int16_t>& samples, size_t first, size_t count) {
  int largest = 0;
  for (size_t i = first * kChannels; i < (first + count - 1) * kChannels; ++i) {
    largest = std::max(largest, std::abs(samples[i + kChannels] - samples[i]));
  }
  return largest;
}

// Frames [first, first + frames) of a capture.
std::span<const int16_t> frames(const std::vector<int16_t>& samples, size_t first, size_t count) {
  return std::span(samples).subspan(first * kChannels, count * kChannels);
}

// The player of an organ's long note, held by a GatedSong, playing to a
// file PCM of its own.
class SequencerEnding : public ::testing::Test {
 protected:
  static constexpr uint64_t kGate = 4096;  // the player's first read
  static constexpr size_t kTenMillis = 441;

  SequencerEnding() {
    const MidiTrack organ{program(0, 0, 19), noteOn(0, 0, 60), noteOff(3840, 0, 60), endOfTrack()};
    song_ = std::make_unique<SongSource>(song(midiFile({organ})));
    song_->attach(soundfont());
  }
  // `source` outlives the player.
  std::shared_ptr<Player> player(SampleSource& source, const std::string& name = "out.raw") {
    return makePlayer("file:'" + (dir_.path() / name).string() + "',raw",
                      std::shared_ptr<SampleSource>(std::shared_ptr<void>(), &source), clock_);
  }
  std::vector<int16_t> captured(const std::string& name = "out.raw") {
    return readRaw(dir_.path() / name);
  }

  support::TempDir dir_;
  FakeClock clock_;
  std::unique_ptr<SongSource> song_;
};

// A stop returns at once, the song's frames heard so far are where it stands,
// and the note's release rings out after it, joined to the note with no step.
TEST_F(SequencerEnding, AStopMidNoteReleasesItAndItRingsOut) {
  GatedSong gated(*song_, kGate, false);
  {
    auto played = player(gated);
    std::string detail;
    ASSERT_EQ(played->play(0, song_->frames(), detail), Err::Ok);
    gated.waitHeld();
    played->stop();
    EXPECT_FALSE(gated.interrupted()) << "the stop did not wait for the release";
    const PlayState state = played->state();
    EXPECT_EQ(state.mode, Mode::Stopped);
    EXPECT_EQ(state.frame, kGate);
    gated.open();
    gated.waitRungOut();
  }
  const std::vector<int16_t> got = captured();
  ASSERT_GT(got.size(), (kGate + 4 * kTenMillis) * kChannels) << "a release follows the stop";
  const int note = peak(frames(got, kGate - kTenMillis, kTenMillis));
  EXPECT_GT(peak(frames(got, kGate + kTenMillis, kTenMillis)), note / 4) << "the release is heard";
  EXPECT_LE(peak(frames(got, got.size() / kChannels - kTenMillis, kTenMillis)), 4)
      << "the last 10 ms";
  EXPECT_LE(largestStep(got, kGate - 1, kTenMillis),
            2 * largestStep(got, kGate - kTenMillis, kTenMillis))
      << "no click where the release takes over";
}

// A pause holds the position where it was heard; resume goes on from there,
// as a play from there sounds.
TEST_F(SequencerEnding, APauseRingsOutAndResumeGoesOnFromWhereItPaused) {
  GatedSong gated(*song_, kGate, false);
  {
    auto played = player(gated);
    std::string detail;
    ASSERT_EQ(played->play(0, song_->frames(), detail), Err::Ok);
    gated.waitHeld();
    played->pause();
    EXPECT_EQ(played->state().mode, Mode::Paused);
    EXPECT_EQ(played->state().frame, kGate);
    gated.open();
    ASSERT_EQ(played->resume(detail), Err::Ok);
    EXPECT_EQ(played->wait(detail), Err::Ok);
    EXPECT_EQ(played->state().frame, song_->frames());
  }
  std::vector<int16_t> want;
  {
    SongSource fresh(song_->song());
    fresh.attach(soundfont());
    auto played = player(fresh, "want.raw");
    std::string detail;
    ASSERT_EQ(played->play(kGate, fresh.frames(), detail), Err::Ok);
    EXPECT_EQ(played->wait(detail), Err::Ok);
    want = captured("want.raw");
  }
  // The resume opens the output anew, and the file PCM starts its file over.
  EXPECT_EQ(captured(), want) << "the resume sounds as a play from where it paused";
}

// During a play's tail the play is still playing, at its end; a cut then
// (a close) ramps down to silence what had not been heard yet, where the
// file PCM takes it back, rather than ending it dead.
TEST_F(SequencerEnding, ACutDuringTheTailRampsItDown) {
  GatedSong gated(*song_, 0, true);
  const uint64_t to = song_->frameOf(960);
  {
    auto played = player(gated);
    std::string detail;
    ASSERT_EQ(played->play(0, to, detail), Err::Ok);
    gated.waitHeld();
    const PlayState state = played->state();
    EXPECT_EQ(state.mode, Mode::Playing);
    EXPECT_EQ(state.frame, to);
    played->cut();
    EXPECT_EQ(played->state().mode, Mode::Stopped);
  }
  const std::vector<int16_t> got = captured();
  const size_t end = got.size() / kChannels;
  ASSERT_GT(end, 2 * kTenMillis);
  const int before = peak(frames(got, end - 2 * kTenMillis, kTenMillis));
  ASSERT_GT(before, 100) << "the tail still sounded when it was cut";
  EXPECT_LE(peak(frames(got, end - 22, 22)), before / 8) << "its last half millisecond";
  EXPECT_LE(peak(frames(got, end - 1, 1)), 4) << "its last frame";
}

struct TimeCase {
  std::string format;
  std::string command;  // sent after "set m time format FORMAT", or empty
  std::string status;   // the status item asked
  std::string reply;
};

TEST_F(SequencerTest, LengthsAndPositionsInEveryTimeFormat) {
  // An hour at 120 beats a minute and 480 ticks a quarter is 3456000 ticks.
  const auto hour = write("hour.mid", midiFile({{endOfTrack(3456000)}}));
  // 25 frames a second of 40 ticks: a tick is a millisecond; 2500 ticks.
  const auto smpte = write(
      "smpte.mid", midiFile({{noteOn(0, 0, 60), noteOff(2500, 0, 60), endOfTrack()}}, 0xE728));
  // Longer on the clock than a frame times a million counts in 64 bits: 16.8 s
  // a tick, sixteen deltas of 0x0FFFFFFF ticks.
  MidiTrack eons{tempo(0, 0xFFFFFF)};
  for (int i = 0; i < 16; ++i) eons.push_back({0x0FFFFFFF, bytes({0xFF, 0x01, 0})});
  eons.push_back(endOfTrack());
  const auto longSong = write("long.mid", midiFile({eons}, 1));
  ASSERT_EQ(open(song_, "m"), "1");
  ASSERT_EQ(open(hour, "h"), "2");
  ASSERT_EQ(open(smpte, "s"), "3");
  ASSERT_EQ(open(longSong, "l"), "4");
  const std::vector<TimeCase> cases{
      {"milliseconds", "", "m length", "1250"},
      {"ms", "seek m to 1125", "m position", "1125"},
      {"song pointer", "", "m length", "12"},
      // Sixteenth 10 is tick 1200: 1000 ms and 240 ticks at 250000 us a quarter.
      {"song pointer", "seek m to 10", "m position", "10"},
      {"milliseconds", "", "m position", "1125"},
      {"song pointer", "seek m to 4", "m position", "4"},
      {"milliseconds", "", "m position", "500"},
      {"smpte 24", "", "m length", "00:00:01:06"},
      {"smpte 25", "", "m length", "00:00:01:06"},
      {"smpte 30", "", "m length", "00:00:01:07"},
      {"smpte 30 drop", "", "m length", "00:00:01:07"},
      {"smpte 25", "seek m to 00:00:01:05", "m position", "00:00:01:05"},
      {"milliseconds", "", "m position", "1200"},
      {"smpte 30", "", "h length", "01:00:00:00"},
      // Labels that drop two frames a minute but every tenth keep step with
      // the clock at 29.97 frames a second.
      {"smpte 30 drop", "", "h length", "01:00:00:00"},
      {"smpte 30", "seek h to 00:01:00:02", "h position", "00:01:00:02"},
      {"milliseconds", "", "h position", "60067"},
      {"smpte 30 drop", "seek h to 00:01:00:02", "h position", "00:01:00:02"},
      {"milliseconds", "", "h position", "60060"},
      {"smpte 30 drop", "seek h to 00:10:00:00", "h position", "00:10:00:00"},
      // 17982 frames of 1001/30000 s.
      {"milliseconds", "", "h position", "599999"},
      {"milliseconds", "", "h length", "3600000"},
      {"song pointer", "", "h length", "28800"},
      {"milliseconds", "", "s length", "2500"},
      {"smpte 25", "", "s length", "00:00:02:12"},
      // At the default 120 beats a minute, 2.5 s is ten quarters.
      {"song pointer", "", "s length", "20"},
      {"smpte 24", "", "s start position", "00:00:00:00"},
      {"milliseconds", "", "l length", "72057589474525"},
      {"song pointer", "", "l length", "17179869120"},
      {"smpte 25", "", "l length", "20015997:04:34:13"},
      {"song pointer", "seek l to 4000000000", "l position", "4000000000"},
      {"milliseconds", "", "l position", "16777215000000"},
      {"smpte 24", "", "l position", "4660337:30:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format + " / " + c.command + " / " + c.status);
    const std::string alias = c.status.substr(0, 1);
    ASSERT_EQ(send("set " + alias + " time format " + c.format), "");
    EXPECT_EQ(send("status " + alias + " time format"),
              c.format == "ms" ? "milliseconds" : c.format);
    if (!c.command.empty()) {
      ASSERT_EQ(send(c.command), "");
    }
    EXPECT_EQ(send("status " + c.status), c.reply);
  }
}

TEST_F(SequencerTest, TimesThatAreNotTimesOfTheFormatAreRefused) {
  ASSERT_EQ(open(song_), "1");
  struct Case {
    std::string format, command, text;
  };
  const std::vector<Case> cases{
      // a label that drop frame skips
      {"smpte 30 drop", "seek m to 00:01:00:00",
       "to 00:01:00:00 is not a time smpte 30 drop can write."},
      {"smpte 25", "seek m to 00:00:00:25", "to 00:00:00:25 is not a time smpte 25 can write."},
      {"smpte 24", "seek m to 00:60:00:00", "to 00:60:00:00 is not a time smpte 24 can write."},
      {"milliseconds", "seek m to 1251", "to 1251 lies past the end, 1250."},
      {"song pointer", "play m from 13", "from 13 lies past the end, 12."},
      {"milliseconds", "play m from 900 to 800", "from 900 lies after to 800."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    ASSERT_EQ(send("set m time format " + c.format), "");
    EXPECT_EQ(send(c.command), fails(Err::OutOfRange));
    EXPECT_EQ(sound_.errorText(toCode(Err::OutOfRange)), c.text);
  }
  ASSERT_EQ(send("set m time format smpte 25"), "");
  EXPECT_EQ(send("seek m to 1:2:3:4:5"), fails(Err::BadTimeFormat));
  EXPECT_EQ(sound_.errorText(toCode(Err::BadTimeFormat)),
            "\"1:2:3:4:5\" is not a time in smpte 25, the time format in force.");
  EXPECT_EQ(send("seek m to 00:00:x"), fails(Err::BadTimeFormat));
  EXPECT_EQ(send("set m time format smpte 29"), fails(Err::BadConstant));
  EXPECT_EQ(send("set m time format samples"), fails(Err::BadConstant));
}

TEST_F(SequencerTest, AnswersStatusCapabilityAndInfo) {
  ASSERT_EQ(open(song_), "1");
  const std::vector<std::pair<std::string, std::string>> cases{
      {"status m mode", "stopped"},
      {"status m ready", "TRUE"},
      {"status m media present", "TRUE"},
      {"status m number of tracks", "2"},
      {"status m current track", "1"},
      {"status m tempo", "120"},
      {"status m volume", "100:100"},
      {"capability m can play", "TRUE"},
      {"capability m can record", "FALSE"},
      {"capability m can save", "FALSE"},
      {"capability m can eject", "FALSE"},
      {"capability m has audio", "TRUE"},
      {"capability m has video", "FALSE"},
      {"capability m uses files", "TRUE"},
      {"capability m device type", "sequencer"},
      {"info m product", "MIDI sequencer (FluidSynth, ALSA)"},
      {"info m file", song_.string()},
      {"set m audio volume 40", ""},
      {"status m volume", "40:40"},
      {"seek m to 1100", ""},
      {"status m tempo", "240"},  // past the tempo change
      {"set m time format smpte 25", ""},
      {"status m tempo", "25"},
      {"cue m output", ""},
      {"sysinfo sequencer installname", "sequencer01"},
  };
  for (const auto& [command, reply] : cases) {
    EXPECT_EQ(send(command), reply) << command;
  }
  EXPECT_EQ(send("set m audio volume 101"), fails(Err::OutOfRange));
  EXPECT_EQ(send("set m tempo 0"), fails(Err::OutOfRange));
  EXPECT_EQ(sound_.errorText(toCode(Err::OutOfRange)), "tempo 0 is no tempo; it takes 1 and more.");
  EXPECT_EQ(send("set m tempo 30000"), fails(Err::OutOfRange));
  EXPECT_EQ(sound_.errorText(toCode(Err::OutOfRange)),
            "tempo 30000 lies outside 1/100 to 100 times the song's own, 25.");
  EXPECT_EQ(send("record m"), fails(Err::UnsupportedFunction));
  // A type and no file opens empty, until a load.
  EXPECT_EQ(send("open sequencer"), "2");
  EXPECT_EQ(send("status sequencer mode"), "not ready");
}

TEST_F(SequencerTest, TheSoundfontIsNeededToPlayAndNamedWhenItCannotBeRead) {
  const std::string missing = (sound_.dir() / "missing.sf2").string();
  const std::vector<std::pair<std::string, std::string>> cases{
      {missing, "Cannot read the soundfont " + missing + ": No such file or directory."},
      {sound_.dir().string(),
       "Cannot read the soundfont " + sound_.dir().string() + ": not a regular file."},
      {song_.string(), "Cannot load the soundfont " + song_.string() +
                           ": not a SoundFont 2 file FluidSynth reads."},
  };
  for (const auto& [font, text] : cases) {
    SCOPED_TRACE(font);
    sound_.configure("[audio]\noutput = " + sound_.filePcm() +
                     "\n[sequencer]\nsoundfont = " + font + "\n");
    ASSERT_EQ(open(song_), "1");
    EXPECT_EQ(send("status m length"), "1250");
    EXPECT_EQ(send("play m wait"), fails(Err::CannotOpenFile));
    EXPECT_EQ(sound_.errorText(toCode(Err::CannotOpenFile)), text);
    EXPECT_EQ(send("cue m output"), fails(Err::CannotOpenFile));
    EXPECT_EQ(send("status m mode"), "stopped");
  }
}

TEST_F(SequencerTest, TimingFollowsTheClockOnTheSilentOutput) {
  useOutput("none");
  ASSERT_EQ(open(song_), "1");
  const uint64_t before = clock_.slept();
  ASSERT_EQ(send("play m wait"), "");
  EXPECT_EQ(clock_.slept() - before, 1'250'000u) << "wait blocks for the length";
  EXPECT_EQ(send("status m position"), "1250");

  ASSERT_EQ(send("play m from 0 to 1000"), "");
  clock_.advanceSeconds(0.25);
  EXPECT_EQ(send("status m position"), "250");
  ASSERT_EQ(send("pause m"), "");
  clock_.advanceSeconds(5);
  EXPECT_EQ(send("status m mode"), "paused");
  EXPECT_EQ(send("status m position"), "250");
  ASSERT_EQ(send("resume m"), "");
  clock_.advanceSeconds(0.25);
  EXPECT_EQ(send("status m position"), "500");
  // Twice as fast from tick 480 on: the tick stays, the times after it halve.
  ASSERT_EQ(send("set m tempo 240"), "");
  EXPECT_EQ(send("status m tempo"), "240");
  EXPECT_EQ(send("status m mode"), "playing");
  EXPECT_EQ(send("status m position"), "250");
  EXPECT_EQ(send("status m length"), "625");
  clock_.advanceSeconds(0.1);
  EXPECT_EQ(send("status m position"), "350");
  const uint64_t set = clock_.slept();
  ASSERT_EQ(send("resume m wait"), "");  // on to the end of the range: tick 960
  EXPECT_EQ(clock_.slept() - set, 150'000u);
  EXPECT_EQ(send("status m position"), "500");
  EXPECT_EQ(send("status m mode"), "stopped");
}

TEST(SequencerWait, OtherThreadsAreAnsweredAndEndTheWait) {
  FrozenClock clock;
  SoundTest sound(clock);
  const auto file = sound.dir() / "song.mid";
  support::writeFile(file, tempoSong());
  sound.configure("[audio]\noutput = none\n");
  expectOtherThreadsAnsweredAndEndingTheWait(
      sound, clock, "open " + file.string() + " type sequencer alias m", "m", 100);
}

// A note held for hours, played by FluidSynth: a close cuts it, ramped down.
TEST(SequencerThreads, ACloseOrLoadUnderAWaitedOrWatchedPlayOnARealOutputEndsIt) {
  FrozenClock clock;
  SoundTest sound(clock);
  const auto file = sound.dir() / "held.mid";
  support::writeFile(file,
                     midiFile({{noteOn(0, 0, 60), noteOff(0x0FFFFFFF, 0, 60), endOfTrack()}}));
  sound.configure("[audio]\noutput = " + sound.filePcm() +
                  "\n[sequencer]\nsoundfont = " + kSoundfont + "\n");
  expectThreadsEndingAPlayOnARealOutput(sound, "open " + file.string() + " type sequencer alias m",
                                        "m", file.string());
}

struct BadFile {
  std::string name;
  std::string content;
  std::string open;  // "1", or the error
  std::string text;  // the error's text, PATH for the file; or the length in ms
};

TEST_F(SequencerTest, BadFilesGetClearErrorsOrPlayWhatTheyHold) {
  const MidiTrack twoNotes{noteOn(0, 0, 60), noteOff(480, 0, 60), noteOn(0, 0, 62),
                           noteOff(480, 0, 62), endOfTrack()};
  const std::string whole = midiFile({twoNotes});
  const std::string oneNote = midiHeader(0, 1, 480) + "MTrk" + be32(100) + varlen(0) +
                              bytes({0x90, 60, 100}) + varlen(480) + bytes({0x80, 60, 64});
  // Events a tick apart, with running status: three bytes each, a few more
  // than the reader takes.
  std::string manyEvents =
      midiHeader(0, 1, 480) + "MTrk" + be32(6'100'000) + bytes({0, 0x90, 60, 100});
  for (int i = 0; i < 2'030'000; ++i) manyEvents += bytes({1, 60, 100});
  const std::string rmidBody =
      "RMID" + std::string("data") +
      std::string{static_cast<char>(whole.size()), static_cast<char>(whole.size() >> 8), 0, 0} +
      whole;
  const std::vector<BadFile> cases{
      {"words.mid", "these are words, not notes\n", fails(Err::UnsupportedFile),
       "Cannot play PATH: not a MIDI file (no MThd header)."},
      {"header.mid", whole.substr(0, 10), fails(Err::UnsupportedFile),
       "Cannot play PATH: a MIDI file cut short in its header."},
      {"no-track.mid", whole.substr(0, 14), fails(Err::UnsupportedFile),
       "Cannot play PATH: a MIDI file cut short before its first track."},
      {"zero.mid", midiHeader(1, 0, 480), fails(Err::UnsupportedFile),
       "Cannot play PATH: a MIDI file with no tracks."},
      {"division.mid", midiHeader(1, 1, 0) + trackChunk(twoNotes), fails(Err::UnsupportedFile),
       "Cannot play PATH: a MIDI file with a division of 0 ticks per quarter note."},
      {"smpte.mid", midiHeader(1, 1, 0xE000 | 10) + trackChunk(twoNotes),
       fails(Err::UnsupportedFile),
       "Cannot play PATH: a MIDI file with an SMPTE division of no known frame rate."},
      {"format2.mid", midiFile({twoNotes, twoNotes}, 480, 2), fails(Err::UnsupportedFile),
       "Cannot play PATH: a MIDI file of format 2 (independent patterns), which is not played."},
      {"riff.mid", "RIFF" + be32(4) + "WAVE", fails(Err::UnsupportedFile),
       "Cannot play PATH: a RIFF file but not a MIDI file (no RMID form)."},
      // What is there plays: a length in milliseconds.
      {"whole.mid", whole, "1", "1000"},
      {"rmid.mid",
       "RIFF" +
           std::string{static_cast<char>(rmidBody.size()), static_cast<char>(rmidBody.size() >> 8),
                       0, 0} +
           rmidBody,
       "1", "1000"},
      {"cut.mid", whole.substr(0, whole.size() - 5), "1", "500"},
      {"long-chunk.mid", oneNote, "1", "500"},
      {"sysex.mid",
       midiHeader(0, 1, 480) +
           trackChunk({noteOn(0, 0, 60), noteOff(480, 0, 60), {0, bytes({0xF0, 100, 0x7E, 0x7F})}}),
       "1", "500"},
      {"running.mid",
       midiHeader(0, 1, 480) + trackChunk({{0, bytes({60, 100})}, noteOff(480, 0, 60)}), "1", "0"},
      {"tempo0.mid",
       midiFile({{{0, bytes({0xFF, 0x51, 3, 0, 0, 0})},
                  noteOn(0, 0, 60),
                  noteOff(960, 0, 60),
                  endOfTrack()}}),
       "1", "1000"},
      // More than two million events, none left out: the last at tick
      // 2030000 at 120 beats a minute, 2114583.3 ms.
      {"many.mid", manyEvents, "1", "2114583"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = write(c.name, c.content);
    const std::string opened = open(path);
    EXPECT_EQ(opened, c.open);
    if (opened == "1") {
      EXPECT_EQ(send("status m length"), c.text);
      send("close m");
      continue;
    }
    std::string text = c.text;
    text.replace(text.find("PATH"), 4, path.string());
    EXPECT_EQ(sound_.errorText(toCode(Err::UnsupportedFile)), text);
  }
  // Past 256 MiB: refused before it is read, the limit named.
  const auto huge = write("huge.mid", manyEvents);
  std::filesystem::resize_file(huge, (uint64_t{256} << 20) + 1);
  EXPECT_EQ(open(huge), fails(Err::UnsupportedFile));
  EXPECT_EQ(sound_.errorText(toCode(Err::UnsupportedFile)),
            "Cannot open the MIDI file " + huge.string() +
                ": larger than 256 MiB, the most a MIDI file may be.");
  const auto missing = sound_.dir() / "missing.mid";
  EXPECT_EQ(open(missing), fails(Err::CannotOpenFile));
  EXPECT_EQ(sound_.errorText(toCode(Err::CannotOpenFile)),
            "Cannot open the MIDI file " + missing.string() + ": No such file or directory.");
  EXPECT_EQ(open(sound_.dir()), fails(Err::CannotOpenFile));
  EXPECT_EQ(sound_.errorText(toCode(Err::CannotOpenFile)),
            "Cannot open the MIDI file " + sound_.dir().string() + ": not a regular file.");
}

// A file past a limit is refused whole, with the limit named; up to it,
// every event is read.
TEST(MidiFileLimits, AFilePastALimitIsRefusedNotCut) {
  const MidiTrack ten{noteOn(0, 0, 60), noteOff(10, 0, 60), noteOn(0, 0, 62), noteOff(10, 0, 62),
                      noteOn(0, 0, 64), noteOff(10, 0, 64), noteOn(0, 0, 65), noteOff(10, 0, 65),
                      noteOn(0, 0, 67), noteOff(10, 0, 67), endOfTrack()};
  MidiTrack eleven = ten;
  eleven.insert(eleven.end() - 1, noteOn(5, 0, 69));
  struct Case {
    const char* name;
    std::string file;
    std::string problem;  // empty: read whole
    uint64_t endTick;
  };
  const std::vector<Case> cases{
      {"ten events", midiFile({ten}, 480, 0), "", 50},
      {"eleven events", midiFile({eleven}, 480, 0),
       "more than 10 events, the most a MIDI file may hold", 0},
      {"ten over two tracks",
       midiFile({MidiTrack(ten.begin(), ten.begin() + 4), MidiTrack(ten.begin() + 4, ten.end())}),
       "", 30},
      {"three tracks", midiFile({{endOfTrack()}, {endOfTrack()}, {endOfTrack()}}),
       "more than 2 tracks, the most a MIDI file may hold", 0},
      // Only the tracks the file holds count: a header's count of more is no limit.
      {"two of three", midiHeader(1, 3, 480) + trackChunk(ten) + trackChunk({endOfTrack()}), "",
       50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const midi::ReadResult r =
        midi::readSong(std::span(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size()),
                       midi::Limits{2, 10});
    EXPECT_EQ(r.ok, c.problem.empty());
    EXPECT_EQ(r.limit, !c.problem.empty());
    EXPECT_EQ(r.problem, c.problem);
    if (r.ok) {
      EXPECT_EQ(r.song.endTick, c.endTick);
    }
  }
}

}  // namespace
}  // namespace mdm
