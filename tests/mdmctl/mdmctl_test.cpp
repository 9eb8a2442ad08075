// mdmctl on pipes: its options and usage errors, files it cannot use,
// send, info and play against the host libmdm. Sound goes to ALSA's file
// PCM and is compared with the file's own samples.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "disc_image.h"
#include "process.hpp"

namespace {

namespace fs = std::filesystem;

// A 16-bit stereo WAV at 44.1 kHz whose every sample differs from its
// neighbours, so a frame out of place shows.
std::string wavBytes(uint32_t frames, uint16_t channels = 2, uint32_t rate = 44100) {
  // The sample bytes are built before the header, because the header states their number in two
  // places.
  std::string data;
  for (uint32_t i = 0; i < frames * channels; ++i) {
    // The multiplication wraps and the cast keeps the low 16 bits: sample 0 is 13, sample 1 is
    // 7932, and sample 9 is 71284 - 65536 = 5748. As 7919 is odd, the values repeat after 65536
    // samples, which is 32768 stereo frames. Within that span a shifted or dropped frame cannot
    // match by chance.
    const auto v = static_cast<uint16_t>(i * 7919u + 13u);
    data.push_back(static_cast<char>(v & 0xFF));
    data.push_back(static_cast<char>(v >> 8));
  }
  // Writes the low byte first, as WAVE wants it, whatever the byte order of the host.
  auto u32 = [](uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  auto u16 = [](uint16_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
  };
  // Bytes in one frame at two bytes a sample: 4 for stereo, 2 for mono. The header's bytes per
  // second follow from it, 44100 * 4 = 176400 for the defaults.
  const uint16_t align = static_cast<uint16_t>(channels * 2);
  // The header comes to exactly 44 bytes, and the tests rely on that when they take substr(44) for
  // the bare samples. The 36 in the RIFF size is what follows that field before the samples: 4 for
  // "WAVE", 24 for the fmt chunk and 8 for the data chunk's own header.
  return "RIFF" + u32(36 + static_cast<uint32_t>(data.size())) + "WAVEfmt " + u32(16) + u16(1) +
         u16(channels) + u32(rate) + u32(rate * align) + u16(align) + u16(16) + "data" +
         u32(static_cast<uint32_t>(data.size())) + data;
}

// Gives each test a folder of its own holding an empty configuration and a one-second sound, and
// runs mdmctl inside it. GoogleTest makes a new fixture object for each test, so files written by
// one test are not in another's dir_.
class Mdmctl : public ::testing::Test {
 protected:
  void SetUp() override {
    // run() points MMPM2_INI here. A test that wants settings overwrites this file before it calls
    // run().
    support::writeFile(dir_.path() / "empty.ini", "");
    // 44100 frames at 44.1 kHz are one second exactly, or 1000 ms. The ranges, advise positions
    // and "past the end" cases of the tests are worked out from this length.
    support::writeFile(dir_.path() / "s.wav", wavBytes(44100));
  }
  // Runs mdmctl once and returns its exit status with its standard output and standard error
  // apart. stdinPath names a file to feed as standard input, output is the sound output put in
  // MMPM2_OUTPUT, and alsaConfig replaces ALSA's configuration for this run.
  support::Output run(std::vector<std::string> args, const std::string& stdinPath = {},
                      const std::string& output = "null", const std::string& alsaConfig = {}) {
    support::Command c;
    c.program = support::programPath("mdmctl");
    c.args = std::move(args);
    // The working folder is the test's own, so tests can pass bare names such as s.wav and expect
    // the same bare names in messages.
    c.cwd = dir_.path();
    c.stdinPath = stdinPath;
    // Settings and the home folder are pointed into the test's folder, so the configuration of the
    // person running the tests does not change what is expected.
    c.env = {{"MMPM2_INI", (dir_.path() / "empty.ini").string()},
             {"MMPM2_OUTPUT", output},
             {"HOME", dir_.path().string()},
             {"XDG_STATE_HOME", ""}};
    // Set only when asked for, as an empty ALSA_CONFIG_PATH would not mean the same as none: ALSA
    // reads the variable in place of its usual configuration path.
    if (!alsaConfig.empty()) c.env.emplace_back("ALSA_CONFIG_PATH", alsaConfig);
    return support::runSeparate(c);
  }
  fs::path path(const std::string& name) const { return dir_.path() / name; }
  support::TempDir dir_;
};

// One command line and what it must give. The streams are compared whole, so a stray extra line
// fails a case as much as a missing one does.
struct Expected {
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;
};

// Ends the message of the command lines that are themselves wrong, which exit with 2. Failures of
// a file or a command exit with 1 and come without it.
const std::string kTry = "Try 'mdmctl --help' for more information.\n";

// Runs a table of command lines that must be turned down, plus --version as the one that succeeds.
// The FIFO has no writer, so a plain blocking open for reading would hang: the run coming back at
// all shows that its kind was checked first.
TEST_F(Mdmctl, RefusesWhatItCannotUseWithAClearMessage) {
  ::mkfifo(path("fifo.wav").c_str(), 0600);
  fs::create_directory(path("folder.wav"));
  // Two limits are met exactly here. "1:60" is refused because seconds after a minutes part stop
  // at 59, and "--from 1" on the one-second s.wav is already past the end, since no frame is left
  // to play. In the case with four files the good s.wav still plays, yet the status is 1 for the
  // three that failed.
  const std::vector<Expected> cases{
      {{"--version"}, 0, "mdmctl 1.0.0\n", ""},
      {{}, 2, "", "mdmctl: no command given\n" + kTry},
      {{"plya"}, 2, "", "mdmctl: 'plya' is not a command\n" + kTry},
      {{"-x"}, 2, "", "mdmctl: unknown option '-x'\n" + kTry},
      {{"play", "--loud", "s.wav"}, 2, "", "mdmctl: unknown option '--loud'\n" + kTry},
      {{"play", "-o"}, 2, "", "mdmctl: option '-o' needs a value\n" + kTry},
      {{"play"}, 2, "", "mdmctl: play: no file named\n" + kTry},
      {{"play", "--track", "0", "s.wav"}, 2, "", "mdmctl: not a track number: 0\n" + kTry},
      {{"play", "--from", "1:60", "s.wav"},
       2,
       "",
       "mdmctl: not a position as [[h:]m:]s[.fff]: 1:60\n" + kTry},
      {{"play", "--from", "2", "--to", "1.5", "s.wav"},
       2,
       "",
       "mdmctl: --from must come before --to\n" + kTry},
      {{"send"}, 2, "", "mdmctl: send: no command given\n" + kTry},
      {{"send", "-f", "x", "status"},
       2,
       "",
       "mdmctl: send: give commands or -f SCRIPT, not both\n" + kTry},
      {{"devices", "x"}, 2, "", "mdmctl: devices: takes no arguments\n" + kTry},
      // Files: each named, the rest still played; none waited on.
      {{"play", "missing.wav", "folder.wav", "fifo.wav", "s.wav"},
       1,
       "",
       "mdmctl: missing.wav: No such file or directory\n"
       "mdmctl: folder.wav: is a folder, not a file\n"
       "mdmctl: fifo.wav: not a regular file\n"},
      {{"info", "fifo.wav"}, 1, "", "mdmctl: fifo.wav: not a regular file\n"},
      {{"send", "-f", "folder.wav"}, 1, "", "mdmctl: folder.wav: is a folder, not a file\n"},
      {{"send", "-f", "missing"}, 1, "", "mdmctl: missing: No such file or directory\n"},
      {{"play", "--from", "1", "s.wav"},
       1,
       "",
       "mdmctl: s.wav: --from 0:01 is past the end (0:01)\n"},
      {{"play", "--track", "2", "s.wav"},
       1,
       "",
       "mdmctl: s.wav: --track is only for discs and disc images; --from and --to take a file's "
       "part\n"},
      {{"play", "--volume", "101", "s.wav"},
       2,
       "",
       "mdmctl: not a volume from 0 to 100: 101\n" + kTry},
      {{"play", "-V", "screen", "s.wav"},
       2,
       "",
       "mdmctl: not a video output (window, none or file:PATH): screen\n" + kTry},
  };
  for (const Expected& c : cases) {
    // The case without arguments has no args[0], so both words are looked at only after a check on
    // the size.
    SCOPED_TRACE(c.args.empty() ? "(none)"
                                : c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    const support::Output o = run(c.args);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
  }
}

// Gives the same kind of failure by arguments, by script and by standard input, with and without
// -k. The status is 1 in both modes once a command has failed; -k changes only whether later
// commands run.
TEST_F(Mdmctl, SendStopsAtTheFirstFailureUnlessToldToKeepGoing) {
  support::writeFile(path("script.mci"),
                     "# comment\r\nopen s.wav alias a wait\r\n\nstatus a lenght\nstatus a mode\n"
                     "close a");
  const std::string bad = "\"lenght\" is not a status item of waveaudio; did you mean \"length\"?";
  // The "1" is what open answers. Without -k nothing follows it, as "status a mode" is not
  // reached; with -k its answer "stopped" is printed as well. The 1000 is s.wav's one second in
  // milliseconds.
  const std::vector<Expected> cases{
      {{"send", "open s.wav alias a", "bogus", "status a mode"},
       1,
       "1\n",
       "mdmctl: bogus: \"bogus\" is not a command.\n"},
      {{"send", "-k", "open s.wav alias a", "bogus", "status a mode"},
       1,
       "1\nstopped\n",
       "mdmctl: bogus: \"bogus\" is not a command.\n"},
      {{"send", "open s.wav alias a", "set a time format ms", "status a length"},
       0,
       "1\n1000\n",
       ""},
      {{"send", "-f", "script.mci"}, 1, "1\n", "mdmctl: script.mci:4: " + bad + "\n"},
      {{"send", "-k", "-f", "script.mci"},
       1,
       "1\nstopped\n",
       "mdmctl: script.mci:4: " + bad + "\n"},
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.args.back());
    const support::Output o = run(c.args);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
  }
  // With "-" for the script, the commands come from standard input, and the message names that
  // instead of a file while keeping the line number 4.
  const support::Output piped = run({"send", "-f", "-"}, path("script.mci").string());
  EXPECT_EQ(piped.out, "1\n");
  EXPECT_EQ(piped.err, "mdmctl: standard input:4: " + bad + "\n");
}

// Feeds the shell a fixed list of commands and checks the order of answers and notifications on
// standard output, then the same for a play whose output fails.
TEST_F(Mdmctl, ShellTellsHowEachCommandGivenWithNotifyEnded) {
  // The plays with notify end in three ways: stop aborts the first, the second runs to its end
  // because of wait, and the third is still going when close takes its place. On t, advises every
  // 400 ms and a cue point at 500 must come in the order of their positions: 400, 500, 800. The
  // next would be 1200, beyond the 1000 ms of the sound.
  support::writeFile(path("lines"),
                     "open s.wav alias s\nplay s notify\nstop s\nplay s wait notify\n"
                     "status s mode notify\nplay s notify\nclose s notify\n"
                     "open s.wav alias t\nset t time format ms\nsetpositionadvise t on every 400\n"
                     "setcuepoint t on at 500\nplay t wait\nclose t\n");
  const support::Output o = run({"shell"}, path("lines").string());
  EXPECT_EQ(o.status, 0);
  // An answer comes before the notification of the same command, as "stopped" does before "s:
  // status successful". The play that close cuts short is reported before close itself.
  EXPECT_EQ(o.out,
            "1\ns: play aborted\ns: play successful\nstopped\ns: status successful\n"
            "s: play superseded\ns: close successful\n1\nt: setpositionadvise position 400\n"
            "t: setcuepoint cue point 500\nt: setpositionadvise position 800\n");
  EXPECT_EQ(o.err, "");

  // Work that fails tells the failure with its text, on standard error.
  support::writeFile(path("failing"), "open s.wav alias s\nplay s wait notify\n");
  // Writes to /dev/full fail on Linux, so the output opens and then breaks while playing, with no
  // need of a device that really fails.
  const support::Output failed = run({"shell"}, path("failing").string(), "file:'/dev/full',raw");
  const std::string text =
      "The sound output failed: file:'/dev/full',raw (S16, 44100 Hz, 2 channels): Input/output "
      "error.";
  EXPECT_EQ(failed.out, "1\n");
  // The failure is told twice: first as the error of the command that waited, then as the
  // notification, which adds the alias and the command.
  EXPECT_EQ(failed.err, "mdmctl: " + text + "\nmdmctl: s: play failed: " + text + "\n");
}

// Checks which command settles the shell's exit status, and that help, exit and quit are handled
// as words of the shell.
TEST_F(Mdmctl, ShellFromAPipeEndsWithTheLastCommandsStatusAndKnowsItsOwnWords) {
  struct Case {
    std::string lines;
    int status;
    std::string out, err;
  };
  // The shell's message has no command in front of the text, whereas send writes "mdmctl: bogus: "
  // before the same words.
  const std::string bogus = "mdmctl: \"bogus\" is not a command.\n";
  // The first two cases hold the same commands in opposite order, so a status kept from any
  // earlier failure would break the second. In the third, the bogus after exit must leave no
  // message, which shows that reading stopped there.
  for (const Case& c : std::vector<Case>{
           {"open s.wav alias s\nbogus\n", 1, "1\n", bogus},
           {"bogus\nopen s.wav alias s\n", 0, "1\n", bogus},
           {"help close\nexit\nbogus\n", 0, "close DEVICE|all [wait] [notify]\n", ""},
           {"help nothing\nquit\n", 0, "", "mdmctl: help: \"nothing\" is not a command\n"},
       }) {
    SCOPED_TRACE(c.lines);
    support::writeFile(path("lines"), c.lines);
    const support::Output o = run({"shell"}, path("lines").string());
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
  }
}

// Compares the text and JSON descriptions of a WAVE, a FLAC, a MIDI file and a disc image with
// exact strings, so the order and format of the fields are part of what is checked.
TEST_F(Mdmctl, InfoDescribesSoundAndDiscs) {
  // As many frames as the rate, so the length is exactly one second: 0:00:01.000 in text and 1.000
  // in JSON.
  support::writeFile(path("mono.wav"), wavBytes(22050, 1, 22050));
  mdm::test::makeDiscImage(dir_.path(), mdm::test::ImageKind::Cue);
  const support::Output sound = run({"info", "mono.wav"});
  EXPECT_EQ(sound.status, 0);
  const std::string mono =
      "file: mono.wav\ndevice_type: waveaudio\ncodec: pcm\nsample_format: pcm\nrate: 22050\n"
      "depth: 16\nchannels: 1\nlength: 0:00:01.000\n";
  EXPECT_EQ(sound.out, mono);
  const std::string monoJson =
      "{\"file\": \"mono.wav\", \"device_type\": \"waveaudio\", \"codec\": \"pcm\", "
      "\"sample_format\": \"pcm\", \"rate\": 22050, \"depth\": 16, \"channels\": 1, "
      "\"length\": 1.000}";
  // A single file gives a bare object. The array further down appears when several files are
  // named.
  const support::Output json = run({"info", "--json", "mono.wav"});
  EXPECT_EQ(json.out, monoJson + "\n");

  // Several files: each described, one that cannot be named and skipped;
  // with --json an array. The codec from the file, not its decoded format;
  // its tags.
  const std::string flac = "sox -n -r 48000 -c 2 -b 24 --comment TITLE=Tune '" +
                           path("t.flac").string() + "' synth 0.5 sine 440";
  // A failure to make the file ends the test here, so it is not mistaken for a fault in how info
  // reads it.
  ASSERT_EQ(std::system(flac.c_str()), 0);
  const std::string flacText =
      "file: t.flac\ndevice_type: waveaudio\ncodec: flac\nsample_format: pcm\nrate: 48000\n"
      "depth: 24\nchannels: 2\nlength: 0:00:00.500\ntitle: Tune\n";
  const support::Output several = run({"info", "mono.wav", "missing.wav", "t.flac"});
  EXPECT_EQ(several.status, 1);
  // The descriptions are set apart by one empty line. The missing file between the two adds
  // nothing here, not even a second empty line; it shows on standard error and in the status of 1.
  EXPECT_EQ(several.out, mono + "\n" + flacText);
  EXPECT_EQ(several.err, "mdmctl: missing.wav: No such file or directory\n");
  const support::Output array = run({"info", "--json", "mono.wav", "t.flac"});
  EXPECT_EQ(array.out, "[" + monoJson +
                           ",\n {\"file\": \"t.flac\", \"device_type\": \"waveaudio\", \"codec\": "
                           "\"flac\", \"sample_format\": \"pcm\", \"rate\": 48000, \"depth\": 24, "
                           "\"channels\": 2, \"length\": 0.500, \"title\": \"Tune\"}]\n");

  // A MIDI file's header as it is, its length and tempo as the sequencer has them.
  const std::string make = "bash '" + (support::sourceDir() / "examples/make-midi.sh").string() +
                           "' '" + dir_.path().string() + "' >/dev/null";
  // The script is given the test's folder to write into, which is where the next run looks for
  // tune.mid by its bare name.
  ASSERT_EQ(std::system(make.c_str()), 0);
  const support::Output midi = run({"info", "tune.mid"});
  EXPECT_EQ(midi.out,
            "file: tune.mid\ndevice_type: sequencer\nsmf_format: 1\nsmf_tracks: 2\n"
            "division: 480\nlength: 0:00:02.300\ntempo: 120\n");
  EXPECT_EQ(midi.err, "");

  // A disc image of two tracks, frame-exact: its catalogue number, ISRC and
  // pre-emphasis, and no CD-Text, so no title, performer or songwriter.
  support::writeFile(path("two.wav"), wavBytes(44100 * 2));
  // A cue sheet counts 75 frames to the second, so 00:01:10 is 75 + 10 = 85 frames. Of the image's
  // two seconds, or 150 frames, track 1 gets 85 and track 2 the other 65.
  support::writeFile(path("two.cue"),
                     "CATALOG 1234567890128\nFILE \"two.wav\" WAVE\n  TRACK 01 AUDIO\n"
                     "    ISRC ZZMMP9200001\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
                     "    FLAGS PRE\n    INDEX 01 00:01:10\n");
  support::Output disc = run({"info", "--json", "two.cue"});
  EXPECT_EQ(disc.status, 0);
  EXPECT_EQ(disc.err, "");
  // The MusicBrainz ID where the library computes one: 28 characters.
  const std::string musicbrainz = "\"musicbrainz\": \"";
  // The searched text ends with the opening quote, so 28 characters further comes the closing
  // quote with the comma and space. Once the length is checked, the whole field is cut out, and
  // the comparison below holds whether or not an ID was written.
  if (const size_t at = disc.out.find(musicbrainz); at != std::string::npos) {
    EXPECT_EQ(disc.out.substr(at + musicbrainz.size() + 28, 3), "\", ") << disc.out;
    disc.out.erase(at, musicbrainz.size() + 28 + 3);
  }
  // Starts are disc addresses, two seconds (150 frames) ahead of the positions in the image: track
  // 2 is at 85 + 150 = 235 frames, 00:03:10 or 3.133 s. Its 65 frames are 0.8666 s, cut to 0.866
  // and not rounded up. The freedb number puts together 05, the digit sum of the start seconds 2
  // and 3, then 0002 for the playing seconds and 02 for the tracks.
  EXPECT_EQ(
      disc.out,
      "{\"file\": \"two.cue\", \"device_type\": \"cdaudio\", \"track_count\": 2, "
      "\"length\": 2.000, \"upc\": \"1234567890128\", \"freedb\": \"05000202\", \"tracks\": "
      "[{\"track\": 1, \"start\": 2.000, \"start_msf\": \"00:02:00\", \"length\": 1.133, "
      "\"length_msf\": \"00:01:10\", \"kind\": \"audio\", \"pre_emphasis\": false, \"isrc\": "
      "\"ZZMMP9200001\"}, {\"track\": 2, \"start\": 3.133, \"start_msf\": \"00:03:10\", "
      "\"length\": 0.866, \"length_msf\": \"00:00:65\", \"kind\": \"audio\", \"pre_emphasis\": "
      "true}]}\n");
}

// A cue sheet's titles and the names of files are outside texts: what
// mdmctl writes for a person shows their control characters, never sends them.
TEST_F(Mdmctl, ControlCharactersOfOutsideTextsAreShownNotSent) {
  support::writeFile(path("three.wav"), wavBytes(44100 * 3));
  support::writeFile(
      path("esc.cue"),
      "FILE \"three.wav\" WAVE\n  TRACK 01 AUDIO\n"
      "    TITLE \"\x1b]52;c;Y2xpcA==\x07\x1b[2J\xc3\xa9\"\n    INDEX 01 00:00:00\n");
  const support::Output info = run({"info", "esc.cue"});
  EXPECT_EQ(info.status, 0);
  // Control bytes come out in caret notation, ESC as ^[ and BEL as ^G. The two bytes of the
  // accented letter are ordinary UTF-8 text and must pass unchanged.
  const std::string title = "  title: ^[]52;c;Y2xpcA==^G^[[2J\xc3\xa9\n";
  EXPECT_NE(info.out.find(title), std::string::npos) << support::visible(info.out);
  // JSON escapes them as it always has.
  const support::Output json = run({"info", "--json", "esc.cue"});
  EXPECT_NE(json.out.find("\"title\": \"\\u001b]52;c;Y2xpcA==\\u0007\\u001b[2J\xc3\xa9\"}]}\n"),
            std::string::npos)
      << json.out;
  // Names in errors, with C1's CSI and a line break among them.
  const support::Output missing = run({"play",
                                       "a\x1b[2J\xc2\x9b"
                                       "1m\nb.wav"});
  EXPECT_EQ(missing.status, 1);
  // The line break becomes ^J, so one error stays on one line, and the two-byte C1 control becomes
  // the replacement character U+FFFD. The literals are split before "1m" because a hex escape
  // takes in all hex digits that follow it: the 1 would otherwise be read as part of the escape.
  EXPECT_EQ(missing.err,
            "mdmctl: a^[[2J\xef\xbf\xbd"
            "1m^Jb.wav: No such file or directory\n");
}

TEST_F(Mdmctl, InfoJsonIsValidUtf8WhateverTheBytesOfAName) {
  // Overlong, surrogate, past U+10FFFF, lead bytes F5 and C0, a cut-off
  // sequence; whole sequences of two, three and four bytes kept.
  const std::string bad =
      "\xe0\x80\xaf|\xed\xa0\x80|\xf4\x90\x80\x80|\xf5\x80\x80|\xc0\xaf|\xff|\xe2\x82|";
  // The shortest and longest forms that must survive, right behind the cut-off sequence and a bar,
  // so a decoder that loses its place after bad bytes would spoil them.
  const std::string good = "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5";
  const std::string name = bad + good + ".wav";
  // Linux takes any bytes in a file name but a slash and NUL, so this name can really exist on the
  // disk.
  support::writeFile(path(name), wavBytes(4410));
  const support::Output json = run({"info", "--json", name});
  EXPECT_EQ(json.status, 0);
  // The six characters of the JSON escape, not the bytes of U+FFFD itself.
  const std::string r = "\\ufffd";
  // One replacement is expected for each bad byte, not one for each broken sequence: the cut-off
  // E2 82 gives two, and F4 90 80 80 gives four. The bars between the groups show that no byte
  // after a bad one is swallowed.
  EXPECT_EQ(json.out.substr(0, json.out.find(", \"device")),
            "{\"file\": \"" + r + r + r + "|" + r + r + r + "|" + r + r + r + r + "|" + r + r + r +
                "|" + r + r + "|" + r + "|" + r + r + "|" + good + ".wav\"");
}

// Entries play in order, relative to their list; those that cannot be played
// are named and skipped.
TEST_F(Mdmctl, PlaysSeveralFilesAndPlaylistsInOrder) {
  // Both sounds begin with the same samples, b being the first half of a, so the order of play
  // shows in where each one stops and the pattern starts over.
  const std::string a = wavBytes(4410), b = wavBytes(2205);
  fs::create_directory(path("lists"));
  fs::create_directory(path("lists/music"));
  support::writeFile(path("lists/music/a.wav"), a);
  support::writeFile(path("b.wav"), b);
  // This list has a byte order mark, CRLF line ends, directives, a blank line and four entries.
  // Two can be played: music/a.wav, found from the list's folder and not the working one, and
  // b.wav given as a file URL.
  support::writeFile(path("lists/one.m3u8"),
                     "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:1,A\r\nmusic/a.wav\r\n\r\nmissing.wav\r\n"
                     "http://example.com/x.mp3\r\n" +
                         ("file://" + path("b.wav").string()) + "\r\n");
  // The entries stand in reverse here. The expected sound has a before b, so the number after File
  // decides the order, not the line.
  support::writeFile(path("lists/two.pls"),
                     "[playlist]\nFile2=../b.wav\nFile1=music/a.wav\nNumberOfEntries=2\n");
  // Each play opens the output anew, which would empty a file: a FIFO held
  // open here keeps every play's sound, in order, in its buffer.
  const fs::path capture = path("capture.fifo");
  ASSERT_EQ(::mkfifo(capture.c_str(), 0600), 0);
  // Opening for reading and writing does not wait for another end, and it keeps a reader in place
  // between plays. As this descriptor is a writer too, the FIFO never reports an end of file;
  // O_NONBLOCK makes the read fail once the buffer is empty, where it would otherwise wait for
  // good.
  const int fifo = ::open(capture.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  // Nothing reads the FIFO until mdmctl has ended, so its whole output has to fit in the buffer or
  // the run would block. The kernel answers with the capacity it really set, which may be more
  // than was asked for.
  ASSERT_GE(::fcntl(fifo, F_SETPIPE_SZ, 1 << 20), 1 << 20);
  const std::string pcm = "file:'" + capture.string() + "',raw";
  const support::Output o =
      run({"play", "-o", pcm, "lists/one.m3u8", "b.wav", "lists/two.pls", "nolist.m3u"});
  std::string played;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fifo, buffer, sizeof buffer)) > 0;) played.append(buffer, n);
  ::close(fifo);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  // nolist.m3u is the last argument, yet it is named before missing.wav from the first list: the
  // lists are expected to be read through before the entries are opened.
  EXPECT_EQ(o.err,
            "mdmctl: lists/one.m3u8: http://example.com/x.mp3: not a local file, skipped\n"
            "mdmctl: nolist.m3u: No such file or directory\n"
            "mdmctl: lists/missing.wav: No such file or directory\n");
  const std::string pa = a.substr(44), pb = b.substr(44);
  // a and b from the first list, b on its own, then a and b from the second: 2 * 17640 + 3 * 8820
  // = 61740 bytes. The plain == keeps that many bytes out of a failure's message, which gives the
  // size instead.
  EXPECT_TRUE(played == pa + pb + pb + pa + pb) << played.size();
}

