// The REXX package MCIAPI under Regina, as the platform's scripts use it: each
// script registers it with its own RxFuncAdd and Regina finds libmciapi.so
// through LD_LIBRARY_PATH. Standard output, standard error and the exit
// status are compared byte for byte; the sound a script plays is captured by
// ALSA's file PCM and compared with the file's samples; against the libmdm
// double, its log shows what reached libmdm.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "process.hpp"

namespace {

namespace fs = std::filesystem;

// Gives the low `bytes` bytes of `v`, least significant first, as RIFF fields and 16-bit samples
// are stored: le(44100, 2) is the bytes 44 AC. `bytes` may be at most 4, since a shift by 32 or
// more is undefined for a 32-bit value.
std::string le(uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
  return s;
}

// 16-bit stereo 44.1 kHz samples, a pattern of its own for each `seed`.
std::string samples(uint32_t frames, uint32_t seed) {
  std::string data;
  // Two values for each frame, left then right, so the result is frames * 4 bytes long. Seed 1
  // starts with 104729 & 0xFFFF = 39193, seed 2 elsewhere, so a capture of the wrong file or one
  // that starts at the wrong frame does not compare equal.
  for (uint32_t i = 0; i < frames * 2; ++i) data += le((i * 7919u + seed * 104729u) & 0xFFFF, 2);
  return data;
}

// Puts a 44-byte PCM header before `data`, which must be 16-bit stereo at 44.1 kHz because the
// format fields are fixed. The RIFF size leaves out its own first 8 bytes, hence 36 + data: "WAVE"
// 4, the fmt chunk 24, the data chunk's header 8. The byte rate is 44100 * 4 = 176400.
std::string wav(const std::string& data) {
  return "RIFF" + le(36 + data.size(), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(2, 2) +
         le(44100, 4) + le(176400, 4) + le(4, 2) + le(16, 2) + "data" + le(data.size(), 4) + data;
}

// Track 1's title is longer than any reply through a 128-byte buffer.
const std::string kLongTitle = std::string(200, 'M') + " of the Morning";

// Fixture that gives each test a folder with a two-track disc image, a wave file and a
// configuration, and runs scripts there. script() and onDouble() both end in regina(), which sets
// the environment; onDouble() differs in the library path and in writing a scenario first.
class Rexx : public ::testing::Test {
 protected:
  void SetUp() override {
    // Whole CD frames (588 samples) each: one second and two thirds of one.
    support::writeFile(path("one.wav"), wav(samples(44100, 1)));
    // 29400 / 588 = 50 CD frames, which the track listing below shows as 00:00:50.
    support::writeFile(path("two.wav"), wav(samples(29400, 2)));
    // Each track has a file of its own and starts at its first sample, so playing one track must
    // capture exactly the samples() of that file.
    support::writeFile(path("album.cue"),
                       "FILE \"one.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"" + kLongTitle +
                           "\"\n    INDEX 01 00:00:00\nFILE \"two.wav\" WAVE\n  TRACK 02 "
                           "AUDIO\n    TITLE \"Noon\"\n    INDEX 01 00:00:00\n");
    // 22050 frames at 44.1 kHz last half a second, the "500 ms" that play.rexx reports.
    support::writeFile(path("s.wav"), wav(samples(22050, 3)));
    // Makes the album the disc behind "open cdaudio", so the scripts need not name an image.
    support::writeFile(path("mmpm2.ini"), "[cdaudio]\ndevice = album.cue\n");
  }

  fs::path path(const std::string& name) const { return dir_.path() / name; }

  // Runs `regina SCRIPT ARGS` in the folder, bound to `libraries`.
  support::Output regina(const fs::path& script, std::vector<std::string> args = {},
                         const std::string& libraries = support::libDir().string()) {
    support::Command c;
    c.program = REGINA;
    c.args = {script.string()};
    c.args.insert(c.args.end(), args.begin(), args.end());
    // The scripts name s.wav and album.cue without a folder, so they must run where SetUp wrote
    // them.
    c.cwd = dir_.path().string();
    // The sound goes to capture.raw as bare samples without a header, so a test can compare it
    // directly with samples(). The two variables of the double are set on every run, also when
    // `libraries` leads to the host libmdm.
    c.env = {{"LD_LIBRARY_PATH", libraries},
             {"MMPM2_INI", path("mmpm2.ini").string()},
             {"MMPM2_OUTPUT", "file:'" + path("capture.raw").string() + "',raw"},
             {"MDM_DOUBLE_SCENARIO", path("double.scenario").string()},
             {"MDM_DOUBLE_LOG", path("double.log").string()}};
#ifdef SANITIZER_PRELOAD
    // A library built with a sanitizer needs that sanitizer's runtime loaded first when the
    // program that loads it was not built with it.
    c.env.emplace_back("LD_PRELOAD", SANITIZER_PRELOAD);
#endif
    return support::runSeparate(c);
  }

  // Runs `body` after the lines every script begins with; a syntax error
  // prints its number and text and ends the script with status 1.
  support::Output script(const std::string& body,
                         const std::string& libraries = support::libDir().string()) {
    // The handler is set before RxFuncAdd, so an error while registering is reported like one in
    // `body`. "exit 0" keeps a body that runs to its end from falling into the handler. Each call
    // overwrites t.rexx and starts a new interpreter, so no device or variable carries over from
    // an earlier script.
    support::writeFile(path("t.rexx"),
                       "signal on syntax\n"
                       "call RxFuncAdd 'mciRxInit', 'MCIAPI', 'mciRxInit'\n"
                       "call mciRxInit\n" +
                           body +
                           "\nexit 0\n"
                           "syntax: say 'error' rc errortext(rc)\nexit 1\n");
    return regina(path("t.rexx"), {}, libraries);
  }

  // Runs `body` with the double in place of libmdm; `scenario` holds the answers it gives. The
  // loader searches the folders from left to right, so the doubles' folder must come first, and
  // the library folder after it supplies what the first lacks.
  support::Output onDouble(const std::string& scenario, const std::string& body) {
    support::writeFile(path("double.scenario"), scenario);
    return script(body,
                  (support::buildDir() / "doubles").string() + ":" + support::libDir().string());
  }

  // Constructed before SetUp writes into it. GoogleTest makes a new fixture for each test, so
  // tests share no files, but the runs within one test do, which is why some remove a log or a
  // capture between runs.
  support::TempDir dir_;
};

// One script body and the whole standard output expected of it; `name` serves only to label a
// failure.
struct Case {
  const char* name;
  const char* body;
  const char* out;
};

// Each function from REXX on the host libmdm: results and variables.
TEST_F(Rexx, EachCallGivesItsResultAndSetsItsVariable) {
  // RxFuncQuery answers 0 for a registered function and 1 for an unknown one. REXX replaces a
  // compound name's tail by its value, so 'Reply.i' with i = 3 sets REPLY.3. The long title is 200
  // letters and 15 more characters, hence length 215. In the refused case "exit 2" is reached only
  // if no error came, and the body's own handler then runs on into "exit 0", so status 0 holds
  // there too.
  const Case cases[] = {
      {"every function is there once mciRxInit ran, which may run again",
       "say rxfuncquery('mciRxSendString') rxfuncquery('mciRxGetErrorString')"
       " rxfuncquery('mciRxGetDeviceID') rxfuncquery('mciRxExit')\n"
       "say mciRxInit() mcirxinit() MCIRXINIT()",
       "0 0 0 0\n0 0 0\n"},
      {"a reply goes to a simple or compound variable named in any case",
       "i = 3\n"
       "say mciRxSendString('open cdaudio alias cd wait', 'Reply.i', 0, 0) reply.3\n"
       "say mcirxsendstring('status cd number of tracks', 'res.1', '0', '0') RES.1\n"
       "say MCIRXSENDSTRING('status CD mode', 'Mode', 0, 0) mode",
       "0 1\n0 2\n0 stopped\n"},
      {"a failed command, or one without a reply, leaves the variable empty",
       "r = 'old'\n"
       "say mciRxSendString('status nothing mode', 'r', 0, 0) '['r']'\n"
       "call mciRxSendString 'open cdaudio alias cd wait', 'r', 0, 0\n"
       "say mciRxSendString('set cd time format tmsf', 'r', 0, 0) '['r']'",
       "5003 []\n0 []\n"},
      {"so with a name of other characters the interpreter takes, which it is asked about first",
       "$r = 'old'; i = 2; #s.2 = 'old'\n"
       "call mciRxSendString 'open cdaudio alias cd wait', 'r', 0, 0\n"
       "say mciRxSendString('status cd mode', '$r', 0, 0) $r\n"
       "say mciRxSendString('status nothing mode', '$R', 0, 0) '['$r']'\n"
       "say mciRxSendString('status cd mode', '#s.i', 0, 0) #s.2\n"
       "say mciRxSendString('set cd time format tmsf', '#S.I', 0, 0) '['#s.2']'",
       "0 stopped\n5003 []\n0 stopped\n0 []\n"},
      {"a reply longer than a 128-byte buffer comes whole",
       "call mciRxSendString 'open cdaudio alias cd wait', 'r', 0, 0\n"
       "say mciRxSendString('info cd title track 1', 't', 0, 0) length(t)\n"
       "say right(t, 20)",
       "0 215\nMMMMM of the Morning\n"},
      {"an error code's text, and none for a code without one",
       "rc = mciRxSendString('bogus', 'r', 0, 0)\n"
       "say rc mciRxGetErrorString(rc, 'Text.rc') text.5001\n"
       "t = 'old'\n"
       "say mciRxGetErrorString(1, 't') '['t']'\n"
       "say mciRxGetErrorString(' 5003 ', 't') t",
       "5001 0 \"bogus\" is not a command.\n5010 []\n0 No open device has that name or alias.\n"},
      {"a device's ID by its alias in any case, 0 for none or once closed",
       "call mciRxSendString 'open cdaudio alias one shareable wait', 'r', 0, 0\n"
       "call mciRxSendString 'open s.wav alias two wait', 'r', 0, 0\n"
       "say mciRxGetDeviceID('one') mciRxGetDeviceID('TWO') mciRxGetDeviceID('three')\n"
       "call mciRxSendString 'close one', 'r', 0, 0\n"
       "say mciRxGetDeviceID('one') mciRxGetDeviceID('two')",
       "1 2 0\n0 2\n"},
      {"mciRxExit withdraws the functions, keeps the devices, and mciRxInit brings them back",
       "call mciRxSendString 'open cdaudio alias cd wait', 'r', 0, 0\n"
       "say mciRxExit()\n"
       "say rxfuncquery('mciRxSendString') rxfuncquery('mciRxExit') rxfuncquery('mciRxInit')\n"
       "say mciRxInit() mciRxSendString('status cd mode', 'r', 0, 0) r",
       "0\n1 1 0\n0 0 stopped\n"},
      {"a variable name the interpreter refuses stops the call before the command runs",
       "signal on syntax name refused\n"
       "call mciRxSendString 'open cdaudio alias cd wait', 'no good', 0, 0\n"
       "exit 2\n"
       "refused: say rc mciRxGetDeviceID('cd')",
       "40 0\n"},
  };
  for (const Case& c : cases) {
    // A new process for each case, so device IDs count from 1 again every time.
    const support::Output o = script(c.body);
    EXPECT_EQ(o.out, c.out) << c.name;
    EXPECT_EQ(o.err, "") << c.name;
    EXPECT_EQ(o.status, 0) << c.name;
  }
}

// Every wrong number or kind of arguments is REXX's error 40, not a crash.
TEST_F(Rexx, WrongArgumentsAreAnIncorrectCall) {
  // The window and the user parameter must be whole numbers from 0 to 4294967295: 4294967296 is
  // one too many, and an empty string does not count as 0. A command or device name with a zero
  // byte inside is refused, because a C string would end there and only its first part would be
  // used.
  const char* calls[] = {
      "mciRxInit('x')",
      "mciRxExit(1)",
      "mciRxSendString('status cd mode', 'r', 0)",
      "mciRxSendString('status cd mode', 'r', 0, 0, 0)",
      "mciRxSendString('status cd mode', , 0, 0)",
      "mciRxSendString('status cd mode', 'r', 'abc', 0)",
      "mciRxSendString('status cd mode', 'r', 0, -1)",
      "mciRxSendString('status cd mode', 'r', 4294967296, 0)",
      "mciRxSendString('status cd mode', 'r', 0, 1.5)",
      "mciRxSendString('status cd mode', 'r', '', 0)",
      "mciRxSendString('status cd mode', '', 0, 0)",
      "mciRxSendString('open cdaudio'||'00'x||'alias cd', 'r', 0, 0)",
      "mciRxGetErrorString(5001)",
      "mciRxGetErrorString('x', 't')",
      "mciRxGetErrorString(5001, 'a b')",
      "mciRxGetDeviceID()",
      "mciRxGetDeviceID('cd', 'cd')",
      "mciRxGetDeviceID('cd'||'00'x)",
  };
  for (const char* call : calls) {
    // A call that was accepted would print its result and end with status 0, so it fails the
    // checks on both output and status.
    const support::Output o = script(std::string("say ") + call);
    EXPECT_EQ(o.out, "error 40 Incorrect call to routine\n") << call;
    EXPECT_EQ(o.err, "") << call;
    EXPECT_EQ(o.status, 1) << call;
  }
}

// What reaches libmdm: the command, the window and user parameter as given,
// a zeroed buffer, and a larger one when the reply does not fit.
TEST_F(Rexx, PassesTheArgumentsOnAndAsksAgainWhenTheReplyDoesNotFit) {
  struct DoubleCase {
    const char* name;
    // What the double answers, one line for each call in order; a "default" line answers every
    // call.
    const char* scenario;
    const char* body;
    const char* out;
    // The whole log expected, so an extra, missing or reordered call fails too. Only 5016 brings
    // another attempt, with a buffer 16 times larger: 512, 8192, 131072, 2097152. A reply of 5000
    // characters fits the second; after the fourth the 5016 goes back to the script and the
    // variable is emptied. Another failure, such as 5003, is asked once.
    const char* log;
  } cases[] = {
      {"window and user parameter", "mciSendString 0 reply=\"playing\"\n",
       "say mciRxSendString('play a', 'r', 7, '+4294967295 ') r", "0 playing\n",
       "mciSendString command=\"play a\" reply=#1 replyLength=512 replyZeroed=yes "
       "callbackWindow=7 userParameter=4294967295 -> 0\n"},
      {"a reply too long for the first buffer",
       "mciSendString 5016\nmciSendString 0 reply=\"x\"*5000\n",
       "say mciRxSendString('info a title', 'r', 0, 0) length(r)", "0 5000\n",
       "mciSendString command=\"info a title\" reply=#1 replyLength=512 replyZeroed=yes "
       "callbackWindow=0 userParameter=0 -> 5016\n"
       "mciSendString command=\"info a title\" reply=#2 replyLength=8192 replyZeroed=yes "
       "callbackWindow=0 userParameter=0 -> 0\n"},
      {"a reply that never fits", "default mciSendString 5016\n",
       "r = 'old'\nsay mciRxSendString('info a title', 'r', 0, 0) '['r']'", "5016 []\n",
       "mciSendString command=\"info a title\" reply=#1 replyLength=512 replyZeroed=yes "
       "callbackWindow=0 userParameter=0 -> 5016\n"
       "mciSendString command=\"info a title\" reply=#2 replyLength=8192 replyZeroed=yes "
       "callbackWindow=0 userParameter=0 -> 5016\n"
       "mciSendString command=\"info a title\" reply=#3 replyLength=131072 replyZeroed=yes "
       "callbackWindow=0 userParameter=0 -> 5016\n"
       "mciSendString command=\"info a title\" reply=#4 replyLength=2097152 replyZeroed=yes "
       "callbackWindow=0 userParameter=0 -> 5016\n"},
      {"a failure's reply is not kept", "mciSendString 5003 reply=\"junk\"\n",
       "say mciRxSendString('status b mode', 'r', 0, 0) '['r']'", "5003 []\n",
       "mciSendString command=\"status b mode\" reply=#1 replyLength=512 replyZeroed=yes "
       "callbackWindow=0 userParameter=0 -> 5003\n"},
      {"an error text", "mciGetErrorString 0 text=\"No such thing.\"\n",
       "say mciRxGetErrorString(5001, 't') t", "0 No such thing.\n",
       "mciGetErrorString error=5001 text=#1 textLength=4096 -> 0\n"},
      {"no error text", "mciGetErrorString 5021 text=\"junk\"\n",
       "t = 'old'\nsay mciRxGetErrorString(9, 't') '['t']'", "5021 []\n",
       "mciGetErrorString error=9 text=#1 textLength=4096 -> 5021\n"},
      {"device IDs", "mciGetDeviceID 7\n", "say mciRxGetDeviceID('Wave')", "7\n",
       "mciGetDeviceID name=\"Wave\" -> 7\n"},
  };
  for (const DoubleCase& c : cases) {
    // The cases share a folder, and the log must hold this case's calls alone. Removing a file
    // that is not there, as on the first pass, is no error.
    fs::remove(path("double.log"));
    const support::Output o = onDouble(c.scenario, c.body);
    EXPECT_EQ(o.out, c.out) << c.name;
    EXPECT_EQ(o.err, "") << c.name;
    EXPECT_EQ(support::readFile(path("double.log")), c.log) << c.name;
  }
}

// The example scripts play exactly what they name.
TEST_F(Rexx, ExamplesPlayTheFileAndTheTrack) {
  const fs::path examples = support::sourceDir() / "examples";
  support::Output o = regina(examples / "play.rexx", {"s.wav"});
  EXPECT_EQ(o.out, "s.wav: 500 ms\n");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.status, 0);
  // A mismatch is reported as false, without printing 88200 bytes of raw samples.
  EXPECT_TRUE(support::readFile(path("capture.raw")) == samples(22050, 3));

  // Without this, sound left from the run before could stand in for, or mix with, what the next
  // one plays.
  fs::remove(path("capture.raw"));
  o = regina(examples / "tracks.rexx", {"album.cue", "2"});
  // Times are minutes, seconds and CD frames, 75 to the second. Both tracks are listed although
  // one is played, and the capture must hold track 2 with nothing of track 1.
  EXPECT_EQ(o.out, " 1  00:01:00  " + kLongTitle + "\n 2  00:00:50  Noon\nplayed track 2\n");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(support::readFile(path("capture.raw")) == samples(29400, 2));

  fs::remove(path("capture.raw"));
  o = regina(examples / "tracks.rexx", {"album.cue", "1"});
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(support::readFile(path("capture.raw")) == samples(44100, 1));

  // Errors on standard error, with the command that failed.
  o = regina(examples / "play.rexx", {"none.wav"});
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err,
            "open \"none.wav\" alias sound wait: Cannot open the audio file none.wav: No such file "
            "or directory.\n");
  EXPECT_EQ(o.status, 1);
  // Without an image the script prints its usage and ends with 2, apart from the 1 of a failed
  // command.
  o = regina(examples / "tracks.rexx", {});
  EXPECT_EQ(o.err, "usage: regina tracks.rexx IMAGE [TRACK]\n");
  EXPECT_EQ(o.status, 2);
}

