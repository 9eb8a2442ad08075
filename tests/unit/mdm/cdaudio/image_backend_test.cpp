// A disc image's play state on the silent output: position and mode move
// with the clock as a drive's would.
#include <gtest/gtest.h>

#include "audio/player.h"
#include "cd_backend.h"
#include "disc_image.h"
#include "fake_clock.h"
#include "process.hpp"

namespace mdm {
namespace {

using test::FakeClock;

// The example disc, played to the output "none".
class SilentImage {
 public:
  // EXPECT_NE stands here because a constructor cannot hold an ASSERT, which returns. Declare the
  // clock before this object, as the backend goes on reading it after construction.
  explicit SilentImage(Clock& clock) {
    const std::string cue = test::makeDiscImage(dir_.path(), test::ImageKind::Cue);
    CdOutput silent;
    silent.pcm = kSilentOutput;
    std::string detail;
    backend_ = openCdBackend(cue, silent, clock, detail);
    EXPECT_NE(backend_, nullptr) << detail;
  }
  // ASSERT_EQ leaves this helper alone: a refused play is recorded, but the calling test runs on.
  void play(uint32_t from, uint32_t to) { ASSERT_EQ(backend_->play(from, to, detail_), Err::Ok); }
  void pause() { backend_->pause(); }
  void resume() { ASSERT_EQ(backend_->resume(detail_), Err::Ok); }
  void stop() { backend_->stop(); }
  void seek(uint32_t frame) { backend_->seek(frame); }
  TransportState state() { return backend_->state(); }
  void waitUntilDone() { ASSERT_EQ(backend_->waitUntilDone(), Err::Ok); }

 private:
  // Declared before backend_, so destroyed after it: the folder outlasts the backend that plays
  // from it.
  support::TempDir dir_;
  std::unique_ptr<CdBackend> backend_;
  std::string detail_;
};

TEST(ImageBackend, PlayMovesWithTheClockAndStopsAtTheEnd) {
  FakeClock clock;
  SilentImage t(clock);
  t.seek(150);
  t.play(150, 150 + 75 * 10);
  EXPECT_EQ(t.state().mode, Mode::Playing);
  EXPECT_EQ(t.state().frame, 150u);
  // At 75 frames a second, 2 s add 150 frames to 150.
  clock.advanceSeconds(2);
  EXPECT_EQ(t.state().frame, 300u);
  // 62 s in all would reach frame 4800; the position is held at the range's end instead.
  clock.advanceSeconds(60);
  EXPECT_EQ(t.state().mode, Mode::Stopped);
  EXPECT_EQ(t.state().frame, 900u);
}

TEST(ImageBackend, PauseHoldsThePositionAndResumeGoesOnToTheSameEnd) {
  FakeClock clock;
  SilentImage t(clock);
  t.play(1000, 1750);
  clock.advanceSeconds(4);
  t.pause();
  // Time spent paused must not count: the position stays at 1000 + 4 x 75 = 1300.
  clock.advanceSeconds(100);
  EXPECT_EQ(t.state().mode, Mode::Paused);
  EXPECT_EQ(t.state().frame, 1300u);
  t.resume();
  clock.advanceSeconds(1);
  EXPECT_EQ(t.state().frame, 1375u);
  // From 1375 the end is 375 frames, or 5 s, away, so 10 s run past it.
  clock.advanceSeconds(10);
  EXPECT_EQ(t.state().mode, Mode::Stopped);
  EXPECT_EQ(t.state().frame, 1750u);
}

TEST(ImageBackend, StopSeekAndResumeWithoutPause) {
  FakeClock clock;
  SilentImage t(clock);
  t.play(1000, 2000);
  clock.advanceSeconds(2);
  t.stop();
  clock.advanceSeconds(5);
  EXPECT_EQ(t.state().mode, Mode::Stopped);
  EXPECT_EQ(t.state().frame, 1150u);
  t.resume();  // nothing was paused: nothing happens
  EXPECT_EQ(t.state().mode, Mode::Stopped);
  t.play(1000, 2000);
  // Sent while playing: had the play gone on from here, the next second would give 575, not 500.
  t.seek(500);  // a seek ends the play
  clock.advanceSeconds(1);
  EXPECT_EQ(t.state().mode, Mode::Stopped);
  EXPECT_EQ(t.state().frame, 500u);
  t.play(700, 700);  // nothing to play
  EXPECT_EQ(t.state().mode, Mode::Stopped);
  EXPECT_EQ(t.state().frame, 700u);
}

TEST(ImageBackend, WaitSleepsForTheRestOfTheRange) {
  FakeClock clock;
  SilentImage t(clock);
  t.play(150, 150 + 75 * 3);
  // One of the range's three seconds has passed, so the wait may sleep only the other two.
  clock.advanceSeconds(1);
  t.waitUntilDone();
  EXPECT_EQ(clock.slept(), 2'000'000u);
  EXPECT_EQ(t.state().mode, Mode::Stopped);
  EXPECT_EQ(t.state().frame, 375u);
  t.waitUntilDone();  // not playing: returns at once
  EXPECT_EQ(clock.slept(), 2'000'000u);
}

}  // namespace
}  // namespace mdm