// Errors say what to do in mdmctl's terms: the option, not the setting or
// the command-string word.
TEST_F(Mdmctl, ErrorsNameTheOptionToUse) {
  support::writeFile(path("notes.txt"), "la la\n");
  const std::string noInput =
      "ALSA cannot open the sound input nosuch: No such file or directory. Record from another "
      "with -i INPUT or [audio] input; mdmctl devices lists them.";
  // The cases with --rate 999, --channels 33 and --bits 12 name an input that does not exist as
  // well. The message expected is about the option, so its value has to be judged before the input
  // is opened. A duration of 0 is a usage error with status 2, found before any file is dealt
  // with.
  const std::vector<Expected> cases{
      {{"play", "notes.txt"},
       1,
       "",
       "mdmctl: notes.txt: No device type opens \".txt\" files; mdmctl devices lists what each "
       "device type opens.\n"},
      {{"play", "-o", "nosuch", "s.wav"},
       1,
       "",
       "mdmctl: s.wav: No sound device for output \"nosuch\"; to play without one: -o null (or -o "
       "none for silence).\n"},
      {{"record", "-i", "nosuch", "--duration", "1", "take.wav"},
       1,
       "",
       "mdmctl: take.wav: " + noInput + "\n"},
      {{"record", "take.xyz"},
       1,
       "",
       "mdmctl: take.xyz: record saves .wav .aif .aiff .flac .ogg .oga .opus or .mp3 files\n"},
      {{"record", "-i", "nosuch", "--rate", "999", "take.wav"},
       1,
       "",
       "mdmctl: take.wav: --rate takes 1000 to 768000, not 999.\n"},
      {{"record", "-i", "nosuch", "--channels", "33", "take.wav"},
       1,
       "",
       "mdmctl: take.wav: --channels takes 1 to 32, not 33.\n"},
      {{"record", "-i", "nosuch", "--bits", "12", "take.wav"},
       1,
       "",
       "mdmctl: take.wav: --bits takes 8, 16, 24 or 32, not 12.\n"},
      {{"record", "--duration", "0", "take.wav"},
       2,
       "",
       "mdmctl: not a duration as [[h:]m:]s[.fff]: 0\n" + kTry},
      {{"record"}, 2, "", "mdmctl: record: no file named\n" + kTry},
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.args.back());
    const support::Output o = run(c.args);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
  }
  // None of the failed recordings may leave a file behind, not even an empty one.
  EXPECT_FALSE(fs::exists(path("take.wav")));
}