// The forms the platform's own scripts send: a device type opened empty and
// shareable, its file loaded, and every argument as they write it.
TEST_F(Rexx, ScriptsAsThePlatformWritesThemPlay) {
  // "play wave wait" returns once the sound has ended, so closing the device next cuts nothing
  // off. 'WAVE' finds the alias given as wave. mciRxExit stands last because it withdraws the
  // other functions, and REXX evaluates the expression from left to right.
  const support::Output o = script(
      "rc = mciRxSendString('open waveaudio alias wave shareable wait', 'RetStr', '0', '0')\n"
      "say rc RetStr\n"
      "rc = mciRxSendString('load wave s.wav wait', 'RetStr', '0', '0')\n"
      "say rc '['RetStr']'\n"
      "rc = mciRxSendString('play wave wait', 'RetStr', '0', '0')\n"
      "say rc mciRxGetDeviceID('WAVE')\n"
      "rc = mciRxSendString('close wave wait', 'RetStr', '0', '0')\n"
      "say rc mciRxGetDeviceID('wave') mciRxExit()");
  // The first 1 is the ID that open replies with, the second the same ID looked up by alias; after
  // the close the lookup gives 0.
  EXPECT_EQ(o.out, "0 1\n0 []\n0 1\n0 0 0\n");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(support::readFile(path("capture.raw")) == samples(22050, 3));
}

