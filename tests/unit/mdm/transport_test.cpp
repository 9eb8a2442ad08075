/*
 * Checks ImageTransport's mode and position against a clock the tests move by hand. Positions are
 * frames at 75 a second, so an expected frame is the start plus 75 for each second played, capped
 * at the end of the range.
 */
#include "transport.h"

#include <gtest/gtest.h>

#include "fake_clock.h"

namespace mdm {
namespace {

using test::FakeClock;

TEST(ImageTransport, PlayMovesWithTheClockAndStopsAtTheEnd) {
  FakeClock clock;
  ImageTransport t(clock);
  t.seek(150);
  t.play(150, 150 + 75 * 10);
  EXPECT_EQ(t.state().mode, Mode::Playing);
  EXPECT_EQ(t.state().frame, 150u);
  // Two seconds add 150 frames to 150; the next 60 would run far past 900, where the position is
  // held.
  clock.advanceSeconds(2);
  EXPECT_EQ(t.state().frame, 300u);
  clock.advanceSeconds(60);
  EXPECT_EQ(t.state().mode, Mode::Stopped);
  EXPECT_EQ(t.state().frame, 900u);
}

TEST(ImageTransport, PauseHoldsThePositionAndResumeGoesOnToTheSameEnd) {
  FakeClock clock;
  ImageTransport t(clock);
  t.play(1000, 1750);
  clock.advanceSeconds(4);
  t.pause();
  // The 100 paused seconds do not count: play goes on from 1300 and is at 1375 one second later.
  clock.advanceSeconds(100);
  EXPECT_EQ(t.state().mode, Mode::Paused);
  EXPECT_EQ(t.state().frame, 1300u);
  t.resume();
  clock.advanceSeconds(1);
  EXPECT_EQ(t.state().frame, 1375u);
  clock.advanceSeconds(10);
  EXPECT_EQ(t.state().mode, Mode::Stopped);
  EXPECT_EQ(t.state().frame, 1750u);
}

TEST(ImageTransport, StopSeekAndResumeWithoutPause) {
  FakeClock clock;
  ImageTransport t(clock);
  t.play(1000, 2000);
  clock.advanceSeconds(2);
  t.stop();
  clock.advanceSeconds(5);
  EXPECT_EQ(t.state().mode, Mode::Stopped);
  EXPECT_EQ(t.state().frame, 1150u);
  t.resume();  // nothing was paused: nothing happens
  EXPECT_EQ(t.state().mode, Mode::Stopped);
  t.play(1000, 2000);
  t.seek(500);  // a seek ends the play
  clock.advanceSeconds(1);
  EXPECT_EQ(t.state().mode, Mode::Stopped);
  EXPECT_EQ(t.state().frame, 500u);
  // An empty range still moves the position, here from 500 to 700.
  t.play(700, 700);  // nothing to play
  EXPECT_EQ(t.state().mode, Mode::Stopped);
  EXPECT_EQ(t.state().frame, 700u);
}

TEST(ImageTransport, WaitSleepsForTheRestOfTheRange) {
  FakeClock clock;
  ImageTransport t(clock);
  t.play(0, 75 * 3);
  clock.advanceSeconds(1);
  t.waitUntilDone();
  // One second of the 3-second range has passed, which leaves 2,000,000 microseconds to sleep.
  EXPECT_EQ(clock.slept(), 2'000'000u);
  EXPECT_EQ(t.state().mode, Mode::Stopped);
  EXPECT_EQ(t.state().frame, 225u);
  t.waitUntilDone();  // not playing: returns at once
  EXPECT_EQ(clock.slept(), 2'000'000u);
}

}  // namespace
}  // namespace mdm