// A movie: info gives its pictures' size and rate (frames a second, not
// libmdm's thousandths); a window with no display names -V's choices.
TEST_F(Mdmctl, MoviesTellTheirPicturesAndTheVideoOptionToUse) {
  // 30000/1001 is 29.97 frames a second, a rate that is not whole, so the output shows whether the
  // fraction is kept.
  ASSERT_EQ(
      support::ffmpeg(dir_.path(), {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=30000/1001", "-t",
                                    "0.5", "-pix_fmt", "yuv420p", path("m.mp4").string()})
          .status,
      0);
  const support::Output info = run({"info", "m.mp4"});
  EXPECT_EQ(info.status, 0);
  // The text is compared up to the length, which is left open here; InfoTellsAMoviesStreams checks
  // lengths of movies.
  EXPECT_EQ(info.out.substr(0, info.out.find("\nlength: ")),
            "file: m.mp4\ndevice_type: digitalvideo\ncontainer: mp4\nvideo_codec: h264\nwidth: 64\n"
            "height: 48\nframe_rate: 29.97");
  // SDL told which driver to use may find one without a display.
  if (std::getenv("SDL_VIDEODRIVER") != nullptr) return;
  // Built by hand because run() has no means to blank DISPLAY and WAYLAND_DISPLAY. Without that,
  // the result would depend on whether the tests run on a desktop.
  support::Command c;
  c.program = support::programPath("mdmctl");
  c.args = {"play", "-o", "null", "-V", "window", "m.mp4"};
  c.cwd = dir_.path();
  c.env = {{"MMPM2_INI", path("empty.ini").string()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
  const support::Output o = support::runSeparate(c);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err,
            "mdmctl: m.mp4: No display (DISPLAY, WAYLAND_DISPLAY) for a window to show the movie. "
            "To play without one: -V none, or -V file:PATH for its pictures.\n");
}

// A movie's streams: the codecs as FFmpeg names them, the sound's rate,
// channels and depth (AAC's decoder gives floats); none for a movie without
// sound. The sound is shorter than the pictures, whose length the movie's is
// (in Matroska from the file's start: AAC's priming puts the first picture
// 21 ms in).
TEST_F(Mdmctl, InfoTellsAMoviesStreams) {
  struct Case {
    std::string file;
    std::vector<std::string> codecs;  // ffmpeg's options
    std::string text, json;
  };
  // In hd.mkv the sound begins with 1024 priming samples, and 1024 / 48000 is 0.0213 s: added to
  // one second of pictures that gives 1.021. The sound of half a second does not shorten any of
  // the lengths. mute.avi must have no audio lines at all, not lines with empty values.
  const std::vector<Case> cases{
      {"hd.mkv",
       {"-ac", "1", "-ar", "48000", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"},
       "file: hd.mkv\ndevice_type: digitalvideo\ncontainer: matroska\nvideo_codec: h264\n"
       "width: 64\nheight: 48\nframe_rate: 25\naudio_codec: aac\nrate: 48000\nchannels: 1\n"
       "depth: 32\nlength: 0:00:01.021\n",
       "{\"file\": \"hd.mkv\", \"device_type\": \"digitalvideo\", \"container\": \"matroska\", "
       "\"video_codec\": \"h264\", \"width\": 64, \"height\": 48, \"frame_rate\": 25, "
       "\"audio_codec\": \"aac\", \"rate\": 48000, \"channels\": 1, \"depth\": 32, "
       "\"length\": 1.021}"},
      {"dvd.mpg",
       {"-ac", "2", "-ar", "44100", "-c:v", "mpeg2video", "-c:a", "mp2"},
       "file: dvd.mpg\ndevice_type: digitalvideo\ncontainer: mpeg\nvideo_codec: mpeg2video\n"
       "width: 64\nheight: 48\nframe_rate: 25\naudio_codec: mp2\nrate: 44100\nchannels: 2\n"
       "depth: 16\nlength: 0:00:01.000\n",
       "{\"file\": \"dvd.mpg\", \"device_type\": \"digitalvideo\", \"container\": \"mpeg\", "
       "\"video_codec\": \"mpeg2video\", \"width\": 64, \"height\": 48, \"frame_rate\": 25, "
       "\"audio_codec\": \"mp2\", \"rate\": 44100, \"channels\": 2, \"depth\": 16, "
       "\"length\": 1.000}"},
      {"mute.avi",
       {"-an", "-c:v", "mpeg4"},
       "file: mute.avi\ndevice_type: digitalvideo\ncontainer: avi\nvideo_codec: mpeg4\n"
       "width: 64\nheight: 48\nframe_rate: 25\nlength: 0:00:01.000\n",
       "{\"file\": \"mute.avi\", \"device_type\": \"digitalvideo\", \"container\": \"avi\", "
       "\"video_codec\": \"mpeg4\", \"width\": 64, \"height\": 48, \"frame_rate\": 25, "
       "\"length\": 1.000}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Both inputs are given for each case, and mute.avi drops the sound with -an. The order
    // matters to ffmpeg: options apply to the file named after them, so the codecs go between the
    // inputs and the output path.
    std::vector<std::string> args{"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=1",
                                  "-f", "lavfi", "-i", "sine=sample_rate=48000:duration=0.5"};
    args.insert(args.end(), c.codecs.begin(), c.codecs.end());
    args.push_back(path(c.file).string());
    ASSERT_EQ(support::ffmpeg(dir_.path(), args).status, 0);
    const support::Output text = run({"info", c.file});
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out, c.text);
    EXPECT_EQ(text.err, "");
    const support::Output json = run({"info", "--json", c.file});
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.out, c.json + "\n");
    EXPECT_EQ(json.err, "");
  }
}

// Records from an ALSA input that reads a known file, so the saved sound can be compared byte for
// byte, and then checks how the extension chooses the format.
TEST_F(Mdmctl, RecordsForADurationWhatTheInputGives) {
  // The header is cut off because the input is read as raw samples; left in, its 44 bytes would be
  // recorded as sound.
  const std::string input = wavBytes(44100).substr(44);
  support::writeFile(path("in.raw"), input);
  // This file stands in for ALSA's whole configuration, so it first takes in the system's own,
  // which defines the usual devices. testin is a file device over the null one: what is captured
  // from it comes from infile.
  support::writeFile(path("alsa.conf"),
                     "</usr/share/alsa/alsa.conf>\npcm.testin { type file slave.pcm null file "
                     "\"/dev/null\" infile \"" +
                         path("in.raw").string() + "\" format raw }\n");
  const support::Output o = run({"record", "-i", "testin", "--duration", "0.25", "take.wav"}, {},
                                "null", path("alsa.conf").string());
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out + o.err, "");
  // 0.25 s are 11025 frames of 4 bytes, the first 44100 bytes of the input. The expected header is
  // taken from a generated sound of the same length, so its two size fields are checked too.
  EXPECT_TRUE(support::readFile(path("take.wav")) ==
              wavBytes(11025).substr(0, 44) + input.substr(0, 11025 * 4));
  // The extension names the format; one the save refuses after the
  // recording keeps the sound as WAVE beside it.
  ASSERT_EQ(run({"record", "-i", "testin", "--duration", "0.25", "take.flac"}, {}, "null",
                path("alsa.conf").string())
                .status,
            0);
  // The codec is read back from the file, so a WAVE saved under a .flac name would be found out.
  EXPECT_NE(run({"info", "take.flac"}).out.find("\ncodec: flac\n"), std::string::npos);
  // Opus records at 48 kHz unless told otherwise.
  ASSERT_EQ(run({"record", "-i", "testin", "--duration", "0.25", "take.opus"}, {}, "null",
                path("alsa.conf").string())
                .status,
            0);
  EXPECT_NE(
      run({"info", "take.opus"}).out.find("\ncodec: opus\nsample_format: float\nrate: 48000\n"),
      std::string::npos)
      << run({"info", "take.opus"}).out;
  // The earlier recording is removed so that the check below speaks of the refused save alone.
  fs::remove(path("take.opus"));
  const support::Output opus =
      run({"record", "-i", "testin", "--duration", "0.25", "--rate", "44100", "take.opus"}, {},
          "null", path("alsa.conf").string());
  EXPECT_EQ(opus.status, 1);
  EXPECT_EQ(opus.err,
            "mdmctl: take.opus: Cannot save to take.opus: Opus takes 8, 12, 16, 24 or 48 kHz, not "
            "44100 Hz; what was recorded is kept in take.opus.wav.\n");
  EXPECT_FALSE(fs::exists(path("take.opus")));
  // Each run reads in.raw from its start, so the kept sound equals the first recording exactly.
  // The name gains .wav after .opus, so it does not collide with take.wav.
  EXPECT_TRUE(support::readFile(path("take.opus.wav")) == support::readFile(path("take.wav")));
}