// A script that only asks for error texts and device IDs loads no driver.
TEST_F(Rexx, LoadsNoDriverUntilACommandNeedsOne) {
  support::writeFile(path("t.rexx"),
                     "call RxFuncAdd 'mciRxInit', 'MCIAPI', 'mciRxInit'\ncall mciRxInit\n"
                     "say mciRxGetErrorString(5001, 't') mciRxGetDeviceID('x')\n");
  // Built here and not through regina(), since LD_DEBUG=files has to be added: it makes the
  // dynamic loader write each file it loads to standard error, which therefore cannot be expected
  // empty.
  support::Command c;
  c.program = REGINA;
  c.args = {path("t.rexx").string()};
  c.env = {{"LD_LIBRARY_PATH", support::libDir().string()},
           {"MMPM2_INI", path("mmpm2.ini").string()},
           {"LD_DEBUG", "files"}};
#ifdef SANITIZER_PRELOAD
  c.env.emplace_back("LD_PRELOAD", SANITIZER_PRELOAD);
#endif
  const support::Output o = support::runSeparate(c);
  EXPECT_EQ(o.out, "0 0\n");
  // This and the next check show that the loader's trace was really written; with an empty trace
  // the last check would pass without proving anything.
  EXPECT_NE(o.err.find("file=libmciapi.so"), std::string::npos);
  EXPECT_NE(o.err.find("file=libmdm.so.1"), std::string::npos);
  // The drivers' folder appears in the trace as "mmpm2/" once a driver is loaded. The slash
  // matters, as the configuration file is called mmpm2.ini.
  EXPECT_EQ(o.err.find("mmpm2/"), std::string::npos) << o.err;
}

}  // namespace