// --rate, --channels and --bits set what is recorded and saved: the input
// read at that format, the file as info tells it.
TEST_F(Mdmctl, RecordsAtTheRateChannelsAndDepthAsked) {
  std::string input;
  // 288000 bytes are one second of the largest packed format recorded here, 48 kHz with 2 channels
  // of 3 bytes, and so more than a quarter of a second needs. The cast keeps the low byte, and
  // neighbours differ as each step adds 239 modulo 256.
  for (uint32_t i = 0; i < 48000 * 2 * 3; ++i) input += static_cast<char>(i * 7919u + 13u);
  support::writeFile(path("in.raw"), input);
  support::writeFile(path("alsa.conf"),
                     "</usr/share/alsa/alsa.conf>\npcm.testin { type file slave.pcm null file "
                     "\"/dev/null\" infile \"" +
                         path("in.raw").string() + "\" format raw }\n");
  struct Case {
    std::vector<std::string> format;
    std::string name;
    std::string info;  // its lines from codec to channels
  };
  // Each case leaves out an option or sets them all, so the defaults show as well: without
  // --channels the file is stereo, and without --rate it is at 44100 Hz.
  const std::vector<Case> cases{
      {{"--rate", "8000", "--channels", "1", "--bits", "8"},
       "t8.wav",
       "codec: pcm\nsample_format: pcm\nrate: 8000\ndepth: 8\nchannels: 1\n"},
      {{"--rate", "48000", "--bits", "24"},
       "t24.flac",
       "codec: flac\nsample_format: pcm\nrate: 48000\ndepth: 24\nchannels: 2\n"},
      {{"--channels", "1", "--bits", "32"},
       "t32.aif",
       "codec: pcm\nsample_format: pcm\nrate: 44100\ndepth: 32\nchannels: 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"record", "-i", "testin", "--duration", "0.25"};
    args.insert(args.end(), c.format.begin(), c.format.end());
    args.push_back(c.name);
    const support::Output o = run(args, {}, "null", path("alsa.conf").string());
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out + o.err, "");
    const std::string info = run({"info", c.name}).out;
    const size_t from = info.find("codec: ");
    const size_t to = info.find("length: ");
    // Stops the test before substr, which throws when its start is past the end of the text.
    ASSERT_NE(from, std::string::npos) << info;
    EXPECT_EQ(info.substr(from, to - from), c.info);
    EXPECT_EQ(info.substr(to), "length: 0:00:00.250\n");
  }
  // WAVE's 8 bits are unsigned: the input's bytes with the top bit turned.
  const std::string wave = support::readFile(path("t8.wav"));
  // 0.25 s at 8000 Hz, one channel and one byte a sample, is 2000 bytes. The first byte, 13 or
  // 0x0D, becomes 0x8D: silence moves from 0 in the signed form to 128 in the unsigned one.
  std::string turned = input.substr(0, 2000);
  for (char& b : turned) b = static_cast<char>(b ^ 0x80);
  // The samples are taken from the end of the file, so the length of the header need not be known.
  EXPECT_TRUE(wave.size() > 2000 && wave.substr(wave.size() - 2000) == turned);
}

TEST_F(Mdmctl, DevicesMarksWhatIsInForce) {
  // ALSA's own list and the drives differ from machine to machine: the
  // sections, the marks and the settings are what is checked.
  const std::string dir = dir_.path().string();
  // The paths for the sound font and the disc are relative and name files that do not exist. They
  // must still be listed, made absolute with the folder that holds the configuration.
  support::writeFile(path("empty.ini"),
                     "[audio]\noutput = null\ninput = no-such-input\n[sequencer]\n"
                     "soundfont = fonts/gm.sf2\n[cdaudio]\ndevice = tour.cue\n");
  const support::Output o = run({"devices"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  // rfind with position 0 can match only at the very start, so this asks whether the text begins
  // with these lines.
  EXPECT_EQ(o.out.rfind("device types:\n  cdaudio       cue toc\n", 0), 0u) << o.out;
  EXPECT_NE(o.out.find("\n  waveaudio     wav aif aiff aifc flac ogg oga mp3 au snd m4a aac opus "
                       "wma ape wv mpc tta "
                       "mka\n"),
            std::string::npos);
  const size_t outputs = o.out.find("\noutputs:\n");
  const size_t inputs = o.out.find("\ninputs:\n");
  // A missing outputs section gives npos, the largest size_t, and fails here, so the search below
  // starts from a real position.
  ASSERT_LT(outputs, inputs);
  // The search runs from the outputs heading and the match has to lie before the inputs heading,
  // so a mark in another section does not count.
  EXPECT_LT(o.out.find("\n* null\n", outputs), inputs) << o.out;
  // What cannot be opened now says so, though it is in force.
  EXPECT_NE(o.out.find("\n* no-such-input  (cannot be opened: No such file or directory)\n"
                       "cd drives:\n",
                       inputs),
            std::string::npos)
      << o.out;
  const std::string end = "* " + dir + "/tour.cue\nsoundfont: " + dir +
                          "/fonts/gm.sf2\nconfiguration: " + dir + "/empty.ini\n";
  // The sizes are unsigned: for a shorter text the subtraction below would wrap round to a huge
  // position and substr would throw.
  ASSERT_GE(o.out.size(), end.size());
  EXPECT_EQ(o.out.substr(o.out.size() - end.size()), end);

  // The same as JSON.
  const support::Output json = run({"devices", "--json"});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.err, "");
  EXPECT_EQ(json.out.rfind("{\"device_types\": [{\"name\": \"cdaudio\", \"extensions\": [\"cue\", "
                           "\"toc\"]}, ",
                           0),
            0u)
      << json.out;
  EXPECT_NE(json.out.find("{\"name\": \"null\", \"in_force\": true, \"openable\": true}"),
            std::string::npos);
  // The input that cannot be opened carries an error besides openable being false, while the null
  // output has openable true and no error. The drive has only its name and its mark.
  const std::string jsonEnd =
      "{\"name\": \"no-such-input\", \"in_force\": true, \"openable\": false, \"error\": \"No "
      "such file or directory\"}], \"cd_drives\": [{\"name\": \"" +
      dir + "/tour.cue\", \"in_force\": true}], \"soundfont\": \"" + dir +
      "/fonts/gm.sf2\", \"configuration\": \"" + dir +
      "/empty.ini\", \"configuration_faulty\": false}\n";
  ASSERT_GE(json.out.size(), jsonEnd.size());
  EXPECT_EQ(json.out.substr(json.out.size() - jsonEnd.size()), jsonEnd);

  // No drive and none configured: said, not an empty section.
  if (!fs::exists("/dev/cdrom") && !fs::exists("/dev/sr0")) {
    // With the device setting gone and neither of the usual drive nodes present, no drive is left
    // to list.
    support::writeFile(path("empty.ini"), "");
    EXPECT_NE(run({"devices"}).out.find("\ncd drives:\n  none\nsoundfont: "), std::string::npos);
  }

  // The faulty line is the second one, and the message gives that number. The listing is still
  // printed, with the file marked as faulty, but the status turns to 1.
  support::writeFile(path("empty.ini"), "[audio]\nbogus\n");
  const support::Output faulty = run({"devices"});
  EXPECT_EQ(faulty.status, 1);
  EXPECT_NE(faulty.out.find("\nconfiguration: " + dir + "/empty.ini (faulty)\n"),
            std::string::npos);
  EXPECT_EQ(faulty.err, "mdmctl: not a [section] header, a key = value line or a comment (" + dir +
                            "/empty.ini, line 2).\n");
}

// Captures what is played in a file and compares it with the source's own samples, for whole
// files, ranges, disc tracks and volume. It ends with a damaged file and an output that breaks.
TEST_F(Mdmctl, PlaysExactlyTheRangeAskedForAndSaysWhenTheOutputFails) {
  const std::string wav = wavBytes(44100);
  const fs::path capture = path("capture.raw");
  // The raw format adds no header, so the capture can be compared with the source from byte 44 on.
  // The inner quotes keep ALSA from reading characters of the path as part of its own syntax.
  const std::string pcm = "file:'" + capture.string() + "',raw";
  // A disc counts from its start or its track's, not from its address (2 s
  // at its first track): track 2 starts at 00:01:10, frame 49980; 0.6 s
  // is 45 of the disc's frames.
  const std::string disc = wavBytes(44100 * 3);
  support::writeFile(path("three.wav"), disc);
  support::writeFile(path("three.cue"),
                     "FILE \"three.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                     "  TRACK 02 AUDIO\n    INDEX 01 00:01:10\n");
  // firstFrame and frames count sound frames of 4 bytes from the start of the source, also for a
  // disc's track.
  struct Range {
    std::string file;
    std::vector<std::string> options;
    size_t firstFrame, frames;
  };
  // The last case in numbers: a disc frame holds 44100 / 75 = 588 sound frames, so track 2 starts
  // at 85 * 588 = 49980. 0.6 s is 45 * 588 = 26460 more, which gives 76440, and playing on to 1.2
  // s takes another 26460.
  for (const Range& r : std::vector<Range>{
           {"s.wav", {}, 0, 44100},
           {"s.wav", {"--from", "0.25"}, 11025, 33075},
           {"s.wav", {"--from", "0:0.5", "--to", "0.75"}, 22050, 11025},
           // Past the end plays to the end.
           {"s.wav", {"--from", "0.5", "--to", "9"}, 22050, 22050},
           {"three.cue", {"--from", "1", "--to", "2"}, 44100, 44100},
           {"three.cue", {"--track", "2", "--from", "0.6", "--to", "1.2"}, 76440, 26460}}) {
    std::vector<std::string> args{"play", "-o", pcm};
    args.insert(args.end(), r.options.begin(), r.options.end());
    args.push_back(r.file);
    const support::Output o = run(args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out + o.err, "");
    const std::string& source = r.file == "s.wav" ? wav : disc;
    // Equality of the whole strings catches a frame too many as well as one too few. A mismatch
    // prints the file and the range, not the bytes.
    EXPECT_TRUE(support::readFile(capture) == source.substr(44 + r.firstFrame * 4, r.frames * 4))
        << r.file << " frames " << r.firstFrame << "+" << r.frames;
    // Without this, a later run that wrote nothing could pass on the sound left by the one before.
    fs::remove(capture);
  }
  // A name the command language could not quote plays, and is described.
  const std::string odd = "say \"hi\"\n.wav";
  support::writeFile(path(odd), wav);
  EXPECT_EQ(run({"play", "-o", pcm, odd}).status, 0);
  EXPECT_TRUE(support::readFile(capture) == wav.substr(44));
  fs::remove(capture);
  // 21 characters are the whole first line: the line break in the name is shown as ^J, two
  // characters, and the quotes stay as they are.
  EXPECT_EQ(run({"info", odd}).out.substr(0, 21), "file: say \"hi\"^J.wav\n");

  // --volume scales each sample, toward zero.
  ASSERT_EQ(run({"play", "-o", pcm, "--volume", "50", "s.wav"}).status, 0);
  std::string half = wav.substr(44);
  for (size_t i = 0; i + 1 < half.size(); i += 2) {
    // char may be signed, so each byte goes through uint8_t first; otherwise a low byte from 0x80
    // up would be widened with ones and overwrite the high byte. The outer cast then gives the
    // sample its sign back.
    const auto v = static_cast<int16_t>(static_cast<uint8_t>(half[i]) |
                                        static_cast<uint8_t>(half[i + 1]) << 8);
    // Integer division drops the fraction toward zero: 13 becomes 6, and -18009 becomes -9004. A
    // shift to the right would give -9005 and miss by one on odd negative samples.
    const auto scaled = static_cast<uint16_t>(static_cast<int16_t>(v * 50 / 100));
    half[i] = static_cast<char>(scaled & 0xFF);
    half[i + 1] = static_cast<char>(scaled >> 8);
  }
  EXPECT_TRUE(support::readFile(capture) == half);
  fs::remove(capture);

  // Damage is told with no output as with the null one.
  const std::string flac =
      "sox -n -r 44100 -c 2 '" + path("cut.flac").string() + "' synth 0.5 sine 300";
  ASSERT_EQ(std::system(flac.c_str()), 0);
  const std::string whole = support::readFile(path("cut.flac"));
  // The header stays whole and still promises half a second, while the sound stops about midway,
  // so the damage is met during the play and not on opening.
  support::writeFile(path("cut.flac"), whole.substr(0, whole.size() / 2));
  for (const std::string output : {"null", "none"}) {
    SCOPED_TRACE(output);
    const support::Output cut = run({"play", "-o", output, "cut.flac"});
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.err, "mdmctl: cut.flac: The audio file ends early: cut.flac.\n");
  }

  // An output that fails while it plays.
  const support::Output full = run({"play", "-o", "file:'/dev/full',raw", "s.wav"});
  EXPECT_EQ(full.status, 1);
  // The sound file itself is good here. The message names it first and then the output with the
  // format it was opened in, the same text the shell gives for this failure.
  EXPECT_EQ(full.err,
            "mdmctl: s.wav: The sound output failed: file:'/dev/full',raw (S16, 44100 Hz, 2 "
            "channels): Input/output error.\n");
}

}  // namespace
